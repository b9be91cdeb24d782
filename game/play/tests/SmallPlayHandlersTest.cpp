// The small lists of the play state (210, 537, 374, 87, 799, 480, 305, 876,
// 541, 147, 564, 727), the booth removal, the rank title requests and the
// dropping of a relation member's details.

#include "UnitViewTesting.h"

#include "MapMarks.h"

using loopback::BodyWriter;

namespace {

// Fixture for the table-driven handler cases and the direct model checks. The map marks live in
// the global MapMarkList rather than in InGameState, so they need clearing of their own; without
// it the marks one test sets would still be there for the next.
class SmallPlayHandlers : public PlayStateFixture {
protected:
    void TearDown() override
    {
        // Emptied by hand because neither leaving nor re-entering the play state clears it, as
        // TheMarksOutliveAStay shows.
        MapMarkList.Empty();
        PlayStateFixture::TearDown();
    }
};
class RankTitleRequests : public UnitViewFixture { };

// Sets the name that handlers take for the player's own, which decides whether a message naming
// someone concerns the player. The cast is unchecked, so the stub services must be the current
// ones when this runs.
void CallMe(const char* name)
{
    static_cast<StubPlayServices&>(CurrentPlayServices()).myUnitName = name;
}

// The id tells apart members that share a name, so a case can see which of two namesakes was
// removed.
GroupBattleMember BattleMember(uint32_t id, const char* name)
{
    GroupBattleMember member;
    member.memberId = id;
    member.name = name;
    return member;
}

// Gives name/id in list order, such as "Ann/3", so one comparison covers the members left, their
// order and which namesake stayed.
std::vector<std::string> BattleNames(const InGameState& play)
{
    std::vector<std::string> names;
    for (const GroupBattleMember& member : play.groupBattle.members)
        names.push_back(std::string(member.name.Text()) + "/" + std::to_string(member.memberId));
    return names;
}

// Reads the global list as (mark, icon) pairs in order. Duplicates are kept, since the 374 cases
// depend on one mark being listed more than once.
std::vector<std::pair<int32_t, int32_t>> Marks()
{
    std::vector<std::pair<int32_t, int32_t>> marks;
    for (const MapMarkEntry& mark : MapMarkList)
        marks.emplace_back(mark.markId, mark.iconId);
    return marks;
}

// Replaces the whole list, so a setup that runs again gives the same marks instead of piling them
// up.
void SetMarks(std::initializer_list<MapMarkEntry> marks)
{
    MapMarkList.Empty();
    for (const MapMarkEntry& mark : marks)
        MapMarkList.Push(mark);
}

// id/level/value per element.
std::vector<std::string> Elements(const InGameState& play)
{
    std::vector<std::string> elements;
    for (const ElementEntry& entry : play.elements)
        elements.push_back(std::to_string(entry.elementId) + "/" + std::to_string(entry.level) + "/"
                           + std::to_string(entry.value));
    return elements;
}

// Each detail is given as kind, detail id and two values, the same order in which message 305
// carries them.
EquipEffect Effect(uint8_t id, uint16_t value, std::initializer_list<EquipEffectDetail> details)
{
    EquipEffect effect;
    effect.effectId = id;
    effect.effectValue = value;
    for (const EquipEffectDetail& detail : details)
        effect.details.Push(detail);
    return effect;
}

// id:value[kind/detail/value1/value2 ...] per effect.
std::vector<std::string> EquipEffectNames(const InGameState& play)
{
    std::vector<std::string> effects;
    for (const EquipEffect& effect : play.equipEffects) {
        std::string line = std::to_string(effect.effectId) + ":" + std::to_string(effect.effectValue) + "[";
        for (const EquipEffectDetail& detail : effect.details) {
            char text[64];
            // %g drops trailing zeros, so 1.5f reads "1.5" and 2.0f reads "2" in the expected
            // strings. The longest possible text, two ints of 11 characters and two %g values of
            // 13 with their separators, is 52 characters and fits the buffer.
            snprintf(text, sizeof text, " %d/%d/%g/%g", detail.kind, detail.detailId, double(detail.value1),
                     double(detail.value2));
            line += text;
        }
        // The closing part has its own space, so an effect without details reads "5:50[ ]".
        effects.push_back(line + " ]");
    }
    return effects;
}

// Gives key/value1/value2/value3/value4 in list order; entries with equal keys stay separate.
std::vector<std::string> Vips(const InGameState& play)
{
    std::vector<std::string> vips;
    for (const VipEffectEntry& entry : play.vipEffects)
        vips.push_back(std::to_string(entry.key) + "/" + std::to_string(entry.value1) + "/"
                       + std::to_string(entry.value2) + "/" + std::to_string(entry.value3) + "/"
                       + std::to_string(entry.value4));
    return vips;
}

// Fills the texts, the value and one member, so that a reset shows in every field a case looks at.
ArenaTeamInfo ArenaTeam(int32_t id, const char* name)
{
    ArenaTeamInfo team;
    team.id = id;
    team.name = name;
    team.leaderName = "Lead";
    team.value = 9;
    ArenaMemberInfo member;
    member.name = "Mate";
    team.members.Push(member);
    return team;
}

// A pair of who recalls and who is recalled; the 537 cases match on both names.
RecallEntry Recall(const char* own, const char* recalled)
{
    RecallEntry entry;
    entry.ownName = own;
    entry.recalledName = recalled;
    return entry;
}

} // namespace

