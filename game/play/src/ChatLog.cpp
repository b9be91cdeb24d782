/*
 * Holds the chat lines and the names whose lines are hidden. A new line goes to the end and the
 * oldest falls out once the limit is passed; a name counts as hidden by being in the map, whatever
 * its number.
 */
#include "ChatLog.h"

#include "PlayServices.h"

KArray<ChatLogEntry> ChatLog;
KMap<KString, int32_t> HiddenChatSenders;
int32_t WorldChatStamp = -1;
int32_t RumourChatStamp = -1;
bool InTianGong = false;

void AddChatLine(int32_t kind, const KString& sender, const KString& receiver, const KString& text, uint8_t self,
                 uint8_t subKind, const KString& extra)
{
    ChatLog.Push(ChatLogEntry { kind, sender, receiver, text, self, subKind, extra });
    // One line in, at most one out.
    if (ChatLog.Count() > CurrentPlayServices().ChatCacheMax())
        ChatLog.RemoveN(0, 1);
}

void ClearChatLog()
{
    ChatLog.Empty();
}

bool IsChatSenderHidden(const KString& name)
{
    return HiddenChatSenders.Find(name) != nullptr;
}
