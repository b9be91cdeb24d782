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

#include "KArray.h"
#include "KString.h"

#include <cstdint>
#include <span>

class KClass;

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

// How the class registry stands against the table, after FinishClassRegistry.
struct KClassManifestCheck {
    // Entries whose class is not registered (yet), in table order.
    KArray<const KClassTableEntry*> pending;
    // One text per registered class that differs from its entry: package,
    // super class or own-property callback.
    KArray<KString> mismatches;
};

// Looks every entry up with FindClassByName.
KClassManifestCheck CheckClassManifest();

// False, with the difference described, when cls is registered otherwise than
// the entry lists it.
bool MatchesClassTableEntry(const KClass& cls, const KClassTableEntry& entry, KString& difference);
