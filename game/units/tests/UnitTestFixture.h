#pragma once
// A fixture for the unit tests: the classes registered, the working folder
// moved into a fresh temporary folder, an engine with a client whose LOD
// settings the tests set, a 4 x 4 level of 100-unit sectors, all active, and
// a fresh unit environment (no play state).
//
// Units get a skeletal mesh holding the animations a test names, so that the
// action code finds them on the skeleton.

#include "KClient.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KLog.h"
#include "KMath.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KSkelMesh.h"
#include "KTerrainSector.h"
#include "KUnit.h"
#include "KUnitClasses.h"
#include "LevelTesting.h"
#include "MadeObjects.h"
#include "TempFolder.h"
#include "UnitEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>

class UnitTest : public ::testing::Test, protected MadeObjects {
protected:
    void SetUp() override
    {
        RegisterLevelClasses(RegisterUnitClasses);
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        OpenLogFile();

        previousEngine = TheEngine;
        TheEngine = &engine;
        engine.client = &client;
        level = Make<KLevel>("KLEVEL", &levelPackage);
        ASSERT_TRUE(StartLevel(*level, 4, 100));
        engine.level = level;
        GetUnitEnvironment() = UnitEnvironment {};
        KSeedRandom(1);
    }

    void TearDown() override
    {
        GetUnitEnvironment() = UnitEnvironment {};
        engine.level = nullptr;
        engine.client = nullptr;
        TheEngine = previousEngine;
        DeleteMade();
        CloseLogFile();
        std::filesystem::current_path(previousFolder);
        ShutdownNames();
    }

    // A unit of class T in the level at `at`, alive, after PostLevelInit.
    template <typename T = KUnit>
    T* SpawnUnit(KVector at = { 0, 0, 10 })
    {
        T* unit = Make<T>();
        unit->location = at;
        unit->scale = { 1, 1, 1 };
        unit->useBCylinder = true;
        unit->bcRadius = 1;
        unit->bcHeight = 1;
        EXPECT_TRUE(level->RegisterActor(unit, true));
        unit->PostLevelInit();
        unit->SetFloat(FHP, 100.0f);
        return unit;
    }

    // A skeleton with these animations, and no bones: enough for HasAnim.
    void GiveAnims(KUnit* unit, std::initializer_list<const char*> names)
    {
        auto* mesh = Make<KSkelMesh>(nullptr, &package);
        for (const char* name : names) {
            auto* anim = Make<KSkelAnim>(nullptr, &package);
            anim->_animName = N(name);
            mesh->_anim.Push(anim);
        }
        unit->geom = mesh;
    }

    template <typename T = KUnitAction>
    T* MakeAction(std::initializer_list<const char*> animNames, std::initializer_list<const char*> standby = {})
    {
        T* action = Make<T>(nullptr, &package);
        for (const char* name : animNames)
            action->anims.Push(N(name));
        for (const char* name : standby)
            action->standbyAnims.Push(N(name));
        return action;
    }

    static KName N(const char* text) { return KName::FromText(text); }

    TempFolder folder;
    std::filesystem::path previousFolder;
    KEngine engine;
    KEngine* previousEngine { nullptr };
    KClient client;
    KPackage levelPackage { "lvl" };
    KPackage package { "pkg" };
    KLevel* level { nullptr };
};
