/*
 * Holds the camera and a table of one command per key. Init fills the table from the text file
 * that keyCmdTableName names, OnKey runs the entry of a pressed key, and Tick passes the camera's
 * place to the level streaming. Exec can move the camera or add its present pose to a flight's
 * path.
 */
#include "KController.h"

#include "KCineController.h"
#include "KEngine.h"
#include "KEnumNames.h"
#include "KExecHandler.h"
#include "KFileHelpers.h"
#include "KLevelOps.h"
#include "KParse.h"
#include "KTexture.h"

namespace {

void DeclareController(KStruct& type)
{
    KMemberList<KController>(type)
        .Add(&KController::camLocation, "camLocation")
        .Add(&KController::camRotation, "camRotation")
        .Add(&KController::keyCmdTableName, "keyCmdTableName")
        .Add(&KController::cursor, "cursor");
}

} // namespace

K_IMPLEMENT_CLASS(KController, "Zenthor", DeclareController)

bool KController::Init()
{
    KString text;
    // A table that can't be read is no failure: the controller starts without adding key commands.
    if (!ReadTextFile(keyCmdTableName.Text(), text))
        return true;
    KArray<KString> lines;
    SplitTextLines(text.Text(), lines, true);
    for (const KString& line : lines) {
        KString name, command;
        SplitKeyValue(line, name, command);
        int32_t key = IK_Names.IndexOf(name);
        // Unknown key names and those beyond the table are skipped. When a key appears twice, the
        // later line wins.
        if (key < 0 || key >= kKeyCommandCount)
            continue;
        keyCommands[key] = command;
    }
    return true;
}

void KController::GetCameraView(KVector& location, KRotator& rotation)
{
    location = camLocation;
    rotation = camRotation;
}

void KController::OnKey(int32_t key, int32_t action)
{
    if (action != 1 || key < 0 || key >= kKeyCommandCount || keyCommands[key].IsEmpty())
        return;
    (void)RunCommand(keyCommands[key].Text());
}

void KController::Tick(float)
{
    if (TheEngine)
        UpdateLevelStreaming(TheEngine->level, camLocation, false);
}

bool KController::Exec(const char* command)
{
    const char* cursor = command;
    if (ParseKeyword(&cursor, "setCamLoc")) {
        float x, y, z;
        // The numbers go into locals first, so a missing third one leaves the camera where it was.
        if (ParseFloat(&cursor, x) && ParseFloat(&cursor, y) && ParseFloat(&cursor, z))
            camLocation = KVector { x, y, z };
        return true;
    }
    if (ParseKeyword(&cursor, "cineLoc")) {
        KObject* object = nullptr;
        ParseObject(&cursor, object);
        if (KCineController* flight = Cast<KCineController>(object))
            flight->AppendPathNode(camLocation, camRotation);
        return true;
    }
    return KEngineSystem::Exec(command);
}
