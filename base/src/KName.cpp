/*
 * Interns texts: a name is an index into one global table. FromText adds a missing text, Find only
 * looks. Entries are reached by index through the array and by text through bucket chains, so both
 * must hold the same ones.
 */
#include "KName.h"

#include "KArray.h"
#include "KMap.h"
#include "KString.h"

namespace {

// One per distinct text, allocated on its own and never moved. The text is
// kept whole, however long.
struct NameEntry {
    int32_t index;
    KString text;
    NameEntry* next;
};

constexpr uint32_t kNameBuckets = 4096;

struct NameTable {
    NameEntry* buckets[kNameBuckets] {};
    KArray<NameEntry*> entries;     // entry i has index i
};

NameTable gNames;

} // namespace

void InitNames()
{
    // Emptying the table first gives "none" index 0.
    ShutdownNames();
    (void)KName::FromText("none");
}

void ShutdownNames()
{
    for (NameEntry* entry : gNames.entries)
        delete entry;
    gNames.entries.Destroy();
    // The chains ran through the deleted entries, so a head left set would lead lookups into freed
    // memory.
    for (NameEntry*& head : gNames.buckets)
        head = nullptr;
}

int32_t NameCount()
{
    return gNames.entries.Count();
}

namespace {

NameEntry*& BucketOf(const char* text)
{
    // The mask works because the bucket count is a power of two: hash 4097 lands in bucket 1.
    return gNames.buckets[HashString(text) & (kNameBuckets - 1)];
}

const NameEntry* FindIn(const NameEntry* head, const char* text)
{
    for (const NameEntry* entry = head; entry; entry = entry->next) {
        if (entry->text.Equals(text))
            return entry;
    }
    return nullptr;
}

} // namespace

KName KName::FromText(const char* text)
{
    NameEntry*& head = BucketOf(text);
    if (const NameEntry* found = FindIn(head, text))
        return FromIndex(found->index);
    NameEntry* entry = new NameEntry { gNames.entries.Count(), KString(text), head };
    gNames.entries.Push(entry);
    // The head is a reference into the bucket array, so this puts the entry at the front of its
    // chain.
    head = entry;
    return FromIndex(entry->index);
}

bool KName::Find(const char* text, KName& name)
{
    const NameEntry* found = FindIn(BucketOf(text), text);
    if (found)
        name = FromIndex(found->index);
    return found != nullptr;
}

KName KName::FromIndex(int32_t index)
{
    KName name;
    name.m_index = index;
    return name;
}

const char* KName::Text() const
{
    return gNames.entries[m_index]->text.Text();
}
