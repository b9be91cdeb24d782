// The backing the game engine installs, the state the System functions
// keep for the run, and their algorithms.
#include "SystemScriptApi.h"

#include "InGameState.h"
#include "KPlatform.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

SystemScriptServices*& InstalledSystemServices()
{
    static SystemScriptServices* installed = nullptr;
    return installed;
}

bool IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The prefix must be given in lower case, as only the text is folded. A text shorter than the
// prefix fails at its closing zero, so nothing past its end is read.
bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix) {
        const char a = *text >= 'A' && *text <= 'Z' ? char(*text + 32) : *text;
        if (a != *prefix)
            return false;
    }
    return true;
}

// The minimum divided by -1 is the one quotient that traps: it wraps to
// itself, as its negation does, with remainder 0.
template <class Int>
Int DivideNoTrap(Int a, Int b)
{
    using Unsigned = std::make_unsigned_t<Int>;
    // Division by 0 answers 0, so a script's mistake cannot stop the client.
    if (b == 0)
        return 0;
    if (b == -1)
        return Int(Unsigned(0) - Unsigned(a));
    return a / b;
}

template <class Int>
Int RemainderNoTrap(Int a, Int b)
{
    // The divisor -1 leaves remainder 0 for every number, and answering it here avoids the same
    // trap for the minimum.
    if (b == 0 || b == -1)
        return 0;
    return a % b;
}

} // namespace

SystemScriptServices& CurrentSystemScriptServices()
{
    // Answers while nothing is installed, so callers get a valid object at any time and need no
    // null check.
    static SystemScriptServices fallback;
    SystemScriptServices* installed = InstalledSystemServices();
    return installed ? *installed : fallback;
}

// Keeps the pointer without taking ownership, so the object must outlive its use here. Passing
// null brings the fallback back.
void InstallSystemScriptServices(SystemScriptServices* services)
{
    InstalledSystemServices() = services;
}

InstanceMatchWait& GetInstanceMatchWait()
{
    static InstanceMatchWait wait;
    return wait;
}

KString& GetJoinedInstanceName()
{
    static KString name;
    return name;
}

AttackDisplayFlags& GetAttackDisplayFlags()
{
    static AttackDisplayFlags flags;
    return flags;
}

KString& GetCopiedName()
{
    static KString name;
    return name;
}

KArray<ClientSize>& GetValidClientSizes()
{
    static KArray<ClientSize> sizes;
    return sizes;
}

// Puts the state kept here back to its starting values, but leaves the installed services in
// place.
void ResetSystemScriptState()
{
    GetValidClientSizes().Empty();
    GetInstanceMatchWait() = InstanceMatchWait {};
    GetJoinedInstanceName() = KString();
    GetAttackDisplayFlags() = AttackDisplayFlags {};
    // 7 sets bits 0, 1 and 2, so the first three unit kinds are on after a reset.
    GetSelectUnitTypeMask() = 7;
    GetCopiedName() = KString();
}

int32_t IntPow(int32_t base, int32_t exponent)
{
    // Negated as unsigned, because the smallest int32_t has no positive counterpart; it becomes
    // 2147483648 here.
    uint32_t left = exponent < 0 ? 0u - uint32_t(exponent) : uint32_t(exponent);
    uint32_t factor = uint32_t(base);
    uint32_t power = 1;
    // Squares the factor for each bit of the exponent and multiplies it in where the bit is set.
    // For 3 to the 5th, bits 0 and 2 are set, so the result is 3 * 81 = 243. Unsigned arithmetic
    // lets large powers wrap without undefined behaviour.
    while (left) {
        if (left & 1u)
            power *= factor;
        factor *= factor;
        left >>= 1;
    }
    if (exponent >= 0)
        return int32_t(power);
    // A power that wrapped to 0 (or a base of 0) has no reciprocal.
    if (power == 0)
        return 0;
    // The integer reciprocal is 0 unless the power is 1 or -1: 2 to the -3 gives 0, and -1 to the
    // -3 gives -1.
    return ScriptDiv(1, int32_t(power));
}

int32_t BankExtensionPrice(int32_t capacity)
{
    // The price doubles with each full ten of capacity and is held between 1000 and 12800. A
    // capacity of 30 gives 800, raised to 1000; 45 gives 1600; 80 gives 25600, cut to 12800.
    const int32_t price = int32_t(uint32_t(IntPow(2, capacity / 10)) * 100u);
    if (price < 1000)
        return 1000;
    if (price > 12800)
        return 12800;
    return price;
}

RollRequest MakeRollRequest(int32_t kind, int32_t low, int32_t high)
{
    if (low < 0 || low > 10000)
        low = 0;
    if (high < 0 || high > 10000)
        high = 10000;
    // Runs after the range checks, so it also catches a negative low with a high of 0: the roll
    // becomes 0 to 100.
    if (low == 0 && high == 0)
        high = 100;
    // Kinds 1 to 4 are sent as one less and kind 0 as 4; a kind outside the table is sent as 0.
    static const uint8_t kindCodes[] = { 4, 0, 1, 2, 3 };
    const uint8_t code = kind >= 0 && kind <= 4 ? kindCodes[kind] : 0;
    // A single bound given as low becomes the upper one: low 50 and high 0 roll from 0 to 50.
    if (uint16_t(high) == 0) {
        high = low;
        low = 0;
    }
    return { code, uint16_t(low), uint16_t(high) };
}

