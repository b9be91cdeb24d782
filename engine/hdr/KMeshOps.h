#pragma once
// What the engine's resource commands ask of the meshes. The mesh classes
// are built by the geometry library, which links above this one: its class
// registration installs these operations (InstallMeshOps). Until then no
// object is a mesh.

#include "KArray.h"
#include "KString.h"

class KMaterial;
class KObject;

enum class KMeshKind { None, Static, Skeletal };

struct KMeshOps {
    KMeshKind (*kind)(KObject* object) { nullptr };
    // The mesh's skins; null for an object that is no mesh.
    const KArray<KMaterial*>* (*skins)(KObject* mesh) { nullptr };
    // Writes the mesh as OBJ text under "MaxObj"; false when it cannot.
    bool (*exportToObj)(KObject* mesh) { nullptr };
    // Loads the mesh at once and checks its index data against its
    // sections; false when they do not fit. May append lines about
    // oversized sections to ResourceReport.
    bool (*checkIndices)(KObject* mesh) { nullptr };
};

// Replaces every operation; returns the ones installed before.
KMeshOps InstallMeshOps(const KMeshOps& ops);
KMeshKind MeshKind(KObject* object);
// Null for no mesh or without the operation.
const KArray<KMaterial*>* MeshSkins(KObject* mesh);
bool ExportMeshToObj(KObject* mesh);
// True for an object that is no mesh.
bool CheckMeshIndices(KObject* mesh);
