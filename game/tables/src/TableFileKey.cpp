/*
 * Keeps the one process-wide table file key, loaded from hex text in a config file and changed in
 * place.
 */
#include "TableFileKey.h"

#include "KConfig.h"
#include "KString.h"
#include "NetKeys.h"

#include <cstring>

uint8_t TableFileKey[kTableFileKeySize] = {};

bool LoadTableFileKey(const char* configPath)
{
    KString text;
    return GetConfigString("Net", "TableKey", text, configPath)
        && ParseHexBytes(text.Text(), TableFileKey, kTableFileKeySize);
}

void PermuteTableFileKey(const uint8_t (&indices)[kTableFileKeySize])
{
    // Built apart, since writing in place would overwrite bytes that later indices still read.
    uint8_t permuted[kTableFileKeySize] = {};
    for (int32_t i = 0; i < kTableFileKeySize; ++i) {
        // An index out of range leaves its byte zero.
        if (indices[i] < kTableFileKeySize)
            permuted[i] = TableFileKey[indices[i]];
    }
    memcpy(TableFileKey, permuted, sizeof(permuted));
}

void SetTableFileKeyByte(uint8_t index, uint8_t value)
{
    if (index < kTableFileKeySize)
        TableFileKey[index] = value;
}
