// The play state's 2D pass: over every unit near the player its health bar,
// name and icons, titles, guild and troop lines and effect icons (anonymous
// units only a bar and their force marker), then the floating combat
// numbers, then any verification picture waiting for its texture.

#include "InGameState.h"

#include "GuildWire.h"

#include "CatapultTables.h"
#include "EntryTable.h"
#include "FaceAndGrowthTables.h"
#include "KCanvas.h"
#include "KClient.h"
#include "KD3DFixedRenderInterface.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KMath.h"
#include "KObjectManager.h"
#include "KRenderDevice.h"
#include "KTexture.h"
#include "KUnit.h"
#include "PlayServices.h"
#include "RankTable.h"
#include "Raise.h"
#include "RequestKit.h"
#include "UnitDispTable.h"
#include "UnitNames.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Text heights handed to the measuring call; they set the width and line step that the layout
// works with, while the font drawn is chosen separately.
constexpr int32_t kOverheadTextSize = 18;
constexpr int32_t kPetForSaleTextSize = 14;
constexpr int32_t kForceMarkerFont = 8;
// Forces run from 1 to this number; it is also the length of the colour table in ForceColour, so
// the two have to change together.
constexpr int32_t kFarthestForce = 8;
// These three are masks tested directly against uiOptionFlags, unlike the UPSF and NPC flags,
// which are bit positions passed to HasBit.
constexpr uint32_t kHideOwnOverhead = 1u << 0;
constexpr uint32_t kHideOtherPlayersOverhead = 1u << 1;
constexpr uint32_t kHideNpcOverhead = 1u << 2;
constexpr int32_t kPkLevel = 20;
// PK states 1 to 4 pick entries 0 to 3 of the PK icon list; state 0 and anything above 4 show no
// icon.
constexpr int32_t kLastPkState = 4;
constexpr KColor kForSaleGreen { 0, 1, 0, 1 };
constexpr KColor kTroopBlue { 0, 0, 1, 1 };
constexpr KColor kTroopRed { 1, 0, 0, 1 };
// The GBK bytes of "攻击%d%%" and "%d队".
constexpr const char kCatapultAttackFormat[] = "\xB9\xA5\xBB\xF7%d%%";
constexpr const char kForceMarkerFormat[] = "%d\xB6\xD3";
// Handed to the render device again at the end of each rendered frame.
constexpr uint32_t kFrameLoadBudget = 32768;
// The verification pictures: glyphs 16 pixels apart in a strip 20 rows high.
constexpr int32_t kValidateGlyphStep = 16;
constexpr int32_t kValidateRows = 20;
constexpr int32_t kValidateDefaultWidth = 64;

KClient* OverheadClient()
{
    return TheEngine ? TheEngine->client : nullptr;
}

// Gives null for a missing list and for an index outside it. Callers with numbers counted from 1
// subtract 1 first, so a 0 becomes -1 and also ends up as no icon.
KTexture* ListIcon(const KArray<KTexture*>* list, int32_t index)
{
    if (!list || index < 0 || index >= list->Count())
        return nullptr;
    return (*list)[index];
}

// Takes a bit position, not a mask: flags 8 with bit 3 is true. The cast to unsigned keeps the
// shift well defined in meaning when the top bit is set.
bool HasBit(int32_t flags, int32_t bit)
{
    return (uint32_t(flags) >> bit) & 1u;
}

struct TextSize {
    int32_t w { 0 };
    int32_t h { 0 };
};

TextSize MeasureOverhead(const char* text, int32_t size = kOverheadTextSize)
{
    TextSize measured;
    KCanvas::MeasureTextHeight(text, size, measured.w, measured.h);
    return measured;
}

// What one unit's lines share while they are drawn.
struct OverheadPen {
    // Both references are borrowed, so a pen must not outlive the canvas and look it was made
    // with; DrawUnitOverhead makes a new one for each unit.
    KCanvas& canvas;
    const PlayOverheadLook& look;
    // The projected point above the unit's head, which stays fixed: x is the centre of the lines,
    // and y is where cy starts.
    float x { 0 };
    float y { 0 };
    // The line position; moves up as lines are added.
    float cy { 0 };

