// Link actions: a click on a rich-text element calls a listed script
// function with the words of its action as typed arguments. The action text
// comes from markup other players write, so none of it runs as script code.
#include "TTextElement.h"

#include "KParse.h"
#include "ScriptHost.h"

#include <cstring>

KArray<KString> LinkActionList;

namespace {

bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsName(const KString& word)
{
    const char* text = word.Text();
    if (!IsNameStart(text[0]))
        return false;
    for (const char* p = text + 1; *p; ++p)
        if (!IsNameStart(*p) && !(*p >= '0' && *p <= '9'))
            return false;
    return true;
}

// Pushes the word as the argument it stands for.
void PushActionWord(const KString& word)
{
    const char* text = word.Text();
    const int32_t n = word.Length();
    if (n >= 2 && (text[0] == '\'' || text[0] == '"') && text[n - 1] == text[0]) {
        lua_pushlstring(ScriptState, text + 1, size_t(n - 2));
    } else if (word == "true" || word == "false") {
        lua_pushboolean(ScriptState, word == "true");
    } else if (word == "nil") {
        lua_pushnil(ScriptState);
    } else if (IsName(word)) {
        ScriptPushGlobal(text);
    } else {
        // The script language's own reading of a number; any other word
        // stays a text.
        lua_pushlstring(ScriptState, text, size_t(n));
        if (lua_isnumber(ScriptState, -1)) {
            const lua_Number number = lua_tonumber(ScriptState, -1);
            lua_pop(ScriptState, 1);
            lua_pushnumber(ScriptState, number);
        }
    }
}

} // namespace

bool AddLinkAction(const KString& name)
{
    if (LinkActionList.IndexOf(name) >= 0)
        return false;
    LinkActionList.Push(name);
    return true;
}

bool RunLinkAction(const char* action)
{
    if (!ScriptState || !action)
        return false;
    const char* cursor = action;
    KString name;
    if (!ParseToken(&cursor, name) || LinkActionList.IndexOf(name) < 0)
        return false;
    ScriptPushGlobal(name.Text());
    int32_t count = 0;
    // A long action must not run past the script stack.
    for (KString word; ParseToken(&cursor, word) && lua_checkstack(ScriptState, 2); ++count)
        PushActionWord(word);
    KString error;
    CallScript(error, count);
    return true;
}

void TTextElement::RunAction() const
{
    if (!action.IsEmpty())
        RunLinkAction(action.Text());
}
