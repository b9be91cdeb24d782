#pragma once
// The unit property descriptors are global and no reset empties them: tests
// that load the unit property table put them back as they were built.

#include "UnitPropertyDescs.h"

#include <algorithm>
#include <vector>

// Call before and after each such test: the first call, made before any
// load, keeps the descriptors as built.
inline void RestoreUnitPropertyDescs()
{
    static const std::vector<UnitPropertyDesc> asBuilt(UnitPropertyDescs().begin(), UnitPropertyDescs().end());
    std::copy(asBuilt.begin(), asBuilt.end(), UnitPropertyDescs().begin());
}
