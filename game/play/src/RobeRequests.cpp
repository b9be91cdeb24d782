// The requests of the robe services, the spirit (demon soul) services, the
// pet equipment and the pet enhancement. Like the item services they check
// what the client can know (the slots, the item table, the robe and spirit
// records, the fee against the money) before they send, so that the
// interface can tell the player why at once.

#include "RequestKit.h"

#include "ItemServiceKit.h"

#include "DemonSoulTables.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "ListHelpers.h"
#include "ProfessionTables.h"

#include <bit>
#include <cmath>

namespace {

// The sockets a robe offers at most, and those of a spirit.
constexpr int32_t kRobeSocketCount = 4;
constexpr int32_t kSoulSocketCount = 4;
// A robe's enhancement stops here.
constexpr int32_t kRobeTopLevel = 9;
// Bless EX works below this enhancement of a robe or star level of a spirit.
constexpr int32_t kRobeBlessExLimit = 15;

/// \name The spirit services' flat fees
constexpr int64_t kSoulLevelUpFee = 10000;
constexpr int64_t kSoulEmbedFee = 30000;
constexpr int64_t kSoulEmbedClearFee = 200000;
constexpr int64_t kSoulGrowthFee = 50000;
constexpr int64_t kSoulSignFee = 50000;

/// CLGE_NeedHigherLvlStone's reasons.
enum StoneLevelRefusal : int32_t {
    kLowSoulEmbedStone = 0,
    kLowSoulSignStone = 3,
    kLowRobeIdentifyStone = 5,
    kLowSoulAuxiliaryStone = 8,
    kLowSoulRemoveStone = 9,
};

/// CLGE_PetEquipSwapAck's reasons.
enum PetSwapRefusal : int32_t {
    kPetSwapNoPets = 1,
    kPetSwapNotPetEquip = 2,
    kPetSwapChangeTooLow = 3,
    kPetSwapWrongPosition = 4,
    kPetSwapLevelTooHigh = 8,
    kPetSwapInBooth = 9,
    kPetSwapKindWearsNothing = 10,
};

/// CLGE_PetEquipUpLvl's reasons.
enum PetQualityRefusal : int32_t {
    kQualityNotPetEquip = 2,
    kQualityTimed = 3,
    kQualityTooWorn = 4,
    kQualityTooFewStones = 5,
};
// The wear the quality service still takes on.
constexpr int32_t kQualityWornLimit = 10;
// The pet equipment positions repeat every five slots.
constexpr int32_t kPetEquipPositions = 5;

// The item in a carried bag slot; null outside them.
const ItemInstance* CarriedItem(const InGameState& play, int32_t slot)
{
    return InCarriedBags(slot) ? play.ItemAt(slot) : nullptr;
}

// The robe's item record, when the robe NPC is there and the player has a
// robe with one; null otherwise.
const ItemInfo* RobeService(const InGameState& play)
{
    // A result other than null also means play.robes is set, which the robe requests rely on when
    // they read robes without a check of their own.
    if (ServiceNpcId(play, NPCRobes) == 0 || !play.robes || play.robes->robeId == 0)
        return nullptr;
    return GetItemInfo(play.robes->robeId);
}

// The stone in a robe socket 0..3 and its record; null for an empty socket
// or one without a record.
const ItemInfo* RobeSocketStone(const InGameState& play, int32_t socket)
{
    // Reads play.robes unchecked, so RobeService must have succeeded first. The range test comes
    // before the index because the socket arrives straight from the caller.
    if (socket < 0 || socket >= kRobeSocketCount || play.robes->stones[socket] == 0)
        return nullptr;
    return GetItemInfo(play.robes->stones[socket]);
}

bool IsBlessStone(const ItemInfo& info)
{
    return info.subclass == kSvcBless || info.subclass == kSvcBlessEx;
}

// The spirit of the index when the spirit NPC is there; null otherwise.
const DemonSoulRecord* SoulService(const InGameState& play, int32_t soul)
{
    if (soul < 0 || soul >= kDemonSoulCount || ServiceNpcId(play, NPCSpirit) == 0)
        return nullptr;
    return &play.demonSouls[soul];
}

// The lowest stone level the spirit services take for the spirit: the
// demon soul level table keys it by the spirit's type.
int32_t SoulStoneLevel(const DemonSoulRecord& soul)
{
    return GetDemonSoulSpiritLevel(soul.type);
}

// The bless stone's checks of the robe and spirit level-ups; true when it
// may go with the level-up. lowestLevel: the bless level asked for; strict:
// it holds for a bless of level 1 too (spirits); blessExHigh: the robe or
// spirit is raised too far for Bless EX.
bool RobeBlessFits(const InGameState& play, int32_t bless, int32_t lowestLevel, bool strict, bool blessExHigh)
{
    const ItemInfo* info = ServiceInfo(CarriedItem(play, bless));
    if (!info)
        return Refuse(CLGE_ItemLevelUpFailed, int32_t(kLevelUpBadSlot));
    if (!IsBlessStone(*info))
        return Refuse(CLGE_ItemLevelUpFailed, int32_t(kLevelUpNotBless));
    // A robe's bless of level 1 suits any robe; a spirit's must reach the level.
    const bool tooLow = strict ? info->level < lowestLevel : info->level > 1 && info->level < lowestLevel;
    // With a robe of item level 5, a bless of level 1 or 5 passes and one of level 3 is refused.
    // For a spirit whose lowest level is 5, level 1 is refused as well.
    if (tooLow)
        return Refuse(CLGE_ItemLevelUpFailed, int32_t(kLevelUpBlessTooLow));
    if (info->subclass == kSvcBlessEx && blessExHigh)
        return Refuse(CLGE_ItemLevelUpFailed, int32_t(kLevelUpBlessExTooHigh));
    return true;
}

// Durability as the server counts it: the nearest integer, halves up.
int32_t RoundedWear(float value)
{
    const double rounded = std::floor(double(value) + 0.5);
    // The bounds are tested while the value is still a double, as casting one that int32_t cannot
    // hold is undefined. NaN fails both comparisons and gives 0.
    return rounded > -2147483649.0 && rounded < 2147483648.0 ? int32_t(rounded) : 0;
}

// 1 up to item level 11, 4 for 12 and 13, 7 from 14.
int32_t PetEquipGrade(int32_t itemLevel)
{
    if (itemLevel < 12)
        return 1;
    return itemLevel < 14 ? 4 : 7;
}

} // namespace

