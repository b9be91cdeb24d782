/*
 * Tests the table reader, which cuts a CSV or its enciphered ".tbl" into columns and rows and
 * turns cells into typed values. A load prefers the ".tbl"; without one it reads the CSV and,
 * unless it records the columns used, writes the ".tbl" from it. Two independent models give the
 * expected results: ReferenceImage enciphers and ReferenceCut cuts. Large images are deciphered
 * and cut in parts on a work team, so many texts put line ends, NULs and the end of the text at
 * the parts' edges. The fixture loads the key and the name table first, as the reader uses both.
 */
#include "KTableFile.h"

#include "KTableFileImage.h"
#include "KWorkTeam.h"

#include "DeathTestChild.h"
#include "KClass.h"
#include "KConfig.h"
#include "KName.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "PlatFiles.h"
#include "TableFileKey.h"

#include "TempFolder.h"

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Two unrelated object classes for the object cells.
class TableTestIcon : public KObject {
    K_CLASS(TableTestIcon, KObject)
};
class TableTestModel : public KObject {
    K_CLASS(TableTestModel, KObject)
};

namespace {
// The two classes have no members to register, so their declaration step is empty.
void DeclareNothing(KStruct&) { }
} // namespace

K_IMPLEMENT_CLASS(TableTestIcon, "Base", DeclareNothing)
K_IMPLEMENT_CLASS(TableTestModel, "Base", DeclareNothing)

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The enciphered form as an independent AES computes it: pad count, the
// plain bytes, zero pad, then every block enciphered twice with no chaining.
std::string ReferenceImage(const std::string& plain, const uint8_t* key, int padOverride = -1, char padByte = '\0')
{
    // The count byte and the text together are filled up to a multiple of 16. Nine bytes of text
    // need 16 - 10 = 6; fifteen need none, and the outer remainder turns 16 into 0 there.
    size_t pad = (16 - (plain.size() + 1) % 16) % 16;
    // An override changes only the count byte, not the padding really added, which lets a test
    // write a count that does not fit.
    std::string block(1, char(padOverride >= 0 ? padOverride : int(pad)));
    block += plain;
    block.append(pad, padByte);
    CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption aes(key, 16);
    // The second pass enciphers the first one's output. Running the whole buffer twice equals
    // doing each block twice, because ECB blocks do not depend on each other.
    for (int pass = 0; pass < 2; ++pass) {
        std::string out(block.size(), '\0');
        aes.ProcessData(reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(block.data()),
                        block.size());
        block = out;
    }
    return block;
}

class TableFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Names come first and are shut down last; the config cache that reading the key fills is
        // freed before them.
        InitNames();
        // Byte i of the key has the value i, which the test that reorders the key relies on.
        folder.Write("key.ini", "[Net]\r\nTableKey=000102030405060708090a0b0c0d0e0f\r\n");
        ASSERT_TRUE(LoadTableFileKey(folder.Path("key.ini").c_str()));
    }
    void TearDown() override
    {
        FreeConfigCache();
        ShutdownNames();
    }

    std::string Base() const { return folder.Path("t"); }

    // Loads "t" without writing anything, so it reads whatever ".tbl" or CSV an earlier step left.
    std::unique_ptr<KTableFile> Load(char separator = ',', bool recordUsed = false)
    {
        return std::make_unique<KTableFile>(Base().c_str(), separator, recordUsed);
    }
    std::unique_ptr<KTableFile> LoadCsv(const std::string& csv, char separator = ',', bool recordUsed = false)
    {
        // Only the CSV is replaced. A "t.tbl" from an earlier load in the same test would still be
        // read in its place.
        folder.Write("t.csv", csv);
        return Load(separator, recordUsed);
    }

    static std::vector<std::string> Columns(const KTableFile& table)
    {
        std::vector<std::string> names;
        for (const KString& name : table.columnNames)
            names.push_back(name.Text());
        return names;
    }
    // Reads through GetText by column name, so this also exercises the name lookup; it needs names
    // that differ, which a loaded table has.
    static Rows Cells(KTableFile& table)
    {
        Rows rows;
        for (int32_t row = 0; row < table.RowCount(); ++row) {
            rows.emplace_back();
            for (std::string column : Columns(table))
                rows.back().push_back(table.GetText(row, column.c_str()));
        }
        return rows;
    }

    // Gives the key as it stands at the call, so a change to it is seen at once.
    static const uint8_t* Key() { return TableFileKey; }

    TempFolder folder;
};

// One text with the columns and rows it has to give; the name serves as folder and trace label.
struct DialectCase {
    const char* name;
    std::string csv;
    char separator;
    std::vector<std::string> columns;
    Rows rows;
};

