/*
 * Shows a world-map picture stretched to the frame and draws icons, members, transport points and
 * marks on top of it. World positions become picture texels and then frame pixels, at a scale of
 * frame width over picture width that drawing and clicking both work out the same way. Drawing
 * also records the transport points it showed as hotspots, and a later click is tested against
 * that list. The chosen picture is a borrowed pointer into the region map's data, so it is checked
 * against that data before it is used, and with no choice the current region's picture stands in.
 */
#include "FrameDrawing.h"
#include "FrameEvents.h"
#include "InterfaceUpdate.h"
#include "KEngine.h"
#include "KTexture.h"
#include "MapFrames.h"
#include "MapViewDrawing.h"
#include "WorldMapTables.h"

#include <cstring>

using namespace map_view;

namespace {

int32_t MapPictureWidth(const ClientMap& map)
{
    return map.tex ? map.tex->uSize : 0;
}

// The picture is still one of the region map's: a slot of its table or an
// ancestor of one (a parent need not have a slot of its own).
bool MapBelongsTo(const KRegionMap& regions, const ClientMap* map)
{
    // An empty slot ends the inner loop at once, so the table may hold nulls. Only addresses are
    // compared, so the candidate picture itself is not dereferenced.
    for (const ClientMap* slot : regions.clientMaps)
        for (const ClientMap* up = slot; up; up = up->parent)
            if (up == map)
                return true;
    // The current region's picture counts even without a slot in the table. Otherwise ShownMap
    // would drop the very picture that Draw had just taken from RegionPicture.
    const MapRegion* region = regions.currentRegion;
    for (const ClientMap* up = region ? region->clientMapRef : nullptr; up; up = up->parent)
        if (up == map)
            return true;
    return false;
}

ClientMap* RegionPicture(const KRegionMap* regions)
{
    return regions && regions->currentRegion ? regions->currentRegion->clientMapRef : nullptr;
}

// A group, team or corps member: the white disc, the inner mark and the
// name in yellow; the player's own entry and offline members are skipped.
void DrawMembers(KCanvas& canvas, const KGUIMapFrame& frame, const ClientMap& map, float s,
                 const KArray<MapMember>& members, bool checkOnline, int32_t inner, const KString& me)
{
    for (const MapMember& member : members) {
        // The online flag matters only when checkOnline is set. Draw clears it for the corps list,
        // so those entries appear whatever their flag says.
        if ((checkOnline && !member.online) || member.name == me)
            continue;
        float texelX = 0, texelY = 0;
        MapWorldToTexel(map, member.position.x, member.position.y, texelX, texelY);
        const FramePoint p = MapWorldToFrame(map, s, member.position.x, member.position.y);
        Tile(canvas, Square(p.x, p.y, 12), ListTexture(frame, 0), kWhite, frame.alphaMode);
        Tile(canvas, Square(p.x, p.y, 8), ListTexture(frame, inner), frame.textureColor, frame.alphaMode);
        // Label is given positions already multiplied by UiScale, while the FrameLabel calls in
        // Draw pass plain frame pixels.
        Label(canvas, frame, member.name.Text(), int32_t(float(p.x) * UiScale),
              int32_t(float(int32_t(texelY * s - 18.0f)) * UiScale), kYellow, kYellow);
    }
}

} // namespace

// Moves alpha back and forth between 0 and 1 at 2 per second, half a second each way. The exact
// comparisons work because the clamps return exactly 0 or 1. Rising from 0.95 with dt 0.1 gives 1;
// the next call turns round and gives 0.8.
float StepMapPulse(float alpha, bool& rising, float dt)
{
    if (alpha == 0.0f)
        rising = true;
    else if (alpha == 1.0f)
        rising = false;
    if (rising)
        return alpha + 2.0f * dt > 1.0f ? 1.0f : alpha + 2.0f * dt;
    return alpha - 2.0f * dt < 0.0f ? 0.0f : alpha - 2.0f * dt;
}

// The scale is in world units per texel and must not be zero on either axis. With min.x 1000,
// scale 4 and texMin.x 32, a world x of 1200 lands on texel 200 / 4 + 32 = 82.
void MapWorldToTexel(const ClientMap& map, float wx, float wy, float& texelX, float& texelY)
{
    texelX = (wx - map.min.x) * (1.0f / map.scale[0]) + map.texMin.x;
    texelY = (wy - map.min.y) * (1.0f / map.scale[1]) + map.texMin.y;
}

