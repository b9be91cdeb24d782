/*
 * Hands text to TinyXML in a buffer with zero bytes after it, and reports whether the document
 * came out without an error. Text with a depth limit is first measured by XmlDepthWithin, and
 * TinyXML sees it only if it passes.
 */
#include "PlatXmlText.h"

#include <tinyxml.h>

#include <cstring>

namespace plat {

namespace {

TiXmlEncoding ReaderEncoding(XmlEncoding encoding)
{
    switch (encoding) {
    case XmlEncoding::Legacy: return TIXML_ENCODING_LEGACY;
    case XmlEncoding::Utf8: return TIXML_ENCODING_UTF8;
    case XmlEncoding::Detect: break;
    }
    return TIXML_DEFAULT_ENCODING;
}

} // namespace

std::string PaddedXmlText(std::string_view text)
{
    // The text ends at its first 0 byte. Empty text may carry a null data pointer, so strnlen is
    // not called on it.
    std::string padded(text.empty() ? text : text.substr(0, strnlen(text.data(), text.size())));
    padded.append(kXmlPadding, '\0');
    return padded;
}

bool ParsePaddedXml(TiXmlDocument& document, const char* padded, XmlEncoding encoding)
{
    document.Parse(padded, nullptr, ReaderEncoding(encoding));
    return !document.Error();
}

bool ParseXmlText(TiXmlDocument& document, std::string_view text, XmlEncoding encoding)
{
    std::string padded = PaddedXmlText(text);
    return ParsePaddedXml(document, padded.c_str(), encoding);
}

bool ParseOutsideXml(TiXmlDocument& document, std::string_view text, XmlEncoding encoding, int32_t limit)
{
    return XmlDepthWithin(text, encoding, limit) && ParseXmlText(document, text, encoding);
}

} // namespace plat
