#pragma once
// The clipboard and the system code page (GBK), in place of the system's
// clipboard and character conversion.
//
// The clipboard holds 8-bit text. The in-memory clipboard is the default on
// every system until a window layer brings a real selection; its switches
// make opening fail or the data be refused, as the engine must survive.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace plat {

class ClipboardLayer {
public:
    virtual ~ClipboardLayer() = default;
    // Opening for the active window; false when another program holds it.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // The text, when the clipboard holds one (only while open).
    virtual std::optional<std::string> Text() = 0;
    virtual void Empty() = 0;
    // Places a copy of the text; false when refused, the code in LastError().
    virtual bool SetText(const std::string& text) = 0;
};

// The layer in use: the in-memory one until another is installed.
ClipboardLayer& Clipboard();
// Installs a layer (null restores a fresh in-memory one); returns the old one.
std::unique_ptr<ClipboardLayer> InstallClipboard(std::unique_ptr<ClipboardLayer> layer);

class MemoryClipboard final : public ClipboardLayer {
public:
    std::optional<std::string> content;
    bool cannotOpen { false };
    int32_t refuseWithError { 0 };   // non-zero: SetText fails with this code
    bool isOpen { false };

    bool Open() override;
    void Close() override { isOpen = false; }
    std::optional<std::string> Text() override { return isOpen ? content : std::nullopt; }
    void Empty() override { content.reset(); }
    bool SetText(const std::string& text) override;
};

// The first UTF-16 unit of a GBK text; nothing when it cannot be converted.
std::optional<uint16_t> FirstUtf16Unit(const char* gbkText);

} // namespace plat
