// Relation, Killer and Js: the seven relation lists with their members'
// details, the sorts the relations window offers (the killer list's
// handlers keep the last chosen one), and the relation requests.
#include "SocialScriptApi.h"

#include "ClientGameEvents.h"
#include "InGameState.h"
#include "KUnit.h"
#include "PlayServices.h"
#include "RelationLists.h"
#include "RelationSort.h"
#include "ScriptRows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

using namespace script_rows;

namespace {

using relation_lists::Holds;
using relation_lists::NameOf;
using relation_lists::SameName;

// The relation kinds as the scripts number them.
constexpr int32_t kRelFriends = relation_lists::kinds::kFriends;
// Taken from the shared kinds rather than written out again, so that the numbers used here cannot
// drift from those of the relation lists.
constexpr int32_t kRelBlocked = relation_lists::kinds::kBlocked;
constexpr int32_t kRelLovers = relation_lists::kinds::kLovers;
constexpr int32_t kRelKillers = relation_lists::kinds::kKillers;
constexpr int32_t kRelMaster = relation_lists::kinds::kMaster;
constexpr int32_t kRelPrentices = relation_lists::kinds::kPrentices;
constexpr int32_t kRelBrothers = relation_lists::kinds::kBrothers;
// Relation.getTypeByName's answer for the spouse.
constexpr int32_t kRelSpouse = 9;

// Fixed limits that RelationLimit answers; the killer list's limit is a server setting instead.
constexpr int32_t kRelMaxFriends = 100;
constexpr int32_t kRelMaxBlocked = 20;
constexpr int32_t kRelMaxLovers = 10;

/// \name Server settings
constexpr int32_t kGsiKillerMax = 153;
// The least remaining credit that KillerRevenge accepts.
constexpr int32_t kGsiKillerCredit = 154;
// The least money that KillerLocation accepts.
constexpr int32_t kGsiKillerLocation = 156;
// Goes out as the last value of JsInfo.
constexpr int32_t kGsiJsTimes = 289;

// Nothing is cached here, so each check or answer asks the play services anew.
int32_t RelServerInt(int32_t index)
{
    return CurrentPlayServices().ServerInt(index);
}

// The friend list keeps its value's four bytes as an integer.
float FriendValue(const KStringIntPair& entry)
{
    // Reinterprets the bits: a stored 1065353216 is 1.0. It fits friends alone, as the killer list
    // uses the same record with a plain integer in it.
    return std::bit_cast<float>(entry.value);
}

// Null when no details are held for the name, and each caller settles that case itself: the member
// answer stays empty, the online count gives up, sorting ranks the member lowest, and the
// online-first sort puts a friend with the others.
const RelationMemberInfo* DetailsOf(const KString& name)
{
    return GetInGameState().relationTitleMap.Find(name);
}

/// \name Sorting
// Each mode pair sorts by one key, the even mode from the greatest down.
enum SortKey : int32_t {
    // The numbers are the script's mode divided by two, so renumbering a key changes what the
    // scripts' modes sort by.
    kByKillerValue = 0,
    kByInfo3 = 1,
    kByInfo2 = 2,
    kByName = 3,
    kByOnline = 4,
    kByInfo4 = 5,
    kByInfoText = 6,
    kByLoverKind = 7,
    kByValue = 8,
};

int32_t KeyOfMode(int32_t mode)
{
    // Modes 6 and 7 both give key 3, the name. The range test is needed before dividing, because
    // -1 / 2 is 0 in C++ and would pass for the killer value; -1 is the answer that ListHasKey
    // turns down.
    return mode >= 0 && mode <= 17 ? mode / 2 : -1;
}

template <class T>
int32_t Order(const T& a, const T& b)
{
    // Needs nothing but a less-than operator: 2 against 5 gives -1, 5 against 2 gives 1, and equal
    // values give 0.
    return a < b ? -1 : b < a ? 1 : 0;
}

// Bytes as unsigned values, as strcmp compares them.
int32_t TextOrder(const KString& a, const KString& b)
{
    // Only the sign of strcmp's result is defined, so comparing it with 0 brings it down to -1, 0
    // or 1.
    return Order(std::strcmp(a.Text(), b.Text()), 0);
}

// A member without details ranks below every member with them.
int32_t DetailOrder(const KString& a, const KString& b, int32_t key)
{
    const RelationMemberInfo* x = DetailsOf(a);
    const RelationMemberInfo* y = DetailsOf(b);
    // Compares the two presences as booleans: a missing against a present one gives -1, and two
    // missing ones tie. Such members therefore come last when sorting down and first when sorting
    // up.
    if (!x || !y)
        return Order(x != nullptr, y != nullptr);
    // Key kByInfo3 goes with valueD and kByInfo2 with valueC, which is also the order in which
    // MemberWithDetails answers them. The text key falls to the default.
    switch (key) {
    case kByInfo3: return Order(x->valueD, y->valueD);
    case kByInfo2: return Order(x->valueC, y->valueC);
    case kByOnline: return Order(x->online, y->online);
    case kByInfo4: return Order(x->valueE, y->valueE);
    default: return TextOrder(x->text, y->text);
    }
}

// The keys only some lists have; false where the list lacks the key.
bool OwnKeyOrder(const KString&, const KString&, int32_t, int32_t&)
{
    // Chosen for the lists of bare names (blocked, prentices, brothers), which carry nothing
    // beside the name to sort by.
    return false;
}
// Writes the order only when it returns true; on false the caller goes on to the member's details.
// The value is compared as the signed integer that RelationMember answers.
bool OwnKeyOrder(const RelationEntry& a, const RelationEntry& b, int32_t key, int32_t& order)
{
    if (key == kByLoverKind)
        order = Order(a.married, b.married);
    else if (key == kByValue)
        order = Order(int32_t(a.value), int32_t(b.value));
    else
        return false;
    return true;
}
// Friends and killers share a record; kind tells which value it holds.
bool PairKeyOrder(const KStringIntPair& a, const KStringIntPair& b, int32_t key, int32_t kind, int32_t& order)
{
    // The kind decides how the same four bytes compare. Friends must go through the float: as
    // integers, the bits of -1.0 rank below those of -2.0, which would turn negative values round.
    if (key == kByKillerValue && kind == kRelKillers)
        order = Order(a.value, b.value);
    else if (key == kByValue && kind == kRelFriends)
        order = Order(FriendValue(a), FriendValue(b));
    else
        return false;
    return true;
}

template <class Entry>
bool KeyOrder(const Entry& a, const Entry& b, int32_t key, int32_t kind, int32_t& order)
{
    // Only the shared pair record needs the kind to be understood. The choice is made at compile
    // time, so the branch not taken need not accept the entry type.
    if constexpr (std::is_same_v<Entry, KStringIntPair>)
        return PairKeyOrder(a, b, key, kind, order);
    else
        return OwnKeyOrder(a, b, key, order);
}

// Decides whether a sort takes place at all. Keys 1 to 6 (details and name) suit any list, keys 0,
// 7 and 8 belong to certain kinds, and the -1 of a bad mode is turned away by the default.
template <class Entry>
bool ListHasKey(int32_t key, int32_t kind)
{
    switch (key) {
    case kByKillerValue: return kind == kRelKillers;
    case kByLoverKind: return kind == kRelLovers;
    case kByValue: return kind == kRelLovers || kind == kRelFriends;
    default: return key >= 0;
    }
}

// A strict order (ties compare false), so that the sort is well defined;
// ties keep their places. A mode the list has no key for leaves it alone.
template <class Entry>
void SortEntries(KArray<Entry>& list, int32_t kind, int32_t mode)
{
    const int32_t key = KeyOfMode(mode);
    if (!ListHasKey<Entry>(key, kind) || list.Count() < 2)
        return;
    // Mode 6 sorts names from the greatest down, mode 7 from the least up.
    const bool falling = mode % 2 == 0;
    // The sort runs on a copy, and the result is then written back over the same places, so the
    // list keeps its length throughout.
    std::vector<Entry> entries(list.begin(), list.end());
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        int32_t order = 0;
        // The name is tried first because each entry type has one, then the list's own keys, and
        // last the details looked up by name.
        if (key == kByName)
            order = TextOrder(NameOf(a), NameOf(b));
        else if (!KeyOrder(a, b, key, kind, order))
            order = DetailOrder(NameOf(a), NameOf(b), key);
        // Both directions answer false for equal entries. Negating the rising test instead would
        // call ties true both ways round, which std::stable_sort does not allow.
        return falling ? order > 0 : order < 0;
    });
    for (int32_t i = 0; i < list.Count(); ++i)
        list[i] = std::move(entries[size_t(i)]);
}

