#pragma once
// A button drawn by its host from a strip of equally wide frames. Plain
// buttons show frame 0 at rest, 1 under the mouse and 2 while pressed.
// Sticky buttons (the server buttons) rest on restingFrame and keep their
// selected look after a click until the owner calls Select(false). The
// host is told after every change of the frame.

#include "PlatCanvas.h"
#include "PlatWindow.h"
#include "SkinHost.h"

#include <cstdint>
#include <memory>

class PictureButton : public plat::Button {
public:
    PictureButton() = default;

    // Loads PNG resource imageId, cuts it into frames and becomes a hidden
    // child of parent at (x, y) with the size of one frame. Always true.
    bool Create(int32_t frames, int32_t x, int32_t y, int32_t imageId, uint32_t commandId,
                plat::Window* parent, bool sticky);
    void SetHost(SkinHost* host) { m_host = host; }

    // Look
    void SetFrames(bool hoverEffect, int32_t normal, int32_t hover, int32_t selected);
    // Rests on selectedFrame or normalFrame; the host is not told.
    void Select(bool on);
    // Draws the current frame at the button's place in its parent; the
    // drawing status: 0 when drawn or nothing to draw, 2 for a bad picture.
    int32_t Draw(plat::Canvas& graphics) const;

    int32_t Frame() const { return m_frame; }
    int32_t RestingFrame() const { return m_restingFrame; }
    uint32_t FrameWidth() const { return m_frameWidth; }
    uint32_t FrameHeight() const { return m_frameHeight; }
    bool Hovered() const { return m_hovered; }
    bool Pressed() const { return m_pressed; }
    bool Tracking() const { return m_tracking; }

    // Mouse and keys
    void OnMouseMove(plat::Point point) override;
    void OnMouseHover(plat::Point point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(plat::Point point) override;
    void OnLButtonUp(plat::Point point) override;
    // Escape is swallowed while the button has the focus.
    bool PreTranslateMessage(uint32_t message, uintptr_t wParam) override;

    // The frame the table gives for the current state.
    void UpdateFrame();

private:
    SkinHost* m_host { nullptr };
    std::unique_ptr<plat::Image> m_image;
    uint32_t m_frameWidth { 0 };
    uint32_t m_frameHeight { 0 };
    int32_t m_frameCount { 0 };
    int32_t m_frame { -1 };
    bool m_hovered { false };
    bool m_pressed { false };
    bool m_tracking { false };
    bool m_sticky { false };
    int32_t m_restingFrame { 0 };
    int32_t m_normalFrame { 0 };
    int32_t m_hoverFrame { 1 };
    int32_t m_selectedFrame { 2 };
    bool m_hoverEffect { true };
};
