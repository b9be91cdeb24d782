// The character selection's messages that the play state shares.

#include "ClientStates.h"
#include "FrontEndLists.h"
#include "GameSeams.h"

namespace {

// Where the change of line goes on once the chosen line is ready.
constexpr int32_t kLineReadyStep = 6;

void ApplyLineSelected(const NoFields&)
{
    if (IsClientState(CS_SelectChar)) {
        LineChangePending = false;
        FireGameEvent(CLGE_LoginSelLineOk, nullptr, 0);
    } else {
        SetChangeLineStep(kLineReadyStep);
    }
}

using WorldListUpdate = wire::Counted<uint32_t, WorldEntry>;

void ApplyWorldListUpdate(const WorldListUpdate& message)
{
    WorldList.Empty();
    for (const WorldEntry& world : message.items) {
        if (world.wPort != 0 && !world.worldIP.IsEmpty())
            WorldList.Push(world);
    }
    FireGameEvent(CLGE_LoginGetServerList, nullptr, 0);
}

void ApplyClearLineChangeTicket(const NoFields&)
{
    LineChangeTicket = 0;
}

const MessageBinding kBindings[] = {
    Bind<ApplyLineSelected>(614),
    Bind<ApplyWorldListUpdate>(1171),
    Bind<ApplyClearLineChangeTicket>(1380),
};

} // namespace

std::span<const MessageBinding> SelectCharBindings()
{
    return kBindings;
}

void SelectCharState::RegisterHandlers()
{
    const HandlerFeature features[] = { { "character selection", SelectCharBindings() } };
    RegisterBindings(messageHandlers, features, 0);
}
