/*
 * Test fixture that runs text case files against the System, Client, Math and Control script rows.
 * A "given" line goes from the case runner through the hooks into Given, which writes to the
 * global play state, the client or the two fakes. Script functions then read that state back, and
 * what they request through the fakes lands as text in the harness's event and sent lists. The
 * engine pointer, the installed services and the item and VIP tables are process-wide, so SetUp
 * and TearDown must stay paired, and Reset has to cover the shared state a case can change.
 */
#pragma once
// The System and Math script functions on a ScriptHarness, over the real
// play state's model, a real engine and client object (the classes
// registered, a recording render device), a working folder of its own, and
// test backings of the game engine's side (SystemScriptServices) and of the
// play state's clocks and unit updates (PlayServices). What those backings
// are asked to do is written into the harness's event list, so that case
// files see it beside the client game events:
//
//     chat <channel> "<sender>" "<text>" <flag1> <flag2>
//     unit <index> <a> <b> <c>
//     enter game | nearby players | typed "<text>"

#include "ChatLog.h"
#include "EnumNameTable.h"
#include "EventArg.h"
#include "InGameState.h"
#include "ItemTable.h"
#include "KClient.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KPackage.h"
#include "KUnit.h"
#include "LevelTesting.h"
#include "MadeObjects.h"
#include "PlayServices.h"
#include "RecordingRenderDevice.h"
#include "ScriptCases.h"
#include "SystemScriptApi.h"
#include "TempFolder.h"
#include "UnitDispTable.h"
#include "VipTables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

// Stands in for the game engine's side: getters answer from public fields, while actions with no
// state to change are written to the log as one line each. The exact text of those lines is what
// case files compare against, so changing a format here changes expected results.
class FakeSystemServices final : public SystemScriptServices {
public:
    explicit FakeSystemServices(Results& log) : m_log(log) { }

    KString AccountName() const override { return account; }
    bool OnInstanceServer() const override { return instanceServer; }
    float ChatInterval() const override { return chatInterval; }
    float AutoSelectReach() const override { return autoSelectReach; }
    float PlayCameraReach() const override { return cameraReach; }
    void SetPlayCameraReach(float distance) override { cameraReach = distance; }
    float CameraZoomStep() const override { return zoomStep; }
    int32_t ServerInt(int32_t index) const override { return serverInts[index]; }
    float ServerFloat(int32_t index) const override { return serverFloats[index]; }
    KString ServerString(int32_t index) const override { return serverStrings[index]; }
    int32_t FrameColorCount() const override { return frameColorCount; }
    int32_t FrameColorId() const override { return frameColorId; }
    void SetFrameColorId(int32_t id) override { frameColorId = id; }
    float Ping() const override { return ping; }
    int32_t ConnectionState() const override { return connectionState; }
    // Taking the counter also clears it. After "net 500 20" the first call returns 500 and the
    // next returns 0, while the sent count stays 20 until its own take.
    int32_t TakeReceivedBytes() override { return std::exchange(receivedBytes, 0); }
    int32_t TakeSentBytes() override { return std::exchange(sentBytes, 0); }
    void SendEnterGame() override { m_log.push_back("enter game"); }
    bool SkipTianGong() const override { return skipTianGong; }
    // Answers true once per "linechange" line, because the exchange drops the flag as it reports
    // it.
    bool CancelLineChange() override { return std::exchange(lineChanging, false); }
    void AddChatLine(const ChatLogLine& line) override
    {
        char text[256];
        // snprintf cuts the line at 255 characters plus the terminator, so a long sender or text
        // loses its tail, flags included, instead of overrunning the buffer.
        snprintf(text, sizeof(text), "chat %d \"%s\" \"%s\" %d %d", line.channel, line.sender.Text(),
                 line.text.Text(), line.flag1, line.flag2);
        m_log.push_back(text);
    }
    void UpdateNearbyPlayers() override { m_log.push_back("nearby players"); }
    KGUIFrame* ActiveEditBox() const override { return activeBox; }
    void TypeIntoEditBox(KGUIFrame* box, const KString& text) override
    {
        m_log.push_back(std::string("typed \"") + text.Text() + "\"");
    }

