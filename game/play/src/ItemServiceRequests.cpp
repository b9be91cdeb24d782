// The requests of the item services an NPC offers: enhancement, stones and
// sockets, identifying, the exterior change, inheriting, spirit equipment,
// unbinding and signing. Each checks what the client can know (the slots,
// the item table, the fee against the money) before it sends, so that the
// interface can tell the player why at once.

#include "RequestKit.h"

#include "ItemServiceKit.h"

#include "EntryTable.h"
#include "ForbiddenWords.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "ListHelpers.h"

#include <bit>
#include <cstring>

namespace {

// GSI_ItemLevelupMax: the highest enhancement level.
constexpr int32_t kItemLevelUpMaxSetting = 69;

/// CLGE_BoothChgTitleAck's codes of the name rules.
enum NameRefusal : int32_t {
    kNameTooLong = 3,
    kNameTooShort = 4,
    kNameStartsWithDigit = 5,
    kNameForbidden = 6,
};
constexpr int32_t kShortestName = 4;
// Both bounds are inclusive, so a length of 4 or 20 passes while 3 or 21 is refused.
constexpr int32_t kLongestName = 20;

// Multiplied by the fourth argument of RequestItemInherited, so a value of 3 there needs 300000.
constexpr int32_t kInheritFeePerLevel = 100000;
// BlessEX works on items up to this need_level and enhancement.
constexpr int32_t kBlessExNeedLevel = 70;
// Compared with the enhancement of the carried item, not with a table value; 14 still passes and
// 15 is refused.
constexpr int32_t kBlessExEnhancement = 14;

// These are values of the upper 16 bits of a subclass, as ServiceClass returns them, and can't be
// compared with a whole subclass such as kSvcBless.
constexpr int32_t kSvcWeaponClass = 1;
constexpr int32_t kSvcArmorClass = 2;
constexpr int32_t kSvcTrinketClass = 4;
constexpr int32_t kSvcMountClass = 7;

// The class sits in the upper 16 bits of the subclass. Pet equipment, 131081, is 2 * 65536 + 9 and
// so gives 2, which lets it through the enhancement as armor; a level stone, 524289, gives 8 and
// is turned away as an item to raise.
int32_t ServiceClass(const ItemInfo& info)
{
    return int16_t(uint32_t(info.subclass) >> 16);
}

// The bless stone's checks; true when it may go with the enhancement.
bool BlessFits(const InGameState& play, int32_t blessSlot, bool mountMode, const ItemInstance& item,
               const ItemInfo& info)
{
    // A slot outside the carried bags, an empty slot and an item without a table entry all end as
    // null here, and share one refusal.
    const ItemInfo* bless = InCarriedBags(blessSlot) ? ServiceInfo(play.ItemAt(blessSlot)) : nullptr;
    if (!bless)
        return Refuse(CLGE_ItemLevelUpFailed, int32_t(kLevelUpBadSlot));
    if (mountMode) {
        if (bless->subclass != kSvcMountBless)
            return Refuse(CLGE_ItemLevelUpFailed, int32_t(kLevelUpNotMountBless));
    } else if (bless->subclass != kSvcBless && bless->subclass != kSvcBlessEx) {
        return Refuse(CLGE_ItemLevelUpFailed, int32_t(kLevelUpNotBless));
    }
    // A bless stone of level 1 or lower goes with items of every level. Above that it must reach
    // the table level of the item: level 5 is refused for an item of level 8, level 8 is accepted.
    if (bless->level > 1 && bless->level < info.level)
        return Refuse(CLGE_ItemLevelUpFailed, int32_t(kLevelUpBlessTooLow));
    // Two different levels count here: need_level comes from the item table, item.level is the
    // enhancement this one item has reached. Exceeding either limit is enough to refuse.
    if (bless->subclass == kSvcBlessEx && (info.need_level > kBlessExNeedLevel || item.level > kBlessExEnhancement))
        return Refuse(CLGE_ItemLevelUpFailed, int32_t(kLevelUpBlessExTooHigh));
    return true;
}

// The stone's checks; true when it may raise the item.
bool LevelStoneFits(const ItemInfo& stone, bool mountMode, const ItemInstance& item, const ItemInfo& info)
{
    // Mounts and other equipment each have their own pair of stones, so a mount stone is refused
    // for a weapon and the other way round.
    const int32_t plain = mountMode ? kSvcMountLevelUp : kSvcLevelUp;
    const int32_t current = mountMode ? kSvcCurMountLevelUp : kSvcCurLevelUp;
    if (stone.subclass != plain && stone.subclass != current)
        return Refuse(CLGE_ItemLevelUpFailed, int32_t(kLevelUpWrongStone));
    if (stone.subclass == current) {
        // For the second kind of stone int_para is the enhancement it works up to. It must lie
        // between 1 and the server's maximum, otherwise the table entry is treated as unusable.
        const int32_t highest = CurrentPlayServices().ServerInt(kItemLevelUpMaxSetting);
        if (stone.int_para < 1 || stone.int_para > highest)
            return Refuse(CLGE_ItemLevelUpFailed, int32_t(kLevelUpBadStoneLevel));
        // The item must still be below the stone's limit: with int_para 10 an item at 9 passes and
        // one at 10 is refused.
        if (item.level >= stone.int_para)
            return Refuse(CLGE_ItemLevelUpFailed, int32_t(kLevelUpPastStoneLevel));
    }
    // This compares the two table levels and applies to both kinds of stone; the enhancement of
    // the item plays no part.
    if (stone.level < info.level)
        return Refuse(CLGE_ItemLevelUpFailed, int32_t(kLevelUpStoneTooLow));
    return true;
}

// The stone may go into the item: its subclass and slot lists, when it
// has them, name the item.
bool StoneSuitsItem(const ItemInfo& stone, const ItemInfo& info)
{
    // An empty list sets no restriction. A filled one must contain the exact subclass of the item,
    // not just its class.
    if (!stone.embed_subclass.IsEmpty() && stone.embed_subclass.IndexOf(info.subclass) < 0)
        return false;
    if (stone.embed_slots.IsEmpty())
        return true;
    // One slot in common is enough, so a stone listing slots 1 and 2 suits an item that lists 2
    // and 5.
    for (int32_t slot : stone.embed_slots) {
        if (info.slots.IndexOf(slot) >= 0)
            return true;
    }
    return false;
}

// 1351 and 701: the borer only warns; the server decides.
void OpenSocket(InGameState& play, uint16_t id, int32_t borer, int32_t noBorerCode, int32_t item, int32_t option)
{
    if (!PresentPlayer(play) || item < kFirstServiceSlot || ServiceNpcId(play, NPCOpenSlots) == 0)
        return;
    if (!HasMoneyFor(play, play.GetItemBFee(item)))
        return;
    if (play.CountBagItemsByType(borer) == 0)
        Raise(CLGE_ItemOpenSocket, noBorerCode);
    // The borer is not among the fields sent; the message id is what tells the two kinds of
    // request apart.
    SendToServiceNpc(play, NPCOpenSlots, id, U8 { item }, U8 { option });
}

// Finds any single one of the listed characters, the space and the backslash included. The name
// must not be null, which PassesSignNameForm ensures by passing its own copy.
bool HasSignChar(const char* name)
{
    return std::strpbrk(name, " '|<>/\\-") != nullptr;
}

// Walks the whole table, since a name is refused for containing an entry name anywhere, not just
// for being equal to one. Empty entry names are skipped because they give nothing to look for.
bool NamesAnEntry(const KString& name)
{
    for (const auto& node : EntryInfoMap) {
        const KString& entryName = node.value.name;
        if (!entryName.IsEmpty() && FindTextCharwise(name, entryName) >= 0)
            return true;
    }
    return false;
}

} // namespace

