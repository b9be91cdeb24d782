/*
 * Decides how many workers a package load gets and runs the pool that applies block values on
 * them. The loading thread appends values to a list and publishes them in batches; workers claim
 * ranges of the published part through an atomic counter, apply them and count them as applied.
 * Add and Finish belong to the loading thread alone, as the list's size is read without a lock.
 * Finish publishes the remainder, helps with it and waits for ranges still in other hands, so it
 * also works with no worker at all.
 */
#include "KPackageLoadValues.h"

#include "KObject.h"
#include "KPackageSave.h"
#include "KVirtualCalls.h"
#include "KWorkTeam.h"

#include <algorithm>
#include <system_error>

int32_t PackageLoadThreads = 0;

namespace {

// Below this many entries a worker saves nothing measurable; from about
// 100,000 one saves 5-15% of the load's time (measured), and a second one
// loses it again to the memory both would wait on.
constexpr int32_t kThreadsFrom = 65536;
constexpr int32_t kMostWorkers = 1;
// Blocks published at a time, and taken by a worker at a time.
constexpr int32_t kPublishEvery = 32;
constexpr int32_t kClaimMost = 32;

} // namespace

// A set PackageLoadThreads counts the loading thread too: 4 gives 3 workers, whatever the count.
// Otherwise 65,535 entries give 0, and 65,536 on a machine of 8 threads give 1.
int32_t PackageLoadWorkers(int32_t count)
{
    if (!kKnowsVirtualCalls || PackageLoadThreads == 1)
        return 0;
    if (PackageLoadThreads > 1)
        return PackageLoadThreads - 1;
    if (count < kThreadsFrom)
        return 0;
    int32_t machine = MachineThreads();
    return std::clamp(machine - 1, 0, kMostWorkers);
}

bool HasOwnPostLoad(KObject* object)
{
    return !RunsObjectsOwn<&KObject::PostLoad>(object);
}

KBlockValuesPool::KBlockValuesPool(int32_t workers, int32_t capacity)
    : m_capacity(capacity > 0 ? capacity : 0)
{
    m_list.reserve(size_t(m_capacity));
    m_items = m_list.data();
    for (int32_t i = 0; i < workers; ++i) {
        try {
            m_workers.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;      // fewer workers; the loading thread applies the rest
        }
    }
}

KBlockValuesPool::~KBlockValuesPool()
{
    Finish();
    m_stop.store(true, std::memory_order_release);
    m_signal.fetch_add(1, std::memory_order_release);
    m_signal.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

bool KBlockValuesPool::Add(const KBlockValues& values)
{
    int32_t added = int32_t(m_list.size());
    // Growing past the reserved room would move the entries while workers read them through
    // m_items.
    if (added >= m_capacity)
        return false;
    m_list.push_back(values);
    if (added + 1 - m_published.load(std::memory_order_relaxed) >= kPublishEvery)
        Publish();
    return true;
}

void KBlockValuesPool::Publish()
{
    m_published.store(int32_t(m_list.size()), std::memory_order_release);
    m_signal.fetch_add(1, std::memory_order_release);
    m_signal.notify_all();
}

bool KBlockValuesPool::Claim(int32_t& from, int32_t& to)
{
    int32_t claimed = m_claimed.load(std::memory_order_relaxed);
    for (;;) {
        int32_t published = m_published.load(std::memory_order_acquire);
        if (claimed >= published)
            return false;
        int32_t take = std::min(kClaimMost, published - claimed);
        // A failed exchange reloads claimed, so the range is worked out afresh. With 70 published
        // and 64 claimed, the range is 64 to 70.
        if (m_claimed.compare_exchange_weak(claimed, claimed + take, std::memory_order_relaxed)) {
            from = claimed;
            to = claimed + take;
            return true;
        }
    }
}

void KBlockValuesPool::Apply(KObjectBlockReader& reader, int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; ++i)
        reader.ApplyValues(m_items[i]);
    m_applied.fetch_add(to - from, std::memory_order_release);
    m_applied.notify_all();
}

void KBlockValuesPool::Work()
{
    KMemoryReader nothing(nullptr, 0);
    KObjectBlockReader reader(nothing);
    for (;;) {
        // Read before Claim and m_stop: a publish or stop arriving after those checks has then
        // already changed the signal, and the wait does not miss it.
        uint32_t signal = m_signal.load(std::memory_order_acquire);
        int32_t from = 0;
        int32_t to = 0;
        if (Claim(from, to)) {
            Apply(reader, from, to);
            continue;
        }
        if (m_stop.load(std::memory_order_acquire))
            return;
        AwaitChange(m_signal, signal);
    }
}

void KBlockValuesPool::Finish()
{
    int32_t added = int32_t(m_list.size());
    // Add leaves a short batch unpublished: of 40 values added singly, the last 8 wait for this.
    if (m_published.load(std::memory_order_relaxed) < added)
        Publish();
    int32_t from = 0;
    int32_t to = 0;
    while (Claim(from, to))
        Apply(m_helper, from, to);
    // An empty Claim only means everything is taken; a worker may still be applying its range.
    AwaitCount(m_applied, added);
}
