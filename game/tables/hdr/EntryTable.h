#pragma once
// The entry table ("entryTable"): per entry id (a unit's IEntry) a display
// name, a title and a name colour, in EntryInfoMap. The name and the title
// may hold "%u", the player character's name.
//
// A row whose id was seen before replaces the earlier row's record whole.
// The colour cell holds ';' groups of three reals (red, green, blue); the
// last group wins, alpha is 1, and an empty cell leaves white.
//
// GetNpcName and GetEntryColor never give null: an id without a record gets
// a default record (empty texts, white), which stays in the map. GetNpcName
// replaces the first "%u" of the stored name itself, so each call replaces
// one more.
//
// Main thread only.

#include "KMap.h"
#include "KString.h"
#include "KVector.h"

#include <cstdint>

struct EntryInfo {
    // True until a row of the table has filled the record.
    bool placeholder { true };
    KString name;
    KString nick_name;      // the title shown with the name
    KColor color { kOpaqueWhite };
};

extern KMap<int32_t, EntryInfo> EntryInfoMap;

void LoadEntryTable(const char* path);
// Empties EntryInfoMap and UnitNameCache (UnitNames.h).
void FreeEntryTable();

const KString& GetNpcName(int32_t entryId);
const KColor& GetEntryColor(int32_t entryId);

// Replaces the first "%u" of text by the player character's name; only that
// one.
void ReplacePlayerName(KString& text);
