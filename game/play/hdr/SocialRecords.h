#pragma once
// The records of the social lists (the group and the team are in
// GroupInfo.h).
//
// NOTE: each record is declared where the model holds it; its fields come
// with the messages and script functions that fill and read it.

#include "KArray.h"
#include "KRelocatable.h"
#include "KString.h"

#include <cstdint>

// A lover or the spouse.
struct RelationEntry {
    KString name;
};
K_RELOCATABLE(RelationEntry);

// The details of one relation member.
struct RelationMemberInfo { };
K_RELOCATABLE(RelationMemberInfo);

// One accepted recall: the player's own name, the recalled player's name
// and a value of the server's.
struct RecallEntry {
    KString ownName;
    KString recalledName;
    uint8_t value { 0 };
};
K_RELOCATABLE(RecallEntry);

// One instant-message conversation.
struct ImChatHistory { };
K_RELOCATABLE(ImChatHistory);

// The VIP icons over one unit.
struct UnitVipIcon {
    // 1-based into the game engine's VIP icons.
    uint8_t iconIndex { 0 };
    uint8_t level { 0 };
    // Drawn only while 0.
    uint8_t hidden { 0 };
};
K_RELOCATABLE(UnitVipIcon);

struct UnitVipIconEntry {
    uint32_t unitId { 0 };
    KArray<UnitVipIcon> icons;
};
K_RELOCATABLE(UnitVipIconEntry);

// The rank titles of one unit.
struct UnitRankTitle { };
K_RELOCATABLE(UnitRankTitle);

// One of the player's ranks.
struct RankEntry { };
K_RELOCATABLE(RankEntry);

// The name record of one unit.
struct UnitNameRecord { };
K_RELOCATABLE(UnitNameRecord);

// One mail of the mailbox.
struct MailInfo { };
K_RELOCATABLE(MailInfo);

// The mail being sent.
struct OutgoingMail { };
K_RELOCATABLE(OutgoingMail);
