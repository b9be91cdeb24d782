#pragma once
// The small element records that several systems keep in KArrays. Each is
// built from KString and plain fields, so it moves as raw bytes. Copies are
// member by member; default construction makes the strings empty and the
// numbers 0.

#include "KRelocatable.h"
#include "KString.h"

#include <cstdint>

// A key and its text value: configuration entries, class defaults, object
// text export and import.
struct KKeyValue {
    KString key;
    KString value;
};
K_RELOCATABLE(KKeyValue);

struct KStringIntPair {
    KString text;
    int32_t value { 0 };
};
K_RELOCATABLE(KStringIntPair);

struct IdText {
    int32_t id { 0 };
    KString text;
};
K_RELOCATABLE(IdText);
