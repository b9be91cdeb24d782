/*
 * Checks that the installed region change report fires interface event 315 with the region's name
 * and its rule, also for an empty name and rule -1.
 */
#include "EventRecording.h"
#include "GameSeams.h"
#include "KGameEngine.h"
#include "KName.h"
#include "KRegionMap.h"

#include <gtest/gtest.h>

namespace {

TEST(RegionChangeEvent, TheRegionMapsChangesReachTheInterfaceWithNameAndRule)
{
    InitNames();
    RegisterGameClasses();
    // Installing a report returns the one before it, so null is put in for a moment to get hold of
    // the game's own, which goes back at once.
    RegionChangeReport installed = InstallRegionChangeReport(nullptr);
    InstallRegionChangeReport(installed);
    ASSERT_NE(installed, nullptr);
    FiredGameEvents().clear();

    installed(KString("Town"), 3);
    installed(KString(), -1);

    ASSERT_EQ(FiredGameEvents().size(), 2u);
    const FiredGameEvent& entered = FiredGameEvents()[0];
    EXPECT_EQ(entered.id, 315);
    ASSERT_EQ(entered.args.size(), 2u);
    EXPECT_EQ(entered.args[0].type, EventArg::String);
    EXPECT_EQ(entered.texts[0], "Town");
    EXPECT_EQ(entered.args[1].type, EventArg::Int);
    EXPECT_EQ(entered.args[1].value.i, 3);
    const FiredGameEvent& left = FiredGameEvents()[1];
    ASSERT_EQ(left.args.size(), 2u);
    EXPECT_EQ(left.texts[0], "");
    EXPECT_EQ(left.args[1].value.i, -1);
    FiredGameEvents().clear();
    ShutdownNames();
}

} // namespace
