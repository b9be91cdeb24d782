// Chat, instant messages, emotes, the game log, relations, killers, lovers,
// marriage and mentoring through their case files and golden request table,
// on the real play state: its requests, chat log and handlers run under a
// test backing that sends into the harness and raises through it.
#include "ChatEmoteTable.h"
#include "ChatLog.h"
#include "ClientState.h"
#include "EnumNameTable.h"
#include "EventArg.h"
#include "ForbiddenWords.h"
#include "InGameState.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "NetMessage.h"
#include "PlayScriptCases.h"
#include "SocialScriptApi.h"
#include "UnitSideTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <memory>
#include <sstream>

namespace chat_relation_cases {

// The chat settings, the desire icons and the running time are the test's.
class ChatPlayBacking final : public StoppedClockBacking {
public:
    using StoppedClockBacking::StoppedClockBacking;

    // Repeats the default values of the fields below, so the two must change together. ResetOwn
    // calls it to undo what "time", "chatinterval", "chatcache" and "desireicons" lines have set.
    void ClearChat()
    {
        chatInterval = 0;
        chatCacheMax = 100;
        desireIcons = 0;
        runningTime = 100;
    }

    float ChatInterval() const override { return chatInterval; }
    int32_t ChatCacheMax() const override { return chatCacheMax; }
    int32_t DesireIconCount() const override { return desireIcons; }
    float RunningTime() const override { return runningTime; }

    float chatInterval { 0 };
    int32_t chatCacheMax { 100 };
    int32_t desireIcons { 0 };
    float runningTime { 100 };
};

// GivenOwn turns one line of a case into state on the play state, the backing or the global
// tables, and ResetOwn puts such state back. A new kind of line that fills another global needs
// its reset there too, or one case leaks into the next.
class ChatRelationScriptTest : public PlayScriptCaseTest<ChatPlayBacking> {
protected:
    ChatRelationScriptTest() : PlayScriptCaseTest({ ChatScriptRows(), RelationScriptRows(), MarriageScriptRows() }) { }

    void TearDown() override
    {
        // The base goes first, while the item records still exist. The item table is a global that
        // outlives the fixture, so its records have to be freed by hand.
        PlayScriptCaseTest::TearDown();
        ItemInfoSlots.clearAndFree();
    }

    void ResetOwn() override
    {
        // The chat log, the hidden senders, the two stamps, the filter words, the emote tables and
        // the item slots live outside the play state, which is why they are cleared one by one
        // here.
        InGameState& play = GetInGameState();
        play.marriageIndex = -1;
        ClearChatLog();
        HiddenChatSenders.Clear();
        WorldChatStamp = -1;
        RumourChatStamp = -1;
        ResetRelationSortMode();
        FreeFilterWords();
        ClearEmoteTable();
        ChatEmoteList.clearAndFree();
        ItemInfoSlots.clearAndFree();
        // The table is made ready again straight after it is freed, because an "item" line first
        // looks its id up and then puts a record in.
        ItemInfoSlots.prepare();
        backing.ClearChat();
    }