// The rows give a title, the message, the events expected, a check of the model afterwards and,
// last, an optional setup of the model before the message. The table is built once and shared by
// the run of all cases and by the sweep of cut 374 messages, so a row must not depend on being
// used a single time.
const std::vector<HandlerCase>& SmallPlayCases()
{
    static const std::vector<HandlerCase> cases = {
        { "210 naming a member removes the first member of that name",
          BodyWriter(210).str("Ann").u8(4), { "1041 (string \"Ann\")" },
          [](const InGameState& play) {
              // Of Ann/1, Bo/2 and Ann/3 the first Ann goes and the second stays. The battle id is
              // kept because the name is not the player's.
              EXPECT_EQ(BattleNames(play), (std::vector<std::string> { "Bo/2", "Ann/3" }));
              EXPECT_EQ(play.groupBattle.battleId, 77u);
          },
          [](InGameState& play) {
              CallMe("Me");
              play.groupBattle.battleId = 77;
              for (auto member : { BattleMember(1, "Ann"), BattleMember(2, "Bo"), BattleMember(3, "Ann") })
                  play.groupBattle.members.Push(member);
          } },
        { "210 naming the player leaves the battle", BodyWriter(210).str("Me").u8(0), { "1041 (string \"Me\")" },
          [](const InGameState& play) {
              // The player's own name ends the battle as a whole: Bo goes too, although the
              // message does not name him, and the battle id returns to 0.
              EXPECT_TRUE(play.groupBattle.members.IsEmpty());
              EXPECT_EQ(play.groupBattle.battleId, 0u);
          },
          [](InGameState& play) {
              CallMe("Me");
              play.groupBattle.battleId = 77;
              play.groupBattle.members.Push(BattleMember(1, "Me"));
              play.groupBattle.members.Push(BattleMember(2, "Bo"));
          } },
        { "537 from another inviter forgets the inviter", BodyWriter(537).str("Other").str("Bo"), { "1050 ()" },
          [](const InGameState& play) {
              // "Other" equals the remembered inviter, so that name is cleared. It is not the
              // player's name, so the player's own recall of Bo stays listed.
              EXPECT_TRUE(play.recallInviterName.IsEmpty());
              EXPECT_EQ(play.recallList.Count(), 1);
          },
          [](InGameState& play) {
              CallMe("Me");
              play.recallInviterName = "Other";
              play.recallList.Push(Recall("Me", "Bo"));
          } },
        { "537 from the player removes the first recall of the name", BodyWriter(537).str("Me").str("Bo"),
          { "1050 ()" },
          [](const InGameState& play) {
              // The sender is the player, so the recall list is searched instead of the inviter
              // being cleared. From Bo, Cy, Bo the first Bo goes, leaving Cy, Bo. The count is
              // asserted first because the next lines index the list.
              ASSERT_EQ(play.recallList.Count(), 2);
              EXPECT_STREQ(play.recallList[0].recalledName.Text(), "Cy");
              EXPECT_STREQ(play.recallList[1].recalledName.Text(), "Bo");
              EXPECT_STREQ(play.recallInviterName.Text(), "Inv");
          },
          [](InGameState& play) {
              CallMe("Me");
              play.recallInviterName = "Inv";
              for (auto entry : { Recall("Me", "Bo"), Recall("Me", "Cy"), Recall("Me", "Bo") })
                  play.recallList.Push(entry);
          } },
        { "374 for a listed mark adds a second pair", BodyWriter(374).u32(40).u32(5), {},
          [](const InGameState&) {
              // The held pair 40/3 is not updated; 40/5 goes to the end, which is how a mark comes
              // to have several pairs.
              EXPECT_EQ(Marks(), (std::vector<std::pair<int32_t, int32_t>> { { 40, 3 }, { 41, 1 }, { 40, 5 } }));
          },
          [](InGameState&) { SetMarks({ { 40, 3 }, { 41, 1 } }); } },
        { "374 with -1 removes only the first pair of the mark", BodyWriter(374).u32(40).u32(0xFFFFFFFF), {},
          [](const InGameState&) {
              // 0xFFFFFFFF reads as icon -1, the signal to remove. The pair 40/3 goes and the
              // later 40/5 stays, so a mark listed twice takes two such messages to disappear.
              EXPECT_EQ(Marks(), (std::vector<std::pair<int32_t, int32_t>> { { 41, 1 }, { 40, 5 } }));
          },
          [](InGameState&) { SetMarks({ { 40, 3 }, { 41, 1 }, { 40, 5 } }); } },
        { "374 with -1 for an unlisted mark changes nothing", BodyWriter(374).u32(9).u32(0xFFFFFFFF), {},
          [](const InGameState&) { EXPECT_EQ(Marks(), (std::vector<std::pair<int32_t, int32_t>> { { 41, 1 } })); },
          [](InGameState&) { SetMarks({ { 41, 1 } }); } },
        { "87 empties the lottery rewards", BodyWriter(87), { "953 ()" },
          [](const InGameState& play) { EXPECT_TRUE(play.lotteryRewards.IsEmpty()); },
          [](InGameState& play) {
              // The list is filled first, since an empty one would pass the check without the
              // handler doing anything.
              play.lotteryRewards.Push({});
              play.lotteryRewards.Push({});
          } },
        { "799 replaces the elements in wire order", BodyWriter(799).u8(2).u8(3).u8(1).u32(10).u8(1).u8(2).u32(20), {},
          [](const InGameState& play) { EXPECT_EQ(Elements(play), (std::vector<std::string> { "3/1/10", "1/2/20" })); },
          [](InGameState& play) { play.elements.Push({ 9, 9, 9 }); } },
        { "799 with no elements empties the list", BodyWriter(799).u8(0), {},
          [](const InGameState& play) { EXPECT_TRUE(play.elements.IsEmpty()); },
          [](InGameState& play) { play.elements.Push({ 9, 9, 9 }); } },
        { "480 for an element listed twice updates both", BodyWriter(480).u8(3).u8(7).u32(0xFFFFFFF0),
          { "985 (int 3, int 7, int -16)" },
          [](const InGameState& play) {
              // The value is held unsigned while the event passes the same 32 bits as a signed
              // int: 0xFFFFFFF0 is 4294967280 in the list and -16 in the event.
              EXPECT_EQ(Elements(play), (std::vector<std::string> { "3/7/4294967280", "1/1/1", "3/7/4294967280" }));
          },
          [](InGameState& play) {
              // The two entries of element 3 start with different levels and values, so an update
              // that stopped at the first would show in the last entry.
              for (ElementEntry entry : { ElementEntry { 3, 1, 1 }, ElementEntry { 1, 1, 1 }, ElementEntry { 3, 2, 2 } })
                  play.elements.Push(entry);
          } },
        { "480 for a new element appends it", BodyWriter(480).u8(4).u8(1).u32(5), { "985 (int 4, int 1, int 5)" },
          [](const InGameState& play) { EXPECT_EQ(Elements(play), (std::vector<std::string> { "1/1/1", "4/1/5" })); },
          [](InGameState& play) { play.elements.Push({ 1, 1, 1 }); } },
        { "305 overwrites the details it carries and appends the rest",
          BodyWriter(305).u8(6).u16(300).u8(3).u8(1).u16(11).f32(1.5f).f32(2).u8(2).u16(12).f32(3).f32(4).u8(3).u16(13)
              .f32(5).f32(6),
          { "990 (int 6)" },
          [](const InGameState& play) {
              // After the key come the value 300, a detail count of 3 and the details. The two
              // held details are overwritten in place and the third is appended, while effect 5
              // keeps its value and detail.
              EXPECT_EQ(EquipEffectNames(play), (std::vector<std::string> { "5:50[ 9/9/9/9 ]",
                                                                   "6:300[ 1/11/1.5/2 2/12/3/4 3/13/5/6 ]" }));
          },
          [](InGameState& play) {
              play.equipEffects.Push(Effect(5, 50, { { 9, 9, 9, 9 } }));
              play.equipEffects.Push(Effect(6, 60, { { 8, 8, 8, 8 }, { 7, 7, 7, 7 } }));
          } },
        { "305 for a key held twice reads one part for each",
          BodyWriter(305).u8(6).u16(1).u8(0).u16(2).u8(1).u8(4).u16(4).f32(4).f32(4), { "990 (int 6)" },
          [](const InGameState& play) {
              // After the key the message holds one part per held effect of that key, in list
              // order. The first effect 6 takes value 1 with no details and the last takes value 2
              // with one. A count of 0 does not shorten what is held: 8/8/8/8 stays.
              EXPECT_EQ(EquipEffectNames(play),
                        (std::vector<std::string> { "6:1[ 8/8/8/8 ]", "5:50[ ]", "6:2[ 4/4/4/4 ]" }));
          },
          [](InGameState& play) {
              // Effect 5 stands between the two effects of key 6, so the search has to pass over
              // it and go on to the end of the list.
              play.equipEffects.Push(Effect(6, 60, { { 8, 8, 8, 8 } }));
              play.equipEffects.Push(Effect(5, 50, {}));
              play.equipEffects.Push(Effect(6, 61, {}));
          } },
        { "305 for a key no effect has reads only the key", BodyWriter(305).u8(2), { "990 (int 2)" },
          [](const InGameState& play) { EXPECT_EQ(EquipEffectNames(play), (std::vector<std::string> { "5:50[ ]" })); },
          [](InGameState& play) { play.equipEffects.Push(Effect(5, 50, {})); } },
        { "876 reads as 305 and raises its own event", BodyWriter(876).u8(5).u16(51).u8(1).u8(1).u16(1).f32(1).f32(1),
          { "989 ()" },
          [](const InGameState& play) { EXPECT_EQ(EquipEffectNames(play), (std::vector<std::string> { "5:51[ 1/1/1/1 ]" })); },
          [](InGameState& play) { play.equipEffects.Push(Effect(5, 50, {})); } },
        { "541 appends to the VIP effects without emptying them",
          BodyWriter(541).u8(2).u8(1).u8(2).u32(3).u8(4).u32(5).u8(1).u8(6).u32(7).u8(8).u32(9), {},
          [](const InGameState& play) {
              // The message carries a count of 2, then key, value1 to value4 for each entry. The
              // first entry equals the one already held and is still appended, so keys can repeat
              // in this list.
              EXPECT_EQ(Vips(play), (std::vector<std::string> { "1/2/3/4/5", "1/2/3/4/5", "1/6/7/8/9" }));
          },
          [](InGameState& play) { play.vipEffects.Push({ 1, 2, 3, 4, 5 }); } },
        { "147 updates every VIP effect of the key", BodyWriter(147).u8(1).u8(9).u32(8).u8(7).u32(6),
          { "994 (int 1)" },
          [](const InGameState& play) {
              // Both entries of key 1 take the new values and the entry of key 2 between them is
              // left alone. One event is raised for the key, not one for each entry.
              EXPECT_EQ(Vips(play), (std::vector<std::string> { "1/9/8/7/6", "2/2/2/2/2", "1/9/8/7/6" }));
          },
          [](InGameState& play) {
              for (VipEffectEntry entry : { VipEffectEntry { 1, 1, 1, 1, 1 }, VipEffectEntry { 2, 2, 2, 2, 2 },
                                            VipEffectEntry { 1, 3, 3, 3, 3 } })
                  play.vipEffects.Push(entry);
          } },
        { "147 for a new key appends it", BodyWriter(147).u8(3).u8(1).u32(2).u8(3).u32(4), { "994 (int 3)" },
          [](const InGameState& play) { EXPECT_EQ(Vips(play), (std::vector<std::string> { "3/1/2/3/4" })); } },
        { "564 naming another player keeps the team", BodyWriter(564).str("Other").u8(3),
          { "1056 (int 3, string \"Other\")" },
          [](const InGameState& play) {
              // The name differs from the player's, so the team and its member stay. The event is
              // raised all the same, with the number ahead of the name, the reverse of their order
              // in the message.
              EXPECT_EQ(play.arena33Info.id, 4);
              EXPECT_EQ(play.arena33Info.members.Count(), 1);
          },
          [](InGameState& play) {
              CallMe("Me");
              play.arena33Info = ArenaTeam(4, "Three");
          } },
        { "564 naming the player resets the 3v3 team only", BodyWriter(564).str("Me").u8(0),
          { "1056 (int 0, string \"Me\")" },
          [](const InGameState& play) {
              // The player's own name puts the 3v3 team back to its empty state. The 5v5 team is
              // filled as well, to show that 564 does not reach it.
              EXPECT_EQ(play.arena33Info.id, 0);
              EXPECT_TRUE(play.arena33Info.name.IsEmpty());
              EXPECT_TRUE(play.arena33Info.leaderName.IsEmpty());
              EXPECT_TRUE(play.arena33Info.members.IsEmpty());
              EXPECT_EQ(play.arena55Info.id, 5);
          },
          [](InGameState& play) {
              CallMe("Me");
              play.arena33Info = ArenaTeam(4, "Three");
              play.arena55Info = ArenaTeam(5, "Five");
          } },
        { "727 naming the player resets the 5v5 team only", BodyWriter(727).str("Me").u8(1),
          { "1056 (int 1, string \"Me\")" },
          [](const InGameState& play) {
              // The mirror of the 564 case: 727 clears the 5v5 team, its value going from 9 to 0,
              // and leaves the 3v3 team with id 4. Both messages raise event 1056.
              EXPECT_EQ(play.arena55Info.id, 0);
              EXPECT_EQ(play.arena55Info.value, 0);
              EXPECT_EQ(play.arena33Info.id, 4);
          },
          [](InGameState& play) {
              CallMe("Me");
              play.arena33Info = ArenaTeam(4, "Three");
              play.arena55Info = ArenaTeam(5, "Five");
          } },
    };
    return cases;
}

