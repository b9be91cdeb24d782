/*
 * Checks how classes get their default values from built-in lists, class files and their supers,
 * how references in those defaults resolve, and how classes are found by name. A Declare function
 * names the members of a test class, and K_IMPLEMENT_CLASS ties it to that class. Most fixture
 * tests write class files to a temporary folder, call StaticClass to register their classes, then
 * run FinishClassRegistry and RebuildDefaults before reading values with DefaultValue. The
 * registry and the folder settings are shared by the whole process, so leftovers can reach later
 * tests.
 */
#include "KClass.h"

#include "KConfig.h"
#include "KFileHelpers.h"
#include "KParse.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "ClassTableTesting.h"
#include "PropertyTestTypes.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

// Classes of the default tests; each test uses its own so that the registry,
// which lives as long as the process, never mixes them up.

class TDefBase : public KObject {
    K_CLASS(TDefBase, KObject)
    int32_t value { 0 };
    // Together with value, these members cover the path forms used in the class files: a plain
    // name, an index as in numbers[1] and a nested field as in where.y.
    KString text;
    KArray<int32_t> numbers;
    TestVector where {};
};

class TDefChild : public TDefBase {
    // Adds no members, so whatever its default block holds has to come from TDefBase.
    K_CLASS(TDefChild, TDefBase)
};

class TScrambled : public KObject {
    K_CLASS(TScrambled, KObject)
    int32_t value { 0 };
};

class TLateBase : public KObject {
    K_CLASS(TLateBase, KObject)
    int32_t value { 0 };
};

class TLateChild : public TLateBase {
    // Has a member of its own beside the inherited one, so a test can set both from the child's
    // file.
    K_CLASS(TLateChild, TLateBase)
    int32_t own { 0 };
};

class TRefBase : public KObject {
    K_CLASS(TRefBase, KObject)
    KObject* ref { nullptr };
    // Narrower than ref: an object that is not a TestBase must not end up here, even if its name
    // is found.
    TestBase* typed { nullptr };
    KArray<KObject*> refs;
};

class TRefChild : public TRefBase {
    K_CLASS(TRefChild, TRefBase)
};

// Defaults given at registration: a class file may still override them, and
// a class below inherits them.
class TBuiltIn : public KObject {
    K_CLASS(TBuiltIn, KObject)
    int32_t first { 0 };
    int32_t second { 0 };
    TestVector where {};
};

class TBuiltInChild : public TBuiltIn {
    K_CLASS(TBuiltInChild, TBuiltIn)
};

// An object stored in a package whose own default names another one there,
// and a class whose default names the first.
class TStoreItem : public KObject {
    K_CLASS(TStoreItem, KObject)
    KObject* link { nullptr };
};

class TStoreUser : public KObject {
    // Names its target by a path into a package, so resolving this default has to load that
    // package.
    K_CLASS(TStoreUser, KObject)
    TStoreItem* target { nullptr };
};

namespace {

void DeclareDefBase(KStruct& type)
{
    // The strings are the names that class files and property paths use, so changing one breaks
    // the lines written for it.
    KMemberList<TDefBase>(type)
        .Add(&TDefBase::value, "value")
        .Add(&TDefBase::text, "text")
        .Add(&TDefBase::numbers, "numbers")
        .Add(&TDefBase::where, "where");
}

void DeclareScrambled(KStruct& type)
{
    KMemberList<TScrambled>(type).Add(&TScrambled::value, "value");
}

void DeclareLateBase(KStruct& type)
{
    KMemberList<TLateBase>(type).Add(&TLateBase::value, "value");
}

void DeclareLateChild(KStruct& type)
{
    // Lists only the member added here; value reaches the child through the declaration of
    // TLateBase.
    KMemberList<TLateChild>(type).Add(&TLateChild::own, "own");
}

void DeclareRefBase(KStruct& type)
{
    KMemberList<TRefBase>(type)
        .Add(&TRefBase::ref, "ref")
        .Add(&TRefBase::typed, "typed")
        .Add(&TRefBase::refs, "refs");
}

void DeclareStoreItem(KStruct& type)
{
    KMemberList<TStoreItem>(type).Add(&TStoreItem::link, "link");
}

void DeclareStoreUser(KStruct& type)
{
    KMemberList<TStoreUser>(type).Add(&TStoreUser::target, "target");
}

void DeclareBuiltIn(KStruct& type)
{
    KMemberList<TBuiltIn>(type)
        .Add(&TBuiltIn::first, "first")
        .Add(&TBuiltIn::second, "second")
        .Add(&TBuiltIn::where, "where");
}

// Applied like lines of a class file, so a path such as "where.z" works. "missing" names no member
// and has to be passed over without harming the others.
constexpr KBuiltInDefault BuiltInDefaults[] = { { "first", "3" }, { "second", "4" }, { "where.z", "2.5" },
                                                { "missing", "1" } };

} // namespace

