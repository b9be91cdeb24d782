#pragma once
// The skill-use check's result: a code the server uses as well (the CR_
// enumeration) and an extra value, 0 except for CR_InUse, where it is the
// id of the skill being prepared.

#include "KArray.h"

#include <cstdint>

struct PracticeRef;

// The codes the check produces.
enum SkillCheckCode : int32_t {
    CR_Ok = 0,
    CR_Cooldown = 2,
    CR_TooFast = 3,
    CR_IsMoving = 4,
    CR_TargetIsNull = 5,
    CR_TargetIsInvalid = 6,
    CR_TargetIsDead = 7,
    CR_InsufficientHP = 12,
    CR_InsufficientMP = 13,
    CR_OutOfRange = 16,
    CR_TooClose = 17,
    CR_BadFacing = 18,
    CR_Blocking = 19,
    CR_InUse = 20,
    CR_NeedEvil = 129,
};

// What a skill aims at (the ST_ enumeration), as far as skill use cares.
enum SkillTargetKind : int32_t {
    ST_SelUnit = 3,
    ST_SelUnitRad = 4,
    ST_SelLocRad = 5,
    ST_SelfRad = 6,
    ST_Taper = 7,
};

struct SkillCheckResult {
    int32_t code { CR_Ok };
    int32_t extra { 0 };
};

// The position of the first practice record whose id is the key; -1 when
// none (a null entry matches nothing).
int32_t FindPracticeEntry(const KArray<PracticeRef>& entries, uint16_t id);
