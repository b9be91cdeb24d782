// DrawParticle on the null device: the blend table, the vertices each
// simple type writes into the dynamic buffers, the mesh and after-image
// draws, and the clamp to what the buffers hold.

#include "KD3DRenderInterface.h"

#include "DeathTestChild.h"
#include "DrawingTesting.h"
#include "KActor.h"
#include "KEmitter.h"
#include "KGeometryClasses.h"
#include "KLevel.h"
#include "KPackage.h"
#include "KParticleSys.h"
#include "KMaterial.h"
#include "KTerrainSector.h"
#include "KTerrainTile.h"
#include "KWorldClasses.h"
#include "MeshDrawingTesting.h"
#include "SceneLight.h"
#include "TempFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace plat::gfx;

namespace {

// Runs DrawParticle on a recording device and checks the draw calls, the device states and the raw
// bytes left in the dynamic buffers. A test adds emitters, builds the running system with Start,
// adjusts particles or emitter fields, then calls Draw and reads the journal. Start has to follow
// AddEmitter, because the running instance is built from the system's emitter list at that moment.
// Mesh and projector draws are caught in a subclass of the interface, which notes the tint and
// matrix in force at each call. The struct here is laid over the vertex buffer to read 24-byte
// vertices back.
struct Vertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// The shader level with the mesh draws of the mesh particles recorded.
class RecordingDrawing : public KD3DProgramRenderInterface {
public:
    using KD3DProgramRenderInterface::KD3DProgramRenderInterface;
    // The state of the interface at the moment of a mesh draw. The skins stay a pointer, while the
    // light is copied so that it can be read after the caller's list is gone.
    struct MeshDraw {
        bool skeletal;
        KColor tint;
        KMatrix world;
        const KArray<KMaterial*>* skins;
        int32_t lightCount;
        // Default-constructed when lightCount is 0.
        SceneLight firstLight;
        uint8_t flag;
    };
    // Recorded, then drawn for real.
    void DrawStaticMesh(KStaticMesh* mesh, const KArray<KMaterial*>* skins, const KSceneLightList& lights,
                        uint8_t flag) override
    {
        Record(false, skins, lights, flag);
        KD3DProgramRenderInterface::DrawStaticMesh(mesh, skins, lights, flag);
    }
    void DrawSkeletalMesh(KSkelMesh* mesh, KSkelMeshInstance* pose, const KArray<KMaterial*>* skins,
                          const KSceneLightList& lights, uint8_t flag) override
    {
        Record(true, skins, lights, flag);
        KD3DProgramRenderInterface::DrawSkeletalMesh(mesh, pose, skins, lights, flag);
    }
    // Reads the tint and the world matrix from the interface itself, so it has to run before the
    // base class draws.
    void Record(bool skeletal, const KArray<KMaterial*>* skins, const KArray<SceneLight*>& lights, uint8_t flag)
    {
        meshDraws.push_back(MeshDraw { skeletal, KColor { tintColor[0], tintColor[1], tintColor[2], tintColor[3] },
                                       state.world, skins, lights.Count(),
                                       lights.IsEmpty() ? SceneLight {} : *lights[0], flag });
    }
    // Projections are only noted. The base class is not called, so they add no draw to the
    // journal.
    void DrawTerrainProjection(KTerrainTile* tile, KTextureBase* texture, const KMatrix& projector) override
    {
        projections.push_back("tile");
        projectors.push_back(projector);
    }
    void DrawStaticMeshProjection(KStaticMesh* mesh, KTextureBase* texture, const KMatrix& projector) override
    {
        // Tests name the mesh rather than the actor, so this tells which actor was projected onto.
        projections.push_back(mesh->GetLocalName());
        projectors.push_back(projector);
    }
    std::vector<MeshDraw> meshDraws;
    // Filled together with projectors: entry i of both belongs to the same call until a test
    // clears one of them alone.
    std::vector<std::string> projections;
    std::vector<KMatrix> projectors;
};

// One actor whose geometry is a particle system without emitters. Each test adds the emitters it
// needs.
class ParticleTest : public DrawingTest {
protected:
    void RegisterMoreClasses() override
    {
        RegisterGeometryClasses();
        RegisterWorldClasses();
    }
    void SetUp() override
    {
        DrawingTest::SetUp();
        recording = ReplaceDrawing<RecordingDrawing>();
        actor = Make<KActor>();
        // Unit scale and an identity matrix let particle coordinates reach the vertices unchanged,
        // so tests can compare plain numbers.
        actor->scale = KVector { 1, 1, 1 };
        actor->worldMatrix = ::IdentityMatrix;
        system = Make<KParticleSys>();
        actor->geom = system;
        // Drops the calls made during set-up, so that tests count only their own.
        journal().Clear();
    }
    void TearDown() override
    {
        // The instance was built over the system and the actor, so it goes before the base class
        // tears down.
        instance.reset();
        DrawingTest::TearDown();
    }

