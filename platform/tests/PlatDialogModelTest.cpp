/*
 * Tests the dialog model, which runs modal windows without a screen or a user. A test registers
 * script steps for a template number, and DoModal then works through them, along with posted
 * messages and timers on virtual time, until something ends the dialog. The Probe dialog records
 * the commands and ticks it gets. The model is one shared object, so the fixture resets it around
 * each test.
 */
#include "PlatDialogModel.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Command 99 and the third timer tick each end the dialog with their own number as the result, so
// a test can tell from DoModal what closed it.
class Probe : public plat::Dialog {
public:
    explicit Probe(int32_t templateId = 700) : plat::Dialog(templateId) { }
    bool OnInitDialog() override
    {
        edit.CreateChild(this, 1007, { 0, 0, 100, 20 });
        edit.SetLimitText(4);
        edit.Show(true);
        return true;
    }
    bool OnCommand(uint32_t id, uint32_t) override
    {
        commands.push_back(id);
        if (id == 99)
            EndDialog(99);
        return true;
    }
    void OnTimer(int32_t id) override
    {
        ++ticks;
        if (ticks == 3)
            EndDialog(3);
    }
    plat::Edit edit;
    std::vector<uint32_t> commands;
    int ticks = 0;
};

// Resetting on both sides keeps scripts, window records and failures from passing between tests.
class DialogModel : public ::testing::Test {
protected:
    void SetUp() override { plat::TheDialogModel().Reset(); }
    void TearDown() override { plat::TheDialogModel().Reset(); }
};

TEST_F(DialogModel, ScriptStepsRunInOrderAndRecordHowTheWindowClosed)
{
    plat::TheDialogModel().OnModal(700, { plat::Driver::StepType(1007, "ab3d9"), plat::Driver::StepCommand(5),
                                          plat::Driver::StepKey(plat::VK_RETURN) });
    Probe probe;
    // Probe has no code for Enter: the base dialog turns it into IDOK. The command list below
    // shows that OnCommand is not called for it.
    EXPECT_EQ(probe.DoModal(), plat::IDOK);
    EXPECT_EQ(probe.edit.Text(), "ab3d");   // the fifth character is dropped
    EXPECT_EQ(probe.commands, std::vector<uint32_t> { 5 });
    auto modals = plat::TheDialogModel().Modals();
    ASSERT_EQ(modals.size(), 1u);
    EXPECT_EQ(modals[0].closedBy, "Enter");
    EXPECT_FALSE(probe.Visible());
}

TEST_F(DialogModel, NestedWindowsTakeTheirOwnScripts)
{
    // A step can be any callable that takes the dialog. This one registers a script for 701 and
    // runs that window while the outer one is still inside DoModal, so the inner window must not
    // take steps meant for 700.
    plat::TheDialogModel().OnModal(700, { [](plat::Dialog& outer) {
        plat::TheDialogModel().OnModal(701, { plat::Driver::StepKey(plat::VK_ESCAPE) });
        Probe inner(701);
        EXPECT_EQ(inner.DoModal(&outer), plat::IDCANCEL);
        outer.EndDialog(7);
    } });
    Probe outer;
    EXPECT_EQ(outer.DoModal(), 7);
    EXPECT_EQ(plat::TheDialogModel().Modals().size(), 2u);
}

TEST_F(DialogModel, WindowWithNothingToDoFailsInsteadOfHanging)
{
    Probe probe;
    // No script, timer or message could ever end this window, so the model gives up with -1 and
    // notes a failure that names the template.
    EXPECT_EQ(probe.DoModal(), -1);
    ASSERT_EQ(plat::TheDialogModel().Failures().size(), 1u);
    EXPECT_NE(plat::TheDialogModel().Failures()[0].find("700"), std::string::npos);
}

TEST_F(DialogModel, TimersFireOnVirtualTimeWhenNoStepIsLeft)
{
    Probe probe;
    // The timer repeats every 500 ms of virtual time. Ticks at 500, 1000 and 1500 make three, and
    // the third closes the window.
    plat::TheDialogModel().OnModal(700, { [](plat::Dialog& dialog) { dialog.SetTimer(1, 500); } });
    EXPECT_EQ(probe.DoModal(), 3);
    EXPECT_EQ(probe.ticks, 3);
    EXPECT_EQ(plat::TheDialogModel().Now(), 1500u);
}

TEST_F(DialogModel, PostedMessagesRunInTheModalLoopOfTheirThread)
{
    Probe probe;
    plat::TheDialogModel().OnModal(700, { [](plat::Dialog& dialog) {
        // The thread is joined inside the step, so the message is already posted when the modal
        // loop goes on. Without it the window would have nothing left to do.
        std::thread other([&] { dialog.PostMessage(plat::WM_COMMAND, 99); });
        other.join();
    } });
    EXPECT_EQ(probe.DoModal(), 99);
    EXPECT_EQ(probe.commands, std::vector<uint32_t> { 99 });
}

TEST_F(DialogModel, DriverNeedsAShownWindow)
{
    EXPECT_FALSE(plat::Driver::Command(700, 1));
    Probe probe;
    // The window exists now but is not shown, which is not enough for the driver.
    EXPECT_FALSE(plat::Driver::Command(700, 1));
    probe.Show(true);
    // Called by hand because DoModal is not used here; it creates the edit field 1007 that the
    // typing below needs.
    probe.OnInitDialog();
    EXPECT_TRUE(plat::Driver::Command(700, 1));
    EXPECT_TRUE(plat::Driver::TypeText(700, 1007, "x"));
    EXPECT_FALSE(plat::Driver::TypeText(700, 1008, "x"));
}

TEST_F(DialogModel, ButtonReleasedOutsideSendsNothing)
{
    Probe probe;
    probe.Show(true);
    plat::Button button;
    button.CreateChild(&probe, 2004, { 10, 10, 40, 30 });
    button.Show(true);
    ASSERT_TRUE(plat::Driver::Press(700, 2004));
    // The last argument tells whether the pointer is still over the button. A release elsewhere
    // cancels the click, and the next press starts afresh.
    ASSERT_TRUE(plat::Driver::Release(700, 2004, false));
    EXPECT_TRUE(probe.commands.empty());
    ASSERT_TRUE(plat::Driver::Press(700, 2004));
    ASSERT_TRUE(plat::Driver::Release(700, 2004, true));
    EXPECT_EQ(probe.commands, std::vector<uint32_t> { 2004 });
    // The button's parent is itself the top window, so no offset is added.
    EXPECT_EQ(button.RectInTop(), (plat::Rect { 10, 10, 40, 30 }));
}

} // namespace
