/*
 * Loads RandEffInfo records from a CSV file into slots addressed by guid, with the effects cell
 * parsed into a list. The getter reads the slot of the guid exactly as it is given.
 */
#include "RandEffTable.h"

#include "TableLoader.h"

GuidSlots<RandEffInfo> RandEffSlots;

namespace {
constexpr auto kColumns = columns<RandEffInfo>(
    col("guid", &RandEffInfo::guid),
    col("color", &RandEffInfo::color),
    col("effects", &RandEffInfo::effects, list(ParsePropEffects)));
} // namespace

void LoadRandEffTable(const char* path) { LoadCsv(path, kColumns, intoSlot(RandEffSlots, &RandEffInfo::guid)); }

void FreeRandEffTable() { RandEffSlots.emptySlots(); }

const RandEffInfo* GetRandEffInfo(int32_t guid) { return RandEffSlots.at(guid); }
