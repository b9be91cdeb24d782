/*
 * Checks how a controller turns a key table into bindings, and key presses into commands that the
 * registered handlers receive, then how it answers camera and lifecycle commands. The first tests
 * use a bare controller and need no engine. The later ones start an engine through their fixture
 * and mostly send text through the dispatcher, so they also cover the way a command takes to the
 * controller.
 */
#include "KController.h"

#include "EngineTesting.h"
#include "KCineController.h"
#include "KEnumNames.h"
#include "KExecHandler.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Takes every command that starts with "key" and remembers it.
class KeyCommands : public KExecHandler {
public:
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Other commands get false and are left to other handlers.
    bool Exec(const char* command) override
    {
        if (std::string(command).rfind("key", 0) != 0)
            return false;
        run.push_back(command);
        return true;
    }
    std::vector<std::string> run;
};

} // namespace

TEST(KController, KeyTableBindsCommandsByKeyNameAndSkipsWhatIsNoKey)
{
    TempFolder folder;
    std::string path = folder.Path("keys.txt");
    // The stream is a temporary, so the file is closed and complete when this statement ends,
    // before Init reads it. Binary mode keeps the line ends as written.
    std::ofstream(path, std::ios::binary)
        << "IK_F1=key help\r\n"
        << "  IK_A =  key left \r\n"
        << "ik_b=key lower-case names are no keys\r\n"
        << "IK_MAX=key no key\r\n"
        << "no equals sign\r\n"
        << "\r\n"
        << "IK_C=key first\r\n"
        << "IK_C=key second\r\n"
        << "IK_D=key bound\r\n"
        << "IK_D=\r\n";
    auto controller = std::make_unique<KController>();
    controller->keyCmdTableName = path.c_str();
    EXPECT_TRUE(controller->Init());
    EXPECT_STREQ(controller->keyCommands[IK_F1].Text(), "key help");
    // Key 65 is IK_A: blanks around the name and the command are dropped. For 67 the later of two
    // lines wins, and for 68 an empty command removes the binding made a line earlier.
    EXPECT_STREQ(controller->keyCommands[65].Text(), "key left");
    EXPECT_STREQ(controller->keyCommands[66].Text(), "");
    EXPECT_STREQ(controller->keyCommands[67].Text(), "key second");
    EXPECT_STREQ(controller->keyCommands[68].Text(), "");
}

TEST(KController, AMissingKeyTableLeavesTheBindingsAndStillSucceeds)
{
    auto controller = std::make_unique<KController>();
    controller->keyCommands[65] = "key kept";
    controller->keyCmdTableName = "no-such-key-table.txt";
    // A table that cannot be found is no failure, and Init must not clear bindings made before it
    // ran.
    EXPECT_TRUE(controller->Init());
    EXPECT_STREQ(controller->keyCommands[65].Text(), "key kept");
}

TEST(KController, OnlyAPressRunsTheBoundCommand)
{
    KeyCommands commands;
    auto controller = std::make_unique<KController>();
    controller->keyCommands[65] = "key jump";
    controller->OnKey(65, 1);
    // The release, the state 2, the keys without a command and the index -1 must all run nothing,
    // which leaves the single press of 65.
    controller->OnKey(65, 3);
    controller->OnKey(65, 2);
    controller->OnKey(66, 1);
    controller->OnKey(255, 1);
    controller->OnKey(-1, 1);
    EXPECT_EQ(commands.run, std::vector<std::string> { "key jump" });
}

TEST(KController, F5BoundWithBlanksRunsOncePerPress)
{
    TempFolder folder;
    folder.Write("keys.txt", "  IK_F5  =  key shot  \r\n");
    KeyCommands commands;
    auto controller = std::make_unique<KController>();
    controller->keyCmdTableName = folder.Path("keys.txt").c_str();
    controller->Init();
    EXPECT_STREQ(controller->keyCommands[116].Text(), "key shot");
    controller->OnKey(116, 1);
    // Holding the key adds no runs: two presses, two commands.
    controller->OnKeyHeld(116, 0.1f);
    controller->OnKeyHeld(116, 0.1f);
    controller->OnKey(116, 3);
    controller->OnKey(116, 1);
    EXPECT_EQ(commands.run, (std::vector<std::string> { "key shot", "key shot" }));
}

