/*
 * Loads cards and card point rewards from two CSV tables and looks them up. Every card row goes
 * into the owning list, and the level 1 rows are also listed in a second one that borrows the same
 * records. Lookups by guid search the full list, while lookups by index use the level 1 list.
 */
#include "CardTables.h"
#include "GameTables.h"
#include "TableLoader.h"

RecordList<CardInfo> CardInfoList;
RecordList<CardInfo, RecordOwnership::Borrowed> CardFirstLevelList;
RecordList<CardRewardInfo> CardRewardList;

namespace {
// "5001 3;5002 1": an id and a count per item; missing words read as 0.
void ParseCardNeedItems(const char* cell, KArray<CardNeedItem>& out)
{
    ForEachItem(cell, ';', [&](std::string_view item) {
        CardNeedItem need;
        // Each NextWord call takes a word off the front of item, so the id must be read before the
        // count: "5001 3" gives item 5001 and count 3.
        need.item = WordToInt(NextWord(item));
        need.count = float(WordToInt(NextWord(item)));
        out.Push(need);
    });
}

constexpr auto kCardColumns = columns<CardInfo>(
    col("guid", &CardInfo::guid),
    col("name", &CardInfo::name),
    col("Describe1", &CardInfo::Describe1),
    col("Describe2", &CardInfo::Describe2),
    col("type", &CardInfo::type),
    col("level", &CardInfo::level),
    col("star_level", &CardInfo::star_level),
    col("displayer_id", &CardInfo::displayer_id),
    col("need_exp", &CardInfo::need_exp),
    col("static_effects", &CardInfo::static_effects, list(ParsePropEffects)),
    col("need_items", &CardInfo::need_items, list(ParseCardNeedItems)),
    col("skill_guid", &CardInfo::skill_guid),
    col("clock_time", &CardInfo::clock_time));

constexpr auto kRewardColumns = columns<CardRewardInfo>(
    col("is_open", &CardRewardInfo::is_open),
    col("card_point", &CardRewardInfo::card_point),
    col("item_id", &CardRewardInfo::item_id),
    col("item_num", &CardRewardInfo::item_num));

bool IsFirstLevel(const CardInfo& card) { return card.level == 1; }
} // namespace

void LoadCardTable(const char* path)
{
    if (IsEmptyPath(path))
        return;
    LoadCsv(path, kCardColumns, appendAlso(CardInfoList, CardFirstLevelList, IsFirstLevel));
}

void LoadCardRewardTable(const char* path)
{
    if (IsEmptyPath(path))
        return;
    LoadCsv(path, kRewardColumns, append(CardRewardList));
}

void FreeCardTable()
{
    // The borrowed pointers go first, so that they never outlive the records freed on the next
    // line.
    CardFirstLevelList.clearAndFree();
    CardInfoList.clearAndFree();
}

void FreeCardRewardTable() { CardRewardList.clearAndFree(); }

// A card has a row per level, so guid and level together pick the record.
const CardInfo* GetCardInfo(uint16_t guid, uint16_t level)
{
    for (const CardInfo* card : CardInfoList) {
        if (card->guid == int32_t(guid) && card->level == int32_t(level))
            return card;
    }
    return nullptr;
}

// Gives the first row with this guid in list order, whatever its level.
const CardInfo* GetCardInfoByGuid(uint16_t guid) { return CardInfoList.findFirst(&CardInfo::guid, int32_t(guid)); }
// Counts level 1 cards only: with rows of levels 1, 2, 1, index 1 is the third row.
const CardInfo* GetCardInfoByIndex(int32_t index) { return CardFirstLevelList.at(index); }
int32_t GetCardRewardCount() { return CardRewardList.Count(); }
const CardRewardInfo* GetCardRewardInfo(int32_t index) { return CardRewardList.at(index); }
