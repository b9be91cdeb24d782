#pragma once
// SceneLight: one light of the scene's light lists, as the scene renderer
// collects them and the mesh and particle draws read them.

#include "KVector.h"

#include <cstdint>

struct SceneLight {
    // Non-zero: a point light at `position` reaching `radius`; zero: a
    // directional light along `direction`.
    int32_t kind { 0 };
    KVector position {};
    float radius { 0 };
    KVector direction {};
    KColor color {};
    KColor specularColor {};
};
