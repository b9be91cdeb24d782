// The character selection: choosing, the walk to the front spot, turning,
// the arrival radius, expiry in the tick, clicks and console lines.

#include "CharacterList.h"
#include "ChatLog.h"
#include "ClientStates.h"
#include "EventRecording.h"
#include "GameCoreTestSupport.h"
#include "SelectionSceneTesting.h"
#include "KEngine.h"
#include "KGameEngine.h"
#include "KUnit.h"
#include "LoopbackCodec.h"

#include <memory>
#include <string>

namespace {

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
    state.SelectCharacter(0);
    FiredGameEvents().clear();
    state.SelectCharacter(1);
    EXPECT_EQ(state.selectedIndex, SelectCharState::kNone);
    EXPECT_STREQ(ChosenCharacterName.Text(), "c1");
    EXPECT_EQ(Events(), (EventList { { CLGE_UnDeleteChar, { 1, 777 } } }));
}

TEST_F(SelectCharStateTest, AnIndexBeyondTheListChoosesNothing)
{
    Scene(2);
    state.SelectCharacter(2);
    state.SelectCharacter(255);
    EXPECT_EQ(state.selectedIndex, SelectCharState::kNone);
    EXPECT_TRUE(Events().empty());
}

TEST_F(SelectCharStateTest, ArrivalRadiusByFrameTime)
{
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
    state.Tick(0.0105f);
    // 100 - 10.5 -> 89, then 89 + 10.5 -> 99.
    EXPECT_EQ(state.selectedYaw, 99);
    state.rotateRight = false;
    state.selectedYaw = 5;
    state.Tick(0.0105f);
    EXPECT_EQ(state.selectedYaw, uint16_t(-5)) << "wraps within the turn";
}

TEST_F(SelectCharStateTest, ExpiryInTheTickClearsTheChoiceAndRebuilds)
{
    Scene(3);
    CharacterList[2].deleteFlag = 1;
    CharacterList[2].deleteTime = 50;
    state.SelectCharacter(0);

    state.Tick(0.2f);
    EXPECT_EQ(CharacterList.Count(), 3) << "the clock is not set";
    EXPECT_EQ(state.selectedIndex, 0);

    clockEngine.serverTime = 60;
    state.Tick(0.2f);
    EXPECT_EQ(CharacterList.Count(), 2);
    EXPECT_EQ(state.selectedIndex, SelectCharState::kNone);
    ASSERT_EQ(CharacterPreviews.Count(), 2);
    EXPECT_EQ(CharacterPreviews[1]->unitId, 1u);
}

TEST_F(SelectCharStateTest, ClicksChooseOnlyAnotherHoveredPreview)
{
    Scene(3);
    state.SelectCharacter(0);
    FiredGameEvents().clear();

    state.OnKey(1, 1);
    state.hoveredPreview = CharacterPreviews[0];
    state.OnKey(1, 1);
    EXPECT_TRUE(Events().empty()) << "no hover, then the chosen one";
    EXPECT_TRUE(state.UpdateCursor());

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
    engine->selectCharLocs.RemoveN(2, 3);
    Scene(4);
    state.SelectCharacter(3);
    EXPECT_EQ(state.selectedIndex, 3);
    state.Tick(0.2f);
    state.SelectCharacter(1);
    state.Tick(0.2f);
    EXPECT_EQ(CharacterPreviews[3], nullptr);
}

TEST_F(SelectCharStateTest, EnterWithAnEmptyListChoosesNothing)
{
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
    ChatLog.Push(ChatLogEntry { CHAT_GM, KString(), KString(), KString("during"), 1, 0, KString() });
    state.Leave();
    EXPECT_TRUE(ChatLog.IsEmpty());
}

TEST_F(SelectCharStateTest, EnterChoosesTheLastSelectedAgain)
{
    Scene(3);
    LastSelectedCharacter = 2;
    ChosenCharacterName = "old";
    state.pendingDeleteName = "x";
    state.Enter();
    EXPECT_EQ(CharacterPreviews.Count(), 3);
    EXPECT_EQ(state.selectedIndex, 2);
    EXPECT_STREQ(ChosenCharacterName.Text(), "c2");
    EXPECT_TRUE(state.pendingDeleteName.IsEmpty());
    state.Leave();
    EXPECT_TRUE(CharacterPreviews.IsEmpty());
    EXPECT_EQ(state.selectedIndex, SelectCharState::kNone);
}

TEST_F(SelectCharStateTest, TheLoginLineSendsTheEnterRequest)
{
    ChosenCharacterName = "c0";
    EXPECT_FALSE(state.Exec("logout"));
    EXPECT_TRUE(state.Exec("login"));
    // The request names the character the game is entered with.
    EXPECT_STREQ(engine->myUnitName.Text(), "c0");
}

namespace {

// One list-form record with a name, level, mark and stamp.
void ListRecord(loopback::BodyWriter& body, const char* name, uint8_t level, uint32_t deleteTime, uint32_t stamp)
{
    body.u8(deleteTime ? 1 : 0).u32(deleteTime).u8(0).str(name);
    body.u32(0).u32(0).u32(0).u8(level).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    for (int32_t i = 0; i < 13; ++i)
        body.u32(0);
    body.u32(stamp);
}

void Dispatch(ClientState& state, const loopback::Bytes& body)
{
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
    state.RegisterHandlers();
    engine->serverFloats[GSF_Fee_Sec] = 3.0f;
    loopback::BodyWriter body(680);
    body.str("ticket").u32(0).u32(100).u8(3);
    ListRecord(body, "a", 60, 0, 5);
    ListRecord(body, "b", 12, 1709622489u, 9);
    ListRecord(body, "c", 60, 0, 9);
    Dispatch(state, body);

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
    ReplaceClientState(CS_SelectChar, nullptr);
}

TEST_F(SelectCharStateTest, ACharacterListCutShortChangesNothing)
{
    Scene(2);
    ReplaceClientState(CS_SelectChar, &state);
    state.RegisterHandlers();
    loopback::BodyWriter body(680);
    body.str("t").u32(0).u32(1).u8(3);
    ListRecord(body, "a", 60, 0, 1);
    Dispatch(state, body);
    EXPECT_EQ(CharacterList.Count(), 2);
    EXPECT_STREQ(CharacterList[0].name.Text(), "c0");
    EXPECT_TRUE(Events().empty());
    ReplaceClientState(CS_SelectChar, nullptr);
}
