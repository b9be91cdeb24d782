// The requests of trades, the group, the team and duels, in the request
// kit's shape (RequestKit.h): the gate, the checks in order, one message.

#include "RequestKit.h"

#include "KUnit.h"

#include <cstdint>

namespace {

// The slots a trade may offer from; the equipment (0..29) answers with its
// own event.
constexpr int32_t kLastTradeSlot = 129;
// The range check on kLastTradeSlot runs first, so this leaves slots 30 to 129 for an offer.
constexpr int32_t kLastEquipmentSlot = 29;
// The bound value of an item that may not change hands.
constexpr uint8_t kBoundItem = 1;
// Codes the interface shows with the trade and party refusals.
constexpr int32_t kPartnerKeepsBooth = 17;
// Goes out beside the player's own name, while kPartnerKeepsBooth goes with the partner's, so the
// refusal says whose state stands in the way.
constexpr int32_t kAlreadyTrading = 3;
constexpr int32_t kNotThePartyLeader = 10;
constexpr int32_t kCannotUseItems = 0;
constexpr int32_t kItemBound = 2;
// The highest loot method (ELootMethodMax excluded) and loot colour.
constexpr int32_t kHighestLootMethod = 3;
// Both limits are inclusive: a colour of 5 passes LeaderChangesSetting and 6 does not.
constexpr int32_t kHighestLootColor = 5;

const char* MyName()
{
    return CurrentPlayServices().MyUnitName();
}

// The pointer is tested before it is read, so null and "" both count as no name.
bool HasName(const char* name)
{
    return name && *name;
}

// A name the player may invite: not empty, not the player's own.
bool IsOtherName(const char* name)
{
    // IsMyUnitName is reached only with a name that is neither null nor empty.
    return HasName(name) && !IsMyUnitName(name);
}

// Groups and teams keep the leader under different field names. This pair of overloads hides that,
// so the templates below work on either. The reference points into the party and lasts no longer
// than it does.
const KString& LeaderOf(const GroupInfo& group)
{
    return group.leader;
}
const KString& LeaderOf(const TeamInfo& team)
{
    return team.leaderName;
}

// A null party gives false, so callers can pass group.get() or team.get() without testing it
// first. The leader is matched by name, not by a unit id.
template <typename Party>
bool LeadsParty(const Party* party)
{
    return party && IsMyUnitName(LeaderOf(*party).Text());
}

// The leader's requests about one member: a name, the party, the player
// leading it, the name among its members.
template <typename Party>
bool LeaderNamesMember(const Party* party, const char* name)
{
    // FindMemberByName answers with a position, so 0 is a hit and only a negative result means the
    // name is absent.
    return HasName(name) && LeadsParty(party) && party->FindMemberByName(name) >= 0;
}

// The leader's change of a loot setting to value in 0..highest, differing
// from the party's current one.
template <typename Party>
bool LeaderChangesSetting(const Party* party, int64_t current, int32_t value, int32_t highest)
{
    // With a current method of 1 and a highest of 3, a value of 3 passes, 1 changes nothing and 4
    // is out of range. The party is tested before current counts, because callers pass 0 for
    // current when there is no party.
    return value >= 0 && value <= highest && party && current != value && LeadsParty(party);
}

// A trade is open and the player has not yet confirmed it.
bool TradeOpenUnconfirmed(const InGameState& play)
{
    // RequestTradeConfirm sets tradeConfirmState, and from then on this stops further changes to
    // items and money as well as a second confirmation.
    return play.tradeState && !play.tradeConfirmState;
}

// The duel's counterpart, closed by RequestDuelConfirmChip. It guards the stake and its
// confirmation, while cancelling asks for duelState alone.
bool DuelOpenUnconfirmed(const InGameState& play)
{
    return play.duelState && !play.duelChipState;
}

// A stake of money: not negative and within the player's money.
bool MayStake(const InGameState& play, int64_t money)
{
    // This can show a message, so callers test it last: a player with no open trade or duel hears
    // nothing about money. A stake of 0 passes here and goes on to HasMoneyFor.
    if (money < 0)
        return Refuse(CLGE_MoneyNotEnough);
    return HasMoneyFor(play, money);
}

// A free position holds 0, so slot 0 would match any free position. RequestTradeAddItem has
// already turned away slots 0 to 29 when it asks.
bool IsOfferedInTrade(const InGameState& play, int32_t slot)
{
    for (int32_t offered : play.tradeMyItemSlots) {
        if (offered == slot)
            return true;
    }
    return false;
}

} // namespace

