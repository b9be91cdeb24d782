/*
 * Checks how the archive functions turn numbers, booleans and strings into bytes and back. A
 * recording archive keeps both the bytes and the length passed to each Serialize call, so a test
 * can compare the encoding and also see how a field was split. Written sends one value through a
 * saving archive and ReadBack sends literal bytes through a loading one, so number reads are
 * checked against fixed bytes and not against the writer. The last test covers the counting
 * archive, which measures a save.
 */
#include "KArchive.h"
#include "KString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps every Serialize call apart so that tests see how a field was cut.
class RecordingArchive : public KArchive {
public:
    explicit RecordingArchive(bool loading, Bytes source = {}) : KArchive(loading), data(std::move(source)) { }

    void Serialize(void* bytes, int32_t length) override
    {
        calls.push_back(length);
        auto* p = static_cast<uint8_t*>(bytes);
        if (m_loading) {
            // Going through at() makes a read past the end throw std::out_of_range, which fails
            // the test.
            for (int32_t i = 0; i < length; ++i)
                p[i] = data.at(size_t(m_position + i));
        } else {
            // Saving appends whatever the position is, so a Seek back does not overwrite bytes
            // written earlier.
            data.insert(data.end(), p, p + length);
        }
        m_position += length;
    }
    int32_t TotalSize() override { return int32_t(data.size()); }
    void Seek(int32_t position) override { m_position = position; }

    Bytes data;
    std::vector<int32_t> calls;
};

template <typename Value, typename Operator>
Bytes Written(Operator archiveOperator, Value value)
{
    RecordingArchive writer(false);
    archiveOperator(writer, value);
    // A uint32_t must give calls of { 4 }; four calls of one byte would store the same bytes but
    // fail here.
    EXPECT_EQ(writer.calls, std::vector<int32_t> { int32_t(writer.data.size()) }) << "one call per field";
    return writer.data;
}

template <typename Value, typename Operator>
Value ReadBack(Operator archiveOperator, Bytes bytes)
{
    RecordingArchive reader(true, std::move(bytes));
    Value value {};
    archiveOperator(reader, value);
    // Catches an operator that takes fewer bytes than it was given; taking more has already
    // thrown.
    EXPECT_TRUE(reader.AtEnd());
    return value;
}

} // namespace

TEST(KArchive, NumbersAreLittleEndianWithFixedWidths)
{
    // The lambdas pick the overload by the type of v, since an overloaded name alone cannot be
    // deduced as a template argument.
    auto u8 = [](KArchive& a, uint8_t& v) -> KArchive& { return ArchiveU8(a, v); };
    auto u16 = [](KArchive& a, uint16_t& v) -> KArchive& { return ArchiveU16(a, v); };
    auto i16 = [](KArchive& a, int16_t& v) -> KArchive& { return ArchiveU16(a, v); };
    auto u32 = [](KArchive& a, uint32_t& v) -> KArchive& { return ArchiveU32(a, v); };
    auto i32 = [](KArchive& a, int32_t& v) -> KArchive& { return ArchiveU32(a, v); };
    auto f32 = [](KArchive& a, float& v) -> KArchive& { return ArchiveU32(a, v); };
    auto u64 = [](KArchive& a, uint64_t& v) -> KArchive& { return ArchiveU64(a, v); };
    auto i64 = [](KArchive& a, int64_t& v) -> KArchive& { return ArchiveU64(a, v); };

    EXPECT_EQ(Written(u8, uint8_t(0xAB)), (Bytes { 0xAB }));
    EXPECT_EQ(Written(u16, uint16_t(0x1234)), (Bytes { 0x34, 0x12 }));
    // -2 is 0xFFFE in two's complement, and the low byte FE goes first.
    EXPECT_EQ(Written(i16, int16_t(-2)), (Bytes { 0xFE, 0xFF }));
    EXPECT_EQ(Written(u32, uint32_t(0x12345678)), (Bytes { 0x78, 0x56, 0x34, 0x12 }));
    EXPECT_EQ(Written(i32, int32_t(-1)), (Bytes { 0xFF, 0xFF, 0xFF, 0xFF }));
    EXPECT_EQ(Written(f32, 0.5f), (Bytes { 0x00, 0x00, 0x00, 0x3F }));
    EXPECT_EQ(Written(u64, uint64_t(0x0102030405060708)), (Bytes { 8, 7, 6, 5, 4, 3, 2, 1 }));

    EXPECT_EQ(ReadBack<uint16_t>(u16, { 0x34, 0x12 }), 0x1234);
    // The bytes form 0x8000, which must come back as the lowest int16_t and not as 32768.
    EXPECT_EQ(ReadBack<int16_t>(i16, { 0x00, 0x80 }), -32768);
    EXPECT_EQ(ReadBack<int32_t>(i32, { 0xFE, 0xFF, 0xFF, 0xFF }), -2);
    EXPECT_EQ(ReadBack<float>(f32, { 0x00, 0x00, 0x00, 0x3F }), 0.5f);
    EXPECT_EQ(ReadBack<uint64_t>(u64, { 8, 7, 6, 5, 4, 3, 2, 1 }), 0x0102030405060708u);
    EXPECT_EQ(ReadBack<int64_t>(i64, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }), -1);
}

