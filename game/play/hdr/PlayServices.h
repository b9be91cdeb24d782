#pragma once
// PlayServices: what the play state reaches of the game engine and the
// interface, which sit above it: the unit map, the connection, client game
// events and the engine's clocks. The game engine installs its backing at
// start-up; tests install their own to stub the unit map and record the
// events and requests.
//
// The default backing (nothing installed) has no units, sends and raises
// nothing, and reads the clocks of the engine object when there is one
// (else 0).

#include "KArray.h"
#include "KVector.h"

#include <cstdint>

class KGeom;
class KString;
class KTexture;
class KUnit;
class KUnitAction;
class NetMessage;
struct EventArg;
struct UnitPropertyDef;

// The one-shot effects the game engine names by configuration.
enum class PlayEffect : uint8_t { LevelUp, Mount, Profession, MoveDestination, AttackDamage, AttackCritical };

// The movement settings of the game engine's configuration.
enum class PlayMoveSetting : uint8_t {
    HeartbeatPeriod, // moveHBFreq: least seconds between two heartbeats
    ForceValidDist,  // drift before a heartbeat; a correction placing at once
    ForceMoveDist,   // a server move this far places instead of gliding
};

// The game engine's default unit actions, for units without their own.
enum class PlayUnitAction : uint8_t { Prepare, Attack };
// The cursor textures of the game engine's configuration (Default: its
// cursor).
enum class PlayCursor : uint8_t { Default, Loot, Attack, Dialog, TransPoint };

// The game engine's camera settings.
enum class PlayCameraSetting : uint8_t {
    ZoomSpeed, // camZoomSpeed: distance per second toward the zoom target
    ZoomStep,  // camZoomStep: the first zoom step
    CurDist,   // camCurDist: the farthest zoom
    RotScale,  // camRotScale: angle units per unit of mouse movement
};

// The textures of the floating combat numbers: digits by who hit whom,
// pictures of the hits without a number and the labels of gains.
enum class PlayNumberTexture : uint8_t {
    Normal,          // dhNormalTex: between other units
    Damage,          // dhDmgTex: taken by the player or its pet
    MagicDamage,     // dhMDmgTex: dealt by them without a skill
    Skill,           // dhSkillTex: dealt by them with a skill
    Heal,            // dhHealTex
    SkillPoints,     // dhSPTex
    Experience,      // dhExpTex
    Critical,        // dhCriticalTex
    Miss,            // dhMissTex: the player missed
    OthersMiss,      // dhMMissTex
    Block,           // dhBlockTex
    Parry,           // dhParryTex
    Luck,            // dhLuckTex
    Immune,          // immueTex
    ScoreModify,     // dhInterBattleScoreModifyTex
    ExperienceLabel, // experienceTex
    SkillPointsLabel, // spTex
    HonourLabel,     // honorTex
    ScoreLabel,      // dhInterBattleScoreFrontTex
};

// What the drawing over units reads of the game engine and the interface.
// A null list has no entries.
struct PlayOverheadLook {
    // Units farther from the player get nothing drawn (nameShowDist).
    float nameShowDist { 0 };
    // The font of the texts over units (unitNameFont).
    int32_t unitNameFont { 0 };
    KTexture* healthBar { nullptr };
    const KArray<KTexture*>* pkIcons { nullptr };
    const KArray<KTexture*>* desireIcons { nullptr };
    const KArray<KTexture*>* guildIcons { nullptr };
    const KArray<KTexture*>* guildUnions { nullptr };
    // Numbered from 1.
    const KArray<KTexture*>* vipIcons { nullptr };
    // The interface's health bar switches: shown at all, over units the
    // player may attack, over the others.
    bool hpBarsEnabled { false };
    bool hpBarsForAttackable { true };
    bool hpBarsForOthers { true };
};

// What a unit state shows while a state slot holds it (the state table):
// up to two effects on bones, whether they are shown again when a unit
// enters view with the state, and an animation.
struct UnitStateLook {
    KGeom* effects[2] {};
    const char* bones[2] { "", "" };
    bool effectsOnAppear { false };
    const char* anim { "" };
};

class PlayServices {
public:
    virtual ~PlayServices() = default;

