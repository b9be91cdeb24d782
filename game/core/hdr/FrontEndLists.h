#pragma once
// The process-wide lists of the front end: the worlds of the downloaded
// world list (ServerListState.h), the characters of the account and their
// preview units, the chat senders whose messages are hidden, and the ticket
// of a change of server line.
//
// NOTE: seams to be replaced by the character list, chat and
// change-of-line code; the entries hold only what is used so far.

#include "KArray.h"
#include "KMap.h"
#include "KString.h"
#include "ServerListState.h"

#include <cstdint>

class KUnit;

struct CharacterEntry {
    KString name;
};
K_RELOCATABLE(CharacterEntry);

extern KArray<CharacterEntry> CharacterList;
// Units the character screens spawned through the game engine.
extern KArray<KUnit*> CharacterPreviews;
// Sender name -> 1.
extern KMap<KString, int32_t> HiddenChatSenders;
extern uint32_t LineChangeTicket;
// A change of server line is under way: the connection it closes raises
// nothing.
extern bool LineChangePending;
// The server announced the coming disconnect (message 265).
extern bool DisconnectAnnounced;
