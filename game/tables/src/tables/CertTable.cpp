/*
 * Loads certificate rows and files each under its zone, where the record is owned, and under its
 * guid for single lookups. Both places share the same record, so they are emptied together, before
 * each load as well as on release.
 */
#include "CertTable.h"
#include "TableLoader.h"

IntMap<CertInfo*, RecordOwnership::Borrowed> CertInfoMap;
Grouping<int32_t, CertInfo> CertZoneMap;
// Must stay below CertZoneMap: globals of one source file are initialised in the order they are
// declared.
const KArray<int32_t>& CertZoneIds = CertZoneMap.Keys();

namespace {
constexpr auto kColumns = columns<CertInfo>(
    col("guid", &CertInfo::guid),
    col("zoneMapId", &CertInfo::zoneMapId),
    col("mapName", &CertInfo::mapName),
    col("name", &CertInfo::name),
    col("desc", &CertInfo::desc),
    col("pictures", &CertInfo::pictures, list(ParseTextItems)));

// Into its zone's list (the owner), then the guid index (last wins).
struct CertFiling {
    void Clear() { FreeCertTable(); }
    void Begin(int32_t) { }
    bool File(CertInfo* record, int32_t)
    {
        CertZoneMap.add(record->zoneMapId, record);
        CertInfoMap.setLastWins(record->guid, record);
        return true;
    }
};
} // namespace

void LoadCertTable(const char* path) { LoadCsv(path, kColumns, CertFiling {}, { .clearFirst = true }); }

void FreeCertTable()
{
    // The borrowed guid index is emptied before the zone lists free the records it points at.
    CertInfoMap.clearAndFree();
    CertZoneMap.clearAndFree();
}

CertInfo* GetCertInfo(uint16_t guid) { return CertInfoMap.find(int32_t(guid)); }