// One mode shared by all lists, kept between calls. It starts at 0, the killer value from the
// greatest down, and ResetRelationSortMode brings it back there.
int32_t& ChosenSortMode()
{
    static int32_t mode = 0;
    return mode;
}

// The killer list's handlers sort with the mode the window chose last.
void SortKillersByChosenMode(KArray<KStringIntPair>& list)
{
    // The kind is fixed, so a last mode that killers have no key for, such as 14 or 16, leaves the
    // list in its present order.
    SortEntries(list, kRelKillers, ChosenSortMode());
}

// The installed function reads the mode when it runs, not when it is installed, so it follows
// whatever was chosen last.
void ChooseSortMode(int32_t mode)
{
    ChosenSortMode() = mode;
    InstallRelationSort(SortKillersByChosenMode);
}

/// \name Relation
int RelationCount(ScriptCall& c)
{
    // The master is a single name rather than a list, so it counts as 1 or 0. An unknown kind
    // answers 0, while a failed guard answers nothing.
    const int32_t kind = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    switch (kind) {
    case kRelFriends: return c.ret(int32_t(play.friendList.Count()));
    case kRelBlocked: return c.ret(int32_t(play.blockList.Count()));
    case kRelLovers: return c.ret(int32_t(play.loverList.Count()));
    case kRelKillers: return c.ret(int32_t(play.killerList.Count()));
    case kRelMaster: return c.ret(int32_t(play.masterName.IsEmpty() ? 0 : 1));
    case kRelPrentices: return c.ret(int32_t(play.prenticeList.Count()));
    case kRelBrothers: return c.ret(int32_t(play.brotherList.Count()));
    default: return c.ret(int32_t(0));
    }
}

