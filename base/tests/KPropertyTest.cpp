/*
 * Tests the property system that describes classes and structs at run time: resolving a textual
 * path to a property and an address, converting values to and from text, comparing, copying, and
 * walking an object member by member. The fixture supplies a TestThing with small arrays already
 * filled, and the helpers look up a property by path and render its value. Most checks then go
 * through the property with an untyped address and compare the outcome with the typed member.
 * Static counters in TestSlice reveal how often elements are constructed and destructed. The later
 * KStructTest cases use no fixture and so run without InitNames.
 */
#include "KProperty.h"

#include "KFileArchive.h"
#include "KName.h"
#include "PropertyTestTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

KClass& Thing()
{
    return TestThing::StaticClass();
}

// Looks the property up on a temporary object, which works because the property belongs to the
// class and outlives the probe. Paths are resolved without create, so this is meant for plain
// member names. An unknown path is reported and gives null, which callers dereference unchecked.
const KValueProperty* Member(const char* path)
{
    TestThing probe;
    KResolvedProperty resolved = ResolvePropertyPath(&probe, &Thing(), path, false);
    EXPECT_TRUE(resolved.found) << path;
    return resolved.property ? resolved.property->AsValueProperty() : nullptr;
}

std::string Text(const KProperty* property, const void* data)
{
    KString out;
    property->ToText(data, out);
    return out.Text();
}

class KPropertyTest : public ::testing::Test {
protected:
    // The fixed sizes make the paths used below valid: list has indices 0 and 1, skins 0 to 2,
    // daySlice 0 and 1. Names need InitNames first, and a test that changes the sizes affects just
    // its own fixture object.
    void SetUp() override
    {
        InitNames();
        thing.list.Push(10);
        thing.list.Push(11);
        thing.skins.Resize(3);
        thing.daySlice.Resize(2);
    }
    void TearDown() override { ShutdownNames(); }

    // As a fixture member it is constructed before InitNames and destroyed after ShutdownNames, so
    // neither its constructor nor its destructor may depend on the name table.
    TestThing thing;
};

TEST_F(KPropertyTest, PathsResolveToTheAddressOfTheirValue)
{
    struct Case {
        const char* path;
        // Addresses are taken before the loop and stay valid because resolving without create does
        // not grow, and so does not move, any array.
        void* expected;
    } cases[] = {
        { "count", &thing.count },
        { "camLocation", &thing.camLocation },
        { "camLocation.x", &thing.camLocation.x },
        { "camLocation.z", &thing.camLocation.z },
        { "skins[2]", &thing.skins[2] },
        { "daySlice[1].fogStart", &thing.daySlice[1].fogStart },
        { "list[1]", &thing.list[1] },
        { "baseValue", &thing.baseValue },   // inherited member
    };
    for (const Case& c : cases) {
        KResolvedProperty resolved = ResolvePropertyPath(&thing, &Thing(), c.path, false);
        EXPECT_TRUE(resolved.found) << c.path;
        EXPECT_EQ(resolved.address, c.expected) << c.path;
    }
}

TEST_F(KPropertyTest, BadPathsDoNotResolveAndChangeNothing)
{
    std::string longName(256, 'a');
    // The index reads as 1, which list does hold, so it is the length of its 253 digits that makes
    // this path fail, not the range.
    std::string longIndex = "list[" + std::string(252, '0') + "1]";
    const char* paths[] = {
        "camlocation.x",      // names are case-sensitive
        "list[-1]",
        "list[5]",            // beyond the count without create
        "count.x",
        "camLocation.w",
        "camLocation[0]",
        "count[0]",
        ".",
        "",
        longName.c_str(),     // over 255 characters
        longIndex.c_str(),    // index text over 251 characters
    };
    for (const char* path : paths) {
        KResolvedProperty resolved = ResolvePropertyPath(&thing, &Thing(), path, false);
        EXPECT_FALSE(resolved.found) << path;
        // A failed lookup must not leave the property of the last step that did succeed, such as
        // count in "count.x".
        EXPECT_EQ(resolved.property, nullptr) << path;
    }
    // Without create, even an index past the end leaves the array at its two elements.
    EXPECT_EQ(thing.list.Count(), 2);
}

