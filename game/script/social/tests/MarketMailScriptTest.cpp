// The market, system auction, booth, mail and loot script functions through
// their case files and golden request table, on the real play state: its
// request operations (mail receiver check, deletion, market query by guid)
// send into the harness and its tick runs the reply timers. A living
// player unit (id 7) is there unless a case takes it away. The fee
// formulas and the mail record's copy are tested directly.
#include "EntryTable.h"
#include "EnumNameTable.h"
#include "ForbiddenWords.h"
#include "InGameState.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "LevelTables.h"
#include "MarketMailScriptApi.h"
#include "PlayScriptCases.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <sstream>

namespace market_mail_cases {

// The rest of a "given" line as an item: "<item id> [<field> <values>]...".
bool GivenItem(ItemInstance& item, std::istream& in)
{
    // Successive calls take successive numbers from the same line, so the order of the calls below
    // fixes the order in which a case file must write its values.
    auto number = [&] { return GivenNumber(in); };
    // The id comes first and has no key word. The fields after it may stand in any order, and a
    // field that is not named keeps the value the item already had.
    item.itemId = uint16_t(number());
    std::string key;
    while (in >> key) {
        if (key == "count")
            item.count = uint8_t(number());
        else if (key == "bound")
            item.bound = uint8_t(number());
        else if (key == "cur")
            item.durability = float(number());
        else if (key == "max")
            item.maxDurability = float(number());
        else if (key == "rest")
            item.timeValue = float(number());
        else if (key == "expire")
            item.expireTime = int32_t(number());
        else if (key == "raw")
            item.expireTimeRaw = int32_t(number());
        else if (key == "level")
            item.level = uint8_t(number());
        else if (key == "sign")
            item.signer = GivenText(in);
        else if (key == "inst")
            item.instId = uint32_t(number());
        else if (key == "display")
            item.displayId = uint16_t(number());
        else if (key == "magic")
            item.magic = uint16_t(number());
        else if (key == "tmagic") {
            // The id and its value are read in two statements because each read moves the stream
            // on.
            item.tMagicId = uint16_t(number());
            // The value is stored as the bit pattern of a float, not as a converted integer: a 1
            // in the case file becomes 0x3F800000.
            item.tMagicValue = std::bit_cast<uint32_t>(float(number()));
        } else if (key == "randeffcount")
            item.randEffCount = uint8_t(number());
        else if (key == "randeff") {
            RandEffEntry entry;
            entry.effectId = uint16_t(number());
            entry.value = float(number());
            item.randEffects.Push(entry);
            // Each "randeff" adds one to the count, while "randeffcount" sets it outright without
            // touching the list. A case that wants a count different from the entries must
            // therefore write "randeffcount" after its last "randeff".
            ++item.randEffCount;
        } else if (key == "embed") {
            EmbedTimesEntry entry;
            entry.kind = uint8_t(number());
            entry.value = uint32_t(number());
            entry.flag = uint8_t(number());
            item.embedRecords.Push(entry);
            // The count is kept beside the list and has to grow with each Push, so that both
            // describe the same number of records.
            ++item.embedRecordCount;
        } else
            return false;
    }
    // Reading the next key at the end of the line sets the fail bit together with the eof bit, so
    // a failed stream is the normal way out of the loop. Only a failure before the end of the line
    // refuses it.
    return !in.fail() || in.eof();
}

// The rest of a "given" line as pet fields.
bool GivenBoothPet(PetInfo& pet, std::istream& in)
{
    auto number = [&] { return GivenNumber(in); };
    std::string key;
    while (in >> key) {
        if (key == "name")
            pet.name = GivenText(in);
        else if (key == "slot")
            pet.slotId = uint8_t(number());
        else if (key == "level")
            pet.level = uint8_t(number());
        else if (key == "savvy")
            pet.savvy = uint8_t(number());
        else if (key == "needlevel")
            pet.needLevel = uint8_t(number());
        else if (key == "growth")
            pet.growth = float(number());
        else if (key == "exp")
            pet.exp = float(number());
        else if (key == "bvalue")
            pet.bValue = float(number());
        else if (key == "attrs")
            for (float& a : pet.attributes)
                a = float(number());
        else if (key == "hp") {
            // One key takes two numbers, the current value and then the maximum; "hp 30 80" gives
            // hp 30 and hpMax 80. "mp" works the same way.
            pet.hp = float(number());
            pet.hpMax = float(number());
        } else if (key == "mp") {
            pet.mp = float(number());
            pet.mpMax = float(number());
        } else if (key == "loyalty")
            pet.loyalty = float(number());
        else if (key == "change") {
            // kind, level, value
            pet.changeA = uint8_t(number());
            pet.changeB = uint8_t(number());
            pet.changeC = uint8_t(number());
        } else if (key == "intel")
            pet.intelligence = uint8_t(number());
        else if (key == "proid")
            pet.proId = uint16_t(number());
        else if (key == "grade")
            pet.grade = uint8_t(number());
        else if (key == "step") {
            // The step index is read first and used as given, so the case line must keep it within
            // gradeValues.
            const int32_t k = int32_t(number());
            pet.gradeValues[k] = uint8_t(number());
        } else if (key == "slots") {
            pet.maxSkills = uint8_t(number());
            pet.maxSpecialSkills = uint8_t(number());
        } else if (key == "skill" || key == "special") {
            // <index> <guid> <level> <cool-down left> <full> <auto>
            PetSkillSlot& slot = (key == "skill" ? pet.skills : pet.specialSkills)[int32_t(number())];
            slot.skillId = uint16_t(number());
            slot.level = uint8_t(number());
            slot.cooldown = float(number());
            slot.totalCooldown = float(number());
            slot.autoCast = uint8_t(number());
        } else if (key == "combat") {
            // stored <k> <_C> <_B>
            GivenText(in);
            // The word after "combat" is read and dropped, which moves the stream on to the index.
            // The C value then comes before the B value.
            const int32_t k = int32_t(number());
            pet.storedDerived.combatC[k] = float(number());
            pet.storedDerived.combatB[k] = float(number());
        } else
            return false;
    }
    // This runs after the loop so that it works on all the fields of the line, whatever order they
    // were written in.
    pet.RecomputeTalents();
    return !in.fail() || in.eof();
}

// Fixture for the four goods case files. It supplies what is particular to them: the script rows,
// the reset of the tables they fill, and the "given" words that build market, mail, booth and loot
// state in the play state.
class MarketMailScriptTest : public PlayScriptCaseTest<PlayCaseBacking> {
protected:
    MarketMailScriptTest()
        : PlayScriptCaseTest({ MarketScriptRows(), StallageScriptRows(), MailScriptRows(), LootScriptRows() })
    {
    }

