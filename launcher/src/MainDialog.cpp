/*
 * Runs the main window, which has a server view and a login view, and turns button commands and
 * keys into actions. The mode in the shared LauncherContext picks the view, and Redraw paints the
 * one it names, so code that changes the mode calls Redraw afterwards. Choosing a server copies
 * its name, fetch address and id into the context, where the client start and the login requests
 * find them. From there the player either logs in through LoginWithPassword or, with a launch
 * token, starts the client directly.
 */
#include "MainDialog.h"

#include "LauncherApp.h"
#include "LauncherLinks.h"
#include "LauncherLog.h"
#include "LoginProtocol.h"
#include "ClientStart.h"
#include "Md5Hex.h"
#include "MessageDlg.h"
#include "PlatCodePage.h"
#include "PlatProfile.h"
#include "PngResource.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr int32_t kServerPicture = 138;
constexpr int32_t kStateMark = 163;
constexpr int32_t kTagMark = 182;
// The frames lie side by side in one picture. Frame 2 + state shows a server's state, so states 0
// to 3 use frames 2 to 5.
constexpr int32_t kServerFrames = 6;
constexpr int32_t kZoneButtonsPerList = 8;
// Netcom commands are 2020 to 2027, telecom 2028 to 2035, and recommended ones start at 2036. The
// gaps equal kZoneButtonsPerList, so these four constants must change together.
constexpr uint32_t kFirstNetcom = 2020;
constexpr uint32_t kFirstTelecom = 2028;
constexpr uint32_t kFirstRecommended = 2036;
constexpr uint32_t kWhite = plat::MakeArgb(255, 255, 255, 255);
constexpr uint32_t kDark = plat::MakeArgb(253, 0, 0, 0);
const plat::Font kFont14 { "Times New Roman", 14, 400 };
const plat::Font kFont13 { "Times New Roman", 13, 400 };
const plat::Font kFont12 { "Times New Roman", 12, 400 };

// The skin images drawn by the views; the buttons load their own.
constexpr int32_t kImageIds[] = { 129, 130, 138, 163, 173, 174, 178, 179, 182, 196, 197 };

plat::Point ZoneCell(size_t i)
{
    // Three columns 156 apart and rows 46 apart: entry 4 is column 1 of row 1, at (228, 349).
    return { 72 + 156 * int32_t(i % 3), 303 + 46 * int32_t(i / 3) };
}

std::u16string Wide(const std::string& text)
{
    // The system draws at most 255 characters of a text.
    std::u16string wide = plat::ToUtf16(text);
    if (wide.size() > 255)
        wide.resize(255);
    return wide;
}

std::string Lower(std::string text)
{
    // Changes only A to Z, whatever the locale, so accounts typed in different case are sent
    // alike.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

bool InRange(size_t length, size_t low, size_t high)
{
    return length >= low && length <= high;
}

// A piece of a launch token may hold blanks, but nothing that would end
// the client's command line word or quote early.
bool CleanPiece(const std::string& piece)
{
    return std::none_of(piece.begin(), piece.end(), [](char c) {
        // The cast keeps bytes from 0x80 up out of the control range; as a signed char they would
        // be negative and be refused.
        return c == '"' || (unsigned char)c < 0x20 || c == 0x7F;
    });
}

} // namespace

std::string MaskSecret(const std::string& secret)
{
    // An empty secret stays empty, so the log still tells a missing token from a present one. A
    // token of 20 characters logs as "*** (20 characters)".
    if (secret.empty())
        return "";
    return "*** (" + std::to_string(secret.size()) + " characters)";
}

// Splits the token at its last blank; the second piece keeps that blank as its separator. "WEB abc
// def" has it at 7, giving "abc" and " def". A last blank before position 4 leaves no room for a
// first piece. An empty result means the token was refused, and OnEnterGame reads it so.
std::string TokenCommandLine(const LauncherContext& context, const std::string& token)
{
    if (token.rfind("WEB", 0) != 0)
        return "";
    size_t p = token.rfind(' ');
    if (p == std::string::npos || p < 4)
        return "";
    std::string first = token.substr(4, p - 4);
    std::string second = token.substr(p);
    // Both pieces and the server's own values end up on the client's command line, so one that
    // fails its test refuses the whole start.
    if (!CleanPiece(first) || !CleanPiece(second) || !IsPlainWord(context.serverName)
        || !IsPlainWord(context.serverFetchURL))
        return "";
    return BuildClientCommandLine(context, first, second);
}

