// The request kit, and the exit, control, GM, GAF flag and shortcut
// requests: over the loopback game server where no unit is needed, and with
// real units in a level otherwise.

#include "PlayHarness.h"
#include "RequestKit.h"
#include "SkillTesting.h"

#include "KPawn.h"

#include <string>

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

// An empty subclass gives these tests their own suite name in gtest while they keep what the skill
// fixture offers: spawned units, added skills, and the sent and trace lists in services that the
// tests compare.
class RequestsWithUnits : public SkillFixture { };

// A request record with a field list.
struct ShortCutRecord {
    // Goes ahead of the fields as the message id, which is why the server side of the test expects
    // 1437 first.
    static constexpr uint16_t kId = 1437;
    uint8_t slot { 0 };
    uint8_t kind { 0 };
    uint32_t value { 0 };
    // The order of this list is the order on the wire, and the member types give the widths: one
    // byte, one byte, then four. Reordering the list or changing a member's type changes the
    // message.
    static constexpr auto kWire = wire::fields(&ShortCutRecord::slot, &ShortCutRecord::kind, &ShortCutRecord::value);
};

} // namespace

TEST(RequestKit, FieldsTravelInTheirNamedWidthsOverTheConnection)
{
    PlayHarness harness(31);
    KString name("Lin");
    // Each wrapper cuts its value to its own width: 300 goes out as 300 - 256 = 44, -1 in 16 bits
    // as 0xFFFF and -2 in 32 bits as 0xFFFFFFFE. A null text goes out like an empty one, so it
    // still takes up its count.
    EXPECT_TRUE(SendFields(901, U8 { 300 }, U16 { -1 }, I32 { -2 }, U64 { 0x0102030405060708ull }, F32 { 1.5f },
                           Text { name }, Text { nullptr }, Point { { 1, 2, 3 } }));
    Send(ShortCutRecord { 4, 3, 0xA0B0C0D0 });
    // The server side is looked at only after a tick; harness.sent(), used by other tests, can be
    // read without one.
    harness.tick();
    // The raw bytes run from 8 down to 1 because the 64-bit value is written low byte first.
    harness.server().expect(901).u8(44).u16(0xFFFF).u32(0xFFFFFFFE).raw({ 8, 7, 6, 5, 4, 3, 2, 1 }).f32(1.5f)
        .str("Lin").str("").f32(1).f32(2).f32(3);
    harness.server().expect(1437).u8(4).u8(3).u32(0xA0B0C0D0);
}

TEST(RequestKit, ATextTooLongForItsCountRefusesTheWholeRequest)
{
    PlayHarness harness(32);
    // A text is preceded by a 16-bit count, so 65535 characters is the most it can state. One more
    // would wrap the count to 0, and for that reason the whole request is refused instead of the
    // text being cut.
    const std::string longest(65535, 'a');
    const std::string tooLong(65536, 'a');
    EXPECT_FALSE(SendFields(1215, Text { tooLong.c_str() }));
    EXPECT_TRUE(harness.sent().empty());
    // The same limit must hold when the text comes in through a play request and not straight
    // through SendFields.
    harness.play().RequestGmCommand(tooLong.c_str());
    EXPECT_TRUE(harness.sent().empty());
    harness.play().RequestGmCommand(longest.c_str());
    ASSERT_EQ(harness.sent().size(), 1u);
    // Two bytes of id, two of count, then the text: 65539 bytes in all.
    EXPECT_EQ(harness.sent()[0].size(), 2u + 2u + 65535u);
}

TEST(RequestKit, ChecksRaiseTheirEventAndAnswerFalse)
{
    PlayHarness harness(33);
    InGameState& play = harness.play();
    play.money = 99;
    // The price may equal the money held: 99 does not cover 100 but does cover 99.
    EXPECT_FALSE(HasMoneyFor(play, 100));
    EXPECT_TRUE(HasMoneyFor(play, 99));
    play.money = kMaxMoney + 1; // read as 0
    EXPECT_FALSE(HasMoneyFor(play, 1));
    EXPECT_FALSE(Refuse(CLGE_SkillCastFailed, uint16_t(7), 5, 0));
    // Only failed checks raise an event. The two refused prices give one 102 each, the accepted
    // one gives none, and Refuse passes its three values on in the order given while answering
    // false.
    EXPECT_EQ(harness.events(), (std::vector<std::string> { "102 ()", "102 ()", "178 (int 7, int 5, int 0)" }));
    // No dialogue NPC: nothing is sent.
    EXPECT_FALSE(SendToServiceNpc(play, NPCGuildSkill, 700, U16 { 1 }));
    EXPECT_TRUE(harness.sent().empty());
}

