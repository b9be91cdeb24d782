// The level, terrain, actor and pawn classes as declared: property order,
// first values, the pawn's fixed speeds and the level's clean-up.
#include "KActor.h"
#include "KClassTable.h"
#include "KEngineClasses.h"
#include "KGeometryClasses.h"
#include "KLevel.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPawn.h"
#include "KTerrainSector.h"
#include "KWorldClasses.h"

#include "ClassTableTesting.h"
#include "MadeObjects.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// A class of these tests only, derived from the pawn.
class TPawnChild : public KPawn {
    K_CLASS(TPawnChild, KPawn)
};
K_IMPLEMENT_CLASS(TPawnChild, "Zenthor", nullptr)

namespace {

// Every test starts with the names and the class registry up, and makes its objects through
// MadeObjects, so that TearDown can delete them.
class KWorldClassesTest : public ::testing::Test, protected MadeObjects {
protected:
    // The names come up before any class is touched and go down last in TearDown. The tests' own
    // child class is touched first, so the registry also has to cope with a class that turns up
    // before its parent.
    void SetUp() override
    {
        InitNames();
        // Before its super is registered, on the first run at least.
        TPawnChild::StaticClass();
        RegisterEngineClasses();
        RegisterGeometryClasses();
        RegisterWorldClasses();
        // Comes after all registrations, when the child and its parent KPawn are both known,
        // whichever came first.
        FinishClassRegistry();
    }

    // The made objects go first, while their classes and names still stand. The names go last,
    // after the rebuild of the defaults.
    void TearDown() override
    {
        DeleteMade();
        // A directory that is set marks a test that read class defaults from files. Those values
        // would otherwise carry over into the next test.
        if (!ClsCfgDir.IsEmpty()) {
            // Cleared before the rebuild, so that the defaults come out without the test's files;
            // its folder object is out of scope by now.
            ClsCfgDir.Clear();
            // The child is rebuilt as well, because it takes over values from KPawn, such as
            // backSlowly.
            RebuildDefaults({ &KPawn::StaticClass(), &TPawnChild::StaticClass() });
        }
        ShutdownNames();
    }

    // Sets a property from text by its path. A failed ASSERT leaves only this helper: the calling
    // test runs on, with the property unset.
    static void Set(KObject* object, const char* path, const char* text)
    {
        // With true as the last argument the path makes the array elements it names:
        // "layers[1].type" on a list of one makes it two long.
        KResolvedProperty target = ResolvePropertyPath(object, object->GetClass(), path, true);
        ASSERT_TRUE(target.found) << path;
        target.property->FromText(text, target.address);
    }

};

} // namespace

