/*
 * Runs scripts in one global Lua state: opens and closes it, defines globals and C functions,
 * reads arguments, pushes values, and compiles and calls code. A call pushes the function, then
 * its arguments, and ends in Call. Compile and run failures meet in Fail, which hands the text to
 * the caller and raises an event through gRaiser. OpenScriptState has to succeed first, since the
 * setters, pushes and calls use ScriptState without testing it.
 */
#include "ScriptHost.h"

#include "ClientGameEvents.h"
#include "ScriptNumbers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

lua_State* ScriptState = nullptr;

namespace {

ScriptEventRaiser gRaiser = nullptr;
// Above 0 while CLGE_ScriptErr is being delivered.
int32_t gErrorReportDepth = 0;

// Room for a function, a frame, two values and every event argument, pushed
// by callers that may already sit deep inside a C function.
constexpr int kCallStackRoom = kMaxEventArgs + 8;

// The error path shared by every compile and call operation: the message on
// top of the stack goes to the caller's text, is popped and is reported.
bool Fail(KString& error)
{
    size_t length = 0;
    const char* text = lua_tolstring(ScriptState, -1, &length);
    // The text belongs to the Lua value, which may be collected once popped, so it is copied
    // first.
    if (text)
        error.Assign(text, int32_t(length));
    else
        error.Clear();
    lua_settop(ScriptState, -2);

    if (gRaiser && gErrorReportDepth == 0) {
        // The listeners may run scripts that fail again; those failures are
        // handed back to their callers but not raised once more.
        const KString message = error;
        EventArg arg = EventArg::FromString(message.Text());
        ++gErrorReportDepth;
        gRaiser(CLGE_ScriptErr, &arg, 1);
        --gErrorReportDepth;
    }
    return false;
}

// Expects the function and then count arguments on the stack. lua_pcall removes them and keeps no
// results, so what a script returns is dropped. A failure leaves one message, which Fail pops, so
// the stack is balanced either way.
bool Call(KString& error, int32_t count)
{
    if (lua_pcall(ScriptState, count, 0, 0) != 0)
        return Fail(error);
    return true;
}

bool ValidPosition(int32_t position)
{
    // Positions below 1 would name pseudo or relative slots.
    return ScriptState && position >= 1;
}

} // namespace

void OpenScriptState()
{
    if (ScriptState)
        return;
    ScriptState = lua_newstate(ScriptAlloc, nullptr);
    if (!ScriptState)
        return;
    lua_atpanic(ScriptState, ScriptPanic);
    // The io, os and package libraries are not opened here, so scripts do not get file or process
    // functions from this setup.
    luaopen_base(ScriptState);
    luaopen_table(ScriptState);
    luaopen_math(ScriptState);
    luaopen_debug(ScriptState);
    luaopen_string(ScriptState);
    // The open functions leave their tables behind.
    lua_settop(ScriptState, 0);
}

void CloseScriptState()
{
    if (!ScriptState)
        return;
    lua_close(ScriptState);
    // Null lets OpenScriptState build a new state later and makes the argument readers return
    // their defaults.
    ScriptState = nullptr;
}

void* ScriptAlloc(void* userData, void* block, size_t oldSize, size_t newSize)
{
    // Lua frees memory by asking for size 0. Otherwise realloc fits its contract: a null block is
    // a new allocation, and a failure returns null with the old block intact.
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, newSize);
}

// Reached by an error raised outside lua_pcall. Lua ends the process once this returns.
int ScriptPanic(lua_State* state)
{
    const char* text = lua_tostring(state, -1);
    fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", text ? text : "");
    return 0;
}

void SetScriptEventRaiser(ScriptEventRaiser raiser)
{
    gRaiser = raiser;
}

void RaiseScriptGameEvent(int32_t id, const EventArg* args, int32_t count)
{
    if (gRaiser)
        gRaiser(id, args, count);
}

void SetScriptGlobalInt(const char* name, int32_t value)
{
    lua_pushstring(ScriptState, name);
    lua_pushnumber(ScriptState, value);
    lua_settable(ScriptState, LUA_GLOBALSINDEX);
}

void SetScriptGlobalFloat(const char* name, float value)
{
    lua_pushstring(ScriptState, name);
    lua_pushnumber(ScriptState, double(value));
    lua_settable(ScriptState, LUA_GLOBALSINDEX);
}

void SetScriptGlobalObject(const char* name, const void* object)
{
    lua_pushstring(ScriptState, name);
    lua_pushlightuserdata(ScriptState, const_cast<void*>(object));
    lua_settable(ScriptState, LUA_GLOBALSINDEX);
}

void SetScriptGlobalNil(const char* name)
{
    lua_pushstring(ScriptState, name);
    lua_pushnil(ScriptState);
    lua_settable(ScriptState, LUA_GLOBALSINDEX);
}

// Also reserves room for the arguments the caller pushes next. The name is one key, so a dotted
// name is not walked through tables; an unknown name pushes nil, and calling that fails in Call.
void ScriptPushGlobal(const char* name)
{
    lua_checkstack(ScriptState, kCallStackRoom);
    lua_getfield(ScriptState, LUA_GLOBALSINDEX, name);
}

