// The sample installation's data tables, loaded by the game engine as the
// client loads them at login: in a copy of sample/, with the table key the
// server's two key messages make of the installation's setting.

#include "CharInfoTable.h"
#include "EntryTable.h"
#include "GameCoreTestSupport.h"
#include "GameTables.h"
#include "KClass.h"
#include "KClient.h"
#include "KConfig.h"
#include "KFileHelpers.h"
#include "KGeom.h"
#include "KGeometryClasses.h"
#include "KLog.h"
#include "KObjectManager.h"
#include "KPlatform.h"
#include "KSkelMesh.h"
#include "KTableFile.h"
#include "KUnit.h"
#include "PackageTesting.h"
#include "ProfessionTables.h"
#include "QuestTables.h"
#include "ServerListState.h"
#include "TableFileKey.h"
#include "TempFolder.h"
#include "UnitDispTable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The sample server's key messages, as it sends them after the login request.
const std::vector<uint8_t> kSamplePermutation = { 5, 12, 0, 9, 3, 14, 7, 1, 10, 4, 15, 2, 8, 13, 6, 11 };
const std::vector<uint8_t> kSampleKeyBytes = { 2, 0x5a, 7, 0xc3, 11, 0x19, 14, 0xe0 };

void DeliverToServerList(MessageHandler handler, uint16_t id, const std::vector<uint8_t>& fields)
{
    std::vector<uint8_t> body = MessageBody(id);
    body.insert(body.end(), fields.begin(), fields.end());
    NetMessageReader reader(body.data(), int32_t(body.size()));
    handler(GetClientStateAt(CS_ServerList), reader);
}

// The classes whose settings the sample's ClassConfig gives.
void RebuildSampleEngineDefaults()
{
    KArray<KClass*> classes;
    for (KClass* set : { &KGameEngine::StaticClass(), &KClient::StaticClass(), &KPawn::StaticClass(),
                         &KUnit::StaticClass() })
        classes.Push(set);
    RebuildClassDefaults(classes);
}

// Lines of the log that report an error or a failure, whatever the case.
std::vector<std::string> FailureLines(const std::string& log)
{
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        for (const char* word : { "err", "fail", "missing", "cannot", "bad " }) {
            if (lower.find(word) != std::string::npos) {
                found.push_back(line);
                break;
            }
        }
    }
    return found;
}

class SampleTables : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        memcpy(savedKey.data(), TableFileKey, savedKey.size());
        // The mesh a display row names is found by its class.
        RegisterGeometryClasses();
        FinishClassRegistry();
        std::filesystem::copy(SAMPLE_DIR, folder.Path(), std::filesystem::copy_options::recursive);
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        savedPackageRoot = PkgRootDir;
        // As the installation's [ObjectMgr] section says.
        PkgRootDir = "Packages";
        ClsCfgDir = "ClassConfig";
        ClsCfgExt = "ini";
        RebuildSampleEngineDefaults();
        engine = Cast<KGameEngine>(CreateObject(&KGameEngine::StaticClass(), nullptr, nullptr, nullptr));
    }
    void TearDown() override
    {
        ::ResetGameData();
        FreeUnitDispIdTable();
        if (engine)
            DeleteObject(engine, ClearReferences::Yes, RemoveFromPackage::No);
        // The display rows opened the world's packages in this copy of the
        // sample, which goes with the test.
        CloseAllPackages();
        ClsCfgDir.Clear();
        PkgRootDir = savedPackageRoot;
        RebuildSampleEngineDefaults();
        FreeConfigCache();
        std::filesystem::current_path(previousFolder);
        memcpy(TableFileKey, savedKey.data(), savedKey.size());
        GameCoreTest::TearDown();
    }

    // The key from the installation's setting, then the two messages through
    // the server list state's own handlers.
    void TakeSessionKey()
    {
        ASSERT_TRUE(LoadTableFileKey("Talvor.ini"));
        DeliverToServerList(OnKeyTablePermute, MSG_TableKeyPermute, kSamplePermutation);
        DeliverToServerList(OnKeyTableSet, MSG_TableKeySet, kSampleKeyBytes);
    }

    // LoadGameTables with the log open; what the log holds afterwards.
    std::string LoadWithLog()
    {
        OpenLogFile();
        engine->LoadGameTables();
        CloseLogFile();
        return folder.Read(std::string(GetModuleBaseName()) + ".ef");
    }

    std::array<uint8_t, kTableFileKeySize> savedKey {};
    std::filesystem::path previousFolder;
    KString savedPackageRoot;
    TempFolder folder;
    KGameEngine* engine { nullptr };
};

