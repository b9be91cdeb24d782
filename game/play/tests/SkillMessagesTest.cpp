// The skill and practice messages: learned skills, cooldowns and the
// practice book by case table; the casting of units in view with units in a
// level.

#include "SkillTesting.h"

#include "KProjectile.h"

using loopback::BodyWriter;

namespace {

// The table rows the cases read, made once and kept for the run (the skill
// table keeps its rows until the program ends unless a test frees it).
void EnsureSkillRows()
{
    // Level 1 of 800 stands for the whole set. Without this check a second call would put the same
    // guids and levels into the table again.
    if (GetSkillInfo(800, 1))
        return;
    skillInfoByGuid.prepare();
    // Records are filed by guid alone, so both levels of 800 lie under one key and GetSkillInfo
    // tells them apart by level. The fixed 7, 2 and 1.5 are what the 1221 case expects back in the
    // cur fields, which are not set here.
    auto row = [](int32_t guid, int32_t level, int32_t kind, int32_t points, bool passive = false) {
        auto* skill = NewRecord<SkillInfo>();
        skill->guid = guid;
        skill->level = level;
        skill->skillType = kind;
        skill->need_featurePoint = points;
        skill->is_passive = passive;
        skill->dist = 7;
        skill->cool_down = 2;
        skill->prepare_time = 1.5f;
        skillInfoByGuid.put(guid, skill);
    };
    // The points differ from level to level, so a sum shows which levels were counted: 800 gives 2
    // for level 1 and 2 + 5 = 7 up to level 2, 801 gives 1 and 1 + 3 = 4.
    row(800, 1, ESKT_Talent1, 2);
    row(800, 2, ESKT_Talent1, 5);
    row(801, 1, ESKT_Talent3, 1);
    row(801, 2, ESKT_Talent3, 3);
    row(802, 1, ESKT_Normal, 0);
    row(803, 1, ESKT_Normal, 0, true);
}

void EnsurePracticeRows()
{
    // The two tables are checked one by one, so each gets its rows even when the other is already
    // filled.
    if (!GetPraticeGutInfo(3, 1)) {
        PraticeGutLists.prepare();
        for (int32_t level : { 1, 2 }) {
            auto* record = NewRecord<PraticeGutInfo>();
            record->guid = 3;
            record->level = level;
            PraticeGutLists.put(3, record);
        }
    }
    // Entries already in the list keep the level an earlier case gave them, as this call does not
    // set them back to 0. Entering play does, which the last test here relies on.
    if (PraticeLevelList.IsEmpty()) {
        PraticeLevelList.Push(PraticeLevel { 1, 0 });
        PraticeLevelList.Push(PraticeLevel { 2, 0 });
    }
}

// Puts skills straight into the learned list with no message handled, so no talent points are
// counted and no event is raised. A pair without a row in the table would go in as a null skill.
void Learned(InGameState& play, std::initializer_list<std::pair<int32_t, int32_t>> skills)
{
    EnsureSkillRows();
    for (auto [guid, level] : skills)
        play.learnedSkills.Push(LearnedSkillEntry { GetSkillInfo(guid, level) });
}

// The times 1 and 2 differ from the 10 and 6 that the 810 cases send, so a check there cannot pass
// on an entry that was left as it was.
void Cooling(InGameState& play, std::initializer_list<uint32_t> types)
{
    for (uint32_t type : types)
        play.skillCooldowns.Push(SkillCooldownEntry { type, 1, 2 });
}

// A result of -1 means the list has no entry for the guid. That differs from an entry at level 0,
// which is what entering play leaves behind.
int32_t PracticeLevelOf(int32_t guid)
{
    for (const PraticeLevel& entry : PraticeLevelList) {
        if (entry.guid == guid)
            return entry.level;
    }
    return -1;
}

class SkillMessages : public PlayStateFixture { };

// Adds the player's own unit and a set clock to the level, so that casts can be checked on units
// and not just on the play state.
class SkillCasting : public SkillFixture {
protected:
    void SetUp() override
    {
        SkillFixture::SetUp();
        EnterWithOwnUnit(kOwnId);
        // A fixed clock lets the start of a preparation be compared exactly: prepStartTime must
        // come out as 12.5.
        services.runningTime = 12.5f;
    }
    // Counts the projectiles within 50 of the point; other actors found there fail the cast and
    // add 0. Callers compare the result with a count taken earlier, not with a fixed number.
    int32_t ProjectilesNear(const KVector& at)
    {
        KArray<KActor*> found;
        level->GetActorsInSphere(at, 50, nullptr, nullptr, &found);
        int32_t count = 0;
        for (KActor* actor : found)
            count += Cast<KProjectile>(actor) != nullptr;
        return count;
    }
};

} // namespace

