// Hits, heals and battle scores: the reaction on the target, the hit effect
// and its turn toward the attacker, the event, and which number rises.

#include "OverheadTesting.h"

#include "KProjectile.h"
#include "SkillTable.h"

using loopback::BodyWriter;

namespace {

// A unit of the player's own, made once for the case table's rows (the
// sweep runs them without a unit map).
KUnit& CombatSweepPlayer()
{
    // The static is a reference to a heap unit that nothing here deletes, so no destructor runs on
    // it at exit and a play state still pointing at it does not dangle.
    static KUnit& unit = *new KUnit;
    // The 165 row names unit 7 second, as its target, so with this id the missing source 1 is what
    // that row is about.
    unit.unitId = 7;
    return unit;
}

void WithCombatSweepPlayer(InGameState& play)
{
    // The rows share this one unit, so whatever a handler writes to it is still there when the
    // next row runs.
    play.playerUnit = &CombatSweepPlayer();
}

std::string CombatEvent(int32_t id, const std::string& args)
{
    // The result has to match a trace line character for character: the id, a space, then the
    // arguments in brackets with their types, as in "int 1, float 5".
    return std::to_string(id) + " (" + args + ")";
}

} // namespace

const std::vector<HandlerCase>& CombatNumberCases()
{
    // A row gives name, body, expected trace, check and setup in that order, so the lone {} before
    // WithCombatSweepPlayer holds the place of the check. The event arguments need not follow the
    // body's order: 1268 sends 5, 0.5, 4 and reports 5, 4, 0.5. A score of 0 is silent for 1222
    // but is still reported for 770.
    static const std::vector<HandlerCase> cases = {
        { "1247 on a target out of view does nothing",
          BodyWriter(1247).u32(1).u32(2).u8(1).f32(5).u16(0), {} },
        { "1365 on a target out of view does nothing", BodyWriter(1365).u32(1).u32(2).u16(3).f32(5), {} },
        { "555 on a unit out of view does nothing", BodyWriter(555).u32(2).f32(5), {} },
        { "1268 is reported without its units",
          BodyWriter(1268).u32(1).u32(2).u8(1).f32(5).f32(0.5f).u16(4),
          { CombatEvent(CLGE_ActionHeal, "int 1, int 2, int 1, float 5, int 4, float 0.5") } },
        { "903 is reported without its units", BodyWriter(903).u32(1).u32(2).u8(1).f32(6).u16(4),
          { CombatEvent(CLGE_ActionHealMp, "int 1, int 2, int 1, float 6, int 4") } },
        { "165 without its source does nothing", BodyWriter(165).u32(1).u32(7), {}, {}, WithCombatSweepPlayer },
        { "1222 with 0 does nothing", BodyWriter(1222).u32(0), {}, {}, WithCombatSweepPlayer },
        { "1222 without a player does nothing", BodyWriter(1222).u32(9), {} },
        { "1222 reports the score", BodyWriter(1222).u32(9), { CombatEvent(CLGE_InterBattleM_ScoreUpdate, "int 9") },
          {}, WithCombatSweepPlayer },
        { "770 without a player does nothing", BodyWriter(770).u16(9), {} },
        { "770 reports the score", BodyWriter(770).u16(0),
          { CombatEvent(CLGE_DarkDragonScore_ScoreUpdate, "int 0") }, {}, WithCombatSweepPlayer },
    };
    return cases;
}

namespace {

// Sets up four units whose relation to the player decides which number a message shows: the
// player's own unit, a foe, a stranger and the player's pet. Textures and particles get readable
// names, so the tests can compare what was shown as plain strings.
class CombatNumberMessagesTest : public OverheadFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the lines below fill its services and place units
        // in the play state it prepares.
        OverheadFixture::SetUp();
        // Each number texture gets its own name, so "1 damage" from Numbers() proves both the type
        // and the texture that was picked.
        const std::pair<PlayNumberTexture, const char*> named[] = {
            { PlayNumberTexture::Normal, "normal" },     { PlayNumberTexture::Damage, "damage" },
            { PlayNumberTexture::MagicDamage, "magic" }, { PlayNumberTexture::Skill, "skill" },
            { PlayNumberTexture::Heal, "heal" },         { PlayNumberTexture::ScoreModify, "score" },
            { PlayNumberTexture::Critical, "critical" },
        };
        for (const auto& [which, name] : named)
            services.numberTextures[which] = Texture(name);
        services.attackDamageEffect = Particles("hit");
        services.attackCriticalEffect = Particles("crit");
        skillEffect = Particles("skill effect");
        // The table is prepared before the record goes in, and TearDown frees it again.
        skillInfoByGuid.prepare();
        auto* skill = NewRecord<SkillInfo>();
        // The record's own guid and its key in the table are the same value. Messages carrying
        // kSkill find this record and its effect, while messages carrying 0 find none.
        skill->guid = kSkill;
        skill->level = 1;
        skill->cl_act_eff = skillEffect;
        skillInfoByGuid.put(kSkill, skill);

