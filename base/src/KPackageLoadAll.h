#pragma once
// Loading every object of a large package on several threads at once. The
// blocks are read in parallel first; the loading thread then only makes the
// objects, in the order nested loads would make them, and links their names
// and references, while helpers apply the plain values of the objects made.

#include "KPackage.h"

#include <cstdint>

// Loads the count entries of the package's index (in index order, with
// their full names) when every one of them allows it: a block in the
// package's whole-file copy that a split load reads whole, a class whose
// PostLoad is KObject's own, no object of the name in memory yet, and
// references only to "none" and objects of the package's own index. The
// objects, values, references and names then come out exactly as
// LoadAllObjects on one thread gives them. False, with nothing changed,
// when the package does not allow it or is too small to gain.
bool LoadAllAtOnce(KPackage& package, PackageIndexEntry* const* entries, const char* names,
                   const int32_t* nameStarts, int32_t count);

// Loads LoadAllAtOnce has done, for tests and measurements.
extern int32_t PackageLoadsAtOnce;
