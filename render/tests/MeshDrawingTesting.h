#pragma once
// The drawing test with geometry: static and skeletal meshes built in memory
// (no resource files), materials of the five classes, and readers of the
// journaled draws and of the device's constant registers.

#include "DrawingTesting.h"
#include "KD3DResource.h"
#include "KGeom.h"
#include "KGeometryClasses.h"
#include "KMaterial.h"
#include "SceneLight.h"
#include "KSkelMesh.h"
#include "KSkelMeshInstance.h"
#include "KWorldClasses.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// Gives the mesh `sections` sections of `triangles` triangles each over four
// vertices: a unit quad at x = 0 facing -x, all triangles the same.
inline void BuildQuadSections(KStaticMesh& mesh, int32_t sections = 1, int32_t triangles = 2, bool lightMap = false)
{
    StaticMeshData& data = mesh.renderData;
    const KVector corners[4] { { 0, -1, -1 }, { 0, -1, 1 }, { 0, 1, 1 }, { 0, 1, -1 } };
    for (int32_t i = 0; i < 4; ++i) {
        data.positions.Push(corners[i]);
        data.normals.Push(KVector { -1, 0, 0 });
        data.uvs.Push(KVector2 { float(i & 1), float(i >> 1) });
        data.tangents.Push(KVector { 0, 1, 0 });
        data.binormals.Push(KVector { 0, 0, 1 });
        if (lightMap)
            data.lightUVs.Push(KVector2 { 0.5f, float(i) });
    }
    const uint16_t quad[6] { 0, 1, 2, 0, 2, 3 };
    for (int32_t s = 0; s < sections; ++s) {
        for (int32_t t = 0; t < triangles; ++t)
            for (int32_t k = 0; k < 3; ++k)
                data.indices.Push(quad[(t % 2) * 3 + k]);
        FaceGroup group;
        group.faceCount = triangles;
        group.firstVertex = 0;
        group.lastVertex = 3;
        data.faceGroups.Push(group);
    }
    mesh.useLightMap = lightMap;
}

class MeshDrawingTest : public DrawingTest {
protected:
    void SetUp() override
    {
        // The world's classes too: geometry instances call back into actors.
        RegisterGeometryClasses();
        RegisterWorldClasses();
        DrawingTest::SetUp();
        engine.frameCount = 1;
        engine.time = 0;
    }
    void TearDown() override
    {
        instances.clear();
        DrawingTest::TearDown();
    }

    // World, view and projection the identity.
    void UseIdentityTransforms()
    {
        for (int32_t kind = 0; kind < 3; ++kind)
            drawing->SetTransform(kind, ::IdentityMatrix);
    }

    // A static mesh made by BuildQuadSections.
    KStaticMesh* MakeStaticMesh(int32_t sections = 1, int32_t triangles = 2, bool lightMap = false)
    {
        KStaticMesh* mesh = Make<KStaticMesh>();
        BuildQuadSections(*mesh, sections, triangles, lightMap);
        return mesh;
    }

    template <typename T>
    T* MakeMaterial(bool withDiffuse = true)
    {
        T* material = Make<T>();
        if (withDiffuse)
            material->diffuse = MakeTexture(4, 4);
        return material;
    }

    KPhongShader* MakePhong()
    {
        KPhongShader* phong = MakeMaterial<KPhongShader>();
        phong->bump = MakeTexture(4, 4);
        return phong;
    }

    // A skeletal mesh of one bone and one slot per section id; each section
    // is a quad whose every vertex hangs on bone 0 (stored as 1) and has a
    // second influence stored as 0 with weight 0.
    KSkelMesh* MakeSkelMesh(int32_t slots, int32_t bones = 1, int32_t vertices = 4)
    {
        KSkelMesh* mesh = Make<KSkelMesh>();
        mesh->_skel.Resize(bones);
        for (KBone& bone : mesh->_skel)
            bone.refMatrix = ::IdentityMatrix;
        mesh->slots.Resize(slots);
        for (int32_t s = 0; s < slots; ++s) {
            mesh->slots[s].parts.Resize(1);
            MeshSection& section = mesh->slots[s].parts[0];
            section.sectionId = s;
            // Arrays grow by a few elements at a time; sized up front, the
            // large meshes cost one block each instead of thousands of copies.
            section.positions.Reserve(vertices);
            section.normals.Reserve(vertices);
            section.uvs.Reserve(vertices);
            section.tangents.Reserve(vertices);
            section.binormals.Reserve(vertices);
            section.weights.Reserve(vertices);
            section.boneIndices.Reserve(vertices);
            for (int32_t v = 0; v < vertices; ++v) {
                section.positions.Push(KVector { float(s), float(v % 4), float(v / 4) });
                section.normals.Push(KVector { -1, 0, 0 });
                section.uvs.Push(KVector2 { 0.25f, 0.75f });
                section.tangents.Push(KVector { 0, 1, 0 });
                section.binormals.Push(KVector { 0, 0, 1 });
                section.weights.Push(KVector4 { 1, 0, 0, 0 });
                section.boneIndices.Push(KVector4 { 1, 0, 0, 0 });
            }
            for (uint16_t index : { 0, 1, 2, 0, 2, 3 })
                section.indices.Push(index);
            FaceGroup group;
            group.faceCount = 2;
            group.firstVertex = 0;
            group.lastVertex = vertices - 1;
            section.faceGroups.Push(group);
            mesh->defaultSecs.Push(s);
        }
        for (PartSlot& slot : mesh->slots)
            for (MeshSection& section : slot.parts)
                mesh->sections.Push(&section);
        return mesh;
    }

    // An instance of the mesh whose bones sit at the identity, moved by
    // (0, 0, lift).
    KSkelMeshInstance* MakeInstance(KSkelMesh* mesh, float lift = 0)
    {
        instances.push_back(std::make_unique<KSkelMeshInstance>(mesh, nullptr));
        KSkelMeshInstance* instance = instances.back().get();
        for (KMatrix& bone : instance->boneMatrices) {
            bone = ::IdentityMatrix;
            bone.M[3][2] = lift;
        }
        return instance;
    }

    std::vector<plat::gfx::DrawRecord> Draws() const
    {
        return { graphics->journal->Draws().begin(), graphics->journal->Draws().end() };
    }
    int32_t DrawCount() const { return int32_t(graphics->journal->Draws().size()); }
    // The numbers of a journaled indexed draw: type, base, min, vertices,
    // start, primitives.
    static std::array<int64_t, 6> DrawNumbers(const plat::gfx::DrawRecord& draw)
    {
        std::array<int64_t, 6> out {};
        std::sscanf(draw.call.c_str(), "DrawIndexedPrimitive(%ld, %ld, %ld, %ld, %ld, %ld)", &out[0], &out[1],
                    &out[2], &out[3], &out[4], &out[5]);
        return out;
    }
    uint32_t Lighting() { return gfx().State().draw.RenderState(plat::gfx::RS_LIGHTING); }

    SceneLight MakePoint(const KVector& location, float radius)
    {
        SceneLight light;
        light.type = SLT_Point;
        light.location = location;
        light.radius = radius;
        light.direction = KVector { 0, 0, 0 };
        light.color = KColor { 0.5f, 0.5f, 0.5f, 0.5f };
        light.specColor = KColor { 0.25f, 0.25f, 0.25f, 0.25f };
        return light;
    }
    SceneLight MakeSun(const KVector& direction)
    {
        SceneLight light = MakePoint(KVector { 0, 0, 0 }, 0);
        light.type = SLT_Directional;
        light.direction = direction;
        return light;
    }

    std::vector<std::unique_ptr<KSkelMeshInstance>> instances;
};
