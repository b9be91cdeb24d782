// The client's console commands: display mode, texture memory and the map
// shot of the level in square blocks.
#include "EngineTesting.h"

#include "KExecHandler.h"
#include "KLevelOps.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "RecordingRenderDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// Starts a real engine for each test and keeps its client, so that commands run the way the
// console runs them. The device stays null until PrepareLevel makes one, which lets a test run a
// command first without a level and then with one.
class ClientCommandTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The recording device's class is asked for before FinishClassRegistry, so that it is
        // known by the time the registry is closed and the engine starts.
        RecordingRenderDevice::StaticClass();
        FinishClassRegistry();
        client = StartEngine()->client;
        // Start-up leaves events of its own. They are dropped here so that a test can compare the
        // whole list with what its commands caused.
        EngineEvents().clear();
    }

    void TearDown() override
    {
        // Only tests that called PrepareLevel have a device. It goes before the base class takes
        // the engine down.
        if (device)
            DeleteObject(device, ClearReferences::No, RemoveFromPackage::Yes);
        EngineTest::TearDown();
    }

    // An 8 x 8 level of 100-unit sectors with a render device to draw it.
    RecordingRenderDevice* PrepareLevel()
    {
        // InstallLevelOps returns the set it replaces, so installing an empty set is the way to
        // read the current one. The two hooks below are then changed in that copy and the copy is
        // installed, which keeps the other hooks as they were.
        KLevelOps ops = InstallLevelOps(KLevelOps {});
        ops.getGrid = [](KLevel*, int32_t& width, int32_t& length, float& sectorSize) {
            width = 8;
            length = 8;
            sectorSize = 100;
        };
        // The height grows with x and y, so the highest sector of a block is the one with the
        // largest x and y.
        ops.sectorTop = [](KLevel*, int32_t x, int32_t y) { return float(x + y); };
        InstallLevelOps(ops);
        KPackage* package = CreatePackage("town", "");
        EXPECT_NE(CreateObject(&TestLevel::StaticClass(), "KLEVEL", nullptr, package), nullptr);
        TheEngine->LoadLevel("town");
        device = Cast<RecordingRenderDevice>(
            CreateObject(&RecordingRenderDevice::StaticClass(), nullptr, nullptr, nullptr));
        device->SetRes(client);
        client->renderDevice = device;
        EngineEvents().clear();
        return device;
    }

    static int Shots(const RecordingRenderDevice& device)
    {
        int shots = 0;
        // The comparison yields 0 or 1, so the sum counts the calls that are exactly "Exec shot".
        for (const KString& call : device.calls)
            shots += call == "Exec shot";
        return shots;
    }

    KClient* client { nullptr };
    RecordingRenderDevice* device { nullptr };
};

} // namespace

TEST_F(ClientCommandTest, SetResNeedsAllThreeArguments)
{
    // Full screen starts as true so that a refused command which still wrote the flag would be
    // noticed. Both refused texts count as handled: one lacks two arguments, the other has a third
    // that is no truth value.
    client->isFullScr = true;
    EXPECT_TRUE(RunCommand("setRes 1024"));
    EXPECT_TRUE(RunCommand("setRes 1024 768 maybe"));
    EXPECT_TRUE(client->isFullScr);
    EXPECT_TRUE(EngineEvents().empty());
    EXPECT_TRUE(RunCommand("setRes 1024 768 false"));
    EXPECT_FALSE(client->isFullScr);
    EXPECT_EQ(EngineEvents(), Events { "setMode 1024 768 0" });
    // Command names are matched with their case, so this spelling is not handled.
    EXPECT_FALSE(RunCommand("SETRES 800 600 true"));
}

TEST_F(ClientCommandTest, QueriesAreHandledAndOtherTextsReachTheEngineSystem)
{
    EXPECT_TRUE(client->Exec("getTexMem"));
    EXPECT_TRUE(client->Exec("clacTerHeight"));
    EXPECT_TRUE(EngineEvents().empty());
    EXPECT_TRUE(client->Exec("init TestClient"));
    EXPECT_EQ(EngineEvents(), Events { "client init" });
    EXPECT_FALSE(client->Exec("init KClient"));
}

TEST_F(ClientCommandTest, ShotMapIsRefusedWithoutABlockSizeOrALevel)
{
    // No level is loaded yet, so even the valid block size 4 x 4 sectors or smaller has nothing to
    // photograph. The command still reports itself as handled.
    for (const char* command : { "shotMap 2", "shotMap" })
        EXPECT_TRUE(RunCommand(command)) << command;
    RecordingRenderDevice* device = PrepareLevel();
    for (const char* command : { "shotMap", "shotMap 0", "shotMap -3", "shotMap x" })
        EXPECT_TRUE(RunCommand(command)) << command;
    EXPECT_EQ(Shots(*device), 0);
    EXPECT_TRUE(EngineEvents().empty());
    EXPECT_EQ(client->camProjType, CPT_Perspective);
}

TEST_F(ClientCommandTest, ShotMapTakesOnePicturePerBlock)
{
    RecordingRenderDevice* device = PrepareLevel();
    EXPECT_TRUE(RunCommand("shotMap 4"));
    // Blocks of 4 sectors on an 8 x 8 level give 2 x 2 = 4 pictures.
    EXPECT_EQ(Shots(*device), 4);
    EXPECT_EQ(EngineEvents().front(), "setMode 512 512 0");
    EXPECT_EQ(client->camProjType, ECameraProjectionType(1));
    // The zoom is world units per pixel: a block is 4 x 100 = 400 units wide on 512 pixels, which
    // is 0.78125.
    EXPECT_FLOAT_EQ(client->orthoZoom, 4 * 100 / 512.0f);
    // The last block: centre (0 + 2) x 100 both ways, its highest sector 3 + 3.
    KController* controller = TheEngine->controller;
    EXPECT_EQ(controller->camLocation, (KVector { 200, 200, 6 }));
    // The cursor is hidden for the pictures and shown again after them.
    std::vector<std::string> cursorAndShots;
    for (const KString& call : device->calls)
        if (call == "Exec shot" || std::string(call.Text()).rfind("ShowCursor", 0) == 0)
            cursorAndShots.push_back(call.Text());
    // One call hides the cursor, four take the pictures and one shows the cursor again.
    ASSERT_EQ(cursorAndShots.size(), 6u);
    EXPECT_EQ(cursorAndShots.front(), "ShowCursor 0");
    EXPECT_EQ(cursorAndShots.back(), "ShowCursor 1");
}

TEST(MapShot, FirstBlockOfAnEightByEightLevelIsLabelledRowByRow)
{
    std::vector<int32_t> labels;
    // The block starts at -4, -4 because sectors are counted from the middle of the level, while
    // labels count from its corner. Row 1, column 2 is therefore 1 x 8 + 2 = 10.
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c)
            labels.push_back(MapShotSectorNumber(-4, -4, r, c, 8));
    std::vector<int32_t> expected { 0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27 };
    EXPECT_EQ(labels, expected);
}