// The order of the checks decides which reason the player sees, as the first failure ends the
// request. The item is judged first, then its durability, the fee and the maximum level, and last
// the stones. The pointer checks must stay ahead of the lines that read through them.
void InGameState::RequestItemUpLevel(int32_t item, int32_t stone, int32_t bless)
{
    if (!PresentPlayer(*this) || !InCarriedBags(item) || !InCarriedBags(stone))
        return RefuseLevelUp(kLevelUpBadSlot);
    const ItemInstance* raised = ItemAt(item);
    const ItemInfo* info = ServiceInfo(raised);
    if (!info)
        return RefuseLevelUp(kLevelUpBadSlot);
    const int32_t itemClass = ServiceClass(*info);
    if (itemClass != kSvcWeaponClass && itemClass != kSvcArmorClass && itemClass != kSvcTrinketClass
        && itemClass != kSvcMountClass)
        return RefuseLevelUp(kLevelUpWrongClass);
    const bool mountMode = itemClass == kSvcMountClass;
    // Either time field being set rules the item out, whatever its class.
    if (raised->timeValue > 0 || raised->expireTime > 0)
        return RefuseLevelUp(kLevelUpTimed);
    const ItemInstance* levelStone = ItemAt(stone);
    if (!levelStone)
        return RefuseLevelUp(kLevelUpBadSlot);
    // Pet equipment is exempt from the durability check. For other items a durability of 0 is
    // reported by two events of its own instead of a CLGE_ItemLevelUpFailed reason.
    if (info->subclass != kSvcPetEquip && raised->durability == 0) {
        Raise(CLGE_ItemLevelUp, 0, item);
        Raise(CLGE_ItemHPIsZero);
        return;
    }
    if (!HasMoneyFor(*this, GetItemLFee(item)))
        return;
    // The limit is read from the server's settings at each request. Reaching it already stops the
    // request, so an item at the maximum is not sent.
    if (raised->level >= CurrentPlayServices().ServerInt(kItemLevelUpMaxSetting)) {
        Raise(CLGE_ItemLevelMax, item);
        return;
    }
    const ItemInfo* stoneInfo = ServiceInfo(levelStone);
    if (!stoneInfo)
        return RefuseLevelUp(kLevelUpBadSlot);
    // 250 names no bless stone as well as 0 does.
    const bool blessGiven = bless != 0 && bless != kNoSlot;
    const bool plainStone = stoneInfo->subclass == kSvcLevelUp || stoneInfo->subclass == kSvcCurLevelUp;
    if (blessGiven && !plainStone && !BlessFits(*this, bless, mountMode, *raised, *info))
        return;
    if (!LevelStoneFits(*stoneInfo, mountMode, *raised, *info))
        return;
    // A bless slot of 0 and one of 250 both leave as 250, so the server sees a single value for
    // none.
    SendFields(576, U8 { item }, U8 { stone }, U8 { SlotOrNone(bless) });
}

