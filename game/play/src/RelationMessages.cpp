// The player's relation lists and their messages: the lists at the start
// of play, members added, changed and removed, who comes online, the name
// search, killers, friend recalls and flowers; and the renewal of a rank
// title that names a relation.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "KUnit.h"
#include "RankTable.h"
#include "RelationLists.h"
#include "RelationSort.h"
#include "RequestKit.h"

#include <vector>

namespace {

using relation_lists::FirstMarried;
using relation_lists::Holds;
using namespace relation_lists::kinds;
using relation_lists::IndexOf;
using relation_lists::SameName;

// The server setting of the friend flower's effect time.
constexpr int32_t kPresentRoseTimeSetting = 197;

// The reads follow the wire order and must not be rearranged. DecodeRelationFind reads the same
// fields itself, because there the online byte decides whether the rest follows.
void ReadMemberInfo(WireIn& in, RelationMemberInfo& info)
{
    info.online = in.u8();
    info.valueB = in.u8();
    info.text = in.str();
    info.valueC = in.u8();
    info.valueD = in.u8();
    info.valueE = in.u8();
}

// One member as the list and add messages carry it.
struct RelationMember {
    KString name;
    uint8_t married { 0 };
    uint32_t value { 0 };
    RelationMemberInfo info;
};

// The entry form of the kind; false for a kind without one.
bool ReadMember(WireIn& in, uint8_t kind, RelationMember& member)
{
    // This test, like the one in DecodeRelationList, relies on kBrothers being the highest kind.
    if (kind > kBrothers)
        return false;
    member.name = in.str();
    // After the name, friends and killers carry a value, lovers a married byte and a value, and
    // brothers a second string; the other kinds add nothing. The details close the entry for every
    // kind but the blocked.
    switch (kind) {
    case kFriends:
    case kKillers: member.value = in.u32(); break;
    case kLovers:
        member.married = in.u8();
        member.value = in.u32();
        break;
    // The string is not kept, but it must be read, or the details after it would start at the
    // wrong byte.
    case kBrothers: in.str(); break;
    default: break;
    }
    if (kind != kBlocked)
        ReadMemberInfo(in, member.info);
    return true;
}

KStringIntPair AsPair(const RelationMember& member)
{
    return { member.name, int32_t(member.value) };
}

RelationEntry AsLover(const RelationMember& member)
{
    return { member.name, member.married, member.value };
}

/// \name 1063: a relation list at the start of play
struct RelationList {
    uint8_t kind { 0 };
    std::vector<RelationMember> members;
};

std::optional<RelationList> DecodeRelationList(WireIn& in)
{
    RelationList message;
    message.kind = in.u8();
    const uint8_t count = in.u8();
    // The master is one name however many the count says.
    const int32_t entries = message.kind == kMaster ? (count ? 1 : 0) : message.kind > kBrothers ? 0 : count;
    // A count of 3 gives one entry for the master, none for a kind above kBrothers and three for
    // any other kind. The loop also ends when the input fails.
    for (int32_t i = 0; i < entries && !in.failed(); ++i) {
        RelationMember member;
        // The result can be ignored: a kind without an entry form has no entries, so the loop
        // never gets here with one.
        ReadMember(in, message.kind, member);
        message.members.push_back(std::move(member));
    }
    return message;
}

void ApplyRelationList(InGameState& play, const RelationList& message)
{
    // A master list with a count of 0 thus leaves the player without a master. The other lists are
    // not emptied; their members are added to what is there.
    if (message.kind == kMaster)
        play.masterName = KString();
    for (const RelationMember& member : message.members) {
        switch (message.kind) {
        case kFriends: play.friendList.Push(AsPair(member)); break;
        case kBlocked: play.blockList.Push(member.name); break;
        case kLovers:
            // The count before the push is the index the new entry will get: with two lovers held,
            // the third has index 2. If several are married, the last one sets the index.
            if (member.married == 1)
                play.marriageIndex = play.loverList.Count();
            play.loverList.Push(AsLover(member));
            break;
        case kKillers: play.killerList.Push(AsPair(member)); break;
        case kMaster: play.masterName = member.name; break;
        case kPrentices: play.prenticeList.Push(member.name); break;
        case kBrothers: play.brotherList.Push(member.name); break;
        default: break;
        }
        // Details are kept by name alone, so someone in two lists has one record and the later
        // message wins. The blocked have no details to store.
        if (message.kind != kBlocked)
            play.relationTitleMap.Set(member.name, member.info);
    }
    // Sorted once, after all killers are in.
    if (message.kind == kKillers)
        SortRelationEntries(play.killerList);
    Raise(CLGE_RelationUpdate);
}

/// \name 290: a member added
struct RelationAdd {
    uint8_t kind { 0 };
    RelationMember member;
};

std::optional<RelationAdd> DecodeRelationAdd(WireIn& in)
{
    RelationAdd message;
    message.kind = in.u8();
    ReadMember(in, message.kind, message.member);
    return message;
}

// A name already in its list is not added again and keeps its old value there, but its details are
// replaced and the event is still raised.
void ApplyRelationAdd(InGameState& play, const RelationAdd& message)
{
    const RelationMember& member = message.member;
    switch (message.kind) {
    case kFriends:
        if (!Holds(play.friendList, member.name))
            play.friendList.Push(AsPair(member));
        break;
    case kBlocked:
        if (!Holds(play.blockList, member.name))
            play.blockList.Push(member.name);
        break;
    case kLovers:
        // The last lover marked married is the spouse.
        play.marriageIndex = -1;
        // No early exit, so that a later married entry overrides an earlier one. With none married
        // the index stays -1.
        for (int32_t i = 0; i < play.loverList.Count(); ++i) {
            if (play.loverList[i].married == 1)
                play.marriageIndex = i;
        }
        if (!Holds(play.loverList, member.name)) {
            // Taken before the push, when the count is still the new entry's index.
            if (member.married == 1)
                play.marriageIndex = play.loverList.Count();
            play.loverList.Push(AsLover(member));
        }
        break;
    case kKillers:
        if (!Holds(play.killerList, member.name))
            play.killerList.Push(AsPair(member));
        SortRelationEntries(play.killerList);
        break;
    case kMaster: play.masterName = member.name; break;
    case kPrentices:
        if (!Holds(play.prenticeList, member.name))
            play.prenticeList.Push(member.name);
        break;
    case kBrothers:
        if (!Holds(play.brotherList, member.name))
            play.brotherList.Push(member.name);
        break;
    default: break;
    }
    // An unknown kind reaches this point with an empty member; the second test keeps its empty
    // name out of the map.
    if (message.kind != kBlocked && message.kind <= kBrothers)
        play.relationTitleMap.Set(member.name, member.info);
    Raise(CLGE_RelationAdd, message.kind, member.name);
}

/// \name 617: a member removed
struct RelationDel {
    uint8_t kind { 0 };
    KString name;
    static constexpr auto kWire = wire::fields(&RelationDel::kind, &RelationDel::name);
};

// Takes out one entry at most; a name that is not in the list changes nothing.
template <typename Entry>
void RemoveFirstNamed(KArray<Entry>& list, const KString& name)
{
    const int32_t index = IndexOf(list, name);
    if (index >= 0)
        list.RemoveN(index, 1);
}

void ApplyRelationDel(InGameState& play, const RelationDel& message)
{
    // Passed on with the event, so a listener learns that the lover removed was married.
    int32_t spouseRemoved = 0;
    switch (message.kind) {
    case kFriends: RemoveFirstNamed(play.friendList, message.name); break;
    case kBlocked: RemoveFirstNamed(play.blockList, message.name); break;
    case kLovers: {
        const int32_t index = IndexOf(play.loverList, message.name);
        // Leaves only the switch: the details, the event and the title below are still dealt with
        // for a name not held.
        if (index < 0)
            break;
        // Has to be tested before the removal, after which the index belongs to another entry or
        // to none.
        if (play.loverList[index].married == 1) {
            spouseRemoved = 1;
            play.marriageIndex = -1;
        }
        play.loverList.RemoveN(index, 1);
        // Removing an entry moves the later ones down, so the spouse is looked up again: a spouse
        // at 3 is at 2 once entry 1 is gone. When no one is married the index is left alone, and
        // it is already -1 if the spouse was the one removed.
        const int32_t married = FirstMarried(play.loverList);
        if (married >= 0)
            play.marriageIndex = married;
        break;
    }
    case kKillers:
        RemoveFirstNamed(play.killerList, message.name);
        SortRelationEntries(play.killerList);
        break;
    // There is only one master, so the name in the message is not compared.
    case kMaster: play.masterName = KString(); break;
    case kPrentices: RemoveFirstNamed(play.prenticeList, message.name); break;
    case kBrothers: RemoveFirstNamed(play.brotherList, message.name); break;
    default: break;
    }
    // The member has left its list by now, so this call, the event and the title renewal all see
    // the shortened lists.
    play.DropRelationInfo(message.kind, message.name);
    Raise(CLGE_RelationDel, message.kind, message.name, spouseRemoved);
    play.RenewDynamicTitle();
}

/// \name 36: a member's values changed
struct RelationUpdate {
    uint8_t kind { 0 };
    KString name;
    uint8_t married { 0 };
    uint32_t value { 0 };
};

// The layout depends on the kind: a name alone for the blocked and the master, a value as well for
// friends and killers, and the married byte between the two for lovers. For the remaining kinds
// nothing is read after the kind.
std::optional<RelationUpdate> DecodeRelationUpdate(WireIn& in)
{
    RelationUpdate message;
    message.kind = in.u8();
    switch (message.kind) {
    case kFriends:
    case kKillers:
        message.name = in.str();
        message.value = in.u32();
        break;
    case kBlocked:
    case kMaster: message.name = in.str(); break;
    case kLovers:
        message.name = in.str();
        message.married = in.u8();
        message.value = in.u32();
        break;
    default: break;
    }
    return message;
}

// Changes every entry with the name, not just the first. A name that is not in the list is not
// added.
void SetValueOfNamed(KArray<KStringIntPair>& list, const KString& name, uint32_t value)
{
    updateEvery(
        list, [&](const KStringIntPair& entry) { return SameName(entry.text, name); },
        [&](KStringIntPair& entry) { entry.value = int32_t(value); });
}

void ApplyRelationUpdate(InGameState& play, const RelationUpdate& message)
{
    switch (message.kind) {
    case kFriends: SetValueOfNamed(play.friendList, message.name, message.value); break;
    case kLovers:
        for (int32_t i = 0; i < play.loverList.Count(); ++i) {
            RelationEntry& lover = play.loverList[i];
            if (!SameName(lover.name, message.name))
                continue;
            // All entries with the name take the new values, since the loop goes on after a match.
            lover.married = message.married;
            lover.value = message.value;
            if (lover.married == 1)
                play.marriageIndex = i;
        }
        break;
    case kKillers:
        SetValueOfNamed(play.killerList, message.name, message.value);
        // The list is put in order again after each change, as in the other killer cases.
        SortRelationEntries(play.killerList);
        break;
    case kMaster: play.masterName = message.name; break;
    default: break;
    }
    Raise(CLGE_RelationUpdate);
}

/// \name 1192: a member came online or went offline
struct RelationOnline {
    uint8_t kind { 0 };
    KString name;
    RelationMemberInfo info;
};

// One layout for every kind, unlike the list and add messages.
std::optional<RelationOnline> DecodeRelationOnline(WireIn& in)
{
    RelationOnline message;
    message.kind = in.u8();
    message.name = in.str();
    ReadMemberInfo(in, message.info);
    return message;
}

// Reports a change of the stored online state, then stores the details.
void ActOnOnline(InGameState& play, const RelationOnline& message, int32_t reportedKind)
{
    // The old state must be compared before Set below overwrites it. Without a stored record there
    // is nothing to compare, and only the general update is raised. Going from 0 to 1 reports
    // online; 1 followed by 1 reports neither.
    const RelationMemberInfo* held = play.relationTitleMap.Find(message.name);
    if (held && held->online != message.info.online)
        Raise(message.info.online ? CLGE_RelationOnLine : CLGE_RelationOffLine, reportedKind, message.name);
    play.relationTitleMap.Set(message.name, message.info);
    Raise(CLGE_RelationUpdate);
}

// Acts once for every entry with the name.
template <typename Entry>
void ActForEachNamed(InGameState& play, const KArray<Entry>& list, const RelationOnline& message)
{
    // The first pass stores the new state, so with two entries of the same name the change is
    // reported once but the update twice. With no entry nothing is stored or raised.
    const int32_t times = relation_lists::CountOf(list, message.name);
    for (int32_t i = 0; i < times; ++i)
        ActOnOnline(play, message, message.kind);
}

void ApplyRelationOnline(InGameState& play, const RelationOnline& message)
{
    // Someone who has come online no longer needs a recall, so the name leaves that list whatever
    // kind the message has.
    if (message.info.online && Holds(play.callBackFriends, message.name))
        removeEvery(play.callBackFriends, [&](const KString& entry) { return SameName(entry, message.name); });
    switch (message.kind) {
    case kFriends: ActForEachNamed(play, play.friendList, message); break;
    case kLovers: ActForEachNamed(play, play.loverList, message); break;
    case kKillers: ActForEachNamed(play, play.killerList, message); break;
    // The master, prentices and brothers are reported with kind 0 and handled at most once, where
    // the three kinds above pass their own kind. The master's name is not compared with the stored
    // one.
    case kMaster: ActOnOnline(play, message, 0); break;
    case kPrentices:
        if (Holds(play.prenticeList, message.name))
            ActOnOnline(play, message, 0);
        break;
    case kBrothers:
        if (Holds(play.brotherList, message.name))
            ActOnOnline(play, message, 0);
        break;
    default: break;
    }
}

/// \name 452: the name search's answer
struct RelationFind {
    KString name;
    uint8_t online { 0 };
    RelationMemberInfo info;
};

std::optional<RelationFind> DecodeRelationFind(WireIn& in)
{
    RelationFind message;
    message.name = in.str();
    message.online = in.u8();
    // The details are on the wire only for someone online; reading them regardless would run past
    // the end of the message. The flag stays in the message's own field, and info.online is not
    // set.
    if (message.online) {
        message.info.valueB = in.u8();
        message.info.text = in.str();
        message.info.valueC = in.u8();
        message.info.valueD = in.u8();
        message.info.valueE = in.u8();
    }
    return message;
}

void ApplyRelationFind(const RelationFind& message)
{
    const RelationMemberInfo& info = message.info;
    // Found means online here: for anyone else the event carries just the name and 0.
    if (message.online)
        Raise(CLGE_RelationFindOK, message.name, message.online, info.valueB, info.text, info.valueC, info.valueD,
              info.valueE);
    else
        Raise(CLGE_RelationFindFail, message.name, 0);
}

/// \name 47: where a killer is
struct KillerLocation {
    // The message ends with a 32-bit value that is read past and not kept.
    KString name;
    uint8_t map { 0 };
    float x { 0 };
    float y { 0 };
    static constexpr auto kWire = wire::fields(&KillerLocation::name, &KillerLocation::map, &KillerLocation::x,
                                               &KillerLocation::y, wire::dropped<uint32_t>());
};

void ApplyKillerLocation(const KillerLocation& message)
{
    // The event gets whole coordinates, with the fraction cut off: 12.7 becomes 12.
    Raise(CLGE_KillerLocation, message.name, message.map, Trunc(message.x), Trunc(message.y));
}

/// \name 295, 733: friend recalls
void ApplyCallBackFriends(InGameState& play, const wire::Counted<uint8_t, KString>& message)
{
    // The new names take the place of the old ones, and no event is raised.
    replaceAll(play.callBackFriends, message.items);
}

struct CallBackTimes {
    uint8_t times[2] {};
    static constexpr auto kWire = wire::fields(&CallBackTimes::times);
};

void ApplyCallBackTimes(InGameState& play, const CallBackTimes& message)
{
    play.callBackTimes[0] = message.times[0];
    play.callBackTimes[1] = message.times[1];
}

/// \name 1454: a friend's flower arrived
struct FriendFlower {
    KString name;
    float value { 0 };
    static constexpr auto kWire = wire::fields(&FriendFlower::name, &FriendFlower::value);
};

void ApplyFriendFlower(InGameState& play, const FriendFlower& message)
{
    // The time comes from the server setting, not from the message, whose own value only goes to
    // the listener.
    play.flowerTimer = CurrentPlayServices().ServerFloat(kPresentRoseTimeSetting);
    Raise(CLGE_AcceptFriendFlower, message.name, message.value);
    // Raises the event that message 717 also leads to, so one listener can start the flowers for
    // both. The timer is already set by then.
    Raise(CLGE_RoseStart, 1, true);
}

} // namespace

