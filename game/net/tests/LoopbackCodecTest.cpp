// The loopback server's own codec, checked against bytes worked out by hand
// and against frames written by the real connection.

#include "LoopbackCodec.h"

#include "NetTestKeys.h"

#include <gtest/gtest.h>

using namespace loopback;

namespace {

// Sets only the frame key, with round values that are easy to XOR by hand; the server frame below
// is scrambled with it alone.
NetKeys HandKeys()
{
    NetKeys keys;
    const uint8_t frame[8] = { 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80 };
    std::copy(frame, frame + 8, keys.frameKey);
    return keys;
}

TEST(LoopbackCodec, ServerFramesScrambleTheLengthAndEachBodyByte)
{
    NetKeys keys = HandKeys();
    Bytes body = BodyWriter(1).str("abc").u8(0xFF).u8(0x00);
    // 01 00 03 00 61 62 63 FF 00: 9 bytes, body key restarts at byte 0.
    EXPECT_EQ(EncodeServerFrame(keys, body),
              (Bytes { 0x09 ^ 0x10, 0x00 ^ 0x20, 0x01 ^ 0x10, 0x00 ^ 0x20, 0x03 ^ 0x30, 0x00 ^ 0x40, 0x61 ^ 0x50,
                       0x62 ^ 0x60, 0x63 ^ 0x70, 0xFF ^ 0x80, 0x00 ^ 0x10 }));
}

TEST(LoopbackCodec, WriterAndReaderRoundTrip)
{
    Bytes body = BodyWriter(680).str("\xCF\xDF").u32(7).u16(300).u8(9).f32(-2.5f).u64(1ULL << 40).i32(-1);
    BodyReader reader(body);
    EXPECT_EQ(reader.id(), 680);
    EXPECT_EQ(reader.str(), "\xCF\xDF");
    EXPECT_EQ(reader.u32(), 7u);
    EXPECT_EQ(reader.u16(), 300);
    EXPECT_EQ(reader.u8(), 9);
    EXPECT_EQ(reader.f32(), -2.5f);
    EXPECT_EQ(reader.u64(), 1ULL << 40);
    // Written as the signed word -1; read unsigned, its four FF bytes give 0xFFFFFFFF.
    EXPECT_EQ(reader.u32(), 0xFFFFFFFFu);
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(reader.remaining(), 0u);
    // Reaching the exact end is no error; only this further read gives 0 and turns ok() false.
    EXPECT_EQ(reader.u8(), 0);
    EXPECT_FALSE(reader.ok());
}

TEST(LoopbackCodec, ClientFramesAreCutOnlyWhenComplete)
{
    NetKeys keys = RandomNetKeys(11);
    KBlowfishCipher cipher(keys.cipherTable);
    ASSERT_TRUE(cipher.SetKey(keys.sendKey, 8));
    Bytes block = { 0x87, 0x01, 5, 0, 0, 0, 0, 0 };
    Bytes enciphered = block;
    cipher.Encrypt(enciphered.data(), 8);
    // One whole frame, then the first byte of a 16-byte one.
    Bytes stream(13, 0xAA);
    // Here the frame key covers only the length field; the body is enciphered with the send key
    // instead.
    stream[0] = uint8_t(8 ^ keys.frameKey[0]);
    stream[1] = keys.frameKey[1];
    std::copy(enciphered.begin(), enciphered.end(), stream.begin() + 2);
    stream[10] = uint8_t(16 ^ keys.frameKey[0]);
    stream[11] = keys.frameKey[1];

    auto frames = DecodeClientFrames(keys, stream);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].wellFormed);
    EXPECT_EQ(frames[0].length, 8);
    EXPECT_EQ(frames[0].body, block);
    // The cut takes 2 length bytes and 8 body bytes, leaving 13 - 10 = 3: the length field of 16
    // and one byte of its body.
    EXPECT_EQ(stream.size(), 3u) << "the incomplete frame stays";
}

} // namespace
