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
    TextGlTest()
        : OpenGlDrawingTest(144, 32)
    {
    }
};

TEST_F(TextGlTest, ByteAndDoubleByteGlyphsOfACjkFont)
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
    // The client's screen space, as its 2D drawing sets it.
    client.BuildScreenMatrices();
    drawing->SetTransform(0, ::IdentityMatrix);
    drawing->SetTransform(1, ::IdentityMatrix);
    drawing->SetTransform(2, client.screenMatrix);
    {
        KCanvas canvas(*drawing, client);
        // "Talvor 1.0" and the GBK characters for "Chinese text".
        canvas.DrawText("Talvor 1.0 \xD6\xD0\xCE\xC4\xD7\xD6", 4, 8, 0, KColor { 1, 1, 1, 1 },
                        KColor { 1, 0.75f, 0.25f, 1 }, 0, false);
    }
    ExpectGolden("text_byte_double_byte.bmp");
}

} // namespace
