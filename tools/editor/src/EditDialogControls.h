#pragma once
// Making a dialog's controls, typed, and what the editor's dialogs do with
// their frames: a message or another dialog shown modally over them.

#include "KEditUIRoot.h"
#include "KWindowClientWindow.h"
#include "KWindowDialogControl.h"
#include "KWindowFramedWindow.h"

template <typename T>
T* MakeDialogControl(KWindowDialogClientWindow& dialog, const KRegion& at)
{
    return Cast<T>(dialog.CreateControl(&T::StaticClass(), at, nullptr));
}

// The frame of a dialog client: its parent.
inline KWindow* EditDialogFrame(KWindow& client)
{
    return client.parentWindow;
}

// The message box, modally over the dialog's own frame.
inline void ReportOverDialog(KEditUIRoot* root, KWindow& client, const KString& message)
{
    if (!root)
        return;
    root->ShowMessage(message);
    KWindow* box = root->Frame(EF_MessageBox);
    if (EditDialogFrame(client) && box)
        EditDialogFrame(client)->ShowModal(box);
}

// Another dialog, modally over the dialog's own frame.
inline void OpenOverDialog(KEditUIRoot* root, KWindow& client, EditFrame frame)
{
    KWindow* child = root ? root->Frame(frame) : nullptr;
    if (EditDialogFrame(client) && child)
        EditDialogFrame(client)->ShowModal(child);
}

inline void HideDialogFrame(KWindow& client)
{
    if (EditDialogFrame(client))
        EditDialogFrame(client)->HideWindow();
}

inline void SetWindowShown(KWindow* window, bool shown)
{
    if (!window)
        return;
    if (shown)
        window->ShowWindow();
    else
        window->HideWindow();
}

inline void SetControlCaption(KWindowDialogControl* control, const char* caption)
{
    if (control)
        control->text = caption;
}
