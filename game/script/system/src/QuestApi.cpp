// Quest, QuestInst, QuestSelDesc, Certificate and MeritsDiscription: the
// quest templates, the quests the NPC in dialogue offers and takes back,
// the dialogue lines of the accepted quests, the requests to talk about,
// accept, submit and abandon a quest, the journal and the tracker, and the
// certificate and merit tables.
#include "QuestScriptApi.h"

#include "CertTable.h"
#include "ClientGameEvents.h"
#include "InGameState.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "QuestTables.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

using namespace script_rows;

namespace quest_script {
namespace {

// The NPC function of quest givers (the registered NPCQuestGiver).
constexpr int32_t kNpcQuestGiver = 1;
// The journal holds at most this many quests.
constexpr int32_t kMaxAcceptedQuests = 20;
// The counter kind of ring quests.
constexpr int32_t QCT_PaoHuan = 14;
// The pet slot a submission names when the quest takes no pet.
constexpr uint8_t kNoPetSlot = 10;

InGameState& Play()
{
    return GetInGameState();
}

/// \name Templates
struct QuestTemplate {
    // The lookup half of a Read row: Find turns the script's arguments into a record pointer, null
    // when there is no record. The Get structs below take a reference, so they hold no null test.
    static const QuestInfo* Find(const ScriptCall& c) { return GetQuestInfo(c.i(1)); }
};

// Reward experience is kept as a 4-byte float.
struct ExpOf {
    // TruncI32 stands in for a plain cast, which C++ leaves undefined when a float lies outside
    // the int32_t range.
    static int32_t Get(const QuestInfo& quest) { return TruncI32(quest.rewardExp); }
};

// The length of the list that the member pointer names. It is the exclusive upper bound for the
// index TemplateEntry takes on the same list.
template <auto List>
struct LengthOf {
    static int32_t Get(const QuestInfo& quest) { return (quest.*List).Count(); }
};

// Entry Arg(2) of a template's list.
template <auto List>
struct TemplateEntry {
    using Entry = std::remove_cvref_t<decltype((std::declval<const QuestInfo&>().*List)[0])>;
    // The index counts from zero: with three entries, 0 to 2 give a pointer, and -1 or 3 gives
    // null, as does an unknown quest.
    static const Entry* Find(const ScriptCall& c)
    {
        const QuestInfo* quest = GetQuestInfo(c.i(1));
        if (!quest)
            return nullptr;
        // This has to stay a reference. A copy would be destroyed on return and leave the address
        // handed out below dangling.
        const auto& list = quest->*List;
        const int32_t index = c.i(2);
        return index >= 0 && index < list.Count() ? &list[index] : nullptr;
    }
};

// For lists whose entries are already plain integers, such as need_item and the certificate zone
// ids.
struct Value {
    static int32_t Get(const int32_t& value) { return value; }
};

int SubmitLoc(ScriptCall& c)
{
    const KString* text = GetQuestSubLoc(c.i(1));
    return text ? c.ret(*text) : 0;
}

const KArray<uint16_t>& Acceptable()
{
    return Play().acceptableQuests;
}

// Takes a place in the acceptable list, not a quest id, and resolves the id found there through
// the quest table. Scripts receive the sixteen results by position, so changing their order
// changes what each caller reads.
int AcceptableInfo(ScriptCall& c)
{
    const KArray<uint16_t>& list = Acceptable();
    const int32_t index = c.i(1);
    if (index < 0 || index >= list.Count())
        return 0;
    const QuestInfo* q = GetQuestInfo(list[index]);
    // An id without a template gives no result even though its index is in range, so
    // getAcceptableNum can count more entries than answer here.
    if (!q)
        return 0;
    return c.ret(int32_t(q->guid), q->type, q->name, q->level, q->giver_dlg, q->direct_desc, q->receiver_dlg,
                 q->giver_loc, q->rewardMoney, TruncI32(q->rewardExp), q->rewardRank, q->guildContribute,
                 q->guild_prosperity, q->guild_total_money, q->rewardReputation, q->quest_area);
}

int SelDesc(ScriptCall& c)
{
    const KString* text = GetQuestDesc(c.i(1), c.i(2));
    return text ? c.ret(*text) : 0;
}

/// \name The NPC quest map
// The current target's entry; null without a target or an entry.
const NpcQuestOffers* TargetOffers()
{
    const KUnit* target = Play().targetUnit;
    return target ? Play().npcQuestOffers.Find(target->unitId) : nullptr;
}

template <KArray<QuestOfferEntry> NpcQuestOffers::*List>
int OfferCount(ScriptCall& c)
{
    // Having no target gives no result, while a target without offers gives the number 0 below. A
    // script can tell the two apart.
    if (!c.need(Need::Guard) || !Play().targetUnit)
        return 0;
    const NpcQuestOffers* offers = TargetOffers();
    return c.ret(offers ? (offers->*List).Count() : 0);
}

template <KArray<QuestOfferEntry> NpcQuestOffers::*List>
int OfferInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const NpcQuestOffers* offers = TargetOffers();
    const int32_t index = c.i(1);
    // The null test must stand first, because the count is read through offers.
    if (!offers || index < 0 || index >= (offers->*List).Count())
        return 0;
    const QuestOfferEntry& entry = (offers->*List)[index];
    // The second result is true for a nonzero flag, the same test ReadyEntry applies before a
    // quest is accepted or submitted.
    return c.ret(int32_t(entry.questId), entry.flag != 0);
}

// The first entry of the quest with a ready flag; null when none.
const QuestOfferEntry* ReadyEntry(const KArray<QuestOfferEntry>& list, int32_t quest)
{
    // An entry that matches but is not ready does not end the search, so a later ready entry for
    // the same quest is still found. Only the low 16 bits of the argument count: 65541 is 65536 +
    // 5 and matches quest 5.
    for (const QuestOfferEntry& entry : list)
        if (entry.questId == Low16(quest) && entry.flag != 0)
            return &entry;
    return nullptr;
}

/// \name The journal
// The place of the quest in the journal, comparing the whole argument; -1
// when absent.
int32_t JournalIndex(int32_t quest)
{
    // No cut to 16 bits here, unlike ReadyEntry and Del: an argument of 65541 does not find quest
    // 5. The place returned is valid only until the journal changes.
    const KArray<AcceptedQuest>& list = Play().acceptedQuests;
    for (int32_t i = 0; i < list.Count(); ++i)
        if (int32_t(list[i].questId) == quest)
            return i;
    return -1;
}

int InstId(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // An absent quest reaches the script as -1, whereas TraceInstId gives no result in that case.
    return c.ret(JournalIndex(c.i(1)));
}

/// \name Dialogue
int DialogNum(ScriptCall& c)
{
    // Builds the option list that DialogInfo and Dialog index into, so scripts must call
    // getDialogNum before either of them. When the guard fails, the list from the last call stays
    // as it was.
    if (!c.need(Need::Guard))
        return 0;
    KArray<QuestDialogOption>& options = GetQuestDialogOptions();
    // Emptied before the NPC is looked up, so that a missing NPC leaves no options from an earlier
    // dialogue behind.
    options.Empty();
    const KUnit* npc = Play().GetServiceNpc(kNpcQuestGiver);
    if (!npc)
        return c.ret(int32_t(0));
    const int32_t entry = npc->GetInt(IEntry);
    // Options follow journal order, then the order of each quest's dialogues. If the NPC's entry
    // is 300 and quest 12 has dialogue ids 300, 410 and 300, the list gains {12, 0} and {12, 2}.
    for (const AcceptedQuest& accepted : Play().acceptedQuests) {
        const QuestInfo* quest = GetQuestInfo(accepted.questId);
        // A quest the tables do not know ends the list where it stands.
        if (!quest)
            return 0;
        for (int32_t i = 0; i < quest->dialogues.Count(); ++i)
            if (quest->dialogues[i].id == entry)
                options.Push({ int32_t(accepted.questId), i });
    }
    return c.ret(options.Count());
}

// The dialogue entry that option Arg(n) points to; null when the index is
// outside the list or the quest lost its template or entry.
const IdText* OptionEntry(const ScriptCall& c, int32_t n, int32_t& questId)
{
    // The option holds a quest id and a position rather than a pointer, so the template is looked
    // up afresh on each call.
    const KArray<QuestDialogOption>& options = GetQuestDialogOptions();
    const int32_t index = c.i(n);
    if (index < 0 || index >= options.Count())
        return nullptr;
    const QuestDialogOption& option = options[index];
    const QuestInfo* quest = GetQuestInfo(option.questId);
    // The list outlives the call that built it, so the position is checked again. The upper bound
    // is enough, as DialogNum stores positions counted up from 0.
    if (!quest || option.entry >= quest->dialogues.Count())
        return nullptr;
    // Written on success alone. After a null return the caller's variable keeps its earlier value.
    questId = option.questId;
    return &quest->dialogues[option.entry];
}

int DialogInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    int32_t questId = 0;
    const IdText* entry = OptionEntry(c, 1, questId);
    return entry ? c.ret(questId, entry->text) : 0;
}

