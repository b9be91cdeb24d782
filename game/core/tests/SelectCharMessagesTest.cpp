// The character selection's messages that the play state shares: 614, 680,
// 1171 and 1380, in the selection's table and in the play state's.

#include "FrontEndLists.h"
#include "GameCoreTestSupport.h"
#include "InGameHandlers.h"
#include "LoopbackCodec.h"

#include <memory>

using loopback::BodyWriter;

namespace {

// Sends raw message bodies through the handler tables of the selection and play states and checks
// the globals and events they leave. Both tables come from SetUpClientStates, so it has to run
// before the first Dispatch. WorldList, the line-change variables and the play state's table
// outlive a test, which is why TearDown puts them back.
class SelectCharMessages : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        ReplaceClientState(CS_SelectChar, nullptr);
        SetUpClientStates();
        SeamCalls().clear();
        FiredGameEvents().clear();
    }
    void TearDown() override
    {
        WorldList.Empty();
        LineChangeTicket = 0;
        LineChangePending = false;
        GetInGameState().messageHandlers = MessageHandlerTable {};
        GameCoreTest::TearDown();
    }

    // The body in a block of exactly its size, to the state's table.
    static void Dispatch(int32_t state, const loopback::Bytes& body)
    {
        // A heap block without spare room puts a read past the body outside the allocation, where
        // a memory checker can catch it.
        auto block = std::make_unique<uint8_t[]>(body.size());
        std::copy(body.begin(), body.end(), block.get());
        NetMessageReader reader(block.get(), int32_t(body.size()));
        DispatchToClientState(GetClientStateAt(state), reader);
    }

    static std::vector<int32_t> EventIds()
    {
        std::vector<int32_t> ids;
        for (const FiredGameEvent& event : FiredGameEvents())
            ids.push_back(event.id);
        return ids;
    }

    static std::vector<std::string> WorldNames()
    {
        std::vector<std::string> names;
        for (const WorldEntry& world : WorldList)
            names.push_back(world.name.Text());
        return names;
    }
};

// Four entries of name, address, port and state byte. The two middle ones, named for what they
// lack, are expected to be dropped, which leaves "one" and "two".
BodyWriter Lines()
{
    BodyWriter body(1171);
    body.u32(4);
    body.str("one").str("127.0.0.1").u16(7001).u8(1);
    body.str("no port").str("127.0.0.1").u16(0).u8(1);
    body.str("no address").str("").u16(7003).u8(1);
    body.str("two").str("host").u16(7004).u8(9);
    return body;
}

} // namespace

TEST_F(SelectCharMessages, TheServersLinesReplaceTheWorldListKeepingThoseThatCanBeReached)
{
    for (int32_t state : { CS_SelectChar, CS_InGame }) {
        SCOPED_TRACE(state);
        WorldList.Empty();
        // The old entry shows whether the list is replaced or only added to.
        WorldList.Push(WorldEntry { "old", "10.0.0.1", 1, 0 });
        FiredGameEvents().clear();
        Dispatch(state, Lines());
        EXPECT_EQ(WorldNames(), (std::vector<std::string> { "one", "two" }));
        // Index 1 is the fourth entry sent, so its port and state also show that the fields of the
        // dropped entries were still read.
        EXPECT_EQ(WorldList[1].wPort, 7004);
        EXPECT_EQ(WorldList[1].state, 9);
        EXPECT_EQ(EventIds(), (std::vector<int32_t> { CLGE_LoginGetServerList }));
    }
}

TEST_F(SelectCharMessages, ALineListCutShortOrWithAHostileCountChangesNothing)
{
    loopback::Bytes full = Lines();
    WorldList.Push(WorldEntry { "old", "10.0.0.1", 1, 0 });
    // Cuts start at 2, the message id alone. Many later cuts hold whole entries before the break,
    // so the handler may not touch WorldList until the entire body has been read.
    for (size_t length = 2; length < full.size(); ++length) {
        Dispatch(CS_SelectChar, loopback::Bytes(full.begin(), full.begin() + ptrdiff_t(length)));
        ASSERT_EQ(WorldNames(), (std::vector<std::string> { "old" })) << length;
    }
    // The count claims 4,294,967,295 entries but the body holds one, complete in itself; that one
    // must not be kept either.
    Dispatch(CS_SelectChar, BodyWriter(1171).u32(0xFFFFFFFF).str("a").str("b").u16(1).u8(0));
    EXPECT_EQ(WorldNames(), (std::vector<std::string> { "old" }));
    EXPECT_TRUE(FiredGameEvents().empty());
}

TEST_F(SelectCharMessages, TheLineTicketIsClearedInEitherState)
{
    for (int32_t state : { CS_SelectChar, CS_InGame }) {
        LineChangeTicket = 77;
        Dispatch(state, BodyWriter(1380));
        EXPECT_EQ(LineChangeTicket, 0u) << state;
    }
}

TEST_F(SelectCharMessages, TheChosenLineEndsTheChangeInTheSelectionAndMovesItOnElsewhere)
{
    // Dispatch only picks a table, so each half must also make its state the current one.
    ASSERT_TRUE(SetClientState(CS_SelectChar, true));
    LineChangePending = true;
    SetChangeLineStep(0);
    Dispatch(CS_SelectChar, BodyWriter(614));
    EXPECT_FALSE(LineChangePending);
    EXPECT_EQ(GetChangeLineStep(), 0);
    EXPECT_EQ(EventIds(), (std::vector<int32_t> { CLGE_LoginSelLineOk }));

    ASSERT_TRUE(SetClientState(CS_InGame, true));
    // Drops the event of the first half, so the check for no events concerns the play state alone.
    FiredGameEvents().clear();
    LineChangePending = true;
    Dispatch(CS_InGame, BodyWriter(614));
    EXPECT_TRUE(LineChangePending);
    EXPECT_EQ(GetChangeLineStep(), 6);
    EXPECT_TRUE(FiredGameEvents().empty());
    // TearDown does not reset the step, so the 6 would reach later tests.
    SetChangeLineStep(0);
}

TEST_F(SelectCharMessages, ThePlayStateHoldsTheSelectionsHandlersOfTheSharedIds)
{
    const MessageHandlerTable& selection = GetClientStateAt(CS_SelectChar)->messageHandlers;
    const MessageHandlerTable& play = GetInGameState().messageHandlers;
    for (uint16_t id : kSelectionSharedIds)
        EXPECT_EQ(play.entries[id], selection.entries[id]) << id;
    // Two null entries would also compare equal, so these ids are checked for having a handler at
    // all.
    EXPECT_NE(play.entries[1171], nullptr);
    EXPECT_NE(play.entries[680], nullptr);
}
