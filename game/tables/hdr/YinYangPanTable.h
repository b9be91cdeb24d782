#pragma once
// The yin-yang pans ("yin_yang_panTable", XML): per pan id the outer and the
// inner ring of fields, each field a description and an id. The pans are the
// "YinYangPan" elements at the document's top level; a later pan with the
// same id replaces the earlier one whole.
//
// Nothing is emptied before loading and there is no free operation. A pan
// with a negative id ends the load; the pans before it stay. A pan without an
// id is filed under 0, a field without an id or "des" reads 0 or "".

#include "KArray.h"
#include "KKeyValue.h"
#include "RecordContainers.h"

#include <cstdint>

struct YinYangPanInfo {
    KArray<KStringIntPair> outside;     // (des, id) of each "OutsideInfo"
    KArray<KStringIntPair> inside;      // (des, id) of each "InsideInfo"
    int32_t YinYangPanId { 0 };
};

extern IntMap<YinYangPanInfo*> YinYangPanMap;

// True when the file was read and every pan accepted; false when it cannot
// be read or parsed or a pan id is negative.
bool LoadYinYangPanTable(const char* path);

// The pan of that id; null when none.
const YinYangPanInfo* GetYinYangPanInfo(int32_t id);
