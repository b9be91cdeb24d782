// Masked drawing on the OpenGL backing: a picture drawn through the canvas
// under a clip whose mask is a round texture shows only inside the circle,
// a picture from a file and one drawn into a render target alike, compared
// with a golden picture beside the tests (each channel within 1). Set
// TALVOR_WRITE_GOLDENS=1 to write it anew for review. A machine without an
// EGL display fails this test: it never skips it.

#include "GlDrawingTesting.h"
#include "KCanvas.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t kDisc = 32;

class MaskedDrawingGlTest : public OpenGlDrawingTest {
protected:
    MaskedDrawingGlTest()
        : OpenGlDrawingTest(2 * kDisc + 24, kDisc + 16)
    {
    }

    // The state the client sets at the start of a picture (which a render
    // target's pop brings back), a cleared back buffer and the 2D pass's
    // screen transforms.
    void StartPicture()
    {
        drawing->SetViewport(0, 0, viewWidth, viewHeight);
        drawing->SetCullMode(1);
        drawing->SetFillMode(1);
        drawing->SetAlphaTest(false, 0);
        drawing->SetStencil(8, 0, 0, 1, 1, 1, 0);
        drawing->SetFog(false, 0, 1, 0, 0, 0, 0);
        drawing->Clear(true, 0.1f, 0.15f, 0.2f, 1, true, 1, true, 0);
        client.BuildScreenMatrices();
        drawing->SetTransform(0, ::IdentityMatrix);
        drawing->SetTransform(1, ::IdentityMatrix);
        drawing->SetTransform(2, client.screenMatrix);
    }
    // Opaque white inside the circle that fills the texture, clear outside.
    KTexture* RoundMask()
    {
        return PaintedTexture("roundmask", kDisc, [](int32_t row, int32_t column) {
            const double dx = column + 0.5 - kDisc / 2.0, dy = row + 0.5 - kDisc / 2.0;
            return dx * dx + dy * dy <= (kDisc / 2.0) * (kDisc / 2.0) ? 0xFFFFFFFFu : 0x00FFFFFFu;
        });
    }
    // Four quarters: red, green, blue and yellow.
    KTexture* QuarteredPicture()
    {
        return PaintedTexture("quartered", 16, [](int32_t row, int32_t column) {
            if (row < 8)
                return column < 8 ? 0xFFE02020u : 0xFF20C020u;
            return column < 8 ? 0xFF2040E0u : 0xFFE0D020u;
        });
    }
    // A render target of the disc's size with the picture drawn into it, as
    // the portrait and the radar draw theirs.
    KTexture* DrawnTarget(KTexture* picture)
    {
        KTexture* target = Make<KTexture>("drawn");
        target->uSize = target->vSize = kDisc;
        target->format = TF_RGBA8;
        drawing->PushRenderState();
        drawing->SetCubeMap(target, 0, true);
        drawing->SetViewport(0, 0, kDisc, kDisc);
        drawing->Clear(true, 0, 0, 0, 1, true, 1, true, 0);
        drawing->SetDepthTest(false, false);
        // Pixels of the target, as the client's screen matrix maps the view's.
        const float size = float(kDisc);
        drawing->SetTransform(2, KMatrix::Multiply(KMatrix::Translation(-size / 2 - 0.5f, -size / 2 - 0.5f, 0),
                                                   KMatrix::Scaling(2 / size, -2 / size, 1)));
        {
            KCanvas canvas(*drawing, client);
            canvas.DrawTile(KRect { 0, 0, kDisc, kDisc }, picture, KColor { 1, 1, 1, 1 }, 0, 0, 1, 1, 0, false,
                            false);
        }
        drawing->PopRenderState();
        return target;
    }
    // The picture over the clip at `left`, whose mask spans it.
    void DrawMasked(KCanvas& canvas, int32_t left, KTexture* picture, KTexture* mask)
    {
        ASSERT_TRUE(canvas.PushClip(left, 8, left + kDisc, 8 + kDisc, true, mask));
        canvas.DrawTile(KRect { 0, 0, kDisc, kDisc }, picture, KColor { 1, 1, 1, 1 }, 0, 0, 1, 1, 1, false, true);
        canvas.PopClip();
    }
};

// Left the picture from its file, right the same drawn into a target first:
// each clip's mask has the clip as its bounds, so only the two discs show,
// in their four colours, with the background all round them.
TEST_F(MaskedDrawingGlTest, APictureThroughARoundMaskShowsOnlyInsideTheCircle)
{
    KTexture* mask = RoundMask();
    KTexture* picture = QuarteredPicture();
    StartPicture();
    KTexture* target = DrawnTarget(picture);
    {
        KCanvas canvas(*drawing, client);
        DrawMasked(canvas, 8, picture, mask);
        DrawMasked(canvas, 16 + kDisc, target, mask);
    }
    const GlPixel background { 26, 38, 51 };
    for (int32_t left : { 8, 16 + kDisc }) {
        ExpectNear(At(left + 8, 16), GlPixel { 224, 32, 32 }, 2, "the red quarter inside the circle");
        ExpectNear(At(left + 24, 16), GlPixel { 32, 192, 32 }, 2, "the green quarter inside the circle");
        ExpectNear(At(left + 8, 32), GlPixel { 32, 64, 224 }, 2, "the blue quarter inside the circle");
        ExpectNear(At(left + 24, 32), GlPixel { 224, 208, 32 }, 2, "the yellow quarter inside the circle");
        ExpectNear(At(left + 1, 9), background, 2, "the clip's corner, outside the circle");
        ExpectNear(At(left + kDisc - 2, 8 + kDisc - 2), background, 2, "the clip's other corner");
    }
    ExpectNear(At(4, 24), background, 2, "left of the clips");
    ExpectGolden("masked_round.bmp");
}

} // namespace
