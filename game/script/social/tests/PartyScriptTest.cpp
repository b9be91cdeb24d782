// The group, team, duel, gamble and instance game script functions through
// their case files and golden request table, on the real play state: its
// request operations and handlers run under a test backing that sends into
// the harness and raises through it. A living player unit (id 7) is there
// unless a case takes it away. And the algorithms directly.
#include "ChatLog.h"
#include "EnumNameTable.h"
#include "EventArg.h"
#include "InGameState.h"
#include "KUnit.h"
#include "PartyScriptApi.h"
#include "PlayScriptCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <sstream>

namespace party_cases {

// The player unit's properties a "given player" line names.
struct PlayerProperty {
    const char* word;
    int32_t index;
    bool isFloat;
};

const PlayerProperty* FindPlayerProperty(const std::string& word)
{
    static const PlayerProperty properties[] = {
        { "hp", FHP, true },          { "hpmax", FHPMax_C, true }, { "mp", FMP, true },
        { "mpmax", FMPMax_C, true },  { "pk", FPK, true },         { "profession", IProfession, false },
        { "level", ILevel, false },   { "pkmode", IPKState, false },
    };
    for (const PlayerProperty& property : properties)
        if (word == property.word)
            return &property;
    return nullptr;
}

class PartyScriptTest : public PlayScriptCaseTest<StoppedClockBacking> {
protected:
    PartyScriptTest() : PlayScriptCaseTest({ PartyScriptRows(), DuelScriptRows(), GameInstScriptRows() }) { }

    void ResetOwn() override
    {
        InTianGong = false;
        PlaceLivingPlayer();
    }

    // The member of the party's list at index i, when there is one.
    template <class Party>
    static auto* Member(Party* party, long long i)
    {
        return party && i >= 0 && i < party->members.Count() ? &party->members[int32_t(i)] : nullptr;
    }

