// The guild's battles (opponent, morale, time left, who fights), its
// alliances and enemies and those of a guild looked at, the 50-slot guild
// storage with its log, and the guild trader's goods.

#include "GuildWire.h"
#include "InGameHandlers.h"
#include "InGameState.h"

#include "ItemTable.h"
#include "ListHelpers.h"
#include "RequestKit.h"

#include <memory>

namespace {

/// \name 779, 1093, 794, 827, 1330, 1349, 152: the battle
struct GuildBattleStart {
    KString opponent;
    // Moment on the server's clock when the battle ends; it becomes a remaining time only when the
    // message is applied.
    uint32_t endTime { 0 };
    static constexpr auto kWire = wire::fields(&GuildBattleStart::opponent, &GuildBattleStart::endTime);
};

// GuildSecondsLeft turns the absolute end time into seconds remaining, so an end of 1000 at server
// time 940 is stored and raised as 60. The battle flag and both morales stay as they are here;
// message 1093 carries the flag.
void ApplyGuildBattleStart(InGameState& play, const GuildBattleStart& message)
{
    play.myGuild.enemyGuildName = message.opponent;
    play.myGuild.battleTimeLeft = GuildSecondsLeft(message.endTime);
    Raise(CLGE_GuildBattle, message.opponent, play.myGuild.battleTimeLeft);
}

struct GuildBattleState {
    // When false, the two fields below were not read and keep their zero defaults, so they say
    // nothing about the other guild.
    bool ownGuild { false };
    uint8_t inBattle { 0 };
    uint32_t endTime { 0 };
};

// Decoded by hand instead of through a kWire list because the length depends on the id: the reader
// has to compare it with the own guild's before it knows whether more bytes follow. Both cases
// return a filled message.
std::optional<GuildBattleState> DecodeGuildBattleState(const InGameState& play, WireIn& in)
{
    GuildBattleState message;
    // Only the own guild's state follows the id.
    message.ownGuild = in.u32() == play.myGuild.guildId;
    if (message.ownGuild) {
        message.inBattle = in.u8();
        message.endTime = in.u32();
    }
    return message;
}

// For another guild the model stays untouched, yet the event is still raised.
void ApplyGuildBattleState(InGameState& play, const GuildBattleState& message)
{
    if (message.ownGuild) {
        GuildInfo& guild = play.myGuild;
        guild.inBattle = message.inBattle;
        // Zero means that no end time was sent. GuildSecondsLeft(0) would give 0 and wipe a
        // countdown already running, so the held one is kept.
        if (message.endTime != 0)
            guild.battleTimeLeft = GuildSecondsLeft(message.endTime);
        // Morale has a meaning only during a battle, so both sides go back to the idle value as
        // soon as the flag is 0.
        if (guild.inBattle == 0)
            guild.ownMorale = guild.enemyMorale = kGuildIdleMorale;
    }
    Raise(CLGE_BattleStateUpdate);
}

struct GuildMorale {
    uint16_t value { 0 };
    static constexpr auto kWire = wire::fields(&GuildMorale::value);
};

// One body serves both sides: the member pointer chooses the field, ownMorale for 794 and
// enemyMorale for 827. The event carries no value or side, so a listener has to read both from the
// guild record.
template <uint16_t GuildInfo::*Side>
void ApplyGuildMorale(InGameState& play, const GuildMorale& message)
{
    play.myGuild.*Side = message.value;
    Raise(CLGE_GuildBattleMorale);
}

struct GuildOpponentName {
    KString name;
    static constexpr auto kWire = wire::fields(&GuildOpponentName::name);
};

// A new opponent name is announced with the morale event, which therefore also means that the name
// may have changed.
void ApplyGuildOpponent(InGameState& play, const GuildOpponentName& message)
{
    play.myGuild.enemyGuildName = message.name;
    Raise(CLGE_GuildBattleMorale);
}

// Forgets the opponent and sets both morales to idle. The battle flag and the time left are not
// touched; they change with 1093 or with the whole guild record.
void ApplyGuildBattleFinish(InGameState& play, const NoFields&)
{
    GuildInfo& guild = play.myGuild;
    guild.enemyGuildName.Clear();
    guild.ownMorale = guild.enemyMorale = kGuildIdleMorale;
    Raise(CLGE_GuildBattleFinish);
}

struct GuildBattleMemberFlag {
    KString name;
    uint8_t flag { 0 };
    static constexpr auto kWire = wire::fields(&GuildBattleMemberFlag::name, &GuildBattleMemberFlag::flag);
};

// Marks the first member whose name matches. An unknown name changes nothing in the list, but the
// event still goes out with the name and flag as received.
void ApplyGuildBattleMemberFlag(InGameState& play, const GuildBattleMemberFlag& message)
{
    updateFirst(
        play.guildMembers, [&](const GuildMemberInfo& member) { return SameGuildName(member.name, message.name); },
        [&](GuildMemberInfo& member) { member.battleMember = message.flag; });
    Raise(CLGE_GuildSetBattleMemUpdate, message.name, message.flag);
}

/// \name 1368, 171, 820, 41: alliances and enemies
using GuildRelationList = wire::Counted<uint16_t, GuildRelationEntry>;

// The message holds the full list, so the old one is replaced and not merged. The template
// argument picks allies for 1368 and enemies for 171, and both raise the same event.
template <KArray<GuildRelationEntry> GuildModel::*List>
void ApplyOwnGuildRelations(InGameState& play, const GuildRelationList& message)
{
    replaceAll(play.*List, message.items);
    Raise(CLGE_GuildUnionUpdate);
}

// The looked-at guild itself is left out of its own lists.
template <KArray<GuildRelationEntry> GuildModel::*List, ClientGameEvent Event>
void ApplyLookedGuildRelations(InGameState& play, const GuildRelationList& message)
{
    KArray<GuildRelationEntry>& list = play.*List;
    // Emptied before the entries are filtered in, so a message with no entries leaves an empty
    // list.
    list.Empty();
    for (const GuildRelationEntry& entry : message.items) {
        // Compares with the looked-at name held at this moment, so that name has to be set before
        // the lists arrive. With A looked at, the entries A, B, C leave B and C.
        if (!SameGuildName(entry.name, play.lookedGuildName))
            list.Push(entry);
    }
    // Allies and enemies of a looked-at guild raise different events, unlike the own guild's
    // lists, so the event is a template argument.
    Raise(Event);
}

/// \name 1298, 1376, 771, 1170: the storage
struct GuildStoredItem {
    // Zero-based index into the storage. A byte can hold up to 255, more than there are slots, so
    // each handler checks it before indexing.
    uint8_t slot { 0 };
    ItemInstance item;
    static constexpr auto kWire = wire::fields(&GuildStoredItem::slot, &GuildStoredItem::item);
};

} // namespace

