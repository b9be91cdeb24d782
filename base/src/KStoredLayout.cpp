/*
 * Turns a class's plain members into a flat table once, then uses that table to write object data
 * blocks and to look stored paths up. Build collects the members, and the KStoredLayout
 * constructor derives a hash table over their paths and the ready-made bytes that precede each
 * value. Write walks the members in order and hands each value that differs from the defaults to a
 * BlockWriter, which copies head and value into a KBlockBytes. A class with a member outside the
 * plain kinds gets no layout, and Of remembers that answer too. The block archive's own writes and
 * seeks come last.
 */
#include "KStoredLayout.h"

#include "KClass.h"
#include "KClassCaches.h"
#include "KMemory.h"
#include "KName.h"
#include "KObject.h"
#include "KProperty.h"

#include <cstring>
#include <mutex>

namespace {

constexpr size_t kMaxStoredText = 65535;

// The kind of a plain value; false for any other descriptor.
bool KindOf(const KProperty* property, KStoredKind& kind, int32_t& size)
{
    // For a text or reference kind this is the size of the in-memory value, not of the stored
    // text; ArrayCount and ElementAt step by it.
    size = property->ValueSize();
    if (dynamic_cast<const KIntProperty*>(property) || dynamic_cast<const KFloatProperty*>(property)
        || dynamic_cast<const KEnumProperty*>(property))
        kind = KStoredKind::Raw;
    else if (dynamic_cast<const KBoolProperty*>(property))
        kind = KStoredKind::Bool;
    else if (dynamic_cast<const KStringProperty*>(property))
        kind = KStoredKind::String;
    else if (dynamic_cast<const KNameProperty*>(property))
        kind = KStoredKind::Name;
    else if (dynamic_cast<const KObjectProperty*>(property))
        kind = KStoredKind::Object;
    else
        return false;
    return true;
}

std::unique_ptr<KStoredLayout> Build(KClass* cls)
{
    std::vector<KStoredMember> members;
    int32_t count = cls->ChildCount(nullptr);
    members.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const KValueProperty* value = cls->Child(i)->AsValueProperty();
        // One member that is not covered gives up the whole class, so a layout never describes an
        // object partially.
        if (!value)
            return nullptr;
        KStoredMember member;
        member.property = value;
        member.offset = value->offset;
        member.stored = !(value->flags & PF_NotStored);
        KString name;
        cls->ChildName(i, name);
        member.path.assign(name.Text(), size_t(name.Length()));
        const KProperty* described = value;
        // For an array, kind and size describe one element while offset stays that of the array
        // header. An element that is itself an array matches no kind in KindOf and ends the build.
        if (const KArrayProperty* array = value->AsArrayProperty()) {
            member.array = array;
            member.elementsStored = !(array->element->flags & PF_NotStored);
            described = array->element;
        }
        if (!KindOf(described, member.kind, member.size))
            return nullptr;
        // Paths are found by their text: two members of one name (a class
        // hiding its super's) resolve to the first, which the table can't tell.
        for (const KStoredMember& earlier : members) {
            if (earlier.path == member.path)
                return nullptr;
        }
        members.push_back(std::move(member));
    }
    return std::make_unique<KStoredLayout>(std::move(members));
}

uint32_t HashPath(const char* path, int32_t length)
{
    // This is 32-bit FNV-1a. The constructor and FindExact must hash alike or members are not
    // found; the cast to uint8_t keeps bytes above 127 from being sign-extended.
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < length; ++i)
        hash = (hash ^ uint8_t(path[i])) * 16777619u;
    return hash;
}

// "[n]" after a member's name, in the form the walk writes it; anything else
// (leading zeros, signs, spaces) is left to the descriptors.
bool ParseIndex(const char* text, int32_t length, int32_t& index)
{
    // At least one digit and at most nine: 999999999 still fits an int32_t, so the sum below
    // cannot overflow.
    if (length < 3 || text[0] != '[' || text[length - 1] != ']' || length > 2 + 9)
        return false;
    const char* digits = text + 1;
    int32_t count = length - 2;
    // "[0]" passes but "[01]" does not, so each index has a single accepted spelling.
    if (count > 1 && digits[0] == '0')
        return false;
    int32_t value = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return false;
        value = value * 10 + (digits[i] - '0');
    }
    // Set only on success, which leaves the caller's -1 in place for a rejected index.
    index = value;
    return true;
}