    // An emitter of the type with room for `capacity` particles.
    KEmitter* AddEmitter(EParticleType type, int32_t capacity = 8)
    {
        // Neutral values: unit scales and a 1 x 1 sheet, so the whole texture is one frame. Tests
        // change single fields through the returned pointer, before or after Start, since the
        // running instance sees the same emitter.
        KEmitter* emitter = Make<KEmitter>();
        emitter->ptype = type;
        emitter->maxParticle = capacity;
        emitter->eScale = KVector { 1, 1, 1 };
        emitter->maxScale = KVector { 1, 1, 1 };
        emitter->minScale = KVector { 1, 1, 1 };
        emitter->hSplit = 1;
        emitter->vSplit = 1;
        system->emitters.Push(emitter);
        return emitter;
    }
    // The running system over the emitters added so far.
    KEmitterInstance& Start(int32_t live)
    {
        // Replaces any earlier instance, so a reference returned by a previous call is no longer
        // valid.
        instance = std::make_unique<KParticleSysInstance>(system, actor);
        // Needs at least one emitter. Only the first one is filled and returned.
        KEmitterInstance& first = *instance->emitterInstances[0];
        // The live count is set by hand and no simulation step runs, so particles stay exactly as
        // the test wrote them.
        first.liveCount = live;
        // Fills every slot, not only the live ones, because ring-ordered types may walk into slots
        // past the live count.
        for (int32_t i = 0; i < first.particles.Count(); ++i) {
            ParticleRecord& p = first.particles[i];
            p = ParticleRecord {};
            // The x coordinate equals the slot number, so a vertex or matrix shows which particle
            // it came from.
            p.location = KVector { float(i), 0, 0 };
            p.size = KVector { 2, 2, 2 };
            p.direction = KVector { 0, 0, 1 };
            // Packs to 0x7FFF7F3F: 0.5 x 255 = 127.5 is cut to 7F and 0.25 x 255 = 63.75 to 3F.
            p.color = KColor { 1, 0.5f, 0.25f, 0.5f };
            p.life = 1;
        }
        return first;
    }
    void Draw(bool distortion = false)
    {
        KArray<SceneLight*> none;
        // The two vectors are the screen axes A (y) and B (z) that the expected corners are worked
        // out from. The light list is empty; a test that needs lights calls DrawParticle itself.
        drawing->DrawParticle(instance.get(), KVector { 0, 1, 0 }, KVector { 0, 0, 1 }, none, distortion);
    }
    // Calls as text. The first number is the Direct3D primitive type (1 points, 2 lines, 4
    // triangles) and the last is the primitive count.
    std::vector<std::string> Draws() { return journal().Matching("Draw"); }
    // Fits only types that write 24-byte vertices. Points use 16 bytes and are copied out
    // separately.
    const Vertex* Vertices() { return reinterpret_cast<const Vertex*>(drawing->dynVertexBuffer->Bytes().data()); }
    const uint16_t* Indices()
    {
        return reinterpret_cast<const uint16_t*>(drawing->dynIndexBuffer->Bytes().data());
    }
    // State of the latest draw. The journal must hold at least one, so tests that may draw nothing
    // check the count first.
    const DrawState& Drawn() { return journal().Draws().back().state; }

