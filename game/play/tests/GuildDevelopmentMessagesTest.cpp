// The guild's technics, buildings, production and quests (245, 1154, 1414,
// 523, 1316, 325, 1306, 1007/714/522/781/166/655, 511, 671, 849, 362,
// 1262, 925, 1031, 578, 23, 1162), and their countdowns in the frame.

#include "GuildTesting.h"

using loopback::BodyWriter;
using namespace guild_test;

namespace {

// Runs the technic, building, production and quest rows. The guild tables supply the durations and
// the quest set the rows rely on, and TearDown frees them.
class GuildDevelopmentMessages : public PlayStateFixture {
protected:
    void TearDown() override
    {
        FreeGuildTestTables();
        PlayStateFixture::TearDown();
    }
};

// Building kBuilding at level 1, technic kTechnic at level 2, and the
// shares that shorten building (0.5), research (0.25) and production (0.5).
void DevelopedGuild(InGameState& play)
{
    play.myGuild.buildingLevels[kBuilding] = 1;
    play.myGuild.technicLevels[kTechnic] = 2;
    // Places 7, 8 and 9 are the building, research and production shares. A share is the part
    // taken off the time: with 0.5, a building record of 2000 gives a full duration of 1000.
    play.myGuild.guildAttrs[7] = 0.5f;
    play.myGuild.guildAttrs[8] = 0.25f;
    play.myGuild.guildAttrs[9] = 0.5f;
    // 7 marks a full duration that was not touched. Rows for a technic, building or product
    // without a record expect "float 7" as the last event argument.
    play.guildBuildTotalTime = 7;
    play.guildTechnicTotalTime = 7;
    play.guildProduceTotalTime = 7;
}

// Gives a research that an end message can be seen to clear: the technic, its time left and its
// full duration all differ from the values for "none".
void ResearchUnderWay(InGameState& play)
{
    play.myGuild.technicInProgress = kTechnic;
    play.myGuild.technicTimeLeft = 40;
    play.guildTechnicTotalTime = 450;
}

// Quest set kQuestSet taken, its progress as given.
std::function<void(InGameState&)> QuestsAt(std::vector<uint32_t> progress)
{
    // The progress is captured by value because the preparation runs after this call has returned.
    return [progress](InGameState& play) {
        // The result is used without a null test, so the guild tables must be in place before this
        // preparation runs.
        play.guildQuests.quests = GetGuildQuestInfo(kQuestSet)->needs;
        // The number of progress values is up to the row. QuestsAt({ 3, 2, 0 }) holds three for a
        // set of two quests, which is how the case beyond the quests is reached.
        for (uint32_t value : progress)
            play.guildQuests.progress.Push(value);
        // Starts at 0 so that a row can see the flag go to 1 when the last quest completes.
        play.guildQuestsAllDone = 0;
    };
}

// Copies the progress into a std::vector, which the checks can compare with a literal list and
// which prints readably on failure.
std::vector<uint32_t> Progress(const InGameState& play)
{
    return std::vector<uint32_t>(play.guildQuests.progress.begin(), play.guildQuests.progress.end());
}

// Body of 325: the building, its new level and ten attributes. Attribute i is i / 10, so the value
// found in a place tells which float was read into it.
BodyWriter BuildingFinish(uint8_t building, uint8_t level)
{
    BodyWriter w(325);
    w.u8(building).u8(level);
    for (int32_t i = 0; i < 10; ++i)
        w.f32(float(i) / 10);
    return w;
}

} // namespace

