// The skill-use check, the validity of the learned skills, and the finders
// of learned skills and practice records.

#include "InGameState.h"

#include "ListHelpers.h"
#include "PracticeTables.h"
#include "SkillTable.h"

LearnedSkillEntry* InGameState::FindLearnedSkill(uint16_t skillId)
{
    const int32_t index = findIndex(learnedSkills, [&](const LearnedSkillEntry& entry) {
        return entry.skill && entry.skill->guid == skillId;
    });
    return index >= 0 ? &learnedSkills[index] : nullptr;
}

const LearnedSkillEntry* InGameState::FindLearnedSkill(uint16_t skillId) const
{
    return const_cast<InGameState*>(this)->FindLearnedSkill(skillId);
}

int32_t FindPracticeEntry(const KArray<PracticeRef>& entries, uint16_t id)
{
    return findIndex(entries, [&](const PracticeRef& entry) { return entry.record && uint16_t(entry.record->guid) == id; });
}
