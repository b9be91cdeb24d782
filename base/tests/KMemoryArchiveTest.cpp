/*
 * Exercises the in-memory archive pair: a writer whose byte block grows as it is written or
 * sought, and a reader confined to the bytes it is given. The round trip sends values through the
 * same ArchiveString and ArchiveU32 calls in both directions, so the reading order must repeat the
 * writing order. Other tests pin down what happens at the edges.
 */
#include "KFileArchive.h"
#include "KString.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Copies the bytes into a std::vector, which compares with == and prints its elements on failure.
std::vector<uint8_t> Contents(const KMemoryWriter& writer)
{
    KArray<uint8_t> bytes;
    GetMemoryWriterBytes(&writer, bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace

TEST(KMemoryWriter, SeekBackOverwritesAndSeekBeyondLengthensWithZeros)
{
    std::unique_ptr<KMemoryWriter> writer(NewMemoryWriter());
    EXPECT_FALSE(writer->IsLoading());
    uint8_t ten[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    writer->Serialize(ten, 10);
    writer->Seek(4);
    uint8_t two[2] = { 0xAA, 0xBB };
    writer->Serialize(two, 2);
    EXPECT_EQ(writer->Tell(), 6);
    EXPECT_EQ(Contents(*writer), (std::vector<uint8_t> { 1, 2, 3, 4, 0xAA, 0xBB, 7, 8, 9, 10 }));

    // Seeking alone lengthens the block, from 10 bytes to 20, without a Serialize call.
    writer->Seek(20);
    std::vector<uint8_t> expected { 1, 2, 3, 4, 0xAA, 0xBB, 7, 8, 9, 10 };
    expected.resize(20, 0);
    EXPECT_EQ(Contents(*writer), expected);
    EXPECT_EQ(writer->TotalSize(), 20);
    EXPECT_TRUE(writer->AtEnd());

    writer->Seek(22);
    writer->Serialize(two, 1);
    EXPECT_EQ(writer->TotalSize(), 23);
    EXPECT_EQ(Contents(*writer)[22], 0xAA);
}

TEST(KMemoryWriter, BytesOfNullWriterLeaveTheArrayAlone)
{
    KArray<uint8_t> bytes;
    bytes.Push(7);
    GetMemoryWriterBytes(nullptr, bytes);
    ASSERT_EQ(bytes.Count(), 1);
    EXPECT_EQ(bytes[0], 7);
}

TEST(KMemoryReader, ReadsBackWhatTheWriterWrote)
{
    KMemoryWriter writer;
    KString name("sector");
    uint32_t id = 0xDEADBEEF;
    float height = -12.25f;
    ArchiveU32(ArchiveString(writer, name), id);
    // The same call carries a float; a conversion to an integer on the way would lose the .25.
    ArchiveU32(writer, height);

    KArray<uint8_t> bytes;
    GetMemoryWriterBytes(&writer, bytes);
    std::unique_ptr<KMemoryReader> reader(NewMemoryReader(bytes.Data(), bytes.Count()));
    EXPECT_TRUE(reader->IsLoading());
    KString nameBack;
    uint32_t idBack = 0;
    float heightBack = 0;
    ArchiveU32(ArchiveU32(ArchiveString(*reader, nameBack), idBack), heightBack);
    EXPECT_STREQ(nameBack.Text(), "sector");
    EXPECT_EQ(idBack, id);
    EXPECT_EQ(heightBack, height);
    EXPECT_TRUE(reader->AtEnd());
}

TEST(KMemoryReader, RefusesToReadOrSeekBeyondItsBytes)
{
    // The reader sees only the middle four bytes; the guards must stay intact.
    const uint8_t block[8] = { 0xEE, 0xEE, 1, 2, 3, 4, 0xEE, 0xEE };
    KMemoryReader reader(block + 2, 4);

    uint8_t out[6];
    std::fill(std::begin(out), std::end(out), 0x55);
    // From position 1 three bytes are left, so a request for 6 yields 2, 3, 4; the 0x55 filling
    // shows that the other three are set to zero and not just skipped.
    reader.Seek(1);
    reader.Serialize(out, 6);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t> { 2, 3, 4, 0, 0, 0 }));
    EXPECT_EQ(reader.Tell(), 4);
    EXPECT_TRUE(reader.AtEnd());

    struct Case {
        int32_t seekTo;
        int32_t expectedPosition;
    };
    for (Case c : { Case { 9, 4 }, Case { -3, 0 }, Case { 2, 2 } }) {
        reader.Seek(c.seekTo);
        EXPECT_EQ(reader.Tell(), c.expectedPosition) << c.seekTo;
    }

    // The seek stops at 4, so nothing is left and the value is zeroed instead of keeping its old
    // bits.
    reader.Seek(100);
    uint32_t value = 0xFFFFFFFF;
    ArchiveU32(reader, value);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(reader.Tell(), 4);
}
