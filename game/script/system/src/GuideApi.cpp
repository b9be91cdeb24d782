// FreshMan, GameHelp, MiniHelp, TransPoint, Congratulate, FiveElm and
// Version: the newcomer guide and its help counters, the help pages, the
// hints per level, the teleport points with their cost and the travel
// requests, the congratulation notice and its reply, and the change of the
// player's element at an NPC.
#include "UnitGuideScriptApi.h"

#include "ClientGameEvents.h"
#include "ClientState.h"
#include "EnumNameTable.h"
#include "FreshMDTable.h"
#include "HelpTables.h"
#include "InGameState.h"
#include "ItemInstance.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "PlayServices.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"
#include "ServerFeatureScriptApi.h"
#include "WorldMapTables.h"

#include <cmath>

// Turns script calls into table lookups, reads of the play state and numbered server requests. The
// row table at the end binds script names to bodies that take their arguments from ScriptCall and
// answer through c.ret, or return 0 without it when a check fails. Bodies that touch InGameState
// pass Need::Guard first, while lookups in the guide, help and hint tables run without it. For
// travel, TransportNpc finds the origin, CostBetween feeds this price function, and Go sends the
// request and stores the fee that LastFee reads later.
float TransPointCost(const TransInfo& from, const TransInfo& to, int32_t level, float fee)
{
    const float dx = from.x - to.x;
    const float dy = from.y - to.y;
    const float dz = from.z - to.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Multiplied as unsigned because signed overflow is undefined in C++; an extreme level wraps
    // around instead.
    const int32_t squared = int32_t(uint32_t(level) * uint32_t(level));
    // The price grows with the square of the level: level 0 gives factor 1, level 10 gives 1 + 100
    // * 0.01 = 2, level 20 gives 5.
    const double factor = 1 + squared * 0.01;
    const double cost = double(distance) * double(fee) * factor * 0.001;
    // The fraction is cut off, so the price is a whole number held in a float: distance 1234, fee
    // 2 and level 10 give 1234 * 2 * 2 * 0.001 = 4.936, which becomes 4.
    return float(int32_t(Low32(TruncI64(cost))));
}

