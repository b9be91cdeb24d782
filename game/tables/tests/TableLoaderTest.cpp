/*
 * Runs LoadCsv on small tables written to a temporary folder and compares the records with values
 * worked out by hand. A column list says how each cell becomes a member, and a filing such as
 * append or intoSlot says where the finished record goes. SampleInfo exercises the conversions and
 * PairInfo the filings and options. PureReadInfo serves the large tables, where rows may be read
 * on the work team and must still come out in table order.
 */
#include "TableLoader.h"

#include "KEnumNames.h"
#include "KObjectManager.h"
#include "KTableFileImage.h"
#include "TableTestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

// A bare KObject subclass that gives object<LoaderTestIcon> a class to look up.
class LoaderTestIcon : public KObject {
    K_CLASS(LoaderTestIcon, KObject)
};
namespace {
// K_IMPLEMENT_CLASS wants a function that receives the class's KStruct; this class has nothing to
// declare.
void DeclareLoaderTestNothing(KStruct&) { }
} // namespace
K_IMPLEMENT_CLASS(LoaderTestIcon, "Base", DeclareLoaderTestNothing)

namespace {

// The order counts: indexIn stores the position, so "Fly" reads as 2. A name that is not in the
// list, such as "Run", reads as -1.
const char* const kLoaderPoseNames[] = { "Stand", "Sit", "Fly" };
constexpr KEnumNames kLoaderPoses(kLoaderPoseNames);

// One member of each reading.
struct SampleInfo {
    int32_t id { 0 };
    float rate { 0 };
    bool shown { false };
    KString name;
    KName tag;
    // Narrower than the number in its cell: 300 wraps to 300 - 256 = 44.
    uint8_t small { 0 };
    int16_t half { 0 };
    int32_t kind { 0 };
    LoaderTestIcon* icon { nullptr };
    KString desc;
    // A float filled through an integer reading, so 12.9 arrives as 12.0.
    float whole { 0 };
    // Cut toward zero: -3.9 gives -3, where rounding down would give -4.
    int32_t cut { 0 };
    int32_t pose { 0 };
    KArray<int32_t> ids;
    int32_t twice { 0 };
    int32_t lvl[3] {};
    int32_t doubled { 0 };
};

// Looks at nothing but its own cell and writes nothing but out. That lets the same function serve
// under custom and under customPure below.
void ReadTwice(const TableCell& cell, int32_t& out)
{
    out = 2 * cell.Int();
}

// Untagged columns take their conversion from the member's type; a tag in third place overrides
// it. The numbered entry counts its names from 1 but fills the array from 0, so "lvl1" goes to
// lvl[0] and "lvl3" to lvl[2].
constexpr auto kSampleColumns = columns<SampleInfo>(
    col("id", &SampleInfo::id),
    col("rate", &SampleInfo::rate),
    col("shown", &SampleInfo::shown),
    col("name", &SampleInfo::name),
    col("tag", &SampleInfo::tag),
    col("small", &SampleInfo::small),
    col("half", &SampleInfo::half),
    col("kind", &SampleInfo::kind, enum_),
    col("icon", &SampleInfo::icon, object<LoaderTestIcon>),
    col("desc", &SampleInfo::desc, unquoted),
    col("whole", &SampleInfo::whole, intAsReal),
    col("cut", &SampleInfo::cut, realTrunc),
    col("pose", &SampleInfo::pose, indexIn(kLoaderPoses)),
    col("ids", &SampleInfo::ids, list(ParseIntItems)),
    col("twice", &SampleInfo::twice, custom(ReadTwice)),
    numbered("lvl%d", 1, &SampleInfo::lvl));

// The rows of the first test follow this order, cell by cell; a column added here needs a cell at
// the same place in them.
const std::string kSampleHeader =
    "id,rate,shown,name,tag,small,half,kind,icon,desc,whole,cut,pose,ids,twice,lvl1,lvl2,lvl3";

// Keys and values for the filing tests.
struct PairInfo {
    int32_t key { 0 };
    int32_t value { 0 };
};
constexpr auto kPairColumns = columns<PairInfo>(col("key", &PairInfo::key), col("value", &PairInfo::value));

class LoadCsvTest : public TableTest {};

TEST_F(LoadCsvTest, EachMemberIsReadAsItsTypeOrTagSays)
{
    // The class has to be known before FinishClassRegistry, and the registry finished before an
    // object of the class is created.
    LoaderTestIcon::StaticClass();
    FinishClassRegistry();
    KObject* icon = CreateObject(&LoaderTestIcon::StaticClass(), "LoaderIcon", nullptr, nullptr);
    ASSERT_NE(icon, nullptr);
    // The first row gives every column a cell. The second holds unreadable or unknown values and
    // ends after pose, so ids, twice and the three lvl columns have no cell at all.
    std::string path = Csv("sample", {
        kSampleHeader,
        "7,2.5,TRUE,\xC4\xE3\xBA\xC3,Sword,300,-1,AE_IsOnline,none.LoaderIcon,\"say \"\"hi\"\"\",12.9,-3.9,Fly,1;;3,21,4,5,6",
        "x,,1,,,,,Nope,none.Missing,,,,Run",
    });
    RecordList<SampleInfo> list;
    EXPECT_EQ(LoadCsv(path.c_str(), kSampleColumns, append(list)), 2);
    ASSERT_EQ(list.Count(), 2);

    const SampleInfo& a = *list[0];
    EXPECT_EQ(a.id, 7);
    EXPECT_EQ(a.rate, 2.5f);
    EXPECT_TRUE(a.shown);
    EXPECT_STREQ(a.name.Text(), "\xC4\xE3\xBA\xC3");
    EXPECT_STREQ(a.tag.Text(), "Sword");
    EXPECT_EQ(a.small, 44);
    EXPECT_EQ(a.half, -1);
    EXPECT_EQ(a.kind, FindEnumValue("AE_IsOnline"));
    EXPECT_EQ(a.icon, icon);
    // The outer quotes go and each doubled quote inside becomes one.
    EXPECT_STREQ(a.desc.Text(), "say \"hi\"");
    EXPECT_EQ(a.whole, 12.0f);
    EXPECT_EQ(a.cut, -3);
    EXPECT_EQ(a.pose, 2);
    EXPECT_EQ(a.ids.Count(), 3);
    // The empty item in "1;;3" keeps its place as 0 instead of being dropped, hence three items.
    EXPECT_EQ(a.ids[1], 0);
    EXPECT_EQ(a.twice, 42);
    EXPECT_EQ(a.lvl[0], 4);
    EXPECT_EQ(a.lvl[2], 6);

    // Empty and malformed cells read as the empty values; the row still counts.
    const SampleInfo& b = *list[1];
    EXPECT_EQ(b.id, 0);
    // The cell holds "1", which does not read as true; the first row's "TRUE" does.
    EXPECT_FALSE(b.shown);
    EXPECT_EQ(b.tag.Index(), 0);
    EXPECT_EQ(b.kind, 0);
    EXPECT_EQ(b.icon, nullptr);
    EXPECT_EQ(b.pose, -1);
    EXPECT_EQ(b.ids.Count(), 0);
    // This row ended before the lvl columns, which reads like an empty cell.
    EXPECT_EQ(b.lvl[1], 0);
    // Made with CreateObject and not with MakeObject, so TearDown does not know of the object and
    // the test deletes it itself.
    DeleteObject(icon, ClearReferences::No, RemoveFromPackage::Yes);
}

// A name new to the name table gets a higher index than those before it, so the indexes show which
// cell was read first. The file has column a before b, the column list b before a; the smaller
// index of second shows that the list decides. Both names must be unused elsewhere, or their
// indexes would say nothing about this load.
TEST_F(LoadCsvTest, ColumnOrderIsReadOrder)
{
    struct TwoNames {
        KName second;
        KName first;
    };
    static constexpr auto kColumns = columns<TwoNames>(col("b", &TwoNames::second), col("a", &TwoNames::first));
    RecordList<TwoNames> list;
    LoadCsv(Csv("names", { "a,b", "LoaderFirstColumn,LoaderSecondColumn" }).c_str(), kColumns, append(list));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_LT(list[0]->second.Index(), list[0]->first.Index());
}

// A missing file gives 0 and leaves the list as it was. A missing column is milder: the row is
// still filed, with 0 in the member that has no cell.
TEST_F(LoadCsvTest, MissingFileOrColumnGivesNothingOrEmptyValues)
{
    RecordList<PairInfo> list;
    EXPECT_EQ(LoadCsv(folder.Path("absent").c_str(), kPairColumns, append(list)), 0);
    EXPECT_EQ(list.Count(), 0);
    LoadCsv(Csv("nokey", { "value", "5" }).c_str(), kPairColumns, append(list));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->key, 0);
    EXPECT_EQ(list[0]->value, 5);
}

