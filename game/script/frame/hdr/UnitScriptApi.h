#pragma once
// The script functions of the frames that show a unit and of the clock
// wipe (the tables UnitFrame, PortraitFrame and ClockFrame): turning,
// raising and zooming the figure, the hair and face choice lists of the
// appearance screens, and starting and steering a clock. A frame of another
// class, or no frame, gets no results and changes nothing.

#include "ScriptApi.h"

ScriptModule UnitFrameScriptRows();
