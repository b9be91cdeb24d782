// The guild's buildings, research and production under way, its upgrade
// values, the storage and its log, the trader, and the data tables of
// buildings, products, commands, expenses and passive effects; the
// building, production, storage and trader requests.
#include "GuildScriptApi.h"

#include "EnumNameTable.h"
#include "GuildBuildingTables.h"
#include "GuildTables.h"
#include "InGameState.h"
#include "KTexture.h"
#include "KUnit.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

#include <bit>

namespace guild_build_api {

using namespace script_rows;

/// \name The storage: 50 slots, 0-39 for stored items, 40-49 for products
constexpr int32_t kStoredSlots = 40;
// Also answered by Guild.getBufferNum as the number of upgrade values, so changing it changes that
// row too, while GetUpgradeValue checks its index against kGuildAttrCount.
constexpr int32_t kProduceSlots = 10;
// The bag slots a storage move takes items from or puts them into.
constexpr int32_t kFirstBagSlot = 30;
// Inclusive, which makes 30 to 129 a range of 100 slots, all of them within one byte.
constexpr int32_t kLastBagSlot = 129;

/// \name The NPC functions of the storage and the trader
constexpr const char* kStorageNpc = "NPCGuildStorage";
// FindEnumValue turns these names into numbers at run time. They are named constants because
// NpcRequest takes their address as a template argument, which a string literal cannot serve as.
constexpr const char* kTraderNpc = "NPCGuildTrader";

const GuildInfo& MyGuild() { return GetInGameState().myGuild; }
const KArray<GuildStorageLogEntry>& StorageLog() { return GetInGameState().myGuild.storageLog; }

/// \name The guild's state
int GetMyGInfoForBuild(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const uint32_t* r = MyGuild().resources;
    // The order here is 1, 0, 2, 3 and differs from the one in Guild.getMyGInfo; scripts tell the
    // resources apart by position, so the two must not be made alike.
    return c.ret(int32_t(r[1]), int32_t(r[0]), int32_t(r[2]), int32_t(r[3]));
}

int GetBuildLvl(ScriptCall& c)
{
    const int32_t kind = c.i(1);
    if (!c.need(Need::Guard) || kind < 0 || kind >= kGuildBuildingCount)
        return 0;
    return c.ret(int32_t(MyGuild().buildingLevels[kind]));
}

int GetBuilding(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const GuildInfo& guild = MyGuild();
    return c.ret(guild.buildingInProgress, guild.buildTimeLeft, GetInGameState().guildBuildTotalTime);
}

int GetResearching(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const GuildInfo& guild = MyGuild();
    return c.ret(guild.technicInProgress, guild.technicTimeLeft, GetInGameState().guildTechnicTotalTime);
}

int GetProducing(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const GuildInfo& guild = MyGuild();
    // The production time passes through TruncI32, whereas the building and research rows hand
    // over their time left as stored.
    return c.ret(int32_t(guild.produceItem), TruncI32(guild.produceTimeLeft), GetInGameState().guildProduceTotalTime);
}

int GetCommandId(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(int32_t(MyGuild().commandId));
}

// Indexes outside the ten upgrade values answer nothing.
int GetUpgradeValue(ScriptCall& c)
{
    const int32_t index = c.i(1);
    if (!c.need(Need::Guard) || index < 0 || index >= kGuildAttrCount)
        return 0;
    return c.ret(MyGuild().guildAttrs[index]);
}

/// \name The storage log
struct ItemIdOfLog {
    // The item id lies one level deeper, inside the entry's item, where a plain member pointer on
    // the log entry does not reach.
    static int32_t Get(const GuildStorageLogEntry& entry) { return entry.item.itemId; }
};

// The count goes to the scripts as a float.
int GetStorageLogNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(float(StorageLog().Count()));
}

// Points into the log itself and so holds just until the log changes. Null stands for an index
// outside it, including a negative one; the callers test for that.
const ItemInstance* LogItem(int32_t index)
{
    const KArray<GuildStorageLogEntry>& log = StorageLog();
    return index >= 0 && index < log.Count() ? &log[index].item : nullptr;
}

