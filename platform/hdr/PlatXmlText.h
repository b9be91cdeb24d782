#pragma once
// Outside XML text (files, servers, other players) handed to the XML reader
// (TinyXML). In UTF-8 mode, and in its default mode once a byte-order mark or
// a declaration says UTF-8, the reader takes a lead byte's whole sequence
// before it looks for the end: a lead byte just before the terminating zero
// makes it step over the zero and read on. So the reader is given the text
// with zeros behind it, as many as the longest sequence: the furthest it can
// step lands on a zero, where it stops.

#include "PlatXmlDepth.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TiXmlDocument;

namespace plat {

constexpr size_t kXmlPadding = 4;

// The text up to its first zero byte, then kXmlPadding zeros.
[[nodiscard]] std::string PaddedXmlText(std::string_view text);

// Parses text made by PaddedXmlText, wherever it lies; false on a parse error.
bool ParsePaddedXml(TiXmlDocument& document, const char* padded, XmlEncoding encoding);

// Parses the text from a padded copy; false on a parse error.
bool ParseXmlText(TiXmlDocument& document, std::string_view text, XmlEncoding encoding);

// The depth look first (PlatXmlDepth.h), then ParseXmlText: false when the
// text nests deeper than limit or does not parse.
bool ParseOutsideXml(TiXmlDocument& document, std::string_view text, XmlEncoding encoding,
                     int32_t limit = kXmlDepthLimit);

} // namespace plat
