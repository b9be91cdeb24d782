/*
 * Keeps byte text between m_begin, m_end at its terminating NUL, and m_limit one past an owned
 * buffer. A string is unallocated with null pointers, owns its block, or holds lent text that it
 * must neither free nor write. Assign and Insert go through Reserve, which makes room and turns
 * lent text into an owned copy, then set m_end and write the NUL again. Formatting passes through
 * a shared ring of scratch buffers that later calls reuse.
 */
#include "KString.h"

#include "KMemory.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>

const char KString::kEmptyText[1] = { 0 };

KString::KString(const char* text)
{
    if (text && *text)
        Adopt(text, int32_t(strlen(text)));
}

KString::KString(const char* bytes, int32_t length)
{
    if (bytes && length > 0)
        Adopt(bytes, length);
}

KString::KString(int32_t length)
{
    Allocate(length);
}

KString::KString(const KString& other)
{
    if (other.Length() > 0)
        Adopt(other.Text(), other.Length());
}

// The source is left unallocated, so only one of the two strings frees the block.
KString::KString(KString&& other) noexcept
    : m_begin(std::exchange(other.m_begin, nullptr))
    , m_end(std::exchange(other.m_end, nullptr))
    , m_limit(std::exchange(other.m_limit, nullptr))
{
}

KString::~KString()
{
    Release();
}

KString& KString::operator=(const KString& other)
{
    return AssignString(other);
}

KString& KString::operator=(KString&& other) noexcept
{
    if (this != &other) {
        Release();
        m_begin = std::exchange(other.m_begin, nullptr);
        m_end = std::exchange(other.m_end, nullptr);
        m_limit = std::exchange(other.m_limit, nullptr);
    }
    return *this;
}

KString& KString::operator=(const char* text)
{
    return AssignCStr(text);
}

void KString::Release()
{
    if (!IsLent())
        KFree(m_begin);
    m_begin = m_end = m_limit = nullptr;
}

void KString::OwnLentText()
{
    if (!IsLent())
        return;
    const char* lent = m_begin;
    int32_t length = Length();
    m_begin = m_end = m_limit = nullptr;
    Adopt(lent, length);
}

// Makes room for length bytes while keeping the present text; the caller sets m_end and the NUL
// afterwards. With a capacity of 12, a length of 10 keeps the buffer (12 > 11), while 11 replaces
// it.
void KString::Reserve(int32_t length)
{
    OwnLentText();
    // The buffer's last byte is never filled, so a buffer is kept only while
    // it has room for the text, the NUL and one spare byte.
    if (m_begin && Capacity() > length + 1)
        return;
    int32_t oldLength = Length();
    int32_t capacity = length + kGrowthSlack;
    // Most strings are filled once: a fresh block skips realloc's detour.
    void* block = m_begin ? KRealloc(m_begin, size_t(capacity)) : KMalloc(size_t(capacity), __FILE__, __LINE__);
    m_begin = static_cast<char*>(block);
    m_end = m_begin + oldLength;
    m_limit = m_begin + capacity;
}

// Overwrites the pointers without freeing anything, so the string must be unallocated by now;
// OwnLentText nulls them first for that reason.
void KString::Adopt(const char* bytes, int32_t length)
{
    // Same block as Reserve makes for an unallocated string.
    int32_t capacity = length + kGrowthSlack;
    m_begin = static_cast<char*>(KMalloc(size_t(capacity), __FILE__, __LINE__));
    memcpy(m_begin, bytes, size_t(length));
    m_end = m_begin + length;
    m_limit = m_begin + capacity;
    *m_end = 0;
}

