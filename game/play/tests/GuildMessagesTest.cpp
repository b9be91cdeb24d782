// The guild record and its general state (1445, 403, 645, 392, 227, 179,
// 1288, 407, 1188, 841, 517, 743, 273, 737, 788, 409, 506, 1178, 502, 802)
// and the members and applicants (281, 581, 429, 349, 1090, 81, 1175,
// 1037, 1038, 1054, 476, 15, 1190, 239, 158, 561, 130, 92, 1142).

#include "GuildTesting.h"
#include "PlayHarness.h"
#include "UnitViewTesting.h"

using loopback::BodyWriter;
using namespace guild_test;

namespace {

// Runs the guild record rows and the one longer test that leaves and enters play again. Both use
// the guild tables, which TearDown frees.
class GuildRecordMessages : public PlayStateFixture {
protected:
    void TearDown() override
    {
        FreeGuildTestTables();
        PlayStateFixture::TearDown();
    }
};
// Adds nothing but a suite name of its own for the member and applicant rows. The freeing of the
// guild tables is inherited.
class GuildMemberMessages : public GuildRecordMessages { };
// These tests depend on which guild the player's own unit belongs to, so they need the fixture
// that enters play with such a unit.
class GuildNameReplies : public UnitViewFixture { };

// Appends the part that 502 and 802 share: two page bytes, a 16-bit count and the guilds. Guild i
// has the id 100 + i and the name "G" plus i, the other fields being fixed. It writes to a given
// writer so that 802 can put its own fields in front.
BodyWriter& GuildListEntries(BodyWriter& w, uint16_t count)
{
    w.u8(1).u8(2).u16(count);
    for (uint16_t i = 0; i < count; ++i)
        w.u32(100 + i).str("G" + std::to_string(i)).u32(3).u8(4).str("L").u16(5).u32(6);
    return w;
}

// Body of 502, which is the shared list part and nothing else. With a count of 2 it holds the
// guilds 100 and 101.
loopback::Bytes GuildListBody(uint16_t id, uint16_t count)
{
    BodyWriter w(id);
    return GuildListEntries(w, count);
}

// Body of 581: one member without a count in front, written in the same layout as the entries of
// 281.
loopback::Bytes MemberBody(const WireMember& member)
{
    BodyWriter w(581);
    return WriteMember(w, member);
}

// Lists each guild as one string with its second name ahead of the numbers, although on the wire
// that name comes after the first two of them. Guild 101 reads "101:G1/L/3/4/5/6".
std::vector<std::string> ListedGuilds(const InGameState& play)
{
    std::vector<std::string> names;
    for (const GuildListEntry& entry : play.guildList)
        names.push_back(std::to_string(entry.guildId) + ":" + entry.name.Text() + "/" + entry.secondName.Text() + "/"
                        + std::to_string(entry.value1) + "/" + std::to_string(entry.byteValue) + "/"
                        + std::to_string(entry.value2) + "/" + std::to_string(entry.value3));
    return names;
}

// Puts one guild with id 1 in the list, outside the ids from 100 up that the wire bodies use.
// Whether it is still there shows if a message replaced the list or left it alone.
void HoldOldList(InGameState& play)
{
    GuildListEntry old;
    old.guildId = 1;
    old.name = "Old";
    play.guildList.Push(old);
}

// An applicant with just a name. Its other fields stay at their defaults and read as "A//0/0" in
// the strings of Applicants, which tells it from one that came by message.
GuildApplicant NamedApplicant(const char* name)
{
    GuildApplicant applicant;
    applicant.name = name;
    return applicant;
}

// Flattens the applicants to "name/text/byteA/byteB" in list order, so that duplicates and their
// places can be compared in one go.
std::vector<std::string> Applicants(const InGameState& play)
{
    std::vector<std::string> names;
    for (const GuildApplicant& applicant : play.guildPrepMembers)
        names.push_back(std::string(applicant.name.Text()) + "/" + applicant.text.Text() + "/"
                        + std::to_string(applicant.byteA) + "/" + std::to_string(applicant.byteB));
    return names;
}

// Raised by the whole record (1445) and also by 403, which changes a single value of it.
const std::string kDynInfo = "355 ()";
// Follows the changes to the member list. In the 581 and 429 rows it comes last, after the events
// about the single member.
const std::string kMemberList = "345 ()";
// Shared by the three applicant messages: 130 for the whole list, 92 for one more and 1142 for one
// less.
const std::string kApplicants = "391 ()";

} // namespace

