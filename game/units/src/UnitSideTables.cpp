#include "UnitSideTables.h"

#include "KTexture.h"
#include "KUnitAction.h"
#include "TableLoader.h"

KArray<KUnitAction*> emoteActions;
KArray<EmoteEntry> emoteNames;
KMap<int32_t, UnitClassInfo> unitClassMap;

namespace {

// One emote row; the action is read first, as the lists are filled.
struct EmoteRow {
    KUnitAction* action { nullptr };
    int32_t id { 0 };
    KString name;
};

constexpr auto kEmoteColumns = columns<EmoteRow>(
    col("action", &EmoteRow::action, object<KUnitAction>),
    col("id", &EmoteRow::id),
    col("name", &EmoteRow::name));

// Both lists get one entry per row, null action or not, so the index of an
// emote is its row in either.
struct EmoteFiling {
    void Clear() { }
    void Begin(int32_t rowCount)
    {
        emoteActions.EnsureCapacity(emoteActions.Count() + rowCount);
        emoteNames.EnsureCapacity(emoteNames.Count() + rowCount);
    }
    bool File(EmoteRow* row, int32_t)
    {
        emoteActions.Push(row->action);
        emoteNames.Push(EmoteEntry { row->id, row->name });
        DeleteRecord(row);
        return true;
    }
};

struct UnitClassRow {
    int32_t cls { 0 };
    KString name;
    KTexture* icon { nullptr };
};

constexpr auto kUnitClassColumns = columns<UnitClassRow>(
    col("cls", &UnitClassRow::cls, enum_),
    col("name", &UnitClassRow::name),
    col("icon", &UnitClassRow::icon, object<KTexture>));

// Found or inserted by class value; a later row overwrites the fields.
struct UnitClassFiling {
    void Clear() { }
    void Begin(int32_t) { }
    bool File(UnitClassRow* row, int32_t)
    {
        UnitClassInfo& info = unitClassMap.FindOrAdd(row->cls);
        info.radarShow = 1;
        info.name = row->name;
        info.icon = row->icon;
        DeleteRecord(row);
        return true;
    }
};

} // namespace

void LoadEmoteTable(const char* path) { LoadCsv(path, kEmoteColumns, EmoteFiling {}); }

void ClearEmoteTable()
{
    emoteActions.Empty();
    emoteNames.Empty();
}

const EmoteEntry* FindEmote(int32_t index)
{
    return index >= 0 && index < emoteNames.Count() ? &emoteNames[index] : nullptr;
}

KUnitAction* FindEmoteAction(int32_t index)
{
    return index >= 0 && index < emoteActions.Count() ? emoteActions[index] : nullptr;
}

void LoadUnitClsTable(const char* path) { LoadCsv(path, kUnitClassColumns, UnitClassFiling {}); }

UnitClassInfo* FindUnitClassIcon(int32_t classValue) { return unitClassMap.Find(classValue); }
