#pragma once
// The registration list of the geometry library: one line per class and
// struct type. The program calls it before the object manager completes the
// class registry; calling it again does nothing new.

void RegisterGeometryClasses();

// Registers the "exportMeshToObj <package.name>" command handler once: it
// exports a static or skeletal mesh (KStaticMesh::ExportToObj,
// KSkelMesh::ExportToObj) and does nothing for other names.
void RegisterMeshExportCommand();
