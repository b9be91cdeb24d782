// The 2D pass over the units near the player: what each unit gets drawn and
// where, the title request of a custom rank, and the verification pictures.

#include "OverheadTesting.h"

#include "RankTable.h"
#include "RequestKit.h"

#include <algorithm>
#include <functional>

using loopback::BodyWriter;

namespace {

// Runs the play state's 2D pass against a recording interface and checks the quads it leaves. A
// test places units, changes the look settings in services or the state from GetInGameState(), and
// calls RenderPass(). It then picks quads by texture name with QuadsOf, or by texture and
// horizontal position with Around. SetUp enters the play state before a test writes into it. The
// icon lists are members because services holds their addresses while the passes run, and TearDown
// clears the global rank and entry tables that tests add to.
class OverheadDrawTest : public OverheadFixture {
protected:
    void SetUp() override
    {
        OverheadFixture::SetUp();
        services.overheadLook.healthBar = Texture("hp");
        for (const char* name : { "pk1", "pk2", "pk3", "pk4" })
            pkIcons.Push(Texture(name));
        for (const char* name : { "vip1", "vip2" })
            vipIcons.Push(Texture(name));
        services.overheadLook.pkIcons = &pkIcons;
        services.overheadLook.vipIcons = &vipIcons;
        own = EnterWithOwnUnit(kOwnId);
        // Many tests put their unit at (100, 200), which is 447 away from here and so inside the
        // name distance of 1000 that the base fixture sets.
        own->location = { 500, 400, 10 };
        // The player's own lines are left out unless a test wants them.
        GetInGameState().uiOptionFlags = 1;
    }
    void TearDown() override
    {
        // Ranks and entries live in tables outside the fixture, so a rank 31 or an entry 7 left
        // behind could be found by a later test.
        FreeRankTable();
        FreeEntryTable();
        OverheadFixture::TearDown();
    }

    void Bars(bool enabled, bool attackable, bool others)
    {
        services.overheadLook.hpBarsEnabled = enabled;
        services.overheadLook.hpBarsForAttackable = attackable;
        services.overheadLook.hpBarsForOthers = others;
    }
    // The quads within 60 pixels left and right of the x.
    static std::vector<DrawnQuad> Around(const std::vector<DrawnQuad>& quads, float x, const std::string& texture)
    {
        std::vector<DrawnQuad> found;
        for (const DrawnQuad& quad : QuadsOf(quads, texture)) {
            // A quad has to lie wholly inside the window. Units in one pass therefore stand far
            // enough apart: x 100 covers 40 to 160 and x 300 covers 240 to 360, so a bar from 58
            // to 143 counts for the first unit alone.
            if (quad.left >= x - 60 && quad.right <= x + 60)
                found.push_back(quad);
        }
        return found;
    }
    static float HighestTop(const std::vector<DrawnQuad>& quads)
    {
        // Y grows downwards, so the highest quad has the smallest top. An empty list returns 1e9,
        // far below the view's bottom edge.
        float top = 1e9f;
        for (const DrawnQuad& quad : quads)
            top = std::min(top, quad.top);
        return top;
    }
    RankInfo& AddRank(int32_t id, bool dynamic)
    {
        // The record goes into the global RankInfoList, and the reference lets a caller set more
        // fields on it, such as effect_geom. The name "Hero" is what a plain rank's title line
        // shows.
        RankInfo* rank = NewRecord<RankInfo>();
        rank->id = id;
        rank->is_dynamic = dynamic;
        rank->name = "Hero";
        RankInfoList.append(rank);
        return *rank;
    }

    KArray<KTexture*> pkIcons;
    KArray<KTexture*> vipIcons;
    KUnit* own { nullptr };
};

} // namespace

