#pragma once
// The chat log: the lines the chat window shows, oldest first, one list for
// the whole run. The chat requests add the player's own lines, the chat
// message handlers and the system script functions the lines of others.
// The character selection empties it when it is entered and left.
//
// Beside it the process-wide values the chat handlers read and write: the
// senders whose lines are hidden, the waits of the world and rumour
// channels, and whether the player is in the TianGong area.
//
// Main thread only.

#include "KArray.h"
#include "KEnumNames.h"
#include "KMap.h"
#include "KString.h"

#include <cstdint>

// One line of the chat log.
struct ChatLogEntry {
    // The channel (EChatChannel, CHAT_Yell ... CHAT_Rumour).
    int32_t kind { 0 };
    // Empty for game log lines.
    KString sender;
    // The receiver of a private line, else empty.
    KString receiver;
    KString text;
    // 1 for a line the player sent.
    uint8_t self { 0 };
    // The game log kind of a game log line, else what the channel gives.
    uint8_t subKind { 0 };
    // The guild name of a guild union line, else empty.
    KString extra;
};
K_RELOCATABLE(ChatLogEntry);

extern KArray<ChatLogEntry> ChatLog;

// Appends the line, then drops the oldest one when the log holds more than
// the game engine's chatCacheMax lines.
void AddChatLine(int32_t kind, const KString& sender, const KString& receiver, const KString& text, uint8_t self,
                 uint8_t subKind, const KString& extra);
void ClearChatLog();

// Sender name -> 1: their chat lines are dropped (Chat.hideMsg).
extern KMap<KString, int32_t> HiddenChatSenders;
bool IsChatSenderHidden(const KString& name);

// The server time (seconds) at which the player's last world or rumour line
// was confirmed; -1 when none. The play state's frame ends each wait after
// kChatChannelWait seconds.
extern int32_t WorldChatStamp;
extern int32_t RumourChatStamp;
constexpr uint32_t kChatChannelWait = 300;

// Set while the player is in the TianGong area: system and guild notices
// stay out of the chat log.
extern bool InTianGong;
