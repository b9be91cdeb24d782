#include "EnumNameTable.h"

// The unit property names (INone = 0 to IMAX = 804) belong to the units'
// property schema, which also gives each property its kind. The registry
// calls this last; until the schema exists it adds no names.
void RegisterUnitPropertyNames(KEnumNameMap& table)
{
    (void)table;
}
