// Object data blocks written and read through a class's stored layout must be
// the blocks and values of the walk over its descriptors. A twin class with
// the same members plus a struct (which keeps it on the walk) reads every
// block the old way; blocks are compared through what the walk writes.

#include "KObjectBlock.h"
#include "KStoredLayout.h"

#include "KArchive.h"
#include "KClass.h"
#include "KEnumNames.h"
#include "KFileArchive.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "MadeObjects.h"
#include "PropertyTestTypes.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The member list LayoutThing and LayoutTwin share word for word, so that one DeclareLayoutMembers
// template fits both and a block of either has the same paths. A member added here needs an Add
// there and a place in the path list that CoversPlainClassesOnly expects.
#define LAYOUT_MEMBERS                                                                                   \
    int32_t count { 0 };                                                                                 \
    float speed { 0 };                                                                                   \
    bool enabled { false };                                                                              \
    int32_t layer { 0 };                                                                                 \
    KString label;                                                                                       \
    KName tag;                                                                                           \
    KObject* target { nullptr };                                                                         \
    KArray<int32_t> values;                                                                              \
    KArray<KString> texts;                                                                               \
    KArray<KObject*> refs;                                                                               \
    int32_t transient { 0 };                                                                             \
    KArray<int32_t> hidden;

// Gives LayoutThing and LayoutTwin an inherited member. The walk puts a super's members after the
// class's own, so baseCount comes last although the object holds it before the others.
class LayoutBase : public KObject {
    K_CLASS(LayoutBase, KObject)
    int32_t baseCount { 0 };
};

// The class under test: KStoredLayout::Of finds a layout for it, so its Serialize and the block
// readers can take the layout's way, while WalkBlock writes the same object over the descriptors.
class LayoutThing : public LayoutBase {
    K_CLASS(LayoutThing, LayoutBase)
    LAYOUT_MEMBERS
};

// No test block has an entry for extra, so it keeps its default and a twin's walked block can
// equal a thing's byte for byte.
class LayoutTwin : public LayoutBase {
    K_CLASS(LayoutTwin, LayoutBase)
    LAYOUT_MEMBERS
    TestVector extra {};
};
#undef LAYOUT_MEMBERS

// A path of LayoutThing's for a member at another offset.
class LayoutOther : public KObject {
    K_CLASS(LayoutOther, KObject)
    int32_t count { 0 };
    // Here to catch a stray write. In LayoutThing baseCount comes before count, here count comes
    // first, so an offset carried from one class to the other would miss count and could change
    // spare or baseCount.
    int32_t spare { 0 };
};

// Names and references only outside arrays: its blocks can be listed.
class LayoutListed : public KObject {
    K_CLASS(LayoutListed, KObject)
    int32_t count { 0 };
    bool enabled { false };
    KString label;
    KName tag;
    KObject* target { nullptr };
    KArray<int32_t> values;
    KArray<KString> texts;
    // Comes after the arrays, so that a block goes on with a plain number once the texts have been
    // read.
    float weight { 0 };
};

// Runs of numbers, bools and arrays' counts and elements between texts: the
// runs a listing reader applies by the moves it plans.
class LayoutRuns : public KObject {
    K_CLASS(LayoutRuns, KObject)
    int32_t count { 0 };
    float speed { 0 };
    bool enabled { false };
    KArray<int32_t> values;
    KArray<bool> flags;
    KString label;
    int32_t layer { 0 };
    KArray<int32_t> more;
    KArray<KString> texts;
};

namespace {

// The order of the Add calls is the order of a block's entries.
// ListedRunsApplyAsEntryByEntryWhateverTheArraysHold picks entries by index and expects values at
// index 3, after count, speed and enabled, so a member moved here moves those indexes too.
void DeclareLayoutRuns(KStruct& type)
{
    KMemberList<LayoutRuns>(type)
        .Add(&LayoutRuns::count, "count")
        .Add(&LayoutRuns::speed, "speed")
        .Add(&LayoutRuns::enabled, "enabled")
        .Add(&LayoutRuns::values, "values")
        .Add(&LayoutRuns::flags, "flags")
        .Add(&LayoutRuns::label, "label")
        .Add(&LayoutRuns::layer, "layer", TLT_Names)
        .Add(&LayoutRuns::more, "more")
        .Add(&LayoutRuns::texts, "texts");
}

void DeclareLayoutBase(KStruct& type)
{
    KMemberList<LayoutBase>(type).Add(&LayoutBase::baseCount, "baseCount");
}

// Returns the list so that a caller can add further members behind the shared ones, as
// DeclareLayoutTwin does with extra. The Add order is the order CoversPlainClassesOnly checks. The
// last two members carry PF_NotStored: they still appear among the layout's members.
template <typename T>
KMemberList<T> DeclareLayoutMembers(KStruct& type)
{
    KMemberList<T> list(type);
    list.Add(&T::count, "count")
        .Add(&T::speed, "speed")
        .Add(&T::enabled, "enabled")
        .Add(&T::layer, "layer", TLT_Names)
        .Add(&T::label, "label")
        .Add(&T::tag, "tag")
        .Add(&T::target, "target")
        .Add(&T::values, "values")
        .Add(&T::texts, "texts")
        .Add(&T::refs, "refs")
        .Add(&T::transient, "transient", PF_NotStored)
        .Add(&T::hidden, "hidden", PF_NotStored);
    return list;
}

void DeclareLayoutThing(KStruct& type)
{
    DeclareLayoutMembers<LayoutThing>(type);
}

void DeclareLayoutTwin(KStruct& type)
{
    DeclareLayoutMembers<LayoutTwin>(type).Add(&LayoutTwin::extra, "extra");
}

void DeclareLayoutOther(KStruct& type)
{
    KMemberList<LayoutOther>(type).Add(&LayoutOther::count, "count").Add(&LayoutOther::spare, "spare");
}

void DeclareLayoutListed(KStruct& type)
{
    KMemberList<LayoutListed>(type)
        .Add(&LayoutListed::count, "count")
        .Add(&LayoutListed::enabled, "enabled")
        .Add(&LayoutListed::label, "label")
        .Add(&LayoutListed::tag, "tag")
        .Add(&LayoutListed::target, "target")
        .Add(&LayoutListed::values, "values")
        .Add(&LayoutListed::texts, "texts")
        .Add(&LayoutListed::weight, "weight");
}

} // namespace

