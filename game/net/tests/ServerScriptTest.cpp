// Server scripts run against the real client connection over 127.0.0.1: in
// this process (the runner on a thread of its own) and as the program
// loopback_game_server.

#include "ServerScript.h"

#include "LoopbackGameServer.h"
#include "NetTestKeys.h"
#include "RecordingConnection.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using loopback::BodyWriter;
using loopback::Bytes;
using loopback::ScriptRunResult;

namespace {

// ScriptedLogin spells both secrets out again as literals. Change them together, or ExpectNoSecret
// searches for texts that no longer occur and passes without checking anything.
constexpr const char* kScriptToken = "t0ken-Qz9w";
constexpr const char* kScriptLineLogin = "line-Kx7p";

// The sample session's connect and login; flag is the u8 the 135 must carry.
std::string ScriptedLogin(int flag)
{
    return "# the world server\n"
           "listen\n"
           "echoKeepAlive on\n"
           "expect 391\n"
           "batch\n"
           "  send 1111 u8 5 u8 12 u8 0 u8 9 u8 3 u8 14 u8 7 u8 1 u8 10 u8 4 u8 15 u8 2 u8 8 u8 13 u8 6 u8 11\n"
           "  send 1153 u8 2 u8 0x5a u8 7 u8 0xc3 u8 11 u8 0x19 u8 14 u8 0xe0\n"
           "end\n"
           "send 680 str \"line-Kx7p\" u32 0 u32 0 u8 1   u8 0 u32 0 u8 0 str \"Aldric\" u32 1 u32 1 u32 1 u8 12 u8 1"
           " u8 0 u8 0 u8 0 u8 0 u8 0 u8 0 raw 00000000000000000000000000000000000000000000000000000000"
           "000000000000000000000000000000000000000000000000 u32 1\n"
           "expect 135 str \"walker\" str \"t0ken-Qz9w\" u8 "
        + std::to_string(flag) + " u32 0 str \"0a1b2c3d4e5f\"  # the login\n"
        + "expectClosed\n";
}

std::string HexOf(const std::string& text)
{
    // One byte per character, because ToHex takes bytes and not text.
    return loopback::ToHex(Bytes(text.begin(), text.end()));
}

// No secret of ScriptedLogin, as text or as hex.
void ExpectNoSecret(const std::string& text)
{
    // Both forms are searched because the log holds steps as script text and frames as hex bytes,
    // so a secret could show up in either.
    for (const std::string secret : { kScriptToken, kScriptLineLogin }) {
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
        EXPECT_EQ(text.find(HexOf(secret)), std::string::npos) << text;
    }
}

// Asks done before it looks at the clock, so a condition that already holds succeeds whatever the
// limit is. The limit is checked between calls only: a done that blocks is not interrupted. Since
// done runs about once a millisecond, it must bear being repeated.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The ports file's ports once it lists count of them; every look at it must
// find whole lines.
std::vector<int> WaitForPorts(const TempFolder& folder, size_t count)
{
    std::vector<int> ports;
    bool whole = true;
    // The result of the wait is not needed: after a timeout ports is short, and the size check
    // below reports it.
    WaitFor([&] {
        std::string text = folder.Read("ports");
        // The server writes the file on its own schedule, so a missing file only means looking
        // again.
        if (text == "<missing>")
            return false;
        // Each look parses the whole file afresh; without this the ports of earlier looks would be
        // counted twice.
        ports.clear();
        size_t from = 0;
        for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
            ports.push_back(std::atoi(text.substr(from, end - from).c_str()));
        // After the loop from stands just behind the last newline. For "4100\n" it is 5, the size
        // of the text, so the file is whole. For "4100\n41" it is 5 of 7, a cut line. An empty
        // file fails through ports.empty(). Once false, whole stays false, so one bad look fails
        // the test even if later looks are good.
        whole = whole && from == text.size() && !ports.empty();
        for (int port : ports)
            whole = whole && port > 0 && port < 65536;
        return ports.size() >= count;
    });
    EXPECT_TRUE(whole) << "the ports file was seen half written";
    EXPECT_EQ(ports.size(), count);
    return ports;
}

class ServerScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scripts run over real TCP, so the real socket layer has to be in place before the
        // client and the runner use it.
        previous = plat::InstallSockets(std::make_unique<plat::PosixSockets>());
        seed = std::random_device {}();
        keys = RandomNetKeys(seed);
        client = std::make_unique<RecordingConnection>(keys);
        settings.portsFile = folder.Path("ports");
        settings.logFile = folder.Path("server.log");
        // Shorter than the ten seconds of WaitFor, so a script that waits in vain normally reports
        // its own line before the test gives up.
        settings.waitLimit = std::chrono::seconds(5);
    }

    void TearDown() override
    {
        // The order matters. Dropping the client first lets a script that still waits for it come
        // to an end, the join then waits for the runner, and only after that is the socket layer
        // taken away from under both.
        client.reset();
        // Still joinable when an ASSERT left the test before Finish. Destroying a joinable
        // std::thread would terminate the whole test program.
        if (runner.joinable())
            runner.join();
        plat::InstallSockets(std::move(previous));
    }

    // Runs the script on a thread of its own.
    void Start(const std::string& text)
    {
        loopback::ServerScript script;
        std::string error;
        ASSERT_TRUE(loopback::ParseServerScript("script.txt", text, script, error)) << error;
        // The script is copied into the thread because the local one ends with this method. The
        // keys and settings are read through this, so a test must set them before Start and leave
        // them alone until the runner is joined.
        runner = std::thread([this, script] { result = loopback::RunServerScript(script, keys, settings); });
    }

    // Call it once for each Start. The join comes before the read because the runner writes result
    // from its own thread; afterwards the runner is no longer joinable and TearDown skips it.
    ScriptRunResult Finish()
    {
        runner.join();
        return result;
    }

    // Pumps before each check, so done sees what has just arrived. The pump runs on the test's
    // thread, which is why messages can be read without a lock.
    bool PumpUntil(const std::function<bool()>& done)
    {
        return WaitFor([&] {
            client->Pump(0);
            return done();
        });
    }

    // Looks through everything this client has recorded since it was made, not just the latest
    // pump. A test that repeats a session needs a new client, or old messages answer for new ones.
    bool Received(uint16_t id) const
    {
        for (const ReceivedMessage& message : client->messages)
            if (message.id == id)
                return true;
        return false;
    }

    // The fields must be archived in the order in which the script's expect 135 lists them: user,
    // password, flag, zero, address. Only the password and the flag vary, as these are the two
    // fields the tests get wrong on purpose.
    void SendLogin(const char* token, uint8_t flag)
    {
        NetMessage login(135);
        KString user("walker");
        KString password(token);
        KString address("0a1b2c3d4e5f");
        uint32_t zero = 0;
        ArchiveString(login, user);
        ArchiveString(login, password);
        ArchiveU8(login, flag);
        ArchiveU32(login, zero);
        ArchiveString(login, address);
        client->Send(login);
    }

    // The client's side of ScriptedLogin, with a keep-alive on the way.
    void PlayLogin(int port, uint8_t flag)
    {
        ASSERT_TRUE(client->Connect("127.0.0.1", port, true));
        NetMessage hello(391);
        client->Send(hello);
        NetMessage keepAlive(906);
        float sent = 7.25f;
        // The float travels as its four bytes. The reply must carry the same value, which the
        // login test compares with pingReply(7.25f).
        ArchiveU32(keepAlive, sent);
        client->Send(keepAlive);
        // 680 is the script's last send before it expects the login, and 1210 is the answer to the
        // keep-alive. Having both means the server has dealt with the 906 before the 135 goes out,
        // so the log shows it as skipped.
        ASSERT_TRUE(PumpUntil([&] { return Received(680) && Received(1210); })) << folder.Read("server.log");
        SendLogin(kScriptToken, flag);
        client->Pump(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The script ends with expectClosed, so the run passes only if the client closes after the
        // login.
        client->Close();
    }

    // Holds the ports file, the log and, for the program tests, its configuration and error
    // output.
    TempFolder folder;
    // The layer that was installed before the test; TearDown gives it back.
    std::unique_ptr<plat::SocketLayer> previous;
    // Shown by SCOPED_TRACE when a check fails, so the same random keys can be made again.
    uint32_t seed { 0 };
    NetKeys keys;
    std::unique_ptr<RecordingConnection> client;
    loopback::ScriptRunSettings settings;
    std::thread runner;
    // Written by the runner thread; read it through Finish, which joins first.
    ScriptRunResult result;
};

