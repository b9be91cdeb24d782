// Stand-in until the log lands: lines go nowhere.
#include "KLog.h"

void OpenLogFile() { }
void CloseLogFile() { }
void LogLine(const char*, ...) { }
