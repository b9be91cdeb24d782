#pragma once
// What the scene states (the character creation, the actor viewer) share of
// the engine's current level and client.

#include "KValueStructs.h"

class KActor;
class KClient;
class KLevel;

// Null without an engine or without one.
KLevel* SceneLevel();
KClient* SceneClient();
// Through the level when the actor is in one, so that its queries find the
// actor at the new place; then the transform follows.
void PlaceSceneActor(KActor& actor, const KVector& location, const KRotator& rotation);