// In the first case the header's closing separator adds no third column, so "extra" has nowhere to
// go and is dropped. In LineFeedsAloneMakeOneLine only CR LF ends a line, so the whole text is one
// header cut into three names. The NUL case passes its length explicitly, since the literal would
// otherwise end at the NUL.
const DialectCase kDialectCases[] = {
    { "TrailingSeparatorAddsNoField", "id,name,\r\n5,sword,extra\r\n", ',', { "id", "name" }, { { "5", "sword" } } },
    { "LeadingAndDoubleSeparatorsAreEmpty", "a,b,c\r\n,,x\r\n", ',', { "a", "b", "c" }, { { "", "", "x" } } },
    { "ShortRowIsPadded", "a,b,c\r\n7\r\n", ',', { "a", "b", "c" }, { { "7", "", "" } } },
    { "EmptyLinesAreSkippedAnywhere", "\r\na,b\r\n\r\n1,2\r\n\r\n\r\n3,4", ',', { "a", "b" },
      { { "1", "2" }, { "3", "4" } } },
    { "QuotesAreOrdinary", "a,b\r\n\"x,y\",z\r\n", ',', { "a", "b" }, { { "\"x", "y\"" } } },
    { "LineFeedsAloneMakeOneLine", "a,b\n1,2\n", ',', { "a", "b\n1", "2\n" }, {} },
    { "LoneCarriageReturnStaysInTheCell", "a\r\nx\ry\r\n", ',', { "a" }, { { "x\ry" } } },
    { "BlanksAreKept", "a,b\r\n 1 ,\t2\r\n", ',', { "a", "b" }, { { " 1 ", "\t2" } } },
    { "StarSeparator", "id*name\r\n1*a,b\r\n", '*', { "id", "name" }, { { "1", "a,b" } } },
    { "EmptyColumnName", ",a\r\n1,2\r\n", ',', { "", "a" }, { { "1", "2" } } },
    { "SeparatorOnlyRowIsOneEmptyField", "a,b\r\n,\r\n", ',', { "a", "b" }, { { "", "" } } },
    { "GbkBytesStayRaw", "\xc3\xfb,x\r\n\xb0\x5c\xa1\xa1,1\r\n", ',', { "\xc3\xfb", "x" },
      { { "\xb0\x5c\xa1\xa1", "1" } } },
    { "OnlyEmptyLinesBelowTheHeader", "a,b\r\n\r\n\r\n", ',', { "a", "b" }, {} },
    { "NulByteEndsTheText", std::string("a\r\n1\r\n2\0\r\n3\r\n", 12), ',', { "a" }, { { "1" }, { "2" } } },
};

TEST_F(TableFileTest, CutsLinesAndFieldsAsWritten)
{
    for (const DialectCase& c : kDialectCases) {
        SCOPED_TRACE(c.name);
        // A folder per case, because the load writes "t.tbl" and the next case would read that
        // instead of its own CSV.
        std::string sub = std::string(c.name) + "/";
        folder.Write(sub + "t.csv", c.csv);
        KTableFile table(folder.Path(sub + "t").c_str(), c.separator, false);
        EXPECT_TRUE(table.loaded);
        EXPECT_EQ(Columns(table), c.columns);
        EXPECT_EQ(Cells(table), c.rows);
    }
}

// The cutting rules written out plainly, byte by byte, for long texts.
Rows ReferenceCut(const std::string& text, char separator, size_t columns)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Stops one short of the end, since a line end needs two bytes. Both bytes are stepped over,
    // and a CR without an LF stays part of its line.
    for (size_t at = 0; at + 1 < text.size(); ++at) {
        if (text[at] == '\r' && text[at + 1] == '\n') {
            lines.push_back(text.substr(start, at - start));
            start = at + 2;
            ++at;
        }
    }
    // What follows the last line end is a line too; if it is empty, the loop below skips it.
    lines.push_back(text.substr(start));
    Rows rows;
    bool header = true;
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        // The first line that is not empty is the header, even after empty ones.
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> fields;
        size_t from = 0;
        // Ends once from reaches the line's length, so a closing separator adds no field: "a,"
        // gives one field, and from is then 2.
        while (from < line.size()) {
            size_t to = line.find(separator, from);
            if (to == std::string::npos)
                to = line.size();
            fields.push_back(line.substr(from, to - from));
            from = to + 1;
        }
        // Short rows are filled with empty fields and extra fields are cut off.
        fields.resize(columns);
        rows.push_back(fields);
    }
    return rows;
}