TEST(KArchive, BooleanIsOneByteAndAnyNonZeroReadsTrue)
{
    auto b = [](KArchive& a, bool& v) -> KArchive& { return ArchiveU8(a, v); };
    EXPECT_EQ(Written(b, true), (Bytes { 1 }));
    EXPECT_EQ(Written(b, false), (Bytes { 0 }));
    EXPECT_TRUE(ReadBack<bool>(b, { 0x7F }));
    EXPECT_FALSE(ReadBack<bool>(b, { 0 }));

    // The bool being read into may hold any byte beforehand (fresh memory).
    alignas(bool) unsigned char storage[1] = { 0x55 };
    bool* target = std::launder(reinterpret_cast<bool*>(storage));
    // 0x55 is not a valid bool, so the load must overwrite the whole byte without depending on its
    // old value. The check therefore reads the raw storage.
    RecordingArchive reader(true, Bytes { 0 });
    ArchiveU8(reader, *target);
    EXPECT_EQ(storage[0], 0);
}

TEST(KArchive, EmptyStringIsTwoZeroBytesInOneCallAndReadsBackUnallocated)
{
    RecordingArchive writer(false);
    KString empty;
    ArchiveString(writer, empty);
    EXPECT_EQ(writer.data, (Bytes { 0, 0 }));
    EXPECT_EQ(writer.calls, std::vector<int32_t> { 2 });

    RecordingArchive reader(true, writer.data);
    // Starting with contents shows that reading a zero length drops the old text and leaves no
    // block behind.
    KString text("old contents");
    ArchiveString(reader, text);
    EXPECT_FALSE(text.IsAllocated());
    EXPECT_TRUE(reader.AtEnd());
}

TEST(KArchive, StringIsLengthThenBytesWithoutTerminator)
{
    RecordingArchive writer(false);
    KString text("abc");
    ArchiveString(writer, text);
    EXPECT_EQ(writer.data, (Bytes { 3, 0, 'a', 'b', 'c' }));
    EXPECT_EQ(writer.calls, (std::vector<int32_t> { 2, 3 }));

    RecordingArchive reader(true, writer.data);
    KString back;
    ArchiveString(reader, back);
    EXPECT_STREQ(back.Text(), "abc");
    // Three characters plus the terminator give 4, with no slack for growth.
    EXPECT_EQ(back.Capacity(), 4) << "exactly n bytes and the terminator";
}

TEST(KArchive, OverlongStringIsCutToWhatItsLengthCanCarry)
{
    std::string longText(70000, 'x');
    // Marks the last character that still fits, so a cut one place too early shows up. The length
    // has two bytes, and 70000 stored unchecked would wrap to 4464.
    longText[kMaxArchiveStringLength - 1] = 'y';
    KString text(longText.c_str());
    RecordingArchive writer(false);
    ArchiveString(writer, text);
    ASSERT_EQ(writer.data.size(), size_t(2 + kMaxArchiveStringLength));
    EXPECT_EQ(writer.data[0], 0xFF);
    EXPECT_EQ(writer.data[1], 0xFF);

    RecordingArchive reader(true, writer.data);
    KString back;
    ArchiveString(reader, back);
    EXPECT_EQ(back.Length(), kMaxArchiveStringLength);
    EXPECT_EQ(back[kMaxArchiveStringLength - 1], 'y');
    EXPECT_TRUE(reader.AtEnd());
}

TEST(KArchive, OperatorsChain)
{
    RecordingArchive writer(false);
    uint8_t a = 1;
    uint16_t b = 2;
    uint32_t c = 3;
    ArchiveU32(ArchiveU16(ArchiveU8(writer, a), b), c);
    EXPECT_EQ(writer.data, (Bytes { 1, 2, 0, 3, 0, 0, 0 }));
    EXPECT_EQ(writer.Tell(), 7);
}

TEST(KArchive, AtEndNeedsAPositionOtherThanMinusOne)
{
    // Position -1 lies beyond a total of -5, so a bare position >= total test would report the
    // end; -1 has to be ruled out separately.
    class MinusOne : public RecordingArchive {
    public:
        MinusOne() : RecordingArchive(true) { }
        int32_t Tell() override { return -1; }
        int32_t TotalSize() override { return -5; }
    } archive;
    EXPECT_FALSE(archive.AtEnd());
}

TEST(KCountingArchive, CountsEveryByteAndIgnoresSeeks)
{
    KCountingArchive counter;
    EXPECT_FALSE(counter.IsLoading());
    KString text("abc");
    ArchiveString(counter, text);
    EXPECT_EQ(counter.Tell(), 5);
    EXPECT_EQ(counter.TotalSize(), 5);

    uint32_t length = 0;
    int32_t patchAt = counter.Tell();
    ArchiveU32(counter, length);
    counter.Seek(patchAt);
    ArchiveU32(counter, length);
    counter.Seek(0);
    // The string gives 5 bytes and the two writes of length 4 each: 5 + 4 + 4 = 13. Code that
    // patches a length must expect this surplus.
    EXPECT_EQ(counter.Tell(), 13) << "a patch after a seek back counts again";
    EXPECT_TRUE(counter.AtEnd());
}
