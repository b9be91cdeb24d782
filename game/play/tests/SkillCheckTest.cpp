// The skill-use check, in its order of tests, and the validity of the
// learned skills.

#include "SkillTesting.h"

#include <functional>

namespace {

// The traces below show this id as "int 500", so they have to change along with it.
constexpr int32_t kSkill = 500;
constexpr uint32_t kTargetId = 60;

// Prepares a use that passes: the player at the origin with 100 mana, the target 3 away and a
// range of 5. Each test then breaks single conditions of it.
class SkillCheck : public SkillFixture {
protected:
    void SetUp() override
    {
        SkillFixture::SetUp();
        player = EnterWithOwnUnit(kOwnId);
        player->location = { 0, 0, 0 };
        player->SetFloat(FMP, 100);
        target = Spawn(kTargetId, 3);
        target->location = { 3, 0, 0 };
        skill = &AddSkill(kSkill);
        skill->target = ST_SelUnit;
        skill->curDist = 5;
        skill->can_move = true;
    }
    static void SetFlags(KUnit* unit, std::initializer_list<int32_t> bits)
    {
        // Takes bit positions and replaces the whole flag value, so flags set earlier are lost.
        // Positions 0 and 2, for instance, give 5.
        int32_t flags = 0;
        for (int32_t bit : bits)
            flags |= 1 << bit;
        unit->SetInt(IPStateFlags, flags);
    }

    KUnit* player { nullptr };
    KUnit* target { nullptr };
    SkillInfo* skill { nullptr };
};

// One deviation from the state that passes. The setup gets the play state, both units, the skill
// and the services, and changes only what its row is about.
struct CheckCase {
    const char* name;
    std::function<void(InGameState&, KUnit& player, KUnit& target, SkillInfo&, UnitMapServices&)> setup;
    int32_t code;
    // Stays 0 except for the skill being prepared, where the result also names that skill.
    int32_t extra { 0 };
};

} // namespace

