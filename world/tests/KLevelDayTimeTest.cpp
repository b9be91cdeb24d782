// Day time: the record blend, the clock- and area-driven updates of the
// level's current lighting, and the sky actors of the slices.
#include "KParticleSys.h"
#include "KTexture.h"
#include "WorldTestFixture.h"

// Checks how a level turns its list of day time slices into one current lighting record,
// dayTimeInfo, plus two sky textures and a blend weight. The fixture supplies a white default
// texture, numbered slices and a two-part area map; the level tests set fields, run an update
// directly or through Tick, and read the result back. The clock chooses its slices by scale. The
// area update chooses them by area id and carries fromSlice, toSlice and transitionLeft from one
// call to the next, so the order of ticks matters there.
class KLevelDayTimeTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        white = Make<KTexture>("white", &systemPackage);
        // The blend falls back on this texture for a slice without a sky texture, which lets the
        // tests compare skyTexture with white.
        engine.defWhiteTex = white;
    }

    void TearDown() override
    {
        // This has to happen while the level still exists, so it comes before the base teardown. A
        // slice whose sky actors a test has already destroyed has an empty list, so the second
        // call finds none to delete.
        for (DayTimeInfo& slice : level->daySlice)
            slice.DestroySkyActors();
        engine.defWhiteTex = nullptr;
        WorldTest::TearDown();
    }

    // Slices whose fog starts at 100 times their index.
    void AddSlices(std::initializer_list<float> scales)
    {
        for (float scale : scales) {
            DayTimeInfo slice;
            slice.scale = scale;
            // Count is read before the push, so three slices get 0, 100 and 200. A blended
            // fogStart then tells which slices went in and with what weight: 20 between the first
            // two means a weight of 0.2.
            slice.fogStart = 100.0f * float(level->daySlice.Count());
            slice.sunLightRot = { 0, 1000 * level->daySlice.Count(), 0 };
            level->daySlice.Push(slice);
        }
    }

    // The right half of the map (x above 0) is area 1; the left half has
    // no area and gives 0.
    void SplitAreas(int32_t rightId)
    {
        KTexture* map = Make<KTexture>("areas", &package);
        map->uSize = 2;
        map->vSize = 2;
        level->areaTex = map;
        level->areaMap.Empty();
        // The words run row by row. With two texels to a row, the second and fourth words form the
        // right-hand column.
        for (uint32_t word : { 0x000000u, 0xFF0000u, 0x000000u, 0xFF0000u })
            level->areaMap.Push(word);
        // This colour entry ties the 0xFF0000 texels to rightId. A caller may pass an id beyond
        // the slices, such as 5 with two slices, to get an area that has no lighting of its own.
        level->dayAreas.Push(CombineArea { rightId, KColor { 1, 0, 0, 0 } });
    }

    KTexture* white { nullptr };
};

// Numbers blend linearly, rotators blend per component with the fraction dropped, and whatever
// belongs to one slice alone (scale, sky texture, flare mesh, sky units, actors) comes out empty
// instead of being taken from either side.
TEST_F(KLevelDayTimeTest, LerpBlendsValuesAndStepsRotatorsInIntegers)
{
    DayTimeInfo from;
    DayTimeInfo to;
    from.scale = 0.2f;
    from.fogColor = { 0, 0.5f, 1, 1 };
    to.fogColor = { 1, 0.5f, 0, 1 };
    from.skyExposure = 2;
    to.skyExposure = 4;
    to.sunSkyPos = { 0, 65535, -3 };
    from.auxLightRot = { 0, 65000, 0 };
    to.auxLightRot = { 0, 500, 0 };
    from.skyTex = white;
    from.lensFlareGeom = Make<TTestMesh>("flare", &package);
    from.skyUnitsDesc.Push(SkyUnit {});
    from.skyActors.Push(nullptr);

    const DayTimeInfo r = DayTimeInfo::Lerp(from, to, 0.5f);
    // Half of 65535 is 32767.5, cut to 32767. Below, half of -3 is -1.5 and gives -1, so the cut
    // goes toward zero and not down.
    EXPECT_EQ(r.sunSkyPos.yaw, 32767);
    EXPECT_EQ(r.sunSkyPos.roll, -1);
    // Backwards through the whole circle.
    EXPECT_EQ(r.auxLightRot.yaw, 32750);
    EXPECT_FLOAT_EQ(r.skyExposure, 3);
    EXPECT_FLOAT_EQ(r.fogColor.r, 0.5f);
    EXPECT_FLOAT_EQ(r.fogColor.b, 0.5f);
    // A plain blend of 0.2 and 0 would have given 0.1; the result is not a slice with a place on
    // the clock.
    EXPECT_EQ(r.scale, 0);
    EXPECT_EQ(r.skyTex, nullptr);
    EXPECT_EQ(r.lensFlareGeom, nullptr);
    EXPECT_TRUE(r.skyUnitsDesc.IsEmpty());
    EXPECT_TRUE(r.skyActors.IsEmpty());
}

