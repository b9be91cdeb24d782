#pragma once
// KWindowClientWindow: the inside of a framed window; closing it closes the
// frame. KWindowDialogClientWindow: a client area that holds dialog
// controls, links them into a tab ring and receives their notifications.

#include "KWindow.h"

class KWindowDialogControl;

class KWindowClientWindow : public KWindow {
    K_CLASS(KWindowClientWindow, KWindow)
public:
    // Closed directly, it closes its whole frame.
    void Close(bool byParent) override;
};

class KWindowDialogClientWindow : public KWindowClientWindow {
    K_CLASS(KWindowDialogClientWindow, KWindowClientWindow)
public:
    // A control of this dialog reports an event (the notification codes of
    // KWindowDialogControl). The base does nothing.
    virtual void Notify(KWindowDialogControl* control, int32_t event) { }
    // The look-and-feel's flat background.
    void Paint(KCanvas* canvas, KPoint point) override;

    // A dialog control of the class (or null when the class is no control
    // class or cannot be made), told its dialog, announced with
    // notification 0 and linked into the tab ring after the newest control.
    KWindowDialogControl* CreateControl(KClass* cls, const KRegion& region, KWindow* owner);

    // The control created last: the tab ring's entry.
    KWindowDialogControl* lastControl { nullptr };
};
