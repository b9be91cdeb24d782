// The sky dome on the OpenGL backing, compared with a golden picture beside
// the tests (each channel within 1): a day sky whose colour deepens from
// the horizon to the zenith, cross-faded with a cloud texture by the day's
// weight, seen from inside looking up. Set TALVOR_WRITE_GOLDENS=1 to write
// the picture anew for review. A machine without an EGL display fails this
// test: it never skips it.

#include "GlDrawingTesting.h"
#include "KLevel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class SkyDomeGlTest : public OpenGlDrawingTest {
protected:
    SkyDomeGlTest()
        : OpenGlDrawingTest(96, 72)
    {
    }
};

// v runs from the zenith (0) to the nadir (1): the horizon is at 0.5.
TEST_F(SkyDomeGlTest, TheSkyShowsItsGradientAndClouds)
{
    level->skySegments = 24;
    level->skyRings = 12;
    level->skyTexture = PaintedTexture("day", 16, [](int32_t row, int32_t) {
        // Deep blue overhead to pale at the horizon, dark below it.
        const float t = std::min(1.0f, float(row) / 8.0f);
        const uint32_t r = uint32_t(30 + 170 * t), g = uint32_t(60 + 160 * t), b = uint32_t(160 + 90 * t);
        return row < 8 ? 0xFF000000u | r << 16 | g << 8 | b : 0xFF303840u;
    });
    level->skyTextureDest = PaintedTexture("clouds", 64, [](int32_t row, int32_t column) {
        // Flat white clouds on the day's blue, two to every quarter turn.
        const float dx = (float(column % 8) - 3.5f) / 3.5f, dy = (float(row % 8) - 3.5f) / 2.0f;
        return dx * dx + dy * dy < 1 ? 0xFFFFFFFFu : 0xFF5078C8u;
    });
    level->skyTexWeight = 0.5f;

    // From the dome's centre along +x, 40 degrees up; view x right, y up,
    // z forward; a 90 degree field of view.
    const float up = 40 * 3.14159265f / 180, c = std::cos(up), s = std::sin(up);
    KMatrix view {};
    view.M[0][1] = -s;
    view.M[0][2] = c;
    view.M[1][0] = 1;
    view.M[2][1] = c;
    view.M[2][2] = s;
    view.M[3][3] = 1;
    drawing->SetTransform(0, ::IdentityMatrix);
    drawing->SetTransform(1, view);
    KMatrix projection {};
    projection.M[0][0] = 0.75f;
    projection.M[1][1] = 1;
    projection.M[2][2] = 1000.0f / 999.0f;
    projection.M[2][3] = 1;
    projection.M[3][2] = -1000.0f / 999.0f;
    drawing->SetTransform(2, projection);
    drawing->SetViewport(0, 0, viewWidth, viewHeight);
    drawing->SetDepthTest(false, false);
    drawing->SetBlend(false, 2, 1);
    drawing->SetCullMode(2);
    drawing->Clear(true, 1, 0, 1, 1, true, 1, true, 0);
    drawing->DrawSkyDome(level);
    ExpectGolden("sky_gradient_clouds.bmp");
}

} // namespace