    // Outlives the objects made in it.
    KPackage package { "pkg" };
    RecordingDrawing* recording { nullptr };
    KActor* actor { nullptr };
    KParticleSys* system { nullptr };
    std::unique_ptr<KParticleSysInstance> instance;
};

/// Common states

TEST_F(ParticleTest, BlendTypesMapToTheirFactorsAndUnknownOnesBlendAsNormal)
{
    // Expected factors as Direct3D blend numbers, where 5 and 6 are source alpha and its inverse.
    struct Case {
        int32_t type;
        uint32_t source, destination;
    };
    // Types 8 and -1 lie just outside the table on either side and must give the same pair as type
    // 0.
    const Case cases[] = {
        { 0, 5, 6 }, { 1, 5, 2 }, { 2, 1, 4 }, { 3, 9, 3 }, { 4, 2, 1 },
        { 5, 1, 6 }, { 6, 2, 4 }, { 7, 2, 6 }, { 8, 5, 6 }, { -1, 5, 6 },
    };
    KEmitter* emitter = AddEmitter(TPT_Point);
    Start(1);
    for (const Case& c : cases) {
        emitter->blendType = EParticleBlendType(c.type);
        journal().Clear();
        Draw();
        // Stops the test here on failure, because Drawn needs a record to read.
        ASSERT_EQ(journal().Draws().size(), 1u) << c.type;
        EXPECT_EQ(Drawn().RenderState(RS_ALPHABLENDENABLE), 1u);
        EXPECT_EQ(Drawn().RenderState(RS_SRCBLEND), c.source) << c.type;
        EXPECT_EQ(Drawn().RenderState(RS_DESTBLEND), c.destination) << c.type;
    }
}

TEST_F(ParticleTest, FogFollowsDisableFogAndDepthFlagsFollowTheEmitter)
{
    KEmitter* emitter = AddEmitter(TPT_Point);
    emitter->zTest = true;
    emitter->zWrite = false;
    Start(1);
    drawing->SetFog(false, 10, 20, 0, 0, 0, 1);
    Draw();
    EXPECT_EQ(Drawn().RenderState(RS_FOGENABLE), 1u);
    // A float render state holds the bits of the float, so it is turned back before comparing.
    EXPECT_EQ(Float(Drawn().RenderState(RS_FOGEND)), 20.0f);
    // The depth test and the depth write are set differently, so a mix-up of the two flags would
    // show.
    EXPECT_EQ(Drawn().RenderState(RS_ZFUNC), uint32_t(CMP_LESSEQUAL));
    EXPECT_EQ(Drawn().RenderState(RS_ZWRITEENABLE), 0u);

    emitter->disableFog = true;
    // The journal is not cleared, but Drawn reads the last record, which is this draw.
    Draw();
    EXPECT_EQ(Drawn().RenderState(RS_FOGENABLE), 0u);
}

TEST_F(ParticleTest, HiddenSystemsAndEmptyEmittersDrawNothing)
{
    AddEmitter(TPT_Billboard);
    Start(0);
    Draw();
    EXPECT_TRUE(Draws().empty());

    // With live particles in place, only the hide flag can stop the next draw.
    instance->emitterInstances[0]->liveCount = 2;
    system->isPHide = true;
    Draw();
    EXPECT_TRUE(Draws().empty());
    system->isPHide = false;
    Draw();
    // The journal was never cleared, so the single draw counts for all three calls together.
    EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(ParticleTest, UndulatingEmittersDrawOnlyInTheDistortionPassWithItsPrograms)
{
    KEmitter* emitter = AddEmitter(TPT_Billboard);
    emitter->undulate = true;
    Start(2);
    Draw(false);
    EXPECT_TRUE(Draws().empty()) << "not in the ordinary pass";

    // Without post-processing the distortion set-up is unavailable.
    client.rendSetting.imgSetting.enable = false;
    Draw(true);
    EXPECT_TRUE(Draws().empty());

    client.rendSetting.imgSetting.enable = true;
    Draw(true);
    // The two passes before drew nothing, so this one draw belongs to the distortion pass.
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Drawn().vertexProgram, drawing->vertexPrograms[30]);
    EXPECT_EQ(Drawn().pixelProgram, drawing->pixelPrograms[38]);
}

/// Points and lines

TEST_F(ParticleTest, PointsCarryNoVertexAlphaAndTakeTheirSizeFromMaxScale)
{
    KEmitter* emitter = AddEmitter(TPT_Point);
    emitter->maxScale.x = 6.5f;
    emitter->texList.Push(MakeTexture(4, 4));
    Start(3);
    Draw();
    // One point per live particle, not per slot: 3 of 8.
    EXPECT_EQ(Draws(), (std::vector<std::string> { "DrawPrimitive(1, 0, 3)" }));
    EXPECT_EQ(Drawn().RenderState(RS_POINTSPRITEENABLE), 1u);
    EXPECT_EQ(Float(Drawn().RenderState(RS_POINTSIZE)), 6.5f);
    // The vertex colour has no alpha byte, so alpha is taken from the texture alone, while colour
    // is still texture times vertex.
    EXPECT_EQ(Drawn().stageStates[0][TSS_ALPHAOP], uint32_t(TOP_SELECTARG1));
    EXPECT_EQ(Drawn().stageStates[0][TSS_ALPHAARG1], uint32_t(TA_TEXTURE));
    EXPECT_EQ(Drawn().stageStates[0][TSS_COLOROP], uint32_t(TOP_MODULATE));
    // Three floats of position and a packed colour: 16 bytes.
    EXPECT_EQ(gfx().State().streams[0].stride, 16u);
    KD3DLineVertex second;
    // Particle 1 begins at byte 16, one stride in.
    std::memcpy(&second, drawing->dynVertexBuffer->Bytes().data() + 16, 16);
    EXPECT_EQ(second.x, 1.0f);
    EXPECT_EQ(second.color, 0x00FF7F3Fu) << "no alpha byte";

    emitter->lighting = true;
    // Red becomes 1 x 0.5 x 255, cut to 7F. Green and blue are multiplied by 1 and stay 7F and 3F.
    drawing->SetAmbientColor(0.5f, 1, 1, 1);
    Draw();
    std::memcpy(&second, drawing->dynVertexBuffer->Bytes().data() + 16, 16);
    EXPECT_EQ(second.color, 0x007F7F3Fu) << "red times the ambient red";
}

TEST_F(ParticleTest, LinesAreThinOnlyWhenBothYScalesAreZero)
{
    struct Case {
        float maxY, minY;
        const char* draw;
    };
    // Two particles give 2 lines when thin, or 2 quads of 2 triangles when wide. The negative
    // scale shows that any value other than zero makes a line wide.
    const Case cases[] = {
        { 0, 0, "DrawPrimitive(2, 0, 2)" },
        { 0.5f, 0, "DrawPrimitive(4, 0, 4)" },
        { 0, -0.5f, "DrawPrimitive(4, 0, 4)" },
    };
    KEmitter* emitter = AddEmitter(TPT_Line);
    KEmitterInstance& running = Start(2);
    // Scroll is speed times age: 0.5 x 2 = 1, which added to the centre 0.5 gives the u of 1.5
    // checked below.
    running.particles[1].texSpeedU = 0.5f;
    running.particles[1].age = 2;
    for (const Case& c : cases) {
        emitter->maxScale.y = c.maxY;
        emitter->minScale.y = c.minY;
        journal().Clear();
        Draw();
        EXPECT_EQ(Draws(), (std::vector<std::string> { c.draw })) << c.maxY << " " << c.minY;
    }
    // Thin: the line along direction x size z, scrolled, centred on u 0.5.
    emitter->maxScale.y = 0;
    emitter->minScale.y = 0;
    Draw();
    // A thin line takes two vertices, so particle 1 starts at v[2]. Its length 2 along z is split
    // into -1 and 1 around the location.
    const Vertex* v = Vertices();
    EXPECT_EQ(v[2].x, 1.0f);
    EXPECT_EQ(v[2].z, -1.0f);
    EXPECT_EQ(v[3].z, 1.0f);
    EXPECT_FLOAT_EQ(v[2].u, 1.5f);
    EXPECT_EQ(v[2].v, 0.0f);
    EXPECT_EQ(v[3].v, 1.0f);
    // Unlike points, lines keep the particle's alpha: 0.5 becomes 7F.
    EXPECT_EQ(v[2].color, 0x7FFF7F3Fu);
}

TEST_F(ParticleTest, WideLinesSpanAcrossTheirDirectionOnTheScreenPlane)
{
    KEmitter* emitter = AddEmitter(TPT_Line);
    // A scale other than zero selects the wide form, and the value 1 leaves the width at the
    // particle's size.
    emitter->maxScale.y = 1;
    KEmitterInstance& running = Start(1);
    running.particles[0].location = KVector { 0, 0, 0 };
    running.particles[0].direction = KVector { 0, 1, 0 };   // along axis A
    Draw();
    // Size 2 gives a half extent of 1 both ways: z from 1 to -1 across the line and y from -1 to 1
    // along it.
    const Vertex* v = Vertices();
    // a = 1, b = 0: the half width runs along axis B (z), the length along y.
    EXPECT_FLOAT_EQ(v[0].z, 1.0f);
    EXPECT_FLOAT_EQ(v[0].y, -1.0f);
    EXPECT_FLOAT_EQ(v[1].z, -1.0f);
    EXPECT_FLOAT_EQ(v[5].y, 1.0f);
    EXPECT_EQ(v[1].u, 1.0f);
    EXPECT_EQ(v[5].v, 1.0f);
}

/// Billboards

TEST_F(ParticleTest, SpinZeroGivesThePlainScrollCorners)
{
    AddEmitter(TPT_Billboard);
    KEmitterInstance& running = Start(1);
    // With age 1 the scroll equals the speeds, so (0.25, 0.5) is added to all four corners. The
    // sums may pass 1 and are not wrapped.
    running.particles[0].texSpeedU = 0.25f;
    running.particles[0].texSpeedV = 0.5f;
    running.particles[0].age = 1;
    Draw();
    // Two unindexed triangles, so corners c2 and c3 are written twice.
    EXPECT_EQ(Draws(), (std::vector<std::string> { "DrawPrimitive(4, 0, 2)" }));
    const Vertex* v = Vertices();
    // c1, c2, c3, c3, c2, c4.
    const float expected[6][2] = { { 0.25f, 0.5f }, { 1.25f, 0.5f }, { 0.25f, 1.5f },
                                   { 0.25f, 1.5f }, { 1.25f, 0.5f }, { 1.25f, 1.5f } };
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].u, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].v, expected[i][1]) << i;
    }
    // Flat in the emitter's x-y plane: c1 = half B - half A.
    EXPECT_FLOAT_EQ(v[0].x, -1.0f);
    // Size 2 gives half extents of 1, which puts c1 and c4 at opposite corners, (-1, 1) and (1,
    // -1).
    EXPECT_FLOAT_EQ(v[0].y, 1.0f);
    EXPECT_FLOAT_EQ(v[5].x, 1.0f);
    EXPECT_FLOAT_EQ(v[5].y, -1.0f);
}