// A row gives a name, the message and the events expected in order, then where needed a check of
// the state and a setup. The setup stands last but has to run before the message is handled, since
// the checks compare against what it prepared.
const std::vector<HandlerCase>& SkillCases()
{
    using Play = const InGameState;
    static const std::vector<HandlerCase> cases = {
        { "424 a refused cast ends the shared cooldown", BodyWriter(424).u16(7).u8(16).u32(3),
          { "178 (int 7, int 16, int 3)", "183 ()" },
          [](Play& play) { EXPECT_EQ(play.sharedSkillCooldown, 0); },
          [](InGameState& play) { play.sharedSkillCooldown = 2; } },
        { "773 a failed level-up", BodyWriter(773).u8(4), { "195 (int 4)" } },
        { "1221 the skill list", BodyWriter(1221).u8(3).u16(800).u8(1).u16(801).u8(2).u16(999).u8(1), {},
          [](Play& play) {
              // A skill without a table row still takes its place in the list, so three ids give
              // three entries.
              ASSERT_EQ(play.learnedSkills.Count(), 3);
              EXPECT_EQ(play.learnedSkills[0].skill, GetSkillInfo(800, 1));
              EXPECT_EQ(play.learnedSkills[1].skill, GetSkillInfo(801, 2));
              EXPECT_EQ(play.learnedSkills[2].skill, nullptr) << "a skill the table lacks";
              // The list adds to the counters and does not restart them: the setup left 1 here and
              // 800 at level 1 adds 2. Counter 0 goes with ESKT_Talent1 and counter 2 with
              // ESKT_Talent3, where 801 at level 2 brings the points of both its levels.
              EXPECT_EQ(play.skillPointValues[0], 2u + 1u);
              EXPECT_EQ(play.skillPointValues[2], 1u + 3u);
              // The cooldown of type 4 from the setup is dropped by the new list, and without an
              // event.
              EXPECT_TRUE(play.skillCooldowns.IsEmpty());
              // The current values start out as the table's dist, cool_down and prepare_time.
              EXPECT_EQ(play.learnedSkills[0].skill->curDist, 7);
              EXPECT_EQ(play.learnedSkills[0].skill->curCoolDown, 2);
              EXPECT_EQ(play.learnedSkills[0].skill->curPrepareTime, 1.5f);
          },
          [](InGameState& play) {
              EnsureSkillRows();
              play.skillPointValues[0] = 1;
              Cooling(play, { 4 });
          } },
        { "1095 a new skill", BodyWriter(1095).u16(802).u8(1), { "193 (int 802, int 1)", "189 (int 802, int 1)" },
          [](Play& play) {
              ASSERT_EQ(play.learnedSkills.Count(), 2);
              // The new skill goes behind the ones already learned. The list of newly learned
              // skills holds the guid alone, without a level.
              EXPECT_EQ(play.learnedSkills[1].skill, GetSkillInfo(802, 1));
              ASSERT_EQ(play.firstLearnedSkills.Count(), 1);
              EXPECT_EQ(play.firstLearnedSkills[0], 802u);
          },
          [](InGameState& play) { Learned(play, { { 800, 1 } }); } },
        { "1095 a new skill already newly learned", BodyWriter(1095).u16(802).u8(1),
          { "193 (int 802, int 1)", "189 (int 802, int 1)" },
          [](Play& play) { EXPECT_EQ(play.firstLearnedSkills.Count(), 1); },
          [](InGameState& play) {
              EnsureSkillRows();
              // The skill is marked as newly learned but is not in the learned list, so the
              // message still takes the path of a new skill and raises both events. The mark must
              // not be doubled.
              play.firstLearnedSkills.Push(802);
          } },
        { "1095 a passive skill learned for the first time", BodyWriter(1095).u16(803).u8(1),
          { "193 (int 803, int 1)", "189 (int 803, int 1)" },
          [](Play& play) {
              // A passive skill is learned with the same events as others, but gets no mark as
              // newly learned.
              EXPECT_EQ(play.learnedSkills.Count(), 1);
              EXPECT_TRUE(play.firstLearnedSkills.IsEmpty());
          },
          [](InGameState&) { EnsureSkillRows(); } },
        { "1095 a new talent skill counts all its levels", BodyWriter(1095).u16(801).u8(2),
          { "193 (int 801, int 2)", "189 (int 801, int 2)" },
          [](Play& play) { EXPECT_EQ(play.skillPointValues[2], 4u); }, [](InGameState&) { EnsureSkillRows(); } },
        { "1095 a learned skill's next level", BodyWriter(1095).u16(800).u8(2), { "189 (int 800, int 2)" },
          [](Play& play) {
              ASSERT_EQ(play.learnedSkills.Count(), 1);
              // The next level replaces the entry where it stands, so the count stays 1. Event
              // 193, which a new skill raises, is absent here.
              EXPECT_EQ(play.learnedSkills[0].skill, GetSkillInfo(800, 2));
              EXPECT_EQ(play.learnedSkills[0].lastCode, CR_TargetIsNull) << "no player";
              // Only the 5 points of level 2 are added to the 10 from the setup, as level 1 was
              // learned before. A skill that is new at level 2, like 801 above, counts both
              // levels.
              EXPECT_EQ(play.skillPointValues[0], 10u + 5u);
          },
          [](InGameState& play) {
              Learned(play, { { 800, 1 } });
              play.skillPointValues[0] = 10;
          } },
        { "1095 a level the table lacks", BodyWriter(1095).u16(802).u8(9), {},
          [](Play& play) { EXPECT_TRUE(play.learnedSkills.IsEmpty()); }, [](InGameState&) { EnsureSkillRows(); } },
        { "109 removes every entry of the skill and level", BodyWriter(109).u16(800).u8(1),
          { "190 (int 800, int 1)", "190 (int 800, int 1)", "191 ()" },
          [](Play& play) {
              // Guid and level must both match. The two entries of 800 at level 1 go with one 190
              // apiece, 800 at level 2 stays, and the rest keep their order. Event 191 follows
              // once at the end.
              ASSERT_EQ(play.learnedSkills.Count(), 2);
              EXPECT_EQ(play.learnedSkills[0].skill, GetSkillInfo(801, 1));
              EXPECT_EQ(play.learnedSkills[1].skill, GetSkillInfo(800, 2));
              // The counters are set to 0 as a whole and not lowered by the removed skill's
              // points. The 3 in counter 1 belongs to no skill of this case and goes too.
              for (uint32_t counter : play.skillPointValues)
                  EXPECT_EQ(counter, 0u);
          },
          [](InGameState& play) {
              Learned(play, { { 800, 1 }, { 801, 1 }, { 800, 1 }, { 800, 2 } });
              play.skillPointValues[1] = 3;
          } },
        { "109 without a match still zeroes the points", BodyWriter(109).u16(802).u8(1), { "191 ()" },
          [](Play& play) {
              // Nothing is removed, so no 190 is raised, yet 191 still is.
              EXPECT_EQ(play.learnedSkills.Count(), 1);
              EXPECT_EQ(play.skillPointValues[2], 0u);
          },
          [](InGameState& play) {
              Learned(play, { { 801, 1 } });
              play.skillPointValues[2] = 6;
          } },
        { "810 a new cooldown", BodyWriter(810).u16(4).f32(10).f32(6), { "184 (int 4, float 10, float 6)" },
          [](Play& play) {
              ASSERT_EQ(play.skillCooldowns.Count(), 2);
              EXPECT_EQ(play.skillCooldowns[1].type, 4u);
              // The message carries the full length first and the remaining time second, 10 and
              // then 6, and event 184 passes them on in that order.
              EXPECT_EQ(play.skillCooldowns[1].remaining, 6);
              EXPECT_EQ(play.skillCooldowns[1].fullLength, 10);
          },
          [](InGameState& play) { Cooling(play, { 5 }); } },
        { "810 for a running type", BodyWriter(810).u16(4).f32(10).f32(6),
          { "186 (int 4)", "184 (int 4, float 10, float 6)" },
          [](Play& play) {
              // The running entry is updated in its place, ahead of type 5, so the count stays 2.
              // Event 186 ends the old cooldown before 184 announces the new one.
              ASSERT_EQ(play.skillCooldowns.Count(), 2);
              EXPECT_EQ(play.skillCooldowns[0].type, 4u);
              EXPECT_EQ(play.skillCooldowns[0].remaining, 6);
          },
          [](InGameState& play) { Cooling(play, { 4, 5 }); } },
        { "458 ends the listed types", BodyWriter(458).u8(2).u16(4).u16(9),
          { "185 (int 4, float 0)", "186 (int 4)", "185 (int 4, float 0)", "186 (int 4)" },
          [](Play& play) {
              // Both entries of type 4 are removed, each with a 185 at 0 followed by a 186. Type 9
              // is listed but not running, so it is passed over silently.
              ASSERT_EQ(play.skillCooldowns.Count(), 1);
              EXPECT_EQ(play.skillCooldowns[0].type, 5u);
          },
          [](InGameState& play) { Cooling(play, { 4, 5, 4 }); } },
        { "458 of a type not running", BodyWriter(458).u8(1).u16(9), {},
          [](Play& play) { EXPECT_EQ(play.skillCooldowns.Count(), 1); },
          [](InGameState& play) { Cooling(play, { 5 }); } },
        { "626 today's practice", BodyWriter(626).u16(5).u16(2), { "843 (int 5, int 2)" },
          [](Play& play) {
              EXPECT_EQ(play.practiceValues[0], 5);
              EXPECT_EQ(play.practiceValues[1], 2);
          } },
        { "1291 a practice answer", BodyWriter(1291).u8(1), { "844 (int 1)" } },
        { "774 a practice answer", BodyWriter(774).u8(2), { "846 (int 2)" } },
        { "1136 the practice book",
          BodyWriter(1136).u16(7).u16(3).u16(2).u16(2).u8(4).u8(2).u16(3).u8(1).u16(3).u8(2).u16(1).u8(6).u8(1).u16(3)
              .u8(9),
          { "842 ()" },
          [](Play& play) {
              // After the values 7 and 3 comes a count of two groups. The first is id 2 at level 4
              // with two sub entries, 3 at level 1 and 3 at level 2; the second is id 1 at level 6
              // with one, 3 at level 9.
              EXPECT_EQ(play.practiceValues[0], 7);
              EXPECT_EQ(play.practiceValues[1], 3);
              EXPECT_TRUE(play.practiceSubIds.IsEmpty());
              ASSERT_EQ(play.practiceEntries.Count(), 1) << "the later level takes the sub id's place";
              // Level 9 of sub id 3 has no record, so it does not push out the level 2 found
              // before it.
              EXPECT_EQ(play.practiceEntries[0].record, GetPraticeGutInfo(3, 2));
              EXPECT_EQ(PracticeLevelOf(2), 4);
              EXPECT_EQ(PracticeLevelOf(1), 6);
          },
          [](InGameState& play) {
              EnsurePracticeRows();
              // The old sub id and the two old entries are there to show that the book replaces
              // what was held and does not add to it.
              play.practiceSubIds.Push(9);
              play.practiceEntries.Push(PracticeRef { GetPraticeGutInfo(3, 1) });
              play.practiceEntries.Push(PracticeRef { GetPraticeGutInfo(3, 1) });
          } },
        { "140 a practice level", BodyWriter(140).u16(2).u8(5).u16(3).u8(1).u16(9),
          { "845 (int 2, int 5, int 3, int 1)" },
          [](Play& play) {
              // The 9 at the message's end becomes the first value and is not part of event 845.
              // The second value keeps the 4 from the setup.
              EXPECT_EQ(play.practiceValues[0], 9);
              EXPECT_EQ(play.practiceValues[1], 4);
              ASSERT_EQ(play.practiceEntries.Count(), 1);
              // The entry of sub id 3 is replaced even though the new level 1 is lower than the 2
              // it held.
              EXPECT_EQ(play.practiceEntries[0].record, GetPraticeGutInfo(3, 1));
              EXPECT_EQ(PracticeLevelOf(2), 5);
          },
          [](InGameState& play) {
              EnsurePracticeRows();
              play.practiceValues[1] = 4;
              play.practiceEntries.Push(PracticeRef { GetPraticeGutInfo(3, 2) });
          } },
    };
    return cases;
}

