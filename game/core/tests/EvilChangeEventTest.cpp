/*
 * Takes the installed evil look report, calls it with both states and checks that each arrives as
 * one game event.
 */
#include "EventRecording.h"
#include "GameSeams.h"
#include "KGameEngine.h"
#include "KName.h"
#include "KUnit.h"

#include <gtest/gtest.h>

namespace {

TEST(EvilChangeEvent, AUnitsEvilLookReachesTheInterfaceWithItsState)
{
    InitNames();
    RegisterGameClasses();
    // Installing returns the function it replaces, so null goes in just long enough to learn the
    // installed one, which is put straight back.
    EvilChangeReport installed = InstallEvilChangeReport(nullptr);
    InstallEvilChangeReport(installed);
    ASSERT_NE(installed, nullptr);
    FiredGameEvents().clear();

    installed(true);
    installed(false);

    ASSERT_EQ(FiredGameEvents().size(), 2u);
    for (int32_t k = 0; k < 2; ++k) {
        const FiredGameEvent& fired = FiredGameEvents()[k];
        EXPECT_EQ(fired.id, 824);
        ASSERT_EQ(fired.args.size(), 1u);
        EXPECT_EQ(fired.args[0].type, EventArg::Bool);
        EXPECT_EQ(fired.args[0].value.b, k == 0);
    }
    FiredGameEvents().clear();
    ShutdownNames();
}

} // namespace
