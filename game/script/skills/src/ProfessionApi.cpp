// Profession, GuildTechnic and Equip: the profession tree with each
// profession's skills, the guild's technics and learning them, and the
// equipment mastery slots with their lockable, re-rollable effects.
#include "SkillScriptApi.h"

#include "ClientGameEvents.h"
#include "ElementTables.h"
#include "EnumNameTable.h"
#include "GuildTechnicTable.h"
#include "InGameState.h"
#include "KUnit.h"
#include "PlayServices.h"
#include "ProfessionTables.h"
#include "ScriptRows.h"
#include "SkillTable.h"

#include <bit>

using namespace script_rows;

namespace {

/// \name Professions
// Ids above this one are the pets' professions.
constexpr int32_t kLastPlayerProfessionId = 100;

int ProfessionType(ScriptCall& c)
{
    const int32_t id = c.i(1);
    if (id < 0)
        return 0;
    // The id alone decides: 100 gives 1 and 101 gives 2. No table is asked, so an id without a
    // profession gets a type too; IsProfession is the row that checks existence.
    return c.ret(int32_t(id <= kLastPlayerProfessionId ? 1 : 2));
}

int ProfessionCount(ScriptCall& c)
{
    return c.ret(ProList.Count());
}

int ProfessionIdAt(ScriptCall& c)
{
    // Takes a list position and answers the id, which is what the other Profession rows expect as
    // their first argument.
    const ProInfo* info = ProList.at(c.i(1));
    return info ? c.ret(info->id) : 0;
}

int IsProfession(ScriptCall& c)
{
    // Gives a plain true or false for whatever id comes in, so a script can test an id before
    // asking for its details.
    return c.ret(GetProInfo(c.i(1)) != nullptr);
}

int ProfessionInfo(ScriptCall& c)
{
    const ProInfo* info = GetProInfo(c.i(1));
    return info ? c.ret(info->icon, info->name, info->desc1, info->desc2, info->desc3) : 0;
}

// The shared first step of the skill rows. Null means the profession has no list, and each of them
// then answers nothing.
const KArray<ProfessionSkillEntry>* SkillsOfProfession(int32_t profession)
{
    return professionSkills.Find(profession);
}

const ProfessionSkillEntry* FindProfessionSkill(const KArray<ProfessionSkillEntry>& list, int32_t guid)
{
    // Entries may lack their skill record, so info is tested before its guid is read. The first
    // match wins, and the pointer refers into the caller's list.
    for (const ProfessionSkillEntry& entry : list)
        if (entry.info && entry.info->guid == guid)
            return &entry;
    return nullptr;
}

int ProfessionSkillCount(ScriptCall& c)
{
    const KArray<ProfessionSkillEntry>* list = SkillsOfProfession(c.i(1));
    return list ? c.ret(list->Count()) : 0;
}

int ProfessionSkillGuid(ScriptCall& c)
{
    const KArray<ProfessionSkillEntry>* list = SkillsOfProfession(c.i(1));
    const int32_t index = c.i(2);
    if (!list || index < 0 || index >= list->Count())
        return 0;
    const SkillInfo* info = (*list)[index].info;
    // A valid position whose entry has no record answers 0, while a position outside the list
    // answers nothing. A script looping up to the skill count thus gets a value at every step.
    return c.ret(info ? info->guid : 0);
}

// The member pointer picks the maximum or the minimum level, so both rows share one search.
template <int32_t ProfessionSkillEntry::*Member>
int ProfessionSkillLevel(ScriptCall& c)
{
    const KArray<ProfessionSkillEntry>* list = SkillsOfProfession(c.i(1));
    if (!list)
        return 0;
    const ProfessionSkillEntry* entry = FindProfessionSkill(*list, c.i(2));
    // An unknown skill in a known profession answers 0; only an unknown profession gives no value.
    return c.ret(entry ? entry->*Member : 0);
}

int ProfessionHasSkill(ScriptCall& c)
{
    const int32_t profession = c.i(1);
    // A negative profession is turned into a missing list without a lookup. The script then gets
    // no value, whereas a known profession without the skill gives false.
    const KArray<ProfessionSkillEntry>* list = profession >= 0 ? SkillsOfProfession(profession) : nullptr;
    return list ? c.ret(FindProfessionSkill(*list, c.i(2)) != nullptr) : 0;
}

/// \name Guild technics
// Positions above the elder's may learn technics.
constexpr int32_t kGuildElderPosition = 17;
// Which of the guild's four resources is which (the guild tables' order).
constexpr int32_t kGuildProsperityResource = 0;
constexpr int32_t kGuildMoneyResource = 1;

InGameState& TechnicPlay()
{
    return GetInGameState();
}

// Valid guids run from 0 to kGuildTechnicCount - 1, so they serve as positions as well.
// GuildTechnic.getInstNum answers the same constant, which lets a script loop over them.
bool IsTechnicGuid(int32_t guid)
{
    return guid >= 0 && guid < kGuildTechnicCount;
}

int TechnicLevel(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t guid = c.i(1);
    return IsTechnicGuid(guid) ? c.ret(TechnicPlay().GetGuildTechnicLevel(guid)) : 0;
}

int IsTechnicLearned(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(TechnicPlay().GetGuildTechnicLevel(c.i(1)) > 0);
}

// A guid missing from the type list gives 0. The detail tuples can pass that on as a number and
// keep their positions.
int32_t TechnicTopLevel(int32_t guid)
{
    for (const GuildTechnicType& type : guildTechnicTypes)
        if (type.guid == guid)
            return type.topLevel;
    return 0;
}

// Argument 2 is the level to look at, not the guild's own. A level of 0 reads the record of level
// 1, so an unlearned technic can still show its first costs.
const GuildTechnicInfo* TechnicRecord(const ScriptCall& c)
{
    const int32_t level = c.i(2);
    return GetGuildTechnicInfo(c.i(1), level == 0 ? 1 : level);
}

int GuildTechnicDetails(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t guid = c.i(1);
    // The guid is checked before the record is looked up, because the tuple below also asks the
    // play state for that guid's level.
    const GuildTechnicInfo* info = IsTechnicGuid(guid) ? TechnicRecord(c) : nullptr;
    if (!info)
        return 0;
    // Two levels meet in this tuple. The costs come from the record of the level in argument 2,
    // while GetGuildTechnicLevel gives the level the guild has now. The order is what the script
    // reads by position.
    return c.ret(info->cl_name, info->cl_desc, info->cl_icon, info->need_guild_money, info->need_guild_prosperity,
                 info->need_college_level, TechnicPlay().GetGuildTechnicLevel(guid), TechnicTopLevel(guid),
                 info->research_time, info->need_material, info->need_popularity);
}

int TechnicTemplate(ScriptCall& c)
{
    const GuildTechnicInfo* info = TechnicRecord(c);
    if (!info)
        return 0;
    // The table-only counterpart of GuildTechnicDetails: it needs no guard, leaves out the guild's
    // current level and ends with the research time as a float. The positions of the two tuples
    // differ from the seventh value on, so they can't be swapped.
    return c.ret(info->cl_name, info->cl_desc, info->cl_icon, info->need_guild_money, info->need_guild_prosperity,
                 info->need_college_level, TechnicTopLevel(info->guid), float(info->research_time));
}

// A function rather than the array itself, so that the Count and ListAt rows can take it as a
// template argument.
const KArray<GuildTechnicType>& TechnicTypes()
{
    return guildTechnicTypes;
}

// The player's own entry of the guild member list, by the character's name.
const GuildMemberInfo* OwnGuildMember(const InGameState& play)
{
    const KString& me = CurrentScriptServices().MyUnitName();
    for (const GuildMemberInfo& member : play.guildMembers)
        if (member.name == me)
            return &member;
    return nullptr;
}

int LearnGuildTechnic(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t guid = c.i(1);
    InGameState& play = TechnicPlay();
    // The level comes from the play state, not from the script. A guild at level 3 is measured
    // against record 3, and one at level 0 against record 1.
    const int32_t level = play.GetGuildTechnicLevel(guid);
    // Without a record there is no technic to learn, whatever the level.
    const GuildTechnicInfo* info = GetGuildTechnicInfo(guid, level > 0 ? level : 1);
    if (!info)
        return 0;
    const GuildMemberInfo* me = OwnGuildMember(play);
    // The comparison is strict: level 17 is refused and 18 passes. A player who isn't in the
    // member list gets the same refusal.
    if (!me || me->level <= kGuildElderPosition)
        return c.refuse(CLGE_GuildTechnicNeedAdmin);
    const int64_t prosperity = play.myGuild.resources[kGuildProsperityResource];
    const int64_t money = play.myGuild.resources[kGuildMoneyResource];
    // Prosperity is tested before money, so a guild short of both hears only about prosperity.
    // Having exactly the needed amount is enough in either test.
    if (prosperity < info->need_guild_prosperity)
        return c.refuse(CLGE_GuildNotEnoughProsp);
    if (money < info->need_guild_money)
        return c.refuse(CLGE_GuildTechnicNeedMoreCrt);
    // Reached only after the record, position, prosperity and money tests have passed. This body
    // deducts nothing itself; it hands the low 16 bits of the guid to the play state.
    play.RequestGuildTechnicLearn(Low16(guid));
    return 0;
}

// A check only. The position test that would follow has no needed value in
// the table to compare with, so it is left out.
int BuyTechnicGoods(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t guid = c.i(1);
    InGameState& play = TechnicPlay();
    const int32_t level = play.GetGuildTechnicLevel(guid);
    // Unlike learning, this needs a technic that is already learned, so level 0 finds no record
    // and ends the call without a message.
    const GuildTechnicInfo* info = IsTechnicGuid(guid) && level > 0 ? GetGuildTechnicInfo(guid, level) : nullptr;
    if (!play.playerUnit || !info)
        return 0;
    // This is the player's own guild money, read from the unit, not the guild's resource that
    // LearnGuildTechnic tests.
    if (play.playerUnit->GetInt(IGuildMoney) < info->need_guild_money)
        return c.refuse(CLGE_NotEnoughGuildMoney);
    return 0;
}

/// \name Equipment mastery
// One entry per mastery slot: effectId is the slot, effectValue its level,
// lockMask its lock bits, and each detail one effect (kind is its id,
// detailId its level).
InGameState& EquipPlay()
{
    return GetInGameState();
}

// Finds an entry by slot id, not by its place in the list. The pointer refers into the play
// state's list, so use it within the call and don't keep it.
EquipEffect* EquipSlot(int32_t slot)
{
    for (EquipEffect& entry : EquipPlay().equipEffects)
        if (entry.effectId == slot)
            return &entry;
    return nullptr;
}

int EquipSummary(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Only the setting's enum value is kept between calls. The setting itself is read again each
    // time, so the fee follows a changed server value.
    static const int32_t setting = FindEnumValue("GSI_EquipSkilledTimes");
    const InGameState& play = EquipPlay();
    const int32_t times = play.equipSkilledValue;
    return c.ret(play.equipSkilledLevel, EquipSkilledFee(times, CurrentPlayServices().ServerInt(setting)),
                 play.equipEffects.Count(), times);
}

int EquipSlotInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Looks up by slot id, whereas EquipSlotAt takes a list position and so returns the slot id
    // along with the same two values.
    const EquipEffect* entry = EquipSlot(c.i(1));
    return entry ? c.ret(int32_t(entry->effectValue), entry->details.Count()) : 0;
}

