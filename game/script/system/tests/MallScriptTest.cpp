// The mall, shop, credit trade, lottery, world boss and prize box script
// functions through their case files and golden request table, on the real
// play state: goods, offers and drawings come through its handlers, its
// frame runs the shop cool-down, and the lottery, supply, coupon and roll
// box tables are loaded from files. The opener is the recording shell. The
// cart room, credit cost and prize sum are tested directly.
#include "EnumNameTable.h"
#include "EventArg.h"
#include "InGameState.h"
#include "ItemSideTables.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "LotteryTables.h"
#include "MallScriptApi.h"
#include "PerLevelTables.h"
#include "PlatProcess.h"
#include "PlayScriptCases.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace mall_script_cases {

// A 1409 body of one category written here byte by byte: offer n + 1 for
// the n-th guid, every other value 0.
std::string MallGoodsBody(int32_t category, uint32_t stamp, const std::vector<int32_t>& guids)
{
    std::vector<uint8_t> bytes { 0x81, 0x05, uint8_t(category) };
    auto u32 = [&](uint32_t v) {
        for (int32_t shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(v >> shift));
    };
    u32(stamp);
    u32(uint32_t(guids.size()));
    for (size_t n = 0; n < guids.size(); ++n) {
        u32(uint32_t(n + 1));
        bytes.push_back(uint8_t(guids[n]));
        bytes.push_back(uint8_t(guids[n] >> 8));
        for (int32_t value = 0; value < 2; ++value)
            u32(0);
        bytes.push_back(0);
        for (int32_t value = 0; value < 7; ++value)
            u32(0);
    }
    std::string hex;
    for (uint8_t byte : bytes) {
        static const char digits[] = "0123456789ABCDEF";
        hex += { digits[byte >> 4], digits[byte & 15], ' ' };
    }
    return hex;
}

class MallScriptTest : public PlayScriptCaseTest<PlayCaseBacking> {
protected:
    MallScriptTest()
        : PlayScriptCaseTest({ MallScriptRows(), CreditTradeScriptRows(), LotteryScriptRows(), PrizeBoxScriptRows() })
    {
    }

    void SetUp() override
    {
        auto recording = std::make_unique<plat::HeadlessShell>();
        shell = recording.get();
        previousShell = plat::InstallShell(std::move(recording));
        PlayScriptCaseTest::SetUp();
    }
    void TearDown() override
    {
        PlayScriptCaseTest::TearDown();
        plat::InstallShell(std::move(previousShell));
    }

    void ResetOwn() override
    {
        ItemInfoSlots.clearAndFree();
        ItemInfoSlots.prepare();
        LotteryList.clearAndFree();
        SupplyList.clearAndFree();
        RollBoxList.clearAndFree();
        FreePointCouponsMaxtable();
        shell->calls.clear();
        Player();
    }

    void Record(int32_t guid)
    {
        if (ItemInfoSlots.at(guid))
            return;
        ItemInfo* info = NewRecord<ItemInfo>();
        info->guid = guid;
        ItemInfoSlots.put(guid, info);
    }

    // Rows separated by "|" written as a table file and loaded (the loader
    // adds the extension).
    void LoadTable(const std::string& name, const std::string& rows, void (*load)(const char*))
    {
        std::string text = rows;
        for (size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2))
            text.replace(at, 1, "\r\n");
        folder.Write(name + ".csv", text + "\r\n");
        load(folder.Path(name).c_str());
    }

    // The model a "given" line describes.
    bool GivenOwn(const std::string& what, std::istream& in) override
    {
        InGameState& play = GetInGameState();
        std::string rest;
        std::getline(in >> std::ws, rest);
        std::istringstream list(rest);
        auto number = [&] { return int64_t(GivenNumber(list)); };
        if (what == "goods") {
            // goods <category> <stamp> <guid>...: their item records and a 1409.
            const int32_t category = int32_t(number());
            const uint32_t stamp = uint32_t(number());
            std::vector<int32_t> guids;
            int32_t guid = 0;
            while (list >> guid) {
                Record(guid);
                guids.push_back(guid);
            }
            FeedPlayBody(play, MallGoodsBody(category, stamp, guids));
        } else if (what == "record") {
            Record(int32_t(number()));
        } else if (what == "credit") {
            player->SetInt(IRemainCredit, int32_t(number()));
        } else if (what == "item") {
            const int32_t slot = int32_t(number());
            auto item = std::make_unique<ItemInstance>();
            item->itemId = uint16_t(number());
            play.itemSlots[slot] = std::move(item);
        } else if (what == "setting") {
            std::string name;
            list >> name;
            backing.serverInts[FindEnumValue(name.c_str())] = int32_t(number());
        } else if (what == "playtick") {
            play.Tick(float(GivenNumber(list)));
        } else if (what == "lottery") {
            LoadTable("lottery", rest, LoadLotteryTable);
        } else if (what == "supply") {
            LoadTable("supply", rest, LoadSupplyTable);
        } else if (what == "coupons") {
            LoadTable("coupons", rest, LoadPointCouponsMaxtable);
        } else if (what == "rollboxes") {
            folder.Write("rollbox.xml", "<?xml version=\"1.0\"?>\r\n" + rest);
            LoadRollBoxRewardTable(folder.Path("rollbox.xml").c_str());
        } else {
            return false;
        }
        return true;
    }

    TempFolder folder;
    plat::HeadlessShell* shell { nullptr };
    std::unique_ptr<plat::ShellLayer> previousShell;
};

