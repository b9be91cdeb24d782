#pragma once
// KWindowClientWindow: the inside of a framed window. KWindowDialogClientWindow:
// a client area that holds dialog controls and receives their notifications.

#include "KWindow.h"

class KWindowDialogControl;

class KWindowClientWindow : public KWindow {
    K_CLASS(KWindowClientWindow, KWindow)
};

class KWindowDialogClientWindow : public KWindowClientWindow {
    K_CLASS(KWindowDialogClientWindow, KWindowClientWindow)
public:
    // A control of this dialog reports an event (the notification codes of
    // KWindowDialogControl). The base does nothing.
    virtual void Notify(KWindowDialogControl* control, int32_t event) { }
};
