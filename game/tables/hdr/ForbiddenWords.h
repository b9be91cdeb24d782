#pragma once
// The forbidden-word filter of the text players send, and the two pieces of
// GBK text rewriting it shares with the emote tags (ChatEmoteTable.h).
//
// "filterWordFile" lists one word per row ("word"), byte for byte: nothing
// is trimmed or merged; an empty word never matches. FilterForbiddenWords
// overwrites every listed word found in the text with one '?' per byte,
// words applied in list order, and leaves rich-text tags alone.
//
// Main thread only.

#include "KArray.h"
#include "KString.h"

#include <cstdint>
#include <string>
#include <string_view>

extern KArray<KString> filterWords;

void LoadFilterWords(const char* path);
void FreeFilterWords();

// The byte position of the first match of pattern in text that begins on a
// character boundary (a byte of 128 or more begins a two-byte character),
// or -1; -1 for an empty text or pattern.
int32_t FindTextCharwise(KString text, KString pattern);
int32_t FindTextCharwise(std::string_view text, std::string_view pattern);

// Rewrites the text outside its tags: a tag runs from a '<' at the front to
// the first "/>" behind it and is copied unchanged (a '<' with no "/>"
// behind it alone); each run of text up to the next '<' goes through
// rewrite(segment), which may change it. Returns whether any rewrite
// answered true; an empty text is left as it is.
template <typename Rewrite>
bool RewriteOutsideTags(KString& text, Rewrite rewrite);

// Replaces every occurrence of pattern in segment, character-wise, by
// replacement, searching on behind each replacement; true when any was
// replaced.
bool ReplaceCharwise(std::string& segment, std::string_view pattern, std::string_view replacement);

// True when a word was found (and overwritten).
bool FilterForbiddenWords(KString& text);

// ---------------------------------------------------------------------------

template <typename Rewrite>
bool RewriteOutsideTags(KString& text, Rewrite rewrite)
{
    if (text.IsEmpty())
        return false;
    std::string_view rest(text.Text(), size_t(text.Length()));
    std::string result;
    result.reserve(rest.size());
    bool changed = false;
    while (!rest.empty()) {
        size_t open = rest.find('<');
        if (open == 0) {
            size_t close = rest.find("/>");
            size_t tag = close == std::string_view::npos ? 1 : close + 2;
            result.append(rest.substr(0, tag));
            rest.remove_prefix(tag);
            continue;
        }
        size_t length = open == std::string_view::npos ? rest.size() : open;
        std::string segment(rest.substr(0, length));
        rest.remove_prefix(length);
        if (rewrite(segment))
            changed = true;
        result += segment;
    }
    text.Assign(result.data(), int32_t(result.size()));
    return changed;
}