K_RELOCATABLE(GuildStoredItem);

namespace {

void ApplyGuildStorage(InGameState& play, const wire::Counted<uint8_t, GuildStoredItem>& message)
{
    // The message is a full snapshot: a null pointer marks an empty slot, and clearing them all
    // first makes each slot the message leaves out end up empty. If a slot is listed twice, the
    // later entry wins.
    for (std::unique_ptr<ItemInstance>& slot : play.myGuild.storage)
        slot.reset();
    // Entries for slots beyond the storage are dropped.
    for (const GuildStoredItem& entry : message.items) {
        if (entry.slot < kGuildStorageSlotCount)
            play.myGuild.storage[entry.slot] = std::make_unique<ItemInstance>(entry.item);
    }
    Raise(CLGE_GuildStorage);
}

// Puts one item into a slot and destroys what the slot held before. A slot out of range is ignored
// without an event.
void ApplyGuildStorageStore(InGameState& play, const GuildStoredItem& message)
{
    if (message.slot >= kGuildStorageSlotCount)
        return;
    play.myGuild.storage[message.slot] = std::make_unique<ItemInstance>(message.item);
    // The event reports the item by its table name. An item without a table record still fills the
    // slot, but no event is raised for it.
    if (const ItemInfo* info = GetItemInfo(message.item.itemId))
        Raise(CLGE_GuildStorageStore, info->name, message.item.count);
}

struct GuildStorageSlot {
    uint8_t slot { 0 };
    static constexpr auto kWire = wire::fields(&GuildStorageSlot::slot);
};

// Empties one slot and reports what was in it. An empty slot, or an item the table does not know,
// is reported with an empty name and a count of 0.
void ApplyGuildStorageClear(InGameState& play, const GuildStorageSlot& message)
{
    if (message.slot >= kGuildStorageSlotCount)
        return;
    std::unique_ptr<ItemInstance>& slot = play.myGuild.storage[message.slot];
    KString name;
    int32_t count = 0;
    // Name and count have to be taken before the reset below, which destroys the item they are
    // read from.
    if (slot) {
        if (const ItemInfo* info = GetItemInfo(slot->itemId)) {
            name = info->name;
            count = slot->count;
        }
        slot.reset();
    }
    Raise(CLGE_GuildStorageClear, name, count);
}

// The log arrives whole and replaces the held one, so entries do not pile up over several
// messages.
void ApplyGuildStorageLog(InGameState& play, const wire::Counted<uint8_t, GuildStorageLogEntry>& message)
{
    replaceAll(play.myGuild.storageLog, message.items);
    Raise(CLGE_GuildStorageLog);
}

/// \name 129, 882: the trader's goods
void ApplyTraderGoods(InGameState& play, const wire::Counted<uint8_t, TraderGoodsEntry>& message)
{
    replaceAll(play.traderGoods, message.items);
    Raise(CLGE_TraderGoods);
}

// Changes each goods entry with this item id, since the same item may be listed more than once. If
// none matches, the list stays as it is and the event is raised all the same.
void ApplyTraderGoodsUpdate(InGameState& play, const TraderGoodsEntry& message)
{
    updateEvery(
        play.traderGoods, [&](const TraderGoodsEntry& entry) { return entry.itemId == message.itemId; },
        [&](TraderGoodsEntry& entry) {
            entry.valueA = message.valueA;
            entry.valueB = message.valueB;
        });
    Raise(CLGE_TraderGoodsUpdate, message.itemId, message.valueA, message.valueB);
}

} // namespace