TEST_F(KPropertyTest, IndexStepsWithCreateGrowTheArrayUpToTheCap)
{
    // The step grows list from 2 to 6, just enough for index 5, and the elements in between are
    // zeroed.
    KResolvedProperty resolved = ResolvePropertyPath(&thing, &Thing(), "list[5]", true);
    ASSERT_TRUE(resolved.found);
    EXPECT_EQ(thing.list.Count(), 6);
    EXPECT_EQ(resolved.address, &thing.list[5]);
    EXPECT_EQ(thing.list[4], 0);

    // Element 65534 is the last a stored 16-bit count can describe.
    EXPECT_FALSE(ResolvePropertyPath(&thing, &Thing(), "list[65535]", true).found);
    EXPECT_EQ(thing.list.Count(), 6);

    // Create applies to each index step on the way: daySlice grows from 2 to 4 first, then the
    // points of its new last element from 0 to 2. The address has to be taken after all growth,
    // since growing may move the storage.
    resolved = ResolvePropertyPath(&thing, &Thing(), "daySlice[3].points[1].y", true);
    ASSERT_TRUE(resolved.found);
    EXPECT_EQ(thing.daySlice.Count(), 4);
    EXPECT_EQ(thing.daySlice[3].points.Count(), 2);
    EXPECT_EQ(resolved.address, &thing.daySlice[3].points[1].y);
}

TEST_F(KPropertyTest, TextConversions)
{
    struct Case {
        const char* path;
        const char* text;
        const char* shown;
    } cases[] = {
        { "count", "  -42xyz", "-42" },
        { "count", "abc", "0" },
        { "speed", "1.5", "1.500000" },
        { "speed", "1.5f", "1.500000" },
        { "label", "hello world", "hello world" },
        { "tag", "Skeleton01", "Skeleton01" },
        { "enabled", "TRUE", "true" },
        { "enabled", "yes", "true" },      // unchanged
        { "enabled", "False", "false" },
        { "layer", "TLT_Glass", "TLT_Glass" },
        { "layer", "tlt_glass", "TLT_Default" },
        { "camLocation", "1 2 3", "\xA1\xAD\xA1\xAD" },
        { "list", "7", "7" },
        { "list", "-1", "7" },
        { "list", "0", "0" },
        { "list", "70000", "0" },          // above the cap: unchanged
        { "kind", "none", "none" },
    };
    for (const Case& c : cases) {
        KResolvedProperty resolved = ResolvePropertyPath(&thing, &Thing(), c.path, false);
        ASSERT_TRUE(resolved.found) << c.path;
        resolved.property->FromText(c.text, resolved.address);
        EXPECT_EQ(Text(resolved.property, resolved.address), c.shown) << c.path << " = " << c.text;
    }
}

TEST_F(KPropertyTest, AStoredBoolByteOtherThanZeroOrOneReadsAsTrue)
{
    const KValueProperty* enabled = Member("enabled");
    struct Case {
        uint8_t stored;
        uint8_t held;
    } cases[] = { { 0, 0 }, { 1, 1 }, { 5, 1 }, { 0xFF, 1 } };
    for (const Case& c : cases) {
        // The byte comes from a reader as it would from stored data. A bool holding 5 would be
        // undefined to use, so loading has to turn it into 1.
        KMemoryReader reader(&c.stored, 1);
        enabled->Serialize(reader, &thing.enabled);
        uint8_t held = 0;
        // Copies the raw byte, because reading the member as a bool would hide a value other than
        // 0 or 1.
        std::memcpy(&held, &thing.enabled, 1);
        EXPECT_EQ(held, c.held) << int(c.stored);
    }
}

TEST_F(KPropertyTest, EnumerationOutsideItsListShowsItsNumber)
{
    // A value without a name is printed as a signed number, so it stays visible instead of being
    // shown as some valid entry.
    thing.layer = 99;
    EXPECT_EQ(Text(Member("layer"), &thing.layer), "99");
    thing.layer = -3;
    EXPECT_EQ(Text(Member("layer"), &thing.layer), "-3");
}

