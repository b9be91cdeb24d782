// The kit of the script functions: arguments and results, the checks in a
// row's own order, the exact bytes of a request and the refusal event.
#include "ScriptCall.h"
#include "ScriptHost.h"
#include "ScriptNumbers.h"
#include "ScriptTestEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Runs small C functions from Lua chunks and compares their results, requests and events with
// exact expected values. The fixture opens the shared ScriptState, installs its own
// ScriptTestEngine as the services and routes events to RecordCallEvent. A test registers
// functions in the table T, calls them through Run, then looks at engine.sent, engine.spent and
// gCallRaised for the side effects. The number tests at the end need neither state nor engine.
struct CallRaised {
    int32_t id;
    std::vector<int32_t> types;
    std::string text;
};
std::vector<CallRaised> gCallRaised;

void RecordCallEvent(int32_t id, const EventArg* args, int32_t count)
{
    CallRaised raised { id, {}, "" };
    for (int32_t i = 0; i < count; ++i) {
        raised.types.push_back(args[i].type);
        // Text is copied into the record, so it stays readable after the raiser's argument array
        // is gone; other types leave only their type number.
        if (args[i].type == EventArg::String)
            raised.text += args[i].value.s;
    }
    gCallRaised.push_back(raised);
}

class ScriptCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OpenScriptState();
        InstallScriptServices(&engine);
        SetScriptEventRaiser(RecordCallEvent);
        gCallRaised.clear();
    }
    void TearDown() override
    {
        // engine is a member of the fixture, so its installed pointer must be withdrawn before the
        // fixture is destroyed.
        SetScriptEventRaiser(nullptr);
        InstallScriptServices(nullptr);
        CloseScriptState();
    }

    // Runs the chunk and answers its results as text, "nil" for nil.
    std::vector<std::string> Run(const char* chunk)
    {
        const int top = lua_gettop(ScriptState);
        EXPECT_EQ(luaL_loadstring(ScriptState, chunk), 0) << chunk;
        EXPECT_EQ(lua_pcall(ScriptState, 0, LUA_MULTRET, 0), 0) << chunk;
        std::vector<std::string> results;
        for (int i = top + 1; i <= lua_gettop(ScriptState); ++i) {
            // lua_tostring answers null for nil, light userdata and booleans, and a std::string
            // cannot be built from null, so these are sorted out first. A chunk must not return a
            // table or a function, which would reach the last branch.
            if (lua_isnil(ScriptState, i))
                results.push_back("nil");
            else if (lua_type(ScriptState, i) == LUA_TLIGHTUSERDATA)
                results.push_back("object");
            else if (lua_isboolean(ScriptState, i))
                results.push_back(lua_toboolean(ScriptState, i) ? "true" : "false");
            else
                results.push_back(lua_tostring(ScriptState, i));
        }
        lua_settop(ScriptState, top);
        return results;
    }

    ScriptTestEngine engine;
};

int CallEcho(lua_State* state) noexcept
{
    ScriptCall c(state);
    return c.ret(c.i(1), c.b(2), c.s(3), c.f(4), c.i64(5), c.count());
}

TEST_F(ScriptCallTest, ArgumentsReadByPositionWithoutRaising)
{
    RegisterScriptFunction(CallEcho, "echo", "T");
    using Results = std::vector<std::string>;
    EXPECT_EQ(Run("return T.echo('12', 0, 7, '2.5', 2^40)"), (Results { "12", "true", "7", "2.5", "1099511627776", "5" }));
    // -2.9 loses its fraction, the empty string is true, nil as text comes back empty, and a table
    // or 'x' reads as the number 0.
    EXPECT_EQ(Run("return T.echo(-2.9, '', nil, {}, 'x')"), (Results { "-2", "true", "", "0", "0", "5" }));
    // Positions 4 and 5 were not passed and read as 0, while count() still answers 3.
    EXPECT_EQ(Run("return T.echo({}, nil, {})"), (Results { "0", "false", "", "0", "0", "3" }));
    EXPECT_EQ(Run("return T.echo(0/0)"), (Results { "-2147483648", "false", "", "0", "0", "1" }));
    // 2^31 is one more than an int32_t can hold and becomes INT32_MIN, as NaN does above.
    EXPECT_EQ(Run("return T.echo(2^31, false)"), (Results { "-2147483648", "false", "", "0", "0", "2" }));
}

