// The server list state: the world list download and its reading, the sort,
// the table key messages, and the world choice end to end against the
// loopback HTTP responder and the loopback game server on 127.0.0.1.

#include "ServerListState.h"

#include "EngineScriptApi.h"
#include "FrontEndLists.h"
#include "ScriptHost.h"

#include "GameCoreTestSupport.h"
#include "KAudioDevice.h"
#include "KClient.h"
#include "KConfig.h"
#include "KLog.h"
#include "KPlatform.h"
#include "LoopbackGameServer.h"
#include "LoopbackHttpServer.h"
#include "NetTestKeys.h"
#include "PlatProcess.h"
#include "PlatSockets.h"
#include "TableFileKey.h"
#include "TempFolder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using loopback::BodyWriter;
using loopback::LoopbackGameServer;
using loopback::LoopbackHttpServer;

namespace {

using Key = std::array<uint8_t, kTableFileKeySize>;

// Answers a copy, so a key taken here stays as it was when a handler later rewrites TableFileKey.
Key CurrentKey()
{
    Key key;
    memcpy(key.data(), TableFileKey, key.size());
    return key;
}

// Overwrites the whole process-wide key. The Key type fixes the length, so a partial key cannot be
// written.
void SetKey(const Key& key) { memcpy(TableFileKey, key.data(), key.size()); }

// Each byte equals its own index, so after a permutation the value at a place tells which old
// place it was read from.
Key CountingKey()
{
    Key key;
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = uint8_t(i);
    return key;
}

// Keeps the order of WorldList, so one comparison checks the count, the names and the sort
// together.
std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (const WorldEntry& world : WorldList)
        names.push_back(world.name.Text());
    return names;
}

// Elements nested depth deep.
std::string Nested(int32_t depth)
{
    // All opening tags come before the closing ones: depth 2 gives <World><World></World></World>.
    // The text is well formed, so a refusal can come only from its depth.
    std::string text;
    for (int32_t i = 0; i < depth; ++i)
        text += "<World>";
    for (int32_t i = 0; i < depth; ++i)
        text += "</World>";
    return text;
}

