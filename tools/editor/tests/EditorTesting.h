#pragma once
// A 4 x 4 level of 100-unit sectors (package "lvl") with an editor
// controller on a client whose cursor ray and held keys the test sets.
// Actors report the hits they are given instead of testing a geometry.

#include "KActor.h"
#include "KClient.h"
#include "KEditorController.h"
#include "KEditorState.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KUIClasses.h"
#include "LevelTesting.h"
#include "LineCheckResult.h"
#include "MadeObjects.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

class TRayClient : public KClient {
    K_CLASS(TRayClient, KClient)
public:
    void GetCursorRay(KVector& origin, KVector& direction) override
    {
        origin = rayOrigin;
        direction = rayDirection;
    }
    KVector rayOrigin {};
    KVector rayDirection { 1, 0, 0 };
};

// Reports one record with the given times; the locations lie on the ray.
class THitActor : public KActor {
    K_CLASS(THitActor, KActor)
public:
    bool LineCheck(const KVector& start, const KVector& end, const KVector& extent, LineCheckResult* hits) override
    {
        if (times.empty())
            return false;
        ActorHit& record = *hits->actorHits.InsertOne(hits->actorHits.Count());
        record.actor = this;
        for (float time : times) {
            record.times.Push(time);
            record.locations.Push(LerpVector(start, end, time));
            record.normals.Push({ 0, 0, 1 });
        }
        return true;
    }
    std::vector<float> times;
};

// A geometry that loads nothing; its box is set by the test.
class TBoxMesh : public KMesh {
    K_CLASS(TBoxMesh, KMesh)
public:
    void Load(bool background) override { }
    void Unload() override { }
};

// A static mesh that loads no file: its triangles are set by the test.
class TTriangleMesh : public KStaticMesh {
    K_CLASS(TTriangleMesh, KStaticMesh)
public:
    void Load(bool background) override { }
    void Unload() override { }
};

class TRecordingEngine : public KEngine {
    K_CLASS(TRecordingEngine, KEngine)
public:
    void LoadLevel(const char* packageName) override { loaded.push_back(packageName); }
    std::vector<std::string> loaded;
};

inline void ExpectNearVector(const KVector& actual, const KVector& expected, float tolerance = 1e-3f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void RegisterEditorTestClasses()
{
    RegisterUIClasses();
    RegisterEditorClasses();
    TRayClient::StaticClass();
    THitActor::StaticClass();
    TBoxMesh::StaticClass();
    TTriangleMesh::StaticClass();
    TRecordingEngine::StaticClass();
}

class EditorTest : public ::testing::Test, protected MadeObjects {
protected:
    static constexpr int32_t kPress = 1;
    static constexpr int32_t kRelease = 3;

    void SetUp() override
    {
        RegisterLevelClasses(RegisterEditorTestClasses);
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        previousEngine = TheEngine;
        TheEngine = nullptr;
        client = Make<TRayClient>();
        level = Make<KLevel>("KLEVEL", &levelPackage);
        ASSERT_TRUE(StartLevel(*level, 4, 100));
        EditorDebugLines().Destroy();
    }

    void TearDown() override
    {
        if (editor) {
            editor->Exit();
            DeleteStates();
            DeleteObject(editor, ClearReferences::No, RemoveFromPackage::Yes);
        }
        DeleteMade();
        EditorDebugLines().Destroy();
        TheEngine = previousEngine;
        std::filesystem::current_path(previousFolder);
        ShutdownNames();
    }

    // The controller as the engine's switch leaves it: camera carried over,
    // client and level set, then Init.
    KEditorController* StartEditor(KVector location = {}, KRotator rotation = {})
    {
        editor = Cast<KEditorController>(
            CreateObject(&KEditorController::StaticClass(), "KCONTROLLER", nullptr, nullptr));
        editor->client = client;
        editor->level = level;
        editor->camLocation = location;
        editor->camRotation = rotation;
        editor->Init();
        return editor;
    }

    void DeleteStates()
    {
        for (KEditorState* state : editor->states)
            if (state)
                DeleteObject(state, ClearReferences::No, RemoveFromPackage::Yes);
        editor->states.Destroy();
    }

    // A package actor of the level with a geometry box, hit at the times.
    THitActor* Actor(const char* name, std::vector<float> times, KBox box = { { -1, -1, -1 }, { 1, 1, 1 } })
    {
        auto* mesh = Make<TBoxMesh>();
        mesh->bBox = box;
        auto* actor = Make<THitActor>(name, &levelPackage);
        actor->location = { 50, 0, 0 };
        actor->scale = { 1, 1, 1 };
        actor->bcRadius = 1;
        actor->bcHeight = 1;
        actor->times = std::move(times);
        actor->SetGeom(mesh);
        EXPECT_TRUE(level->RegisterActor(actor, false));
        return actor;
    }

    void Hold(int32_t key, bool down) { client->keyDown[key] = down; }

    KArray<KObject*>& Selection() { return editor->currentState->selection; }

    TempFolder folder;
    std::filesystem::path previousFolder;
    KEngine* previousEngine { nullptr };
    KPackage levelPackage { "lvl" };
    TRayClient* client { nullptr };
    KLevel* level { nullptr };
    KEditorController* editor { nullptr };
};
