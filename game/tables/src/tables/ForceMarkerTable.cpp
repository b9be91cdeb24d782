/*
 * Finds the marker path of a profession.
 */
#include "ForceMarkerTable.h"

RecordList<ForceMarkerInfo> ForceMarkerList;

const KString& GetForceMarkerPath(int32_t profession)
{
    // Static, so the returned reference stays valid after the call.
    static const KString none;
    const ForceMarkerInfo* info = ForceMarkerList.findFirst(&ForceMarkerInfo::profession, profession);
    return info ? info->path : none;
}