// The request ends silently when the robe service, the player or the stone's record is missing; a
// stone of the wrong kind or too low a level is reported. The money is asked last, so a player
// with an unfit stone hears about the stone first.
void InGameState::RequestRobesIdentify(int32_t stone)
{
    const ItemInfo* robe = RobeService(*this);
    const ItemInfo* info = ServiceInfo(ItemAt(stone));
    if (!robe || !PresentPlayer(*this) || !info)
        return;
    if (info->subclass != kSvcIdentify)
        return (void)Refuse(CLGE_ItemNotIdentifyItem);
    if (info->level < robe->level)
        return (void)Refuse(CLGE_NeedHigherLvlStone, int32_t(kLowRobeIdentifyStone));
    if (!HasMoneyFor(*this, GetRobesIRFee()))
        return;
    SendToServiceNpc(*this, NPCRobes, 543, U8 { stone });
}

// The item record's level sets the lowest stone level, while robes->level is the enhancement being
// raised. The two are compared with different limits and must not be swapped.
void InGameState::RequestRobesUpLevel(int32_t stone, int32_t bless)
{
    const ItemInfo* robe = RobeService(*this);
    const ItemInstance* levelStone = CarriedItem(*this, stone);
    if (!robe || !PresentPlayer(*this) || !levelStone)
        return;
    const ItemInfo* info = ServiceInfo(levelStone);
    if (!info || info->subclass != kSvcLevelUp)
        return RefuseLevelUp(kLevelUpWrongStone);
    if (info->level < robe->level)
        return RefuseLevelUp(kLevelUpStoneTooLow);
    if (!HasMoneyFor(*this, GetRobesURFee()) || robes->level > kRobeTopLevel)
        return;
    // Slot 0 means no bless stone and skips its checks. The false makes the lenient rule for robes
    // apply, under which a bless of level 1 fits.
    if (bless != 0 && !RobeBlessFits(*this, bless, robe->level, false, robes->level >= kRobeBlessExLimit))
        return;
    SendToServiceNpc(*this, NPCRobes, 453, U8 { stone }, U8 { SlotOrNone(bless) });
}

