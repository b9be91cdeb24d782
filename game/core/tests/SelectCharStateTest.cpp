// The character selection: choosing, the walk to the front spot (in a real
// level), turning, the arrival radius, expiry in the tick, clicks and
// console lines.

#include "CharacterList.h"
#include "ChatLog.h"
#include "ClientStates.h"
#include "CanvasTesting.h"
#include "EventRecording.h"
#include "GameCoreTestSupport.h"
#include "LevelHostTesting.h"
#include "SelectionSceneTesting.h"
#include "KEngine.h"
#include "KCanvas.h"
#include "KClient.h"
#include "KFont.h"
#include "KGameEngine.h"
#include "KGameNPC.h"
#include "KLevel.h"
#include "KTexture.h"
#include "KUnit.h"
#include "KUnitClasses.h"
#include "LevelTesting.h"
#include "UnitDispTable.h"
#include "LoopbackCodec.h"
#include "MadeObjects.h"
#include "RecordingRenderDevice.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

// Adds to the selection scene a filter for the events the choice and the list raise, and a
// shortcut that ends a walk without simulating it.
class SelectCharStateTest : public SelectionSceneTest {
protected:
    static IntEventList Events()
    {
        // Only the choice's and the list's own events; loading the layout
        // raises others.
        return FiredIntEvents([](int32_t id) {
            return id == CLGE_SelectTargetChar || id == CLGE_UnDeleteChar || id == CLGE_AuthWorldOk
                   || id == CLGE_UpdateAccountTime;
        });
    }

    // Puts preview i on the spot as if it had walked there.
    static void Arrive(int32_t i, const KVector& spot)
    {
        // Moving the preview is not enough: its walk is stopped too, so that it stays put. The
        // state notices the arrival in its next Tick, by distance.
        CharacterPreviews[i]->location = spot;
        CharacterPreviews[i]->StopMoveTo();
    }

    using EventList = std::vector<std::pair<int32_t, std::vector<int32_t>>>;

};

} // namespace

TEST_F(SelectCharStateTest, ChoosingWalksToTheFrontAndArrivalRepeatsForTheSameEntry)
{
    Scene(3);
    state.SelectCharacter(1);
    EXPECT_EQ(state.selectedIndex, 1);
    EXPECT_TRUE(state.walkingToFront);
    // The facing of the front spot becomes the selected yaw at the moment of choosing; the
    // preview's own baseYaw is checked after the arrival.
    EXPECT_EQ(state.selectedYaw, 4000);
    EXPECT_STREQ(ChosenCharacterName.Text(), "c1");
    EXPECT_EQ(Events(), (EventList { { CLGE_SelectTargetChar, { 1 } } }));

    Arrive(1, engine->selectCharLocs[4]);
    state.Tick(0.2f);
    EXPECT_FALSE(state.walkingToFront);
    EXPECT_EQ(CharacterPreviews[1]->baseYaw, 4000);

    // The chosen one again: it stands at the front already, so the next
    // tick counts it as arrived once more.
    state.SelectCharacter(1);
    state.Tick(0.2f);
    // Four equal events: the choice, the arrival, the repeated choice and the arrival counted
    // again. A listener can't tell a choice from an arrival by the event.
    EXPECT_EQ(Events(), (EventList { { CLGE_SelectTargetChar, { 1 } },
                                     { CLGE_SelectTargetChar, { 1 } },
                                     { CLGE_SelectTargetChar, { 1 } },
                                     { CLGE_SelectTargetChar, { 1 } } }));
}

TEST_F(SelectCharStateTest, AMarkedEntryIsOnlyReported)
{
    Scene(2);
    CharacterList[1].deleteFlag = 1;
    CharacterList[1].deleteTime = 777;
    // A normal entry is chosen first, to show that turning to a marked one also gives up the
    // existing choice.
    state.SelectCharacter(0);
    FiredGameEvents().clear();
    state.SelectCharacter(1);
    EXPECT_EQ(state.selectedIndex, SelectCharState::kNone);
    // The name is set although the index is none. The requests to delete and restore work by name,
    // so a marked character can still be restored.
    EXPECT_STREQ(ChosenCharacterName.Text(), "c1");
    EXPECT_EQ(Events(), (EventList { { CLGE_UnDeleteChar, { 1, 777 } } }));
}

