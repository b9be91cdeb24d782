#pragma once
// KUnit: a unit of the game world (player, NPC, monster, pet, mount), known
// to the game engine by the unit id the server gives it, holding one 32-bit
// slot per unit property 0 to 803 (UnitPropertyDef.h), read as an integer or
// a real.
//
// The accessors read and write the raw 32 bits and nothing else: no event,
// no notice, no kind check. The caller uses the one that matches the
// property's kind and passes a named index; an index outside 0..803 (or a
// flag bit outside 0..31) stops a debug build and is ignored otherwise
// (reads give 0 or false, writes do nothing).
//
// On top of the pawn a unit has its movement animation sets, four action
// layers (KUnitAction.h), its appearance (a display record of
// UnitDispTable.h with twelve body sections and decorations), the tools in
// its hands, and a tick that runs less often for units far from the play
// camera or not drawn.
//
// The unit keeps its own part and tool choice apart from what is shown, so
// that a temporary look (the evil appearance) can be undone.

#include "ItemTable.h"
#include "KMap.h"
#include "KPawn.h"
#include "KUnitAction.h"
#include "UnitPropertyDef.h"

#include <cstdint>

class KEffect;
class KGeom;
class KLevel;
class KMaterial;
struct UnitDispInfo;

// The movement animations of one pose of the drawn tool.
struct NonActionAnim {
    MoveAnim walkAnims;
    MoveAnim swimAnims;
    MoveAnim flyAnims;
    KName relaxOnMount;
    KName walkFrontWalk;
    KName walkFrontRun;
    KName walkFrontFlyRun;
    KName walkBackWalk;
    KName walkBackRun;
    KName walkBackFlyRun;
};
K_STRUCT_TYPE(NonActionAnim);

// One action layer: the action (null when empty), what its Start returned,
// and whether it loops.
struct ActionLayer {
    KUnitAction* action { nullptr };
    ActionEffectList* effects { nullptr };
    uint8_t loop { 0 };
};
constexpr int32_t kActionLayerCount = 4;

// Number of body sections (US_Hair0 .. US_Back), one skin each.
constexpr int32_t kUnitSectionCount = 12;

// Bits of IStateFlags.
enum KUnitStateFlag : int32_t {
    USF_Sitting, USF_Attacking, USF_LootAssigned, USF_Move3D, USF_ToolHolding, USF_ForceIllegal,
    USF_HideHelmet, USF_Fashion, USF_Booth, USF_Max,
};
// Bits of IPStateFlags: what the unit's states do to it.
enum KUnitPStateFlag : int32_t {
    UPSF_Dummy, UPSF_CanNotMove, UPSF_CanNotAttack, UPSF_CanNotCastPhySkill, UPSF_CanNotCastMagSkill,
    UPSF_CanNotUseItem, UPSF_Invisible, UPSF_CanSeenInvisible, UPSF_Pretend, UPSF_InvalidTarget, UPSF_Taunt,
    UPSF_Illegal, UPSF_Anonymity, UPSF_TransForm, UPSF_MirrorShield, UPSF_CannotAcceptQuest, UPSF_FlyMount,
    UPSF_Trusteeship, UPSF_Lamster, UPSF_Mount, UPSF_Catapult, UPSF_Float, UPSF_Evil, UPSF_SoulLink,
    UPSF_MagicShield, UPSF_MoveCast, UPSF_MoveCast2, UPSF_HealAbsorb, UPSF_DisArm, UPSF_JoinDarkDragon, UPSF_Max,
};

// Slots 0 to 803; IMAX (804) has none.
constexpr int32_t kUnitValueCount = IMAX;
// The state slots IASN_0 .. IASN_15 and IASP_0 .. IASP_15, in index order.
constexpr int32_t kUnitStateSlotCount = 32;

class KUnit : public KPawn {
    K_CLASS(KUnit, KPawn)
public:
    KUnit() = default;
    ~KUnit() override;

    /// \name Overrides of KPawn
    // Twelve skins, layers cleared without calls, the movement sets of
    // naAnims entry 0, the tick throttling restarted.
    void PostLevelInit() override;
    // Stops every action, then the pawn's exit.
    void Exit() override;
    // The throttled update; see the source for its steps.
    void Tick(float dt) override;
    // A one-shot on the top layer ends when the action channel has run.
    void UpdateChannelWeights(int32_t channel) override;
    // The landing hurts the controlled unit above the server's speed.
    void OnLanded(float vx, float vy, float vz) override;
    // The play state's player unit, or its KUnit mount while it rides one.
    bool IsLocalPlayer() override;

