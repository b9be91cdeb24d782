#pragma once
// The world map window (KGUIMapFrame) and the minimap (KGUIRadarFrame).
//
// Both draw the play world, which lives above the interface: what they read
// of it (units, the party lists, the region map, teleport points, the
// server's marks) comes through MapViewSource, which the game engine
// installs. They hold unit ids, never unit pointers, so a unit that leaves
// view simply stops the drawing.
//
// The radar shows the ground as pictures of the level's sectors rendered
// from above into 512 x 512 textures, kept in a cache that is thrown away
// every 30 seconds of animation and after a picture the render device failed
// to begin; entries of sectors that left the range are taken over before a
// new texture is made.
//
// Main thread only.

#include "KGUIFrame.h"
#include "KRegionMap.h"

#include <cstdint>

class KClient;
class KController;
class KLevel;
class KRenderInterface;
class KTexture;

/// \name What the frames read of the play world
struct MapMember {
    KString name;
    KVector position {};
    uint32_t unitId { 0 };
    bool online { false };
};
K_RELOCATABLE(MapMember);

// A mark the server placed: its mapMarkTable entry and the icon to show.
struct MapMarkPlace {
    int32_t markId { 0 };
    int32_t iconId { 0 };
};
K_RELOCATABLE(MapMarkPlace);

// The quest mark over a quest-giving NPC, the first that applies.
enum RadarQuestMark : int32_t {
    RQM_None,        // no quest lists, or both empty
    RQM_TakeReady,   // a quest to hand in is ready
    RQM_GiveReady,   // a quest to take is ready
    RQM_Take,        // quests to hand in, none ready
    RQM_Give,
};

// A unit of the game engine's unit map as the radar draws it.
struct RadarUnit {
    uint32_t id { 0 };
    KVector location {};
    // The name colour of the relation policy at its location.
    KColor relationColor {};
    int32_t npcFlags { 0 };
    int32_t force { 0 };
    int32_t stateFlags { 0 };
    KString displayName;
    int32_t questMark { RQM_None };
};
K_RELOCATABLE(RadarUnit);

class MapViewSource {
public:
    virtual ~MapViewSource() = default;

    /// \name The play state
    // The play state is the current client state.
    virtual bool InPlay() const { return false; }
    // A unit in view: its location and facing yaw.
    virtual bool FindUnitPlace(uint32_t unitId, KVector& location, int32_t& yaw) const { return false; }
    virtual const KRegionMap* RegionMap() const { return nullptr; }
    virtual KString MyUnitName() const { return KString(); }
    // False while the player is in no group (team); the members in order.
    virtual bool GroupMembers(KArray<MapMember>& members) const { return false; }
    virtual bool TeamMembers(KArray<MapMember>& members) const { return false; }
    // The instance corps; online is not kept for them.
    virtual void CorpsMembers(KArray<MapMember>& members) const { }
    // The teleport point ids of the zone (transTable), in order.
    virtual void TransPoints(KArray<int32_t>& ids) const { }
    virtual void MapMarks(KArray<MapMarkPlace>& marks) const { }
    // The target location of the bounty taken, when there is one.
    virtual bool BountyTarget(KVector& location) const { return false; }

    /// \name The radar
    // Every unit of the unit map in the map's order.
    virtual void RadarUnits(KArray<RadarUnit>& units) const { }
    // 0: no target.
    virtual uint32_t TargetUnitId() const { return 0; }
    // The facing yaw the movement sender keeps, 16-bit angle units.
    virtual int32_t MoveYaw() const { return 0; }
    // World units across the radar's shorter side, shared by every radar.
    virtual float RadarRadius() const { return 100.0f; }
    virtual void SetRadarRadius(float radius) { }

    /// \name Sector pictures (defaults: the engine's level, client and objects)
    // Frames drawn since the render device last failed to begin one.
    virtual int32_t FramesSinceFailedBegin() const;
    // The inclusive sector range of a world box; false without a level.
    virtual bool SectorRange(const KVector& min, const KVector& max, int32_t* x0, int32_t* y0, int32_t* x1,
                             int32_t* y1) const;
    virtual bool SectorCorners(int32_t x, int32_t y, KVector& min, KVector& max) const;
    // A 512 x 512 texture; null when it cannot be made.
    virtual KTexture* CreateSectorTexture();
    virtual void DeleteSectorTexture(KTexture* texture);
    // Sector (x, y) seen from above, without units, into the texture.
    virtual void RenderSector(int32_t x, int32_t y, KTexture* texture, KRenderInterface* drawing);
};
MapViewSource& CurrentMapViewSource();
// Null restores the default backing (no play world).
void InstallMapViewSource(MapViewSource* source);

// A marked world location and the text beside it. Cancelling (shown
// false) keeps the old position and label.
struct FrameMark {
    void Set(float atX, float atY, float atZ, const KString& text, bool show);

    float x { 0 }, y { 0 }, z { 0 };
    KString label;
    bool shown { false };
};

/// \name The world map window
// A teleport point drawn by the last draw: frame-local pixels (right and
// bottom exclusive) and its position in the zone's list.
struct MapHotspot {
    int32_t left, top, right, bottom;
    int32_t index;
    bool Contains(int32_t x, int32_t y) const { return left <= x && x < right && top <= y && y < bottom; }
};
K_RELOCATABLE(MapHotspot);