void InGameState::RequestRobesEmbed(int32_t stone, int32_t auxiliary)
{
    const ItemInfo* robe = RobeService(*this);
    const ItemInfo* info = ServiceInfo(CarriedItem(*this, stone));
    // A robe takes stones with an int_para above 0; RequestDemonSoulEmbed turns exactly those
    // away.
    if (!robe || !info || info->subclass != kSvcEmbed || info->int_para <= 0)
        return;
    if (auxiliary != 0) {
        const ItemInfo* helper = ServiceInfo(ItemAt(auxiliary));
        if (!helper)
            return;
        if (helper->subclass != kSvcEmbedStone)
            return (void)Refuse(CLGE_ItemNotEmbedStoneType);
    }
    if (info->embed_slots.IndexOf(1) < 0)
        return (void)Refuse(CLGE_StoneCannontEmbedItem);
    // The smaller of the two counts keeps the index within 0..3: a record with 6 sockets has 4
    // looked at, one with 2 only its first 2. A record with none finds no open socket and is
    // refused.
    const int32_t sockets = robe->max_sockets < kRobeSocketCount ? robe->max_sockets : kRobeSocketCount;
    bool open = false;
    for (int32_t socket = 0; socket < sockets; ++socket)
        open = open || robes->stones[socket] == 0;
    if (!open)
        return (void)Refuse(CLGE_RobesEmbedFail, 0);
    if (!HasMoneyFor(*this, GetRobesERFee(stone)))
        return;
    SendToServiceNpc(*this, NPCRobes, 1024, U8 { stone }, U8 { SlotOrNone(auxiliary) });
}

// Apart from the money, each failed check ends the request without an event. The removing stone
// must be at least the level of the stone in the socket: level 4 removes a level 4 stone, level 3
// does not.
void InGameState::RequestRobesClearEmbed(int32_t socket, int32_t auxiliary)
{
    if (!RobeService(*this))
        return;
    const ItemInfo* stone = RobeSocketStone(*this, socket);
    const ItemInfo* helper = ServiceInfo(CarriedItem(*this, auxiliary));
    if (!stone || !helper || helper->subclass != kSvcRemoveEmbed || helper->level < stone->level)
        return;
    if (!HasMoneyFor(*this, GetRobesCERFee(socket)))
        return;
    SendToServiceNpc(*this, NPCRobes, 1294, U8 { socket }, U8 { auxiliary });
}

void InGameState::RequestActiveEmbedRobesStone(int32_t stone, int32_t socket)
{
    const ItemInstance* activator = CarriedItem(*this, stone);
    if (!RobeService(*this) || !activator || !RobeSocketStone(*this, socket))
        return;
    if (robes->embedRecords.IsEmpty())
        return (void)Refuse(CLGE_EmbedActiveAck, int32_t(kActiveNoRecords));
    const bool recorded =
        findIndex(robes->embedRecords, [&](const EmbedTimesEntry& entry) { return entry.kind == socket; }) >= 0;
    if (!recorded)
        Raise(CLGE_EmbedActiveAck, int32_t(kActiveNoRecordForSocket));
    const ItemInfo* info = ServiceInfo(activator);
    if (!info)
        return;
    // Tested ahead of the kind, so a stone that is wrong in both ways is reported as one without
    // power.
    if (info->int_para <= 0)
        return (void)Refuse(CLGE_EmbedActiveAck, int32_t(kActiveStoneWithoutPower));
    if (info->subclass != kSvcEmbedActive)
        return (void)Refuse(CLGE_EmbedActiveAck, int32_t(kActiveWrongStone));
    if (!HasMoneyFor(*this, GetRobesActiveRFee(socket)))
        return;
    SendToServiceNpc(*this, NPCRobes, 48, U8 { stone }, U8 { socket });
}

