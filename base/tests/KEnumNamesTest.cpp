/*
 * Checks lists of enum names against tables written out by hand. A constant's value is also its
 * index in its list, so the tests go both ways, from name to index and from index to name, and
 * compare the constants with both. The 256 input key names get tests of their own, because many
 * codes there have only filler names. Lookups that find nothing must answer -1 or the empty name.
 */
#include "KEnumNames.h"

#include "KString.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(KEnumNames, ListsInRegistrationOrderWithTheirCounts)
{
    // A closing Max entry is a real member of its list and counts: IK_MAX is at index 255 of 256.
    // Correct first and last names together with the count catch a name lost or added in between.
    struct Case { const KEnumNames& list; int32_t count; const char* first; const char* last; };
    const Case cases[] = {
        { FS_Names, 3, "FS_Big", "FS_Small" },
        { CAM_Names, 4, "CAM_None", "CAM_Dark" },
        { CPT_Names, 4, "CPT_Perspective", "CPT_OrthYZ" },
        { TLT_Names, 11, "TLT_Default", "TLT_Glass" },
        { TF_Names, 7, "TF_RGBA8", "TF_DXT5" },
        { TC_Names, 2, "TC_Wrap", "TC_Clamp" },
        { PPM_Names, 5, "PPM_None", "PPM_Swimming" },
        { TET_Names, 3, "TET_Point", "TET_Face" },
        { TPT_Names, 8, "TPT_Point", "TPT_Tail" },
        { TBT_Names, 8, "TBT_Normal", "TBT_AlphaMultyiply" },
        { IK_Names, 256, "IK_None", "IK_MAX" },
        { IME_Names, 18, "IME_None", "IME_MAX" },
        { PBT_Names, 3, "PBT_Bright", "PBT_Normal" },
        { CHAT_Names, 12, "CHAT_Yell", "CHAT_Rumour" },
        { SKT_Names, 5, "SKT_None", "SKT_Max" },
        { ESUT_Names, 9, "ESUT_EnemyMonster", "ESUT_Max" },
        { US_Names, 12, "US_Hair0", "US_Back" },
        { FAT_Names, 9, "FAT_LeftTop", "FAT_Center" },
        { FE_Names, 29, "FE_OnLoad", "FE_Max" },
        { EPTT_Names, 5, "EPTT_None", "EPTT_Max" },
        { PT_Names, 3, "PT_Base", "PT_Max" },
        { GST_Names, 13, "GST_TimeUp", "CGST_Max" },
        { NPST_Names, 7, "NPST_NameUp", "NPST_Max" },
        { NPCT_Names, 6, "NPCT_NONE", "NPCT_Max" },
        { RST_Names, 19, "RST_TimeUp", "RST_Max" },
        { CST_Names, 4, "CST_IDUp", "CST_TypeDown" },
        { TAT_Names, 10, "TAT_LeftTop", "TAT_Max" },
        { TST_Names, 11, "TST_Left", "TST_None" },
        { EBT_Names, 6, "EBT_Plain", "EBT_Max" },
        { TP_Names, 5, "TP_SH", "TP_S1" },
        { THP_Names, 3, "THP_0", "THP_2" },
        { TA_Names, 3, "TA_Left", "TA_Center" },
    };
    // Shared by all the lists, so a name must be unique across every list in the table, not just
    // within its own.
    std::set<std::string> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(c.list.Count(), c.count);
        EXPECT_STREQ(c.list.Name(0), c.first);
        EXPECT_STREQ(c.list.Name(c.count - 1), c.last);
        for (int32_t i = 0; i < c.list.Count(); ++i) {
            // A name listed twice could not pass for both of its positions, as a lookup gives one
            // index.
            EXPECT_EQ(c.list.IndexOf(c.list.Name(i)), i);
            EXPECT_TRUE(seen.insert(c.list.Name(i)).second) << c.list.Name(i);
        }
    }
}

TEST(KEnumNames, ConstantsAndNamesAgree)
{
    // The odd spellings are part of the names: a lookup needs "TBT_Multyiply" exactly as written.
    struct Case { const KEnumNames& list; int32_t value; const char* name; };
    const Case cases[] = {
        { TBT_Names, TBT_Multyiply, "TBT_Multyiply" },
        { GST_Names, CGST_Max, "CGST_Max" },
        { FE_Names, FE_OnTimer, "FE_OnTimer" },
        { ESUT_Names, ESUT_Max, "ESUT_Max" },
        { IK_Names, IK_F5, "IK_F5" },
        { IK_Names, IK_MouseWheelDown, "IK_MouseWheelDown" },
        { IK_Names, IK_OEMClear, "IK_OEMClear" },
        { IK_Names, IK_MAX, "IK_MAX" },
        { IK_Names, UK_Unknown10F, "UK_Unknown10F" },
        { IME_Names, IME_SelCandidateIndex, "IME_SelCandidateIndex" },
        { TLT_Names, TLT_Glass, "TLT_Glass" },
        { TC_Names, TC_Clamp, "TC_Clamp" },
    };
    // Paired with cases by position, so a new case needs its number at the same place here. The
    // numbers are written out so that a constant and its list cannot shift together unnoticed.
    const int32_t expected[] = { 3, 12, 20, 8, 116, 237, 254, 255, 239, 16, 10, 1 };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].value, expected[i]) << cases[i].name;
        EXPECT_EQ(cases[i].list.IndexOf(cases[i].name), cases[i].value) << cases[i].name;
        // The same lookup with a KString must agree with the one given plain text.
        EXPECT_EQ(cases[i].list.IndexOf(KString(cases[i].name)), cases[i].value) << cases[i].name;
    }
}

