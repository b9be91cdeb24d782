// The models of the unit and portrait frames over a stand-in play world:
// displays made in memory, the fitting room's items, tools and mounts, the
// portrait's copy of a live unit, and the camera of the 3D pass.
#include "ClientGameEvents.h"
#include "FrameClasses.h"
#include "ItemTable.h"
#include "KGeom.h"
#include "KParticleSys.h"
#include "KSkelMesh.h"
#include "KUnit.h"
#include "KUnitClasses.h"
#include "LevelTesting.h"
#include "MadeObjects.h"
#include "MountTable.h"
#include "SkelMeshTesting.h"
#include "TableFileKey.h"
#include "TempFolder.h"
#include "UiTestFixture.h"
#include "UnitDispTable.h"
#include "UnitEnvironment.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Checks which geometry, parts, actors and mounts the unit and portrait frames put on their own
// units, with the display, item and mount tables filled by the fixture. StandInFittingWorld
// answers the frames' questions about live units, and SetUp installs it before the frame is made.
// A test adds items, sets values on the player or another unit with SetInt, calls a frame method
// and reads the frame's unit. The tables, the unit environment and the installed source are
// global, so they must not carry over to the next test. The camera test at the end works on the
// matrix functions alone.
class StandInFittingWorld final : public UnitFrameSource {
public:
    bool InPlay() const override { return inPlay; }
    // Returns the first unit with this unitId, in play or not. The player is found here just when
    // a test has added it to units.
    KUnit* FindUnit(uint32_t guid) const override
    {
        for (KUnit* unit : units)
            if (unit->unitId == guid)
                return unit;
        return nullptr;
    }
    KUnit* PlayerUnit() const override { return inPlay ? player : nullptr; }

    bool inPlay { true };
    KUnit* player { nullptr };
    std::vector<KUnit*> units;
};

void RegisterModelTestClasses()
{
    RegisterUnitClasses();
    RegisterUiClasses();
}

constexpr int32_t kFigure = 7;
// The rows SetUp writes to mount.csv tie item 4101 to display 41 and item 4105 to display 45.
constexpr int32_t kHorseDisplay = 41;
constexpr int32_t kCamelDisplay = 45;
constexpr int32_t kSword = 300;
constexpr int32_t kPlainSword = 301;
constexpr int32_t kSkirt = 302;
constexpr int32_t kRing = 303;
constexpr int32_t kHorse = 4101;
constexpr int32_t kCamel = 4105;
// Equipment slots as the item table numbers them.
constexpr int32_t kSlotBody = 1;
constexpr int32_t kSlotRTool = 4;
constexpr int32_t kSlotMount = 6;
constexpr int32_t kSlotRing0 = 14;

class UnitFrameModelTest : public UiTest, protected MadeObjects {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        RegisterLevelClasses(RegisterModelTestClasses);
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        // TableFileKey is global, so its bytes are kept for TearDown before the test's own replace
        // them.
        std::copy(std::begin(TableFileKey), std::end(TableFileKey), std::begin(previousKey));
        for (int32_t i = 0; i < kTableFileKeySize; ++i)
            TableFileKey[i] = uint8_t(i);
        folder.Write("mount.csv", "itemGuid,displayId,relaxOnMount,flymount,bone1,bone2,vec1,rot1,vec2,rot2\r\n"
                                  "4101,41,ride,,saddle,,,,,\r\n"
                                  "4105,45,trot,,saddle,,,,,\r\n");
        LoadMountTable(folder.Path("mount").c_str());
        ItemInfoSlots.prepare();
        GetUnitEnvironment() = UnitEnvironment {};
        InstallUnitFrameSource(&world);

        model = Skeleton();
        Display(kFigure, model).mount_scale = 2;
        Display(kHorseDisplay, Skeleton());
        Display(kCamelDisplay, Skeleton());

        player = Make<KUnit>();
        player->PostLevelInit();
        player->SetInt(IDisplayID, kFigure);
        world.player = player;

