// Recruitment, RecruitmentInst, Camp, Troops and InterBattle: recruitment
// notices browsed page by page, the two camps and their offices and
// battles with the queue of camp battles waited for, the troops levels and
// rankings, and the way into and out of the battle on another server.
#include "ProgressScriptApi.h"

#include "CampTables.h"
#include "ClientState.h"
#include "InGameState.h"
#include "LotteryTables.h"
#include "MapMarks.h"
#include "PlayServices.h"
#include "QueuedBattles.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

using namespace script_rows;

namespace {

// Request ids of this file's features. The sign, cancel and enter ids, like the one for selecting
// by guid, are used directly in the row table; the others go out from the functions below after
// their own checks.
enum CampRequest : uint16_t {
    kRecruitmentPage = 939,
    kRecruitmentByGuid = 1001,
    kRecruitmentPost = 1051,
    kRecruitmentCancel = 417,
    kRecruitmentInvite = 464,
    kRecruitmentAnswer = 1410,
    kTroopsTopQuery = 702,
    kInterBattleSign = 360,
    kInterBattleCancelSign = 497,
    kInterBattleEnter = 1311,
    kInterBattleLeave = 375,
};

/// \name Recruitment
struct DestinationAt {
    // The index comes straight from the script. An out-of-range row is expected to show as null,
    // which is also what SelectRecruitment and PostRecruitment test for with the same lookup.
    static const RecruitmentInfo* Find(const ScriptCall& c) { return RecruitmentList.at(c.i(1)); }
};

// Count takes a function as its template argument, so the global list is wrapped in one.
const RecordList<RecruitmentInfo>& Destinations() { return RecruitmentList; }

// Answers the destination's id and then its row. The two are not interchangeable:
// RecruitmentInst.sel and Recruitment.send take the row. The first match wins if a name occurs
// twice, null rows are skipped, and an unknown name answers no values.
int DestinationByName(ScriptCall& c)
{
    const KString name = c.s(1);
    for (int32_t row = 0; row < RecruitmentList.Count(); ++row)
        if (const RecruitmentInfo* info = RecruitmentList[row]; info && info->dest_name == name)
            return c.ret(info->dest_id, row);
    return 0;
}

const KArray<RecruitmentEntry>& Notices() { return GetInGameState().recruitments; }

// The destination's name as the table has it; empty for an unknown id.
struct DestinationName {
    // A notice carries only the destination's id, so the name is searched for in the table each
    // time. The signed table id is cast to unsigned to match the type it is compared with.
    static KString Get(const RecruitmentEntry& entry)
    {
        for (const RecruitmentInfo* info : RecruitmentList)
            if (info && uint32_t(info->dest_id) == entry.recruitType)
                return info->dest_name;
        return KString();
    }
};

int RecruitmentPosition(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Despite its name, recruitmentState holds the list position that SelectRecruitment stores and
    // passes to PageRecruitment.
    return c.ret(int32_t(GetInGameState().recruitmentState));
}

// Turns a row and a mode into one page request. PageRecruitment does the arithmetic without
// touching the game state; this function then writes the new selection and position back and sends
// the start index with the destination's name.
int SelectRecruitment(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t d = c.i(1);
    // Checked before anything is written, so an unknown row leaves the selection, the position and
    // the notices as they were.
    const RecruitmentInfo* destination = RecruitmentList.at(d);
    if (!destination)
        return 0;
    InGameState& play = GetInGameState();
    const RecruitmentPage page = PageRecruitment(play.recruitmentIndex, int32_t(play.recruitmentState), d, c.i(2));
    play.recruitmentIndex = page.selected;
    play.recruitmentState = uint32_t(page.position);
    // Only mode 3 sets this flag; in the other modes the notices already held stay in place while
    // the request is under way.
    if (page.emptyList)
        play.recruitments.Empty();
    Request(kRecruitmentPage).str(destination->dest_name).u32(page.start).send();
    return 0;
}

// Sends the destination's name, not its row or id, followed by the script's text. Without a player
// unit or a known row nothing is sent, and the script is not told.
int PostRecruitment(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const RecruitmentInfo* destination = RecruitmentList.at(c.i(1));
    if (!destination || !GetInGameState().playerUnit)
        return 0;
    Request(kRecruitmentPost).str(destination->dest_name).str(c.s(2)).send();
    return 0;
}

int CancelRecruitment(ScriptCall& c)
{
    if (c.need(Need::Guard) && GetInGameState().playerUnit)
        Request(kRecruitmentCancel).send();
    return 0;
}

// The player's own notice invites nobody.
int InviteRecruiter(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Uses the same lookup as the RecruitmentInst.getInfo row, so an index that a script has just
    // read names the same notice here.
    const RecruitmentEntry* entry = ListAt<Notices, Arg<1>>::Find(c);
    if (!entry || !GetInGameState().playerUnit || entry->leaderName == CurrentScriptServices().MyUnitName())
        return 0;
    Request(kRecruitmentInvite).str(entry->leaderName).send();
    return 0;
}

int AnswerRecruiter(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    // The inviter's name is taken from the stored invitation, not from the script, which supplies
    // only the answer, sent as one byte. The reply therefore goes to whoever the state holds as
    // inviter at this moment.
    if (play.playerUnit)
        Request(kRecruitmentAnswer).str(play.recruitInvite.inviter).u8(c.i(1)).send();
    return 0;
}

/// \name Camps
struct CampById {
    static const CampInfo* Find(const ScriptCall& c) { return GetCampInfo(c.i(1)); }
};

int OfficeNum(ScriptCall& c)
{
    // An unknown camp answers 0 rather than no value, so scripts can loop over the result
    // directly.
    const RecordList<CampOfficeInfo>* offices = GetCampOffices(c.i(1));
    return c.ret(offices ? offices->Count() : 0);
}

// Item list k (1..7) of an office; null for another k.
const KArray<uint16_t>* OfficeItems(const CampOfficeInfo& office, int32_t k)
{
    // Lists are numbered from 1 for scripts but stored from 0: k = 7 reads office_items[6], while
    // 0 and 8 give null.
    return k >= 1 && k <= 7 ? &office.office_items[k - 1] : nullptr;
}

int OfficeInfo(ScriptCall& c)
{
    const CampOfficeInfo* office = GetCampOfficeInfo(c.i(1), c.i(2));
    if (!office)
        return 0;
    // A list number outside 1 to 7 affects only the last value, which becomes 0; the office's
    // other six values are still answered.
    const KArray<uint16_t>* items = OfficeItems(*office, c.i(3));
    return c.ret(int32_t(office->camp_id), int32_t(office->office_id), office->office_name, office->office_icon,
                 office->office_needrank, office->office_money, items ? items->Count() : 0);
}

// The argument order differs from OfficeInfo: here the third argument is the item's index, counted
// from 0, and the fourth is the list number, counted from 1.
int OfficeItemGuid(ScriptCall& c)
{
    const CampOfficeInfo* office = GetCampOfficeInfo(c.i(1), c.i(2));
    const int32_t n = c.i(3);
    // A missing office and a bad list number both end as null, so the single test below covers
    // them along with the index range.
    const KArray<uint16_t>* items = office ? OfficeItems(*office, c.i(4)) : nullptr;
    if (!items || n < 0 || n >= items->Count())
        return 0;
    return c.ret(int32_t((*items)[n]));
}

int OfficeNameByGuid(ScriptCall& c)
{
    const CampOfficeInfo* office = GetCampOfficeInfoByGuid(c.i(1), c.i(2));
    return office ? c.ret(office->office_name) : 0;
}

const RecordList<CampBattleInfo>& CampBattles() { return CampBattleList; }

struct CampBattleAt {
    static const CampBattleInfo* Find(const ScriptCall& c) { return GetCampBattleInfo(c.i(1)); }
};

// The name of the first battle with that key; empty when none.
KString BattleNameOf(const KString& key)
{
    for (const CampBattleInfo* battle : CampBattleList)
        if (battle && battle->battle == key)
            return battle->battle_name;
    return KString();
}

int BattleName(ScriptCall& c)
{
    return c.ret(BattleNameOf(c.s(1)));
}

// Joins two sources: the state, kind, owner and time come from the queue entry, the name from the
// battle table. A key that is not queued answers nothing; one that is queued but absent from the
// table still answers, with an empty name.
int BattleState(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KString key = c.s(1);
    const BattlePrepareEntry* entry = QueuedBattles.Find(key);
    if (!entry)
        return 0;
    return c.ret(int32_t(entry->queueState), int32_t(entry->queueKind), entry->ownerName, BattleNameOf(key),
                 entry->prepareTime);
}

int ClearBattleQueue(ScriptCall& c)
{
    if (c.need(Need::Guard))
        QueuedBattles.Clear();
    return 0;
}

// Removes the entry by the same battle key that BattleState looks up, so a later query for that
// key finds nothing unless it is queued again.
int DropQueuedBattle(ScriptCall& c)
{
    if (c.need(Need::Guard))
        QueuedBattles.Remove(c.s(1));
    return 0;
}

int PreJoinBattle(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(GetInGameState().campPreJoinBattle != 0);
}

int SetPreJoinBattle(ScriptCall& c)
{
    // Stored as exactly 1 or 0, and PreJoinBattle answers it as a boolean.
    if (c.need(Need::Guard))
        GetInGameState().campPreJoinBattle = c.b(1) ? 1 : 0;
    return 0;
}

/// \name Troops
struct TroopsLevelAt {
    static const TroopsLvlInfo* Find(const ScriptCall& c) { return GetTroopsLvlInfo(c.i(1)); }
};
// Gives Read a computed column: scripts get the number of effects here and then fetch each with
// Troops.getEffInfo, indexes 0 to count - 1.
struct EffectCount {
    static int32_t Get(const TroopsLvlInfo& level) { return level.effects.Count(); }
};

// The third value is the number's integer part.
int TroopsEffect(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const TroopsLvlInfo* level = GetTroopsLvlInfo(c.i(1));
    const int32_t n = c.i(2);
    if (!level || n < 0 || n >= level->effects.Count())
        return 0;
    const LevelPropEffect& effect = level->effects[n];
    // Gives the amount both as it is and as a whole number: 2.75 answers 2.75 and 2.
    return c.ret(int32_t(effect.property), effect.amount, TruncI32(effect.amount));
}

constexpr int32_t kTroopsPages = 10;

// Guards both the request and the reading side. Troops is 1 or 2 and page 0 to 9, so page 10 is
// refused.
bool IsTroopsPage(int32_t troops, int32_t page)
{
    return (troops == 1 || troops == 2) && page >= 0 && page < kTroopsPages;
}

// Needs no game state, hence no guard. Arguments out of range are dropped silently; those let
// through fit the single bytes they are sent as.
int QueryTroopsTop(ScriptCall& c)
{
    const int32_t troops = c.i(1);
    const int32_t page = c.i(2);
    if (IsTroopsPage(troops, page))
        Request(kTroopsTopQuery).u8(troops).u8(page).send();
    return 0;
}

// The lines of a page that has arrived; null otherwise.
const KArray<TroopsTopEntry>* TroopsPage(const ScriptCall& c)
{
    const int32_t troops = c.i(1);
    const int32_t page = c.i(2);
    // Must come before the array access below, which subtracts 1 from troops: a value of 0 would
    // otherwise read before the first element. The callers check the guard before they get here,
    // since this function reads the game state.
    if (!IsTroopsPage(troops, page))
        return nullptr;
    return GetInGameState().troopsTops[troops - 1].Find(uint32_t(page));
}

int TroopsTopNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KArray<TroopsTopEntry>* lines = TroopsPage(c);
    // A page that has not arrived answers no value, while one that arrived without lines answers
    // 0, so a script can tell the two apart.
    return lines ? c.ret(lines->Count()) : 0;
}

