/*
 * Walks small XML files with LoadXml and checks which elements reach the callback and in what
 * order. The callback steers the walk: returning false refuses the element and ends it, and the
 * result counts the accepted elements alone. Attributes come back as optionals, which keeps an
 * absent one apart from an empty one.
 */
#include "TableXml.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Element {
    std::string name;
    std::optional<int32_t> id;
    std::optional<KString> label;
};

// Stores each element before judging it by its id, so a refused element is the last one returned
// although accepted leaves it out.
std::vector<Element> Walk(const std::string& path, XmlSiblings siblings, int32_t* accepted = nullptr)
{
    std::vector<Element> seen;
    int32_t count = LoadXml(path.c_str(), "Table", "Row", siblings, [&](const TiXmlElement& element) {
        seen.push_back({ element.Value(), AttrInt(element, "id"), AttrText(element, "label") });
        return seen.back().id.has_value();
    });
    if (accepted)
        *accepted = count;
    return seen;
}

// The Row without an id is the one refused; the Row with id 5 behind it must never be seen.
const char kDocument[] = "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n"
                         "<Table><Skip id=\"0\"/><Row id=\"1\" label=\"\xC4\xE3\"/><Other id=\"2\"/>"
                         "<Row id=\" 3x\" label=\"\"/><Row label=\"bad\"/><Row id=\"5\"/></Table>";

TEST(TableXml, SameNameSiblingsStopAtARefusedElement)
{
    TempFolder folder;
    folder.Write("t.xml", kDocument);
    int32_t accepted = 0;
    std::vector<Element> seen = Walk(folder.Path("t.xml"), XmlSiblings::SameName, &accepted);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(accepted, 2);
    EXPECT_EQ(seen[0].id, 1);
    EXPECT_STREQ(seen[0].label->Text(), "\xC4\xE3");
    // Read from " 3x": the leading space and the trailing letter do no harm.
    EXPECT_EQ(seen[1].id, 3);
    ASSERT_TRUE(seen[1].label.has_value());          // present but empty
    EXPECT_STREQ(seen[1].label->Text(), "");
    EXPECT_FALSE(seen[2].id.has_value());            // absent: the walk stops here
}

TEST(TableXml, AnyNameSiblingsFollowTheFirstNamedChild)
{
    TempFolder folder;
    folder.Write("t.xml", kDocument);
    std::vector<Element> seen = Walk(folder.Path("t.xml"), XmlSiblings::AnyName);
    // Row 1, Other, Row 3 and the refused Row. Skip stands before the first Row and is passed
    // over.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].name, "Other");
    EXPECT_FALSE(seen[0].name == "Skip");
}

TEST(TableXml, MissingBrokenOrForeignFilesGiveNothing)
{
    TempFolder folder;
    // The Row's start tag is complete, yet nothing of an unclosed document is handed on.
    folder.Write("broken.xml", "<Table><Row id=\"1\">");
    folder.Write("foreign.xml", "<Other><Row id=\"1\"/></Other>");
    folder.Write("empty.xml", "");
    for (const char* name : { "missing.xml", "broken.xml", "foreign.xml", "empty.xml" })
        EXPECT_TRUE(Walk(folder.Path(name), XmlSiblings::SameName).empty()) << name;
}

TEST(TableXml, ElementText)
{
    TempFolder folder;
    folder.Write("t.xml", "<Table><Row id=\"1\">hello</Row><Row id=\"2\"/></Table>");
    std::vector<std::string> texts;
    // With nullptr for the root's name, the Table root is taken unnamed.
    LoadXml(folder.Path("t.xml").c_str(), nullptr, "Row", XmlSiblings::SameName, [&](const TiXmlElement& e) {
        texts.push_back(ElementText(e).Text());
        return true;
    });
    EXPECT_EQ(texts, (std::vector<std::string> { "hello", "" }));
}

} // namespace
