/*
 * Runs the character creation gallery: the camera flies in along a path, a statue and a hidden
 * model are spawned for each profession and sex, and a click on a statue chooses it. The choice
 * starts a camera move, whose end starts a countdown that shakes the statue and swaps it for the
 * model. Tick drives these parts through pathDuration, viewMoving and revealRemaining. A
 * successful answer to the create request starts the flight back, which ends by switching to
 * character selection. Enter sets up the timers Tick relies on, and Leave gives back the units and
 * markers.
 */
#include "CreateCharState.h"

#include "CharInfoTable.h"
#include "CharacterCreationTables.h"
#include "CharacterList.h"
#include "ClientStates.h"
#include "FrontEndLists.h"
#include "GameSeams.h"
#include "InterfaceUpdate.h"
#include "KClient.h"
#include "KEngine.h"
#include "KGameEngine.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KMath.h"
#include "KObjectManager.h"
#include "KRenderDevice.h"
#include "KTexture.h"
#include "KUnit.h"
#include "KUnitAction.h"
#include "LineCheckResult.h"
#include "MessageBinding.h"
#include "NetMessage.h"
#include "ProfessionTables.h"
#include "Raise.h"
#include "SceneActors.h"
#include "UnitDispTable.h"

#include <cmath>
#include <optional>

// UpdateReveal compares against this so that a phase's work runs on a change and not on every
// tick. No phase is -1, so the first one seen does run.
int32_t RevealLastPhase = -1;

namespace {

constexpr int32_t kGalleryLeftButton = 1;
constexpr int32_t kGalleryPress = 1;
constexpr int32_t kToolSwitchLayer = 2;
constexpr int32_t kProfessionActionLayer = 3;
// Half-extent and reach of the hover sweep.
constexpr float kGalleryHoverExtent = 0.2f;
constexpr float kGalleryHoverReach = 500.0f;
constexpr float kStatueScale = 0.7f;
// Gallery units are never dead.
constexpr float kGalleryHp = 999.0f;
constexpr float kShakeOnEnter = 0.1f;
constexpr float kShakeOnReveal = 0.005f;
constexpr float kShakeGrowth = 0.00001f;
// Reveal phases by elapsed seconds of the countdown.
constexpr float kRevealShakeFrom = 2.5f;
constexpr float kRevealModelFrom = 4.5f;
constexpr float kRevealActionFrom = 5.5f;
constexpr uint16_t MSG_CreateCharacter = 164;
constexpr uint16_t MSG_CreateCharacterResult = 139;
// The message uses 1 and 2, while the sex member holds 1 for male and 0 for female;
// SendCreateCharacter converts between them.
constexpr uint8_t kSexCodeMale = 1;
constexpr uint8_t kSexCodeFemale = 2;

void ShowActor(KActor* actor, bool shown)
{
    if (actor)
        actor->_isHide = !shown;
}

KActor* SpawnGalleryActor(const KVector& location, const KRotator& rotation)
{
    return Cast<KActor>(CurrentLevelActors().SpawnActor(&KActor::StaticClass(), location, rotation));
}

// Takes the pointer by reference and clears it, so the caller's member can't go on pointing at a
// destroyed actor and a second call finds null.
void DestroyGalleryActor(KActor*& actor)
{
    if (actor)
        CurrentLevelActors().DestroyActor(actor);
    actor = nullptr;
}

// The turned angle truncated toward zero, kept to 16 bits.
uint16_t TurnGalleryYaw(uint16_t yaw, float step)
{
    // The step through int32_t lets a negative angle wrap round: yaw 100 with a step of -200.5
    // gives -100.5, then -100, then 65436.
    return uint16_t(int32_t(float(yaw) + step));
}

KUnit* SpawnGalleryUnit(KGameEngine& engine, int32_t id, const KVector& at, const KRotator& turn)
{
    KUnit* unit = engine.SpawnUnit(uint32_t(id), at.x, at.y, at.z, turn.pitch, turn.yaw);
    if (!unit)
        return nullptr;
    unit->physicMode = PPM_None;
    unit->isCPUShadow = false;
    unit->transparency = 0;
    unit->SetFloat(FHP, kGalleryHp);
    return unit;
}

// The model's body, size and animations from its display record.
void DressFromDisplay(KUnit& model, const UnitDispInfo& display, int32_t displayId)
{
    model.SetInt(IDisplayID, displayId);
    for (const DefaultSectionEntry& entry : display.defaultSections)
        model.ResetSection(entry.section);
    model.SetGeomInLevel(display.geom, false);
    model.ApplyDisplayAnims(display);
    model.bcHeight = display.height;
    model.bcRadius = display.radius;
    model.scale = { display.scale, display.scale, display.scale };
}

// Nothing worn, then the record's outfit of the display when there is one.
void DressOutfit(KUnit& model, int32_t displayId)
{
    model.SetHairSection(0, false);
    model.SetHeadSection(0, false);
    model.SetEquipHat(0);
    model.SetEquipBody(0);
    model.SetEquipHand(0);
    model.SetEquipFoot(0);
    model.SetFashionGlass(0);
    model.SetFashionMouth(0);
    model.SetFashionBack(0);
    // The outfit fills body, hands, feet, both tools and back, so hat, glass and mouth stay at 0.
    // Without a record the tools are left as they were, since the clearing above doesn't touch
    // them.
    const CreateUEInfo* outfit = FindCreateUEInfo(displayId);
    if (!outfit)
        return;
    model.SetEquipBody(uint32_t(outfit->body));
    model.SetEquipHand(uint32_t(outfit->hand));
    model.SetEquipFoot(uint32_t(outfit->foot));
    model.SetEquipLItem(uint32_t(outfit->leftItem), 0, false);
    model.SetEquipRItem(uint32_t(outfit->rightItem), 0, false);
    model.SetFashionBack(uint32_t(outfit->back));
}

// The profession's record by its index in the table; null beyond it.
const ProInfo* ProfessionRecord(int32_t profession)
{
    return ProList.at(profession);
}

} // namespace

