/*
 * Asks for the code shown in a picture before a login goes on. The outer dialog draws the
 * background, texts, buttons and picture, while a small child dialog holds the entry box. The
 * Enter key and the OK button both lead to Confirm, which hands the typed code to LoginWithCode
 * and closes the two dialogs on success. A click on the link text fetches another picture and
 * redraws.
 */
#include "IdentifyingCodeDlg.h"

#include "LauncherApp.h"
#include "LauncherContext.h"
#include "LoginProtocol.h"
#include "PlatCodePage.h"
#include "PlatFiles.h"
#include "PngResource.h"

namespace {

constexpr int32_t kCodeBackgroundPicture = 149;
constexpr int32_t kCodeOkPicture = 151;
constexpr int32_t kCancelPicture = 185;
constexpr int32_t kInstructionSlot = 33;
constexpr int32_t kLinkSlot = 36;
constexpr int32_t kSecondLabelSlot = 37;
constexpr int32_t kInstructionPerRow = 24;
const plat::Font kInstructionFont { "Times New Roman", 11, 400 };
const plat::Font kLinkFont { "Times New Roman", 12, 400 };
const plat::Font kEntryFont { "Times New Roman", 18, 400 };
constexpr uint32_t kCodeTextColor = plat::MakeArgb(253, 51, 52, 63);
constexpr plat::Rect kPictureRect { 97, 152, 97 + 91, 152 + 31 };

// Headless measure: half the font's height for a single-byte character,
// the whole height for a wide one.
float MeasureWidth(const std::u16string& text, const plat::Font& font)
{
    // Two Latin letters and one Chinese character at height 12 measure 6 + 6 + 12 = 24.
    float width = 0;
    for (char16_t c : text)
        width += c < 0x80 ? font.height / 2.0f : float(font.height);
    return width;
}

// Reads the file anew at each call, so a redraw after a fetch shows the new picture. A file that
// cannot be opened leaves the decoder with no bytes.
plat::Image LoadCodePicture()
{
    std::string bytes;
    plat::FileHandle file = plat::Files().Open(kCodePictureFile, plat::FileOpen::Read);
    if (file) {
        char block[1024];
        for (int32_t got; (got = plat::Files().Read(file, block, sizeof block)) > 0;)
            bytes.append(block, size_t(got));
        plat::Files().Close(file);
    }
    plat::Image image = plat::DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    image.source = kCodePictureFile;
    return image;
}

// Gives an empty text when there is no context, so the window can still be drawn.
std::string CodeMessage(int32_t slot)
{
    LauncherContext* context = GetLauncherContext();
    return context ? context->messages[size_t(slot)] : std::string();
}

} // namespace

// ---- CDlgEdtCode ----

bool CDlgEdtCode::OnInitDialog()
{
    m_edit.CreateChild(this, kCodeEntryEdit, { 0, 0, 90, 30 });
    m_edit.SetFontHeight(kEntryFont.height);
    // The box takes no more characters than a code has.
    m_edit.SetLimitText(kCodeLength);
    m_edit.Show(true);
    SetFocus(&m_edit);
    return true;
}

// Empties the box as it reads, so after a refused code the user starts with a clear field.
std::string CDlgEdtCode::TakeCode()
{
    std::string code = m_edit.Text();
    m_edit.SetText("");
    return code;
}

// ---- CIdentifyingCodeDlg ----

bool CIdentifyingCodeDlg::OnInitDialog()
{
    m_background = LoadPngResource(kCodeBackgroundPicture);
    Move({ 0, 0, m_background->width, m_background->height });
    // The buttons here have a single frame, so they look the same when hovered or pressed.
    m_ok.Create(1, 102, 212, kCodeOkPicture, kCodeLoginOk, this, false);
    m_ok.SetHost(this);
    m_ok.Show(true);
    m_cancel.Create(1, 215, 212, kCancelPicture, kCodeLoginCancel, this, false);
    m_cancel.SetHost(this);
    m_cancel.Show(true);
    // Must exist before the first Redraw, which also moves it into place.
    m_codeEntry.Create(this);
    m_codeEntry.Show(true);
    Redraw();
    return true;
}