    // The model a "given" line describes.
    bool GivenOwn(const std::string& what, std::istream& in) override
    {
        InGameState& play = GetInGameState();
        auto text = [&] { return GivenText(in); };
        auto number = [&] { return GivenNumber(in); };
        if (what == "player") {
            // player <property> <value>...; "booth" alone sets the booth flag.
            std::string name;
            while (in >> name) {
                if (name == "booth") {
                    player->SetInt(IStateFlags, 1 << USF_Booth);
                    continue;
                }
                const double value = number();
                if (name == "id") {
                    player->unitId = uint32_t(value);
                    continue;
                }
                const PlayerProperty* property = FindPlayerProperty(name);
                if (!property)
                    return false;
                if (property->isFloat)
                    player->SetFloat(property->index, float(value));
                else
                    player->SetInt(property->index, int32_t(value));
            }
            return true;
        } else if (what == "setting") {
            // setting <GSI_ name> <value>
            const int32_t index = FindEnumValue(text());
            backing.serverInts[index] = int32_t(number());
        } else if (what == "tiangong") {
            InTianGong = true;
        } else if (what == "group") {
            // group <leader> <member>... (a "" leader is empty)
            play.group = std::make_unique<GroupInfo>();
            play.group->leader = text();
            std::string name;
            while (in >> name)
                play.group->members.Push(GroupMember { KString(name.c_str()) });
            return true;
        } else if (what == "grouploot") {
            play.group->lootMethod = int32_t(number());
            play.group->lootColor = int32_t(number());
        } else if (what == "groupmember") {
            // groupmember <i> <online> <hp> <hpmax> <mp> <mpmax> <profession> <level> <unit id> <byte> <extra>
            GroupMember* member = Member(play.group.get(), (long long)number());
            if (!member)
                return false;
            member->online = number() != 0;
            member->hp = float(number());
            member->maxHp = float(number());
            member->mp = float(number());
            member->maxMp = float(number());
            member->profession = uint8_t(number());
            member->level = uint8_t(number());
            member->unitId = uint32_t(number());
            member->extraByte = uint8_t(number());
            member->extra = uint32_t(number());
        } else if (what == "team") {
            // team <leader> <member>...
            play.team = std::make_unique<TeamInfo>();
            play.team->leaderName = text();
            std::string name;
            while (in >> name) {
                TeamMember member;
                member.name = KString(name.c_str());
                play.team->members.Push(member);
            }
            return true;
        } else if (what == "teaminfo") {
            // teaminfo <guid> <method> <colour>
            play.team->teamGuid = uint32_t(number());
            play.team->lootMethod = uint32_t(number());
            play.team->lootColor = uint32_t(number());
        } else if (what == "teammember") {
            // teammember <i> <place> <online> <hp> <hpmax> <mp> <mpmax> <profession> <level> <unit id> <extra>
            TeamMember* member = Member(play.team.get(), (long long)number());
            if (!member)
                return false;
            member->index = uint8_t(number());
            member->online = uint8_t(number());
            member->hp = float(number());
            member->maxHp = float(number());
            member->mp = float(number());
            member->maxMp = float(number());
            member->profession = uint8_t(number());
            member->level = uint8_t(number());
            member->unitId = uint32_t(number());
            member->extra = uint32_t(number());
        } else if (what == "subleader") {
            play.team->subLeaders.Push(text());
        } else if (what == "states") {
            // states <group|team> <member> <a|p> <n> <state id>
            const std::string party = text().Text();
            const long long i = (long long)number();
            const std::string row = text().Text();
            const int32_t n = int32_t(number());
            const uint16_t id = uint16_t(number());
            if (party == "group") {
                GroupMember* member = Member(play.group.get(), i);
                if (!member)
                    return false;
                (row == "a" ? member->aStates : member->pStates)[n] = id;
            } else {
                TeamMember* member = Member(play.team.get(), i);
                if (!member)
                    return false;
                (row == "a" ? member->states : member->removableStates)[n] = id;
            }
        } else if (what == "corps") {
            // corps <unit id>...: members c0, c1, ...
            long long id = 0;
            while (in >> id) {
                CorpsMember member;
                member.name = KString(("c" + std::to_string(play.corpsInstances.Count())).c_str());
                member.unitId = uint32_t(id);
                play.corpsInstances.Push(member);
            }
            return in.eof();
        } else if (what == "corpsvalues") {
            // corpsvalues <i> <hp> <hpmax> <mp> <mpmax> <profession> <level>
            CorpsMember& member = play.corpsInstances[int32_t(number())];
            member.hp = float(number());
            member.maxHp = float(number());
            member.mp = float(number());
            member.maxMp = float(number());
            member.profession = uint8_t(number());
            member.level = uint8_t(number());
        } else if (what == "duelchip") {
            play.duelChipState = uint8_t(number());
        } else {
            return false;
        }
        return !in.fail();
    }
};

TEST_F(PartyScriptTest, GroupCasesHold)
{
    EXPECT_EQ(Cases("group.txt"), Results {});
}

TEST_F(PartyScriptTest, TeamCasesHold)
{
    EXPECT_EQ(Cases("team.txt"), Results {});
}

TEST_F(PartyScriptTest, DuelCasesHold)
{
    EXPECT_EQ(Cases("duel.txt"), Results {});
}

TEST_F(PartyScriptTest, GameInstCasesHold)
{
    EXPECT_EQ(Cases("game_inst.txt"), Results {});
}

TEST_F(PartyScriptTest, EverySendingRowSendsItsGoldenBody)
{
    EXPECT_EQ(GoldenRequests("party_requests.txt"), Results {});
}

TEST_F(PartyScriptTest, EveryRowHasACase)
{
    EXPECT_EQ(RowsWithoutACase({ "group.txt", "team.txt", "duel.txt", "game_inst.txt", "party_requests.txt" }),
              Results {});
}

TEST(PkReductionFee, EachKindAgainstTheMoney)
{
    struct Case {
        uint8_t kind;
        int64_t money;
        float pk;
        bool affords;
    };
    const Case cases[] = {
        { 0, 99, 0, false }, { 0, 100, 0, true },
        { 1, 499, 0, false }, { 1, 500, 0, true },
        { 2, 249, 2.5f, false }, { 2, 250, 2.5f, true }, { 2, 0, 0, true },
        { 3, 0, 9, true }, { 255, 0, 9, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(AffordsPkReduction(c.kind, c.money, 100, c.pk), c.affords) << int(c.kind) << " " << c.money;
    // Five fees of a large setting do not wrap in 32 bits.
    EXPECT_FALSE(AffordsPkReduction(1, 2147483647, 2147483647, 0));
    EXPECT_TRUE(AffordsPkReduction(1, 5 * int64_t(2147483647), 2147483647, 0));
}

TEST(InstGroupMates, TheOthersOfThePlayersFive)
{
    KArray<CorpsMember> corps;
    for (uint32_t id = 100; id < 107; ++id) {
        CorpsMember member;
        member.unitId = id;
        corps.Push(member);
    }
    EXPECT_EQ(InstGroupMates(corps, 106), (std::vector<int32_t> { 5 }));
    EXPECT_EQ(InstGroupMates(corps, 102), (std::vector<int32_t> { 0, 1, 3, 4 }));
    EXPECT_EQ(InstGroupMates(corps, 105), (std::vector<int32_t> { 6 }));
    EXPECT_EQ(InstGroupMates(corps, 99), std::vector<int32_t> {});
    // The first member with the id counts.
    corps[6].unitId = 101;
    EXPECT_EQ(InstGroupMates(corps, 101), (std::vector<int32_t> { 0, 2, 3, 4 }));
    EXPECT_EQ(InstGroupMates(KArray<CorpsMember> {}, 1), std::vector<int32_t> {});
}

} // namespace party_cases