// Rows for the guild record, its vote and the guild list. The record bodies come from
// GuildRecordMessage, to which a row names just the fields it cares about.
const std::vector<HandlerCase>& GuildRecordCases()
{
    static const std::vector<HandlerCase> cases = WithGuildTables({
        { "1445 fills the record, turns the end times into seconds left and derives the full durations",
          GuildRecordMessage({ .building = kBuilding,
                               .buildEnd = kNow + 100,
                               .technic = kTechnic,
                               .technicEnd = kNow + 50,
                               .product = kProduct,
                               .productEnd = kNow - 5,
                               .inBattle = 1,
                               .battleEnd = kNow + 30,
                               .questSet = kQuestSet,
                               .progressCount = 2,
                               .progress = { 1, 2 } }),
          { kDynInfo },
          [](const InGameState& play) {
              // The row names the progress, battle and quest fields. The name, the bulletin and
              // the numbered values are supplied by the message builder and differ from each
              // other, so two fields read in the wrong order would show.
              const GuildInfo& g = play.myGuild;
              EXPECT_EQ(g.guildId, kOwnGuildId);
              EXPECT_EQ(g.headValue1, 11u);
              EXPECT_STREQ(g.name.Text(), "Wolves");
              EXPECT_EQ(g.headFlag, 3);
              EXPECT_EQ(g.headValue2, 12u);
              EXPECT_EQ(g.battleValue, 13);
              EXPECT_STREQ(g.bulletin.Text(), "Hello");
              EXPECT_EQ(g.freezeState, 1);
              EXPECT_EQ(g.freezeValue, 2);
              EXPECT_EQ(g.infoValue1, 14);
              EXPECT_EQ(g.infoValue2, 15.0f);
              EXPECT_TRUE(g.voteOpen);
              EXPECT_EQ(g.vote[0], 21u);
              EXPECT_EQ(g.vote[3], 24u);
              EXPECT_EQ(g.resources[0], 31u);
              EXPECT_EQ(g.resources[3], 34u);
              EXPECT_EQ(g.buildingLevels[kBuilding], 1);
              // Index 19 is the last building, so this shows that the whole row of levels was read
              // and that the fields after it start at the right place.
              EXPECT_EQ(g.buildingLevels[19], 19);
              EXPECT_EQ(g.technicLevels[kTechnic], 2);
              EXPECT_EQ(g.buildingInProgress, kBuilding);
              // End times on the wire become seconds left: kNow + 100 with the clock at kNow gives
              // 100.
              EXPECT_EQ(g.buildTimeLeft, 100.0f);
              EXPECT_EQ(g.technicInProgress, kTechnic);
              EXPECT_EQ(g.technicTimeLeft, 50.0f);
              EXPECT_EQ(g.produceItem, kProduct);
              // An end already past leaves nothing, not a wrapped difference.
              EXPECT_EQ(g.produceTimeLeft, 0.0f);
              EXPECT_EQ(g.guildAttrs[0], 0.0f);
              // The shares come with the record itself, and the full durations below depend on
              // them. They have to be read before those durations are worked out.
              EXPECT_EQ(g.guildAttrs[7], 0.5f);
              EXPECT_EQ(g.inBattle, 1);
              EXPECT_EQ(g.battleTimeLeft, 30.0f);
              EXPECT_EQ(g.ownMorale, 700);
              EXPECT_EQ(g.enemyMorale, 1000);
              EXPECT_EQ(g.infoValue3, 16);
              EXPECT_EQ(g.infoValue4, 17);
              EXPECT_EQ(g.infoValue5, 18u);
              EXPECT_EQ(g.infoValue6, 19u);
              // The later level-2 record counts: (1 - 0.5) x 2000.
              EXPECT_EQ(play.guildBuildTotalTime, 1000.0f);
              EXPECT_EQ(play.guildTechnicTotalTime, 450.0f);
              // The full duration is derived for the product although its time left is 0, so the
              // two do not depend on each other.
              EXPECT_EQ(play.guildProduceTotalTime, 300.0f);
              EXPECT_EQ(play.guildQuests.setId, kQuestSet);
              // Leaves the check if the set was not taken, before index 1 is used.
              ASSERT_EQ(play.guildQuests.quests.Count(), 2);
              EXPECT_EQ(play.guildQuests.quests[1].need_num, 2);
              ASSERT_EQ(play.guildQuests.progress.Count(), 2);
              EXPECT_EQ(play.guildQuests.progress[1], 2u);
              // The flag starts at 1, so the 0 shows that a record with a known quest set changes
              // it. The next row, with an unknown set, keeps 1.
              EXPECT_EQ(play.guildQuestsAllDone, 0);
          } },
        { "1445 outside a battle: both morale values idle, then the own one read; the rest kept",
          GuildRecordMessage({ .ownMorale = 650, .questSet = 9, .progressCount = 3 }), { kDynInfo },
          [](const InGameState& play) {
              const GuildInfo& g = play.myGuild;
              // The message carries the own morale but not the enemy's. So 650 overwrites the idle
              // 1000 on the own side, while the enemy's goes from the prepared 5 to 1000 and stays
              // there.
              EXPECT_EQ(g.ownMorale, 650);
              EXPECT_EQ(g.enemyMorale, 1000);
              // Outside a battle no time left is taken from the message, so the prepared 77
              // stands.
              EXPECT_EQ(g.battleTimeLeft, 77.0f);
              // 20 and 12 are the numbers of buildings and technics and mean that none is in
              // progress.
              EXPECT_EQ(g.buildingInProgress, 20);
              EXPECT_EQ(g.technicInProgress, 12);
              EXPECT_EQ(g.buildTimeLeft, 0.0f);
              // Nothing in progress, no record: the durations stay.
              EXPECT_EQ(play.guildBuildTotalTime, 1.0f);
              EXPECT_EQ(play.guildTechnicTotalTime, 2.0f);
              EXPECT_EQ(play.guildProduceTotalTime, 3.0f);
              // An unknown quest set: its progress is not read, nothing changes.
              EXPECT_EQ(play.guildQuests.setId, 1);
              EXPECT_EQ(play.guildQuestsAllDone, 1);
          },
          [](InGameState& play) {
              // None of these is a value the message would give, so a field that is kept can be
              // told from one that is written.
              play.myGuild.battleTimeLeft = 77;
              play.myGuild.enemyMorale = 5;
              play.guildBuildTotalTime = 1;
              play.guildTechnicTotalTime = 2;
              play.guildProduceTotalTime = 3;
              play.guildQuests.setId = 1;
          } },
        { "1445 for a level without a record keeps the durations",
          GuildRecordMessage({ .building = kBuilding,
                               .buildingLevel = 7,
                               .technic = kTechnic,
                               .technicLevel = 0,
                               .product = kProduct + 1 }),
          { kDynInfo },
          [](const InGameState& play) {
              // All three are in progress here, but level 7, technic level 0 and product 78 have
              // no record to take a duration from. Each total keeps the value it had.
              EXPECT_EQ(play.guildBuildTotalTime, 1.0f);
              EXPECT_EQ(play.guildTechnicTotalTime, 2.0f);
              EXPECT_EQ(play.guildProduceTotalTime, 3.0f);
          },
          [](InGameState& play) {
              play.guildBuildTotalTime = 1;
              play.guildTechnicTotalTime = 2;
              play.guildProduceTotalTime = 3;
          } },
        { "403", BodyWriter(403).u16(900), { kDynInfo },
          [](const InGameState& play) { EXPECT_EQ(play.myGuild.battleValue, 900); } },
        { "645", BodyWriter(645).str("News"), { "344 (string \"News\")" },
          [](const InGameState& play) { EXPECT_STREQ(play.myGuild.bulletin.Text(), "News"); } },
        { "392", BodyWriter(392).u32(1).u32(2).u32(3).u32(4), { "406 ()" },
          [](const InGameState& play) {
              // The four resources come in order. Checking the first and the last shows that none
              // was skipped.
              EXPECT_EQ(play.myGuild.resources[0], 1u);
              EXPECT_EQ(play.myGuild.resources[3], 4u);
          } },
        { "227 raises nothing", BodyWriter(227).u32(66), {},
          [](const InGameState& play) {
              // The body holds one number, which is the new value of resource 0. Resource 1 keeps
              // its 8, so this is not a short form of 392.
              EXPECT_EQ(play.myGuild.resources[0], 66u);
              EXPECT_EQ(play.myGuild.resources[1], 8u);
          },
          [](InGameState& play) { play.myGuild.resources[1] = 8; } },
        { "179", BodyWriter(179).u32(2).u32(5).u32(6).u32(7).u32(8), { "361 ()" },
          [](const InGameState& play) {
              // The body has five numbers and the vote ends with the fifth, so the first one, 2,
              // is not part of it. Receiving the message also opens the vote.
              EXPECT_TRUE(play.myGuild.voteOpen);
              EXPECT_EQ(play.myGuild.vote[3], 8u);
          } },
        { "1288 accepted opens a fresh vote", BodyWriter(1288).u8(0), { "359 (int 0)" },
          [](const InGameState& play) {
              // Result 0 opens the vote and clears the old counts: the 9 left in place 2 must not
              // carry over into the new vote.
              EXPECT_TRUE(play.myGuild.voteOpen);
              EXPECT_EQ(play.myGuild.vote[2], 0u);
          },
          [](InGameState& play) { play.myGuild.vote[2] = 9; } },
        { "1288 refused leaves the vote", BodyWriter(1288).u8(3), { "359 (int 3)" },
          [](const InGameState& play) {
              // With another result neither the flag nor the counts may change, though the event
              // still reports the 3.
              EXPECT_FALSE(play.myGuild.voteOpen);
              EXPECT_EQ(play.myGuild.vote[2], 9u);
          },
          [](InGameState& play) { play.myGuild.vote[2] = 9; } },
        { "407", BodyWriter(407), { "360 ()" },
          [](const InGameState& play) {
              // Closing also clears the counts, so a vote opened later does not start from the old
              // 4.
              EXPECT_FALSE(play.myGuild.voteOpen);
              EXPECT_EQ(play.myGuild.vote[0], 0u);
          },
          [](InGameState& play) {
              play.myGuild.voteOpen = true;
              play.myGuild.vote[0] = 4;
          } },
        { "1188", BodyWriter(1188).u8(4), { "362 (int 4)" } },
        { "841 clears the first own entry's vote and opens the vote", BodyWriter(841), { "363 ()" },
          [](const InGameState& play) {
              // The three members hold the votes 3, 4 and 5, and the first and third bear the
              // player's name. Just the first of them is cleared.
              EXPECT_EQ(play.guildMembers[0].vote, 0u);
              EXPECT_EQ(play.guildMembers[1].vote, 4u);
              EXPECT_EQ(play.guildMembers[2].vote, 5u);
              EXPECT_TRUE(play.myGuild.voteOpen);
              EXPECT_EQ(play.myGuild.vote[1], 0u);
          },
          [](InGameState& play) {
              // Counting up gives each member a different vote, so the check can tell which entry
              // was cleared.
              uint32_t vote = 3;
              for (const char* name : { "Me", "Other", "Me" }) {
                  GuildMemberInfo member = HeldMember(name);
                  member.vote = vote++;
                  play.guildMembers.Push(member);
              }
              play.myGuild.vote[1] = 7;
          } },
        { "841 without the own name still clears and opens", BodyWriter(841), { "363 ()" },
          [](const InGameState& play) {
              // The member is called "me" and the player "Me". Names are compared with their case,
              // so this vote stays at 3, and the rest of the message is carried out regardless.
              EXPECT_EQ(play.guildMembers[0].vote, 3u);
              EXPECT_TRUE(play.myGuild.voteOpen);
              EXPECT_EQ(play.myGuild.vote[1], 0u);
          },
          [](InGameState& play) {
              GuildMemberInfo member = HeldMember("me");
              member.vote = 3;
              play.guildMembers.Push(member);
              play.myGuild.vote[1] = 7;
          } },
        { "517 drops the text", BodyWriter(517).u8(2).str("x"), { "364 (int 2)" } },
        { "743 for another guild fills the cache", BodyWriter(743).u32(9).u32(1).str("Foes").u8(3).u32(4),
          { "340 (int 9)" },
          [](const InGameState& play) {
              const GuildCacheEntry* entry = play.guildInfoCache.Find(9);
              // Find gives a null pointer for a guild that is not cached, so the check has to
              // leave here before using the entry.
              ASSERT_NE(entry, nullptr);
              EXPECT_STREQ(entry->guildName.Text(), "Foes");
              EXPECT_EQ(entry->valueA, 3);
              EXPECT_EQ(entry->valueB, 4);
          } },
        { "273", BodyWriter(273).u8(1).u8(2), { "425 (int 1, int 2)" },
          [](const InGameState& play) {
              // The same two fields that the whole record fills. This message updates them alone
              // and passes both on in its event.
              EXPECT_EQ(play.myGuild.freezeState, 1);
              EXPECT_EQ(play.myGuild.freezeValue, 2);
          } },
        { "737", BodyWriter(737), { "426 ()" } },
        { "788", BodyWriter(788).u8(6), { "389 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.myGuild.commandId, 6); } },
        { "409", BodyWriter(409).u8(1), { "341 (int 1)" } },
        { "506", BodyWriter(506).u8(2), { "367 (int 2)" } },
        { "1178", BodyWriter(1178).str("Bo"), { "401 (string \"Bo\")" } },
        { "502 replaces the list", GuildListBody(502, 2), { "371 (int 1, int 2)" },
          [](const InGameState& play) {
              // "Old" is gone and the two guilds stand in wire order. The page keeps the count and
              // the two leading bytes, which are also the arguments of the event.
              EXPECT_EQ(ListedGuilds(play), (std::vector<std::string> { "100:G0/L/3/4/5/6", "101:G1/L/3/4/5/6" }));
              EXPECT_EQ(play.guildListPage.count, 2);
              EXPECT_EQ(play.guildListPage.firstByte, 1);
              EXPECT_EQ(play.guildListPage.secondByte, 2);
          },
          HoldOldList },
        { "502 of 30 entries is read", GuildListBody(502, 30), { "371 (int 1, int 2)" },
          [](const InGameState& play) { EXPECT_EQ(play.guildList.Count(), 30); } },
        { "502 of 31 entries empties the list and reads and raises nothing more", BodyWriter(502).u8(1).u8(2).u16(31),
          {},
          [](const InGameState& play) {
              // 30 entries are the most that are read, as the row before shows. At 31 the body
              // stops after the count, so reading on would run out of data. The list is already
              // emptied by then and the page holds the refused count.
              EXPECT_TRUE(play.guildList.IsEmpty());
              EXPECT_EQ(play.guildListPage.count, 31);
          },
          HoldOldList },
        { "802 not found", BodyWriter(802).u8(0), { "372 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.guildList.Count(), 1); }, HoldOldList },
        { "802 found", [] {
              // Result 1 is followed by one extra number and then by the same list part as in 502.
              // With any other result nothing follows in these rows.
              BodyWriter w(802);
              return GuildListEntries(w.u8(1).u32(9), 2);
          }(), { "373 (int 1, int 2, int 9)" },
          [](const InGameState& play) {
              EXPECT_EQ(ListedGuilds(play), (std::vector<std::string> { "100:G0/L/3/4/5/6", "101:G1/L/3/4/5/6" }));
              // The extra number is kept with the page and is also the third argument of event
              // 373.
              EXPECT_EQ(play.guildListPage.value, 9u);
              EXPECT_EQ(play.guildListPage.count, 2);
          },
          HoldOldList },
        { "802 of another result does nothing", BodyWriter(802).u8(2), {},
          [](const InGameState& play) { EXPECT_EQ(play.guildList.Count(), 1); }, HoldOldList },
    });
    return cases;
}

// Rows for the members, invitations and applicants. Some carry a sixth field, the messages the
// client must send back: a declined invitation answers with 1441, which names the inviter first
// and then the guild.
const std::vector<HandlerCase>& GuildMemberCases()
{
    static const std::vector<HandlerCase> cases = WithGuildTables({
        { "281 replaces the members in order",
          [] {
              // The bodies are built in a lambda because WriteMember is a free function taking the
              // writer. The 16-bit count must match the number of members written after it.
              BodyWriter w(281);
              w.u16(2);
              WriteMember(w, { .name = "Ann", .level = 3 });
              return WriteMember(w, { .name = "Bo", .battleMember = 1 });
          }(),
          { kMemberList },
          [](const InGameState& play) {
              EXPECT_EQ(MemberNames(play), (std::vector<std::string> { "Ann", "Bo" }));
              const GuildMemberInfo& ann = play.guildMembers[0];
              // The row gives this member a name and a level. The other values are those
              // WireMember starts with, and as they differ from each other a shifted read would
              // show.
              EXPECT_STREQ(ann.title.Text(), "t");
              EXPECT_EQ(ann.level, 3);
              EXPECT_EQ(ann.byteB, 5);
              EXPECT_EQ(ann.byteC, 6);
              EXPECT_EQ(ann.valueD, 7u);
              EXPECT_EQ(ann.valueA, 8u);
              EXPECT_STREQ(ann.textA.Text(), "ta");
              EXPECT_STREQ(ann.textB.Text(), "tb");
              EXPECT_EQ(ann.valueB, 9u);
              EXPECT_EQ(ann.vote, 10u);
              EXPECT_EQ(ann.value64, 11u);
              // Set for the second member only, so the flag has to be read for each member
              // separately.
              EXPECT_EQ(play.guildMembers[1].battleMember, 1);
          },
          [](InGameState& play) { play.guildMembers.Push(HeldMember("Old")); } },
        { "581 of a new member joins", MemberBody({ .name = "Cy" }),
          { "346 (string \"Cy\")", kMemberList },
          [](const InGameState& play) { EXPECT_EQ(MemberNames(play), (std::vector<std::string> { "Ann", "Cy" })); },
          [](InGameState& play) { play.guildMembers.Push(HeldMember("Ann")); } },
        { "581 with level and online state unchanged only updates the list",
          MemberBody({ .name = "Ann", .level = 2, .offlineSince = 5, .title = "new" }),
          { kMemberList },
          [](const InGameState& play) { EXPECT_STREQ(play.guildMembers[0].title.Text(), "new"); },
          [](InGameState& play) { play.guildMembers.Push(HeldMember("Ann", 2, 5)); } },
        { "581 with a new level going offline",
          MemberBody({ .name = "Ann", .level = 5, .offlineSince = 1234 }),
          { "351 (string \"Ann\", int 5)", "350 (string \"Ann\")", kMemberList },
          [](const InGameState& play) { EXPECT_EQ(play.guildMembers[0].offlineSince, 1234u); },
          [](InGameState& play) { play.guildMembers.Push(HeldMember("Ann", 2, 0)); } },
        { "581 coming online", MemberBody({ .name = "Ann", .offlineSince = 0 }),
          { "349 (string \"Ann\")", kMemberList }, {},
          [](InGameState& play) { play.guildMembers.Push(HeldMember("Ann", 1, 1234)); } },
        { "581 from one offline time to another reads as online",
          MemberBody({ .name = "Ann", .offlineSince = 99 }),
          { "349 (string \"Ann\")", kMemberList }, {},
          [](InGameState& play) { play.guildMembers.Push(HeldMember("Ann", 1, 1234)); } },
        { "429 naming the player empties the list", BodyWriter(429).str("Me").u8(2), { "347 (string \"Me\", int 2)" },
          [](const InGameState& play) { EXPECT_TRUE(play.guildMembers.IsEmpty()); },
          [](InGameState& play) { play.guildMembers.Push(HeldMember("Ann")); } },
        { "429 of a member removes the first of the name", BodyWriter(429).str("Bo").u8(1),
          { "347 (string \"Bo\", int 1)", kMemberList },
          [](const InGameState& play) {
              // The first "Bo" is removed and the others keep their order, the second "Bo"
              // included.
              EXPECT_EQ(MemberNames(play), (std::vector<std::string> { "Ann", "Cy", "Bo" }));
          },
          [](InGameState& play) {
              for (const char* name : { "Ann", "Bo", "Cy", "Bo" })
                  play.guildMembers.Push(HeldMember(name));
          } },
        { "429 of a name not listed does nothing", BodyWriter(429).str("bo").u8(1), {},
          [](const InGameState& play) { EXPECT_EQ(play.guildMembers.Count(), 1); },
          [](InGameState& play) { play.guildMembers.Push(HeldMember("Bo")); } },
        { "349 sets the second text of every member of the name", BodyWriter(349).str("Bo").str("x"), { kMemberList },
          [](const InGameState& play) {
              // Unlike the removal by 429, this goes on past the first match: both members named
              // "Bo" get the text. The first text of the member is left alone.
              EXPECT_STREQ(play.guildMembers[0].textB.Text(), "x");
              EXPECT_STREQ(play.guildMembers[1].textB.Text(), "");
              EXPECT_STREQ(play.guildMembers[2].textB.Text(), "x");
              EXPECT_STREQ(play.guildMembers[2].textA.Text(), "");
          },
          [](InGameState& play) {
              for (const char* name : { "Bo", "Ann", "Bo" })
                  play.guildMembers.Push(HeldMember(name));
          } },
        { "1090 sets the first text", BodyWriter(1090).str("Bo").str("y"), { kMemberList },
          [](const InGameState& play) {
              // 1090 is the counterpart of 349: it writes textA and must leave textB empty.
              EXPECT_STREQ(play.guildMembers[0].textA.Text(), "y");
              EXPECT_STREQ(play.guildMembers[0].textB.Text(), "");
          },
          [](InGameState& play) { play.guildMembers.Push(HeldMember("Bo")); } },
        { "1090 of an unlisted name still updates", BodyWriter(1090).str("Zed").str("y"), { kMemberList } },
        { "81", BodyWriter(81).str("Bo").u8(1), { "352 (string \"Bo\", int 1)" } },
        { "1175 asks the player", BodyWriter(1175).str("Wolves").str("Bo"), { "353 (string \"Wolves\", string \"Bo\")" },
          {}, [](InGameState& play) { play.uiOptionFlags = ~(1u << 10); } },
        { "1175 from a blocked inviter is declined at once", BodyWriter(1175).str("Wolves").str("Bo"), {}, {},
          [](InGameState& play) { play.blockList.Push(KString("Bo")); }, { BodyWriter(1441).str("Bo").str("Wolves") } },
        { "1175 while guild invitations are refused is declined at once", BodyWriter(1175).str("Wolves").str("Bo"), {},
          {}, [](InGameState& play) { play.uiOptionFlags = 1u << 10; }, { BodyWriter(1441).str("Bo").str("Wolves") } },
        { "1037", BodyWriter(1037).str("Bo"), { "354 (string \"Bo\")" } },
        { "1038", BodyWriter(1038).u8(1), { "356 (int 1)" } },
        { "1054", BodyWriter(1054).str("Bo").u8(2), { "357 (string \"Bo\", int 2)" } },
        { "476", BodyWriter(476).u8(1), { "390 (int 1)" } },
        { "15 names nobody", BodyWriter(15).u8(3), { "392 (int 3, string \"\")" } },
        { "1190 names the guild", BodyWriter(1190).u8(3).str("Bo"), { "392 (int 3, string \"Bo\")" } },
        { "239", BodyWriter(239).str("Bo"), { "393 (string \"Bo\")" } },
        { "158", BodyWriter(158).str("Wolves"), { "395 (string \"Wolves\")" } },
        { "561", BodyWriter(561), { "394 ()" } },
        { "130 replaces the applicants", BodyWriter(130).u16(2).str("A").str("x").u8(1).u8(2).str("B").str("y").u8(3).u8(4),
          { kApplicants },
          [](const InGameState& play) {
              // The old applicant is gone. Each new one has a name, a text and two bytes, which
              // differ between the entries so that a mix-up would show.
              EXPECT_EQ(Applicants(play), (std::vector<std::string> { "A/x/1/2", "B/y/3/4" }));
          },
          [](InGameState& play) { play.guildPrepMembers.Push(NamedApplicant("Old")); } },
        { "92 appends without a duplicate test", BodyWriter(92).str("A").str("z").u8(5).u8(6), { kApplicants },
          [](const InGameState& play) {
              // An applicant named "A" is already held, and the new one is added behind it rather
              // than updating it. Code that looks up applicants by name has to expect several of
              // one name.
              EXPECT_EQ(Applicants(play), (std::vector<std::string> { "A//0/0", "A/z/5/6" }));
          },
          [](InGameState& play) { play.guildPrepMembers.Push(NamedApplicant("A")); } },
        { "1142 removes the first of the name", BodyWriter(1142).str("A"), { kApplicants },
          [](const InGameState& play) {
              // One message takes away one entry: the first "A" goes and the second stays behind
              // "B".
              EXPECT_EQ(Applicants(play), (std::vector<std::string> { "B//0/0", "A//0/0" }));
          },
          [](InGameState& play) {
              for (const char* name : { "A", "B", "A" })
                  play.guildPrepMembers.Push(NamedApplicant(name));
          } },
        { "1142 of an unlisted name still updates", BodyWriter(1142).str("Zed"), { kApplicants } },
    });
    return cases;
}

// The table is built on the first call of GuildRecordCases and kept in a static, so looping over
// it by reference is fine.
TEST_F(GuildRecordMessages, EveryCaseOfTheGuildRecord)
{
    for (const HandlerCase& row : GuildRecordCases())
        Run(row);
}

// Kept apart from the record rows, so the two groups are reported, and can be filtered, under
// their own suites.
TEST_F(GuildMemberMessages, EveryCaseOfTheMembersAndApplicants)
{
    for (const HandlerCase& row : GuildMemberCases())
        Run(row);
}

// Follows one play state through two records and a new entry. The table rows cannot show this, as
// each of them stands for a single message.
TEST_F(GuildRecordMessages, TheWholeRecordReplacesWhatTheStayBuilt)
{
    InGameState& play = EnterPlay();
    // No table row stands behind this test, so it puts the guild tables and sets the clock itself
    // before the first message. TearDown frees the tables.
    PutGuildTestTables();
    SetGuildTestClock(kNow);
    Dispatch(GuildRecordMessage({ .inBattle = 1, .battleEnd = kNow + 30 }));
    EXPECT_EQ(play.myGuild.battleTimeLeft, 30.0f);
    // The battle has ended: its end lies before the clock.
    SetGuildTestClock(kNow + 31);
    // The end now lies one second before the clock. A plain unsigned subtraction would wrap to
    // 4294967295, so 0 is expected, and it has to replace the 30 from the first record.
    Dispatch(GuildRecordMessage({ .inBattle = 1, .battleEnd = kNow + 30 }));
    EXPECT_EQ(play.myGuild.battleTimeLeft, 0.0f);

    // Leaving and entering again give the starting record.
    play.myGuild.storage[3] = std::make_unique<ItemInstance>();
    // Both steps are taken before anything is checked, so this covers the state a player finds on
    // entering again, not which of the two calls clears it.
    play.Leave();
    play.Enter();
    EXPECT_EQ(play.myGuild.guildId, 0u);
    // "Nothing in progress" is the count and not 0, because 0 is a valid building and technic
    // index. A reset that merely zeroed the record would leave building 0 under construction.
    EXPECT_EQ(play.myGuild.buildingInProgress, kGuildBuildingCount);
    EXPECT_EQ(play.myGuild.technicInProgress, kGuildTechnicCount);
    // The item put in slot 3 above must not survive into the new stay.
    EXPECT_EQ(CountFilled(play.myGuild.storage), 0);
    // Without a quest set the flag is 1, so this is the resting state that the quest rows start
    // from.
    EXPECT_EQ(play.guildQuestsAllDone, 1);
}

// A name reply always updates the cache and raises 340. Event 365 comes on top when the guild is
// the player's own and its cached name differs from the new one.
TEST_F(GuildNameReplies, OnlyARenameOfTheKnownOwnGuildIsReported)
{
    InGameState& play = GetInGameState();
    KUnit* own = EnterWithOwnUnit(kOwnId);
    // This unit field decides which guild is the player's own. With 42 here, replies about guild 9
    // count as foreign.
    own->SetInt(IGuildGUID, 42);
    // Builds a 743 reply in which just the guild and the name vary, so the events that differ
    // below can come from nothing else.
    auto reply = [](uint32_t guildId, const char* name) {
        return BodyWriter(743).u32(guildId).u32(0).str(name).u8(1).u32(2);
    };
    // Nothing cached yet.
    Dispatch(reply(42, "Wolves"));
    // There is no earlier name to compare with, so the first reply is not a rename even for the
    // own guild.
    EXPECT_EQ(services.trace, (std::vector<std::string> { "340 (int 42)" }));
    services.trace.clear();
    // The same name again is no rename and gives one 340. The change to "Bears" gives 365 with the
    // new name and then 340.
    Dispatch(reply(42, "Wolves"));
    Dispatch(reply(42, "Bears"));
    EXPECT_EQ(services.trace,
              (std::vector<std::string> { "340 (int 42)", "365 (string \"Bears\")", "340 (int 42)" }));
    // The rename has to be noticed before the cache takes the new name, since afterwards the old
    // one is gone.
    EXPECT_STREQ(play.guildInfoCache.Find(42)->guildName.Text(), "Bears");

    // Another guild's rename is not the player's.
    services.trace.clear();
    // The first reply caches guild 9 and the second changes its name. Each raises 340 and nothing
    // more.
    Dispatch(reply(9, "Foes"));
    Dispatch(reply(9, "Fiends"));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "340 (int 9)", "340 (int 9)" }));
}

// When the guild field of the own unit goes from 42 to 0, what was held about the guild has to be
// dropped, or the player would still see it after leaving.
TEST_F(GuildNameReplies, LeavingTheGuildForgetsItsBulletinAndQuests)
{
    InGameState& play = GetInGameState();
    KUnit* own = EnterWithOwnUnit(kOwnId);
    own->SetInt(IGuildGUID, 42);
    play.guildInfoCache.FindOrAdd(42);
    // One thing of each kind is put in place, so that the empty lists and the empty text checked
    // below are the result of leaving.
    play.guildMembers.Push(HeldMember("Ann"));
    play.myGuild.bulletin = "Hello";
    play.guildQuests.quests.Push(GuildQuestEntry {});
    // Set to 0 as if a quest set were under way. Leaving has to bring it back to 1, the value
    // without quests.
    play.guildQuestsAllDone = 0;
    // The unit already holds the new value when the change is applied, and the call then passes
    // the old value 42 and the new value 0.
    own->SetInt(IGuildGUID, 0);
    play.ApplyUnitFieldChange(own, IGuildGUID, 42, 0, false);
    // One event stands for the whole departure. Clearing the members, the bulletin and the quests
    // raises none of its own.
    EXPECT_EQ(services.trace, (std::vector<std::string> { "343 ()" }));
    EXPECT_TRUE(play.guildMembers.IsEmpty());
    EXPECT_TRUE(play.myGuild.bulletin.IsEmpty());
    EXPECT_TRUE(play.guildQuests.quests.IsEmpty());
    EXPECT_EQ(play.guildQuestsAllDone, 1);
}

// The table rows cover the same refusal. Here the invitation arrives over a connection and the
// answer is read at the server's end.
TEST(GuildHarness, AnInvitationFromABlockedPlayerIsDeclinedOnTheConnection)
{
    PlayHarness harness(142);
    harness.play().blockList.Push(KString("Bo"));
    // Both invitations are sent together, one from the blocked "Bo" and one from "Cy", who is not
    // blocked. Declining the first must not swallow the second.
    harness.sendFrames({ BodyWriter(1175).str("Wolves").str("Bo"), BodyWriter(1175).str("Bears").str("Cy") });
    // The frames are sent before this tick, and the answer and the events are looked at after it.
    harness.tick();
    // The answer turns the order round: the invitation has the guild and then the inviter, the
    // refusal the inviter and then the guild.
    harness.server().expect(1441).str("Bo").str("Wolves");
    // The invitation from "Cy" is the single one put to the player. The declined one leaves no
    // event.
    EXPECT_EQ(harness.events(), (std::vector<std::string> { "353 (string \"Bears\", string \"Cy\")" }));
}