// An array value is a KArray header (three pointers) over whole elements of
// the member's size; reading it here spares two virtual calls per element.
const KArray<uint8_t>& StoredArrayBytes(const uint8_t* value)
{
    return *reinterpret_cast<const KArray<uint8_t>*>(value);
}

int32_t ArrayCount(const KStoredMember& member, const uint8_t* value)
{
    // The header counts bytes, so 12 bytes of 4-byte elements make 3. A size of zero yields an
    // empty array instead of a division by zero.
    return member.size > 0 ? StoredArrayBytes(value).Count() / member.size : 0;
}

const uint8_t* ElementAt(const KStoredMember& member, const uint8_t* value, int32_t index)
{
    // The index is widened before the multiplication so that a large array's byte offset does not
    // overflow 32 bits. The index is not checked here; callers keep it below ArrayCount.
    return StoredArrayBytes(value).Data() + ptrdiff_t(index) * member.size;
}

bool SameRaw(const uint8_t* value, const uint8_t* fallback, int32_t size)
{
    // Compares bits, not numbers: 0.0 and -0.0 differ and are stored, while a NaN equals a default
    // with the same bits. The constant size in case 4 lets the compiler use a single comparison.
    switch (size) {
    case 1:
        return *value == *fallback;
    case 4:
        return std::memcmp(value, fallback, 4) == 0;
    default:
        return std::memcmp(value, fallback, size_t(size)) == 0;
    }
}

bool SameValue(const KStoredMember& member, const uint8_t* value, const uint8_t* fallback)
{
    switch (member.kind) {
    case KStoredKind::Raw:
    case KStoredKind::Bool:
        return SameRaw(value, fallback, member.size);
    case KStoredKind::String:
        // Equal strings may lie in different buffers, so their contents are compared rather than
        // the bytes of the KString.
        return *reinterpret_cast<const KString*>(value) == *reinterpret_cast<const KString*>(fallback);
    case KStoredKind::Name:
        return std::memcmp(value, fallback, sizeof(KName)) == 0;
    case KStoredKind::Object:
        // References are equal only when they point to the same object; another object of the same
        // name counts as a difference.
        return std::memcmp(value, fallback, sizeof(KObject*)) == 0;
    }
    return false;
}

// The text a string, name or reference is stored as.
void TextOf(const KStoredMember& member, const uint8_t* value, const char*& text, size_t& length)
{
    switch (member.kind) {
    case KStoredKind::String: {
        const auto& string = *reinterpret_cast<const KString*>(value);
        text = string.Text();
        // Takes the string's own length, so the strlen at the end serves just the cases that break
        // out of the switch.
        length = size_t(string.Length());
        return;
    }
    case KStoredKind::Name:
        text = reinterpret_cast<const KName*>(value)->Text();
        break;
    case KStoredKind::Object: {
        KObject* object = *reinterpret_cast<KObject* const*>(value);
        // The order matters: null and the unresolved marker must be ruled out before package is
        // read through the pointer. All three failing cases are stored as "none".
        bool stored = object && object != UnresolvedReference && object->package;
        if (stored) {
            text = object->name.Text();
            length = size_t(object->name.Length());
            return;
        }
        text = "none";
        break;
    }
    default:
        text = "";
        break;
    }
    length = std::strlen(text);
}