void InGameState::RequestRobesSign(int32_t stone, const char* name)
{
    // The sign stone may also lie in slot 130.
    if (!RobeService(*this) || !PresentPlayer(*this) || stone < kFirstServiceSlot || stone > kEndOfCarriedSlots)
        return;
    if (!HasMoneyFor(*this, GetRobesSRFee()) || !PassesSignNameRules(name))
        return;
    SendToServiceNpc(*this, NPCRobes, 1105, U8 { stone }, Text { name });
}

void InGameState::RequestDemonSoulLevelUp(int32_t soul, int32_t stone, int32_t bless)
{
    // An index outside the spirits ends silently here. Left to SoulService it would come back as
    // null and be reported as a bad slot below.
    if (soul < 0 || soul >= kDemonSoulCount)
        return;
    const DemonSoulRecord* spirit = SoulService(*this, soul);
    const ItemInstance* levelStone = CarriedItem(*this, stone);
    if (!PresentPlayer(*this) || bless >= kEndOfCarriedSlots || !spirit || !levelStone)
        return RefuseLevelUp(kLevelUpBadSlot);
    if (!HasMoneyFor(*this, kSoulLevelUpFee))
        return;
    const ItemInfo* info = ServiceInfo(levelStone);
    if (!info)
        return RefuseLevelUp(kLevelUpBadSlot);
    // Stone and bless are both measured against the level that goes with the spirit's type, where
    // a robe uses the level of its item record.
    const int32_t lowest = SoulStoneLevel(*spirit);
    if (info->level < lowest)
        return RefuseLevelUp(kLevelUpStoneTooLow);
    // The true applies the level rule to a bless of level 1 too, and value3 takes the place of a
    // robe's enhancement: Bless EX passes at 14 and is refused at 15.
    if (bless != 0 && !RobeBlessFits(*this, bless, lowest, true, spirit->value3 >= kRobeBlessExLimit))
        return;
    // Two kinds of stone raise a spirit, one a robe. As the kind is tested last, a wrong stone
    // that is also too low is reported as too low.
    if (info->subclass != kSvcLevelUp && info->subclass != kSvcCurLevelUp)
        return RefuseLevelUp(kLevelUpWrongStone);
    SendToServiceNpc(*this, NPCSpirit, 551, U8 { soul }, U8 { stone }, U8 { SlotOrNone(bless) });
}

void InGameState::RequestDemonSoulEmbed(int32_t soul, int32_t stone, int32_t auxiliary)
{
    const DemonSoulRecord* spirit = SoulService(*this, soul);
    if (!spirit || !InCarriedBags(stone) || !InCarriedBags(auxiliary))
        return;
    if (!HasMoneyFor(*this, kSoulEmbedFee))
        return;
    bool open = false;
    for (uint16_t embed : spirit->embeds)
        open = open || embed == 0;
    if (!open)
        return (void)Refuse(CLGE_ItemSocketNullCannotEmbed, soul);
    const ItemInfo* info = ServiceInfo(ItemAt(stone));
    // The stone's embed_subclass list must name kSvcSpirit; its own subclass is a separate test
    // after the level, though both failures raise the same event.
    if (!info || info->embed_subclass.IndexOf(kSvcSpirit) < 0)
        return (void)Refuse(CLGE_ItemNotEmbedType);
    if (info->level < SoulStoneLevel(*spirit))
        return (void)Refuse(CLGE_NeedHigherLvlStone, int32_t(kLowSoulEmbedStone));
    if (info->subclass != kSvcEmbed)
        return (void)Refuse(CLGE_ItemNotEmbedType);
    if (info->int_para > 0)
        return;
    const ItemInfo* helper = ServiceInfo(ItemAt(auxiliary));
    if (!helper)
        return;
    if (helper->subclass != kSvcEmbedStone)
        return (void)Refuse(CLGE_ItemNotEmbedStoneType);
    // The auxiliary is measured against the stone, not the spirit: if the spirit asks for level 3
    // and the stone is level 5, an auxiliary of level 4 is refused.
    if (helper->level < info->level)
        return (void)Refuse(CLGE_NeedHigherLvlStone, int32_t(kLowSoulAuxiliaryStone));
    SendToServiceNpc(*this, NPCSpirit, 592, U8 { soul }, U8 { stone }, U8 { auxiliary });
}

