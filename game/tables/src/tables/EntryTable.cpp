/*
 * Maps entry ids to names, nicknames and colours, and fills the player's name into texts. Lookups
 * go through FindOrAdd, so asking for an unknown id creates an entry for it, which a later load
 * can fill in.
 */
#include "EntryTable.h"

#include "TableLoader.h"
#include "TableServices.h"
#include "UnitNames.h"

KMap<int32_t, EntryInfo> EntryInfoMap;

namespace {

// A row: its id and the record it makes.
struct EntryRow : EntryInfo {
    int32_t id { 0 };
};

constexpr auto kColumns = columns<EntryRow>(
    col("id", &EntryRow::id),
    col("name", &EntryInfo::name),
    col("nick_name", &EntryInfo::nick_name),
    col("color", &EntryInfo::color, list(ParseRgbLastWins)));

// A row replaces whatever its id held, the colour too.
struct EntryFiling {
    void Clear() { }
    void Begin(int32_t) { }
    bool File(EntryRow* row, int32_t)
    {
        EntryInfo& entry = EntryInfoMap.FindOrAdd(row->id);
        // The cast takes only the EntryInfo part of the row, leaving the id behind, and lets it be
        // moved.
        entry = static_cast<EntryInfo&&>(*row);
        // Has to follow the assignment, which brings along the row's own placeholder value.
        entry.placeholder = false;
        DeleteRecord(row);
        return true;
    }
};

} // namespace

void LoadEntryTable(const char* path) { LoadCsv(path, kColumns, EntryFiling {}); }

void FreeEntryTable()
{
    EntryInfoMap.Clear();
    UnitNameCache.Clear();
}

const KString& GetNpcName(int32_t entryId)
{
    // Works on the stored name, not a copy: once "%u" is replaced, later calls return the text
    // with the name used then.
    KString& name = EntryInfoMap.FindOrAdd(entryId).name;
    ReplacePlayerName(name);
    return name;
}

const KColor& GetEntryColor(int32_t entryId) { return EntryInfoMap.FindOrAdd(entryId).color; }

void ReplacePlayerName(KString& text)
{
    // Handles the first "%u" only: "Hi %u!" has it at 3, becomes "Hi !" and then "Hi Bob!" for a
    // player named Bob. An empty player name just removes the mark.
    int32_t at = text.Find("%u");
    if (at < 0)
        return;
    text.Erase(at, 2);
    const char* name = CurrentTableServices().MyUnitName();
    if (*name)
        text.Insert(at, name);
}
