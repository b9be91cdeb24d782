// The relation lists (1063, 290, 617, 36, 1192, 452, 570, 47, 295, 733,
// 1030, 1006, 1454) and the marriage, master, brother and friend messages.

#include "PlayHarness.h"
#include "UnitViewTesting.h"

#include "RankTable.h"
#include "RelationSort.h"

#include <algorithm>
#include <cstring>

using loopback::BodyWriter;

namespace {

// The two empty fixtures add nothing to PlayStateFixture; they give the list messages and the
// personal messages test names of their own.
class RelationListMessages : public PlayStateFixture { };
class PersonalRelationMessages : public PlayStateFixture { };
// Needs units as well as play state, because the title request depends on the rank held by the
// player's own unit. The rank table is filled by hand for each test.
class RelationTitleRenewal : public UnitViewFixture {
protected:
    // Ranks added through AddRank are released here, before the base fixture takes down its own
    // state, so that they do not reach the next test.
    void TearDown() override
    {
        FreeRankTable();
        UnitViewFixture::TearDown();
    }
    // Fills in just the id and the dynamic flag, the two fields these tests depend on. The record
    // goes into RankInfoList and is not released here; TearDown frees the table.
    void AddRank(int32_t id, bool dynamic)
    {
        RankInfo* rank = NewRecord<RankInfo>();
        rank->id = id;
        rank->is_dynamic = dynamic;
        RankInfoList.append(rank);
    }
};

// The details as the wire carries them: online, b, text, c, d, e.
BodyWriter& Info(BodyWriter& body, uint8_t online, const char* text = "t")
{
    // The fixed values 2, 3, 4 and 5 all differ, so a field read in the wrong order shows up in
    // DetailsOf. Correctly read details print as "1/2/t/3/4/5" for an online name with the default
    // text.
    return body.u8(online).u8(2).str(text).u8(3).u8(4).u8(5);
}
// Takes the body by value, so it can wrap a temporary and hand back a finished body. Calls nest
// for lists of several entries: the inner call closes the first entry, the chained writes begin
// the next one and the outer call closes that.
BodyWriter WithInfo(BodyWriter body, uint8_t online, const char* text = "t")
{
    Info(body, online, text);
    return body;
}

// The nines differ from the 2, 3, 4 and 5 that Info writes, so a case can tell kept details
// ("1/9/old/9/9/9") from replaced ones ("1/2/t/3/4/5").
RelationMemberInfo Details(uint8_t online, const char* text = "old")
{
    return { online, 9, KString(text), 9, 9, 9 };
}

// "online/b/text/c/d/e", or "none".
std::string DetailsOf(const InGameState& play, const char* name)
{
    // Details are held by name and not by list, so one lookup serves friends, lovers, killers, the
    // master, prentices and brothers alike. A name without details gives "none", which lets a case
    // check for absence with a plain comparison.
    const RelationMemberInfo* info = play.relationTitleMap.Find(name);
    if (!info)
        return "none";
    return std::to_string(info->online) + "/" + std::to_string(info->valueB) + "/" + info->text.Text() + "/"
           + std::to_string(info->valueC) + "/" + std::to_string(info->valueD) + "/" + std::to_string(info->valueE);
}

// Keeps the order and the duplicates of the list, so one comparison checks the content, the
// sorting and the number of entries together.
std::vector<std::string> Pairs(const KArray<KStringIntPair>& list)
{
    std::vector<std::string> entries;
    for (const KStringIntPair& entry : list)
        entries.push_back(std::string(entry.text.Text()) + "=" + std::to_string(entry.value));
    return entries;
}

std::vector<std::string> ListNames(const KArray<KString>& list)
{
    std::vector<std::string> names;
    for (const KString& name : list)
        names.push_back(name.Text());
    return names;
}

// A married lover gets a star before the equals sign: an entry S with value 2 prints as "S*=2"
// when married and as "S=2" when not.
std::vector<std::string> Lovers(const InGameState& play)
{
    std::vector<std::string> entries;
    for (const RelationEntry& entry : play.loverList)
        entries.push_back(std::string(entry.name.Text()) + (entry.married ? "*" : "") + "=" + std::to_string(entry.value));
    return entries;
}

// Gives every lover the value 1 and leaves marriageIndex alone. A case that needs a spouse in
// place before the message arrives has to set the index itself, to the position in this list.
void AddLovers(InGameState& play, std::initializer_list<std::pair<const char*, uint8_t>> lovers)
{
    for (const auto& [name, married] : lovers)
        play.loverList.Push({ KString(name), married, 1 });
}

// The trace of event 270, which carries no arguments. The rows for 1063, 36, 1192, 595 and 441
// expect it.
const std::string kUpdate = "270 ()";

} // namespace