TEST_F(SkillCheck, EachTestInItsOrder)
{
    using Play = InGameState;
    using Services = UnitMapServices;
    // Rows often come in pairs around one limit, one failing and one passing, so that the exact
    // comparison is pinned down.
    const CheckCase cases[] = {
        { "ready", [](Play&, KUnit&, KUnit&, SkillInfo&, Services&) {}, CR_Ok },
        { "a skill that cannot move, in mode 8",
          [](Play&, KUnit& p, KUnit&, SkillInfo& s, Services&) { s.can_move = false, p.physicMode = 8; },
          CR_IsMoving },
        { "a skill that can move, in mode 8", [](Play&, KUnit& p, KUnit&, SkillInfo&, Services&) { p.physicMode = 8; },
          CR_Ok },
        { "the shared cooldown runs", [](Play& g, KUnit&, KUnit&, SkillInfo&, Services&) { g.sharedSkillCooldown = 0.1f; },
          CR_TooFast },
        { "the skill being prepared",
          [](Play& g, KUnit&, KUnit&, SkillInfo&, Services&) { g.castingSkillId = kSkill; }, CR_InUse, kSkill },
        { "an evil skill short of evil",
          [](Play&, KUnit& p, KUnit&, SkillInfo& s, Services&) {
              // Evil is 4 of the 5 needed. The flag is set in this row and in the next, so the
              // amount alone decides.
              s.skillType = ESKT_Evil, s.need_evil = 5;
              p.SetInt(IEvil, 4);
              SetFlags(&p, { UPSF_Evil });
          },
          CR_NeedEvil },
        { "an evil skill with evil enough",
          [](Play&, KUnit& p, KUnit&, SkillInfo& s, Services&) {
              // An amount equal to the need is enough.
              s.skillType = ESKT_Evil, s.need_evil = 5;
              p.SetInt(IEvil, 5);
              SetFlags(&p, { UPSF_Evil });
          },
          CR_Ok },
        { "too little health", [](Play&, KUnit&, KUnit&, SkillInfo& s, Services&) { s.need_hp = 101; },
          CR_InsufficientHP },
        { "mana with the cost scale",
          [](Play&, KUnit& p, KUnit&, SkillInfo& s, Services&) {
              // A cost of 60 would fit into the 100 mana; it is the scale that pushes it beyond.
              s.need_mp = 60;
              p.SetFloat(FMPCostScale_C, 1);
          },
          CR_InsufficientMP },
        { "the catapult's health",
          [](Play&, KUnit& p, KUnit&, SkillInfo& s, Services&) {
              // With the catapult flag set, other values are measured. Only its mana is filled
              // here, so a need of 1 health already fails.
              s.need_hp = 1;
              SetFlags(&p, { UPSF_Catapult });
              p.SetFloat(FCatapultMP, 100);
          },
          CR_InsufficientHP },
        { "no target", [](Play& g, KUnit&, KUnit&, SkillInfo&, Services&) { g.targetUnit = nullptr; }, CR_TargetIsNull },
        { "an invalid target", [](Play&, KUnit&, KUnit& t, SkillInfo&, Services&) { SetFlags(&t, { UPSF_InvalidTarget }); },
          CR_TargetIsInvalid },
        { "a harming skill on a friend",
          [](Play&, KUnit&, KUnit&, SkillInfo& s, Services&) { s.threat = -1; }, CR_TargetIsInvalid },
        { "a helping skill on an enemy",
          [](Play&, KUnit&, KUnit&, SkillInfo& s, Services& v) { s.threat = 1, v.mayAttack = true; },
          CR_TargetIsInvalid },
        { "a skill without threat on an enemy",
          [](Play&, KUnit&, KUnit&, SkillInfo&, Services& v) { v.mayAttack = true; }, CR_Ok },
        { "the attack rate and a class the skill attacks",
          [](Play&, KUnit& p, KUnit& t, SkillInfo& s, Services& v) {
              // A rate of 0.6 rounds to 1, and then the class lists decide instead of the threat.
              // Class 4 makes this an attack, which the services do not permit, although threat 1
              // with help allowed would have passed.
              p.SetFloat(FAttackOrHealRate_C, 0.6f);
              t.SetInt(IClass, 4);
              s.can_attack.Push(4);
              s.threat = 1, v.mayHelp = true;
          },
          CR_TargetIsInvalid },
        { "the attack rate and a class the skill helps",
          [](Play&, KUnit& p, KUnit& t, SkillInfo& s, Services& v) {
              // The mirror image: the class list makes the skill a help, which is permitted, while
              // threat -1 alone would have asked for a target open to attack.
              p.SetFloat(FAttackOrHealRate_C, 0.6f);
              t.SetInt(IClass, 4);
              s.can_help.Push(4);
              s.threat = -1, v.mayHelp = true;
          },
          CR_Ok },
        { "an attack rate that rounds to 0 goes by threat",
          [](Play&, KUnit& p, KUnit& t, SkillInfo& s, Services&) {
              p.SetFloat(FAttackOrHealRate_C, 0.4f);
              t.SetInt(IClass, 4);
              s.can_help.Push(4);
              s.threat = -1;
          },
          CR_TargetIsInvalid },
        { "out of range", [](Play&, KUnit&, KUnit& t, SkillInfo&, Services&) { t.location = { 5.01f, 0, 0 }; },
          CR_OutOfRange },
        { "the radii widen the range",
          [](Play&, KUnit& p, KUnit& t, SkillInfo&, Services&) {
              // The distance of 7 equals the range of 5 plus both radii of 1, so the limit itself
              // still counts as in range.
              t.location = { 7, 0, 0 };
              t.SetFloat(FRadius, 1);
              p.SetFloat(FRadius, 1);
          },
          CR_Ok },
        { "a flying target above",
          [](Play&, KUnit& p, KUnit& t, SkillInfo&, Services&) {
              // The target is 10 straight up against a reach of 5 + 1 + 1 = 7. The height counts
              // because of the flying flag.
              t.location = { 0, 0, 10 };
              t.SetFloat(FRadius, 1);
              p.SetFloat(FRadius, 1);
              SetFlags(&t, { UPSF_FlyMount });
          },
          CR_OutOfRange },
        { "a target above, not flying, is measured flat",
          [](Play&, KUnit& p, KUnit& t, SkillInfo&, Services&) {
              // The same spot without the flag: only the flat distance is taken, which is 0 here.
              t.location = { 0, 0, 10 };
              t.SetFloat(FRadius, 1);
              p.SetFloat(FRadius, 1);
          },
          CR_Ok },
        { "no working range: the attack distance",
          [](Play&, KUnit& p, KUnit&, SkillInfo& s, Services&) {
              // A range of 0 falls back to the attack distance of 2.5, and the target stands at 3.
              s.curDist = 0;
              p.SetFloat(FPhyAttackDist_C, 2.5f);
          },
          CR_OutOfRange },
        { "the armed ground point too far",
          [](Play& g, KUnit&, KUnit&, SkillInfo& s, Services&) {
              // The point is about 5.66 away and the target unit only 3, so the failure shows that
              // the point is what gets measured.
              s.target = ST_SelLocRad;
              g.pendingGroundSkillId = kSkill;
              g.skillTargetPoint = { 4, 4, 0 };
          },
          CR_OutOfRange },
        { "a ground point not yet armed",
          [](Play& g, KUnit&, KUnit&, SkillInfo& s, Services&) {
              // The pending skill id is still 0, so the point 40 away is not looked at yet, and no
              // target is required either.
              s.target = ST_SelLocRad;
              g.skillTargetPoint = { 40, 0, 0 };
              g.targetUnit = nullptr;
          },
          CR_Ok },
        { "a target straight behind",
          [](Play& g, KUnit&, KUnit&, SkillInfo& s, Services&) {
              // A yaw of 32768 is a half turn, which puts the target exactly behind the player.
              // The permitted 32767 falls one short of that.
              s.face_range = 32767;
              g.moveSync.yaw = 32768;
          },
          CR_BadFacing },
        { "a target straight behind, any facing",
          [](Play& g, KUnit&, KUnit&, SkillInfo& s, Services&) {
              // One unit more covers the full half turn to either side, so the same position
              // passes.
              s.face_range = 32768;
              g.moveSync.yaw = 32768;
          },
          CR_Ok },
        { "no facing test", [](Play& g, KUnit&, KUnit&, SkillInfo&, Services&) { g.moveSync.yaw = 32768; }, CR_Ok },
        { "the player as target faces anyway",
          [](Play& g, KUnit& p, KUnit&, SkillInfo& s, Services&) {
              // A facing range of 1 would refuse nearly any other target at this yaw; the player
              // as target is exempt.
              s.face_range = 1;
              g.moveSync.yaw = 32768;
              g.targetUnit = &p;
          },
          CR_Ok },
        { "its cooldown group runs",
          [](Play& g, KUnit&, KUnit&, SkillInfo& s, Services&) {
              // The skill is held back because its group 9 matches the type of a running entry,
              // not because of its own id.
              s.cd_type = 9;
              g.skillCooldowns.Push(SkillCooldownEntry { 9, 1, 2 });
          },
          CR_Cooldown },
        { "a high profession: no target, no mana, only the cooldowns",
          [](Play& g, KUnit&, KUnit&, SkillInfo& s, Services&) {
              // A need of 1000 against 100 mana and the missing target are both ignored for
              // profession 101. The next row shows that the cooldown still applies.
              s.professions = 101, s.need_mp = 1000;
              g.targetUnit = nullptr;
          },
          CR_Ok },
        { "a high profession in its cooldown",
          [](Play& g, KUnit&, KUnit&, SkillInfo& s, Services&) {
              s.professions = 101, s.cd_type = 9;
              g.targetUnit = nullptr;
              g.skillCooldowns.Push(SkillCooldownEntry { 9, 1, 2 });
          },
          CR_Cooldown },
        { "no player", [](Play& g, KUnit&, KUnit&, SkillInfo& s, Services&) { s.professions = 101, g.playerUnit = nullptr; },
          CR_TargetIsNull },
    };
    InGameState& play = GetInGameState();
    for (const CheckCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The last row sets the play state's player to null, so the unit is kept here and put back
        // after each row.
        KUnit* own = player;
        // Freeing the table ends the life of the skill from the row before, so the pointer is
        // taken anew and the values of SetUp are repeated. This also drops the class lists that a
        // row filled.
        FreeSkillTable();
        skill = &AddSkill(kSkill);
        skill->target = ST_SelUnit;
        skill->curDist = 5;
        skill->can_move = true;
        // Undoes what earlier rows changed on the units. Evil, class and catapult mana are not
        // among it, so a new row that depends on those has to set them itself.
        for (KUnit* unit : { player, target }) {
            unit->SetInt(IPStateFlags, 0);
            for (int32_t property : { FRadius, FAttackOrHealRate_C, FMPCostScale_C, FPhyAttackDist_C })
                unit->SetFloat(property, 0);
            unit->physicMode = PPM_Walking;
        }
        target->location = { 3, 0, 0 };
        play.playerUnit = own;
        play.targetUnit = target;
        play.sharedSkillCooldown = 0;
        play.castingSkillId = 0;
        play.pendingGroundSkillId = 0;
        play.moveSync.yaw = 0;
        play.skillCooldowns.Empty();
        services.mayAttack = services.mayHelp = false;
        // Has to come after all the resets, or they would wipe out the row's deviation.
        row.setup(play, *player, *target, *skill, services);
        const SkillCheckResult result = play.CheckSkillUse(*skill);
        EXPECT_EQ(result.code, row.code);
        EXPECT_EQ(result.extra, row.extra);
        play.playerUnit = own;
    }
}

