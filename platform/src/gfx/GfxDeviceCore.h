#pragma once
// The bookkeeping a device shares with every object it makes: the journal,
// the faults, the capabilities and the memory in use, and the default-pool
// objects alive (for the reset rule). Objects keep it alive through a
// shared pointer, so it outlives the device when they do.

#include "gfx/GfxDevice.h"
#include "gfx/GfxJournal.h"
#include "gfx/GfxObjects.h"

#include <array>
#include <memory>
#include <vector>

namespace plat::gfx {

class DeviceCore {
public:
    std::shared_ptr<Journal> journal;
    std::shared_ptr<Faults> faults;
    Caps caps;
    uint64_t videoMemory { 0 };
    uint64_t usedMemory { 0 };
    std::vector<Resource*> defaultPool;
    // Objects alive, by kind.
    std::array<int64_t, kResourceKinds> live {};
    // Objects made since the device was, of every kind.
    int64_t made { 0 };
    // The device's backing while the device lives.
    DeviceBacking* backing { nullptr };

    void Add(Resource* resource);
    void Remove(Resource* resource);
    // Whether `bytes` more of the pool would still fit the memory.
    bool Fits(uint32_t pool, uint32_t bytes) const;
    static bool Counted(uint32_t pool) { return pool == POOL_DEFAULT || pool == POOL_MANAGED; }
    void Uploaded(Resource& resource, uint32_t level)
    {
        if (backing)
            backing->Uploaded(resource, level);
    }
};

} // namespace plat::gfx
