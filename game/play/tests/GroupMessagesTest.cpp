// Group messages: invitations 1423 and the answers 30, 302, 809, 718, 457,
// 7; the group made (1420), a member's values (753), settings (170) and
// departures (268, 604).

#include "PartyTesting.h"


using loopback::BodyWriter;

namespace {

using Names = std::vector<std::string>;

// A member in its wire form: online members carry PutPartyMemberValues,
// extra byte 9 and, in 753, the extra value.
BodyWriter& PutGroupMember(BodyWriter& body, const std::string& name, uint32_t unitId, bool withExtra,
                           uint32_t extra = 0)
{
    // The name and unit id are present for every member. An id of 0 marks the member offline and
    // ends the record here, so a reader must not expect values after it.
    body.str(name).u32(unitId);
    if (unitId == 0)
        return body;
    PutPartyMemberValues(body).u8(9);
    // In 1420 the next member's name follows straight after the 9, so four more bytes there would
    // shift everything behind them.
    if (withExtra)
        body.u32(extra);
    return body;
}

loopback::Bytes GroupUpdate(const std::string& name, uint32_t unitId, uint32_t extra = 0)
{
    BodyWriter body(753);
    // The helper hands back a reference to the local body; the Bytes returned are made from it
    // before it goes out of scope.
    return PutGroupMember(body, name, unitId, true, extra);
}

loopback::Bytes GroupCreated(uint32_t guid)
{
    BodyWriter body(1420);
    // After the guid and the leader come the loot method 2, the loot colour 4 and the member count
    // 2, which must match the number of records appended below.
    body.u32(guid).str("Bob").u8(2).u8(4).u8(2);
    PutGroupMember(body, "Bob", 41, false);
    PutGroupMember(body, "Cy", 0, false);
    return body;
}

// Checks the values written by PutPartyMemberValues. They differ from what MakeGroup sets, for
// example 50 hp against 10, so a match proves that they came from the message. The entries at
// index 15 and the closing 9 would expose a read that is off by some bytes.
void ExpectOnlineWireValues(const GroupMember& member)
{
    EXPECT_TRUE(member.online);
    EXPECT_EQ(member.hp, 50.0f);
    EXPECT_EQ(member.maxHp, 100.0f);
    EXPECT_EQ(member.mp, 20.0f);
    EXPECT_EQ(member.maxMp, 40.0f);
    EXPECT_EQ(member.position.z, 3.0f);
    EXPECT_EQ(member.aStates[0], 1);
    EXPECT_EQ(member.aStates[15], 16);
    EXPECT_EQ(member.pStates[15], 115);
    EXPECT_EQ(member.profession, 3);
    EXPECT_EQ(member.level, 45);
    EXPECT_EQ(member.extraByte, 9);
}

// Returns a setup step for a table row. The vector is copied into the closure because the row runs
// long after the braced list passed here is gone. Only the pointers are copied, so the names must
// be string literals or otherwise outlive the table.
auto Group(const std::vector<const char*>& names)
{
    return [names = names](InGameState& play) { MakeGroup(play, names); };
}

class GroupMessages : public PartyFixture { };

} // namespace