TEST_F(SkillCheck, OnlyHealthAndManaChangesRaiseValidityEvents)
{
    InGameState& play = GetInGameState();
    Learn(play, kSkill);
    // With target 0, the rows below turn on health, mana and the cooldown alone.
    skill->target = 0;
    struct Case {
        const char* name;
        // The code planted as the result of the previous update. The event depends on the step
        // from this code to the newly found one.
        int32_t lastCode;
        float needHp;
        float needMp;
        bool cooling;
        std::vector<std::string> trace;
        int32_t newCode;
    };
    // Codes 12 (health) and 13 (mana) are the ones that raise events. Arriving at one of them,
    // even from the other, raises 187 with the skill and the new code; leaving them for another
    // code raises 188 with the skill alone. No change means no event.
    const Case cases[] = {
        { "health to mana", CR_InsufficientHP, 0, 200, false, { "187 (int 500, int 13)" }, CR_InsufficientMP },
        { "ok to health", CR_Ok, 200, 0, false, { "187 (int 500, int 12)" }, CR_InsufficientHP },
        { "mana to health", CR_InsufficientMP, 200, 0, false, { "187 (int 500, int 12)" }, CR_InsufficientHP },
        { "mana to ok", CR_InsufficientMP, 0, 0, false, { "188 (int 500)" }, CR_Ok },
        { "health to a cooldown", CR_InsufficientHP, 0, 0, true, { "188 (int 500)" }, CR_Cooldown },
        { "mana stays", CR_InsufficientMP, 0, 200, false, {}, CR_InsufficientMP },
        { "cooldown to range, silently", CR_Cooldown, 0, 0, false, {}, CR_Ok },
    };
    // The group is the same for all rows, but it only blocks the skill in the row that pushes an
    // entry of type 3.
    skill->cd_type = 3;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        skill->need_hp = row.needHp;
        skill->need_mp = row.needMp;
        play.skillCooldowns.Empty();
        if (row.cooling)
            play.skillCooldowns.Push(SkillCooldownEntry { 3, 1, 1 });
        play.learnedSkills[0].lastCode = row.lastCode;
        // Cleared right before the update, so that the comparison covers this row's events and
        // nothing earlier.
        services.trace.clear();
        play.UpdateSkillValidity();
        EXPECT_EQ(services.trace, row.trace);
        // The new code is stored in silent rows too, as the next update compares against it.
        EXPECT_EQ(play.learnedSkills[0].lastCode, row.newCode);
    }
    // From 2 to 16: stored, nothing raised.
    skill->target = ST_SelUnit;
    // A range of 1 and a target 30 away force the range code, while health and mana are still free
    // of any need.
    skill->curDist = 1;
    play.targetUnit = target;
    target->location = { 30, 0, 0 };
    play.learnedSkills[0].lastCode = CR_Cooldown;
    play.skillCooldowns.Empty();
    services.trace.clear();
    play.UpdateSkillValidity();
    EXPECT_TRUE(services.trace.empty());
    EXPECT_EQ(play.learnedSkills[0].lastCode, CR_OutOfRange);
}

