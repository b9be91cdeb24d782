// Whole-package loads that leave the plain values of the blocks to worker
// threads, against the same loads on one thread: every object, value,
// reference, PostLoad call and report must come out the same, and every
// PostLoad must see exactly what the one-thread load shows it. Packages the
// loader can take at once (blocks read and objects built on several threads)
// must also give the same object map order and name table.

#include "KPackageLoadAll.h"
#include "KPackageLoadValues.h"
#include "KPackageSave.h"

#include "KClass.h"
#include "KMemory.h"
#include "KName.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KPackageFile.h"
#include "KStruct.h"
#include "KWorkTeam.h"
#include "PackageTesting.h"
#include "PlatFiles.h"
#include "SanitizerSizes.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the PostLoad calls of a load saw, in their order.
std::string& Journal()
{
    static std::string journal;
    return journal;
}

} // namespace

// Plain values, a name and a reference: its values go to the workers.
class LvItem : public KObject {
    K_CLASS(LvItem, KObject)
    int32_t count { 0 };
    float weight { 0 };
    bool flag { false };
    KString label;
    KName tag;
    KObject* link { nullptr };
    KArray<int32_t> values;
    KArray<KString> notes;
};

// References in an array: its blocks stay whole on the loading thread.
class LvListed : public KObject {
    K_CLASS(LvListed, KObject)
    int32_t count { 0 };
    KString text;
    KArray<KObject*> refs;
};

// A name and two references, and KObject's own PostLoad.
class LvPair : public KObject {
    K_CLASS(LvPair, KObject)
    int32_t weight { 0 };
    KName kind;
    KObject* left { nullptr };
    KObject* right { nullptr };
};

// A reference, then a name: a nested load meets the name after the objects
// the reference makes.
class LvLate : public KObject {
    K_CLASS(LvLate, KObject)
    KObject* link { nullptr };
    KName tag;
};

// Notes, when it has loaded, every object of its package as it is then.
class LvWatcher : public KObject {
    K_CLASS(LvWatcher, KObject)
    int32_t count { 0 };
    KObject* first { nullptr };
    KObject* second { nullptr };
    void PostLoad() override;
};

// Deletes the object named in victim and closes the package named in
// spare, when they are there.
class LvCloser : public KObject {
    K_CLASS(LvCloser, KObject)
    KString victim;
    KString spare;
    void PostLoad() override;
};

// Constructions the loader must not take for plain zeroes. Its own
// constructor sets a member and leaves one as the zeroing has it; its class
// defaults differ from what it constructs.
class LvPreset : public KObject {
    K_CLASS(LvPreset, KObject)
public:
    LvPreset()
        : preset(7)
    {
    }
    int32_t preset;
    int32_t unset;
    int32_t count { 0 };
};

// Points at itself and holds text of its own from its construction.
class LvSelfish : public KObject {
    K_CLASS(LvSelfish, KObject)
    LvSelfish* self { this };
    KString made { "made" };
    KString label;
    int32_t count { 0 };
};

namespace {

void DeclareLvPreset(KStruct& type)
{
    KMemberList<LvPreset>(type).Add(&LvPreset::preset, "preset").Add(&LvPreset::count, "count");
}

void DeclareLvSelfish(KStruct& type)
{
    KMemberList<LvSelfish>(type).Add(&LvSelfish::label, "label").Add(&LvSelfish::count, "count");
}

constexpr KBuiltInDefault kLvPresetDefaults[] = { { "count", "5" } };

void DeclareLvItem(KStruct& type)
{
    KMemberList<LvItem>(type)
        .Add(&LvItem::count, "count")
        .Add(&LvItem::weight, "weight")
        .Add(&LvItem::flag, "flag")
        .Add(&LvItem::label, "label")
        .Add(&LvItem::tag, "tag")
        .Add(&LvItem::link, "link")
        .Add(&LvItem::values, "values")
        .Add(&LvItem::notes, "notes");
}

void DeclareLvListed(KStruct& type)
{
    KMemberList<LvListed>(type)
        .Add(&LvListed::count, "count")
        .Add(&LvListed::text, "text")
        .Add(&LvListed::refs, "refs");
}

void DeclareLvPair(KStruct& type)
{
    KMemberList<LvPair>(type)
        .Add(&LvPair::weight, "weight")
        .Add(&LvPair::kind, "kind")
        .Add(&LvPair::left, "left")
        .Add(&LvPair::right, "right");
}

void DeclareLvLate(KStruct& type)
{
    KMemberList<LvLate>(type).Add(&LvLate::link, "link").Add(&LvLate::tag, "tag");
}

void DeclareLvWatcher(KStruct& type)
{
    KMemberList<LvWatcher>(type)
        .Add(&LvWatcher::count, "count")
        .Add(&LvWatcher::first, "first")
        .Add(&LvWatcher::second, "second");
}

void DeclareLvCloser(KStruct& type)
{
    KMemberList<LvCloser>(type).Add(&LvCloser::victim, "victim").Add(&LvCloser::spare, "spare");
}

// Appended in place, piece by piece: the watchers describe the whole
// package at each of their post-loads, and the temporaries of a sum of
// strings cost most of these tests' time under the sanitizers.
void AppendNameOf(std::string& text, const KObject* object)
{
    text += object ? object->name.Text() : "null";
}

// Everything a load gives the object, appended to text.
void AppendDescription(std::string& text, const KObject* object)
{
    AppendNameOf(text, object);
    if (const auto* item = Cast<LvItem>(const_cast<KObject*>(object))) {
        text += ' ';
        text += std::to_string(item->count);
        text += ' ';
        text += std::to_string(item->weight);
        text += ' ';
        text += std::to_string(item->flag);
        text += " '";
        text += item->label.Text();
        text += "' ";
        text += item->tag.Text();
        text += " -> ";
        AppendNameOf(text, item->link);
        text += " [";
        for (int32_t value : item->values) {
            text += std::to_string(value);
            text += ',';
        }
        text += "] [";
        for (const KString& note : item->notes) {
            text += note.Text();
            text += ',';
        }
        text += ']';
    } else if (const auto* listed = Cast<LvListed>(const_cast<KObject*>(object))) {
        text += ' ';
        text += std::to_string(listed->count);
        text += " '";
        text += listed->text.Text();
        text += "' [";
        for (KObject* ref : listed->refs) {
            AppendNameOf(text, ref);
            text += ',';
        }
        text += ']';
    } else if (const auto* pair = Cast<LvPair>(const_cast<KObject*>(object))) {
        text += ' ';
        text += std::to_string(pair->weight);
        text += ' ';
        text += pair->kind.Text();
        text += ' ';
        AppendNameOf(text, pair->left);
        text += ' ';
        AppendNameOf(text, pair->right);
    } else if (const auto* late = Cast<LvLate>(const_cast<KObject*>(object))) {
        text += ' ';
        AppendNameOf(text, late->link);
        text += ' ';
        text += late->tag.Text();
    } else if (const auto* watcher = Cast<LvWatcher>(const_cast<KObject*>(object))) {
        text += ' ';
        text += std::to_string(watcher->count);
        text += ' ';
        AppendNameOf(text, watcher->first);
        text += ' ';
        AppendNameOf(text, watcher->second);
    } else if (const auto* preset = Cast<LvPreset>(const_cast<KObject*>(object))) {
        text += ' ';
        text += std::to_string(preset->preset);
        text += ' ';
        text += std::to_string(preset->unset);
        text += ' ';
        text += std::to_string(preset->count);
    } else if (const auto* selfish = Cast<LvSelfish>(const_cast<KObject*>(object))) {
        text += selfish->self == selfish ? " self '" : " other '";
        text += selfish->made.Text();
        text += "' '";
        text += selfish->label.Text();
        text += "' ";
        text += std::to_string(selfish->count);
    } else if (const auto* closer = Cast<LvCloser>(const_cast<KObject*>(object))) {
        text += ' ';
        text += closer->victim.Text();
        text += ' ';
        text += closer->spare.Text();
    }
}

std::string Describe(const KObject* object)
{
    std::string text;
    AppendDescription(text, object);
    return text;
}

// Every object of the package in index order, as it is now.
std::string DescribePackage(const KPackage* package)
{
    std::string text;
    for (const auto& node : package->index) {
        text += node.key.Text();
        text += ": ";
        if (node.value.object)
            AppendDescription(text, node.value.object);
        else
            text += '-';
        text += '\n';
    }
    return text;
}

uint64_t Hash(const std::string& text)
{
    uint64_t hash = 14695981039346656037ull;
    for (char c : text)
        hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    return hash;
}

} // namespace