TEST_F(SelectCharStateTest, AnIndexBeyondTheListChoosesNothing)
{
    Scene(2);
    state.SelectCharacter(2);
    // Both the first index past the end and a far larger one are ignored, without an event.
    state.SelectCharacter(255);
    EXPECT_EQ(state.selectedIndex, SelectCharState::kNone);
    EXPECT_TRUE(Events().empty());
}

TEST_F(SelectCharStateTest, ArrivalRadiusByFrameTime)
{
    // Below 0.05 seconds the radius is 0.1, from there up to 0.1 seconds it is 0.2, and from 0.1
    // on it is 0.5. The limits themselves belong to the wider radius. A longer frame moves a
    // walker further in one step, and a small circle could be stepped over.
    const struct {
        float frameTime;
        float radius;
    } cases[] = { { 0.01f, 0.1f }, { 0.049f, 0.1f }, { 0.05f, 0.2f }, { 0.09f, 0.2f },
                  { 0.1f, 0.5f },  { 0.11f, 0.5f },  { 1.0f, 0.5f } };
    for (const auto& c : cases)
        EXPECT_EQ(SelectCharState::ArrivalRadius(c.frameTime), c.radius) << c.frameTime;
}

TEST_F(SelectCharStateTest, ASlowFrameArrivesFromFurtherAway)
{
    Scene(1);
    state.SelectCharacter(0);
    // The preview is held 0.3 short of the front spot, so only the radius decides. It is 0.2 for
    // the first frame and 0.5 for the second.
    Arrive(0, engine->selectCharLocs[4] + KVector { 0.3f, 0, 0 });
    clockEngine.frameTime = 0.05f;
    state.Tick(0.05f);
    EXPECT_TRUE(state.walkingToFront) << "0.3 away is beyond 0.2";
    clockEngine.frameTime = 0.2f;
    state.Tick(0.2f);
    EXPECT_FALSE(state.walkingToFront);
}

TEST_F(SelectCharStateTest, BothTurnControlsStepLeftThenRightEachTruncated)
{
    Scene(1);
    state.SelectCharacter(0);
    CharacterPreviews[0]->turnSpeed = 1000;
    state.selectedYaw = 100;
    state.rotateLeft = state.rotateRight = true;
    // The step is 1000 * 0.0105 = 10.5, cut to a whole number after each direction. Adding both
    // directions up first would leave the yaw at 100.
    state.Tick(0.0105f);
    // 100 - 10.5 -> 89, then 89 + 10.5 -> 99.
    EXPECT_EQ(state.selectedYaw, 99);
    state.rotateRight = false;
    // 5 - 10.5 is -5.5, which is cut towards zero to -5 and held as 65531 in 16 bits. Rounding
    // down would give 65530.
    state.selectedYaw = 5;
    state.Tick(0.0105f);
    EXPECT_EQ(state.selectedYaw, uint16_t(-5)) << "wraps within the turn";
}

TEST_F(SelectCharStateTest, ExpiryInTheTickClearsTheChoiceAndRebuilds)
{
    Scene(3);
    CharacterList[2].deleteFlag = 1;
    CharacterList[2].deleteTime = 50;
    // The chosen entry is not the one that expires, yet its choice is lost as well, since the
    // previews are built anew.
    state.SelectCharacter(0);

    // The server time has not arrived yet, so nothing may expire, however small the delete time
    // is.
    state.Tick(0.2f);
    EXPECT_EQ(CharacterList.Count(), 3) << "the clock is not set";
    EXPECT_EQ(state.selectedIndex, 0);

    // 60 is past the delete time of 50, so this tick removes the third entry.
    clockEngine.serverTime = 60;
    state.Tick(0.2f);
    EXPECT_EQ(CharacterList.Count(), 2);
    EXPECT_EQ(state.selectedIndex, SelectCharState::kNone);
    ASSERT_EQ(CharacterPreviews.Count(), 2);
    // A rebuilt preview carries its list index as unitId, which ties a preview to its entry.
    EXPECT_EQ(CharacterPreviews[1]->unitId, 1u);
}

