// The MapFrame and RadarFrame functions on real frames over a stand-in play
// world: the units they follow, marks and their events, the radar's zoom,
// the class show flags and the way up the picture hierarchy.
#include "ClientGameEvents.h"
#include "MapFrames.h"
#include "MapScriptApi.h"
#include "ScriptHarness.h"
#include "UnitSideTables.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Answers from its own public fields, so a test shapes the play world by writing to regions and
// radius. A radius stored by a script call through SetRadarRadius lands in the field that
// RadarRadius reads, which lets the zoom test check the result directly.
class StandInMapWorld final : public MapViewSource {
public:
    // Unit 7 is the one unit that can be found. The location and yaw outputs are left as the
    // caller passed them, so a test may depend on the answer but not on a position.
    bool FindUnitPlace(uint32_t unitId, KVector& location, int32_t& yaw) const override { return unitId == 7; }
    const KRegionMap* RegionMap() const override { return &regions; }
    float RadarRadius() const override { return radius; }
    void SetRadarRadius(float value) override { radius = value; }

    KRegionMap regions;
    float radius { 100.0f };
};

class MapFrameScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The source is installed by address. TearDown takes it out again before the fixture's
        // members, world among them, are destroyed.
        InstallMapViewSource(&world);
        // The slot table has to be sized before the loop writes to its first three entries.
        world.regions.clientMaps.Resize(kClientMapSlots);
        for (int32_t i = 0; i < 3; ++i) {
            maps[i].id = 10 + i;
            world.regions.clientMaps[i] = &maps[i];
        }
        // Builds the chain 12 to 11 to 10 by id. The first picture is given no parent, which makes
        // it the top that MapFrame.back stops at.
        maps[1].parent = &maps[0];
        maps[2].parent = &maps[1];
        // The fractions and the sign tell truncation from rounding down: 12.9 becomes 12, and -3.5
        // becomes -3 where rounding down would give -4.
        maps[2].texMin = { 12.9f, -3.5f, 0.0f };
        maps[2].min = { 100.0f, 200.0f, 0.0f };
        maps[2].scale[0] = 2.5f;
        maps[2].scale[1] = 0.5f;
        region.name = "Vale";
        // The region points at the deepest picture, so a map frame that shows nothing yet answers
        // with id 12.
        region.clientMapRef = &maps[2];
        world.regions.currentRegion = &region;
        SetScriptGlobalObject("Map", map.get());
        SetScriptGlobalObject("Radar", radar.get());
        // State 4 is the one in which the picture queries answer; PictureQueriesAnswerOnlyInPlay
        // switches to 3 to see them fall silent.
        h.setState(4);
    }
    void TearDown() override { InstallMapViewSource(nullptr); }

    // Declared first and so destroyed last: the frames and the world go while the harness still
    // exists.
    ScriptHarness h { MapFrameScriptRows() };
    StandInMapWorld world;
    MapRegion region;
    ClientMap maps[3];
    std::unique_ptr<KGUIMapFrame> map = std::make_unique<KGUIMapFrame>();
    std::unique_ptr<KGUIRadarFrame> radar = std::make_unique<KGUIRadarFrame>();
};

TEST_F(MapFrameScriptTest, ZoomStepsStayWithinFiftyToTwoHundred)
{
    // A step is 10 and is held to the bound it moves towards: 195 goes to 200, not 205. A radius
    // already outside the other bound is not pulled in, so 20 zooms in to 30 and 300 zooms out to
    // 290. The last two rows pass a map frame and nil, which must leave the radius alone.
    const struct {
        const char* call;
        float from, to;
    } cases[] = {
        { "RadarFrame.zoomIn(Radar)", 195.0f, 200.0f }, { "RadarFrame.zoomIn(Radar)", 200.0f, 200.0f },
        { "RadarFrame.zoomIn(Radar)", 20.0f, 30.0f },   { "RadarFrame.zoomOut(Radar)", 55.0f, 50.0f },
        { "RadarFrame.zoomOut(Radar)", 50.0f, 50.0f },  { "RadarFrame.zoomOut(Radar)", 300.0f, 290.0f },
        { "RadarFrame.zoomIn(Map)", 100.0f, 100.0f },   { "RadarFrame.zoomOut(nil)", 100.0f, 100.0f },
    };
    for (const auto& row : cases) {
        world.radius = row.from;
        EXPECT_EQ(h.lua(row.call), Results {});
        EXPECT_FLOAT_EQ(world.radius, row.to) << row.call << " from " << row.from;
    }
}

