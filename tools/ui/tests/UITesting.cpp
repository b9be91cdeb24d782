/*
 * Implements RecordingWindow's class once, outside the header that tests include.
 */
#include "UITesting.h"

K_IMPLEMENT_CLASS(RecordingWindow, "KUI", nullptr)
