#include "KEditorController.h"

#include "KEditorState.h"
#include "KEngine.h"
#include "KExecHandler.h"
#include "KLevel.h"
#include "KParse.h"

namespace {

// The words that switch to a state, by index.
struct StateWord {
    const char* word;
    int32_t index;
};
constexpr StateWord kStateWords[] = {
    { "select", ES_Select },         { "location", ES_Location },      { "rotation", ES_Rotation },
    { "anti", ES_AntiPortal },       { "scale", ES_Scale },            { "terrSculpt", ES_TerrSculpt },
    { "terrPaint", ES_TerrPaint },   { "terrDecoPaint", ES_TerrDeco }, { "terrVertPaint", ES_TerrVert },
};

float FloatOr(const char** cursor, float fallback)
{
    float value = fallback;
    return ParseFloat(cursor, value) ? value : fallback;
}

int32_t IntOr(const char** cursor, int32_t fallback)
{
    int32_t value = fallback;
    return ParseInt(cursor, value) ? value : fallback;
}

} // namespace

bool KEditorController::Exec(const char* command)
{
    const char* cursor = command;
    if (ParseKeyword(&cursor, "ct")) {
        (void)RunCommand("save world");
        // The switch deletes this controller, so it waits for the engine's
        // next frame instead of running inside this handler.
        if (TheEngine)
            TheEngine->ChangeControllerLater(FindClassByName("KTestController"));
        return true;
    }
    if (ParseKeyword(&cursor, "vz")) {
        if (level)
            level->UpdateStreaming(camLocation, true);
        return true;
    }
    for (const StateWord& entry : kStateWords) {
        if (ParseKeyword(&cursor, entry.word)) {
            SwitchState(entry.index);
            return true;
        }
    }
    if (ParseKeyword(&cursor, "brush") || ParseKeyword(&cursor, "delbrush"))
        return true;                    // only the brush states take them
    if (ParseKeyword(&cursor, "loc") || ParseKeyword(&cursor, "rot"))
        return true;
    if (ParseKeyword(&cursor, "movecam")) {
        // A missing number keeps the current component.
        camLocation.x = FloatOr(&cursor, camLocation.x);
        camLocation.y = FloatOr(&cursor, camLocation.y);
        camLocation.z = FloatOr(&cursor, camLocation.z);
        camRotation.pitch = IntOr(&cursor, camRotation.pitch);
        camRotation.yaw = IntOr(&cursor, camRotation.yaw);
        camRotation.roll = 0;
        return true;
    }
    if (ParseKeyword(&cursor, "zone")) {
        const int32_t ix = IntOr(&cursor, 0);
        const int32_t iy = IntOr(&cursor, 0);
        if (level) {
            camLocation.x = float(ix - level->width / 2) * level->zoneSize;
            camLocation.y = float(iy - level->length / 2) * level->zoneSize;
        }
        return true;
    }
    if (ParseKeyword(&cursor, "adj")) {
        const float step = FloatOr(&cursor, 0.01f);
        if (currentState)
            currentState->adjustStep = step;
        return true;
    }
    if (ParseKeyword(&cursor, "cam")) {
        cam = FloatOr(&cursor, 0.01f);
        return true;
    }
    return KController::Exec(command);
}