// Each row gives command, picture, x and y. The row order matters, since OnInitDialog creates the
// first six before the server buttons and the rest after them. Command 2003 has two rows, told
// apart by their pictures 134 and 195.
MainDialog::MainDialog()
    : plat::Dialog(kMainTemplate),
      m_fixed { { { 2001, 132, 968, 40, {} }, { 2003, 134, 1006, 40, {} }, { 2002, 133, 260, 577, {} },
                  { 2004, 135, 875, 527, {} }, { 2003, 195, 394, 577, {} }, { 2005, 136, 797, 602, {} },
                  { 2013, 186, 405, 6, {} }, { 2014, 187, 568, 622, {} }, { 2015, 188, 568, 622, {} },
                  { 2016, 193, 575, 737, {} }, { 2017, 194, 615, 737, {} }, { 2018, 198, 795, 529, {} },
                  { 2019, 199, 795, 572, {} } } }
{
    for (int32_t id : kImageIds)
        m_images.emplace_back(id, LoadPngResource(id));
}

// Picture 0 accepts the first row with the command. That is enough except for 2003, where the
// picture has to be named to reach the second button.
PictureButton* MainDialog::FixedButton(uint32_t command, int32_t image)
{
    for (Fixed& fixed : m_fixed)
        if (fixed.command == command && (image == 0 || fixed.image == image))
            return &fixed.button;
    return nullptr;
}

bool MainDialog::OnInitDialog()
{
    SetText("Talvor Online");
    DescribeModal(-1, "Talvor Online");
    // Creation order gives the buttons their order among the window's children.
    auto create = [this](Fixed& fixed) {
        fixed.button.Create(3, fixed.x, fixed.y, fixed.image, fixed.command, this, false);
        fixed.button.SetHost(this);
        // These two belong to the login view and stay hidden until DrawLoginView shows them.
        if (fixed.command != 2004 && fixed.command != 2005)
            fixed.button.Show(true);
    };
    for (size_t i = 0; i < 6; ++i)
        create(m_fixed[i]);
    BuildServerButtons();
    for (size_t i = 6; i < m_fixed.size(); ++i)
        create(m_fixed[i]);

    m_picture.Create(this);
    m_announce.Create(this);
    m_edit.Create(this);
    m_picture.Show(false);
    m_announce.Show(false);
    m_edit.Show(false);
    Move({ 0, 0, 950, 680 });
    // Places the three companion windows, which must have been created by now.
    OnMove();

    // Preselects the first netcom server, so the context normally holds a server before the first
    // paint. Netcom buttons come first in the zone list, so its front button is the matching one.
    if (!Context().netcomServers.empty()) {
        OnSelectServer(kFirstNetcom);
        if (!m_zoneButtons.empty())
            m_zoneButtons.front()->Select(true);
    }
    Redraw();
    return true;
}

// The zone list holds up to eight netcom buttons followed directly by up to eight telecom ones.
// With 3 netcom servers, telecom entry 0 is at place 3 although its command is 2028, and
// OnSelectServer has to repeat this reckoning.
void MainDialog::BuildServerButtons()
{
    const LauncherContext& context = Context();
    m_zoneButtons.clear();
    auto add = [this](std::vector<std::unique_ptr<PictureButton>>& list, const ServerEntry& server, plat::Point at,
                      uint32_t command) {
        auto button = std::make_unique<PictureButton>();
        button->Create(kServerFrames, at.x, at.y, kServerPicture, command, this, true);
        button->Show(false);
        button->SetHost(this);
        // The server's state is fixed into the button's frames here, so a changed state needs the
        // buttons built again.
        button->SetFrames(true, 0, 1, 2 + server.state);
        list.push_back(std::move(button));
    };
    for (auto [servers, first] : { std::pair { &context.netcomServers, kFirstNetcom },
                                   std::pair { &context.telecomServers, kFirstTelecom } })
        for (size_t i = 0; i < servers->size() && i < size_t(kZoneButtonsPerList); ++i)
            add(m_zoneButtons, (*servers)[i], ZoneCell(i), first + uint32_t(i));
    m_recommendedButtons.clear();
    for (size_t k = 0; k < context.recommendedServers.size(); ++k)
        add(m_recommendedButtons, context.recommendedServers[k], { 164 + 156 * int32_t(k), 210 },
            kFirstRecommended + uint32_t(k));
}