loopback::HttpReply Reply(const std::string& body, int32_t status = 200)
{
    loopback::HttpReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// Runs a handler of the state on a body made of the id and the bytes.
void Deliver(MessageHandler handler, uint16_t id, const std::vector<uint8_t>& fields)
{
    // The handler is called directly, past the state's handler table, which
    // OnlyTheKeyMessagesHaveHandlers checks instead. The reader gets a pointer into body, so body
    // must be complete before the reader is built and must live until the handler returns.
    std::vector<uint8_t> body = MessageBody(id);
    body.insert(body.end(), fields.begin(), fields.end());
    NetMessageReader reader(body.data(), int32_t(body.size()));
    handler(GetClientStateAt(CS_ServerList), reader);
}

// Remembers the music streams it is asked to play.
class StreamRecorder : public KAudioDevice {
public:
    bool PlayStream(const char* file) override
    {
        streams.push_back(file);
        return true;
    }
    std::vector<std::string> streams;
};

// Gives each test its own current folder, real sockets and a known table key. These and the world
// list are process-wide, so SetUp saves what it replaces and TearDown puts it back, with the base
// class set up first and torn down last.
class ServerList : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        ReplaceClientState(CS_ServerList, nullptr);
        // The engine and the loopback servers talk over real sockets. The replaced layer is owned
        // by previousSockets until TearDown installs it again.
        previousSockets = plat::InstallSockets(std::make_unique<plat::PosixSockets>());
        savedKey = CurrentKey();
        SetKey(CountingKey());
        // Must be read before the next line moves the process into the test's folder, where the
        // list file and the log are written.
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        WorldList.Empty();
        SelectedWorldIndex = 0;
    }
    void TearDown() override
    {
        // A test may have shut the engine down itself, as EnterWithoutWorldsAsksForARetry does
        // after each case, so Shutdown runs here only while this engine is still the current one.
        // Tests that never call StartEngine leave the pointer null.
        if (engine && GetGameEngine() == engine.get())
            engine->Shutdown();
        // The engine owns the connection, so it goes before the socket layer it was started with
        // is replaced.
        engine.reset();
        plat::SetRawCommandLine(nullptr);
        FreeConfigCache();
        // The folder member is destroyed only after TearDown, so the process leaves it first.
        std::filesystem::current_path(previousFolder);
        WorldList.Empty();
        SetKey(savedKey);
        plat::InstallSockets(std::move(previousSockets));
        GameCoreTest::TearDown();
    }

    // Keys of the engine's connection and of the loopback server, through
    // the main configuration; the table key starts at 00 01 ... 0F.
    void WriteConfig()
    {
        // The seed is fixed because some tests call WriteConfig, build a LoopbackGameServer from
        // keys, and then reach WriteConfig again through StartEngine. Both calls must yield the
        // same keys or the server and the engine would not understand each other.
        keys = RandomNetKeys(0x5EED);
        Key tableKey = CountingKey();
        // Replaces the random table key, so the configuration agrees with the key SetUp installed
        // and the expected results can be worked out by hand.
        memcpy(keys.tableKey, tableKey.data(), tableKey.size());
        LoadMainConfig(WriteNetConfig(folder, keys).c_str());
    }

    // A game engine started with the world list at url and the list file
    // name dbFileName: its Init enters the server list state.
    void StartEngine(const std::string& url, const char* dbFileName = "\\list.xml", KClient* client = nullptr)
    {
        // The configuration, the fields below and the command line must all be in place before
        // Init, because Init already plays the music and downloads the list.
        WriteConfig();
        engine = std::make_unique<KGameEngine>();
        engine->dbFileName = dbFileName;
        engine->entryMusic = "Music\\login.mp3";
        // The engine gets a plain pointer. A caller passing its own client must clear the field
        // before that client goes out of scope.
        engine->client = client;
        // The list address reaches the engine only through this command line, as the argument
        // after dev:Azure.
        plat::SetRawCommandLine(("Talvor.exe \"C:\\Game\\Talvor.exe\" dev:Azure " + url + " player token").c_str());
        engine->Init();
    }

    // Holds the layer that was installed before the test. It is empty again once TearDown has
    // moved it back.
    std::unique_ptr<plat::SocketLayer> previousSockets;
    Key savedKey {};
    std::filesystem::path previousFolder;
    TempFolder folder;
    LoopbackHttpServer http;
    NetKeys keys;
    std::unique_ptr<KGameEngine> engine;
};

// Four entries under two top-level elements, one of them named Line instead of World. The values
// cover the odd cases: a port and a state too large for their fields, text where numbers belong,
// missing attributes, an empty name, and names that differ only in case.
const char kList[] = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<!-- worlds -->\n"
                     "<Worlds>\n"
                     "  <World name=\"b\" worldIP=\"10.0.0.2\" wPort=\"7000\" state=\"1\"/>\n"
                     "  <!-- a comment among the worlds -->\n"
                     "  <World name=\"A\" worldIP=\"host.example\" wPort=\"70000\" state=\"300\"/>\n"
                     "  <Line name=\"a\" wPort=\"port\" state=\"x\"/>\n"
                     "</Worlds>\n"
                     "<More><World name=\"\" worldIP=\"1.1.1.1\" wPort=\"1\"/></More>\n";

TEST_F(ServerList, SortIsByteOrderWithTheEmptyNameFirst)
{
    WorldEntry entries[6];
    const char* names[] = { "b", "A", "a", "", "\xB0\xA1", "Z" };
    for (int32_t i = 0; i < 6; ++i)
        entries[i].name = names[i];
    SortWorldList(entries, 6);
    // Bytes compare as unsigned: 0xB0 is 176 and comes after 'b' at 98. Compared as signed chars
    // it would be -80 and come before "A".
    const char* expected[] = { "", "A", "Z", "a", "b", "\xB0\xA1" };
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_STREQ(entries[i].name.Text(), expected[i]) << i;
    // A null list and lists of one or no entries must simply return. There is nothing to compare,
    // so the test only needs to get past these calls.
    SortWorldList(nullptr, 3);
    SortWorldList(entries, 1);
    SortWorldList(entries, 0);
}