    void Text(const char* text, float left, float top, const KColor& colour, int32_t font) const
    {
        canvas.DrawTextStyled(text, left, int32_t(top), font, colour, colour, 0, false, 1.0f, nullptr);
    }
    void Text(const char* text, float left, float top, const KColor& colour) const
    {
        Text(text, left, top, colour, look.unitNameFont);
    }
    // A centred line above the current one.
    TextSize Line(const char* text, const KColor& colour, int32_t size = kOverheadTextSize)
    {
        // The line is moved up by its own height before drawing, so cy ends as the top of the new
        // text. With cy 200, x 400 and text measuring 60 by 18, cy becomes 182 and the text starts
        // at 370. The size returned lets the caller place icons beside the line.
        const TextSize measured = MeasureOverhead(text, size);
        cy -= float(measured.h);
        Text(text, x - float(measured.w) / 2, cy, colour);
        return measured;
    }
    // The square is drawn also without a texture, untextured (the guild
    // icon of an index outside the list, a force marker without a record).
    void Icon(const KRect& rect, KTexture* texture, int32_t blend, const KRect* texels = nullptr) const
    {
        if (texels)
            canvas.DrawTexture(rect, texture, *texels, kOpaqueWhite, blend, false, false);
        else
            canvas.DrawTile(rect, texture, kOpaqueWhite, 0, 0, 1, 1, blend, false, false);
    }
    // List entries that the configuration does not name are left out.
    void ListedIcon(const KRect& rect, KTexture* texture, int32_t blend, const KRect* texels = nullptr) const
    {
        if (texture)
            Icon(rect, texture, blend, texels);
    }
    void AnimatedIcon(const KRect& rect, KTexture* texture) const
    {
        canvas.DrawAnimatedTile(rect, texture, kOpaqueWhite, 0, false, false);
    }
};

// hpBarsEnabled is the master switch; the other two settings choose separately for units the
// player can attack and for the rest.
bool ShowsHealthBar(const PlayOverheadLook& look, bool canAttack)
{
    return look.hpBarsEnabled && (canAttack ? look.hpBarsForAttackable : look.hpBarsForOthers);
}

void DrawHealthBar(OverheadPen& pen, const KUnit& unit, bool canAttack)
{
    if (!ShowsHealthBar(pen.look, canAttack))
        return;
    // A unit in catapult form shows the catapult's hit points instead of its own.
    const bool catapult = HasBit(unit.GetInt(IPStateFlags), UPSF_Catapult);
    const float ratio = catapult ? unit.GetFloat(FCatapultHP) / unit.GetFloat(FCatapultHPMax_C)
                                 : unit.GetFloat(FHP) / unit.GetFloat(FHPMax_C);
    // The bar's top lies 10 above the starting point and becomes the new line position, so the
    // name lands above it. Without a bar cy is left alone and the name sits 10 lower.
    pen.cy = pen.y - 10;
    const int32_t by = int32_t(pen.cy);
    const int32_t left = int32_t(pen.x) - 42;
    KTexture* texture = pen.look.healthBar;
    const KRect background { 126, 665, 211, 675 };
    pen.canvas.DrawTexture({ int32_t(pen.x - 42), by, left + 85, by + 10 }, texture, background, kOpaqueWhite, 1,
                           false, false);
    // Attackable units take the upper of two fill strips in the same texture, other units the
    // lower one.
    const KRect fill = canAttack ? KRect { 221, 667, 296, 673 } : KRect { 221, 687, 296, 693 };
    // Only the right edge follows the ratio; the source strip stays whole and is squeezed into the
    // space. With x 400 the left edge is 361, and the right edge is 441 at full health and 399 at
    // half, inside a background that runs from 358 to 443.
    pen.canvas.DrawTexture({ int32_t(pen.x - 42 + 3), int32_t(pen.cy + 2), int32_t(float(left) + 83 * ratio), by + 8 },
                           texture, fill, kOpaqueWhite, 1, false, false);
}

// The key under which both the display name and the title of a unit are looked up.
UnitNameKey NameKeyOf(const KUnit& unit)
{
    return { unit.unitId, unit.GetInt(IEntry), unit.GetInt(INPCFlags1) };
}

// Every shown entry of an icon list, numbered afresh from 0: even numbers
// to the right of the centre, odd ones to the left.
struct VipIconDraw {
    // Counted from 1 in the icon list; 0 draws nothing.
    int32_t icon { 0 };
    // Sets both the size of the icon and the spacing between neighbours.
    int32_t baseSize { 0 };
};

