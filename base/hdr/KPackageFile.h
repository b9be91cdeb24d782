#pragma once
// Package files: the file side of KPackage (KPackage.h holds the class).
//
// Layout of the version written (3.0), numbers little-endian, texts as a
// 16-bit length and the bytes:
//   0   2+23  the header text "ZENTHOR PACKAGE VER 3.0"
//   25  4     N, the length of the header block
//   29  N     the header block, transformed: tag "ver", 100 (32-bit), 1
//             (8-bit), 0.5 (float), the index (entry count, then per entry
//             full name, class name, offset, size)
//   29+N      the object data blocks where the index says.
// Version 2.0 is read the same way with a different transform; version 1.0
// has the index right after the header text, without N, tag or transform.
//
// Reading checks every count, length, offset and size against the file, so
// a damaged header leaves the package not ready instead of reading past the
// end. Main thread only.

#include "KArray.h"
#include "KMap.h"
#include "KPackage.h"
#include "KString.h"

#include <cstdint>

class KArchive;

// Full object names that the next package save removes from its index; that
// save empties the list. A loaded object of such a name stays in memory
// outside any package.
extern KArray<KString> PackageDropList;
// Diagnostic lines (each ending CR LF), among them the names of objects that
// a package could not load because they already existed.
extern KString CheckReportText;

enum class PackageVersion : uint8_t { V1, V2, V3 };

// The header texts of the three versions; all are 23 bytes long.
inline constexpr const char* kPackageHeaderV3 = "ZENTHOR PACKAGE VER 3.0";
inline constexpr const char* kPackageHeaderV2 = "ZENTHOR PACKAGE VER 2.0";
inline constexpr const char* kPackageHeaderV1 = "ZENTHOR PACKAGE VER 1.0";

// The version 3.0 header transform, in place: for every group start g = 0,
// 4, 8 ... exchange the bytes at g and g + 2 and at g + 1 and g + 3 where
// both exist, then complement every byte whose offset is not a multiple of 4.
void TransformPackageHeader(uint8_t* bytes, int32_t count);
// Undoes the transform of version 3.0 or 2.0 (2.0 complements every byte).
// Version 1.0 has none.
void UndoPackageHeaderTransform(uint8_t* bytes, int32_t count, PackageVersion version);
// The same for count bytes read from from, written to bytes (apart or the
// same).
void UndoPackageHeaderTransform(const uint8_t* from, uint8_t* bytes, int32_t count, PackageVersion version);

// Writes the entry count and the entries in the index's iteration order, or
// reads them into the index, a later entry of a name replacing an earlier
// one and a class name that is not registered reading as a null class.
// Reading stops with false, the index holding what was read so far, when
// the archive runs out or an offset and size lie outside fileSize. A writing
// archive always answers true.
bool ArchivePackageIndex(KArchive& archive, KMap<KString, PackageIndexEntry>& index, int32_t fileSize = 0);
// Reads as ArchivePackageIndex does, from count bytes in memory starting at
// position, which it advances. With names, the keys read may borrow their
// texts from there, all in one block, which must then outlive them; names
// stays empty when they own their texts.
bool ReadPackageIndexBytes(const uint8_t* bytes, int32_t count, int32_t& position,
                           KMap<KString, PackageIndexEntry>& index, int32_t fileSize, KPageBuffer* names = nullptr);
