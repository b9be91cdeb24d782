// make_sample_world <folder>: writes the world of the sample installation
// into the folder: the level package "SampleVale" with its terrain, meshes,
// textures and emitter, the character package "SampleHero", the region
// file that maps the map name SampleVale to its level, the actors' class
// file, and the actor viewer's level "ViewerStage" below ActorViewer/.
// Everything is built in code through the engine's own classes and writers;
// the output depends on nothing but this program (no times, no random
// values), so a rerun gives the same bytes.

#include "KActor.h"
#include "KAnimNotify.h"
#include "KClass.h"
#include "KEmitter.h"
#include "KEngineClasses.h"
#include "KFileArchive.h"
#include "KGeom.h"
#include "KGeomArrays.h"
#include "KGeometryClasses.h"
#include "KLevel.h"
#include "KMaterial.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KParticleSys.h"
#include "KPlatform.h"
#include "KSkelMesh.h"
#include "KSound.h"
#include "KTerrainSector.h"
#include "KTexture.h"
#include "KWorldClasses.h"
#include "SampleWriting.h"

#include "SampleSounds.h"
#include "SampleWriter.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using namespace sample;

namespace {

// Each sector a tile of 8 cells of 2 units.
constexpr int32_t kTileCells = 8;
constexpr float kPi = 3.14159265358979f;

KVector Vec(float x, float y, float z) { return KVector { x, y, z }; }

/// \name The ground

float GroundHeight(float x, float y) { return OnGrid(ExactHeight(x, y)); }

KVector GroundNormal(float x, float y)
{
    const double d = 0.5;
    const double dx = (ExactHeight(x + d, y) - ExactHeight(x - d, y)) / (2 * d);
    const double dy = (ExactHeight(x, y + d) - ExactHeight(x, y - d)) / (2 * d);
    const double length = std::sqrt(dx * dx + dy * dy + 1);
    return Vec(OnGrid(-dx / length, 65536), OnGrid(-dy / length, 65536), OnGrid(1 / length, 65536));
}

KPhongShader* PaintMaterial(KPackage* package, const char* name, KTexture* diffuse, KTexture* flat)
{
    KPhongShader* material = Make<KPhongShader>(package, name);
    material->diffuse = diffuse;
    material->bump = flat;
    material->specularPower = 8;
    material->specularShine = 0.2f;
    return material;
}

/// \name Mesh files, field by field with the geometry array operators

// Boxes with their own vertices per face, for meshes made of blocks.
struct BoxBuilder {
    KArray<KVector> positions, normals, tangents, binormals;
    KArray<KVector2> uvs;
    KArray<uint16_t> indices;
    // Per vertex: the bone the box belongs to.
    KArray<int32_t> bones;

    // A box of half sizes `half` around `centre`, its bottom narrowed by
    // `taper` (0: straight).
    void Box(const KVector& centre, const KVector& half, int32_t bone, float taper = 0)
    {
        struct Face {
            KVector normal, u, v;
        };
        const Face faces[6] { { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } },  { { -1, 0, 0 }, { 0, 0, 1 }, { 0, 1, 0 } },
                              { { 0, 1, 0 }, { 0, 0, 1 }, { 1, 0, 0 } },  { { 0, -1, 0 }, { 1, 0, 0 }, { 0, 0, 1 } },
                              { { 0, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 } },  { { 0, 0, -1 }, { 0, 1, 0 }, { 1, 0, 0 } } };
        const float corner[4][2] { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
        for (const Face& face : faces) {
            const uint16_t first = uint16_t(positions.Count());
            for (const auto& c : corner) {
                KVector p = face.normal + ScaleVector(face.u, c[0]) + ScaleVector(face.v, c[1]);
                const float narrow = p.z < 0 ? 1 - taper : 1;
                p = Vec(centre.x + p.x * half.x * narrow, centre.y + p.y * half.y * narrow, centre.z + p.z * half.z);
                positions.Push(p);
                normals.Push(face.normal);
                uvs.Push(KVector2 { (c[0] + 1) / 2, (1 - c[1]) / 2 });
                tangents.Push(face.u);
                binormals.Push(face.v);
                bones.Push(bone);
            }
            for (uint16_t k : { 0, 2, 1, 0, 3, 2 })
                indices.Push(uint16_t(first + k));
        }
    }

    KArray<FaceGroup> OneGroup() const
    {
        KArray<FaceGroup> groups;
        groups.Push(FaceGroup { indices.Count() / 3, 0, positions.Count() - 1, 0 });
        return groups;
    }

