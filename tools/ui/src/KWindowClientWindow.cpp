/*
 * Registers two client window classes that declare no members.
 */
#include "KWindowClientWindow.h"

K_IMPLEMENT_CLASS(KWindowClientWindow, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowDialogClientWindow, "KUI", nullptr)
