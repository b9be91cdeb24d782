#pragma once
// OpaqueActorFilter: the actor query filter of projections (the projector
// pass and the projector particles). Projections land only on what the
// frame drew solid: actors seen this frame with a geometry that is no
// particle system and that are not translucent. Skip answers true for every
// other actor.

#include "LineCheckResult.h"

class OpaqueActorFilter : public ActorFilter {
public:
    bool Skip(KActor* actor) override;
};
