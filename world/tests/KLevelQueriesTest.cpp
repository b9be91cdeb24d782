// The level's swept tests and spatial queries: which actors and tiles take
// part, each once, and which hit LineCheckNearest chooses.
#include "KTerrainTile.h"
#include "WorldTestFixture.h"

#include <functional>
#include <vector>

// An actor whose swept test reports the hits it was given and counts calls.
class TScriptedActor : public KActor {
    K_CLASS(TScriptedActor, KActor)
public:
    // One reported hit: time is the fraction of the way from start to end, and the location is
    // worked out from it.
    struct Entry {
        float time;
        KVector normal;
    };
    // Ignores the real geometry and the extent, so a test decides exactly what the level has to
    // choose from. All entries go into one record whose times, locations and normals run in
    // parallel. Without entries it adds no record and returns false, but the call is still
    // counted.
    bool LineCheck(const KVector& start, const KVector& end, const KVector& extent, LineCheckResult* hits) override
    {
        ++checks;
        if (entries.empty())
            return false;
        // Inserting at the current count appends, so records that other actors have left in the
        // shared result stay in place.
        ActorHit& record = *hits->actorHits.InsertOne(hits->actorHits.Count());
        record.actor = this;
        for (const Entry& entry : entries) {
            record.times.Push(entry.time);
            record.locations.Push(LerpVector(start, end, entry.time));
            record.normals.Push(entry.normal);
        }
        return true;
    }
    std::vector<Entry> entries;
    int32_t checks { 0 };
};
K_IMPLEMENT_CLASS(TScriptedActor, "Zenthor", nullptr)

namespace {

// Skips nothing: finds actors that do not block too.
class KeepAll : public ActorFilter {
public:
    bool Skip(KActor*) override { return false; }
};

// Runs the queries against the fixture's level with scripted actors and optional flat ground, so
// that choosing a hit is tested apart from computing one.
class KLevelQueriesTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        TScriptedActor::StaticClass();
    }

    TScriptedActor* Scripted(KVector at, std::vector<TScriptedActor::Entry> entries)
    {
        TScriptedActor* actor = Spawn<TScriptedActor>(at);
        actor->entries = std::move(entries);
        // BlockingFilter skips actors that do not block, so without this flag most tests here
        // would not reach the script.
        actor->isBlock = true;
        return actor;
    }

    // Flat ground at height z under every sector: tiles of 10 cells.
    void UseGround(float z)
    {
        // Ten cells along a side need 11 * 11 = 121 vertices. The bounds are refreshed last, after
        // the heights they depend on are written.
        KTerrainInfo* info = Make<KTerrainInfo>("terrain", &levelPackage);
        info->tileNum = 10;
        level->terrainInfo = info;
        for (KTerrainSector* sector : level->sectors) {
            KTerrainTile& tile = sector->tile;
            tile.Setup(sector);
            tile.vertices.Resize(121);
            // Vertex heights are stored in units of the cell size, so the world height z is
            // divided by it.
            for (TerrainVertex& v : tile.vertices)
                v = { z / tile.cellSize, { 0, 0, 1 }, {}, 0 };
            tile.UpdateBounds();
        }
    }

    BlockingFilter blocking;
    KeepAll keepAll;
};

} // namespace