TEST_F(KPropertyTest, ArrayFromTextGrowsWithConstructedElementsAndShrinksFromTheEnd)
{
    const KValueProperty* slices = Member("daySlice");
    // The counters are static and already moved by SetUp and other tests, so they are reset right
    // before the steps being counted.
    TestSlice::constructed = TestSlice::destructed = 0;
    slices->FromText("5", &thing.daySlice);
    EXPECT_EQ(thing.daySlice.Count(), 5);
    // Growing from 2 to 5 constructs just the three new elements, and shrinking to 1 destructs
    // four. Existing elements are moved without either callback.
    EXPECT_EQ(TestSlice::constructed, 3);
    slices->FromText("1", &thing.daySlice);
    EXPECT_EQ(TestSlice::destructed, 4);
    EXPECT_EQ(thing.daySlice.Count(), 1);
}

// A large count from text, an index step far beyond the end and a copy all
// take the array's final size in one allocation: element by element every
// few insertions copied the whole array again, and "list=40000" alone took
// seconds under the sanitizers. The storage is a byte array, so its exact
// byte capacity shows the single step (each insertion leaves 3 spare bytes).
TEST_F(KPropertyTest, LargeArraysGrowToTheirSizeInOneStep)
{
    struct Case {
        const char* path;
        const char* text;       // null: the path's own index step grows the array
        const char* array;      // the path of the array that grows
        int32_t count;
        int32_t elementSize;
    };
    const Case cases[] = {
        { "list", "40000", "list", 40000, 4 },
        { "list", "65535", "list", 65535, 4 },
        { "list[44443]", nullptr, "list", 44444, 4 },
        { "daySlice[1].points", "50000", "daySlice[1].points", 50000, 12 },
        { "daySlice[1].points[65534].z", nullptr, "daySlice[1].points", 65535, 12 },
    };
    // Reads any array as an array of bytes, whatever its element type, so the capacity is in
    // bytes: 40000 elements of 4 bytes must give exactly 160000.
    auto byteCapacity = [](TestThing& owner, const char* path) {
        KResolvedProperty array = ResolvePropertyPath(&owner, &Thing(), path, false);
        EXPECT_TRUE(array.found);
        return static_cast<const KArray<uint8_t>*>(array.address)->Capacity();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TestThing fresh;
        // The paths through daySlice[1] need that element to exist, also when the array is looked
        // up again without create.
        fresh.daySlice.Resize(2);
        // For rows without text this call does the growing: index 44443 leaves 44444 elements. For
        // the others it finds the array, and FromText sets the count.
        KResolvedProperty resolved = ResolvePropertyPath(&fresh, &Thing(), c.path, true);
        ASSERT_TRUE(resolved.found);
        if (c.text)
            resolved.property->FromText(c.text, resolved.address);
        KResolvedProperty array = ResolvePropertyPath(&fresh, &Thing(), c.array, false);
        ASSERT_TRUE(array.found);
        EXPECT_EQ(array.property->AsValueProperty()->AsArrayProperty()->Count(array.address), c.count);
        EXPECT_EQ(byteCapacity(fresh, c.array), c.count * c.elementSize);

        TestThing copy;
        // The copy starts from arrays of its own and must also reach the final size in one step,
        // including points nested inside daySlice.
        Thing().CopyValue(&copy, &fresh);
        EXPECT_EQ(byteCapacity(copy, c.array), c.count * c.elementSize);
        KString last;
        KString::Format(last, "%s[%d]", c.array, c.count - 1);
        // The last index resolves without create, which proves that the copy has the full count
        // and not merely the capacity.
        EXPECT_TRUE(ResolvePropertyPath(&copy, &Thing(), last.Text(), false).found);
    }
}

TEST_F(KPropertyTest, NamedListsOfferTheirTexts)
{
    KArray<KString> names;
    // The order of the texts is part of the check: true comes before false, and enumeration names
    // keep their list order, with TLT_Glass last at index 10.
    Member("enabled")->AsNamedList()->GetNames(names);
    ASSERT_EQ(names.Count(), 2);
    EXPECT_STREQ(names[0].Text(), "true");
    EXPECT_STREQ(names[1].Text(), "false");

    names.Empty();
    Member("layer")->AsNamedList()->GetNames(names);
    ASSERT_EQ(names.Count(), 11);
    EXPECT_STREQ(names[10].Text(), "TLT_Glass");

    // A plain number offers no list and gives null, so callers have to test the result before
    // using it.
    EXPECT_EQ(Member("count")->AsNamedList(), nullptr);
    EXPECT_NE(Member("kind")->AsNamedList(), nullptr);
}

