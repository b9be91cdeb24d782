// Casting skills (with the arm-then-confirm ground skills, self-cast and
// the shared cooldown), item skills, cancelling, pet casts and learning.

#include "SkillTesting.h"

#include "GuildTechnicTable.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

// Index of the server setting whose value becomes the shared cooldown after a cast; the tests set
// it to 1.5 and look for that number in event 182.
constexpr int32_t kCooldownSetting = 217;

// Gives the tests a player with 100 mana and a known shared cooldown, plus helpers that build the
// expected bytes.
class SkillRequests : public SkillFixture {
protected:
    void SetUp() override
    {
        SkillFixture::SetUp();
        player = EnterWithOwnUnit(kOwnId);
        player->SetFloat(FMP, 100);
        services.serverFloats[kCooldownSetting] = 1.5f;
    }
    // A learned skill that needs no target.
    SkillInfo& LearnedSkill(int32_t guid, int32_t target = 0)
    {
        SkillInfo& skill = AddSkill(guid);
        skill.target = target;
        // The current reach is filled in by hand because no skill list message is handled here.
        // The returned record is the live one, so a test can still change it after the skill is
        // learned.
        skill.curDist = 5;
        skill.can_move = true;
        Learn(GetInGameState(), guid);
        return skill;
    }
    // Also ends the shared cooldown, which would otherwise block the next cast. Learned skills,
    // the armed ground skill and the skill being cast stay as they are, so tests reset those
    // themselves.
    void Clear()
    {
        services.trace.clear();
        services.sent.clear();
        GetInGameState().sharedSkillCooldown = 0;
    }
    // A parent of -1 is used for a profession with none above it.
    static void AddProfession(int32_t id, int32_t parent)
    {
        auto* profession = NewRecord<ProInfo>();
        profession->name = "p";
        profession->id = id;
        profession->parent = parent;
        ProList.append(profession);
    }
    // The default message is the normal cast; tests pass 873 for a self-cast. Inside this fixture
    // the name hides the Cast template, which would have to be qualified here.
    static Bytes Cast(uint16_t id, uint16_t message = 1168) { return BodyWriter(message).u16(id); }
    static Bytes GroundPoint(const KVector& at) { return BodyWriter(508).f32(at.x).f32(at.y).f32(at.z); }

    KUnit* player { nullptr };
};

} // namespace

TEST_F(SkillRequests, AGroundSkillArmsThenCastsWithItsPoint)
{
    InGameState& play = GetInGameState();
    LearnedSkill(600, ST_SelLocRad);
    LearnedSkill(601, ST_SelLocRad);
    play.skillTargetPoint = { 11, 12, 10 };
    Clear();
    EXPECT_TRUE(play.UseSkill(600, true));
    EXPECT_EQ(play.pendingGroundSkillId, 600);
    EXPECT_TRUE(services.sent.empty());
    EXPECT_TRUE(play.UseSkill(601, true)); // another one re-arms
    EXPECT_EQ(play.pendingGroundSkillId, 601);
    // The armed skill is 601 by now, so 600 has to be armed again and nothing is sent. Only the
    // same skill twice in a row casts.
    EXPECT_TRUE(play.UseSkill(600, true));
    EXPECT_TRUE(services.sent.empty());
    EXPECT_TRUE(play.UseSkill(600, true));
    EXPECT_EQ(play.pendingGroundSkillId, 0);
    // The point goes out ahead of the cast that uses it.
    EXPECT_EQ(services.sent, (std::vector<Bytes> { GroundPoint(play.skillTargetPoint), Cast(600) }));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "182 (float 1.5)" }));
    EXPECT_EQ(play.sharedSkillCooldown, 1.5f);
}

