#pragma once
// The records of the social lists (the group and the team are in
// GroupInfo.h).
//
// NOTE: each record is declared where the model holds it; its fields come
// with the messages and script functions that fill and read it.

#include "ItemInstance.h"
#include "KArray.h"
#include "KRelocatable.h"
#include "KString.h"
#include "WireFields.h"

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
    static constexpr auto kWire = wire::fields(&RecallEntry::ownName, &RecallEntry::recalledName, &RecallEntry::value);
};
K_RELOCATABLE(RecallEntry);

// One line of an instant-message conversation; timeText is the local
// "month/day hour:minute" when it was sent or received.
struct ImChatMessage {
    KString sender;
    KString receiver;
    KString text;
    KString timeText;
};
K_RELOCATABLE(ImChatMessage);

// One instant-message conversation.
struct ImChatHistory {
    // 1 while the conversation is open in the interface.
    uint8_t open { 0 };
    KArray<ImChatMessage> messages;
};
K_RELOCATABLE(ImChatHistory);

// One VIP icon over a unit: a 1-based index into the game engine's
// vipIcons; drawn larger with the level, and only while hidden is 0.
struct UnitVipIcon {
    uint8_t iconIndex { 0 };
    uint8_t level { 0 };
    uint8_t hidden { 0 };
    // As the icon list of a unit arrives (hidden is not sent).
    static constexpr auto kWire = wire::fields(&UnitVipIcon::iconIndex, &UnitVipIcon::level);
};

// The VIP icons over one unit.
struct UnitVipIconEntry {
    uint32_t unitId { 0 };
    KArray<UnitVipIcon> icons;
    static constexpr auto kWire =
        wire::fields(&UnitVipIconEntry::unitId, wire::counted<uint8_t>(&UnitVipIconEntry::icons));
};
K_RELOCATABLE(UnitVipIconEntry);

// The custom rank title of one unit; pending while a title request waits
// for its answer.
struct UnitRankTitle {
    uint8_t pending { 0 };
    uint16_t rankId { 0 };
    KString title;
};
K_RELOCATABLE(UnitRankTitle);

// One of the player's ranks (titles) and its value.
struct RankEntry {
    uint16_t rankId { 0 };
    uint32_t value { 0 };
    static constexpr auto kWire = wire::fields(&RankEntry::rankId, &RankEntry::value);
};
K_RELOCATABLE(RankEntry);

// The attachments a mail can carry.
constexpr int32_t kMailItemCount = 5;

// One mail of the mailbox.
struct MailInfo {
    uint32_t mailId { 0 };
    uint8_t read { 0 };
    // Without the system-mail marker.
    KString sender;
    KString secondName;
    uint32_t date { 0 };
    KString title;
    KString content;
    // Attachments in use.
    uint8_t itemCount { 0 };
    ItemInstance items[kMailItemCount];
    uint64_t money { 0 };
    uint32_t credit { 0 };
    uint8_t isSystem { 0 };
};
K_RELOCATABLE(MailInfo);

// The mail being sent, filled by the interface: its attachments are item
// slots, posted with the money once the server has checked the receiver.
struct OutgoingMail {
    KString receiver;
    KString title;
    KString text;
    KArray<uint8_t> itemSlots;
    int64_t money { 0 };
    uint32_t postage { 0 };
};
K_RELOCATABLE(OutgoingMail);