    // Public so that Given and test bodies can write them directly. Some, such as autoSelectReach,
    // zoomStep and activeBox, have no "given" word and keep these defaults unless a test assigns
    // them.
    KString account;
    bool instanceServer { false };
    float chatInterval { 0 };
    float autoSelectReach { 50 };
    float cameraReach { 0 };
    float zoomStep { 0 };
    int32_t serverInts[kServerIntTableSize] {};
    float serverFloats[kServerFloatTableSize] {};
    KString serverStrings[kServerStringTableSize];
    int32_t frameColorCount { 0 };
    int32_t frameColorId { 0 };
    float ping { 0 };
    int32_t connectionState { 0 };
    int32_t receivedBytes { 0 };
    int32_t sentBytes { 0 };
    bool skipTianGong { false };
    bool lineChanging { false };
    KGUIFrame* activeBox { nullptr };

private:
    // Borrowed from the harness, which must outlive this object.
    Results& m_log;
};

// Stands in for the play state's services with hand-set clocks: time moves only when a test or a
// "given" line assigns it, so results that depend on time are repeatable. Requests go to the event
// log, while outgoing messages go to a separate list as hex.
class FakePlayClocks final : public PlayServices {
public:
    FakePlayClocks(Results& log, Results& sent) : m_log(log), m_sent(sent) { }

    // The movement sender's messages, beside the script functions' requests.
    void SendLocked(NetMessage& message) override { m_sent.push_back(HexOf(message)); }
    // Matches by id against the single unit in other; any other id, or an unset other, gives null.
    KUnit* FindUnit(uint32_t unitId) const override { return other && other->unitId == unitId ? other : nullptr; }
    void FireUnitUpdate(int32_t index, const EventArg* args, int32_t count) override
    {
        char text[128];
        // The third argument is read as a float and the first two as integers. Nine significant
        // digits are enough to tell any two floats apart, so 0.1f is logged as 0.100000001 and not
        // as 0.1.
        snprintf(text, sizeof(text), "unit %d %d %d %.9g", index, args[0].value.i, args[1].value.i,
                 double(args[2].value.f));
        // An update with any count but 3 is logged as "unit ?", which makes an unexpected shape
        // show up in the case output.
        m_log.push_back(count == 3 ? text : "unit ?");
    }
    // The game log and the chat log hold this many lines.
    int32_t ChatCacheMax() const override { return chatCacheMax; }
    float RunningTime() const override { return runningTime; }
    float FrameTime() const override { return frameTime; }
    int32_t ServerTime() const override { return serverTime; }

    int32_t chatCacheMax { 100 };
    float runningTime { 0 };
    float frameTime { 0 };
    int32_t serverTime { 0 };
    // The one unit besides the player that FindUnit knows.
    KUnit* other { nullptr };

private:
    Results& m_log;
    Results& m_sent;
};

// Passed to RegisterLevelClasses as a callback, so the recording device's class is set up along
// with the level's classes, before SetUp makes any object.
inline void RegisterSystemTestClasses()
{
    RecordingRenderDevice::StaticClass();
}

// Owns the whole environment of one test. Objects created through Make are released together by
// DeleteMade, while the package, the player unit and the fakes are members with their own
// lifetimes.
class SystemScriptTest : public ::testing::Test, protected MadeObjects {
protected:
    void SetUp() override
    {
        // Saved before the switch, since TearDown has no other record of where the process was
        // running.
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        RegisterLevelClasses(RegisterSystemTestClasses);
        previousEngine = TheEngine;
        engine = Make<KEngine>();
        client = Make<KClient>("KCLIENT");
        device = Make<RecordingRenderDevice>();
        worldPackage = std::make_unique<KPackage>("world");
        level = Make<KLevel>("KLEVEL", worldPackage.get());
        engine->client = client;
        client->renderDevice = device;
        TheEngine = engine;
        // Both installed pointers refer to members of this fixture, so TearDown has to clear them
        // before the fixture is destroyed.
        InstallSystemScriptServices(&services);
        InstallPlayServices(&clocks);
        ItemInfoSlots.prepare();
        // Comes last because Reset writes to client->keyDown and refills the item table, so the
        // client must already exist.
        Reset();
    }

    void TearDown() override
    {
        // Runs first, while the client that Reset touches is still alive.
        Reset();
        ItemInfoSlots.clearAndFree();
        InstallPlayServices(nullptr);
        InstallSystemScriptServices(nullptr);
        // Put back before DeleteMade, so the global never points at the deleted engine.
        TheEngine = previousEngine;
        DeleteMade();
        // The level was made with this package, so the package is released only after DeleteMade.
        worldPackage.reset();
        ShutdownNames();
        // The temporary folder is left before its TempFolder member is destroyed.
        std::filesystem::current_path(previousFolder);
    }

