/*
 * Checks how rows of the unit property table change the global descriptors, which are found
 * through the registered value of a property name. The descriptors exist before any load and their
 * kinds stay fixed; a row overwrites the shown fields of the descriptor it names, or of four
 * neighbours when it names the first part of a composite. Loads never empty them, so the fixture
 * copies the built state back with RestoreUnitPropertyDescs. Attach point names and the bounds of
 * WriteUnitPropertyDesc are checked apart from that, without the global descriptors.
 */
#include "UnitPropTable.h"

#include "EnumNameTable.h"
#include "TableTestFolder.h"
#include "UnitPropertyDescTesting.h"
#include "UnitPropertyDescs.h"

#include <array>
#include <vector>

namespace {

class UnitPropTable : public TableTest {
protected:
    void FreeTables() override { RestoreUnitPropertyDescs(); }
};

// The name has to be a registered one, since its value is used as the index without a check.
const UnitPropertyDesc& Desc(const char* name) { return UnitPropertyDescs()[size_t(FindEnumValue(name))]; }

// The shown fields as one value, for comparing whole descriptors.
struct Shown {
    std::string cl_name;
    bool per;
    bool positive;
    bool is_int;
    float min;
    float max;
    std::string desc;
    // Compares member by member, the floats exactly. The tests therefore use limits that a float
    // holds without rounding, such as -1.5 and 1000.
    bool operator==(const Shown&) const = default;
};
Shown ShownOf(const UnitPropertyDesc& desc)
{
    return { desc.cl_name.Text(), desc.per, desc.positive, desc.is_int, desc.min, desc.max, desc.desc.Text() };
}
Shown ShownOf(const char* name) { return ShownOf(Desc(name)); }
// Of the three flags, positive is the one that starts as true. An empty cell writes false, so a
// row can change a descriptor even where it gives no value.
const Shown kAsBuilt { "", false, true, false, 0.0f, 0.0f, "" };

const char* const kUnitPropHeader = "name,cl_name,per,positive,is_int,min,max,desc";

TEST_F(UnitPropTable, DescriptorsAreBuiltEmptyWithTheirKinds)
{
    ASSERT_EQ(UnitPropertyDescs().size(), size_t(kUnitPropertyDescCount));
    std::array<int32_t, 6> kinds {};
    for (const UnitPropertyDesc& desc : UnitPropertyDescs()) {
        EXPECT_EQ(ShownOf(desc), kAsBuilt);
        // The kind becomes an index into the six counters below, so the test has to stop here if
        // it is out of range.
        ASSERT_GE(desc.kind, UPT_Float);
        ASSERT_LE(desc.kind, UPT_C_P);
        ++kinds[size_t(desc.kind)];
    }
    // The counts add up to 17 + 156 + 4 * 158 = 805 descriptors. The four equal counts at the end
    // are the parts of 158 composites.
    EXPECT_EQ(kinds, (std::array<int32_t, 6> { 17, 156, 158, 158, 158, 158 }));

    const std::pair<const char*, int32_t> named[] = {
        { "INone", UPT_Int }, { "FExp", UPT_Float }, { "FStr_C", UPT_C_C }, { "FStr_P", UPT_C_P },
        { "IEntry", UPT_Int }, { "IMAX", UPT_Int }, { "FHP", UPT_Float }, { "FSpeed_B", UPT_C_B },
    };
    for (const auto& [name, kind] : named)
        EXPECT_EQ(Desc(name).kind, kind) << name;
    // A composite's parts stand together, in order, and nowhere else.
    std::span<UnitPropertyDesc> descs = UnitPropertyDescs();
    for (size_t i = 0; i < descs.size(); ++i) {
        // A part standing outside a composite would be passed over here, but the counts above
        // leave no room for one: the 158 first parts, each followed by its three others, already
        // use up all 158 of every part kind.
        if (descs[i].kind != UPT_C_C)
            continue;
        ASSERT_LT(i + 3, descs.size());
        EXPECT_EQ(descs[i + 1].kind, UPT_C_B) << i;
        EXPECT_EQ(descs[i + 2].kind, UPT_C_D) << i;
        EXPECT_EQ(descs[i + 3].kind, UPT_C_P) << i;
        // Together with the loop's own step this moves on by four, to the descriptor behind the
        // composite.
        i += 3;
    }
}

TEST(AttachPointNames, AnswerTheIndexOfAnExactName)
{
    // The answer is the position in the list. Another case, a trailing blank, a name of the other
    // list, an empty text and null all give -1.
    const std::pair<const char*, int32_t> tool[] = {
        { "TP_SH", 0 }, { "TP_DH0", 1 }, { "TP_DH1", 2 }, { "TP_S0", 3 }, { "TP_S1", 4 },
        { "tp_s1", -1 }, { "", -1 }, { "TP_S1 ", -1 }, { "THP_0", -1 }, { nullptr, -1 },
    };
    for (const auto& [text, index] : tool)
        EXPECT_EQ(ToolPoseNames.IndexOf(text), index) << (text ? text : "null");
    const std::pair<const char*, int32_t> back[] = {
        { "THP_0", 0 }, { "THP_1", 1 }, { "THP_2", 2 }, { "THP_3", -1 }, { "thp_2", -1 }, { "TP_SH", -1 },
    };
    for (const auto& [text, index] : back)
        EXPECT_EQ(HookToBackNames.IndexOf(text), index) << text;
    EXPECT_EQ(ToolPoseNames.Count(), 5);
    EXPECT_EQ(HookToBackNames.Count(), 3);
}

TEST_F(UnitPropTable, TheFirstPartOfACompositeWritesAllFourParts)
{
    // Rows work in file order. FStr_C first fills its four parts, then FStr_B overwrites its own,
    // and because its limit cells are empty the range there goes from -1.5 and 5 back to 0 and 0.
    LoadUnitPropTable(Csv("unitProp", { kUnitPropHeader,
                                        "FStr_C,\xC1\xA6\xC1\xBF,true,false,TRUE,-1.5,5,strength",
                                        "FStr_B,base,,true,,,,", "FExp,exp,true,,,0,1e3,", "ILevel,level,,,true,1,200,lv" })
                          .c_str());
    const Shown str { "\xC1\xA6\xC1\xBF", true, false, true, -1.5f, 5.0f, "strength" };
    EXPECT_EQ(ShownOf("FStr_C"), str);
    EXPECT_EQ(ShownOf("FStr_D"), str);
    EXPECT_EQ(ShownOf("FStr_P"), str);
    // The later FStr_B row changes that part alone.
    EXPECT_EQ(ShownOf("FStr_B"), (Shown { "base", false, true, false, 0.0f, 0.0f, "" }));
    // A plain real and an integer change one descriptor each.
    EXPECT_EQ(ShownOf("FExp"), (Shown { "exp", true, false, false, 0.0f, 1000.0f, "" }));
    EXPECT_EQ(ShownOf("ILevel"), (Shown { "level", false, false, true, 1.0f, 200.0f, "lv" }));
    // INone is in this list because a row with an unknown name would land there; finding it
    // unchanged shows that the four names were recognised.
    for (const char* untouched : { "IClass", "IEvil", "IFirstClsProp", "FDex_C", "INone" })
        EXPECT_EQ(ShownOf(untouched), kAsBuilt) << untouched;
    // Kinds stay as built.
    EXPECT_EQ(Desc("FStr_B").kind, UPT_C_B);
    EXPECT_EQ(Desc("FExp").kind, UPT_Float);
}

TEST_F(UnitPropTable, NamesSelectTheirDescriptorOrNone)
{
    LoadUnitPropTable(Csv("unitProp", { kUnitPropHeader, "IMAX,max", "IArenaCoinWeekly,coin", "INoSuchProperty,unknown",
                                        ",empty", "ILevel,first", "ILevel,second", "UPT_C_P,kind name" })
                          .c_str());
    // The row for IMAX writes nothing. Its name is registered, for otherwise Desc would answer
    // INone here, which the row with the empty name has changed.
    EXPECT_EQ(ShownOf("IMAX"), kAsBuilt);
    EXPECT_STREQ(Desc("IArenaCoinWeekly").cl_name.Text(), "coin");
    EXPECT_EQ(FindEnumValue("IArenaCoinWeekly"), 803);
    // Unregistered and empty names both fall on INone; the later row stands.
    EXPECT_STREQ(UnitPropertyDescs()[0].cl_name.Text(), "empty");
    EXPECT_STREQ(Desc("ILevel").cl_name.Text(), "second");
    // Any registered name counts by its value: UPT_C_P is 5, IProfession's.
    EXPECT_EQ(FindEnumValue("UPT_C_P"), FindEnumValue("IProfession"));
    EXPECT_STREQ(Desc("IProfession").cl_name.Text(), "kind name");
}

TEST_F(UnitPropTable, FlagsAreTrueOnlyForTheWordTrue)
{
    struct Case {
        const char* cell;
        bool value;
    };
    // The comparison ignores case but not blanks, so a leading space is enough to make the flag
    // false.
    const Case cases[] = { { "TRUE", true }, { "true", true }, { "True", true }, { "1", false },
                           { "yes", false }, { "", false }, { " true", false } };
    // Case i is written to the property at i, which lets one load cover them all. None of these
    // names is a composite's first part, so no row spills into the descriptor of another case.
    const char* const rows[] = { "IClass", "ILevel", "IEvil", "IProfession", "IProfContribute", "IFeaturePoint",
                                 "IPropPoint" };
    static_assert(std::size(rows) == std::size(cases));
    std::string text = std::string(kUnitPropHeader) + "\r\n";
    // The same cell goes into per, positive and is_int. The first row reads IClass,,TRUE,TRUE,TRUE
    // and leaves out the limits and the description.
    for (size_t i = 0; i < std::size(cases); ++i)
        text += std::string(rows[i]) + ",," + cases[i].cell + "," + cases[i].cell + "," + cases[i].cell + "\r\n";
    folder.Write("unitProp.csv", text);
    LoadUnitPropTable(folder.Path("unitProp").c_str());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const UnitPropertyDesc& desc = Desc(rows[i]);
        EXPECT_EQ(desc.per, cases[i].value) << cases[i].cell;
        EXPECT_EQ(desc.positive, cases[i].value) << cases[i].cell;
        EXPECT_EQ(desc.is_int, cases[i].value) << cases[i].cell;
    }
}

