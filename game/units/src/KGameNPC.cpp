#include "KGameNPC.h"

K_IMPLEMENT_CLASS(KGameNPC, "GAME", nullptr)
