#pragma once
// The launcher's main window (template 102): the server view, where the
// player picks a server, and the login view, where account and password
// are typed. Both views are painted into one layered picture; the buttons
// only take the mouse and are drawn by the window. The two web pages and
// the account panel float above it and follow it when it moves.

#include "DlgEdit.h"
#include "LauncherContext.h"
#include "PictureButton.h"
#include "PlatWindow.h"
#include "SkinHost.h"
#include "WebPageDialogs.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr int32_t kMainTemplate = 102;

// Messages the main window takes beyond the dialog model's own.
inline constexpr uint32_t kWmMove = 0x0003;
inline constexpr uint32_t kWmSysCommand = 0x0112;
inline constexpr uint32_t kScRestore = 0xF120;

class MainDialog : public plat::Dialog, public SkinHost {
public:
    MainDialog();

    bool OnInitDialog() override;
    bool OnCommand(uint32_t id, uint32_t notification) override;
    bool PreTranslateMessage(uint32_t message, uintptr_t wParam) override;
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void Redraw() override;

    void BuildServerButtons();
    void OnSelectServer(uint32_t command);
    void OnEnterGame();
    void OnLogin();
    void OnBack();
    void SetSaveAccount(uint32_t command);
    // Keeps the companion windows at their places over the window.
    void OnMove();

    // Inspection
    const std::vector<std::unique_ptr<PictureButton>>& ZoneButtons() const { return m_zoneButtons; }
    const std::vector<std::unique_ptr<PictureButton>>& RecommendedButtons() const { return m_recommendedButtons; }
    PictureButton* FixedButton(uint32_t command, int32_t image = 0);
    int32_t SelectionKind() const { return m_selectionKind; }
    int32_t SelectionIndex() const { return m_selectionIndex; }
    const std::string& ShownText() const { return m_shownText; }
    int32_t ShownState() const { return m_shownState; }
    CDlgWebPicture& PicturePage() { return m_picture; }
    CDlgAnnounce& AnnouncePage() { return m_announce; }
    CDlgEdit& AccountPanel() { return m_edit; }

private:
    struct Fixed {
        uint32_t command;
        int32_t image;
        int32_t x, y;
        PictureButton button;
    };
    void DrawServerView();
    void DrawLoginView();
    // Reads account and password as the login takes them: the account lower-cased.
    void ReadEntry(std::string& account, std::string& password);
    void ShowCompanions();
    void ShowOnce(int32_t slot);
    void DrawImage(plat::Canvas& canvas, int32_t image, int32_t x, int32_t y, int32_t frame = 0, int32_t frames = 1);
    // A canvas of the background's size, which the window takes when it is presented.
    plat::Canvas BackgroundCanvas(int32_t background) const;

    std::array<Fixed, 13> m_fixed;
    std::vector<std::unique_ptr<PictureButton>> m_zoneButtons;
    std::vector<std::unique_ptr<PictureButton>> m_recommendedButtons;
    std::vector<std::pair<int32_t, std::unique_ptr<plat::Image>>> m_images;
    int32_t m_selectionKind { -1 };
    int32_t m_selectionIndex { 0 };
    std::string m_shownText;
    int32_t m_shownState { -1 };
    CDlgWebPicture m_picture;
    CDlgAnnounce m_announce;
    CDlgEdit m_edit;
};

// The client's command line for a "WEB" launch token; empty when the token
// does not carry its two pieces or a piece holds a quote or control character.
std::string TokenCommandLine(const LauncherContext& context, const std::string& token);

// Masks a login secret for the log.
std::string MaskSecret(const std::string& secret);

// Shows the main window modally as the launcher's main window.
void ShowMainWindow();