TEST_F(UnitPropTable, AMissingColumnWritesItsEmptyValue)
{
    // The header decides where a value is read: max stands third here instead of seventh, and the
    // 7 still arrives in it.
    LoadUnitPropTable(Csv("unitProp", { "name,cl_name,max", "IClass,class,7" }).c_str());
    // positive is true when built; a table without the column writes false.
    EXPECT_EQ(ShownOf("IClass"), (Shown { "class", false, false, false, 0.0f, 7.0f, "" }));
}

TEST_F(UnitPropTable, ALaterLoadKeepsWhatItDoesNotName)
{
    LoadUnitPropTable(Csv("first", { kUnitPropHeader, "IClass,class,,true", "FExp,exp,,true" }).c_str());
    LoadUnitPropTable(Csv("second", { kUnitPropHeader, "FExp,experience,,true" }).c_str());
    EXPECT_STREQ(Desc("IClass").cl_name.Text(), "class");
    EXPECT_STREQ(Desc("FExp").cl_name.Text(), "experience");
    // No file: nothing changes.
    LoadUnitPropTable(folder.Path("absent").c_str());
    LoadUnitPropTable("");
    EXPECT_STREQ(Desc("IClass").cl_name.Text(), "class");
    EXPECT_STREQ(Desc("FExp").cl_name.Text(), "experience");
}