TEST_F(SkillMessages, EveryCaseOfSkillsCooldownsAndPractice)
{
    for (const HandlerCase& row : SkillCases())
        Run(row);
}

TEST_F(SkillMessages, TheSkillListKeepsGrowingItsPointCounters)
{
    InGameState& play = GetInGameState();
    play.Enter();
    // The rows must exist before the list arrives, or the entry would hold no skill and count no
    // points.
    EnsureSkillRows();
    Dispatch(BodyWriter(1221).u8(1).u16(800).u8(1));
    Dispatch(BodyWriter(1221).u8(1).u16(800).u8(2));
    EXPECT_EQ(play.learnedSkills.Count(), 1);
    // The second list replaces the first, so one skill remains, but its points come on top: 2 for
    // level 1, then 2 + 5 for level 2, 9 in all.
    EXPECT_EQ(play.skillPointValues[0], 2u + 7u);
}

TEST_F(SkillCasting, APreparationBeginsAndEndsOnTheCaster)
{
    InGameState& play = GetInGameState();
    KUnit* npc = Spawn(70, 9);
    npc->SetInt(IDisplayID, 30);
    // The hold flag is what later makes the draw timer 5 for this skill and 3 for 821.
    AddSkill(820, 2).is_hold = true;
    AddSkill(821, 1);

    Dispatch(BodyWriter(609).u32(kOwnId).u16(820).u8(2).f32(1.25f));
    EXPECT_EQ(play.castingSkillId, 820);
    EXPECT_EQ(play.playerUnit->prepSkillId, 820);
    EXPECT_EQ(play.playerUnit->prepStartTime, 12.5f);
    EXPECT_EQ(play.playerUnit->prepTime, 1.25f);
    EXPECT_EQ(play.playerUnit->drawForSkill, 1);
    Dispatch(BodyWriter(609).u32(70).u16(821).u8(1).f32(2));
    EXPECT_EQ(play.castingSkillId, 820) << "another unit's preparation";
    EXPECT_EQ(npc->prepSkillId, 821);
    Dispatch(BodyWriter(609).u32(71).u16(821).u8(1).f32(2)); // not in view
    // Unit 71 was never spawned, so its message adds no third event.
    EXPECT_EQ(services.trace, (std::vector<std::string> { "179 (int 820, float 1.25, int 7)",
                                                          "179 (int 821, float 2, int 70)" }));

    // The held preparation ends: the tools stay out 3 seconds, a held
    // skill's 5.
    services.trace.clear();
    Dispatch(BodyWriter(344).u32(kOwnId).u16(820).u8(2));
    EXPECT_EQ(play.castingSkillId, 0);
    EXPECT_EQ(play.playerUnit->drawTimer, 5.0f);
    EXPECT_EQ(play.playerUnit->drawForSkill, 0);
    EXPECT_EQ(play.playerUnit->prepSkillId, 0);
    EXPECT_EQ(play.playerUnit->prepTime, 0);
    // The flag is set by hand, so the timer check below does not depend on what 609 did to this
    // unit.
    npc->drawForSkill = 1;
    Dispatch(BodyWriter(344).u32(70).u16(821).u8(1));
    EXPECT_EQ(npc->drawTimer, 3.0f);
    EXPECT_EQ(npc->prepSkillId, 0);
    // Without the record nothing more than stopping the preparation.
    npc->prepSkillId = 5;
    Dispatch(BodyWriter(344).u32(70).u16(829).u8(1));
    // The 5 is a mark no message sent. Finding it again shows that a skill without a record leaves
    // the unit's preparation fields alone, and no third 180 is raised.
    EXPECT_EQ(npc->prepSkillId, 5);
    EXPECT_EQ(services.trace, (std::vector<std::string> { "180 (int 7)", "180 (int 70)" }));
}