void LvWatcher::PostLoad()
{
    // The watched objects in full; all the others by a hash of their state.
    std::string& journal = Journal();
    journal += "watch ";
    AppendDescription(journal, this);
    journal += " | ";
    AppendDescription(journal, first);
    journal += " | ";
    AppendDescription(journal, second);
    journal += " | ";
    journal += std::to_string(Hash(DescribePackage(package)));
    journal += '\n';
}

void LvCloser::PostLoad()
{
    Journal() += "close " + Describe(this) + "\n";
    if (KObject* doomed = ObjectMap.FindValue(victim.Text()))
        DeleteObject(doomed, ClearReferences::Yes, RemoveFromPackage::Yes);
    if (KPackage* other = FindPackageByName(spare.Text()))
        ClosePackage(other);
}

K_IMPLEMENT_CLASS(LvItem, "Base", DeclareLvItem)
K_IMPLEMENT_CLASS(LvListed, "Base", DeclareLvListed)
K_IMPLEMENT_CLASS(LvPair, "Base", DeclareLvPair)
K_IMPLEMENT_CLASS(LvLate, "Base", DeclareLvLate)
K_IMPLEMENT_CLASS(LvWatcher, "Base", DeclareLvWatcher)
K_IMPLEMENT_CLASS(LvCloser, "Base", DeclareLvCloser)
K_IMPLEMENT_CLASS_WITH_DEFAULTS(LvPreset, "Base", DeclareLvPreset, kLvPresetDefaults)
K_IMPLEMENT_CLASS(LvSelfish, "Base", DeclareLvSelfish)

