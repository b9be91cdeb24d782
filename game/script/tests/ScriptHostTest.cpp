// The script state: its libraries, argument readers and result pushers, the
// compile and call operations with their error path, and its memory.
#include "ClientGameEvents.h"
#include "ScriptHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Checks the script host by running real Lua chunks. The fixture registers C probe functions in
// the table Probe; a chunk calls one with a chosen argument, the probe stores what the reader gave
// it in a global such as gInt, and the test compares that global. Results travel the other way, as
// Lua globals that GlobalType and GlobalNumber read back. Reported failures are collected in
// gRaised. Fixture tests must leave the stack of ScriptState empty; the last two tests work
// without the fixture.
struct RaisedEvent {
    int32_t id;
    std::vector<std::string> texts;
};
std::vector<RaisedEvent> gRaised;

void RecordEvent(int32_t id, const EventArg* args, int32_t count)
{
    RaisedEvent event { id, {} };
    // An argument that is not text is noted as "?", so the number and order of arguments stay
    // visible.
    for (int32_t i = 0; i < count; ++i)
        event.texts.push_back(args[i].type == EventArg::String ? args[i].value.s : "?");
    gRaised.push_back(event);
}

// What the probe functions read last.
int32_t gInt;
int64_t gInt64;
float gFloat;
bool gBool;
std::string gString;
// Tells a null answer from an empty text, since gString is "" for both.
bool gStringNull;
int gSlotTypeAfter;

int ProbeInt(lua_State* state)
{
    gInt = ScriptArgInt(state, 1);
    return 0;
}
int ProbeInt64(lua_State* state)
{
    gInt64 = ScriptArgInt64(state, 1);
    return 0;
}
int ProbeFloat(lua_State* state)
{
    gFloat = ScriptArgFloat(state, 1);
    return 0;
}
int ProbeBool(lua_State* state)
{
    gBool = ScriptArgBool(state, 1);
    return 0;
}
int ProbeString(lua_State* state)
{
    const char* text = ScriptArgString(state, 1);
    gStringNull = text == nullptr;
    gString = text ? text : "";
    // Has to be read after ScriptArgString, because that call can change the type of the slot
    // itself.
    gSlotTypeAfter = lua_type(state, 1);
    return 0;
}
int PushNulls(lua_State* state)
{
    ScriptPushString(nullptr);
    ScriptPushObject(nullptr);
    // 2^53 + 1 is the first whole number a double cannot hold; it reaches the script as 2^53,
    // 9007199254740992.
    ScriptPushInt64((int64_t(1) << 53) + 1);
    ScriptPushBool(true);
    ScriptPushFloat(0.5f);
    // Must equal the number of pushes above; the null text and the null object count too, as each
    // pushes a nil.
    return 5;
}

class ScriptHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OpenScriptState();
        ASSERT_NE(ScriptState, nullptr);
        SetScriptEventRaiser(RecordEvent);
        gRaised.clear();
        RegisterScriptFunction(ProbeInt, "int", "Probe");
        RegisterScriptFunction(ProbeInt64, "int64", "Probe");
        RegisterScriptFunction(ProbeFloat, "float", "Probe");
        RegisterScriptFunction(ProbeBool, "bool", "Probe");
        RegisterScriptFunction(ProbeString, "string", "Probe");
        RegisterScriptFunction(PushNulls, "pushes", "Probe");
    }
    void TearDown() override
    {
        // Holds for every fixture test: a value pushed with ScriptPushGlobal has to be popped
        // again before the test ends.
        EXPECT_EQ(lua_gettop(ScriptState), 0) << "the stack is left as found";
        SetScriptEventRaiser(nullptr);
        CloseScriptState();
        EXPECT_EQ(ScriptState, nullptr);
    }

    // A failed ASSERT_TRUE leaves only this helper, so the calling test goes on; the failure is
    // still recorded.
    static void Run(const std::string& chunk)
    {
        KString error;
        ASSERT_TRUE(CompileScriptChunk(chunk.c_str(), error, nullptr, nullptr)) << chunk << ": " << error.Text();
    }

    static std::string GlobalType(const char* name)
    {
        ScriptPushGlobal(name);
        std::string type = lua_typename(ScriptState, lua_type(ScriptState, -1));
        lua_settop(ScriptState, -2);
        return type;
    }

    // lua_tonumber answers 0 for nil and for anything not numeric, so an expected 0 does not by
    // itself show that the global exists.
    static double GlobalNumber(const char* name)
    {
        ScriptPushGlobal(name);
        double value = lua_tonumber(ScriptState, -1);
        lua_settop(ScriptState, -2);
        return value;
    }
};

} // namespace

