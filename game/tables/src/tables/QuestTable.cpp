/*
 * Loads QuestInfo records from a delimited text file into slots addressed by guid. Plain cells map
 * straight onto a field, reward cells go through ParseRewardItems, and forty dialogue columns are
 * folded into one list by DialogueColumns. That type stands in the column list like a single
 * column: Resolve fills an array with column numbers, and Read uses the same array to fetch the
 * cells of a row, so the two must agree on its layout.
 */
#include "QuestTables.h"
#include "TableLoader.h"

#include <cstdio>

GuidSlots<QuestInfo> QuestInfoSlots;

namespace {

constexpr int32_t kDialogueCount = 20;

// Reward cells are word pairs (item, count); the item keeps its low 16 bits.
void ParseRewardItems(const char* cell, KArray<QuestRewardItem>& out)
{
    KArray<IntPair> pairs;
    ParseWordIntPairs(cell, pairs);
    // An item of 65537 is stored as 1, while the count is passed on unchanged.
    for (const IntPair& pair : pairs)
        out.Push(QuestRewardItem { uint16_t(pair.first), pair.second });
}

// "dlg_npc_entryN" and "dlg_contentN" for N = 0..19 as one column: a pair is
// kept only with a non-zero entry and a non-empty text, so the positions in
// `dialogues` close up.
struct DialogueColumns {
    using Record = QuestInfo;
    // Each dialogue needs two column numbers, so 20 dialogues take 40 places; the highest index
    // that Resolve writes is 2 * 19 + 1 = 39.
    static constexpr int32_t kWidth = 2 * kDialogueCount;
    static constexpr bool kAnyOrder = true;

    void Resolve(KTableFile& table, int32_t* numbers) const
    {
        // The longest name, "dlg_npc_entry19", takes 16 bytes with its terminator.
        char name[32];
        for (int32_t n = 0; n < kDialogueCount; ++n) {
            snprintf(name, sizeof(name), "dlg_npc_entry%d", n);
            // Entry columns go to even places and content columns to odd ones: dialogue 3 uses
            // places 6 and 7.
            numbers[2 * n] = table.ColumnNumber(name);
            snprintf(name, sizeof(name), "dlg_content%d", n);
            numbers[2 * n + 1] = table.ColumnNumber(name);
        }
    }
    void Read(KTableFile& table, int32_t row, const int32_t* numbers, QuestInfo& record) const
    {
        // Counted first, so that the list is made once at its size.
        int32_t entries[kDialogueCount];
        // These pointers only borrow the table's text; a KString is made below for the pairs that
        // are kept.
        const char* texts[kDialogueCount];
        int32_t kept = 0;
        for (int32_t n = 0; n < kDialogueCount; ++n) {
            entries[n] = table.GetIntAt(row, numbers[2 * n]);
            texts[n] = table.GetTextAt(row, numbers[2 * n + 1]);
            // Adds 1 when both parts are present. The storing loop repeats this test, so a change
            // to one has to be made in the other, or the reserved size no longer fits.
            kept += entries[n] != 0 && *texts[n];
        }
        // The present count is added because the capacity is that of the whole list and not of the
        // new entries alone.
        record.dialogues.EnsureCapacity(record.dialogues.Count() + kept);
        for (int32_t n = 0; n < kDialogueCount; ++n) {
            // Inserting at Count() appends. With entries 5, 0 and 9, all with texts, an empty list
            // ends up with 5 at position 0 and 9 at position 1.
            if (entries[n] != 0 && *texts[n])
                *record.dialogues.InsertOne(record.dialogues.Count()) = IdText { entries[n], KString(texts[n]) };
        }
    }
};

constexpr auto kColumns = columns<QuestInfo>(
    col("guid", &QuestInfo::guid),
    col("name", &QuestInfo::name),
    col("level", &QuestInfo::level),
    col("need_second_level", &QuestInfo::need_second_level),
    col("need_troops", &QuestInfo::need_troops),
    col("need_troopsrank", &QuestInfo::need_troopsrank),
    col("color", &QuestInfo::color),
    col("diffculty", &QuestInfo::diffculty),
    col("zone_id", &QuestInfo::zone_id),
    col("quest_area", &QuestInfo::quest_area),
    col("type", &QuestInfo::type, enum_),
    col("giver_dlg", &QuestInfo::giver_dlg),
    col("direct_desc", &QuestInfo::direct_desc),
    col("receiver_dlg", &QuestInfo::receiver_dlg),
    col("giver_loc", &QuestInfo::giver_loc),
    col("submit_pet", &QuestInfo::submit_pet),
    col("rewardSpirit", &QuestInfo::rewardSpirit),
    col("rewardBindingPoint", &QuestInfo::rewardBindingPoint),
    col("rewardSecondExp", &QuestInfo::rewardSecondExp),
    col("rewardTroopsExp", &QuestInfo::rewardTroopsExp),
    col("rewardTroopsValue", &QuestInfo::rewardTroopsValue),
    col("rewardTroopsScore", &QuestInfo::rewardTroopsScore),
    col("rewardItems_and", &QuestInfo::rewardItems_and, list(ParseRewardItems)),
    col("rewardItems_or", &QuestInfo::rewardItems_or, list(ParseRewardItems)),
    col("need_item", &QuestInfo::need_item, list(ParseIntWords)),
    col("rewardMoney", &QuestInfo::rewardMoney),
    col("rewardExp", &QuestInfo::rewardExp, intAsReal),
    col("rewardRank", &QuestInfo::rewardRank),
    col("rewardReputation", &QuestInfo::rewardReputation),
    col("guildContribute", &QuestInfo::guildContribute),
    col("guildExp", &QuestInfo::guildExp),
    col("guild_prosperity", &QuestInfo::guild_prosperity),
    col("guild_total_money", &QuestInfo::guild_total_money),
    col("guild_material_", &QuestInfo::guild_material_),
    col("guild_popularity", &QuestInfo::guild_popularity),
    col("guild_reputations", &QuestInfo::guild_reputations),
    col("reputation_max", &QuestInfo::reputation_max),
    col("rewardProfContribute", &QuestInfo::rewardProfContribute),
    col("guildLevel", &QuestInfo::guildLevel),
    col("rewardMeritoriousPoint", &QuestInfo::rewardMeritoriousPoint),
    DialogueColumns {});

} // namespace

// A displaced record of a repeated guid is freed as its slot is taken.
void LoadQuestTable(const char* path)
{
    // The cells of this file are split at '*', so the character cannot be changed here without
    // changing the data too.
    LoadCsv(path, kColumns, intoSlot(QuestInfoSlots, &QuestInfo::guid), { .separator = '*' });
}

void FreeQuestTable() { QuestInfoSlots.emptySlots(); }

const QuestInfo* GetQuestInfo(int32_t guid) { return QuestInfoSlots.at(Low16(guid)); }
