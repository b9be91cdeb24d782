// Every cell and every record a fixed set of generated tables loads, written
// out in full and compared with the dump checked in beside the tests: any
// change to the reader, the cipher, the number conversions or the row loop
// that changes one byte of what is loaded shows here. The tables mix the
// awkward cells (numbers at and past 32 bits, reals beyond a float, blanks,
// signs, GBK bytes, doubled quotes) with the awkward lines (empty ones, lone
// CR and LF, short and long rows, no final CR LF, an inner NUL), and one is
// large enough that any cutting of the work into parts crosses many lines.
//
// After a deliberate change of what is loaded, rerun with
// TALVOR_WRITE_TABLE_DUMP=1 to rewrite the dump, and review its diff.

#include "CellParsers.h"
#include "KEnumNames.h"
#include "KFileHelpers.h"
#include "KTableFile.h"
#include "TableLoader.h"
#include "TableTestFolder.h"

#include <bit>
#include <cinttypes>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

// Texts that numbers, words and flags are read from, the tricky ones first.
const char* const kAwkwardCells[] = {
    "", " ", "0", "-0", "+7", " 12", "\t-7", "\v3", "\f4", "007", "12abc", "abc", "-", "+", "- 5", "2147483647",
    "2147483648", "-2147483648", "-2147483649", "4294967296", "99999999999999999999", "-99999999999999999999",
    "1.5", ".5", "5.", "-.5", "1e10", "1E-5", "1e400", "-1e400", "1e-320", "4.9e-324", "2.5e-324", "0x1A", "0x1p3",
    "inf", "-INF", "nan", "infinity", "1.7976931348623157e308", "3.4028235e38", "3.4028236e38", "1e39", "0.1",
    "123456789.123456789", "0.30000000000000004", "1e", "1e+", "2.5e+3x", "00000000000000000000000000001.25",
    "9007199254740993", "true", "TRUE", "True", " true", "true ", "tRuE", "false", "1", "yes", "\xC9\xF1\xB1\xF8",
    "\"a\"\"b\"", "\"\"\"\"", "\"\"", "a\"\"", "AE_IsOnline", "AE_IsBlock", "Unknown_Name", "Idle", "Walk",
    "1001;1002;7", ";5;", "a;;b", "a;b;", "1 2;3 4", " 3 ; 4 ", "AE_IsOnline 10;AE_IsBlock 2.5;Nope 1",
    "AE_IsOnline;;AE_IsBlock x", "1 2 3 4 5", "0.5 0.25", "1;2;3", "3;0;4;9", "-1;-2;-3", "1.5;2.5;3.5;4.5",
    "AE_TimeOut 300;AE_TimeOut 7;AE_IsBlock 1", "\xC1\xE9;\xCA\xAF;", "x\ty", "a b\r\nc",
};
const char* const kPoses[] = { "Idle", "Walk", "Run" };
constexpr KEnumNames kPoseNames(kPoses);

std::string Awkward(std::mt19937& random)
{
    return kAwkwardCells[random() % std::size(kAwkwardCells)];
}

// A cell: mostly a plain number or word, often an awkward text.
std::string Cell(std::mt19937& random)
{
    switch (random() % 5) {
    case 0:
        return std::to_string(int32_t(random()));
    case 1: {
        // Drawn in this order, as the checked-in dump was made.
        const auto fraction = random() % 1000;
        const auto whole = random() % 100000;
        return std::to_string(whole) + "." + std::to_string(fraction);
    }
    case 2:
        return std::string("\xC9\xF1\xB1\xF8") + std::to_string(random() % 100);
    default:
        return Awkward(random);
    }
}

// A table of the given columns with every kind of line among its rows.
// Two cells around a break, the second drawn first, as the checked-in dump
// was made.
std::string CellPair(std::mt19937& random, const char* between)
{
    std::string second = Cell(random);
    std::string first = Cell(random);
    return first + between + second;
}

std::string Table(std::mt19937& random, const std::string& header, int32_t columns, int32_t rows, char separator)
{
    std::string text = header + "\r\n";
    for (int32_t row = 0; row < rows; ++row) {
        switch (random() % 16) {
        case 0:
            text += "\r\n";   // an empty line
            break;
        case 1:
            text += CellPair(random, "\r");   // a lone CR inside a cell
            break;
        case 2:
            text += CellPair(random, "\n");   // a lone LF
            break;
        default:
            break;
        }
        int32_t fields = random() % 8 == 0 ? int32_t(random() % (columns + 3)) : columns;
        for (int32_t field = 0; field < fields; ++field) {
            if (field > 0)
                text += separator;
            text += Cell(random);
        }
        if (random() % 10 == 0)
            text += separator;   // a trailing separator adds no field
        text += "\r\n";
    }
    return text;
}