TEST_F(OverheadDrawTest, AHeadBehindTheFarPlaneGetsNothingNotEvenABar)
{
    Bars(true, true, true);
    Place(20, 100, 200, 10);
    // Height 150 gives a head depth of 1.5, beyond the far plane at 1, while unit 20 at height 10
    // has depth 0.1. Both bar switches are on, so a bar missing here can be put down to the depth.
    Place(21, 300, 200, 150);
    const std::vector<DrawnQuad> quads = RenderPass();
    EXPECT_EQ(Around(quads, 100, "hp").size(), 2u) << "background and fill";
    EXPECT_FALSE(Around(quads, 100, "font").empty());
    EXPECT_TRUE(Around(quads, 300, "hp").empty());
    EXPECT_TRUE(Around(quads, 300, "font").empty());
}

TEST_F(OverheadDrawTest, AViewNotSetUpYetPlacesNoOverheadAnywhere)
{
    Bars(true, true, true);
    Place(20, 100, 200, 10);
    // What the view holds before its first camera: every point projects to 0 / 0.
    client.sceneView.viewProjMatrix = KMatrix {};
    // Under the usual camera this unit has a bar and a name. Dividing 0 by 0 gives NaN, which
    // fails every ordered comparison, so a check that merely rejects depths above 1 would let it
    // through.
    const std::vector<DrawnQuad> quads = RenderPass();
    EXPECT_TRUE(QuadsOf(quads, "hp").empty());
    EXPECT_TRUE(QuadsOf(quads, "font").empty());
}

// Lines stand over every unit within the name distance of the player, an
// NPC's its entry's name and title as a player's its own name; a farther
// unit gets none, and without a distance only units touching the player
// would.
TEST_F(OverheadDrawTest, UnitsWithinTheNameDistanceAreNamedNpcsAsPlayers)
{
    // Place files a name in UnitNameCache only for units with entry 0. Unit 20 is placed with
    // entry 7, so both of its lines have to come from this record.
    EntryInfo& miller = EntryInfoMap.FindOrAdd(7);
    miller.placeholder = false;
    miller.name = "Miller";
    miller.nick_name = "Of the Mill";
    // The player stands at (500, 400, 10): the NPC 50 away, a player 112, another 447.
    Place(20, 450, 400, 10, "", 7);
    Place(21, 550, 300, 10, "Near");
    Place(22, 100, 200, 10, "Far");
    struct Row {
        float distance;
        size_t npcLines, nearLines, farLines;
    };
    // Distance 150 takes in the units at 50 and 112 but not the one at 447, and 1000 takes in all
    // three. The same units serve each row, so the distance alone changes the counts.
    for (const Row& row : { Row { 0, 0, 0, 0 }, Row { 150, 2, 1, 0 }, Row { 1000, 2, 1, 1 } }) {
        services.overheadLook.nameShowDist = row.distance;
        const std::vector<DrawnQuad> quads = RenderPass();
        const auto lines = [&](float x) {
            std::vector<float> tops;
            // Glyphs of one line share their top edge, so the number of different tops is the
            // number of lines, however many letters each has.
            for (const DrawnQuad& quad : Around(quads, x, "font"))
                if (std::find(tops.begin(), tops.end(), quad.top) == tops.end())
                    tops.push_back(quad.top);
            return tops.size();
        };
        EXPECT_EQ(lines(450), row.npcLines) << "the NPC's name and title, at " << row.distance;
        EXPECT_EQ(lines(550), row.nearLines) << row.distance;
        EXPECT_EQ(lines(100), row.farLines) << row.distance;
    }
}

TEST_F(OverheadDrawTest, OnlyAttackableUnitsGetBarsAndTheOthersNamesSitTenPixelsLower)
{
    Bars(true, true, false);
    services.attackable = { 20 };
    Place(20, 100, 200, 10);
    Place(21, 300, 200, 10);
    const std::vector<DrawnQuad> quads = RenderPass();
    const std::vector<DrawnQuad> bar = Around(quads, 100, "hp");
    ASSERT_EQ(bar.size(), 2u);
    // The background comes first and the fill second, so the fill is painted over it. The frame is
    // 85 wide and 10 high, ending at the unit's y of 200.
    EXPECT_EQ(bar[0].left, 58);
    EXPECT_EQ(bar[0].top, 190);
    EXPECT_EQ(bar[0].right, 143);
    EXPECT_EQ(bar[0].bottom, 200);
    EXPECT_EQ(bar[1].left, 61);
    EXPECT_EQ(bar[1].top, 192);
    // The fill's right edge is measured from the frame's left edge, not from the fill's own: 83 x
    // 50 / 100 is 41.5, and 58 + 41.5 is 99.5, expected as 99.
    EXPECT_EQ(bar[1].right, 99) << "half of 83 for half the health";
    EXPECT_EQ(bar[1].bottom, 198);
    EXPECT_TRUE(Around(quads, 300, "hp").empty());
    // Both units have the same name and the same y, so the 10 pixels are the height of the bar
    // that unit 21 lacks.
    EXPECT_EQ(HighestTop(Around(quads, 300, "font")), HighestTop(Around(quads, 100, "font")) + 10);
}