    /// \name Action layers
    void PlayAction(int32_t layer, KUnitAction* action, bool loop);
    void StopAction(int32_t layer);
    void StopAllActions();
    // The highest layer with an action, or -1.
    int32_t GetTopActionLayer() const;
    // 0 with the tools sheathed, else the pose of the right tool, else the left.
    int32_t GetToolPose() const;
    void SetAttackLoopAction(KUnitAction* action) { attackLoopAction = action; }

    /// \name Tools
    // Shows the tool of an item value (low 16 bits the item guid, 0 an empty
    // hand; high 16 bits the item level, used when level is 0) in that hand,
    // with its item and level effects. Unless force, the value is also the
    // unit's own tool. A right-hand bow goes to the left hand.
    void SetEquipRItem(uint32_t itemValue, int32_t level, bool force);
    void SetEquipLItem(uint32_t itemValue, int32_t level, bool force);
    // Draws or sheathes the tools when the wanted state changed.
    void ToolSwitch();
    // Moves the tools to the bones of their state: the hands while drawn
    // (a left-hand qin stays sheathed), the sheath the item names otherwise.
    void UpdateToolAttachment();
    // Hides or shows both tools by UPSF_DisArm and the client's hidePlayers;
    // nothing outside the play state.
    void UpdateToolHiding();

    /// \name Moves to a point
    // Starts a move: straight in three dimensions under USF_Move3D or when
    // straight is true, otherwise on the ground with the pawn's own walk and
    // a check against the expected position every `interval` seconds.
    void MoveTo(float x, float y, float z, bool straight);
    void MoveTo(const KVector& point, bool straight) { MoveTo(point.x, point.y, point.z, straight); }
    // One tick of the move while the pawn's moving flag is set.
    void AdvanceMoveTo(float dt);
    void StopMoveTo();

    /// \name Appearance
    // Shows the display of a display value: its high half unless IWings is
    // set or the half is 0, else its low half; an unknown id shows display 0.
    // A display still loading is applied by the tick once loaded.
    void SetDisplayId(uint32_t displayValue);
    // Puts a loaded display on the unit: decorations, geometry, parts,
    // tools, mount and death pose. Nothing for null or a record not loaded.
    virtual void ApplyDisplay(UnitDispInfo* display);
    // The display's movement animation names that are not "none".
    void ApplyDisplayAnims(const UnitDispInfo& display);
    // The movement set of the drawn tool's pose, walking or running by the
    // speed, and the sitting stand.
    virtual void SelectMoveAnims();
    // FDeltaScale_C when above 0 and at most 10, else 1.
    float GetDeltaScale() const;
    // Starts the gradual change toward the delta scale; TickScale is one
    // step of it (twice the frame time), ending exactly on the target.
    void UpdateScale();
    virtual void TickScale(float frameTime);
    // The display's default part of one section.
    void ResetSection(int32_t section);
    // Section setters by part id. Unless force, the id is recorded as the
    // unit's own; while UPSF_Evil is set only forced calls change the model.
    void SetHairSection(int32_t partId, bool force) { SetSectionPart(US_Hair0, partId, force); }
    void SetHeadSection(int32_t partId, bool force) { SetSectionPart(US_Head, partId, force); }
    void SetHatSection(int32_t partId, bool force) { SetSectionPart(US_Hat, partId, force); }
    void SetBodySection(int32_t partId, bool force) { SetSectionPart(US_Body, partId, force); }
    void SetHandSection(int32_t partId, bool force) { SetSectionPart(US_Hand, partId, force); }
    void SetFootSection(int32_t partId, bool force) { SetSectionPart(US_Foot, partId, force); }
    void SetGlassSection(int32_t partId, bool force) { SetSectionPart(US_Glass, partId, force); }
    // Section setters by item value (low 16 bits the item guid; 0 and
    // unknown items give part 0). The part id is always recorded; while
    // UPSF_Evil is set the model stays.
    void SetEquipHat(uint32_t itemValue) { SetSectionItem(US_Hat, itemValue); }
    void SetEquipBody(uint32_t itemValue) { SetSectionItem(US_Body, itemValue); }
    void SetEquipHand(uint32_t itemValue) { SetSectionItem(US_Hand, itemValue); }
    void SetEquipFoot(uint32_t itemValue) { SetSectionItem(US_Foot, itemValue); }
    void SetFashionGlass(uint32_t itemValue) { SetSectionItem(US_Glass, itemValue); }
    void SetFashionMouth(uint32_t itemValue) { SetSectionItem(US_Mouth, itemValue); }
    void SetFashionBack(uint32_t itemValue) { SetSectionItem(US_Back, itemValue); }
    // The evil row of FCatapultType_C in place of the own parts, tools and
    // decorations, and back; each reports the change (see
    // InstallEvilChangeReport).
    void ApplyEvilAppearance();
    void ReapplyDisplayParts();