        frame = MakeFrame<KGUIUnitFrame>("Figure");
        frame->pixelWidth = 64;
        frame->pixelHeight = 48;
        frame->Init();
        ASSERT_NE(frame->unit, nullptr);
        ASSERT_NE(frame->fittingMount, nullptr);
        frame->unit->rToolBone = KName::FromText("rhand");
        frame->unit->boneOnMount = KName::FromText("back");
    }

    // The frames are released while the geometry and tables still exist, and the display map is
    // cleared before the records it points to are destroyed. The working folder is put back before
    // the TempFolder member goes, since some platforms refuse to delete a current folder. Names
    // are shut down after the objects that use them.
    void TearDown() override
    {
        for (KGUIFrame* made : frameObjects)
            made->Release();
        frame->Release();
        InstallUnitFrameSource(nullptr);
        GetUnitEnvironment() = UnitEnvironment {};
        UnitDispMap.Clear();
        ItemInfoSlots.clearAndFree();
        displays.clear();
        DeleteMade();
        std::copy(std::begin(previousKey), std::end(previousKey), std::begin(TableFileKey));
        std::filesystem::current_path(previousFolder);
        ShutdownNames();
        UiTest::TearDown();
    }

    // A geometry already referenced, as a loaded table's is.
    template <typename T>
    T* Geom()
    {
        T* geom = Make<T>();
        geom->refCount = 1;
        return geom;
    }
    // Makes a new mesh for each call, so the displays can be told apart by their geom pointers.
    KSkelMesh* Skeleton()
    {
        KSkelMesh* mesh = Geom<KSkelMesh>();
        AddRestBones(*mesh, { "root", "rhand", "saddle" });
        return mesh;
    }

    // The map holds raw pointers while displays owns the records; a unique_ptr for each keeps its
    // address fixed when the vector grows. With loaded set, SetDisplayId takes the geometry at
    // once and the frame does not wait.
    UnitDispInfo& Display(int32_t id, KGeom* geom)
    {
        displays.push_back(std::make_unique<UnitDispInfo>());
        UnitDispInfo& display = *displays.back();
        display.id = id;
        display.geom = geom;
        display.loaded = true;
        display.scale = 1;
        display.show_wp = true;
        UnitDispMap.FindOrAdd(id) = &display;
        return display;
    }

    // The returned reference is to the record in the table, so a test can fill in further fields
    // after the item is listed, until TearDown empties the table.
    ItemInfo& Item(int32_t guid, int32_t slot)
    {
        ItemInfo* item = NewRecord<ItemInfo>();
        item->guid = guid;
        item->slots.Push(slot);
        ItemInfoSlots.put(guid, item);
        return *item;
    }

    // Counts occurrences and does not just look for one, so an actor attached twice shows up as 2.
    int32_t AttachedCount(const KActor* actor) const
    {
        return int32_t(std::count(frame->unit->children.begin(), frame->unit->children.end(), actor));
    }

    StandInFittingWorld world;
    TempFolder folder;
    std::filesystem::path previousFolder;
    uint8_t previousKey[kTableFileKeySize] {};
    std::vector<std::unique_ptr<UnitDispInfo>> displays;
    std::vector<KGUIFrame*> frameObjects;
    KSkelMesh* model { nullptr };
    KUnit* player { nullptr };
    KGUIUnitFrame* frame { nullptr };
};

TEST_F(UnitFrameModelTest, DisplayIdTakesTheHighHalfWhenItIsSet)
{
    // The high half is 7 and the low half 99. As the high half is not zero it is the display id,
    // and 99 is ignored. A plain 41 below has a zero high half and is taken whole.
    frame->SetDisplayId(uint32_t(kFigure) << 16 | 99);
    EXPECT_EQ(frame->display, FindUnitDispInfo(kFigure));
    EXPECT_EQ(frame->unit->geom, model);
    EXPECT_EQ(frame->unit->GetInt(IDisplayID), kFigure);
    EXPECT_FLOAT_EQ(frame->unit->mountScale, 2.0f);
    EXPECT_FALSE(frame->waiting);

    frame->SetDisplayId(kHorseDisplay);
    EXPECT_EQ(frame->display, FindUnitDispInfo(kHorseDisplay));
    // An id the table lacks leaves no display; the live unit shows instead.
    frame->SetDisplayId(99);
    EXPECT_EQ(frame->display, nullptr);
    // The frame's unit keeps the id of the last display that was found.
    EXPECT_EQ(frame->unit->GetInt(IDisplayID), kHorseDisplay);
    float zoomScale = -1;
    EXPECT_EQ(frame->ShownUnit(zoomScale), nullptr);
    player->unitId = 12;
    world.units.push_back(player);
    // The zoom scale comes from the display the live unit itself wears, 7, although the frame has
    // no display of its own now.
    FindUnitDispInfo(kFigure)->zoomScale = 0.75f;
    frame->unitGuid = 12;
    EXPECT_EQ(frame->ShownUnit(zoomScale), player);
    EXPECT_FLOAT_EQ(zoomScale, 0.75f);
    // Once the unit leaves the unit map nothing is shown.
    world.units.clear();
    // The guid is looked up anew at this call; the frame does not hold on to the unit it found
    // before.
    EXPECT_EQ(frame->ShownUnit(zoomScale), nullptr);
}

