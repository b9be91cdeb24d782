#pragma once
// KCombatText: the numbers and small pictures that rise from units when they
// are hit, healed, miss, block, parry, are immune or gain experience or
// score. Each entry keeps the screen point its unit had when it was made,
// drifts from there in screen pixels, grows or shrinks (critical hits),
// fades in its last 0.8 s and goes after its lifetime or as soon as its unit
// leaves the unit map.
//
// The play state owns one (combatText); its update ticks it and its drawing
// draws it. The digit atlas is one global table built once (InitDigits).
// Main thread only.

#include "KArray.h"
#include "KVector.h"

#include <cstdint>
#include <memory>
#include <vector>

class KCanvas;
class KTexture;
class KUnit;

// One digit of the atlas: its size in pixels and its rectangle in the
// 256 x 64 digit texture (fractions).
struct DigitGlyph {
    int32_t width { 0 };
    int32_t height { 0 };
    float left { 0 };
    float top { 0 };
    float right { 0 };
    float bottom { 0 };
};

// What an entry shows: a number or one of the pictures.
enum FloatingNumberType : int32_t {
    FNT_Miss = 0,
    FNT_Number = 1,
    FNT_Critical = 2,
    FNT_Block = 3,
    FNT_Luck = 4,
    FNT_Parry = 5,
};

// The kind of an entry: the immune picture, or the label of a gain.
enum FloatingNumberKind : int32_t {
    FNK_Experience = 0,
    FNK_Immune = 4,
    FNK_SkillPoints = 5,
    FNK_Honour = 6,
    FNK_Score = 7,
};

// One rising number or picture.
struct FloatingNumber {
    uint32_t unitId { 0 };
    // A label picture follows the digits (gains).
    uint8_t showLabel { 0 };
    // Pixels from the anchor's screen point (x, y, depth).
    KVector offset {};
    // The unit's head when the entry was made.
    KVector anchor {};
    // Pixels per second; each frame offset -= dt x velocity.
    KVector velocity {};
    float size { 0 };
    float sizeRate { 0 };
    float lifetime { 0 };
    float amount { 0 };
    int32_t type { 0 };
    int32_t kind { 0 };
    KColor colour {};
    KTexture* digitTexture { nullptr };
    KTexture* missTexture { nullptr };
    KTexture* blockTexture { nullptr };
    KTexture* parryTexture { nullptr };
    KTexture* luckTexture { nullptr };
    // The amount's digits, least significant first.
    KArray<DigitGlyph> glyphs;
    int32_t digitCount { 0 };
    // The widths of every digit but the leading one.
    int32_t totalWidth { 0 };
    KVector screenAnchor {};
    float fadeRate { 0 };
    float jitter[2] {};
    // The step of a critical hit's size animation: 0 growing, 1 shrinking,
    // 2 settled.
    float stage { 0 };
    float sizeTarget { 0 };
    float sizeAccel { 0 };
};

class KCombatText {
public:
    static constexpr int32_t kDigitCount = 10;

    KCombatText() = default;
    KCombatText(const KCombatText&) = delete;
    KCombatText& operator=(const KCombatText&) = delete;

    /// \name The digit atlas
    // Builds the ten glyphs; later calls change nothing.
    static void InitDigits();
    static const DigitGlyph (&Digits())[kDigitCount];

    /// \name Entries
    // A hit, heal or miss on the target, in the given digit texture. Nothing
    // when either unit is missing or was not drawn in the last frame.
    void Add(uint32_t sourceUnitId, uint32_t targetUnitId, int32_t type, float amount, KTexture* digitTexture,
             int32_t kind);
    // A gain over the unit, with the label of its kind; nothing without the
    // unit.
    void AddUnitValue(uint32_t unitId, float value, int32_t kind);
    // Drifts, grows, fades and ends the entries; drops those whose unit left.
    void Tick(float dt);
    // Draws every entry over everything else.
    void Render(KCanvas& canvas);
    // Frees every entry.
    void Clear() { entries.clear(); }

    const std::vector<std::unique_ptr<FloatingNumber>>& Entries() const { return entries; }

private:
    // The entry's common start at the unit: anchor, digits and screen point.
    std::unique_ptr<FloatingNumber> Start(const KUnit& unit, float amount) const;

    std::vector<std::unique_ptr<FloatingNumber>> entries;
};

// The glyphs of an amount's digits, least significant first, and the widths
// of all but the leading one. The amount is truncated toward zero; one
// below 0 (or beyond the 32-bit range) shows as 0.
void BuildAmountDigits(float amount, KArray<DigitGlyph>& glyphs, int32_t& digitCount, int32_t& totalWidth);