TEST_F(ServerList, SortMatchesAStandardSortOnRandomLists)
{
    const uint32_t seed = 0x1997;
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    // Few letters make equal names frequent, and 0x7F next to 0xB0 puts neighbours on both sides
    // of the sign bit.
    const char alphabet[] = { 'a', 'b', 'B', '\xB0', '\x7F', '0' };
    for (int32_t count = 0; count <= 50; ++count) {
        for (int32_t round = 0; round < 4; ++round) {
            std::vector<WorldEntry> entries(static_cast<size_t>(count));
            std::vector<std::string> names;
            for (WorldEntry& entry : entries) {
                std::string name;
                // Lengths run from 0 to 3, so empty names and names that are prefixes of others
                // turn up as well.
                for (uint32_t length = random() % 4; length > 0; --length)
                    name += alphabet[random() % sizeof(alphabet)];
                entry.name = name.c_str();
                // The port records the entry's original position, since names has not grown yet:
                // the first entry gets 0, the next 1. This tag lets the test follow whole records
                // through the sort.
                entry.wPort = uint16_t(names.size());
                names.push_back(name);
            }
            SortWorldList(entries.data(), count);
            std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
                // strcmp compares bytes as unsigned char, the same order the list sort has to
                // give.
                return strcmp(a.c_str(), b.c_str()) < 0;
            });
            std::vector<std::string> sorted;
            std::vector<uint16_t> ports;
            for (const WorldEntry& entry : entries) {
                sorted.push_back(entry.name.Text());
                ports.push_back(entry.wPort);
            }
            ASSERT_EQ(sorted, names) << count;
            // Whole records moved, nothing lost or doubled.
            std::sort(ports.begin(), ports.end());
            // Once sorted, the ports must be exactly 0 to count - 1. Only the set is checked, so
            // the order among equal names stays open.
            for (int32_t i = 0; i < count; ++i)
                ASSERT_EQ(ports[size_t(i)], i);
        }
    }
}

TEST_F(ServerList, ParseReadsEveryListNodeSortedWithDefaults)
{
    folder.Write("list.xml", kList);
    ASSERT_TRUE(ParseWorldList(folder.Path("list.xml").c_str()));
    // The empty name comes from the second top-level element and "a" from the Line node, so
    // neither the node's name nor its root decides whether it is read.
    EXPECT_EQ(Names(), (std::vector<std::string> { "", "A", "a", "b" }));
    const WorldEntry& big = WorldList[1];
    EXPECT_STREQ(big.worldIP.Text(), "host.example");
    // The port keeps the low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(big.wPort, 4464);
    // The state keeps the low 8 bits: 300 - 256 = 44.
    EXPECT_EQ(big.state, 44);
    // The Line node has no worldIP, and its port and state are words: a missing text reads as
    // empty and a number that does not parse reads as 0.
    const WorldEntry& bare = WorldList[2];
    EXPECT_STREQ(bare.worldIP.Text(), "");
    EXPECT_EQ(bare.wPort, 0);
    EXPECT_EQ(bare.state, 0);
    EXPECT_EQ(WorldList[3].wPort, 7000);
    EXPECT_EQ(WorldList[3].state, 1);
}

TEST_F(ServerList, AFileThatIsNotXmlKeepsTheOldList)
{
    folder.Write("list.xml", kList);
    ASSERT_TRUE(ParseWorldList(folder.Path("list.xml").c_str()));
    // The elements are never closed, so reading fails partway. The four worlds read before must
    // survive this, and also a file that does not exist.
    folder.Write("broken.xml", "<html><body>Service unavailable");
    EXPECT_FALSE(ParseWorldList(folder.Path("broken.xml").c_str()));
    EXPECT_FALSE(ParseWorldList(folder.Path("missing.xml").c_str()));
    EXPECT_EQ(WorldList.Count(), 4);
    // A readable file always replaces it, even without worlds.
    folder.Write("none.xml", "<Other/>");
    EXPECT_TRUE(ParseWorldList(folder.Path("none.xml").c_str()));
    EXPECT_EQ(WorldList.Count(), 0);
}

