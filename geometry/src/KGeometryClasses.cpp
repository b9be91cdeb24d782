#include "KGeometryClasses.h"

#include "KGeom.h"

void RegisterGeometryClasses()
{
    KStructTraits<BandingTail>::Get();
    KGeom::StaticClass();
    KMesh::StaticClass();
    KStaticMesh::StaticClass();
}
