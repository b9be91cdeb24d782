/*
 * Checks the tool actors of a unit: what equipping a hand creates, which bone each tool hangs
 * from, when it is hidden and what the unit records as its own. The fixture names six bones and
 * display 0, then each test makes items, equips them and reads the unit's fields back. An equip
 * value carries the item id in its low 16 bits and a level in its high 16 bits, so 0x00020009 is
 * item 9 at level 2. Tests that change toolsDrawn on tools already equipped follow with
 * UpdateToolAttachment, which moves them between sheath and hand.
 */
#include "KProjectile.h"
#include "KUnit.h"
#include "UnitLookTesting.h"

#include <gtest/gtest.h>

namespace {

// An item made with this kind goes to the left hand even when it is equipped as the right-hand
// tool.
constexpr int32_t kBow = 65546;
// A left tool of this kind stays on its sheath bone when the tools are drawn.
constexpr int32_t kQin = 65550;

class UnitToolsTest : public UnitLookTest {
protected:
    void SetUp() override
    {
        UnitLookTest::SetUp();
        display = &Display(0);
        unit->rToolBone = N("rhand");
        unit->lToolBone = N("lhand");
        unit->rToolHookBone = N("rhook");
        unit->lToolHookBone = N("lhook");
        unit->dhToolHookBone0 = N("back0");
        unit->dhToolHookBone1 = N("back1");
    }
    void TearDown() override
    {
        // The array holds plain pointers to geometries made through the base fixture, so they are
        // dropped before the base tears down.
        levelEffects.Empty();
        UnitLookTest::TearDown();
    }

    // Item levels 0 to 7, with effects at 3 and 7 only.
    void GiveLevelEffects()
    {
        // Eight entries make 7 the highest usable level; a value carrying level 8 is the first one
        // past the end.
        levelEffects.Resize(8);
        levelEffects[3] = Geom<KParticleSys>("level3");
        levelEffects[7] = Geom<KParticleSys>("level7");
        GetUnitEnvironment().itemLevelEffects = &levelEffects;
    }

    // "" is no bone.
    static KName Bone(const char* text) { return *text ? N(text) : KName(); }

