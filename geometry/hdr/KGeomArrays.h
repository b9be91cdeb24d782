#pragma once
// The archive operators for the plain arrays of the geometry and terrain
// files: a 32-bit signed element count, then the elements with nothing
// between them, all little-endian. Each one reads or writes according to the
// archive's loading flag.
//
// Reading empties the array first; a count of zero or below leaves it empty
// and reads nothing more. A count whose elements would run past the end of
// the archive is refused: the array stays empty, nothing after the count is
// read, and the operator answers false, so a damaged file can neither make
// the reader allocate for a count it cannot hold nor read beyond its end.
// Writing always answers true.

#include "KArchive.h"
#include "KArray.h"
#include "KVector.h"
#include "KValueStructs.h"

#include <cstdint>

class KArchive;

// Four floats per vertex: the influence weights of a skinned vertex, or its
// four bone numbers (bone index + 1, 0 for none).
struct KVector4 {
    float x, y, z, w;
};

// Three 32-bit values per triangle: the triangles across its three edges
// (-1 where the edge is open).
struct KTriangleIndices {
    int32_t v[3];
};

// A run of a triangle list: faceCount triangles (three indices each) using
// the vertices firstVertex..lastVertex inclusive.
struct FaceGroup {
    int32_t faceCount { 0 };
    int32_t firstVertex { 0 };
    int32_t lastVertex { 0 };
    // Drawn without back-face culling.
    uint8_t twoSided { 0 };
};

/// \name Array operators; false only for a refused count (see above)
bool SerializeVectorArray(KArchive& archive, KArray<KVector>& array);      // 12 bytes each
bool SerializeUVArray(KArchive& archive, KArray<KVector2>& array);         // 8 bytes each
bool SerializeVec4Array(KArchive& archive, KArray<KVector4>& array);       // 16 bytes each
bool SerializeIndexArray(KArchive& archive, KArray<uint16_t>& array);      // 2 bytes each
bool SerializeTriangleArray(KArchive& archive, KArray<KTriangleIndices>& array);   // 12 bytes each
// 13 bytes each: the three 32-bit fields, then the byte.
bool SerializeFaceGroups(KArchive& archive, KArray<FaceGroup>& array);

// Bytes from the archive's position to its end (0 for a writer).
int64_t ArchiveBytesLeft(KArchive& archive);

// Reads a count (the array operators' first step): count is 0 for an empty
// or negative one; false when the count or its elements do not fit in the
// rest of the archive.
bool ReadArrayCount(KArchive& archive, int32_t bytesPerElement, int32_t& count);

// The operator for any element that is stored as its raw bytes.
template <typename T>
bool SerializeRawArray(KArchive& archive, KArray<T>& array)
{
    if (archive.IsLoading()) {
        array.Empty();
        int32_t count = 0;
        if (!ReadArrayCount(archive, int32_t(sizeof(T)), count))
            return false;
        if (count > 0) {
            array.Resize(count);
            archive.Serialize(array.Data(), count * int32_t(sizeof(T)));
        }
        return true;
    }
    int32_t count = array.Count();
    ArchiveU32(archive, count);
    if (count > 0)
        archive.Serialize(array.Data(), count * int32_t(sizeof(T)));
    return true;
}
