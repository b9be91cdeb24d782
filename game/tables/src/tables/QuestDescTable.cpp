/*
 * Loads description texts from a CSV file into a map keyed by quest_id and then index_id, and
 * returns one text by that pair.
 */
#include "QuestTables.h"
#include "TableLoader.h"

TwoLevelMap<QuestDescInfo> QuestDescMap;

namespace {
constexpr auto kColumns = columns<QuestDescInfo>(
    col("quest_id", &QuestDescInfo::quest_id),
    col("index_id", &QuestDescInfo::index_id),
    col("describe", &QuestDescInfo::describe));

// The first row of a (quest, index) pair keeps it; a later one is freed.
struct FirstDescFiling {
    void Clear() { QuestDescMap.clearAndFree(); }
    void Begin(int32_t) { }
    bool File(QuestDescInfo* record, int32_t)
    {
        // The lookup has to precede the store, because setLastWins would put the new row in the
        // place of the one that is to stay.
        if (QuestDescMap.find(record->quest_id, record->index_id)) {
            DeleteRecord(record);
            return false;
        }
        QuestDescMap.setLastWins(record->quest_id, record->index_id, record);
        return true;
    }
};
} // namespace

void LoadQuestDescTable(const char* path) { LoadCsv(path, kColumns, FirstDescFiling {}, { .clearFirst = true }); }
void FreeQuestDescIndex() { QuestDescMap.clearAndFree(); }

// The result points into the stored record, so it must not be used once the table is freed or
// reloaded. Null means that the pair has no row.
const KString* GetQuestDesc(int32_t questGuid, int32_t index)
{
    const QuestDescInfo* info = QuestDescMap.find(Low16(questGuid), Low16(index));
    return info ? &info->describe : nullptr;
}
