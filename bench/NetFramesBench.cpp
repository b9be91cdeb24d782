// The connection's framing against plain baselines on the same bytes:
// outgoing frames (encipher + framing) against Crypto++ Blowfish in ECB mode,
// incoming frames (unscramble + cut) against memcpy.

#include "TcpConnection.h"

#include <benchmark/benchmark.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/modes.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int32_t kBodySize = 64;
constexpr int32_t kFrameCount = 3000;

// The fixed seed makes every call return the same keys. IncomingFrames relies on this: its stream
// and its connection get their keys from separate calls and must agree.
NetKeys BenchKeys()
{
    std::mt19937 random(1);
    NetKeys keys;
    for (uint8_t& byte : keys.frameKey)
        byte = uint8_t(random());
    for (uint8_t& byte : keys.sendKey)
        byte = uint8_t(random());
    for (uint32_t& word : keys.cipherTable)
        word = uint32_t(random());
    return keys;
}

// Adds up the sizes of the messages delivered, which lets IncomingFrames prove that none went
// missing.
class CountingConnection final : public TcpConnection {
public:
    using TcpConnection::TcpConnection;
    int64_t handled { 0 };

protected:
    void OnMessage(NetMessageReader& reader) override { handled += reader.TotalSize(); }
};

struct Setup {
    Setup()
    {
        auto sockets = std::make_unique<plat::FakeSockets>();
        // The raw pointer is taken before ownership moves to the installed layer. The fake must be
        // in place before Connect, so that the connection opens on it.
        fake = sockets.get();
        previous = plat::InstallSockets(std::move(sockets));
        connection = std::make_unique<CountingConnection>(BenchKeys());
        connection->Connect("bench", 1, true);
    }
    ~Setup()
    {
        // The connection goes first, while the fake layer it was opened on is still installed.
        connection.reset();
        plat::InstallSockets(std::move(previous));
    }

    plat::FakeSockets* fake;
    std::unique_ptr<plat::SocketLayer> previous;
    std::unique_ptr<CountingConnection> connection;
};

void OutgoingFrames(benchmark::State& state)
{
    Setup setup;
    NetMessage message(1300);
    // Starts at 2 because the first two bytes of the kBodySize are not written by this loop, which
    // adds 62.
    for (int32_t i = 2; i < kBodySize; ++i) {
        uint8_t value = uint8_t(i);
        ArchiveU8(message, value);
    }
    for (auto _ : state) {
        for (int32_t i = 0; i < kFrameCount; ++i)
            setup.connection->Send(message);
        // Only Send is timed. Pumping and emptying the fake's outbound bytes between rounds keeps
        // them from piling up over the iterations.
        state.PauseTiming();
        setup.connection->Pump(0);
        setup.fake->Last().outbound.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFrameCount * kBodySize);
}
BENCHMARK(OutgoingFrames);

void BlowfishEcbBaseline(benchmark::State& state)
{
    NetKeys keys = BenchKeys();
    CryptoPP::ECB_Mode<CryptoPP::Blowfish>::Encryption cipher(keys.sendKey, 8);
    // 192,000 bytes, a whole number of Blowfish's 8-byte blocks, as ECB without padding needs.
    // They are enciphered in place, so each round works on the last one's output.
    std::vector<uint8_t> bytes(size_t(kFrameCount) * kBodySize, 0x5A);
    for (auto _ : state) {
        cipher.ProcessData(bytes.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * kFrameCount * kBodySize);
}
BENCHMARK(BlowfishEcbBaseline);

std::vector<uint8_t> IncomingStream(const NetKeys& keys)
{
    std::vector<uint8_t> stream;
    for (int32_t frame = 0; frame < kFrameCount; ++frame) {
        // A frame is a two-byte length, low byte first, then the body, all XORed with the frame
        // key. The length 64 has a high byte of 0, which leaves the bare key byte. The key starts
        // over with the body and repeats every 8 bytes, so body byte 8 meets frameKey[0] again.
        stream.push_back(uint8_t(kBodySize) ^ keys.frameKey[0]);
        stream.push_back(keys.frameKey[1]);
        for (int32_t i = 0; i < kBodySize; ++i)
            stream.push_back(uint8_t(i == 0 ? 20 : i == 1 ? 1 : i) ^ keys.frameKey[i & 7]);
    }
    return stream;
}

void IncomingFrames(benchmark::State& state)
{
    Setup setup;
    std::vector<uint8_t> stream = IncomingStream(BenchKeys());
    for (auto _ : state) {
        state.PauseTiming();
        setup.fake->Feed(stream);
        state.ResumeTiming();
        setup.connection->Pump(0);
    }
    // The expected total counts 64 bytes a frame, without the two length bytes. The throughput
    // below does include them: 66 * 3,000 = 198,000 bytes a round.
    if (setup.connection->handled != int64_t(state.iterations()) * kFrameCount * kBodySize)
        state.SkipWithError("frames were lost");
    state.SetBytesProcessed(state.iterations() * int64_t(stream.size()));
}
BENCHMARK(IncomingFrames);

void MemcpyBaseline(benchmark::State& state)
{
    std::vector<uint8_t> stream = IncomingStream(BenchKeys());
    std::vector<uint8_t> target(stream.size());
    for (auto _ : state) {
        std::memcpy(target.data(), stream.data(), stream.size());
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as read, so that it cannot drop the copy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(stream.size()));
}
BENCHMARK(MemcpyBaseline);

} // namespace
