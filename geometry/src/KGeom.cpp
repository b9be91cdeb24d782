#include "KGeom.h"

#include "KMaterial.h"
#include "KSound.h"
#include "KLog.h"
#include "KPackage.h"
#include "KPlatform.h"
#include "KResourceReport.h"
#include "KTexture.h"

namespace {

void DeclareGeom(KStruct& type)
{
    KMemberList<KGeom>(type)
        .Add(&KGeom::bBox, "bBox")
        .Add(&KGeom::bSphere, "bSphere")
        .Add(&KGeom::sound, "sound")
        .Add(&KGeom::sndLoop, "sndLoop")
        .Add(&KGeom::sndMinDist, "sndMinDist")
        .Add(&KGeom::sndMaxDist, "sndMaxDist")
        .Add(&KGeom::useLightMap, "useLightMap")
        .Add(&KGeom::fileLost, "fileLost");
}

void DeclareBandingTail(KStruct& type)
{
    KMemberList<BandingTail>(type)
        .Add(&BandingTail::bandingBone, "bandingBone")
        .Add(&BandingTail::effectGeom, "effectGeom")
        .Add(&BandingTail::color, "color")
        .Add(&BandingTail::tailWidth, "tailWidth")
        .Add(&BandingTail::tailInterval, "tailInterval")
        .Add(&BandingTail::maxParticle, "maxParticle")
        .Add(&BandingTail::isTail, "isTail")
        .Add(&BandingTail::tailReduce, "tailReduce")
        .Add(&BandingTail::tailOffset, "tailOffset")
        .Add(&BandingTail::tailBlendType, "tailBlendType")
        .Add(&BandingTail::tailTexture, "tailTexture");
}

// The bone is "none"; everything else stays zero.
void ConstructBandingTail(void* data)
{
    if (data)
        static_cast<BandingTail*>(data)->bandingBone = KName();   // index 0: "none"
}

void DeclareMesh(KStruct& type)
{
    KMemberList<KMesh>(type).Add(&KMesh::skins, "skins").Add(&KMesh::tptBandTails, "tptBandTails");
}

} // namespace

K_IMPLEMENT_STRUCT(BandingTail, DeclareBandingTail, ConstructBandingTail, nullptr)
K_IMPLEMENT_CLASS(KGeom, "Zenthor", DeclareGeom)
K_IMPLEMENT_CLASS(KMesh, "Zenthor", DeclareMesh)
K_IMPLEMENT_CLASS(KStaticMesh, "Zenthor", nullptr)

// ---------------------------------------------------------------------------
// References

int32_t KGeom::AddRef(bool background)
{
    while (busy.exchange(1, std::memory_order_acquire))
        SleepSeconds(0);
    int32_t count = ++refCount;
    if (count == 1)
        Load(background);
    busy.store(0, std::memory_order_release);
    return count;
}

int32_t KGeom::Release()
{
    while (busy.exchange(1, std::memory_order_acquire))
        SleepSeconds(0);
    if (refCount == 1)
        Unload();
    int32_t count = --refCount;
    busy.store(0, std::memory_order_release);
    return count;
}

// ---------------------------------------------------------------------------
// Files

KString KGeom::GetResourcePath(const char* folder, const char* extension) const
{
    KString path(folder);
    path.Append("\\");
    path.Append(package ? package->name.Text() : "none");
    path.Append("\\");
    path.Append(GetLocalName());
    path.Append(extension);
    return path;
}

void KGeom::ReportFileLost(const KString& path, const char* reason)
{
    LogLine("Failed to load %s: %s", path.Text(), reason);
    KString line(name);
    line.Append("\r\n");
    AppendResourceReport(line.Text());
    fileLost = true;
    ReportMissingFile(path);
}

void StaticMeshData::Clear()
{
    positions.Destroy();
    normals.Destroy();
    uvs.Destroy();
    lightUVs.Destroy();
    tangents.Destroy();
    binormals.Destroy();
    indices.Destroy();
    faceGroups.Destroy();
    lowPositions.Destroy();
    lowNormals.Destroy();
    lowIndices.Destroy();
    spare.Destroy();
    nodeCount = 0;
    nodes.Destroy();
    treeIndices.Destroy();
}
