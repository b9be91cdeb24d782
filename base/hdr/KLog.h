#pragma once
// The log: "<program base name>.ef" in the current folder, one line per call.

void OpenLogFile();
void CloseLogFile();
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
