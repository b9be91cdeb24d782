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
class KWindowSplitter : public KWindow {
    K_CLASS(KWindowSplitter, KWindow)
public:
    // Drawn while the mouse is over the bar.
    KRect image {};
};

class KWindowSplitterPane : public KWindowDialogClientWindow {
    K_CLASS(KWindowSplitterPane, KWindowDialogClientWindow)
public:
    KRect bgImage {};
};

class KWindowContainer : public KWindowDialogClientWindow {
    K_CLASS(KWindowContainer, KWindowDialogClientWindow)
};

class KWindowTabControl : public KWindowDialogControl {
    K_CLASS(KWindowTabControl, KWindowDialogControl)
public:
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
    KRect bgImage {};
};

class KWindowTreeItemBase : public KWindowDialogControl {
    K_CLASS(KWindowTreeItemBase, KWindowDialogControl)
};

/// \name Display windows and the open-file window
// A texel region of one texture.
class KWindowTexture : public KWindow {
    K_CLASS(KWindowTexture, KWindow)
public:
    KTexture* texture { nullptr };
    KRect texRect {};
};

// A static mesh rendered into the window with a fixed camera.
class KWindowGeom : public KWindow {
    K_CLASS(KWindowGeom, KWindow)
public:
    // The preview's actor, made for it.
    KActor* actor { nullptr };
    KGeom* geom { nullptr };
    // The geometry's instance for the actor; owned.
    KGeomInstance* instance { nullptr };
    KColor bgColor {};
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
};

class KWindowOpenFileDialog : public KWindowDialogClientWindow {
    K_CLASS(KWindowOpenFileDialog, KWindowDialogClientWindow)
};

class KWindowOpenFile : public KWindowFramedWindow {
    K_CLASS(KWindowOpenFile, KWindowFramedWindow)
};
