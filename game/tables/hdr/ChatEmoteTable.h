#pragma once
// The chat emotes ("chatEmoteTable"): per row a number, a shown name, an
// icon and the shortcut a player types. EmoteShortcutsToTags turns each
// shortcut in chat text into the tag "<e i=N/>" that the rich text draws as
// the emote's icon; tags already in the text are left alone, and emotes
// apply in table order, so the first of two alike shortcuts takes the text.
//
// Main thread only.

#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

class KTexture;

struct ChatEmoteInfo {
    int32_t id { 0 };
    KTexture* icon { nullptr }; // not owned
    KString name;
    KString shortcut;           // compared byte for byte
};

extern RecordList<ChatEmoteInfo> ChatEmoteList;

// Does nothing for an empty path.
void LoadChatEmoteTable(const char* path);
void FreeChatEmoteTable();

// The first in list order with the id; null when none.
const ChatEmoteInfo* GetChatEmoteInfo(int32_t id);
// Null outside 0..count-1.
const ChatEmoteInfo* GetChatEmoteInfoByIndex(int32_t index);

// True when a shortcut was replaced.
bool EmoteShortcutsToTags(KString& text);
