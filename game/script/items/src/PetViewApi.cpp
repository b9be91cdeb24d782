// SeePet and TradePet: the pet last inspected (another player's, or one an
// NPC sells) and the pets of a trade, read through the pet readers shared
// with the own pets; Pet.query asks for a pet and Pet.buy buys the viewed
// one from a pet-selling NPC.
#include "PetScriptApi.h"
#include "PetScriptKit.h"

#include "ClientGameEvents.h"
#include "EnumNameTable.h"
#include "KUnit.h"
#include "PlayServices.h"

using namespace pet_script;

namespace {

using SeenPets = PetReaders<ViewedPetSource>;
using TradedPets = PetReaders<TradePetSource>;

/// \name The viewed pet's own fields
struct ViewedPetOffer {
    static const SeePetInfo* Find(const ScriptCall&) { return GetInGameState().viewedPet.get(); }
};

const KArray<PetInfo>& TradePetList()
{
    return GetInGameState().tradePeerPets;
}

/// \name Asking for and buying a pet
// CLGE_PetBuyRes's local codes.
constexpr int32_t kPetBuyNotSeller = 6;
constexpr int32_t kPetBuyNoMoney = 13;
constexpr int32_t kPetBuyNothingViewed = 15;

// The unit the game engine knows by argument 1; null when none.
const KUnit* PetUnitOfArg(const ScriptCall& c)
{
    return CurrentPlayServices().FindUnit(uint32_t(c.i(1)));
}

bool SellsPets(const KUnit& unit)
{
    static const int32_t bit = FindEnumValue("NPCPetOnSell");
    return (uint32_t(unit.GetInt(INPCFlags0 + bit / 32)) >> (bit % 32) & 1) != 0;
}

int PetQueryBody(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KUnit* unit = PetUnitOfArg(c);
    if (!unit)
        return 0;
    Request(SellsPets(*unit) ? 783 : 908).u32(c.i(1)).send();
    return 0;
}

int PetBuyBody(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KUnit* unit = PetUnitOfArg(c);
    if (!unit)
        return 0;
    if (!SellsPets(*unit))
        return c.refuse(CLGE_PetBuyRes, kPetBuyNotSeller);
    const InGameState& play = GetInGameState();
    const SeePetInfo* shown = play.viewedPet.get();
    if (!shown)
        return c.refuse(CLGE_PetBuyRes, kPetBuyNothingViewed);
    if (play.playerUnit && play.GetMoney() < int64_t(shown->price))
        return c.refuse(CLGE_PetBuyRes, kPetBuyNoMoney);
    Request(801).u32(shown->queryTag).send();
    return 0;
}

} // namespace

ScriptModule PetViewScriptRows()
{
    static const ScriptRow rows[] = {
        { "SeePet.getOwnerName", Read<Guarded, ViewedPetOffer, script_rows::Text<&SeePetInfo::ownerName>> },
        { "SeePet.getMoney", Read<Guarded, ViewedPetOffer, Int<&SeePetInfo::price>> },
        { "SeePet.getName", SeenPets::getName },
        { "SeePet.getDispID", SeenPets::getDispID },
        { "SeePet.getProID", SeenPets::getProID },
        { "SeePet.getNeedLvl", SeenPets::getNeedLvl },
        { "SeePet.getPetType", SeenPets::getPetType },
        { "SeePet.getGrade", SeenPets::getGrade },
        { "SeePet.getGradeInfo", SeenPets::getGradeInfo },
        { "SeePet.getDemonState", SeenPets::getDemonState },
        { "SeePet.getTalentGrade", SeenPets::getTalentGrade },
        { "SeePet.getBPInfo", SeenPets::getBPInfo },
        { "SeePet.getBInfo", SeenPets::getBInfo },
        { "SeePet.getTalentInfo", SeenPets::getTalentInfo },
        { "SeePet.getDeriveProp", SeenPets::getDeriveProp },
        { "SeePet.getGrowthInfo", SeenPets::getGrowthInfo },
        { "SeePet.getChangeInfo", SeenPets::getChangeInfo },
        { "SeePet.getSkillNum", SeenPets::getSkillNum },
        { "SeePet.getSkillInfo", SeenPets::getSkillInfo },
        { "SeePet.getSpecialSkillInfo", SeenPets::getSpecialSkillInfo },
        { "TradePet.getNum", Count<Guarded, TradePetList> },
        { "TradePet.getName", TradedPets::getName },
        { "TradePet.getProID", TradedPets::getProID },
        { "TradePet.getPetType", TradedPets::getPetType },
        { "TradePet.getCState", TradedPets::getCState },
        { "TradePet.getDispID", TradedPets::getDispID },
        { "TradePet.getNeedLvl", TradedPets::getNeedLvl },
        { "TradePet.getGrade", TradedPets::getGrade },
        { "TradePet.getGradeInfo", TradedPets::getGradeInfo },
        { "TradePet.getDemonState", TradedPets::getDemonState },
        { "TradePet.getTalentGrade", TradedPets::getTalentGrade },
        { "TradePet.getBPInfo", TradedPets::getBPInfo },
        { "TradePet.getBInfo", TradedPets::getBInfo },
        { "TradePet.getTalentInfo", TradedPets::getTalentInfo },
        { "TradePet.getDeriveProp", TradedPets::getDeriveProp },
        { "TradePet.getGrowthInfo", TradedPets::getGrowthInfo },
        { "TradePet.getChangeInfo", TradedPets::getChangeInfo },
        { "TradePet.getSkillInfo", TradedPets::getSkillInfo },
        { "TradePet.getSpecialSkillInfo", TradedPets::getSpecialSkillInfo },
        { "Pet.query", Body<PetQueryBody> },
        { "Pet.buy", Body<PetBuyBody> },
    };
    return rows;
}