    // Returns the shared model, tables, logs and keys to a known start. It serves both SetUp and
    // TearDown as well as the case hooks, so it must be harmless to run repeatedly.
    void Reset()
    {
        GetInGameState().ResetModel();
        GetInGameState().hotkeys = KHotkeyTable {};
        GetInGameState().camera = KCameraController {};
        GetInGameState().moveSync = KMoveSync {};
        // Assigning a fresh KMoveSync overwrote the owner link, so it has to be set again.
        GetInGameState().moveSync.owner = &GetInGameState();
        ResetSystemScriptState();
        ClearChatLog();
        clocks.chatCacheMax = 100;
        UnitDispIdList.Empty();
        VipFunGrid.fill(0.0f);
        ItemInfoSlots.clearAndFree();
        ItemInfoSlots.prepare();
        // Freed after ResetModel, because the model was given only a plain pointer to this unit.
        player.reset();
        for (bool& down : client->keyDown)
            down = false;
    }

    // The model a "given" line describes.
    bool Given(const std::string& words)
    {
        InGameState& play = GetInGameState();
        std::istringstream in(words);
        std::string what;
        in >> what;
        // Reads every number as a double, which holds all 32-bit integers exactly, so one reader
        // serves integer and float fields. A missing or malformed number yields 0 and leaves the
        // stream failed, which the final return reports.
        auto number = [&] {
            double value = 0;
            in >> value;
            return value;
        };
        // Takes one whitespace-delimited token, so a value cannot contain spaces. Extraction
        // cannot produce an empty token, hence the spelling "" for an empty string.
        auto word = [&] {
            std::string text;
            in >> text;
            return KString(text == "\"\"" ? "" : text.c_str());
        };
        if (what == "player") {
            // A living player unit with the given integer properties.
            player = std::make_unique<KUnit>();
            // Health starts at 100 and a later pair may override it: "player hp 0 vip 3" gives a
            // unit with health 0 and VIP level 3.
            player->SetFloat(FHP, 100.0f);
            play.playerUnit = player.get();
            std::string name;
            while (in >> name) {
                const int32_t value = int32_t(number());
                if (name == "hp")
                    player->SetFloat(FHP, float(value));
                else if (name == "vip")
                    player->SetInt(IVIPLvl, value);
                else if (name == "bank")
                    player->SetInt(IBankCapacity, value);
                else if (name == "credit")
                    player->SetInt(IRemainCredit, value);
                else
                    return false;
            }
            // The loop ends by failing to read another name, so the stream is already in a failed
            // state here and the shared check at the end would reject a good line.
            return true;
        } else if (what == "item") {
            // item <slot> <guid> <subclass name> <count>
            const int32_t slot = int32_t(number());
            const int32_t guid = int32_t(number());
            const KString subclass = word();
            auto item = std::make_unique<ItemInstance>();
            // The id is narrowed to 16 bits while the table lookup uses the full number: 65537
            // would be stored as 1. Keep guids within 0 to 65535 and counts within 0 to 255.
            item->itemId = uint16_t(guid);
            item->count = uint8_t(number());
            // Items sharing a guid share one record, so the first line to name a guid fixes its
            // subclass and later subclass words for it have no effect.
            if (!GetItemInfo(guid)) {
                ItemInfo* info = NewRecord<ItemInfo>();
                info->guid = guid;
                info->subclass = FindEnumValue(subclass);
                ItemInfoSlots.put(guid, info);
            }
            play.itemSlots[slot] = std::move(item);
        } else if (what == "serverint") {
            const int32_t index = int32_t(number());
            // The index must lie below kServerIntTableSize; the float and string tables have their
            // own sizes and the same rule.
            services.serverInts[index] = int32_t(number());
        } else if (what == "serverfloat") {
            const int32_t index = int32_t(number());
            services.serverFloats[index] = float(number());
        } else if (what == "serverstring") {
            const int32_t index = int32_t(number());
            services.serverStrings[index] = word();
        } else if (what == "vipfun") {
            // vipfun <kind> <level> <value>
            const int32_t kind = int32_t(number());
            const int32_t vipLevel = int32_t(number());
            // The grid is flat, with kVipLevelCount entries per kind, so kind 2 at level 3 is
            // entry 2 * kVipLevelCount + 3. A level must stay below kVipLevelCount or it lands in
            // the next kind's row.
            VipFunGrid[kind * kVipLevelCount + vipLevel] = float(number());
        } else if (what == "exiting") {
            play.exitRequested = 1;
            play.exitMode = uint8_t(number());
        } else if (what == "linechange") {
            services.lineChanging = true;
        } else if (what == "gsf") {
            play.gameSettingFlags = uint32_t(number());
        } else if (what == "gaf") {
            const int32_t index = int32_t(number());
            play.gafBits[index] = uint32_t(number());
        } else if (what == "blocked") {
            play.blockList.Push(word());
        } else if (what == "time") {
            clocks.runningTime = float(number());
        } else if (what == "chatinterval") {
            services.chatInterval = float(number());
        } else if (what == "lastchat") {
            play.lastChatTime = float(number());
        } else if (what == "chatcache") {
            clocks.chatCacheMax = int32_t(number());
        } else if (what == "indulge") {
            play.indulgeSeconds = uint32_t(number());
            play.indulgeMode = uint32_t(number());
            play.indulgeLevel = uint8_t(number());
        } else if (what == "revive") {
            play.reviveCooldown = float(number());
        } else if (what == "pptime") {
            play.ppTime = number();
        } else if (what == "colors") {
            services.frameColorCount = int32_t(number());
        } else if (what == "displays") {
            double id = 0;
            while (in >> id)
                UnitDispIdList.Push(uint32_t(id));
            // Reading until failure is normal for a list, so success means having stopped at the
            // end of the text. "displays 12 7" and a bare "displays" pass, while "displays 12 ? 7"
            // stops at the question mark and is refused.
            return in.eof();
        } else if (what == "net") {
            services.receivedBytes = int32_t(number());
            services.sentBytes = int32_t(number());
        } else if (what == "ping") {
            services.ping = float(number());
        } else if (what == "connection") {
            services.connectionState = int32_t(number());
        } else if (what == "account") {
            services.account = word();
        } else if (what == "instanceserver") {
            services.instanceServer = true;
        } else if (what == "skiptiangong") {
            services.skipTianGong = true;
        } else if (what == "candidates") {
            double id = 0;
            while (in >> id)
                play.autoSelectUnits.Push(uint32_t(id));
            return in.eof();
        } else if (what == "hotkeystate") {
            const int32_t key = int32_t(number());
            play.hotkeys.keyDown[key] = uint8_t(number());
        } else if (what == "keydown") {
            client->keyDown[int32_t(number())] = true;
        } else if (what == "camdists") {
            client->camMinDist = float(number());
            client->camMediumDist = float(number());
            client->camMaxDist = float(number());
        } else if (what == "freefly") {
            play.camera.freeFly = 1;
        } else if (what == "hideplayers") {
            client->hidePlayers = true;
        } else {
            return false;
        }
        // Reaching the end of the text does not count as failure, so "time 12.5" succeeds while
        // "time" alone returns false. Words that take no value, such as "linechange", pass as
        // well.
        return !in.fail();
    }

    Results RunCases(const char* file)
    {
        return RunScriptCases(h, ScriptCaseFile(file), hooks);
    }

    TempFolder folder;
    std::filesystem::path previousFolder;
    KEngine* previousEngine { nullptr };
    KEngine* engine { nullptr };
    KClient* client { nullptr };
    RecordingRenderDevice* device { nullptr };
    std::unique_ptr<KPackage> worldPackage;
    KLevel* level { nullptr };
    // Owns the unit that the model's playerUnit points to; a new "player" line replaces it.
    std::unique_ptr<KUnit> player;

    // Must be declared before services and clocks: members are built in declaration order and
    // destroyed in reverse, and both fakes hold references to this harness's lists.
    ScriptHarness h { SystemPlayScriptRows(), SystemClientScriptRows(), MathScriptRows(), ControlScriptRows() };
    FakeSystemServices services { h.events };
    FakePlayClocks clocks { h.events, h.sent };
    // The lambdas capture this fixture, so the hooks are valid only for its lifetime.
    ScriptCaseHooks hooks { [this] { Reset(); }, [this](const std::string& words) { return Given(words); } };
};