void KString::Assign(const char* bytes, int32_t length)
{
    if (!m_begin && length > 0) {
        Adopt(bytes, length);
        return;
    }
    // The bytes may lie in this string's own buffer: remember where before a
    // reallocation can move it.
    if (bytes >= m_begin && bytes < m_limit && (!m_begin || Capacity() <= length + 1)) {
        // The detour is needed only when Reserve would replace the buffer, as memmove copes with
        // overlap in place. The copy lies outside this buffer, so the nested call does not come
        // back here.
        KString copy(bytes, length);
        Assign(copy.Text(), length);
        return;
    }
    Reserve(length);
    // An empty run may come with no bytes at all (an empty array's data).
    if (length > 0)
        memmove(m_begin, bytes, size_t(length));
    m_end = m_begin + length;
    *m_end = 0;
}

KString& KString::AssignCStr(const char* text)
{
    if (!*text)
        Clear();
    else
        Assign(text, int32_t(strlen(text)));
    return *this;
}

KString& KString::AssignString(const KString& other)
{
    if (this == &other)
        return *this;
    if (other.Length() == 0)
        Clear();
    else
        Assign(other.Text(), other.Length());
    return *this;
}

// A length of 0 means all of text up to its NUL, and position must lie within 0 to Length().
// Inserting "XY" at 1 in "abc" moves 2 bytes from 1 to 3, fills the gap and leaves m_end at 5.
void KString::Insert(int32_t position, const char* text, int32_t length)
{
    if (length == 0)
        length = int32_t(strlen(text));
    // Text from this string's own buffer is copied first, since Reserve may move the block and
    // memmove shifts the bytes.
    if (text >= m_begin && text < m_limit && m_begin) {
        KString copy(text, length);
        if (length > 0)
            Insert(position, copy.Text(), length);
        else
            Insert(position, "", 0);
        return;
    }
    int32_t oldLength = Length();
    Reserve(oldLength + length);
    memmove(m_begin + position + length, m_begin + position, size_t(oldLength - position));
    memcpy(m_begin + position, text, size_t(length));
    m_end = m_begin + oldLength + length;
    *m_end = 0;
}

KString& KString::Append(const char* text)
{
    Insert(Length(), text, 0);
    return *this;
}

// The erased range must lie inside the text. Erasing 2 bytes at 1 from "abcde" moves 5 - 1 - 2 = 2
// bytes down, giving "ade".
void KString::Erase(int32_t position, int32_t count)
{
    // An unallocated string has nothing to erase and no byte for the NUL.
    if (!m_begin)
        return;
    OwnLentText();
    memmove(m_begin + position, m_begin + position + count, size_t(Length() - position - count));
    m_end -= count;
    *m_end = 0;
}

void KString::Clear()
{
    // Lent bytes belong to someone else, so no NUL may be written over them; an owned buffer is
    // kept for reuse.
    if (IsLent()) {
        m_begin = m_end = m_limit = nullptr;
        return;
    }
    if (Length() != 0) {
        m_end = m_begin;
        *m_end = 0;
    }
}

// The length is n at once, but only the NUL is written here: the caller fills in the text bytes. A
// count of zero or less leaves the string unallocated.
void KString::Allocate(int32_t n)
{
    Release();
    if (n <= 0)
        return;
    m_begin = static_cast<char*>(KMalloc(size_t(n) + 1, __FILE__, __LINE__));
    m_end = m_begin + n;
    m_limit = m_end + 1;
    *m_end = 0;
}

void KString::SetLength(int32_t length)
{
    m_end = m_begin + length;
    *m_end = 0;
}

int32_t KString::Find(const char* pattern, bool backward) const
{
    if (!m_begin)
        return -1;
    if (!backward) {
        const char* found = strstr(m_begin, pattern);
        return found ? int32_t(found - m_begin) : -1;
    }
    // Starting at Length() lets an empty pattern match at the end. Searching "a.b.c" for "." tries
    // 5 and 4, then returns 3.
    for (int32_t start = Length(); start >= 0; --start) {
        const char* text = m_begin + start;
        int32_t i = 0;
        while (pattern[i] && text[i] == pattern[i])
            ++i;
        if (!pattern[i])
            return start;
    }
    return -1;
}

