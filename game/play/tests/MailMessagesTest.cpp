// Mail and loot messages: the system-mail marker, the receiver check of a
// mail being sent, taken attachments, the loot lists, the loot marks and
// the roll messages.

#include "HandlerCases.h"
#include "ItemWireTesting.h"
#include "PlayHarness.h"
#include "UnitViewTesting.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace mail_test {

// A mail as the server writes it; items are plain ones of ids 1000 + i.
Bytes MailBody(uint32_t mailId, uint8_t read, const std::string& sender, int itemCount = 0, uint64_t money = 0,
               uint32_t credit = 0)
{
    // The constructor takes the message id, the same number that opens the case names, and each
    // chained call then appends one field. The call order is therefore the wire layout and must
    // stay in step with what the handler reads.
    BodyWriter body(649);
    body.u32(mailId).u8(read).u32(20260101).str(sender).str("Second").str("Title").str("Body text");
    // The count byte and the loop use the same itemCount, so a body never announces more records
    // than it carries. The seven-item case really puts seven records on the wire.
    body.u8(uint8_t(itemCount));
    // Each record gets its own id so that the checks can tell slots apart: with itemCount 2, the
    // stored items must be 1000 and then 1001.
    for (int i = 0; i < itemCount; ++i)
        WriteItem(body, PlainWireItem(uint8_t(i), uint16_t(1000 + i), 1));
    // Money and credit stand behind the items, so they come out right only if the reader has
    // consumed every record, including those it does not keep. Money takes 64 bits, credit 32.
    body.u64(money).u32(credit);
    return body;
}

// Builds message 401 for one unit. Method 2, colour 3 and roll time 30.5 are fixed and differ from
// each other, so swapped fields would show in the checks. The time 30.5 has an exact float form,
// which lets the tests compare it with EXPECT_EQ.
Bytes LootListBody(uint32_t unitId, const std::vector<uint8_t>& lootIds)
{
    BodyWriter body(401);
    body.u32(unitId).u8(2).u8(3).f32(30.5f).u8(uint8_t(lootIds.size()));
    // An item's id follows from its loot id, so loot id 9 carries item 2009. The tests use this to
    // prove that a lookup by loot id found the right record.
    for (uint8_t lootId : lootIds) {
        body.u8(lootId);
        WriteItem(body, PlainWireItem(0, uint16_t(2000 + lootId), 1));
    }
    return body;
}

// A loot list of unit 60 with loot ids 4 and 9 (items 2004 and 2009).
void PutLootList(InGameState& play)
{
    // FindOrAdd gives a reference into play.npcLoot, so the lines below edit the stored entry
    // itself. A copy here would leave the play state without the list.
    LootEntry& entry = play.npcLoot.FindOrAdd(60);
    for (int32_t lootId : { 4, 9 }) {
        LootItem item;
        item.lootId = lootId;
        // Same rule as in LootListBody, so an entry placed directly and one that came by message
        // can be checked with the same numbers.
        item.item.itemId = uint16_t(2000 + lootId);
        entry.items.Push(item);
    }
    // The entry holds its count apart from the items array, and Push on the array does not show in
    // this field, so the setup sets both to agree.
    entry.itemCount = 2;
    // One player known by name lets the cases tell the two halves of an entry apart: 401 must
    // leave "Old" in place, while 366 must replace it.
    entry.players.Push(KString("Old"));
}

// Appends a held mail whose money, credit, count and first item are all non-zero, so that a case
// can see which of them message 798 clears. Calling it twice with one id makes two equal mails
// that differ only in position.
void PutMail(InGameState& play, uint32_t mailId)
{
    MailInfo mail;
    mail.mailId = mailId;
    mail.itemCount = 2;
    // Only the first of the two counted slots gets an id. 77 lies outside the 1000 range of
    // MailBody, so it can't be mistaken for an item that came in a message.
    mail.items[0].itemId = 77;
    mail.money = 500;
    mail.credit = 9;
    play.mails.Push(mail);
}

// Sets up a mail to "Lin" that waits for the receiver check of message 1026. Both waiting values
// start non-zero, otherwise ExpectWaitingCleared would pass even if the handler did nothing.
void PutOutgoingMail(InGameState& play)
{
    // The play state owns the outgoing mail through a unique_ptr, so this replaces and frees any
    // mail held before. Title, text and money stay at their defaults unless the test fills them
    // in.
    play.outgoingMail = std::make_unique<OutgoingMail>();
    play.outgoingMail->receiver = "Lin";
    play.mailSendPending = 1;
    play.mailSendTimer = 3.5f;
}

