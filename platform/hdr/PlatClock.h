#pragma once
// Clocks, sleeping and the local time, in place of the system's counters.
//
// The system clock reads CLOCK_MONOTONIC for both the performance counter
// (1e9 counts a second) and the tick count, so the two never drift on
// Linux. FakeClock lets tests set every source by hand, also backwards and
// near the 32-bit wrap, and records the sleeps asked for.

#include <cstdint>
#include <memory>
#include <vector>

namespace plat {

// Local calendar fields: month 1 to 12, dayOfWeek 0 = Sunday.
struct LocalTime {
    int32_t year { 1900 };
    int32_t month { 1 };
    int32_t dayOfWeek { 0 };
    int32_t day { 0 };
    int32_t hour { 0 };
    int32_t minute { 0 };
    int32_t second { 0 };
    bool operator==(const LocalTime&) const = default;
};

class ClockLayer {
public:
    virtual ~ClockLayer() = default;

    // The performance counter and its counts per second.
    virtual int64_t CounterFrequency() = 0;
    virtual int64_t Counter() = 0;
    // Milliseconds since the system started (32-bit, wraps).
    virtual uint32_t TickCount() = 0;
    // The multimedia millisecond counter (32-bit, wraps).
    virtual uint32_t MillisecondCounter() = 0;
    // Sleeps; 0 yields the rest of the time slice.
    virtual void Sleep(uint32_t milliseconds) = 0;
    virtual LocalTime Now() = 0;
    // Seconds since 1970 as local time; false when the system cannot convert.
    virtual bool SplitLocal(int64_t time, LocalTime& fields) = 0;
    // A fast-changing 64-bit count for seeding random numbers.
    virtual uint64_t CycleCounter() = 0;
};

// The layer in use: the system's clock until another is installed.
ClockLayer& Clock();
// Installs a layer (null restores the system's); returns the old one.
std::unique_ptr<ClockLayer> InstallClock(std::unique_ptr<ClockLayer> layer);

class SystemClock final : public ClockLayer {
public:
    int64_t CounterFrequency() override { return 1000000000; }
    int64_t Counter() override;
    uint32_t TickCount() override;
    uint32_t MillisecondCounter() override;
    void Sleep(uint32_t milliseconds) override;
    LocalTime Now() override;
    bool SplitLocal(int64_t time, LocalTime& fields) override;
    uint64_t CycleCounter() override;
};

// Every source is a plain field that tests set. Sleep records the wait and
// advances nothing, unless sleepAdvances is set: then it moves the clock on
// as Advance does, so code that waits seconds runs in no real time.
// SplitLocal works in UTC so results do not depend on the machine.
class FakeClock final : public ClockLayer {
public:
    bool sleepAdvances { false };
    int64_t frequency { 1000000 };
    int64_t counter { 0 };
    uint32_t tickCount { 0 };
    uint32_t milliseconds { 0 };
    LocalTime now;
    uint64_t cycles { 0 };
    std::vector<uint32_t> sleeps;

    int64_t CounterFrequency() override { return frequency; }
    int64_t Counter() override { return counter; }
    uint32_t TickCount() override { return tickCount; }
    uint32_t MillisecondCounter() override { return milliseconds; }
    void Sleep(uint32_t ms) override
    {
        sleeps.push_back(ms);
        if (sleepAdvances)
            Advance(ms);
    }
    LocalTime Now() override { return now; }
    bool SplitLocal(int64_t time, LocalTime& fields) override;
    uint64_t CycleCounter() override { return cycles; }

    // Moves counter, tick count and millisecond counter on together.
    void Advance(uint32_t ms)
    {
        counter += int64_t(ms) * frequency / 1000;
        tickCount += ms;
        milliseconds += ms;
    }
};

} // namespace plat