// These rows need no own unit in their setup. The table is shared: one test runs every row and
// another passes it to SweepPrefixes, so a new row takes part in both.
const std::vector<HandlerCase>& GroupCases()
{
    static const std::vector<HandlerCase> cases = {
        { "1423 shows the invitation", BodyWriter(1423).str("Bob").str("x").u8(1).u8(2).u8(3),
          { "201 (string \"Bob\", int 1, int 2, int 3)" } },
        { "30 passes the name and code", BodyWriter(30).str("x").str("Bob").u8(4),
          { "202 (string \"Bob\", int 4)" } },
        { "302 passes an empty name", BodyWriter(302).u8(7), { "202 (string \"\", int 7)" } },
        { "809 passes the first name", BodyWriter(809).str("Bob").str("x").u8(2),
          { "204 (string \"Bob\", int 2)" } },
        { "718 passes the second name", BodyWriter(718).str("x").str("Bob"), { "205 (string \"Bob\")" } },
        { "457 passes name and three bytes", BodyWriter(457).str("Bob").u8(1).u8(2).u8(3),
          { "216 (string \"Bob\", int 1, int 2, int 3)" } },
        { "7 passes the name", BodyWriter(7).str("Bob"), { "217 (string \"Bob\")" } },
        { "1420 makes the group, an offline member with zeros", GroupCreated(9), { "206 ()" },
          [](const InGameState& play) {
              // The fatal check leaves the lambda before the null group would be dereferenced.
              ASSERT_TRUE(play.group);
              EXPECT_EQ(play.group->guid, 9u);
              EXPECT_STREQ(play.group->leader.Text(), "Bob");
              EXPECT_EQ(play.group->lootMethod, 2);
              EXPECT_EQ(play.group->lootColor, 4);
              // Comparing the names first also proves that there are two members, which makes the
              // indexing below valid.
              ASSERT_EQ(NamesOf(play.group->members), (Names { "Bob", "Cy" }));
              ExpectOnlineWireValues(play.group->members[0]);
              EXPECT_EQ(play.group->members[0].unitId, 41u);
              // 1420 carries no extra value, so the field stays 0 even for an online member.
              EXPECT_EQ(play.group->members[0].extra, 0u);
              // Cy's record ends after the unit id 0, so the remaining fields must hold zeros and
              // not the values read for Bob just before.
              const GroupMember& offline = play.group->members[1];
              EXPECT_FALSE(offline.online);
              EXPECT_EQ(offline.unitId, 0u);
              EXPECT_EQ(offline.hp, 0.0f);
              EXPECT_EQ(offline.level, 0);
          } },
        { "1420 replaces the group held", GroupCreated(9), { "206 ()" },
          [](const InGameState& play) {
              ASSERT_TRUE(play.group);
              // None of Al, Di and Ed may survive; the new list takes the place of the old one and
              // is not merged with it.
              EXPECT_EQ(NamesOf(play.group->members), (Names { "Bob", "Cy" }));
          },
          Group({ "Al", "Di", "Ed" }) },
        { "753 of a new member appends it", GroupUpdate("Cy", 77, 0xFFFFFFFF),
          { "212 (string \"Cy\")", "207 (string \"Cy\", int 77)" },
          [](const InGameState& play) {
              // An unknown name is added behind the existing members, and its event 212 comes
              // before the 207 that reports the update.
              ASSERT_EQ(NamesOf(play.group->members), (Names { "Bob", "Cy" }));
              ExpectOnlineWireValues(play.group->members[1]);
              // The largest 32-bit value shows that the extra is kept in full and unsigned.
              EXPECT_EQ(play.group->members[1].extra, 0xFFFFFFFFu);
          },
          Group({ "Bob" }) },
        { "753 of a member online takes every value", GroupUpdate("Bob", 77, 5),
          { "207 (string \"Bob\", int 77)" },
          [](const InGameState& play) {
              // Members are matched by name: Bob is updated in place although his unit id changes
              // from 40 to 77, and no second Bob appears.
              ASSERT_EQ(play.group->members.Count(), 2);
              ExpectOnlineWireValues(play.group->members[0]);
              EXPECT_EQ(play.group->members[0].unitId, 77u);
              EXPECT_EQ(play.group->members[0].extra, 5u);
          },
          Group({ "Bob", "Cy" }) },
        { "753 of a member going offline keeps its values", GroupUpdate("Bob", 0),
          { "215 (string \"Bob\")", "207 (string \"Bob\", int 0)" },
          [](const InGameState& play) {
              // Going offline changes only the online flag. The unit id 40 and the 10 hp from
              // MakeGroup remain, while event 207 passes on the 0 from the message. Code that
              // reads the model must therefore look at the flag and not at the unit id.
              const GroupMember& bob = play.group->members[0];
              EXPECT_FALSE(bob.online);
              EXPECT_EQ(bob.unitId, 40u);
              EXPECT_EQ(bob.hp, 10.0f);
          },
          Group({ "Bob" }) },
        { "753 of a new member offline", GroupUpdate("Cy", 0),
          { "212 (string \"Cy\")", "215 (string \"Cy\")", "207 (string \"Cy\", int 0)" },
          [](const InGameState& play) {
              // A member first seen offline is still added, and the events run in the order added,
              // offline, updated.
              ASSERT_EQ(play.group->members.Count(), 2);
              EXPECT_FALSE(play.group->members[1].online);
          },
          Group({ "Bob" }) },
        { "753 of the own name changes nothing", GroupUpdate("Me", 7), {},
          [](const InGameState& play) { EXPECT_EQ(NamesOf(play.group->members), (Names { "Bob" })); },
          Group({ "Bob" }) },
        { "170 stores and reports each change in order", BodyWriter(170).str("Cy").u8(3).u8(5),
          { "209 (string \"Cy\")", "210 (int 3)", "211 (int 5)" },
          [](const InGameState& play) {
              // MakeGroup starts with leader Bob, method 1 and colour 2, as the row with the same
              // values shows. All three differ here, so each gives its own event; a field that
              // stays the same gives none.
              EXPECT_STREQ(play.group->leader.Text(), "Cy");
              EXPECT_EQ(play.group->lootMethod, 3);
              EXPECT_EQ(play.group->lootColor, 5);
          },
          Group({ "Bob", "Cy" }) },
        { "170 with the same values reports nothing", BodyWriter(170).str("Bob").u8(1).u8(2), {}, {},
          Group({ "Bob" }) },
        { "170 with only a new colour", BodyWriter(170).str("Bob").u8(1).u8(0), { "211 (int 0)" }, {},
          Group({ "Bob" }) },
    };
    return cases;
}