int Dialog(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    int32_t questId = 0;
    const IdText* entry = OptionEntry(c, 1, questId);
    if (!entry)
        return 0;
    const KUnit* npc = Play().GetServiceNpc(kNpcQuestGiver);
    // A list built for another NPC sends nothing.
    if (!npc || entry->id != npc->GetInt(IEntry))
        return 0;
    // The quest id comes from the stored option, not from the script, whose single argument is the
    // option's index.
    Request(839).u32(npc->unitId).u32(questId).send();
    return 0;
}

/// \name Accept, submit, abandon
// The play-time restriction refuses with its level and the request's code.
bool PlayTimeRefused(const ScriptCall& c, int32_t code)
{
    // A level below 1 does not restrict. At level 2, Submit is refused with the values 2 and 1,
    // and Accept with 2 and 0. On true the refusal has already been raised, so the caller just
    // returns.
    const int32_t level = int32_t(Play().indulgeMode);
    if (!IsIndulgeModeOn() || level < 1)
        return false;
    c.refuse(CLGE_IndulgeGameRules, level, code);
    return true;
}

// The order of the checks decides which refusal the player gets: play time first, then a full
// journal, then a quest that is not ready. A missing NPC, offer entry or template ends the call
// silently.
int Accept(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const int32_t quest = c.i(1);
    if (PlayTimeRefused(c, 0))
        return 0;
    // With 19 quests another can be accepted; with 20 the request is refused before the NPC is
    // looked at.
    if (Play().acceptedQuests.Count() >= kMaxAcceptedQuests)
        return c.refuse(CLGE_QuestTooEnough);
    const KUnit* npc = Play().GetServiceNpc(kNpcQuestGiver);
    // Two separate lookups: the request names the NPC from GetServiceNpc, while the offers belong
    // to the current target. Both must exist.
    const NpcQuestOffers* offers = TargetOffers();
    if (!npc || !offers || !GetQuestInfo(quest))
        return 0;
    if (!ReadyEntry(offers->offered, quest))
        return c.refuse(CLGE_QuestInstErr, int32_t(Low16(quest)));
    Request(1453).u32(npc->unitId).u16(quest).send();
    return 0;
}