// Needs no guard, as it reads constants and a server setting but not the play state. Kinds without
// a limit of their own, the master among them, answer 0.
int RelationLimit(ScriptCall& c)
{
    switch (c.i(1)) {
    case kRelFriends: return c.ret(kRelMaxFriends);
    case kRelBlocked: return c.ret(kRelMaxBlocked);
    case kRelLovers: return c.ret(kRelMaxLovers);
    case kRelKillers: return c.ret(RelServerInt(kGsiKillerMax));
    default: return c.ret(int32_t(0));
    }
}

// The name and its details, then what the kind adds.
template <class... Extra>
int MemberWithDetails(ScriptCall& c, const KString& name, const Extra&... extra)
{
    const RelationMemberInfo* info = DetailsOf(name);
    // Without details the whole answer is empty, even though the name itself is known.
    if (!info)
        return 0;
    // Seven common values, then the extras: a friend's value is the eighth, a lover's married
    // field the eighth and value the ninth. A new common value would shift the extras for the
    // scripts.
    return c.ret(name, int32_t(info->valueB), int32_t(info->valueD), int32_t(info->valueC), int32_t(info->online),
                 info->text, int32_t(info->valueE), extra...);
}

template <class Entry>
const Entry* RelEntryAt(const KArray<Entry>& list, int32_t index)
{
    // The index counts from 0. The pointer leads into the list itself, so it must not be kept past
    // a change to that list.
    return index >= 0 && index < list.Count() ? &list[index] : nullptr;
}