int EquipSlotAt(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KArray<EquipEffect>& list = EquipPlay().equipEffects;
    const int32_t index = c.i(1);
    if (index < 0 || index >= list.Count())
        return 0;
    const EquipEffect& entry = list[index];
    return c.ret(int32_t(entry.effectId), int32_t(entry.effectValue), entry.details.Count());
}

// The effect at the index of the slot's entry; null when either is absent.
const EquipEffectDetail* EquipEffectAt(const EquipEffect* entry, int32_t index)
{
    // Also bounds the index for the bodies that shift by it or send it, so they call this first
    // even when they don't need the effect.
    return entry && index >= 0 && index < entry->details.Count() ? &entry->details[index] : nullptr;
}

int EquipEffectInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const EquipEffectDetail* effect = EquipEffectAt(EquipSlot(c.i(1)), c.i(2));
    return effect ? c.ret(int32_t(effect->kind), int32_t(effect->detailId), effect->value1, effect->value2) : 0;
}

int EquipEffectLocked(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const EquipEffect* entry = EquipSlot(c.i(1));
    const int32_t index = c.i(2);
    if (!EquipEffectAt(entry, index))
        return 0;
    // Bit n of the mask belongs to effect n. With a mask of 5, effects 0 and 2 answer 1 and effect
    // 1 answers 0.
    return c.ret(int32_t((entry->lockMask >> index) & 1));
}