TEST_F(SelectCharStateTest, ClicksChooseOnlyAnotherHoveredPreview)
{
    Scene(3);
    state.SelectCharacter(0);
    FiredGameEvents().clear();

    // The first argument is the button and the second the action: 1 is a press, 3 a release. With
    // nothing hovered the click has no target.
    state.OnKey(1, 1);
    state.hoveredPreview = CharacterPreviews[0];
    state.OnKey(1, 1);
    EXPECT_TRUE(Events().empty()) << "no hover, then the chosen one";
    // The cursor reacts to a hovered preview even when it is the one already chosen, where a click
    // does nothing.
    EXPECT_TRUE(state.UpdateCursor());

    // From here on the target is valid, so the two silent calls are refused for the button and the
    // action alone.
    state.hoveredPreview = CharacterPreviews[2];
    state.OnKey(2, 1);
    state.OnKey(1, 3);
    EXPECT_TRUE(Events().empty()) << "another button, a release";
    state.OnKey(1, 1);
    EXPECT_EQ(state.selectedIndex, 2);
    EXPECT_EQ(Events(), (EventList { { CLGE_SelectTargetChar, { 2 } } }));

    state.hoveredPreview = nullptr;
    EXPECT_FALSE(state.UpdateCursor());
}

TEST_F(SelectCharStateTest, PlacesShorterThanTheListLeaveUnplacedPreviewsAlone)
{
    // Leaves places 0 and 1. Entries 2 and 3 have nowhere to stand, and the front spot at index 4
    // is gone too.
    engine->selectCharLocs.RemoveN(2, 3);
    Scene(4);
    state.SelectCharacter(3);
    // An entry without a preview can still be chosen. The tick then has to run with a chosen index
    // whose preview is null.
    EXPECT_EQ(state.selectedIndex, 3);
    state.Tick(0.2f);
    // Entry 1 does have a preview, but there is no front spot to walk to; this choice and the tick
    // after it must cope with that.
    state.SelectCharacter(1);
    state.Tick(0.2f);
    // The slot stays in the array as null, so that preview indexes keep matching list indexes.
    EXPECT_EQ(CharacterPreviews[3], nullptr);
}

TEST_F(SelectCharStateTest, EnterWithAnEmptyListChoosesNothing)
{
    // No entry exists for the last selected index, so Enter must not choose one or raise an event.
    state.Enter();
    EXPECT_TRUE(CharacterPreviews.IsEmpty());
    EXPECT_EQ(state.selectedIndex, SelectCharState::kNone);
    EXPECT_TRUE(Events().empty());
    state.Leave();
}

TEST_F(SelectCharStateTest, EnteringAndLeavingEmptyTheChatLog)
{
    ChatLog.Push(ChatLogEntry { CHAT_GM, KString(), KString(), KString("before"), 1, 0, KString() });
    state.Enter();
    EXPECT_TRUE(ChatLog.IsEmpty());
    // A second line is needed, because Enter has emptied the log and the check after Leave would
    // pass without it.
    ChatLog.Push(ChatLogEntry { CHAT_GM, KString(), KString(), KString("during"), 1, 0, KString() });
    state.Leave();
    EXPECT_TRUE(ChatLog.IsEmpty());
}

TEST_F(SelectCharStateTest, EnterChoosesTheLastSelectedAgain)
{
    Scene(3);
    // Enter takes this index as its choice. The old name and the pending deletion stand for
    // leftovers of an earlier visit, which must be replaced and cleared.
    LastSelectedCharacter = 2;
    ChosenCharacterName = "old";
    state.pendingDeleteName = "x";
    state.Enter();
    EXPECT_EQ(CharacterPreviews.Count(), 3);
    EXPECT_EQ(state.selectedIndex, 2);
    EXPECT_STREQ(ChosenCharacterName.Text(), "c2");
    EXPECT_TRUE(state.pendingDeleteName.IsEmpty());
    state.Leave();
    // Leave takes down the previews and the choice with them.
    EXPECT_TRUE(CharacterPreviews.IsEmpty());
    EXPECT_EQ(state.selectedIndex, SelectCharState::kNone);
}

TEST_F(SelectCharStateTest, TheLoginLineSendsTheEnterRequest)
{
    ChosenCharacterName = "c0";
    // A line the state does not know gives false; "login" is handled and gives true.
    EXPECT_FALSE(state.Exec("logout"));
    EXPECT_TRUE(state.Exec("login"));
    // The request names the character the game is entered with.
    EXPECT_STREQ(engine->myUnitName.Text(), "c0");
}

