#include "EngineScriptApi.h"

#include "ClientState.h"
#include "KGameEngine.h"

namespace {

const ScriptModule kModules[] = {
    ScriptStubRows(),
};

// A budgeted call counts when it passes, even if a later check stops it.
constexpr int32_t kRequestsPerSecond = 100;

class GameEngineScriptServices final : public ScriptServices {
public:
    bool InClientState(int32_t index) const override
    {
        return IsClientState(index) && GetCurrentClientState();
    }
    bool SpendRequestBudget() override
    {
        KGameEngine* engine = GetGameEngine();
        if (!engine || engine->requestsThisSecond >= kRequestsPerSecond)
            return false;
        ++engine->requestsThisSecond;
        return true;
    }
    void SendLocked(NetMessage& message) override
    {
        if (KGameEngine* engine = GetGameEngine())
            engine->connection.SendLocked(message);
    }
};

} // namespace

std::span<const ScriptModule> ScriptApiModules()
{
    return kModules;
}

ScriptServices& GetEngineScriptServices()
{
    static GameEngineScriptServices services;
    return services;
}
