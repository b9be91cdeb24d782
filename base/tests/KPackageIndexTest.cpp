// Reading a package's index on the calling thread alone and with helper
// threads: the same entries, in the same order, with the same result and
// the same place where a damaged index stops.

#include "KPackageSave.h"

#include "KClass.h"
#include "KMap.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KPackageFile.h"
#include "KStruct.h"
#include "PackageTesting.h"
#include "SanitizerSizes.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

// A minimal object class for the indexes to name. Its one declared member gives the saved packages
// something to write for each object.
class IndexedItem : public KObject {
    K_CLASS(IndexedItem, KObject)
    int32_t count { 0 };
};

// A second known class, so that a read which gives an entry the class of its neighbour shows up in
// the comparison.
class OtherIndexedItem : public KObject {
    K_CLASS(OtherIndexedItem, KObject)
};

namespace {

void DeclareIndexedItem(KStruct& type)
{
    KMemberList<IndexedItem>(type).Add(&IndexedItem::count, "count");
}

} // namespace

K_IMPLEMENT_CLASS(IndexedItem, "Base", DeclareIndexedItem)
K_IMPLEMENT_CLASS(OtherIndexedItem, "Base", nullptr)

namespace {

struct IndexRow {
    std::string name;
    std::string className;
    uint32_t offset;
    uint32_t size;
};

// Appends the low 16 bits of value, low byte first: 0x1234 becomes 0x34, 0x12. Higher bits are
// dropped, so a length above 65535 would not survive.
void Put16(std::string& bytes, uint32_t value)
{
    bytes.push_back(char(value & 0xFF));
    bytes.push_back(char((value >> 8) & 0xFF));
}

// The low half goes first, so all four bytes run from lowest to highest, the order set32 and
// NamesOf also count on.
void Put32(std::string& bytes, uint32_t value)
{
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}

// The entry count, then each entry as the file holds it.
std::string IndexBytes(const std::vector<IndexRow>& entries)
{
    std::string bytes;
    Put32(bytes, uint32_t(entries.size()));
    for (const IndexRow& entry : entries) {
        // Texts carry a 16-bit length and no closing zero. An entry thus takes 2 + name + 2 +
        // class + 8 bytes, the sum entryAt and valuesAt repeat; a change of layout here must be
        // made there and in NamesOf too.
        Put16(bytes, uint32_t(entry.name.size()));
        bytes += entry.name;
        Put16(bytes, uint32_t(entry.className.size()));
        bytes += entry.className;
        Put32(bytes, entry.offset);
        Put32(bytes, entry.size);
    }
    return bytes;
}

const char* kItem = "IndexedItem";
const char* kOther = "OtherIndexedItem";

// count entries "pk.Item_<i>" in runs of one class, some classes unknown.
std::vector<IndexRow> ManyEntries(int32_t count)
{
    std::vector<IndexRow> entries;
    for (int32_t i = 0; i < count; ++i) {
        // Entries 300 to 399, 800 to 899 and so on are of the other class. Outside those runs
        // every 97th entry from 5 on (5, 102, 199) has an unknown class, while 393 lies in a run
        // and keeps the other class.
        const char* cls = (i / 100) % 5 == 3 ? kOther : (i % 97 == 5 ? "NoSuchClass" : kItem);
        // Offset and size both follow from the number, so a value given to the wrong entry is
        // visible: entry 305 has offset 4880 and size 1.
        entries.push_back({ "pk.Item_" + std::to_string(i), cls, uint32_t(i * 16), uint32_t(i % 16) });
    }
    return entries;
}

// The file size the reader is told, not the size of the bytes given to it. The largest offsets
// ManyEntries makes here, about 144000 for 9000 entries, stay well below it, so only the damaged
// cases cross it.
constexpr int32_t kFileSize = 1 << 20;

// Everything a read leaves behind that a caller could notice, kept as plain values so that two
// reads can be compared after their maps are gone. It is filled for failed reads as well, so the
// entries taken before the damage must agree too.
struct IndexRead {
    bool ok { false };
    int32_t position { 0 };
    int32_t count { 0 };
    int32_t buckets { 0 };
    // Each node in iteration order: name, offset, size, class.
    std::vector<std::string> nodes;
    // What a look-up of each name of the bytes finds.
    std::vector<std::string> found;

