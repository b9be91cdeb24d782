// Stand-in until the configuration cache lands: nothing is read.
#include "KConfig.h"

void LoadMainConfig(const char*) { }
void FreeConfigCache() { }