int TroopsTopLine(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KArray<TroopsTopEntry>* lines = TroopsPage(c);
    // The first two arguments choose the troops and the page, as in TroopsTopNum; the line index
    // is the third and counts from 0 within that page.
    const int32_t i = c.i(3);
    if (!lines || i < 0 || i >= lines->Count())
        return 0;
    const TroopsTopEntry& line = (*lines)[i];
    return c.ret(int32_t(line.id), line.name, int32_t(line.flag), int32_t(line.otherId), line.otherName,
                 int32_t(line.otherFlag), int32_t(line.value));
}

// Entry t (1, 2) names troops t; entry 0 is a blank.
int SetTroopsNames(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    KArray<KString>& names = GetInGameState().troopsNames;
    // Emptied first, so that a second call replaces the names; otherwise the new ones would land
    // at 3 to 5 and the troops numbers would go on reading the old ones.
    names.Empty();
    names.Push(KString(" "));
    names.Push(c.s(1));
    names.Push(c.s(2));
    return 0;
}

/// \name The inter-server battle
int SumScore(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(int32_t(GetInGameState().interBattleScore));
}

int SetSumScore(ScriptCall& c)
{
    if (c.need(Need::Guard))
        GetInGameState().interBattleScore = uint32_t(c.i(1));
    return 0;
}