    // Compares member by member, so a field added here becomes part of every comparison between
    // reads.
    bool operator==(const IndexRead&) const = default;
};

// Appended piece by piece: the reads are described some thousand entries
// at a time, and a sum of strings' temporaries cost more than the reads
// under the sanitizers.
std::string Describe(const KString& name, const PackageIndexEntry* entry)
{
    // The text is taken up to its first zero byte, so a key with a zero inside is described by its
    // beginning only.
    std::string text = name.Text();
    if (!entry) {
        text += " absent";
        return text;
    }
    text += ' ';
    text += std::to_string(entry->offset);
    text += ' ';
    text += std::to_string(entry->size);
    text += ' ';
    // An entry of an unknown class has a null cls and is described as "null", which keeps it apart
    // from a name that was not found.
    text += entry->cls ? entry->cls->name.Text() : "null";
    return text;
}

// The tests fill this by position, as in { 1, fast, prefilled }, so the order of the fields
// matters. Leaving out the last one means keys that do not borrow.
struct ReadMode {
    int32_t threads;
    bool fastLookup;
    bool prefilled;  // the index holds entries before the read
    bool borrowed { false };  // the keys may borrow their texts from one block
};

// Reads the bytes from start into a fresh map under the given mode and returns a description of
// the outcome. The map is described by walking it, which shows the order, and by looking up each
// of names, which shows that the buckets lead to the entries.
IndexRead ReadIndex(const std::string& bytes, int32_t start, const ReadMode& mode,
                    const std::vector<std::string>& names)
{
    PackageIndexThreads = mode.threads;
    // Declared before the map so that it is destroyed after it: borrowed keys point into this
    // block until the map is gone.
    KPageBuffer block;
    KMap<KString, PackageIndexEntry> index;
    if (mode.fastLookup)
        index.UseFastLookup();
    if (mode.prefilled) {
        // Fourteen names, 0, 3 and so on to 39, which ManyEntries also uses. The read therefore
        // meets keys that are already there, and the values 7 and 7 show where one was not
        // replaced.
        for (int32_t i = 0; i < 40; i += 3)
            index.Set(KString(("pk.Item_" + std::to_string(i)).c_str()), PackageIndexEntry { 7, 7, nullptr, nullptr });
    }
    IndexRead read;
    // Goes in as the place to begin and comes back as the place where the read stopped.
    read.position = start;
    read.ok = ReadPackageIndexBytes(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()),
                                    read.position, index, kFileSize, mode.borrowed ? &block : nullptr);
    // The thread count is a global that outlives this call, so it is put back before anything else
    // is done.
    PackageIndexThreads = 0;
    // Borrowed keys lie in the block, which is kept only for them.
    if (!block.IsEmpty()) {
        // A block that holds something is expected only after a successful read; a failed one
        // should leave it empty.
        EXPECT_TRUE(read.ok);
        const char* first = reinterpret_cast<const char*>(block.Data());
        for (const auto& node : index) {
            if (node.key.Length() == 0)
                continue;
            EXPECT_TRUE(node.key.IsLent()) << node.key.Text();
            // The comparison is strict because the closing zero, checked next, must lie inside the
            // block as well.
            EXPECT_TRUE(node.key.Text() >= first && node.key.Text() + node.key.Length() < first + block.Count());
            EXPECT_EQ(node.key.Text()[node.key.Length()], '\0');
        }
    }
    read.count = index.Count();
    read.buckets = index.BucketCount();
    read.nodes.reserve(size_t(index.Count()));
    for (const auto& node : index)
        read.nodes.push_back(Describe(node.key, &node.value));
    read.found.reserve(names.size());
    // Names are passed as C strings, so one with a zero inside is looked up by the part before it:
    // "pk", zero, ".z" asks for "pk". Both sides of a comparison are asked in the same way.
    for (const std::string& name : names)
        read.found.push_back(Describe(KString(name.c_str()), index.Find(name.c_str())));
    return read;
}

// Makes the two item classes known before the package folder is set up, since the tests expect
// entries to resolve to them by name.
class PackageIndexTest : public PackageFolderTest {
protected:
    void SetUp() override
    {
        IndexedItem::StaticClass();
        OtherIndexedItem::StaticClass();
        FinishClassRegistry();
        PackageFolderTest::SetUp();
    }

