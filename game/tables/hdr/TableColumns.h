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
//   custom(fn)       fn(cell, member) for one table's quirk;
//                    custom(ReadGeomReference) for a referenced geometry
//   customPure(fn)   custom(fn) for an fn that only reads its cell's text
// numbered("effect%d", 0, &T::effect) reads "effect0".."effectN-1" into an
// array member of N elements, each with the same tag.
//
// Each column is looked up once per table, so a cell costs no name lookup.
//
// Adding a tag: a literal struct with
//     void Read(const TableCell& cell, M& out) const;
// for the member types it serves, and a constexpr instance or maker here.

#include "CellParsers.h"
#include "EnumNameTable.h"
#include "KEnumNames.h"
#include "KName.h"
#include "KObject.h"
#include "KString.h"
#include "KTableFile.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <tuple>
#include <type_traits>

class KGeom;

// One cell as a reader sees it: the column was looked up once per table.
// `name` is the column's name as the description gives it (the format of
// numbered columns); a reader that needs another column asks `table`.
struct TableCell {
    KTableFile& table;
    int32_t row;
    int32_t column;     // -1 when the file lacks the column
    const char* name;
    const char* text { nullptr };   // the cell's text when already found

    const char* Text() const { return text ? text : table.GetTextAt(row, column); }
    // As the table's getters, without a call per cell.
    int32_t Int() const { return CellToInt(Text()); }
    double Real() const { return TextToReal(Text()); }
    bool Bool() const { return CellIsTrue(Text()); }
    KName Name() const { return table.GetNameAt(row, column); }
    KObject* Object(KClass* cls) const { return table.GetObjectAt(row, column, cls); }
};

// Reads by the member's type (the table above).
struct ByMemberType {
    template <typename M>
    void Read(const TableCell& cell, M& out) const;
};

struct EnumTag {
    template <typename M>
    void Read(const TableCell& cell, M& out) const
    {
        static_assert(std::is_integral_v<M>, "enum_ reads into an integer member");
        out = M(uint32_t(FindEnumValue(cell.Text())));
    }
};
inline constexpr EnumTag enum_ {};

template <typename C>
struct ObjectTag {
    void Read(const TableCell& cell, C*& out) const { out = static_cast<C*>(cell.Object(&C::StaticClass())); }
};
template <typename C>
inline constexpr ObjectTag<C> object {};

struct UnquotedTag {
    void Read(const TableCell& cell, KString& out) const { out = Unquote(cell.Text()); }
};
inline constexpr UnquotedTag unquoted {};

struct IntAsRealTag {
    void Read(const TableCell& cell, float& out) const { out = float(cell.Int()); }
};
inline constexpr IntAsRealTag intAsReal {};

struct RealTruncTag {
    template <typename M>
    void Read(const TableCell& cell, M& out) const
    {
        static_assert(std::is_integral_v<M>, "realTrunc reads into an integer member");
        double value = cell.Real();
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
    void Read(const TableCell& cell, int32_t& out) const { out = names->IndexOf(cell.Text()); }
};
constexpr IndexInTag indexIn(const KEnumNames& names) { return IndexInTag { &names }; }

template <typename M>
struct ListTag {
    void (*parse)(const char* cell, M& out);
    void Read(const TableCell& cell, M& out) const { parse(cell.Text(), out); }
};
template <typename M>
constexpr ListTag<M> list(void (*parse)(const char* cell, M& out)) { return ListTag<M> { parse }; }

// A display geometry read through custom(): one foreground reference
// (AddRef(false), loading it at once), which the table never gives back.
void ReadGeomReference(const TableCell& cell, KGeom*& out);

template <typename M>
struct CustomTag {
    void (*read)(const TableCell& cell, M& out);
    void Read(const TableCell& cell, M& out) const { read(cell, out); }
};
template <typename M>
constexpr CustomTag<M> custom(void (*read)(const TableCell& cell, M& out)) { return CustomTag<M> { read }; }

// custom(fn) for a reader that only reads its own cell's text, as a list
// parser does: its rows may be read in any order.
template <typename M>
struct PureCustomTag {
    void (*read)(const TableCell& cell, M& out);
    void Read(const TableCell& cell, M& out) const { read(cell, out); }
};
template <typename M>
constexpr PureCustomTag<M> customPure(void (*read)(const TableCell& cell, M& out))
{
    return PureCustomTag<M> { read };
}

// Whether a reader may read the rows in any order, on any thread: it reads
// its cell and fixed lists only. Names enter the shared name table in read
// order, objects may open packages and custom code may do anything, so those
// read row by row in file order. (List parsers are the pure functions of
// CellParsers.h.)
template <typename Reader, typename M>
inline constexpr bool kReadsInAnyOrder = false;
template <typename M>
inline constexpr bool kReadsInAnyOrder<ByMemberType, M> = !std::is_same_v<M, KName>;
template <typename M>
inline constexpr bool kReadsInAnyOrder<EnumTag, M> = true;
template <typename M>
inline constexpr bool kReadsInAnyOrder<UnquotedTag, M> = true;
template <typename M>
inline constexpr bool kReadsInAnyOrder<IntAsRealTag, M> = true;
template <typename M>
inline constexpr bool kReadsInAnyOrder<RealTruncTag, M> = true;
template <typename M>
inline constexpr bool kReadsInAnyOrder<IndexInTag, M> = true;
template <typename M>
inline constexpr bool kReadsInAnyOrder<ListTag<M>, M> = true;
template <typename M>
inline constexpr bool kReadsInAnyOrder<PureCustomTag<M>, M> = true;

// One column: its name, the member it fills and how its cell is read.
template <typename R, typename M, typename Reader>
struct TableColumn {
    using Record = R;
    static constexpr int32_t kWidth = 1;
    static constexpr bool kAnyOrder = kReadsInAnyOrder<Reader, M>;
    const char* name;
    M R::*member;
    Reader reader;