namespace {

// One list-form record with a name, level, mark and stamp.
void ListRecord(loopback::BodyWriter& body, const char* name, uint8_t level, uint32_t deleteTime, uint32_t stamp)
{
    // The mark is derived from the delete time, so a record with a time of 0 is never marked. The
    // fields are read by position: a changed width or order here would shift everything after it.
    body.u8(deleteTime ? 1 : 0).u32(deleteTime).u8(0).str(name);
    // The level is the first of eight single bytes behind three zero words. Thirteen more zero
    // words follow before the stamp, so a record takes 82 bytes besides its name.
    body.u32(0).u32(0).u32(0).u8(level).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    for (int32_t i = 0; i < 13; ++i)
        body.u32(0);
    body.u32(stamp);
}

void Dispatch(ClientState& state, const loopback::Bytes& body)
{
    // The block is exactly as long as the body, so a read past the end leaves the allocation,
    // where a memory checker can catch it. It is declared before the reader and so outlives it.
    auto block = std::make_unique<uint8_t[]>(body.size());
    std::copy(body.begin(), body.end(), block.get());
    NetMessageReader reader(block.get(), int32_t(body.size()));
    DispatchToClientState(&state, reader);
}

} // namespace

TEST_F(SelectCharStateTest, TheCharacterListReplacesTheListAndChoosesTheLatestStamp)
{
    Scene(1);
    ReplaceClientState(CS_SelectChar, &state);
    // The message finds its way through the handlers the state registers, so this has to come
    // before Dispatch.
    state.RegisterHandlers();
    engine->serverFloats[GSF_Fee_Sec] = 3.0f;
    loopback::BodyWriter body(680);
    // The login ticket, a zero word, the credit of 100 and the number of records that follow.
    body.str("ticket").u32(0).u32(100).u8(3);
    ListRecord(body, "a", 60, 0, 5);
    // The level of 12 is what sets AnyCharacterNot60; the other two are at 60. The delete time
    // makes this the marked entry, whose deletion text is checked below.
    ListRecord(body, "b", 12, 1709622489u, 9);
    // The stamp equals that of b. Entry c is chosen all the same, so an equal stamp further down
    // the list must be enough.
    ListRecord(body, "c", 60, 0, 9);
    Dispatch(state, body);

    // Three and not four: the entry Scene made has been replaced, not added to.
    ASSERT_EQ(CharacterList.Count(), 3);
    EXPECT_STREQ(LineChangeLogin.Text(), "ticket");
    EXPECT_EQ(state.accountCredit, 100u);
    EXPECT_EQ(AccountCharacterCount, 3);
    EXPECT_TRUE(AnyCharacterNot60);
    EXPECT_TRUE(CharacterListReceived);
    EXPECT_FALSE(CharacterList[1].deleteTimeText.IsEmpty());
    ASSERT_EQ(CharacterPreviews.Count(), 3);
    EXPECT_EQ(CharacterPreviews[2]->unitId, 2u);
    EXPECT_EQ(LastSelectedCharacter, 2);
    EXPECT_EQ(state.selectedIndex, 2);
    // a, then the marked b (reported only), then c.
    EXPECT_EQ(Events(), (EventList { { CLGE_SelectTargetChar, { 0 } },
                                     { CLGE_UnDeleteChar, { 1, 1709622489 } },
                                     { CLGE_SelectTargetChar, { 2 } },
                                     { CLGE_AuthWorldOk, {} },
                                     { CLGE_UpdateAccountTime, { 5, 100, 2 } } }));
    // The slot must not keep pointing at a member of the fixture once the test is over.
    ReplaceClientState(CS_SelectChar, nullptr);
}

TEST_F(SelectCharStateTest, ACharacterListCutShortChangesNothing)
{
    Scene(2);
    ReplaceClientState(CS_SelectChar, &state);
    state.RegisterHandlers();
    loopback::BodyWriter body(680);
    // The count promises three records but one follows, so reading runs out in the second.
    body.str("t").u32(0).u32(1).u8(3);
    ListRecord(body, "a", 60, 0, 1);
    Dispatch(state, body);
    EXPECT_EQ(CharacterList.Count(), 2);
    // The old first entry is still there. The new records may therefore replace the list only
    // after the whole message has been read.
    EXPECT_STREQ(CharacterList[0].name.Text(), "c0");
    EXPECT_TRUE(Events().empty());
    ReplaceClientState(CS_SelectChar, nullptr);
}