TEST_F(ServerList, EnterDownloadsReadsAndAnnouncesTheList)
{
    http.Route("/zone.xml", Reply(kList));
    KClient client;
    StreamRecorder audio;
    // Both objects live on this test's stack, and the engine reaches the recorder through the
    // client.
    client.audioDevice = &audio;
    StartEngine(http.Url("/zone.xml"), "\\list.xml", &client);
    EXPECT_EQ(audio.streams, std::vector<std::string> { "Music\\login.mp3" });
    EXPECT_TRUE(IsClientState(CS_ServerList));
    EXPECT_EQ(FiredGameEventIds(), (std::vector<int32_t> { CLGE_SaveAccount, CLGE_LoginGetServerList }));
    EXPECT_EQ(Names(), (std::vector<std::string> { "", "A", "a", "b" }));
    std::vector<std::string> calls = Recorded();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "LoadInterfaceFile Login.xml 0"), calls.end());
    // Binary mode keeps the line ends as stored. The served list ends its first line with a bare
    // line feed, while the stored file must have a carriage return before it.
    std::ifstream stored(folder.Path("list.xml"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    const std::string firstLine = "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n";
    EXPECT_EQ(text.substr(0, firstLine.size()), firstLine);
    // The client dies at the end of this test, before TearDown shuts the engine down, so the
    // engine must let go of it here.
    engine->client = nullptr;
}

// Each case: what the list address answers; the list then stays empty.
TEST_F(ServerList, EnterWithoutWorldsAsksForARetry)
{
    const std::pair<const char*, loopback::HttpReply> cases[] = {
        { "no children", Reply("<Worlds>\n<!-- none yet -->\n</Worlds>\n") },
        { "not found", Reply("<Worlds><World name=\"w\"/></Worlds>", 404) },
        { "not xml", Reply("<Worlds><World name=\"w\">") },
        // Served by a hostile or broken server: refused before the XML reader
        // would recurse through it.
        { "nested too deep", Reply("<Worlds>" + Nested(100000) + "</Worlds>") },
    };
    const std::string address = http.Url("/zone.xml");
    // One expected log line for each case, in the same order as cases. The address stands without
    // its query, although the engine is started with one.
    const std::string lines[] = {
        "World list from " + address + " names no world\r\n",
        "Download of " + address + " answered HTTP 404\r\n",
        "World list " + folder.Path() + "\\list.xml from " + address + " cannot be read\r\n",
        "World list " + folder.Path() + "\\list.xml from " + address + " cannot be read\r\n",
    };
    size_t line = 0;
    for (const auto& [what, reply] : cases) {
        SCOPED_TRACE(what);
        http.Route("/zone.xml", reply);
        // The log opens before the start so that it catches what Init writes, and closes before it
        // is read back.
        OpenLogFile();
        StartEngine(http.Url("/zone.xml") + "?token=secret");
        CloseLogFile();
        std::string log = folder.Read(std::string(GetModuleBaseName()) + ".ef");
        // rfind from position 0 can match only at the start, so the message must be the very first
        // thing in the log.
        EXPECT_EQ(log.rfind(lines[line++], 0), 0u) << log;
        EXPECT_EQ(log.find("secret"), std::string::npos) << log;
        EXPECT_EQ(FiredGameEventIds(), (std::vector<int32_t> { CLGE_SaveAccount, CLGE_LoginGetServerListRetry }));
        EXPECT_EQ(WorldList.Count(), 0);
        // The next case needs a fresh entry into the state and an event list holding only its own
        // events.
        engine->Shutdown();
        ResetClientStateMachine();
        FiredGameEvents().clear();
    }
}

// A name without a leading separator still lands inside the current folder.
TEST_F(ServerList, ListFileNameGoesIntoTheCurrentFolder)
{
    // Working in a subfolder makes a missing separator visible: joined without one, the file would
    // land beside the folder as Gamelist.xml.
    std::filesystem::create_directories(folder.Path("Game"));
    std::filesystem::current_path(folder.Path("Game"));
    http.Route("/zone.xml", Reply(kList));
    StartEngine(http.Url("/zone.xml"), "list.xml");
    EXPECT_TRUE(std::filesystem::exists(folder.Path("Game/list.xml")));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("Gamelist.xml")));
    EXPECT_EQ(WorldList.Count(), 4);
    EXPECT_STREQ(WorldListPath(*engine).Text(), (folder.Path("Game") + "/list.xml").c_str());
    // A leading backslash already separates folder and name, so it is kept as it is and no slash
    // is added.
    engine->dbFileName = "\\list.xml";
    EXPECT_STREQ(WorldListPath(*engine).Text(), (folder.Path("Game") + "\\list.xml").c_str());
}