TEST_F(KPropertyTest, KindQueries)
{
    EXPECT_NE(Member("target")->AsObjectProperty(), nullptr);
    EXPECT_NE(Member("list")->AsArrayProperty(), nullptr);
    EXPECT_NE(Member("camLocation")->AsStructProperty(), nullptr);
    EXPECT_EQ(Member("count")->AsObjectProperty(), nullptr);
    // The class is itself a property but not a value property, so even this query may give null.
    EXPECT_EQ(Thing().AsValueProperty(), nullptr);
    EXPECT_EQ(Member("transient")->flags, uint32_t(PF_NotStored));
    // Each reference knows the class it was declared with: TestBase for target, plain KObject for
    // baseRef.
    EXPECT_EQ(&Member("target")->AsObjectProperty()->ObjectClass(), &TestBase::StaticClass());
    EXPECT_EQ(&Member("baseRef")->AsObjectProperty()->ObjectClass(), &KObject::StaticClass());
}

TEST_F(KPropertyTest, EqualityFollowsTheKind)
{
    TestThing other;
    other.list.Push(99);
    other.list.Push(98);
    other.camLocation.x = 5;
    thing.label = "";
    // 10, 11 and 99, 98 compare equal because both arrays have two elements; only the third Push
    // makes them differ. A caller that needs the contents compared has to compare the elements as
    // well.
    EXPECT_TRUE(Member("list")->IsEqual(&thing.list, &other.list));     // counts only
    // Equal although x was set to 5 on one side: the struct leaves differences to its members.
    EXPECT_TRUE(Member("camLocation")->IsEqual(&thing.camLocation, &other.camLocation));
    EXPECT_TRUE(Member("label")->IsEqual(&thing.label, &other.label));  // empty == unallocated
    other.list.Push(1);
    EXPECT_FALSE(Member("list")->IsEqual(&thing.list, &other.list));
    other.count = 1;
    EXPECT_FALSE(Member("count")->IsEqual(&thing.count, &other.count));
}

TEST_F(KPropertyTest, ClassCopyValueCopiesEveryMemberDeeply)
{
    thing.count = 3;
    thing.baseValue = 4;
    thing.label = "text";
    thing.daySlice[1].fogStart = 2.5f;
    thing.daySlice[1].points.Resize(2);
    thing.daySlice[1].points[1].z = 9;

    TestThing copy;
    Thing().CopyValue(&copy, &thing);
    EXPECT_EQ(copy.count, 3);
    EXPECT_EQ(copy.baseValue, 4);
    EXPECT_STREQ(copy.label.Text(), "text");
    // Different buffers with the same text: a shared one would be freed by both objects.
    EXPECT_NE(copy.label.Text(), thing.label.Text());
    ASSERT_EQ(copy.daySlice.Count(), 2);
    EXPECT_EQ(copy.daySlice[1].fogStart, 2.5f);
    ASSERT_EQ(copy.daySlice[1].points.Count(), 2);
    // The inner array of a struct element needs its own storage too, so the copy must go through
    // the element's members and not copy its bytes.
    EXPECT_NE(copy.daySlice[1].points.Data(), thing.daySlice[1].points.Data());
    EXPECT_EQ(copy.daySlice[1].points[1].z, 9);
}

TEST_F(KPropertyTest, StructElementsAreConstructedOnceAndDestructedOnce)
{
    const KArrayProperty* slices = Member("daySlice")->AsArrayProperty();
    TestSlice::constructed = TestSlice::destructed = 0;
    // Index 2 is the end of the two elements. Exactly one construction and no destruction shows
    // that no temporary element is built and copied in.
    slices->InsertAt(&thing.daySlice, 2);
    EXPECT_EQ(TestSlice::constructed, 1);
    EXPECT_EQ(TestSlice::destructed, 0);
    thing.daySlice[2].points.Resize(4);     // freed by the element's destruction
    slices->RemoveAt(&thing.daySlice, 2);
    EXPECT_EQ(TestSlice::constructed, 1);
    EXPECT_EQ(TestSlice::destructed, 1);
    EXPECT_EQ(thing.daySlice.Count(), 2);
}