    // Turns to yaw at once; under USF_Move3D also to pitch, without physics.
    void SetFacing(int32_t pitch, int32_t yaw, int32_t ignored);
    // A projectile of geom from between the hands (else the unit's location)
    // toward the point, or homing on the unit targetUnitId when not 0; false
    // when none could be spawned.
    bool LaunchProjectile(KGeom* geom, KGeom* hitEffectGeom, uint32_t targetUnitId, float x, float y, float z,
                          float speed);
    // An opened booth asks the server for its contents (message 1213); a
    // closed one drops the play state's record of it.
    void UpdateBoothQuery(bool open);

    /// \name Mount and death
    using KPawn::SetMount;
    // Rides the mount of an item guid (its low 16 bits), spawned as a unit of
    // its own, or dismounts with 0 or an item without a mount; the mount
    // ridden before is destroyed. Nothing while IWings is set unless force;
    // nothing for a mount display the display table lacks.
    virtual void SetMount(uint32_t itemGuid, bool force);
    // SetMount(IMountDispID) again, for a unit come back to life.
    void ReapplyMount();
    // Takes a passenger off its seat; it flies until the next tick lets it
    // fall (unless UPSF_FlyMount).
    void DetachFromMount();
    // False while a passenger named by IMount1 or IMount2 is unknown or has
    // not finished loading.
    bool AreMountPartnersLoaded() const;
    // The KUnit ridden, the unit itself when it rides nothing, null when it
    // rides another kind of pawn.
    KUnit* GetMountOrSelf();
    // Whether the mount of the item, or a body of the display, has room here:
    // a temporary unit of that size swept upward against the level's actors.
    bool CanFitMount(uint32_t itemGuid);
    bool CanFitDisplay(int32_t displayId);
    // Stops moving, gets off the mount, stops every action and holds the
    // last frame of deathAnim (immediate: without the cross-fade).
    virtual void PlayDeath(bool immediate);

    /// \name Effect markers
    // The loot marker while the unit's loot list holds items (itemCount of
    // the list, 0 for no list); with none it ends once its particles die.
    void SetLootEffect(int32_t itemCount);
    void SetVipEffect(bool show);
    // The quest mark of (giver, valid), and in the heavenly palace the
    // direct mark too; restart rebuilds a geometry already shown.
    void ShowQuestEffect(bool show, bool giver, bool valid, bool restart);
    // The particle of the talisman row; a type without rows removes it, a
    // level without a particle keeps the one shown.
    void SetTalismanEffect(int32_t type, int32_t talismanLevel);
    // The effect of the unit's rank title; off (or a null effect) removes
    // it.
    void ShowRankEffect(bool show, KGeom* effect);

    // Properties, in registration order (see the source).
    float fadeInTime { 0 };
    float fadeOutTime { 0 };
    float camTrans { 0 };
    KName rToolBone;
    KName lToolBone;
    KName rToolHookBone;
    KName lToolHookBone;
    KName dhToolHookBone0;
    KName dhToolHookBone1;
    float rhAnimRandPer { 0 };
    float turnSpeed { 0 };
    KArray<NonActionAnim> naAnims;
    NonActionAnim prowlAnim;
    KName deathAnim;
    KName sitAnim;
    KToolAction* hitAction { nullptr };
    KToolAction* dodgeAction { nullptr };
    KUnitAction* parryAction { nullptr };
    KToolAction* blockAction { nullptr };
    KToolAction* dummyAction { nullptr };
    KToolSwitchAction* toolSwitchAction { nullptr };
    float interval { 0 };
    float correctStep { 0 };

