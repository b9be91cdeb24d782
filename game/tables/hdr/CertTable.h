#pragma once
// The certificates ("CertTable"), each tied to a zone map. Every record
// stands once in its zone's list in CertZoneMap, which owns it; CertZoneIds
// names the zones in the order of their first row; CertInfoMap is the index
// by guid, where a later row of a guid takes the entry (the earlier record
// stays in its zone's list, and is freed with it).

#include "KArray.h"
#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

struct CertInfo {
    int32_t guid { 0 };
    int32_t zoneMapId { 0 };
    bool achieved { false };       // set by the play state as certificates are gained
    KString name;
    KString desc;
    KString mapName;
    KArray<KString> pictures;      // ';' items of "pictures"
};

extern IntMap<CertInfo*, RecordOwnership::Borrowed> CertInfoMap;
extern Grouping<int32_t, CertInfo> CertZoneMap;
extern const KArray<int32_t>& CertZoneIds;

void LoadCertTable(const char* path);
// Frees every record once, through the zone lists, and empties all three.
void FreeCertTable();
// The record filed last under guid; null when none (a guid above 65535 or
// below 0 is never found).
CertInfo* GetCertInfo(uint16_t guid);
