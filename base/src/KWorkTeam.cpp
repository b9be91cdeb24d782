#include "KWorkTeam.h"

#include "PlatThreads.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr int32_t kMostHelpers = 7;
// A helper's turn on a processor it shares, about a part of a table or a
// run of rows: woken for a job, it starts within about that time on a busy
// machine instead of after another thread's whole turn (some milliseconds),
// which held up the job's calling thread.
constexpr uint64_t kHelperTurn = 500000;
// In the join count: no job is open for helpers to join.
constexpr int32_t kClosed = int32_t(1) << 30;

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
    int32_t run { 1 };
    int32_t taking { 0 };       // helpers numbered up to this one take part
    uint32_t job { 0 };         // counts the jobs: a helper keeps its number within one

    // Raised while the job runs by Grow.
    alignas(64) std::atomic<int32_t> count { 0 };
    alignas(64) std::atomic<int32_t> next { 0 };
    alignas(64) std::atomic<int32_t> limit { 0 };
    alignas(64) std::atomic<int32_t> done { 0 };
    // Helpers in the job, and kClosed while no job takes any more.
    alignas(64) std::atomic<int32_t> joined { kClosed };
    // Numbers handed to the helpers that joined the job.
    alignas(64) std::atomic<int32_t> numbered { 0 };
    // Changes when a job starts or opens more items: what idle helpers
    // spin and then sleep on.
    alignas(64) std::atomic<uint32_t> calls { 0 };
    std::atomic<int32_t> sleeping { 0 };

    // Calls the helpers to the job, waking at most wanted of those asleep:
    // the others sleep on, at no cost.
    void Call(int32_t wanted)
    {
        calls.fetch_add(1, std::memory_order_seq_cst);
        int32_t asleep = sleeping.load(std::memory_order_seq_cst);
        if (asleep > 0 && wanted > 0)
            plat::WakeSleepers(calls, std::min(wanted, asleep));
    }

    // Returns once a call after seen came.
    void AwaitCall(uint32_t seen)
    {
        if (SpinUntil([&] { return calls.load(std::memory_order_relaxed) != seen; }))
            return;
        // Counted first: a caller that sees no sleeper has bumped the calls
        // before this thread looks at them again.
        sleeping.fetch_add(1, std::memory_order_seq_cst);
        while (calls.load(std::memory_order_seq_cst) == seen)
            plat::SleepWhileEqual(calls, seen);
        sleeping.fetch_sub(1, std::memory_order_relaxed);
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
                if (done.fetch_add(to - from, std::memory_order_acq_rel) + (to - from) ==
                    count.load(std::memory_order_relaxed))
                    done.notify_all();
                return true;
            }
        }
    }

    // Does what the open job has for a helper; a helper that joins reads
    // the job only once it is in, and the job waits for it to leave. The
    // first helpers in take the numbers, each keeping its own for the job.
    void Join(uint32_t& lastJob, int32_t& number)
    {
        int32_t before = joined.fetch_add(1, std::memory_order_acq_rel);
        if (!(before & kClosed)) {
            if (lastJob != job) {
                lastJob = job;
                number = numbered.fetch_add(1, std::memory_order_relaxed) + 1;
            }
            if (number <= taking) {
                while (Take(number)) {
                }
            }
        }
        if (joined.fetch_sub(1, std::memory_order_acq_rel) == (kClosed | 1))
            joined.notify_all();
    }

    void Help()
    {
        plat::RequestShortTurns(kHelperTurn);
        uint32_t lastJob = 0;
        int32_t number = 0;
        for (;;) {
            uint32_t seen = calls.load(std::memory_order_acquire);
            Join(lastJob, number);
            AwaitCall(seen);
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
                std::thread(&KWorkTeam::Crew::Help, crew).detach();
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
    Begin(work, context, count, run, limit, false);
}

void KWorkTeam::Run(Work work, void* context, int32_t count, int32_t run)
{
    Finish();
    run = std::max(run, 1);
    if (!m_crew || count <= run) {
        DoAlone(work, context, count, run);
        return;
    }
    Begin(work, context, count, run, count, true);
    Finish();
}

void KWorkTeam::DoAlone(Work work, void* context, int32_t count, int32_t run)
{
    for (int32_t from = 0; from < count; from += run)
        work(context, 0, from, std::min(from + run, count));
}

namespace {

int32_t RunsIn(int32_t items, int32_t run)
{
    return items <= 0 ? 0 : (items - 1) / run + 1;
}

} // namespace

void KWorkTeam::Begin(Work work, void* context, int32_t count, int32_t run, int32_t limit, bool callerTakes)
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
    crew.count.store(count, std::memory_order_relaxed);
    crew.run = std::max(run, 1);
    crew.taking = m_threads - 1;
    crew.job++;
    crew.numbered.store(0, std::memory_order_relaxed);
    crew.next.store(0, std::memory_order_relaxed);
    crew.done.store(0, std::memory_order_relaxed);
    limit = std::clamp(limit, 0, count);
    crew.limit.store(limit, std::memory_order_relaxed);
    // Helpers that join from here on see the job above.
    crew.joined.fetch_and(~kClosed, std::memory_order_release);
    int32_t runs = RunsIn(limit, crew.run) - (callerTakes ? 1 : 0);
    crew.Call(std::min(runs, crew.taking));
}

void KWorkTeam::Open(int32_t limit)
{
    if (!m_crew)
        return;
    Crew& crew = *m_crew;
    int32_t open = crew.limit.load(std::memory_order_relaxed);
    int32_t count = crew.count.load(std::memory_order_relaxed);
    limit = std::min(limit, count);
    // Waking helpers for less than a run costs more than it brings.
    if (limit - open < crew.run && limit < count)
        return;
    if (limit <= open)
        return;
    crew.limit.store(limit, std::memory_order_release);
    crew.Call(std::min(RunsIn(limit - open, crew.run), crew.taking));
}

void KWorkTeam::Grow(int32_t count)
{
    if (!m_started)
        return;
    if (!m_crew) {
        m_count = std::max(m_count, count);
        return;
    }
    Crew& crew = *m_crew;
    if (count > crew.count.load(std::memory_order_relaxed))
        crew.count.store(count, std::memory_order_release);
}

void KWorkTeam::DoOpen()
{
    if (!m_started || !m_crew)
        return;
    while (m_crew->Take(0)) {
    }
}

void KWorkTeam::Finish()
{
    if (!m_started)
        return;
    m_started = false;
    if (!m_crew) {
        DoAlone(m_work, m_context, m_count, m_run);
        return;
    }
    Crew& crew = *m_crew;
    int32_t count = crew.count.load(std::memory_order_relaxed);
    Open(count);
    while (crew.Take(0)) {
    }
    AwaitCount(crew.done, count);
    // No helper may still read the job when the next one is written.
    crew.joined.fetch_or(kClosed, std::memory_order_acq_rel);
    if (SpinUntil([&] { return crew.joined.load(std::memory_order_acquire) == kClosed; }))
        return;
    for (;;) {
        int32_t now = crew.joined.load(std::memory_order_acquire);
        if (now == kClosed)
            return;
        crew.joined.wait(now, std::memory_order_acquire);
    }
}
