// The small line readers, one part of the input each: a command file run
// with "run" and three arguments (its lines substituted and run, a line
// that runs the file again among them), a controller's key-command table
// (read, then every bound key pressed), "keptStaticMeshes.txt" through
// "uselessres", "clearUselessRes.txt" through "rechkres", and a
// "Content-Range" value as a resumed download reads it.

#include "FuzzSupport.h"
#include "KController.h"
#include "KEngineClasses.h"
#include "KExecHandler.h"
#include "KResourceTools.h"
#include "LauncherUpdate.h"
#include "MemoryFiles.h"

#include <memory>
#include <string>
#include <vector>

namespace {

void Put(const char* path, const std::string& text)
{
    FuzzFiles().Put(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing(RegisterEngineClasses);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    std::vector<std::string> parts = InputParts(data, size);
    parts.resize(5);

    Put("commands.txt", parts[0]);
    (void)RunCommand("run commands.txt first 2 %0");

    Put("keys.txt", parts[1]);
    {
        auto controller = std::make_unique<KController>();
        controller->keyCmdTableName = "keys.txt";
        (void)controller->Init();
        for (int32_t key = 0; key < kKeyCommandCount; ++key) {
            if (!controller->keyCommands[key].IsEmpty())
                controller->OnKey(key, 1);
        }
    }

    Put("keptStaticMeshes.txt", parts[2]);
    (void)RunResourceTool("uselessres");
    Put("clearUselessRes.txt", parts[3]);
    (void)RunResourceTool("rechkres");

    const int64_t start = ContentRangeStart(parts[4]);
    if (start != -1 && parts[4].rfind("bytes ", 0) != 0)
        abort();
    ForgetFuzzState();
    return 0;
}