int InInterBattle(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(CurrentPlayServices().IsInterBattle());
}

// Back to the home world: in play the line change says goodbye itself
// (step 2); elsewhere the goodbye goes now and the reconnection follows.
int LeaveInterBattle(ScriptCall& c)
{
    constexpr int32_t kGoodbyeStep = 2;
    constexpr int32_t kReconnectStep = 4;
    // Done before the branch, because both ways out end in a line change that needs the home world
    // as its target.
    CurrentPlayServices().PointLineHomeFromInterBattle();
    // This asks for Need::Play, not the Need::Guard used elsewhere in this file, and failing it is
    // no error: it selects the second way out below.
    if (c.need(Need::Play)) {
        InGameState& play = GetInGameState();
        // The mouse, the movement sync and any pending exit request are cleared before the step is
        // set, so that nothing from the battle carries over into the line change. The early return
        // keeps the goodbye below from being sent as well.
        play.camera.ReleaseMouse();
        play.moveSync.Reset();
        play.exitRequested = 0;
        SetChangeLineStep(kGoodbyeStep);
        return 0;
    }
    // Outside play there is no goodbye step to rely on, so the map marks are dropped and the leave
    // request is sent here. It precedes the step change, which starts at reconnecting and so skips
    // the goodbye.
    MapMarkList.Empty();
    Request(kInterBattleLeave).send();
    SetChangeLineStep(kReconnectStep);
    return 0;
}

} // namespace

