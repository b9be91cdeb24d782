// The chat requests and the chat log they write, the game log, instant
// message activation, the mail and mall requests and the service queries.

#include "ChatTesting.h"
#include "PlayHarness.h"
#include "UnitViewTesting.h"

#include "AchievementTables.h"
#include "TableFileKey.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

// Calls the request methods of InGameState as the interface would and compares what goes out, byte
// for byte, with bodies built by BodyWriter. The usual pattern is to call a request whose
// condition is not met, see that nothing is sent, then supply what was lacking and check the
// message. Events land in services.trace and messages in services.sent, both of which keep growing
// until Forget clears them. The last test leaves the fixture and sends over the harness's
// connection to a server side.
class ChatRequests : public UnitViewFixture {
protected:
    void SetUp() override
    {
        UnitViewFixture::SetUp();
        ResetChatGlobals();
        // The player's name, which own lines carry as sender in the log and which the mail and
        // donation queries send along.
        services.myUnitName = "Me";
    }
    void TearDown() override
    {
        ResetChatGlobals();
        UnitViewFixture::TearDown();
    }

    InGameState& Play() { return GetInGameState(); }
    // Turns the builders into raw bodies for comparison with services.sent. The whole list is
    // compared, so an extra message or a different order fails as well.
    std::vector<Bytes> Sent(std::initializer_list<BodyWriter> bodies)
    {
        std::vector<Bytes> sent;
        for (const BodyWriter& body : bodies)
            sent.push_back(body.bytes());
        return sent;
    }
    // Called between the phases of a test, since the checks compare the complete records and would
    // otherwise see the phase before.
    void Forget()
    {
        services.trace.clear();
        services.sent.clear();
    }
    // The dialogue NPC, offering the services of these function bits.
    KUnit* DialogueNpc(std::initializer_list<int32_t> bits)
    {
        KUnit* npc = Spawn(30, 500);
        // Three words of 32 bits take bits 0 to 95. Bit 57, for example, falls into word 57 / 32 =
        // 1 at position 57 % 32 = 25, while 2, 14 and 28 stay in word 0.
        int32_t words[3] {};
        for (int32_t bit : bits)
            words[bit / 32] |= int32_t(1u << (bit % 32));
        // All three words are written, zeros included, so an NPC has exactly the bits listed in
        // this call.
        npc->SetInt(INPCFlags0, words[0]);
        npc->SetInt(INPCFlags1, words[1]);
        npc->SetInt(INPCFlags2, words[2]);
        // Spawning alone is not enough: the service requests look for the NPC through this id.
        Play().dialogNpcId = 30;
        return npc;
    }
    // Just the id is filled in. The caller moves the result into an item slot, which then owns it.
    static std::unique_ptr<ItemInstance> Item(uint16_t itemId)
    {
        auto item = std::make_unique<ItemInstance>();
        item->itemId = itemId;
        return item;
    }
};

} // namespace

TEST_F(ChatRequests, APrivateLineNeedsAReceiverAndAText)
{
    EnterWithOwnUnit(kOwnId);
    // An empty text or an empty receiver stops the request before the log as well as before the
    // server.
    Play().RequestChatPrivate(KString("Lin"), KString());
    Play().RequestChatPrivate(KString(), KString("hi"));
    EXPECT_TRUE(services.sent.empty());
    EXPECT_TRUE(ChatLog.IsEmpty());
    Play().RequestChatPrivate(KString("Lin"), KString("hi"));
    EXPECT_EQ(services.sent, Sent({ BodyWriter(78).str("Lin").str("hi") }));
    // The player's own line is logged at the request, without waiting for the server, and raises
    // no event.
    EXPECT_EQ(ChatLogLines(), std::vector<std::string> { "1 Me>Lin \"hi\" 1 0 []" });
    EXPECT_TRUE(services.trace.empty());
}