TEST_F(SampleTables, LoginLoadFillsTheSessionsRecordsWithoutAnErrorLine)
{
    ASSERT_NE(engine, nullptr);
    TakeSessionKey();
    // The quest table comes only enciphered.
    ASSERT_EQ(folder.Read("Table/Quest.csv"), "<missing>");
    ASSERT_NE(folder.Read("Table/Quest.tbl"), "<missing>");

    const std::string log = LoadWithLog();
    EXPECT_EQ(FailureLines(log), std::vector<std::string> {}) << log;
    EXPECT_TRUE(engine->tablesLoaded);

    // The enciphered quest table decoded under the session's key.
    const QuestInfo* quest = GetQuestInfo(1);
    ASSERT_NE(quest, nullptr);
    EXPECT_STREQ(quest->name.Text(), "A walk in the vale");
    ASSERT_NE(GetQuestDesc(1, 0), nullptr);
    EXPECT_STREQ(GetQuestDesc(1, 0)->Text(), "Walk to the old mill by the water.");

    // The hero and the two NPCs, the hero with hair 1 and head 1.
    for (int32_t id : { 1, 2, 3 })
        EXPECT_NE(FindUnitDispInfo(id), nullptr) << id;
    const UnitDispInfo* hero = FindUnitDispInfo(1);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->walkAnims.stand, KName::FromText("stand"));
    EXPECT_EQ(hero->walkAnims.front, KName::FromText("run"));
    ASSERT_NE(FindHairPart(1, 1), nullptr);
    EXPECT_EQ(FindHairPart(1, 1)->sec_name0, KName::FromText("Hair1"));
    ASSERT_NE(FindHeadPart(1, 1), nullptr);
    EXPECT_EQ(FindHeadPart(1, 1)->sec_name, KName::FromText("Head1"));
    // The mesh comes with the world's packages: named by the row, and the
    // object itself wherever its package is there.
    KTableFile displays("Table\\UnitDisplay", ',', false);
    ASSERT_GE(displays.RowCount(), 1);
    EXPECT_EQ(displays.GetInt(0, "id"), 1);
    EXPECT_STREQ(displays.GetText(0, "geom"), "SampleHero.Hero");
    KString packageFolder;
    if (FindFileRecursive("Packages", "SampleHero", packageFolder, true)) {
        ASSERT_NE(hero->geom, nullptr);
        EXPECT_STRCASEEQ(hero->geom->name.Text(), "SampleHero.Hero");
        EXPECT_NE(hero->geom->AsSkelMesh(), nullptr);
    }

    // What the selection shows of profession 1, and what creation offers.
    ASSERT_NE(ProList.at(1), nullptr);
    EXPECT_STREQ(ProList.at(1)->name.Text(), "Wayfarer");
    EXPECT_EQ(GetCharInfoDisplayId(1, CIS_Male), 1);
    EXPECT_STREQ(GetNpcName(2).Text(), "Vale Warden");
    EXPECT_STREQ(GetNpcName(3).Text(), "Miller Bran");
}

// The first load leaves every plain table enciphered beside it; a second
// run of the client reads those and finds the same records.
TEST_F(SampleTables, ASecondLoginReadsTheTablesTheFirstWrote)
{
    ASSERT_NE(engine, nullptr);
    TakeSessionKey();
    LoadWithLog();
    for (const char* written : { "Table/UnitDisplay.tbl", "Table/HeroHair.tbl", "Table/Entry.tbl", "Table/QuestDesc.tbl" })
        EXPECT_NE(folder.Read(written), "<missing>") << written;
    ::ResetGameData();
    FreeUnitDispIdTable();
    for (const char* plain : { "Table/UnitDisplay.csv", "Table/HeroHair.csv", "Table/Entry.csv", "Table/QuestDesc.csv" })
        std::filesystem::remove(folder.Path(plain));

    const std::string log = LoadWithLog();
    EXPECT_EQ(FailureLines(log), std::vector<std::string> {}) << log;
    ASSERT_NE(GetQuestInfo(1), nullptr);
    EXPECT_STREQ(GetQuestInfo(1)->name.Text(), "A walk in the vale");
    ASSERT_NE(FindHairPart(1, 1), nullptr);
    EXPECT_EQ(FindHairPart(1, 1)->sec_name0, KName::FromText("Hair1"));
    EXPECT_STREQ(GetNpcName(2).Text(), "Vale Warden");
    ASSERT_NE(GetQuestDesc(1, 0), nullptr);
}

