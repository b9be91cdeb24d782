// The clock wipe's run and its end, what a clock draws, and the chat emote
// frame's one picture.
#include "ChatEmoteTable.h"
#include "FrameClasses.h"
#include "FrameDrawing.h"
#include "KCanvas.h"
#include "KTexture.h"
#include "RecordedQuads.h"
#include "RecordingRenderDevice.h"
#include "UiTestFixture.h"

#include <cstring>

namespace {

// Gives each test a fresh 32 by 32 clock with an opaque white translucent texture. The tests then
// change only the field they are about.
class ClockFramesTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        texture.name = "Clock";
        texture.uSize = texture.vSize = 32;
        clock = MakeFrame<KGUIClockFrame>("Clock");
        clock->pixelWidth = clock->pixelHeight = 32;
        clock->textureRegion = { &texture, 0, 0, 32, 32 };
        clock->textureColor = { 1, 1, 1, 1 };
        clock->alphaMode = CAM_Translucent;
    }

    // One picture of dt seconds.
    void Step(float dt)
    {
        // Every step counts as a picture of its own, which matters here because a run's end is
        // spread over two pictures.
        ++engine.frameCount;
        clock->UpdateAnimation(dt);
    }

    // Calls that drew with the texture.
    int32_t DrawCalls(KGUIFrame* frame, const char* name)
    {
        draw.ClearCalls();
        {
            KCanvas canvas(draw, client);
            frame->Draw(&canvas);
        }
        int32_t count = 0;
        for (const RecordedCall& call : draw.Calls())
            count += call.texture && call.texture->name == name;
        return count;
    }

    RecordingDrawInterface draw;
    KTexture texture;
    KGUIClockFrame* clock { nullptr };
};

// Speed is a fraction per second: at 0.5, each half-second step adds 0.25, so three steps give
// 0.75 and the fourth reaches 1.
TEST_F(ClockFramesTest, AForwardRunEndsAtOneAndReadsZeroAPictureLater)
{
    clock->Start(0.5f);
    EXPECT_TRUE(AnimatedFrameList.Contains(clock));
    for (int32_t i = 0; i < 3; ++i)
        Step(0.5f);
    EXPECT_TRUE(clock->isRuning);
    EXPECT_FLOAT_EQ(clock->curTime, 0.75f);
    Step(0.5f);
    EXPECT_FALSE(clock->isRuning);
    EXPECT_FLOAT_EQ(clock->curTime, 1.0f);
    EXPECT_FLOAT_EQ(clock->speed, 0.0f);
    // The ended clock stays in the animated list for one more update. That update puts curTime
    // back to 0 and takes it off the list.
    EXPECT_TRUE(AnimatedFrameList.Contains(clock));
    Step(0.5f);
    EXPECT_FLOAT_EQ(clock->curTime, 0.0f);
    EXPECT_FALSE(AnimatedFrameList.Contains(clock));
}