    KBox Bounds() const
    {
        KBox box { positions[0], positions[0] };
        for (const KVector& p : positions) {
            box.min = Vec(std::fmin(box.min.x, p.x), std::fmin(box.min.y, p.y), std::fmin(box.min.z, p.z));
            box.max = Vec(std::fmax(box.max.x, p.x), std::fmax(box.max.y, p.y), std::fmax(box.max.z, p.z));
        }
        return box;
    }
};

void WriteI32(KArchive& archive, int32_t value) { ArchiveU32(archive, value); }

std::unique_ptr<KFileWriter> MeshFile(const fs::path& root, const char* folder, KPackage* package, const char* name,
                                      const char* extension)
{
    const fs::path dir = root / "Resource" / folder / package->name.Text();
    fs::create_directories(dir);
    const fs::path path = dir / (std::string(name) + extension);
    return std::unique_ptr<KFileWriter>(OpenFileWriter(path.string().c_str(), 0, true, false));
}

void SetBounds(KGeom& geom, const KBox& box)
{
    geom.bBox = box;
    const KVector centre = ScaleVector(box.min + box.max, 0.5f);
    const KVector half = box.max - centre;
    geom.bSphere = KSphere { centre, std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z) };
}

// A standing stone: a tapered block with a cap, collided with as drawn.
KStaticMesh* MakeStone(const fs::path& root, KPackage* package, KMaterial* material)
{
    BoxBuilder stone;
    stone.Box(Vec(0, 0, 1.4f), Vec(0.7f, 0.45f, 1.4f), 0, -0.25f);
    stone.Box(Vec(0, 0, 2.95f), Vec(0.5f, 0.35f, 0.15f), 0);
    KStaticMesh* mesh = Make<KStaticMesh>(package, "Stone");
    mesh->skins.Push(material);
    SetBounds(*mesh, stone.Bounds());

    std::unique_ptr<KFileWriter> file = MeshFile(root, "StaticMesh", package, "Stone", ".sm");
    KArray<FaceGroup> groups = stone.OneGroup();
    SerializeVectorArray(*file, stone.positions);
    SerializeVectorArray(*file, stone.normals);
    SerializeUVArray(*file, stone.uvs);
    SerializeVectorArray(*file, stone.tangents);
    SerializeVectorArray(*file, stone.binormals);
    SerializeIndexArray(*file, stone.indices);
    SerializeFaceGroups(*file, groups);
    // No shadow volume of its own.
    KArray<KVector> none;
    KArray<uint16_t> noIndices;
    SerializeVectorArray(*file, none);
    SerializeVectorArray(*file, none);
    SerializeIndexArray(*file, noIndices);
    // Collision: the drawn triangles, without a tree.
    SerializeVectorArray(*file, stone.positions);
    SerializeIndexArray(*file, stone.indices);
    WriteI32(*file, 0);
    WriteI32(*file, 0);
    return mesh;
}

/// \name Figures: blocks on eight bones, and their animations

enum HeroBone { kRoot, kPelvis, kChest, kHead, kArmL, kArmR, kLegL, kLegR, kBoneCount };
const char* const kBoneNames[kBoneCount] = { "Root", "Pelvis", "Chest", "Head", "ArmL", "ArmR", "LegL", "LegR" };
const int32_t kBoneParents[kBoneCount] = { -1, kRoot, kPelvis, kChest, kChest, kChest, kPelvis, kPelvis };
// Rest positions in model space: the feet on z 0, the hero 1.9 high,
// facing +x.
const KVector kBoneRest[kBoneCount] = { { 0, 0, 0 },       { 0, 0, 0.95f },     { 0, 0, 1.15f },
                                        { 0, 0, 1.55f },   { 0, 0.32f, 1.45f }, { 0, -0.32f, 1.45f },
                                        { 0, 0.12f, 0.9f }, { 0, -0.12f, 0.9f } };

KQuat AxisTurn(const KVector& axis, float radians)
{
    const float s = std::sin(radians / 2);
    return KQuat { axis.x * s, axis.y * s, axis.z * s, std::cos(radians / 2) };
}