    // The model a "given" line describes.
    bool GivenOwn(const std::string& what, std::istream& in) override
    {
        // The first word picks the branch and the branch reads the rest of the stream. False means
        // an unknown word or a field that could not be read. Branches that read names until the
        // stream runs out return by themselves, since their last read fails on a good line too.
        InGameState& play = GetInGameState();
        // These two consume the next field with each call, so the order of calls is the order of
        // fields. Where an index and a value are both needed, the index is read in its own
        // statement first: the right side of an assignment is evaluated before the left, so
        // reading inside the brackets would swap them.
        auto text = [&] { return GivenText(in); };
        auto number = [&] { return GivenNumber(in); };
        if (what == "player") {
            KUnit& unit = Player();
            std::string name;
            // Takes names and values in pairs, in any order, as in "player credit 50 sex 1";
            // "dummy" stands alone and has no value after it.
            while (in >> name) {
                if (name == "dummy") {
                    // Writes the whole flag word and not just one bit, so flags the unit had
                    // before are gone.
                    unit.SetInt(IPStateFlags, 1 << UPSF_Dummy);
                    continue;
                }
                const int32_t value = int32_t(number());
                if (name == "credit")
                    unit.SetInt(IRemainCredit, value);
                else if (name == "sex")
                    unit.SetInt(ISex, value);
                else if (name == "guild")
                    unit.SetInt(IGuildGUID, value);
                else
                    return false;
            }
            // The name loop ends on a failed read even when the line is good. At the end of the
            // text eof is set as well and the line is accepted; a failure without eof means that
            // reading stopped earlier, and the line is refused.
            return !in.fail() || in.eof();
        } else if (what == "group") {
            // group <leader> <member>...
            play.group = std::make_unique<GroupInfo>();
            play.group->leader = text();
            std::string name;
            while (in >> name)
                play.group->members.Push(GroupMember { KString(name.c_str()) });
            // The member loop has left the stream failed, so falling through to the common check
            // at the end would refuse a good line.
            return true;
        } else if (what == "emptygroup") {
            // A group object with no leader and no members, which is a different state from the
            // null pointer of having no group.
            play.group = std::make_unique<GroupInfo>();
        } else if (what == "team") {
            play.team = std::make_unique<TeamInfo>();
            std::string name;
            while (in >> name) {
                TeamMember member;
                member.name = KString(name.c_str());
                play.team->members.Push(member);
            }
            return true;
        } else if (what == "guildmember") {
            // The member keeps its default fields, so several such lines only raise the member
            // count.
            GuildMemberInfo member;
            play.guildMembers.Push(member);
        } else if (what == "guildname") {
            const uint32_t id = uint32_t(number());
            play.guildInfoCache.FindOrAdd(id).guildName = text();
        } else if (what == "filter") {
            filterWords.Push(text());
        } else if (what == "time") {
            backing.runningTime = float(number());
        } else if (what == "chatinterval") {
            backing.chatInterval = float(number());
        } else if (what == "chatcache") {
            backing.chatCacheMax = int32_t(number());
        } else if (what == "worldstamp") {
            WorldChatStamp = int32_t(number());
        } else if (what == "rumourstamp") {
            RumourChatStamp = int32_t(number());
        } else if (what == "gamelog") {
            const int32_t kind = int32_t(number());
            play.AddGameLog(kind, text());
        } else if (what == "emotes") {
            const int32_t count = int32_t(number());
            // "emotes 2" gives id 1 with the name e0 and id 2 with the name e1. A null action goes
            // in beside each name so that the two arrays stay the same length.
            for (int32_t i = 0; i < count; ++i) {
                emoteNames.Push(EmoteEntry { i + 1, KString(("e" + std::to_string(i)).c_str()) });
                emoteActions.Push(nullptr);
            }
        } else if (what == "chatemote") {
            ChatEmoteInfo* emote = NewRecord<ChatEmoteInfo>();
            emote->id = int32_t(number());
            emote->name = text();
            emote->shortcut = text();
            // The list takes the record over; ResetOwn frees it with clearAndFree.
            ChatEmoteList.append(emote);
        } else if (what == "serverint") {
            const int32_t index = int32_t(number());
            backing.serverInts[index] = int32_t(number());
        } else if (what == "serverfloat") {
            const int32_t index = int32_t(number());
            backing.serverFloats[index] = float(number());
        } else if (what == "desireicons") {
            backing.desireIcons = int32_t(number());
        } else if (what == "item") {
            // item <slot> <item id> <type name> <level>
            const int32_t slot = int32_t(number());
            const int32_t id = int32_t(number());
            const std::string type = text().Text();
            const int32_t level = int32_t(number());
            // The first line with an id defines its record. A later line with the same id still
            // has its type and level read, but they are dropped and the first ones stay.
            if (!GetItemInfo(id)) {
                ItemInfo* info = NewRecord<ItemInfo>();
                info->guid = id;
                info->subclass = FindEnumValue(type.c_str());
                info->level = level;
                ItemInfoSlots.put(id, info);
            }
            auto item = std::make_unique<ItemInstance>();
            // The instance holds 16 bits while the table is keyed by the full number, so an id in
            // a case has to stay within 0 to 65535; 65537 would become item 1 here.
            item->itemId = uint16_t(id);
            play.itemSlots[slot] = std::move(item);
        } else if (what == "details") {
            // details <name> <online> <info1> <infoText> <info2> <info3> <info4>
            const KString name = text();
            RelationMemberInfo info;
            info.online = uint8_t(number());
            info.valueB = uint8_t(number());
            info.text = text();
            info.valueC = uint8_t(number());
            info.valueD = uint8_t(number());
            info.valueE = uint8_t(number());
            play.relationTitleMap.Set(name, info);
        } else if (what == "callback") {
            play.callBackFriends.Push(text());
        } else if (what == "callbacktimes") {
            play.callBackTimes[0] = uint8_t(number());
            play.callBackTimes[1] = uint8_t(number());
        } else if (what == "js") {
            // Reads as many numbers as the array has bytes, so the line must be as long as the
            // array.
            for (uint8_t& value : play.jsInfo)
                value = uint8_t(number());
        } else if (what == "friend") {
            // The friend list keeps the value's bytes as an integer.
            const KString name = text();
            // The bits are kept, not the value: 1.0 is stored as 0x3F800000, which is 1065353216,
            // where a plain conversion would store 1.
            play.friendList.Push(KStringIntPair { name, std::bit_cast<int32_t>(float(number())) });
        } else if (what == "block") {
            play.blockList.Push(text());
        } else if (what == "lover") {
            RelationEntry lover { text() };
            lover.married = uint8_t(number());
            lover.value = uint32_t(number());
            play.loverList.Push(lover);
        } else if (what == "killer") {
            const KString name = text();
            play.killerList.Push(KStringIntPair { name, int32_t(number()) });
        } else if (what == "master") {
            play.masterName = text();
        } else if (what == "prentice") {
            play.prenticeList.Push(text());
        } else if (what == "brother") {
            play.brotherList.Push(text());
        } else if (what == "marriage") {
            play.marriageIndex = int32_t(number());
        } else if (what == "lovers") {
            const int32_t count = int32_t(number());
            // "lovers 3" adds l0, l1 and l2 with the other fields at their defaults, a short way
            // to a long list.
            for (int32_t i = 0; i < count; ++i)
                play.loverList.Push(RelationEntry { KString(("l" + std::to_string(i)).c_str()) });
        } else {
            return false;
        }
        return !in.fail();
    }
};

TEST_F(ChatRelationScriptTest, ChatCasesHold)
{
    // The returned list has to be empty; when it is not, the failed comparison prints its entries.
    EXPECT_EQ(Cases("chat.txt"), Results {});
}

TEST_F(ChatRelationScriptTest, RelationCasesHold)
{
    EXPECT_EQ(Cases("relation.txt"), Results {});
}

TEST_F(ChatRelationScriptTest, MarriageCasesHold)
{
    EXPECT_EQ(Cases("marriage.txt"), Results {});
}

TEST_F(ChatRelationScriptTest, EverySendingRowSendsItsGoldenBody)
{
    EXPECT_EQ(GoldenRequests("chat_requests.txt"), Results {});
}

TEST_F(ChatRelationScriptTest, EveryRowHasACase)
{
    EXPECT_EQ(RowsWithoutACase({ "chat.txt", "relation.txt", "marriage.txt", "chat_requests.txt" }), Results {});
}

// The own lines the chat functions write are the chat log's, as Chat.getCache
// reads it back.
TEST_F(ChatRelationScriptTest, OwnLinesReachTheChatLog)
{
    h.setState(4);
    h.myName = KString("me");
    // The word has to be in the filter before the message is sent, since the logged text below is
    // the filtered one: the three letters of "bad" come back as three question marks.
    ASSERT_TRUE(Given("filter bad"));
    h.lua("Chat.privateMsg('bob', 'a bad day')");
    ASSERT_EQ(ChatLog.Count(), 1);
    EXPECT_STREQ(ChatLog[0].text.Text(), "a ??? day");
    EXPECT_STREQ(ChatLog[0].receiver.Text(), "bob");
    EXPECT_EQ(ChatLog[0].self, 1);
}

// Only the yell channel limits the length: under 200 bytes.
TEST_F(ChatRelationScriptTest, AYellOf199BytesGoesOut)
{
    h.setState(4);
    h.lua("Chat.yellMsg(string.rep('a', 199))");
    ASSERT_EQ(h.sent.size(), 1u);
    // id, count C7 00, then 199 bytes of three characters each in hex text
    EXPECT_EQ(h.sent[0].size(), size_t((2 + 2 + 199) * 3 - 1));
    // Numbers go out low byte first, so C7 00 is 0x00C7, or 199. The message is 203 bytes, and at
    // two digits and a space each, less the last space, that makes 608 characters.
    EXPECT_EQ(h.sent[0].substr(0, 11), "E9 04 C7 00");
    EXPECT_EQ(ChatLog.Count(), 1);
}

// A new conversation past 100 drops the oldest name; its lines stay.
TEST_F(ChatRelationScriptTest, TheHundredAndFirstConversationDropsTheOldestName)
{
    h.setState(4);
    // Names run from p1 to p101, one more than is kept, so p1 falls out and index 0 moves on to
    // p2.
    h.lua("for i = 1, 101 do IMChat.sendMsg('p' .. i, 'x' .. i) end");
    EXPECT_EQ(h.sent.size(), 101u);
    EXPECT_EQ(h.lua("return IMChat.getIMChatNamesNum()"), Results { "100" });
    EXPECT_EQ(h.lua("return IMChat.getIMChatNamesInfo(0)"), Results { "\"p2\"" });
    EXPECT_EQ(h.lua("return IMChat.getIMChatNamesInfo(99)"), Results { "\"p101\"" });
    EXPECT_EQ(h.lua("return IMChat.getIMChatMsgNum('p1')"), Results { "1" });
    // The text is the third value returned; the outer parentheses cut the rest off, so that one
    // result comes back.
    EXPECT_EQ(h.lua("return (select(3, IMChat.getIMChatMsgInfo('p1', 0)))"), Results { "\"x1\"" });
    EXPECT_EQ(h.lua("return IMChat.getIMPlayerName()"), Results { "\"p101\"" });
}

} // namespace chat_relation_cases