TEST_F(ChatRequests, GroupGuildTeamAndWordLinesGoOutOnlyWhereThePlayerBelongs)
{
    KUnit* own = EnterWithOwnUnit(kOwnId);
    InGameState& play = Play();
    play.RequestChatGroup(KString("g"));
    play.RequestChatGuild(KString("u"));
    play.RequestChatTeam(KString("t"));
    EXPECT_TRUE(services.sent.empty()) << "no group, guild or team";

    // Empty objects will do, since belonging to a group or team is told by the pointer being set.
    // The guild is told by the guild id on the own unit.
    play.group = std::make_unique<GroupInfo>();
    play.team = std::make_unique<TeamInfo>();
    own->SetInt(IGuildGUID, 77);
    for (KString empty : { KString() }) {
        play.RequestChatGroup(empty);
        play.RequestChatGuild(empty);
        play.RequestChatTeam(empty);
        play.RequestChatWord(empty);
    }
    EXPECT_TRUE(services.sent.empty()) << "no text";

    play.RequestChatGroup(KString("g"));
    play.RequestChatGuild(KString("u"));
    play.RequestChatTeam(KString("t"));
    play.RequestChatWord(KString("w"));
    EXPECT_EQ(services.sent, Sent({ BodyWriter(438).str("g"), BodyWriter(208).str("u"), BodyWriter(976).str("t"),
                                    BodyWriter(1293).str("w") }));
    EXPECT_EQ(ChatLogLines(), (std::vector<std::string> { "2 Me> \"g\" 1 0 []", "4 Me> \"u\" 1 0 []" }))
        << "team and word lines are not logged";
}

TEST_F(ChatRequests, AnOwnYellRisesOverThePlayerUnlessBubblesAreOff)
{
    EnterWithOwnUnit(kOwnId);
    Play().RequestChatYell(KString());
    EXPECT_TRUE(services.sent.empty());
    Play().RequestChatYell(KString("hey"));
    // The option bit that hides bubbles. The second yell is still sent and logged, and just its
    // event 232 is missing.
    Play().uiOptionFlags = 8;
    Play().RequestChatYell(KString("quiet"));
    EXPECT_EQ(services.sent, Sent({ BodyWriter(1257).str("hey"), BodyWriter(1257).str("quiet") }));
    EXPECT_EQ(services.trace, std::vector<std::string> { "232 (int 7, string \"hey\")" });
    EXPECT_EQ(ChatLogLines(), (std::vector<std::string> { "0 Me> \"hey\" 1 0 []", "0 Me> \"quiet\" 1 0 []" }));
}

TEST_F(ChatRequests, AUnionLineIsLoggedWithTheGuildNameOnlyWhileTheGuildIsKnown)
{
    KUnit* own = EnterWithOwnUnit(kOwnId);
    Play().RequestChatUnion(KString("u"));
    EXPECT_TRUE(services.sent.empty()) << "no guild";
    own->SetInt(IGuildGUID, 77);
    // The guild id is set but its name is not cached yet, so "u1" is sent without being logged.
    // Once the cache has Wolves for id 77, "u2" is both sent and logged.
    Play().RequestChatUnion(KString("u1"));
    Play().guildInfoCache.FindOrAdd(77).guildName = "Wolves";
    Play().RequestChatUnion(KString("u2"));
    EXPECT_EQ(services.sent, Sent({ BodyWriter(185).str("u1"), BodyWriter(185).str("u2") }));
    EXPECT_EQ(ChatLogLines(), std::vector<std::string> { "10 Me> \"u2\" 1 0 [Wolves]" });
}

TEST_F(ChatRequests, TheChatLogAndTheGameLogKeepTheNewestLinesUpToTheCacheSize)
{
    EnterWithOwnUnit(kOwnId);
    services.chatCacheMax = 2;
    Play().RequestChatPrivate(KString("Lin"), KString("one"));
    Play().AddGameLog(3, KString("two"));
    Play().AddGameLog(4, KString("three"));
    // Game log lines also go into the chat log, on channel 6 with their id as the last number, and
    // share its cap. Two of them are enough to push the private line out.
    EXPECT_EQ(ChatLogLines(), (std::vector<std::string> { "6 > \"two\" 0 3 []", "6 > \"three\" 0 4 []" }));
    Play().AddGameLog(5, KString("four"));
    // The game log is a list of its own with the same cap of 2, so after ids 3, 4 and 5 it holds 4
    // and 5.
    ASSERT_EQ(Play().gameLog.Count(), 2);
    EXPECT_EQ(Play().gameLog[0].id, 4);
    EXPECT_STREQ(Play().gameLog[1].text.Text(), "four");
}