TEST_F(UnitFrameModelTest, AWeaponTriedTwiceKeepsOneOfEachActorAndItemZeroTakesAllOff)
{
    KArray<KGeom*> levelEffects;
    // The item's level is the index into this list. Entry 0 is null, so level 0 adds no actor, and
    // level 1 picks the particle system.
    levelEffects.Push(nullptr);
    levelEffects.Push(Geom<KParticleSys>());
    GetUnitEnvironment().itemLevelEffects = &levelEffects;
    ItemInfo& sword = Item(kSword, kSlotRTool);
    sword.cl_geom = Geom<KStaticMesh>();
    sword.effect_geom = Geom<KStaticMesh>();
    frame->SetDisplayId(kFigure);

    frame->SetFittingItem(kSword, 1);
    // The second try has to reuse the three actors in rightActors. Attaching them again without
    // taking them off would give six children.
    frame->SetFittingItem(kSword, 1);
    KActor* tool = frame->rightActors[0];
    KActor* effect = frame->rightActors[1];
    KActor* shine = frame->rightActors[2];
    EXPECT_EQ(frame->unit->children.Count(), 3);
    for (KActor* actor : { tool, effect, shine }) {
        EXPECT_EQ(AttachedCount(actor), 1);
        EXPECT_EQ(actor->attachBone, frame->unit->rToolBone);
    }
    EXPECT_EQ(tool->geom, sword.cl_geom);
    EXPECT_EQ(effect->geom, sword.effect_geom);
    EXPECT_EQ(shine->geom, levelEffects[1]);

    // A level with no level effect (0) or past the list shows none.
    frame->SetFittingItem(kSword, 2);
    // The list has entries 0 and 1, so level 2 is one past its end. Tool and effect stay, which
    // leaves two children.
    EXPECT_EQ(AttachedCount(shine), 0);
    EXPECT_EQ(frame->unit->children.Count(), 2);
    // A weapon without an effect does not keep the last one's.
    Item(kPlainSword, kSlotRTool).cl_geom = Geom<KStaticMesh>();
    frame->SetFittingItem(kPlainSword, 0);
    EXPECT_EQ(AttachedCount(effect), 0);
    EXPECT_EQ(AttachedCount(tool), 1);

    // Puts the three actors back on, so that taking item 0 is tested against a full hand.
    frame->SetFittingItem(kSword, 1);
    frame->SetFittingRightTool(0);
    EXPECT_EQ(frame->unit->children.Count(), 0);
    // The environment points to a local array, so the pointer is cleared before the array goes out
    // of scope.
    GetUnitEnvironment().itemLevelEffects = nullptr;
}

TEST_F(UnitFrameModelTest, ItemsThatDoNotFitChangeNothing)
{
    KGUIFrame* watcher = MakeFrame("Watcher");
    Handle(watcher, FE_OnGameEvent);
    RegisterGameEventListener(watcher, CLGE_ItemSexNotMatch);
    frame->SetDisplayId(kFigure);
    player->SetInt(ISex, 1);
    ItemInfo& skirt = Item(kSkirt, kSlotBody);
    skirt.need_sex = 2;
    skirt.cl_unit_sec_id = 5;
    Item(kRing, kSlotRing0).cl_geom = Geom<KStaticMesh>();

    frame->SetFittingItem(kSkirt, 0);
    // The line holds the handler's name, the frame as its first value and the number of the event.
    // TakeLog also empties the log, so later checks see new lines alone.
    EXPECT_EQ(TakeLog(), Lines { "WatcherFE_OnGameEvent Watcher 162" });
    EXPECT_EQ(frame->unit->ownPartIds[US_Body], 0);
    player->SetInt(ISex, 2);
    frame->SetFittingItem(kSkirt, 0);
    EXPECT_EQ(frame->unit->ownPartIds[US_Body], 5);

    frame->SetFittingItem(kRing, 0);
    EXPECT_EQ(frame->unit->children.Count(), 0);
    EXPECT_EQ(TakeLog(), Lines {});
    // Outside play nothing is tried on and nothing is reported.
    world.inPlay = false;
    // The sex is wrong for the skirt again, so in play this try would be reported; the empty log
    // shows that being out of play is what stops it.
    player->SetInt(ISex, 1);
    frame->SetFittingItem(kSkirt, 0);
    EXPECT_EQ(TakeLog(), Lines {});
}