// A slot without an entry has nothing to re-roll: no answer.
int EquipRankMoney(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const EquipEffect* entry = EquipSlot(c.i(1));
    // The cost may be -1, which reaches the script as a value; see EquipRerollCost for when.
    return entry ? c.ret(EquipRerollCost(entry->lockMask, entry->details.Count())) : 0;
}

int LockEquipEffect(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t slot = c.i(1);
    const int32_t index = c.i(2);
    const bool lock = c.b(3);
    for (EquipEffect& entry : EquipPlay().equipEffects) {
        if (entry.effectId != slot || !EquipEffectAt(&entry, index))
            continue;
        // With no lock set there is nothing to release, so the call ends without a message.
        if (!lock && entry.lockMask == 0)
            return 0;
        // The index is cut to 0 to 7 so that the bit fits the 8-bit mask. Index 2 gives bit 4:
        // locking turns a mask of 1 into 5, and unlocking turns it back into 1.
        const uint8_t bit = uint8_t(1u << (index & 7));
        entry.lockMask = lock ? uint8_t(entry.lockMask | bit) : uint8_t(entry.lockMask & ~bit);
        // Here refuse reports the new lock state rather than a failure, and its result is dropped.
        // This body sends no request; the mask goes out when RerollEquipEffects sends it.
        c.refuse(CLGE_EquipIsLock, lock, index);
    }
    return 0;
}

