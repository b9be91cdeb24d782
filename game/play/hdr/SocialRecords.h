#pragma once
// The records of the social lists (the group and the team are in
// GroupInfo.h).
//
// NOTE: each record is declared where the model holds it; its fields come
// with the messages and script functions that fill and read it.

#include "KRelocatable.h"
#include "KString.h"

#include <cstdint>

// A lover or the spouse.
struct RelationEntry {
    KString name;
    // 1 marks the spouse.
    uint8_t married { 0 };
    uint32_t value { 0 };
};
K_RELOCATABLE(RelationEntry);

// The details of one relation member, in wire order; online is 1 while
// the member plays.
struct RelationMemberInfo {
    uint8_t online { 0 };
    uint8_t valueB { 0 };
    KString text;
    uint8_t valueC { 0 };
    uint8_t valueD { 0 };
    uint8_t valueE { 0 };
};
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
struct UnitVipIconEntry { };
K_RELOCATABLE(UnitVipIconEntry);

// The custom rank title of one unit; pending while a title request waits
// for its answer.
struct UnitRankTitle {
    uint8_t pending { 0 };
    uint16_t rankId { 0 };
    KString title;
};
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
