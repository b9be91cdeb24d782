#pragma once
// KPawn: an actor that moves under physics and animates its movement. The
// game's units derive from it and start from its class defaults.
//
// Movement input arrives as movement bits (the setters below); each tick
// turns them into a direction and a target rotation, runs the physics in
// sub-steps and chooses the movement animation of channel 0. Channel 1
// carries the game's action animations, cross-faded with the movement and
// limited to the upper body (halfBone's subtree) while the pawn moves.
//
// A rider passes its input to the pawn it rides: every movement setter acts
// on the bottom pawn of the mount chain, and the rider ticks its mount.
//
// NOTE: the three speeds are special: when KPawn's own class file names
// walkSpeedS, swimSpeed or jumpSpeedS, the class defaults take 1.5, 6 and 9
// whatever the file says. Derived classes set their own values freely.
//
// Main thread only.

#include "KActor.h"
#include "KEnumNames.h"
#include "KName.h"
#include "KStruct.h"

// The animation names of one way of moving; a new one names "none" twelve
// times.
struct MoveAnim {
    KName front;
    KName back;
    KName tRight;
    KName tLeft;
    KName stand;
    KName standAction;
    KName jumpStart;
    KName jumping;
    KName jumpEnd;
    KName standjumpStart;
    KName standjumping;
    KName standjumpEnd;
};
K_STRUCT_TYPE(MoveAnim);

// The physics mode of a flying pawn; PPM_ has no name for it.
constexpr int32_t kPawnFlying = 5;

// Movement bits of KPawn::moveBits.
constexpr uint32_t kMoveForward = 0x01;
constexpr uint32_t kMoveBackward = 0x02;
constexpr uint32_t kMoveLeft = 0x04;
constexpr uint32_t kMoveRight = 0x08;
constexpr uint32_t kMoveTurn = 0x10;      // turn toward baseYaw
constexpr uint32_t kMoveUp = 0x20;        // jumping, climbing
constexpr uint32_t kMovePushed = 0x40;    // moved by pushVelocity alone
constexpr uint32_t kMoveAnyDirection = kMoveForward | kMoveBackward | kMoveLeft | kMoveRight;

// Values of KPawn::animSet.
constexpr int32_t kAnimSetLand = 1;
constexpr int32_t kAnimSetWater = 4;
constexpr int32_t kAnimSetLandFly = 16;

// The local player's movement speed times 1000, which the game keeps in its
// own protected store. The game installs its source; without one the speed
// is 0.
using OwnMoveSpeedSource = int32_t (*)();
void SetOwnMoveSpeedSource(OwnMoveSpeedSource source);
int32_t GetOwnMoveSpeed();

class KPawn : public KActor {
    K_CLASS(KPawn, KActor)
public:
    // The spine and head controls start at zero.
    KPawn();

    /// \name Overrides of KActor
    // Resets the movement state (see the fields) and draws the first idle
    // time.
    void PostLevelInit() override;
    // Destroys the mount in the engine's current level; the pawn stays.
    void Exit() override;
    // Turning, moving to a point, the idle action, the movement animation,
    // the fades, the spine and head, the physics, banking, then the mount,
    // the instance and the children.
    void Tick(float dt) override;
    // End of a cycle on a channel: advances the action, jump and idle states.
    void UpdateChannelWeights(int32_t channel) override;

    /// \name Virtual operations, in order after KActor's
    // After the physics steps of a tick: SettleOnFloor(dt).
    virtual void FinishPhysics(float dt);
    // Puts the pawn back on pendingLocation when pendingPlaced is 1.
    virtual void ApplyPendingPlacement();
    // The sub-steps of the current mode.
    virtual void Physics(float dt);
    virtual void PhysWalking(float dt);
    virtual void PhysFalling(float dt);
    virtual void PhysSliding(float dt);
    virtual void PhysSwimming(float dt);
    virtual void PhysFlying(float dt);
    // Places the drawn pawn on the floor below its logical location; 999 at
    // once.
    virtual void SettleOnFloor(float dt);
    virtual void OnPhysicsModeChanged(int32_t oldMode) { }
    // The velocity at the moment of landing.
    virtual void OnLanded(float vx, float vy, float vz);
    virtual void StepUp(const KVector& dir, KVector& delta, const LineCheckResult& hit);
    virtual void SlideAlongWall(const KVector& dir, KVector& delta, const LineCheckResult& hit);
    virtual void SlideAlongWallFlat(const KVector& dir, KVector& delta, const LineCheckResult& hit);
    // The game's unit answers true for the player's own unit.
    virtual bool IsLocalPlayer() { return false; }

