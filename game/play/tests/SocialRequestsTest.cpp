// Trade, group, team and duel requests: their gates and checks, in tables
// with the own unit in a level, and over the loopback game server.

#include "PartyTesting.h"
#include "PlayHarness.h"

#include <functional>
#include <string>
#include <utility>

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

using Trace = std::vector<std::string>;
using Play = std::function<void(InGameState&)>;

// One table row: how the model is prepared, the requests made, and the exact messages and events
// they must cause. The constructor lets a row leave out the last two, and then the row states that
// nothing is sent and no event is raised.
struct RequestCase {
    RequestCase(const char* name, Play setup, Play act, std::vector<Bytes> sent = {}, Trace trace = {})
        : name(name)
        , setup(std::move(setup))
        , act(std::move(act))
        , sent(std::move(sent))
        , trace(std::move(trace))
    {
    }

    // The text is pointed to, not copied, so a row has to pass a literal or something else that
    // outlives it.
    const char* name { "" };
    // Prepares the model (the own unit is the player's already).
    Play setup;
    // The requests made.
    Play act;
    // Compared as a whole, so a missing, extra or reordered message fails the row.
    std::vector<Bytes> sent;
    Trace trace;
};

// A group or team the player leads, with Bob as the other member.
void LeadGroup(InGameState& play)
{
    MakeGroup(play, { "Bob" }, "Me");
}
void LeadTeam(InGameState& play)
{
    // A team's name list includes the player, whereas MakeGroup is given the other members only.
    MakeTeam(play, { "Me", "Bob" }, "Me");
}
// Without a leader argument Bob leads the group, which the leave row relies on when it expects his
// name in the message.
void FollowGroup(InGameState& play)
{
    MakeGroup(play, { "Bob" });
}
// Bob leads here as well, so leader requests have to be refused while leaving still works.
void FollowTeam(InGameState& play)
{
    MakeTeam(play, { "Me", "Bob" });
}
void Trading(InGameState& play)
{
    // Sets the state alone: no partner and no offered items, which is enough for the checks made
    // here.
    play.tradeState = 1;
}
void Dueling(InGameState& play)
{
    play.duelState = 1;
}

// The instance id differs from item to item while the item id is always 900. A bound value of 1
// makes an item that a trade refuses.
std::unique_ptr<ItemInstance> TradeItem(uint32_t instId, uint8_t bound = 0)
{
    auto item = std::make_unique<ItemInstance>();
    item->itemId = 900;
    item->instId = instId;
    item->bound = bound;
    return item;
}

class SocialRequests : public PartyFixture {
protected:
    // Runs the rows in order within a single test. EnterOwn begins each row, and the sent messages
    // and the trace are compared whole, so neither may carry over from the row before. What a row
    // changes outside the play state, such as a flag of the services, it has to put back itself.
    void Check(const std::vector<RequestCase>& rows)
    {
        for (const RequestCase& row : rows) {
            SCOPED_TRACE(row.name);
            InGameState& play = EnterOwn();
            // Health is set before the row's setup runs, so that a row about a dead player can
            // bring it down to 0 again.
            own->SetFloat(FHP, 100);
            // Many rows give {} here, and calling an empty std::function would throw.
            if (row.setup)
                row.setup(play);
            row.act(play);
            EXPECT_EQ(services.sent, row.sent);
            EXPECT_EQ(services.trace, row.trace);
        }
    }
};

} // namespace