void CreateCharState::Enter()
{
    // The state starts at the outer end of the path. No figures are built here: AdvancePath does
    // that on arrival, so during the flight there is nothing to hover or choose.
    pathInward = true;
    pathT = pathElapsed = 0;
    revealRemaining = 0;
    revealTotal = kRevealTotal;
    shakeAmplitude = kShakeOnEnter;
    shakeTimer = 0;
    nextUnitId = 0;
    viewMoving = false;
    viewDuration = kViewDuration;
    modelPicked = false;
    KGameEngine* engine = GetGameEngine();
    pathDuration = engine ? engine->moveCameraTime : 0;
    if (!engine)
        return;
    anchorActor = SpawnGalleryActor(engine->createCharLoc, engine->createCharRot);
    if (anchorActor) {
        anchorActor->SetGeomInLevel(nullptr, false);
        anchorActor->lightTerrain = false;
        anchorActor->lightDynActors = false;
        anchorActor->isBlock = false;
    }
    if (KClient* client = SceneClient(); client && client->renderDevice)
        client->renderDevice->SetMaxLoadSize(0);
    // Without a flight time the scene is reached at once.
    if (pathDuration <= 0)
        AdvancePath(0);
}

void CreateCharState::Leave()
{
    UnloadInterface();
    DestroyGalleryActor(anchorActor);
    if (KGameEngine* engine = GetGameEngine()) {
        for (const CreateModelEntry& entry : models) {
            engine->RemoveUnit(entry.model);
            engine->RemoveUnit(entry.statue);
        }
    }
    // The chosen and hovered pointers refer to the units just removed and own nothing. They have
    // to be cleared together with the list, or later code would use dead units.
    models.Empty();
    chosenModel = nullptr;
    chosenStatue = nullptr;
    hoveredActor = nullptr;
    DestroyGalleryActor(selectMarker);
    DestroyGalleryActor(hoverMarker);
    chosenDisplay = nullptr;
}

