#pragma once
// Field lists: one ordered list per wire record, written once beside the
// record's struct and used for every message that carries the record.
//
//     struct WorldEntry {
//         KString name; KString worldIP; uint16_t wPort; uint8_t state;
//         static constexpr auto kWire = wire::fields(&WorldEntry::name, &WorldEntry::worldIP,
//                                                    &WorldEntry::wPort, &WorldEntry::state);
//     };
//
// A list entry is a member pointer, whose member type says how it travels,
// or one of the adaptors below. Member types:
// - scalars of explicit width: uint8_t, int8_t, uint16_t, int16_t, uint32_t,
//   int32_t, uint64_t, int64_t, float (its 4 bytes); KString (u16 count and
//   the bytes);
// - fixed arrays T[N] of any of these: N values in a row;
// - nested records that carry their own kWire;
// - records with a hand-written reader WireRead(WireIn&, T&) (irregular
//   forms such as ItemInstance); these are read, never written, here;
// - Counted<CountType, T>: a count of that width, then that many T.
// Adaptors: counted<CountType>(&S::list) for a KArray member,
// asFloat<IntType>(&S::value) for an integer on the wire kept as a float,
// dropped<T>() for a field that is read and thrown away (written as 0).
//
// Operations, all in wire order:
// - read(dst, in): a fresh record; members the wire does not carry start
//   at 0 or empty;
// - readOver(dst, in): assigns only the members on the wire, keeping the
//   rest ("read over");
// - write(message, src): the same record going out.
// A count whose entries cannot fit in what is left of the body fails the
// reader at once, before anything is reserved.

#include "KArray.h"
#include "KString.h"
#include "NetMessage.h"
#include "WireIn.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace wire {

// A list's entries, each in a slot of its own. std::tuple would do, but its
// constructors' constraints cost the compiler more than the lists themselves,
// in every file that sees the records.
template <size_t Index, typename Entry>
struct FieldSlot {
    Entry entry;
};
template <typename Indices, typename... Entries>
struct FieldSlots;
template <size_t... Indices, typename... Entries>
struct FieldSlots<std::index_sequence<Indices...>, Entries...> : FieldSlot<Indices, Entries>... {
    // Calls visit with each entry, in order.
    template <typename Visit>
    constexpr void Each(Visit&& visit) const
    {
        (visit(static_cast<const FieldSlot<Indices, Entries>&>(*this).entry), ...);
    }
};

template <typename... Entries>
struct FieldList {
    FieldSlots<std::index_sequence_for<Entries...>, Entries...> entries;
};

// A count of CountType, then the entries; the count comes from the list.
template <typename CountType, typename T>
struct Counted {
    KArray<T> items;
};

template <typename T>
struct Codec;

// Records that carry a field list.
template <typename T>
concept WireRecord = requires { T::kWire; };
// Records with a hand-written reader.
template <typename T>
concept HandReadRecord = !WireRecord<T> && requires(WireIn& in, T& value) { WireRead(in, value); };

template <typename S, typename T>
struct MemberField {
    T S::*member;

    void ReadOver(S& record, WireIn& in) const { Codec<T>::Read(in, record.*member); }
    void Write(NetMessage& message, const S& record) const { Codec<T>::Write(message, record.*member); }
    static constexpr int32_t kMinBytes = Codec<T>::kMinBytes;
};

template <typename CountType, typename S, typename T>
struct CountedField {
    KArray<T> S::*member;

    void ReadOver(S& record, WireIn& in) const;
    void Write(NetMessage& message, const S& record) const;
    static constexpr int32_t kMinBytes = sizeof(CountType);
};

template <typename IntType, typename S>
struct AsFloatField {
    float S::*member;

    void ReadOver(S& record, WireIn& in) const
    {
        IntType value {};
        Codec<IntType>::Read(in, value);
        record.*member = float(value);
    }
    void Write(NetMessage& message, const S& record) const
    {
        Codec<IntType>::Write(message, IntType(record.*member));
    }
    static constexpr int32_t kMinBytes = sizeof(IntType);
};

template <typename T>
struct DroppedField {
    template <typename S>
    void ReadOver(S&, WireIn& in) const
    {
        T value {};
        Codec<T>::Read(in, value);
    }
    template <typename S>
    void Write(NetMessage& message, const S&) const
    {
        Codec<T>::Write(message, T {});
    }
    static constexpr int32_t kMinBytes = Codec<T>::kMinBytes;
};

template <typename S, typename T>
constexpr MemberField<S, T> MakeField(T S::*member)
{
    return { member };
}
template <typename Entry>
    requires requires { Entry::kMinBytes; }
constexpr Entry MakeField(Entry entry)
{
    return entry;
}

/// \name Building a list
template <size_t... Indices, typename... Entries>
constexpr FieldList<Entries...> MakeFieldList(std::index_sequence<Indices...>, Entries... entries)
{
    return { { FieldSlot<Indices, Entries> { entries }... } };
}
template <typename... Entries>
constexpr auto fields(Entries... entries)
{
    return MakeFieldList(std::index_sequence_for<Entries...> {}, MakeField(entries)...);
}
template <typename CountType, typename S, typename T>
constexpr CountedField<CountType, S, T> counted(KArray<T> S::*member)
{
    return { member };
}
template <typename IntType, typename S>
constexpr AsFloatField<IntType, S> asFloat(float S::*member)
{
    return { member };
}
template <typename T>
constexpr DroppedField<T> dropped()
{
    return {};
}