// A record with every way of reading a cell.
struct WideInfo {
    int32_t id { 0 };
    float real { 0.0f };
    bool flag { false };
    KString text;
    KName name;
    uint8_t byte { 0 };
    int16_t shortInt { 0 };
    uint16_t word { 0 };
    int32_t enumValue { 0 };
    KString unquotedText;
    float intAsRealValue { 0.0f };
    int32_t truncated { 0 };
    int32_t pose { 0 };
    int32_t numbers[3] {};
    float reals[2] {};
    KArray<int32_t> intItems;
    KArray<uint16_t> intItems16;
    KArray<uint8_t> intItems8;
    KArray<int32_t> intWords;
    KArray<KString> textItems;
    KArray<int32_t> enumItems;
    KArray<int32_t> enumWords;
    KArray<PropEffect> effects;
    KArray<LevelPropEffect> levelEffects;
    KArray<IntPair> intPairs;
    KArray<IntPair> wordIntPairs;
    KArray<EnumBytePair> enumBytes;
    KArray<EnumBytePair> enumBytesLastWins;
    KColor rgb { 0.5f, 0.5f, 0.5f, 0.5f };
    KColor fourReals;
    KVector threeReals { 9.0f, 9.0f, 9.0f };
    KRotator rotation { 1, 2, 3 };
    int32_t customValue { 0 };
};

void ReadCustom(const TableCell& cell, int32_t& out)
{
    out = int32_t(uint32_t(strlen(cell.Text())) * 1000u + uint32_t(cell.table.GetIntAt(cell.row, 0)));
}

// The columns that read only their cells, with more behind them.
template <typename... More>
constexpr auto WideColumnsWith(More... more)
{
    return columns<WideInfo>(
        col("id", &WideInfo::id), col("real", &WideInfo::real), col("flag", &WideInfo::flag),
        col("text", &WideInfo::text), col("byte", &WideInfo::byte),
        col("short", &WideInfo::shortInt), col("word", &WideInfo::word), col("enum", &WideInfo::enumValue, enum_),
        col("quoted", &WideInfo::unquotedText, unquoted), col("int_real", &WideInfo::intAsRealValue, intAsReal),
        col("trunc", &WideInfo::truncated, realTrunc), col("pose", &WideInfo::pose, indexIn(kPoseNames)),
        numbered("n%d", 1, &WideInfo::numbers), numbered("r%d", 0, &WideInfo::reals),
        col("int_items", &WideInfo::intItems, list(ParseIntItems)),
        col("int_items16", &WideInfo::intItems16, list(ParseIntItems16)),
        col("int_items8", &WideInfo::intItems8, list(ParseIntItems8)),
        col("int_words", &WideInfo::intWords, list(ParseIntWords)),
        col("text_items", &WideInfo::textItems, list(ParseTextItems)),
        col("enum_items", &WideInfo::enumItems, list(ParseEnumItems)),
        col("enum_words", &WideInfo::enumWords, list(ParseEnumWords)),
        col("effects", &WideInfo::effects, list(ParsePropEffects)),
        col("level_effects", &WideInfo::levelEffects, list(ParseLevelPropEffects)),
        col("int_pairs", &WideInfo::intPairs, list(ParseIntPairs)),
        col("word_pairs", &WideInfo::wordIntPairs, list(ParseWordIntPairs)),
        col("enum_bytes", &WideInfo::enumBytes, list(ParseEnumBytePairs)),
        col("enum_bytes_last", &WideInfo::enumBytesLastWins, list(ParseEnumBytePairsLastWins)),
        col("rgb", &WideInfo::rgb, list(ParseRgbLastWins)), col("four", &WideInfo::fourReals, list(ParseFourReals)),
        col("three", &WideInfo::threeReals, list(ParseThreeReals)),
        col("rotation", &WideInfo::rotation, list(ParseMountRotation)),
        more...);
}

// Every way of reading a cell.
constexpr auto kWideColumns =
    WideColumnsWith(col("name", &WideInfo::name), col("custom", &WideInfo::customValue, custom(ReadCustom)));
// Without the columns that touch shared state (names, a custom reader): a
// row loop may read such rows in any order.
constexpr auto kPureColumns = WideColumnsWith();
static_assert(!decltype(kWideColumns)::kAnyOrder && decltype(kPureColumns)::kAnyOrder,
              "the dump covers both row loops");