void CreateCharState::Tick(float dt)
{
    // The order matters: the marker follows the hover found just before it, and a view move that
    // ends here lets the reveal start in the same tick. The path comes last, so while it runs its
    // camera overrides that of the view move. A pathDuration of 0 means that no flight is under
    // way.
    TurnChosen(dt);
    UpdateHover();
    UpdateHoverMarker();
    AdvanceViewMove(dt);
    UpdateReveal(dt);
    if (pathDuration != 0)
        AdvancePath(dt);
}

void CreateCharState::TurnChosen(float dt)
{
    if (!chosenModel)
        return;
    if (turnLeft)
        modelYaw = TurnGalleryYaw(modelYaw, -dt * chosenModel->turnSpeed);
    if (turnRight)
        modelYaw = TurnGalleryYaw(modelYaw, dt * chosenModel->turnSpeed);
    // The yaw is applied even when no turn key is held. This is how the facing chosen by
    // RunRevealPhase takes effect, on the tick after it was set.
    chosenModel->TurnTo(modelYaw);
    chosenModel->StopTurn();
}

void CreateCharState::UpdateHover()
{
    // Cleared on each tick, so a figure counts as hovered only while the ray still hits it.
    hoveredActor = nullptr;
    KLevel* level = SceneLevel();
    KClient* client = SceneClient();
    if (!level || !client || models.IsEmpty())
        return;
    KVector origin, direction;
    client->GetCursorRay(origin, direction);
    const KVector end = origin + ScaleVector(direction, kGalleryHoverReach);
    LineCheckResult hits;
    if (!level->LineCheckActors(origin, end, KVector { kGalleryHoverExtent, kGalleryHoverExtent, kGalleryHoverExtent },
                                nullptr, nullptr, &hits))
        return;
    // The break leaves the inner loop alone, so when the ray meets several figures the last one
    // hit becomes the hovered actor, and the event is raised for each match.
    for (const ActorHit& hit : hits.actorHits) {
        for (const CreateModelEntry& entry : models) {
            if (hit.actor != entry.model && hit.actor != entry.statue)
                continue;
            hoveredActor = hit.actor;
            if (!IsCursorOverFrame())
                Raise(CLGE_CharCreateSel, entry.profession, entry.sex);
            break;
        }
    }
}

void CreateCharState::UpdateHoverMarker()
{
    if (hoveredActor && !IsCursorOverFrame()) {
        if (!hoverMarker) {
            hoverMarker = SpawnGalleryActor(hoveredActor->location, hoveredActor->rotation);
            if (!hoverMarker)
                return;
            KGameEngine* engine = GetGameEngine();
            if (engine && engine->stoneQidao)
                hoverMarker->SetGeomInLevel(engine->stoneQidao, false);
            ShowActor(hoverMarker, true);
            hoverMarker->UpdateTransform();
        } else if (hoverMarker->_isHide) {
            // A shown marker stays where it first appeared.
            PlaceSceneActor(*hoverMarker, hoveredActor->location, hoverMarker->rotation);
            ShowActor(hoverMarker, true);
        }
    } else if (hoverMarker && !hoverMarker->_isHide) {
        // Hiding the marker also closes this branch, so the -1, -1 that reports no figure is
        // raised once and not on every tick.
        ShowActor(hoverMarker, false);
        Raise(CLGE_CharCreateSel, -1, -1);
    }
}

void CreateCharState::AdvanceViewMove(float dt)
{
    if (!viewMoving)
        return;
    viewElapsed += dt;
    viewT = viewElapsed / viewDuration;
    // Clamping to 1 ends the camera on the target even when the last dt overshoots. The countdown
    // starts only with a figure chosen; the move back begun by SwitchToView has none and so
    // reveals nothing.
    if (viewT >= 1) {
        viewT = 1;
        viewMoving = false;
        if (chosenModel)
            revealRemaining = kRevealAfterMove;
    }
    if (KGameEngine* engine = GetGameEngine()) {
        engine->camLocation = LerpVector(viewFromLocation, viewToLocation, viewT);
        engine->camRotation = LerpRotator(viewFromRotation, viewToRotation, viewT);
    }
}