std::span<const MessageBinding> RelationListBindings()
{
    // Answers that change no stored state, such as the one-byte results, go straight to their
    // events through Pass. The rest run a handler here, with a decoder of its own where the layout
    // varies or the shared member details have to be read.
    static const MessageBinding bindings[] = {
        Bind<DecodeRelationList, ApplyRelationList>(1063),
        Bind<DecodeRelationAdd, ApplyRelationAdd>(290),
        Bind<ApplyRelationDel>(617),
        Bind<DecodeRelationUpdate, ApplyRelationUpdate>(36),
        Bind<DecodeRelationOnline, ApplyRelationOnline>(1192),
        Bind<DecodeRelationFind, ApplyRelationFind>(452),
        Pass<570, CLGE_KillerRevenge, F<KString, uint8_t>, A<0>, A<1>>,
        Bind<ApplyKillerLocation>(47),
        Bind<ApplyCallBackFriends>(295),
        Bind<ApplyCallBackTimes>(733),
        Pass<1030, CLGE_CallBackResult, F<uint8_t>, A<0>>,
        Pass<1006, CLGE_GiveFriendFlowerResult, F<uint8_t>, A<0>>,
        Bind<ApplyFriendFlower>(1454),
    };
    return bindings;
}

// ApplyRelationDel calls this because a title can name a relation that has just ended. Nothing is
// sent without a player unit, or when the current rank is unknown or not dynamic; otherwise the
// rank the player already has is requested again.
void InGameState::RenewDynamicTitle()
{
    if (!playerUnit)
        return;
    const RankInfo* rank = GetRankInfo(playerUnit->GetInt(ICurRank));
    if (rank && rank->is_dynamic)
        RequestTitleChange(playerUnit, uint16_t(rank->id));
}
