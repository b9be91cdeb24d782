// The array operators of the geometry and terrain files.
#include "KGeomArrays.h"

#include "KArchive.h"
#include "KFileArchive.h"
#include "GeomFileBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The reader reads the bytes in place: they must outlive it.
std::unique_ptr<KMemoryReader> Reader(const std::string& bytes)
{
    return std::unique_ptr<KMemoryReader>(NewMemoryReader(bytes.data(), int32_t(bytes.size())));
}

std::string Written(const KMemoryWriter& writer)
{
    // Copied by length, since the written bytes contain zeros that would end a C string early.
    const KArray<uint8_t>& bytes = writer.Bytes();
    return std::string(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Count()));
}

// Reads `bytes` with the operator, checks what it consumed, and writes the
// result back.
template <typename T>
void CheckRoundTrip(bool (*serialize)(KArchive&, KArray<T>&), const std::string& bytes, int32_t count,
                    int32_t consumed, const std::string& rewritten)
{
    // The four extra bytes let an operator that reads too far show up in Tell() below, where data
    // ending with the array would hide it. The string is a named local because the reader points
    // into it.
    const std::string data = bytes + "tail";
    auto reader = Reader(data);
    // The expected counts range from 0 to 3, so the count has to come from the data and not from
    // the 2 given here.
    KArray<T> array(2);
    EXPECT_TRUE(serialize(*reader, array));
    EXPECT_EQ(array.Count(), count);
    EXPECT_EQ(reader->Tell(), consumed);
    std::unique_ptr<KMemoryWriter> writer(NewMemoryWriter());
    // The same operator reads or writes depending on the archive it is handed, so one function
    // pointer serves both directions.
    EXPECT_TRUE(serialize(*writer, array));
    // Compared with a separate string because the output may differ from the input: a count of -5
    // is written back as 0.
    EXPECT_EQ(Written(*writer), rewritten);
}

} // namespace

TEST(GeomArrays, EachOperatorReadsItsElementSizeAndWritesTheSameBytes)
{
    // A 4-byte count and 2 x 3 floats of 4 bytes make the 28 bytes consumed.
    std::string vectors = GeomFileBytes().FloatArray(2, 3).bytes;
    CheckRoundTrip(SerializeVectorArray, vectors, 2, 28, vectors);
    std::string uvs = GeomFileBytes().FloatArray(3, 2).bytes;
    CheckRoundTrip(SerializeUVArray, uvs, 3, 28, uvs);
    std::string vec4 = GeomFileBytes().FloatArray(1, 4).bytes;
    CheckRoundTrip(SerializeVec4Array, vec4, 1, 20, vec4);
    // Indices take 2 bytes in the file: 4 + 3 x 2 = 10. 65535 is the largest value that fits and
    // must not come back negative.
    std::string indices = GeomFileBytes().IndexArray({ 1, 2, 65535 }).bytes;
    CheckRoundTrip(SerializeIndexArray, indices, 3, 10, indices);
    std::string triangles = GeomFileBytes().I32(1).I32(-1).I32(5).I32(7).bytes;
    CheckRoundTrip(SerializeTriangleArray, triangles, 1, 16, triangles);
    // A group is three 32-bit numbers and one byte, 13 in all, so two groups with their count take
    // 4 + 26 = 30.
    std::string groups = GeomFileBytes().I32(2).I32(1).I32(0).I32(2).U8(1).I32(4).I32(3).I32(9).U8(0).bytes;
    CheckRoundTrip(SerializeFaceGroups, groups, 2, 30, groups);
}

TEST(GeomArrays, CountOfZeroOrBelowEmptiesTheArrayAndReadsOnlyTheCount)
{
    const std::string zero = GeomFileBytes().I32(0).bytes;
    // The last value is the smallest 32-bit integer, which stays negative even when negated.
    for (int32_t count : { -5, 0, int32_t(0x80000000) }) {
        SCOPED_TRACE(count);
        std::string bytes = GeomFileBytes().I32(count).bytes;
        CheckRoundTrip(SerializeVectorArray, bytes, 0, 4, zero);
        CheckRoundTrip(SerializeFaceGroups, bytes, 0, 4, zero);
    }
}

TEST(GeomArrays, CountBeyondTheRestOfTheDataIsRefused)
{
    struct Case {
        const char* label;
        std::string bytes;
    };
    // Three vectors need 36 bytes, but the first case has 32 after its count. In the second,
    // 0x7FFFFFFF x 12 does not fit in 32 bits. The third gives its length explicitly because it
    // contains a zero byte.
    const Case cases[] = {
        { "oneElementShort", GeomFileBytes().I32(3).Floats({ 1, 2, 3, 4, 5, 6, 7, 8 }).bytes },
        { "hugeCount", GeomFileBytes().I32(0x7FFFFFFF).F32(1).bytes },
        { "countCutShort", std::string("\x01\x00", 2) },
        { "nothingAtAll", std::string() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto reader = Reader(c.bytes);
        KArray<KVector> array(4);
        EXPECT_FALSE(SerializeVectorArray(*reader, array));
        EXPECT_TRUE(array.IsEmpty());
        // Nothing past the count may be consumed when the array is refused.
        EXPECT_LE(reader->Tell(), 4);
    }
    // Face groups are counted at their 13 file bytes, not their memory size.
    std::string twoGroups = GeomFileBytes().I32(2).I32(1).I32(0).I32(2).U8(1).I32(4).I32(3).I32(9).U8(0).bytes;
    // After the count 25 bytes remain, one less than the 26 that two groups need.
    const std::string cut = twoGroups.substr(0, twoGroups.size() - 1);
    auto reader = Reader(cut);
    KArray<FaceGroup> groups;
    EXPECT_FALSE(SerializeFaceGroups(*reader, groups));
    EXPECT_TRUE(groups.IsEmpty());
}