// From position 60 with the same destination, mode 1 starts at 20, mode 3 at 40 with the list
// emptied, mode 4 at 0 with the position reset, and any other mode at 60. It is a pure function,
// so the paging can be checked without a game state.
RecruitmentPage PageRecruitment(int32_t selected, int32_t position, int32_t d, int32_t mode)
{
    constexpr int32_t kBack = 40;
    constexpr int32_t kRefreshBack = 20;
    RecruitmentPage page { selected, position, 0, false };
    // A selection of -1, the default, differs from every valid row, so the first choice always
    // takes this path. Start keeps its initial 0.
    if (d != selected) {
        page.selected = d;
        page.position = 0;
        return page;
    }
    // Steps back but stops at the list's beginning: from 30, going back 40 gives 0, not -10.
    auto back = [&](int32_t by) { return position - by > 0 ? position - by : 0; };
    switch (mode) {
    // Modes 1 and 3 move only the start of the request; the position stays as it was.
    case 1:
        page.start = back(kBack);
        break;
    case 3:
        page.start = back(kRefreshBack);
        page.emptyList = true;
        break;
    // Returns to the top: start is already 0 from the initializer, so only the position needs
    // resetting.
    case 4:
        page.position = 0;
        break;
    default:
        page.start = position;
        break;
    }
    return page;
}