    // Not properties.
    // The floating combat numbers of one frame fan out by it; 0 after a tick.
    uint16_t combatTextAngle { 0 };
    KUnitAction* attackLoopAction { nullptr };
    uint32_t unitId { 0 };
    // ICurSel as its change handler last saw it.
    int32_t curSelection { 0 };
    // Part visibility: a section whose part has no mesh, and the hat and
    // body hiding the hair, cuff and leg sections.
    uint8_t sectionEmpty[kUnitSectionCount] {};
    uint8_t hatHidesHair0 { 0 };
    uint8_t hatHidesHair1 { 0 };
    uint8_t bodyHidesCuff { 0 };
    uint8_t bodyHidesLeg { 0 };
    int32_t lastDisplayId { 0 };
    ActionLayer actionLayers[kActionLayerCount] {};
    uint8_t attackIsDouble { 0 };
    // The display's zoomScale and forRide.
    float zoomScale { 0 };
    uint8_t forRide { 0 };
    // The held tools: their actors, their level and item effects, and the
    // item records of the tools shown.
    KActor* rightTool { nullptr };
    KActor* leftTool { nullptr };
    uint8_t leftHoldsBow { 0 };
    KEffect* rightLevelEffect { nullptr };
    KEffect* leftLevelEffect { nullptr };
    KActor* rightItemEffect { nullptr };
    KActor* leftItemEffect { nullptr };
    const ItemInfo* rightToolItem { nullptr };
    const ItemInfo* leftToolItem { nullptr };
    // Decoration actors of the display or the evil row; the unit destroys
    // them when it shows others.
    KArray<KActor*> displayAttachments;
    uint8_t drawForAttack { 0 };
    uint8_t drawForSkill { 0 };
    uint8_t drawForHold { 0 };
    uint8_t toolsDrawn { 0 };
    float drawTimer { 0 };
    // An animation that a unit field change plays on the action channel.
    uint8_t fieldAnimPlaying { 0 };
    KName fieldAnim;
    KActor* lootEffectActor { nullptr };
    KActor* questMarkActor { nullptr };
    KActor* questDirectActor { nullptr };
    KActor* talismanEffectActor { nullptr };
    KActor* vipEffectActor { nullptr };
    KActor* rankEffectActor { nullptr };
    KEffect* rightTailActor { nullptr };
    KEffect* leftTailActor { nullptr };
    // A move to a point: where it started, its unit direction, and the
    // seconds run and at the last position check.
    KVector moveStart {};
    KVector moveDir {};
    float moveElapsed { 0 };
    float moveLastCheck { 0 };
    // Scale given to the unit's mount.
    float mountScale { 0 };
    // A display waiting for its geometry; the tick applies it.
    UnitDispInfo* pendingDisplay { nullptr };
    float tickAccum { 0 };
    float tickThreshold { 0 };
    // The unit's own parts and tools, kept while another look is shown.
    int32_t ownPartIds[kUnitSectionCount] {};
    uint32_t ownRightTool { 0 };
    int32_t ownRightToolLevel { 0 };
    uint32_t ownLeftTool { 0 };
    int32_t ownLeftToolLevel { 0 };
    UnitDispInfo* appliedDisplay { nullptr };
    // Seat (1 or 2) to the unit id of the passenger on the mount this unit
    // rides.
    KMap<int32_t, int32_t> seatUnits;
    // Set by the pawn's prowl check while invisible.
    uint8_t prowling { 0 };
    // What the play state's property reactions keep on the unit: the two
    // effects of each state slot (IASN_0 .. IASP_15), the display value
    // last applied, whom the unit faces, and whether its skeleton has the
    // fly and prowl animations.
    KActor* stateEffects[kUnitStateSlotCount][2] {};
    uint32_t displayIdCache { 0 };
    uint8_t lookAtActive { 0 };
    uint32_t lookAtUnitId { 0 };
    uint8_t hasFlyAnim { 0 };
    uint8_t hasProwlAnim { 0 };
    // A glide the server's movement asks for: this velocity is added to
    // the unit's own motion until correctionTime runs out.
    KVector correctionVelocity {};
    float correctionTime { 0 };
    // The skill preparation in progress (skill 0: none): its skill, the
    // engine time it began and its length in seconds.
    uint16_t prepSkillId { 0 };
    float prepStartTime { 0 };
    float prepTime { 0 };

