/*
 * Bridges script functions to the engine: reads their arguments, pushes their results and builds
 * the messages they send. Argument reads and pushes mostly forward to the script host's helpers.
 * Check and Request::send go through gServices, so whichever services are installed at that moment
 * decide whether a function may act and receive its message.
 */
#include "ScriptCall.h"

#include "KArchive.h"
#include "ScriptHost.h"

namespace {

ScriptServices gDefaultServices;
ScriptServices* gServices = &gDefaultServices;

} // namespace

const KString& ScriptServices::MyUnitName() const
{
    // The caller gets a reference, so the empty name has to outlive the call.
    static const KString none;
    return none;
}

bool TakeRequestBudget(int32_t& count)
{
    if (count >= kRequestBudget)
        return false;
    ++count;
    return true;
}

void TickRequestBudget(float& clock, int32_t& count, float frameTime)
{
    clock += frameTime;
    if (clock > 1.0f) {
        // Subtracting a second instead of zeroing carries the remainder over: 0.9 plus a frame of
        // 0.25 leaves 0.15 and a fresh count.
        clock -= 1.0f;
        count = 0;
    }
}

ScriptServices& CurrentScriptServices()
{
    return *gServices;
}

void InstallScriptServices(ScriptServices* services)
{
    // The pointer is kept as it is, so the object must stay alive until another one is installed.
    gServices = services ? services : &gDefaultServices;
}

bool Check(Need need)
{
    if (need.kind == Need::RequestBudget)
        return gServices->SpendRequestBudget();
    return gServices->InClientState(need.state);
}

int32_t ScriptCall::i(int32_t n) const
{
    return ScriptArgInt(m_state, n);
}

int64_t ScriptCall::i64(int32_t n) const
{
    return ScriptArgInt64(m_state, n);
}

float ScriptCall::f(int32_t n) const
{
    return ScriptArgFloat(m_state, n);
}

bool ScriptCall::b(int32_t n) const
{
    return ScriptArgBool(m_state, n);
}

KString ScriptCall::s(int32_t n) const
{
    return KString(ScriptArgString(m_state, n));
}

void* ScriptCall::ptr(int32_t n) const
{
    // Only light userdata passes; a full userdata or a missing argument gives null. Negative
    // positions are refused because Lua would count them from the top.
    if (n < 1 || lua_type(m_state, n) != LUA_TLIGHTUSERDATA)
        return nullptr;
    return lua_touserdata(m_state, n);
}

int32_t ScriptCall::count() const
{
    return lua_gettop(m_state);
}

void ScriptCall::Push(int32_t value)
{
    ScriptPushInt(value);
}

void ScriptCall::Push(int64_t value)
{
    ScriptPushInt64(value);
}

void ScriptCall::Push(float value)
{
    ScriptPushFloat(value);
}

void ScriptCall::Push(double value)
{
    lua_pushnumber(ScriptState, value);
}

void ScriptCall::Push(bool value)
{
    ScriptPushBool(value);
}

void ScriptCall::Push(const char* text)
{
    // Null becomes an empty string here, where ScriptPushString alone would push nil.
    ScriptPushString(text ? text : "");
}

void ScriptCall::Push(const KString& text)
{
    ScriptPushString(text.Text());
}

void ScriptCall::PushObject(const void* object)
{
    ScriptPushObject(object);
}

void ScriptCall::RaiseRefusal(int32_t event, const EventArg* args, int32_t count)
{
    RaiseScriptGameEvent(event, args, count);
}

Request& Request::u8(int64_t value)
{
    // Keeps the low 8 bits: 300 is written as 44, and -1 as 255.
    uint8_t field = uint8_t(value);
    ArchiveU8(m_message, field);
    return *this;
}

Request& Request::u16(int64_t value)
{
    uint16_t field = uint16_t(value);
    ArchiveU16(m_message, field);
    return *this;
}

Request& Request::u32(int64_t value)
{
    uint32_t field = uint32_t(value);
    ArchiveU32(m_message, field);
    return *this;
}

Request& Request::u64(int64_t value)
{
    ArchiveU64(m_message, value);
    return *this;
}

Request& Request::f32(float value)
{
    ArchiveU32(m_message, value);
    return *this;
}

Request& Request::str(const KString& text)
{
    KString copy = text;
    ArchiveString(m_message, copy);
    return *this;
}

Request& Request::str(const char* text)
{
    KString copy(text);
    ArchiveString(m_message, copy);
    return *this;
}

void Request::send()
{
    gServices->SendLocked(m_message);
}
