#include "ForbiddenWords.h"

#include "TableLoader.h"

#include <cstring>

KArray<KString> filterWords;

namespace {

struct FilterWordRow {
    KString word;
};

constexpr auto kColumns = columns<FilterWordRow>(col("word", &FilterWordRow::word));

// Each word goes to the end of the list, in file order.
struct WordFiling {
    void Clear() { }
    void Begin(int32_t rowCount) { filterWords.EnsureCapacity(filterWords.Count() + rowCount); }
    bool File(FilterWordRow* row, int32_t)
    {
        filterWords.Push(row->word);
        DeleteRecord(row);
        return true;
    }
};

} // namespace

void LoadFilterWords(const char* path) { LoadCsv(path, kColumns, WordFiling {}); }

void FreeFilterWords() { filterWords.Destroy(); }

int32_t FindTextCharwise(KString text, KString pattern)
{
    return FindTextCharwise(std::string_view(text.Text(), size_t(text.Length())),
                            std::string_view(pattern.Text(), size_t(pattern.Length())));
}

int32_t FindTextCharwise(std::string_view text, std::string_view pattern)
{
    const size_t n = text.size();
    const size_t m = pattern.size();
    if (m == 0 || n == 0)
        return -1;
    for (size_t i = 0; i < n;) {
        const size_t rest = n - i;
        const bool lead = uint8_t(text[i]) >= 0x80;
        // A two-byte character starts a match only with the pattern's first
        // two bytes; a one-byte character with its first byte.
        const bool starts = lead ? m >= 2 && rest >= 2 && text[i] == pattern[0] && text[i + 1] == pattern[1]
                                 : text[i] == pattern[0];
        if (starts) {
            if (rest < m)
                return -1;
            if (text.compare(i, m, pattern) == 0)
                return int32_t(i);
        }
        i += lead ? 2 : 1;
    }
    return -1;
}

bool ReplaceCharwise(std::string& segment, std::string_view pattern, std::string_view replacement)
{
    bool replaced = false;
    // Searching on behind the replacement, not from the start: a
    // replacement that forms the pattern again must not be found forever.
    for (size_t from = 0; from <= segment.size();) {
        int32_t at = FindTextCharwise(std::string_view(segment).substr(from), pattern);
        if (at < 0)
            break;
        size_t position = from + size_t(at);
        segment.replace(position, pattern.size(), replacement);
        from = position + replacement.size();
        replaced = true;
    }
    return replaced;
}

bool FilterForbiddenWords(KString& text)
{
    return RewriteOutsideTags(text, [](std::string& segment) {
        bool found = false;
        for (const KString& word : filterWords) {
            const std::string_view pattern(word.Text(), size_t(word.Length()));
            const std::string mask(pattern.size(), '?');
            // Each replacement searches again from the segment's start: the
            // question marks may complete the word once more in front of
            // them ("b?" in "bb?"). Every replacement adds a question mark
            // unless the word is only question marks, which change nothing.
            for (int32_t at = FindTextCharwise(segment, pattern); at >= 0; at = FindTextCharwise(segment, pattern)) {
                found = true;
                if (pattern == mask)
                    break;
                segment.replace(size_t(at), mask.size(), mask);
            }
        }
        return found;
    });
}
