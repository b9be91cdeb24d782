// The character selection's own messages: the replies to its requests,
// character updates, the disconnect notice, the entry into play and the
// read-and-raise rows. Bodies go straight to the state's table.

#include "CharacterList.h"
#include "ClientStates.h"
#include "GameCoreTestSupport.h"
#include "SelectionSceneTesting.h"
#include "ItemTable.h"
#include "KEngine.h"
#include "KGameEngine.h"
#include "KUnit.h"
#include "LoopbackGameServer.h"
#include "RecordContainers.h"

#include <memory>
#include <string>

using loopback::BodyWriter;
using loopback::CharacterRecord;

namespace {

// SetUp registers one item with this part id. A preview wearing the item shows 41 in its US_Glass
// slot, and 0 when the glasses are hidden.
constexpr int32_t kGlassPart = 41;
constexpr int32_t kGlassItem = 500;

// Feeds server replies to the fixture's own selection state and compares the events they raise,
// the character list, the previews and the chosen index. Most tests first build a scene of
// characters named c0, c1 and so on, then clear the events, so that only the reply's own remain.
class SelectCharReplies : public SelectionSceneTest {
protected:
    void SetUp() override
    {
        SelectionSceneTest::SetUp();
        ItemInfoSlots.prepare();
        // The slots keep the record from here on; TearDown releases it through clearAndFree.
        ItemInfo* glass = NewRecord<ItemInfo>();
        glass->guid = kGlassItem;
        glass->cl_unit_sec_id = kGlassPart;
        ItemInfoSlots.put(kGlassItem, glass);
        // The fixture's object must take the place of CS_SelectChar before SetClientState, so that
        // it is the one entered.
        ReplaceClientState(CS_SelectChar, &state);
        state.RegisterHandlers();
        SetClientState(CS_SelectChar, true);
        DisconnectAnnounced = false;
        FiredGameEvents().clear();
    }
    void TearDown() override
    {
        ItemInfoSlots.clearAndFree();
        DisconnectAnnounced = false;
        // The state list must not keep a pointer to a member that dies with the fixture.
        ReplaceClientState(CS_SelectChar, nullptr);
        SelectionSceneTest::TearDown();
    }

    // Uses the fixture's state directly, whichever state is current. The block has exactly the
    // body's size, so an overlong read leaves the allocation.
    void Dispatch(const loopback::Bytes& body)
    {
        auto block = std::make_unique<uint8_t[]>(body.size());
        std::copy(body.begin(), body.end(), block.get());
        NetMessageReader reader(block.get(), int32_t(body.size()));
        DispatchToClientState(&state, reader);
    }

    static IntEventList Events()
    {
        // Loading layouts raises others.
        return FiredIntEvents([](int32_t id) { return id != CLGE_UnitDestroy && id != CLGE_Loading; });
    }

};

} // namespace

TEST_F(SelectCharReplies, ReadAndRaiseRows)
{
    // The value is passed on as a signed number: 0xFFFFFFFE arrives as -2. The last row is 1070
    // without its value, which must raise nothing, while 971 and 1231 carry no value and still
    // raise their events.
    const struct {
        loopback::Bytes body;
        IntEventList events;
    } cases[] = {
        { BodyWriter(507).u32(0xFFFFFFFE), { { CLGE_GamePlayPassWordError, { -2 } } } },
        { BodyWriter(971), { { CLGE_PlayerLoginAck, {} } } },
        { BodyWriter(1070).u32(42), { { CLGE_LoginQueue, { 42 } } } },
        { BodyWriter(1231), { { CLGE_SendPassword, {} } } },
        { BodyWriter(1070), {} },
    };
    for (const auto& c : cases) {
        FiredGameEvents().clear();
        Dispatch(c.body);
        EXPECT_EQ(Events(), c.events) << loopback::ToHex(c.body);
    }
}

TEST_F(SelectCharReplies, TheDisconnectNoticeCarriesAValueOnlyForReasonThree)
{
    // Reason 3 needs a second value, so this body is incomplete and neither sets the flag nor
    // raises an event.
    Dispatch(BodyWriter(265).u8(3));
    EXPECT_FALSE(DisconnectAnnounced) << "reason 3 without its value";
    Dispatch(loopback::disconnectNotice(1));
    EXPECT_TRUE(DisconnectAnnounced);
    Dispatch(loopback::disconnectNotice(3, 600));
    // The second notice is raised although DisconnectAnnounced is already set; the flag does not
    // silence later ones.
    EXPECT_EQ(Events(), (IntEventList { { CLGE_ServerDisconnected, { 1 } }, { CLGE_ServerDisconnected, { 3, 600 } } }));
}