// The casts drop the fraction toward zero: texel 82 at scale 0.5 gives pixel 41, and so does texel
// 83.
FramePoint MapWorldToFrame(const ClientMap& map, float scale, float wx, float wy)
{
    float texelX = 0, texelY = 0;
    MapWorldToTexel(map, wx, wy, texelX, texelY);
    return { int32_t(texelX * scale), int32_t(texelY * scale) };
}

// Icon bounds are stored in picture texels, so they need only the scale. Clicking and hovering
// share this box and therefore agree on what lies under the cursor.
KRect MapIconBox(const MapIcon& icon, float scale)
{
    return { int32_t(scale * icon.min.x), int32_t(scale * icon.min.y), int32_t(scale * icon.max.x),
             int32_t(scale * icon.max.y) };
}

KGUIMapFrame::~KGUIMapFrame() = default;

void KGUIMapFrame::Init()
{
    mapScale = 1.0f;
    hasUnit = false;
    unitId = 0;
    // Starting at full alpha makes the first pulse step a fade.
    markColor = { 1.0f, 1.0f, 1.0f, 1.0f };
}

bool KGUIMapFrame::RunInterfaceUpdate(float frameTime)
{
    // The play state is read after the update, so an update that ends play is already reported as
    // false.
    UpdateUi(frameTime);
    return CurrentMapViewSource().InPlay();
}

void KGUIMapFrame::SetMarkLocation(float x, float y, float z, const KString& label, bool shown)
{
    mark.Set(x, y, z, label, shown);
}

// Call this before dereferencing shownMap. It clears the pointer when the region map is gone or no
// longer reaches that picture.
ClientMap* KGUIMapFrame::ShownMap()
{
    const KRegionMap* regions = CurrentMapViewSource().RegionMap();
    if (shownMap && (!regions || !MapBelongsTo(*regions, shownMap)))
        shownMap = nullptr;
    return shownMap;
}

// The fallback is returned without being stored; Draw is what stores it in shownMap.
const ClientMap* KGUIMapFrame::CurrentMap()
{
    if (ClientMap* shown = ShownMap())
        return shown;
    return RegionPicture(CurrentMapViewSource().RegionMap());
}

ClientMap* KGUIMapFrame::LinkedMap(const KRegionMap& regions, int32_t maplink)
{
    // A link out of range, such as -1, gives null. Stored in shownMap, that makes the next Draw
    // fall back to the current region's picture.
    if (maplink < 0 || maplink >= regions.clientMaps.Count())
        return nullptr;
    return regions.clientMaps[maplink];
}

FramePoint KGUIMapFrame::Cursor() const
{
    return FrameCursor(*this);
}

void KGUIMapFrame::FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count)
{
    MapViewSource& source = CurrentMapViewSource();
    // Out of play the event is dropped altogether and does not reach the base class either.
    if (!source.InPlay())
        return;
    if (event == FE_OnLMClick) {
        const KRegionMap* regions = source.RegionMap();
        const ClientMap* map = CurrentMap();
        if (regions && map && MapPictureWidth(*map) > 0) {
            // A frame 512 wide over a picture 1024 wide gives 0.5, so a click at x 100 means texel
            // 200. The width test above keeps this from dividing by zero.
            const float s = float(pixelWidth) / float(MapPictureWidth(*map));
            mapScale = s;
            const FramePoint mouse = Cursor();
            bool handled = false;
            for (const MapIcon& icon : map->icons) {
                const KRect box = MapIconBox(icon, s);
                // Right and bottom edges are excluded, so icons that touch do not share a pixel.
                // The first match in list order wins.
                if (box.left <= mouse.x && mouse.x < box.right && box.top <= mouse.y && mouse.y < box.bottom) {
                    shownMap = LinkedMap(*regions, icon.maplink);
                    handled = true;
                    FireGameEvent(CLGE_WorldMapChg, nullptr, 0);
                    break;
                }
            }
            if (hotspotsValid) {
                // Every containing hotspot fires, in list order; listeners
                // run script, so the count is read again each step.
                for (int32_t i = 0; i < hotspots.Count(); ++i) {
                    if (!hotspots[i].Contains(mouse.x, mouse.y))
                        continue;
                    // The listener gets the point's place in the TransPoints list, not its place
                    // among the hotspots.
                    const EventArg arg = EventArg::FromInt(hotspots[i].index);
                    FireGameEvent(CLGE_WorldNPCTP, &arg, 1);
                }
            }
            if (!map->colourKey.pixels.IsEmpty()) {
                // The key is looked up on the picture that was clicked, even if an icon has just
                // changed shownMap. A region found here replaces the icon's choice.
                const int32_t region = map->ColorRegionAt(int32_t(float(mouse.x) * (1.0f / s)),
                                                          int32_t(float(mouse.y) * (1.0f / s)));
                if (region >= 0 && region < map->colorRegions.Count())
                    shownMap = LinkedMap(*regions, map->colorRegions[region].maplink);
            }
            // A click on an icon stops here; hotspot and region clicks still go on to the base
            // class.
            if (handled)
                return;
        }
    } else if (event == FE_OnShow) {
        shownMap = nullptr;
    }
    KGUIFrame::FireEvent(event, parameter, args, count);
}

