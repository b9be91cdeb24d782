#include "EngineTableServices.h"

#include "KGameEngine.h"

namespace {

class GameEngineTableServices final : public TableServices {
public:
    const char* MyUnitName() const override
    {
        KGameEngine* engine = GetGameEngine();
        return engine ? engine->myUnitName.Text() : "";
    }
    void SendLocked(NetMessage& message) override
    {
        if (KGameEngine* engine = GetGameEngine())
            engine->connection.SendLocked(message);
    }
};

} // namespace

TableServices& GetEngineTableServices()
{
    static GameEngineTableServices services;
    return services;
}
