// The depth look before the XML reader, held against the reader itself:
// over many documents made of the pieces that can hide a tag (quotes,
// character references, comments, CDATA, declarations, UTF-8 lead bytes,
// byte-order marks), the look never lets through a document that the reader
// would nest deeper than the limit, and never refuses one that the reader
// parses within it.

#include "PlatXmlDepth.h"
#include "XmlTreeDepth.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kLimit = 3;

const char* const kPieces[] = {
    "<a>", "</a>", "<b ", "x=\"", "\"", "'", "/>", ">", "<", "</", "<!--", "-->", "<![CDATA[", "]]>",
    "<?xml ", "encoding=\"UTF-8\"", "encoding='GBK'", "version=", "?>", "&#x", "&#", "x1;", "#5;", ";", "&amp;",
    "\xE0", "\xC3", "\xF0", "\xEF\xBB\xBF", " ", "\n", "t", "<!DOCTYPE ", "=", "_", "1", "<c x='1'>", "</c>",
};

// The text with its bytes outside printable ASCII as \xNN.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
    }
    return out;
}

std::string RandomDocument(std::mt19937& random)
{
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<int32_t> length(1, 40);
    std::string text;
    for (int32_t i = length(random); i > 0; --i)
        text += kPieces[piece(random)];
    return text;
}

} // namespace

TEST(XmlDepthAgainstReader, NeverLetsThroughADeeperTreeNorRefusesAGoodOne)
{
    const std::pair<plat::XmlEncoding, TiXmlEncoding> encodings[] = {
        { plat::XmlEncoding::Legacy, TIXML_ENCODING_LEGACY },
        { plat::XmlEncoding::Utf8, TIXML_ENCODING_UTF8 },
        { plat::XmlEncoding::Detect, TIXML_DEFAULT_ENCODING },
    };
    std::mt19937 random(184);
    for (int32_t round = 0; round < 20000; ++round) {
        std::string text = RandomDocument(random);
        for (const auto& [ours, theirs] : encodings) {
            bool within = plat::XmlDepthWithin(text, ours, kLimit);
            // The reader steps up to three bytes past a cut UTF-8 character
            // before it looks at the end: room for that, as zeros.
            std::string padded = text + std::string(4, '\0');
            TiXmlDocument document;
            document.Parse(padded.c_str(), nullptr, theirs);
            int32_t depth = XmlTreeDepth(document);
            if (within) {
                ASSERT_LE(depth, kLimit) << "let through: " << Escaped(text) << " (" << int32_t(ours) << ")";
            }
            if (!document.Error() && depth <= kLimit && text.find('\0') == std::string::npos) {
                ASSERT_TRUE(within) << "refused: " << Escaped(text) << " (" << int32_t(ours) << ")";
            }
        }
    }
}
