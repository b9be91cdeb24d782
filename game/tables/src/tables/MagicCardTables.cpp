/*
 * Loads five CSV tables for magic cards: cards, compositions, furnace levels, rewards and groups.
 * Cards, furnaces and groups are kept as lists searched from the front, so the first duplicate
 * wins; compositions and rewards are maps by 16-bit guid, where the last row wins. Cards,
 * compositions and groups also fill an array of ids, which lets a caller go through the keys and
 * look each one up.
 */
#include "MagicCardTables.h"

#include "KTexture.h"
#include "TableLoader.h"

RecordList<MagicCardInfo> MagicCardList;
KArray<int32_t> MagicCardGuids;
KeyedMap<uint16_t, MagicComposeInfo*> MagicComposeMap;
KArray<uint16_t> MagicComposeGuids;
RecordList<MagicFurnaceInfo> MagicFurnaceList;
KeyedMap<uint16_t, MagicRewardInfo*> MagicRewardMap;
RecordList<MagicGroupInfo> MagicGroupList;
KArray<int32_t> MagicGroupIds;

namespace {

constexpr auto kCardColumns = columns<MagicCardInfo>(
    col("guid", &MagicCardInfo::guid),
    col("score", &MagicCardInfo::score),
    col("name", &MagicCardInfo::name),
    col("grade", &MagicCardInfo::grade),
    col("icon", &MagicCardInfo::icon),
    col("dec_text", &MagicCardInfo::dec_text));

constexpr auto kComposeColumns = columns<MagicComposeInfo>(
    col("guid", &MagicComposeInfo::guid),
    col("materials", &MagicComposeInfo::materials, list(ParseIntItems16)),
    col("need_furnace_level", &MagicComposeInfo::need_furnace_level),
    col("timer", &MagicComposeInfo::timer),
    col("gain_exp", &MagicComposeInfo::gain_exp));

constexpr auto kFurnaceColumns = columns<MagicFurnaceInfo>(
    col("level", &MagicFurnaceInfo::level),
    col("exp", &MagicFurnaceInfo::exp),
    col("rate", &MagicFurnaceInfo::rate));

constexpr auto kRewardColumns = columns<MagicRewardInfo>(
    col("guid", &MagicRewardInfo::guid),
    col("materials", &MagicRewardInfo::materials, list(ParseIntItems16)),
    col("item_guid", &MagicRewardInfo::item_guid),
    col("item_num", &MagicRewardInfo::item_num));

constexpr auto kGroupColumns = columns<MagicGroupInfo>(
    col("group", &MagicGroupInfo::group),
    col("title", &MagicGroupInfo::title),
    col("grade", &MagicGroupInfo::grade),
    col("dec_text", &MagicGroupInfo::dec_text),
    col("icon", &MagicGroupInfo::icon, object<KTexture>),
    col("materials", &MagicGroupInfo::materials, list(ParseIntItems16)),
    col("rewardid", &MagicGroupInfo::rewardid));

// Appended to its list, and its key to the id list, one entry per row.
template <typename T, typename Id, typename K>
struct AppendWithIdFiling {
    RecordList<T>& list;
    KArray<Id>& ids;
    K T::*key;
    void Clear() { }
    void Begin(int32_t) { }
    bool File(T* record, int32_t)
    {
        // Both the id and the record are added for each row, so ids[i] stays the key of the i-th
        // record. Id may be wider than the field, as with the uint8_t group listed as int32_t.
        ids.Push(Id(record->*key));
        list.append(record);
        return true;
    }
};

// A later row of the guid takes its place; every row's guid is listed.
struct ComposeFiling {
    void Clear() { }
    void Begin(int32_t) { }
    bool File(MagicComposeInfo* record, int32_t)
    {
        // Rows 5, 6, 5 leave three guids but two map entries, with 5 holding its later row, so a
        // walk over the guids can meet a record twice.
        MagicComposeGuids.Push(record->guid);
        MagicComposeMap.setLastWins(record->guid, record);
        return true;
    }
};

} // namespace

void LoadMagicCardTable(const char* path)
{
    LoadCsv(path, kCardColumns, AppendWithIdFiling<MagicCardInfo, int32_t, int32_t> { MagicCardList, MagicCardGuids,
                                                                                     &MagicCardInfo::guid });
}

void LoadMagicComposeTable(const char* path) { LoadCsv(path, kComposeColumns, ComposeFiling {}); }

void LoadMagicFurnaceTable(const char* path) { LoadCsv(path, kFurnaceColumns, append(MagicFurnaceList)); }

void LoadMagicRewardTable(const char* path)
{
    LoadCsv(path, kRewardColumns, setLastWins(MagicRewardMap, &MagicRewardInfo::guid));
}

void LoadMagicGroupTable(const char* path)
{
    LoadCsv(path, kGroupColumns, AppendWithIdFiling<MagicGroupInfo, int32_t, uint8_t> { MagicGroupList, MagicGroupIds,
                                                                                       &MagicGroupInfo::group });
}

void FreeMagicCardTable()
{
    MagicCardList.clearAndFree();
    // Emptied with the records, so that the array names no card that is gone and matches the list
    // again after a reload.
    MagicCardGuids.Empty();
}

void FreeMagicComposeTable()
{
    MagicComposeMap.clearAndFree();
    MagicComposeGuids.Empty();
}

void FreeMagicFurnaceTable() { MagicFurnaceList.clearAndFree(); }

void FreeMagicRewardTable() { MagicRewardMap.clearAndFree(); }

const MagicCardInfo* FindMagicCardInfo(int32_t guid) { return MagicCardList.findFirst(&MagicCardInfo::guid, guid); }

// The map key is 16 bits wide, so guid is cut to fit: 65536 + 5 finds the record of 5.
const MagicComposeInfo* GetMagicComposeInfo(int32_t guid) { return MagicComposeMap.find(uint16_t(guid)); }

const MagicFurnaceInfo* FindMagicFurnaceInfo(int32_t level)
{
    // The level is compared uncut; with no equal row the answer is null, not the nearest lower
    // level.
    for (const MagicFurnaceInfo* furnace : MagicFurnaceList) {
        if (furnace->level == level)
            return furnace;
    }
    return nullptr;
}

const MagicGroupInfo* FindMagicGroupInfo(int32_t group)
{
    for (const MagicGroupInfo* info : MagicGroupList) {
        // The uint8_t group is widened for the comparison, so 257 matches nothing instead of group
        // 1.
        if (info->group == group)
            return info;
    }
    return nullptr;
}
