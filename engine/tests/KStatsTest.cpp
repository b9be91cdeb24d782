// Frame statistics: the fixed counter set, the "stat" switches and the
// display drawn on the canvas.
#include "CanvasTesting.h"
#include "KStats.h"

#include <algorithm>
#include <string>

namespace {

// Keeps the order of registration, so the tests can compare the whole list at once.
std::vector<std::string> ShownGroups(KStats& stats)
{
    std::vector<std::string> names;
    for (const KStatGroup& group : stats.groups) {
        if (group.shown)
            names.push_back(group.name.Text());
    }
    return names;
}

TEST(KStats, RegistersFiveGroupsInOrderAndOnlyOnce)
{
    KStats stats;
    stats.RegisterCounters();
    // The second call must add nothing; otherwise the list below would hold each group twice.
    stats.RegisterCounters();
    std::vector<std::string> expected { "Global", "Level", "Client", "LevelRender", "Physics" };
    EXPECT_EQ(ShownGroups(stats), expected);
    const int32_t counts[] = { 2, 4, 19, 25, 1 };
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(stats.groups[i].counters.Count(), counts[i]) << expected[size_t(i)];
    EXPECT_FALSE(stats.display);
    KStatCounter* state = stats.FindGroup("Client")->FindCounter("drawStateGUIText");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->indent, 4);
}

TEST(KStats, CountersFormatTheirKind)
{
    KStats stats;
    stats.RegisterCounters();
    // A negative frame time is shown as 0.000, as the first case expects.
    stats.frame = -0.5f;
    stats.fps = 60;
    stats.visTriNum = 1234;
    stats.clientCycles = 0.25;
    struct Case {
        const char* group;
        const char* counter;
        const char* text;
    };
    const Case cases[] = {
        { "Global", "frame", "frame 0.000" },
        { "Global", "fps", "fps 60" },
        { "LevelRender", "visTriNum", "visTriNum 1234" },
        { "Client", "cycles", "cycles 0.250000" },
        { "Level", "cycles", "cycles 0.000000" },
    };
    // "cycles" exists in both Client and Level, so a counter is looked up inside its group. Only
    // Client's was set, and the Level one must still read zero.
    for (const Case& c : cases)
        EXPECT_STREQ(stats.FindGroup(c.group)->FindCounter(c.counter)->Format().Text(), c.text);
    stats.frame = 1.0f / 3.0f;
    // The counter reads the field at the moment of formatting, so a new value shows without
    // registering again.
    EXPECT_STREQ(stats.FindGroup("Global")->FindCounter("frame")->Format().Text(), "frame 0.333");
}

TEST(KStats, StatSwitchesTheDisplayGroupsAndCounters)
{
    KStats stats;
    stats.RegisterCounters();
    // Empty text flips the whole display and leaves the groups as they are. Null does the same at
    // the end of the test.
    EXPECT_EQ(stats.Toggle(""), 0);
    EXPECT_TRUE(stats.display);
    stats.Toggle("Client");
    EXPECT_EQ(ShownGroups(stats), (std::vector<std::string> { "Global", "Level", "LevelRender", "Physics" }));
    stats.Toggle("Client draw");
    // Client was hidden above, so this shows it again. The switch of its "draw" counter was
    // flipped in between and survives, since group and counter keep separate switches.
    stats.Toggle("Client");
    KStatGroup* client = stats.FindGroup("Client");
    EXPECT_TRUE(client->shown);
    EXPECT_FALSE(client->FindCounter("draw")->shown);
    // Counter names must match in full: hiding "draw" leaves "drawBeginCycles" shown.
    EXPECT_TRUE(client->FindCounter("drawBeginCycles")->shown);
    stats.Toggle("Client cycles");
    EXPECT_FALSE(client->FindCounter("cycles")->shown);
    EXPECT_TRUE(stats.FindGroup("Level")->FindCounter("cycles")->shown);
    stats.Toggle(nullptr);
    EXPECT_FALSE(stats.display);
}

