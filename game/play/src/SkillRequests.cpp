// The skill requests: casting the player's, the pet-trainer set's and the
// items' skills with the arm-then-confirm use of ground-targeted skills and
// the shared cooldown, cancelling a cast, pet casts and learning skills.

#include "RequestKit.h"

#include "ItemTable.h"
#include "GuildTechnicTable.h"
#include "KUnit.h"
#include "ListHelpers.h"
#include "ProfessionTables.h"
#include "SkillTable.h"

namespace {

// Cast without any check, learned or not, and without the shared cooldown.
constexpr uint16_t kFreeCastSkillA = 50;
constexpr uint16_t kFreeCastSkillB = 200;
// The server's shared cooldown after a cast (GSF_GlobalSkillCooldown).
constexpr int32_t kGlobalSkillCooldownSetting = 217;
// Professions are looked up at most this deep, so a parent chain that loops
// cannot hang the client.
constexpr int32_t kMaxProfessionDepth = 64;

// This message carries only a point and no skill id, so it has to be followed by the cast it
// belongs to.
constexpr uint16_t kGroundPointMessage = 508;
constexpr uint16_t kCastMessage = 1168;
constexpr uint16_t kSelfCastMessage = 873;
constexpr uint16_t kUseItemMessage = 945;
// CLGE_PetSkillCastFailed's code while the pet's skill cools down.
constexpr int32_t kPetSkillCooling = 2;

// Must cover the same range as TalentCounter in the message handlers, which counts the points
// spent on these skills.
bool IsTalentSkill(const SkillInfo& skill)
{
    return skill.skillType >= ESKT_Talent1 && skill.skillType <= ESKT_Talent3;
}

// The codes a self-cast goes through with: the target does not matter.
bool SelfCastIgnores(int32_t code)
{
    switch (code) {
    case CR_Ok:
    case CR_TargetIsNull:
    case CR_TargetIsInvalid:
    case CR_TargetIsDead:
    case CR_OutOfRange:
    case CR_TooClose:
    case CR_BadFacing:
    case CR_Blocking: return true;
    default: return false;
    }
}

// The profession chain from the profession up allows the skill's level.
bool ProfessionsAllow(int32_t profession, int32_t skillId, int32_t level)
{
    // Walks from the profession to its parents until one lists the skill, and that nearest entry
    // decides alone. If it allows level 3 and level 4 is asked for, the answer is false, even if a
    // parent would allow more. A parent id of -1 ends the chain.
    for (int32_t depth = 0; depth < kMaxProfessionDepth; ++depth) {
        if (const KArray<ProfessionSkillEntry>* entries = professionSkills.Find(profession)) {
            for (const ProfessionSkillEntry& entry : *entries) {
                if (entry.info && entry.info->guid == skillId)
                    return entry.maxLevel >= level;
            }
        }
        profession = GetProParentId(profession);
        if (profession == -1)
            return false;
    }
    return false;
}

} // namespace

// True means the skill was only armed and the caller must send nothing yet. For skill 300 the
// first use stores 300 and returns true; the second finds it stored, clears it, sends the point
// and returns false so that the cast follows. Using another ground skill in between arms that one
// instead. Skills with other target types return false at once.
bool InGameState::ArmGroundSkill(const SkillInfo& skill, uint16_t skillId)
{
    if (skill.target != ST_SelLocRad)
        return false;
    if (pendingGroundSkillId != skillId) {
        pendingGroundSkillId = skillId;
        return true;
    }
    pendingGroundSkillId = 0;
    SendFields(kGroundPointMessage, Point { skillTargetPoint });
    return false;
}

// Runs on the client as soon as a cast is sent, without waiting for the server; ApplySkillRefusal
// sets the value back to 0 if the cast is refused.
void InGameState::StartSharedSkillCooldown()
{
    sharedSkillCooldown = CurrentPlayServices().ServerFloat(kGlobalSkillCooldownSetting);
    Raise(CLGE_SkillShareCooldown, sharedSkillCooldown);
}

void InGameState::CastSkill(const SkillInfo& skill, uint16_t skillId, uint16_t castMessage)
{
    if (ArmGroundSkill(skill, skillId))
        return;
    SendFields(castMessage, U16 { skillId });
    StartSharedSkillCooldown();
}

void InGameState::ForgetItemSkill()
{
    pendingGroundSkillId = 0;
    itemSkillSlot = 0;
    itemSkillMode = 0;
}