K_IMPLEMENT_CLASS(LayoutListed, "Base", DeclareLayoutListed)
K_IMPLEMENT_CLASS(LayoutRuns, "Base", DeclareLayoutRuns)
K_IMPLEMENT_CLASS(LayoutBase, "Base", DeclareLayoutBase)
K_IMPLEMENT_CLASS(LayoutOther, "Base", DeclareLayoutOther)
K_IMPLEMENT_CLASS(LayoutThing, "Base", DeclareLayoutThing)
K_IMPLEMENT_CLASS(LayoutTwin, "Base", DeclareLayoutTwin)

namespace {

// A value too long for its entry is backed over, its bytes left behind: the
// block ends at Tell.
std::string BytesOf(KMemoryWriter& writer)
{
    return std::string(reinterpret_cast<const char*>(writer.Bytes().Data()), size_t(writer.Tell()));
}

// Blocks hold texts of 64 KB: say where two differ instead of printing them.
::testing::AssertionResult SameBytes(const std::string& first, const std::string& second)
{
    if (first == second)
        return ::testing::AssertionSuccess();
    // Stops at the first unequal byte or at the end of the shorter string, so when one block is
    // the start of the other, say 4 bytes against 6, the reported difference is at 4.
    size_t at = 0;
    while (at < first.size() && at < second.size() && first[at] == second[at])
        ++at;
    return ::testing::AssertionFailure() << "sizes " << first.size() << " and " << second.size()
                                         << ", first difference at " << at;
}

// The yardstick of these tests: it writes over the descriptors whatever the class, so a
// LayoutThing filled by a layout and a LayoutTwin filled by the descriptors can be compared
// through one writer.
template <typename T>
std::string WalkBlock(T* object)
{
    KMemoryWriter out;
    WriteEntriesByWalk(object, out);
    return BytesOf(out);
}

// Gives both classes the same non-zero defaults. Thing and twin must agree here, since a block
// holds only what differs from the defaults and their walked blocks are compared.
void SetDefaults(KClass& cls)
{
    DefaultValue<int32_t>(cls, "count") = 5;
    DefaultValue<KString>(cls, "label") = "default";
    DefaultValue<KName>(cls, "tag") = KName::FromText("Dflt");
    auto& values = DefaultValue<KArray<int32_t>>(cls, "values");
    // SetUp runs for each test on the same class. Emptying first leaves 1, 2, 3 every time, where
    // pushing alone could leave 1, 2, 3, 1, 2, 3.
    values.Empty();
    for (int32_t v : { 1, 2, 3 })
        values.Push(v);
    auto& texts = DefaultValue<KArray<KString>>(cls, "texts");
    texts.Empty();
    texts.Push(KString("a"));
}

using Change = std::function<void(LayoutThing&, KPackage*, KObject* outside)>;

// One way to alter a LayoutThing, with the name that failure messages show. The change gets the
// package and an object outside it, for the cases that set references.
struct ChangeCase {
    const char* name;
    Change change;
};

// The order matters. TestBlocks names its objects r0, r1 and so on by position, and its hand-made
// blocks refer to layouts.r1 and layouts.r6. BlockArchivesTakeTheBytesOfTheWalk takes the numbers
// case as element 1. Add new cases at the end.
std::vector<ChangeCase> ChangeCases()
{
    return {
        { "as made", [](LayoutThing&, KPackage*, KObject*) {} },
        { "numbers",
          [](LayoutThing& o, KPackage*, KObject*) {
              o.baseCount = -7;
              // Zero is a change here, since the default is 5: a writer that skipped zeros instead
              // of defaults would lose it.
              o.count = 0;
              // Equal to 0 when compared as a float but different in its bits, so it shows whether
              // the layout and the walk compare with the default in the same way.
              o.speed = -0.0f;
              o.enabled = true;
              o.layer = 2;
              // Declared PF_NotStored, so a changed value must not make the layout's block differ
              // from the walk's.
              o.transient = 99;
          } },
        { "texts",
          [](LayoutThing& o, KPackage*, KObject*) {
              // Bytes above 0x7F and a line break, which have to pass through both writers
              // unchanged.
              o.label = "\xc4\xe3\xba\xc3 with\r\nlines";
              o.tag = KName::FromText("Other");
              o.texts.Empty();
              // The same as the default's only element, so here just the count and the later
              // elements differ from the default.
              o.texts.Push(KString("a"));
              o.texts.Push(KString(""));
              // The edge of an entry's 16-bit value size. A text's value is a 2-byte length and
              // its characters: 65533 characters make 65535 bytes, which still fits, 65534 make
              // 65536, which doesn't, and 70000 are well past it.
              o.texts.Push(KString(std::string(65533, 'x').c_str()));
              o.texts.Push(KString(std::string(65534, 'y').c_str()));
              o.texts.Push(KString(std::string(70000, 'z').c_str()));
          } },
        { "empty label", [](LayoutThing& o, KPackage*, KObject*) { o.label.Clear(); } },
        { "longer array",
          [](LayoutThing& o, KPackage*, KObject*) {
              o.values.Empty();
              // Against the default 1, 2, 3, elements 0 and 2 are equal, element 1 differs and
              // elements 3 to 11 have no default at all, so one array meets each of the three
              // cases.
              for (int32_t v : { 1, 9, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 })
                  o.values.Push(v);
          } },
        { "arrays past the heads made once",
          [](LayoutThing& o, KPackage*, KObject*) {
              o.values.Empty();
              // 105 elements give indexes of one, two and three digits, up to values[104], so the
              // length of an element's path changes twice within one array. The values run from -3
              // to 725.
              for (int32_t v = 0; v < 105; ++v)
                  o.values.Push(v * 7 - 3);
              for (int32_t t = 0; t < 34; ++t)
                  o.texts.Push(KString(std::to_string(t).c_str()));
          } },
        { "shorter and empty arrays",
          [](LayoutThing& o, KPackage*, KObject*) {
              // One element where the default has three, and no texts where it has one: the
              // smaller counts have to be stored, or a reader would keep the default's elements.
              o.values.Empty();
              o.values.Push(2);
              o.texts.Empty();
          } },
        { "references",
          [](LayoutThing& o, KPackage* package, KObject* outside) {
              // One block with a reference to the object itself, a null, an object made without a
              // package and the UnresolvedReference marker, so that each kind of reference is
              // written by both ways.
              o.target = &o;
              o.refs.Push(nullptr);
              o.refs.Push(outside);
              o.refs.Push(&o);
              o.refs.Push(UnresolvedReference);
              (void)package;
          } },
        { "outside reference", [](LayoutThing& o, KPackage*, KObject* outside) { o.target = outside; } },
        { "not stored array",
          [](LayoutThing& o, KPackage*, KObject*) {
              // An array declared PF_NotStored: neither its count nor its elements may make the
              // two blocks differ.
              o.hidden.Push(4);
              o.hidden.Push(0);
          } },
    };
}

// Registers the classes, sets their defaults and opens a package for each test. Objects come from
// Make of MadeObjects, which keeps them in the list made, and TearDown deletes what is still in
// it.
class StoredLayoutTest : public ::testing::Test, protected MadeObjects {
protected:
    // Names come up before anything that uses them, then the classes and the registry, and only
    // then the defaults, which need finished classes. The defaults have to stand before the first
    // block is written, as they decide which entries it has.
    void SetUp() override
    {
        InitNames();
        LayoutThing::StaticClass();
        LayoutTwin::StaticClass();
        LayoutOther::StaticClass();
        LayoutListed::StaticClass();
        LayoutRuns::StaticClass();
        FinishClassRegistry();
        SetDefaults(LayoutThing::StaticClass());
        SetDefaults(LayoutTwin::StaticClass());
        // The package's empty file goes to a folder of the test's own.
        m_oldRoot = PkgRootDir;
        PkgRootDir = m_folder.Path().c_str();
        m_package = CreatePackage("layouts", "");
        m_outside = Make<LayoutThing>("loose");
    }