TEST_F(TableFileTest, LongTextsCutAsTheRulesSay)
{
    // Few distinct bytes, so that separators, lone CRs, CR LF pairs and empty
    // lines fall on every position of the cutter's blocks; the largest text
    // is cut in parts on the work team.
    const char alphabet[] = { 'a', 'b', ',', ',', '*', '\r', '\n', '\r', 'z' };
    // A fixed seed and a plain generator give the same texts on every run, so a failure can be
    // repeated.
    uint32_t seed = 12345;
    auto random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    // 63, 64 and 65 lie around a 64-byte block.
    for (size_t size : { size_t(63), size_t(64), size_t(65), size_t(1000), size_t(20000), size_t(700000) }) {
        for (char separator : { ',', '*' }) {
            SCOPED_TRACE(std::to_string(size) + separator);
            // The header is written with the separator under test, so there are four distinct
            // columns whatever the random bytes bring.
            std::string text = std::string("c0") + separator + "c1" + separator + "c2" + separator + "c3\r\n";
            while (text.size() < size) {
                text += alphabet[random() % sizeof(alphabet)];
                // Two random bytes seldom form a CR LF, so extra line ends are mixed in to get
                // enough rows.
                if (random() % 16 == 0)
                    text += "\r\n";
            }
            Rows expected = ReferenceCut(text, separator, 4);
            folder.Write("long.csv", text);
            KTableFile table(folder.Path("long").c_str(), separator, false);
            ASSERT_TRUE(table.loaded);
            ASSERT_EQ(table.ColumnCount(), 4);
            EXPECT_EQ(Cells(table), expected);
            // The same text enciphered by an independent AES reads alike.
            std::filesystem::remove(folder.Path("long.csv"));
            folder.Write("long.tbl", ReferenceImage(text, Key()));
            KTableFile image(folder.Path("long").c_str(), separator, false);
            ASSERT_TRUE(image.loaded);
            EXPECT_EQ(Cells(image), expected);
            // Otherwise the next round would read this ".tbl" and not its new CSV.
            std::filesystem::remove(folder.Path("long.tbl"));
        }
    }
}

// A large ".tbl" is deciphered and cut in parts of this many bytes of its
// image, the text starting at byte 1.
constexpr size_t kImagePart = 256 << 10;

// Rows of three cells up to the text length at, then 'a's to it.
void RowsUntil(std::string& text, size_t at)
{
    // The row is 50 bytes long. From 10 bytes up to 100, one row fits and gives 60, then 40 filler
    // bytes reach the target exactly.
    const std::string row = "1,2345678901234567890,abcdefghijklmnopqrstuvwxyz\r\n";
    while (text.size() + row.size() <= at)
        text += row;
    // If the text is already longer than the target, the minimum makes the count 0 instead of
    // letting the unsigned difference wrap.
    text.append(at - std::min(at, text.size()), 'a');
}

// A text long enough to be read in parts, with a label for failure messages.
struct LargeCase {
    std::string name;
    std::string text;
};

// Builds texts that put each awkward spot at or across an edge between parts, together with ends,
// NULs and headers of unusual place or size.
std::vector<LargeCase> LargeCases()
{
    std::vector<LargeCase> cases;
    const std::string header = "c0,c1,c2\r\n";
    // Line ends, empty lines and lone CRs on each side of the parts' edges
    // (text index k * kImagePart - 1 is image byte k * kImagePart).
    const std::string stops[] = { "\r\n", "\r\n\r\n", "\r\r\n", ",\r\n", "\r" };
    for (const std::string& stop : stops) {
        for (int shift = -2; shift <= 1; ++shift) {
            std::string text = header;
            for (size_t part = 1; part <= 2; ++part) {
                // The shift is added at the first edge and taken off at the second. With -2 the
                // stop begins three bytes before the first part length and one byte after the
                // second, so one text tries two positions.
                RowsUntil(text, part * kImagePart - 1 + size_t(shift * int(part % 2 ? 1 : -1)));
                text += stop;
            }
            RowsUntil(text, 2 * kImagePart + 5000);
            cases.push_back({ "Stop" + std::to_string(stop.size()) + stop.substr(0, 1) + std::to_string(shift), text });
        }
    }
    std::string text = header;
    RowsUntil(text, 100000);
    // The line runs from about 100000 over both of the first two edges, so the second part holds
    // no line end at all.
    text += std::string(2 * kImagePart, 'q') + ",x\r\n";   // a line over whole parts
    RowsUntil(text, 3 * kImagePart + 100);
    cases.push_back({ "LineOverWholeParts", text });
    text = header;
    RowsUntil(text, 2 * kImagePart + 10);
    // Starts just after the second edge and runs past the third, so the final part begins inside a
    // line that only the end of the text closes.
    text += "\r\n" + std::string(kImagePart + 3000, 'q');   // the last line, with no line end
    cases.push_back({ "LastLineOverAPart", text });
    // The NUL falls inside a part, on the two bytes around the first edge and near the second. The
    // rows after it must not be read.
    for (size_t at : { size_t(400000), kImagePart - 1, kImagePart, 2 * kImagePart - 2 }) {
        text = header;
        RowsUntil(text, at);
        text += std::string(1, '\0') + "9,9\r\n";
        RowsUntil(text, 3 * kImagePart);
        cases.push_back({ "NulAt" + std::to_string(at), text });
    }
    // The image ending on a part's edge, and just past it.
    for (size_t length : { 2 * kImagePart - 1, 2 * kImagePart + 15, 2 * kImagePart + 14 }) {
        // With the count byte, the first length fills two parts exactly, the second adds one full
        // block, and the third adds a block whose last byte is padding.
        text = header;
        RowsUntil(text, length);
        cases.push_back({ "Length" + std::to_string(length), text });
    }
    // Empty lines first, and headers past the first bytes or a whole part.
    text = "\r\n\r\n\r\n" + header;
    RowsUntil(text, kImagePart + 100);
    cases.push_back({ "EmptyLinesFirst", text });
    // 1000 names take about 34 KB. 8200 names take about 286 KB, more than the 256 KB of one part,
    // so that header itself runs over an edge.
    for (size_t columns : { size_t(1000), size_t(8200) }) {
        text.clear();
        for (size_t column = 0; column < columns; ++column)
            text += (column ? ",column_with_quite_a_long_name_" : "column_with_quite_a_long_name_") + std::to_string(column);
        text += "\r\n";
        // Each row fills just two of the many columns, so the rest have to be padded as empty.
        for (int32_t row = 0; text.size() < 2 * kImagePart + 1000; ++row)
            text += std::to_string(row) + "," + std::string(20000, 'r') + "\r\n";
        cases.push_back({ "Columns" + std::to_string(columns), text });
    }
    return cases;
}

