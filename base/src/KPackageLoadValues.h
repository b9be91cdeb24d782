#pragma once
// The plain values of a large package's object blocks, applied on worker
// threads while the loading thread makes the objects, links them and calls
// PostLoad in the order a load on one thread has.

#include "KFileArchive.h"
#include "KObjectBlock.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class KObject;

// Workers for a load of all count objects of a package; 0: the one-thread
// load.
int32_t PackageLoadWorkers(int32_t count);

// True when the object's PostLoad is not KObject's own, which does
// nothing; an object whose class cannot tell counts as having one.
bool HasOwnPostLoad(KObject* object);

class KBlockValuesPool {
public:
    // Room for capacity blocks' values; workers start at once.
    KBlockValuesPool(int32_t workers, int32_t capacity);
    // Finishes, then ends the workers.
    ~KBlockValuesPool();
    KBlockValuesPool(const KBlockValuesPool&) = delete;
    KBlockValuesPool& operator=(const KBlockValuesPool&) = delete;

    // Leaves the values to the workers; false when there is no room left,
    // and the caller applies them itself.
    [[nodiscard]] bool Add(const KBlockValues& values);
    // Returns once every value added is applied; the calling thread helps.
    void Finish();

private:
    void Work();
    void Publish();
    bool Claim(int32_t& from, int32_t& to);
    void Apply(KObjectBlockReader& reader, int32_t from, int32_t to);

    // Reserved once: workers read the first published entries through
    // m_items while the loading thread appends past them.
    std::vector<KBlockValues> m_list;
    const KBlockValues* m_items;
    int32_t m_capacity;
    // Counts written apart, each by one side mostly.
    alignas(64) std::atomic<int32_t> m_published { 0 };
    alignas(64) std::atomic<int32_t> m_claimed { 0 };
    alignas(64) std::atomic<int32_t> m_applied { 0 };
    // Changes with each publish and at the end: what idle workers wait on.
    alignas(64) std::atomic<uint32_t> m_signal { 0 };
    std::atomic<bool> m_stop { false };
    std::vector<std::thread> m_workers;
    // The loading thread's reader when it helps.
    KMemoryReader m_nothing { nullptr, 0 };
    KObjectBlockReader m_helper { m_nothing };
};
