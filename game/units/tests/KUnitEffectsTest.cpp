// Effect markers on a unit: loot, VIP, quest marks and the talisman.
#include "KProjectile.h"
#include "KUnit.h"
#include "UnitLookTesting.h"

#include <gtest/gtest.h>

namespace {

// Gives every marker a geometry of its own, so that comparing an effect's geometry tells which
// marker was chosen. Effects are attached as children of the unit, which lets the tests count
// children to see whether one was really removed.
class UnitEffectsTest : public UnitLookTest {
protected:
    void SetUp() override
    {
        UnitLookTest::SetUp();
        UnitEnvironment& env = GetUnitEnvironment();
        env.lootEffect = Geom<KParticleSys>("loot");
        env.vipEffect = Geom<KParticleSys>("vip");
        env.questGiverEffect = Geom<KParticleSys>("giver");
        env.questInvGiverEffect = Geom<KParticleSys>("invGiver");
        env.questRewardEffect = Geom<KParticleSys>("reward");
        env.questInvRewardEffect = Geom<KParticleSys>("invReward");
        env.questDirectEffect = Geom<KParticleSys>("direct");
        firstLevel = Geom<KParticleSys>("talisman1");
        secondLevel = Geom<KParticleSys>("talisman2");
        // Talisman type 5 has levels 1 and 2 with particles and 3 without.
        env.findTalismanParticle = [this](int32_t type, int32_t talismanLevel) {
            // An unknown type returns the default value, which is a different answer from a known
            // type whose level has no geometry.
            if (type != 5)
                return TalismanParticle {};
            return TalismanParticle { true, talismanLevel == 1 ? firstLevel : (talismanLevel == 2 ? secondLevel : nullptr) };
        };
    }

    // An effect shown on the unit: a KEffect attached to it with geom.
    void ExpectShown(KActor* effect, KGeom* geom)
    {
        // Ends the helper before the null pointer would be used in the checks below.
        ASSERT_NE(effect, nullptr);
        EXPECT_NE(Cast<KEffect>(effect), nullptr);
        EXPECT_EQ(effect->parent, unit);
        EXPECT_EQ(effect->geom, geom);
    }