const char kWideHeader[] = "id,real,flag,text,name,byte,short,word,enum,quoted,int_real,trunc,pose,n1,n2,n3,r0,r1,"
                           "int_items,int_items16,int_items8,int_words,text_items,enum_items,enum_words,effects,"
                           "level_effects,int_pairs,word_pairs,enum_bytes,enum_bytes_last,rgb,four,three,rotation,"
                           "custom,unused";
constexpr int32_t kWideColumnCount = 37;

RecordList<WideInfo> wideRecords;
RecordList<WideInfo> pureRecords;

/// \name Writing values out exactly
void Put(std::ostream& out, const char* text)
{
    out << '"';
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at; ++at) {
        if (*at < 32 || *at >= 127 || *at == '"' || *at == '\\')
            out << '\\' << std::hex << int(*at) << std::dec << ';';
        else
            out << char(*at);
    }
    out << '"';
}
void Put(std::ostream& out, const KString& text) { Put(out, text.Text()); }
void Put(std::ostream& out, double value)
{
    char text[40];
    snprintf(text, sizeof(text), "%016" PRIx64, std::bit_cast<uint64_t>(value));
    out << text;
}
void Put(std::ostream& out, float value)
{
    char text[40];
    snprintf(text, sizeof(text), "%08" PRIx32, std::bit_cast<uint32_t>(value));
    out << text;
}
void Put(std::ostream& out, int32_t value) { out << value; }
void Put(std::ostream& out, int16_t value) { out << value; }
void Put(std::ostream& out, uint16_t value) { out << value; }
void Put(std::ostream& out, uint8_t value) { out << int(value); }
void Put(std::ostream& out, bool value) { out << (value ? "T" : "F"); }
void Put(std::ostream& out, const KName& name)
{
    out << name.Index() << ':';
    Put(out, name.Text());
}
void Put(std::ostream& out, const PropEffect& effect)
{
    Put(out, effect.property);
    out << ':';
    Put(out, effect.amount);
}
void Put(std::ostream& out, const LevelPropEffect& effect)
{
    Put(out, effect.property);
    out << ':';
    Put(out, effect.amount);
}
void Put(std::ostream& out, const IntPair& pair) { out << pair.first << ':' << pair.second; }
void Put(std::ostream& out, const EnumBytePair& pair) { out << pair.value << ':' << int(pair.amount); }
void Put(std::ostream& out, const KColor& color)
{
    for (float part : { color.r, color.g, color.b, color.a }) {
        Put(out, part);
        out << ':';
    }
}
void Put(std::ostream& out, const KVector& vector)
{
    for (float part : { vector.x, vector.y, vector.z }) {
        Put(out, part);
        out << ':';
    }
}
void Put(std::ostream& out, const KRotator& rotator) { out << rotator.pitch << ':' << rotator.yaw << ':' << rotator.roll; }
template <typename E>
void Put(std::ostream& out, const KArray<E>& items)
{
    out << '[';
    for (const E& item : items) {
        Put(out, item);
        out << ' ';
    }
    out << ']';
}
template <typename E, size_t N>
void Put(std::ostream& out, const E (&items)[N])
{
    for (const E& item : items) {
        Put(out, item);
        out << ' ';
    }
}

void PutRecord(std::ostream& out, const WideInfo& r)
{
    auto field = [&](const auto& value) {
        Put(out, value);
        out << ',';
    };
    field(r.id), field(r.real), field(r.flag), field(r.text), field(r.name), field(r.byte), field(r.shortInt);
    field(r.word), field(r.enumValue), field(r.unquotedText), field(r.intAsRealValue), field(r.truncated);
    field(r.pose), field(r.numbers), field(r.reals), field(r.intItems), field(r.intItems16), field(r.intItems8);
    field(r.intWords), field(r.textItems), field(r.enumItems), field(r.enumWords), field(r.effects);
    field(r.levelEffects), field(r.intPairs), field(r.wordIntPairs), field(r.enumBytes), field(r.enumBytesLastWins);
    field(r.rgb), field(r.fourReals), field(r.threeReals), field(r.rotation), field(r.customValue);
    out << '\n';
}

// Every cell as text and through each getter.
void PutCells(std::ostream& out, KTableFile& table)
{
    out << "columns " << table.ColumnCount() << " rows " << table.RowCount() << " loaded " << table.loaded << '\n';
    for (const KString& name : table.columnNames) {
        Put(out, name);
        out << ',';
    }
    out << '\n';
    for (int32_t row = 0; row < table.RowCount(); ++row) {
        for (int32_t column = 0; column < table.ColumnCount(); ++column) {
            Put(out, table.GetTextAt(row, column));
            out << ' ' << table.GetIntAt(row, column) << ' ';
            Put(out, table.GetFloatAt(row, column));
            out << ' ' << table.GetBoolAt(row, column) << ',';
        }
        out << '\n';
    }
}

