// The world map window and the minimap over a stand-in play world: the
// mark's pulse, the picture's scale and its links, teleport hotspots, the
// radar's placement, rim arrows and marks, and the sector picture cache.
#include "FrameDrawing.h"
#include "KCanvas.h"
#include "KController.h"
#include "KObjectManager.h"
#include "LevelTesting.h"
#include "KTexture.h"
#include "MapFrames.h"
#include "RecordedQuads.h"
#include "RecordingRenderDevice.h"
#include "UiTestFixture.h"
#include "WorldMapTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

namespace {

// The play world as the frames see it; sectors are 100 world units square.
class StandInWorld final : public MapViewSource {
public:
    bool InPlay() const override { return inPlay; }
    // Looks the id up in places. An unknown id returns false and leaves both outputs as they were;
    // a known one always faces yaw 0.
    bool FindUnitPlace(uint32_t unitId, KVector& location, int32_t& yaw) const override
    {
        auto found = places.find(unitId);
        if (found == places.end())
            return false;
        location = found->second;
        yaw = 0;
        return true;
    }
    const KRegionMap* RegionMap() const override { return regions; }
    // Fills the list even when hasGroup is false; the result alone tells whether there is a group.
    bool GroupMembers(KArray<MapMember>& members) const override
    {
        for (const MapMember& member : group)
            members.Push(member);
        return hasGroup;
    }
    void TransPoints(KArray<int32_t>& ids) const override
    {
        for (int32_t id : trans)
            ids.Push(id);
    }
    void RadarUnits(KArray<RadarUnit>& list) const override
    {
        for (const RadarUnit& unit : units)
            list.Push(unit);
    }
    void CorpsMembers(KArray<MapMember>& members) const override
    {
        for (const MapMember& member : corps)
            members.Push(member);
    }
    // Reports success even for the zero default, so it is left to the map frame to treat (0, 0, 0)
    // as no bounty.
    bool BountyTarget(KVector& location) const override
    {
        location = bounty;
        return true;
    }
    KString MyUnitName() const override { return KString("Me"); }
    uint32_t TargetUnitId() const override { return target; }
    float RadarRadius() const override { return radius; }
    void SetRadarRadius(float value) override { radius = value; }
    // framesOk stays at 1 except where a test sets 0 to act out a device that failed to begin a
    // frame.
    int32_t FramesSinceFailedBegin() const override { return framesOk; }
    // Rounds down with floor and not by truncation, so places left of 0 fall in negative sectors:
    // x -50 gives -1, where a plain cast would give 0. Both ends are inclusive: 900 to 1100 gives
    // sectors 9 to 11.
    bool SectorRange(const KVector& min, const KVector& max, int32_t* x0, int32_t* y0, int32_t* x1,
                     int32_t* y1) const override
    {
        *x0 = int32_t(std::floor(min.x / 100.0f));
        *y0 = int32_t(std::floor(min.y / 100.0f));
        *x1 = int32_t(std::floor(max.x / 100.0f));
        *y1 = int32_t(std::floor(max.y / 100.0f));
        return true;
    }
    // The inverse of SectorRange: sector 9 spans 900 to 1000, and its far edge is already the near
    // edge of sector 10.
    bool SectorCorners(int32_t x, int32_t y, KVector& min, KVector& max) const override
    {
        min = { x * 100.0f, y * 100.0f, 0.0f };
        max = { (x + 1) * 100.0f, (y + 1) * 100.0f, 0.0f };
        return true;
    }
    // The world owns the textures and hands out plain pointers. They stay valid while made grows,
    // since the vector moves the owners and not the textures.
    KTexture* CreateSectorTexture() override
    {
        made.push_back(std::make_unique<KTexture>());
        made.back()->name = "sector";
        return made.back().get();
    }
    // Counts the deletion and frees nothing: the texture lives on in made, so a test can compare
    // made.size() with deleted.
    void DeleteSectorTexture(KTexture* texture) override { deleted += texture != nullptr; }
    // Notes the sector as "x,y" in call order and draws nothing; tests read rendered to see which
    // pictures the cache asked for anew.
    void RenderSector(int32_t x, int32_t y, KTexture*, KRenderInterface*) override
    {
        rendered.push_back(std::to_string(x) + "," + std::to_string(y));
    }