// A class without members of its own passes nullptr in place of a declare function.
K_IMPLEMENT_CLASS_WITH_DEFAULTS(TBuiltIn, "Base", DeclareBuiltIn, BuiltInDefaults)
K_IMPLEMENT_CLASS(TBuiltInChild, "Base", nullptr)
K_IMPLEMENT_CLASS(TStoreItem, "Base", DeclareStoreItem)
K_IMPLEMENT_CLASS(TStoreUser, "Base", DeclareStoreUser)
K_IMPLEMENT_CLASS(TDefBase, "Base", DeclareDefBase)
K_IMPLEMENT_CLASS(TDefChild, "Base", nullptr)
K_IMPLEMENT_CLASS(TScrambled, "Base", DeclareScrambled)
K_IMPLEMENT_CLASS(TLateBase, "Base", DeclareLateBase)
K_IMPLEMENT_CLASS(TLateChild, "Base", DeclareLateChild)
K_IMPLEMENT_CLASS(TRefBase, "Base", DeclareRefBase)
K_IMPLEMENT_CLASS(TRefChild, "Base", nullptr)

namespace {

class KClassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Names have to be ready before a test registers classes or creates objects; TearDown
        // shuts them down again.
        InitNames();
        // The folder, the class name and this extension form the file name, so TDefBase reads
        // TDefBase.cfg.
        ClsCfgDir = folder.Path().c_str();
        ClsCfgExt = "cfg";
    }
    void TearDown() override
    {
        // The setting outlives the fixture and must not go on naming this test's folder.
        ClsCfgDir.Clear();
        ShutdownNames();
    }

    // A plain class file with CR LF line ends.
    void WriteClassFile(const char* className, std::initializer_list<const char*> lines)
    {
        std::string text;
        for (const char* line : lines)
            text += std::string(line) + "\r\n";
        folder.Write(std::string(className) + ".cfg", text);
    }

    TempFolder folder;
};

TEST_F(KClassTest, AClassWithoutAFileGetsItsSupersDefaults)
{
    // "numbers=2" sets the element count, which makes "numbers[1]" a valid place for the line
    // after it. The blanks around "hello" are dropped. The last three lines, an unknown member, a
    // missing key and a missing equals sign, must be skipped without losing the values before
    // them.
    WriteClassFile("TDefBase", { "value=5", "text = hello ", "numbers=2", "numbers[1]=8", "where.y=1.5",
                                 "nothing=1", "=3", "no equals sign" });
    TDefChild::StaticClass();   // registered before its super
    FinishClassRegistry();
    RebuildDefaults({ &TDefBase::StaticClass(), &TDefChild::StaticClass() });

    // The child has no file, so it must show the same values as its super, including the array and
    // the nested field.
    for (KClass* cls : { &TDefBase::StaticClass(), &TDefChild::StaticClass() }) {
        EXPECT_EQ(DefaultValue<int32_t>(*cls, "value"), 5);
        EXPECT_STREQ(DefaultValue<KString>(*cls, "text").Text(), "hello");
        ASSERT_EQ(DefaultValue<KArray<int32_t>>(*cls, "numbers").Count(), 2);
        EXPECT_EQ(DefaultValue<int32_t>(*cls, "numbers[1]"), 8);
        EXPECT_EQ(DefaultValue<float>(*cls, "where.y"), 1.5f);
    }
    // Equal text at different addresses: the child holds its own copy and does not share the
    // super's characters.
    EXPECT_NE(DefaultValue<KString>(TDefChild::StaticClass(), "text").Text(),
              DefaultValue<KString>(TDefBase::StaticClass(), "text").Text());
    EXPECT_EQ(FindClassByName("TDefChild"), &TDefChild::StaticClass());
    EXPECT_EQ(FindClassByName("TDefBase"), &TDefBase::StaticClass());
    // Class names are matched with regard to case.
    EXPECT_EQ(FindClassByName("tdefchild"), nullptr);
}

