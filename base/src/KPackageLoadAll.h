#pragma once
// Loading every object of a large package on several threads at once: the
// objects are made with their values on kept helper threads, and the
// loading thread only settles the order in which a load on one thread would
// have made them and met their new names.

#include "KPackage.h"

#include <cstdint>

// Loads the count entries of the package's index (in index order) when
// every one of them allows it: a block in the package's whole-file copy
// that a split load reads whole, a class whose PostLoad is KObject's own,
// no object of the name in memory yet, and references only to "none" and
// objects of the package's own index. The objects, values, references and
// names then come out exactly as LoadAllObjects on one thread gives them.
// False, with nothing changed, when the package does not allow it or is too
// small to gain.
bool LoadAllAtOnce(KPackage& package, PackageIndexEntry* const* entries, int32_t count);

// Loads LoadAllAtOnce has done, for tests and measurements; of them, those
// on several threads whose order of making was worked out there too, as
// every entry refers to one entry at most.
extern int32_t PackageLoadsAtOnce;
extern int32_t PackageOrdersInStretches;