    // The tables cleared here are globals that outlive a single case. Without the reset, an item
    // record, filter word or level row given by one case would still be found by the next.
    void ResetOwn() override
    {
        FreeFilterWords();
        FreeEntryTable();
        // The records that "record" lines put in the table go with it, so no pointer to one may be
        // kept across a reset. The prepare call then readies the emptied table for new puts.
        ItemInfoSlots.clearAndFree();
        ItemInfoSlots.prepare();
        lvlInfoByLevel.clearAndFree();
        lvlInfoByLevel.prepare();
        PlaceLivingPlayer();
    }

    // The model a "given" line describes.
    bool GivenOwn(const std::string& what, std::istream& in) override
    {
        InGameState& play = GetInGameState();
        auto text = [&] { return GivenText(in); };
        auto number = [&] { return GivenNumber(in); };
        if (what == "item") {
            // item <slot> <item id> [fields]
            const int32_t slot = int32_t(number());
            // The item is built apart from the slot, so a line that GivenItem refuses leaves the
            // slot as it was.
            auto item = std::make_unique<ItemInstance>();
            if (!GivenItem(*item, in))
                return false;
            // The slot takes ownership, and an item given earlier for the same slot is destroyed.
            play.itemSlots[slot] = std::move(item);
            // GivenItem has read to the end of the line and left the fail bit set, so falling
            // through to the final stream check would refuse a good line. The other branches that
            // end in an item or pet return early for the same reason.
            return true;
        } else if (what == "record") {
            // record <id> color <c> sell <s> unit <u> buy <b>
            ItemInfo* info = NewRecord<ItemInfo>();
            info->guid = int32_t(number());
            std::string key;
            while (in >> key) {
                // The word picks the field to write, and an unknown word gives null, which refuses
                // the line. The pairs may come in any order and may be left out.
                int32_t* field = key == "color" ? &info->color : key == "sell" ? &info->sell_price
                               : key == "unit" ? &info->price_unit : key == "buy" ? &info->buy_price : nullptr;
                if (!field)
                    return false;
                *field = int32_t(number());
            }
            // The record enters the table under its guid only once the whole line has been read.
            // From here on the table holds it until ResetOwn clears it.
            ItemInfoSlots.put(info->guid, info);
            return true;
        } else if (what == "setting") {
            // Settings are named by their enum name in the case files and turned into the index
            // here, so the files do not depend on the numbers.
            const int32_t index = FindEnumValue(text());
            backing.serverInts[index] = int32_t(number());
        } else if (what == "fsetting") {
            const int32_t index = FindEnumValue(text());
            backing.serverFloats[index] = float(number());
        } else if (what == "offer") {
            // offer <results|bids> <guid> <seller> <text> <v1> <v2> <v3> <v4> <text> <item...>
            const bool bids = text() == "bids";
            // Only the exact word "bids" selects the bid list; any other first word sends the
            // offer to the market results.
            MarketItem offer;
            offer.id = uint32_t(number());
            offer.textA = text();
            offer.textB = text();
            offer.valueA = uint32_t(number());
            // Going through int64_t first keeps the low 8 bits of a larger number, so 300 is
            // stored as 44.
            offer.flag = uint8_t(int64_t(number()));
            offer.valueB = uint32_t(number());
            offer.valueC = uint32_t(number());
            offer.textC = text();
            if (!GivenItem(offer.item, in))
                return false;
            (bids ? play.marketBids : play.marketItems).Push(offer);
            return true;
        } else if (what == "total") {
            play.marketTotal = uint32_t(number());
        } else if (what == "auction") {
            play.sysAuction.sysAucValueA = uint32_t(number());
            play.sysAuction.sysAucValueB = uint32_t(number());
        } else if (what == "lot") {
            // lot <cur|show> <id> <v1> <v2> <v3> <text> <v4> <item...>
            const bool shown = text() == "show";
            // As with offers, the first word picks the list: "show" means the shown lots and
            // anything else the current ones.
            SysAucItem lot;
            lot.lotId = uint16_t(number());
            lot.valueA = uint32_t(number());
            lot.valueB = uint32_t(number());
            lot.valueC = uint32_t(number());
            lot.text = text();
            lot.valueD = uint32_t(number());
            if (!GivenItem(lot.item, in))
                return false;
            (shown ? play.sysAuction.sysAucShowLots : play.sysAuction.sysAucLots).Push(lot);
            return true;
        } else if (what == "mail") {
            // mail <guid> <read> <sender> <date> <title> <content> <money> <credit> <system>
            MailInfo mail;
            // The mail starts without attachments given by this line; "mailitem" lines add them
            // afterwards and raise its count.
            mail.mailId = uint32_t(number());
            mail.read = uint8_t(number());
            mail.sender = text();
            mail.date = uint32_t(number());
            mail.title = text();
            mail.content = text();
            mail.money = uint64_t(number());
            mail.credit = uint32_t(number());
            mail.isSystem = uint8_t(number());
            play.mails.Push(mail);
        } else if (what == "mailitem") {
            // mailitem <mail index> <attachment> <item...>
            MailInfo& mail = play.mails[int32_t(number())];
            // The mail index counts the "mail" lines already given, from 0, so the mail must come
            // before its attachments.
            const int32_t k = int32_t(number());
            // The count grows to cover the highest attachment given and never shrinks. Attachment
            // 2 on a mail with none makes it 3, leaving items 0 and 1 as they were; giving
            // attachment 0 later keeps it at 3.
            mail.itemCount = uint8_t(std::max(int32_t(mail.itemCount), k + 1));
            return GivenItem(mail.items[k], in);
        } else if (what == "mailsending") {
            play.mailSendPending = 1;
        } else if (what == "filter") {
            filterWords.Push(text());
        } else if (what == "entry") {
            // A second line with the same id finds the same entry and renames it.
            EntryInfo& entry = EntryInfoMap.FindOrAdd(int32_t(number()));
            entry.placeholder = false;
            entry.name = text();
        } else if (what == "playerbooth") {
            // This writes the whole flags word, so any other state flag the player had is cleared.
            player->SetInt(IStateFlags, 1 << USF_Booth);
        } else if (what == "playtick") {
            // The real tick runs here, so a case can let reply timers pass between its script
            // calls.
            play.Tick(float(number()));
        } else if (what == "booth") {
            // booth <owner> <title> <value>
            BoothInfo booth;
            booth.ownerId = uint32_t(number());
            booth.title = text();
            booth.value = int32_t(number());
            play.booths.Push(booth);
        } else if (what == "shown") {
            // shown <owner> <title> <description>
            play.boothOwnerId = int32_t(number());
            play.boothTitle = text();
            play.boothDesc = text();
        } else if (what == "stallitem") {
            // stallitem <booth slot> <price kind> <price> <item...>
            StallItemInfo offer;
            offer.boothSlot = int32_t(number());
            offer.priceKind = int32_t(number());
            offer.price = uint32_t(number());
            if (!GivenItem(offer.item, in))
                return false;
            play.stallItems.Push(offer);
            return true;
        } else if (what == "stallpet") {
            // stallpet <booth id> <price kind> <price> <pet fields>
            StallPetInfo offer;
            offer.boothSlot = int32_t(number());
            offer.priceKind = int32_t(number());
            offer.price = uint32_t(number());
            if (!GivenBoothPet(offer.pet, in))
                return false;
            play.stallPets.Push(offer);
            return true;
        } else if (what == "myitem" || what == "mypet") {
            // myitem <bag slot> <price kind> <price>; mypet <pet slot> <value> <price kind> <price>
            BoothSlotEntry entry;
            // Both words fill the same record type, but "mypet" has one more number after the
            // slot: "mypet 2 9 1 500" is slot 2, pet value 9, price kind 1, price 500, while
            // "myitem 2 1 500" leaves petValue alone.
            entry.slot = uint8_t(number());
            if (what == "mypet")
                entry.petValue = uint8_t(number());
            entry.priceKind = uint8_t(number());
            entry.price = uint32_t(number());
            (what == "mypet" ? play.myBoothPets : play.myBoothItems).Push(entry);
        } else if (what == "petlevel") {
            auto* info = NewRecord<LvlInfo>();
            info->level = int32_t(number());
            info->pet_exp = int32_t(number());
            lvlInfoByLevel.put(info->level, info);
        } else if (what == "loot") {
            // loot <unit> <method> <colour> <timer> <remaining>
            LootEntry& list = play.npcLoot.FindOrAdd(uint32_t(number()));
            // The "loot", "lootplayer" and "lootitem" lines for one unit all reach the same entry
            // through FindOrAdd, so they may come in any order.
            list.lootMethod = int32_t(number());
            list.lootColor = int32_t(number());
            // The roll begins with its full time left, so one number sets both fields.
            list.rollTime = list.rollTimeLeft = float(number());
            // This count is the number written in the case, not the length of the item list;
            // "lootitem" lines do not change it.
            list.itemCount = int32_t(number());
        } else if (what == "lootplayer") {
            play.npcLoot.FindOrAdd(uint32_t(number())).players.Push(text());
        } else if (what == "lootitem") {
            // lootitem <unit> <loot id> <item...>
            LootEntry& list = play.npcLoot.FindOrAdd(uint32_t(number()));
            // An empty item is pushed first and then filled in place through the returned pointer.
            // The reference should not be kept past this line's handling, since a later Push may
            // move the items.
            LootItem& item = *list.items.Push(LootItem {});
            item.lootId = int32_t(number());
            return GivenItem(item.item, in);
        } else if (what == "lootgroup") {
            // The group item is a single object that is written over in place, so fields the line
            // does not name keep their earlier values.
            return GivenItem(play.lootGroupItem, in);
        } else {
            return false;
        }
        // Reached by the branches that read a fixed number of values and stop, where a set fail
        // bit really means a missing or malformed value.
        return !in.fail();
    }
};

TEST_F(MarketMailScriptTest, MarketAndAuctionCasesHold)
{
    // The expected value is an empty list, so a failure prints the entries that did not hold
    // instead of a bare false.
    EXPECT_EQ(Cases("market.txt"), Results {});
}

TEST_F(MarketMailScriptTest, BoothCasesHold)
{
    EXPECT_EQ(Cases("stallage.txt"), Results {});
}

TEST_F(MarketMailScriptTest, MailCasesHold)
{
    EXPECT_EQ(Cases("mail.txt"), Results {});
}

TEST_F(MarketMailScriptTest, LootCasesHold)
{
    EXPECT_EQ(Cases("loot.txt"), Results {});
}

TEST_F(MarketMailScriptTest, EverySendingGoodsRowSendsItsGoldenBody)
{
    EXPECT_EQ(GoldenRequests("goods_requests.txt"), Results {});
}

TEST_F(MarketMailScriptTest, EveryGoodsRowHasACase)
{
    // A row added to one of the fixture's four tables needs a case in one of these files, and a
    // new case file has to be added to this list to count.
    EXPECT_EQ(RowsWithoutACase({ "market.txt", "stallage.txt", "mail.txt", "loot.txt", "goods_requests.txt" }),
              Results {});
}

// The market's events among those a tick raises.
Results MarketEvents(const Results& events)
{
    // A tick of the real play state can raise events that have nothing to do with the market, so
    // the timer test compares only those with the market prefix, in the order they were raised.
    Results market;
    for (const std::string& event : events)
        if (event.starts_with("CLGE_Market"))
            market.push_back(event);
    return market;
}

// What the play state does later with what the rows set: its tick runs the
// market reply timers out, its answer to the receiver check posts the mail.
TEST_F(MarketMailScriptTest, TheReplyTimersRunOutIntoTheirEvents)
{
    h.setState(4);
    ASSERT_TRUE(Given("record 100 color 1 sell 1 unit 1"));
    ASSERT_TRUE(Given("item 40 100"));
    ASSERT_TRUE(Given("offer results 6 bob x 1 2 3 4 y 100"));
    // The same name as the seller in the offer above, which makes offer 0 the player's own when
    // Market.cancel(0) is called.
    h.myName = KString("bob");
    h.lua("Market.sendInfo('', 40, 1, 2, 100, 0) Market.buyout(5) Market.cancel(0)");
    EXPECT_EQ(h.sent.size(), 3u);
    h.clear();
    // The two ticks add up: nothing may have run out after 4.0, and all three timers must have by
    // 5.5. The limit is thus held between those two values without being named.
    GetInGameState().Tick(4.0f);
    EXPECT_EQ(MarketEvents(h.events), Results {});
    GetInGameState().Tick(1.5f);
    EXPECT_EQ(MarketEvents(h.events), (Results { "CLGE_MarketIsFaild", "CLGE_MarketDealFailed 0", "CLGE_MarketDealFailed 1" }));
    h.clear();
    // The same three calls are made again to show that running out also ended the waiting: each
    // one sends again, and none raises an event.
    h.lua("Market.sendInfo('', 40, 1, 2, 100, 0) Market.buyout(5) Market.cancel(0)");
    EXPECT_EQ(h.sent.size(), 3u);
    EXPECT_EQ(h.events, Results {});
}

TEST_F(MarketMailScriptTest, TheAcceptedReceiverPostsTheSlotsTaken)
{
    h.setState(4);
    h.myName = KString("me");
    // This word is also the mail's title below, so the send passes through the word filter.
    ASSERT_TRUE(Given("filter bad"));
    ASSERT_TRUE(Given("item 35 100"));
    ASSERT_TRUE(Given("item 36 101 bound 2"));
    // GivenOwn does not know this word; the base fixture handles it.
    ASSERT_TRUE(Given("money 1000"));
    // 20 and 200 lie outside the mail bags; a binding of 2 is not bound.
    h.lua("Mail.send('amy', 'bad', 'ok', 20, 35, 36, 200, 0, 120, 5)");
    // Mail.send by itself sends a single request, the check of the receiver. The mail stays
    // pending in the play state until the answer arrives.
    EXPECT_EQ(h.sent, (Results { "7C 02 02 00 6D 65 03 00 61 6D 79" }));
    h.clear();
    // The accepting answer is fed in as if received, and it alone triggers the posting; no further
    // script call is made.
    FeedPlayBody(GetInGameState(), "02 04 02 00 6D 65 03 00 61 6D 79 00");
    EXPECT_EQ(h.sent, (Results { "3B 02 02 00 6D 65 03 00 61 6D 79 03 00 3F 3F 3F 02 00 6F 6B 02 23 24 "
                                 "78 00 00 00 00 00 00 00" }));
    EXPECT_EQ(h.events, Results {});
}

// Builds a record with only the prices and colour that the fee formulas read. The buy price comes
// last and defaults to 0 because only the postage test needs it.
ItemInfo FeeRecord(int32_t sell, int32_t unit, int32_t color, int32_t buy = 0)
{
    ItemInfo info;
    info.sell_price = sell;
    info.price_unit = unit;
    info.color = color;
    info.buy_price = buy;
    return info;
}

TEST(GoodsFees, SaleFeeByDurationRaisedToTheMinimum)
{
    // Three items at 10 per unit of 1 are worth 30, and the colour 2 is the next factor in the
    // products worked out below.
    const ItemInfo info = FeeRecord(10, 1, 2);
    struct Row {
        // The duration picks the first factor: 2.0 for 24, 0.5 for 8 and 0.06 for the other values
        // tried, -1 included. The product loses its fraction, so 1.44 becomes 1, and is then
        // raised to feeMin if it is lower.
        int32_t duration, feeMin, fee;
    };
    // 2.0 x 30 x 2 x 0.4 = 48; 0.5 x ... = 12; 0.06 x ... = 1.44.
    for (const Row& row : { Row { 24, 0, 48 }, Row { 24, 50, 50 }, Row { 8, 0, 12 }, Row { 12, 0, 1 },
                            Row { 12, 5, 5 }, Row { -1, 0, 1 } })
        EXPECT_EQ(MarketManageFee(3, info, row.duration, row.feeMin), row.fee) << row.duration << " " << row.feeMin;
    // Less than one unit's worth counts as one.
    EXPECT_EQ(MarketManageFee(1, FeeRecord(1, 10, 100), 24, 0), 80);
    // A price unit of 0 stays defined and falls to the minimum.
    EXPECT_EQ(MarketManageFee(3, FeeRecord(10, 0, 2), 24, 7), 7);
    // With a count of 0 as well, the worth would be zero divided by zero, and the result must
    // still be the minimum.
    EXPECT_EQ(MarketManageFee(0, FeeRecord(10, 0, 2), 24, 7), 7);
}

TEST(GoodsFees, BidFeeAndNextBid)
{
    // 1 x 3 / 10 is less than one, so the fee is raised to 1.
    EXPECT_EQ(MarketBidMinFee(1, FeeRecord(3, 10, 1)), 1);
    // 7 x 30 / 4 is 52.5, and the fraction is dropped.
    EXPECT_EQ(MarketBidMinFee(7, FeeRecord(30, 4, 1)), 52);
    // A unit of 0 counts as 1 instead of dividing by zero.
    EXPECT_EQ(MarketBidMinFee(7, FeeRecord(30, 0, 1)), 210);
    // The smallest int32 divided by -1 does not fit in 32 bits, so this pair must not reach a
    // plain int division. It is written as a subtraction because 2147483648 is not an int literal.
    EXPECT_EQ(MarketBidMinFee(1, FeeRecord(-2147483647 - 1, -1, 1)), 1);
    EXPECT_EQ(MarketBidMinPrice(0), 50);
    // The next bid is the old one plus 5 percent plus 50: 100 + 5 + 50 = 155, and a bid of 0
    // leaves just the 50.
    EXPECT_EQ(MarketBidMinPrice(100), 155);
    // 2100000000 plus 5 percent is already 2205000000, above the int32 maximum, so the result
    // stops at that maximum.
    EXPECT_EQ(MarketBidMinPrice(2100000000), 2147483647);
    // A negative bid also gives the maximum, not the -55 that the sum would yield.
    EXPECT_EQ(MarketBidMinPrice(-100), 2147483647);
}

TEST(GoodsFees, PostageAtLeastOneHundred)
{
    // 1 x 50 x 0.5 is 25, which is raised to the floor of 100.
    EXPECT_EQ(MailPostage(1, FeeRecord(0, 1, 0, 50), 0.5f), 100);
    EXPECT_EQ(MailPostage(10, FeeRecord(0, 1, 0, 300), 0.5f), 1500);
    // A price unit of 0 counts as 1, so the result equals the line above.
    EXPECT_EQ(MailPostage(10, FeeRecord(0, 0, 0, 300), 0.5f), 1500);
    // 3 x 301 / 2 is 451.5, and the half is dropped.
    EXPECT_EQ(MailPostage(3, FeeRecord(0, 2, 0, 301), 1.0f), 451);
}

TEST(GoodsRecords, MailCopyKeepsEveryFieldAndItem)
{
    MailInfo mail;
    mail.mailId = 9;
    mail.read = 1;
    mail.sender = "a";
    mail.secondName = "b";
    mail.date = 77;
    mail.title = "t";
    mail.content = "c";
    mail.itemCount = 2;
    // The second item is filled and the first left alone, so a copy that handled only the first or
    // shifted the items would show.
    mail.items[1].itemId = 100;
    mail.items[1].signer = "s";
    mail.items[1].randEffects.Push(RandEffEntry { 3, 1.5f });
    // A value above 32 bits, so a copy that narrowed the money would lose it.
    mail.money = 1ull << 40;
    mail.credit = 5;
    mail.isSystem = 1;
    const MailInfo copy(mail);
    // Changing the source after the copy shows that the copy has its own text, both in the mail
    // and inside an attached item.
    mail.items[1].signer = "changed";
    mail.title = "changed";
    EXPECT_EQ(copy.mailId, 9u);
    EXPECT_EQ(copy.read, 1);
    EXPECT_STREQ(copy.sender.Text(), "a");
    EXPECT_STREQ(copy.secondName.Text(), "b");
    EXPECT_EQ(copy.date, 77u);
    EXPECT_STREQ(copy.title.Text(), "t");
    EXPECT_STREQ(copy.content.Text(), "c");
    EXPECT_EQ(copy.itemCount, 2);
    EXPECT_EQ(copy.items[1].itemId, 100);
    EXPECT_STREQ(copy.items[1].signer.Text(), "s");
    // An assert rather than an expect, because the next line indexes the list and must not run on
    // an empty one.
    ASSERT_EQ(copy.items[1].randEffects.Count(), 1);
    EXPECT_EQ(copy.items[1].randEffects[0].effectId, 3);
    EXPECT_EQ(copy.money, 1ull << 40);
    EXPECT_EQ(copy.credit, 5u);
    EXPECT_EQ(copy.isSystem, 1);
}

} // namespace market_mail_cases
