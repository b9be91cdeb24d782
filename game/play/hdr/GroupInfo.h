#pragma once
// The player's two parties as the server last sent them: the group (the
// small party) and the team (the larger one). The play state owns at most
// one of each; null while the player is in none.

#include "KArray.h"
#include "KRelocatable.h"
#include "KString.h"
#include "KVector.h"

#include <cstdint>

// States shown per member.
constexpr int32_t kPartyMemberStates = 16;

// One group member; a member sent offline has every field but name and
// unitId at 0.
struct GroupMember {
    KString name;
    float hp { 0 };
    float maxHp { 0 };
    float mp { 0 };
    float maxMp { 0 };
    KVector position {};
    uint16_t aStates[kPartyMemberStates] {};
    uint16_t pStates[kPartyMemberStates] {};
    uint8_t profession { 0 };
    uint8_t level { 0 };
    // unitId is not 0.
    bool online { false };
    // 0 while the member is offline.
    uint32_t unitId { 0 };
    uint8_t extraByte { 0 };
    uint32_t extra { 0 };
};
K_RELOCATABLE(GroupMember);

struct GroupInfo {
    uint32_t guid { 0 };
    KString leader;
    int32_t lootMethod { 0 };
    int32_t lootColor { 0 };
    // In the order they were added.
    KArray<GroupMember> members;

    // The index of the first member of that name (bytes compared), or -1.
    int32_t FindMemberByName(const char* name) const;
};

// One team member; fields a message does not carry stay 0.
struct TeamMember {
    // The member's place as the server numbers it.
    uint8_t index { 0 };
    KString name;
    float hp { 0 };
    float maxHp { 0 };
    float mp { 0 };
    float maxMp { 0 };
    KVector position {};
    // States that cannot be removed, then removable ones.
    uint16_t states[kPartyMemberStates] {};
    uint16_t removableStates[kPartyMemberStates] {};
    uint8_t profession { 0 };
    uint8_t level { 0 };
    uint8_t online { 0 };
    // 0 when offline.
    uint32_t unitId { 0 };
    uint32_t extra { 0 };
};
K_RELOCATABLE(TeamMember);

struct TeamInfo {
    uint32_t teamGuid { 0 };
    KString leaderName;
    uint32_t lootMethod { 0 };
    uint32_t lootColor { 0 };
    // In the order they were added.
    KArray<TeamMember> members;
    KArray<KString> subLeaders;

    // The index of the first member of that name (bytes compared), or -1.
    int32_t FindMemberByName(const char* name) const;
    // The index of the first member whose index byte is index, or -1.
    int32_t FindMemberByIndex(uint8_t index) const;
    // The place of the name in subLeaders (bytes compared), or -1.
    int32_t FindSubLeader(const char* name) const;
};

// The name is the player character's (myUnitName), bytes compared.
bool IsMyUnitName(const char* name);