    void TearDown() override
    {
        PackageFolderTest::TearDown();
        // A failed ASSERT leaves a test before its own reset, and one test has none, so the thread
        // count is put back here for whatever runs next.
        PackageIndexThreads = 0;
    }
};

// One index to read: a label for failure messages, the bytes, and whether the read should succeed.
struct IndexCase {
    const char* what;
    std::string bytes;
    bool ok;
};

// Builds the indexes the helpers are compared on: well-formed ones first, then ones damaged at the
// front, in the middle and at the end, so that the damage falls into different parts of the work.
std::vector<IndexCase> IndexCases()
{
    std::vector<IndexCase> cases;
    // The damage is done to the finished bytes, not to the rows, so it can produce what IndexBytes
    // never would, such as a length that does not match its text.
    auto add = [&](const char* what, const std::vector<IndexRow>& entries, bool ok,
                   const std::function<void(std::string&)>& damage = nullptr) {
        std::string bytes = IndexBytes(entries);
        if (damage)
            damage(bytes);
        cases.push_back({ what, bytes, ok });
    };
    // Above the one-thread read's prefetching; smaller under the sanitizers.
    const int32_t count = SizeForSpeed(3000, 2100);
    const std::vector<IndexRow> many = ManyEntries(count);
    // Where entry i's fields begin in IndexBytes(many).
    auto entryAt = [&](size_t i) {
        // Skips the entry count. Entry 0 has a name of 9 bytes and a class of 11, so it takes 2 +
        // 9 + 2 + 11 + 8 = 32 bytes and entry 1 begins at 36.
        size_t at = 4;
        for (size_t k = 0; k < i; ++k)
            at += 2 + many[k].name.size() + 2 + many[k].className.size() + 8;
        return at;
    };
    // The place of entry i's offset, 28 for entry 0; its size follows 4 bytes later.
    auto valuesAt = [&](size_t i) { return entryAt(i) + 2 + many[i].name.size() + 2 + many[i].className.size(); };
    // Overwrites four bytes in place, low byte first as Put32 writes them, so nothing behind them
    // moves and the places worked out from many stay right.
    auto set32 = [](std::string& bytes, size_t at, uint32_t value) {
        for (int k = 0; k < 4; ++k)
            bytes[at + size_t(k)] = char((value >> (8 * k)) & 0xFF);
    };

    add("empty", {}, true);
    add("one entry", { { "pk.a", kItem, 10, 5 } }, true);
    add("empty name and class", { { "", "", 0, 0 }, { "pk.b", kItem, 1, 1 } }, true);
    add("many", many, true);

    std::vector<IndexRow> repeated = many;
    // The source may itself have been renamed already, so names repeat more than twice: entries 7,
    // 21 and 63 all end up as pk.Item_2.
    for (size_t i = 7; i < repeated.size(); i += 7)
        repeated[i].name = repeated[i / 3].name;  // a later entry of an earlier name
    repeated.push_back(repeated.front());
    // The last entry repeats the first name with another offset, so a read that kept the first
    // values would differ. The two are as far apart as the index allows.
    repeated.back().offset = 4242;
    add("repeated names", repeated, true);

    std::vector<IndexRow> cased = many;
    for (size_t i = 1; i < cased.size(); i += 2)
        cased[i].name = "PK.item_" + std::to_string(i - 1);  // differs from entry i - 1 in case only
    add("names differing in case", cased, true);

    std::vector<IndexRow> classless = many;
    for (IndexRow& entry : classless)
        entry.className = "Gone";
    add("no known class", classless, true);

    std::vector<IndexRow> longNames = many;
    // Lengths vary from entry to entry: entry 11 gets 311 times the letter l behind its own name.
    for (size_t i = 0; i < longNames.size(); i += 11)
        longNames[i].name += std::string(300 + i % 64, char('a' + i % 26));
    add("long names", longNames, true);

    // Names of other packages, without a point, with a zero, high bytes, or
    // a package part that another name's begins with.
    std::vector<IndexRow> mixed = many;
    // The texts with a zero inside are given their length, as a string made from a plain literal
    // would end at the zero.
    const std::string odd[] = { "pk2.Item_1", "nopoint", "pk", "pk.", ".lead", std::string("pk\0.z", 5),
                                std::string("pk.a\0b", 6), "\xC4\xE3.\xC4", "pkk.Item_3", "p.Item_4" };
    // Two of three changed names get their number added, as in nopoint5. The rest stay bare and so
    // repeat: entries 0 and 150 are both pk2.Item_1.
    for (size_t i = 0; i < mixed.size(); i += 5)
        mixed[i].name = odd[(i / 5) % std::size(odd)] + (i % 3 ? std::to_string(i) : "");
    add("names of several kinds", mixed, true);

    for (size_t i : { size_t(0), size_t(count / 2), size_t(count - 1) }) {
        add("offset past the file", many, false, [&, i](std::string& b) { set32(b, valuesAt(i), kFileSize + 1); });
        // Offset and size together come to one more than the file size. For entry 1500 the size
        // becomes 1048576 - 24000 + 1 = 1024577, which would pass if it were checked without the
        // offset.
        add("data ending past the file", many, false,
            [&, i](std::string& b) { set32(b, valuesAt(i) + 4, kFileSize - many[i].offset + 1); });
        // As a signed 32-bit number this is the lowest there is; the size below becomes -1.
        add("negative offset", many, false, [&, i](std::string& b) { set32(b, valuesAt(i), 0x80000000u); });
        add("negative size", many, false, [&, i](std::string& b) { set32(b, valuesAt(i) + 4, 0xFFFFFFFFu); });
        add("name longer than the bytes", many, false, [&, i](std::string& b) {
            b[entryAt(i)] = char(0xFF);
            b[entryAt(i) + 1] = char(0xFF);
        });
    }
    add("count beyond the bytes", many, false, [&](std::string& b) { set32(b, 0, 100000); });
    // The five added zeros give the extra entry an empty name, an empty class and a single byte of
    // its offset, so the bytes run out within its values.
    add("one entry more than there are", many, false, [&](std::string& b) {
        set32(b, 0, uint32_t(count + 1));
        b += std::string(5, '\0');
    });
    // Both possible sizes of many are above 2000, so entries remain unread. The read succeeds, and
    // its position must be the end of entry 1999, not the end of the bytes.
    add("count short of the entries", many, true, [&](std::string& b) { set32(b, 0, 2000); });
    const size_t end = IndexBytes(many).size();
    // The cuts fall inside the count, inside the last size, before both last values, and inside
    // the last class name, which has 11 letters: end - 9 takes off its final one.
    for (size_t cut : { size_t(3), end - 1, end - 4, end - 8, end - 9, end - 12, valuesAt(size_t(count - 1)) - 3 }) {
        add("cut short", many, false, [cut](std::string& b) { b.resize(cut); });
    }
    return cases;
}