TEST_F(KPropertyTest, SetCountBuildsStructElementsAndZeroesPlainOnes)
{
    const KArrayProperty* slices = Member("daySlice")->AsArrayProperty();
    int32_t before = thing.daySlice.Count();
    TestSlice::constructed = 0;
    slices->SetCount(&thing.daySlice, before + 3);
    EXPECT_EQ(TestSlice::constructed, 3);
    EXPECT_EQ(thing.daySlice.Count(), before + 3);

    // Shrinking leaves old values past the count in the block: growing
    // again must not bring them back.
    const KArrayProperty* list = Member("list")->AsArrayProperty();
    // The values become 100 to 103, then the count drops to 1 and returns to 4. Element 0 keeps
    // its 100, while the slots beyond it have to be zeroed anew.
    list->SetCount(&thing.list, 4);
    for (int32_t i = 0; i < 4; ++i)
        thing.list[i] = 100 + i;
    list->SetCount(&thing.list, 1);
    list->SetCount(&thing.list, 4);
    EXPECT_EQ(thing.list[0], 100);
    EXPECT_EQ(thing.list[1], 0);
    EXPECT_EQ(thing.list[3], 0);
}

TEST_F(KPropertyTest, StringArrayElementsAreFreedWhenRemoved)
{
    struct Holder {
        KArray<KString> texts;
    } holder;
    // Built by hand here, with a string property describing the elements; Child(0) below is that
    // element property and works on whatever address ElementData gives.
    KArrayProperty texts("texts", 0, PF_None, new KStringProperty("", 0, PF_None));
    texts.FromText("2", &holder.texts);
    texts.Child(0)->FromText("a long enough text to own a buffer", texts.ElementData(&holder.texts, 1));
    texts.FromText("1", &holder.texts);     // LeakSanitizer sees a leak otherwise
    EXPECT_EQ(holder.texts.Count(), 1);
}

TEST_F(KPropertyTest, ReserveAndClearKeepTheStorageRules)
{
    const KArrayProperty* list = Member("list")->AsArrayProperty();
    list->Reserve(&thing.list, 10);
    EXPECT_EQ(thing.list.Capacity(), 10);
    // A reserve below the present capacity is ignored, so Reserve can be called without checking
    // first and does not shrink the block.
    list->Reserve(&thing.list, 4);
    EXPECT_EQ(thing.list.Capacity(), 10);
    // Clear drops the elements but keeps the storage for refilling.
    list->Clear(&thing.list);
    EXPECT_EQ(thing.list.Count(), 0);
    EXPECT_EQ(thing.list.Capacity(), 10);
}

TEST_F(KPropertyTest, WalkVisitsOwnMembersBeforeTheSupersAndValuesBeforeChildren)
{
    // Empty arrays contribute a single entry for themselves, which keeps the expected list short;
    // the one slice left shows how elements and their members appear.
    thing.list.Empty();
    thing.skins.Empty();
    thing.daySlice.Resize(1);
    std::vector<std::string> paths;
    KPropertyIterator walk(&thing, &Thing());
    KString path;
    while (walk.Next()) {
        walk.CurrentPath(path);
        paths.push_back(path.Text());
    }
    std::vector<std::string> expected = {
        "count", "speed", "label", "tag", "target", "enabled", "kind", "layer",
        "camLocation", "camLocation.x", "camLocation.y", "camLocation.z",
        "list", "skins", "daySlice", "daySlice[0]", "daySlice[0].fogStart", "daySlice[0].points",
        "empty", "transient", "baseValue", "baseRef",
    };
    EXPECT_EQ(paths, expected);
    // After Next has returned false the walk stands on nothing, and both accessors give null
    // instead of the last member.
    EXPECT_EQ(walk.CurrentProperty(), nullptr);
    EXPECT_EQ(walk.CurrentData(), nullptr);
}

TEST_F(KPropertyTest, WalkOverATypeWithoutChildrenEndsAtOnce)
{
    TestEmpty empty {};
    KPropertyIterator walk(&empty, &KStructTraits<TestEmpty>::Get());
    EXPECT_FALSE(walk.Next());
}

