#pragma once
// An item in its wire form as the server writes it, written with the
// loopback server's BodyWriter (never with the client's reader). The
// default item fills every field; PlainWireItem is one without lists or
// times.

#include "LoopbackCodec.h"

#include <cstdint>
#include <string>
#include <vector>

// The server time the default item's times are counted from.
constexpr int32_t kWireItemServerTime = 1'700'000'000;

struct WireEmbed {
    uint8_t kind;
    uint32_t value;
    uint8_t flag;
};
struct WireEffect {
    uint16_t effectId;
    float value;
};

// One item as the server writes it; the counts are written as given, so a
// test may send counts that do not match the entries.
struct WireItem {
    uint8_t slot { 31 };
    uint32_t instId { 0x01020304 };
    uint16_t itemId { 4321 };
    uint8_t count { 12 };
    uint8_t bound { 1 };
    float durability { 37.5f };
    float maxDurability { 80.0f };
    float timeValue { 9.75f };
    int32_t expiry { kWireItemServerTime + 3600 };
    uint8_t level { 7 };
    std::string signer { "\xC1\xD6\xC7\xE0" }; // GBK bytes
    uint16_t stones[6] { 101, 0, 103, 0, 0, 106 };
    uint8_t embedCount { 2 };
    std::vector<WireEmbed> embeds { { 1, 500, 0 }, { 2, 70000, 1 } };
    uint8_t socketCount { 4 };
    uint16_t randEffId { 77 };
    uint8_t randEffCount { 2 };
    std::vector<WireEffect> effects { { 11, 1.5f }, { 12, -2.25f } };
    uint16_t magic { 300 };
    uint16_t tMagicId { 5 };
    uint32_t tMagicValue { 0xCAFEF00D };
    int32_t protection { kWireItemServerTime + 60 };
    uint16_t displayId { 808 };
};

inline void WriteItem(loopback::BodyWriter& body, const WireItem& item)
{
    body.u8(item.slot).u32(item.instId).u16(item.itemId).u8(item.count).u8(item.bound);
    body.f32(item.durability).f32(item.maxDurability).f32(item.timeValue).i32(item.expiry).u8(item.level);
    body.str(item.signer);
    for (uint16_t stone : item.stones)
        body.u16(stone);
    body.u8(item.embedCount);
    for (const WireEmbed& embed : item.embeds)
        body.u8(embed.kind).u32(embed.value).u8(embed.flag);
    body.u8(item.socketCount).u16(item.randEffId).u8(item.randEffCount);
    for (const WireEffect& effect : item.effects)
        body.u16(effect.effectId).f32(effect.value);
    body.u16(item.magic).u16(item.tMagicId).u32(item.tMagicValue).i32(item.protection).u16(item.displayId);
}

// An item of that id and stack in the slot, without text, lists or times.
inline WireItem PlainWireItem(uint8_t slot, uint16_t itemId, uint8_t count)
{
    WireItem item;
    item.slot = slot;
    item.itemId = itemId;
    item.count = count;
    item.expiry = 0;
    item.protection = 0;
    item.signer.clear();
    item.embedCount = 0;
    item.embeds.clear();
    item.randEffCount = 0;
    item.effects.clear();
    return item;
}
