#pragma once
// The name lists behind EnumNameTable, kept as data: one name array per run
// and the rule that turns a name's place in its run into its value.
//
// A run is a list of names registered one after the other whose values count
// up by one from the run's first value. Most runs start at 0; the unit and
// item subclasses start at their class times 65536, the mall categories at
// ten times the category number plus one (the category itself, followed by
// its sub-categories).

#include <cstdint>
#include <span>

enum class EnumRunRule : uint8_t {
    Counted,      // 0, 1, 2 ...
    ClassPlace,   // key * 65536 + place
    MallCategory, // key * 10 + 1 + place
};

struct EnumNameRun {
    std::span<const char* const> names;
    EnumRunRule rule { EnumRunRule::Counted };
    int32_t key { 0 };

    constexpr int32_t FirstValue() const
    {
        switch (rule) {
        case EnumRunRule::ClassPlace:
            return key * 65536;
        case EnumRunRule::MallCategory:
            return key * 10 + 1;
        case EnumRunRule::Counted:
            break;
        }
        return 0;
    }
    constexpr int32_t Value(int32_t place) const { return FirstValue() + place; }
};

// Each in registration order.
std::span<const EnumNameRun> ServerSettingNameRuns();
std::span<const EnumNameRun> GameEnumNameRuns();
std::span<const EnumNameRun> FeatureEnumNameRuns();