namespace {

// A selection scene with display records, walking NPCs to build and the
// actors the scene adds made by the recording level.
class SelectionSceneActorsTest : public SelectionSceneTest {
protected:
    void SetUp() override
    {
        SelectionSceneTest::SetUp();
        ground.height = 1.5f;
        ground.radius = 0.4f;
        ground.walk_speed = 2.5f;
        ground.nh = 2.0f;
        UnitDispMap.Set(0, &ground);
        engine->selectCharCamLoc = { 0, -10, 2 };
        clockEngine.client = &client;
    }
    void TearDown() override
    {
        // Leave keeps the scene NPCs, so they are destroyed separately here.
        state.DestroySceneNpcs();
        state.Leave();
        clockEngine.client = nullptr;
        UnitDispMap.Remove(0);
        SelectionSceneTest::TearDown();
    }
    static void ExpectAt(const KVector& actual, const KVector& expected)
    {
        EXPECT_FLOAT_EQ(actual.x, expected.x);
        EXPECT_FLOAT_EQ(actual.y, expected.y);
        EXPECT_FLOAT_EQ(actual.z, expected.z);
    }
    // The points become the patrol path, in order. An empty list is allowed and makes a record
    // that has no place to start.
    static KGCNpc Npc(int32_t display, std::initializer_list<KVector> points)
    {
        KGCNpc npc;
        npc.disId = display;
        for (const KVector& point : points)
            npc.destNode.Push(point);
        return npc;
    }

    UnitDispInfo ground;
    KClient client;
};

} // namespace

TEST_F(SelectionSceneActorsTest, EnterBuildsTheWalkingNpcsOnceAndTheCursorLight)
{
    engine->gcNpcList.Push(Npc(7, { { 1, 2, 3 }, { 4, 5, 6 } }));
    engine->gcNpcList.Push(Npc(8, {}));
    state.Enter();
    // Display 7 has no record: display 0 stands in. A record without points
    // has no place to start.
    ASSERT_EQ(state.sceneNpcs.Count(), 1);
    KGameNPC* npc = state.sceneNpcs[0];
    // The NPC keeps the display number it asked for, 7, while its height, radius and walking speed
    // come from the record of display 0.
    EXPECT_EQ(npc->GetInt(IDisplayID), 7);
    EXPECT_EQ(npc->bcHeight, 1.5f);
    EXPECT_EQ(npc->bcRadius, 0.4f);
    EXPECT_EQ(npc->walkSpeedS, 2.5f);
    EXPECT_EQ(npc->patrolPoints.Count(), 2);
    ASSERT_NE(state.cursorLight, nullptr);
    // The light starts at the selection camera, whose y is -10.
    EXPECT_EQ(state.cursorLight->location.y, -10.0f);
    EXPECT_FALSE(state.cursorLight->lightTerrain);
    EXPECT_FALSE(state.cursorLight->isBlock);
    // -1 marks the online time and experience as not yet started, so entering the selection resets
    // what an earlier game left.
    EXPECT_EQ(GetInGameState().onlineStartTime, -1.0f);
    EXPECT_EQ(GetInGameState().onlineStartExp, -1.0f);

    // Leaving keeps the NPCs for the creation screen; entering again builds
    // none more, but a new light.
    state.Leave();
    EXPECT_EQ(state.cursorLight, nullptr);
    state.Enter();
    EXPECT_EQ(state.sceneNpcs.Count(), 1);
    EXPECT_NE(state.cursorLight, nullptr);
}

TEST_F(SelectionSceneActorsTest, WithoutAnyDisplayRecordNoNpcIsLeftStanding)
{
    UnitDispMap.Remove(0);
    engine->gcNpcList.Push(Npc(7, { { 1, 2, 3 } }));
    state.BuildSceneNpcs();
    EXPECT_TRUE(state.sceneNpcs.IsEmpty());
    // Puts back what SetUp made, so that TearDown finds the map as it expects.
    UnitDispMap.Set(0, &ground);
}