TEST_F(ParticleTest, SpriteSheetFramesRunRowsFromTheTopAndRandomFramesWrapOrStay)
{
    // Looping wraps frame 8 to 0, whose c3 is (0, 0). Without looping the last frame, 7, stays:
    // column 3 of row 1, so (3 x 0.25, 1 x 0.5).
    struct Case {
        bool loop;
        float u3, v3;   // corner c3 of the drawn frame
    };
    // A 4 x 2 sheet; rand() 32767 asks for frame 8, one past the last.
    const Case cases[] = { { true, 0, 0 }, { false, 0.75f, 0.5f } };
    KEmitter* emitter = AddEmitter(TPT_Billboard);
    // Four columns and two rows make one frame 0.25 wide and 0.5 high in texture coordinates.
    emitter->hSplit = 4;
    emitter->vSplit = 2;
    emitter->animSpeed = 1;
    emitter->randAnim = true;
    KEmitterInstance& running = Start(1);
    // Replaces the particle system's random source, so the frame choice is the same on each run.
    running.random = [] { return 32767; };
    for (const Case& c : cases) {
        emitter->loopTexAnim = c.loop;
        Draw();
        const Vertex* v = Vertices();
        EXPECT_FLOAT_EQ(v[2].u, c.u3) << c.loop;
        EXPECT_FLOAT_EQ(v[2].v, c.v3) << c.loop;
        EXPECT_FLOAT_EQ(v[0].v, c.v3 + 0.5f) << "c1 one row further";
    }
    // Frame 0 by the clock: c3 (0, 0), c1 (0, dv), c4 (du, 0).
    emitter->randAnim = false;
    // Half a second at animation speed 1 is still inside frame 0. Looping remains off from the
    // last case, so the clock alone picks the frame.
    running.particles[0].age = 0.5f;
    Draw();
    const Vertex* v = Vertices();
    EXPECT_EQ(v[2].u, 0.0f);
    EXPECT_EQ(v[2].v, 0.0f);
    EXPECT_EQ(v[0].u, 0.0f);
    // In a sheet the v coordinate of c1 is the larger one, whereas a plain billboard has c1 at v
    // 0.
    EXPECT_FLOAT_EQ(v[0].v, 0.5f);
    EXPECT_FLOAT_EQ(v[5].u, 0.25f);
    EXPECT_EQ(v[5].v, 0.0f);
}

