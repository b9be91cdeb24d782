#pragma once
// KGameNPC: a unit played by the server (NPCs and monsters).
//
// NOTE: skeleton registered so that the unit class family exists; its own
// behaviour arrives with the unit class.

#include "KUnit.h"

class KGameNPC : public KUnit {
    K_CLASS(KGameNPC, KUnit)
};
