/*
 * Builds constant tables of enum names by including the same name lists twice under different
 * macro definitions. The first pass turns each run into an array of its names as text; the second
 * makes one entry per run, pointing at that array and carrying the rule and argument for its
 * values. The accessors return views of these static tables.
 */
#include "EnumNameRuns.h"

#include "EnumNameTable.h"

// First pass: one name array per run, named after the run's first name.
namespace {
// All three lists share this namespace, so a run's first name must be unique across them.
#define ENUM_RUN(First) constexpr const char* First##_Names[] = {
#define ENUM_CLASS_RUN(First, Class) ENUM_RUN(First)
#define ENUM_MALL_RUN(First, Category) ENUM_RUN(First)
#define ENUM_NAME(Name) #Name,
#define ENUM_END() };
#include "ServerSettingNames.inc"
#include "GameEnumNames.inc"
#include "FeatureEnumNames.inc"
#undef ENUM_RUN
#undef ENUM_CLASS_RUN
#undef ENUM_MALL_RUN
#undef ENUM_NAME
#undef ENUM_END

// Second pass: the runs with their value rules.
#define ENUM_RUN(First) { First##_Names, EnumRunRule::Counted, 0 },
#define ENUM_CLASS_RUN(First, Class) { First##_Names, EnumRunRule::ClassPlace, Class },
#define ENUM_MALL_RUN(First, Category) { First##_Names, EnumRunRule::MallCategory, Category },
// Names expand to nothing here, leaving just the run entries.
#define ENUM_NAME(Name)
#define ENUM_END()
constexpr EnumNameRun kServerSettingRuns[] = {
#include "ServerSettingNames.inc"
};
constexpr EnumNameRun kGameEnumRuns[] = {
#include "GameEnumNames.inc"
};
constexpr EnumNameRun kFeatureEnumRuns[] = {
#include "FeatureEnumNames.inc"
};
#undef ENUM_RUN
#undef ENUM_CLASS_RUN
#undef ENUM_MALL_RUN
#undef ENUM_NAME
#undef ENUM_END
constexpr int32_t CountNames(std::span<const EnumNameRun> runs)
{
    int32_t count = 0;
    for (const EnumNameRun& run : runs)
        count += int32_t(run.names.size());
    return count;
}
// Adding or removing a name without changing its count stops the build.
static_assert(CountNames(kServerSettingRuns) == kServerSettingNameCount);
static_assert(CountNames(kGameEnumRuns) == kGameEnumNameCount);
static_assert(CountNames(kFeatureEnumRuns) == kFeatureEnumNameCount);
} // namespace

std::span<const EnumNameRun> ServerSettingNameRuns() { return kServerSettingRuns; }
std::span<const EnumNameRun> GameEnumNameRuns() { return kGameEnumRuns; }
std::span<const EnumNameRun> FeatureEnumNameRuns() { return kFeatureEnumRuns; }