TEST_F(OverheadDrawTest, ThePkIconNeedsStateOneToFourAndLevelTwenty)
{
    struct Row {
        const char* name;
        int32_t state;
        int32_t level;
        const char* icon;
    };
    // The state counts from 1 and picks from the icon list, so state 2 takes the second icon. The
    // rows sit on both sides of each limit: 4 and 5 for the state, 20 and 19 for the level, and 0
    // for no state.
    const Row rows[] = {
        { "state 2 at level 20", 2, 20, "pk2" },
        { "state 4", 4, 30, "pk4" },
        { "state 5", 5, 30, nullptr },
        { "level 19", 2, 19, nullptr },
        { "state 0", 0, 30, nullptr },
    };
    KUnit* unit = Place(20, 100, 200, 10, "Abcd");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        unit->SetInt(IPKState, row.state);
        unit->SetInt(ILevel, row.level);
        const std::vector<DrawnQuad> quads = RenderPass();
        std::vector<std::string> icons;
        for (const DrawnQuad& quad : quads) {
            // Matches a prefix, so a wrong icon of the set is collected as well and fails the
            // comparison below.
            if (quad.texture.rfind("pk", 0) == 0)
                icons.push_back(quad.texture);
        }
        EXPECT_EQ(icons, row.icon ? std::vector<std::string> { row.icon } : std::vector<std::string> {});
        if (row.icon) {
            // Left of the name "Abcd" (36 wide at size 18), as high as a line.
            const DrawnQuad icon = QuadsOf(quads, row.icon)[0];
            // The name is centred on x 100 and runs from 82 to 118. The 18 pixel icon ends where
            // the name begins, which gives 64 to 82.
            EXPECT_EQ(icon.left, 64);
            EXPECT_EQ(icon.right, 82);
            EXPECT_EQ(icon.top, 182);
            EXPECT_EQ(icon.bottom, 200);
        }
    }
}

TEST_F(OverheadDrawTest, ACustomRankTitleWithoutAnEntryIsAskedForOnce)
{
    AddRank(31, true);
    KUnit* unit = Place(20, 100, 200, 10);
    unit->SetInt(ICurRank, 31);
    RenderPass();
    // The request carries the unit id in 32 bits and the rank id in 16. It comes from drawing the
    // unit, without any call by the test.
    EXPECT_EQ(services.sent, (std::vector<loopback::Bytes> { BodyWriter(805).u32(20).u16(31) }));
    RenderPass();
    EXPECT_EQ(services.sent.size(), 1u) << "not while the request is pending";

    // A settled title of the rank is drawn; a plain rank shows its name.
    UnitRankTitle& title = GetInGameState().unitRankTitles.FindOrAdd(20);
    title = { 0, 31, "Brave" };
    // Each character gives one quad, so the count tells which lines were drawn: 4 for "Unit" and 7
    // for "<Brave>" make 11. The sent list is not cleared, so its size staying at 1 shows that no
    // second request went out.
    const size_t glyphs = Around(RenderPass(), 100, "font").size();
    EXPECT_EQ(glyphs, std::string("Unit").size() + std::string("<Brave>").size());
    EXPECT_EQ(services.sent.size(), 1u);
    // A rank that is not dynamic uses the name from its record, so the title settled for rank 31
    // no longer counts: 4 + 6 characters make 10.
    AddRank(32, false);
    unit->SetInt(ICurRank, 32);
    EXPECT_EQ(Around(RenderPass(), 100, "font").size(), std::string("Unit").size() + std::string("<Hero>").size());
}

