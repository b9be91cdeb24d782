/*
 * Drives the object manager's text commands and checks their effect on the loaded objects, the
 * packages and the files they write. Run passes a line straight to ObjectManagerCommand, while
 * RunCommand offers it to other handlers first; a true result from Run says only that the keyword
 * was known, not that the command did anything. That is why the tests go on to look objects up in
 * ObjectMap through Find, or to compare the written text files through Read. Full names take the
 * form package.object, with none standing for no package.
 */
#include "KObjectManagerCommands.h"

#include "KExecHandler.h"
#include "KFactory.h"
#include "KObjectText.h"
#include "KPackageFile.h"
#include "ObjectTextTestTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Answers for TextMesh and remembers what it was asked.
class TextMeshFactory : public KFactory {
public:
    KObject* Import(const char* name, KObject* outer, KPackage* package, const char* argument) override
    {
        ++calls;
        lastArgument = argument;
        lastPackage = package;
        return CreateObject(&TextMesh::StaticClass(), name, outer, package);
    }
    const char* GetClassName() const override { return "TextMesh"; }

    int calls { 0 };
    std::string lastArgument;
    KPackage* lastPackage { nullptr };
};

class KObjectManagerCommandsTest : public ObjectTextFixture {
protected:
    static bool Run(const std::string& line) { return ObjectManagerCommand(line.c_str()); }

    template <typename T = TextActor>
    static T* Find(const char* fullName)
    {
        // The cast is unchecked, so the caller must name a T that fits the object; a name that is
        // not loaded gives null.
        return static_cast<T*>(ObjectMap.FindValue(fullName));
    }

    static int TestObjectCount()
    {
        int count = 0;
        // IsA also accepts derived classes, so a TextDoor counts as a TextActor; each object adds
        // one at most.
        for (const auto& node : ObjectMap)
            count += node.value->IsA(&TextActor::StaticClass()) || node.value->IsA(&TextMesh::StaticClass());
        return count;
    }

    // A package file under Packages\<folder>.
    KPackage* FilePackage(const char* name, const char* folder)
    {
        std::filesystem::create_directories(m_folder.Path(std::string("Packages/") + folder));
        KPackage* package = CreatePackage(name, folder);
        // An ASSERT would not compile here, since it returns without a value; after a failure the
        // caller gets the null package.
        EXPECT_NE(package, nullptr) << name;
        // A new package's file is first written by its save.
        if (package) {
            EXPECT_TRUE(package->SavePackageFile());
        }
        return package;
    }

    // The full names of the package's loaded objects of the class, in index
    // order, one line each.
    static std::string NamesInIndexOrder(KPackage* package, KClass* cls)
    {
        KArray<KObject*> loaded;
        package->GetObjects(loaded);
        std::string text;
        for (KObject* object : loaded) {
            if (object->IsA(cls))
                text += std::string(object->name.Text()) + "\r\n";
        }
        return text;
    }
};

} // namespace

TEST_F(KObjectManagerCommandsTest, KeywordsAreWholeCaseSensitiveTokens)
{
    struct Case {
        const char* line;
        bool handled;
    };
    // True stands for a known keyword, even with arguments missing or naming nothing. Blanks
    // before it are skipped, but its case and length must match: objlist and sets are refused.
    const Case cases[] = {
        { "set", true }, { "get", true }, { "new", true }, { "factory", true }, { "ref", true },
        { "refList", true }, { "delete", true }, { "import", true }, { "imports", true }, { "export", true },
        { "exportObj", true }, { "epo", true }, { "newPkg", true }, { "mnt", true }, { "save", true },
        { "objList", true }, { "objListPE a b c", true }, { "pkgList", true }, { "pkgObjList", true },
        { "clearLevelObjs", true }, { "pkgObjs", true }, { "delPkgObjs", true }, { "delBadPkg", true },
        { " \t new only", true }, { "new a NoSuchClass none", true }, { "set none.missing count 5", true },
        { "Set none.cam camLocation.x 5", false }, { "sets", false }, { "importsx", false },
        { "exportObjs", false }, { "objlist", false }, { "NEW a TextActor none", false }, { "", false },
        { "   ", false }, { "run", false },
    };
    // None of the lines is complete enough to act, so objects, drop list and output files must
    // stay as they were.
    int before = TestObjectCount();
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.line), c.handled) << c.line;
    EXPECT_EQ(TestObjectCount(), before);
    EXPECT_EQ(PackageDropList.Count(), 0);
    EXPECT_EQ(Read("aaa.txt"), "<missing>");
    EXPECT_EQ(Read("objlist.txt"), "<missing>");
    EXPECT_FALSE(ObjectManagerCommand(nullptr));
}

