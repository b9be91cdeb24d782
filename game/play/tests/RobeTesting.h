/*
 * Plain structs hold the values of one robe, talisman or spirit, and a matching inline function
 * appends them to a loopback body. The order of the calls inside each function is the wire format
 * itself, so fields cannot be moved there without changing every test that uses them. Fixed arrays
 * go out whole, while a vector follows its own one-byte count. Numbers start at zero and lists
 * empty, so a test fills in just what it checks.
 */
#pragma once
// The robe, talisman and spirit forms as the server writes them, written
// with the loopback server's writer (never with the client's readers).

#include "LoopbackCodec.h"

#include <cstdint>
#include <string>
#include <vector>

struct WireRobeEmbed {
    uint8_t kind { 0 };
    uint32_t value { 0 };
    uint8_t flag { 0 };
};

struct WireRobe {
    uint16_t robeId { 0 };
    uint8_t level { 0 };
    std::string name;
    uint16_t stones[6] {};
    std::vector<WireRobeEmbed> embeds;
    uint16_t tail { 0 };
};

inline void WriteRobe(loopback::BodyWriter& body, const WireRobe& robe)
{
    body.u16(robe.robeId).u8(robe.level).str(robe.name);
    for (uint16_t stone : robe.stones)
        body.u16(stone);
    // The count is cut to one byte, so a list must stay at 255 entries or fewer; 256 would be
    // announced as 0.
    body.u8(uint8_t(robe.embeds.size()));
    for (const WireRobeEmbed& embed : robe.embeds)
        body.u8(embed.kind).u32(embed.value).u8(embed.flag);
    body.u16(robe.tail);
}

struct WireTalisman {
    uint8_t type { 0 };
    uint8_t level { 0 };
    uint32_t valueA { 0 };
    uint32_t valueB { 0 };
    uint8_t bytes[4] {};
    // (property id, level)
    std::vector<std::pair<uint8_t, uint8_t>> props;
    // (skill id, level)
    std::vector<std::pair<uint16_t, uint8_t>> skills;
    uint8_t holes { 0 };
    uint16_t stones[6] {};
};

inline void WriteTalisman(loopback::BodyWriter& body, const WireTalisman& talisman)
{
    body.u8(talisman.type).u8(talisman.level).u32(talisman.valueA).u32(talisman.valueB);
    for (uint8_t value : talisman.bytes)
        body.u8(value);
    // Each count stands directly before its own list, since a property takes two bytes and a skill
    // three.
    body.u8(uint8_t(talisman.props.size()));
    for (const auto& [prop, level] : talisman.props)
        body.u8(prop).u8(level);
    body.u8(uint8_t(talisman.skills.size()));
    for (const auto& [skill, level] : talisman.skills)
        body.u16(skill).u8(level);
    body.u8(talisman.holes);
    for (uint16_t stone : talisman.stones)
        body.u16(stone);
}

struct WireSpirit {
    uint8_t type { 0 };
    uint8_t level { 0 };
    uint32_t valueA { 0 };
    float rateA { 0 };
    float rateB { 0 };
    uint8_t stage { 0 };
    std::string name;
    uint16_t skills[3] {};
    uint16_t embeds[4] {};
};

inline void WriteSpirit(loopback::BodyWriter& body, const WireSpirit& spirit)
{
    body.u8(spirit.type).u8(spirit.level).u32(spirit.valueA).f32(spirit.rateA).f32(spirit.rateB).u8(spirit.stage);
    body.str(spirit.name);
    // Neither array has a count, so unused slots are still written, as zeros.
    for (uint16_t skill : spirit.skills)
        body.u16(skill);
    for (uint16_t embed : spirit.embeds)
        body.u16(embed);
}
