#pragma once
// The account names of the last successful logins, newest first, at most
// five, kept in "./tlAccount.txt" one name per line. Passwords are never
// kept. The slots in use always come first; an empty slot holds "NULL".

#include <array>
#include <cstdint>
#include <string>

inline constexpr const char* kAccountFile = "./tlAccount.txt";
inline constexpr const char* kEmptyAccountSlot = "NULL";
inline constexpr int32_t kAccountSlots = 5;

class AccountList {
public:
    // The one list, created and loaded from the file on the first call.
    static AccountList& Instance();
    AccountList() { Load(); }

    // Reads the file again: one name per line, so names with blanks stay
    // whole; empty lines are skipped. A missing file gives an empty list.
    void Load();

    // Reading
    // Slot 0, or the empty text when the list is empty.
    std::string First() const { return Get(0); }
    // Slot i, or the empty text when that slot is empty or out of range.
    std::string Get(int32_t i) const;
    // The slots before the first empty one (0 to 5).
    int32_t Count() const;
    // Index of the slot in use holding exactly name; -1 when none.
    int32_t Find(const std::string& name) const;
    bool Contains(const std::string& name) const { return Find(name) != -1; }

    // Changing; every change is saved, an unchanged list is not written.
    // A known name swaps places with slot 0; a new one goes first, the
    // fifth name dropping out.
    void Add(const std::string& name);
    // The later names move up one place.
    void Remove(const std::string& name);
    // Writes every slot in use, one per line (CR LF); nothing when the
    // file cannot be opened.
    void Save() const;

private:
    std::array<std::string, kAccountSlots> m_slots;
};