void PutStored16(uint8_t* at, size_t value)
{
    // Low byte first, whatever the machine's byte order: 300 becomes 44, 1. Bits above the
    // sixteenth are dropped.
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

// Heads are copied a whole register at a time when they fit one; the layout
// pads them and KBlockBytes keeps room past its end for the overrun.
constexpr int32_t kHeadCopy = 32;
static_assert(kHeadCopy <= int32_t(KBlockBytes::kSlack));

void CopyHead(uint8_t* at, const uint8_t* head, int32_t length)
{
    // A 6-byte head still writes 32 bytes, 26 of them past its end. Whatever follows the head must
    // therefore be written after this call, never before it.
    if (length <= kHeadCopy)
        std::memcpy(at, head, kHeadCopy);
    else
        std::memcpy(at, head, size_t(length));
}

void CopyRaw(uint8_t* at, const uint8_t* value, int32_t size)
{
    // The constant sizes let the compiler turn the common copies into single loads and stores.
    // Unlike CopyHead, this writes exactly size bytes.
    switch (size) {
    case 1:
        *at = *value;
        break;
    case 4:
        std::memcpy(at, value, 4);
        break;
    case 8:
        std::memcpy(at, value, 8);
        break;
    default:
        std::memcpy(at, value, size_t(size));
        break;
    }
}

// Writes one data block: the entry count, then each entry as the walk over
// the descriptors writes it (ArchiveString of the path, the 16-bit size, the
// value), from the heads the layout keeps.
class BlockWriter {
public:
    using ElementHead = KStoredLayout::ElementHead;

    BlockWriter(KBlockBytes& out, const uint8_t* heads, const ElementHead* elementHeads)
        : m_out(out)
        , m_heads(heads)
        , m_elementHeads(elementHeads)
        , m_countAt(size_t(out.Size()))
    {
        // Holds the place of the entry count, which is known only once all entries are written;
        // the destructor fills it in.
        out.Append(2);
    }

    // Write asks this before each member and each element, which keeps the count within its 16-bit
    // field.
    bool Full() const { return m_count >= kMaxEntryCount; }

    // The text of a string, name or reference value as it is stored; false
    // when the entry is left out, its 16-bit size unable to describe it.
    static bool StoredText(const KStoredMember& member, const uint8_t* value, const char*& text, size_t& length)
    {
        TextOf(member, value, text, length);
        if (length > kMaxStoredText)
            length = kMaxStoredText;
        // The entry's size covers the text's own 2-byte length as well, so the longest text that
        // is written has 65533 bytes; one of 65534 would need 65536 and is left out.
        return 2 + length <= size_t(kMaxEntrySize);
    }

    // The entry's size, then the text with its 16-bit length.
    void PutText(uint8_t* at, const char* text, size_t length)
    {
        // "abc" becomes 5, 0, 3, 0, then the three letters. The caller must have appended 4 +
        // length bytes at this place.
        PutStored16(at, 2 + length);
        PutStored16(at + 2, length);
        std::memcpy(at + 4, text, length);
        ++m_count;
    }

    void Value(const KStoredMember& member, const uint8_t* value)
    {
        Entry(member, member.head, member.headLength, value);
    }

    void Element(const KStoredMember& member, int32_t index, const uint8_t* value)
    {
        // Low indexes have a ready head, found at the array's first head plus the index; later
        // ones get their path assembled below.
        if (index < KStoredLayout::kElementHeads) {
            const ElementHead& head = m_elementHeads[member.elementHeads + index];
            Entry(member, head.head, head.length, value);
            return;
        }
        char digits[12];
        int32_t digitCount = 0;
        uint32_t rest = uint32_t(index);
        // Digits come out last first: 47 gives '7', '4', and Path puts them back in order. The do
        // loop makes sure that zero would still give one digit.
        do {
            digits[digitCount++] = char('0' + rest % 10);
            rest /= 10;
        } while (rest);
        // The 2 is for the brackets: "name[47]" is 4 + 2 + 2 = 8 bytes.
        size_t pathLength = size_t(member.headLength) + size_t(digitCount) + 2;
        if (member.kind == KStoredKind::Raw || member.kind == KStoredKind::Bool) {
            // Path length, path, value size, then the value itself.
            uint8_t* at = m_out.Append(2 + pathLength + 2 + size_t(member.size));
            at = Path(at, member, pathLength, digits, digitCount);
            PutStored16(at, size_t(member.size));
            CopyRaw(at + 2, value, member.size);
            ++m_count;
            return;
        }
        const char* text = nullptr;
        size_t length = 0;
        // Decided before anything is appended, so an entry left out leaves neither bytes nor a
        // count behind.
        if (!StoredText(member, value, text, length))
            return;
        uint8_t* at = m_out.Append(2 + pathLength + 4 + length);
        PutText(Path(at, member, pathLength, digits, digitCount), text, length);
    }

    // An array's count: its path, the size 2, the count.
    void Count(const KStoredMember& member, int32_t count)
    {
        // The 4 covers the size field and the 16-bit count. An array's head carries no length of
        // its own, so the path's length is written ahead of it.
        uint8_t* at = m_out.Append(size_t(2 + member.headLength + 4));
        PutStored16(at, size_t(member.headLength));
        CopyHead(at + 2, m_heads + member.head, member.headLength);
        at += 2 + member.headLength;
        PutStored16(at, 2);
        // Capped rather than wrapped: 70000 elements are recorded as 65535.
        PutStored16(at + 2, size_t(count > kMaxEntryCount ? kMaxEntryCount : count));
        ++m_count;
    }

    // Runs on every way out of Write, including its early return when the block is full. The
    // KBlockBytes must outlive the writer.
    ~BlockWriter() { m_out.Put16(m_countAt, uint16_t(m_count)); }

private:
    // A value after the head at head in the layout's heads, which holds a
    // Raw or Bool value's size too.
    void Entry(const KStoredMember& member, int32_t head, int32_t headLength, const uint8_t* value)
    {
        // The head already ends with the value's size, so only the bytes follow. For a 4-byte
        // member "hp" the head is 2, 0, 'h', 'p', 4, 0, and the entry takes 6 + 4 = 10 bytes.
        if (member.kind == KStoredKind::Raw || member.kind == KStoredKind::Bool) {
            uint8_t* at = m_out.Append(size_t(headLength + member.size));
            CopyHead(at, m_heads + head, headLength);
            CopyRaw(at + headLength, value, member.size);
            ++m_count;
            return;
        }
        const char* text = nullptr;
        size_t length = 0;
        if (!StoredText(member, value, text, length))
            return;
        uint8_t* at = m_out.Append(size_t(headLength) + 4 + length);
        // The head goes first because its copy may run over the place where PutText then writes
        // the size and text.
        CopyHead(at, m_heads + head, headLength);
        PutText(at + headLength, text, length);
    }

    // "path[index]" with its length, at at; returns the end.
    uint8_t* Path(uint8_t* at, const KStoredMember& member, size_t pathLength, const char* digits,
                  int32_t digitCount)
    {
        PutStored16(at, pathLength);
        CopyHead(at + 2, m_heads + member.head, member.headLength);
        uint8_t* step = at + 2 + member.headLength;
        *step++ = '[';
        // Reads the digits from the back, undoing the order in which Element produced them.
        while (digitCount)
            *step++ = uint8_t(digits[--digitCount]);
        *step++ = ']';
        return step;
    }

    KBlockBytes& m_out;
    const uint8_t* m_heads;
    const ElementHead* m_elementHeads;
    // An offset and not a pointer, since a later Append may move the buffer.
    size_t m_countAt;
    int32_t m_count { 0 };
};

} // namespace

