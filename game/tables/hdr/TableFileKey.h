#pragma once
// TableFileKey: the 16-byte key of the enciphered data tables (".tbl").
//
// It starts from the setting TableKey in section Net of the main
// configuration (32 hex digits), which belongs to an installation: the
// ".tbl" files a client writes can only be read back under the same key.
// The server list state rewrites it while logging in, before the tables
// load (PermuteTableFileKey, SetTableFileKeyByte). Every load and write of a
// ".tbl" uses the value the key has at that moment.
//
// Main thread only. The key is never logged.

#include <cstdint>

constexpr int32_t kTableFileKeySize = 16;

// All zeros until LoadTableFileKey.
extern uint8_t TableFileKey[kTableFileKeySize];

// Reads the starting key from the configuration at configPath (null: the
// main configuration). False, key untouched, when the setting is missing or
// is not exactly 32 hex digits.
bool LoadTableFileKey(const char* configPath = nullptr);

// Byte i of the new key is byte indices[i] of the old one, or 0 when that
// index is 16 or more; the key changes only after all 16 were taken.
void PermuteTableFileKey(const uint8_t (&indices)[kTableFileKeySize]);
// Sets one byte; an index of 16 or more is ignored.
void SetTableFileKeyByte(uint8_t index, uint8_t value);