TEST_F(KLevelDayTimeTest, AssignCopiesEverythingAndSharesTheActors)
{
    DayTimeInfo src;
    src.scale = 0.5f;
    src.fogEnd = 12;
    src.skyTex = white;
    src.skyUnitsDesc.Push(SkyUnit { { 1, 2, 3 }, { 1, 1, 1 }, { 0, 5, 0 }, nullptr });
    KActor* actor = Make<KActor>();
    src.skyActors.Push(actor);
    src.lensFlareActor = actor;
    DayTimeInfo copy(src);
    DayTimeInfo assigned;
    // The target starts with an entry of its own, so a count of 1 after Assign shows that the list
    // is replaced and not appended to.
    assigned.skyActors.Push(nullptr);
    assigned.Assign(src);
    for (const DayTimeInfo* r : { &copy, &assigned }) {
        EXPECT_EQ(r->scale, 0.5f);
        EXPECT_EQ(r->fogEnd, 12);
        EXPECT_EQ(r->skyTex, white);
        ASSERT_EQ(r->skyUnitsDesc.Count(), 1);
        EXPECT_EQ(r->skyUnitsDesc[0].rotation.yaw, 5);
        ASSERT_EQ(r->skyActors.Count(), 1);
        EXPECT_EQ(r->skyActors[0], actor);
        EXPECT_EQ(r->lensFlareActor, actor);
    }
    // Assigning a record to itself must keep its lists. Emptying the target before reading the
    // source would lose the actor here.
    assigned.Assign(assigned);
    EXPECT_EQ(assigned.skyActors.Count(), 1);
}