    /// \name The game engine's unit map (units belong to it)
    // The unit in view with the id; null when none.
    virtual KUnit* FindUnit(uint32_t unitId) const { return nullptr; }
    // A new unit in the current level at (x, y, z) facing (pitch, yaw),
    // stored under its id; null when it cannot be made.
    virtual KUnit* SpawnUnit(uint32_t unitId, float x, float y, float z, int32_t pitch, int32_t yaw)
    {
        return nullptr;
    }
    // Takes the unit out of the map and destroys it.
    virtual void RemoveUnit(KUnit* unit) { }
    // Raises the unit-destroy event for each unit, destroys them all and
    // empties the map.
    virtual void DestroyAllUnits() { }

    /// \name The connection
    // Fire and forget: dropped unless connected.
    virtual void SendLocked(NetMessage& message) { }

    /// \name The interface
    // Client game event id with up to ten arguments.
    virtual void FireGameEvent(int32_t id, const EventArg* args, int32_t count) { }
    // A unit-update event for a unit property.
    virtual void FireUnitUpdate(int32_t propertyIndex, const EventArg* args, int32_t count) { }
    // The global script function called with one boolean (a key binding's
    // action); the script host reports its errors.
    virtual void CallScriptFunctionBool(const char* name, bool value) { }

    /// \name The game engine's settings
    // The player character's name (myUnitName); "" when none.
    virtual const char* MyUnitName() const { return ""; }
    // The IEntry of the world boss (bossIEntry); 0 when none.
    virtual int32_t BossEntry() const { return 0; }
    // The geometry of a one-shot effect; null shows none.
    virtual KGeom* EffectGeom(PlayEffect which) const { return nullptr; }
    // The effect of a soul extracted (soulOKEffect); null shows none.
    virtual KGeom* SoulExtractEffect() const { return nullptr; }
    // The engine's prepareAction or attackAction; null plays none.
    virtual KUnitAction* EngineUnitAction(PlayUnitAction which) const { return nullptr; }
    virtual float MoveSetting(PlayMoveSetting which) const { return 0; }
    virtual float CameraSetting(PlayCameraSetting which) const { return 0; }
    // Seconds between two chat lines (chatInterval).
    virtual float ChatInterval() const { return 0; }
    // The most lines the chat log and the game log keep (chatCacheMax).
    virtual int32_t ChatCacheMax() const { return 0; }
    // An integer server setting by GSI_ index; 0 outside the table.
    virtual int32_t ServerInt(int32_t index) const { return 0; }
    // A float server setting by GSF_ index; 0 outside the table.
    virtual float ServerFloat(int32_t index) const { return 0; }
    // A change of server line is under way (the engine's change-of-line
    // flag).
    virtual bool LineChangePending() const { return false; }
    // Takes one request of the engine's per-second request budget; false,
    // taking nothing, once 100 have been taken this second. The default
    // backing has no budget.
    virtual bool TakeRequestBudget() { return true; }
    // Whether the client's key state has the key down; false outside it.
    virtual bool IsKeyDown(int32_t key) const { return false; }
    // The state whose presence on the player blocks the two-button run;
    // -1 when the engine names none.
    virtual int32_t MouseMoveBlockState() const { return -1; }
    // The player is in the inter-server battle (IsInterBattle).
    virtual bool IsInterBattle() const { return false; }
    // Points the change of line at the inter-server battle's server: the
    // world server in use kept as the way back, address and port the
    // battle's, IsInterBattle set, the change marked under way and a line
    // chosen from the line list forgotten.
    virtual void PointLineAtInterBattle(const KString& address, uint16_t port) { }
    // Points the change of line back at the world server the battle was
    // entered from (the way back kept above): IsInterBattle cleared, the
    // change marked under way and a line chosen from the line list forgotten.
    virtual void PointLineHomeFromInterBattle() { }
    // The geometry of the duel flag (duelGeom); null shows none.
    virtual KGeom* DuelFlagGeom() const { return nullptr; }
    // How many images the engine can draw over player units (desireIcons).
    virtual int32_t DesireIconCount() const { return 0; }
    // The synced unit property definitions in wire order (wire index n is
    // entry n - 1). The default answers from the property schema.
    virtual const KArray<UnitPropertyDef*>& SyncedProperties() const;