// Ties message numbers to the handlers above. The returned span only points at the table, which is
// static so that it outlives the call.
std::span<const MessageBinding> GuildBattleBindings()
{
    // Bind entries run a handler that changes the model; Pass entries name just an event and its
    // fields and have no handler here. Where one template serves two numbers, its argument decides
    // which field or list is written, so the pairs must not be swapped.
    static const MessageBinding bindings[] = {
        Bind<ApplyGuildBattleStart>(779),
        Pass<864, CLGE_GuildDeclareBattle, F<KString>, A<0>>,
        Pass<132, CLGE_GuildAcceptBattle, F<>>,
        Bind<DecodeGuildBattleState, ApplyGuildBattleState>(1093),
        Bind<ApplyGuildMorale<&GuildInfo::ownMorale>>(794),
        Bind<ApplyGuildMorale<&GuildInfo::enemyMorale>>(827),
        Bind<ApplyGuildOpponent>(1330),
        Bind<ApplyGuildBattleFinish>(1349),
        Bind<ApplyGuildBattleMemberFlag>(152),
        Pass<621, CLGE_GuildSetBattleMemAck, F<uint8_t>, A<0>>,
        Pass<220, CLGE_GuildSetBattleMemAck, F<uint8_t>, A<0>>,
        Pass<1053, CLGE_GuildBattleWait, F<KString>>,
        Bind<ApplyOwnGuildRelations<&GuildModel::guildAllies>>(1368),
        Bind<ApplyOwnGuildRelations<&GuildModel::guildEnemies>>(171),
        Bind<ApplyLookedGuildRelations<&GuildModel::lookedGuildAllies, CLGE_GuildLookUnionUpdate>>(820),
        Bind<ApplyLookedGuildRelations<&GuildModel::lookedGuildEnemies, CLGE_GuildLookenemyUpdate>>(41),
        Pass<1197, CLGE_GuildUnionInvite, F<KString>, A<0>>,
        Pass<785, CLGE_GuildUnionDelRes, F<uint8_t>, A<0>>,
        Pass<790, CLGE_GuildUnionInviteRes, F<uint8_t>, A<0>>,
        Pass<629, CLGE_GuildJoinEnemyErr, F<uint8_t>, A<0>>,
        Pass<483, CLGE_GuildQuitEnemyErr, F<uint8_t>, A<0>>,
        Bind<ApplyGuildStorage>(1298),
        Bind<ApplyGuildStorageStore>(1376),
        Bind<ApplyGuildStorageClear>(771),
        Bind<ApplyGuildStorageLog>(1170),
        Bind<ApplyTraderGoods>(129),
        Bind<ApplyTraderGoodsUpdate>(882),
    };
    return bindings;
}
