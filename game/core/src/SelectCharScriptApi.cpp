// SelectChar: the account's characters as the selection screen shows them,
// choosing, deleting, restoring and renaming one, entering the world and
// turning the chosen figure. The data and the operations are the selection
// state's.
#include "EngineScriptApi.h"

#include "CharInfoTable.h"
#include "CharacterList.h"
#include "ClientStates.h"
#include "KGameEngine.h"
#include "KUnit.h"
#include "ScriptRows.h"

using namespace script_rows;

namespace {

// The most characters an account may have.
constexpr int32_t kGsiPlayerNumMax = 47;

// The selection state; null when the table holds another state there.
SelectCharState* Selection()
{
    return dynamic_cast<SelectCharState*>(GetClientStateAt(CS_SelectChar));
}

bool InSelection(const ScriptCall& c)
{
    return c.need(Need::Select) && Selection();
}

const CharacterEntry* EntryAt(int32_t index)
{
    return index >= 0 && index < CharacterList.Count() ? &CharacterList[index] : nullptr;
}

KString ProfessionName(int32_t professionId)
{
    for (const CharInfo* info : CharInfoList)
        if (info && info->prof_id == professionId)
            return info->name;
    return KString();
}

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
    if (EntryAt(index))
        Selection()->SelectCharacter(uint8_t(index));
    return 0;
}

// The selection's own "login" line sends the enter request.
int Login(ScriptCall& c)
{
    if (c.need(Need::Budget) && InSelection(c))
        Selection()->Exec("login");
    return 0;
}

int Delete(ScriptCall& c)
{
    if (!c.need(Need::Budget) || !InSelection(c))
        return 0;
    Request(713).str(ChosenCharacterName).send();
    Selection()->pendingDeleteName = ChosenCharacterName;
    return 0;
}

int Undelete(ScriptCall& c)
{
    if (c.need(Need::Budget) && InSelection(c))
        Request(490).str(ChosenCharacterName).send();
    return 0;
}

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

// True turns one way (the first flag), false the other.
int SetURotBegin(ScriptCall& c)
{
    if (!InSelection(c))
        return 0;
    (c.b(1) ? Selection()->rotateLeft : Selection()->rotateRight) = true;
    return 0;
}

int SetURotEnd(ScriptCall& c)
{
    if (!InSelection(c))
        return 0;
    SelectCharState& selection = *Selection();
    (c.b(1) ? selection.rotateLeft : selection.rotateRight) = false;
    if (KUnit* figure = selection.Chosen())
        figure->StopTurn();
    return 0;
}

int GetURotWay(ScriptCall& c)
{
    if (!InSelection(c))
        return 0;
    const SelectCharState& selection = *Selection();
    if (selection.rotateLeft)
        return c.ret(true);
    if (selection.rotateRight)
        return c.ret(false);
    return 0;
}

} // namespace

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
        { "SelectChar.setURotBegin", Body<SetURotBegin> },
        { "SelectChar.setURotEnd", Body<SetURotEnd> },
        { "SelectChar.getURotWay", Body<GetURotWay> },
    };
    return rows;
}