// A row added to SmallPlayCases is run here without further wiring. A new 374 row also enters the
// sweep below and changes the count expected there.
TEST_F(SmallPlayHandlers, EveryCaseOfTheSmallLists)
{
    for (const HandlerCase& row : SmallPlayCases())
        Run(row);
}

TEST_F(SmallPlayHandlers, ACutMapMarkMessageLeavesTheMarks)
{
    // Counts the rows found, so that the test cannot pass by matching none of them.
    int32_t swept = 0;
    for (const HandlerCase& row : SmallPlayCases()) {
        // The body starts with the message id, low byte first: 374 is 0x0176, so the bytes are
        // 0x76 and 0x01. Both are compared because other ids can share one of the two.
        if (row.body[0] != uint8_t(374) || row.body[1] != uint8_t(374 >> 8))
            continue;
        // The setup runs here so that the marks can be recorded before the sweep; the lambda then
        // compares against that record. Each 374 row therefore needs a setup.
        row.setup(GetInGameState());
        const auto held = Marks();
        SweepPrefixes({ row }, [&] { EXPECT_EQ(Marks(), held); });
        ++swept;
    }
    EXPECT_EQ(swept, 3);
}

TEST_F(SmallPlayHandlers, TheMarksOutliveAStay)
{
    InGameState& play = GetInGameState();
    play.Enter();
    // Starts from an empty list, so the one pair found at the end is the one the message added.
    SetMarks({});
    Dispatch(BodyWriter(374).u32(1).u32(2));
    // Leaving and entering again would clear marks kept as part of a stay; the pair 1/2 has to
    // come through both.
    play.Leave();
    play.Enter();
    EXPECT_EQ(Marks(), (std::vector<std::pair<int32_t, int32_t>> { { 1, 2 } }));
}