KString ExpandGmBlanks(const KString& command)
{
    static const char marker[] = "<s/>";
    KString text = command;
    // Each pass swaps the four characters of one marker for one space, so the text shrinks and the
    // loop ends.
    for (int32_t at = text.Find(marker); at >= 0; at = text.Find(marker)) {
        KString joined = text.Left(at) + " ";
        joined += text.Mid(at + 4, text.Length()).Text();
        text = joined;
    }
    return text;
}

KString FullSubString(const KString& text, int32_t start, int32_t count, bool& shortened)
{
    // Counts bytes, so the cut can fall inside a two-byte character. The check below takes both
    // bytes of such a character to be 0x80 or above: an odd number of them means one half is left
    // over, and the last byte is dropped.
    KString part = text.Mid(start, count);
    int32_t leadBytes = 0;
    for (int32_t i = 0; i < part.Length(); ++i)
        if (uint8_t(part[i]) >= 0x80)
            ++leadBytes;
    shortened = (leadBytes & 1) != 0;
    // Shortened from what Mid really took: a count beyond the end would
    // otherwise keep the split character.
    if (shortened)
        part = part.Left(part.Length() - 1);
    return part;
}

KString EscapeForScriptString(const KString& text)
{
    // The backslash has to come first. Later passes add backslashes of their own, which it would
    // otherwise double.
    static const struct {
        char from;
        const char* to;
    } passes[] = { { '\\', "\\\\" }, { '"', "\\\"" }, { '\n', "\\n" }, { '\r', "\\r" }, { '\t', "\\t" } };
    KString result = text;
    for (const auto& pass : passes) {
        KString next;
        for (int32_t i = 0; i < result.Length(); ++i) {
            const char c = result[i];
            if (c == pass.from) {
                next += pass.to;
            } else {
                const char one[2] = { c, 0 };
                next += one;
            }
        }
        result = next;
    }
    return result;
}

KString FormatScriptDate(int64_t seconds, int32_t mode)
{
    int32_t year, month, dayOfWeek, day, hour, minute, second;
    SplitTime(seconds < 0 ? 0 : seconds, year, month, dayOfWeek, day, hour, minute, second);
    // Adds the leading zero through the choice of format: 7 picks the padded form and prints 07,
    // while 12 picks the plain one.
    auto pick = [](int32_t value, const char* plain, const char* padded) { return value <= 9 ? padded : plain; };
    KString format("%d");
    format += pick(month, "-%d", "-0%d");
    format += pick(day, "-%d", "-0%d");
    // At 9:05:07, mode 2 ends in 09:00:00, mode 3 in 09:05:00 and mode 4 in 09:05:07. Any other
    // mode gives the date alone.
    if (mode == 2) {
        format += pick(hour, " %d:00:00", " 0%d:00:00");
    } else if (mode == 3 || mode == 4) {
        format += pick(hour, " %d:", " 0%d:");
        if (mode == 3) {
            format += pick(minute, "%d:00", "0%d:00");
        } else {
            format += pick(minute, "%d:", "0%d:");
            format += pick(second, "%d", "0%d");
        }
    }
    char text[64];
    // The format is one of the few built above; the values past those it
    // uses are ignored.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    snprintf(text, sizeof(text), format.Text(), year, month, day, hour, minute, second);
#pragma GCC diagnostic pop
    return KString(text);
}

bool IsGameFolderPath(const char* path)
{
    if (!path || !*path || IsPathSeparator(path[0]))
        return false;
    // A colon is refused anywhere in the path, which rules out drive letters.
    for (const char* c = path; *c; ++c)
        if (*c == ':')
            return false;
    // No ".." part: the start or a separator, two points, then the end or a
    // separator.
    for (const char* c = path; *c; ++c) {
        // The start is tested first so that c[-1] is not read before the text. A name such as
        // "a..b" passes, while "a/../b" does not.
        const bool partStart = c == path || IsPathSeparator(c[-1]);
        if (partStart && c[0] == '.' && c[1] == '.' && (c[2] == 0 || IsPathSeparator(c[2])))
            return false;
    }
    return true;
}

bool IsWebAddress(const char* address)
{
    if (!address)
        return false;
    for (const char* prefix : { "http://", "https://" }) {
        const size_t length = strlen(prefix);
        if (StartsWithNoCase(address, prefix) && address[length])
            return true;
    }
    return false;
}

int32_t ScriptDiv(int32_t a, int32_t b)
{
    return DivideNoTrap(a, b);
}

int32_t ScriptMod(int32_t a, int32_t b)
{
    return RemainderNoTrap(a, b);
}

int64_t ScriptDiv64(int64_t a, int64_t b)
{
    return DivideNoTrap(a, b);
}

int64_t ScriptMod64(int64_t a, int64_t b)
{
    return RemainderNoTrap(a, b);
}
