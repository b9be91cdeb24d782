#pragma once
// KInteraction: an input consumer in the client's interaction list, offered
// every input event before the controller, ticked every frame and drawn over
// the scene. The console is the first; the tool windows' roots follow.

#include "KObject.h"

class KClient;

class KInteraction : public KObject {
    K_CLASS(KInteraction, KObject)
public:
    // Null until the client takes the interaction in.
    KClient* client { nullptr };
};
