#pragma once
// The play state with units and small skill, item, profession and practice
// tables the test fills row by row; every table is freed afterwards.

#include "UnitViewTesting.h"

#include "ItemTable.h"
#include "PracticeTables.h"
#include "ProfessionTables.h"
#include "SkillTable.h"

#include <memory>

class SkillFixture : public UnitViewFixture {
protected:
    void TearDown() override
    {
        FreeSkillTable();
        FreeItemTable();
        FreeProTable();
        FreePraticeBase();
        FreePraticeGut();
        UnitViewFixture::TearDown();
    }
    // A skill table row of the guid at the level.
    static SkillInfo& AddSkill(int32_t guid, int32_t level = 1)
    {
        skillInfoByGuid.prepare();
        auto* skill = NewRecord<SkillInfo>();
        skill->guid = guid;
        skill->level = level;
        skillInfoByGuid.put(guid, skill);
        return *skill;
    }
    // An item table row whose use casts the skill.
    static ItemInfo& AddItem(int32_t guid, int32_t skill)
    {
        ItemInfoSlots.prepare();
        auto* item = NewRecord<ItemInfo>();
        item->guid = guid;
        item->skill = skill;
        ItemInfoSlots.put(guid, item);
        return *item;
    }
    static std::unique_ptr<ItemInstance> Item(uint16_t itemId, uint32_t instId = 0)
    {
        auto item = std::make_unique<ItemInstance>();
        item->itemId = itemId;
        item->instId = instId;
        return item;
    }
    // The skill learned at the level of its row.
    static void Learn(InGameState& play, int32_t guid, int32_t level = 1)
    {
        play.learnedSkills.Push(LearnedSkillEntry { GetSkillInfo(guid, level) });
    }
};
