/*
 * Holds one global set of scene hooks; setting it returns the previous set.
 */
#include "KSceneHooks.h"

namespace {

KSceneHooks gSceneHooks;

} // namespace

KSceneHooks SetSceneHooks(const KSceneHooks& hooks)
{
    KSceneHooks previous = gSceneHooks;
    gSceneHooks = hooks;
    return previous;
}

const KSceneHooks& GetSceneHooks()
{
    return gSceneHooks;
}
