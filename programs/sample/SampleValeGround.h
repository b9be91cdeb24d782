#pragma once
// The shape of the sample vale, shared by the world writer (its terrain) and
// the interface writer (its map picture), so the map shows the ground the
// level has.

#include <cmath>

// The grid: 2 x 2 sectors of 32 units (x and y from -32 to 32).
constexpr double kValeMin = -32;
constexpr double kValeMax = 32;
constexpr double kValeWaterHeight = 0.2;

// The ground height in world units: a vale whose sides rise toward the
// edges of the grid (so that no view sees past the terrain), a gentle hill
// to the north-west and, south-east of the middle, a pool whose bottom lies
// below the water. The pool stays inside its sector (x 0..32, y -32..0),
// which holds the water.
inline double ExactHeight(double x, double y)
{
    const double hillX = x + 12, hillY = y - 14;
    const double poolX = x - 6, poolY = y + 5;
    const double edge = std::fmax(std::fabs(x), std::fabs(y));
    const double rise = std::fmin(std::fmax((edge - 18.0) / 14.0, 0.0), 1.0);
    return 1.0 + 7.0 * std::exp(-(hillX * hillX + hillY * hillY) / 180.0) + 7.0 * rise * rise
        - 3.5 * std::exp(-(poolX * poolX + poolY * poolY) / 12.0);
}
