#pragma once
// A look at an XML document from outside before the XML reader (TinyXML)
// builds it: that reader recurses once per nested element while parsing and
// again while freeing, so a document nested thousands deep overflows the
// stack. The look walks the bytes with a counter instead of recursion.
//
// It steps over text the way the reader does (UTF-8 sequences whole in UTF-8
// mode, character references whole, quoted attribute values, comments,
// CDATA, declarations and the encoding they name), so no construct hides a
// tag from the count. Where the reader fails the look mostly refuses too;
// where the reader stops quietly (text after the root element, a declaration
// it cannot finish) the look stops and lets the document through. In UTF-8
// mode a character that runs past the end of the text is refused, as the
// reader would read beyond its buffer there. fuzz/XmlDepthFuzzer.cpp holds
// the look against the reader.

#include <cstdint>
#include <string_view>

namespace plat {

// How the reader is asked to step over text: the encoding passed to it.
// Detect is TinyXML's default: single bytes until a byte-order mark or the
// first declaration's encoding says UTF-8.
enum class XmlEncoding : uint8_t { Legacy, Utf8, Detect };

// Deeper than any document the programs read (the deepest has four levels).
constexpr int32_t kXmlDepthLimit = 64;

// True when the reader may be given the text: its elements, empty ones
// included, nest at most limit deep. The text ends at its first 0 byte, as the reader's does.
[[nodiscard]] bool XmlDepthWithin(std::string_view text, XmlEncoding encoding, int32_t limit = kXmlDepthLimit);

} // namespace plat