const std::vector<HandlerCase>& RelationListCases()
{
    // A row holds its name, the message body, the expected events, the check, the preparation and
    // the expected replies; those left out at the end stay empty. The preparation stands after the
    // check in the row although the check relies on it. The table is built on the first call,
    // which from a test body comes after kUpdate is initialised; a call from another file's static
    // initialiser would have no such guarantee.
    static const std::vector<HandlerCase> cases = {
        { "1063 appends friends without a duplicate test and keeps their details",
          WithInfo(WithInfo(BodyWriter(1063).u8(0).u8(2).str("Ann").u32(5), 1, "a").str("Ann").u32(6), 0, "b"),
          { kUpdate },
          [](const InGameState& play) {
              // The entry already held stays in front, and both entries named Ann are kept
              // although the names are equal.
              EXPECT_EQ(Pairs(play.friendList), (std::vector<std::string> { "Old=1", "Ann=5", "Ann=6" }));
              // Both entries named Ann share one set of details, so the second, offline with text
              // "b", replaces the first, online with text "a".
              EXPECT_EQ(DetailsOf(play, "Ann"), "0/2/b/3/4/5");
          },
          [](InGameState& play) { play.friendList.Push({ KString("Old"), 1 }); } },
        { "1063 of blocked names stores no details", BodyWriter(1063).u8(1).u8(2).str("X").str("Y"), { kUpdate },
          [](const InGameState& play) {
              // Blocked names travel as bare texts. Reading details after "X" would use up the
              // bytes of "Y" and spoil both names.
              EXPECT_EQ(ListNames(play.blockList), (std::vector<std::string> { "X", "Y" }));
              EXPECT_EQ(play.relationTitleMap.Count(), 0);
          } },
        { "1063 of lovers marks the married one",
          WithInfo(WithInfo(BodyWriter(1063).u8(2).u8(2).str("L").u8(0).u32(1), 1).str("S").u8(1).u32(2), 1),
          { kUpdate },
          [](const InGameState& play) {
              // Each lover carries the married byte before the value, so 0 and 1 make L an
              // unmarried entry and 1 and 2 make S a married one.
              EXPECT_EQ(Lovers(play), (std::vector<std::string> { "Prev=1", "L=1", "S*=2" }));
              // The index counts from the start of the whole list, not of the message. S is the
              // second entry sent, but Prev already takes place 0, so S stands at 2.
              EXPECT_EQ(play.marriageIndex, 2);
              EXPECT_EQ(DetailsOf(play, "S"), "1/2/t/3/4/5");
          },
          [](InGameState& play) { AddLovers(play, { { "Prev", 0 } }); } },
        { "1063 of killers sorts them, highest value first",
          WithInfo(WithInfo(BodyWriter(1063).u8(3).u8(2).str("K1").u32(3), 0).str("K2").u32(8), 0), { kUpdate },
          [](const InGameState& play) {
              // The sort covers the whole list and not just the new entries: K0, held before with
              // 5, ends up between the 8 and the 3 that arrive.
              EXPECT_EQ(Pairs(play.killerList), (std::vector<std::string> { "K2=8", "K0=5", "K1=3" }));
          },
          [](InGameState& play) { play.killerList.Push({ KString("K0"), 5 }); } },
        { "1063 of the master reads one entry whatever the count",
          WithInfo(BodyWriter(1063).u8(4).u8(3).str("Mo"), 1), { kUpdate },
          [](const InGameState& play) {
              // The count of 3 means no more here than that there is a master. The body holds a
              // single entry, so a loop over the count would read past its end.
              EXPECT_STREQ(play.masterName.Text(), "Mo");
              EXPECT_EQ(DetailsOf(play, "Mo"), "1/2/t/3/4/5");
          } },
        { "1063 of no master clears the name", BodyWriter(1063).u8(4).u8(0), { kUpdate },
          [](const InGameState& play) { EXPECT_TRUE(play.masterName.IsEmpty()); },
          [](InGameState& play) { play.masterName = "Old"; } },
        { "1063 of prentices", WithInfo(BodyWriter(1063).u8(5).u8(1).str("P"), 0), { kUpdate },
          [](const InGameState& play) {
              // Prentices carry a name and details but no value, unlike friends and killers.
              EXPECT_EQ(ListNames(play.prenticeList), (std::vector<std::string> { "P" }));
              EXPECT_EQ(DetailsOf(play, "P"), "0/2/t/3/4/5");
          } },
        { "1063 of brothers passes over the second text",
          WithInfo(BodyWriter(1063).u8(6).u8(1).str("B").str("unused"), 1), { kUpdate },
          [](const InGameState& play) {
              // The second text has to be read although nothing keeps it, because the details
              // follow it. Without that step the bytes of "unused" would be taken for the details
              // checked below.
              EXPECT_EQ(ListNames(play.brotherList), (std::vector<std::string> { "B" }));
              EXPECT_EQ(DetailsOf(play, "B"), "1/2/t/3/4/5");
          } },
        { "1063 of an unknown kind reads nothing after the count", BodyWriter(1063).u8(7).u8(4), { kUpdate } },
        { "290 of a listed friend adds nothing but replaces the details",
          WithInfo(BodyWriter(290).u8(0).str("Ann").u32(9), 1, "new"), { "272 (int 0, string \"Ann\")" },
          [](const InGameState& play) {
              // The friend keeps the value 1 and the 9 from the message is dropped, yet event 272
              // is still raised for the name.
              EXPECT_EQ(Pairs(play.friendList), (std::vector<std::string> { "Ann=1" }));
              EXPECT_EQ(DetailsOf(play, "Ann"), "1/2/new/3/4/5");
              // A count of 1 shows that the new details took the place of the old ones under the
              // same name.
              EXPECT_EQ(play.relationTitleMap.Count(), 1);
          },
          [](InGameState& play) {
              // Ann is listed and has offline details beforehand, so the check can see both the
              // untouched value and the replaced details.
              play.friendList.Push({ KString("Ann"), 1 });
              play.relationTitleMap.Set(KString("Ann"), Details(0));
          } },
        { "290 blocks a name once and stores no details", BodyWriter(290).u8(1).str("X"),
          { "272 (int 1, string \"X\")" },
          [](const InGameState& play) {
              // The name is held before the message arrives, so a single X shows that the
              // duplicate was not added. Event 272 is raised all the same.
              EXPECT_EQ(ListNames(play.blockList), (std::vector<std::string> { "X" }));
              EXPECT_EQ(DetailsOf(play, "X"), "none");
          },
          [](InGameState& play) { play.blockList.Push(KString("X")); } },
        { "290 of a lover: the last married lover is the spouse",
          WithInfo(BodyWriter(290).u8(2).str("New").u8(0).u32(4), 1), { "272 (int 2, string \"New\")" },
          [](const InGameState& play) {
              // The new lover goes to the end of the list and, being unmarried, cannot become the
              // spouse.
              EXPECT_EQ(Lovers(play), (std::vector<std::string> { "A*=1", "B*=1", "New=4" }));
              // The index is worked out again over the whole list, and the last married entry
              // wins. A at 0 and B at 1 are both married, so the index moves from 0 to 1.
              EXPECT_EQ(play.marriageIndex, 1);
          },
          [](InGameState& play) {
              AddLovers(play, { { "A", 1 }, { "B", 1 } });
              play.marriageIndex = 0;
          } },
        { "290 of a married lover makes the new one the spouse",
          WithInfo(BodyWriter(290).u8(2).str("New").u8(1).u32(4), 1), { "272 (int 2, string \"New\")" },
          [](const InGameState& play) {
              // The married byte of 1 makes New the last married entry, and its place after A
              // gives the index 1.
              EXPECT_EQ(Lovers(play), (std::vector<std::string> { "A=1", "New*=4" }));
              EXPECT_EQ(play.marriageIndex, 1);
          },
          [](InGameState& play) { AddLovers(play, { { "A", 0 } }); } },
        { "290 of a listed lover only recounts the spouse",
          WithInfo(BodyWriter(290).u8(2).str("A").u8(1).u32(4), 1), { "272 (int 2, string \"A\")" },
          [](const InGameState& play) {
              // The message says married with value 4, but a name already listed keeps its own
              // entry unchanged.
              EXPECT_EQ(Lovers(play), (std::vector<std::string> { "A=1" }));
              // The recount still takes place. It finds nobody married, so the old index 0 becomes
              // -1, which stands for no spouse.
              EXPECT_EQ(play.marriageIndex, -1);
          },
          [](InGameState& play) {
              AddLovers(play, { { "A", 0 } });
              play.marriageIndex = 0;
          } },
        { "290 of a killer sorts the list", WithInfo(BodyWriter(290).u8(3).str("K").u32(9), 0),
          { "272 (int 3, string \"K\")" },
          [](const InGameState& play) {
              // J was there first with 2; the new killer has 9 and must move in front of it.
              EXPECT_EQ(Pairs(play.killerList), (std::vector<std::string> { "K=9", "J=2" }));
          },
          [](InGameState& play) { play.killerList.Push({ KString("J"), 2 }); } },
        { "290 of the master", WithInfo(BodyWriter(290).u8(4).str("Mo"), 0), { "272 (int 4, string \"Mo\")" },
          [](const InGameState& play) { EXPECT_STREQ(play.masterName.Text(), "Mo"); } },
        { "290 of a brother passes over the second text",
          WithInfo(BodyWriter(290).u8(6).str("B").str("x"), 0), { "272 (int 6, string \"B\")" },
          [](const InGameState& play) { EXPECT_EQ(ListNames(play.brotherList), (std::vector<std::string> { "B" })); } },
        { "290 of an unknown kind reads only the kind", BodyWriter(290).u8(8), { "272 (int 8, string \"\")" } },
        { "617 of the spouse reports it and leaves no spouse", BodyWriter(617).u8(2).str("S"),
          { "271 (int 2, string \"S\", int 1)" },
          [](const InGameState& play) {
              // The last argument of event 271 tells whether the removed lover was the spouse.
              // That has to be settled before the index is worked out again, since afterwards it
              // is -1.
              EXPECT_EQ(Lovers(play), (std::vector<std::string> { "L=1" }));
              EXPECT_EQ(play.marriageIndex, -1);
              // S is in no other list, so its details go together with its entry.
              EXPECT_EQ(DetailsOf(play, "S"), "none");
          },
          [](InGameState& play) {
              // S stands at place 1, so the index set below names it as the spouse before the
              // message arrives.
              AddLovers(play, { { "L", 0 }, { "S", 1 } });
              play.marriageIndex = 1;
              play.relationTitleMap.Set(KString("S"), Details(1));
          } },
        { "617 of the spouse with another married lover left", BodyWriter(617).u8(2).str("S"),
          { "271 (int 2, string \"S\", int 1)" },
          [](const InGameState& play) { EXPECT_EQ(play.marriageIndex, 1); },
          [](InGameState& play) {
              // S, L and T stand at 0, 1 and 2. Removing S moves T down to 1, and as the remaining
              // married lover it becomes the spouse, so the index ends at 1 and not at -1.
              AddLovers(play, { { "S", 1 }, { "L", 0 }, { "T", 1 } });
              play.marriageIndex = 0;
          } },
        { "617 of another lover moves the spouse's index", BodyWriter(617).u8(2).str("L"),
          { "271 (int 2, string \"L\", int 0)" },
          [](const InGameState& play) {
              // The removed lover stood before the spouse, so S moves from place 1 to place 0 and
              // the index must follow. An index left at 1 would point past the end of the list.
              EXPECT_EQ(Lovers(play), (std::vector<std::string> { "S*=1" }));
              EXPECT_EQ(play.marriageIndex, 0);
          },
          [](InGameState& play) {
              AddLovers(play, { { "L", 0 }, { "S", 1 } });
              play.marriageIndex = 1;
          } },
        { "617 of a friend who is also a lover keeps the details", BodyWriter(617).u8(0).str("F"),
          { "271 (int 0, string \"F\", int 0)" },
          [](const InGameState& play) {
              // The name leaves the friends, but F is also a lover. Details are shared by name
              // between the lists, so they are dropped only when no list needs them any more.
              EXPECT_TRUE(play.friendList.IsEmpty());
              EXPECT_EQ(DetailsOf(play, "F"), "1/9/old/9/9/9");
          },
          [](InGameState& play) {
              play.friendList.Push({ KString("F"), 1 });
              AddLovers(play, { { "F", 0 } });
              play.relationTitleMap.Set(KString("F"), Details(1));
          } },
        { "617 removes only the first killer of the name", BodyWriter(617).u8(3).str("K"),
          { "271 (int 3, string \"K\", int 0)" },
          [](const InGameState& play) {
              // Of K=1, J=4 and K=2 the first K goes and the second stays. This differs from
              // message 36, which changes every friend of the name.
              EXPECT_EQ(Pairs(play.killerList), (std::vector<std::string> { "J=4", "K=2" }));
          },
          [](InGameState& play) {
              for (int32_t value : { 1, 4, 2 })
                  play.killerList.Push({ KString(value == 4 ? "J" : "K"), value });
          } },
        { "617 of the master", BodyWriter(617).u8(4).str("Mo"), { "271 (int 4, string \"Mo\", int 0)" },
          [](const InGameState& play) {
              // Naming the current master clears the name, and the details go too because no other
              // list holds it.
              EXPECT_TRUE(play.masterName.IsEmpty());
              EXPECT_EQ(DetailsOf(play, "Mo"), "none");
          },
          [](InGameState& play) {
              play.masterName = "Mo";
              play.relationTitleMap.Set(KString("Mo"), Details(1));
          } },
        { "36 gives every friend of the name the value", BodyWriter(36).u8(0).str("F").u32(0xFFFFFFFF), { kUpdate },
          [](const InGameState& play) {
              // The value is read as a signed number, so 0xFFFFFFFF becomes -1. Both entries named
              // F take it, and G between them keeps its 1.
              EXPECT_EQ(Pairs(play.friendList), (std::vector<std::string> { "F=-1", "G=1", "F=-1" }));
          },
          [](InGameState& play) {
              for (const char* name : { "F", "G", "F" })
                  play.friendList.Push({ KString(name), 1 });
          } },
        { "36 of a lover marks the spouse", BodyWriter(36).u8(2).str("L").u8(1).u32(7), { kUpdate },
          [](const InGameState& play) {
              // Message 36 changes the entry in place: L takes the married mark and the value 7,
              // and A is left as it was.
              EXPECT_EQ(Lovers(play), (std::vector<std::string> { "A=1", "L*=7" }));
              // Marking L as married also sets the spouse's index, which here is L's place in the
              // list.
              EXPECT_EQ(play.marriageIndex, 1);
          },
          [](InGameState& play) { AddLovers(play, { { "A", 0 }, { "L", 0 } }); } },
        { "36 of a killer sorts the list", BodyWriter(36).u8(3).str("K").u32(1), { kUpdate },
          [](const InGameState& play) {
              // K falls from 9 to 1 and so drops behind J with 5. Without a new sort after the
              // change K would stay in front.
              EXPECT_EQ(Pairs(play.killerList), (std::vector<std::string> { "J=5", "K=1" }));
          },
          [](InGameState& play) {
              play.killerList.Push({ KString("K"), 9 });
              play.killerList.Push({ KString("J"), 5 });
          } },
        { "36 of the master", BodyWriter(36).u8(4).str("Mo"), { kUpdate },
          [](const InGameState& play) { EXPECT_STREQ(play.masterName.Text(), "Mo"); } },
        { "36 of a blocked name reads and drops the text", BodyWriter(36).u8(1).str("X"), { kUpdate } },
        { "36 of prentices reads nothing more", BodyWriter(36).u8(5), { kUpdate } },
        { "1192 reports a friend coming online", WithInfo(BodyWriter(1192).u8(0).str("F"), 1, "on"),
          { "274 (int 0, string \"F\")", kUpdate },
          [](const InGameState& play) { EXPECT_EQ(DetailsOf(play, "F"), "1/2/on/3/4/5"); },
          [](InGameState& play) {
              // Two things are needed for the report: F must be listed, and details with another
              // online state must be held. Going from 0 to 1 gives event 274 and going from 1 to 0
              // gives 275, each before the update.
              play.friendList.Push({ KString("F"), 1 });
              play.relationTitleMap.Set(KString("F"), Details(0));
          } },
        { "1192 with an unchanged state only updates", WithInfo(BodyWriter(1192).u8(0).str("F"), 0), { kUpdate },
          [](const InGameState& play) { EXPECT_EQ(DetailsOf(play, "F"), "0/2/t/3/4/5"); },
          [](InGameState& play) {
              // The held state is offline and the message says offline too, so neither 274 nor 275
              // is raised. The other details are replaced nevertheless.
              play.friendList.Push({ KString("F"), 1 });
              play.relationTitleMap.Set(KString("F"), Details(0));
          } },
        { "1192 acts once for every killer entry of the name", WithInfo(BodyWriter(1192).u8(3).str("K"), 0),
          { "275 (int 3, string \"K\")", kUpdate, kUpdate },
          {},
          [](InGameState& play) {
              // The first entry sees the change from online to offline, reports it and stores the
              // new details. The second entry then finds the state already offline and adds just
              // its update, which makes one report and two updates.
              play.killerList.Push({ KString("K"), 1 });
              play.killerList.Push({ KString("K"), 2 });
              play.relationTitleMap.Set(KString("K"), Details(1));
          } },
        { "1192 of the master reports with kind 0", WithInfo(BodyWriter(1192).u8(4).str("Mo"), 1),
          { "274 (int 0, string \"Mo\")", kUpdate },
          {},
          [](InGameState& play) { play.relationTitleMap.Set(KString("Mo"), Details(0)); } },
        { "1192 of a lover reports with kind 2", WithInfo(BodyWriter(1192).u8(2).str("L"), 1),
          { "274 (int 2, string \"L\")", kUpdate },
          {},
          [](InGameState& play) {
              // The kind in the report is not always the kind in the message: lovers keep 2 and
              // killers keep 3, while the master (4) and brothers (6) are reported with 0.
              AddLovers(play, { { "L", 0 } });
              play.relationTitleMap.Set(KString("L"), Details(0));
          } },
        { "1192 of a listed brother", WithInfo(BodyWriter(1192).u8(6).str("B"), 0),
          { "275 (int 0, string \"B\")", kUpdate },
          {},
          [](InGameState& play) {
              // The brother must be in the list for anything to happen; the row after this one
              // shows an unlisted prentice leaving no event and no details.
              play.brotherList.Push(KString("B"));
              play.relationTitleMap.Set(KString("B"), Details(1));
          } },
        { "1192 of an unlisted prentice changes nothing", WithInfo(BodyWriter(1192).u8(5).str("P"), 1), {},
          [](const InGameState& play) { EXPECT_EQ(DetailsOf(play, "P"), "none"); } },
        { "1192 without held details stores them without a report", WithInfo(BodyWriter(1192).u8(0).str("F"), 1),
          { kUpdate },
          [](const InGameState& play) { EXPECT_EQ(DetailsOf(play, "F"), "1/2/t/3/4/5"); },
          [](InGameState& play) { play.friendList.Push({ KString("F"), 1 }); } },
        { "1192 online takes the name off the friends to recall", WithInfo(BodyWriter(1192).u8(1).str("R"), 1), {},
          [](const InGameState& play) {
              // In message 1192 kind 1 stands for the friends to recall, not for the blocked names
              // as in 1063, 290 and 36. Both entries named R are taken out and Q stays.
              EXPECT_EQ(ListNames(play.callBackFriends), (std::vector<std::string> { "Q" }));
          },
          [](InGameState& play) {
              for (const char* name : { "R", "Q", "R" })
                  play.callBackFriends.Push(KString(name));
          } },
        { "1192 offline keeps the friends to recall", WithInfo(BodyWriter(1192).u8(1).str("R"), 0), {},
          [](const InGameState& play) { EXPECT_EQ(play.callBackFriends.Count(), 1); },
          [](InGameState& play) { play.callBackFriends.Push(KString("R")); } },
        { "452 found online", BodyWriter(452).str("N").u8(1).u8(2).str("txt").u8(3).u8(4).u8(5),
          { "276 (string \"N\", int 1, int 2, string \"txt\", int 3, int 4, int 5)" } },
        { "452 offline reads nothing more", BodyWriter(452).str("N").u8(0), { "277 (string \"N\", int 0)" } },
        { "570 passes name and value", BodyWriter(570).str("K").u8(3), { "280 (string \"K\", int 3)" } },
        { "47 truncates the coordinates toward zero", BodyWriter(47).str("K").u8(4).f32(12.9f).f32(-3.7f).u32(1),
          { "281 (string \"K\", int 4, int 12, int -3)" } },
        { "47 with coordinates beyond an int or not a number",
          BodyWriter(47).str("K").u8(0).u32(0xFAFAFAFA).u32(0x7FC00000).u32(0),
          { "281 (string \"K\", int 0, int -2147483648, int -2147483648)" } },
        { "47 at the edges of the int range", BodyWriter(47).str("K").u8(0).f32(-2147483648.0f).f32(2147483520.0f).u32(0),
          { "281 (string \"K\", int 0, int -2147483648, int 2147483520)" } },
        { "295 replaces the friends to recall", BodyWriter(295).u8(2).str("A").str("B"), {},
          [](const InGameState& play) {
              // The held list is emptied before the names are read, so Old is gone; 1063 by
              // contrast adds to what is there.
              EXPECT_EQ(ListNames(play.callBackFriends), (std::vector<std::string> { "A", "B" }));
          },
          [](InGameState& play) { play.callBackFriends.Push(KString("Old")); } },
        { "733 stores both recall counters", BodyWriter(733).u8(3).u8(9), {},
          [](const InGameState& play) {
              // The two bytes fill the counters in the order they arrive, the first in slot 0. No
              // event is raised for them.
              EXPECT_EQ(play.callBackTimes[0], 3);
              EXPECT_EQ(play.callBackTimes[1], 9);
          } },
        { "1030 passes the code", BodyWriter(1030).u8(2), { "901 (int 2)" } },
        { "1006 passes the code", BodyWriter(1006).u8(1), { "919 (int 1)" } },
        { "1454 raises the flower and the rose", BodyWriter(1454).str("F").f32(2.5f),
          { "920 (string \"F\", float 2.5)", "684 (int 1, bool true)" } },
    };
    return cases;
}

