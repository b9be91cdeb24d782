#pragma once
// KLineBatch: coloured 3D line segments and points collected on the stack
// and handed to the drawing interface in large lists. Build one around a
// scope of auxiliary drawing (bounding boxes, paths, editor handles); its end
// of scope draws what is left as lines.
//
// NOTE: The automatic flushes draw lines when a line is added and points when
// a point is added, so keep lines and points in separate batches, and flush
// points yourself (Flush(false)) before the batch ends.

#include "KRenderInterface.h"
#include "KVector.h"

#include <cstdint>

class KLineBatch {
public:
    static constexpr int32_t kMaxVertices = 4096;

    // The flag is kept for the caller; the batch does not use it.
    KLineBatch(KRenderInterface& drawInterface, bool flag);
    // Draws what is pending as a line list.
    ~KLineBatch();
    KLineBatch(const KLineBatch&) = delete;
    KLineBatch& operator=(const KLineBatch&) = delete;

    // At most 2047 segments go into one list.
    void AddLine(KVector start, KVector end, KColor color);
    // The twelve edges of the axis-aligned box.
    void AddBox(KVector minimum, KVector maximum, KColor color);
    // At most 4096 points go into one list.
    void AddPoint(KVector position, KColor color);
    // Draws what is pending as a line list, or as a point list when asLines
    // is false, and empties the batch. Nothing is drawn for an empty batch.
    void Flush(bool asLines);

    int32_t Count() const { return count; }
    bool Flag() const { return flag; }

private:
    KRenderInterface& draw;
    bool flag { false };
    KLineVertex vertices[kMaxVertices];
    int32_t count { 0 };
};
