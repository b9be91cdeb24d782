/*
 * Tests how objects and packages are named, created, found, given defaults, serialized and
 * deleted. The fixture sets up names and class registration before a test and afterwards deletes
 * the objects it still lists, then closes the packages it still lists, then shuts the names down.
 * Much of the state is global (ObjectMap, PackageMap, the class default blocks,
 * PackageCloseTogetherFrom), so tests put back what they change and take out of the fixture's
 * lists what they delete or close themselves. Data blocks are checked both by round trip through
 * Write and Read and against bytes built by hand with Block.
 */
#include "KObjectManager.h"

#include "KArchive.h"
#include "KFactory.h"
#include "KFileArchive.h"
#include "KLog.h"
#include "KObject.h"
#include "KPackage.h"
#include "KPackageSave.h"
#include "KParse.h"
#include "KPlatform.h"
#include "PropertyTestTypes.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

// Counts its PostLoad calls.
class TestLoaded : public KObject {
    K_CLASS(TestLoaded, KObject)
    int32_t value { 0 };
    void PostLoad() override { ++postLoads; }
    // Shared by all instances and kept between tests, so a test sets it to zero before the calls
    // it wants to count.
    static int postLoads;
};

int TestLoaded::postLoads = 0;

namespace {

void DeclareLoaded(KStruct& type)
{
    KMemberList<TestLoaded>(type).Add(&TestLoaded::value, "value");
}

} // namespace

K_IMPLEMENT_CLASS(TestLoaded, "Base", DeclareLoaded)

// Its constructor gives members values that its (zero) defaults do not have.
class TestPreset : public TestBase {
    K_CLASS(TestPreset, TestBase)
    int32_t preset { 7 };
    KString note { "from the constructor" };
};

namespace {

void DeclarePreset(KStruct& type)
{
    KMemberList<TestPreset>(type).Add(&TestPreset::preset, "preset").Add(&TestPreset::note, "note");
}

} // namespace

K_IMPLEMENT_CLASS(TestPreset, "Base", DeclarePreset)

// Notes its name when destroyed.
class TestRecorded : public KObject {
    K_CLASS(TestRecorded, KObject)
    ~TestRecorded() override
    {
        // Null means nobody is recording. The name is copied as a string because the object is
        // about to go.
        if (destroyed)
            destroyed->push_back(name.Text());
    }
    // Borrowed, not owned: a test points it at a local vector around the deletions it watches and
    // sets it back to null before that vector ends, or later destructions would write into a dead
    // vector.
    static std::vector<std::string>* destroyed;
};

std::vector<std::string>* TestRecorded::destroyed = nullptr;

K_IMPLEMENT_CLASS(TestRecorded, "Base", nullptr)

namespace {

class KObjectManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: names come first, then the classes, and FinishClassRegistry follows
        // the last StaticClass call. A new test class belongs in this list too.
        InitNames();
        TestThing::StaticClass();
        TestOther::StaticClass();
        TestLoaded::StaticClass();
        TestPreset::StaticClass();
        TestRecorded::StaticClass();
        FinishClassRegistry();
    }

    void TearDown() override
    {
        // Objects go before packages. Closing a package deletes its loaded objects, so in the
        // other order this list would hold dead pointers and delete them a second time.
        for (KObject* object : made)
            DeleteObject(object, ClearReferences::No, RemoveFromPackage::Yes);
        for (KPackage* package : packages)
            ClosePackage(package);
        ShutdownNames();
    }

    // Creates an object of T's class and lists it for TearDown. A null name asks for a generated
    // one. A refused creation, such as a name already taken, returns null and is not listed, so
    // the list holds no null pointers.
    template <typename T = TestThing>
    T* Make(const char* name, KPackage* package = nullptr)
    {
        KObject* object = CreateObject(&T::StaticClass(), name, nullptr, package);
        if (object)
            made.push_back(object);
        return static_cast<T*>(object);
    }

    // Takes an object off the list without deleting it. Needed for any object the test deletes
    // itself or lets a package close delete, or TearDown would delete it twice. Null is harmless,
    // as it matches nothing in the list.
    void Forget(KObject* object) { std::erase(made, object); }

    // An open package kept in memory only.
    KPackage* Package(const char* name)
    {
        auto* package = new KPackage(name);
        package->ready = true;
        // Filed under its own name so that lookups by path and by package name find it with no
        // file behind it. A test that closes the package itself must first drop it from the
        // packages list.
        PackageMap.Set(package->name, package);
        packages.push_back(package);
        return package;
    }

    // The bytes are copied out because the writer that holds them ends with this call.
    static std::vector<uint8_t> Write(KObject* object)
    {
        KMemoryWriter writer;
        object->Serialize(writer);
        const KArray<uint8_t>& bytes = writer.Bytes();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // The same Serialize call loads or stores depending on the archive it is given. The reader
    // ends here, before the caller's bytes can.
    static void Read(KObject* object, const std::vector<uint8_t>& bytes)
    {
        std::unique_ptr<KMemoryReader> reader(NewMemoryReader(bytes.data(), int32_t(bytes.size())));
        object->Serialize(*reader);
    }

    std::vector<KObject*> made;
    std::vector<KPackage*> packages;
};

