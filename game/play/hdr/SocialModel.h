#pragma once
// SocialModel: the play state's model of the player's parties, relations,
// conversations, mail and the units in view (a base of InGameState).

#include "EntryTable.h"
#include "GroupInfo.h"
#include "KArray.h"
#include "KKeyValue.h"
#include "KMap.h"
#include "KString.h"
#include "PlayModelReset.h"
#include "SocialRecords.h"

#include <cstdint>
#include <memory>

// The most conversation names kept; the oldest is dropped first.
constexpr int32_t kMaxImChatNames = 100;

struct SocialModel {
    // Back to how the play state was made.
    void Reset();

    /// \name Parties; null while the player is in none
    std::unique_ptr<GroupInfo> group;
    std::unique_ptr<TeamInfo> team;

    /// \name Relations, kinds 0 to 6
    KArray<KStringIntPair> friendList;
    KArray<KString> blockList;
    KArray<RelationEntry> loverList;
    KArray<KStringIntPair> killerList;
    // "" = none.
    KString masterName;
    KArray<KString> prenticeList;
    KArray<KString> brotherList;
    // The spouse's index in loverList; -1 when none.
    int32_t marriageIndex { 0 };
    // By member name.
    KMap<KString, RelationMemberInfo> relationTitleMap;
    KArray<RecallEntry> recallList;
    KString recallInviterName;
    KArray<KString> callBackFriends;
    uint8_t callBackTimes[2] {};
    // Seconds left of the friend flower effect.
    float flowerTimer { 0 };

    /// \name Conversations and logs
    // By partner name.
    KMap<KString, ImChatHistory> imChatHistory;
    // Partners with unread lines.
    KArray<KString> imChatPartners;
    // Conversation names in order of their first line, at most kMaxImChatNames.
    KArray<KString> imChatNames;
    // The partner last written to.
    KString imChatCurrentName;
    KArray<IdText> gameLog;
    // Chat, invitation and control option bits.
    uint32_t uiOptionFlags { 0 };
    // The player's click-to-move setting (System.setGSF), which the mouse
    // buttons' camera clicks and drags read.
    static constexpr uint32_t kClickToMoveOption = 1u << 16;
    // Engine time of the last chat line sent.
    float lastChatTime { 0 };

    /// \name Units in view
    KArray<UnitVipIconEntry> unitVipIcons;
    // By unit id.
    KMap<uint32_t, UnitRankTitle> unitRankTitles;
    KArray<RankEntry> ranks;
    // The names and titles the server gave the flagged NPCs in view, by unit
    // id; the tables' name lookups read and fill it.
    KMap<uint32_t, EntryInfo> unitNameRecords;
    KArray<uint32_t> nearbyPlayers;
    KArray<uint32_t> nearbyNpcs;
    KArray<uint32_t> nearbyPets;

    /// \name Mail
    KArray<MailInfo> mails;
    std::unique_ptr<OutgoingMail> outgoingMail;
    // A mail send or a mall donation waits for the server's receiver check.
    uint8_t mailSendPending { 0 };
    uint8_t mallDonatePending { 0 };
    // Time waited for the receiver check.
    float mailSendTimer { 0 };
};

inline void SocialModel::Reset()
{
    ResetMembers(group, team, friendList, blockList, loverList, killerList, masterName, prenticeList, brotherList,
                 marriageIndex, relationTitleMap, recallList, recallInviterName, callBackFriends, callBackTimes,
                 flowerTimer, imChatHistory, imChatPartners, imChatNames, imChatCurrentName, gameLog, uiOptionFlags,
                 lastChatTime, unitVipIcons, unitRankTitles, ranks, unitNameRecords, nearbyPlayers, nearbyNpcs,
                 nearbyPets, mails, outgoingMail, mailSendPending, mallDonatePending, mailSendTimer);
}
