/*
 * Resolves a table cell to a KGeom, taking a reference when found.
 */
#include "TableColumns.h"

#include "KGeom.h"

void ReadGeomReference(const TableCell& cell, KGeom*& out)
{
    out = static_cast<KGeom*>(cell.Object(&KGeom::StaticClass()));
    if (out)
        out->AddRef(false);
}