        own = EnterWithOwnUnit(kOwnId);
        own->renderedThisFrame = 1;
        // The foe stands at the same x and height and 100 further along y, which gives the turn
        // test its exact quarter turn.
        own->location = { 100, 100, 10 };
        foe = Place(20, 100, 200, 10);
        stranger = Place(21, 300, 100, 10);
        pet = Place(22, 150, 100, 10);
        // Ownership is a unit property holding the owner's id. It makes hits on or by unit 22
        // count as the player's; without it the pet would be one more stranger.
        pet->SetInt(ICurPetOwnerGUID, int32_t(kOwnId));
    }
    void TearDown() override
    {
        // What this fixture added goes first, then the base cleans up, the reverse of SetUp.
        FreeSkillTable();
        OverheadFixture::TearDown();
    }

    // The effects attached to the unit, by their geometry's name.
    static std::vector<std::string> Effects(const KUnit& unit)
    {
        // The names come out in the order the effects were attached, so the newest effect is last.
        // The damage test relies on that when it cuts off the older ones.
        std::vector<std::string> names;
        for (KActor* child : unit.children) {
            // Children that are not effects are skipped and do not disturb the comparison.
            if (auto* effect = Cast<KEffect>(child))
                names.push_back(TextureName(effect->geom));
        }
        return names;
    }
    // The numbers made, as "type texture".
    static std::vector<std::string> Numbers()
    {
        std::vector<std::string> shown;
        // The kind is added only when it is not zero: an entry of type 1 with kind 4 reads "1
        // damage kind 4", and with kind 0 just "1 damage". An expected string without a kind
        // therefore also checks that the kind is 0.
        for (const auto& entry : GetInGameState().combatText.Entries())
            shown.push_back(std::to_string(entry->type) + " " +
                            TextureName(entry->digitTexture) +
                            (entry->kind ? " kind " + std::to_string(entry->kind) : ""));
        return shown;
    }
    KUnit* Unit(uint32_t id) { return services.FindUnit(id); }
    void Reset()
    {
        // Numbers, glow and trace are cleared, but effects stay attached to their units. A test
        // that resets between messages has to allow for the earlier effects.
        GetInGameState().combatText.Clear();
        for (KUnit* unit : { own, foe, stranger, pet })
            unit->glow = {};
        services.trace.clear();
    }

    static constexpr uint16_t kSkill = 5;
    KGeom* skillEffect { nullptr };
    KUnit* own { nullptr };
    KUnit* foe { nullptr };
    KUnit* stranger { nullptr };
    KUnit* pet { nullptr };
};

} // namespace