TEST_F(OverheadDrawTest, ARankWithAnEffectShowsItInsteadOfATitleLine)
{
    AddRank(33, false).effect_geom = Particles("rank glow");
    KUnit* unit = Place(20, 100, 200, 10);
    unit->SetInt(ICurRank, 33);
    // Four glyphs are the name alone, so the title line "<Hero>" was left out in favour of the
    // effect.
    EXPECT_EQ(Around(RenderPass(), 100, "font").size(), std::string("Unit").size());
    ASSERT_NE(unit->rankEffectActor, nullptr);
    EXPECT_EQ(TextureName(unit->rankEffectActor->geom), "rank glow");
    unit->SetInt(ICurRank, 0);
    // The pass creates and removes the effect actor, so a changed rank shows on the unit only
    // after the next pass.
    RenderPass();
    EXPECT_EQ(unit->rankEffectActor, nullptr) << "a unit without a rank loses it";
}

TEST_F(OverheadDrawTest, HiddenBoothAndAnonymousUnitsShowOnlyWhatTheyMay)
{
    Bars(true, true, true);
    InGameState& play = GetInGameState();
    KUnit* booth = Place(20, 100, 200, 10);
    play.booths.Push(BoothInfo { 20, "b", 0 });
    KUnit* hidden = Place(21, 300, 200, 10);
    hidden->_isHide = true;
    KUnit* masked = Place(22, 500, 200, 10);
    masked->SetInt(IPStateFlags, 1 << UPSF_Anonymity);
    masked->SetInt(IForce, 3);
    masked->SetInt(IProfession, 2);
    // The force icon is looked up by the profession, 2, and not by the force, 3.
    services.forceIcons[2] = Texture("force");
    const std::vector<DrawnQuad> quads = RenderPass();
    EXPECT_TRUE(Around(quads, 100, "font").empty());
    EXPECT_TRUE(Around(quads, 100, "hp").empty());
    // A booth gets no lines or bar here, yet the pass still works out its distance from the player
    // and stores it in the booth's record.
    EXPECT_FLOAT_EQ(play.booths[0].distance, std::sqrt(400.0f * 400.0f + 200.0f * 200.0f))
        << "from the player at (500, 400)";
    EXPECT_TRUE(Around(quads, 300, "font").empty());
    EXPECT_TRUE(Around(quads, 300, "hp").empty());
    // Nothing but the bar and the force icon: "3" and the two bytes of the
    // force word are 27 wide at size 18.
    EXPECT_EQ(Around(quads, 500, "hp").size(), 2u);
    EXPECT_TRUE(Around(quads, 500, "font").empty()) << "the marker's font is not the name font";
    // Searched over all quads because the icon ends at 565, past the window of 440 to 560 that
    // Around would use for this unit.
    const std::vector<DrawnQuad> icon = QuadsOf(quads, "force");
    ASSERT_EQ(icon.size(), 1u);
    EXPECT_EQ(icon[0].left, 525);
    EXPECT_EQ(icon[0].right, 565);
    EXPECT_EQ(icon[0].top, 150);
    // The icon's bottom is the top of the health bar, 190. Without a bar the marker sits ten
    // pixels lower, as the force marker row of the untextured squares test expects.
    EXPECT_EQ(icon[0].bottom, 190);
    (void)booth;
}

TEST_F(OverheadDrawTest, TheHoveredUnitIsDrawnInItsColourDoubled)
{
    services.relationColor = { 0.4f, 0.25f, 0.5f, 0.75f };
    KUnit* hovered = Place(20, 100, 200, 10);
    Place(21, 300, 200, 10);
    GetInGameState().hoverUnit = hovered;
    const std::vector<DrawnQuad> quads = RenderPass();
    ASSERT_FALSE(Around(quads, 100, "font").empty());
    ASSERT_FALSE(Around(quads, 300, "font").empty());
    // Doubling (0.4, 0.25, 0.5, 0.75) gives (0.8, 0.5, 1.0, 1.5), and the alpha is held at 1. Both
    // units have the same relation colour, so hovering makes the difference.
    EXPECT_EQ(Around(quads, 100, "font")[0].colour, PackColor({ 0.8f, 0.5f, 1.0f, 1.0f }));
    EXPECT_EQ(Around(quads, 300, "font")[0].colour, PackColor({ 0.4f, 0.25f, 0.5f, 0.75f }));
}