KStoredLayout::KStoredLayout(std::vector<KStoredMember> members)
    : m_members(std::move(members))
{
    // A power of two lets a mask replace the modulo, and at least twice as many slots as members
    // guarantees an empty slot to end each probe. With 20 members the size goes 16, 32, 64.
    size_t slots = 16;
    while (slots < m_members.size() * 2)
        slots *= 2;
    m_slots.assign(slots, 0);
    m_mask = uint32_t(slots - 1);
    for (size_t i = 0; i < m_members.size(); ++i) {
        const std::string& path = m_members[i].path;
        uint32_t slot = HashPath(path.data(), int32_t(path.size())) & m_mask;
        // Linear probing: a taken slot sends the member to the next one, wrapping at the end
        // through the mask.
        while (m_slots[slot])
            slot = (slot + 1) & m_mask;
        // Stored as index + 1 so that 0 can mean an empty slot.
        m_slots[slot] = int32_t(i + 1);
    }
    // A single value's head is its path as ArchiveString writes it, with a
    // Raw or Bool value's size after it; an array's is the bare path, which
    // serves its count's entry and its elements' paths. Its first elements'
    // heads are a single value's, for the paths "name[i]".
    for (KStoredMember& member : m_members) {
        // Heads are kept as offsets because m_heads may reallocate while it grows.
        member.head = int32_t(m_heads.size());
        if (member.array) {
            m_heads.insert(m_heads.end(), member.path.begin(), member.path.end());
            // Measured before the padding is added, so the length covers the path alone.
            member.headLength = int32_t(m_heads.size()) - member.head;
            // CopyHead reads 32 bytes even from a short head; the padding keeps that read inside
            // the vector for the last head too.
            m_heads.resize(m_heads.size() + size_t(kHeadCopy));
            member.elementHeads = int32_t(m_elementHeads.size());
            for (int32_t i = 0; i < kElementHeads; ++i) {
                int32_t head = AddValueHead(member, member.path + "[" + std::to_string(i) + "]");
                // AddValueHead leaves its padding at the end of m_heads, so it is subtracted to
                // get the real length.
                m_elementHeads.push_back({ head, int32_t(m_heads.size()) - head - kHeadCopy });
            }
        } else {
            member.head = AddValueHead(member, member.path);
            member.headLength = int32_t(m_heads.size()) - member.head - kHeadCopy;
        }
    }
    for (const KStoredMember& member : m_members) {
        // The member's position is recovered from its address, which holds because m_members is no
        // longer resized.
        if (member.array || member.kind == KStoredKind::String || member.kind == KStoredKind::Object)
            m_pointing.push_back(int32_t(&member - m_members.data()));
        if (!member.array && member.kind == KStoredKind::Object)
            m_referenceOffsets.push_back(member.offset);
    }
}

