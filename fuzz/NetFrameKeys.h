#pragma once
// The keys of the fuzzed game connection, shared with the seed writer so
// that the seeds are framed as the connection expects.

#include "NetKeys.h"

inline const NetKeys& FuzzNetKeys()
{
    static const NetKeys keys = [] {
        NetKeys made;
        const uint8_t frameKey[8] = { 0x5A, 0x13, 0xC4, 0x7E, 0x01, 0x99, 0xE2, 0x3B };
        for (int i = 0; i < 8; ++i) {
            made.frameKey[i] = frameKey[i];
            made.sendKey[i] = uint8_t(i * 37 + 11);
        }
        return made;
    }();
    return keys;
}
