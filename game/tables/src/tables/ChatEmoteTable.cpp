/*
 * Keeps the chat emotes in load order and turns their typed shortcuts into emote tags. The
 * rewriting works only on the text outside existing tags, one segment at a time.
 */
#include "ChatEmoteTable.h"

#include "ForbiddenWords.h"
#include "GameTables.h"
#include "KTexture.h"
#include "TableLoader.h"

#include <cstdio>
#include <string>

RecordList<ChatEmoteInfo> ChatEmoteList;

namespace {
constexpr auto kColumns = columns<ChatEmoteInfo>(
    col("id", &ChatEmoteInfo::id),
    col("name", &ChatEmoteInfo::name),
    col("icon", &ChatEmoteInfo::icon, object<KTexture>),
    col("shortcut", &ChatEmoteInfo::shortcut));
} // namespace

void LoadChatEmoteTable(const char* path)
{
    if (IsEmptyPath(path))
        return;
    LoadCsv(path, kColumns, append(ChatEmoteList));
}

void FreeChatEmoteTable() { ChatEmoteList.clearAndFree(); }

const ChatEmoteInfo* GetChatEmoteInfo(int32_t id) { return ChatEmoteList.findFirst(&ChatEmoteInfo::id, id); }

const ChatEmoteInfo* GetChatEmoteInfoByIndex(int32_t index) { return ChatEmoteList.at(index); }

bool EmoteShortcutsToTags(KString& text)
{
    return RewriteOutsideTags(text, [](std::string& segment) {
        bool replaced = false;
        // List order matters: each emote searches the segment as the earlier ones left it, so of
        // two overlapping shortcuts the one loaded first is replaced. An emote with an empty
        // shortcut matches nothing, because FindTextCharwise gives -1 for an empty pattern.
        for (const ChatEmoteInfo* emote : ChatEmoteList) {
            char tag[32];
            // Id 7 gives "<e i=7/>". The longest int takes 11 characters, 18 with the rest of the
            // tag, so 32 bytes are enough.
            snprintf(tag, sizeof(tag), "<e i=%d/>", emote->id);
            if (ReplaceCharwise(segment, std::string_view(emote->shortcut.Text(), size_t(emote->shortcut.Length())), tag))
                replaced = true;
        }
        return replaced;
    });
}