TEST_F(SocialRequests, InvitingOneselfOrNoOneSendsNothing)
{
    Check({
        { "own name", {},
          [](InGameState& play) {
              // The requests stop without raising an event, so the row expects neither messages
              // nor a trace.
              play.RequestTradeInvite("Me", 0);
              play.RequestGroupInvite("Me");
              play.RequestTeamInvite("Me");
              play.RequestDuelInvite("Me", 1);
              play.RequestDuelAccept("Me");
              play.RequestDuelDecline("Me");
          } },
        { "empty and null names", {},
          [](InGameState& play) {
              // The cast gives both elements the type const char*, which the braced list needs to
              // have one element type. Accepting and declining are covered as well as inviting.
              for (const char* name : { "", static_cast<const char*>(nullptr) }) {
                  play.RequestTradeInvite(name, 0);
                  play.RequestTradeAccept(name);
                  play.RequestGroupInvite(name);
                  play.RequestGroupAccept(name);
                  play.RequestGroupDecline(name);
                  play.RequestGroupAcceptJoin(name);
                  play.RequestGroupDeclineJoin(name);
                  play.RequestTeamInvite(name);
                  play.RequestTeamAccept(name, 1);
                  play.RequestTeamDecline(name);
                  play.RequestDuelInvite(name, 1);
              }
          } },
        { "without the own unit", [](InGameState& play) { play.playerUnit = nullptr; },
          [](InGameState& play) {
              // The name is a usable one, so it is the missing own unit that stops these requests.
              play.RequestTradeInvite("Bob", 0);
              play.RequestGroupInvite("Bob");
              play.RequestGroupAccept("Bob");
              play.RequestTeamInvite("Bob");
              play.RequestTeamDecline("Bob");
              play.RequestDuelInvite("Bob", 1);
          } },
    });
}

TEST_F(SocialRequests, TradeInvitationsAndAnswers)
{
    // The units are spawned once, ahead of all rows, and the rows refer to them by id: 50 keeps a
    // booth and 51 does not.
    KUnit* booth = Spawn(50);
    // USF_Booth is a bit position, so it is shifted to make the flag.
    booth->SetInt(IStateFlags, 1 << USF_Booth);
    Spawn(51);
    Check({
        { "invite", {}, [](InGameState& play) { play.RequestTradeInvite("Bob", 51); },
          { BodyWriter(589).str("Me").str("Bob") } },
        { "invite of a unit out of view", {}, [](InGameState& play) { play.RequestTradeInvite("Bob", 99); },
          { BodyWriter(589).str("Me").str("Bob") } },
        { "invite of a booth keeper", {}, [](InGameState& play) { play.RequestTradeInvite("Bob", 50); }, {},
          { "112 (string \"Bob\", int 17)" } },
        { "invite while trading", Trading, [](InGameState& play) { play.RequestTradeInvite("Bob", 51); }, {},
          { "112 (string \"Me\", int 3)" } },
        { "invite in the inter-server battle", [this](InGameState&) { services.interBattle = true; },
          [this](InGameState& play) {
              // The request is refused with an event of its own, 113, without naming anyone.
              play.RequestTradeInvite("Bob", 0);
              // The flag belongs to the services and not to the play state, so it is cleared here;
              // left on, it would still be set for the rows that follow.
              services.interBattle = false;
          },
          {}, { "113 ()" } },
        { "invite while dead", [this](InGameState&) { own->SetFloat(FHP, 0); },
          [](InGameState& play) { play.RequestTradeInvite("Bob", 0); } },
        { "accept and decline", {},
          [](InGameState& play) {
              // Both answers carry the inviter first and the player second. The invitation 589
              // keeps the same order, with the player as inviter.
              play.RequestTradeAccept("Bob");
              play.RequestTradeDecline("Bob");
          },
          { BodyWriter(514).str("Bob").str("Me"), BodyWriter(202).str("Bob").str("Me") } },
        { "accept and decline while trading", Trading,
          [](InGameState& play) {
              // Neither answer is sent during a trade, and the two calls together raise a single
              // event.
              play.RequestTradeAccept("Bob");
              play.RequestTradeDecline("Bob");
          },
          {}, { "114 (string \"Me\", int 3)" } },
        { "lock, confirm and cancel without a trade", {},
          [](InGameState& play) {
              // With no trade open these calls are silent; offering money does not even raise an
              // event.
              play.RequestTradeLock();
              play.RequestTradeConfirm();
              play.RequestTradeCancel();
              play.RequestTradeAddMoney(1);
          } },
        { "lock and cancel", Trading,
          [](InGameState& play) {
              play.RequestTradeLock();
              play.RequestTradeCancel();
          },
          { BodyWriter(946), BodyWriter(673) } },
    });
}