// One pose: each bone's local rotation about y (swing forward and back) and
// the pelvis raised by `lift`.
KArray<BonePose> HeroPose(float legSwing, float armSwing, float lift, float lean)
{
    KArray<BonePose> pose(kBoneCount);
    for (int32_t bone = 0; bone < kBoneCount; ++bone) {
        const int32_t parent = kBoneParents[bone];
        const KVector local = parent < 0 ? kBoneRest[bone] : kBoneRest[bone] - kBoneRest[parent];
        pose[bone].translation = local;
        pose[bone].rotation = KQuat { 0, 0, 0, 1 };
    }
    const KVector side = Vec(0, 1, 0);
    pose[kPelvis].translation.z += lift;
    pose[kChest].rotation = AxisTurn(side, lean);
    pose[kLegL].rotation = AxisTurn(side, legSwing);
    pose[kLegR].rotation = AxisTurn(side, -legSwing);
    pose[kArmL].rotation = AxisTurn(side, -armSwing);
    pose[kArmR].rotation = AxisTurn(side, armSwing);
    return pose;
}

struct HeroClip {
    const char* name;
    int32_t frames;
    float frameDelta;
    float legSwing, armSwing, lift, lean;
    // Footsteps, where a foot comes down: a quarter and three quarters of
    // the stride, when the legs swing widest.
    bool steps;
};
// "stand" breathes, "walk" and "run" swing the limbs; each loops, its last
// frame repeating the first.
const HeroClip kHeroAnims[] = {
    { "stand", 9, 0.25f, 0.0f, 0.04f, 0.01f, 0.02f, false },
    { "walk", 9, 0.125f, 0.45f, 0.35f, 0.03f, 0.05f, true },
    { "run", 9, 0.08f, 0.8f, 0.7f, 0.06f, 0.2f, true },
};
// Footsteps are heard at full loudness up to 2 units away, softer beyond,
// and not at all from 30 units on.
constexpr float kStepMinDist = 2;
constexpr float kStepMaxDist = 30;

// A sound of make_sample_sounds's package, by its full name: the packages
// written here refer to it, and the engine loads it from that package. The
// package is held here in memory only, never written.
KSound* SampleSound(const char* name)
{
    // Package names are lower case in full names.
    std::string packageName = kSoundPackage;
    for (char& c : packageName)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    static KPackage sounds(packageName.c_str());
    const std::string fullName = packageName + "." + name;
    if (KObject* made = ObjectMap.FindValue(fullName.c_str()))
        return Cast<KSound>(made);
    return Make<KSound>(&sounds, name);
}

// The clip's footstep notifies, each playing one of the step sounds.
void AddSteps(KPackage* package, KSkelAnim& clip, const std::string& name)
{
    const float stride = float(clip._frame - 1) * clip._frameDelta;
    for (int32_t step = 0; step < 2; ++step) {
        KANSound* notify = Make<KANSound>(package, (name + "Step" + std::to_string(step + 1)).c_str());
        notify->time = OnGrid(stride * (0.25 + 0.5 * step));
        for (const char* sound : kStepSounds)
            notify->sounds.Push(SampleSound(sound));
        notify->minDist = kStepMinDist;
        notify->maxDist = kStepMaxDist;
        clip.notify.Push(notify);
    }
}