    /// \name Movement setters
    // Each acts on the bottom pawn of the mount chain (StopUp excepted) and
    // does nothing on a sliding pawn; those with a result answer 0 then.
    void MoveForward();
    // Sets the forward bit without the held-key flag; answers the bits.
    int32_t ForceMoveForward();
    void MoveBackward();
    void StrafeLeft();
    void StrafeRight();
    int32_t StopForwardBack();
    void StopStrafe();
    int32_t TurnTo(int32_t yaw);
    void StopTurn();
    // Only while swimming or flying with a move key held.
    void SetMovePitch(int32_t pitch);
    // 0 nothing, 1 jumped, 2 swim stroke, 3 took off.
    int32_t Jump();
    // Acts on this pawn, not the bottom one.
    void StopUp();
    // Only while falling.
    bool AddVerticalSpeed(float v);
    // Sets or clears flying on this pawn and every mount below it.
    bool SetFlyMode(bool on);
    void SetNoCollision(bool on);
    // A riding pawn hands the call to its mount.
    void MoveToPoint(float x, float y, float z);

    /// \name Mounts and placement
    // Rides m, or with null dismounts; answers the previous mount.
    KPawn* SetMount(KPawn* m);
    // At the mount's (or the carrier's) boneOnMount; answers the placement.
    bool PlaceOnMountBone();
    bool PlaceOnCarrierBone();
    // Puts the pawn at to, standing on the floor found below; false (and
    // the pawn falls) when there is none within the search.
    bool SetLocationOnFloor(KVector from, KVector to, bool farSearch);
    // Raises the pawn by 1.43 (kept as its logical location) and makes it
    // swim when the water under it is deep enough.
    void PlaceAndCheckWater();
    // Movement bits to movementDir and moveYaw.
    void UpdateMovementDir();
    // Jump's take-off into flying.
    void TakeOff();
    // Pitch (and unless pitchOnlyAlign roll) from floorNormal.
    void AlignToFloor();

    /// \name Animation control
    // Chooses the movement animation of channel 0; answers whether it moves.
    bool UpdateMovementAnim();
    // kind 2 loops, 1 holds its last frame, others play once; instant shows
    // the last frame at full weight without a fade; upperBody: the action
    // sets up its own upper-body split.
    void PlayActionAnim(KName anim, int32_t upperBody, int32_t kind, bool instant);
    void StopActionAnim();
    void UpdateHeadLook(float dt);
    // The head's target turned toward lookAtPoint.
    void AimHeadAtLookPoint();
    // The cross-fade between the channels, and the one of the upper-body
    // split; Tick runs one of the two.
    void TickMainFade(float dt);
    void TickSplitFade(float dt);

    /// \name Helpers shared with the physics
    // The pawn's own speed: the local player's from GetOwnMoveSpeed (halved
    // while backing when halveBacking), every other pawn's curSpeed.
    float OwnSpeed(bool halveBacking);
    // Height of boundBox.
    float BoxHeight() const { return boundBox.max.z - boundBox.min.z; }
    // The water height of the sector under p; false without water there.
    bool GetWaterHeight(const KVector& p, float* height) const;
    // The bottom pawn of the mount chain.
    KPawn* BottomPawn();
    // Physics helpers of the walking and falling steps.
    void SlideAlongCrease(const KVector& dir, KVector& v, const KVector& na, const KVector& nb, float t);
    void LandOnFloor();
    void LandOnSlope();

    // The shortest signed difference of two angles (both modulo 65536),
    // clamped to +-maxStep; and from moved by it, as a 16-bit angle.
    static int32_t AngleDelta(int32_t from, int32_t to, int32_t maxStep);
    static int32_t AngleApproach(int32_t from, int32_t to, int32_t maxStep);

    // Properties, in declaration order.
    float walkSpeedS { 0 };
    float swimSpeed { 0 };
    float jumpSpeedS { 0 };
    float backSlowly { 0 };
    float physicDelta { 0 };
    float correctStepUp { 0 };
    float distance4Correct { 0 };
    KVector movementDir {};
    KVector velocity {};
    float velocityRate { 0 };
    float jumpSpeedFix { 0 };
    bool scaleIsEnd { false };
    int32_t physicMode { PPM_None };    // PPM_, or kPawnFlying
    bool crawl { false };
    KName boneHead;
    KName boneMiddle;
    KName halfBone;
    KName boneOnMount;
    float chanTween { 0 };
    float animTween { 0 };
    int32_t canLookYaw { 0 };
    int32_t canLookPitch { 0 };
    float headrotSpeed { 0 };
    MoveAnim curUseWalk {};
    MoveAnim curUseSwim {};
    MoveAnim curUseFly {};
    KName relaxOnMount;

