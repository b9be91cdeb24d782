/*
 * Reads the talisman, spirit and robe records from a message body, field by field in wire order,
 * so reordering two reads shifts all that follows. The counted lists inside the talisman and the
 * robe go through one helper, which checks the count against the bytes left before it reserves
 * room. The WireRead overloads pick the reader by the record's type.
 */
#include "ViewedPlayerRecords.h"

#include "KArray.h"

#include <cstdint>

namespace {

// Empties the list and reads count entries of entryBytes each. A count the
// rest of the body cannot hold fails the reader and reserves nothing.
template <typename Entry, typename ReadEntry>
void ReadRecordList(WireIn& in, KArray<Entry>& list, int32_t count, int32_t entryBytes, ReadEntry readEntry)
{
    list.Empty();
    // The product is taken in 64 bits, so a large count cannot wrap past the check. With 20 bytes
    // left, 6 entries of 3 bytes pass and 7 fail, leaving the list empty.
    if (in.failed() || int64_t(count) * entryBytes > in.remaining()) {
        in.fail();
        return;
    }
    list.EnsureCapacity(count);
    for (int32_t i = 0; i < count; ++i) {
        Entry entry {};
        readEntry(entry);
        list.Push(entry);
    }
}

} // namespace

void ReadTalismanInfo(WireIn& in, TalismanRecord& talisman)
{
    talisman.type = in.u8();
    talisman.level = in.u8();
    // The growth travels as a whole number here, unlike the spirit's growths, which are sent as
    // floats.
    talisman.growth = float(in.u32());
    talisman.exp = in.u32();
    talisman.compoundLevel = in.u8();
    talisman.extraA = in.u8();
    talisman.extraB = in.u8();
    talisman.extraC = in.u8();
    // The entry size must match what the lambda reads, here 1 + 1 bytes. The count byte is read
    // before the helper runs, so it comes ahead of the entries.
    ReadRecordList(in, talisman.appendProps, in.u8(), 2, [&](TalismanAppendProp& prop) {
        prop.prop = in.u8();
        prop.level = in.u8();
    });
    ReadRecordList(in, talisman.skills, in.u8(), 3, [&](TalismanSkill& skill) {
        skill.skill = in.u16();
        skill.level = in.u8();
    });
    talisman.openSlots = in.u8();
    for (uint16_t& stone : talisman.stones)
        stone = in.u16();
}

void ReadSpiritInfo(WireIn& in, DemonSoulRecord& soul)
{
    soul.type = in.u8();
    soul.value1 = in.u8();
    soul.value2 = in.i32();
    soul.growth1 = in.f32();
    soul.growth2 = in.f32();
    soul.value3 = in.u8();
    soul.name = in.str();
    for (uint16_t& skill : soul.skills)
        skill = in.u16();
    for (uint16_t& embed : soul.embeds)
        embed = in.u16();
}

void ReadRobeInfo(WireIn& in, RobeInfo& robe)
{
    robe.robeId = in.u16();
    robe.level = in.u8();
    robe.name = in.str();
    for (uint16_t& stone : robe.stones)
        stone = in.u16();
    robe.embedRecordCount = in.u8();
    // An entry takes 1 + 4 + 1 = 6 bytes. The record keeps the count as sent, even when the list
    // fails and stays empty.
    ReadRecordList(in, robe.embedRecords, robe.embedRecordCount, 6, [&](EmbedTimesEntry& entry) {
        entry.kind = in.u8();
        entry.value = in.u32();
        entry.flag = in.u8();
    });
    robe.tailValue = in.u16();
}

void WireRead(WireIn& in, TalismanRecord& talisman)
{
    ReadTalismanInfo(in, talisman);
}

void WireRead(WireIn& in, DemonSoulRecord& soul)
{
    ReadSpiritInfo(in, soul);
}

void WireRead(WireIn& in, RobeInfo& robe)
{
    ReadRobeInfo(in, robe);
}
