#pragma once
// Ways of the action path table made by the tests; FreeActionPathTable
// takes them away again (NewRecord, as the table makes its own).

#include "ActionPathTable.h"

#include <initializer_list>

inline ActionPath* AddActionPathWay(uint16_t wayId, std::initializer_list<KVector> points)
{
    auto* way = NewRecord<ActionPath>();
    way->way_id = wayId;
    for (const KVector& point : points)
        way->points.Push(point);
    ActionPathList.append(way);
    return way;
}