// The companions are placed from this window's screen position and have to be moved along with it.
// With the window at (100, 50), the picture window covers (150, 179) to (1093, 230).
void MainDialog::OnMove()
{
    plat::Rect place = WindowRect();
    int32_t x = place.left, y = place.top;
    m_picture.Move({ x + 50, y + 129, x + 50 + 943, y + 129 + 51 });
    m_announce.Move({ x + 50, y + 187, x + 50 + 496, y + 187 + 466 });
    m_edit.Move({ x + 624, y + 531, x + 624 + 740, y + 531 + 100 });
}

intptr_t MainDialog::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == kWmMove) {
        OnMove();
        return 0;
    }
    if (message == kWmSysCommand) {
        // The system uses the low four bits of wParam for itself in this message, so they are
        // masked off before the comparison.
        if ((wParam & 0xFFF0) == kScRestore) {
            // In the login view the announcement and entry windows have to be shown again along
            // with the restored window.
            if (Context().mode == ModeLogin) {
                m_announce.Show(true);
                m_edit.Show(true);
            }
            Restore();
        }
        // Other system commands end here too and do not reach the base class.
        return 0;
    }
    return plat::Dialog::WindowProc(message, wParam, lParam);
}

bool MainDialog::OnCommand(uint32_t id, uint32_t)
{
    switch (id) {
    case 2002:
        OnEnterGame();
        return true;
    case 2003:
        EndDialog(plat::IDCANCEL);
        return true;
    case 2004:
        OnLogin();
        return true;
    case 2005:
        OnBack();
        return true;
    case 2014:
    case 2015:
        SetSaveAccount(id);
        return true;
    default:
        break;
    }
    // Covers 2020 to 2038, up to the third recommended button. Ids outside this range and not
    // named above go on to RunWindowCommand.
    if (id >= kFirstNetcom && id <= kFirstRecommended + 2) {
        OnSelectServer(id);
        return true;
    }
    return RunWindowCommand(id, *this);
}

void MainDialog::OnSelectServer(uint32_t command)
{
    LauncherContext& context = Context();
    const ServerEntry* server = nullptr;
    PictureButton* button = nullptr;
    int32_t kind = 0;
    int32_t index = 0;
    if (command >= kFirstNetcom && command < kFirstTelecom) {
        index = int32_t(command - kFirstNetcom);
        if (size_t(index) < context.netcomServers.size() && size_t(index) < m_zoneButtons.size()) {
            server = &context.netcomServers[size_t(index)];
            button = m_zoneButtons[size_t(index)].get();
        }
    } else if (command >= kFirstTelecom && command < kFirstRecommended) {
        // The telecom index is counted from the first netcom command, which keeps it at 8 or above
        // and so apart from netcom indexes in the same list.
        index = int32_t(command - kFirstNetcom);
        size_t entry = command - kFirstTelecom;
        // Finds the button behind the netcom ones actually built. Command 2029 with 3 netcom
        // servers gives index 9, entry 1 and place 3 + 1 = 4.
        size_t place = std::min(context.netcomServers.size(), size_t(kZoneButtonsPerList)) + entry;
        if (entry < context.telecomServers.size() && place < m_zoneButtons.size()) {
            server = &context.telecomServers[entry];
            button = m_zoneButtons[place].get();
        }
    } else if (command >= kFirstRecommended && command < kFirstRecommended + 3) {
        kind = 1;
        index = int32_t(command - kFirstRecommended);
        if (size_t(index) < context.recommendedServers.size() && size_t(index) < m_recommendedButtons.size()) {
            server = &context.recommendedServers[size_t(index)];
            button = m_recommendedButtons[size_t(index)].get();
        }
    }
    // A command without its server (a list shorter than the command) chooses nothing.
    if (!server)
        return;

    // A negative kind means nothing was chosen yet. Otherwise the previous button is released,
    // unless it is the one just pressed.
    if (m_selectionKind >= 0) {
        const auto& list = m_selectionKind == 0 ? m_zoneButtons : m_recommendedButtons;
        // The zone lists' selection numbers count the telecom entries from 8.
        size_t place = size_t(m_selectionIndex);
        // Turns a stored telecom index back into its place: 9 with 3 netcom servers is again 3 + 1
        // = 4.
        if (m_selectionKind == 0 && m_selectionIndex >= kZoneButtonsPerList)
            place = std::min(context.netcomServers.size(), size_t(kZoneButtonsPerList))
                + size_t(m_selectionIndex - kZoneButtonsPerList);
        if (place < list.size() && list[place].get() != button)
            list[place]->Select(false);
    }
    // Stored before the state test, so that the button of a refused server is also released by the
    // next choice.
    m_selectionKind = kind;
    m_selectionIndex = index;

    // A server in state 3 only brings up a message; the context keeps the server chosen before.
    if (server->state == 3) {
        ShowMessageByCode(18);
        return;
    }
    m_shownState = server->state;
    // A recommended server is shown with its zone in front, as it is listed apart from the zone's
    // own buttons.
    m_shownText = kind == 1 ? server->zoneName + "        " + server->name : server->name;
    // Name and fetch address go into the token's command line, the id into the login addresses. A
    // filled fetch address is also what OnEnterGame and the Enter key take as proof that a server
    // was chosen.
    context.serverName = server->name;
    context.serverFetchURL = server->fetchURL;
    context.serverId = server->id;
    if (kind == 1)
        WriteLog("------strDBinfo = %s------\n", server->fetchURL.c_str());
    Redraw();
}

