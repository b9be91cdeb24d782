// The declared row shapes, the shared request budget and the do-nothing
// functions, through the script harness and its case files.
#include "ScriptCases.h"
#include "ScriptRows.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace script_rows;

namespace {

// Builds rows under the table T from the row templates and checks them through a ScriptHarness.
// The rows get their data from gList, gOne and gModelValue by way of List, One and ModelValue; a
// case file fills these through Given, which is handed over as a hook together with Reset. The
// later tests drive the harness directly and compare h.sent, h.budgetCount and h.budgetClock after
// calls and ticks.
struct Record {
    int32_t id { 0 };
    KString name;
    int64_t big { 0 };
    float f { 0 };
    uint8_t flag { 0 };
};

} // namespace

K_RELOCATABLE(Record);

namespace {

KArray<Record> gList;
Record gOne;
int32_t gModelValue = 0;

// Answers a reference, so a row sees the records present at the time of the call, not those at the
// time kRows was built.
const KArray<Record>& List()
{
    return gList;
}

const Record& One()
{
    return gOne;
}

int32_t ModelValue()
{
    return gModelValue;
}

int Echo(ScriptCall& c)
{
    return c.ret(c.i(1), c.b(2), c.s(3), c.f(4), c.i64(5));
}

const ScriptRow kRows[] = {
    { "T.const", Const<NoSteps, 20, 7> },
    { "T.constPlay", Const<Guarded, 1> },
    { "T.send", Send<NoSteps, 300, U8<Arg<1>>, U16<Arg<2>>, U32<Arg<3>>, U64<Arg<4>>, F32<Arg<5>>, Str<Arg<6>>,
                     Str<Own>, U8<Lit<9>>, U16<Model<ModelValue>>> },
    { "T.budgetGuard", Send<Steps<Budget, Guard>, 1> },
    { "T.guardBudget", Send<Steps<Guard, Budget>, 2> },
    { "T.budget", Send<Budgeted, 3> },
    { "T.count", Count<Guarded, List> },
    { "T.read", Read<NoSteps, ListAt<List, Arg<1>>, Int<&Record::id>, Text<&Record::name>, I64<&Record::big>,
                     Num<&Record::f>, Bool<&Record::flag>> },
    { "T.one", Read<NoSteps, Whole<One>, Int<&Record::big>, Text<&Record::name>> },
    { "T.echo", Body<Echo> },
};

bool Given(const std::string& words)
{
    std::istringstream in(words);
    std::string what, name;
    Record record;
    // The flag is read as a long long because extracting into a uint8_t would take one character,
    // '1' as 49.
    long long id = 0, big = 0, flag = 0;
    in >> what >> id >> name >> big >> record.f >> flag;
    record.id = int32_t(id);
    // "-" stands for an empty name, which >> could not read as a word of its own.
    record.name = KString(name == "-" ? "" : name.c_str());
    record.big = big;
    record.flag = uint8_t(flag);
    if (what == "record")
        gList.Push(record);
    else if (what == "one")
        gOne = record;
    else if (what == "model")
        gModelValue = int32_t(id);
    else
        return false;
    // A line such as "model 7" ends after the number, so the later fields fail to parse; that is
    // fine for model and an error for the other kinds.
    return !in.fail() || what == "model";
}

void Reset()
{
    gList.Empty();
    gOne = Record {};
    gModelValue = 0;
}

class ScriptRowsTest : public ::testing::Test {
protected:
    void TearDown() override { Reset(); }

