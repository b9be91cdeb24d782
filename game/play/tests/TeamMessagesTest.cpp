// Team messages: invitations 498 and the answers 1224, 485, 138, 1243; the
// settings (1044) and the whole team (628); a member's values (1107) and
// brief (1438); index swaps (999); departures (440, 71) and sub-leaders
// (259, 994).

#include "PartyTesting.h"


using loopback::BodyWriter;

namespace {

using Names = std::vector<std::string>;

// 1107 of a member: a full one carries PutPartyMemberValues and extra 9.
loopback::Bytes TeamMemberUpdate(const std::string& name, uint32_t unitId, bool full)
{
    BodyWriter body(1107);
    body.str(name).u32(unitId);
    // The short form ends after the unit id, and the rows below pair it with unit id 0 to report a
    // member offline. The own name is the exception: "Me" is sent with unit id 0 and the full
    // record.
    if (!full)
        return body;
    PutPartyMemberValues(body).u32(9);
    return body;
}

// The part of a 628 entry that differs from member to member; TeamList supplies the remaining
// fields.
struct Brief {
    uint8_t index;
    std::string name;
};

// 628 with loot 3 and colour 4; profession 2 and level 30 for every member.
loopback::Bytes TeamList(uint32_t guid, const std::string& leader, const std::vector<Brief>& members,
                         const std::vector<std::string>& subLeaders)
{
    BodyWriter body(628);
    // The member count is a single byte placed before the entries, so a list longer than 255 would
    // write a count that no longer matches what follows.
    body.u32(guid).str(leader).u8(3).u8(4).u8(uint8_t(members.size()));
    for (const Brief& member : members)
        body.u8(member.index).str(member.name).u8(2).u8(30);
    // This count is written even when it is 0, because an empty list is meaningful: it clears the
    // sub-leaders of an existing team.
    body.u8(uint8_t(subLeaders.size()));
    for (const std::string& name : subLeaders)
        body.str(name);
    return body;
}

auto Team(const std::vector<const char*>& names)
{
    // The lambda copies the vector because the argument is a temporary that is gone by the time a
    // row runs. Only the pointers are copied, so the names must outlive the table, as string
    // literals do.
    return [names = names](InGameState& play) { MakeTeam(play, names); };
}

auto TeamWithSubLeaders(const std::vector<const char*>& names, const std::vector<const char*>& subLeaders)
{
    // MakeTeam has to run first, since the loop pushes into play.team. Names go in as given and
    // need not be members, which lets a row start from any sub-leader list.
    return [names = names, subLeaders = subLeaders](InGameState& play) {
        MakeTeam(play, names);
        for (const char* name : subLeaders)
            play.team->subLeaders.Push(KString(name));
    };
}

// Returns the index fields in list order, without sorting, so one comparison checks both the order
// of the entries and their indexes. For 999 with 0 and 2 on a team at 0, 1, 2 it gives 2, 1, 0:
// the two members trade indexes while their entries stay in place.
std::vector<int> IndexesOf(const TeamInfo& team)
{
    std::vector<int> indexes;
    for (const TeamMember& member : team.members)
        indexes.push_back(member.index);
    return indexes;
}

class TeamMessages : public PartyFixture { };

} // namespace

