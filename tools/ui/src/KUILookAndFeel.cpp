#include "KUILookAndFeel.h"

K_IMPLEMENT_CLASS(KUILookAndFeel, "KUI", nullptr)
