#pragma once
// The background worker thread: one thread takes jobs from a queue and runs
// them one at a time, first in, first out, each to its end. The main thread
// queues, cancels and waits; it finds a job finished when its state is done.
// The worker sleeps 0.5 s whenever the queue is empty, so a job queued into
// an empty queue may wait that long before it starts.
//
// The worker is the last part of the base framework to start and the first
// to stop; jobs still queued when it stops stay queued and never run.

#include <atomic>
#include <cstdint>

// A job, owned by whoever made it; the queue only refers to it. Run executes
// on the worker thread and must guard what it shares with the main thread.
class KJob {
public:
    enum State : int32_t {
        JS_Queued = 0,
        JS_Running = 1,
        JS_Done = 2,
    };

    virtual ~KJob() = default;
    virtual void Run() = 0;

    // Returns once the job is done, checking every 0.5 s. A new job is done.
    // NOTE: a job that stays queued after the worker stopped never gets done.
    void Wait() const;

    // Once State() reads JS_Done, everything Run wrote is visible.
    State GetState() const { return State(m_state.load(std::memory_order_acquire)); }
    int32_t SequenceNumber() const { return m_sequence; }

private:
    friend bool QueueJob(KJob* job, bool atBack);
    friend bool CancelJob(KJob* job);
    friend uint32_t WorkerThreadProc(void* parameter);

    int32_t m_sequence { 0 };       // given under the queue lock
    std::atomic<int32_t> m_state { JS_Done };
};

// Creates the queue lock and starts the thread.
void StartWorkerThread();
// Waits for the running job, if any, to end, then for the thread to end.
void StopWorkerThread();

// True when no job is queued or running: what was queued so far is done.
bool WorkerIdle();
// Queues the job at the back (what callers use) or at the front, where it
// runs next. Always true.
bool QueueJob(KJob* job, bool atBack = true);
// False for a running job (nothing changes). Otherwise takes the job out of
// the queue if it is there, marks it done and returns true.
bool CancelJob(KJob* job);