// Has the signature of a case's check function, so the rows for 1026 pass it by name and the
// fixture test below calls it directly. The result code must make no difference: 0, 1, 2 and 3 all
// end the wait.
void ExpectWaitingCleared(const InGameState& play)
{
    EXPECT_EQ(play.mailSendPending, 0);
    EXPECT_EQ(play.mailSendTimer, 0.0f);
}

} // namespace mail_test

// Each row gives a name, the message body, the events expected in order and then, where needed, a
// check of the state afterwards, a setup that runs on the state beforehand, and the messages
// expected to be sent. An empty event list means that the handler must raise nothing, which is a
// check in itself.
const std::vector<HandlerCase>& MailCases()
{
    using namespace mail_test;
    // The table is built once, on the first call, and lives until the program ends, so callers may
    // keep the returned reference.
    static const std::vector<HandlerCase> cases = {
        /// 649
        { "649 an unread mail is stored with its attachments", MailBody(5, 0, "Lin", 2, 7000000000ull, 44),
          { "294 (string \"Lin\")" },
          [](const InGameState& play) {
              // ASSERT_EQ returns from this lambda when it fails, so the index below is reached
              // only if a mail is there. The test that runs the row goes on.
              ASSERT_EQ(play.mails.Count(), 1);
              const MailInfo& mail = play.mails[0];
              EXPECT_EQ(mail.mailId, 5u);
              EXPECT_EQ(mail.date, 20260101u);
              EXPECT_EQ(mail.sender, "Lin");
              EXPECT_EQ(mail.secondName, "Second");
              EXPECT_EQ(mail.title, "Title");
              EXPECT_EQ(mail.content, "Body text");
              EXPECT_EQ(mail.itemCount, 2);
              EXPECT_EQ(mail.items[0].itemId, 1000);
              EXPECT_EQ(mail.items[1].itemId, 1001);
              // Only two records were sent, so the slot behind them must keep item id 0.
              EXPECT_EQ(mail.items[2].itemId, 0);
              // The amount is above the 32-bit limit of 4294967295. A reader or field of 32 bits
              // would give 2705032704 instead and fail here.
              EXPECT_EQ(mail.money, 7000000000ull);
              EXPECT_EQ(mail.credit, 44u);
              EXPECT_EQ(mail.isSystem, 0);
          } },
        { "649 the exact marker gives an empty sender and a system mail", MailBody(5, 0, "%vorin%"),
          { "294 (string \"\")" },
          [](const InGameState& play) {
              ASSERT_EQ(play.mails.Count(), 1);
              // The sender is just the marker, so cutting it leaves an empty string. The mail must
              // still count as a system mail, so isSystem, not the sender's text, is what tells
              // the two kinds apart.
              EXPECT_EQ(play.mails[0].sender, "");
              EXPECT_EQ(play.mails[0].isSystem, 1);
          } },
        { "649 the marker is cut from a system sender", MailBody(5, 0, "%vorin%Hall"), { "294 (string \"Hall\")" },
          [](const InGameState& play) { EXPECT_EQ(play.mails[0].isSystem, 1); } },
        { "649 six characters of the marker are an ordinary sender", MailBody(5, 0, "%vorin"),
          { "294 (string \"%vorin\")" }, [](const InGameState& play) { EXPECT_EQ(play.mails[0].isSystem, 0); } },
        { "649 the marker in capitals is an ordinary sender", MailBody(5, 0, "%VORIN%x"),
          { "294 (string \"%VORIN%x\")" }, [](const InGameState& play) { EXPECT_EQ(play.mails[0].isSystem, 0); } },
        { "649 a read mail is stored without an event", MailBody(6, 1, "Lin"), {},
          [](const InGameState& play) {
              // The read flag decides only about the event: with read 1 the mail is stored like an
              // unread one, but 294 must not fire.
              ASSERT_EQ(play.mails.Count(), 1);
              EXPECT_EQ(play.mails[0].read, 1);
          } },
        { "649 the same id again is stored again", MailBody(7, 1, "Lin"), {},
          [](const InGameState& play) {
              // The setup already holds mail 7, so a count of 2 shows that the handler appends
              // without looking for the id. Code that searches the mails by id must expect
              // duplicates.
              ASSERT_EQ(play.mails.Count(), 2);
              EXPECT_EQ(play.mails[0].mailId, 7u);
              EXPECT_EQ(play.mails[1].mailId, 7u);
          },
          [](InGameState& play) { PutMail(play, 7); } },
        { "649 with seven items keeps five and reads the money behind all seven",
          MailBody(8, 1, "Lin", 7, 123, 45), {},
          [](const InGameState& play) {
              ASSERT_EQ(play.mails.Count(), 1);
              const MailInfo& mail = play.mails[0];
              // The stored count is cut to the five kept, not left at the seven sent, so a loop up
              // to itemCount stays inside the kept items. The last one kept is 1000 + 4.
              EXPECT_EQ(mail.itemCount, 5);
              EXPECT_EQ(mail.items[4].itemId, 1004);
              // The sixth and seventh records must be read and dropped. Stopping after five would
              // take the money from the bytes of item 1005.
              EXPECT_EQ(mail.money, 123u);
              EXPECT_EQ(mail.credit, 45u);
          } },
        /// 1026
        { "1026 result 0 for another receiver posts nothing and clears the waiting values",
          BodyWriter(1026).str("Me").str("Other").u8(0), {}, ExpectWaitingCleared, PutOutgoingMail },
        { "1026 result 0 without an outgoing mail clears the waiting values",
          BodyWriter(1026).str("Me").str("Lin").u8(0), {}, ExpectWaitingCleared,
          [](InGameState& play) {
              // Only the waiting values are set and no outgoing mail is made, so the handler has
              // to cope with a null outgoingMail and still end the wait.
              play.mailSendPending = 1;
              play.mailSendTimer = 2;
          } },
        { "1026 result 1 names the receiver", BodyWriter(1026).str("Me").str("Lin").u8(1),
          { "291 (string \"Lin\")" }, ExpectWaitingCleared, PutOutgoingMail },
        { "1026 result 2 reports a full mailbox", BodyWriter(1026).str("Me").str("Lin").u8(2),
          { "292 (string \"Lin\")" }, ExpectWaitingCleared, PutOutgoingMail },
        { "1026 another result only clears", BodyWriter(1026).str("Me").str("Lin").u8(3), {}, ExpectWaitingCleared,
          PutOutgoingMail },
        /// 339, 798, 641
        { "339 result 0 reports the mail sent first", BodyWriter(339).u8(0), { "299 ()", "308 (int 0)" } },
        { "339 another result only acknowledges", BodyWriter(339).u8(4), { "308 (int 4)" } },
        { "798 second 1 empties the first mail of the id", BodyWriter(798).u32(3).u8(0).u8(1),
          { "293 (int 0, int 1)" },
          [](const InGameState& play) {
              ASSERT_EQ(play.mails.Count(), 2);
              EXPECT_EQ(play.mails[0].money, 0u);
              EXPECT_EQ(play.mails[0].credit, 0u);
              EXPECT_EQ(play.mails[0].itemCount, 0);
              // Taking the attachments sets the count to 0 but leaves the old record in its slot.
              // Whoever reads items must therefore go by itemCount and not by a non-zero item id.
              EXPECT_EQ(play.mails[0].items[0].itemId, 77) << "the item records stay";
              EXPECT_EQ(play.mails[1].money, 500u) << "only the first";
          },
          [](InGameState& play) {
              // Two mails with the same id show that the search stops at the first match; the
              // second must keep its 500.
              PutMail(play, 3);
              PutMail(play, 3);
          } },
        { "798 another second changes no mail", BodyWriter(798).u32(3).u8(5).u8(2), { "293 (int 5, int 2)" },
          [](const InGameState& play) {
              EXPECT_EQ(play.mails[0].money, 500u);
              EXPECT_EQ(play.mails[0].itemCount, 2);
          },
          [](InGameState& play) { PutMail(play, 3); } },
        { "798 for an unknown mail still fires", BodyWriter(798).u32(4).u8(0).u8(1), { "293 (int 0, int 1)" } },
        { "641 the bag is full", BodyWriter(641), { "140 (int 1)" } },
        /// 401
        { "401 creates the loot list", LootListBody(60, { 4, 9 }), { "284 (int 60)" },
          [](const InGameState& play) {
              const LootEntry* entry = play.npcLoot.Find(60);
              ASSERT_NE(entry, nullptr);
              EXPECT_EQ(entry->lootMethod, 2);
              EXPECT_EQ(entry->lootColor, 3);
              EXPECT_EQ(entry->rollTime, 30.5f);
              // The time left starts at the full roll time when the list arrives.
              EXPECT_EQ(entry->rollTimeLeft, 30.5f);
              EXPECT_EQ(entry->itemCount, 2);
              ASSERT_EQ(entry->items.Count(), 2);
              EXPECT_EQ(entry->items[1].lootId, 9);
              EXPECT_EQ(entry->items[1].item.itemId, 2009);
              // FindItem turns a loot id into an index: loot id 9 is the second item, so 1. For an
              // id that is not in the list it returns 255, which callers must test for before they
              // index.
              EXPECT_EQ(entry->FindItem(9), 1);
              EXPECT_EQ(entry->FindItem(5), 255);
          } },
        { "401 replaces the items and keeps the players", LootListBody(60, { 7 }), { "284 (int 60)" },
          [](const InGameState& play) {
              const LootEntry* entry = play.npcLoot.Find(60);
              ASSERT_NE(entry, nullptr);
              // The old loot ids 4 and 9 must be gone, leaving only 7, so a second 401 for a unit
              // replaces its items and does not add to them.
              ASSERT_EQ(entry->items.Count(), 1);
              EXPECT_EQ(entry->items[0].lootId, 7);
              ASSERT_EQ(entry->players.Count(), 1);
              EXPECT_EQ(entry->players[0], "Old");
          },
          PutLootList },
        { "401 with no items stores the entry", LootListBody(61, {}), { "284 (int 61)" },
          [](const InGameState& play) {
              const LootEntry* entry = play.npcLoot.Find(61);
              // An empty list still makes an entry, so a non-null Find does not mean that there is
              // anything to loot.
              ASSERT_NE(entry, nullptr);
              EXPECT_TRUE(entry->items.IsEmpty());
          } },
        /// 366, 1225, 370, 394
        { "366 for a unit without a list creates one", BodyWriter(366).u32(62).u8(2).str("A").str("B"), {},
          [](const InGameState& play) {
              // The player list may come before the loot list: 366 makes the entry itself and
              // leaves its items empty for a later 401.
              const LootEntry* entry = play.npcLoot.Find(62);
              ASSERT_NE(entry, nullptr);
              EXPECT_TRUE(entry->items.IsEmpty());
              ASSERT_EQ(entry->players.Count(), 2);
              EXPECT_EQ(entry->players[0], "A");
              EXPECT_EQ(entry->players[1], "B");
          } },
        { "366 replaces the players", BodyWriter(366).u32(60).u8(1).str("New"), {},
          [](const InGameState& play) {
              const LootEntry* entry = play.npcLoot.Find(60);
              ASSERT_EQ(entry->players.Count(), 1);
              EXPECT_EQ(entry->players[0], "New");
              // The reverse of the 401 case: new players must not disturb the two items.
              EXPECT_EQ(entry->items.Count(), 2);
          },
          PutLootList },
        { "1225 marks the unit's loot as the player's", BodyWriter(1225).u32(60), {},
          [](const InGameState& play) { EXPECT_EQ(play.npcLootB.FindValue(60), 1); } },
        { "1225 keeps an existing mark", BodyWriter(1225).u32(60), {},
          [](const InGameState& play) { EXPECT_EQ(play.npcLootB.FindValue(60), 3); },
          [](InGameState& play) { play.npcLootB.Set(60, 3); } },
        { "370 removes the list and the mark", BodyWriter(370).u32(60), { "289 (int 60)" },
          [](const InGameState& play) {
              EXPECT_EQ(play.npcLoot.Find(60), nullptr);
              EXPECT_EQ(play.npcLootB.Find(60), nullptr);
              // Unit 61 is the control: removing 60 must not touch the lists of other units.
              EXPECT_NE(play.npcLoot.Find(61), nullptr);
          },
          [](InGameState& play) {
              // Both containers are filled for unit 60, since 370 has to clear the list and the
              // mark together.
              PutLootList(play);
              play.npcLoot.FindOrAdd(61);
              play.npcLootB.Set(60, 1);
          } },
        { "394 changes no list", BodyWriter(394).u32(60).u8(4), { "290 (int 60, int 4)" },
          [](const InGameState& play) { EXPECT_EQ(play.npcLoot.Find(60)->items.Count(), 2); }, PutLootList },
        /// 404
        { "404 copies the taken item", BodyWriter(404).u32(60).str("Lin").u8(9),
          { "286 (string \"Lin\", int 60, int 9)" },
          [](const InGameState& play) { EXPECT_EQ(play.lootGroupItem.itemId, 2009); }, PutLootList },
        { "404 for a loot id the list lacks does nothing", BodyWriter(404).u32(60).str("Lin").u8(5), {},
          [](const InGameState& play) { EXPECT_EQ(play.lootGroupItem.itemId, 0); }, PutLootList },
        { "404 for a unit without a list does nothing", BodyWriter(404).u32(61).str("Lin").u8(4), {},
          [](const InGameState& play) { EXPECT_EQ(play.lootGroupItem.itemId, 0); }, PutLootList },
        /// 1451, 552, 1036
        { "1451 passes the unit first", BodyWriter(1451).str("Lin").u32(60).u8(1).u8(2),
          { "287 (int 60, string \"Lin\", int 1, int 2)" } },
        { "552 the roll's value", BodyWriter(552).u32(60).str("Lin").u8(88),
          { "288 (int 60, string \"Lin\", int 88)" } },
        { "1036 the loot error", BodyWriter(1036).u8(3), { "85 (int 3)" } },
    };
    return cases;
}