int GetStorageLogItemInfo(ScriptCall& c)
{
    const int32_t index = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    const ItemInstance* item = LogItem(index);
    if (!item)
        return 0;
    // Each figure is rounded before the subtraction, so the result fits what a window shows in
    // whole numbers: 100.0 and 59.6 give 100 - 60 = 40. Subtracting as unsigned makes extreme
    // values wrap, where signed overflow would be undefined.
    const int32_t missing = int32_t(uint32_t(RoundToInt(item->maxDurability)) - uint32_t(RoundToInt(item->durability)));
    // tMagicValue holds the bits of a float, so it is reinterpreted and not converted. The order
    // of the values is what the scripts unpack by.
    return c.ret(int32_t(item->itemId), int32_t(item->count), item->bound != 0, item->durability,
                 item->maxDurability, TruncI32(item->timeValue), int32_t(item->level), item->signer,
                 int32_t(item->socketCount), int32_t(item->randEffId), int32_t(item->randEffCount),
                 int32_t(item->magic), int32_t(item->tMagicId), std::bit_cast<float>(item->tMagicValue),
                 item->expireTimeRaw, int32_t(item->displayId), missing, int32_t(item->embedRecordCount));
}

int GetStorageLogItemStone(ScriptCall& c)
{
    const int32_t index = c.i(1);
    const int32_t socket = c.i(2);
    if (!c.need(Need::Guard))
        return 0;
    const ItemInstance* item = LogItem(index);
    // The bound is the size of the stone array, not the item's own socketCount, so a place beyond
    // the item's sockets still answers whatever is stored there.
    if (!item || socket < 0 || socket >= kItemSocketCount)
        return 0;
    return c.ret(int32_t(item->socketStones[socket]));
}

// Filled picks between the sockets that hold a stone, for getSocketLogCurNum, and the sockets the
// item has, for getSocketLogMaxNum.
template <bool Filled>
int LogItemSockets(ScriptCall& c)
{
    const int32_t index = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    const ItemInstance* item = LogItem(index);
    if (!item)
        return 0;
    return c.ret(Filled ? FilledSocketCount(*item) : int32_t(item->socketCount));
}

/// \name Building tables
const GBuildingInfo* BuildingRecord(const ScriptCall& c)
{
    // Takes the script's first two arguments as the key of the record, which is why the bodies
    // that also need an index read it from argument 3. The result may be null.
    return GetGBuildingInfo(c.i(1), c.i(2));
}

// Kinds of 20 and above are none; -1 looks up kind 65535.
int GetBuildMaxLvl(ScriptCall& c)
{
    const int32_t kind = c.i(1);
    // The map is asked first, so that a kind without an entry answers nothing at all instead of a
    // highest level.
    if (!c.need(Need::Guard) || kind >= kGuildBuildingCount || !GBuildingMap.find(uint16_t(kind)))
        return 0;
    return c.ret(GetGBuildingMaxLevel(kind));
}

int GetBuildInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const GBuildingInfo* record = BuildingRecord(c);
    if (!record)
        return 0;
    return c.ret(record->prosperity, record->gmoney, record->material, record->popularity, record->building_time,
                 record->description);
}

int GetNeedBuildNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const GBuildingInfo* record = BuildingRecord(c);
    if (!record)
        return 0;
    return c.ret(int32_t(record->needBuildings.Count()));
}

int GetNeedBuildInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const GBuildingInfo* record = BuildingRecord(c);
    const int32_t index = c.i(3);
    // The record must be tested before its list is counted; a missing building and an index past
    // the end both answer nothing.
    if (!record || index < 0 || index >= record->needBuildings.Count())
        return 0;
    const GBuildingNeed& need = record->needBuildings[index];
    return c.ret(need.value, int32_t(need.amount));
}

// The number is the same for all records; the lookup just decides whether there is an answer.
int GetBuildBufferNum(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !BuildingRecord(c))
        return 0;
    return c.ret(int32_t(kGuildAttrCount));
}

int GetBuildBufferInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const GBuildingInfo* record = BuildingRecord(c);
    const int32_t index = c.i(3);
    if (!record || index < 0 || index >= kGuildAttrCount)
        return 0;
    // Gives the record's separate fields an index, so their order is what scripts select by: index
    // 0 is member_max, just as MemberLimit reads the guild's upgrade value 0. If kGuildAttrCount
    // grew without a new entry here, the added index would read 0.
    const float rates[kGuildAttrCount] = { record->member_max,   record->gmoney_max,    record->gmaterial_max,
                                           record->exp_time,     record->profit,        record->gmoney_inc,
                                           record->gmaterial_inc, record->building_spd, record->research_spd,
                                           record->produce_spd };
    return c.ret(rates[index]);
}

/// \name Products
int PushProduct(const ScriptCall& c, const GProduceInfo& product, bool withGuid)
{
    const int32_t guid = product.guid;
    const int32_t needLevel = product.needLevel;
    // The guid goes in front for a caller that came by list index and does not know it yet. A
    // caller that asked by guid gets the same values without it, so its positions are shifted by
    // one.
    if (withGuid)
        return c.ret(guid, product.prosperity, product.gmoney, product.material, product.popularity,
                     product.building_time, product.needBuilding, needLevel);
    return c.ret(product.prosperity, product.gmoney, product.material, product.popularity, product.building_time,
                 product.needBuilding, needLevel);
}

int GetProductByGuid(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const GProduceInfo* product = GetGProduceInfo(c.i(1));
    return product ? PushProduct(c, *product, false) : 0;
}

int GetProductNumOfBuilding(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // A building missing from the map answers nothing, not 0, so a script has to expect an absent
    // value here.
    const KArray<GProduceInfo*>* products = GProduceByBuildingMap.find(c.i(1));
    if (!products)
        return 0;
    return c.ret(int32_t(products->Count()));
}

int GetProductOfBuilding(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KArray<GProduceInfo*>* products = GProduceByBuildingMap.find(c.i(1));
    const int32_t index = c.i(2);
    if (!products || index < 0 || index >= products->Count())
        return 0;
    return PushProduct(c, *(*products)[index], true);
}

/// \name Commands, expenses and passive effects
int GetCommandNum(ScriptCall& c)
{
    // The command and passive effect tables are read without the guard step, unlike the building,
    // product and expense rows.
    return c.ret(int32_t(GCommandList.Count()));
}

// Both forms list the same values in the same order. The level leads in the one for GetCommandAt,
// since GetCommandOfLevel was given it as its argument.
int PushCommand(const ScriptCall& c, const GCommandInfo& command, bool withLevel)
{
    if (withLevel)
        return c.ret(command.level, command.token_name, command.token_descripti, command.prosperity, command.gmoney,
                     command.material, command.popularity, command.state, command.remain_time);
    return c.ret(command.token_name, command.token_descripti, command.prosperity, command.gmoney, command.material,
                 command.popularity, command.state, command.remain_time);
}

int GetCommandAt(ScriptCall& c)
{
    const GCommandInfo* command = GCommandList.at(c.i(1));
    return command ? PushCommand(c, *command, true) : 0;
}

int GetCommandOfLevel(ScriptCall& c)
{
    const GCommandInfo* command = GetGCommandInfoByLvl(c.i(1));
    return command ? PushCommand(c, *command, false) : 0;
}

int GetExpend(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const GExpendInfo* expend = GetGExpendInfo(c.i(1));
    if (!expend)
        return 0;
    return c.ret(expend->expend_money, expend->expend_prosperity);
}

// Counts the passive entries themselves, although the row is called getPassiveEffectNum; the
// effects inside one entry are counted by Guild.getEffectNum.
int GetPassiveNum(ScriptCall& c)
{
    return c.ret(int32_t(GuidPassiveList.Count()));
}

