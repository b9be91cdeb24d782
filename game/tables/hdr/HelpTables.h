#pragma once
// The interface's help.
// - "helpTable": help pages grouped by tab name (HelpTabs; exact,
//   case-sensitive names), each tab's pages in file order.
// - "miniHelpTable": a short hint per character level, found by the low
//   8 bits of the level.

#include "KArray.h"
#include "KRelocatable.h"
#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

// One picture of a help page. The table gives only the text; the four
// numbers stay 0 for the readers that ask for them.
struct HelpPicture {
    int32_t numbers[4] {};
    KString text;
};
K_RELOCATABLE(HelpPicture);

struct HelpInfo {
    int32_t id { 0 };
    KString tabName;
    KString parent;
    KString child;
    KString path;
    KArray<HelpPicture> pics;
};

struct MiniHelpInfo {
    uint8_t level { 0 };          // the low 8 bits of the cell
    KString desc;
    KString quest;
    KString monster;
    KArray<int32_t> items[7];     // "item1" .. "item7"
};

extern Grouping<KString, HelpInfo> HelpTabs;
extern RecordList<MiniHelpInfo> MiniHelpList;

void LoadHelpTable(const char* path);
void LoadMiniHelpTable(const char* path);
void FreeHelpTable();
void FreeMiniHelpTable();

// The first hint whose level equals the low 8 bits of level; null when none.
const MiniHelpInfo* GetMiniHelpInfo(int32_t level);
