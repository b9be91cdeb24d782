#pragma once
// KArray: the engine's dynamic array, one instantiation per element type.
//
// Three pointers: begin, end (count = end - begin) and limit (capacity =
// limit - begin). The empty array is three nulls and allocates nothing until
// its first insertion. Insertions that need room resize the block to exactly
// count + n + 3 elements (no doubling); removals never shrink it, only an
// explicit Reserve to a smaller size or Destroy does. Size arrays whose count
// you know with Reserve or EnsureCapacity before filling them.
//
// Elements move as raw bytes: the block is resized with KRealloc and elements
// are shifted with memmove, no constructor or destructor running for a move.
// Element types must therefore be KRelocatable (see KRelocatable.h); records
// of KString, KArray and plain fields opt in with K_RELOCATABLE.
//
// Copies are deep: copying an array copy-constructs each element. An array of
// pointers owns only the pointers. Indexes and counts are signed 32-bit and
// trusted: no operation checks them against the array.

#include "KFatal.h"
#include "KMemory.h"
#include "KRelocatable.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

template <typename T>
class KArray {
public:
    static constexpr int32_t kGrowthSlack = 3;

    // Creation
    KArray() = default;
    // InitCount: count default-constructed elements (numbers and pointers 0).
    explicit KArray(int32_t count) { InsertN(0, nullptr, count); }
    // CopyConstruct: a deep copy; the block is other's count + 3, none when empty.
    KArray(const KArray& other)
    {
        static_assert(std::is_copy_constructible_v<T>, "KArray: the element type cannot be copied");
        InsertN(0, other.m_begin, other.Count());
    }
    KArray(KArray&& other) noexcept;
    ~KArray() { Destroy(); }
    KArray& operator=(const KArray& other) { return Assign(other); }
    KArray& operator=(KArray&& other) noexcept;

    // Access
    int32_t Count() const { return int32_t(m_end - m_begin); }
    int32_t Capacity() const { return int32_t(m_limit - m_begin); }
    bool IsEmpty() const { return m_end == m_begin; }
    T* Data() { return m_begin; }
    const T* Data() const { return m_begin; }
    T& operator[](int32_t index) { return m_begin[index]; }
    const T& operator[](int32_t index) const { return m_begin[index]; }
    T& Last() { return m_end[-1]; }
    const T& Last() const { return m_end[-1]; }
    T* begin() { return m_begin; }
    T* end() { return m_end; }
    const T* begin() const { return m_begin; }
    const T* end() const { return m_end; }

    // Capacity
    // Resizes the block to exactly n elements (n >= count; 0 frees it).
    void Reserve(int32_t n);
    // Reserve(n) only when the capacity is below n.
    void EnsureCapacity(int32_t n)
    {
        if (Capacity() < n)
            Reserve(n);
    }

    // Insertion. A source is n elements to copy, or null for n
    // default-constructed ones. The source may lie inside this array.
    void InsertN(int32_t index, const T* source, int32_t n) { Insert(index, source, n, kGrowthSlack); }
    // As InsertN, but grows the block to exactly count + n.
    void InsertNExact(int32_t index, const T* source, int32_t n) { Insert(index, source, n, 0); }
    // Returns the address of the new element.
    T* InsertOne(int32_t index, const T* source = nullptr);
    // Appends a copy; returns the address of the new last element.
    T* Push(const T& element);

    // Removal. The block stays.
    // Destroys the n elements at index, in index order, then closes the gap.
    void RemoveN(int32_t index, int32_t n);
    void Empty()
    {
        if (!IsEmpty())
            RemoveN(0, Count());
    }
    // Appends default-constructed elements or removes from the end.
    void Resize(int32_t n);
    // Appends n elements of plain data without writing them, for a caller
    // that fills them at once (a whole file read straight into the block
    // costs no zeroing pass). Grows the block to exactly the new count.
    T* AddUninitialized(int32_t n) requires std::is_trivial_v<T>
    {
        EnsureCapacity(Count() + n);
        T* first = m_end;
        m_end += n;
        return first;
    }
    // Destroys every element and frees the block; the array is empty again.
    void Destroy();

    // Makes this array a deep copy of other; the block stays when large enough.
    KArray& Assign(const KArray& other);
    // Index of the first element equal to value, -1 when absent. A KArray of
    // KString can be searched for a C text.
    template <typename U>
    int32_t IndexOf(const U& value) const;

    // Constructs n elements in raw storage: copies of source, or
    // default-constructed when source is null.
    static void ConstructRange(T* destination, const T* source, int32_t n);

private:
    void Insert(int32_t index, const T* source, int32_t n, int32_t slack);
    bool Holds(const T* pointer) const;
    static void DestroyRange(T* first, int32_t n);

    T* m_begin { nullptr };
    T* m_end { nullptr };
    T* m_limit { nullptr };
};

// An array holds no pointer into its own record.
template <typename T>
struct KRelocatable<KArray<T>> : std::true_type {};

// ---------------------------------------------------------------------------

template <typename T>
KArray<T>::KArray(KArray&& other) noexcept
    : m_begin(std::exchange(other.m_begin, nullptr))
    , m_end(std::exchange(other.m_end, nullptr))
    , m_limit(std::exchange(other.m_limit, nullptr))
{
}

