// The game's command line, as the launcher or a person writes it: the input
// is the whole line. The engine is made once; the fields the reader fills
// are emptied after each input.

#include "FuzzSupport.h"
#include "KGameEngine.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<KGameEngine> engine = [] {
        PrepareFuzzing();
        return std::make_unique<KGameEngine>();
    }();
    engine->ParseCommandLine(InputText(data, size).c_str());
    for (KString* field : { &engine->worldServerName, &engine->loginServerName, &engine->_zoneWeb,
                            &engine->userName, &engine->password })
        field->Clear();
    return 0;
}
