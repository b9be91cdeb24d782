#include "KWorkTeam.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr int32_t kMostHelpers = 7;
// In the join count: no job is open for helpers to join.
constexpr int64_t kClosed = int64_t(1) << 40;

} // namespace

int32_t MachineThreads()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        if (int count = CPU_COUNT(&allowed); count > 0)
            return count;
    }
    return std::max(int32_t(std::thread::hardware_concurrency()), 1);
}

struct KWorkTeam::Crew {
    // Held by the team whose job the helpers do.
    std::mutex busy;
    int32_t helpers { 0 };

    // The job, written while no helper has joined it.
    Work work { nullptr };
    void* context { nullptr };
    int32_t count { 0 };
    int32_t run { 1 };
    int32_t taking { 0 };       // helpers numbered up to this one take part

    alignas(64) std::atomic<int32_t> next { 0 };
    alignas(64) std::atomic<int32_t> limit { 0 };
    alignas(64) std::atomic<int32_t> done { 0 };
    // Helpers in the job, and kClosed while no job takes any more.
    alignas(64) std::atomic<int64_t> joined { kClosed };
    // Changes when a job starts or opens more items: what idle helpers
    // wait on.
    alignas(64) std::atomic<uint32_t> signal { 0 };

    void Signal()
    {
        signal.fetch_add(1, std::memory_order_release);
        signal.notify_all();
    }

    // Takes and does one run; false when none is open.
    bool Take(int32_t thread)
    {
        int32_t from = next.load(std::memory_order_relaxed);
        for (;;) {
            int32_t open = limit.load(std::memory_order_acquire);
            if (from >= open)
                return false;
            int32_t to = std::min(from + run, open);
            if (next.compare_exchange_weak(from, to, std::memory_order_acquire, std::memory_order_relaxed)) {
                work(context, thread, from, to);
                if (done.fetch_add(to - from, std::memory_order_acq_rel) + (to - from) == count)
                    done.notify_all();
                return true;
            }
        }
    }

    // Does what the open job has for helper number; a helper that joins
    // reads the job only once it is in, and the job waits for it to leave.
    void Join(int32_t number)
    {
        int64_t before = joined.fetch_add(1, std::memory_order_acq_rel);
        if (!(before & kClosed) && number <= taking) {
            while (Take(number)) {
            }
        }
        joined.fetch_sub(1, std::memory_order_release);
    }

    void Help(int32_t number)
    {
        for (;;) {
            uint32_t seen = signal.load(std::memory_order_acquire);
            Join(number);
            // A job's next items often open a little later.
            AwaitChange(signal, seen);
        }
    }
};

namespace {

// Helpers are never stopped: they sleep between jobs until the process
// ends. A forked child has none of them and makes its own.
KWorkTeam::Crew* gCrew = nullptr;
// The parent's, kept where leak checks still find it.
KWorkTeam::Crew* gParentCrew = nullptr;
std::once_flag gForkHandler;

void ForgetCrewInChild()
{
    if (gCrew)
        gParentCrew = gCrew;
    gCrew = nullptr;
}

KWorkTeam::Crew* TheCrew()
{
    std::call_once(gForkHandler, [] { pthread_atfork(nullptr, nullptr, ForgetCrewInChild); });
    if (!gCrew) {
        auto* crew = new KWorkTeam::Crew();
        int32_t machine = MachineThreads();
        int32_t wanted = std::clamp(machine - 1, 0, kMostHelpers);
        for (int32_t i = 0; i < wanted; ++i) {
            try {
                std::thread(&KWorkTeam::Crew::Help, crew, i + 1).detach();
                ++crew->helpers;
            } catch (const std::system_error&) {
                break;
            }
        }
        gCrew = crew;
    }
    return gCrew;
}

} // namespace

KWorkTeam::KWorkTeam(int32_t threads)
{
    if (threads < 2)
        return;
    Crew* crew = TheCrew();
    if (!crew->helpers || !crew->busy.try_lock())
        return;
    m_crew = crew;
    m_threads = std::min(threads, crew->helpers + 1);
}

KWorkTeam::~KWorkTeam()
{
    if (m_started)
        Finish();
    if (m_crew)
        m_crew->busy.unlock();
}

void KWorkTeam::Start(Work work, void* context, int32_t count, int32_t run, int32_t limit)
{
    if (m_started)
        Finish();
    m_started = true;
    if (!m_crew) {
        m_work = work;
        m_context = context;
        m_count = count;
        m_run = std::max(run, 1);
        return;
    }
    Crew& crew = *m_crew;
    crew.work = work;
    crew.context = context;
    crew.count = count;
    crew.run = std::max(run, 1);
    crew.taking = m_threads - 1;
    crew.next.store(0, std::memory_order_relaxed);
    crew.done.store(0, std::memory_order_relaxed);
    crew.limit.store(std::clamp(limit, 0, count), std::memory_order_relaxed);
    // Helpers that join from here on see the job above.
    crew.joined.fetch_and(~kClosed, std::memory_order_release);
    crew.Signal();
}

void KWorkTeam::Open(int32_t limit)
{
    if (!m_crew)
        return;
    Crew& crew = *m_crew;
    int32_t open = crew.limit.load(std::memory_order_relaxed);
    limit = std::min(limit, crew.count);
    // Waking helpers for less than a run costs more than it brings.
    if (limit - open < crew.run && limit < crew.count)
        return;
    if (limit <= open)
        return;
    crew.limit.store(limit, std::memory_order_release);
    crew.Signal();
}

void KWorkTeam::Finish()
{
    if (!m_started)
        return;
    m_started = false;
    if (!m_crew) {
        for (int32_t from = 0; from < m_count; from += m_run)
            m_work(m_context, 0, from, std::min(from + m_run, m_count));
        return;
    }
    Crew& crew = *m_crew;
    Open(crew.count);
    while (crew.Take(0)) {
    }
    AwaitCount(crew.done, crew.count);
    // No helper may still read the job when the next one is written.
    crew.joined.fetch_or(kClosed, std::memory_order_acq_rel);
    while (crew.joined.load(std::memory_order_acquire) != kClosed)
        SpinPause();
}