namespace mail_test {

class MailMessages : public PlayStateFixture { };

// Run takes one row at a time. A fatal assertion leaves only the function it stands in, so one
// failing row does not keep the rows after it from running.
TEST_F(MailMessages, EveryCase)
{
    for (const HandlerCase& row : MailCases())
        Run(row);
}

class MailWithUnits : public UnitViewFixture { };

// The positive side of 1026 result 0, which needs an own name to compare with. The same waiting
// mail gets two answers: one names another asker and must send nothing, the next names this player
// and must post the mail.
TEST_F(MailWithUnits, TheConfirmedReceiverPostsTheWaitingMail)
{
    InGameState& play = GetInGameState();
    EnterWithOwnUnit(9);
    // The first string of 1026 is compared with this name, the second with the receiver of the
    // waiting mail.
    services.myUnitName = "Me";
    play.money = 1000;
    PutOutgoingMail(play);
    play.outgoingMail->title = "t";
    play.outgoingMail->text = "body";
    play.outgoingMail->money = 90;
    // Entering play may send messages of its own. The checks below compare the complete list of
    // sent messages, so it must start empty.
    services.sent.clear();
    Dispatch(BodyWriter(1026).str("Other").str("Lin").u8(0));
    EXPECT_TRUE(services.sent.empty()) << "asked by another player";
    // The outgoing mail has to survive the rejected answer above, because this one still posts it.
    Dispatch(BodyWriter(1026).str("Me").str("Lin").u8(0));
    EXPECT_EQ(services.sent,
              (std::vector<Bytes> { BodyWriter(571).str("Me").str("Lin").str("t").str("body").u8(0).u64(90) }));
    ExpectWaitingCleared(play);
}

// Unit 61 gets an empty list and unit 60 one with items, and only the second may show the effect.
TEST_F(MailWithUnits, TheLootListShowsTheMarkOnlyWithItems)
{
    InGameState& play = GetInGameState();
    EnterWithOwnUnit(9);
    KUnit* npc = Spawn(60, 5);
    KUnit* empty = Spawn(61, 5);
    // The effect has to be in place before the first list arrives. Otherwise a null
    // lootEffectActor on unit 61 could come from the missing effect and not from its empty list.
    GetUnitEnvironment().lootEffect = Particles("loot");
    Dispatch(LootListBody(61, {}));
    EXPECT_EQ(empty->lootEffectActor, nullptr);
    EXPECT_NE(play.npcLoot.Find(61), nullptr);
    Dispatch(LootListBody(60, { 1, 2 }));
    EXPECT_NE(npc->lootEffectActor, nullptr);
    // Removing the list must take the visible mark with it, not just the entry in npcLoot.
    Dispatch(BodyWriter(370).u32(60));
    EXPECT_EQ(npc->lootEffectActor, nullptr);
    EXPECT_EQ(play.npcLoot.Find(60), nullptr);
}

// Sends the same bodies through the harness connection as frames, which also covers framing and
// dispatch by message id, and not only the handlers.
TEST(MailMessagesOnTheWire, MailAndLootOverTheConnection)
{
    PlayHarness harness(31);
    harness.play().Enter();
    harness.services().trace.clear();
    // The order matters: 404 copies an item out of a list already held, so the 401 for unit 70 has
    // to come first. Without it, 404 would do nothing and its event would be missing.
    harness.sendFrames({ MailBody(11, 0, "%vorin%Hall", 1, 50, 2), LootListBody(70, { 3 }),
                         BodyWriter(404).u32(70).str("Lin").u8(3) });
    EXPECT_EQ(harness.events(), (std::vector<std::string> { "294 (string \"Hall\")", "284 (int 70)",
                                                            "286 (string \"Lin\", int 70, int 3)" }));
    const InGameState& play = harness.play();
    ASSERT_EQ(play.mails.Count(), 1);
    EXPECT_EQ(play.mails[0].isSystem, 1);
    EXPECT_EQ(play.mails[0].money, 50u);
    // Item 2003 is 2000 plus loot id 3, so the item was copied from the list sent just before.
    EXPECT_EQ(play.lootGroupItem.itemId, 2003);
}

} // namespace mail_test
