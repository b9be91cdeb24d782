#pragma once
// Shared pieces of the game engine tests: client states that record what
// they are asked into the seam call record, a level that makes and deletes
// units itself (with a failure switch), and a fixture that installs both
// and puts everything back afterwards.

#include "ChangeLine.h"
#include "ClientState.h"
#include "ClientStates.h"
#include "EventRecording.h"
#include "FrontEndLists.h"
#include "GameSeams.h"
#include "InGameState.h"
#include "KGameEngine.h"
#include "KGameNPC.h"
#include "KUnit.h"
#include "NetMessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class RecordingState : public ClientState {
public:
    explicit RecordingState(int32_t index) : m_index(index) { }

    void Enter() override { RecordSeamCall("Enter %d", m_index); }
    void Leave() override { RecordSeamCall("Leave %d", m_index); }
    void Tick(float dt) override { RecordSeamCall("Tick %d", m_index); }
    void Render(KCanvas* canvas) override { RecordSeamCall("Render %d", m_index); }
    void OnMouseMove(float dx, float dy) override { RecordSeamCall("OnMouseMove %d", m_index); }
    void OnKey(int32_t key, int32_t action) override { RecordSeamCall("OnKey %d %d %d", m_index, key, action); }
    void OnKeyHeld(int32_t key, float dt) override { RecordSeamCall("OnKeyHeld %d %d", m_index, key); }
    bool UpdateCursor() override { return true; }
    bool Exec(const char* line) override
    {
        RecordSeamCall("Exec %d %s", m_index, line);
        return strncmp(line, "state", 5) == 0;
    }
    void RegisterHandlers() override
    {
        RecordSeamCall("RegisterHandlers %d", m_index);
        for (const auto& [id, handler] : toRegister)
            messageHandlers.entries[id] = handler;
    }

    std::vector<std::pair<int32_t, MessageHandler>> toRegister;

private:
    int32_t m_index;
};

// Units, NPCs and projectors are made of their own class, everything else
// as a unit; each at the placement asked for. Destroying one records its
// unit id (0 for an actor that is no unit).
class RecordingLevelActors : public LevelActors {
public:
    KObject* SpawnActor(KClass* cls, const KVector& location, const KRotator& rotation) override
    {
        if (failSpawn)
            return nullptr;
        if (KClass::IsChildOf(cls, &KGameNPC::StaticClass()))
            actors.push_back(std::make_unique<KGameNPC>());
        else if (KClass::IsChildOf(cls, &KProjector::StaticClass()))
            actors.push_back(std::make_unique<KProjector>());
        else
            actors.push_back(std::make_unique<KUnit>());
        KActor* actor = actors.back().get();
        actor->location = location;
        actor->rotation = rotation;
        return actor;
    }
    bool DestroyActor(KObject* actor) override
    {
        const KUnit* unit = Cast<KUnit>(actor);
        destroyed.push_back(unit ? unit->unitId : 0);
        RecordSeamCall("DestroyActor %u", unit ? unit->unitId : 0);
        return true;
    }

    bool failSpawn { false };
    std::vector<std::unique_ptr<KActor>> actors;
    std::vector<uint32_t> destroyed;
};

// Replaces every state but the play state (index 4) with a recorder.
class GameCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetClientStateMachine();
        for (int32_t i = 0; i < kClientStateCount; ++i) {
            states.push_back(std::make_unique<RecordingState>(i));
            if (i != CS_InGame)
                ReplaceClientState(i, states.back().get());
        }
        InstallLevelActors(&level);
        SeamCalls().clear();
        FiredGameEvents().clear();
        ClearInterfacePointers();
        KeyInputBlocked = false;
        GetInGameState().ResetModel();
        GetInGameState().camera = KCameraController {};
    }
    void TearDown() override
    {
        for (int32_t i = 0; i < kClientStateCount; ++i)
            ReplaceClientState(i, nullptr);
        ResetClientStateMachine();
        InstallLevelActors(nullptr);
        MissingFileList.Empty();
        SetGameFatalHandler(nullptr);
        ClearInterfacePointers();
    }

    RecordingState& State(int32_t index) { return *states[index]; }
    static std::vector<std::string> Recorded() { return SeamCalls(); }

    std::vector<std::unique_ptr<RecordingState>> states;
    RecordingLevelActors level;
};

// The call-everything sweeps leave timers, tickets and flags in the play
// state, and InterBattle.exit a change of line home under way: the tests
// after them start from none of it.
inline void ForgetWhatTheSweepLeft()
{
    GetInGameState().ResetModel();
    LineChangePending = false;
    WorldChosen = true;
    UseChosenLine = false;
    SetChangeLineStep(0);
}

// A received body: the 16-bit id, then the given bytes.
inline std::vector<uint8_t> MessageBody(uint16_t id)
{
    return { uint8_t(id & 0xFF), uint8_t(id >> 8) };
}

// Pumps the engine's connection until the condition holds; false after five
// seconds of wall time.
template <typename Condition>
bool PumpConnectionUntil(KGameEngine& engine, Condition condition)
{
    const auto start = std::chrono::steady_clock::now();
    while (!condition()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5))
            return false;
        engine.connection.Tick(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
