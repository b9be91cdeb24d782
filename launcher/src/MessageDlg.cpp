/*
 * Shows the launcher's modal message box, a picture with text drawn on it and one OK button. The
 * Show functions build a dialog on the stack, hand it text and tag through SetMessage and run it
 * with DoModal. The button's command arrives in OnCommand, which adds an action for two values of
 * the context's error before closing. OK, cancel and the button end in Close, which also resets
 * the context's messageShowing flag.
 */
#include "MessageDlg.h"

#include "LauncherApp.h"
#include "LauncherContext.h"
#include "LauncherLog.h"
#include "LauncherShell.h"
#include "PlatCodePage.h"
#include "PlatDialogModel.h"
#include "PlatFiles.h"
#include "PngResource.h"

namespace {

constexpr int32_t kBackgroundPicture = 150;
constexpr int32_t kOkPicture = 151;
constexpr int32_t kCharactersPerRow = 14;
// The window converts into a buffer of 256 UTF-16 units, terminator included.
constexpr size_t kMaxCharacters = 255;
const plat::Font kTextFont { "Times New Roman", 15, 400 };
constexpr uint32_t kTextColor = plat::MakeArgb(253, 51, 52, 63);

// Logged when the player confirms the bad-package message.
constexpr const char* kBadPackageLog =
    "\xB8\xFC\xD0\xC2\xCF\xC2\xD4\xD8\xB0\xFC\xD3\xD0\xCE\xCA\xCC\xE2,\xC9\xBE\xB3\xFD\xCF\xC2\xD4\xD8"
    "\xB0\xFC\xB2\xA2\xD6\xD8\xD0\xC2\xC6\xF4\xB6\xAFLauncher";

void ClearMessageShowing()
{
    if (LauncherContext* context = GetLauncherContext())
        context->messageShowing = false;
}

} // namespace

CMessageDlg::CMessageDlg() : plat::Dialog(kMessageTemplate)
{
}

// Call before DoModal: OnInitDialog describes and draws from what is stored here.
void CMessageDlg::SetMessage(const std::string& text, int32_t tag, plat::CodePage page)
{
    m_text = text;
    m_tag = tag;
    m_page = page;
    SetText(text);
    SetTextPage(page);
}

bool CMessageDlg::OnInitDialog()
{
    DescribeModal(m_tag, m_text);
    m_background = LoadPngResource(kBackgroundPicture);
    // The window takes the picture's size, so the picture has to be loaded first.
    Move({ 0, 0, m_background->width, m_background->height });
    m_ok.Create(1, 162, 182, kOkPicture, kMessageOk, this, false);
    m_ok.SetHost(this);
    m_ok.Show(true);
    Redraw();
    return true;
}

void CMessageDlg::Redraw()
{
    // The layered update of the background's size: the window takes its shape.
    plat::Canvas canvas(m_background->width, m_background->height);
    canvas.DrawImage(*m_background, { 0, 0, m_background->width, m_background->height },
                     { 0, 0, m_background->width, m_background->height });
    m_ok.Draw(canvas);
    std::u16string text = plat::ToUtf16(m_text, m_page);
    if (text.size() > kMaxCharacters)
        text.resize(kMaxCharacters);
    // Each UTF-16 unit gets its own cell of 16 by 15 pixels. Unit 15 falls in column 1, row 1 and
    // is drawn at 76, 115.
    for (size_t i = 0; i < text.size(); ++i) {
        int32_t column = int32_t(i % kCharactersPerRow), row = int32_t(i / kCharactersPerRow);
        canvas.DrawText(text.substr(i, 1), { 60 + 16 * column, 100 + 15 * row }, kTextFont, kTextColor);
    }
    Present(canvas);
}

bool CMessageDlg::OnCommand(uint32_t id, uint32_t notification)
{
    if (id != kMessageOk)
        return false;
    LauncherContext* context = GetLauncherContext();
    // The action depends on the context's error at the moment of the click, not on the tag or text
    // of this dialog.
    if (context && context->error == 15) {
        WriteLog("%s", kBadPackageLog);
        plat::Files().Delete(context->packageName.c_str());
        if (LauncherApp* app = GetLauncherApp()) {
            app->RelaunchWithoutArgument();
            if (plat::Window* main = app->MainWindow())
                main->Minimize();
        }
    } else if (context && context->error == 1104) {
        OpenWebPage(context->loginAreaURL);
    }
    Close(plat::IDOK);
    return true;
}

void CMessageDlg::OnOK()
{
    Close(plat::IDOK);
}

void CMessageDlg::OnCancel()
{
    Close(plat::IDCANCEL);
}

// Every way out passes here, so the flag cannot stay set after the dialog has ended.
void CMessageDlg::Close(int32_t result)
{
    EndDialog(result);
    ClearMessageShowing();
}

// Sends the button's own command, so the actions in OnCommand run as they do for a click.
bool CMessageDlg::OnUnscripted()
{
    plat::TheDialogModel().SetInput("OK (unscripted)");
    SendMessage(plat::WM_COMMAND, kMessageOk);
    return true;
}

void ShowMessageByCode(int32_t slot)
{
    LauncherContext* context = GetLauncherContext();
    CMessageDlg dialog;
    // A slot outside 0 to 255, or no context, gives an empty message instead of reading past the
    // table.
    dialog.SetMessage(context && slot >= 0 && slot < 256 ? context->messages[size_t(slot)] : std::string(), slot);
    dialog.DoModal();
}

void ShowMessageWithReason(int32_t slot, const std::string& reason)
{
    LauncherContext* context = GetLauncherContext();
    std::string text = context && slot >= 0 && slot < 256 ? context->messages[size_t(slot)] : std::string();
    CMessageDlg dialog;
    dialog.SetMessage(text + " (" + reason + ")", slot);
    dialog.DoModal();
}

void ShowMessageText(const std::string& text, plat::CodePage page)
{
    CMessageDlg dialog;
    // Free text belongs to no slot, hence the tag -1.
    dialog.SetMessage(text, -1, page);
    dialog.DoModal();
}