// A figure of the package, named `name`: its texture, material, skeleton,
// sections and animations, its tunic of the colour given; a new instance
// plays `playing`.
KSkelMesh* MakeFigure(const fs::path& root, KPackage* package, const std::string& name, KColor tunic,
                      const char* playing)
{
    KTexture* cloth = PaintTexture(root, package, (name + "Cloth").c_str(), 16, [&](int32_t row, int32_t column) {
        // Head and skin above, the tunic, brown boots below.
        if (row < 4)
            return Argb(0.93f, 0.75f, 0.6f);
        if (row < 11)
            return Argb(tunic.r, tunic.g + 0.05f * Grain(column, row), tunic.b);
        return Argb(0.4f, 0.26f, 0.14f);
    });
    KTexture* flat = PaintTexture(root, package, (name + "Flat").c_str(), 4, [](int32_t, int32_t) { return 0xFF8080FFu; });
    KPhongShader* skin = PaintMaterial(package, (name + "Skin").c_str(), cloth, flat);

    KSkelMesh* mesh = Make<KSkelMesh>(package, name.c_str());
    mesh->skins.Push(skin);
    mesh->_skel.Resize(kBoneCount);
    for (int32_t bone = 0; bone < kBoneCount; ++bone) {
        KBone& entry = mesh->_skel[bone];
        entry._ID = bone;
        entry._name = KName::FromText(kBoneNames[bone]);
        // Model space into the bone's: the rest position taken off.
        entry._rotPose = KQuat { 0, 0, 0, 1 };
        entry._tranPose = Vec(-kBoneRest[bone].x, -kBoneRest[bone].y, -kBoneRest[bone].z);
        for (int32_t child = 0; child < kBoneCount; ++child)
            if (kBoneParents[child] == bone)
                entry._children.Push(child);
    }
    mesh->defaultSecs.Push(1);
    mesh->defaultAnim = KName::FromText(playing);

    // The figure: the v of each block picks its colour band of the texture.
    BoxBuilder body;
    const int32_t firstHead = body.positions.Count();
    body.Box(Vec(0, 0, 1.7f), Vec(0.14f, 0.13f, 0.16f), kHead);
    const int32_t firstTunic = body.positions.Count();
    body.Box(Vec(0, 0, 1.2f), Vec(0.14f, 0.24f, 0.28f), kChest, 0.15f);
    body.Box(Vec(0, 0.32f, 1.15f), Vec(0.07f, 0.07f, 0.3f), kArmL);
    body.Box(Vec(0, -0.32f, 1.15f), Vec(0.07f, 0.07f, 0.3f), kArmR);
    const int32_t firstBoots = body.positions.Count();
    body.Box(Vec(0, 0.12f, 0.46f), Vec(0.09f, 0.09f, 0.46f), kLegL);
    body.Box(Vec(0, -0.12f, 0.46f), Vec(0.09f, 0.09f, 0.46f), kLegR);
    for (int32_t i = 0; i < body.uvs.Count(); ++i) {
        const float band = i < firstTunic ? 0.12f : i < firstBoots ? 0.45f : 0.85f;
        body.uvs[i].v = band;
    }
    (void)firstHead;
    SetBounds(*mesh, KBox { Vec(-0.5f, -0.5f, 0), Vec(0.5f, 0.5f, 1.9f) });
    mesh->bBox = KBox { Vec(-0.5f, -0.5f, 0), Vec(0.5f, 0.5f, 1.9f) };

    std::unique_ptr<KFileWriter> skem = MeshFile(root, "SkelMesh", package, name.c_str(), ".skem");
    WriteI32(*skem, 1);
    WriteI32(*skem, 0);
    WriteI32(*skem, 1);
    KString sectionName("body");
    ArchiveString(*skem, sectionName);
    WriteI32(*skem, 1);
    KArray<KVector4> weights, boneIndices;
    for (int32_t bone : body.bones) {
        weights.Push(KVector4 { 1, 0, 0, 0 });
        boneIndices.Push(KVector4 { float(bone + 1), 0, 0, 0 });
    }
    KArray<FaceGroup> groups = body.OneGroup();
    KArray<uint16_t> noIndices;
    KArray<KTriangleIndices> noAdjacency;
    SerializeVectorArray(*skem, body.positions);
    SerializeVectorArray(*skem, body.normals);
    SerializeUVArray(*skem, body.uvs);
    SerializeVectorArray(*skem, body.tangents);
    SerializeVectorArray(*skem, body.binormals);
    SerializeVec4Array(*skem, weights);
    SerializeVec4Array(*skem, boneIndices);
    SerializeIndexArray(*skem, body.indices);
    SerializeFaceGroups(*skem, groups);
    SerializeIndexArray(*skem, noIndices);
    SerializeTriangleArray(*skem, noAdjacency);
    skem.reset();

    std::unique_ptr<KFileWriter> anim = MeshFile(root, "SkelMesh", package, name.c_str(), ".anim");
    WriteI32(*anim, int32_t(std::size(kHeroAnims)));
    for (const HeroClip& clip : kHeroAnims) {
        KSkelAnim* made = Make<KSkelAnim>(package, (name + "_" + clip.name).c_str());
        made->_animName = KName::FromText(clip.name);
        made->_skeName = KName::FromText(name.c_str());
        made->_frame = clip.frames;
        made->_frameDelta = clip.frameDelta;
        made->_selfLoop = true;
        if (clip.steps)
            AddSteps(package, *made, name + "_" + clip.name);
        mesh->_anim.Push(made);

        WriteI32(*anim, clip.frames);
        WriteI32(*anim, kBoneCount);
        for (int32_t frame = 0; frame < clip.frames; ++frame) {
            // One full stride over the frames; the last equals the first.
            const float phase = 2 * kPi * float(frame) / float(clip.frames - 1);
            const float swing = std::sin(phase);
            KArray<BonePose> pose = HeroPose(clip.legSwing * swing, clip.armSwing * swing,
                                             clip.lift * std::fabs(std::cos(phase)), clip.lean);
            anim->Serialize(pose.Data(), kBoneCount * int32_t(sizeof(BonePose)));
        }
    }
    return mesh;
}