namespace guide_rows {

using namespace script_rows;

InGameState& Play()
{
    return GetInGameState();
}

/// \name FreshMan
int HelpCount(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(int32_t(Play().helpCount)) : 0;
}

// Must pass before helpTimes is shifted: the mask has 32 bits, and a shift by a negative amount or
// by 32 or more is undefined.
bool IsHelpBit(int32_t bit)
{
    return bit >= 0 && bit < 32;
}

int HelpFinished(ScriptCall& c)
{
    const int32_t bit = c.i(1);
    if (!IsHelpBit(bit) || !c.need(Need::Guard))
        return 0;
    // The shift binds tighter than the &, so this picks out one bit: with helpTimes 5 (binary
    // 101), bit 2 reads true and bit 1 reads false.
    return c.ret((Play().helpTimes >> bit & 1u) != 0);
}

// The server hears of a step only the first time it is finished.
int FinishHelp(ScriptCall& c)
{
    const int32_t bit = c.i(1);
    if (!IsHelpBit(bit) || !c.need(Need::Guard))
        return 0;
    // A reference, so the new bit lands in the play state itself. With a mask of 5 and bit 1 the
    // flag is 2, the mask becomes 7 and one request goes out; the same call again finds the bit
    // set and sends nothing.
    uint32_t& mask = Play().helpTimes;
    const uint32_t flag = 1u << bit;
    if ((mask & flag) == 0) {
        mask |= flag;
        Request(1258).u8(bit).send();
    }
    return 0;
}

// Clears the local mask without a request. Afterwards FinishHelp treats all 32 steps as new and
// sends them again; helpCount keeps its value.
int ClearHelp(ScriptCall& c)
{
    if (c.need(Need::Guard))
        Play().helpTimes = 0;
    return 0;
}

// Counts the groups, not the events in them. A group is then addressed by its key, so this count
// is no bound for the first argument of GuideEvent.
int GuideGroupCount(ScriptCall& c)
{
    return c.ret(FreshMDGroups.Keys().Count());
}

const KArray<FreshMDInfo*>* GuideGroup(int32_t group)
{
    return FreshMDGroups.find(group);
}

// Argument 1 is the key of the group and argument 2 a zero-based position in it. Null stands for
// an unknown group as well as for a position outside the list, so callers need a single test.
const FreshMDInfo* GuideEvent(const ScriptCall& c)
{
    const KArray<FreshMDInfo*>* list = GuideGroup(c.i(1));
    const int32_t index = c.i(2);
    return list && index >= 0 && index < list->Count() ? (*list)[index] : nullptr;
}

// An unknown group returns without c.ret, which keeps it apart from a known group whose count is
// 0.
int GuideEventCount(ScriptCall& c)
{
    const KArray<FreshMDInfo*>* list = GuideGroup(c.i(1));
    return list ? c.ret(list->Count()) : 0;
}

// The scripts receive these eleven values by position. GuideEventByName also gives eleven but in
// another order: it starts with subId, puts questId before desc and leaves out eventName, so the
// two lists cannot be swapped or merged.
int GuideEventInfo(ScriptCall& c)
{
    const FreshMDInfo* e = GuideEvent(c);
    if (!e)
        return 0;
    return c.ret(e->is_Continue, e->desc, e->questId, e->itemGuid, e->live_time, e->con_time, e->eventName, e->locX,
                 e->locY, e->quest_State, e->levelName);
}

int GuideEventName(ScriptCall& c)
{
    const FreshMDInfo* e = GuideEvent(c);
    return e ? c.ret(e->eventName) : 0;
}

int GuideEventByName(ScriptCall& c)
{
    const FreshMDInfo* e = FreshMDByEventName.find(c.s(1));
    if (!e)
        return 0;
    return c.ret(e->subId, e->is_Continue, e->questId, e->desc, e->itemGuid, e->live_time, e->con_time, e->locX,
                 e->locY, e->quest_State, e->levelName);
}

/// \name GameHelp
const KArray<HelpInfo*>* HelpTab(const ScriptCall& c)
{
    return HelpTabs.find(c.s(1));
}

// Shared lookup for the page bodies: argument 1 is the text key of the tab, argument 2 the
// zero-based page. Null covers a missing tab and a bad index alike.
const HelpInfo* HelpPage(const ScriptCall& c)
{
    const KArray<HelpInfo*>* tab = HelpTab(c);
    const int32_t index = c.i(2);
    return tab && index >= 0 && index < tab->Count() ? (*tab)[index] : nullptr;
}

int HelpPageCount(ScriptCall& c)
{
    const KArray<HelpInfo*>* tab = HelpTab(c);
    return tab ? c.ret(tab->Count()) : 0;
}

// The last value is the number of pictures, the bound for the third argument of HelpPictureInfo.
int HelpPageInfo(ScriptCall& c)
{
    const HelpInfo* page = HelpPage(c);
    return page ? c.ret(page->tabName, page->parent, page->child, page->path, page->pics.Count()) : 0;
}

// Gives the content of one picture, its text and four numbers, although the row is registered as
// getInfoPicNum; the count itself comes from HelpPageInfo.
int HelpPictureInfo(ScriptCall& c)
{
    const HelpInfo* page = HelpPage(c);
    const int32_t index = c.i(3);
    if (!page || index < 0 || index >= page->pics.Count())
        return 0;
    const HelpPicture& picture = page->pics[index];
    return c.ret(picture.text, picture.numbers[0], picture.numbers[1], picture.numbers[2], picture.numbers[3]);
}

// Searches the tab from the front, and the first page with the id wins. The position i goes out
// first because HelpPageInfo and HelpPictureInfo address a page by position, not by id.
int HelpPageById(ScriptCall& c)
{
    const KArray<HelpInfo*>* tab = HelpTab(c);
    if (!tab)
        return 0;
    const int32_t id = c.i(2);
    for (int32_t i = 0; i < tab->Count(); ++i) {
        const HelpInfo& page = *(*tab)[i];
        if (page.id == id)
            return c.ret(i, page.id, page.tabName, page.parent, page.child, page.path, page.pics.Count());
    }
    return 0;
}

/// \name MiniHelp
int HintTexts(ScriptCall& c)
{
    const MiniHelpInfo* hint = GetMiniHelpInfo(c.i(1));
    return hint ? c.ret(hint->desc, hint->quest, hint->monster) : 0;
}

// Lists 1 to 7; the scripts name no other, which reads 0.
const KArray<int32_t>* HintItems(const MiniHelpInfo& hint, int32_t list)
{
    // Scripts count the lists from 1 and the array from 0, so list 1 is items[0] and list 7 is
    // items[6].
    return list >= 1 && list <= 7 ? &hint.items[list - 1] : nullptr;
}

int HintItemCount(ScriptCall& c)
{
    const MiniHelpInfo* hint = GetMiniHelpInfo(c.i(1));
    if (!hint)
        return 0;
    const KArray<int32_t>* items = HintItems(*hint, c.i(2));
    // A hint without such a list answers 0, while a missing hint has already returned without
    // c.ret.
    return c.ret(items ? items->Count() : 0);
}

// Arguments are the hint key, the list from 1 to 7 and a zero-based position. An unknown list
// answers the value 0, but a position outside a known list returns without c.ret.
int HintItem(ScriptCall& c)
{
    const MiniHelpInfo* hint = GetMiniHelpInfo(c.i(1));
    if (!hint)
        return 0;
    const KArray<int32_t>* items = HintItems(*hint, c.i(2));
    if (!items)
        return c.ret(0);
    const int32_t index = c.i(3);
    return index >= 0 && index < items->Count() ? c.ret((*items)[index]) : 0;
}

/// \name TransPoint
int PointInfo(ScriptCall& c)
{
    const TransInfo* point = GetTransInfo(c.i(1));
    return point ? c.ret(point->name, point->need_lvl, point->x, point->y, point->z) : 0;
}

int ActiveCount(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(Play().transPoints.Count()) : 0;
}

// Maps a position in the active list to a point id; PointInfo, Cost, Go and UseItem take the id,
// not the position.
int ActivePoint(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KArray<uint8_t>& points = Play().transPoints;
    const int32_t index = c.i(1);
    return index >= 0 && index < points.Count() ? c.ret(int32_t(points[index])) : 0;
}

// The stored ids are single bytes but are compared as int, so nothing is cut off: 300 does not
// match a stored 44, and a negative id matches nothing. An id that passes therefore fits the byte
// the travel requests give it.
bool IsActive(int32_t id)
{
    for (uint8_t point : Play().transPoints)
        if (point == id)
            return true;
    return false;
}

// The NPC in dialogue and its own point; null when it has none.
const KUnit* TransportNpc(int32_t& from)
{
    // Id 0 means that no dialogue is open, and FindUnit may find no unit for an id. Both leave
    // from at 0, the same as an NPC without a point, so from is written on each path.
    const uint32_t id = Play().dialogNpcId;
    const KUnit* npc = id ? CurrentPlayServices().FindUnit(id) : nullptr;
    from = npc ? npc->GetInt(ITransPointID) : 0;
    return from != 0 ? npc : nullptr;
}

int CheckFrom(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    int32_t from = 0;
    return TransportNpc(from) ? c.ret(from) : 0;
}

// Without a player unit the level counts as 0, which makes the level factor 1. Cost turns that
// case away beforehand; Go does not test for it.
float CostBetween(const TransInfo& from, const TransInfo& to)
{
    const KUnit* player = Play().playerUnit;
    const PlayServices& services = CurrentPlayServices();
    return TransPointCost(from, to, player ? player->GetInt(ILevel) : 0,
                          services.ServerFloat(FindEnumValue("GSF_TransportFee")));
}

// Prices any two known points. Neither an NPC nor an active destination is needed, so a script can
// show a price before travel is possible.
int Cost(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !Play().playerUnit)
        return 0;
    const TransInfo* from = GetTransInfo(c.i(1));
    const TransInfo* to = GetTransInfo(c.i(2));
    return from && to ? c.ret(CostBetween(*from, *to)) : 0;
}

