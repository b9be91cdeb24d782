// Drawing into a texture on the OpenGL backing, compared with a golden
// picture beside the tests (each channel within 1): a lit cube with a colour
// on every face, drawn without culling into a 128 x 128 target at two turns
// of its spin, each turn then shown on a quad of the back buffer. Only the
// target's own depth surface hides the far faces. Set TALVOR_WRITE_GOLDENS=1
// to write the picture anew for review. A machine without an EGL display
// fails this test: it never skips it.

#include "CubeMeshTesting.h"
#include "GlDrawingTesting.h"
#include "KCanvas.h"
#include "KD3DResource.h"
#include "KGeom.h"
#include "KMaterial.h"
#include "KSceneView.h"
#include "SceneLight.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t kTargetSize = 128;
constexpr int32_t kMargin = 8;

class RenderTargetGlTest : public OpenGlDrawingTest {
protected:
    RenderTargetGlTest()
        : OpenGlDrawingTest(2 * kTargetSize + 3 * kMargin, kTargetSize + 2 * kMargin)
    {
    }

    KStaticMesh* MakeCube()
    {
        KStaticMesh* cube = Make<KStaticMesh>();
        // One section, and so one skin, per face.
        AddCubeFaces(cube->renderData, KVector { 0, 0, 0 }, false, true);
        const uint32_t colours[6] { 0xFFE04030, 0xFF30C050, 0xFF3060E0, 0xFFE0C030, 0xFFC040C0, 0xFF40C0C0 };
        for (int32_t face = 0; face < 6; ++face) {
            KPhongShader* paint = Make<KPhongShader>();
            paint->diffuse = SolidTexture(("face" + std::to_string(face)).c_str(), colours[face]);
            paint->bump = SolidTexture(("flat" + std::to_string(face)).c_str(), 0xFF8080FF);
            cube->skins.Push(paint);
        }
        return cube;
    }

    // The cube at a turn of its spin into the target, as the unit frames
    // draw: pushed state, cleared target, depth on, blending off, popped.
    void DrawCubeInto(KTexture* target, KStaticMesh* cube, int32_t yaw)
    {
        drawing->PushRenderState();
        drawing->SetCubeMap(target, 0, true);
        drawing->SetViewport(0, 0, kTargetSize, kTargetSize);
        drawing->Clear(true, 0.1f, 0.1f, 0.15f, 1, true, 1, true, 0);
        drawing->SetDepthTest(true, true);
        drawing->SetBlend(false, 2, 2);
        drawing->SetCullMode(2);
        drawing->SetTransform(0, KMatrix::FromRotator(5000, yaw, 6000));
        // Engine x into the picture, y to the right, z up, 5 units away.
        const KMatrix axes { { { 0, 0, 1, 0 }, { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 0, 1 } } };
        drawing->SetTransform(1, KMatrix::Multiply(KMatrix::Translation(6, 0, 0), axes));
        drawing->SetTransform(2, MakePerspectiveMatrix(0.9f, 1, 0.5f, 50));
        drawing->SetAmbientColor(0.25f, 0.25f, 0.25f, 1);
        SceneLight sun {};
        sun.type = SLT_Directional;
        sun.direction = KVector { 1, 0.5f, -0.7f };
        sun.color = KColor { 1, 1, 1, 1 };
        KSceneLightList lights;
        lights.Push(&sun);
        drawing->DrawStaticMesh(cube, nullptr, lights, 0);
        drawing->PopRenderState();
    }
    // The target stretched over a quad of the back buffer.
    void ShowTarget(KTexture* target, int32_t left)
    {
        client.BuildScreenMatrices();
        drawing->SetTransform(0, ::IdentityMatrix);
        drawing->SetTransform(1, ::IdentityMatrix);
        drawing->SetTransform(2, client.screenMatrix);
        drawing->SetDepthTest(false, false);
        KCanvas canvas(*drawing, client);
        canvas.DrawTile(KRect { left, kMargin, left + kTargetSize, kMargin + kTargetSize }, target,
                        KColor { 1, 1, 1, 1 }, 0, 0, 1, 1, 0, false, false);
    }
};

TEST_F(RenderTargetGlTest, ASpinningCubeDrawnIntoATargetIsShownOnQuads)
{
    KStaticMesh* cube = MakeCube();
    KTexture* target = Make<KTexture>("spin");
    target->uSize = kTargetSize;
    target->vSize = kTargetSize;
    target->format = TF_RGBA8;

    // The state the client sets at the start of a picture, which the pops
    // bring back.
    drawing->SetViewport(0, 0, viewWidth, viewHeight);
    drawing->SetCullMode(1);
    drawing->SetFillMode(1);
    drawing->SetAlphaTest(false, 0);
    drawing->SetStencil(8, 0, 0, 1, 1, 1, 0);
    drawing->SetFog(false, 0, 1, 0, 0, 0, 0);
    drawing->Clear(true, 0.5f, 0.5f, 0.5f, 1, true, 1, true, 0);
    DrawCubeInto(target, cube, 6000);
    EXPECT_EQ(drawing->GetRenderTarget(), nullptr) << "the pop brings the back buffer back";
    ShowTarget(target, kMargin);
    // The same target again, a sixth of a turn on: the first quad keeps what
    // it showed.
    DrawCubeInto(target, cube, 6000 + 65536 / 6);
    ShowTarget(target, 2 * kMargin + kTargetSize);

    auto* resource = drawing->FindTextureResource(target)->AsTexture();
    ASSERT_NE(resource, nullptr);
    ASSERT_NE(resource->depthSurface, nullptr);
    EXPECT_EQ(resource->depthSurface->Desc().width, uint32_t(kTargetSize));
    // The target's clear colour in a corner, the back buffer's in the margin.
    ExpectNear(At(kMargin + 1, kMargin + 1), GlPixel { 25, 25, 38 }, 1, "target corner");
    ExpectNear(At(2, 2), GlPixel { 127, 127, 127 }, 1, "margin");
    ExpectGolden("render_target_spinning_cube.bmp");
}

} // namespace
