#pragma once
// The set-up the script case tests on the real play state share: a backing
// of the play state's engine side that sends into the harness and raises
// through it, and a fixture that installs it, resets the play state before,
// between and after the cases, understands the common "given" words and
// runs a test's case files, golden requests and row check on its modules.
//
//     class PetScriptTest : public PlayScriptCaseTest<PlayCaseBacking> {
//     protected:
//         PetScriptTest() : PlayScriptCaseTest({ PetScriptRows() }) { }
//         void ResetOwn() override { FreePetGrowthTable(); PlaceLivingPlayer(); }
//         bool GivenOwn(const std::string& what, std::istream& in) override;
//     };
//     TEST_F(PetScriptTest, ReaderCasesHold) { EXPECT_EQ(Cases("pet_readers.txt"), Results {}); }

#include "EventArg.h"
#include "InGameState.h"
#include "KUnit.h"
#include "NetMessage.h"
#include "PlayCaseGivens.h"
#include "PlayServices.h"
#include "ScriptCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <istream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Requests land in the harness's sent list, game events go to the script's
// raiser; the server's settings and the NPC in dialogue are set by the test.
class PlayCaseBacking : public PlayServices {
public:
    explicit PlayCaseBacking(ScriptHarness& h) : m_h(h) { }

    void SendLocked(NetMessage& message) override { m_h.sent.push_back(HexOf(message)); }
    void FireGameEvent(int32_t id, const EventArg* args, int32_t count) override
    {
        RaiseScriptGameEvent(id, args, count);
    }
    KUnit* FindUnit(uint32_t unitId) const override { return npc && npc->unitId == unitId ? npc : nullptr; }
    const char* MyUnitName() const override { return m_h.myName.Text(); }
    int32_t ServerInt(int32_t index) const override
    {
        return index >= 0 && index < kSettings ? serverInts[index] : 0;
    }
    float ServerFloat(int32_t index) const override
    {
        return index >= 0 && index < kSettings ? serverFloats[index] : 0;
    }

    // No settings and no NPC.
    void ClearCase()
    {
        std::fill(std::begin(serverInts), std::end(serverInts), 0);
        std::fill(std::begin(serverFloats), std::end(serverFloats), 0.0f);
        npc = nullptr;
    }

    static constexpr int32_t kSettings = 600;
    int32_t serverInts[kSettings] {};
    float serverFloats[kSettings] {};
    KUnit* npc { nullptr };

protected:
    ScriptHarness& m_h;
};

// The same with the play clock standing at 0.
class StoppedClockBacking : public PlayCaseBacking {
public:
    using PlayCaseBacking::PlayCaseBacking;

    float FrameTime() const override { return 0; }
    float RunningTime() const override { return 0; }
    int32_t ServerTime() const override { return 0; }
};

template <class Backing>
class PlayScriptCaseTest : public ::testing::Test {
protected:
    explicit PlayScriptCaseTest(std::initializer_list<ScriptModule> modules)
        : m_modules(modules)
        , h(modules)
        , backing(h)
    {
    }

    void SetUp() override
    {
        InstallPlayServices(&backing);
        Reset();
    }
    void TearDown() override
    {
        Reset();
        GetInGameState().playerUnit = nullptr;
        GetInGameState().messageHandlers = MessageHandlerTable {};
        InstallPlayServices(nullptr);
    }

    // The play state as new with its handlers, no player and no NPC; then
    // the test's own tables and globals.
    void Reset()
    {
        InGameState& play = GetInGameState();
        play.ResetModel();
        play.messageHandlers = MessageHandlerTable {};
        play.RegisterHandlers();
        backing.ClearCase();
        play.playerUnit = nullptr;
        player.reset();
        npc.reset();
        ResetOwn();
    }
    virtual void ResetOwn() { }

    // The player's unit, id 7, made when there is none.
    KUnit& Player()
    {
        if (!player) {
            player = std::make_unique<KUnit>();
            player->unitId = 7;
            GetInGameState().playerUnit = player.get();
        }
        return *player;
    }
    // A living one.
    void PlaceLivingPlayer() { Player().SetFloat(FHP, 1); }

    // The model a "given" line describes: here a server body ("feed <hex>"),
    // the NPC in dialogue ("npc <unit id> <NPC function>..."), no player
    // ("noplayer") and the money; any other word is the test's.
    bool Given(const std::string& words)
    {
        InGameState& play = GetInGameState();
        std::istringstream in(words);
        std::string what;
        in >> what;
        if (what == "feed") {
            std::string hex;
            std::getline(in, hex);
            FeedPlayBody(play, hex);
            return true;
        } else if (what == "npc") {
            npc = std::make_unique<KUnit>();
            npc->unitId = uint32_t(int64_t(GivenNumber(in)));
            play.dialogNpcId = npc->unitId;
            backing.npc = npc.get();
            return GiveNpcFunctions(*npc, in);
        } else if (what == "noplayer") {
            play.playerUnit = nullptr;
            player.reset();
            return true;
        } else if (what == "money") {
            play.money = int64_t(GivenNumber(in));
            return !in.fail();
        }
        return GivenOwn(what, in);
    }
    // The rest of the line after the word.
    virtual bool GivenOwn(const std::string& what, std::istream& in) = 0;

#ifdef SCRIPT_CASES_DIR
    // The faults of a case file, of a golden request table, and the rows of
    // the modules that none of the files calls.
    Results Cases(const char* file) { return RunScriptCases(h, ScriptCaseFile(file), hooks); }
    Results GoldenRequests(const char* file) { return RunGoldenRequests(h, ScriptCaseFile(file), hooks, m_modules); }
    Results RowsWithoutACase(std::initializer_list<const char*> files)
    {
        std::vector<std::string> paths;
        for (const char* file : files)
            paths.push_back(ScriptCaseFile(file));
        return ::RowsWithoutACase(paths, m_modules);
    }
#endif

    const std::vector<ScriptModule> m_modules;
    ScriptHarness h;
    Backing backing;
    std::unique_ptr<KUnit> player;
    std::unique_ptr<KUnit> npc;
    ScriptCaseHooks hooks { [this] { Reset(); }, [this](const std::string& words) { return Given(words); } };
};