int32_t KStoredLayout::AddValueHead(const KStoredMember& member, const std::string& path)
{
    int32_t head = int32_t(m_heads.size());
    size_t length = path.size();
    m_heads.push_back(uint8_t(length));
    m_heads.push_back(uint8_t(length >> 8));
    m_heads.insert(m_heads.end(), path.begin(), path.end());
    // Only these kinds have a size that is the same for every object; for text, PutText writes the
    // size with each value.
    if (member.kind == KStoredKind::Raw || member.kind == KStoredKind::Bool) {
        m_heads.push_back(uint8_t(member.size));
        m_heads.push_back(uint8_t(member.size >> 8));
    }
    m_heads.resize(m_heads.size() + size_t(kHeadCopy));
    return head;
}

const KStoredLayout* KStoredLayout::Of(KClass* cls)
{
    KClassCaches& caches = *cls->caches;
    // Concurrent first callers wait for a single build. A null result is kept as well, so an
    // uncovered class is not examined again; the caches own the layout and callers only borrow it.
    std::call_once(caches.storedLayoutOnce, [cls, &caches] { caches.storedLayout = Build(cls); });
    return caches.storedLayout.get();
}

const KStoredMember* KStoredLayout::FindExact(const char* path, int32_t length) const
{
    uint32_t slot = HashPath(path, length) & m_mask;
    // An empty slot proves the path absent, since insertion would have used it. Different paths
    // can share a slot, so the text is compared before a member is returned.
    while (int32_t taken = m_slots[slot]) {
        const KStoredMember& member = m_members[size_t(taken - 1)];
        if (member.path.size() == size_t(length) && std::memcmp(member.path.data(), path, size_t(length)) == 0)
            return &member;
        slot = (slot + 1) & m_mask;
    }
    return nullptr;
}

const KStoredMember* KStoredLayout::Find(const char* path, int32_t length, int32_t& index) const
{
    index = -1;
    if (length > 0 && path[length - 1] == ']') {
        // The first bracket ends the name: "items[3]" splits into "items" and "[3]". For "a[1][2]"
        // the rest is "[1][2]", which ParseIndex rejects at the inner bracket.
        const char* open = static_cast<const char*>(std::memchr(path, '[', size_t(length)));
        if (!open)
            return nullptr;
        int32_t nameLength = int32_t(open - path);
        const KStoredMember* member = FindExact(path, nameLength);
        // The index is checked for form only, not against the number of elements in any object.
        if (!member || !member->array || !ParseIndex(open, length - nameLength, index))
            return nullptr;
        return member;
    }
    // An array's bare name also arrives here and yields its member with index -1, meaning the
    // count rather than an element.
    return FindExact(path, length);
}

