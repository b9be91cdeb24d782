/*
 * Checks how a KUnit's look follows the values stored on it: display, body parts, hat and hair,
 * tools, evil form, movement animations, scale and death. Tests write fields such as IEquipBody or
 * FDeltaScale_C, call the method under test, then read back section names, attachments or sizes.
 * The fixture's display 1 holds parts whose names differ by id, so a single letter from Shown
 * tells which part is on. Part ids the unit owns and sections it shows are checked apart, because
 * hidden or evil states let the two differ. Evil changes are reported through a callback into a
 * static list that the fixture empties around every test.
 */
#include "KUnit.h"
#include "UnitLookTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// A unit that records the mounts it is asked to ride.
class TMountRecordingUnit : public KUnit {
    K_CLASS(TMountRecordingUnit, KUnit)
public:
    // Does not call the base, so no mount is really made and the rider stays as it was. Every
    // request is kept in order, including a guid of 0, while force is dropped.
    void SetMount(uint32_t itemGuid, bool force) override { mounts.push_back(itemGuid); }
    std::vector<uint32_t> mounts;
};

} // namespace

K_IMPLEMENT_CLASS(TMountRecordingUnit, "GAME", nullptr)

namespace {

// The installed callback captures nothing, so it needs a list it can reach without the fixture
// object. The static lives on from test to test, which is why SetUp and TearDown both clear it.
std::vector<bool>& EvilReports()
{
    static std::vector<bool> reports;
    return reports;
}

class UnitAppearanceTest : public UnitLookTest {
protected:
    void SetUp() override
    {
        UnitLookTest::SetUp();
        EvilReports().clear();
        // Keeps the report that was installed before, so that TearDown can put it back.
        previousReport = InstallEvilChangeReport([](bool evil) { EvilReports().push_back(evil); });
    }
    void TearDown() override
    {
        // The old report returns before the list is cleared and the base is torn down, so changes
        // made during teardown can't leave entries for the next test.
        InstallEvilChangeReport(previousReport);
        EvilReports().clear();
        UnitLookTest::TearDown();
    }

    // Display 1 with parts "a" (id 1), "b" (id 2) and "c" (id 3) in every
    // table; the hat of id 4 keeps the hair, the body of id 4 keeps the cuff
    // and leg, the hand and foot of id 5 have no mesh.
    UnitDispInfo& Dressable()
    {
        UnitDispInfo& display = Display(1);
        const char* names[] = { "a", "b", "c" };
        for (int32_t id = 1; id <= 3; ++id) {
            const KName name = N(names[id - 1]);
            // Hair has its own name and material fields in place of sec_name, so it can't go
            // through Named.
            HairPartInfo& hair = display.hairParts.FindOrAdd(id);
            hair.id = id;
            hair.sec_name0 = name;
            hair.sec_mat0 = Material();
            Named(display.headParts.FindOrAdd(id), id, name);
            Named(display.hatParts.FindOrAdd(id), id, name);
            Named(display.bodyParts.FindOrAdd(id), id, name);
            // Named returns the part, which lets the cuff name be set in the same statement. Hand
            // and cuff share a letter here: hand 2 brings cuff "b".
            Named(display.handParts.FindOrAdd(id), id, name).sec_name_cuff = name;
            Named(display.footParts.FindOrAdd(id), id, name).sec_name_leg = name;
            Named(display.glassParts.FindOrAdd(id), id, name);
            Named(display.mouthParts.FindOrAdd(id), id, name);
            Named(display.backParts.FindOrAdd(id), id, name);
        }
        // Shares the mesh name "b" with hat 2 and differs from it by its two show flags. Hats 1 to
        // 3 leave those flags at their default, which the hat test relies on to hide the hair.
        HatPartInfo& openHat = Named(display.hatParts.FindOrAdd(4), 4, N("b"));
        openHat.show_h0 = openHat.show_h1 = true;
        BodyPartInfo& openBody = Named(display.bodyParts.FindOrAdd(4), 4, N("b"));
        openBody.show_cuff = openBody.show_leg = true;
        // An empty mesh name beside a cuff named "c" lets a test tell whether a hand without a
        // mesh still changes the cuff.
        Named(display.handParts.FindOrAdd(5), 5, KName()).sec_name_cuff = N("c");
        Named(display.footParts.FindOrAdd(5), 5, KName()).sec_name_leg = N("c");
        return display;
    }

    // The unit in display 1 with its model.
    void Dress()
    {
        Dressable();
        unit->SetDisplayId(1);
        // ASSERT_NE returns from the function it stands in, so this helper has to return void.
        ASSERT_NE(Skel(), nullptr);
    }

    // A template because the part types are separate structs that only need to have id and
    // sec_name. It gives back the same reference it was handed, still owned by the display's
    // table.
    template <typename T>
    static T& Named(T& part, int32_t id, KName name)
    {
        part.id = id;
        part.sec_name = name;
        return part;
    }

