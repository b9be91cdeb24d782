#include "ClientGameEvents.h"
#include "FrameScriptApi.h"
#include "MapFrames.h"
#include "MapScriptApi.h"
#include "ScriptHost.h"
#include "ScriptRows.h"
#include "UnitSideTables.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int32_t kMapPlayState = 4;

// Toward zero, as the argument reader truncates; out of range or NaN gives
// the lowest integer rather than undefined behaviour.
int32_t MarkTruncated(float value)
{
    const double t = std::trunc(double(value));
    return t >= -2147483648.0 && t <= 2147483647.0 ? int32_t(t) : INT32_MIN;
}

bool UnitInView(uint32_t unitId)
{
    KVector location {};
    int32_t yaw = 0;
    return CurrentMapViewSource().FindUnitPlace(unitId, location, yaw);
}

int RadarSetCenterUnit(ScriptCall& c)
{
    KGUIRadarFrame* frame = FrameArg<KGUIRadarFrame>(c, 1);
    const uint32_t unitId = uint32_t(c.i(2));
    if (frame && UnitInView(unitId)) {
        frame->hasCentreUnit = true;
        frame->centreUnitId = unitId;
    }
    return 0;
}

int RadarSetShowFlag(ScriptCall& c)
{
    if (!FrameArg<KGUIRadarFrame>(c, 1))
        return 0;
    if (UnitClassInfo* info = FindUnitClassIcon(c.i(2)))
        info->radarShow = c.b(3) ? 1 : 0;
    return 0;
}

int RadarZoomIn(ScriptCall& c)
{
    if (FrameArg<KGUIRadarFrame>(c, 1)) {
        MapViewSource& source = CurrentMapViewSource();
        source.SetRadarRadius(RadarZoomedIn(source.RadarRadius()));
    }
    return 0;
}

int RadarZoomOut(ScriptCall& c)
{
    if (FrameArg<KGUIRadarFrame>(c, 1)) {
        MapViewSource& source = CurrentMapViewSource();
        source.SetRadarRadius(RadarZoomedOut(source.RadarRadius()));
    }
    return 0;
}

int RadarSetMarkLoc(ScriptCall& c)
{
    KGUIRadarFrame* frame = FrameArg<KGUIRadarFrame>(c, 1);
    if (!frame)
        return 0;
    const float x = c.f(2), y = c.f(3), z = c.f(4);
    frame->SetMarkLocation(x, y, z, c.s(5), true);
    const EventArg args[] = { EventArg::FromInt(MarkTruncated(x)), EventArg::FromInt(MarkTruncated(y)),
                              EventArg::FromInt(MarkTruncated(z)) };
    RaiseScriptGameEvent(CLGE_RadarSetMark, args, 3);
    return 0;
}

int RadarCancelMarkLoc(ScriptCall& c)
{
    KGUIRadarFrame* frame = FrameArg<KGUIRadarFrame>(c, 1);
    if (!frame)
        return 0;
    frame->SetMarkLocation(0.0f, 0.0f, 0.0f, KString(""), false);
    RaiseScriptGameEvent(CLGE_RadarCancelMark, nullptr, 0);
    return 0;
}

int MapSetUnit(ScriptCall& c)
{
    KGUIMapFrame* frame = FrameArg<KGUIMapFrame>(c, 1);
    const uint32_t unitId = uint32_t(c.i(2));
    if (frame && UnitInView(unitId)) {
        frame->hasUnit = true;
        frame->unitId = unitId;
    }
    return 0;
}

int MapBack(ScriptCall& c)
{
    KGUIMapFrame* frame = FrameArg<KGUIMapFrame>(c, 1);
    ClientMap* shown = frame ? frame->ShownMap() : nullptr;
    if (!shown || !shown->parent)
        return 0;
    frame->shownMap = shown->parent;
    if (!frame->shownMap->parent)
        RaiseScriptGameEvent(CLGE_LastWorldMap, nullptr, 0);
    return 0;
}

int MapIsBack(ScriptCall& c)
{
    KGUIMapFrame* frame = FrameArg<KGUIMapFrame>(c, 1);
    if (!frame)
        return 0;
    const ClientMap* shown = frame->ShownMap();
    return c.ret(shown && shown->parent);
}

// The shown picture, else the player's region picture; only in play.
const ClientMap* QueriedMap(ScriptCall& c)
{
    KGUIMapFrame* frame = FrameArg<KGUIMapFrame>(c, 1);
    if (!frame || !CurrentScriptServices().InClientState(kMapPlayState))
        return nullptr;
    return frame->CurrentMap();
}

int MapGetCurMapLeftTop(ScriptCall& c)
{
    const ClientMap* map = QueriedMap(c);
    if (!map)
        return 0;
    return c.ret(int32_t(map->texMin.x), int32_t(map->texMin.y), int32_t(map->min.x), int32_t(map->min.y),
                 map->scale[0], map->scale[1]);
}

int MapGetCurMapId(ScriptCall& c)
{
    const ClientMap* map = QueriedMap(c);
    return map ? c.ret(map->id) : 0;
}

int MapSetMarkLoc(ScriptCall& c)
{
    if (KGUIMapFrame* frame = FrameArg<KGUIMapFrame>(c, 1))
        frame->SetMarkLocation(c.f(2), c.f(3), c.f(4), c.s(5), true);
    return 0;
}

int MapCancelMarkLoc(ScriptCall& c)
{
    if (KGUIMapFrame* frame = FrameArg<KGUIMapFrame>(c, 1))
        frame->SetMarkLocation(0.0f, 0.0f, 0.0f, KString(""), false);
    return 0;
}

} // namespace

float RadarZoomedIn(float radius)
{
    radius += 10.0f;
    return radius > 200.0f ? 200.0f : radius;
}

float RadarZoomedOut(float radius)
{
    radius -= 10.0f;
    return radius < 50.0f ? 50.0f : radius;
}

ScriptModule MapFrameScriptRows()
{
    using script_rows::Body;
    static const ScriptRow rows[] = {
        { "RadarFrame.setCenterUnit", Body<RadarSetCenterUnit> },
        { "RadarFrame.setShowFlag", Body<RadarSetShowFlag> },
        { "RadarFrame.zoomIn", Body<RadarZoomIn> },
        { "RadarFrame.zoomOut", Body<RadarZoomOut> },
        { "RadarFrame.setMarkLoc", Body<RadarSetMarkLoc> },
        { "RadarFrame.cancelMarkLoc", Body<RadarCancelMarkLoc> },
        { "MapFrame.setUnit", Body<MapSetUnit> },
        { "MapFrame.back", Body<MapBack> },
        { "MapFrame.isBack", Body<MapIsBack> },
        { "MapFrame.getCurMapLeftTop", Body<MapGetCurMapLeftTop> },
        { "MapFrame.getCurMapId", Body<MapGetCurMapId> },
        { "MapFrame.setMarkLoc", Body<MapSetMarkLoc> },
        { "MapFrame.cancelMarkLoc", Body<MapCancelMarkLoc> },
    };
    return rows;
}