TEST_F(SelectionSceneActorsTest, TheChosenOneLooksAtTheCursorAndTheOthersAtItsHead)
{
    Scene(3);
    CharacterList[2].deleteFlag = 1;
    CharacterList[2].deleteTime = 1000;
    // Enter is not called in this test, so the light the tick moves has to be made by hand.
    state.cursorLight = Cast<KActor>(CurrentLevelActors().SpawnActor(&KActor::StaticClass(), {}, {}));
    state.SelectCharacter(0);
    KUnit* chosen = CharacterPreviews[0];
    // Set after the choice, so that the distance to the camera at (0, -10, 2) is known: the root
    // of 100 + 4.
    chosen->location = { 0, 0, 0 };
    chosen->bcHeight = 1.8f;
    state.Tick(0.2f);
    ASSERT_EQ(state.selectedIndex, 0);
    // The chosen one stands sqrt(104) from the camera.
    const float d = std::sqrt(104.0f);
    KVector origin, direction;
    client.GetCursorRay(origin, direction);
    EXPECT_EQ(chosen->lookAtOn, 1);
    // d is about 10.2, so the point lies some 8.16 along the cursor ray, a little nearer than the
    // character itself. The light sits at the same point with a radius of about 20.4.
    ExpectAt(chosen->lookAtPoint, origin + ScaleVector(direction, 0.8f * d));
    EXPECT_FLOAT_EQ(state.cursorLight->lightRadius, 2.0f * d);
    ExpectAt(state.cursorLight->location, chosen->lookAtPoint);
    EXPECT_EQ(CharacterPreviews[1]->lookAtOn, 1);
    // The head of the chosen one is its location raised by its bcHeight, 1.8.
    ExpectAt(CharacterPreviews[1]->lookAtPoint, { 0, 0, 1.8f });
    EXPECT_EQ(CharacterPreviews[2]->lookAtOn, 0) << "a marked character keeps to itself";
}

TEST_F(SelectionSceneActorsTest, TheMarkerFollowsTheChosenOneTurningAnEighthOfATurnASecond)
{
    Scene(2);
    // A tick without a choice must not make a marker, even with the scene complete.
    state.Tick(0.2f);
    EXPECT_EQ(state.selectionMarker, nullptr) << "nothing chosen";
    KTexture ring;
    engine->selProjTex = &ring;
    state.SelectCharacter(1);
    // The preview is moved after the choice; the marker must take this location and not the place
    // it was built at.
    CharacterPreviews[1]->location = { 5, 6, 7 };
    CharacterPreviews[1]->bcRadius = 0.5f;
    CharacterPreviews[1]->scale = { 2, 2, 2 };
    clockEngine.frameTime = 0.25f;
    state.Tick(0.25f);
    KProjector* marker = state.selectionMarker;
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->projTex, &ring);
    EXPECT_TRUE(marker->projTerrain);
    EXPECT_TRUE(marker->projSActor);
    EXPECT_FLOAT_EQ(marker->projDist, 1.3f);
    ExpectAt(marker->location, { 5, 6, 7 });
    // The first tick may leave the marker at some starting yaw, so only the difference over one
    // more frame counts: a quarter second at 8192 a second is 2048, and a full turn is 65536.
    const int32_t yaw = marker->rotation.yaw;
    state.Tick(0.25f);
    EXPECT_EQ(marker->rotation.yaw, yaw + 2048);
    // ring is a local texture, so the engine lets go of it before the test ends.
    engine->selProjTex = nullptr;

    // Choosing a marked entry chooses none: the marker goes.
    CharacterList[0].deleteFlag = 1;
    // With the deletion mark this entry is reported but not chosen, which clears the index the
    // marker depends on.
    CharacterList[0].deleteTime = 1000;
    state.SelectCharacter(0);
    state.Tick(0.25f);
    EXPECT_EQ(state.selectionMarker, nullptr);
}