int PushResults(lua_State* state) noexcept
{
    ScriptCall c(state);
    const char* none = nullptr;
    const int* noObject = nullptr;
    static int object;
    return c.ret(none, KString(), noObject, &object, int64_t(1) << 40, 1.5f, 0.1, true);
}

int PushNothing(lua_State* state) noexcept
{
    return ScriptCall(state).ret();
}

TEST_F(ScriptCallTest, ResultsCountWhatTheyPushAndNeverPushNilForText)
{
    RegisterScriptFunction(PushResults, "results", "T");
    RegisterScriptFunction(PushNothing, "nothing", "T");
    using List = std::vector<std::string>;
    EXPECT_EQ(Run("return T.results()"), (List { "", "", "nil", "object", "1099511627776", "1.5", "0.1", "true" }));
    EXPECT_EQ(Run("return select('#', T.nothing())"), (List { "0" }));
}

int BudgetThenPlay(lua_State* state) noexcept
{
    ScriptCall c(state);
    // A check runs only if the one before it passed, so here a unit of budget is gone even when
    // Play then fails.
    if (!c.need(Need::Budget, Need::Play))
        return 0;
    Request(7).send();
    return c.ret(1);
}

int PlayThenBudget(lua_State* state) noexcept
{
    ScriptCall c(state);
    if (!c.need(Need::Play, Need::Budget))
        return 0;
    Request(7).send();
    return c.ret(1);
}

TEST_F(ScriptCallTest, ChecksRunInTheRowsOrderAndStopAtTheFirstFailure)
{
    RegisterScriptFunction(BudgetThenPlay, "budgetFirst", "T");
    RegisterScriptFunction(PlayThenBudget, "playFirst", "T");
    using List = std::vector<std::string>;

    // Outside play, budget first spends it; play first does not.
    engine.state = 2;
    EXPECT_EQ(Run("return T.budgetFirst()"), List {});
    EXPECT_EQ(engine.spent, 1);
    EXPECT_EQ(Run("return T.playFirst()"), List {});
    EXPECT_EQ(engine.spent, 1);
    EXPECT_TRUE(engine.sent.empty());

    engine.state = 4;
    EXPECT_EQ(Run("return T.playFirst()"), List { "1" });
    EXPECT_EQ(engine.spent, 2);
    // The 101st counted call in the window answers nothing.
    engine.spent = 99;
    EXPECT_EQ(Run("return T.budgetFirst()"), List { "1" });
    EXPECT_EQ(Run("return T.budgetFirst()"), List {});
    EXPECT_EQ(Run("return T.playFirst()"), List {});
    // One request came from playFirst right after the switch to state 4, the other from the call
    // that took the count from 99 to 100.
    EXPECT_EQ(engine.sent.size(), 2u);
    EXPECT_EQ(engine.spent, 100);
}

