#pragma once
// The two small unit tables loaded with the other data tables: the emotes a
// character can play (emoteTable) and, per unit class, a name and an icon
// (unitClsTable).
//
// The emote index used everywhere is the row index: emoteActions and
// emoteNames are filled side by side, one entry each per row, so they stay
// aligned even when a row names no action (a null entry). A load appends;
// ClearEmoteTable empties both.
//
// unitClassMap lives for the whole run: a load updates the classes it reads
// and keeps the others.
//
// Main thread only.

#include "KArray.h"
#include "KMap.h"
#include "KRelocatable.h"
#include "KString.h"

#include <cstdint>

class KTexture;
class KUnitAction;

/// \name Emotes
struct EmoteEntry {
    int32_t id { 0 };       // kept, never looked up
    KString name;
};
K_RELOCATABLE(EmoteEntry);

void LoadEmoteTable(const char* path);
void ClearEmoteTable();
// The entry of an emote index; null outside the list.
const EmoteEntry* FindEmote(int32_t index);
// The action of an emote index; null outside the list or for a row that
// names no action.
KUnitAction* FindEmoteAction(int32_t index);

extern KArray<KUnitAction*> emoteActions;
extern KArray<EmoteEntry> emoteNames;

/// \name Unit classes
// One unit class value (what IClass holds). Default: shown on the radar.
struct UnitClassInfo {
    uint8_t radarShow { 1 };            // RadarFrame.setShowFlag changes it
    KString name;
    KTexture* icon { nullptr };
};

// A cls name that EnumNameTable lacks files its row under class 0; a later
// row of the same class overwrites the earlier one's fields.
void LoadUnitClsTable(const char* path);
// The record of a class value; null when none.
UnitClassInfo* FindUnitClassIcon(int32_t classValue);

extern KMap<int32_t, UnitClassInfo> unitClassMap;