ScriptModule CampScriptRows()
{
    // Static for the same reason as any row table handed out by reference: it must outlive the
    // call. The names, including the Jion spellings, are what scripts call, so they have to stay
    // as they are. Static table lookups use NoSteps, while rows that read play state are guarded,
    // either here or in their own body.
    static const ScriptRow rows[] = {
        { "Recruitment.getNum", Count<NoSteps, Destinations> },
        { "Recruitment.getInfo",
          Read<NoSteps, DestinationAt, Text<&RecruitmentInfo::dest_name>, Int<&RecruitmentInfo::dest_id>> },
        { "Recruitment.getIdByName", Body<DestinationByName> },
        { "RecruitmentInst.getNum", Count<Guarded, Notices> },
        { "RecruitmentInst.getInfo",
          Read<Guarded, ListAt<Notices, Arg<1>>, Int<&RecruitmentEntry::entryId>, Text<&RecruitmentEntry::leaderName>,
               Int<&RecruitmentEntry::value>, DestinationName, Text<&RecruitmentEntry::text>> },
        { "RecruitmentInst.getIndex", Body<RecruitmentPosition> },
        { "RecruitmentInst.sel", Body<SelectRecruitment> },
        { "RecruitmentInst.selByGuid", Send<Guarded, kRecruitmentByGuid, U16<Arg<1>>> },
        { "Recruitment.send", Body<PostRecruitment> },
        { "Recruitment.cancel", Body<CancelRecruitment> },
        { "Recruitment.invite", Body<InviteRecruiter> },
        { "Recruitment.accept", Body<AnswerRecruiter> },

        { "Camp.getInfo",
          Read<NoSteps, CampById, Int<&CampInfo::camp_id>, Text<&CampInfo::camp_name>, Text<&CampInfo::camp_desc>,
               Text<&CampInfo::camp_icon>> },
        { "Camp.getOfficeNum", Body<OfficeNum> },
        { "Camp.getOfficeInfo", Body<OfficeInfo> },
        { "Camp.getOfficeItemGuid", Body<OfficeItemGuid> },
        { "Camp.getOfficeNameByGuid", Body<OfficeNameByGuid> },
        { "Camp.getBattleNum", Count<NoSteps, CampBattles> },
        { "Camp.getBattleInfo",
          Read<NoSteps, CampBattleAt, Text<&CampBattleInfo::battle_name>, Text<&CampBattleInfo::battle_desc>,
               Int<&CampBattleInfo::battle_needlvl>, Text<&CampBattleInfo::battle>> },
        { "Camp.getBattleName", Body<BattleName> },
        { "Camp.getBattleState", Body<BattleState> },
        { "Camp.queInstClear", Body<ClearBattleQueue> },
        { "Camp.delQueInst", Body<DropQueuedBattle> },
        { "Camp.getPreJionBattle", Body<PreJoinBattle> },
        { "Camp.setPreJionBattle", Body<SetPreJoinBattle> },

        { "Troops.getInfo",
          Read<Guarded, TroopsLevelAt, Int<&TroopsLvlInfo::exp>, Int<&TroopsLvlInfo::max_value>, EffectCount> },
        { "Troops.getMaxLvl", Read<Guarded, TroopsLevelAt, Int<&TroopsLvlInfo::max_level>> },
        { "Troops.getEffInfo", Body<TroopsEffect> },
        { "Troops.Query", Body<QueryTroopsTop> },
        { "Troops.getTopInfoNum", Body<TroopsTopNum> },
        { "Troops.getTopInfo", Body<TroopsTopLine> },
        { "Troops.setTroopsName", Body<SetTroopsNames> },

        { "InterBattle.sign", Send<NoSteps, kInterBattleSign> },
        { "InterBattle.cancelsign", Send<NoSteps, kInterBattleCancelSign> },
        { "InterBattle.enter", Send<NoSteps, kInterBattleEnter> },
        { "InterBattle.getSumScore", Body<SumScore> },
        { "InterBattle.setSumScore", Body<SetSumScore> },
        { "InterBattle.IsInterBattle", Body<InInterBattle> },
        { "InterBattle.exit", Body<LeaveInterBattle> },
    };
    return rows;
}