TEST_F(KClassTest, BuiltInDefaultsComeBeforeTheClassFileAndReachDerivedClasses)
{
    // The built-in list gives second = 4 and the file then overrides it with 9, while first stays
    // 3 because the file does not mention it.
    WriteClassFile("TBuiltIn", { "second=9" });
    // Has neither built-in defaults nor a file, so it shows that the combined result is passed on.
    TBuiltInChild::StaticClass();
    FinishClassRegistry();
    RebuildDefaults({ &TBuiltIn::StaticClass(), &TBuiltInChild::StaticClass() });
    for (KClass* cls : { &TBuiltIn::StaticClass(), &TBuiltInChild::StaticClass() }) {
        EXPECT_EQ(DefaultValue<int32_t>(*cls, "first"), 3);
        EXPECT_EQ(DefaultValue<int32_t>(*cls, "second"), 9);
        EXPECT_EQ(DefaultValue<float>(*cls, "where.z"), 2.5f);
        // Setting only where.z must leave the other fields of the nested value at zero.
        EXPECT_EQ(DefaultValue<float>(*cls, "where.x"), 0.0f);
    }
}

TEST_F(KClassTest, AClassRegisteredBeforeItsSuperStillInheritsAndSetsOnlyItsOwnBlock)
{
    WriteClassFile("TLateBase", { "value=4" });
    WriteClassFile("TLateChild", { "value=7", "own=2" });
    TLateChild::StaticClass();
    TLateBase::StaticClass();
    FinishClassRegistry();
    // The child is named first on purpose; its super's defaults still have to be in place before
    // its own file is applied.
    RebuildDefaults({ &TLateChild::StaticClass(), &TLateBase::StaticClass() });
    // The child's file sets the inherited value to 7 in the child's block only, so the super must
    // still hold the 4 from its own file.
    EXPECT_EQ(DefaultValue<int32_t>(TLateBase::StaticClass(), "value"), 4);
    EXPECT_EQ(DefaultValue<int32_t>(TLateChild::StaticClass(), "value"), 7);
    EXPECT_EQ(DefaultValue<int32_t>(TLateChild::StaticClass(), "own"), 2);
    EXPECT_TRUE(KClass::IsChildOf(&TLateChild::StaticClass(), &TLateBase::StaticClass()));
    EXPECT_TRUE(KClass::IsChildOf(&TLateChild::StaticClass(), &KObject::StaticClass()));
    // The relation runs one way: a super is not a child of its derived class.
    EXPECT_FALSE(KClass::IsChildOf(&TLateBase::StaticClass(), &TLateChild::StaticClass()));
}

TEST_F(KClassTest, TheScrambledCopyWinsOverAnEditedPlainFile)
{
    WriteClassFile("TScrambled", { "value=1" });
    KClass& cls = TScrambled::StaticClass();
    FinishClassRegistry();
    RebuildDefaults({ &cls });
    EXPECT_EQ(DefaultValue<int32_t>(TScrambled::StaticClass(), "value"), 1);
    // The first load of the plain file must have left an .ecf copy beside it, which the next steps
    // depend on.
    EXPECT_NE(folder.Read("TScrambled.ecf"), "<missing>");

    WriteClassFile("TScrambled", { "value=2" });
    // Clearing the flag makes LoadClassDefaults build the block again, so the edited file gets its
    // chance to be read.
    cls.defaultsReady = false;
    LoadClassDefaults(&cls);
    // The .ecf copy still holds 1 and is preferred, so the edit to 2 has no effect yet.
    EXPECT_EQ(DefaultValue<int32_t>(TScrambled::StaticClass(), "value"), 1);

    // Without the copy the plain file is read again and the 2 comes through. Someone editing a
    // class file by hand has to delete the .ecf as well.
    std::filesystem::remove(folder.Path("TScrambled.ecf"));
    cls.defaultsReady = false;
    LoadClassDefaults(&cls);
    EXPECT_EQ(DefaultValue<int32_t>(TScrambled::StaticClass(), "value"), 2);
}

