#include "ActionPathTable.h"

#include "GameTables.h"
#include "TableLoader.h"

#include <cmath>

KArray<ActionPathPoint> ActionPathRows;
RecordList<ActionPath> ActionPathList;

void ActionPath::Destroy()
{
    points.Destroy();
    extra.Destroy();
}

namespace {
constexpr auto kColumns = columns<ActionPathPoint>(
    col("way_id", &ActionPathPoint::way_id),
    col("loc_x", &ActionPathPoint::loc_x),
    col("loc_y", &ActionPathPoint::loc_y),
    col("loc_z", &ActionPathPoint::loc_z));

// Row r goes to staging entry r; rows past the staging list are dropped.
struct StagingFiling {
    void Clear() { }
    void Begin(int32_t) { ActionPathRows.Resize(kActionPathRows); }
    bool File(ActionPathPoint* point, int32_t row)
    {
        bool staged = row < kActionPathRows;
        if (staged)
            ActionPathRows[row] = *point;
        DeleteRecord(point);
        return staged;
    }
};

// Cuts the staged rows into paths at each change of way id.
void CutStagedRowsIntoPaths(int32_t rowCount)
{
    ActionPath* current = nullptr;
    for (int32_t row = 0; row < rowCount; ++row) {
        const ActionPathPoint& point = ActionPathRows[row];
        if (!current || current->way_id != point.way_id) {
            if (current)
                ActionPathList.append(current);
            current = NewRecord<ActionPath>();
            current->way_id = point.way_id;
        }
        current->points.Push(KVector { point.loc_x, point.loc_y, point.loc_z });
    }
    if (current)
        ActionPathList.append(current);
}

// A direction of unit length, or (0, 0, 1) for a vector without one.
struct Direction {
    double x, y, z;
};
Direction UnitOrUp(float x, float y, float z)
{
    double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    if (!(length > 0.0))
        return Direction { 0.0, 0.0, 1.0 };
    return Direction { x / length, y / length, z / length };
}
} // namespace

void LoadActionPathTable(const char* path)
{
    if (IsEmptyPath(path))
        return;
    CutStagedRowsIntoPaths(LoadCsv(path, kColumns, StagingFiling {}));
}

void FreeActionPathTable()
{
    for (ActionPath* path : ActionPathList)
        path->Destroy();
    ActionPathList.clearAndFree();
}

ActionPath* GetActionPathInfo(int32_t id) { return ActionPathList.findFirst(&ActionPath::way_id, uint16_t(id)); }

float TurnArcFactor(float ux, float uy, float uz, float vx, float vy, float vz, float scale)
{
    // In double, so that two equal directions turn by nothing rather than by
    // the rounding of their normalisation; the clamp keeps a dot product just
    // past 1 from giving NaN.
    Direction u = UnitOrUp(ux, uy, uz);
    Direction v = UnitOrUp(vx, vy, vz);
    double dot = u.x * v.x + u.y * v.y + u.z * v.z;
    double angle = std::acos(std::fmin(1.0, std::fmax(-1.0, dot)));
    return float(std::tan(angle * 0.5) * (3.1415926 - angle) * scale);
}