int LastFee(ScriptCall& c)
{
    return c.need(Need::Budget, Need::Guard) ? c.ret(Play().transPointFee) : 0;
}

// The money test comes before the active test.
int Go(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const int32_t toId = c.i(1);
    const TransInfo* to = GetTransInfo(toId);
    int32_t fromId = 0;
    // Each lookup runs only if the one before it succeeded. A non-null from therefore proves that
    // to and npc are set as well, and the single test below covers all three.
    const KUnit* npc = to ? TransportNpc(fromId) : nullptr;
    const TransInfo* from = npc ? GetTransInfo(fromId) : nullptr;
    if (!from)
        return 0;
    const float cost = CostBetween(*from, *to);
    InGameState& play = Play();
    // A player short of money gets this message even when the destination is not active; an
    // inactive point ends the call silently. Money equal to the cost is enough.
    if (double(play.GetMoney()) < double(cost))
        return c.refuse(CLGE_MoneyNotEnough);
    if (!IsActive(toId))
        return 0;
    Request(84).u32(npc->unitId).u8(toId).send();
    // The fee is only remembered here for LastFee; no money is taken from the play state in this
    // body.
    play.transPointFee = cost;
    play.transPointUsed = 1;
    // Set after the request by Go, UseItem and Team, and still set when they return. A refused or
    // rejected call leaves before this point and does not block the keys.
    KeyInputBlocked = true;
    return 0;
}

