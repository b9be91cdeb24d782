/*
 * Tests package files from creation and saving to opening, loading and refusal of damaged input. A
 * version 3.0 file is a header text, a block length, a transformed block holding a few values and
 * the index, and then the objects' data. The helpers build and decode these bytes on their own, so
 * the engine's reader and writer are checked against a second description of the format and not
 * only against each other. Most tests create objects, save and close the package, open it again
 * and look the objects up, which loads them on demand. ObjectMap, PackageDropList and the
 * installed file layer are global, so tests that change them put them back or delete what they
 * leave there.
 */
#include "KPackageFile.h"

#include "KArchive.h"
#include "KClass.h"
#include "KFileArchive.h"
#include "KFileHelpers.h"
#include "KLog.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KPackageLoadAll.h"
#include "KPlatform.h"
#include "KStruct.h"
#include "KName.h"
#include "KWorker.h"
#include "PlatFiles.h"
#include "DeathTestChild.h"
#include "FaultyFolder.h"
#include "PackageTesting.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

// A small class with a number, a text and a reference to another of its kind.
class PkgItem : public KObject {
    K_CLASS(PkgItem, KObject)
    int32_t count { 0 };
    KString label;
    PkgItem* link { nullptr };
};

namespace {

void DeclarePkgItem(KStruct& type)
{
    // These names are stored in the saved data. CountBlock spells "count" by hand and the stored
    // packages were written with them, so a renamed member no longer matches either.
    KMemberList<PkgItem>(type).Add(&PkgItem::count, "count").Add(&PkgItem::label, "label").Add(&PkgItem::link, "link");
}

} // namespace

K_IMPLEMENT_CLASS(PkgItem, "Base", DeclarePkgItem)

namespace {

// Little-endian bytes built by hand, for files the engine did not write.
struct PackageBytes {
    // The bytes gathered so far. Callers also read its size in the middle of building, to work out
    // offsets.
    std::string data;

    // Each writer returns the object itself, so a whole record can be written as one chain of
    // calls.
    PackageBytes& U8(uint8_t value)
    {
        data.push_back(char(value));
        return *this;
    }
    // The low byte goes first: 0x1234 becomes 0x34, 0x12. U32 builds on this and writes its low
    // half first.
    PackageBytes& U16(uint16_t value) { return U8(uint8_t(value)).U8(uint8_t(value >> 8)); }
    PackageBytes& U32(uint32_t value) { return U16(uint16_t(value)).U16(uint16_t(value >> 16)); }
    PackageBytes& F32(float value)
    {
        // The float's bit pattern is copied and not converted: 0.5f is 0x3F000000 and is written
        // as 00 00 00 3F.
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
    PackageBytes& Str(const std::string& text)
    {
        // Texts carry a 16-bit length and no terminator, so "ver" takes five bytes: 03 00 and the
        // three letters.
        U16(uint16_t(text.size()));
        data += text;
        return *this;
    }
    PackageBytes& Raw(const std::string& bytes)
    {
        // Adds bytes without a length, for parts that are already encoded or texts meant to be cut
        // short.
        data += bytes;
        return *this;
    }
};

uint32_t U32At(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    // Goes from the highest byte down, so 02 01 00 00 gives 258. The cast to uint8_t keeps a byte
    // of 0x80 or more from being extended with one bits. Four bytes must be present at the
    // position.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

// The transforms written out plainly: groups of four exchange 0 with 2 and
// 1 with 3 where both exist; version 3.0 complements the bytes off the
// multiples of four, version 2.0 every byte.
void ExchangeGroups(std::string& block)
{
    // Six bytes 0 1 2 3 4 5 become 2 3 0 1 4 5: the last group has no third byte and stays put. A
    // last group of three exchanges its outer two only. Running it twice restores the input.
    for (size_t g = 0; g < block.size(); g += 4) {
        if (g + 2 < block.size())
            std::swap(block[g], block[g + 2]);
        if (g + 3 < block.size())
            std::swap(block[g + 1], block[g + 3]);
    }
}

std::string Version2Block(std::string block)
{
    // As every byte is complemented, the two steps could run in either order, and the same
    // function both encodes and decodes.
    ExchangeGroups(block);
    for (char& c : block)
        c = char(~c);
    return block;
}

std::string UndoVersion3Block(std::string block)
{
    // The complement depends on the stored position, so it has to be undone before the exchange.
    // The stored group 12 ~13 ~10 ~11 becomes 12 13 10 11 and then 10 11 12 13. Exchanging first
    // would leave the complemented bytes at the wrong positions.
    for (size_t i = 0; i < block.size(); ++i) {
        if (i % 4)
            block[i] = char(~block[i]);
    }
    ExchangeGroups(block);
    return block;
}

// An object data block of PkgItem holding count only.
std::string CountBlock(int32_t count)
{
    // The block takes 15 bytes: 2 for the leading 1, 7 for the name with its length, 2 for the 4
    // and 4 for the number itself.
    return PackageBytes().U16(1).Str("count").U16(4).U32(uint32_t(count)).data;
}

// One object of a file to be built: its full name, its class as text, which need not exist, and
// its finished data block.
struct HandMadeEntry {
    std::string name;
    std::string className;
    std::string data;
};

// The index and the data blocks that follow a header of headerSize bytes.
std::string IndexOf(const std::vector<HandMadeEntry>& entries, size_t headerSize, std::string& data)
{
    // The size of the index has to be known before it is written, because each entry stores an
    // offset from the start of the file. A single entry "h.a" of PkgItem makes it 4 + 2 + 3 + 2 +
    // 7 + 8 = 26 bytes.
    size_t indexSize = 4;
    for (const HandMadeEntry& entry : entries)
        indexSize += 2 + entry.name.size() + 2 + entry.className.size() + 8;
    PackageBytes index;
    index.U32(uint32_t(entries.size()));
    size_t offset = headerSize + indexSize;
    for (const HandMadeEntry& entry : entries) {
        index.Str(entry.name).Str(entry.className).U32(uint32_t(offset)).U32(uint32_t(entry.data.size()));
        // Data blocks lie one after another in entry order. They are appended to the caller's
        // string while the index alone is returned, so that the index can be transformed and the
        // data left as it is.
        offset += entry.data.size();
        data += entry.data;
    }
    return index.data;
}

std::string Version1File(const std::vector<HandMadeEntry>& entries)
{
    std::string data;
    PackageBytes file;
    file.Str(kPackageHeaderV1);
    // The header text is all that stands in front of the index in this version, so its size so far
    // is the header size. Neither a block length nor a transform is involved.
    file.Raw(IndexOf(entries, file.data.size(), data));
    return file.data + data;
}

std::string Version2File(const std::vector<HandMadeEntry>& entries)
{
    PackageBytes values;
    values.Str("ver").U32(100).U8(1).F32(0.5f);
    // The size is computed a second way, entry by entry, and compared below. The 4 is the entry
    // count.
    size_t blockSize = values.data.size() + 4;
    for (const HandMadeEntry& entry : entries)
        blockSize += 2 + entry.name.size() + 2 + entry.className.size() + 8;
    std::string data;
    // Data starts after 29 bytes (25 of header text and 4 of block length), the 14 bytes of values
    // and the index. Leaving one of these out would shift each stored offset.
    std::string block = values.data + IndexOf(entries, 29 + values.data.size(), data);
    EXPECT_EQ(block.size(), blockSize);
    return PackageBytes().Str(kPackageHeaderV2).U32(uint32_t(block.size())).Raw(Version2Block(block)).data + data;
}

// Fixture for tests that save to and read from a temporary folder. It provides PkgItem objects and
// the step of closing a package and opening it again.
class PackageFileTest : public PackageFolderTest {
protected:
    void SetUp() override
    {
        // The class is touched before FinishClassRegistry completes the registry. The fixture
        // derived from this one does the same with its own classes and calls this SetUp
        // afterwards.
        PkgItem::StaticClass();
        FinishClassRegistry();
        PackageFolderTest::SetUp();
    }

    PkgItem* NewItem(KPackage* package, const char* name, int32_t count, const char* label = "")
    {
        // Takes the local name; the full name gets the package's in front, as in "town.a". The
        // result is used unchecked, so the name must be free and the package open.
        auto* item = static_cast<PkgItem*>(CreateObject(&PkgItem::StaticClass(), name, nullptr, package));
        item->count = count;
        item->label = label;
        return item;
    }

    // Saves, closes and opens the package again; null when it cannot be read.
    KPackage* SaveAndReopen(KPackage* package)
    {
        // The name is copied since closing ends the package object. The pointer passed in is dead
        // after the call, which is why callers assign the result to the same variable. The result
        // of the save itself is not looked at, only whether the file opens.
        KString name = package->name;
        package->SavePackageFile();
        ClosePackage(package);
        return OpenPackage(name.Text(), false);
    }

    // Looking an object up by path also loads it, and opens its package file when the package is
    // closed. Calling this therefore changes which objects are in memory.
    PkgItem* Item(const char* fullName) { return Cast<PkgItem>(FindObjectByPath(fullName)); }
};

} // namespace

TEST(PackageHeaderTransform, SixBytes)
{
    uint8_t block[6] = { 0x10, 0x11, 0x12, 0x13, 0x14, 0x15 };
    TransformPackageHeader(block, 6);
    // Six bytes make one full group and one of two bytes. In the short group nothing is exchanged:
    // the byte at position 4 stays as it is and the one at position 5 is only complemented.
    const uint8_t expected[6] = { 0x12, uint8_t(~0x13), uint8_t(~0x10), uint8_t(~0x11), 0x14, uint8_t(~0x15) };
    EXPECT_EQ(std::memcmp(block, expected, 6), 0);

    UndoPackageHeaderTransform(block, 6, PackageVersion::V3);
    const uint8_t original[6] = { 0x10, 0x11, 0x12, 0x13, 0x14, 0x15 };
    EXPECT_EQ(std::memcmp(block, original, 6), 0);
}

TEST(PackageHeaderTransform, EveryLengthOfTheLastGroup)
{
    // Past 16 bytes too, where whole steps of four groups come first.
    for (int32_t count = 0; count <= 40; ++count) {
        std::string plain;
        // The step of 29 is odd, so the up to 40 values are all different and a byte put in the
        // wrong place cannot go unnoticed.
        for (int32_t i = 0; i < count; ++i)
            plain.push_back(char(0x41 + i * 29));
        std::string stored = plain;
        TransformPackageHeader(reinterpret_cast<uint8_t*>(stored.data()), count);
        // The result is decoded with the plain version above and not with the engine's own undo,
        // where the same mistake on both sides would cancel out.
        EXPECT_EQ(UndoVersion3Block(stored), plain) << count;
    }
}

TEST(PackageHeaderTransform, UndoesEachVersion)
{
    std::string plain;
    // 23 bytes leave a last group of three, in which positions 0 and 2 are exchanged and position
    // 1 is not.
    for (int i = 0; i < 23; ++i)
        plain.push_back(char(i * 37));
    struct Case {
        PackageVersion version;
        std::string stored;
    };
    std::string v3 = plain;
    TransformPackageHeader(reinterpret_cast<uint8_t*>(v3.data()), int32_t(v3.size()));
    EXPECT_EQ(UndoVersion3Block(v3), plain);
    // For version 1.0 stored and plain are the same bytes, so the undo must leave the block alone.
    for (const Case& c : { Case { PackageVersion::V3, v3 }, Case { PackageVersion::V2, Version2Block(plain) },
                           Case { PackageVersion::V1, plain } }) {
        std::string block = c.stored;
        UndoPackageHeaderTransform(reinterpret_cast<uint8_t*>(block.data()), int32_t(block.size()), c.version);
        EXPECT_EQ(block, plain) << int(c.version);
        std::string copied(c.stored.size(), '\0');
        // The second form decodes into a separate buffer. It must give the same bytes as the form
        // that works in place.
        UndoPackageHeaderTransform(reinterpret_cast<const uint8_t*>(c.stored.data()),
                                   reinterpret_cast<uint8_t*>(copied.data()), int32_t(copied.size()), c.version);
        EXPECT_EQ(copied, plain) << int(c.version);
    }
}

TEST_F(PackageFileTest, SaveAndReloadKeepsNamesClassesAndData)
{
    KPackage* package = CreatePackage("Town", "maps");
    ASSERT_NE(package, nullptr);
    // Creating a package writes no file yet; that happens at the first save. The name "Town" is
    // folded to lower case in the file name and the object names.
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("maps/town")));
    PkgItem* a = NewItem(package, "a", 7, "first");
    NewItem(package, "b", -3);
    a->link = nullptr;
    package = SaveAndReopen(package);
    ASSERT_NE(package, nullptr);

