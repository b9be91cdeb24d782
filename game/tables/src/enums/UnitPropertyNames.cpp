#include "EnumNameTable.h"

// The unit property names (INone = 0 to IMAX = 804), each standing for its
// property index. They come from the units' property schema table, so the
// registry, the scripts and the schema cannot disagree.
void RegisterUnitPropertyNames(KEnumNameMap& table)
{
#define UNIT_PROPERTY(name, index, kind, flags) RegisterEnumName(table, #name, index);
#include "UnitPropertyTable.inc"
#undef UNIT_PROPERTY
}
