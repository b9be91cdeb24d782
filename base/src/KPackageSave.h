#pragma once
// The object blocks of a large package save, written on several threads.
// The bytes, the file writes and the index's new places come out exactly as
// the one-thread loop in SavePackageFile makes them.

#include "KClass.h"
#include "KMap.h"
#include "KMemory.h"
#include "KPackage.h"
#include "KString.h"

#include <cstdint>
#include <vector>

class KArchive;
class KBlockArchive;

// Threads that write a save's object blocks: 0 lets the save choose by the
// machine and the package's size; 1 keeps every save on the calling thread;
// n > 1 takes up to n writers whatever the size, as many as the work team
// has helpers. For tests and measurements.
extern int32_t PackageSaveThreads;
// Entries a writer takes at a time; 0 for the usual count. For tests, which
// want many short runs from a few thousand objects.
extern int32_t PackageSaveRunEntries;
// From how many bytes of the file on saves write a mebibyte at a time; 0
// for the usual 8 MiB. For tests, whose packages are smaller.
extern int32_t PackageSaveLargeChunksFrom;
// Threads that read a package's index: 0 lets the load choose by the
// machine and the index's size; 1 keeps every load on the calling thread;
// n > 1 takes n - 1 helpers whatever the size. For tests and measurements.
extern int32_t PackageIndexThreads;
// Threads that load all objects of a package: 0 lets the load choose by the
// machine and the package's size; 1 keeps every load on the calling thread;
// n > 1 lends the plain values of the blocks to n - 1 workers whatever the
// size. For tests and measurements.
extern int32_t PackageLoadThreads;

// Old files of at least this many bytes are closed on the files layer's
// thread once the new file has replaced them (all of them by default: even
// a file of a hundred kilobytes took longer to close than to hand over);
// for tests and measurements.
extern int32_t PackageReleaseLaterFrom;

// Index entries from which a close takes the package's objects out of the
// object map together rather than one by one, and walks the index on the
// work team; 0 for the usual counts. For tests, which want it from a few
// hundred objects.
extern int32_t PackageCloseTogetherFrom;

// Deletes the reader of a file the save has replaced. The last close of the
// replaced file frees its pages and waits for their writeback, which for a
// large file takes long: that close is left to the files layer's thread.
void ReleaseReplacedReader(KArchive* reader);

// An entry's place before a save.
struct PackageSavePlace {
    int32_t offset;
    int32_t size;
};

// Asks for the lines of the entry's object, measured by the class the index
// names (a prefetch of a line past the object does no harm), through Fetch:
// KPrefetch or KPrefetchForWrite.
template <void (*Fetch)(const void*)>
inline void PrefetchObjectLines(const PackageIndexEntry& entry)
{
    if (!entry.object)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(entry.object);
    int32_t size = entry.cls ? entry.cls->size : 256;
    for (int32_t line = 0; line < size; line += 64)
        Fetch(bytes + line);
    Fetch(bytes + (size > 0 ? size - 1 : 0));
}

// PrefetchObjectLines for reading, as a call.
void PrefetchEntryObject(const PackageIndexEntry& entry);

// Writers for a save of count entries; 1 or less: the one-thread loop.
int32_t PackageSaveWriters(int32_t count);

using PackageIndexNode = KMap<KString, PackageIndexEntry>::Node;

// The index's nodes in its iteration order, for a save that goes over them
// several times: a list is walked with the nodes ahead asked for from
// memory, which the map's own walk cannot do.
void PackageIndexNodes(KMap<KString, PackageIndexEntry>& index, std::vector<PackageIndexNode*>& nodes);

// Asks for the memory of a node of the index.
inline void PrefetchIndexNode(const PackageIndexNode* node)
{
    KPrefetch(node);
    KPrefetch(reinterpret_cast<const char*>(node) + sizeof(PackageIndexNode) - 1);
}

// A save's bytes gather in memory and go to the file in writes of at least
// this many, for a file written up to position: few enough to stay in the
// cache, until the file is large and the file system's cost per write
// weighs more.
int32_t PackageSaveChunk(int32_t position);

// Of held bytes that follow position in the file, how many to write now:
// up to the last multiple of the chunk within them, once that lies a whole
// chunk or more past position; 0 until then. Writes that start and end on
// such multiples cost the file system less.
int32_t PackageSaveDue(int32_t position, int32_t held);

// Drops the first count bytes of blocks, which stands at its end; the rest
// moves to the front.
void KeepAfterWritten(KBlockArchive& blocks, int32_t count);

// Writes the blocks of the index's nodes (all of them, in index order) from
// offset on, as the one-thread loop does: old gets each entry's old place,
// each entry its new one, the file the same writes (see PackageSaveDue),
// and blocks what is left for the last write. oldBytes is the old file for
// entries without an object. Returns the offset after the last block.
int32_t WritePackageBlocks(KArchive& file, const std::vector<PackageIndexNode*>& nodes, const uint8_t* oldBytes,
                           int32_t offset, KBlockArchive& blocks, int32_t writers, PackageSavePlace* old);