    // The folder is kept with backslashes and one at the end, even though the path it was made
    // from uses slashes.
    EXPECT_STREQ(package->folder.Text(), (m_folder.Path() + "\\maps\\").c_str());
    EXPECT_TRUE(package->HasObject("town.a"));
    EXPECT_TRUE(package->HasObject("town.b"));
    KArray<KObject*> loaded;
    package->GetObjects(loaded);
    // Opening without loading reads the index only, so the names are known while no object exists.
    // The class can already be read from the index entry.
    EXPECT_EQ(loaded.Count(), 0);
    EXPECT_EQ(package->index.Find("town.a")->cls, &PkgItem::StaticClass());

    PkgItem* b = Item("town.b");
    a = Item("town.a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->count, 7);
    EXPECT_STREQ(a->label.Text(), "first");
    EXPECT_EQ(b->count, -3);
    EXPECT_EQ(a->package, package);

    // The file as written: header text at 2-24, N at 25, the block decodes.
    std::string file = m_folder.Read("maps/town");
    ASSERT_GE(file.size(), 29u);
    // The 2 bytes of length and 23 characters make 25, the block length takes 4 more, and so the
    // block starts at 29.
    EXPECT_EQ(file.substr(0, 25), PackageBytes().Str("ZENTHOR PACKAGE VER 3.0").data);
    uint32_t n = U32At(file, 25);
    ASSERT_LE(29 + n, file.size());
    std::string block = UndoVersion3Block(file.substr(29, n));
    EXPECT_EQ(block.substr(0, 14), PackageBytes().Str("ver").U32(100).U8(1).F32(0.5f).data);
    // The values take 14 bytes: 5 for the text, 4 for the number, 1 and 4. The entry count
    // follows, 2 for a and b.
    EXPECT_EQ(U32At(block, 14), 2u);
}

TEST_F(PackageFileTest, ReadsHandMadeOlderVersionsAndDropsUnknownClasses)
{
    // The unknown class stands in the middle, so the entry behind it proves that the reader passes
    // over the dropped one without losing its place.
    const std::vector<HandMadeEntry> entries = {
        { "old.a", "PkgItem", CountBlock(11) },
        { "old.ghost", "NoSuchClass", CountBlock(12) },
        { "old.b", "PkgItem", CountBlock(13) },
    };
    for (const std::string& content : { Version1File(entries), Version2File(entries) }) {
        // The file lies two folders down and in capitals while the package is opened as "old", so
        // the search covers subfolders and ignores case. On the second pass this replaces the
        // version 3.0 file saved by the first.
        m_folder.Write("sub/deeper/OLD", content);
        KPackage* package = OpenPackage("old", true);
        ASSERT_NE(package, nullptr);
        EXPECT_FALSE(package->HasObject("old.ghost"));
        EXPECT_EQ(Item("old.a")->count, 11);
        EXPECT_EQ(Item("old.b")->count, 13);

        // Saved as version 3.0 without the dropped entry.
        package = SaveAndReopen(package);
        ASSERT_NE(package, nullptr);
        // The save went back to the same path with its capitals, instead of making a new "old"
        // file at the root.
        EXPECT_EQ(m_folder.Read("sub/deeper/OLD").substr(2, 23), "ZENTHOR PACKAGE VER 3.0");
        EXPECT_EQ(package->index.Count(), 2);
        EXPECT_FALSE(package->HasObject("old.ghost"));
        EXPECT_EQ(Item("old.b")->count, 13);
        // The package must be closed before the next pass, or the open one would be found in place
        // of the new content.
        ClosePackage(package);
    }
}

TEST_F(PackageFileTest, LaterEntryOfTheSameNameWins)
{
    // Both entries have data blocks of their own, 1 and 2. The index is keyed by name, so the
    // second takes the place of the first.
    m_folder.Write("dup", Version1File({ { "dup.a", "PkgItem", CountBlock(1) }, { "dup.a", "PkgItem", CountBlock(2) } }));
    ASSERT_NE(OpenPackage("dup", false), nullptr);
    EXPECT_EQ(Item("dup.a")->count, 2);
}

TEST_F(PackageFileTest, SavingCopiesUnloadedObjectsUnchanged)
{
    KPackage* package = CreatePackage("part", "");
    NewItem(package, "a", 1);
    NewItem(package, "b", 2, "kept as it was");
    package = SaveAndReopen(package);
    ASSERT_NE(package, nullptr);
    std::string before = m_folder.Read("part");
    // A copy and not a pointer, because the index it comes from is gone after the package is
    // opened again.
    const PackageIndexEntry oldB = *package->index.Find("part.b");

    // This loads a and nothing else. As b stays unloaded, the next save has to take its bytes from
    // the old file.
    Item("part.a")->count = 100;
    package = SaveAndReopen(package);
    ASSERT_NE(package, nullptr);
    std::string after = m_folder.Read("part");
    const PackageIndexEntry newB = *package->index.Find("part.b");
    // Each side is cut out at its own offset, as the block of b may have moved within the file
    // while its content may not change.
    EXPECT_EQ(after.substr(size_t(newB.offset), size_t(newB.size)), before.substr(size_t(oldB.offset), size_t(oldB.size)));
    EXPECT_EQ(Item("part.a")->count, 100);
    EXPECT_STREQ(Item("part.b")->label.Text(), "kept as it was");
}

TEST_F(PackageFileTest, DropListAppliesToTheFirstSaveAndEmpties)
{
    KPackage* first = CreatePackage("one", "");
    KPackage* second = CreatePackage("two", "");
    PkgItem* dropped = NewItem(first, "x", 1);
    NewItem(second, "x", 2);
    // The list is shared by all packages and holds full names. Both names are waiting when the
    // first package is saved.
    PackageDropList.Push(KString("one.x"));
    PackageDropList.Push(KString("two.x"));

    first->SavePackageFile();
    EXPECT_TRUE(PackageDropList.IsEmpty());
    EXPECT_FALSE(first->HasObject("one.x"));
    second->SavePackageFile();
    // The save of the first package emptied the list, so the name meant for the second never takes
    // effect there.
    EXPECT_TRUE(second->HasObject("two.x"));

    // The loaded object of the dropped name stays, no longer in the package,
    // so closing the package leaves it no dangling package pointer.
    EXPECT_EQ(dropped->package, nullptr);
    first = SaveAndReopen(first);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->index.Count(), 0);
    // The package index is empty, so the object can only come from ObjectMap: it outlived both the
    // save and the closing of its package.
    ASSERT_EQ(Item("one.x"), dropped);
    // No package owns the object any more and closing one would not free it, so the test deletes
    // it itself.
    DeleteObject(dropped, ClearReferences::Yes, RemoveFromPackage::Yes);
}

