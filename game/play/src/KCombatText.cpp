/*
 * Shows floating numbers and pictures over units that were hit or gained something. Add and
 * AddUnitValue both build an entry through Start, which takes digit glyphs from a shared table, so
 * InitDigits has to run before either. Tick then moves, resizes, fades and drops the entries, and
 * Render draws those that are left. The world anchor is projected to the screen once, when the
 * entry is added; afterwards only the offset changes, so a number doesn't follow its unit or the
 * camera.
 */
#include "KCombatText.h"

#include "InGameState.h"
#include "KCanvas.h"
#include "KClient.h"
#include "KEngine.h"
#include "KMath.h"
#include "KTexture.h"
#include "KUnit.h"
#include "PlayServices.h"
#include "Raise.h"

#include <cmath>

namespace {

constexpr float kDigitTextureWidth = 256.0f;
constexpr float kDigitTextureHeight = 64.0f;
constexpr int32_t kDigitTop = 20;
constexpr int32_t kDigitHeight = 33;
constexpr float kNumberLifetime = 2.0f;
constexpr float kNumberRise = 48.0f;
constexpr float kNormalFade = 1.25f;
constexpr float kCriticalFade = 4.0f;
constexpr float kCriticalSettleFade = 2.5f;
constexpr float kCriticalPeak = 2.0f;
constexpr float kCriticalSettle = 1.5f;
constexpr float kCriticalGrowRate = 8.0f;
constexpr float kSizeAccel = 8.0f;
constexpr float kFadeStart = 0.8f;
constexpr float kJitterSpan = 20.0f;
// Pixels per second of a gain's drift per unit of its random direction.
constexpr float kGainDrift = 2.4f * 20.0f;

DigitGlyph gDigits[KCombatText::kDigitCount];

float RandomUnit()
{
    return float(KRand()) / float(kRandMax);
}

KClient* NumbersClient()
{
    return TheEngine ? TheEngine->client : nullptr;
}

KVector ScreenPointOf(const KVector& point)
{
    KClient* client = NumbersClient();
    return client ? client->WorldToScreen(point) : KVector {};
}

// Moves value toward target at rate per second; true once it is there.
bool MoveToward(float& value, float target, float rate, float dt)
{
    // The step is cut at the target: 0.9 moving to 1.0 at rate 4 over 0.05 s would reach 1.1, so
    // it is set to 1.0 and the result is true. A value already at the target also gives true.
    if (value >= target) {
        value -= rate * dt;
        if (value <= target) {
            value = target;
            return true;
        }
        return false;
    }
    value += rate * dt;
    if (value >= target) {
        value = target;
        return true;
    }
    return false;
}

KTexture* NumberTex(PlayNumberTexture which)
{
    return CurrentPlayServices().NumberTexture(which);
}

// The label after a gain's digits; null for the kinds without one.
KTexture* LabelTexture(int32_t kind)
{
    switch (kind) {
    case FNK_Experience: return NumberTex(PlayNumberTexture::ExperienceLabel);
    case FNK_SkillPoints: return NumberTex(PlayNumberTexture::SkillPointsLabel);
    case FNK_Honour: return NumberTex(PlayNumberTexture::HonourLabel);
    case FNK_Score: return NumberTex(PlayNumberTexture::ScoreLabel);
    default: return nullptr;
    }
}

// The picture of a hit without a number; null for the numbers.
KTexture* PictureOf(const FloatingNumber& entry)
{
    // Immune is a kind, not a type, so it is tested first and wins over whatever type the entry
    // has.
    if (entry.kind == FNK_Immune)
        return NumberTex(PlayNumberTexture::Immune);
    switch (entry.type) {
    case FNT_Miss: return entry.missTexture;
    case FNT_Block: return entry.blockTexture;
    case FNT_Parry: return entry.parryTexture;
    case FNT_Luck: return entry.luckTexture;
    default: return nullptr;
    }
}

// Has to name the same cases as PictureOf. A case listed only here would draw nothing, as its null
// texture is skipped; one listed only there would be drawn as digits.
bool ShowsPicture(const FloatingNumber& entry)
{
    return entry.kind == FNK_Immune || entry.type == FNT_Miss || entry.type == FNT_Block ||
           entry.type == FNT_Parry || entry.type == FNT_Luck;
}

// Far entries draw smaller: 1.0 up close, down to 0.1 + the depth x 10.
float DepthScale(const KUnit* unit)
{
    KClient* client = NumbersClient();
    if (!unit || !client)
        return 1.0f;
    const KProjected projected = client->sceneView.Project(unit->location);
    // A zero w can't be divided by, so such a point draws at full size. Otherwise a z / w of 0.05
    // gives 0.5 + 0.1 = 0.6, and above 0.09 the scale stays at 1.0.
    if (projected.w == 0)
        return 1.0f;
    const float p = std::fabs(projected.z / projected.w) * 10.0f;
    return p <= 0.9f ? p + 0.1f : 1.0f;
}

void DrawNumberQuad(KCanvas& canvas, float left, float top, float right, float bottom, KTexture* texture,
                    const KColor& colour, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1)
{
    // A texture the configuration does not name shows nothing rather than
    // a white block.
    if (!texture)
        return;
    const KRect rect { int32_t(left), int32_t(top), int32_t(right), int32_t(bottom) };
    canvas.DrawTile(rect, texture, colour, u0, v0, u1, v1, 1, false, false);
}

} // namespace

