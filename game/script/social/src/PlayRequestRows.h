#pragma once
// Rows whose request the play state builds and checks itself (its request
// operations need the player's unit, test the party or the duel, and may
// refuse): the row makes its own steps, reads its arguments and hands them
// over. Each operation instantiates its own C function.

#include "InGameState.h"
#include "ScriptRows.h"

namespace play_request_rows {

using NamedOp = void (InGameState::*)(const char*);
using PlainOp = void (InGameState::*)();
using ValueOp = void (InGameState::*)(int32_t);

// The requests' usual steps.
using BudgetedInPlay = script_rows::Steps<script_rows::Budget, script_rows::Guard>;

// Argument 1 as a name (absent is empty).
template <class StepList, NamedOp Op>
int NamedPlayRequest(ScriptCall& c)
{
    if (!StepList::Pass())
        return 0;
    const KString name = c.s(1);
    (GetInGameState().*Op)(name.Text());
    return 0;
}

template <class StepList, PlainOp Op>
int PlayRequest(ScriptCall& c)
{
    if (StepList::Pass())
        (GetInGameState().*Op)();
    return 0;
}

// Argument 1 as an integer; outside Low..High nothing is asked.
template <class StepList, ValueOp Op, int32_t Low, int32_t High>
int RangedPlayRequest(ScriptCall& c)
{
    if (!StepList::Pass())
        return 0;
    const int32_t value = c.i(1);
    if (value >= Low && value <= High)
        (GetInGameState().*Op)(value);
    return 0;
}

} // namespace play_request_rows
