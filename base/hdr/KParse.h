#pragma once
// Token parsing over a text cursor: a pointer into a NUL-terminated text that
// the caller owns and passes by address. Each parser moves the cursor past
// what it consumed and never writes to the text.
//
// Blanks are the space and the tab; a line break is the pair CR LF. A lone CR
// or LF is an ordinary character everywhere here. Parsers report "nothing
// there" as false and then leave their output untouched; numbers never fail
// once a token exists (a word that is no number reads as 0).

#include "KArray.h"
#include "KString.h"

#include <cstdint>

class KClass;
class KObject;

// Tokens read without a delimiter pass through one scratch-ring buffer, so
// they keep at most this many bytes; a longer token is consumed whole and cut.
constexpr int32_t kMaxTokenLength = kScratchBufferSize - 1;

// Without a delimiter (0): skips blanks and CR LF pairs, then takes the bytes
// up to the next blank, CR LF or the end. With a delimiter: skips nothing and
// takes the bytes up to the delimiter, which is consumed (so standing on the
// delimiter gives an empty token). False only at the end of the text.
bool ParseToken(const char** cursor, KString& token, char delimiter = 0);
// A token converted as atoi does ("12abc" gives 12, "x" gives 0).
bool ParseInt(const char** cursor, int32_t& value);
// A token converted as atof does, narrowed to 32 bits.
bool ParseFloat(const char** cursor, float& value);
// "true" or "false" in any case. Any other word returns false with the output
// untouched and stays consumed.
bool ParseBool(const char** cursor, bool& value);
// True when the next token equals the word byte for byte; otherwise false and
// the cursor is put back where it was.
bool ParseKeyword(const char** cursor, const char* word);
// A token looked up as a class name (FindClassByName). Once a token was
// taken the result, null or not, is stored; true only when a class was found.
bool ParseClass(const char** cursor, KClass*& cls);
// The same for an object's full name (FindObjectByPath, which may open its
// package).
bool ParseObject(const char** cursor, KObject*& object);

// Reads one line up to CR LF (consumed) or the end, blanks included. With
// skipEmpty, empty lines are passed over. False at the end of the text.
bool ReadLine(const char** cursor, KString& line, bool skipEmpty);
// Splits at the first "=": key and value both trimmed; further "=" stay in the
// value. False (outputs untouched) for an empty line, no "=" or a leading "=".
bool SplitKeyValue(const KString& line, KString& key, KString& value);
// Replaces the lines with the text's lines at CR LF (not trimmed). Empty lines
// are kept unless dropEmpty; what follows the last CR LF is added only when
// not empty. SplitLines reads the cursor without moving it.
void SplitLines(const char* const* cursor, KArray<KString>& lines, bool dropEmpty);
void SplitTextLines(const char* text, KArray<KString>& lines, bool dropEmpty);

// atoi as the engine expects it: optional blanks and sign, decimal digits up
// to the first other byte, 0 when no digit leads; out-of-range values clamp.
int32_t TextToInt(const char* text);
