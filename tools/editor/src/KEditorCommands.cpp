/*
 * Turns one line of text into an editor action. Exec compares the start of the line with one
 * command word after another, and the branch that matches reads its arguments through the same
 * moving cursor and returns true, even when there was nothing to act on. The actions work on the
 * controller's shared camera, current state and level: state words go to SwitchState, brush
 * arguments depend on which state is active, and water commands act on the sector under the
 * camera. A line that matches no word here is handed to the base controller.
 */
#include "KEditorController.h"

#include "KActor.h"
#include "KEditorState.h"
#include "KEditorTerBrush.h"
#include "KEmitter.h"
#include "KEngine.h"
#include "KExecHandler.h"
#include "KLevel.h"
#include "KMath.h"
#include "KObjectManager.h"
#include "KParse.h"
#include "KParticleSys.h"
#include "KTerrainSector.h"

namespace {

// The words that switch to a state, by index.
struct StateWord {
    const char* word;
    int32_t index;
};
// Each entry gives its index outright, so the order of this table is free. The list of class names
// that fills states is different: there the position is the index.
constexpr StateWord kStateWords[] = {
    { "select", ES_Select },         { "location", ES_Location },      { "rotation", ES_Rotation },
    { "anti", ES_AntiPortal },       { "scale", ES_Scale },            { "terrSculpt", ES_TerrSculpt },
    { "terrPaint", ES_TerrPaint },   { "terrDecoPaint", ES_TerrDeco }, { "terrVertPaint", ES_TerrVert },
};

float FloatOr(const char** cursor, float fallback)
{
    // The parse result decides, not value, so a failed read gives the fallback whatever it left in
    // value. IntOr and BoolOr work the same way.
    float value = fallback;
    return ParseFloat(cursor, value) ? value : fallback;
}

int32_t IntOr(const char** cursor, int32_t fallback)
{
    int32_t value = fallback;
    return ParseInt(cursor, value) ? value : fallback;
}

bool BoolOr(const char** cursor, bool fallback)
{
    bool value = fallback;
    return ParseBool(cursor, value) ? value : fallback;
}

// Red, green and blue of the shadow words; alpha 0 marks a shaded vertex.
KColor ShadeColour(const char** cursor)
{
    // A component that is not given becomes 0, so a bare "shadow" or "decoShadow" bakes with
    // black.
    KColor shade { 0, 0, 0, 0 };
    shade.r = FloatOr(cursor, 0);
    shade.g = FloatOr(cursor, 0);
    shade.b = FloatOr(cursor, 0);
    return shade;
}

// A colour byte of "brush" as a fraction.
float ColourByte(int32_t value)
{
    // 255 gives 1 and 128 gives about 0.502. Input out of range is clamped, so 300 gives 1 and -5
    // gives 0.
    return Clamp(float(value) / 255.0f, 0, 1);
}

} // namespace

