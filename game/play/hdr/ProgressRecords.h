#pragma once
// The records of skills, quests and progress.
//
// NOTE: each record is declared where the model holds it; its fields come
// with the messages and script functions that fill and read it.

#include "KRelocatable.h"

#include <cstdint>

struct PraticeGutInfo;
struct SkillInfo;

// One learned skill: the skill table's record of the learned level, and
// the latest result of the skill-use check for it.
struct LearnedSkillEntry {
    SkillInfo* skill { nullptr }; // the table's; not owned
    int32_t lastCode { 0 };
    int32_t lastExtra { 0 };
};
K_RELOCATABLE(LearnedSkillEntry);

// One running cooldown of a cooldown group.
struct SkillCooldownEntry {
    uint32_t type { 0 };
    float remaining { 0 };
    float fullLength { 0 };
};
K_RELOCATABLE(SkillCooldownEntry);

// One of the player's active states.
struct ActiveStateEntry {
    uint16_t stateId { 0 };
    // Seconds, as sent.
    float duration { 0 };
    // Starts at duration; the per-frame update lowers it to 0.
    float timeLeft { 0 };
};
K_RELOCATABLE(ActiveStateEntry);

// A practice record of the practice book.
struct PracticeRef {
    const PraticeGutInfo* record { nullptr }; // the table's; not owned
};
K_RELOCATABLE(PracticeRef);

// One held quest.
struct AcceptedQuest { };
K_RELOCATABLE(AcceptedQuest);

// The quests one NPC offers and takes back.
struct NpcQuestOffers { };
K_RELOCATABLE(NpcQuestOffers);

// One achievement or achievement counter.
struct AchievementInfo {
    uint16_t achievementId { 0 };
    // When it was completed, as the server sends it.
    uint64_t completeTime { 0 };
    uint8_t complete { 0 };
    // The reward has been taken.
    uint8_t rewarded { 0 };
};
K_RELOCATABLE(AchievementInfo);

// One element entry.
struct ElementEntry {
    uint8_t elementId { 0 };
    uint8_t level { 0 };
    uint32_t value { 0 };
};
K_RELOCATABLE(ElementEntry);

// One corps instance.
struct CorpsInstance { };
K_RELOCATABLE(CorpsInstance);