TEST_F(KClassTest, DefaultReferencesResolveAfterEveryClassAndNoneKeepsTheSupersObject)
{
    TestOther::StaticClass();
    TestBase::StaticClass();
    FinishClassRegistry();
    // The objects exist before the defaults are rebuilt, since the class files refer to them by
    // name. Created without a package, they are found under "none.".
    KObject* anchor = CreateObject(&TestBase::StaticClass(), "anchor", nullptr, nullptr);
    KObject* other = CreateObject(&TestOther::StaticClass(), "other", nullptr, nullptr);
    ASSERT_NE(anchor, nullptr);

    // "refs=2" makes two elements and only the second gets a value, so the child can later fail on
    // refs[0] while it inherits refs[1].
    WriteClassFile("TRefBase", { "ref=none.anchor", "typed=none.anchor", "refs=2", "refs[1]=none.anchor" });
    // Covers three ways of giving no new object: the word none, an object of the wrong class and a
    // name that does not exist. Only the first keeps the inherited value; the other two end as
    // null.
    WriteClassFile("TRefChild", { "ref=none", "typed=none.other", "refs[0]=none.missing" });
    TRefChild::StaticClass();
    FinishClassRegistry();
    RebuildDefaults({ &TRefBase::StaticClass(), &TRefChild::StaticClass() });

    KClass& base = TRefBase::StaticClass();
    EXPECT_EQ(DefaultValue<KObject*>(base, "ref"), anchor);
    EXPECT_EQ(DefaultValue<KObject*>(base, "typed"), anchor);
    EXPECT_EQ(DefaultValue<KObject*>(base, "refs[1]"), anchor);
    KClass& child = TRefChild::StaticClass();
    EXPECT_EQ(DefaultValue<KObject*>(child, "ref"), anchor);       // "none" keeps the super's object
    EXPECT_EQ(DefaultValue<KObject*>(child, "typed"), nullptr);    // an object of a foreign class
    EXPECT_EQ(DefaultValue<KObject*>(child, "refs[0]"), nullptr);  // nothing of that name
    EXPECT_EQ(DefaultValue<KObject*>(child, "refs[1]"), anchor);

    // New objects copy the resolved defaults.
    KObject* made = CreateObject(&TRefChild::StaticClass(), nullptr, nullptr, nullptr);
    EXPECT_EQ(static_cast<TRefBase*>(made)->ref, anchor);

    DeleteObject(made, ClearReferences::No, RemoveFromPackage::No);
    // Clearing references reaches the pointers held by objects, but the class default blocks are
    // left as they are.
    DeleteObject(anchor, ClearReferences::Yes, RemoveFromPackage::No);
    DeleteObject(other, ClearReferences::No, RemoveFromPackage::No);
    // Only the address is compared. The object is gone by now, so the pointer must not be
    // followed.
    EXPECT_EQ(DefaultValue<KObject*>(base, "ref"), anchor);    // default blocks are no objects
}

// A package file of the oldest version, whose objects store no values.
std::string PackageOfEmptyObjects(const std::vector<std::pair<std::string, std::string>>& objects)
{
    // Builds the index and the object data apart and joins them at the end as header, index, data.
    std::string index, data;
    // Writes the low byte first; u32 below does the same with its two halves.
    auto u16 = [](std::string& out, uint32_t n) { out.push_back(char(n)), out.push_back(char(n >> 8)); };
    auto u32 = [&](std::string& out, uint32_t n) { u16(out, n & 0xFFFF), u16(out, n >> 16); };
    auto text = [&](std::string& out, const std::string& t) { u16(out, uint32_t(t.size())), out += t; };
    std::string header;
    // The text is stored with a two-byte length in front, so these 23 characters take 25 bytes.
    text(header, "ZENTHOR PACKAGE VER 1.0");
    // The offsets in the index count from the start of the file, so its full size has to be known
    // before the first entry is written. It holds a count of 4 bytes, and for each entry two
    // lengths, two texts and 8 bytes for offset and size. Two entries like "store.b" of class
    // "TStoreItem" take 4 + 2 * (2 + 7 + 2 + 10 + 8) = 62 bytes.
    size_t indexSize = 4;
    for (const auto& [name, cls] : objects)
        indexSize += 2 + name.size() + 2 + cls.size() + 8;
    u32(index, uint32_t(objects.size()));
    for (const auto& [name, cls] : objects) {
        text(index, name);
        text(index, cls);
        // With a header of 25 bytes and an index of 62, the first object starts at 87 and the
        // second at 89.
        u32(index, uint32_t(header.size() + indexSize + data.size()));
        u32(index, 2);
        // Two zero bytes are the whole object, matching the size of 2 given in its index entry.
        u16(data, 0);
    }
    return header + index + data;
}

