#include "CellParsers.h"

#include "EnumNameTable.h"
#include "KParse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A word as a C text for the C library's conversions; words are cut at the
// scratch buffer's size, as the token reader cuts them.
struct WordText {
    explicit WordText(std::string_view word)
    {
        size_t length = word.size() < sizeof(text) - 1 ? word.size() : sizeof(text) - 1;
        memcpy(text, word.data(), length);
        text[length] = '\0';
    }
    char text[kMaxTokenLength + 1];
};

int32_t EnumOfWord(std::string_view word)
{
    if (word.empty())
        return 0;
    // Cut at the scratch buffer's size, as the token reader cuts words.
    return FindEnumValue(word.substr(0, kMaxTokenLength));
}

template <typename Int>
void AppendIntItems(const char* cell, KArray<Int>& out)
{
    ForEachItem(cell, ';', [&](std::string_view item) {
        std::string_view rest = item;
        out.Push(Int(uint32_t(WordToInt(NextWord(rest)))));
    });
}

template <typename Effect>
void AppendPropEffects(const char* cell, KArray<Effect>& out)
{
    ForEachItem(cell, ';', [&](std::string_view item) {
        std::string_view name = NextWord(item);
        Effect effect;
        effect.property = decltype(effect.property)(uint32_t(EnumOfWord(name)));
        effect.amount = float(WordToReal(NextWord(item)));
        out.Push(effect);
    });
}

} // namespace

