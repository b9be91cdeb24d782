#include "KLog.h"

#include "KFileArchive.h"
#include "KPlatform.h"
#include "KString.h"
#include "PlatClock.h"

#include <cstdarg>
#include <cstdio>

namespace {

KLock* gLogLock = nullptr;
KFileWriter* gLogSink = nullptr;

// The error path may log while a line is being written (an error raised
// from a format's argument): a line started while this thread is already
// writing one is dropped instead of recursing under the (recursive) lock.
thread_local bool tWritingLine = false;

} // namespace

void OpenLogFile()
{
    gLogLock = CreateLock();
    KString path;
    KString::Format(path, "%s.ef", GetModuleBaseName());
    // A full disk drops the lines from then on rather than end the program.
    gLogSink = OpenFileWriter(path.Text(), FWF_ShareRead | FWF_KeepErrors, false, false);
}

void CloseLogFile()
{
    if (!gLogLock)
        return;
    Lock(gLogLock);
    delete gLogSink;
    gLogSink = nullptr;
    Unlock(gLogLock);
    DeleteLock(gLogLock);
    gLogLock = nullptr;
}

void LogLine(const char* format, ...)
{
    if (!gLogLock || tWritingLine)
        return;
    tWritingLine = true;
    Lock(gLogLock);

    char line[kMaxLogLineLength + 3];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(line, kMaxLogLineLength + 1, format, arguments);
    va_end(arguments);
    if (length < 0)
        length = 0;
    if (length > kMaxLogLineLength)
        length = kMaxLogLineLength;
    line[length] = '\r';
    line[length + 1] = '\n';
    if (gLogSink)
        gLogSink->Serialize(line, length + 2);

    Unlock(gLogLock);
    tWritingLine = false;
}

void KRepeatedLog::Line(const char* format, ...)
{
    uint32_t now = plat::Clock().TickCount();
    if (m_logged >= kFirstLines) {
        ++m_held;
        if (now - m_lastLogMs < kIntervalMs)
            return;
    }
    char text[kMaxLogLineLength + 1];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (m_held > 0)
        LogLine("%s (%d times since the last line)", text, m_held);
    else
        LogLine("%s", text);
    ++m_logged;
    m_held = 0;
    m_lastLogMs = now;
}