TEST_F(KClassTest, DefaultReferencesIntoAClosedPackageResolveAfterEveryClass)
{
    folder.Write("pkgs/store", PackageOfEmptyObjects({ { "store.b", "TStoreItem" }, { "store.c", "TStoreItem" } }));
    // The package root is shared by the process, so the old value is kept and put back at the end.
    KString oldRoot = PkgRootDir;
    PkgRootDir = folder.Path("pkgs").c_str();
    // Nothing has opened the package yet, so resolving this reference has to load it.
    WriteClassFile("TStoreUser", { "target=store.b" });
    // The default of TStoreItem points into the same package, so loading it creates objects of a
    // class whose own defaults are not resolved yet.
    WriteClassFile("TStoreItem", { "link=store.c" });
    TStoreItem::StaticClass();
    TStoreUser::StaticClass();
    FinishClassRegistry();
    RebuildDefaults({ &TStoreItem::StaticClass(), &TStoreUser::StaticClass() });

    // Both names must now be known, though the test itself created no object.
    KObject* b = ObjectMap.FindValue("store.b");
    KObject* c = ObjectMap.FindValue("store.c");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(DefaultValue<KObject*>(TStoreUser::StaticClass(), "target"), b);
    EXPECT_EQ(DefaultValue<KObject*>(TStoreItem::StaticClass(), "link"), c);
    // Loaded while the defaults still held placeholders.
    EXPECT_EQ(static_cast<TStoreItem*>(b)->link, c);
    // Each stored item takes the class default for link, so store.c ends up pointing at itself.
    EXPECT_EQ(static_cast<TStoreItem*>(c)->link, c);

    // Closed while the root still names this folder, and before the folder goes with the fixture.
    ClosePackage(FindPackageByName("store"));
    PkgRootDir = oldRoot;
}

TEST_F(KClassTest, ClassReferencesFromTextStayWithinTheirBase)
{
    TestThing::StaticClass();
    TestOther::StaticClass();
    FinishClassRegistry();
    TestThing thing;
    // Resolving the path serves only to get hold of the property, whose text conversion is what
    // the cases test.
    const KProperty* kind = ResolvePropertyPath(&thing, &TestThing::StaticClass(), "kind", false).property;
    struct Case {
        const char* text;
        KClass* expected;
    } cases[] = {
        { "TestThing", &TestThing::StaticClass() },
        { "TestBase", &TestBase::StaticClass() },
        { "TestOther", nullptr },   // outside the base
        { "KObject", nullptr },
        { "testthing", nullptr },
        { "NONE", nullptr },
        { "", nullptr },
    };
    for (const Case& c : cases) {
        // Starts from a class that is not null, so a null result shows that FromText wrote it and
        // did not just leave the field alone.
        thing.kind = &TestOther::StaticClass();
        kind->FromText(c.text, &thing.kind);
        EXPECT_EQ(thing.kind, c.expected) << c.text;
    }
    thing.kind = &TestThing::StaticClass();
    KString out;
    kind->ToText(&thing.kind, out);
    EXPECT_STREQ(out.Text(), "TestThing");

    KArray<KString> names;
    kind->AsValueProperty()->AsNamedList()->GetNames(names);
    EXPECT_GE(names.IndexOf("TestBase"), 0);
    EXPECT_GE(names.IndexOf("TestThing"), 0);
    // The list of names on offer keeps to the same base as FromText, so it must not propose a
    // class that would then be refused.
    EXPECT_EQ(names.IndexOf("TestOther"), -1);
    EXPECT_EQ(names.IndexOf("KObject"), -1);
}