void MainDialog::ShowCompanions()
{
    m_picture.Show(true);
    m_announce.Show(true);
    m_edit.Show(true);
}

// Without a server it shows message 17, without a token it switches to the login view, and with an
// accepted token it starts the client and closes the window.
void MainDialog::OnEnterGame()
{
    LauncherContext& context = Context();
    if (context.serverFetchURL.empty()) {
        ShowMessageByCode(17);
        return;
    }
    // The token logs the player in: only its presence is logged.
    WriteLog("strToken = %s \n", MaskSecret(context.launchToken).c_str());
    if (context.launchToken.empty()) {
        ShowCompanions();
        // The mode must be set before Redraw, which reads it to pick the view.
        context.mode = ModeLogin;
        Redraw();
        if (context.saveAccount == "1")
            m_edit.FillAccounts();
        return;
    }
    if (context.launchToken.rfind("WEB", 0) != 0)
        return;
    std::string commandLine = TokenCommandLine(context, context.launchToken);
    if (commandLine.empty()) {
        WriteLog("launch token refused: %s\n", MaskSecret(context.launchToken).c_str());
        return;
    }
    if (!RunProgram(commandLine))
        WriteLog("client start failed\n");
    LauncherApp* app = GetLauncherApp();
    // Falls back to this window when the application has no main window registered. The close is
    // posted, not carried out here, so this handler returns before the window goes away.
    plat::Window* main = app && app->MainWindow() ? app->MainWindow() : this;
    main->PostMessage(plat::WM_CLOSE);
}

// The password is a plain copy of what was typed, so each caller has to wipe it when done.
void MainDialog::ReadEntry(std::string& account, std::string& password)
{
    account = Lower(m_edit.Account());
    password = m_edit.Password().Text();
}

// Account lengths of 6 to 100 bytes and password lengths of 6 to 32 go on to the login. An empty
// field shows message 2, another length message 3.
void MainDialog::OnLogin()
{
    std::string account, password;
    ReadEntry(account, password);
    if (account.empty() || password.empty()) {
        ShowMessageByCode(2);
    } else if (InRange(account.size(), 6, 100) && InRange(password.size(), 6, 32)) {
        std::string typed = m_edit.TakePassword();
        // This copy served only for the length test and is wiped before the login, which may keep
        // a window open for long. LoginWithPassword wipes the other copy.
        WipeText(password);
        LoginWithPassword(account, typed, &m_edit);
    } else {
        ShowMessageByCode(3);
        std::string typed = m_edit.TakePassword();
        WipeText(typed);
    }
    WipeText(password);
}

// A held Enter key repeats its key message; while the shared flag is set, the repeats show no
// further message.
void MainDialog::ShowOnce(int32_t slot)
{
    LauncherContext& context = Context();
    bool expected = false;
    if (context.messageShowing.compare_exchange_strong(expected, true))
        ShowMessageByCode(slot);
}

