/*
 * Runs the plat thread helpers on real threads: starting with a parameter, a lock its holder may
 * enter again, ending a thread early, processor affinity and the length of a scheduling turn.
 * StartThread hands back no handle to join, so a test keeps a Shared on its stack, passes its
 * address to the thread function and polls the atomic count before reading results. The turn test
 * uses a joined std::thread instead and reads the kernel's record back with a raw system call.
 */
#include "PlatThreads.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Shared {
    plat::RecursiveLock lock;
    std::atomic<int> finished { 0 };
    // A plain int on purpose of the test: only the lock protects it, so a lock that let two
    // threads in could lose increments.
    int counter { 0 };
    bool reachedAfterExit { false };
};

uint32_t CountUnderNestedLock(void* parameter)
{
    auto* shared = static_cast<Shared*>(parameter);
    for (int i = 0; i < 10000; ++i) {
        shared->lock.Enter();
        shared->lock.Enter();   // recursive for the holder
        ++shared->counter;
        shared->lock.Leave();
        shared->lock.Leave();
    }
    // The thread's last touch of Shared. The release pairs with the acquire in WaitFor, after
    // which the test may read the results and let the object go.
    shared->finished.fetch_add(1, std::memory_order_release);
    return 0;
}

uint32_t ExitEarly(void* parameter)
{
    auto* shared = static_cast<Shared*>(parameter);
    // Counted before the exit, since no line after ExitCurrentThread is meant to run and WaitFor
    // would time out.
    shared->finished.fetch_add(1, std::memory_order_release);
    plat::ExitCurrentThread(7);
    shared->reachedAfterExit = true;
    return 0;
}

bool WaitFor(const std::atomic<int>& value, int wanted)
{
    // Up to 5000 sleeps of at least 1 ms, so a stuck thread fails the test after five seconds or
    // more.
    for (int i = 0; i < 5000 && value.load(std::memory_order_acquire) < wanted; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return value.load(std::memory_order_acquire) >= wanted;
}

} // namespace

TEST(PlatThreads, DetachedThreadsShareARecursiveLock)
{
    Shared shared;
    ASSERT_TRUE(plat::StartThread(CountUnderNestedLock, &shared));
    ASSERT_TRUE(plat::StartThread(CountUnderNestedLock, &shared));
    ASSERT_TRUE(WaitFor(shared.finished, 2));
    shared.lock.Enter();
    EXPECT_EQ(shared.counter, 20000);
    shared.lock.Leave();
}

TEST(PlatThreads, ExitCurrentThreadEndsOnlyThatThread)
{
    Shared shared;
    ASSERT_TRUE(plat::StartThread(ExitEarly, &shared));
    ASSERT_TRUE(WaitFor(shared.finished, 1));
    // The count rises before the exit call, so the thread may still be running; the pause gives a
    // wrongly returning call time to set the flag.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(shared.reachedAfterExit);
    EXPECT_FALSE(plat::StartThread(nullptr, nullptr));
}

TEST(PlatThreads, ProcessorCountAndAffinity)
{
    EXPECT_GE(plat::ProcessorCount(), 1);
    uint64_t previous = 0;
    ASSERT_TRUE(plat::SetCurrentThreadAffinity(~uint64_t(0), &previous));
    ASSERT_NE(previous, 0u);
    // The and with the negated value keeps the lowest set bit: 0b1100 gives 0b0100.
    EXPECT_TRUE(plat::SetCurrentThreadAffinity(previous & -previous));   // its lowest processor
    EXPECT_TRUE(plat::SetCurrentThreadAffinity(previous));
    EXPECT_FALSE(plat::SetCurrentThreadAffinity(0));
}

namespace {

// The kernel's own record of a thread's scheduling, read back.
struct ThreadSchedAttributes {
    // The kernel fills this by position, so order and widths must stay: 56 bytes with no padding.
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
    uint32_t utilMin;
    uint32_t utilMax;
};

bool ReadOwnSchedAttributes(ThreadSchedAttributes& attributes)
{
    attributes = {};
    // Thread id 0 means the caller, and the size tells the kernel how much it may write.
    return syscall(SYS_sched_getattr, 0, &attributes, uint32_t(sizeof(attributes)), 0u) == 0;
}

} // namespace

// The turn asked for is the thread's own; its policy and nice value stay.
TEST(PlatThreads, ShortTurnsKeepTheThreadsNiceValue)
{
    // A thread of its own takes the nice value and the turn, so both vanish with it at the join.
    std::thread([] {
        pid_t self = pid_t(syscall(SYS_gettid));
        ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(self), 3), 0);
        // 0.5 ms and 2 ms, in the nanoseconds the kernel uses for runtime.
        for (uint64_t turn : { uint64_t(500000), uint64_t(2000000) }) {
            bool asked = plat::RequestShortTurns(turn);
            ThreadSchedAttributes attributes;
            ASSERT_TRUE(ReadOwnSchedAttributes(attributes));
            EXPECT_EQ(attributes.policy, uint32_t(SCHED_OTHER));
            EXPECT_EQ(attributes.nice, 3);
            EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(self)), 3);
            // Kernels that keep a turn for each thread report it.
            if (asked && attributes.runtime != 0) {
                EXPECT_EQ(attributes.runtime, turn);
            }
        }
    }).join();
    // Another thread's are untouched.
    ThreadSchedAttributes mine;
    ASSERT_TRUE(ReadOwnSchedAttributes(mine));
    EXPECT_EQ(mine.policy, uint32_t(SCHED_OTHER));
}