// Covers the rules for offering items: an item is offered once, at a free position from 0 to 5,
// and must be an unbound item from a slot the trade accepts. Each refusal returns false and sends
// nothing.
TEST_F(SocialRequests, TradeItemsEachOnceAtAFreePosition)
{
    InGameState& play = EnterOwn();
    own->SetFloat(FHP, 100);
    play.tradeState = 1;
    // Slots 30 and 31 hold items that can be offered, slot 40 a bound one, and slot 5 an unbound
    // one in a slot the trade does not take from.
    play.itemSlots[30] = TradeItem(1);
    play.itemSlots[31] = TradeItem(2);
    play.itemSlots[40] = TradeItem(3, 1);
    play.itemSlots[5] = TradeItem(4);

    EXPECT_TRUE(play.RequestTradeAddItem(30, 0));
    EXPECT_FALSE(play.RequestTradeAddItem(30, 1)) << "offered already";
    EXPECT_FALSE(play.RequestTradeAddItem(31, 0)) << "the position holds an item";
    // Position 6 is just past the end and -1 just before the start; position 5 is accepted further
    // down.
    EXPECT_FALSE(play.RequestTradeAddItem(31, 6));
    EXPECT_FALSE(play.RequestTradeAddItem(31, -1));
    EXPECT_FALSE(play.RequestTradeAddItem(130, 1));
    EXPECT_FALSE(play.RequestTradeAddItem(-1, 1));
    EXPECT_FALSE(play.RequestTradeAddItem(5, 1));
    // Slot 32 is empty and slot 40 holds the bound item; both are refused although position 1 is
    // free.
    EXPECT_FALSE(play.RequestTradeAddItem(32, 1));
    EXPECT_FALSE(play.RequestTradeAddItem(40, 1));
    // Item 31 was refused several times above and can still be offered, so a refused attempt
    // leaves nothing behind.
    EXPECT_TRUE(play.RequestTradeAddItem(31, 5));
    EXPECT_EQ(play.tradeMyItemSlots[0], 30);
    EXPECT_EQ(play.tradeMyItemSlots[5], 31);

    EXPECT_TRUE(play.RequestTradeDelItem(0));
    EXPECT_FALSE(play.RequestTradeDelItem(0)) << "free already";
    EXPECT_FALSE(play.RequestTradeDelItem(6));
    // 0 marks a free position; the other values are the item slots offered.
    EXPECT_EQ(play.tradeMyItemSlots[0], 0);
    EXPECT_TRUE(play.RequestTradeAddItem(30, 1)) << "offered again once taken back";

    // While this flag is set, an offer can be neither extended nor taken back, even though
    // position 2 is free and position 1 holds an item.
    own->SetInt(IPStateFlags, 1 << UPSF_CanNotUseItem);
    EXPECT_FALSE(play.RequestTradeAddItem(30, 2));
    EXPECT_FALSE(play.RequestTradeDelItem(1));

    // Four messages for the four accepted calls. An offer carries the item slot and then the
    // position; taking back carries the position alone.
    EXPECT_EQ(services.sent, (std::vector<Bytes> { BodyWriter(927).u8(30).u8(0), BodyWriter(927).u8(31).u8(5),
                                                   BodyWriter(327).u8(0), BodyWriter(927).u8(30).u8(1) }));
    // Thirteen calls were refused and five events are raised, so at least eight of the refusals
    // are silent.
    EXPECT_EQ(services.trace, (Trace { "624 ()", "101 (int 32)", "118 (int 2)", "118 (int 0)", "125 (int 0)" }));
}