void CreateCharState::UpdateReveal(float dt)
{
    if (!chosenModel || !chosenStatue || revealRemaining <= 0)
        return;
    revealRemaining -= dt;
    // The phase follows from the time used up: with a total of 7 and 4 remaining, elapsed is 3,
    // which lies between 2.5 and 4.5 and gives phase 1.
    const float elapsed = revealTotal - revealRemaining;
    const int32_t phase = elapsed < kRevealShakeFrom ? 0 : elapsed < kRevealModelFrom ? 1 : elapsed < kRevealActionFrom ? 2 : 3;
    // A long tick can jump over a phase, and the work of the skipped phase is then not done. Phase
    // 2 therefore hides the statue and shows the model itself, whatever came before.
    if (phase != RevealLastPhase) {
        RunRevealPhase(phase);
        RevealLastPhase = phase;
    }
    if (phase == 1)
        ShakeStatue(dt);
}

void CreateCharState::RunRevealPhase(int32_t phase)
{
    switch (phase) {
    case 0:
        ShowActor(chosenStatue, false);
        break;
    case 1:
        ShowActor(chosenStatue, true);
        shakeAmplitude = kShakeOnReveal;
        ShowActor(chosenModel, false);
        break;
    case 2: {
        ShowActor(chosenModel, true);
        ShowActor(chosenModel->rightTool, true);
        ShowActor(chosenModel->leftTool, true);
        chosenModel->fadeInTime = 1;
        // The model turns toward the end point of the camera move, not the camera's present place.
        // Negative angles from atan2 wrap through int32_t, so -16384 becomes 49152.
        const double dx = double(viewToLocation.x) - chosenModel->location.x;
        const double dy = double(viewToLocation.y) - chosenModel->location.y;
        modelYaw = uint16_t(int32_t(std::atan2(dy, dx) * kRadiansTo16Bit));
        ShowActor(chosenStatue, false);
        KGameEngine* engine = GetGameEngine();
        if (engine && engine->stoneBaoKai && selectMarker) {
            // Clearing the geometry first means that a marker still carrying stoneBaoKai from an
            // earlier choice gets it set anew.
            selectMarker->SetGeomInLevel(nullptr, false);
            selectMarker->SetGeomInLevel(engine->stoneBaoKai, false);
            ShowActor(selectMarker, true);
        }
        break;
    }
    default:
        // A nonzero sex takes action and zero takes action1. With no record, or an object of
        // another type, the model simply appears without the action.
        if (const ProInfo* record = ProfessionRecord(profession))
            if (KUnitAction* action = Cast<KUnitAction>(sex ? record->action : record->action1))
                chosenModel->PlayAction(kProfessionActionLayer, action, false);
        break;
    }
}

void CreateCharState::ShakeStatue(float dt)
{
    // Ticks alternate: one puts the statue on its base and starts the timer, the next displaces it
    // and clears the timer. Offsets are measured from statueBase, so they don't add up. The
    // amplitude grows with each displacement: from 0.005 it reaches 0.006 after 100 of them.
    if (shakeTimer > 0) {
        // Each axis apart, from 0 to the amplitude.
        const float x = FRand() * shakeAmplitude;
        const float y = FRand() * shakeAmplitude;
        const float z = FRand() * shakeAmplitude;
        PlaceSceneActor(*chosenStatue, statueBase + KVector { x, y, z }, chosenStatue->rotation);
        shakeAmplitude += kShakeGrowth;
        shakeTimer = 0;
    } else {
        PlaceSceneActor(*chosenStatue, statueBase, chosenStatue->rotation);
        shakeTimer += dt;
    }
}