    // Objects go before the package that holds some of them. The check covers a SetUp that got no
    // package. PkgRootDir is shared by the whole program, so the old value is put back for the
    // tests that follow.
    void TearDown() override
    {
        DeleteMade();
        if (m_package)
            ClosePackage(m_package);
        PkgRootDir = m_oldRoot;
    }

    // Makes the object inside m_package under the given name, so that its path, such as
    // layouts.r1, can be found while blocks are read. Callers join a prefix and a counter to keep
    // the names of one test apart.
    LayoutThing* Changed(const ChangeCase& c, const char* name)
    {
        auto* object = Make<LayoutThing>(name, m_package);
        c.change(*object, m_package, m_outside);
        return object;
    }

    // The stored block read into a fresh thing from memory, as packages load
    // it, and into a fresh twin through the archive with the descriptors.
    void ReadBoth(const std::string& block, LayoutThing*& thing, LayoutTwin*& twin)
    {
        // Thing first, twin second: ReadsWhatTheDescriptorsRead deletes both and then takes the
        // last two objects off the list made.
        thing = Make<LayoutThing>();
        twin = Make<LayoutTwin>();
        auto* data = reinterpret_cast<const uint8_t*>(block.data());
        KMemoryReader memory(data, int32_t(block.size()));
        // Advance returns false when it has come to a reference that the caller must look up, and
        // ApplyReference hands the object back, after which the loop goes on. It returns true when
        // the block is done. The bytes belong to the caller's string, which has to outlive the
        // reader.
        KObjectBlockReader reader(thing, memory, data, int32_t(block.size()));
        while (!reader.Advance())
            reader.ApplyReference(FindObjectByPath(reader.Reference()));
        KMemoryReader archive(data, int32_t(block.size()));
        twin->Serialize(archive);
    }

    std::vector<std::string> TestBlocks();

    TempFolder m_folder;
    KString m_oldRoot;
    KPackage* m_package { nullptr };
    LayoutThing* m_outside { nullptr };
};

} // namespace

