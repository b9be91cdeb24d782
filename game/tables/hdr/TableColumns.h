#pragma once
// A table's columns as a description: one line per column, binding the
// column's name to a record member and saying how its cell is read.
//
//     constexpr auto kLotteryColumns = columns<LotteryInfo>(
//         col("guid", &LotteryInfo::guid),
//         col("name", &LotteryInfo::name),
//         col("icon", &LotteryInfo::icon, object<KTexture>));
//
// Column order is read order, and it shows: names enter the name table in
// that order and object cells may open packages. LoadCsv (TableLoader.h)
// folds the list at compile time, so no cell costs a virtual call.
//
// Without a tag the member's type picks the getter:
//   int32_t  GetInt              float    GetFloat, narrowed
//   bool     GetBool             KString  GetString
//   KName    GetName             uint8_t, int8_t, uint16_t, int16_t: the low
//                                bits of GetInt (300 in 8 bits is 44)
// Tags for the rest:
//   enum_            the cell's whole text in EnumNameTable (0 when absent)
//   object<C>        GetObject of class C, as a C* (null when not a C)
//   unquoted         GetString through Unquote (CellParsers.h)
//   intAsReal        a float member read by GetInt ('12.9' gives 12.0)
//   realTrunc        an integer member read by GetFloat, truncated
//   indexIn(names)   the cell's index in a KEnumNames list, -1 when absent
//   list(parser)     parser(cell, member), a function of CellParsers.h
//   custom(fn)       fn(table, row, column, member) for one table's quirk
// numbered("effect%d", 0, &T::effect) reads "effect0".."effectN-1" into an
// array member of N elements, each with the same tag.
//
// Adding a tag: a literal struct with
//     void Read(KTableFile& table, int32_t row, const char* column, M& out) const;
// for the member types it serves, and a constexpr instance or maker here.

#include "CellParsers.h"
#include "EnumNameTable.h"
#include "KEnumNames.h"
#include "KName.h"
#include "KObject.h"
#include "KString.h"
#include "KTableFile.h"

#include <cstdint>
#include <cstdio>
#include <tuple>
#include <type_traits>

// Reads by the member's type (the table above).
struct ByMemberType {
    template <typename M>
    void Read(KTableFile& table, int32_t row, const char* column, M& out) const;
};

struct EnumTag {
    template <typename M>
    void Read(KTableFile& table, int32_t row, const char* column, M& out) const
    {
        static_assert(std::is_integral_v<M>, "enum_ reads into an integer member");
        out = M(uint32_t(FindEnumValue(table.GetText(row, column))));
    }
};
inline constexpr EnumTag enum_ {};

template <typename C>
struct ObjectTag {
    void Read(KTableFile& table, int32_t row, const char* column, C*& out) const
    {
        out = static_cast<C*>(table.GetObject(row, column, &C::StaticClass()));
    }
};
template <typename C>
inline constexpr ObjectTag<C> object {};

struct UnquotedTag {
    void Read(KTableFile& table, int32_t row, const char* column, KString& out) const
    {
        out = Unquote(table.GetText(row, column));
    }
};
inline constexpr UnquotedTag unquoted {};

struct IntAsRealTag {
    void Read(KTableFile& table, int32_t row, const char* column, float& out) const
    {
        out = float(table.GetInt(row, column));
    }
};
inline constexpr IntAsRealTag intAsReal {};

struct RealTruncTag {
    template <typename M>
    void Read(KTableFile& table, int32_t row, const char* column, M& out) const
    {
        static_assert(std::is_integral_v<M>, "realTrunc reads into an integer member");
        double value = table.GetFloat(row, column);
        // NOTE: a cast of a real beyond 32 bits is undefined; clamp first.
        if (!(value > -2147483648.0))
            value = value != value ? 0.0 : -2147483648.0;
        else if (value > 2147483647.0)
            value = 2147483647.0;
        out = M(uint32_t(int32_t(value)));
    }
};
inline constexpr RealTruncTag realTrunc {};

