// SelectChar and CreateChar: the account's characters as the selection
// screen shows them, choosing, deleting, restoring and renaming one,
// entering the world and turning the chosen figure; and the creation
// screen's choices of profession, sex, looks and birthday and the creation
// request. The data and the operations are the two states'.
#include "EngineScriptApi.h"

#include "CharInfoTable.h"
#include "CharacterCreationTables.h"
#include "CharacterList.h"
#include "ClientStates.h"
#include "KGameEngine.h"
#include "KUnit.h"
#include "ScriptRows.h"
#include "UnitDispTable.h"

using namespace script_rows;

namespace {

// The most characters an account may have.
constexpr int32_t kGsiPlayerNumMax = 47;

// The selection state; null when the table holds another state there.
SelectCharState* Selection()
{
    return dynamic_cast<SelectCharState*>(GetClientStateAt(CS_SelectChar));
}

// Once this holds, the caller may use Selection() without testing it for null again.
bool InSelection(const ScriptCall& c)
{
    return c.need(Need::Select) && Selection();
}

// Null for a negative index or one past the end, so callers can pass a script's number straight
// in.
const CharacterEntry* EntryAt(int32_t index)
{
    return index >= 0 && index < CharacterList.Count() ? &CharacterList[index] : nullptr;
}

// Searches by profession id, not by position. Empty slots are skipped, and an id that no record
// has gives an empty name.
KString ProfessionName(int32_t professionId)
{
    for (const CharInfo* info : CharInfoList)
        if (info && info->prof_id == professionId)
            return info->name;
    return KString();
}

// Asks for no particular state, unlike the calls below. The flag is set by ApplyCharacterList,
// even when the list itself was left unread.
int GetAuthState(ScriptCall& c)
{
    return c.ret(CharacterListReceived);
}

int GetMax(ScriptCall& c)
{
    const KGameEngine* engine = GetGameEngine();
    if (!engine)
        return 0;
    return c.ret(engine->serverInts[kGsiPlayerNumMax]);
}

int GetNum(ScriptCall& c)
{
    if (!InSelection(c))
        return 0;
    return c.ret(CharacterList.Count());
}

// Answers seven values in a fixed order: name, level, attribute2, select stamp, profession name,
// rename flag and deletion time. An index without an entry answers nothing.
int GetInfo(ScriptCall& c)
{
    if (!InSelection(c))
        return 0;
    const CharacterEntry* entry = EntryAt(c.i(1));
    if (!entry)
        return 0;
    return c.ret(entry->name, int32_t(entry->level), int32_t(entry->attribute2), int32_t(entry->selectStamp),
                 ProfessionName(entry->professionId), int32_t(entry->renameFlag), int32_t(entry->deleteTime));
}

int Select(ScriptCall& c)
{
    if (!InSelection(c))
        return 0;
    const int32_t index = c.i(1);
    // The range is checked before the cast to 8 bits; otherwise index 256 would choose character
    // 0. A character marked for deletion raises CLGE_UnDeleteChar instead of being selected.
    if (EntryAt(index))
        Selection()->SelectCharacter(uint8_t(index));
    return 0;
}

// SendEnterGame can still refuse, when no character is chosen while a deletion is awaited.
int Login(ScriptCall& c)
{
    if (c.need(Need::Budget) && InSelection(c))
        Selection()->SendEnterGame();
    return 0;
}

// Takes no index: the character concerned is the one whose name SelectCharacter stored last.
int Delete(ScriptCall& c)
{
    if (c.need(Need::Budget) && InSelection(c))
        Selection()->SendDeleteChar();
    return 0;
}

// Also goes by the stored name, which is set for a marked character even though none is selected
// then.
int Undelete(ScriptCall& c)
{
    if (c.need(Need::Budget) && InSelection(c))
        Selection()->SendUndeleteChar();
    return 0;
}

// Has no effect while a deletion awaits its reply, because the state checks pendingDeleteName.
int ToCreateState(ScriptCall& c)
{
    if (InSelection(c))
        Selection()->ToCreateState();
    return 0;
}

// The password goes out as typed and is neither kept nor logged.
int SendPassword(ScriptCall& c)
{
    Request(1048).str(c.s(1)).send();
    return 0;
}

// The old name comes first, then the new one, and both must be non-empty. The list is left alone
// here; ApplyRenameReply handles the answer.
int ChangeName(ScriptCall& c)
{
    if (!c.need(Need::Budget))
        return 0;
    const KString oldName = c.s(1);
    const KString newName = c.s(2);
    if (oldName.Length() > 0 && newName.Length() > 0)
        Request(413).str(oldName).str(newName).send();
    return 0;
}

/// \name The figure's turning, on either screen

SelectCharState* InSelectionState(const ScriptCall& c)
{
    // InSelectionState and InCreationState are the template arguments of the turning calls below.
    // Each gives its own state type, and that type picks the matching FigureOf and TurnFlag
    // overloads.
    return InSelection(c) ? Selection() : nullptr;
}

CreateCharState* InCreationState(const ScriptCall& c)
{
    return c.need(Need::Create) ? dynamic_cast<CreateCharState*>(GetClientStateAt(CS_CreateChar)) : nullptr;
}

// Null while nobody is selected, so callers test it.
KUnit* FigureOf(SelectCharState& state)
{
    return state.Chosen();
}

KUnit* FigureOf(CreateCharState& state)
{
    return state.chosenModel;
}

// The flag of each turning way: true is the first, false the second.
bool& TurnFlag(SelectCharState& state, bool first)
{
    return first ? state.rotateLeft : state.rotateRight;
}

bool& TurnFlag(CreateCharState& state, bool first)
{
    return first ? state.turnLeft : state.turnRight;
}

// The const overloads serve GetURotWay, which holds its state as pointer to const.
bool TurnFlag(const SelectCharState& state, bool first)
{
    return first ? state.rotateLeft : state.rotateRight;
}

bool TurnFlag(const CreateCharState& state, bool first)
{
    return first ? state.turnLeft : state.turnRight;
}

// True turns one way (the first flag), false the other.
template <auto StateOf>
int SetURotBegin(ScriptCall& c)
{
    // Only raises the flag. In the selection, TurnChosen reads it each tick and keeps turning the
    // figure until SetURotEnd clears it.
    auto* state = StateOf(c);
    if (state)
        TurnFlag(*state, c.b(1)) = true;
    return 0;
}

// Clears just the flag of the given way, so the other one stays as it was, and then stops the
// figure if there is one.
template <auto StateOf>
int SetURotEnd(ScriptCall& c)
{
    auto* state = StateOf(c);
    if (!state)
        return 0;
    TurnFlag(*state, c.b(1)) = false;
    if (KUnit* figure = FigureOf(*state))
        figure->StopTurn();
    return 0;
}

// Answers true for the first way, false for the second, and no value at all when neither flag is
// set. With both set the first one wins.
template <auto StateOf>
int GetURotWay(ScriptCall& c)
{
    const auto* state = StateOf(c);
    if (!state)
        return 0;
    if (TurnFlag(*state, true))
        return c.ret(true);
    if (TurnFlag(*state, false))
        return c.ret(false);
    return 0;
}

/// \name Creation

// The looks of a new profession or sex start from the first hair and head.
void ChooseLooks(CreateCharState& state)
{
    // The order matters: the display id follows from profession and sex, the record from the id,
    // and ShowModels comes last so that it finds the new choice. Hair and head go back to 0
    // because the old indices need not exist in the new display.
    state.displayId = uint32_t(GetCharInfoDisplayId(state.profession, state.sex));
    state.chosenDisplay = FindUnitDispInfo(int32_t(state.displayId));
    state.hairId = 0;
    state.headId = 0;
    state.ShowModels();
}

// Profession 0 is refused and leaves the present choice standing.
int SetProId(ScriptCall& c)
{
    CreateCharState* state = InCreationState(c);
    const int32_t profession = c.i(1);
    if (!state || profession == 0)
        return 0;
    state->profession = uint8_t(profession);
    ChooseLooks(*state);
    return 0;
}

// Only 1 is male (the character table's sex).
int ChgSex(ScriptCall& c)
{
    CreateCharState* state = InCreationState(c);
    if (!state)
        return 0;
    state->sex = c.i(1) == 1 ? 1 : 0;
    ChooseLooks(*state);
    return 0;
}

// Answers profession name, sex, profession id, head and hair, in that order.
int GetCreationInfo(ScriptCall& c)
{
    const CreateCharState* state = InCreationState(c);
    if (!state)
        return 0;
    return c.ret(ProfessionName(state->profession), int32_t(state->sex), int32_t(state->profession),
                 int32_t(state->headId), int32_t(state->hairId));
}

int GetProNum(ScriptCall& c)
{
    return c.ret(CharInfoList.Count());
}

// Goes by position in the table, not by profession id; the id is the second value answered.
int GetProInfo(ScriptCall& c)
{
    const CharInfo* info = CharInfoList.at(c.i(1));
    return info ? c.ret(info->name, info->prof_id) : 0;
}

// The hair or head parts of the chosen display, by part index.
struct HairParts {
    // HairParts and HeadParts offer the same four members, so that ChgPart, GetPartIconNum and
    // GetPartIconName are each written once for both. A member added to one is needed in the other
    // as soon as a template uses it.
    static const auto& Of(const UnitDispInfo& display) { return display.hairParts; }
    static const KString& Icon(const HairPartInfo& part) { return part.hair_Icon; }
    static void Show(KUnit& figure, int32_t index) { figure.SetHairSection(index, false); }
    // A pointer to member: it tells ChgPart which field of the state holds the choice.
    static constexpr uint32_t CreateCharState::*chosen = &CreateCharState::hairId;
};
struct HeadParts {
    static const auto& Of(const UnitDispInfo& display) { return display.headParts; }
    static const KString& Icon(const HeadPartInfo& part) { return part.head_Icon; }
    static void Show(KUnit& figure, int32_t index) { figure.SetHeadSection(index, false); }
    static constexpr uint32_t CreateCharState::*chosen = &CreateCharState::headId;
};

// Accepts an index from 0 to one less than the number of parts. Without a chosen display there is
// nothing to check against, and the call does nothing.
template <class Parts>
int ChgPart(ScriptCall& c)
{
    CreateCharState* state = InCreationState(c);
    const int32_t index = c.i(1);
    if (!state || !state->chosenDisplay || index < 0 || index >= Parts::Of(*state->chosenDisplay).Count())
        return 0;
    // Stored even when no model is shown yet; the figure is changed only if there is one.
    state->*Parts::chosen = uint32_t(index);
    if (state->chosenModel)
        Parts::Show(*state->chosenModel, index);
    return 0;
}

template <class Parts>
int GetPartIconNum(ScriptCall& c)
{
    const CreateCharState* state = InCreationState(c);
    if (!state || !state->chosenDisplay)
        return 0;
    return c.ret(Parts::Of(*state->chosenDisplay).Count());
}

// A part index missing from the map answers an empty name (the map is not
// grown by the lookup).
template <class Parts>
int GetPartIconName(ScriptCall& c)
{
    const CreateCharState* state = InCreationState(c);
    const int32_t index = c.i(1);
    if (!state || !state->chosenDisplay || index < 0 || index >= Parts::Of(*state->chosenDisplay).Count())
        return 0;
    // The count alone does not prove that the part exists: with parts 0 and 2 the count is 2, and
    // index 1 passes the test above but finds nothing.
    const auto* part = Parts::Of(*state->chosenDisplay).Find(index);
    return c.ret(part ? Parts::Icon(*part) : KString());
}

// The state refuses an empty or over-long name.
int Create(ScriptCall& c)
{
    // The budget is asked for first, so a refused call leaves the name typed earlier untouched.
    if (!c.need(Need::Budget))
        return 0;
    if (CreateCharState* state = InCreationState(c)) {
        // The name must be in the state before sending, as SendCreateCharacter is not given it.
        state->newCharName = c.s(1);
        state->SendCreateCharacter();
    }
    return 0;
}

int SwitchToView(ScriptCall& c)
{
    if (CreateCharState* state = InCreationState(c))
        state->SwitchToView();
    return 0;
}

int ToSelState(ScriptCall& c)
{
    if (CreateCharState* state = InCreationState(c))
        state->ToSelectState();
    return 0;
}

// Answers modelPicked, or no value outside the creation state.
int IsSelState(ScriptCall& c)
{
    const CreateCharState* state = InCreationState(c);
    return state ? c.ret(state->modelPicked) : 0;
}

int SetUCamDistChg(ScriptCall& c)
{
    CreateCharState* state = InCreationState(c);
    if (!state)
        return 0;
    // Each call steps half a unit from the present distance, not from the last target, so calls
    // made before the camera has moved do not add up. The result is held between 1.5 and 5: from
    // 4.8 outward gives 5.3 and so 5, from 1.7 inward gives 1.2 and so 1.5.
    float target = state->cameraDistance + (c.b(1) ? 0.5f : -0.5f);
    target = target < 1.5f ? 1.5f : target > 5.0f ? 5.0f : target;
    state->targetCameraDistance = target;
    return 0;
}

/// \name The birthday

int ChgConstellation(ScriptCall& c)
{
    CreateCharState* state = InCreationState(c);
    if (!state)
        return 0;
    // Runs through 0 to 11 and wraps at both ends: forward from 10 comes 11 and then 0, backward
    // from 0 comes 11.
    uint8_t& value = state->constellation;
    if (c.b(1))
        value = value > 10 ? 0 : value + 1;
    else
        value = value == 0 ? 11 : value - 1;
    return c.ret(true);
}

int ChgMonth(ScriptCall& c)
{
    CreateCharState* state = InCreationState(c);
    if (!state)
        return 0;
    // Runs through 1 to 12 and wraps at both ends: after 12 comes 1, before 1 comes 12.
    uint8_t& month = state->birthMonth;
    if (c.b(1))
        month = month > 11 ? 1 : month + 1;
    else
        month = month < 2 ? 12 : month - 1;
    // A day that the new month does not have goes back to 1, not to the month's last day: day 31
    // in a month of 30 becomes 1. A month without a record resets the day as well.
    const MonthInfo* info = GetMonthInfo(month);
    if (!info || info->day < state->birthDay)
        state->birthDay = 1;
    return c.ret(true);
}

int ChgDay(ScriptCall& c)
{
    CreateCharState* state = InCreationState(c);
    if (!state)
        return 0;
    // The month's record gives the highest day. Without it there is no limit to wrap at, so the
    // day stays and the answer is false.
    const MonthInfo* info = GetMonthInfo(state->birthMonth);
    if (!info)
        return c.ret(false);
    uint8_t& day = state->birthDay;
    // In a month of 30, forward from 30 gives 1 and backward from 1 gives 30.
    if (c.b(1))
        day = day < info->day ? day + 1 : 1;
    else
        day = day < 2 ? info->day : day - 1;
    return c.ret(true);
}

// Sets the month directly and answers how many days it has, so that a list of days can be filled.
// A number outside 1 to 12 keeps the old month but still answers its days.
int ChgMonthList(ScriptCall& c)
{
    CreateCharState* state = InCreationState(c);
    if (!state)
        return 0;
    const int32_t month = c.i(1);
    if (month >= 1 && month <= 12)
        state->birthMonth = uint8_t(month);
    const MonthInfo* info = GetMonthInfo(state->birthMonth);
    if (!info) {
        // Without a record the day is reset and 29 is answered as the number of days.
        state->birthDay = 1;
        return c.ret(int32_t(29));
    }
    if (info->day < state->birthDay)
        state->birthDay = 1;
    return c.ret(int32_t(info->day));
}

// Answers the day that holds afterwards. A day outside the month is not taken, and the caller sees
// the old one returned.
int ChgDayList(ScriptCall& c)
{
    CreateCharState* state = InCreationState(c);
    if (!state)
        return 0;
    const MonthInfo* info = GetMonthInfo(state->birthMonth);
    const int32_t day = c.i(1);
    if (!info)
        state->birthDay = 1;
    else if (day >= 1 && day <= info->day)
        state->birthDay = uint8_t(day);
    return c.ret(int32_t(state->birthDay));
}

// Day and month count from 1 and the constellation from 0, which are the lowest values the calls
// above produce.
int ClearBirth(ScriptCall& c)
{
    if (CreateCharState* state = InCreationState(c)) {
        state->birthDay = 1;
        state->birthMonth = 1;
        state->constellation = 0;
    }
    return 0;
}

// The order is day, month, constellation.
int GetBirthInfo(ScriptCall& c)
{
    const CreateCharState* state = InCreationState(c);
    if (!state)
        return 0;
    return c.ret(int32_t(state->birthDay), int32_t(state->birthMonth), int32_t(state->constellation));
}

} // namespace