TEST_F(SmallPlayHandlers, RemoveBoothTakesTheFirstBoothOfTheUnit)
{
    InGameState& play = GetInGameState();
    play.Enter();
    for (uint32_t owner : { 7u, 8u, 7u }) {
        BoothInfo booth;
        booth.ownerId = owner;
        // The count before the push numbers the booths 0, 1 and 2, which tells the two booths of
        // unit 7 apart.
        booth.value = int32_t(play.booths.Count());
        play.booths.Push(booth);
    }
    play.RemoveBooth(7);
    ASSERT_EQ(play.booths.Count(), 2);
    // The booths left are number 1 of unit 8 and number 2 of unit 7, so the first match was
    // removed and the order kept.
    EXPECT_EQ(play.booths[0].ownerId, 8u);
    EXPECT_EQ(play.booths[1].value, 2);
    // Unit 9 has no booth; the call must leave the list as it is.
    play.RemoveBooth(9);
    EXPECT_EQ(play.booths.Count(), 2);
}

// A relation member's details are dropped when the name leaves a list, unless another list that
// matters for that kind still holds it. The table places the name in one such list at a time and
// states whether the details stay. For kind 0 a name in the block list keeps them, and one in the
// prentice list does not. Kinds 7 and -1 keep the details even though the name is in no list.
TEST_F(SmallPlayHandlers, DropRelationInfoLooksOnlyAtTheListsOfItsKind)
{
    struct Row {
        int32_t kind;
        const char* alsoIn;
        bool kept;
    };
    // The name stands in one other list; each kind looks at its own set.
    const Row rows[] = {
        { 0, "block", true },    { 0, "lover", true },    { 0, "killer", true },   { 0, "prentice", false },
        { 1, "friend", true },   { 1, "killer", true },   { 1, "brother", false }, { 2, "friend", true },
        { 2, "block", true },    { 2, "lover", false },   { 3, "lover", true },    { 3, "killer", false },
        { 4, "friend", true },   { 4, "block", true },    { 4, "lover", false },   { 4, "killer", false },
        { 5, "prentice", true }, { 5, "brother", false }, { 6, "brother", true },  { 6, "prentice", false },
        { 7, "", true },         { -1, "", true },
    };
    InGameState& play = GetInGameState();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.kind) + " with the name among " + row.alsoIn);
        // Entering has to start each row with empty lists. The killer row of kind 0, for example,
        // puts the name in a list that kind looks at, and would keep the details in the prentice
        // row that follows.
        play.Enter();
        const std::string list = row.alsoIn;
        const KString name("Kin");
        if (list == "friend")
            play.friendList.Push({ name, 1 });
        if (list == "block")
            play.blockList.Push(name);
        if (list == "lover")
            play.loverList.Push({ name, 0, 0 });
        if (list == "killer")
            play.killerList.Push({ name, 1 });
        if (list == "prentice")
            play.prenticeList.Push(name);
        if (list == "brother")
            play.brotherList.Push(name);
        play.relationTitleMap.Set(name, RelationMemberInfo { 1, 2, KString("t"), 3, 4, 5 });
        // A second member's details stand beside the first, to show that a drop takes the named
        // entry and not the whole map.
        play.relationTitleMap.Set(KString("Other"), RelationMemberInfo {});
        play.DropRelationInfo(row.kind, name);
        EXPECT_EQ(play.relationTitleMap.Find(name) != nullptr, row.kept);
        EXPECT_NE(play.relationTitleMap.Find("Other"), nullptr);
    }
}

