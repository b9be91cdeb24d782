#pragma once
// KString: the engine's one string type. An owned, NUL-terminated run of 8-bit
// bytes in the system code page (GBK for the game's Chinese text); every
// length and position is a byte count and nothing here knows about
// double-byte characters.
//
// A string is three pointers: begin, end (the NUL) and limit (one past the
// buffer). A default string owns nothing (all null) and reads as the empty
// text through Text(). Buffers grow to the needed length + 7 and never shrink;
// only the destructor frees them. Strings hold no pointer into themselves, so
// containers may move them as raw bytes.
//
// The scratch ring: 256 static buffers of 1,024 bytes handed out in turn for
// short-lived text. A buffer stays intact while 255 further buffers are taken
// by any thread; copy a result into a KString when it must live longer.

#include "KRelocatable.h"

#include <cstdarg>
#include <cstdint>

class KString {
public:
    static constexpr int32_t kGrowthSlack = 7;

    KString() = default;
    KString(const char* text);                      // null or "" owns nothing
    KString(const char* bytes, int32_t length);     // nothing for null or length <= 0
    explicit KString(int32_t length);               // as Allocate(length)
    KString(const KString& other);
    KString(KString&& other) noexcept;
    ~KString();

    KString& operator=(const KString& other);       // AssignString
    KString& operator=(KString&& other) noexcept;
    KString& operator=(const char* text);           // AssignCStr (text not null)

    // Access
    const char* Text() const { return m_begin ? m_begin : kEmptyText; }
    char* Data() { return m_begin; }                // null while unallocated
    int32_t Length() const { return int32_t(m_end - m_begin); }
    int32_t Capacity() const { return int32_t(m_limit - m_begin); }
    bool IsEmpty() const { return m_end == m_begin; }
    bool IsAllocated() const { return m_begin != nullptr; }
    char operator[](int32_t position) const { return Text()[position]; }

    // Editing. Positions and counts are trusted: callers keep them in range.
    void Assign(const char* bytes, int32_t length);
    KString& AssignCStr(const char* text);
    KString& AssignString(const KString& other);
    void Insert(int32_t position, const char* text, int32_t length = 0); // 0: strlen(text)
    KString& Append(const char* text);
    KString& operator+=(const char* text) { return Append(text); }
    void Erase(int32_t position, int32_t count);
    void Clear();
    // Frees the buffer; for n > 0 allocates exactly n + 1 bytes with length n.
    void Allocate(int32_t n);
    // Sets the length after the bytes were written through Data(); keeps the NUL.
    void SetLength(int32_t length);
    // Lending: a string over text it does not own (an object's name in the
    // object's own block, a map node keyed by a name kept elsewhere). Lend
    // makes an unallocated string read the length bytes, which a zero
    // follows and which must outlive it and stay as they are; nothing for
    // length <= 0. A lent string frees nothing; a change through Assign,
    // Insert, Append, Erase or Allocate first gives it a buffer of its own,
    // and Clear leaves it unallocated. Its room is its length (an owned
    // buffer always has room for the zero too), which is how it is told.
    void Lend(const char* bytes, int32_t length)
    {
        if (length <= 0)
            return;
        m_begin = const_cast<char*>(bytes);
        m_end = m_begin + length;
        m_limit = m_end;
    }
    bool IsLent() const { return m_begin && m_limit == m_end; }

    // Searching and cutting. Results that are empty are unallocated strings.
    int32_t Find(const char* pattern, bool backward = false) const;   // -1 when absent
    KString Mid(int32_t start, int32_t count) const;
    KString Left(int32_t count) const;
    KString Right(int32_t count) const;
    KString Concat(const char* text) const;
    KString operator+(const char* text) const { return Concat(text); }
    // Splits around the first (or last) match; false and outputs untouched when absent.
    bool SplitAt(const char* pattern, KString* before, KString* after, bool backward = false) const;
    // A copy without leading (left) and/or trailing (right) blanks: spaces and tabs.
    KString Trim(bool trimLeft, bool trimRight) const;

    // Comparisons, bytewise and unsigned in strcmp order.
    bool Equals(const char* text) const;
    bool NotEquals(const char* text) const { return !Equals(text); }
    bool GreaterThan(const char* text) const;
    bool operator==(const char* text) const { return Equals(text); }
    bool operator!=(const char* text) const { return !Equals(text); }
    bool operator>(const char* text) const { return GreaterThan(text); }
    bool operator==(const KString& other) const { return Equals(other.Text()); }
    bool operator!=(const KString& other) const { return !Equals(other.Text()); }

    // Formats through one scratch buffer, then assigns the result to target.
    // An argument may be target's own text.
    static KString& Format(KString& target, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    static KString& FormatV(KString& target, const char* format, va_list arguments);

private:
    void Reserve(int32_t length);    // the growth rule for a new length
    void Release();
    // A lent string's text copied into a buffer of its own.
    void OwnLentText();
    // Fills an unallocated string with length > 0 bytes from elsewhere.
    void Adopt(const char* bytes, int32_t length);

    static const char kEmptyText[1];

    char* m_begin { nullptr };
    char* m_end { nullptr };
    char* m_limit { nullptr };
};

K_RELOCATABLE(KString);

// strcmp order of two texts as unsigned bytes: -1, 0 or 1.
int StrCompare(const char* first, const char* second);
// The C run-time's _stricmp: as StrCompare with A to Z taken as a to z, and
// no other byte folded (GBK bytes compare as they are).
int StrICompare(const char* first, const char* second);

// The scratch ring.
constexpr int kScratchBufferCount = 256;
constexpr int kScratchBufferSize = 1024;
// The next ring buffer, contents left as they are.
char* ScratchBuffer();
// Formats into the next ring buffer; a longer result is cut at 1,023 bytes.
const char* FormatScratch(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* FormatScratchV(const char* format, va_list arguments);
