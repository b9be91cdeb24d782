#pragma once
// The force marker of each profession: the icon an anonymous unit of a
// force shows over its head. No table file names them yet, so the list is
// empty until the game's set-up appends to it; the drawing then shows the
// force's text alone.

#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

struct ForceMarkerInfo {
    int32_t profession { 0 };
    // The icon texture's object path.
    KString path;
};

extern RecordList<ForceMarkerInfo> ForceMarkerList;

// The icon path of the first record of that profession; empty when none.
const KString& GetForceMarkerPath(int32_t profession);
