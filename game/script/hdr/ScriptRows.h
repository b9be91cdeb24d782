#pragma once
// Declared shapes of script functions. Most game-side functions are one of
// a few shapes: answer constants, send one request from their arguments,
// count a list, or read one record of the model. Rather than write each
// body, a row names its shape, and a template turns it into its own C
// function (distinct pointers, readable backtraces):
//
//     const ScriptRow kRows[] = {
//         { "Arena33.create", Send<NoSteps, 191, Str<Arg<1>>> },
//         { "Arena55.apply", Send<NoSteps, 284, U32<Arg<1>>> },
//         { "Guild.getBuildNum", Const<NoSteps, 20> },
//         { "Arena33.getMemberNum", Count<Guarded, Members> },
//         { "Arena33.getMemberInfo", Read<Guarded, ListAt<Members, Arg<1>>,
//                                         Text<&ArenaMemberInfo::name>, Int<&ArenaMemberInfo::value>> },
//         { "Arena.getArenaRank", Body<ArenaRank> },
//     };
//
// Steps<...> lists the row's checks in the row's own order (Budget, Guard,
// any Need); the first failure returns nothing. The fields of Send are the
// request's fields in order, each over a value source (Arg<n>, Lit<v>, Own,
// Model<fn>); integers keep their low bytes, an absent text writes 00 00.
// Read answers nothing when its source finds no record (an index outside the
// list, negative included). Body<fn> is the escape hatch for algorithms:
// a plain int fn(ScriptCall&) over the same helpers, unit-tested directly.
//
// Two rows of one shape and one argument list would share one C function;
// CheckScriptApi reports that unless the manifest makes them aliases.

#include "ScriptApi.h"
#include "ScriptCall.h"

#include <cstdint>

namespace script_rows {

/// \name Steps
inline constexpr Need Budget = Need::Budget;
inline constexpr Need Guard = Need::Guard;

template <Need... Needs>
struct Steps {
    static bool Pass() { return (Check(Needs) && ...); }
};
using NoSteps = Steps<>;
using Guarded = Steps<Guard>;
using Budgeted = Steps<Budget>;

/// \name Value sources
// Argument n by position, read as the field or result wants it.
template <int32_t N>
struct Arg {
    static int64_t Int(const ScriptCall& c) { return c.i(N); }
    static int64_t Int64(const ScriptCall& c) { return c.i64(N); }
    static float Float(const ScriptCall& c) { return c.f(N); }
    static KString Text(const ScriptCall& c) { return c.s(N); }
};

// A fixed value.
template <int64_t V>
struct Lit {
    static int64_t Int(const ScriptCall&) { return V; }
    static int64_t Int64(const ScriptCall&) { return V; }
    static float Float(const ScriptCall&) { return float(V); }
};

// The player character's name.
struct Own {
    static KString Text(const ScriptCall&) { return CurrentScriptServices().MyUnitName(); }
};

// A value of the model: Fn() answers an integer or a text.
template <auto Fn>
struct Model {
    static int64_t Int(const ScriptCall&) { return int64_t(Fn()); }
    static int64_t Int64(const ScriptCall&) { return int64_t(Fn()); }
    static float Float(const ScriptCall&) { return float(Fn()); }
    static KString Text(const ScriptCall&) { return KString(Fn()); }
};

/// \name Request fields
template <class Source>
struct U8 {
    static void Put(Request& r, const ScriptCall& c) { r.u8(Source::Int(c)); }
};
template <class Source>
struct U16 {
    static void Put(Request& r, const ScriptCall& c) { r.u16(Source::Int(c)); }
};
template <class Source>
struct U32 {
    static void Put(Request& r, const ScriptCall& c) { r.u32(Source::Int(c)); }
};
template <class Source>
struct U64 {
    static void Put(Request& r, const ScriptCall& c) { r.u64(Source::Int64(c)); }
};
template <class Source>
struct F32 {
    static void Put(Request& r, const ScriptCall& c) { r.f32(Source::Float(c)); }
};
template <class Source>
struct Str {
    static void Put(Request& r, const ScriptCall& c) { r.str(Source::Text(c)); }
};

/// \name Record sources: Find(c) answers a pointer to the record, or null
// Entry Index of the list that ListFn() answers (a KArray or anything with
// Count() and operator[]).
template <auto ListFn, class Index>
struct ListAt {
    static auto Find(const ScriptCall& c)
    {
        const auto& list = ListFn();
        const int64_t index = Index::Int(c);
        return index >= 0 && index < list.Count() ? &list[int32_t(index)] : nullptr;
    }
};

// The one record that RecordFn() answers.
template <auto RecordFn>
struct Whole {
    static auto Find(const ScriptCall&) { return &RecordFn(); }
};

/// \name Results: projections of a record
template <auto Member>
struct Int {
    // Wider values keep their low 32 bits.
    template <class R>
    static int32_t Get(const R& r) { return int32_t(r.*Member); }
};
template <auto Member>
struct I64 {
    template <class R>
    static int64_t Get(const R& r) { return int64_t(r.*Member); }
};
template <auto Member>
struct Num {
    template <class R>
    static float Get(const R& r) { return float(r.*Member); }
};
template <auto Member>
struct Bool {
    template <class R>
    static bool Get(const R& r) { return r.*Member != 0; }
};
template <auto Member>
struct Text {
    template <class R>
    static const KString& Get(const R& r) { return r.*Member; }
};
// The record itself (a list of texts or numbers).
struct Self {
    template <class R>
    static const R& Get(const R& r) { return r; }
};

/// \name Shapes
template <class StepList, auto... Values>
int Const(lua_State* state) noexcept
{
    const ScriptCall c(state);
    if (!StepList::Pass())
        return 0;
    return c.ret(Values...);
}

template <class StepList, uint16_t Id, class... Fields>
int Send(lua_State* state) noexcept
{
    const ScriptCall c(state);
    if (!StepList::Pass())
        return 0;
    Request request(Id);
    (Fields::Put(request, c), ...);
    request.send();
    return 0;
}

template <class StepList, auto ListFn>
int Count(lua_State* state) noexcept
{
    const ScriptCall c(state);
    if (!StepList::Pass())
        return 0;
    return c.ret(int32_t(ListFn().Count()));
}

template <class StepList, class Source, class... Results>
int Read(lua_State* state) noexcept
{
    const ScriptCall c(state);
    if (!StepList::Pass())
        return 0;
    const auto* record = Source::Find(c);
    if (!record)
        return 0;
    return c.ret(Results::Get(*record)...);
}

template <int (*Fn)(ScriptCall&)>
int Body(lua_State* state) noexcept
{
    ScriptCall c(state);
    return Fn(c);
}

} // namespace script_rows