void RegisterScriptFunction(lua_CFunction function, const char* name, const char* table)
{
    const luaL_Reg list[] = { { name, function }, { nullptr, nullptr } };
    luaL_register(ScriptState, table, list);
    // luaL_register leaves the table on the stack; this pops it.
    lua_settop(ScriptState, -2);
}

void SetScriptEnumGlobals(const KEnumNames& names)
{
    // The value is the position from 0, so the third name becomes 2. A name that occurs twice ends
    // up with the later position.
    for (int32_t i = 0; i < names.Count(); ++i)
        SetScriptGlobalInt(names.Name(i), i);
}

void SetScriptEnumGlobals(const KArray<KString>& names)
{
    for (int32_t i = 0; i < names.Count(); ++i)
        SetScriptGlobalInt(names[i].Text(), i);
}

int32_t ScriptArgInt(lua_State* state, int32_t position)
{
    return ValidPosition(position) ? TruncI32(lua_tonumber(ScriptState, position)) : 0;
}

int64_t ScriptArgInt64(lua_State* state, int32_t position)
{
    return ValidPosition(position) ? TruncI64(lua_tonumber(ScriptState, position)) : 0;
}

float ScriptArgFloat(lua_State* state, int32_t position)
{
    return ValidPosition(position) ? float(lua_tonumber(ScriptState, position)) : 0.0f;
}

bool ScriptArgBool(lua_State* state, int32_t position)
{
    // Lua counts only nil and false as false, so the number 0 and an empty string read as true.
    return ValidPosition(position) && lua_toboolean(ScriptState, position);
}

const char* ScriptArgString(lua_State* state, int32_t position)
{
    // A number is converted to a string in its stack slot. The pointer holds only while that value
    // stays on the stack.
    return ValidPosition(position) ? lua_tolstring(ScriptState, position, nullptr) : nullptr;
}

void* ScriptArgObject(lua_State* state, int32_t position)
{
    return ValidPosition(position) ? lua_touserdata(ScriptState, position) : nullptr;
}

void ScriptPushInt(int32_t value)
{
    lua_pushnumber(ScriptState, value);
}

void ScriptPushInt64(int64_t value)
{
    // A double is exact only up to 2 to the power 53: 9007199254740993 arrives as
    // 9007199254740992.
    lua_pushnumber(ScriptState, double(value));
}

void ScriptPushFloat(float value)
{
    lua_pushnumber(ScriptState, double(value));
}

void ScriptPushBool(bool value)
{
    lua_pushboolean(ScriptState, value);
}

void ScriptPushString(const char* text)
{
    if (text)
        lua_pushstring(ScriptState, text);
    else
        lua_pushnil(ScriptState);
}

// Null goes as nil so that a script can test for it; a light userdata holding null would count as
// true.
void ScriptPushObject(const void* object)
{
    if (object)
        lua_pushlightuserdata(ScriptState, const_cast<void*>(object));
    else
        lua_pushnil(ScriptState);
}

void ScriptPushEventArg(const EventArg& arg)
{
    switch (arg.type) {
    case EventArg::Int:
        ScriptPushInt(arg.value.i);
        break;
    case EventArg::Float:
        ScriptPushFloat(arg.value.f);
        break;
    case EventArg::Bool:
        ScriptPushBool(arg.value.b);
        break;
    case EventArg::String:
        ScriptPushString(arg.value.s);
        break;
    case EventArg::Int64:
        ScriptPushInt64(arg.value.i64);
        break;
    default:
        // An unknown type still pushes one value, so the later arguments keep their positions.
        lua_pushnil(ScriptState);
        break;
    }
}

bool CompileScriptBuffer(const char* source, KString& error, int32_t length, const char* name,
                         const char* parameters)
{
    if (!ScriptState) {
        error = "no script state";
        return false;
    }
    std::string text;
    if (name) {
        text.append("function ").append(name).append("(");
        if (parameters)
            text.append(parameters);
        text.append(")\n").append(source).append("\n end");
    } else {
        // A length of 0 or less means the source is measured up to its zero byte, as
        // CompileScriptChunk relies on.
        text.assign(source, length > 0 ? size_t(length) : strlen(source));
    }
    if (luaL_loadbuffer(ScriptState, text.data(), text.size(), nullptr) != 0)
        return Fail(error);
    return Call(error, 0);
}

bool CompileScriptChunk(const char* text, KString& error, const char* name, const char* parameters)
{
    return CompileScriptBuffer(text, error, 0, name, parameters);
}

// The caller has already pushed the function, then count arguments in order.
bool CallScript(KString& error, int32_t count)
{
    return Call(error, count);
}

bool CallScriptFunctionBool(const char* name, bool flag, KString& error)
{
    ScriptPushGlobal(name);
    lua_pushboolean(ScriptState, flag);
    return Call(error, 1);
}

bool CallScriptFunctionObjectInt(const char* name, const void* object, int32_t value, KString& error)
{
    ScriptPushGlobal(name);
    lua_pushlightuserdata(ScriptState, const_cast<void*>(object));
    lua_pushnumber(ScriptState, value);
    return Call(error, 2);
}

// The script receives first and second in that order, matching the push order.
bool CallScriptFunctionObjects(const char* name, const void* first, const void* second, KString& error)
{
    ScriptPushGlobal(name);
    lua_pushlightuserdata(ScriptState, const_cast<void*>(first));
    lua_pushlightuserdata(ScriptState, const_cast<void*>(second));
    return Call(error, 2);
}
