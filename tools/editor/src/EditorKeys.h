/*
 * Names the Windows virtual-key codes as int32_t constants, mouse buttons included, so that one
 * key parameter can be compared with either.
 */
#pragma once
// The virtual-key codes the editor's controller and states answer to.

#include <cstdint>

namespace EditorKey {
constexpr int32_t LeftButton = 1;
constexpr int32_t RightButton = 2;
constexpr int32_t Shift = 16;
constexpr int32_t Ctrl = 17;
constexpr int32_t Alt = 18;
constexpr int32_t Escape = 27;
constexpr int32_t Space = 32;
constexpr int32_t PageUp = 33;
constexpr int32_t PageDown = 34;
constexpr int32_t End = 35;
constexpr int32_t Home = 36;
constexpr int32_t Left = 37;
constexpr int32_t Up = 38;
constexpr int32_t Right = 39;
constexpr int32_t Down = 40;
constexpr int32_t Insert = 45;
constexpr int32_t Delete = 46;
// A letter has the code of its uppercase ASCII character: A is 65, so Z is 65 + 25 = 90.
constexpr int32_t A = 65;
constexpr int32_t B = 66;
constexpr int32_t C = 67;
constexpr int32_t D = 68;
constexpr int32_t E = 69;
constexpr int32_t G = 71;
constexpr int32_t J = 74;
constexpr int32_t K = 75;
constexpr int32_t Q = 81;
constexpr int32_t S = 83;
constexpr int32_t V = 86;
constexpr int32_t W = 87;
constexpr int32_t Z = 90;
// The same number as ASCII 'p', so these codes must not be mixed with typed characters.
constexpr int32_t F1 = 112;
} // namespace EditorKey
