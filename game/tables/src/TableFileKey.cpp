#include "TableFileKey.h"

#include "KConfig.h"
#include "KString.h"

#include <cstring>

uint8_t TableFileKey[kTableFileKeySize] = {};

namespace {

int32_t HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool LoadTableFileKey(const char* configPath)
{
    KString text;
    if (!GetConfigString("Net", "TableKey", text, configPath) || text.Length() != 2 * kTableFileKeySize)
        return false;
    uint8_t key[kTableFileKeySize];
    for (int32_t i = 0; i < kTableFileKeySize; ++i) {
        int32_t high = HexDigit(text[2 * i]);
        int32_t low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        key[i] = uint8_t(high * 16 + low);
    }
    memcpy(TableFileKey, key, sizeof(key));
    return true;
}

void PermuteTableFileKey(const uint8_t (&indices)[kTableFileKeySize])
{
    uint8_t permuted[kTableFileKeySize] = {};
    for (int32_t i = 0; i < kTableFileKeySize; ++i) {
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
