// XuanShang: the bounty board page, the bounty the player has taken and
// where its target is, and the publish, browse, take and locate requests,
// which go out also outside play.
#include "ServerFeatureScriptApi.h"

#include "InGameState.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

using namespace script_rows;

namespace bounty_rows {

// PageNum hands this out under two script names, so a change here alters QuestInst.getMaxNum as
// well as the bounty page.
constexpr int32_t kBountiesPerPage = 20;
// Returned to the scripts; publish does not test it.
constexpr int32_t kLeastBountyCredit = 3000;

InGameState& Play()
{
    return GetInGameState();
}

// The listed bounties and the player's own one both go through here, so scripts read the same
// seven values in the same order from either. Reordering them changes both functions.
int PushBounty(ScriptCall& c, const XuanShangEntry& bounty)
{
    return c.ret(int32_t(bounty.bountyId), bounty.targetName, int32_t(bounty.byteA), bounty.textB, bounty.textC,
                 int32_t(bounty.valueD), int32_t(bounty.byteE));
}

int PageNum(ScriptCall& c)
{
    return c.ret(kBountiesPerPage);
}

int CreditMin(ScriptCall& c)
{
    return c.ret(kLeastBountyCredit);
}

int AllNum(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(int32_t(Play().bountyTotal)) : 0;
}

int ListNum(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(Play().bountyList.Count()) : 0;
}

int ListInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KArray<XuanShangEntry>& page = Play().bountyList;
    const int32_t index = c.i(1);
    // The index counts from zero: with 20 rows held, 0 to 19 answer, while -1 and 20 return no
    // values at all.
    return index >= 0 && index < page.Count() ? PushBounty(c, page[index]) : 0;
}

int Mine(ScriptCall& c)
{
    // A failed guard and having no bounty both end as null here, so scripts can't tell the two
    // apart; either way they get no values.
    const XuanShangEntry* mine = c.need(Need::Guard) ? Play().bountyMine.get() : nullptr;
    return mine ? PushBounty(c, *mine) : 0;
}

int TargetLocation(ScriptCall& c)
{
    const XuanShangEntry* mine = c.need(Need::Guard) ? Play().bountyMine.get() : nullptr;
    if (!mine)
        return 0;
    return c.ret(mine->targetName, mine->locationText, TruncI32(mine->location.x), TruncI32(mine->location.y));
}

} // namespace bounty_rows

ScriptModule XuanShangScriptRows()
{
    using namespace bounty_rows;
    // Rows built with Send have no function above. Their template arguments are the layout:
    // publish takes script argument 1 as text, 2 as one byte and 3 as 32 bits, in that order.
    static const ScriptRow rows[] = {
        { "XuanShang.getAllNum", Body<AllNum> },
        { "XuanShang.getPageNum", Body<PageNum> },
        { "QuestInst.getMaxNum", Body<PageNum> },
        { "XuanShang.getCreditMin", Body<CreditMin> },
        { "XuanShang.getListNum", Body<ListNum> },
        { "XuanShang.getListInfo", Body<ListInfo> },
        { "XuanShang.getMyJieBangInfo", Body<Mine> },
        { "XuanShang.getTargetLocInfo", Body<TargetLocation> },
        { "XuanShang.publish", Send<NoSteps, 764, Str<Arg<1>>, U8<Arg<2>>, U32<Arg<3>>> },
        { "XuanShang.query", Send<NoSteps, 97, U8<Arg<1>>> },
        { "XuanShang.jiebang", Send<NoSteps, 859, U32<Arg<1>>> },
        { "XuanShang.loc", Send<NoSteps, 254, U32<Arg<1>>> },
    };
    return rows;
}