// Places the icons around pen.x without moving pen.cy. For size 20 and factor 1 the half side is
// 25, so the square is 50 wide; icon 0 is centred at x + 8, icon 2 at x + 24 + 8 and icon 1 at x -
// 24 - 8. The size factor scales the squares but not their spacing.
void DrawVipIcons(OverheadPen& pen, const std::vector<VipIconDraw>& icons, float sizeFactor)
{
    int32_t n = 0;
    for (const VipIconDraw& shown : icons) {
        const float s = float(shown.baseSize + 5) * sizeFactor;
        float centreX;
        if (n % 2 == 0)
            centreX = pen.x + float((n / 2) * shown.baseSize * 12 / 10) + 8;
        else
            centreX = pen.x - float(n * shown.baseSize * 12 / 10) - 8;
        const float centreY = pen.cy - 18;
        const KRect texels { 0, 0, 32, 32 };
        pen.ListedIcon({ int32_t(centreX - s), int32_t(centreY - s), int32_t(centreX + s), int32_t(centreY + s) },
                       ListIcon(pen.look.vipIcons, shown.icon - 1), 1, &texels);
        // Counted also when the texture is missing, so an unknown icon leaves a gap and the others
        // keep their places.
        ++n;
    }
}

// The force must be 1 to 8, since the table is indexed without a check; DrawAnonymous tests the
// range first.
KColor ForceColour(int32_t force)
{
    static const KColor colours[kFarthestForce] = {
        { 0.99f, 0.64f, 0.22f, 1 }, { 0.99f, 1.0f, 0.1f, 1 },  { 0.68f, 0.91f, 0.1f, 1 }, { 0.1f, 0.89f, 0.99f, 1 },
        { 0.2f, 0.57f, 1.0f, 1 },   { 0.71f, 0.21f, 1.0f, 1 }, { 0.99f, 0.22f, 0.86f, 1 }, { 0.53f, 0.2f, 0.88f, 1 },
    };
    return colours[force - 1];
}

// The bar comes first because it may move pen.cy, from which the marker is placed. A force outside
// 1 to 8 leaves the unit with the bar alone.
void DrawAnonymous(OverheadPen& pen, const KUnit& unit, bool canAttack)
{
    DrawHealthBar(pen, unit, canAttack);
    const int32_t force = unit.GetInt(IForce);
    if (force < 1 || force > kFarthestForce)
        return;
    char text[32];
    snprintf(text, sizeof text, kForceMarkerFormat, force);
    const TextSize measured = MeasureOverhead(text);
    KTexture* icon = CurrentPlayServices().ForceMarkerIcon(unit.GetInt(IProfession));
    const float halfWidth = float(measured.w) / 2;
    // A square 40 pixels wide, starting 12 to the right of the text's half width: with x 400 and
    // text 40 wide it covers 432 to 472, and its lower edge is the current line position.
    pen.Icon({ int32_t(pen.x + halfWidth + 12), int32_t(pen.cy - 40), int32_t(float(int32_t(pen.x)) + halfWidth + 52),
               int32_t(pen.cy) },
             icon, 1);
    pen.cy -= 32;
    // The text is shifted 24 to the left to balance the icon on its right, and its top ends 38
    // above the position the icon was placed from.
    pen.Text(text, pen.x - halfWidth - 24, pen.cy - 6, ForceColour(force), kForceMarkerFont);
}

// The 3D distance between two points.
float PointDistance(const KVector& a, const KVector& b)
{
    const KVector d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Far units draw their effect icons smaller, down to 0.4.
float IconSizeFactor(const KClient& client, const KVector& location)
{
    // The factor comes from the projected depth times 5: a depth of 0.1 gives 0.5 and so 0.7, 0.04
    // or less gives the lower limit 0.4, and anything above 0.18 gives 1. A w of 0 cannot be
    // divided by and counts as full size.
    const KProjected p = client.sceneView.Project(location);
    if (p.w == 0)
        return 1.0f;
    const float k = std::fabs(p.z / p.w) * 5;
    if (k > 0.9f)
        return 1.0f;
    return std::max(k + 0.2f, 0.4f);
}

// A display id without a record falls back to record 0, and without that one to height 0, which
// puts the overhead at the unit's own location.
float DisplayHeight(const KUnit& unit)
{
    const UnitDispInfo* display = FindUnitDispInfo(unit.GetInt(IDisplayID));
    if (!display)
        display = FindUnitDispInfo(0);
    return display ? display->height : 0.0f;
}

} // namespace

