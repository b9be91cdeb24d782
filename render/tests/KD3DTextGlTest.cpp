// Text on the OpenGL backing, compared with a golden picture beside the
// tests (each channel within 1): a line of single-byte and GBK double-byte
// glyphs from a CJK font (WenQuanYi Zen Hei, Debian's fonts-wqy-zenhei),
// drawn through the canvas with a colour running from the glyphs' top to
// their bottom. Set TALVOR_WRITE_GOLDENS=1 to write the picture anew for
// review. A machine without an EGL display fails this test: it never skips
// it.

#include "GlDrawingTesting.h"
#include "KCanvas.h"
#include "KFont.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kCjkFont = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

class TextGlTest : public OpenGlDrawingTest {
protected:
    explicit TextGlTest(int32_t width = 144, int32_t height = 32)
        : OpenGlDrawingTest(width, height)
    {
    }

    // Font 0 of 16 pixels from the CJK font, a cleared picture and the
    // client's screen space, as its 2D drawing sets it.
    void OpenFontAndScreen()
    {
        ASSERT_TRUE(std::filesystem::exists(kCjkFont)) << "the font comes with the package fonts-wqy-zenhei";
        KFTFont* entry = client.ftFonts.InsertOne(client.ftFonts.Count());
        entry->height = 16;
        entry->chnFontFile = kCjkFont;
        // The glyph atlas is made with the drawing interface.
        ASSERT_NE(device.SetRes(&client), nullptr);
        drawing = static_cast<KD3DProgramRenderInterface*>(device.GetRenderInterface());
        drawing->level = level;
        drawing->SetViewport(0, 0, viewWidth, viewHeight);
        drawing->Clear(true, 0.1f, 0.15f, 0.2f, 1, true, 1, true, 0);
        client.BuildScreenMatrices();
        drawing->SetTransform(0, ::IdentityMatrix);
        drawing->SetTransform(1, ::IdentityMatrix);
        drawing->SetTransform(2, client.screenMatrix);
    }
};

TEST_F(TextGlTest, ByteAndDoubleByteGlyphsOfACjkFont)
{
    ASSERT_NO_FATAL_FAILURE(OpenFontAndScreen());
    {
        KCanvas canvas(*drawing, client);
        // "Talvor 1.0" and the GBK characters for "Chinese text".
        canvas.DrawText("Talvor 1.0 \xD6\xD0\xCE\xC4\xD7\xD6", 4, 8, 0, KColor { 1, 1, 1, 1 },
                        KColor { 1, 0.75f, 0.25f, 1 }, 0, false);
    }
    ExpectGolden("text_byte_double_byte.bmp");
}

class InterfaceTextGlTest : public TextGlTest {
protected:
    InterfaceTextGlTest()
        : TextGlTest(176, 112)
    {
    }
};

// The interface's text: a 16-pixel font at its own height and at 24, with a
// heavy outline (offsets of 2 each way at weight 2, so the outline is solid),
// and translucent beside bright (added) over an orange band.
TEST_F(InterfaceTextGlTest, TextAtItsPixelHeightWithAHeavyOutlineAndBlended)
{
    ASSERT_NO_FATAL_FAILURE(OpenFontAndScreen());
    {
        const KColor white { 1, 1, 1, 1 };
        const KColor gold { 1, 0.8f, 0.3f, 1 };
        const KColor ink { 0.15f, 0.05f, 0.0f, 1 };
        KArray<KRect> outline;
        for (int32_t dx : { -2, 2 })
            for (int32_t dy : { -2, 2 })
                outline.Push(KRect { dx, dy, dx, dy });
        KCanvas canvas(*drawing, client);
        canvas.DrawTextStyled("Vale 16", 4, 2, 0, 16, white, white, 0, 1, false, false, 1.0f, nullptr, 1);
        canvas.DrawTextStyled("Vale 24", 80, 0, 0, 24, white, gold, 0, 1, false, false, 1.5f, nullptr, 1);
        canvas.DrawTextStyled("Heavy", 6, 30, 0, 24, gold, ink, 0, 1, false, false, 1.5f, &outline, 2);
        canvas.DrawTile(KRect { 0, 66, viewWidth, 106 }, nullptr, KColor { 0.8f, 0.35f, 0.1f, 1 }, 0, 0, 1, 1, 0,
                        false, false);
        const KColor half { 0.3f, 0.5f, 1.0f, 0.6f };
        canvas.DrawTextStyled("Blend", 4, 74, 0, 24, half, half, 0, 1, false, false, 1.5f, nullptr, 1);
        canvas.DrawTextStyled("Blend", 92, 74, 0, 24, half, half, 0, 2, false, false, 1.5f, nullptr, 1);
    }
    ExpectGolden("text_height_weight_blend.bmp");
}

} // namespace