TEST_F(GroupMessages, EveryCaseOfTheGroupMessages)
{
    for (const HandlerCase& row : GroupCases())
        Run(row);
}

TEST_F(GroupMessages, InvitationsAndDeparturesWithTheOwnUnit)
{
    // These rows wrap their setup in Own, because the handlers compare with or answer in the name
    // of the own player, "Me". The last field, where given, lists the messages expected to be
    // sent: a declined invitation answers 330 with the inviter's name and then the own name, and
    // fires no event. The option rows pin down a single bit: 1u << 8 alone declines, while its
    // complement, with every other bit set, still shows the invitation.
    const std::vector<HandlerCase> rows = {
        { "1423 from a blocked name declines at once", BodyWriter(1423).str("Bob").str("x").u8(1).u8(2).u8(3), {},
          {}, Own([](InGameState& play) { play.blockList.Push(KString("Bob")); }),
          { BodyWriter(330).str("Bob").str("Me") } },
        { "1423 while group invitations are declined", BodyWriter(1423).str("Bob").str("x").u8(1).u8(2).u8(3), {},
          {}, Own([](InGameState& play) { play.uiOptionFlags = 1u << 8; }),
          { BodyWriter(330).str("Bob").str("Me") } },
        { "1423 with another option bit is shown", BodyWriter(1423).str("Bob").str("x").u8(0).u8(0).u8(0),
          { "201 (string \"Bob\", int 0, int 0, int 0)" }, {},
          Own([](InGameState& play) { play.uiOptionFlags = ~(1u << 8); }) },
        { "268 of a stranger in a group of two removes nothing", BodyWriter(268).str("x").str("Zed"),
          { "213 (string \"Zed\")" },
          [](const InGameState& play) {
              // The own player is not in the member list, so one entry means a group of two. The
              // group may end only when a removal empties the list, and a stranger's name removes
              // nothing although its event still fires.
              ASSERT_TRUE(play.group);
              EXPECT_EQ(NamesOf(play.group->members), (Names { "Bob" }));
          },
          Own(Group({ "Bob" })) },
        { "268 of one of two members", BodyWriter(268).str("x").str("Bob"), { "213 (string \"Bob\")" },
          [](const InGameState& play) { EXPECT_EQ(NamesOf(play.group->members), (Names { "Cy" })); },
          Own(Group({ "Bob", "Cy" })) },
        { "268 of the last member ends the group", BodyWriter(268).str("x").str("Bob"),
          { "213 (string \"Bob\")", "208 ()" }, [](const InGameState& play) { EXPECT_FALSE(play.group); },
          Own(Group({ "Bob" })) },
        { "268 of the own name ends the group", BodyWriter(268).str("x").str("Me"), { "208 ()" },
          [](const InGameState& play) { EXPECT_FALSE(play.group); }, Own(Group({ "Bob", "Cy" })) },
        { "268 of the own name without a group", BodyWriter(268).str("x").str("Me"), { "208 ()" }, {}, Own() },
        { "268 of another name without a group", BodyWriter(268).str("x").str("Bob"), {}, {}, Own() },
        { "604 of one of two members", BodyWriter(604).str("x").str("Bob"), { "214 (string \"Bob\")" },
          [](const InGameState& play) { EXPECT_EQ(NamesOf(play.group->members), (Names { "Cy" })); },
          Own(Group({ "Bob", "Cy" })) },
        { "604 of the last other member ends the group", BodyWriter(604).str("x").str("Bob"),
          { "214 (string \"Bob\")", "208 ()" }, [](const InGameState& play) { EXPECT_FALSE(play.group); },
          Own(Group({ "Bob" })) },
        { "604 of the own name ends the group", BodyWriter(604).str("x").str("Me"),
          { "214 (string \"Me\")", "208 ()" }, [](const InGameState& play) { EXPECT_FALSE(play.group); },
          Own(Group({ "Bob", "Cy" })) },
        { "604 of a stranger", BodyWriter(604).str("x").str("Zed"), { "214 (string \"Zed\")" },
          [](const InGameState& play) { EXPECT_EQ(play.group->members.Count(), 1); }, Own(Group({ "Bob" })) },
        { "604 of another name without a group", BodyWriter(604).str("x").str("Bob"), {}, {}, Own() },
    };
    // The two departures differ for the own name: 268 fires only 208, while 604 fires 214 first.
    // Without a group, another name is silent in both, but 268 with the own name still fires 208.
    for (const HandlerCase& row : rows)
        Run(row);
    SweepPrefixes(rows);
    SweepPrefixes(GroupCases());
}

