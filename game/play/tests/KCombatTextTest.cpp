// The floating combat numbers: the digits of an amount, where they are
// drawn, the critical hit's growth and fade, and when entries are made and
// dropped.

#include "OverheadTesting.h"

#include <cmath>

namespace {

// Unit 20 is placed at screen point 200, 300, and the expected quads below are measured from that
// anchor. Both units exist before a test body runs, so a test can add numbers straight away.
class CombatTextTest : public OverheadFixture {
protected:
    void SetUp() override
    {
        OverheadFixture::SetUp();
        digits = Texture("digits");
        // Each kind of number or picture gets a texture with its own name, so a test can pick its
        // quads out of a whole render pass by name.
        services.numberTextures[PlayNumberTexture::Damage] = digits;
        services.numberTextures[PlayNumberTexture::Critical] = Texture("critical");
        services.numberTextures[PlayNumberTexture::Miss] = Texture("miss");
        services.numberTextures[PlayNumberTexture::OthersMiss] = Texture("others miss");
        services.numberTextures[PlayNumberTexture::Immune] = Texture("immune");
        services.numberTextures[PlayNumberTexture::Experience] = Texture("experience digits");
        services.numberTextures[PlayNumberTexture::ExperienceLabel] = Texture("experience label");
        own = EnterWithOwnUnit(kOwnId);
        // Add makes no entry for a unit that was not drawn this frame, so the own unit has to be
        // marked as drawn before any number is added.
        own->renderedThisFrame = 1;
        other = Place(20, 200, 300, 10);
    }

    KCombatText& Numbers() { return GetInGameState().combatText; }
    // The last entry, without its random sideways offset.
    FloatingNumber& Last()
    {
        // There must be at least one entry. The jitter is cleared on the entry itself, so this has
        // to be called after Add and before RenderPass, or the drawn edges vary from run to run.
        FloatingNumber& entry = *Numbers().Entries().back();
        entry.jitter[0] = entry.jitter[1] = 0;
        return entry;
    }

    KTexture* digits { nullptr };
    KUnit* own { nullptr };
    KUnit* other { nullptr };
};

} // namespace

TEST_F(CombatTextTest, TheDigitsOfAnAmountRunFromTheLeastSignificantAndTheLeadingWidthIsLeftOut)
{
    // The glyph table is static and has to be filled before glyphs are read from it.
    KCombatText::InitDigits();
    struct Row {
        const char* name;
        float amount;
        std::vector<int32_t> widths;
        int32_t totalWidth;
    };
    // For 1234 the glyphs come as 4, 3, 2, 1 with widths 24, 22, 22, 10, and the total is 24 + 22
    // + 22 = 68 without the leading 10. A single digit is its own leading digit, so its total is
    // 0. Converting NaN or a float beyond the integer's range is undefined in C++, which is why
    // those amounts have rows of their own.
    const Row rows[] = {
        { "1234", 1234, { 24, 22, 22, 10 }, 68 },
        { "7", 7, { 24 }, 0 },
        { "9.99 is truncated", 9.99f, { 22 }, 0 },
        { "0", 0, { 24 }, 0 },
        { "10", 10, { 24, 10 }, 24 },
        { "a negative amount shows 0", -5, { 24 }, 0 },
        { "beyond 32 bits shows 0", 1e12f, { 24 }, 0 },
        { "not a number shows 0", std::nanf(""), { 24 }, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KArray<DigitGlyph> glyphs;
        // Starting at -1 shows that both outputs are written, even for amounts that come out as 0.
        int32_t count = -1;
        int32_t total = -1;
        BuildAmountDigits(row.amount, glyphs, count, total);
        std::vector<int32_t> widths;
        for (const DigitGlyph& glyph : glyphs)
            widths.push_back(glyph.width);
        EXPECT_EQ(widths, row.widths);
        EXPECT_EQ(count, int32_t(row.widths.size()));
        EXPECT_EQ(total, row.totalWidth);
    }
    // The texture is 256 by 64: the 1 spans 31 to 41 across, which is the width of 10 seen above,
    // and 20 to 53 down, which is the height of 33.
    const DigitGlyph& one = KCombatText::Digits()[1];
    EXPECT_EQ(one.height, 33);
    EXPECT_FLOAT_EQ(one.left, 31.0f / 256);
    EXPECT_FLOAT_EQ(one.right, 41.0f / 256);
    EXPECT_FLOAT_EQ(one.top, 20.0f / 64);
    EXPECT_FLOAT_EQ(one.bottom, 53.0f / 64);
}

TEST_F(CombatTextTest, AnAmountIsDrawnLeftToRightFromHalfItsWidthLeftOfTheAnchor)
{
    Numbers().Add(kOwnId, 20, FNT_Number, 1234, digits, 0);
    ASSERT_EQ(Numbers().Entries().size(), 1u);
    Last();
    std::vector<DrawnQuad> quads = QuadsOf(RenderPass(), "digits");
    ASSERT_EQ(quads.size(), 4u);
    // The number starts at 200 - 68 / 2 = 166, and each digit then moves on by its own width: 10,
    // 22, 22, 24. The widths are drawn unscaled, while the height of 33 x 0.8 = 26.4 is cut to 26.
    const float lefts[] = { 166, 176, 198, 220 };
    const float rights[] = { 176, 198, 220, 244 };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(quads[i].left, lefts[i]) << i;
        EXPECT_EQ(quads[i].right, rights[i]) << i;
        EXPECT_EQ(quads[i].top, 300);
        EXPECT_EQ(quads[i].bottom, 326) << "33 x 0.8 high";
        EXPECT_FLOAT_EQ(quads[i].depth, 0.1f);
    }
    EXPECT_FLOAT_EQ(quads[0].u0, 31.0f / 256) << "the leading 1 first";

    // Without this the four digits of 1234 would be drawn again and the count of one quad below
    // would fail. With a total width of 0, the 7 starts right at the anchor.
    Numbers().Clear();
    Numbers().Add(kOwnId, 20, FNT_Number, 7, digits, 0);
    Last();
    quads = QuadsOf(RenderPass(), "digits");
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].left, 200);
    EXPECT_EQ(quads[0].right, 224);
}