TEST_F(UnitFrameModelTest, TwoMountsLeaveTheSecondAtItsCreationScaleTimesTheMountScale)
{
    Item(kHorse, kSlotMount);
    Item(kCamel, kSlotMount);
    frame->SetDisplayId(kFigure);
    // Three different values show that each axis is scaled by itself. Times the figure's
    // mount_scale of 2 they give 2, 4, 6; scaling the first mount's result again would give 4, 8,
    // 12.
    frame->mountBaseScale = { 1, 2, 3 };
    frame->SetFittingItem(kHorse, 0);
    frame->SetFittingItem(kCamel, 0);
    KUnit* mount = frame->fittingMount;
    EXPECT_EQ(frame->unit->mount, mount);
    EXPECT_EQ(mount->geom, FindUnitDispInfo(kCamelDisplay)->geom);
    EXPECT_FLOAT_EQ(mount->scale.x, 2.0f);
    EXPECT_FLOAT_EQ(mount->scale.y, 4.0f);
    EXPECT_FLOAT_EQ(mount->scale.z, 6.0f);
    EXPECT_EQ(frame->unit->attachBone, frame->unit->boneOnMount);

    frame->SetFittingMount(0);
    EXPECT_EQ(frame->unit->mount, nullptr);
}

TEST_F(UnitFrameModelTest, InitFittingCopiesThePlayerNakedOrDressed)
{
    Item(55, 17).cl_unit_sec_id = 5;
    Item(66, 0).cl_unit_sec_id = 6;
    Item(kSword, kSlotRTool).cl_geom = Geom<KStaticMesh>();
    Item(kHorse, kSlotMount);
    player->SetInt(IHairSecID, 3);
    player->SetInt(IHeadSecID, 4);
    player->SetInt(IFashionHat, 55);
    player->SetInt(IEquipHat, 66);
    player->SetInt(IEquipRTool, kSword);
    // The value given here is the mount's item id, 4101, and not its display id, 41.
    player->SetInt(IMountDispID, kHorse);
    frame->zoom = 0.004f;
    frame->unitYaw = 900;

    // With true, hair and head are copied but the hat, tool and mount are left off. Zoom and yaw
    // were set to other values beforehand so that their reset can be seen.
    frame->InitFitting(true);
    EXPECT_EQ(frame->display, FindUnitDispInfo(kFigure));
    EXPECT_EQ(frame->unit->ownPartIds[US_Hair0], 3);
    EXPECT_EQ(frame->unit->ownPartIds[US_Head], 4);
    EXPECT_EQ(frame->unit->ownPartIds[US_Hat], 0);
    EXPECT_EQ(frame->unit->children.Count(), 0);
    EXPECT_EQ(frame->unit->mount, nullptr);
    EXPECT_EQ(frame->zoom, 0.0f);
    EXPECT_EQ(frame->unitYaw, 0);

    frame->InitFitting(false);
    // Both hats are set on the player. Without the fashion flag the equipped item 66 gives part 6;
    // with it, item 55 gives part 5.
    EXPECT_EQ(frame->unit->ownPartIds[US_Hat], 6);
    EXPECT_EQ(AttachedCount(frame->rightActors[0]), 1);
    EXPECT_EQ(frame->unit->mount, frame->fittingMount);
    player->SetInt(IStateFlags, 1 << USF_Fashion);
    frame->InitFitting(false);
    EXPECT_EQ(frame->unit->ownPartIds[US_Hat], 5);

    // Without the player (outside play) nothing is copied.
    world.inPlay = false;
    // A copy would reset the yaw to 0, so the 900 that remains shows that InitFitting changed
    // nothing.
    frame->unitYaw = 900;
    frame->InitFitting(true);
    EXPECT_EQ(frame->unitYaw, 900);
}