TEST_F(PackageFileTest, LoadingFollowsReferencesAndKeepsTheReaderPosition)
{
    KPackage* package = CreatePackage("refs", "");
    PkgItem* a = NewItem(package, "a", 1);
    PkgItem* b = NewItem(package, "b", 2);
    // The two refer to each other, so loading either meets an object whose own load has not ended.
    a->link = b;
    b->link = a;
    package = SaveAndReopen(package);
    ASSERT_NE(package, nullptr);

    int32_t position = package->reader->Tell();
    a = Cast<PkgItem>(package->LoadObject("refs.a"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->link, nullptr);
    EXPECT_STREQ(a->link->name.Text(), "refs.b");
    // The way back leads to the same a and not to a second copy, so an object must be known by
    // name before its references are followed.
    EXPECT_EQ(a->link->link, a);
    EXPECT_EQ(package->reader->Tell(), position);
    // Loading a has brought in b, and asking for it now returns that object instead of reading it
    // again.
    EXPECT_EQ(package->LoadObject("refs.b"), a->link);
}

TEST_F(PackageFileTest, LoadObjectRefusals)
{
    KPackage* package = CreatePackage("clash", "");
    NewItem(package, "a", 1);
    package = SaveAndReopen(package);
    ASSERT_NE(package, nullptr);

    EXPECT_EQ(package->LoadObject("clash.none"), nullptr);

    // An object of the name made elsewhere: refused, reported, reader kept.
    KObject* stranger = AllocObject(&PkgItem::StaticClass(), "clash.a", nullptr);
    int32_t position = package->reader->Tell();
    EXPECT_EQ(package->LoadObject("clash.a"), nullptr);
    EXPECT_STREQ(CheckReportText.Text(), "clash.a\r\n");
    // The refusal must leave the reader where it was, as it does after a successful load.
    EXPECT_EQ(package->reader->Tell(), position);
    DeleteObject(stranger, ClearReferences::No, RemoveFromPackage::No);
}

TEST_F(PackageFileTest, LoadObjectOfAnUnknownNameLogsIt)
{
    KPackage* package = CreatePackage("logged", "");
    ASSERT_NE(package, nullptr);
    // The log is written to the current folder.
    std::filesystem::path previous = std::filesystem::current_path();
    // The current folder belongs to the whole process. It is put back below before anything is
    // checked, so that later tests do not run inside the temporary folder.
    std::filesystem::current_path(m_folder.Path());
    OpenLogFile();
    EXPECT_EQ(package->LoadObject("logged.missing"), nullptr);
    // The log is closed before it is read, so that the line is in the file by then.
    CloseLogFile();
    std::filesystem::current_path(previous);
    EXPECT_EQ(m_folder.Read(std::string(GetModuleBaseName()) + ".ef"),
              "Object logged.missing not found in package file " + m_folder.Path() + "\\logged\r\n");
}

TEST_F(PackageFileTest, NewPackageRefusals)
{
    // An empty file is enough to take the name, in any folder below the root and regardless of
    // case.
    m_folder.Write("deep/Taken", "");
    struct Case {
        const char* name;
        const char* subFolder;
    };
    // Apart from the name already taken, each case tries to leave the root folder or to put a path
    // into the name: by "..", by either separator or by a drive letter. "a\..\..\b" is refused as
    // well, since it climbs above its starting point halfway through.
    const Case refused[] = {
        { "taken", "" },       // a file of the name exists somewhere below the root
        { "..", "" },
        { "a..b", "" },
        { "a\\b", "" },
        { "a/b", "" },
        { "/tmp/x", "" },
        { "c:x", "" },
        { "fine", ".." },
        { "fine", "a\\..\\..\\b" },
        { "fine", "\\abs" },
        { "fine", "/abs" },
        { "fine", "c:\\x" },
    };
    for (const Case& c : refused)
        EXPECT_EQ(CreatePackage(c.name, c.subFolder), nullptr) << c.name << " in " << c.subFolder;
    // A refused call must leave nothing on the disk, not even a folder.
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("fine")));

    KPackage* package = CreatePackage("fine", "a\\b");
    ASSERT_NE(package, nullptr);
    // The subfolders are made when the package is created, the file only when it is saved.
    EXPECT_TRUE(std::filesystem::is_directory(m_folder.Path("a/b")));
    EXPECT_TRUE(package->SavePackageFile());
    EXPECT_TRUE(std::filesystem::is_regular_file(m_folder.Path("a/b/fine")));
}