    EvilChangeReport previousReport { nullptr };
};

// The high half of the value is used while IWings is 0, the low half while it is 1. 0x00050003
// therefore gives 5 or 3. A high half of 0 counts as absent, so plain 3 gives 3 either way. An
// unknown high id such as 7 goes to display 0 and does not fall back to the low id 3.
TEST_F(UnitAppearanceTest, TheDisplayValueCarriesTwoIdsAndIWingsChoosesTheLowOne)
{
    Display(0);
    Display(3);
    Display(5);
    struct Case {
        uint32_t value;
        int32_t wings;
        int32_t expected;
    };
    const Case cases[] = {
        { 0x00050003, 0, 5 }, { 0x00050003, 1, 3 }, { 3, 0, 3 }, { 3, 1, 3 },
        { 0x00070003, 0, 0 }, // an unknown id shows display 0
        { 9, 1, 0 },
    };
    for (const Case& c : cases) {
        // Has to come before SetDisplayId, which reads it while splitting the value.
        unit->SetInt(IWings, c.wings);
        unit->SetDisplayId(c.value);
        EXPECT_EQ(unit->GetInt(IDisplayID), c.expected) << std::hex << c.value << " wings " << c.wings;
        EXPECT_EQ(unit->appliedDisplay, FindUnitDispInfo(c.expected));
    }
}

// Display 0 is deliberately not created, so id 8 has nothing to fall back on. The stored id still
// becomes 0, but the scale of 3 and the empty appliedDisplay show that nothing was applied.
TEST_F(UnitAppearanceTest, WithoutDisplayZeroAnUnknownIdOnlyStoresZero)
{
    unit->scale = { 3, 3, 3 };
    unit->SetDisplayId(8);
    EXPECT_EQ(unit->GetInt(IDisplayID), 0);
    EXPECT_EQ(unit->scale.x, 3);
    EXPECT_EQ(unit->appliedDisplay, nullptr);
}

TEST_F(UnitAppearanceTest, TheDisplaySizesTheUnitByTheDeltaScale)
{
    KUnitAction engineLoop;
    KUnitAction ownLoop;
    GetUnitEnvironment().attackLoopAction = &engineLoop;
    UnitDispInfo& display = Display(2);
    display.scale = 1.5f;
    display.zoomScale = 0.7f;
    display.child_scale = 0.5f;
    display.mount_scale = 1.25f;
    display.height = 3;
    display.radius = 0.75f;
    display.forRide = true;
    display.attackISDouble = true;
    // Set before the display is applied, since applying multiplies by it: scale 1.5 * 2 = 3 and
    // mount scale 1.25 * 2 = 2.5. Zoom, child scale, height and radius are copied without it.
    unit->SetFloat(FDeltaScale_C, 2);
    unit->SetDisplayId(2);
    EXPECT_EQ(unit->scale.x, 3.0f);
    EXPECT_EQ(unit->scale.z, 3.0f);
    EXPECT_EQ(unit->zoomScale, 0.7f);
    EXPECT_EQ(unit->childScale, 0.5f);
    EXPECT_EQ(unit->mountScale, 2.5f);
    EXPECT_EQ(unit->bcHeight, 3.0f);
    EXPECT_EQ(unit->bcRadius, 0.75f);
    EXPECT_EQ(unit->forRide, 1);
    EXPECT_FALSE(unit->crawl);
    EXPECT_EQ(unit->rootAttachFallback, 1);
    // The display names no loop action of its own, so the environment's one serves.
    EXPECT_EQ(unit->attackLoopAction, &engineLoop);
    EXPECT_EQ(unit->attackIsDouble, 1);

    UnitDispInfo& crawler = Display(4);
    crawler.crawl = true;
    crawler.attackLoopAction = &ownLoop;
    // The second display must overwrite what the first one left: the double attack goes back to 0,
    // the crawler loses the root attach fallback, and its own loop action wins over the
    // environment's.
    unit->SetDisplayId(4);
    EXPECT_TRUE(unit->crawl);
    EXPECT_EQ(unit->rootAttachFallback, 0);
    EXPECT_EQ(unit->attackLoopAction, &ownLoop);
    EXPECT_EQ(unit->attackIsDouble, 0);
}

TEST_F(UnitAppearanceTest, ADisplayStillLoadingWaitsAndALoadedOneReplacesIt)
{
    UnitDispInfo& loading = Display(2);
    loading.loaded = false;
    Display(3);
    // A display that is not loaded is only remembered in pendingDisplay. Choosing display 3
    // afterwards has to forget it as well as apply the new one.
    unit->SetDisplayId(2);
    EXPECT_EQ(unit->pendingDisplay, &loading);
    EXPECT_EQ(unit->appliedDisplay, nullptr);
    unit->SetDisplayId(3);
    EXPECT_EQ(unit->pendingDisplay, nullptr);
    loading.loaded = true;
    // Display 2 is loaded by now, so a pending pointer that had survived could take over during
    // this tick.
    unit->Tick(0.1f);
    EXPECT_EQ(unit->appliedDisplay, FindUnitDispInfo(3)) << "the stale display is not applied later";
}

TEST_F(UnitAppearanceTest, ApplyingADisplayRemakesItsDecorationsAndStandsTheUnitUp)
{
    UnitDispInfo& display = Display(1);
    KGeom* wing = Geom<KGeom>("wing");
    display.attach_geom[0] = wing;
    display.attach_bone[0] = N("back");
    // Slots 1 to 4 stay empty. The attachments are packed without gaps, so slot 5 turns up at
    // index 1.
    display.attach_geom[5] = wing;
    display.attach_bone[5] = N("tail");
    // All three angles start non-zero to show that only pitch and roll are levelled, while the yaw
    // of 2000 is kept.
    unit->rotation = { 100, 2000, 300 };
    unit->movePitch = 100;
    unit->moveRoll = 300;
    unit->SetDisplayId(1);
    ASSERT_EQ(unit->displayAttachments.Count(), 2);
    EXPECT_EQ(unit->displayAttachments[0]->attachBone, N("back"));
    EXPECT_EQ(unit->displayAttachments[1]->attachBone, N("tail"));
    EXPECT_EQ(unit->displayAttachments[1]->geom, wing);
    EXPECT_EQ(unit->displayAttachments[1]->parent, unit);
    EXPECT_EQ(unit->geom, model);
    EXPECT_EQ(unit->rotation.pitch, 0);
    EXPECT_EQ(unit->rotation.yaw, 2000);
    EXPECT_EQ(unit->rotation.roll, 0);
    EXPECT_EQ(unit->movePitch + unit->moveRoll, 0);

    unit->ApplyDisplay(&display);
    EXPECT_EQ(unit->displayAttachments.Count(), 2);
    // The list alone could be right while old actors stayed attached. Counting the children shows
    // that they left the unit too: 2, not 4.
    EXPECT_EQ(unit->children.Count(), 2) << "the earlier decorations are gone";
}

TEST_F(UnitAppearanceTest, TheDisplayPutsOnTheOwnPartsOrTheFashionOnes)
{
    Dressable();
    // Item 100 leads to part 2, shown as 'b', and item 101 to part 3, shown as 'c', so the letter
    // reveals which field was read.
    Item(100).cl_unit_sec_id = 2;
    Item(101).cl_unit_sec_id = 3;
    unit->SetInt(IEquipBody, 100);
    unit->SetInt(IEquipHat, 100);
    unit->SetInt(IFashionBody, 101);
    unit->SetInt(IFashionGlass, 101);
    unit->SetInt(IFashionBack, 100);
    unit->SetInt(IHairSecID, 3);
    unit->SetInt(IHeadSecID, 2);
    unit->SetDisplayId(1);
    EXPECT_EQ(Shown(US_Body), 'b');
    EXPECT_EQ(Shown(US_Hat), 'b');
    EXPECT_EQ(Shown(US_Glass), 'a') << "glass part 0 has no record: unchanged";
    // The back part is taken from IFashionBack even though the fashion flag is still off, unlike
    // the body and the glasses.
    EXPECT_EQ(Shown(US_Back), 'b');
    EXPECT_EQ(Shown(US_Hair0), 'c');
    EXPECT_EQ(Shown(US_Head), 'b');
    EXPECT_EQ(unit->ownPartIds[US_Hair0], 3);
    EXPECT_EQ(unit->ownPartIds[US_Body], 2);
    EXPECT_EQ(unit->skins[US_Hair0], FindHairPart(1, 3)->sec_mat0);

    // With the flag on, body and glasses switch to item 101 and so to 'c'. The equipped hat is
    // ignored in favour of the empty fashion slot, which records part 0.
    unit->SetInt(IStateFlags, 1 << USF_Fashion);
    unit->ApplyDisplay(FindUnitDispInfo(1));
    EXPECT_EQ(Shown(US_Body), 'c');
    EXPECT_EQ(Shown(US_Glass), 'c');
    EXPECT_EQ(unit->ownPartIds[US_Hat], 0) << "no fashion hat";
}

TEST_F(UnitAppearanceTest, ADisplayBringsToolsMountAndDeathPose)
{
    auto* rider = SpawnUnit<TMountRecordingUnit>();
    units.push_back(rider);
    UnitDispInfo& display = Display(1);
    Tool(7);
    rider->deathAnim = N("die");
    rider->SetInt(IEquipRTool, 7);
    rider->SetInt(IMountDispID, 30);
    rider->SetDisplayId(1);
    EXPECT_NE(rider->rightTool, nullptr);
    EXPECT_EQ(rider->ownRightTool, 7u);
    EXPECT_EQ(rider->mounts, std::vector<uint32_t> { 30 });
    EXPECT_FALSE(rider->actionPlaying);

    // A transformed unit does not ride: the mount request becomes 0 although IMountDispID still
    // holds 30. The zero health set next makes the same ApplyDisplay call play the death
    // animation.
    rider->SetInt(IPStateFlags, 1 << UPSF_TransForm);
    rider->SetFloat(FHP, 0);
    rider->ApplyDisplay(&display);
    EXPECT_EQ(rider->mounts, (std::vector<uint32_t> { 30, 0 }));
    EXPECT_TRUE(rider->actionPlaying);
    EXPECT_EQ(rider->actionAnim, N("die"));
}

// default_sec puts "c" on section 0, and the defaultSections entry puts "b" on the head. The
// equipped body and chosen hair are neither shown nor recorded, so their own ids stay 0, but the
// tool and the death animation are still handled.
TEST_F(UnitAppearanceTest, ADefaultSectionDisplayIgnoresEquipmentButKeepsToolsAndDeath)
{
    UnitDispInfo& display = Dressable();
    KMaterial* skin = Material();
    display.default_sec = N("c");
    display.default_mat = skin;
    DefaultSectionEntry head;
    head.section = US_Head;
    head.name = N("b");
    display.defaultSections.Push(head);
    Tool(7);
    Item(100).cl_unit_sec_id = 2;
    unit->SetInt(IEquipBody, 100);
    unit->SetInt(IHairSecID, 3);
    unit->SetInt(IEquipRTool, 7);
    unit->SetFloat(FHP, 0);
    // A skin left over from earlier, so that the clearing of the hat's skin can be seen.
    unit->skins[US_Hat] = Material();
    unit->SetDisplayId(1);
    EXPECT_EQ(Shown(0), 'c');
    EXPECT_EQ(unit->skins[0], skin);
    EXPECT_EQ(unit->skins[US_Hat], nullptr);
    EXPECT_EQ(Shown(US_Head), 'b');
    EXPECT_EQ(Shown(US_Body), 'a');
    EXPECT_EQ(unit->ownPartIds[US_Body], 0);
    EXPECT_EQ(unit->ownPartIds[US_Hair0], 0);
    EXPECT_NE(unit->rightTool, nullptr);
    EXPECT_EQ(unit->actionAnim, N("die"));
}

// Hair can be hidden for two separate reasons: the hat covers it, or the hair has no mesh.
// Visibility needs both to be absent, and each is stored on its own so that changing one does not
// lose the other.
TEST_F(UnitAppearanceTest, AHatHidesTheHairUntilAHatThatShowsIt)
{
    Dress();
    unit->SetHatSection(1, false); // show_h0 0
    EXPECT_EQ(unit->hatHidesHair0, 1);
    EXPECT_EQ(unit->hatHidesHair1, 1);
    EXPECT_FALSE(Visible(US_Hair0));
    EXPECT_FALSE(Visible(US_Hair1));
    EXPECT_TRUE(Visible(US_Hat));

    // Changing hair under a closed hat still loads the section. Otherwise hat 4 would later
    // uncover the old hair.
    unit->SetHairSection(2, false);
    EXPECT_EQ(Shown(US_Hair0), 'b') << "loaded";
    EXPECT_EQ(unit->sectionEmpty[US_Hair0], 0);
    EXPECT_FALSE(Visible(US_Hair0)) << "but hidden";

    unit->SetHatSection(4, false);
    EXPECT_EQ(unit->hatHidesHair0, 0);
    EXPECT_TRUE(Visible(US_Hair0));
    EXPECT_TRUE(Visible(US_Hair1));

    // A hair without a mesh stays hidden under any hat.
    FindUnitDispInfo(1)->hairParts.FindOrAdd(9).id = 9;
    unit->SetHairSection(9, false);
    EXPECT_EQ(unit->sectionEmpty[US_Hair0], 1);
    // Going through a closed hat to an open one clears the hat's reason for hiding, but the empty
    // section must keep hair 9 invisible.
    unit->SetHatSection(1, false);
    unit->SetHatSection(4, false);
    EXPECT_FALSE(Visible(US_Hair0));
}

TEST_F(UnitAppearanceTest, AHandWithoutMeshHidesItselfAndLeavesTheCuff)
{
    Dress();
    // Comes first because the body decides whether cuff and leg may be seen. Hand and foot only
    // supply their meshes.
    unit->SetBodySection(4, false); // keeps the cuff
    unit->SetHandSection(2, false);
    EXPECT_EQ(Shown(US_Cuff), 'b');
    EXPECT_TRUE(Visible(US_Cuff));

    // Hand 5 names cuff "c", yet 'b' stays: without a hand mesh the cuff name is not used.
    unit->SetHandSection(5, false);
    EXPECT_FALSE(Visible(US_Hand));
    EXPECT_EQ(unit->sectionEmpty[US_Hand], 1);
    EXPECT_EQ(Shown(US_Cuff), 'b') << "untouched";
    EXPECT_TRUE(Visible(US_Cuff));

    unit->SetBodySection(1, false); // hides cuff and leg
    EXPECT_FALSE(Visible(US_Cuff));
    unit->SetHandSection(3, false);
    EXPECT_EQ(Shown(US_Cuff), 'c') << "loaded";
    EXPECT_FALSE(Visible(US_Cuff)) << "but hidden by the body";
    unit->SetFootSection(3, false);
    EXPECT_EQ(Shown(US_Leg), 'c');
    EXPECT_FALSE(Visible(US_Leg));
    // No hand or foot setter runs here. The body alone uncovers the 'c' sections that were loaded
    // while hidden.
    unit->SetBodySection(4, false);
    EXPECT_TRUE(Visible(US_Cuff));
    EXPECT_TRUE(Visible(US_Leg));
}

TEST_F(UnitAppearanceTest, ItemSettersTakeTheItemsPartAndPartZeroForNoneOrUnknown)
{
    Dress();
    UnitDispInfo& display = *FindUnitDispInfo(1);
    // Part 0 needs a record for this check. Without one the setter would leave the earlier section
    // up and "no item" could not be told apart from "nothing happened".
    Named(display.bodyParts.FindOrAdd(0), 0, N("c"));
    Item(100).cl_unit_sec_id = 2;
    struct Case {
        uint32_t value;
        char shown;
    };
    // 0x00010064: the item guid is the low half.
    const Case cases[] = { { 100, 'b' }, { 0, 'c' }, { 0x00010064, 'b' }, { 555, 'c' } };
    for (const Case& c : cases) {
        // An id no case expects, so the value checked below must have been written by this call.
        unit->ownPartIds[US_Body] = -1;
        unit->SetEquipBody(c.value);
        EXPECT_EQ(Shown(US_Body), c.shown) << c.value;
        EXPECT_EQ(unit->ownPartIds[US_Body], c.shown == 'b' ? 2 : 0) << c.value;
    }
}

// While the evil flag is set, ordinary setters update ownPartIds and leave the visible sections
// alone. Forced setters do the reverse: head 1 shows as 'a' while the own head stays 2.
// ReapplyDisplayParts later rebuilds the look from the own ids, which is why the ones set during
// the evil form come back.
TEST_F(UnitAppearanceTest, WhileEvilTheSettersOnlyRecordAndTheNewestPartsComeBack)
{
    Dress();
    Item(100).cl_unit_sec_id = 2;
    Item(101).cl_unit_sec_id = 3;
    Evil(6) = { .id = 6, .hair = 3, .head = 3, .body = 1, .hat = 4, .back = 3 };
    unit->SetEquipBody(100);
    unit->SetHairSection(2, false);
    unit->SetInt(IPStateFlags, 1 << UPSF_Evil);
    // The fraction is cut off, so 6.9 finds row 6.
    unit->SetFloat(FCatapultType_C, 6.9f);
    unit->ApplyEvilAppearance();
    EXPECT_EQ(Shown(US_Body), 'a');
    EXPECT_EQ(Shown(US_Hair0), 'c');
    EXPECT_EQ(Shown(US_Back), 'c');
    EXPECT_EQ(unit->ownPartIds[US_Body], 2) << "the own parts are kept";
    EXPECT_EQ(unit->ownPartIds[US_Hair0], 2);

    unit->SetEquipBody(101);
    unit->SetHeadSection(2, false);
    EXPECT_EQ(Shown(US_Body), 'a') << "nothing visible changes";
    EXPECT_EQ(Shown(US_Head), 'c');
    unit->SetHeadSection(1, true);
    EXPECT_EQ(Shown(US_Head), 'a') << "a forced part shows";
    EXPECT_EQ(unit->ownPartIds[US_Head], 2);

    // The flag must be cleared before the parts are reapplied, or they would again be recorded
    // without being shown.
    unit->SetInt(IPStateFlags, 0);
    unit->ReapplyDisplayParts();
    EXPECT_EQ(Shown(US_Body), 'c') << "the newest body";
    EXPECT_EQ(Shown(US_Head), 'b');
    EXPECT_EQ(Shown(US_Hair0), 'b');
    // Two entries only: one for taking the evil look and one for leaving it. The setters in
    // between report nothing.
    EXPECT_EQ(EvilReports(), (std::vector<bool> { true, false }));
}

TEST_F(UnitAppearanceTest, WithoutAnEvilRowTheLookStaysAndTheChangeIsStillReported)
{
    Dress();
    unit->SetBodySection(2, false);
    unit->SetInt(IPStateFlags, 1 << UPSF_Evil);
    unit->SetFloat(FCatapultType_C, 3);
    unit->ApplyEvilAppearance();
    EXPECT_EQ(Shown(US_Body), 'b');
    EXPECT_EQ(EvilReports(), std::vector<bool> { true });
}

TEST_F(UnitAppearanceTest, ACatapultTypeNoIntegerHoldsFindsNoEvilRow)
{
    Dress();
    // Row 0 is given a visible body so that a bad key wrongly turned into 0 would show 'b'.
    Evil(0).body = 2;
    unit->SetInt(IPStateFlags, 1 << UPSF_Evil);
    // Converting a float that the integer type can't hold is undefined in C++, so the range has to
    // be tested before the cast. NaN, 3e9 (above the 32-bit maximum of 2147483647) and negative
    // infinity cover the three ways to fail.
    for (float key : { std::nanf(""), 3e9f, -std::numeric_limits<float>::infinity() }) {
        unit->SetFloat(FCatapultType_C, key);
        unit->ApplyEvilAppearance();
        EXPECT_EQ(Shown(US_Body), 'a') << key;
    }
    // Truncation gives 0, so this negative key is valid and finds row 0.
    unit->SetFloat(FCatapultType_C, -0.5f);
    unit->ApplyEvilAppearance();
    EXPECT_EQ(Shown(US_Body), 'b') << "toward zero";
}

TEST_F(UnitAppearanceTest, ADisplayAppliedWhileEvilShowsItsOwnDecorationsAndTheOwnTools)
{
    UnitDispInfo& display = Dressable();
    KGeom* crown = Geom<KGeom>("crown");
    KGeom* horns = Geom<KGeom>("horns");
    display.attach_geom[0] = crown;
    EvilInfo& row = Evil(2);
    row.attach_geom[0] = horns;
    row.attach_geom[1] = horns;
    row.rtool_guid = 8;
    Tool(7);
    Tool(8);
    Item(100).cl_unit_sec_id = 2;
    unit->SetInt(IEquipRTool, 7);
    unit->SetDisplayId(1);
    unit->SetInt(IPStateFlags, 1 << UPSF_Evil);
    unit->SetFloat(FCatapultType_C, 2);
    // The row's two horns replace the crown and its tool 8 is shown, while ownRightTool keeps 7
    // for the way back.
    unit->ApplyEvilAppearance();
    ASSERT_EQ(unit->displayAttachments.Count(), 2);
    EXPECT_EQ(unit->displayAttachments[0]->geom, horns);
    EXPECT_EQ(unit->rightToolItem, GetItemInfo(8));
    EXPECT_EQ(unit->ownRightTool, 7u);

    unit->SetInt(IEquipBody, 100);
    // The evil flag is still set here. Decorations and tools nevertheless come from the display
    // and the unit, whereas body parts go through the recording setters and stay as they are.
    unit->ApplyDisplay(&display);
    ASSERT_EQ(unit->displayAttachments.Count(), 1);
    EXPECT_EQ(unit->displayAttachments[0]->geom, crown);
    EXPECT_EQ(unit->rightToolItem, GetItemInfo(7));
    EXPECT_EQ(Shown(US_Body), 'a') << "only recorded";
    EXPECT_EQ(unit->ownPartIds[US_Body], 2);
}

TEST_F(UnitAppearanceTest, TheDisplaysMovementNamesFillTheSetsWhereTheyAreNamed)
{
    unit->naAnims.Resize(6);
    // One set more than the five that get filled, to catch a loop that runs too far.
    for (NonActionAnim& set : unit->naAnims) {
        set.walkAnims.back = N("oldBack");
        set.walkAnims.standjumpStart = N("oldJump");
        set.walkBackRun = N("oldBackRun");
    }
    unit->curUseSwim.front = N("oldSwim");
    UnitDispInfo& display = Display(1);
    display.walkAnims.front = N("walk");
    display.walkAnims.jumpEnd = N("land");
    // Named on purpose although it must not be copied: standjumpStart is left out for the current
    // set and the stored ones alike.
    display.walkAnims.standjumpStart = N("never");
    display.swimAnims.tLeft = N("swimLeft");
    display.flyAnims.stand = N("hover");
    display.walkFrontRun = N("dash");
    unit->ApplyDisplayAnims(display);
    EXPECT_EQ(unit->curUseWalk.front, N("walk"));
    EXPECT_EQ(unit->curUseWalk.jumpEnd, N("land"));
    EXPECT_NE(unit->curUseWalk.standjumpStart, N("never"));
    // An empty name in the display means "keep what is there", so a display can override single
    // animations.
    EXPECT_EQ(unit->curUseSwim.front, N("oldSwim"));
    EXPECT_EQ(unit->curUseSwim.tLeft, N("swimLeft"));
    EXPECT_EQ(unit->curUseFly.stand, N("hover"));
    for (int32_t k = 0; k < 5; ++k) {
        const NonActionAnim& set = unit->naAnims[k];
        EXPECT_EQ(set.walkAnims.front, N("walk")) << k;
        EXPECT_EQ(set.walkAnims.back, N("oldBack")) << k;
        EXPECT_EQ(set.walkAnims.standjumpStart, N("oldJump")) << k;
        EXPECT_EQ(set.flyAnims.stand, N("hover")) << k;
        EXPECT_EQ(set.walkFrontRun, N("dash")) << k;
        EXPECT_EQ(set.walkBackRun, N("oldBackRun")) << k;
    }
    EXPECT_EQ(unit->naAnims[5].walkAnims.front, KName()) << "only the first five";
}

TEST_F(UnitAppearanceTest, TheMovementSetFollowsTheDrawnToolTheSpeedAndSitting)
{
    unit->naAnims.Resize(5);
    const char* poses[] = { "bare", "one", "two", "three", "four" };
    for (int32_t k = 0; k < 5; ++k) {
        NonActionAnim& set = unit->naAnims[k];
        set.walkAnims.stand = N(poses[k]);
        set.walkFrontWalk = N("walkF");
        set.walkFrontRun = N("runF");
        set.walkBackWalk = N("walkB");
        set.walkBackRun = N("runB");
        set.relaxOnMount = N(poses[k]);
    }
    unit->sitAnim = N("sit");
    UnitDispInfo& display = Display(1);
    // The unscaled speeds choose between walk and run, while the playback rate divides by the
    // speed times the delta scale of 2. Speed 3 is below 4 and walks at 3 / (2 * 2) = 0.75. Speed
    // 4 reaches the midpoint and runs at 4 / (6 * 2) = 1/3.
    display.walk_speed = 2;
    display.run_speed = 6;
    // Pose 3 selects naAnims[3], "three", but only while the tools are drawn and the display shows
    // them. Otherwise set 0, "bare", is used.
    ItemInfo staff { .cl_tool_pose = 3 };
    unit->rightToolItem = &staff;
    // Writes the id directly, so no display is applied. SelectMoveAnims looks the record up from
    // this field.
    unit->SetInt(IDisplayID, 1);
    unit->SetFloat(FDeltaScale_C, 2);

    struct Case {
        float speed;
        bool drawn;
        bool showTools;
        bool sitting;
        const char* stand;
        const char* front;
        float rate;
    };
    // The midpoint of walking and running is 4.
    const Case cases[] = {
        { 3, false, true, false, "bare", "walkF", 0.75f }, { 4, false, true, false, "bare", "runF", 1.0f / 3 },
        { 3, true, true, false, "three", "walkF", 0.75f }, { 3, true, false, false, "bare", "walkF", 0.75f },
        { 0, false, true, true, "sit", "walkF", 0 },
    };
    for (const Case& c : cases) {
        unit->walkSpeedS = c.speed;
        unit->toolsDrawn = c.drawn;
        display.show_wp = c.showTools;
        unit->SetInt(IStateFlags, c.sitting ? 1 << USF_Sitting : 0);
        // Reset on each pass so that the 1 expected below has to come from this call.
        unit->moveChanged = 0;
        unit->SelectMoveAnims();
        EXPECT_EQ(unit->curUseWalk.stand, N(c.stand)) << c.speed;
        EXPECT_EQ(unit->curUseWalk.front, N(c.front)) << c.speed;
        EXPECT_EQ(unit->curUseWalk.back, N(*c.front == 'w' ? "walkB" : "runB")) << c.speed;
        EXPECT_FLOAT_EQ(unit->walkAnimRate, c.rate) << c.speed;
        EXPECT_FLOAT_EQ(unit->flyAnimRate, c.rate) << c.speed;
        EXPECT_EQ(unit->standPose, c.sitting ? 1 : 0) << c.speed;
        EXPECT_EQ(unit->moveChanged, 1) << c.speed;
    }
    // staff is a local, so the unit must let go of it before the test returns.
    unit->rightToolItem = nullptr;
}

// With walk and run speeds of 0 there is nothing to divide by. The normal rate of 1 is used and
// divided by the delta scale, giving 0.5 whatever the current speed of 3.
TEST_F(UnitAppearanceTest, ADisplayWithoutSpeedsAnimatesAtTheNormalRate)
{
    Display(1);
    unit->SetInt(IDisplayID, 1);
    unit->SetFloat(FDeltaScale_C, 2);
    unit->walkSpeedS = 3;
    unit->SelectMoveAnims();
    EXPECT_EQ(unit->walkAnimRate, 0.5f);
    EXPECT_EQ(unit->swimAnimRate, 0.5f);
}

// Neither display 4 nor display 0 exists here, so the set must be left alone even though naAnims
// has an entry to copy.
TEST_F(UnitAppearanceTest, WithoutADisplayTheMovementSetStays)
{
    unit->naAnims.Resize(1);
    unit->naAnims[0].walkAnims.stand = N("bare");
    unit->curUseWalk.stand = N("kept");
    unit->SetInt(IDisplayID, 4);
    unit->SelectMoveAnims();
    EXPECT_EQ(unit->curUseWalk.stand, N("kept"));
}

TEST_F(UnitAppearanceTest, TheScaleGrowsToTheDeltaScaleAndSizesTheUnit)
{
    UnitDispInfo& display = Display(0);
    display.scale = 2;
    display.child_scale = 0.5f;
    display.mount_scale = 1.5f;
    unit->curScale = 1;
    unit->SetFloat(FDeltaScale_C, 1.5f);
    unit->SetInt(IDisplayID, 9); // no record: display 0 serves
    unit->UpdateScale();
    EXPECT_FALSE(unit->scaleIsEnd);
    EXPECT_TRUE(unit->scaleDir);
    // The scale moves by 2 per second, so 0.1 s adds 0.2. The third step would reach 1.6 and is
    // held at the target of 1.5.
    const float expected[] = { 1.2f, 1.4f, 1.5f };
    for (float step : expected) {
        unit->TickScale(0.1f);
        EXPECT_FLOAT_EQ(unit->curScale, step);
        EXPECT_FLOAT_EQ(unit->scale.y, 2 * step);
    }
    EXPECT_TRUE(unit->scaleIsEnd);
    EXPECT_EQ(unit->curScale, 1.5f);
    // Follows the grown scale: 1.5 * 1.5 = 2.25. The child scale is not multiplied.
    EXPECT_FLOAT_EQ(unit->mountScale, 2.25f);
    EXPECT_EQ(unit->childScale, 0.5f);
}

// The direction comes from comparing curScale with the delta scale, without the display's factor
// of 2. In 0.05 s the value falls by 0.1 to 1.4. The next 0.15 s would take it to 1.1, so it stops
// at 1.2.
TEST_F(UnitAppearanceTest, TheScaleShrinksGraduallyWhateverTheDisplaysOwnScale)
{
    Display(0).scale = 2;
    unit->curScale = 1.5f;
    unit->SetFloat(FDeltaScale_C, 1.2f);
    unit->UpdateScale();
    EXPECT_FALSE(unit->scaleDir);
    unit->TickScale(0.05f);
    EXPECT_FLOAT_EQ(unit->curScale, 1.4f);
    EXPECT_FALSE(unit->scaleIsEnd);
    unit->TickScale(0.15f);
    EXPECT_EQ(unit->curScale, 1.2f);
    EXPECT_TRUE(unit->scaleIsEnd);
}

TEST_F(UnitAppearanceTest, InPlayTheScaleStepMovesTheTools)
{
    Display(0);
    Tool(7).cl_hooktoback = THP_1;
    unit->dhToolHookBone0 = N("back0");
    unit->SetEquipRItem(7, 0, false);
    ASSERT_NE(unit->rightTool, nullptr);
    // A made-up bone that only a fresh hooking of the tool would replace, which makes it visible
    // whether TickScale did that.
    unit->rightTool->attachBone = N("moved");
    unit->SetFloat(FDeltaScale_C, 2);
    unit->UpdateScale();
    unit->TickScale(0.1f);
    EXPECT_EQ(unit->rightTool->attachBone, N("moved")) << "outside play";
    UnitEnvironment& env = GetUnitEnvironment();
    env.playStateCurrent = true;
    env.playerUnit = unit;
    unit->TickScale(0.1f);
    EXPECT_EQ(unit->rightTool->attachBone, N("back0"));
}

TEST_F(UnitAppearanceTest, DeathStopsTheActionsAndDismounts)
{
    unit->SetDisplayId(Display(1).id);
    auto* horse = Cast<KPawn>(level->SpawnActor(&KUnit::StaticClass(), nullptr, { 20, 20, 10 }, {}, true, true));
    ASSERT_NE(horse, nullptr);
    // Qualified because the unit's own SetMount takes an item guid and hides the pawn version that
    // takes an actor.
    unit->KPawn::SetMount(horse);
    auto* emote = MakeAction({ "die" });
    // Together with the mount and the sitting pose this gives PlayDeath three states to undo
    // before its own animation starts.
    unit->PlayAction(2, emote, true);
    unit->SetInt(IStateFlags, 1 << USF_Sitting);
    unit->standPose = 1;
    unit->PlayDeath(false);
    EXPECT_EQ(unit->mount, nullptr);
    EXPECT_EQ(unit->GetTopActionLayer(), -1);
    EXPECT_EQ(unit->standPose, 0);
    EXPECT_EQ(unit->actionAnim, N("die"));
    // The death animation is held at its end, so the unit stays down.
    EXPECT_EQ(unit->actionHold, 1);
}

} // namespace
