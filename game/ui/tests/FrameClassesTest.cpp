// The frame classes in the object system: registered as the class table
// lists them, and made on zeroed memory with their owned members valid.
#include "ClassTableTesting.h"
#include "KGUIFrame.h"
#include "KName.h"
#include "MadeObjects.h"

#include <gtest/gtest.h>

namespace {

// Names come up before the classes register, and the made objects are deleted while names still
// exist, since the frames hold names such as frameName and the keys of namedTags.
class FrameClassesTest : public ::testing::Test, protected MadeObjects {
protected:
    void SetUp() override
    {
        InitNames();
        RegisterUiClasses();
        FinishClassRegistry();
    }
    void TearDown() override
    {
        DeleteMade();
        ShutdownNames();
    }
};

} // namespace

TEST_F(FrameClassesTest, TheFrameClassesMatchTheClassTable)
{
    for (const char* name : { "KGUIFrame", "KGUIMonoFrame" })
        ASSERT_NO_FATAL_FAILURE(ExpectClassMatchesManifest(name));
    EXPECT_EQ(FindClassByName("KGUIMonoFrame")->SuperClass(), &KGUIFrame::StaticClass());
}

TEST_F(FrameClassesTest, AFrameMadeByTheObjectSystemStartsEmpty)
{
    KGUIMonoFrame* frame = Make<KGUIMonoFrame>();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->frameName.IsEmpty());
    EXPECT_TRUE(frame->children.IsEmpty());
    EXPECT_EQ(frame->parent, nullptr);
    EXPECT_FALSE(frame->hidden);
    EXPECT_EQ(frame->namedTags.Count(), 0);
    // The lookup runs over 0 to FE_Max - 1, so a zeroed frame must answer with an empty name for
    // each event.
    for (int32_t event = 0; event < FE_Max; ++event)
        EXPECT_TRUE(frame->EventFunction(event).IsEmpty());
    // Filling the owned members makes them grow from their zeroed state, and leaves DeleteMade a
    // frame whose containers are not empty.
    frame->children.Push(frame);
    frame->namedTags.FindOrAdd("a") = 3;
    frame->eventFunctions[FE_OnLoad] = "FFE_OnLoad";
}