// The lists are compared with their order and length, so a property that is added, dropped, moved
// or renamed fails here. Only a type's own members count: the pawn's list has no "location", which
// belongs to KActor.
TEST_F(KWorldClassesTest, TypesDeclareTheirPropertiesInOrder)
{
    // Names are compared letter for letter, "woldMoveMap" included. Change a spelling here only
    // together with its declaration.
    const std::vector<std::string> level = {
        "width", "length", "zoneSize", "terrainInfo", "terrBump", "validateRadius", "terrLodBias", "gravity",
        "minFloorZ", "stepUpHeight", "moveTestAdjust", "windDir", "windSpeed", "windWavelenX", "windWavelenY",
        "windSwingX", "windSwingY", "maxflyHeight", "minflyHeight", "lightBright", "enableDayUpdate",
        "dayUpdateByLoc", "skyRings", "skySegments", "dayTransitionTime", "curDayTime", "dayTimePeriod",
        "curDayTimeInfo", "daySlice", "dayAreas", "skyTexture", "skyTextureDest", "skyTexWeight", "fogSpeed",
        "fogColSpeed", "areaTex", "waterFogStart", "waterFogEnd", "waterFogColor", "waterBump", "waterEdge",
        "waterTrans", "waterAmbientColor", "waterSunLightRot", "waterSunLightColor", "waterSunLightSpecColor",
        "waterAuxLightRot", "waterAuxLightColor", "decoRadius", "decoPhysics", "waveSpawnTime", "woldMoveMap",
    };
    const std::vector<std::string> actor = {
        "isSkipLvlTick", "location", "rotation", "scale", "isBlock", "useBCylinder", "bcHeight", "bcRadius",
        "childScale", "curScale", "scaleDir", "isSkipLvlRender", "waterReflect", "transparency", "sectionId",
        "sectionName", "defaultAnim", "skins", "geom", "castShadow", "isNetUnit", "isCPUShadow", "unlight",
        "recieveLight", "glow", "lightColor", "lightSpecColor", "lightRadius", "lightTerrain", "lightDynActors",
        "includeLightActors", "lightActors", "ambientSound", "ambientMinDist", "ambientMaxDist", "selfRotSpeed",
        "_isHide", "isEffect", "isEffectCreate",
    };
    const std::vector<std::string> pawn = {
        "walkSpeedS", "swimSpeed", "jumpSpeedS", "backSlowly", "physicDelta", "correctStepUp", "distance4Correct",
        "movementDir", "velocity", "velocityRate", "jumpSpeedFix", "scaleIsEnd", "physicMode", "crawl", "boneHead",
        "boneMiddle", "halfBone", "boneOnMount", "chanTween", "animTween", "canLookYaw", "canLookPitch",
        "headrotSpeed", "curUseWalk", "curUseSwim", "curUseFly", "relaxOnMount",
    };
    // Classes and plain structs share one table, since both are reached as a KStruct.
    struct Case {
        KStruct* type;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        { &KLevel::StaticClass(), level },
        { &KActor::StaticClass(), actor },
        { &KPawn::StaticClass(), pawn },
        { &KAntiPortal::StaticClass(), { "fix" } },
        { &KFogVolume::StaticClass(),
          { "speed", "cspeed", "radius", "height", "fogStart", "fogEnd", "fogColor" } },
        { &KProjector::StaticClass(),
          { "projType", "projColor", "projFov", "projDist", "projTerrain", "projSActor", "projDActor", "projTex",
            "shakeFreq", "shake" } },
        { &KTerrainInfo::StaticClass(), { "layers", "upperLayers", "tileNum" } },
        { &KStructTraits<DayTimeInfo>::Get(),
          { "scale", "sunSkyPos", "skyExposure", "skyTurbidity", "fogColor", "fogStart", "fogEnd", "ambientColor",
            "sunLightRot", "sunLightColor", "sunLightSpecColor", "auxLightRot", "auxLightColor", "skyTex",
            "skyUnitsDesc", "lensFlareGeom" } },
        { &KStructTraits<SkyUnit>::Get(), { "location", "scale", "rotation", "suGeom" } },
        { &KStructTraits<CombineArea>::Get(), { "areaID", "areaColor" } },
        { &KStructTraits<TerrainLayer>::Get(),
          { "texture", "selLight", "scale", "pan", "rotation", "specular", "specularShine", "bumpScale", "type" } },
        { &KStructTraits<TerrainUpperLayer>::Get(), { "staticMesh", "enablePhysics" } },
        { &KStructTraits<MoveAnim>::Get(),
          { "front", "back", "tRight", "tLeft", "stand", "standAction", "jumpStart", "jumping", "jumpEnd",
            "standjumpStart", "standjumping", "standjumpEnd" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(OwnMemberNames(*c.type), c.names) << c.type->name.Text();
}

TEST_F(KWorldClassesTest, EveryRegisteredClassMatchesTheManifest)
{
    const KClassManifestCheck check = CheckClassManifest();
    // Each mismatch is a failure of its own, so one run shows them all.
    for (const KString& mismatch : check.mismatches)
        ADD_FAILURE() << mismatch.Text();
    // Pending entries are accepted in general, but none of the classes named here may be among
    // them.
    for (const KClassTableEntry* entry : check.pending) {
        for (const char* name : { "KTerrainInfo", "KLevel", "KGeom", "KMesh", "KStaticMesh", "KActor",
                                  "KAntiPortal", "KFogVolume", "KProjector", "KPawn", "KSound", "KProjectile",
                                  "KEffect" })
            EXPECT_STRNE(entry->name, name);
    }
    // The supposed child is the first argument, the parent the second.
    EXPECT_TRUE(KClass::IsChildOf(&KPawn::StaticClass(), &KActor::StaticClass()));
    EXPECT_TRUE(KClass::IsChildOf(&KLevel::StaticClass(), &KEngineSystem::StaticClass()));
    EXPECT_FALSE(KClass::IsChildOf(&KActor::StaticClass(), &KEngineSystem::StaticClass()));
}

// KPawn.ini asks for walkSpeedS 4 and jumpSpeedS 1, yet a pawn gets 1.5 and 9. The child's own
// file still wins with 3, and what that file leaves out, 9 and 0.5, comes from KPawn.
TEST_F(KWorldClassesTest, ThePawnsSpeedsAreFixedButDerivedClassesKeepTheirOwn)
{
    TempFolder folder;
    folder.Write("KPawn.ini", "walkSpeedS=4\r\njumpSpeedS=1\r\nbackSlowly=0.5\r\n");
    folder.Write("TPawnChild.ini", "walkSpeedS=3\r\n");
    ClsCfgDir = folder.Path().c_str();
    ClsCfgExt = "ini";
    // Must come after the directory and extension are set and before the objects are made, which
    // start from these defaults.
    RebuildDefaults({ &KPawn::StaticClass(), &TPawnChild::StaticClass() });

    KPawn* pawn = Make<KPawn>();
    EXPECT_EQ(pawn->walkSpeedS, 1.5f);
    EXPECT_EQ(pawn->jumpSpeedS, 9.0f);
    // Not named in the file: the zero default, not the fixed value.
    EXPECT_EQ(pawn->swimSpeed, 0.0f);
    // Not one of the fixed speeds, so the file's value stands.
    EXPECT_EQ(pawn->backSlowly, 0.5f);

    auto* child = Cast<TPawnChild>(Make<TPawnChild>());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->walkSpeedS, 3.0f);
    EXPECT_EQ(child->jumpSpeedS, 9.0f);
    EXPECT_EQ(child->backSlowly, 0.5f);
}

TEST_F(KWorldClassesTest, ANewPawnNamesNoAnimationAndHasNoPhysicsMode)
{
    KPawn* pawn = Make<KPawn>();
    for (const MoveAnim* anims : { &pawn->curUseWalk, &pawn->curUseSwim, &pawn->curUseFly }) {
        // Walks the struct as a row of names, which counts on twelve KName members, one after the
        // other, from front on. A change to MoveAnim's members has to be followed here.
        const KName* names = &anims->front;
        for (int i = 0; i < 12; ++i)
            EXPECT_STREQ(names[i].Text(), "none") << i;
    }
    EXPECT_STREQ(pawn->boneOnMount.Text(), "none");
    EXPECT_EQ(pawn->physicMode, PPM_None);

    KResolvedProperty mode = ResolvePropertyPath(pawn, pawn->GetClass(), "physicMode", false);
    ASSERT_TRUE(mode.found);
    KString text;
    mode.property->FromText("PPM_Swimming", mode.address);
    EXPECT_EQ(pawn->physicMode, PPM_Swimming);
    // Flying has no name of its own: it shows as its number.
    pawn->physicMode = kPawnFlying;
    mode.property->ToText(mode.address, text);
    EXPECT_STREQ(text.Text(), "5");

    // Built through its type over used memory: twelve times "none".
    alignas(MoveAnim) unsigned char memory[sizeof(MoveAnim)];
    // Filled with non-zero bytes, so that a member Construct leaves out cannot pass for a set one
    // by chance.
    std::memset(memory, 0x77, sizeof(memory));
    KStructTraits<MoveAnim>::Get().Construct(memory);
    const auto* built = reinterpret_cast<const MoveAnim*>(memory);
    EXPECT_STREQ(built->standjumpEnd.Text(), "none");
    EXPECT_STREQ(built->front.Text(), "none");
}

TEST_F(KWorldClassesTest, ANewActorHasNothingToDrawAndATinyBound)
{
    // The casts give the braced list a single element type, without which the loop does not
    // compile.
    for (KActor* actor : { Make<KActor>(), static_cast<KActor*>(Make<KFogVolume>()),
                           static_cast<KActor*>(Make<KAntiPortal>()) }) {
        ASSERT_NE(actor, nullptr);
        EXPECT_EQ(actor->geom, nullptr);
        EXPECT_TRUE(actor->skins.IsEmpty());
        EXPECT_EQ(actor->scale.x, 0.0f);
        EXPECT_EQ(actor->transparency, 0.0f);
        EXPECT_STREQ(actor->sectionName.Text(), "none");
        // Even without a geom the box is not a point: it reaches a hair to either side of zero.
        EXPECT_EQ(actor->boundBox.min.z, -0.00001f);
        EXPECT_EQ(actor->boundBox.max.x, 0.00001f);
    }
}

TEST_F(KWorldClassesTest, ANewLevelAndTerrainAreEmpty)
{
    KLevel* level = Make<KLevel>();
    EXPECT_EQ(level->width, 0);
    EXPECT_EQ(level->length, 0);
    EXPECT_TRUE(level->daySlice.IsEmpty());
    EXPECT_TRUE(level->sectors.IsEmpty());
    KTerrainInfo* terrain = Make<KTerrainInfo>();
    EXPECT_TRUE(terrain->layers.IsEmpty());
    EXPECT_TRUE(terrain->upperLayers.IsEmpty());
    EXPECT_EQ(terrain->tileNum, 0);

    Set(terrain, "layers[0].type", "TLT_Glass");
    // Enum names are matched by case: the lower-case text names no value, and the layer ends up as
    // TLT_Default.
    Set(terrain, "layers[1].type", "tlt_glass");
    ASSERT_EQ(terrain->layers.Count(), 2);
    EXPECT_EQ(terrain->layers[0].type, TLT_Glass);
    EXPECT_EQ(terrain->layers[1].type, TLT_Default);
    // The element made by the path starts cleared, with no texture.
    EXPECT_EQ(terrain->layers[1].texture, nullptr);
}

namespace {

// Goes up and down with each CountedSector, so zero after the delete proves that the level freed
// its sectors.
int gSectorsAlive = 0;

class CountedSector : public KTerrainSector {
public:
    CountedSector() { ++gSectorsAlive; }
    ~CountedSector() override { --gSectorsAlive; }
};

} // namespace

TEST_F(KWorldClassesTest, DestroyingALevelFreesItsDayTimesSkiesAndSectors)
{
    // Not made through Make, because the test deletes the level itself and TearDown must not do so
    // again.
    KObject* object = CreateObject(&KLevel::StaticClass(), nullptr, nullptr, nullptr);
    auto* level = Cast<KLevel>(object);
    ASSERT_NE(level, nullptr);
    for (int slice = 0; slice < 4; ++slice) {
        KString path;
        // Slice n gets n + 2 sky units, as index n + 1 is the last one made: slice 3 names unit 4
        // and so holds five.
        KString::Format(path, "daySlice[%d].skyUnitsDesc[%d].scale.x", slice, slice + 1);
        Set(level, path.Text(), "2.5");
        // A null entry, which the clean-up has to get past.
        level->daySlice[slice].skyActors.Push(nullptr);
    }
    Set(level, "curDayTimeInfo.skyUnitsDesc[2].location.z", "1");
    Set(level, "dayAreas[3].areaID", "7");
    Set(level, "terrLodBias", "5");
    // Not among the level's declared properties, so it is filled directly; its list has to be
    // freed too.
    level->dayTimeInfo.skyUnitsDesc.Resize(3);
    ASSERT_EQ(level->daySlice.Count(), 4);
    EXPECT_EQ(level->daySlice[3].skyUnitsDesc.Count(), 5);
    EXPECT_EQ(level->daySlice[3].skyUnitsDesc[4].scale.x, 2.5f);
    // The level owns the sectors pushed here and deletes them when it is destroyed.
    level->sectors.Push(new CountedSector);
    level->sectors.Push(new CountedSector);
    EXPECT_EQ(gSectorsAlive, 2);

    // The sanitiser run shows anything left behind.
    DeleteObject(object, ClearReferences::No, RemoveFromPackage::Yes);
    EXPECT_EQ(gSectorsAlive, 0);
}