TEST_F(ChatRequests, ActivatingAConversationTakesTheFirstUnreadEntryOfThatNameOnly)
{
    InGameState& play = Play();
    EnterPlay();
    for (const char* name : { "Lin", "Mo", "Lin" })
        play.imChatPartners.Push(KString(name));
    // The name is compared with its case, so "lin" matches no entry and raises no event.
    play.ActivateImChat(KString("lin"));
    EXPECT_TRUE(services.trace.empty());
    play.ActivateImChat(KString("Lin"));
    // Three entries less the first Lin leave 2, the number in the event. The later Lin stays in
    // the list behind Mo.
    EXPECT_EQ(services.trace, std::vector<std::string> { "236 (int 2)" });
    ASSERT_EQ(play.imChatPartners.Count(), 2);
    EXPECT_STREQ(play.imChatPartners[0].Text(), "Mo");
    EXPECT_STREQ(play.imChatPartners[1].Text(), "Lin");
}

TEST_F(ChatRequests, AMailIsTakenOnlyWhenItCarriesSomething)
{
    InGameState& play = Play();
    EnterPlay();
    // The first mail is empty and each of the others carries exactly one thing: an item, money or
    // credit. Any one of them is enough.
    for (auto [id, items, money, credit] : { std::tuple<uint32_t, uint8_t, uint64_t, uint32_t> { 11, 0, 0, 0 },
                                             { 12, 1, 0, 0 }, { 13, 0, 5, 0 }, { 14, 0, 0, 9 } }) {
        MailInfo mail;
        mail.mailId = id;
        mail.itemCount = items;
        mail.money = money;
        mail.credit = credit;
        play.mails.Push(mail);
    }
    // Indexes -1 and 4 lie just outside the four mails and 0 is the empty one. The messages carry
    // the mail's id, not its index.
    for (int32_t index : { -1, 0, 1, 2, 3, 4 })
        play.RequestMailReceive(index);
    EXPECT_EQ(services.sent, Sent({ BodyWriter(897).u32(12), BodyWriter(897).u32(13), BodyWriter(897).u32(14) }));
}

TEST_F(ChatRequests, SendingAMailOrADonationFirstAsksAboutTheReceiver)
{
    InGameState& play = Play();
    EnterPlay();
    // Nothing is posted yet: the request sends a query with both names and marks the mail as
    // pending. The donation does the same with its own flag.
    play.RequestMailSend(KString("Lin"));
    EXPECT_EQ(play.mailSendPending, 1);
    play.RequestMallDonate(KString("Mo"));
    EXPECT_EQ(play.mallDonatePending, 1);
    EXPECT_EQ(services.sent, Sent({ BodyWriter(636).str("Me").str("Lin"), BodyWriter(1180).str("Me").str("Mo") }));
}