TEST_F(TableFileTest, LargeTblCutInPartsAsTheRulesSay)
{
    for (const LargeCase& c : LargeCases()) {
        SCOPED_TRACE(c.name);
        // The reference knows nothing of NULs, so its text is cut at the first one. Without a NUL
        // the search gives npos and the whole text is taken.
        const std::string text = c.text.substr(0, c.text.find('\0'));
        // Leading empty lines are skipped first, so the end found is that of the header.
        size_t headerEnd = text.find("\r\n", text.find_first_not_of("\r\n"));
        size_t columns = std::count(text.begin(), text.begin() + int64_t(headerEnd), ',') + 1;
        folder.Write("large.tbl", ReferenceImage(c.text, Key()));
        KTableFile table(folder.Path("large").c_str(), ',', false);
        ASSERT_TRUE(table.loaded);
        ASSERT_EQ(size_t(table.ColumnCount()), columns);
        Rows expected = ReferenceCut(text, ',', columns);
        ASSERT_EQ(size_t(table.RowCount()), expected.size());
        // Wide tables: the first and last columns of each row.
        for (int32_t row = 0; row < table.RowCount(); ++row) {
            // Access by index checks both ends of a row without a name lookup for each of
            // thousands of columns.
            ASSERT_EQ(table.GetTextAt(row, 0), expected[size_t(row)][0]) << row;
            ASSERT_EQ(table.GetTextAt(row, int32_t(columns) - 1), expected[size_t(row)].back()) << row;
        }
        // The comparison of every cell is kept to narrow tables, where it stays affordable.
        if (columns < 10) {
            EXPECT_EQ(Cells(table), expected);
        }
    }
    std::filesystem::remove(folder.Path("large.tbl"));
}

TEST_F(TableFileTest, TextEndsAtThePadWhateverThePadHolds)
{
    // A CR that ends the text stays in its cell even where the pad's first
    // byte is an LF, read whole and in small parts alike.
    std::string text = "id,name\r\n";
    // With its last line the text is 246 bytes long; the count byte makes 247, so nine padding
    // bytes follow to reach 256.
    for (int32_t row = 0; row < 40; ++row)
        text += std::to_string(row) + ",n\r\n";
    text += "last,x\r";
    // Padding is filled with LFs here. The final CR would form a line end with the first of them
    // if the reader looked past the text.
    folder.Write("pad.tbl", ReferenceImage(text, Key(), -1, '\n'));
    // 64 and 112 are multiples of the 16-byte block, and they cut even this short text into
    // several parts.
    for (int32_t part : { kTableImagePart, 64, 112 }) {
        SCOPED_TRACE(part);
        gTableImagePart = part;
        KTableFile table(folder.Path("pad").c_str(), ',', false);
        // Put back right after the load, before an assertion can leave the test, as the setting is
        // global.
        gTableImagePart = kTableImagePart;
        ASSERT_TRUE(table.loaded);
        ASSERT_EQ(table.RowCount(), 41);
        EXPECT_STREQ(table.GetText(40, "id"), "last");
        EXPECT_STREQ(table.GetText(40, "name"), "x\r");
        EXPECT_STREQ(table.GetText(39, "name"), "n");
    }
}

// The helper that began a part, held until the test lets it go.
std::atomic<bool> gHelperHeld { false };     // one was, in this load
// Set while the held helper waits in the hook, so the test can tell that a table was finished in
// that time.
std::atomic<bool> gHelperInside { false };   // and is still
// Set by the test to end the wait; cleared again before each attempt.
std::atomic<bool> gHelperLetGo { false };

// Called when a helper begins a part. The exchange lets exactly one caller through to wait; later
// ones see true and return at once.
void HoldTheFirstHelper(int32_t)
{
    if (gHelperHeld.exchange(true))
        return;
    gHelperInside = true;
    // The wait ends after 20 seconds at the latest, so a load that does depend on the helper fails
    // the test instead of hanging it.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!gHelperLetGo.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    gHelperInside = false;
}

