#pragma once
// The log: "<program base name>.ef" in the current folder, emptied at every
// start. Each LogLine call writes exactly its formatted text and CR LF, no
// prefix, straight to the file under the log lock, so lines from the main
// thread and the worker thread never interleave.
//
// Pass outside texts (file names, texts read from data) as the argument of
// "%s", never as the format.

#include <cstdint>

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

// A complaint a peer can repeat at will (a server's bad frames): logged the
// first kFirstLines times, then at most one line a second telling how many
// came since, so that nothing sent can make the log grow without bound.
// Time is the system's tick count. One thread at a time.
class KRepeatedLog {
public:
    static constexpr int32_t kFirstLines = 5;
    static constexpr uint32_t kIntervalMs = 1000;

    // Formats and logs this one, or counts it.
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // How many were counted and not yet told.
    int32_t Held() const { return m_held; }

private:
    int32_t m_logged { 0 };
    int32_t m_held { 0 };
    uint32_t m_lastLogMs { 0 };
};
