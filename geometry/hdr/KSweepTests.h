#pragma once
// The triangle tests shared by the terrain and the static-mesh collision: a
// box swept along a segment against one triangle (separating axes, one axis
// at a time) and a line through a triangle.
//
// Axes are not normalised: every projection on an axis is scaled by its
// length, the box's projected radius included, so the times come out right.

#include "KVector.h"

// One axis of a swept separating-axis test. a and b are the projections of
// the box centre's start and end on n, r the box's projected radius. Moves
// tEnter up (setting normal to the axis, facing the start) and tExit down;
// false when the axis separates the box from the triangle for the whole
// sweep.
bool SweepTriangleTest(const KVector& n, const KVector& A, const KVector& B, const KVector& C, float a, float b,
                       float r, float* tEnter, KVector* normal, float* tExit);

// A box of half sizes h along the axes a0, a1 and a2 swept from start to
// end against the triangle ABC. On a hit at or after the start and no later
// than the incoming time, sets time and the (unnormalised) axis of the
// latest entry into normal and answers true. A box that already overlaps
// the triangle at the start does not hit it.
bool SweepBoxTriangle(const KVector& A, const KVector& B, const KVector& C, const KVector& start,
                      const KVector& end, const KVector& h, const KVector& a0, const KVector& a1,
                      const KVector& a2, float* time, KVector* normal);

// The point where the line through origin along direction (both ways, no
// bound on the distance) crosses the triangle ABC, from either side. False
// when the line is parallel to the triangle or misses it.
bool RayTriangleIntersect(const KVector& A, const KVector& B, const KVector& C, const KVector& origin,
                          const KVector& direction, KVector* point);