    /// \name Property slots
    int32_t GetInt(int32_t index) const;
    float GetFloat(int32_t index) const;
    void SetInt(int32_t index, int32_t value);
    void SetFloat(int32_t index, float value);
    // Bit 0..31 of IStateFlags (USF_) or IPStateFlags (UPSF_).
    bool HasStateFlag(int32_t bit) const { return HasBit(IStateFlags, bit); }
    bool HasPStateFlag(int32_t bit) const { return HasBit(IPStateFlags, bit); }
    // FHP at or below 0.0 (-0.0 included); a NaN is not dead.
    bool IsDead() const { return GetFloat(FHP) <= 0.0f; }

private:
    // Step 1 of the tick: false when this frame's tick is skipped; dt becomes
    // the time the tick covers.
    bool ThrottleTick(float& dt);
    // Moves the unit along correctionVelocity while correctionTime lasts.
    void TickCorrection(float dt);
    // Whether the unit may be ticked less often.
    bool IsThrottled() const;
    // The action's animation, else its standby one; none when the skeleton
    // has neither.
    KName ActionAnim(KUnitAction& action);
    void EndLayer(int32_t layer);

    // Appearance helpers (KUnitAppearance.cpp).
    void SetSectionPart(int32_t section, int32_t partId, bool force);
    void SetSectionItem(int32_t section, uint32_t itemValue);
    // The part of that id of the current display on the section, by the
    // section's rules; nothing recorded.
    void ShowPart(int32_t section, int32_t partId);
    // A part's mesh name and material on a section; false (section hidden
    // and marked empty) for a part without a name. hidden keeps the slot
    // hidden all the same.
    bool PutSectionPart(int32_t section, KName name, KMaterial* material, bool hidden);
    // A hat or body flag that hides another section; showing it again only
    // when that section has a part.
    void SetHiddenBy(uint8_t& flag, bool hides, int32_t section);
    void DropAttachments();
    void AddAttachments(KGeom* const (&geoms)[8], const KName (&bones)[8]);

    // Tool helpers (KUnitTools.cpp).
    // Removes the three actors of a hand.
    void ClearHand(KActor*& tool, KEffect*& levelEffect, KActor*& itemEffect);
    // The tool and item effect of an item in a hand, hidden by the rule;
    // false when a spawn gave nothing.
    bool PutToolInHand(const ItemInfo& item, KName bone, bool leftDrawnPose, KActor*& tool, KActor*& itemEffect);
    // The level effect of a hand's tool, emitting from the tool's points;
    // true when none is wanted, false when its spawn gave nothing.
    bool PutLevelEffect(const ItemInfo* item, int32_t levelIndex, KName bone, bool leftDrawnPose, KEffect*& effect);
    void ApplyToolHiding(KActor* tool);
    // The unit's level, else the engine's current one.
    KLevel* UnitLevel() const;
    // An actor of the class with the geometry, attached to the unit on the
    // bone (with the left hand's drawn pose, or none); null when the level
    // gives none.
    KActor* SpawnAttached(KClass& cls, KGeom* geom, KName bone, bool leftDrawnPose);
    // Detaches and destroys an actor made by SpawnAttached; nothing for null.
    void DestroyAttached(KActor* actor);

    // Effect helpers (KUnitEffects.cpp).
    // A KEffect at the unit, attached to it; null when the level gives none.
    KActor* SpawnEffect();
    // Creates the effect when missing, then shows geom; false when it could
    // not be created.
    bool ShowEffect(KActor*& effect, KGeom* geom, bool restart);
    void RemoveEffect(KActor*& effect);

    // Mount helper (KUnitMount.cpp): whether a temporary unit of the display,
    // scaled by tScale, sweeps up from the unit (lifted by half the height
    // difference when lift) by reach times its height without a hit.
    bool HasRoomFor(const UnitDispInfo& display, float tScale, bool lift, float reach);

    bool HasBit(int32_t index, int32_t bit) const;

    uint32_t propertySlots[kUnitValueCount] {};
};

// The object as a unit when its class is KUnit or derives from it; null for
// anything else and for null.
KUnit* CastToUnit(KObject* object);

// The report of a unit's change into or out of its evil appearance
// (CLGE_ChgEvil with the new state), installed by the game; null reports
// nothing. Returns the one it replaces.
using EvilChangeReport = void (*)(bool evil);
EvilChangeReport InstallEvilChangeReport(EvilChangeReport report);

// Seats rider on seat 1 or 2 of the mount that owner rides (itemGuid is
// owner's mount item), unseating another unit that held it. Another seat
// number links the carrier and the seat without a bone or offsets.
void UpdateMountRider(KUnit* owner, KUnit* rider, uint32_t itemGuid, int32_t seat);