    bool inPlay { true };
    std::map<uint32_t, KVector> places;
    const KRegionMap* regions { nullptr };
    bool hasGroup { false };
    std::vector<MapMember> group;
    std::vector<MapMember> corps;
    KVector bounty {};
    uint32_t target { 0 };
    std::vector<int32_t> trans;
    std::vector<RadarUnit> units;
    float radius { 100.0f };
    int32_t framesOk { 1 };
    std::vector<std::unique_ptr<KTexture>> made;
    int32_t deleted { 0 };
    std::vector<std::string> rendered;
};

class MapFramesTest : public UiTest {
protected:
    // Links three pictures into a chain, 0 above 1 above 2, and makes picture 1 the one of the
    // player's region. With both scales at 1 a world unit is one texel of a 1024 texel picture, so
    // a 512 pixel frame shows world (300, 100) at pixel (150, 50).
    void SetUp() override
    {
        UiTest::SetUp();
        InstallMapViewSource(&world);
        world.places[1] = { 0.0f, 0.0f, 0.0f };
        regions.clientMaps.Resize(kClientMapSlots);
        for (int32_t i = 0; i < 3; ++i) {
            maps[i].id = i;
            maps[i].tex = Texture(("picture" + std::to_string(i)).c_str(), 1024);
            maps[i].scale[0] = maps[i].scale[1] = 1.0f;
            regions.clientMaps[i] = &maps[i];
        }
        maps[1].parent = &maps[0];
        maps[2].parent = &maps[1];
        region.name = "Vale";
        region.clientMapRef = &maps[1];
        regions.currentRegion = &region;
        world.regions = &regions;
    }

    void TearDown() override
    {
        // The source points at a member of this fixture, so it is taken out before the fixture
        // goes.
        InstallMapViewSource(nullptr);
        // The teleport table is global; emptying it keeps a record put in by one test from
        // reaching the next.
        FreeTransTable();
        UiTest::TearDown();
    }

    KTexture* Texture(const char* name, int32_t width = 32)
    {
        textures.push_back(std::make_unique<KTexture>());
        textures.back()->name = name;
        textures.back()->uSize = width;
        textures.back()->vSize = width;
        return textures.back().get();
    }

    // A frame of the class at (0, 0) with entries "e0", "e1", ... in its
    // texture list.
    template <class T>
    T* Frame(const char* name, int32_t w, int32_t h, int32_t entries)
    {
        T* frame = MakeFrame<T>(name);
        frame->pixelWidth = w;
        frame->pixelHeight = h;
        frame->textureColor = { 1, 1, 1, 1 };
        // The texture names carry their list index, which is how a recorded quad shows which entry
        // was drawn. Init runs after the size and the list are set.
        for (int32_t i = 0; i < entries; ++i)
            frame->textureList.Push({ Texture(("e" + std::to_string(i)).c_str()), 0, 0, 32, 32 });
        frame->Init();
        return frame;
    }

    void Cursor(int32_t x, int32_t y) { client.SetCursorPos(x, y); }

    // Every quad of one draw as "texture left,top right,bottom".
    std::vector<std::string> Draw(KGUIFrame* frame)
    {
        draw.ClearCalls();
        {
            // The inner scope destroys the canvas before the calls are read, so anything it sends
            // on at its end is counted too.
            KCanvas canvas(draw, client);
            frame->Draw(&canvas);
        }
        return RecordedQuads(draw);
    }

    // Compares only the start of each quad, so a short prefix matches more: "e1" also counts quads
    // of "e10". With coordinates added the match is exact to one place.
    static int32_t CountOf(const std::vector<std::string>& quads, const std::string& prefix)
    {
        int32_t count = 0;
        for (const std::string& quad : quads)
            count += quad.compare(0, prefix.size(), prefix) == 0;
        return count;
    }

    // A listener of the id whose function records it.
    void Listen(const char* name, int32_t id)
    {
        KGUIFrame* frame = MakeFrame(name);
        Handle(frame, FE_OnGameEvent);
        RegisterGameEventListener(frame, id);
    }