// Sends one 1247 per row and compares glow, new effects, numbers and event. A target that is the
// player or the pet gives the damage texture; a hit by either with a skill gives the skill
// texture.
TEST_F(CombatNumberMessagesTest, DamageShowsTheReactionTheEffectAndTheNumberOfWhoWasInvolved)
{
    // The row names spell out the kinds: 0 miss, 1 hit, 2 critical, 3 block, 4 luck, 5 parry. The
    // strings in numbers begin with the same value, since it becomes the number's type.
    struct Row {
        const char* name;
        uint32_t source;
        uint32_t target;
        uint8_t kind;
        uint16_t skill;
        bool showAll;
        bool glows;
        std::vector<std::string> effects;
        std::vector<std::string> numbers;
    };
    // Only kinds 1 and 2 attach an effect, and only 1, 2 and 4 glow. A skill with an effect of its
    // own replaces the plain hit effect. With the source out of view the target still reacts, but
    // no number rises even while all are shown.
    const Row rows[] = {
        { "a miss with a skill: no effect, no glow", kOwnId, 20, 0, kSkill, false, false, {}, { "0 skill" } },
        { "a critical by the player without a skill", kOwnId, 20, 2, 0, false, true, { "crit" }, { "2 critical" } },
        { "a hit on the player", 20, kOwnId, 1, 0, false, true, { "hit" }, { "1 damage" } },
        { "a hit on the player's pet", 20, 22, 1, 0, false, true, { "hit" }, { "1 damage" } },
        { "the pet's skill", 22, 20, 1, kSkill, false, true, { "skill effect" }, { "1 skill" } },
        { "the pet without a skill", 22, 20, 1, 0, false, true, { "hit" }, { "1 magic" } },
        { "a block takes no effect and no glow", 20, kOwnId, 3, 0, false, false, {}, { "3 damage" } },
        { "a parry likewise", 20, kOwnId, 5, 0, false, false, {}, { "5 damage" } },
        { "luck glows without an effect", 20, kOwnId, 4, 0, false, true, {}, { "4 damage" } },
        { "between others: no number", 20, 21, 1, 0, false, true, { "hit" }, {} },
        { "between others while all are shown", 20, 21, 1, 0, true, true, { "hit" }, { "1 normal" } },
        { "from a source out of view", 99, 21, 1, 0, true, true, { "hit" }, {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        // Bit 7 shows numbers between other units. The flags are written for every row, so the bit
        // cannot leak into the next one.
        GetInGameState().uiOptionFlags = row.showAll ? 1u << 7 : 0;
        // Effects from earlier rows are still on the unit. The block row finds the player with one
        // "hit" from the third row, so before is 1, and cutting one name off leaves the expected
        // empty list.
        const size_t before = Effects(*Unit(row.target)).size();
        Dispatch(BodyWriter(1247).u32(row.source).u32(row.target).u8(row.kind).f32(40).u16(row.skill));
        KUnit* target = Unit(row.target);
        EXPECT_EQ(target->glow.r == 1 && target->glow.a == 1, row.glows);
        std::vector<std::string> effects = Effects(*target);
        effects.erase(effects.begin(), effects.begin() + ptrdiff_t(before));
        EXPECT_EQ(effects, row.effects);
        EXPECT_EQ(Numbers(), row.numbers);
        // The event is expected in every row, including those without a number and the one whose
        // source is out of view.
        EXPECT_EQ(services.trace, (std::vector<std::string> { CombatEvent(
                                      CLGE_ActionDamage, "int " + std::to_string(row.source) + ", int " +
                                                             std::to_string(row.target) + ", int " +
                                                             std::to_string(row.kind) + ", float 40, int " +
                                                             std::to_string(row.skill)) }));
    }
}

TEST_F(CombatNumberMessagesTest, TheHitEffectTurnsTowardTheAttacker)
{
    // Yaw and roll are set so the test can see them taken out again, because the effect's rotation
    // is relative to its unit. The direction to the foe is 65535 / 4, cut to 16383, and less the
    // unit's own 1000 it leaves 15383; the roll of 200 becomes -200.
    own->rotation = { 0, 1000, 200 };
    Dispatch(BodyWriter(1247).u32(20).u32(kOwnId).u8(1).f32(3).u16(0));
    KEffect* effect = nullptr;
    // The loop keeps the last effect among the children, which is the newest one.
    for (KActor* child : own->children)
        effect = Cast<KEffect>(child) ? Cast<KEffect>(child) : effect;
    ASSERT_NE(effect, nullptr);
    // The attacker stands along +y: a quarter turn (65535 units to a turn).
    EXPECT_EQ(effect->attachRotation.yaw, 16383 - 1000);
    EXPECT_EQ(effect->attachRotation.pitch, 0);
    EXPECT_EQ(effect->attachRotation.roll, -200);
    EXPECT_EQ(effect->ending, 1) << "it goes once its particles are done";
}

TEST_F(CombatNumberMessagesTest, StateDamageHurtAndMarksShowTheirNumbersWhenThePlayerIsInvolved)
{
    // The body has no kind, yet the event reports a fixed 1 as its third value and moves the 8
    // behind the damage.
    Dispatch(BodyWriter(1365).u32(20).u32(kOwnId).u16(8).f32(12));
    EXPECT_EQ(own->glow.r, 1);
    EXPECT_EQ(Numbers(), std::vector<std::string> { "1 damage" });
    EXPECT_EQ(services.trace,
              std::vector<std::string> { CombatEvent(CLGE_StateDamage, "int 20, int 7, int 1, float 12, int 8") });
    Reset();
    Dispatch(BodyWriter(1365).u32(kOwnId).u32(20).u16(8).f32(12));
    EXPECT_EQ(Numbers(), std::vector<std::string> { "1 skill" });
    Reset();
    // Neither unit is the player's, so the target glows and the event fires, but no number rises.
    Dispatch(BodyWriter(1365).u32(20).u32(21).u16(8).f32(12));
    EXPECT_EQ(stranger->glow.r, 1);
    EXPECT_TRUE(Numbers().empty());
    EXPECT_EQ(services.trace.size(), 1u);

    Reset();
    // 555 names only the unit that is hurt and fires no event, for the player or for others.
    Dispatch(BodyWriter(555).u32(20).f32(3));
    EXPECT_EQ(foe->glow.r, 1) << "another unit glows";
    EXPECT_TRUE(Numbers().empty()) << "but shows no number";
    Dispatch(BodyWriter(555).u32(kOwnId).f32(3));
    EXPECT_EQ(Numbers(), std::vector<std::string> { "1 damage" });
    EXPECT_TRUE(services.trace.empty());

    Reset();
    // With both units in view, a number still needs the player as the target. It then carries kind
    // 4.
    Dispatch(BodyWriter(165).u32(20).u32(21));
    EXPECT_TRUE(Numbers().empty());
    Dispatch(BodyWriter(165).u32(20).u32(kOwnId));
    EXPECT_EQ(Numbers(), std::vector<std::string> { "1 damage kind 4" });
}

TEST_F(CombatNumberMessagesTest, HealsSpawnTheSkillEffectAndShowTheirNumberWhenThePlayerIsInvolved)
{
    Dispatch(BodyWriter(1268).u32(20).u32(kOwnId).u8(1).f32(30).f32(2).u16(kSkill));
    EXPECT_EQ(Effects(*own), std::vector<std::string> { "skill effect" });
    EXPECT_EQ(Numbers(), std::vector<std::string> { "1 heal" });
    EXPECT_EQ(own->glow.a, 0) << "a heal does not glow";
    Reset();
    // The player is only the source here, which is enough for a number. 903 uses the score texture
    // where 1268 uses the heal texture.
    Dispatch(BodyWriter(903).u32(kOwnId).u32(21).u8(1).f32(30).u16(0));
    EXPECT_EQ(Effects(*stranger), std::vector<std::string> {}) << "no skill record, no effect";
    EXPECT_EQ(Numbers(), std::vector<std::string> { "1 score" });
    EXPECT_EQ(services.trace,
              std::vector<std::string> { CombatEvent(CLGE_ActionHealMp, "int 7, int 21, int 1, float 30, int 0") });
    Reset();
    // A heal between others shows no number but is still reported once.
    Dispatch(BodyWriter(1268).u32(20).u32(21).u8(1).f32(30).f32(2).u16(kSkill));
    EXPECT_TRUE(Numbers().empty());
    EXPECT_EQ(services.trace.size(), 1u);
}

TEST_F(CombatNumberMessagesTest, ScoresRiseOverThePlayer)
{
    // Both score messages give the same texture and kind 7, so the amount is what tells the
    // entries apart: 15 from 1222 comes first.
    Dispatch(BodyWriter(1222).u32(15));
    Dispatch(BodyWriter(770).u16(4));
    EXPECT_EQ(Numbers(), (std::vector<std::string> { "1 score kind 7", "1 score kind 7" }));
    EXPECT_EQ(GetInGameState().combatText.Entries()[0]->amount, 15);
    EXPECT_EQ(GetInGameState().combatText.Entries()[0]->unitId, kOwnId);
    // A score of 0 adds no third number.
    Dispatch(BodyWriter(1222).u32(0));
    EXPECT_EQ(Numbers().size(), 2u);
}

TEST_F(CombatNumberMessagesTest, TheTableRowsHold)
{
    // The same rows the sweep uses run here with this fixture's units and effects in place.
    for (const HandlerCase& row : CombatNumberCases())
        Run(row);
}
