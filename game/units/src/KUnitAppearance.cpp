// The appearance steps of the unit's tick: the pending display and the
// gradual scale.
#include "KUnit.h"

#include "UnitDispTable.h"

float KUnit::GetDeltaScale() const
{
    const float scale = GetFloat(FDeltaScale_C);
    return scale > 0 && scale <= 10 ? scale : 1.0f;
}

void KUnit::ApplyDisplay(UnitDispInfo* display)
{
    if (display && display->loaded)
        appliedDisplay = display;
}

void KUnit::TickScale(float frameTime)
{
    if (scaleIsEnd)
        return;
    const float step = scaleDir ? 2 * frameTime : -2 * frameTime;
    const float target = GetDeltaScale();
    curScale += step;
    if ((scaleDir && curScale >= target) || (!scaleDir && curScale <= target)) {
        curScale = target;
        scaleIsEnd = true;
    }
}
