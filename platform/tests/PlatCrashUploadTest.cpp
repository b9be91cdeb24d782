/*
 * Tests the crash upload against a real socket on the loopback address. The first test runs a
 * whole session with the fake FTP server, which answers on its own thread, and compares what the
 * server kept with what was sent. The second covers failures, which must come back as false. The
 * last asks the machine for its adapter address and the program version.
 */
#include "PlatCrashUpload.h"

#include "FakeFtpServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

using testftp::FakeFtpServer;
using testftp::Listen;


TEST(PlatCrashUpload, StoresOverPlainFtpWhenTheServerRefusesTls)
{
    unsetenv("ftp_proxy");   // straight to 127.0.0.1
    unsetenv("all_proxy");
    // The process id keeps test runs at the same time from sharing a file.
    fs::path file = fs::temp_directory_path() / ("crash-upload-" + std::to_string(getpid()) + ".dmp");
    // The explicit length 7 is needed because a plain literal would end at the zero byte. The
    // zero, 0x01 and 0xFF bytes show that the transfer leaves binary data alone.
    std::ofstream(file, std::ios::binary) << std::string("DUMP\0\x01\xFF", 7);
    FakeFtpServer server;
    server.Start();
    plat::UploadSettings settings { "127.0.0.1", server.Port(), "crash", "s3cret" };
    // Spaces, parentheses and an equals sign must reach the server unchanged, not escaped.
    const std::string remoteName = "p1TT0a0b 20260308070509(it froze=0)Ver1.0.0.0.dmp";
    EXPECT_TRUE(plat::SystemCrashUpload().Store(settings, file.string(), remoteName));
    fs::remove(file);
    EXPECT_EQ(server.user, "crash");
    EXPECT_EQ(server.password, "s3cret");
    EXPECT_EQ(server.storedName, remoteName);
    EXPECT_EQ(server.storedBytes, std::string("DUMP\0\x01\xFF", 7));
    EXPECT_NE(server.command.find("AUTH "), std::string::npos);   // TLS was asked for first
    EXPECT_NE(server.command.find("TYPE "), std::string::npos);
}

TEST(PlatCrashUpload, FailuresAreQuiet)
{
    fs::path file = fs::temp_directory_path() / ("crash-upload-q-" + std::to_string(getpid()) + ".dmp");
    std::ofstream(file) << "x";
    int port = 0;
    // The system picks a free port, and closing the socket at once leaves a number where a
    // connection should be refused.
    int unused = Listen(port);
    close(unused);   // nobody listens there now
    plat::SystemCrashUpload upload;
    // An empty host, a closed port and a missing file, in this order. The last call uses the
    // closed port as well, so either cause is enough for its failure.
    EXPECT_FALSE(upload.Store({ "", 21, "u", "p" }, file.string(), "a.dmp"));
    EXPECT_FALSE(upload.Store({ "127.0.0.1", port, "u", "p" }, file.string(), "a.dmp"));
    EXPECT_FALSE(upload.Store({ "127.0.0.1", port, "u", "p" }, (file.string() + ".missing"), "a.dmp"));
    fs::remove(file);
}

TEST(PlatCrashUpload, SystemIdentity)
{
    std::vector<uint8_t> address = plat::SystemCrashUpload().FirstAdapterAddress();
    // Only the upper bound is checked, so a machine without an adapter address passes with an
    // empty list.
    EXPECT_LE(address.size(), 8u);
    plat::ProgramVersion version = plat::SystemCrashUpload().Version();
    EXPECT_TRUE(version.hasVersion);
}
