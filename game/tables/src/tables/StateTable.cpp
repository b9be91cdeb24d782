/*
 * Loads state rows from CSV into slots placed by their guid, and hands a state out by using the
 * guid as the slot index.
 */
#include "StateTable.h"

#include "KGeom.h"
#include "KTexture.h"
#include "TableLoader.h"

GuidSlots<StateInfo> StateInfoSlots;

namespace {
// immune is read through enum_, the icon as a KTexture object and the two effects through
// ReadGeomReference.
constexpr auto kColumns = columns<StateInfo>(
    col("guid", &StateInfo::guid),
    col("cl_name", &StateInfo::cl_name),
    col("cl_desc", &StateInfo::cl_desc),
    col("buff", &StateInfo::buff),
    col("state_type", &StateInfo::state_type),
    col("can_remove", &StateInfo::can_remove),
    col("class", &StateInfo::class_),
    col("immune", &StateInfo::immune, enum_),
    col("icon", &StateInfo::icon, object<KTexture>),
    col("cl_eff0", &StateInfo::cl_eff0, custom(ReadGeomReference)),
    col("stateAnim", &StateInfo::stateAnim),
    col("cl_eff_bone0", &StateInfo::cl_eff_bone0),
    col("cl_eff1", &StateInfo::cl_eff1, custom(ReadGeomReference)),
    col("cl_eff_bone1", &StateInfo::cl_eff_bone1),
    col("cl_eff_loop", &StateInfo::cl_eff_loop));
} // namespace

void LoadStateTable(const char* path) { LoadCsv(path, kColumns, intoSlot(StateInfoSlots, &StateInfo::guid)); }

void FreeStateTable() { StateInfoSlots.emptySlots(); }

const StateInfo* GetStateInfo(uint32_t guid)
{
    // The comparison is unsigned, so a guid at or above the slot count gives null before it is
    // cast to a signed index.
    return guid < uint32_t(StateInfoSlots.Count()) ? StateInfoSlots.at(int32_t(guid)) : nullptr;
}
