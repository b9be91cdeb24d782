#pragma once
// The world map's tables:
//   mapMarkTable   the places the map can mark, by entry id: a mark class
//                  and a position on the map (a later row of an id wins)
//   mapIconTable   the icons of each mark class in file order, each with the
//                  icon id the server reports and its texture
//   transTable     the teleport points in 65536 slots by point id (a later
//                  row of an id wins; an id without a slot is skipped)
// The map draws a reported (entry id, icon id) pair with FindMapMarkIcon.
// The mark and icon maps live until the program ends; only the teleport
// table has a free operation. Textures belong to the object manager.
//
// Main thread only.

#include "KArray.h"
#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

class KTexture;

struct MapMarkInfo {
    KString classname;                 // the key of its icons in MapIconMap
    int32_t entry_id { 0 };
    float x_loc { 0.0f };
    float y_loc { 0.0f };
};

struct MapIconInfo {
    KString class_name;
    int32_t icon_id { 0 };
    KTexture* icon_name { nullptr };
};

struct TransInfo {
    KString name;
    int32_t need_lvl { 0 };
    float x { 0.0f };
    float y { 0.0f };
    float z { 0.0f };
    int32_t id { 0 };                  // its slot
};

extern IntMap<MapMarkInfo*> MapMarkMap;
// Class names compare byte for byte: "npc" and "NPC" are two keys.
extern Grouping<KString, MapIconInfo> MapIconMap;
// Empty before the load, then exactly 65536 slots.
extern GuidSlots<TransInfo> TransInfoArray;

// Each empties its map first.
void LoadMapMarkTable(const char* path);
void LoadMapIconTable(const char* path);
void LoadTransTable(const char* path);
// Frees every teleport point; the 65536 slots stay, empty.
void FreeTransTable();

// The teleport point in slot id; null outside 0..65535 and for an empty slot.
const TransInfo* GetTransInfo(int32_t id);
// The icon to draw for an entry reported with an icon id: the first icon of
// the mark's class with that id, else the class's first icon. Null when the
// entry has no mark or its class no icons.
const MapIconInfo* FindMapMarkIcon(int32_t entryId, int32_t iconId);
