/*
 * Exercises the client's state machine: how a change is requested, which leave and enter calls it
 * causes, and whose handlers a message reaches. SetClientState switches at once when its second
 * argument is true; otherwise it leaves a request that ApplyClientState carries out later. The
 * checks read the recorded calls, so tests clear them after their own preparing switch.
 * SetUpClientStates empties the lists and handler tables, lets the states register and enters the
 * first one, while LeaveClientStates ends the run.
 */
#include "FrontEndLists.h"
#include "GameCoreTestSupport.h"
#include "KConfig.h"
#include "SkillTable.h"
#include "TempFolder.h"

using Calls = std::vector<std::string>;

namespace {

std::vector<std::string> gHandled;

// The prefix tells which state's table was used, since both states register id 478.
void HandleInAuth(ClientState*, NetMessageReader& reader)
{
    gHandled.push_back("auth " + std::to_string(reader.Id()));
}

void HandleInSelection(ClientState*, NetMessageReader& reader)
{
    gHandled.push_back("selection " + std::to_string(reader.Id()));
}

void Dispatch(uint16_t id)
{
    // The reader points into this buffer, which therefore has to live until the dispatch returns.
    std::vector<uint8_t> body = MessageBody(id);
    NetMessageReader reader(body.data(), int32_t(body.size()));
    DispatchToClientState(GetCurrentClientState(), reader);
}

} // namespace

using ClientStateMachine = GameCoreTest;

TEST_F(ClientStateMachine, NothingIsCurrentBeforeSetUp)
{
    for (int32_t i = 0; i < kClientStateCount; ++i)
        EXPECT_FALSE(IsClientState(i));
    EXPECT_EQ(GetCurrentClientState(), nullptr);
    Dispatch(478);   // no state: dropped
}

TEST_F(ClientStateMachine, OnlyTheLastDeferredRequestIsAppliedWithOneLeaveAndOneEnter)
{
    SetClientState(0, true);
    SeamCalls().clear();
    SetClientState(1, false);
    // This replaces the pending request for state 1, which is neither entered nor left.
    SetClientState(3, false);
    EXPECT_TRUE(IsClientState(0));
    EXPECT_EQ(Recorded(), Calls {});
    ApplyClientState();
    EXPECT_EQ(Recorded(), (Calls { "Leave 0", "Enter 3" }));
    EXPECT_TRUE(IsClientState(3));
    // The request was used up by the first call, so a second one changes nothing.
    ApplyClientState();
    EXPECT_EQ(Recorded().size(), 2u);
}

TEST_F(ClientStateMachine, RequestingTheCurrentStateDoesNothingAndCancelsAPendingRequest)
{
    SetClientState(2, true);
    SeamCalls().clear();
    SetClientState(2, true);
    EXPECT_EQ(Recorded(), Calls {});
    SetClientState(1, false);
    // Asking for the current state drops the pending request for state 1, so the next apply has
    // nothing to do.
    SetClientState(2, false);
    ApplyClientState();
    EXPECT_EQ(Recorded(), Calls {});
    EXPECT_TRUE(IsClientState(2));
}

TEST_F(ClientStateMachine, IndicesOutsideTheTableAreRefused)
{
    SetClientState(1, true);
    SeamCalls().clear();
    // The values lie on both sides of the range; a check of the upper bound alone would let -1 and
    // INT32_MIN through.
    for (int32_t index : { -1, 6, 7, 1000, INT32_MIN }) {
        EXPECT_FALSE(SetClientState(index, true)) << index;
        EXPECT_FALSE(IsClientState(index)) << index;
        EXPECT_EQ(GetClientStateAt(index), nullptr) << index;
    }
    ApplyClientState();
    EXPECT_EQ(Recorded(), Calls {});
    EXPECT_TRUE(IsClientState(1));
}

TEST_F(ClientStateMachine, GoingBackToSelectionFromPlayForgetsChatPartnersAtOnce)
{
    SetClientState(CS_InGame, true);
    InGameState& play = GetInGameState();
    play.imChatNames.Push("Lin");
    play.imChatNames.Push("Mo");
    // The request is deferred, yet the names go right away, while play is still the current state.
    SetClientState(CS_SelectChar, false);
    EXPECT_TRUE(play.imChatNames.IsEmpty());
    EXPECT_TRUE(IsClientState(CS_InGame));
    ApplyClientState();
    EXPECT_TRUE(IsClientState(CS_SelectChar));

    // From any other state the list is not touched.
    play.imChatNames.Push("Lin");
    SetClientState(CS_SelectChar, false);
    EXPECT_EQ(play.imChatNames.Count(), 1);
}

