// The quest messages (560, 1287, 264, 298, 1145, 65, 812, 1271, 373, 58,
// 289, 1204, 1279, 590), the NPC quest requery and the level-up reaction
// that runs it.

#include "UnitViewTesting.h"

#include "CertTable.h"
#include "EntryTable.h"
#include "QuestTables.h"

#include <memory>
#include <vector>

using loopback::BodyWriter;

namespace {

// For messages that need the play state but no units in view. The fixture owns the certificates it
// adds, while the quest, entry and certificate tables are globals that it has to empty after each
// test.
class QuestMessages : public PlayStateFixture {
protected:
    void TearDown() override
    {
        FreeQuestTable();
        FreeEntryTable();
        // The map borrows the test's certificates.
        CertInfoMap.clearAndFree();
        // The certificates member is destroyed only after TearDown, so the map is emptied while
        // its pointers are still valid.
        PlayStateFixture::TearDown();
    }
    // Each record has its own heap block, so the returned pointer and the one in the map stay
    // valid when the vector grows. Adding an id twice makes the map point to the later record.
    CertInfo* AddCertificate(int32_t id, bool achieved = false)
    {
        certificates.push_back(std::make_unique<CertInfo>());
        CertInfo* cert = certificates.back().get();
        cert->guid = id;
        cert->achieved = achieved;
        CertInfoMap.setLastWins(id, cert);
        return cert;
    }
    std::vector<std::unique_ptr<CertInfo>> certificates;
};

// Gives each of the four quest marks its own geometry, so that a test can tell which mark is shown
// by comparing MarkOf with the environment's pointers.
class NpcQuestMarks : public UnitViewFixture {
protected:
    void SetUp() override
    {
        UnitViewFixture::SetUp();
        UnitEnvironment& env = GetUnitEnvironment();
        env.questGiverEffect = Particles("giver");
        env.questInvGiverEffect = Particles("invGiver");
        env.questRewardEffect = Particles("reward");
        env.questInvRewardEffect = Particles("invReward");
    }
    void TearDown() override
    {
        FreeQuestTable();
        UnitViewFixture::TearDown();
    }
    // The geometry of the unit's quest mark; null when none is shown.
    static KGeom* MarkOf(const KUnit* unit) { return unit->questMarkActor ? unit->questMarkActor->geom : nullptr; }
};

// Quest records of these (id, type) pairs, and no others.
void QuestTypes(std::initializer_list<std::pair<uint16_t, int32_t>> types)
{
    // Starts from an empty table, so an id left out of the list really has no record; the tests
    // use that to see how such quests are treated.
    FreeQuestTable();
    QuestInfoSlots.prepare();
    for (const auto& [id, type] : types) {
        auto* quest = NewRecord<QuestInfo>();
        quest->guid = id;
        quest->type = type;
        QuestInfoSlots.put(id, quest);
    }
}

// Fills the lists directly, without a message, so no event fires and nothing is sorted. The
// position in the braces is the index in acceptedQuests: after { 4, 9 }, quest 9 is at 1. Each id
// is traced as well.
void Hold(InGameState& play, std::initializer_list<uint16_t> questIds)
{
    for (uint16_t id : questIds) {
        AcceptedQuest quest;
        quest.questId = id;
        play.acceptedQuests.Push(quest);
        play.tracedQuests.Push(id);
    }
}

// Returns the ids in list order, widened to uint32_t so that they compare with the same vector
// type as the traced and acceptable ids.
std::vector<uint32_t> HeldIds(const InGameState& play)
{
    std::vector<uint32_t> ids;
    for (const AcceptedQuest& quest : play.acceptedQuests)
        ids.push_back(quest.questId);
    return ids;
}

std::vector<uint32_t> TracedIds(const InGameState& play)
{
    return std::vector<uint32_t>(play.tracedQuests.begin(), play.tracedQuests.end());
}

std::vector<uint32_t> AcceptableIds(const InGameState& play)
{
    return std::vector<uint32_t>(play.acceptableQuests.begin(), play.acceptableQuests.end());
}

// Builds a whole 812 body in which each field has a different value, so that two fields read in
// the wrong order show up in the check.
BodyWriter PetCounter(uint16_t questId)
{
    BodyWriter body(812);
    body.u16(questId).u32(11).u32(12).u32(900).u8(1).u8(2);
    // The six floats are 0.5, 1.0 and so on up to 3.0, all exact in binary, so they can be
    // compared with EXPECT_EQ.
    for (int i = 1; i <= 6; ++i)
        body.f32(float(i) / 2);
    // This u16 follows the floats. A reader that takes too few or too many of them gets something
    // other than 13 here.
    return body.u16(13);
}

} // namespace