TEST_F(GroupMessages, MessagesThatNeedAGroupOrAUnitReadNothingWithout)
{
    // 753 and 170 need a group, 268 and 604 need the own unit. Each row takes away just the one
    // thing its message depends on.
    const std::vector<std::pair<loopback::Bytes, bool>> bodies = {
        // body, whether the own unit is there
        { GroupUpdate("Bob", 41), true },
        { BodyWriter(170).str("Bob").u8(1).u8(2), true },
        { BodyWriter(268).str("x").str("Me"), false },
        { BodyWriter(604).str("x").str("Me"), false },
    };
    for (const auto& [body, withUnit] : bodies) {
        // Entered anew for every row, since the rows below may clear the unit or add a group.
        InGameState& play = EnterOwn();
        if (!withUnit) {
            play.playerUnit = nullptr;
            // With a group present and the own name in the body, the missing unit is the only
            // reason left for the message to be ignored.
            MakeGroup(play, { "Bob" });
        }
        // A snapshot of the model catches a change in fields that no single expectation names.
        const std::vector<uint8_t> before = ModelBytes(play);
        // The result 0 means that nothing of the body was read, not even the leading name.
        EXPECT_EQ(Dispatch(body), 0);
        EXPECT_TRUE(ModelBytes(play) == before);
        EXPECT_TRUE(services.trace.empty());
    }
}

TEST_F(GroupMessages, AHiddenPlayerIsShownOnceTheGroupHasIt)
{
    // Set before the nearby player is made, so that Cy starts out hidden.
    client.hidePlayers = true;
    InGameState& play = EnterOwn();
    MakeGroup(play, { "Bob" });
    // The id 41 is the one sent in the 753 below, which links the new group member to this unit.
    KUnit* cy = HiddenNearbyPlayer(41, "Cy");

    Dispatch(GroupUpdate("Cy", 41));
    EXPECT_FALSE(cy->_isHide);

    // Bob stays in the group, so it does not end here; Cy is hidden again because of the departure
    // itself.
    Dispatch(BodyWriter(604).str("x").str("Cy"));
    EXPECT_TRUE(cy->_isHide);
}
