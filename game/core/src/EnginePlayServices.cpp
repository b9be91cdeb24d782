#include "EnginePlayServices.h"

#include "ClientState.h"
#include "GameSeams.h"
#include "KGameEngine.h"

namespace {

// The play state's neighbours as the game engine has them.
class GameEngineServices final : public PlayServices {
public:
    KUnit* FindUnit(uint32_t unitId) const override
    {
        KGameEngine* engine = GetGameEngine();
        return engine ? engine->FindUnit(unitId) : nullptr;
    }
    KUnit* SpawnUnit(uint32_t unitId, float x, float y, float z, int32_t pitch, int32_t yaw) override
    {
        KGameEngine* engine = GetGameEngine();
        return engine ? engine->SpawnUnit(unitId, x, y, z, pitch, yaw) : nullptr;
    }
    void RemoveUnit(KUnit* unit) override
    {
        if (KGameEngine* engine = GetGameEngine())
            engine->RemoveUnit(unit);
    }
    void DestroyAllUnits() override
    {
        if (KGameEngine* engine = GetGameEngine())
            engine->DestroyAllUnits();
    }
    void SendLocked(NetMessage& message) override
    {
        if (KGameEngine* engine = GetGameEngine())
            engine->connection.SendLocked(message);
    }
    void FireGameEvent(int32_t id, const EventArg* args, int32_t count) override
    {
        ::FireGameEvent(id, args, count);
    }
    const char* MyUnitName() const override
    {
        KGameEngine* engine = GetGameEngine();
        return engine ? engine->myUnitName.Text() : "";
    }
    void FireUnitUpdate(int32_t propertyIndex, const EventArg* args, int32_t count) override
    {
        ::FireUnitUpdate(propertyIndex, args, count);
    }
};

class GameEngineInterfaceHost final : public InterfaceHost {
public:
    // frameColors at frameColorId; none when the index is outside the list.
    bool CurrentFrameColors(KColor& front, KColor& back) const override
    {
        const KGameEngine* engine = GetGameEngine();
        if (!engine || engine->frameColorId < 0 || engine->frameColorId >= engine->frameColors.Count())
            return false;
        const KChgFrameColor& scheme = engine->frameColors[engine->frameColorId];
        front = scheme.frontGroundColor;
        back = scheme.backGroundColor;
        return true;
    }
    bool UpdateStateCursor() override
    {
        KGameEngine* engine = GetGameEngine();
        return engine && engine->UpdateStateCursor();
    }
    bool InPlayState() const override { return IsClientState(CS_InGame); }
};

} // namespace

InterfaceHost& GetEngineInterfaceHost()
{
    static GameEngineInterfaceHost host;
    return host;
}

PlayServices& GetEnginePlayServices()
{
    static GameEngineServices services;
    return services;
}
