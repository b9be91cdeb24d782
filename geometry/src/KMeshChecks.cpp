/*
 * Checks that mesh triangle indices stay inside their vertex arrays, and supplies the callbacks
 * through which other code reaches meshes as plain KObject pointers. InstallEngineMeshOps fills a
 * KMeshOps table whose entries cast the object to find its kind. The index callback loads the mesh
 * first and then runs the check for that kind.
 */
#include "KMeshChecks.h"

#include "KGeom.h"
#include "KMeshOps.h"
#include "KResourceReport.h"
#include "KSkelMesh.h"

#include "KString.h"

#include <cstdint>

namespace {

// At 32 bytes a vertex this is 16384 * 32 = 524288, the limit printed in the report below.
constexpr int32_t kLargeSectionVertices = 16384;

// The indices [first, first + count) lie within [low, high].
bool IndicesWithin(const KArray<uint16_t>& indices, int64_t first, int64_t count, int32_t low, int32_t high)
{
    // Both bounds are inclusive, and an empty range passes. The caller must make sure the range
    // lies inside the array.
    for (int64_t i = first; i < first + count; ++i) {
        int32_t index = indices[int32_t(i)];
        if (index < low || index > high)
            return false;
    }
    return true;
}

} // namespace

bool CheckStaticMeshIndices(const KStaticMesh& mesh)
{
    const StaticMeshData& data = mesh.renderData;
    const int32_t vertexCount = data.positions.Count();
    // Groups share one index list and take consecutive runs: groups of 2 and 3 faces use indices 0
    // to 5 and 6 to 14.
    int64_t next = 0;
    for (const FaceGroup& group : data.faceGroups) {
        if (group.firstVertex < 0 || group.lastVertex >= vertexCount)
            return false;
        // Widened before use, since 800000000 faces would give 2400000000 indices, too many for 32
        // bits. A negative face count shows up as a negative count and is refused.
        int64_t count = 3 * int64_t(group.faceCount);
        // Checked before reading, so a short list is never read past its end.
        if (count < 0 || next + count > data.indices.Count())
            return false;
        if (!IndicesWithin(data.indices, next, count, group.firstVertex, group.lastVertex))
            return false;
        next += count;
    }
    return true;
}

bool CheckSkelMeshIndices(const KSkelMesh& mesh)
{
    // Collected rather than returned at the first failure, so later sections still get their size
    // report.
    bool fits = true;
    for (const PartSlot& slot : mesh.slots) {
        for (const MeshSection& section : slot.parts) {
            const int32_t vertexCount = section.positions.Count();
            // Size alone does not fail the check; it only adds a line to the resource report.
            if (vertexCount > kLargeSectionVertices) {
                AppendResourceReport(FormatScratch("%s curSecVNum = %d out of %d\n", mesh.name.Text(),
                                                   vertexCount * 32, 524288));
            }
            // Without face groups there is no vertex range to test against, so the section passes
            // only if it has no indices either.
            if (section.faceGroups.IsEmpty()) {
                fits = fits && section.indices.IsEmpty();
                continue;
            }
            // The first group's vertex range is applied to the section's whole index list; the
            // other groups only add to the number of indices needed.
            const FaceGroup& first = section.faceGroups[0];
            int64_t needed = 0;
            for (const FaceGroup& group : section.faceGroups)
                needed += 3 * int64_t(group.faceCount);
            if (first.firstVertex < 0 || first.lastVertex >= vertexCount || needed > section.indices.Count()
                || !IndicesWithin(section.indices, 0, section.indices.Count(), first.firstVertex, first.lastVertex))
                fits = false;
        }
    }
    return fits;
}

void InstallEngineMeshOps()
{
    KMeshOps ops;
    ops.kind = [](KObject* object) {
        if (Cast<KStaticMesh>(object))
            return KMeshKind::Static;
        if (Cast<KSkelMesh>(object))
            return KMeshKind::Skeletal;
        return KMeshKind::None;
    };
    ops.skins = [](KObject* object) -> const KArray<KMaterial*>* {
        KMesh* mesh = Cast<KMesh>(object);
        return mesh ? &mesh->skins : nullptr;
    };
    ops.exportToObj = [](KObject* object) {
        if (KStaticMesh* mesh = Cast<KStaticMesh>(object))
            return mesh->ExportToObj();
        if (KSkelMesh* mesh = Cast<KSkelMesh>(object))
            return mesh->ExportToObj();
        return false;
    };
    ops.checkIndices = [](KObject* object) {
        // Loaded at once on this thread: the check reads the data right after.
        if (KStaticMesh* mesh = Cast<KStaticMesh>(object)) {
            mesh->Load(false);
            return CheckStaticMeshIndices(*mesh);
        }
        if (KSkelMesh* mesh = Cast<KSkelMesh>(object)) {
            mesh->Load(false);
            return CheckSkelMeshIndices(*mesh);
        }
        // Objects that are neither kind of mesh have no indices to check and pass.
        return true;
    };
    InstallMeshOps(ops);
}
