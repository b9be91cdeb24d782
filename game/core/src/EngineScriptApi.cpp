/*
 * Collects the rows of script functions from the script modules into one list and gives those
 * functions their way to the client state, the request budget, the player's name and the
 * connection. ScriptApiModules exposes the list without copying it, and GetEngineScriptServices
 * hands out the single services object. The services keep no data and ask for the engine on each
 * call that needs it.
 */
#include "EngineScriptApi.h"

#include "ActorViewerScriptApi.h"
#include "ClientState.h"
#include "CollectionScriptApi.h"
#include "FrameScriptApi.h"
#include "GrowthScriptApi.h"
#include "GuildScriptApi.h"
#include "ItemScriptApi.h"
#include "ItemTemplateScriptApi.h"
#include "KGameEngine.h"
#include "MallScriptApi.h"
#include "MapScriptApi.h"
#include "MarketMailScriptApi.h"
#include "PartyScriptApi.h"
#include "ProgressScriptApi.h"
#include "PetScriptApi.h"
#include "QuestScriptApi.h"
#include "ServerFeatureScriptApi.h"
#include "SkillScriptApi.h"
#include "SocialScriptApi.h"
#include "SpiritTalismanScriptApi.h"
#include "SystemScriptApi.h"
#include "UnitGuideScriptApi.h"
#include "UnitScriptApi.h"

namespace {

// The functions are called once, when this array is initialised at program start, so none of them
// may depend on globals that another source file sets up at start-up. A new group of script
// functions is reachable through ScriptApiModules only after its rows are added here.
const ScriptModule kModules[] = {
    ScriptStubRows(),
    ArenaScriptRows(),
    FriendScriptRows(),
    ChatScriptRows(),
    RelationScriptRows(),
    MarriageScriptRows(),
    PartyScriptRows(),
    DuelScriptRows(),
    GameInstScriptRows(),
    GuildScriptRows(),
    GuildManageScriptRows(),
    GuildBuildScriptRows(),
    GuildBattleScriptRows(),
    SystemPlayScriptRows(),
    SystemClientScriptRows(),
    MathScriptRows(),
    ControlScriptRows(),
    SelectCharScriptRows(),
    LoginScriptRows(),
    FrameTreeScriptRows(),
    FrameGeometryScriptRows(),
    FrameLooksScriptRows(),
    TTextFrameScriptRows(),
    EditBoxScriptRows(),
    MapFrameScriptRows(),
    UnitFrameScriptRows(),
    ActorViewerScriptRows(),
    ItemSlotScriptRows(),
    GameTestScriptRows(),
    SkillScriptRows(),
    ProfessionScriptRows(),
    TitleScriptRows(),
    StateScriptRows(),
    WingsScriptRows(),
    VipStarScriptRows(),
    ShortCutRewardScriptRows(),
    PracticeScriptRows(),
    CardScriptRows(),
    AchievementScriptRows(),
    ViewedPlayerScriptRows(),
    MountScriptRows(),
    MagicCardScriptRows(),
    ItemInstScriptRows(),
    RobeScriptRows(),
    PetEquipScriptRows(),
    ItemSetScriptRows(),
    ItemTemplateScriptRows(),
    BagTradeScriptRows(),
    GuildStoreScriptRows(),
    SoulDisassemblyScriptRows(),
    PetScriptRows(),
    PetViewScriptRows(),
    PetServiceScriptRows(),
    SpiritScriptRows(),
    TalismanScriptRows(),
    WestElementScriptRows(),
    QuestScriptRows(),
    ExchangeScriptRows(),
    ClockCardScriptRows(),
    ExamAccountScriptRows(),
    PassWordScriptRows(),
    ActivityScriptRows(),
    XuanShangScriptRows(),
    SelBeautScriptRows(),
    MallScriptRows(),
    CreditTradeScriptRows(),
    LotteryScriptRows(),
    PrizeBoxScriptRows(),
    RankingScriptRows(),
    CampScriptRows(),
    ReputationScriptRows(),
    UnitInfoScriptRows(),
    AutoPathScriptRows(),
    GuideScriptRows(),
    MarketScriptRows(),
    StallageScriptRows(),
    MailScriptRows(),
    LootScriptRows(),
};

class GameEngineScriptServices final : public ScriptServices {
public:
    bool InClientState(int32_t index) const override
    {
        // The index must match and a state object must exist, so scripts get false while no state
        // is current.
        return IsClientState(index) && GetCurrentClientState();
    }
    bool SpendRequestBudget() override
    {
        KGameEngine* engine = GetGameEngine();
        // With no engine the request is refused, so a script sends nothing that could not go out
        // anyway.
        return engine && TakeRequestBudget(engine->requestsThisSecond);
    }
    const KString& MyUnitName() const override
    {
        // A reference is returned, so the fallback below has to be the base class's string: a
        // temporary empty one would be gone before the caller could read it.
        if (KGameEngine* engine = GetGameEngine())
            return engine->myUnitName;
        return ScriptServices::MyUnitName();
    }
    void SendLocked(NetMessage& message) override
    {
        // With no engine the message is dropped without any sign to the caller.
        if (KGameEngine* engine = GetGameEngine())
            engine->connection.SendLocked(message);
    }
};

} // namespace

std::span<const ScriptModule> ScriptApiModules()
{
    // The span takes its length from the array, so no separate count needs to be kept up to date.
    // It stays valid for the whole run.
    return kModules;
}

ScriptServices& GetEngineScriptServices()
{
    static GameEngineScriptServices services;
    return services;
}
