#pragma once
// A level of 4 x 4 sectors of 100 units in a package of its own, held by an
// engine object of the test's that stands in as the program's engine: what
// the states that show figures in a level (selection, creation, the actor
// viewer) are tested over.

#include "GameCoreTestSupport.h"
#include "GameSeams.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KName.h"
#include "KPackage.h"
#include "KUnitClasses.h"
#include "LevelTesting.h"
#include "MadeObjects.h"

class LevelHostTest : public GameCoreTest, protected MadeObjects {
protected:
    // The start of a fixture's SetUp; false when the level does not start.
    [[nodiscard]] bool StartHostLevel()
    {
        GameCoreTest::SetUp();
        InstallLevelActors(nullptr);
        RegisterLevelClasses(RegisterUnitClasses);
        previousEngine = TheEngine;
        TheEngine = &host;
        level = Make<KLevel>("KLEVEL", &levelPackage);
        if (!StartLevel(*level, 4, 100))
            return false;
        host.level = level;
        return true;
    }
    // The end of a fixture's TearDown.
    void StopHostLevel()
    {
        host.level = nullptr;
        host.client = nullptr;
        TheEngine = previousEngine;
        DeleteMade();
        ShutdownNames();
        GameCoreTest::TearDown();
    }

    KPackage levelPackage { "lvl" };
    KLevel* level { nullptr };
    KEngine host;
    KEngine* previousEngine { nullptr };
};
