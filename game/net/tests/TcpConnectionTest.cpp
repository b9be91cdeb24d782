/*
 * Drives a connection against scripted sockets, so each test decides what the network answers and
 * when. Inbound frames are encoded with the fixture's random keys, fed to the fake, and come out
 * as recorded messages once Pump runs. Outgoing messages go the other way: Send frames them into
 * the send buffer, and a later Pump moves them to the fake, where the test codec deciphers them.
 * The socket layer is process-wide, so the fixture installs the fake before it makes a connection
 * and destroys the connection before it puts the previous layer back. The last two tests need no
 * connection and check the key scrambling and the byte counter alone.
 */
#include "TcpConnection.h"

#include "LoopbackCodec.h"
#include "NetTestKeys.h"
#include "RecordingConnection.h"

#include "KString.h"

#include <gtest/gtest.h>

#include <memory>

using loopback::BodyWriter;
using loopback::Bytes;
using plat::FakeSockets;

namespace {

// Appends count bytes of one value.
void AppendBytes(NetMessage& message, int32_t count, uint8_t value)
{
    for (int32_t i = 0; i < count; ++i)
        ArchiveU8(message, value);
}

// These are globals because CountChangeLineStep is a free function that cannot reach a fixture;
// SetUp clears them so that no test sees another's steps.
int g_changeLineSteps = 0;
int32_t g_lastStep = 0;

void CountChangeLineStep(int32_t step)
{
    ++g_changeLineSteps;
    g_lastStep = step;
}

// A connection over the headless sockets, keyed with random keys.
class TcpConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The raw pointer has to be taken before the move, since InstallSockets takes over the
        // object. It returns the layer that was active, which TearDown needs.
        auto sockets = std::make_unique<FakeSockets>();
        fake = sockets.get();
        previous = plat::InstallSockets(std::move(sockets));
        seed = std::random_device {}();
        keys = RandomNetKeys(seed);
        connection = std::make_unique<RecordingConnection>(keys);
        g_changeLineSteps = 0;
        g_lastStep = 0;
    }

    void TearDown() override
    {
        // The step function is set outside the connection, so it would otherwise stay in place for
        // the tests that follow.
        SetChangeLineStepFunction(nullptr);
        // The connection goes first, while the fake layer its sockets came from is still
        // installed.
        connection.reset();
        plat::InstallSockets(std::move(previous));
    }

    // A failed ASSERT leaves only this helper, not the test that called it; the test's own checks
    // then run on an unconnected object.
    void ConnectBlocking() { ASSERT_TRUE(connection->Connect("game.example", 7000, true)); }

    Bytes Frame(const Bytes& body) { return loopback::EncodeServerFrame(keys, body); }

    Bytes Concat(std::initializer_list<Bytes> parts)
    {
        Bytes all;
        for (const Bytes& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }

    // What the client wrote, cut and deciphered by the test server's codec.
    std::vector<loopback::ClientFrame> Written()
    {
        // Works on a copy, because the decoder takes whole frames off the buffer and what remains
        // is a partial one. The fake keeps its bytes, so a test that sends again must clear
        // outbound itself or it will decode the old frames too.
        Bytes outbound = fake->Last().outbound;
        auto frames = loopback::DecodeClientFrames(keys, outbound);
        EXPECT_TRUE(outbound.empty()) << "a partial frame was written";
        return frames;
    }

    // Not owned: it points into the installed layer and is valid from SetUp until TearDown
    // restores the previous one.
    FakeSockets* fake { nullptr };
    std::unique_ptr<plat::SocketLayer> previous;
    // Kept so that tests can print it in a trace, which lets a failure that depends on the key
    // bytes be repeated.
    uint32_t seed { 0 };
    NetKeys keys;
    std::unique_ptr<RecordingConnection> connection;
};

TEST_F(TcpConnectionTest, BlockingConnectEndsConnectedAndNonBlocking)
{
    fake->resolvedAddress = 0x7F000001;
    ConnectBlocking();
    EXPECT_EQ(connection->GetState(), TCP_Connected);
    EXPECT_TRUE(fake->Last().nonBlocking);
    EXPECT_TRUE(fake->Last().connected);
    EXPECT_EQ(fake->Last().peer.port, 7000);
    EXPECT_EQ(connection->Address().host, 0x7F000001u);
    EXPECT_EQ(connection->LoginField(), 0);
}

