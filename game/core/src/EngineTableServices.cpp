#include "EngineTableServices.h"

#include "ClientState.h"
#include "InGameState.h"
#include "KGameEngine.h"

namespace {

// The play state as the tables ask for it: learned skills by the guid's low
// 16 bits, and the server's names of the flagged NPCs.
class PlayStateForTables final : public TablePlayState {
public:
    const SkillInfo* FindLearnedSkill(int32_t guid) const override
    {
        const LearnedSkillEntry* entry = GetInGameState().FindLearnedSkill(uint16_t(guid));
        return entry ? entry->skill : nullptr;
    }
    KMap<uint32_t, EntryInfo>& NpcNameMap() override { return GetInGameState().unitNameRecords; }
};

class GameEngineTableServices final : public TableServices {
public:
    TablePlayState* CurrentPlayState() const override
    {
        static PlayStateForTables playState;
        return IsClientState(CS_InGame) ? &playState : nullptr;
    }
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
