#pragma once
// Making a dialog's controls, typed.

#include "KWindowClientWindow.h"
#include "KWindowDialogControl.h"

template <typename T>
T* MakeDialogControl(KWindowDialogClientWindow& dialog, const KRegion& at)
{
    return Cast<T>(dialog.CreateControl(&T::StaticClass(), at, nullptr));
}
