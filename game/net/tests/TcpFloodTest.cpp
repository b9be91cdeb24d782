// A hostile server's flood of empty frames over real sockets: every frame
// is consumed, the connection stays, what follows still arrives, and the
// log holds a few lines, not one a frame.

#include "KLog.h"
#include "KPlatform.h"
#include "LoopbackGameServer.h"
#include "NetTestKeys.h"
#include "PlatSockets.h"
#include "RecordingConnection.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

using loopback::LoopbackGameServer;

namespace {

int CountFloodLines(const std::string& text, const std::string& what)
{
    int lines = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++lines;
    return lines;
}

TEST(TcpFlood, AFloodOfEmptyFramesIsConsumedAndLoggedWithinALimit)
{
    TempFolder folder;
    const std::filesystem::path previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    OpenLogFile();
    auto previous = plat::InstallSockets(std::make_unique<plat::PosixSockets>());
    const NetKeys keys = RandomNetKeys(std::random_device {}());
    int64_t flooded = 0;
    {
        LoopbackGameServer server(keys);
        server.listen();
        RecordingConnection client(keys);
        ASSERT_TRUE(client.Connect("127.0.0.1", server.port(), true));
        ASSERT_TRUE(server.waitForClient());

        std::atomic<bool> done { false };
        std::thread hostile([&] {
            flooded = server.flood(std::chrono::milliseconds(1500));
            server.send(loopback::BodyWriter(300).u16(7).bytes());
            done = true;
        });
        // The client's frames: a pump each, as the game's loop gives it.
        int64_t pumps = 0;
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((!done || client.messages.empty()) && std::chrono::steady_clock::now() < limit) {
            client.Pump(0.016f);
            ++pumps;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        hostile.join();
        EXPECT_EQ(client.disconnects, 0);
        ASSERT_EQ(client.messages.size(), 1u) << "the message after the flood";
        EXPECT_EQ(client.messages[0].id, 300);
        EXPECT_GT(flooded, 10000) << "a flood too small to show anything";
        RecordProperty("flooded", std::to_string(flooded));
        RecordProperty("pumps", std::to_string(pumps));
    }
    plat::InstallSockets(std::move(previous));
    CloseLogFile();
    std::string log = folder.Read(std::string(GetModuleBaseName()) + ".ef");
    std::filesystem::current_path(previousFolder);
    int lines = CountFloodLines(log, "Dropped an incoming frame of 0 bytes");
    // The first few, then one a second of the flood and its tail.
    EXPECT_GE(lines, KRepeatedLog::kFirstLines);
    EXPECT_LE(lines, KRepeatedLog::kFirstLines + 4) << log;
    EXPECT_NE(log.find("times since the last line"), std::string::npos) << log;
}

} // namespace
