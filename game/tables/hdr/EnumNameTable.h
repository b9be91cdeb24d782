#pragma once
// EnumNameTable: the one map from the game's enumeration names to their
// values, shared by the table loaders (enumeration cells), the script
// interface (one integer global per pair) and the game code.
//
// The map is filled once, on first use, by the three registration routines
// in this order: RegisterEnumNames (server settings, then the game's own
// enumerations), RegisterFeatureEnumNames, RegisterUnitPropertyNames. It
// therefore never depends on the order of static initialisers, and every
// reader sees it complete. Nothing adds, changes or removes a pair after that.
//
// Names compare byte for byte, case included ("EPE_Ok" and "EPE_OK" are two
// names). Values are not unique: most families count from 0. An unregistered
// name reads as 0, never -1, so it cannot be told from a family's first name.

#include "KMap.h"
#include "KString.h"

#include <cstdint>
#include <string_view>

using KEnumNameMap = KMap<KString, int32_t>;
// One pair: the name (an owned copy), its value and the next node of its
// bucket chain.
using EnumNameEntry = KEnumNameMap::Node;

// Names registered by each routine (the unit property names are counted by
// the units' property schema).
constexpr int32_t kServerSettingNameCount = 650;
constexpr int32_t kGameEnumNameCount = 1150;
constexpr int32_t kFeatureEnumNameCount = 1228;

// The registry, complete at the first call. A range-for over it visits
// every pair once, in no meaningful order.
const KEnumNameMap& EnumNameTable();

// The value registered under exactly this name; 0 when the name is not
// registered, empty or null. Never inserts.
int32_t FindEnumValue(const char* name);
int32_t FindEnumValue(const KString& name);
// The same for a text that need not end with a zero byte.
int32_t FindEnumValue(std::string_view name);

// Registration
// Stores value under name, adding the name when it is not there yet (a name
// registered twice keeps the later value).
void RegisterEnumName(KEnumNameMap& table, const char* name, int32_t value);
// The game server's setting names, then the game's own enumerations.
void RegisterEnumNames(KEnumNameMap& table);
// The result codes and small enumerations of the game's features.
void RegisterFeatureEnumNames(KEnumNameMap& table);
// The unit property names, each with its property index as its value.
void RegisterUnitPropertyNames(KEnumNameMap& table);
