#pragma once
// The west sky stages ("westSkyTable", XML): the stage elements "WestSky" at
// the document's top level, in document order, each with its map picture,
// question, answers with their weighted rewards, and the magic cards linked
// to it. Every card of every stage also goes into the card list, in document
// order, and into the card map under the id of the stage that named it last.
//
// Nothing is emptied before loading and there is no free operation: the
// stages live until the program ends. A stage with a missing or empty name,
// a negative id or a negative point ends the load; the stages before it stay.

#include "KArray.h"
#include "KMap.h"
#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

struct WestSkyReward {
    int32_t id { 0 };
    KString dlg;
    int32_t reward_type { 0 };      // EnumNameTable value, 0 when not registered
    int32_t weight { 0 };
    int32_t reward_value { 0 };
};
K_RELOCATABLE(WestSkyReward);

struct WestSkyAnswer {
    int32_t id { 0 };
    KString dlg;
    KArray<WestSkyReward> rewards;
};
K_RELOCATABLE(WestSkyAnswer);

struct WestSkyInfo {
    KString path;                   // the map picture's texture
    int32_t left { 0 };
    int32_t top { 0 };
    int32_t right { 0 };
    int32_t bottom { 0 };
    KString WestSkyName;
    int32_t WestSkyId { -1 };       // -1 when the file gives none
    int32_t Type { 0 };             // EnumNameTable value
    int32_t Point { 0 };
    KString question_dlg;
    KArray<WestSkyAnswer> answers;
};

extern RecordList<WestSkyInfo> WestSkyList;
extern KArray<int32_t> WestSkyCardList;
extern KMap<int32_t, int32_t> WestSkyCardMap;

// True when the file was read and every stage accepted; false when it cannot
// be read or parsed or a stage is refused.
bool LoadWestSkyTable(const char* path);

// The first stage with that id; null when none.
const WestSkyInfo* GetWestSkyInfo(int32_t id);
// The stage id stored for a card; 0 when none.
int32_t GetWestSkyMapByCard(int32_t cardId);
