#pragma once
// InGameState: client state 4, play. Besides being a state it is the one
// place where the client keeps its model of the logged-in game: the player's
// unit and target, the items, skills and quests, the social lists, the
// guild, pets and booths, the market and mall pages and the values of the
// many smaller features. Message handlers write the model; the interface's
// script functions read it (and some write it) after IsClientState(CS_InGame)
// answers true.
//
// There is exactly one, made at program start (GetInGameState): its
// constructor stores it as entry 4 of the client state table, and it lives
// until the program ends. It is neither copied nor assigned; its model is
// grouped into the feature sub-records it derives from, each with a Reset
// that puts its members back to how the play state was made (lists and
// maps empty, owned records freed, references null, numbers 0, and
// guildQuestsAllDone 1). Entering and leaving play call them.
//
// The play state owns every list, map, text and record it holds; units
// belong to the game engine's unit map and actors to the level, so members
// that name those are references only. Main thread only.
//
// NOTE: the member objects other than the camera, the key bindings' table,
// the movement sender and the automatic path's values (combat numbers, path
// markers) join with their own subsystems.

#include "AutoPathState.h"
#include "ClientState.h"
#include "FeatureModel.h"
#include "GuildModel.h"
#include "ItemModel.h"
#include "KCameraController.h"
#include "KHotkeyTable.h"
#include "KMoveSync.h"
#include "KRegionMap.h"
#include "MarketModel.h"
#include "PetModel.h"
#include "PlayerModel.h"
#include "ProgressModel.h"
#include "SkillUse.h"
#include "SocialModel.h"

#include <cstdint>

class InGameState;
class KUnit;
class RelationPolicy;
struct SkillInfo;

// Money outside 0..kMaxMoney is ignored when received and read as 0.
constexpr int64_t kMaxMoney = 1000000000000;

// Unit properties 0 to 803 may have a reaction; the last one (804) has none.
constexpr int32_t kUnitFieldHandlerCount = 804;

// A reaction to a change of one unit property, run after the unit's slot
// holds the new value: the property's previous and new 32-bit values (read
// as integer or float as the property is), and whether the value came with
// the unit entering view.
using UnitFieldHandler = void (InGameState::*)(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);

struct UnitFieldHandlerTable {
    UnitFieldHandler entries[kUnitFieldHandlerCount] {};
};