TEST_F(SkillCasting, ACastAtAUnitShowsItsEffects)
{
    KUnit* caster = Spawn(72, 9);
    KUnit* target = Spawn(73, 9);
    // The three skills differ in what they show: 830 has a projectile and a burst, 831 an effect
    // on the target alone, 832 an effect around the caster.
    SkillInfo& projectile = AddSkill(830);
    projectile.target = ST_SelUnit;
    projectile.cl_proj_eff = Particles("arrow");
    projectile.cl_exp_eff = Particles("burst");
    SkillInfo& explosion = AddSkill(831);
    explosion.target = ST_SelUnit;
    explosion.cl_exp_eff = Particles("flash");
    SkillInfo& self = AddSkill(832);
    self.target = ST_SelfRad;
    self.cl_exp_eff = Particles("ring");

    // A projectile skill at a target out of view: events, no projectile.
    const int32_t before = ProjectilesNear(caster->location);
    Dispatch(BodyWriter(625).u32(72).u32(99).u16(830).u8(1));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "180 (int 72)", "181 (int 72, int 830, int 1, int 99)" }));
    EXPECT_EQ(ProjectilesNear(caster->location), before);
    Dispatch(BodyWriter(625).u32(72).u32(73).u16(830).u8(1));
    EXPECT_EQ(ProjectilesNear(caster->location), before + 1);

    Dispatch(BodyWriter(625).u32(72).u32(73).u16(831).u8(1));
    // One child after both casts: the flash of 831 appears at once, while the burst of 830 is not
    // put on the target when its projectile sets off.
    ASSERT_EQ(target->children.Count(), 1);
    EXPECT_EQ(target->children[0]->geom, explosion.cl_exp_eff);
    EXPECT_EQ(Cast<KEffect>(target->children[0])->ending, 1);
    Dispatch(BodyWriter(625).u32(72).u32(73).u16(832).u8(1));
    // With ST_SelfRad the effect hangs on the caster, although the message names unit 73 as the
    // target.
    ASSERT_EQ(caster->children.Count(), 1);
    EXPECT_EQ(caster->children[0]->geom, self.cl_exp_eff);

    // No caster in view, or no record: nothing at all.
    services.trace.clear();
    Dispatch(BodyWriter(625).u32(98).u32(73).u16(830).u8(1));
    Dispatch(BodyWriter(625).u32(72).u32(73).u16(839).u8(1));
    Dispatch(BodyWriter(196).u32(72).f32(1).f32(2).f32(3).u16(839).u8(1));
    EXPECT_TRUE(services.trace.empty());

    // At a point: only the preparation's end, and a projectile toward it.
    Dispatch(BodyWriter(196).u32(72).f32(12).f32(10).f32(10).u16(830).u8(1));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "180 (int 72)" }));
    // The projectile of the earlier cast is still in the level, so the count is two above the
    // start.
    EXPECT_EQ(ProjectilesNear(caster->location), before + 2);
}

