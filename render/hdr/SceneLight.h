#pragma once
// SceneLight: one light of the scene's light lists. The scene renderer makes
// the records for each pass; the drawing code only reads them. A light list
// is a KArray of pointers to records, and an entry may be null.

#include "KArray.h"
#include "KVector.h"

#include <cstdint>

struct SceneLight {
    // 0 a directional light; anything else a point light.
    int32_t type { 0 };
    KVector location {};
    float radius { 0 };
    KVector direction {};
    KColor color {};
    KColor specColor {};
};

using SceneLightList = KArray<SceneLight*>;