// Searches by the pet's slotId rather than by its position in the list, so the two need not agree.
bool HasPetSlot(uint8_t slot)
{
    for (const PetInfo& pet : Play().pets)
        if (pet.slotId == slot)
            return true;
    return false;
}

int Submit(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const int32_t questArg = c.i(1);
    const int32_t itemArg = c.i(2);
    const int32_t petArg = c.i(3);
    if (PlayTimeRefused(c, 1))
        return 0;
    const KUnit* npc = Play().GetServiceNpc(kNpcQuestGiver);
    const NpcQuestOffers* offers = TargetOffers();
    // The template is looked up only when both npc and offers exist, so the one null test on quest
    // below covers all three pointers for the rest of the method.
    const QuestInfo* quest = npc && offers ? GetQuestInfo(questArg) : nullptr;
    if (!quest)
        return 0;
    // Stays 0 when the quest offers no choice of reward, and the script's item argument is then
    // ignored.
    uint16_t item = 0;
    if (!quest->rewardItems_or.IsEmpty()) {
        item = Low16(itemArg);
        // Tested after the cut to 16 bits, so an argument of 65536 also counts as no choice.
        if (item == 0)
            return c.refuse(CLGE_QuestSubmitSelItemNull);
        // An id the item table does not know ends the call without a message, unlike a missing
        // choice.
        if (!GetItemInfo(item))
            return 0;
    }
    uint8_t pet = kNoPetSlot;
    // Only the value 1 asks for a pet. Otherwise the pet argument is ignored and kNoPetSlot is
    // sent.
    if (quest->submit_pet == 1) {
        pet = Low8(petArg);
        if (!HasPetSlot(pet))
            return c.refuse(CLGE_QuestSubmitSelPetNull);
    }
    // Checked after the item and pet, so a player who has yet to choose those hears of that first,
    // even if the quest is not ready.
    if (!ReadyEntry(offers->submittable, questArg))
        return c.refuse(CLGE_QuestInstErr, int32_t(Low16(questArg)));
    // Item and pet are written even when the quest needs neither, as 0 and 10, so the body has the
    // same fields in the same order for each submission.
    Request(1088).u32(npc->unitId).u16(questArg).u16(item).u8(pet).send();
    return 0;
}

