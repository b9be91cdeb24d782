#pragma once
// The records of resource files that failed to load. Geometry, terrain,
// texture and sound loaders add to them from the main thread or the worker
// thread; the game engine's tick compares the length of MissingFileList with
// its limit, and "checkIB" writes ResourceReport out.
//
// Appends go through the functions below, which take one lock, so lines
// from the two threads never interleave. Read the globals directly only on
// the main thread while no load can run, or use the copying readers.

#include "KArray.h"
#include "KString.h"

#include <cstdint>

// Every path that failed to load, each at most once (compared byte for byte).
extern KArray<KString> MissingFileList;
// One "package.object\r\n" line per failed geometry load, repeats included.
extern KString ResourceReport;

// Adds path to MissingFileList unless an equal path is already there.
void ReportMissingFile(const KString& path);
// Appends the text to ResourceReport.
void AppendResourceReport(const char* text);

// The number of entries of MissingFileList, read under the lock.
int32_t MissingFileCount();
// A copy of ResourceReport taken under the lock.
KString CopyResourceReport();

// Writes the whole of ResourceReport as the file's new content ("checkIB.txt"
// for the engine's command); false when the file cannot be created.
[[nodiscard]] bool WriteResourceReport(const char* path);

// Empties both records (tests and a new session of the tools).
void ClearResourceRecords();