    KGeom* firstLevel { nullptr };
    KGeom* secondLevel { nullptr };
};

TEST_F(UnitEffectsTest, ALootMarkerWithoutItemsEndsGracefullyAndTheNextOneIsFresh)
{
    unit->SetLootEffect(0);
    EXPECT_EQ(unit->lootEffectActor, nullptr);

    unit->SetLootEffect(2);
    ExpectShown(unit->lootEffectActor, GetUnitEnvironment().lootEffect);
    EXPECT_EQ(unit->rootAttachFallback, 0);
    KActor* first = unit->lootEffectActor;
    // The count only matters as zero or more than zero: going from 2 to 1 keeps the same actor.
    unit->SetLootEffect(1);
    EXPECT_EQ(unit->lootEffectActor, first);

    // The unit forgets the actor at once, but the actor stays attached with ending set so its
    // particles can fade out. A new marker may therefore exist beside the old one, and the ending
    // actor must not be taken up again.
    unit->SetLootEffect(0);
    EXPECT_EQ(unit->lootEffectActor, nullptr);
    EXPECT_EQ(Cast<KEffect>(first)->ending, 1);
    EXPECT_EQ(first->parent, unit) << "it removes itself once its particles are done";
    unit->SetLootEffect(3);
    EXPECT_NE(unit->lootEffectActor, first);
    ExpectShown(unit->lootEffectActor, GetUnitEnvironment().lootEffect);
}

TEST_F(UnitEffectsTest, TheVipMarkerShowsAndGoes)
{
    unit->SetVipEffect(true);
    ExpectShown(unit->vipEffectActor, GetUnitEnvironment().vipEffect);
    KActor* shown = unit->vipEffectActor;
    unit->SetVipEffect(true);
    EXPECT_EQ(unit->vipEffectActor, shown);
    // Unlike the loot marker this one goes immediately, leaving no child behind.
    unit->SetVipEffect(false);
    EXPECT_EQ(unit->vipEffectActor, nullptr);
    EXPECT_EQ(unit->children.Count(), 0);
    // Hiding a marker that is not there must do nothing.
    unit->SetVipEffect(false);
}

TEST_F(UnitEffectsTest, TheQuestMarkFollowsGiverAndValidityAndRebuildsOnlyOnRestart)
{
    const UnitEnvironment& env = GetUnitEnvironment();
    struct Case {
        bool giver;
        bool valid;
        KGeom* geom;
    };
    // giver chooses between the giver and reward marks, valid between the plain and "Inv" form of
    // each. A change of geometry is enough to swap the mark without a restart.
    const Case cases[] = {
        { true, true, env.questGiverEffect },
        { true, false, env.questInvGiverEffect },
        { false, true, env.questRewardEffect },
        { false, false, env.questInvRewardEffect },
    };
    for (const Case& c : cases) {
        unit->ShowQuestEffect(true, c.giver, c.valid, false);
        ExpectShown(unit->questMarkActor, c.geom);
    }
    EXPECT_EQ(unit->questDirectActor, nullptr);

    // Mark the shown instance: the same geometry without restart keeps it.
    KActor* mark = unit->questMarkActor;
    ASSERT_NE(mark->geomInstance, nullptr);
    // Used as a tag: a rebuilt instance would have the mark as its owner again, so finding the
    // unit here proves the instance was kept.
    mark->geomInstance->owner = unit;
    unit->ShowQuestEffect(true, false, false, false);
    EXPECT_EQ(mark->geomInstance->owner, unit);
    // A restart rebuilds the geometry instance and keeps the actor.
    unit->ShowQuestEffect(true, false, false, true);
    EXPECT_EQ(unit->questMarkActor, mark);
    EXPECT_EQ(mark->geomInstance->owner, mark);
}

TEST_F(UnitEffectsTest, TheDirectMarkAppearsOnlyInTheHeavenlyPalaceAndStaysUntilHidden)
{
    UnitEnvironment& env = GetUnitEnvironment();
    env.inTianGong = true;
    unit->ShowQuestEffect(true, true, true, false);
    EXPECT_EQ(unit->questDirectActor, nullptr) << "outside the play state";

    // The direct mark needs both conditions, being in the palace and the play state being current.
    env.playStateCurrent = true;
    unit->ShowQuestEffect(true, true, true, false);
    ExpectShown(unit->questDirectActor, env.questDirectEffect);
    KActor* direct = unit->questDirectActor;

    // Leaving the palace only stops new direct marks from being made. The one already shown stays
    // until the quest effect is hidden, which removes both marks.
    env.inTianGong = false;
    unit->ShowQuestEffect(true, false, true, false);
    EXPECT_EQ(unit->questDirectActor, direct);

    unit->ShowQuestEffect(false, false, false, false);
    EXPECT_EQ(unit->questMarkActor, nullptr);
    EXPECT_EQ(unit->questDirectActor, nullptr);
    EXPECT_EQ(unit->children.Count(), 0);
}

TEST_F(UnitEffectsTest, TheTalismanParticleIsReplacedByLevelAndRemovedForAnUnknownType)
{
    unit->SetTalismanEffect(5, 1);
    ExpectShown(unit->talismanEffectActor, firstLevel);

    // A level without a particle, or without a row, keeps the shown one.
    KActor* shown = unit->talismanEffectActor;
    // Type 5 is known but level 3 has null geometry, so there is nothing to swap in.
    unit->SetTalismanEffect(5, 3);
    EXPECT_EQ(unit->talismanEffectActor, shown);

    unit->SetTalismanEffect(5, 2);
    ExpectShown(unit->talismanEffectActor, secondLevel);
    // The level 1 effect was removed in the swap, so the two do not pile up.
    EXPECT_EQ(unit->children.Count(), 1);

    unit->SetTalismanEffect(0, 2);
    EXPECT_EQ(unit->talismanEffectActor, nullptr);
    EXPECT_EQ(unit->children.Count(), 0);

    // Without a talisman table every type is unknown.
    GetUnitEnvironment().findTalismanParticle = nullptr;
    // The lookup is empty now, so it has to be tested before it is called.
    unit->SetTalismanEffect(5, 1);
    EXPECT_EQ(unit->talismanEffectActor, nullptr);
}

} // namespace