const std::vector<HandlerCase>& PersonalRelationCases()
{
    // Many of these rows only check that the fields reach the right event. In those marked "code
    // first" the body carries the name before the code, while the event takes the code before the
    // name, so the handler must read both before raising it.
    static const std::vector<HandlerCase> cases = {
        { "1292 code first", BodyWriter(1292).str("N").u8(3), { "567 (int 3, string \"N\")" } },
        { "868", BodyWriter(868).str("N"), { "568 (string \"N\")" } },
        { "728 code first", BodyWriter(728).str("N").u8(1), { "559 (int 1, string \"N\")" } },
        { "1102", BodyWriter(1102), { "560 ()" } },
        { "251 code first", BodyWriter(251).str("N").u8(2), { "570 (int 2, string \"N\")" } },
        { "1303", BodyWriter(1303), { "569 ()" } },
        { "1203", BodyWriter(1203).u8(4), { "552 (int 4)" } },
        { "726", BodyWriter(726).str("P"), { "542 (string \"P\")" } },
        { "613", BodyWriter(613), { "550 ()" } },
        { "1382", BodyWriter(1382).str("M"), { "533 (string \"M\")" } },
        { "1372", BodyWriter(1372).u8(6), { "540 (int 6)" } },
        { "343", BodyWriter(343).u8(7), { "541 (int 7)" } },
        { "1384 code first", BodyWriter(1384).str("F").u8(1), { "529 (int 1, string \"F\")" } },
        { "1248 code first", BodyWriter(1248).str("B").u8(2), { "532 (int 2, string \"B\")" } },
        { "450", BodyWriter(450).u8(1), { "309 (int 1)" } },
        { "595 with no brothers only updates", BodyWriter(595), { kUpdate } },
        { "595 drops the details of brothers in no other list", BodyWriter(595), { kUpdate },
          [](const InGameState& play) {
              // The brother list is emptied whole, but the details of each name go only if no
              // other list holds it. Fr is also a friend and Bl is also blocked, so both keep
              // theirs, and Only loses them.
              EXPECT_TRUE(play.brotherList.IsEmpty());
              EXPECT_EQ(DetailsOf(play, "Fr"), "1/9/old/9/9/9");
              EXPECT_EQ(DetailsOf(play, "Bl"), "1/9/old/9/9/9");
              EXPECT_EQ(DetailsOf(play, "Only"), "none");
          },
          [](InGameState& play) {
              // All three names begin as brothers with the same details, so the friend list and
              // the block list filled below are all that sets them apart.
              for (const char* name : { "Fr", "Only", "Bl" }) {
                  play.brotherList.Push(KString(name));
                  play.relationTitleMap.Set(KString(name), Details(1));
              }
              play.friendList.Push({ KString("Fr"), 1 });
              play.blockList.Push(KString("Bl"));
          } },
        { "100 refused reads nothing more", BodyWriter(100).u8(3), { "547 (int 3)" } },
        { "100 accepted", BodyWriter(100).u8(0).str("P"), { "546 (int 0, string \"P\")" } },
        { "226 refused leaves the master", BodyWriter(226).u8(2), { "538 (int 2)" },
          [](const InGameState& play) { EXPECT_STREQ(play.masterName.Text(), "Old"); },
          [](InGameState& play) { play.masterName = "Old"; } },
        { "226 accepted names the master", BodyWriter(226).u8(0).str("Mo"), { "537 (int 0, string \"Mo\")" },
          [](const InGameState& play) { EXPECT_STREQ(play.masterName.Text(), "Mo"); },
          [](InGameState& play) { play.masterName = "Old"; } },
        { "188 asks the player", BodyWriter(188).str("F"), { "528 (string \"F\")" },
          {}, [](InGameState& play) { play.uiOptionFlags = ~(1u << 18); } },
        { "188 while friend requests are refused answers 175 at once", BodyWriter(188).str("F"), {}, {},
          [](InGameState& play) { play.uiOptionFlags = 1u << 18; }, { BodyWriter(175).u8(0) } },
        { "441 gives every friend of the name the value", BodyWriter(441).str("F").u32(30), { kUpdate },
          [](const InGameState& play) {
              // Names are compared with regard to case: both entries F take 30, while f keeps its
              // 1.
              EXPECT_EQ(Pairs(play.friendList), (std::vector<std::string> { "F=30", "f=1", "F=30" }));
          },
          [](InGameState& play) {
              for (const char* name : { "F", "f", "F" })
                  play.friendList.Push({ KString(name), 1 });
          } },
        { "441 for an unlisted name still updates", BodyWriter(441).str("Z").u32(30), { kUpdate },
          [](const InGameState& play) { EXPECT_EQ(Pairs(play.friendList), (std::vector<std::string> { "F=1" })); },
          [](InGameState& play) { play.friendList.Push({ KString("F"), 1 }); } },
    };
    return cases;
}