TEST_F(TableFileTest, LargeTblIsCutWithoutWaitingForAHelperHeldInAPart)
{
    // Cell lengths change with the row number and every seventh row is followed by an empty line,
    // so the parts' edges fall on different spots. The text fills at least eight parts to give
    // helpers something to take.
    std::string text = "c0,c1,c2\r\n";
    for (int32_t row = 0; text.size() < 8 * kImagePart; ++row)
        text += std::to_string(row) + ",\xb0\xa1" + std::string(size_t(row % 97), 'x') + "," +
                (row % 7 ? "\r\n" : "\r\n\r\n");
    const Rows expected = ReferenceCut(text, ',', 3);
    folder.Write("held.tbl", ReferenceImage(text, Key()));
    gHelperBeginsTablePart = HoldTheFirstHelper;
    // The loading thread may do every part before a helper comes.
    for (int32_t attempt = 0; attempt < 50 && !gHelperHeld.load(); ++attempt) {
        gHelperLetGo = false;
        // A team of its own for each attempt, so that a blocked helper does not tie up a team used
        // elsewhere.
        KWorkTeam team(MachineThreads());
        if (team.Threads() < 2)
            GTEST_SKIP() << "no helpers on this machine";
        KTableFile table(folder.Path("held").c_str(), ',', false, team);
        ASSERT_TRUE(table.loaded);
        EXPECT_EQ(Cells(table), expected);
        // Cut while the helper still holds its part.
        EXPECT_EQ(gHelperInside.load(), gHelperHeld.load());
        // Has to come before FinishTeam, which returns only when the helper is out of its part; in
        // the other order the call would wait for the time limit.
        gHelperLetGo = true;
        table.FinishTeam();
        EXPECT_FALSE(gHelperInside.load());
    }
    gHelperBeginsTablePart = nullptr;
    // If no helper took a part in 50 attempts, nothing was really tested, and that counts as a
    // failure.
    EXPECT_TRUE(gHelperHeld.load());
    gHelperHeld = false;
}

TEST_F(TableFileTest, LargeTblWithARepeatedColumnFails)
{
    // Reading in parts may begin rows before the repeated name is noticed; none of them may
    // remain, while the two names before it do.
    std::string text = "id,name,id\r\n";
    RowsUntil(text, 3 * kImagePart);
    folder.Write("large.tbl", ReferenceImage(text, Key()));
    KTableFile table(folder.Path("large").c_str(), ',', false);
    EXPECT_FALSE(table.loaded);
    EXPECT_EQ(table.RowCount(), 0);
    EXPECT_EQ(Columns(table), (std::vector<std::string> { "id", "name" }));
}

TEST_F(TableFileTest, RepeatedColumnNameFailsAndKeepsTheNamesBefore)
{
    // The second "id" ends the header, so "x" is not kept either.
    auto table = LoadCsv("id,name,id,x\r\n1,2,3,4\r\n");
    EXPECT_FALSE(table->loaded);
    EXPECT_EQ(table->RowCount(), 0);
    EXPECT_EQ(Columns(*table), (std::vector<std::string> { "id", "name" }));
    // Column "id" is known but there is no row, so the getter gives its empty value.
    EXPECT_EQ(table->GetInt(0, "id"), 0);
}

TEST_F(TableFileTest, FileWithoutLinesFailsButGetsItsTbl)
{
    int folderNumber = 0;
    // Neither text has a header line, so the load fails, yet the ".tbl" is written from the text
    // as it is.
    for (const char* csv : { "", "\r\n\r\n" }) {
        std::string sub = "f" + std::to_string(folderNumber++) + "/";
        folder.Write(sub + "t.csv", csv);
        KTableFile table(folder.Path(sub + "t").c_str(), ',', false);
        EXPECT_FALSE(table.loaded);
        EXPECT_EQ(table.RowCount(), 0);
        EXPECT_EQ(folder.Read(sub + "t.tbl"), ReferenceImage(csv, Key()));
    }
    // An empty text still has its count byte and 15 bytes of padding, which make one block.
    EXPECT_EQ(ReferenceImage("", Key()).size(), 16u);
}

TEST_F(TableFileTest, MissingFilesFailSilently)
{
    auto table = Load();
    EXPECT_FALSE(table->loaded);
    EXPECT_EQ(table->RowCount(), 0);
    EXPECT_EQ(table->GetString(0, "id"), "");
    // With no CSV there is nothing to encipher, and an empty ".tbl" would be read in preference to
    // a CSV that comes later.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("t.tbl")));
}

TEST_F(TableFileTest, TblIsThePaddedTextEncipheredTwicePerBlock)
{
    // 15 bytes and the count fill one block with no padding; 16 bytes already need a second block,
    // so the file has 32.
    for (size_t n : { 1, 14, 15, 16, 17, 31, 40 }) {
        std::string sub = "n" + std::to_string(n) + "/";
        std::string csv(n, 'x');
        folder.Write(sub + "t.csv", csv);
        KTableFile table(folder.Path(sub + "t").c_str(), ',', false);
        EXPECT_TRUE(table.loaded);
        std::string tbl = folder.Read(sub + "t.tbl");
        EXPECT_EQ(tbl.size(), (n + 1 + 15) / 16 * 16) << n;
        EXPECT_EQ(tbl, ReferenceImage(csv, Key())) << n;
        // The image is written under a temporary name first, and that name must be gone once the
        // load is done.
        EXPECT_FALSE(std::filesystem::exists(folder.Path(sub + "t.tbl.tmp")));
    }
}

