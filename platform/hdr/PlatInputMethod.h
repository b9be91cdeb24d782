#pragma once
// The input method of the main window, in place of the system's input
// contexts: composition and result strings read into a caller's buffer,
// the description and file name of the current input method, conversion
// flags, the candidate list and the positions of the system's composition,
// candidate and status windows.
//
// A null context is valid everywhere and does nothing, as when no context
// could be made. On an X server the X11 layer (PlatX11Window.h) passes on
// what the X input method commits; the headless FakeInputMethod is
// scripted by tests and records the positions it is given.

#include "PlatDialogs.h"
#include "PlatWindowSystem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

struct ImeContextHandle {
    uint32_t id { 0 };
    explicit operator bool() const { return id != 0; }
    bool operator==(const ImeContextHandle&) const = default;
};

// Parts of a composition message and what the string reads ask for.
enum ImeCompositionPart : uint32_t {
    ICP_CompositionString = 0x0008,
    ICP_CaretPosition = 0x0080,
    ICP_ResultString = 0x0800,
};

// Commands of the notify message.
enum ImeNotifyCommand : uintptr_t {
    INC_ChangeCandidate = 0x0003,
    INC_CloseCandidate = 0x0004,
    INC_OpenCandidate = 0x0005,
    INC_SetConversionMode = 0x0006,
};

// Conversion flags.
enum ImeConversionFlag : uint32_t {
    ICF_FullShape = 0x0008,
    ICF_CharCode = 0x0020,
    ICF_Symbol = 0x0400,
};

// The property flag of candidate numbers that start at 1.
constexpr uint32_t kImePropertyStartFrom1 = 0x00000004u;

// Window-position styles.
constexpr uint32_t kImeForcePosition = 0x0020;
constexpr uint32_t kImeCandidatePosition = 0x0040;

struct ImeCandidateList {
    uint32_t selection { 0 };
    uint32_t pageStart { 0 };
    uint32_t pageSize { 0 };
    std::vector<std::string> strings;
};

class InputMethod {
public:
    virtual ~InputMethod() = default;

    /// \name Contexts
    virtual ImeContextHandle CreateContext() = 0;
    virtual void DestroyContext(ImeContextHandle context) = 0;
    // A null context dissociates the window (no input method).
    virtual void Associate(WindowHandle window, ImeContextHandle context) = 0;

    /// \name Reads
    // Copies at most size bytes of the part (no terminator); answers the
    // count, or for the caret part its position. 0 or less: nothing.
    virtual int32_t GetCompositionString(ImeContextHandle context, uint32_t part, char* buffer, int32_t size) = 0;
    // Of the current keyboard layout's input method; counts as above.
    virtual int32_t GetDescription(char* buffer, int32_t size) = 0;
    virtual int32_t GetFileName(char* buffer, int32_t size) = 0;
    virtual uint32_t GetProperties() = 0;
    // Nothing when it cannot be read.
    virtual std::optional<uint32_t> GetConversionStatus(ImeContextHandle context) = 0;
    // Nothing when the input method reports no list.
    virtual std::optional<ImeCandidateList> GetCandidateList(ImeContextHandle context) = 0;

    /// \name Window positions
    virtual void SetCompositionWindow(ImeContextHandle context, uint32_t style, WinPoint point) = 0;
    virtual void SetCandidateWindow(ImeContextHandle context, uint32_t index, uint32_t style, WinPoint point) = 0;
    virtual void SetStatusWindowPos(ImeContextHandle context, WinPoint point) = 0;
};

// The layer in use: the headless one until another is installed.
InputMethod& InputMethods();
std::unique_ptr<InputMethod> InstallInputMethod(std::unique_ptr<InputMethod> layer);

class FakeInputMethod final : public InputMethod {
public:
    ImeContextHandle CreateContext() override;
    void DestroyContext(ImeContextHandle context) override;
    void Associate(WindowHandle window, ImeContextHandle context) override;
    int32_t GetCompositionString(ImeContextHandle context, uint32_t part, char* buffer, int32_t size) override;
    int32_t GetDescription(char* buffer, int32_t size) override { return Copy(description, buffer, size); }
    int32_t GetFileName(char* buffer, int32_t size) override { return Copy(fileName, buffer, size); }
    uint32_t GetProperties() override { return properties; }
    std::optional<uint32_t> GetConversionStatus(ImeContextHandle context) override;
    std::optional<ImeCandidateList> GetCandidateList(ImeContextHandle context) override;
    void SetCompositionWindow(ImeContextHandle context, uint32_t style, WinPoint point) override;
    void SetCandidateWindow(ImeContextHandle context, uint32_t index, uint32_t style, WinPoint point) override;
    void SetStatusWindowPos(ImeContextHandle context, WinPoint point) override;

    /// \name Script
    std::string composition;
    std::string result;
    int32_t caret { 0 };
    std::string description;
    std::string fileName;
    uint32_t properties { 0 };
    std::optional<uint32_t> conversion;
    std::optional<ImeCandidateList> candidates;
    bool failCreate { false };

    /// \name What tests read
    ImeContextHandle live;
    // The context associated with the window last; null when dissociated.
    ImeContextHandle associated;
    WinPoint compositionPoint;
    uint32_t compositionStyle { 0 };
    WinPoint candidatePoint;
    uint32_t candidateStyle { 0 };
    WinPoint statusPoint;
    std::vector<std::string> calls;

private:
    static int32_t Copy(const std::string& text, char* buffer, int32_t size);
    uint32_t m_nextId { 1 };
};

} // namespace plat
