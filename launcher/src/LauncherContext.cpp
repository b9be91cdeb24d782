/*
 * Holds one process-wide context pointer, null until set; ownership stays outside.
 */
#include "LauncherContext.h"

namespace {
std::atomic<LauncherContext*> gContext { nullptr };
}

LauncherContext* GetLauncherContext()
{
    return gContext.load();
}

void SetLauncherContext(LauncherContext* context)
{
    gContext.store(context);
}