TEST_F(KObjectManagerCommandsTest, DispatcherOffersCommandsToHandlersFirst)
{
    struct TakesNew : KExecHandler {
        bool Exec(const char* command) override { return std::strncmp(command, "new ", 4) == 0; }
    };
    {
        // Constructing the handler is enough to have it offered commands, and leaving the block
        // ends that; the same line reaches the object manager afterwards.
        TakesNew handler;
        EXPECT_TRUE(RunCommand("new cam TextActor none"));
        EXPECT_EQ(Find("none.cam"), nullptr);
    }
    EXPECT_TRUE(RunCommand("new cam TextActor none"));
    EXPECT_NE(Find("none.cam"), nullptr);
    EXPECT_FALSE(RunCommand("unknown words"));
}

TEST_F(KObjectManagerCommandsTest, SetCallsBothEditNotificationsOnlyWithAValue)
{
    ASSERT_TRUE(RunCommand("new cam TextActor none"));
    TextActor* cam = Find("none.cam");
    ASSERT_NE(cam, nullptr);

    EXPECT_TRUE(Run("set none.cam camLocation.x 5"));
    EXPECT_FLOAT_EQ(cam->camLocation.x, 5.0f);
    EXPECT_EQ(cam->begins, 1);
    EXPECT_EQ(cam->ends, 1);

    // A missing value, an unknown component and a missing property: each line is handled, yet
    // neither notification may fire, or begins and ends would move past 1.
    for (const char* line : { "set none.cam camLocation.x", "set none.cam camLocation.w 7", "set none.cam" })
        EXPECT_TRUE(Run(line)) << line;
    EXPECT_FLOAT_EQ(cam->camLocation.x, 5.0f);
    EXPECT_EQ(cam->begins, 1);
    EXPECT_EQ(cam->ends, 1);
}

TEST_F(KObjectManagerCommandsTest, NewMakesOneObjectPerNameInTheNamedPackage)
{
    KPackage* dst = MemoryPackage("dst");
    EXPECT_TRUE(Run("new cam TextActor none"));
    TextActor* cam = Find("none.cam");
    ASSERT_NE(cam, nullptr);
    // The name is taken, so the command leaves the first object in place; the pointer must not
    // change.
    EXPECT_TRUE(Run("new cam TextActor none"));
    EXPECT_EQ(Find("none.cam"), cam);

    EXPECT_TRUE(Run("new inside TextDoor dst"));
    ASSERT_NE(Find("dst.inside"), nullptr);
    EXPECT_EQ(Find("dst.inside")->package, dst);
    // An unknown package makes nothing, and does not fall back to none.
    EXPECT_TRUE(Run("new lost TextActor nosuchpackage"));
    EXPECT_EQ(Find("nosuchpackage.lost"), nullptr);
    EXPECT_EQ(Find("none.lost"), nullptr);
}

TEST_F(KObjectManagerCommandsTest, FactoryPassesTheRestOfTheLine)
{
    TextMeshFactory factory;
    EXPECT_TRUE(Run("factory rock TextMesh none  art\\rock.bmp 1"));
    EXPECT_EQ(factory.calls, 1);
    // Both blanks after none are kept: the factory gets the line from the end of the package token
    // on, untrimmed.
    EXPECT_EQ(factory.lastArgument, "  art\\rock.bmp 1");
    EXPECT_EQ(factory.lastPackage, nullptr);
    EXPECT_NE(Find<TextMesh>("none.rock"), nullptr);

    // Neither line may reach the factory: the first names an unknown package, the second gives no
    // package at all.
    EXPECT_TRUE(Run("factory rock TextMesh nosuchpackage x"));
    EXPECT_TRUE(Run("factory rock TextMesh"));
    EXPECT_EQ(factory.calls, 1);
}

