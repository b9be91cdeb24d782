/*
 * Turns a graphics result code into its Direct3D name for error messages, by searching a fixed
 * table from the top.
 */
#include "KD3DErrors.h"

namespace {

using namespace plat::gfx;

struct ErrorName {
    Result code;
    const char* name;
};

// The lookup goes by the code alone, so entries can stand in any order and a new code needs just
// its own line.
const ErrorName kErrorNames[] = {
    { kOkNoAutoGen, "D3DOK_NOAUTOGEN" },
    { kErrOutOfVideoMemory, "D3DERR_OUTOFVIDEOMEMORY" },
    { kErrWasStillDrawing, "D3DERR_WASSTILLDRAWING" },
    { kErrWrongTextureFormat, "D3DERR_WRONGTEXTUREFORMAT" },
    { kErrUnsupportedColorOperation, "D3DERR_UNSUPPORTEDCOLOROPERATION" },
    { kErrUnsupportedColorArg, "D3DERR_UNSUPPORTEDCOLORARG" },
    { kErrUnsupportedAlphaOperation, "D3DERR_UNSUPPORTEDALPHAOPERATION" },
    { kErrUnsupportedAlphaArg, "D3DERR_UNSUPPORTEDALPHAARG" },
    { kErrTooManyOperations, "D3DERR_TOOMANYOPERATIONS" },
    { kErrConflictingTextureFilter, "D3DERR_CONFLICTINGTEXTUREFILTER" },
    { kErrUnsupportedFactorValue, "D3DERR_UNSUPPORTEDFACTORVALUE" },
    { kErrConflictingRenderState, "D3DERR_CONFLICTINGRENDERSTATE" },
    { kErrUnsupportedTextureFilter, "D3DERR_UNSUPPORTEDTEXTUREFILTER" },
    { kErrConflictingTexturePalette, "D3DERR_CONFLICTINGTEXTUREPALETTE" },
    { kErrDriverInternalError, "D3DERR_DRIVERINTERNALERROR" },
    { kErrNotFound, "D3DERR_NOTFOUND" },
    { kErrMoreData, "D3DERR_MOREDATA" },
    { kErrDeviceLost, "D3DERR_DEVICELOST" },
    { kErrDeviceNotReset, "D3DERR_DEVICENOTRESET" },
    { kErrNotAvailable, "D3DERR_NOTAVAILABLE" },
    { kErrInvalidDevice, "D3DERR_INVALIDDEVICE" },
    { kErrInvalidCall, "D3DERR_INVALIDCALL" },
    { kErrDriverInvalidCall, "D3DERR_DRIVERINVALIDCALL" },
};

} // namespace

const char* D3DErrorName(Result code)
{
    // Success (kOk) has no entry and would come back as unknown, so test for it before asking. The
    // returned text is a string literal: it lives as long as the program and must not be freed.
    for (const ErrorName& entry : kErrorNames)
        if (entry.code == code)
            return entry.name;
    return "Unknown D3D error";
}
