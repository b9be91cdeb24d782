#pragma once
// The launcher's log "log1.txt" in the current folder. Each call appends
// its formatted text unchanged: no time stamp and no line end is added, the
// callers put "\n" where they want one. A file that cannot be opened is
// ignored.

// Formats as printf does, into at most 1023 characters.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
