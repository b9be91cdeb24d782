/*
 * Runs one typed console line. The current client state is offered the line first, then a chain of
 * keyword tests, and a line nobody claimed ends at KController::Exec. The keyword tests and the
 * argument parsers share one cursor, so each branch reads its arguments in the order they were
 * typed. The camera and portrait commands write straight into the display record that the lookup
 * returned.
 */
#include "KGameEngine.h"

#include "ClientState.h"
#include "GameSeams.h"
#include "InGameState.h"
#include "KFileHelpers.h"
#include "KParse.h"
#include "ScriptHost.h"
#include "UnitDispTable.h"
#include "XmlMessage.h"

namespace {

// The display record of the next token; null when the token is missing or
// names no record.
UnitDispInfo* ParseDisplayRecord(const char** cursor)
{
    // The number is parsed before the lookup, so a missing id gives null and never looks up record
    // 0.
    int32_t displayId = 0;
    return ParseInt(cursor, displayId) ? FindUnitDispInfo(displayId) : nullptr;
}

// Script errors of console lines are dropped: the script host reports them.
void RunConsoleScript(const char* text)
{
    KString error;
    CompileScriptChunk(text, error, nullptr, nullptr);
}

} // namespace

// Every word counts as handled once matched, even when its arguments are
// missing, so that a half-typed line never reaches the controller.
bool KGameEngine::Exec(const char* command)
{
    ClientState* state = GetCurrentClientState();
    if (state && state->Exec(command))
        return true;

    // The cursor is a separate pointer, so command still holds the whole line for the controller
    // at the end.
    const char* cursor = command;
    int32_t number = 0;
    if (ParseKeyword(&cursor, "reloadDisp")) {
        ReloadUnitDispIdTable(GetTablePath("unitDispIdTable").Text());
        return true;
    }
    if (ParseKeyword(&cursor, "clientState")) {
        if (ParseInt(&cursor, number))
            SetClientState(number, true);
        return true;
    }
    if (ParseKeyword(&cursor, "unitCamLoc")) {
        if (UnitDispInfo* display = ParseDisplayRecord(&cursor)) {
            // The three values gather in a local and are copied only when all have parsed:
            // "unitCamLoc 12 1.5 2" leaves the record as it was.
            KVector at {};
            if (ParseFloat(&cursor, at.x) && ParseFloat(&cursor, at.y) && ParseFloat(&cursor, at.z))
                display->cameraLoc = at;
        }
        return true;
    }
    if (ParseKeyword(&cursor, "unitCamRot")) {
        if (UnitDispInfo* display = ParseDisplayRecord(&cursor)) {
            // Pitch and yaw are stored together or not at all; no other part of the rotation is
            // touched.
            int32_t pitch = 0;
            int32_t yaw = 0;
            if (ParseInt(&cursor, pitch) && ParseInt(&cursor, yaw)) {
                display->cameraRot.pitch = pitch;
                display->cameraRot.yaw = yaw;
            }
        }
        return true;
    }
    if (ParseKeyword(&cursor, "unitPortraitScale")) {
        if (UnitDispInfo* display = ParseDisplayRecord(&cursor)) {
            float scale = 0;
            if (ParseFloat(&cursor, scale))
                display->portraitScale = scale;
        }
        return true;
    }
    if (ParseKeyword(&cursor, "scriptFile")) {
        KString path;
        KString text;
        if (ParseToken(&cursor, path) && ReadTextFile(path.Text(), text))
            RunConsoleScript(text.Text());
        return true;
    }
    if (ParseKeyword(&cursor, "script")) {
        // The rest of the line goes to the script compiler unparsed, so blanks and quotes inside
        // it survive.
        RunConsoleScript(cursor);
        return true;
    }
    if (ParseKeyword(&cursor, "loadUI")) {
        // A copy, so that the text passed in stays valid even if LoadUi assigns uiFileName anew.
        const KString current = uiFileName;
        LoadUi(current.Text());
        return true;
    }
    if (ParseKeyword(&cursor, "PlayCE") || ParseKeyword(&cursor, "PlayCT"))
        return true;
    if (ParseKeyword(&cursor, "loadUDI")) {
        FreeUnitDispIdTable();
        LoadUnitDispIdTable(GetTablePath("unitDispIdTable").Text());
        VisitUnitDispInfos();
        return true;
    }
    if (ParseKeyword(&cursor, "msg")) {
        KString fileName;
        if (ParseToken(&cursor, fileName))
            InjectXmlMessage(fileName.Text());
        return true;
    }
    if (ParseKeyword(&cursor, "test_action")) {
        if (ParseInt(&cursor, number))
            GetInGameState().SetTestActionPath(number);
        return true;
    }
    if (ParseKeyword(&cursor, "add_node")) {
        if (ParseInt(&cursor, number))
            GetInGameState().SetAddNodeValue(number);
        return true;
    }
    if (ParseKeyword(&cursor, "showCFrameName")) {
        // Only 1 turns the names on; another number turns them off, and a missing one leaves the
        // setting alone.
        if (ParseInt(&cursor, number))
            showFrameName = number == 1;
        return true;
    }
    return KController::Exec(command);
}
