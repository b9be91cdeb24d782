/*
 * Loads skill CSVs and checks the rows, the indexes built from them and the display objects they
 * name. Rows are held per guid in skillInfoByGuid; from them come the sorted skillGuids, the
 * entries per profession in professionSkills and the guids per profession in evilSkills. Action,
 * icon and effect cells are resolved by object name during the load, so a test must create its
 * objects first. The last part switches particle systems on and off per skill and remembers the
 * choice in hiddenSkillParticles.
 */
#include "SkillTable.h"

#include "EnumNameTable.h"
#include "KClass.h"
#include "KGeom.h"
#include "KObject.h"
#include "KParticleSys.h"
#include "KRelocatable.h"
#include "KStruct.h"
#include "KTexture.h"
#include "TableTestFolder.h"

#include <string>
#include <vector>

// The units' action class as the skill table sees it: registered under its
// name, with its "effects" list. The units themselves lie above the tables.
namespace {
struct ActionEffect {
    KGeom* effGeom { nullptr };
    KName boneName;
    float delayTime { 0 };
};
} // namespace
K_STRUCT_TYPE(ActionEffect);
K_RELOCATABLE(ActionEffect);

namespace {
class KUnitAction : public KObject {
    K_CLASS(KUnitAction, KObject)
public:
    KArray<ActionEffect> effects;
};

void DeclareActionEffect(KStruct& type)
{
    // The action type is local to this test, so the table code can reach these members only by
    // their registered names. The strings must be the ones it looks up; renaming just the C++
    // members would do no harm.
    KMemberList<ActionEffect>(type)
        .Add(&ActionEffect::effGeom, "effGeom")
        .Add(&ActionEffect::boneName, "boneName")
        .Add(&ActionEffect::delayTime, "delayTime");
}
void DeclareUnitAction(KStruct& type) { KMemberList<KUnitAction>(type).Add(&KUnitAction::effects, "effects"); }
} // namespace

K_IMPLEMENT_STRUCT(ActionEffect, DeclareActionEffect, ConstructInPlace<ActionEffect>, nullptr)
K_IMPLEMENT_CLASS(KUnitAction, "GAME", DeclareUnitAction)

namespace {

class SkillTable : public TableTest {
protected:
    // The classes are touched before FinishClassRegistry, so that they are part of the registry
    // when it is finished and objects of them can be created and found by name.
    void SetUp() override
    {
        TableTest::SetUp();
        KGeom::StaticClass();
        KParticleSys::StaticClass();
        KTexture::StaticClass();
        KUnitAction::StaticClass();
        FinishClassRegistry();
    }
    void FreeTables() override
    {
        FreeSkillTable();
        // Kept for the whole run in the game; a test starts from none.
        hiddenSkillParticles.Clear();
    }
    void Load(std::initializer_list<std::string> lines) { LoadSkillTable(Csv("skill", lines).c_str()); }