TEST_F(OverheadDrawTest, EffectIconsAlternateRightAndLeftAndSkipHiddenOnesAndUnknownNumbers)
{
    InGameState& play = GetInGameState();
    Place(20, 100, 200, 10);
    UnitVipIconEntry entry;
    entry.unitId = 20;
    entry.icons.Push(UnitVipIcon { 1, 10, 0 });
    // The third value hides this icon. It takes no place either: the next entry is the second one
    // shown and goes left, where counting the hidden one would put it right.
    entry.icons.Push(UnitVipIcon { 2, 10, 1 });
    entry.icons.Push(UnitVipIcon { 2, 10, 0 });
    entry.icons.Push(UnitVipIcon { 0, 10, 0 });
    entry.icons.Push(UnitVipIcon { 9, 10, 0 });
    play.unitVipIcons.Push(entry);
    const std::vector<DrawnQuad> quads = RenderPass();
    // Above the name line (cy 182): centres at y 164; at depth 0.1 the
    // half-size is (10 + 5) x 0.7.
    const std::vector<DrawnQuad> first = QuadsOf(quads, "vip1");
    const std::vector<DrawnQuad> second = QuadsOf(quads, "vip2");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u) << "the hidden one is left out; 0 and 9 name no icon";
    // The first icon is centred 8 to the right, at 108. With a half-size of 10.5 the edges are
    // 97.5 and 118.5, expected as 97 and 118.
    EXPECT_EQ(first[0].left, 97);
    EXPECT_EQ(first[0].right, 118);
    EXPECT_EQ(first[0].top, 153);
    EXPECT_EQ(first[0].bottom, 174);
    EXPECT_EQ(second[0].left, 69) << "number 1 sits left: centre 100 - 12 - 8";
    EXPECT_EQ(second[0].right, 90);
}

TEST_F(OverheadDrawTest, VerificationPicturesAreWrittenOnceAndAnnounced)
{
    InGameState& play = GetInGameState();
    play.validateCodeShown = 1;
    play.validateImagesReady = 1;
    play.pwdOpType = 4;
    play.pwdMsgId = 1113;
    RenderPass();
    EXPECT_EQ(play.validateCodeShown, 0);
    EXPECT_EQ(play.validateImagesReady, 0);
    const std::vector<std::string> announced { std::to_string(CLGE_ValidateCode) + " ()",
                                               std::to_string(CLGE_PwdValidateCode) + " (int 4, int 1113)" };
    EXPECT_EQ(services.trace, announced);
    services.trace.clear();
    // The first pass cleared both flags, so this one has nothing left to announce.
    RenderPass();
    EXPECT_TRUE(services.trace.empty());

    // Without a player unit nothing is drawn and nothing is written.
    play.validateCodeShown = 1;
    play.playerUnit = nullptr;
    Place(20, 100, 200, 10);
    EXPECT_TRUE(RenderPass().empty());
    // The flag stays set, so the pictures are still waiting for a pass that has a player unit.
    EXPECT_EQ(play.validateCodeShown, 1);
}

