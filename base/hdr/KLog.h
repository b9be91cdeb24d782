#pragma once
// The log: "<program base name>.ef" in the current folder, emptied at every
// start. Each LogLine call writes exactly its formatted text and CR LF, no
// prefix, straight to the file under the log lock, so lines from the main
// thread and the worker thread never interleave.
//
// Pass outside texts (file names, texts read from data) as the argument of
// "%s", never as the format.

// Opens the log. When the file cannot be created nothing is reported and
// lines are dropped.
void OpenLogFile();
// Closes the file and frees the lock; later lines are dropped.
void CloseLogFile();
// Formats one line into a buffer of its own; a text longer than
// kMaxLogLineLength bytes is cut there, so the line and CR LF fit in 1 KB.
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

constexpr int kMaxLogLineLength = 1021;

// Text output with one operation per kind of line. A class that shows text
// (the console) takes it as a further base and implements all three.
class KOutputDevice {
public:
    virtual ~KOutputDevice() = default;

    virtual void Write(const char* text) = 0;
    virtual void WriteChannel(const char* text) = 0;
    virtual void WriteWarning(const char* text) = 0;
};