void CIdentifyingCodeDlg::Redraw()
{
    // The layered update of the background's size: the window takes its shape.
    plat::Canvas canvas(m_background->width, m_background->height);
    plat::Rect whole { 0, 0, m_background->width, m_background->height };
    canvas.DrawImage(*m_background, whole, whole);
    m_ok.Draw(canvas);
    m_cancel.Draw(canvas);

    // Two blanks indent the first row.
    std::u16string instruction = plat::ToUtf16("  " + CodeMessage(kInstructionSlot));
    for (size_t i = 0; i < instruction.size(); ++i) {
        // The text is broken by count, not by words, and drawn one character to a cell of 12 by
        // 16. Character 30 falls in column 6 of row 1, at 122, 108.
        int32_t column = int32_t(i % kInstructionPerRow), row = int32_t(i / kInstructionPerRow);
        canvas.DrawText(instruction.substr(i, 1), { 50 + 12 * column, 92 + 16 * row }, kInstructionFont,
                        kCodeTextColor);
    }
    std::u16string link = plat::ToUtf16(CodeMessage(kLinkSlot));
    canvas.DrawText(link, { 97, 190 }, kLinkFont, kCodeTextColor);
    // The clickable area follows the measured text, so it must be set again whenever the text is
    // drawn. OnMouseMove and OnLButtonDown test against it.
    m_link = { 97, 190, MeasureWidth(link, kLinkFont), float(kLinkFont.height) };
    canvas.DrawText(plat::ToUtf16(CodeMessage(kSecondLabelSlot)), { 224, 190 }, kLinkFont, kCodeTextColor);

    plat::Image picture = LoadCodePicture();
    // The whole picture is fitted into the 91 by 31 place, whatever its own size.
    canvas.DrawImage(picture, kPictureRect, { 0, 0, picture.width, picture.height });

    // The entry box is placed from the owner's position, not from this dialog's: with the owner at
    // 100, 50 it goes to 636, 480. Without an owner it is counted from 0, 0.
    plat::Rect owner = Owner() ? Owner()->WindowRect() : plat::Rect {};
    m_codeEntry.Move({ owner.left + 536, owner.top + 430, owner.left + 536 + 80, owner.top + 430 + 60 });
    Present(canvas);
}

bool CIdentifyingCodeDlg::PreTranslateMessage(uint32_t message, uintptr_t wParam)
{
    if (message != plat::WM_KEYDOWN)
        return false;
    // Escape is swallowed here and does not close the window.
    if (wParam == plat::VK_ESCAPE)
        return true;
    if (wParam == plat::VK_RETURN) {
        // The flag tells the login that the Enter key confirmed, not the button.
        Confirm(true);
        return true;
    }
    return false;
}

bool CIdentifyingCodeDlg::OnCommand(uint32_t id, uint32_t notification)
{
    switch (id) {
    case kCodeLoginOk:
        Confirm(false);
        return true;
    case kCodeLoginClose:
    case kCodeLoginCancel:
        Cancel();
        return true;
    default:
        return false;
    }
}

void CIdentifyingCodeDlg::OnOK()
{
    Confirm(true);
}

void CIdentifyingCodeDlg::OnCancel()
{
    Cancel();
}

void CIdentifyingCodeDlg::OnMouseMove(plat::Point point)
{
    // Only notes whether the pointer is over the link.
    m_handCursor = m_link.Contains(point);
}

void CIdentifyingCodeDlg::OnLButtonDown(plat::Point point)
{
    if (!m_link.Contains(point))
        return;
    // The fetch comes first, since Redraw reads the picture from its file.
    FetchVerifyCode();
    Redraw();
}

// The code leaves the box whatever the outcome. When the login returns false both dialogs stay
// open for another try.
void CIdentifyingCodeDlg::Confirm(bool enterKey)
{
    std::string code = m_codeEntry.TakeCode();
    if (LoginWithCode(code, enterKey ? CodeConfirm::EnterKey : CodeConfirm::OkButton, this))
        CloseBoth(plat::IDOK);
}

void CIdentifyingCodeDlg::Cancel()
{
    // Both flags are cleared together, and only when both are set; otherwise they are left as they
    // are.
    if (LauncherContext* context = GetLauncherContext(); context && context->codeDialogOpen && context->codeRequired)
        context->codeDialogOpen = context->codeRequired = false;
    CloseBoth(plat::IDCANCEL);
}

// The entry dialog is ended before the dialog that holds it, with the same result.
void CIdentifyingCodeDlg::CloseBoth(int32_t result)
{
    m_codeEntry.EndDialog(result);
    EndDialog(result);
}

void ShowCodeLoginWindow()
{
    LauncherApp* app = GetLauncherApp();
    CIdentifyingCodeDlg dialog;
    // Blocks until the dialog ends. Without an application it runs with no owner.
    dialog.DoModal(app ? app->MainWindow() : nullptr);
}
