#pragma once
// KUnitAction: something a unit does with its body for a while (attack
// loop, skill preparation and release, reactions, emotes), defined once in a
// class or package file and shared by every unit that plays it.
//
// NOTE: skeleton registered so that configuration can name actions; its
// properties and layer operations arrive with the unit actions.

#include "KClass.h"
#include "KObject.h"

class KUnitAction : public KObject {
    K_CLASS(KUnitAction, KObject)
};