TEST_F(KObjectManagerCommandsTest, ImportAndImportsReadTheirOwnArguments)
{
    KPackage* dst = MemoryPackage("dst");
    m_folder.Write("a.txt", "TextActor a\r\n{\r\n\tcount=1\r\n}\r\n");
    m_folder.Write("b.txt", "TextActor b\r\n{\r\n\tlink=a\r\n}\r\n");
    m_folder.Write("c.txt", "TextActor c\r\n{\r\n}\r\n");

    // The package comes first here and last in import. The missing file is passed over, and b.txt
    // after it is still read.
    EXPECT_TRUE(Run("imports dst a.txt missing.txt b.txt"));
    ASSERT_NE(Find("dst.a"), nullptr);
    ASSERT_NE(Find("dst.b"), nullptr);
    EXPECT_EQ(Find("dst.a")->count, 1);
    EXPECT_EQ(Find("dst.a")->package, dst);

    EXPECT_TRUE(Run("import c.txt dst"));
    EXPECT_NE(Find("dst.c"), nullptr);
    // Without a known package nothing is imported, not even into none.
    EXPECT_TRUE(Run("import c.txt"));
    EXPECT_TRUE(Run("import c.txt nosuchpackage"));
    EXPECT_EQ(Find("none.c"), nullptr);
}

TEST_F(KObjectManagerCommandsTest, ExportObjWritesAaaAndCopiesIntoThePackage)
{
    KPackage* source = MemoryPackage("obj");
    MemoryPackage("pkg2");
    TextActor* original = Make("x", source);
    original->count = 6;

    // Without a package only aaa.txt is written; of the object's fields just count appears, the
    // one that was changed.
    EXPECT_TRUE(Run("exportObj obj.x"));
    EXPECT_EQ(Read("aaa.txt"), "TextActor x\r\n{\r\n\tcount=6\r\n}\r\n\r\n");
    EXPECT_EQ(Find("pkg2.x"), nullptr);

    EXPECT_TRUE(Run("exportObj obj.x pkg2"));
    TextActor* copy = Find("pkg2.x");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->count, 6);

    std::filesystem::remove(m_folder.Path("aaa.txt"));
    EXPECT_TRUE(Run("exportObj obj.nothing pkg2"));
    EXPECT_EQ(Read("aaa.txt"), "<missing>");
}

TEST_F(KObjectManagerCommandsTest, ExportAndEpoSelectByClassAndPrefix)
{
    KPackage* pkg = MemoryPackage("pkg");
    Make("a1", pkg)->count = 1;
    Make<TextDoor>("a2", pkg);
    Make("b1", pkg);
    Make<TextMesh>("a3", pkg);

    // The prefix is matched against the name inside the package: a1 and a2 pass, b1 fails on the
    // prefix and a3 on its class.
    EXPECT_TRUE(Run("export pkg TextActor out.txt a"));
    std::string expected;
    KArray<KObject*> loaded;
    pkg->GetObjects(loaded);
    // The output follows the package's index order, so the expected text is built by walking the
    // same list instead of fixing an order; a TextDoor is written under its own class name.
    for (KObject* object : loaded) {
        if (object->IsA(&TextActor::StaticClass()) && object->GetLocalName()[0] == 'a')
            expected += std::string(object->GetClass()->name.Text()) + " " + object->GetLocalName() + "\r\n{\r\n"
                + (object == Find("pkg.a1") ? "\tcount=1\r\n" : "") + "}\r\n\r\n";
    }
    EXPECT_EQ(Read("out.txt"), expected);

    EXPECT_TRUE(Run("epo pkg TextActor names.txt"));
    EXPECT_EQ(Read("names.txt"), NamesInIndexOrder(pkg, &TextActor::StaticClass()));
    EXPECT_TRUE(Run("epo pkg TextDoor doors.txt"));
    EXPECT_EQ(Read("doors.txt"), "pkg.a2\r\n");

    // An unknown class, a missing file name and an unknown package are all handled without leaving
    // a file behind.
    for (const char* line : { "export pkg NoSuchClass none.txt", "export pkg TextActor", "epo nosuchpackage TextActor none.txt" })
        EXPECT_TRUE(Run(line)) << line;
    EXPECT_EQ(Read("none.txt"), "<missing>");
}