// The result tells whether the use was dealt with, not whether a cast was sent: a failed check
// raises CLGE_SkillCastFailed and still returns true, as does arming a ground skill. False means
// there was nothing to use, such as no living player, a skill not learned or a passive one.
bool InGameState::UseSkill(uint16_t skillId, bool direct)
{
    if (!LivingPlayer(*this))
        return false;
    if (skillId == kFreeCastSkillA || skillId == kFreeCastSkillB) {
        SendFields(kCastMessage, U16 { skillId });
        return true;
    }
    const LearnedSkillEntry* learned = FindLearnedSkill(skillId);
    // While an item's skill is armed, itemSkillMode is not 0 and the skill need not be learned. In
    // the normal case this test ensures that learned->skill can be dereferenced further down.
    if (itemSkillMode == 0 && (playerUnit->HasPStateFlag(UPSF_Catapult) || !learned || !learned->skill))
        return false;
    const SkillInfo* firstLevel = GetSkillInfo(skillId, 1);
    if (!firstLevel || firstLevel->is_passive)
        return false;
    // An item's skill is used at level 1, a learned one at the level the player has.
    const SkillInfo& skill = itemSkillMode == 0 ? *learned->skill : *firstLevel;
    const SkillCheckResult check = CheckSkillUse(skill);

    const PlayServices& services = CurrentPlayServices();
    // The setting makes every cast here a self-cast; the key does so only while held, and not for
    // a direct use.
    const bool selfCast = hotkeys.selfCast || (!direct && services.IsKeyDown(hotkeys.selfKey));
    if (selfCast ? !SelfCastIgnores(check.code) : check.code != CR_Ok) {
        Raise(CLGE_SkillCastFailed, skillId, check.code, check.extra);
        pendingGroundSkillId = 0;
        return true;
    }
    CastSkill(skill, skillId, selfCast ? kSelfCastMessage : kCastMessage);
    return true;
}

void InGameState::UsePTSkill(uint16_t skillId)
{
    if (!LivingPlayer(*this))
        return;
    const SkillInfo* skill = GetSkillInfo(skillId, 1);
    if (!skill)
        return;
    const SkillCheckResult check = CheckSkillUse(*skill);
    if (check.code != CR_Ok) {
        Raise(CLGE_SkillCastFailed, skillId, check.code, check.extra);
        pendingGroundSkillId = 0;
        return;
    }
    CastSkill(*skill, skillId, kCastMessage);
}

// Phase 1 marks the item, and phase 2 goes on only if that mark is still there. Later refusals
// mostly go through ForgetItemSkill, so that no armed state is left for an item that can no longer
// be used.
bool InGameState::UseItemSkill(uint16_t skillId, int32_t slot, int32_t phase)
{
    if (slot < 0 || slot >= kItemSlotCount)
        return false;
    ItemInstance* item = itemSlots[slot].get();
    if (phase == 1 && item) {
        item->marked = 1;
        Raise(CLGE_ItemBeginRef, slot);
    } else if (phase == 2) {
        if (!LivingPlayer(*this))
            return false;
        if (!item)
            Raise(CLGE_ItemInstError, slot);
        if (!item || !item->marked) {
            ForgetItemSkill();
            return false;
        }
    }

    const ItemInfo* info = item ? GetItemInfo(item->itemId) : nullptr;
    // The test for 0 keeps a skill id of 0 from matching an item that has no skill. Passing this
    // line also proves that item is not null, which the end of the method relies on.
    if (!info || info->skill == 0 || info->skill != skillId || sharedSkillCooldown > 0) {
        ForgetItemSkill();
        return false;
    }
    const SkillInfo* skill = GetSkillInfo(skillId, 1);
    if (!skill)
        return false;
    const SkillCheckResult check = CheckSkillUse(*skill);
    if (check.code != CR_Ok) {
        Raise(CLGE_SkillCastFailed, skillId, check.code, check.extra);
        ForgetItemSkill();
        return true;
    }
    // The budget is taken before the ground check, so arming costs a request as well. Without
    // budget the armed state is kept and the use can be tried again.
    if (!CurrentPlayServices().TakeRequestBudget())
        return false;
    if (skill->target == ST_SelLocRad) {
        // The first use only remembers skill and slot, and the mode set here lets UseSkill accept
        // a skill the player has not learned. The second use clears that state and sends the point
        // ahead of the cast.
        if (pendingGroundSkillId != skillId) {
            pendingGroundSkillId = skillId;
            itemSkillMode = kItemSkillGroundArmed;
            itemSkillSlot = uint8_t(slot);
            return true;
        }
        ForgetItemSkill();
        SendFields(kGroundPointMessage, Point { skillTargetPoint });
    }
    SendFields(kCastMessage, U16 { skillId });
    StartSharedSkillCooldown();
    SendFields(kUseItemMessage, U8 { slot });
    item->marked = 0;
    Raise(CLGE_ItemEndRef, slot);
    return true;
}

