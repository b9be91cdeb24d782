// The frame classes in the object system: registered as the class table
// lists them, and made on zeroed memory with their owned members valid.
#include "ClassTableTesting.h"
#include "FrameClasses.h"
#include "KGUIFrame.h"
#include "KName.h"
#include "MadeObjects.h"

#include <gtest/gtest.h>

namespace {

const char* const kFrameClassNames[] = { "KGUIFrame",          "KGUIUnitFrame",        "KGUIPortraitFrame",
                                         "KGUIMapFrame",       "KGUIRadarFrame",       "KGUIChatEmoteFrame",
                                         "KGUITTextFrame",     "KGUIClockFrame",       "KGUIChatEditBoxFrame",
                                         "KGUIEditBoxFrame",   "KGUITextAreaFrame",    "KGUIMonoFrame" };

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
    for (const char* name : kFrameClassNames)
        ASSERT_NO_FATAL_FAILURE(ExpectClassMatchesManifest(name));
    EXPECT_EQ(FindClassByName("KGUIMonoFrame")->SuperClass(), &KGUIFrame::StaticClass());
    EXPECT_EQ(OwnMemberNames(KGUIClockFrame::StaticClass()),
              (std::vector<std::string> { "curTime", "speed", "anticlockwise", "isRuning" }));
}

TEST_F(FrameClassesTest, EveryFrameClassIsMadeByItsName)
{
    for (const char* name : kFrameClassNames) {
        KClass* cls = FindClassByName(name);
        ASSERT_NE(cls, nullptr) << name;
        KObject* object = CreateObject(cls, nullptr, nullptr, nullptr);
        ASSERT_NE(object, nullptr) << name;
        made.push_back(object);
        EXPECT_EQ(object->GetClass(), cls) << name;
        EXPECT_TRUE(object->IsA(&KGUIFrame::StaticClass())) << name;
    }
    // The loader refuses a class outside the frame family.
    EXPECT_FALSE(KClass::IsChildOf(FindClassByName("KObject"), &KGUIFrame::StaticClass()));
}

TEST_F(FrameClassesTest, EditBoxesAreRichTextFrames)
{
    KGUIEditBoxFrame* edit = Make<KGUIEditBoxFrame>();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->IsA(&KGUITTextFrame::StaticClass()));
    EXPECT_TRUE(edit->IsA(&KGUIChatEditBoxFrame::StaticClass()));
    EXPECT_FALSE(edit->IsA(&KGUITextAreaFrame::StaticClass()));
    EXPECT_NE(Cast<KGUITTextFrame>(Make<KGUITextAreaFrame>()), nullptr);
    EXPECT_EQ(Cast<KGUITTextFrame>(Make<KGUIClockFrame>()), nullptr);
}

TEST_F(FrameClassesTest, DeletingAnEditBoxFreesTheRowListOnce)
{
    // The sanitizer build reports a row list freed twice or never.
    for (KClass* cls : { &KGUIChatEditBoxFrame::StaticClass(), &KGUIEditBoxFrame::StaticClass(),
                         &KGUITextAreaFrame::StaticClass() }) {
        auto* frame = Cast<KGUITTextFrame>(CreateObject(cls, nullptr, nullptr, nullptr));
        ASSERT_NE(frame, nullptr) << cls->name.Text();
        EXPECT_TRUE(frame->rows.IsEmpty());
        frame->rows.Push(nullptr);
        frame->frameName = "EditBox";
        DeleteObject(frame, ClearReferences::No, RemoveFromPackage::Yes);
    }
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
    for (int32_t event = 0; event < FE_Max; ++event)
        EXPECT_TRUE(frame->EventFunction(event).IsEmpty());
    frame->children.Push(frame);
    frame->namedTags.FindOrAdd("a") = 3;
    frame->eventFunctions[FE_OnLoad] = "FFE_OnLoad";
}