TEST_F(KObjectManagerCommandsTest, DeleteAndDelPkgObjsClearEveryReference)
{
    KPackage* pkg = MemoryPackage("pkg");
    TextActor* a1 = Make("a1", pkg);
    Make<TextDoor>("a2", pkg);
    Make("b1", pkg);
    TextMesh* mesh = Make<TextMesh>("m", pkg);
    TextActor* holder = Make("holder");
    // holder lives outside pkg, so its two references would dangle unless deleting clears them in
    // other objects too.
    holder->link = a1;
    holder->geom = mesh;
    TextActor* other = Make("other");
    holder->list.Push(3);

    EXPECT_TRUE(Run("delete none.other"));
    EXPECT_EQ(Find("none.other"), nullptr);
    (void)other;

    EXPECT_TRUE(Run("delPkgObjs pkg TextDoor"));
    EXPECT_EQ(Find("pkg.a2"), nullptr);
    EXPECT_FALSE(pkg->HasObject("pkg.a2"));
    EXPECT_TRUE(Run("delPkgObjs pkg TextActor b"));
    EXPECT_EQ(Find("pkg.b1"), nullptr);
    EXPECT_NE(Find("pkg.a1"), nullptr);
    // An unknown class must not be taken for no class, which deletes everything, as below.
    EXPECT_TRUE(Run("delPkgObjs pkg NoSuchClass"));
    EXPECT_NE(Find("pkg.a1"), nullptr);

    // With no class given the mesh goes as well; a1 and mesh must not be used from here on.
    EXPECT_TRUE(Run("delPkgObjs pkg"));
    EXPECT_EQ(Find("pkg.a1"), nullptr);
    EXPECT_EQ(Find<TextMesh>("pkg.m"), nullptr);
    EXPECT_EQ(pkg->index.Count(), 0);
    EXPECT_EQ(holder->link, nullptr);
    EXPECT_EQ(holder->geom, nullptr);
}

TEST_F(KObjectManagerCommandsTest, DelBadPkgAndPkgObjsWriteTheirLists)
{
    EXPECT_TRUE(Run("delBadPkg pkg.gone"));
    ASSERT_EQ(PackageDropList.Count(), 1);
    EXPECT_STREQ(PackageDropList[0].Text(), "pkg.gone");

    KPackage* pkg = MemoryPackage("pkg");
    Make("a", pkg);
    // This entry has no loaded object behind it; it must still be listed, because pkgObjs goes by
    // the index and not by the loaded objects.
    pkg->index.Set(KString("pkg.unloaded"), PackageIndexEntry {});
    EXPECT_TRUE(Run("pkgObjs pkg"));
    std::string expected;
    for (const auto& node : pkg->index)
        expected += std::string("exportObj ") + node.key.Text() + "\r\n";
    EXPECT_EQ(Read("objlist.txt"), expected + "save unitaction\r\n");
}

TEST_F(KObjectManagerCommandsTest, NewPkgSaveRefAndMntRoundTrip)
{
    std::filesystem::create_directories(m_folder.Path("Packages/Level"));
    EXPECT_TRUE(Run("newPkg Fresh Level"));
    // No file before the save: a stop between the two leaves no empty package.
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("Packages/Level/fresh")));
    EXPECT_TRUE(Run("new thing TextActor fresh"));
    EXPECT_TRUE(Run("new spare TextActor fresh"));
    EXPECT_TRUE(Run("set fresh.thing count 12"));
    EXPECT_TRUE(Run("save fresh"));
    // Closing drops the loaded objects, so what ref brings back next, count 12 included, must come
    // from the saved file.
    ClosePackage(FindPackageByName("fresh"));
    ASSERT_EQ(Find("fresh.thing"), nullptr);

    EXPECT_TRUE(Run("ref fresh.thing"));
    ASSERT_NE(Find("fresh.thing"), nullptr);
    EXPECT_EQ(Find("fresh.thing")->count, 12);
    // ref loads the one object it names; mnt then brings in the other.
    EXPECT_EQ(Find("fresh.spare"), nullptr);
    EXPECT_TRUE(Run("mnt fresh"));
    EXPECT_NE(Find("fresh.spare"), nullptr);
}