namespace {

std::string Number(int32_t i)
{
    return std::to_string(i);
}

LvItem* NewItem(KPackage* package, const std::string& name, int32_t i)
{
    auto* item = static_cast<LvItem*>(CreateObject(&LvItem::StaticClass(), name.c_str(), nullptr, package));
    if (i % 13 == 0)
        return item;    // all at the defaults
    item->count = i * 7 - 1000;
    item->weight = float(i) * 0.25f;
    item->flag = i % 3 == 0;
    item->label = i % 5 == 0 ? "" : ("label " + Number(i)).c_str();
    if (i % 101 == 7)
        item->label = std::string(2000 + i, 'x').c_str();
    item->tag = KName::FromText(i % 4 ? "odd" : ("tag" + Number(i % 9)).c_str());
    for (int32_t v = 0; v < i % 12; ++v)
        item->values.Push(i + v);
    for (int32_t n = 0; n < i % 3; ++n)
        item->notes.Push(KString(("note " + Number(n)).c_str()));
    return item;
}

// Objects of every class, references forward (deep nesting), backward, to
// themselves, to another package and none. Victims refer to nothing and
// nothing refers to them, so they are never half loaded when deleted.
void BuildMixed(KPackage* package, int32_t count)
{
    KPackage* other = CreatePackage("lvother", "");
    KObject* far = NewItem(other, "far", 5);
    other->SavePackageFile();
    std::vector<KObject*> made;
    std::vector<bool> targetable;
    for (int32_t i = 0; i < count; ++i) {
        std::string name = "o" + Number(i);
        if (i % 211 == 100) {
            auto* closer = static_cast<LvCloser*>(
                CreateObject(&LvCloser::StaticClass(), name.c_str(), nullptr, package));
            closer->victim = ("lvbulk.o" + Number(i - 1)).c_str();
            closer->spare = i % 2 ? "lvspare" : "";
            made.push_back(closer);
            targetable.push_back(false);
        } else if (i % 211 == 99) {
            made.push_back(NewItem(package, name, i));      // a victim
            targetable.push_back(false);
        } else if (i % 97 == 11) {
            auto* watcher = static_cast<LvWatcher*>(
                CreateObject(&LvWatcher::StaticClass(), name.c_str(), nullptr, package));
            watcher->count = i;
            made.push_back(watcher);
            targetable.push_back(true);
        } else if (i % 17 == 6) {
            auto* listed = static_cast<LvListed*>(
                CreateObject(&LvListed::StaticClass(), name.c_str(), nullptr, package));
            listed->count = i;
            listed->text = ("listed " + Number(i)).c_str();
            made.push_back(listed);
            targetable.push_back(true);
        } else {
            made.push_back(NewItem(package, name, i));
            targetable.push_back(true);
        }
    }
    auto target = [&](int32_t at) -> KObject* {
        at = ((at % count) + count) % count;
        while (!targetable[size_t(at)])
            at = (at + 1) % count;
        return made[size_t(at)];
    };
    for (int32_t i = 0; i < count; ++i) {
        KObject* to = nullptr;
        switch (i % 6) {
        case 0: to = target(i + 17); break;            // forward
        case 1: to = target(i - 29); break;            // backward
        case 2: to = made[size_t(i)]; break;           // itself
        case 3: to = far; break;
        case 4: to = nullptr; break;
        default: to = target(int32_t((int64_t(i) * 7919) % count)); break;
        }
        if (!targetable[size_t(i)])
            to = nullptr;
        if (auto* item = Cast<LvItem>(made[size_t(i)])) {
            item->link = to;
        } else if (auto* listed = Cast<LvListed>(made[size_t(i)])) {
            listed->refs.Push(to);
            listed->refs.Push(target(i + 3));
            listed->refs.Push(nullptr);
        } else if (auto* watcher = Cast<LvWatcher>(made[size_t(i)])) {
            watcher->first = target(i + 40);           // loaded on the spot, values and all
            watcher->second = target(i - 1);
        }
    }
}

// A chain: each item refers to the next, watchers along it.
void BuildChain(KPackage* package, int32_t count)
{
    std::vector<KObject*> made;
    for (int32_t i = 0; i < count; ++i) {
        std::string name = "c" + Number(i);
        if (i % 500 == 250) {
            auto* watcher = static_cast<LvWatcher*>(
                CreateObject(&LvWatcher::StaticClass(), name.c_str(), nullptr, package));
            watcher->count = i;
            made.push_back(watcher);
        } else {
            made.push_back(NewItem(package, name, i + 1));
        }
    }
    for (int32_t i = 0; i + 1 < count; ++i) {
        if (auto* item = Cast<LvItem>(made[size_t(i)]))
            item->link = made[size_t(i) + 1];
        else if (auto* watcher = Cast<LvWatcher>(made[size_t(i)]))
            watcher->first = made[size_t(i) + 1];
    }
}

enum class Refs { Forward, Backward, Scattered, Mixed };

// Only items and pairs, which the loader can take at once: names that are
// new to the table, references within the package.
void BuildPlain(KPackage* package, int32_t count, Refs refs)
{
    std::vector<KObject*> made;
    for (int32_t i = 0; i < count; ++i) {
        std::string name = "p" + Number(i);
        if (i % 7 == 3) {
            auto* pair = static_cast<LvPair*>(CreateObject(&LvPair::StaticClass(), name.c_str(), nullptr, package));
            pair->weight = i;
            pair->kind = KName::FromText(("k" + Number(i % 40)).c_str());
            made.push_back(pair);
        } else {
            LvItem* item = NewItem(package, name, i);
            if (i % 13)
                item->tag = KName::FromText(("n" + Number(i % 50)).c_str());
            made.push_back(item);
        }
    }
    auto at = [&](int64_t i) { return made[size_t(((i % count) + count) % count)]; };
    for (int32_t i = 0; i < count; ++i) {
        KObject* to = nullptr;
        switch (refs) {
        case Refs::Forward: to = i + 1 < count ? at(i + 1) : nullptr; break;
        case Refs::Backward: to = i > 0 ? at(i - 1) : nullptr; break;
        case Refs::Scattered: to = at(int64_t(i) * 7919 + 13); break;
        case Refs::Mixed:
            switch (i % 5) {
            case 0: to = at(i + 17); break;
            case 1: to = at(i - 29); break;
            case 2: to = at(i); break;
            case 3: to = nullptr; break;
            default: to = at(int64_t(i) * 7919); break;
            }
            break;
        }
        if (auto* item = Cast<LvItem>(made[size_t(i)])) {
            item->link = to;
        } else if (auto* pair = Cast<LvPair>(made[size_t(i)])) {
            pair->left = to;
            pair->right = at(i + 2);
        }
    }
}

// Items that each refer to one item at most, by rule (-1: none); every
// fifth of them an LvLate when late is set.
void BuildSingle(KPackage* package, int32_t count, const std::function<int32_t(int32_t)>& rule, bool late)
{
    std::vector<KObject*> made;
    for (int32_t i = 0; i < count; ++i) {
        std::string name = "s" + Number(i);
        if (late && i % 5 == 2) {
            auto* object = static_cast<LvLate*>(CreateObject(&LvLate::StaticClass(), name.c_str(), nullptr, package));
            object->tag = KName::FromText(("late" + Number(i % 11)).c_str());
            made.push_back(object);
        } else {
            made.push_back(NewItem(package, name, i));
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t to = rule(i);
        KObject* target = to < 0 ? nullptr : made[size_t(to)];
        if (auto* item = Cast<LvItem>(made[size_t(i)]))
            item->link = target;
        else if (auto* object = Cast<LvLate>(made[size_t(i)]))
            object->link = target;
    }
}

uint16_t Get16(const std::string& bytes, size_t at)
{
    return uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8));
}