template <typename T>
KArray<T>& KArray<T>::operator=(KArray&& other) noexcept
{
    if (this != &other) {
        Destroy();
        m_begin = std::exchange(other.m_begin, nullptr);
        m_end = std::exchange(other.m_end, nullptr);
        m_limit = std::exchange(other.m_limit, nullptr);
    }
    return *this;
}

template <typename T>
void KArray<T>::Reserve(int32_t n)
{
    static_assert(kRelocatable<T>,
        "KArray moves its elements as raw bytes: the element type must be trivially "
        "copyable or opt in with K_RELOCATABLE (use KString/KArray, not std types)");
    static_assert(alignof(T) <= alignof(std::max_align_t), "KRealloc does not align beyond max_align_t");

    int32_t count = Count();
    if (n < count)
        n = count; // never drop constructed elements
    if (n == Capacity())
        return;
    if (n == 0) {
        KFree(m_begin);
        m_begin = m_end = m_limit = nullptr;
        return;
    }
    // A first block skips realloc's detour through an empty one.
    void* block = m_begin ? KRealloc(m_begin, size_t(n) * sizeof(T)) : K_MALLOC(size_t(n) * sizeof(T));
    if (!block)
        FatalError("Out of memory.");
    m_begin = static_cast<T*>(block);
    m_end = m_begin + count;
    m_limit = m_begin + n;
}

template <typename T>
T* KArray<T>::InsertOne(int32_t index, const T* source)
{
    InsertN(index, source, 1);
    return m_begin + index;
}

template <typename T>
T* KArray<T>::Push(const T& element)
{
    static_assert(std::is_copy_constructible_v<T>, "KArray: the element type cannot be copied");
    if (m_end < m_limit) {
        ConstructRange(m_end, &element, 1);
        ++m_end;
    } else {
        InsertN(Count(), &element, 1);
    }
    return m_end - 1;
}

template <typename T>
void KArray<T>::RemoveN(int32_t index, int32_t n)
{
    if (n <= 0)
        return;
    DestroyRange(m_begin + index, n);
    int32_t behind = Count() - index - n;
    if (behind > 0)
        std::memmove(static_cast<void*>(m_begin + index), m_begin + index + n, size_t(behind) * sizeof(T));
    m_end -= n;
}

template <typename T>
void KArray<T>::Resize(int32_t n)
{
    int32_t count = Count();
    if (n > count)
        InsertN(count, nullptr, n - count);
    else if (n < count)
        RemoveN(n, count - n);
}

template <typename T>
void KArray<T>::Destroy()
{
    DestroyRange(m_begin, Count());
    KFree(m_begin);
    m_begin = m_end = m_limit = nullptr;
}

template <typename T>
KArray<T>& KArray<T>::Assign(const KArray& other)
{
    static_assert(std::is_copy_constructible_v<T>, "KArray: the element type cannot be copied");
    if (this == &other)
        return *this;
    Empty();
    InsertN(0, other.m_begin, other.Count());
    return *this;
}

template <typename T>
template <typename U>
int32_t KArray<T>::IndexOf(const U& value) const
{
    for (const T* element = m_begin; element < m_end; ++element) {
        if (*element == value)
            return int32_t(element - m_begin);
    }
    return -1;
}

template <typename T>
void KArray<T>::ConstructRange(T* destination, const T* source, int32_t n)
{
    if (n <= 0)
        return;
    if (!source) {
        for (int32_t i = 0; i < n; ++i)
            new (destination + i) T();
    } else if constexpr (std::is_trivially_copyable_v<T>) {
        std::memcpy(static_cast<void*>(destination), source, size_t(n) * sizeof(T));
    } else if constexpr (std::is_copy_constructible_v<T>) {
        for (int32_t i = 0; i < n; ++i)
            new (destination + i) T(source[i]);
    } else {
        // Arrays of uncopyable elements (maps) only default-construct; the
        // copying operations refuse them at compile time.
        FatalError("KArray: copy of an element type that cannot be copied.");
    }
}

template <typename T>
void KArray<T>::Insert(int32_t index, const T* source, int32_t n, int32_t slack)
{
    if (n <= 0)
        return;
    if (source && (Holds(source) || Holds(source + n - 1))) {
        // The resize below may move the block and the shift may move the
        // source: copy it out first.
        KArray copy;
        copy.InsertN(0, source, n);
        Insert(index, copy.m_begin, n, slack);
        return;
    }
    int32_t count = Count();
    if (Capacity() < count + n)
        Reserve(count + n + slack);
    if (index < count)
        std::memmove(static_cast<void*>(m_begin + index + n), m_begin + index, size_t(count - index) * sizeof(T));
    ConstructRange(m_begin + index, source, n);
    m_end += n;
}

template <typename T>
bool KArray<T>::Holds(const T* pointer) const
{
    auto address = reinterpret_cast<uintptr_t>(pointer);
    return address >= reinterpret_cast<uintptr_t>(m_begin) && address < reinterpret_cast<uintptr_t>(m_end);
}

template <typename T>
void KArray<T>::DestroyRange(T* first, int32_t n)
{
    if constexpr (!std::is_trivially_destructible_v<T>) {
        for (int32_t i = 0; i < n; ++i)
            first[i].~T();
    }
}
