/*
 * Checks that a fake sleep is recorded without delay and moves the fake time only when
 * sleepAdvances is set.
 */
#include "PlatClock.h"

#include <gtest/gtest.h>

namespace {

TEST(FakeClock, ARecordingSleeperCanMoveTheClockOn)
{
    plat::FakeClock clock;
    clock.milliseconds = 0xFFFFF000u;
    clock.Sleep(3000);
    EXPECT_EQ(clock.milliseconds, 0xFFFFF000u) << "by default a sleep only records";

    clock.sleepAdvances = true;
    clock.Sleep(5000);
    // The millisecond counter is 32-bit and wraps.
    EXPECT_EQ(clock.milliseconds, 0xFFFFF000u + 5000u);
    // Only the second sleep counts, as the first came before the switch.
    EXPECT_EQ(clock.tickCount, 5000u);
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t> { 3000, 5000 }));
}

} // namespace
