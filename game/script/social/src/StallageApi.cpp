// Stallage: the booth the player looks at (its items through the item
// result groups, its pets through the pet readers over the booth source),
// the booths seen, the player's own offered slots, and the booth requests.
// Only leaveBooth and closeBooth change the play state here.
#include "MarketMailScriptApi.h"

#include "GoodsItemSource.h"
#include "ItemScriptKit.h"
#include "KUnit.h"
#include "LevelTables.h"
#include "PetScriptKit.h"

#include <bit>

using namespace item_script;
using pet_script::BoothPetSource;
using pet_script::PetReaders;

namespace {

// Bag slots that a booth may offer.
constexpr int32_t kBoothBagSlots = 150;

using BoothPets = PetReaders<BoothPetSource>;

// The accessors are functions so that the rows can name them as template arguments and the play
// state is fetched at each call.
const KArray<BoothInfo>& BoothsSeen()
{
    return GetInGameState().booths;
}
// What the shown booth offers; the player's own offers are kept apart, in myBoothItems and
// myBoothPets.
const KArray<StallItemInfo>& BoothItems()
{
    return GetInGameState().stallItems;
}
const KArray<StallPetInfo>& BoothPetList()
{
    return GetInGameState().stallPets;
}
// The player's own pet offers, counted by getMySellPetNum and searched by MyPetStateBody.
const KArray<BoothSlotEntry>& MyBoothPets()
{
    return GetInGameState().myBoothPets;
}
// Hands the whole play state to the getMyStallageDesc row, which reads the booth title and
// description straight from it.
const InGameState& BoothPlay()
{
    return GetInGameState();
}

// The shown booth's item in the booth slot of argument 1.
struct BoothItemSource {
    static const StallItemInfo* Find(const ScriptCall& c)
    {
        const InGameState& play = GetInGameState();
        // The search gives a position in stallItems, negative when the slot holds no offer. The
        // pointer made from it leads into that array and is good until the array changes, as when
        // LeaveBoothBody empties it.
        const int32_t at = play.FindStallItem(uint8_t(c.i(1)));
        return at >= 0 ? &play.stallItems[at] : nullptr;
    }
};
using BoothItem = goods_rows::ItemOf<BoothItemSource>;

// The shown booth's pet offer with the booth id of argument 1.
struct BoothPetOffer {
    // Gives the offer, which carries the price, whereas BoothPetSource gives the pet's own record.
    // The id is a 32-bit number here, not a byte-sized slot.
    static const StallPetInfo* Find(const ScriptCall& c)
    {
        const InGameState& play = GetInGameState();
        const int32_t at = play.FindStallPet(uint32_t(c.i(1)));
        return at >= 0 ? &play.stallPets[at] : nullptr;
    }
};

int BoothStateBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* player = GetInGameState().playerUnit;
    // Without a player unit there is no answer at all, which a script can tell from a false.
    return player ? c.ret(player->HasStateFlag(USF_Booth)) : 0;
}

int CurBoothInfoBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    InGameState& play = GetInGameState();
    // The title comes from the record in the list of booths, the description from the play state.
    // Both the owner id and the list entry are needed, so an owner whose booth is not listed
    // answers nothing.
    const BoothInfo* booth = play.FindBooth(uint32_t(play.boothOwnerId));
    if (!booth)
        return 0;
    return c.ret(int32_t(booth->ownerId), booth->title, play.boothDesc);
}

int ItemSlotCheckBody(ScriptCall& c)
{
    // An empty slot answers false; a failed guard answers nothing.
    return c.need(Need::Guard) ? c.ret(BoothItemSource::Find(c) != nullptr) : 0;
}

int PetSlotCheckBody(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(BoothPetOffer::Find(c) != nullptr) : 0;
}

int CurSlotStateBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t slot = c.i(1);
    // Tested before the slot is narrowed to a byte: 256 would otherwise become slot 0 and answer
    // for the wrong one. Slots 0 to 149 pass.
    if (slot < 0 || slot >= kBoothBagSlots)
        return 0;
    const InGameState& play = GetInGameState();
    const int32_t at = play.FindBoothItemSlot(uint8_t(slot));
    // A slot that is not offered answers a lone false; an offered one answers true, then the kind
    // of price and the price. Scripts should test the first value before using the others.
    if (at < 0)
        return c.ret(false);
    const BoothSlotEntry& entry = play.myBoothItems[at];
    return c.ret(true, int32_t(entry.priceKind), int32_t(entry.price));
}

int CurPetSlotStateBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    const int32_t at = play.FindBoothPetSlot(uint8_t(c.i(1)));
    if (at < 0)
        return c.ret(false);
    const BoothSlotEntry& entry = play.myBoothPets[at];
    // Same form as the item slot's answer, except that the pet's value stands between the true and
    // the price kind.
    return c.ret(true, int32_t(entry.petValue), int32_t(entry.priceKind), int32_t(entry.price));
}

int MyPetStateBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t value = c.i(1);
    // Searches by the pet's value rather than by booth slot, so a script can ask about a pet
    // without knowing where it is offered. The first match settles it.
    for (const BoothSlotEntry& entry : MyBoothPets())
        if (entry.petValue == value)
            return c.ret(true);
    return c.ret(false);
}

// Booth slot, instance id, then the item description with int durabilities.
int BoothItemInfoBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const StallItemInfo* offer = BoothItemSource::Find(c);
    if (!offer)
        return 0;
    // The answer is pushed in two parts, and the sum of both counts is what the script receives.
    // Leaving out the first count would drop the slot and instance id, since Lua takes the
    // returned number of values from the top of the stack.
    const int head = c.ret(offer->boothSlot, int32_t(offer->item.instId));
    return head + PushItemDescription(c, offer->item, DurabilityAs::Int);
}

// The 23 values of the booth pet's record.
int BoothPetInfoBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const PetInfo* found = BoothPetSource::Find(c);
    // The record is used through a reference from here on, so the null test must stay ahead of it.
    if (!found)
        return 0;
    const PetInfo& p = *found;
    // The first five attributes go out, as values 4 to 8.
    const float* a = p.attributes;
    // Scripts read these by position, so the order must hold, including changeC ahead of changeB.
    // Value 14 is not from the record: it is looked up for the pet's level and stands right after
    // the pet's own exp.
    return c.ret(p.name, int32_t(p.slotId), p.bValue, a[0], a[1], a[2], a[3], a[4], int32_t(p.savvy),
                 int32_t(p.needLevel), int32_t(p.level), p.growth, p.exp, float(GetPetLevelExp(p.level)), p.hp,
                 p.hpMax, p.mp, p.mpMax, p.loyalty, int32_t(p.changeA), int32_t(p.changeC), int32_t(p.changeB),
                 int32_t(p.intelligence));
}

int CloseBoothBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    InGameState& play = GetInGameState();
    if (!play.playerUnit)
        return 0;
    // The player's unit id doubles as the owner id under which the own booth is listed.
    const uint32_t own = play.playerUnit->unitId;
    // The booth leaves the local list at once, without waiting for the server. The request goes
    // out even when no such booth was listed.
    if (play.FindBooth(own))
        play.RemoveBooth(own);
    Request(1449).send();
    return 0;
}

// Local only: it forgets the booth being looked at and sends no request. The list of booths seen
// and the player's own offers stay as they are.
int LeaveBoothBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    InGameState& play = GetInGameState();
    play.boothDesc.Clear();
    play.boothTitle.Clear();
    // Marks that no booth is shown; getCurStallageInfo looks the booth up by this id.
    play.boothOwnerId = -1;
    // With both lists empty, the item and pet checks answer false and the counts 0, so nothing of
    // the old booth shows through before the next one arrives.
    play.stallItems.Empty();
    play.stallPets.Empty();
    return 0;
}

} // namespace