// Each row breaks one step of Connect. Only the non-blocking row expects a connect failure to be
// reported, because a blocking caller already has the answer in the return value.
TEST_F(TcpConnectionTest, FailedConnectsAnswerFalseAndKeepTheState)
{
    struct Case {
        const char* name;
        void (*breakIt)(FakeSockets&);
        bool blocking;
        int connectFailures;
    };
    const Case cases[] = {
        { "resolve", [](FakeSockets& f) { f.failResolve = true; }, true, 0 },
        { "create", [](FakeSockets& f) { f.failCreate = true; }, true, 0 },
        { "blocking connect", [](FakeSockets& f) { f.failConnect = true; }, true, 0 },
        { "non-blocking connect", [](FakeSockets& f) { f.nonBlockingConnect = plat::SocketStatus::Failed; }, false, 1 },
    };
    // The fake is assigned over in place, which clears the faults of the row before while the
    // installed layer and the pointer to it stay the same.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        *fake = FakeSockets {};
        connection = std::make_unique<RecordingConnection>(keys);
        test.breakIt(*fake);
        EXPECT_FALSE(connection->Connect("host", 1, test.blocking));
        EXPECT_EQ(connection->GetState(), TCP_Closed);
        EXPECT_FALSE(connection->HasSocket());
        EXPECT_EQ(connection->connectFailures, test.connectFailures);
        // Any socket made before the failing step must have been closed again. When a row fails
        // before a socket exists, there is nothing to go through.
        for (auto& [fd, socket] : fake->sockets)
            EXPECT_TRUE(socket.closed);
    }
}

// Connect answers false but leaves the state at TCP_Connected, so for a moment the state and the
// answer disagree. The next pump settles it by closing and reporting one disconnect.
TEST_F(TcpConnectionTest, AFailedReconnectFromConnectedDisconnectsInTheNextPump)
{
    ConnectBlocking();
    fake->failResolve = true;
    EXPECT_FALSE(connection->Connect("host", 1, true));
    EXPECT_EQ(connection->GetState(), TCP_Connected);
    connection->Pump(0);
    EXPECT_EQ(connection->GetState(), TCP_Closed);
    EXPECT_EQ(connection->disconnects, 1);
}

TEST_F(TcpConnectionTest, NonBlockingConnectCompletesInThePump)
{
    fake->nonBlockingConnect = plat::SocketStatus::InProgress;
    ASSERT_TRUE(connection->Connect("host", 1, false));
    EXPECT_EQ(connection->GetState(), TCP_Connecting);
    // The frame waits on the socket before the connect is done, so the first pump could read it if
    // it did not hold back; receiveCalls shows that it does.
    fake->Feed(Frame(BodyWriter(5).u8(1)));

    connection->Pump(0);
    EXPECT_EQ(connection->GetState(), TCP_Connecting);
    EXPECT_EQ(fake->Last().receiveCalls, 0);

    fake->Last().readiness = plat::ConnectReadiness::Connected;
    connection->Pump(0);
    EXPECT_EQ(connection->GetState(), TCP_Connected);
    ASSERT_EQ(connection->messages.size(), 1u) << "the pump that completes the connect also reads";
}

// WouldBlock from a connect counts as still under way, like InProgress. A connect that then fails
// is reported as a connect failure and not as a disconnect, since there was no connection to lose.
TEST_F(TcpConnectionTest, AFailingNonBlockingConnectClosesInThePump)
{
    fake->nonBlockingConnect = plat::SocketStatus::WouldBlock;
    ASSERT_TRUE(connection->Connect("host", 1, false));
    fake->Last().readiness = plat::ConnectReadiness::Failed;
    connection->Pump(0);
    EXPECT_EQ(connection->GetState(), TCP_Closed);
    EXPECT_EQ(connection->connectFailures, 1);
    EXPECT_EQ(connection->disconnects, 0);
    EXPECT_FALSE(connection->HasSocket());
}

