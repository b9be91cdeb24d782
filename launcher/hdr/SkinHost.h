#pragma once
// A layered launcher window that draws its own buttons: its controls ask it
// to repaint its picture whenever their look changes.

class SkinHost {
public:
    virtual ~SkinHost() = default;
    // Repaints the host's current picture.
    virtual void Redraw() = 0;
};
