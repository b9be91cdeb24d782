// Math: number conversion and formatting, and integer arithmetic that
// answers 0 rather than trap on a divisor of 0.
#include "SystemScriptApi.h"

#include "KMath.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

#include <cmath>
#include <cstdio>

using namespace script_rows;

namespace {

// More decimals than this would only print digits a float does not hold.
constexpr int32_t kMaxToFloatDecimals = 20;

int ToInt(ScriptCall& c)
{
    return c.ret(TruncI32(c.f(1)));
}

int ToFloat(ScriptCall& c)
{
    int32_t decimals = c.i(2);
    decimals = decimals < 0 ? 0 : decimals > kMaxToFloatDecimals ? kMaxToFloatDecimals : decimals;
    char text[1024];
    snprintf(text, sizeof(text), "%.*f", int(decimals), double(c.f(1)));
    return c.ret(static_cast<const char*>(text));
}

int ToPer(ScriptCall& c)
{
    const float percent = c.f(1) * 100.0f;
    const int32_t decimals = c.i(2);
    char text[1024];
    snprintf(text, sizeof(text), "%.*f%%", decimals >= 1 && decimals <= 3 ? int(decimals) : 0, double(percent));
    return c.ret(static_cast<const char*>(text));
}

int Mod(ScriptCall& c)
{
    return c.ret(ScriptMod(c.i(1), c.i(2)));
}

int Div(ScriptCall& c)
{
    return c.ret(ScriptDiv(c.i(1), c.i(2)));
}

int ModMoney(ScriptCall& c)
{
    return c.ret(ScriptMod64(c.i64(1), c.i64(2)));
}

// The quotient's low 32 bits, as a signed value.
int DivMoney(ScriptCall& c)
{
    return c.ret(int32_t(uint32_t(uint64_t(ScriptDiv64(c.i64(1), c.i64(2))))));
}

// The minimum stays itself, as the machine's negation leaves it.
int Abs(ScriptCall& c)
{
    const int32_t a = c.i(1);
    return c.ret(a < 0 ? int32_t(0u - uint32_t(a)) : a);
}

int Rand(ScriptCall& c)
{
    return c.ret(FRand());
}

int Sin(ScriptCall& c)
{
    return c.ret(float(std::sin(double(c.f(1)))));
}

int Cos(ScriptCall& c)
{
    return c.ret(float(std::cos(double(c.f(1)))));
}

int Pow(ScriptCall& c)
{
    return c.ret(float(std::pow(double(c.f(1)), double(c.f(2)))));
}

} // namespace

ScriptModule MathScriptRows()
{
    static const ScriptRow rows[] = {
        { "Math.toInt", Body<ToInt> },
        { "Math.toPer", Body<ToPer> },
        { "Math.toFloat", Body<ToFloat> },
        { "Math.mod", Body<Mod> },
        { "Math.div", Body<Div> },
        { "Math.mod_money", Body<ModMoney> },
        { "Math.div_money", Body<DivMoney> },
        { "Math.abs", Body<Abs> },
        { "Math.rand", Body<Rand> },
        { "Math.sin", Body<Sin> },
        { "Math.cos", Body<Cos> },
        { "Math.pow", Body<Pow> },
    };
    return rows;
}
