#include "KWorkTeam.h"

#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

struct Tally {
    std::vector<std::atomic<int32_t>> done;
    std::mutex lock;
    std::set<int32_t> threads;

    explicit Tally(int32_t count)
        : done(size_t(count))
    {
    }

    static void Work(void* self, int32_t thread, int32_t from, int32_t to)
    {
        auto* tally = static_cast<Tally*>(self);
        for (int32_t i = from; i < to; ++i)
            tally->done[size_t(i)].fetch_add(1);
        std::lock_guard<std::mutex> hold(tally->lock);
        tally->threads.insert(thread);
    }
};

// Holds each item until as many threads as the team has have come, or a
// while has passed: the helpers are seen to take part.
struct Meeting {
    int32_t wanted { 1 };
    std::atomic<int32_t> arrived { 0 };
    std::mutex lock;
    std::set<int32_t> threads;

    static void Work(void* self, int32_t thread, int32_t, int32_t)
    {
        auto* meeting = static_cast<Meeting*>(self);
        {
            std::lock_guard<std::mutex> hold(meeting->lock);
            meeting->threads.insert(thread);
        }
        meeting->arrived.fetch_add(1);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (meeting->arrived.load() < meeting->wanted && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
};

double ProcessSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace

TEST(WorkTeamTest, DoesEveryItemOnceWithRunsOfAnySize)
{
    for (int32_t count : { 0, 1, 7, 1000 }) {
        for (int32_t run : { 1, 3, 64, 5000 }) {
            KWorkTeam team(MachineThreads());
            Tally tally(count);
            team.Run(&Tally::Work, &tally, count, run);
            for (int32_t i = 0; i < count; ++i)
                ASSERT_EQ(tally.done[size_t(i)].load(), 1) << "count " << count << " run " << run << " item " << i;
            for (int32_t thread : tally.threads) {
                EXPECT_GE(thread, 0);
                EXPECT_LT(thread, team.Threads());
            }
        }
    }
}

TEST(WorkTeamTest, AJobGrownWhileItRunsDoesEveryItemOnce)
{
    for (int32_t threads : { 1, 2, MachineThreads() }) {
        SCOPED_TRACE(threads);
        Tally tally(3000);
        KWorkTeam team(threads);
        team.Start(&Tally::Work, &tally, 1000, 7, 1000);
        // The calling thread takes what is left and goes on at once.
        team.DoOpen();
        team.Grow(3000);
        team.Open(2000);
        team.Finish();
        for (int32_t i = 0; i < 3000; ++i)
            ASSERT_EQ(tally.done[size_t(i)].load(), 1) << i;
    }
}

TEST(WorkTeamTest, HelpersComeBackAfterSleeping)
{
    // Helpers that found no job for a while sleep; the next job wakes them.
    for (int32_t round = 0; round < 3; ++round) {
        KWorkTeam team(4);
        Tally tally(16);
        team.Run(&Tally::Work, &tally, 16, 1);
        // Long enough for the helpers to be asleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Meeting meeting;
        meeting.wanted = team.Threads();
        team.Run(&Meeting::Work, &meeting, team.Threads(), 1);
        EXPECT_EQ(int32_t(meeting.threads.size()), team.Threads()) << "round " << round;
        Tally after(64);
        team.Run(&Tally::Work, &after, 64, 1);
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_EQ(after.done[size_t(i)].load(), 1);
    }
}

TEST(WorkTeamTest, JobOfOneRunIsDoneOnTheCallingThread)
{
    KWorkTeam team(MachineThreads());
    for (int32_t count : { 1, 5, 64 }) {
        Tally tally(count);
        team.Run(&Tally::Work, &tally, count, 64);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(tally.done[size_t(i)].load(), 1);
        EXPECT_EQ(tally.threads, std::set<int32_t> { 0 }) << "count " << count;
    }
}

TEST(WorkTeamTest, IdleHelpersCostNoProcessorTime)
{
    // Jobs with pauses between them, as a game loads a package now and then:
    // helpers that spun for long after each job would add up to a good part
    // of the pauses (7 helpers spinning 0.6 ms each made 170 ms here).
    constexpr int32_t kJobs = 40;
    KWorkTeam team(MachineThreads());
    if (team.Threads() < 2)
        GTEST_SKIP() << "no helpers on this machine";
    double before = ProcessSeconds();
    for (int32_t job = 0; job < kJobs; ++job) {
        Tally tally(64);
        team.Run(&Tally::Work, &tally, 64, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    double spent = ProcessSeconds() - before;
    EXPECT_LT(spent, 0.04) << "processor seconds for " << kJobs << " small jobs and their pauses";
}
