/*
 * Draws a radar around one unit: terrain pictures at the bottom, then unit marks, rim arrows for
 * distant members, the centre arrow, the hovered name and a labelled mark. Each draw builds a view
 * that turns world offsets into pixels. The terrain comes from a cache of sector textures: first
 * entries are marked stale if a refresh is due, then the sectors in range are found or rendered,
 * and only then are the tiles drawn. The animation update counts down the refresh timer that the
 * draw tests. A separate function renders one sector of the level in flat light and restores the
 * state it borrowed.
 */
#include "FrameDrawing.h"
#include "KClient.h"
#include "KController.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KMatrix.h"
#include "KSceneView.h"
#include "KTerrainSector.h"
#include "KTexture.h"
#include "MapFrames.h"
#include "MapViewDrawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace map_view;

namespace {

constexpr float kRadarRefreshSeconds = 30.0f;
constexpr int32_t kRadarSectorTexels = 512;

// NPC flag bits of INPCFlags0, and the anonymity bit of IPStateFlags.
constexpr int32_t kNpcQuestGiver = 1 << 1;
constexpr int32_t kNpcAggressive = 1 << 22;
constexpr int32_t kNpcOutstanding = 1 << 23;
constexpr int32_t kNpcBabyPet = 1 << 26;
constexpr int32_t kStateAnonymity = 1 << 12;
// Units of this force get no mark of their own.
constexpr int32_t kUnmarkedForce = 30;

KColor RadarWithAlpha(KColor colour, float alpha)
{
    colour.a = alpha;
    return colour;
}

// Canvas rotation carries over to later tiles, so it is put back to 0 after the arrow.
void DrawRimArrow(KCanvas& canvas, const KGUIFrame& frame, const RadarRimArrow& arrow, const KColor& colour)
{
    canvas.rotation = arrow.rotation;
    Tile(canvas, arrow.rect, ListTexture(frame, 7), colour, CAM_Translucent);
    canvas.rotation = 0;
}

// All four edges count as inside, so the rectangle is one pixel wider and taller than under a
// half-open test.
bool InsideInclusive(const KRect& rect, FramePoint p)
{
    return rect.left <= p.x && p.x <= rect.right && rect.top <= p.y && p.y <= rect.bottom;
}

} // namespace

// The shorter side spans one radius, so a point half a radius away lies on the rim. A 200 by 200
// frame with radius 4000 gives 0.05 pixels per unit: 1000 units make 50 pixels and 2000 reach the
// edge. Members are initialised in the order they are declared, so m has to be declared before hm
// and ppu.
RadarView::RadarView(int32_t width, int32_t height, float radius, const KVector& centre)
    : w(width), h(height), m(std::min(width, height)), hw(width / 2), hh(height / 2), hm(m / 2),
      ppu(float(m) / radius), cx(centre.x), cy(centre.y), cz(centre.z)
{
}

// Places an arrow in the direction of a world point, on a circle 14 pixels inside half the frame
// width, however near or far the point is. It returns false, with the arrow untouched, when there
// is no direction to show.
bool MakeRadarRimArrow(const RadarView& view, float px, float py, RadarRimArrow& arrow)
{
    const float dx = px - view.cx;
    const float dy = py - view.cy;
    const float distance = view.ppu * std::sqrt(dx * dx + dy * dy);
    // A point at the centre has no direction.
    if (!(distance > 0.0f))
        return false;
    // Scales the offset to the circle's radius. With width 200, ppu 0.05 and a point 4000 units
    // along x, the distance is 200 pixels and k is 86 / 200 = 0.43, so ex is 86 + 100 = 186.
    const float k = (float(view.w) * 0.5f - 14.0f) / distance;
    arrow.ex = k * view.ppu * dx + float(view.hw);
    arrow.ey = k * view.ppu * dy + float(view.hh);
    // The negated comparison also turns NaN into 0 before the value is cast to an integer.
    if (!(arrow.ex > 0.0f))
        arrow.ex = 0.0f;
    if (!(arrow.ey > 0.0f))
        arrow.ey = 0.0f;
    // Converts radians to rotation units, about 65535 to a full turn. A point along +x has yaw 0
    // and rotation -16384; one along +y has yaw 16383 and rotation -32767.
    const int64_t yaw = int64_t(std::atan2(double(dy), double(dx)) * 10430.219195527361);
    arrow.rotation = int32_t(-16384 - yaw);
    arrow.rect = { int32_t(arrow.ex - 14.0f), int32_t(arrow.ey - 14.0f), int32_t(arrow.ex + 14.0f),
                   int32_t(arrow.ey + 14.0f) };
    return true;
}

