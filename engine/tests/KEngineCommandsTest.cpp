// The engine's own commands: quitting, levels, swapping the controller,
// flights, statistics and what falls through to the engine system.
#include "EngineTesting.h"

#include "KCineController.h"
#include "KExecHandler.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KPlatform.h"
#include "KResourceTools.h"
#include "KStats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// A controller of another kind to swap in.
class TestOtherController : public KController {
    K_CLASS(TestOtherController, KController)
public:
    // Records the call and does not run the base Init, so the switch tests see just this event
    // from the new controller.
    bool Init() override
    {
        EngineEvents().push_back("other init");
        return true;
    }
};
K_IMPLEMENT_CLASS(TestOtherController, "Zenthor", nullptr)

namespace {

using Events = std::vector<std::string>;

class EngineCommandTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Calling StaticClass brings the class into being, and the registry is finished after it,
        // so that chgCtrl can find it by name.
        TestOtherController::StaticClass();
        FinishClassRegistry();
        engine = StartEngine();
        // The start-up writes events too; clearing them lets each test compare the list from
        // empty.
        EngineEvents().clear();
    }

    KEngine* engine { nullptr };
};

} // namespace

// Commands without a usable argument are handled and change nothing.
TEST_F(EngineCommandTest, CommandsWithoutAUsableArgumentDoNothing)
{
    KController* controller = engine->controller;
    // The arguments fail in different ways: missing, naming nothing, or naming something of the
    // wrong kind, such as the client object for a flight or TestClient for a controller. Each is
    // still reported as handled.
    for (const char* command : { "loadLevel", "cine", "cine films.nothing", "cine none.KCLIENT", "exportMeshToObj",
                                 "exportMeshToObj films.nothing", "chgCtrl", "chgCtrl NoSuchClass",
                                 "chgCtrl TestClient" }) {
        EXPECT_TRUE(engine->Exec(command)) << command;
        EXPECT_EQ(engine->controller, controller) << command;
        EXPECT_EQ(engine->level, nullptr) << command;
    }
    EXPECT_TRUE(EngineEvents().empty());
}