int GetPassiveLevel(ScriptCall& c)
{
    const GuidPassiveInfo* passive = GuidPassiveList.at(c.i(1));
    if (!passive)
        return 0;
    return c.ret(passive->level, passive->name, passive->describe);
}

int GetPassiveIcon(ScriptCall& c)
{
    const GuidPassiveInfo* passive = GuidPassiveList.at(c.i(1));
    if (!passive)
        return 0;
    // An entry without an icon answers an empty text, so the script still gets a value; a missing
    // entry answers none.
    return c.ret(passive->icon ? passive->icon->name.Text() : "");
}

int GetPassiveEffectNum(ScriptCall& c)
{
    const GuidPassiveInfo* passive = GuidPassiveList.at(c.i(1));
    if (!passive)
        return 0;
    return c.ret(int32_t(passive->effects.Count()));
}

int GetPassiveEffect(ScriptCall& c)
{
    const GuidPassiveInfo* passive = GuidPassiveList.at(c.i(1));
    const int32_t effect = c.i(2);
    // The first argument selects the passive entry and the second an effect within it, counted
    // from 0 up to what Guild.getEffectNum answers, less one.
    if (!passive || effect < 0 || effect >= passive->effects.Count())
        return 0;
    return c.ret(passive->effects[effect].property, passive->effects[effect].amount);
}

/// \name Requests
int ProduceRequest(ScriptCall& c)
{
    const int32_t guid = c.i(1);
    // The guid is looked up in the product table first, so one without a record is dropped without
    // a request or an event.
    if (c.need(Need::Guard) && GetGProduceInfo(guid))
        Request(923).u16(guid).send();
    return 0;
}

// The NPC in dialogue offering the function; null when it does not.
const KUnit* ServiceNpc(const char* function)
{
    // The name is resolved on each call because the storage and the trader share this function. A
    // static like the one in CreateGroupBattle would keep the first caller's number for both.
    return GetInGameState().GetServiceNpc(FindEnumValue(function));
}

// At the storage NPC or the trader: its unit id.
template <uint16_t Id, const char* const* Function>
int NpcRequest(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // The request names the NPC by unit id, so without the right NPC in dialogue there is nothing
    // to send and the call ends quietly.
    if (const KUnit* npc = ServiceNpc(*Function))
        Request(Id).u32(npc->unitId).send();
    return 0;
}

// A move between a bag slot and a storage slot below StorageEnd, each by
// its low 8 bits.
template <uint16_t Id, int32_t StorageEnd>
int StorageMove(ScriptCall& c)
{
    // The cut to 8 bits comes before the range checks, so the checked value is the one sent: 286
    // becomes 30 and passes as the first bag slot.
    const uint8_t bag = Low8(c.i(1));
    const uint8_t slot = Low8(c.i(2));
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* npc = ServiceNpc(kStorageNpc);
    // StorageEnd separates the two directions. Taking out reaches all storage slots, putting in
    // just the 40 for stored items: slot 45 passes for StorageGet and is dropped for StorageStore,
    // which keeps the product slots free of items from the bag.
    if (!npc || bag < kFirstBagSlot || bag > kLastBagSlot || slot >= StorageEnd)
        return 0;
    Request(Id).u32(npc->unitId).u8(bag).u8(slot).send();
    return 0;
}

// The argument is read and not used.
int StorageLogRequest(ScriptCall& c)
{
    (void)c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    if (const KUnit* npc = ServiceNpc(kStorageNpc))
        Request(216).u32(npc->unitId).send();
    return 0;
}

int TraderClose(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // The local goods are emptied at once, without waiting for an answer to the request. No NPC is
    // looked up, so closing also works after the dialogue has ended.
    GetInGameState().traderGoods.Empty();
    Request(1069).send();
    return 0;
}

} // namespace guild_build_api