// Empty slots and items unknown to the table end the request silently, while a rule the player can
// act on raises an event. The fee depends on both the item and the stone, and is checked before
// either is looked at here.
void InGameState::RequestItemEmbed(int32_t item, int32_t stone, int32_t auxiliary)
{
    if (item < kFirstServiceSlot)
        return;
    if (!HasMoneyFor(*this, GetItemEFee(item, stone)))
        return;
    const ItemInstance* target = ItemAt(item);
    const ItemInfo* info = ServiceInfo(target);
    if (!info)
        return;
    // Two cases share this refusal: the table allows the item no sockets, or its open ones are all
    // filled. With socketCount 3 and 3 stones set it is refused, with 2 set it goes on.
    if (info->max_sockets == 0 || FilledSocketCount(*target) >= target->socketCount) {
        Refuse(CLGE_ItemSocketNullCannotEmbed, item);
        return;
    }
    const ItemInfo* stoneInfo = ServiceInfo(ItemAt(stone));
    if (!stoneInfo)
        return;
    if (stoneInfo->subclass != kSvcEmbed) {
        Refuse(CLGE_ItemNotEmbedType);
        return;
    }
    if (!StoneSuitsItem(*stoneInfo, *info)) {
        Refuse(CLGE_StoneCannontEmbedItem);
        return;
    }
    // The auxiliary item is optional, and both 0 and 250 mean that none was given. Once one is
    // named it has to exist and be of the right subclass, or nothing is sent.
    if (auxiliary != 0 && auxiliary != kNoSlot) {
        const ItemInfo* helper = ServiceInfo(ItemAt(auxiliary));
        if (!helper)
            return;
        if (helper->subclass != kSvcEmbedStone) {
            Refuse(CLGE_ItemNotEmbedStoneType);
            return;
        }
    }
    SendFields(1281, U8 { item }, U8 { stone }, U8 { SlotOrNone(auxiliary) });
}