    ScriptHarness h { kRows, ScriptStubRows() };
    ScriptCaseHooks hooks { Reset, Given };
};

TEST_F(ScriptRowsTest, KitCasesHold)
{
    EXPECT_EQ(RunScriptCases(h, ScriptCaseFile("kit.txt"), hooks), Results {});
}

TEST_F(ScriptRowsTest, StubCasesHold)
{
    EXPECT_EQ(RunScriptCases(h, ScriptCaseFile("stubs.txt"), hooks), Results {});
}

TEST_F(ScriptRowsTest, EveryStubIsPinnedByACase)
{
    EXPECT_EQ(RowsWithoutACase({ ScriptCaseFile("stubs.txt") }, { ScriptStubRows() }), Results {});
}

TEST_F(ScriptRowsTest, DistinctRowsAreDistinctFunctions)
{
    std::set<lua_CFunction> functions;
    for (const ScriptRow& row : kRows)
        functions.insert(row.function);
    // A set keeps one entry per address, so two rows with the same function would make it smaller
    // than the table.
    EXPECT_EQ(functions.size(), std::size(kRows));
}

// The 101st counted call of a window answers nothing and sends nothing,
// whichever budgeted row makes it: the count is shared.
TEST_F(ScriptRowsTest, TheHundredAndFirstBudgetedCallOfAWindowDoesNothing)
{
    h.setState(4);
    EXPECT_EQ(h.lua("for i = 1, 60 do T.budget() end for i = 1, 40 do T.guardBudget() end"), Results {});
    EXPECT_EQ(h.sent.size(), 100u);
    for (const char* row : { "T.budget", "T.guardBudget", "T.budgetGuard" }) {
        h.clear();
        EXPECT_EQ(h.lua(std::string("return ") + row + "()"), Results {}) << row;
        EXPECT_EQ(h.sent, Results {}) << row;
    }
    EXPECT_EQ(h.budgetCount, 100);

    // One frame of 2.5 s opens one new window and leaves 1.5 s on the clock,
    // so the next frame opens another.
    h.tick(2.5f);
    EXPECT_EQ(h.budgetCount, 0);
    EXPECT_FLOAT_EQ(h.budgetClock, 1.5f);
    h.lua("T.budget() T.budget()");
    EXPECT_EQ(h.budgetCount, 2);
    h.tick(0.01f);
    EXPECT_EQ(h.budgetCount, 0);
    EXPECT_NEAR(h.budgetClock, 0.51f, 1e-6);
    h.tick(0.49f);
    EXPECT_EQ(h.budgetCount, 0);
    // Raises the count to 1, so that a window opened by the next tick would show as 0.
    h.lua("T.budget()");
    h.tick(0.0f);   // exactly one second is not past it
    EXPECT_EQ(h.budgetCount, 1);
}

// Budget first spends the budget outside play; guard first does not.
TEST_F(ScriptRowsTest, TheOrderOfBudgetAndGuardDecidesWhatIsSpent)
{
    h.setState(1);
    h.lua("for i = 1, 30 do T.guardBudget() end");
    EXPECT_EQ(h.budgetCount, 0);
    // The guard refuses each of these calls, but only after the budget step has counted it.
    h.lua("for i = 1, 100 do T.budgetGuard() end");
    EXPECT_EQ(h.budgetCount, 100);
    EXPECT_EQ(h.sent, Results {});

    h.setState(4);
    EXPECT_EQ(h.lua("T.guardBudget() T.budgetGuard() T.budget()"), Results {});
    EXPECT_EQ(h.sent, Results {});
    // The count is still 100 from the calls outside play; more than one second on the clock opens
    // a new window.
    h.tick(1.5f);
    h.lua("T.guardBudget() T.budgetGuard()");
    EXPECT_EQ(h.sent, (Results { "02 00", "01 00" }));
}

TEST_F(ScriptRowsTest, ABudgetedCallOutsideAnyEngineStillCounts)
{
    int32_t count = 99;
    // The count is changed through the reference: 99 becomes 100 and passes, while at 100 the call
    // fails and leaves it.
    EXPECT_TRUE(TakeRequestBudget(count));
    EXPECT_EQ(count, 100);
    EXPECT_FALSE(TakeRequestBudget(count));
    EXPECT_EQ(count, 100);
}

} // namespace