TEST_F(ScriptHostTest, OpensOnlyTheFiveLibraries)
{
    for (const char* name : { "string", "table", "math", "debug", "coroutine" })
        EXPECT_EQ(GlobalType(name), "table") << name;
    for (const char* name : { "io", "os", "package", "require" })
        EXPECT_EQ(GlobalType(name), "nil") << name;
    EXPECT_EQ(GlobalType("print"), "function");
}

TEST_F(ScriptHostTest, IntegerArgumentsTruncateTowardZeroAndNeverRaise)
{
    struct Case {
        const char* argument;
        int32_t expected;
    };
    // Lua's own number conversion decides what text counts, so '1e2' is 100 and ' 7 ' is 7. An
    // empty entry builds the call Probe.int(), with no argument at all.
    const Case cases[] = {
        { "3.9", 3 },
        { "-3.9", -3 },
        { "'12'", 12 },
        { "'1e2'", 100 },
        { "' 7 '", 7 },
        { "nil", 0 },
        { "true", 0 },
        { "{}", 0 },
        { "'x'", 0 },
        { "", 0 },
        { "2147483647", 2147483647 },
        { "-2147483648", INT32_MIN },
        // Out of range and NaN: the x87 "integer indefinite".
        { "3e9", INT32_MIN },
        { "-3e9", INT32_MIN },
        { "2147483648", INT32_MIN },
        { "0/0", INT32_MIN },
        { "1/0", INT32_MIN },
    };
    for (const Case& c : cases) {
        // A value no case expects, so a probe that did not run cannot pass as one that read 0.
        gInt = 12345;
        Run(std::string("Probe.int(") + c.argument + ")");
        EXPECT_EQ(gInt, c.expected) << c.argument;
    }

    Run("Probe.int64(2^53 + 1)");
    EXPECT_EQ(gInt64, int64_t(1) << 53);
    // -5e9 does not fit in 32 bits, so a reader that went through int32_t would show here.
    Run("Probe.int64(-5e9)");
    EXPECT_EQ(gInt64, int64_t(-5000000000));
    Run("Probe.int64(0/0)");
    EXPECT_EQ(gInt64, INT64_MIN);
    Run("Probe.float(0.1)");
    EXPECT_EQ(gFloat, 0.1f);
    Run("Probe.float('x')");
    EXPECT_EQ(gFloat, 0.0f);
}

TEST_F(ScriptHostTest, BooleanArgumentsFollowLuaTruth)
{
    struct Case {
        const char* argument;
        bool expected;
    };
    const Case cases[] = {
        { "0", true }, { "''", true }, { "{}", true }, { "true", true }, { "nil", false }, { "false", false }, { "", false },
    };
    for (const Case& c : cases) {
        gBool = !c.expected;
        Run(std::string("Probe.bool(") + c.argument + ")");
        EXPECT_EQ(gBool, c.expected) << c.argument;
    }
}

TEST_F(ScriptHostTest, StringArgumentsConvertNumbersInPlaceAndGiveNullForOthers)
{
    Run("Probe.string(5)");
    EXPECT_FALSE(gStringNull);
    EXPECT_EQ(gString, "5");
    // The number 5 in the slot was replaced by the text "5", so a later reader of the same
    // argument finds a string.
    EXPECT_EQ(gSlotTypeAfter, LUA_TSTRING);

    for (const char* argument : { "{}", "nil", "true", "" }) {
        Run(std::string("Probe.string(") + argument + ")");
        EXPECT_TRUE(gStringNull) << argument;
    }
}