/// \name The level

void PaintTile(KLevel& level, KTerrainSector& sector)
{
    KTerrainTile& tile = sector.tile;
    const int32_t w = kTileCells + 1;
    const float cell = kZoneSize / float(kTileCells);
    const KVector corner = sector.GetMinCorner();
    tile.vertices.Resize(w * w);
    for (int32_t iy = 0; iy < w; ++iy)
        for (int32_t ix = 0; ix < w; ++ix) {
            const float x = corner.x + float(ix) * cell, y = corner.y + float(iy) * cell;
            const float h = GroundHeight(x, y);
            TerrainVertex& v = tile.vertices[ix + iy * w];
            v.height = h / cell;
            v.normal = GroundNormal(x, y);
            v.color = KColor { 1, 1, 1, 1 };
            // Sand near the water, rock on the hill top, grass between.
            const float sand = std::fmin(std::fmax((1.1f - h) / 0.8f, 0.0f), 1.0f);
            const float rock = std::fmin(std::fmax((h - 5.5f) / 1.5f, 0.0f), 1.0f);
            const uint32_t sandWeight = uint32_t(std::lround(sand * 255));
            const uint32_t rockWeight = uint32_t(std::lround(rock * (255 - sandWeight)));
            const uint32_t grassWeight = 255 - sandWeight - rockWeight;
            v.blend = grassWeight | sandWeight << 8 | rockWeight << 16;
        }
    tile.layerIndices.Push(0);
    tile.layerIndices.Push(1);
    tile.layerIndices.Push(2);
    // The pool's sector holds the water.
    tile.hasWater = sector.gridX == 0 && sector.gridY == -1;
    tile.waterHeight = tile.hasWater ? kWaterHeight : 0;
    tile.waterColor = KColor { 0.1f, 0.3f, 0.45f, 0.8f };
    tile.modified = 1;
    (void)level;
}

TerrainLayer Layer(KTexture* texture, float scale)
{
    TerrainLayer layer {};
    layer.texture = texture;
    layer.selLight = KColor { 1, 1, 1, 1 };
    layer.scale = KVector2 { scale, scale };
    layer.specularShine = 1;
    layer.bumpScale = 1;
    return layer;
}

KActor* PlaceActor(KPackage* package, const char* name, KGeom* geom, const KVector& at, int32_t yaw)
{
    KActor* actor = Make<KActor>(package, name);
    actor->geom = geom;
    actor->location = at;
    actor->rotation = KRotator { 0, yaw, 0 };
    actor->scale = Vec(1, 1, 1);
    return actor;
}

KVector OnGround(float x, float y) { return Vec(x, y, GroundHeight(x, y)); }