int RelationMember(ScriptCall& c)
{
    const int32_t kind = c.i(1);
    const int32_t index = c.i(2);
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    switch (kind) {
    case kRelFriends:
        if (const KStringIntPair* entry = RelEntryAt(play.friendList, index))
            return MemberWithDetails(c, entry->text, FriendValue(*entry));
        return 0;
    case kRelBlocked:
        // A blocked entry answers its name alone, so it does so even when no details are held for
        // it.
        if (const KString* entry = RelEntryAt(play.blockList, index))
            return c.ret(*entry);
        return 0;
    case kRelLovers:
        if (const RelationEntry* entry = RelEntryAt(play.loverList, index))
            return MemberWithDetails(c, entry->name, int32_t(entry->married), int32_t(entry->value));
        return 0;
    case kRelKillers:
        if (const KStringIntPair* entry = RelEntryAt(play.killerList, index))
            return MemberWithDetails(c, entry->text, entry->value);
        return 0;
    // There is one master at most, so the index argument plays no part.
    case kRelMaster: return MemberWithDetails(c, play.masterName);
    case kRelPrentices:
        if (const KString* entry = RelEntryAt(play.prenticeList, index))
            return MemberWithDetails(c, *entry);
        return 0;
    case kRelBrothers:
        if (const KString* entry = RelEntryAt(play.brotherList, index))
            return MemberWithDetails(c, *entry);
        return 0;
    default: return 0;
    }
}

// Every list holding the name overwrites the answer, so the last in list
// order wins; a lover at the marriage index is the spouse.
int RelationOfName(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KString name = c.s(1);
    const InGameState& play = GetInGameState();
    // Stays -1 when no list holds the name. Somebody who is both a friend and a killer answers as
    // a killer, since that test comes later.
    int32_t relation = -1;
    if (Holds(play.friendList, name))
        relation = kRelFriends;
    if (Holds(play.blockList, name))
        relation = kRelBlocked;
    // The marriage index is a position in this list. When there is no marriage it is -1, which
    // matches no position, so each match is then a plain lover.
    for (int32_t i = 0; i < play.loverList.Count(); ++i)
        if (SameName(play.loverList[i].name, name))
            relation = i == play.marriageIndex ? kRelSpouse : kRelLovers;
    if (Holds(play.killerList, name))
        relation = kRelKillers;
    // No master is an empty list, not a master named "".
    if (!play.masterName.IsEmpty() && SameName(play.masterName, name))
        relation = kRelMaster;
    if (Holds(play.prenticeList, name))
        relation = kRelPrentices;
    if (Holds(play.brotherList, name))
        relation = kRelBrothers;
    return c.ret(relation);
}

int HasMaster(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(!GetInGameState().masterName.IsEmpty()) : 0;
}

int HasMarriage(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(GetInGameState().marriageIndex != -1) : 0;
}

int MarriageIndex(ScriptCall& c)
{
    // The position counts from 0 and can be passed on as the index for the lover kind of
    // getMemberInfo; -1 stands for no marriage.
    return c.need(Need::Guard) ? c.ret(GetInGameState().marriageIndex) : 0;
}

template <class Entry>
int CountOnline(ScriptCall& c, const KArray<Entry>& list)
{
    int32_t online = 0;
    for (const Entry& entry : list) {
        const RelationMemberInfo* info = DetailsOf(NameOf(entry));
        // A single entry without details ends the count with no answer, so a script never takes a
        // partial number for the full one. An empty list answers 0.
        if (!info)
            return 0;
        // Adds 1 for any nonzero value, so the size of the online field does not matter.
        online += info->online != 0;
    }
    return c.ret(online);
}