TEST_F(SelectCharReplies, TheAcceptedEntrySetsTheServerClockAndEntersPlayWithinTheHandler)
{
    Dispatch(loopback::loginAccepted(1709622489u, 7));
    EXPECT_EQ(clockEngine.serverTime, 1709622489);
    EXPECT_TRUE(clockEngine.serverClockRunning);
    // Nothing runs between the dispatch and this check, so a change of state put off to a later
    // update would fail here.
    EXPECT_TRUE(IsClientState(CS_InGame));
}

TEST_F(SelectCharReplies, EqualStampsChooseEveryEntryOnTheWayAndEndOnTheLast)
{
    // With all stamps at 4, a stamp equal to the best so far still takes the choice, so it moves
    // from 0 to 1 to 2.
    std::vector<CharacterRecord> records(3);
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].name = "n" + std::to_string(i);
        records[i].level = 60;
        records[i].selectStamp = 4;
    }
    // Choosing an entry marked for deletion raises CLGE_UnDeleteChar with its index and time, here
    // 1 and 1000, in place of CLGE_SelectTargetChar.
    records[1].deleteFlag = 1;
    records[1].deleteTime = 1000;
    Dispatch(loopback::characterList("t", 0, records));
    EXPECT_EQ(LastSelectedCharacter, 2);
    EXPECT_EQ(state.selectedIndex, 2);
    const IntEventList events = Events();
    // Guards the three-element range below; events after the third are not compared.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ((IntEventList { events.begin(), events.begin() + 3 }),
              (IntEventList { { CLGE_SelectTargetChar, { 0 } },
                              { CLGE_UnDeleteChar, { 1, 1000 } },
                              { CLGE_SelectTargetChar, { 2 } } }));
}

TEST_F(SelectCharReplies, AnUpdateOfAnotherNameStillRedressesEveryPreview)
{
    Scene(2);
    // Both characters wear the same glasses but only the second sets showFashion. Rebuilding the
    // previews ignores the flag, while the update applies it, so the first preview goes from 41 to
    // 0.
    CharacterList[0].fashionGlassItem = kGlassItem;
    CharacterList[1].fashionGlassItem = kGlassItem;
    CharacterList[1].showFashion = 1;
    state.RebuildPreviews();
    ASSERT_EQ(CharacterPreviews[0]->ownPartIds[US_Glass], kGlassPart) << "shown at spawn whatever the flag";
    FiredGameEvents().clear();

    // No entry has this name, so no record is taken and nothing is chosen, yet CLGE_AuthWorldOk is
    // still raised.
    CharacterRecord nobody;
    nobody.name = "nobody";
    Dispatch(loopback::characterUpdate(nobody));
    EXPECT_EQ(CharacterPreviews[0]->ownPartIds[US_Glass], 0) << "no fashion shown";
    EXPECT_EQ(CharacterPreviews[1]->ownPartIds[US_Glass], kGlassPart);
    EXPECT_STREQ(CharacterList[0].name.Text(), "c0");
    EXPECT_EQ(state.selectedIndex, SelectCharState::kNone);
    EXPECT_EQ(Events(), (IntEventList { { CLGE_AuthWorldOk, {} } }));
}