TEST_F(LoadCsvTest, FilingsSayWhichRowWins)
{
    // Key 3 comes twice with different values, so the value found tells which row won. 70000 and
    // -1 are keys that a map takes and the slots refuse.
    std::string path = Csv("pairs", { "key,value", "3,1", "1,2", "3,3", "70000,4", "-1,5" });
    IntMap<PairInfo*> last;
    IntMap<PairInfo*> first;
    GuidSlots<PairInfo> slots;
    RecordList<PairInfo> rows;
    IntMap<int32_t> values;
    LoadCsv(path.c_str(), kPairColumns, setLastWins(last, &PairInfo::key));
    LoadCsv(path.c_str(), kPairColumns, firstWins(first, &PairInfo::key));
    // Counts the rows filed, not the slots filled: both rows of key 3 and the one of key 1 make 3,
    // though only two slots are in use.
    EXPECT_EQ(LoadCsv(path.c_str(), kPairColumns, intoSlot(slots, &PairInfo::key)), 3);
    LoadCsv(path.c_str(), kPairColumns, atRow(rows));
    // With a second member named, the map holds that member's value instead of a pointer to the
    // record.
    LoadCsv(path.c_str(), kPairColumns, setLastWins(values, &PairInfo::key, &PairInfo::value));

    EXPECT_EQ(last.find(3)->value, 3);
    EXPECT_EQ(first.find(3)->value, 1);
    // Five rows, but key 3 is there twice.
    EXPECT_EQ(first.Count(), 4);
    EXPECT_EQ(slots.at(3)->value, 3);
    EXPECT_EQ(slots.at(Low16(-1)), nullptr);   // keys outside the slots were skipped
    // 70000 - 65536 = 4464: a filing that cut the key to 16 bits first would have left the row in
    // that slot.
    EXPECT_EQ(slots.at(Low16(70000)), nullptr);
    ASSERT_EQ(rows.Count(), 5);
    EXPECT_EQ(rows[4]->value, 5);
    EXPECT_EQ(values.find(3), 3);
    EXPECT_EQ(values.find(70000), 4);
}

