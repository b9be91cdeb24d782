#pragma once
// KPawn: an actor that moves under physics and animates its movement. The
// game's units derive from it and start from its class defaults.
//
// NOTE: the three speeds are special: when KPawn's own class file names
// walkSpeedS, swimSpeed or jumpSpeedS, the class defaults take 1.5, 6 and 9
// whatever the file says. Derived classes set their own values freely.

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

class KPawn : public KActor {
    K_CLASS(KPawn, KActor)
public:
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
};
