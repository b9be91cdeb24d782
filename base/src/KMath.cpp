#include "KMath.h"

#include "PlatClock.h"

#include <cmath>

float SineTable[kSineTableSize];
uint64_t StartupTimeStamp = 0;

namespace {

// One generator state per thread; 1 is the state of a thread never seeded.
thread_local uint32_t t_randomState = 1;

// Fills the table before main so it is never read empty.
[[maybe_unused]] const bool s_sineTableBuilt = (BuildSineTable(), true);

} // namespace

void InitMathTables()
{
    StartupTimeStamp = plat::Clock().CycleCounter();
    KSeedRandom(uint32_t(StartupTimeStamp));
    BuildSineTable();
}

void BuildSineTable()
{
    // The step is the double pi/16384; product and sine in extended precision.
    const long double step = 0.00019174759848570515;
    for (int i = 0; i < kSineTableSize; ++i)
        SineTable[i] = float(sinl(i * 2 * step));
}

void KSeedRandom(uint32_t seed)
{
    t_randomState = seed;
}

int32_t KRand()
{
    t_randomState = t_randomState * 214013u + 2531011u;
    return int32_t((t_randomState >> 16) & 0x7FFF);
}