TEST_F(EngineCommandTest, OtherTextsReachTheEngineSystem)
{
    // Command names are matched by exact case, so "Quit" is not "quit". After checkLevelActor and
    // its word, the rest decides the result: "init KEngine" is handled, "quit" is not and requests
    // nothing.
    const struct {
        const char* command;
        bool handled;
    } cases[] = {
        { "Quit", false },
        { "EXIT", false },
        { "loadlevel town", false },
        { "checkLevelActor word", false },
        { "checkLevelActor word init KEngine", true },
        { "checkLevelActor word quit", false },
        { "init KEngine", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine->Exec(c.command), c.handled) << c.command;
    EXPECT_FALSE(IsQuitRequested());
}

TEST_F(EngineCommandTest, QuitAndExitRequestAQuit)
{
    for (const char* command : { "quit", "exit" }) {
        // The command runs in a child process, so the quit request ends with it and cannot reach
        // later tests. The exit code carries the result back.
        EXPECT_EXIT(
            {
                bool handled = engine->Exec(command);
                ExitChild(handled && IsQuitRequested());
            },
            ::testing::ExitedWithCode(0), "")
            << command;
    }
}

TEST_F(EngineCommandTest, LoadLevelLoadsThePackagesLevel)
{
    KPackage* package = CreatePackage("town", "");
    ASSERT_NE(CreateObject(&TestLevel::StaticClass(), "KLEVEL", nullptr, package), nullptr);
    EXPECT_TRUE(RunCommand("loadLevel town"));
    EXPECT_NE(engine->level, nullptr);
}

TEST_F(EngineCommandTest, ChgCtrlToTheCurrentClassKeepsTheController)
{
    KController* controller = engine->controller;
    EXPECT_TRUE(RunCommand("chgCtrl KGameEngine"));
    EXPECT_TRUE(RunCommand("chgCtrl KController"));   // a class the controller derives from
    EXPECT_EQ(engine->controller, controller);
    EXPECT_TRUE(EngineEvents().empty());
}

TEST_F(EngineCommandTest, ChgCtrlHandsTheCameraToTheNewController)
{
    engine->controller->camLocation = KVector { 1, 2, 3 };
    engine->controller->camRotation = KRotator { 4, 5, 6 };
    EXPECT_TRUE(RunCommand("chgCtrl TestOtherController"));
    KController* other = engine->controller;
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(other->GetClass()->name.Text(), "TestOtherController");
    // The new controller bears the same object name as the old one, so the old one has to be gone
    // before the new one is made. The events show that order: exit first, then init.
    EXPECT_STREQ(other->name.Text(), "none.KCONTROLLER");
    EXPECT_EQ(other->client, engine->client);
    EXPECT_EQ(other->camLocation, (KVector { 1, 2, 3 }));
    EXPECT_EQ(other->camRotation.yaw, 5);
    EXPECT_EQ(EngineEvents(), (Events { "controller exit", "other init" }));
}

TEST_F(EngineCommandTest, ALaterSwitchWaitsForTheNextFrame)
{
    KController* controller = engine->controller;
    // This only notes the class. The controller stays usable for the rest of the frame, and the
    // switch happens in RunPendingControllerChange.
    engine->ChangeControllerLater(FindClassByName("TestOtherController"));
    EXPECT_EQ(engine->controller, controller);
    EXPECT_TRUE(EngineEvents().empty());
    engine->RunPendingControllerChange();
    ASSERT_NE(engine->controller, nullptr);
    EXPECT_STREQ(engine->controller->GetClass()->name.Text(), "TestOtherController");
    EXPECT_EQ(EngineEvents(), (Events { "controller exit", "other init" }));
    // Once only.
    KController* other = engine->controller;
    // The first run used up the request, so a second finds nothing to do.
    engine->RunPendingControllerChange();
    EXPECT_EQ(engine->controller, other);
}

TEST_F(EngineCommandTest, ANewControllerReplacingNoneKeepsItsOwnCamera)
{
    KController* old = engine->controller;
    old->camLocation = KVector { 1, 2, 3 };
    // The engine forgets the controller, but the object still exists under its name. That
    // separates the two conditions: the name must be free, and there must be a predecessor to copy
    // a camera from.
    engine->controller = nullptr;
    EXPECT_TRUE(RunCommand("chgCtrl TestOtherController"));
    // The old object still holds the name, so no new one could be made.
    EXPECT_EQ(engine->controller, nullptr);
    DeleteObject(old, ClearReferences::No, RemoveFromPackage::Yes);
    EXPECT_TRUE(RunCommand("chgCtrl TestOtherController"));
    ASSERT_NE(engine->controller, nullptr);
    // The old object stood at 1, 2, 3, but the engine no longer knew it, so nothing was copied.
    EXPECT_EQ(engine->controller->camLocation, (KVector { 0, 0, 0 }));
}

TEST_F(EngineCommandTest, CineStartsTheFlight)
{
    KPackage* films = CreatePackage("films", "");
    auto* flight = Cast<KCineController>(CreateObject(&KCineController::StaticClass(), "intro", nullptr, films));
    KController* game = engine->controller;
    EXPECT_TRUE(RunCommand("cine films.intro"));
    // The flight object itself becomes the controller, and the game's controller is remembered
    // beside it rather than deleted.
    EXPECT_EQ(engine->controller, flight);
    EXPECT_EQ(CineRememberedController, game);
}

TEST_F(EngineCommandTest, StatSwitchesTheDisplay)
{
    TheStats->RegisterCounters();
    bool before = TheStats->display;
    EXPECT_TRUE(RunCommand("stat"));
    EXPECT_NE(TheStats->display, before);
    EXPECT_TRUE(RunCommand("stat"));
    EXPECT_EQ(TheStats->display, before);
}

TEST_F(EngineCommandTest, ClearResDeletesFilesNoObjectUses)
{
    folder.Write("Resource/Texture/town/wall.ztx", "data");
    folder.Write("Resource/StaticMesh/town/rock.sm", "data");
    KPackage* town = CreatePackage("town", "");
    // An object named town.wall accounts for wall.ztx although it is a level and no texture: the
    // name decides, not the class. No object matches rock.sm, so that file alone is listed.
    ASSERT_NE(CreateObject(&TestLevel::StaticClass(), "wall", nullptr, town), nullptr);
    EXPECT_TRUE(RunCommand("clearRes"));
    EXPECT_EQ(folder.Read("clearRes.bat"), "del Resource\\StaticMesh\\town\\rock.sm\r\n");
}

TEST_F(EngineCommandTest, ChkallResWithNothingUsedDeletesEveryFile)
{
    folder.Write("Resource/SkelMesh/hero/hero.skem", "data");
    folder.Write("Resource/SkelMesh/hero/hero.anim", "data");
    EXPECT_TRUE(RunCommand("chkallRes"));
    // The mesh comes before its animation in both files, although plain name order would put .anim
    // first.
    EXPECT_EQ(folder.Read("allRes.txt"),
              "Resource\\SkelMesh\\hero\\hero.skem\r\nResource\\SkelMesh\\hero\\hero.anim\r\n");
    EXPECT_EQ(folder.Read("chkallRes.bat"),
              "del Resource\\SkelMesh\\hero\\hero.skem\r\ndel Resource\\SkelMesh\\hero\\hero.anim\r\n");
}

TEST_F(EngineCommandTest, CheckLevelListsUnloadedEntries)
{
    folder.Write("Packages/Level/notes.txt", "not a package");
    // The stray text file is not listed, but the report is still written, empty.
    EXPECT_TRUE(RunCommand("checkLevel"));
    EXPECT_EQ(folder.Read("checkLevel.txt"), "");
    EXPECT_TRUE(RunCommand("checkLevelActor word checkLevel"));
    EXPECT_TRUE(RunCommand("conversionTerrain town 1 2"));
}