/// \name Trade

void InGameState::RequestTradeInvite(const char* name, uint16_t unitId)
{
    if (!LivingPlayer(*this) || !IsOtherName(name))
        return;
    // A unitId of 0 means the caller has no unit to look up. The partner is then null, as when
    // FindUnit finds none, and the booth check is skipped.
    const KUnit* partner = unitId ? CurrentPlayServices().FindUnit(unitId) : nullptr;
    if (partner && partner->HasStateFlag(USF_Booth)) {
        Refuse(CLGE_ItemTradeRequestFailed, name, kPartnerKeepsBooth);
        return;
    }
    // The checks run from the partner to the player to the battle, and each returns after its
    // refusal, so at most one of these messages appears.
    if (tradeState) {
        Refuse(CLGE_ItemTradeRequestFailed, MyName(), kAlreadyTrading);
        return;
    }
    if (CurrentPlayServices().IsInterBattle()) {
        Refuse(CLGE_ItemTradeFailedInterBattle);
        return;
    }
    // Only a request: tradeState is not touched here. In 589, 514 and 202 alike the inviter's name
    // comes first and the invited player's second.
    SendFields(589, Text { MyName() }, Text { name });
}

void InGameState::RequestTradeAccept(const char* inviter)
{
    if (!LivingPlayer(*this) || !HasName(inviter))
        return;
    if (tradeState) {
        Refuse(CLGE_ItemTradeAcceptFailed, MyName(), kAlreadyTrading);
        return;
    }
    SendFields(514, Text { inviter }, Text { MyName() });
}

void InGameState::RequestTradeDecline(const char* inviter)
{
    // An open trade ends this silently, whereas accepting in the same state shows a refusal.
    if (!LivingPlayer(*this) || !HasName(inviter) || tradeState)
        return;
    SendFields(202, Text { inviter }, Text { MyName() });
}

// True means the offer was recorded and sent. Arguments out of range and positions already taken
// give a plain false, while conditions the player can understand go through Refuse.
bool InGameState::RequestTradeAddItem(int32_t slot, int32_t position)
{
    const KUnit* player = LivingPlayer(*this);
    if (!player || !TradeOpenUnconfirmed(*this))
        return false;
    if (player->HasPStateFlag(UPSF_CanNotUseItem))
        return Refuse(CLGE_ItemTradeAddFailed, kCannotUseItems);
    // Must come before itemSlots is indexed below: -1 and 130 both stop here.
    if (slot < 0 || slot > kLastTradeSlot)
        return false;
    if (slot <= kLastEquipmentSlot)
        return Refuse(CLGE_EquipItemNoDoTheAction);
    const ItemInstance* item = itemSlots[slot].get();
    if (!item)
        return Refuse(CLGE_ItemInstError, slot);
    if (item->bound == kBoundItem)
        return Refuse(CLGE_ItemTradeAddFailed, kItemBound);
    // The range test protects the read of tradeMyItemSlots, where 0 marks a free position. An item
    // lies in one position at most: with slot 35 in position 0, offering 35 at position 1 fails.
    if (position < 0 || position >= kTradeSlotCount || tradeMyItemSlots[position] != 0
        || IsOfferedInTrade(*this, slot))
        return false;
    // Recorded at once, without waiting for an answer, so the next call already sees the position
    // taken and the slot offered.
    tradeMyItemSlots[position] = slot;
    SendFields(927, U8 { slot }, U8 { position });
    return true;
}