void Put16(std::string& bytes, size_t at, uint16_t value)
{
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char(value >> 8);
}

struct BlockPlace {
    size_t offset;
    size_t size;
};

// Where the entry of the path starts in the block; npos when it has none.
size_t FindEntry(const std::string& bytes, BlockPlace block, const std::string& path)
{
    size_t at = block.offset + 2;
    size_t end = block.offset + block.size;
    while (at + 4 <= end) {
        uint16_t pathLength = Get16(bytes, at);
        if (bytes.compare(at + 2, pathLength, path) == 0 && pathLength == path.size())
            return at;
        at += 4 + pathLength + Get16(bytes, at + 2 + pathLength);
    }
    return std::string::npos;
}

// Where the entry's size lies.
size_t SizeOf(const std::string& bytes, size_t entry)
{
    return entry + 2 + Get16(bytes, entry);
}

class PackageLoadThreadsTest : public PackageFolderTest {
protected:
    void SetUp() override
    {
        InitNames();
        LvItem::StaticClass();
        LvListed::StaticClass();
        LvPair::StaticClass();
        LvLate::StaticClass();
        LvWatcher::StaticClass();
        LvCloser::StaticClass();
        LvPreset::StaticClass();
        LvSelfish::StaticClass();
        FinishClassRegistry();
        PackageFolderTest::SetUp();
    }

    void TearDown() override
    {
        PackageFolderTest::TearDown();
        PackageLoadThreads = 0;
        Journal().clear();
    }

    // Builds and saves "lvbulk", then lets damage change its bytes.
    void Make(const std::function<void(KPackage*)>& build,
              const std::function<void(std::string&, const std::function<BlockPlace(const char*)>&)>& damage)
    {
        PackageLoadThreads = 1;
        for (const char* name : { "lvbulk", "lvother", "lvspare" })
            std::filesystem::remove(m_folder.Path(name));
        KPackage* package = CreatePackage("lvbulk", "");
        ASSERT_NE(package, nullptr);
        build(package);
        package->SavePackageFile();
        KPackage* spare = CreatePackage("lvspare", "");
        ASSERT_NE(spare, nullptr);
        NewItem(spare, "s", 3);
        spare->SavePackageFile();
        std::vector<std::pair<std::string, BlockPlace>> places;
        for (const auto& node : package->index)
            places.push_back({ node.key.Text(), { size_t(node.value.offset), size_t(node.value.size) } });
        CloseAllPackages();
        std::string bytes = m_folder.Read("lvbulk");
        damage(bytes, [&](const char* name) {
            for (const auto& place : places) {
                if (place.first == name)
                    return place.second;
            }
            ADD_FAILURE() << "no block for " << name;
            return BlockPlace { 0, 0 };
        });
        m_folder.Write("lvbulk", bytes);
    }

    // Everything a load in the mode gives: objects, reports and what each
    // PostLoad saw.
    // before runs just before the load.
    std::string Load(int32_t threads, const std::function<void()>& before = {})
    {
        Journal().clear();
        CheckReportText.Clear();
        // Every load starts from the same name table.
        InitNames();
        // A package nobody refers to, for closers to close.
        PackageLoadThreads = 1;
        if (!OpenPackage("lvspare", true))
            return "<no spare>";
        if (before)
            before();
        int32_t namesBefore = NameCount();
        PackageLoadThreads = threads;
        KPackage* package = OpenPackage("lvbulk", true);
        PackageLoadThreads = 1;
        if (!package)
            return "<not loaded>";
        // The whole file is read for the load only.
        EXPECT_TRUE(package->fileBytes.IsEmpty()) << "threads " << threads;
        for (const auto& node : package->index) {
            if (node.value.object) {
                EXPECT_EQ(ObjectMap.FindValue(node.key.Text()), node.value.object) << node.key.Text();
            }
        }
        std::string text = DescribePackage(package);
        // The order the objects were made in shows in the object map's.
        text += "map:";
        for (KMap<KString, KObject*>::Iterator it(ObjectMap); it.IsValid(); it.Next())
            text += std::string(" ") + (*it.Value())->name.Text();
        text += "\nnames:";
        for (int32_t i = namesBefore; i < NameCount(); ++i)
            text += std::string(" ") + KName::FromIndex(i).Text();
        text += "\n";
        if (KPackage* other = FindPackageByName("lvother"))
            text += "other:\n" + DescribePackage(other);
        text += "spare open: " + std::to_string(FindPackageByName("lvspare") != nullptr) + "\n";
        text += "reports: " + std::string(CheckReportText.Text()) + "\n";
        text += Journal();
        CloseAllPackages();
        return text;
    }

    // Loads in the modes and compares each with the one-thread load; at
    // once tells whether the loads with threads are done at once.
    void ExpectSameInModes(std::initializer_list<int32_t> modes, std::optional<bool> atOnce = {},
                           const std::function<void()>& before = {})
    {
        std::string single = Load(1, before);
        ASSERT_NE(single, "<not loaded>");
        ASSERT_NE(single, "<no spare>");
        for (int32_t threads : modes) {
            int32_t loadsBefore = PackageLoadsAtOnce;
            std::string shared = Load(threads, before);
            EXPECT_EQ(shared, single) << "threads " << threads;
            if (atOnce) {
                EXPECT_EQ(PackageLoadsAtOnce - loadsBefore, *atOnce ? 1 : 0) << "threads " << threads;
            }
        }
    }
};

