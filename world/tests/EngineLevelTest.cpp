// The engine loads, ticks and exits the real level class through the
// operations the world's registration installs.
#include "KEngine.h"
#include "KExecHandler.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KActor.h"
#include "KLevelOps.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPackage.h"

#include "LevelTesting.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Each test gets its own temporary folder as package root and its own engine, because the root,
// the package map and the names are global and would otherwise carry over.
class EngineLevelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterLevelClasses();
        PkgRootDir = folder.Path().c_str();
        engine = Cast<KEngine>(CreateObject(&KEngine::StaticClass(), nullptr, nullptr, nullptr));
    }

    void TearDown() override
    {
        DeleteObject(engine, ClearReferences::No, RemoveFromPackage::Yes);
        // Closing a package changes the map, so the loop takes begin() afresh each round instead
        // of stepping an iterator. It ends when the map is empty, which relies on ClosePackage
        // removing the entry.
        for (;;) {
            auto it = PackageMap.begin();
            if (it == PackageMap.end())
                break;
            ClosePackage(it->value);
        }
        PkgRootDir.Clear();
        ShutdownNames();
    }

    // A level package whose grid a level can start with.
    KLevel* MakeLevelPackage(const char* name)
    {
        KPackage* package = CreatePackage(name, "");
        auto* level = Cast<KLevel>(CreateObject(&KLevel::StaticClass(), "KLEVEL", nullptr, package));
        level->width = 2;
        level->length = 2;
        level->zoneSize = 1;
        return level;
    }

    TempFolder folder;
    KEngine* engine { nullptr };
};

} // namespace

TEST_F(EngineLevelTest, LevelsAreKnownToTheEngine)
{
    KLevel* level = MakeLevelPackage("town");
    EXPECT_EQ(AsLevel(level), level);
    EXPECT_EQ(LevelSystem(level), level);
    // The engine is an object but not a level, so the installed cast must answer null.
    EXPECT_EQ(AsLevel(engine), nullptr);
}

TEST_F(EngineLevelTest, LoadLevelTakesTheRealLevelAndItsCommands)
{
    KLevel* level = MakeLevelPackage("town");
    // The package was created as "town": here and with "TOWN" below the name differs only in case,
    // and both must lead to the level already in memory.
    engine->LoadLevel("Town");
    EXPECT_EQ(engine->level, level);
    EXPECT_TRUE(RunCommand("tick KLevel 0.1"));
    engine->LoadLevel("TOWN");
    EXPECT_EQ(engine->level, level);
}

// Nothing refers to a level's actors: loading the level loads its whole
// package, so that the level registers them.
TEST_F(EngineLevelTest, LoadLevelRegistersTheActorsOfItsSavedPackage)
{
    KLevel* level = MakeLevelPackage("field");
    KPackage* package = level->package;
    auto* post = Cast<KActor>(CreateObject(&KActor::StaticClass(), "post", nullptr, package));
    post->location = KVector { 0.25f, 0.5f, 0 };
    package->Save();
    // With the package closed, LoadLevel has to read the saved file. The pointers taken above are
    // not used after this, so the actor is looked up again by its full name.
    ClosePackage(package);

    engine->LoadLevel("Field");
    ASSERT_NE(engine->level, nullptr);
    auto* loaded = Cast<KActor>(ObjectMap.FindValue("field.post"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->level, engine->level);
    // The actor was saved with a location only. A count of 1 in the sector under that location
    // shows that loading registered it, and registered it once.
    EXPECT_EQ(engine->level->GetSectorAt(loaded->location)->actors.Count(), 1);
}

TEST_F(EngineLevelTest, CheckLevelListsActorsWithoutGeometry)
{
    // The report is written to the current directory and the package root below is relative, so
    // the test moves into the temporary folder and goes back at the end.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    PkgRootDir = "Packages";
    KPackage* package = CreatePackage("vale", "Level");
    ASSERT_NE(package, nullptr);
    auto* bare = Cast<KActor>(CreateObject(&KActor::StaticClass(), "bare", nullptr, package));
    auto* dressed = Cast<KActor>(CreateObject(&KActor::StaticClass(), "dressed", nullptr, package));
    // This geometry is the one difference that matters between the two actors: "dressed" must stay
    // out of the report.
    dressed->geom = Cast<KGeom>(CreateObject(&KStaticMesh::StaticClass(), "rock", nullptr, package));
    ASSERT_TRUE(bare && dressed && dressed->geom);
    // The level lists the packages whose files lie in the level folder.
    ASSERT_TRUE(package->SavePackageFile());
    EXPECT_TRUE(engine->Exec("checkLevel"));
    // The whole file is compared, so one line with the full object name and a CR LF ending is
    // expected, and nothing else.
    EXPECT_EQ(folder.Read("checkLevel.txt"), "vale.bare\r\n");
    std::filesystem::current_path(previous);
}