TEST_F(SkillRequests, SelfCastGoesThroughTargetCodesOnly)
{
    InGameState& play = GetInGameState();
    SkillInfo& skill = LearnedSkill(602, ST_SelUnit);
    play.targetUnit = Spawn(61, 3);
    play.targetUnit->location = { 100, 0, 0 };
    Clear();
    // An armed skill of any other id is dropped even when the new cast is refused.
    play.pendingGroundSkillId = 77;
    EXPECT_TRUE(play.UseSkill(602, true));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "178 (int 602, int 16, int 0)" }));
    EXPECT_EQ(play.pendingGroundSkillId, 0);
    EXPECT_TRUE(services.sent.empty());

    struct Case {
        const char* name;
        bool hotkeySelfCast;
        bool direct;
        int32_t heldKey;
        std::vector<Bytes> sent;
    };
    play.hotkeys.selfKey = 17;
    // The hotkey setting turns a refused cast into a self-cast even when direct is true. The held
    // key does so only when direct is false, and it must be the one in selfKey.
    const Case cases[] = {
        { "the hotkey's self-cast", true, true, -1, { Cast(602, 873) } },
        { "the self key held", false, false, 17, { Cast(602, 873) } },
        { "the self key held, but direct", false, true, 17, {} },
        { "another key held", false, false, 16, {} },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Clear();
        play.hotkeys.selfCast = row.hotkeySelfCast;
        services.heldKey = row.heldKey;
        // UseSkill returns true in all four rows, also when nothing is sent, so the sent messages
        // are what tells them apart.
        EXPECT_TRUE(play.UseSkill(602, row.direct));
        EXPECT_EQ(services.sent, row.sent);
    }
    // A code that is not about the target stops a self-cast too.
    Clear();
    play.hotkeys.selfCast = 1;
    // A need of 1000 against 100 mana gives code 13. The target still stands where it gave 16, so
    // the mana code is the one reported, and the self-cast setting does not help against it.
    skill.need_mp = 1000;
    EXPECT_TRUE(play.UseSkill(602, true));
    EXPECT_TRUE(services.sent.empty());
    EXPECT_EQ(services.trace, (std::vector<std::string> { "178 (int 602, int 13, int 0)" }));
}

TEST_F(SkillRequests, FreeSkillsAndRefusals)
{
    InGameState& play = GetInGameState();
    LearnedSkill(603).is_passive = false;
    AddSkill(604); // not learned
    LearnedSkill(605).is_passive = true;
    Clear();
    play.sharedSkillCooldown = 3;
    // Skills 50 and 200 are neither added nor learned in this test, yet both are sent. The running
    // cooldown of 3 does not hold them back and is not restarted.
    EXPECT_TRUE(play.UseSkill(50, true));
    EXPECT_TRUE(play.UseSkill(200, true));
    EXPECT_EQ(services.sent, (std::vector<Bytes> { Cast(50), Cast(200) }));
    EXPECT_TRUE(services.trace.empty()) << "no shared cooldown";
    EXPECT_EQ(play.sharedSkillCooldown, 3);

    Clear();
    // Unlearned, passive and unknown skills are refused with false and no event.
    EXPECT_FALSE(play.UseSkill(604, true));
    EXPECT_FALSE(play.UseSkill(605, true));
    EXPECT_FALSE(play.UseSkill(606, true));
    player->SetInt(IPStateFlags, 1 << UPSF_Catapult);
    EXPECT_FALSE(play.UseSkill(603, true));
    // The flag is taken away again so that the next refusal can come from castingSkillId alone.
    // That one returns true and reports code 20.
    player->SetInt(IPStateFlags, 0);
    play.castingSkillId = 603;
    EXPECT_TRUE(play.UseSkill(603, true));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "178 (int 603, int 20, int 603)" }));
    EXPECT_TRUE(services.sent.empty());
    // Without health even the free skill 50 is refused.
    player->SetFloat(FHP, 0);
    EXPECT_FALSE(play.UseSkill(50, true));
    EXPECT_TRUE(services.sent.empty());
}

TEST_F(SkillRequests, PetTrainerSkillsNeedNoLearning)
{
    InGameState& play = GetInGameState();
    AddSkill(610).need_mp = 1000;
    AddSkill(611);
    Clear();
    // Neither skill is learned. 610 still fails on mana with code 13, 611 is sent and starts the
    // shared cooldown, and 612 does nothing.
    play.UsePTSkill(610);
    play.UsePTSkill(611);
    play.UsePTSkill(612); // no record
    EXPECT_EQ(services.sent, (std::vector<Bytes> { Cast(611) }));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "178 (int 610, int 13, int 0)", "182 (float 1.5)" }));
}