// A hit at or close to the start counts only if its normal faces against the motion, so an actor
// that touches a surface can still move away from it. Hits further along count whatever their
// normal.
TEST_F(KLevelQueriesTest, TheNearestHitMustBlockTheMotion)
{
    struct Case {
        const char* name;
        KVector start, end;
        std::vector<TScriptedActor::Entry> entries;
        float time;
        KVector normal;
    };
    // In the third case the hit at 0.005 is the earliest, but it lies next to the start and its
    // normal points down, along the motion, so it is passed over and 0.3 wins over 0.7. In the
    // last case the normal faces along the assumed upward motion as well, yet at 0.5 it is no
    // start hit and blocks.
    const Case cases[] = {
        { "a start hit facing the motion blocks", { 50, 50, 10 }, { 50, 50, 0 }, { { 0, { 0, 0, 1 } } }, 0,
          { 0, 0, 1 } },
        { "a start hit being left does not", { 50, 50, 10 }, { 50, 50, 0 }, { { 0, { 0, 0, -1 } } }, 1, {} },
        { "the earliest of several", { 50, 50, 10 }, { 50, 50, 0 },
          { { 0.7f, { 1, 0, 0 } }, { 0.3f, { 0, 1, 0 } }, { 0.005f, { 0, 0, -1 } } }, 0.3f, { 0, 1, 0 } },
        // Without length the motion is taken as up.
        { "no length: a surface facing down blocks", { 50, 50, 5 }, { 50, 50, 5 }, { { 0, { 0, 0, -1 } } }, 0,
          { 0, 0, -1 } },
        { "no length: one facing up does not", { 50, 50, 5 }, { 50, 50, 5 }, { { 0, { 0, 0, 1 } } }, 1, {} },
        { "no length: a later hit does", { 50, 50, 5 }, { 50, 50, 5 }, { { 0.5f, { 0, 0, 1 } } }, 0.5f,
          { 0, 0, 1 } },
    };
    for (const Case& c : cases) {
        TScriptedActor* actor = Scripted({ 50, 50, 5 }, c.entries);
        LineCheckResult hits;
        // A marker value that no case expects, to show whether the normal was written.
        hits.normal = { 9, 9, 9 };
        // The call returns true in every case, even when no hit is chosen, because hits were
        // reported. A caller has to look at time, which is then 1, to know that the way is free.
        ASSERT_TRUE(level->LineCheckNearest(c.start, c.end, { 0, 0, 0 }, nullptr, &blocking, &hits, false)) << c.name;
        EXPECT_FLOAT_EQ(hits.time, c.time) << c.name;
        if (c.time < 1) {
            EXPECT_EQ(hits.actor, actor) << c.name;
            ExpectNear(hits.normal, c.normal);
            ExpectNear(hits.location, LerpVector(c.start, c.end, c.time));
        } else {
            // Nothing chosen: the chosen fields are as they were.
            EXPECT_EQ(hits.actor, nullptr) << c.name;
            ExpectNear(hits.normal, { 9, 9, 9 });
        }
        // Each case needs its own actor to be the only one in the sweep, or hits from the case
        // before would compete.
        level->UnregisterActor(actor);
    }
}

// When nothing is reported at all, even time keeps its old value, unlike a result with hits of
// which none is chosen, where it becomes 1. This holds for a thin ray and for a box.
TEST_F(KLevelQueriesTest, NothingReportedLeavesTheResultAlone)
{
    LineCheckResult hits;
    hits.time = 0.25f;
    EXPECT_FALSE(level->LineCheckNearest({ 50, 50, 10 }, { 50, 50, 0 }, { 0, 0, 0 }, nullptr, &blocking, &hits,
                                         false));
    EXPECT_EQ(hits.time, 0.25f);
    EXPECT_FALSE(level->LineCheckNearest({ 50, 50, 10 }, { 50, 50, 0 }, { 1, 1, 1 }, nullptr, &blocking, &hits,
                                         false));
    EXPECT_EQ(hits.time, 0.25f);
}

TEST_F(KLevelQueriesTest, AnActorWinsOverTheTerrainAtTheSameTime)
{
    UseGround(0);
    // The ray from 10 down to -10 meets the ground halfway.
    TScriptedActor* actor = Scripted({ 55, 55, 0 }, { { 0.5f, { 0, 0, 1 } } });
    LineCheckResult hits;
    ASSERT_TRUE(level->LineCheckNearest({ 55, 55, 10 }, { 55, 55, -10 }, { 0, 0, 0 }, nullptr, &blocking, &hits,
                                        false));
    // The ground's hit is recorded although it loses; only the chosen fields name the actor.
    ASSERT_EQ(hits.terrainHits.Count(), 1);
    EXPECT_FLOAT_EQ(hits.terrainHits[0].times[0], 0.5f);
    EXPECT_EQ(hits.time, 0.5f);
    EXPECT_EQ(hits.actor, actor);
    EXPECT_EQ(hits.tile, nullptr);

    // A later actor hit loses to the ground.
    actor->entries = { { 0.6f, { 0, 0, 1 } } };
    // The result is reused, so the records and chosen fields of the first query have to go before
    // the second.
    hits.Clear();
    ASSERT_TRUE(level->LineCheckNearest({ 55, 55, 10 }, { 55, 55, -10 }, { 0, 0, 0 }, nullptr, &blocking, &hits,
                                        false));
    EXPECT_EQ(hits.time, 0.5f);
    EXPECT_EQ(hits.actor, nullptr);
    EXPECT_EQ(hits.tile, &level->GetSector(0, 0)->tile);
    ExpectNear(hits.location, { 55, 55, 0 });

    // Terrain only: the actor is not asked.
    hits.Clear();
    // The count is remembered because the two queries above have already asked this actor.
    const int32_t asked = actor->checks;
    EXPECT_TRUE(level->LineCheck({ 55, 55, 10 }, { 55, 55, -10 }, { 0, 0, 0 }, nullptr, &blocking, &hits, true));
    EXPECT_EQ(actor->checks, asked);
    EXPECT_TRUE(hits.actorHits.IsEmpty());
}