bool MainDialog::PreTranslateMessage(uint32_t message, uintptr_t wParam)
{
    if (message != plat::WM_KEYDOWN)
        return false;
    // Reported as handled with nothing done, so Escape does not act on the window.
    if (wParam == plat::VK_ESCAPE)
        return true;
    if (wParam != plat::VK_RETURN)
        return false;
    LauncherContext& context = Context();
    // Enter applies the same length limits as OnLogin, but its messages go through ShowOnce
    // because the key can repeat.
    if (context.mode == ModeLogin) {
        std::string account, password;
        ReadEntry(account, password);
        if (account.empty() || password.empty()) {
            ShowOnce(2);
            // Puts the cursor back into the account field, so that typing can go on there.
            m_edit.SetFocus(&m_edit.Accounts());
        } else if (InRange(account.size(), 6, 100) && InRange(password.size(), 6, 32)) {
            std::string typed = m_edit.TakePassword();
            LoginWithPassword(account, typed, &m_edit);
        } else {
            ShowOnce(3);
            std::string typed = m_edit.TakePassword();
            WipeText(typed);
        }
        WipeText(password);
        return true;
    }
    if (context.mode == ModeMain) {
        // Enter needs a chosen server, as the enter button does, but opens the login view without
        // looking at the launch token.
        if (!context.serverFetchURL.empty()) {
            context.mode = ModeLogin;
            ShowCompanions();
            Redraw();
        } else {
            ShowOnce(17);
        }
        return true;
    }
    return false;
}

void MainDialog::OnBack()
{
    // Redraw comes after the hiding: DrawServerView shows the picture window again, so only the
    // announcement and entry windows stay hidden.
    Context().mode = ModeMain;
    for (plat::Dialog* companion : { static_cast<plat::Dialog*>(&m_picture), static_cast<plat::Dialog*>(&m_announce),
                                     static_cast<plat::Dialog*>(&m_edit) })
        companion->Show(false);
    Redraw();
}

// Command 2014 stores "0" and 2015 stores "1". The context takes the value even when the file
// could not be written, so the choice holds for the current run.
void MainDialog::SetSaveAccount(uint32_t command)
{
    const char* value = command == 2014 ? "0" : "1";
    WriteLog(command == 2014 ? "-----TTTTTTTTTTTTTTT-----" : "-----FFFFFFFFFFFFFFFF------");
    if (!plat::WriteProfileString("./tllocalstr.ini", "local_setting", "saveAccount", value))
        WriteLog("saveAccount not written\n");
    Context().saveAccount = value;
    Redraw();
}

void MainDialog::DrawImage(plat::Canvas& canvas, int32_t image, int32_t x, int32_t y, int32_t frame, int32_t frames)
{
    for (const auto& [id, picture] : m_images) {
        if (id != image || !picture)
            continue;
        // The strip is cut into equal frames: frame 1 of 4 in a picture 64 wide copies columns 16
        // to 32. An id without a loaded picture draws nothing.
        int32_t width = frames > 0 ? picture->width / frames : picture->width;
        canvas.DrawImage(*picture, { x, y, x + width, y + picture->height },
                         { width * frame, 0, width * frame + width, picture->height });
    }
}

// The canvas takes its size from the background picture; without one, the result is a default
// canvas.
plat::Canvas MainDialog::BackgroundCanvas(int32_t background) const
{
    for (const auto& [id, picture] : m_images)
        if (id == background && picture)
            return plat::Canvas(picture->width, picture->height);
    return plat::Canvas();
}

// A mode other than these two closes the window, which makes it a way to end the dialog.
void MainDialog::Redraw()
{
    int32_t mode = Context().mode;
    if (mode == ModeMain)
        DrawServerView();
    else if (mode == ModeLogin)
        DrawLoginView();
    else
        PostMessage(plat::WM_CLOSE);
}