TEST_F(OverheadDrawTest, AGlyphIsCutToTheTextureAndTheStripAndNeedsItsPixels)
{
    struct Row {
        const char* name;
        uint32_t width;
        uint32_t height;
        int32_t pixelCount;
        int32_t textureWidth;
        bool written;
        int32_t keptWidth;
        int32_t keptRows;
    };
    // The pixel count is held against the full size and not the cut one: 100 x 2 needs all 200
    // pixels although 64 columns are kept. In 32 bits the huge size would multiply to 1, which 4
    // pixels would satisfy. Width and rows are reported cut even when nothing is written.
    const Row rows[] = {
        { "fits", 4, 3, 12, 64, true, 4, 3 },
        { "wider than the texture", 100, 2, 200, 64, true, 64, 2 },
        { "taller than the strip", 2, 30, 60, 64, true, 2, 20 },
        { "fewer pixels than its size", 4, 3, 11, 64, false, 4, 3 },
        { "a huge size from the wire", 0xFFFFFFFFu, 0xFFFFFFFFu, 4, 64, false, 64, 20 },
        { "empty", 0, 5, 0, 64, false, 0, 5 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ValidateCodeImage image;
        image.width = row.width;
        image.height = row.height;
        // Each pixel's value is its own index, so a copied pixel tells where it came from. For the
        // wide glyph, the second kept row starts at index 64 of the output and must hold 100.
        for (int32_t i = 0; i < row.pixelCount; ++i)
            image.pixels.Push(uint32_t(i));
        std::vector<uint32_t> pixels;
        int32_t width = -1;
        // This hides the table of the same name inside the body. The loop has already bound its
        // range, so the iteration is not affected.
        int32_t rows = -1;
        EXPECT_EQ(ClipValidateGlyph(image, row.textureWidth, pixels, width, rows), row.written);
        EXPECT_EQ(width, row.keptWidth);
        EXPECT_EQ(rows, row.keptRows);
        if (!row.written)
            continue;
        ASSERT_EQ(pixels.size(), size_t(width) * size_t(rows));
        // Each kept row starts where the glyph's row starts.
        EXPECT_EQ(pixels[size_t(width) * size_t(rows - 1)], uint32_t(row.width) * uint32_t(rows - 1));
    }
}

TEST_F(OverheadDrawTest, TheGuildLineShowsTheMemberTitleTheGuildIconAndTheAllianceMark)
{
    KArray<KTexture*> guildIcons;
    KArray<KTexture*> guildUnions;
    for (const char* name : { "guild0", "guild1" })
        guildIcons.Push(Texture(name));
    for (const char* name : { "ally", "enemy" })
        guildUnions.Push(Texture(name));
    services.overheadLook.guildIcons = &guildIcons;
    services.overheadLook.guildUnions = &guildUnions;
    InGameState& play = GetInGameState();
    GuildCacheEntry& dawn = play.guildInfoCache.FindOrAdd(77);
    dawn.guildName = "Dawn";
    // This value is the index into guildIcons, so "guild1" is expected and "guild0" must not
    // appear.
    dawn.valueA = 1;
    KUnit* unit = Place(20, 100, 200, 10, "Abcd");
    unit->SetInt(IGuildGUID, 77);

    struct Row {
        const char* name;
        std::function<void(InGameState&)> setup;
        // Left edges of the guild icon and of the alliance mark (-1: none).
        float iconLeft;
        const char* mark;
    };
    // The member is found by the unit's name, "Abcd", and the relation entry by the guild's name,
    // "Dawn", as these are the only keys set here.
    GuildMemberInfo elder;
    elder.name = "Abcd";
    elder.title = "Elder";
    GuildRelationEntry dawnEntry;
    dawnEntry.name = "Dawn";
    // The mark does not count towards the centring: rows with a mark keep the icon at 64 and put
    // the mark at 46 to 64. The player's own guild carries over from row to row, so the last row
    // sets it back to 0 itself.
    const Row rows[] = {
        // "[Dawn]" is 54 wide at size 18: half of 54 + 18 is 36.
        { "no member entry", [](InGameState&) {}, 64, nullptr },
        // "[Dawn][Elder]" is 117 wide: half of 117 + 18 is 67.
        { "a member with a title", [&](InGameState& p) { p.guildMembers.Push(elder); }, 33, nullptr },
        { "an enemy guild, the player in a guild",
          [&](InGameState& p) {
              own->SetInt(IGuildGUID, 5);
              p.guildEnemies.Push(dawnEntry);
          },
          64, "enemy" },
        { "an allied guild",
          [&](InGameState& p) {
              own->SetInt(IGuildGUID, 5);
              p.guildAllies.Push(dawnEntry);
          },
          64, "ally" },
        { "an allied guild but the player in none",
          [&](InGameState& p) {
              own->SetInt(IGuildGUID, 0);
              p.guildAllies.Push(dawnEntry);
          },
          64, nullptr },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        play.guildMembers.Empty();
        play.guildAllies.Empty();
        play.guildEnemies.Empty();
        row.setup(play);
        const std::vector<DrawnQuad> quads = RenderPass();
        const std::vector<DrawnQuad> icon = QuadsOf(quads, "guild1");
        ASSERT_EQ(icon.size(), 1u);
        EXPECT_EQ(icon[0].left, row.iconLeft);
        EXPECT_EQ(icon[0].right, row.iconLeft + 18);
        EXPECT_TRUE(QuadsOf(quads, "guild0").empty());
        for (const char* mark : { "ally", "enemy" }) {
            const std::vector<DrawnQuad> drawn = QuadsOf(quads, mark);
            // The null test has to come first, because comparing a std::string with a null
            // character pointer is undefined.
            if (row.mark && std::string(mark) == row.mark) {
                ASSERT_EQ(drawn.size(), 1u);
                EXPECT_EQ(drawn[0].left, row.iconLeft - 18);
                EXPECT_EQ(drawn[0].right, row.iconLeft);
            } else {
                EXPECT_TRUE(drawn.empty()) << mark;
            }
        }
    }
    own->SetInt(IGuildGUID, 0);
}

// The guild icon of an index outside the list, the force marker of a
// profession without a record and the pet-for-sale flash without its
// texture keep their squares, drawn untextured.
TEST_F(OverheadDrawTest, SquaresWhoseTextureIsMissingAreDrawnUntextured)
{
    KArray<KTexture*> guildIcons;
    guildIcons.Push(Texture("guild0"));
    services.overheadLook.guildIcons = &guildIcons;
    InGameState& play = GetInGameState();
    GuildCacheEntry& dawn = play.guildInfoCache.FindOrAdd(77);
    dawn.guildName = "Dawn";
    // The list holds one icon, so index 4 is outside it. The check for "guild0" further down shows
    // that the index is not clamped to an icon that exists.
    dawn.valueA = 4;

    struct Row {
        const char* name;
        std::function<void(KUnit&)> setup;
        KRect square;
    };
    // The guild square sits one line of 18 above the name, which starts at 182. The sale name
    // takes 186 to 200, so its flash covers 172 to 186, centred on x 100.
    const Row rows[] = {
        // "[Dawn]" is 54 wide: half of 54 + 18 is 36, over the name's line.
        { "a guild icon index outside the list", [](KUnit& u) { u.SetInt(IGuildGUID, 77); }, { 64, 164, 82, 182 } },
        { "a force marker without a record",
          [](KUnit& u) {
              u.SetInt(IPStateFlags, 1 << UPSF_Anonymity);
              u.SetInt(IForce, 3);
              u.SetInt(IProfession, 9);
          },
          { 125, 160, 165, 200 } },
        // A pet's sale name is 14 high: the flash is a 14 square over it.
        { "a pet for sale without its flash",
          [](KUnit& u) {
              u.SetInt(ICurPetOwnerGUID, 3);
              u.SetInt(INPCFlags0, 1 << NPCPetOnSell);
          },
          { 93, 172, 107, 186 } },
    };
    uint32_t id = 20;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new unit under a new id, and the old one is removed at the end, so flags
        // set by one row cannot add a second square to the next.
        KUnit* unit = Place(id, 100, 200, 10, "Abcd");
        row.setup(*unit);
        const std::vector<DrawnQuad> quads = RenderPass();
        const std::vector<DrawnQuad> squares = QuadsOf(quads, "none");
        ASSERT_EQ(squares.size(), 1u);
        EXPECT_EQ(squares[0].left, float(row.square.left));
        EXPECT_EQ(squares[0].top, float(row.square.top));
        EXPECT_EQ(squares[0].right, float(row.square.right));
        EXPECT_EQ(squares[0].bottom, float(row.square.bottom));
        EXPECT_TRUE(QuadsOf(quads, "guild0").empty());
        services.RemoveUnit(unit);
        ++id;
    }
}