bool InGameState::RequestTradeDelItem(int32_t position)
{
    const KUnit* player = LivingPlayer(*this);
    if (!player || !TradeOpenUnconfirmed(*this))
        return false;
    if (player->HasPStateFlag(UPSF_CanNotUseItem))
        return Refuse(CLGE_ItemTradeDelFailed, kCannotUseItems);
    if (position < 0 || position >= kTradeSlotCount || tradeMyItemSlots[position] == 0)
        return false;
    // Writing 0 frees the position and lets the same slot be offered again. The message needs only
    // the position.
    tradeMyItemSlots[position] = 0;
    SendFields(327, U8 { position });
    return true;
}

void InGameState::RequestTradeAddMoney(int64_t money)
{
    if (!LivingPlayer(*this) || !TradeOpenUnconfirmed(*this) || !MayStake(*this, money))
        return;
    // The amount is sent but not kept here, unlike the offered items.
    SendFields(825, U64 { money });
}

void InGameState::RequestTradeLock()
{
    // Locking asks only for an open trade, so an earlier confirmation does not prevent it.
    if (!LivingPlayer(*this) || !tradeState)
        return;
    SendFields(946);
}

void InGameState::RequestTradeConfirm()
{
    if (!LivingPlayer(*this) || !TradeOpenUnconfirmed(*this))
        return;
    // Set before any answer arrives, so a second call fails the check above and 1013 is not sent
    // twice. No trade request here sets it back to 0.
    tradeConfirmState = 1;
    SendFields(1013);
}

void InGameState::RequestTradeCancel()
{
    // Still possible after the confirmation. The trade's state and the offered slots stay as they
    // are here.
    if (!LivingPlayer(*this) || !tradeState)
        return;
    SendFields(673);
}

/// \name Group

void InGameState::RequestGroupInvite(const char* name)
{
    // Group and team requests ask for PresentPlayer, where trades and duels ask for LivingPlayer.
    if (!PresentPlayer(*this) || !IsOtherName(name))
        return;
    if (team) {
        Refuse(CLGE_GroupInviteFailedForTeam);
        return;
    }
    // A player without a group may invite; within one, only the leader may.
    if (group && !LeadsParty(group.get())) {
        Refuse(CLGE_GroupInviteFailed, MyName(), kNotThePartyLeader);
        return;
    }
    SendFields(412, Text { MyName() }, Text { name });
}

void InGameState::RequestGroupAccept(const char* inviter)
{
    if (PresentPlayer(*this) && HasName(inviter))
        SendFields(1244, Text { inviter }, Text { MyName() });
}

void InGameState::RequestGroupDecline(const char* inviter)
{
    if (PresentPlayer(*this) && HasName(inviter))
        SendFields(330, Text { inviter }, Text { MyName() });
}

void InGameState::RequestGroupUninvite(const char* member)
{
    if (PresentPlayer(*this) && LeaderNamesMember(group.get(), member))
        SendFields(28, Text { MyName() }, Text { member });
}

void InGameState::RequestGroupLeave()
{
    // The group test also protects the read of its leader's name, which the message carries first.
    // The group itself is not cleared here.
    if (PresentPlayer(*this) && group)
        SendFields(899, Text { group->leader }, Text { MyName() });
}

void InGameState::RequestGroupChangeLeader(const char* member)
{
    if (PresentPlayer(*this) && LeaderNamesMember(group.get(), member))
        SendFields(1202, Text { MyName() }, Text { member });
}

void InGameState::RequestGroupChangeLoot(int32_t method)
{
    // The 0 only stands in when there is no group, and LeaderChangesSetting then fails on the null
    // party whatever the value.
    const int64_t current = group ? group->lootMethod : 0;
    if (PresentPlayer(*this) && LeaderChangesSetting(group.get(), current, method, kHighestLootMethod))
        SendFields(878, Text { MyName() }, U8 { method });
}

void InGameState::RequestGroupChangeLootColor(int32_t colour)
{
    const int64_t current = group ? group->lootColor : 0;
    if (PresentPlayer(*this) && LeaderChangesSetting(group.get(), current, colour, kHighestLootColor))
        SendFields(618, U8 { colour });
}

void InGameState::RequestGroupAcceptJoin(const char* name)
{
    if (PresentPlayer(*this) && HasName(name))
        SendFields(1399, Text { name });
}