std::string_view NextWord(std::string_view& text)
{
    size_t at = 0;
    while (at < text.size()) {
        if (IsBlank(text[at]))
            ++at;
        else if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            at += 2;
        else
            break;
    }
    size_t end = at;
    while (end < text.size()) {
        // Bytes above the space are never a blank or a CR: one compare.
        if (uint8_t(text[end]) > ' ') {
            ++end;
            continue;
        }
        if (IsBlank(text[end]) || (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n'))
            break;
        ++end;
    }
    std::string_view word = text.substr(at, end - at);
    text.remove_prefix(end);
    return word;
}

int32_t WordToInt(std::string_view word)
{
    return word.empty() ? 0 : CellToInt(WordText(word).text);
}

double WordToReal(std::string_view word)
{
    return word.empty() ? 0.0 : TextToReal(WordText(word).text);
}

namespace {

// The blanks the C library skips before a number in the "C" locale.
bool IsCSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(unsigned char c) { return unsigned(c - '0') < 10; }

} // namespace

double TextToRealOtherwise(const char* text)
{
    // A plain decimal number goes through from_chars, which rounds exactly as
    // strtod does; anything else (hexadecimal, inf, nan, a second sign, out
    // of range) takes strtod itself.
    const char* at = text;
    while (IsCSpace(uint8_t(*at)))
        ++at;
    bool negative = *at == '-';
    if (*at == '-' || *at == '+')
        ++at;
    bool decimal = IsDigit(uint8_t(at[0])) ? !(at[0] == '0' && (at[1] == 'x' || at[1] == 'X'))
                                           : at[0] == '.' && IsDigit(uint8_t(at[1]));
    if (decimal) {
        // Digits, a point and digits, with at most 15 of them all told and
        // nothing after that reads as a number: the digits and the power of
        // ten are exact as doubles, so one division rounds as strtod does.
        static constexpr double kTens[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
                                            1e14, 1e15 };
        const char* digit = at;
        uint64_t mantissa = 0;
        int32_t digits = 0;
        for (; IsDigit(uint8_t(*digit)); ++digit, ++digits)
            mantissa = mantissa * 10 + uint64_t(*digit - '0');
        int32_t fraction = 0;
        if (*digit == '.') {
            for (++digit; IsDigit(uint8_t(*digit)); ++digit, ++fraction)
                mantissa = mantissa * 10 + uint64_t(*digit - '0');
        }
        if (digits + fraction <= 15 && *digit != 'e' && *digit != 'E') {
            double value = double(mantissa) / kTens[fraction];
            return negative ? -value : value;
        }
        double value = 0.0;
        if (std::from_chars(at, at + strlen(at), value).ec == std::errc())
            return negative ? -value : value;
    }
    if (!*text)
        return 0.0;
    // Tables are written with a decimal point, whatever the player's locale.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text, nullptr, cLocale);
}

int32_t CellToIntOtherwise(const char* text)
{
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    while (IsCSpace(*at))
        ++at;
    bool negative = *at == '-';
    if (*at == '-' || *at == '+')
        ++at;
    // Past 2^31 every longer number clamps alike.
    constexpr uint64_t kBeyond = uint64_t(INT32_MAX) + 1;
    uint64_t value = 0;
    for (; IsDigit(*at) && value <= kBeyond; ++at)
        value = value * 10 + uint64_t(*at - '0');
    if (negative)
        return value >= kBeyond ? INT32_MIN : -int32_t(value);
    return value > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(value);
}

void ParseIntItems(const char* cell, KArray<int32_t>& out) { AppendIntItems(cell, out); }
void ParseIntItems16(const char* cell, KArray<uint16_t>& out) { AppendIntItems(cell, out); }
void ParseIntItems8(const char* cell, KArray<uint8_t>& out) { AppendIntItems(cell, out); }

void ParseIntWords(const char* cell, KArray<int32_t>& out)
{
    ForEachWord(cell, [&](std::string_view word) { out.Push(WordToInt(word)); });
}

void ParseTextItems(const char* cell, KArray<KString>& out)
{
    ForEachItem(cell, ';', [&](std::string_view item) {
        // Made in its place: pushing a made text would copy it once more.
        out.InsertN(out.Count(), nullptr, 1);
        if (!item.empty())
            out[out.Count() - 1].Assign(item.data(), int32_t(item.size()));
    });
}

void ParseEnumItems(const char* cell, KArray<int32_t>& out)
{
    ForEachItem(cell, ';', [&](std::string_view item) { out.Push(EnumOfWord(NextWord(item))); });
}

void ParseEnumWords(const char* cell, KArray<int32_t>& out)
{
    ForEachWord(cell, [&](std::string_view word) { out.Push(EnumOfWord(word)); });
}

void ParsePropEffects(const char* cell, KArray<PropEffect>& out) { AppendPropEffects(cell, out); }
void ParseLevelPropEffects(const char* cell, KArray<LevelPropEffect>& out) { AppendPropEffects(cell, out); }

void ParseIntPairs(const char* cell, KArray<IntPair>& out)
{
    ForEachItem(cell, ';', [&](std::string_view item) {
        IntPair pair;
        pair.first = WordToInt(NextWord(item));
        pair.second = WordToInt(NextWord(item));
        out.Push(pair);
    });
}

void ParseWordIntPairs(const char* cell, KArray<IntPair>& out)
{
    std::string_view text(cell);
    while (true) {
        std::string_view first = NextWord(text);
        std::string_view second = NextWord(text);
        if (second.empty())
            return;
        out.Push(IntPair { WordToInt(first), WordToInt(second) });
    }
}

namespace {

// The first word of each ';' item, converted, up to `limit` of them.
template <typename Number, typename Convert>
int32_t FirstWords(const char* cell, Number* out, int32_t limit, Convert convert)
{
    int32_t count = 0;
    ForEachItem(cell, ';', [&](std::string_view item) {
        if (count < limit)
            out[count] = convert(NextWord(item));
        ++count;
    });
    return count;
}

EnumBytePair EnumBytePairOf(std::string_view item)
{
    int32_t value = EnumOfWord(NextWord(item));
    return EnumBytePair { value, uint8_t(uint32_t(WordToInt(NextWord(item)))) };
}

void AppendEnumBytePairs(const char* cell, KArray<EnumBytePair>& out, bool lastWins)
{
    ForEachItem(cell, ';', [&](std::string_view item) {
        EnumBytePair pair = EnumBytePairOf(item);
        if (lastWins) {
            for (EnumBytePair& held : out) {
                if (held.value == pair.value) {
                    held.amount = pair.amount;
                    return;
                }
            }
        }
        out.Push(pair);
    });
}

} // namespace

void ParseEnumBytePairs(const char* cell, KArray<EnumBytePair>& out) { AppendEnumBytePairs(cell, out, false); }
void ParseEnumBytePairsLastWins(const char* cell, KArray<EnumBytePair>& out) { AppendEnumBytePairs(cell, out, true); }

void ParseLastEnumBytePair(const char* cell, EnumBytePair& out)
{
    // Only the last item is read: the cut finds where it starts.
    out = EnumBytePair {};
    std::string_view last;
    bool any = false;
    ForEachItem(cell, ';', [&](std::string_view item) {
        last = item;
        any = true;
    });
    if (any)
        out = EnumBytePairOf(last);
}

void ParseRgbLastWins(const char* cell, KColor& out)
{
    ForEachItem(cell, ';', [&](std::string_view item) {
        float red = float(WordToReal(NextWord(item)));
        float green = float(WordToReal(NextWord(item)));
        float blue = float(WordToReal(NextWord(item)));
        out = KColor { red, green, blue, 1.0f };
    });
}

void ParseFourReals(const char* cell, KColor& out)
{
    float values[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    int32_t count = 0;
    ForEachWord(cell, [&](std::string_view word) {
        if (count < 4)
            values[count++] = float(WordToReal(word));
    });
    out = KColor { values[0], values[1], values[2], values[3] };
}

void ParseThreeReals(const char* cell, KVector& out)
{
    float values[3];
    if (FirstWords(cell, values, 3, [](std::string_view word) { return float(WordToReal(word)); }) >= 3)
        out = KVector { values[0], values[1], values[2] };
}

void ParseMountRotation(const char* cell, KRotator& out)
{
    int32_t values[3];
    if (FirstWords(cell, values, 3, WordToInt) < 3)
        return;
    // 65535, not 65536: the rotation tables were made with this factor.
    const double toUnits = 65535.0 / (2.0 * M_PI);
    double x = values[0], y = values[1], z = values[2];
    out.pitch = int32_t(std::atan2(-z, std::sqrt(x * x + y * y)) * toUnits);
    out.yaw = int32_t(std::atan2(y, x) * toUnits);
    out.roll = 0;
}

KString Unquote(const char* text)
{
    int32_t length = int32_t(strlen(text));
    const char* pair = nullptr;
    for (const char* quote = text; (quote = static_cast<const char*>(memchr(quote, '"', size_t(text + length - quote))));
         ++quote) {
        if (quote[1] == '"') {
            pair = quote;
            break;
        }
    }
    if (!pair)
        return KString(text, length);
    if (length == 2)
        return KString();
    // The first and last bytes go; then each '""' losing its first quote
    // until none is left makes every run of quotes one quote, in one pass.
    // Nothing before the first pair changes, and between quotes whole runs
    // of other bytes move at once.
    KString result(text + 1, length - 2);
    char* bytes = result.Data();
    int32_t count = length - 2;
    int32_t kept = std::max(int32_t(pair - text), 1) - 1;
    int32_t at = kept;
    while (at < count) {
        if (bytes[at] == '"' && kept > 0 && bytes[kept - 1] == '"') {
            ++at;
            continue;
        }
        const void* quote = at + 1 < count ? memchr(bytes + at + 1, '"', size_t(count - at - 1)) : nullptr;
        int32_t next = quote ? int32_t(static_cast<const char*>(quote) - bytes) : count;
        if (kept != at)
            memmove(bytes + kept, bytes + at, size_t(next - at));
        kept += next - at;
        at = next;
    }
    result.SetLength(kept);
    return result;
}