void InGameState::RequestDemonSoulEmbedClear(int32_t soul, int32_t socket, int32_t auxiliary)
{
    const DemonSoulRecord* spirit = SoulService(*this, soul);
    if (!spirit || socket < 0 || socket >= kSoulSocketCount || spirit->embeds[socket] == 0)
        return;
    const ItemInfo* stone = GetItemInfo(spirit->embeds[socket]);
    const ItemInfo* helper = ServiceInfo(CarriedItem(*this, auxiliary));
    if (!stone || !helper)
        return;
    // The level comes before the kind, so an unrelated item of too low a level raises this event,
    // while one of sufficient level but the wrong kind ends silently below.
    if (helper->level < stone->level)
        return (void)Refuse(CLGE_NeedHigherLvlStone, int32_t(kLowSoulRemoveStone));
    if (helper->subclass != kSvcRemoveEmbed || !HasMoneyFor(*this, kSoulEmbedClearFee))
        return;
    SendToServiceNpc(*this, NPCSpirit, 826, U8 { soul }, U8 { socket }, U8 { auxiliary });
}

void InGameState::RequestDemonSoulRefurbishGrowth(int32_t soul, int32_t slot)
{
    // The fee is checked ahead of the item, so the money refusal wins over the one for a wrong
    // kind.
    if (!SoulService(*this, soul) || !InCarriedBags(slot) || !HasMoneyFor(*this, kSoulGrowthFee))
        return;
    const ItemInfo* info = ServiceInfo(ItemAt(slot));
    if (!info)
        return;
    if (info->subclass != kSvcSpiritGrowth)
        return (void)Refuse(CLGE_ItemNotSpiritGrowthType);
    SendToServiceNpc(*this, NPCSpirit, 909, U8 { soul }, U8 { slot });
}

void InGameState::RequestDemonSoulSign(int32_t soul, int32_t stone, const char* name)
{
    const DemonSoulRecord* spirit = SoulService(*this, soul);
    if (!spirit || !PresentPlayer(*this) || !InCarriedBags(stone))
        return;
    // The name is checked in two steps around the stone: its form here, and the entry names only
    // once the stone has passed.
    if (!HasMoneyFor(*this, kSoulSignFee) || !PassesSignNameForm(name))
        return;
    const ItemInfo* info = ServiceInfo(ItemAt(stone));
    if (!info)
        return;
    if (info->level < SoulStoneLevel(*spirit))
        return (void)Refuse(CLGE_NeedHigherLvlStone, int32_t(kLowSoulSignStone));
    if (!AvoidsEntryNames(name))
        return;
    SendToServiceNpc(*this, NPCSpirit, 85, U8 { soul }, U8 { stone }, Text { name });
}

void InGameState::RequestPetEquipSwap(int32_t slot, int32_t equipSlot, int32_t pet)
{
    const KUnit* player = PresentPlayer(*this);
    if (!player || player->HasPStateFlag(UPSF_CanNotUseItem) || player->HasPStateFlag(UPSF_Trusteeship))
        return;
    if (player->HasStateFlag(USF_Booth))
        return (void)Refuse(CLGE_PetEquipSwapAck, int32_t(kPetSwapInBooth));
    const bool validEquipSlot = equipSlot >= 0 && equipSlot < kPetEquipSlotCount;
    const ItemInstance* item = InCarriedBags(slot) ? ItemAt(slot) : nullptr;
    const bool worn = validEquipSlot && petEquipSlots[equipSlot];
    // One side must hold something: an item in the bag to put on, or a worn one to take off. If
    // both do, the checks below look at the bag's item.
    if (!InCarriedBags(slot) || (!item && !worn))
        return;
    if (pets.IsEmpty())
        return (void)Refuse(CLGE_PetEquipSwapAck, int32_t(kPetSwapNoPets), "");
    if (!validEquipSlot || !IsValidPetIndex(pet))
        return;
    // Taking the pet's item back into an empty bag slot needs no checks.
    if (item) {
        const ItemInfo* info = ServiceInfo(item);
        if (!info)
            return;
        const PetInfo& wearer = pets[pet];
        // A missing row or a level of 0 both mean that this kind of pet wears nothing; otherwise
        // lvl is the highest item level it can wear.
        const PetProEquipLvlInfo* kind = FindPetProEquipLvlInfo(wearer.proId);
        if (!kind || kind->lvl == 0)
            return (void)Refuse(CLGE_PetEquipSwapAck, int32_t(kPetSwapKindWearsNothing));
        if (kind->lvl < info->level)
            return (void)Refuse(CLGE_PetEquipSwapAck, int32_t(kPetSwapLevelTooHigh), wearer.name);
        if (info->subclass != kSvcPetEquip)
            return (void)Refuse(CLGE_PetEquipSwapAck, int32_t(kPetSwapNotPetEquip), wearer.name);
        // Equip slot 7 gives 7 % 5 = 2, so the item must list position 2 among its slots, just as
        // for equip slot 2.
        if (info->slots.IndexOf(equipSlot % kPetEquipPositions) < 0)
            return (void)Refuse(CLGE_PetEquipSwapAck, int32_t(kPetSwapWrongPosition), wearer.name);
        // An item of level 13 has grade 4: a pet with changeB 3 is refused and one with 4 passes.
        if (wearer.changeB < PetEquipGrade(info->level))
            return (void)Refuse(CLGE_PetEquipSwapAck, int32_t(kPetSwapChangeTooLow), wearer.name);
    }
    // The pet's index serves only the checks above and is not part of the message. The request
    // goes without a service NPC.
    SendFields(646, U8 { slot }, U8 { equipSlot });
}

