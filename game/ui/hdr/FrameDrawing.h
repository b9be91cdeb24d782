#pragma once
// The drawing pass of the interface: once per picture the whole frame tree
// is drawn onto the canvas, walked backward so that the first child of a
// frame (the topmost) is drawn last.
//
// Every frame with children pushes one clip record whose origin is its
// top-left corner (cut to the frame when it clips), so a frame draws its
// rectangle at its own offset. Z-buffered frames draw with depth testing at
// their depth. Within a top-level window (a child of a child of the root)
// the texts of frames without quickDraw are queued and drawn once the whole
// window's images are down, each under the clip record it was queued with;
// this keeps the glyph texture and the image textures in separate batches.
//
// The pass keeps its nesting within the canvas's clip stack: a frame deeper
// than the stack allows is drawn, but not its children.
//
// Main thread only, one pass at a time.

#include "KGUIFrame.h"
#include "KValueStructs.h"

#include <cstdint>

class KCanvas;
class KTextureBase;

// Draws the tree of RootFrame, when there is one.
void DrawFrames(KCanvas* canvas);

// (x, y, x + width, y + height).
KRect FrameRect(int32_t x, int32_t y, int32_t width, int32_t height);
inline KRect FrameRect(const KGUIFrame& frame)
{
    return FrameRect(frame.x, frame.y, frame.pixelWidth, frame.pixelHeight);
}

// An emote icon: the cell of its 4 x 4 atlas for the engine time, in white,
// unblended and unmasked.
void DrawImageWhite(KTextureBase* icon, const KRect& rect, KCanvas& canvas);

// Draws each frame; Descend pushes the clip record of a shown frame with
// children and Leave pops it, drawing a top-level window's queued texts.
class FrameDrawVisitor : public FrameVisitor {
public:
    explicit FrameDrawVisitor(KCanvas& canvas) : m_canvas(canvas) { }
    bool Visit(KGUIFrame* frame) override;
    bool Descend(KGUIFrame* frame) override;
    void Leave(KGUIFrame* frame) override;

private:
    KCanvas& m_canvas;
};

// Fires one frame event (parameter 0, no arguments) on every frame.
class FrameEventVisitor : public FrameVisitor {
public:
    explicit FrameEventVisitor(int32_t event) : m_event(event) { }
    bool Visit(KGUIFrame* frame) override;

private:
    int32_t m_event;
};

// Queued texts waiting for the end of their top-level window; empty between
// passes.
int32_t DeferredTextCount();
