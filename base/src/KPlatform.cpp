// The quit request, system information, the clipboard and characters.
#include "KPlatform.h"

#include "KFatal.h"
#include "PlatClipboard.h"
#include "PlatFiles.h"
#include "PlatProcess.h"

#include <atomic>
#include <cstring>

void* AppInstance = nullptr;

void StartHighResClock();   // KPlatformClock.cpp

namespace {
std::atomic<bool> gQuitRequested { false };
}

void GatherSystemInfo(void* instance)
{
    AppInstance = instance;
    StartHighResClock();
}

void RequestQuit(bool force)
{
    if (force)
        plat::ExitProcessNow(1);
    plat::PostQuit();
    gQuitRequested.store(true, std::memory_order_release);
}

bool IsQuitRequested()
{
    return gQuitRequested.load(std::memory_order_acquire);
}

void GetClipboardText(KString& text)
{
    text.Clear();
    plat::ClipboardLayer& clipboard = plat::Clipboard();
    if (!clipboard.Open())
        return;
    std::optional<std::string> content = clipboard.Text();
    clipboard.Close();
    if (!content)
        return;
    // Copied up to its terminator, as the system's text format would be.
    const char* bytes = content->c_str();
    int32_t length = int32_t(strlen(bytes));
    // A last byte with its top bit set that follows no other such byte is
    // the first half of a double-byte character whose second half is missing.
    if (length > 0 && (uint8_t(bytes[length - 1]) & 0x80) &&
        (length == 1 || !(uint8_t(bytes[length - 2]) & 0x80)))
        return;
    text.Assign(bytes, length);
}

bool SetClipboardText(const char* text)
{
    plat::ClipboardLayer& clipboard = plat::Clipboard();
    if (!clipboard.Open())
        return false;
    clipboard.Empty();
    if (!clipboard.SetText(text ? text : ""))
        RaiseErrorf("SetClipboardData failed with error code %i", plat::LastError());
    clipboard.Close();
    return true;
}

int32_t AnsiToUtf16Char(const char* text)
{
    std::optional<uint16_t> unit = plat::FirstUtf16Unit(text);
    return unit ? int32_t(*unit) : -1;
}