// Stands outside the unnamed namespace, so other tests can run the same rows. A row gives the
// name, the body, the expected trace, and optionally a check afterwards and a preparation before.
const std::vector<HandlerCase>& QuestCases()
{
    // The rows add no quest records, so lists keep the order in which ids arrive; sorting by quest
    // type has its own test below.
    static const std::vector<HandlerCase> cases = {
        { "560 passes the value", BodyWriter(560).u8(4), { "256 (int 4)" } },
        { "1287 reports the bag full with 2", BodyWriter(1287), { "140 (int 2)" } },
        { "264 passes both bytes", BodyWriter(264).u8(3).u8(9), { "252 (int 3, int 9)" } },
        { "298 code 5 carries a byte", BodyWriter(298).u8(5).u8(40), { "252 (int 5, int 40)" } },
        { "298 code 8 carries a u16", BodyWriter(298).u8(8).u16(700), { "252 (int 8, int 700)" } },
        { "298 another code carries nothing", BodyWriter(298).u8(6), { "252 (int 6)" } },
        { "1145 sets the held quest's time", BodyWriter(1145).u16(9).f32(30.5f), { "250 (int 9, float 30.5)" },
          [](const InGameState& play) { EXPECT_EQ(play.acceptedQuests[1].timer, 30.5f); },
          [](InGameState& play) { Hold(play, { 4, 9 }); } },
        { "1145 for a quest not held changes nothing", BodyWriter(1145).u16(5).f32(30.5f), {},
          [](const InGameState& play) { EXPECT_EQ(play.acceptedQuests[0].timer, 0.0f); },
          [](InGameState& play) { Hold(play, { 4 }); } },
        { "65 sets one counter and reports the quest's place",
          BodyWriter(65).u16(9).u8(4).u8(14).u32(1).u32(2).u32(3).u16(77), { "253 (int 9, int 1)" },
          [](const InGameState& play) {
              // Quest 9 was held second, hence index 1 here and the second number of the event.
              // Counter 4 is the last valid one.
              const QuestCounter& counter = play.acceptedQuests[1].counters[4];
              EXPECT_EQ(counter.kind, 14);
              // Folds three checks into one: 1 + 2 * 10 + 3 * 100 = 321, and any exchange of the
              // three values gives another sum, such as 312.
              EXPECT_EQ(counter.value1 + counter.value2 * 10 + counter.value3 * 100, 321u);
              EXPECT_EQ(counter.targetId, 77);
              // The neighbouring counter must stay untouched.
              EXPECT_EQ(play.acceptedQuests[1].counters[3].kind, 0);
          },
          [](InGameState& play) { Hold(play, { 4, 9 }); } },
        { "65 with a counter index above 4 changes nothing",
          BodyWriter(65).u16(9).u8(5).u8(14).u32(1).u32(2).u32(3).u16(77), {},
          [](const InGameState& play) {
              // Index 5 would be one past the last counter. Quest 5 is held right behind quest 9,
              // so a write past the end of 9's counters would be likely to show in it.
              for (const QuestCounter& counter : play.acceptedQuests[0].counters)
                  EXPECT_EQ(counter.kind, 0);
              EXPECT_EQ(play.acceptedQuests[1].questId, 5) << "the next quest is untouched";
              EXPECT_EQ(play.acceptedQuests[1].counters[0].kind, 0);
          },
          [](InGameState& play) { Hold(play, { 9, 5 }); } },
        { "65 for a quest not held changes nothing",
          BodyWriter(65).u16(3).u8(0).u8(1).u32(1).u32(2).u32(3).u16(77), {},
          [](const InGameState& play) { EXPECT_EQ(play.acceptedQuests[0].counters[0].kind, 0); },
          [](InGameState& play) { Hold(play, { 9 }); } },
        { "812 sets the pet counter; an unknown entry has no name", PetCounter(9), { "253 (int 9, int 0)" },
          [](const InGameState& play) {
              const QuestPetCounter& counter = play.acceptedQuests[0].petCounter;
              EXPECT_EQ(counter.entryId, 900u);
              // Entry 900 is not in the table for this row, so the counter is stored with its id
              // but without a name.
              EXPECT_TRUE(counter.entryName.IsEmpty());
              EXPECT_EQ(counter.valueA, 11u);
              EXPECT_EQ(counter.valueB, 12u);
              // valueC is the u16 at the end of the body, not a neighbour of the u32 values A and
              // B.
              EXPECT_EQ(counter.valueC, 13);
              EXPECT_EQ(counter.flagA, 1);
              EXPECT_EQ(counter.flagB, 2);
              EXPECT_EQ(counter.values[0], 0.5f);
              EXPECT_EQ(counter.values[5], 3.0f);
          },
          [](InGameState& play) { Hold(play, { 9 }); } },
        { "812 for a quest not held changes nothing", PetCounter(8), {},
          [](const InGameState& play) { EXPECT_EQ(play.acceptedQuests[0].petCounter.entryId, 0u); },
          [](InGameState& play) { Hold(play, { 9 }); } },
        { "1271 for a certificate without a record does nothing", BodyWriter(1271).u16(3), {} },
        { "373 reports the certificates", BodyWriter(373).u16(20).u16(3).u8(1).u8(2).u8(3), { "260 ()" } },
        { "373 with fewer bytes than ids", BodyWriter(373).u16(20).u16(1).u8(0xFF), { "260 ()" } },
        { "58 keeps a repeated id once", BodyWriter(58).u8(3).u16(7).u16(3).u16(7), { "262 (int 2)" },
          [](const InGameState& play) { EXPECT_EQ(AcceptableIds(play), (std::vector<uint32_t> { 7, 3 })); },
          [](InGameState& play) { play.acceptableQuests.Push(1); } },
        { "58 with no ids empties the list", BodyWriter(58).u8(0), { "262 (int 0)" },
          [](const InGameState& play) { EXPECT_TRUE(play.acceptableQuests.IsEmpty()); },
          [](InGameState& play) { play.acceptableQuests.Push(1); } },
        { "289 stores both lists, offers without a repeated id",
          BodyWriter(289).u32(50).u8(3).u16(1).u8(0).u16(2).u8(1).u16(1).u8(1).u8(2).u16(4).u8(0).u16(4).u8(0), {},
          [](const InGameState& play) {
              // The body offers (1, 0), (2, 1) and (1, 1) as id and flag, then hands in (4, 0)
              // twice. The second offer of 1 is dropped along with its flag of 1.
              const NpcQuestOffers* offers = play.npcQuestOffers.Find(50);
              ASSERT_NE(offers, nullptr);
              // Asserted, not just expected, because the lines below index up to 1.
              ASSERT_EQ(offers->offered.Count(), 2);
              EXPECT_EQ(offers->offered[0].questId, 1);
              EXPECT_EQ(offers->offered[0].flag, 0) << "the first of a repeated id stays";
              EXPECT_EQ(offers->offered[1].questId, 2);
              EXPECT_EQ(offers->submittable.Count(), 2) << "no test for repeats";
          } },
        { "289 with two empty lists stores them", BodyWriter(289).u32(50).u8(0).u8(0), {},
          [](const InGameState& play) {
              // Empty lists still make an entry: Find must succeed, and the old offer of quest 9
              // must be gone, so the message replaces the lists instead of adding to them.
              const NpcQuestOffers* offers = play.npcQuestOffers.Find(50);
              ASSERT_NE(offers, nullptr);
              EXPECT_TRUE(offers->offered.IsEmpty());
              EXPECT_TRUE(offers->submittable.IsEmpty());
          },
          [](InGameState& play) {
              NpcQuestOffers old;
              old.offered.Push({ 9, 1 });
              play.npcQuestOffers.Set(50, old);
          } },
        { "1204 holds, traces and requeries",
          BodyWriter(1204).u16(6).u8(1).f32(12.0f), { "244 (int 6)" },
          [](const InGameState& play) {
              EXPECT_EQ(HeldIds(play), (std::vector<uint32_t> { 4, 6 }));
              EXPECT_EQ(TracedIds(play), (std::vector<uint32_t> { 4, 6 }));
              const AcceptedQuest& quest = play.acceptedQuests[1];
              EXPECT_EQ(quest.state, 1);
              EXPECT_EQ(quest.timer, 12.0f);
              EXPECT_TRUE(quest.petCounter.entryName.IsEmpty());
              EXPECT_EQ(play.npcQuestOffers.Count(), 0) << "the offers are asked for again";
          },
          [](InGameState& play) {
              // The empty offer entry is there only so that the requery has something to forget:
              // the count goes from 1 to 0.
              Hold(play, { 4 });
              play.npcQuestOffers.Set(50, NpcQuestOffers {});
          } },
        { "1279 sets the state and reports the place", BodyWriter(1279).u16(6).u8(2), { "251 (int 6, int 1, int 2)" },
          [](const InGameState& play) { EXPECT_EQ(play.acceptedQuests[1].state, 2); },
          [](InGameState& play) { Hold(play, { 4, 6 }); } },
        { "1279 for a quest not held still requeries", BodyWriter(1279).u16(5).u8(2), {},
          [](const InGameState& play) {
              // No event is expected and quest 4 keeps its state, yet the offers are gone, so the
              // requery does not depend on finding the quest.
              EXPECT_EQ(play.acceptedQuests[0].state, 0);
              EXPECT_EQ(play.npcQuestOffers.Count(), 0);
          },
          [](InGameState& play) {
              Hold(play, { 4 });
              play.npcQuestOffers.Set(50, NpcQuestOffers {});
          } },
        { "590 submitted: lost, then submit; every traced entry goes", BodyWriter(590).u16(6).u8(1),
          { "245 (int 6)", "247 (int 6)" },
          [](const InGameState& play) {
              EXPECT_EQ(HeldIds(play), (std::vector<uint32_t> { 4 }));
              EXPECT_EQ(TracedIds(play), (std::vector<uint32_t> { 4 }));
          },
          [](InGameState& play) {
              // Quest 6 is traced twice, { 4, 6, 6 }, so removing only the first match would leave
              // one behind.
              Hold(play, { 4, 6 });
              play.tracedQuests.Push(6);
          } },
        { "590 given up: lost, then discard", BodyWriter(590).u16(6).u8(0), { "245 (int 6)", "246 (int 6)" },
          [](const InGameState& play) { EXPECT_TRUE(play.acceptedQuests.IsEmpty()); },
          [](InGameState& play) { Hold(play, { 6 }); } },
        { "590 for a quest not held still requeries", BodyWriter(590).u16(5).u8(1), {},
          [](const InGameState& play) {
              // Quest 5 is not held, so 6 stays and neither the lost nor the submit event fires,
              // but the offers are still cleared.
              EXPECT_EQ(HeldIds(play), (std::vector<uint32_t> { 6 }));
              EXPECT_EQ(play.npcQuestOffers.Count(), 0);
          },
          [](InGameState& play) {
              Hold(play, { 6 });
              play.npcQuestOffers.Set(50, NpcQuestOffers {});
          } },
    };
    return cases;
}