// Each phase mends the fault of the one before, so the event seen belongs to a single missing
// condition. The checks are met in this order: own unit, outgoing mail, money, item slots.
TEST_F(ChatRequests, PostingAMailChecksTheMailTheMoneyAndEveryListedSlot)
{
    InGameState& play = Play();
    EnterPlay();
    play.RequestMailPost();
    EXPECT_TRUE(services.trace.empty()) << "no player";

    EnterWithOwnUnit(kOwnId);
    play.RequestMailPost();
    EXPECT_EQ(services.trace, std::vector<std::string> { "300 ()" });

    play.outgoingMail = std::make_unique<OutgoingMail>();
    OutgoingMail& mail = *play.outgoingMail;
    mail.receiver = "Lin";
    mail.title = "t";
    mail.text = "body";
    // Money and postage are paid together: 90 + 11 = 101, one more than the 100 the player has,
    // which gives event 102.
    mail.money = 90;
    mail.postage = 11;
    mail.itemSlots.Push(30);
    mail.itemSlots.Push(31);
    play.itemSlots[30] = Item(5);
    play.itemSlots[31] = Item(6);
    play.money = 100;
    Forget();
    play.RequestMailPost();
    EXPECT_EQ(services.trace, std::vector<std::string> { "102 ()" });

    // Exactly enough now, so the emptied slot is the one thing left to refuse.
    play.money = 101;
    play.itemSlots[31].reset();
    Forget();
    play.RequestMailPost();
    EXPECT_EQ(services.trace, std::vector<std::string> { "301 ()" }) << "a slot emptied meanwhile";
    play.itemSlots[31] = Item(6);
    mail.itemSlots.Push(250);
    Forget();
    play.RequestMailPost();
    EXPECT_EQ(services.trace, std::vector<std::string> { "301 ()" }) << "a slot beyond the item slots";
    EXPECT_TRUE(services.sent.empty());

    // Takes out the third entry, the 250, and leaves slots 30 and 31.
    mail.itemSlots.RemoveN(2, 1);
    Forget();
    play.RequestMailPost();
    EXPECT_TRUE(services.trace.empty());
    // The body holds the number of items as a byte, then the slots, then the money of 90. The
    // postage is not sent.
    EXPECT_EQ(services.sent,
              Sent({ BodyWriter(571).str("Me").str("Lin").str("t").str("body").u8(2).u8(30).u8(31).u64(90) }));
    ASSERT_NE(play.outgoingMail, nullptr) << "the outgoing mail stays";
    EXPECT_EQ(play.outgoingMail->itemSlots.Count(), 2);
}

TEST_F(ChatRequests, TheCartGoesOutWithTheMallVersionAndIsClearedWithAnEvent)
{
    InGameState& play = Play();
    EnterPlay();
    // Four different bytes, so a wrong byte order or a shortened number would show.
    play.mallVersion = 0x01020304;
    play.mallCart.Push(MallCartEntry { 501, 2 });
    // The highest 16-bit id goes out unchanged, like any other.
    play.mallCart.Push(MallCartEntry { 0xFFFF, 1 });
    play.RequestMallBuyCart(KString("Lin"));
    EXPECT_EQ(services.sent,
              Sent({ BodyWriter(39).u32(0x01020304).str("Lin").u8(2).u16(501).u16(2).u16(0xFFFF).u16(1) }));
    play.ClearMallCart();
    EXPECT_TRUE(play.mallCart.IsEmpty());
    EXPECT_EQ(services.trace, std::vector<std::string> { "322 ()" });

    Forget();
    // An empty cart is still sent, with a count of 0.
    play.RequestMallBuyCart(KString("Lin"));
    EXPECT_EQ(services.sent, Sent({ BodyWriter(39).u32(0x01020304).str("Lin").u8(0) }));
}

TEST_F(ChatRequests, ACartLongerThanItsCountCanSayIsNotSent)
{
    InGameState& play = Play();
    EnterPlay();
    // The count is one byte. 256 entries would wrap to 0 there, so the whole request is held back
    // instead of being cut to fit.
    for (int32_t i = 0; i < 256; ++i)
        play.mallCart.Push(MallCartEntry { uint16_t(i), 1 });
    play.RequestMallBuyCart(KString("Lin"));
    EXPECT_TRUE(services.sent.empty());
    play.mallCart.RemoveN(0, 1);
    play.RequestMallBuyCart(KString("Lin"));
    ASSERT_EQ(services.sent.size(), 1u);
    // 2 for the message number, 4 for the version, 5 for the receiver, 1 for the count and 255 * 4
    // = 1020 for the entries, together 1032.
    EXPECT_EQ(services.sent[0].size(), 2u + 4 + 5 + 1 + 255 * 4);
}

