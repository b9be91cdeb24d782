// The interface's name lists: each keeps its own order, and a lookup is
// exact, prefix and letter case included.
#include "KEnumNames.h"

#include <gtest/gtest.h>

// Looks up names in the interface's enum lists and checks the index each one returns, and the size
// of each list. The lists share no common order: Right is 2 among the TAT names, 3 among the FAT
// names and 1 among the TST names, so an index from one list means nothing in another.
TEST(InterfaceNameLists, EachListKeepsItsOwnOrder)
{
    struct Case {
        // A reference, so each case reads the shared list itself.
        const KEnumNames& list;
        const char* name;
        int32_t value;
    };
    const Case cases[] = {
        { TAT_Names, "TAT_Right", 2 },
        { FAT_Names, "FAT_Right", 3 },
        { TST_Names, "TST_Right", 1 },
        { FAT_Names, "FAT_Center", 8 },
        { TST_Names, "TST_All", 9 },
        { EPTT_Names, "EPTT_Max", 4 },
        { PT_Names, "PT_Max", 2 },
        { GST_Names, "CGST_Max", 12 },
        { NPST_Names, "NPST_Max", 6 },
        { NPCT_Names, "NPCT_FBPos", 4 },
        { RST_Names, "RST_Max", 18 },
        { CST_Names, "CST_TypeDown", 3 },
        { EBT_Names, "EBT_Password", 4 },
        // Absent: another case, no prefix, another list's prefix.
        { FAT_Names, "fat_Center", -1 },
        { FAT_Names, "Center", -1 },
        { FAT_Names, "TAT_Center", -1 },
        { GST_Names, "GST_Max", -1 },
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.list.IndexOf(test.name), test.value) << test.name;
}

// A Max name is an entry like the others and is counted: EPTT_Max has index 4, so that list holds
// 5 names. Adding a name moves both numbers.
TEST(InterfaceNameLists, CountsOfEveryList)
{
    EXPECT_EQ(FAT_Names.Count(), 9);
    EXPECT_EQ(EPTT_Names.Count(), 5);
    EXPECT_EQ(PT_Names.Count(), 3);
    EXPECT_EQ(GST_Names.Count(), 13);
    EXPECT_EQ(NPST_Names.Count(), 7);
    EXPECT_EQ(NPCT_Names.Count(), 6);
    EXPECT_EQ(RST_Names.Count(), 19);
    EXPECT_EQ(CST_Names.Count(), 4);
    EXPECT_EQ(TAT_Names.Count(), 10);
    EXPECT_EQ(TST_Names.Count(), 11);
    EXPECT_EQ(EBT_Names.Count(), 6);
}
