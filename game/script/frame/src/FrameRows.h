#pragma once
// Declared shapes of the Frame functions that only read or write members:
//
//     { "Frame.setClick", SetMembers<&KGUIFrame::click> },
//     { "Frame.getTextAlpha", GetMembers<Sub<&KGUIFrame::textColor, &KColor::a>> },
//
// The frame is argument 1; the members take arguments 2, 3, ... in order,
// each read as its type wants (flags by script truth, integers truncated,
// floats, texts). A null frame answers nothing and changes nothing.

#include "FrameScriptApi.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

#include <utility>

namespace frame_rows {

// Algorithms are plain bodies over ScriptCall.
using script_rows::Body;

// A member of a member of the frame (the alpha of a colour).
template <auto Outer, auto Inner>
struct Sub {
};

template <class M>
M& Access(KGUIFrame& frame, M KGUIFrame::*member)
{
    return frame.*member;
}
template <auto Outer, auto Inner>
auto& Access(KGUIFrame& frame, Sub<Outer, Inner>)
{
    return (frame.*Outer).*Inner;
}

inline void ReadArg(const ScriptCall& c, int32_t n, bool& out)
{
    out = c.b(n);
}
inline void ReadArg(const ScriptCall& c, int32_t n, int32_t& out)
{
    out = c.i(n);
}
inline void ReadArg(const ScriptCall& c, int32_t n, float& out)
{
    out = c.f(n);
}
inline void ReadArg(const ScriptCall& c, int32_t n, KString& out)
{
    out = c.s(n);
}

// Members from arguments 2, 3, ...; with LayOut the frame's subtree is then
// laid out again.
template <bool LayOut, auto... Members>
int StoreMembers(lua_State* state) noexcept
{
    const ScriptCall c(state);
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    int32_t n = 2;
    (ReadArg(c, n++, Access(*frame, Members)), ...);
    if (LayOut)
        RelayoutFrame(frame);
    return 0;
}
template <auto... Members>
inline constexpr lua_CFunction SetMembers = StoreMembers<false, Members...>;
template <auto... Members>
inline constexpr lua_CFunction SetMembersLaidOut = StoreMembers<true, Members...>;

template <auto... Members>
int GetMembers(lua_State* state) noexcept
{
    const ScriptCall c(state);
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    return c.ret(std::as_const(Access(*frame, Members))...);
}

} // namespace frame_rows