TEST_F(SocialRequests, AConfirmedTradeTakesNoMoreItemsOrMoney)
{
    InGameState& play = EnterOwn();
    own->SetFloat(FHP, 100);
    play.tradeState = 1;
    play.money = 100;
    play.itemSlots[30] = TradeItem(1);
    play.itemSlots[31] = TradeItem(2);
    ASSERT_TRUE(play.RequestTradeAddItem(30, 0));
    // The player has 100, so 100 is the largest sum that can be offered. The next two calls, 101
    // and -1, are refused with event 102 each.
    play.RequestTradeAddMoney(100);
    play.RequestTradeAddMoney(101);
    play.RequestTradeAddMoney(-1);

    play.RequestTradeConfirm();
    // The second confirmation sends nothing: 1013 appears once in the list below.
    play.RequestTradeConfirm();
    EXPECT_EQ(play.tradeConfirmState, 1);
    // From here the offer is fixed: items and money are refused without an event, though slot 31
    // is free to offer and a sum of 1 is within the player's means. Locking is still sent.
    EXPECT_FALSE(play.RequestTradeAddItem(31, 1));
    EXPECT_FALSE(play.RequestTradeDelItem(0));
    play.RequestTradeAddMoney(1);
    play.RequestTradeLock();

    EXPECT_EQ(services.sent, (std::vector<Bytes> { BodyWriter(927).u8(30).u8(0), BodyWriter(825).u64(100),
                                                   BodyWriter(1013), BodyWriter(946) }));
    EXPECT_EQ(services.trace, (Trace { "102 ()", "102 ()" }));
}

TEST_F(SocialRequests, GroupRequestsNeedTheLeaderAndAMember)
{
    Check({
        { "invite while in a team, leading a group",
          [](InGameState& play) {
              // Leading a group would allow the invitation, so it is the team that stops it, with
              // event 203.
              LeadGroup(play);
              LeadTeam(play);
          },
          [](InGameState& play) { play.RequestGroupInvite("Cy"); }, {}, { "203 ()" } },
        { "invite in a group led by another", FollowGroup, [](InGameState& play) { play.RequestGroupInvite("Cy"); },
          {}, { "202 (string \"Me\", int 10)" } },
        { "invite leading or alone", LeadGroup,
          [](InGameState& play) {
              // The same message goes out whether the player leads a group or, after the reset,
              // has none; it names the inviter and then the invited.
              play.RequestGroupInvite("Cy");
              play.group.reset();
              play.RequestGroupInvite("Cy");
          },
          { BodyWriter(412).str("Me").str("Cy"), BodyWriter(412).str("Me").str("Cy") } },
        { "answers", {},
          [](InGameState& play) {
              // Answers to an invitation carry the inviter and the player, while answers to
              // someone asking to join carry that person's name alone.
              play.RequestGroupAccept("Bob");
              play.RequestGroupDecline("Bob");
              play.RequestGroupAcceptJoin("Cy");
              play.RequestGroupDeclineJoin("Cy");
          },
          { BodyWriter(1244).str("Bob").str("Me"), BodyWriter(330).str("Bob").str("Me"), BodyWriter(1399).str("Cy"),
            BodyWriter(544).str("Cy") } },
        { "the leader names a member", LeadGroup,
          [](InGameState& play) {
              // The requests do not change the group themselves: Bob can still be made leader
              // after the request to remove him. Cy is no member, "bob" differs in case and ""
              // names no one, so those three send nothing.
              play.RequestGroupUninvite("Bob");
              play.RequestGroupChangeLeader("Bob");
              play.RequestGroupUninvite("Cy");
              play.RequestGroupChangeLeader("bob");
              play.RequestGroupUninvite("");
          },
          { BodyWriter(28).str("Me").str("Bob"), BodyWriter(1202).str("Me").str("Bob") } },
        { "another leader's group", FollowGroup,
          [](InGameState& play) {
              // Bob is a member here, so the refusals come from the player not leading.
              play.RequestGroupUninvite("Bob");
              play.RequestGroupChangeLeader("Bob");
              play.RequestGroupChangeLoot(2);
              play.RequestGroupChangeLootColor(3);
          } },
        { "without a group",
          {},
          [](InGameState& play) {
              play.RequestGroupUninvite("Bob");
              play.RequestGroupLeave();
              play.RequestGroupChangeLoot(2);
              play.RequestGroupChangeLootColor(3);
          } },
        { "leave names the leader", FollowGroup, [](InGameState& play) { play.RequestGroupLeave(); },
          { BodyWriter(899).str("Bob").str("Me") } },
        { "loot method 4, colour 6 and the current ones send nothing", LeadGroup,
          [](InGameState& play) {
              // Methods run from 0 to 3 and colours from 0 to 5. The group starts with method 1
              // and colour 2, so asking for those changes nothing. What is left to send is method
              // 3, with the leader's name, and colour 0, without it.
              play.RequestGroupChangeLoot(4);
              play.RequestGroupChangeLoot(-1);
              play.RequestGroupChangeLoot(1);
              play.RequestGroupChangeLootColor(6);
              play.RequestGroupChangeLootColor(2);
              play.RequestGroupChangeLoot(3);
              play.RequestGroupChangeLootColor(0);
          },
          { BodyWriter(878).str("Me").u8(3), BodyWriter(618).u8(0) } },
    });
}