TEST_F(RelationListMessages, EveryCaseOfTheRelationLists)
{
    // The expected lists name each entry exactly, so every row counts on starting from empty
    // lists. Entries left by the first row, such as Old and Ann, would spoil the later friend
    // rows.
    for (const HandlerCase& row : RelationListCases())
        Run(row);
}

TEST_F(PersonalRelationMessages, EveryCaseOfTheMarriageMasterAndFriendMessages)
{
    for (const HandlerCase& row : PersonalRelationCases())
        Run(row);
}

// The order of the killers can be replaced by a function. The test installs one, lets 1063 use it,
// then takes it away and lets 36 sort in the default order.
TEST_F(RelationListMessages, TheKillerListFollowsTheInstalledOrder)
{
    // By name, rising.
    InstallRelationSort([](KArray<KStringIntPair>& list) {
        // The comparison must be strict, since std::sort requires that no element comes before
        // itself. That is why the result of strcmp is tested with less than zero and not with less
        // or equal.
        std::sort(list.begin(), list.end(), [](const KStringIntPair& a, const KStringIntPair& b) {
            return std::strcmp(a.text.Text(), b.text.Text()) < 0;
        });
    });
    InGameState& play = GetInGameState();
    play.Enter();
    Dispatch(WithInfo(WithInfo(BodyWriter(1063).u8(3).u8(2).str("Zed").u32(9), 0).str("Abe").u32(1), 0));
    // A null function brings back the default order of highest value first. Leaving the
    // replacement in place would also change the killer rows in other tests.
    InstallRelationSort(nullptr);
    // Taking the function away does not touch the list. Abe stays first by name although Zed has
    // the higher value.
    EXPECT_EQ(Pairs(play.killerList), (std::vector<std::string> { "Abe=1", "Zed=9" }));
    // The value sent is the one Abe already has, so the change of order below comes from the sort
    // alone: 9 now stands before 1.
    Dispatch(BodyWriter(36).u8(3).str("Abe").u32(1));
    EXPECT_EQ(Pairs(play.killerList), (std::vector<std::string> { "Zed=9", "Abe=1" }));
}