void KCombatText::InitDigits()
{
    static const int32_t xs[kDigitCount] = { 3, 31, 48, 76, 101, 127, 151, 177, 204, 231 };
    static const int32_t widths[kDigitCount] = { 24, 10, 22, 22, 24, 19, 24, 24, 22, 22 };
    for (int32_t i = 0; i < kDigitCount; ++i) {
        // Pixel positions become fractions of the 256 x 64 texture. Digit 1 starts at 31 and is 10
        // wide, so it spans 31/256 to 41/256 across and 20/64 to 53/64 down.
        DigitGlyph& glyph = gDigits[i];
        glyph.width = widths[i];
        glyph.height = kDigitHeight;
        glyph.left = float(xs[i]) / kDigitTextureWidth;
        glyph.top = float(kDigitTop) / kDigitTextureHeight;
        glyph.right = float(xs[i] + widths[i]) / kDigitTextureWidth;
        glyph.bottom = float(kDigitTop + kDigitHeight) / kDigitTextureHeight;
    }
}

const DigitGlyph (&KCombatText::Digits())[KCombatText::kDigitCount]
{
    return gDigits;
}

void BuildAmountDigits(float amount, KArray<DigitGlyph>& glyphs, int32_t& digitCount, int32_t& totalWidth)
{
    glyphs.Empty();
    digitCount = 0;
    totalWidth = 0;
    // A negative or unrepresentable amount has no digits in the atlas.
    int32_t n = Trunc(amount);
    if (n < 0)
        n = 0;
    // Digits come out lowest first, so 125 is stored as 5, 2, 1 and Render walks the array
    // backwards. The last push lies outside the loop so that 0 still gets one digit.
    while (n >= 10) {
        const DigitGlyph& glyph = gDigits[n % 10];
        glyphs.Push(glyph);
        totalWidth += glyph.width;
        ++digitCount;
        n /= 10;
    }
    glyphs.Push(gDigits[n]);
    ++digitCount;
}

std::unique_ptr<FloatingNumber> KCombatText::Start(const KUnit& unit, float amount) const
{
    auto entry = std::make_unique<FloatingNumber>();
    entry->unitId = unit.unitId;
    entry->anchor = unit.location;
    entry->anchor.z += unit.bcHeight * unit.scale.z;
    entry->amount = amount;
    entry->colour = kOpaqueWhite;
    entry->fadeRate = kNormalFade;
    entry->sizeAccel = kSizeAccel;
    entry->lifetime = kNumberLifetime;
    entry->size = 1.0f;
    entry->sizeTarget = 1.0f;
    BuildAmountDigits(amount, entry->glyphs, entry->digitCount, entry->totalWidth);
    return entry;
}