TEST(KEnumNames, InputKeyNamesOfTheUnnamedCodes)
{
    // Filler names normally end in the code as two hex digits: 91 is 5B and 244 is F4. Codes 238
    // and 239 break the pattern with 10E and 10F, and 239 also begins with UK.
    EXPECT_STREQ(IK_Names.Name(5), "IK_Unknown05");
    EXPECT_STREQ(IK_Names.Name(91), "IK_Unknown5B");
    EXPECT_STREQ(IK_Names.Name(244), "IK_UnknownF4");
    EXPECT_STREQ(IK_Names.Name(238), "IK_Unknown10E");
    EXPECT_STREQ(IK_Names.Name(239), "UK_Unknown10F");
    // Neither the IK prefix nor the regular hex form, EF for 239, finds code 239.
    EXPECT_EQ(IK_Names.IndexOf("IK_Unknown10F"), -1);
    EXPECT_EQ(IK_Names.IndexOf("IK_UnknownEF"), -1);
    EXPECT_EQ(IK_LeftMouse, 1);
    EXPECT_EQ(IK_RightMouse, 2);
    // The middle button is 4, not 3, so the mouse buttons are not numbered in one run.
    EXPECT_EQ(IK_MiddleMouse, 4);
    EXPECT_EQ(IK_MouseWheelUp, 236);
}

// The last key of each named range: a name missing or added in a range
// shifts every code after it.
TEST(KEnumNames, InputKeyRangesEndAtTheirCodes)
{
    // The first row to fail shows where a shift began. With one name missing between 91 and 105,
    // the row for 90 still passes and the row for 105 fails. IK_9 at 57 and IK_Z at 90 match the
    // ASCII codes of their characters.
    struct Case { int32_t value; const char* name; };
    const Case cases[] = {
        { 4, "IK_MiddleMouse" }, { 7, "IK_Unknown07" }, { 13, "IK_Enter" }, { 20, "IK_CapsLock" },
        { 27, "IK_Escape" }, { 32, "IK_Space" }, { 40, "IK_Down" }, { 47, "IK_Help" },
        { 57, "IK_9" }, { 64, "IK_Unknown40" }, { 90, "IK_Z" }, { 105, "IK_NumPad9" },
        { 111, "IK_GreySlash" }, { 135, "IK_F24" }, { 143, "IK_Unknown8F" }, { 145, "IK_ScrollLock" },
        { 159, "IK_Unknown9F" }, { 163, "IK_RControl" }, { 184, "IK_UnknownB8" }, { 192, "IK_Tilde" },
        { 197, "IK_Mouse8" }, { 199, "IK_UnknownC7" }, { 215, "IK_Joy16" }, { 218, "IK_UnknownDA" },
        { 222, "IK_SingleQuote" }, { 227, "IK_UnknownE3" }, { 235, "IK_JoySlider2" }, { 243, "IK_JoyR" },
        { 245, "IK_UnknownF5" }, { 246, "IK_Attn" }, { 254, "IK_OEMClear" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(IK_Names.Name(c.value), c.name) << c.value;
    EXPECT_EQ(IK_Names.Count(), 256);
}

TEST(KEnumNames, LookupIsBytewiseAndCaseSensitive)
{
    EXPECT_EQ(TBT_Names.IndexOf("tbt_multyiply"), -1);
    EXPECT_EQ(TBT_Names.IndexOf("TBT_Multiply"), -1);
    EXPECT_EQ(TC_Names.IndexOf("tc_clamp"), -1);
    // A trailing blank is not trimmed, so this is a different name.
    EXPECT_EQ(TC_Names.IndexOf("TC_Clamp "), -1);
    EXPECT_EQ(TC_Names.IndexOf(""), -1);
    EXPECT_EQ(TC_Names.IndexOf(KString()), -1);
    // A null pointer is answered like an unknown name.
    EXPECT_EQ(TC_Names.IndexOf(static_cast<const char*>(nullptr)), -1);
}

TEST(KEnumNames, ValuesOutsideAListHaveTheEmptyName)
{
    // The list has five names, at 0 to 4, so 5 is the first value outside. The value -1 matters as
    // well: the result of a failed IndexOf can go straight to Name and gives empty text, not null.
    for (int32_t value : { 5, 6, -1, INT32_MIN, INT32_MAX }) {
        EXPECT_FALSE(PPM_Names.Contains(value));
        EXPECT_STREQ(PPM_Names.Name(value), "") << value;
    }
    EXPECT_TRUE(PPM_Names.Contains(4));
    // One past IK_MAX, the last entry.
    EXPECT_STREQ(IK_Names.Name(256), "");
}