TEST_F(ParticleTest, BillboardLightingClampsAndVolumeLightingFadesTowardTheLightColour)
{
    KEmitter* emitter = AddEmitter(TPT_Billboard);
    emitter->lighting = true;
    KEmitterInstance& running = Start(1);
    // White particles make the vertex colour equal to the light that falls on them.
    running.particles[0].color = KColor { 1, 1, 1, 1 };
    // Red 2 would be 510 and is held at 255, green 0.5 is cut to 7F and blue is 0. Alpha keeps the
    // particle's 1.
    drawing->SetAmbientColor(2, 0.5f, 0, 1);
    Draw();
    EXPECT_EQ(Vertices()[0].color, 0xFFFF7F00u) << "clamped at 255, alpha unlit";

    // A point light far from the particle: its colour wins entirely.
    emitter->volumeLighting = true;
    // The list stores only a pointer to this local, which lives until after the draw.
    SceneLight light;
    light.type = SLT_Point;
    light.location = KVector { 0, 0, 0 };
    light.color = KColor { 0, 0, 1, 1 };
    KArray<SceneLight*> lights;
    lights.Push(&light);
    running.particles[0].location = KVector { 1000, 0, 0 };
    // Called directly because Draw passes an empty light list.
    drawing->DrawParticle(instance.get(), KVector { 0, 1, 0 }, KVector { 0, 0, 1 }, lights, false);
    // Pure blue: nothing of the ambient red and green from the first half remains.
    EXPECT_EQ(Vertices()[0].color, 0xFF0000FFu);
}

/// Beams

TEST_F(ParticleTest, BeamUStopsShortOfOneAndAViewParallelTangentSidesUp)
{
    KEmitter* emitter = AddEmitter(TPT_Beam, 1);
    emitter->lowFPoints = 2;
    // Gives the beam the four points written below: 4 x 2 = 8 vertices, and 3 segments of 2
    // triangles make the 6 in the expected draw.
    emitter->highFPoints = 4;
    emitter->emitToWorld = true;
    KEmitterInstance& running = Start(1);
    // The beam points must exist before the test overwrites them.
    ASSERT_TRUE(running.beamReady);
    // The x size is what moves the two edges apart: they come out at z 0.5 and -0.5.
    running.particles[0].size = KVector { 0.5f, 1, 1 };
    // Points along x, seen from far along x: every tangent is parallel to
    // the view ray.
    for (int32_t j = 0; j < 4; ++j)
        running.beamPoints[j] = KVector { float(j), 0, 0 };
    KMatrix view = ::IdentityMatrix;
    view.M[3][0] = 100;   // the eye at x = -100
    drawing->SetTransform(1, view);
    Draw();
    EXPECT_EQ(Draws(), (std::vector<std::string> { "DrawIndexedPrimitive(4, 0, 0, 8, 0, 6)" }));
    const Vertex* v = Vertices();
    EXPECT_FLOAT_EQ(v[0].z, 0.5f);
    EXPECT_FLOAT_EQ(v[1].z, -0.5f);
    EXPECT_EQ(v[1].v, 1.0f);
    // Vertex 6 is the first of the last point, j = 3, so u is 3 / 4 and does not reach 1.
    EXPECT_FLOAT_EQ(v[6].u, 0.75f) << "(n - 1) / n";
    const std::vector<uint16_t> indices(Indices(), Indices() + 6);
    // Two triangles sharing the edge 1-2. Vertices 0 and 1 belong to one point, 2 and 3 to the
    // next.
    EXPECT_EQ(indices, (std::vector<uint16_t> { 0, 1, 2, 1, 3, 2 }));

    // The particle is still live and its points are still filled, so only this flag can stop the
    // draw.
    running.beamReady = 0;
    journal().Clear();
    Draw();
    EXPECT_TRUE(Draws().empty());
}

