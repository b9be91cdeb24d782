#include "KWorker.h"

#include "KArray.h"
#include "KPlatform.h"

namespace {

KArray<KJob*> gQueue;
KLock* gQueueLock = nullptr;
int32_t gSequenceCounter = 0;
// Read by the other thread without the lock.
std::atomic<bool> gStopRequested { false };
std::atomic<bool> gStopped { true };
// Set under the lock while the worker runs a job it took.
std::atomic<bool> gRunning { false };

} // namespace

void KJob::Wait() const
{
    while (GetState() != JS_Done)
        SleepSeconds(0.5f);
}

uint32_t WorkerThreadProc(void*)
{
    if (GetProcessorCount() > 1)
        SetThreadAffinity(2);
    while (!gStopRequested.load(std::memory_order_acquire)) {
        KJob* job = nullptr;
        Lock(gQueueLock);
        if (!gQueue.IsEmpty()) {
            job = gQueue[0];
            gQueue.RemoveN(0, 1);
            job->m_state.store(KJob::JS_Running, std::memory_order_release);
            gRunning.store(true, std::memory_order_release);
        }
        Unlock(gQueueLock);
        if (job) {
            job->Run();
            // Idle before done, so that a caller who saw the job done finds the worker idle.
            gRunning.store(false, std::memory_order_release);
            job->m_state.store(KJob::JS_Done, std::memory_order_release);
            SleepSeconds(0);
        } else {
            SleepSeconds(0.5f);
        }
    }
    gStopped.store(true, std::memory_order_release);
    return 0;
}

void StartWorkerThread()
{
    gQueueLock = CreateLock();
    gStopRequested.store(false, std::memory_order_release);
    gStopped.store(false, std::memory_order_release);
    StartThread(WorkerThreadProc, nullptr);
    SleepSeconds(0);
}

void StopWorkerThread()
{
    if (!gQueueLock)
        return;
    // Waits for whoever holds the lock.
    Lock(gQueueLock);
    Unlock(gQueueLock);
    gStopRequested.store(true, std::memory_order_release);
    while (!gStopped.load(std::memory_order_acquire))
        SleepSeconds(0);
    // The jobs left behind never run; forgetting them keeps a later start
    // from running jobs whose owners are gone by then.
    gQueue.Empty();
    DeleteLock(gQueueLock);
    gQueueLock = nullptr;
}

bool WorkerIdle()
{
    if (!gQueueLock)
        return true;
    Lock(gQueueLock);
    const bool idle = gQueue.IsEmpty() && !gRunning.load(std::memory_order_acquire);
    Unlock(gQueueLock);
    return idle;
}

bool QueueJob(KJob* job, bool atBack)
{
    job->m_state.store(KJob::JS_Queued, std::memory_order_release);
    Lock(gQueueLock);
    if (atBack)
        gQueue.Push(job);
    else
        gQueue.InsertN(0, &job, 1);
    job->m_sequence = gSequenceCounter++;
    Unlock(gQueueLock);
    return true;
}

bool CancelJob(KJob* job)
{
    // The worker marks a job running under the lock, so checking here
    // cannot miss a job that it takes at this moment.
    Lock(gQueueLock);
    if (job->m_state.load(std::memory_order_acquire) == KJob::JS_Running) {
        Unlock(gQueueLock);
        return false;
    }
    int32_t index = gQueue.IndexOf(job);
    if (index >= 0)
        gQueue.RemoveN(index, 1);
    job->m_state.store(KJob::JS_Done, std::memory_order_release);
    Unlock(gQueueLock);
    return true;
}