TEST_F(PackageFileTest, SaveThatCannotReplaceTheFileKeepsTheOldOne)
{
    KPackage* package = CreatePackage("keep", "");
    NewItem(package, "a", 1);
    NewItem(package, "b", 2);
    package = SaveAndReopen(package);
    ASSERT_NE(package, nullptr);
    std::string before = m_folder.Read("keep");
    const PackageIndexEntry oldB = *package->index.Find("keep.b");
    NewItem(package, "c", 3);

    // Only the rename fails here. The temporary file is written in full, so the test reaches the
    // last step of a save.
    struct NoRename : plat::PosixFiles {
        bool Rename(const char*, const char*) override { return false; }
    };
    // Installing returns the file layer used before, which has to be put back after the save or it
    // would fail for each later test too.
    auto previous = plat::InstallFiles(std::make_unique<NoRename>());
    package->SavePackageFile();
    plat::InstallFiles(std::move(previous));

    EXPECT_EQ(m_folder.Read("keep"), before);
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("keep.tmp")));
    // The package goes on reading the old file, so its offsets must still describe that file.
    // Loading b on the next line depends on it, as b was not in memory.
    EXPECT_EQ(package->index.Find("keep.b")->offset, oldB.offset);
    EXPECT_EQ(Item("keep.b")->count, 2);

    // Nor does anything change when the temporary file cannot be made.
    auto faulty = std::make_unique<plat::FaultyFiles>();
    // Opening a path that contains ".tmp" fails, so this save stops before it has written
    // anything.
    faulty->faults.unopenable = ".tmp";
    previous = plat::InstallFiles(std::move(faulty));
    PackageDropList.Push(KString("keep.a"));
    package->SavePackageFile();
    plat::InstallFiles(std::move(previous));
    EXPECT_EQ(m_folder.Read("keep"), before);
    // A failed save must not use up the drop list: the name waits for the next save and the object
    // stays in the package.
    EXPECT_EQ(PackageDropList.Count(), 1);
    EXPECT_TRUE(package->HasObject("keep.a"));
}

// A full disk ends the save, not the program: the old file stays the
// package's, the aside file goes, the text says why, and once there is room
// again the same objects save.
TEST_F(PackageFileTest, AFullDiskEndsTheSaveAndKeepsTheOldFile)
{
    // The folder holds 65536 bytes. The labels of the 400 fillers alone need 400 * 400 = 160000,
    // so the save runs out of room part of the way.
    SmallFullFolder full(m_folder.Path("full"), 64 * 1024);
    KPackage* package = CreatePackage("big", "full");
    ASSERT_NE(package, nullptr);
    NewItem(package, "a", 1, "small");
    package = SaveAndReopen(package);
    ASSERT_NE(package, nullptr);
    const std::string before = m_folder.Read("full/big");
    // Far more than the folder holds.
    for (int32_t i = 0; i < 400; ++i)
        NewItem(package, FormatScratch("filler%d", i), i, std::string(400, 'x').c_str());

    KString failure;
    // With null in place of a batch, the save is meant to take effect at once. The text must hold
    // both the system's reason and the package name.
    EXPECT_FALSE(package->SavePackageFile(nullptr, &failure));
    EXPECT_NE(strstr(failure.Text(), "No space left on device"), nullptr) << failure.Text();
    EXPECT_NE(strstr(failure.Text(), "big"), nullptr) << failure.Text();
    EXPECT_EQ(m_folder.Read("full/big"), before);
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("full/big.tmp")));
    // The package still reads its old file.
    ClosePackage(package);
    package = OpenPackage("big", false);
    ASSERT_NE(package, nullptr);
    ASSERT_NE(package->LoadObject("big.a"), nullptr);
    EXPECT_EQ(Item("big.a")->label, KString("small"));

    // The unsaved fillers went when the package was closed, so they are made again for the second
    // attempt.
    for (int32_t i = 0; i < 400; ++i)
        NewItem(package, FormatScratch("filler%d", i), i, std::string(400, 'x').c_str());
    EXPECT_FALSE(package->SavePackageFile(nullptr, &failure));
    full.FreeSpace();
    // This is the same package with the same objects, neither closed nor rebuilt since the
    // failure, so a failed save must leave it fit to save again.
    EXPECT_TRUE(package->SavePackageFile(nullptr, &failure));
    package = SaveAndReopen(package);
    ASSERT_NE(package, nullptr);
    EXPECT_TRUE(package->HasObject("big.filler399"));
}

// A save in a batch leaves the old file in place, and the package reading
// it, until the batch's Commit; an abandoned batch changes nothing.
TEST_F(PackageFileTest, ASaveInABatchIsPlacedAtTheCommit)
{
    KPackage* package = CreatePackage("unit", "");
    NewItem(package, "a", 1);
    package = SaveAndReopen(package);
    ASSERT_NE(package, nullptr);
    const std::string before = m_folder.Read("unit");
    NewItem(package, "b", 2);
    // The abandoned batch comes first: the object b must still count as unsaved after it, as the
    // second pass has to write it.
    for (bool commit : { false, true }) {
        plat::FileBatch batch;
        ASSERT_TRUE(package->SavePackageFile(&batch));
        EXPECT_EQ(m_folder.Read("unit"), before);
        // Between the save and the commit the package still has to read from the old file, with
        // offsets that fit it.
        ASSERT_NE(package->LoadObject("unit.a"), nullptr);
        if (commit)
            EXPECT_TRUE(batch.Commit());
        else
            batch.Abandon();
        EXPECT_FALSE(std::filesystem::exists(m_folder.Path("unit.tmp")));
        // The file equals the old one exactly when the batch was abandoned.
        EXPECT_EQ(m_folder.Read("unit") == before, !commit);
    }
    package = SaveAndReopen(package);
    ASSERT_NE(package, nullptr);
    EXPECT_TRUE(package->HasObject("unit.b"));
}

// A kill anywhere in a save (at its nth write or at the rename), or after
// "newPkg" before the first save, leaves the old file or the new one whole
// and never an empty package.
TEST_F(PackageFileTest, AStopAnywhereInASaveLeavesAWholePackage)
{
    KPackage* package = CreatePackage("whole", "");
    NewItem(package, "a", 1);
    package = SaveAndReopen(package);
    ASSERT_NE(package, nullptr);
    const std::string before = m_folder.Read("whole");
    // The labels alone come to 90000 bytes, so that the save needs more than one write and the
    // stop at the second one is reached.
    for (int32_t i = 0; i < 300; ++i)
        NewItem(package, FormatScratch("more%d", i), i, std::string(300, 'y').c_str());
    struct Stop {
        // Which call ends the process, counted from 1; 0 sets no stop for that kind.
        int64_t write, rename;
    };
    for (Stop stop : { Stop { 1, 0 }, Stop { 2, 0 }, Stop { 0, 1 } }) {
        auto saveAndStop = [&]() {
            FaultyFilesScope faulty;
            faulty->faults.stopWriteAt = stop.write;
            faulty->faults.stopRenameAt = stop.rename;
            (void)package->SavePackageFile();
            // Reached only if the stop never struck. Exit code 0 then fails the test, which
            // expects the code of the stop.
            EndDeathTestChild(0);
        };
        // The save runs in a child process. The package in this process is untouched by it, and
        // the folder on disk is all they share, which is what the next line looks at.
        EXPECT_EXIT(saveAndStop(), ::testing::ExitedWithCode(plat::FaultyFiles::kStopExitCode), "");
        EXPECT_EQ(m_folder.Read("whole"), before) << stop.write << " " << stop.rename;
    }
    auto newAndStop = [&]() {
        ASSERT_NE(CreatePackage("fresh", ""), nullptr);
        EndDeathTestChild(plat::FaultyFiles::kStopExitCode);
    };
    EXPECT_EXIT(newAndStop(), ::testing::ExitedWithCode(plat::FaultyFiles::kStopExitCode), "");
    // The folder helper returns "<missing>" for a file that does not exist, so an empty package
    // file would show up as a different text.
    EXPECT_EQ(m_folder.Read("fresh"), "<missing>");
    // After three stopped saves the package of this process can still be saved, whatever the
    // children left in the folder.
    ASSERT_TRUE(package->SavePackageFile());
    EXPECT_GT(m_folder.Read("whole").size(), before.size());
}

