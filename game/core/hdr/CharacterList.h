#pragma once
// The account's characters (CharacterList, FrontEndLists.h): their two wire
// forms, the text of a deletion time, the expiry of marked characters and
// the preview units that stand for them in the selection scene.
//
// Indices agree everywhere: preview i shows entry i, stands at place i of
// the scene (selectCharLocs/selectCharRots) and has unit id i.

#include "FrontEndLists.h"
#include "KString.h"
#include "WireIn.h"

#include <cstdint>

class KUnit;

// From the character list (message 680): the login that a change of server
// line sends in place of the password, whether a list arrived, its count,
// and whether a character is below the top level. Each list also clears
// StayOnlineOpen (InstanceRanking.h).
extern KString LineChangeLogin;
extern bool CharacterListReceived;
extern uint8_t AccountCharacterCount;
extern bool AnyCharacterNot60;

// The single form (messages 654 and the creation reply): flags, name and
// look, without deleteTime, which the entry keeps.
WireIn& ReadCharRecord(WireIn& in, CharacterEntry& entry);
// The list form (message 680): as the single form with deleteTime behind
// deleteFlag.
void ReadCharListRecord(CharacterEntry& entry, WireIn& in);

// "删除时间:YYYY-MM-DD hh:mm:ss" in local time; the year is not padded.
// The time is taken as signed: 2^31 and beyond give 1900-01-00 00:00:00.
KString FormatDeleteTime(uint32_t time);

// Removes the marked entries whose time the engine's server clock has
// reached; true when one went. A server clock of 0 (not set yet) reaches
// nothing but a deletion time of 0.
bool ExpireDeletedCharacters();

// Spawns and dresses the preview of CharacterList[index] and appends it to
// CharacterPreviews (null when the entry has no place in the scene or the
// spawn failed), so callers spawn in index order.
void SpawnCharacterPreview(uint8_t index);
// Removes every preview unit and empties CharacterPreviews.
void RemoveCharacterPreviews();
// The entry's display, hair, head, held tools and its glass, mouth and back
// fashion, whatever showFashion says.
void DressPreviewLook(KUnit& unit, const CharacterEntry& entry);
// Puts the entry's equipment, or its fashion when it shows fashion, on the
// hat, body, hand and foot sections.
void DressOuterParts(KUnit& unit, const CharacterEntry& entry);
