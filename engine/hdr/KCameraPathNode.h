#pragma once
// KCameraPathNode: one camera position of a camera flight. scale is the
// node's time as a fraction of the whole flight (0 to 1); a path lists its
// nodes in rising time.

#include "KValueStructs.h"

struct KCameraPathNode {
    float scale;
    KVector location;
    KRotator rotation;
};
static_assert(sizeof(KCameraPathNode) == 28);

K_STRUCT_TYPE(KCameraPathNode);