TEST_F(TableFileTest, TblWinsOverAnEditedCsv)
{
    auto first = LoadCsv("id,name\r\n1,old\r\n");
    ASSERT_EQ(first->RowCount(), 1);
    // The first load has left "t.tbl" behind, so this edit has no effect until that is removed.
    folder.Write("t.csv", "id,name\r\n1,new\r\n2,more\r\n");
    auto second = Load();
    EXPECT_TRUE(second->loaded);
    EXPECT_EQ(Cells(*second), (Rows { { "1", "old" } }));
    EXPECT_EQ(second->tblPath, (Base() + ".tbl").c_str());
}

TEST_F(TableFileTest, TblAloneLoadsWithoutTheCsv)
{
    // Written by the reference cipher, so this reads an image the class did not produce itself.
    folder.Write("t.tbl", ReferenceImage("a,b\r\n1,2\r\n", Key()));
    auto table = Load();
    EXPECT_TRUE(table->loaded);
    EXPECT_EQ(Cells(*table), (Rows { { "1", "2" } }));
}

TEST_F(TableFileTest, LoadUsesTheKeyAsItIsAtThatMoment)
{
    uint8_t reverse[kTableFileKeySize];
    for (int i = 0; i < kTableFileKeySize; ++i)
        reverse[i] = uint8_t(15 - i);
    // The order is reversed, and since byte i was i, it becomes 15 - i, the value the expected key
    // is filled with.
    PermuteTableFileKey(reverse);
    // The table is thrown away at once; only the ".tbl" written by its load matters.
    LoadCsv("a\r\n1\r\n");
    uint8_t expected[16];
    for (int i = 0; i < 16; ++i)
        expected[i] = uint8_t(15 - i);
    EXPECT_EQ(folder.Read("t.tbl"), ReferenceImage("a\r\n1\r\n", expected));
}

TEST_F(TableFileTest, TblLengthOfEightPastABlockIsRefused)
{
    // 24 bytes: a multiple of 8 only. The CSV beside it is not tried.
    folder.Write("t.csv", "a,b\r\n1,2\r\n");
    std::string image = ReferenceImage("a,b\r\n1,2\r\n", Key());
    // Eight bytes in front of a valid 16-byte image give 24, which is not a whole number of
    // blocks.
    folder.Write("t.tbl", image.substr(0, 8) + image.substr(0, 16));
    auto table = Load();
    EXPECT_FALSE(table->loaded);
    EXPECT_EQ(table->RowCount(), 0);
    // The readable CSV would have given two columns, so zero shows that it was not used as a
    // fallback.
    EXPECT_EQ(table->ColumnCount(), 0);
}

TEST_F(TableFileTest, UnreadableTempFileLeavesNoTblAndTheLoadGoesOn)
{
    auto faulty = std::make_unique<plat::FaultyFiles>();
    // Makes the temporary file fail to open, so the ".tbl" cannot be written, while the CSV can
    // still be read.
    faulty->faults.unopenable = ".tbl.tmp";
    auto previous = plat::InstallFiles(std::move(faulty));
    auto table = LoadCsv("a\r\n1\r\n");
    // The former file layer comes back before the checks, so that a failure does not leave the
    // faulty one in place.
    plat::InstallFiles(std::move(previous));
    EXPECT_TRUE(table->loaded);
    EXPECT_EQ(table->RowCount(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("t.tbl")));
}

// Death tests run in their own folder: the crash handler writes its dump
// into the current one.
class TableFileDeathTest : public TableFileTest {
protected:
    // Loads the given image in a child process and expects exit code 1 with the message. If the
    // load comes through, the child ends with 0 and the check fails.
    void Die(const std::string& tbl, const std::string& expectedOutput)
    {
        folder.Write("t.tbl", tbl);
        // Taken before the child starts and changes its current folder.
        std::string base = Base();
        std::string where = folder.Path();
        EXPECT_EXIT(
            {
                std::filesystem::current_path(where);
                KTableFile table(base.c_str(), ',', false);
                EndDeathTestChild(0);
            },
            ::testing::ExitedWithCode(1), ::testing::ContainsRegex(expectedOutput));
    }
};

TEST_F(TableFileDeathTest, PadCountOf16IsFatal)
{
    // The 13 bytes of text need a count of 2. The count byte says 16 instead, one more than the
    // highest padding possible.
    Die(ReferenceImage("a,b\r\n1,2\r\n123", Key(), 16), "Bug report: fileTable is err\\.\\.\\.\\.\\.\\.\n");
}

TEST_F(TableFileDeathTest, PadCountOf16IsFatalInALargeTbl)
{
    // Longer than three parts, so the same check is reached on the way that reads in parts.
    std::string text = "a,b\r\n";
    while (text.size() < 3 * kImagePart)
        text += "1,2\r\n";
    Die(ReferenceImage(text, Key(), 16), "Bug report: fileTable is err\\.\\.\\.\\.\\.\\.\n");
}