// Each display row as the game shows it: the unit's location is the middle
// of its cylinder, which rests on the floor, so the mesh drawn from there
// must have its feet at the cylinder's bottom and its head at the top. The
// names over heads stand at the top, the selection's labels above it, the
// combat numbers start there, and the play camera looks at the head.
TEST_F(SampleTables, EveryDisplayDrawsItsFiguresFeetOnTheFloorItsCylinderRestsOn)
{
    ASSERT_NE(engine, nullptr);
    TakeSessionKey();
    LoadWithLog();
    for (int32_t id : { 1, 2, 3 }) {
        SCOPED_TRACE(id);
        UnitDispInfo* display = FindUnitDispInfo(id);
        ASSERT_NE(display, nullptr);
        KSkelMesh* mesh = display->geom ? display->geom->AsSkelMesh() : nullptr;
        ASSERT_NE(mesh, nullptr);
        const float s = display->scale;
        const float feet = (mesh->bBox.min.z + mesh->offset.z) * s;
        const float top = (mesh->bBox.max.z + mesh->offset.z) * s;
        EXPECT_NEAR(feet, -display->height * s, 0.01f) << "the feet at the bottom of the cylinder";
        EXPECT_NEAR(top, display->height * s, 0.01f) << "the head at its top";
        // Names go up by the height alone, the display's scale aside.
        EXPECT_NEAR(display->height, top, 0.1f) << "the name over the head";
        EXPECT_GT(display->nh, top) << "the selection's labels above the head";
        const float focus = 0.9f * display->height * s;
        EXPECT_GT(focus, top - 0.25f * (top - feet)) << "the play camera looks at the head";

        // A unit given the row keeps the row's cylinder once its mesh is on
        // (out of a level, as the display's load would put it on).
        display->loaded = true;
        auto* unit = Cast<KUnit>(CreateObject(&KUnit::StaticClass(), nullptr, nullptr, nullptr));
        ASSERT_NE(unit, nullptr);
        unit->SetDisplayId(uint32_t(id));
        unit->SetGeom(display->geom);
        EXPECT_EQ(unit->geom, display->geom);
        EXPECT_EQ(unit->bcHeight, display->height);
        EXPECT_EQ(unit->bcRadius, display->radius);
        unit->UpdateTransform();
        EXPECT_NEAR(unit->boundBox.min.z - unit->location.z, feet, 0.01f) << "the box the floor search sweeps";
        DeleteObject(unit, ClearReferences::Yes, RemoveFromPackage::No);
        display->loaded = false;
    }
}

// What a real installation's class settings give and the sample once
// lacked: units that walk and turn, and a play camera that starts behind the
// player, zooms out no farther than its limit and turns with a drag.
TEST_F(SampleTables, TheClassSettingsGiveUnitsTheirPaceAndTheCameraItsDistances)
{
    ASSERT_NE(engine, nullptr);
    auto* unit = Cast<KUnit>(CreateObject(&KUnit::StaticClass(), nullptr, nullptr, nullptr));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->walkSpeedS, 1.5f);
    EXPECT_EQ(unit->backSlowly, 0.5f);
    EXPECT_EQ(unit->turnSpeed, 32768.0f) << "a half turn a second";
    EXPECT_GT(unit->interval, 0.0f);
    EXPECT_TRUE(unit->useBCylinder) << "a unit collides as its display's cylinder, not as its mesh's box";
    DeleteObject(unit, ClearReferences::Yes, RemoveFromPackage::No);

    auto* client = Cast<KClient>(CreateObject(&KClient::StaticClass(), nullptr, nullptr, nullptr));
    ASSERT_NE(client, nullptr);
    // The camera starts at half of curCamDist, in front of the wheel's limit.
    EXPECT_EQ(client->curCamDist, 16.0f);
    EXPECT_LE(client->camMinDist, client->camMediumDist);
    EXPECT_LE(client->camMediumDist, client->camMaxDist);
    EXPECT_LE(client->curCamDist / 2, engine->camCurDist);
    EXPECT_EQ(engine->camCurDist, client->camMaxDist);

    // The play camera at its start, level behind the hero (display 1's
    // cylinder, 0.95 up and down from his middle), looks at his head: the
    // whole hero shows above the chat window, whose top the layout puts at
    // (768 - 8 - 232) / 768 of the window's height, and fills more than a
    // tenth of it.
    const float distance = client->curCamDist / 2;
    const float halfView = std::tan(client->fov / 2 * std::numbers::pi_v<float> / 180);
    const float h = 0.95f;
    const float feetBelowFocus = 0.9f * h + h;
    const float feetDown = 0.5f + 0.5f * feetBelowFocus / distance / halfView;
    EXPECT_LT(feetDown, (768.0f - 8 - 232) / 768 - 0.01f) << "fractions of the window's height from its top";
    EXPECT_GT(0.5f * 2 * h / distance / halfView, 0.1f);
    DeleteObject(client, ClearReferences::Yes, RemoveFromPackage::No);
    // A drag across the 640-pixel window turns the play camera and the
    // viewer's orbit sideways by two camRotScale a pixel: more than a
    // quarter turn, less than a whole one.
    const float acrossTheWindow = 640 * 2 * engine->camRotScale;
    EXPECT_GT(acrossTheWindow, 16384.0f);
    EXPECT_LT(acrossTheWindow, 65536.0f);
    EXPECT_GT(engine->camZoomStep, 0.0f);
    EXPECT_GT(engine->camZoomSpeed, 0.0f);
}

// Without a name distance only the player would have a name over the head.
TEST_F(SampleTables, TheClassSettingsNameEveryUnitTheRadarShows)
{
    ASSERT_NE(engine, nullptr);
    EXPECT_GT(engine->radarRadius, 0.0f);
    EXPECT_GE(engine->nameShowDist, engine->radarRadius);
}

} // namespace
