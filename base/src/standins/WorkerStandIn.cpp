// Stand-in until the worker thread lands: no thread is started.
#include "KWorker.h"

void StartWorkerThread() { }
void StopWorkerThread() { }
