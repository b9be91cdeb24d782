// Exchange and Choice: the item exchange of an NPC (the brief list of the
// exchanges on offer, the detail of one with its reward items and what each
// takes, the submission) and the numbered choice dialogue of an NPC.
#include "QuestScriptApi.h"

#include "InGameState.h"
#include "KUnit.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

using namespace script_rows;

namespace exchange_script {
namespace {

// The NPC function of the choice dialogue (the registered NPCChoice).
constexpr int32_t kNpcChoice = 3;

InGameState& Play()
{
    return GetInGameState();
}

/// \name Requests
// The two queries charge the budget once play is current.
int QueryBrief(ScriptCall& c)
{
    if (!c.need(Need::Guard, Need::Budget))
        return 0;
    Play().RequestExchangeQueryBrief();
    return 0;
}

int QueryDetail(ScriptCall& c)
{
    if (!c.need(Need::Guard, Need::Budget))
        return 0;
    Play().RequestExchangeQueryDetail(Low16(c.i(1)));
    return 0;
}

// Without a detail there is no exchange to submit.
int Submit(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    Play().RequestExchangeSubmit(Low16(c.i(1)));
    return 0;
}

/// \name The brief
const ExchangeBrief* Brief()
{
    return Play().exchangeBrief.get();
}

int BriefDesc(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(Brief() ? Brief()->description : KString());
}

int BriefNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(Brief() ? Brief()->entries.Count() : 0);
}

int BriefInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t index = c.i(1);
    if (!Brief() || index < 0 || index >= Brief()->entries.Count())
        return 0;
    const IdText& entry = Brief()->entries[index];
    return c.ret(entry.id, entry.text);
}

/// \name The detail
// Item keys and needed items hold the item id in the low half and the
// count in the high half.
const ExchangeDetail* Detail()
{
    return Play().exchangeDetail.get();
}

int PushPair(const ScriptCall& c, uint32_t pair)
{
    return c.ret(int32_t(pair & 0xFFFFu), int32_t(pair >> 16));
}

// The text of the detail: the one after its title.
int DetailDesc(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(Detail() ? Detail()->secondText : KString());
}

int RewardNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(Detail() ? Detail()->itemKeys.Count() : 0);
}

int RewardInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t index = c.i(1);
    if (!Detail() || index < 0 || index >= Detail()->itemKeys.Count())
        return 0;
    return PushPair(c, Detail()->itemKeys[index]);
}

// The needed items of the reward item with the argument's low 16 bits.
const KArray<uint32_t>* NeededItems(const ScriptCall& c)
{
    const ExchangeDetail* detail = Detail();
    if (!detail)
        return nullptr;
    const uint16_t item = Low16(c.i(1));
    for (uint32_t key : detail->itemKeys)
        if ((key & 0xFFFFu) == item)
            return detail->itemPairs.Find(key);
    return nullptr;
}

int NeededNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KArray<uint32_t>* needed = NeededItems(c);
    return c.ret(needed ? needed->Count() : 0);
}

int NeededInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KArray<uint32_t>* needed = NeededItems(c);
    const int32_t index = c.i(2);
    if (!needed || index < 0 || index >= needed->Count())
        return 0;
    return PushPair(c, (*needed)[index]);
}

/// \name Choices
int ChoiceQuery(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* npc = Play().GetServiceNpc(kNpcChoice);
    if (npc)
        Request(104).u32(npc->unitId).send();
    return 0;
}

int ChoiceSubmit(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t choice = c.i(1);
    const KUnit* npc = Play().GetServiceNpc(kNpcChoice);
    if (npc)
        Request(258).u32(npc->unitId).u8(choice).send();
    return 0;
}

const KString& ChoiceText()
{
    return Play().choiceDesc;
}

const KArray<IdText>& Choices()
{
    return Play().choices;
}

} // namespace
} // namespace exchange_script

ScriptModule ExchangeScriptRows()
{
    using namespace exchange_script;
    static const ScriptRow rows[] = {
        { "Exchange.queryBrief", Body<QueryBrief> },
        { "Exchange.queryDetail", Body<QueryDetail> },
        { "Exchange.submit", Body<Submit> },
        { "Exchange.getBriefDesc", Body<BriefDesc> },
        { "Exchange.getBriefNum", Body<BriefNum> },
        { "Exchange.getBriefInfo", Body<BriefInfo> },
        { "Exchange.getDetailDesc", Body<DetailDesc> },
        { "Exchange.getRItemNum", Body<RewardNum> },
        { "Exchange.getRItemInfo", Body<RewardInfo> },
        { "Exchange.getNItemNum", Body<NeededNum> },
        { "Exchange.getNItemInfo", Body<NeededInfo> },
        { "Choice.query", Body<ChoiceQuery> },
        { "Choice.submit", Body<ChoiceSubmit> },
        { "Choice.getDesc", Read<Guarded, Whole<ChoiceText>, Self> },
        { "Choice.getChoiceNum", Count<Guarded, Choices> },
        { "Choice.getChoiceInfo", Read<Guarded, ListAt<Choices, Arg<1>>, Int<&IdText::id>, Text<&IdText::text>> },
    };
    return rows;
}
