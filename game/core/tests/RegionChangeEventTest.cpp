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
    EXPECT_EQ(entered.args[0].kind, EventArg::String);
    EXPECT_STREQ(entered.args[0].text.Text(), "Town");
    EXPECT_EQ(entered.args[1].kind, EventArg::Integer);
    EXPECT_EQ(entered.args[1].integer, 3);
    const FiredGameEvent& left = FiredGameEvents()[1];
    ASSERT_EQ(left.args.size(), 2u);
    EXPECT_TRUE(left.args[0].text.IsEmpty());
    EXPECT_EQ(left.args[1].integer, -1);
    FiredGameEvents().clear();
    ShutdownNames();
}

} // namespace
