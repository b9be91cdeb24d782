#pragma once
// Ends a death test's child process: output flushed, then _exit, past the
// exit handlers. The child is forked from a test program whose other threads
// are gone in it, and an exit handler (the leak checker's exit pass above
// all) can wait for ever on a lock one of them held.

#include <cstdio>
#include <unistd.h>

[[noreturn]] inline void EndDeathTestChild(int code)
{
    std::fflush(nullptr);
    _exit(code);
}