TEST_F(ScriptHostTest, ResultsPushNilForNullAndRoundLargeIntegers)
{
    Run("a, b, c, d, e = Probe.pushes()");
    EXPECT_EQ(GlobalType("a"), "nil");
    EXPECT_EQ(GlobalType("b"), "nil");
    EXPECT_EQ(GlobalNumber("c"), 9007199254740992.0);
    EXPECT_EQ(GlobalType("d"), "boolean");
    EXPECT_EQ(GlobalNumber("e"), 0.5);

    // A null object global is a light userdata, true in a script test.
    SetScriptGlobalObject("NullFrame", nullptr);
    Run("seen = NullFrame and 1 or 0");
    EXPECT_EQ(GlobalNumber("seen"), 1);
    EXPECT_EQ(GlobalType("NullFrame"), "userdata");

    SetScriptGlobalInt("I", -7);
    SetScriptGlobalFloat("F", 0.1f);
    EXPECT_EQ(GlobalNumber("I"), -7);
    EXPECT_EQ(GlobalNumber("F"), double(0.1f));
    SetScriptGlobalNil("I");
    EXPECT_EQ(GlobalType("I"), "nil");

    // An event argument of an unknown type still takes its place, as nil.
    EventArg odd = EventArg::FromInt(3);
    odd.type = 9;
    ScriptPushEventArg(odd);
    EXPECT_EQ(lua_type(ScriptState, -1), LUA_TNIL);
    lua_settop(ScriptState, -2);
}

TEST_F(ScriptHostTest, RegisteringCreatesTheTableOnceAndAddsToIt)
{
    EXPECT_EQ(GlobalType("Fresh"), "nil");
    RegisterScriptFunction(ProbeInt, "one", "Fresh");
    RegisterScriptFunction(ProbeBool, "two", "Fresh");
    // Both names must survive: a second table would have lost the function registered first, and
    // type(Fresh.one) would give "nil".
    Run("kinds = type(Fresh.one) .. type(Fresh.two)");
    ScriptPushGlobal("kinds");
    EXPECT_STREQ(lua_tostring(ScriptState, -1), "functionfunction");
    lua_settop(ScriptState, -2);
    // A second registration of a name replaces the first.
    RegisterScriptFunction(ProbeBool, "one", "Fresh");
    Run("Fresh.one(nil)");
    // If ProbeInt were still behind the name, gBool would stay true; only ProbeBool can turn it
    // false.
    gBool = true;
    Run("Fresh.one(false)");
    EXPECT_FALSE(gBool);
}

TEST_F(ScriptHostTest, NameListsBecomeTheirPositions)
{
    KArray<KString> names;
    names.Push("ALPHA");
    names.Push("BETA");
    names.Push("GAMMA");
    SetScriptEnumGlobals(names);
    EXPECT_EQ(GlobalNumber("ALPHA"), 0);
    EXPECT_EQ(GlobalNumber("BETA"), 1);
    EXPECT_EQ(GlobalNumber("GAMMA"), 2);

    // Numbers are positions from 0, so FE_OnTick is the fourth name and 28 names stand before
    // FE_Max. Inserting a name shifts every one after it.
    SetScriptEnumGlobals(FE_Names);
    EXPECT_EQ(GlobalNumber("FE_OnTick"), 3);
    EXPECT_EQ(GlobalNumber("FE_Max"), 28);
}