TEST_F(SocialRequests, TeamRequestsNeedTheLeaderAndAMember)
{
    Check({
        { "invite in a team led by another", FollowTeam, [](InGameState& play) { play.RequestTeamInvite("Cy"); }, {},
          { "753 (string \"Me\", int 10)" } },
        { "invite leading, alone or in a group", LeadTeam,
          [](InGameState& play) {
              // A team invitation works for a leader and also for a player in a group that Bob
              // leads. The reverse does not hold: being in a team stops a group invitation.
              play.RequestTeamInvite("Cy");
              play.team.reset();
              FollowGroup(play);
              play.RequestTeamInvite("Cy");
          },
          { BodyWriter(1443).str("Cy"), BodyWriter(1443).str("Cy") } },
        { "answers", {},
          [](InGameState& play) {
              // The number received with the invitation is passed back unchanged; 0xFFFFFFFF shows
              // that the full 32 bits go through.
              play.RequestTeamAccept("Bob", 0xFFFFFFFF);
              play.RequestTeamDecline("Bob");
          },
          { BodyWriter(1068).str("Bob").u32(0xFFFFFFFF), BodyWriter(237).str("Bob") } },
        { "the leader names a member, a sub-leader by message 0", LeadTeam,
          [](InGameState& play) {
              // Adding a sub-leader uses message id 0, so that id is a real message here and not
              // an absent one. As with a group, the name has to be a member's, which leaves out Cy
              // and the empty name.
              play.RequestTeamUninvite("Bob");
              play.RequestTeamChangeLeader("Bob");
              play.RequestTeamAddSubLeader("Bob");
              play.RequestTeamDelSubLeader("Bob");
              play.RequestTeamAddSubLeader("Cy");
              play.RequestTeamDelSubLeader("");
          },
          { BodyWriter(978).str("Bob"), BodyWriter(546).str("Bob"), BodyWriter(0).str("Bob"),
            BodyWriter(943).str("Bob") } },
        { "another leader's team", FollowTeam,
          [](InGameState& play) {
              // Leaving is the one request here that does not need the leader; it goes out as 435
              // with no names, unlike leaving a group.
              play.RequestTeamUninvite("Bob");
              play.RequestTeamAddSubLeader("Bob");
              play.RequestTeamChangeLoot(2);
              play.RequestTeamChangeLootColor(3);
              play.RequestTeamLeave();
          },
          { BodyWriter(435) } },
        { "without a team", {},
          [](InGameState& play) {
              play.RequestTeamLeave();
              play.RequestTeamChangeLeader("Bob");
              play.RequestTeamChangeLoot(2);
          } },
        { "loot settings", LeadTeam,
          [](InGameState& play) {
              // Method 4 and colour 6 are out of range, and method 1 and colour 2 are already set.
              // Method 0 and colour 5, the two ends of the ranges, are sent. The method message
              // carries no name, unlike the group's 878.
              play.RequestTeamChangeLoot(4);
              play.RequestTeamChangeLoot(1);
              play.RequestTeamChangeLootColor(6);
              play.RequestTeamChangeLootColor(2);
              play.RequestTeamChangeLoot(0);
              play.RequestTeamChangeLootColor(5);
          },
          { BodyWriter(297).u8(0), BodyWriter(421).u8(5) } },
    });
}

