/*
 * Implements the classes of the two recording test helpers in package KUI.
 */
#include "DialogTesting.h"

K_IMPLEMENT_CLASS(RecordingDialog, "KUI", nullptr)
K_IMPLEMENT_CLASS(RecordingOwner, "KUI", nullptr)