TEST(ExitRequests, OneExitIsSentUntilItIsCancelled)
{
    PlayHarness harness(34);
    InGameState& play = harness.play();
    // A logout needs an exit under way, so this first call sends nothing; the same call after
    // RequestExit sends 269.
    play.RequestLogoutNow();
    EXPECT_TRUE(harness.sent().empty()) << "no exit under way";
    play.RequestExit(1);
    // Ignored because an exit is already under way: no second 1195 goes out and the mode stays at
    // 1 from the first call.
    play.RequestExit(0);
    EXPECT_EQ(play.exitRequested, 1);
    EXPECT_EQ(play.exitMode, 1);
    play.RequestLogoutNow();
    play.RequestExitCancel();
    EXPECT_EQ(play.exitRequested, 0);
    EXPECT_EQ(play.exitMode, 0);
    // The cancel just before has already ended the exit, so this one sends no second 1108. The
    // next RequestExit starts afresh with mode 0.
    play.RequestExitCancel();
    play.RequestExit(0);
    EXPECT_EQ(play.exitMode, 0);
    harness.tick();
    for (uint16_t id : { 1195, 269, 1108, 1195 })
        harness.server().expect(id);
    // The whole list is compared so that a message from one of the ignored calls would show. Both
    // 1195 bodies are empty although the modes were 1 and 0: the mode stays on the client.
    EXPECT_EQ(harness.sent(), (std::vector<Bytes> { BodyWriter(1195), BodyWriter(269), BodyWriter(1108),
                                                    BodyWriter(1195) }));
}

// With the server gone nothing can end the play: a logout goes back to the
// first screen at the next tick, sending nothing.
TEST(ExitRequests, AfterTheServerWentALogoutGoesBackToTheFirstScreen)
{
    struct FirstScreen : ClientState {
        int entered { 0 };
        void Enter() override { ++entered; }
        void RegisterHandlers() override { }
    } first;
    PlayHarness harness(36);
    ClientState* previous = ReplaceClientState(CS_ServerList, &first);
    InGameState& play = harness.play();
    play.serverDisconnected = 1;
    play.RequestExit(0);
    EXPECT_EQ(play.exitRequested, 0);
    EXPECT_TRUE(IsClientState(CS_InGame)) << "not within the interface's own call";
    // RequestExit only asks for the change of state; this call carries it out, which is why the
    // client still counts as in game just above.
    ApplyClientState();
    EXPECT_TRUE(IsClientState(CS_ServerList));
    EXPECT_EQ(first.entered, 1);
    EXPECT_EQ(play.serverDisconnected, 0) << "leaving play clears it";
    EXPECT_TRUE(harness.sent().empty());
    ResetClientStateMachine();
    ReplaceClientState(CS_ServerList, previous);
}

TEST(ExitRequests, GafFlagsChangeWordByWord)
{
    PlayHarness harness(35);
    InGameState& play = harness.play();
    // Flag n is bit n % 32 of word n / 32, so this sets flag 32.
    play.gafBits[1] = 0x1;
    play.RequestSetGaf(32); // already set
    // Eight words of 32 bits hold flags 0 to 255, so 256 and -1 are both out of range and are
    // dropped without sending.
    play.RequestSetGaf(256);
    play.RequestSetGaf(-1);
    EXPECT_TRUE(harness.sent().empty());
    play.RequestSetGaf(63);
    // Flag 63 is bit 31 of word 1 and joins flag 32 in bit 0. The message carries the whole new
    // word, not the flag's number.
    EXPECT_EQ(play.gafBits[1], 0x80000001u);
    play.gafBits[5] = 7;
    play.ClearGaf();
    // After the one set flag, clearing sends all eight words in rising order, including those that
    // were 0 already.
    std::vector<Bytes> expected { BodyWriter(20).u8(1).u32(0x80000001) };
    for (uint8_t word = 0; word < 8; ++word)
        expected.push_back(BodyWriter(20).u8(word).u32(0));
    EXPECT_EQ(harness.sent(), expected);
    for (uint32_t word : play.gafBits)
        EXPECT_EQ(word, 0u);
    harness.tick();
    harness.server().expect(20).u8(1).u32(0x80000001);
}

