#pragma once
// ItemInstance: one concrete item the player owns or sees: an item of the
// item table (itemId) with everything that belongs to this one copy. The
// play state keeps one behind each occupied item, wardrobe and pet
// equipment slot; mail, market, booth, loot, trade and guild storage
// records embed one. The server sends one wire form wherever an item
// travels, and ReadItemInstance reads it.
//
// A record owns its signer text and both lists. A new record has them empty
// and marked 0; every other field is filled by the reader or by assignment
// before use (they start at 0 here).

#include "KArray.h"
#include "KString.h"

#include <cstdint>

class NetMessageReader;
class WireIn;

// One embed history entry.
struct EmbedTimesEntry {
    uint8_t kind { 0 };
    uint32_t value { 0 };
    uint8_t flag { 0 };
};

// One random effect of an item.
struct RandEffEntry {
    uint16_t effectId { 0 };
    float value { 0 };
};

// Sockets an item may carry stones in.
constexpr int32_t kItemSocketCount = 6;

struct ItemInstance {
    ItemInstance() = default;
    ItemInstance(const ItemInstance& source) = default;
    ItemInstance& operator=(const ItemInstance& source) { return Assign(source); }

    // Copies every field, the text and both lists; a record assigned to
    // itself does not change.
    ItemInstance& Assign(const ItemInstance& source);

    // Fields in declaration order.
    uint8_t slot { 0 };
    uint32_t instId { 0 };
    uint16_t itemId { 0 };
    uint8_t count { 0 };
    uint8_t bound { 0 };
    float durability { 0 };
    float maxDurability { 0 };
    float timeValue { 0 };
    // Seconds left until the item expires; 0 or less: no limit.
    int32_t expireTime { 0 };
    uint8_t level { 0 };
    KString signer;
    uint16_t socketStones[kItemSocketCount] {};
    KArray<EmbedTimesEntry> embedRecords;
    uint8_t embedRecordCount { 0 };
    uint8_t socketCount { 0 };
    uint16_t randEffId { 0 };
    // The interface's own mark: never sent, kept over a re-read.
    uint8_t marked { 0 };
    uint8_t randEffCount { 0 };
    uint16_t magic { 0 };
    uint16_t tMagicId { 0 };
    uint32_t tMagicValue { 0 };
    // The expiry exactly as received: an absolute server time in seconds.
    int32_t expireTimeRaw { 0 };
    // Seconds left of the equipment protection; 0 or less: none.
    int32_t protectTime { 0 };
    uint16_t displayId { 0 };
    KArray<RandEffEntry> randEffects;
};
K_RELOCATABLE(ItemInstance);

// How many of the item's sockets hold a stone.
int32_t FilledSocketCount(const ItemInstance& item);

// Reads one item in its wire form into item and answers the reader, for
// chained reads. The expiry and the protection end arrive as absolute
// server times and are kept as seconds left from the engine's server time
// (PlayServices); expireTimeRaw keeps the expiry as received. The record's
// text and lists are replaced, its mark kept.
//
// The two list counts come from the wire: no more is reserved than the rest
// of the body can hold, and a body that ends early ends the read (the
// reader's overrun flag tells), with no byte read beyond it.
NetMessageReader& ReadItemInstance(NetMessageReader& reader, ItemInstance& item);

// The same for the handler kit: an item inside a field list or a counted
// list (WireFields.h) reads through here.
void WireRead(WireIn& in, ItemInstance& item);