void InGameState::RequestGroupDeclineJoin(const char* name)
{
    if (PresentPlayer(*this) && HasName(name))
        SendFields(544, Text { name });
}

/// \name Team

void InGameState::RequestTeamInvite(const char* name)
{
    if (!PresentPlayer(*this) || !IsOtherName(name))
        return;
    // Being in a group does not stop a team invitation, though a team stops a group invitation
    // above. Team messages leave out the player's own name, which most group messages carry.
    if (team && !LeadsParty(team.get())) {
        Refuse(CLGE_TeamInviteFailed, MyName(), kNotThePartyLeader);
        return;
    }
    SendFields(1443, Text { name });
}

// The value is handed on unchanged and unchecked beside the inviter's name.
void InGameState::RequestTeamAccept(const char* inviter, uint32_t value)
{
    if (PresentPlayer(*this) && HasName(inviter))
        SendFields(1068, Text { inviter }, U32 { value });
}

void InGameState::RequestTeamDecline(const char* inviter)
{
    if (PresentPlayer(*this) && HasName(inviter))
        SendFields(237, Text { inviter });
}

void InGameState::RequestTeamUninvite(const char* member)
{
    if (PresentPlayer(*this) && LeaderNamesMember(team.get(), member))
        SendFields(978, Text { member });
}

void InGameState::RequestTeamLeave()
{
    if (PresentPlayer(*this) && team)
        SendFields(435);
}

void InGameState::RequestTeamChangeLeader(const char* member)
{
    if (PresentPlayer(*this) && LeaderNamesMember(team.get(), member))
        SendFields(546, Text { member });
}

void InGameState::RequestTeamAddSubLeader(const char* member)
{
    if (PresentPlayer(*this) && LeaderNamesMember(team.get(), member))
        SendFields(0, Text { member });
}

void InGameState::RequestTeamDelSubLeader(const char* member)
{
    if (PresentPlayer(*this) && LeaderNamesMember(team.get(), member))
        SendFields(943, Text { member });
}

void InGameState::RequestTeamChangeLoot(int32_t method)
{
    const int64_t current = team ? team->lootMethod : 0;
    if (PresentPlayer(*this) && LeaderChangesSetting(team.get(), current, method, kHighestLootMethod))
        SendFields(297, U8 { method });
}

void InGameState::RequestTeamChangeLootColor(int32_t colour)
{
    const int64_t current = team ? team->lootColor : 0;
    if (PresentPlayer(*this) && LeaderChangesSetting(team.get(), current, colour, kHighestLootColor))
        SendFields(421, U8 { colour });
}

/// \name Duel

void InGameState::RequestDuelInvite(const char* name, uint8_t kind)
{
    // A duel already open ends this without a message, unlike the trade invitation.
    if (LivingPlayer(*this) && IsOtherName(name) && !duelState)
        SendFields(519, Text { name }, U8 { kind });
}

void InGameState::RequestDuelAccept(const char* inviter)
{
    if (LivingPlayer(*this) && IsOtherName(inviter) && !duelState)
        SendFields(172, Text { inviter });
}

void InGameState::RequestDuelDecline(const char* inviter)
{
    if (LivingPlayer(*this) && IsOtherName(inviter) && !duelState)
        SendFields(1433, Text { inviter });
}

void InGameState::RequestDuelAddChipMoney(int64_t money)
{
    if (LivingPlayer(*this) && DuelOpenUnconfirmed(*this) && MayStake(*this, money))
        SendFields(2, U64 { money });
}

void InGameState::RequestDuelConfirmChip()
{
    if (!LivingPlayer(*this) || !DuelOpenUnconfirmed(*this))
        return;
    // Closes the stake at once: further money and a second confirmation both fail
    // DuelOpenUnconfirmed.
    duelChipState = 1;
    SendFields(136);
}

void InGameState::RequestDuelCancelChip()
{
    if (LivingPlayer(*this) && duelState)
        SendFields(691);
}

/// \name Other invitations

void InGameState::RequestInviteDecline(const char* first, const char* second)
{
    // The arguments go out in reverse order, and this request has no gate on the player's state.
    SendFields(1441, Text { second }, Text { first });
}