// Messages 617 and 100 both make the client ask for the rank title of the player's unit again if
// the rank is dynamic. Neither F nor P is in a list here, so the request does not depend on a name
// being found.
TEST_F(RelationTitleRenewal, ADynamicRankAsksForItsTitleAgain)
{
    struct Row {
        const char* name;
        loopback::Bytes body;
    };
    const Row rows[] = {
        { "617", BodyWriter(617).u8(0).str("F") },
        { "100 accepted", BodyWriter(100).u8(0).str("P") },
    };
    // Rank 12 is dynamic and 13 is fixed; 99, used further down, is left out of the table on
    // purpose.
    AddRank(12, true);
    AddRank(13, false);
    InGameState& play = GetInGameState();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a new own unit, because the end of the loop destroys all units.
        KUnit* own = EnterWithOwnUnit(kOwnId);
        own->SetInt(ICurRank, 12);
        Dispatch(row.body);
        // Compares everything sent, so it proves one request and no more: the unit's id in four
        // bytes and then the rank in two.
        EXPECT_EQ(services.sent, (std::vector<loopback::Bytes> { BodyWriter(805).u32(kOwnId).u16(12) }));
        // Has to stop the test when there is no entry, because the next line reads through the
        // pointer.
        ASSERT_NE(play.unitRankTitles.Find(kOwnId), nullptr);
        EXPECT_EQ(play.unitRankTitles.Find(kOwnId)->pending, 1);

        // A fixed rank, a rank the table lacks and no own unit send nothing.
        for (int32_t rank : { 13, 99 }) {
            // The earlier request has to be cleared first, or the check for an empty list would
            // fail on it.
            services.sent.clear();
            own->SetInt(ICurRank, rank);
            Dispatch(row.body);
            EXPECT_TRUE(services.sent.empty()) << rank;
        }
        // Without an own unit there is no rank to look up, and the handler must return without
        // sending. The list of sent messages is still empty from the last round of the loop above.
        play.playerUnit = nullptr;
        Dispatch(row.body);
        EXPECT_TRUE(services.sent.empty());
        // Clears the units away so that the next row can enter again with the same kOwnId.
        services.DestroyAll();
    }
}