TEST_F(ServerList, CredentialsGoToTheEngine)
{
    http.Route("/zone.xml", Reply(kList));
    StartEngine(http.Url("/zone.xml"));
    SetLoginCredentials("someone", "secret");
    EXPECT_STREQ(engine->userName.Text(), "someone");
    EXPECT_STREQ(engine->password.Text(), "secret");
}

TEST_F(ServerList, KeyPermutation)
{
    std::vector<uint8_t> reverse;
    for (int i = 15; i >= 0; --i)
        reverse.push_back(uint8_t(i));
    Deliver(OnKeyTablePermute, MSG_TableKeyPermute, reverse);
    Key expected;
    // Byte i takes the old byte at 15 - i, and in the counting key that byte's value is 15 - i
    // too.
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = uint8_t(15 - i);
    EXPECT_EQ(CurrentKey(), expected);

    // Repeated and out-of-range indices: each new byte reads the old key.
    SetKey(CountingKey());
    // Indices 16 and 255 lie past the key and give 0 at places 2 and 3. Place 4 is 0 for another
    // reason: index 0 reads the old first byte. Index 1 used twice copies the same old byte twice.
    Deliver(OnKeyTablePermute, MSG_TableKeyPermute, { 1, 1, 16, 255, 0, 15, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 });
    EXPECT_EQ(CurrentKey(), (Key { 1, 1, 0, 0, 0, 15, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));

    Deliver(OnKeyTablePermute, MSG_TableKeyPermute, std::vector<uint8_t>(16, 200));
    EXPECT_EQ(CurrentKey(), Key {});
}

TEST_F(ServerList, KeyBytesThenTheLoginStateAtTheNextTick)
{
    SetUpClientStates();
    ASSERT_TRUE(IsClientState(CS_ServerList));
    // The fields are pairs of index and value, applied in order: place 3 gets 0x41 and then 0x42,
    // so the later one stays; index 99 is outside the key and is skipped; place 0 becomes 0.
    Deliver(OnKeyTableSet, MSG_TableKeySet, { 3, 0x41, 3, 0x42, 99, 0x43, 0, 0x00 });
    Key expected = CountingKey();
    expected[3] = 0x42;
    expected[0] = 0;
    EXPECT_EQ(CurrentKey(), expected);
    // The handler only requests the login state. The change itself waits for ApplyClientState,
    // which an engine tick also brings about in the end to end test.
    EXPECT_TRUE(IsClientState(CS_ServerList));
    ApplyClientState();
    EXPECT_TRUE(IsClientState(CS_Auth));
}

TEST_F(ServerList, OnlyTheKeyMessagesHaveHandlers)
{
    ClientState* state = GetClientStateAt(CS_ServerList);
    // The table is emptied first, so the count below shows just what RegisterHandlers enters.
    state->messageHandlers = MessageHandlerTable {};
    state->RegisterHandlers();
    int32_t registered = 0;
    for (MessageHandler handler : state->messageHandlers.entries)
        registered += handler != nullptr;
    EXPECT_EQ(registered, 2);
    EXPECT_EQ(state->messageHandlers.entries[MSG_TableKeyPermute], OnKeyTablePermute);
    EXPECT_EQ(state->messageHandlers.entries[MSG_TableKeySet], OnKeyTableSet);
}

// End to end: the list names the loopback game server; choosing a world
// connects and sends 391, the server's 1111 and 1153 rewrite the key from the
// installation's setting, and the next tick enters the login state.
TEST_F(ServerList, ChooseWorldThenKeyMessagesThenLoginState)
{
    // The server is built from keys, so they must be filled before it. StartEngine later writes
    // the same ones again.
    WriteConfig();
    LoopbackGameServer server(keys);
    server.listen();
    // Amber sorts before Azure, so the wanted world sits at index 1, not where the file lists it.
    // Amber's port differs from the server's, so picking the wrong entry would not reach it.
    std::string list = "<Worlds><World name=\"Azure\" worldIP=\"127.0.0.1\" wPort=\"" + std::to_string(server.port())
        + "\" state=\"2\"/><World name=\"Amber\" worldIP=\"127.0.0.1\" wPort=\"1\"/></Worlds>";
    http.Route("/zone.xml", Reply(list));
    StartEngine(http.Url("/zone.xml"));
    ASSERT_EQ(Names(), (std::vector<std::string> { "Amber", "Azure" }));
    EXPECT_EQ(CurrentKey(), CountingKey());

    ASSERT_TRUE(SelectGameWorld("Azure"));
    EXPECT_EQ(SelectedWorldIndex, 1);
    EXPECT_STREQ(engine->worldServerName.Text(), "Azure");
    EXPECT_STREQ(engine->worldServerAddr.Text(), "127.0.0.1");
    EXPECT_EQ(engine->worldServerPort, server.port());
    ASSERT_TRUE(server.waitForClient());
    // The connection does its work in Tick, so it gets one before the server waits for the
    // message.
    engine->connection.Tick(0);
    server.expect(MSG_WorldChosen);

    loopback::Bytes reverse;
    for (int i = 15; i >= 0; --i)
        reverse.push_back(uint8_t(i));
    // The order matters. Reversing gives 12 at place 3 and 15 at place 0, which the pairs then
    // overwrite with 0x42 and 0. The other way round, 0x42 would end up at place 12.
    server.sendFrames({ loopback::tableKeyPermutation(reverse),
                        loopback::tableKeyBytes({ { 3, 0x41 }, { 3, 0x42 }, { 99, 0x43 }, { 0, 0x00 } }) });
    Key expected;
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = uint8_t(15 - i);
    expected[3] = 0x42;
    expected[0] = 0;
    auto start = std::chrono::steady_clock::now();
    // The frames arrive at some later moment, so the test polls for up to five seconds. It ticks
    // only the connection and not the engine, so the requested state change stays pending for the
    // check below.
    while (CurrentKey() != expected && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        engine->connection.Tick(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(CurrentKey(), expected) << server.log();
    EXPECT_TRUE(IsClientState(CS_ServerList));
    engine->Tick(0.0f);
    EXPECT_TRUE(IsClientState(CS_Auth));
}

TEST_F(ServerList, AFailedWorldConnectSendsNothing)
{
    WriteConfig();
    LoopbackGameServer server(keys);
    server.listen();
    // The server now turns connections away, while its port still goes into the list, so the world
    // is known but cannot be reached.
    server.refuse();
    std::string list = "<Worlds><World name=\"Gone\" worldIP=\"127.0.0.1\" wPort=\"" + std::to_string(server.port())
        + "\"/></Worlds>";
    http.Route("/zone.xml", Reply(list));
    StartEngine(http.Url("/zone.xml"));
    // Drops the events of the start, leaving only what the choice fires.
    FiredGameEvents().clear();
    EXPECT_FALSE(SelectGameWorld("Gone"));
    EXPECT_EQ(FiredGameEventIds(), std::vector<int32_t> { CLGE_ServerConnFailed });
    // An unknown name fails before any connect, so no second event is added.
    EXPECT_FALSE(SelectGameWorld("Nobody"));
    EXPECT_EQ(FiredGameEventIds().size(), 1u);
    EXPECT_TRUE(server.received().empty());
}

// Runs a chunk on the engine's script state and answers its results as
// text ("nil" for nil, "true"/"false", numbers as Lua shows them).
std::vector<std::string> RunScript(const char* chunk)
{
    // An empty stack at the start means that everything on it after the chunk is a result of that
    // chunk.
    lua_settop(ScriptState, 0);
    std::vector<std::string> results;
    // An error becomes a single text, so a failing chunk shows its message in the comparison. The
    // message stays on the stack until the next call clears it.
    if (luaL_dostring(ScriptState, chunk) != 0)
        return { std::string("error: ") + lua_tostring(ScriptState, -1) };
    for (int i = 1; i <= lua_gettop(ScriptState); ++i) {
        if (lua_isboolean(ScriptState, i))
            results.push_back(lua_toboolean(ScriptState, i) ? "true" : "false");
        else if (lua_isnil(ScriptState, i))
            results.push_back("nil");
        else
            results.push_back(lua_tostring(ScriptState, i));
    }
    lua_settop(ScriptState, 0);
    return results;
}

using Texts = std::vector<std::string>;

TEST_F(ServerList, ScriptsFetchTheWorldListAndOnlyTheFirstFailureIsARetry)
{
    http.Route("/zone.xml", Reply("", 404));
    StartEngine(http.Url("/zone.xml"));
    // The start has already failed once against the 404, so the count goes back to 0 to make the
    // first scripted fetch the first failure.
    WorldListRetryCount() = 0;
    FiredGameEvents().clear();
    // The first failure asks for a retry and the second reports an error.
    RunScript("Login.getHttpFile() Login.getHttpFile()");
    EXPECT_EQ(FiredGameEventIds(), (std::vector<int32_t> { CLGE_LoginGetServerListRetry, CLGE_LoginGetServerListError }));
    ASSERT_EQ(FiredGameEvents().back().args.size(), 1u);
    EXPECT_EQ(FiredGameEvents().back().args[0].value.i, 10000);

    FiredGameEvents().clear();
    http.Route("/zone.xml", Reply(kList));
    RunScript("Login.getHttpFile()");
    http.Route("/zone.xml", Reply("", 404));
    RunScript("Login.getHttpFile()");
    EXPECT_EQ(FiredGameEventIds(), (std::vector<int32_t> { CLGE_LoginGetServerList, CLGE_LoginGetServerListError }));
    // Four fetches but three failures: the success in between neither counts nor resets the count,
    // which is why the failure after it is an error again and not a retry.
    EXPECT_EQ(WorldListRetryCount(), 3);
}

TEST_F(ServerList, ScriptsReadTheWorldsAndTheCredentials)
{
    http.Route("/zone.xml", Reply(kList));
    StartEngine(http.Url("/zone.xml"));
    engine->loginServerName = "north";
    EXPECT_EQ(RunScript("return Login.getGameLineNum(), Login.getGameServerInfoNum(), ChgLine.getLineNum()"),
              (Texts { "4", "4", "4" }));
    // Indices start at 0 in the sorted list "", "A", "a", "b", so 1 is "A" and 3 is "b" with its
    // state 1.
    EXPECT_EQ(RunScript("return Login.getGameServerName(1), Login.getGameLineInfo(3)"), (Texts { "A", "b", "1" }));
    // Index 4 is one past the last world. The call then returns no values at all, not even nil,
    // and so does a negative index.
    EXPECT_EQ(RunScript("return Login.getGameLineInfo(4)"), Texts {});
    EXPECT_EQ(RunScript("return ChgLine.getLineInfo(-1)"), Texts {});
    EXPECT_EQ(RunScript("return ChgLine.getLineInfo(2)"), (Texts { "a", "0" }));
    EXPECT_EQ(RunScript("return Login.getCurDbName()"), (Texts { "", engine->worldServerName.Text() }));
    EXPECT_EQ(RunScript("return Login.getLoginServerName()"), Texts { "north" });
    RunScript("Login.cancelLogin() Login.chgToAuth('u', 'p')");
    EXPECT_STREQ(engine->userName.Text(), "u");

    // Outside the server list only the lists of ChgLine answer.
    ASSERT_TRUE(SetClientState(CS_SelectChar, true));
    RunScript("Login.chgToAuth('v', 'q')");
    EXPECT_STREQ(engine->userName.Text(), "u");
    EXPECT_EQ(RunScript("return Login.getGameLineNum()"), Texts {});
    EXPECT_EQ(RunScript("return ChgLine.getLineNum()"), Texts { "4" });
}

TEST_F(ServerList, SelLineStartsAChangeOnlyTowardAnotherKnownLine)
{
    http.Route("/zone.xml", Reply(kList));
    StartEngine(http.Url("/zone.xml"));
    // Makes "A" the current line, so choosing it again must be refused with its own event, while
    // an unknown name is refused and leaves the step at 0.
    engine->worldServerName = "A";
    FiredGameEvents().clear();
    EXPECT_EQ(RunScript("return ChgLine.selLine('A')"), Texts { "false" });
    EXPECT_EQ(FiredGameEventIds(), std::vector<int32_t> { CLGE_ChgLineNameEque });
    EXPECT_EQ(RunScript("return ChgLine.selLine('nowhere')"), Texts { "false" });
    EXPECT_EQ(GetChangeLineStep(), 0);
    EXPECT_FALSE(LineChangePending);

    // Not in play: the logout goes out at once and the machine reconnects.
    EXPECT_EQ(RunScript("return ChgLine.selLine('b')"), Texts { "true" });
    EXPECT_EQ(GetChangeLineStep(), 4);
    // "b" is last of the four sorted names, hence index 3.
    EXPECT_EQ(ChosenLineIndex, 3);
    EXPECT_TRUE(LineChangePending && UseChosenLine && KeyInputBlocked);

    RunScript("ChgLine.query()");
    EXPECT_EQ(GetChangeLineStep(), 1);
    // Outside the game OK does not move the step from 1. The same call after entering the game
    // takes it to 4.
    RunScript("ChgLine.OK()");
    EXPECT_EQ(GetChangeLineStep(), 1);
    ASSERT_TRUE(SetClientState(CS_InGame, true));
    // Both are set beforehand so that the zeros checked below show they were cleared on the way.
    GetInGameState().exitMode = 1;
    GetInGameState().camera.dragging = 1;
    RunScript("ChgLine.OK()");
    EXPECT_EQ(GetChangeLineStep(), 4);
    // In play the change stops at step 2, where the same choice outside the game went straight to
    // 4.
    EXPECT_EQ(RunScript("return ChgLine.selLine('a')"), Texts { "true" });
    EXPECT_EQ(GetChangeLineStep(), 2);
    EXPECT_EQ(GetInGameState().exitMode, 0);
    EXPECT_EQ(GetInGameState().camera.dragging, 0);
    // These globals outlive the engine and TearDown does not touch them, so the test resets them
    // for the ones that follow.
    LineChangePending = UseChosenLine = KeyInputBlocked = false;
    ChosenLineIndex = 0;
}

TEST_F(ServerList, SelGameInfoConnectsOnceForADoubledName)
{
    WriteConfig();
    LoopbackGameServer server(keys);
    server.listen();
    const std::string world = "<World name=\"Twin\" worldIP=\"127.0.0.1\" wPort=\"" + std::to_string(server.port())
        + "\"/>";
    http.Route("/zone.xml", Reply("<Worlds>" + world + world + "</Worlds>"));
    StartEngine(http.Url("/zone.xml"));
    ASSERT_EQ(Names(), (std::vector<std::string> { "Twin", "Twin" }));
    RunScript("Login.selGameInfo('Twin')");
    // Both entries match the name, and index 0 shows that the first one is taken.
    EXPECT_EQ(SelectedWorldIndex, 0);
    ASSERT_TRUE(server.waitForClient());
    engine->connection.Tick(0);
    server.expect(MSG_WorldChosen);
}

} // namespace
