#pragma once
// Cell-list parsers: pure functions that turn one table cell into a list or
// a small group of values. A column uses one through `list(parser)`
// (TableColumns.h); each parser's signature is (cell, out).
//
// Two cutting rules serve every list:
// - items at a character (';' unless a table names another): a separator
//   right at the start or two in a row give an empty item, a separator at
//   the end adds none, and an empty cell has no items ('a;;b' has 3 items,
//   'a;b;' has 2);
// - words: spaces, tabs and CR LF pairs separate, runs of them count as one.
// Within an item, values are read from its words in turn. Numbers read as
// atoi / atof do in the "C" locale; a missing or non-numeric word gives 0.
// An enumeration name is looked up in EnumNameTable, 0 when unregistered.
// Texts stay raw 8-bit bytes.
//
// Adding a parser: write it here as a function of (const char* cell, Out&),
// using ForEachItem / ForEachWord, and add its cases to the parser test's
// table.

#include "KArray.h"
#include "KString.h"
#include "KVector.h"
#include "PropEffect.h"

#include <cstdint>
#include <string_view>
#include <type_traits>

/// \name Cutting
// Calls take(item) for each item of the cell cut at separator. A take that
// answers bool stops the walk with false, which is then the result.
template <typename Take>
bool ForEachItem(const char* cell, char separator, Take take);
// Calls take(word) for each blank- or CR LF-separated word.
template <typename Take>
void ForEachWord(std::string_view text, Take take);
// The next word of text, which moves past it; empty when none is left.
std::string_view NextWord(std::string_view& text);

/// \name Numbers
// atoi of a word (blanks and sign allowed, digits up to the first other
// byte, clamped to 32 bits); 0 for an empty or non-numeric word.
int32_t WordToInt(std::string_view word);
// atof of a word in the "C" locale; 0.0 for an empty or non-numeric word.
double WordToReal(std::string_view word);
// atof of a C text in the "C" locale.
inline double TextToReal(const char* text);
// TextToReal of a text that is not plain digits with a point.
double TextToRealOtherwise(const char* text);
// TextToInt (KParse.h) of a C text: atoi clamped to 32 bits, without the C
// library's detour through locales and bases that a plain number never needs.
inline int32_t CellToInt(const char* text);
// CellToInt of a text that is not a run of up to nine plain digits.
int32_t CellToIntOtherwise(const char* text);
// True only for "true" in any letter case, as strcasecmp in the "C" locale.
inline bool CellIsTrue(const char* text)
{
    // Only 'T' and 't' give 't' with the case bit set, and so on; a NUL
    // stops the walk at once.
    return (text[0] | 0x20) == 't' && (text[1] | 0x20) == 'r' && (text[2] | 0x20) == 'u' &&
           (text[3] | 0x20) == 'e' && text[4] == '\0';
}

/// \name Lists
// Ints, one per ';' item (its first word); the low bits for narrower types.
void ParseIntItems(const char* cell, KArray<int32_t>& out);
void ParseIntItems16(const char* cell, KArray<uint16_t>& out);
void ParseIntItems8(const char* cell, KArray<uint8_t>& out);
// Ints, one per word.
void ParseIntWords(const char* cell, KArray<int32_t>& out);
// Texts, one per ';' item, whole.
void ParseTextItems(const char* cell, KArray<KString>& out);
// Enumeration values, one per ';' item (its first word) or one per word.
void ParseEnumItems(const char* cell, KArray<int32_t>& out);
void ParseEnumWords(const char* cell, KArray<int32_t>& out);
// "Name amount" per ';' item: the property from EnumNameTable (0 for an
// unregistered or missing name), the amount as a 32-bit real (0 when
// missing). Every item, the empty one too, appends one effect.
void ParsePropEffects(const char* cell, KArray<PropEffect>& out);
void ParseLevelPropEffects(const char* cell, KArray<LevelPropEffect>& out);
// Two ints per ';' item (missing words give 0).
void ParseIntPairs(const char* cell, KArray<IntPair>& out);
// Ints by words taken two at a time; an odd last word is dropped.
void ParseWordIntPairs(const char* cell, KArray<IntPair>& out);

