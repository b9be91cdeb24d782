#pragma once
// SceneLight: one light as the scene renderer hands it to the draws. The
// renderer makes point lights from actors with a light and directional ones
// from the day time; a draw reads them through a list of pointers, where a
// null entry is no light.

#include "KValueStructs.h"
#include "KVector.h"

#include <cstdint>

enum ESceneLightType : int32_t {
    SLT_Directional = 0,
    SLT_Point = 1,
};

struct SceneLight {
    // Non-zero is a point light.
    int32_t type { SLT_Directional };
    KVector location {};
    float radius { 0 };
    // Directional lights only.
    KVector direction {};
    KColor color {};
    KColor specColor {};
};
