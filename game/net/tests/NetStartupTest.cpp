/*
 * Checks the network lock, the fatal path of the network start, and the text form of the adapter
 * address. The address tests steer the code through a fake platform layer: they install the fake,
 * call the function, which reads its address from it, and put the previous layer back. The death
 * test installs its fake in a child process, so it has nothing to restore.
 */
#include "NetStartup.h"

#include "KPlatform.h"
#include "PlatCrashUpload.h"
#include "PlatSockets.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(NetStartup, TheLockExistsBeforeTheTestsRun)
{
    KLock* lock = GetNetLock();
    ASSERT_NE(lock, nullptr);
    // Recursive for the thread that holds it.
    Lock(lock);
    Lock(lock);
    Unlock(lock);
    Unlock(lock);
    NetStartup();
    // Another start must keep the same lock object; a thread holding the old one would not exclude
    // a thread taking a new one.
    EXPECT_EQ(GetNetLock(), lock);
}

TEST(NetStartupDeathTest, ARefusingLayerIsFatal)
{
    TempFolder folder;
    // The child process keeps the changed directory and the fake away from the other tests. Exit
    // code 3 sets a failed chdir apart from the expected 1.
    EXPECT_EXIT(
        {
            if (chdir(folder.Path().c_str()) != 0)
                _exit(3);
            auto sockets = std::make_unique<plat::FakeSockets>();
            sockets->startupError = 10091;
            plat::InstallSockets(std::move(sockets));
            NetCleanup();
            NetStartup();
        },
        ::testing::ExitedWithCode(1), "init winsock2.2 error\\[10091\\]!");
}

} // namespace

namespace {

TEST(NetbiosMac, TheFirstAdapterAnswersTwelveLowerCaseHexDigits)
{
    struct Case {
        std::vector<uint8_t> address;
        const char* text;
    };
    const Case cases[] = {
        { { 0x00, 0x1A, 0x2b, 0xC3, 0xfe, 0x09 }, "001a2bc3fe09" },
        { {}, "" },
        { { 0x01, 0x02, 0x03 }, "" },
        // A longer hardware address: its first six bytes.
        { { 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22 }, "aabbccddeeff" },
    };
    for (const Case& c : cases) {
        auto layer = std::make_unique<plat::FakeCrashUpload>();
        layer->adapterAddress = c.address;
        auto previous = plat::InstallCrashUpload(std::move(layer));
        EXPECT_STREQ(GetNetbiosMac(), c.text);
        plat::InstallCrashUpload(std::move(previous));
    }
}

TEST(NetbiosMac, TheAnswerLivesInOneBufferThatTheNextCallOverwrites)
{
    auto layer = std::make_unique<plat::FakeCrashUpload>();
    plat::FakeCrashUpload* fake = layer.get();
    fake->adapterAddress = { 1, 2, 3, 4, 5, 6 };
    auto previous = plat::InstallCrashUpload(std::move(layer));
    const char* first = GetNetbiosMac();
    // Moving the unique_ptr handed over ownership but left the object in place, so fake still
    // reaches the installed layer.
    fake->adapterAddress.clear();
    const char* second = GetNetbiosMac();
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "");
    plat::InstallCrashUpload(std::move(previous));
}

} // namespace
