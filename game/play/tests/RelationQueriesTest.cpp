// The relation and membership queries, the hiding of the players around,
// and the money (501) and GAF flag (877) messages.

#include "UnitViewTesting.h"

#include "UnitNames.h"

using loopback::BodyWriter;

namespace {

// The queries need units and services, so they build on the unit fixture; the messages and plain
// lookups manage with the play state alone.
class RelationQueries : public UnitViewFixture { };
class RelationMessages : public PlayStateFixture { };

} // namespace

const std::vector<HandlerCase>& RelationCases()
{
    // Money is accepted from 0 up to and including 1000000000000. One more, or a value that reads
    // as -1, leaves the held 5 untouched and raises no event 904.
    static const std::vector<HandlerCase> cases = {
        { "501 stores money in range", BodyWriter(501).u64(1000000000000), { "904 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.money, 1000000000000); } },
        { "501 of 0", BodyWriter(501).u64(0), { "904 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.GetMoney(), 0); } },
        { "501 above the range is ignored", BodyWriter(501).u64(1000000000001), {},
          [](const InGameState& play) { EXPECT_EQ(play.money, 5); },
          [](InGameState& play) { play.money = 5; } },
        { "501 negative is ignored", BodyWriter(501).u64(uint64_t(-1)), {},
          [](const InGameState& play) { EXPECT_EQ(play.money, 5); },
          [](InGameState& play) { play.money = 5; } },
        { "877 stores the eight words, word 0 first",
          BodyWriter(877).u32(1).u32(0x20).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0x80000000), {},
          [](const InGameState& play) {
              // A flag number is the word times 32 plus the bit. 0x20 in word 1 gives 32 + 5 = 37,
              // and 0x80000000 in word 7 gives 224 + 31 = 255. 256 and -1 lie outside the eight
              // words and read as false.
              EXPECT_TRUE(play.GetGafBit(0));
              EXPECT_TRUE(play.GetGafBit(37));
              EXPECT_FALSE(play.GetGafBit(36));
              EXPECT_TRUE(play.GetGafBit(255));
              EXPECT_FALSE(play.GetGafBit(256));
              EXPECT_FALSE(play.GetGafBit(-1));
          } },
    };
    return cases;
}

TEST_F(RelationMessages, EveryCaseOfMoneyAndFlags)
{
    for (const HandlerCase& row : RelationCases())
        Run(row);
}

TEST_F(RelationMessages, MoneyOutsideTheRangeReadsAsZero)
{
    InGameState& play = GetInGameState();
    play.Enter();
    EXPECT_EQ(play.GetMoney(), 0);
    // Set directly, past the range check of message 501, to show that GetMoney checks the range
    // again by itself.
    play.money = 1000000000001;
    EXPECT_EQ(play.GetMoney(), 0);
    play.money = 77;
    EXPECT_EQ(play.GetMoney(), 77);
}

TEST_F(RelationMessages, NamesAreComparedByteForByte)
{
    InGameState& play = GetInGameState();
    play.Enter();
    play.blockList.Push(KString("Lin"));
    // Two bytes outside ASCII, which must match as they are, without any conversion of the text.
    play.imChatPartners.Push(KString("\xD5\xBD"));
    EXPECT_TRUE(play.IsBlocked("Lin"));
    EXPECT_FALSE(play.IsBlocked("lin"));
    // A trailing space counts as part of the name, just as upper and lower case do.
    EXPECT_FALSE(play.IsBlocked("Lin "));
    EXPECT_TRUE(play.HasImChat(KString("\xD5\xBD")));
    EXPECT_FALSE(play.HasImChat(KString("Lin")));

    play.group = std::make_unique<GroupInfo>();
    play.group->members.Push(GroupMember {});
    play.group->members.Push(GroupMember {});
    // Only the second member is named, so finding Mo must give the index 1; -1 means that nobody
    // matches.
    play.group->members[1].name = "Mo";
    EXPECT_EQ(play.group->FindMemberByName("Mo"), 1);
    EXPECT_EQ(play.group->FindMemberByName("mo"), -1);
    TeamInfo team;
    EXPECT_EQ(team.FindMemberByName(""), -1);
}

TEST_F(RelationMessages, GuildTechnicLevelsOutsideTheTwelveAreZero)
{
    InGameState& play = GetInGameState();
    play.Enter();
    play.myGuild.technicLevels[0] = 3;
    // The last valid index is 11. The level 200 must come back as 200, though it would turn
    // negative if read through a signed byte.
    play.myGuild.technicLevels[11] = 200;
    EXPECT_EQ(play.GetGuildTechnicLevel(0), 3);
    EXPECT_EQ(play.GetGuildTechnicLevel(11), 200);
    EXPECT_EQ(play.GetGuildTechnicLevel(12), 0);
    EXPECT_EQ(play.GetGuildTechnicLevel(-1), 0);
}

TEST_F(RelationQueries, ChatWaitsForTheIntervalAndATooFastLineKeepsTheWait)
{
    InGameState& play = GetInGameState();
    play.Enter();
    services.chatInterval = 2.0f;
    services.runningTime = 10.0f;
    EXPECT_TRUE(play.CanSendChat());
    EXPECT_EQ(play.lastChatTime, 10.0f);
    // Only 1.5 of the 2 seconds have passed, so the line is refused with event 672. The last time
    // stays at 10; moving it to 11.5 would make the player wait longer after each attempt.
    services.runningTime = 11.5f;
    EXPECT_FALSE(play.CanSendChat());
    EXPECT_EQ(play.lastChatTime, 10.0f);
    EXPECT_EQ(services.trace, std::vector<std::string> { "672 ()" });
    // Exactly 2 seconds are still too few: the time passed must be greater than the interval, as
    // 12.01 is.
    services.runningTime = 12.0f;
    EXPECT_FALSE(play.CanSendChat());
    services.runningTime = 12.01f;
    EXPECT_TRUE(play.CanSendChat());
}

TEST_F(RelationQueries, TheServiceNpcIsTheDialogueNpcOfferingTheService)
{
    InGameState& play = GetInGameState();
    play.Enter();
    KUnit* npc = Spawn(30, 500);
    npc->SetInt(INPCFlags2, 1);     // bit 64, the robes
    npc->SetInt(INPCFlags0, 1 << 4); // bit 4, the banks
    // The NPC is in view and offers the service, but no dialogue is open with it yet.
    EXPECT_EQ(play.GetServiceNpc(64), nullptr);
    play.dialogNpcId = 30;
    EXPECT_EQ(play.GetServiceNpc(64), npc);
    EXPECT_EQ(play.GetServiceNpc(4), npc);
    EXPECT_EQ(play.GetServiceNpc(5), nullptr);
    // The three flag words cover the services 0 to 95, so 96 and -1 find nothing instead of
    // reading beyond them.
    EXPECT_EQ(play.GetServiceNpc(96), nullptr);
    EXPECT_EQ(play.GetServiceNpc(-1), nullptr);
    play.dialogNpcId = 31;
    EXPECT_EQ(play.GetServiceNpc(64), nullptr);
}

TEST_F(RelationQueries, TheIndulgeModeIsOnForSettingOneOnly)
{
    EXPECT_FALSE(IsIndulgeModeOn());
    services.serverInts[165] = 1;
    EXPECT_TRUE(IsIndulgeModeOn());
    // Any value other than 1 leaves the mode off, so the setting must not be tested for being
    // merely non-zero.
    services.serverInts[165] = 2;
    EXPECT_FALSE(IsIndulgeModeOn());
}

TEST_F(RelationQueries, HiddenPlayersShowWhenTheyJoinTheGroupWithTheirTools)
{
    InGameState& play = GetInGameState();
    play.Enter();
    client.hidePlayers = true;
    KUnit* stranger = Spawn(40);
    KUnit* friendly = Spawn(41);
    KUnit* flaggedNpc = Spawn(42, 500);
    flaggedNpc->SetInt(INPCFlags1, 0x40000);
    KUnit* plainNpc = Spawn(43, 501);
    KUnit* pet = Spawn(44, 0);
    // The pet belongs to the stranger and is expected to be hidden and shown along with that
    // player.
    pet->SetInt(ICurPetOwnerGUID, 40);
    // Tools are actors of their own, so hiding a unit must be passed on to the tool it holds.
    for (KUnit* unit : { stranger, friendly })
        unit->rightTool = level->SpawnActor(&KActor::StaticClass(), nullptr, unit->location, {}, true, true);
    play.nearbyPlayers.Push(40);
    play.nearbyPlayers.Push(41);
    play.nearbyPlayers.Push(99); // gone from view
    play.nearbyNpcs.Push(42);
    play.nearbyNpcs.Push(43);
    play.nearbyPets.Push(44);

    GetUnitDisplayName({ 41, 0, 0 });
    // The team below knows its member only by name. The cached name Mo is what ties unit 41 to it
    // and keeps that unit visible.
    SetUnitNameCache(41, "Mo");
    play.team = std::make_unique<TeamInfo>();
    play.team->members.Push(TeamMember {});
    play.team->members[0].name = "Mo";

    play.UpdateNearbyPlayers();
    EXPECT_TRUE(stranger->_isHide);
    EXPECT_TRUE(stranger->rightTool->_isHide);
    EXPECT_FALSE(friendly->_isHide);
    EXPECT_FALSE(friendly->rightTool->_isHide);
    EXPECT_TRUE(flaggedNpc->_isHide);
    EXPECT_FALSE(plainNpc->_isHide);
    EXPECT_TRUE(pet->_isHide);

    // Turning the option off is not enough by itself; the next update brings back what the earlier
    // one hid.
    client.hidePlayers = false;
    play.UpdateNearbyPlayers();
    EXPECT_FALSE(stranger->_isHide);
    EXPECT_FALSE(stranger->rightTool->_isHide);
    EXPECT_FALSE(flaggedNpc->_isHide);
    // The cached name and the tools were set up by the test itself, so it removes them here. The
    // pointers are cleared so that no unit keeps a destroyed tool.
    RemoveUnitNameCache(41);
    for (KUnit* unit : { stranger, friendly }) {
        level->DestroyActor(unit->rightTool, false);
        unit->rightTool = nullptr;
    }
}

// Living attackable units within the radius, nearest to the player first.
TEST_F(RelationQueries, TheAutomaticSearchTakesLivingTargetsInRangeNearestFirst)
{
    InGameState& play = GetInGameState();
    KUnit* own = EnterWithOwnUnit(1);
    services.mayAttack = true;
    auto place = [&](uint32_t id, float x, float hp) {
        KUnit* unit = services.SpawnUnit(id, x, 10, 10, 0, 0);
        // A failed assertion leaves only this lambda, not the test; it keeps the next line from
        // using a null unit.
        ASSERT_NE(unit, nullptr);
        unit->SetFloat(FHP, hp);
    };
    place(2, 18, 100);
    place(3, 13, 100);
    place(4, 12, 0);    // dead
    place(5, 80, 100);  // beyond the radius
    // A centre far from every unit: were it used as given, nothing would lie within the radius of
    // 20 set below. The search must first put the player's place there.
    play.autoSelectInfo[0] = play.autoSelectInfo[1] = play.autoSelectInfo[2] = -10000;
    play.autoSelectInfo[3] = 20;
    // An old entry that must be gone afterwards, since the search fills the list anew.
    play.autoSelectUnits.Push(99);
    play.AutoSelectUnit();
    EXPECT_EQ(play.autoSelectInfo[0], own->location.x) << "the player's place is the centre";
    ASSERT_EQ(play.autoSelectUnits.Count(), 2);
    // Unit 3 comes first although it was spawned after unit 2. Unit 4 is closer than both but has
    // no life left.
    EXPECT_EQ(play.autoSelectUnits[0], 3u);
    EXPECT_EQ(play.autoSelectUnits[1], 2u);

    // When nothing may be attacked the list must end up empty and not keep the two units found
    // before.
    services.mayAttack = false;
    play.AutoSelectUnit();
    EXPECT_TRUE(play.autoSelectUnits.IsEmpty());
    play.playerUnit = nullptr;
    play.AutoSelectUnit();
    EXPECT_TRUE(play.autoSelectUnits.IsEmpty());
}