TEST_F(SelectCharReplies, AnUpdateTakesTheRecordButKeepsTheEntrysOwnFlagsAndChoosesIt)
{
    Scene(2);
    CharacterEntry& entry = CharacterList[1];
    // These values are meant to survive the update: renameFlag stays 1 against the record's 0, and
    // attribute1 stays 9 against its 1. Attribute5 is not protected and takes the 5 from
    // attributes[4].
    entry.renameFlag = 1;
    entry.attribute1 = 9;
    entry.deleteTime = 77;
    entry.deleteTimeText = "kept";
    CharacterRecord record;
    record.name = "c1";
    record.renameFlag = 0;
    record.attributes[0] = 1;
    record.attributes[4] = 5;
    record.level = 12;
    record.displayId = 3;
    record.selectStamp = 8;
    Dispatch(loopback::characterUpdate(record));
    EXPECT_EQ(entry.renameFlag, 1);
    EXPECT_EQ(entry.attribute1, 9);
    EXPECT_EQ(entry.attribute5, 5);
    EXPECT_EQ(entry.deleteTime, 77u);
    EXPECT_STREQ(entry.deleteTimeText.Text(), "kept");
    EXPECT_EQ(entry.level, 12);
    EXPECT_EQ(entry.selectStamp, 8u);
    // The new level, 12, is what sets this flag.
    EXPECT_TRUE(AnyCharacterNot60);
    EXPECT_EQ(LastSelectedCharacter, 1);
    EXPECT_EQ(state.selectedIndex, 1);
    // The entry is chosen before CLGE_AuthWorldOk is raised, so a listener to the latter already
    // finds the new choice.
    EXPECT_EQ(Events(), (IntEventList { { CLGE_SelectTargetChar, { 1 } }, { CLGE_AuthWorldOk, {} } }));
}

TEST_F(SelectCharReplies, DeletionRepliesByResultAlwaysEmptyThePendingName)
{
    // Result 0: the entry goes and the previews are made again.
    Scene(3);
    state.SelectCharacter(1);
    // The reply carries a result and a time but no name. The handler finds the entry through
    // pendingDeleteName, so each case must set it before dispatching.
    state.pendingDeleteName = "c1";
    FiredGameEvents().clear();
    Dispatch(loopback::deleteReply(0, 0));
    ASSERT_EQ(CharacterList.Count(), 2);
    EXPECT_STREQ(CharacterList[1].name.Text(), "c2");
    ASSERT_EQ(CharacterPreviews.Count(), 2);
    // c2 has moved from index 2 to 1, and its preview's unit id is 1 as well: ids follow the list
    // positions again after the rebuild.
    EXPECT_EQ(CharacterPreviews[1]->unitId, 1u);
    EXPECT_EQ(state.selectedIndex, SelectCharState::kNone);
    EXPECT_TRUE(state.pendingDeleteName.IsEmpty());
    EXPECT_EQ(Events(), (IntEventList { { CLGE_NotTargetChar, {} } }));

    // Result 1: marked with its time, nothing chosen.
    state.SelectCharacter(0);
    state.pendingDeleteName = "c0";
    FiredGameEvents().clear();
    Dispatch(loopback::deleteReply(1, 1709622489u));
    // With result 1 the entry stays in the list and is only marked; the text is formatted from the
    // same time.
    EXPECT_EQ(CharacterList[0].deleteFlag, 1);
    EXPECT_EQ(CharacterList[0].deleteTime, 1709622489u);
    EXPECT_EQ(CharacterList[0].deleteTimeText, FormatDeleteTime(1709622489u));
    EXPECT_EQ(state.selectedIndex, SelectCharState::kNone);
    EXPECT_TRUE(state.pendingDeleteName.IsEmpty());
    EXPECT_EQ(Events(), (IntEventList { { CLGE_NotTargetChar, {} } }));

    // A name that matches nothing, and a refusal.
    FiredGameEvents().clear();
    // An unmatched name is forgotten without an event, so the single event checked at the end
    // belongs to the refusal with result 6.
    state.pendingDeleteName = "gone";
    Dispatch(loopback::deleteReply(1, 5));
    EXPECT_TRUE(state.pendingDeleteName.IsEmpty());
    state.pendingDeleteName = "c2";
    Dispatch(loopback::deleteReply(6, 0));
    EXPECT_TRUE(state.pendingDeleteName.IsEmpty());
    EXPECT_EQ(CharacterList[1].deleteFlag, 0);
    EXPECT_EQ(Events(), (IntEventList { { CLGE_DeleteCharError, { 6, 2 } } }));
}

