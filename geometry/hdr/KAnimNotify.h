#pragma once
// KAnimNotify: an event that an animation fires for the actor playing it
// when the animation's time passes `time`. The base fires nothing.

#include "KObject.h"

class KActor;

class KAnimNotify : public KObject {
    K_CLASS(KAnimNotify, KObject)
public:
    virtual void Notify(KActor* actor) { }

    // Properties, in declaration order.
    // Seconds into the animation.
    float time { 0 };
};