bool KEditorController::Exec(const char* command)
{
    const char* cursor = command;
    if (ParseKeyword(&cursor, "pt")) {
        // Setting the geometry again restarts the particle system.
        if (KParticleSys* system = SelectedParticleSys()) {
            // A non-null system means the select state is current with exactly one object
            // selected, so selection[0] needs no check. The system was fetched before the first
            // "set" takes the geometry away, so the second one can still name it.
            const char* actorName = currentState->selection[0]->name.Text();
            (void)RunCommand(KString(FormatScratch("set %s geom %s", actorName, "none")).Text());
            (void)RunCommand(KString(FormatScratch("set %s geom %s", actorName, system->name.Text())).Text());
        }
        return true;
    }
    if (ParseKeyword(&cursor, "cpyp")) {
        KString copyName;
        KParticleSys* system = SelectedParticleSys();
        if (system && ParseToken(&cursor, copyName)) {
            // The new system is created with the source's package, and the emitter list is the one
            // thing taken over from the source.
            auto* copy = Cast<KParticleSys>(
                CreateObject(&KParticleSys::StaticClass(), copyName.Text(), nullptr, system->package));
            if (copy)
                copy->emitters = system->emitters;
        }
        return true;
    }
    if (ParseKeyword(&cursor, "cpye")) {
        KString copyName, path;
        // The new name comes first and the path of the source second.
        if (ParseToken(&cursor, copyName) && ParseToken(&cursor, path)) {
            // Only an emitter has an emitter's values to give.
            auto* source = Cast<KEmitter>(FindObjectByPath(path.Text()));
            KObject* copy = source ? CreateObject(&KEmitter::StaticClass(), copyName.Text(), nullptr, source->package)
                                   : nullptr;
            if (copy)
                KEmitter::StaticClass().CopyValue(copy, source);
        }
        return true;
    }
    // The world is saved before the switch is requested, while this controller is still in charge.
    if (ParseKeyword(&cursor, "ct")) {
        (void)RunCommand("save world");
        // The switch deletes this controller, so it waits for the engine's
        // next frame instead of running inside this handler.
        if (TheEngine)
            TheEngine->ChangeControllerLater(FindClassByName("KTestController"));
        return true;
    }
    if (ParseKeyword(&cursor, "vz")) {
        // "movecam" and "zone" only write the camera, so this is the command that updates
        // streaming around the place they moved it to.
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
    if (ParseKeyword(&cursor, "brush")) {
        BrushCommand(&cursor);
        return true;
    }
    if (ParseKeyword(&cursor, "delbrush")) {
        // Without a number n is 0, so a bare "delbrush" asks for entry 0 to be removed. In a state
        // that is neither of the two below, the command does nothing.
        const int32_t n = IntOr(&cursor, 0);
        if (auto* layerBrush = Cast<KEditorStateTerBrushLayer>(currentState))
            layerBrush->RemoveLayer(n);
        else if (auto* decoBrush = Cast<KEditorStateTerDeco>(currentState))
            decoBrush->RemoveType(n);
        return true;
    }
    // Both words are accepted without any action, which keeps them from reaching the base
    // controller. F11 sends "loc".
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
            // Zone indices count from the level's edge while world coordinates have their origin
            // in the middle. With a width of 8 and a zone size of 1000, ix 5 gives (5 - 4) * 1000
            // = 1000. The height and rotation of the camera stay as they are.
            camLocation.x = float(ix - level->width / 2) * level->zoneSize;
            camLocation.y = float(iy - level->length / 2) * level->zoneSize;
        }
        return true;
    }
    if (ParseKeyword(&cursor, "adj")) {
        const float step = FloatOr(&cursor, 0.01f);
        // The step belongs to the state that is current now; the other states keep their own.
        if (currentState)
            currentState->adjustStep = step;
        return true;
    }
    if (ParseKeyword(&cursor, "cam")) {
        // This scales both held-key movement and the right-button height change. With a dt of
        // 0.02, a key step is 2 units at the 100 set by Init, but only 0.0002 at this fallback.
        cam = FloatOr(&cursor, 0.01f);
        return true;
    }
    if (ParseKeyword(&cursor, "shadow")) {
        BakeTerrainShadows(ShadeColour(&cursor));
        return true;
    }
    if (ParseKeyword(&cursor, "decoShadow")) {
        BakeDecorationShadows(ShadeColour(&cursor));
        return true;
    }
    if (ParseKeyword(&cursor, "watedge")) {
        const bool on = BoolOr(&cursor, true);
        float params[6] = { 3, 2, 16, 8, 1, 0.5f };
        // Each missing number keeps its own default: with only 5 after the flag, params are 5, 2,
        // 16, 8, 1 and 0.5.
        for (float& param : params)
            param = FloatOr(&cursor, param);
        BuildWaterEdge(on, params);
        return true;
    }
    if (ParseKeyword(&cursor, "watColor")) {
        float rgba[4] {};
        bool given = true;
        // After the first failed read no more are tried, and the colour is written only when all
        // four numbers were there.
        for (float& value : rgba)
            given = given && ParseFloat(&cursor, value);
        KTerrainSector* sector = CameraSector();
        if (given && sector) {
            sector->tile.waterColor = { rgba[0] / 255, rgba[1] / 255, rgba[2] / 255, rgba[3] / 255 };
            sector->tile.modified = 1;
        }
        return true;
    }
    if (ParseKeyword(&cursor, "wat")) {
        float height = 0;
        KTerrainSector* sector = CameraSector();
        // A height is accepted only where the sector already has water.
        if (ParseFloat(&cursor, height) && sector && sector->tile.hasWater) {
            sector->tile.waterHeight = height;
            sector->tile.modified = 1;
        }
        return true;
    }
    if (ParseKeyword(&cursor, "wate")) {
        bool hasWater = false;
        KTerrainSector* sector = CameraSector();
        // Repeating the present setting leaves the sector alone. A real change also resets the
        // height to 0, so "wat" has to follow "wate", not precede it.
        if (ParseBool(&cursor, hasWater) && sector && bool(sector->tile.hasWater) != hasWater) {
            sector->tile.hasWater = hasWater;
            sector->tile.waterHeight = 0;
            sector->tile.modified = 1;
        }
        return true;
    }
    if (ParseKeyword(&cursor, "brushFitTerrain")) {
        const bool fit = BoolOr(&cursor, false);
        if (auto* decoBrush = Cast<KEditorStateTerDeco>(currentState))
            decoBrush->fitTerrain = fit;
        return true;
    }
    // The base class gets the whole line again, not the cursor.
    return KController::Exec(command);
}