void CreateCharState::AdvancePath(float dt)
{
    // With a duration of 2 and 1 second gone, pathT is 0.5 and the flight goes on. Enter and
    // StartPathBack call with no duration to fall straight through to the arrival.
    if (pathDuration > 0) {
        pathElapsed += dt;
        pathT = pathElapsed / pathDuration;
        if (pathT < 1) {
            ApplyPathCamera();
            return;
        }
    }
    // Zero marks the flight as over and keeps Tick from calling this again, which would build the
    // scene a second time.
    pathDuration = 0;
    pathT = 1;
    ApplyPathCamera();
    if (!pathInward) {
        // The outward flight ends this state, so nothing below may run after the switch.
        SetClientState(CS_SelectChar, false);
        return;
    }
    BuildCreateScene();
    if (KGameEngine* engine = GetGameEngine()) {
        engine->LoadUi("CreateChar.xml");
        engine->camLocation = engine->createCharCamLoc;
        engine->camRotation = engine->createCharCamRot;
    }
}

bool CreateCharState::PathCameraAt(float s, KVector& location, KRotator& rotation) const
{
    const KGameEngine* engine = GetGameEngine();
    if (!engine || engine->cameraPathNodes.IsEmpty())
        return false;
    const KArray<KCameraPathNode>& nodes = engine->cameraPathNodes;
    int32_t next = 0;
    // Finds the first key above s, so the nodes must be in rising order of scale. With keys 0, 0.4
    // and 1 and s at 0.5, next is 2 and f is 0.1 / 0.6, about 0.17. The node before is at or below
    // s and this one above it, so the divisor can't be 0.
    while (next < nodes.Count() && !(nodes[next].scale > s))
        ++next;
    // Outside the keys the end nodes hold.
    if (s == 1 || next == nodes.Count() || next == 0) {
        // An s of exactly 1 takes the last node whatever its key, so the inward flight ends there
        // even if the keys run past 1.
        const KCameraPathNode& end = next == 0 && s != 1 ? nodes[0] : nodes[nodes.Count() - 1];
        location = end.location;
        rotation = end.rotation;
        return true;
    }
    const KCameraPathNode& from = nodes[next - 1];
    const KCameraPathNode& to = nodes[next];
    const float f = (s - from.scale) / (to.scale - from.scale);
    location = from.location + ScaleVector(to.location - from.location, f);
    rotation = LerpRotator(from.rotation, to.rotation, f);
    return true;
}

void CreateCharState::ApplyPathCamera()
{
    KGameEngine* engine = GetGameEngine();
    // The way back is the same path read in reverse: a pathT of 0.25 gives s = 0.75.
    const float s = pathInward ? pathT : 1 - pathT;
    if (!engine || !PathCameraAt(s, engine->camLocation, engine->camRotation))
        return;
    // On the inward arrival s is 1, and the level streams for the camera's new place.
    if (s == 1)
        if (KLevel* level = SceneLevel())
            level->UpdateStreaming(engine->camLocation, false);
}

void CreateCharState::BuildCreateScene()
{
    models.Empty();
    for (const CharInfo* record : CharInfoList) {
        for (int32_t recordSex : { CIS_Male, CIS_Female }) {
            CreateModelEntry entry;
            MakeModelUnits(entry, *record, recordSex);
            if (!entry.model)
                continue;
            entry.profession = record->prof_id;
            // The CIS_ values index the record's arrays; the entry stores 1 or 0 instead, the form
            // in which ShowModels compares it with the sex member.
            entry.sex = recordSex == CIS_Male ? 1 : 0;
            entry.displayId = record->displayId[recordSex];
            entry.cameraLocation = record->camPos[recordSex];
            entry.cameraRotation = record->camRot[recordSex];
            models.Push(entry);
        }
    }
}