/// \name Using a list
template <typename S, typename... Entries>
void readOver(S& record, WireIn& in, const FieldList<Entries...>& list)
{
    list.entries.Each([&](const auto& entry) { entry.ReadOver(record, in); });
}
template <typename S, typename... Entries>
void write(NetMessage& message, const S& record, const FieldList<Entries...>& list)
{
    list.entries.Each([&](const auto& entry) { entry.Write(message, record); });
}
template <typename... Entries>
constexpr int32_t MinBytes(const FieldList<Entries...>&)
{
    return (0 + ... + Entries::kMinBytes);
}

// With the record's own list.
template <WireRecord S>
void readOver(S& record, WireIn& in)
{
    readOver(record, in, S::kWire);
}
template <typename S>
void read(S& record, WireIn& in)
{
    record = S {};
    Codec<S>::Read(in, record);
}
template <WireRecord S>
void write(NetMessage& message, const S& record)
{
    write(message, record, S::kWire);
}

/// \name How each kind of value travels
template <typename T>
    requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
struct Codec<T> {
    static constexpr int32_t kMinBytes = sizeof(T);
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
    static void Read(WireIn& in, T& value)
    {
        if constexpr (sizeof(T) == 1)
            value = T(in.u8());
        else if constexpr (sizeof(T) == 2)
            value = T(in.u16());
        else if constexpr (sizeof(T) == 4)
            value = T(in.u32());
        else
            value = T(in.u64());
    }
    static void Write(NetMessage& message, T value)
    {
        uint8_t bytes[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
        message.Serialize(bytes, int32_t(sizeof(T)));
    }
};

template <>
struct Codec<float> {
    static constexpr int32_t kMinBytes = 4;
    static void Read(WireIn& in, float& value) { value = in.f32(); }
    static void Write(NetMessage& message, float value) { ArchiveU32(message, value); }
};

template <>
struct Codec<KString> {
    static constexpr int32_t kMinBytes = 2;
    static void Read(WireIn& in, KString& value) { value = in.str(); }
    static void Write(NetMessage& message, const KString& value)
    {
        KString copy = value;
        ArchiveString(message, copy);
    }
};

template <typename T, size_t N>
struct Codec<T[N]> {
    static constexpr int32_t kMinBytes = int32_t(N) * Codec<T>::kMinBytes;
    static void Read(WireIn& in, T (&values)[N])
    {
        for (T& value : values)
            Codec<T>::Read(in, value);
    }
    static void Write(NetMessage& message, const T (&values)[N])
    {
        for (const T& value : values)
            Codec<T>::Write(message, value);
    }
};

template <WireRecord T>
struct Codec<T> {
    static constexpr int32_t kMinBytes = MinBytes(T::kWire);
    static void Read(WireIn& in, T& value) { readOver(value, in, T::kWire); }
    static void Write(NetMessage& message, const T& value) { write(message, value, T::kWire); }
};

template <HandReadRecord T>
struct Codec<T> {
    // The smallest form is not known here; every entry takes at least a byte.
    static constexpr int32_t kMinBytes = 1;
    static void Read(WireIn& in, T& value) { WireRead(in, value); }
};

// Empties the list and reads count entries into it. A count that the rest
// of the body cannot hold fails the reader before anything is reserved.
template <typename CountType, typename T>
void ReadCounted(WireIn& in, KArray<T>& list)
{
    list.Empty();
    CountType count {};
    Codec<CountType>::Read(in, count);
    constexpr int64_t entryBytes = Codec<T>::kMinBytes > 0 ? Codec<T>::kMinBytes : 1;
    if (in.failed() || int64_t(count) * entryBytes > in.remaining()) {
        in.fail();
        return;
    }
    list.EnsureCapacity(int32_t(count));
    for (int64_t i = 0; i < int64_t(count) && !in.failed(); ++i) {
        T entry {};
        Codec<T>::Read(in, entry);
        list.Push(entry);
    }
}

template <typename CountType, typename T>
void WriteCounted(NetMessage& message, const KArray<T>& list)
{
    Codec<CountType>::Write(message, CountType(list.Count()));
    for (const T& entry : list)
        Codec<T>::Write(message, entry);
}

template <typename CountType, typename T>
struct Codec<Counted<CountType, T>> {
    static constexpr int32_t kMinBytes = sizeof(CountType);
    static void Read(WireIn& in, Counted<CountType, T>& value) { ReadCounted<CountType>(in, value.items); }
    static void Write(NetMessage& message, const Counted<CountType, T>& value)
    {
        WriteCounted<CountType>(message, value.items);
    }
};

template <typename CountType, typename S, typename T>
void CountedField<CountType, S, T>::ReadOver(S& record, WireIn& in) const
{
    ReadCounted<CountType>(in, record.*member);
}

template <typename CountType, typename S, typename T>
void CountedField<CountType, S, T>::Write(NetMessage& message, const S& record) const
{
    WriteCounted<CountType>(message, record.*member);
}

// Reads one value of any kind above.
template <typename T>
T take(WireIn& in)
{
    T value {};
    Codec<T>::Read(in, value);
    return value;
}

} // namespace wire
