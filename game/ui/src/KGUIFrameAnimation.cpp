// The per-picture animation of a frame: alpha fades and flashing of texture
// and text, the text marquee, moves of the offset and scaling.
#include "FrameEvents.h"
#include "KEngine.h"
#include "KGUIFrame.h"
#include "ScriptNumbers.h"

#include <algorithm>

namespace {

int32_t PictureCounter()
{
    return TheEngine ? TheEngine->frameCount : 0;
}

// One alpha: a flash swinging between 0 and 1, else a fade toward the
// target. True when a fade was already at its target (the alpha is at
// rest); a fade that arrives now rests from the next picture on. Arriving
// at a target strictly between 0 and 1 raises CLGE_ETexDestAlpha when asked.
bool AnimateAlpha(float& alpha, bool flashing, bool& rising, float target, float rate, float dt,
                  bool raiseOnArrival)
{
    if (flashing) {
        if (alpha == 0.0f)
            rising = true;
        else if (alpha == 1.0f)
            rising = false;
        if (rising)
            alpha = std::min(alpha + dt * rate, 1.0f);
        else
            alpha = std::max(alpha - dt * rate, 0.0f);
        return false;
    }
    if (alpha == target)
        return true;
    auto arrive = [&] {
        alpha = target;
        if (raiseOnArrival && target > 0.0f && target < 1.0f) {
            const EventArg arg = EventArg::FromFloat(target);
            FireGameEvent(CLGE_ETexDestAlpha, &arg, 1);
        }
    };
    if (alpha < target) {
        alpha += dt * rate;
        if (alpha >= target)
            arrive();
    }
    if (alpha > target) {
        alpha -= dt * rate;
        if (alpha <= target)
            arrive();
    }
    return false;
}

// One axis of a move; true when the axis is done (then at its target).
bool MoveAxis(int32_t& offset, int32_t target, int32_t distance, float& position, float duration, float dt)
{
    if (offset == target)
        return true;
    position += (float(distance) / duration) * dt;
    offset = TruncI32(position);
    const bool done = distance > 0 ? offset >= target : offset <= target;
    if (done)
        offset = target;
    return done;
}

} // namespace

void KGUIFrame::UpdateAnimation(float dt)
{
    // Once per picture, however many lists or subtrees reach the frame.
    const int32_t picture = PictureCounter();
    if (lastAnimatedPicture == picture)
        return;
    lastAnimatedPicture = picture;

    const bool textureAtRest = AnimateAlpha(textureColor.a, textureFlashing, textureFlashRising,
                                            textureFadeTarget, textureRate, dt, true);
    const bool textAtRest = AnimateAlpha(textColor.a, textFlashing, textFlashRising, textFadeTarget, textRate, dt,
                                         false);

    if (scroll) {
        if (textScrolling) {
            textScrollPosition -= dt * textScrollSpeed;
            textOffsetX = TruncI32(textScrollPosition);
            // The text has run out on the left: it comes in again on the right.
            // The font height is set by scripts unchecked: 64-bit product.
            if (float(int64_t(GetTextLength()) * fontHeight / 2) * UiScale < -textScrollPosition)
                textScrollPosition = float(width);
        } else {
            textOffsetX = 0;
        }
    }

    const bool moving = moveDuration != 0.0f;
    if (moving) {
        const bool doneX = MoveAxis(offsetX, moveTargetX, moveDistanceX, movePositionX, moveDuration, dt);
        const bool doneY = MoveAxis(offsetY, moveTargetY, moveDistanceY, movePositionY, moveDuration, dt);
        if (doneX && doneY) {
            moveTargetX = moveTargetY = 0;
            moveDuration = 0;
            moveDistanceX = moveDistanceY = 0;
            movePositionX = movePositionY = 0;
        }
        UpdateLayout();
    }

    if (scaleDuration != 0.0f) {
        const float rate = (scaleTo - scaleFrom) / scaleDuration;
        const bool shrinking = scaleTo < scaleFrom;
        if (scale == scaleTo) {
            scaleDuration = scaleFrom = scaleTo = 0;
            // A frame that asked for CLGE_FrameCurScaleIsZero is hidden once
            // it has shrunk; the event itself is not raised.
            if (shrinking && GameEventListeners[CLGE_FrameCurScaleIsZero].Contains(this))
                SetShow(false);
        } else if (shrinking) {
            scale = std::max(scale + rate * dt, scaleTo);
        } else {
            scale = std::min(scale + rate * dt, scaleTo);
        }
        UpdateLayout();
    }

    const bool atRest = !textureFlashing && textureAtRest && !textFlashing && textAtRest && !scroll && !moving
        && scaleDuration == 0.0f && !alwaysAnimated && this != RootFrame;
    if (atRest)
        RemoveAnimatedFrame(this);
}