TEST_F(SkillCasting, TheSkillListMeetsTheFrameCheck)
{
    InGameState& play = GetInGameState();
    AddSkill(840).need_mp = 10;
    Dispatch(BodyWriter(1221).u8(1).u16(840).u8(1));
    // Events of the list message are dropped here, so the check below sees just those of
    // UpdateSkillValidity.
    services.trace.clear();
    play.UpdateSkillValidity();
    EXPECT_EQ(services.trace, (std::vector<std::string> { "187 (int 840, int 13)" }));
    // Exactly the 10 that need_mp asks for is enough; code 13 came from having less.
    play.playerUnit->SetFloat(FMP, 10);
    services.trace.clear();
    play.UpdateSkillValidity();
    EXPECT_EQ(services.trace, (std::vector<std::string> { "188 (int 840)" }));
}

TEST_F(SkillMessages, EnteringPlayForgetsThePracticeLevelsAndClearsTheFlags)
{
    InGameState& play = GetInGameState();
    play.Enter();
    EnsurePracticeRows();
    Dispatch(BodyWriter(140).u16(2).u8(5).u16(3).u8(1).u16(9));
    ASSERT_EQ(PracticeLevelOf(2), 5);
    play.gafBits[3] = 8;
    // The first Enter sent messages as well, so they are cleared to count those of the second
    // alone.
    services.sent.clear();
    play.Enter();
    // The entry stays in the list with its level back at 0; a removed one would read -1.
    EXPECT_EQ(PracticeLevelOf(2), 0);
    EXPECT_EQ(play.gafBits[3], 0u);
    ASSERT_EQ(services.sent.size(), 8u);
    EXPECT_EQ(services.sent[7], loopback::Bytes(BodyWriter(20).u8(7).u32(0)));
}