void InGameState::RequestSkillCancel()
{
    // The server is told only while a preparation of the player's is running. What is armed on the
    // client is dropped in either case, and castingSkillId is left for ApplySkillPrepEnd to clear.
    if (castingSkillId != 0)
        SendFields(241);
    pendingGroundSkillId = 0;
    if (itemSkillSlot < kItemSlotCount) {
        ItemInstance* item = itemSlots[itemSkillSlot].get();
        if (item && item->marked) {
            item->marked = 0;
            Raise(CLGE_ItemEndRef, itemSkillSlot);
        }
    }
    itemSkillSlot = 0;
    itemSkillMode = 0;
}

void InGameState::RequestPetCastSkill(uint8_t petId, uint8_t skillIndex, uint8_t kind)
{
    if (!petCastArmed)
        return;
    const int32_t index = findIndex(pets, [&](const PetInfo& pet) { return pet.slotId == petId; });
    // The bounds are tested before the slot arrays are indexed. A pet not found, or an index or
    // kind out of range, skips the cooldown check and the request still goes out.
    if (index >= 0 && skillIndex < kPetSkillSlotCount && (kind == 0 || kind == 1)) {
        const PetInfo& pet = pets[index];
        const PetSkillSlot& slot = kind == 0 ? pet.skills[skillIndex] : pet.specialSkills[skillIndex];
        if (slot.cooldown > 0) {
            Raise(CLGE_PetSkillCastFailed, kPetSkillCooling, petId, skillIndex);
            return;
        }
    }
    SendFields(122, U8 { skillIndex }, U8 { petId }, U8 { kind });
    // One arming allows one request. A refusal for cooldown returns earlier and leaves the flag
    // set.
    petCastArmed = 0;
}

void InGameState::LearnSkill(uint16_t skillId)
{
    const KUnit* player = PresentPlayer(*this);
    if (!player)
        return;
    const LearnedSkillEntry* learned = FindLearnedSkill(skillId);
    // A skill not yet learned starts at level 1, one known at level 3 asks for 4. Past the last
    // level in the table no record is found and the method returns quietly.
    const int32_t nextLevel = learned && learned->skill ? learned->skill->level + 1 : 1;
    const SkillInfo* skill = GetSkillInfo(skillId, nextLevel);
    if (!skill || player->GetInt(ILevel) < skill->need_lvl)
        return;
    const float exp = player->GetFloat(FExp);
    if (exp < float(skill->need_exp)) {
        Refuse(CLGE_NotEnoughExp);
        return;
    }
    const bool guildSkill = skill->skillType == ESKT_Guild;
    if (guildSkill) {
        if (player->GetInt(IGuildGUID) == 0) {
            Refuse(CLGE_GuildIsNull);
            return;
        }
        const int32_t technic = skill->need_tech_guid;
        // A technic id outside the range sets no requirement, and the range test runs before the
        // level lookup. The level 1 record is fetched only for its name in the message.
        if (technic >= 0 && technic < kGuildTechnicCount && GetGuildTechnicLevel(technic) < skill->need_tech_level) {
            if (const GuildTechnicInfo* info = GetGuildTechnicInfo(technic, 1))
                Raise(CLGE_GSkillLearnNeedGTech, info->cl_name, skill->need_tech_level);
            return;
        }
        if (player->GetInt(IGuildMoney) < skill->need_guild_contribute) {
            Refuse(CLGE_GuildTechnicNeedMoreCrt);
            return;
        }
    }
    if (IsTalentSkill(*skill) && player->GetInt(IFeaturePoint) < skill->need_featurePoint) {
        Refuse(CLGE_NotEnoughFFoint);
        return;
    }
    if (exp < float(skill->need_exp))
        return;
    // The needed skill counts only if the table has a record for it, so an id and level without
    // one mean no requirement.
    if (GetSkillInfo(skill->need_skill_id, skill->need_skill_lvl)) {
        const LearnedSkillEntry* needed = FindLearnedSkill(uint16_t(skill->need_skill_id));
        if (!needed || !needed->skill || needed->skill->level < skill->need_skill_lvl)
            return;
    }
    // Guild skills are looked up under profession 0, whatever the player's own is.
    if (!ProfessionsAllow(guildSkill ? 0 : player->GetInt(IProfession), skillId, nextLevel))
        return;
    if (guildSkill)
        SendToServiceNpc(*this, NPCGuildSkill, 700, U16 { skillId });
    else
        SendFields(1305, U16 { skillId });
}

void InGameState::RequestGuildTechnicLearn(uint16_t technicId)
{
    SendFields(736, U16 { technicId });
}