TEST_F(QuestMessages, EveryCaseOfTheQuestMessages)
{
    // The rows share one test and one fixture; what a row needs must come from its own
    // preparation.
    for (const HandlerCase& row : QuestCases())
        Run(row);
}

TEST_F(QuestMessages, GainedQuestsAndTheAcceptableListFollowTheQuestType)
{
    // 7 and 8 side quests, 3 a story quest, 9 without a record.
    QuestTypes({ { 7, 1 }, { 8, 1 }, { 3, 0 } });
    InGameState& play = EnterPlay();
    Dispatch(BodyWriter(58).u8(3).u16(7).u16(3).u16(7));
    // The repeated 7 is dropped, then type 0 goes before type 1, so 3 comes ahead of 7 although it
    // arrived later.
    EXPECT_EQ(AcceptableIds(play), (std::vector<uint32_t> { 3, 7 }));
    Dispatch(BodyWriter(58).u8(4).u16(7).u16(3).u16(7).u16(9));
    // Quest 9 has no record and sorts ahead of both types.
    EXPECT_EQ(AcceptableIds(play), (std::vector<uint32_t> { 9, 3, 7 }));
    // The event reports the length after repeats are dropped: 2 of the 3 ids sent, then 3 of 4.
    EXPECT_EQ(services.trace, (std::vector<std::string> { "262 (int 2)", "262 (int 3)" }));

    for (uint16_t id : { 7, 3, 9, 8 })
        Dispatch(BodyWriter(1204).u16(id).u8(0).f32(0));
    // 7 and 8 have the same type and keep the order in which they were gained, 7 before 8.
    EXPECT_EQ(HeldIds(play), (std::vector<uint32_t> { 9, 3, 7, 8 }));
    EXPECT_EQ(TracedIds(play), (std::vector<uint32_t> { 7, 3, 9, 8 })) << "the tracker keeps the gained order";

    // The place reported is the sorted one.
    services.trace.clear();
    Dispatch(BodyWriter(1279).u16(8).u8(1));
    // Quest 8 is last of the four held quests, so its place, counted from 0, is 3; the final 1 is
    // the new state.
    EXPECT_EQ(services.trace, (std::vector<std::string> { "251 (int 8, int 3, int 1)" }));
}

