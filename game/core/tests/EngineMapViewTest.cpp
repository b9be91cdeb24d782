// What the world map reads of the play world through the game engine.

#include "EngineMapView.h"
#include "MapMarks.h"

#include <gtest/gtest.h>

TEST(EngineMapView, TheServersMarksReachTheMapInTheirOrder)
{
    MapMarkList.Empty();
    MapMarkList.Push({ 40, 3 });
    MapMarkList.Push({ 41, -1 });
    MapMarkList.Push({ 40, 5 });
    KArray<MapMarkPlace> marks;
    GetEngineMapViewSource().MapMarks(marks);
    MapMarkList.Empty();
    ASSERT_EQ(marks.Count(), 3);
    EXPECT_EQ(marks[0].markId, 40);
    EXPECT_EQ(marks[0].iconId, 3);
    EXPECT_EQ(marks[1].iconId, -1);
    EXPECT_EQ(marks[2].iconId, 5);
}
