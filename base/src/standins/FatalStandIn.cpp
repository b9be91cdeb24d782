// Stand-in until the crash reporter lands: prints the text and exits with 1.
#include "KFatal.h"

#include "KString.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void FatalError(const char* text)
{
    fprintf(stderr, "Fatal error: %s\n", text);
    fflush(stderr);
    _Exit(1);
}

void RaiseErrorf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const char* text = FormatScratchV(format, arguments);
    va_end(arguments);
    FatalError(text);
}
