#pragma once
// The toolkit's other controls and windows: text entry, lists, the property
// grid, menus, sliders and bars, splitters, tabs and trees, and the small
// display windows. Each is registered by class so that dialogs can make it
// by name.

#include "KArray.h"
#include "KString.h"
#include "KVector.h"
#include "KWindowButton.h"
#include "KWindowClientWindow.h"
#include "KWindowDialogControl.h"
#include "KWindowEditBox.h"
#include "KWindowFramedWindow.h"
#include "KWindowListBox.h"
#include "KWindowListBoxControl.h"
#include "KWindowMenu.h"
#include "KWindowScrollBar.h"
#include "KWindowTextArea.h"

class KActor;
class KGeom;
class KGeomInstance;
class KTexture;

/// \name Splitters, containers, tabs and trees
class KWindowContainer;

// The bar between a container's panes: dragging it moves the panes' border.
class KWindowSplitter : public KWindow {
    K_CLASS(KWindowSplitter, KWindow)
public:
    // Keeps the press point; KWindow's press handling does not run.
    bool LMouseDown(KPoint point) override;
    bool LMouseUp(KPoint point) override;
    // While pressed, widens the left pane by the distance from the press
    // point; the next layout moves the bar under the mouse again.
    void MouseMove(KPoint point) override;
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    void Paint(KCanvas* canvas, KPoint point) override;

    int32_t pressX { 0 };
    int32_t pressY { 0 };
    KRect image {};
    KWindowContainer* container { nullptr };
};

class KWindowSplitterPane : public KWindowDialogClientWindow {
    K_CLASS(KWindowSplitterPane, KWindowDialogClientWindow)
public:
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    void Paint(KCanvas* canvas, KPoint point) override;

    KWindowContainer* container { nullptr };
    KRect bgImage {};
};

// A left pane, a splitter bar and a right pane side by side, laid out again
// before every paint.
class KWindowContainer : public KWindowDialogClientWindow {
    K_CLASS(KWindowContainer, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    void BeforePaint(KCanvas* canvas, KPoint point) override;

    int32_t leftWidth { 0 };
    int32_t splitterWidth { 50 };
    KWindowSplitterPane* leftPane { nullptr };
    KWindowSplitterPane* rightPane { nullptr };
    KWindowSplitter* splitter { nullptr };
};

// Pages switched by tab buttons. Nothing adds tabs: the owner fills pages
// and tabs and sets each button's tabControl and index.
class KWindowTabControl : public KWindowDialogControl {
    K_CLASS(KWindowTabControl, KWindowDialogControl)
public:
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    void Paint(KCanvas* canvas, KPoint point) override;
    // Destroys every page and tab button.
    void Destroyed() override;
    // Hides the selected tab's page and shows the button's; a button not
    // among the tabs changes nothing.
    void SelectTab(KWindowTabButton* tab);

    // One page window per tab, by the tab's index.
    KArray<KWindow*> pages;
    KArray<KWindowTabButton*> tabs;
    KWindowTabButton* selectedTab { nullptr };
    // The placement: 0 top, 1 bottom, 2 left, 3 right.
    int32_t tabHeight { 0 };
};

class KWindowTabView : public KWindowDialogClientWindow {
    K_CLASS(KWindowTabView, KWindowDialogClientWindow)
public:
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    void Paint(KCanvas* canvas, KPoint point) override;

    KRect bgImage {};
};

// The base of tree entries; both hooks do nothing here.
class KWindowTreeItemBase : public KWindowDialogControl {
    K_CLASS(KWindowTreeItemBase, KWindowDialogControl)
public:
    virtual void UpdateItem() { }
    virtual void SetItemState(int32_t state) { }
};

/// \name Display windows and the open-file window
// A texel region of one texture.
class KWindowTexture : public KWindow {
    K_CLASS(KWindowTexture, KWindow)
public:
    void Paint(KCanvas* canvas, KPoint point) override;

    KTexture* texture { nullptr };
    KRect texRect {};
};

// A static mesh rendered into the window with a fixed camera.
class KWindowGeom : public KWindow {
    K_CLASS(KWindowGeom, KWindow)
public:
    // A window deleted without Destroyed still frees its instance.
    ~KWindowGeom() override;
    // Makes the preview actor and shows "sm.mon_m" when there is one.
    void Created() override;
    void Destroyed() override;
    void Paint(KCanvas* canvas, KPoint point) override;

    // Releases the shown geometry (the last release unloads it) and
    // references the new one (loading it at once), with a new instance.
    void SetGeom(KGeom* shown);

    /// \name Data, in order
    // The preview's actor, made for it.
    KActor* actor { nullptr };
    KGeom* geom { nullptr };
    // The geometry's instance for the actor; owned.
    KGeomInstance* instance { nullptr };
    KColor bgColor {};
    // Stored only: the drawing uses its own fixed camera.
    KVector camLoc {};
    KRotator camRot {};
    float fovH { 0 };
    float zMin { 0 };
    float zMax { 0 };
    KColor ambient {};
};

// The look-and-feel texture itself, in the screen's bottom-right corner.
class KWindowUITex : public KWindow {
    K_CLASS(KWindowUITex, KWindow)
public:
    void Created() override;
    void Paint(KCanvas* canvas, KPoint point) override;
};

// A list with OK and Cancel. Nothing lists a folder or answers a choice:
// the owner fills the list and reads it.
class KWindowOpenFileDialog : public KWindowDialogClientWindow {
    K_CLASS(KWindowOpenFileDialog, KWindowDialogClientWindow)
public:
    void Created() override;
    void Destroyed() override;
    // The list keeps the client's width and its height less the buttons' 30.
    void Resized() override;
    // Not passed to the controls.
    void WindowShown() override { }
    void WindowHidden() override { }

    KWindowAutoButton* okButton { nullptr };
    KWindowAutoButton* cancelButton { nullptr };
    KWindowListBox* fileList { nullptr };
};

class KWindowOpenFile : public KWindowFramedWindow {
    K_CLASS(KWindowOpenFile, KWindowFramedWindow)
public:
    // A fixed-size frame around a KWindowOpenFileDialog.
    void Created() override;
};
