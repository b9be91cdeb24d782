#pragma once
// ItemInfo: the item table's record of one kind of item, found by its guid.
// Every field starts at zero or none, as for a row without those cells.
//
// NOTE: only the columns that the units read so far, in the record's order;
// the table's loader, lookups and other columns come with the item table.

#include "KVector.h"

#include <cstdint>

class KGeom;
class KMaterial;

struct ItemInfo {
    int32_t guid { 0 };
    // The item class in the upper 16 bits, the subclass (ISC_) in the lower.
    int32_t subclass { 0 };
    // Width of the item's own weapon tail; 0 draws none.
    float tail { 0 };
    KColor tailcolor {};
    // TP_ index of the pose with the item drawn (TP_SH 0).
    int32_t cl_tool_pose { 0 };
    // THP_ index of where the sheathed item hangs.
    int32_t cl_hooktoback { 0 };
    KGeom* cl_geom { nullptr };
    KGeom* effect_geom { nullptr };
    KMaterial* cl_geom_mat { nullptr };
    // The body part the units put on when the item is worn.
    int32_t cl_unit_sec_id { 0 };
};
