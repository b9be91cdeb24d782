/*
 * Takes text apart, either by moving a caller's cursor over it or by splitting it in one call.
 * ParseToken does the scanning for the typed readers, which convert one token each; ReadLine and
 * SplitTextLines both look for line ends with FindLineBreak, so only CR LF ends a line. The cursor
 * functions return false when no text is left, and the cursor must point into text that ends in a
 * zero byte.
 */
#include "KParse.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsLineBreak(const char* p)
{
    return p[0] == '\r' && p[1] == '\n';
}

// The next CR LF at or after p, or null. Not strstr: the sanitizers' strstr
// measures the whole rest of the text on every call, which made reading a
// long text line by line quadratic under them; strchr reads only up to what
// it finds.
const char* FindLineBreak(const char* p)
{
    while ((p = strchr(p, '\r')) != nullptr) {
        if (p[1] == '\n')
            return p;
        ++p;
    }
    return nullptr;
}

// Adjacent delimiters give an empty token: "a,,b" yields "a", "" and "b". A delimiter at the very
// end adds none, since the next call finds no text.
bool ParseDelimited(const char** cursor, KString& token, char delimiter)
{
    const char* start = *cursor;
    if (!*start)
        return false;
    const char* stop = start;
    while (*stop && *stop != delimiter)
        ++stop;
    token.Assign(start, int32_t(stop - start));
    *cursor = *stop ? stop + 1 : stop;
    return true;
}

} // namespace

bool ParseToken(const char** cursor, KString& token, char delimiter)
{
    if (delimiter)
        return ParseDelimited(cursor, token, delimiter);

    // A lone CR or LF is not skipped here and becomes part of a token.
    const char* p = *cursor;
    while (IsBlank(*p) || IsLineBreak(p))
        p += IsBlank(*p) ? 1 : 2;
    *cursor = p;
    if (!*p)
        return false;

    char* buffer = ScratchBuffer();
    int32_t length = 0;
    for (; *p && !IsBlank(*p) && !IsLineBreak(p); ++p) {
        // Past the buffer the token is still consumed, only not kept.
        if (length < kMaxTokenLength)
            buffer[length++] = *p;
    }
    // length can reach kMaxTokenLength, so the buffer needs one byte beyond that for this zero.
    buffer[length] = 0;
    token.Assign(buffer, length);
    *cursor = p;
    return true;
}

int32_t TextToInt(const char* text)
{
    // strtoll itself stops at the ends of the 64-bit range, so longer numbers clamp too:
    // "3000000000" gives INT32_MAX. Text without digits gives 0.
    long long value = strtoll(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

bool ParseInt(const char** cursor, int32_t& value)
{
    KString token;
    if (!ParseToken(cursor, token))
        return false;
    value = TextToInt(token.Text());
    return true;
}

bool ParseFloat(const char** cursor, float& value)
{
    KString token;
    if (!ParseToken(cursor, token))
        return false;
    value = float(strtod(token.Text(), nullptr));
    return true;
}

// A word that is neither true nor false is consumed all the same, with value left alone; a caller
// that wants to read it differently must restore the cursor itself.
bool ParseBool(const char** cursor, bool& value)
{
    KString token;
    if (!ParseToken(cursor, token))
        return false;
    if (strcasecmp(token.Text(), "true") == 0)
        value = true;
    else if (strcasecmp(token.Text(), "false") == 0)
        value = false;
    else
        return false;
    return true;
}

// On a mismatch the cursor goes back to before the skipped blanks, so several keywords can be
// tried in turn.
bool ParseKeyword(const char** cursor, const char* word)
{
    const char* start = *cursor;
    KString token;
    if (ParseToken(cursor, token) && token.Equals(word))
        return true;
    *cursor = start;
    return false;
}

bool ReadLine(const char** cursor, KString& line, bool skipEmpty)
{
    for (;;) {
        const char* p = *cursor;
        if (!*p)
            return false;
        const char* lineBreak = FindLineBreak(p);
        if (!lineBreak) {
            int32_t length = int32_t(strlen(p));
            line.Assign(p, length);
            *cursor = p + length;
            return true;
        }
        *cursor = lineBreak + 2;
        if (lineBreak != p) {
            line.Assign(p, int32_t(lineBreak - p));
            return true;
        }
        if (!skipEmpty) {
            line.Clear();
            return true;
        }
    }
}

bool SplitKeyValue(const KString& line, KString& key, KString& value)
{
    int32_t equals = line.Find("=");
    // Rejects a line without "=" and one that starts with it, which would have no key.
    if (equals <= 0)
        return false;
    key = line.Left(equals).Trim(true, true);
    value = line.Mid(equals + 1, line.Length()).Trim(true, true);
    return true;
}

void SplitLines(const char* const* cursor, KArray<KString>& lines, bool dropEmpty)
{
    SplitTextLines(*cursor, lines, dropEmpty);
}

// Text that ends in CR LF gets no empty last line.
void SplitTextLines(const char* text, KArray<KString>& lines, bool dropEmpty)
{
    lines.Empty();
    const char* p = text;
    for (const char* lineBreak; (lineBreak = FindLineBreak(p)) != nullptr; p = lineBreak + 2) {
        if (lineBreak == p && dropEmpty)
            continue;
        // Doubling: a file of many lines would otherwise be copied again
        // every few lines.
        if (lines.Count() == lines.Capacity())
            lines.Reserve(2 * lines.Count() + KArray<KString>::kGrowthSlack);
        lines.Push(KString(p, int32_t(lineBreak - p)));
    }
    if (*p)
        lines.Push(KString(p));
}