TEST_F(TcpConnectionTest, AnIncompleteFrameStaysAsItArrived)
{
    SCOPED_TRACE("seed " + std::to_string(seed));
    ConnectBlocking();
    Bytes frame = Frame(BodyWriter(700).u32(0xDEADBEEF).str("hello"));
    // The body is 2 id bytes, 4 for the number and 2 + 5 for the text, so the frame is 15 bytes
    // with its 2-byte length. The cuts leave half a length, a length without a body, and a frame
    // lacking its last byte.
    for (size_t cut : { size_t(1), size_t(2), frame.size() - 1 }) {
        SCOPED_TRACE("cut " + std::to_string(cut));
        connection->messages.clear();
        fake->Feed(Bytes(frame.begin(), frame.begin() + long(cut)));
        connection->Pump(0);
        EXPECT_TRUE(connection->messages.empty());
        ASSERT_EQ(connection->ReceiveCount(), int32_t(cut));
        // The buffer must still hold the bytes exactly as sent. If a part were deciphered early,
        // the pump that completes the frame would decipher it a second time and spoil the body.
        EXPECT_EQ(Bytes(connection->ReceiveBuffer(), connection->ReceiveBuffer() + cut),
                  Bytes(frame.begin(), frame.begin() + long(cut)));

        fake->Feed(Bytes(frame.begin() + long(cut), frame.end()));
        connection->Pump(0);
        ASSERT_EQ(connection->messages.size(), 1u);
        EXPECT_EQ(connection->messages[0].body, BodyWriter(700).u32(0xDEADBEEF).str("hello").bytes());
        EXPECT_EQ(connection->ReceiveCount(), 0);
    }
}

TEST_F(TcpConnectionTest, CuttingStopsAfterMessage935)
{
    ConnectBlocking();
    // All three frames arrive in one read, yet the pump hands out only 100 and 935. The 4 bytes
    // left are the third frame, a 2-byte length and a 2-byte id, which the next pump delivers.
    fake->Feed(Concat({ Frame(BodyWriter(100).u8(1)), Frame(BodyWriter(935).u32(42)), Frame(BodyWriter(101)) }));
    connection->Pump(0);
    ASSERT_EQ(connection->messages.size(), 2u);
    EXPECT_EQ(connection->messages[0].id, 100);
    EXPECT_EQ(connection->messages[1].id, 935);
    EXPECT_EQ(connection->ReceiveCount(), 4);

    connection->Pump(0);
    ASSERT_EQ(connection->messages.size(), 3u);
    EXPECT_EQ(connection->messages[2].id, 101);
    EXPECT_EQ(connection->ReceiveCount(), 0);
}

TEST_F(TcpConnectionTest, ShortIncomingLengthsAreConsumedAndDropped)
{
    ConnectBlocking();
    // A message needs 2 bytes for its id, so lengths 0 and 1 cannot hold one. They must still be
    // taken off the buffer, or the frame for 300 behind them would not be reached.
    Bytes zero = Frame({});
    Bytes one = Frame({ 0x44 });
    fake->Feed(Concat({ zero, one, Frame(BodyWriter(300).u16(7)) }));
    connection->Pump(0);
    ASSERT_EQ(connection->messages.size(), 1u);
    EXPECT_EQ(connection->messages[0].id, 300);
    EXPECT_EQ(connection->ReceiveCount(), 0);
}

TEST_F(TcpConnectionTest, OutgoingBodiesArePaddedWithZerosToWholeBlocks)
{
    SCOPED_TRACE("seed " + std::to_string(seed));
    ConnectBlocking();
    struct Case {
        int32_t bodySize;
        int32_t framed;
    };
    // Sizes round up to the next multiple of 8: 10 gives 16, 17 gives 24, and 8 stays as it is
    // without a further block. The length field carries the padded size, so the receiver cannot
    // tell padding from body.
    for (Case test : { Case { 10, 16 }, Case { 8, 8 }, Case { 2, 8 }, Case { 17, 24 } }) {
        SCOPED_TRACE("body " + std::to_string(test.bodySize));
        fake->Last().outbound.clear();
        NetMessage message(1300);
        Bytes expected = BodyWriter(1300).bytes();
        // Starts at 2 because the id already fills the first two bytes. The values run from 0xC2
        // upwards, so none can be mistaken for a zero pad byte.
        for (int32_t i = 2; i < test.bodySize; ++i) {
            uint8_t value = uint8_t(0xC0 + i);
            ArchiveU8(message, value);
            expected.push_back(value);
        }
        connection->Send(message);
        // The 2 extra bytes are the length in front of the body.
        EXPECT_EQ(connection->SendCount(), test.framed + 2);
        connection->Pump(0);
        EXPECT_EQ(connection->SendCount(), 0);
        ASSERT_EQ(fake->Last().outbound.size(), size_t(test.framed + 2));
        auto frames = Written();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].length, test.framed);
        expected.resize(size_t(test.framed), 0);
        EXPECT_EQ(frames[0].body, expected);
    }
}

