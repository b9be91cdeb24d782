#pragma once
// KEnumNames: an engine enumeration as a list of names whose positions are
// the values. A value is stored as a 32-bit index and shown, parsed and
// exported as the name at that index.
//
// The 32 lists live in KEnumNames.inc, one line per name in value order;
// the same lines make the C++ enumerations below, so a constant and its
// name cannot drift apart. The lists are constant data, complete before any
// initialiser runs, and never change.

#include <cstdint>

class KString;

class KEnumNames {
public:
    template <int32_t N>
    constexpr explicit KEnumNames(const char* const (&names)[N])
        : m_names(names)
        , m_count(N)
    {
    }

    int32_t Count() const { return m_count; }
    bool Contains(int32_t value) const { return value >= 0 && value < m_count; }

    // The name of a value; the empty text for a value outside the list
    // (negative, or at or beyond the count), never a read past its end.
    const char* Name(int32_t value) const { return Contains(value) ? m_names[value] : ""; }

    // The value of the first name equal to text, compared bytewise and
    // case-sensitively; -1 when no name matches (also for null).
    int32_t IndexOf(const char* text) const;
    int32_t IndexOf(const KString& text) const;

private:
    const char* const* m_names;
    int32_t m_count;
};

#define ENUM_LIST(Type, List) enum Type : int32_t {
#define ENUM_NAME(Name) Name,
#define ENUM_END() };
#include "KEnumNames.inc"
#undef ENUM_LIST
#undef ENUM_NAME
#undef ENUM_END

#define ENUM_LIST(Type, List) extern const KEnumNames List;
#define ENUM_NAME(Name)
#define ENUM_END()
#include "KEnumNames.inc"
#undef ENUM_LIST
#undef ENUM_NAME
#undef ENUM_END
