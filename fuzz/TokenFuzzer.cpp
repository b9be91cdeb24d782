// Token parsing: the input is walked by every parser of the family in turn,
// as commands, the configuration reader and the object import use them.

#include "FuzzSupport.h"
#include "KParse.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input = InputText(data, size);
    const char* text = input.c_str();
    KString token;

    // The first byte picks the delimiter of the delimited pass.
    char delimiter = size > 0 ? char(data[0]) : '.';
    for (const char* cursor = text; ParseToken(&cursor, token, delimiter);) {
    }
    for (const char* cursor = text; ParseToken(&cursor, token);) {
        const char* word = cursor;
        int32_t number = 0;
        float real = 0;
        bool truth = false;
        KClass* cls = nullptr;
        (void)ParseKeyword(&word, token.Text());
        word = cursor;
        (void)ParseInt(&word, number);
        word = cursor;
        (void)ParseFloat(&word, real);
        word = cursor;
        (void)ParseBool(&word, truth);
        word = cursor;
        (void)ParseClass(&word, cls);
        (void)token.Trim(true, true);
    }

    KString line;
    KString key;
    KString value;
    for (const char* cursor = text; ReadLine(&cursor, line, false);)
        (void)SplitKeyValue(line, key, value);
    for (const char* cursor = text; ReadLine(&cursor, line, true);) {
    }
    KArray<KString> lines;
    SplitTextLines(text, lines, true);
    SplitLines(&text, lines, false);
    (void)TextToInt(text);
    return 0;
}
