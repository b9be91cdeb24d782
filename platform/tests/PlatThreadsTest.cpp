#include "PlatThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Shared {
    plat::RecursiveLock lock;
    std::atomic<int> finished { 0 };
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
    shared->finished.fetch_add(1, std::memory_order_release);
    return 0;
}

uint32_t ExitEarly(void* parameter)
{
    auto* shared = static_cast<Shared*>(parameter);
    shared->finished.fetch_add(1, std::memory_order_release);
    plat::ExitCurrentThread(7);
    shared->reachedAfterExit = true;
    return 0;
}

bool WaitFor(const std::atomic<int>& value, int wanted)
{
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
    EXPECT_TRUE(plat::SetCurrentThreadAffinity(previous & -previous));   // its lowest processor
    EXPECT_TRUE(plat::SetCurrentThreadAffinity(previous));
    EXPECT_FALSE(plat::SetCurrentThreadAffinity(0));
}