// Ties script names to the functions above. The turning calls appear under both prefixes with the
// same template, and the argument in angle brackets decides which state they act on. The array is
// static, so the rows outlive this call.
ScriptModule SelectCharScriptRows()
{
    static const ScriptRow rows[] = {
        { "SelectChar.getAuthState", Body<GetAuthState> },
        { "SelectChar.getMax", Body<GetMax> },
        { "SelectChar.getNum", Body<GetNum> },
        { "SelectChar.getInfo", Body<GetInfo> },
        { "SelectChar.sel", Body<Select> },
        { "SelectChar.login", Body<Login> },
        { "SelectChar.del", Body<Delete> },
        { "SelectChar.unDel", Body<Undelete> },
        { "SelectChar.toCrtState", Body<ToCreateState> },
        { "SelectChar.sendPW", Body<SendPassword> },
        { "SelectChar.changeName", Body<ChangeName> },
        { "SelectChar.setURotBegin", Body<SetURotBegin<InSelectionState>> },
        { "SelectChar.setURotEnd", Body<SetURotEnd<InSelectionState>> },
        { "SelectChar.getURotWay", Body<GetURotWay<InSelectionState>> },

        { "CreateChar.setProID", Body<SetProId> },
        { "CreateChar.chgSex", Body<ChgSex> },
        { "CreateChar.getInfo", Body<GetCreationInfo> },
        { "CreateChar.getProNum", Body<GetProNum> },
        { "CreateChar.getProInfo", Body<GetProInfo> },
        { "CreateChar.chgHair", Body<ChgPart<HairParts>> },
        { "CreateChar.chgHead", Body<ChgPart<HeadParts>> },
        { "CreateChar.getHairIconNum", Body<GetPartIconNum<HairParts>> },
        { "CreateChar.getHeadIconNum", Body<GetPartIconNum<HeadParts>> },
        { "CreateChar.getHairIconName", Body<GetPartIconName<HairParts>> },
        { "CreateChar.getHeadIconName", Body<GetPartIconName<HeadParts>> },
        { "CreateChar.create", Body<Create> },
        { "CreateChar.switchToView", Body<SwitchToView> },
        { "CreateChar.toSelState", Body<ToSelState> },
        { "CreateChar.isSelState", Body<IsSelState> },
        { "CreateChar.setURotBegin", Body<SetURotBegin<InCreationState>> },
        { "CreateChar.setURotEnd", Body<SetURotEnd<InCreationState>> },
        { "CreateChar.getURotWay", Body<GetURotWay<InCreationState>> },
        { "CreateChar.setUCamDistChg", Body<SetUCamDistChg> },
        { "CreateChar.chgConstellation", Body<ChgConstellation> },
        { "CreateChar.chgMonth", Body<ChgMonth> },
        { "CreateChar.chgDay", Body<ChgDay> },
        { "CreateChar.chgMonthList", Body<ChgMonthList> },
        { "CreateChar.chgDayList", Body<ChgDayList> },
        { "CreateChar.clearBirth", Body<ClearBirth> },
        { "CreateChar.getBirthInfo", Body<GetBirthInfo> },
    };
    return rows;
}