// The header block's byte exchange: 0 with 2 and 1 with 3 in each group of
// four where both exist.
template <typename Bytes>
void ExchangeGroups(Bytes& block)
{
    // A last group of fewer than four bytes is exchanged only as far as its partners exist:
    // ABCDEFG becomes CDABGFE. Doing it twice restores the bytes, so the same function serves for
    // writing a block and for undoing it.
    for (size_t g = 0; g < block.size(); g += 4) {
        if (g + 2 < block.size())
            std::swap(block[g], block[g + 2]);
        if (g + 3 < block.size())
            std::swap(block[g + 1], block[g + 3]);
    }
}

std::vector<std::string> NamesOf(const std::string& bytes)
{
    // Every name a well-formed prefix of the bytes holds, and a few more.
    std::vector<std::string> names { "pk.Item_0", "pk.Item_2999", "PK.item_0", "pk.nothing", "" };
    // The entry count is skipped and not used, so names behind a count that is too small are asked
    // for as well and must be absent in every read.
    size_t at = 4;
    while (at + 2 <= bytes.size()) {
        // Each char goes through uint8_t first, since a signed char of 0x80 or more would
        // otherwise spread its sign into the length.
        size_t length = uint8_t(bytes[at]) | size_t(uint8_t(bytes[at + 1])) << 8;
        if (at + 2 + length > bytes.size())
            break;
        names.push_back(bytes.substr(at + 2, length));
        at += 2 + length;
        if (at + 2 > bytes.size())
            break;
        // Steps over the class name and the two values. In a cut index this may pass the end,
        // which the loop condition then catches before anything is read.
        at += 2 + (uint8_t(bytes[at]) | size_t(uint8_t(bytes[at + 1])) << 8) + 8;
    }
    return names;
}

} // namespace

