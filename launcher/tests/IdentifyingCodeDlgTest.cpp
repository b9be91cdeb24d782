/*
 * Runs the code-login window against a local test server and a scripted dialog model. ShowWith
 * queues the steps, puts up a main window, fetches the picture and then shows the window, which
 * works through the steps until one closes it. The four characters are typed into a separate entry
 * dialog that is placed over the main window and goes away with the login window. Values that
 * exist only while the window is open are copied out by the steps and checked afterwards.
 */
#include "IdentifyingCodeDlg.h"
#include "LoginProtocol.h"
#include "LoginTestRig.h"

namespace {

using plat::Driver::StepCommand;

class CodeLoginWindow : public LoginTestRig {
protected:
    // Shows the code-login window over a main window at (100, 50), runs
    // steps in it, and hands back what the window showed.
    void ShowWith(std::vector<plat::ModalStep> steps, const std::function<void(LauncherContext&)>& before = {},
                  const std::function<void(LauncherContext&)>& after = {})
    {
        // Queued before the window is shown, because showing it does not return until the steps
        // have closed it.
        plat::TheDialogModel().OnModal(kCodeLoginTemplate, std::move(steps));
        Run([&](LauncherContext& context) {
            plat::Dialog main(1);
            main.Move({ 100, 50, 100 + 960, 50 + 600 });
            // The entry dialog takes its position from the main window, so this has to be set
            // before the login window is shown.
            GetLauncherApp()->SetMainWindow(&main);
            if (before)
                before(context);
            FetchVerifyCode();
            ShowCodeLoginWindow();
            // main is a local of this function, so the application must let go of it before it is
            // destroyed.
            GetLauncherApp()->SetMainWindow(nullptr);
            if (after)
                after(context);
        });
    }
    static std::string EntryText()
    {
        plat::Dialog* entry = plat::TheDialogModel().FindDialog(kCodeEntryTemplate);
        plat::Window* edit = entry ? entry->FindChild(kCodeEntryEdit) : nullptr;
        return edit ? edit->Text() : "<none>";
    }
};

TEST_F(CodeLoginWindow, DrawsItsTextsAndPictureAndPlacesTheEntryOverTheMainWindow)
{
    ServePicture();
    plat::Rect entry;
    // Read while the window is open, as the entry dialog no longer exists after the cancel.
    ShowWith({ [&](plat::Dialog&) {
                  entry = plat::TheDialogModel().FindDialog(kCodeEntryTemplate)->WindowRect();
              },
               StepCommand(kCodeLoginCancel) });
    plat::DialogModel& model = plat::TheDialogModel();
    // Two blanks lead the instruction "message 33"; 24 characters to a row.
    EXPECT_EQ(model.TextAt(kCodeLoginTemplate, 50 + 12 * 2, 92), "m");
    // Characters are 12 pixels apart. With the two blanks the last "3" is in column 11, at x = 50
    // + 132 = 182.
    EXPECT_EQ(model.TextAt(kCodeLoginTemplate, 50 + 12 * 11, 92), "3");
    EXPECT_EQ(model.TextAt(kCodeLoginTemplate, 97, 190), "message 36");
    EXPECT_EQ(model.TextAt(kCodeLoginTemplate, 224, 190), "message 37");
    bool picture = false;
    for (const plat::DrawItem& item : model.DisplayList(kCodeLoginTemplate))
        if (item.kind == plat::DrawItem::Kind::Image && item.image == kCodePictureFile) {
            picture = true;
            // The target is 91 x 31, the same as the source, so the picture is not stretched.
            EXPECT_EQ(item.target, (plat::Rect { 97, 152, 188, 183 }));
            EXPECT_EQ(item.source, (plat::Rect { 0, 0, 91, 31 }));
        }
    EXPECT_TRUE(picture);
    // Relative to the main window at (100, 50) this is (536, 430), with a size of 80 x 60.
    EXPECT_EQ(entry, (plat::Rect { 636, 480, 716, 540 }));
}

TEST_F(CodeLoginWindow, TheEntryTakesFourCharactersAndEscapeIsIgnored)
{
    ServePicture();
    std::string typed;
    bool openAfterEscape = false;
    ShowWith({ [&](plat::Dialog&) {
                   plat::Driver::TypeText(kCodeEntryTemplate, kCodeEntryEdit, "abcde");
                   typed = EntryText();
               },
               plat::Driver::StepKey(plat::VK_ESCAPE),
               [&](plat::Dialog& dialog) { openAfterEscape = dialog.Visible(); }, StepCommand(kCodeLoginCancel) });
    EXPECT_EQ(typed, "abcd");
    EXPECT_TRUE(openAfterEscape);
    // Neither typing nor cancelling sends the code to the server.
    EXPECT_EQ(m_server->Count(kCheckPath), 0u);
}

TEST_F(CodeLoginWindow, CancelClearsTheFlagsOnlyWhenBothAreSet)
{
    // With one flag set, cancel leaves both as they were; the two are cleared together or not at
    // all.
    struct Case {
        bool dialogOpen, required;
        bool dialogOpenAfter, requiredAfter;
    } cases[] = {
        { true, true, false, false },
        { false, true, false, true },
        { true, false, true, false },
    };
    ServePicture();
    for (const Case& c : cases) {
        plat::TheDialogModel().Reset();
        bool dialogOpen = false, required = false;
        ShowWith({ StepCommand(kCodeLoginCancel) },
                 [&](LauncherContext& context) {
                     context.codeDialogOpen = c.dialogOpen;
                     context.codeRequired = c.required;
                 },
                 [&](LauncherContext& context) {
                     // Copied out here, because the context belongs to the run and is gone when
                     // the checks below are made.
                     dialogOpen = context.codeDialogOpen;
                     required = context.codeRequired;
                 });
        EXPECT_EQ(dialogOpen, c.dialogOpenAfter);
        EXPECT_EQ(required, c.requiredAfter);
        EXPECT_EQ(plat::TheDialogModel().FindDialog(kCodeEntryTemplate), nullptr);
    }
}

TEST_F(CodeLoginWindow, TheLinkFetchesANewPicture)
{
    // One answer for the fetch in ShowWith and one for the click on the link. They differ in
    // cookie and size, so the checks can tell which picture is in use.
    ServePicture("Set-Cookie: PHPSESSID=one; path=/\r\n", 200, MakePng(91, 31));
    ServePicture("Set-Cookie: PHPSESSID=two; path=/\r\n", 200, MakePng(90, 30));
    bool handOverLink = true, handElsewhere = true;
    std::string cookie;
    ShowWith({ [&](plat::Dialog& dialog) {
                  auto& window = static_cast<CIdentifyingCodeDlg&>(dialog);
                  window.OnMouseMove({ 5, 5 });
                  handElsewhere = window.HandCursor();
                  // A click away from the link must not fetch, or the count of picture requests
                  // below would be 3.
                  window.OnLButtonDown({ 5, 5 });
                  // This point lies in the text drawn from (97, 190).
                  window.OnMouseMove({ 100, 195 });
                  handOverLink = window.HandCursor();
                  window.OnLButtonDown({ 100, 195 });
                  cookie = GetLauncherContext()->codeCookie;
              },
               StepCommand(kCodeLoginCancel) });
    EXPECT_FALSE(handElsewhere);
    EXPECT_TRUE(handOverLink);
    EXPECT_EQ(m_server->Count(kPicturePath), 2u);
    EXPECT_EQ(cookie, "two");
    bool redrawn = false;
    // Finding the 90 x 30 source shows that the window was drawn again with the size of the second
    // picture.
    for (const plat::DrawItem& item : plat::TheDialogModel().DisplayList(kCodeLoginTemplate))
        redrawn |= item.image == kCodePictureFile && item.source == plat::Rect { 0, 0, 90, 30 };
    EXPECT_TRUE(redrawn);
}

} // namespace
