/*
 * Turns a text into its index in a fixed list of enum names, and builds those lists by including
 * one .inc file twice under different macros.
 */
#include "KEnumNames.h"

#include "KString.h"

int32_t KEnumNames::IndexOf(const char* text) const
{
    if (!text)
        return -1;
    for (int32_t i = 0; i < m_count; ++i)
        if (StrCompare(m_names[i], text) == 0)
            return i;
    return -1;
}

int32_t KEnumNames::IndexOf(const KString& text) const
{
    return IndexOf(text.Text());
}

// The name texts, then the lists in registration order.
namespace {
#define ENUM_LIST(Type, List) constexpr const char* List##_Texts[] = {
#define ENUM_NAME(Name) #Name,
#define ENUM_END() };
#include "KEnumNames.inc"
#undef ENUM_LIST
#undef ENUM_NAME
#undef ENUM_END
} // namespace

// Constant initialization makes the lists ready before dynamic initializers run in other sources.
#define ENUM_LIST(Type, List) constinit const KEnumNames List(List##_Texts);
#define ENUM_NAME(Name)
#define ENUM_END()
#include "KEnumNames.inc"
#undef ENUM_LIST
#undef ENUM_NAME
#undef ENUM_END
