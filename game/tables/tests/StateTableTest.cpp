/*
 * Loads state rows into StateInfoSlots, a global array with one slot for each guid from 0 to
 * 65535, and reads them back through GetStateInfo. The first load makes the slots, rows fill some
 * of them, and FreeStateTable empties them but keeps the array at its full length. A lookup gives
 * null for a guid without a row at each of these stages. Cells can also name textures and
 * geometries, which have to exist before the load that looks for them.
 */
#include "StateTable.h"

#include "EnumNameTable.h"
#include "KGeom.h"
#include "KTexture.h"
#include "TableTestFolder.h"

namespace {

class StateTable : public DisplayTableTest {
protected:
    // Back to the state before the first load: no slots at all.
    void FreeTables() override { StateInfoSlots.clearAndFree(); }
    void Load(std::initializer_list<std::string> lines) { LoadStateTable(Csv("state", lines).c_str()); }
};

const char* const kStateHeader = "guid,cl_name,cl_desc,buff,state_type,can_remove,class,immune,icon,cl_eff0,"
                                 "stateAnim,cl_eff_bone0,cl_eff1,cl_eff_bone1,cl_eff_loop";

TEST_F(StateTable, GuidsFindTheirSlotsWithinBounds)
{
    for (uint32_t guid : { 0u, 12u, 65535u })
        EXPECT_EQ(GetStateInfo(guid), nullptr) << "before the load: " << guid;

    // Cut to 16 bits, 65536 would be guid 0 and -1 would be 65535. Their rows come after the
    // proper ones, so a store in the wrong slot would replace "zero" or "last" and show below.
    Load({ "guid,cl_name", "0,zero", "65535,last", "65536,past", "-1,below", "12,first", "12,second" });
    EXPECT_EQ(StateInfoSlots.Count(), 65536);
    ASSERT_NE(GetStateInfo(0), nullptr);
    // 65536 and -1 have no slot: slots 0 and 65535 keep their own rows.
    EXPECT_STREQ(GetStateInfo(0)->cl_name.Text(), "zero");
    ASSERT_NE(GetStateInfo(65535), nullptr);
    EXPECT_STREQ(GetStateInfo(65535)->cl_name.Text(), "last");
    EXPECT_STREQ(GetStateInfo(12)->cl_name.Text(), "second");
    EXPECT_EQ(GetStateInfo(65536), nullptr);
    EXPECT_EQ(GetStateInfo(uint32_t(-1)), nullptr);
    EXPECT_EQ(GetStateInfo(5), nullptr);

    FreeStateTable();
    EXPECT_EQ(StateInfoSlots.Count(), 65536);
    for (uint32_t guid : { 0u, 12u, 65535u })
        EXPECT_EQ(GetStateInfo(guid), nullptr) << "after the free: " << guid;
}

TEST_F(StateTable, CellsFillTheRecordAndEachEffectTakesOneReference)
{
    KTexture* icon = MakeObject<KTexture>("StateIcon");
    KGeom* flame = MakeObject<KGeom>("StateFlame");
    KGeom* ring = MakeObject<KGeom>("StateRing");
    // Cells belong to the header's columns by position, so a column added there shifts both rows.
    // Row 7 fills every column and spells true in three ways; row 8 has blanks and values of the
    // wrong kind.
    Load({ kStateHeader,
           "7,\xD1\xA3\xD4\xCE,dizzy,TRUE,3,True,4,AE_IsBlock,none.StateIcon,none.StateFlame,Stun,Bip01 Head,"
           "none.StateRing,Bip01 Spine,true",
           "8,plain,,yes,,1,,Unknown_Name,none.StateFlame,,,,none.StateFlame,,false" });
    const StateInfo* stun = GetStateInfo(7);
    ASSERT_NE(stun, nullptr);
    EXPECT_EQ(stun->guid, 7);
    EXPECT_STREQ(stun->cl_name.Text(), "\xD1\xA3\xD4\xCE");
    EXPECT_STREQ(stun->cl_desc.Text(), "dizzy");
    EXPECT_TRUE(stun->buff);
    EXPECT_EQ(stun->state_type, 3);
    EXPECT_TRUE(stun->can_remove);
    EXPECT_EQ(stun->class_, 4);
    EXPECT_EQ(stun->immune, FindEnumValue("AE_IsBlock"));
    // Rules out a match of two zeros, as a name that is not found is stored as 0 (see row 8).
    EXPECT_NE(stun->immune, 0);
    EXPECT_EQ(stun->icon, icon);
    EXPECT_EQ(stun->cl_eff0, flame);
    EXPECT_EQ(stun->stateAnim, KName::FromText("Stun"));
    EXPECT_EQ(stun->cl_eff_bone0, KName::FromText("Bip01 Head"));
    EXPECT_EQ(stun->cl_eff1, ring);
    EXPECT_EQ(stun->cl_eff_bone1, KName::FromText("Bip01 Spine"));
    EXPECT_TRUE(stun->cl_eff_loop);

    const StateInfo* plain = GetStateInfo(8);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->buff) << "'yes' is not true";
    EXPECT_FALSE(plain->can_remove) << "'1' is not true";
    EXPECT_EQ(plain->immune, 0);
    EXPECT_EQ(plain->icon, nullptr) << "a geometry is no icon";
    EXPECT_EQ(plain->cl_eff0, nullptr);
    EXPECT_EQ(plain->stateAnim, KName());
    EXPECT_EQ(plain->cl_eff_bone0, KName());
    // This is flame's second reference, after cl_eff0 of row 7. Row 8 names it as its icon as
    // well, but that cell finds no texture and takes no reference, so the count is 2 and not 3.
    EXPECT_EQ(plain->cl_eff1, flame);
    EXPECT_FALSE(plain->cl_eff_loop);

    // One foreground reference per effect cell that names the geometry;
    // freeing the table gives none back.
    EXPECT_EQ(flame->refCount, 2);
    EXPECT_EQ(ring->refCount, 1);
    FreeStateTable();
    EXPECT_EQ(flame->refCount, 2);
}

TEST_F(StateTable, AMissingFileStillGivesEveryEmptySlot)
{
    // The slots do not depend on rows: without a file the array is still made at its full length.
    LoadStateTable(folder.Path("none").c_str());
    EXPECT_EQ(StateInfoSlots.Count(), 65536);
    EXPECT_EQ(GetStateInfo(0), nullptr);
}

} // namespace
