#pragma once
// Sizes that matter only for speed: the sanitizers run the same code many
// times slower, so the large cases shrink there while every path they
// reach stays reached.

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define TALVOR_UNDER_SANITIZERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVOR_UNDER_SANITIZERS 1
#endif
#endif

#ifdef TALVOR_UNDER_SANITIZERS
inline constexpr bool kUnderSanitizers = true;
#else
inline constexpr bool kUnderSanitizers = false;
#endif

// The normal size, or the smaller one under the sanitizers.
constexpr int32_t SizeForSpeed(int32_t normal, int32_t sanitized)
{
    return kUnderSanitizers ? sanitized : normal;
}
