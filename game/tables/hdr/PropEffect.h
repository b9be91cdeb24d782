#pragma once
// One unit property effect of a table record ("effects" cells): the property
// is the value of a unit property name in EnumNameTable (0 when the name is
// not registered) and the amount a 32-bit real. LevelPropEffect keeps the
// property's low 16 bits, for the tables that store it so.

#include <cstdint>

struct PropEffect {
    int32_t property { 0 };
    float amount { 0.0f };
};

struct LevelPropEffect {
    uint16_t property { 0 };
    float amount { 0.0f };
};

// Two ints read from one list item (or from two words).
struct IntPair {
    int32_t first { 0 };
    int32_t second { 0 };
};

// An enumeration value and a number kept in its low 8 bits.
struct EnumBytePair {
    int32_t value { 0 };
    uint8_t amount { 0 };
};
