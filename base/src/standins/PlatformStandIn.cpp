// Stand-in until the platform services land: a quit flag and nothing else.
#include "KPlatform.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<bool> gQuitRequested { false };
}

void RequestQuit(bool force)
{
    if (force)
        _Exit(1);
    gQuitRequested.store(true, std::memory_order_release);
}

bool IsQuitRequested()
{
    return gQuitRequested.load(std::memory_order_acquire);
}

void GatherSystemInfo(void*)
{
}