const std::vector<HandlerCase>& TeamCases()
{
    // A row holds its title, the body to dispatch, the expected trace in order, then optionally a
    // check of the model and a setup that runs beforehand. Trace integers are signed, so the 498
    // value 0x80000001 appears as 2147483649 - 4294967296 = -2147483647. The table is built once
    // and used by two tests, so a setup must give the same result on every run.
    static const std::vector<HandlerCase> cases = {
        { "498 shows the invitation", BodyWriter(498).str("Bob").u32(0x80000001),
          { "752 (string \"Bob\", int -2147483647)" } },
        { "1224 passes name and code", BodyWriter(1224).str("Bob").u8(3), { "753 (string \"Bob\", int 3)" } },
        { "485 passes the code", BodyWriter(485).u8(4), { "754 (int 4)" } },
        { "138 passes the name", BodyWriter(138).str("Bob"), { "755 (string \"Bob\")" } },
        { "1243 has no fields", BodyWriter(1243), { "759 (int 0)" } },
        { "1044 without a team makes one", BodyWriter(1044).str("Bob").u8(2).u8(3), { "760 ()" },
          [](const InGameState& play) {
              // ASSERT leaves the lambda at once, so the checks below never dereference a missing
              // team.
              ASSERT_TRUE(play.team);
              // 1044 carries a leader, a loot method and a colour but no guid and no members, so a
              // team made from it starts with guid 0 and an empty list.
              EXPECT_EQ(play.team->teamGuid, 0u);
              EXPECT_STREQ(play.team->leaderName.Text(), "Bob");
              EXPECT_EQ(play.team->lootMethod, 2u);
              EXPECT_EQ(play.team->lootColor, 3u);
              EXPECT_EQ(play.team->members.Count(), 0);
          } },
        { "1044 with identical values only refreshes", BodyWriter(1044).str("Bob").u8(1).u8(2), { "758 ()" }, {},
          Team({ "Bob" }) },
        { "1044 reports each change in order", BodyWriter(1044).str("Cy").u8(0).u8(5),
          { "761 (string \"Cy\")", "762 (int 0)", "763 (int 5)", "758 ()" },
          [](const InGameState& play) {
              // All three values differ from what MakeTeam sets (Bob, 1, 2), so each gets its own
              // trace entry before the closing 758. The leader is taken over even though Cy is not
              // a member.
              EXPECT_STREQ(play.team->leaderName.Text(), "Cy");
              EXPECT_EQ(play.team->lootMethod, 0u);
              EXPECT_EQ(play.team->lootColor, 5u);
          },
          Team({ "Bob" }) },
        { "628 without a team makes it in wire order", TeamList(11, "Bob", { { 2, "Bob" }, { 0, "Cy" } }, { "Cy" }),
          { "760 ()" },
          [](const InGameState& play) {
              ASSERT_TRUE(play.team);
              EXPECT_EQ(play.team->teamGuid, 11u);
              EXPECT_EQ(play.team->lootMethod, 3u);
              EXPECT_EQ(play.team->lootColor, 4u);
              EXPECT_EQ(NamesOf(play.team->members), (Names { "Bob", "Cy" }));
              // Bob arrives first with index 2 and Cy second with index 0; entries stay in arrival
              // order and are not sorted by index.
              EXPECT_EQ(IndexesOf(*play.team), (std::vector<int> { 2, 0 }));
              const TeamMember& bob = play.team->members[0];
              EXPECT_EQ(bob.profession, 2);
              EXPECT_EQ(bob.level, 30);
              // A 628 entry has no online flag and no hit points, so a member created from it
              // keeps the defaults until a 1107 arrives.
              EXPECT_EQ(bob.online, 0);
              EXPECT_EQ(bob.hp, 0.0f);
              EXPECT_EQ(NamesOf(play.team->subLeaders), (Names { "Cy" }));
          } },
        { "628 with no members empties the sub-leaders and keeps the members", TeamList(11, "Cy", {}, {}),
          { "758 ()" },
          [](const InGameState& play) {
              // The body says 11, but a team that already exists keeps the guid 6 from MakeTeam.
              // The leader does change, yet without the 761 that 1044 would produce.
              EXPECT_EQ(play.team->teamGuid, 6u);
              EXPECT_STREQ(play.team->leaderName.Text(), "Cy");
              EXPECT_EQ(NamesOf(play.team->members), (Names { "Bob", "Di" }));
              EXPECT_TRUE(play.team->subLeaders.IsEmpty());
          },
          TeamWithSubLeaders({ "Bob", "Di" }, { "Di" }) },
        { "628 on a team updates a known member's brief and appends the rest",
          TeamList(11, "Bob", { { 5, "Di" }, { 6, "Ed" } }, { "Ed", "Bob" }), { "758 ()" },
          [](const InGameState& play) {
              // Bob is absent from the body and still stays, so 628 merges members and does not
              // remove any. Di moves from index 1 to 5 in place, and Ed is appended without the
              // 764 that 1107 and 1438 give for a new name.
              EXPECT_EQ(NamesOf(play.team->members), (Names { "Bob", "Di", "Ed" }));
              EXPECT_EQ(IndexesOf(*play.team), (std::vector<int> { 0, 5, 6 }));
              const TeamMember& di = play.team->members[1];
              EXPECT_EQ(di.level, 30);
              // Hit points and unit id still hold MakeTeam's values, because a brief touches only
              // index, profession and level.
              EXPECT_EQ(di.hp, 10.0f);
              EXPECT_EQ(di.unitId, 41u);
              // Unlike the members, the sub-leaders are replaced outright: Di is gone and the
              // order is that of the body.
              EXPECT_EQ(NamesOf(play.team->subLeaders), (Names { "Ed", "Bob" }));
          },
          TeamWithSubLeaders({ "Bob", "Di" }, { "Di" }) },
        { "1107 of a new name offline", TeamMemberUpdate("Cy", 0, false),
          { "764 (string \"Cy\")", "765 (string \"Cy\")", "758 ()" },
          [](const InGameState& play) {
              ASSERT_EQ(play.team->members.Count(), 2);
              const TeamMember& cy = play.team->members[1];
              EXPECT_EQ(cy.online, 0);
              // 1107 carries no index, so the new entry has 0, the same as Bob. Indexes are
              // therefore not unique at this point.
              EXPECT_EQ(cy.index, 0);
          },
          Team({ "Bob" }) },
        { "1107 of a member online replaces it but keeps its index", TeamMemberUpdate("Di", 77, true),
          { "758 ()" },
          [](const InGameState& play) {
              const TeamMember& di = play.team->members[1];
              // The rest of the entry is overwritten from the record, so the index has to be
              // carried over from the old one; otherwise Di would fall back to 0.
              EXPECT_EQ(di.index, 1);
              EXPECT_EQ(di.online, 1);
              EXPECT_EQ(di.unitId, 77u);
              EXPECT_EQ(di.hp, 50.0f);
              EXPECT_EQ(di.maxMp, 40.0f);
              EXPECT_EQ(di.position.y, 2.0f);
              EXPECT_EQ(di.states[15], 16);
              EXPECT_EQ(di.removableStates[0], 100);
              EXPECT_EQ(di.profession, 3);
              EXPECT_EQ(di.level, 45);
              // This is the last field of the body, so reading 9 here also shows that the fields
              // before it were consumed at the right widths.
              EXPECT_EQ(di.extra, 9u);
          },
          Team({ "Bob", "Di" }) },
        { "1107 of a member going offline keeps its values", TeamMemberUpdate("Bob", 0, false),
          { "765 (string \"Bob\")", "758 ()" },
          [](const InGameState& play) {
              const TeamMember& bob = play.team->members[0];
              EXPECT_EQ(bob.online, 0);
              // The body's unit id 0 only signals offline and is not stored; the entry keeps 40
              // and its last known hit points.
              EXPECT_EQ(bob.unitId, 40u);
              EXPECT_EQ(bob.hp, 10.0f);
          },
          Team({ "Bob" }) },
        { "1438 of a known name sets its brief", BodyWriter(1438).u8(7).str("Bob").u8(4).u8(60), { "758 ()" },
          [](const InGameState& play) {
              const TeamMember& bob = play.team->members[0];
              EXPECT_EQ(bob.index, 7);
              EXPECT_EQ(bob.profession, 4);
              EXPECT_EQ(bob.level, 60);
              EXPECT_EQ(bob.hp, 10.0f);
          },
          Team({ "Bob" }) },
        { "1438 of a new name appends it", BodyWriter(1438).u8(7).str("Cy").u8(4).u8(60),
          { "764 (string \"Cy\")", "758 ()" },
          [](const InGameState& play) {
              ASSERT_EQ(play.team->members.Count(), 2);
              EXPECT_EQ(play.team->members[1].index, 7);
              // A brief has no unit id, so the appended entry has 0. Nor does it report 765, as an
              // offline 1107 of a new name does.
              EXPECT_EQ(play.team->members[1].unitId, 0u);
          },
          Team({ "Bob" }) },
        { "999 swaps two indexes", BodyWriter(999).u8(0).u8(2), { "758 ()" },
          [](const InGameState& play) { EXPECT_EQ(IndexesOf(*play.team), (std::vector<int> { 2, 1, 0 })); },
          Team({ "Bob", "Cy", "Di" }) },
        { "999 to a free index moves one member", BodyWriter(999).u8(1).u8(9), { "758 ()" },
          [](const InGameState& play) { EXPECT_EQ(IndexesOf(*play.team), (std::vector<int> { 0, 9 })); },
          Team({ "Bob", "Cy" }) },
        { "999 from an index no member has still refreshes", BodyWriter(999).u8(8).u8(0), { "758 ()" },
          [](const InGameState& play) { EXPECT_EQ(IndexesOf(*play.team), (std::vector<int> { 0, 1 })); },
          Team({ "Bob", "Cy" }) },
        { "440 of a member", BodyWriter(440).str("Cy"), { "765 (string \"Cy\")", "758 ()" },
          [](const InGameState& play) {
              // 440 marks the member offline and leaves the entry in the list with its values,
              // whereas 71 removes it.
              EXPECT_EQ(play.team->members[1].online, 0);
              EXPECT_EQ(play.team->members[1].hp, 10.0f);
          },
          Team({ "Bob", "Cy" }) },
        { "440 of a stranger does nothing", BodyWriter(440).str("Zed"), {}, {}, Team({ "Bob" }) },
        { "440 of the own name ends the team", BodyWriter(440).str("Me"), { "765 (string \"Me\")" },
          [](const InGameState& play) { EXPECT_FALSE(play.team); }, Team({ "Bob", "Me" }) },
        { "259 adds a sub-leader once", BodyWriter(259).str("Cy"), { "766 (string \"Cy\")" },
          [](const InGameState& play) { EXPECT_EQ(NamesOf(play.team->subLeaders), (Names { "Bob", "Cy" })); },
          TeamWithSubLeaders({ "Bob" }, { "Bob" }) },
        { "259 of a sub-leader already named", BodyWriter(259).str("Bob"), {},
          [](const InGameState& play) { EXPECT_EQ(NamesOf(play.team->subLeaders), (Names { "Bob" })); },
          TeamWithSubLeaders({ "Bob" }, { "Bob" }) },
        { "994 removes a sub-leader", BodyWriter(994).str("Bob"), { "767 (string \"Bob\")" },
          [](const InGameState& play) { EXPECT_EQ(NamesOf(play.team->subLeaders), (Names { "Cy" })); },
          TeamWithSubLeaders({ "Bob" }, { "Bob", "Cy" }) },
        { "994 of a name that is no sub-leader", BodyWriter(994).str("bob"), {}, {},
          TeamWithSubLeaders({ "Bob" }, { "Bob" }) },
    };
    return cases;
}