TEST_F(MallScriptTest, MallCasesHold)
{
    EXPECT_EQ(Cases("mall.txt"), Results {});
}

TEST_F(MallScriptTest, ShopCasesHold)
{
    EXPECT_EQ(Cases("shops.txt"), Results {});
}

TEST_F(MallScriptTest, CreditTradeCasesHold)
{
    EXPECT_EQ(Cases("credit.txt"), Results {});
}

TEST_F(MallScriptTest, LotteryCasesHold)
{
    EXPECT_EQ(Cases("lottery.txt"), Results {});
}

TEST_F(MallScriptTest, PrizeBoxCasesHold)
{
    EXPECT_EQ(Cases("prize_box.txt"), Results {});
}

TEST_F(MallScriptTest, EverySendingRowSendsItsGoldenBody)
{
    EXPECT_EQ(GoldenRequests("mall_requests.txt"), Results {});
}

TEST_F(MallScriptTest, EveryRowHasACase)
{
    EXPECT_EQ(RowsWithoutACase({ "mall.txt", "shops.txt", "credit.txt", "lottery.txt", "prize_box.txt",
                                 "mall_requests.txt" }),
              Results {});
}

// Script text reaches the opener only as a web address, alone: the
// parameter text never follows it, and nothing else is opened.
TEST_F(MallScriptTest, ConfiscateOpensOnlyAWebAddressAndDropsTheParameters)
{
    h.setState(4);
    const char* const refused[] = {
        "Mall.confiscate('file:///etc/passwd', '')",
        "Mall.confiscate('calc.exe', 'http://127.0.0.1/')",
        "Mall.confiscate('/bin/sh', '-c id')",
        "Mall.confiscate('http://127.0.0.1/a b', '')",
        "Mall.confiscate('javascript:alert(1)', '')",
        "Mall.confiscate('http://', '')",
        "Mall.confiscate()",
    };
    for (const char* call : refused) {
        h.lua(call);
        EXPECT_TRUE(shell->calls.empty()) << call;
    }
    h.lua("Mall.confiscate('https://127.0.0.1/pay?a=1&b=2', '--new-window; rm -rf ~')");
    ASSERT_EQ(shell->calls.size(), 1u);
    EXPECT_EQ(shell->calls[0].file, "https://127.0.0.1/pay?a=1&b=2");
    EXPECT_EQ(shell->calls[0].parameters, "");
    // The opener the real layer would start: the address as its one argument.
    EXPECT_EQ(plat::SpawnShell::ArgumentsFor(shell->calls[0].file.c_str(), "--new-window"),
              (std::vector<std::string> { "xdg-open", "https://127.0.0.1/pay?a=1&b=2" }));
    h.setState(2);
    h.lua("Mall.confiscate('http://127.0.0.1/', '')");
    EXPECT_EQ(shell->calls.size(), 1u);
}

// Budget before the guard spends it outside play; the 101st call in a
// window is silent and refuses nothing.
TEST_F(MallScriptTest, TheHundredAndFirstMallCallSendsNothing)
{
    h.setState(2);
    for (int32_t i = 0; i < 100; ++i)
        h.lua("Mall.query(1)");
    EXPECT_EQ(h.sent, Results {});
    h.setState(4);
    EXPECT_EQ(h.lua("return Mall.buy(1001, 5, 1)"), Results {});
    EXPECT_EQ(h.lua("return CreditTrade.CreditMoneyScale(0, 1)"), Results {});
    EXPECT_EQ(h.sent, Results {});
    EXPECT_EQ(h.events, Results {});
    h.tick(1.01f);
    h.lua("Mall.query(1)");
    EXPECT_EQ(h.sent, Results { "A2 00 01 00 00 00 00" });
}

TEST(MallCartRoom, FiveOfAnItemAndEightItems)
{
    const struct {
        int32_t heldCount;
        bool held;
        int32_t entries;
        int32_t room;
    } cases[] = {
        { 0, false, 0, 5 }, { 0, false, 7, 5 }, { 0, false, 8, 0 }, { 0, false, 9, 0 },
        { 2, true, 8, 3 },  { 5, true, 8, 0 },  { 7, true, 3, -2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MallCartRoom(c.heldCount, c.held, c.entries), c.room) << c.heldCount << " " << c.entries;
}

// Computed in 64 bits: a product past 32 bits is not taken for a small or
// negative cost that any money would cover.
TEST(CreditCost, BatchesTimesPriceDoesNotWrap)
{
    EXPECT_EQ(CreditCost(3, 1000), 3000);
    EXPECT_EQ(CreditCost(4, 1073741824), 4294967296);
    EXPECT_EQ(CreditCost(100, 2147483647), 214748364700);
    EXPECT_EQ(CreditCost(3, -1000), -3000);
}

TEST(LotteryRewardsMoney, SumsMoneyTimesCountWrappingIn32Bits)
{
    KArray<LotteryReward> prizes;
    EXPECT_EQ(LotteryRewardsMoney(prizes), 0);
    prizes.Push(LotteryReward { KString("a"), 1, 1000, 3, 9 });
    prizes.Push(LotteryReward { KString("b"), 1, 0x7FFFFFFF, 1, 9 });
    EXPECT_EQ(LotteryRewardsMoney(prizes), int32_t(uint32_t(3000) + 0x7FFFFFFFu));
    prizes.Push(LotteryReward { KString("c"), 1, 0x80000000u, 2, 9 });
    EXPECT_EQ(LotteryRewardsMoney(prizes), int32_t(uint32_t(3000) + 0x7FFFFFFFu));
}

} // namespace mall_script_cases