void CreateCharState::MakeModelUnits(CreateModelEntry& entry, const CharInfo& record, int32_t recordSex)
{
    KGameEngine* engine = GetGameEngine();
    if (!engine)
        return;
    const KVector& at = record.pos[recordSex];
    const KRotator& turn = record.rot[recordSex];
    // Each figure takes two ids, and they are used up even if a spawn fails. Enter restarts at 0,
    // so the first figure gets 0 and 1 and the second 2 and 3.
    KUnit* statue = SpawnGalleryUnit(*engine, nextUnitId++, at, turn);
    if (statue)
        statue->scale = { kStatueScale, kStatueScale, kStatueScale };
    KUnit* model = SpawnGalleryUnit(*engine, nextUnitId++, at, turn);
    if (!statue || !model) {
        // A figure is both units or none.
        engine->RemoveUnit(statue);
        engine->RemoveUnit(model);
        return;
    }

    turnLeft = turnRight = false;
    displayId = uint32_t(record.displayId[recordSex]);
    // A display with no record borrows the body of record 0, while the model still carries the id
    // that was asked for.
    const UnitDispInfo* display = FindUnitDispInfo(int32_t(displayId));
    if (!display)
        display = FindUnitDispInfo(0);
    chosenDisplay = display;
    if (display)
        DressFromDisplay(*model, *display, int32_t(displayId));

    hairId = headId = 0;
    profession = uint8_t(record.prof_id);
    DressOutfit(*model, int32_t(displayId));

    // Each figure stands on the floor at its own place.
    model->SetLocationOnFloor(model->location, model->location, false);
    // The statue is put where the model landed on the floor, not where it was spawned, so that the
    // two coincide when the reveal swaps them.
    PlaceSceneActor(*statue, model->location, statue->rotation);
    entry.modelLocation = model->location;
    model->UpdateTransform();

    if (const ProInfo* professionRecord = ProfessionRecord(record.prof_id)) {
        KObject* geom = recordSex == CIS_Male ? professionRecord->bGeom : professionRecord->gGeom;
        if (KGeom* statueGeom = Cast<KGeom>(geom)) {
            model->StopAllActions();
            statue->SetGeomInLevel(statueGeom, false);
        }
    }

    // A figure waits as a statue with its model hidden; RunRevealPhase turns this round for the
    // chosen one.
    ShowActor(statue, true);
    ShowActor(model, false);
    model->toolsDrawn = 1;
    model->PlayAction(kToolSwitchLayer, model->toolSwitchAction, false);
    // The entry is filled in last, so after an early return its model is still null and
    // BuildCreateScene leaves the figure out.
    entry.model = model;
    entry.statue = statue;
}

void CreateCharState::StartViewMove(const KVector& location, const KRotator& rotation)
{
    if (KGameEngine* engine = GetGameEngine()) {
        // The move starts from wherever the camera is now, so choosing another figure in the
        // middle of a move causes no jump.
        viewFromLocation = engine->camLocation;
        viewFromRotation = engine->camRotation;
    }
    viewToLocation = location;
    viewToRotation = rotation;
    viewElapsed = 0;
    viewMoving = true;
}

void CreateCharState::ChooseEntry(const CreateModelEntry& entry, bool picked)
{
    // Choosing the same figure again does nothing, so a second click doesn't restart the camera
    // move or the reveal.
    if (entry.statue == chosenStatue)
        return;
    if (chosenModel) {
        chosenModel->StopAllActions();
        ShowActor(chosenModel, false);
    }
    // The old figure goes back to being a statue before the pointers change, as afterwards nothing
    // here would refer to it.
    ShowActor(chosenStatue, true);
    chosenModel = entry.model;
    chosenStatue = entry.statue;
    if (!selectMarker)
        selectMarker = SpawnGalleryActor(chosenModel->location, chosenModel->rotation);
    else
        PlaceSceneActor(*selectMarker, chosenModel->location, chosenModel->rotation);
    if (selectMarker) {
        ShowActor(selectMarker, false);
        selectMarker->UpdateTransform();
    }
    // ShakeStatue returns to this point and measures its offsets from it.
    statueBase = chosenStatue->location;
    StartViewMove(entry.cameraLocation, entry.cameraRotation);
    // ShowModels stops here, because it found the entry by the profession and sex already set. A
    // click has yet to copy the entry's values into the members that SendCreateCharacter sends.
    if (!picked)
        return;
    profession = uint8_t(entry.profession);
    sex = uint8_t(entry.sex);
    displayId = uint32_t(entry.displayId);
    hairId = headId = 0;
    chosenDisplay = FindUnitDispInfo(entry.displayId);
    modelPicked = true;
    Raise(CLGE_CharCreateSelUnit);
}