// The mark's alpha after one draw of dt seconds: 2 a second up to 1 and
// back down to 0; rising turns at exactly 0 and 1.
float StepMapPulse(float alpha, bool& rising, float dt);
// The texel of a world point on a picture, and the frame pixel of a texel.
void MapWorldToTexel(const ClientMap& map, float wx, float wy, float& texelX, float& texelY);
FramePoint MapWorldToFrame(const ClientMap& map, float scale, float wx, float wy);
// The frame-local box of a sub-map link.
KRect MapIconBox(const MapIcon& icon, float scale);

class KGUIMapFrame : public KGUIFrame {
    K_CLASS(KGUIMapFrame, KGUIFrame)
public:
    ~KGUIMapFrame() override;

    /// \name KGUIFrame
    // Outside play nothing reaches the frame; a click on a sub-map link or a
    // coloured area opens that picture, one on a teleport point raises
    // CLGE_WorldNPCTP; a sub-map click stops there.
    void FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count) override;
    void Init() override;
    void Draw(KCanvas* canvas) override;

    // UpdateUi, then whether play is the current client state.
    bool RunInterfaceUpdate(float frameTime);
    void SetMarkLocation(float x, float y, float z, const KString& label, bool shown);
    // The shown picture, when it still belongs to the region map (else
    // forgotten); null: the player's region picture.
    ClientMap* ShownMap();
    // The shown picture, else the player's region picture; null when none.
    const ClientMap* CurrentMap();
    // The picture of a maplink slot; null outside the table or empty.
    static ClientMap* LinkedMap(const KRegionMap& regions, int32_t maplink);

    bool hasUnit { false };
    uint32_t unitId { 0 };
    float mapScale { 0 };
    bool hotspotsValid { false };
    KArray<MapHotspot> hotspots;
    FrameMark mark;
    KColor markColor {};
    ClientMap* shownMap { nullptr };

private:
    // The cursor in frame pixels.
    FramePoint Cursor() const;
};

/// \name The minimap
struct RadarSectorTexture {
    int32_t x, y;
    KTexture* texture;
};
// The sector of an entry whose picture is to be rendered again: in no range.
constexpr int32_t kStaleRadarSector = INT32_MIN;
K_RELOCATABLE(RadarSectorTexture);

// The radar's frame geometry around a centre.
struct RadarView {
    RadarView(int32_t width, int32_t height, float radius, const KVector& centre);
    // The float position of a world point (units around (hw, hh)).
    float X(float wx) const { return ppu * wx - (ppu * cx - float(hw)); }
    float Y(float wy) const { return ppu * wy - (ppu * cy - float(hh)); }
    int32_t w, h, m, hw, hh, hm;
    float ppu;
    float cx, cy, cz;
};

// The rim arrow toward a world point: its centre, its rectangle and the
// canvas rotation. False (nothing to draw) for a point at the centre.
struct RadarRimArrow {
    float ex, ey;
    KRect rect;
    int32_t rotation;
};
bool MakeRadarRimArrow(const RadarView& view, float px, float py, RadarRimArrow& arrow);
// Alpha (sin(6 t) + 1) / 2.
float RadarPulse(float time);
// Sector (x, y) rendered from straight above with the client's scene
// renderer into the texture, which is the render target meanwhile: orthographic, one texel per
// sector size / 512, without sky, fog, shadows, particles or units, under
// flat lighting. The render settings, the camera, the projection, the zoom
// and the level's lighting are all put back afterwards.
void RenderRadarSector(KClient& client, KLevel& level, KController& controller, int32_t x, int32_t y,
                       KTexture& texture, KRenderInterface& drawing);

class KGUIRadarFrame : public KGUIFrame {
    K_CLASS(KGUIRadarFrame, KGUIFrame)
public:
    ~KGUIRadarFrame() override;

    /// \name KGUIFrame
    void Init() override;
    void UpdateAnimation(float dt) override;
    void Release() override;
    void Draw(KCanvas* canvas) override;

    void SetMarkLocation(float x, float y, float z, const KString& label, bool shown);

    /// \name Sector pictures
    // After a failed frame or when the timer ran out (timer back to 30 s),
    // every entry is marked to be rendered again: its texture is kept and
    // taken over by the next sector needed, so the pictures are made once.
    void RefreshSectorCache();
    // Every sector of the inclusive range has an entry.
    void PrepareSectors(KRenderInterface* drawing, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY);
    // The entry of sector (x, y): the cached one, else an out-of-range entry
    // taken over, else a new one, rendered; null when no texture can be made.
    RadarSectorTexture* GetSectorTexture(int32_t x, int32_t y, int32_t minX, int32_t minY, int32_t maxX,
                                         int32_t maxY, KRenderInterface* drawing);

    bool hasCentreUnit { false };
    uint32_t centreUnitId { 0 };
    KArray<RadarSectorTexture> sectorCache;
    FrameMark mark;
    float refreshTimer { 0 };
    KString hoverText;
    // Rebuilt by every draw: (-1, -1) when the target is not shown.
    FramePoint targetPosition { -1, -1 };

private:
    void DeleteSectorTextures();
};