void KCombatText::Add(uint32_t sourceUnitId, uint32_t targetUnitId, int32_t type, float amount,
                      KTexture* digitTexture, int32_t kind)
{
    PlayServices& services = CurrentPlayServices();
    const KUnit* source = services.FindUnit(sourceUnitId);
    const KUnit* target = services.FindUnit(targetUnitId);
    // Both units must have been drawn this frame, so a hit out of view leaves no number.
    // AddUnitValue asks only that its unit exists.
    if (!source || !target || !source->renderedThisFrame || !target->renderedThisFrame)
        return;
    std::unique_ptr<FloatingNumber> entry = Start(*target, amount);
    // Tick subtracts the velocity and screen y grows downward, so a positive y rises: 48 pixels a
    // second, 96 over the 2 second lifetime.
    entry->velocity = { 0, kNumberRise, 0 };
    entry->type = type;
    entry->kind = kind;
    entry->digitTexture = digitTexture;
    entry->jitter[0] = 10.0f - RandomUnit() * kJitterSpan;
    const bool onPlayer = target == GetInGameState().playerUnit;
    entry->missTexture = NumberTex(onPlayer ? PlayNumberTexture::Miss : PlayNumberTexture::OthersMiss);
    entry->blockTexture = NumberTex(PlayNumberTexture::Block);
    entry->parryTexture = NumberTex(PlayNumberTexture::Parry);
    entry->luckTexture = NumberTex(PlayNumberTexture::Luck);
    if (type == FNT_Critical) {
        // A critical starts invisible at size 0, and Tick brings it up. Its own digit texture
        // replaces the one passed in.
        entry->size = 0;
        entry->sizeTarget = kCriticalPeak;
        entry->sizeRate = kCriticalGrowRate;
        entry->digitTexture = NumberTex(PlayNumberTexture::Critical);
        entry->colour.a = 0;
        entry->fadeRate = kCriticalFade;
    }
    entry->screenAnchor = ScreenPointOf(entry->anchor + entry->offset);
    entries.push_back(std::move(entry));
}

void KCombatText::AddUnitValue(uint32_t unitId, float value, int32_t kind)
{
    const KUnit* unit = CurrentPlayServices().FindUnit(unitId);
    if (!unit)
        return;
    // The first lies between -4 and 4 and the second between -2 and 2, so gains spread more
    // sideways than up or down.
    const float a = RandomUnit() * 8.0f - 4.0f;
    const float b = 2.0f - RandomUnit() * 4.0f;
    std::unique_ptr<FloatingNumber> entry = Start(*unit, value);
    entry->type = FNT_Number;
    entry->kind = kind;
    entry->showLabel = 1;
    entry->jitter[0] = 10.0f - RandomUnit() * kJitterSpan;
    entry->jitter[1] = RandomUnit() * unit->bcHeight;
    // Slows the drift by kind. Experience gets 48 x 0.8333 = 40 pixels a second per unit of
    // direction, so at most 160 sideways; honour and score get about 17.8. Honour keeps the
    // experience digits and differs by its label.
    float c = 0.8333333f;
    entry->digitTexture = NumberTex(PlayNumberTexture::Experience);
    if (kind == FNK_SkillPoints) {
        c = 0.5555556f;
        entry->digitTexture = NumberTex(PlayNumberTexture::SkillPoints);
    } else if (kind == FNK_Honour) {
        c = 0.37037036f;
    } else if (kind == FNK_Score) {
        c = 0.37037036f;
        entry->digitTexture = NumberTex(PlayNumberTexture::ScoreModify);
    }
    const float f = kGainDrift * c;
    entry->velocity = { a * f, b * f, 0 };
    entry->screenAnchor = ScreenPointOf(entry->anchor + entry->offset);
    entries.push_back(std::move(entry));
}

