#include "KController.h"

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