int Del(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    // Cut to 16 bits once, so the comparison, the request and the refusal all use the same id.
    const uint16_t quest = Low16(c.i(1));
    for (const AcceptedQuest& accepted : Play().acceptedQuests)
        if (accepted.questId == quest) {
            // Only asks for the removal. The journal entry is left in place here, and getInstID
            // still finds it right after this call.
            Request(1064).u16(quest).send();
            return 0;
        }
    return c.refuse(CLGE_QuestInstErr, int32_t(quest));
}

// Sharing is not offered: the arguments are read and nothing more.
int Share(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    (void)c.i(1);
    return 0;
}

int AcceptShareQuest(ScriptCall& c)
{
    // As with Share, the checks run and the arguments are read, but no request goes out.
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    (void)c.s(1);
    (void)c.i(2);
    return 0;
}

/// \name QuestInst
const KArray<AcceptedQuest>& Journal()
{
    // Gives the journal as a function so that the Count and ListAt rows can take it as a template
    // argument.
    return Play().acceptedQuests;
}

struct TimerOf {
    static int32_t Get(const AcceptedQuest& quest) { return TruncI32(quest.timer); }
};

int Counter(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t index = c.i(1);
    const int32_t which = c.i(2);
    // The index is a place in the journal, as getInstID returns it, not a quest id. Both indices
    // are tested before either array is touched.
    if (index < 0 || index >= Journal().Count() || which < 0 || which >= kQuestCounterCount)
        return 0;
    const QuestCounter& counter = Journal()[index].counters[which];
    return c.ret(counter.kind, int32_t(counter.value1), int32_t(counter.value2), int32_t(counter.value3),
                 int32_t(counter.targetId));
}

int CircleInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Takes a quest id, unlike Counter and PetCounter, which take a journal place.
    const int32_t index = JournalIndex(c.i(1));
    if (index >= 0)
        for (const QuestCounter& counter : Journal()[index].counters)
            if (counter.kind == QCT_PaoHuan)
                return c.ret(int32_t(counter.value2), int32_t(counter.value3));
    // A quest that is absent or has no ring counter gives two zeros, so once the guard passes the
    // script receives two numbers in each case.
    return c.ret(int32_t(0), int32_t(0));
}

int PetCounter(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t index = c.i(1);
    if (index < 0 || index >= Journal().Count())
        return 0;
    // The thirteen results are positional: the entry's id and name, then the flags and values,
    // then the six numbers of the values array.
    const QuestPetCounter& pet = Journal()[index].petCounter;
    return c.ret(int32_t(pet.entryId), pet.entryName, int32_t(pet.flagA), int32_t(pet.valueA), int32_t(pet.valueB),
                 int32_t(pet.valueC), int32_t(pet.flagB), pet.values[0], pet.values[1], pet.values[2],
                 pet.values[3], pet.values[4], pet.values[5]);
}

