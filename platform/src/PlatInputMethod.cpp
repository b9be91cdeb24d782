/*
 * Routes all access to the input method through one LayerSlot, whose layer can be exchanged, and
 * implements a fake that needs no real input method. The fake writes context and window calls into
 * calls in the order they come and keeps their arguments, while its queries answer from fields
 * that are set beforehand.
 */
#include "PlatInputMethod.h"

#include "PlatLayerSlot.h"

#include <cstring>

namespace plat {

namespace {

using InputMethodSlot = LayerSlot<InputMethod, FakeInputMethod>;

} // namespace

InputMethod& InputMethods()
{
    return InputMethodSlot::Instance().Get();
}

std::unique_ptr<InputMethod> InstallInputMethod(std::unique_ptr<InputMethod> layer)
{
    return InputMethodSlot::Instance().Install(std::move(layer));
}

// Copies no more than size bytes and adds no terminator. With 5 bytes of text and a size of 3 it
// copies and returns 3; a size of 0 or less copies nothing.
int32_t FakeInputMethod::Copy(const std::string& text, char* buffer, int32_t size)
{
    int32_t count = int32_t(text.size()) < size ? int32_t(text.size()) : size;
    if (count > 0)
        std::memcpy(buffer, text.data(), size_t(count));
    return count;
}

ImeContextHandle FakeInputMethod::CreateContext()
{
    calls.push_back("CreateContext");
    if (failCreate)
        return ImeContextHandle {};
    // Each context gets a new number, so a handle that was destroyed does not equal a later one.
    live = ImeContextHandle { m_nextId++ };
    return live;
}

void FakeInputMethod::DestroyContext(ImeContextHandle context)
{
    calls.push_back("DestroyContext");
    // Destroying an older context leaves the live one alone.
    if (context == live)
        live = ImeContextHandle {};
}

void FakeInputMethod::Associate(WindowHandle window, ImeContextHandle context)
{
    // Associating an empty handle means detaching, and is recorded under its own name.
    calls.push_back(context ? "Associate" : "Dissociate");
    associated = context;
}

int32_t FakeInputMethod::GetCompositionString(ImeContextHandle context, uint32_t part, char* buffer, int32_t size)
{
    if (!context)
        return 0;
    switch (part) {
    case ICP_CompositionString:
        return Copy(composition, buffer, size);
    case ICP_ResultString:
        return Copy(result, buffer, size);
    case ICP_CaretPosition:
        // The caret is the return value itself; the buffer is not touched.
        return caret;
    default:
        return 0;
    }
}

std::optional<uint32_t> FakeInputMethod::GetConversionStatus(ImeContextHandle context)
{
    return context ? conversion : std::nullopt;
}

std::optional<ImeCandidateList> FakeInputMethod::GetCandidateList(ImeContextHandle context)
{
    return context ? candidates : std::nullopt;
}

void FakeInputMethod::SetCompositionWindow(ImeContextHandle context, uint32_t style, WinPoint point)
{
    calls.push_back("SetCompositionWindow");
    compositionStyle = style;
    compositionPoint = point;
}

void FakeInputMethod::SetCandidateWindow(ImeContextHandle context, uint32_t index, uint32_t style, WinPoint point)
{
    calls.push_back("SetCandidateWindow");
    candidateStyle = style;
    candidatePoint = point;
}

void FakeInputMethod::SetStatusWindowPos(ImeContextHandle context, WinPoint point)
{
    calls.push_back("SetStatusWindowPos");
    statusPoint = point;
}

} // namespace plat