TEST_F(ScriptHostTest, CompilingDefinesNamedFunctionsThatALaterCompileReplaces)
{
    KString error;
    // With a name and a parameter list the text becomes the body of a global function and is not
    // run yet; the call below passes null and 21, and 21 * 2 gives 42.
    ASSERT_TRUE(CompileScriptChunk("result = FRAME_PARAM * 2", error, "BtnFE_OnLoad", "FRAME_THIS,FRAME_PARAM"));
    EXPECT_TRUE(CallScriptFunctionObjectInt("BtnFE_OnLoad", nullptr, 21, error));
    EXPECT_EQ(GlobalNumber("result"), 42);

    ASSERT_TRUE(CompileScriptChunk("result = FRAME_PARAM + 1", error, "BtnFE_OnLoad", "FRAME_THIS,FRAME_PARAM"));
    EXPECT_TRUE(CallScriptFunctionObjectInt("BtnFE_OnLoad", nullptr, 21, error));
    EXPECT_EQ(GlobalNumber("result"), 22);

    // No parameter list: a function without parameters.
    ASSERT_TRUE(CompileScriptChunk("arg1 = FRAME_THIS", error, "TakesNone", nullptr));
    // The 5 is dropped, and FRAME_THIS in the body is an unset global, so arg1 stays nil.
    Run("TakesNone(5)");
    EXPECT_EQ(GlobalType("arg1"), "nil");

    // A null object arrives as a light userdata, not as nil.
    ASSERT_TRUE(CompileScriptChunk("kind = type(o)", error, "Kind", "o, v"));
    EXPECT_TRUE(CallScriptFunctionObjectInt("Kind", nullptr, 0, error));
    ScriptPushGlobal("kind");
    EXPECT_STREQ(lua_tostring(ScriptState, -1), "userdata");
    lua_settop(ScriptState, -2);

    // An unnamed buffer runs only its first LENGTH bytes.
    const char* text = "short = 1 long = 2";
    ASSERT_TRUE(CompileScriptBuffer(text, error, 9, nullptr, nullptr));
    EXPECT_EQ(GlobalNumber("short"), 1);
    EXPECT_EQ(GlobalType("long"), "nil");
    EXPECT_TRUE(gRaised.empty());
}

TEST_F(ScriptHostTest, FailuresHandTheMessageBackAndRaiseOneScriptError)
{
    struct Case {
        const char* what;
        bool (*run)(KString& error);
        std::string expectedStart;
    };
    // The position :2: for an error in the first line of the text shows that the function header
    // takes a line of its own. Level 0 in error('boom', 0) keeps Lua from putting a position
    // before the message. A table has no text, so its message is empty.
    const Case cases[] = {
        { "syntax error on a frame script's first line",
          [](KString& error) { return CompileScriptChunk("x = = 1", error, "BtnFE_OnLoad", "FRAME_THIS"); },
          "[string \"?\"]:2:" },
        { "undefined function",
          [](KString& error) { return CallScriptFunctionBool("NoSuchFunction", true, error); },
          "attempt to call a nil value" },
        { "error value that is a table",
          [](KString& error) { return CompileScriptChunk("error({})", error, nullptr, nullptr); }, "" },
        { "run error of a string",
          [](KString& error) { return CompileScriptChunk("error('boom', 0)", error, nullptr, nullptr); }, "boom" },
        { "error value that is a number",
          [](KString& error) { return CompileScriptChunk("error(7, 0)", error, nullptr, nullptr); }, "7" },
    };
    for (const Case& c : cases) {
        gRaised.clear();
        // Old text in the string shows whether a failure overwrites it, above all for the table,
        // whose message is empty.
        KString error("stale");
        EXPECT_FALSE(c.run(error)) << c.what;
        // rfind from position 0 is a test for a prefix; an empty prefix matches everything, so
        // that case gets its own check below.
        EXPECT_EQ(std::string(error.Text()).rfind(c.expectedStart, 0), 0u) << c.what << ": " << error.Text();
        if (c.expectedStart.empty()) {
            EXPECT_TRUE(error.IsEmpty()) << c.what;
        }
        ASSERT_EQ(gRaised.size(), 1u) << c.what;
        EXPECT_EQ(gRaised[0].id, CLGE_ScriptErr);
        EXPECT_EQ(gRaised[0].texts, std::vector<std::string> { error.Text() }) << c.what;
        EXPECT_EQ(lua_gettop(ScriptState), 0) << c.what;
    }
    // The state stays usable.
    Run("after = 1");
    EXPECT_EQ(GlobalNumber("after"), 1);
}