TEST_F(KLevelQueriesTest, ABoxSweepKeepsTheGroundsDirectHit)
{
    UseGround(0);
    LineCheckResult hits;
    ASSERT_TRUE(level->LineCheckNearest({ 35, 45, 50 }, { 35, 45, -50 }, { 5, 5, 5 }, nullptr, &blocking, &hits,
                                        false));
    // At 0.35 the box's centre is at 50 - 35 = 15, well before 0.5, where its centre line would
    // meet the ground.
    EXPECT_NEAR(hits.time, 0.35f, 1e-5f);
    EXPECT_EQ(hits.tile, &level->GetSector(0, 0)->tile);
    ExpectNear(hits.normal, { 0, 0, 1 });

    // A box moved down onto the ground stops above it.
    KActor* faller = Spawn({ 50, 50, 20 });
    hits.Clear();
    ASSERT_TRUE(level->MoveActor(faller, { 0, 0, -30 }, {}, &hits));
    EXPECT_EQ(hits.tile, &level->GetSector(0, 0)->tile);
    EXPECT_GT(faller->location.z, 1);
    EXPECT_LT(faller->location.z, 20);
    // The actor travels exactly the part of the 30 units that the hit time allows. The check is
    // tied to that time and not to a fixed height, since the stop depends on the actor's own box.
    EXPECT_NEAR(faller->location.z, 20 - hits.time * 30, 1e-3f);
}

TEST_F(KLevelQueriesTest, EachActorIsTestedOnceAndOnlyWhenItMayTakePart)
{
    // change is applied after the spawn, ignore passes the actor itself as the one to leave out,
    // and asked says whether its LineCheck should run.
    struct Case {
        const char* name;
        std::function<void(TScriptedActor*)> change;
        ActorFilter* filter;
        bool ignore;
        bool asked;
    };
    // The last case lifts the actor to z 50 while the sweep stays within 1 of z 0. UpdateTransform
    // is called there because the location was written directly.
    const Case cases[] = {
        { "hidden", [](TScriptedActor* a) { a->_isHide = true; }, &blocking, false, false },
        { "skipped by its flag", [](TScriptedActor* a) { a->skipLineCheck = 1; }, &blocking, false, false },
        { "ignored", [](TScriptedActor*) { }, &blocking, true, false },
        { "not blocking", [](TScriptedActor* a) { a->isBlock = false; }, &blocking, false, false },
        { "not blocking, found by a caller's filter", [](TScriptedActor* a) { a->isBlock = false; }, &keepAll,
          false, true },
        { "outside the swept box", [](TScriptedActor* a) { a->location.z = 50; a->UpdateTransform(); }, &blocking,
          false, false },
    };
    for (const Case& c : cases) {
        TScriptedActor* actor = Scripted({ 20, 20, 0 }, { { 0.5f, { 0, 0, 1 } } });
        c.change(actor);
        LineCheckResult result;
        // The scripted actor has an entry to report whenever it is asked, so the return value must
        // match asked.
        EXPECT_EQ(level->LineCheckActors({ -50, -50, 0 }, { 50, 50, 0 }, { 1, 1, 1 }, c.ignore ? actor : nullptr,
                                         c.filter, &result),
                  c.asked)
            << c.name;
        EXPECT_EQ(actor->checks, c.asked ? 1 : 0) << c.name;
        level->UnregisterActor(actor);
    }

    // On the corner of four sectors: one test, one record.
    TScriptedActor* corner = Scripted({ 0, 0, 0 }, { { 0.5f, { 0, 0, 1 } } });
    // An actor at the meeting point is listed in four sectors. The sweep crosses more than one of
    // them, so visiting sector by sector without remembering the actor would test it again.
    ASSERT_EQ(corner->sectorCells.Count(), 4);
    TScriptedActor* far = Scripted({ -50, -50, 0 }, { { 0.5f, { 0, 0, 1 } } });
    LineCheckResult hits;
    EXPECT_TRUE(level->LineCheckActors({ -50, -50, 0 }, { 50, 50, 0 }, { 0, 0, 0 }, nullptr, &blocking, &hits));
    EXPECT_EQ(corner->checks, 1);
    EXPECT_EQ(far->checks, 1);
    EXPECT_EQ(hits.actorHits.Count(), 2);

    // Inactive sectors take no part.
    for (KTerrainSector* sector : level->sectors)
        if (sector != level->GetSector(0, 0))
            Deactivate(sector);
    hits.Clear();
    EXPECT_TRUE(level->LineCheckActors({ -50, -50, 0 }, { 50, 50, 0 }, { 0, 0, 0 }, nullptr, &blocking, &hits));
    // The far actor lies only in a sector that is now inactive, so its count stays at 1. The
    // corner actor is still reached through sector (0, 0).
    EXPECT_EQ(far->checks, 1);
    EXPECT_EQ(corner->checks, 2);
}