    void Resolve(KTableFile& table, int32_t* numbers) const { numbers[0] = table.ColumnNumber(name); }
    void Read(KTableFile& table, int32_t row, const int32_t* numbers, R& record) const
    {
        ReadIn(table, row, table.Row(row), numbers, record);
    }
    void ReadIn(KTableFile& table, int32_t row, const KTableFile::RowView& view, const int32_t* numbers,
                R& record) const
    {
        reader.Read(TableCell { table, row, numbers[0], name, view.Text(numbers[0]) }, record.*member);
    }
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
    static constexpr int32_t kWidth = N;
    static constexpr bool kAnyOrder = kReadsInAnyOrder<Reader, E>;
    const char* format;
    int32_t first;
    E (R::*member)[N];
    Reader reader;

    void Resolve(KTableFile& table, int32_t* numbers) const
    {
        char name[128];
        for (int32_t i = 0; i < N; ++i) {
            snprintf(name, sizeof(name), format, first + i);
            numbers[i] = table.ColumnNumber(name);
        }
    }
    void Read(KTableFile& table, int32_t row, const int32_t* numbers, R& record) const
    {
        ReadIn(table, row, table.Row(row), numbers, record);
    }
    void ReadIn(KTableFile& table, int32_t row, const KTableFile::RowView& view, const int32_t* numbers,
                R& record) const
    {
        for (int32_t i = 0; i < N; ++i)
            reader.Read(TableCell { table, row, numbers[i], format, view.Text(numbers[i]) }, (record.*member)[i]);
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
    // Column numbers a table needs: numbered columns take one per element.
    static constexpr int32_t kWidth = (Columns::kWidth + ... + 0);
    // A column type of one table's own says so with a kAnyOrder of its own.
    static constexpr bool kAnyOrder = ([] {
        if constexpr (requires { Columns::kAnyOrder; })
            return Columns::kAnyOrder;
        else
            return false;
    }() && ...);
    using Numbers = std::array<int32_t, size_t(kWidth)>;
    std::tuple<Columns...> items;

    // Looks every column up once, in read order.
    void Resolve(KTableFile& table, Numbers& numbers) const
    {
        int32_t* at = numbers.data();
        std::apply([&](const Columns&... column) { ((column.Resolve(table, at), at += Columns::kWidth), ...); }, items);
    }
    // The row's place is found once for all its cells; a column type of one
    // table's own that has no ReadIn finds it itself.
    void ReadRow(KTableFile& table, int32_t row, const Numbers& numbers, T& record) const
    {
        const int32_t* at = numbers.data();
        const KTableFile::RowView view = table.Row(row);
        auto read = [&](const auto& column) {
            if constexpr (requires { column.ReadIn(table, row, view, at, record); })
                column.ReadIn(table, row, view, at, record);
            else
                column.Read(table, row, at, record);
        };
        std::apply([&](const Columns&... column) { ((read(column), at += Columns::kWidth), ...); }, items);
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
void ByMemberType::Read(const TableCell& cell, M& out) const
{
    if constexpr (std::is_same_v<M, int32_t>)
        out = cell.Int();
    else if constexpr (std::is_same_v<M, float>)
        out = float(cell.Real());
    else if constexpr (std::is_same_v<M, bool>)
        out = cell.Bool();
    else if constexpr (std::is_same_v<M, KString>)
        out = cell.Text();
    else if constexpr (std::is_same_v<M, KName>)
        out = cell.Name();
    else if constexpr (std::is_integral_v<M> && sizeof(M) < 4)
        out = M(uint32_t(cell.Int()));
    else
        static_assert(sizeof(M) == 0, "no getter for this member type: give the column a tag");
}
