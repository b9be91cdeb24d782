#pragma once
// The menu bar and its pull-down menus. A bar holds a row of entries, each
// owning one pull-down menu with its own entries. A click on an entry opens
// or closes its menu, moving over the bar while a menu is open switches
// menus, and the arrow keys move between open menus. A click on a pull-down
// entry hides the menu and calls the root's MenuCommand (menu, entry index).
// The menus are children of the bar's parent, so they can reach below the
// bar; they are placed in that parent's coordinates.

#include "KArray.h"
#include "KEnumNames.h"
#include "KString.h"
#include "KVector.h"
#include "KWindow.h"

class KWindowMenuBarItem;
class KWindowPullDownMenu;
class KWindowPullDownMenuItem;

class KWindowMenuBar : public KWindow {
    K_CLASS(KWindowMenuBar, KWindow)
public:
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    // Lays the entries out left to right and draws them.
    void Paint(KCanvas* canvas, KPoint point) override;
    // Opens or closes the menu of the entry at the point; nothing else.
    bool LMouseDown(KPoint point) override;
    // Over another entry while a menu is open, that entry's menu opens.
    void MouseMove(KPoint point) override;
    void MouseLeave() override;
    // Left and Right move between entries while a menu is open.
    bool KeyDown(int32_t key, KPoint point) override;
    void Destroyed() override;

    // A new entry at the right end, laid out at the next paint.
    KWindowMenuBarItem* AddItem(const KString& caption);
    // The entry whose horizontal range holds x (bar coordinates), or null.
    KWindowMenuBarItem* ItemAtX(int32_t x) const;

    /// \name Data, in order
    // The entry whose menu is open.
    KWindowMenuBarItem* openItem { nullptr };
    KWindowMenuBarItem* hoverItem { nullptr };
    // Left to right.
    KArray<KWindowMenuBarItem*> items;
    KRect bgImage {};
    // An entry's images: normal, pressed, under the mouse.
    KRect upImage {}, downImage {}, overImage {};

private:
    // Closes the open menu, if any, and opens the entry's.
    void SwitchTo(KWindowMenuBarItem* item);
};

class KWindowMenuBarItem : public KWindow {
    K_CLASS(KWindowMenuBarItem, KWindow)
public:
    // Passed on to the bar in its coordinates.
    bool LMouseDown(KPoint point) override;
    void MouseMove(KPoint point) override;
    // Destroys the menu too.
    void Destroyed() override;

    // Makes the entry's menu, hidden, under the bar's parent.
    KWindowPullDownMenu* CreateMenu();
    // Shows the menu under the entry.
    void OpenMenu();
    void CloseMenu();

    /// \name Data, in order
    KString caption;
    KWindowMenuBar* bar { nullptr };
    KWindowPullDownMenu* menu { nullptr };
    // Not drawn; the toolkit never sets it.
    bool isHidden { false };
    EFontSize font { FS_Big };
    KColor textColor {};
    EToolTextAlignment textAlign { TA_Left };
    KPoint textStartPt {};
};

class KWindowPullDownMenu : public KWindow {
    K_CLASS(KWindowPullDownMenu, KWindow)
public:
    // Shown with nothing under the mouse, and focused.
    void ShowWindow() override;
    // Sizes itself to its widest caption under its bar entry.
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    void Paint(KCanvas* canvas, KPoint point) override;
    void MouseMove(KPoint point) override;
    void Destroyed() override;

    KWindowPullDownMenuItem* AddItem(const KString& caption);

    /// \name Data, in order
    // Top to bottom.
    KArray<KWindowPullDownMenuItem*> items;
    // The bar entry that owns the menu.
    KWindowMenuBarItem* owner { nullptr };
    KWindowPullDownMenuItem* hoverItem { nullptr };
    KRect bgImage {}, upImage {}, downImage {}, overImage {};
    // The separator.
    KRect lineImage {};
    float rowHeight { 0 };
};

class KWindowPullDownMenuItem : public KWindow {
    K_CLASS(KWindowPullDownMenuItem, KWindow)
public:
    // Hides the menu, then runs the command.
    bool LMouseDown(KPoint point) override;
    // Passed on to the menu in its coordinates.
    void MouseMove(KPoint point) override;

    /// \name Data, in order
    KString caption;
    KWindowPullDownMenu* menu { nullptr };
    EFontSize font { FS_Big };
    KColor textColor {};
    EToolTextAlignment textAlign { TA_Left };
    KPoint textStartPt {};
    // From 0, top to bottom.
    int32_t index { 0 };
};
