/*
 * Formats a message and appends it to log1.txt, opening and closing the file on each call; text
 * past 1023 characters is cut off.
 */
#include "LauncherLog.h"

#include "PlatFiles.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void WriteLog(const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);

    plat::FileLayer& files = plat::Files();
    plat::FileHandle file = files.Open("log1.txt", plat::FileOpen::OpenAppend);
    if (!file)
        return;
    files.Write(file, text, int32_t(strlen(text)));
    files.Close(file);
}
