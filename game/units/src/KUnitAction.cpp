#include "KUnitAction.h"

#include "KClass.h"

K_IMPLEMENT_CLASS(KUnitAction, "GAME", nullptr)