TEST_F(ClientStateMachine, MessagesReachOnlyTheCurrentStatesHandlers)
{
    // These pairs get into the handler tables only when SetUpClientStates has the states register.
    State(CS_Auth).toRegister = { { 478, HandleInAuth }, { 400, HandleInAuth } };
    State(CS_SelectChar).toRegister = { { 478, HandleInSelection }, { 1457, HandleInSelection } };
    SetUpClientStates();
    gHandled.clear();

    SetClientState(CS_Auth, true);
    for (uint16_t id : { 478, 1457, 1458, 65535, 0 })
        Dispatch(id);
    SetClientState(CS_SelectChar, true);
    // Id 400 belongs to the state just left and 1458 to neither, so both must vanish without a
    // call.
    for (uint16_t id : { 478, 400, 1457, 1458 })
        Dispatch(id);
    EXPECT_EQ(gHandled, (std::vector<std::string> { "auth 478", "selection 478", "selection 1457" }));
}

TEST_F(ClientStateMachine, SetUpRegistersEveryStateInOrderOnEmptiedTablesAndEntersTheServerList)
{
    State(CS_Auth).messageHandlers.entries[12] = HandleInAuth;   // left from before: cleared
    WorldList.Push(WorldEntry { "w", "1.2.3.4", 1 });
    CharacterList.Push(CharacterEntry {})->name = "c";
    LineChangeTicket = 9;
    SetUpClientStates();
    // The first state is entered after the last registration, so its handlers are in place by
    // then. The sequence has no state 4.
    EXPECT_EQ(Recorded(), (Calls { "RegisterHandlers 0", "RegisterHandlers 1", "RegisterHandlers 2",
                                "RegisterHandlers 3", "RegisterHandlers 5", "Enter 0" }));
    EXPECT_EQ(State(CS_Auth).messageHandlers.entries[12], nullptr);
    EXPECT_TRUE(WorldList.IsEmpty());
    EXPECT_TRUE(CharacterList.IsEmpty());
    EXPECT_EQ(LineChangeTicket, 0u);
    EXPECT_TRUE(IsClientState(CS_ServerList));
}

TEST_F(ClientStateMachine, TheActorViewerIsEnteredFirstOnlyForTrueInAnyCase)
{
    struct Case {
        const char* line;
        int32_t first;
    };
    const Case cases[] = {
        { "ActorEditor=TRUE\r\n", CS_ActorEditor },
        { "ActorEditor=true\r\n", CS_ActorEditor },
        { "ActorEditor=True\r\n", CS_ActorEditor },
        { "ActorEditor=1\r\n", CS_ServerList },
        { "ActorEditor=yes\r\n", CS_ServerList },
        { "", CS_ServerList },
    };
    TempFolder folder;
    for (const Case& c : cases) {
        // The pointer difference is the case's index, so each case gets a file name of its own.
        std::string path = folder.Path(std::string("main") + std::to_string(&c - cases) + ".ini");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the config is loaded.
        std::ofstream(path, std::ios::binary) << "[Zenthor]\r\nEngine=Zenthor.KEngine\r\n" << c.line;
        LoadMainConfig(path.c_str());
        // Each case has to start without a current state, or the one entered by the case before
        // would carry over.
        ResetClientStateMachine();
        SetUpClientStates();
        EXPECT_TRUE(IsClientState(c.first)) << c.line;
        FreeConfigCache();
    }
}

TEST_F(ClientStateMachine, LeavingTheStatesLeavesTheCurrentOneAndEmptiesTheFrontEndLists)
{
    SetClientState(CS_SelectChar, true);
    SeamCalls().clear();
    WorldList.Push(WorldEntry { "w", "1.2.3.4", 1 });
    CharacterList.Push(CharacterEntry {})->name = "c";
    HiddenChatSenders.Set("spammer", 1);
    hiddenSkillParticles.Set(7, 1);
    LeaveClientStates();
    EXPECT_EQ(Recorded(), Calls { "Leave 2" });
    // Leave has been called, but the state still counts as current.
    EXPECT_TRUE(IsClientState(CS_SelectChar));
    EXPECT_TRUE(WorldList.IsEmpty());
    EXPECT_TRUE(CharacterList.IsEmpty());
    EXPECT_EQ(HiddenChatSenders.Count(), 0);
    EXPECT_EQ(hiddenSkillParticles.Count(), 0);
}