// The read-only view for the count, list and existence rows. TraceAdd and TraceDel take the array
// itself because they change it.
const KArray<uint32_t>& Traced()
{
    return Play().tracedQuests;
}

struct TraceId {
    static int32_t Get(const uint32_t& id) { return int32_t(id); }
};

// The tracker rows look the template up before the guard.
bool TracedQuestKnown(const ScriptCall& c)
{
    return GetQuestInfo(c.i(1)) && c.need(Need::Guard);
}

int TraceInstId(ScriptCall& c)
{
    if (!TracedQuestKnown(c))
        return 0;
    const int32_t index = JournalIndex(c.i(1));
    // Place 0 is a real result, so the test is for a negative index and not for zero.
    return index >= 0 ? c.ret(index) : 0;
}

int TraceIsExist(ScriptCall& c)
{
    if (!TracedQuestKnown(c))
        return 0;
    return c.ret(Traced().IndexOf(uint32_t(c.i(1))) >= 0);
}

int TraceAdd(ScriptCall& c)
{
    if (!TracedQuestKnown(c))
        return 0;
    const int32_t quest = c.i(1);
    KArray<uint32_t>& traced = Play().tracedQuests;
    const int32_t index = traced.IndexOf(uint32_t(quest));
    // Adding works as a toggle. With 7 in the list, traceAdd(7) removes it and reports a deletion;
    // calling it again puts 7 back and reports an addition. This also keeps it from adding a quest
    // twice.
    if (index >= 0) {
        traced.RemoveN(index, 1);
        return c.refuse(CLGE_QuestTraceDel, quest);
    }
    traced.Push(uint32_t(quest));
    // Here refuse carries the notice of a change already made, so the list must be updated before
    // it is called.
    return c.refuse(CLGE_QuestTraceAdd, quest);
}

int TraceDel(ScriptCall& c)
{
    if (!TracedQuestKnown(c))
        return 0;
    const int32_t quest = c.i(1);
    KArray<uint32_t>& traced = Play().tracedQuests;
    const int32_t index = traced.IndexOf(uint32_t(quest));
    if (index >= 0)
        traced.RemoveN(index, 1);
    // The deletion is reported even when the quest was not being traced.
    return c.refuse(CLGE_QuestTraceDel, quest);
}

/// \name Certificates and merits
struct CertOf {
    // The id is cut to 16 bits before the lookup, so 65537 finds the same certificate as 1.
    static const CertInfo* Find(const ScriptCall& c) { return GetCertInfo(Low16(c.i(1))); }
};

struct PictureOf {
    static const KString* Find(const ScriptCall& c)
    {
        const CertInfo* cert = GetCertInfo(Low16(c.i(1)));
        const int32_t index = c.i(2);
        // cert is tested first because the picture count is read through it. The pointer returned
        // refers to the certificate's own string, not a copy.
        return cert && index >= 0 && index < cert->pictures.Count() ? &cert->pictures[index] : nullptr;
    }
};

struct PictureCount {
    static int32_t Get(const CertInfo& cert) { return cert.pictures.Count(); }
};

const KArray<int32_t>& ZoneIds()
{
    return CertZoneIds;
}

int CertifNumInMap(ScriptCall& c)
{
    const KArray<CertInfo*>* certs = CertZoneMap.find(c.i(1));
    // A map without certificates in the table gives no result, not the number 0.
    return certs ? c.ret(certs->Count()) : 0;
}

int CertifByMapId(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KArray<CertInfo*>* certs = CertZoneMap.find(c.i(1));
    const int32_t index = c.i(2);
    if (!certs || index < 0 || index >= certs->Count())
        return 0;
    // Two dereferences: find gives a pointer to the array, and the array holds pointers to
    // certificates.
    const CertInfo& cert = *(*certs)[index];
    return c.ret(cert.guid, cert.zoneMapId, cert.mapName, cert.name, cert.desc, cert.achieved);
}

const KArray<MeritsDiscriptionInfo*>& Merits()
{
    return MeritsDiscriptionList.Array();
}

