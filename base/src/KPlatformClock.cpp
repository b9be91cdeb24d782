// Clocks and time over the clock layer.
#include "KPlatform.h"

#include "PlatClock.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The high-resolution clock, started by GatherSystemInfo.
struct HighResClock {
    int64_t frequency { 1 };
    int64_t startValue { 0 };
    uint32_t startTick { 0 };
    int64_t previousOffset { 0 };
    bool started { false };
};
HighResClock gHighRes;

// The application clock.
bool gAppClockStarted = false;
uint32_t gAppPreviousCounter = 0;
double gAppSeconds = 0.0;

// elapsed × 1000 / frequency without the overflow of the plain product.
uint32_t CountsToMilliseconds(int64_t elapsed, int64_t frequency)
{
    int64_t whole = elapsed / frequency;
    int64_t rest = elapsed % frequency;
    return uint32_t(uint64_t(whole * 1000 + rest * 1000 / frequency));
}

} // namespace

// The counter is system-wide here, so the original's binding of the thread
// to one processor while reading it has no counterpart.
void StartHighResClock()
{
    plat::ClockLayer& clock = plat::Clock();
    gHighRes.frequency = clock.CounterFrequency() > 0 ? clock.CounterFrequency() : 1;
    gHighRes.startValue = clock.Counter();
    gHighRes.startTick = clock.TickCount();
    gHighRes.previousOffset = 0;
    gHighRes.started = true;
}

double GetHighResTime()
{
    // Read before start-up (a test, a tool): the clock starts here instead
    // of counting from a zero start value.
    if (!gHighRes.started)
        StartHighResClock();
    plat::ClockLayer& clock = plat::Clock();
    int64_t elapsed = clock.Counter() - gHighRes.startValue;
    uint32_t ms = CountsToMilliseconds(elapsed, gHighRes.frequency);
    int32_t drift = int32_t(gHighRes.startTick + ms - clock.TickCount());
    if (drift < -100 || drift > 100) {
        int64_t correction = int64_t(drift) * gHighRes.frequency / 1000;
        // A forward leap is taken back only as far as the last reading.
        int64_t sincePrevious = elapsed - gHighRes.previousOffset;
        if (correction > sincePrevious)
            correction = sincePrevious;
        gHighRes.startValue += correction;
        elapsed -= correction;
        ms = CountsToMilliseconds(elapsed, gHighRes.frequency);
    }
    gHighRes.previousOffset = elapsed;
    return double(ms) * 0.001;
}

double GetAppTime()
{
    uint32_t counter = plat::Clock().MillisecondCounter();
    if (!gAppClockStarted) {
        gAppClockStarted = true;
        gAppPreviousCounter = counter;
        return 0.0;
    }
    gAppSeconds += double(uint32_t(counter - gAppPreviousCounter)) * 0.001;
    gAppPreviousCounter = counter;
    return gAppSeconds;
}

void SleepSeconds(float seconds)
{
    float milliseconds = seconds * 1000.0f;
    // Negative or absurd times yield instead of sleeping for ever.
    uint32_t whole = milliseconds > 0.0f && milliseconds < 4294967040.0f ? uint32_t(milliseconds) : 0;
    plat::Clock().Sleep(whole);
}

namespace {

void SpreadFields(const plat::LocalTime& fields, int32_t& year, int32_t& month, int32_t& dayOfWeek,
                  int32_t& day, int32_t& hour, int32_t& minute, int32_t& second)
{
    year = fields.year;
    month = fields.month;
    dayOfWeek = fields.dayOfWeek;
    day = fields.day;
    hour = fields.hour;
    minute = fields.minute;
    second = fields.second;
}

} // namespace

void GetLocalTimeFields(int32_t& year, int32_t& month, int32_t& dayOfWeek, int32_t& day,
                        int32_t& hour, int32_t& minute, int32_t& second)
{
    SpreadFields(plat::Clock().Now(), year, month, dayOfWeek, day, hour, minute, second);
}

void SplitTime(int64_t time, int32_t& year, int32_t& month, int32_t& dayOfWeek, int32_t& day,
               int32_t& hour, int32_t& minute, int32_t& second)
{
    plat::LocalTime fields;
    if (time >= 0 && !plat::Clock().SplitLocal(time, fields))
        fields = plat::LocalTime();
    SpreadFields(fields, year, month, dayOfWeek, day, hour, minute, second);
}

KString FormatShortDateTime()
{
    int32_t year, month, dayOfWeek, day, hour, minute, second;
    GetLocalTimeFields(year, month, dayOfWeek, day, hour, minute, second);
    char buffer[1024];
    FormatInto(buffer, sizeof buffer, "%d/%d %d:%d", month, day, hour, minute);
    return KString(buffer);
}

int32_t FormatInto(char* buffer, int32_t size, const char* format, ...)
{
    if (!buffer || size <= 0)
        return 0;
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(buffer, size_t(size), format, arguments);
    va_end(arguments);
    if (length < 0) {
        buffer[0] = 0;
        return 0;
    }
    return length < size ? length : size - 1;
}