TEST_F(KObjectManagerCommandsTest, NewPkgTakesTheFolderAsOptional)
{
    // Without a folder the package file lies in the package root, its name
    // lower-cased; "save" then writes it.
    EXPECT_TRUE(Run("newPkg Sm_Town"));
    KPackage* town = FindPackageByName("sm_town");
    ASSERT_NE(town, nullptr);
    EXPECT_STREQ(town->name.Text(), "sm_town");
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("Packages/sm_town")));
    EXPECT_TRUE(Run("new house TextActor sm_town"));
    EXPECT_TRUE(Run("save Sm_Town"));
    EXPECT_GT(std::filesystem::file_size(m_folder.Path("Packages/sm_town")), 0u);

    // Nothing when the package is loaded or its file lies anywhere under the
    // root; the command is still handled.
    EXPECT_TRUE(Run("newPkg SM_TOWN"));
    EXPECT_EQ(FindPackageByName("sm_town"), town);
    // An empty file in a subfolder is enough to make the name taken.
    m_folder.Write("Packages/Level/taken", "");
    EXPECT_TRUE(Run("newPkg taken"));
    EXPECT_EQ(FindPackageByName("taken"), nullptr);
    EXPECT_TRUE(Run("newPkg"));
}

TEST_F(KObjectManagerCommandsTest, LevelStaticListsStaticMeshesNoLevelObjectUses)
{
    KPackage* statics = FilePackage("statics", "StaticMesh");
    TextMesh* a = Make<TextMesh>("a", statics);
    TextMesh* b = Make<TextMesh>("b", statics);
    Make<TextMesh>("c", statics);
    KPackage* level = FilePackage("lvl1", "Level");
    // a is used twice and b once, which leaves c as the single line of the list. The meshes were
    // made after their package file was written, so they are found through the loaded package.
    Make("first", level)->geom = a;
    Make("second", level)->geom = b;
    Make("third", level)->geom = a;
    m_folder.Write("Packages/Level/notes.txt", "not a package");

    EXPECT_TRUE(Run("levelStatic"));
    EXPECT_EQ(Read("levelStatic.txt"), "Not included in the level of StaticMesh\r\n\r\n\r\nstatics.c\r\n");
    EXPECT_NE(Read("worldContains.txt"), "<missing>");
}

TEST_F(KObjectManagerCommandsTest, ClearLevelObjsWritesTheCleanupFile)
{
    KPackage* statics = FilePackage("statics", "StaticMesh");
    TextMesh* rock = Make<TextMesh>("rock", statics);
    // Gives TextDoor a default geom, so that a door without one is reported for deletion;
    // TextActor gets no default here, and bare, equally without a geom, is not listed below.
    Default<KObject*>(TextDoor::StaticClass(), "geom") = rock;
    KPackage* level = FilePackage("lvl1", "Level");
    Make("placed", level)->geom = rock;
    Make("bare", level);
    Make<TextDoor>("door", level)->geom = nullptr;
    Make<TextMesh>("loose", level);

    EXPECT_TRUE(Run("clearLevelObjs TextActor"));
    // placed still uses rock, so the second list names no mesh, only the save of its package.
    EXPECT_EQ(Read("worldDel.txt"),
              "Clear level none Geom Actor:\r\n\r\n\r\ndelete lvl1.door\r\n"
              "Clear level none Ref Geom:\r\n\r\n\r\nsave statics\r\n");

    // The old file is removed first, so that an unknown class can be seen to write none.
    std::filesystem::remove(m_folder.Path("worldDel.txt"));
    EXPECT_TRUE(Run("clearLevelObjs NoSuchClass"));
    EXPECT_EQ(Read("worldDel.txt"), "<missing>");
}
