#pragma once
// The process's helper threads, for work split into runs of numbered
// items. They are started on first use and then kept, asleep between jobs:
// starting threads costs more than a load of some thousand objects. An idle
// helper spins a few microseconds and then sleeps in the kernel; a job wakes
// only as many as it has runs for, and a job of one run is done by the
// calling thread alone. Helpers ask for short turns on a processor they
// share (plat::RequestShortTurns), so that a woken one starts soon on a busy
// machine.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

// Tells the processor that this thread spins on memory another one writes.
inline void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How long a waiting thread looks again before it sleeps. What it waits for
// often comes within some microseconds, and falling asleep and being woken
// cost about as much; a longer spin takes the processor from the threads
// doing the work, on a busy machine most of all. Timed, as a pause takes
// from some to some hundred cycles on different processors.
constexpr int64_t kSpinNanoseconds = 8000;

// Spins until done() holds or the spin time is up; true when it holds.
template <typename Done>
bool SpinUntil(Done done)
{
    if (done())
        return true;
    constexpr int32_t kPausesPerLook = 16;
    auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kSpinNanoseconds);
    for (;;) {
        for (int32_t i = 0; i < kPausesPerLook; ++i) {
            SpinPause();
            if (done())
                return true;
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
    }
}

// Returns once signal no longer holds seen; the writer notifies.
inline void AwaitChange(const std::atomic<uint32_t>& signal, uint32_t seen)
{
    if (SpinUntil([&] { return signal.load(std::memory_order_acquire) != seen; }))
        return;
    signal.wait(seen, std::memory_order_acquire);
}

// Returns once counter holds wanted, with what was written before it; the
// writer notifies.
inline void AwaitCount(const std::atomic<int32_t>& counter, int32_t wanted)
{
    if (SpinUntil([&] { return counter.load(std::memory_order_acquire) == wanted; }))
        return;
    for (;;) {
        int32_t now = counter.load(std::memory_order_acquire);
        if (now == wanted)
            return;
        counter.wait(now, std::memory_order_acquire);
    }
}

// The threads this process can run at once: the processors it may run on,
// which a container or an affinity set by its starter may keep below the
// machine's count. At least 1.
int32_t MachineThreads();
// From this many threads a machine has enough of them that jobs of some
// hundred items are worth cutting among them.
constexpr int32_t kManyThreads = 4;

class KWorkTeam {
public:
    // Does items [from, to) on thread number thread: 0 is the calling
    // thread, helpers count from 1.
    using Work = void (*)(void* context, int32_t thread, int32_t from, int32_t to);

    // A job for at most threads threads, the calling one included; fewer
    // take part when the machine has fewer, when another job holds the
    // helpers (then the calling thread does all), or in a process forked
    // from one that had them.
    explicit KWorkTeam(int32_t threads);
    // Finishes the job first.
    ~KWorkTeam();
    KWorkTeam(const KWorkTeam&) = delete;
    KWorkTeam& operator=(const KWorkTeam&) = delete;

    // The threads that can take part, the calling one included; thread
    // numbers passed to Work are below it.
    int32_t Threads() const { return m_threads; }
    // Items a thread takes at a time for a job of count items: some runs
    // for each thread, so that all stay busy to the end, but from shortest
    // to longest items.
    int32_t RunFor(int32_t count, int32_t shortest, int32_t longest) const
    {
        constexpr int32_t kRunsPerThread = 4;
        return std::clamp(count / (m_threads * kRunsPerThread), shortest, longest);
    }

    // Starts the items [0, count), in runs of run items, those before limit
    // open at once; the calling thread goes on with its own work.
    void Start(Work work, void* context, int32_t count, int32_t run, int32_t limit);
    // Starts one item, for a helper to do while the calling thread goes on
    // with other work.
    void StartOne(Work work, void* context) { Start(work, context, 1, 1, 1); }
    // Opens the items before limit.
    void Open(int32_t limit);
    // Raises the started job's item count to count, for work found while it
    // runs; the new items open as Open opens them.
    void Grow(int32_t count);
    // Does the open runs no one took yet, without waiting for those that
    // others do; alone, the calling thread does all at Finish instead.
    void DoOpen();
    // Opens all items, does runs itself until none is left and returns once
    // every item is done.
    void Finish();
    // Start and Finish; a job of one run is done here alone, without
    // waking anyone.
    void Run(Work work, void* context, int32_t count, int32_t run);

    struct Crew;

private:
    // Start, waking helpers for the open runs but the calling thread's own
    // when it takes part at once.
    void Begin(Work work, void* context, int32_t count, int32_t run, int32_t limit, bool callerTakes);
    void DoAlone(Work work, void* context, int32_t count, int32_t run);

    Crew* m_crew { nullptr };
    int32_t m_threads { 1 };
    bool m_started { false };
    // The job, when the calling thread does it alone.
    Work m_work { nullptr };
    void* m_context { nullptr };
    int32_t m_count { 0 };
    int32_t m_run { 1 };
};