float RadarPulse(float time)
{
    return (std::sin(6.0f * time) + 1.0f) * 0.5f;
}

// Renders the scene around one sector's centre into the given texture. A missing sector returns
// before any state is touched, leaving the texture as it was. Settings of the client, controller
// and level are changed for the length of the call, so each one changed needs its saved copy and
// its restore.
void RenderRadarSector(KClient& client, KLevel& level, KController& controller, int32_t x, int32_t y,
                       KTexture& texture, KRenderInterface& drawing)
{
    const KTerrainSector* sector = level.GetSector(x, y);
    if (!sector)
        return;
    drawing.PushRenderState();
    drawing.SetCubeMap(&texture, 0, false);
    // The viewport takes its size from the texture, so the picture fills it whatever the window's
    // size.
    drawing.SetViewport(0, 0, texture.uSize, texture.vSize);
    drawing.SetScissor(false, KRect {});
    drawing.SetCullMode(1);
    drawing.SetFillMode(1);
    drawing.SetDepthTest(true, true);
    drawing.SetBlend(false, 2, 2);
    drawing.SetAlphaTest(false, 1);
    drawing.SetStencil(8, 0, 0, 1, 1, 1, 0);
    for (int32_t kind = 0; kind < 3; ++kind)
        drawing.SetTransform(kind, IdentityMatrix);
    drawing.SetFog(false, 0.0f, 1000.0f, 0.0f, 0.0f, 0.0f, 0.0f);

    // These are copies by value and must be taken before the first change below, or the radar's
    // own values would be restored.
    const RenderSetting savedSettings = client.rendSetting;
    const ECameraProjectionType savedProjection = client.camProjType;
    const float savedZoom = client.orthoZoom;
    const KVector savedCamera = controller.camLocation;
    const KColor savedAmbient = level.curDayTimeInfo.ambientColor;
    const KColor savedAux = level.curDayTimeInfo.auxLightColor;
    const KColor savedSun = level.curDayTimeInfo.sunLightColor;
    const KColor savedSpecular = level.curDayTimeInfo.sunLightSpecColor;

    client.camProjType = CPT_OrthXY;
    // This is a reference to the client's live settings, so each write takes effect at once.
    RenderSetting& settings = client.rendSetting;
    settings.sky = false;
    settings.fog = false;
    settings.terrLod = false;
    settings.actorShowDist = 100000.0f;
    settings.lightAndShadow.sunShadow = false;
    settings.lightAndShadow.dynLight = false;
    settings.particle = false;
    settings.terrDeco = false;
    settings.waterEdge = false;
    settings.waterRef = false;
    settings.imgSetting.enable = false;
    settings.pWater = false;
    // World units per texel: a zone 51200 units wide gives 100, so one sector spans 512 texels.
    client.orthoZoom = level.zoneSize / float(kRadarSectorTexels);
    KVector camera = sector->GetCenter();
    camera.z = -100000.0f;
    controller.camLocation = camera;
    level.curDayTimeInfo.ambientColor = { 0.5f, 0.5f, 0.5f, 1.0f };
    level.curDayTimeInfo.auxLightColor = { 0.0f, 0.0f, 0.0f, 0.0f };
    level.curDayTimeInfo.sunLightColor = { 1.0f, 1.0f, 1.0f, 1.0f };
    level.curDayTimeInfo.sunLightSpecColor = { 1.0f, 1.0f, 1.0f, 1.0f };

    // The flag is raised only around this call, so that other scene renders do not see it.
    client.rendRadar = true;
    client.RenderScene(&drawing);
    client.rendRadar = false;

    // Put everything back: the level's day-time update would otherwise show
    // the flat radar lighting until its next change, and the camera's zoom
    // would stay at the radar's.
    client.rendSetting = savedSettings;
    controller.camLocation = savedCamera;
    client.camProjType = savedProjection;
    client.orthoZoom = savedZoom;
    level.curDayTimeInfo.ambientColor = savedAmbient;
    level.curDayTimeInfo.auxLightColor = savedAux;
    level.curDayTimeInfo.sunLightColor = savedSun;
    level.curDayTimeInfo.sunLightSpecColor = savedSpecular;
    // Matches the push at the top; a return added in between would have to pop as well.
    drawing.PopRenderState();
}