// Names no socket, so the message concerns the item as a whole; RequestItemEvulseOne is the one
// that picks a socket. An item without any stone is refused with an event.
void InGameState::RequestItemEvulse(int32_t item)
{
    const ItemInstance* target = item >= kFirstServiceSlot ? ItemAt(item) : nullptr;
    if (!target)
        return;
    if (FilledSocketCount(*target) == 0) {
        Refuse(CLGE_ItemSocketNullCannotClear, item);
        return;
    }
    SendFields(426, U8 { item });
}

void InGameState::RequestItemEvulseOne(int32_t item, int32_t socket, int32_t auxiliary)
{
    // The range test on the socket must come before the array is read. A stone id of 0 marks an
    // empty socket, from which there is nothing to take.
    const ItemInstance* target = item >= kFirstServiceSlot ? ItemAt(item) : nullptr;
    if (!target || socket < 0 || socket >= kItemSocketCount || target->socketStones[socket] == 0)
        return;
    SendFields(658, U8 { item }, U8 { socket }, U8 { SlotOrNone(auxiliary) });
}

void InGameState::RequestItemOpenSocket(int32_t item, int32_t option)
{
    // The 2 is the code raised when the bags hold no borer of this kind; RequestItemOpenSocketEx
    // uses 7, so the interface can tell which one is lacking.
    OpenSocket(*this, 1351, kSvcBorer, 2, item, option);
}

void InGameState::RequestItemOpenSocketEx(int32_t item, int32_t option)
{
    OpenSocket(*this, 701, kSvcBorerEx, 7, item, option);
}

void InGameState::RequestItemIdentify(int32_t item, int32_t option)
{
    if (!PresentPlayer(*this) || item < kFirstServiceSlot || ServiceNpcId(*this, NPCIdentify) == 0)
        return;
    if (!HasMoneyFor(*this, GetItemIdentifyFee(item)))
        return;
    SendToServiceNpc(*this, NPCIdentify, 674, U8 { item }, U8 { option });
}

void InGameState::RequestItemTreasured(int32_t a, int32_t b, int32_t c, int32_t d)
{
    if (!PresentPlayer(*this) || ServiceNpcId(*this, NPCChangeExterior) == 0)
        return;
    // The fee is worked out from the first argument alone; the other three are passed on
    // unchecked.
    if (!HasMoneyFor(*this, GetItemTFee(a)))
        return;
    SendToServiceNpc(*this, NPCChangeExterior, 894, U8 { a }, U8 { b }, U8 { c }, U8 { d });
}

void InGameState::RequestItemTreasuredCancel(int32_t a, int32_t b)
{
    if (!PresentPlayer(*this) || ServiceNpcId(*this, NPCChangeExterior) == 0)
        return;
    // Cancelling is held to the same fee check, through GetItemTFee, as the change itself.
    if (!HasMoneyFor(*this, GetItemTFee(a)))
        return;
    SendToServiceNpc(*this, NPCChangeExterior, 75, U8 { a }, U8 { b });
}

void InGameState::RequestItemInherited(int32_t a, int32_t b, int32_t c, int32_t d)
{
    if (!PresentPlayer(*this) || ServiceNpcId(*this, NPCPurpleInherit) == 0)
        return;
    // The last argument serves the fee only and is not sent. Widening it to 64 bits first matters,
    // because 21475 * 100000 is 2147500000 and no longer fits a signed 32-bit integer.
    if (!HasMoneyFor(*this, int64_t(d) * kInheritFeePerLevel))
        return;
    SendToServiceNpc(*this, NPCPurpleInherit, 731, U8 { a }, U8 { b }, U8 { c });
}

void InGameState::RequestItemSpiritEquip(int32_t a, int32_t b, int32_t c)
{
    if (!PresentPlayer(*this) || ServiceNpcId(*this, NPCSpiritEquip) == 0)
        return;
    // The third argument counts towards the fee but is left out of the message.
    if (!HasMoneyFor(*this, GetItemSEFee(a, c)))
        return;
    SendToServiceNpc(*this, NPCSpiritEquip, 1366, U8 { a }, U8 { b });
}

void InGameState::RequestItemUnBind(int32_t item, int32_t option)
{
    if (item < kFirstServiceSlot || ServiceNpcId(*this, NPCUnbinding) == 0)
        return;
    if (!HasMoneyFor(*this, GetItemUnBindFee(item)))
        return;
    SendToServiceNpc(*this, NPCUnbinding, 359, U8 { item }, U8 { option });
}

