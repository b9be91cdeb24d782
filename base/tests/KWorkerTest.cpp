/*
 * Checks the worker thread that runs queued jobs one after another: their order, cancelling, and
 * stopping with jobs left over. A test job can hold the worker inside Run until it is released,
 * which keeps the queue still while a test fills and inspects it. Finished jobs write their names
 * to a shared log, and comparing that log shows what ran and in which order. Tests wait for a
 * job's done state before they read its result.
 */
#include "KWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records the order in which jobs ran; a job may hold the worker until released.
class OrderLog {
public:
    void Add(const std::string& name)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_names.push_back(name);
    }
    // Returns a copy made under the lock, because the worker may add a name while the test looks
    // at the list.
    std::vector<std::string> Names()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_names;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_names;
};

class TestJob : public KJob {
public:
    TestJob(OrderLog& log, std::string name, bool holds = false) : m_log(log), m_name(std::move(name)), m_holding(holds) { }

    void Run() override
    {
        // Set before the hold, so that a test can tell a job the worker is inside from one still
        // in the queue.
        started.store(true);
        while (m_holding.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_log.Add(m_name);
        // Not atomic: a test may read it only after the job is seen as done.
        result = 42;      // plain data, published by the done state
    }
    void Release() { m_holding.store(false); }
    void WaitUntilStarted() const
    {
        while (!started.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::atomic<bool> started { false };
    int result { 0 };

private:
    // Held by reference, so the log must outlive the jobs.
    OrderLog& m_log;
    std::string m_name;
    std::atomic<bool> m_holding;
};

class KWorkerTest : public ::testing::Test {
protected:
    void SetUp() override { StartWorkerThread(); }
    // Runs after the test body and its local jobs are gone. A test must therefore wait for its
    // jobs or cancel them before it ends.
    void TearDown() override { StopWorkerThread(); }

    OrderLog log;
};

} // namespace

TEST_F(KWorkerTest, AJobThatWasNeverQueuedIsDone)
{
    TestJob job(log, "new");
    EXPECT_EQ(job.GetState(), KJob::JS_Done);
    job.Wait();     // returns at once
    EXPECT_TRUE(log.Names().empty());
}

TEST_F(KWorkerTest, JobsRunInQueueOrderAndAFrontJobRunsNext)
{
    TestJob blocker(log, "blocker", true);
    TestJob a(log, "a"), b(log, "b"), c(log, "c"), front(log, "front");
    EXPECT_TRUE(QueueJob(&blocker, true));
    // Once the blocker runs, the worker takes nothing else, so the states and order checked below
    // cannot shift.
    blocker.WaitUntilStarted();
    EXPECT_EQ(blocker.GetState(), KJob::JS_Running);
    for (TestJob* job : { &a, &b, &c })
        QueueJob(job, true);
    QueueJob(&front, false);
    EXPECT_EQ(a.GetState(), KJob::JS_Queued);
    // Sequence numbers follow the order of queueing, not of running: front has a higher number
    // than c but runs before a.
    EXPECT_LT(a.SequenceNumber(), b.SequenceNumber());
    EXPECT_LT(c.SequenceNumber(), front.SequenceNumber());

    blocker.Release();
    // c is the last to run, so waiting for it covers the others too.
    c.Wait();
    EXPECT_EQ(log.Names(), (std::vector<std::string> { "blocker", "front", "a", "b", "c" }));
    for (TestJob* job : { &blocker, &a, &b, &c, &front }) {
        EXPECT_EQ(job->GetState(), KJob::JS_Done);
        EXPECT_EQ(job->result, 42);
    }
}

TEST_F(KWorkerTest, CancelRefusesARunningJobAndTakesBackAQueuedOne)
{
    TestJob running(log, "running", true);
    TestJob queued(log, "queued");
    EXPECT_TRUE(WorkerIdle());
    QueueJob(&running);
    running.WaitUntilStarted();
    QueueJob(&queued);

    // A refused cancel leaves the job running, so its object must stay alive until the Wait below.
    EXPECT_FALSE(CancelJob(&running));
    EXPECT_EQ(running.GetState(), KJob::JS_Running);
    EXPECT_TRUE(CancelJob(&queued));
    EXPECT_EQ(queued.GetState(), KJob::JS_Done);
    EXPECT_FALSE(WorkerIdle()) << "a job still runs";
    TestJob never(log, "never queued");
    // Cancelling succeeds when there is nothing to take back.
    EXPECT_TRUE(CancelJob(&never));

    running.Release();
    running.Wait();
    EXPECT_TRUE(WorkerIdle());
    // Give a wrongly kept job the chance to run before looking.
    TestJob last(log, "last");
    QueueJob(&last);
    last.Wait();
    EXPECT_EQ(log.Names(), (std::vector<std::string> { "running", "last" }));
}

// Without the fixture, because this test starts and stops the worker itself, twice.
TEST(KWorker, StopWaitsForTheRunningJobAndLeavesTheQueuedOnes)
{
    OrderLog log;
    TestJob slow(log, "slow", true);
    TestJob behind(log, "behind");
    StartWorkerThread();
    QueueJob(&slow);
    slow.WaitUntilStarted();
    QueueJob(&behind);

    // The stop blocks this thread until the running job ends, so another thread has to release it.
    // With the release placed after the stop, the test would hang.
    std::thread releaser([&slow]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        slow.Release();
    });
    StopWorkerThread();
    EXPECT_EQ(log.Names(), (std::vector<std::string> { "slow" })) << "the running job ended before the stop";
    EXPECT_EQ(slow.GetState(), KJob::JS_Done);
    EXPECT_EQ(behind.GetState(), KJob::JS_Queued);
    releaser.join();

    // A later start does not pick up what the stopped worker left.
    StartWorkerThread();
    TestJob next(log, "next");
    QueueJob(&next);
    // next was queued after behind, so its completion shows that the new worker passed the old job
    // by. behind keeps the queued state although no worker will run it.
    next.Wait();
    StopWorkerThread();
    EXPECT_EQ(log.Names(), (std::vector<std::string> { "slow", "next" }));
    EXPECT_EQ(behind.GetState(), KJob::JS_Queued);
}