TEST_F(SkillRequests, AnItemSkillMarksCastsAndUsesTheItem)
{
    InGameState& play = GetInGameState();
    AddSkill(620);
    SkillInfo& ground = AddSkill(621);
    ground.target = ST_SelLocRad;
    ground.curDist = 5;
    AddItem(900, 620);
    AddItem(901, 621);
    AddItem(902, 0);
    play.itemSlots[40] = Item(900);
    play.itemSlots[41] = Item(901);
    play.itemSlots[42] = Item(902);
    play.skillTargetPoint = { 10, 11, 10 };
    Clear();

    EXPECT_TRUE(play.UseItemSkill(620, 40, 1));
    // The cast comes first, then the message that uses the item in its slot. The events show the
    // item marked before the cast and let go after it.
    EXPECT_EQ(services.sent, (std::vector<Bytes> { Cast(620), BodyWriter(945).u8(40) }));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "594 (int 40)", "182 (float 1.5)", "595 (int 40)" }));
    EXPECT_EQ(play.itemSlots[40]->marked, 0);

    // A ground skill arms on the first phase and casts on the confirmation.
    Clear();
    EXPECT_TRUE(play.UseItemSkill(621, 41, 1));
    EXPECT_TRUE(services.sent.empty());
    EXPECT_EQ(play.pendingGroundSkillId, 621);
    // While the ground skill waits for its point, the mode, the slot and the item's mark are kept
    // together; the confirming call needs them and clears them.
    EXPECT_EQ(play.itemSkillMode, 3);
    EXPECT_EQ(play.itemSkillSlot, 41);
    EXPECT_EQ(play.itemSlots[41]->marked, 1);
    EXPECT_TRUE(play.UseItemSkill(621, 41, 2));
    EXPECT_EQ(services.sent, (std::vector<Bytes> { GroundPoint(play.skillTargetPoint), Cast(621),
                                                   BodyWriter(945).u8(41) }));
    EXPECT_EQ(play.pendingGroundSkillId, 0);
    EXPECT_EQ(play.itemSkillMode, 0);
    EXPECT_EQ(play.itemSkillSlot, 0);

    struct Case {
        const char* name;
        uint16_t skill;
        int32_t slot;
        int32_t phase;
        bool result;
        std::vector<std::string> trace;
    };
    // Phase 2 needs a marked item, and the item must carry the very skill asked for. An empty slot
    // is the one refusal here that raises an event.
    const Case refusals[] = {
        { "confirming an unmarked item", 620, 40, 2, false, {} },
        { "confirming an empty slot", 620, 43, 2, false, { "101 (int 43)" } },
        { "an item without the skill", 620, 42, 0, false, {} },
        { "beyond the slots", 620, 250, 1, false, {} },
        { "an item of another skill", 621, 40, 0, false, {} },
    };
    for (const Case& row : refusals) {
        SCOPED_TRACE(row.name);
        Clear();
        // Each row starts with another ground skill armed, to show that a refusal drops it.
        play.pendingGroundSkillId = 621;
        play.itemSkillMode = 3;
        play.itemSkillSlot = 41;
        EXPECT_EQ(play.UseItemSkill(row.skill, row.slot, row.phase), row.result);
        EXPECT_EQ(services.trace, row.trace);
        EXPECT_TRUE(services.sent.empty());
        // For a slot past the end the armed state is not checked, just that nothing is sent.
        if (row.slot < kItemSlotCount) {
            EXPECT_EQ(play.pendingGroundSkillId, 0);
            EXPECT_EQ(play.itemSkillMode, 0);
        }
    }
    // The shared cooldown still running: nothing.
    Clear();
    play.sharedSkillCooldown = 1;
    EXPECT_FALSE(play.UseItemSkill(620, 40, 0));
    EXPECT_TRUE(services.sent.empty());
    // The request budget spent: nothing, the item stays marked.
    Clear();
    services.requestBudget = 0;
    EXPECT_FALSE(play.UseItemSkill(620, 40, 1));
    EXPECT_TRUE(services.sent.empty());
    // The mark has to survive here, because the confirmation with phase 2 refuses an unmarked
    // item.
    EXPECT_EQ(play.itemSlots[40]->marked, 1);
    services.requestBudget = 1;
    EXPECT_TRUE(play.UseItemSkill(620, 40, 2));
    EXPECT_EQ(services.sent.size(), 2u);
    // One unit of the budget covers both messages, the cast and the use of the item.
    EXPECT_EQ(services.requestBudget, 0);
}