/// Tails

TEST_F(ParticleTest, ATailOfOneDrawsNothingAndOfTwoOneQuadFromTheNewest)
{
    AddEmitter(TPT_Tail, 4);
    // One live particle gives a single edge, and a quad needs two.
    KEmitterInstance& running = Start(1);
    Draw();
    EXPECT_TRUE(Draws().empty());

    running.liveCount = 2;
    running.head = 0;   // the walk goes 0, then wraps to 3
    // Slot 3 would be at x 3 by default. The 7 proves that the vertex really came from the slot
    // reached by wrapping.
    running.particles[3].location = KVector { 7, 0, 0 };
    Draw();
    EXPECT_EQ(Draws(), (std::vector<std::string> { "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)" }));
    // Culling is off, so the strip shows from both sides.
    EXPECT_EQ(Drawn().RenderState(RS_CULLMODE), uint32_t(CULL_NONE));
    const Vertex* v = Vertices();
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[1].x, 2.0f) << "the second edge point";
    EXPECT_EQ(v[2].x, 7.0f);
    // u is the step from the newest over the live count: 1 / 2.
    EXPECT_FLOAT_EQ(v[2].u, 0.5f);
    const std::vector<uint16_t> indices(Indices(), Indices() + 6);
    EXPECT_EQ(indices, (std::vector<uint16_t> { 0, 1, 2, 1, 3, 2 }));
}

/// Meshes and after-images

TEST_F(ParticleTest, MeshParticlesAreTintedAndLitByTheEmittersLight)
{
    KEmitter* emitter = AddEmitter(TPT_Mesh);
    // The mesh has no sections, so this test looks only at the recorded calls, not at device
    // draws.
    emitter->pgeom = Make<KStaticMesh>();
    emitter->lightRadius = 300;
    emitter->lightColor = KColor { 0, 1, 0, 1 };
    emitter->emitToWorld = true;
    // The light takes its position from here. The particle matrices do not: the second stays at
    // its own x of 1, since the actor's world matrix is the identity.
    actor->location = KVector { 5, 6, 7 };
    Start(2);
    // Compared after the draw: each pushed render state has to be popped again.
    const int32_t depth = drawing->StackDepth();
    Draw();
    ASSERT_EQ(recording->meshDraws.size(), 2u);
    const auto& second = recording->meshDraws[1];
    // The tint is the particle's own colour, here its green of 0.5.
    EXPECT_EQ(second.tint.g, 0.5f);
    EXPECT_EQ(second.world.M[3][0], 1.0f);
    EXPECT_EQ(second.lightCount, 1);
    EXPECT_EQ(second.firstLight.type, SLT_Point);
    EXPECT_EQ(second.firstLight.radius, 300.0f);
    EXPECT_EQ(second.firstLight.location.y, 6.0f);
    EXPECT_EQ(second.flag, 0);
    // A tint left over would colour whatever mesh is drawn next.
    EXPECT_EQ(recording->tintColor[1], 1.0f) << "tint back to white";
    EXPECT_EQ(drawing->GetRenderState().meshTint, 0);
    EXPECT_EQ(drawing->StackDepth(), depth);
}

TEST_F(ParticleTest, MeshParticlesOfAMeshWithSectionsReachTheDevice)
{
    // A unit quad of one section with a Phong skin.
    KStaticMesh* mesh = Make<KStaticMesh>();
    // One section means one device draw per particle, so three live particles must give three
    // draws.
    BuildQuadSections(*mesh);
    KPhongShader* phong = Make<KPhongShader>();
    phong->diffuse = MakeTexture(4, 4);
    phong->bump = MakeTexture(4, 4);
    mesh->skins.Push(phong);

    KEmitter* emitter = AddEmitter(TPT_Mesh);
    emitter->pgeom = mesh;
    emitter->emitToWorld = true;
    Start(3);
    journal().Clear();
    Draw();
    ASSERT_EQ(recording->meshDraws.size(), 3u);
    const auto draws = journal().Draws();
    ASSERT_EQ(draws.size(), 3u);
    for (const auto& draw : draws)
        EXPECT_EQ(draw.state.vertexProgram, drawing->vertexPrograms[1]);
}