// A friend entry "kin" does not stand for "Kin": the details are dropped although the two names
// differ in nothing but the case of one letter.
TEST_F(SmallPlayHandlers, NamesCompareByteForByte)
{
    InGameState& play = GetInGameState();
    play.Enter();
    play.friendList.Push({ KString("kin"), 1 });
    play.relationTitleMap.Set(KString("Kin"), RelationMemberInfo {});
    play.DropRelationInfo(3, KString("Kin"));
    EXPECT_EQ(play.relationTitleMap.Find("Kin"), nullptr);
}

// Follows one unit through a title request: no entry, pending, answered, and asked again after a
// rank change. The answer is written straight into the entry, so the test covers the decision to
// ask and the request itself, not the reading of the reply.
TEST_F(RankTitleRequests, ATitleIsAskedForOnceAndAgainWhenTheRankChanges)
{
    InGameState& play = GetInGameState();
    EnterWithOwnUnit(kOwnId);
    KUnit* other = Spawn(30);
    other->SetInt(ICurRank, 12);
    // With no entry for the unit there is nothing to show yet, so a query is needed.
    EXPECT_TRUE(play.NeedsRankTitleQuery(other, 12));

    play.RequestTitleChange(other, 12);
    EXPECT_EQ(services.sent, (std::vector<loopback::Bytes> { BodyWriter(805).u32(30).u16(12) }));
    const UnitRankTitle* entry = play.unitRankTitles.Find(30u);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->pending, 1);
    // The requested rank 12 is not stored as if it were answered; the entry holds 65535 until
    // then. The pending mark is what stops a second request.
    EXPECT_EQ(entry->rankId, 65535);
    EXPECT_FALSE(play.NeedsRankTitleQuery(other, 12)) << "a pending request waits for its answer";

    // FindOrAdd gives the entry the request made, and the next lines fill it as an answer would:
    // no longer pending, with the rank the title belongs to. Both matter, as a query is held back
    // by a pending mark or by an equal rank.
    UnitRankTitle& answered = play.unitRankTitles.FindOrAdd(30u);
    answered.pending = 0;
    answered.rankId = 12;
    answered.title = "Hero";
    EXPECT_FALSE(play.NeedsRankTitleQuery(other, 12));
    // The entry still holds rank 12 while the unit now has 13, so the held title is out of date.
    other->SetInt(ICurRank, 13);
    EXPECT_TRUE(play.NeedsRankTitleQuery(other, 13));

    // A held title is cleared by a new request.
    play.RequestTitleChange(other, 13);
    // The old "Hero" is gone as soon as the new request is made, and the unit's entry is reused
    // rather than a second one added.
    EXPECT_TRUE(play.unitRankTitles.Find(30u)->title.IsEmpty());
    EXPECT_EQ(play.unitRankTitles.Count(), 1);
    EXPECT_EQ(services.sent.size(), 2u);
}