TEST_F(KPropertyTest, ObjectReferencesAreFoundAndSetThroughTheWalk)
{
    TestBase a;
    thing.target = &a;
    thing.skins[1] = &a;
    std::vector<std::string> paths;
    KPropertyIterator walk(&thing, &Thing());
    KString path;
    // Stops at references of any value, including null ones such as skins[0] and baseRef, and
    // reaches those inside arrays. Writing to the current one does not disturb the walk.
    while (walk.NextObjectReference()) {
        walk.CurrentPath(path);
        paths.push_back(path.Text());
        if (walk.GetReferencedObject() == &a)
            walk.SetReferencedObject(nullptr);
    }
    EXPECT_EQ(paths, (std::vector<std::string> { "target", "skins[0]", "skins[1]", "skins[2]", "baseRef" }));
    EXPECT_EQ(thing.target, nullptr);
    EXPECT_EQ(thing.skins[1], nullptr);
}

TEST_F(KPropertyTest, ReferencesAreOnlyReadAndSetOnObjectReferences)
{
    KPropertyIterator walk(&thing, &Thing());
    ASSERT_TRUE(walk.Next());   // count
    EXPECT_EQ(walk.GetReferencedObject(), nullptr);
    // The pointer is merely a value that is not null: if the call wrote it to the int member,
    // count would no longer be 0.
    walk.SetReferencedObject(reinterpret_cast<KObject*>(&thing));
    EXPECT_EQ(thing.count, 0);
}

TEST_F(KPropertyTest, PlaceholderReferenceShowsAsNone)
{
    // This marker is not the address of an object, so the conversion has to recognise it before
    // following the pointer.
    thing.target = reinterpret_cast<TestBase*>(UnresolvedReference);
    EXPECT_EQ(Text(Member("target"), &thing.target), "none");
}

TEST(KStructTest, StructTypeShape)
{
    KStruct& slice = KStructTraits<TestSlice>::Get();
    EXPECT_STREQ(slice.name.Text(), "TestSlice");
    EXPECT_EQ(slice.ValueSize(), int32_t(sizeof(TestSlice)));
    EXPECT_EQ(slice.MemberCount(), 2);
    EXPECT_STREQ(slice.ChildSeparator(), ".");
    EXPECT_EQ(KStructTraits<TestEmpty>::Get().ChildCount(nullptr), 0);

    TestSlice value {};
    KString out;
    slice.ToText(&value, out);
    EXPECT_TRUE(out.IsEmpty());     // the type itself converts nothing
    // Like the text conversion, comparison at the level of the type says nothing about the
    // members.
    EXPECT_TRUE(slice.IsEqual(&value, &value));
}

TEST(KStructTest, ConstructZeroFillsThenCallsTheCallback)
{
    KStruct& slice = KStructTraits<TestSlice>::Get();
    // Raw, aligned storage, so no C++ constructor runs on its own. The 0xEE fill makes a field
    // that Construct leaves unzeroed visible.
    alignas(TestSlice) unsigned char memory[sizeof(TestSlice)];
    std::fill(std::begin(memory), std::end(memory), 0xEE);
    TestSlice::constructed = TestSlice::destructed = 0;
    slice.Construct(memory);
    auto* value = reinterpret_cast<TestSlice*>(memory);
    EXPECT_EQ(value->fogStart, 0.0f);
    EXPECT_EQ(value->points.Count(), 0);
    EXPECT_EQ(TestSlice::constructed, 1);
    // Nothing destructs the value at the end of the scope, so each Construct on raw memory needs a
    // matching Destruct.
    slice.Destruct(memory);
    EXPECT_EQ(TestSlice::destructed, 1);
}

TEST(KStructTest, MemberStepsCompareWholeNames)
{
    TestVector vector {};
    const KStruct& type = KStructTraits<TestVector>::Get();
    // Covers a longer name that starts like a member, the wrong case, a trailing separator and an
    // index on a struct.
    for (const char* path : { "xx", "X", "x.", "[0]" }) {
        KResolvedProperty resolved = ResolvePropertyPath(&vector, &type, path, false);
        EXPECT_FALSE(resolved.found) << path;
    }
    EXPECT_EQ(ResolvePropertyPath(&vector, &type, "y", false).address, &vector.y);
    // A leading separator before a member name is accepted, although a separator alone is not a
    // path.
    EXPECT_EQ(ResolvePropertyPath(&vector, &type, ".y", false).address, &vector.y);
}

} // namespace