TEST_F(ScriptHostTest, AnErrorInsideAnErrorReportIsHandedBackButNotRaisedAgain)
{
    // A listener that fails every time it hears of a failure.
    static int32_t reports;
    static std::vector<std::string> nestedErrors;
    // Both are static so that the lambda can reach them without a capture, and are therefore reset
    // by hand at each run.
    reports = 0;
    nestedErrors.clear();
    // The listener makes a failing call of its own. Were that failure raised as well, it would
    // call the listener again without end; instead the nested call gets false and the message, and
    // reports stays 1.
    SetScriptEventRaiser([](int32_t id, const EventArg* args, int32_t count) {
        ++reports;
        KString error;
        EXPECT_FALSE(CallScriptFunctionBool("AlsoMissing", false, error));
        nestedErrors.push_back(error.Text());
    });
    KString error;
    EXPECT_FALSE(CallScriptFunctionBool("Missing", false, error));
    EXPECT_EQ(reports, 1);
    ASSERT_EQ(nestedErrors.size(), 1u);
    EXPECT_NE(nestedErrors[0].find("attempt to call a nil value"), std::string::npos);

    // Later failures are reported again.
    EXPECT_FALSE(CallScriptFunctionBool("Missing", false, error));
    EXPECT_EQ(reports, 2);
}

TEST_F(ScriptHostTest, CallsPassTheirValuesAndDropResults)
{
    KString error;
    // CallScriptFunctionBool passes one value, so b is nil and the text is "false,true". The
    // returned 5 must be dropped, or the stack check in TearDown would fail.
    ASSERT_TRUE(CompileScriptChunk("got = tostring(a) .. ',' .. tostring(b == nil) return 5", error, "Two", "a, b"));
    EXPECT_TRUE(CallScriptFunctionBool("Two", false, error));
    ScriptPushGlobal("got");
    EXPECT_STREQ(lua_tostring(ScriptState, -1), "false,true");
    lua_settop(ScriptState, -2);

    int marker = 0;
    ASSERT_TRUE(CompileScriptChunk("same = a == b and type(a) == 'userdata'", error, "Same", "a, b"));
    EXPECT_TRUE(CallScriptFunctionObjects("Same", &marker, &marker, error));
    ScriptPushGlobal("same");
    EXPECT_TRUE(lua_toboolean(ScriptState, -1));
    lua_settop(ScriptState, -2);

    // CallScript expects the function first and its arguments above it in order; 2 is the number
    // of arguments.
    ScriptPushGlobal("Two");
    ScriptPushInt(1);
    ScriptPushString("x");
    EXPECT_TRUE(CallScript(error, 2));
    ScriptPushGlobal("got");
    EXPECT_STREQ(lua_tostring(ScriptState, -1), "1,false");
    lua_settop(ScriptState, -2);
}

TEST(ScriptStateMemory, AStateGivesBackEveryBlockItTook)
{
    struct Count {
        int64_t blocks = 0;
    };
    Count count;
    lua_State* state = lua_newstate(
        [](void* userData, void* block, size_t oldSize, size_t newSize) -> void* {
            auto* c = static_cast<Count*>(userData);
            void* result = ScriptAlloc(nullptr, block, oldSize, newSize);
            // Plus one for a block taken, minus one for a block freed; resizing an existing block
            // changes nothing. A null block of size 0 adds nothing either, because the result is
            // null.
            c->blocks += (block == nullptr && result != nullptr) - (block != nullptr && newSize == 0);
            return result;
        },
        &count);
    ASSERT_NE(state, nullptr);
    luaL_openlibs(state);
    luaL_dostring(state, "t = {} for i = 1, 1000 do t[i] = tostring(i) end");
    EXPECT_GT(count.blocks, 0);
    lua_close(state);
    EXPECT_EQ(count.blocks, 0);

    // The allocator's contract: size 0 frees and answers null.
    void* block = ScriptAlloc(nullptr, nullptr, 0, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(ScriptAlloc(nullptr, block, 16, 0), nullptr);
    EXPECT_EQ(ScriptAlloc(nullptr, nullptr, 0, 0), nullptr);
}

TEST(ScriptStateLifetime, OpeningTwiceKeepsTheStateAndClosingTwiceIsHarmless)
{
    OpenScriptState();
    lua_State* first = ScriptState;
    // A second open must not replace the state, or everything registered in the first would be
    // lost.
    OpenScriptState();
    EXPECT_EQ(ScriptState, first);
    CloseScriptState();
    CloseScriptState();
    EXPECT_EQ(ScriptState, nullptr);

    // Without a state nothing compiles, and nothing is raised.
    KString error;
    EXPECT_FALSE(CompileScriptChunk("x = 1", error, nullptr, nullptr));
}