TEST_F(TableFileDeathTest, EmptyTblIsFatal)
{
    // A file of length 0 lacks even the block with the count byte. It is fatal, unlike the missing
    // file, which fails quietly.
    Die("", "Bug report: fileTable is err\\.\\.\\.\\.\\.\\.\n");
}

TEST_F(TableFileDeathTest, CrashWhileWritingTheTblLeavesTheCsvInCharge)
{
    folder.Write("t.csv", "a,b\r\n1,2\r\n" + std::string(100, 'x'));
    std::string base = Base();
    std::string where = folder.Path();
    EXPECT_EXIT(
        {
            std::filesystem::current_path(where);
            // Killed at the write of the ".tbl".
            auto faulty = std::make_unique<plat::FaultyFiles>();
            faulty->faults.stopWriteAt = 1;
            plat::InstallFiles(std::move(faulty));
            KTableFile table(base.c_str(), ',', false);
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(plat::FaultyFiles::kStopExitCode), "");
    // A half-written image must not appear under the final name, as the next load would prefer it
    // to the CSV.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("t.tbl")));
    auto table = Load();
    EXPECT_TRUE(table->loaded);
    // The line of 100 x's has no separator, so it fills column "a" and leaves "b" empty.
    EXPECT_EQ(Cells(*table), (Rows { { "1", "2" }, { std::string(100, 'x'), "" } }));
}

TEST_F(TableFileTest, EmptyValuesForMissingColumnsRowsAndCells)
{
    auto table = LoadCsv("id,name,rate,flag\r\n7\r\n");
    // There is one data row, so these are the indexes just below and just above it.
    for (int32_t row : { -1, 1 }) {
        EXPECT_EQ(table->GetInt(row, "id"), 0);
        EXPECT_STREQ(table->GetText(row, "id"), "");
    }
    EXPECT_EQ(table->GetInt(0, "id"), 7);
    // The row holds only an id; the fields filled in for it read as zero, false, empty or null
    // according to the getter.
    EXPECT_EQ(table->GetInt(0, "name"), 0);
    EXPECT_EQ(table->GetInt(0, "nope"), 0);
    // Column names are matched by case, so "ID" is not "id".
    EXPECT_EQ(table->GetInt(0, "ID"), 0);
    EXPECT_EQ(table->GetFloat(0, "rate"), 0.0);
    EXPECT_FALSE(table->GetBool(0, "flag"));
    EXPECT_TRUE(table->GetString(0, "name").IsEmpty());
    // An empty cell gives the name with index 0, not a new entry.
    EXPECT_EQ(table->GetName(0, "name").Index(), 0);
    EXPECT_EQ(table->GetObject(0, "name", nullptr), nullptr);
}

struct NumberCase {
    const char* cell;
    int32_t asInt;
    double asFloat;
};

TEST_F(TableFileTest, NumbersReadAsTheCLibraryDoes)
{
    // Reading stops at the first character that does not fit: "1e3" is 1 as an integer but 1000 as
    // a float. A number too large for 32 bits is held at INT32_MAX.
    const NumberCase cases[] = {
        { "12", 12, 12.0 },         { " -12abc", -12, -12.0 }, { "+7", 7, 7.0 },
        { "2.5", 2, 2.5 },          { "1e3", 1, 1000.0 },      { "x1", 0, 0.0 },
        { "99999999999", INT32_MAX, 99999999999.0 },
    };
    std::string csv = "v\r\n";
    for (const NumberCase& c : cases)
        csv += std::string(c.cell) + "\r\n";
    auto table = LoadCsv(csv);
    for (int32_t row = 0; row < int32_t(std::size(cases)); ++row) {
        EXPECT_EQ(table->GetInt(row, "v"), cases[row].asInt) << cases[row].cell;
        EXPECT_DOUBLE_EQ(table->GetFloat(row, "v"), cases[row].asFloat) << cases[row].cell;
    }
}

TEST_F(TableFileTest, BoolIsTrueOnlyForTrueInAnyCase)
{
    const std::pair<const char*, bool> cases[] = {
        { "true", true }, { "TRUE", true }, { "True", true }, { "tRuE", true }, { "1", false },
        { "yes", false }, { " true", false }, { "true ", false }, { "", false }, { "false", false },
    };
    // The second column keeps the row with the empty value from being an empty line. That would be
    // skipped and would shift the rows after it.
    std::string csv = "b,pad\r\n";
    for (const auto& c : cases)
        csv += std::string(c.first) + ",x\r\n";
    auto table = LoadCsv(csv);
    for (int32_t row = 0; row < int32_t(std::size(cases)); ++row)
        EXPECT_EQ(table->GetBool(row, "b"), cases[row].second) << '"' << cases[row].first << '"';
}

TEST_F(TableFileTest, NamesEnterTheNameTable)
{
    auto table = LoadCsv("n\r\nTableTestSword\r\n\r\n");
    KName name = table->GetName(0, "n");
    EXPECT_NE(name.Index(), 0);
    // The row is found although the file ends in an empty line, and the text of the name is the
    // cell's own.
    EXPECT_STREQ(name.Text(), "TableTestSword");
    EXPECT_EQ(KName::FromText("TableTestSword"), name);
}

TEST_F(TableFileTest, ObjectCellsFindObjectsOfTheClass)
{
    // Both classes have to be known before the registry is finished, and the registry before an
    // object is made.
    TableTestIcon::StaticClass();
    TableTestModel::StaticClass();
    FinishClassRegistry();
    KObject* icon = CreateObject(&TableTestIcon::StaticClass(), "TableIcon", nullptr, nullptr);
    ASSERT_NE(icon, nullptr);
    // Three cells: an existing object, a missing one, and a text without the point between package
    // and name.
    auto table = LoadCsv("icon\r\nnone.TableIcon\r\nnone.NoSuchThing\r\nnoPoint\r\n");
    EXPECT_EQ(table->GetObject(0, "icon", &TableTestIcon::StaticClass()), icon);
    // A base class accepts the object too, and a null class accepts any; the unrelated class below
    // gives null.
    EXPECT_EQ(table->GetObject(0, "icon", &KObject::StaticClass()), icon);
    EXPECT_EQ(table->GetObject(0, "icon", nullptr), icon);
    EXPECT_EQ(table->GetObject(0, "icon", &TableTestModel::StaticClass()), nullptr);
    EXPECT_EQ(table->GetObject(1, "icon", nullptr), nullptr);
    EXPECT_EQ(table->GetObject(2, "icon", nullptr), nullptr);
    DeleteObject(icon, ClearReferences::No, RemoveFromPackage::Yes);
}

TEST_F(TableFileTest, RecordsFoundColumnsOnceInFirstReadOrder)
{
    auto table = LoadCsv("id,name,price\r\n1,a,10\r\n", ',', true);
    table->GetInt(0, "price");
    table->GetInt(5, "id");         // a bad row still finds the column
    table->GetInt(0, "missing");
    // "price" is read for the second time through another getter and must not be recorded twice;
    // "missing" is no column and is not recorded at all.
    table->GetName(0, "price");
    table->GetObject(0, "name", nullptr);
    std::vector<std::string> used;
    for (const KString& name : table->usedColumns)
        used.push_back(name.Text());
    EXPECT_EQ(used, (std::vector<std::string> { "price", "id", "name" }));
    // The recording table writes no ".tbl" when it loads.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("t.tbl")));
}

TEST_F(TableFileTest, WithoutRecordingNothingIsRecordedOrSaved)
{
    auto table = LoadCsv("id\r\n1\r\n");
    table->GetInt(0, "id");
    EXPECT_TRUE(table->usedColumns.IsEmpty());
    // The load itself wrote this one; it is removed so that the checks below show what saving
    // does.
    std::filesystem::remove(folder.Path("t.tbl"));
    // Without recording there is nothing to save, which counts as success and not as an error.
    EXPECT_TRUE(table->SaveUsedColumns(Base().c_str()));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("ttemp.csv")));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("t.tbl")));
}