TEST(WriteUnitPropertyDesc, ACompositeAtTheEndWritesNothingPastTheDescriptors)
{
    // A composite that starts at index 1 needs the indexes 1 to 4, but the last one here is 3.
    std::vector<UnitPropertyDesc> descs { UnitPropertyDesc(UPT_Int), UnitPropertyDesc(UPT_C_C), UnitPropertyDesc(UPT_C_B),
                                          UnitPropertyDesc(UPT_C_D) };
    UnitPropertyDesc shown;
    shown.cl_name = "part";
    shown.max = 2.0f;
    // Only three parts fit behind index 1: it is written alone.
    WriteUnitPropertyDesc(descs, 1, shown);
    EXPECT_STREQ(descs[1].cl_name.Text(), "part");
    // The kind is not taken over from the shown values; it belongs to the descriptor's place.
    EXPECT_EQ(descs[1].kind, UPT_C_C);
    for (size_t i : { 0, 2, 3 })
        EXPECT_STREQ(descs[i].cl_name.Text(), "") << i;
    // Indexes outside the descriptors write nothing.
    for (int32_t index : { -1, 4, 100 })
        WriteUnitPropertyDesc(descs, index, shown);
    EXPECT_STREQ(descs[0].cl_name.Text(), "");
    EXPECT_STREQ(descs[3].cl_name.Text(), "");
}

} // namespace
