#pragma once
// The background worker thread that runs queued jobs one at a time.

void StartWorkerThread();
// Waits until the thread has ended.
void StopWorkerThread();
