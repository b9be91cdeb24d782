#pragma once
// KSound: a sound resource. Its audio is not held by the object: the audio
// device reads the file that the object's package and name give.

#include "KObject.h"

class KSound : public KObject {
    K_CLASS(KSound, KObject)
};