TEST_F(LoadCsvTest, ListFilingsKeepEveryRowOfAKey)
{
    // Each row tests a border: 25 is one past the last of the 25 lists, -1 lies before the first,
    // and (3, 3) fits the grid's 4 keys but not its 3 values, 0 to 2.
    std::string path = Csv("lists", { "key,value", "3,1", "1,2", "3,3", "25,4", "-1,5" });
    ListsByGuid<PairInfo, 25> lists;
    Grouping<int32_t, PairInfo> groups;
    FixedGrid<PairInfo, 4, 3> grid;
    EXPECT_EQ(LoadCsv(path.c_str(), kPairColumns, intoList(lists, &PairInfo::key)), 3);
    LoadCsv(path.c_str(), kPairColumns, appendToList(groups, &PairInfo::key));
    EXPECT_EQ(LoadCsv(path.c_str(), kPairColumns, intoGrid(grid, &PairInfo::key, &PairInfo::value)), 2);

    ASSERT_NE(lists.at(3), nullptr);
    EXPECT_EQ(lists.at(3)->Count(), 2);
    EXPECT_EQ((*lists.at(3))[1]->value, 3);
    // A key out of range gives null, while a key in range without rows, as 0 below, gives an empty
    // list. Callers have to tell the two apart.
    EXPECT_EQ(lists.at(25), nullptr);
    EXPECT_EQ(lists.at(0)->Count(), 0);

    EXPECT_EQ(groups.Keys().Count(), 4);
    // Keys stand in the order of their first row, not sorted: 3 comes before 1.
    EXPECT_EQ(groups.Keys()[0], 3);
    EXPECT_EQ(groups.Keys()[1], 1);
    EXPECT_EQ(groups.find(3)->Count(), 2);
    EXPECT_EQ(groups.find(7), nullptr);

    EXPECT_EQ(grid.at(3, 1)->value, 1);    // (3, 3) and (25, 4) fall outside
    EXPECT_EQ(grid.at(1, 2)->value, 2);
    EXPECT_EQ(grid.at(3, 3), nullptr);
    EXPECT_EQ(grid.at(-1, 0), nullptr);
}

