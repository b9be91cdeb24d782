/*
 * Describes a structure as a list of member properties with names and offsets, so that values
 * known only by address can be constructed, copied, destroyed and searched. Members joined through
 * AddMember belong to the description, which deletes them with itself. Every member access adds
 * the member's offset to the address of the structure's start.
 */
#include "KStruct.h"

#include "KFatal.h"
#include "KMemory.h"

#include <cstring>

KStruct::KStruct(const char* name, int32_t size, KDeclareCallback declare, KValueCallback construct,
                 KValueCallback destruct)
    : KProperty(name, PF_None)
    , constructFn(construct)
    , destructFn(destruct)
    , size(size)
    , registerFn(declare)
{
    // Runs last, so the callback receives a description whose size and value callbacks are already
    // set.
    if (registerFn)
        registerFn(*this);
}

KStruct::~KStruct()
{
    for (KValueProperty* member : properties)
        delete member;
}

void KStruct::AddMember(KValueProperty* member)
{
    properties.Push(member);
}

void* KStruct::ChildData(int32_t index, void* data) const
{
    return static_cast<uint8_t*>(data) + properties[index]->offset;
}

void KStruct::ChildName(int32_t index, KString& out) const
{
    out = properties[index]->name;
}

// Takes one step of a path: ".Pos.X" matches the member "Pos" and leaves the cursor at ".X". On
// failure the cursor and address stay unchanged. Comparing lengths first keeps "Po" from matching
// "Pos".
const KProperty* KStruct::FindMember(const char** cursor, void** address) const
{
    const char* start = *cursor;
    if (*start == '.')
        ++start;
    const char* stop = start;
    while (*stop && *stop != '.' && *stop != '[')
        ++stop;
    auto length = int32_t(stop - start);
    if (length > kMaxMemberStepLength)
        return nullptr;
    for (KValueProperty* member : properties) {
        if (member->name.Length() == length && std::memcmp(member->name.Text(), start, size_t(length)) == 0) {
            *cursor = stop;
            *address = static_cast<uint8_t*>(*address) + member->offset;
            return member;
        }
    }
    return nullptr;
}

const KProperty* KStruct::FindChild(const char** cursor, void** address, bool create) const
{
    return FindMember(cursor, address);
}

int32_t KStruct::CopyValue(void* destination, const void* source) const
{
    for (KValueProperty* member : properties)
        member->CopyValue(static_cast<uint8_t*>(destination) + member->offset,
                          static_cast<const uint8_t*>(source) + member->offset);
    return size;
}

void KStruct::Construct(void* data) const
{
    // Zeroing comes first because it would wipe out whatever constructFn sets.
    KMemSet(data, 0, size_t(size));
    if (constructFn)
        constructFn(data);
}

void KStruct::Destruct(void* data) const
{
    if (destructFn)
        destructFn(data);
}

void MissingMemberExtra(const char* name)
{
    RaiseErrorf("Enumeration member %s declared without its name list.", name);
}