void KStoredLayout::Write(const uint8_t* object, const uint8_t* defaults, KBlockBytes& out) const
{
    BlockWriter block(out, m_heads.data(), m_elementHeads.data());
    for (const KStoredMember& member : m_members) {
        // Leaving here still produces a complete block, because the writer's destructor records
        // the count reached.
        if (block.Full())
            return;
        const uint8_t* value = object + member.offset;
        const uint8_t* fallback = defaults ? defaults + member.offset : nullptr;
        if (!member.array) {
            if (member.stored && !(fallback && SameValue(member, value, fallback)))
                block.Value(member, value);
            continue;
        }
        int32_t count = ArrayCount(member, value);
        // Without defaults, each element whose member allows it is written. With defaults {1, 2}
        // and a value of {1, 5, 3}, the entries are the count 3, then [1] = 5 and [2] = 3.
        int32_t fallbackCount = fallback ? ArrayCount(member, fallback) : 0;
        // Arrays are equal when their counts are.
        if (member.stored && !(fallback && count == fallbackCount))
            block.Count(member, count);
        // Count and elements are controlled separately: an array whose count is not stored may
        // still have its elements written.
        if (!member.elementsStored)
            continue;
        for (int32_t i = 0; i < count && !block.Full(); ++i) {
            const uint8_t* element = ElementAt(member, value, i);
            // The bound on fallbackCount comes before the comparison, which would otherwise read
            // past the end of a shorter default array.
            if (fallback && i < fallbackCount && SameValue(member, element, ElementAt(member, fallback, i)))
                continue;
            block.Element(member, i, element);
        }
    }
}

void KStoredLayout::PrefetchValues(const uint8_t* object) const
{
    for (int32_t pointing : m_pointing) {
        const KStoredMember& member = m_members[size_t(pointing)];
        const uint8_t* value = object + member.offset;
        if (member.array) {
            // Asks for the start of the elements only; an empty array has nothing to fetch.
            if (ArrayCount(member, value) > 0)
                KPrefetch(ElementAt(member, value, 0));
        } else if (member.kind == KStoredKind::String) {
            KPrefetch(reinterpret_cast<const KString*>(value)->Text());
        } else if (member.kind == KStoredKind::Object) {
            // Its name and package are read: they may reach into a second line.
            if (const auto* referenced = *reinterpret_cast<const uint8_t* const*>(value)) {
                KPrefetch(referenced);
                KPrefetch(referenced + sizeof(KObject) - 1);
            }
        }
    }
}

void KStoredLayout::PrefetchReferenceNames(const uint8_t* object) const
{
    for (int32_t offset : m_referenceOffsets) {
        KObject* referenced = *reinterpret_cast<KObject* const*>(object + offset);
        // Unlike PrefetchValues, this reads the referenced object itself to reach its name, so the
        // unresolved marker must be excluded along with null.
        if (referenced && referenced != UnresolvedReference)
            KPrefetch(referenced->name.Text());
    }
}

void KBlockArchive::Serialize(void* data, int32_t length)
{
    if (length <= 0)
        return;
    int32_t end = m_position + length;
    // Writing may begin inside the existing bytes: at position 8 of 10, 6 bytes overwrite two and
    // append four. The copy asks for Data afterwards because Append may move the buffer.
    if (end > m_bytes.Size())
        m_bytes.Append(size_t(end - m_bytes.Size()));
    std::memcpy(m_bytes.Data() + m_position, data, size_t(length));
    m_position = end;
}

void KBlockArchive::Seek(int32_t position)
{
    position = position < 0 ? 0 : position;
    if (position > m_bytes.Size()) {
        int32_t gap = position - m_bytes.Size();
        // The appended bytes may still hold an earlier block, as Clear resets the size without
        // wiping the contents, so the gap is zeroed explicitly.
        std::memset(m_bytes.Append(size_t(gap)), 0, size_t(gap));
    }
    m_position = position;
}