// Clamping a negative start does not shorten count: Mid(-2, 3) of "abcde" gives "abc". Comparing
// count with length - start avoids a sum that could overflow.
KString KString::Mid(int32_t start, int32_t count) const
{
    int32_t length = Length();
    if (start < 0)
        start = 0;
    if (start > length)
        start = length;
    if (count < 0)
        return KString();
    if (count > length - start)
        count = length - start;
    return KString(Text() + start, count);
}

KString KString::Left(int32_t count) const
{
    if (count < 0)
        count = 0;
    if (count > Length())
        count = Length();
    return KString(Text(), count);
}

KString KString::Right(int32_t count) const
{
    if (count < 0)
        return KString();
    if (count > Length())
        count = Length();
    return KString(Text() + Length() - count, count);
}

KString KString::Concat(const char* text) const
{
    KString result(*this);
    result.Append(text);
    return result;
}

bool KString::SplitAt(const char* pattern, KString* before, KString* after, bool backward) const
{
    int32_t position = Find(pattern, backward);
    if (position < 0)
        return false;
    if (before)
        *before = Left(position);
    // For "key=value" split at "=", position is 3 and the rest is Right(9 - 1 - 3), which is
    // "value".
    if (after)
        *after = Right(Length() - int32_t(strlen(pattern)) - position);
    return true;
}

KString KString::Trim(bool trimLeft, bool trimRight) const
{
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    const char* first = Text();
    const char* last = first + Length();    // one past the last kept byte
    if (trimLeft)
        while (first < last && isBlank(*first))
            ++first;
    if (trimRight)
        while (last > first && isBlank(last[-1]))
            --last;
    return KString(first, int32_t(last - first));
}

bool KString::Equals(const char* text) const
{
    return StrCompare(Text(), text) == 0;
}

bool KString::GreaterThan(const char* text) const
{
    return StrCompare(Text(), text) > 0;
}

int StrCompare(const char* first, const char* second)
{
    // strcmp compares as unsigned char, so GBK bytes sort after ASCII.
    int result = strcmp(first, second);
    return (result > 0) - (result < 0);
}

// Folds only ASCII capitals, to lower case, which also affects order: "Z" sorts after "_" here
// (122 against 95), but before it in StrCompare (90 against 95).
int StrICompare(const char* first, const char* second)
{
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : int(c); };
    const auto* a = reinterpret_cast<const unsigned char*>(first);
    const auto* b = reinterpret_cast<const unsigned char*>(second);
    for (;; ++a, ++b) {
        int difference = fold(*a) - fold(*b);
        if (difference != 0 || *a == 0)
            return (difference > 0) - (difference < 0);
    }
}

KString& KString::Format(KString& target, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    FormatV(target, format, arguments);
    va_end(arguments);
    return target;
}

// The target is changed only after formatting is complete, so the arguments may point into its old
// text. Results are cut to kScratchBufferSize - 1 bytes.
KString& KString::FormatV(KString& target, const char* format, va_list arguments)
{
    const char* text = FormatScratchV(format, arguments);
    target.Assign(text, int32_t(strlen(text)));
    return target;
}

namespace {

char gScratchRing[kScratchBufferCount][kScratchBufferSize];
// The main thread and the worker both take buffers.
std::atomic<uint32_t> gScratchCounter { 0 };

} // namespace

char* ScratchBuffer()
{
    // The mask picks a slot correctly only while kScratchBufferCount is a power of two. Relaxed
    // order is enough to give each call its own number, but a slot comes round again after
    // kScratchBufferCount calls, so text that must last has to be copied.
    uint32_t slot = gScratchCounter.fetch_add(1, std::memory_order_relaxed) & (kScratchBufferCount - 1);
    return gScratchRing[slot];
}

const char* FormatScratchV(const char* format, va_list arguments)
{
    char* buffer = ScratchBuffer();
    vsnprintf(buffer, kScratchBufferSize, format, arguments);
    return buffer;
}

const char* FormatScratch(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const char* text = FormatScratchV(format, arguments);
    va_end(arguments);
    return text;
}