TEST_F(SocialRequests, DuelsAndTheirStake)
{
    Check({
        { "invite, accept, decline", {},
          [](InGameState& play) {
              play.RequestDuelInvite("Bob", 2);
              play.RequestDuelAccept("Bob");
              play.RequestDuelDecline("Bob");
          },
          { BodyWriter(519).str("Bob").u8(2), BodyWriter(172).str("Bob"), BodyWriter(1433).str("Bob") } },
        { "during a duel", Dueling,
          [](InGameState& play) {
              // An open duel silences the answers as well as a new invitation, and no event
              // explains it.
              play.RequestDuelInvite("Bob", 2);
              play.RequestDuelAccept("Bob");
              play.RequestDuelDecline("Bob");
          } },
        { "while dead", [this](InGameState&) { own->SetFloat(FHP, 0); },
          [](InGameState& play) { play.RequestDuelInvite("Bob", 2); } },
        { "the stake", Dueling,
          [](InGameState& play) {
              // With 50 in hand, a stake of 50 is accepted and 51 is refused.
              play.money = 50;
              play.RequestDuelAddChipMoney(50);
              play.RequestDuelAddChipMoney(51);
              play.RequestDuelAddChipMoney(-1);
              // The most negative 64-bit value. It is refused like -1, with event 102, and must
              // not be taken for a huge unsigned sum.
              play.RequestDuelAddChipMoney(int64_t(0x8000000000000000ull));
              play.RequestDuelConfirmChip();
              // A repeated confirmation sends nothing, and the stake of 1 after it is dropped
              // without an event. Cancelling is still possible after confirming.
              play.RequestDuelConfirmChip();
              play.RequestDuelAddChipMoney(1);
              play.RequestDuelCancelChip();
          },
          { BodyWriter(2).u64(50), BodyWriter(136), BodyWriter(691) }, { "102 ()", "102 ()", "102 ()" } },
        { "the stake without a duel", {},
          [](InGameState& play) {
              // Without a duel even a stake of 0, which needs no money, sends nothing.
              play.RequestDuelAddChipMoney(0);
              play.RequestDuelConfirmChip();
              play.RequestDuelCancelChip();
          } },
        { "another invitation declined, unchecked",
          [](InGameState& play) { play.playerUnit = nullptr; },
          [](InGameState& play) { play.RequestInviteDecline("first", nullptr); },
          { BodyWriter(1441).str("").str("first") } },
    });
}

// Plays invitations over a real loopback connection: the ones from a blocked player are declined
// without asking, and the other is shown and accepted. The order the server expects shows that the
// automatic answers leave before the player's own.
TEST_F(SocialRequests, AnInvitationFromTheServerIsAnsweredOverTheConnection)
{
    PlayHarness harness(136);
    harness.services().myUnitName = "Me";
    InGameState& play = harness.play();
    // The unit belongs to the fixture and is lent to the harness's play state; it is taken back on
    // the last line, before the harness is destroyed.
    play.playerUnit = own;
    // Bob's group and team invitations are both turned down because of this entry, with 330 and
    // 237, and raise no event.
    play.blockList.Push(KString("Bob"));

    // A group invitation and a team invitation from Bob, then a team invitation from Cy. Cy's is
    // the one that raises event 752, which passes on the number 4 that the acceptance returns.
    harness.sendFrames({ BodyWriter(1423).str("Bob").str("").u8(1).u8(2).u8(3), BodyWriter(498).str("Bob").u32(4),
                         BodyWriter(498).str("Cy").u32(4) });
    play.RequestTeamAccept("Cy", 4);
    play.RequestTeamAddSubLeader("Cy");
    harness.tick();

    harness.server().expect(330).str("Bob").str("Me");
    harness.server().expect(237).str("Bob");
    harness.server().expect(1068).str("Cy").u32(4);
    EXPECT_EQ(harness.sent().size(), 3u) << "no team: no sub-leader";
    EXPECT_EQ(harness.events(), (Trace { "752 (string \"Cy\", int 4)" }));
    play.playerUnit = nullptr;
}