int EquipEffectLevelUp(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t slot = c.i(1);
    const int32_t index = c.i(2);
    const int32_t value = c.i(3);
    // The effect must exist in the local entry before the request goes out. Slot, index and value
    // are each sent as one byte.
    if (EquipEffectAt(EquipSlot(slot), index))
        Request(1042).u8(slot).u8(index).u8(value).send();
    return 0;
}

int RerollEquipEffects(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t slot = c.i(1);
    if (const EquipEffect* entry = EquipSlot(slot))
        Request(1062).u8(slot).u8(entry->lockMask).send();
    return 0;
}

int EquipLevelExp(ScriptCall& c)
{
    const int32_t exp = GetEquipSkillExp(c.i(1));
    // An experience of 0 is taken as no such level and gives no value.
    return exp != 0 ? c.ret(exp) : 0;
}

} // namespace

// Prices a re-roll by how many effects are locked. With 5 effects and lock bits 0x23, the mask
// 0x1F leaves 3, two bits are set, and the cost is 300.
int32_t EquipRerollCost(uint8_t lockBits, int32_t effectCount)
{
    if (effectCount <= 0)
        return -1;
    // Drops lock bits that lie above the last effect, so leftovers there don't raise the price.
    // From 8 effects on, the whole byte counts; the separate case also keeps the shift small for
    // large counts.
    const uint32_t mask = effectCount >= 8 ? 0xFFu : (1u << effectCount) - 1;
    const int32_t locked = std::popcount(uint32_t(lockBits) & mask);
    // With every effect locked there is nothing to re-roll, so 2 effects with lock bits 3 give -1.
    // An entry without effects gives the same result above.
    if (locked >= effectCount)
        return -1;
    static const int32_t costs[] = { 100, 200, 300, 500 };
    // The test keeps the index inside the four prices, which stand for 0 to 3 locked effects.
    return locked < 4 ? costs[locked] : 0;
}

