#pragma once
// Engine systems for the tests of the engine object, the controllers and the
// start-up: a client, a level and the game's controller class that record
// their lifecycle calls in one list, and a fixture with a fake clock, a main
// configuration naming them and a package folder.
//
// The engine always makes its controller of the class named KGameEngine. The
// game library is not linked here, so a double of that name stands in, with
// the package and super class the game's own class has.

#include "KClient.h"
#include "KController.h"
#include "KEngine.h"
#include "KEngineSystem.h"

#include "TempFolder.h"
#include "PlatClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Vectors compared and printed in test expectations.
inline bool operator==(const KVector& first, const KVector& second)
{
    return first.Equals(second);
}
inline std::ostream& operator<<(std::ostream& out, const KVector& v)
{
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

// Every recorded call, in order ("client init", "level tick 0.5", ...).
std::vector<std::string>& EngineEvents();

class TestClient : public KClient {
    K_CLASS(TestClient, KClient)
public:
    bool Init() override;
    bool Exit() override;
    // Records, ticks the controller as the client does and requests a quit
    // after quitAfterTicks ticks (0: never).
    void Tick(float dt) override;
    // Records "setMode <width> <height> <full screen>".
    bool SetMode(int32_t width, int32_t height, bool fullScreen) override;

    static inline int32_t quitAfterTicks = 0;
    int32_t ticks { 0 };
};

class KGameEngine : public KController {
    K_CLASS(KGameEngine, KController)
public:
    bool Init() override;
    bool Exit() override;
    void Tick(float dt) override;

    static inline bool initResult = true;
    int32_t marker { 0 };
    int32_t ticks { 0 };
};

// A client of the wrong kind: an engine system but no KClient.
class TestNotAClient : public KEngineSystem {
    K_CLASS(TestNotAClient, KEngineSystem)
};

// The level as the engine sees it: an engine system behind KLevelOps.
class TestLevel : public KEngineSystem {
    K_CLASS(TestLevel, KEngineSystem)
public:
    bool Init() override;
    bool Exit() override;
    void Tick(float dt) override;

    static inline bool initResult = true;
    // Run inside every tick (a test moves the fake clock on there).
    static inline std::function<void()> onTick;
};

// Registers the doubles above and completes the class registry.
void RegisterEngineTestClasses();
// Makes TestLevel the level class and records streaming calls as
// "stream x y z wait"; returns the operations it replaced.
struct KLevelOps InstallTestLevelOps();

// Names, classes, a fake clock behind the high-resolution clock, a main
// configuration naming the doubles, a package folder, and a clean slate of
// engine objects afterwards.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The engine object made the way the start-up makes it.
    KEngine* StartEngine(bool noClient = false);
    // Ends a death test's child: exit code 0 when ok, else 2, after the
    // clean-up of TearDown, so the leak checker finds nothing left.
    [[noreturn]] void ExitChild(bool ok);
    // Deletes KENGINE, KCLIENT and KCONTROLLER (TearDown does it too).
    void DeleteEngineObjects();
    // Moves the fake clock on.
    void Advance(uint32_t milliseconds) { clock->Advance(milliseconds); }

    TempFolder folder;
    plat::FakeClock* clock { nullptr };
    std::string previousFolder;
};