TEST(KClassRegistryTest, StartUpReadsTheObjectManagerSettings)
{
    TempFolder folder;
    // The keys appear with and without blanks around the equals sign, and both forms have to give
    // the same clean value.
    folder.Write("main.ini", "[ObjectMgr]\r\nPkgRootDir=Packages\r\nClsCfgDir = ClassCfg\r\nClsCfgExt=ini\r\n"
                             "[Zenthor]\r\nEngine=KObject\r\nClient=KNothing\r\n");
    LoadMainConfig(folder.Path("main.ini").c_str());
    InitObjectManager();
    EXPECT_STREQ(PkgRootDir.Text(), "Packages");
    EXPECT_STREQ(ClsCfgDir.Text(), "ClassCfg");
    EXPECT_STREQ(ClsCfgExt.Text(), "ini");

    KClass* cls = &TestThing::StaticClass();
    // There are three outcomes to tell apart. A known class gives true, an unknown class name
    // gives false and sets null, and a missing key gives false and leaves the caller's class
    // alone, which lets a caller pass in a fallback.
    EXPECT_TRUE(GetConfigClass("Zenthor", "Engine", cls));
    EXPECT_EQ(cls, &KObject::StaticClass());
    EXPECT_FALSE(GetConfigClass("Zenthor", "Client", cls));
    EXPECT_EQ(cls, nullptr);
    cls = &TestThing::StaticClass();
    EXPECT_FALSE(GetConfigClass("Zenthor", "Controller", cls));
    EXPECT_EQ(cls, &TestThing::StaticClass());   // untouched without the key
    FreeConfigCache();
    // These settings belong to the process, so they are emptied for the tests that follow.
    PkgRootDir.Clear();
    ClsCfgDir.Clear();
    ClsCfgExt.Clear();
}

TEST(KClassRegistryTest, StartUpEmptiesObjectManagerSettingsThatAreMissing)
{
    TempFolder folder;
    folder.Write("main.ini", "[ObjectMgr]\r\nClsCfgExt=ini\r\n[Zenthor]\r\nEngine=KObject\r\n");
    // Starts all three with leftovers, so an empty result shows that InitObjectManager cleared a
    // missing setting instead of skipping it.
    PkgRootDir = "stale root";
    ClsCfgDir = "stale folder";
    ClsCfgExt = "stale";
    LoadMainConfig(folder.Path("main.ini").c_str());
    InitObjectManager();
    EXPECT_STREQ(PkgRootDir.Text(), "");
    EXPECT_STREQ(ClsCfgDir.Text(), "");
    EXPECT_STREQ(ClsCfgExt.Text(), "ini");

    // No section at all empties all three.
    folder.Write("other.ini", "[Zenthor]\r\nEngine=KObject\r\n");
    // Loading a second file has to replace the first, or ClsCfgExt would still be found as "ini".
    LoadMainConfig(folder.Path("other.ini").c_str());
    ClsCfgExt = "stale";
    InitObjectManager();
    EXPECT_STREQ(ClsCfgExt.Text(), "");
    FreeConfigCache();
}

TEST(KClassRegistryTest, ClassTokensAreLookedUp)
{
    InitObjectManager();
    const char* text = "  KObject kobject";
    const char* cursor = text;
    KClass* cls = nullptr;
    // The cursor moves past the token that was read, so the next call sees the second word.
    EXPECT_TRUE(ParseClass(&cursor, cls));
    EXPECT_EQ(cls, &KObject::StaticClass());
    // The second word differs only in case. It counts as an unknown class, so cls becomes null,
    // unlike the call below, which finds no token and leaves cls as it was.
    EXPECT_FALSE(ParseClass(&cursor, cls));
    EXPECT_EQ(cls, nullptr);
    cls = &KObject::StaticClass();
    EXPECT_FALSE(ParseClass(&cursor, cls));     // no token left
    EXPECT_EQ(cls, &KObject::StaticClass());
}

TEST(KClassRegistryTest, EveryBaseClassIsFoundAfterStartUp)
{
    InitObjectManager();
    struct Case {
        const char* name;
        const char* package;
        const char* super;
    } cases[] = {
        { "KObject", "Base", nullptr },
    };
    for (const Case& c : cases) {
        KClass* cls = FindClassByName(c.name);
        ASSERT_NE(cls, nullptr) << c.name;
        EXPECT_STREQ(cls->package.Text(), c.package);
        // EXPECT_STREQ treats two null pointers as equal, so nullptr can stand for a class without
        // a super.
        EXPECT_STREQ(cls->SuperClass() ? cls->SuperClass()->name.Text() : nullptr, c.super);
    }
}

} // namespace