KGUIRadarFrame::~KGUIRadarFrame() = default;

void KGUIRadarFrame::Init()
{
    hoverText = "";
}

void KGUIRadarFrame::UpdateAnimation(float dt)
{
    KGUIFrame::UpdateAnimation(dt);
    // The timer may run below zero; RefreshSectorCache sets it again when it next acts.
    refreshTimer -= dt;
}

void KGUIRadarFrame::Release()
{
    DeleteSectorTextures();
}

void KGUIRadarFrame::DeleteSectorTextures()
{
    // The textures were created by the source, so they are given back through it. Entries stay in
    // the list with a null texture, which Draw skips.
    MapViewSource& source = CurrentMapViewSource();
    for (RadarSectorTexture& entry : sectorCache) {
        source.DeleteSectorTexture(entry.texture);
        entry.texture = nullptr;
    }
}

void KGUIRadarFrame::SetMarkLocation(float x, float y, float z, const KString& label, bool shown)
{
    mark.Set(x, y, z, label, shown);
}

void KGUIRadarFrame::RefreshSectorCache()
{
    // The cached pictures are kept only while the timer runs and no failed begin has just been
    // counted. A count of 0 forces a refresh at once, whatever the timer says.
    if (CurrentMapViewSource().FramesSinceFailedBegin() != 0 && refreshTimer > 0.0f)
        return;
    refreshTimer = kRadarRefreshSeconds;
    // Made again every half minute, the targets and their depth surfaces
    // would come and go for as long as the radar shows.
    for (RadarSectorTexture& entry : sectorCache)
        entry.x = entry.y = kStaleRadarSector;
}

// Makes sure the cache covers an inclusive range of sectors. Call it after RefreshSectorCache, so
// that stale entries are refilled in the same draw.
void KGUIRadarFrame::PrepareSectors(KRenderInterface* drawing, int32_t minX, int32_t minY, int32_t maxX,
                                    int32_t maxY)
{
    // Binding each picture once makes the surfaces of pictures whose target
    // went with a device reset.
    if (drawing && !sectorCache.IsEmpty()) {
        drawing->PushRenderState();
        for (RadarSectorTexture& entry : sectorCache)
            if (entry.texture)
                drawing->SetCubeMap(entry.texture, 0, false);
        drawing->PopRenderState();
    }
    // The returned entries are not needed here; the calls are made to fill the cache. A sector
    // that gets no texture leaves a gap and the others still appear.
    for (int32_t y = minY; y <= maxY; ++y)
        for (int32_t x = minX; x <= maxX; ++x)
            GetSectorTexture(x, y, minX, minY, maxX, maxY, drawing);
}