// Travel paid with an item: it needs a known and active destination, but no NPC in dialogue and no
// money, and it leaves transPointFee as it was.
int UseItem(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const int32_t id = c.i(1);
    if (!GetTransInfo(id) || !IsActive(id))
        return 0;
    Request(573).u8(id).send();
    KeyInputBlocked = true;
    return 0;
}

int Team(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    // The slot may be empty and the item may have no table row. Both end in a null info, which
    // must be tested before the subclass is read.
    const ItemInstance* item = Play().ItemAt(c.i(1));
    const ItemInfo* info = item ? GetItemInfo(item->itemId) : nullptr;
    if (!info || info->subclass != FindEnumValue("ISC_TransTeam"))
        return 0;
    Request(1198).send();
    KeyInputBlocked = true;
    return 0;
}

bool Contains(const KArray<KString>& list, const KString& name)
{
    for (const KString& entry : list)
        if (entry == name)
            return true;
    return false;
}

// The travel item type of a relation the name stands in; null when the
// relation has no travel rule or the name is not there.
const char* TravelItemType(const KString& name, int32_t relation)
{
    const InGameState& play = Play();
    // Relations 0, 2, 4, 5 and 6 have a travel rule; 1 and 3, like other numbers, fall to the
    // default. The results are string literals, so the pointers stay valid after the return, and
    // ToOther resolves them with FindEnumValue.
    switch (relation) {
    case 0:
        for (const KStringIntPair& entry : play.friendList)
            if (entry.text == name)
                return "ISC_Move2NormalSocial";
        return nullptr;
    case 2:
        for (const RelationEntry& entry : play.loverList)
            if (entry.name == name)
                return "ISC_Move2Spouse";
        return nullptr;
    case 4:
        return play.masterName == name ? "ISC_Move2MasterOrPrentice" : nullptr;
    case 5:
        return Contains(play.prenticeList, name) ? "ISC_Move2MasterOrPrentice" : nullptr;
    case 6:
        return Contains(play.brotherList, name) ? "ISC_Move2Brother" : nullptr;
    default:
        return nullptr;
    }
}

// A travel item pays; else the player's credit must reach the server's
// setting (without a player unit there is nothing to test).
int ToOther(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KString name = c.s(1);
    const int32_t relation = c.i(2);
    // An empty name would equal an empty masterName under relation 4, so it has to stop before
    // TravelItemType compares names.
    if (name.Length() == 0)
        return 0;
    const char* itemType = TravelItemType(name, relation);
    if (!itemType)
        return c.refuse(CLGE_TransportRelationErr, name, relation);
    const InGameState& play = Play();
    // One matching item in the bag skips the credit test altogether; the item is counted here, not
    // removed. Without one, a needed credit of 100 refuses 99 and lets 100 through.
    if (play.CountBagItemsByType(FindEnumValue(itemType)) < 1) {
        const KUnit* player = play.playerUnit;
        const int32_t needed = CurrentPlayServices().ServerInt(FindEnumValue("GSI_TranspointRelative"));
        if (player && player->GetInt(IRemainCredit) < needed)
            return c.refuse(CLGE_TransportCreditNotEnough);
    }
    Request(260).str(name).u8(relation).send();
    return 0;
}

/// \name Congratulate
int NoticeKind(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const CongratulationInfo& notice = Play().congratulation;
    return c.ret(int32_t(notice.kind), notice.firstText, int32_t(notice.count), notice.secondText);
}

// The index is checked against the entries of the notice held now, so a script that walks them
// should not keep positions across a new notice.
int NoticeEntry(ScriptCall& c)
{
    const int32_t index = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    const KArray<CongratulationEntry>& entries = Play().congratulation.entries;
    if (index < 0 || index >= entries.Count())
        return 0;
    const CongratulationEntry& e = entries[index];
    return c.ret(int32_t(e.value1), e.value2, int32_t(e.value3), int32_t(e.value4), int32_t(e.value5));
}