TEST_F(SkillCheck, TheFrameUpdatesValidityAndCountsCooldownsDown)
{
    InGameState& play = GetInGameState();
    Learn(play, kSkill);
    skill->target = 0;
    // 200 against 100 mana makes the skill invalid in this frame, which accounts for the 187 at
    // the end of the trace.
    skill->need_mp = 200;
    // The three timers cover the cases of a step of 0.5: one reaches exactly 0, one would drop to
    // -0.25, and one keeps 0.5. The first two stand side by side, so a loop that skipped an entry
    // after a removal would miss the second.
    play.skillCooldowns.Push(SkillCooldownEntry { 4, 0.5f, 1 });
    play.skillCooldowns.Push(SkillCooldownEntry { 5, 0.25f, 1 });
    play.skillCooldowns.Push(SkillCooldownEntry { 6, 1.0f, 1 });
    // Off a whole minute of engine time, so that no account time is told.
    services.runningTime = 0.5f;
    play.Tick(0.5f);
    // Each entry reports its remaining time and then, if finished, its end, before the next entry
    // is handled. The overshoot is reported as 0, not as a negative time. The validity event comes
    // after all the cooldowns.
    EXPECT_EQ(services.trace, (std::vector<std::string> { "185 (int 4, float 0)", "186 (int 4)", "185 (int 5, float 0)",
                                                          "186 (int 5)", "185 (int 6, float 0.5)",
                                                          "187 (int 500, int 13)" }));
    ASSERT_EQ(play.skillCooldowns.Count(), 1);
    EXPECT_EQ(play.skillCooldowns[0].type, 6u);
}