TEST_F(PackageFileTest, DamagedHeadersLeaveThePackageNotReady)
{
    KPackage* package = CreatePackage("fz", "");
    PkgItem* a = NewItem(package, "a", 1, "alpha");
    a->link = NewItem(package, "b", 2, "beta");
    package->SavePackageFile();
    ClosePackage(package);
    const std::string good = m_folder.Read("fz");
    // The header ends where the transformed block ends; from there on the file holds object data.
    const size_t headerEnd = 29 + U32At(good, 25);
    // A fresh file each time: truncating one in place makes the file system
    // flush it, which is slow.
    auto writeFresh = [&](const std::string& content) {
        std::filesystem::remove(m_folder.Path("fz"));
        m_folder.Write("fz", content);
    };

    // Every truncation cuts the header or the last data block, whether the
    // index is read alone or from the whole file for a load of everything.
    for (bool loadAll : { false, true }) {
        // The full length is left out. Even one byte less must be refused, because the last data
        // block ends at the end of the file and would then reach past it.
        for (size_t length = 0; length < good.size(); ++length) {
            writeFresh(good.substr(0, length));
            KPackage* cut = OpenPackage("fz", loadAll);
            EXPECT_EQ(cut, nullptr) << length << " " << loadAll;
            // A package opened against expectation is closed, so that the next length is read from
            // the new file and not answered by the open package.
            if (cut)
                ClosePackage(cut);
        }
    }

    // Changed header bytes and random damage anywhere: opened or refused,
    // never a crash or a read outside the file.
    auto tryOpen = [&](const std::string& content) {
        writeFresh(content);
        // No result is expected here, only that the call returns. Everything is loaded at once, so
        // the damage reaches the object data as well as the index.
        if (KPackage* opened = OpenPackage("fz", true))
            ClosePackage(opened);
    };
    for (size_t at = 0; at < headerEnd; ++at) {
        // The lowest bit, the highest bit and all bits: a length may change by little, become very
        // large or turn negative.
        for (uint8_t flip : { 0x01, 0x80, 0xFF }) {
            std::string damaged = good;
            damaged[at] = char(damaged[at] ^ flip);
            tryOpen(damaged);
        }
    }
    // The fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        std::string damaged = good;
        for (int i = 0; i < 4; ++i)
            damaged[random() % damaged.size()] = char(random());
        tryOpen(damaged);
    }
    writeFresh(good);
    // The intact file must still open and load, so the many attempts before it may not have left
    // objects or packages behind.
    ASSERT_NE(OpenPackage("fz", false), nullptr);
    EXPECT_EQ(Item("fz.a")->link, Item("fz.b"));
}

TEST_F(PackageFileTest, IndexRoundTripsThroughAMemoryArchive)
{
    KPackage* package = CreatePackage("idx", "");
    NewItem(package, "a", 1);
    KMap<KString, PackageIndexEntry> index;
    package->CopyIndex(index);
    // The copied entries point to the same objects, but they are entries of their own: the changes
    // below do not reach the package, whose offset stays -1 as it was never saved.
    EXPECT_EQ(index.Find("idx.a")->object, package->index.Find("idx.a")->object);
    index.Find("idx.a")->offset = 40;
    index.Find("idx.a")->size = 10;
    EXPECT_EQ(package->index.Find("idx.a")->offset, -1);

    KMemoryWriter writer;
    // The same function writes and reads, depending on the archive it is given.
    ArchivePackageIndex(writer, index);
    KArray<uint8_t> bytes;
    GetMemoryWriterBytes(&writer, bytes);
    // The class is stored by name, and the object pointer is not stored at all.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Count())),
              PackageBytes().U32(1).Str("idx.a").Str("PkgItem").U32(40).U32(10).data);

    KMap<KString, PackageIndexEntry> read;
    KMemoryReader reader(bytes.Data(), bytes.Count());
    // The last argument is the file size to check against. Data at 40 with 10 bytes ends at
    // exactly 50 and fits, while 49 is one byte short.
    EXPECT_TRUE(ArchivePackageIndex(reader, read, 50));
    EXPECT_EQ(read.Find("idx.a")->cls, &PkgItem::StaticClass());
    // The first reader stands behind the last entry, so a second one is needed to start from the
    // beginning.
    KMemoryReader again(bytes.Data(), bytes.Count());
    KMap<KString, PackageIndexEntry> outside;
    EXPECT_FALSE(ArchivePackageIndex(again, outside, 49)); // the data would end past the file
}

TEST_F(PackageFileTest, HeaderChecks)
{
    const std::string v1 = PackageBytes().Str(kPackageHeaderV1).data;
    const std::string v3 = PackageBytes().Str(kPackageHeaderV3).data;
    const std::string values = PackageBytes().Str("ver").U32(100).U8(1).F32(0.5f).data;
    struct Case {
        const char* what;
        std::string content;
        bool ready;
    };
    // Version 1.0 cases have no transform, so counts, lengths and offsets can be set directly. The
    // size 0xFFFFFFFF reads as -1 and the count 0x7FFFFFFF far exceeds what the few bytes could
    // hold. In the last case the block has 3 bytes where its values need 14.
    const Case cases[] = {
        { "empty file", "", false },
        { "other header text", PackageBytes().Str("ZENTHOR PACKAGE VER 4.0").U32(0).data, false },
        { "header text longer than the file", PackageBytes().U16(500).Raw("ZENTHOR").data, false },
        { "version 1.0 without entries", v1 + PackageBytes().U32(0).data, true },
        { "entry count beyond the file", v1 + PackageBytes().U32(0x7FFFFFFF).data, false },
        { "entry text beyond the file", v1 + PackageBytes().U32(1).U16(9000).Raw("h.a").data, false },
        { "offset beyond the file", v1 + PackageBytes().U32(1).Str("h.a").Str("PkgItem").U32(1000).U32(2).data, false },
        { "negative size", v1 + PackageBytes().U32(1).Str("h.a").Str("PkgItem").U32(0).U32(0xFFFFFFFF).data, false },
        { "block length beyond the file", v3 + PackageBytes().U32(1000).data, false },
        { "block shorter than its values", v3 + PackageBytes().U32(3).Raw("abc").data, false },
    };
    for (const Case& c : cases) {
        m_folder.Write("h", c.content);
        KPackage* package = OpenPackage("h", false);
        EXPECT_EQ(package != nullptr, c.ready) << c.what;
        if (package)
            ClosePackage(package);
    }
}