// Checks which classes get a layout, the order of its members and which texts Find takes as a
// path. A null layout means the class stays on the walk.
TEST_F(StoredLayoutTest, CoversPlainClassesOnly)
{
    const KStoredLayout* layout = KStoredLayout::Of(&LayoutThing::StaticClass());
    ASSERT_NE(layout, nullptr);
    std::vector<std::string> paths;
    for (const KStoredMember& member : layout->Members())
        paths.push_back(member.path);
    // The walk's order: own members first, then the super's.
    EXPECT_EQ(paths, (std::vector<std::string> { "count", "speed", "enabled", "layer", "label", "tag", "target",
                                                  "values", "texts", "refs", "transient", "hidden", "baseCount" }));
    EXPECT_EQ(KStoredLayout::Of(&LayoutTwin::StaticClass()), nullptr);
    EXPECT_EQ(KStoredLayout::Of(&TestThing::StaticClass()), nullptr);

    // Find gives the element index through this variable, or -1 for a member as a whole. It starts
    // at 0, so the first row, count, passes only if Find really sets it to -1.
    int32_t index = 0;
    struct Lookup {
        const char* path;
        const char* member;
        int32_t index;
    } lookups[] = {
        { "count", "count", -1 },   { "values", "values", -1 }, { "values[0]", "values", 0 },
        { "values[12]", "values", 12 }, { "values[012]", nullptr, 0 }, { "values[-1]", nullptr, 0 },
        { "values[]", nullptr, 0 }, { "count[1]", nullptr, 0 },    { "Count", nullptr, 0 },
        { "values[1].x", nullptr, 0 }, { "", nullptr, 0 },
    };
    for (const Lookup& l : lookups) {
        const KStoredMember* found = layout->Find(l.path, int32_t(std::strlen(l.path)), index);
        // Rows without a member have to be refused: an index with a leading zero, a minus sign or
        // no digits, an index on a member that is no array, another case of letters, text behind
        // the bracket and the empty path. What index holds then is not checked.
        if (!l.member) {
            EXPECT_EQ(found, nullptr) << l.path;
            continue;
        }
        ASSERT_NE(found, nullptr) << l.path;
        EXPECT_EQ(found->path, l.member);
        EXPECT_EQ(index, l.index) << l.path;
    }
}

TEST_F(StoredLayoutTest, WritesTheBytesOfTheWalk)
{
    int32_t n = 0;
    for (const ChangeCase& c : ChangeCases()) {
        LayoutThing* object = Changed(c, ("w" + std::to_string(n++)).c_str());
        KMemoryWriter fast;
        object->Serialize(fast);
        EXPECT_TRUE(SameBytes(BytesOf(fast), WalkBlock(object))) << c.name;

        // Without defaults every stored value is written.
        KClass& cls = LayoutThing::StaticClass();
        // Moved out of the class for both writes and moved back before the check. Nothing in
        // between may leave the loop early, or the class would stay without defaults for the
        // objects that follow.
        KArray<uint8_t> defaults = std::move(cls.defaults);
        KMemoryWriter bare;
        object->Serialize(bare);
        std::string walked = WalkBlock(object);
        cls.defaults = std::move(defaults);
        EXPECT_TRUE(SameBytes(BytesOf(bare), walked)) << c.name << " without defaults";
    }
}

TEST_F(StoredLayoutTest, BlockArchivesTakeTheBytesOfTheWalk)
{
    // Blocks written straight into a block archive, one after another and
    // after a seek back, as a package's save gathers them.
    KBlockArchive blocks;
    // Grows by the walked block of each case. The position is compared after every block with
    // ASSERT, since one wrong size would shift everything behind it.
    std::string expected;
    int32_t n = 0;
    for (const ChangeCase& c : ChangeCases()) {
        LayoutThing* object = Changed(c, ("b" + std::to_string(n++)).c_str());
        object->Serialize(blocks);
        expected += WalkBlock(object);
        ASSERT_EQ(blocks.Tell(), int32_t(expected.size())) << c.name;
    }
    // Goes into bytes 2 and 3, low byte first: 0xEF, then 0xBE. This leaves the position at 4, in
    // the middle of what is written, so the next block needs the seek that follows.
    uint16_t patched = 0xBEEF;
    blocks.Seek(2);
    ArchiveU16(blocks, patched);
    expected[2] = char(0xEF);
    expected[3] = char(0xBE);
    // Three bytes past the end: the gap has to read as zeros, and the next block has to start
    // behind it, not at the old end.
    blocks.Seek(int32_t(expected.size()) + 3);
    expected += std::string(3, '\0');
    LayoutThing* last = Changed(ChangeCases()[1], "b-last");
    last->Serialize(blocks);
    expected += WalkBlock(last);
    ASSERT_EQ(blocks.Tell(), int32_t(expected.size()));
    EXPECT_TRUE(SameBytes(std::string(reinterpret_cast<const char*>(blocks.Data()), expected.size()), expected));

    // Written over earlier bytes, away from the end, the block goes through
    // the archive's operations.
    blocks.Seek(0);
    last->Serialize(blocks);
    std::string again = WalkBlock(last);
    EXPECT_TRUE(SameBytes(std::string(reinterpret_cast<const char*>(blocks.Data()), again.size()), again));
    // Writing over the front must not shorten the archive. The position now stands at the end of
    // the rewritten block, so CutAtPosition drops everything behind it and again.size() bytes are
    // left.
    EXPECT_EQ(blocks.TotalSize(), int32_t(expected.size()));
    blocks.CutAtPosition();
    EXPECT_EQ(blocks.TotalSize(), int32_t(again.size()));
}