namespace {

// The labels over the previews on a recording drawing interface: a
// 640 x 480 view whose camera keeps x and y and scales the depth by 1/100,
// and one font of 8-pixel glyphs, 16 high, textured with "font".
class SelectionLabelsTest : public SelectionSceneActorsTest, protected MadeObjects {
protected:
    void SetUp() override
    {
        SelectionSceneActorsTest::SetUp();
        UseFlatView(client);
        client.renderDevice = &device;
        KTexture* glyphs = Make<KTexture>("font");
        glyphs->uSize = 64;
        glyphs->vSize = 32;
        AddBoxFont(client, glyphs, 16, 8);
    }
    void TearDown() override
    {
        // The font uses a texture owned by MadeObjects, so the fonts go first and DeleteMade comes
        // last.
        client.ftFonts.Destroy();
        client.renderDevice = nullptr;
        SelectionSceneActorsTest::TearDown();
        DeleteMade();
    }
    std::vector<DrawnQuad> RenderPass()
    {
        // Each pass starts empty, so a second call in one test counts its own quads only.
        draw.ClearCalls();
        {
            // The canvas lives in an inner scope: it has been destroyed, and what it draws on the
            // way out is recorded, before the quads are read.
            KCanvas canvas(draw, client);
            state.Render(&canvas);
        }
        return QuadsOf(DrawnQuads(draw), "font");
    }

    RecordingDrawInterface draw;
    RecordingRenderDevice device;
};

} // namespace

TEST_F(SelectionLabelsTest, NameAndLevelOverEachPreviewAndAMarkedOnesDeletionTimeInYellow)
{
    Scene(2);
    // The level is drawn with a space behind it, which has a quad of its own: "12 " makes three
    // quads and "7 " two.
    CharacterList[0].level = 12;
    CharacterList[1].level = 7;
    CharacterList[1].deleteFlag = 1;
    CharacterList[1].deleteTime = 1000;
    CharacterList[1].deleteTimeText = "T";
    state.SelectCharacter(0);
    CharacterPreviews[0]->location = { 100, 200, 0 };
    CharacterPreviews[1]->location = { 300, 200, 0 };

    const std::vector<DrawnQuad> quads = RenderPass();
    // "c0" and "12 " over the chosen one, "c1", "7 " and "T" over the other.
    ASSERT_EQ(quads.size(), 2u + 3u + 2u + 2u + 1u);
    // The colour tells the names apart: white for the chosen character, blue for the others. With
    // ten quads in drawing order, 0 starts "c0", 2 the level, 5 "c1" and 9 is the "T".
    const uint32_t white = PackColor({ 1, 1, 1, 1 });
    const uint32_t blue = PackColor({ 0.5f, 0.5f, 1, 1 });
    // The name centred on the head (raised by the display's name height,
    // so at depth 0.02), 18 above it; the level line 36 above.
    EXPECT_EQ(quads[0].left, 92.0f);
    // Two glyphs of 8 are 16 wide, so centred on 100 they start at 92, and 200 - 18 gives 182. The
    // name height of 2.0 over z 0, scaled by 1/100, is the depth 0.02.
    EXPECT_EQ(quads[0].top, 182.0f);
    EXPECT_FLOAT_EQ(quads[0].depth, 0.02f);
    EXPECT_EQ(quads[0].colour, white);
    // Three glyphs are 24 wide and start at 100 - 12 = 88; the top is 200 - 36 = 164.
    EXPECT_EQ(quads[2].left, 88.0f);
    EXPECT_EQ(quads[2].top, 164.0f);
    EXPECT_EQ(quads[5].left, 292.0f);
    EXPECT_EQ(quads[5].colour, blue);
    // The deletion time stands on the level line.
    EXPECT_EQ(quads[9].left, 296.0f);
    // The level line has its top at 164, and one glyph height of 16 above that is 148. The single
    // glyph is centred on 300 and so starts at 296.
    EXPECT_EQ(quads[9].top, 148.0f);
    EXPECT_EQ(quads[9].colour, PackColor({ 1, 1, 0, 1 }));
    // The first frame drawn lifts the load budget again.
    const std::string journal = device.Journal().Text();
    EXPECT_NE(journal.find("SetMaxLoadSize 65536"), std::string::npos) << journal;

    // A preview beyond the far plane gets no labels.
    CharacterPreviews[1]->location = { 300, 200, 200 };
    // At z 200 the depth is about 2, beyond the far limit of 1. What remains are the five quads of
    // the chosen character, two for the name and three for the level.
    EXPECT_EQ(RenderPass().size(), 5u);
}

