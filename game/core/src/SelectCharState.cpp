/*
 * Runs the character selection scene, showing a preview for each listed character and letting the
 * player choose one. Enter sets the scene up and chooses the last selected character. Tick then
 * drops expired characters, turns and places the previews, finds the one under the cursor and
 * updates the marker; Render draws the labels, and OnKey and UpdateCursor use the hover that Tick
 * found. CharacterList and CharacterPreviews are shared with the message handlers and go by the
 * same index, while selectedIndex is kNone when nobody is selected.
 */
#include "ChangeLine.h"
#include "ChatLog.h"
#include "CharacterList.h"
#include "ClientStates.h"
#include "FrameEvents.h"
#include "InGameState.h"
#include "InterfaceLoader.h"
#include "KCanvas.h"
#include "KGameNPC.h"
#include "KRenderInterface.h"
#include "ProfessionTables.h"
#include "UnitDispTable.h"
#include "KAudioDevice.h"
#include "KClient.h"
#include "KEngine.h"
#include "KGameEngine.h"
#include "KLevel.h"
#include "KObjectManager.h"
#include "KParse.h"
#include "KRenderDevice.h"
#include "KTexture.h"
#include "LineCheckResult.h"
#include "KUnit.h"
#include "KUnitAction.h"
#include "GameSeams.h"
#include "SceneActors.h"

#include <cmath>
#include <string>

// The name that requests are sent with. It is kept apart from selectedIndex because a character
// marked for deletion sets it without becoming selected.
KString ChosenCharacterName;
// The index that Enter chooses. ApplyCharacterList points it at the character with the greatest
// stamp.
uint8_t LastSelectedCharacter = 0;