int OnlineCount(ScriptCall& c)
{
    const int32_t kind = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    // Counted for three kinds; the others, lovers included, answer 0 whoever is online.
    switch (kind) {
    case kRelFriends: return CountOnline(c, play.friendList);
    case kRelBlocked: return CountOnline(c, play.blockList);
    case kRelKillers: return CountOnline(c, play.killerList);
    default: return c.ret(int32_t(0));
    }
}

int IsCallBackFriend(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(Holds(GetInGameState().callBackFriends, c.s(1))) : 0;
}

int CallBackTimes(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const uint8_t* times = GetInGameState().callBackTimes;
    return c.ret(int32_t(times[0]), int32_t(times[1]));
}

int SortRelation(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t kind = c.i(1);
    const int32_t mode = c.i(2);
    // Stored before the kind is looked at, so sorting any list, friends for instance, also sets
    // the mode that the killer list's handlers use from then on.
    ChooseSortMode(mode);
    InGameState& play = GetInGameState();
    switch (kind) {
    case kRelFriends: SortEntries(play.friendList, kind, mode); break;
    case kRelBlocked: SortEntries(play.blockList, kind, mode); break;
    case kRelLovers: SortEntries(play.loverList, kind, mode); break;
    case kRelKillers: SortEntries(play.killerList, kind, mode); break;
    case kRelPrentices: SortEntries(play.prenticeList, kind, mode); break;
    case kRelBrothers: SortEntries(play.brotherList, kind, mode); break;
    // The master and unknown kinds have nothing to sort, but the mode has been remembered all the
    // same.
    default: break;
    }
    return 0;
}

// Online friends first, each part sorted on its own.
int SortFriendsOnlineFirst(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Any mode is taken, not just the two for names. One that friends have no key for still splits
    // the list by online state, each part keeping its order.
    const int32_t mode = c.i(1);
    ChooseSortMode(mode);
    KArray<KStringIntPair>& friends = GetInGameState().friendList;
    KArray<KStringIntPair> online;
    KArray<KStringIntPair> others;
    // A friend without details counts as not online. Copying in list order keeps ties where they
    // were when the parts are sorted.
    for (const KStringIntPair& entry : friends) {
        const RelationMemberInfo* info = DetailsOf(entry.text);
        (info && info->online != 0 ? online : others).Push(entry);
    }
    SortEntries(online, kRelFriends, mode);
    SortEntries(others, kRelFriends, mode);
    // Emptied only now that both parts hold copies of the entries; doing it sooner would lose the
    // list.
    friends.Empty();
    for (const KArray<KStringIntPair>* part : { &online, &others })
        for (const KStringIntPair& entry : *part)
            friends.Push(entry);
    return 0;
}

// Counted against the budget, and nothing more.
int RelationUpdate(ScriptCall& c)
{
    // The result is dropped because both outcomes answer nothing.
    c.need(Need::Budget, Need::Guard);
    return 0;
}

int SetDesireShow(ScriptCall& c)
{
    const int32_t index = c.i(1);
    // The index must name an existing icon: with 8 icons 0 to 7 are sent, and 8 or -1 sends
    // nothing.
    if (index >= 0 && index < CurrentPlayServices().DesireIconCount())
        Request(1131).u8(index).send();
    return 0;
}

/// \name Killer
// Never for nobody or oneself; then only for a listed killer.
bool KillerRequestable(const KString& name)
{
    return !name.IsEmpty() && name != CurrentScriptServices().MyUnitName();
}

// One body for requests that carry just a killer's name; the row picks the message id through the
// template argument.
template <uint16_t Id>
int KillerRequest(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KString name = c.s(1);
    // The cheap tests on the name run before the list is searched.
    if (KillerRequestable(name) && Holds(GetInGameState().killerList, name))
        Request(Id).str(name).send();
    return 0;
}

