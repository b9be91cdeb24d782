/*
 * Expands the class-implementation macro for KSound with a null last argument.
 */
#include "KSound.h"

K_IMPLEMENT_CLASS(KSound, "Zenthor", nullptr)