namespace {

// Must equal the layer that ApplyDeleteReply stops.
constexpr int32_t kActionLayerOneShot = 3;
constexpr int32_t kLeftButton = 1;
constexpr int32_t kPress = 1;
constexpr int32_t kAnimLoop = 2;
// Half-extent and reach of the hover test.
constexpr float kHoverExtent = 0.2f;
constexpr float kHoverReach = 500.0f;
// The cursor light sits this far along the cursor ray, relative to the
// chosen one's distance from the camera, and lights twice that distance.
constexpr float kCursorLightReach = 0.8f;
constexpr float kCursorLightRadius = 2.0f;
// The marker reaches this far past the chosen one's radius and turns an
// eighth of a turn a second.
constexpr float kMarkerMargin = 0.3f;
constexpr float kMarkerTurnPerSecond = 8192.0f;
constexpr uint32_t kFullLoadBudget = 65536;
// The label lines over a preview, from its head up.
constexpr int32_t kNameLineRise = 18;
constexpr int32_t kLevelLineRise = 36;
constexpr float kDeleteTimeAdvance = 0.6f;

void RaiseWithInts(ClientGameEvent id, std::initializer_list<int32_t> values)
{
    // Room for two values, so callers must not pass more.
    EventArg args[2];
    int32_t count = 0;
    for (int32_t value : values)
        args[count++] = EventArg::FromInt(value);
    FireGameEvent(id, args, count);
}

// The place of a preview, when the scene has one for its index.
const KVector* PlaceOf(const KGameEngine& engine, int32_t index)
{
    // Places and facings are separate arrays. Both are tested, so a caller that gets a place may
    // also read the facing at the same index.
    return index < engine.selectCharLocs.Count() && index < engine.selectCharRots.Count()
               ? &engine.selectCharLocs[index]
               : nullptr;
}

float HorizontalDistance(const KVector& a, const KVector& b)
{
    // Height is left out, so a unit standing above or below its spot still counts as arrived.
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

float FrameTime()
{
    return TheEngine ? TheEngine->frameTime : 0.0f;
}

// The truncation toward zero of a turned angle, kept to 16 bits.
uint16_t TurnedYaw(uint16_t yaw, float step)
{
    // The last cast wraps the angle: yaw 100 with a step of -300 gives -200 and so 65336, which is
    // the same direction when a full turn is 65536.
    return uint16_t(int32_t(float(yaw) + step));
}

void SetRenderLoadBudget(uint32_t bytes)
{
    KClient* client = SceneClient();
    if (client && client->renderDevice)
        client->renderDevice->SetMaxLoadSize(bytes);
}

// The level's day as the server last told it; a period of 0 starts the day
// at its beginning rather than dividing by it.
void SetSceneDayTime(KLevel& level, const KGameEngine& engine)
{
    const float period = engine.serverFloats[GSF_DayTimePeriod];
    level.dayTimePeriod = period;
    // The day time is a fraction of the period: 900 of 3600 gives 0.25.
    level.curDayTime = period != 0 ? engine.serverFloats[GSF_CurDayTime] / period : 0.0f;
    level.enableDayUpdate = true;
    level.Tick(0.1f);
}

// May return null, which FollowCursor tests before using the light.
KActor* SpawnCursorLight(const KVector& at)
{
    KActor* light = Cast<KActor>(CurrentLevelActors().SpawnActor(&KActor::StaticClass(), at, KRotator {}));
    if (!light)
        return nullptr;
    light->lightDynActors = false;
    light->lightTerrain = false;
    light->SetGeomInLevel(nullptr, false);
    light->isBlock = false;
    return light;
}

// The text measured with one font and drawn with another, centred on x.
void DrawLabel(KCanvas& canvas, const char* text, float x, int32_t rise, int32_t measureFont, int32_t drawFont,
               const KColor& colour, float advance)
{
    int32_t w = 0;
    int32_t h = 0;
    canvas.MeasureText(text, measureFont, w, h);
    // Half the width is taken off in whole numbers: at x 100 a text 51 wide starts at 100 - 25 =
    // 75. The width comes from the measuring font even when another font draws.
    canvas.DrawTextStyled(text, float(int32_t(x - float(w / 2))), rise, drawFont, colour, colour, 0, false, advance,
                          nullptr);
}

} // namespace

// The slower the frames, the further a unit walks in one, so the radius grows to keep it from
// stepping past its spot. At 60 frames a second it is 0.1, at 15 it is 0.2 and at 5 it is 0.5. A
// frame time of 0 divides to infinity and gives 0.1.
float SelectCharState::ArrivalRadius(float frameTime)
{
    const float rate = 1.0f / frameTime;
    if (rate > 20.0f)
        return 0.1f;
    if (rate > 10.0f)
        return 0.2f;
    return 0.5f;
}

// Only the upper end is tested, so kNone must not be less than the number of previews for this to
// give null.
KUnit* SelectCharState::Chosen() const
{
    return selectedIndex < CharacterPreviews.Count() ? CharacterPreviews[selectedIndex] : nullptr;
}

// Sets up level, camera, interface, NPCs, music and previews, and finally chooses the last
// selected character. ApplyCharacterList also calls it when a change of line ends in the
// selection, so it may run without a Leave before it.
void SelectCharState::Enter()
{
    KGameEngine* engine = GetGameEngine();
    if (!engine)
        return;
    // The first frame drawn lifts the budget again.
    SetRenderLoadBudget(0);
    if (TheEngine) {
        TheEngine->LoadLevel(engine->selectCharLvlName.Text());
        if (TheEngine->controller) {
            TheEngine->controller->camLocation = engine->selectCharCamLoc;
            TheEngine->controller->camRotation = engine->selectCharCamRot;
        }
        // No level (an empty or wrong name) leaves the scene steps out.
        if (KLevel* level = SceneLevel()) {
            if (engine->selectCharLocs.Count() > kFrontSpot)
                level->UpdateStreaming(engine->selectCharLocs[kFrontSpot], true);
            SetSceneDayTime(*level, *engine);
        }
        if (TheEngine->client)
            TheEngine->client->ShowCursor(true);
    }
    engine->LoadUi("SelectChar.xml");
    // Emptied before the choice at the end, which fills the chosen name again. Clearing the
    // pending names also lifts the block on ToCreateState.
    ChosenCharacterName = "";
    pendingDeleteName = "";
    pendingUndeleteName = "";
    ClearChatLog();
    // Leave keeps the walkers, so a list that still has some is not built a second time.
    if (sceneNpcs.IsEmpty())
        BuildSceneNpcs();
    if (engine->client && engine->client->audioDevice)
        engine->client->audioDevice->PlayStream(engine->entryMusic.Text());
    // A light may still be held from an earlier Enter.
    DestroySceneActor(cursorLight);
    cursorLight = SpawnCursorLight(engine->selectCharCamLoc);
    InTianGong = false;
    // Reset before the previews are rebuilt, so that SelectCharacter finds no previous one to send
    // back to its place.
    selectedIndex = kNone;
    selectionMarker = nullptr;
    walkingToFront = false;
    hoveredPreview = nullptr;
    RebuildPreviews();
    // The list may be empty or shorter than when the index was stored.
    if (LastSelectedCharacter < CharacterList.Count())
        SelectCharacter(LastSelectedCharacter);
    KeyInputBlocked = false;
    InGameState& play = GetInGameState();
    play.onlineStartTime = -1.0f;
    play.onlineStartExp = -1.0f;
}

// Spawns one walking NPC for each record that has a path, starting at the path's first node. Only
// fully set up NPCs enter sceneNpcs, which DestroySceneNpcs later goes through.
void SelectCharState::BuildSceneNpcs()
{
    const KGameEngine* engine = GetGameEngine();
    if (!engine)
        return;
    for (const KGCNpc& record : engine->gcNpcList) {
        if (record.destNode.IsEmpty())
            continue;
        const KVector start = record.destNode[0];
        auto* npc = Cast<KGameNPC>(CurrentLevelActors().SpawnActor(&KGameNPC::StaticClass(), start, KRotator {}));
        if (!npc)
            continue;
        const UnitDispInfo* display = FindUnitDispInfo(record.disId);
        // Display 0 stands in for an id without a record.
        if (!display)
            display = FindUnitDispInfo(0);
        // Without even display 0 there is nothing to show walking.
        if (!display) {
            CurrentLevelActors().DestroyActor(npc);
            continue;
        }
        npc->SetInt(IDisplayID, record.disId);
        for (const DefaultSectionEntry& section : display->defaultSections)
            npc->ResetSection(section.section);
        npc->SetGeomInLevel(display->geom, false);
        npc->bcHeight = display->height;
        npc->bcRadius = display->radius;
        npc->SetLocationOnFloor(start, start, false);
        npc->walkSpeedS = display->walk_speed;
        npc->UpdateToolAttachment();
        npc->SetPatrolPoints(record.destNode);
        sceneNpcs.Push(npc);
    }
}

// Takes the pointer by reference and nulls it, so the holder is not left with a destroyed actor. A
// null pointer is allowed.
void SelectCharState::DestroySceneActor(KActor*& actor)
{
    if (actor)
        CurrentLevelActors().DestroyActor(actor);
    actor = nullptr;
}

// Removes light, interface, previews and marker. The selection and the hover are cleared before
// the previews they refer to are removed.
void SelectCharState::Leave()
{
    DestroySceneActor(cursorLight);
    UnloadInterface();
    selectedIndex = kNone;
    hoveredPreview = nullptr;
    RemoveCharacterPreviews();
    // DestroySceneActor needs a reference to a KActor pointer, which the marker's own type cannot
    // bind to. A copy is passed, so the member has to be nulled by hand.
    KActor* marker = selectionMarker;
    DestroySceneActor(marker);
    selectionMarker = nullptr;
    ClearChatLog();
}

// Returns true for the login keyword even when SendEnterGame refuses to send.
bool SelectCharState::Exec(const char* line)
{
    if (!ParseKeyword(&line, "login"))
        return false;
    SendEnterGame();
    return true;
}

// Nulls the hover because it points at one of the removed previews. The selection is left to the
// caller.
void SelectCharState::RebuildPreviews()
{
    RemoveCharacterPreviews();
    hoveredPreview = nullptr;
    for (int32_t i = 0; i < CharacterList.Count(); ++i)
        SpawnCharacterPreview(uint8_t(i));
}

// Sends the previous choice back to its place and the new one to the front spot. The walk is only
// started here; TickArrivals finishes it. Does nothing for an index outside the list.
void SelectCharState::SelectCharacter(uint8_t n)
{
    KGameEngine* engine = GetGameEngine();
    if (!engine || n >= CharacterList.Count())
        return;
    // Has to run while selectedIndex still names the previous one.
    if (KUnit* previous = Chosen()) {
        if (const KVector* place = PlaceOf(*engine, selectedIndex))
            previous->MoveTo(*place, false);
        previous->StopAction(kActionLayerOneShot);
    }
    const CharacterEntry& entry = CharacterList[n];
    // Set before the deletion test, because SendUndeleteChar needs the name of a marked character
    // that is never selected.
    ChosenCharacterName = entry.name;
    if (entry.deleteFlag == 1) {
        selectedIndex = kNone;
        walkingToFront = false;
        RaiseWithInts(CLGE_UnDeleteChar, { n, int32_t(entry.deleteTime) });
        return;
    }
    selectedIndex = n;
    if (KUnit* chosen = Chosen(); chosen && engine->selectCharLocs.Count() > kFrontSpot)
        chosen->MoveTo(engine->selectCharLocs[kFrontSpot], false);
    // Turning starts from the front spot's facing, so the yaw left by the previous character is
    // not carried over.
    if (engine->selectCharRots.Count() > kFrontSpot)
        selectedYaw = uint16_t(engine->selectCharRots[kFrontSpot].yaw);
    walkingToFront = true;
    // Raised now and once more by TickArrivals when the character has reached the front.
    RaiseWithInts(CLGE_SelectTargetChar, { n });
}

// Refuses while a deletion awaits its reply.
void SelectCharState::ToCreateState()
{
    if (pendingDeleteName.IsEmpty())
        SetClientState(CS_CreateChar, false);
}

// Changes the stored yaw by speed times time and applies it to the unit: a turn speed of 20000
// over 0.05 seconds is a step of 1000. With both flags set the two steps cancel out.
void SelectCharState::TurnChosen(KUnit& chosen, float dt)
{
    if (rotateLeft)
        selectedYaw = TurnedYaw(selectedYaw, -dt * chosen.turnSpeed);
    if (rotateRight)
        selectedYaw = TurnedYaw(selectedYaw, dt * chosen.turnSpeed);
    chosen.TurnTo(selectedYaw);
    chosen.StopTurn();
}

// Finishes the walks begun by MoveTo: a unit within the radius is put on its spot and given the
// spot's facing. The engine is used unchecked, so it may be called only after a check such as
// Tick's.
void SelectCharState::TickArrivals(float radius)
{
    KGameEngine* engine = GetGameEngine();
    const bool hasFront = engine->selectCharLocs.Count() > kFrontSpot && engine->selectCharRots.Count() > kFrontSpot;
    KLevel* level = SceneLevel();
    if (KUnit* chosen = Chosen(); chosen && hasFront) {
        const KVector& front = engine->selectCharLocs[kFrontSpot];
        const KRotator& facing = engine->selectCharRots[kFrontSpot];
        // The flag makes this happen once for each choice: facing, action and event come on
        // arrival and not again while the character stands there.
        if (walkingToFront && HorizontalDistance(chosen->location, front) <= radius) {
            // The mask brings an angle into 0 to 65535: a yaw of -16384 becomes 49152.
            chosen->SetFacing(facing.pitch & 0xFFFF, facing.yaw & 0xFFFF, 0);
            chosen->PlayAction(kActionLayerOneShot, Cast<KUnitAction>(FindObjectByPath("unitactions.Emote_8")),
                               false);
            walkingToFront = false;
            RaiseWithInts(CLGE_SelectTargetChar, { selectedIndex });
        }
        // After the arrival this runs each tick and keeps the chosen one at the front spot.
        if (!walkingToFront && level)
            chosen->SetLocationOnFloor(chosen->location, front, false);
    }
    for (int32_t j = 0; j < CharacterPreviews.Count(); ++j) {
        KUnit* unit = CharacterPreviews[j];
        const KVector* place = PlaceOf(*engine, j);
        // The chosen one is left out, or it would be put back on its own place whenever it came
        // near it.
        if (!unit || j == selectedIndex || !place || HorizontalDistance(unit->location, *place) > radius)
            continue;
        if (level)
            unit->SetLocationOnFloor(unit->location, *place, false);
        // In range, because PlaceOf tested the facings as well.
        const KRotator& facing = engine->selectCharRots[j];
        unit->SetFacing(facing.pitch & 0xFFFF, facing.yaw & 0xFFFF, 0);
        // The previews may outnumber the entries, so the index is tested against the list too.
        if (j < CharacterList.Count() && CharacterList[j].deleteFlag == 1)
            unit->PlayActionAnim(KName::FromText("Sit"), false, kAnimLoop, false);
    }
}

// Does one frame's work. The engine check at the top also covers FollowCursor and TickArrivals,
// which use the engine without testing it.
void SelectCharState::Tick(float dt)
{
    if (!GetGameEngine())
        return;
    // Comes first, because with entries gone selectedIndex and the previews would no longer match
    // the list in the steps below.
    if (ExpireDeletedCharacters()) {
        selectedIndex = kNone;
        walkingToFront = false;
        RebuildPreviews();
    }
    if (KUnit* chosen = Chosen()) {
        FollowCursor(*chosen);
        TurnChosen(*chosen, dt);
    }
    TickArrivals(ArrivalRadius(FrameTime()));
    // Follows the placing of the previews, so the hover is found against this frame's positions.
    UpdateHover();
    UpdateSelectionMarker();
    ChangeLineStep(dt);
}

// The chosen one looks after the cursor, lit by the light that follows it;
// the others look at the chosen one, unless they wait for their deletion.
void SelectCharState::FollowCursor(KUnit& chosen)
{
    if (KClient* client = SceneClient()) {
        KVector origin, direction;
        client->GetCursorRay(origin, direction);
        const KGameEngine* engine = GetGameEngine();
        // The distance from the camera scales both reach and radius: at a distance of 5 the target
        // lies 4 times the ray's direction from its origin, and the light's radius is 10.
        const KVector away = chosen.location - engine->selectCharCamLoc;
        const float d = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
        const KVector target = origin + ScaleVector(direction, kCursorLightReach * d);
        if (cursorLight) {
            cursorLight->lightRadius = kCursorLightRadius * d;
            PlaceSceneActor(*cursorLight, target, cursorLight->rotation);
        }
        chosen.lookAtPoint = target;
        chosen.lookAtOn = 1;
    }
    // The others look at the top of the chosen one, its location raised by its height.
    KVector head = chosen.location;
    head.z += chosen.bcHeight;
    for (int32_t j = 0; j < CharacterPreviews.Count(); ++j) {
        KUnit* other = CharacterPreviews[j];
        if (!other || j == selectedIndex || (j < CharacterList.Count() && CharacterList[j].deleteFlag == 1))
            continue;
        other->lookAtPoint = head;
        other->lookAtOn = 1;
    }
}

// Keeps one projector under the chosen character: spawned when first needed, moved and turned each
// tick, and destroyed once nobody is selected.
void SelectCharState::UpdateSelectionMarker()
{
    if (selectedIndex == kNone) {
        // A copy for the same reason as in Leave: the helper takes a reference to a KActor
        // pointer.
        KActor* marker = selectionMarker;
        DestroySceneActor(marker);
        selectionMarker = nullptr;
        return;
    }
    KUnit* chosen = Chosen();
    if (!chosen)
        return;
    if (!selectionMarker) {
        selectionMarker =
            Cast<KProjector>(CurrentLevelActors().SpawnActor(&KProjector::StaticClass(), chosen->location,
                                                              chosen->rotation));
        if (!selectionMarker)
            return;
        const KGameEngine* engine = GetGameEngine();
        selectionMarker->projTex = engine ? engine->selProjTex : nullptr;
        selectionMarker->projTerrain = true;
        selectionMarker->projSActor = true;
        selectionMarker->SetGeomInLevel(nullptr, false);
        selectionMarker->projFov = 0;
    }
    // A radius of 0.5 at scale 1.2 gives 0.6 + 0.3 = 0.9.
    selectionMarker->projDist = chosen->bcRadius * chosen->scale.x + kMarkerMargin;
    selectionMarker->projColor = { 1, 1, 1, 1 };
    KRotator turned = selectionMarker->rotation;
    // The step is cut to a whole number: a frame of 0.02 seconds gives 163.84 and so turns by 163.
    turned.yaw += int32_t(FrameTime() * kMarkerTurnPerSecond);
    PlaceSceneActor(*selectionMarker, chosen->location, turned);
}

// Draws name, level with profession and, for marked characters, the deletion time above each
// preview. The labels are drawn with the depth test on, within a pushed render state that is
// restored at the end.
void SelectCharState::Render(KCanvas* canvas)
{
    KClient* client = SceneClient();
    KGameEngine* engine = GetGameEngine();
    if (!canvas || !client || !engine)
        return;
    KRenderInterface& draw = canvas->DrawInterface();
    draw.PushRenderState();
    draw.SetDepthTest(true, true);
    // Bounded by both lists, since each index is used in both.
    for (int32_t i = 0; i < CharacterPreviews.Count() && i < CharacterList.Count(); ++i) {
        const KUnit* unit = CharacterPreviews[i];
        if (!unit)
            continue;
        const CharacterEntry& entry = CharacterList[i];
        // A display without its record has no name height.
        const UnitDispInfo* display = FindUnitDispInfo(unit->GetInt(IDisplayID));
        KVector anchor = unit->location;
        anchor.z += display ? display->nh : 0.0f;
        const KVector screen = client->WorldToScreen(anchor);
        // A depth past 1 lies beyond the view, so there is no place for the label.
        if (screen.z > 1.0f)
            continue;
        canvas->depth = screen.z;
        const KColor colour = i == selectedIndex ? KColor { 1, 1, 1, 1 } : KColor { 0.5f, 0.5f, 1, 1 };
        const int32_t sy = int32_t(screen.y);
        DrawLabel(*canvas, entry.name.Text(), screen.x, sy - kNameLineRise, engine->unitNameFont,
                  engine->selCharNameFont, colour, 1.0f);
        std::string levelLine = std::to_string(entry.level) + " ";
        // Without a profession record the line shows just the level.
        if (const ProInfo* profession = ProList.at(entry.professionId))
            levelLine += profession->name.Text();
        DrawLabel(*canvas, levelLine.c_str(), screen.x, sy - kLevelLineRise, engine->unitNameFont,
                  engine->selCharNameFont, colour, 1.0f);
        if (entry.deleteFlag == 1) {
            int32_t w = 0;
            int32_t h = 0;
            canvas->MeasureText(entry.deleteTimeText.Text(), engine->unitDelTimeFont, w, h);
            // Sits on top of the level line by its own height: with sy 300 and h 14 the name is at
            // 282, the level at 264 and the deletion time at 250.
            DrawLabel(*canvas, entry.deleteTimeText.Text(), screen.x, sy - kLevelLineRise - h, engine->unitDelTimeFont,
                      engine->unitDelTimeFont, KColor { 1, 1, 0, 1 }, kDeleteTimeAdvance);
        }
    }
    // Flushed before the state is popped, so the labels are still drawn with the depth test set
    // above.
    canvas->Flush();
    canvas->depth = 0.5f;
    draw.PopRenderState();
    // Reached only when a frame was drawn; the early return leaves the budget at the 0 that Enter
    // set.
    SetRenderLoadBudget(kFullLoadBudget);
}

// Sends a small box along the cursor ray and looks for previews among the actors hit; hits on
// other actors are passed over.
void SelectCharState::UpdateHover()
{
    // Cleared first, so that each early return leaves nothing hovered.
    hoveredPreview = nullptr;
    KLevel* level = SceneLevel();
    KClient* client = SceneClient();
    if (!level || !client || CharacterPreviews.IsEmpty())
        return;
    KVector origin, direction;
    client->GetCursorRay(origin, direction);
    LineCheckResult hits;
    const KVector end = origin + ScaleVector(direction, kHoverReach);
    if (!level->LineCheckActors(origin, end, KVector { kHoverExtent, kHoverExtent, kHoverExtent }, nullptr, nullptr,
                                &hits))
        return;
    for (const ActorHit& hit : hits.actorHits) {
        for (KUnit* preview : CharacterPreviews)
            if (preview && hit.actor == preview)
                hoveredPreview = preview;
    }
}

// Chooses the hovered preview on a left press. A click on the one already chosen is ignored, so
// its walk and action do not start again.
void SelectCharState::OnKey(int32_t key, int32_t action)
{
    if (key != kLeftButton || action != kPress || !hoveredPreview)
        return;
    for (int32_t i = 0; i < CharacterPreviews.Count(); ++i)
        if (CharacterPreviews[i] == hoveredPreview && i != selectedIndex)
            SelectCharacter(uint8_t(i));
}

// Returns true whenever a preview is hovered, even if there is no render device to set the image
// on.
bool SelectCharState::UpdateCursor()
{
    if (!hoveredPreview)
        return false;
    KClient* client = SceneClient();
    if (client && client->renderDevice)
        client->renderDevice->SetCursorImage(0, 0, Cast<KTexture>(FindObjectByPath("interface.UIHand")));
    return true;
}
