#pragma once
// Scalar helpers, random numbers and the sine table.
//
// Angles are integers of 65536 units to the turn. Sines and cosines come from
// SineTable (one entry per 4 units, no interpolation); every integer is a
// valid angle because the lookup masks its index.
//
// Random numbers are the classic 15-bit generator (0 to 32767) with one state
// per thread. Start-up seeds the main thread's state once from the
// time-stamp counter; any other thread starts from the generator's default
// seed 1, as an unseeded thread did on the original platform.

#include <cstdint>

// Start-up step: seeds the random numbers from the time-stamp counter, then
// builds the sine table.
void InitMathTables();

// Angles
constexpr int32_t kAnglesPerTurn = 65536;
constexpr int32_t kSineTableSize = 16384;
// Radians to angle units: 65536 / (2 pi).
constexpr double kRadiansToAngle = 10430.378350470453;
// Angles from vectors: radians times 65535 / (2 pi), truncated.
constexpr double kRadiansTo16Bit = 10430.219195527361;

// Entry i is sin(2 pi i / 16384). Also built before main, so code that runs
// without the start-up (tools, tests) never reads an empty table.
extern float SineTable[kSineTableSize];
void BuildSineTable();

inline float LookupSin(int32_t angle)
{
    return SineTable[(uint32_t(angle) >> 2) & (kSineTableSize - 1)];
}

// Unsigned arithmetic: the quarter-turn offset wraps instead of overflowing.
inline float LookupCos(int32_t angle)
{
    return SineTable[((uint32_t(angle) + 16384u) >> 2) & (kSineTableSize - 1)];
}

// Scalar helpers
// low when x < low, otherwise high when x > high, otherwise x: a low above
// high wins for values below it.
inline float Clamp(float x, float low, float high)
{
    return x < low ? low : (x > high ? high : x);
}
inline float FMax(float a, float b) { return a > b ? a : b; }
inline float FMin(float a, float b) { return a > b ? b : a; }

// Random numbers
constexpr int32_t kRandMax = 32767;
// 1/32767 as a float: 32767 * kRandScale is exactly 1.
constexpr float kRandScale = 3.0518509e-05f;

// The next integer 0..32767 of the calling thread's generator.
int32_t KRand();
// Seeds the calling thread's generator (the platform's srand).
void KSeedRandom(uint32_t seed);
// A random float from 0 to 1 inclusive.
inline float FRand() { return float(KRand()) * kRandScale; }

// The time-stamp counter as read for the seed; the system-information step
// reuses it for its processor-speed timing.
extern uint64_t StartupTimeStamp;
