/*
 * Requests the type descriptor of each geometry struct and class listed, then installs the mesh
 * callbacks, so one call covers both.
 */
#include "KGeometryClasses.h"

#include "KAnimNotify.h"
#include "KGeom.h"
#include "KMeshChecks.h"
#include "KSkelMesh.h"

void RegisterGeometryClasses()
{
    KStructTraits<BandingTail>::Get();
    KStructTraits<KBone>::Get();
    KGeom::StaticClass();
    KMesh::StaticClass();
    KStaticMesh::StaticClass();
    KSkelAnim::StaticClass();
    KSkelMesh::StaticClass();
    KAnimNotify::StaticClass();
    KANSound::StaticClass();
    InstallEngineMeshOps();
}