// Looks for the sector first, then takes over an entry outside the range, and creates a texture
// only when neither exists. A match comes back without being rendered again. The result points
// into the cache, whose entries later calls reuse, so it should not be kept.
RadarSectorTexture* KGUIRadarFrame::GetSectorTexture(int32_t x, int32_t y, int32_t minX, int32_t minY,
                                                     int32_t maxX, int32_t maxY, KRenderInterface* drawing)
{
    for (RadarSectorTexture& entry : sectorCache)
        if (entry.x == x && entry.y == y)
            return &entry;
    MapViewSource& source = CurrentMapViewSource();
    RadarSectorTexture* found = nullptr;
    for (RadarSectorTexture& entry : sectorCache) {
        // Stale entries are reused here too, so the stale value has to lie outside any real range.
        // With a range of x 3 to 5, an entry at x 2 is taken over, while one at x 4 is still
        // needed and left alone.
        if (entry.x < minX || entry.x > maxX || entry.y < minY || entry.y > maxY) {
            found = &entry;
            found->x = x;
            found->y = y;
            break;
        }
    }
    if (!found) {
        KTexture* texture = source.CreateSectorTexture();
        // No entry without a texture: the sector is simply not shown.
        if (!texture)
            return nullptr;
        sectorCache.Push(RadarSectorTexture { x, y, texture });
        found = &sectorCache.Last();
    }
    // Reached only for a new or reused entry, whose texture does not yet show this sector.
    source.RenderSector(x, y, found->texture, drawing);
    return found;
}