// Takes one read on the calling thread as the measure for each case, start and kind of map, and
// holds all other reads against it. Since ok and position are part of the comparison, the case's
// expected result need be checked on that one read only.
TEST_F(PackageIndexTest, HelpersReadEveryIndexAsTheCallingThreadAlone)
{
    for (const IndexCase& c : IndexCases()) {
        // With start 5 five foreign bytes come first, so a position counted from the index instead
        // of from the bytes would show.
        for (int32_t start : { 0, 5 }) {
            std::string bytes = std::string(size_t(start), 'x') + c.bytes;
            std::vector<std::string> names = NamesOf(c.bytes);
            for (bool fast : { true, false }) {
                for (bool prefilled : { false, true }) {
                    IndexRead alone = ReadIndex(bytes, start, { 1, fast, prefilled }, names);
                    EXPECT_EQ(alone.ok, c.ok) << c.what;
                    // A map without fast look-ups takes the entries one by one.
                    IndexRead oneByOne = ReadIndex(bytes, start, { 1, false, prefilled }, names);
                    EXPECT_TRUE(alone == oneByOne) << c.what << " fast " << fast << " prefilled " << prefilled
                                                   << " start " << start;
                    for (int32_t threads : { 2, 3, 5 }) {
                        IndexRead helped = ReadIndex(bytes, start, { threads, fast, prefilled }, names);
                        EXPECT_TRUE(helped == alone) << c.what << " threads " << threads << " fast " << fast
                                                     << " prefilled " << prefilled << " start " << start;
                    }
                    // Keys that borrow their texts from one block, as a
                    // package read whole has them.
                    if (!fast)
                        continue;
                    for (int32_t threads : { 1, 3 }) {
                        IndexRead borrowed = ReadIndex(bytes, start, { threads, fast, prefilled, true }, names);
                        EXPECT_TRUE(borrowed == alone) << c.what << " threads " << threads << " prefilled "
                                                       << prefilled << " start " << start << " borrowed";
                    }
                }
            }
        }
    }
}

// Checks against values worked out by hand, since reads that merely agree with each other could
// all be wrong in the same way.
TEST_F(PackageIndexTest, ReadsWhatTheBytesSay)
{
    std::vector<IndexRow> entries = ManyEntries(3000);
    // Row 10 takes over the name of row 2, and pk.Item_10 is no longer in the index. It keeps its
    // size of 10, so the look-up below expects 999 and 10.
    entries[10].name = entries[2].name;
    entries[10].offset = 999;
    entries.push_back({ "PK.ITEM_2", kOther, 5, 6 });
    std::string bytes = IndexBytes(entries);
    std::vector<std::string> names = NamesOf(bytes);
    for (int32_t threads : { 1, 2, 3 }) {
        IndexRead read = ReadIndex(bytes, 0, { threads, true, false }, names);
        ASSERT_TRUE(read.ok) << threads;
        EXPECT_EQ(read.position, int32_t(bytes.size()));
        // There are 3001 rows. The repeated name takes one away, while PK.ITEM_2 counts as a name
        // of its own.
        EXPECT_EQ(read.count, 3000);  // one name twice, one more differing in case
        auto findOf = [&](const std::string& name) {
            for (size_t i = 0; i < names.size(); ++i) {
                if (names[i] == name)
                    return read.found[i];
            }
            // Keeps a name missing from the list apart from one that was looked up and is absent.
            return std::string("not asked");
        };
        EXPECT_EQ(findOf("pk.Item_2"), "pk.Item_2 999 10 IndexedItem");  // the later entry's values
        EXPECT_EQ(findOf("PK.ITEM_2"), "PK.ITEM_2 5 6 OtherIndexedItem");
        EXPECT_EQ(findOf("pk.Item_305"), "pk.Item_305 4880 1 OtherIndexedItem");
        // Entry 5 has an unknown class: the read keeps it with a null class, and 5 * 16 gives the
        // offset 80.
        EXPECT_EQ(findOf("pk.Item_5"), "pk.Item_5 80 5 null");
        EXPECT_EQ(findOf("pk.nothing"), "pk.nothing absent");
    }
}

