#pragma once
// Names of graphics result codes for the fatal messages.

#include "gfx/GfxTypes.h"

// The original API's name of a result code ("D3DERR_INVALIDCALL"); any code
// it does not know gives "Unknown D3D error".
const char* D3DErrorName(plat::gfx::Result code);
