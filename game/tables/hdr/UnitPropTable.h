#pragma once
// The unit property table (configuration key unitPropTable): display names,
// display flags, limits and descriptions of the unit properties, written into
// UnitPropertyDescs (UnitPropertyDescs.h). No container, lookup or free of
// its own: the descriptors are read by index.
//
// Columns: name (a name of EnumNameTable), cl_name, per, positive, is_int
// (bools: "true" in any case, anything else false), min, max (reals), desc.
// A row writes the descriptor its name's value selects, 0 to 803: an
// unregistered or empty name selects INone (0), IMAX (804) and any other
// value are skipped. A row naming the first part of a composite real (Stem_C)
// writes all four parts. Later rows win; descriptors no row names keep what
// they had, across loads too.

// path: the table's path without extension.
void LoadUnitPropTable(const char* path);