// A level of the sample's grid and light, its sky painted into its package.
void SetUpLevel(const fs::path& root, KPackage* package, KLevel* level)
{
    level->width = kGrid;
    level->length = kGrid;
    level->zoneSize = kZoneSize;
    // Every sector stays loaded wherever the camera is.
    level->validateRadius = 6 * kZoneSize;
    for (float bias : { 0.0f, 1.0f, 2.0f })
        level->terrLodBias.Push(bias);
    // Pulls down: falling takes gravity off the upward speed.
    level->gravity = 9.8f;
    level->stepUpHeight = 0.5f;
    level->minFloorZ = 0.7f;
    level->maxflyHeight = 100;
    level->lightBright = 1;
    level->skyRings = 12;
    level->skySegments = 24;
    level->dayTransitionTime = 1;
    level->waterTrans = 0.6f;
    level->waterFogStart = 1;
    level->waterFogEnd = 20;
    level->waterFogColor = KColor { 0.1f, 0.25f, 0.35f, 1 };
    level->waterAmbientColor = KColor { 0.4f, 0.4f, 0.45f, 1 };
    level->waterSunLightRot = KRotator { 9000, 14000, 0 };
    level->waterSunLightColor = KColor { 0.7f, 0.7f, 0.65f, 1 };

    DayTimeInfo& day = level->curDayTimeInfo;
    day.ambientColor = KColor { 0.6f, 0.6f, 0.64f, 1 };
    // The direction the sunlight travels, pitch down positive: north and
    // down, from a sun high in the south.
    day.sunLightRot = KRotator { 9000, 14000, 0 };
    day.sunLightColor = KColor { 0.75f, 0.72f, 0.62f, 1 };
    day.sunLightSpecColor = KColor { 0.3f, 0.3f, 0.3f, 1 };
    day.fogColor = KColor { 0.72f, 0.8f, 0.9f, 1 };
    day.fogStart = 60;
    day.fogEnd = 160;

    level->skyTexture = PaintTexture(root, package, "Sky", 16, [](int32_t row, int32_t) {
        // Deep blue at the zenith (row 0) to pale at the horizon (row 8),
        // the ground's green-grey below.
        const float t = std::fmin(1.0f, float(row) / 8.0f);
        return row < 8 ? Argb(0.2f + 0.52f * t, 0.38f + 0.42f * t, 0.78f + 0.12f * t) : Argb(0.55f, 0.62f, 0.58f);
    });
    level->skyTextureDest = PaintTexture(root, package, "Clouds", 32, [](int32_t row, int32_t column) {
        // Soft white clouds on the day's blue, thinning toward the horizon.
        const float dx = (float(column % 16) - 7.5f) / 6.0f, dy = (float(row % 8) - 3.5f) / 2.5f;
        const float cloud = std::fmax(0.0f, 1 - dx * dx - dy * dy) * (row < 16 ? 1.0f : 0.0f);
        return Argb(0.45f + 0.5f * cloud, 0.6f + 0.35f * cloud, 0.88f + 0.1f * cloud);
    });
    level->skyTexWeight = 0.35f;
    level->waterBump = PaintTexture(root, package, "WaterWaves", 16, [](int32_t row, int32_t column) {
        const uint32_t nx = uint32_t(128 + 60 * std::sin(2 * kPi * float(column) / 16));
        const uint32_t ny = uint32_t(128 + 60 * std::sin(4 * kPi * float(column + row) / 16));
        return 0xFF0000FFu | nx << 16 | ny << 8;
    });
}

KTexture* PaintGrass(const fs::path& root, KPackage* package)
{
    return PaintTexture(root, package, "Grass", 16, [](int32_t row, int32_t column) {
        const float g = Grain(column, row);
        return Argb(0.28f + 0.1f * g, 0.52f + 0.15f * g, 0.2f + 0.05f * g);
    });
}

// A new level package of that name with its level, terrain information and
// sky; null when the package cannot be made.
KLevel* CreateLevel(const fs::path& root, const char* name)
{
    KPackage* package = CreatePackage(name, "Level");
    if (!package)
        return nullptr;
    KLevel* level = Make<KLevel>(package, "KLEVEL");
    level->terrainInfo = Make<KTerrainInfo>(package, "Terrain");
    SetUpLevel(root, package, level);
    return level;
}

// The terrain files, each sector's tile painted and written by itself.
bool WriteTerrain(const fs::path& root, KLevel& level, void (*paint)(KLevel&, KTerrainSector&))
{
    if (!level.Init())
        return false;
    fs::create_directories(root / "Resource" / "Terrain" / level.package->name.Text());
    for (KTerrainSector* sector : level.sectors) {
        paint(level, *sector);
        if (!sector->tile.Save())
            return false;
    }
    level.Exit();
    return true;
}