// Cuts a glyph to the texture's width and the strip's 20 rows and copies what remains, row after
// row, into pixels. A 20 by 24 glyph for a 64 wide texture gives width 20 and rows 20, hence 400
// pixels. On false pixels is empty, and width and rows should not be used for an upload.
bool ClipValidateGlyph(const ValidateCodeImage& image, int32_t textureWidth, std::vector<uint32_t>& pixels,
                       int32_t& width, int32_t& rows)
{
    pixels.clear();
    // A negative texture width counts as 0, which makes the call return false below.
    width = int32_t(std::min<uint32_t>(image.width, uint32_t(std::max(textureWidth, 0))));
    rows = int32_t(std::min<uint32_t>(image.height, uint32_t(kValidateRows)));
    // Pixels the record does not hold are not read.
    const uint64_t held = uint64_t(image.pixels.Count());
    // The full image width is counted, since each source row is stored whole even when only part
    // of it is copied. The product is taken in 64 bits so that a huge width cannot wrap round and
    // pass the test.
    if (width <= 0 || rows <= 0 || uint64_t(image.width) * uint64_t(rows) > held)
        return false;
    pixels.reserve(size_t(width) * size_t(rows));
    for (int32_t row = 0; row < rows; ++row) {
        // Rows are stepped by the image's own width, not by the clipped one; otherwise each row
        // after the first would start inside the one before.
        const uint32_t* from = image.pixels.Data() + size_t(row) * image.width;
        pixels.insert(pixels.end(), from, from + width);
    }
    return true;
}

namespace {

// The four glyphs into the texture, 16 pixels apart, each at a random
// height that keeps it in the strip (a glyph as high as the strip keeps
// the height of the one before).
void WriteValidatePicture(KCanvas& canvas, KTexture* texture,
                          const ValidateCodeImage (&glyphs)[kValidateCodeImageCount])
{
    // Null when the canvas draws through another kind of render interface; the loop then uploads
    // nothing.
    auto* device = dynamic_cast<KD3DFixedRenderInterface*>(&canvas.DrawInterface());
    const int32_t textureWidth = texture && texture->uSize > 0 ? texture->uSize : kValidateDefaultWidth;
    int32_t y = 0;
    std::vector<uint32_t> pixels;
    for (int32_t i = 0; i < kValidateCodeImageCount; ++i) {
        const ValidateCodeImage& glyph = glyphs[i];
        // A glyph 16 high gets the remainder by 4, so it starts no lower than row 3 and ends
        // within the 20 rows. The test also keeps the divisor from being 0.
        if (glyph.height < uint32_t(kValidateRows))
            y = KRand() % (kValidateRows - int32_t(glyph.height));
        int32_t width = 0;
        int32_t rows = 0;
        if (!texture || !ClipValidateGlyph(glyph, textureWidth, pixels, width, rows))
            continue;
        if (device)
            device->UploadSwatchPixels(texture, pixels.data(), kValidateGlyphStep * i, y, width, rows);
    }
}

} // namespace