// In the Send rows the field types set each message's layout: buyItem writes a 32-bit value, a
// byte, two 32-bit values, a byte and a 32-bit value. Changing one type moves all the fields
// behind it.
ScriptModule StallageScriptRows()
{
    // Static, so the rows are built once and stay in place after the return.
    static const ScriptRow rows[] = {
        { "Stallage.getMyBoothState", Body<BoothStateBody> },
        { "Stallage.getCurStallageInfo", Body<CurBoothInfoBody> },
        { "Stallage.getMyStallageDesc", Read<Guarded, Whole<BoothPlay>, script_rows::Text<&PetModel::boothTitle>,
                                             script_rows::Text<&PetModel::boothDesc>> },
        { "Stallage.getStallageNum", Count<Guarded, BoothsSeen> },
        { "Stallage.getStallageInfo", Read<Guarded, ListAt<BoothsSeen, Arg<1>>, Int<&BoothInfo::ownerId>,
                                           script_rows::Text<&BoothInfo::title>> },
        { "Stallage.CheckSItemSlot", Body<ItemSlotCheckBody> },
        { "Stallage.CheckSPetSlot", Body<PetSlotCheckBody> },
        { "Stallage.getCurSlotState", Body<CurSlotStateBody> },
        { "Stallage.getMySellPetNum", Count<Guarded, MyBoothPets> },
        { "Stallage.getCurPetSlotState", Body<CurPetSlotStateBody> },
        { "Stallage.checkMyPetState", Body<MyPetStateBody> },
        { "Stallage.getSItemNum", Count<Guarded, BoothItems> },
        { "Stallage.getSItemInfo", Body<BoothItemInfoBody> },
        { "Stallage.getRandEffInfo", ReadRandEffect<Guarded, BoothItem, Arg<2>, ListLimit::CountedBy> },
        { "Stallage.getETInfo", ReadEmbedEntry<Guarded, BoothItem, Arg<2>> },
        { "Stallage.getSItemRTime", Read<Guarded, BoothItem, item_script::Trunc<&ItemInstance::timeValue>,
                                         Int<&ItemInstance::expireTime>, Int<&ItemInstance::expireTimeRaw>> },
        { "Stallage.getItemTMagic", Read<Guarded, BoothItem, Int<&ItemInstance::magic>, Int<&ItemInstance::tMagicId>,
                                         FloatBits<&ItemInstance::tMagicValue>> },
        { "Stallage.getSItemPrice", Read<Guarded, BoothItemSource, Int<&StallItemInfo::priceKind>,
                                         Int<&StallItemInfo::price>> },
        { "Stallage.getSPetNum", Count<Guarded, BoothPetList> },
        { "Stallage.getSPetInfo", Body<BoothPetInfoBody> },
        { "Stallage.getSPetTalentInfo", BoothPets::getTalentInfo },
        { "Stallage.getSPetprofId", BoothPets::getProID },
        { "Stallage.getSPetDispId", BoothPets::getDispID },
        { "Stallage.getSPetType", BoothPets::getPetType },
        { "Stallage.getSGrowthInfo", BoothPets::getGrowthInfo },
        { "Stallage.getGrade", BoothPets::getGrade },
        { "Stallage.getGradeInfo", BoothPets::getGradeInfo },
        { "Stallage.getDeriveProp", BoothPets::getDeriveProp },
        { "Stallage.getTalentGrade", BoothPets::getTalentGrade },
        { "Stallage.getDemonState", BoothPets::getDemonState },
        { "Stallage.getSPetSkillMaxNum", BoothPets::getSkillMaxNum },
        { "Stallage.getSPetSkillInfo", BoothPets::getSkillDetail },
        { "Stallage.getSSpecialPetSkillMaxNum", BoothPets::getSpecialSkillMaxNum },
        { "Stallage.getSSpecialPetSkillInfo", BoothPets::getSpecialSkillDetail },
        { "Stallage.getSPetPrice", Read<Guarded, BoothPetOffer, Int<&StallPetInfo::priceKind>,
                                        Int<&StallPetInfo::price>> },
        { "Stallage.openBooth", Send<Guarded, 120, Str<Arg<1>>> },
        { "Stallage.chgBoothTitle", Send<Guarded, 871, Str<Arg<1>>> },
        { "Stallage.chgBoothDesc", Send<Guarded, 844, Str<Arg<1>>> },
        { "Stallage.addItem", Send<Guarded, 1241, script_rows::U8<Arg<1>>, script_rows::U8<Arg<2>>, script_rows::U32<Arg<3>>> },
        { "Stallage.addPet", Send<Guarded, 1427, script_rows::U8<Arg<1>>, script_rows::U8<Arg<2>>, script_rows::U32<Arg<3>>> },
        { "Stallage.removeItem", Send<Guarded, 194, script_rows::U8<Arg<1>>> },
        { "Stallage.removePet", Send<Guarded, 720, script_rows::U8<Arg<1>>> },
        { "Stallage.query", Send<Guarded, 1155, script_rows::U32<Arg<1>>> },
        { "Stallage.buyItem", Send<Guarded, 288, script_rows::U32<Arg<1>>, script_rows::U8<Arg<2>>, script_rows::U32<Arg<3>>,
                                   script_rows::U32<Arg<4>>, script_rows::U8<Arg<5>>, script_rows::U32<Arg<6>>> },
        { "Stallage.buyPet", Send<Guarded, 8, script_rows::U32<Arg<1>>, script_rows::U8<Arg<2>>, script_rows::U8<Arg<3>>,
                                  script_rows::U8<Arg<4>>, script_rows::U32<Arg<5>>> },
        { "Stallage.sendMessage", Send<Guarded, 588, script_rows::U32<Arg<1>>, Str<Arg<2>>> },
        { "Stallage.closeBooth", Body<CloseBoothBody> },
        { "Stallage.leaveBooth", Body<LeaveBoothBody> },
    };
    return rows;
}
