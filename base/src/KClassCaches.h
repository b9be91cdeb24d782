#pragma once
// What a class descriptor works out on first use, kept out of KClass.h.

#include "KStoredLayout.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

struct KClassCaches {
    // How its objects' data blocks are written and read (KStoredLayout::Of).
    std::once_flag storedLayoutOnce;
    std::unique_ptr<KStoredLayout> storedLayout;
    // The bytes its members' values take in an instance, as ordered and
    // merged [start, end) ranges (KClass::HoldsDefaults).
    std::once_flag valueRangesOnce;
    // Set once they are worked out: a load asks for every object it makes,
    // and call_once costs more than the look.
    std::atomic<bool> valueRangesReady { false };
    std::vector<std::pair<int32_t, int32_t>> valueRanges;
};
