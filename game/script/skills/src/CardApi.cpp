// Card, CardInst, CardReward, SeeCardInst and the viewed player's cards:
// the card catalog, the player's card instances and card skills, the card
// slots the interface fills before it spends them, and the card point
// rewards. The catalog answers without a guard; everything of a player only
// in play.
#include "CollectionScriptApi.h"

#include "CardTables.h"
#include "ClientGameEvents.h"
#include "InGameState.h"
#include "KUnit.h"
#include "Raise.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

using namespace script_rows;

// Named, so that the folder's batched builds keep each file's helpers apart.
namespace card_api {
namespace {

/// \name Card records
// The catalog's nine values: guid, the four texts, star level, display,
// static effect count and skill.
int PushCard(const ScriptCall& c, const CardInfo& card)
{
    // The result of ret is an int that the callers add to further ret results, so a function's
    // return value covers everything it pushed.
    return c.ret(card.guid, card.name, card.Describe1, card.Describe2, card.type, card.star_level, card.displayer_id,
                 card.static_effects.Count(), card.skill_guid);
}

int PushCardNeedExp(const ScriptCall& c, const CardInfo& card)
{
    return PushCard(c, card) + c.ret(card.need_exp);
}

int PushCardLevel(const ScriptCall& c, const CardInfo& card)
{
    return PushCardNeedExp(c, card) + c.ret(card.level, card.need_items.Count());
}

int EffectAt(const ScriptCall& c, const CardInfo* card, int32_t index)
{
    // Accepting null lets callers pass a lookup result straight in; a missing card and an index
    // outside the list both answer nothing.
    if (!card || index < 0 || index >= card->static_effects.Count())
        return 0;
    const PropEffect& effect = card->static_effects[index];
    return c.ret(effect.property, effect.amount);
}

// The player's instance of the card kind: the last entry with the guid.
const CardInstEntry* OwnCard(int32_t guid)
{
    const KArray<CardInstEntry>& cards = GetInGameState().cardInstances;
    // Scans from the back, so the latest of several entries with the guid wins. The argument is
    // cut to 16 bits, so 65541 finds card 5. The pointer leads into the live list and should not
    // be kept once that list may change.
    for (int32_t i = cards.Count() - 1; i >= 0; --i)
        if (cards[i].cardId == uint16_t(guid))
            return &cards[i];
    return nullptr;
}

// The card record of the player's instance; null without either.
const CardInfo* OwnCardInfo(int32_t guid)
{
    const CardInstEntry* own = OwnCard(guid);
    // The instance's level is part of the lookup, so the record, with its effects, needed items
    // and experience, is that of the level the player has reached.
    return own ? GetCardInfo(own->cardId, own->level) : nullptr;
}

/// \name The catalog
int CatalogNum(ScriptCall& c)
{
    return c.ret(CardFirstLevelList.Count());
}

int CatalogAt(ScriptCall& c)
{
    const CardInfo* card = GetCardInfoByIndex(c.i(1));
    return card ? PushCard(c, *card) : 0;
}

int InfoByGuid(ScriptCall& c)
{
    const CardInfo* card = GetCardInfoByGuid(uint16_t(c.i(1)));
    return card ? PushCardNeedExp(c, *card) : 0;
}

int InfoOfOwn(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const CardInfo* card = OwnCardInfo(c.i(1));
    return card ? PushCardLevel(c, *card) : 0;
}

// Has no guard of its own: InfoOfLevel adds one, while ClockTime and EffectOfLevel also answer
// outside play. Both arguments are cut to 16 bits.
const CardInfo* CardOfLevel(const ScriptCall& c)
{
    return GetCardInfo(uint16_t(c.i(1)), uint16_t(c.i(2)));
}

int InfoOfLevel(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const CardInfo* card = CardOfLevel(c);
    return card ? PushCardLevel(c, *card) + c.ret(card->clock_time) : 0;
}

int ClockTime(ScriptCall& c)
{
    const CardInfo* card = CardOfLevel(c);
    return card ? c.ret(card->clock_time) : 0;
}

int EffectOfLevel(ScriptCall& c)
{
    return EffectAt(c, CardOfLevel(c), c.i(3));
}

int EffectOfGuid(ScriptCall& c)
{
    return EffectAt(c, GetCardInfoByGuid(uint16_t(c.i(1))), c.i(2));
}

// Turning into the card's display: never while riding, and only into the
// display of a card the player owns that the unit has room for. Without a
// unit there is nothing to turn, so nothing happens.
int UseCard(ScriptCall& c)
{
    if (!c.need(Budget, Guard))
        return 0;
    KUnit* player = GetInGameState().playerUnit;
    if (!player)
        return 0;
    // Tested before the card is looked up, so a riding player gets the mount message even for a
    // card not owned.
    if (player->HasPStateFlag(UPSF_Mount) || player->HasPStateFlag(UPSF_FlyMount))
        return c.refuse(CLGE_ChgDisplayIdMount);
    const int32_t guid = c.i(1);
    const CardInfo* card = OwnCardInfo(guid);
    // A card the player lacks, a card without a record at its level and a display that does not
    // fit all give the same refusal. The null test must stay in front, as the fit test reads the
    // card.
    if (!card || !player->CanFitDisplay(card->displayer_id))
        return c.refuse(CLGE_ChgDisplayIdFailed);
    // This only sends the wish; the unit's display is not changed here.
    Request(704).u16(guid).send();
    return 0;
}

/// \name The player's cards
const KArray<CardInstEntry>& OwnCards()
{
    return GetInGameState().cardInstances;
}

int HasCard(ScriptCall& c)
{
    return c.need(Guard) ? c.ret(OwnCard(c.i(1)) != nullptr) : 0;
}

int OwnLevelExp(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const CardInstEntry* own = OwnCard(c.i(1));
    // Level comes before experience here, while the CardInst.getIDInfo row gives the card id,
    // experience and then level.
    return own ? c.ret(int32_t(own->level), int32_t(own->exp)) : 0;
}

int OwnEffect(ScriptCall& c)
{
    return c.need(Guard) ? EffectAt(c, OwnCardInfo(c.i(1)), c.i(2)) : 0;
}

int OwnNeedItem(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    // The items are those of the card's current level, and the position counts from 0. A card not
    // owned answers nothing, just like a position past the end.
    const CardInfo* card = OwnCardInfo(c.i(1));
    const int32_t index = c.i(2);
    if (!card || index < 0 || index >= card->need_items.Count())
        return 0;
    const CardNeedItem& item = card->need_items[index];
    return c.ret(item.item, TruncI32(item.count));
}

int Collection(ScriptCall& c)
{
    return c.need(Guard) ? c.ret(int32_t(GetInGameState().cardCollection)) : 0;
}

int ViewedCollection(ScriptCall& c)
{
    return c.need(Guard) ? c.ret(int32_t(GetInGameState().viewedPlayerCardHead)) : 0;
}

const KArray<uint16_t>& CardSkills()
{
    return GetInGameState().cardSkills;
}

int SkillAt(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const int32_t index = c.i(1);
    // Positions count from 0; one outside the list answers no value instead of a guid of 0.
    return index >= 0 && index < CardSkills().Count() ? c.ret(int32_t(CardSkills()[index])) : 0;
}

int HasSkill(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    return c.ret(CardSkills().IndexOf(uint16_t(c.i(1))) >= 0);
}

int DelSkill(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const int32_t guid = c.i(1);
    Request(460).u16(guid).send();
    // The event is raised right after sending, without waiting for an answer. This function leaves
    // cardSkills as it is, so HasSkill goes by the old list until that is updated elsewhere.
    Raise(CLGE_CardDelSkill, guid);
    return 0;
}

/// \name The card slots
KArray<CardSlot>& Slots()
{
    return GetInGameState().cardSlots;
}

// Returns the first slot with the key; SetSlot refuses a key already present, so it adds no second
// one. The pointer leads into the list and must not be used after a slot is added or removed.
CardSlot* SlotOf(int32_t key)
{
    for (CardSlot& slot : Slots())
        if (slot.key == key)
            return &slot;
    return nullptr;
}

int SetSlot(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const int32_t key = c.i(1);
    // A taken key answers false and keeps its old value; changing that value is the job of
    // AddToSlot.
    if (SlotOf(key))
        return c.ret(false);
    Slots().Push(CardSlot { key, c.i(2) });
    return c.ret(true);
}

int SlotValue(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const CardSlot* slot = SlotOf(c.i(1));
    return slot ? c.ret(slot->value) : 0;
}

int AddToSlot(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    // The second argument is a difference, not a new value: a slot at 5 given -2 ends at 3. An
    // unknown key is ignored and no slot is created.
    if (CardSlot* slot = SlotOf(c.i(1)))
        slot->value = int32_t(uint32_t(slot->value) + uint32_t(c.i(2)));
    // Adding as unsigned numbers makes an overflow wrap instead of being undefined; negative
    // differences still come out right.
    return 0;
}

int DelSlot(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const int32_t key = c.i(1);
    for (int32_t i = 0; i < Slots().Count(); ++i)
        if (Slots()[i].key == key) {
            // The loop ends right after the removal, because the entries behind it have moved and
            // the index no longer fits them.
            Slots().RemoveN(i, 1);
            break;
        }
    return 0;
}

int ClearSlots(ScriptCall& c)
{
    if (c.need(Guard))
        Slots().Empty();
    return 0;
}

// The slots go out in list order and stay: the server's answer (243)
// empties them.
int AddValue(ScriptCall& c)
{
    // With no slot filled there is nothing to spend, so no request goes out.
    if (!c.need(Guard) || Slots().IsEmpty())
        return 0;
    Request request(312);
    // The number of slots precedes the pairs so that the reader knows how many follow. Slots 1
    // with 5 and 2 with 3 are written as the card, then 2, 1, 5, 2, 3.
    request.u16(c.i(1)).u8(Slots().Count());
    for (const CardSlot& slot : Slots())
        request.u8(slot.key).u8(slot.value);
    request.send();
    return 0;
}

/// \name Card point rewards
int RewardNum(ScriptCall& c)
{
    return c.need(Guard) ? c.ret(GetCardRewardCount()) : 0;
}

int RewardAt(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const CardRewardInfo* reward = GetCardRewardInfo(c.i(1));
    return reward ? c.ret(reward->card_point, reward->item_id, reward->item_num) : 0;
}

int RewardTaken(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    // The stored value decides, not the presence of the key: an entry holding 0 answers false.
    return c.ret(GetInGameState().cardRewards.FindValue(uint16_t(c.i(1))) != 0);
}

/// \name The viewed player's cards
const KArray<ViewedCardEntry>& ViewedCards()
{
    return GetInGameState().viewedPlayerCards;
}

// The table record of a viewed card: the first (or last) viewed card with
// the guid, at its level.
const CardInfo* ViewedCardInfo(int32_t guid, bool last)
{
    const KArray<ViewedCardEntry>& cards = ViewedCards();
    const ViewedCardEntry* found = nullptr;
    for (const ViewedCardEntry& card : cards) {
        if (card.cardId != uint16_t(guid))
            continue;
        // When the last entry is wanted the loop goes on and later matches overwrite this one.
        // With card 7 listed at level 1 and then at level 3, first gives level 1 and last gives
        // level 3.
        found = &card;
        if (!last)
            break;
    }
    // The value field of a viewed card serves as its level in the lookup.
    return found ? GetCardInfo(found->cardId, found->value) : nullptr;
}

int ViewedCardGuidInfo(ScriptCall& c)
{
    const int32_t guid = c.i(1);
    if (!c.need(Guard))
        return 0;
    const CardInfo* card = ViewedCardInfo(guid, false);
    return card ? PushCardLevel(c, *card) : 0;
}

int ViewedCardEffect(ScriptCall& c)
{
    const int32_t guid = c.i(1);
    const int32_t index = c.i(2);
    if (!c.need(Guard))
        return 0;
    // Passes true to take the last matching entry, where ViewedCardGuidInfo takes the first.
    return EffectAt(c, ViewedCardInfo(guid, true), index);
}

} // namespace

ScriptModule Rows()
{
    // Plain list counts and field reads use the Count and Read templates with Guarded; functions
    // needing their own lookups go through Body. SeeCardInst.getNum and SeePlayer.getCardNum share
    // one list and so answer alike. Among the Send rows, CardReward.ack lists Budget while
    // ActivateSkill does not.
    static const ScriptRow rows[] = {
        { "Card.getNum", Body<CatalogNum> },
        { "Card.getInfo", Body<CatalogAt> },
        { "Card.getInfoByGuid", Body<InfoByGuid> },
        { "Card.getInfoByGuidInfo", Body<InfoOfOwn> },
        { "Card.getInfoLvl", Body<InfoOfLevel> },
        { "Card.getClockTime", Body<ClockTime> },
        { "Card.getEffects", Body<EffectOfLevel> },
        { "Card.getEffectsInfo", Body<EffectOfGuid> },
        { "Card.use", Body<UseCard> },
        { "CardInst.getNum", Count<Guarded, OwnCards> },
        { "CardInst.getInfo", Body<HasCard> },
        { "CardInst.getInfoCard", Body<OwnLevelExp> },
        { "CardInst.getIDInfo", Read<Guarded, ListAt<OwnCards, Arg<1>>, Int<&CardInstEntry::cardId>,
                                     Int<&CardInstEntry::exp>, Int<&CardInstEntry::level>> },
        { "CardInst.getEffects", Body<OwnEffect> },
        { "CardInst.getItemInfo", Body<OwnNeedItem> },
        { "CardInst.getCollection", Body<Collection> },
        { "SeeCardInst.getCollection", Body<ViewedCollection> },
        { "SeeCardInst.getNum", Count<Guarded, ViewedCards> },
        { "SeePlayer.getCardNum", Count<Guarded, ViewedCards> },
        { "SeePlayer.getCardInfo", Read<Guarded, ListAt<ViewedCards, Arg<1>>, Int<&ViewedCardEntry::cardId>> },
        { "SeePlayer.getInfoByGuidInfo", Body<ViewedCardGuidInfo> },
        { "SeePlayer.getEffects", Body<ViewedCardEffect> },
        { "CardInst.getSkillNum", Count<Guarded, CardSkills> },
        { "CardInst.getSkillGuid", Body<SkillAt> },
        { "CardInst.getSkillInfo", Body<HasSkill> },
        { "CardInst.ActivateSkill", Send<Guarded, 682, U16<Arg<1>>> },
        { "CardInst.DelSkill", Body<DelSkill> },
        { "CardInst.setCardSlot", Body<SetSlot> },
        { "CardInst.getSlotNum", Body<SlotValue> },
        { "CardInst.setSlotNum", Body<AddToSlot> },
        { "CardInst.DelCardSlot", Body<DelSlot> },
        { "CardInst.SlotClear", Body<ClearSlots> },
        { "CardInst.AddValue", Body<AddValue> },
        { "CardReward.getNum", Body<RewardNum> },
        { "CardReward.getInfo", Body<RewardAt> },
        { "CardReward.isReward", Body<RewardTaken> },
        { "CardReward.ack", Send<Steps<Budget, Guard>, 538, U16<Arg<1>>> },
    };
    return rows;
}

} // namespace card_api

ScriptModule CardScriptRows()
{
    return card_api::Rows();
}