TEST_F(TableFileTest, SaveUsedColumnsWritesTheReducedCopyOnce)
{
    // The first row has no icon cell, and the separator is '*', while the copy below is written
    // with commas.
    auto table = LoadCsv("id*name*price*icon\r\n1*sword*10\r\n2*shield*20*x\r\n", '*', true);
    // Read in the order price, id, yet the copy has id first: it follows the header, not the order
    // of reading.
    table->GetInt(0, "price");
    table->GetInt(0, "id");
    table->GetInt(0, "missing");
    ASSERT_TRUE(table->SaveUsedColumns(Base().c_str()));
    std::string reduced = "id,price,\r\n1,10,\r\n2,20,\r\n";
    EXPECT_EQ(folder.Read("ttemp.csv"), reduced);
    EXPECT_EQ(folder.Read("t.tbl"), ReferenceImage(reduced, Key()));

    // An existing copy is left alone: the second save reports false and touches neither file.
    folder.Write("ttemp.csv", "changed");
    EXPECT_FALSE(table->SaveUsedColumns(Base().c_str()));
    EXPECT_EQ(folder.Read("ttemp.csv"), "changed");
    EXPECT_EQ(folder.Read("t.tbl"), ReferenceImage(reduced, Key()));

    // The next run reads the reduced form.
    auto next = Load(',', true);
    EXPECT_EQ(Columns(*next), (std::vector<std::string> { "id", "price" }));
    EXPECT_EQ(next->GetInt(1, "price"), 20);
}

TEST_F(TableFileTest, SaveUsedColumnsOfAnUnreadTableWritesEmptyLines)
{
    auto table = LoadCsv("id,name\r\n1,a\r\n", ',', true);
    ASSERT_TRUE(table->SaveUsedColumns(Base().c_str()));
    // One line end for the header and one for the only row, both without a cell.
    EXPECT_EQ(folder.Read("ttemp.csv"), "\r\n\r\n");
}

} // namespace
