#pragma once
// The records of skills, quests and progress.
//
// NOTE: each record is declared where the model holds it; its fields come
// with the messages and script functions that fill and read it.

#include "KArray.h"
#include "KRelocatable.h"
#include "KString.h"
#include "KVector.h"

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

// The counters a held quest keeps.
constexpr int32_t kQuestCounterCount = 5;
// The kind of the circle counter, whose second and third values the
// interface reads as the circle's progress.
constexpr int32_t QCT_PaoHuan = 14;

// One progress counter of a held quest; the kind is a QCT_ value.
struct QuestCounter {
    int32_t kind { 0 };
    uint32_t value1 { 0 };
    uint32_t value2 { 0 };
    uint32_t value3 { 0 };
    uint16_t targetId { 0 };
};

// The pet counter of a held quest; entryName is the entry table's name of
// entryId, empty when the table has none.
struct QuestPetCounter {
    uint32_t entryId { 0 };
    KString entryName;
    uint32_t valueA { 0 };
    uint32_t valueB { 0 };
    uint16_t valueC { 0 };
    uint8_t flagA { 0 };
    uint8_t flagB { 0 };
    float values[6] {};
};

// One held quest; state is a QS_ value.
struct AcceptedQuest {
    uint16_t questId { 0 };
    int32_t state { 0 };
    QuestCounter counters[kQuestCounterCount];
    QuestPetCounter petCounter;
    float timer { 0 };
};
K_RELOCATABLE(AcceptedQuest);

// A quest an NPC offers or takes back, with its flag.
struct QuestOfferEntry {
    uint16_t questId { 0 };
    uint8_t flag { 0 };
};

// The quests one NPC offers and takes back.
struct NpcQuestOffers {
    KArray<QuestOfferEntry> offered;
    KArray<QuestOfferEntry> submittable;
};
K_RELOCATABLE(NpcQuestOffers);

// One counter of an achievement; without hasMax the achievement table's
// maximum applies.
struct AchievementStep {
    uint16_t stepId { 0 };
    uint32_t value { 0 };
    uint32_t maxValue { 0 };
    uint8_t hasMax { 0 };
};

// One achievement or achievement counter.
struct AchievementInfo {
    uint16_t achievementId { 0 };
    // When it was completed, as the server sends it.
    uint64_t completeTime { 0 };
    uint8_t complete { 0 };
    // The reward has been taken.
    uint8_t rewarded { 0 };
    // The counter steps (counter records only).
    KArray<AchievementStep> steps {};
};
K_RELOCATABLE(AchievementInfo);

// One element entry.
struct ElementEntry {
    uint8_t elementId { 0 };
    uint8_t level { 0 };
    uint32_t value { 0 };
};
K_RELOCATABLE(ElementEntry);

// One member of the player's side in an instance game; the values are as a
// team member's.
struct CorpsMember {
    KString name;
    uint32_t unitId { 0 };
    float hp { 0 };
    float maxHp { 0 };
    float mp { 0 };
    float maxMp { 0 };
    KVector position {};
    uint16_t states[16] {};
    uint16_t removableStates[16] {};
    uint8_t profession { 0 };
    uint8_t level { 0 };
};
K_RELOCATABLE(CorpsMember);
