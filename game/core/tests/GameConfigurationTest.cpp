/*
 * Checks how a KGameEngine gets its values from a class file, and that the engine's properties,
 * the game structs and the enum name lists keep their declared order and size. The configuration
 * tests write a class file into a temp folder, rebuild the class defaults from it and only then
 * create an engine, which starts from those defaults. Objects the file refers to are made first,
 * since a name without an object gives null. The class file folder and the defaults are shared by
 * all tests, so the fixture puts them back after each one.
 */
#include "GameStructs.h"
#include "KCameraPathNode.h"
#include "KClass.h"
#include "KGameEngine.h"
#include "KFileArchive.h"
#include "KGeom.h"
#include "KObjectManager.h"
#include "KObjectText.h"
#include "KTexture.h"
#include "KUnitAction.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads in binary mode, so line ends arrive just as they are stored. A file that cannot be opened
// gives an empty string and no error of its own.
std::string ReadFixture(const char* name)
{
    std::ifstream file(std::string(TEST_FIXTURES_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Splits a fixture into its non-empty lines, whichever line ends it was saved with: "a\r\n\r\nb"
// gives "a" and "b".
std::vector<std::string> FixtureLines(const char* name)
{
    std::vector<std::string> lines;
    std::istringstream text(ReadFixture(name));
    for (std::string line; std::getline(text, line);) {
        // getline stops at the line feed and leaves the carriage return. It is removed before the
        // test for emptiness, or a blank line would count as a line holding one character.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// Rebuilds the defaults of the engine class alone, using whatever ClsCfgDir and ClsCfgExt say at
// that moment. Both have to be set, or the folder cleared, before the call.
void RebuildEngineDefaults()
{
    KArray<KClass*> classes;
    classes.Push(&KGameEngine::StaticClass());
    RebuildClassDefaults(classes);
}

// Loads the engine's class file from a temp folder (or none), and puts the
// file-less defaults back afterwards for the other tests.
class GameConfigurationTest : public ::testing::Test {
protected:
    // The folder is cleared before the rebuild; otherwise the test's values would be read again
    // and stay in the defaults.
    void TearDown() override
    {
        for (KObject* object : made)
            DeleteObject(object, ClearReferences::Yes, RemoveFromPackage::No);
        ClsCfgDir.Clear();
        RebuildEngineDefaults();
    }

    // The file is named after the class, with the extension set in ClsCfgExt. Call this before
    // NewEngine, as the engine takes its values from the defaults when it is created.
    void LoadDefaults(const std::string& text)
    {
        folder.Write("KGameEngine.ini", text);
        ClsCfgDir = folder.Path().c_str();
        ClsCfgExt = "ini";
        RebuildEngineDefaults();
    }

    // Makes an object that a class file can refer to by its full name, such as "fx.lootFx". The
    // fixture deletes it in TearDown, so tests must not.
    KObject* Named(KClass* cls, const char* fullName)
    {
        KObject* object = AllocObject(cls, fullName, nullptr);
        made.push_back(object);
        return object;
    }

    // Creates the engine as a managed object and not on the stack, so that it starts from the
    // class defaults. TearDown deletes it.
    KGameEngine* NewEngine()
    {
        auto* engine = Cast<KGameEngine>(CreateObject(&KGameEngine::StaticClass(), nullptr, nullptr, nullptr));
        made.push_back(engine);
        return engine;
    }

    TempFolder folder;
    // Everything TearDown has to delete, in the order it was made.
    std::vector<KObject*> made;
};

} // namespace

TEST(GameEngineProperties, DeclaredInTheCheckedInOrderWithFlagsZeroButThePassword)
{
    std::vector<std::string> expected = FixtureLines("GameEngineProperties.txt");
    // Both counts are asserted, not just expected, because the loop indexes the expected names by
    // member number and must not run past either list.
    ASSERT_EQ(expected.size(), 254u);
    const KClass& cls = KGameEngine::StaticClass();
    ASSERT_EQ(cls.MemberCount(), 254);
    for (int32_t i = 0; i < cls.MemberCount(); ++i) {
        const KValueProperty* property = cls.Member(i);
        EXPECT_EQ(std::string(property->name.Text()), expected[size_t(i)]) << i;
        // The password is never written anywhere the object goes.
        uint32_t flags = expected[size_t(i)] == "password" ? uint32_t(PF_NotStored) : 0u;
        EXPECT_EQ(property->flags, flags) << property->name.Text();
    }
}

// Looks up each reference by name and compares the class it accepts by address, so a property
// bound to the wrong class is caught before a file is ever loaded.
TEST(GameEngineProperties, ReferencesAreBoundToTheirClasses)
{
    struct Case {
        const char* path;
        KClass* cls;
    };
    const Case cases[] = {
        { "lootEffect", &KGeom::StaticClass() },
        { "toolTailDefTex", &KTexture::StaticClass() },
        { "attackLoopAction", &KUnitAction::StaticClass() },
        { "prepareAction", &KUnitAction::StaticClass() },
        { "lootCursor", &KTexture::StaticClass() },
    };
    KGameEngine engine;
    for (const Case& c : cases) {
        KResolvedProperty found = ResolvePropertyPath(&engine, &KGameEngine::StaticClass(), c.path, false);
        ASSERT_TRUE(found.found) << c.path;
        // AsObjectProperty gives null for a property that is not a reference, so the pointer is
        // asserted before its class is read.
        const KObjectProperty* reference = found.property->AsValueProperty()->AsObjectProperty();
        ASSERT_NE(reference, nullptr) << c.path;
        EXPECT_EQ(&reference->ObjectClass(), c.cls) << c.path;
    }
}

TEST(GameEngineProperties, TheSampleFileNamesEveryPropertyButThePassword)
{
    std::vector<std::string> names = FixtureLines("GameEngineProperties.txt");
    std::vector<std::string> lines = FixtureLines("KGameEngine.ini");
    for (const std::string& name : names) {
        bool named = false;
        for (const std::string& line : lines) {
            // A key ends at the first "=", "." or "[", so members and array elements count for
            // their property: "chatLife=4" names chatLife, and a line starting with
            // "selectCharRots[" names selectCharRots. Without any of these the whole line is the
            // name.
            size_t end = line.find_first_of("=.[");
            named = named || line.substr(0, end) == name;
        }
        // Works in both directions: every other property must have a line, and the password must
        // have none.
        EXPECT_EQ(named, name != "password") << name;
    }
}

TEST_F(GameConfigurationTest, ValuesOfEveryKindComeFromTheClassFile)
{
    // These two exist before the file is loaded, because it refers to them by name; toolTailDefTex
    // below shows what a name without an object gives.
    KObject* loot = Named(&KGeom::StaticClass(), "fx.lootFx");
    KObject* attack = Named(&KUnitAction::StaticClass(), "actions.attackLoop");
    LoadDefaults(ReadFixture("KGameEngine.ini"));
    KGameEngine* engine = NewEngine();
    ASSERT_NE(engine, nullptr);

    EXPECT_EQ(engine->worldServerPort, 7001);
    EXPECT_FLOAT_EQ(engine->pingDelta, 30.0f);
    EXPECT_FLOAT_EQ(engine->radarRadius, 120.5f);
    EXPECT_STREQ(engine->magicCardTable.Text(), "Tables\\magicCardTable.tbl");
    EXPECT_STREQ(engine->ArenaScoreLevelTable.Text(), "Tables\\ArenaScoreLevelTable.tbl");
    EXPECT_STREQ(engine->uiDir.Text(), "UI\\");
    EXPECT_TRUE(engine->useVFSFirst);
    EXPECT_EQ(engine->lootEffect, static_cast<KGeom*>(loot));
    EXPECT_EQ(engine->attackLoopAction, static_cast<KUnitAction*>(attack));
    EXPECT_EQ(engine->vipEffect, nullptr);
    // No object of that name exists.
    EXPECT_EQ(engine->toolTailDefTex, nullptr);

    EXPECT_FLOAT_EQ(engine->selectCharCamLoc.x, 1.5f);
    EXPECT_FLOAT_EQ(engine->selectCharCamLoc.y, -2.25f);
    EXPECT_FLOAT_EQ(engine->selectCharCamLoc.z, 300.0f);
    ASSERT_EQ(engine->selectCharRots.Count(), 2);
    EXPECT_EQ(engine->selectCharRots[0].yaw, 16384);
    EXPECT_EQ(engine->selectCharRots[1].pitch, -512);
    EXPECT_EQ(engine->selectCharRots[1].yaw, 32768);
    EXPECT_EQ(engine->selectCharRots[1].roll, 7);

    ASSERT_EQ(engine->gcNpcList.Count(), 2);
    EXPECT_EQ(engine->gcNpcList[0].disId, 1201);
    ASSERT_EQ(engine->gcNpcList[0].destNode.Count(), 2);
    EXPECT_FLOAT_EQ(engine->gcNpcList[0].destNode[1].y, 20.0f);
    EXPECT_EQ(engine->gcNpcList[1].disId, 1202);
    // An entry may leave members out: the second NPC has an id but no nodes, and must not take
    // over those of the first.
    EXPECT_TRUE(engine->gcNpcList[1].destNode.IsEmpty());

    ASSERT_EQ(engine->frameColors.Count(), 1);
    EXPECT_FLOAT_EQ(engine->frameColors[0].frontGroundColor.r, 1.0f);
    EXPECT_FLOAT_EQ(engine->frameColors[0].frontGroundColor.a, 0.5f);
    EXPECT_FLOAT_EQ(engine->frameColors[0].backGroundColor.b, 0.25f);
    EXPECT_EQ(engine->lostFileErrNum, 20);
    ASSERT_EQ(engine->errMessages.Count(), 1);
    EXPECT_STREQ(engine->errMessages[0].Text(), "Too many files are missing.");
    // The sample file has no line for the password, so it stays empty.
    EXPECT_TRUE(engine->password.IsEmpty());
    EXPECT_TRUE(engine->mapInfos.IsEmpty());
}

TEST_F(GameConfigurationTest, MissingKeysLeaveZeroFalseNullAndEmpty)
{
    // A single key is given, so every other value checked below shows what a property holds when
    // the file does not mention it.
    LoadDefaults("chatLife=4\r\n");
    KGameEngine* engine = NewEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_FLOAT_EQ(engine->chatLife, 4.0f);
    // One missing file after start-up is then too many.
    EXPECT_EQ(engine->lostFileErrNum, 0);
    EXPECT_FLOAT_EQ(engine->pingDelta, 0.0f);
    EXPECT_FALSE(engine->IsInterBattle);
    EXPECT_EQ(engine->duelGeom, nullptr);
    EXPECT_TRUE(engine->skillTable.IsEmpty());
    EXPECT_TRUE(engine->selectCharLocs.IsEmpty());
    EXPECT_EQ(engine->createCharRot.yaw, 0);
}

TEST_F(GameConfigurationTest, ThePasswordIsReadableByNameButNeverExported)
{
    KGameEngine* engine = NewEngine();
    ASSERT_NE(engine, nullptr);
    // The user name is the control: finding "player7" in the output shows that strings are written
    // at all, so the missing password means something.
    engine->userName = "player7";
    KResolvedProperty found = ResolvePropertyPath(engine, engine->GetClass(), "password", false);
    ASSERT_TRUE(found.found);
    // The text goes through the property itself to the address found for it, which shows that the
    // password can still be set by name.
    found.property->FromText("Token|Secret9", found.address);
    EXPECT_STREQ(engine->password.Text(), "Token|Secret9");

    ObjectTextList list;
    list.entries.Push(ObjectTextEntry { KString("engine"), engine });
    KString text;
    ASSERT_TRUE(ExportObjectsText(list, text));
    // Find returns a position, or a negative number when the text does not occur.
    EXPECT_GE(text.Find("player7"), 0);
    EXPECT_LT(text.Find("Secret9"), 0);

    // Nor does the object's own stored form carry it.
    KMemoryWriter writer;
    engine->Serialize(writer);
    // The length is passed along because the stored form may contain zero bytes, which would
    // otherwise end the string too early.
    std::string bytes(reinterpret_cast<const char*>(writer.Bytes().Data()), size_t(writer.Bytes().Count()));
    EXPECT_NE(bytes.find("player7"), std::string::npos);
    EXPECT_EQ(bytes.find("Secret9"), std::string::npos);
}

TEST(GameStructs, LayoutsAndMembersInOrder)
{
    struct Case {
        KStruct* type;
        int32_t size;
        std::vector<std::string> members;
    };
    // The first two sizes come from sizeof, as those structs hold strings or arrays whose size
    // depends on the platform. The others are fixed: two colours of four 4-byte components make
    // 32, and seven 4-byte values make 28.
    const Case cases[] = {
        { &KStructTraits<KMapInfo>::Get(), int32_t(sizeof(KMapInfo)),
          { "lvlName", "mapScale", "mapUV", "width", "length", "maps" } },
        { &KStructTraits<KGCNpc>::Get(), int32_t(sizeof(KGCNpc)), { "disId", "destNode" } },
        { &KStructTraits<KChgFrameColor>::Get(), 32, { "frontGroundColor", "backGroundColor" } },
        { &KStructTraits<KCameraPathNode>::Get(), 28, { "scale", "location", "rotation" } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.type->ValueSize(), c.size) << c.type->name.Text();
        // Asserted so that the loop cannot index past the expected names.
        ASSERT_EQ(c.type->MemberCount(), int32_t(c.members.size())) << c.type->name.Text();
        for (int32_t i = 0; i < c.type->MemberCount(); ++i) {
            EXPECT_EQ(std::string(c.type->Member(i)->name.Text()), c.members[size_t(i)]);
            EXPECT_EQ(c.type->Member(i)->flags, 0u);
        }
    }
}

TEST(GameStructs, AnUnfilledMapInfoLeavesNoStorage)
{
    KStruct& type = KStructTraits<KMapInfo>::Get();
    auto raw = std::make_unique<unsigned char[]>(sizeof(KMapInfo));
    // Fills the storage with a non-zero pattern, so any member that Construct leaves unset would
    // show up as garbage and not pass as empty.
    std::memset(raw.get(), 0xCD, sizeof(KMapInfo));
    type.Construct(raw.get());
    auto* info = reinterpret_cast<KMapInfo*>(raw.get());
    EXPECT_TRUE(info->lvlName.IsEmpty());
    EXPECT_TRUE(info->maps.IsEmpty());
    EXPECT_EQ(info->maps.Capacity(), 0);
    // The buffer is only bytes to its owner, which frees the memory but runs no destructor, so the
    // struct has to be destroyed by hand first.
    type.Destruct(raw.get());
}

TEST(GameStructs, FilledMapInfosAreFreedWithTheirList)
{
    // Run under the address sanitizer, a leak here fails the program.
    KArray<KMapInfo> infos;
    // One element stays empty and the other gets a string and an array of its own, so Destroy has
    // to free the elements' storage as well as the list's.
    infos.Resize(2);
    infos[1].lvlName = "Town";
    infos[1].maps.Push(nullptr);
    infos.Destroy();
    EXPECT_EQ(infos.Capacity(), 0);
}

TEST(GameNameLists, SizesAndTheLastNames)
{
    struct Case {
        const KEnumNames& list;
        int32_t count;
        const char* first;
        const char* last;
    };
    // The fill functions run here, before the lists are read directly further down. Names count
    // from 0, so the last of 5 is at index 4 and the last of 9 at index 8.
    const Case cases[] = {
        { FillChatTypeNames(), 12, "CHAT_Yell", "CHAT_Rumour" },
        { FillShortcutKindNames(), 5, "SKT_None", "SKT_Max" },
        { FillSelectUnitTypeNames(), 9, "ESUT_EnemyMonster", "ESUT_Max" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.list.Count(), c.count);
        EXPECT_STREQ(c.list.Name(0), c.first);
        EXPECT_STREQ(c.list.Name(c.count - 1), c.last);
    }
    EXPECT_EQ(SKT_Names.IndexOf("SKT_Max"), 4);
    EXPECT_EQ(ESUT_Names.IndexOf("ESUT_Max"), 8);
    const KArray<const KEnumNames*>& lists = GameScriptNameLists();
    ASSERT_EQ(lists.Count(), 3);
    // Compared by address: the script lists must be the very objects filled above, in this order,
    // and not copies.
    EXPECT_EQ(lists[0], &CHAT_Names);
    EXPECT_EQ(lists[1], &SKT_Names);
    EXPECT_EQ(lists[2], &ESUT_Names);
}
