#pragma once
// Helpers the mesh drawing sources share; not part of the drawing
// interface.

#include "KD3DRenderInterface.h"
#include "KD3DStateCache.h"

class KD3DRenderDevice;
class KD3DResource;
class KD3DStaticMeshResource;
class KGeom;
struct MaterialTrans;

// The element at index, or a value-initialised one past the end.
template <typename T>
T At(const KArray<T>& array, int32_t index)
{
    return index < array.Count() ? array[index] : T {};
}

plat::gfx::Matrix DeviceMatrixOf(const KMatrix& matrix);
// `rows` registers from `first`, one matrix row each.
void SetRegisters(KD3DStateCache& cache, uint32_t first, const KMatrix& matrix, uint32_t rows);
void SetRegister(KD3DStateCache& cache, uint32_t index, float x, float y, float z, float w);
void SetPixelRegister(KD3DStateCache& cache, uint32_t index, float x, float y, float z, float w);
// TexturePanMatrix of the pan at the engine's time.
KMatrix PanMatrixOf(const MaterialTrans& trans);
// GetSkinTexture, or the engine's default material when that is null.
KMaterial* SectionMaterial(const KGeom* mesh, const KArray<KMaterial*>* skins, int32_t index);
// A managed write-only buffer made with the creation retry; fatal when it
// cannot be made. `filling` is the resource it is made for.
plat::gfx::Buffer* CreateMeshBuffer(KD3DRenderDevice& device, const KD3DResource& filling, bool index,
                                    uint32_t size);
// The whole buffer; fatal on failure with the kind's text.
void* LockMeshBuffer(plat::gfx::Buffer& buffer, bool index);
void UnlockMeshBuffer(plat::gfx::Buffer& buffer, bool index);
// The section has triangles, a vertex range and its indices from startIndex
// inside the index list.
bool MeshSectionFits(const KD3DMeshSection& section, int32_t startIndex, int32_t indexCount);

// What the static mesh drawing keeps with the buffers, in the resource's
// one data block: this header, then the sections.
struct StaticMeshHeader {
    int32_t vertexSize;
    int32_t indexCount;
    int32_t sectionCount;
};
// Null while the resource holds no data block.
const StaticMeshHeader* HeaderOf(const KD3DStaticMeshResource& resource);
inline const KD3DMeshSection* SectionsOf(const StaticMeshHeader& header)
{
    return reinterpret_cast<const KD3DMeshSection*>(&header + 1);
}