// The credit check comes before the list is looked at.
int KillerRevenge(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KString name = c.s(1);
    const InGameState& play = GetInGameState();
    // The unit must be present because the credit is read through it just below.
    if (!KillerRequestable(name) || !play.playerUnit)
        return 0;
    // Credit equal to the setting is enough: with a setting of 10, 10 passes and 9 is refused.
    // Somebody short of credit gets this refusal even for a name that is not listed.
    if (play.playerUnit->GetInt(IRemainCredit) < RelServerInt(kGsiKillerCredit))
        return c.refuse(CLGE_KillerNotEnoughCredit);
    if (Holds(play.killerList, name))
        Request(1133).str(name).send();
    return 0;
}

int KillerLocation(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KString name = c.s(1);
    const InGameState& play = GetInGameState();
    if (!KillerRequestable(name))
        return 0;
    // Compared in 64 bits, so a large sum is not cut down; money equal to the setting passes.
    if (play.playerUnit && play.GetMoney() < int64_t(RelServerInt(kGsiKillerLocation)))
        return c.refuse(CLGE_MoneyNotEnough);
    if (Holds(play.killerList, name))
        Request(884).str(name).send();
    return 0;
}

/// \name Js
int JsInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const uint8_t* js = GetInGameState().jsInfo;
    // Three bytes of the play state widened to integers, then the server's setting as the fourth
    // value.
    return c.ret(int32_t(js[0]), int32_t(js[1]), int32_t(js[2]), RelServerInt(kGsiJsTimes));
}

// 32-bit arithmetic: it wraps.
int JsNeedCredit(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Worked out unsigned because signed overflow is undefined in C++. An argument of 5 gives 150,
    // and -10 gives 0.
    return c.ret(int32_t(uint32_t(c.i(1)) * 10u + 100u));
}

} // namespace

// Undoes ChooseSortMode in both its parts, the remembered mode and the installed function.
// Clearing only the mode would leave the killer handlers sorting, by killer value from the
// greatest down.
void ResetRelationSortMode()
{
    ChosenSortMode() = 0;
    InstallRelationSort(nullptr);
}

// The Send rows state their message in the template arguments: the id, then the fields in the
// order they are written.
ScriptModule RelationScriptRows()
{
    static const ScriptRow rows[] = {
        { "Relation.getNum", Body<RelationCount> },
        { "Relation.getMaxNum", Body<RelationLimit> },
        { "Relation.getMemberInfo", Body<RelationMember> },
        { "Relation.getTypeByName", Body<RelationOfName> },
        { "Relation.hasMaster", Body<HasMaster> },
        { "Relation.hasMarriage", Body<HasMarriage> },
        { "Relation.getMarriageIndex", Body<MarriageIndex> },
        { "Relation.getOnlineNum", Body<OnlineCount> },
        { "Relation.isCallBackFriend", Body<IsCallBackFriend> },
        { "Relation.getCallBackTimes", Body<CallBackTimes> },
        { "Relation.Sort", Body<SortRelation> },
        { "Relation.SortByName", Body<SortFriendsOnlineFirst> },
        { "Relation.update", Body<RelationUpdate> },
        { "Relation.findFriend", Send<Guarded, 387, Str<Arg<1>>> },
        { "Relation.callBackFriend", Send<Guarded, 1369, Str<Arg<1>>> },
        { "Relation.giveFlower", Send<Guarded, 637, Str<Arg<1>>, U16<Arg<2>>> },
        { "Relation.setDesireShow", Body<SetDesireShow> },

        { "Killer.del", Body<KillerRequest<948>> },
        { "Killer.revenge", Body<KillerRevenge> },
        { "Killer.location", Body<KillerLocation> },

        { "Js.getInfo", Body<JsInfo> },
        { "Js.getNeedCredit", Body<JsNeedCredit> },
        { "Js.check", Send<Guarded, 924, U8<Arg<1>>> },
    };
    return rows;
}