// Works in layers, each covering the last, and leaves targetPosition and hoverText holding what
// this draw found. The highest list texture used is 10, hence the test for eleven entries.
void KGUIRadarFrame::Draw(KCanvas* canvasPointer)
{
    MapViewSource& source = CurrentMapViewSource();
    // Every picture comes from the texture list; a shorter list draws nothing.
    if (!hasCentreUnit || !source.InPlay() || textureList.Count() < 11)
        return;
    KVector centre {};
    int32_t centreYaw = 0;
    if (!source.FindUnitPlace(centreUnitId, centre, centreYaw)) {
        // The centre unit can no longer be found, so it is forgotten and later draws stop at the
        // first test.
        hasCentreUnit = false;
        return;
    }
    KCanvas& canvas = *canvasPointer;
    const KRect rect = FrameRect(*this);
    if (!canvas.PushClip(rect.left, rect.top, rect.right, rect.bottom, true, ListTexture(*this, 2)))
        return;
    const float radius = source.RadarRadius();
    const RadarView view(pixelWidth, pixelHeight, radius, centre);

    RefreshSectorCache();
    // The preset maximum lies below the minimum, which describes an empty range.
    int32_t minX = 0, minY = 0, maxX = -1, maxY = -1;
    // The range reaches a full radius each way, twice what a square frame shows, so sectors are
    // ready before they scroll into view.
    if (source.SectorRange({ view.cx - radius, view.cy - radius, view.cz },
                           { view.cx + radius, view.cy + radius, view.cz }, &minX, &minY, &maxX, &maxY))
        PrepareSectors(&canvas.DrawInterface(), minX, minY, maxX, maxY);
    // Insets the texture coordinates to keep sampling off the picture's border: 200 pixels give
    // 0.0025, so each tile runs from 0.0025 to 0.9975.
    const float edge = 0.5f / float(view.m);
    for (const RadarSectorTexture& entry : sectorCache) {
        KVector low {}, high {};
        if (!entry.texture || entry.x == kStaleRadarSector || !source.SectorCorners(entry.x, entry.y, low, high))
            continue;
        const KRect tile { int32_t((low.x - view.cx) * view.ppu + float(view.hm)),
                           int32_t((low.y - view.cy) * view.ppu + float(view.hm)),
                           int32_t((high.x - view.cx) * view.ppu + float(view.hm)),
                           int32_t((high.y - view.cy) * view.ppu + float(view.hm)) };
        canvas.DrawTile(tile, entry.texture, kWhite, edge, edge, 1.0f - edge, 1.0f - edge, CAM_Translucent, false,
                        true);
    }

    hoverText = "";
    // A pair of -1 stands for no target met during this draw.
    targetPosition = { -1, -1 };
    const FramePoint mouse = FrameCursor(*this);
    const float pulse = RadarPulse(TheEngine ? TheEngine->time : 0.0f);
    KArray<MapMember> group;
    source.GroupMembers(group);
    KArray<MapMember> corps;
    source.CorpsMembers(corps);
    const uint32_t target = source.TargetUnitId();
    KArray<RadarUnit> units;
    source.RadarUnits(units);
    // Members met in the unit pass are in view and get no arrow after it.
    std::vector<bool> memberInView(size_t(group.Count()), false);

    for (const RadarUnit& unit : units) {
        if (unit.id == centreUnitId)
            continue;
        // Two separate flags: special suppresses the plain dot, and shown lets the unit be named
        // and ringed as the target. A quest giver without a quest mark is shown but not special,
        // so it still gets a dot.
        bool special = false;
        bool shown = false;
        const float sx = view.X(unit.location.x);
        const float sy = view.Y(unit.location.y);
        const int32_t px = int32_t(sx);
        const int32_t py = int32_t(sy);
        const KColor& relation = unit.relationColor;
        if (unit.npcFlags & kNpcQuestGiver) {
            shown = true;
            if (unit.questMark != RQM_None) {
                // Ready picks the colour and take picks the picture: RQM_Take draws texture 6 in
                // white, RQM_GiveReady texture 5 in yellow.
                const bool ready = unit.questMark == RQM_TakeReady || unit.questMark == RQM_GiveReady;
                const bool take = unit.questMark == RQM_TakeReady || unit.questMark == RQM_Take;
                Tile(canvas, Square(px, py, 7), ListTexture(*this, take ? 6 : 5), ready ? kYellow : kWhite,
                     CAM_Translucent, !ready);
                special = true;
            }
        }
        // No dot is drawn for this force, and unless another mark applies the unit cannot be
        // hovered or ringed either.
        if (unit.force == kUnmarkedForce)
            special = true;
        if (unit.npcFlags & kNpcAggressive) {
            Tile(canvas, Square(px, py, 2), ListTexture(*this, 3), relation, CAM_Translucent);
            special = shown = true;
        }
        if (unit.npcFlags & (kNpcOutstanding | kNpcBabyPet)) {
            // A unit with both flags gets two translucent marks on the same spot.
            const int32_t marks = ((unit.npcFlags & kNpcOutstanding) ? 1 : 0) + ((unit.npcFlags & kNpcBabyPet) ? 1 : 0);
            for (int32_t i = 0; i < marks; ++i)
                Tile(canvas, Square(px, py, 8), ListTexture(*this, 8), relation, CAM_Translucent);
            special = shown = true;
        }
        // A member in view: the yellow square, or its arrow while it lies
        // left of or above the frame.
        for (int32_t i = 0; i < group.Count(); ++i) {
            const MapMember& member = group[i];
            if (member.unitId != unit.id)
                continue;
            // Set for a match even when no square or arrow follows, so the later pass does not
            // draw this member again.
            memberInView[size_t(i)] = true;
            special = shown = true;
            if (px >= 0 && py >= 0) {
                Tile(canvas, Square(px, py, 8), ListTexture(*this, 9), kYellow, CAM_Translucent);
            } else if (member.online) {
                RadarRimArrow arrow {};
                if (MakeRadarRimArrow(view, member.position.x, member.position.y, arrow)) {
                    DrawRimArrow(canvas, *this, arrow, RadarWithAlpha(kGreen, pulse));
                    if (InsideInclusive(arrow.rect, mouse))
                        hoverText = member.name;
                }
            }
        }
        if (!special) {
            Tile(canvas, Square(px, py, 3), ListTexture(*this, 3), relation, CAM_Translucent);
            shown = true;
        }
        // Only the position is noted here; the ring is drawn after the loops, so other units'
        // marks do not cover it. An id of 0 means no target.
        if (unit.id == target && target != 0 && shown)
            targetPosition = { px, py };
        // The first shown unit within 7 pixels of the cursor gives the name; later ones find the
        // text already set. Anonymous units show as question marks.
        if (hoverText.IsEmpty() && shown && sx - 7.0f <= float(mouse.x) && float(mouse.x) <= sx + 7.0f
            && sy - 7.0f <= float(mouse.y) && float(mouse.y) <= sy + 7.0f)
            hoverText = (unit.stateFlags & kStateAnonymity) ? KString("???") : unit.displayName;
        // This runs after the dot and does not set special, so a corps member gets the square on
        // top of an ordinary dot.
        for (const MapMember& entry : corps) {
            if (entry.unitId == unit.id && px >= 0 && py >= 0)
                Tile(canvas, Square(px, py, 8), ListTexture(*this, 9), kYellow, CAM_Translucent);
        }
    }

    // Members out of the client's view, once per draw.
    for (int32_t i = 0; i < group.Count(); ++i) {
        const MapMember& member = group[i];
        KVector place {};
        int32_t yaw = 0;
        // A member the source can still place is left out; the place and yaw are filled in but not
        // used. What remains are online members known only by their reported position.
        if (!member.online || memberInView[size_t(i)] || source.FindUnitPlace(member.unitId, place, yaw))
            continue;
        RadarRimArrow arrow {};
        if (!MakeRadarRimArrow(view, member.position.x, member.position.y, arrow))
            continue;
        DrawRimArrow(canvas, *this, arrow, RadarWithAlpha(kGreen, pulse));
        if (InsideInclusive(arrow.rect, mouse))
            hoverText = member.name;
    }

    // Testing for either coordinate keeps a target with just one of them at -1.
    if (targetPosition.x != -1 || targetPosition.y != -1)
        Tile(canvas, Square(targetPosition.x, targetPosition.y, 7), ListTexture(*this, 1), kWhite, CAM_Translucent);

    // The centre arrow turns with the movement yaw, not with the centre unit's own yaw found
    // above.
    canvas.rotation = -16384 - source.MoveYaw();
    Tile(canvas, { view.hw - 16, view.hh - 16, view.hw + 16, view.hh + 16 }, ListTexture(*this, 0), kWhite,
         alphaMode);
    canvas.rotation = 0;

    const int32_t fh = fontHeight;
    // Drawn after the marks and the centre arrow so they do not cover the name, one font height
    // above the cursor.
    if (!hoverText.IsEmpty())
        FrameLabel(canvas, *this, hoverText.Text(), mouse.x, mouse.y - fh);

    if (mark.shown) {
        const float dx = mark.x - view.cx;
        const float dy = mark.y - view.cy;
        const float distance = view.ppu * std::sqrt(dx * dx + dy * dy);
        float ex = 0, ey = 0;
        RadarRimArrow arrow {};
        // Past half the frame width the mark becomes a rim arrow, otherwise it is drawn in place.
        // At 0.05 pixels per unit and width 200, 3000 units make 150 and give the arrow, while
        // 1000 make 50 and give the picture. Either way ex and ey end up as the anchor for the
        // label.
        if (distance > float(view.w) * 0.5f && MakeRadarRimArrow(view, mark.x, mark.y, arrow)) {
            DrawRimArrow(canvas, *this, arrow, RadarWithAlpha(kYellow, pulse));
            ex = arrow.ex;
            ey = arrow.ey;
        } else {
            ex = float(view.hw) + view.ppu * dx;
            ey = float(view.hh) + view.ppu * dy;
            Tile(canvas, { int32_t(ex - 8.0f), int32_t(ey - 8.0f), int32_t(ex + 8.0f), int32_t(ey + 8.0f) },
                 ListTexture(*this, 10), RadarWithAlpha(kWhite, pulse), alphaMode);
        }
        const int32_t n = mark.label.Length();
        // Centres the label by estimate: eight characters at font height 12 move it 24 pixels
        // left. The clamps below keep it from starting beyond the left or top edge.
        int32_t lx = int32_t(ex - float((n * fh) / 4));
        int32_t ly = int32_t(ey - 8.0f - float(fh));
        if (lx <= 0)
            lx = 0;
        if (ly <= 0)
            ly = 0;
        FrameLabel(canvas, *this, mark.label.Text(), lx, ly);
    }
    canvas.PopClip();
}
