#pragma once
// The fatal-error path: an unrecoverable condition stores its text and ends
// the program with exit code 1. Recoverable failures return false or null
// instead and never come here.

[[noreturn]] void FatalError(const char* text);
[[noreturn]] void RaiseErrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));