TEST_F(RelationTitleRenewal, TheFlowerTimerTakesTheServerSetting)
{
    InGameState& play = GetInGameState();
    play.Enter();
    // The server setting is 45.5 while the message carries 1, so the check below can tell which of
    // the two reaches the timer. 45.5 has an exact float form, which makes the plain comparison
    // sound.
    services.serverFloats[197] = 45.5f;
    Dispatch(BodyWriter(1454).str("F").f32(1));
    EXPECT_EQ(play.flowerTimer, 45.5f);
}

// Follows the refusal over a whole connection, where the rows above look at the handler alone.
TEST(RelationHarness, ARefusedFriendRequestIsAnsweredOnTheConnection)
{
    PlayHarness harness(137);
    // Bit 18 of the option flags refuses friend requests. The handler then answers by itself with
    // 175 and code 0.
    harness.play().uiOptionFlags = 1u << 18;
    harness.send(BodyWriter(188).str("Stranger"));
    harness.tick();
    harness.server().expect(175).u8(0);
    // No event at all was raised, so the player is not asked about a request that was refused.
    EXPECT_TRUE(harness.events().empty());

    // With the bit cleared the next request reaches the player as event 528.
    harness.play().uiOptionFlags = 0;
    // Sends a friend list and a request together. The events expected below show both handled in
    // the order sent, the list update before the question.
    harness.sendFrames({ WithInfo(BodyWriter(1063).u8(0).u8(1).str("Ann").u32(2), 0), BodyWriter(188).str("Bo") });
    EXPECT_EQ(harness.events(), (std::vector<std::string> { kUpdate, "528 (string \"Bo\")" }));
    EXPECT_EQ(Pairs(harness.play().friendList), (std::vector<std::string> { "Ann=2" }));
}