TEST(KStats, UnknownAndWronglyCasedNamesChangeNothing)
{
    KStats stats;
    stats.RegisterCounters();
    // Group and counter names both depend on letter case. A known group with an unknown counter
    // must not fall back to switching the group, and the display must not flip either.
    for (const char* text : { "Nothing", "client", "Level nothing", "Level Cycles", "global fps" })
        EXPECT_EQ(stats.Toggle(text), 0) << text;
    for (const KStatGroup& group : stats.groups) {
        EXPECT_TRUE(group.shown);
        for (const KStatCounter* counter : group.counters)
            EXPECT_TRUE(counter->shown) << counter->name.Text();
    }
    EXPECT_FALSE(stats.display);
}

TEST(KStats, ProgramRegistryStartsEmptyAndHidden)
{
    ASSERT_NE(TheStats, nullptr);
    EXPECT_FALSE(TheStats->display);
}

TEST_F(CanvasTest, TheEngineCommandStatSwitchesTheProgramRegistry)
{
    bool before = TheStats->display;
    EXPECT_TRUE(engine->Exec("stat"));
    // This registry is shared by the whole program, so the test compares with the state it found
    // and sends the command twice to put it back.
    EXPECT_NE(TheStats->display, before);
    EXPECT_TRUE(engine->Exec("stat"));
    EXPECT_EQ(TheStats->display, before);
}

TEST_F(CanvasTest, StatisticsDrawShownLinesGreenOverYellowThenZeroEverything)
{
    KStats stats;
    stats.RegisterCounters();
    stats.Toggle("");
    // Hides four groups, then the fps counter, so that just the "Global" title and the "frame"
    // line are left to draw.
    for (const char* group : { "Level", "Client", "LevelRender", "Physics" })
        stats.Toggle(group);
    stats.Toggle("Global fps");
    stats.frame = -0.5f;
    stats.fps = 60;
    // Belongs to the check at the end: a value that is not drawn must be reset too.
    stats.presentCycles = 2.0;
    {
        KCanvas canvas(draw, *client);
        stats.DrawGroup(canvas);
        // The display flushes its own lines.
        EXPECT_EQ(CallsNamed("DrawScreenQuads").size(), 2u);
    }
    // Counted once more after the canvas is gone, to show that its end draws nothing a second
    // time.
    auto draws = CallsNamed("DrawScreenQuads");
    ASSERT_EQ(draws.size(), 2u);
    // "Global" in font 2 at the top, then "frame 0.000" in font 1 one line
    // (font 2's height) lower, indented by two lines.
    EXPECT_EQ(draws[0]->texture, client->ftFonts[2].texture);
    EXPECT_EQ(draws[1]->texture, client->ftFonts[1].texture);
    auto title = VerticesOf<KScreenVertex>(*draws[0]);
    auto line = VerticesOf<KScreenVertex>(*draws[1]);
    // Four vertices per character: "Global" has 6 and "frame 0.000" has 11, the blank included.
    ASSERT_EQ(title.size(), 6u * 4u);
    ASSERT_EQ(line.size(), 11u * 4u);
    EXPECT_FLOAT_EQ(title[0].y, 0);
    EXPECT_EQ(title[0].color, 0xFF00FF00u);
    // Vertex 0 is at the top in green and vertex 3 has the yellow of the lower edge, so the colour
    // fades down each character.
    EXPECT_EQ(title[3].color, 0xFFFFFF00u);
    // Indent 1 times the line height 16 times 2, plus 1, puts the line at x = 33.
    EXPECT_FLOAT_EQ(line[0].x, 1 * 16 * 2 + 1);
    EXPECT_FLOAT_EQ(line[0].y, 16);
    // Drawing ends the frame for the counters: they go back to zero so the next frame starts its
    // own sums.
    EXPECT_EQ(stats.frame, 0.0f);
    EXPECT_EQ(stats.fps, 0);
    EXPECT_EQ(stats.presentCycles, 0.0);
}

TEST_F(CanvasTest, HiddenStatisticsDrawNothingButStillZero)
{
    KStats stats;
    stats.RegisterCounters();
    stats.visTriNum = 9;
    {
        KCanvas canvas(draw, *client);
        stats.DrawGroup(canvas);
    }
    EXPECT_TRUE(CallsNamed("DrawScreenQuads").empty());
    // The reset does not depend on the display being on. Otherwise the counters would go on
    // growing while hidden and show a false total when switched on.
    EXPECT_EQ(stats.visTriNum, 0);
}

} // namespace
