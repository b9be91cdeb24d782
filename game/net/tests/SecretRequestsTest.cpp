// The requests that carry typed secrets: which they are, and that neither a
// trace of the body nor the loopback server's conversation log shows their
// bytes, while the server still reads them.

#include "SecretRequests.h"

#include "LoopbackGameServer.h"
#include "NetMessage.h"
#include "NetTestKeys.h"
#include "PlatSockets.h"
#include "RecordingConnection.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

using loopback::LoopbackGameServer;

namespace {

TEST(SecretRequests, ThePasswordAnswerAndCodeRequestsAndNoOthers)
{
    const std::set<uint16_t> secret(SecretRequestIds().begin(), SecretRequestIds().end());
    EXPECT_EQ(secret, (std::set<uint16_t> { 153, 479, 659, 865, 1220, 1400 }));
    for (uint16_t id : { 153, 479, 659, 865, 1220, 1400 })
        EXPECT_TRUE(IsSecretRequest(id)) << id;
    // The bare password requests, the picture change and a new code carry no typed text.
    for (uint16_t id : { 0, 22, 232, 346, 800, 814, 967, 1020, 1338, 65535 })
        EXPECT_FALSE(IsSecretRequest(id)) << id;
}

TEST(SecretRequests, ATraceShowsASecretBodysIdAndLengthOnly)
{
    const struct {
        std::vector<uint8_t> body;
        const char* trace;
    } cases[] = {
        { { 0xC4, 0x04, 0x02, 0x00, 0x70, 0x77, 0x00, 0x00 }, "C4 04 [6 bytes not shown]" },
        { { 0x78, 0x05, 0x01, 0x00, 0x39 }, "78 05 [3 bytes not shown]" },
        { { 0x93, 0x02 }, "93 02 [0 bytes not shown]" },
        { { 0xBF, 0x00, 0x02, 0x00, 0x61, 0x62 }, "BF 00 02 00 61 62" },
        { { 0xC4 }, "C4" },
        { {}, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BodyForTrace(c.body.data(), c.body.size()), c.trace);
}

TEST(SecretRequests, TheLoopbackLogNamesASecretFrameWithoutItsBytes)
{
    auto previous = plat::InstallSockets(std::make_unique<plat::PosixSockets>());
    const NetKeys keys = RandomNetKeys(std::random_device {}());
    {
        LoopbackGameServer server(keys);
        server.listen();
        RecordingConnection client(keys);
        ASSERT_TRUE(client.Connect("127.0.0.1", server.port(), true));
        ASSERT_TRUE(server.waitForClient());

        NetMessage password(1220);
        KString typed("Qz9");
        KString again("Qz9");
        ArchiveString(password, typed);
        ArchiveString(password, again);
        client.Send(password);
        NetMessage plain(191);
        KString name("Qz9");
        ArchiveString(plain, name);
        client.Send(plain);
        client.Pump(0);

        server.expect(1220).str("Qz9").str("Qz9");
        server.expect(191).str("Qz9");
        const std::string& log = server.log();
        // "Qz9" is 51 7A 39: once in the plain frame, never in the secret one.
        const size_t first = log.find("51 7A 39");
        ASSERT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find("51 7A 39", first + 1), std::string::npos) << log;
        EXPECT_NE(log.find("id=1220 bytes [C4 04 ["), std::string::npos) << log;
    }
    plat::InstallSockets(std::move(previous));
}

} // namespace
