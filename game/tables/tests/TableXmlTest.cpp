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
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].name, "Other");
    EXPECT_FALSE(seen[0].name == "Skip");
}

TEST(TableXml, MissingBrokenOrForeignFilesGiveNothing)
{
    TempFolder folder;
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
    LoadXml(folder.Path("t.xml").c_str(), nullptr, "Row", XmlSiblings::SameName, [&](const TiXmlElement& e) {
        texts.push_back(ElementText(e).Text());
        return true;
    });
    EXPECT_EQ(texts, (std::vector<std::string> { "hello", "" }));
}

TEST(TableXml, TopLevelWalkTellsARefusalFromACompleteFile)
{
    TempFolder folder;
    folder.Write("t.xml", "<?xml version=\"1.0\"?><Head/><Stage id=\"1\"/><!-- c --><Stage id=\"2\"/>"
                          "<Other id=\"3\"/><Stage/>");
    std::string path = folder.Path("t.xml");
    std::vector<int32_t> ids;
    auto take = [&](const TiXmlElement& element) {
        ids.push_back(AttrInt(element, "id").value_or(-1));
        return AttrInt(element, "id").has_value();
    };
    XmlWalk same = LoadXmlTopLevel(path.c_str(), "Stage", XmlSiblings::SameName, take);
    EXPECT_EQ(ids, (std::vector<int32_t> { 1, 2, -1 }));
    EXPECT_TRUE(same.read);
    EXPECT_TRUE(same.refused);
    EXPECT_EQ(same.accepted, 2);
    EXPECT_FALSE(same.Complete());

    ids.clear();
    XmlWalk any = LoadXmlTopLevel(path.c_str(), "Stage", XmlSiblings::AnyName, [&](const TiXmlElement& element) {
        ids.push_back(AttrInt(element, "id").value_or(-1));
        return true;
    });
    EXPECT_EQ(ids, (std::vector<int32_t> { 1, 2, 3, -1 }));
    EXPECT_TRUE(any.Complete());

    XmlWalk none = LoadXmlTopLevel(path.c_str(), "Missing", XmlSiblings::SameName, take);
    EXPECT_TRUE(none.Complete());
    EXPECT_EQ(none.accepted, 0);
    XmlWalk unread = LoadXmlTopLevel(folder.Path("missing.xml").c_str(), "Stage", XmlSiblings::SameName, take);
    EXPECT_FALSE(unread.read);
    EXPECT_FALSE(unread.Complete());
}

TEST(TableXml, AttributeReaders)
{
    TempFolder folder;
    folder.Write("t.xml", "<Row n=\"-7\" r=\"2.5e1\" t=\"\" x=\"12ab\"/>");
    LoadXmlTopLevel(folder.Path("t.xml").c_str(), "Row", XmlSiblings::SameName, [](const TiXmlElement& e) {
        int32_t number = 99;
        ReadAttr(e, "absent", number);
        EXPECT_EQ(number, 99);
        ReadAttr(e, "x", number);
        EXPECT_EQ(number, 12);
        EXPECT_TRUE(ReadAttrAtLeast(e, "absent", 0, number));
        EXPECT_EQ(number, 12);
        EXPECT_FALSE(ReadAttrAtLeast(e, "n", -1, number));
        EXPECT_EQ(number, -7);
        EXPECT_EQ(AttrReal(e, "r"), 25.0);
        EXPECT_FALSE(AttrReal(e, "absent").has_value());
        KString text("keep");
        EXPECT_FALSE(ReadRequiredText(e, "t", text));
        EXPECT_FALSE(ReadRequiredText(e, "absent", text));
        EXPECT_STREQ(text.Text(), "keep");
        ReadAttr(e, "t", text);
        EXPECT_STREQ(text.Text(), "");
        EXPECT_FALSE(AttrObject(e, "absent").has_value());
        EXPECT_EQ(AttrObject(e, "t"), std::optional<KObject*>(nullptr));
        return true;
    });
}

} // namespace
