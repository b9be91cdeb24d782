#pragma once
// ProgressModel: the play state's model of skills, quests and progress (a
// base of InGameState).

#include "KArray.h"
#include "KMap.h"
#include "PlayModelReset.h"
#include "ProgressRecords.h"

#include <cstdint>

// The GAF flag set: 256 bits, bit n in word n / 32.
constexpr int32_t kGafWords = 8;

struct ProgressModel {
    // Back to how the play state was made.
    void Reset();

    /// \name Skills
    KArray<LearnedSkillEntry> learnedSkills;
    // Skills marked as newly learned.
    KArray<uint32_t> firstLearnedSkills;
    uint32_t skillPointValues[3] {};
    KArray<SkillCooldownEntry> skillCooldowns;
    KArray<ActiveStateEntry> activeStates;
    KArray<PracticeRef> practiceEntries;
    KArray<uint16_t> practiceSubIds;
    uint16_t practiceValues[2] {};
    KArray<uint16_t> learnedFormulas;

    /// \name Quests
    KArray<AcceptedQuest> acceptedQuests;
    // Quests shown in the tracker.
    KArray<uint32_t> tracedQuests;
    // By NPC unit id.
    KMap<uint32_t, NpcQuestOffers> npcQuestOffers;
    // The quests the player may accept now, by quest type.
    KArray<uint16_t> acceptableQuests;

    /// \name Achievements and progress
    KArray<AchievementInfo> achievements;
    KArray<AchievementInfo> achievementCounters;
    // A viewed player's achievements.
    KArray<AchievementInfo> viewedAchievements;
    // Point rewards already taken: id -> 1.
    KMap<uint16_t, uint8_t> achievementPoints;
    uint32_t gafBits[kGafWords] {};
    // Activated transfer points.
    KArray<uint8_t> transPoints;
    // The fee of the transfer journey just paid, and its flag.
    float transPointFee { 0 };
    uint8_t transPointUsed { 0 };
    KArray<ElementEntry> elements;
    KArray<CorpsMember> corpsInstances;
    // Finished newcomer-help steps, bit n for step n.
    uint32_t helpTimes { 0 };
    // How many times the help was shown in this stay.
    uint8_t helpCount { 0 };
};

inline void ProgressModel::Reset()
{
    ResetMembers(learnedSkills, firstLearnedSkills, skillPointValues, skillCooldowns, activeStates, practiceEntries,
                 practiceSubIds, practiceValues, learnedFormulas, acceptedQuests, tracedQuests, npcQuestOffers,
                 achievements, achievementCounters, viewedAchievements, achievementPoints, gafBits, transPoints,
                 transPointFee, transPointUsed, elements, corpsInstances, helpTimes, helpCount);
    ResetMembers(acceptableQuests);
}
