/*
 * Gives the scene code the engine's level and client, null without an engine, and places actors
 * through the level or, failing that, directly.
 */
#include "SceneActors.h"

#include "KActor.h"
#include "KEngine.h"
#include "KLevel.h"

KLevel* SceneLevel()
{
    return TheEngine ? TheEngine->level : nullptr;
}

KClient* SceneClient()
{
    return TheEngine ? TheEngine->client : nullptr;
}

void PlaceSceneActor(KActor& actor, const KVector& location, const KRotator& rotation)
{
    if (!actor.level || !actor.level->PlaceActor(&actor, location, rotation)) {
        actor.location = location;
        actor.rotation = rotation;
    }
    actor.UpdateTransform();
}