// Goes through a saved package and OpenPackage instead of handing bytes to the reader, so it
// covers the whole way from file to index.
TEST_F(PackageIndexTest, OpeningAPackageKeepsItsIndexWithOrWithoutHelpers)
{
    // Saved by the engine, then written again by hand with unknown classes.
    KPackage* package = CreatePackage("many", "");
    for (int32_t i = 0; i < 2500; ++i) {
        auto* item = static_cast<IndexedItem*>(CreateObject(&IndexedItem::StaticClass(),
                                                            ("Item_" + std::to_string(i)).c_str(), nullptr, package));
        item->count = i;
    }
    package->SavePackageFile();
    ClosePackage(package);

    auto indexOf = [](KPackage* opened) {
        std::vector<std::string> nodes;
        for (const auto& node : opened->index)
            nodes.push_back(Describe(node.key, &node.value));
        return nodes;
    };
    std::vector<std::string> alone;
    // One thread must come first, as its nodes become the measure for the counts after it.
    for (int32_t threads : { 1, 2, 3 }) {
        PackageIndexThreads = threads;
        KPackage* opened = OpenPackage("many", false);
        ASSERT_NE(opened, nullptr);
        std::vector<std::string> nodes = indexOf(opened);
        EXPECT_EQ(nodes.size(), 2500u);
        if (threads == 1)
            alone = nodes;
        EXPECT_EQ(nodes, alone) << threads;
        ClosePackage(opened);
    }
    PackageIndexThreads = 0;
}

// The names alone come to over 1.5 million bytes. The package is opened both with the flag for
// reading it whole and without, as the two may treat the header differently.
TEST_F(PackageIndexTest, ALargeHeaderReadsTheSameWithOrWithoutHelpers)
{
    // Long names make a header block of some mebibytes, not a whole number
    // of the stretches helpers undo.
    KPackage* package = CreatePackage("longnames", "");
    const std::string pad(300, 'n');
    for (int32_t i = 0; i < 5000; ++i) {
        auto* item = static_cast<IndexedItem*>(CreateObject(
            &IndexedItem::StaticClass(), ("Item_" + std::to_string(i) + pad).c_str(), nullptr, package));
        item->count = i;
    }
    package->SavePackageFile();
    ClosePackage(package);

    std::vector<std::string> alone;
    for (bool whole : { false, true }) {
        for (int32_t threads : { 1, 3 }) {
            PackageIndexThreads = threads;
            KPackage* opened = OpenPackage("longnames", whole);
            ASSERT_NE(opened, nullptr);
            std::vector<std::string> nodes;
            for (const auto& node : opened->index) {
                nodes.push_back(Describe(node.key, &node.value));
                // The added word also compares which objects were loaded. It is why the measure is
                // taken anew for each value of whole: the one-thread read runs first in either
                // round.
                if (whole)
                    nodes.back() += node.value.object ? " loaded" : " not loaded";
            }
            EXPECT_EQ(nodes.size(), 5000u);
            if (threads == 1)
                alone = nodes;
            EXPECT_EQ(nodes, alone) << "threads " << threads << " whole " << whole;
            ClosePackage(opened);
        }
    }
    PackageIndexThreads = 0;
}

// Builds a package file by hand, because an index with unknown classes is needed, and expects
// their entries to be gone once the package is open. ReadPackageIndexBytes by itself keeps them,
// as the tests above show.
TEST_F(PackageIndexTest, EntriesWithoutAClassLeaveTheIndexWithOrWithoutHelpers)
{
    // A version 2.0 file: the header block's groups exchanged, every byte
    // complemented.
    std::vector<IndexRow> entries = ManyEntries(2600);
    std::string block;
    Put16(block, 3);
    block += "ver";
    Put32(block, 100);
    block.push_back(1);
    float half = 0.5f;
    uint32_t bits = 0;
    // Copies the float's bits unchanged into an integer, so that Put32 can write them low byte
    // first.
    std::memcpy(&bits, &half, 4);
    Put32(block, bits);
    // The file ends with its header block, so the entries must not point to any object data.
    for (IndexRow& entry : entries) {
        entry.offset = 0;
        entry.size = 0;
    }
    block += IndexBytes(entries);
    ExchangeGroups(block);
    for (char& c : block)
        c = char(~c);
    std::string file;
    Put16(file, 23);
    file += kPackageHeaderV2;
    Put32(file, uint32_t(block.size()));
    file += block;
    m_folder.Write("old", file);

    // Of the 2600 entries 27 have a number that is 5 more than a multiple of 97, but 5 of those
    // lie in runs of the other class. That leaves 22 unknown and 2578 known.
    size_t known = 0;
    for (const IndexRow& entry : entries)
        known += entry.className != "NoSuchClass";
    // Read whole, the objects load too, from what is left of the index.
    std::vector<std::string> alone;
    for (bool whole : { false, true }) {
        for (int32_t threads : { 1, 2, 4 }) {
            PackageIndexThreads = threads;
            KPackage* opened = OpenPackage("old", whole);
            ASSERT_NE(opened, nullptr);
            std::vector<std::string> nodes;
            for (const auto& node : opened->index) {
                EXPECT_NE(node.value.cls, nullptr) << node.key.Text();
                nodes.push_back(Describe(node.key, &node.value));
                if (whole)
                    nodes.back() += node.value.object ? " loaded" : " not loaded";
            }
            EXPECT_EQ(nodes.size(), known);
            if (threads == 1)
                alone = nodes;
            EXPECT_EQ(nodes, alone) << "threads " << threads << " whole " << whole;
            ClosePackage(opened);
        }
    }
}

