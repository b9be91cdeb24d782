/*
 * Defines the one shared pass probe pointer, null at startup.
 */
#include "KPassProbe.h"

KPassProbe* ThePassProbe = nullptr;
