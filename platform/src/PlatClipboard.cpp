#include "PlatClipboard.h"

#include "PlatLayerSlot.h"

#include "PlatFiles.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace plat {

using ClipboardSlot = LayerSlot<ClipboardLayer, MemoryClipboard>;

ClipboardLayer& Clipboard()
{
    return ClipboardSlot::Instance().Get();
}

std::unique_ptr<ClipboardLayer> InstallClipboard(std::unique_ptr<ClipboardLayer> layer)
{
    return ClipboardSlot::Instance().Install(std::move(layer));
}

bool MemoryClipboard::Open()
{
    if (cannotOpen || isOpen) {
        SetLastError(EBUSY);
        return false;
    }
    isOpen = true;
    return true;
}

bool MemoryClipboard::SetText(const std::string& text)
{
    if (refuseWithError != 0) {
        SetLastError(refuseWithError);
        return false;
    }
    content = text;
    return true;
}

std::optional<uint16_t> FirstUtf16Unit(const char* gbkText)
{
    if (!gbkText || !*gbkText)
        return std::nullopt;
    iconv_t converter = iconv_open("UTF-16LE", "GBK");
    if (converter == iconv_t(-1))
        return std::nullopt;
    // Up to 1024 units, as the original; only the first is wanted.
    char output[2048];
    size_t inputLeft = strnlen(gbkText, 2048);
    size_t outputLeft = sizeof output;
    char* input = const_cast<char*>(gbkText);
    char* cursor = output;
    iconv(converter, &input, &inputLeft, &cursor, &outputLeft);
    iconv_close(converter);
    // A text that stops converting later (a broken byte, more than 1024
    // units) still gives its first unit.
    if (cursor - output < 2)
        return std::nullopt;
    return uint16_t(uint8_t(output[0]) | (uint8_t(output[1]) << 8));
}

} // namespace plat