TEST_F(ServerScriptTest, TheScriptedLoginPassesAndTheLogHidesTheSecrets)
{
    SCOPED_TRACE("seed " + std::to_string(seed));
    Start(ScriptedLogin(0));
    std::vector<int> ports = WaitForPorts(folder, 1);
    ASSERT_EQ(ports.size(), 1u);
    PlayLogin(ports[0], 0);
    ScriptRunResult run = Finish();
    EXPECT_TRUE(run.passed) << run.failure;

    // What the client read is what the library's own encoders write.
    loopback::CharacterRecord aldric;
    // These values repeat the literals of the script's send 680: the name, three ids of 1, level
    // 12, profession 1 and the closing u32 1. Fields left at their defaults must encode to the
    // zeros in between.
    aldric.name = "Aldric";
    aldric.displayId = aldric.hairId = aldric.headId = 1;
    aldric.level = 12;
    aldric.professionId = 1;
    aldric.selectStamp = 1;
    std::vector<Bytes> expected = {
        loopback::tableKeyPermutation({ 5, 12, 0, 9, 3, 14, 7, 1, 10, 4, 15, 2, 8, 13, 6, 11 }),
        loopback::tableKeyBytes({ { 2, 0x5a }, { 7, 0xc3 }, { 11, 0x19 }, { 14, 0xe0 } }),
        loopback::characterList(kScriptLineLogin, 0, { aldric }),
        loopback::pingReply(7.25f),
    };
    // Each body may stand anywhere in the list, because the keep-alive reply can arrive between
    // the scripted frames.
    for (const Bytes& body : expected) {
        bool found = false;
        for (const ReceivedMessage& message : client->messages)
            found = found || message.body == body;
        EXPECT_TRUE(found) << loopback::ToHex(body);
    }

    std::string log = folder.Read("server.log");
    ExpectNoSecret(log);
    // The two bytes of the id, 391 or 0x187 with the low byte first, are filled up with zeros to a
    // frame of eight.
    EXPECT_NE(log.find("C frame L=8 id=391 bytes [87 01 00 00 00 00 00 00]"), std::string::npos) << log;
    // The script has no line for 906, so the expect that meets it must pass over it and leave a
    // note.
    EXPECT_NE(log.find("skipped C id=906"), std::string::npos) << log;
    EXPECT_NE(log.find("script.txt:10: expect 135 str \"walker\" str *** u8 0"), std::string::npos) << log;
    // After the name's length 06 00 and its six letters the stars stand for the whole secret
    // field, its length bytes included.
    EXPECT_NE(log.find("id=135 bytes [87 00 06 00 77 61 6C 6B 65 72 ***"), std::string::npos) << log;
    // A batch with its sends is one step: listen, echoKeepAlive, expect, batch, send, expect and
    // expectClosed make 7.
    EXPECT_NE(log.find("all 7 steps passed"), std::string::npos) << log;
    EXPECT_EQ(folder.Read("ports"), std::to_string(ports[0]) + "\n");
}