void NoDamage(std::string&, const std::function<BlockPlace(const char*)>&) { }

} // namespace

TEST_F(PackageLoadThreadsTest, WorkersFollowTheSetting)
{
    PackageLoadThreads = 1;
    EXPECT_EQ(PackageLoadWorkers(1000000), 0);
    PackageLoadThreads = 3;
    EXPECT_EQ(PackageLoadWorkers(0), 2);
    PackageLoadThreads = 0;
    EXPECT_EQ(PackageLoadWorkers(10), 0);
    EXPECT_GE(PackageLoadWorkers(1000000), 0);
    EXPECT_LE(PackageLoadWorkers(1000000), 7);
}

TEST_F(PackageLoadThreadsTest, ThreadsFollowTheProcessorsAllowed)
{
    // A process kept to one processor, as a container may keep it, gets no
    // helpers however many the machine has.
    std::thread kept([] {
        cpu_set_t allowed;
        ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
        int first = 0;
        while (!CPU_ISSET(first, &allowed))
            ++first;
        CPU_ZERO(&allowed);
        CPU_SET(first, &allowed);
        ASSERT_EQ(sched_setaffinity(0, sizeof(allowed), &allowed), 0);
        EXPECT_EQ(MachineThreads(), 1);
        PackageLoadThreads = 0;
        EXPECT_EQ(PackageLoadWorkers(1000000), 0);
        EXPECT_EQ(PackageSaveWriters(1000000), 1);
    });
    kept.join();
    EXPECT_GE(MachineThreads(), 1);
}

TEST_F(PackageLoadThreadsTest, OwnPostLoadIsToldApart)
{
    LvItem item;
    LvWatcher watcher;
    LvCloser closer;
    EXPECT_FALSE(HasOwnPostLoad(&item));
    EXPECT_TRUE(HasOwnPostLoad(&watcher));
    EXPECT_TRUE(HasOwnPostLoad(&closer));
}

