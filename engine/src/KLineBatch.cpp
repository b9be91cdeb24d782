/*
 * Collects coloured vertices in a fixed array and draws them in batches through the render
 * interface. The array does not record whether it holds lines or points, so points need a
 * Flush(false) before lines are added or the batch is destroyed.
 */
#include "KLineBatch.h"

KLineBatch::KLineBatch(KRenderInterface& drawInterface, bool keptFlag)
    : draw(drawInterface)
    , flag(keptFlag)
{
}

KLineBatch::~KLineBatch()
{
    Flush(true);
}

void KLineBatch::AddLine(KVector start, KVector end, KColor color)
{
    // Makes room before either end is stored, so a line is not split between two draws.
    if (count + 2 >= kMaxVertices && count > 0)
        Flush(true);
    vertices[count++] = { start.x, start.y, start.z, color.r, color.g, color.b, color.a };
    vertices[count++] = { end.x, end.y, end.z, color.r, color.g, color.b, color.a };
}

void KLineBatch::AddBox(KVector minimum, KVector maximum, KColor color)
{
    const KVector corner[2] = { minimum, maximum };
    // From each corner with a choice of (a, b) on two axes, the edge along
    // the third: 4 pairs x 3 axes = the 12 edges once each.
    for (int32_t a = 0; a < 2; ++a) {
        // With a = 0 and b = 1 the first line runs along x at minimum y and maximum z.
        for (int32_t b = 0; b < 2; ++b) {
            AddLine({ corner[0].x, corner[a].y, corner[b].z }, { corner[1].x, corner[a].y, corner[b].z }, color);
            AddLine({ corner[a].x, corner[0].y, corner[b].z }, { corner[a].x, corner[1].y, corner[b].z }, color);
            AddLine({ corner[a].x, corner[b].y, corner[0].z }, { corner[a].x, corner[b].y, corner[1].z }, color);
        }
    }
}

void KLineBatch::AddPoint(KVector position, KColor color)
{
    if (count >= kMaxVertices)
        Flush(false);
    vertices[count++] = { position.x, position.y, position.z, color.r, color.g, color.b, color.a };
}

void KLineBatch::Flush(bool asLines)
{
    if (count == 0)
        return;
    if (asLines)
        draw.drawLineList(vertices, count);
    else
        draw.drawPointList(vertices, count);
    count = 0;
}