// The type of the current state decides what the number means: a flatten level, a layer, a
// decoration type or a vertex colour. In any other state the argument is ignored.
void KEditorController::BrushCommand(const char** cursor)
{
    if (auto* height = Cast<KEditorStateTerBrushHeight>(currentState)) {
        height->flattenLevel = FloatOr(cursor, 0);
    } else if (auto* layerBrush = Cast<KEditorStateTerBrushLayer>(currentState)) {
        layerBrush->SelectLayer(IntOr(cursor, 0));
    } else if (auto* decoBrush = Cast<KEditorStateTerDeco>(currentState)) {
        decoBrush->SelectType(IntOr(cursor, 0));
    } else if (auto* colourBrush = Cast<KEditorStateTerBrushVert>(currentState)) {
        int32_t red = 0, green = 0, blue = 0;
        if (!ParseInt(cursor, red)) {
            // A bare "brush" goes back to opaque white.
            colourBrush->colour = { 1, 1, 1, 1 };
            return;
        }
        if (!ParseInt(cursor, green))
            green = red;
        else if (!ParseInt(cursor, blue))
            blue = 0;
        // "brush 255 128 0" gives 1, about 0.502 and 0, with alpha fixed at 1.
        colourBrush->colour = { ColourByte(red), ColourByte(green), ColourByte(blue), 1 };
    }
}

KParticleSys* KEditorController::SelectedParticleSys() const
{
    // The empty check has to come before states[ES_Select] is read. A selection held by another
    // state does not count, nor does one of several objects.
    if (!currentState || states.IsEmpty() || currentState != states[ES_Select] || currentState->selection.Count() != 1)
        return nullptr;
    auto* actor = Cast<KActor>(currentState->selection[0]);
    return actor && actor->geom ? actor->geom->AsParticleSys() : nullptr;
}

KTerrainSector* KEditorController::CameraSector() const
{
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones before the division below.
    if (!level || !(level->zoneSize > 0))
        return nullptr;
    // Negative coordinates step one sector down before truncating.
    auto grid = [this](float v) {
        // The clamp keeps the value within the range of int32_t, where the conversion is defined.
        // With a zone size of 100, 250 gives sector 2, and -150 gives -1.5 - 1 = -2.5, which
        // truncates to -2.
        const float cells = Clamp(v / level->zoneSize, -1e9f, 1e9f);
        return int32_t(v >= 0 ? cells : cells - 1);
    };
    const int32_t x = grid(camLocation.x);
    const int32_t y = grid(camLocation.y);
    // Only active sectors are searched, so the result is null when the one under the camera is not
    // among them, and callers have to check for that.
    for (KTerrainSector* sector : level->activeSectors)
        if (sector->gridX == x && sector->gridY == y)
            return sector;
    return nullptr;
}
