// The depth look before the XML reader, held against the reader on every
// input: the look never lets through a document the reader nests deeper than
// the limit, nor refuses one the reader parses within it. A small limit
// makes deep documents easy to reach.

#include "GuardedBytes.h"
#include "PlatXmlDepth.h"
#include "PlatXmlText.h"
#include "XmlTreeDepth.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kLimit = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the encoding the reader is given.
    if (size == 0)
        return 0;
    const std::pair<plat::XmlEncoding, TiXmlEncoding> encodings[] = {
        { plat::XmlEncoding::Legacy, TIXML_ENCODING_LEGACY },
        { plat::XmlEncoding::Utf8, TIXML_ENCODING_UTF8 },
        { plat::XmlEncoding::Detect, TIXML_DEFAULT_ENCODING },
    };
    auto [ours, theirs] = encodings[data[0] % 3];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    bool within = plat::XmlDepthWithin(text, ours, kLimit);
    if (!within && text.size() > 4096)
        return 0;   // the reader could recurse too deep to check it
    // The bytes the programs give the reader, against an unreadable page:
    // the reader is not instrumented, so only the page shows it reading past them.
    GuardedBytes padded(plat::PaddedXmlText(text));
    TiXmlDocument document;
    document.Parse(padded.Data(), nullptr, theirs);
    int32_t depth = XmlTreeDepth(document);
    if (within && depth > kLimit)
        std::abort();
    if (!within && !document.Error() && depth <= kLimit && text.find('\0') == std::string::npos)
        std::abort();
    return 0;
}
