/*
 * Keeps the remembered account names in a fixed row of slots and mirrors them in a text file with
 * one name per line. Used slots stand together at the front and the empty mark ends the list, so
 * Count and Find stop at the first mark. Load resets the slots and reads the file; Add and Remove
 * change the slots and then rewrite the file through Save.
 */
#include "AccountList.h"

#include "PlatFiles.h"

#include <utility>

AccountList& AccountList::Instance()
{
    static AccountList list;
    return list;
}

void AccountList::Load()
{
    m_slots.fill(kEmptyAccountSlot);
    // When the file cannot be opened the list stays empty.
    plat::FileHandle file = plat::Files().Open(kAccountFile, plat::FileOpen::Read);
    if (!file)
        return;
    std::string text;
    char block[1024];
    for (int32_t got; (got = plat::Files().Read(file, block, sizeof block)) > 0;)
        text.append(block, size_t(got));
    plat::Files().Close(file);

    size_t slot = 0;
    for (size_t start = 0; start < text.size() && slot < m_slots.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The empty slot's mark is no name: taken as one, it would end the
        // list there and drop the names after it at the next save.
        if (!line.empty() && line != kEmptyAccountSlot)
            m_slots[slot++] = line;
        // A last line without a line break has end at text.size(), so this steps past the end and
        // stops the loop.
        start = end + 1;
    }
}

std::string AccountList::Get(int32_t i) const
{
    if (i < 0 || i >= kAccountSlots || m_slots[size_t(i)] == kEmptyAccountSlot)
        return std::string();
    return m_slots[size_t(i)];
}

int32_t AccountList::Count() const
{
    int32_t n = 0;
    while (n < kAccountSlots && m_slots[size_t(n)] != kEmptyAccountSlot)
        ++n;
    return n;
}

int32_t AccountList::Find(const std::string& name) const
{
    for (int32_t i = 0; i < Count(); ++i)
        if (m_slots[size_t(i)] == name)
            return i;
    return -1;
}

void AccountList::Add(const std::string& name)
{
    // A line break would make one name two when the file is read back.
    if (name.empty() || name == kEmptyAccountSlot || name.find_first_of("\r\n") != std::string::npos)
        return;
    int32_t i = Find(name);
    if (i == 0)
        return;
    if (i > 0) {
        // A known name trades places with the first: with A, B, C, adding C gives C, B, A.
        std::swap(m_slots[0], m_slots[size_t(i)]);
    } else {
        int32_t n = Count();
        // Shifts from the back so that no name is overwritten before it is copied. With 2 names k
        // runs 2, 1; in a full list the last name drops out.
        for (int32_t k = n < kAccountSlots ? n : kAccountSlots - 1; k > 0; --k)
            m_slots[size_t(k)] = m_slots[size_t(k - 1)];
        m_slots[0] = name;
    }
    Save();
}

void AccountList::Remove(const std::string& name)
{
    int32_t i = Find(name);
    if (i < 0)
        return;
    // Closes the gap, so that no empty mark stands between two names.
    for (int32_t k = i; k + 1 < kAccountSlots; ++k)
        m_slots[size_t(k)] = m_slots[size_t(k + 1)];
    m_slots[kAccountSlots - 1] = kEmptyAccountSlot;
    Save();
}

void AccountList::Save() const
{
    plat::FileHandle file = plat::Files().Open(kAccountFile, plat::FileOpen::CreateAlways);
    if (!file)
        return;
    std::string text;
    for (const std::string& slot : m_slots)
        if (slot != kEmptyAccountSlot)
            text += slot + "\r\n";
    if (!text.empty())
        plat::Files().Write(file, text.data(), int32_t(text.size()));
    plat::Files().Close(file);
}