TEST_F(ParticleTest, AfterImageTintsRunFromTheNewestAtAlphaZero)
{
    KEmitter* emitter = AddEmitter(TPT_Picture, 4);
    emitter->pgeom = Make<KStaticMesh>();
    KEmitterInstance& running = Start(4);
    // The walk starts at the head and wraps, so the slots come as 2, 3, 0, 1 and the x of each
    // matrix shows the order.
    running.head = 2;
    // White particles leave only the fade in the tint.
    for (ParticleRecord& p : running.particles)
        p.color = KColor { 1, 1, 1, 1 };
    // Slot 1 is the last of the ring order, so skipping it leaves the fades of the other three
    // unchanged.
    running.particles[1].life = 0;   // never written: not drawn
    Draw();
    // Ring 2, 3, 0, 1: copy i has alpha (i / 4)^2.
    ASSERT_EQ(recording->meshDraws.size(), 3u);
    EXPECT_EQ(recording->meshDraws[0].tint.a, 0.0f);
    EXPECT_EQ(recording->meshDraws[0].world.M[3][0], 2.0f);
    EXPECT_FLOAT_EQ(recording->meshDraws[1].tint.a, 1.0f / 16);
    // The third copy has i = 2: its colour is scaled by 2 / 4 and its alpha by the square, 0.25.
    EXPECT_FLOAT_EQ(recording->meshDraws[2].tint.r, 0.5f);
    EXPECT_FLOAT_EQ(recording->meshDraws[2].tint.a, 0.25f);
    EXPECT_EQ(recording->meshDraws[2].world.M[3][0], 0.0f);
}

TEST_F(ParticleTest, AfterImagesWithoutMeshOrParentDrawNothing)
{
    // No mesh is set on the emitter, though the particles are live.
    AddEmitter(TPT_Picture, 4);
    Start(2);
    const int32_t depth = drawing->StackDepth();
    Draw();
    EXPECT_TRUE(recording->meshDraws.empty());
    // Leaving without a draw must still balance the state stack.
    EXPECT_EQ(drawing->StackDepth(), depth);
}

/// Projector particles

TEST_F(ParticleTest, ProjectorParticlesProjectOntoTilesAndTheActorsTheirFlagsAllow)
{
    KEmitter* emitter = AddEmitter(TPT_ATProj);
    emitter->texList.Push(MakeTexture(4, 4));
    emitter->projTerrain = true;
    emitter->projSActor = true;
    // The reach around the actor at (50, 50): actors 5 units away are inside, the one at (90, 90)
    // is about 57 away and outside.
    emitter->pSphere = 20;
    emitter->emitToWorld = true;
    KEmitterInstance& running = Start(1);
    running.emitterLocation = KVector { 0, 0, 1 };
    running.particles[0].size = KVector { 1, 1, 1 };

    // Four active sectors of 100 units; the particle sits inside the one
    // from (0, 0) to (100, 100), whose tile lies flat at height 0.
    KLevel* level = Make<KLevel>();
    level->width = 2;
    level->length = 2;
    level->zoneSize = 100;
    // Builds the sectors from the sizes above, so those are set first.
    ASSERT_TRUE(level->Init());
    for (KTerrainSector* sector : level->sectors) {
        sector->isActive = 1;
        // Only active sectors are offered to the projector, so the list is filled by hand.
        level->activeSectors.Push(sector);
    }
    KTerrainSector* near = level->GetSector(0, 0);
    near->tile.localToWorld = ::IdentityMatrix;
    near->tile.bounds = KBox { { 0, 0, -1 }, { 100, 100, 1 } };
    // This neighbour's box touches the first only at the corner (0, 0), about 70 units from the
    // actor, so its tile must not be gathered.
    level->GetSector(-1, -1)->tile.bounds = KBox { { -100, -100, -1 }, { 0, 0, 1 } };

    // Makes an actor that passes each condition for projection. Callers then spoil one property
    // through the returned pointer. Without a package it counts as made at run time.
    auto placed = [&](const char* name, KPackage* in, KVector at) {
        KActor* made = Make<KActor>(nullptr, in);
        // The mesh carries the name because the recorder notes mesh names.
        made->geom = Make<KStaticMesh>(name);
        made->location = at;
        made->scale = KVector { 1, 1, 1 };
        made->useBCylinder = true;
        made->bcRadius = 1;
        made->bcHeight = 1;
        EXPECT_TRUE(level->RegisterActor(made, true)) << name;
        // Set after registering, so the matrix is the identity whatever registration did to it.
        made->worldMatrix = ::IdentityMatrix;
        made->renderedThisFrame = 1;
        return made;
    };
    // Only this one qualifies at first. Each of the others fails for one reason: made at run time,
    // hidden, not rendered this frame, translucent, or out of reach.
    placed("rock", &package, { 55, 50, 0 });
    placed("spawned", nullptr, { 45, 50, 0 });
    placed("hidden", &package, { 50, 55, 0 })->_isHide = true;
    placed("unseen", &package, { 50, 45, 0 })->renderedThisFrame = 0;
    placed("glass", &package, { 52, 52, 0 })->transparency = 0.5f;
    placed("far", &package, { 90, 90, 0 });
    actor->location = KVector { 50, 50, 0 };
    actor->useBCylinder = true;
    actor->bcRadius = 1;
    actor->bcHeight = 1;
    ASSERT_TRUE(level->RegisterActor(actor, true));

    // Outside a level nothing is gathered.
    KLevel* in = actor->level;
    // The actor stays registered, and only its link to the level is removed for this draw.
    actor->level = nullptr;
    Draw();
    EXPECT_TRUE(recording->projections.empty());
    EXPECT_TRUE(running.projSectors.IsEmpty());

    actor->level = in;
    const int32_t depth = drawing->StackDepth();
    Draw();
    ASSERT_EQ(running.projSectors.Count(), 1);
    // The gathered list points at the tile inside the sector rather than at a copy.
    EXPECT_EQ(running.projSectors[0], &near->tile);
    EXPECT_EQ(recording->projections, (std::vector<std::string> { "tile", "rock" }));
    // The projector undoes the particle's placement in the world: (0, 0, 1).
    EXPECT_FLOAT_EQ(recording->projectors[0].M[3][2], -1.0f);
    EXPECT_EQ(recording->tintColor[0], 1.0f);
    EXPECT_EQ(drawing->StackDepth(), depth);

    // Run-time actors need projDActor.
    emitter->projDActor = true;
    // Only the names are cleared. The matrices from the first draw stay in their list and are not
    // read again.
    recording->projections.clear();
    Draw();
    std::vector<std::string> found(recording->projections.begin() + 1, recording->projections.end());
    // Sorted because the order in which actors are found is not part of the check; the tile coming
    // first is.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(recording->projections[0], "tile");
    EXPECT_EQ(found, (std::vector<std::string> { "rock", "spawned" }));
    // Undoes the registration and the link by hand, before the fixture's objects go away.
    level->UnregisterActor(actor);
    actor->level = nullptr;
}