TEST_F(CombatTextTest, PicturesAndLabelsTakeTheirTexturesAndPlaces)
{
    // The order of the two ids picks the miss picture: 20 before the own id gives one, the own id
    // before 20 gives the other. This entry is never drawn, so its jitter can stay.
    Numbers().Add(20, kOwnId, FNT_Miss, 0, digits, 0);
    Numbers().Add(kOwnId, 20, FNT_Miss, 0, digits, 0);
    Last();
    Numbers().Add(kOwnId, 20, FNT_Number, 0, digits, FNK_Immune);
    Last();
    ASSERT_EQ(Numbers().Entries().size(), 3u);
    EXPECT_EQ(TextureName(Numbers().Entries()[0]->missTexture), "miss") << "the player missed";
    EXPECT_EQ(TextureName(Numbers().Entries()[1]->missTexture), "others miss");
    Numbers().Clear();

    Numbers().Add(kOwnId, 20, FNT_Number, 0, digits, FNK_Immune);
    Last();
    // Size 25 at depth 0.1: the picture spans 2 x 25 either side.
    std::vector<DrawnQuad> quads = RenderPass();
    ASSERT_EQ(QuadsOf(quads, "immune").size(), 1u);
    const DrawnQuad immune = QuadsOf(quads, "immune")[0];
    EXPECT_EQ(immune.left, 150);
    EXPECT_EQ(immune.right, 250);
    EXPECT_EQ(immune.top, 300);
    EXPECT_EQ(immune.bottom, 350);
    EXPECT_TRUE(QuadsOf(quads, "digits").empty());
    Numbers().Clear();

    Numbers().AddUnitValue(20, 5, FNK_Experience);
    FloatingNumber& gain = Last();
    // With no velocity the expected edges depend on the anchor alone.
    gain.velocity = {};
    quads = RenderPass();
    ASSERT_EQ(QuadsOf(quads, "experience digits").size(), 1u);
    ASSERT_EQ(QuadsOf(quads, "experience label").size(), 1u);
    const DrawnQuad label = QuadsOf(quads, "experience label")[0];
    // One digit has a total width of 0, so it starts at 200, and the label follows at 200 + 19 =
    // 219.
    EXPECT_EQ(label.left, 219) << "behind the digit 5 (19 wide)";
    EXPECT_EQ(label.right, 294);
    EXPECT_EQ(label.top, 293);
    EXPECT_EQ(label.bottom, 331);
}