namespace {

// One index entry as it stands in the file, without its class.
struct FileEntry {
    std::string name;
    uint32_t offset;
    uint32_t size;
};

// The index entries of a version 3.0 file, in file order.
std::vector<FileEntry> FileEntries(const std::string& file)
{
    // The block length is at 25 and the block itself at 29. Decoding goes through the plain
    // helper, so the file is read without the engine's reader.
    std::string block = UndoVersion3Block(file.substr(29, U32At(file, 25)));
    size_t at = 14;
    // Reads one text and moves the shared position behind it. It is also called for the class
    // name, whose result is dropped but which has to be passed to reach the offset.
    auto text = [&]() {
        size_t length = uint8_t(block[at]) | size_t(uint8_t(block[at + 1])) << 8;
        std::string value = block.substr(at + 2, length);
        at += 2 + length;
        return value;
    };
    uint32_t count = U32At(block, at);
    at += 4;
    std::vector<FileEntry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        FileEntry entry;
        entry.name = text();
        text();
        entry.offset = U32At(block, at);
        entry.size = U32At(block, at + 4);
        at += 8;
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::string> IndexOrder(const KPackage& package)
{
    // The names come in the map's own order, which need not be the order they were added in.
    // Saving is expected to follow it.
    std::vector<std::string> names;
    for (const auto& node : package.index)
        names.push_back(node.key.Text());
    return names;
}

} // namespace

TEST_F(PackageFileTest, SavingWritesEntriesAndBlocksInIndexOrder)
{
    // Names ending in letters 8 apart share a bucket of a small index; 30
    // names make it grow and rehash.
    std::vector<std::vector<std::string>> sets = {
        { "a", "i" },
        { "a", "i", "q", "y" },
        { "b", "j", "c", "r", "k", "z", "s" },
    };
    std::vector<std::string> many;
    for (int i = 0; i < 30; ++i)
        many.push_back("n" + std::to_string(i));
    sets.push_back(many);
    // A header block longer than the chunks it is written in, of a length
    // that is no multiple of four.
    std::vector<std::string> lots;
    for (int i = 0; i < 5001; ++i)
        lots.push_back("entry" + std::to_string(i));
    // With 5001 names the block has 18 bytes before the entries, 30 fixed bytes for each and 18894
    // digits, 168942 in all. Divided by four that leaves 2.
    sets.push_back(lots);

    for (const auto& names : sets) {
        KPackage* package = CreatePackage("order", "");
        ASSERT_NE(package, nullptr);
        for (size_t i = 0; i < names.size(); ++i)
            NewItem(package, names[i].c_str(), int32_t(i), names[i].c_str());
        // Taken before the save, so that it also shows whether saving reorders the index.
        std::vector<std::string> order = IndexOrder(*package);

        package->SavePackageFile();
        std::string file = m_folder.Read("order");
        std::vector<FileEntry> entries = FileEntries(file);
        ASSERT_EQ(entries.size(), order.size());
        uint32_t next = entries.empty() ? 0 : entries[0].offset;
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].name, order[i]) << names.size() << " names, entry " << i;
            // Each block has to start where the one before it ended. Starting from the first
            // offset, the sum must reach the file size, so there is neither a gap nor anything
            // behind the last block.
            EXPECT_EQ(entries[i].offset, next) << "blocks lie in entry order";
            next += entries[i].size;
        }
        EXPECT_EQ(next, file.size());
        EXPECT_EQ(IndexOrder(*package), order);

        // Saved again, nothing moves.
        package->SavePackageFile();
        EXPECT_EQ(m_folder.Read("order"), file);
        EXPECT_EQ(IndexOrder(*package), order);

        // Reopened: the index reads the entries in file order, and listing
        // and loading follow that index.
        package = SaveAndReopen(package);
        ASSERT_NE(package, nullptr);
        // The order is read anew, because entries now go in by file order and the map may arrange
        // them in another way. The following checks use this list and not the earlier one.
        std::vector<std::string> reopened = IndexOrder(*package);
        package->LoadAllObjects();
        KArray<KObject*> loaded;
        package->GetObjects(loaded);
        ASSERT_EQ(size_t(loaded.Count()), reopened.size());
        for (size_t i = 0; i < reopened.size(); ++i)
            EXPECT_EQ(loaded[int32_t(i)]->name.Text(), reopened[i]);
        package->SavePackageFile();
        entries = FileEntries(m_folder.Read("order"));
        for (size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(entries[i].name, reopened[i]);
        ClosePackage(package);
        // A package cannot be created while a file of its name exists, so the file must go before
        // the next set of names.
        std::filesystem::remove(m_folder.Path("order"));
    }
}

// Records the order of its PostLoad calls.
class PkgLoadOrder : public KObject {
    // PostLoad runs on each object once its loading is finished, so the list shows the order in
    // which loads end, not the order in which they start.
    K_CLASS(PkgLoadOrder, KObject)
    KObject* first { nullptr };
    KObject* second { nullptr };
    void PostLoad() override { order.push_back(GetLocalName()); }
    // Shared by all objects of the class and kept between tests, which is why SetUp clears it.
    static std::vector<std::string> order;
};

std::vector<std::string> PkgLoadOrder::order;

// Changes its package's index when it loads: adds an object named after
// itself and takes out the entry named in its note.
class PkgReshaper : public KObject {
    K_CLASS(PkgReshaper, KObject)
    KString note;
    void PostLoad() override
    {
        // Creating an object does not run its PostLoad. If it did, made_a would make made_made_a,
        // and so on without end.
        std::string made = std::string("made_") + GetLocalName();
        (void)CreateObject(&PkgReshaper::StaticClass(), made.c_str(), nullptr, package);
        // The note holds a full name. Removing its entry here happens while LoadAllObjects is
        // still going through the same index.
        if (!note.IsEmpty())
            package->RemoveObject(note.Text());
    }
};

// Arrays of numbers and of references, a name and a text.
class PkgBag : public KObject {
    K_CLASS(PkgBag, KObject)
    KArray<int32_t> values;
    KArray<KObject*> refs;
    KName tag;
    KString note;
};

namespace {

void DeclarePkgLoadOrder(KStruct& type)
{
    KMemberList<PkgLoadOrder>(type).Add(&PkgLoadOrder::first, "first").Add(&PkgLoadOrder::second, "second");
}

void DeclarePkgReshaper(KStruct& type)
{
    KMemberList<PkgReshaper>(type).Add(&PkgReshaper::note, "note");
}

void DeclarePkgBag(KStruct& type)
{
    // Both the names and the member kinds end up in the saved bytes, which SavedBytesStayTheSame
    // compares with stored files.
    KMemberList<PkgBag>(type)
        .Add(&PkgBag::values, "values")
        .Add(&PkgBag::refs, "refs")
        .Add(&PkgBag::tag, "tag")
        .Add(&PkgBag::note, "note");
}

} // namespace

K_IMPLEMENT_CLASS(PkgLoadOrder, "Base", DeclarePkgLoadOrder)
K_IMPLEMENT_CLASS(PkgBag, "Base", DeclarePkgBag)
K_IMPLEMENT_CLASS(PkgReshaper, "Base", DeclarePkgReshaper)

namespace {

// Adds the classes that record or disturb loading, and a chain of references of chosen length.
class PackageLoadTest : public PackageFileTest {
protected:
    void SetUp() override
    {
        // Names are set up first, since PkgBag has a KName member. The classes follow, and the
        // base SetUp comes last because it finishes the class registry.
        InitNames();
        PkgLoadOrder::StaticClass();
        PkgBag::StaticClass();
        PkgReshaper::StaticClass();
        PackageFileTest::SetUp();
        PkgLoadOrder::order.clear();
    }

    // A package "chain" of count objects, each referring to the next.
    void SaveChain(int32_t count)
    {
        KPackage* package = CreatePackage("chain", "");
        ASSERT_NE(package, nullptr);
        std::vector<PkgItem*> items;
        for (int32_t i = 0; i < count; ++i)
            items.push_back(NewItem(package, ("n" + std::to_string(i)).c_str(), i));
        // The last object gets no link, so the chain ends in null. With one object no link is set
        // at all.
        for (int32_t i = 0; i + 1 < count; ++i)
            items[size_t(i)]->link = items[size_t(i) + 1];
        package->SavePackageFile();
        // Closing removes the objects from memory, so that a test calling this has to load them
        // from the file.
        ClosePackage(package);
    }

