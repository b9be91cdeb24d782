// DesireBox and Rollbox: the desire box's drawn lists, and the prize wheel
// whose boxes come from the roll-box table and whose turning state the
// interface keeps in the play state through the setters here.
#include "MallScriptApi.h"

#include "InGameState.h"
#include "ItemSideTables.h"
#include "ScriptRows.h"

using namespace script_rows;

namespace prize_box_rows {

InGameState& Box()
{
    return GetInGameState();
}

/// \name DesireBox
int DesireResult(ScriptCall& c)
{
    // Returning 0 hands the script no value at all, while c.ret would hand it a number, so a
    // failed guard differs from a result of 0.
    return c.need(Need::Guard) ? c.ret(int32_t(Box().desireBoxResult)) : 0;
}

const KArray<DesireBoxEntry>& MainBox()
{
    return Box().desireBoxMainItems;
}

const KArray<DesireBoxEntry>& AuxiliaryBox()
{
    return Box().desireBoxAuxItems;
}

// List is a function that yields the array, so one body serves both boxes. The index counts from
// zero: with 5 entries, 0 to 4 answer with the entry's three values, and -1 or 5 gives no result.
template <auto List>
int DesireEntry(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KArray<DesireBoxEntry>& list = List();
    const int32_t index = c.i(1);
    if (index < 0 || index >= list.Count())
        return 0;
    const DesireBoxEntry& e = list[index];
    return c.ret(int32_t(e.values[0]), int32_t(e.values[1]), int32_t(e.values[2]));
}

/// \name Rollbox: the wheel's state, one setter and getter per value
template <auto Member>
int WheelInt(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(int32_t(Box().*Member)) : 0;
}

// Stores the script's integer as given, without a range check and without a request to the server.
// WheelInt reads the same member back.
template <auto Member>
int SetWheelInt(ScriptCall& c)
{
    if (c.need(Need::Guard))
        Box().*Member = c.i(1);
    return 0;
}

// The time has its own getter and setter because it is set from a float. The int32_t cast in
// WheelInt would drop the fraction, turning 2.5 into 2.
int WheelTime(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(Box().rollboxTime) : 0;
}

int SetWheelTime(ScriptCall& c)
{
    // The argument is read ahead of the guard here, but the write still waits for the guard to
    // pass.
    const float time = c.f(1);
    if (c.need(Need::Guard))
        Box().rollboxTime = time;
    return 0;
}

/// \name Rollbox: the table
int BoxCount(ScriptCall& c)
{
    return c.ret(RollBoxList.Count());
}

int BoxId(ScriptCall& c)
{
    // The argument is a place in the table, not a box id. The id returned here is what BoxValid,
    // BoxItemCount and BoxItem expect.
    const RollBoxInfo* box = RollBoxList.at(c.i(1));
    if (!c.need(Need::Guard) || !box)
        return 0;
    return c.ret(box->id);
}

int BoxValid(ScriptCall& c)
{
    const int32_t id = c.i(1);
    return c.need(Need::Guard) ? c.ret(GetRollBoxItemInfo(id) != nullptr) : 0;
}

int BoxItemCount(ScriptCall& c)
{
    const RollBoxInfo* box = GetRollBoxItemInfo(c.i(1));
    if (!c.need(Need::Guard) || !box)
        return 0;
    return c.ret(box->items.Count());
}

int BoxItem(ScriptCall& c)
{
    const RollBoxInfo* box = GetRollBoxItemInfo(c.i(1));
    // A missing box skips the item lookup, so one null test on item covers both an unknown id and
    // a bad item index.
    const RollBoxItem* item = box ? box->items.at(c.i(2)) : nullptr;
    return item ? c.ret(item->guid, item->num) : 0;
}

int BeginRoll(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard) || !Box().playerUnit)
        return 0;
    const int32_t slot = c.i(1);
    // The range test must come before the array access. An empty slot ends the call without a
    // request.
    if (slot < 0 || slot >= kItemSlotCount || !Box().itemSlots[slot])
        return 0;
    Request(160).u8(slot).send();
    return 0;
}

} // namespace prize_box_rows

ScriptModule PrizeBoxScriptRows()
{
    using namespace prize_box_rows;
    // Each wheel value needs its set and get rows to name the same member. A mismatch would still
    // compile, since the templates accept whichever member they are given.
    static const ScriptRow rows[] = {
        { "Rollbox.begin", Body<BeginRoll> },
        { "Rollbox.stop", Send<Guarded, 1276> },
        { "Rollbox.getReward", Send<Guarded, 489> },
        { "Rollbox.getID", Body<BoxId> },
        { "Rollbox.getNum", Body<BoxCount> },
        { "Rollbox.isValid", Body<BoxValid> },
        { "Rollbox.getChildItemNum", Body<BoxItemCount> },
        { "Rollbox.getChildItemInfo", Body<BoxItem> },
        { "Rollbox.getTime", Body<WheelTime> },
        { "Rollbox.setTime", Body<SetWheelTime> },
        { "Rollbox.setState", Body<SetWheelInt<&InGameState::rollboxState>> },
        { "Rollbox.getState", Body<WheelInt<&InGameState::rollboxState>> },
        { "Rollbox.setRB_ID", Body<SetWheelInt<&InGameState::rollboxId>> },
        { "Rollbox.getRB_ID", Body<WheelInt<&InGameState::rollboxId>> },
        { "Rollbox.setRewardID", Body<SetWheelInt<&InGameState::rollboxRewardId>> },
        { "Rollbox.getRewardID", Body<WheelInt<&InGameState::rollboxRewardId>> },
        { "Rollbox.setRewardIndex", Body<SetWheelInt<&InGameState::rollboxRewardIndex>> },
        { "Rollbox.getRewardIndex", Body<WheelInt<&InGameState::rollboxRewardIndex>> },

        { "DesireBox.getMainBoxItemNum", Count<Guarded, MainBox> },
        { "DesireBox.getMainBoxItemInfo", Body<DesireEntry<MainBox>> },
        { "DesireBox.getAuxiBoxItemNum", Count<Guarded, AuxiliaryBox> },
        { "DesireBox.getAuxiBoxItemInfo", Body<DesireEntry<AuxiliaryBox>> },
        { "DesireBox.getItem", Send<NoSteps, 504> },
        { "DesireBox.continueRand", Send<NoSteps, 367> },
        { "DesireBox.getResultID", Body<DesireResult> },
    };
    return rows;
}