// Same row layout as the battle cases: name, body, expected events, check, preparation. An empty
// {} in the place of the check skips it where a row still needs a preparation.
const std::vector<HandlerCase>& GuildDevelopmentCases()
{
    static const std::vector<HandlerCase> cases = WithGuildTables({
        { "245 starts research with its full duration", BodyWriter(245).u8(kTechnic).u32(kNow + 100),
          { "369 (int 1, float 100, float 450)" },
          [](const InGameState& play) {
              // The end time becomes 100 seconds left, while the full duration of 450 comes from
              // the technic's record shortened by the research share. The event carries both.
              EXPECT_EQ(play.myGuild.technicInProgress, kTechnic);
              EXPECT_EQ(play.myGuild.technicTimeLeft, 100.0f);
          },
          DevelopedGuild },
        { "245 ending in the past gives no time left; no technic keeps the duration",
          BodyWriter(245).u8(12).u32(kNow - 10), { "369 (int 12, float 0, float 7)" },
          [](const InGameState& play) { EXPECT_EQ(play.myGuild.technicInProgress, 12); }, DevelopedGuild },
        { "1154", BodyWriter(1154).u8(1), { "375 (int 1)" } },
        { "1414 sets the level and ends the research", BodyWriter(1414).u8(3).u8(4), { "376 (int 3, int 4)" },
          [](const InGameState& play) {
              // The message names technic 3 while kTechnic, which is 1, is being researched. The
              // level goes to technic 3 and the research ends anyway, so the two need not match.
              EXPECT_EQ(play.myGuild.technicLevels[3], 4);
              EXPECT_EQ(play.myGuild.technicInProgress, 12);
              EXPECT_EQ(play.myGuild.technicTimeLeft, 0.0f);
              // The full duration is cleared together with the time left, so no old 450 remains
              // once nothing is in progress.
              EXPECT_EQ(play.guildTechnicTotalTime, 0.0f);
          },
          ResearchUnderWay },
        { "1414 beyond the technics changes no level but ends the research", BodyWriter(1414).u8(12).u8(4),
          { "376 (int 12, int 4)" },
          [](const InGameState& play) {
              // The valid technics are 0 to 11, so 12 has no level to set. The preparation sets no
              // levels, which is why 0 is expected throughout.
              for (uint8_t level : play.myGuild.technicLevels)
                  EXPECT_EQ(level, 0);
              EXPECT_EQ(play.myGuild.technicInProgress, 12);
          },
          ResearchUnderWay },
        { "523", BodyWriter(523), { "378 ()" },
          [](const InGameState& play) {
              // Ends the research like 1414, but the message carries neither a technic nor a
              // level.
              EXPECT_EQ(play.myGuild.technicInProgress, 12);
              EXPECT_EQ(play.guildTechnicTotalTime, 0.0f);
          },
          ResearchUnderWay },
        { "1316 raises a building; the later record of the level counts",
          BodyWriter(1316).u8(kBuilding).u32(kNow + 60), { "403 (int 4, float 60, float 1000)" },
          [](const InGameState& play) { EXPECT_EQ(play.myGuild.buildingInProgress, kBuilding); }, DevelopedGuild },
        { "1316 beyond the buildings keeps the duration", BodyWriter(1316).u8(20).u32(kNow + 60),
          { "403 (int 20, float 60, float 7)" }, {}, DevelopedGuild },
        { "325 sets the level and the attributes", BuildingFinish(kBuilding, 2), { "405 (int 4, int 2)" },
          [](const InGameState& play) {
              // The building gets level 2 and the construction ends: 20 is the number of buildings
              // and means none is in progress.
              EXPECT_EQ(play.myGuild.buildingLevels[kBuilding], 2);
              EXPECT_EQ(play.myGuild.buildingInProgress, 20);
              EXPECT_EQ(play.myGuild.buildTimeLeft, 0.0f);
              // Exact equality works here because 9.0f / 10 rounds to the same float as the
              // literal 0.9f.
              EXPECT_EQ(play.myGuild.guildAttrs[9], 0.9f);
          },
          [](InGameState& play) {
              play.myGuild.buildingInProgress = kBuilding;
              play.myGuild.buildTimeLeft = 5;
          } },
        { "325 beyond the buildings still reads the attributes", BuildingFinish(25, 2), { "405 (int 25, int 2)" },
          [](const InGameState& play) {
              // Building 25 has no level to set, but the ten floats after it are still read and
              // stored, so attribute 1 becomes 0.1.
              EXPECT_EQ(play.myGuild.guildAttrs[1], 0.1f);
              EXPECT_EQ(play.myGuild.buildingInProgress, 20);
          } },
        { "1306 changes nothing", BodyWriter(1306), { "404 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.myGuild.buildingInProgress, kBuilding); },
          [](InGameState& play) { play.myGuild.buildingInProgress = kBuilding; } },
        { "1007", BodyWriter(1007).u8(1), { "402 (int 1)" } },
        { "714", BodyWriter(714).u8(2), { "402 (int 2)" } },
        { "522", BodyWriter(522).u8(3), { "402 (int 3)" } },
        { "781", BodyWriter(781).u8(4), { "402 (int 4)" } },
        { "166", BodyWriter(166).u8(5), { "402 (int 5)" } },
        { "655", BodyWriter(655).u8(6), { "402 (int 6)" } },
        { "511 starts production", BodyWriter(511).u16(kProduct).u32(kNow + 40), { "407 (int 77, float 40, float 150)" },
          [](const InGameState& play) {
              // The stored time left is 40, from the end time. The 150 in the event is the full
              // duration from the product's record after the production share.
              EXPECT_EQ(play.myGuild.produceItem, kProduct);
              EXPECT_EQ(play.myGuild.produceTimeLeft, 40.0f);
          },
          DevelopedGuild },
        { "511 of a product without a record keeps the duration", BodyWriter(511).u16(kProduct + 1).u32(kNow + 40),
          { "407 (int 78, float 40, float 7)" }, {}, DevelopedGuild },
        { "671", BodyWriter(671).u16(kProduct), { "408 (int 77)" },
          [](const InGameState& play) {
              // Product 0 means nothing is being produced. The time left is cleared with it.
              EXPECT_EQ(play.myGuild.produceItem, 0);
              EXPECT_EQ(play.myGuild.produceTimeLeft, 0.0f);
          },
          [](InGameState& play) {
              play.myGuild.produceItem = kProduct;
              play.myGuild.produceTimeLeft = 3;
          } },
        { "849", BodyWriter(849), { "409 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.myGuild.produceItem, 0); },
          [](InGameState& play) { play.myGuild.produceItem = kProduct; } },
        { "362 takes a new quest set", BodyWriter(362).u16(kQuestSet), { "396 ()" },
          [](const InGameState& play) {
              // Taking a set copies its two quests and starts one progress value of 0 for each.
              // The 9 held before must be gone, or the progress would no longer line up with the
              // quests.
              EXPECT_EQ(play.guildQuests.setId, kQuestSet);
              EXPECT_EQ(play.guildQuests.quests.Count(), 2);
              EXPECT_EQ(Progress(play), (std::vector<uint32_t> { 0, 0 }));
              EXPECT_EQ(play.guildQuestsAllDone, 0);
          },
          [](InGameState& play) { play.guildQuests.progress.Push(9u); } },
        { "362 of an unknown set does nothing", BodyWriter(362).u16(6), {},
          [](const InGameState& play) { EXPECT_EQ(play.guildQuestsAllDone, 1); } },
        { "1262 restores the progress and leaves the flag", BodyWriter(1262).u16(kQuestSet).u8(2).u32(3).u32(1), {},
          [](const InGameState& play) {
              // The count on the wire says how many progress values follow. Unlike 362 this raises
              // no event and leaves the all-done flag at its starting value of 1.
              EXPECT_EQ(play.guildQuests.quests.Count(), 2);
              EXPECT_EQ(Progress(play), (std::vector<uint32_t> { 3, 1 }));
              EXPECT_EQ(play.guildQuestsAllDone, 1);
          } },
        { "1262 of an unknown set reads no progress", BodyWriter(1262).u16(6).u8(3), {},
          [](const InGameState& play) { EXPECT_TRUE(play.guildQuests.quests.IsEmpty()); } },
        { "925 completing the last quest", BodyWriter(925).u8(1).u32(2).u32(55), { "397 ()", "398 (int 1)", "399 ()" },
          [](const InGameState& play) {
              // The body holds the quest index, its new progress and the new value of resource 0.
              // Quest 1 goes from 1 to 2 and meets its need of 2, and quest 0 is already complete.
              // So 397 for the update is followed by 398 for the quest and 399 for the whole set.
              EXPECT_EQ(Progress(play), (std::vector<uint32_t> { 3, 2 }));
              EXPECT_EQ(play.guildQuestsAllDone, 1);
              EXPECT_EQ(play.myGuild.resources[0], 55u);
          },
          QuestsAt({ 3, 1 }) },
        { "925 repeating a complete quest finishes it again", BodyWriter(925).u8(0).u32(3).u32(55),
          { "397 ()", "398 (int 0)" }, [](const InGameState& play) { EXPECT_EQ(play.guildQuestsAllDone, 0); },
          QuestsAt({ 3, 0 }) },
        { "925 short of the count", BodyWriter(925).u8(0).u32(1).u32(55), { "397 ()" }, {}, QuestsAt({ 0, 2 }) },
        { "925 beyond the progress only keeps the value", BodyWriter(925).u8(2).u32(1).u32(55), {},
          [](const InGameState& play) {
              // Index 2 is past the two progress values, so nothing is written there and no event
              // is raised. The resource value at the end of the body is taken all the same.
              EXPECT_EQ(Progress(play), (std::vector<uint32_t> { 0, 0 }));
              EXPECT_EQ(play.myGuild.resources[0], 55u);
          },
          QuestsAt({ 0, 0 }) },
        { "925 beyond the quests counts but raises nothing", BodyWriter(925).u8(2).u32(1).u32(55), {},
          [](const InGameState& play) { EXPECT_EQ(Progress(play), (std::vector<uint32_t> { 3, 2, 1 })); },
          QuestsAt({ 3, 2, 0 }) },
        { "1031 accepted", BodyWriter(1031).u8(0), { "388 (int 0)" },
          [](const InGameState& play) { EXPECT_EQ(play.guildQuestsAllDone, 1); },
          [](InGameState& play) { play.guildQuestsAllDone = 0; } },
        { "1031 of result 2", BodyWriter(1031).u8(2), { "388 (int 2)" },
          [](const InGameState& play) { EXPECT_EQ(play.guildQuestsAllDone, 0); } },
        { "1031 of another result leaves the flag", BodyWriter(1031).u8(1), { "388 (int 1)" },
          [](const InGameState& play) { EXPECT_EQ(play.guildQuestsAllDone, 0); },
          [](InGameState& play) { play.guildQuestsAllDone = 0; } },
        { "578", BodyWriter(578), { "370 ()" }, [](const InGameState& play) { EXPECT_EQ(play.guildQuestsAllDone, 1); },
          [](InGameState& play) { play.guildQuestsAllDone = 0; } },
        { "23", BodyWriter(23).u8(1), { "400 (int 1)" } },
        { "1162", BodyWriter(1162).u8(2), { "368 (int 2)" } },
    });
    return cases;
}

// Runs the rows in table order. The expected events belong to the row, so a failure points at one
// message and one situation.
TEST_F(GuildDevelopmentMessages, EveryCaseOfTheTechnicsBuildingsProductionAndQuests)
{
    for (const HandlerCase& row : GuildDevelopmentCases())
        Run(row);
}