    // A null geometry is allowed and gives an effect with no object, which code walking the
    // effects has to step over.
    KUnitAction* MakeAction(const char* name, std::initializer_list<KGeom*> effects)
    {
        KUnitAction* action = MakeObject<KUnitAction>(name);
        for (KGeom* geom : effects) {
            ActionEffect effect;
            effect.effGeom = geom;
            action->effects.Push(effect);
        }
        return action;
    }
    // The display objects of one skill row: actions whose effects mix
    // particle systems with other geometry, an icon and three effects.
    struct Display {
        KGeom* spark;
        KParticleSys* smoke;
        KParticleSys* flame;
        KGeom* arrow;
        KParticleSys* blast;
        KParticleSys* glow;
        KTexture* icon;
        KUnitAction* begin;
        KUnitAction* prepare;
        KUnitAction* release;
    };
    static constexpr const char* kDisplayColumns =
        "guid,level,cl_start_action,cl_prep_action,cl_go_action,cl_icon,cl_proj_eff,cl_exp_eff,cl_act_eff";
    // Cells for the seven columns after guid and level, in the same order. The caller puts
    // something like "20,1," in front, and the names must match those that MakeDisplay gives its
    // objects.
    static constexpr const char* kDisplayCells =
        "none.SkillBegin,none.SkillPrepare,none.SkillRelease,none.SkillIcon,none.SkillArrow,none.SkillBlast,"
        "none.SkillSmoke";
    // Call it before Load: a cell naming an object that does not exist yet would give null. The
    // smoke system serves twice, as an effect of the prepare action and in the cl_act_eff cell, so
    // its references add up from both paths.
    Display MakeDisplay()
    {
        Display made {};
        made.spark = MakeObject<KGeom>("SkillSpark");
        made.smoke = MakeObject<KParticleSys>("SkillSmoke");
        made.flame = MakeObject<KParticleSys>("SkillFlame");
        made.arrow = MakeObject<KGeom>("SkillArrow");
        made.blast = MakeObject<KParticleSys>("SkillBlast");
        made.glow = MakeObject<KParticleSys>("SkillGlow");
        made.icon = MakeObject<KTexture>("SkillIcon");
        made.begin = MakeAction("SkillBegin", { made.glow });
        made.prepare = MakeAction("SkillPrepare", { made.smoke, nullptr, made.spark });
        made.release = MakeAction("SkillRelease", { made.flame });
        return made;
    }
};

TEST_F(SkillTable, LookupsByGuidAndLevel)
{
    Load({ "guid,level,need_featurePoint,cl_name",
           "7,1,10,first",
           "7,1,20,twin",
           "7,0,5,zero",
           "7,2,40,two",
           "65536,1,1,above",
           "-1,1,1,below",
           "3,1,1,three" });
    // A guid is not wrapped: 65536 must not find slot 0, nor -1 slot 65535. Only the level is
    // reduced, as the checks with 256 and 257 show.
    EXPECT_EQ(GetSkillInfo(65536, 1), nullptr);
    EXPECT_EQ(GetSkillInfo(-1, 1), nullptr);
    EXPECT_EQ(GetSkillInfo(7, 3), nullptr);
    ASSERT_NE(GetSkillInfo(7, 1), nullptr);
    // Of two equal rows the first is found; the level counts mod 256.
    EXPECT_STREQ(GetSkillInfo(7, 1)->cl_name.Text(), "first");
    EXPECT_EQ(GetSkillInfo(7, 257), GetSkillInfo(7, 1));
    EXPECT_STREQ(GetSkillInfo(7, 256)->cl_name.Text(), "zero");
    // The feature points count every row of levels 0..n, both twins.
    EXPECT_EQ(SumSkillFeaturePoints(7, 1), 35);
    EXPECT_EQ(SumSkillFeaturePoints(7, 0), 5);
    // Levels beyond the last row add nothing: 5 + 10 + 20 + 40 = 75.
    EXPECT_EQ(SumSkillFeaturePoints(7, 9), 75);
    // The level is not reduced mod 256 here; -1 read as 255 would give 75.
    EXPECT_EQ(SumSkillFeaturePoints(7, -1), 0);
    EXPECT_EQ(SumSkillFeaturePoints(65536, 9), 0);
    EXPECT_EQ(SumSkillFeaturePoints(-1, 9), 0);
    // Rows outside 0..65535 are skipped, from every index.
    EXPECT_EQ(ListValues(skillGuids), (std::vector<int32_t> { 3, 7 }));
    // The file has no professions column, so every row falls under profession 0. Skill 7 has four
    // rows but one entry, which makes two with skill 3.
    ASSERT_NE(professionSkills.Find(0), nullptr);
    EXPECT_EQ(professionSkills.Find(0)->Count(), 2);

    FreeSkillTable();
    EXPECT_EQ(GetSkillInfo(7, 1), nullptr);
    // Freeing drops the per-guid lists themselves, while a load from a missing file leaves them in
    // place but empty.
    EXPECT_EQ(skillInfoByGuid.at(0), nullptr);
    EXPECT_EQ(professionSkills.Count(), 0);
    EXPECT_TRUE(skillGuids.IsEmpty());
}

TEST_F(SkillTable, EveryColumnIntoItsField)
{
    // Neighbouring number columns hold different values, so a cell landing in the wrong field
    // shows up. Booleans are given as TRUE and true to cover both spellings. The double space in
    // can_attack must not count as an extra word.
    Load({ "guid,cl_name,cl_desc,level,need_featurePoint,skillType,featurePointMax,professions,need_lvl,"
           "need_second_lvl,need_sp,need_exp,need_tech_level,need_tech_guid,need_guild_contribute,need_item,"
           "need_skill_id,need_skill_lvl,need_evil,is_passive,is_magic,is_hold,threat,need_hp,need_mp,target,"
           "targetmax,dist,face_range,radius,prepare_time,can_move,cd_type,cool_down,sequence,skill_page,"
           "need_star_map_level,need_star_point,cl_proj_speed,can_attack,can_help",
           "12,\xBB\xF0\xC7\xF2,desc,4,2,ESKT_Talent2,9,3,10,11,12,13,14,15,16,17,18,19,20,TRUE,true,false,21,"
           "1.5,2.5,ESKT_Guild,5,30.5,6,7.5,1.25,true,8,12.5,22,23,24,25,40.5,ESKT_Guild NoSuchName  ESKT_Evil,",
           "13,,,1,,NoSuchKind" });
    const SkillInfo* skill = GetSkillInfo(12, 4);
    ASSERT_NE(skill, nullptr);
    EXPECT_STREQ(skill->cl_name.Text(), "\xBB\xF0\xC7\xF2");
    EXPECT_STREQ(skill->cl_desc.Text(), "desc");
    EXPECT_EQ(skill->need_featurePoint, 2);
    EXPECT_EQ(skill->skillType, ESKT_Talent2);
    EXPECT_EQ(skill->featurePointMax, 9);
    EXPECT_EQ(skill->professions, 3);
    EXPECT_EQ(std::vector<int32_t>({ skill->need_lvl, skill->need_second_lvl, skill->need_sp, skill->need_exp,
                                     skill->need_tech_level, skill->need_tech_guid, skill->need_guild_contribute,
                                     skill->need_item, skill->need_skill_id, skill->need_skill_lvl, skill->need_evil }),
              std::vector<int32_t>({ 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 }));
    // Read from "TRUE", the next from "true".
    EXPECT_TRUE(skill->is_passive);
    EXPECT_TRUE(skill->is_magic);
    EXPECT_FALSE(skill->is_hold);
    EXPECT_EQ(skill->threat, 21);
    EXPECT_EQ(skill->need_hp, 1.5f);
    EXPECT_EQ(skill->need_mp, 2.5f);
    EXPECT_EQ(skill->target, ESKT_Guild);
    EXPECT_EQ(skill->targetmax, 5);
    EXPECT_EQ(skill->face_range, 6);
    EXPECT_EQ(skill->radius, 7.5f);
    EXPECT_TRUE(skill->can_move);
    EXPECT_EQ(skill->cd_type, 8);
    EXPECT_EQ(std::vector<int32_t>({ skill->sequence, skill->skill_page, skill->need_star_map_level,
                                     skill->need_star_point }),
              std::vector<int32_t>({ 22, 23, 24, 25 }));
    EXPECT_EQ(skill->cl_proj_speed, 40.5f);
    // The effective values start at their base values.
    EXPECT_EQ(skill->dist, 30.5f);
    EXPECT_EQ(skill->curDist, 30.5f);
    EXPECT_EQ(skill->prepare_time, 1.25f);
    EXPECT_EQ(skill->curPrepareTime, 1.25f);
    EXPECT_EQ(skill->cool_down, 12.5f);
    EXPECT_EQ(skill->curCoolDown, 12.5f);
    for (float total : skill->modifierTotal)
        EXPECT_EQ(total, 0.0f);
    // One value per word, an unregistered name 0; an empty cell none.
    EXPECT_EQ(ListValues(skill->can_attack), (std::vector<int32_t> { ESKT_Guild, 0, ESKT_Evil }));
    EXPECT_TRUE(skill->can_help.IsEmpty());
    // The header has no display columns, so the pointers must be null and not left unset.
    EXPECT_EQ(skill->cl_icon, nullptr);
    EXPECT_EQ(skill->cl_start_action, nullptr);

    // This row stops after its sixth cell. Its unregistered kind name reads 0, and the empty name
    // cell gives an empty text rather than null.
    const SkillInfo* sparse = GetSkillInfo(13, 1);
    ASSERT_NE(sparse, nullptr);
    EXPECT_EQ(sparse->skillType, 0);
    EXPECT_STREQ(sparse->cl_name.Text(), "");
}

// The C++ names of the kinds and slots hold the values the scripts and tables see.
TEST_F(SkillTable, KindAndSlotNamesAgreeWithTheRegistry)
{
    EXPECT_EQ(FindEnumValue("ESKT_Talent1"), ESKT_Talent1);
    EXPECT_EQ(FindEnumValue("ESKT_Evil"), ESKT_Evil);
    EXPECT_EQ(FindEnumValue("ESKT_StarMapSkill"), ESKT_StarMapSkill);
    EXPECT_EQ(FindEnumValue("ESM_Distance"), ESM_Distance);
    EXPECT_EQ(FindEnumValue("ESM_CastTime"), ESM_CastTime);
    EXPECT_EQ(FindEnumValue("ESM_YinYang"), ESM_YinYang);
    EXPECT_EQ(FindEnumValue("ESM_Max"), ESM_Max);
}

TEST_F(SkillTable, ProfessionEntriesWithLevelRangeAndFirstRow)
{
    // The rows of skill 5 come in level order 3, 1, 2, so the level range cannot be taken from the
    // first or last row. Sequences are out of order too, which makes the sort visible.
    Load({ "guid,level,professions,sequence,cl_name",
           "5,3,2,50,three", "5,1,2,50,one", "5,2,2,50,two",
           "6,1,2,10,six", "7,4,2,30,seven",
           "5,9,4,1,elsewhere",
           "8,1,-3,0,negative" });
    const KArray<ProfessionSkillEntry>* two = professionSkills.Find(2);
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(two->Count(), 3);
    // Ordered by sequence: 10, 30, 50.
    EXPECT_EQ((*two)[0].info->guid, 6);
    EXPECT_EQ((*two)[1].info->guid, 7);
    const ProfessionSkillEntry& five = (*two)[2];
    EXPECT_EQ(five.minLevel, 1);
    EXPECT_EQ(five.maxLevel, 3);
    // The entry points to the first row in the file, level 3, not to the row of the lowest level.
    EXPECT_STREQ(five.info->cl_name.Text(), "three");
    // The same skill under another profession has an entry of its own.
    const KArray<ProfessionSkillEntry>* four = professionSkills.Find(4);
    ASSERT_TRUE(four && four->Count() == 1);
    // The level 9 row stands alone under profession 4 and must not stretch the 1 to 3 range of
    // profession 2.
    EXPECT_EQ((*four)[0].minLevel, 9);
    EXPECT_STREQ((*four)[0].info->cl_name.Text(), "elsewhere");
    // A negative profession is a key like any other in this index.
    ASSERT_NE(professionSkills.Find(-3), nullptr);
}

TEST_F(SkillTable, EvilSkillsOncePerRowAboveProfessionZero)
{
    Load({ "guid,level,professions,skillType",
           "9,1,5,ESKT_Evil", "9,2,5,ESKT_Evil", "9,3,5,ESKT_Evil",
           "4,1,5,ESKT_Normal",
           "10,1,0,ESKT_Evil", "11,1,-2,ESKT_Evil" });
    ASSERT_NE(evilSkills.Find(5), nullptr);
    // Three rows give three entries of guid 9; unlike the profession entries, these are not merged
    // per skill.
    EXPECT_EQ(ListValues(*evilSkills.Find(5)), (std::vector<int32_t> { 9, 9, 9 }));
    // Professions 0 and below get no evil list, but their skills still appear in professionSkills
    // and skillGuids.
    EXPECT_EQ(evilSkills.Find(0), nullptr);
    EXPECT_EQ(evilSkills.Find(-2), nullptr);
    ASSERT_NE(professionSkills.Find(0), nullptr);
    EXPECT_EQ((*professionSkills.Find(0))[0].info->guid, 10);
    EXPECT_EQ(ListValues(skillGuids), (std::vector<int32_t> { 4, 9, 10, 11 }));
}

// Sorting keeps to its exact steps, so equal keys end where they end.
TEST_F(SkillTable, SortRecordsLeavesEqualKeysInItsOwnOrder)
{
    struct Case {
        std::vector<int32_t> keys;
        std::vector<int32_t> order; // the input positions, as sorted
    };
    // The sort is not stable, and the expected orders fix where ties end. Keys 1, 1, 0, 1 give
    // positions 2, 1, 3, 0, where a stable sort would give 2, 0, 1, 3. Even ten equal keys change
    // places, so swapping in another sorting routine fails here although its result is sorted.
    const Case cases[] = {
        { {}, {} },
        { { 4 }, { 0 } },
        { { 5, 1, 3 }, { 1, 2, 0 } },
        { { 1, 1, 0, 1 }, { 2, 1, 3, 0 } },
        { { 2, 1, 2, 1, 2, 1, 2, 1, 2, 1 }, { 1, 9, 3, 7, 5, 6, 4, 8, 2, 0 } },
        { { 5, 5, 5, 5, 5, 5, 5, 5, 5, 5 }, { 1, 2, 3, 9, 0, 6, 7, 8, 4, 5 } },
        { { 1, 4, 4, 1, 2, 4, 3, 5, 4, 0, 4, 0, 3, 2, 4, 1, 1, 5, 3, 4,
            4, 3, 3, 5, 1, 1, 5, 1, 4, 3, 5, 0, 5, 0, 1, 4, 0, 2, 0, 2 },
          { 38, 31, 9, 33, 11, 36, 24, 0, 3, 34, 27, 15, 25, 16, 13, 4, 39, 37, 29, 12,
            21, 22, 18, 6, 14, 5, 8, 10, 19, 35, 2, 1, 28, 20, 30, 26, 23, 17, 7, 32 } },
    };
    for (const Case& c : cases) {
        // Sized once and not grown afterwards, because the entries keep pointers into this vector.
        std::vector<SkillInfo> rows(c.keys.size());
        std::vector<ProfessionSkillEntry> entries(c.keys.size());
        for (size_t i = 0; i < c.keys.size(); ++i) {
            rows[i].sequence = c.keys[i];
            // The guid carries the input position, so the order can be read back after the sort;
            // only sequence is the key.
            rows[i].guid = int32_t(i);
            entries[i].info = &rows[i];
        }
        // The first case passes a count of 0, where data() may be null.
        SortRecords(entries.data(), int32_t(entries.size()));
        std::vector<int32_t> order;
        for (const ProfessionSkillEntry& entry : entries)
            order.push_back(entry.info->guid);
        EXPECT_EQ(order, c.order) << c.keys.size() << " keys";
    }
}

TEST_F(SkillTable, DisplayObjectsAndOneForegroundReferencePerEffect)
{
    Display made = MakeDisplay();
    // Row 21 puts an existing object of the wrong class into almost every column, so the class
    // check is tested apart from the name lookup. Row 22 names the prepare action a second time,
    // for the reference counts below.
    Load({ kDisplayColumns, std::string("20,1,") + kDisplayCells,
           // Objects of another class, or not found, give null.
           "21,1,none.SkillSpark,none.SkillIcon,none.NoSuchAction,none.SkillArrow,none.SkillIcon,,none.SkillPrepare",
           "22,1,,none.SkillPrepare" });
    const SkillInfo* skill = GetSkillInfo(20, 1);
    ASSERT_NE(skill, nullptr);
    EXPECT_EQ(skill->cl_start_action, made.begin);
    EXPECT_EQ(skill->cl_prep_action, made.prepare);
    EXPECT_EQ(skill->cl_go_action, made.release);
    EXPECT_EQ(skill->cl_icon, made.icon);
    EXPECT_EQ(skill->cl_proj_eff, made.arrow);
    EXPECT_EQ(skill->cl_exp_eff, made.blast);
    EXPECT_EQ(skill->cl_act_eff, made.smoke);
    const SkillInfo* wrong = GetSkillInfo(21, 1);
    ASSERT_NE(wrong, nullptr);
    EXPECT_EQ(wrong->cl_start_action, nullptr);
    EXPECT_EQ(wrong->cl_prep_action, nullptr);
    EXPECT_EQ(wrong->cl_go_action, nullptr);
    EXPECT_EQ(wrong->cl_icon, nullptr);
    EXPECT_EQ(wrong->cl_proj_eff, nullptr);
    EXPECT_EQ(wrong->cl_act_eff, nullptr);
    // One reference per action effect and per effect cell that names it.
    EXPECT_EQ(made.glow->refCount, 1);
    // The prepare action in rows 20 and 22 gives two references and the cl_act_eff cell of row 20
    // the third. The wrong cells of row 21 add none.
    EXPECT_EQ(made.smoke->refCount, 3);
    // Only through the prepare action, once for each of the two rows that name it.
    EXPECT_EQ(made.spark->refCount, 2);
    EXPECT_EQ(made.flame->refCount, 1);
    EXPECT_EQ(made.arrow->refCount, 1);
    EXPECT_EQ(made.blast->refCount, 1);
    // Never given back.
    FreeSkillTable();
    EXPECT_EQ(made.smoke->refCount, 3);
}

TEST_F(SkillTable, ParticleChoiceTouchesOnlyTheParticleSystemsOfItsEffects)
{
    Display made = MakeDisplay();
    KParticleSys* act = MakeObject<KParticleSys>("SkillAct");
    Load({ kDisplayColumns, std::string("30,1,") + kDisplayCells, "30,2,,,,,,,none.SkillAct" });
    // 65566 must not wrap to 30. This call and the next two find no row, so they return false and,
    // as the count shows, record no choice.
    EXPECT_FALSE(SetSkillParticleHidden(65536 + 30, 1, true));
    EXPECT_FALSE(SetSkillParticleHidden(31, 1, true));
    EXPECT_FALSE(SetSkillParticleHidden(30, 3, true));
    EXPECT_EQ(hiddenSkillParticles.Count(), 0);

    // The start action's effects stay; so does the level-2 row's.
    EXPECT_TRUE(SetSkillParticleHidden(30, 1, true));
    // These come from the prepare and release actions and the cl_exp_eff and cl_act_eff cells. The
    // same walk meets a null effect and plain geometry, the spark and the arrow, and has to pass
    // over them.
    for (KParticleSys* hidden : { made.smoke, made.flame, made.blast })
        EXPECT_TRUE(hidden->isPHide);
    EXPECT_FALSE(made.glow->isPHide);
    EXPECT_FALSE(act->isPHide);
    // The choice is stored under the guid alone, without the level.
    EXPECT_EQ(hiddenSkillParticles.FindValue(30), 1);

    // The same choice again changes nothing, even at another level.
    made.smoke->isPHide = false;
    // Since level 1 already stored "hidden" for guid 30, the call for level 2 returns before the
    // walk: the flag cleared by hand stays clear and the level 2 effect is not touched.
    EXPECT_FALSE(SetSkillParticleHidden(30, 2, true));
    EXPECT_FALSE(made.smoke->isPHide);
    EXPECT_FALSE(act->isPHide);

    // Level 257 is reduced to 1, so this reaches the level 1 row again. The new choice differs
    // from the stored one, so the effects are walked.
    EXPECT_TRUE(SetSkillParticleHidden(30, 257, false));
    // Smoke is left out because its flag was already cleared by hand and would prove nothing.
    for (KParticleSys* shown : { made.flame, made.blast })
        EXPECT_FALSE(shown->isPHide);
    EXPECT_EQ(hiddenSkillParticles.FindValue(30), 0);
}

TEST_F(SkillTable, ShowingASkillNeverHiddenStillWalksItsEffects)
{
    KParticleSys* act = MakeObject<KParticleSys>("ShowAct");
    Load({ "guid,level,cl_act_eff", "40,1,none.ShowAct" });
    // Set directly on the object, so no choice is recorded for skill 40. A missing choice must not
    // be taken for "shown", or the first call would return early and leave the flag set.
    act->isPHide = true;
    EXPECT_TRUE(SetSkillParticleHidden(40, 1, false));
    EXPECT_FALSE(act->isPHide);
    // The first call recorded the choice, so the same one now returns false.
    EXPECT_FALSE(SetSkillParticleHidden(40, 1, false));
}

TEST_F(SkillTable, AMissingTableGivesEmptyListsAndIndexes)
{
    LoadSkillTable(folder.Path("absent").c_str());
    // Even without a file, each guid from 0 to 65535 gets its list, so at gives an empty list
    // inside the range and null only beyond it.
    ASSERT_NE(skillInfoByGuid.at(65535), nullptr);
    EXPECT_TRUE(skillInfoByGuid.at(0)->IsEmpty());
    EXPECT_EQ(skillInfoByGuid.at(65536), nullptr);
    EXPECT_EQ(professionSkills.Count(), 0);
    EXPECT_EQ(evilSkills.Count(), 0);
    EXPECT_TRUE(skillGuids.IsEmpty());
}

} // namespace