TEST_F(ServerScriptTest, AWrongSecretIsReportedWithoutShowingIt)
{
    SCOPED_TRACE("seed " + std::to_string(seed));
    Start("listen\nexpect 135 str \"walker\" str \"t0ken-Qz9w\" rest\n");
    std::vector<int> ports = WaitForPorts(folder, 1);
    ASSERT_EQ(ports.size(), 1u);
    ASSERT_TRUE(client->Connect("127.0.0.1", ports[0], true));
    // The wrong password is the other secret's text, so ExpectNoSecret covers both what was
    // expected and what arrived.
    SendLogin("line-Kx7p", 0);
    client->Pump(0);
    ScriptRunResult run = Finish();
    EXPECT_FALSE(run.passed);
    // Fields count from 1, so the password is field 2. The frame length follows from the login: 2
    // for the id, 8 for the name, 11 for the nine-letter password, 1 + 4 for the flag and the zero
    // and 14 for the address give 40, which needs no filling.
    EXPECT_NE(run.failure.find("script.txt:2: expect 135 str \"walker\" str *** rest\n  field 2 (str): expected ***, "
                               "arrived ***\n  arrived: frame L=40 id=135 bytes [87 00 06 00 77 61 6C 6B 65 72 *** 00"),
              std::string::npos)
        << run.failure;
    ExpectNoSecret(run.failure);
    ExpectNoSecret(folder.Read("server.log"));
}