TEST(ExitRequests, GmRequestsAndAttackCarryTheirFields)
{
    PlayHarness harness(36);
    InGameState& play = harness.play();
    play.RequestGmLevel(-3, "pw");
    // A null command is still sent, as an empty text, and is not dropped.
    play.RequestGmCommand(nullptr);
    // Bytes above 0x7F must reach the wire unchanged.
    play.RequestGmCommand("\xD5\xBD go");
    play.RequestStartAttack();
    play.RequestStopAttack();
    // No player: none of these goes out.
    play.RequestRevive(1);
    play.RequestSwitchTools();
    play.RequestSwitchSitState();
    play.RequestSwitchFashionShow();
    EXPECT_EQ(harness.sent(), (std::vector<Bytes> { BodyWriter(27).i32(-3).str("pw"), BodyWriter(1215).str(""),
                                                    BodyWriter(1215).str("\xD5\xBD go"), BodyWriter(416),
                                                    BodyWriter(271) }));
}

TEST_F(RequestsWithUnits, ExitCancelDuringALineChangeSendsTwice)
{
    InGameState& play = GetInGameState();
    play.Enter();
    SetChangeLineStep(4);
    services.lineChangePending = true;
    play.RequestExit(1);
    // Drops what entering play and the exit itself sent, leaving only what the cancel sends to be
    // compared.
    services.sent.clear();
    play.RequestExitCancel();
    // One cancel call gives two 1108 messages while a line change is pending, and it also takes
    // the change step from 4 back to 0.
    EXPECT_EQ(services.sent, (std::vector<Bytes> { BodyWriter(1108), BodyWriter(1108) }));
    EXPECT_EQ(GetChangeLineStep(), 0);
    EXPECT_EQ(play.exitRequested, 0);
    SetChangeLineStep(0);
}

TEST_F(RequestsWithUnits, ControlRequestsNeedALivingPlayer)
{
    KUnit* player = EnterWithOwnUnit(kOwnId);
    InGameState& play = GetInGameState();
    // Refused while the player lives, so the list at the end starts with 953 from the tools.
    play.RequestRevive(2); // alive
    play.RequestSwitchTools();
    play.RequestSwitchFashionShow();
    play.RequestSwitchSitState();
    // With no health left the conditions turn round: the three switches are refused and only the
    // revive goes out. Six accepted or refused switch calls and two revives thus leave four
    // messages.
    player->SetFloat(FHP, 0);
    play.RequestSwitchTools();
    play.RequestSwitchFashionShow();
    play.RequestSwitchSitState();
    play.RequestRevive(2);
    EXPECT_EQ(services.sent, (std::vector<Bytes> { BodyWriter(953), BodyWriter(1452), BodyWriter(17),
                                                   BodyWriter(1130).u8(2) }));
}

TEST_F(RequestsWithUnits, SittingNeedsTheMoverOnTheGround)
{
    KUnit* player = EnterWithOwnUnit(kOwnId);
    InGameState& play = GetInGameState();
    struct Case {
        int32_t animSet;
        bool sent;
    };
    // Both land sets allow sitting, while water and an unset value of 0 do not. The list is
    // cleared for each row, so a count of 1 belongs to that row alone.
    for (Case row : { Case { kAnimSetLand, true }, Case { kAnimSetLandFly, true }, Case { kAnimSetWater, false },
                      Case { 0, false } }) {
        SCOPED_TRACE(row.animSet);
        services.sent.clear();
        player->animSet = row.animSet;
        play.RequestSwitchSitState();
        EXPECT_EQ(services.sent.size(), row.sent ? 1u : 0u);
    }
    // Riding, the mount's state counts.
    KUnit* mount = Spawn(80, 5);
    // The player itself could sit from here on, so a refusal can only come from the mount.
    player->animSet = kAnimSetLand;
    player->mount = mount;
    player->riding = 1;
    ASSERT_EQ(player->GetMountOrSelf(), mount);
    mount->animSet = 0;
    services.sent.clear();
    play.RequestSwitchSitState();
    EXPECT_TRUE(services.sent.empty());
    mount->animSet = kAnimSetLandFly;
    play.RequestSwitchSitState();
    EXPECT_EQ(services.sent.size(), 1u);
    // The mount was attached by hand, without the game's own mounting, and is detached the same
    // way.
    player->mount = nullptr;
    player->riding = 0;
}