    // Not properties, in declaration order.
    // The physics speed of a pawn that is not the local player.
    float curSpeed { 0 };
    // Knock-back: applied until pushTime runs out.
    KVector pushVelocity {};
    float pushTime { 0 };
    uint8_t pitchOnlyAlign { 0 };
    // The land animations come from curUseFly.
    uint8_t moveAnimFly { 0 };
    KVector floorNormal { 0, 0, 1 };
    // 1.0 while pendingLocation holds the logical location.
    float pendingPlaced { 0 };
    KVector pendingLocation {};
    // The rotation the pawn turns toward.
    int32_t movePitch { 0 };
    int32_t moveYaw { 0 };
    int32_t moveRoll { 0 };
    int32_t inputPitch { 0 };
    // Heading of TurnTo and MoveToPoint.
    int32_t baseYaw { 0 };
    float swimUpSpeed { 0 };
    float flyUpSpeed { 0 };
    uint8_t atSurface { 0 };
    uint8_t turnInPlace { 0 };
    uint8_t standPose { 0 };
    uint8_t turnAnimPending { 0 };
    uint8_t turning { 0 };
    uint8_t turnLeft { 0 };
    int32_t turnTarget { 0 };
    // Spine (0) and head (1) turns and their targets.
    KArray<KRotator> boneTwist;
    KArray<KRotator> boneTwistTarget;
    // While lookAtOn is set, each tick aims the head at lookAtPoint, as far
    // as canLookYaw lets it turn from the pawn's own heading.
    uint8_t lookAtOn { 0 };
    KVector lookAtPoint {};
    uint8_t keyForward { 0 };
    uint8_t keyBackward { 0 };
    uint8_t keyLeft { 0 };
    uint8_t keyRight { 0 };
    uint8_t moveChanged { 0 };
    uint32_t moveBits { 0 };
    int32_t animSet { kAnimSetLand };
    // 0 none, 1 starting, 2 in the air, 3 landing.
    int32_t jumpState { 0 };
    uint8_t movingToPoint { 0 };
    uint8_t upperBodySet { 0 };
    KVector movePoint {};
    float fadeTotal { 0 };
    float fadeLeft { 0 };
    float splitFadeTotal { 0 };
    float splitFadeLeft { 0 };
    float fadeWeight { 0 };
    float walkAnimRate { 1 };
    float swimAnimRate { 1 };
    float flyAnimRate { 1 };
    uint8_t moving { 0 };
    uint8_t splitFading { 0 };
    uint8_t actionPlaying { 0 };
    KName actionAnim;
    uint8_t actionLoop { 0 };
    uint8_t actionRestart { 0 };
    uint8_t splitToChannel0 { 0 };
    uint8_t splitActive { 0 };
    int32_t actionUpperBody { 0 };
    uint8_t moveKeyHeld { 0 };
    uint8_t actionHold { 0 };
    uint8_t riding { 0 };
    KPawn* mount { nullptr };
    float idleTime { 0 };
    float idleClock { 0 };
    uint8_t standActionPlaying { 0 };
    float floorBlend { 0 };
    float slideTime { 0 };
    // Drawn location minus logical location, vertically.
    float visualFloorOffset { 0 };
    uint8_t flyEnabled { 0 };
    float takeOffLift { 0 };
    uint8_t backing { 0 };

private:
    // The pawn's level, else the engine's current one.
    KLevel* HomeLevel() const;
    // At m's boneOnMount (see PlaceOnMountBone).
    bool PlaceOnBoneOf(KPawn* m);
    // The land set: curUseFly when moveAnimFly, else curUseWalk.
    const MoveAnim& LandSet() const { return moveAnimFly ? curUseFly : curUseWalk; }
    // w to channel a: fadeWeight = w, the other channel 10 - w.
    void WeightTo(int32_t channel, float w);
    void ReverseMainFade();
    void ApplySplitRules(bool nowMoving);
    // One spine and one head control, both untwisted.
    void ResetBoneTwists();
    // Holds the key of the move bit down and lets go of the opposite key;
    // nothing while sliding or while the key is already held.
    void HoldMoveKey(uint8_t KPawn::*key, uint32_t bit, uint8_t KPawn::*opposite, uint32_t oppositeBit);

    // Physics helpers (KPawnPhysics.cpp).
    // The wall slide of SlideAlongWall with the normal n to slide along.
    void SlideAlong(const KVector& dir, const KVector& delta, const LineCheckResult& hit, const KVector& n);
    // A falling pawn touching a floor of the normal: lands, or slides when
    // the slope is steep and runs on.
    void Land(const KVector& normal);
    // Moves by d; a move blocked by a wall it does not run into head-on
    // slides along it. Returns false where the level refused the move,
    // else hit holds the first contact.
    bool MoveSliding(const KVector& d, LineCheckResult& hit);
    // pushTime runs down while pushVelocity is not zero; both clear at 0.
    void CountDownPush(float dt);
    // The water under the pawn covers its water line.
    bool InWater() const;
    void EnterWater();
};