uint64_t Fnv(const std::string& text)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

class TableLoadDump : public TableTest {
protected:
    void FreeTables() override
    {
        wideRecords.clearAndFree();
        pureRecords.clearAndFree();
    }

    // The set's text: cells and records of each table, twice (first from
    // the ".csv", then from the ".tbl" it left, written out only where the
    // two differ), with the ".tbl" bytes' digest.
    std::string Dump()
    {
        std::ostringstream out;
        std::mt19937 random(93);
        struct Source {
            std::string name;
            std::string text;
            char separator;
            bool inFull;   // else only its digest is written
        };
        std::vector<Source> sources;
        sources.push_back({ "wide", Table(random, kWideHeader, kWideColumnCount, 200, ','), ',', true });
        std::string starHeader = "guid*name*level*type*rewardItems_and*dlg0*dlg1";
        sources.push_back({ "star", Table(random, starHeader, 7, 80, '*'), '*', true });
        std::string noFinalBreak = Table(random, "a,b,c", 3, 20, ',');
        noFinalBreak += "7,8,9";
        sources.push_back({ "no_final_break", noFinalBreak, ',', true });
        std::string inner = Table(random, "a,b", 2, 30, ',');
        inner.insert(inner.size() / 2, 1, '\0');
        sources.push_back({ "inner_nul", inner, ',', true });
        sources.push_back({ "lf_only", "a,b\n1,2\n3,4\n", ',', true });
        sources.push_back({ "breaks_only", "\r\n\r\n\r\n", ',', true });
        sources.push_back({ "empty", "", ',', true });
        sources.push_back({ "repeated", "a,b,a\r\n1,2,3\r\n", ',', true });
        sources.push_back({ "big", Table(random, kWideHeader, kWideColumnCount, 8000, ','), ',', false });

        for (const Source& source : sources) {
            folder.Write(source.name + ".csv", source.text);
            std::string path = folder.Path(source.name);
            std::string fromCsv;
            for (const char* form : { "csv", "tbl" }) {
                std::ostringstream part;
                {
                    KTableFile table(path.c_str(), source.separator, false);
                    PutCells(part, table);
                }
                if (source.separator == ',') {
                    LoadCsv(path.c_str(), kWideColumns, append(wideRecords), { .clearFirst = true });
                    part << "records " << wideRecords.Count() << '\n';
                    for (const WideInfo* record : wideRecords)
                        PutRecord(part, *record);
                    LoadCsv(path.c_str(), kPureColumns, append(pureRecords),
                            { .clearFirst = true, .rowFilter = [](const WideInfo& r) { return r.id % 7 != 0; } });
                    part << "pure records " << pureRecords.Count() << '\n';
                    for (const WideInfo* record : pureRecords)
                        PutRecord(part, *record);
                }
                KArray<uint8_t> tbl;
                EXPECT_TRUE(LoadFileBytes((path + ".tbl").c_str(), tbl, false));
                part << "tbl " << tbl.Count() << ' '
                     << Fnv(std::string(reinterpret_cast<const char*>(tbl.Data()), size_t(tbl.Count()))) << '\n';
                out << "== " << source.name << " from " << form << '\n';
                if (part.str() == fromCsv)
                    out << "as from csv\n";
                else if (source.inFull)
                    out << part.str();
                else
                    out << "digest " << Fnv(part.str()) << " of " << part.str().size() << " bytes\n";
                fromCsv = part.str();
            }
        }
        return out.str();
    }
};

TEST_F(TableLoadDump, EveryCellAndRecordAsCheckedIn)
{
    std::string path = std::string(TEST_FIXTURES_DIR) + "/TableLoadDump.txt";
    std::string dump = Dump();
    if (getenv("TALVOR_WRITE_TABLE_DUMP")) {
        std::ofstream(path, std::ios::binary) << dump;
        GTEST_SKIP() << "dump written to " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Compared line by line, so that a difference names its place.
    std::istringstream got(dump);
    std::istringstream want(expected);
    std::string gotLine;
    std::string wantLine;
    int32_t line = 0;
    while (std::getline(want, wantLine)) {
        ++line;
        ASSERT_TRUE(std::getline(got, gotLine)) << "dump ends early at line " << line;
        ASSERT_EQ(gotLine, wantLine) << "line " << line;
    }
    EXPECT_FALSE(std::getline(got, gotLine)) << "dump runs past line " << line;
}

} // namespace