// Paints from bottom to top, so the order of the blocks decides what covers what. The highest list
// texture used is 6, which is why seven entries are required.
void KGUIMapFrame::Draw(KCanvas* canvasPointer)
{
    MapViewSource& source = CurrentMapViewSource();
    // Every mark comes from the texture list; a shorter list draws nothing.
    if (!hasUnit || !source.InPlay() || textureList.Count() < 7)
        return;
    const KRegionMap* regions = source.RegionMap();
    if (!regions || !regions->currentRegion)
        return;
    KVector unitLocation {};
    int32_t unitYaw = 0;
    if (!source.FindUnitPlace(unitId, unitLocation, unitYaw)) {
        // The unit left view: forget it rather than follow a stale one.
        hasUnit = false;
        return;
    }
    if (!ShownMap())
        shownMap = RegionPicture(regions);
    if (!shownMap)
        return;
    const ClientMap& map = *shownMap;
    KCanvas& canvas = *canvasPointer;

    // The pulse advances even while the mark is hidden. Without an engine the step is zero and
    // alpha stays as it is.
    markColor.a = StepMapPulse(markColor.a, tutorialHighlightRising, TheEngine ? TheEngine->frameTime : 0.0f);

    const KRect rect = FrameRect(*this);
    Tile(canvas, rect, map.tex, textureColor, alphaMode);
    // Once the clip is pushed, each way out has to pop it, including the early return below.
    if (!canvas.PushClip(rect.left, rect.top, rect.right, rect.bottom, true, nullptr))
        return;
    // A picture without a texture width has no scale to draw at.
    if (MapPictureWidth(map) <= 0) {
        canvas.PopClip();
        return;
    }
    const float s = float(pixelWidth) / float(MapPictureWidth(map));
    mapScale = s;
    const FramePoint mouse = Cursor();
    const int32_t tx = int32_t(float(mouse.x) * (1.0f / s));
    const int32_t ty = int32_t(float(mouse.y) * (1.0f / s));

    if (!map.colourKey.pixels.IsEmpty()) {
        const int32_t i = map.ColorRegionAt(tx, ty);
        if (i >= 0 && i < map.colorRegions.Count()) {
            const ColorRegion& region = map.colorRegions[i];
            // Region bounds are world positions, unlike the icon bounds, so they go through the
            // full conversion.
            const FramePoint a = MapWorldToFrame(map, s, region.min.x, region.min.y);
            const FramePoint b = MapWorldToFrame(map, s, region.max.x, region.max.y);
            Tile(canvas, { a.x, a.y, b.x, b.y }, region.lightTex, kWhite, CAM_Translucent);
        }
    }

    for (const MapIcon& icon : map.icons) {
        const KRect box = MapIconBox(icon, s);
        if (box.left <= mouse.x && mouse.x < box.right && box.top <= mouse.y && mouse.y < box.bottom) {
            Tile(canvas, box, icon.lightTex, textureColor, CAM_Translucent);
            // The name is centred by moving it left 2.5 pixels per character. An icon spanning
            // texels 100 to 200 at scale 0.5 has its middle at 75, and eight characters start at
            // 75 - 20 = 55.
            const int32_t n = icon.name.Length();
            FrameLabel(canvas, *this, icon.name.Text(),
                       int32_t((icon.min.x + icon.max.x) * s * 0.5f - float(n) * 10.0f * 0.25f),
                       int32_t(icon.max.y * s - 18.0f));
        } else {
            Tile(canvas, box, icon.tex, textureColor, alphaMode);
        }
    }

    if (mark.shown) {
        float texelX = 0, texelY = 0;
        MapWorldToTexel(map, mark.x, mark.y, texelX, texelY);
        const FramePoint p = MapWorldToFrame(map, s, mark.x, mark.y);
        Tile(canvas, Square(p.x, p.y, 16), ListTexture(*this, 3), markColor, alphaMode);
        FrameLabel(canvas, *this, mark.label.Text(), int32_t(texelX * s), int32_t(texelY * s - 18.0f));
    }

    const KString me = source.MyUnitName();
    KArray<MapMember> members;
    if (source.GroupMembers(members))
        DrawMembers(canvas, *this, map, s, members, true, 1, me);
    // The list is reused, so it is emptied to keep group members out of the team pass.
    members.Empty();
    if (source.TeamMembers(members))
        DrawMembers(canvas, *this, map, s, members, true, 5, me);
    members.Empty();
    source.CorpsMembers(members);
    DrawMembers(canvas, *this, map, s, members, false, 5, me);

    hotspotsValid = false;
    hotspots.Empty();
    KArray<int32_t> points;
    source.TransPoints(points);
    // Only a picture with a parent shows transport points; on a topmost one the hotspots stay
    // empty and invalid.
    if (map.parent && !points.IsEmpty()) {
        hotspotsValid = true;
        for (int32_t i = 0; i < points.Count(); ++i) {
            const TransInfo* point = GetTransInfo(points[i]);
            if (!point)
                continue;
            const FramePoint p = MapWorldToFrame(map, s, point->x, point->y);
            Tile(canvas, Square(p.x, p.y, 16), ListTexture(*this, 4), textureColor, alphaMode);
            // The index is that of the point, because unknown points are skipped: if the second of
            // three is unknown, the hotspots carry 0 and 2.
            const MapHotspot hotspot { p.x - 16, p.y - 16, p.x + 16, p.y + 16, i };
            hotspots.Push(hotspot);
            const int32_t h = fontHeight;
            // Estimates half the label's width. Ten characters at font height 12 give 5 * 12 / 2 =
            // 30, so the text starts 30 pixels left of the point.
            const int32_t half = ((point->name.Length() / 2) * h) / 2;
            int32_t x = int32_t(float(p.x - half) * UiScale);
            const int32_t y = int32_t(float(p.y - (h + 16)) * UiScale);
            // A label cut by the left edge is pulled in while x + half is still positive. With
            // half 30, an x of -10 becomes 0 but -40 stays.
            if (x < 0 && x + half > 0)
                x = 0;
            const KColor& colour = hotspot.Contains(mouse.x, mouse.y) ? kRed : kYellow;
            Label(canvas, *this, point->name.Text(), x, y, colour, colour);
        }
    }

    KArray<MapMarkPlace> marks;
    source.MapMarks(marks);
    for (const MapMarkPlace& place : marks) {
        if (place.iconId == -1)
            continue;
        // This local hides the frame's own mark. Both the mark and its icon must be found, or the
        // place is skipped.
        const MapMarkInfo* mark = MapMarkMap.find(place.markId);
        const MapIconInfo* icon = FindMapMarkIcon(place.markId, place.iconId);
        if (!mark || !icon)
            continue;
        const FramePoint p = MapWorldToFrame(map, s, mark->x_loc, mark->y_loc);
        Tile(canvas, Square(p.x, p.y, 16), icon->icon_name, textureColor, alphaMode);
    }

    const FramePoint me_at = MapWorldToFrame(map, s, unitLocation.x, unitLocation.y);
    Tile(canvas, Square(me_at.x, me_at.y, 32), ListTexture(*this, 0), kWhite, alphaMode);
    // Rotation is canvas state and affects the tiles that follow, so it is set for the arrow alone
    // and cleared right after.
    canvas.rotation = -16384 - unitYaw;
    Tile(canvas, Square(me_at.x, me_at.y, 16), ListTexture(*this, 2), textureColor, alphaMode);
    canvas.rotation = 0;

    KVector bounty {};
    // A target at exactly the origin counts as no target.
    if (source.BountyTarget(bounty) && (bounty.x != 0.0f || bounty.y != 0.0f || bounty.z != 0.0f)) {
        const FramePoint p = MapWorldToFrame(map, s, bounty.x, bounty.y);
        Tile(canvas, Square(p.x, p.y, 32), ListTexture(*this, 6), kWhite, alphaMode);
    }
    canvas.PopClip();
}