TEST_F(LoadCsvTest, OptionsClearFilterDeriveAndSeparator)
{
    RecordList<PairInfo> list;
    LoadCsv(Csv("one", { "key,value", "1,1" }).c_str(), kPairColumns, append(list));
    LoadCsv(Csv("two", { "key,value", "2,2" }).c_str(), kPairColumns, append(list));
    EXPECT_EQ(list.Count(), 2);   // adds without clearing
    // clearFirst drops the two records from before, the filter refuses "4,0", and derive turns the
    // remaining 3 into 30.
    LoadCsv(Csv("three", { "key,value", "3,3", "4,0" }).c_str(), kPairColumns, append(list),
            { .clearFirst = true,
              .rowFilter = [](const PairInfo& p) { return p.value != 0; },
              .derive = [](PairInfo& p) { p.value *= 10; } });
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->value, 30);

    RecordList<PairInfo> starred;
    // With '*' between cells the comma is plain text: the cells are "5" and "6,7", and the integer
    // reading of the second stops at the comma with 6.
    LoadCsv(Csv("star", { "key*value", "5*6,7" }).c_str(), kPairColumns, append(starred), { .separator = '*' });
    ASSERT_EQ(starred.Count(), 1);
    EXPECT_EQ(starred[0]->value, 6);
}

TEST_F(LoadCsvTest, RecordUsedWritesTheReducedCopyAfterTheLastRow)
{
    std::string path = Csv("items", { "key,unused,value", "1,x,2" });
    RecordList<PairInfo> list;
    LoadCsv(path.c_str(), kPairColumns, append(list), { .recordUsed = true });
    // The copy keeps the columns that kPairColumns names, so "unused" is gone, and puts a
    // separator behind the last cell of every line.
    EXPECT_EQ(folder.Read("itemstemp.csv"), "key,value,\r\n1,2,\r\n");
    EXPECT_TRUE(std::filesystem::exists(folder.Path("items.tbl")));
}

// A reader that reads only its cell may read the rows of a large table on
// the work team: the records come out as the row-by-row reading gives them.
struct PureReadInfo {
    int32_t key { 0 };
    int32_t twice { 0 };
    int32_t cells[6] {};
};
// Differs from kPureReadColumns in the tag of twice alone, so a difference between their records
// comes from the way of reading.
constexpr auto kInOrderReadColumns = columns<PureReadInfo>(
    col("key", &PureReadInfo::key), col("twice", &PureReadInfo::twice, custom(ReadTwice)), numbered("c%d", 0, &PureReadInfo::cells));
constexpr auto kPureReadColumns = columns<PureReadInfo>(col("key", &PureReadInfo::key),
                                                col("twice", &PureReadInfo::twice, customPure(ReadTwice)),
                                                numbered("c%d", 0, &PureReadInfo::cells));
// One custom column is enough to bind the whole list to row order. If both lists had the same
// setting, the comparison below would test one path against itself.
static_assert(!decltype(kInOrderReadColumns)::kAnyOrder && decltype(kPureReadColumns)::kAnyOrder);

// The rows the pure readers read: a key, a number and six cells, every fifth
// row with a separator behind its last cell.
std::string PureReadText(int32_t rows)
{
    std::string text = "key,twice,c0,c1,c2,c3,c4,c5\r\n";
    for (int32_t row = 0; row < rows; ++row) {
        // The second number runs from -400 to 576 and starts again at row 977, so negative and
        // positive numbers of different lengths occur.
        text += std::to_string(row) + "," + std::to_string(row % 977 - 400);
        // Steps of 7 for six cells leave no number in two rows: row 1 holds 7 to 12, row 2 holds
        // 14 to 19. A cell taken from the wrong row therefore shows.
        for (int32_t column = 0; column < 6; ++column)
            text += "," + std::to_string(row * 7 + column);
        text += row % 5 ? "\r\n" : ",\r\n";
    }
    return text;
}