int NoticeReply(ScriptCall& c)
{
    const KString text = c.s(1);
    const int32_t choice = c.i(2);
    if (!c.need(Need::Guard))
        return 0;
    const CongratulationInfo& notice = Play().congratulation;
    // The kind and firstText come from the notice stored at the time of the call, not from the
    // script, which supplies only the text and the choice.
    Request(912).u8(notice.kind).str(notice.firstText).str(text).u8(choice).send();
    return 0;
}

/// \name FiveElm
// Slot 0 pays with nothing; an equipped or bag item cannot pay.
int ChangeElement(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t element = c.i(1);
    const int32_t slot = c.i(2);
    // An empty slot ends silently, a filled one from 1 to 29 is refused with a message, and a
    // filled one from 30 to 249 goes on. So slot 12 with an item is refused, slot 40 with an item
    // passes and slot 250 is ignored.
    if (slot != 0) {
        if (slot < 1 || slot > 249 || !Play().ItemAt(slot))
            return 0;
        if (slot <= 29)
            return c.refuse(CLGE_EquipItemNoDoTheAction);
    }
    if (element < 0 || element > 5)
        return 0;
    // The id is 0 when no NPC serves this function, and then nothing is sent.
    const uint32_t npc = ServingNpcId("NPCChgFiveElements");
    if (npc != 0)
        Request(105).u32(npc).u8(element).u8(slot).send();
    return 0;
}

} // namespace guide_rows

// The row names are what scripts call, so renaming one breaks its callers, while the bodies can be
// renamed freely. The Send and Const rows need no body: the request number and its arguments, or
// the fixed value, stand in the template.
ScriptModule GuideScriptRows()
{
    using namespace guide_rows;
    // Static, so the array outlives the call that hands it out.
    static const ScriptRow rows[] = {
        { "FreshMan.getHelpTimes", Body<HelpCount> },
        { "FreshMan.getHelpIsFinish", Body<HelpFinished> },
        { "FreshMan.setHelpIsFinish", Body<FinishHelp> },
        { "FreshMan.setHelpZero", Body<ClearHelp> },
        { "FreshMan.setHelpTimes", Send<Guarded, 1258, U32<Arg<1>>> },
        { "FreshMan.getDirectNum", Body<GuideGroupCount> },
        { "FreshMan.getEventNumById", Body<GuideEventCount> },
        { "FreshMan.getEventInfoById", Body<GuideEventInfo> },
        { "FreshMan.getEventNameById", Body<GuideEventName> },
        { "FreshMan.getFMDInfoByEventName", Body<GuideEventByName> },

        { "GameHelp.getNum", Body<HelpPageCount> },
        { "GameHelp.getInfo", Body<HelpPageInfo> },
        { "GameHelp.getInfoPicNum", Body<HelpPictureInfo> },
        { "GameHelp.getIDByChildID", Body<HelpPageById> },

        { "MiniHelp.getInfo", Body<HintTexts> },
        { "MiniHelp.getUseAbleItemNum", Body<HintItemCount> },
        { "MiniHelp.getUseAbleItemGuid", Body<HintItem> },

        { "TransPoint.getInfo", Body<PointInfo> },
        { "TransPoint.getActiveNum", Body<ActiveCount> },
        { "TransPoint.getActiveID", Body<ActivePoint> },
        { "TransPoint.checkFrom", Body<CheckFrom> },
        { "TransPoint.getCost", Body<Cost> },
        { "TransPoint.fee", Body<LastFee> },
        { "TransPoint.go", Body<Go> },
        { "TransPoint.UseItem", Body<UseItem> },
        { "TransPoint.Team", Body<Team> },
        { "TransPoint.toOther", Body<ToOther> },

        { "Congratulate.getTypeInfo", Body<NoticeKind> },
        { "Congratulate.getInfo", Body<NoticeEntry> },
        { "Congratulate.response", Body<NoticeReply> },

        { "FiveElm.chgElm", Body<ChangeElement> },
        { "Version.getMallType", Const<NoSteps, 0> },
        { "Version.getBlogType", Const<NoSteps, 0> },
    };
    return rows;
}