int MeritsAt(ScriptCall& c)
{
    const MeritsDiscriptionInfo* merit = MeritsDiscriptionList.at(c.i(1));
    return merit ? c.ret(merit->id, merit->description, merit->quest_id, merit->counts, merit->name) : 0;
}

// Shorthand for a row that reads one integer field of a template without the guard.
// getSubmitPetInfo is spelled out in the table because it needs Guarded.
template <auto Member>
constexpr lua_CFunction QuestRead = Read<NoSteps, QuestTemplate, Int<Member>>;

} // namespace
} // namespace quest_script

KArray<QuestDialogOption>& GetQuestDialogOptions()
{
    // One list shared by all callers, created on the first call. A reference to it sees the
    // contents replaced whenever getDialogNum rebuilds them.
    static KArray<QuestDialogOption> options;
    return options;
}

ScriptModule QuestScriptRows()
{
    using namespace quest_script;
    // NoSteps rows answer without the play guard, while Guarded rows need it. When moving a row
    // from Read or Count to a Body, the body must make that check itself through c.need.
    static const ScriptRow rows[] = {
        { "Quest.getName", Read<NoSteps, QuestTemplate, Text<&QuestInfo::name>> },
        { "Quest.getGiverDesc", Read<NoSteps, QuestTemplate, Text<&QuestInfo::giver_dlg>> },
        { "Quest.getDirectDesc", Read<NoSteps, QuestTemplate, Text<&QuestInfo::direct_desc>> },
        { "Quest.getReceiverDesc", Read<NoSteps, QuestTemplate, Text<&QuestInfo::receiver_dlg>> },
        { "Quest.getLvl", QuestRead<&QuestInfo::level> },
        { "Quest.getSecondLvl", QuestRead<&QuestInfo::need_second_level> },
        { "Quest.getColorLvl", QuestRead<&QuestInfo::color> },
        { "Quest.getType", QuestRead<&QuestInfo::type> },
        { "Quest.getZoneID", QuestRead<&QuestInfo::zone_id> },
        { "Quest.getAreaID", QuestRead<&QuestInfo::quest_area> },
        { "Quest.getMoney", QuestRead<&QuestInfo::rewardMoney> },
        { "Quest.getRank", QuestRead<&QuestInfo::rewardRank> },
        { "Quest.getSpirit", QuestRead<&QuestInfo::rewardSpirit> },
        { "Quest.getReputation", QuestRead<&QuestInfo::rewardReputation> },
        { "Quest.getGuildCtb", QuestRead<&QuestInfo::guildContribute> },
        { "Quest.getGuildPro", QuestRead<&QuestInfo::guild_prosperity> },
        { "Quest.getGuildTotalMoney", QuestRead<&QuestInfo::guild_total_money> },
        { "Quest.getGuildMaterial", QuestRead<&QuestInfo::guild_material_> },
        { "Quest.getGuildPopularity", QuestRead<&QuestInfo::guild_popularity> },
        { "Quest.getGuildReputation", QuestRead<&QuestInfo::guild_reputations> },
        { "Quest.getrewardProC", QuestRead<&QuestInfo::rewardProfContribute> },
        { "Quest.getRewardBindingPoint", QuestRead<&QuestInfo::rewardBindingPoint> },
        { "Quest.getRewardMeritorious", QuestRead<&QuestInfo::rewardMeritoriousPoint> },
        { "Quest.getSecondExp", QuestRead<&QuestInfo::rewardSecondExp> },
        { "Quest.getTroopsExp", QuestRead<&QuestInfo::rewardTroopsExp> },
        { "Quest.getTroopsValue", QuestRead<&QuestInfo::rewardTroopsValue> },
        { "Quest.getTroopsScore", QuestRead<&QuestInfo::rewardTroopsScore> },
        { "Quest.getExp", Read<NoSteps, QuestTemplate, ExpOf> },
        { "Quest.getSubmitPetInfo", Read<Guarded, QuestTemplate, Int<&QuestInfo::submit_pet>> },
        { "Quest.getItemNum", Read<NoSteps, QuestTemplate, LengthOf<&QuestInfo::rewardItems_and>> },
        { "Quest.getSItemNum", Read<NoSteps, QuestTemplate, LengthOf<&QuestInfo::rewardItems_or>> },
        { "Quest.getNItemNum", Read<NoSteps, QuestTemplate, LengthOf<&QuestInfo::need_item>> },
        { "Quest.getItemInfo", Read<NoSteps, TemplateEntry<&QuestInfo::rewardItems_and>,
                                    Int<&QuestRewardItem::item>, Int<&QuestRewardItem::count>> },
        { "Quest.getSItemInfo", Read<NoSteps, TemplateEntry<&QuestInfo::rewardItems_or>,
                                     Int<&QuestRewardItem::item>, Int<&QuestRewardItem::count>> },
        { "Quest.getNItemInfo", Read<NoSteps, TemplateEntry<&QuestInfo::need_item>, Value> },
        { "Quest.getSubmitLoc", Body<SubmitLoc> },
        { "Quest.getAcceptableNum", Count<NoSteps, Acceptable> },
        { "Quest.getAcceptable", Body<AcceptableInfo> },
        { "QuestSelDesc.getDesc", Body<SelDesc> },

        { "Quest.getOfferNum", Body<OfferCount<&NpcQuestOffers::offered>> },
        { "Quest.getSubmitNum", Body<OfferCount<&NpcQuestOffers::submittable>> },
        { "Quest.getOfferInfo", Body<OfferInfo<&NpcQuestOffers::offered>> },
        { "Quest.getSubmitInfo", Body<OfferInfo<&NpcQuestOffers::submittable>> },
        { "Quest.getInstID", Body<InstId> },
        { "Quest.getDialogNum", Body<DialogNum> },
        { "Quest.getDialogInfo", Body<DialogInfo> },
        { "Quest.dialog", Body<Dialog> },
        { "Quest.accept", Body<Accept> },
        { "Quest.submit", Body<Submit> },
        { "Quest.del", Body<Del> },
        { "Quest.share", Body<Share> },
        { "Quest.acceptShareQuest", Body<AcceptShareQuest> },

        { "QuestInst.getNum", Count<Guarded, Journal> },
        { "QuestInst.getInfo", Read<Guarded, ListAt<Journal, Arg<1>>, Int<&AcceptedQuest::questId>,
                                    Int<&AcceptedQuest::state>, TimerOf> },
        { "QuestInst.getCounter", Body<Counter> },
        { "QuestInst.getCircleInfo", Body<CircleInfo> },
        { "QuestInst.getPetCounter", Body<PetCounter> },
        { "QuestInst.getTraceNum", Count<Guarded, Traced> },
        { "QuestInst.getTraceGuid", Read<Guarded, ListAt<Traced, Arg<1>>, TraceId> },
        { "QuestInst.getTraceInstId", Body<TraceInstId> },
        { "QuestInst.traceIsExist", Body<TraceIsExist> },
        { "QuestInst.traceAdd", Body<TraceAdd> },
        { "QuestInst.traceDel", Body<TraceDel> },

        { "Certificate.getCertifInfo", Read<Guarded, CertOf, Int<&CertInfo::zoneMapId>, Text<&CertInfo::mapName>,
                                            Text<&CertInfo::name>, Text<&CertInfo::desc>, Bool<&CertInfo::achieved>> },
        { "Certificate.getPicNum", Read<NoSteps, CertOf, PictureCount> },
        { "Certificate.getPicName", Read<Guarded, PictureOf, Self> },
        { "Certificate.getMapNum", Count<NoSteps, ZoneIds> },
        { "Certificate.getMapId", Read<NoSteps, ListAt<ZoneIds, Arg<1>>, Value> },
        { "Certificate.getCertifNumInMap", Body<CertifNumInMap> },
        { "Certificate.getCertifByMapId", Body<CertifByMapId> },
        { "MeritsDiscription.getNum", Count<NoSteps, Merits> },
        { "MeritsDiscription.getMerits", Body<MeritsAt> },
    };
    return rows;
}
