// State: the state table by state id (no guard, for tooltips), the states
// that lie on the player, and cancelling a removable one.
#include "SkillScriptApi.h"

#include "InGameState.h"
#include "KTexture.h"
#include "ScriptRows.h"
#include "StateTable.h"

using namespace script_rows;

namespace {

constexpr uint16_t kStateCancelMessage = 323;

// A negative id, taken unsigned, lies beyond every slot.
struct StateById {
    static const StateInfo* Find(const ScriptCall& c) { return GetStateInfo(uint32_t(c.i(1))); }
};

struct StateIconName {
    static const char* Get(const StateInfo& state) { return state.icon ? state.icon->name.Text() : ""; }
};

template <class Result>
constexpr lua_CFunction StateRead = Read<NoSteps, StateById, Result>;

const KArray<ActiveStateEntry>& ActiveStates()
{
    return GetInGameState().activeStates;
}

int ActiveStateAt(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ActiveStateEntry* entry = ListAt<ActiveStates, Arg<1>>::Find(c);
    return entry ? c.ret(int32_t(entry->stateId), entry->timeLeft, entry->duration) : 0;
}

// Whether the player carries the state is the server's to decide; only the
// table's removable flag is checked here.
int CancelState(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const uint16_t id = uint16_t(c.i(1));
    const StateInfo* state = GetStateInfo(id);
    if (state && state->can_remove)
        Request(kStateCancelMessage).u16(id).send();
    return 0;
}

} // namespace

ScriptModule StateScriptRows()
{
    static const ScriptRow rows[] = {
        { "State.getName", StateRead<Text<&StateInfo::cl_name>> },
        { "State.getDesc", StateRead<Text<&StateInfo::cl_desc>> },
        { "State.getCatapultType", StateRead<Int<&StateInfo::state_type>> },
        { "State.getImmune", StateRead<Int<&StateInfo::immune>> },
        { "State.getIconName", StateRead<StateIconName> },
        { "State.getType", StateRead<Int<&StateInfo::class_>> },
        { "State.isCancel", StateRead<Bool<&StateInfo::can_remove>> },
        { "State.getProp", StateRead<Bool<&StateInfo::buff>> },
        { "State.getNum", Count<Guarded, ActiveStates> },
        { "State.getInst", Body<ActiveStateAt> },
        { "State.cancel", Body<CancelState> },
    };
    return rows;
}
