#pragma once
// The engine's small value types as registered struct types, so that members
// of these kinds can be declared as properties, saved, shown and set from
// text member by member (camLocation.x, texRect.left).
//
// KVector, KRotator and KColor come from KVector.h and KQuat from KMatrix.h;
// the others are plain records defined here. Every type's memory is exactly
// its members in declaration order. Default construction sets nothing; a
// value built through its struct type is zeroed first, then KBox becomes the
// tiny box around the origin and KQuat (0, 0, 0, 0). A member of an object
// takes its class default instead, all zero unless a class file sets it.

#include "KMatrix.h"
#include "KStruct.h"
#include "KVector.h"

#include <cstdint>

// Two floats: a texture pan, scale or translation.
struct KVector2 {
    float u, v;
};

// An axis-aligned box; the struct type builds it as the box of almost no
// extent around the origin, never an inverted one.
struct KBox {
    KVector min, max;
};

struct KSphere {
    KVector center;
    float radius;
};

// A screen position in pixels.
struct KPoint {
    int32_t x, y;
};

// A screen or texture rectangle in pixels.
struct KRect {
    int32_t left, top, right, bottom;
};

// A texture rectangle and the border rectangle drawn around it.
struct KFramedRect {
    KRect texRect, border;
};

// The half extent of the box the KBox struct type builds: the 32-bit float
// nearest to 0.00001.
constexpr float kTinyBoxExtent = 0.00001f;

K_STRUCT_TYPE(KVector);
K_STRUCT_TYPE(KVector2);
K_STRUCT_TYPE(KRotator);
K_STRUCT_TYPE(KBox);
K_STRUCT_TYPE(KSphere);
K_STRUCT_TYPE(KPoint);
K_STRUCT_TYPE(KRect);
K_STRUCT_TYPE(KColor);
K_STRUCT_TYPE(KQuat);
K_STRUCT_TYPE(KFramedRect);

// Touches every accessor above; part of the engine's registration list.
void RegisterValueStructs();