int32_t EquipSkilledFee(int32_t times, int32_t settingTimes)
{
    // The difference is taken unsigned so that it can't overflow as a signed subtraction could.
    // With 5 times and a setting of 3, the fee is 2 * 40 + 10 = 90; equal numbers give 10.
    return int32_t(uint32_t(times) - uint32_t(settingTimes)) * 40 + 10;
}

ScriptModule ProfessionScriptRows()
{
    // Rows built from Send, Count, Const or Read need no function of their own; use Body when a
    // row has to test or combine data. The array is static so that the returned module can refer
    // to it later.
    static const ScriptRow rows[] = {
        { "Profession.getType", Body<ProfessionType> },
        { "Profession.getNum", Body<ProfessionCount> },
        { "Profession.getID", Body<ProfessionIdAt> },
        { "Profession.isValid", Body<IsProfession> },
        { "Profession.getInfo", Body<ProfessionInfo> },
        { "Profession.getSkillNum", Body<ProfessionSkillCount> },
        { "Profession.getSkillGuid", Body<ProfessionSkillGuid> },
        { "Profession.getSkillMaxLvl", Body<ProfessionSkillLevel<&ProfessionSkillEntry::maxLevel>> },
        { "Profession.getSkillMinLvl", Body<ProfessionSkillLevel<&ProfessionSkillEntry::minLevel>> },
        { "Profession.hasSkill", Body<ProfessionHasSkill> },

        { "GuildTechnic.getInstNum", Const<Guarded, kGuildTechnicCount> },
        { "GuildTechnic.getInstInfo", Body<TechnicLevel> },
        { "GuildTechnic.isLearn", Body<IsTechnicLearned> },
        { "GuildTechnic.getInstInfoByGuid", Body<GuildTechnicDetails> },
        { "GuildTechnic.getInfoByGuid", Body<TechnicTemplate> },
        { "GuildTechnic.getTypeNum", Count<NoSteps, TechnicTypes> },
        { "GuildTechnic.getTypeGuid", Read<NoSteps, ListAt<TechnicTypes, Arg<1>>, Int<&GuildTechnicType::guid>,
                                           Int<&GuildTechnicType::topLevel>> },
        { "GuildTechnic.learn", Body<LearnGuildTechnic> },
        { "GuildTechnic.buyItem", Body<BuyTechnicGoods> },

        { "Equip.getEquipInfo", Body<EquipSummary> },
        { "Equip.getInfo", Body<EquipSlotInfo> },
        { "Equip.getSlotId", Body<EquipSlotAt> },
        { "Equip.getEquipEffInfo", Body<EquipEffectInfo> },
        { "Equip.getisLock", Body<EquipEffectLocked> },
        { "Equip.getRankMoney", Body<EquipRankMoney> },
        { "Equip.LockEffect", Body<LockEquipEffect> },
        { "Equip.LevelUp", Send<Guarded, 1322, U8<Arg<1>>> },
        { "Equip.EffLevelUp", Body<EquipEffectLevelUp> },
        { "Equip.RankEff", Body<RerollEquipEffects> },
        { "Equip.ItemLevelUp", Send<NoSteps, 1125, U8<Arg<1>>, U8<Arg<2>>> },
        { "Equip.getNeedExp", Body<EquipLevelExp> },
    };
    return rows;
}
