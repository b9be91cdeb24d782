#pragma once
// The script host: the one Lua 5.1 state that runs every interface script,
// and the thin layer through which the rest of the client touches it.
//
// Every operation works on ScriptState; none takes a state of the caller's
// choosing. Script functions are named, never referenced: each call looks
// the global up again, so a function compiled anew under the same name is
// the one called next.
//
// Script errors never stop the client. The compile and call operations hand
// Lua's message back in the caller's error text and raise CLGE_ScriptErr with
// that text through the event raiser the interface installs
// (SetScriptEventRaiser). An error raised while CLGE_ScriptErr itself is
// being delivered is returned but not raised again, so a listener that fails
// every time cannot report its own failure without end.
//
// Main thread only; calls nest freely on the one state.

#include "EventArg.h"
#include "KArray.h"
#include "KEnumNames.h"
#include "KString.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>

// The state; null before OpenScriptState and after CloseScriptState.
extern lua_State* ScriptState;

/// \name The state
// Creates the state and opens the base (with coroutine), table, math, debug
// and string libraries; io, os and package stay closed. Nothing when the
// state is open already or Lua cannot create it.
void OpenScriptState();
// Closes the state (freeing everything it holds) and clears the pointer.
void CloseScriptState();
// Lua's allocator contract over the C heap: size 0 frees and gives null, a
// null block is a new one, null when memory is short.
void* ScriptAlloc(void* userData, void* block, size_t oldSize, size_t newSize);
// Writes "PANIC: unprotected error in call to Lua API (...)" to stderr; Lua
// then ends the process.
int ScriptPanic(lua_State* state);

/// \name Error reports
// How CLGE_ScriptErr leaves the host: the interface's FireGameEvent. Null
// (the default) raises nothing; errors are still handed back.
using ScriptEventRaiser = void (*)(int32_t id, const EventArg* args, int32_t count);
void SetScriptEventRaiser(ScriptEventRaiser raiser);
// Raises a client game event through the installed raiser (a script
// function's refusal); nothing without one.
void RaiseScriptGameEvent(int32_t id, const EventArg* args, int32_t count);

/// \name Globals and tables
void SetScriptGlobalInt(const char* name, int32_t value);
void SetScriptGlobalFloat(const char* name, float value);
// A null object is stored as a light userdata holding null (true in a
// script test), not as nil.
void SetScriptGlobalObject(const char* name, const void* object);
void SetScriptGlobalNil(const char* name);
// Pushes the global's value (nil when there is none).
void ScriptPushGlobal(const char* name);
// Makes the function reachable as TABLE.NAME, creating the table on first
// use; a second registration of the name replaces the first.
void RegisterScriptFunction(lua_CFunction function, const char* name, const char* table);
// Global NAME[i] = i for every name of the list.
void SetScriptEnumGlobals(const KEnumNames& names);
void SetScriptEnumGlobals(const KArray<KString>& names);

/// \name Arguments of a C function
// By position from 1. The state argument is what the C function received;
// ScriptState is used. A wrong type never raises a script error.
//
// Toward zero; numeric strings convert; anything else gives 0; NaN or a
// value outside the signed 32-bit range gives -2147483648.
int32_t ScriptArgInt(lua_State* state, int32_t position);
// Toward zero; the value travels as a double (integers beyond 2^53 arrive
// rounded).
int64_t ScriptArgInt64(lua_State* state, int32_t position);
float ScriptArgFloat(lua_State* state, int32_t position);
// Lua's truth: only nil, false and a missing argument are false.
bool ScriptArgBool(lua_State* state, int32_t position);
// The string's bytes; a number is converted in place (the slot holds a
// string afterwards); null otherwise. Valid until the C function returns.
const char* ScriptArgString(lua_State* state, int32_t position);
// A light userdata's pointer, a full userdata's block, else null.
void* ScriptArgObject(lua_State* state, int32_t position);

/// \name Results of a C function
// Each pushes exactly one value; the C function returns how many it pushed.
void ScriptPushInt(int32_t value);
void ScriptPushInt64(int64_t value);
void ScriptPushFloat(float value);
void ScriptPushBool(bool value);
// A copy of the text; nil for null.
void ScriptPushString(const char* text);
// nil for null, else the pointer as light userdata.
void ScriptPushObject(const void* object);
// The argument by its type code; nil for a code outside 0..4, so that the
// count of values pushed stays right.
void ScriptPushEventArg(const EventArg& arg);

/// \name Compiling and calling
// True on success; on failure the error text holds Lua's message (empty when
// the error value is neither string nor number) and CLGE_ScriptErr is raised.
//
// With a name the source becomes the global function
// "function NAME(PARAMETERS)\n" SOURCE "\n end" (taken up to its first NUL,
// whatever the length; error lines are one more than the source's). Without
// a name the source runs at once: its first LENGTH bytes (0: up to the NUL).
// Lua names the chunk "?" in its messages.
bool CompileScriptBuffer(const char* source, KString& error, int32_t length, const char* name,
                         const char* parameters);
bool CompileScriptChunk(const char* text, KString& error, const char* name, const char* parameters);
// Calls the function the caller pushed under its COUNT arguments; results
// are dropped.
bool CallScript(KString& error, int32_t count);
bool CallScriptFunctionBool(const char* name, bool flag, KString& error);
// A null object arrives as a light userdata holding null, not nil.
bool CallScriptFunctionObjectInt(const char* name, const void* object, int32_t value, KString& error);
bool CallScriptFunctionObjects(const char* name, const void* first, const void* second, KString& error);