TEST_F(KObjectManagerTest, NamedObjectsOutsidePackagesAreNoneDotName)
{
    TestThing* cam = Make("cam");
    ASSERT_NE(cam, nullptr);
    EXPECT_STREQ(cam->name.Text(), "none.cam");
    EXPECT_STREQ(cam->GetLocalName(), "cam");
    EXPECT_EQ(cam->package, nullptr);
    EXPECT_EQ(cam->GetClass(), &TestThing::StaticClass());
    // The full name none.cam is taken, so a second creation is refused rather than renamed.
    EXPECT_EQ(Make("cam"), nullptr);
    EXPECT_EQ(FindObjectByPath("none.cam"), cam);
    EXPECT_EQ(FindObjectByPath("none.Cam"), nullptr);
    // A path needs a package part and a dot: this one has no dot, and the next has nothing before
    // it.
    EXPECT_EQ(FindObjectByPath("nopoint"), nullptr);
    EXPECT_EQ(FindObjectByPath(".cam"), nullptr);

    const char* cursor = "none.cam none.Cam";
    KObject* found = nullptr;
    EXPECT_TRUE(ParseObject(&cursor, found));
    EXPECT_EQ(found, cam);
    // The first call moved the cursor past none.cam, so this one reads none.Cam. It fails on the
    // letter case and also clears the result, which still held cam.
    EXPECT_FALSE(ParseObject(&cursor, found));
    EXPECT_EQ(found, nullptr);
}

TEST_F(KObjectManagerTest, UnnamedObjectsCountUpAndSkipNamesHeldOnlyByTheIndex)
{
    KPackage* lvl = Package("lvl");
    KClass& cls = TestOther::StaticClass();
    // The counter belongs to the class, so earlier creations would shift the numbers expected
    // below.
    cls.nameCounter = 0;
    // An entry with no object stands for something stored but not loaded. ObjectMap knows nothing
    // of it, so only a look into the index can tell that number 0 is taken.
    lvl->index.Set(KString("lvl.TestOther_0"), PackageIndexEntry { 10, 4, &cls, nullptr });

    KString name;
    MakeUniqueObjectName(name, &cls, lvl);
    EXPECT_STREQ(name.Text(), "lvl.TestOther_1");
    MakeUniqueObjectName(name, &cls, lvl);
    EXPECT_STREQ(name.Text(), "lvl.TestOther_1");   // no creation in between

    // Asking for a unique name does not reserve it, so both queries above answered 1. Creating
    // does: the first object takes 1 and the second moves on to 2.
    auto* first = Make<TestOther>(nullptr, lvl);
    auto* second = Make<TestOther>(nullptr, lvl);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->name.Text(), "lvl.TestOther_1");
    EXPECT_STREQ(second->name.Text(), "lvl.TestOther_2");
    EXPECT_EQ(first->package, lvl);
    EXPECT_TRUE(lvl->HasObject("lvl.TestOther_1"));

    // A name the index holds cannot be created by name either.
    EXPECT_EQ(Make<TestOther>("TestOther_0", lvl), nullptr);

    KArray<KObject*> loaded;
    lvl->GetObjects(loaded);
    EXPECT_EQ(loaded.Count(), 2);   // the unloaded entry is not listed
}

