/*
 * Registers the geometry structs and classes with the reflection system. Each Declare function
 * pairs member pointers with text names, and the macros at the end tie those functions to their
 * types. BandingTail also gets a construct function, while KStaticMesh passes no declare function
 * and so adds no members here.
 */
#include "KGeom.h"

#include "KMaterial.h"
#include "KSound.h"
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
    // Null storage is skipped. Only the bone is assigned, so the zeros in the other fields must
    // already be there when this runs.
    if (data)
        static_cast<BandingTail*>(data)->bandingBone = KName();   // index 0: "none"
}

void DeclareMesh(KStruct& type)
{
    KMemberList<KMesh>(type).Add(&KMesh::skins, "skins").Add(&KMesh::tptBandTails, "tptBandTails");
}

} // namespace

// The arguments after the type are its declare function, its construct function and an unused
// slot.
K_IMPLEMENT_STRUCT(BandingTail, DeclareBandingTail, ConstructBandingTail, nullptr)
K_IMPLEMENT_CLASS(KGeom, "Zenthor", DeclareGeom)
K_IMPLEMENT_CLASS(KMesh, "Zenthor", DeclareMesh)
K_IMPLEMENT_CLASS(KStaticMesh, "Zenthor", nullptr)
