/*
 * Moves geometry arrays between memory and an archive. The plain element types go through
 * SerializeRawArray as raw blocks, while face groups are handled field by field. When face groups
 * load, ReadArrayCount checks the stored count against the bytes left before the array is resized.
 */
#include "KGeomArrays.h"

#include "KArchive.h"

#include <bit>

namespace {

static_assert(std::endian::native == std::endian::little, "the array blocks are read as raw bytes");
static_assert(sizeof(KVector) == 12 && sizeof(KVector2) == 8 && sizeof(KVector4) == 16);
static_assert(sizeof(KTriangleIndices) == 12);

// Three 4-byte fields and one flag byte, 3 * 4 + 1, as SerializeFaceGroups moves them; it must
// change with that loop.
constexpr int32_t kFaceGroupBytes = 13;

} // namespace

bool ReadArrayCount(KArchive& archive, int32_t bytesPerElement, int32_t& count)
{
    count = 0;
    if (ArchiveBytesLeft(archive) < 4)
        return false;
    int32_t stored = 0;
    ArchiveU32(archive, stored);
    // Zero and negative counts both succeed as an empty array.
    if (stored <= 0)
        return true;
    // The product is taken in 64 bits so a huge count cannot wrap. Ten face groups need 130 bytes,
    // so 129 left is refused and count stays 0.
    if (int64_t(stored) * bytesPerElement > ArchiveBytesLeft(archive))
        return false;
    count = stored;
    return true;
}

int64_t ArchiveBytesLeft(KArchive& archive)
{
    // An archive being written has nothing to read, so ReadArrayCount fails on it.
    if (!archive.IsLoading())
        return 0;
    int64_t left = int64_t(archive.TotalSize()) - archive.Tell();
    return left > 0 ? left : 0;
}

bool SerializeVectorArray(KArchive& archive, KArray<KVector>& array)
{
    return SerializeRawArray(archive, array);
}

bool SerializeUVArray(KArchive& archive, KArray<KVector2>& array)
{
    return SerializeRawArray(archive, array);
}

bool SerializeVec4Array(KArchive& archive, KArray<KVector4>& array)
{
    return SerializeRawArray(archive, array);
}

bool SerializeIndexArray(KArchive& archive, KArray<uint16_t>& array)
{
    return SerializeRawArray(archive, array);
}

bool SerializeTriangleArray(KArchive& archive, KArray<KTriangleIndices>& array)
{
    return SerializeRawArray(archive, array);
}

bool SerializeFaceGroups(KArchive& archive, KArray<FaceGroup>& array)
{
    int32_t count = array.Count();
    if (archive.IsLoading()) {
        // Old elements go first, so a refused count leaves the array empty.
        array.Empty();
        if (!ReadArrayCount(archive, kFaceGroupBytes, count))
            return false;
        array.Resize(count);
    } else {
        ArchiveU32(archive, count);
    }
    for (FaceGroup& group : array) {
        ArchiveU32(archive, group.faceCount);
        ArchiveU32(archive, group.firstVertex);
        ArchiveU32(archive, group.lastVertex);
        ArchiveU8(archive, group.twoSided);
    }
    return true;
}
