#pragma once
// The kit every script C function is written with:
//
//     int ArenaApply(lua_State* state) noexcept
//     {
//         ScriptCall c(state);
//         if (!c.need(Need::Budget, Need::Play))
//             return 0;
//         Request(284).u32(c.i(1)).send();
//         return c.ret();
//     }
//
// - ScriptCall reads arguments by position (never raising a script error)
//   and pushes results; ret() returns the count it pushed, so count and
//   pushes always agree.
// - need() makes the row's checks in the row's own order: client states
//   and the request budget. The kit has no implicit order, because budget
//   first spends the budget outside play and play first does not.
// - Request builds one message (16-bit id, fields little-endian in the
//   order written) and sends it on the game connection, fire and forget.
// - refuse() raises a client game event instead of sending.
//
// The game engine is reached through ScriptServices, which the engine
// installs; tests install their own to set the client state, count the
// budget and capture the requests.

#include "EventArg.h"
#include "KString.h"
#include "NetMessage.h"

#include <lua.hpp>

#include <cstdint>
#include <type_traits>

class ScriptServices {
public:
    virtual ~ScriptServices() = default;

    // True when client state `index` (0 server list .. 4 play, 5 actor
    // viewer) is the current one and its state object exists.
    virtual bool InClientState(int32_t index) const { return false; }
    // The shared request budget: false once 100 calls were counted in the
    // current one-second window; otherwise counts this one and answers true.
    virtual bool SpendRequestBudget() { return true; }
    // Fire and forget: dropped while not connected.
    virtual void SendLocked(NetMessage& message) { }
    // The player character's name ("" before one is chosen).
    virtual const KString& MyUnitName() const;
};

/// \name The request budget
// About two hundred and fifty functions share one budget of counted calls
// per window of accumulated frame time (not wall time).
constexpr int32_t kRequestBudget = 100;
// Counts the call and answers true, or answers false once the window's
// budget is spent. A counted call stays counted whatever the caller does next.
bool TakeRequestBudget(int32_t& count);
// Adds a frame to the window's clock; once the clock passes one second it
// gives back one second and a fresh budget (a 2.5 s frame resets once and
// leaves 1.5 s, so the next frame resets again).
void TickRequestBudget(float& clock, int32_t& count, float frameTime);

// The installed backing, else the default (no client state is current, the
// budget never runs out, nothing is sent).
ScriptServices& CurrentScriptServices();
// Null restores the default.
void InstallScriptServices(ScriptServices* services);

// One check of a row.
struct Need {
    enum Kind : uint8_t { ClientState, RequestBudget };
    Kind kind;
    int32_t state;

    static constexpr Need State(int32_t index) { return { ClientState, index }; }
    static const Need Budget;
    static const Need Login;
    static const Need Select;
    static const Need Create;
    static const Need Play;
    static const Need Viewer;
    // The guard of the game features: the play state is current.
    static const Need Guard;
};
inline constexpr Need Need::Budget { Need::RequestBudget, 0 };
inline constexpr Need Need::Login = Need::State(1);
inline constexpr Need Need::Select = Need::State(2);
inline constexpr Need Need::Create = Need::State(3);
inline constexpr Need Need::Play = Need::State(4);
inline constexpr Need Need::Viewer = Need::State(5);
inline constexpr Need Need::Guard = Need::Play;

// True when the check passes; the budget check counts the call.
bool Check(Need need);

class ScriptCall {
public:
    explicit ScriptCall(lua_State* state) : m_state(state) { }

    /// \name Arguments, by position from 1
    // Toward zero; "12" reads 12; nil, tables and other text read 0; NaN or
    // out of range reads -2147483648.
    int32_t i(int32_t n) const;
    int64_t i64(int32_t n) const;
    float f(int32_t n) const;
    // Lua's truth: 0 and "" are true.
    bool b(int32_t n) const;
    // A copy; absent or not a string (nor a number) reads "".
    KString s(int32_t n) const;
    // A light userdata's pointer, else null. Callers that take an engine
    // object check it against their own registry of live objects.
    void* ptr(int32_t n) const;
    int32_t count() const;

    /// \name Checks, in the order written; the first failure stops
    template <class... Needs>
    bool need(Needs... steps) const
    {
        return (Check(steps) && ...);
    }

    /// \name Results
    // Pushes every value in order and answers how many. Texts push "" for
    // null, never nil; objects push nil for null.
    template <class... Values>
    int ret(const Values&... values) const
    {
        (Push(values), ...);
        return int(sizeof...(Values));
    }

    /// \name Refusal
    // Raises the client game event with up to ten arguments (int32_t,
    // float, bool, text, int64_t); nothing is sent. Answers no results.
    template <class... Args>
    int refuse(int32_t event, const Args&... args) const
    {
        static_assert(sizeof...(Args) <= kMaxEventArgs);
        const EventArg list[sizeof...(Args) + 1] = { ToEventArg(args)..., EventArg::FromInt(0) };
        RaiseRefusal(event, list, int32_t(sizeof...(Args)));
        return 0;
    }

    lua_State* state() const { return m_state; }

private:
    static void Push(int32_t value);
    static void Push(int64_t value);
    static void Push(float value);
    static void Push(double value);
    static void Push(bool value);
    static void Push(const char* text);
    static void Push(const KString& text);
    // An engine object as light userdata; null pushes nil.
    template <class T>
    static void Push(T* object)
    {
        static_assert(!std::is_same_v<std::remove_cv_t<T>, char>, "texts push as const char*");
        PushObject(object);
    }
    static void PushObject(const void* object);
    // Everything else would convert silently; name the width instead.
    template <class T>
    static void Push(const T&) = delete;

    static EventArg ToEventArg(int32_t value) { return EventArg::FromInt(value); }
    static EventArg ToEventArg(float value) { return EventArg::FromFloat(value); }
    static EventArg ToEventArg(bool value) { return EventArg::FromBool(value); }
    static EventArg ToEventArg(const char* value) { return EventArg::FromString(value); }
    static EventArg ToEventArg(const KString& value) { return EventArg::FromString(value.Text()); }
    static EventArg ToEventArg(int64_t value) { return EventArg::FromInt64(value); }
    template <class T>
    static EventArg ToEventArg(const T&) = delete;
    static void RaiseRefusal(int32_t event, const EventArg* args, int32_t count);

    lua_State* m_state;
};

// One request to the server: the 16-bit id, then the fields in the order
// written. Integer fields keep the low bytes of the value (300 as u8 is
// 2C); a text is a 16-bit byte count and the bytes (null or empty: 00 00).
class Request {
public:
    explicit Request(uint16_t id) : m_message(id) { }

    Request& u8(int64_t value);
    Request& u16(int64_t value);
    Request& u32(int64_t value);
    Request& u64(int64_t value);
    Request& f32(float value);
    Request& str(const KString& text);
    Request& str(const char* text);

    // Hands the message to the game connection.
    void send();
    const NetMessage& message() const { return m_message; }

private:
    NetMessage m_message;
};
