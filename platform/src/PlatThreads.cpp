/*
 * Wraps Linux threads, futex waits, scheduling requests and processor affinity. A started thread
 * is detached, so nothing can join it, and its exit code goes unread; callers that need a result
 * must share it themselves, for example through a word used with SleepWhileEqual and WakeSleepers.
 * The scheduling and affinity setters act on the calling thread only.
 */
#include "PlatThreads.h"

#include "PlatCrash.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sys/resource.h>

#include <cerrno>
#include <climits>

namespace plat {

namespace {

// Allocated by StartThread and owned by the new thread once pthread_create succeeds; on failure
// StartThread frees it.
struct ThreadStart {
    ThreadProcedure procedure;
    void* parameter;
};

void* RunThread(void* argument)
{
    // Copied and freed before the procedure runs, because a procedure that ends in
    // ExitCurrentThread does not come back here.
    ThreadStart start = *static_cast<ThreadStart*>(argument);
    delete static_cast<ThreadStart*>(argument);
    // Its own signal stack, so that even an overflow of this thread's stack is reported.
    PrepareThreadForCrashes();
    uint32_t code = start.procedure(start.parameter);
    return reinterpret_cast<void*>(uintptr_t(code));
}

} // namespace

bool StartThread(ThreadProcedure procedure, void* parameter)
{
    if (!procedure)
        return false;
    auto* start = new ThreadStart { procedure, parameter };
    pthread_t thread;
    if (pthread_create(&thread, nullptr, RunThread, start) != 0) {
        delete start;
        return false;
    }
    pthread_detach(thread);
    return true;
}

void ExitCurrentThread(uint32_t code)
{
    pthread_exit(reinterpret_cast<void*>(uintptr_t(code)));
}

// The word itself is what the kernel compares and queues on.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

void SleepWhileEqual(const std::atomic<uint32_t>& word, uint32_t seen)
{
    // The kernel sleeps only if the word still equals seen, so a change made just before the call
    // is not missed. Signals and stray wakes can end the wait as well, so callers must read the
    // word again and loop.
    syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

int32_t WakeSleepers(const std::atomic<uint32_t>& word, int32_t count)
{
    if (count <= 0)
        return 0;
    long woken = syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAKE_PRIVATE,
                         count < INT_MAX ? count : INT_MAX, nullptr, nullptr, 0);
    return woken > 0 ? int32_t(woken) : 0;
}

namespace {

// The kernel's sched_attr, which the C library does not declare.
struct SchedAttributes {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
};

} // namespace

bool RequestShortTurns(uint64_t nanoseconds)
{
#ifdef SYS_sched_setattr
    SchedAttributes attributes {};
    attributes.size = sizeof(attributes);
    attributes.policy = SCHED_OTHER;
    // The thread's nice value stays as it is.
    errno = 0;
    // -1 is a valid nice value as well as the error return, which is why errno is cleared before
    // the call and tested after it.
    int nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    if (errno != 0)
        return false;
    attributes.nice = nice;
    attributes.runtime = nanoseconds;
    return syscall(SYS_sched_setattr, 0, &attributes, 0) == 0;
#else
    (void)nanoseconds;
    return false;
#endif
}

int32_t ProcessorCount()
{
    cpu_set_t set;
    // Counts the processors the calling thread may run on, so the answer shrinks after
    // SetCurrentThreadAffinity has narrowed that thread. The online count is only the fallback.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? int32_t(count) : 1;
}

bool SetCurrentThreadAffinity(uint64_t mask, uint64_t* previous)
{
    cpu_set_t set;
    if (previous) {
        *previous = 0;
        // If this query fails, the previous mask stays 0. Processors from 64 upwards do not fit in
        // the mask and are left out.
        if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) == 0)
            for (int cpu = 0; cpu < 64; ++cpu)
                if (CPU_ISSET(cpu, &set))
                    *previous |= uint64_t(1) << cpu;
    }
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
        if (mask & (uint64_t(1) << cpu))
            CPU_SET(cpu, &set);
    // Bit n stands for processor n, so a mask of 5 selects 0 and 2. A zero mask changes nothing
    // and returns false, yet the previous mask has been filled in by then.
    return mask != 0 && pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

uint64_t CurrentThreadId()
{
    return uint64_t(syscall(SYS_gettid));
}

} // namespace plat
