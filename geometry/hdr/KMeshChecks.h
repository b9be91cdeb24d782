#pragma once
// The check of a mesh's index data that the engine command "checkIB" runs:
// every index of a section (or of a skeletal section's first triangle group)
// must lie within the section's lowest and highest vertex, those within the
// vertex list, and the sections must not need more indices than the list
// holds.

class KSkelMesh;
class KStaticMesh;

// True when the static mesh's index data fit its sections.
bool CheckStaticMeshIndices(const KStaticMesh& mesh);
// The same for every section of every part; a section of more than 16384
// vertices also adds the line "<name> curSecVNum = <vertices x 32> out of
// 524288" (LF only) to ResourceReport.
bool CheckSkelMeshIndices(const KSkelMesh& mesh);

// Hands the mesh operations of the engine's resource commands to the engine
// (KMeshOps.h); part of the library's registration.
void InstallEngineMeshOps();
