// The mesh files: ".sm" (static mesh), ".skem" (skeletal sections) and
// ".anim" (their frames, read after an empty ".skem"). The first byte
// chooses the file (its value modulo 3) and, for the skeletal mesh, how many
// animations the mesh has (bits 2 and 3); the rest is the file. A static
// mesh is then checked and hit by a segment and a swept box, as the level's
// collision does; a skeletal mesh is checked as the resource check does.
// The meshes are made once and unloaded after each input.

#include "FuzzSupport.h"
#include "KActor.h"
#include "KEngineClasses.h"
#include "KGeom.h"
#include "KGeometryClasses.h"
#include "KMeshChecks.h"
#include "KObjectManager.h"
#include "KResourceReport.h"
#include "KSkelMesh.h"
#include "KWorldClasses.h"
#include "LineCheckResult.h"
#include "MemoryFiles.h"

#include <cstdlib>

namespace {

constexpr const char* kStaticPath = "Resource\\StaticMesh\\none\\rock.sm";
constexpr const char* kSkemPath = "Resource\\SkelMesh\\none\\body.skem";
constexpr const char* kAnimPath = "Resource\\SkelMesh\\none\\body.anim";
constexpr int32_t kMostAnims = 3;

struct Meshes {
    KStaticMesh* rock { nullptr };
    KSkelMesh* body { nullptr };
    KSkelAnim* anims[kMostAnims] {};
    KActor* actor { nullptr };
};

void RegisterMeshClasses()
{
    RegisterEngineClasses();
    RegisterGeometryClasses();
    RegisterWorldClasses();
}

Meshes& MadeMeshes()
{
    static Meshes meshes = [] {
        PrepareFuzzing(RegisterMeshClasses);
        Meshes made;
        made.rock = static_cast<KStaticMesh*>(CreateObject(&KStaticMesh::StaticClass(), "rock", nullptr, nullptr));
        made.body = static_cast<KSkelMesh*>(CreateObject(&KSkelMesh::StaticClass(), "body", nullptr, nullptr));
        for (KSkelAnim*& anim : made.anims)
            anim = static_cast<KSkelAnim*>(CreateObject(&KSkelAnim::StaticClass(), nullptr, nullptr, nullptr));
        made.actor = static_cast<KActor*>(CreateObject(&KActor::StaticClass(), "holder", nullptr, nullptr));
        made.actor->worldMatrix = IdentityMatrix;
        made.actor->invMatrix = IdentityMatrix;
        KeepFuzzObjects();
        return made;
    }();
    return meshes;
}

void HitStaticMesh(Meshes& meshes)
{
    KStaticMesh& rock = *meshes.rock;
    (void)CheckStaticMeshIndices(rock);
    LineCheckResult hits;
    (void)rock.LineCheck(meshes.actor, { -1000, -900, -800 }, { 1000, 900, 800 }, { 0, 0, 0 }, &hits);
    (void)rock.LineCheck(meshes.actor, { 0.5f, 0.5f, 1000 }, { 0.5f, 0.5f, -1000 }, { 0, 0, 0 }, &hits);
    (void)rock.LineCheck(meshes.actor, { -50, 0, 0 }, { 50, 1, 2 }, { 2, 2, 3 }, &hits);
    (void)rock.LineCheck(meshes.actor, { 0, 0, 100 }, { 0, 0, -100 }, { 1, 1, 1 }, &hits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Meshes& meshes = MadeMeshes();
    if (size == 0)
        return 0;
    const int32_t kind = data[0] % 3;
    const int32_t anims = (data[0] >> 2) % (kMostAnims + 1);
    ++data;
    --size;
    if (kind == 0) {
        FuzzFiles().Put(kStaticPath, data, size);
        meshes.rock->Load(false);
        HitStaticMesh(meshes);
        meshes.rock->Unload();
        meshes.rock->collisionData.Clear();
    } else {
        KSkelMesh& body = *meshes.body;
        body._anim.Empty();
        for (int32_t i = 0; i < anims; ++i)
            body._anim.Push(meshes.anims[i]);
        const uint8_t emptySkem[4] = {};
        FuzzFiles().Put(kSkemPath, kind == 1 ? data : emptySkem, kind == 1 ? size : sizeof(emptySkem));
        if (kind == 2)
            FuzzFiles().Put(kAnimPath, data, size);
        body.Load(false);
        (void)CheckSkelMeshIndices(body);
        body.Unload();
        body.emitPoints.Empty();
    }
    ForgetFuzzState();
    ClearResourceRecords();
    return 0;
}
