// The launcher's answers from its servers: the input is read as the zone
// list file, as the header block of an HTTP reply (the session cookie) and,
// when it is XML, as the login result. An answer that is no XML would open
// the message window, which is the window's business, not the reader's.

#include "FuzzSupport.h"
#include "LauncherContext.h"
#include "LoginProtocol.h"
#include "ZoneList.h"

#include <tinyxml.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InFuzzFolder folder;
    std::string text(reinterpret_cast<const char*>(data), size);
    auto context = std::make_unique<LauncherContext>();
    SetLauncherContext(context.get());

    std::ofstream(kZoneListFile, std::ios::binary).write(text.data(), std::streamsize(text.size()));
    (void)ReadZoneList(*context, kZoneListFile);

    (void)CookieValue(text);

    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (!document.Error() && document.RootElement()) {
        (void)ReadLoginResult(text, true);
        (void)ReadLoginResult(text, false);
    }
    SetLauncherContext(nullptr);
    return 0;
}
