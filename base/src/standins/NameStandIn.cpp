// Stand-in until the name table lands.
#include "KName.h"

void InitNames() { }
void ShutdownNames() { }