TEST_F(TcpConnectionTest, PadBytesAreZeroEvenOverLeftoverBufferBytes)
{
    ConnectBlocking();
    fake->Last().sendRoom = 0;
    NetMessage big(1);
    // With the id this is a body of 32 bytes, already whole blocks, so the frame takes 34 bytes.
    // That is exactly the room given below, which lets this frame out and holds back the next.
    AppendBytes(big, 30, 0xFF);
    connection->Send(big);
    NetMessage small(2);
    connection->Send(small);
    // Let the first frame out; the second moves to the front over old bytes.
    fake->Last().sendRoom = 34;
    connection->Pump(0);
    // A value of -1 lifts the limit on what the fake accepts.
    fake->Last().sendRoom = -1;
    NetMessage third(3);
    // The 10 bytes of the second frame now lie at the front, so this frame is built over bytes
    // that the 34-byte frame occupied. Padding that was skipped rather than written would show up
    // here.
    connection->Send(third);
    connection->Pump(0);
    auto frames = Written();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].body, (Bytes { 2, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(frames[2].body, (Bytes { 3, 0, 0, 0, 0, 0, 0, 0 }));
}

TEST_F(TcpConnectionTest, PartialWritesKeepTheRestForTheNextPump)
{
    ConnectBlocking();
    // One message is sent twice, so Send must leave it unchanged. Each frame takes 2 + 8 bytes, 20
    // in all, and a room of 5 leaves 15.
    NetMessage message(77);
    connection->Send(message);
    connection->Send(message);
    fake->Last().sendRoom = 5;
    connection->Pump(0);
    EXPECT_EQ(connection->SendCount(), 15);
    // Taking the count also resets it, so the later calls give 15 and then 0 rather than a running
    // total of 20.
    EXPECT_EQ(connection->TakeSentByteCount(), 5);
    connection->Pump(0);
    EXPECT_EQ(connection->SendCount(), 15) << "would-block writes nothing";
    fake->Last().sendRoom = -1;
    connection->Pump(0);
    EXPECT_EQ(connection->SendCount(), 0);
    EXPECT_EQ(connection->TakeSentByteCount(), 15);
    EXPECT_EQ(connection->TakeSentByteCount(), 0);
    EXPECT_EQ(Written().size(), 2u);
}

// A message sent before the connection stands is dropped rather than queued, both when closed and
// while connecting, and it does not change the state.
TEST_F(TcpConnectionTest, SendingWhileNotConnectedIsDropped)
{
    NetMessage message(5);
    connection->Send(message);
    EXPECT_EQ(connection->SendCount(), 0);

    fake->nonBlockingConnect = plat::SocketStatus::InProgress;
    ASSERT_TRUE(connection->Connect("host", 1, false));
    connection->Send(message);
    EXPECT_EQ(connection->SendCount(), 0);
    EXPECT_EQ(connection->GetState(), TCP_Connecting);
}

TEST_F(TcpConnectionTest, ABodyTooLargeForAFrameIsDroppedAndTheConnectionStays)
{
    ConnectBlocking();
    NetMessage message(9);
    // The id counts towards the body, hence the 2 taken off; the result is one byte over the
    // limit.
    AppendBytes(message, TcpConnection::kMaxBodySize + 1 - 2, 1);
    connection->Send(message);
    EXPECT_EQ(connection->SendCount(), 0);
    EXPECT_EQ(connection->GetState(), TCP_Connected);

    // A text whose count cannot be told in 16 bits never leaves.
    NetMessage withText(10);
    // 70000 is above 65535, the largest count that 16 bits can tell.
    KString text(std::string(70000, 'x').c_str());
    ArchiveString(withText, text);
    connection->Send(withText);
    EXPECT_EQ(connection->SendCount(), 0);

    NetMessage largest(9);
    AppendBytes(largest, TcpConnection::kMaxBodySize - 2, 1);
    connection->Send(largest);
    // No padding is added to the largest body, so kMaxBodySize has to remain a multiple of 8 for
    // this to hold.
    EXPECT_EQ(connection->SendCount(), TcpConnection::kMaxBodySize + 2);
}

TEST_F(TcpConnectionTest, AFullSendBufferClosesTheConnection)
{
    ConnectBlocking();
    fake->Last().sendRoom = 0;
    NetMessage message(9);
    // A body of 60000 is whole blocks, so each frame takes 60002 bytes. Four make 240008 and fit;
    // a fifth would make 300010, and Send itself closes the connection without waiting for a pump.
    AppendBytes(message, 60000 - 2, 1);
    for (int i = 0; i < 4; ++i)
        connection->Send(message);
    EXPECT_EQ(connection->GetState(), TCP_Connected);
    EXPECT_EQ(connection->SendCount(), 4 * 60002);
    connection->Send(message);
    EXPECT_EQ(connection->GetState(), TCP_Closed);
    EXPECT_EQ(connection->disconnects, 1);
    EXPECT_FALSE(connection->HasSocket());
}

TEST_F(TcpConnectionTest, PeerCloseOrResetDisconnectsOnce)
{
    // What arrived before the close is still delivered: the first pump reads the frame, the second
    // meets the close. The third pump makes sure that the disconnect is not reported again.
    for (auto kind : { FakeSockets::InboundKind::PeerClosed, FakeSockets::InboundKind::Reset }) {
        connection = std::make_unique<RecordingConnection>(keys);
        ConnectBlocking();
        fake->Feed(Frame(BodyWriter(12)));
        fake->FeedEvent(kind);
        connection->Pump(0);
        EXPECT_EQ(connection->messages.size(), 1u);
        EXPECT_EQ(connection->GetState(), TCP_Connected);
        connection->Pump(0);
        EXPECT_EQ(connection->GetState(), TCP_Closed);
        EXPECT_EQ(connection->disconnects, 1);
        EXPECT_FALSE(connection->HasSocket());
        connection->Pump(0);
        EXPECT_EQ(connection->disconnects, 1);
    }
}

// The pump writes before it reads, so a failed write ends it with the inbound frame untouched.
TEST_F(TcpConnectionTest, AFailedWriteDisconnectsBeforeReading)
{
    ConnectBlocking();
    NetMessage message(1);
    connection->Send(message);
    fake->Last().failSend = true;
    fake->Feed(Frame(BodyWriter(12)));
    connection->Pump(0);
    EXPECT_EQ(connection->GetState(), TCP_Closed);
    EXPECT_EQ(connection->disconnects, 1);
    EXPECT_TRUE(connection->messages.empty());
}

TEST_F(TcpConnectionTest, LineChangeOrderedSetsStepFourEveryPumpAndLeavesTheSocketAlone)
{
    SetChangeLineStepFunction(CountChangeLineStep);
    ConnectBlocking();
    NetMessage message(1);
    connection->Send(message);
    fake->Feed(Frame(BodyWriter(12)));
    // A message is queued and a frame is waiting, so a pump that still served the socket would
    // show in the call counts.
    connection->SetState(TCP_LineChangeOrdered);
    for (int i = 0; i < 3; ++i)
        connection->Pump(0);
    EXPECT_EQ(g_changeLineSteps, 3);
    EXPECT_EQ(g_lastStep, 4);
    EXPECT_EQ(fake->Last().receiveCalls, 0);
    EXPECT_EQ(fake->Last().sendCalls, 0);
    EXPECT_TRUE(connection->messages.empty());

    // Ordered from inside a handler, it takes effect in the same pump.
    g_changeLineSteps = 0;
    // Connecting again brings the state back to TCP_Connected and drops the message queued above.
    ASSERT_TRUE(connection->Connect("host", 1, true));
    connection->onMessage = [&](NetMessageReader& reader) {
        if (reader.Id() == 531)
            connection->SetState(TCP_LineChangeOrdered);
    };
    fake->Feed(Concat({ Frame(BodyWriter(531)), Frame(BodyWriter(14)) }));
    connection->Pump(0);
    EXPECT_EQ(connection->messages.size(), 2u) << "frames behind the order are still handled";
    EXPECT_EQ(g_changeLineSteps, 1);
}

// Connect empties the receive buffer while the pump is still cutting frames from it. The loop has
// to notice this: frames 15 and 16 came from the old socket and must not be handled on the new
// connection.
TEST_F(TcpConnectionTest, AHandlerThatReconnectsStopsTheCutting)
{
    ConnectBlocking();
    connection->onMessage = [&](NetMessageReader& reader) {
        if (reader.Id() == 221) {
            EXPECT_TRUE(connection->Connect("other", 2, true));
        }
    };
    fake->Feed(Concat({ Frame(BodyWriter(221).u16(2)), Frame(BodyWriter(15)), Frame(BodyWriter(16)) }));
    connection->Pump(0);
    ASSERT_EQ(connection->messages.size(), 1u);
    EXPECT_EQ(connection->ReceiveCount(), 0);
    EXPECT_EQ(connection->GetState(), TCP_Connected);
}

TEST_F(TcpConnectionTest, ReconnectingDropsUnreadAndUnsentBytes)
{
    ConnectBlocking();
    fake->Last().sendRoom = 0;
    NetMessage message(1);
    connection->Send(message);
    // One byte is less than the length field, so it has to stay in the receive buffer.
    fake->Feed(Bytes { 1 });
    connection->Pump(0);
    EXPECT_GT(connection->SendCount(), 0);
    EXPECT_EQ(connection->ReceiveCount(), 1);
    // Remembered now, because after the reconnect Last() refers to the new socket.
    int32_t first = fake->lastSocket;
    ConnectBlocking();
    EXPECT_EQ(connection->SendCount(), 0);
    EXPECT_EQ(connection->ReceiveCount(), 0);
    EXPECT_TRUE(fake->sockets.at(first).closed);
}

TEST_F(TcpConnectionTest, CountsReceivedBytesUntilTaken)
{
    ConnectBlocking();
    // The count covers bytes on the wire, length field included: 2 + 2 + 4 = 8 here.
    Bytes frame = Frame(BodyWriter(20).u32(1));
    fake->Feed(frame);
    connection->Pump(0);
    EXPECT_EQ(connection->TakeReceivedByteCount(), int32_t(frame.size()));
    EXPECT_EQ(connection->TakeReceivedByteCount(), 0);
}

// Close gives up the socket only. The state stays as it was, so callers cannot use it to learn
// whether a socket is still held; a second Close answers -1.
TEST_F(TcpConnectionTest, CloseAnswersMinusOneWithoutASocketAndKeepsTheState)
{
    EXPECT_EQ(connection->Close(), -1);
    ConnectBlocking();
    EXPECT_EQ(connection->Close(), 0);
    EXPECT_EQ(connection->GetState(), TCP_Connected);
    EXPECT_EQ(connection->Close(), -1);
}

TEST(ScrambleBytes, XorsWithTheKeyRepeatedEveryEightBytes)
{
    const uint8_t key[8] = { 1, 2, 4, 8, 16, 32, 64, 128 };
    // Ten bytes reach past the 8-byte key, so the ninth and tenth use its first two bytes again:
    // 0xFF with 1 gives 0xFE and with 2 gives 0xFD.
    Bytes data(10, 0xFF);
    EXPECT_EQ(ScrambleBytes(data.data(), 10, key), 10);
    EXPECT_EQ(data, (Bytes { 0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F, 0xFE, 0xFD }));
}

} // namespace

// The counts a connection reaches when the interface does not ask for a
// long time: past 2 GiB the count reads negative, past 4 GiB it starts again,
// and no sum overflows on the way (the sanitizer build checks that).
TEST(NetByteCountTest, WrapsRoundAt32Bits)
{
    // 2147483640 + 16 is 2147483656, which reads as -2147483640 after 4294967296 is taken off. In
    // the last row the sum is 4294967301, which leaves 5.
    struct Case {
        const char* what;
        std::vector<int32_t> adds;
        int32_t taken;
    } cases[] = {
        { "a few frames", { 16, 4, 262144 }, 262164 },
        { "just past 2 GiB", { 2147483640, 16 }, -2147483640 },
        { "4 GiB and 5 bytes", { 2147483647, 2147483647, 7 }, 5 },
    };
    for (const Case& c : cases) {
        NetByteCount count;
        for (int32_t bytes : c.adds)
            count.Add(bytes);
        EXPECT_EQ(count.Take(), c.taken) << c.what;
        EXPECT_EQ(count.Take(), 0) << c.what;
    }
}
