/*
 * Runs a clock-style wipe over a texture and draws chat emote icons. Start puts the wipe on the
 * animated list, UpdateAnimation moves curTime toward 1, or toward 0 when anticlockwise, and Draw
 * passes curTime to the canvas while the wipe runs. Start leaves curTime alone, so an
 * anticlockwise run needs it set above 0 beforehand.
 */
#include "ChatEmoteTable.h"
#include "FrameClasses.h"
#include "FrameDrawing.h"
#include "KCanvas.h"
#include "KTexture.h"

void KGUIClockFrame::Start(float turnsPerSecond)
{
    speed = turnsPerSecond;
    isRuning = true;
    alwaysAnimated = true;
    AddAnimatedFrame(this, false);
}

void KGUIClockFrame::UpdateAnimation(float dt)
{
    KGUIFrame::UpdateAnimation(dt);
    // Reached one update after the wipe has run out, or once isRuning was cleared elsewhere:
    // curTime returns to 0 for the next run and the frame leaves the animated list.
    if (!isRuning) {
        speed = 0;
        curTime = 0;
        alwaysAnimated = false;
        RemoveAnimatedFrame(this);
        return;
    }
    if (!anticlockwise) {
        // At speed 0.5 and dt 0.1 curTime gains 0.05, so a full turn takes 2 seconds.
        curTime += dt * speed;
        if (curTime >= 1.0f) {
            speed = 0;
            curTime = 1.0f;
            isRuning = false;
            alwaysAnimated = false;
        }
    } else {
        curTime -= dt * speed;
        if (curTime < 0.0f) {
            speed = 0;
            curTime = 0.0f;
            isRuning = false;
            alwaysAnimated = false;
        }
    }
}

void KGUIClockFrame::Draw(KCanvas* canvas)
{
    if (!isRuning)
        return;
    KTexture* texture = textureRegion.texture;
    // NOTE: The wipe turns texels into coordinates by the texture's size;
    // without a texture there is nothing to convert, so nothing is drawn.
    if (!texture)
        return;
    // Like every quad of the canvas, an invisible blended wipe is dropped.
    if (textureColor.a <= 0.0f && alphaMode != CAM_None)
        return;
    const KRect texels { textureRegion.left, textureRegion.top, textureRegion.right, textureRegion.bottom };
    canvas->DrawCooldown(FrameRect(*this), texture, texels, textureColor, curTime, alphaMode, textureGrey,
                         anticlockwise ? KWipeDirection::CounterClockwise : KWipeDirection::Clockwise);
}

void KGUIChatEmoteFrame::SetEmoteId(int32_t id)
{
    emote = GetChatEmoteInfo(id);
}

int32_t KGUIChatEmoteFrame::EmoteId() const
{
    // 0 stands for no emote; Draw then paints nothing.
    return emote ? emote->id : 0;
}

void KGUIChatEmoteFrame::Draw(KCanvas* canvas)
{
    if (emote)
        DrawImageWhite(emote->icon, FrameRect(*this), *canvas);
}