struct IndexInTag {
    const KEnumNames* names;
    void Read(KTableFile& table, int32_t row, const char* column, int32_t& out) const
    {
        out = names->IndexOf(table.GetText(row, column));
    }
};
constexpr IndexInTag indexIn(const KEnumNames& names) { return IndexInTag { &names }; }

template <typename M>
struct ListTag {
    void (*parse)(const char* cell, M& out);
    void Read(KTableFile& table, int32_t row, const char* column, M& out) const
    {
        parse(table.GetText(row, column), out);
    }
};
template <typename M>
constexpr ListTag<M> list(void (*parse)(const char* cell, M& out)) { return ListTag<M> { parse }; }

template <typename M>
struct CustomTag {
    void (*read)(KTableFile& table, int32_t row, const char* column, M& out);
    void Read(KTableFile& table, int32_t row, const char* column, M& out) const { read(table, row, column, out); }
};
template <typename M>
constexpr CustomTag<M> custom(void (*read)(KTableFile&, int32_t, const char*, M&)) { return CustomTag<M> { read }; }

// One column: its name, the member it fills and how its cell is read.
template <typename R, typename M, typename Reader>
struct TableColumn {
    using Record = R;
    const char* name;
    M R::*member;
    Reader reader;

    void Read(KTableFile& table, int32_t row, R& record) const { reader.Read(table, row, name, record.*member); }
};

template <typename R, typename M>
constexpr TableColumn<R, M, ByMemberType> col(const char* name, M R::*member)
{
    return { name, member, {} };
}
template <typename R, typename M, typename Reader>
constexpr TableColumn<R, M, Reader> col(const char* name, M R::*member, Reader reader)
{
    return { name, member, reader };
}

// Numbered columns: format (one %d) with first, first + 1 ... into the N
// elements of an array member.
template <typename R, typename E, int32_t N, typename Reader>
struct NumberedColumn {
    using Record = R;
    const char* format;
    int32_t first;
    E (R::*member)[N];
    Reader reader;

    void Read(KTableFile& table, int32_t row, R& record) const
    {
        char name[128];
        for (int32_t i = 0; i < N; ++i) {
            snprintf(name, sizeof(name), format, first + i);
            reader.Read(table, row, name, (record.*member)[i]);
        }
    }
};

template <typename R, typename E, int32_t N, typename Reader = ByMemberType>
constexpr NumberedColumn<R, E, N, Reader> numbered(const char* format, int32_t first, E (R::*member)[N],
                                                   Reader reader = {})
{
    return { format, first, member, reader };
}

// The column list of record type T, in read order.
template <typename T, typename... Columns>
struct TableColumns {
    using Record = T;
    std::tuple<Columns...> items;

    void ReadRow(KTableFile& table, int32_t row, T& record) const
    {
        std::apply([&](const Columns&... column) { (column.Read(table, row, record), ...); }, items);
    }
};

template <typename T, typename... Columns>
constexpr TableColumns<T, Columns...> columns(Columns... items)
{
    static_assert((std::is_base_of_v<typename Columns::Record, T> && ...),
                  "every column must bind a member of the table's record");
    return { std::tuple<Columns...>(items...) };
}

// ---------------------------------------------------------------------------

template <typename M>
void ByMemberType::Read(KTableFile& table, int32_t row, const char* column, M& out) const
{
    if constexpr (std::is_same_v<M, int32_t>)
        out = table.GetInt(row, column);
    else if constexpr (std::is_same_v<M, float>)
        out = float(table.GetFloat(row, column));
    else if constexpr (std::is_same_v<M, bool>)
        out = table.GetBool(row, column);
    else if constexpr (std::is_same_v<M, KString>)
        out = table.GetText(row, column);
    else if constexpr (std::is_same_v<M, KName>)
        out = table.GetName(row, column);
    else if constexpr (std::is_integral_v<M> && sizeof(M) < 4)
        out = M(uint32_t(table.GetInt(row, column)));
    else
        static_assert(sizeof(M) == 0, "no getter for this member type: give the column a tag");
}
