/*
 * Draws a button from a strip of equally wide frames and picks the frame from mouse state. The
 * mouse handlers only set the hovered and pressed flags; UpdateFrame turns them into a frame and
 * asks the host to redraw, and the host calls Draw with its canvas.
 */
#include "PictureButton.h"

#include "PngResource.h"

bool PictureButton::Create(int32_t frames, int32_t x, int32_t y, int32_t imageId, uint32_t commandId,
                           plat::Window* parent, bool sticky)
{
    m_image = LoadPngResource(imageId);
    // Frames lie side by side: a picture 120 pixels wide with 3 frames gives 40 each. Zero frames
    // give width 0 instead of a division by zero.
    m_frameWidth = frames > 0 ? uint32_t(m_image->width) / uint32_t(frames) : 0;
    m_frameHeight = uint32_t(m_image->height);
    CreateChild(parent, int32_t(commandId),
                { x, y, x + int32_t(m_frameWidth), y + int32_t(m_frameHeight) });
    m_frameCount = frames;
    m_sticky = sticky;
    m_frame = 0;
    return true;
}

void PictureButton::SetFrames(bool hoverEffect, int32_t normal, int32_t hover, int32_t selected)
{
    m_hoverEffect = hoverEffect;
    m_normalFrame = normal;
    m_hoverFrame = hover;
    m_selectedFrame = selected;
}

// Changes the frame without a redraw; the caller has to ask for one.
void PictureButton::Select(bool on)
{
    m_restingFrame = on ? m_selectedFrame : m_normalFrame;
    m_frame = m_restingFrame;
}

int32_t PictureButton::Draw(plat::Canvas& graphics) const
{
    // Frame -1 means that nothing is drawn.
    if (m_frame == -1)
        return 0;
    plat::Rect source { int32_t(m_frameWidth) * m_frame, 0, int32_t(m_frameWidth) * (m_frame + 1),
                        int32_t(m_frameHeight) };
    return graphics.DrawImage(*m_image, RectInTop(), source) ? 0 : 2;
}

void PictureButton::UpdateFrame()
{
    // A plain button uses frames 0, 1 and 2. A sticky one makes the selected frame its resting
    // frame when pressed, so it stays selected after the mouse leaves, until Select(false).
    if (!m_sticky) {
        m_frame = !m_hovered ? 0 : m_pressed ? 2 : 1;
    } else if (!m_hovered) {
        m_frame = m_restingFrame;
    } else if (m_pressed) {
        m_frame = m_selectedFrame;
        m_restingFrame = m_selectedFrame;
    } else if (m_hoverEffect && m_frame != m_selectedFrame) {
        m_frame = m_hoverFrame;
    }
    if (m_host)
        m_host->Redraw();
}

void PictureButton::OnMouseMove(plat::Point point)
{
    // The headless window system always grants leave and hover tracking.
    if (!m_tracking)
        m_tracking = true;
}

void PictureButton::OnMouseHover(plat::Point point)
{
    m_hovered = true;
    UpdateFrame();
}

void PictureButton::OnMouseLeave()
{
    m_hovered = false;
    m_tracking = false;
    UpdateFrame();
}

void PictureButton::OnLButtonDown(plat::Point point)
{
    m_pressed = true;
    UpdateFrame();
    Button::OnLButtonDown(point);
}

void PictureButton::OnLButtonUp(plat::Point point)
{
    m_pressed = false;
    // A release outside the button ends the hover here.
    if (!plat::Rect { 0, 0, WindowRect().Width(), WindowRect().Height() }.Contains(point))
        m_hovered = false;
    UpdateFrame();
    Button::OnLButtonUp(point);
}

bool PictureButton::PreTranslateMessage(uint32_t message, uintptr_t wParam)
{
    // Reports Escape as handled.
    return message == plat::WM_KEYDOWN && wParam == plat::VK_ESCAPE;
}