// With anticlockwise set, a positive speed counts down from the curTime set before Start: 1, 0.5,
// 0. Unlike reaching 1 on a forward run, landing on 0 does not end this one; the next step does,
// and curTime still reads 0.
TEST_F(ClockFramesTest, ABackwardRunReachingExactlyZeroEndsOnePictureLater)
{
    clock->anticlockwise = true;
    clock->curTime = 1.0f;
    clock->Start(1.0f);
    Step(0.5f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(clock->curTime, 0.0f);
    EXPECT_TRUE(clock->isRuning);
    Step(0.5f);
    EXPECT_FALSE(clock->isRuning);
    EXPECT_FLOAT_EQ(clock->curTime, 0.0f);
}

// This clock runs forward, so its end is 1. Speed 0 stays at 0.5 and speed -1 moves away from the
// end, so neither gets there in five seconds.
TEST_F(ClockFramesTest, ARunAtSpeedZeroOrAwayFromItsEndNeverEnds)
{
    for (float speed : { 0.0f, -1.0f }) {
        clock->curTime = 0.5f;
        clock->Start(speed);
        for (int32_t i = 0; i < 5; ++i)
            Step(1.0f);
        EXPECT_TRUE(clock->isRuning) << speed;
        EXPECT_TRUE(AnimatedFrameList.Contains(clock)) << speed;
    }
}

TEST_F(ClockFramesTest, OnlyARunningClockWithAVisibleFractionDraws)
{
    struct Case {
        bool running;
        float time;
        float alpha;
        int32_t mode;
        bool textured;
        int32_t calls;
    };
    // Each row after the first changes what made that one draw. The fraction must lie strictly
    // between 0 and 1, and alpha 0 hides only the translucent clock, since CAM_None still draws.
    const Case cases[] = {
        { true, 0.25f, 1.0f, CAM_Translucent, true, 1 },   { false, 0.25f, 1.0f, CAM_Translucent, true, 0 },
        { true, 0.0f, 1.0f, CAM_Translucent, true, 0 },    { true, 1.0f, 1.0f, CAM_Translucent, true, 0 },
        { true, 0.25f, 0.0f, CAM_Translucent, true, 0 },   { true, 0.25f, 0.0f, CAM_None, true, 1 },
        { true, 0.25f, 1.0f, CAM_Translucent, false, 0 },
    };
    for (const Case& c : cases) {
        clock->isRuning = c.running;
        clock->curTime = c.time;
        clock->textureColor.a = c.alpha;
        clock->alphaMode = c.mode;
        clock->textureRegion.texture = c.textured ? &texture : nullptr;
        draw.ClearCalls();
        {
            KCanvas canvas(draw, client);
            clock->Draw(&canvas);
        }
        int32_t drawn = 0;
        // Compares just the ten letters of the call's name, so its arguments don't matter and a
        // draw without a texture would be counted too.
        for (const RecordedCall& call : draw.Calls())
            drawn += std::strncmp(call.text.Text(), "DrawScreen", 10) == 0;
        EXPECT_EQ(drawn, c.calls) << c.running << ' ' << c.time << ' ' << c.alpha << ' ' << c.mode;
    }
}

TEST_F(ClockFramesTest, AnEmoteFrameDrawsItsEmoteOnlyWhileItHasOne)
{
    KTexture icon;
    icon.name = "Smile";
    icon.uSize = icon.vSize = 64;
    ChatEmoteInfo* listed = NewRecord<ChatEmoteInfo>();
    listed->id = 7;
    listed->icon = &icon;
    ChatEmoteList.append(listed);

    auto* frame = MakeFrame<KGUIChatEmoteFrame>("Emote");
    frame->pixelWidth = frame->pixelHeight = 16;
    frame->textureRegion = { &texture, 0, 0, 32, 32 };
    frame->textureColor = { 1, 1, 1, 1 };
    frame->SetEmoteId(7);
    EXPECT_EQ(frame->EmoteId(), 7);
    draw.ClearCalls();
    {
        KCanvas canvas(draw, client);
        frame->Draw(&canvas);
    }
    // The list holds this one quad, so the icon is stretched from 64 to the frame's 16 pixels and
    // the frame's own texture is not drawn.
    EXPECT_EQ(RecordedQuads(draw), (std::vector<std::string> { "Smile 0,0 16,16" }));

    // An id that is not in the table clears the emote, and the frame then reports 0 instead of the
    // id asked for.
    frame->SetEmoteId(8);
    EXPECT_EQ(frame->EmoteId(), 0);
    frame->SetEmoteId(7);
    // Release drops only the frame's pointer; the record belongs to the table and can still be
    // found there.
    frame->Release();
    EXPECT_EQ(frame->emote, nullptr);
    EXPECT_EQ(GetChatEmoteInfo(7), listed);
    // The record points at the local icon, so the table has to be emptied before the icon goes out
    // of scope.
    ChatEmoteList.clearAndFree();
}

} // namespace
