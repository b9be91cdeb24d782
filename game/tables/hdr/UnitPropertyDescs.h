#pragma once
// What the client shows of the 805 unit properties (INone = 0 to IMAX = 804):
// one descriptor per property, indexed by the property's number, which is
// also its value in EnumNameTable. A descriptor's kind is fixed by the unit
// property schema (data/UnitProperties.csv, the same rows that register the
// names); its texts, flags and limits come from the unit property table
// (UnitPropTable.h). Readers read the fields directly; there is no lookup.
//
// Also here: the two lists of attach-point names by which the item table
// turns its pose columns into numbers and the units pick a tool's bone.
//
// Main thread only.

#include "KEnumNames.h"
#include "KString.h"

#include <cstdint>
#include <span>

// Kinds of property value (the enum registry's UPT_ names).
enum UnitPropertyType : int32_t {
    UPT_Float = 0, // a plain real
    UPT_Int = 1,   // a 32-bit integer
    UPT_C_C = 2,   // the four parts of a composite real: Stem_C, Stem_B, Stem_D, Stem_P
    UPT_C_B = 3,
    UPT_C_D = 4,
    UPT_C_P = 5,
};

// INone to IMAX.
constexpr int32_t kUnitPropertyDescCount = 805;

struct UnitPropertyDesc {
    explicit UnitPropertyDesc(int32_t kind = UPT_Float)
        : kind(kind)
    {
    }

    KString cl_name;     // display name
    int32_t kind;        // a UnitPropertyType
    bool per { false };  // display flags
    bool positive { true };
    bool is_int { false };
    float min { 0.0f };  // limits
    float max { 0.0f };
    KString desc;        // description
};

// The 805 descriptors in index order, made on the first call with their
// kinds and otherwise as above; they stay at their addresses until the
// program ends and are never resized.
std::span<UnitPropertyDesc> UnitPropertyDescs();

// Writes everything but the kind of `shown` into descriptors[index]. The
// first part of a composite real (kind UPT_C_C) passes it on to its three
// other parts, as long as they lie inside the descriptors.
void WriteUnitPropertyDesc(std::span<UnitPropertyDesc> descriptors, int32_t index, const UnitPropertyDesc& shown);

// Attach points of a tool: TP_SH, TP_DH0, TP_DH1, TP_S0, TP_S1 (0 to 4), and
// of a tool hung on the back: THP_0, THP_1, THP_2 (0 to 2): the engine's own
// lists under the names the tables use. IndexOf answers a name's number,
// exact case; -1 for any other text.
inline constexpr const KEnumNames& ToolPoseNames = TP_Names;
inline constexpr const KEnumNames& HookToBackNames = THP_Names;
