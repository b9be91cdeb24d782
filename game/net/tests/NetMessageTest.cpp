/*
 * Checks the byte layout of network messages from both ends. A NetMessage starts with a two-byte
 * id and grows as the Archive functions append fields; a NetMessageReader runs the same functions
 * the other way, moving fields from a body into the variables passed. Fields must be read in the
 * order and widths they were written, since the bytes carry no marks to tell them apart. Reading
 * past the end gives zeros and sets a flag that the caller has to check.
 */
#include "NetMessage.h"

#include "KString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> BytesOf(NetMessage& message)
{
    return std::vector<uint8_t>(message.Data(), message.Data() + message.TotalSize());
}

TEST(NetMessage, AnEmptyMessageIsItsIdLowByteFirst)
{
    // 906 is 0x038A, so the low byte 8A comes first.
    NetMessage message(906);
    EXPECT_EQ(BytesOf(message), (std::vector<uint8_t> { 0x8A, 0x03 }));
    EXPECT_EQ(message.Tell(), 0);
    EXPECT_FALSE(message.IsLoading());
    EXPECT_EQ(message.Id(), 906);
}

TEST(NetMessage, FieldsFollowTheIdLittleEndianWithoutPadding)
{
    NetMessage message(1);
    KString text("abc");
    uint8_t small = 0xFE;
    uint16_t middle = 0x1234;
    uint32_t word = 0xA1B2C3D4;
    uint64_t wide = 0x0102030405060708ULL;
    ArchiveString(message, text);
    // Each call returns the archive, so the innermost runs first: the 8-byte field, then those of
    // 4, 2 and 1 bytes.
    ArchiveU8(ArchiveU16(ArchiveU32(ArchiveU64(message, wide), word), middle), small);
    // A text is a two-byte count followed by its bytes, with no closing zero.
    EXPECT_EQ(BytesOf(message), (std::vector<uint8_t> { 0x01, 0x00, 0x03, 0x00, 'a', 'b', 'c', 0x08, 0x07, 0x06, 0x05,
                                                        0x04, 0x03, 0x02, 0x01, 0xD4, 0xC3, 0xB2, 0xA1, 0x34, 0x12,
                                                        0xFE }));
    // Appending does not move the position: it is still 0 after 22 bytes.
    EXPECT_EQ(message.Tell(), 0);
}

TEST(NetMessageReader, ReadsATextThenStandsAtTheEnd)
{
    const uint8_t body[] = { 0x01, 0x00, 0x03, 0x00, 'a', 'b', 'c' };
    NetMessageReader reader(body, 7);
    EXPECT_TRUE(reader.IsLoading());
    EXPECT_EQ(reader.Id(), 1);
    // The id is already taken, so fields start at position 2.
    EXPECT_EQ(reader.Tell(), 2);
    EXPECT_EQ(reader.TotalSize(), 7);
    EXPECT_FALSE(reader.AtEnd());
    KString text;
    ArchiveString(reader, text);
    EXPECT_STREQ(text.Text(), "abc");
    EXPECT_EQ(reader.Tell(), 7);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.HasOverrun());
}

TEST(NetMessageReader, ReadsPastTheEndGiveZerosAndSetTheFlag)
{
    // The body sits inside a larger buffer whose neighbouring bytes must
    // never be read.
    const uint8_t buffer[] = { 0x01, 0x00, 0x03, 0x00, 'a', 'b', 'c', 0xEE, 0xEE, 0xEE, 0xEE };
    NetMessageReader reader(buffer, 7);
    KString text;
    ArchiveString(reader, text);
    uint32_t word = 0xFFFFFFFF;
    ArchiveU32(reader, word);
    EXPECT_EQ(word, 0u);
    EXPECT_TRUE(reader.HasOverrun());
    EXPECT_TRUE(reader.AtEnd());

    // A field cut by the end is not half-filled from outside the body.
    NetMessageReader cut(buffer, 5);
    // 5 bytes less the 2 of the id leave 3, one short of the word; the result is 0 rather than the
    // three bytes present.
    uint32_t partial = 0xFFFFFFFF;
    ArchiveU32(cut, partial);
    EXPECT_EQ(partial, 0u);
    EXPECT_TRUE(cut.HasOverrun());
}

TEST(NetMessageReader, ATextLongerThanTheBodyReadsAsZeros)
{
    const uint8_t body[] = { 0x05, 0x00, 0x10, 0x00, 'x', 'y' };
    NetMessageReader reader(body, 6);
    KString text;
    ArchiveString(reader, text);
    // The count says 16 but only 2 bytes follow. The text keeps the claimed length and is all
    // zeros, without the x and y; HasOverrun is what tells it from a real text.
    EXPECT_EQ(text.Length(), 16);
    EXPECT_EQ(std::memcmp(text.Text(), std::vector<char>(16, 0).data(), 16), 0);
    EXPECT_TRUE(reader.HasOverrun());
}

TEST(NetMessageReader, AnEmptyTextAdvancesByItsCount)
{
    const uint8_t body[] = { 0x07, 0x00, 0x00, 0x00, 0x2A };
    NetMessageReader reader(body, 5);
    // Starts with old content, which an empty text must replace rather than leave standing.
    KString text("old");
    uint8_t after = 0;
    ArchiveU8(ArchiveString(reader, text), after);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(after, 0x2A);
    EXPECT_FALSE(reader.HasOverrun());
}

TEST(NetMessageReader, ABodyShorterThanItsIdReadsAsIdZero)
{
    const uint8_t body[] = { 0x07 };
    NetMessageReader reader(body, 1);
    // One byte cannot hold the id, so the id reads as 0, and the byte is not offered as a field
    // either.
    EXPECT_EQ(reader.Id(), 0);
    uint8_t value = 9;
    ArchiveU8(reader, value);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(reader.HasOverrun());
}

TEST(NetMessage, RoundTripsEveryFieldKind)
{
    NetMessage message(1457);
    float real = -0.1f;
    int8_t signedByte = -5;
    int16_t signedHalf = -300;
    int32_t signedWord = -70000;
    int64_t signedWide = -5000000000LL;
    KString text("\xC4\xE3\xBA\xC3");
    // The name gives the width moved, not the type: ArchiveU32 carries a float or a signed word
    // with its bits unchanged.
    ArchiveU32(message, real);
    ArchiveU8(message, signedByte);
    ArchiveU16(message, signedHalf);
    ArchiveU32(message, signedWord);
    ArchiveU64(message, signedWide);
    ArchiveString(message, text);

    NetMessageReader reader(message.Data(), message.TotalSize());
    float readReal = 0;
    int8_t readByte = 0;
    int16_t readHalf = 0;
    int32_t readWord = 0;
    int64_t readWide = 0;
    KString readText;
    ArchiveU32(reader, readReal);
    ArchiveU8(reader, readByte);
    ArchiveU16(reader, readHalf);
    ArchiveU32(reader, readWord);
    ArchiveU64(reader, readWide);
    ArchiveString(reader, readText);
    EXPECT_EQ(reader.Id(), 1457);
    EXPECT_EQ(std::memcmp(&readReal, &real, 4), 0);
    EXPECT_EQ(readByte, -5);
    EXPECT_EQ(readHalf, -300);
    EXPECT_EQ(readWord, -70000);
    EXPECT_EQ(readWide, -5000000000LL);
    EXPECT_TRUE(readText == text);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.HasOverrun());
}

} // namespace
