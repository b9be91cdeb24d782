/*
 * Checks how consecutive CSV rows become paths and how the angle between two directions shapes a
 * turn factor. The path tests load a small file, reduce the shared list to ids and point counts,
 * and compare that with the expected shapes. The turn tests need no table and call the function
 * directly.
 */
#include "ActionPathTable.h"

#include "TableTestFolder.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

class ActionPathTable : public TableTest {
protected:
    void FreeTables() override { FreeActionPathTable(); }
    void Load(std::initializer_list<std::string> lines) { LoadActionPathTable(Csv("path", lines).c_str()); }
};

struct PathShape {
    int32_t wayId;
    int32_t points;
    bool operator==(const PathShape&) const = default;
};

// Reduces the loaded paths to comparable values, so that one check covers their number, order, ids
// and lengths.
std::vector<PathShape> Shapes()
{
    std::vector<PathShape> shapes;
    for (const ActionPath* path : ActionPathList)
        shapes.push_back({ path->way_id, path->points.Count() });
    return shapes;
}

TEST_F(ActionPathTable, EachRunOfOneWayIdIsAPath)
{
    // A path ends where the id changes, so the last row starts a second path 5 instead of
    // extending the first. Lookup by id returns the earlier of the two.
    Load({ "way_id,loc_x,loc_y,loc_z", "5,1,2,3", "5,4,5,6", "5,7,8,9", "7,10,11,12", "7,13,14,15", "5,16,17,18" });
    EXPECT_EQ(Shapes(), (std::vector<PathShape> { { 5, 3 }, { 7, 2 }, { 5, 1 } }));
    const ActionPath* five = GetActionPathInfo(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five, ActionPathList[0]);
    EXPECT_TRUE(five->points[2].Equals(KVector { 7, 8, 9 }));
    EXPECT_EQ(five->extra.Count(), 0);
    EXPECT_EQ(GetActionPathInfo(65541), five) << "the id's low 16 bits";
    EXPECT_EQ(GetActionPathInfo(7), ActionPathList[1]);
    EXPECT_TRUE(ActionPathList[1]->points[0].Equals(KVector { 10, 11, 12 }));
    EXPECT_EQ(GetActionPathInfo(6), nullptr);

    FreeActionPathTable();
    EXPECT_EQ(ActionPathList.Count(), 0);
    EXPECT_EQ(GetActionPathInfo(5), nullptr);
}

TEST_F(ActionPathTable, EdgesOfTheTable)
{
    struct Case {
        std::vector<std::string> rows;
        std::vector<PathShape> shapes;
    };
    // In the third case 65541 - 65536 = 5, so the first two rows form one run, and -1 becomes
    // 65535. In the last case an empty id cell reads as 0.
    const Case cases[] = {
        { { "0,1,1,1", "0,2,2,2" }, { { 0, 2 } } },             // the first row always starts a path
        { {}, {} },
        { { "65541,1,1,1", "5,2,2,2", "-1,0,0,0" }, { { 5, 2 }, { 65535, 1 } } },   // low 16 bits
        { { ",1,1,1" }, { { 0, 1 } } },
    };
    int32_t table = 0;
    for (const Case& c : cases) {
        // Paths left from the previous case would show up in Shapes(), so each case starts from an
        // empty list.
        FreeActionPathTable();
        std::string text = "way_id,loc_x,loc_y,loc_z\r\n";
        for (const std::string& row : c.rows)
            text += row + "\r\n";
        std::string name = "path" + std::to_string(++table);
        folder.Write(name + ".csv", text);
        LoadActionPathTable(folder.Path(name).c_str());
        EXPECT_EQ(Shapes(), c.shapes) << name;
    }
}

TEST_F(ActionPathTable, AnEmptyPathLoadsNothing)
{
    // An empty path and a file that does not exist both leave the list empty.
    LoadActionPathTable("");
    EXPECT_EQ(ActionPathList.Count(), 0);
    LoadActionPathTable(folder.Path("none").c_str());
    EXPECT_EQ(ActionPathList.Count(), 0);
    EXPECT_EQ(GetActionPathInfo(0), nullptr);
}

TEST(TurnArcFactor, AngleBetweenTheDirectionsShapesTheTurn)
{
    // This is a quarter of a circle in radians, the angle between two perpendicular directions.
    const float halfTurn = 1.5707963f;
    struct Case {
        float u[3];
        float v[3];
        float scale;
        float expect;
    };
    // Lengths do not matter, only directions: 3 along x against 5 along z is a right angle, and
    // scale 2 doubles the factor to about 3.14159. For parallel vectors a cosine rounded to just
    // above 1 would make an arc cosine NaN.
    const Case cases[] = {
        { { 1, 2, 3 }, { 1, 2, 3 }, 30, 0.0f },                  // no turn; rounding must not give NaN
        { { 0.1f, 0.7f, 0.3f }, { 0.2f, 1.4f, 0.6f }, 1, 0.0f },
        { { 1, 0, 0 }, { 0, 1, 0 }, 1, 1.0f * (3.1415926f - halfTurn) },
        { { 3, 0, 0 }, { 0, 0, 5 }, 2, 2.0f * (3.1415926f - halfTurn) },
        { { 0, 0, 0 }, { 0, 0, 4 }, 1, 0.0f },                   // a zero vector points up
        { { 0, 0, 0 }, { 1, 0, 0 }, 1, 1.0f * (3.1415926f - halfTurn) },
    };
    for (const Case& c : cases) {
        float factor = TurnArcFactor(c.u[0], c.u[1], c.u[2], c.v[0], c.v[1], c.v[2], c.scale);
        EXPECT_NEAR(factor, c.expect, 1e-5f) << c.u[0] << " " << c.v[0];
    }
    EXPECT_NEAR(TurnArcFactor(1, 0, 0, 0, 1, 0, 1), 1.5707963f, 1e-5f);
    // Opposite directions: the largest turn, still a number.
    EXPECT_FALSE(std::isnan(TurnArcFactor(1, 0, 0, -1, 0, 0, 1)));
}

} // namespace