TEST_F(SkillRequests, CancelStopsThePreparationAndLetsTheItemGo)
{
    InGameState& play = GetInGameState();
    play.itemSlots[44] = Item(900);
    play.itemSlots[44]->marked = 1;
    play.itemSkillSlot = 44;
    play.itemSkillMode = 3;
    play.pendingGroundSkillId = 5;
    play.RequestSkillCancel();
    // The message depends on castingSkillId, while the item and the armed ground skill are let go
    // either way.
    EXPECT_TRUE(services.sent.empty()) << "nothing being prepared";
    EXPECT_EQ(services.trace, (std::vector<std::string> { "595 (int 44)" }));
    EXPECT_EQ(play.itemSlots[44]->marked, 0);
    EXPECT_EQ(play.pendingGroundSkillId, 0);
    EXPECT_EQ(play.itemSkillSlot, 0);
    EXPECT_EQ(play.itemSkillMode, 0);
    Clear();
    play.castingSkillId = 9;
    play.RequestSkillCancel();
    EXPECT_EQ(services.sent, (std::vector<Bytes> { BodyWriter(241) }));
    // The slot is 0 after the first cancel, which counts as no item, so no 595 follows.
    EXPECT_TRUE(services.trace.empty());
}

TEST_F(SkillRequests, APetCastNeedsItsPermission)
{
    InGameState& play = GetInGameState();
    play.RequestPetCastSkill(2, 3, 1);
    EXPECT_TRUE(services.sent.empty());
    play.petCastArmed = 1;
    play.RequestPetCastSkill(2, 3, 1);
    play.RequestPetCastSkill(2, 3, 1);
    // The permission is good for one cast, so the second call sends nothing. The first two
    // arguments change places in the message: 2, 3, 1 goes out as 3, 2, 1.
    EXPECT_EQ(services.sent, (std::vector<Bytes> { BodyWriter(122).u8(3).u8(2).u8(1) }));
    EXPECT_EQ(play.petCastArmed, 0);
    play.RequestGuildTechnicLearn(7);
    EXPECT_EQ(services.sent.back(), Bytes(BodyWriter(736).u16(7)));
}