bool MakeVale(const fs::path& root)
{
    KLevel* level = CreateLevel(root, "SampleVale");
    if (!level)
        return false;
    KPackage* package = level->package;
    KTerrainInfo* terrain = level->terrainInfo;

    KTexture* grass = PaintGrass(root, package);
    KTexture* sand = PaintTexture(root, package, "Sand", 16, [](int32_t row, int32_t column) {
        const float g = Grain(column + 31, row + 17);
        return Argb(0.78f + 0.08f * g, 0.7f + 0.08f * g, 0.5f + 0.06f * g);
    });
    KTexture* rock = PaintTexture(root, package, "Rock", 16, [](int32_t row, int32_t column) {
        const float g = Grain(column + 7, row + 53);
        return Argb(0.5f + 0.15f * g, 0.48f + 0.15f * g, 0.46f + 0.15f * g);
    });
    terrain->tileNum = kTileCells;
    terrain->layers.Push(Layer(grass, 0.25f));
    terrain->layers.Push(Layer(sand, 0.25f));
    terrain->layers.Push(Layer(rock, 0.25f));

    if (!WriteTerrain(root, *level, PaintTile))
        return false;

    KTexture* flat = PaintTexture(root, package, "Flat", 4, [](int32_t, int32_t) { return 0xFF8080FFu; });
    KTexture* stoneTexture = PaintTexture(root, package, "StoneGrey", 16, [](int32_t row, int32_t column) {
        const float g = Grain(column + 3, row + 99);
        const float moss = row > 12 ? 0.12f : 0;
        return Argb(0.55f + 0.2f * g - moss, 0.55f + 0.2f * g, 0.52f + 0.2f * g - moss);
    });
    KStaticMesh* stone = MakeStone(root, package, PaintMaterial(package, "StoneSkin", stoneTexture, flat));

    // The emitter: warm sparks rising from beside the stone, for ever.
    KTexture* spark = PaintTexture(root, package, "Spark", 16, [](int32_t row, int32_t column) {
        const float dx = float(column) - 7.5f, dy = float(row) - 7.5f, r = std::sqrt(dx * dx + dy * dy) / 7.5f;
        const float a = std::fmax(0.0f, 1 - r);
        return Argb(1, 0.85f, 0.4f + 0.6f * a, a);
    });
    KEmitter* sparks = Make<KEmitter>(package, "Sparks");
    sparks->texList.Push(spark);
    sparks->ptype = TPT_Billboard;
    sparks->blendType = TBT_Brighten;
    sparks->alignScreen = true;
    sparks->emitToWorld = true;
    sparks->disableFog = true;
    sparks->zTest = true;
    sparks->eScale = Vec(1, 1, 1);
    sparks->hSplit = 1;
    sparks->vSplit = 1;
    sparks->lifeTime = 100000;
    sparks->loop = -1;
    sparks->maxParticle = 40;
    sparks->emitDensity = 20;
    sparks->emitMaxDensity = 20;
    sparks->emitMinDensity = 20;
    sparks->randLifeTime = true;
    sparks->maxLifeTime = 1.8f;
    sparks->minLifeTime = 1.0f;
    sparks->randSpeed = true;
    sparks->maxSpeed = 2.0f;
    sparks->minSpeed = 1.0f;
    sparks->randScale = true;
    sparks->maxScale = Vec(0.5f, 0.5f, 0.5f);
    sparks->minScale = Vec(0.25f, 0.25f, 0.25f);
    // A cone of about 15 degrees around straight up.
    sparks->emitRange = 2700;
    sparks->particleLift = 1;
    sparks->emitDir.Push(Vec(0, 0, 1));
    sparks->emitPointList.Push(Vec(0, 0, 0));
    sparks->baseColList.Push(KColor { 1, 0.8f, 0.4f, 1 });
    sparks->fadeOutTime = 0.6f;
    KParticleSys* embers = Make<KParticleSys>(package, "Embers");
    embers->emitters.Push(sparks);
    SetBounds(*embers, KBox { Vec(-1, -1, 0), Vec(1, 1, 3) });

    PlaceActor(package, "StandingStone", stone, OnGround(4, 4), 3000);
    PlaceActor(package, "EmberFire", embers, OnGround(5, 0.5f), 0);
    // A villager of the level's own, who walks on the spot for ever.
    KSkelMesh* villager = MakeFigure(root, package, "Villager", KColor { 0.78f, 0.3f, 0.15f, 1 }, "walk");
    PlaceActor(package, "Wanderer", villager, OnGround(1, -3), -16384 + 3000);
    // The brook at the pool, heard from 25 units away, full within 2 (at
    // its edge): a background that a step nearby is heard over.
    KActor* brook = PlaceActor(package, "Brook", nullptr, Vec(6, -5, kWaterHeight), 0);
    brook->ambientSound = SampleSound(kPoolSound);
    brook->ambientMinDist = 2;
    brook->ambientMaxDist = 25;
    package->Save();
    return true;
}

/// \name The actor viewer's stage

// The viewer stands its actor ten units ahead of its camera at height 400
// and follows it from 12.5 units away at the same height. An actor standing
// on a floor rests with its location in the middle of its box: the stage's
// flat grass lies half the hero's 1.9 units below, so that the hero stands
// on it where the viewer made it, the camera level with its middle.
constexpr float kStageHeight = 400 - 0.95f;