void InGameState::RequestPetEquipQualityUp(int32_t slot)
{
    const ItemInstance* item = CarriedItem(*this, slot);
    const ItemInfo* info = ServiceInfo(item);
    if (!PresentPlayer(*this) || !info || ServiceNpcId(*this, NPCPetQualityUp) == 0)
        return;
    if (info->subclass != kSvcPetEquip)
        return (void)Refuse(CLGE_PetEquipUpLvl, int32_t(kQualityNotPetEquip));
    // tMagicValue is stored as raw bits that this service reads as a float. An item with a
    // positive value there or an expiry time counts as timed.
    if (item->expireTimeRaw > 0 || std::bit_cast<float>(item->tMagicValue) > 0)
        return (void)Refuse(CLGE_PetEquipUpLvl, int32_t(kQualityTimed));
    const int32_t best = RoundedWear(item->maxDurability);
    const int32_t current = RoundedWear(item->durability);
    if (current == 0)
        return;
    // Widened before subtracting so extreme values cannot overflow. A difference of 9 is still
    // taken, 10 is refused.
    const int64_t worn = int64_t(best) - current;
    if (worn >= kQualityWornLimit)
        return (void)Refuse(CLGE_PetEquipUpLvl, int32_t(kQualityTooWorn));
    // A level 12 item at 97 of 100 has grade 4 and wear 3, so it needs 4 * 4 * 4 = 64 stones; an
    // unworn item of grade 1 needs 4.
    const int64_t needed = int64_t(PetEquipGrade(info->level)) * (worn + 1) * 4;
    const int32_t held = CountBagItemsByType(kSvcPetEquipQuality);
    // If durability stands above its maximum, needed can fall to 0 or below; the first test still
    // asks for one stone.
    if (held < 1 || held < needed)
        return (void)Refuse(CLGE_PetEquipUpLvl, int32_t(kQualityTooFewStones));
    if (!HasMoneyFor(*this, GetPetEquipQUpFee(slot)))
        return;
    SendToServiceNpc(*this, NPCPetQualityUp, 307, U8 { slot });
}

// Two different pets are required. Slot 0 means no extra item: its check is skipped and the 0 is
// sent as it is.
void InGameState::RequestPetEnhance(int32_t petA, int32_t petB, int32_t slot)
{
    if (ServiceNpcId(*this, NPCPetEnhance) == 0 || petA == petB || !IsValidPetIndex(petA) || !IsValidPetIndex(petB))
        return;
    if (slot != 0) {
        const ItemInfo* info = ServiceInfo(ItemAt(slot));
        if (!info || info->subclass != kSvcPetEnhance)
            return;
    }
    SendToServiceNpc(*this, NPCPetEnhance, 1429, U8 { petA }, U8 { petB }, U8 { slot });
}