TEST_F(PackageLoadThreadsTest, EveryPackageLoadsAsOnOneThread)
{
    struct Case {
        const char* name;
        std::function<void(KPackage*)> build;
    } cases[] = {
        { "empty", [](KPackage*) {} },
        { "one", [](KPackage* p) { NewItem(p, "only", 8); } },
        // Above the loader's thresholds; smaller under the sanitizers.
        { "mixed", [](KPackage* p) { BuildMixed(p, SizeForSpeed(5000, 2000)); } },
        { "chain", [](KPackage* p) { BuildChain(p, SizeForSpeed(3000, 1600)); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.build, NoDamage);
        ExpectSameInModes({ 2, 3, 4, 0 });
    }
}

TEST_F(PackageLoadThreadsTest, DamagedBlocksLoadAsOnOneThread)
{
    // Each changes one block of an item with every value set, keeping its
    // size: the values around the change must come out as one thread gives.
    struct Case {
        const char* name;
        std::function<void(std::string&, BlockPlace)> damage;
    } cases[] = {
        { "a path its layout does not know, resolved by the descriptors",
          [](std::string& b, BlockPlace p) { b.replace(FindEntry(b, p, "label") + 2, 5, "LABEL"); } },
        { "an index its layout leaves to the descriptors",
          [](std::string& b, BlockPlace p) {
              size_t entry = FindEntry(b, p, "values[10]");
              if (entry != std::string::npos)
                  b.replace(entry + 2, 10, "values[09]");
          } },
        { "a path nothing knows",
          [](std::string& b, BlockPlace p) { b.replace(FindEntry(b, p, "weight") + 2, 6, "wexght"); } },
        { "a last entry longer than the block",
          [](std::string& b, BlockPlace p) {
              size_t last = FindEntry(b, p, "notes[1]");
              Put16(b, SizeOf(b, last), 0xffff);
          } },
        { "an entry in the middle longer than the block",
          [](std::string& b, BlockPlace p) { Put16(b, SizeOf(b, FindEntry(b, p, "values[2]")), 0x7000); } },
        { "a count short of the entries",
          [](std::string& b, BlockPlace p) { Put16(b, p.offset, uint16_t(Get16(b, p.offset) - 3)); } },
        { "a count past the entries",
          [](std::string& b, BlockPlace p) { Put16(b, p.offset, uint16_t(Get16(b, p.offset) + 3)); } },
        { "a name read in part",
          [](std::string& b, BlockPlace p) {
              size_t size = SizeOf(b, FindEntry(b, p, "tag"));
              Put16(b, size + 2, uint16_t(Get16(b, size + 2) + 1));
          } },
        { "a reference read in part",
          [](std::string& b, BlockPlace p) {
              size_t size = SizeOf(b, FindEntry(b, p, "link"));
              Put16(b, size + 2, uint16_t(Get16(b, size + 2) - 1));
          } },
        { "a value of the wrong size",
          [](std::string& b, BlockPlace p) {
              size_t size = SizeOf(b, FindEntry(b, p, "label"));
              Put16(b, size + 2, uint16_t(Get16(b, size + 2) - 1));
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make([](KPackage* p) { BuildMixed(p, 2500); },
             [&](std::string& bytes, const std::function<BlockPlace(const char*)>& place) {
                 // Items with two notes and at least three values, whose
                 // links go forward, backward and out of the package.
                 for (const char* name : { "lvbulk.o17", "lvbulk.o1307", "lvbulk.o2411", "lvbulk.o2489" }) {
                     BlockPlace block = place(name);
                     ASSERT_NE(FindEntry(bytes, block, "notes[1]"), std::string::npos) << name;
                     ASSERT_NE(FindEntry(bytes, block, "values[2]"), std::string::npos) << name;
                     ASSERT_NE(FindEntry(bytes, block, "link"), std::string::npos) << name;
                     c.damage(bytes, block);
                 }
             });
        ExpectSameInModes({ 2, 3 });
    }
}

TEST_F(PackageLoadThreadsTest, PackagesTakenAtOnceLoadAsOnOneThread)
{
    struct Case {
        const char* name;
        int32_t count;
        Refs refs;
    } cases[] = {
        { "a chain forward, nested all the way", 6000, Refs::Forward },
        { "a chain backward", 3000, Refs::Backward },
        { "references scattered over the package", 4000, Refs::Scattered },
        { "references forward, backward, to themselves and none", 4000, Refs::Mixed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make([&](KPackage* p) { BuildPlain(p, c.count, c.refs); }, NoDamage);
        ExpectSameInModes({ 2, 3, 8 }, true);
    }
}

// The system's files, counting positioned reads; a read of the whole file
// comes up short when asked.
class CountedPositionedReads final : public plat::PosixFiles {
public:
    CountedPositionedReads(bool shortWhole, std::atomic<int32_t>& reads)
        : m_shortWhole(shortWhole)
        , m_reads(reads)
    {
    }
    int32_t ReadAt(plat::FileHandle file, void* data, int32_t count, int64_t offset) override
    {
        ++m_reads;
        constexpr int32_t kWholeFrom = 64 << 10;
        return m_shortWhole && count >= kWholeFrom ? 0 : PosixFiles::ReadAt(file, data, count, offset);
    }

private:
    bool m_shortWhole;
    std::atomic<int32_t>& m_reads;
};

TEST_F(PackageLoadThreadsTest, HoweverTheFileIsReadThePackageLoadsTheSame)
{
    // Small enough to be read rather than viewed.
    Make([](KPackage* p) { BuildPlain(p, 4000, Refs::Mixed); }, NoDamage);
    size_t size = m_folder.Read("lvbulk").size();
    ASSERT_GE(size, size_t(200) << 10);
    ASSERT_LT(size, size_t(1) << 20);
    std::string expected = Load(1);
    std::atomic<int32_t> reads { 0 };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<plat::FileLayer>()> layer;
        bool positioned;
    } cases[] = {
        { "in one read", [&] { return std::make_unique<CountedPositionedReads>(false, reads); }, true },
        { "viewed after a short read", [&] { return std::make_unique<CountedPositionedReads>(true, reads); },
          true },
        { "through the reader", [] { return std::make_unique<plat::FaultyFiles>(); }, false },
    };
    for (const Case& c : cases) {
        for (int32_t threads : { 1, 4 }) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            reads = 0;
            EXPECT_EQ(Load(threads, [&] { plat::InstallFiles(c.layer()); }), expected);
            if (c.positioned) {
                EXPECT_GE(reads, 1);
            }
            plat::InstallFiles(nullptr);
        }
    }
}

TEST_F(PackageLoadThreadsTest, NamesAlreadyKnownAndNewKeepTheirOrder)
{
    Make([](KPackage* p) { BuildPlain(p, 3000, Refs::Mixed); }, NoDamage);
    // Every other name is in the table before the load.
    ExpectSameInModes({ 2, 4 }, true, [] {
        for (int32_t i = 48; i >= 0; i -= 2)
            (void)KName::FromText(("n" + Number(i)).c_str());
    });
}

TEST_F(PackageLoadThreadsTest, AnIndexReadOnThreadsGivesTheLoadItsOrder)
{
    // The index read on several threads lists its entries, in the index's
    // order, for the load to take; chains of several entries show an order
    // within each bucket.
    Make([](KPackage* p) { BuildPlain(p, 6000, Refs::Scattered); }, NoDamage);
    std::string single = Load(1);
    ASSERT_NE(single, "<not loaded>");
    struct Mode {
        int32_t index;
        int32_t load;
    };
    for (Mode mode : { Mode { 3, 1 }, Mode { 3, 4 }, Mode { 8, 8 } }) {
        PackageIndexThreads = mode.index;
        std::string helped = Load(mode.load);
        PackageIndexThreads = 0;
        EXPECT_EQ(helped, single) << "index threads " << mode.index << ", load threads " << mode.load;
    }
}

TEST_F(PackageLoadThreadsTest, ObjectsJoinAFullObjectMapInTheirOrder)
{
    // Most of the map's buckets hold objects already: the new ones go ahead
    // of them, in each bucket in the order of making.
    Make([](KPackage* p) { BuildPlain(p, 5000, Refs::Scattered); }, NoDamage);
    ExpectSameInModes({ 2, 8 }, true, [] {
        KPackage* crowd = CreatePackage("lvcrowd", "");
        ASSERT_NE(crowd, nullptr);
        for (int32_t i = 0; i < 40000; ++i)
            (void)CreateObject(&LvItem::StaticClass(), ("c" + Number(i)).c_str(), nullptr, crowd);
    });
}

TEST_F(PackageLoadThreadsTest, AnythingUnusualLoadsAsOnOneThread)
{
    // The first blocks, as named in the index, of items with a link.
    auto linkOf = [](std::string& bytes, BlockPlace block) {
        size_t size = SizeOf(bytes, FindEntry(bytes, block, "link"));
        return size + 4;    // the text, after the value's size and the text's own
    };
    struct Case {
        const char* name;
        std::function<void(KPackage*)> build;
        std::function<void(std::string&, BlockPlace)> damage;
        std::function<void()> before;
    } cases[] = {
        { "an object whose class has its own PostLoad",
          [](KPackage* p) {
              BuildPlain(p, 3000, Refs::Mixed);
              (void)CreateObject(&LvWatcher::StaticClass(), "watcher", nullptr, p);
          },
          nullptr, nullptr },
        { "references in an array",
          [](KPackage* p) {
              BuildPlain(p, 3000, Refs::Mixed);
              (void)CreateObject(&LvListed::StaticClass(), "listed", nullptr, p);
          },
          nullptr, nullptr },
        { "a reference to another package",
          [](KPackage* p) {
              BuildPlain(p, 3000, Refs::Mixed);
              KPackage* other = CreatePackage("lvother", "");
              KObject* far = NewItem(other, "far", 5);
              other->SavePackageFile();
              static_cast<LvItem*>(NewItem(p, "out", 5))->link = far;
          },
          nullptr, nullptr },
        { "a reference to a name the index lacks",
          [](KPackage* p) { BuildPlain(p, 3000, Refs::Forward); },
          [&](std::string& b, BlockPlace p) { b[linkOf(b, p) + std::strlen("lvbulk.")] = 'q'; }, nullptr },
        { "a reference spelt in capitals",
          [](KPackage* p) { BuildPlain(p, 3000, Refs::Forward); },
          [&](std::string& b, BlockPlace p) { b.replace(linkOf(b, p), 6, "LVBULK"); }, nullptr },
        { "a reference with a zero inside",
          [](KPackage* p) { BuildPlain(p, 3000, Refs::Forward); },
          [&](std::string& b, BlockPlace p) { b[linkOf(b, p) + std::strlen("lvbulk.p")] = '\0'; }, nullptr },
        { "a name with a zero inside",
          [](KPackage* p) { BuildPlain(p, 3000, Refs::Forward); },
          [](std::string& b, BlockPlace p) { b[SizeOf(b, FindEntry(b, p, "tag")) + 5] = '\0'; }, nullptr },
        { "a path the layout does not know",
          [](KPackage* p) { BuildPlain(p, 3000, Refs::Forward); },
          [](std::string& b, BlockPlace p) { b.replace(FindEntry(b, p, "weight") + 2, 6, "wexght"); }, nullptr },
        { "an entry longer than the block",
          [](KPackage* p) { BuildPlain(p, 3000, Refs::Forward); },
          [](std::string& b, BlockPlace p) { Put16(b, SizeOf(b, FindEntry(b, p, "label")), 0x7000); }, nullptr },
        { "a name taken in memory already",
          [](KPackage* p) { BuildPlain(p, 3000, Refs::Scattered); }, nullptr,
          [] {
              if (KObject* earlier = ObjectMap.FindValue("lvbulk.p1"))
                  DeleteObject(earlier, ClearReferences::No, RemoveFromPackage::No);
              (void)AllocObject(&LvItem::StaticClass(), "lvbulk.p1", nullptr);
          } },
        { "an object loaded before",
          [](KPackage* p) { BuildPlain(p, 3000, Refs::Scattered); }, nullptr,
          [] { OpenPackage("lvbulk", false)->LoadObject("lvbulk.p20"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.build, [&](std::string& bytes, const std::function<BlockPlace(const char*)>& place) {
            if (c.damage)
                c.damage(bytes, place("lvbulk.p1"));
        });
        ExpectSameInModes({ 2, 8 }, false, c.before);
        // What the case left in memory outside any package.
        if (KObject* left = ObjectMap.FindValue("lvbulk.p1"))
            DeleteObject(left, ClearReferences::No, RemoveFromPackage::No);
    }
}

TEST_F(PackageLoadThreadsTest, ObjectsMadeAtOnceAreConstructedAsOneByOne)
{
    // Classes whose construction is not all zeroes, mixed with plain items
    // so that the classes of the entries change often.
    Make(
        [](KPackage* p) {
            for (int32_t i = 0; i < 1800; ++i) {
                std::string name = "c" + Number(i);
                switch (i % 3) {
                case 0: {
                    auto* preset = static_cast<LvPreset*>(
                        CreateObject(&LvPreset::StaticClass(), name.c_str(), nullptr, p));
                    if (i % 2)
                        preset->count = i;
                    if (i % 5 == 0)
                        preset->preset = -i;
                    break;
                }
                case 1: {
                    auto* selfish = static_cast<LvSelfish*>(
                        CreateObject(&LvSelfish::StaticClass(), name.c_str(), nullptr, p));
                    selfish->count = i % 4 ? i : 0;
                    if (i % 7 == 0)
                        selfish->label = ("label " + Number(i)).c_str();
                    break;
                }
                default: (void)NewItem(p, name, i);
                }
            }
        },
        NoDamage);
    // Blocks of the objects' sizes, freed full of other bytes, so that
    // memory the making did not zero shows.
    auto dirty = [] {
        std::vector<void*> blocks;
        for (size_t size : { sizeof(LvPreset), sizeof(LvSelfish), sizeof(LvItem) }) {
            for (size_t extra = 8; extra <= 32; ++extra) {
                for (int32_t k = 0; k < 40; ++k) {
                    void* block = K_MALLOC(size + extra);
                    std::memset(block, 0x5a, size + extra);
                    blocks.push_back(block);
                }
            }
        }
        for (void* block : blocks)
            KFree(block);
    };
    ExpectSameInModes({ 0, 2, 3 }, true, dirty);
    // The construction's own values, as a load in turn gives them: the
    // defaults over the constructor's, the zeroing's, the object's own
    // address and text.
    PackageLoadThreads = 0;
    dirty();
    KPackage* package = OpenPackage("lvbulk", true);
    ASSERT_NE(package, nullptr);
    auto* preset = Cast<LvPreset>(ObjectMap.FindValue("lvbulk.c3"));
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->unset, 0);
    EXPECT_EQ(preset->count, 3);
    EXPECT_EQ(Cast<LvPreset>(ObjectMap.FindValue("lvbulk.c6"))->count, 5);
    auto* selfish = Cast<LvSelfish>(ObjectMap.FindValue("lvbulk.c7"));
    ASSERT_NE(selfish, nullptr);
    EXPECT_EQ(selfish->self, selfish);
    EXPECT_STREQ(selfish->made.Text(), "made");
    EXPECT_STREQ(selfish->label.Text(), "label 7");
    CloseAllPackages();
}

TEST_F(PackageLoadThreadsTest, ALoadAfterAnotherOnTheThreadLoadsAsTheFirst)
{
    // The loads at once of a thread keep their readers; what the last load
    // taught them must not change the next. Each round's blocks have other
    // shapes, names and references, and between rounds the class's
    // defaults change: half the objects leave their count to them.
    KClass& cls = LvItem::StaticClass();
    ASSERT_EQ(cls.defaults.Count(), cls.size);
    auto& defaults = *reinterpret_cast<LvItem*>(cls.Defaults());
    struct Round {
        int32_t shift;
        int32_t count;
        float weight;
    } rounds[] = { { 0, 0, 0 }, { 5, 7, 0 }, { 11, 0, 2.5f }, { 2, 0, 0 } };
    constexpr int32_t kItems = 1500;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.shift);
        defaults.count = 0;
        defaults.weight = 0;
        Make(
            [&](KPackage* p) {
                std::vector<LvItem*> made;
                for (int32_t i = 0; i < kItems; ++i) {
                    LvItem* item = NewItem(p, "p" + Number(i), i + round.shift);
                    if (i % 2)
                        item->count = 0;
                    made.push_back(item);
                }
                for (int32_t i = 0; i < kItems; ++i)
                    made[size_t(i)]->link = made[size_t((i * 7919 + round.shift) % kItems)];
            },
            NoDamage);
        defaults.count = round.count;
        defaults.weight = round.weight;
        ExpectSameInModes({ 0, 3, 2 }, true);
    }
    defaults.count = 0;
    defaults.weight = 0;
}

TEST_F(PackageLoadThreadsTest, ReferencesFindTheEntryOfTheirWholeNameOnly)
{
    // Names that begin other names, some in GBK bytes: each object refers
    // to the one whose name is its own without the last character, or one
    // character longer, or to itself. A load at once, alone and on threads,
    // finds each by its whole name as the load in turn does.
    Make(
        [](KPackage* p) {
            std::vector<LvItem*> made;
            std::vector<std::string> names;
            for (int32_t i = 0; i < 1500; ++i) {
                std::string name = (i % 2 ? "\xC4\xE3\xBA\xC3" : "q") + Number(i / 2);
                names.push_back(name);
                made.push_back(NewItem(p, name, i + 1));
            }
            auto find = [&](const std::string& name) -> LvItem* {
                for (size_t k = 0; k < names.size(); ++k) {
                    if (names[k] == name)
                        return made[k];
                }
                return nullptr;
            };
            for (size_t i = 0; i < made.size(); ++i) {
                const std::string& name = names[i];
                LvItem* shorter = find(name.substr(0, name.size() - 1));
                LvItem* longer = find(name + "7");
                made[i]->link = i % 3 == 0 && shorter ? shorter : i % 3 == 1 && longer ? longer : made[i];
            }
        },
        NoDamage);
    ExpectSameInModes({ 0, 2 }, true);
}

TEST_F(PackageLoadThreadsTest, SingleReferencesGiveTheOrderOfNestedLoads)
{
    // Each entry refers to one at most: the order of making is worked out
    // on the threads, in stretches of entries cut among them. Chains and
    // cycles run across the threads' runs and the stretches' cuts; short
    // cycles may hold no cut at all; trees end in cycles, in entries
    // referred to by many, or in none.
    int32_t n = SizeForSpeed(5000, 2000);
    struct Case {
        const char* name;
        std::function<int32_t(int32_t)> rule;
    } cases[] = {
        { "a chain forward", [n](int32_t i) { return i + 1 < n ? i + 1 : -1; } },
        { "a chain backward", [](int32_t i) { return i - 1; } },
        { "one cycle through all", [n](int32_t i) { return (i + 1) % n; } },
        { "one cycle through all, backward", [n](int32_t i) { return (i + n - 1) % n; } },
        { "cycles of a permutation", [n](int32_t i) { return int32_t((int64_t(i) * 7919 + 13) % n); } },
        { "pairs referring to each other", [n](int32_t i) { return (i ^ 1) < n ? i ^ 1 : -1; } },
        { "cycles of three with trees into them",
          [](int32_t i) { return i % 10 == 9 ? (i * 37) % (i - 5) : i % 3 == 2 ? i - 2 : i + 1; } },
        { "a heap: each refers to its parent, the first to itself", [](int32_t i) { return i / 2; } },
        { "many referring to a few, the few to none", [](int32_t i) { return i % 7 == 0 ? -1 : (i % 5) * 7; } },
        { "scattered, to themselves and none",
          [n](int32_t i) {
              uint32_t mixed = uint32_t(i) * 2654435761u;
              return mixed % 9 == 0 ? -1 : mixed % 9 == 1 ? i : int32_t((mixed >> 8) % uint32_t(n));
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make([&](KPackage* p) { BuildSingle(p, n, c.rule, false); }, NoDamage);
        int32_t before = PackageOrdersInStretches;
        ExpectSameInModes({ 2, 3, 8 }, true);
        EXPECT_EQ(PackageOrdersInStretches - before, 3);
    }
}

TEST_F(PackageLoadThreadsTest, NamesNewAfterAReferenceKeepTheirOrder)
{
    // A name a load meets after a reference comes after the objects the
    // reference makes: new, it leaves the order to the walk over every
    // link; known, it does not count.
    int32_t n = SizeForSpeed(5000, 2000);
    Make([&](KPackage* p) { BuildSingle(p, n, [n](int32_t i) { return int32_t((int64_t(i) * 7919 + 13) % n); }, true); },
         NoDamage);
    int32_t before = PackageOrdersInStretches;
    ExpectSameInModes({ 2, 8 }, true);
    EXPECT_EQ(PackageOrdersInStretches - before, 0);
    ExpectSameInModes({ 2, 8 }, true, [] {
        for (int32_t i = 0; i < 11; ++i)
            (void)KName::FromText(("late" + Number(i)).c_str());
    });
    EXPECT_EQ(PackageOrdersInStretches - before, 2);
}