void PaintStageTile(KLevel&, KTerrainSector& sector)
{
    KTerrainTile& tile = sector.tile;
    const int32_t w = kTileCells + 1;
    const float cell = kZoneSize / float(kTileCells);
    tile.vertices.Resize(w * w);
    for (TerrainVertex& v : tile.vertices) {
        v.height = OnGrid(kStageHeight) / cell;
        v.normal = Vec(0, 0, 1);
        v.color = KColor { 1, 1, 1, 1 };
        v.blend = 255;
    }
    tile.layerIndices.Push(0);
    tile.modified = 1;
}

// The level "ViewerStage" of the viewer's installation, written below
// root (the installation laid over the sample).
bool MakeStage(const fs::path& root)
{
    const fs::path before = fs::current_path();
    fs::create_directories(root);
    fs::current_path(root);
    KLevel* level = CreateLevel(root, "ViewerStage");
    if (!level)
        return false;
    level->terrainInfo->tileNum = kTileCells;
    level->terrainInfo->layers.Push(Layer(PaintGrass(root, level->package), 0.25f));
    if (!WriteTerrain(root, *level, PaintStageTile))
        return false;
    level->package->Save();
    fs::current_path(before);
    return true;
}

/// \name The actors' class file

// Every actor starts at its drawn size: one a tool spawns (the editor's
// create-actor dialog, a route marker) takes its scale from here.
bool WriteActorClassFile(const fs::path& root)
{
    fs::create_directories(root / "ClassConfig");
    std::ofstream out(root / "ClassConfig" / "KActor.ini", std::ios::binary);
    out << "; Every actor: drawn at its geometry's own size.\r\n"
           "scale.x=1\r\n"
           "scale.y=1\r\n"
           "scale.z=1\r\n";
    return bool(out);
}

/// \name The region file: the map name's level

bool WriteRegionFile(const fs::path& root)
{
    const fs::path folder = root / "Table" / "Regions";
    fs::create_directories(folder);
    std::ofstream out(folder / "SampleVale.xml", std::ios::binary);
    // The reader takes the document's first node as the root: no declaration.
    // The map picture and the player's arrow are the interface writer's,
    // the vale's music (kValeMusic) the sound writer's.
    out << "<RegionMap client_map=\"SampleVale\" player_rule=\"0\">\r\n"
           "  <ClientMaps>\r\n"
           "    <MyUnit tex=\"Interface.MapArrow\"/>\r\n"
           "    <Map id=\"1\" tex=\"Interface.ValeMap\" minx=\"-32\" miny=\"-32\" maxx=\"32\" maxy=\"32\"\r\n"
           "         texminx=\"0\" texminy=\"0\" texmaxx=\"256\" texmaxy=\"256\"/>\r\n"
           "  </ClientMaps>\r\n"
           "  <Regions>\r\n"
           "    <DefaultBackground music=\"Resource\\Music\\Vale.wav\"/>\r\n"
           "    <Region name=\"Vale\" player_rule=\"0\" client_map=\"1\" minx=\"-32\" miny=\"-32\" maxx=\"31\" maxy=\"31\"\r\n"
           "            client_music=\"Resource\\Music\\Vale.wav\"/>\r\n"
           "  </Regions>\r\n"
           "</RegionMap>\r\n";
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<fs::path> folder = StartSampleWriter(argc, argv, "make_sample_world", [] {
        RegisterGeometryClasses();
        RegisterWorldClasses();
    });
    if (!folder)
        return 2;
    const fs::path& root = *folder;

    KPackage* heroPackage = CreatePackage("SampleHero", "Character");
    if (!heroPackage) {
        std::fprintf(stderr, "make_sample_world: cannot create the package SampleHero in %s\n", root.c_str());
        return 1;
    }
    // The player's hero stands until the unit code plays its movement.
    MakeFigure(root, heroPackage, "Hero", KColor { 0.2f, 0.35f, 0.75f, 1 }, "stand");
    heroPackage->Save();
    if (!MakeVale(root)) {
        std::fprintf(stderr, "make_sample_world: cannot write the level SampleVale in %s\n", root.c_str());
        return 1;
    }
    if (!MakeStage(root / "ActorViewer")) {
        std::fprintf(stderr, "make_sample_world: cannot write the actor viewer's stage in %s\n", root.c_str());
        return 1;
    }
    if (!WriteActorClassFile(root)) {
        std::fprintf(stderr, "make_sample_world: cannot write the actors' class file in %s\n", root.c_str());
        return 1;
    }
    if (!WriteRegionFile(root)) {
        std::fprintf(stderr, "make_sample_world: cannot write the region file in %s\n", root.c_str());
        return 1;
    }
    return 0;
}