TEST_F(TeamMessages, EveryCaseOfTheTeamMessages)
{
    for (const HandlerCase& row : TeamCases())
        Run(row);
}

TEST_F(TeamMessages, InvitationsDeparturesAndTheOwnEntryWithTheOwnUnit)
{
    // These values differ from each other and from the profession 2 and level 30 that TeamList
    // sends, so a swapped field or a value taken from the message would show.
    own->SetFloat(FHP, 70);
    own->SetFloat(FHPMax_C, 90);
    own->SetFloat(FMP, 15);
    own->SetFloat(FMPMax_C, 25);
    own->SetInt(IProfession, 6);
    own->SetInt(ILevel, 52);
    StateInfoSlots.prepare();
    for (int32_t id : { 3, 4 }) {
        auto* state = NewRecord<StateInfo>();
        state->guid = id;
        state->can_remove = id == 4;
        StateInfoSlots.put(id, state);
    }
    // Active states 3 (lasting), 9 (not in the table) and 4 (removable).
    const auto withStates = [](InGameState& play) {
        // The unknown state 9 sits in the middle on purpose, to show whether later states keep
        // their position when one is skipped.
        for (uint16_t id : { 3, 9, 4 })
            play.activeStates.Push(ActiveStateEntry { id, 5.0f, 5.0f });
    };

    // These rows depend on the own unit, so their setups are wrapped in Own. The extra last field
    // lists what must be sent back: both declined invitations answer with 237 and the name, and
    // their empty trace means that no 752 is shown.
    const std::vector<HandlerCase> rows = {
        { "498 from a blocked name declines at once", BodyWriter(498).str("Bob").u32(3), {}, {},
          Own([](InGameState& play) { play.blockList.Push(KString("Bob")); }), { BodyWriter(237).str("Bob") } },
        { "498 while team invitations are declined", BodyWriter(498).str("Bob").u32(3), {}, {},
          Own([](InGameState& play) { play.uiOptionFlags = 1u << 11; }), { BodyWriter(237).str("Bob") } },
        { "628 fills the own entry from the own unit", TeamList(11, "Bob", { { 1, "Bob" }, { 4, "Me" } }, {}),
          { "760 ()" },
          [](const InGameState& play) {
              ASSERT_EQ(play.team->members.Count(), 2);
              const TeamMember& me = play.team->members[1];
              // Only the index comes from the message here; the other values come from the own
              // unit, so profession is 6 and level 52 instead of 2 and 30.
              EXPECT_EQ(me.index, 4);
              EXPECT_EQ(me.hp, 70.0f);
              EXPECT_EQ(me.maxHp, 90.0f);
              EXPECT_EQ(me.mp, 15.0f);
              EXPECT_EQ(me.maxMp, 25.0f);
              EXPECT_EQ(me.profession, 6);
              EXPECT_EQ(me.level, 52);
              EXPECT_EQ(me.unitId, kOwnId);
              EXPECT_EQ(me.online, 1);
              // Each state is written at its position in the active list: 3 at position 0 among
              // the lasting ones, 4 at position 2 among the removable ones. Position 1 stays 0 in
              // both arrays because 9 has no record.
              EXPECT_EQ((std::vector<int> { me.states[0], me.states[1], me.states[2] }),
                        (std::vector<int> { 3, 0, 0 }));
              EXPECT_EQ((std::vector<int> { me.removableStates[0], me.removableStates[1], me.removableStates[2] }),
                        (std::vector<int> { 0, 0, 4 }));
              EXPECT_EQ(play.team->members[0].unitId, 0u);
          },
          Own(withStates) },
        { "1107 of the own name reads the full record under the own unit id", TeamMemberUpdate("Me", 0, true),
          { "758 ()" },
          [](const InGameState& play) {
              const TeamMember& me = play.team->members[1];
              EXPECT_EQ(me.online, 1);
              // The body carries unit id 0, which for another name would mean offline. For the own
              // name the record is still read, and the own unit's id is stored in place of the 0.
              EXPECT_EQ(me.unitId, kOwnId);
              EXPECT_EQ(me.hp, 50.0f);
              EXPECT_EQ(me.extra, 9u);
              EXPECT_EQ(me.index, 1);
          },
          Own(Team({ "Bob", "Me" })) },
        { "71 of one of two members", BodyWriter(71).str("Bob"), { "756 (string \"Bob\")", "758 ()" },
          [](const InGameState& play) { EXPECT_EQ(NamesOf(play.team->members), (Names { "Me" })); },
          Own(Team({ "Bob", "Me" })) },
        { "71 of a stranger removes nothing", BodyWriter(71).str("Zed"), { "756 (string \"Zed\")", "758 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.team->members.Count(), 2); }, Own(Team({ "Bob", "Me" })) },
        { "71 of the last member ends the team", BodyWriter(71).str("Bob"),
          { "756 (string \"Bob\")", "757 ()" }, [](const InGameState& play) { EXPECT_FALSE(play.team); },
          Own(Team({ "Bob" })) },
        { "71 of the own name ends the team", BodyWriter(71).str("Me"), { "757 ()" },
          [](const InGameState& play) { EXPECT_FALSE(play.team); }, Own(Team({ "Bob", "Me" })) },
    };
    for (const HandlerCase& row : rows)
        Run(row);
    SweepPrefixes(rows);
    SweepPrefixes(TeamCases());
}

TEST_F(TeamMessages, MessagesThatNeedATeamAreIgnoredWithout)
{
    // The bodies are complete, so the missing team is the reason they are ignored. 1044 and 628
    // are left out because they create a team.
    const std::vector<loopback::Bytes> bodies = {
        BodyWriter(440).str("Bob"), BodyWriter(71).str("Bob"),         TeamMemberUpdate("Bob", 41, true),
        BodyWriter(999).u8(0).u8(1), BodyWriter(1438).u8(1).str("Bob").u8(1).u8(1),
        BodyWriter(259).str("Bob"),  BodyWriter(994).str("Bob"),
    };
    for (const loopback::Bytes& body : bodies) {
        InGameState& play = EnterOwn();
        // The snapshot is taken after entering and just before the dispatch, so a difference can
        // only come from the message.
        const std::vector<uint8_t> before = ModelBytes(play);
        EXPECT_EQ(Dispatch(body), 0);
        EXPECT_TRUE(ModelBytes(play) == before);
        EXPECT_TRUE(services.trace.empty());
    }
    // 71 also needs the own unit.
    InGameState& play = EnterOwn();
    // With the own unit present, this same message would remove Bob and end the team with 757;
    // without it the member stays.
    play.playerUnit = nullptr;
    MakeTeam(play, { "Bob" });
    EXPECT_EQ(Dispatch(BodyWriter(71).str("Bob")), 0);
    EXPECT_EQ(play.team->members.Count(), 1);
}

TEST_F(TeamMessages, TheLookupsFindTheFirstMatchByteForByte)
{
    TeamInfo team;
    for (const char* name : { "Bob", "Cy", "Bob" }) {
        TeamMember& member = *team.members.Push(TeamMember {});
        member.name = name;
        // Count already includes the entry just pushed, so Cy, the second, gets index 4 and both
        // Bobs get 1.
        member.index = uint8_t(team.members.Count() == 2 ? 4 : 1);
        team.subLeaders.Push(KString(name));
    }
    // The result is a position in the list, not an index value. Positions 0 and 2 both hold index
    // 1, and the first one wins.
    EXPECT_EQ(team.FindMemberByIndex(1), 0);
    EXPECT_EQ(team.FindMemberByIndex(4), 1);
    EXPECT_EQ(team.FindMemberByIndex(0), -1);
    EXPECT_EQ(team.FindSubLeader("Bob"), 0);
    EXPECT_EQ(team.FindSubLeader("Cy"), 1);
    EXPECT_EQ(team.FindSubLeader("cy"), -1);
    EXPECT_EQ(team.FindSubLeader(""), -1);
}

TEST_F(TeamMessages, AHiddenPlayerIsShownOnceTheTeamHasIt)
{
    // Set before entering, so that Cy's unit is already hidden when the message arrives.
    client.hidePlayers = true;
    InGameState& play = EnterOwn();
    MakeTeam(play, { "Bob" });
    KUnit* cy = HiddenNearbyPlayer(41, "Cy");

    // The body names Cy but has no unit id, so unit 41 can be matched to the new member only by
    // name.
    Dispatch(BodyWriter(1438).u8(1).str("Cy").u8(1).u8(1));
    EXPECT_FALSE(cy->_isHide);
}