TEST_F(QuestMessages, APetCounterNamesTheEntryOfTheTable)
{
    // The entry has to be in place before the message is dispatched, as the name is put into the
    // counter when 812 is handled.
    EntryInfo& entry = EntryInfoMap.FindOrAdd(900);
    entry.placeholder = false;
    entry.name = "Wolf";
    InGameState& play = EnterPlay();
    Hold(play, { 9 });
    Dispatch(PetCounter(9));
    EXPECT_STREQ(play.acceptedQuests[0].petCounter.entryName.Text(), "Wolf");
}

TEST_F(QuestMessages, CertificatesAreMarkedOneByOneAndFromTheBits)
{
    // Certificates 0..30; 25 stays set and 26 clear, whatever the bits.
    for (int32_t id = 0; id <= 30; ++id)
        AddCertificate(id, id == 25);
    EnterPlay();
    Dispatch(BodyWriter(1271).u16(26));
    EXPECT_TRUE(GetCertInfo(26)->achieved);
    EXPECT_EQ(services.trace, (std::vector<std::string> { "261 (int 26)" }));
    // Cleared again so that certificate 26, which lies above the highest id of the next message,
    // can show that the bits leave it alone.
    GetCertInfo(26)->achieved = false;

    // N 20, three bytes: ids 0-20 from the 21 low bits.
    Dispatch(BodyWriter(373).u16(20).u16(3).u8(0x05).u8(0x80).u8(0xFF));
    std::vector<int32_t> set;
    for (int32_t id = 0; id <= 30; ++id) {
        if (GetCertInfo(uint16_t(id))->achieved)
            set.push_back(id);
    }
    // Bits count from the lowest: 0x05 gives 0 and 2, 0x80 in the second byte gives 8 + 7 = 15,
    // and 0xFF gives 16 to 23 but is cut off at 20. 25 is beyond the range and keeps its flag.
    EXPECT_EQ(set, (std::vector<int32_t> { 0, 2, 15, 16, 17, 18, 19, 20, 25 }));

    // N 20 but one byte: ids 8-20 keep their flags.
    Dispatch(BodyWriter(373).u16(20).u16(1).u8(0x02));
    set.clear();
    for (int32_t id = 0; id <= 30; ++id) {
        if (GetCertInfo(uint16_t(id))->achieved)
            set.push_back(id);
    }
    // 0x02 sets 1 and clears 0 and 2, the rest of its eight ids being clear already. 15 to 20
    // remain from the message before because no byte covers them.
    EXPECT_EQ(set, (std::vector<int32_t> { 1, 15, 16, 17, 18, 19, 20, 25 }));
}

