#include "ChangeLine.h"
#include "ChatLog.h"
#include "CharacterList.h"
#include "ClientStates.h"
#include "FrameEvents.h"
#include "InterfaceLoader.h"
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

KString ChosenCharacterName;
uint8_t LastSelectedCharacter = 0;

namespace {

constexpr int32_t kActionLayerOneShot = 3;
constexpr int32_t kLeftButton = 1;
constexpr int32_t kPress = 1;
constexpr int32_t kAnimLoop = 2;
// Half-extent and reach of the hover test.
constexpr float kHoverExtent = 0.2f;
constexpr float kHoverReach = 500.0f;

void RaiseWithInts(ClientGameEvent id, std::initializer_list<int32_t> values)
{
    EventArg args[2];
    int32_t count = 0;
    for (int32_t value : values)
        args[count++] = EventArg::FromInt(value);
    FireGameEvent(id, args, count);
}

// The place of a preview, when the scene has one for its index.
const KVector* PlaceOf(const KGameEngine& engine, int32_t index)
{
    return index < engine.selectCharLocs.Count() && index < engine.selectCharRots.Count()
               ? &engine.selectCharLocs[index]
               : nullptr;
}

float HorizontalDistance(const KVector& a, const KVector& b)
{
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
    return uint16_t(int32_t(float(yaw) + step));
}

} // namespace

float SelectCharState::ArrivalRadius(float frameTime)
{
    const float rate = 1.0f / frameTime;
    if (rate > 20.0f)
        return 0.1f;
    if (rate > 10.0f)
        return 0.2f;
    return 0.5f;
}

KUnit* SelectCharState::Chosen() const
{
    return selectedIndex < CharacterPreviews.Count() ? CharacterPreviews[selectedIndex] : nullptr;
}

void SelectCharState::Enter()
{
    KGameEngine* engine = GetGameEngine();
    if (!engine)
        return;
    if (TheEngine) {
        TheEngine->LoadLevel(engine->selectCharLvlName.Text());
        if (TheEngine->controller) {
            TheEngine->controller->camLocation = engine->selectCharCamLoc;
            TheEngine->controller->camRotation = engine->selectCharCamRot;
        }
        if (KLevel* level = SceneLevel(); level && engine->selectCharLocs.Count() > kFrontSpot)
            level->UpdateStreaming(engine->selectCharLocs[kFrontSpot], true);
        if (TheEngine->client)
            TheEngine->client->ShowCursor(true);
    }
    engine->LoadUi("SelectChar.xml");
    ClearChatLog();
    ChosenCharacterName = "";
    pendingDeleteName = "";
    pendingUndeleteName = "";
    if (engine->client && engine->client->audioDevice)
        engine->client->audioDevice->PlayStream(engine->entryMusic.Text());
    selectedIndex = kNone;
    walkingToFront = false;
    hoveredPreview = nullptr;
    RebuildPreviews();
    if (LastSelectedCharacter < CharacterList.Count())
        SelectCharacter(LastSelectedCharacter);
    KeyInputBlocked = false;
}

void SelectCharState::Leave()
{
    UnloadInterface();
    ClearChatLog();
    selectedIndex = kNone;
    hoveredPreview = nullptr;
    RemoveCharacterPreviews();
}

bool SelectCharState::Exec(const char* line)
{
    if (!ParseKeyword(&line, "login"))
        return false;
    SendEnterGame();
    return true;
}

void SelectCharState::RebuildPreviews()
{
    RemoveCharacterPreviews();
    hoveredPreview = nullptr;
    for (int32_t i = 0; i < CharacterList.Count(); ++i)
        SpawnCharacterPreview(uint8_t(i));
}