void MainDialog::DrawServerView()
{
    const LauncherContext& context = Context();
    m_picture.Show(true);
    plat::Canvas canvas = BackgroundCanvas(129);
    DrawImage(canvas, 129, 0, 0);
    // The results are used without a null test, so each command and picture named here must keep
    // its row in m_fixed.
    FixedButton(2005)->Show(false);
    FixedButton(2004)->Show(false);
    FixedButton(2002)->Show(true);
    FixedButton(2003, 195)->Show(true);
    FixedButton(2001)->Draw(canvas);
    FixedButton(2003, 134)->Draw(canvas);
    FixedButton(2013)->Draw(canvas);
    DrawImage(canvas, 197, 60, 248);
    DrawImage(canvas, 174, 211, 483);
    DrawImage(canvas, 196, 84, 488);
    DrawImage(canvas, 178, 85, 202);
    DrawImage(canvas, 179, 348, 270);
    FixedButton(2002)->Draw(canvas);
    FixedButton(2003, 195)->Draw(canvas);
    // The buttons were created hidden and are first shown here. They are painted before the names
    // and marks, which would otherwise be covered.
    for (auto* list : { &m_zoneButtons, &m_recommendedButtons })
        for (auto& button : *list) {
            button->Show(true);
            button->Draw(canvas);
        }
    for (const auto* servers : { &context.netcomServers, &context.telecomServers })
        for (size_t i = 0; i < servers->size(); ++i) {
            const ServerEntry& server = (*servers)[i];
            plat::Point cell = ZoneCell(i);
            canvas.DrawText(Wide(server.name), { cell.x + 18, cell.y + 6 }, kFont12, kWhite);
            DrawImage(canvas, kStateMark, cell.x + 8, cell.y + 8, server.state, 4);
            // Tags 1 and 2 pick frames 0 and 1; other values get no mark.
            if (server.serverTag == 1 || server.serverTag == 2)
                DrawImage(canvas, kTagMark, cell.x + 100, cell.y - 8, server.serverTag - 1, 2);
        }
    for (size_t k = 0; k < context.recommendedServers.size(); ++k) {
        const ServerEntry& server = context.recommendedServers[k];
        int32_t step = int32_t(k);
        canvas.DrawText(Wide(server.name), { 180 + 157 * step, 216 }, kFont14, kWhite);
        DrawImage(canvas, kStateMark, 170 + 157 * step, 218, server.state, 4);
        // Recommended servers carry the second tag frame regardless of their own tag.
        DrawImage(canvas, kTagMark, 262 + 156 * step, 201, 1, 2);
    }
    // The bar for the chosen server appears only once a choice has filled the name. It uses the
    // state and text kept by OnSelectServer.
    if (!context.serverName.empty()) {
        DrawImage(canvas, kServerPicture, 243, 539, 2 + m_shownState, kServerFrames);
        DrawImage(canvas, kStateMark, 250, 547, m_shownState, 4);
        canvas.DrawText(Wide(m_shownText), { 262, 545 }, kFont12, kWhite);
    }
    Present(canvas);
}

void MainDialog::DrawLoginView()
{
    const LauncherContext& context = Context();
    m_picture.Show(true);
    plat::Canvas canvas = BackgroundCanvas(130);
    DrawImage(canvas, 130, 0, 0);
    DrawImage(canvas, 173, 558, 523);
    // The server view's enter and exit buttons give way to login and back, the reverse of what
    // DrawServerView does.
    FixedButton(2002)->Show(false);
    FixedButton(2003, 195)->Show(false);
    FixedButton(2004)->Show(true);
    FixedButton(2005)->Show(true);
    for (PictureButton* button : { FixedButton(2001), FixedButton(2003, 134), FixedButton(2005), FixedButton(2004),
                                   FixedButton(2013), FixedButton(2018), FixedButton(2019) })
        button->Draw(canvas);
    canvas.DrawText(Wide(context.messages[42]), { 585, 622 }, kFont13, kDark);
    // Builds one line of the form "label: 12     label: 15", with the local build first and the
    // server's second.
    std::string builds = context.messages[16] + ": " + std::to_string(context.localBuild) + "     "
        + context.messages[41] + ": " + std::to_string(context.serverBuild);
    canvas.DrawText(Wide(builds), { 807, 663 }, kFont13, kDark);
    // Both buttons sit at the same spot and one is shown at a time. With "1" it is 2014, whose
    // command stores "0", and the other way round, so a click flips the setting.
    if (context.saveAccount == "1") {
        FixedButton(2015)->Show(false);
        FixedButton(2014)->Show(true);
        FixedButton(2014)->Draw(canvas);
    } else if (context.saveAccount == "0") {
        FixedButton(2014)->Show(false);
        FixedButton(2015)->Show(true);
        FixedButton(2015)->Draw(canvas);
    }
    Present(canvas);
}

// The window lives on this stack frame, so the application's pointer to it is valid only while
// DoModal runs and is cleared before returning.
void ShowMainWindow()
{
    MainDialog window;
    LauncherApp* app = GetLauncherApp();
    if (app)
        app->SetMainWindow(&window);
    window.DoModal();
    if (app)
        app->SetMainWindow(nullptr);
}