TEST_F(MapFrameScriptTest, RadarMarksRaiseTheirEventsWithTruncatedPositions)
{
    h.lua("RadarFrame.setMarkLoc(Radar, -3.7, 12.9, 0.5, 'Camp')");
    // The event carries whole numbers cut towards zero, -3.7 to -3 and 0.5 to 0, while the frame's
    // mark keeps the fractions, as the check on mark.x below shows.
    EXPECT_EQ(h.events, Results { "CLGE_RadarSetMark -3 12 0" });
    EXPECT_TRUE(radar->mark.shown);
    EXPECT_EQ(radar->mark.label, KString("Camp"));
    // Events pile up over successive lua calls, so they are cleared here to let the next check see
    // just the cancel event.
    h.clear();
    h.lua("RadarFrame.cancelMarkLoc(Radar)");
    EXPECT_EQ(h.events, Results { "CLGE_RadarCancelMark" });
    EXPECT_FALSE(radar->mark.shown);
    EXPECT_EQ(radar->mark.label, KString("Camp")) << "cancelling keeps the label";
    EXPECT_FLOAT_EQ(radar->mark.x, -3.7f);
    h.clear();
    h.lua("RadarFrame.setMarkLoc(Radar, 1, 2, 3, nil)");
    // A nil label replaces the old text with an empty one; "Camp" does not survive a new mark.
    EXPECT_EQ(radar->mark.label, KString(""));
    h.clear();
    // The map's marks raise nothing; a frame of the other class is ignored.
    h.lua("MapFrame.setMarkLoc(Map, 5, 6, 7, 'Here') RadarFrame.setMarkLoc(Map, 1, 1, 1, 'x')");
    EXPECT_EQ(h.events, Results {});
    EXPECT_TRUE(map->mark.shown);
    // Still "Here", so the radar call with 'x' in the same script did not touch the map frame.
    EXPECT_EQ(map->mark.label, KString("Here"));
    h.lua("MapFrame.cancelMarkLoc(Map)");
    EXPECT_FALSE(map->mark.shown);
    EXPECT_FLOAT_EQ(map->mark.x, 5.0f);
}

TEST_F(MapFrameScriptTest, UnitsAreFollowedOnlyWhenInView)
{
    h.lua("RadarFrame.setCenterUnit(Radar, 7) MapFrame.setUnit(Map, 7)");
    EXPECT_TRUE(radar->hasCentreUnit);
    EXPECT_EQ(radar->centreUnitId, 7u);
    EXPECT_EQ(map->unitId, 7u);
    // Unit 8 cannot be found, and a failed lookup must keep the unit followed before rather than
    // clear it. The third call hands a radar to a MapFrame function.
    h.lua("RadarFrame.setCenterUnit(Radar, 8) MapFrame.setUnit(Map, 8) MapFrame.setUnit(Radar, 7)");
    EXPECT_EQ(radar->centreUnitId, 7u);
    EXPECT_EQ(map->unitId, 7u);
}

TEST_F(MapFrameScriptTest, ShowFlagsChangeOnlyKnownClasses)
{
    // The class table is global, so the test adds its own entry and removes it at the end to keep
    // it from later tests.
    unitClassMap.AddGrow(77) = UnitClassInfo {};
    h.lua("RadarFrame.setShowFlag(Radar, 77, false) RadarFrame.setShowFlag(Radar, 78, false)");
    EXPECT_EQ(FindUnitClassIcon(77)->radarShow, 0);
    // Setting a flag for an unlisted class must not create an entry for it.
    EXPECT_EQ(FindUnitClassIcon(78), nullptr);
    h.lua("RadarFrame.setShowFlag(Radar, 77, true)");
    EXPECT_EQ(FindUnitClassIcon(77)->radarShow, 1);
    unitClassMap.RemoveAllShrink(77);
}

TEST_F(MapFrameScriptTest, BackClimbsToTheTopPictureOnce)
{
    // With no shownMap there is nothing to climb from, so isBack is false and back does nothing,
    // even though the current region has a picture.
    EXPECT_EQ(h.lua("return MapFrame.isBack(Map)"), Results { "false" }) << "not drawn since shown";
    h.lua("MapFrame.back(Map)");
    EXPECT_EQ(h.events, Results {});
    map->shownMap = &maps[2];
    EXPECT_EQ(h.lua("return MapFrame.isBack(Map)"), Results { "true" });
    h.lua("MapFrame.back(Map)");
    EXPECT_EQ(map->shownMap, &maps[1]);
    // The step from 12 to 11 is silent because 11 still has a parent. The event comes with the
    // step that reaches the top picture.
    EXPECT_EQ(h.events, Results {});
    h.lua("MapFrame.back(Map)");
    EXPECT_EQ(map->shownMap, &maps[0]);
    EXPECT_EQ(h.events, Results { "CLGE_LastWorldMap" });
    EXPECT_EQ(h.lua("return MapFrame.isBack(Map)"), Results { "false" });
    h.lua("MapFrame.back(Map)");
    EXPECT_EQ(map->shownMap, &maps[0]);
    // Events were not cleared since the last step, so a single entry proves that back at the top
    // raised no second one.
    EXPECT_EQ(h.events, Results { "CLGE_LastWorldMap" });
}

TEST_F(MapFrameScriptTest, PictureQueriesAnswerOnlyInPlay)
{
    EXPECT_EQ(h.lua("return MapFrame.getCurMapId(Map)"), Results { "12" }) << "the player's region picture";
    // The order is the truncated texture corner, the world corner, then the two scales.
    EXPECT_EQ(h.lua("return MapFrame.getCurMapLeftTop(Map)"),
              (Results { "12", "-3", "100", "200", "2.5", "0.5" }));
    // A picture shown by the frame takes precedence over the region's: 11 instead of 12.
    map->shownMap = &maps[1];
    EXPECT_EQ(h.lua("return MapFrame.getCurMapId(Map)"), Results { "11" });
    h.setState(3);
    EXPECT_EQ(h.lua("return MapFrame.getCurMapId(Map)"), Results {});
    EXPECT_EQ(h.lua("return MapFrame.getCurMapLeftTop(Map)"), Results {});
    // State 4 is restored first, so that the empty answer below comes from having neither a shown
    // picture nor a current region.
    h.setState(4);
    world.regions.currentRegion = nullptr;
    map->shownMap = nullptr;
    EXPECT_EQ(h.lua("return MapFrame.getCurMapId(Map)"), Results {});
    EXPECT_EQ(h.lua("return MapFrame.getCurMapId(Radar)"), Results {});
}

} // namespace