TEST_F(UnitFrameModelTest, TargetFittingKeepsWhatTheUnitLacks)
{
    Item(55, 17).cl_unit_sec_id = 5;
    Item(77, 1).cl_unit_sec_id = 7;
    frame->SetDisplayId(kFigure);
    frame->unit->SetEquipHat(55);
    KUnit* other = Make<KUnit>();
    other->PostLevelInit();
    other->unitId = 40;
    other->SetInt(IEquipBody, 77);
    world.units.push_back(other);

    frame->TargetFitting(41);
    EXPECT_EQ(frame->unit->ownPartIds[US_Body], 0);
    // The other unit has a body item but no hat, so the body becomes part 7 and the hat the
    // frame's unit wore before stays at part 5.
    frame->TargetFitting(40);
    EXPECT_EQ(frame->unit->ownPartIds[US_Body], 7);
    EXPECT_EQ(frame->unit->ownPartIds[US_Hat], 5);
}

TEST_F(UnitFrameModelTest, PortraitCopiesALiveUnitUnlessTheDisplayHasADefaultPart)
{
    auto* portrait = MakeFrame<KGUIPortraitFrame>("Face");
    frameObjects.push_back(portrait);
    portrait->pixelWidth = 32;
    portrait->pixelHeight = 32;
    portrait->Init();
    ASSERT_NE(portrait->unit, nullptr);
    EXPECT_EQ(portrait->freeYaw, 40000);
    EXPECT_FLOAT_EQ(portrait->cameraDistance, 0.2f);
    Item(66, 0).cl_unit_sec_id = 6;
    KUnit* other = Make<KUnit>();
    other->PostLevelInit();
    other->unitId = 40;
    other->SetInt(IDisplayID, kFigure);
    other->SetInt(IHairSecID, 3);
    other->SetInt(IEquipHat, 66);
    world.units.push_back(other);

    portrait->SetUnitGuid(40);
    EXPECT_EQ(portrait->unitGuid, 40u);
    EXPECT_EQ(portrait->display, FindUnitDispInfo(kFigure));
    EXPECT_EQ(portrait->unit->geom, model);
    // The portrait's hat field keeps the item id, 66, while its unit gets the part id found
    // through the item table, 6.
    EXPECT_EQ(portrait->hat, 66);
    EXPECT_EQ(portrait->unit->ownPartIds[US_Hair0], 3);
    EXPECT_EQ(portrait->unit->ownPartIds[US_Hat], 6);

    // A guid that finds nothing leaves the portrait as it was.
    portrait->SetUnitGuid(41);
    EXPECT_EQ(portrait->unitGuid, 40u);

    KGUIPortraitFrame* plain = MakeFrame<KGUIPortraitFrame>("Plain");
    frameObjects.push_back(plain);
    plain->Init();
    // A second portrait is used because the first already wears the copied parts. With a default
    // part on the display, hair is still noted in the frame's field but is not put on its unit.
    FindUnitDispInfo(kFigure)->default_sec = KName::FromText("robe");
    plain->SetUnitGuid(40);
    EXPECT_EQ(plain->hair, 3);
    EXPECT_EQ(plain->unit->ownPartIds[US_Hair0], 0);
    EXPECT_EQ(plain->unit->ownPartIds[US_Hat], 0);
}

TEST(UnitFrameCameraTest, TheFigureIsSeenFromAtLeastTheShortestDistance)
{
    // The first two distances are below 2.2 and are raised to it; the third is the limit itself.
    for (float distance : { 0.0f, 1.0f, 2.2f }) {
        const KVector origin = UnitFrameView(distance, 0.3f).TransformPoint({ 0, 0, 0 });
        EXPECT_NEAR(origin.x, 0.0f, 1e-5f) << distance;
        EXPECT_NEAR(origin.y, -0.3f, 1e-5f) << distance;
        EXPECT_NEAR(origin.z, 2.2f, 1e-5f) << distance;
    }
    // The height of a world point becomes the view's y, and a distance above 2.2 is used as given.
    const KVector far = UnitFrameView(4.0f, 0.0f).TransformPoint({ 0, 0, 1 });
    EXPECT_NEAR(far.y, 1.0f, 1e-5f);
    EXPECT_NEAR(far.z, 4.0f, 1e-5f);

    // One pixel covers s units: 200 pixels of 0.01 span the clip space.
    const KMatrix projection = UnitFrameProjection(200, 100, 0.01f);
    EXPECT_FLOAT_EQ(projection.M[0][0], 1.0f);
    EXPECT_FLOAT_EQ(projection.M[1][1], 2.0f);
    // With these two entries a view depth z becomes 0.005 z + 0.5, so -100 goes to 0 and 100 to 1.
    EXPECT_FLOAT_EQ(projection.M[2][2], 0.005f);
    EXPECT_FLOAT_EQ(projection.M[3][2], 0.5f);
}

} // namespace