TEST_F(RequestsWithUnits, ShortCutValuesAreCheckedByKind)
{
    InGameState& play = GetInGameState();
    play.Enter();
    // The three items lie in different ranges of the slots so that the table can tell them apart.
    // Each has an id and an instance number; kind 1 looks for the id and kind 2 for the instance.
    play.itemSlots[3] = Item(501, 9001);   // equipment
    play.itemSlots[40] = Item(502, 9002);  // base bag
    play.itemSlots[200] = Item(503, 9003); // further storage
    AddSkill(300).skillType = 7;
    AddSkill(301).skillType = 1;
    play.cardSkills.Push(302);
    struct Case {
        const char* name;
        uint8_t kind;
        uint32_t value;
        bool accepted;
    };
    // An item id counts only in the bags, an instance in any of the three ranges. Giving id 501 as
    // an instance finds nothing. Skills 50 and 200 pass without having been added, and pet
    // commands end at 7.
    const Case cases[] = {
        { "an item only in the equipment", 1, 501, false },
        { "a bag item", 1, 502, true },
        { "an item beyond the bags", 1, 503, false },
        { "the equipment's item by instance", 2, 9001, true },
        { "a storage item by instance", 2, 9003, true },
        { "an unknown instance", 2, 501, false },
        { "a skill that stands unlearned", 3, 300, true },
        { "an unlearned skill", 3, 301, false },
        { "a card skill", 3, 302, true },
        { "skill 50", 3, 50, true },
        { "skill 200", 3, 200, true },
        { "a pet command", 4, 7, true },
        { "a pet command out of range", 4, 8, false },
        { "any other kind", 9, 123456, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        services.sent.clear();
        // The answer and the sending must agree: an accepted value gives exactly one 1437 with
        // slot, kind and value, a refused one gives nothing.
        EXPECT_EQ(play.RequestShortCutChange(5, row.kind, row.value), row.accepted);
        if (row.accepted)
            EXPECT_EQ(services.sent, (std::vector<Bytes> { BodyWriter(1437).u8(5).u8(row.kind).u32(row.value) }));
        else
            EXPECT_TRUE(services.sent.empty());
    }
    // Once learned, any skill stands.
    play.learnedSkills.Push(LearnedSkillEntry { GetSkillInfo(301, 1) });
    EXPECT_TRUE(play.RequestShortCutChange(5, 3, 301));
}

TEST_F(RequestsWithUnits, ASkillShortCutTakesTheSkillOffTheNewlyLearnedInOnePass)
{
    InGameState& play = GetInGameState();
    play.Enter();
    // The list starts as 50, 50, 7, 50. Removing index 0 leaves 50, 7, 50 and the pass goes on at
    // index 1; it then removes the last 50, leaving 50, 7. That makes two removals and two events.
    for (uint32_t id : { 50u, 50u, 7u, 50u })
        play.firstLearnedSkills.Push(id);
    services.trace.clear();
    EXPECT_TRUE(play.RequestShortCutChange(1, 3, 50));
    // The second 50 moves into the first one's place and is passed over.
    EXPECT_EQ(services.trace, (std::vector<std::string> { "194 (int 50)", "194 (int 50)" }));
    ASSERT_EQ(play.firstLearnedSkills.Count(), 2);
    EXPECT_EQ(play.firstLearnedSkills[0], 50u);
    EXPECT_EQ(play.firstLearnedSkills[1], 7u);
    // Other kinds leave the list alone.
    services.trace.clear();
    // The value is again 50, so it is the kind alone that keeps the list and the trace untouched.
    EXPECT_TRUE(play.RequestShortCutChange(1, 9, 50));
    EXPECT_TRUE(services.trace.empty());
}

TEST(ExitRequests, ARefusedCastArrivesAndACancelGoesOutOnTheConnection)
{
    PlayHarness harness(37);
    InGameState& play = harness.play();
    play.sharedSkillCooldown = 2;
    harness.send(BodyWriter(424).u16(12).u8(2).u32(0));
    // The three fields of 424 become the arguments of 178 in the order they were sent. Event 183
    // follows, and the shared cooldown is back to 0 by then.
    EXPECT_EQ(harness.events(), (std::vector<std::string> { "178 (int 12, int 2, int 0)", "183 ()" }));
    EXPECT_EQ(play.sharedSkillCooldown, 0);
    // Puts a cast under way so that there is something for the cancel to end.
    play.castingSkillId = 12;
    play.RequestSkillCancel();
    harness.tick();
    harness.server().expect(241);
}