TEST_F(LoadCsvTest, PureCustomReadersGiveTheRowByRowRecords)
{
    // Rows enough that the pure reading goes to the team.
    constexpr int32_t kRows = 12000;
    // Stops the build if the threshold rises above this table, instead of letting the test pass
    // without using the team.
    static_assert(int64_t(kRows) * decltype(kPureReadColumns)::kWidth >= kCellsOnTeamFrom);
    std::string text = PureReadText(kRows);
    std::string path = File("pure.csv", text);
    // File returns the path with its extension, but LoadCsv wants it without; 4 is the length of
    // ".csv".
    path.resize(path.size() - 4);
    RecordList<PureReadInfo> inOrder;
    RecordList<PureReadInfo> pure;
    EXPECT_EQ(LoadCsv(path.c_str(), kInOrderReadColumns, append(inOrder)), kRows);
    EXPECT_EQ(LoadCsv(path.c_str(), kPureReadColumns, append(pure)), kRows);
    ASSERT_EQ(pure.Count(), kRows);
    for (int32_t row = 0; row < kRows; ++row) {
        ASSERT_EQ(pure[row]->key, row);
        EXPECT_EQ(pure[row]->twice, inOrder[row]->twice) << row;
        // Checked against the formula too, since an error common to both ways of reading would
        // pass the comparison above.
        EXPECT_EQ(pure[row]->twice, 2 * (row % 977 - 400)) << row;
        for (int32_t column = 0; column < 6; ++column)
            EXPECT_EQ(pure[row]->cells[column], row * 7 + column) << row;
    }
}

// A helper held up in a part of the table: the loading thread cuts that
// part itself and the rows begin on the same job.
void HoldHelpersAWhile(int32_t part)
{
    // Parts 0, 2, 4 and so on wait while the odd ones begin at once, so the parts do not simply
    // finish in their order.
    if (part % 2 == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST_F(LoadCsvTest, RowsOfALargeTblAsWhenAHelperIsHeldUp)
{
    constexpr int32_t kRows = 40000;
    std::string text = PureReadText(kRows);
    std::string path = File("held.csv", text);
    path.resize(path.size() - 4);
    RecordList<PureReadInfo> first;
    RecordList<PureReadInfo> held;
    // From the CSV, then from the ".tbl" it wrote, in parts.
    EXPECT_EQ(LoadCsv(path.c_str(), kPureReadColumns, append(first)), kRows);
    // Fails if the written file is 1 MiB or less, so the test cannot go on unnoticed with a small
    // table.
    ASSERT_GT(std::filesystem::file_size(path + ".tbl"), 1u << 20);
    gHelperBeginsTablePart = HoldHelpersAWhile;
    EXPECT_EQ(LoadCsv(path.c_str(), kPureReadColumns, append(held)), kRows);
    // The hook is global and is taken back before the next ASSERT, which would leave the test
    // early and keep it set for later ones.
    gHelperBeginsTablePart = nullptr;
    ASSERT_EQ(held.Count(), kRows);
    for (int32_t row = 0; row < kRows; ++row) {
        ASSERT_EQ(held[row]->key, row);
        ASSERT_EQ(held[row]->twice, first[row]->twice) << row;
        for (int32_t column = 0; column < 6; ++column)
            ASSERT_EQ(held[row]->cells[column], row * 7 + column) << row;
    }
}

TEST_F(LoadCsvTest, AppendAlsoIndexesTheKeptRecords)
{
    RecordList<PairInfo> all;
    // Holds pointers to records that all owns. Declared after all, it is destroyed first and never
    // outlives them.
    RecordList<PairInfo, RecordOwnership::Borrowed> kept;
    std::string path = Csv("also", { "key,value", "1,0", "2,5", "3,0", "4,7" });
    auto hasValue = [](const PairInfo& p) { return p.value != 0; };
    // Returns the number of rows read, not of those kept. The plus sign turns the lambda into a
    // plain function pointer.
    EXPECT_EQ(LoadCsv(path.c_str(), kPairColumns, appendAlso(all, kept, +hasValue)), 4);
    ASSERT_EQ(kept.Count(), 2);
    // Compares pointers: kept refers to the same record, not to a copy.
    EXPECT_EQ(kept[0], all[1]);
    EXPECT_EQ(kept[1], all[3]);
    // Clearing empties the index before the records it points at go.
    LoadCsv(path.c_str(), kPairColumns, appendAlso(all, kept, +hasValue), { .clearFirst = true });
    // Without the clearing these would be 8 and 4.
    EXPECT_EQ(all.Count(), 4);
    EXPECT_EQ(kept.Count(), 2);
}

} // namespace
