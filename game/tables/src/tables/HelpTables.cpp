/*
 * Loads two help tables: HelpTabs files its rows in groups by tab name, while MiniHelpList is a
 * flat list searched by level. The two load and free independently of each other. Both own their
 * records, so pointers end when the table is freed.
 */
#include "HelpTables.h"
#include "TableLoader.h"

Grouping<KString, HelpInfo> HelpTabs;
RecordList<MiniHelpInfo> MiniHelpList;

namespace {
// One picture per ';' item, the item as its text.
void ParsePictures(const char* cell, KArray<HelpPicture>& out)
{
    // The item is a view into the cell with no terminator of its own, so its length goes along
    // with it.
    ForEachItem(cell, ';', [&](std::string_view item) {
        HelpPicture picture;
        picture.text = KString(item.data(), int32_t(item.size()));
        out.Push(picture);
    });
}

constexpr auto kHelpColumns = columns<HelpInfo>(
    col("id", &HelpInfo::id),
    col("tabName", &HelpInfo::tabName),
    col("parent", &HelpInfo::parent),
    col("child", &HelpInfo::child),
    col("path", &HelpInfo::path),
    col("pic", &HelpInfo::pics, list(ParsePictures)));

constexpr auto kMiniColumns = columns<MiniHelpInfo>(
    col("level", &MiniHelpInfo::level),
    col("quest", &MiniHelpInfo::quest),
    col("monster", &MiniHelpInfo::monster),
    col("desc", &MiniHelpInfo::desc),
    numbered("item%d", 1, &MiniHelpInfo::items, list(ParseIntItems)));
} // namespace

void LoadHelpTable(const char* path) { LoadCsv(path, kHelpColumns, appendToList(HelpTabs, &HelpInfo::tabName)); }
void LoadMiniHelpTable(const char* path) { LoadCsv(path, kMiniColumns, append(MiniHelpList)); }
void FreeHelpTable() { HelpTabs.clearAndFree(); }
void FreeMiniHelpTable() { MiniHelpList.clearAndFree(); }

const MiniHelpInfo* GetMiniHelpInfo(int32_t level)
{
    // Only the low eight bits of level are compared, so 256 + 5 = 261 finds the row for level 5.
    return MiniHelpList.findFirst(&MiniHelpInfo::level, uint8_t(level));
}
