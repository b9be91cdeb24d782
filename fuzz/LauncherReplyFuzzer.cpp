// The launcher's answers from its servers: the input is read as the zone
// list file, as the header block of an HTTP reply (the session cookie) and,
// when it is XML, as the login result. An answer that is no XML would open
// the message window, which is the window's business, not the reader's.
// The text is also parsed in each mode the two readers use, from the bytes
// they give the XML reader laid against an unreadable page: the XML reader
// is not instrumented, so only the page shows it reading past them.

#include "FuzzSupport.h"
#include "GuardedBytes.h"
#include "LauncherContext.h"
#include "LoginProtocol.h"
#include "PlatXmlText.h"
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

    GuardedBytes padded(plat::PaddedXmlText(text));
    TiXmlDocument zoneList;
    (void)plat::ParsePaddedXml(zoneList, padded.Data(), kZoneListEncoding);
    TiXmlDocument document;
    if (plat::ParsePaddedXml(document, padded.Data(), kLoginReplyEncoding) && document.RootElement()) {
        (void)ReadLoginResult(text, true);
        (void)ReadLoginResult(text, false);
    }
    SetLauncherContext(nullptr);
    return 0;
}
