#pragma once
// A fixture for the actor and level tests: the classes registered, the
// working folder moved into a fresh temporary folder, the log open there, an
// engine whose client has a recording audio device, and a 4 x 4 level of
// 100-unit sectors (x and y from -200 to 200) whose sectors are all active.
//
// TTestMesh is a mesh that loads no file: its instance counts its updates,
// and its swept test, when it has collision, records that it was asked.

#include "KActor.h"
#include "KAudioDevice.h"
#include "KClient.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KGeomInstance.h"
#include "KLevel.h"
#include "KLog.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KPlatform.h"
#include "KResourceReport.h"
#include "KSound.h"
#include "KTerrainSector.h"
#include "LevelTesting.h"
#include "LineCheckResult.h"
#include "MadeObjects.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

class CountingInstance : public KGeomInstance {
public:
    using KGeomInstance::KGeomInstance;
    void Update(float dt) override { updates.push_back(dt); }
    std::vector<float> updates;
};

class TTestMesh : public KMesh {
    K_CLASS(TTestMesh, KMesh)
public:
    KGeomInstance* CreateInstance(KActor* owner) override { return new CountingInstance(this, owner); }
    bool HasCollision() const override { return collides; }
    bool LineCheck(KActor* actor, const KVector& start, const KVector& end, const KVector& extent,
                   void* hit) override
    {
        ++meshChecks;
        return true;
    }
    void Load(bool background) override { ++loads; }
    void Unload() override { ++unloads; }

    bool collides { false };
    int32_t meshChecks { 0 };
    int32_t loads { 0 };
    int32_t unloads { 0 };
};

class RecordingAudio : public KAudioDevice {
public:
    bool Play3DSound(KSound* sound, KActor* actor, float minDist, float maxDist, bool loop) override
    {
        calls.push_back(std::string("play ") + (sound ? sound->GetLocalName() : "null") + " "
                        + std::to_string(int(minDist)) + " " + std::to_string(int(maxDist)) + (loop ? " loop" : ""));
        return true;
    }
    void Stop3DSounds(KActor* actor) override { calls.push_back("stop"); }
    std::vector<std::string> calls;
};

class WorldTest : public ::testing::Test, protected MadeObjects {
protected:
    void SetUp() override
    {
        RegisterLevelClasses([] { TTestMesh::StaticClass(); });
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        OpenLogFile();
        ClearResourceRecords();

        previousEngine = TheEngine;
        TheEngine = &engine;
        engine.client = &client;
        client.audioDevice = &audio;
        level = Make<KLevel>("KLEVEL", &levelPackage);
        ASSERT_TRUE(StartLevel(*level, 4, 100));
        engine.level = level;
    }

    void TearDown() override
    {
        engine.level = nullptr;
        engine.client = nullptr;
        client.audioDevice = nullptr;
        TheEngine = previousEngine;
        DeleteMade();
        ClearResourceRecords();
        CloseLogFile();
        std::filesystem::current_path(previousFolder);
        ShutdownNames();
    }

    void Activate(KTerrainSector* sector)
    {
        sector->isActive = 1;
        if (level->activeSectors.IndexOf(sector) < 0)
            level->activeSectors.Push(sector);
    }

    void Deactivate(KTerrainSector* sector)
    {
        sector->isActive = 0;
        int32_t index = level->activeSectors.IndexOf(sector);
        if (index >= 0)
            level->activeSectors.RemoveN(index, 1);
    }

    // A dynamic actor (no package) at location with unit scale and a small
    // cylinder, registered in the level.
    template <typename T = KActor>
    T* Spawn(KVector at, const char* name = nullptr)
    {
        T* actor = Make<T>(name);
        actor->location = at;
        actor->scale = { 1, 1, 1 };
        actor->useBCylinder = true;
        actor->bcRadius = 1;
        actor->bcHeight = 1;
        EXPECT_TRUE(level->RegisterActor(actor, true));
        return actor;
    }

    // An object made elsewhere (an effect actor the level spawned) that the
    // fixture deletes at the end unless the test destroyed it.
    void Adopt(KObject* object)
    {
        if (object)
            made.push_back(object);
    }

    // An object the test destroyed through the level.
    void Forget(KObject* object)
    {
        std::erase(made, object);
    }

    std::string Log() const
    {
        std::ifstream in(folder.Path(std::string(GetModuleBaseName()) + ".ef"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static KName N(const char* text) { return KName::FromText(text); }

    static void ExpectNear(const KVector& actual, const KVector& expected)
    {
        EXPECT_NEAR(actual.x, expected.x, 1e-4f);
        EXPECT_NEAR(actual.y, expected.y, 1e-4f);
        EXPECT_NEAR(actual.z, expected.z, 1e-4f);
    }

    TempFolder folder;
    std::filesystem::path previousFolder;
    KEngine engine;
    KClient client;
    RecordingAudio audio;
    KEngine* previousEngine { nullptr };
    KPackage levelPackage { "lvl" };
    KPackage package { "pkg" };
    // Home of the fallback mesh "system.defSM" when a test makes one.
    KPackage systemPackage { "system" };
    KLevel* level { nullptr };
};
