// Threads and critical sections over the threads layer.
#include "KPlatform.h"

#include "PlatThreads.h"

// The lock is recursive: a thread that holds it may call Lock again, and others get in only after
// as many calls of Unlock.
struct KLock {
    plat::RecursiveLock lock;
};

void StartThread(KThreadProc procedure, void* parameter)
{
    plat::StartThread(procedure, parameter);
}

void ExitCurrentThread(uint32_t code)
{
    plat::ExitCurrentThread(code);
}

int32_t GetProcessorCount()
{
    return plat::ProcessorCount();
}

bool SetThreadAffinity(uint64_t mask)
{
    return plat::SetCurrentThreadAffinity(mask);
}

KLock* CreateLock()
{
    return new KLock;
}

// No thread may hold the lock or wait for it here.
void DeleteLock(KLock* lock)
{
    delete lock;
}

void Lock(KLock* lock)
{
    lock->lock.Enter();
}

void Unlock(KLock* lock)
{
    lock->lock.Leave();
}
