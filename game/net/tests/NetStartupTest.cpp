#include "NetStartup.h"

#include "KPlatform.h"
#include "PlatSockets.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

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
    EXPECT_EQ(GetNetLock(), lock);
}

TEST(NetStartupDeathTest, ARefusingLayerIsFatal)
{
    TempFolder folder;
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