TEST_F(KLevelQueriesTest, TheSphereTakesEachActorWithinItsReachOnce)
{
    KActor* reaching = Spawn({ 60, 50, 0 });
    KActor* short_ = Spawn({ 50, 60, 0 });
    KActor* corner = Spawn({ 0, 0, 0 });
    KActor* ignored = Spawn({ 51, 50, 0 });
    // The actor is 10 away from the centre and the query radius is 8, so a bound radius of 2 just
    // reaches it, touching included. With 1.9 the other reaches only 9.9 and stays out.
    reaching->boundSphere.radius = 2;
    short_->boundSphere.radius = 1.9f;
    KArray<KActor*> out;
    // A stale entry, and of the ignored actor too: the query must empty the list before filling
    // it.
    out.Push(ignored);
    level->GetActorsInSphere({ 50, 50, 0 }, 8, ignored, &keepAll, &out);
    ASSERT_EQ(out.Count(), 1);
    EXPECT_EQ(out[0], reaching);

    // The corner actor belongs to four sectors but may come back only once.
    level->GetActorsInSphere({ 0, 0, 0 }, 10, nullptr, &keepAll, &out);
    ASSERT_EQ(out.Count(), 1);
    EXPECT_EQ(out[0], corner);
    // The filter leaves actors out.
    level->GetActorsInSphere({ 0, 0, 0 }, 10, nullptr, &blocking, &out);
    EXPECT_TRUE(out.IsEmpty());
}

TEST_F(KLevelQueriesTest, SectorsNearAPointAreTheActiveOnesWhoseTilesMeetTheCube)
{
    // No ground is laid in this test, so the bounds that are compared with the cube are refreshed
    // here first.
    for (KTerrainSector* sector : level->sectors)
        sector->tile.UpdateBounds();
    struct Case {
        const char* name;
        KVector center;
        float halfSize;
        std::vector<std::pair<int32_t, int32_t>> sectors;
    };
    // Results are compared by position, so the order is part of the check: the first index changes
    // slowest. In the third case the cube spans y from 95 to 115 and so meets the sectors on both
    // sides of the edge at 100. In the last it starts at z 90, above the tiles, so being over a
    // sector is not enough.
    const Case cases[] = {
        { "inside one", { 50, 50, 0 }, 10, { { 0, 0 } } },
        { "on the corner of four", { 0, 0, 0 }, 10, { { -1, -1 }, { -1, 0 }, { 0, -1 }, { 0, 0 } } },
        { "reaching over an edge", { 50, 105, 0 }, 10, { { 0, 0 }, { 0, 1 } } },
        { "high above the tiles", { 50, 50, 100 }, 10, {} },
    };
    for (const Case& c : cases) {
        KArray<KTerrainTile*> out;
        level->GetSectorsNear(c.center, c.halfSize, &out);
        ASSERT_EQ(out.Count(), int32_t(c.sectors.size())) << c.name;
        for (size_t i = 0; i < c.sectors.size(); ++i)
            EXPECT_EQ(out[int32_t(i)], &level->GetSector(c.sectors[i].first, c.sectors[i].second)->tile) << c.name;
    }
    Deactivate(level->GetSector(-1, -1));
    KArray<KTerrainTile*> out;
    level->GetSectorsNear({ 0, 0, 0 }, 10, &out);
    // Of the four sectors around the corner, the deactivated one drops out.
    EXPECT_EQ(out.Count(), 3);
}

// flareDir tells the result: 1 when the way toward the sun is free, -1 when something blocks it.
// The scripted hit lies at 0.2 with its normal against the upward ray, so it counts as blocking.
TEST_F(KLevelQueriesTest, TheSunIsHiddenBehindWhatBlocksTheView)
{
    level->TraceSun({ 50, 50, 0 }, { 0, 0, 1 });
    EXPECT_EQ(level->flareDir, 1);
    Scripted({ 50, 50, 100 }, { { 0.2f, { 0, 0, -1 } } });
    level->TraceSun({ 50, 50, 0 }, { 0, 0, 1 });
    EXPECT_EQ(level->flareDir, -1);
}
