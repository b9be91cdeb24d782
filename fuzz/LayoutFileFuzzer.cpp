// Interface layout files: the input is read as a layout file, as an
// interface list (which may name itself as a layout) and by the add-on
// check's file collection; then the interface is unloaded. Scripts the input
// carries run under an instruction budget, so a loop in one ends as a script
// error.

#include "AddonWarden.h"
#include "FrameClasses.h"
#include "FuzzSupport.h"
#include "InterfaceLoader.h"
#include "KGUIFrame.h"
#include "MemoryFiles.h"
#include "ScriptHost.h"

#include <lua.hpp>

namespace {

void StopLongScripts(lua_State* state, lua_Debug*)
{
    luaL_error(state, "instruction budget spent");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing();
    RegisterUiClasses();
    FinishClassRegistry();
    InterfaceFromArchive = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFiles().Put("layout.xml", data, size);
    OpenScriptState();
    lua_sethook(ScriptState, StopLongScripts, LUA_MASKCOUNT, 100000);

    LoadFrameFile("layout.xml");
    UnloadInterface();
    LoadInterfaceFile("layout.xml", false);
    UnloadInterface();

    CAddonWarden warden;
    CurrentAddonWarden = &warden;
    CollectAddonLayoutFile("layout.xml");
    CurrentAddonWarden = nullptr;

    CloseScriptState();
    FreeFrameMap();
    ForgetFuzzState();
    return 0;
}
