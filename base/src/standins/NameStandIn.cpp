/*
 * Gives name start-up and shutdown empty bodies, so neither does anything.
 */
#include "KName.h"
void InitNames() { }
void ShutdownNames() { }
