#include "NetStartup.h"

#include "KFatal.h"
#include "KPlatform.h"
#include "PlatSockets.h"

namespace {

KLock* g_netLock = nullptr;

struct StartAtLoad {
    StartAtLoad() { NetStartup(); }
    ~StartAtLoad() { NetCleanup(); }
};
StartAtLoad g_startAtLoad;

} // namespace

void NetStartup()
{
    if (g_netLock)
        return;
    int32_t error = plat::Sockets().Startup();
    if (error != 0)
        RaiseErrorf("init winsock2.2 error[%d]!", int(error));
    g_netLock = CreateLock();
}

void NetCleanup()
{
    if (!g_netLock)
        return;
    DeleteLock(g_netLock);
    g_netLock = nullptr;
    plat::Sockets().Cleanup();
}

KLock* GetNetLock()
{
    return g_netLock;
}
