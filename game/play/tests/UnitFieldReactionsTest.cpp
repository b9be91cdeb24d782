// The reactions to unit property changes, run through 920 and 935 as the
// server drives them: life and death, experience, NPC requests, transfer
// points, the guild, state slots, the look-at rule and the launch upward.

#include "UnitViewTesting.h"

#include "KProjectile.h"

using loopback::BodyWriter;
namespace wi = wire_index;

namespace {

// Builds the bodies that the unit under test is expected to send: a message id and one 32-bit
// value, which is a unit id or, for 1336, a guild id.
loopback::Bytes Request(uint16_t id, uint32_t value)
{
    return BodyWriter(id).u32(value);
}

// 920 of one 4-byte value.
loopback::Bytes Field(uint32_t unitId, uint16_t wireIndex, uint32_t value)
{
    // The u16 1 is the number of fields that follow. The width of a value depends on its field, so
    // one-byte and two-byte fields such as ILevel and FRiseSpeed_C are written out by hand in the
    // tests instead of through this helper.
    return BodyWriter(920).u32(unitId).u16(1).u16(wireIndex).u32(value);
}
loopback::Bytes FloatField(uint32_t unitId, uint16_t wireIndex, float value)
{
    // Has the same layout as Field, but the four bytes hold a float. An integer passed to Field
    // would be stored with other bits.
    return BodyWriter(920).u32(unitId).u16(1).u16(wireIndex).f32(value);
}

// The trace without the unit update reports (the reactions' own events).
std::vector<std::string> Reactions(const std::vector<std::string>& trace)
{
    std::vector<std::string> kept;
    for (const std::string& line : trace) {
        // Searching backwards from position 0 can match at the very start alone, so this is a
        // prefix test. The space in "42 " keeps events such as 421 from being dropped as well.
        if (line.rfind("42 ", 0) != 0 && line.rfind("unit ", 0) != 0)
            kept.push_back(line);
    }
    return kept;
}

class UnitFieldReactions : public UnitViewFixture { };

} // namespace