TEST_F(KLevelDayTimeTest, TheClockWrapsAndBlendsTheSlicesAroundIt)
{
    // The slice at index i has fogStart 100 * i, so fogStart and weight together pin down the pair
    // that was blended. The weight is the share of the later slice.
    struct Case {
        float start;
        float dt;
        std::initializer_list<float> scales;
        float now;
        float fogStart;
        float weight;
    };
    // In the second case the gap from 0.5 round to the first slice is 0.5 and the clock is 0.25
    // into it, so the weight is 0.5 and the fog goes halfway from 200 to 0. In the last two the
    // clock stands on the slice at 0.25, which therefore counts in full: weight 0, fog 100,
    // whether or not another slice follows.
    const Case cases[] = {
        // 0.95 + 10 / 100 wraps to 0.05: between the slices at 0 and 0.25.
        { 0.95f, 10, { 0, 0.25f, 0.5f }, 0.05f, 20, 0.2f },
        // After the last slice: from it back to the first.
        { 0.75f, 0, { 0, 0.25f, 0.5f }, 0.75f, 100, 0.5f },
        // Exactly on a slice: the first one above is searched.
        { 0.25f, 0, { 0, 0.25f, 0.5f }, 0.25f, 100, 0 },
        { 0.25f, 0, { 0, 0.25f }, 0.25f, 100, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        level->daySlice.Empty();
        AddSlices(c.scales);
        // With a period of 100, a dt of 10 moves the clock by 0.1 of a day.
        level->dayTimePeriod = 100;
        level->curDayTime = c.start;
        level->UpdateDayTime(c.dt);
        EXPECT_NEAR(level->curDayTime, c.now, 1e-5f);
        EXPECT_NEAR(level->dayTimeInfo.fogStart, c.fogStart, 1e-3f);
        EXPECT_NEAR(level->skyTexWeight, c.weight, 1e-5f);
        // Lerp leaves the record's own texture null, so the sky has to be drawn from the separate
        // texture pair and weight checked here.
        EXPECT_EQ(level->dayTimeInfo.skyTex, nullptr);
        // Slices without a sky texture blend the white one.
        EXPECT_EQ(level->skyTexture, white);
        EXPECT_EQ(level->skyTextureDest, white);
    }
}

// With no slices the clock still runs, 1 / 10 = 0.1, but the lighting stays as it was. With one
// slice there is nothing to blend, so both update paths copy it whole.
TEST_F(KLevelDayTimeTest, ASingleSliceIsTakenAsItIsAndNoSliceChangesNothing)
{
    level->dayTimePeriod = 10;
    level->dayTimeInfo.fogEnd = 7;
    level->UpdateDayTime(1);
    EXPECT_NEAR(level->curDayTime, 0.1f, 1e-6f);
    EXPECT_EQ(level->dayTimeInfo.fogEnd, 7);

    AddSlices({ 0.5f });
    level->daySlice[0].fogEnd = 3;
    // A leftover weight from an earlier blend must be reset to 0, or the sky would go on mixing
    // two textures.
    level->skyTexWeight = 0.7f;
    for (bool byArea : { false, true }) {
        level->skyTexture = white;
        if (byArea)
            level->UpdateDayTimeByArea(1);
        else
            level->UpdateDayTime(1);
        EXPECT_EQ(level->dayTimeInfo.fogEnd, 3);
        // The white fallback belongs to blending. A lone slice hands over its own texture, here
        // null, replacing the white set above.
        EXPECT_EQ(level->skyTexture, nullptr);
        EXPECT_EQ(level->skyTextureDest, nullptr);
        EXPECT_EQ(level->skyTexWeight, 0);
    }
}

// A move to another area starts a timed blend, so lighting depends on the time since the crossing
// as well as on the place. The weight is 1 - transitionLeft / dayTransitionTime.
TEST_F(KLevelDayTimeTest, CrossingIntoAnotherAreaBlendsOverTheTransitionAndTurningBackMirrorsIt)
{
    AddSlices({ 0, 0 });
    KTexture* night = Make<KTexture>("night", &package);
    level->daySlice[1].skyTex = night;
    SplitAreas(1);
    level->dayTransitionTime = 2;
    level->streamLocation = { 150, 0, 0 };
    // Checking the map first keeps a wrong area lookup from showing up as a wrong blend below.
    ASSERT_EQ(level->GetAreaAt(150, 0), 1);
    ASSERT_EQ(level->GetAreaAt(-150, 0), 0);

    // The crossing tick already counts: 0.5 of 2 seconds is gone after the first call, giving 0.25
    // and not 0.
    for (float w : { 0.25f, 0.5f, 0.75f }) {
        SCOPED_TRACE(w);
        level->UpdateDayTimeByArea(0.5f);
        EXPECT_EQ(level->fromSlice, 0);
        EXPECT_EQ(level->toSlice, 1);
        EXPECT_FLOAT_EQ(level->skyTexWeight, w);
        EXPECT_FLOAT_EQ(level->dayTimeInfo.fogStart, 100 * w);
        EXPECT_EQ(level->skyTexture, white);
        EXPECT_EQ(level->skyTextureDest, night);
        EXPECT_EQ(level->drawFromSlice, 0);
        EXPECT_EQ(level->drawToSlice, 1);
    }
    level->UpdateDayTimeByArea(0.5f);
    // The fourth tick uses up the last 0.5 seconds. The target becomes the current slice, and 999
    // in toSlice means that no blend is running.
    EXPECT_EQ(level->fromSlice, 1);
    EXPECT_EQ(level->toSlice, 999);
    EXPECT_EQ(level->skyTexWeight, 0);
    EXPECT_EQ(level->dayTimeInfo.fogStart, 100);
    EXPECT_EQ(level->skyTexture, night);
    EXPECT_EQ(level->skyTextureDest, night);
    EXPECT_EQ(level->drawToSlice, 999);
    level->UpdateDayTimeByArea(0.5f);
    EXPECT_EQ(level->toSlice, 999);
    EXPECT_EQ(level->drawFromSlice, 1);

    // Back to area 0 for three ticks, then to area 1 again: the 0.5 s left
    // of the blend back mirror into 1.5 s, so the blend turns where it was.
    level->streamLocation = { -150, 0, 0 };
    for (float w : { 0.25f, 0.5f, 0.75f }) {
        level->UpdateDayTimeByArea(0.5f);
        EXPECT_EQ(level->fromSlice, 1);
        EXPECT_EQ(level->toSlice, 0);
        EXPECT_FLOAT_EQ(level->skyTexWeight, w);
        EXPECT_EQ(level->skyTexture, night);
        EXPECT_EQ(level->skyTextureDest, white);
    }
    // At weight 0.75 from slice 1 (fog 100) to slice 0 (fog 0), 25 is left.
    EXPECT_FLOAT_EQ(level->dayTimeInfo.fogStart, 25);
    level->streamLocation = { 150, 0, 0 };
    level->UpdateDayTimeByArea(0.5f);
    EXPECT_EQ(level->fromSlice, 0);
    EXPECT_EQ(level->toSlice, 1);
    // Turning swaps the slices and makes the 0.5 seconds left into 2 - 0.5 = 1.5, which is the
    // same fog of 25 seen from the other side. This tick then takes 0.5 off, leaving 1.0, so the
    // weight is 0.5 and the fog 50. Restarting at 2 would have made the light jump.
    EXPECT_FLOAT_EQ(level->transitionLeft, 1.0f);
    EXPECT_FLOAT_EQ(level->skyTexWeight, 0.5f);
    EXPECT_FLOAT_EQ(level->dayTimeInfo.fogStart, 50);
}

// Area 5 has no entry among the two slices, so no transition may start; using the id as an index
// unchecked would read past the list.
TEST_F(KLevelDayTimeTest, AnAreaWithoutASliceKeepsTheCurrentOne)
{
    AddSlices({ 0, 0 });
    SplitAreas(5);
    level->dayTransitionTime = 2;
    level->streamLocation = { 150, 0, 0 };
    level->UpdateDayTimeByArea(0.5f);
    EXPECT_EQ(level->fromSlice, 0);
    EXPECT_EQ(level->toSlice, 999);
    EXPECT_EQ(level->dayTimeInfo.fogStart, 0);
}

TEST_F(KLevelDayTimeTest, SkyActorsAreMadeTickedFadedAndDeleted)
{
    TTestMesh* dome = Make<TTestMesh>("dome", &package);
    TTestMesh* flare = Make<TTestMesh>("flare", &package);
    KParticleSys* stars = Make<KParticleSys>("stars", &package);
    AddSlices({ 0, 0 });
    level->daySlice[0].lensFlareGeom = flare;
    level->daySlice[0].skyUnitsDesc.Push(SkyUnit { { 1, 2, 3 }, { 2, 2, 2 }, { 0, 100, 0 }, dome });
    level->daySlice[0].skyUnitsDesc.Push(SkyUnit { { 0, 0, 0 }, { 1, 1, 1 }, { 0, 0, 0 }, stars });
    level->daySlice[1].skyUnitsDesc.Push(SkyUnit { { 0, 0, 0 }, { 1, 1, 1 }, { 0, 0, 0 }, stars });
    // The actors are made only once the slices are in the level's list, so each actor pointer is
    // held by the slice that the level itself ticks and fades.
    for (DayTimeInfo& slice : level->daySlice)
        slice.CreateSkyActors();

    DayTimeInfo& day = level->daySlice[0];
    ASSERT_EQ(day.skyActors.Count(), 2);
    ASSERT_NE(day.lensFlareActor, nullptr);
    ExpectNear(day.lensFlareActor->location, { 0, 0, 1 });
    EXPECT_EQ(day.lensFlareActor->rotation.yaw, 16384);
    EXPECT_EQ(day.lensFlareActor->rotation.roll, 16384);
    ExpectNear(day.skyActors[0]->location, { 1, 2, 3 });
    ExpectNear(day.skyActors[0]->scale, { 2, 2, 2 });
    EXPECT_EQ(day.skyActors[0]->rotation.yaw, 100);
    // Each actor holds one reference to its mesh or particle system. Both slices use stars, hence
    // 2.
    EXPECT_EQ(dome->refCount, 1);
    EXPECT_EQ(flare->refCount, 1);
    EXPECT_EQ(stars->refCount, 2);
    // Not in the level's cells.
    for (KTerrainSector* sector : level->sectors)
        EXPECT_EQ(sector->actors.IndexOf(day.skyActors[0]), -1);

    // The level ticks them every frame.
    level->Tick(0.25f);
    // The cast relies on TTestMesh making CountingInstance objects, which record the dt of each
    // update. One entry of 0.25 means one tick per frame, though the actors are in no sector.
    auto* domeRun = static_cast<CountingInstance*>(day.skyActors[0]->geomInstance);
    auto* flareRun = static_cast<CountingInstance*>(day.lensFlareActor->geomInstance);
    EXPECT_EQ(domeRun->updates, std::vector<float> { 0.25f });
    EXPECT_EQ(flareRun->updates, std::vector<float> { 0.25f });

    // A blend fades the particle skies of both slices.
    SplitAreas(1);
    level->dayTransitionTime = 2;
    // This makes Tick take the area path. One step of 0.5 out of 2 gives weight 0.25, so the old
    // slice's particles fade to 0.75 and the new one's rise to 0.25.
    level->dayUpdateByLoc = true;
    level->streamLocation = { 150, 0, 0 };
    level->Tick(0.5f);
    EXPECT_FLOAT_EQ(day.skyActors[1]->geomInstance->AsParticleSysInstance()->alpha, 0.75f);
    EXPECT_FLOAT_EQ(level->daySlice[1].skyActors[0]->geomInstance->AsParticleSysInstance()->alpha, 0.25f);

    KActor* lens = day.lensFlareActor;
    for (DayTimeInfo& slice : level->daySlice)
        slice.DestroySkyActors();
    EXPECT_TRUE(day.skyActors.IsEmpty());
    EXPECT_EQ(dome->refCount, 0);
    EXPECT_EQ(stars->refCount, 0);
    // The lens flare's actor is left alone.
    EXPECT_EQ(day.lensFlareActor, lens);
    EXPECT_EQ(flare->refCount, 1);
    // The actor outlives DestroySkyActors, so the test gives back the mesh reference and deletes
    // it by hand, then clears the slice's pointer so that nothing refers to the deleted actor.
    lens->ReleaseGeom();
    DeleteObject(lens, ClearReferences::No, RemoveFromPackage::Yes);
    day.lensFlareActor = nullptr;
}

// The first Tick must leave the clock at 0. The second then reaches 0.1, which lies a fifth of the
// way from the slice at 0 to the one at 0.5.
TEST_F(KLevelDayTimeTest, TheTickRunsTheClockOnlyWhenDayUpdatesAreOn)
{
    AddSlices({ 0, 0.5f });
    level->dayTimePeriod = 10;
    level->Tick(1);
    EXPECT_EQ(level->curDayTime, 0);
    level->enableDayUpdate = true;
    level->Tick(1);
    EXPECT_NEAR(level->curDayTime, 0.1f, 1e-6f);
    EXPECT_NEAR(level->skyTexWeight, 0.2f, 1e-5f);
}

TEST_F(KLevelDayTimeTest, InitMakesTheSkyActorsOfEverySliceAndExitDeletesThem)
{
    TTestMesh* dome = Make<TTestMesh>("dome", &package);
    // The second level gets a package of its own, apart from the fixture's level. The package is a
    // local, so the level is deleted at the end of the test while the package still lives.
    KPackage skyPackage { "sky" };
    KLevel* sky = Make<KLevel>("KLEVEL", &skyPackage);
    sky->width = 2;
    sky->length = 2;
    sky->zoneSize = 100;
    for (int i = 0; i < 2; ++i) {
        DayTimeInfo slice;
        slice.skyUnitsDesc.Push(SkyUnit { { 0, 0, 0 }, { 1, 1, 1 }, { 0, 0, 0 }, dome });
        sky->daySlice.Push(slice);
    }
    ASSERT_TRUE(sky->Init());
    EXPECT_EQ(sky->fromSlice, 0);
    // A fresh level starts on slice 0 with no blend running.
    EXPECT_EQ(sky->toSlice, 999);
    EXPECT_EQ(sky->daySlice[0].skyActors.Count(), 1);
    EXPECT_EQ(sky->daySlice[1].skyActors.Count(), 1);
    // One reference per slice's actor; after Exit both must be gone, or the mesh would be kept in
    // use by a closed level.
    EXPECT_EQ(dome->refCount, 2);
    ASSERT_TRUE(sky->Exit());
    EXPECT_TRUE(sky->daySlice[0].skyActors.IsEmpty());
    EXPECT_TRUE(sky->daySlice[1].skyActors.IsEmpty());
    EXPECT_EQ(dome->refCount, 0);
    Forget(sky);
    DeleteObject(sky, ClearReferences::No, RemoveFromPackage::Yes);
}