/// Buffer capacity

TEST_F(ParticleTest, EmittersBeyondTheDynamicBuffersDrawWhatFits)
{
    struct Case {
        EParticleType type;
        int32_t live;
        const char* draw;
    };
    // The point case fills the vertex buffer: 32768 x 16 = 524288 bytes. Quads of 6 x 24 = 144
    // bytes fit 3640 times, so 7280 triangles. The tail stops earlier, at 8192 quads or 49152
    // indices, with 8193 edges of two vertices.
    const Case cases[] = {
        { TPT_Billboard, 4000, "DrawPrimitive(4, 0, 7280)" },
        { TPT_Point, 40000, "DrawPrimitive(1, 0, 32768)" },
        { TPT_Line, 12000, "DrawPrimitive(4, 0, 7280)" },
        { TPT_Tail, 12000, "DrawIndexedPrimitive(4, 0, 0, 16386, 0, 16384)" },
    };
    for (const Case& c : cases) {
        // Removes the emitter of the previous case, so that the new one is the first, which Start
        // fills.
        system->emitters.Empty();
        KEmitter* emitter = AddEmitter(c.type, c.live);
        // Makes the line case wide, and so six vertices per particle.
        emitter->maxScale.y = 1;
        Start(c.live);
        journal().Clear();
        Draw();
        EXPECT_EQ(Draws(), (std::vector<std::string> { c.draw })) << int(c.type);
    }
}

} // namespace

namespace {

using ParticleDeathTest = ParticleTest;

// A failed lock or unlock of the dynamic buffers ends the program with the
// type's text and the result's name.
TEST_F(ParticleDeathTest, BufferFailuresEndWithTheTypesText)
{
    struct Case {
        EParticleType type;
        FaultOp op;
        const char* text;
    };
    // Covers both steps, lock and unlock, and checks that the message names the particle type that
    // failed.
    const Case cases[] = {
        { TPT_Billboard, FaultOp::Lock, "DrawParticle TPT_Billboard Failed to lock dynamic vertex buffer! D3DERR_INVALIDCALL" },
        { TPT_Point, FaultOp::Unlock, "DrawParticle TPT_Point Failed to unlock dynamic vertex buffer! D3DERR_INVALIDCALL" },
        { TPT_Tail, FaultOp::Lock, "DrawParticle TPT_Tail Failed to lock dynamic vertex buffer! D3DERR_INVALIDCALL" },
    };
    // The child process changes into this folder, so files it writes by relative path land here.
    TempFolder folder;
    for (const Case& c : cases) {
        system->emitters.Empty();
        AddEmitter(c.type);
        Start(2);
        // The body runs in a child process, so the injected fault and the changed folder do not
        // reach the next case. If Draw came back, the child would end with 0 instead of the
        // expected 1.
        EXPECT_EXIT(
            {
                std::filesystem::current_path(folder.Path());
                graphics->faults->Inject(c.op, 1, kErrInvalidCall);
                Draw();
                EndDeathTestChild(0);
            },
            ::testing::ExitedWithCode(1), ::testing::HasSubstr(c.text));
    }
}

} // namespace
