#pragma once
// The two calls of the client's scene pass into the level and the scene
// renderer. Both live in modules above the engine, so the program (or a
// test) installs them; without them the pass draws no scene and the eye is
// never under water.

#include "KVector.h"

class KClient;
class KLevel;
class KRenderInterface;
struct KSceneView;

struct KSceneHooks {
    // Renders the level as the view sees it (a KSceneRenderer made for the
    // call and destroyed at its end).
    void (*renderScene)(KLevel* level, KClient* client, KSceneView& view, KRenderInterface* drawInterface) { nullptr };
    // True when the terrain sector under the location is active, has water
    // and its water surface is above the location.
    bool (*isUnderWater)(KLevel* level, const KVector& location) { nullptr };
};

// Replaces the installed calls; the previous ones are returned.
KSceneHooks SetSceneHooks(const KSceneHooks& hooks);
const KSceneHooks& GetSceneHooks();
