// Work left to the files layer's background thread.

#include "PlatFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(PlatFileWork, RunsInOrderAwayFromTheCaller)
{
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 50; ++i) {
        plat::FileWorkLater([&, i] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    }
    plat::FinishFileWork();
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    for (std::thread::id id : threads)
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST(PlatFileWork, FinishingWithNothingQueuedReturns)
{
    plat::FinishFileWork();
    plat::FinishFileWork();
}

// A layer that notes its closes, and how many it saw before it was replaced.
class CloseLog final : public plat::PosixFiles {
public:
    explicit CloseLog(std::atomic<int>& closes) : m_closes(closes) { }
    void Close(plat::FileHandle file) override
    {
        // Slow, so that a layer swap that did not wait would be caught.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++m_closes;
        PosixFiles::Close(file);
    }

private:
    std::atomic<int>& m_closes;
};

TEST(PlatFileWork, InstallingALayerWaitsForTheWorkOfTheOldOne)
{
    std::atomic<int> closes { 0 };
    std::unique_ptr<plat::FileLayer> previous = plat::InstallFiles(std::make_unique<CloseLog>(closes));
    constexpr int kFiles = 8;
    for (int i = 0; i < kFiles; ++i) {
        plat::FileHandle file = plat::Files().Open("/dev/null", plat::FileOpen::Read);
        ASSERT_TRUE(file);
        plat::FileWorkLater([file] { plat::Files().Close(file); });
    }
    // The log is destroyed here; every close must have gone through it.
    plat::InstallFiles(std::move(previous));
    EXPECT_EQ(closes.load(), kFiles);
}

} // namespace