TEST_F(QuestMessages, CertificateBitsWithACountBeyondTheBodyAreDropped)
{
    CertInfo* cert = AddCertificate(0);
    EnterPlay();
    Dispatch(BodyWriter(373).u16(20).u16(3).u8(0xFF));
    // The body announces three bytes and has one. Its 0xFF would mark certificate 0, so the flag
    // staying false shows that the message is dropped before any bit is applied.
    EXPECT_FALSE(cert->achieved);
    EXPECT_TRUE(services.trace.empty());
}

TEST_F(NpcQuestMarks, TheMarkFollowsTheFlagsOfBothLists)
{
    const UnitEnvironment& env = GetUnitEnvironment();
    KUnit* npc = Spawn(50, 7);
    struct MarkCase {
        const char* name;
        BodyWriter body;
        KGeom* mark;
    };
    // The rows fix the precedence. The first has both an offer and a hand-in flagged, and the
    // hand-in wins; in the second a flagged offer wins over an unflagged hand-in.
    const MarkCase cases[] = {
        { "a flagged hand-in", BodyWriter(289).u32(50).u8(1).u16(1).u8(1).u8(1).u16(2).u8(1), env.questRewardEffect },
        { "a flagged offer", BodyWriter(289).u32(50).u8(1).u16(1).u8(1).u8(1).u16(2).u8(0), env.questGiverEffect },
        { "no flags, no hand-ins", BodyWriter(289).u32(50).u8(1).u16(1).u8(0).u8(0), env.questInvGiverEffect },
        { "no flags, a hand-in", BodyWriter(289).u32(50).u8(0).u8(1).u16(2).u8(0), env.questInvRewardEffect },
        { "two empty lists", BodyWriter(289).u32(50).u8(0).u8(0), nullptr },
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Entered anew for each case, while the NPC is the same unit throughout.
        EnterPlay();
        Dispatch(c.body);
        EXPECT_EQ(MarkOf(npc), c.mark);
        npc->ShowQuestEffect(false, true, true, false);
        // The test targets no unit, so even the flagged offers are not announced.
        EXPECT_TRUE(services.trace.empty());
    }
}

