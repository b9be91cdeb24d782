// The game connection's reader: the input is what the server sends, cut
// into frames by the connection's pump and handed to its handler, which
// reads every message field by field as the handlers do and answers some
// with a message of its own (so that sending runs beside receiving).
//
// The first byte decides how the stream arrives: its low six bits give the
// size of the pieces the socket hands over (1 to 64 times 16 bytes, so
// frames are split across reads and several arrive in one), its top bit
// whether the server closes the connection after the last piece. The rest is
// the byte stream, scrambled with the frame key below.

#include "NetFrameKeys.h"
#include "NetMessage.h"
#include "PlatSockets.h"
#include "TcpConnection.h"

#include <cstdlib>
#include <memory>

namespace {

class FuzzedConnection final : public TcpConnection {
public:
    using TcpConnection::TcpConnection;
    int32_t messages { 0 };

protected:
    void OnMessage(NetMessageReader& reader) override
    {
        ++messages;
        if (reader.TotalSize() < 2 || reader.TotalSize() > kMaxBodySize + 7)
            abort();
        const uint8_t* start = ReceiveBuffer();
        if (reader.Body() < start || reader.Body() + reader.TotalSize() > start + kBufferSize)
            abort();
        // Fields of every width until the body runs out: nothing outside it
        // may be read, and a read past its end yields zeros.
        uint32_t sum = 0;
        while (!reader.HasOverrun()) {
            uint8_t small = 0;
            uint16_t middle = 0;
            uint32_t large = 0;
            ArchiveU8(reader, small);
            ArchiveU16(reader, middle);
            ArchiveU32(reader, large);
            sum += small + middle + large;
        }
        // The keep-alive answer of the game: a message with what was read.
        if (reader.Id() % 7 == 0) {
            NetMessage answer(906);
            ArchiveU32(answer, sum);
            Send(answer);
        }
    }
};

plat::FakeSockets* gSockets = nullptr;
FuzzedConnection* gConnection = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    auto sockets = std::make_unique<plat::FakeSockets>();
    gSockets = sockets.get();
    (void)plat::InstallSockets(std::move(sockets));
    gConnection = new FuzzedConnection(FuzzNetKeys());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The sockets of the previous input go; a new connection begins empty.
    gSockets->sockets.clear();
    if (!gConnection->Connect("game.example", 7000, true))
        abort();
    gConnection->messages = 0;
    size_t piece = size_t((data[0] & 0x3F) + 1) * 16;
    bool closes = (data[0] & 0x80) != 0;
    int32_t pieces = 0;
    for (size_t at = 1; at < size; at += piece, ++pieces) {
        size_t count = std::min(piece, size - at);
        gSockets->Feed(std::vector<uint8_t>(data + at, data + at + count));
    }
    if (closes)
        gSockets->FeedEvent(plat::FakeSockets::InboundKind::PeerClosed);
    // One read per pump, and at most one message 935 handled per pump: as
    // many pumps as there are pieces and possible frames empty the stream.
    int32_t pumps = pieces + int32_t(size / 2) + 2;
    for (int32_t i = 0; i < pumps && gConnection->GetState() == TCP_Connected; ++i)
        gConnection->Pump(0.016f);
    if (gConnection->GetState() == TCP_Connected && gConnection->ReceiveCount() >= 2 && !closes
        && gSockets->Last().inbound.empty()) {
        // What stays unread must be a frame still incomplete.
        const uint8_t* rest = gConnection->ReceiveBuffer();
        const uint8_t* key = FuzzNetKeys().frameKey;
        int32_t length = uint8_t(rest[0] ^ key[0]) | uint8_t(rest[1] ^ key[1]) << 8;
        if (gConnection->ReceiveCount() - 2 >= length)
            abort();
    }
    (void)gConnection->Close();
    gConnection->SetState(TCP_Closed);
    return 0;
}
