// Three small features: the west map quiz (maps, answers, cards and the
// journey's state), the five-element defences and the yin-yang wheel. A map,
// answer, wheel or element not found, or a position outside its list,
// answers nothing.
#include "SpiritTalismanScriptApi.h"

#include "ElementTables.h"
#include "InGameState.h"
#include "ItemScriptKit.h"
#include "WestSkyTable.h"
#include "YinYangPanTable.h"

using namespace item_script;

namespace {

InGameState& WestPlay()
{
    return GetInGameState();
}

// Positions count from 0, and an empty list accepts none. Call it before indexing a list with a
// script argument; it works for any list that has Count().
template <class List>
bool WestInList(const List& list, int32_t pos)
{
    return pos >= 0 && pos < list.Count();
}

/// \name West
int WestMapInfo(ScriptCall& c)
{
    // No guard is asked for, because only the map table is read; WestMap asks for one although it
    // reads the same table.
    const WestSkyInfo* map = GetWestSkyInfo(c.i(1));
    return map ? c.ret(map->WestSkyName, map->question_dlg, map->Point, map->Type) : 0;
}

int WestMap(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const WestSkyInfo* map = GetWestSkyInfo(c.i(1));
    return map ? c.ret(map->path, map->left, map->top, map->right, map->bottom) : 0;
}

int WestAnswerSize(ScriptCall& c)
{
    const WestSkyInfo* map = GetWestSkyInfo(c.i(1));
    return map ? c.ret(map->answers.Count()) : 0;
}

// Takes a position and answers the id found there. That id, not the position, is what
// WestAnswerDlg expects as its second argument.
int WestAnswerInfo(ScriptCall& c)
{
    const WestSkyInfo* map = GetWestSkyInfo(c.i(1));
    const int32_t pos = c.i(2);
    if (!map || !WestInList(map->answers, pos))
        return 0;
    return c.ret(map->answers[pos].id, map->answers[pos].dlg);
}

// Searches by id, not by position, and returns the first match or null. The pointer refers to the
// entry inside the list, so it is valid only while the list stays unchanged.
template <class T>
const T* WestById(const KArray<T>& list, int32_t id)
{
    for (const T& entry : list)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// Walks from map to answer to reward by three ids. Each step runs only if the one before found
// something, so a miss at any depth ends as null and answers nothing.
int WestAnswerDlg(ScriptCall& c)
{
    const WestSkyInfo* map = GetWestSkyInfo(c.i(1));
    const WestSkyAnswer* answer = map ? WestById(map->answers, c.i(2)) : nullptr;
    const WestSkyReward* reward = answer ? WestById(answer->rewards, c.i(3)) : nullptr;
    return reward ? c.ret(reward->dlg) : 0;
}

int WestCardNum(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(WestSkyCardList.Count()) : 0;
}

int WestCard(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t pos = c.i(1);
    // The range test comes first because the list is then indexed directly.
    return WestInList(WestSkyCardList, pos) ? c.ret(WestSkyCardList[pos]) : 0;
}

int WestMapByCard(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // 0 is the lookup's way of saying that no map belongs to the card, so it is turned into no
    // answer instead of being passed on as a map id.
    const int32_t map = GetWestSkyMapByCard(c.i(1));
    return map != 0 ? c.ret(map) : 0;
}

// Which is fixed at compile time by the row table, 0 for getDiscoverTimes and 1 for getCurrentMap,
// so no script value reaches the index.
template <int32_t Which>
int WestState(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(int32_t(WestPlay().westState[Which])) : 0;
}

/// \name Element
const ElementEntry* ElementOf(int32_t element)
{
    // Compared as a byte, the width the argument is narrowed to, so only its low eight bits count.
    // The pointer refers to the live state and should not be kept.
    for (const ElementEntry& entry : WestPlay().elements)
        if (entry.elementId == uint8_t(element))
            return &entry;
    return nullptr;
}

// Counts all entries, including those whose elementId is 0, for which ElementAt answers nothing. A
// script looping up to this count has to expect gaps.
int ElementNum(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(WestPlay().elements.Count()) : 0;
}

int ElementAt(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const auto& list = WestPlay().elements;
    const int32_t pos = c.i(1);
    // An elementId of 0 marks an unused entry and is treated like a position outside the list.
    if (!WestInList(list, pos) || list[pos].elementId == 0)
        return 0;
    return c.ret(int32_t(list[pos].elementId), int32_t(list[pos].level), int32_t(list[pos].value));
}

// Looks up by element id where ElementAt takes a position, and leaves the id out of the answer
// because the caller already has it.
int ElementGuid(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ElementEntry* entry = ElementOf(c.i(1));
    return entry ? c.ret(int32_t(entry->level), int32_t(entry->value)) : 0;
}

int ElementMaxExp(ScriptCall& c)
{
    // Two arguments together pick the row. It is table data and does not depend on what the player
    // has, so there is no guard.
    const FiveDefendInfo* info = GetFiveDefendInfo(c.i(1), c.i(2));
    return info ? c.ret(info->exp) : 0;
}

int ElementEffectSize(ScriptCall& c)
{
    const FiveDefendInfo* info = GetFiveDefendInfo(c.i(1), c.i(2));
    return info ? c.ret(info->effects.Count()) : 0;
}

// The first two arguments pick the same row as in ElementEffectSize; the third is a position from
// 0 up to one less than that size.
int ElementEffect(ScriptCall& c)
{
    const FiveDefendInfo* info = GetFiveDefendInfo(c.i(1), c.i(2));
    const int32_t index = c.i(3);
    if (!info || !WestInList(info->effects, index))
        return 0;
    return c.ret(info->effects[index].property, info->effects[index].amount);
}

int ElementActivate(ScriptCall& c)
{
    // The player must already have the element in the list, otherwise nothing is sent.
    if (!c.need(Need::Guard) || !ElementOf(c.i(1)))
        return 0;
    Request(1236).u8(c.i(1)).send();
    return 0;
}

/// \name Circle
const KArray<KStringIntPair>* WheelRing(int32_t id, bool inside)
{
    // Null from here on means that the wheel does not exist. An existing wheel with an empty ring
    // is different: WheelNum answers 0 for it.
    const YinYangPanInfo* wheel = GetYinYangPanInfo(id);
    if (!wheel)
        return nullptr;
    // Returns the address of the ring inside the table's row, so nothing is copied and the caller
    // has nothing to free.
    return inside ? &wheel->inside : &wheel->outside;
}

// The ring is chosen by the row table, not by the script: true is bound to the inside names and
// false to the outside ones.
template <bool Inside>
int WheelNum(ScriptCall& c)
{
    const KArray<KStringIntPair>* ring = WheelRing(c.i(1), Inside);
    return ring ? c.ret(ring->Count()) : 0;
}

// Use the same wheel id and ring as in WheelNum; positions run from 0 up to one less than its
// answer.
template <bool Inside>
int WheelEntry(ScriptCall& c)
{
    const KArray<KStringIntPair>* ring = WheelRing(c.i(1), Inside);
    const int32_t pos = c.i(2);
    if (!ring || !WestInList(*ring, pos))
        return 0;
    return c.ret((*ring)[pos].text, (*ring)[pos].value);
}

} // namespace

ScriptModule WestElementScriptRows()
{
    // Static, so the rows stay valid after the function returns. The names must match the scripts
    // letter for letter, including the spellings Intside and Instside.
    static const ScriptRow rows[] = {
        { "West.getMapInfo", Body<WestMapInfo> },
        { "West.getMap", Body<WestMap> },
        { "West.getAnswerSize", Body<WestAnswerSize> },
        { "West.getAnswerInfo", Body<WestAnswerInfo> },
        { "West.getAnswerDlg", Body<WestAnswerDlg> },
        { "West.getCardNum", Body<WestCardNum> },
        { "West.getCard", Body<WestCard> },
        { "West.getMapByCard", Body<WestMapByCard> },
        { "West.getDiscoverTimes", Body<WestState<0>> },
        { "West.getCurrentMap", Body<WestState<1>> },
        { "West.refresh", Send<NoSteps, 1134> },
        // The argument is read and not used: the request has no fields.
        { "West.discover", Send<NoSteps, 310> },
        // The field names are qualified: the request kit declares them too.
        { "West.answer", Send<NoSteps, 932, script_rows::U32<Arg<1>>, script_rows::U32<Arg<2>>> },
        { "Element.getElementNum", Body<ElementNum> },
        { "Element.getElementID", Body<ElementAt> },
        { "Element.getElementGuid", Body<ElementGuid> },
        { "Element.getMaxExp", Body<ElementMaxExp> },
        { "Element.getEffectSize", Body<ElementEffectSize> },
        { "Element.getEffect", Body<ElementEffect> },
        { "Element.setActivation", Body<ElementActivate> },
        { "Circle.getIntsideNum", Body<WheelNum<true>> },
        { "Circle.getInstsideInfo", Body<WheelEntry<true>> },
        { "Circle.getOutsideNum", Body<WheelNum<false>> },
        { "Circle.getOutsideInfo", Body<WheelEntry<false>> },
        { "Circle.playerStop", Send<NoSteps, 356, script_rows::U32<Arg<1>>> },
    };
    return rows;
}