    UnitDispInfo* display { nullptr };
    KArray<KGeom*> levelEffects;
};

TEST_F(UnitToolsTest, AToolShowsItsGeometryMaterialAndItemEffectOnTheSheath)
{
    ItemInfo& sword = Tool(7);
    KMaterial* shine = Material();
    sword.cl_geom_mat = shine;
    sword.effect_geom = Geom<KGeom>("glow");
    unit->SetEquipRItem(7, 0, false);
    ASSERT_NE(unit->rightTool, nullptr);
    EXPECT_EQ(unit->rightTool->geom, sword.cl_geom);
    EXPECT_EQ(unit->rightTool->parent, unit);
    EXPECT_EQ(unit->rightTool->attachBone, N("rhook"));
    ASSERT_EQ(unit->rightTool->skins.Count(), 1);
    EXPECT_EQ(unit->rightTool->skins[0], shine);
    ASSERT_NE(unit->rightItemEffect, nullptr);
    EXPECT_EQ(unit->rightItemEffect->geom, sword.effect_geom);
    EXPECT_EQ(unit->rightItemEffect->attachBone, N("rhook"));
    EXPECT_EQ(unit->rightToolItem, &sword);
    EXPECT_EQ(unit->ownRightTool, 7u);

    // A new tool replaces all three actors; guid 0 empties the hand.
    unit->SetEquipRItem(0, 0, false);
    EXPECT_EQ(unit->rightTool, nullptr);
    EXPECT_EQ(unit->rightItemEffect, nullptr);
    EXPECT_EQ(unit->rightToolItem, nullptr);
    // A count of zero shows that the old actors were detached from the unit, not just that its
    // pointers were cleared.
    EXPECT_EQ(unit->children.Count(), 0);
}

TEST_F(UnitToolsTest, ARightHandBowIsHeldInTheLeftAndRecordedThere)
{
    Tool(9, kBow);
    Tool(7);
    // Both own fields keep the whole value, level included, although only the left hand gets an
    // actor.
    unit->SetEquipRItem(0x00020009, 0, false);
    EXPECT_EQ(unit->rightTool, nullptr);
    EXPECT_EQ(unit->rightToolItem, nullptr);
    ASSERT_NE(unit->leftTool, nullptr);
    EXPECT_EQ(unit->leftHoldsBow, 1);
    EXPECT_EQ(unit->ownLeftTool, 0x00020009u);
    EXPECT_EQ(unit->ownRightTool, 0x00020009u);

    // Another right-hand tool empties the left hand.
    unit->SetEquipRItem(7, 0, false);
    EXPECT_NE(unit->rightTool, nullptr);
    EXPECT_EQ(unit->leftTool, nullptr);
    EXPECT_EQ(unit->leftHoldsBow, 0);
    EXPECT_EQ(unit->ownLeftTool, 0u);

    // So does emptying the right hand.
    unit->SetEquipRItem(9, 0, false);
    EXPECT_NE(unit->leftTool, nullptr);
    unit->SetEquipRItem(0, 0, false);
    EXPECT_EQ(unit->leftTool, nullptr);
    EXPECT_EQ(unit->leftHoldsBow, 0);
}

TEST_F(UnitToolsTest, DrawnLeftToolsTakeTheLeftPoseExceptAQin)
{
    Tool(5);
    Tool(6, kQin);
    struct Case {
        uint32_t item;
        bool drawn;
        const char* bone;
        bool posed;
    };
    const Case cases[] = {
        { 5, true, "lhand", true }, { 5, false, "lhook", false }, { 6, true, "lhook", false }, { 6, false, "lhook", false },
    };
    for (const Case& c : cases) {
        // Each case equips with the tools sheathed, so the bone checked below results from
        // UpdateToolAttachment and not from a state left by the case before.
        unit->toolsDrawn = 0;
        unit->SetEquipLItem(c.item, 0, false);
        ASSERT_NE(unit->leftTool, nullptr);
        unit->toolsDrawn = c.drawn;
        unit->UpdateToolAttachment();
        const KActor& tool = *unit->leftTool;
        EXPECT_EQ(tool.attachBone, N(c.bone)) << c.item << " " << c.drawn;
        if (c.posed) {
            EXPECT_EQ(tool.attachRotation.pitch, -16384);
            EXPECT_EQ(tool.attachRotation.yaw, -4096);
            EXPECT_EQ(tool.attachRotation.roll, 0);
            EXPECT_FLOAT_EQ(tool.attachLocation.y, -0.02f);
            EXPECT_EQ(tool.attachLocation.x + tool.attachLocation.z, 0);
            EXPECT_FLOAT_EQ(tool.attachBoneFraction, 0.1f);
        } else {
            EXPECT_EQ(tool.attachRotation.pitch + tool.attachRotation.yaw, 0) << c.item;
            EXPECT_EQ(tool.attachLocation.y, 0) << c.item;
            EXPECT_EQ(tool.attachBoneFraction, 0) << c.item;
        }
    }
}

TEST_F(UnitToolsTest, SheathedToolsHangWhereTheItemSays)
{
    struct Case {
        int32_t hook;
        const char* right;
        const char* left;
    };
    // THP_0 uses each side's own hook, while THP_1 and THP_2 name back bones that both hands
    // share. A hook of -1 attaches to no bone, yet the tool is still created.
    const Case cases[] = {
        { THP_0, "rhook", "lhook" }, { THP_1, "back0", "back0" }, { THP_2, "back1", "back1" }, { -1, "", "" },
    };
    // The guid is raised before use, so the cases make items 21 to 24 and none reuses a record
    // whose hook was already set.
    int32_t guid = 20;
    for (const Case& c : cases) {
        Tool(++guid).cl_hooktoback = c.hook;
        unit->SetEquipRItem(guid, 0, false);
        unit->SetEquipLItem(guid, 0, false);
        EXPECT_EQ(unit->rightTool->attachBone, Bone(c.right)) << c.hook;
        EXPECT_EQ(unit->leftTool->attachBone, Bone(c.left)) << c.hook;
        // Once drawn, the item's hook no longer matters: even the -1 case ends up in the hands.
        unit->toolsDrawn = 1;
        unit->UpdateToolAttachment();
        EXPECT_EQ(unit->rightTool->attachBone, N("rhand")) << c.hook;
        EXPECT_EQ(unit->leftTool->attachBone, N("lhand")) << c.hook;
        // Sheathes again, because the next case expects its freshly equipped tools on the hooks.
        unit->toolsDrawn = 0;
    }
}

TEST_F(UnitToolsTest, TheLevelEffectComesFromTheValueOrTheGivenLevel)
{
    GiveLevelEffects();
    ItemInfo& sword = Tool(7);
    sword.cl_geom->emitPoints.Push({ 0, 0, 0 });
    sword.cl_geom->emitPoints.Push({ 0, 0, 4 });
    struct Case {
        uint32_t value;
        int32_t level;
        int32_t effect; // index in levelEffects, -1 for none
    };
    // A given level of 0 falls back to the level in the value: 0x00030007 with 0 picks entry 3,
    // with 7 it picks entry 7. A level of -1 does not fall back and gives no effect. Entries 0 and
    // 5 hold no geometry, and index 8 lies outside the array.
    const Case cases[] = {
        { 0x00030007, 0, 3 }, { 0x00030007, 7, 7 }, { 7, 0, -1 }, { 0x00050007, 0, -1 }, { 0x00080007, 0, -1 },
        { 0x00030007, -1, -1 },
    };
    for (const Case& c : cases) {
        for (bool right : { true, false }) {
            if (right)
                unit->SetEquipRItem(c.value, c.level, false);
            else
                unit->SetEquipLItem(c.value, c.level, false);
            KEffect* effect = right ? unit->rightLevelEffect : unit->leftLevelEffect;
            if (c.effect < 0) {
                EXPECT_EQ(effect, nullptr) << std::hex << c.value << " " << c.level;
                continue;
            }
            ASSERT_NE(effect, nullptr) << std::hex << c.value << " " << c.level;
            EXPECT_EQ(effect->geom, levelEffects[c.effect]);
            EXPECT_EQ(effect->parent, unit);
            EXPECT_EQ(effect->attachBone, N(right ? "rhook" : "lhook"));
            // The directions match the two emit points one to one. The count stays 2 over repeated
            // equips of both hands, so they are not appended again each time.
            EXPECT_EQ(sword.cl_geom->emitDirs.Count(), 2) << "emits from the tool's points";
        }
    }
}

TEST_F(UnitToolsTest, WithoutADisplayThatShowsToolsBothHandsStayEmpty)
{
    Tool(7);
    unit->SetEquipRItem(7, 0, false);
    ASSERT_NE(unit->rightTool, nullptr);
    // The tool already shown must go too: equipping the same value again under the changed display
    // removes the actor instead of keeping it.
    display->show_wp = false;
    unit->SetEquipRItem(7, 0, false);
    unit->SetEquipLItem(7, 0, false);
    EXPECT_EQ(unit->rightTool, nullptr);
    EXPECT_EQ(unit->leftTool, nullptr);
    EXPECT_EQ(unit->ownRightTool, 7u) << "still the unit's own";
    unit->SetInt(IDisplayID, 4);
    // Showing tools on display 0 again must not help, since the unit now names display 4, which
    // this test never sets up.
    display->show_wp = true;
    unit->SetEquipRItem(7, 0, false);
    EXPECT_EQ(unit->rightTool, nullptr);
}

TEST_F(UnitToolsTest, AnItemWithoutGeometryLeavesTheHandEmpty)
{
    Item(3);
    unit->SetEquipLItem(3, 0, false);
    EXPECT_EQ(unit->leftTool, nullptr);
    EXPECT_EQ(unit->leftToolItem, GetItemInfo(3));
    // Item 3 has a record but no geometry, so leftToolItem still pointed to it. Item 44 has no
    // record, which clears the pointer as well.
    unit->SetEquipLItem(44, 0, false);
    EXPECT_EQ(unit->leftTool, nullptr);
    EXPECT_EQ(unit->leftToolItem, nullptr);
}

TEST_F(UnitToolsTest, ToolsAreHiddenInPlayByDisarmingAndTheClientsChoice)
{
    KUnit* player = SpawnUnit();
    units.push_back(player);
    Tool(7);
    UnitEnvironment& env = GetUnitEnvironment();
    struct Case {
        bool inPlay;
        bool isPlayer;
        bool hasPlayer;
        bool disarmed;
        bool hidePlayers;
        bool hidden;
    };
    // In play, disarming hides the tools of the player and of other units, while hidePlayers
    // affects only units other than the player. Without a player unit neither hides anything, as
    // the last row shows.
    const Case cases[] = {
        { false, false, true, true, true, false }, // outside play nothing changes
        { true, true, true, false, true, false },  { true, true, true, true, false, true },
        { true, false, true, false, true, true },  { true, false, true, false, false, false },
        { true, false, true, true, false, true },  { true, false, false, true, true, false },
    };
    for (const Case& c : cases) {
        env.playStateCurrent = c.inPlay;
        env.playerUnit = c.isPlayer ? unit : c.hasPlayer ? player : nullptr;
        client.hidePlayers = c.hidePlayers;
        // UPSF_DisArm is a bit number, not a mask, hence the shift.
        unit->SetInt(IPStateFlags, c.disarmed ? 1 << UPSF_DisArm : 0);
        unit->SetEquipRItem(7, 0, false);
        EXPECT_EQ(unit->rightTool->_isHide, c.hidden)
            << c.inPlay << c.isPlayer << c.hasPlayer << c.disarmed << c.hidePlayers;
    }
    // The last case leaves play running and hidePlayers on, so this checks that the player's own
    // tool stays visible when the hiding is updated without a new equip.
    env.playerUnit = unit;
    unit->SetInt(IPStateFlags, 0);
    unit->UpdateToolHiding();
    EXPECT_FALSE(unit->rightTool->_isHide);
}

TEST_F(UnitToolsTest, HoldingToolsPutsThemInTheHandsUntilTheyAreMoved)
{
    Tool(7);
    Tool(5);
    unit->SetInt(IStateFlags, 1 << USF_ToolHolding);
    // Set before equipping: the tools must go straight to the hands, with no call to
    // UpdateToolAttachment in this test.
    unit->toolsDrawn = 1;
    unit->SetEquipRItem(7, 0, false);
    unit->SetEquipLItem(5, 0, false);
    EXPECT_EQ(unit->rightTool->attachBone, N("rhand"));
    EXPECT_EQ(unit->leftTool->attachBone, N("lhand"));
    EXPECT_EQ(unit->leftTool->attachRotation.pitch, -16384);
}

TEST_F(UnitToolsTest, TheDrawTimerDrawsOnceWithTheSwitchAction)
{
    GiveAnims(unit, { "draw" });
    auto* toolSwitch = MakeAction<KToolSwitchAction>({ "draw", "draw", "draw" });
    unit->toolSwitchAction = toolSwitch;
    unit->drawTimer = 0.5f;
    unit->ToolSwitch();
    EXPECT_EQ(unit->toolsDrawn, 1);
    EXPECT_EQ(unit->actionLayers[2].action, toolSwitch);
    // Clears the layer first, so that an action found there afterwards could only come from the
    // second ToolSwitch.
    unit->StopAllActions();
    unit->ToolSwitch();
    EXPECT_EQ(unit->actionLayers[2].action, nullptr) << "nothing changed: nothing plays";
    unit->geom = nullptr;
}

TEST_F(UnitToolsTest, AForcedLookLeavesTheOwnToolsForTheRestore)
{
    Tool(5);             // shield
    Tool(7);             // sword
    Tool(9, kBow);
    unit->SetEquipLItem(5, 0, false);
    unit->SetEquipRItem(7, 2, false);
    // The forced right tool is a bow, so it takes the left hand and displaces the shield as well
    // as the sword.
    Evil(1).rtool_guid = 9;
    unit->SetInt(IPStateFlags, 1 << UPSF_Evil);
    unit->SetFloat(FCatapultType_C, 1);
    unit->ApplyEvilAppearance();
    EXPECT_EQ(unit->leftToolItem, GetItemInfo(9)) << "the evil bow";
    EXPECT_EQ(unit->rightTool, nullptr);
    // A normal bow equip writes its value into both own fields; the forced one must not, because
    // ReapplyDisplayParts rebuilds the hands from them once the flag is cleared.
    EXPECT_EQ(unit->ownLeftTool, 5u);
    EXPECT_EQ(unit->ownRightTool, 7u);
    EXPECT_EQ(unit->ownRightToolLevel, 2);

    unit->SetInt(IPStateFlags, 0);
    unit->ReapplyDisplayParts();
    EXPECT_EQ(unit->leftToolItem, GetItemInfo(5)) << "the shield is back";
    EXPECT_EQ(unit->rightToolItem, GetItemInfo(7));
}

} // namespace