class InGameState final : public ClientState,
                          public PlayerModel,
                          public ItemModel,
                          public ProgressModel,
                          public SocialModel,
                          public GuildModel,
                          public MarketModel,
                          public PetModel,
                          public FeatureModel {
public:
    // Stores the new state as entry 4 of the client state table.
    InGameState();
    InGameState(const InGameState&) = delete;
    InGameState& operator=(const InGameState&) = delete;

    /// \name The client state's operations
    // Starts a stay in the world: every member back to its starting value
    // (lists and maps empty, owned records freed, -1 for "none" where the
    // model has one), the camera linked, the unit field table emptied.
    // Raises no event.
    void Enter() override;
    // Ends the stay: frees everything it built, destroys every unit of the
    // world, keeps QueuedBattles only when all of it is the leaving
    // character's, and clears the client's dead-view flag.
    void Leave() override;
    // RegisterInGameHandlers into messageHandlers.
    void RegisterHandlers() override;
    // The per-frame update: the movement sync.
    void Tick(float dt) override;

    /// \name The model
    // Every sub-record back to how the play state was made.
    void ResetModel();

    /// \name Relations
    // NOTE: defined beside the relation policies in the game engine's
    // library, which also holds the unit map they consult.
    // Whether the attacker may attack the target under the policy; false
    // when any of the three is null. A totem (ICurTotemOwnerGUID set) is
    // judged by its owner, and an owner out of view gives true.
    bool CanAttack(const RelationPolicy* policy, const KUnit* attacker, const KUnit* target,
                   int32_t regionForce) const;
    // True when a is the player's unit (as the unit map knows it) and some
    // member of the player's group, respectively team, is unit b.
    bool IsInMyGroup(const KUnit* a, const KUnit* b) const;
    bool IsInMyTeam(const KUnit* a, const KUnit* b) const;

    /// \name Units in view (UnitViewMessages.cpp)
    // Runs after a property's new value is in the unit's slot (oldValue
    // and newValue are the slot's bits before and after): the state slot's
    // effects and animation, the NPC look-at rule, then the property's
    // reaction, if it has one. appearing: the value came with the unit
    // entering view.
    void ApplyUnitFieldChange(KUnit* unit, int32_t propertyIndex, uint32_t oldValue, uint32_t newValue,
                              bool appearing);
    // CLGE_UnitUpdate and the property's unit-update event, for the
    // player's unit, a group member (by its extra value) and the target
    // only; nothing without a player unit.
    void NotifyUnitUpdate(uint32_t unitId, int32_t propertyIndex, int32_t integer, float real);
    // Lets go of every reference the play state holds to a unit about to
    // be destroyed (the player, target, hover, boss and camera units).
    void ForgetUnit(const KUnit* unit);

    /// \name Unit field reactions (UnitFieldReactions.cpp)
    // Empties unitFieldHandlers and stores the reactions.
    void InstallUnitFieldHandlers();

    /// \name Relation and membership queries (RelationQueries.cpp)
    // Byte-for-byte comparisons with the block list and the instant-message
    // partners.
    bool IsBlocked(const char* name) const;
    bool HasImChat(KString name) const;
    // The dialogue NPC when it is in view and offers the service of NPC
    // function bit (0..95); null otherwise.
    KUnit* GetServiceNpc(int32_t functionBit) const;
    // True, restarting the wait, once chatInterval seconds have passed since
    // the last chat line; otherwise CLGE_ChatTooFast and false.
    bool CanSendChat();
    // money when it lies in 0..kMaxMoney, else 0.
    int64_t GetMoney() const;
    // False outside 0..255.
    bool GetGafBit(int32_t bit) const;
    // 0 outside 0..11.
    int32_t GetGuildTechnicLevel(int32_t technic) const;
    // Applies the client's hidePlayers to the players, flagged NPCs and
    // other players' pets in view; group and team members stay shown.
    void UpdateNearbyPlayers();
    // Fills autoSelectUnits with the living units the player may attack
    // within the search radius (autoSelectInfo), nearest to the player
    // first. A centre of -10000 on every axis becomes the player's place.
    void AutoSelectUnit();

    // ---- Requests and skills -------------------------------------------

    /// \name Exit, control and GM requests (Requests.cpp)
    // Each sends its message in the request kit's shape (RequestKit.h);
    // a failed gate or check sends nothing.
    // 27: the value and the text.
    void RequestGmLevel(int32_t value, const char* text);
    // 1215: the text; null is sent empty.
    void RequestGmCommand(const char* text);
    // 1130 while the player is dead.
    void RequestRevive(int32_t kind);
    // 1195 once per exit: nothing while exitRequested is set; afterwards
    // exitRequested is 1 and exitMode the mode (1 exit, 0 logout).
    void RequestExit(int32_t mode);
    // 269 only while an exit is under way.
    void RequestLogoutNow();
    // 1108 once to stop a change of server line (its step back to 0), and
    // once more to stop an exit under way, which is then forgotten.
    void RequestExitCancel();
    // 953, 17, 1452 with a living player; 17 also needs the moving pawn
    // (the mount, else the player) standing or walking on the ground.
    void RequestSwitchTools();
    void RequestSwitchSitState();
    void RequestSwitchFashionShow();
    // 416 and 271, without checks.
    void RequestStartAttack();
    void RequestStopAttack();
    // 20 with the word holding the bit when setting it changes the word;
    // nothing for a bit outside 0..255.
    void RequestSetGaf(int32_t bit);
    // Every GAF word to 0, one 20 per word, words 0 to 7 in order.
    void ClearGaf();
    // 1437 when the value suits the kind (1 a bag item's itemId, 2 an
    // instId of the equipment or the bags, 3 a usable skill, 4 0..7); false
    // without sending otherwise. Kind 3 also takes the skill off
    // firstLearnedSkills.
    bool RequestShortCutChange(uint8_t barSlot, uint8_t kind, uint32_t value);

    /// \name The skill-use check (SkillCheck.cpp)
    // Whether the player could cast the skill now, with the server's codes,
    // tested in a fixed order; changes nothing.
    SkillCheckResult CheckSkillUse(const SkillInfo& skill) const;
    // Once per frame: re-checks every learned skill, raising
    // CLGE_SkillInvalid and CLGE_SkillValid as it gains or loses the health
    // and mana codes, and keeps the result on the entry.
    void UpdateSkillValidity();
    // The learned entry of the skill; null when it is not learned.
    LearnedSkillEntry* FindLearnedSkill(uint16_t skillId);
    const LearnedSkillEntry* FindLearnedSkill(uint16_t skillId) const;

    /// \name Skill requests (SkillRequests.cpp)
    // Casts a learned skill (1168, or 873 in self-cast mode); a
    // ground-targeted one arms on its first use and casts with its point
    // (508) on the second. False when the skill cannot be used at all.
    bool UseSkill(uint16_t skillId, bool direct);
    // Casts a skill of the pet-trainer set.
    void UsePTSkill(uint16_t skillId);
    // Casts the skill of the item in the slot and uses the item (945);
    // phase 1 marks the item, phase 2 confirms a marked one.
    bool UseItemSkill(uint16_t skillId, int32_t slot, int32_t phase);
    // 241 while a skill is being prepared; forgets any armed skill.
    void RequestSkillCancel();
    // 122 once per permission (petCastArmed); kind 0 a normal, 1 a special
    // skill of the pet whose slotId is petId.
    void RequestPetCastSkill(uint8_t petId, uint8_t skillIndex, uint8_t kind);
    // 1305, or 700 at the guild-skill NPC for a guild skill, when the
    // player meets the next level's needs.
    void LearnSkill(uint16_t skillId);
    // 736 without checks.
    void RequestGuildTechnicLearn(uint16_t technicId);
    // The steps the casts share. ArmGroundSkill answers true when a
    // ground-targeted skill was only armed (nothing more to send); on its
    // second use it sends the point (508) and answers false. CastSkill arms,
    // then sends the cast message and starts the shared cooldown.
    bool ArmGroundSkill(const SkillInfo& skill, uint16_t skillId);
    void CastSkill(const SkillInfo& skill, uint16_t skillId, uint16_t castMessage);
    void StartSharedSkillCooldown();
    // Forgets the armed ground skill and the item whose skill was in use.
    void ForgetItemSkill();

    /// \name Skill messages (SkillMessages.cpp)
    // Every learned skill's working cooldown, range and preparation time
    // from its columns and the modifiers of the learned skills.
    void RecomputeSkillWorkingValues();

    // ---- End of requests and skills ------------------------------------

    /// \name The state machinery (messageHandlers is every state's)
    // The reaction to each unit property's change; empty entries have none.
    UnitFieldHandlerTable unitFieldHandlers;

    /// \name The member objects
    // The play camera.
    KCameraController camera;
    // The key bindings.
    KHotkeyTable hotkeys;
    // The sender of the player's movement.
    KMoveSync moveSync;
    // The regions of the current map: the player rule, force and region
    // name at a point.
    KRegionMap regionMap;
    // The automatic path following.
    AutoPathState autoPath;

    // ---- Relations, small lists and rank titles ------------------------

    /// \name Small play-state operations (SmallPlayHandlers.cpp)
    // Removes the first booths entry of the unit; none: nothing.
    void RemoveBooth(uint32_t unitId);
    // Whether the unit's custom rank title must be asked for: no entry for
    // it yet, or a settled entry whose rank differs from the unit's
    // ICurRank; never while a request waits for its answer.
    // NOTE: called by the overhead text drawing once that is built.
    bool NeedsRankTitleQuery(const KUnit* unit, int32_t titleValue) const;
    // Marks the unit's entry pending (title empty, rank 65535, made when
    // missing) and sends 805 with the unit id and the title value.
    void RequestTitleChange(const KUnit* unit, uint16_t titleValue);
    // After a name left the list of relation kind 0..6: drops its details
    // from relationTitleMap unless the name still stands in one of the
    // lists that kind looks at; a kind above 6 does nothing.
    void DropRelationInfo(int32_t kind, const KString& name);

    /// \name Relation messages (RelationMessages.cpp)
    // When the player's current rank is a dynamic one, asks for its title
    // again: it may name a relation that just changed.
    void RenewDynamicTitle();
    // 175 {0}: a friend request refused without asking the player.
    void RequestFriendRefuse();

    // ---- End of relations, small lists and rank titles -----------------

private:
    /// \name Unit field reactions, stored by InstallUnitFieldHandlers
    void OnLevelChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnExpChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnHpChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnSpeedChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnStateFlagsChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnPStateFlagsChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnDeltaScaleChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnDisplayIdChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnHairChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnHeadChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnEquipHatChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnEquipBodyChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnEquipHandChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnEquipFootChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnRightToolChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnLeftToolChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnMountDisplayChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnFashionBodyChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnFashionHatChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnFashionHandChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnFashionBootChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnFashionGlassChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnFashionMouthChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnFashionBackChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnSelectionChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnWingsChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnGuildChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnNpcFlags0Change(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnNpcFlags1Change(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnTransPointChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnPkStateChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnVipLevelChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnTalismanTypeChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnTalismanLevelChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnGravityChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnRiseSpeedChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnCatapultTypeChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnMountChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnSeat1Change(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    void OnSeat2Change(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);
    // The shop, name, quest mark and quest requests of an NPC's function
    // flags; the name request only for the first flag word.
    void OnNpcFunctionFlags(KUnit* unit, uint32_t flags, bool firstWord);
    // Passenger seat 1 or 2 of a mount changing to the unit id newValue.
    void OnPassengerSeatChange(KUnit* mount, uint32_t oldValue, uint32_t newValue, int32_t seat);
    // The play-time steps of a frame, while the server counts play time.
    void TickPlayTime(float dt);
    // The running skill cooldowns of a frame: each counts down, reports its
    // time and ends at 0.
    void TickSkillCooldowns(float dt);
};

// The server's indulge flag (GSI_IndulgeFlag) is 1.
bool IsIndulgeModeOn();

// The play state: the one object of the state table's entry 4.
InGameState& GetInGameState();

// The interface's can-move switch (System.setCanMove): while the play state
// is current, key input to the key bindings is blocked when canMove is
// false and unblocked when it is true; otherwise nothing changes.
void SetPlayerCanMove(bool canMove);