TEST_F(NpcQuestMarks, TheTargetedNpcCloseByAnnouncesItsFirstFlaggedStoryQuest)
{
    // 1 a story quest unflagged, 2 a side quest, 3 and 4 story quests, 6
    // without a record.
    QuestTypes({ { 1, 0 }, { 2, 1 }, { 3, 0 }, { 4, 0 } });
    KUnit* player = EnterWithOwnUnit(1);
    KUnit* npc = Spawn(50, 7);
    InGameState& play = GetInGameState();
    play.targetUnit = npc;
    // The offers are (1, 0), (6, 1), (2, 1), (3, 1) and (4, 1). 1 falls out for its flag, 6 for
    // its missing record and 2 for its type, which makes 3 the first that qualifies; 4 would too
    // but comes later.
    const BodyWriter offers =
        BodyWriter(289).u32(50).u8(5).u16(1).u8(0).u16(6).u8(1).u16(2).u8(1).u16(3).u8(1).u16(4).u8(1).u8(0);

    player->location = npc->location + KVector { 4.9f, 0, 0 };
    Dispatch(offers);
    EXPECT_EQ(services.trace, (std::vector<std::string> { "258 (int 3, int 50)" }));

    services.trace.clear();
    // Exactly 5 away, and along the other axis: the limit itself is already too far, while 4.9 was
    // near enough.
    player->location = npc->location + KVector { 0, 5.0f, 0 };
    Dispatch(offers);
    EXPECT_TRUE(services.trace.empty()) << "at 5 it says nothing";

    // The distance is now 0, so only the missing target can keep the event back.
    player->location = npc->location;
    play.targetUnit = nullptr;
    Dispatch(offers);
    EXPECT_TRUE(services.trace.empty()) << "not the target";
}

TEST_F(NpcQuestMarks, TheRequeryAsksAgainForTheNpcsInViewAndForgetsEveryOffer)
{
    KUnit* near = Spawn(50, 7);
    // In view but without stored offers, so the requery must send nothing for 51.
    Spawn(51, 7);
    EnterPlay();
    Dispatch(BodyWriter(289).u32(50).u8(1).u16(1).u8(1).u8(0));
    Dispatch(BodyWriter(289).u32(52).u8(1).u16(1).u8(1).u8(0));
    // The mark has to be shown beforehand, or finding none after the requery would prove nothing.
    ASSERT_NE(MarkOf(near), nullptr);
    ASSERT_EQ(GetInGameState().npcQuestOffers.Count(), 2);

    GetInGameState().RequeryNpcQuests();
    EXPECT_EQ(MarkOf(near), nullptr);
    // One request in all: an NPC is asked about only if it has stored offers and is in view, which
    // holds for 50 alone.
    EXPECT_EQ(services.sent, (std::vector<loopback::Bytes> { BodyWriter(1076).u32(50) })) << "52 is out of view";
    EXPECT_EQ(GetInGameState().npcQuestOffers.Count(), 0);
}

TEST_F(NpcQuestMarks, ALevelChangeRequeriesUnlessTheUnitAppears)
{
    KUnit* player = EnterWithOwnUnit(1);
    Spawn(50, 7);
    InGameState& play = GetInGameState();
    // An entry with empty lists is enough to have the NPC asked about again.
    play.npcQuestOffers.Set(50, NpcQuestOffers {});
    // The last argument says that the unit is just appearing. The level then counts as a first
    // value, not as a level gained, so nothing is sent and the offers stay.
    play.ApplyUnitFieldChange(player, ILevel, 4, 5, true);
    EXPECT_TRUE(services.sent.empty());
    EXPECT_EQ(play.npcQuestOffers.Count(), 1);

    // The same kind of change on a unit already in view runs the requery: one request for 50, and
    // its offers are forgotten.
    play.ApplyUnitFieldChange(player, ILevel, 5, 6, false);
    EXPECT_EQ(services.sent, (std::vector<loopback::Bytes> { BodyWriter(1076).u32(50) }));
    EXPECT_EQ(play.npcQuestOffers.Count(), 0);
}
