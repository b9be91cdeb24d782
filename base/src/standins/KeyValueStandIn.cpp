// Stand-in until configuration files land: nothing can be read.
#include "KConfig.h"

bool GetConfigString(const char*, const char*, KString&, const char*) { return false; }
bool ReadScrambledKeyValueFile(const char*, KArray<KKeyValue>&) { return false; }
bool ReadKeyValueFileWithCopy(const char*, const char*, KArray<KKeyValue>&) { return false; }