// A wait in vain ends at the limit, naming the line.
TEST_F(ServerScriptTest, AWaitInVainFailsAtTheLimit)
{
    struct Case {
        bool connect;
        const char* failure;
    } cases[] = {
        { true, "script.txt:3: expect 391\n  timed out after 0.3 s; nothing arrived" },
        { false, "script.txt:3: expect 391\n  no client connected to listener 0 (port " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        // Set before Start, because the runner reads the settings. The 300 ms appear as 0.3 s in
        // the failure text.
        settings.waitLimit = std::chrono::milliseconds(300);
        // The file of the previous case would otherwise satisfy WaitForPorts at once with a port
        // that is no longer listening.
        std::filesystem::remove(folder.Path("ports"));
        auto start = std::chrono::steady_clock::now();
        Start("listen\n\nexpect 391\n");
        std::vector<int> ports = WaitForPorts(folder, 1);
        ASSERT_EQ(ports.size(), 1u);
        if (c.connect) {
            ASSERT_TRUE(client->Connect("127.0.0.1", ports[0], true));
        }
        ScriptRunResult run = Finish();
        // Three seconds lie above the limit of 0.3 but below the fixture's usual 5, so a run that
        // ignored the changed limit would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_FALSE(run.passed);
        // Position 0 means the failure begins with this text. The second case stops before the
        // port number, which differs from run to run.
        EXPECT_EQ(run.failure.find(c.failure), 0u) << run.failure;
        EXPECT_NE(folder.Read("server.log").find("FAILED " + run.failure), std::string::npos);
        client->Close();
    }
}

// The ports file lists every listener, is whole whenever it is seen, and the
// client of a later listener is taken with accept.
TEST_F(ServerScriptTest, TheSecondListenerIsAcceptedThroughThePortsFile)
{
    // The client connects to the second listener, so a bare accept has to take it from there;
    // without that step the expect would have no client to read from.
    Start("listen\nlisten\naccept\nexpect 1340\nsend 614\nexpectClosed\n");
    std::vector<int> ports = WaitForPorts(folder, 2);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_NE(ports[0], ports[1]);
    ASSERT_TRUE(client->Connect("127.0.0.1", ports[1], true));
    NetMessage ready(1340);
    client->Send(ready);
    ASSERT_TRUE(PumpUntil([&] { return Received(614); }));
    client->Close();
    ScriptRunResult run = Finish();
    EXPECT_TRUE(run.passed) << run.failure;
    EXPECT_EQ(folder.Read("ports.tmp"), "<missing>");
}

TEST(ServerScriptParse, StepsFieldsAndTextsAreRead)
{
    loopback::ServerScript script;
    std::string error;
    ASSERT_TRUE(loopback::ParseServerScript("ok.txt",
                                            "  # comment\r\n"
                                            "listen\r\n"
                                            "\r\n"
                                            "send 0x10 i32 -2 u16 0xFFFF f32 1.5 str \"\\xC3\\xDC\\t\\\"a b\\\\\\101\" raw 0aFF\n"
                                            "await 20 u8 7 any-u32 any-str any-f32 rest\n"
                                            "sleep 5\naccept 0\nclose\nreset\nechoKeepAlive off",
                                            script, error))
        << error;
    ASSERT_EQ(script.steps.size(), 8u);
    EXPECT_EQ(script.steps[1].line, 4);
    // Covers the number forms and the escapes: 0x10 is id 16, \101 is octal for A, and the hex
    // digits of raw may mix cases, so 0aFF gives 10 and 255.
    EXPECT_EQ(script.steps[1].body, Bytes(BodyWriter(16).i32(-2).u16(0xFFFF).f32(1.5f).str("\xC3\xDC\t\"a b\\A").raw({ 10, 255 })));
    EXPECT_EQ(loopback::DescribeStep(script.steps[2]), "await 20 u8 7 any-u32 any-str any-f32 rest");
    // The last line has no newline and must still become a step.
    EXPECT_EQ(script.steps[7].line, 10);
}

TEST(ServerScriptParse, AnErrorNamesTheFileAndLine)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        { "listen\nlisen\n", "bad.txt:2: unknown step \"lisen\"" },
        { "expect 391\n", "bad.txt:1: expect before the first listen" },
        { "listen\nsend 1 u8 256\n", "bad.txt:2: u8 wants a number from 0 to 255" },
        { "listen\nsend 1 any-u8\n", "bad.txt:2: any-u8 is only for expect and await" },
        { "listen\nexpect 1 rest u8 1\n", "bad.txt:2: rest must be the last field" },
        { "listen\nexpect 70000\n", "bad.txt:2: expect wants a message id from 0 to 65535" },
        { "listen\nsend 1 str abc\n", "bad.txt:2: str wants a text in double quotes" },
        { "listen\nsend 1 str \"a\\q\"\n", "bad.txt:2: unknown escape \\q" },
        { "listen\nsend 1 str \"a\n", "bad.txt:2: a text without its closing quote" },
        { "listen\nsend 1 raw abc\n", "bad.txt:2: raw wants an even number of hex digits" },
        { "listen\naccept 1\n", "bad.txt:2: accept 1: 1 listener(s) by this line, counted from 0" },
        { "listen\nbatch\nsend 1\n", "bad.txt:2: batch without end" },
        { "listen\nbatch\nexpect 1\nend\n", "bad.txt:3: only send lines go between batch and end" },
        { "listen\nend\n", "bad.txt:2: end without batch" },
        { "listen\nsleep\n", "bad.txt:2: sleep wants one value" },
        { "listen\nechoKeepAlive yes\n", "bad.txt:2: echoKeepAlive wants on or off" },
    };
    for (const Case& c : cases) {
        loopback::ServerScript script;
        std::string error;
        EXPECT_FALSE(loopback::ParseServerScript("bad.txt", c.text, script, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

/// \name The program

struct ProgramEnd {
    // Stays -1 when the program did not exit by itself, which no real exit code can equal, as
    // those run from 0 to 255.
    int code { -1 };
    std::string errors;
};

class ServerProgramTest : public ServerScriptTest {
protected:
    // A configuration beside its table file, named relatively.
    std::string WriteConfig()
    {
        // The program must get the very keys the client uses, or it could not read the client's
        // frames.
        folder.Write("config/NetCipher.bin", TableBytes(keys.cipherTable));
        folder.Write("config/Talvor.ini", "[Net]\r\nFrameKey=" + HexText(keys.frameKey, 8) + "\r\nSendKey="
                                              + HexText(keys.sendKey, 8) + "\r\nCipherTableFile=NetCipher.bin\r\nTableKey="
                                              + HexText(keys.tableKey, 16) + "\r\n");
        return folder.Path("config/Talvor.ini");
    }

    void StartProgram(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), LOOPBACK_GAME_SERVER_PROGRAM);
        // The pointers refer into the strings of arguments, so they are taken after the insert,
        // which may move the strings. The list must end with a null pointer.
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // Truncated at each start, so a test that runs the program several times reads only the
        // latest run's errors.
        posix_spawn_file_actions_addopen(&actions, 2, folder.Path("errors").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // posix_spawn returns the error number itself, with 0 for success.
        ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    ProgramEnd WaitForProgram()
    {
        int status = 0;
        ProgramEnd end;
        // With WNOHANG waitpid returns 0 while the program runs and its pid once it has ended,
        // which also reaps it.
        if (!WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; })) {
            // The program overran the wait: kill it and reap it with a blocking call, leaving the
            // code at -1.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        } else if (WIFEXITED(status))
            end.code = WEXITSTATUS(status);
        // The system may give a reaped pid to another process, so TearDown must not find it here
        // and kill that one.
        child = -1;
        end.errors = folder.Read("errors");
        return end;
    }

    void TearDown() override
    {
        // True only when a test ended between StartProgram and WaitForProgram.
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        ServerScriptTest::TearDown();
    }

    pid_t child { -1 };
};

// Exit 0 when the client logs in as scripted, 1 naming the line with what
// was expected and what arrived when a field differs.
TEST_F(ServerProgramTest, TheLoginScriptPassesOrFailsAtTheWrongField)
{
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string config = WriteConfig();
    // The script expects flag 0 both times, so the second round has to fail at that field.
    for (uint8_t flag : { 0, 1 }) {
        SCOPED_TRACE("flag " + std::to_string(flag));
        folder.Write("login.txt", ScriptedLogin(0));
        std::filesystem::remove(folder.Path("ports"));
        StartProgram({ "--config", config, "--script", folder.Path("login.txt"), "--ports", folder.Path("ports"),
                       "--log", folder.Path("server.log"), "--timeout", "5" });
        std::vector<int> ports = WaitForPorts(folder, 1);
        ASSERT_EQ(ports.size(), 1u);
        // A new client starts with no messages; the old one's 680 and 1210 would let PlayLogin go
        // on before this server had sent anything.
        client = std::make_unique<RecordingConnection>(keys);
        PlayLogin(ports[0], flag);
        ProgramEnd end = WaitForProgram();
        std::string log = folder.Read("server.log");
        ExpectNoSecret(log);
        ExpectNoSecret(end.errors);
        if (flag == 0) {
            EXPECT_EQ(end.code, 0) << end.errors << log;
            continue;
        }
        EXPECT_EQ(end.code, 1) << end.errors << log;
        // Field 3 is the flag. With the ten-letter token the login takes 2 + 8 + 12 + 1 + 4 + 14 =
        // 41 bytes and is filled up to 48, hence the seven zeros after the last decoded field. The
        // step is printed without the script's trailing comment.
        const std::string failure = "login.txt:10: expect 135 str \"walker\" str *** u8 0 u32 0 str \"0a1b2c3d4e5f\"\n"
                                    "  field 3 (u8): expected 0, arrived 1\n"
                                    "  arrived: frame L=48 id=135 bytes [87 00 06 00 77 61 6C 6B 65 72 *** 01 00 00 00 00"
                                    " 0C 00 30 61 31 62 32 63 33 64 34 65 35 66 00 00 00 00 00 00 00]\n"
                                    "  decoded: id 135, str \"walker\", str ***, u8 1, u32 0, str \"0a1b2c3d4e5f\", "
                                    "then 00 00 00 00 00 00 00\n"
                                    "  skipped before: 906";
        EXPECT_NE(end.errors.find(": " + folder.Path() + "/" + failure), std::string::npos) << end.errors;
        EXPECT_NE(log.find("FAILED " + folder.Path() + "/" + failure), std::string::npos) << log;
    }
}

// A bad script or command line ends with 2 before any listener opens.
TEST_F(ServerProgramTest, ABadScriptOrUsageEndsWithTwoBeforeListening)
{
    std::string config = WriteConfig();
    folder.Write("bad.txt", "listen\nexpect 391 u8\n");
    folder.Write("good.txt", "listen\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        { { "--config", config, "--script", folder.Path("bad.txt"), "--ports", folder.Path("ports"), "--log",
            folder.Path("server.log") },
          folder.Path("bad.txt") + ":2: u8 wants a value" },
        { { "--config", config, "--script", folder.Path("good.txt"), "--ports", folder.Path("ports") }, "--log is missing" },
        { { "--config", config, "--script", folder.Path("good.txt"), "--ports", folder.Path("ports"), "--log",
            folder.Path("server.log"), "--timeout", "0" },
          "--timeout wants seconds above 0" },
        { { "--config", folder.Path("missing.ini"), "--script", folder.Path("good.txt"), "--ports", folder.Path("ports"),
            "--log", folder.Path("server.log") },
          "is missing or bad" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        StartProgram(c.arguments);
        ProgramEnd end = WaitForProgram();
        EXPECT_EQ(end.code, 2);
        EXPECT_NE(end.errors.find(c.error), std::string::npos) << end.errors;
        // Every case but none of the runs names a ports file that gets written: its absence shows
        // that the program stopped before it listened.
        EXPECT_EQ(folder.Read("ports"), "<missing>");
    }
}

} // namespace
