/*
 * Supplies time through a replaceable clock layer. The system clock takes its counters from the
 * monotonic clock, which setting the wall clock does not move, and its calendar fields from the
 * wall clock in local time. Both clocks pass their calendar results through ToFields.
 */
#include "PlatClock.h"

#include "PlatLayerSlot.h"

#include <cerrno>
#include <ctime>
#include <sched.h>

namespace plat {

namespace {

int64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A null calendar means the conversion failed, and the fields are left untouched. The C library
// counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
bool ToFields(const tm* calendar, LocalTime& fields)
{
    if (!calendar)
        return false;
    fields.year = calendar->tm_year + 1900;
    fields.month = calendar->tm_mon + 1;
    fields.dayOfWeek = calendar->tm_wday;
    fields.day = calendar->tm_mday;
    fields.hour = calendar->tm_hour;
    fields.minute = calendar->tm_min;
    fields.second = calendar->tm_sec;
    return true;
}

} // namespace

using ClockSlot = LayerSlot<ClockLayer, SystemClock>;

ClockLayer& Clock()
{
    return ClockSlot::Instance().Get();
}

std::unique_ptr<ClockLayer> InstallClock(std::unique_ptr<ClockLayer> layer)
{
    return ClockSlot::Instance().Install(std::move(layer));
}

int64_t SystemClock::Counter()
{
    return MonotonicNanoseconds();
}

uint32_t SystemClock::TickCount()
{
    // The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
    return uint32_t(MonotonicNanoseconds() / 1000000);
}

uint32_t SystemClock::MillisecondCounter()
{
    return uint32_t(MonotonicNanoseconds() / 1000000);
}

void SystemClock::Sleep(uint32_t milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec wait { time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000 };
    // An interrupted nanosleep stores the time still to wait back into wait, so the loop sleeps
    // only the remainder.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

LocalTime SystemClock::Now()
{
    LocalTime fields;
    time_t now = time(nullptr);
    tm calendar;
    ToFields(localtime_r(&now, &calendar), fields);
    return fields;
}

bool SystemClock::SplitLocal(int64_t time, LocalTime& fields)
{
    time_t value = time_t(time);
    tm calendar;
    return ToFields(localtime_r(&value, &calendar), fields);
}

uint64_t SystemClock::CycleCounter()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_ia32_rdtsc();
#else
    return uint64_t(MonotonicNanoseconds());
#endif
}

bool FakeClock::SplitLocal(int64_t time, LocalTime& fields)
{
    time_t value = time_t(time);
    tm calendar;
    // Splits as UTC, so the fields do not depend on the time zone of the machine.
    return ToFields(gmtime_r(&value, &calendar), fields);
}

} // namespace plat