TEST_F(ChatRequests, ServiceQueriesGoToTheDialogueNpcOfferingTheService)
{
    InGameState& play = Play();
    EnterPlay();
    play.RequestMarketQueryByGuid(0xA0B0C0D0);
    play.RequestInquiryNpc();
    play.RequestExchangeQueryBrief();
    play.RequestExchangeQueryDetail(3);
    play.RequestMasterValueReward(1);
    play.RequestArenaIsDarkDragon();
    // The market query by id needs no NPC and is the one message out of six requests.
    EXPECT_EQ(services.sent, Sent({ BodyWriter(858).u32(0xA0B0C0D0) })) << "no dialogue NPC";

    DialogueNpc({ 2, 14, 28, 57 });
    Forget();
    play.RequestInquiryNpc();
    play.RequestExchangeQueryBrief();
    play.RequestExchangeQueryDetail(3);
    // No exchange detail is loaded yet, so this submit sends nothing. After the detail with id 9
    // is set, the same call sends NPC 30, id 9 and the 4.
    play.RequestExchangeSubmit(4);
    play.exchangeDetail = std::make_unique<ExchangeDetail>();
    play.exchangeDetail->id = 9;
    play.RequestExchangeSubmit(4);
    play.RequestMasterValueReward(1);
    play.RequestArenaIsDarkDragon();
    EXPECT_EQ(services.sent, Sent({ BodyWriter(553).u32(30), BodyWriter(1055).u32(30), BodyWriter(348).u32(30).u16(3),
                                    BodyWriter(1039).u32(30).u16(9).u16(4), BodyWriter(119).u32(30).u8(1),
                                    BodyWriter(1323).u32(30) }));

    // The exchange detail is still loaded from before, so the submit fails because of the NPC's
    // bits and nothing else.
    DialogueNpc({ 3 });
    Forget();
    play.RequestInquiryNpc();
    play.RequestExchangeSubmit(4);
    EXPECT_TRUE(services.sent.empty()) << "an NPC without the services";
}

TEST_F(ChatRequests, AchievementsAreCountedByTheirCategoryByteForByte)
{
    for (int32_t i = 0; i < kTableFileKeySize; ++i)
        TableFileKey[i] = uint8_t(i);
    folder.Write("ach.csv", "guid,name,desc,type_1,type_2,icon,point,reward_item,item_num,reward_money,reward_exp,"
                            "reward_rank,is_show,level,counter\r\n"
                            "1,a,,Kill,k,,,,,,,,true\r\n"
                            "2,b,,kill,k,,,,,,,,true\r\n"
                            "3,c,,Kill,k,,,,,,,,true\r\n");
    LoadAchievementTable(folder.Path("ach").c_str());
    InGameState& play = Play();
    EnterPlay();
    // Id 3 is there twice and counts twice, giving 1, 3 and 3 for "Kill". Id 4 has no row in the
    // table and adds to neither count, and "kill" finds id 2 alone.
    for (uint16_t id : { 1, 2, 3, 3, 4 }) {
        AchievementInfo info;
        info.achievementId = id;
        play.achievements.Push(info);
    }
    EXPECT_EQ(play.CountAchievementsByType(KString("Kill")), 3);
    EXPECT_EQ(play.CountAchievementsByType(KString("kill")), 1);
    EXPECT_EQ(play.CountAchievementsByType(KString("")), 0);
    FreeAchievementTable();
}

// A plain TEST without the fixture, so it resets the globals itself at both ends. It repeats two
// requests over the harness's connection instead of the recording services.
TEST(ChatRequestsOnTheConnection, APrivateLineAndAYellReachTheServer)
{
    PlayHarness harness(41);
    ResetChatGlobals();
    harness.services().myUnitName = "Me";
    // Bytes above 127 must reach both the server and the log unchanged.
    harness.play().RequestChatPrivate(KString("Lin"), KString("\xC4\xE3\xBA\xC3"));
    harness.play().RequestChatYell(KString("hey"));
    // The tick runs before the server side is asked for the two messages, which must arrive in the
    // order of the requests.
    harness.tick();
    harness.server().expect(78).str("Lin").str("\xC4\xE3\xBA\xC3");
    harness.server().expect(1257).str("hey");
    EXPECT_EQ(ChatLogLines(),
              (std::vector<std::string> { "1 Me>Lin \"\xC4\xE3\xBA\xC3\" 1 0 []", "0 Me> \"hey\" 1 0 []" }));
    EXPECT_TRUE(harness.events().empty()) << "no own unit to bubble over";
    ResetChatGlobals();
}