    // Follows the chain from its first object; the count of objects reached
    // in order, or -1 at the first one out of place.
    static int32_t WalkChain(PkgItem* item)
    {
        // Null gives 0. The position is compared with count and name at each step, so a chain that
        // loops back is caught at the first repeated object and cannot run for ever.
        int32_t reached = 0;
        for (; item; item = item->link, ++reached) {
            if (item->count != reached || item->name != ("chain.n" + std::to_string(reached)).c_str())
                return -1;
        }
        return reached;
    }
};

class ChainJob : public KJob {
public:
    // Looks up the first object on the worker thread, which opens the package and loads the whole
    // chain there. The result may be read only after Wait has returned.
    void Run() override { first = Cast<PkgItem>(FindObjectByPath("chain.n0")); }
    PkgItem* first { nullptr };
};

} // namespace

TEST_F(PackageLoadTest, LongReferenceChainsLoadOnTheMainThread)
{
    // A loader that called itself for each reference would nest 100000 calls deep here, so
    // references have to be followed without using the stack for each one.
    constexpr int32_t kCount = 100000;
    SaveChain(kCount);
    // One object asked for: the whole chain follows from it.
    PkgItem* first = Item("chain.n0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(WalkChain(first), kCount);
    KPackage* package = FindPackageByName("chain");
    ASSERT_NE(package, nullptr);
    EXPECT_TRUE(package->fileBytes.IsEmpty());   // the whole-file copy is dropped after the load

    // Saved again, and loaded whole.
    package = SaveAndReopen(package);
    ASSERT_NE(package, nullptr);
    package->LoadAllObjects();
    EXPECT_EQ(WalkChain(Item("chain.n0")), kCount);
}

TEST_F(PackageLoadTest, LongReferenceChainsLoadOnTheWorkerThread)
{
    constexpr int32_t kCount = 100000;
    SaveChain(kCount);
    StartWorkerThread();
    // The job lives on this function's stack while the worker uses it, so Wait has to come before
    // the function can end.
    ChainJob job;
    QueueJob(&job);
    job.Wait();
    StopWorkerThread();
    EXPECT_EQ(WalkChain(job.first), kCount);
}

TEST_F(PackageLoadTest, ReferencedObjectsFinishLoadingFirst)
{
    // a -> b -> c, a -> d, d -> a, and e in another package referring to b.
    KPackage* package = CreatePackage("tree", "");
    KPackage* other = CreatePackage("side", "");
    auto make = [](KPackage* in, const char* name) {
        return static_cast<PkgLoadOrder*>(CreateObject(&PkgLoadOrder::StaticClass(), name, nullptr, in));
    };
    PkgLoadOrder* a = make(package, "a");
    PkgLoadOrder* b = make(package, "b");
    PkgLoadOrder* c = make(package, "c");
    PkgLoadOrder* d = make(package, "d");
    PkgLoadOrder* e = make(other, "e");
    a->first = b;
    a->second = d;
    b->first = c;
    d->first = a;
    e->first = b;
    other->SavePackageFile();
    ClosePackage(other);
    package->SavePackageFile();
    ClosePackage(package);

    auto* loaded = Cast<PkgLoadOrder>(FindObjectByPath("side.e"));
    ASSERT_NE(loaded, nullptr);
    // Asking for e leads to b in the other package, and b leads to c. So c finishes first, then b,
    // then e, while a and d are not touched.
    EXPECT_EQ(PkgLoadOrder::order, (std::vector<std::string> { "c", "b", "e" }));
    loaded = Cast<PkgLoadOrder>(FindObjectByPath("tree.a"));
    // For a, b is already loaded and d is still missing. d refers back to a, whose load is under
    // way, so d does not wait for it and finishes first.
    EXPECT_EQ(PkgLoadOrder::order, (std::vector<std::string> { "c", "b", "e", "d", "a" }));
    auto* d2 = Cast<PkgLoadOrder>(FindObjectByPath("tree.d"));
    ASSERT_NE(d2, nullptr);
    // The circle is closed with the same objects: d points to the a that was being loaded, not to
    // null or a copy.
    EXPECT_EQ(d2->first, loaded);
    EXPECT_EQ(loaded->second, d2);
    EXPECT_EQ(Cast<PkgLoadOrder>(loaded->first)->first, FindObjectByPath("tree.c"));
}

TEST_F(PackageLoadTest, LoadingAllFollowsAnIndexThatChangesOnTheWay)
{
    KPackage* package = CreatePackage("reshape", "");
    for (const char* name : { "a", "b", "c", "d" }) {
        auto* made = static_cast<PkgReshaper*>(CreateObject(&PkgReshaper::StaticClass(), name, nullptr, package));
        // Only b carries a note, so its load takes d out of the index before d has had its turn.
        if (std::string(name) == "b")
            made->note = "reshape.d";
    }
    package->SavePackageFile();
    ClosePackage(package);

    package = OpenPackage("reshape", false);
    ASSERT_NE(package, nullptr);
    package->LoadAllObjects();
    // Every entry there was at the start is loaded, except the one taken out
    // before its turn; each loaded object added its own.
    KArray<KObject*> loaded;
    package->GetObjects(loaded);
    std::set<std::string> names;
    for (KObject* object : loaded)
        names.insert(object->GetLocalName());
    // Three of the four entries are loaded and each adds one object. The added ones are in the
    // index too, but have no loading step and so add nothing further.
    EXPECT_EQ(names, (std::set<std::string> { "a", "b", "c", "made_a", "made_b", "made_c" }));
    EXPECT_FALSE(package->HasObject("reshape.d"));
    EXPECT_EQ(FindObjectByPath("reshape.d"), nullptr);
    ClosePackage(package);
}

// The bytes each package saves to, fixed when they were first written.
TEST_F(PackageLoadTest, SavedBytesStayTheSame)
{
    // The two lambdas take the package as an argument, since each case builds into a package
    // created later in the loop.
    auto bag = [](KPackage* package, const char* name) {
        return static_cast<PkgBag*>(CreateObject(&PkgBag::StaticClass(), name, nullptr, package));
    };
    auto item = [](KPackage* package, const char* name, int32_t count, const char* label) {
        auto* made = static_cast<PkgItem*>(CreateObject(&PkgItem::StaticClass(), name, nullptr, package));
        made->count = count;
        made->label = label;
        return made;
    };
    struct Case {
        const char* name;
        // Fills the new package. Objects are made in a fixed order, as their order in the index
        // shapes the file.
        std::function<void(KPackage*)> build;
        bool reopenAndTouchOne;
    } cases[] = {
        { "empty", [](KPackage*) {}, false },
        { "one", [&](KPackage* p) { item(p, "only", 0, ""); }, false },
        { "refs",
          [&](KPackage* p) {
              PkgItem* a = item(p, "a", 1, "");
              PkgItem* b = item(p, "b", 2, "");
              PkgItem* c = item(p, "c", 3, "");
              a->link = b;
              b->link = a;
              c->link = c;
          },
          false },
        { "arrays",
          [&](KPackage* p) {
              PkgItem* a = item(p, "a", 1, "");
              PkgBag* x = bag(p, "x");
              for (int32_t v : { 5, -1, 70000 })
                  x->values.Push(v);
              x->refs.Push(a);
              // The array holds another object, null and the bag itself, so each kind of reference
              // is covered at once.
              x->refs.Push(nullptr);
              x->refs.Push(x);
              x->tag = KName::FromText("Tagged");
              bag(p, "empty");
          },
          false },
        { "strings",
          [&](KPackage* p) {
              item(p, "plain", 0, "some text");
              item(p, "gbk", 0, "\xc4\xe3\xba\xc3");
              // 300 characters need more than one byte of length.
              item(p, "long", 0, std::string(300, 'x').c_str());
              PkgBag* y = bag(p, "y");
              y->note = "a note\r\nover two lines";
          },
          false },
        { "dropped",
          [&](KPackage* p) {
              item(p, "keep", 1, "");
              item(p, "drop", 2, "");
              item(p, "also", 3, "");
              // Each case saves a package called "saved", so the full name can be written out
              // here.
              PackageDropList.Push(KString("saved.drop"));
          },
          false },
        { "partly-loaded",
          [&](KPackage* p) {
              for (int32_t i = 0; i < 20; ++i)
                  item(p, ("i" + std::to_string(i)).c_str(), i, "same");
          },
          true },
    };
    for (const Case& c : cases) {
        KPackage* package = CreatePackage("saved", "");
        ASSERT_NE(package, nullptr) << c.name;
        c.build(package);
        package->SavePackageFile();
        if (c.reopenAndTouchOne) {
            package = SaveAndReopen(package);
            ASSERT_NE(package, nullptr);
            // Only i7 is loaded and changed, so the second save writes one object from memory and
            // copies the other 19 from the file.
            Item("saved.i7")->count = 700;
            package->SavePackageFile();
        }
        // A dropped object stays in memory outside the package: free it, so
        // that the name is free for the next run.
        if (KObject* dropped = ObjectMap.FindValue("saved.drop"))
            DeleteObject(dropped, ClearReferences::No, RemoveFromPackage::Yes);
        std::string saved = m_folder.Read("saved");
        std::string fixture = std::string(TEST_FIXTURES_DIR) + "/packages/" + c.name;
        // Opened as binary, because the comparison is byte for byte and must not have line ends
        // changed on the way.
        std::ifstream in(fixture, std::ios::binary);
        ASSERT_TRUE(in.good()) << fixture;
        std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(saved, expected) << c.name;
        ClosePackage(package);
        // The next case creates "saved" again, which is refused while the file exists.
        std::filesystem::remove(m_folder.Path("saved"));
    }
}

TEST_F(PackageFileTest, ObjectsOfAFileLoadedWholeGoAloneAndComeBackUnderTheirNames)
{
    // Loaded whole, the index's names lie in one block the package keeps,
    // each object's name in its own block, and the object map's keys are
    // those names. Objects deleted one at a time in each way, made again,
    // loaded again alone and by a second whole load, keep every name and
    // reference as the file has them.
    constexpr int kCount = 600;
    KPackage* package = CreatePackage("alone", "");
    std::vector<PkgItem*> items;
    for (int i = 0; i < kCount; ++i)
        items.push_back(NewItem(package, ("Item_" + std::to_string(i)).c_str(), i, "some label"));
    // 37 and 600 have no common factor, so each object is the target of exactly one link: 0 points
    // to 5 and 7 points to 264. A lost or mixed up name then shows as a wrong link.
    for (int i = 0; i < kCount; ++i)
        items[size_t(i)]->link = items[size_t((i * 37 + 5) % kCount)];
    package->SavePackageFile();
    ClosePackage(package);
    // A running count kept outside the package, so only its growth by one is checked.
    int32_t atOnce = PackageLoadsAtOnce;
    package = OpenPackage("alone", true);
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(PackageLoadsAtOnce, atOnce + 1);
    auto name = [](int i) { return "alone.Item_" + std::to_string(i); };
    // The limits of the package's name block. A key whose text lies outside it has been stored on
    // its own.
    const char* namesBegin = reinterpret_cast<const char*>(package->indexNames.Data());
    const char* namesEnd = namesBegin + package->indexNames.Count();
    for (const auto& node : package->index) {
        EXPECT_TRUE(node.key.Text() >= namesBegin && node.key.Text() < namesEnd) << node.key.Text();
        KObject* object = node.value.object;
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->name == node.key);
        // The texts are equal but lie at different addresses, so an object's name does not depend
        // on the package's block.
        EXPECT_NE(object->name.Text(), node.key.Text());
        EXPECT_EQ(ObjectMap.FindValue(node.key.Text()), object);
    }
    // Looks in ObjectMap only and never loads anything, unlike the fixture's Item. After a
    // deletion it therefore shows null instead of bringing the object back.
    auto item = [&](int i) { return Cast<PkgItem>(ObjectMap.FindValue(name(i).c_str())); };
    // Each way of deleting one object, then the name made or loaded again.
    PkgItem* cleared = item(5);
    ASSERT_EQ(item(0)->link, cleared);
    DeleteObject(cleared, ClearReferences::Yes, RemoveFromPackage::Yes);
    EXPECT_EQ(item(5), nullptr);
    // Object 0 is the one that refers to 5, and ClearReferences::Yes has set its link to null.
    EXPECT_EQ(item(0)->link, nullptr);
    EXPECT_FALSE(package->HasObject(name(5).c_str()));
    PkgItem* remade = NewItem(package, "Item_5", 55);
    EXPECT_STREQ(remade->name.Text(), name(5).c_str());
    // The freed name can be used again, and the map leads to the new object with count 55.
    EXPECT_EQ(item(5), remade);

    PackageIndexEntry* entry = package->index.Find(name(7).c_str());
    DeleteObject(item(7), ClearReferences::No, RemoveFromPackage::No);
    // With both options at No the index entry stays and still points to the deleted object. It is
    // cleared by hand, which makes the package treat the object as not loaded.
    entry->object = nullptr;
    EXPECT_EQ(item(7), nullptr);
    auto* reloaded = Cast<PkgItem>(package->LoadObject(name(7).c_str()));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_STREQ(reloaded->name.Text(), name(7).c_str());
    EXPECT_EQ(reloaded->count, 7);
    // The link is read from the file again and finds object 264, which never left memory.
    EXPECT_EQ(reloaded->link, item((7 * 37 + 5) % kCount));
    EXPECT_EQ(item(7), reloaded);

    // The third way deletes with a map key taken from the index entry instead of searching by
    // text. Again the entry remains and its pointer is cleared by hand.
    KMapKey key = package->index.KeyOf(*package->index.Find(name(9).c_str()));
    DeleteObject(item(9), key);
    package->index.Find(name(9).c_str())->object = nullptr;
    EXPECT_EQ(item(9), nullptr);
    KObject* outside = AllocObject(&PkgItem::StaticClass(), name(9).c_str(), nullptr);
    // An object without a package can take the freed name in the map. It has to go again, as the
    // name would otherwise be occupied when the file is next loaded.
    EXPECT_EQ(ObjectMap.FindValue(name(9).c_str()), outside);
    DeleteObject(outside, ClearReferences::No, RemoveFromPackage::No);
    EXPECT_EQ(item(9), nullptr);

    // Renamed in the index (removed, then added under a new name), an
    // object keeps its own name.
    KObject* moved = package->RemoveObject(name(11).c_str());
    ASSERT_NE(moved, nullptr);
    EXPECT_STREQ(moved->name.Text(), name(11).c_str());
    package->AddObject(moved);
    EXPECT_EQ(package->index.Find(name(11).c_str())->object, moved);

    ClosePackage(package);
    // This covers the remade, the reloaded and the moved object too: whatever was in the package
    // goes when it is closed.
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(ObjectMap.FindValue(name(i).c_str()), nullptr) << i;
    package = OpenPackage("alone", true);
    ASSERT_NE(package, nullptr);
    for (int i = 0; i < kCount; ++i) {
        ASSERT_NE(item(i), nullptr) << i;
        EXPECT_STREQ(item(i)->name.Text(), name(i).c_str());
        // The package was not saved after the changes, so all objects return as the file has them.
        // Item_5 has count 5 again and not 55, and the deleted Item_9 is back.
        EXPECT_EQ(item(i)->count, i);
        EXPECT_STREQ(item(i)->label.Text(), "some label");
        EXPECT_EQ(item(i)->link, item((i * 37 + 5) % kCount)) << i;
    }
    ClosePackage(package);
}
