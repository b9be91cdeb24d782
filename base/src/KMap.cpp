#include "KMap.h"

uint32_t HashString(const char* text)
{
    uint32_t hash = 0;
    for (const char* c = text; *c; ++c) {
        // Bytes from 0x80 up count as negative, so GBK text hashes unlike ELF.
        hash = (hash << 4) + uint32_t(int32_t(int8_t(*c)));
        uint32_t top = hash & 0xF0000000u;
        if (top)
            hash ^= top ^ (top >> 24);
    }
    return hash;
}
