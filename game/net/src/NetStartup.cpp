/*
 * Brings the socket layer and the shared network lock up at program load and down at exit, through
 * a static object. The lock pointer also marks whether startup was done, so repeated calls do
 * nothing.
 */
#include "NetStartup.h"

#include "KFatal.h"
#include "KPlatform.h"
#include "PlatCrashUpload.h"
#include "PlatSockets.h"

#include <vector>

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
    // Cleared so that a second cleanup returns early and a later startup works again.
    g_netLock = nullptr;
    plat::Sockets().Cleanup();
}

KLock* GetNetLock()
{
    return g_netLock;
}

const char* GetNetbiosMac()
{
    // One buffer serves all calls, so a caller that keeps the text must copy it.
    static char text[64];
    text[0] = 0;
    std::vector<uint8_t> address = plat::CrashUpload().FirstAdapterAddress();
    if (address.size() < 6)
        return text;
    FormatInto(text, sizeof(text), "%02x%02x%02x%02x%02x%02x", address[0], address[1], address[2], address[3],
               address[4], address[5]);
    return text;
}