// Draws from the head upwards: each block raises pen.cy by the height of what it adds, so the
// order of the blocks is the order of the lines from bottom to top. A block that does not apply
// leaves no gap. The caller must have a playerUnit, which is used here without a test.
void InGameState::DrawUnitOverhead(KCanvas& canvas, KUnit& unit, const PlayOverheadLook& look)
{
    PlayServices& services = CurrentPlayServices();
    KClient* client = OverheadClient();
    if (!client)
        return;
    // The owner of a listed booth gets no overhead at all; only the booth's distance from the
    // player is refreshed.
    for (BoothInfo& booth : booths) {
        if (booth.ownerId == unit.unitId) {
            booth.distance = PointDistance(playerUnit->location, unit.location);
            return;
        }
    }
    const bool canAttack = services.MayAttack(playerUnit, &unit);
    KColor colour = services.RelationColor(playerUnit, &unit);
    // Doubling brightens the unit under the pointer and the target. The colour is used for the
    // name and also for the guild, pet growth and catapult lines further up.
    if (&unit == hoverUnit || &unit == targetUnit)
        colour = { colour.r * 2, colour.g * 2, colour.b * 2, colour.a * 2 };
    const float sizeFactor = IconSizeFactor(*client, unit.location);

    KVector head = unit.location;
    // The display height is multiplied by the unit's current scale, so the text stays above units
    // that are drawn larger or smaller.
    head.z += DisplayHeight(unit) * unit.GetDeltaScale();
    const KVector screen = client->WorldToScreen(head);
    // Beyond the far plane, or nowhere: a view not set up yet places every
    // point at no number at all.
    if (!(screen.z <= 1.0f) || !std::isfinite(screen.x) || !std::isfinite(screen.y))
        return;
    // Gives the drawing the depth of the head point, so that the depth test Render has switched on
    // can hide it behind nearer things.
    canvas.depth = screen.z;
    OverheadPen pen { canvas, look, screen.x, screen.y, screen.y };

    const int32_t entry = unit.GetInt(IEntry);
    // The player's own unit answers only to the first option. For the others, entry 0 selects the
    // option for other players and a nonzero entry the one for NPCs.
    if (&unit == playerUnit) {
        if (uiOptionFlags & kHideOwnOverhead)
            return;
    } else if (entry == 0 ? (uiOptionFlags & kHideOtherPlayersOverhead) : (uiOptionFlags & kHideNpcOverhead)) {
        return;
    }
    if (unit._isHide)
        return;
    // Leaves before the name is looked up, so nothing that identifies the unit is drawn.
    if (HasBit(unit.GetInt(IPStateFlags), UPSF_Anonymity)) {
        DrawAnonymous(pen, unit, canAttack);
        return;
    }

    DrawHealthBar(pen, unit, canAttack);

    // The name, with the PK icon left of it and the desire icon right.
    const KString& name = GetUnitDisplayName(NameKeyOf(unit));
    const bool isPet = unit.GetInt(ICurPetOwnerGUID) != 0;
    const bool onSale = HasBit(unit.GetInt(INPCFlags0), NPCPetOnSell);
    int32_t nameSize = kOverheadTextSize;
    if (isPet && onSale) {
        colour = kForSaleGreen;
        nameSize = kPetForSaleTextSize;
    }
    // last holds the size of the latest line and is replaced as lines are added; the for-sale icon
    // further down takes its size from whichever line came last.
    TextSize last = pen.Line(name.Text(), colour, nameSize);
    const float halfName = float(last.w) / 2;
    const int32_t pkState = unit.GetInt(IPKState);
    if (pkState >= 1 && pkState <= kLastPkState && unit.GetInt(ILevel) >= kPkLevel) {
        // A square as high as the name, ending where the name begins.
        pen.ListedIcon({ int32_t(pen.x - halfName - float(last.h)), int32_t(pen.cy),
                         int32_t(float(int32_t(pen.x)) - halfName), int32_t(pen.cy) + last.h },
                       ListIcon(look.pkIcons, pkState - 1), 1);
    }
    if (entry == 0 && !isPet) {
        const float right = float(int32_t(pen.x)) + halfName + float(last.h);
        pen.ListedIcon({ int32_t(pen.x + halfName), int32_t(pen.cy), int32_t(right), int32_t(pen.cy) + last.h },
                       ListIcon(look.desireIcons, unit.GetInt(IDesireShow)), 1);
    }

    if (entry != 0) {
        // Slot 0 of the scratch colours serves the title line and slot 1 the rank line.
        titleColorScratch[0] = GetEntryColor(entry);
        last = pen.Line(GetUnitTitle(NameKeyOf(unit)).Text(), titleColorScratch[0]);
    }

    const uint32_t guildId = uint32_t(unit.GetInt(IGuildGUID));
    // A unit without a guild, or whose guild is not in the cache, gets no guild line.
    if (const GuildCacheEntry* guild = guildId != 0 ? guildInfoCache.Find(guildId) : nullptr) {
        KString text = KString("[") + guild->guildName.Text() + "]";
        // The member title is found by comparing names, so it appears only for units whose display
        // name is in guildMembers; the first match ends the search.
        for (const GuildMemberInfo& member : guildMembers) {
            if (SameGuildName(member.name, name)) {
                if (!member.title.IsEmpty())
                    text = text + "[" + member.title.Text() + "]";
                break;
            }
        }
        last = MeasureOverhead(text.Text());
        // The guild icon is a square of the text's height, so icon and text are centred together.
        // Text of 100 by 18 gives 59: the icon starts at x - 59, the text at x - 41, and the text
        // ends at x + 59.
        const int32_t half = (last.w + last.h) / 2;
        pen.cy -= float(last.h);
        pen.Icon({ int32_t(pen.x - float(half)), int32_t(pen.cy), int32_t(float(int32_t(pen.x)) - float(half) + float(last.h)),
                   int32_t(pen.cy) + last.h },
                 ListIcon(look.guildIcons, guild->valueA), 0);
        // The ally or enemy mark is looked for only when the player is in a guild and at least one
        // of the two lists has entries.
        if (playerUnit && playerUnit->GetInt(IGuildGUID) != 0 && (!guildAllies.IsEmpty() || !guildEnemies.IsEmpty())) {
            const auto named = [&](const KArray<GuildRelationEntry>& list) {
                for (const GuildRelationEntry& other : list)
                    if (SameGuildName(other.name, guild->guildName))
                        return true;
                return false;
            };
            // Enemies are tested first, so a guild named in both lists gets the enemy mark.
            KTexture* mark = named(guildEnemies) ? ListIcon(look.guildUnions, 1)
                : named(guildAllies)             ? ListIcon(look.guildUnions, 0)
                                                 : nullptr;
            pen.ListedIcon({ int32_t(pen.x - float(half) - float(last.h)), int32_t(pen.cy), int32_t(pen.x) - half,
                             int32_t(pen.cy) + last.h },
                           mark, 1);
        }
        pen.Text(text.Text(), pen.x - float(half) + float(last.h), pen.cy, colour);
    }

    const int32_t troop = unit.GetInt(ITroops);
    // More than two names are needed because the troop number, 1 or 2, is used directly as the
    // index.
    if ((troop == 1 || troop == 2) && troopsNames.Count() > 2) {
        KString text = KString("-") + troopsNames[troop].Text() + "-";
        last = pen.Line(text.Text(), troop == 1 ? kTroopBlue : kTroopRed);
    }

    // The rank shows either as an effect on the unit or as a line of text. Each path also sets the
    // effect's state, so an effect from an earlier rank is switched off once the rank has none.
    const RankInfo* rank = GetRankInfo(unit.GetInt(ICurRank));
    if (!rank) {
        unit.ShowRankEffect(false, nullptr);
    } else if (rank->effect_geom) {
        unit.ShowRankEffect(true, rank->effect_geom);
    } else {
        unit.ShowRankEffect(false, nullptr);
        KString text;
        if (!rank->is_dynamic) {
            text = KString("<") + rank->name.Text() + ">";
        } else {
            const UnitRankTitle* held = unitRankTitles.Find(unit.unitId);
            // A dynamic rank's title is shown only if it has arrived and belongs to the rank the
            // unit has now. Otherwise the text stays empty, and a request goes out if
            // NeedsRankTitleQuery agrees.
            if (held && !held->pending && int32_t(held->rankId) == unit.GetInt(ICurRank))
                text = KString("<") + held->title.Text() + ">";
            else if (NeedsRankTitleQuery(&unit, rank->id))
                RequestTitleChange(&unit, uint16_t(rank->id));
        }
        titleColorScratch[1] = rank->color;
        last = pen.Line(text.Text(), titleColorScratch[1]);
    }

    const float growth = unit.GetFloat(FPetGrowth);
    // Growth counts in whole steps: 0.9 truncates to 0 and shows nothing, and 2.7 uses the record
    // for 2.
    if (isPet && unit.GetInt(IPetType) == 1 && Trunc(growth) > 0) {
        if (const PetGrowthInfo* info = GetPetGrowthInfo(Trunc(growth))) {
            last = MeasureOverhead(info->desc.Text());
            const int32_t half = (last.w + last.h) / 2;
            pen.Text(info->desc.Text(), pen.x - float(half), pen.cy - float(last.h), colour);
            pen.cy -= float(last.h);
            // The icon follows directly after the text, and level 1 shows the text alone. Text of
            // 60 by 18 starts at x - 39 and the icon covers x + 21 to x + 39; the text keeps this
            // offset without the icon too.
            if (info->growth_level > 1) {
                pen.AnimatedIcon({ int32_t(pen.x - float(half) + float(last.w)), int32_t(pen.cy),
                                   int32_t(pen.x) - half + last.w + last.h, int32_t(pen.cy) + last.h },
                                 info->growth_icon);
            }
        }
    }

    if (onSale) {
        KTexture* flash = Cast<KTexture>(FindObjectByPath("interface.VRFlashPai"));
        pen.cy -= float(last.h);
        pen.AnimatedIcon({ int32_t(pen.x - 0.5f * float(last.h)), int32_t(pen.cy),
                           int32_t(pen.x - float(last.h / 2) + float(last.h)), int32_t(pen.cy + float(last.h)) },
                         flash);
    }

    // Shown only for the unit under the pointer, and only while both it and the player are in
    // catapult form.
    if (&unit == hoverUnit && HasBit(unit.GetInt(IPStateFlags), UPSF_Catapult) &&
        HasBit(playerUnit->GetInt(IPStateFlags), UPSF_Catapult)) {
        // Types are floats rounded up to a whole number, so 1.2 counts as type 2. The player's
        // type goes first in the table lookup and the other unit's second.
        const int32_t attacker = int32_t(std::ceil(playerUnit->GetFloat(FCatapultType_C)));
        const int32_t defender = int32_t(std::ceil(unit.GetFloat(FCatapultType_C)));
        const float factor = GetCatapultRateByTypes(attacker, defender);
        char text[64];
        snprintf(text, sizeof text, kCatapultAttackFormat, Trunc(factor) * 100);
        last = MeasureOverhead(text);
        pen.cy -= float(last.h);
        pen.Text(text, pen.x - float(last.w + last.h) / 2 + float(last.h), pen.cy, colour);
    }

    std::vector<VipIconDraw> icons;
    if (&unit == playerUnit) {
        for (const VipEffectEntry& effect : vipEffects) {
            // A nonzero value3 keeps the effect out before numbering, so a hidden effect leaves no
            // gap.
            if (!effect.value3)
                icons.push_back({ effect.key, effect.value1 });
        }
        DrawVipIcons(pen, icons, sizeFactor);
    }
    // This list applies to any unit with an entry, the player included, and is numbered from 0
    // independently of the effects above.
    if (const UnitVipIconEntry* own = FindUnitEntry(unit.unitId)) {
        icons.clear();
        for (const UnitVipIcon& icon : own->icons) {
            if (!icon.hidden)
                icons.push_back({ icon.iconIndex, icon.level });
        }
        DrawVipIcons(pen, icons, sizeFactor);
    }
}