// Compares both forms of the undoing, into another buffer and in place, with a plain version
// written out here. For a group a b c d that version gives ~c ~d a ~b: the first byte is
// complemented twice and moves to the third place.
TEST(PackageHeaderUndo, EveryLengthAndPlaceAsByteByByte)
{
    // Version 3.0 undone plainly: complement the bytes at multiples of four,
    // exchange the groups, then complement every byte.
    std::mt19937 random(77);
    // Starts at nothing and passes through every remainder of four many times, so short tails are
    // met both alone and behind longer stretches.
    for (int32_t count = 0; count <= 70; ++count) {
        // The offsets 1 and 3 make the bytes begin at odd places within their buffer.
        for (int32_t offset : { 0, 1, 3 }) {
            std::vector<uint8_t> bytes(size_t(count + offset));
            for (uint8_t& b : bytes)
                b = uint8_t(random());
            std::vector<uint8_t> expected(bytes.begin() + offset, bytes.end());
            // This must come before the exchange: afterwards other bytes would stand at the
            // multiples of four.
            for (size_t i = 0; i < expected.size(); i += 4)
                expected[i] = uint8_t(~expected[i]);
            ExchangeGroups(expected);
            for (uint8_t& b : expected)
                b = uint8_t(~b);
            // From elsewhere, leaving the bytes read as they were.
            std::vector<uint8_t> read(bytes.begin() + offset, bytes.end());
            // One byte more than needed, with a known value, shows whether anything is written
            // past the end.
            std::vector<uint8_t> copied(size_t(count) + 1, 0x5A);
            UndoPackageHeaderTransform(bytes.data() + offset, copied.data(), count, PackageVersion::V3);
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + offset, bytes.end()), read) << count << " " << offset;
            EXPECT_EQ(std::vector<uint8_t>(copied.begin(), copied.end() - 1), expected) << count << " " << offset;
            EXPECT_EQ(copied.back(), 0x5A) << count << " " << offset;
            // The form that works in place comes last, since it changes the bytes the copying form
            // reads.
            UndoPackageHeaderTransform(bytes.data() + offset, count, PackageVersion::V3);
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + offset, bytes.end()), expected) << count << " " << offset;
        }
    }
}

TEST_F(PackageIndexTest, HelpersKeepTheOrderOfAnIndexThatGrows)
{
    // Counts about where the one-thread loop doubles the buckets, which
    // turns the chains around.
    for (int32_t count : { 2048, 2056, 2057, 2058, 4104, 4105, 4106, 8201, 9000 }) {
        std::string bytes = IndexBytes(ManyEntries(count));
        std::vector<std::string> names = NamesOf(bytes);
        IndexRead alone = ReadIndex(bytes, 0, { 1, true, false }, names);
        ASSERT_TRUE(alone.ok) << count;
        // A map without fast look-ups takes the entries one by one.
        EXPECT_TRUE(alone == ReadIndex(bytes, 0, { 1, false, false }, names)) << count;
        // Bucket count and node order are both compared, so helpers must end with the same buckets
        // and the same chains as the loop that grew step by step.
        for (int32_t threads : { 2, 8 }) {
            IndexRead helped = ReadIndex(bytes, 0, { threads, true, false }, names);
            EXPECT_TRUE(helped == alone) << count << " threads " << threads;
        }
    }
}