void KCombatText::Tick(float dt)
{
    PlayServices& services = CurrentPlayServices();
    for (size_t i = 0; i < entries.size();) {
        FloatingNumber& entry = *entries[i];
        // Erasing moves the next entry into slot i, so i isn't advanced, and the entry reference
        // must not be used afterwards.
        if (!services.FindUnit(entry.unitId)) {
            entries.erase(entries.begin() + ptrdiff_t(i));
            continue;
        }
        entry.offset = entry.offset - ScaleVector(entry.velocity, dt);
        // Stage 0 grows to 2.0 with rising speed, stage 1 shrinks to 1.5 at a steady, doubled
        // rate, and stage 2 skips this block. Skipping matters: raising alpha to 1.0 here would
        // otherwise work against the fade at the end.
        if (entry.type == FNT_Critical && entry.stage < 2) {
            MoveToward(entry.colour.a, 1.0f, entry.fadeRate, dt);
            if (MoveToward(entry.size, entry.sizeTarget, entry.sizeRate, dt)) {
                entry.stage += 1;
                if (entry.stage == 1) {
                    entry.sizeTarget = kCriticalSettle;
                    entry.sizeRate *= 2;
                    entry.sizeAccel = 0;
                    entry.fadeRate = kCriticalSettleFade;
                    entry.colour.a = 1.0f;
                }
            } else {
                entry.sizeRate += dt * entry.sizeAccel;
            }
        }
        entry.lifetime -= dt;
        if (entry.lifetime < 0) {
            entries.erase(entries.begin() + ptrdiff_t(i));
            continue;
        }
        // Over the last 0.8 s a normal number loses 1.25 x 0.8 = 1.0 of alpha, so it vanishes just
        // as it expires. A settled critical fades at 2.5 and is gone after 0.4 s.
        if (entry.lifetime < kFadeStart)
            MoveToward(entry.colour.a, 0.0f, entry.fadeRate, dt);
        ++i;
    }
}

void KCombatText::Render(KCanvas& canvas)
{
    KRenderInterface& draw = canvas.DrawInterface();
    draw.PushRenderState();
    draw.SetDepthTest(false, false);
    PlayServices& services = CurrentPlayServices();
    for (const std::unique_ptr<FloatingNumber>& held : entries) {
        const FloatingNumber& entry = *held;
        // The base size in whole pixels for pictures and labels: size 1 at depth scale 0.5 gives
        // 12. Digits use entry.size alone and don't shrink with depth.
        const float s = float(Trunc(float(Trunc(entry.size * 25.0f)) * DepthScale(services.FindUnit(entry.unitId))));
        const float x = entry.screenAnchor.x + entry.offset.x + entry.jitter[0];
        const float y = entry.screenAnchor.y + entry.offset.y + entry.jitter[1];
        const float depth = entry.screenAnchor.z + entry.offset.z;
        // Such an entry is left undrawn but still ages in Tick.
        if (depth > 1.0f)
            continue;
        canvas.depth = depth;
        if (ShowsPicture(entry)) {
            DrawNumberQuad(canvas, x - 2 * s, y, x + 2 * s, y + 2 * s, PictureOf(entry), entry.colour);
            continue;
        }
        float cx = x - float(entry.totalWidth) * entry.size * 0.5f;
        for (int32_t i = entry.glyphs.Count() - 1; i >= 0; --i) {
            const DigitGlyph& glyph = entry.glyphs[i];
            const float width = float(glyph.width) * entry.size;
            DrawNumberQuad(canvas, cx, y, cx + width, y + float(glyph.height) * entry.size * 0.8f,
                           entry.digitTexture, entry.colour, glyph.left, glyph.top, glyph.right, glyph.bottom);
            cx += width;
        }
        // The label starts right after the last digit, since cx has moved past each one drawn.
        if (entry.showLabel) {
            const float top = y - s / 4;
            DrawNumberQuad(canvas, cx, top, cx + 3 * s, top + 1.5f * s, LabelTexture(entry.kind), entry.colour);
        }
    }
    // Flush comes before the state is popped, so whatever it still draws is drawn without the
    // depth test. The loop has changed canvas.depth, so it is set to 0.5 for what draws next.
    canvas.Flush();
    canvas.depth = 0.5f;
    draw.PopRenderState();
}