// The blocks of every change case, then blocks with entries the layout must
// refuse or leave to the descriptors.
std::vector<std::string> StoredLayoutTest::TestBlocks()
{
    std::vector<std::string> blocks;
    int32_t n = 0;
    for (const ChangeCase& c : ChangeCases())
        blocks.push_back(WalkBlock(Changed(c, ("r" + std::to_string(n++)).c_str())));

    // Builds one entry: the path's length in 2 bytes, low byte first, the path, the value's size
    // in 2 bytes, the value. For count with the value 7 that is 05 00, the five letters, 04 00, 07
    // 00 00 00: 13 bytes. The sizes are always true here, so a bad value is bad only inside its
    // own entry.
    auto entry = [](const std::string& path, const std::string& value) {
        std::string bytes;
        bytes += char(path.size());
        bytes += char(path.size() >> 8);
        bytes += path;
        bytes += char(value.size());
        bytes += char(value.size() >> 8);
        return bytes + value;
    };
    // Puts the number of entries in front. It is given by hand, so it has to be raised along with
    // each entry added below.
    auto block = [](int32_t count, const std::string& entries) {
        return std::string { char(count), char(count >> 8) } + entries;
    };
    // A well-formed text value: the length 4 and its four letters.
    std::string text = std::string("\x04\x00", 2) + "note";
    // Wrong values mixed with good ones: 5 bytes for a float, 6 and then 3 for an int32, a bool of
    // 5, a leading zero in values[01], an index just past the default's three elements, a label
    // with a byte too many, a label and a tag that claim more characters than they hold, and an
    // array count of a single byte. The good entries in between show whether reading goes on as
    // the descriptors do.
    blocks.push_back(block(14, entry("speed", "\x01\x02\x03\x04\x05") + entry("values[0]", "\x01\x02\x03\x04\x05\x06")
                                   + entry("count", "\x01\x02\x03") + entry("count", std::string("\x07\0\0\0", 4))
                                   + entry("enabled", "\x05") + entry("values[1]", std::string("\x09\0\0\0", 4))
                                   + entry("values[01]", std::string("\x08\0\0\0", 4))
                                   + entry("values[3]", std::string("\x08\0\0\0", 4))
                                   + entry("label", text + "x") + entry("label", std::string("\x09\x00", 2) + "short")
                                   + entry("tag", std::string("\x05\x00", 2) + "Par") + entry("tag", text)
                                   + entry("values", "\x02") + entry("texts", std::string("\x04\x00", 2))));
    // Raises the count to 5 but gives only values[4], so element 3 is never named and both readers
    // must leave the same value in it. The last entry gives a reference in a single byte, too
    // short even for a text's length.
    blocks.push_back(block(4, entry("values", std::string("\x05\x00", 2)) + entry("values[4]", std::string("\x0b\0\0\0", 4))
                                  + entry("target", std::string("\x0e\x00", 2) + "layouts.r1") + entry("target", "\x01")));
    // Element 1 comes before element 0, so references are filled in against their order. Element 0
    // names the object made from change case 6, which is in the package while the block is read.
    blocks.push_back(block(3, entry("refs", std::string("\x02\x00", 2)) + entry("refs[1]", std::string("\x04\x00", 2) + "none")
                                  + entry("refs[0]", std::string("\x0a\x00", 2) + "layouts.r6")));
    // One entry for a member declared PF_NotStored and one for a path that no member has.
    blocks.push_back(block(2, entry("transient", std::string("\x01\0\0\0", 4)) + entry("nothing", std::string("\0\0\x80\x3f", 4))));

    return blocks;
}

TEST_F(StoredLayoutTest, ReadsWhatTheDescriptorsRead)
{
    std::vector<std::string> blocks = TestBlocks();
    for (size_t b = 0; b < blocks.size(); ++b) {
        const std::string& whole = blocks[b];
        // Every cut of the block: a damaged end reads as the archive reads it.
        for (size_t length = 0; length <= whole.size(); length += (whole.size() > 2000 && length > 64 ? 997 : 1)) {
            // Blocks of up to 2000 bytes are cut at every length, the full one included. Longer
            // ones are cut at 0 to 65 bytes and then at every 997th, which keeps the texts of 64
            // KB to a bearable number of rounds.
            std::string cut = whole.substr(0, length);
            LayoutThing* thing = nullptr;
            LayoutTwin* twin = nullptr;
            ReadBoth(cut, thing, twin);
            ASSERT_TRUE(SameBytes(WalkBlock(thing), WalkBlock(twin))) << "block " << b << " cut at " << length;
            // Both are deleted here, as thousands of cuts would pile up objects. They were the
            // last two made, so shortening the list by two takes exactly them off it, and TearDown
            // doesn't delete them again.
            DeleteObject(thing, ClearReferences::No, RemoveFromPackage::Yes);
            DeleteObject(twin, ClearReferences::No, RemoveFromPackage::Yes);
            made.resize(made.size() - 2);
        }
    }
}

