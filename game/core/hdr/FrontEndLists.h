#pragma once
// The process-wide lists of the front end: the worlds of the downloaded
// world list (ServerListState.h), the characters of the account and their
// preview units and the ticket of a change of server line. The chat senders
// whose lines are hidden are the chat log's (ChatLog.h).
//
// The change-of-line values are shared by the change-of-line code
// (ChangeLine.h), the login and selection states and the connection. The
// character records and their previews are in CharacterList.h.

#include "ChatLog.h"
#include "KArray.h"
#include "KMap.h"
#include "KString.h"
#include "ServerListState.h"
#include "WireFields.h"

#include <cstdint>

class KUnit;

// A character of the logged-in account. Item fields are item values (low
// 16 bits the item guid, 0 none).
struct CharacterEntry {
    // 1: marked for deletion at deleteTime (seconds since 1970, UTC).
    uint8_t deleteFlag { 0 };
    uint32_t deleteTime { 0 };
    // FormatDeleteTime(deleteTime); never on the wire.
    KString deleteTimeText;
    // 1: the character must take a new name.
    uint8_t renameFlag { 0 };
    // The key by which requests and replies name a character (byte-wise).
    KString name;
    uint32_t displayId { 0 };
    uint32_t hairId { 0 };
    uint32_t headId { 0 };
    uint8_t level { 0 };
    // Index of the profession's record in proTable.
    uint8_t professionId { 0 };
    uint8_t attribute1 { 0 };
    uint8_t attribute2 { 0 };
    uint8_t attribute3 { 0 };
    uint8_t attribute4 { 0 };
    uint8_t attribute5 { 0 };
    // 1: the preview wears its fashion items instead of its equipment.
    uint8_t showFashion { 0 };
    uint32_t hatItem { 0 };
    uint32_t bodyItem { 0 };
    uint32_t handItem { 0 };
    uint32_t footItem { 0 };
    uint32_t rightToolItem { 0 };
    uint32_t leftToolItem { 0 };
    uint32_t fashionBodyItem { 0 };
    uint32_t fashionHatItem { 0 };
    uint32_t fashionHandItem { 0 };
    uint32_t fashionFootItem { 0 };
    uint32_t fashionGlassItem { 0 };
    uint32_t fashionMouthItem { 0 };
    uint32_t fashionBackItem { 0 };
    // A new list chooses the entry with the greatest stamp.
    uint32_t selectStamp { 0 };

    // Everything behind the name, common to both wire forms.
    static constexpr auto kLookWire = wire::fields(
        &CharacterEntry::displayId, &CharacterEntry::hairId, &CharacterEntry::headId, &CharacterEntry::level,
        &CharacterEntry::professionId, &CharacterEntry::attribute1, &CharacterEntry::attribute2,
        &CharacterEntry::attribute3, &CharacterEntry::attribute4, &CharacterEntry::attribute5,
        &CharacterEntry::showFashion, &CharacterEntry::hatItem, &CharacterEntry::bodyItem,
        &CharacterEntry::handItem, &CharacterEntry::footItem, &CharacterEntry::rightToolItem,
        &CharacterEntry::leftToolItem, &CharacterEntry::fashionBodyItem, &CharacterEntry::fashionHatItem,
        &CharacterEntry::fashionHandItem, &CharacterEntry::fashionFootItem, &CharacterEntry::fashionGlassItem,
        &CharacterEntry::fashionMouthItem, &CharacterEntry::fashionBackItem, &CharacterEntry::selectStamp);
};
K_RELOCATABLE(CharacterEntry);

extern KArray<CharacterEntry> CharacterList;
// Units the character screens spawned through the game engine.
extern KArray<KUnit*> CharacterPreviews;
extern uint32_t LineChangeTicket;
// A change of server line is under way: the connection it closes raises
// nothing.
extern bool LineChangePending;
// The WorldList index of the line a change goes to, and whether the change
// takes it (ChgLine.selLine sets both).
extern int32_t ChosenLineIndex;
extern bool UseChosenLine;
// The server announced the coming disconnect (message 265).
extern bool DisconnectAnnounced;