void SelectCharState::SelectCharacter(uint8_t n)
{
    KGameEngine* engine = GetGameEngine();
    if (!engine || n >= CharacterList.Count())
        return;
    if (KUnit* previous = Chosen()) {
        if (const KVector* place = PlaceOf(*engine, selectedIndex))
            previous->MoveTo(*place, false);
        previous->StopAction(kActionLayerOneShot);
    }
    const CharacterEntry& entry = CharacterList[n];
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
    if (engine->selectCharRots.Count() > kFrontSpot)
        selectedYaw = uint16_t(engine->selectCharRots[kFrontSpot].yaw);
    walkingToFront = true;
    RaiseWithInts(CLGE_SelectTargetChar, { n });
}

void SelectCharState::ToCreateState()
{
    if (pendingDeleteName.IsEmpty())
        SetClientState(CS_CreateChar, false);
}

void SelectCharState::TurnChosen(KUnit& chosen, float dt)
{
    if (rotateLeft)
        selectedYaw = TurnedYaw(selectedYaw, -dt * chosen.turnSpeed);
    if (rotateRight)
        selectedYaw = TurnedYaw(selectedYaw, dt * chosen.turnSpeed);
    chosen.TurnTo(selectedYaw);
    chosen.StopTurn();
}

void SelectCharState::TickArrivals(float radius)
{
    KGameEngine* engine = GetGameEngine();
    const bool hasFront = engine->selectCharLocs.Count() > kFrontSpot && engine->selectCharRots.Count() > kFrontSpot;
    KLevel* level = SceneLevel();
    if (KUnit* chosen = Chosen(); chosen && hasFront) {
        const KVector& front = engine->selectCharLocs[kFrontSpot];
        const KRotator& facing = engine->selectCharRots[kFrontSpot];
        if (walkingToFront && HorizontalDistance(chosen->location, front) <= radius) {
            chosen->SetFacing(facing.pitch & 0xFFFF, facing.yaw & 0xFFFF, 0);
            chosen->PlayAction(kActionLayerOneShot, Cast<KUnitAction>(FindObjectByPath("unitactions.Emote_8")),
                               false);
            walkingToFront = false;
            RaiseWithInts(CLGE_SelectTargetChar, { selectedIndex });
        }
        if (!walkingToFront && level)
            chosen->SetLocationOnFloor(chosen->location, front, false);
    }
    for (int32_t j = 0; j < CharacterPreviews.Count(); ++j) {
        KUnit* unit = CharacterPreviews[j];
        const KVector* place = PlaceOf(*engine, j);
        if (!unit || j == selectedIndex || !place || HorizontalDistance(unit->location, *place) > radius)
            continue;
        if (level)
            unit->SetLocationOnFloor(unit->location, *place, false);
        const KRotator& facing = engine->selectCharRots[j];
        unit->SetFacing(facing.pitch & 0xFFFF, facing.yaw & 0xFFFF, 0);
        if (j < CharacterList.Count() && CharacterList[j].deleteFlag == 1)
            unit->PlayActionAnim(KName::FromText("Sit"), false, kAnimLoop, false);
    }
}

void SelectCharState::Tick(float dt)
{
    if (!GetGameEngine())
        return;
    if (ExpireDeletedCharacters()) {
        selectedIndex = kNone;
        walkingToFront = false;
        RebuildPreviews();
    }
    if (KUnit* chosen = Chosen())
        TurnChosen(*chosen, dt);
    TickArrivals(ArrivalRadius(FrameTime()));
    UpdateHover();
    ChangeLineStep(dt);
}

void SelectCharState::UpdateHover()
{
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

void SelectCharState::OnKey(int32_t key, int32_t action)
{
    if (key != kLeftButton || action != kPress || !hoveredPreview)
        return;
    for (int32_t i = 0; i < CharacterPreviews.Count(); ++i)
        if (CharacterPreviews[i] == hoveredPreview && i != selectedIndex)
            SelectCharacter(uint8_t(i));
}

bool SelectCharState::UpdateCursor()
{
    if (!hoveredPreview)
        return false;
    KClient* client = SceneClient();
    if (client && client->renderDevice)
        client->renderDevice->SetCursorImage(0, 0, Cast<KTexture>(FindObjectByPath("interface.UIHand")));
    return true;
}