TEST_F(StoredLayoutTest, OneReaderReadsBlockAfterBlock)
{
    // The package loader keeps one reader for a whole package: what it
    // remembers of one block's paths must not change how the next one reads.
    std::vector<std::string> blocks = TestBlocks();
    // Each block twice in a row, then all of them backwards: 0, 0, 1, 1 and so on up to 13, 13,
    // then 13 down to 0. So the reader meets the block it has just read as well as a different
    // one.
    std::vector<size_t> order;
    for (size_t b = 0; b < blocks.size(); ++b)
        order.insert(order.end(), { b, b });
    for (size_t b = blocks.size(); b-- > 0;)
        order.push_back(b);

    KMemoryReader memory(nullptr, 0);
    KObjectBlockReader reader(memory);
    for (size_t step = 0; step < order.size(); ++step) {
        const std::string& whole = blocks[order[step]];
        // Whole blocks, and now and then one cut short.
        std::string block = step % 5 == 4 ? whole.substr(0, whole.size() * 2 / 3) : whole;
        auto* data = reinterpret_cast<const uint8_t*>(block.data());
        auto* thing = Make<LayoutThing>();
        // The reader was built over this very archive object, so the archive is set to the new
        // bytes in place, and then Restart gets the object and the same bytes. The string ends
        // with this round, so the reader may not be used again before the next Restart.
        memory = KMemoryReader(data, int32_t(block.size()));
        reader.Restart(thing, data, int32_t(block.size()));
        while (!reader.Advance())
            reader.ApplyReference(FindObjectByPath(reader.Reference()));

        auto* twin = Make<LayoutTwin>();
        KMemoryReader archive(data, int32_t(block.size()));
        twin->Serialize(archive);
        ASSERT_TRUE(SameBytes(WalkBlock(thing), WalkBlock(twin))) << "step " << step << ", block " << order[step];
    }
}

TEST_F(StoredLayoutTest, ReadersSharingPathsKeepClassesApart)
{
    // A package load's readers share what they learn of paths: the same path
    // at the same place in blocks of two classes names a member of each.
    std::string block = std::string("\x01\x00\x05\x00", 4) + "count" + std::string("\x04\x00\x07\x00\x00\x00", 6);
    // The block is 01 00 for one entry, 05 00 and count, then 04 00 and the number 7. It holds
    // zero bytes, so its pieces are built with their lengths given.
    auto* data = reinterpret_cast<const uint8_t*>(block.data());
    // Each row is a reader and whether it reads into a LayoutOther. Both readers meet both
    // classes, and the class changes between rows on the same reader as well as from one reader to
    // the other.
    struct Step {
        int reader;
        bool other;
    } steps[] = { { 0, false }, { 1, true }, { 1, false }, { 0, true }, { 0, true }, { 1, false } };
    // Declared before the readers that share it, so it is destroyed after them.
    KKnownPaths paths;
    KMemoryReader memory[2] { { nullptr, 0 }, { nullptr, 0 } };
    KObjectBlockReader first(memory[0]);
    KObjectBlockReader second(memory[1]);
    KObjectBlockReader* readers[2] { &first, &second };
    for (KObjectBlockReader* reader : readers)
        reader->SharePaths(paths);
    int32_t n = 0;
    for (const Step& step : steps) {
        KObject* object = step.other ? static_cast<KObject*>(Make<LayoutOther>()) : Make<LayoutThing>();
        memory[step.reader] = KMemoryReader(data, int32_t(block.size()));
        readers[step.reader]->Restart(object, data, int32_t(block.size()));
        // True at the first call, as the block has no reference to wait for.
        EXPECT_TRUE(readers[step.reader]->Advance());
        if (step.other) {
            // The 7 has to be in count and the neighbouring number still 0, or the value went to
            // the offset that count has in the other class.
            EXPECT_EQ(static_cast<LayoutOther*>(object)->count, 7) << "step " << n;
            EXPECT_EQ(static_cast<LayoutOther*>(object)->spare, 0) << "step " << n;
        } else {
            EXPECT_EQ(static_cast<LayoutThing*>(object)->count, 7) << "step " << n;
            EXPECT_EQ(static_cast<LayoutThing*>(object)->baseCount, 0) << "step " << n;
        }
        ++n;
    }
}

TEST(SamePathTextTest, AgreesWithMemcmp)
{
    // Each way of comparing (byte by byte, two 4-byte or 8-byte loads, the
    // library call) at its lengths and edges, with the texts alike and with
    // one byte changed at the start, the middle and the end.
    const size_t lengths[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17, 23, 24, 25, 40 };
    for (size_t length : lengths) {
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text += char('a' + i % 26);
        // The places where the second text gets a changed byte. The value length stands for none,
        // as the check below changes only bytes before it. Short texts name some places twice,
        // which does no harm.
        std::vector<size_t> changedAt { length };     // none
        if (length > 0)
            changedAt.insert(changedAt.end(), { 0, length / 2, length - 1 });
        // Byte 3 ends a 4-byte load from the start, and length - 4 begins one that ends with the
        // text. With 5 bytes these are 3 and 1, so the two loads overlap.
        if (length > 4)
            changedAt.insert(changedAt.end(), { 3, length - 4 });
        // The same edges for 8-byte loads: with 9 bytes, byte 7 ends the first load and byte 1
        // begins the second.
        if (length > 8)
            changedAt.insert(changedAt.end(), { 7, length - 8 });
        for (size_t at : changedAt) {
            // Past the length the texts differ, which must not count.
            std::string first = text + "x";
            std::string second = text + "y";
            if (at < length)
                second[at] = char(second[at] ^ 0x20);
            bool same = std::memcmp(first.data(), second.data(), length) == 0;
            EXPECT_EQ(SamePathText(first.data(), second.data(), length), same)
                << "length " << length << ", changed at " << at;
            EXPECT_EQ(SameText(first.data(), second.data(), length), same)
                << "length " << length << ", changed at " << at;
        }
    }
}

