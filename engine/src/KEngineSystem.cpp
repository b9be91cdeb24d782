/*
 * Registers four classes under "Zenthor" and turns text commands into lifecycle calls on a system
 * object. Exec reads a verb and a class name, then dispatches to Init, Exit or Tick.
 */
#include "KEngineSystem.h"

#include "KAudioDevice.h"
#include "KClass.h"
#include "KParse.h"
#include "KRenderDevice.h"

namespace {

void DeclareRenderDevice(KStruct& type)
{
    KMemberList<KRenderDevice>(type).Add(&KRenderDevice::isRDevPause, "isRDevPause");
}

} // namespace

K_IMPLEMENT_CLASS(KEngineSystem, "Zenthor", nullptr)
K_IMPLEMENT_CLASS(KDevice, "Zenthor", nullptr)
K_IMPLEMENT_CLASS(KRenderDevice, "Zenthor", DeclareRenderDevice)
K_IMPLEMENT_CLASS(KAudioDevice, "Zenthor", nullptr)

bool KEngineSystem::Exec(const char* command)
{
    const char* cursor = command;
    KString verb, className;
    if (!ParseToken(&cursor, verb) || !ParseToken(&cursor, className))
        return false;
    // Only the system's own class, exactly: "init KClient" reaches the client alone.
    if (StrCompare(className.Text(), GetClass()->name.Text()) != 0)
        return false;
    if (verb == "init") {
        // True means the command was handled; whatever Init returns is not looked at.
        Init();
        return true;
    }
    if (verb == "shut") {
        Exit();
        return true;
    }
    if (verb == "tick") {
        // Preset so that the step is 0 when ParseFloat stores nothing.
        float dt = 0;
        ParseFloat(&cursor, dt);
        Tick(dt);
        return true;
    }
    return false;
}
