// The geometry classes as declared: properties, first values and the base
// bodies of the geometry operations.
#include "KGeom.h"
#include "ClassTableTesting.h"
#include "MadeObjects.h"

#include "KEngineClasses.h"
#include "KGeometryClasses.h"
#include "KName.h"
#include "KObjectManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Sets up names and the class registry anew for each test, so objects can be made by class and
// their properties looked up by name.
class KGeomTest : public ::testing::Test, protected MadeObjects {
protected:
    void SetUp() override
    {
        // Names come first, and the registry is finished once both groups of classes have been
        // registered.
        InitNames();
        RegisterEngineClasses();
        RegisterGeometryClasses();
        FinishClassRegistry();
    }

    void TearDown() override
    {
        // The made objects are deleted while the name table still exists.
        DeleteMade();
        ShutdownNames();
    }

};

} // namespace

TEST_F(KGeomTest, ClassesDeclareTheirPropertiesInOrderAndMatchTheManifest)
{
    // The comparison covers order as well as names. Members such as refCount and extraMeshes are
    // absent because they are not declared as properties.
    EXPECT_EQ(OwnMemberNames(KGeom::StaticClass()),
              (std::vector<std::string> { "bBox", "bSphere", "sound", "sndLoop", "sndMinDist", "sndMaxDist",
                                          "useLightMap", "fileLost" }));
    EXPECT_EQ(OwnMemberNames(KMesh::StaticClass()), (std::vector<std::string> { "skins", "tptBandTails" }));
    // renderData and collisionData are plain members, so the class declares no properties of its
    // own.
    EXPECT_TRUE(OwnMemberNames(KStaticMesh::StaticClass()).empty());
    // `instance` is also a member of BandingTail but not a declared property, so it must stay out
    // of this list.
    EXPECT_EQ(OwnMemberNames(KStructTraits<BandingTail>::Get()),
              (std::vector<std::string> { "bandingBone", "effectGeom", "color", "tailWidth", "tailInterval",
                                          "maxParticle", "isTail", "tailReduce", "tailOffset", "tailBlendType",
                                          "tailTexture" }));
    for (const char* name : { "KGeom", "KMesh", "KStaticMesh" })
        ASSERT_NO_FATAL_FAILURE(ExpectClassMatchesManifest(name));
}

TEST_F(KGeomTest, EachGeometryAnswersTheKindsItIs)
{
    KGeom* geom = Make<KGeom>();
    KMesh* mesh = Make<KMesh>();
    KStaticMesh* staticMesh = Make<KStaticMesh>();
    struct Case {
        KGeom* object;
        KMesh* asMesh;
        KStaticMesh* asStaticMesh;
    };
    // A static mesh answers to both kinds, a plain mesh to one and the base geometry to neither. A
    // null means "not of that kind".
    const Case cases[] = {
        { geom, nullptr, nullptr },
        { mesh, mesh, nullptr },
        { staticMesh, staticMesh, staticMesh },
    };
    for (const Case& c : cases) {
        const char* name = c.object->GetClass()->name.Text();
        EXPECT_EQ(c.object->AsMesh(), c.asMesh) << name;
        EXPECT_EQ(c.object->AsStaticMesh(), c.asStaticMesh) << name;
        EXPECT_EQ(c.object->AsSkelMesh(), nullptr) << name;
        EXPECT_EQ(c.object->AsParticleSys(), nullptr) << name;
        EXPECT_EQ(c.object->CreateInstance(nullptr), nullptr) << name;
        // The static mesh has no collision data here, so it gives the same answer as the base
        // body.
        EXPECT_FALSE(c.object->LineCheck(nullptr, {}, { 1, 1, 1 }, {}, nullptr)) << name;
        EXPECT_FALSE(c.object->HasCollision()) << name;
    }
}

TEST_F(KGeomTest, AStaticMeshCollidesOnlyWithPositionsInItsCollisionData)
{
    KStaticMesh* mesh = Make<KStaticMesh>();
    EXPECT_FALSE(mesh->HasCollision());
    // Render vertices are drawn, not collided with.
    mesh->renderData.positions.Push({ 0, 0, 0 });
    EXPECT_FALSE(mesh->HasCollision());
    // A single position is enough; no triangles or tree nodes are needed for the answer to change.
    mesh->collisionData.positions.Push({ 0, 0, 0 });
    EXPECT_TRUE(mesh->HasCollision());
}

TEST_F(KGeomTest, ANewBandingTailFollowsNoBoneWithNothingShown)
{
    KMesh* mesh = Make<KMesh>();
    // Resolving element 1 with the last argument true leaves the array with two elements, so
    // element 0 is created along the way and must have the same first values.
    KResolvedProperty tail = ResolvePropertyPath(mesh, mesh->GetClass(), "tptBandTails[1].tailWidth", true);
    ASSERT_TRUE(tail.found);
    ASSERT_EQ(mesh->tptBandTails.Count(), 2);
    for (const BandingTail& element : mesh->tptBandTails) {
        EXPECT_STREQ(element.bandingBone.Text(), "none");
        EXPECT_EQ(element.effectGeom, nullptr);
        EXPECT_EQ(element.instance, nullptr);
        EXPECT_EQ(element.tailWidth, 0.0f);
        EXPECT_EQ(element.maxParticle, 0);
        EXPECT_EQ(element.tailTexture, nullptr);
    }

    // Built through its type over used memory: zero, and the bone "none".
    alignas(BandingTail) unsigned char memory[sizeof(BandingTail)];
    // The fill pattern makes a checked field that Construct leaves untouched differ from zero.
    std::memset(memory, 0x5A, sizeof(memory));
    KStructTraits<BandingTail>::Get().Construct(memory);
    const auto* built = reinterpret_cast<const BandingTail*>(memory);
    EXPECT_STREQ(built->bandingBone.Text(), "none");
    EXPECT_EQ(built->tailInterval, 0.0f);
    EXPECT_EQ(built->effectGeom, nullptr);

    // The element exists by now, so the path is resolved with false.
    KResolvedProperty bone = ResolvePropertyPath(mesh, mesh->GetClass(), "tptBandTails[0].bandingBone", false);
    ASSERT_TRUE(bone.found);
    // The text goes in through the property and its address, and must arrive whole in the real
    // member, space included.
    bone.property->FromText("Bip01 Head", bone.address);
    EXPECT_STREQ(mesh->tptBandTails[0].bandingBone.Text(), "Bip01 Head");
}

TEST_F(KGeomTest, ANewGeometryStartsFromTheZeroClassDefaults)
{
    KGeom* geom = Make<KGeom>();
    const KBox zero {};
    // A byte comparison is stricter than comparing floats: a negative zero would fail it.
    EXPECT_EQ(std::memcmp(&geom->bBox, &zero, sizeof(KBox)), 0);
    EXPECT_EQ(geom->sound, nullptr);
    // The count starts at zero so that the first AddRef is the one that loads.
    EXPECT_EQ(geom->refCount, 0);
    EXPECT_TRUE(geom->extraMeshes.IsEmpty());
}