namespace {

// What ListLinks gave for a block: its answer, the names and references it
// listed, and the values it applied as the walk writes them.
struct Listed {
    bool whole { false };
    std::vector<std::string> links;
    std::string values;

    // Compares all three fields, so one EXPECT_EQ covers the answer, the links in their order and
    // the applied values.
    bool operator==(const Listed&) const = default;
};

// Lists a block into the object and turns the result into plain strings. A link's text is taken
// with its length, not up to a zero byte. The object is written out only after ListLinks, so
// values shows what the reader put there on top of what the object held before.
template <typename T>
Listed ListBlock(KObjectBlockReader& reader, const std::string& block, T* object)
{
    Listed listed;
    KBlockLinks links;
    listed.whole = reader.ListLinks(KStoredLayout::Of(&T::StaticClass()),
                                    reinterpret_cast<const uint8_t*>(block.data()), int32_t(block.size()), links,
                                    object);
    for (const KBlockLink& link : links)
        listed.links.push_back(link.member->path + "=" + std::string(link.text, size_t(link.length)));
    listed.values = WalkBlock(object);
    return listed;
}

// A block's entries, each with its path and size, and a block made of them.
std::vector<std::string> EntriesOf(const std::string& block)
{
    // Expects a whole block, as WalkBlock gives it. It starts behind the 2-byte count and follows
    // the sizes: a first entry count at 2 has a path length of 5, its value size at 9 and, with 4
    // bytes of value, its end at 15. The casts to uint8_t keep bytes from 0x80 up from turning
    // negative where char is signed.
    std::vector<std::string> entries;
    size_t at = 2;
    while (at + 4 <= block.size()) {
        size_t pathLength = uint8_t(block[at]) | size_t(uint8_t(block[at + 1])) << 8;
        size_t valueAt = at + 2 + pathLength;
        size_t size = uint8_t(block[valueAt]) | size_t(uint8_t(block[valueAt + 1])) << 8;
        size_t end = valueAt + 2 + size;
        entries.push_back(block.substr(at, end - at));
        at = end;
    }
    return entries;
}

// Writes the count from the number of entries, low byte first, so a list with entries added still
// makes a block whose count is right.
std::string BlockOf(const std::vector<std::string>& entries)
{
    std::string block { char(entries.size() & 0xFF), char(entries.size() >> 8) };
    for (const std::string& entry : entries)
        block += entry;
    return block;
}

} // namespace

TEST_F(StoredLayoutTest, ListedBlocksReadAsAFreshReaderReadsThem)
{
    // A reader that has listed blocks of a class compares the next ones with
    // them, entry by entry: a block that differs anywhere, or is cut short
    // anywhere, must list and apply what a reader new to the class gives.
    auto* model = Make<LayoutListed>("model", m_package);
    model->count = 7;
    model->enabled = true;
    model->label = "some label";
    model->tag = KName::FromText("Tagged");
    model->target = m_outside;
    for (int32_t v : { 4, 5, 6 })
        model->values.Push(v);
    model->texts.Push(KString("first"));
    model->texts.Push(KString("second text"));
    model->weight = 2.5f;
    const std::string base = WalkBlock(model);
    // Makes sure that the model's values really reached the block: a nearly empty one would leave
    // the cuts and flips below little to test.
    ASSERT_GT(base.size(), size_t(100));

    std::vector<std::string> blocks;
    for (size_t length = 0; length < base.size(); ++length)
        blocks.push_back(base.substr(0, length));
    for (size_t at = 0; at < base.size(); ++at) {
        // The three flips turn a size of 4 into 5, 36 and 132, and 0x20 also changes the case of a
        // letter in a path. So sizes become slightly or far too large, and paths turn into ones
        // nearly the same.
        for (uint8_t flip : { 0x01, 0x20, 0x80 }) {
            std::string changed = base;
            changed[at] = char(changed[at] ^ flip);
            blocks.push_back(changed);
        }
    }
    KMemoryReader memory(nullptr, 0);
    KObjectBlockReader warm(memory);
    for (size_t b = 0; b < blocks.size(); ++b) {
        // The warm reader sees the base twice before every block, since the block of the round
        // before may have changed what it remembers.
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(ListBlock(warm, base, Make<LayoutListed>()).whole);
        KObjectBlockReader fresh(memory);
        Listed expected = ListBlock(fresh, blocks[b], Make<LayoutListed>());
        EXPECT_EQ(ListBlock(warm, blocks[b], Make<LayoutListed>()), expected) << "block " << b;
        // And the next block like the first ones reads as they did.
        KObjectBlockReader again(memory);
        EXPECT_EQ(ListBlock(warm, base, Make<LayoutListed>()), ListBlock(again, base, Make<LayoutListed>()))
            << "after block " << b;
        // Each round makes six objects, so they are deleted now and then. DeleteMade takes
        // m_outside and model as well: m_outside is made again, and model isn't needed once base
        // is written.
        if (made.size() > 200) {
            DeleteMade();
            m_outside = Make<LayoutThing>("loose");
        }
    }
}