void CreateCharState::ShowModels()
{
    for (const CreateModelEntry& entry : models)
        if (entry.profession == int32_t(profession) && entry.sex == int32_t(sex)) {
            ChooseEntry(entry, false);
            return;
        }
}

void CreateCharState::OnKey(int32_t key, int32_t action)
{
    if (key != kGalleryLeftButton || action != kGalleryPress || !hoveredActor)
        return;
    for (const CreateModelEntry& entry : models)
        if (entry.statue == hoveredActor) {
            ChooseEntry(entry, true);
            return;
        }
}

bool CreateCharState::UpdateCursor()
{
    if (!hoveredActor)
        return false;
    KClient* client = SceneClient();
    if (client && client->renderDevice)
        client->renderDevice->SetCursorImage(0, 0, Cast<KTexture>(FindObjectByPath("interface.UIHand")));
    return true;
}

void CreateCharState::SwitchToView()
{
    if (chosenModel) {
        chosenModel->StopAllActions();
        ShowActor(chosenModel, false);
        chosenModel = nullptr;
    }
    if (chosenStatue) {
        ShowActor(chosenStatue, true);
        chosenStatue = nullptr;
    }
    if (KGameEngine* engine = GetGameEngine())
        StartViewMove(engine->createCharCamLoc, engine->createCharCamRot);
    modelPicked = false;
}

void CreateCharState::ToSelectState()
{
    viewMoving = false;
    StartPathBack();
}

void CreateCharState::StartPathBack()
{
    KGameEngine* engine = GetGameEngine();
    pathDuration = engine ? engine->moveCameraTime : 0;
    pathInward = false;
    pathT = pathElapsed = 0;
    // Without a flight time the selection follows at once.
    if (pathDuration <= 0)
        AdvancePath(0);
}

void CreateCharState::SendCreateCharacter()
{
    if (newCharName.IsEmpty()) {
        Raise(CLGE_CharCreateError, 1);
        return;
    }
    if (newCharName.Length() > kMaxNameBytes) {
        Raise(CLGE_CharCreateError, 2);
        return;
    }
    if (KGameEngine* engine = GetGameEngine()) {
        NetMessage message(MSG_CreateCharacter);
        uint8_t sexCode = sex ? kSexCodeMale : kSexCodeFemale;
        ArchiveString(message, newCharName);
        ArchiveU32(message, displayId);
        ArchiveU32(message, hairId);
        ArchiveU32(message, headId);
        ArchiveU8(message, profession);
        ArchiveU8(message, sexCode);
        ArchiveU8(message, birthMonth);
        ArchiveU8(message, birthDay);
        ArchiveU8(message, constellation);
        engine->connection.SendLocked(message);
    }
    newCharName = "";
}

void CreateCharState::OnCreateResult(uint8_t result, const CharacterEntry& entry)
{
    if (result != 0) {
        Raise(CLGE_CharCreateError, result);
        return;
    }
    viewMoving = false;
    UnloadInterface();
    StartPathBack();
    Raise(CLGE_CharCreateOK);
    CharacterList.Push(entry);
    LastSelectedCharacter = uint8_t(CharacterList.Count() - 1);
}

namespace {

struct CreateResultMessage {
    uint8_t result { 0 };
    // Read only when the result is 0.
    CharacterEntry entry;
};

std::optional<CreateResultMessage> DecodeCreateResult(WireIn& in)
{
    CreateResultMessage message;
    message.result = in.u8();
    if (message.result == 0)
        ReadCharRecord(in, message.entry);
    return message;
}

void ApplyCreateResult(CreateCharState& state, const CreateResultMessage& message)
{
    state.OnCreateResult(message.result, message.entry);
}

} // namespace

void CreateCharState::RegisterHandlers()
{
    static const MessageBinding bindings[] = {
        Bind<DecodeCreateResult, ApplyCreateResult>(MSG_CreateCharacterResult),
    };
    const HandlerFeature features[] = { { "character creation", bindings } };
    RegisterBindings(messageHandlers, features, 0);
}