// (enum, low byte) per ';' item: an enumeration name and a number kept in
// 8 bits. The last-wins form keeps one pair per enum value, a later item
// overwriting the earlier one's number in place.
void ParseEnumBytePairs(const char* cell, KArray<EnumBytePair>& out);
void ParseEnumBytePairsLastWins(const char* cell, KArray<EnumBytePair>& out);
// The last item's pair alone, (0, 0) for an empty cell; nothing allocated.
void ParseLastEnumBytePair(const char* cell, EnumBytePair& out);

/// \name Groups of numbers
// Three numbers per ';' item as red, green, blue, alpha 1; the last item
// wins; an empty cell leaves the colour as it was.
void ParseRgbLastWins(const char* cell, KColor& out);
// Four words as reals in cell order; each missing one is 1.0.
void ParseFourReals(const char* cell, KColor& out);
// The first word of each ';' item as a real; set only when there are at
// least three, to the first three.
void ParseThreeReals(const char* cell, KVector& out);
// The first word of each ';' item as an int; with at least three (x, y, z)
// the rotation facing that direction: pitch atan2(-z, sqrt(x*x + y*y)) and
// yaw atan2(y, x), each times 65535 / (2 pi) truncated, roll 0. Fewer than
// three leave it as it was.
void ParseMountRotation(const char* cell, KRotator& out);

/// \name Texts
// Undoes a spreadsheet's quoting: unchanged unless at least 2 bytes long and
// holding '""'; then the first and last byte go and, while '""' remains, the
// first quote of the first such pair is removed ('"a""b"' gives 'a"b').
KString Unquote(const char* text);

// ---------------------------------------------------------------------------

template <typename Take>
bool ForEachItem(const char* cell, char separator, Take take)
{
    const char* cursor = cell;
    while (*cursor) {
        const char* end = cursor;
        while (*end && *end != separator)
            ++end;
        std::string_view item(cursor, size_t(end - cursor));
        if constexpr (std::is_same_v<std::invoke_result_t<Take&, std::string_view>, bool>) {
            if (!take(item))
                return false;
        } else {
            take(item);
        }
        cursor = *end ? end + 1 : end;
    }
    return true;
}

// Most cells are a few plain digits, read here without a call; up to nine
// of them need no clamp.
inline int32_t CellToInt(const char* text)
{
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    if (uint32_t digit = uint32_t(at[0] - '0'); digit < 10) {
        uint32_t value = digit;
        for (int32_t count = 1; count < 9; ++count) {
            digit = uint32_t(at[count] - '0');
            if (digit >= 10)
                return int32_t(value);
            value = value * 10 + digit;
        }
        if (uint32_t(at[9] - '0') >= 10)
            return int32_t(value);
    }
    return CellToIntOtherwise(text);
}

// Most real cells are a few digits, a point and a few more, read here
// without a call: with at most 15 digits all told, the digits and the power
// of ten are exact as doubles, so one division rounds as strtod does. A
// leading blank or sign, "0x", an exponent or more digits take the rest.
inline double TextToReal(const char* text)
{
    static constexpr double kTens[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
                                        1e14, 1e15 };
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    if (uint32_t(at[0] - '0') < 10 && at[1] != 'x' && at[1] != 'X') {
        uint64_t mantissa = 0;
        int32_t digits = 0;
        for (; uint32_t(*at - '0') < 10 && digits < 16; ++at, ++digits)
            mantissa = mantissa * 10 + uint64_t(*at - '0');
        int32_t fraction = 0;
        if (*at == '.') {
            for (++at; uint32_t(*at - '0') < 10 && digits + fraction < 16; ++at, ++fraction)
                mantissa = mantissa * 10 + uint64_t(*at - '0');
        }
        if (digits + fraction <= 15 && uint32_t(*at - '0') >= 10 && *at != 'e' && *at != 'E')
            return double(mantissa) / kTens[fraction];
    }
    return TextToRealOtherwise(text);
}

template <typename Take>
void ForEachWord(std::string_view text, Take take)
{
    for (std::string_view word = NextWord(text); !word.empty(); word = NextWord(text))
        take(word);
}