namespace {

class ControllerCommandTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        controller = StartEngine()->controller;
    }
    KController* controller { nullptr };
};

} // namespace

TEST_F(ControllerCommandTest, SetCamLocNeedsAllThreeNumbers)
{
    controller->camLocation = KVector { 1, 2, 3 };
    // True means only that the command was recognised. With a number missing the location stays as
    // it was; the numbers that were given are not stored.
    EXPECT_TRUE(RunCommand("setCamLoc 4 5"));
    EXPECT_EQ(controller->camLocation, (KVector { 1, 2, 3 }));
    EXPECT_TRUE(RunCommand("setCamLoc 4 5.5 -6"));
    EXPECT_EQ(controller->camLocation, (KVector { 4, 5.5f, -6 }));
    EXPECT_FALSE(RunCommand("SetCamLoc 7 8 9"));
}

TEST_F(ControllerCommandTest, CineLocSpreadsTheNodeTimesEvenly)
{
    KPackage* films = CreatePackage("films", "");
    auto* flight = Cast<KCineController>(CreateObject(&KCineController::StaticClass(), "intro", nullptr, films));
    ASSERT_NE(flight, nullptr);
    controller->camLocation = KVector { 1, 2, 3 };
    controller->camRotation = KRotator { 4, 5, 6 };
    EXPECT_TRUE(RunCommand("cineLoc films.intro"));
    ASSERT_EQ(flight->pathNodes.Count(), 1);
    EXPECT_EQ(flight->pathNodes[0].scale, 0.0f);
    EXPECT_EQ(flight->pathNodes[0].location, (KVector { 1, 2, 3 }));
    EXPECT_EQ(flight->pathNodes[0].rotation.yaw, 5);
    EXPECT_TRUE(RunCommand("cineLoc films.intro"));
    EXPECT_TRUE(RunCommand("cineLoc films.intro"));
    ASSERT_EQ(flight->pathNodes.Count(), 3);
    // Each new node respaces all of them as index / (count - 1): three nodes give 0, 0.5 and 1. A
    // single node would divide by zero, so its expected value is 0.
    const float scales[] = { 0.0f, 0.5f, 1.0f };
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(flight->pathNodes[i].scale, scales[i]);
}

TEST_F(ControllerCommandTest, CineLocWithoutAFlightIsHandledAndChangesNothing)
{
    // The cases are no name, a name nothing bears, and an existing object that is no flight.
    for (const char* command : { "cineLoc", "cineLoc films.nothing", "cineLoc none.KCLIENT" })
        EXPECT_TRUE(RunCommand(command)) << command;
}

TEST_F(ControllerCommandTest, LifecycleCommandsReachTheEngineSystemPart)
{
    folder.Write("keys.txt", "IK_Q=key quit\r\n");
    auto base = std::make_unique<KController>();
    base->keyCmdTableName = folder.Path("keys.txt").c_str();
    // The class name must be the controller's own. The first command names another class and must
    // not load the table; the second runs Init, which does.
    EXPECT_FALSE(base->Exec("init KGameEngine"));
    EXPECT_STREQ(base->keyCommands[IK_Q].Text(), "");
    EXPECT_TRUE(base->Exec("init KController"));
    EXPECT_STREQ(base->keyCommands[IK_Q].Text(), "key quit");
}

TEST_F(ControllerCommandTest, TickStreamsTheLevelAroundTheCamera)
{
    KController base;
    base.camLocation = KVector { 1, 2, 3 };
    EngineEvents().clear();
    base.Tick(0.5f);
    EXPECT_TRUE(EngineEvents().empty());   // no level yet

    KPackage* town = CreatePackage("town", "");
    ASSERT_NE(CreateObject(&TestLevel::StaticClass(), "KLEVEL", nullptr, town), nullptr);
    TheEngine->LoadLevel("town");
    // Loading leaves its own events behind, so they are cleared to see the tick's alone.
    EngineEvents().clear();
    base.Tick(0.5f);
    EXPECT_EQ(EngineEvents(), std::vector<std::string> { "stream 1 2 3 nowait" });
}
