#pragma once
// KName: an interned text, carried, copied and compared as a 32-bit index
// into the one global name table. Index 0 is "none", the default name.
//
// Texts compare byte for byte ("none" and "None" are two names; the empty
// text is a name of its own). Entries are never removed while the program
// runs, so indices stay dense and valid from InitNames to ShutdownNames.
// A name crosses a file as its text, never as its index. The table takes no
// lock: names belong to the main thread.

#include <cstdint>

class KName {
public:
    KName() = default;

    // The name of a text, entering the text when it is new.
    static KName FromText(const char* text);
    static KName FromIndex(int32_t index);
    // The name of a text already in the table; false when it is not. Enters
    // nothing, so other threads may look up while no name is made.
    static bool Find(const char* text, KName& name);

    // The entry's text; the index must be one the table handed out.
    const char* Text() const;
    int32_t Index() const { return m_index; }

    bool operator==(const KName& other) const { return m_index == other.m_index; }
    bool operator!=(const KName& other) const { return m_index != other.m_index; }

private:
    int32_t m_index { 0 };
};

// Empties the table (freeing any earlier one) and enters "none" as index 0.
void InitNames();
// Frees every entry; no name may be made or read afterwards.
void ShutdownNames();
// Entries in the table, "none" included; 0 before InitNames.
int32_t NameCount();