    /// \name Relations
    // The player may open the unit's NPC services: the relation policy of
    // the region rule at the unit's position says so. False without either.
    virtual bool MayInteract(const KUnit* player, const KUnit* unit) const { return false; }
    // The player may attack the unit (InGameState::CanAttack under the
    // region's policy and force at the unit's position).
    virtual bool MayAttack(const KUnit* player, const KUnit* unit) const { return false; }
    // The player may help the unit: the relation policy of the region rule
    // at the unit's position says so. False without either.
    virtual bool MayHelp(const KUnit* player, const KUnit* unit) const { return false; }
    // The unit's name colour under the policy of the region rule at its
    // position; opaque white without a policy.
    virtual KColor RelationColor(const KUnit* player, const KUnit* unit) const { return kOpaqueWhite; }

    /// \name Targeting settings of the game engine
    // The ring texture of the target and ground markers (selProjTex).
    virtual KTexture* SelectionRingTexture() const { return nullptr; }
    // The automatic selection's search radius (autoSelDist) and the seconds
    // after which its candidates are gathered again (autoSelTimeout).
    virtual float AutoSelectDistance() const { return 0; }
    virtual float AutoSelectTimeout() const { return 0; }
    // A cursor over units; null when the configuration names none.
    virtual KTexture* CursorTexture(PlayCursor which) const { return nullptr; }
    // The cursor of NPC function 0..64 (npcCursors); null outside the list.
    virtual KTexture* NpcFunctionCursor(int32_t function) const { return nullptr; }

    /// \name Drawing over units and the floating combat numbers
    // The game engine's settings of the drawing over units and the
    // interface's health bar switches; no lists or textures without an
    // engine.
    virtual PlayOverheadLook OverheadLook() const { return {}; }
    // A texture of the floating combat numbers; null when the configuration
    // names none.
    virtual KTexture* NumberTexture(PlayNumberTexture which) const { return nullptr; }
    // The force marker of a profession; null without one.
    virtual KTexture* ForceMarkerIcon(int32_t profession) const { return nullptr; }

    /// \name Game data
    // The look of a unit state by id; null when the state table lacks it.
    virtual const UnitStateLook* FindStateLook(int32_t stateId) const { return nullptr; }
    // The fly-mount display of wings by id; false when the wings table
    // lacks it.
    virtual bool FindWingsMount(int32_t wingsId, uint32_t& flyMountDisplay) const { return false; }

    /// \name Entering a level and leaving the world
    // Unloads the interface and loads the interface file (LoadUi).
    virtual void LoadInterface(const char* fileName) { }
    // One frame of the client drawn; the frames drawn presented.
    virtual void DrawFrame() { }
    virtual void PresentFrame() { }
    // The render device's per-frame load budget in bytes; 0 lifts it.
    virtual void SetLoadBudget(uint32_t bytes) { }
    // The engine level of that name loaded; the previous one goes with its
    // actors.
    virtual void LoadLevel(const char* name) { }
    // The login state counts its login retries afresh.
    virtual void ResetLoginRetries() { }
    // The interface's wait for an instance match forgotten.
    virtual void ClearInstanceMatchWait() { }
    // The program ends normally.
    virtual void QuitProgram() { }

    /// \name Moving between servers
    // The engine's connInstSv: whether the next login goes to the instance
    // server.
    virtual void SetInstanceServerLogin(bool toInstance) { }
    // The number the enter-game message carries.
    virtual void SetEnterGameNumber(uint32_t number) { }
    // The interface's frames unloaded (UnloadInterface).
    virtual void UnloadInterface() { }
    // The login state sends its login request as soon as it is entered.
    virtual void RequestRelogin() { }
    // One frame of the change of server line (ChangeLineStep).
    virtual void RunLineChange(float dt) { }
    // The geometry of the route preview's direction markers (moveDirEffect);
    // null shows none.
    virtual KGeom* RouteMarkerGeom() const { return nullptr; }

    /// \name The engine's clocks
    // Seconds of running time: the sum of the frame times.
    virtual float RunningTime() const;
    // Seconds of the last frame.
    virtual float FrameTime() const;
    // The server time in whole seconds (the base received at world entry
    // plus the seconds elapsed since).
    virtual int32_t ServerTime() const;
    // The server time received at world entry (the base ServerTime counts
    // on from).
    virtual int32_t ServerTimeBase() const;
};

// The installed backing, else the default one.
PlayServices& CurrentPlayServices();
// Null restores the default backing.
void InstallPlayServices(PlayServices* services);
