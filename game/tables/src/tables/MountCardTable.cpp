/*
 * Loads mount card rows from CSV and, as part of loading each row, maps the items it lists to the
 * card's guid, so a card can be reached from an item as well.
 */
#include "KTexture.h"
#include "MountCardTables.h"
#include "TableLoader.h"

RecordList<MountCardInfo> MountCardList;
IntMap<int32_t> MountCardItemMap;

namespace {
// The icon is read after the items: it may open a package.
constexpr auto kColumns = columns<MountCardInfo>(
    col("guid", &MountCardInfo::guid),
    col("items", &MountCardInfo::items, list(ParseIntItems)),
    col("name", &MountCardInfo::name),
    col("describe", &MountCardInfo::describe),
    col("color", &MountCardInfo::color),
    col("icon", &MountCardInfo::icon, object<KTexture>),
    col("flymount", &MountCardInfo::flymount),
    col("displayid", &MountCardInfo::displayid));

void MapItemsToCard(MountCardInfo& card)
{
    // An item listed by card 3 and later by card 8 ends up mapped to 8.
    for (int32_t item : card.items)
        MountCardItemMap.setLastWins(item, card.guid);
}
} // namespace

void LoadMountCardTable(const char* path) { LoadCsv(path, kColumns, append(MountCardList), { .derive = MapItemsToCard }); }

const MountCardInfo* GetMountCardInfo(int32_t guid) { return MountCardList.findFirst(&MountCardInfo::guid, Low16(guid)); }
