/*
 * Drives FakeWindowSystem and FakeInputMethod and checks the geometry, messages and failures that
 * callers can rely on. The fixture installs a fake as the current window layer and registers a
 * class whose procedure, Remember, logs message numbers in gSeen before handing them to the
 * default procedure. Tests call the fake directly through a raw pointer, while Remember reaches
 * the same object through Windows(). The input method test needs no fixture.
 */
#include "PlatInputMethod.h"
#include "PlatWindowSystem.h"

#include <gtest/gtest.h>

#include <vector>

using namespace plat;

namespace {

// A global because the window procedure is a plain function with no place for a test pointer;
// SetUp empties it.
std::vector<uint32_t> gSeen;

intptr_t Remember(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    gSeen.push_back(message);
    return Windows().DefaultProcedure(window, message, wParam, lParam);
}

class WindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gSeen.clear();
        auto layer = std::make_unique<FakeWindowSystem>();
        // Taken before ownership moves away; it stays good until TearDown replaces the layer.
        fake = layer.get();
        previous = InstallWindowSystem(std::move(layer));
        ASSERT_TRUE(fake->RegisterWindowClass("Talvor", Remember));
    }
    // Puts the earlier layer back; the fake comes out as the return value and is destroyed with
    // it.
    void TearDown() override { InstallWindowSystem(std::move(previous)); }

    FakeWindowSystem* fake { nullptr };
    std::unique_ptr<WindowSystem> previous;
};

TEST_F(WindowSystemTest, ACaptionedWindowHasAFrameAndAPopupNone)
{
    WindowHandle captioned = fake->CreateWindow("Talvor", "Talvor", WST_Visible | WST_Caption, 0, 100, 50, 400, 300);
    WindowHandle popup = fake->CreateWindow("Talvor", "Talvor", WST_Popup, 0, 0, 0, 400, 300);
    ASSERT_TRUE(captioned && popup);
    // The frame takes 3 left, right and below and 23 above: 400 - 3 - 3 = 394 and 300 - 23 - 3 =
    // 274.
    EXPECT_EQ(fake->GetClientRect(captioned), (WinRect { 0, 0, 394, 274 }));
    EXPECT_EQ(fake->GetClientRect(popup), (WinRect { 0, 0, 400, 300 }));
    // The client origin lies inside the frame: 100 + 3 and 50 + 23.
    EXPECT_EQ(fake->ClientToScreen(captioned, WinPoint { 0, 0 }), (WinPoint { 103, 73 }));
    EXPECT_EQ(fake->ScreenToClient(captioned, WinPoint { 103, 73 }), (WinPoint { 0, 0 }));
    // The other direction: a wanted client rectangle grows outwards by the same frame.
    EXPECT_EQ(fake->AdjustRect(WinRect { 0, 0, 10, 10 }, WST_Caption, 0), (WinRect { -3, -23, 13, 13 }));
}

TEST_F(WindowSystemTest, UnknownClassesAndSwitchedFailuresMakeNoWindow)
{
    EXPECT_FALSE(fake->CreateWindow("Other", "x", 0, 0, 0, 0, 1, 1));
    fake->failCreate = true;
    EXPECT_FALSE(fake->CreateWindow("Talvor", "x", 0, 0, 0, 0, 1, 1));
    fake->failRegister = true;
    EXPECT_FALSE(fake->RegisterWindowClass("Again", Remember));
}

TEST_F(WindowSystemTest, ClosingDestroysTheWindowThroughItsProcedure)
{
    WindowHandle window = fake->CreateWindow("Talvor", "Talvor", WST_Popup, 0, 0, 0, 10, 10);
    fake->Post(window, MSG_Close);
    WindowMessage message;
    ASSERT_TRUE(fake->PeekMessage(message));
    fake->DispatchMessage(message);
    // One dispatch gives both: the default procedure answers the close by destroying the window,
    // which calls Remember again.
    EXPECT_EQ(gSeen, (std::vector<uint32_t> { MSG_Close, MSG_Destroy }));
    EXPECT_EQ(fake->Find(window), nullptr);
    EXPECT_FALSE(fake->PeekMessage(message));
}

TEST_F(WindowSystemTest, AMoveCanSendTheSizeMessageAtOnce)
{
    WindowHandle window = fake->CreateWindow("Talvor", "Talvor", WST_Popup, 0, 0, 0, 10, 10);
    fake->MoveWindow(window, 0, 0, 20, 20);
    // Without the switch a move stays silent; with it the procedure runs inside MoveWindow, before
    // any message is fetched.
    EXPECT_TRUE(gSeen.empty());
    fake->sizeOnMove = true;
    fake->MoveWindow(window, 0, 0, 30, 40);
    EXPECT_EQ(gSeen, (std::vector<uint32_t> { MSG_Size }));
}

TEST(FakeInputMethod, ReadsAreBoundedAndANullContextReadsNothing)
{
    FakeInputMethod ime;
    ime.composition = "abcdef";
    char buffer[4];
    EXPECT_EQ(ime.GetCompositionString(ImeContextHandle {}, ICP_CompositionString, buffer, 4), 0);
    ImeContextHandle context = ime.CreateContext();
    ASSERT_TRUE(context);
    // Four of the six bytes fit and no terminator is added, hence the explicit length when the
    // string is built.
    EXPECT_EQ(ime.GetCompositionString(context, ICP_CompositionString, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    ime.failCreate = true;
    EXPECT_FALSE(ime.CreateContext());
}

} // namespace
