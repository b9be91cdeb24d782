#pragma once
// Shared pieces of the group, team, trade and duel tests: the play state
// with units, the character named "Me" with its own unit in view (not yet
// the play state's: a row or test hands it over), and models of a group
// and a team built in one line.

#include "UnitViewTesting.h"

#include "StateTable.h"
#include "UnitNames.h"

#include <vector>
#include <memory>

class PartyFixture : public UnitViewFixture {
protected:
    void SetUp() override
    {
        UnitViewFixture::SetUp();
        services.myUnitName = "Me";
        own = Spawn(kOwnId);
    }
    void TearDown() override
    {
        FreeStateTable();
        for (uint32_t unitId : namedUnits)
            RemoveUnitNameCache(unitId);
        UnitViewFixture::TearDown();
    }

    // The play state entered with the own unit.
    InGameState& EnterOwn()
    {
        InGameState& play = GetInGameState();
        play.Enter();
        play.playerUnit = own;
        services.trace.clear();
        services.sent.clear();
        return play;
    }
    // A row's setup: the own unit, then more.
    std::function<void(InGameState&)> Own(std::function<void(InGameState&)> more = {})
    {
        return [this, more](InGameState& play) {
            play.playerUnit = own;
            if (more)
                more(play);
        };
    }

    // A player in view, hidden, filed among the nearby players under the
    // display name; the name goes again at TearDown.
    KUnit* HiddenNearbyPlayer(uint32_t unitId, const char* name)
    {
        KUnit* unit = Spawn(unitId, 0);
        unit->_isHide = true;
        GetInGameState().nearbyPlayers.Push(unitId);
        GetUnitDisplayName({ unitId, 0, 0 });
        SetUnitNameCache(unitId, name);
        namedUnits.push_back(unitId);
        return unit;
    }

    KUnit* own { nullptr };
    std::vector<uint32_t> namedUnits;
};

// A group led by leader, loot 1 and colour 2, of online members with unit
// ids 40, 41, ... and hp 10.
inline void MakeGroup(InGameState& play, const std::vector<const char*>& names, const char* leader = "Bob")
{
    play.group = std::make_unique<GroupInfo>();
    play.group->guid = 5;
    play.group->leader = leader;
    play.group->lootMethod = 1;
    play.group->lootColor = 2;
    uint32_t unitId = 40;
    for (const char* name : names) {
        GroupMember& member = *play.group->members.Push(GroupMember {});
        member.name = name;
        member.unitId = unitId++;
        member.online = true;
        member.hp = 10;
    }
}

// A team led by leader, loot 1 and colour 2, of online members with index
// bytes 0, 1, ..., unit ids 40, 41, ... and hp 10.
inline void MakeTeam(InGameState& play, const std::vector<const char*>& names, const char* leader = "Bob")
{
    play.team = std::make_unique<TeamInfo>();
    play.team->teamGuid = 6;
    play.team->leaderName = leader;
    play.team->lootMethod = 1;
    play.team->lootColor = 2;
    uint8_t index = 0;
    for (const char* name : names) {
        TeamMember& member = *play.team->members.Push(TeamMember {});
        member.index = index;
        member.name = name;
        member.unitId = 40 + index++;
        member.online = 1;
        member.hp = 10;
    }
}

// The names of a list of members (or of texts) in order.
template <typename List>
std::vector<std::string> NamesOf(const List& list)
{
    std::vector<std::string> names;
    for (const auto& entry : list) {
        if constexpr (requires { entry.name; })
            names.emplace_back(entry.name.Text());
        else
            names.emplace_back(entry.Text());
    }
    return names;
}

// An online member's values in wire order: hp 50/100, mp 20/40, position
// (1, 2, 3), states i + 1 and 100 + i, profession 3, level 45.
inline loopback::BodyWriter& PutPartyMemberValues(loopback::BodyWriter& body)
{
    body.f32(50).f32(100).f32(20).f32(40).f32(1).f32(2).f32(3);
    for (uint16_t i = 0; i < 16; ++i)
        body.u16(i + 1);
    for (uint16_t i = 0; i < 16; ++i)
        body.u16(100 + i);
    return body.u8(3).u8(45);
}