TEST_F(SkillRequests, LearningChecksTheNextLevelsNeeds)
{
    InGameState& play = GetInGameState();
    // Profession 4 descends from 3, which teaches skill 700 up to level 2.
    AddProfession(3, -1);
    AddProfession(4, 3);
    // The entry is filed under the profession that teaches the skill, with the highest level it
    // allows. A single entry, made with the level 1 record, serves the higher levels too.
    auto addTaught = [](int32_t profession, SkillInfo& skill, int32_t maxLevel) {
        professionSkills.FindOrAdd(profession).Push(ProfessionSkillEntry { 1, maxLevel, &skill });
    };
    SkillInfo& first = AddSkill(700, 1);
    SkillInfo& second = AddSkill(700, 2);
    // Level 3 has a record, so its refusal later comes from the profession's limit of 2 and not
    // from a missing row.
    SkillInfo& third = AddSkill(700, 3);
    addTaught(3, first, 2);
    for (SkillInfo* row : { &first, &second, &third })
        row->need_lvl = 10, row->need_exp = 50;
    player->SetInt(IProfession, 4);
    player->SetInt(ILevel, 10);
    player->SetFloat(FExp, 50);

    struct Case {
        const char* name;
        std::function<void()> setup;
        std::vector<Bytes> sent;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        { "the first level", [] {}, { BodyWriter(1305).u16(700) }, {} },
        { "the level too low", [&] { player->SetInt(ILevel, 9); }, {}, {} },
        { "too little experience", [&] { player->SetFloat(FExp, 49); }, {}, { "721 ()" } },
        { "the next level", [&] { Learn(play, 700, 1); }, { BodyWriter(1305).u16(700) }, {} },
        { "beyond the profession's highest level", [&] { Learn(play, 700, 2); }, {}, {} },
        { "a profession without the skill in its line",
          [&] {
              AddProfession(5, -1);
              player->SetInt(IProfession, 5);
          },
          {}, {} },
        { "the prerequisite not learned",
          [&] {
              // The needed skill gets a record but is not learned. Without the record the need
              // would not count at all, as a later row shows.
              AddSkill(701, 2);
              first.need_skill_id = 701, first.need_skill_lvl = 2;
          },
          {}, {} },
        { "the prerequisite learned high enough",
          [&] {
              // Level 3 is learned where level 2 is asked for, so a higher level meets the need.
              AddSkill(701, 3);
              first.need_skill_id = 701, first.need_skill_lvl = 2;
              Learn(play, 701, 3);
          },
          { BodyWriter(1305).u16(700) }, {} },
        { "a prerequisite without a record is no need",
          [&] { first.need_skill_id = 799, first.need_skill_lvl = 1; }, { BodyWriter(1305).u16(700) }, {} },
        { "talent points short",
          [&] {
              first.skillType = ESKT_Talent2, first.need_featurePoint = 3;
              player->SetInt(IFeaturePoint, 2);
          },
          {}, { "722 ()" } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Clear();
        // The rows share one player and one set of records, so what a setup changes is put back
        // before the next. A new row that alters another field has to have it reset here as well.
        play.learnedSkills.Empty();
        player->SetInt(IProfession, 4);
        player->SetInt(ILevel, 10);
        player->SetFloat(FExp, 50);
        first.need_skill_id = first.need_skill_lvl = 0;
        first.skillType = ESKT_Normal, first.need_featurePoint = 0;
        row.setup();
        // The request names the skill without a level. The level checked is the one after the
        // learned level: 1 when none is learned, 2 after level 1.
        play.LearnSkill(700);
        EXPECT_EQ(services.sent, row.sent);
        EXPECT_EQ(services.trace, row.trace);
    }
}

TEST_F(SkillRequests, AGuildSkillIsLearnedAtTheGuildSkillNpc)
{
    InGameState& play = GetInGameState();
    SkillInfo& skill = AddSkill(710);
    skill.skillType = ESKT_Guild;
    // The needs are checked in turn, and the steps below lift them one at a time: a guild, technic
    // 2 at level 3, 40 of guild money, and the NPC in dialogue.
    skill.need_tech_guid = 2;
    skill.need_tech_level = 3;
    skill.need_guild_contribute = 40;
    professionSkills.FindOrAdd(0).Push(ProfessionSkillEntry { 1, 1, &skill });
    KUnit* npc = Spawn(90, 12);
    npc->SetInt(INPCFlags0, 1 << 9);

    // No guild; then a technic too low whose record is missing: nothing.
    play.LearnSkill(710);
    EXPECT_EQ(services.trace, (std::vector<std::string> { "382 ()" }));
    player->SetInt(IGuildGUID, 5);
    Clear();
    play.LearnSkill(710);
    // Being short of the technic level gives no event here, unlike the missing guild before it.
    EXPECT_TRUE(services.trace.empty());
    EXPECT_TRUE(services.sent.empty());

    play.myGuild.technicLevels[2] = 3;
    play.LearnSkill(710);
    EXPECT_EQ(services.trace, (std::vector<std::string> { "380 ()" }));
    // Exactly the 40 asked for is enough.
    player->SetInt(IGuildMoney, 40);
    Clear();
    play.LearnSkill(710); // no NPC in dialogue
    EXPECT_TRUE(services.sent.empty());
    play.dialogNpcId = 90;
    play.LearnSkill(710);
    // A guild skill goes out as message 700 with the NPC's id ahead of the skill, not as the 1305
    // of other skills.
    EXPECT_EQ(services.sent, (std::vector<Bytes> { BodyWriter(700).u32(90).u16(710) }));
}
