// RobesInst: the player's robe and the robe of the player last inspected,
// the robe services' fees, the enhanced values a robe adds and the robe
// requests (which the play state gates on the robe NPC and checks itself).
#include "ItemScriptApi.h"
#include "ItemScriptKit.h"

#include "ForbiddenWords.h"
#include "InGameState.h"

using namespace item_script;

namespace {

InGameState& RobePlay()
{
    return GetInGameState();
}

// The robes the scripts read have four sockets.
constexpr int32_t kRobeSocketsShown = 4;

// The player's robe when there is one with an id.
const RobeInfo* OwnRobe(const ScriptCall&)
{
    const RobeInfo* robe = RobePlay().robes.get();
    return robe && robe->robeId != 0 ? robe : nullptr;
}

const RobeInfo* ViewedRobe(const ScriptCall&)
{
    return &RobePlay().viewedRobes;
}

const RobeInfo* ViewedRobeWithId(const ScriptCall& c)
{
    const RobeInfo* robe = ViewedRobe(c);
    return robe->robeId != 0 ? robe : nullptr;
}

template <const RobeInfo* (*Find)(const ScriptCall&)>
int RobeHas(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(Find(c) != nullptr);
}

template <const RobeInfo* (*Find)(const ScriptCall&)>
int RobeInfoOf(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const RobeInfo* robe = Find(c);
    if (!robe)
        return 0;
    static_assert(kRobeSocketsShown == 4);
    return c.ret(int32_t(robe->robeId), int32_t(robe->level), robe->name, int32_t(robe->stones[0]),
                 int32_t(robe->stones[1]), int32_t(robe->stones[2]), int32_t(robe->stones[3]),
                 int32_t(robe->embedRecordCount), int32_t(robe->tailValue));
}

template <const RobeInfo* (*Find)(const ScriptCall&)>
int RobeEmbedEntry(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const RobeInfo* robe = Find(c);
    const int32_t i = c.i(1);
    if (!robe || i < 0 || i >= robe->embedRecords.Count())
        return 0;
    const EmbedTimesEntry& entry = robe->embedRecords[i];
    return c.ret(int32_t(entry.kind), int32_t(entry.value), int32_t(entry.flag));
}

int RobeCoEffect(ScriptCall& c)
{
    return CoEffectOf(c, AnyEnhanceClasses());
}

template <int32_t (InGameState::*Fee)() const>
int RobeFee(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret((RobePlay().*Fee)());
}

template <int32_t (InGameState::*Fee)(int32_t) const>
int RobeFeeOf(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret((RobePlay().*Fee)(c.i(1)));
}

bool RobeSlotHasItem(int32_t slot)
{
    return StoreItem<BagStore>(slot) != nullptr;
}

int RobeIdentify(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !RobeSlotHasItem(c.i(1)))
        return 0;
    RobePlay().RequestRobesIdentify(c.i(1));
    return 0;
}

// The item in the slot of argument ItemArg; both arguments passed on.
template <void (InGameState::*Op)(int32_t, int32_t), int32_t ItemArg>
int RobeRequest(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !RobeSlotHasItem(c.i(ItemArg)))
        return 0;
    (RobePlay().*Op)(c.i(1), c.i(2));
    return 0;
}

int RobeEmbed(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !RobeSlotHasItem(c.i(1)) || !RobeSlotHasItem(c.i(2)))
        return 0;
    RobePlay().RequestRobesEmbed(c.i(1), c.i(2));
    return 0;
}

// The forbidden-word test comes before the slot is looked at.
int RobeSign(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    KString text = c.s(2);
    if (FilterForbiddenWords(text))
        return c.refuse(CLGE_ItemSignForbidChar);
    if (!RobeSlotHasItem(c.i(1)))
        return 0;
    RobePlay().RequestRobesSign(c.i(1), text.Text());
    return 0;
}

} // namespace

ScriptModule RobeScriptRows()
{
    static const ScriptRow rows[] = {
        { "RobesInst.IsHas", Body<RobeHas<OwnRobe>> },
        { "RobesInst.getRobesInfo", Body<RobeInfoOf<OwnRobe>> },
        { "RobesInst.getEmbedTInfo", Body<RobeEmbedEntry<OwnRobe>> },
        { "RobesInst.IsSeeHas", Body<RobeHas<ViewedRobeWithId>> },
        { "RobesInst.getSeeRobesInfo", Body<RobeInfoOf<ViewedRobe>> },
        { "RobesInst.getSeeEmbedTInfo", Body<RobeEmbedEntry<ViewedRobeWithId>> },
        { "RobesInst.getCoEffect", Body<RobeCoEffect> },
        { "RobesInst.getURFee", Body<RobeFee<&InGameState::GetRobesURFee>> },
        { "RobesInst.getSRFee", Body<RobeFee<&InGameState::GetRobesSRFee>> },
        { "RobesInst.getIRFee", Body<RobeFee<&InGameState::GetRobesIRFee>> },
        { "RobesInst.getERFee", Body<RobeFeeOf<&InGameState::GetRobesERFee>> },
        { "RobesInst.getCERFee", Body<RobeFeeOf<&InGameState::GetRobesCERFee>> },
        { "RobesInst.getActiveRFee", Body<RobeFeeOf<&InGameState::GetRobesActiveRFee>> },
        { "RobesInst.identify", Body<RobeIdentify> },
        { "RobesInst.upLvl", Body<RobeRequest<&InGameState::RequestRobesUpLevel, 1>> },
        { "RobesInst.embed", Body<RobeEmbed> },
        { "RobesInst.clearEmbed", Body<RobeRequest<&InGameState::RequestRobesClearEmbed, 2>> },
        { "RobesInst.activeEmbedRobesStone", Body<RobeRequest<&InGameState::RequestActiveEmbedRobesStone, 1>> },
        { "RobesInst.sign", Body<RobeSign> },
    };
    return rows;
}
