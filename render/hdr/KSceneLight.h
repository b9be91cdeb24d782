#pragma once
// SceneLight: one light of the scene's light lists, made by the scene
// renderer's passes and read by every lit draw. A light list is a KArray of
// pointers to these; an entry may be null (the passes hand (sun, null) to
// say "one light, no second").

#include "KArray.h"
#include "KVector.h"

#include <cstdint>

enum ESceneLightType : int32_t {
    SLT_Directional = 0,
    SLT_Point = 1,
};

struct SceneLight {
    int32_t type { SLT_Directional };
    KVector location {};
    float radius { 0 };
    KVector direction {};
    float color[4] {};
    float specColor[4] {};
};

using KSceneLightList = KArray<SceneLight*>;
