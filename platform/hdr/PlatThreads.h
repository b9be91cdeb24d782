#pragma once
// Threads and locks, in place of the system's threads and critical sections.
// Threads are started detached (nobody waits on them); locks are recursive
// for the thread that holds them.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace plat {

using ThreadProcedure = uint32_t (*)(void* parameter);

// Starts a detached thread with the default stack size; false when the
// system refuses.
bool StartThread(ThreadProcedure procedure, void* parameter);
// Ends the calling thread (started by StartThread) with an exit code.
[[noreturn]] void ExitCurrentThread(uint32_t code);

// A recursive lock (the original's critical section).
class RecursiveLock {
public:
    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Processors the process may run on (at least 1).
int32_t ProcessorCount();
// Binds the calling thread to the processors of the mask (bit n = processor n);
// false when the system refuses. The previous mask is returned through previous.
bool SetCurrentThreadAffinity(uint64_t mask, uint64_t* previous = nullptr);

// Sleeps while word holds seen; may also return early, so callers look
// again. For threads of this process only.
void SleepWhileEqual(const std::atomic<uint32_t>& word, uint32_t seen);
// Wakes at most count threads sleeping on word; a change to word comes
// first. Returns how many were woken.
int32_t WakeSleepers(const std::atomic<uint32_t>& word, int32_t count);

// Asks the system to run the calling thread in turns of about nanoseconds
// when it shares a processor, its share unchanged: a thread that works in
// short bursts after sleeping then starts about that soon, rather than a
// whole turn of another thread later. False where the system has no such
// request (or refuses it); the thread then runs as before.
bool RequestShortTurns(uint64_t nanoseconds);

// A small number naming the calling thread for logs and crash dumps.
uint64_t CurrentThreadId();

} // namespace plat