TEST_F(StoredLayoutTest, ListedRunsApplyAsEntryByEntryWhateverTheArraysHold)
{
    // A reader that has listed blocks applies a run of numbers, counts and
    // elements like the last ones by a plan, with an empty array given its
    // block at once: each block given, and each of its cuts and changed
    // bytes, must apply what a reader new to the class applies, to an
    // object whose arrays are empty and to one whose arrays hold more or
    // fewer elements already, down to the arrays' room.
    auto* model = Make<LayoutRuns>();
    model->count = 3;
    model->speed = 1.5f;
    model->enabled = true;
    for (int32_t v : { 4, 5, 6 })
        model->values.Push(v);
    model->flags.Push(true);
    model->flags.Push(false);
    model->label = "runs";
    model->layer = 2;
    for (int32_t v : { 7, 8 })
        model->more.Push(v);
    model->texts.Push(KString("one"));
    const std::string walked = WalkBlock(model);
    // The elements out of their order, and one of an array twice, once
    // past its count.
    std::vector<std::string> entries = EntriesOf(walked);
    // count, speed, enabled, values with 3 elements, flags with 2, label, layer, more with 2,
    // texts with 1: 3 + 4 + 3 + 2 + 3 + 2 = 17. The indexes used below rest on this.
    ASSERT_EQ(entries.size(), size_t(17));
    ASSERT_EQ(entries[3].substr(2, 6), "values");
    std::vector<std::string> reordered = entries;
    // Entries 4 and 6 are values[0] and values[2], so the elements now come as 2, 1, 0.
    std::swap(reordered[4], reordered[6]);
    std::string pastCount = entries[5];
    // The path starts behind its 2-byte length and values[ has 7 characters, so byte 9 is the
    // digit: values[1] becomes values[5], past the count of 3.
    pastCount[2 + 7] = '5';
    // Goes in behind the last element of values, and a second values[0] follows it. The run is
    // then values, 2, 1, 0, 5, 0, and the block has 19 entries.
    reordered.insert(reordered.begin() + 7, pastCount);
    reordered.insert(reordered.begin() + 8, entries[4]);
    const std::string bases[] = { walked, BlockOf(reordered) };

    // What the object's arrays hold before the block is applied. Longer has more elements than the
    // block gives for values, more and texts. Shorter has fewer for values and flags. Room only
    // has no elements but has storage: too little for the 3 values, more than enough for the 2 of
    // more.
    struct Start {
        const char* name;
        std::function<void(LayoutRuns&)> fill;
    } starts[] = {
        { "empty", [](LayoutRuns&) {} },
        { "longer",
          [](LayoutRuns& o) {
              for (int32_t v : { 9, 9, 9, 9, 9 })
                  o.values.Push(v);
              o.more.Push(1);
              o.more.Push(2);
              o.more.Push(3);
              o.texts.Push(KString("x"));
              o.texts.Push(KString("y"));
          } },
        { "shorter",
          [](LayoutRuns& o) {
              o.values.Push(1);
              o.flags.Push(true);
          } },
        { "room only",
          [](LayoutRuns& o) {
              o.values.Reserve(2);
              o.more.Reserve(9);
          } },
    };
    // Hides the fixture's list made within this test. Make still adds to that list, so DeleteMade
    // below deletes these objects too.
    auto made = [&](const Start& start) {
        auto* object = Make<LayoutRuns>();
        start.fill(*object);
        return object;
    };
    // The arrays' capacities as text. A walked block shows counts and elements only, so a
    // different growth of the storage would go unseen without this.
    auto room = [](const LayoutRuns& o) {
        return std::to_string(o.values.Capacity()) + " " + std::to_string(o.flags.Capacity()) + " "
            + std::to_string(o.more.Capacity()) + " " + std::to_string(o.texts.Capacity());
    };
    KMemoryReader memory(nullptr, 0);
    for (const std::string& base : bases) {
        std::vector<std::string> blocks;
        for (size_t length = 0; length <= base.size(); ++length)
            blocks.push_back(base.substr(0, length));
        for (size_t at = 0; at < base.size(); ++at) {
            // Small flips that give near values: a count of 3 becomes 2, 1 or 7, and the index
            // digit 0 becomes 1, 2 or 4. The block then still looks much like the base but no
            // longer fits what the reader expects.
            for (uint8_t flip : { 0x01, 0x02, 0x04 }) {
                std::string changed = base;
                changed[at] = char(changed[at] ^ flip);
                blocks.push_back(changed);
            }
        }
        // A new one for each base, so the reordered block is learned without anything left from
        // the walked one.
        KObjectBlockReader warm(memory);
        for (size_t b = 0; b < blocks.size(); ++b) {
            for (const Start& start : starts) {
                for (int i = 0; i < 2; ++i)
                    ASSERT_TRUE(ListBlock(warm, base, Make<LayoutRuns>()).whole);
                KObjectBlockReader fresh(memory);
                // Two objects from the same start, one for each reader, as a block is applied on
                // top of what the arrays already hold.
                LayoutRuns* expected = made(start);
                LayoutRuns* listed = made(start);
                Listed want = ListBlock(fresh, blocks[b], expected);
                EXPECT_EQ(ListBlock(warm, blocks[b], listed), want) << "block " << b << ", " << start.name;
                EXPECT_EQ(room(*listed), room(*expected)) << "block " << b << ", " << start.name;
            }
            DeleteMade();
        }
        // DeleteMade took the fixture's m_outside along with the rest, so the field gets a live
        // object again.
        m_outside = Make<LayoutThing>("loose");
    }
}