namespace {

// The selection in a level of its own, where the previews tick and walk as
// the level moves them: entry 0 stands 3 units west of the front spot.
class SelectionWalkTest : public LevelHostTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartHostLevel());
        host.frameTime = kTick;
        engine = std::make_unique<KGameEngine>();
        ASSERT_TRUE(engine->Init());
        for (int32_t i = 0; i < 5; ++i) {
            // The first four places share x 47 with y from 50 to 56; the front spot is (50, 50).
            // Entry 0 therefore walks along x alone, and a drift in y would show as an error.
            engine->selectCharLocs.Push(i == 4 ? kFront : KVector { kFront.x - 3, kFront.y + float(2 * i), 0 });
            engine->selectCharRots.Push(KRotator { 0, i == 4 ? -16384 : 0, 0 });
        }
        CharacterList.Push(CharacterEntry {})->name = "walker";
        state.RebuildPreviews();
        ASSERT_EQ(CharacterPreviews.Count(), 1);
        // Building the level and the previews may raise events, which the tests must not count.
        FiredGameEvents().clear();
    }
    void TearDown() override
    {
        // The previews live in the host level, so they are removed before the engine shuts down
        // and the level stops.
        RemoveCharacterPreviews();
        CharacterList.Empty();
        ChosenCharacterName = "";
        EXPECT_TRUE(engine->Shutdown());
        engine.reset();
        StopHostLevel();
    }

    // A frame: the level ticks the preview, then the state runs.
    void Frames(int32_t count)
    {
        // The preview moves before the state looks, so the state measures the distance from this
        // frame's position.
        for (int32_t i = 0; i < count; ++i) {
            CharacterPreviews[0]->Tick(kTick);
            state.Tick(kTick);
        }
    }

    static constexpr float kTick = 0.1f;
    static constexpr KVector kFront { 50, 50, 0 };
    std::unique_ptr<KGameEngine> engine;
    SelectCharState state;
};

} // namespace

// A preview has no physics: the chosen one walks in a straight line at the
// walking speed its class gives it (1.5 in the sample) and is counted as
// arrived within the frame's radius, where it takes the front spot's facing.
TEST_F(SelectionWalkTest, TheChosenOneWalksToTheFrontSpotAtItsWalkingSpeed)
{
    KUnit& walker = *CharacterPreviews[0];
    // The speed has to be set before the choice, which starts the walk.
    walker.walkSpeedS = 1.5f;
    state.SelectCharacter(0);
    ASSERT_TRUE(state.walkingToFront);
    EXPECT_EQ(walker.physicMode, PPM_None);

    // Ten frames of 0.1 seconds at 1.5 cover half the 3 units. The 1.5 left is well outside the
    // arrival radius of 0.5, so the walk is still on and just the choice has been reported.
    Frames(10);
    EXPECT_NEAR(walker.location.x, kFront.x - 1.5f, 1e-3f) << "a second of walking";
    EXPECT_NEAR(walker.location.y, kFront.y, 1e-3f);
    EXPECT_TRUE(state.walkingToFront);
    EXPECT_EQ(FiredIntEvents([](int32_t id) { return id == CLGE_SelectTargetChar; }),
              (IntEventList { { CLGE_SelectTargetChar, { 0 } } }));

    // The whole way takes 20 frames, and this makes 21. The radius is already reached at frame 17,
    // with 0.45 to go, yet the preview must end on the spot itself and not at the edge of the
    // circle.
    Frames(11);
    EXPECT_FALSE(state.walkingToFront);
    EXPECT_NEAR(walker.location.x, kFront.x, 1e-3f);
    EXPECT_NEAR(walker.location.y, kFront.y, 1e-3f);
    // baseYaw is kept within one turn as an unsigned value, so the spot's -16384 reads as 49152.
    EXPECT_EQ(walker.baseYaw, -16384 & 0xFFFF);
    // The second event is the arrival, raised once although the state keeps ticking after it.
    EXPECT_EQ(FiredIntEvents([](int32_t id) { return id == CLGE_SelectTargetChar; }),
              (IntEventList { { CLGE_SelectTargetChar, { 0 } }, { CLGE_SelectTargetChar, { 0 } } }));
}