ScriptModule GuildBuildScriptRows()
{
    using namespace guild_build_api;
    // Const rows answer a fixed number and have no body above. StorageGet and StorageStore are one
    // template and differ by request id and slot limit. StorageClose goes out without the guard or
    // an NPC, while StorageOpen needs both.
    static const ScriptRow rows[] = {
        { "Guild.getMyGInfoForBuild", Body<GetMyGInfoForBuild> },
        { "Guild.getBuildNum", Const<Guarded, kGuildBuildingCount> },
        { "Guild.getBuildLvl", Body<GetBuildLvl> },
        { "Guild.getBuilding", Body<GetBuilding> },
        { "Guild.getResearching", Body<GetResearching> },
        { "Guild.getProduceing", Body<GetProducing> },
        { "Guild.getCommandID", Body<GetCommandId> },
        { "Guild.getBufferInfo", Body<GetUpgradeValue> },
        { "Guild.getStorageMaxNum", Const<Guarded, kGuildStorageSlotCount> },
        { "Guild.getStorageSlotNum", Const<Guarded, kStoredSlots> },
        { "Guild.getBufferNum", Const<Guarded, kProduceSlots> },
        { "Guild.getProduceSlotNum", Const<Guarded, kProduceSlots> },
        { "Guild.getStorageLogNum", Body<GetStorageLogNum> },
        { "Guild.getStorageLogInfo",
          Read<Guarded, ListAt<StorageLog, Arg<1>>, Text<&GuildStorageLogEntry::name>,
               Int<&GuildStorageLogEntry::action>, ItemIdOfLog, Int<&GuildStorageLogEntry::time>> },
        { "Guild.getStorageLogItemInfo", Body<GetStorageLogItemInfo> },
        { "Guild.getStorageLogItemSGuid", Body<GetStorageLogItemStone> },
        { "Guild.getSocketLogCurNum", Body<LogItemSockets<true>> },
        { "Guild.getSocketLogMaxNum", Body<LogItemSockets<false>> },
        { "GuildBuild.getBuildMaxLvl", Body<GetBuildMaxLvl> },
        { "GuildBuild.getInfo", Body<GetBuildInfo> },
        { "GuildBuild.getNeedBuildNum", Body<GetNeedBuildNum> },
        { "GuildBuild.getNeedBuildInfo", Body<GetNeedBuildInfo> },
        { "GuildBuild.getBufferNum", Body<GetBuildBufferNum> },
        { "GuildBuild.getBufferInfo", Body<GetBuildBufferInfo> },
        { "GuildProduce.getInfoByGuid", Body<GetProductByGuid> },
        { "GuildProduce.getItemNumByBuildID", Body<GetProductNumOfBuilding> },
        { "GuildProduce.getItemInfoByBuildID", Body<GetProductOfBuilding> },
        { "GuildCommand.getNum", Body<GetCommandNum> },
        { "GuildCommand.getInfo", Body<GetCommandAt> },
        { "GuildCommand.getInfoByLvl", Body<GetCommandOfLevel> },
        { "GuildExpend.getInfo", Body<GetExpend> },
        { "Guild.getPassiveEffectNum", Body<GetPassiveNum> },
        { "Guild.getPassiveEffectLvl", Body<GetPassiveLevel> },
        { "Guild.getPassiveEffectIcon", Body<GetPassiveIcon> },
        { "Guild.getEffectNum", Body<GetPassiveEffectNum> },
        { "Guild.getEffectInfo", Body<GetPassiveEffect> },
        { "Guild.Building", Send<Guarded, 246, U8<Arg<1>>> },
        { "Guild.Produce", Body<ProduceRequest> },
        { "Guild.StorageOpen", Body<NpcRequest<869, &kStorageNpc>> },
        { "Guild.StorageClose", Send<NoSteps, 1045> },
        { "Guild.StorageGet", Body<StorageMove<1267, kGuildStorageSlotCount>> },
        { "Guild.StorageStore", Body<StorageMove<1416, kStoredSlots>> },
        { "Guild.StorageLog", Body<StorageLogRequest> },
        { "Guild.TraderOpen", Body<NpcRequest<60, &kTraderNpc>> },
        { "Guild.TraderClose", Body<TraderClose> },
    };
    return rows;
}
