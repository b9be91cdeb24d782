// The geometry window on the OpenGL backing: the default mesh "sm.mon_m"
// drawn through the device's drawing interface into the window's rectangle
// with the window's fixed camera, over its cleared background.

#include "CubeMeshTesting.h"
#include "GlDrawingTesting.h"
#include "MeshGlDrawingTesting.h"

#include "KArchive.h"
#include "KCanvas.h"
#include "KFileArchive.h"
#include "KGeomArrays.h"
#include "KMath.h"
#include "KPackage.h"
#include "KWindowControls.h"
#include "TempFolder.h"

#include <cmath>
#include <filesystem>
#include <memory>

namespace {

// A cube of edge 200 about the origin, turned so that three faces show,
// each face its own section (and so its own skin), written as the mesh's
// ".sm" file: render data, no shadow mesh, no collision data, no tree.
void WriteTurnedCube(const char* path)
{
    StaticMeshData data;
    AddCubeFaces(data, KVector { 0, 0, 0 }, false, true);
    const float yaw = 0.6f;
    const float pitch = 0.45f;
    for (KVector& p : data.positions) {
        const KVector q = ScaleVector(p, 100);
        const float x = q.x * std::cos(yaw) - q.y * std::sin(yaw);
        const float y = q.x * std::sin(yaw) + q.y * std::cos(yaw);
        p = { x * std::cos(pitch) - q.z * std::sin(pitch), y, x * std::sin(pitch) + q.z * std::cos(pitch) };
    }
    std::unique_ptr<KFileWriter> file(OpenFileWriter(path, 0, true, false));
    ASSERT_NE(file, nullptr);
    SerializeVectorArray(*file, data.positions);
    SerializeVectorArray(*file, data.normals);
    SerializeUVArray(*file, data.uvs);
    SerializeVectorArray(*file, data.tangents);
    SerializeVectorArray(*file, data.binormals);
    SerializeIndexArray(*file, data.indices);
    SerializeFaceGroups(*file, data.faceGroups);
    KArray<KVector> none;
    KArray<uint16_t> noIndices;
    SerializeVectorArray(*file, none);
    SerializeVectorArray(*file, none);
    SerializeIndexArray(*file, noIndices);
    SerializeVectorArray(*file, none);
    SerializeIndexArray(*file, noIndices);
    int32_t zero = 0;
    ArchiveU32(*file, zero);
    ArchiveU32(*file, zero);
}

class KWindowGeomGlTest : public MeshGlDrawingTest {
protected:
    void SetUp() override
    {
        MeshGlDrawingTest::SetUp();
        home = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        package = CreatePackage("sm", "");
    }
    void TearDown() override
    {
        if (window) {
            window->Destroyed();
            DeleteObject(window, ClearReferences::No, RemoveFromPackage::Yes);
        }
        ClosePackage(package);
        MeshGlDrawingTest::TearDown();
        std::filesystem::current_path(home);
    }

    KPhongShader* Solid(uint32_t argb)
    {
        KPhongShader* material = Make<KPhongShader>();
        material->diffuse = Filled(argb);
        material->bump = Filled(0xFF8080FF);
        return material;
    }

    // The window at (8, 6), 48 x 36, on the whole back buffer.
    void OpenWindow()
    {
        window = Cast<KWindowGeom>(CreateObject(&KWindowGeom::StaticClass(), nullptr, nullptr, nullptr));
        ASSERT_NE(window, nullptr);
        window->region = { 8, 6, 48, 36 };
        window->bgColor = { 0.2f, 0.2f, 0.3f, 1 };
        window->Created();
    }
    // One 2D pass that paints the window, as the root paints its windows.
    void PaintWindow()
    {
        drawing->SetViewport(0, 0, 64, 48);
        drawing->Clear(true, 0, 0, 0, 1, true, 1, true, 0);
        client.BuildScreenMatrices();
        drawing->PushRenderState();
        drawing->SetTransform(0, ::IdentityMatrix);
        drawing->SetTransform(1, ::IdentityMatrix);
        drawing->SetTransform(2, client.screenMatrix);
        {
            KCanvas canvas(*drawing, client);
            window->Paint(&canvas, { 0, 0 });
        }
        drawing->PopRenderState();
    }

    TempFolder folder;
    std::filesystem::path home;
    KPackage* package { nullptr };
    KWindowGeom* window { nullptr };
};

} // namespace

TEST_F(KWindowGeomGlTest, TheDefaultMeshIsDrawnInTheWindowOverItsBackground)
{
    std::filesystem::create_directories("Resource/StaticMesh/sm");
    WriteTurnedCube("Resource/StaticMesh/sm/mon_m.sm");
    KStaticMesh* cube = Cast<KStaticMesh>(CreateObject(&KStaticMesh::StaticClass(), "mon_m", nullptr, package));
    ASSERT_NE(cube, nullptr);
    for (uint32_t colour : { 0xFFE04040u, 0xFFE04040u, 0xFF40C040u, 0xFF40C040u, 0xFF4060E0u, 0xFF4060E0u })
        cube->skins.Push(Solid(colour));
    OpenWindow();
    ASSERT_EQ(window->geom, cube);
    ASSERT_FALSE(cube->fileLost);
    ASSERT_EQ(cube->renderData.faceGroups.Count(), 6);
    PaintWindow();

    const std::vector<uint8_t> picture = Picture();
    // Outside the window the pass's own clear; inside, the background at
    // the corners and the cube in the middle.
    EXPECT_EQ(PixelAt(picture, 2, 2), 0xFF000000u);
    EXPECT_EQ(PixelAt(picture, 9, 7), 0xFF33334Cu);
    EXPECT_NE(PixelAt(picture, 32, 24), 0xFF33334Cu);
    ExpectGoldenPixels(picture, 64, 48, "geometry_window_mesh.bmp");
}

TEST_F(KWindowGeomGlTest, WithoutTheDefaultMeshOnlyTheBackgroundIsCleared)
{
    OpenWindow();
    ASSERT_EQ(window->geom, nullptr);
    PaintWindow();
    const std::vector<uint8_t> picture = Picture();
    EXPECT_EQ(PixelAt(picture, 2, 2), 0xFF000000u);
    for (uint32_t y : { 7u, 24u, 40u })
        for (uint32_t x : { 9u, 32u, 54u })
            EXPECT_EQ(PixelAt(picture, x, y), 0xFF33334Cu) << x << " " << y;
}