    StandInWorld world;
    KRegionMap regions;
    MapRegion region;
    ClientMap maps[3];
    RecordingDrawInterface draw;
    std::vector<std::unique_ptr<KTexture>> textures;
};

TEST(MapPulse, RisesAndFallsAtTwoPerSecond)
{
    // Starts at the bottom while marked as falling, so the first step has to turn round.
    bool rising = false;
    float alpha = 0.0f;
    std::vector<float> seen;
    for (int32_t i = 0; i < 9; ++i)
        seen.push_back(alpha = StepMapPulse(alpha, rising, 0.125f));
    // 0.125 seconds at 2 per second is a step of 0.25: four up to 1, four down to 0, then up
    // again. These values are exact in binary, so they can be compared with ==.
    EXPECT_EQ(seen, (std::vector<float> { 0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.25f }));
}

TEST_F(MapFramesTest, MapDrawsAtTheFrameScaleAndSkipsTheTopPicturesTeleports)
{
    auto* map = Frame<KGUIMapFrame>("Map", 512, 512, 7);
    EXPECT_TRUE(Draw(map).empty()) << "no unit: nothing at all";
    map->hasUnit = true;
    map->unitId = 1;
    world.places[1] = { 300.0f, 100.0f, 0.0f };
    TransInfoArray.prepare();
    TransInfo* gate = NewRecord<TransInfo>();
    gate->name = "Gate";
    gate->x = 200.0f;
    gate->y = 400.0f;
    gate->id = 7;
    ASSERT_TRUE(TransInfoArray.put(7, gate));
    world.trans = { 7, 9 };

    std::vector<std::string> quads = Draw(map);
    EXPECT_FLOAT_EQ(map->mapScale, 0.5f);
    EXPECT_EQ(quads.front(), "picture1 0,0 512,512");
    // The player at texel (300, 100) on a half-size picture.
    EXPECT_EQ(CountOf(quads, "e0 118,18 182,82"), 1);
    // The teleport point with a record is drawn and kept; id 9 has none.
    EXPECT_EQ(CountOf(quads, "e4 84,184 116,216"), 1);
    ASSERT_TRUE(map->hotspotsValid);
    ASSERT_EQ(map->hotspots.Count(), 1);
    EXPECT_EQ(map->hotspots[0].index, 0);

    // Picture 0 has no parent: on it the teleports are left out and the hotspots of the previous
    // draw are thrown away.
    map->shownMap = &maps[0];
    quads = Draw(map);
    EXPECT_EQ(CountOf(quads, "e4"), 0);
    EXPECT_FALSE(map->hotspotsValid);
    EXPECT_EQ(map->hotspots.Count(), 0);

    // Fewer than seven entries: nothing is drawn.
    map->textureList.RemoveN(6, 1);
    EXPECT_TRUE(Draw(map).empty());
}

TEST_F(MapFramesTest, MapLeavesOutTheOwnNameOfflineMembersAndAnEmptyBounty)
{
    auto* map = Frame<KGUIMapFrame>("Map", 512, 512, 7);
    map->hasUnit = true;
    map->unitId = 1;
    world.hasGroup = true;
    world.group = { MapMember { KString("Me"), { 100.0f, 100.0f, 0.0f }, 1, true },
                    MapMember { KString("Ann"), { 200.0f, 200.0f, 0.0f }, 2, true },
                    MapMember { KString("Bo"), { 300.0f, 300.0f, 0.0f }, 3, false } };
    world.corps = { MapMember { KString("Cy"), { 400.0f, 400.0f, 0.0f }, 4, false } };
    std::vector<std::string> quads = Draw(map);
    EXPECT_EQ(CountOf(quads, "e1"), 1) << "only Ann of the group";
    EXPECT_EQ(CountOf(quads, "e1 92,92 108,108"), 1);
    EXPECT_EQ(CountOf(quads, "e5 192,192 208,208"), 1) << "corps members have no online flag";
    EXPECT_EQ(CountOf(quads, "e6"), 0) << "a bounty at (0, 0, 0) is none";
    // A height alone makes it a bounty. Its mark of 64 pixels around (0, 0) would run from -32,
    // and the frame cuts it to 0 to 32.
    world.bounty = { 0.0f, 0.0f, 1.0f };
    quads = Draw(map);
    EXPECT_EQ(CountOf(quads, "e6 -32,-32 32,32"), 0) << "cut by the frame";
    EXPECT_EQ(CountOf(quads, "e6 0,0 32,32"), 1);
    // The player mark is above the members: drawn after them.
    EXPECT_GT(std::find(quads.begin(), quads.end(), "e2 0,0 16,16") - quads.begin(),
              std::find(quads.begin(), quads.end(), "e1 92,92 108,108") - quads.begin());
}

TEST_F(MapFramesTest, ClickOnASubMapLinkSwitchesThePictureAndStops)
{
    auto* map = Frame<KGUIMapFrame>("Map", 512, 512, 7);
    Handle(map, FE_OnLMClick);
    Listen("Changes", CLGE_WorldMapChg);
    MapIcon link;
    link.maplink = 2;
    link.min = { 100.0f, 100.0f, 0.0f };
    link.max = { 200.0f, 150.0f, 0.0f };
    maps[1].icons.Push(link);

    // The link's box is halved to 50 to 100 across and 50 to 75 down. Its lower right corner is
    // outside and its upper left corner inside, as the next click shows.
    Cursor(100, 75);
    map->FireEvent(FE_OnLMClick, 0, nullptr, 0);
    EXPECT_EQ(TakeLog(), (Lines { "MapFE_OnLMClick Map 0" }));
    EXPECT_EQ(map->shownMap, nullptr);

    Cursor(50, 50);
    map->FireEvent(FE_OnLMClick, 0, nullptr, 0);
    // The change event is sent and the click function is not run: an icon link uses the click up.
    EXPECT_EQ(TakeLog(), (Lines { "ChangesFE_OnGameEvent Changes " + std::to_string(CLGE_WorldMapChg) }));
    EXPECT_EQ(map->shownMap, &maps[2]);

    // A link outside the table opens nothing rather than reading past it.
    maps[2].icons.Push(link);
    maps[2].icons[0].maplink = 300;
    // The cursor is still at (50, 50), now over the link of picture 2.
    map->FireEvent(FE_OnLMClick, 0, nullptr, 0);
    EXPECT_EQ(map->shownMap, nullptr);
    TakeLog();

    // Showing the window starts again at the player's picture; outside play
    // the frame hears nothing.
    map->shownMap = &maps[2];
    map->FireEvent(FE_OnShow, 0, nullptr, 0);
    EXPECT_EQ(map->shownMap, nullptr);
    world.inPlay = false;
    map->FireEvent(FE_OnLMClick, 0, nullptr, 0);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(MapFramesTest, ClickOnAColouredAreaSwitchesSilentlyAndHighlightsIt)
{
    auto* map = Frame<KGUIMapFrame>("Map", 512, 512, 7);
    map->hasUnit = true;
    map->unitId = 1;
    Handle(map, FE_OnLMClick);
    Listen("Changes", CLGE_WorldMapChg);
    // A 4 x 4 key: red in the lower right quarter.
    ColourKey& key = maps[1].colourKey;
    key.width = key.height = 4;
    // Entries 10, 11, 14 and 15 turn red: columns and rows 2 and 3.
    for (int32_t i = 0; i < 16; ++i)
        key.pixels.Push(i % 4 >= 2 && i / 4 >= 2 ? KColor { 1, 0, 0, 0 } : KColor { 0, 0, 0, 0 });
    ColorRegion red;
    red.maplink = 2;
    red.colour[0] = 1.0f;
    red.min = { 2.0f, 2.0f, 0.0f };
    red.max = { 4.0f, 4.0f, 0.0f };
    red.lightTex = Texture("redLight");
    maps[1].colorRegions.Push(red);

    // Pixel (0, 1) is texel (0, 2), in a red row but left of the red columns.
    Cursor(0, 1);
    EXPECT_EQ(CountOf(Draw(map), "redLight"), 0);
    map->FireEvent(FE_OnLMClick, 0, nullptr, 0);
    EXPECT_EQ(map->shownMap, &maps[1]) << "the draw fixed the player's picture";
    TakeLog();
    Cursor(1, 1);
    EXPECT_EQ(CountOf(Draw(map), "redLight 1,1 2,2"), 1) << "texel (2, 2) of a half-size picture";
    map->FireEvent(FE_OnLMClick, 0, nullptr, 0);
    EXPECT_EQ(map->shownMap, &maps[2]);
    EXPECT_EQ(TakeLog(), (Lines { "MapFE_OnLMClick Map 0" })) << "no event, and the script runs";
}

TEST_F(MapFramesTest, OverlappingHotspotsEachFireAndTheScriptStillRuns)
{
    auto* map = Frame<KGUIMapFrame>("Map", 512, 512, 7);
    Handle(map, FE_OnLMClick);
    Listen("Teleports", CLGE_WorldNPCTP);
    // Set by hand because no draw has run to fill the list.
    map->hotspotsValid = true;
    map->hotspots.Push({ 0, 0, 32, 32, 3 });
    map->hotspots.Push({ 10, 10, 42, 42, 5 });
    map->hotspots.Push({ 20, 20, 52, 52, 6 });
    // (15, 15) lies in the first two boxes and short of the third, which starts at 20. The event
    // carries the hotspot's index.
    Cursor(15, 15);
    map->FireEvent(FE_OnLMClick, 0, nullptr, 0);
    const std::string id = std::to_string(CLGE_WorldNPCTP);
    EXPECT_EQ(TakeLog(), (Lines { "TeleportsFE_OnGameEvent Teleports " + id + " 3",
                                  "TeleportsFE_OnGameEvent Teleports " + id + " 5", "MapFE_OnLMClick Map 0" }));
}

TEST_F(MapFramesTest, AReloadedRegionMapDropsTheShownPicture)
{
    auto* map = Frame<KGUIMapFrame>("Map", 512, 512, 7);
    ClientMap stray;
    // stray is not among the slots of the region map, as a picture of a replaced table would be.
    // ShownMap looks for the pointer there and gives null, and CurrentMap falls back to the
    // region's picture.
    map->shownMap = &stray;
    EXPECT_EQ(map->ShownMap(), nullptr);
    EXPECT_EQ(map->CurrentMap(), &maps[1]);
    map->shownMap = &maps[0];
    EXPECT_EQ(map->ShownMap(), &maps[0]);
}

TEST(RadarGeometry, PlacesUnitsAndSectorsAroundTheirCentres)
{
    const RadarView square(200, 200, 100.0f, { 10.0f, 20.0f, 0.0f });
    // The scale is the shorter side over the radius: 200 / 100 = 2 pixels a unit. X(40) is then
    // 100 + (40 - 10) * 2 = 160 and Y(40) is 100 + (40 - 20) * 2 = 140. A square frame therefore
    // reaches half the radius to each side.
    EXPECT_FLOAT_EQ(square.ppu, 2.0f);
    EXPECT_EQ(int32_t(square.X(40.0f)), 160);
    EXPECT_EQ(int32_t(square.Y(40.0f)), 140);
    // In a wide frame hm takes the smaller half and sets the scale, so 100 / 100 = 1 pixel a unit.
    const RadarView wide(200, 100, 100.0f, { 0.0f, 0.0f, 0.0f });
    EXPECT_EQ(wide.hw, 100);
    EXPECT_EQ(wide.hh, 50);
    EXPECT_EQ(wide.hm, 50);
    EXPECT_FLOAT_EQ(wide.ppu, 1.0f);
}

TEST(RadarGeometry, RimArrowsPointFromTheMiddle)
{
    const RadarView view(200, 200, 100.0f, { 0.0f, 0.0f, 0.0f });
    RadarRimArrow arrow {};
    ASSERT_TRUE(MakeRadarRimArrow(view, 500.0f, 0.0f, arrow));
    // A quarter turn is 16384, and the arrow's own angle is subtracted from -16384: 0 for a place
    // to the right.
    EXPECT_EQ(arrow.rotation, -16384);
    EXPECT_FLOAT_EQ(arrow.ex, 186.0f);
    EXPECT_FLOAT_EQ(arrow.ey, 100.0f);
    EXPECT_EQ(arrow.rect.left, 172);
    ASSERT_TRUE(MakeRadarRimArrow(view, 0.0f, 500.0f, arrow));
    EXPECT_EQ(arrow.rotation, -16384 - 16383) << "the angle truncates";
    EXPECT_FALSE(MakeRadarRimArrow(view, 0.0f, 0.0f, arrow)) << "no direction at the centre";
}

TEST_F(MapFramesTest, RadarDrawsUnitsMarksAndTheTarget)
{
    auto* radar = Frame<KGUIRadarFrame>("Radar", 200, 200, 11);
    world.places[1] = { 1000.0f, 1000.0f, 0.0f };
    radar->hasCentreUnit = true;
    radar->centreUnitId = 1;
    RadarUnit other;
    other.id = 2;
    other.location = { 1030.0f, 1020.0f, 0.0f };
    other.relationColor = { 1, 0, 0, 1 };
    other.displayName = "Wolf";
    RadarUnit hidden = other;
    hidden.id = 3;
    // The copy stands at the same place, so a mark for it would double the count of "e3".
    hidden.force = 30;
    world.units = { other, hidden };

    std::vector<std::string> quads = Draw(radar);
    EXPECT_EQ(CountOf(quads, "e3 157,137 163,143"), 1) << "dot at (160, 140)";
    EXPECT_EQ(CountOf(quads, "e3"), 1) << "force 30 gets no mark";
    EXPECT_EQ(CountOf(quads, "e0 84,84 116,116"), 1) << "the player arrow";
    EXPECT_EQ(CountOf(quads, "e1"), 0);
    // The radius of 100 asks for 900 to 1100, three sectors each way. The frame itself shows 950
    // to 1050, which touches sectors 9 and 10 alone: 2 * 2 = 4 drawn.
    EXPECT_EQ(world.rendered.size(), 9u) << "sectors 9..11 both ways";
    EXPECT_EQ(CountOf(quads, "sector"), 4) << "those that reach into the frame";

    // Dots, target and hover do not need a group.
    world.rendered.clear();
    Cursor(162, 139);
    radar->mark.shown = true;
    radar->mark.x = 1050.0f;
    radar->mark.y = 1000.0f;
    quads = Draw(radar);
    EXPECT_EQ(radar->hoverText, KString("Wolf"));
    EXPECT_TRUE(world.rendered.empty()) << "cached sectors are not rendered again";
    // Exactly w / 2 from the middle: drawn inside (cut by the frame).
    EXPECT_EQ(CountOf(quads, "e10 192,92 200,108"), 1);
    // Half a unit further is pixel 201, past the edge at 200, so the mark turns into an arrow on
    // the rim.
    radar->mark.x = 1050.5f;
    quads = Draw(radar);
    EXPECT_EQ(CountOf(quads, "e10"), 0);
    EXPECT_EQ(CountOf(quads, "e7"), 1);

    // The target gets its marker; an anonymous unit is "???"; a group
    // member in view its yellow square instead of a dot.
    world.target = 2;
    world.units[0].stateFlags = 1 << 12;
    world.hasGroup = true;
    // The member's own location is (0, 0, 0), far outside the view. That no arrow is drawn for it
    // shows that being among the units in view goes first.
    world.group = { MapMember { KString("Wolf"), {}, 2, true } };
    quads = Draw(radar);
    EXPECT_EQ(CountOf(quads, "e1 153,133 167,147"), 1);
    EXPECT_EQ(radar->hoverText, KString("???"));
    EXPECT_EQ(CountOf(quads, "e9 152,132 168,148"), 1);
    EXPECT_EQ(CountOf(quads, "e3"), 0);
    EXPECT_EQ(CountOf(quads, "e7"), 1) << "the mark's arrow only: Wolf is in view";

    // An out-of-view member's arrow: once per draw however many units.
    world.hasGroup = true;
    // Ann lies 500 units down, well past the 50 that the frame reaches. Bo is as far away but
    // offline, so he gets no arrow.
    world.group = { MapMember { KString("Ann"), { 1000.0f, 1500.0f, 0.0f }, 9, true },
                    MapMember { KString("Bo"), { 1000.0f, 500.0f, 0.0f }, 10, false } };
    quads = Draw(radar);
    EXPECT_EQ(CountOf(quads, "e7"), 2) << "Ann's arrow and the mark's";

    // Fewer than eleven entries: nothing.
    radar->textureList.RemoveN(10, 1);
    EXPECT_TRUE(Draw(radar).empty());
}

TEST_F(MapFramesTest, SectorCacheTakesOverEntriesAndRefreshes)
{
    auto* radar = Frame<KGUIRadarFrame>("Radar", 200, 200, 11);
    radar->RefreshSectorCache();
    // The range is inclusive at both ends, and missing sectors are rendered row by row.
    radar->PrepareSectors(nullptr, 0, 0, 1, 1);
    EXPECT_EQ(world.made.size(), 4u);
    EXPECT_EQ(world.rendered, (std::vector<std::string> { "0,0", "1,0", "0,1", "1,1" }));

    // One column to the right: the left column's entries are taken over.
    world.rendered.clear();
    radar->PrepareSectors(nullptr, 1, 0, 2, 1);
    // Sectors 0,0 and 0,1 fell out of the range, so 2,0 and 2,1 reuse their textures and made
    // stays at four.
    EXPECT_EQ(world.made.size(), 4u);
    EXPECT_EQ(world.rendered, (std::vector<std::string> { "2,0", "2,1" }));
    EXPECT_EQ(radar->sectorCache.Count(), 4);

    // Before the range is seen to, every cached picture is bound once, the
    // state pushed around: nothing is rendered when all are in the cache.
    RecordingDrawInterface drawing;
    world.rendered.clear();
    radar->PrepareSectors(&drawing, 1, 0, 2, 1);
    EXPECT_TRUE(world.rendered.empty());
    std::vector<std::string> calls;
    for (const RecordedCall& call : drawing.Calls())
        calls.push_back(std::string(call.text.Text()).substr(0, 10));
    EXPECT_EQ(calls, (std::vector<std::string> { "PushRender", "SetCubeMap", "SetCubeMap", "SetCubeMap",
                                                 "SetCubeMap", "PopRenderS" }));
    EXPECT_EQ(drawing.GetRenderState().target, nullptr);

    // Thirty seconds of animation have every picture rendered again, into
    // the textures it has: none is made or deleted.
    radar->UpdateAnimation(29.0f);
    radar->RefreshSectorCache();
    world.rendered.clear();
    radar->PrepareSectors(nullptr, 1, 0, 2, 1);
    EXPECT_TRUE(world.rendered.empty());
    radar->UpdateAnimation(1.0f);
    radar->RefreshSectorCache();
    EXPECT_FLOAT_EQ(radar->refreshTimer, 30.0f);
    radar->PrepareSectors(nullptr, 1, 0, 2, 1);
    EXPECT_EQ(world.rendered, (std::vector<std::string> { "1,0", "2,0", "1,1", "2,1" }));
    EXPECT_EQ(radar->sectorCache.Count(), 4);
    EXPECT_EQ(world.made.size(), 4u);
    EXPECT_EQ(world.deleted, 0);

    // So does a frame the device failed to begin; a smaller range leaves the
    // other entries unused, their textures kept for the next sectors.
    world.framesOk = 0;
    radar->RefreshSectorCache();
    world.rendered.clear();
    radar->PrepareSectors(nullptr, 0, 0, 0, 0);
    EXPECT_EQ(world.rendered, (std::vector<std::string> { "0,0" }));
    // Set back so that the rounds below are refreshed by the timer alone.
    world.framesOk = 1;
    // The range moves one column a round, 0 to 1, 1 to 2, then 2 to 3. The four entries are enough
    // throughout, so none is added or deleted.
    for (int round = 0; round < 3; ++round) {
        radar->UpdateAnimation(30.0f);
        radar->RefreshSectorCache();
        radar->PrepareSectors(nullptr, round, 0, round + 1, 1);
    }
    EXPECT_EQ(radar->sectorCache.Count(), 4);
    EXPECT_EQ(world.made.size(), 4u);
    EXPECT_EQ(world.deleted, 0);

    // The frame's release deletes them.
    radar->Release();
    EXPECT_EQ(world.deleted, 4);
}

} // namespace

namespace {

// The scene renderer as a sector render finds it.
class SceneWatchingClient final : public KClient {
public:
    // Copies the settings while the scene is being rendered, because RenderRadarSector puts them
    // back before it returns. watchedController and watchedLevel are read without a check and must
    // be set first.
    void RenderScene(KRenderInterface* drawing) override
    {
        target = drawing->GetRenderState().target;
        radar = rendRadar;
        projection = camProjType;
        zoom = orthoZoom;
        sky = rendSetting.sky;
        camera = watchedController->camLocation;
        ambient = watchedLevel->curDayTimeInfo.ambientColor;
    }
    KController* watchedController { nullptr };
    KLevel* watchedLevel { nullptr };
    KTextureBase* target { nullptr };
    bool radar { false };
    // The start values of this and of sky differ from what the render has to set, so a scene that
    // was never rendered fails the checks.
    ECameraProjectionType projection { CPT_Perspective };
    float zoom { 0 };
    bool sky { true };
    KVector camera {};
    KColor ambient {};
};

TEST_F(MapFramesTest, TheEnginesSourceCountsTheClientsFramesSinceAFailedBegin)
{
    MapViewSource engineSource;
    client.drawnFrames = 0;
    EXPECT_EQ(engineSource.FramesSinceFailedBegin(), 0);
    client.drawnFrames = 7;
    EXPECT_EQ(engineSource.FramesSinceFailedBegin(), 7);
    // Without a client the source answers 1, which the radar takes as no failure.
    engine.client = nullptr;
    EXPECT_EQ(engineSource.FramesSinceFailedBegin(), 1);
    engine.client = &client;
}

TEST(RadarSectorRender, RendersFromAboveAndPutsEverythingBack)
{
    RegisterLevelClasses(RegisterUiClasses);
    auto* level = Cast<KLevel>(CreateObject(&KLevel::StaticClass(), "RadarSectorLevel", nullptr, nullptr));
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(StartLevel(*level, 4, 1024.0f));
    level->curDayTimeInfo.ambientColor = { 0.1f, 0.2f, 0.3f, 1.0f };
    KController controller;
    controller.camLocation = { 5.0f, 6.0f, 7.0f };
    SceneWatchingClient client;
    client.watchedController = &controller;
    client.watchedLevel = level;
    // The old values differ from those of the render, so the checks at the end can tell that they
    // were put back.
    client.rendSetting.sky = true;
    client.orthoZoom = 3.0f;
    client.camProjType = CPT_Perspective;
    KTexture texture;
    texture.uSize = texture.vSize = 512;
    RecordingDrawInterface drawing;

    RenderRadarSector(client, *level, controller, 0, 0, texture, drawing);
    // The picture is the target from the push to the pop.
    ASSERT_GE(drawing.Calls().Count(), 3);
    EXPECT_STREQ(drawing.Calls()[0].text.Text(), "PushRenderState");
    EXPECT_STREQ(drawing.Calls()[1].text.Text(), "SetCubeMap unnamed 0 0");
    EXPECT_STREQ(drawing.Calls().Last().text.Text(), "PopRenderState");
    EXPECT_EQ(client.target, &texture);
    EXPECT_EQ(drawing.GetRenderState().target, nullptr);
    EXPECT_TRUE(client.radar);
    EXPECT_EQ(client.projection, CPT_OrthXY);
    // Equals the 1024 given to StartLevel over the texture's 512 texels: 2 world units for a
    // texel.
    EXPECT_FLOAT_EQ(client.zoom, 2.0f);
    EXPECT_FALSE(client.sky);
    EXPECT_FLOAT_EQ(client.camera.z, -100000.0f);
    EXPECT_FLOAT_EQ(client.ambient.r, 0.5f);

    EXPECT_FALSE(client.rendRadar);
    EXPECT_TRUE(client.rendSetting.sky);
    EXPECT_EQ(client.camProjType, CPT_Perspective);
    EXPECT_FLOAT_EQ(client.orthoZoom, 3.0f);
    EXPECT_FLOAT_EQ(controller.camLocation.z, 7.0f);
    EXPECT_FLOAT_EQ(level->curDayTimeInfo.ambientColor.r, 0.1f);
    // The level was made without a fixture, so the test deletes it itself.
    DeleteObject(level, ClearReferences::No, RemoveFromPackage::Yes);
}

} // namespace