TEST_F(CombatTextTest, ACriticalGrowsFromNothingToTwoSettlesAtOneAndAHalfAndFadesAtTheEnd)
{
    // The digits texture is passed in here too, but a critical replaces it with its own, as the
    // check of digitTexture shows.
    Numbers().Add(kOwnId, 20, FNT_Critical, 88, digits, 0);
    ASSERT_EQ(Numbers().Entries().size(), 1u);
    // This reference is read across many ticks, so it holds only while the entry lives. After the
    // last tick the test looks at the list instead.
    const FloatingNumber& entry = *Numbers().Entries()[0];
    EXPECT_EQ(entry.size, 0);
    EXPECT_EQ(entry.colour.a, 0);
    EXPECT_EQ(TextureName(entry.digitTexture), "critical");

    float peak = 0;
    float elapsed = 0;
    const float dt = 0.01f;
    // The time limit ends the loop if the entry never reaches stage 2. The peak is compared
    // exactly, so growth has to stop on 2 and not step past it.
    while (entry.stage < 2 && elapsed < 1.0f) {
        Numbers().Tick(dt);
        elapsed += dt;
        peak = std::max(peak, entry.size);
        if (entry.stage == 1) {
            EXPECT_EQ(entry.colour.a, 1.0f);
        }
    }
    EXPECT_EQ(peak, 2.0f);
    EXPECT_EQ(entry.size, 1.5f);
    EXPECT_EQ(entry.stage, 2);
    EXPECT_EQ(entry.colour.a, 1.0f);

    // Full until the last 0.8 s, then fading, then gone after 2 s.
    while (entry.lifetime - dt >= 0.8f) {
        Numbers().Tick(dt);
        EXPECT_EQ(entry.colour.a, 1.0f);
    }
    Numbers().Tick(0.05f);
    EXPECT_LT(entry.colour.a, 1.0f);
    EXPECT_EQ(entry.size, 1.5f);
    Numbers().Tick(1.0f);
    EXPECT_EQ(Numbers().Entries().size(), 0u);
}

TEST_F(CombatTextTest, ANormalNumberRisesAndFadesOverItsLastEightTenths)
{
    Numbers().Add(kOwnId, 20, FNT_Number, 3, digits, 0);
    const FloatingNumber& entry = *Numbers().Entries()[0];
    Numbers().Tick(1.0f);
    // Screen y grows downwards, so -48 after one second is a rise.
    EXPECT_FLOAT_EQ(entry.offset.y, -48.0f);
    EXPECT_EQ(entry.colour.a, 1.0f);
    // 0.4 s at 1.25 a second leaves 0.5, and a further 0.39 s takes 0.4875 and leaves 0.0125.
    // After 1.79 s the entry therefore still exists, just short of being fully faded.
    Numbers().Tick(0.4f);
    EXPECT_NEAR(entry.colour.a, 0.5f, 1e-5f) << "1.25 a second";
    Numbers().Tick(0.39f);
    ASSERT_EQ(Numbers().Entries().size(), 1u);
    EXPECT_NEAR(entry.colour.a, 0.0125f, 1e-5f);
}

TEST_F(CombatTextTest, NothingIsAddedForUnitsNotDrawnOrMissingAndEntriesGoWithTheirUnit)
{
    // Unit 20 is not drawn, so Add refuses it in either position. Unit 99 does not exist, which
    // AddUnitValue refuses as well.
    other->renderedThisFrame = 0;
    Numbers().Add(kOwnId, 20, FNT_Number, 3, digits, 0);
    Numbers().Add(20, kOwnId, FNT_Number, 3, digits, 0);
    Numbers().Add(kOwnId, 99, FNT_Number, 3, digits, 0);
    EXPECT_TRUE(Numbers().Entries().empty());
    Numbers().AddUnitValue(99, 3, FNK_Experience);
    EXPECT_TRUE(Numbers().Entries().empty());
    Numbers().AddUnitValue(20, 3, FNK_Score);
    EXPECT_EQ(Numbers().Entries().size(), 1u) << "a gain needs no drawing";

    other->renderedThisFrame = 1;
    Numbers().Add(kOwnId, kOwnId, FNT_Number, 3, digits, 0);
    ASSERT_EQ(Numbers().Entries().size(), 2u);
    // Two entries exist by now, one for each unit. The removed unit's entry is gone after the next
    // tick, while the own unit's stays.
    services.RemoveUnit(other);
    Numbers().Tick(0.01f);
    ASSERT_EQ(Numbers().Entries().size(), 1u);
    EXPECT_EQ(Numbers().Entries()[0]->unitId, kOwnId);

    // Entering play starts without numbers.
    GetInGameState().Enter();
    EXPECT_TRUE(Numbers().Entries().empty());
}

TEST_F(CombatTextTest, AnEntryBehindTheFarPlaneIsNotDrawn)
{
    Numbers().Add(kOwnId, 20, FNT_Number, 3, digits, 0);
    // Added to the depth of 0.1 the number otherwise has, this gives 1.05, past the far plane at
    // 1.
    Last().offset.z = 0.95f;
    EXPECT_TRUE(QuadsOf(RenderPass(), "digits").empty());
}
