#include "KController.h"

#include "KEnumNames.h"
#include "KExecHandler.h"
#include "KFileHelpers.h"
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
    if (!ReadTextFile(keyCmdTableName.Text(), text))
        return true;
    KArray<KString> lines;
    SplitTextLines(text.Text(), lines, true);
    for (const KString& line : lines) {
        KString name, command;
        SplitKeyValue(line, name, command);
        int32_t key = IK_Names.IndexOf(name);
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
