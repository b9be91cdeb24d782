#pragma once
// The manifest of the engine's classes: all 181 that the program registers,
// each with its package, its super class and whether it declares properties
// of its own, in registration order.
//
// The table drives registration: each class is registered by the module that
// builds it, and until then its entry is pending. A class is never stood in
// for by a descriptor of another; what is not built yet simply is not there.
// Super classes are named, not linked, so a class may come before its super
// (the editor classes come before KObject).

#include <cstdint>
#include <span>

struct KClassTableEntry {
    const char* package;      // Base, Zenthor, KUI, D3D9RDev, GAME, WinClient or MSSDev
    const char* name;         // exact, case-sensitive
    const char* superName;    // null only for KObject
    bool ownProperties;       // has a property-registration callback of its own
};

constexpr int32_t kRegisteredClassCount = 181;

// Every entry, in registration order.
std::span<const KClassTableEntry> ClassTable();

// The entry of the class with exactly this name; null when there is none.
const KClassTableEntry* FindClassTableEntry(const char* name);