// Needs a player unit and a canvas, and otherwise leaves everything as it is, including picture
// flags that are still set. Each push of the render state has its pop before the pictures are
// written.
void InGameState::Render(KCanvas* canvas)
{
    if (!playerUnit || !canvas)
        return;
    KRenderInterface& draw = canvas->DrawInterface();
    draw.PushRenderState();
    draw.SetDepthTest(true, true);

    const PlayOverheadLook look = CurrentPlayServices().OverheadLook();
    KArray<KActor*> nearby;
    // Without a level the list stays empty, and the combat numbers and pictures are still handled.
    if (playerUnit->level)
        playerUnit->level->GetActorsInSphere(playerUnit->location, look.nameShowDist, nullptr, nullptr, &nearby);
    std::vector<KUnit*> units;
    for (KActor* actor : nearby) {
        KUnit* unit = CastToUnit(actor);
        // Actors that are not units, and units with id 0, are passed over.
        if (unit && unit->unitId != 0)
            units.push_back(unit);
    }
    for (KUnit* unit : units)
        DrawUnitOverhead(*canvas, *unit, look);

    // What the canvas has gathered must be drawn before the pop, while the depth test is still on.
    // The depth then goes back to 0.5, since the last unit left its own value there.
    canvas->Flush();
    canvas->depth = 0.5f;
    draw.PopRenderState();
    draw.PushRenderState();
    combatText.Render(*canvas);
    canvas->Flush();
    canvas->depth = 0.5f;
    draw.PopRenderState();

    KClient* client = OverheadClient();
    // The picture is written before the event is raised, so listeners find the texture ready. The
    // flag is cleared first, so a flag set again while the event is handled is kept for the next
    // frame. Without a client nothing is uploaded, but the event is still raised.
    if (validateCodeShown) {
        WriteValidatePicture(*canvas, client ? client->validateTex : nullptr, validateCodeA);
        validateCodeShown = 0;
        Raise(CLGE_ValidateCode);
    }
    if (validateImagesReady) {
        WriteValidatePicture(*canvas, client ? client->pwdValidateTex : nullptr, validateCodeB);
        validateImagesReady = 0;
        Raise(CLGE_PwdValidateCode, pwdOpType, pwdMsgId);
    }
    if (client && client->renderDevice)
        client->renderDevice->SetMaxLoadSize(kFrameLoadBudget);
}
