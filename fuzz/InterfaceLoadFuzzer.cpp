// The interface as the loader meets it at start-up: the input is the
// deciphered script archive (ScriptArchive.h), whose first record is the
// interface list. The loader reads the list and the layouts it names from
// the archive; in the play state it also meets the add-ons the list names,
// whose add-on lists, files and digest file ("interface\Encrypted.dat") it
// reads from disk, so every record is also put there as a file. Scripts the
// layouts carry run under an instruction budget.

#include "AddonWarden.h"
#include "FrameClasses.h"
#include "FuzzSupport.h"
#include "InterfaceLoader.h"
#include "InterfaceUpdate.h"
#include "KGUIFrame.h"
#include "MemoryFiles.h"
#include "ScriptArchive.h"
#include "ScriptHost.h"

#include <lua.hpp>

namespace {

void StopLongScripts(lua_State* state, lua_Debug*)
{
    luaL_error(state, "instruction budget spent");
}

class PlayStateHost : public InterfaceHost {
public:
    bool InPlayState() const override { return true; }
};

PlayStateHost gHost;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing();
    RegisterUiClasses();
    FinishClassRegistry();
    InstallInterfaceHost(&gHost);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    ScriptArchive.Empty();
    ParseScriptArchive(data, int32_t(size), ScriptArchive);
    if (!ScriptArchive.IsEmpty()) {
        for (const ScriptArchiveEntry& entry : ScriptArchive)
            FuzzFiles().Put(entry.name.Text(), entry.bytes.Data(), size_t(entry.length));
        OpenScriptState();
        lua_sethook(ScriptState, StopLongScripts, LUA_MASKCOUNT, 100000);
        InterfaceFromArchive = true;
        LoadInterfaceFile(ScriptArchive[0].name.Text(), false);
        UnloadInterface();
        InterfaceFromArchive = false;
        CloseScriptState();
        FreeFrameMap();
    }
    ScriptArchive.Empty();
    ForgetFuzzState();
    return 0;
}