void InGameState::RequestActiveEmbedStone(int32_t item, int32_t stone, int32_t socket)
{
    const ItemInstance* target = InCarriedBags(item) ? ItemAt(item) : nullptr;
    const ItemInstance* activator = InCarriedBags(stone) ? ItemAt(stone) : nullptr;
    if (!target || !activator || socket < 0 || socket >= kItemSocketCount
        || ServiceNpcId(*this, NPCEmbed) == 0)
        return;
    // tMagicValue holds the bits of a float, so they are reinterpreted rather than converted; a
    // numeric cast would give another number. Items with a running time or a positive value here
    // are left alone without an event.
    if (target->expireTimeRaw > 0 || std::bit_cast<float>(target->tMagicValue) > 0)
        return;
    if (target->embedRecords.IsEmpty()) {
        Raise(CLGE_EmbedActiveAck, int32_t(kActiveNoRecords));
        return;
    }
    // The kind of an embed record is matched against the socket index, so a record belongs to one
    // socket.
    const bool recorded = findIndex(target->embedRecords,
                                    [&](const EmbedTimesEntry& entry) { return entry.kind == socket; })
                          >= 0;
    if (!recorded)
        Raise(CLGE_EmbedActiveAck, int32_t(kActiveNoRecordForSocket));
    const ItemInfo* stoneInfo = ServiceInfo(activator);
    if (!ServiceInfo(target) || !stoneInfo || !GetItemInfo(target->socketStones[socket]))
        return;
    // Tested before the subclass, so a stone that is of the wrong type and also has no int_para is
    // reported as being without power.
    if (stoneInfo->int_para <= 0) {
        Raise(CLGE_EmbedActiveAck, int32_t(kActiveStoneWithoutPower));
        return;
    }
    if (stoneInfo->subclass != kSvcEmbedActive) {
        Raise(CLGE_EmbedActiveAck, int32_t(kActiveWrongStone));
        return;
    }
    if (!HasMoneyFor(*this, GetItemEAIFee(item, socket)))
        return;
    SendToServiceNpc(*this, NPCEmbed, 1157, U8 { item }, U8 { stone }, U8 { socket });
}

void InGameState::RequestItemSign(int32_t item, int32_t stone, const char* name)
{
    if (!PresentPlayer(*this) || item < kFirstServiceSlot || stone < kFirstServiceSlot
        || ServiceNpcId(*this, NPCSignature) == 0)
        return;
    // The name is examined only once the money suffices, so a player who lacks both is not shown a
    // name refusal.
    if (!HasMoneyFor(*this, GetItemSFee(item)) || !PassesSignNameRules(name))
        return;
    // A null name can't get this far, as the name rules treat it as empty and refuse it for being
    // too short.
    SendToServiceNpc(*this, NPCSignature, 748, U8 { item }, U8 { stone }, Text { name });
}

bool InGameState::PassesSignNameRules(const char* name) const
{
    // The form is checked first, and the entry table is searched only for a name that passes it,
    // so one attempt gives at most one name refusal.
    return PassesSignNameForm(name) && AvoidsEntryNames(name);
}

bool InGameState::PassesSignNameForm(const char* name) const
{
    const KString text(name ? name : "");
    const int32_t length = text.Length();
    if (length < kShortestName)
        return Refuse(CLGE_BoothChgTitleAck, int32_t(kNameTooShort));
    if (length > kLongestName)
        return Refuse(CLGE_BoothChgTitleAck, int32_t(kNameTooLong));
    // Reading the first character relies on the length check above having turned away empty names.
    if (text.Text()[0] >= '0' && text.Text()[0] <= '9')
        return Refuse(CLGE_BoothChgTitleAck, int32_t(kNameStartsWithDigit));
    // The filter works on a copy, so the character check below still sees the name as it was
    // entered.
    KString filtered = text;
    if (FilterForbiddenWords(filtered))
        return Refuse(CLGE_BoothChgTitleAck, int32_t(kNameForbidden));
    if (HasSignChar(text.Text()))
        return Refuse(CLGE_FilterWordFailed);
    return true;
}

bool InGameState::AvoidsEntryNames(const char* name) const
{
    if (NamesAnEntry(KString(name ? name : "")))
        return Refuse(CLGE_FilterWordFailed);
    return true;
}