TEST_F(KObjectManagerTest, FindingAnObjectOfAClosedPackageLoadsOnlyThatObject)
{
    TempFolder folder;
    KString oldRoot = PkgRootDir;
    // Sends the package files of this test to a temporary folder; the old root is put back at the
    // end.
    PkgRootDir = folder.Path().c_str();
    KPackage* store = CreatePackage("Store", "");
    ASSERT_NE(store, nullptr);
    EXPECT_STREQ(store->name.Text(), "store");
    for (const char* name : { "a", "b" }) {
        // Created directly rather than through Make: closing the store deletes both objects, and
        // the fixture's list would be left with dead pointers.
        auto* object = static_cast<TestLoaded*>(CreateObject(&TestLoaded::StaticClass(), name, nullptr, store));
        // The character code serves as the value, 97 for a and 98 for b, so a mix-up between the
        // two stored objects would show.
        object->value = name[0];
    }
    store->Save();
    ClosePackage(store);
    EXPECT_EQ(ObjectMap.FindValue("store.a"), nullptr);

    TestLoaded::postLoads = 0;
    // The lookup has to open the closed store and load a from it. That b is in the index but not
    // in ObjectMap shows it was left unloaded.
    auto* a = Cast<TestLoaded>(FindObjectByPath("store.a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->value, 'a');
    EXPECT_EQ(TestLoaded::postLoads, 1);
    store = FindPackageByName("STORE");
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(a->package, store);
    EXPECT_TRUE(store->HasObject("store.b"));
    EXPECT_EQ(ObjectMap.FindValue("store.b"), nullptr);
    // Answered from memory: the same pointer comes back and PostLoad has not run again.
    EXPECT_EQ(FindObjectByPath("store.a"), a);
    EXPECT_EQ(TestLoaded::postLoads, 1);
    EXPECT_EQ(FindObjectByPath("store.missing"), nullptr);
    EXPECT_EQ(FindObjectByPath("nowhere.a"), nullptr);
    EXPECT_EQ(FindPackageByName("nowhere"), nullptr);

    // A path may name the package in any letter case, loaded or not; the
    // object's own name keeps its case.
    EXPECT_EQ(FindObjectByPath("STORE.a"), a);
    auto* b = Cast<TestLoaded>(FindObjectByPath("Store.b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->value, 'b');
    EXPECT_STREQ(b->name.Text(), "store.b");
    EXPECT_EQ(FindObjectByPath("Store.B"), nullptr);

    // The store was opened by a lookup, not by the fixture's Package, so TearDown does not know of
    // it. Closing it also deletes a and b.
    ClosePackage(store);
    PkgRootDir = oldRoot;
}

TEST_F(KObjectManagerTest, PackagesAreFoundInAnyCaseButObjectNamesAreCaseSensitive)
{
    KPackage* lvl = Package("lvl");
    EXPECT_EQ(FindPackageByName("LVL"), lvl);
    EXPECT_EQ(FindPackageByName("Lvl"), lvl);
    // Opening a package that is already open hands back the same one, and creating one under its
    // name in other letters is refused.
    EXPECT_EQ(OpenPackage("LvL", false), lvl);
    EXPECT_EQ(CreatePackage("LVL", ""), nullptr);
    TestThing* thing = Make("Box", lvl);
    EXPECT_STREQ(thing->name.Text(), "lvl.Box");
    EXPECT_EQ(FindObjectByPath("lvl.Box"), thing);
    EXPECT_EQ(FindObjectByPath("lvl.box"), nullptr);
}

TEST_F(KObjectManagerTest, ObjectsStartFromTheirClassDefaults)
{
    KClass& cls = TestThing::StaticClass();
    // These are references into the class's own default block, so writing through them changes
    // what the next TestThing starts with.
    int32_t& count = DefaultValue<int32_t>(cls, "count");
    KString& label = DefaultValue<KString>(cls, "label");
    KArray<int32_t>& list = DefaultValue<KArray<int32_t>>(cls, "list");
    count = 12;
    label = "from the defaults";
    list.Resize(3);
    TestThing* thing = Make("fresh");
    // The defaults are reset before the checks, for the sake of later objects and to show that
    // thing holds copies: its list keeps 3 elements after the default list is destroyed.
    count = 0;
    label = "";
    list.Destroy();
    EXPECT_EQ(thing->count, 12);
    EXPECT_STREQ(thing->label.Text(), "from the defaults");
    EXPECT_EQ(thing->list.Count(), 3);
}

TEST_F(KObjectManagerTest, ClassDefaultsWinOverConstructorsAndCoverSuperMembers)
{
    auto* preset = Make<TestPreset>("preset");
    // The constructor set 7 and a text, but the class defaults are what remains after creation,
    // here zero and empty.
    EXPECT_EQ(preset->preset, 0);
    EXPECT_TRUE(preset->note.IsEmpty());

    // A super's member in the class's own block, changed after objects of
    // the class were made at their defaults.
    EXPECT_EQ(Make("before")->baseValue, 0);
    int32_t& baseValue = DefaultValue<int32_t>(TestThing::StaticClass(), "baseValue");
    baseValue = 5;
    TestThing* after = Make("after");
    // Put back at once, or every later TestThing would start with 5.
    baseValue = 0;
    EXPECT_EQ(after->baseValue, 5);
}

TEST_F(KObjectManagerTest, DeletingWithClearReferencesNullsEveryReference)
{
    TestThing* target = Make("target");
    TestThing* holder = Make("holder");
    TestThing* keeper = Make("keeper");
    // The target is referenced from plain members, from an array element and from a second object,
    // so the clearing has to search all live objects and look inside arrays.
    holder->target = target;
    holder->skins.Push(target);
    holder->baseRef = target;
    keeper->target = target;

    Forget(target);
    DeleteObject(target, ClearReferences::Yes, RemoveFromPackage::Yes);
    EXPECT_EQ(holder->target, nullptr);
    // The element is set to null in place and not removed, so the indices of an array stay valid.
    EXPECT_EQ(holder->skins[0], nullptr);
    EXPECT_EQ(holder->baseRef, nullptr);
    EXPECT_EQ(keeper->target, nullptr);
    EXPECT_EQ(FindObjectByPath("none.target"), nullptr);

    TestThing* other = Make("other");
    holder->target = other;
    Forget(other);
    DeleteObject(other, ClearReferences::No, RemoveFromPackage::Yes);
    // Only the addresses are compared, since the object behind the pointer is gone. With
    // ClearReferences::No it is up to the caller to drop such pointers, as the next line does.
    EXPECT_EQ(static_cast<void*>(holder->target), static_cast<void*>(other));   // the old pointer stays
    holder->target = nullptr;
}

TEST_F(KObjectManagerTest, DeletingRemovesThePackageEntryOnlyWhenAsked)
{
    KPackage* lvl = Package("lvl");
    TestThing* kept = Make("kept", lvl);
    TestThing* gone = Make("gone", lvl);
    Forget(kept);
    Forget(gone);
    // RemoveFromPackage::No ends the object but leaves its name in the package's index.
    DeleteObject(kept, ClearReferences::No, RemoveFromPackage::No);
    DeleteObject(gone, ClearReferences::No, RemoveFromPackage::Yes);
    EXPECT_TRUE(lvl->HasObject("lvl.kept"));
    EXPECT_FALSE(lvl->HasObject("lvl.gone"));
    // This entry has outlived its object, so it is taken out by hand before TearDown closes the
    // package.
    lvl->RemoveObject("lvl.kept");
}

TEST_F(KObjectManagerTest, ClosingAPackageDeletesItsLoadedObjects)
{
    KPackage* lvl = Package("lvl");
    TestThing* inside = Make("inside", lvl);
    TestThing* outside = Make("outside");
    outside->target = inside;
    Forget(inside);
    // The close below takes over both the package and the object inside it, so neither may stay on
    // the fixture's lists.
    packages.clear();
    EXPECT_TRUE(ClosePackage(lvl));
    EXPECT_EQ(FindPackageByName("lvl"), nullptr);
    EXPECT_EQ(FindObjectByPath("lvl.inside"), nullptr);
    outside->target = nullptr;
}

TEST_F(KObjectManagerTest, ClosingAPackageDeletesEachObjectUnderItsOwnName)
{
    // Enough objects that the close looks well ahead; one is also filed in
    // the index under a name that is not its own, and another object of
    // that name lives outside the package: only the package's objects go.
    KPackage* lvl = Package("lvl");
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) {
        names.push_back("lvl.item" + std::to_string(i));
        // Skips the four characters of "lvl.", because creation adds the package name itself:
        // "lvl.item0" is passed as "item0".
        Forget(Make(names.back().substr(4).c_str(), lvl));
    }
    TestThing* stranger = Make("stranger");
    // Copied by value before the entry is removed. Filed again under none.stranger, it still
    // points to the object whose own name is lvl.item7.
    PackageIndexEntry alias = *lvl->index.Find("lvl.item7");
    lvl->index.Remove("lvl.item7");
    lvl->index.Set(stranger->name, alias);
    int32_t before = ObjectMap.Count();
    packages.clear();
    EXPECT_TRUE(ClosePackage(lvl));
    // Exactly 100 nodes go, item7 among them. Deleting by index name instead would have taken the
    // stranger's node and left that of item7.
    EXPECT_EQ(ObjectMap.Count(), before - 100);
    EXPECT_EQ(ObjectMap.FindValue(stranger->name), static_cast<KObject*>(stranger));
    for (const std::string& name : names)
        EXPECT_EQ(ObjectMap.FindValue(name.c_str()), nullptr) << name;
}

TEST_F(KObjectManagerTest, IsAAndCastFollowTheClassTree)
{
    TestThing* thing = Make("thing");
    auto* other = Make<TestOther>("other");
    struct Case {
        // TestThing descends from TestBase and TestOther directly from KObject, so the two share
        // only the root.
        KObject* object;
        KClass* cls;
        bool expected;
    } cases[] = {
        { thing, &TestThing::StaticClass(), true },
        { thing, &TestBase::StaticClass(), true },
        { thing, &KObject::StaticClass(), true },
        { thing, &TestOther::StaticClass(), false },
        { other, &TestBase::StaticClass(), false },
        { other, &KObject::StaticClass(), true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.object->IsA(c.cls), c.expected) << c.object->name.Text() << " " << c.cls->name.Text();
    EXPECT_EQ(Cast<TestBase>(thing), thing);
    EXPECT_EQ(Cast<TestBase>(other), nullptr);
    EXPECT_EQ(Cast<TestBase>(nullptr), nullptr);
    EXPECT_EQ(Cast<KObject>(other), other);
}

TEST_F(KObjectManagerTest, ObjectReferencesFromTextCheckTheClass)
{
    TestThing* thing = Make("thing");
    TestThing* friendObject = Make("friend");
    auto* other = Make<TestOther>("other");
    // The property works on the address of a member, not on the object, which is why
    // &thing->target is passed along with it below.
    const KProperty* target = ResolvePropertyPath(thing, thing->GetClass(), "target", false).property;
    struct Case {
        const char* text;
        KObject* expected;
    } cases[] = {
        { "none.friend", friendObject },
        { "None", nullptr },
        { "NONE", nullptr },
        { "", nullptr },
        { "none.other", nullptr },      // a foreign class
        { "none.missing", nullptr },
        { "none.Friend", nullptr },
    };
    for (const Case& c : cases) {
        // Set again before each text, so that a null result shows the failed text cleared the
        // member and did not merely leave it alone.
        thing->target = friendObject;
        target->FromText(c.text, &thing->target);
        EXPECT_EQ(thing->target, c.expected) << c.text;
    }
    KString out;
    thing->target = friendObject;
    target->ToText(&thing->target, out);
    EXPECT_STREQ(out.Text(), "none.friend");

    // From an archive the class is not checked.
    KMemoryWriter writer;
    KString text("none.other");
    ArchiveString(writer, text);
    std::unique_ptr<KMemoryReader> reader(NewMemoryReader(writer.Bytes().Data(), writer.Bytes().Count()));
    target->Serialize(*reader, &thing->target);
    // The member now points to an object that is not a TestThing, so it is compared as a plain
    // KObject pointer and then cleared before anything can use it under its declared type.
    EXPECT_EQ(static_cast<KObject*>(thing->target), other);
    thing->target = nullptr;
}

TEST_F(KObjectManagerTest, ReferencesToObjectsOutsidePackagesAreStoredAsNone)
{
    KPackage* lvl = Package("lvl");
    TestThing* thing = Make("thing");
    TestThing* loose = Make("loose");
    TestThing* packed = Make("packed", lvl);
    const KProperty* target = ResolvePropertyPath(thing, thing->GetClass(), "target", false).property;
    struct Case {
        KObject* value;
        const char* stored;
        KObject* readBack;
    } cases[] = {
        { loose, "none", nullptr },
        { nullptr, "none", nullptr },
        { UnresolvedReference, "none", nullptr },
        { packed, "lvl.packed", packed },
    };
    for (const Case& c : cases) {
        KMemoryWriter writer;
        // A local pointer stands in for the member, as Serialize needs only the address of a
        // reference. The copy is needed because the cases are const.
        KObject* value = c.value;
        target->Serialize(writer, &value);
        std::unique_ptr<KMemoryReader> reader(NewMemoryReader(writer.Bytes().Data(), writer.Bytes().Count()));
        KString text;
        ArchiveString(*reader, text);
        EXPECT_STREQ(text.Text(), c.stored);

        // The bytes are read twice, first as plain text to see what was stored, then from the
        // start as a reference.
        reader->Seek(0);
        // Starts as a live object, so a null result must come from the read itself.
        KObject* back = loose;
        target->Serialize(*reader, &back);
        EXPECT_EQ(back, c.readBack) << c.stored;
    }
}

TEST_F(KObjectManagerTest, AnObjectAtItsDefaultsWritesJustACountOfZero)
{
    TestThing* thing = Make("thing");
    // The two zero bytes are the 16-bit entry count. Only members that differ from the class
    // defaults get an entry.
    EXPECT_EQ(Write(thing), (std::vector<uint8_t> { 0, 0 }));
}

TEST_F(KObjectManagerTest, EveryKindRoundTripsThroughTheDataBlock)
{
    TestThing* source = Make("source");
    TestThing* target = Make("target");
    TestThing* copy = Make("copy");
    KPackage* lvl = Package("lvl");
    TestThing* packed = Make("packed", lvl);
    source->count = -7;
    source->speed = 2.25f;
    source->label = "label text";
    source->tag = KName::FromText("Bone01");
    source->target = packed;
    source->enabled = true;
    source->kind = &TestThing::StaticClass();
    source->layer = 3;
    source->camLocation.y = 4.5f;
    source->list.Push(5);
    source->list.Push(6);
    source->skins.Push(packed);
    source->daySlice.Resize(2);
    // Only the second element is changed, and within it a nested array, so the stored paths have
    // to lead through arrays and structs.
    source->daySlice[1].fogStart = 8;
    source->daySlice[1].points.Resize(1);
    source->daySlice[1].points[0].z = -1;
    source->transient = 99;     // not stored
    source->baseValue = 1;

    // The copy is at its defaults, so what it holds afterwards came from the block. The transient
    // member stays 0 although the source has 99.
    Read(copy, Write(source));
    EXPECT_EQ(copy->count, -7);
    EXPECT_EQ(copy->speed, 2.25f);
    EXPECT_STREQ(copy->label.Text(), "label text");
    EXPECT_EQ(copy->tag, KName::FromText("Bone01"));
    EXPECT_EQ(copy->target, packed);
    EXPECT_TRUE(copy->enabled);
    EXPECT_EQ(copy->kind, &TestThing::StaticClass());
    EXPECT_EQ(copy->layer, 3);
    EXPECT_EQ(copy->camLocation.y, 4.5f);
    ASSERT_EQ(copy->list.Count(), 2);
    EXPECT_EQ(copy->list[1], 6);
    ASSERT_EQ(copy->skins.Count(), 1);
    EXPECT_EQ(copy->skins[0], packed);
    ASSERT_EQ(copy->daySlice.Count(), 2);
    EXPECT_EQ(copy->daySlice[1].fogStart, 8);
    ASSERT_EQ(copy->daySlice[1].points.Count(), 1);
    EXPECT_EQ(copy->daySlice[1].points[0].z, -1);
    EXPECT_EQ(copy->transient, 0);
    EXPECT_EQ(copy->baseValue, 1);

    // The count entry shrinks a longer array before its elements are read.
    target->list.Resize(5);
    Read(target, Write(source));
    EXPECT_EQ(target->list.Count(), 2);
}

// Entries of a data block written by hand: path, 16-bit size, bytes.
struct Entry {
    std::string path;
    std::vector<uint8_t> value;
};

// A negative count means the true number of entries. Any other value is written as it stands,
// which lets a test claim more entries than follow.
std::vector<uint8_t> Block(const std::vector<Entry>& entries, int count = -1)
{
    std::vector<uint8_t> bytes;
    // Low byte first: 300 becomes 44, 1. Bits above the sixteenth are dropped, so sizes must stay
    // below 65,536.
    auto put16 = [&](size_t n) {
        bytes.push_back(uint8_t(n));
        bytes.push_back(uint8_t(n >> 8));
    };
    put16(count < 0 ? entries.size() : size_t(count));
    for (const Entry& entry : entries) {
        put16(entry.path.size());
        bytes.insert(bytes.end(), entry.path.begin(), entry.path.end());
        put16(entry.value.size());
        bytes.insert(bytes.end(), entry.value.begin(), entry.value.end());
    }
    return bytes;
}

TEST_F(KObjectManagerTest, AGrownArrayWritesItsCountThenTheChangedElement)
{
    // The default list has 2 elements and the object's has 3, so its count is stored, followed by
    // element 2 alone: elements 0 and 1 still match the defaults.
    KArray<int32_t>& defaultList = DefaultValue<KArray<int32_t>>(TestThing::StaticClass(), "list");
    defaultList.Resize(2);
    TestThing* thing = Make("thing");
    thing->list.Resize(3);
    thing->list[2] = 9;
    std::vector<uint8_t> written = Write(thing);
    // The defaults are cleared before the check, so a failure there does not leave them behind for
    // other objects.
    defaultList.Destroy();
    EXPECT_EQ(written, Block({ { "list", { 3, 0 } }, { "list[2]", { 9, 0, 0, 0 } } }));
}

TEST_F(KObjectManagerTest, UnknownAndMisfittingEntriesAreSkippedByTheirSize)
{
    TestThing* thing = Make("thing");
    thing->speed = 1;
    Read(thing, Block({
                    { "removedMember", { 1, 2, 3, 4, 5 } },
                    { "count", { 7, 0 } },                          // too short for an integer
                    { "speed", { 0, 0, 0x80, 0x3F, 0 } },           // too long for a float
                    { "label", { 50, 0, 'a', 'b' } },               // a text longer than its entry
                    { "list", { 3, 0, 0 } },                        // not a count
                    { "camLocation", { 1 } },                       // structs store nothing
                    { "baseValue", { 5, 0, 0, 0 } },
                }));
    EXPECT_EQ(thing->count, 0);
    EXPECT_EQ(thing->speed, 1.0f);
    EXPECT_TRUE(thing->label.IsEmpty());
    EXPECT_EQ(thing->list.Count(), 0);
    // This entry comes last on purpose. It arrives as 5 only if the reader moved past each bad
    // entry by exactly its stated size; one byte off, and its path would not be recognized.
    EXPECT_EQ(thing->baseValue, 5);
}

// Reads from memory and counts the reads.
class CountingReader final : public KArchive {
public:
    // Keeps a reference to the bytes, so the vector must outlive the reader.
    explicit CountingReader(const std::vector<uint8_t>& bytes)
        : KArchive(true)
        , m_bytes(bytes)
    {
    }
    void Serialize(void* data, int32_t length) override
    {
        ++reads;
        // Limits the read to what is left. With 2 bytes left and 4 asked for, 2 are copied and 2
        // set to zero. The position moves only by the bytes delivered, so reading cannot carry it
        // past the end.
        int32_t taken = std::max(0, std::min(length, int32_t(m_bytes.size()) - m_position));
        std::memcpy(data, m_bytes.data() + m_position, size_t(taken));
        std::memset(static_cast<uint8_t*>(data) + taken, 0, size_t(length - taken));
        m_position += taken;
    }
    int32_t TotalSize() override { return int32_t(m_bytes.size()); }
    void Seek(int32_t position) override { m_position = position; }

    int32_t reads { 0 };

private:
    const std::vector<uint8_t>& m_bytes;
};

// The count at the head of a block is only a claim: once the bytes are used
// up no entry can follow. A 12-byte block claiming 65,535 entries used to
// cost as many empty lookups.
TEST_F(KObjectManagerTest, ReadingStopsWhereTheBlockEndsWhateverItsCount)
{
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        int claimed;
        int32_t count;
        int32_t maxReads;
    };
    // The last number is the limit on reads: one for the count and four for an entry (path size,
    // path, value size, value), giving 1, 5 and 9 for no, one and two entries. Looking up each
    // claimed entry would go far beyond it.
    const Case cases[] = {
        { "no bytes after the count", {}, 65535, 0, 1 },
        { "one entry of many claimed", { { "count", { 7, 0, 0, 0 } } }, 65535, 7, 5 },
        { "two entries of three claimed", { { "count", { 2, 0, 0, 0 } }, { "baseValue", { 9, 0, 0, 0 } } }, 3, 2, 9 },
        { "as many as claimed", { { "count", { 4, 0, 0, 0 } } }, 1, 4, 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name is only for the trace; a null name gives each object a generated one, so
        // the cases cannot collide.
        TestThing* thing = Make(nullptr);
        std::vector<uint8_t> block = Block(c.entries, c.claimed);
        CountingReader reader(block);
        thing->Serialize(reader);
        EXPECT_EQ(thing->count, c.count);
        EXPECT_LE(reader.reads, c.maxReads);
        EXPECT_TRUE(reader.AtEnd());
    }
}

TEST_F(KObjectManagerTest, AStoredReferenceIsLookedUpOnce)
{
    // The log goes to the current folder.
    TempFolder folder;
    std::filesystem::path previous = std::filesystem::current_path();
    // Switched before the log is opened, so that the file lands in the temporary folder, and
    // switched back once it is closed.
    std::filesystem::current_path(folder.Path());
    OpenLogFile();
    Package("lvl");
    TestThing* thing = Make("thing");
    KMemoryWriter writer;
    KString text("lvl.missing");
    ArchiveString(writer, text);
    // The value is a string in archive form, as a stored reference would be. The package is open
    // but has no such object, so the lookup fails and is logged.
    Read(thing, Block({ { "target", { writer.Bytes().begin(), writer.Bytes().end() } } }));
    CloseLogFile();
    std::filesystem::current_path(previous);

    EXPECT_EQ(thing->target, nullptr);
    std::string log = folder.Read(std::string(GetModuleBaseName()) + ".ef");
    // The log serves as the counter: a failed lookup writes the path, so a second mention would
    // mean a second lookup.
    size_t first = log.find("lvl.missing");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("lvl.missing", first + 1), std::string::npos) << log;
}

class TestFactory final : public KFactory {
public:
    KObject* Import(const char* name, KObject* outer, KPackage* package, const char* argument) override
    {
        // Copied into a string, so the test can check it after the call has returned.
        lastArgument = argument;
        return CreateObject(&TestOther::StaticClass(), name, outer, package);
    }
    const char* GetClassName() const override { return "TestImport"; }
    std::string lastArgument;
};

TEST_F(KObjectManagerTest, FactoriesAnswerTheirClassName)
{
    TestFactory factory;
    // Constructing a factory is enough to register it, and the newest one heads the list.
    EXPECT_EQ(FactoryList, &factory);
    KObject* made = RunFactory("TestImport", "imported", nullptr, nullptr, "file.bmp");
    ASSERT_NE(made, nullptr);
    // The local variable hides the fixture's list of the same name, hence this->. TearDown then
    // deletes the imported object.
    this->made.push_back(made);
    EXPECT_STREQ(made->name.Text(), "none.imported");
    EXPECT_EQ(factory.lastArgument, "file.bmp");
    EXPECT_EQ(RunFactory("testimport", "x", nullptr, nullptr, ""), nullptr);
}

} // namespace

TEST_F(KObjectManagerTest, ClosingAPackageLeavesTheObjectMapAsDeletingItsObjectsInTurnWould)
{
    // Objects deleted one by one and taken out of the map together. Among
    // the package's names, one is also held by a newer object outside
    // any package, and another by an object of another package made before
    // the package's own: every node of those names goes, those two objects
    // stay alive, and every other node keeps its place in the map's order.
    for (int32_t together : { 0, 100 }) {
        // Both settings must give the same result. With 100, the 3000 objects lie well above the
        // threshold.
        PackageCloseTogetherFrom = together;
        constexpr int count = 3000;
        int32_t before = ObjectMap.Count();
        KPackage* other = Package("other");
        // AllocObject takes the full name as it is and sets no package; the object is then added
        // to the other package by hand, under a name that looks like one of lvl's.
        TestThing* older = static_cast<TestThing*>(AllocObject(&TestThing::StaticClass(), "lvl.item9", nullptr));
        other->AddObject(older);
        KPackage* lvl = Package("lvl");
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back("lvl.item" + std::to_string(i));
            // Number 9 is already held by the older object, and CreateObject refuses a taken name,
            // so this duplicate is allocated directly and added to the package below.
            KObject* object = i == 9 ? AllocObject(&TestThing::StaticClass(), names.back().c_str(), nullptr)
                                     : CreateObject(&TestThing::StaticClass(), names.back().c_str() + 4, nullptr, lvl);
            ASSERT_NE(object, nullptr);
            if (i == 9)
                lvl->AddObject(object);
        }
        TestThing* newer = static_cast<TestThing*>(AllocObject(&TestThing::StaticClass(), "lvl.item3", nullptr));
        made.push_back(newer);
        for (int i = 0; i < 200; ++i)
            Make(("kept" + std::to_string(i)).c_str());
        // The expected result is the map's present order without the package's names, recorded
        // before the close changes anything.
        std::unordered_set<std::string> gone(names.begin(), names.end());
        std::vector<std::pair<std::string, KObject*>> expected;
        for (const auto& node : ObjectMap) {
            if (!gone.contains(node.key.Text()))
                expected.emplace_back(node.key.Text(), node.value);
        }
        std::erase(packages, lvl);
        EXPECT_TRUE(ClosePackage(lvl));
        std::vector<std::pair<std::string, KObject*>> listed;
        for (const auto& node : ObjectMap)
            listed.emplace_back(node.key.Text(), node.value);
        EXPECT_EQ(listed, expected) << together;
        // Also true of item3 and item9, whose other holders live on: their nodes went with the
        // name, and they can no longer be found by it.
        for (const std::string& name : names)
            ASSERT_EQ(ObjectMap.FindValue(name.c_str()), nullptr) << name;
        EXPECT_STREQ(newer->name.Text(), "lvl.item3");
        EXPECT_EQ(other->index.Find("lvl.item9")->object, older);
        // Made again, a name of the closed package is found again.
        KObject* again = AllocObject(&TestThing::StaticClass(), "lvl.item5", nullptr);
        EXPECT_EQ(ObjectMap.FindValue("lvl.item5"), again);
        // This object was never put in a package, so there is no entry to remove.
        DeleteObject(again, ClearReferences::No, RemoveFromPackage::No);
        std::erase(packages, other);
        ClosePackage(other);
        // Cleaned up here and not in TearDown, because the second pass uses the same names and
        // compares its count with a fresh start.
        for (KObject* object : made)
            DeleteObject(object, ClearReferences::No, RemoveFromPackage::Yes);
        made.clear();
        EXPECT_EQ(ObjectMap.Count(), before) << together;
    }
    PackageCloseTogetherFrom = 0;
}

TEST_F(KObjectManagerTest, ClosingALargePackageKeepsEveryOtherNodeInItsPlace)
{
    // No name is held twice, so the close may find the package's nodes by
    // their objects (unless the heap has scattered them, as the sanitizers'
    // does). Objects outside it, made before, between and after its own, lie
    // among them in the chains and keep their order; the package's objects
    // are destroyed once each, in index order, the one deleted before the
    // close not again.
    PackageCloseTogetherFrom = 100;
    constexpr int count = 3000;
    int32_t before = ObjectMap.Count();
    for (int i = 0; i < 100; ++i)
        Make(("early" + std::to_string(i)).c_str());
    KPackage* lvl = Package("lvl");
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back("lvl.item" + std::to_string(i));
        ASSERT_NE(CreateObject(&TestRecorded::StaticClass(), names.back().c_str() + 4, nullptr, lvl), nullptr);
        // Every fiftieth step adds an outside object, 60 in all, so that they are spread among the
        // package's own nodes.
        if (i % 50 == 0)
            Make(("between" + std::to_string(i)).c_str());
    }
    for (int i = 0; i < 100; ++i)
        Make(("late" + std::to_string(i)).c_str());
    // Leaves 2999 objects for the close. Its name stays in the list of names, as it must not be
    // found afterwards either.
    DeleteObject(ObjectMap.FindValue("lvl.item7"), ClearReferences::No, RemoveFromPackage::Yes);
    std::unordered_set<std::string> gone(names.begin(), names.end());
    std::vector<std::pair<std::string, KObject*>> expected;
    for (const auto& node : ObjectMap) {
        if (!gone.contains(node.key.Text()))
            expected.emplace_back(node.key.Text(), node.value);
    }
    // The order is noted before the close, and as strings, since the objects will be gone when it
    // is compared.
    KArray<KObject*> objects;
    lvl->GetObjects(objects);
    std::vector<std::string> inIndexOrder;
    for (KObject* object : objects)
        inIndexOrder.push_back(object->name.Text());
    std::vector<std::string> destroyed;
    // Recording covers the close alone, so item7, deleted earlier, would appear in the list only
    // if it were destroyed again.
    TestRecorded::destroyed = &destroyed;
    std::erase(packages, lvl);
    EXPECT_TRUE(ClosePackage(lvl));
    TestRecorded::destroyed = nullptr;
    PackageCloseTogetherFrom = 0;
    EXPECT_EQ(destroyed, inIndexOrder);
    std::vector<std::pair<std::string, KObject*>> listed;
    for (const auto& node : ObjectMap)
        listed.emplace_back(node.key.Text(), node.value);
    EXPECT_EQ(listed, expected);
    // The walk above checks the order of the nodes; this checks that each survivor can still be
    // reached by its name.
    for (const auto& [name, object] : expected)
        ASSERT_EQ(ObjectMap.FindValue(name.c_str()), object) << name;
    for (const std::string& name : names)
        ASSERT_EQ(ObjectMap.FindValue(name.c_str()), nullptr) << name;
    // Made again, the names are found again.
    for (int i = 0; i < 300; ++i) {
        // These are full names, so nothing is skipped, and the new objects belong to no package.
        // Among the 300 is item7, whose node went before the close.
        KObject* again = AllocObject(&TestThing::StaticClass(), names[size_t(i)].c_str(), nullptr);
        ASSERT_NE(again, nullptr);
        made.push_back(again);
        EXPECT_EQ(ObjectMap.FindValue(names[size_t(i)].c_str()), again);
    }
    // The list holds 560 objects by now: 100 early, 60 between, 100 late and 300 made again. With
    // them gone the map must be back at its first count, so no node of the package was left
    // behind.
    for (KObject* object : made)
        DeleteObject(object, ClearReferences::No, RemoveFromPackage::Yes);
    made.clear();
    EXPECT_EQ(ObjectMap.Count(), before);
}
