#pragma once
// KUILookAndFeel: the skin of the tool toolkit. Every window holds its own,
// made from the class with the class defaults, which is where a skin is
// configured.

#include "KObject.h"

class KUILookAndFeel : public KObject {
    K_CLASS(KUILookAndFeel, KObject)
};
