#include "EngineTesting.h"

#include "DeathTestChild.h"
#include "KCineController.h"
#include "KClass.h"
#include "KConfig.h"
#include "KEngineClasses.h"
#include "KLevelOps.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KPlatform.h"
#include "PackageTesting.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

void DeclareGameEngineDouble(KStruct& type)
{
    // Lists marker among the class's members, so it can be found by name.
    KMemberList<KGameEngine>(type).Add(&KGameEngine::marker, "marker");
}

std::string Number(float value)
{
    char text[32];
    // %g drops trailing zeros, so events read "client tick 0.5" or "client tick 1".
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

} // namespace

K_IMPLEMENT_CLASS(TestClient, "Zenthor", nullptr)
K_IMPLEMENT_CLASS(KGameEngine, "GAME", DeclareGameEngineDouble)
K_IMPLEMENT_CLASS(TestNotAClient, "Zenthor", nullptr)
K_IMPLEMENT_CLASS(TestLevel, "Zenthor", nullptr)

std::vector<std::string>& EngineEvents()
{
    static std::vector<std::string> events;
    return events;
}

bool TestClient::Init()
{
    EngineEvents().push_back("client init");
    return true;
}

bool TestClient::Exit()
{
    EngineEvents().push_back("client exit");
    return true;
}

void TestClient::Tick(float dt)
{
    EngineEvents().push_back("client tick " + Number(dt));
    // Logged before the controller is ticked, so the client's event comes ahead of anything that
    // tick causes.
    if (TheEngine && TheEngine->controller)
        TheEngine->controller->Tick(dt);
    // Counts up before comparing, so for a count that starts at 0 the default quitAfterTicks of 0
    // does not match, and 3 asks to quit during the third tick.
    if (++ticks == quitAfterTicks)
        RequestQuit(false);
}

bool TestClient::SetMode(int32_t width, int32_t height, bool fullScreen)
{
    EngineEvents().push_back("setMode " + std::to_string(width) + " " + std::to_string(height) + " "
                             + std::to_string(int(fullScreen)));
    return true;
}

bool KGameEngine::Init()
{
    // The event text shows whether the client was already set when this ran, which lets a test
    // check the startup order.
    EngineEvents().push_back(client ? "controller init with client" : "controller init");
    return initResult;
}

bool KGameEngine::Exit()
{
    EngineEvents().push_back("controller exit");
    return true;
}

void KGameEngine::Tick(float)
{
    // Only counted, not logged, so controller ticks do not appear among the events.
    ++ticks;
}

bool TestLevel::Init()
{
    EngineEvents().push_back("level init " + std::string(name.Text()));
    return initResult;
}

bool TestLevel::Exit()
{
    EngineEvents().push_back("level exit " + std::string(name.Text()));
    return true;
}

void TestLevel::Tick(float dt)
{
    EngineEvents().push_back("level tick " + Number(dt));
    // Runs after the event is logged, so whatever the hook does shows up behind the level's own
    // tick.
    if (onTick)
        onTick();
}

void RegisterEngineTestClasses()
{
    RegisterEngineClasses();
    TestClient::StaticClass();
    KGameEngine::StaticClass();
    TestNotAClient::StaticClass();
    TestLevel::StaticClass();
    FinishClassRegistry();
}

KLevelOps InstallTestLevelOps()
{
    // The test level stands behind the engine's incomplete KLevel: the
    // pointer only ever goes there and back.
    KLevelOps ops;
    // KLevel is incomplete here, so only a reinterpret_cast can make the pointer. asSystem must go
    // back to TestLevel first; the step from there to KEngineSystem is then an ordinary base
    // conversion.
    ops.asLevel = [](KObject* object) { return reinterpret_cast<KLevel*>(Cast<TestLevel>(object)); };
    ops.asSystem = [](KLevel* level) -> KEngineSystem* { return reinterpret_cast<TestLevel*>(level); };
    // A call for location 1, 2, 3 with wait set is logged as "stream 1 2 3 wait".
    ops.updateStreaming = [](KLevel*, const KVector& location, bool wait) {
        EngineEvents().push_back("stream " + Number(location.x) + " " + Number(location.y) + " "
                                 + Number(location.z) + (wait ? " wait" : " nowait"));
    };
    return InstallLevelOps(ops);
}

void EngineTest::SetUp()
{
    EngineEvents().clear();
    // These fields are static and would otherwise carry over from the test before.
    TestClient::quitAfterTicks = 0;
    KGameEngine::initResult = true;
    TestLevel::initResult = true;
    TestLevel::onTick = nullptr;
    InitNames();
    RegisterEngineTestClasses();
    auto fake = std::make_unique<plat::FakeClock>();
    // Taken before the move, which hands over ownership. The pointer is good only until TearDown
    // installs another clock.
    clock = fake.get();
    plat::InstallClock(std::move(fake));
    // Restarts the high-resolution clock on the fake one.
    GatherSystemInfo(nullptr);
    // The names must match the registered test classes, because starting the engine goes by this
    // config.
    folder.Write("main.ini", "[Zenthor]\r\nEngine=KEngine\r\nClient=TestClient\r\nController=KGameEngine\r\n");
    LoadMainConfig(folder.Path("main.ini").c_str());
    PkgRootDir = folder.Path().c_str();
    previousFolder = std::filesystem::current_path().string();
    std::filesystem::current_path(folder.Path());
    InstallTestLevelOps();
}

void EngineTest::TearDown()
{
    InstallLevelOps(KLevelOps {});
    TestLevel::onTick = nullptr;
    CineRememberedController = nullptr;
    // Objects go first, while the names needed to find them still exist; ShutdownNames therefore
    // comes last.
    DeleteEngineObjects();
    CloseAllPackages();
    std::filesystem::current_path(previousFolder);
    PkgRootDir.Clear();
    FreeConfigCache();
    plat::InstallClock(nullptr);
    // Called again after the clock was swapped, for the same reason as in SetUp.
    GatherSystemInfo(nullptr);
    ShutdownNames();
}

void EngineTest::ExitChild(bool ok)
{
    // Called by hand because the child ends on the next line and does not get back to the
    // framework's own TearDown. The status is 0 for success and 2 for failure.
    TearDown();
    EndDeathTestChild(ok ? 0 : 2);
}

void EngineTest::DeleteEngineObjects()
{
    // Cleared first so that nothing can reach the engine through the global while it is being
    // deleted. The engine goes last, after the controller and client, and names that are not found
    // are skipped, so a test that started nothing can call this too.
    TheEngine = nullptr;
    for (const char* fullName : { "none.KCONTROLLER", "none.KCLIENT", "none.KENGINE" }) {
        if (KObject* object = ObjectMap.FindValue(fullName))
            DeleteObject(object, ClearReferences::No, RemoveFromPackage::Yes);
    }
}

KEngine* EngineTest::StartEngine(bool noClient)
{
    (void)LoadEngineClass(noClient);
    // The load's own result is dropped; callers judge the start by the engine they get back.
    return TheEngine;
}
