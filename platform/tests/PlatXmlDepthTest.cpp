/*
 * Tests plat::XmlDepthWithin, which tells whether the elements of an XML text nest no deeper than
 * a limit. The first two tests build long inputs, with Nested or a loop, and use the default
 * limit. The last one runs a table of short texts against a limit of 2, so that a single tag
 * wrongly counted or wrongly missed changes the answer. The encoding is an input too, because it
 * decides whether a byte takes the bytes after it along.
 */
#include "PlatXmlDepth.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes all the start tags first and then all the end tags, so a depth of 3 has three elements
// open at once in the middle. An empty close leaves them open at the end of the text.
std::string Nested(int32_t depth, const std::string& open = "<a>", const std::string& close = "</a>")
{
    std::string text;
    for (int32_t i = 0; i < depth; ++i)
        text += open;
    for (int32_t i = 0; i < depth; ++i)
        text += close;
    return text;
}

} // namespace

TEST(PlatXmlDepth, CountsElementsNotSiblings)
{
    // The limit itself still passes and one level more does not, which pins the comparison to its
    // exact edge.
    EXPECT_TRUE(plat::XmlDepthWithin(Nested(plat::kXmlDepthLimit), plat::XmlEncoding::Legacy));
    EXPECT_FALSE(plat::XmlDepthWithin(Nested(plat::kXmlDepthLimit + 1), plat::XmlEncoding::Legacy));
    // 20001 elements but only two levels. A count that did not go down after an empty element or
    // an end tag would climb with every round.
    std::string wide = "<Worlds>";
    for (int32_t i = 0; i < 10000; ++i)
        wide += "<w name=\"x\"/><v></v>";
    EXPECT_TRUE(plat::XmlDepthWithin(wide + "</Worlds>", plat::XmlEncoding::Legacy));
}

// Tens of thousands deep, as a hostile server sends it: refused at once,
// without the scan itself recursing.
TEST(PlatXmlDepth, RefusesAHugeNesting)
{
    // With no end tags in the text, the answer must come from the start tags alone.
    for (plat::XmlEncoding encoding : { plat::XmlEncoding::Legacy, plat::XmlEncoding::Utf8, plat::XmlEncoding::Detect })
        EXPECT_FALSE(plat::XmlDepthWithin(Nested(60000, "<x a='1'>", ""), encoding));
}

struct DepthCase {
    const char* what;
    // Carries its own length, since the last case holds a 0 byte as the seventh of its 13 bytes.
    std::string text;
    plat::XmlEncoding encoding;
    // False does not only mean too deep: text that stops inside a tag or inside a multi-byte UTF-8
    // character is refused as well, even with two levels open.
    bool within; // with a limit of 2
};

// Each case hides or shows a third level to the count the way the XML reader
// reads it: what the reader sees as a tag must be counted, and what it takes
// as text must not be.
TEST(PlatXmlDepth, ReadsMarkupAsTheReaderDoes)
{
    using plat::XmlEncoding;
    // In the UTF-8 cases the byte E0 starts a sequence of three, so it takes the first two bytes
    // of the end tag after it. The b element then stays open and c becomes the third level. Read
    // as single bytes, the end tag counts and the next b is at level 2 again.
    const DepthCase cases[] = {
        { "plain", "<a><b/></a><a><b></b></a>", XmlEncoding::Legacy, true },
        { "third level", "<a><b><c></c></b></a>", XmlEncoding::Legacy, false },
        { "an empty element is a level too", "<a><b><c/></b></a>", XmlEncoding::Legacy, false },
        { "end tag with blanks", "<a><b></b ></a ><a><b/></a>", XmlEncoding::Legacy, true },
        { "quoted '>' and '/>'", "<a x=\"/>\"><b y='>'/></a>", XmlEncoding::Legacy, true },
        { "quoted end tag", "<a x=\"</a>\"><b><c>t</c></b></a>", XmlEncoding::Legacy, false },
        { "comment", "<a><!-- <b><c> --><b/></a>", XmlEncoding::Legacy, true },
        { "comment hides no end tag", "<a><!-- </a> --><b><c></c></b></a>", XmlEncoding::Legacy, false },
        { "CDATA", "<a><![CDATA[<b><c><d>]]><b/></a>", XmlEncoding::Legacy, true },
        { "doctype", "<!DOCTYPE x><a><b/></a>", XmlEncoding::Legacy, true },
        { "text after the root", "<a/> trailing <b><c><d>", XmlEncoding::Legacy, true },
        { "second root", "<a><b/></a><a><b><c>", XmlEncoding::Legacy, false },
        { "hex reference swallows an end tag", "<a><b>&#x</b>x1;<c></c></b></a>", XmlEncoding::Legacy, false },
        { "decimal reference swallows an end tag", "<a><b>&#</b>#5;<c></c></b></a>", XmlEncoding::Legacy, false },
        { "reference in a value swallows the quote", "<a><b v=\"&#x\"/>x1;\"><c></c></b></a>", XmlEncoding::Legacy,
          false },
        { "declaration value holds an end tag", "<a><?xml version=\"x></a>\"?><b><c></c></b></a>", XmlEncoding::Legacy,
          false },
        { "UTF-8 sequence swallows an end tag", "<a><b>\xE0</b><c></c></b></a>", XmlEncoding::Utf8, false },
        { "single bytes keep it", "<a><b>\xE0</b><b></b></a>", XmlEncoding::Legacy, true },
        { "UTF-8 sequence past the end", "<a><b>t\xE0", XmlEncoding::Utf8, false },
        { "detect: UTF-8 declared", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a><b>\xE0</b><c></c></b></a>",
          XmlEncoding::Detect, false },
        { "detect: GBK declared", "<?xml version=\"1.0\" encoding=\"GBK\"?><a><b>\xE0</b><b></b></a>",
          XmlEncoding::Detect, true },
        { "detect: byte-order mark", "\xEF\xBB\xBF<a><b>\xE0</b><c></c></b></a>", XmlEncoding::Detect, false },
        { "detect: nothing said", "<a><b>\xE0</b><b></b></a>", XmlEncoding::Detect, true },
        { "detect: UTF-8 spelled with references",
          "<?xml encoding=\"&#85;tf-8\"?><a><b>\xE0</b><c></c></b></a>", XmlEncoding::Detect, false },
        { "detect: bare name, references kept", "<?xml encoding=&#85;tf-8?><a><b>\xE0</b><b></b></a>",
          XmlEncoding::Detect, true },
        { "unfinished declaration ends the reading", "<a><?xml version=\"1<b><c><d>", XmlEncoding::Legacy, true },
        { "byte-order marks between nodes", "<a/>\xEF\xBB\xBF<a><b><c></c></b></a>", XmlEncoding::Utf8, false },
        { "unfinished tag", "<a><b x=\"1", XmlEncoding::Legacy, false },
        { "stray quote in a bare value", "<a x=1\"><b/></a>", XmlEncoding::Legacy, false },
        { "empty", "", XmlEncoding::Detect, true },
        { "ends at the first 0 byte", std::string("<a><b>\0<c><d>", 13), XmlEncoding::Legacy, true },
    };
    for (const DepthCase& c : cases)
        EXPECT_EQ(plat::XmlDepthWithin(c.text, c.encoding, 2), c.within) << c.what;
}