// Walks through health changes and checks the events, the dead view and the diving state after
// each. A reaction needs a crossing: 10 to 0 and 10 to -3 are deaths, 0 to 10 is a revival, while
// 10 to 5 and 0 to 0 are neither.
TEST_F(UnitFieldReactions, OnlyTheCrossingOfZeroHpReactsAndTheOwnDeathIsAnnounced)
{
    struct Row {
        const char* name;
        bool own;
        float before;
        float after;
        std::vector<std::string> events;
        bool deadView;
    };
    const Row rows[] = {
        { "10 to 5", true, 10, 5, {}, false },
        { "0 to 0", true, 0, 0, {}, false },
        { "the own death", true, 10, 0, { "44 ()", "78 (int 0)" }, true },
        { "the own death below zero", true, 10, -3, { "44 ()", "78 (int 0)" }, true },
        { "the own revival", true, 0, 10, { "45 ()" }, false },
        { "another unit's death", false, 10, 0, {}, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KUnit* own = EnterWithOwnUnit(kOwnId);
        KUnit* unit = row.own ? own : Spawn(30);
        // Set directly on the unit and not through a message, so the starting value causes no
        // reaction of its own.
        unit->SetFloat(FHP, row.before);
        // Starts at 1 so that the reset by the own revival is visible; the other rows must leave
        // it alone.
        GetInGameState().diving = 1;
        Dispatch(FloatField(unit->unitId, wi::FHP, row.after));
        EXPECT_EQ(Reactions(services.trace), row.events);
        EXPECT_EQ(DeadView(), row.deadView);
        // The revival row is recognised by its expected event 45, so a new row with that event
        // must also expect diving to be 0.
        EXPECT_EQ(GetInGameState().diving, row.events == std::vector<std::string> { "45 ()" } ? 0 : 1);
        // This setting belongs to the client and not to the unit, so destroying the units does not
        // undo it. Left on after a death row, it would carry over into the next one.
        client.rendSetting.imgSetting.blackAndWhite = false;
        // The rows use the same unit ids again, so the old units must go first.
        services.DestroyAll();
    }
}

// The gain must be larger than 1: 10 to 11 shows nothing, 11 to 12.5 shows 1.5. A loss shows
// nothing, nor does the value a unit arrives with, however large.
TEST_F(UnitFieldReactions, ExperienceGainsAboveOneFloatOverTheUnitExceptOnArrival)
{
    KUnit* own = EnterWithOwnUnit(kOwnId);
    own->SetFloat(FExp, 10.0f);
    // Bound by reference, so the sizes below follow the list as messages add to it.
    const auto& numbers = GetInGameState().combatText.Entries();
    Dispatch(FloatField(kOwnId, wi::FExp, 11.0f));
    EXPECT_TRUE(numbers.empty());
    Dispatch(FloatField(kOwnId, wi::FExp, 12.5f));
    ASSERT_EQ(numbers.size(), 1u);
    EXPECT_EQ(numbers[0]->unitId, kOwnId);
    // An exact comparison works because 11, 12.5 and their difference can all be held by a float
    // without rounding.
    EXPECT_EQ(numbers[0]->amount, 1.5f);
    EXPECT_EQ(numbers[0]->kind, FNK_Experience);
    EXPECT_EQ(numbers[0]->showLabel, 1);
    Dispatch(FloatField(kOwnId, wi::FExp, 2.0f));
    EXPECT_EQ(numbers.size(), 1u);
    Dispatch(AppearHead(31).u16(1).u16(wi::FExp).f32(500.0f));
    EXPECT_EQ(numbers.size(), 1u);
}

// INPCFlags0 with the value 3 leads to the shop request 866 and the quest request 1076. A shop
// already known drops 866, bit 0x8000 in INPCFlags1 adds 639 between them, and a refused
// interaction drops them all.
TEST_F(UnitFieldReactions, AnNpcOfferingShopAndQuestsAsksForThemWhenThePlayerMayTalkToIt)
{
    struct Row {
        const char* name;
        bool mayInteract;
        bool shopKnown;
        uint32_t flags1;
        std::vector<loopback::Bytes> sent;
    };
    const Row rows[] = {
        { "shop and quests", true, false, 0, { Request(866, 40), Request(1076, 40) } },
        { "a shop already known", true, true, 0, { Request(1076, 40) } },
        { "a name the server gives", true, false, 0x8000, { Request(866, 40), Request(639, 40), Request(1076, 40) } },
        { "interaction refused", false, false, 0, {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EnterWithOwnUnit(kOwnId);
        services.mayInteract = row.mayInteract;
        // The shop is looked up by the unit id 40, not by the entry 500.
        if (row.shopKnown)
            GetInGameState().shops.FindOrAdd(40);
        // INPCFlags1 arrives after INPCFlags0; its own reaction asks for nothing with bits 0 and 1 clear.
        Dispatch(AppearHead(40).u16(3).u16(wi::IEntry).u32(500).u16(wi::INPCFlags0).u32(3).u16(wi::INPCFlags1).u32(row.flags1));
        // The name request looks at INPCFlags1 as the unit holds it when INPCFlags0 arrives.
        if (row.flags1) {
            // The arrival has already sent 866 and 1076 without 639, so those are removed first.
            // Sending the same 3 again makes the reaction run once more, this time with INPCFlags1
            // in place.
            services.sent.clear();
            Dispatch(Field(40, wi::INPCFlags0, 3));
        }
        EXPECT_EQ(services.sent, row.sent);
        services.DestroyAll();
    }
}

// The values 4, 4 and 5 give two requests and two stored points: the repeated 4 is skipped. The
// request carries the unit id and not the point's value, so both bodies are equal.
TEST_F(UnitFieldReactions, ATransferPointIsAnnouncedOncePerValue)
{
    EnterWithOwnUnit(kOwnId);
    Spawn(50, 600);
    Dispatch(Field(50, wi::ITransPointID, 4));
    Dispatch(Field(50, wi::ITransPointID, 4));
    Dispatch(Field(50, wi::ITransPointID, 5));
    EXPECT_EQ(services.sent, (std::vector<loopback::Bytes> { Request(853, 50), Request(853, 50) }));
    ASSERT_EQ(GetInGameState().transPoints.Count(), 2);

    // With interaction refused even the new value 6 asks for nothing.
    services.mayInteract = false;
    services.sent.clear();
    Dispatch(Field(50, wi::ITransPointID, 6));
    EXPECT_TRUE(services.sent.empty());
}

TEST_F(UnitFieldReactions, LeavingTheGuildMattersOnlyForThePlayer)
{
    InGameState& play = GetInGameState();
    KUnit* own = EnterWithOwnUnit(kOwnId);
    Spawn(51);
    // Both units get guild 9 directly, so the messages below are a real change from 9 to 0.
    own->SetInt(IGuildGUID, 9);
    services.units[51]->SetInt(IGuildGUID, 9);
    // Starts at 0 because the player's own leaving sets it to 1; the other unit's leaving must
    // not.
    play.guildQuestsAllDone = 0;
    Dispatch(Field(51, wi::IGuildGUID, 0));
    EXPECT_TRUE(Reactions(services.trace).empty());
    EXPECT_EQ(play.guildQuestsAllDone, 0);

    Dispatch(Field(kOwnId, wi::IGuildGUID, 0));
    EXPECT_EQ(Reactions(services.trace), std::vector<std::string> { "343 ()" });
    EXPECT_EQ(play.guildQuestsAllDone, 1);

    // A guild not in the cache is asked for.
    Dispatch(Field(51, wi::IGuildGUID, 12));
    // Guild 13 is put into the cache before its message, so no request follows for it.
    play.guildInfoCache.FindOrAdd(13);
    Dispatch(Field(51, wi::IGuildGUID, 13));
    // The list covers the whole test: neither of the two changes to 0 asked for a guild, and 12
    // did so once.
    EXPECT_EQ(services.sent, std::vector<loopback::Bytes> { Request(1336, 12) });
}

TEST_F(UnitFieldReactions, EventsOfThePkStateTheVipLevelAndTheCatapult)
{
    EnterWithOwnUnit(kOwnId);
    Spawn(52);
    // The state is a single byte on the wire, so Field with its four bytes does not fit.
    Dispatch(BodyWriter(920).u32(52).u16(1).u16(wi::IPKState).u8(3));
    Dispatch(Field(52, wi::IVIPLvl, 2));
    Dispatch(Field(52, wi::IPStateFlags, 1u << UPSF_Catapult));
    Dispatch(FloatField(52, 229, 2.5f));
    // Four messages give three events: the flag change raises none of its own. 519 carries the new
    // value alone, while 847 and 822 add the unit's id.
    EXPECT_EQ(Reactions(services.trace),
              (std::vector<std::string> { "519 (int 3)", "847 (int 2, int 52)", "822 (float 2.5, int 52)" }));
}

TEST_F(UnitFieldReactions, NpcsWithFunctionsOrDialogsLookAtTheLivingPlayer)
{
    EnterWithOwnUnit(kOwnId);
    // Looking at the player does not depend on whether the player may interact, as the NPC below
    // still does it.
    services.mayInteract = false;
    KUnit* npc = Spawn(53, 500);
    npc->SetInt(INPCFlags0, 1);
    npc->SetInt(INPCFlags1, 2);
    // A level change has nothing to do with functions or dialogs, yet it is enough to make the
    // rule run with the flags set above.
    Dispatch(BodyWriter(920).u32(53).u16(1).u16(wi::ILevel).u8(5));
    EXPECT_TRUE(npc->lookAtActive);
    EXPECT_EQ(npc->lookAtUnitId, kOwnId);

    KUnit* plain = Spawn(54, 501);
    Dispatch(BodyWriter(920).u32(54).u16(1).u16(wi::ILevel).u8(5));
    EXPECT_FALSE(plain->lookAtActive);
    // A default dialog would qualify this NPC, but it has no life left and so does not look.
    KUnit* dead = Spawn(55, 502, 0.0f);
    Dispatch(Field(55, wi::IDefaultDlgID, 8));
    EXPECT_FALSE(dead->lookAtActive);

    // The selection reaction turns it toward its selection without looking.
    Dispatch(Field(53, wi::ICurSel, 54));
    // Turning toward the selection replaces the player's id from before, although the flags that
    // made the NPC look are still set.
    EXPECT_EQ(npc->lookAtUnitId, 54u);
}

TEST_F(UnitFieldReactions, AStateSlotPlaysItsAnimationAndEndsItWhenCleared)
{
    EnterWithOwnUnit(kOwnId);
    KUnit* unit = Spawn(56, 500);
    UnitStateLook look;
    look.anim = "stun";
    // The look is found by the state's id, 12, which is also the value sent in the slot.
    services.stateLooks[12] = look;
    Dispatch(Field(56, wi::IASN_3, 12));
    EXPECT_TRUE(unit->fieldAnimPlaying);
    EXPECT_STREQ(unit->fieldAnim.Text(), "stun");
    Dispatch(Field(56, wi::IASN_3, 0));
    EXPECT_FALSE(unit->fieldAnimPlaying);

    // Arriving with the state shows it only for states that loop their effects.
    Dispatch(AppearHead(57).u16(1).u16(wi::IASN_3).u32(12));
    EXPECT_FALSE(services.units[57]->fieldAnimPlaying);
    services.stateLooks[12].effectsOnAppear = true;
    // A new unit is needed, because the flag matters at arrival and unit 57 has already arrived.
    Dispatch(AppearHead(58).u16(1).u16(wi::IASN_3).u32(12));
    EXPECT_TRUE(services.units[58]->fieldAnimPlaying);
}

// No look is registered for state 77, so the handling stops early and the look-at rule is not
// reached, even though INPCFlags0 would let the NPC look. Clearing the slot to 0 runs through to
// the rule.
TEST_F(UnitFieldReactions, AStateWithoutARecordEndsTheChangeBeforeTheLookAtRule)
{
    EnterWithOwnUnit(kOwnId);
    KUnit* npc = Spawn(59, 500);
    npc->SetInt(INPCFlags0, 1);
    Dispatch(Field(59, wi::IASN_3, 77));
    EXPECT_FALSE(npc->lookAtActive);
    Dispatch(Field(59, wi::IASN_3, 0));
    EXPECT_TRUE(npc->lookAtActive);
}

TEST_F(UnitFieldReactions, RiseSpeedAndGravityLaunchTheUnitAndKeepTheReceivedFloat)
{
    EnterWithOwnUnit(kOwnId);
    KUnit* unit = Spawn(60);
    // Thousandths: 2500 is 2.5.
    Dispatch(BodyWriter(920).u32(60).u16(1).u16(wi::FRiseSpeed_C).u16(2500));
    // Repeats the multiplication by 0.001f instead of writing 2.5f, so that the exact comparison
    // sees the same rounding on both sides.
    EXPECT_EQ(unit->jumpSpeedFix, 2500 * 0.001f);
    EXPECT_EQ(unit->velocity.z, unit->jumpSpeedFix);
    EXPECT_EQ(unit->physicMode, PPM_Falling);
    EXPECT_TRUE(unit->moveBits & kMoveUp);
    // The field holds the scaled float, not the 2500 that came over the wire.
    EXPECT_EQ(unit->GetFloat(FRiseSpeed_C), 2500 * 0.001f);

    // Clears the first launch, so the speed found below must come from the gravity message.
    unit->velocity = {};
    Dispatch(BodyWriter(920).u32(60).u16(1).u16(wi::FGravity_C).u16(500));
    // The rate is the scaled gravity plus 1: 500 gives 0.5 and so 1.5.
    EXPECT_EQ(unit->velocityRate, 500 * 0.001f + 1.0f);
    EXPECT_EQ(unit->velocity.z, unit->jumpSpeedFix);
    EXPECT_EQ(unit->GetFloat(FGravity_C), 500 * 0.001f);

    // Without a rise speed gravity launches nothing.
    KUnit* still = Spawn(61);
    Dispatch(BodyWriter(920).u32(61).u16(1).u16(wi::FGravity_C).u16(500));
    EXPECT_EQ(still->velocity.z, 0.0f);
}

TEST_F(UnitFieldReactions, ToolFlagsAndSpeedReachTheUnit)
{
    EnterWithOwnUnit(kOwnId);
    KUnit* unit = Spawn(62);
    // Both bits are set in one message and cleared in the next, so the two draw states must follow
    // the flags in both directions.
    Dispatch(Field(62, wi::IStateFlags, (1u << USF_Attacking) | (1u << USF_ToolHolding)));
    EXPECT_TRUE(unit->drawForAttack);
    EXPECT_TRUE(unit->drawForHold);
    Dispatch(Field(62, wi::IStateFlags, 0));
    EXPECT_FALSE(unit->drawForAttack);
    EXPECT_FALSE(unit->drawForHold);
    // One speed value sets both walking and swimming.
    Dispatch(FloatField(62, wi::FSpeed_C, 4.5f));
    EXPECT_EQ(unit->walkSpeedS, 4.5f);
    EXPECT_EQ(unit->swimSpeed, 4.5f);
}

TEST_F(UnitFieldReactions, WingsTheTableLacksChangeNothing)
{
    EnterWithOwnUnit(kOwnId);
    KUnit* unit = Spawn(63);
    // Serves as a marker: a change of wings that went through could reset it, so the 5 must
    // survive.
    unit->displayIdCache = 5;
    Dispatch(Field(63, wi::IWings, 99));
    EXPECT_EQ(unit->mount, nullptr);
    EXPECT_EQ(unit->moveAnimFly, 0);
    EXPECT_EQ(unit->displayIdCache, 5u);
}

TEST_F(UnitFieldReactions, AStateSlotShowsItsEffectsOnTheirBonesAndEndsThem)
{
    EnterWithOwnUnit(kOwnId);
    KUnit* unit = Spawn(64);
    UnitStateLook look;
    look.effects[0] = Particles("first");
    look.effects[1] = Particles("second");
    look.bones[1] = "head";
    services.stateLooks[12] = look;
    // The effects are kept by the slot's distance from IASN_0, not by the field index itself.
    const int32_t slot = IASN_3 - IASN_0;
    Dispatch(Field(64, wi::IASN_3, 12));
    // The pointers are kept here because the slot is emptied below, and the ended effects are then
    // examined through them.
    KActor* first = unit->stateEffects[slot][0];
    KActor* second = unit->stateEffects[slot][1];
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->parent, unit);
    EXPECT_EQ(first->geom, look.effects[0]);
    // The second effect takes the bone at the same index as itself; the first has no bone set and
    // is checked for its parent.
    EXPECT_STREQ(second->attachBone.Text(), "head");

    // Another state in the slot ends the first ones and shows its own.
    services.stateLooks[13] = UnitStateLook {};
    Dispatch(Field(64, wi::IASN_3, 13));
    EXPECT_EQ(unit->stateEffects[slot][0], nullptr);
    // The effects are marked as ending and not destroyed at once, so they can still be read here.
    EXPECT_EQ(Cast<KEffect>(first)->ending, 1);
    EXPECT_EQ(Cast<KEffect>(second)->ending, 1);
}

TEST_F(UnitFieldReactions, LevelUpAndProfessionShowOneShotEffectsThatEndByThemselves)
{
    EnterWithOwnUnit(kOwnId);
    KUnit* unit = Spawn(65);
    services.levelUpEffect = Particles("levelUp");
    services.professionEffect = Particles("profession");
    Dispatch(AppearHead(66).u16(1).u16(wi::ILevel).u8(3));
    EXPECT_EQ(services.units[66]->children.Count(), 0) << "no effect for a unit arriving";
    // One message changes two fields of different width, the level in one byte and the profession
    // in two. Their order decides which effect becomes the first child.
    Dispatch(BodyWriter(920).u32(65).u16(2).u16(wi::ILevel).u8(4).u16(wi::IProfession).u16(2));
    ASSERT_EQ(unit->children.Count(), 2);
    for (KActor* child : unit->children) {
        auto* effect = Cast<KEffect>(child);
        ASSERT_NE(effect, nullptr);
        // The effects are already ending and stopped while still attached to the unit, so no later
        // message is needed to remove them.
        EXPECT_EQ(effect->ending, 1);
        EXPECT_EQ(effect->stopped, 1);
    }
    EXPECT_EQ(unit->children[0]->geom, services.levelUpEffect);
    EXPECT_EQ(unit->children[1]->geom, services.professionEffect);
}
