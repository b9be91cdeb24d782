// MagicCard: the card game's cards and groups, the furnace that combines
// cards, and what the player owns. Every function answers only in play;
// none spends the request budget.
#include "CollectionScriptApi.h"

#include "InGameState.h"
#include "KTexture.h"
#include "MagicCardTables.h"
#include "ScriptRows.h"

using namespace script_rows;

// Named, so that the folder's batched builds keep each file's helpers apart.
namespace magic_card_api {
namespace {

// Guids are compared by their low 16 bits.
bool SameGuid(int64_t a, int64_t b)
{
    // Both sides are taken as 64-bit numbers so that signed and unsigned ids of different widths
    // can be passed without loss before the cut. Thus 65537 equals 1, and -1 equals 65535.
    return uint16_t(a) == uint16_t(b);
}

bool InIdList(const KArray<int32_t>& ids, int32_t guid)
{
    for (int32_t id : ids)
        if (SameGuid(id, guid))
            return true;
    return false;
}

// A card must appear both in the guid list and in the card list; either one missing gives null.
// The first match in the card list wins.
const MagicCardInfo* CardOfGuid(int32_t guid)
{
    if (!InIdList(MagicCardGuids, guid))
        return nullptr;
    for (const MagicCardInfo* card : MagicCardList)
        if (SameGuid(card->guid, guid))
            return card;
    return nullptr;
}

// Works like CardOfGuid, with the group ids as the first test and the group list as the second.
const MagicGroupInfo* GroupOfId(int32_t group)
{
    if (!InIdList(MagicGroupIds, group))
        return nullptr;
    for (const MagicGroupInfo* info : MagicGroupList)
        if (SameGuid(info->group, group))
            return info;
    return nullptr;
}

const MagicComposeInfo* ComposeOfGuid(int32_t guid)
{
    // The id list acts as a filter here; the record itself comes from GetMagicComposeInfo, which
    // receives the argument uncut.
    for (uint16_t id : MagicComposeGuids)
        if (SameGuid(id, guid))
            return GetMagicComposeInfo(guid);
    return nullptr;
}

const MagicCardFurnace& Furnace()
{
    return GetInGameState().magicCardFurnace;
}

const KArray<uint16_t>& OwnedList()
{
    return GetInGameState().ownedCardIds;
}

KString IconName(const KTexture* icon)
{
    // A group without an icon still answers a string, so the number of values the script receives
    // stays the same.
    return icon ? icon->name : KString();
}

// Entry pos of a guid list; nothing outside it.
template <class List>
int GuidAt(const ScriptCall& c, const List* list, int32_t pos)
{
    // A null list is allowed so that callers can pass on a failed lookup. Positions count from 0:
    // in a list of four, 3 answers a guid and 4 answers nothing.
    if (!list || pos < 0 || pos >= list->Count())
        return 0;
    return c.ret(int32_t((*list)[pos]));
}

/// \name What the player owns
int Point(ScriptCall& c)
{
    return c.need(Guard) ? c.ret(int32_t(Furnace().cardPoints)) : 0;
}

int ComposeTimeLow(ScriptCall& c)
{
    // Keeps the low 32 bits of the time; FurnaceInfo passes the same field as a 64-bit number.
    return c.need(Guard) ? c.ret(int32_t(uint32_t(Furnace().composeTime))) : 0;
}

int FurnaceInfo(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const InGameState& play = GetInGameState();
    const MagicCardFurnace& furnace = play.magicCardFurnace;
    // Eight values read by position. The sixth, furnaceTime, comes from the game state itself, the
    // others from the furnace record.
    return c.ret(int32_t(furnace.cardPoints), int32_t(furnace.composeCard), int64_t(furnace.composeTime),
                 int32_t(furnace.furnaceLevel), int32_t(furnace.furnaceExp), play.furnaceTime,
                 int32_t(furnace.drawTimes), int32_t(furnace.drawRefresh));
}

// How many entries of the owned list hold the guid.
int32_t OwnedEntries(int32_t guid)
{
    // Counts repeated entries, so a guid listed three times gives 3. This is the owned list, not
    // the magicCards map that OwnedCount reads.
    int32_t count = 0;
    for (uint16_t id : OwnedList())
        count += SameGuid(id, guid) ? 1 : 0;
    return count;
}

int IsOwn(ScriptCall& c)
{
    // Answers the number 1 or 0, not a boolean; scripts that compare with a number depend on it.
    return c.need(Guard) ? c.ret(int32_t(OwnedEntries(c.i(1)) > 0 ? 1 : 0)) : 0;
}

int OwnedCount(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    // Reads the amount stored in the magicCards map under the 16-bit guid, without consulting the
    // owned list.
    return c.ret(int32_t(GetInGameState().magicCards.FindValue(uint16_t(c.i(1)))));
}

int OwnedIdCount(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const int32_t count = OwnedEntries(c.i(1));
    // A guid not in the owned list answers no value at all, rather than 0.
    return count > 0 ? c.ret(count) : 0;
}

int OwnedAt(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const int32_t pos = c.i(1);
    if (pos < 0 || pos >= OwnedList().Count())
        return 0;
    // The two sources meet here: the owned list gives the guid at the position, and the magicCards
    // map gives the amount stored for it.
    const uint16_t guid = OwnedList()[pos];
    return c.ret(int32_t(guid), int32_t(GetInGameState().magicCards.FindValue(guid)));
}

/// \name The cards
int CardNum(ScriptCall& c)
{
    return c.need(Guard) ? c.ret(MagicCardGuids.Count()) : 0;
}

int CardAt(ScriptCall& c)
{
    return c.need(Guard) ? GuidAt(c, &MagicCardGuids, c.i(1)) : 0;
}

int CardInfo(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const MagicCardInfo* card = CardOfGuid(c.i(1));
    // An unknown guid answers nothing. The values go by position, with the score first and the
    // name second.
    return card ? c.ret(card->score, card->name, int32_t(card->grade), card->icon, card->dec_text) : 0;
}

int Grade(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const MagicCardInfo* card = CardOfGuid(c.i(1));
    return card ? c.ret(int32_t(card->grade)) : 0;
}

/// \name The groups
int GroupNum(ScriptCall& c)
{
    // An empty group list answers no value, whereas CardNum answers 0 for an empty card list.
    if (!c.need(Guard) || MagicGroupList.IsEmpty())
        return 0;
    return c.ret(MagicGroupList.Count());
}

int GroupAt(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    // Selects by position in the group list, while GroupInfo selects by group id. That is why the
    // id is the first value here and is left out there.
    const MagicGroupInfo* group = MagicGroupList.at(c.i(1));
    if (!group)
        return 0;
    return c.ret(int32_t(group->group), group->title, int32_t(group->rewardid), int32_t(group->grade),
                 group->dec_text, IconName(group->icon));
}

int GroupInfo(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const MagicGroupInfo* group = GroupOfId(c.i(1));
    if (!group)
        return 0;
    return c.ret(group->title, int32_t(group->rewardid), int32_t(group->grade), group->dec_text,
                 IconName(group->icon));
}

int GroupCardNum(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const MagicGroupInfo* group = GroupOfId(c.i(1));
    return group ? c.ret(group->materials.Count()) : 0;
}

int GroupCardAt(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const MagicGroupInfo* group = GroupOfId(c.i(1));
    // An unknown group becomes a null list, which GuidAt answers with nothing. The guids are those
    // of the group's materials.
    return GuidAt(c, group ? &group->materials : nullptr, c.i(2));
}

int RewardId(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const MagicGroupInfo* group = GroupOfId(c.i(1));
    return group ? c.ret(int32_t(group->rewardid)) : 0;
}

/// \name The furnace and its compositions
int FurnaceExp(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const MagicFurnaceInfo* furnace = FindMagicFurnaceInfo(c.i(1));
    return furnace ? c.ret(furnace->exp) : 0;
}

int ComposeInfo(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const MagicComposeInfo* compose = ComposeOfGuid(c.i(1));
    // The furnace level the composition needs comes first, then its timer; a guid missing from the
    // compose list answers nothing.
    return compose ? c.ret(int32_t(compose->need_furnace_level), compose->timer) : 0;
}

int ComposeNum(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const MagicComposeInfo* compose = ComposeOfGuid(c.i(1));
    return compose ? c.ret(compose->materials.Count()) : 0;
}

int ComposeAt(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const MagicComposeInfo* compose = ComposeOfGuid(c.i(1));
    // Same pattern as GroupCardAt, applied to the materials of a composition; ComposeNum gives the
    // upper bound for the position.
    return GuidAt(c, compose ? &compose->materials : nullptr, c.i(2));
}

int IsComposeCard(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    // Asks for the compose record directly, without the id list that ComposeOfGuid goes through
    // first, and answers the number 1 or 0 in either case.
    return c.ret(int32_t(GetMagicComposeInfo(c.i(1)) ? 1 : 0));
}

} // namespace

ScriptModule Rows()
{
    // The Send rows at the end use Guarded and pass script arguments straight into the request.
    // Their field widths and order form the message layout, so they must stay in step with the
    // receiver.
    static const ScriptRow rows[] = {
        { "MagicCard.getPoint", Body<Point> },
        { "MagicCard.getCDTime", Body<ComposeTimeLow> },
        { "MagicCard.getFurnaceInfo", Body<FurnaceInfo> },
        { "MagicCard.isOwn", Body<IsOwn> },
        { "MagicCard.cardNum", Body<OwnedCount> },
        { "MagicCard.getOwnCardNum", Count<Guarded, OwnedList> },
        { "MagicCard.getOwnCardIdNum", Body<OwnedIdCount> },
        { "MagicCard.getOwnCardInfoByPos", Body<OwnedAt> },
        { "MagicCard.getCardNum", Body<CardNum> },
        { "MagicCard.getCardIDByPos", Body<CardAt> },
        { "MagicCard.getCardInfo", Body<CardInfo> },
        { "MagicCard.getGrade", Body<Grade> },
        { "MagicCard.getGroupNum", Body<GroupNum> },
        { "MagicCard.getGroupInfoByPos", Body<GroupAt> },
        { "MagicCard.getGroupInfo", Body<GroupInfo> },
        { "MagicCard.getGroupCardsNum", Body<GroupCardNum> },
        { "MagicCard.getGroupCardByPos", Body<GroupCardAt> },
        { "MagicCard.getRewardId", Body<RewardId> },
        { "MagicCard.getFurnaceExpByL", Body<FurnaceExp> },
        { "MagicCard.getComposeCardInfo", Body<ComposeInfo> },
        { "MagicCard.getComposeNum", Body<ComposeNum> },
        { "MagicCard.getComposeByPos", Body<ComposeAt> },
        { "MagicCard.isComposeCard", Body<IsComposeCard> },
        { "MagicCard.recCradSInfo", Send<Guarded, 593, U8<Arg<1>>> },
        { "MagicCard.sellUselessSInfo", Send<Guarded, 52, U16<Arg<1>>, U8<Arg<2>>> },
        { "MagicCard.localizedCombineSInfo", Send<Guarded, 320, U16<Arg<1>>> },
        { "MagicCard.rewardSInfo", Send<Guarded, 550, U16<Arg<1>>> },
    };
    return rows;
}

} // namespace magic_card_api

ScriptModule MagicCardScriptRows()
{
    return magic_card_api::Rows();
}