TEST_F(SelectCharReplies, UndeletionAndRenameReplies)
{
    Scene(2);
    CharacterList[1].deleteFlag = 1;
    CharacterList[1].renameFlag = 1;
    // As with deletion, the reply names nobody and the entry is found through the pending name.
    state.pendingUndeleteName = "c1";
    Dispatch(loopback::undeleteReply(4));
    EXPECT_EQ(CharacterList[1].deleteFlag, 1);
    EXPECT_TRUE(state.pendingUndeleteName.IsEmpty());
    // The refusal has emptied the name, so it must be set again for the second reply.
    state.pendingUndeleteName = "c1";
    Dispatch(loopback::undeleteReply(0));
    EXPECT_EQ(CharacterList[1].deleteFlag, 0);
    // A successful undeletion also chooses the restored entry.
    EXPECT_EQ(state.selectedIndex, 1);
    EXPECT_TRUE(state.pendingUndeleteName.IsEmpty());

    // This reply does carry the character's name. Any result is passed on in
    // CLGE_CharChangeNameError, even 0 for success, but only 0 clears the flag.
    Dispatch(loopback::renameReply("c1", 2));
    EXPECT_EQ(CharacterList[1].renameFlag, 1);
    Dispatch(loopback::renameReply("c1", 0));
    EXPECT_EQ(CharacterList[1].renameFlag, 0);
    EXPECT_EQ(Events(), (IntEventList { { CLGE_DeleteCharError, { 4, -1 } },
                                        { CLGE_SelectTargetChar, { 1 } },
                                        { CLGE_CharChangeNameError, { 2 } },
                                        { CLGE_CharChangeNameError, { 0 } } }));
}

// Every reply cut anywhere before its end, each in a block of exactly its
// size, is dropped whole: no event, no change to the list, the pending names,
// the choice or the clock, and no entry into play.
TEST_F(SelectCharReplies, EveryReplyCutShortChangesNothing)
{
    CharacterRecord record;
    // The name matches an entry of the scene, so an update applied halfway would show in the
    // snapshot.
    record.name = "c1";
    record.level = 12;
    record.selectStamp = 8;
    std::vector<CharacterRecord> records(2);
    records[0].name = "n0";
    records[1].name = "n1";
    const loopback::Bytes bodies[] = {
        loopback::disconnectNotice(3, 600), loopback::loginAccepted(1709622489u, 7),
        loopback::characterUpdate(record),  loopback::deleteReply(1, 1709622489u),
        loopback::undeleteReply(0),         loopback::renameReply("c1", 0),
        BodyWriter(507).u32(7),             BodyWriter(1070).u32(42),
        loopback::characterList("t", 0, records),
    };
    Scene(2);
    // Both flags are set so that the undeletion and rename replies have something to clear if a
    // cut one were wrongly obeyed.
    CharacterList[1].deleteFlag = 1;
    CharacterList[1].renameFlag = 1;
    // Joins everything the replies can alter into one string, so a single comparison covers it and
    // a failure prints both versions.
    const auto snapshot = [&] {
        std::string text = std::to_string(state.selectedIndex) + "|" + state.pendingDeleteName.Text() + "|"
            + state.pendingUndeleteName.Text() + "|" + std::to_string(LastSelectedCharacter) + "|"
            + std::to_string(clockEngine.serverTime) + "|" + std::to_string(IsClientState(CS_InGame)) + "|"
            + std::to_string(DisconnectAnnounced);
        for (const CharacterEntry& entry : CharacterList)
            text += std::string("|") + entry.name.Text() + "," + std::to_string(entry.level) + ","
                + std::to_string(entry.deleteFlag) + "," + std::to_string(entry.deleteTime) + ","
                + std::to_string(entry.renameFlag) + "," + std::to_string(entry.selectStamp);
        return text;
    };
    for (const loopback::Bytes& body : bodies) {
        // Runs from the bare id to one byte short of the whole body. For the character list this
        // includes cuts inside the second record, where the first must not be kept.
        for (size_t length = 2; length < body.size(); ++length) {
            SCOPED_TRACE(loopback::ToHex(body) + " cut to " + std::to_string(length));
            // Filled in again for every cut, since a handler that emptied the names before reading
            // its body would otherwise go unnoticed after the first.
            state.pendingDeleteName = "c1";
            state.pendingUndeleteName = "c1";
            FiredGameEvents().clear();
            // Taken afresh for each cut, so a change made by one is not reported again for those
            // after it.
            const std::string before = snapshot();
            Dispatch(loopback::Bytes(body.begin(), body.begin() + std::ptrdiff_t(length)));
            EXPECT_EQ(snapshot(), before);
            EXPECT_EQ(Events(), IntEventList {});
        }
    }
}
