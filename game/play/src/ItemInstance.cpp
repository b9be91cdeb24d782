/*
 * Copies item records, decodes them from the body of a server message and counts their filled
 * sockets. Decoding fills the fields in wire order; the two variable lists each follow their own
 * count byte and stop growing once the reader has overrun. The times for expiry and protection are
 * converted to seconds left only after the last field is read. The WireIn overload hands its
 * underlying reader to the same decoder, so both ways in give the same record.
 */
#include "ItemInstance.h"

#include "NetMessage.h"
#include "PlayServices.h"
#include "WireIn.h"

#include <algorithm>
#include <iterator>

namespace {

// Wire bytes of one list entry: kind, value, flag; effect id, value.
constexpr int32_t kEmbedEntryBytes = 1 + 4 + 1;
// Both sizes must match what the lambdas in ReadItemInstance read. They only bound the
// reservation, so a wrong size changes the memory set aside, not the values decoded.
constexpr int32_t kRandEffEntryBytes = 2 + 4;

int32_t RemainingBytes(NetMessageReader& reader)
{
    // A cursor past the end counts as nothing left, so ReadList does not compute a negative
    // capacity.
    return std::max(reader.TotalSize() - reader.Tell(), 0);
}

// Empties the list, then reads count entries of entryBytes each into it.
// A hostile count reserves no more than the rest of the body can hold;
// the reading stops where the body ends.
template <typename Entry, typename ReadEntry>
void ReadList(NetMessageReader& reader, KArray<Entry>& list, int32_t count, int32_t entryBytes, ReadEntry readEntry)
{
    list.Empty();
    // With 60 bytes left and six-byte entries, a count of 200 reserves room for 10.
    list.EnsureCapacity(std::min(count, RemainingBytes(reader) / entryBytes));
    for (int32_t i = 0; i < count && !reader.HasOverrun(); ++i) {
        Entry entry;
        readEntry(entry);
        // An entry cut off halfway is dropped, so the list can end up shorter than the count field
        // stored beside it.
        if (!reader.HasOverrun())
            list.Push(entry);
    }
}

// An absolute server time as seconds left; 0 or less stays as sent.
int32_t SecondsLeft(int32_t absolute, int32_t serverTime)
{
    // An expiry of 1000 at server time 940 gives 60, and at 1030 gives -30. The subtraction is
    // unsigned because signed overflow would be undefined.
    return absolute > 0 ? int32_t(uint32_t(absolute) - uint32_t(serverTime)) : absolute;
}

} // namespace

// Copies field by field, so a field added to ItemInstance must be added here too or copies will
// lose it.
ItemInstance& ItemInstance::Assign(const ItemInstance& source)
{
    if (this == &source)
        return *this;
    slot = source.slot;
    instId = source.instId;
    itemId = source.itemId;
    count = source.count;
    bound = source.bound;
    durability = source.durability;
    maxDurability = source.maxDurability;
    timeValue = source.timeValue;
    expireTime = source.expireTime;
    level = source.level;
    signer = source.signer;
    std::copy(std::begin(source.socketStones), std::end(source.socketStones), socketStones);
    embedRecords = source.embedRecords;
    embedRecordCount = source.embedRecordCount;
    socketCount = source.socketCount;
    randEffId = source.randEffId;
    marked = source.marked;
    randEffCount = source.randEffCount;
    magic = source.magic;
    tMagicId = source.tMagicId;
    tMagicValue = source.tMagicValue;
    expireTimeRaw = source.expireTimeRaw;
    protectTime = source.protectTime;
    displayId = source.displayId;
    randEffects = source.randEffects;
    return *this;
}

NetMessageReader& ReadItemInstance(NetMessageReader& reader, ItemInstance& item)
{
    int32_t expiry = 0;
    ArchiveU8(reader, item.slot);
    ArchiveU32(reader, item.instId);
    ArchiveU16(reader, item.itemId);
    ArchiveU8(reader, item.count);
    ArchiveU8(reader, item.bound);
    ArchiveU32(reader, item.durability);
    ArchiveU32(reader, item.maxDurability);
    ArchiveU32(reader, item.timeValue);
    ArchiveU32(reader, expiry);
    ArchiveU8(reader, item.level);
    // A count that runs past the body ends the read unsized.
    item.signer = WireIn(reader).str();
    for (uint16_t& stone : item.socketStones)
        ArchiveU16(reader, stone);

    ArchiveU8(reader, item.embedRecordCount);
    ReadList(reader, item.embedRecords, item.embedRecordCount, kEmbedEntryBytes, [&](EmbedTimesEntry& entry) {
        ArchiveU8(reader, entry.kind);
        ArchiveU32(reader, entry.value);
        ArchiveU8(reader, entry.flag);
    });

    ArchiveU8(reader, item.socketCount);
    ArchiveU16(reader, item.randEffId);
    ArchiveU8(reader, item.randEffCount);
    ReadList(reader, item.randEffects, item.randEffCount, kRandEffEntryBytes, [&](RandEffEntry& entry) {
        ArchiveU16(reader, entry.effectId);
        ArchiveU32(reader, entry.value);
    });

    int32_t protection = 0;
    ArchiveU16(reader, item.magic);
    ArchiveU16(reader, item.tMagicId);
    ArchiveU32(reader, item.tMagicValue);
    ArchiveU32(reader, protection);
    ArchiveU16(reader, item.displayId);

    // One reading of the clock serves both conversions, so the two results count from the same
    // moment.
    int32_t serverTime = CurrentPlayServices().ServerTime();
    item.protectTime = SecondsLeft(protection, serverTime);
    item.expireTimeRaw = expiry;
    item.expireTime = SecondsLeft(expiry, serverTime);
    return reader;
}

void WireRead(WireIn& in, ItemInstance& item)
{
    ReadItemInstance(in.reader(), item);
}

// A stone id of 0 is an empty socket; socketCount plays no part in the result.
int32_t FilledSocketCount(const ItemInstance& item)
{
    int32_t filled = 0;
    for (uint16_t stoneId : item.socketStones)
        filled += stoneId != 0;
    return filled;
}