TEST_F(ScriptCallTest, RequestsWriteTheirFieldsInOrderKeepingTheLowBytes)
{
    struct Case {
        void (*send)();
        const char* bytes;
    };
    // A request starts with its 16-bit id, low byte first: 284 is 0x011C, hence 1C 01. Wider
    // values lose their high bytes, so 300 (0x12C) as u8 leaves 2C. Text is a 16-bit length and
    // the bytes without a terminator, so null and empty text both give 00 00.
    Case cases[] = {
        { [] { Request(191).str("ab").send(); }, "BF 00 02 00 61 62" },
        { [] { Request(284).u32(12).send(); }, "1C 01 0C 00 00 00" },
        { [] { Request(1).u8(300).send(); }, "01 00 2C" },
        { [] { Request(1).u8(-1).u16(-2).send(); }, "01 00 FF FE FF" },
        { [] { Request(1).u16(0x12345).send(); }, "01 00 45 23" },
        { [] { Request(1).u32(-1).send(); }, "01 00 FF FF FF FF" },
        { [] { Request(1).u64(int64_t(1) << 40).send(); }, "01 00 00 00 00 00 00 01 00 00" },
        { [] { Request(1).f32(1.0f).send(); }, "01 00 00 00 80 3F" },
        { [] { Request(1).str(nullptr).str(KString()).send(); }, "01 00 00 00 00 00" },
        { [] { Request(22).u16(7).u32(9).send(); }, "16 00 07 00 09 00 00 00" },
    };
    for (const Case& c : cases) {
        engine.sent.clear();
        c.send();
        EXPECT_EQ(engine.sent, std::vector<std::string> { c.bytes });
    }
}

TEST_F(ScriptCallTest, WithoutAnEngineNothingIsSentAndNoStateIsCurrent)
{
    InstallScriptServices(nullptr);
    EXPECT_FALSE(Check(Need::Play));
    EXPECT_FALSE(Check(Need::State(0)));
    EXPECT_TRUE(Check(Need::Budget));
    Request(5).u8(1).send();
    EXPECT_TRUE(engine.sent.empty());
}

int Refuses(lua_State* state) noexcept
{
    ScriptCall c(state);
    // The C++ type of each value picks its EventArg type, which is why the integers are written
    // with explicit widths.
    return c.refuse(600, int32_t(1), 2.0f, true, "name", int64_t(5));
}

TEST_F(ScriptCallTest, ARefusalRaisesItsEventAndAnswersNothing)
{
    RegisterScriptFunction(Refuses, "refuses", "T");
    EXPECT_EQ(Run("return select('#', T.refuses())"), std::vector<std::string> { "0" });
    ASSERT_EQ(gCallRaised.size(), 1u);
    EXPECT_EQ(gCallRaised[0].id, 600);
    EXPECT_EQ(gCallRaised[0].types, (std::vector<int32_t> { EventArg::Int, EventArg::Float, EventArg::Bool,
                                                        EventArg::String, EventArg::Int64 }));
    EXPECT_EQ(gCallRaised[0].text, "name");
    EXPECT_TRUE(engine.sent.empty());
}

// Halves round upward, toward positive infinity: 2.5 gives 3 but -2.5 gives -2. NaN and values
// beyond int32_t give INT32_MIN.
TEST(ScriptNumbers, NarrowingAndRoundingAsThe32BitClient)
{
    EXPECT_EQ(RoundToInt(2.5), 3);
    EXPECT_EQ(RoundToInt(-2.5), -2);
    EXPECT_EQ(RoundToInt(-2.6), -3);
    EXPECT_EQ(RoundToInt(NAN), INT32_MIN);
    EXPECT_EQ(RoundToInt(3e9), INT32_MIN);
    EXPECT_EQ(Low8(300), 44);
    EXPECT_EQ(Low16(-1), 0xFFFF);
    EXPECT_EQ(Low32(int64_t(1) << 32 | 7), 7u);
    EXPECT_EQ(Sx16(0xFFFF), -1);
    // Only the low 16 bits count: 0x18000 leaves 0x8000, whose sign bit makes it -32768.
    EXPECT_EQ(Sx16(0x18000), -32768);
    EXPECT_EQ(PowInt(2.0, 10), 1024.0);
    EXPECT_EQ(PowInt(2.0, -2), 0.25);
    EXPECT_EQ(PowInt(5.0, 0), 1.0);
    EXPECT_EQ(PowInt(-3.0, 3), -27.0);
    // INT32_MIN has no positive counterpart in int32_t, so the exponent cannot simply be negated
    // in that type; the true power is too small for a double and gives 0.
    EXPECT_EQ(PowInt(2.0, INT32_MIN), 0.0);
}

} // namespace
