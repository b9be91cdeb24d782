/*
 * Forwards mesh queries to a replaceable table of function pointers, where a null object or an
 * unset entry gives a neutral answer (no kind, null, false, or true for the index check), and
 * installing a table returns the former one.
 */
#include "KMeshOps.h"

namespace {

KMeshOps gMeshOps;

} // namespace

KMeshOps InstallMeshOps(const KMeshOps& ops)
{
    KMeshOps previous = gMeshOps;
    gMeshOps = ops;
    return previous;
}

KMeshKind MeshKind(KObject* object)
{
    return object && gMeshOps.kind ? gMeshOps.kind(object) : KMeshKind::None;
}

const KArray<KMaterial*>* MeshSkins(KObject* mesh)
{
    return MeshKind(mesh) != KMeshKind::None && gMeshOps.skins ? gMeshOps.skins(mesh) : nullptr;
}

bool ExportMeshToObj(KObject* mesh)
{
    return MeshKind(mesh) != KMeshKind::None && gMeshOps.exportToObj && gMeshOps.exportToObj(mesh);
}

bool CheckMeshIndices(KObject* mesh)
{
    if (MeshKind(mesh) == KMeshKind::None || !gMeshOps.checkIndices)
        return true;
    return gMeshOps.checkIndices(mesh);
}
