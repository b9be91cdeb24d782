#include "PetTables.h"
#include "TableLoader.h"

IntMap<int32_t> PetSpawnDisplayMap;

namespace {
struct SpawnRow {
    int32_t type { 0 };
    int32_t display { 0 };
};

constexpr auto kColumns = columns<SpawnRow>(
    col("type", &SpawnRow::type),
    col("display", &SpawnRow::display));

// A row of a type that already shows a non-zero display leaves the map alone
// and marks the type as repeated; the repeated types lose their display once
// all rows are in.
struct SpawnFiling {
    KArray<int32_t>& repeated;
    void Clear() { PetSpawnDisplayMap.clearAndFree(); }
    void Begin(int32_t) { }
    bool File(SpawnRow* row, int32_t)
    {
        if (PetSpawnDisplayMap.find(row->type) != 0)
            repeated.Push(row->type);
        else
            PetSpawnDisplayMap.setLastWins(row->type, row->display);
        DeleteRecord(row);
        return true;
    }
};
} // namespace

void LoadPetSpawn(const char* path)
{
    KArray<int32_t> repeated;
    LoadCsv(path, kColumns, SpawnFiling { repeated }, { .clearFirst = true });
    for (int32_t type : repeated) {
        if (PetSpawnDisplayMap.find(type) != 0)
            PetSpawnDisplayMap.remove(type);
    }
}

void FreePetSpawn() { PetSpawnDisplayMap.clearAndFree(); }

int32_t GetPetSpawnDisplay(int32_t type) { return PetSpawnDisplayMap.find(type); }
