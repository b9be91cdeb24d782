// Messages injected from XML files reach the current client state as if the
// server had sent them.

#include "GameCoreTestSupport.h"
#include "TempFolder.h"
#include "XmlMessage.h"

#include <tinyxml.h>

namespace {

// Handlers are plain functions with no access to the fixture, so the bodies they receive collect
// here, in dispatch order.
std::vector<std::vector<uint8_t>> gBodies;

void RecordBody(ClientState*, NetMessageReader& reader)
{
    // Copies the whole message, its two id bytes included, which is why every expected body starts
    // with the type, low byte first: 1289 is 0x0509, stored as 09 05.
    gBodies.emplace_back(reader.Body(), reader.Body() + reader.TotalSize());
}

class XmlMessageTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        // Type 9 has no handler here, so a second MsgType that took effect would show up as a
        // missing body.
        State(CS_SelectChar).toRegister = { { 1289, RecordBody }, { 5, RecordBody }, { 1424, RecordBody },
                                            { 7, RecordBody } };
        SetUpClientStates();
        SetClientState(CS_SelectChar, true);
        // The vector outlives each fixture, so bodies from an earlier test must go.
        gBodies.clear();
    }

    bool Inject(const std::string& xml)
    {
        folder.Write("Msg.xml", xml);
        return InjectXmlMessage(folder.Path("Msg.xml").c_str());
    }

    TempFolder folder;
};

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    return std::vector<uint8_t>(values.begin(), values.end());
}

// Appends the four raw bytes of each float in the host's byte order, after whatever head already
// holds.
std::vector<uint8_t> WithReals(std::vector<uint8_t> head, std::initializer_list<float> reals)
{
    for (float real : reals) {
        uint8_t bytes[4];
        memcpy(bytes, &real, 4);
        head.insert(head.end(), bytes, bytes + 4);
    }
    return head;
}

} // namespace

TEST_F(XmlMessageTest, FieldsAreWrittenInOrderAndDispatchedToTheCurrentState)
{
    struct Case {
        const char* xml;
        std::vector<uint8_t> body;
    };
    // Integers keep only their low bytes: 70000 - 65536 = 4464 = 0x1170 gives 70 11, and -2 as a
    // Uint gives FE FF FF FF. A KString is a two-byte length followed by its characters, without a
    // terminator. Axes absent from a KVector are written as 0, and "12abc" is read as 12.
    const Case cases[] = {
        { "<MsgType value=\"1289\"/>", Bytes({ 0x09, 0x05 }) },
        { "<MsgType value=\"5\"/><Uint value=\"7\"/><KString value=\"ab\"/>",
          Bytes({ 0x05, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x00, 0x61, 0x62 }) },
        { "<MsgType value=\"5\"/>\r\n<Ushort value=\"70000\"/><Uchar value=\"-1\"/><Uint value=\"-2\"/>",
          Bytes({ 0x05, 0x00, 0x70, 0x11, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF }) },
        { "<MsgType value=\"5\"/><KVector y=\"2.5\"/>", WithReals(Bytes({ 0x05, 0x00 }), { 0.0f, 2.5f, 0.0f }) },
        { "<MsgType value=\"5\"/><Float value=\"0.5\"/><KVector x=\"1\" y=\"2\" z=\"-3\"/>",
          WithReals(Bytes({ 0x05, 0x00 }), { 0.5f, 1.0f, 2.0f, -3.0f }) },
        // Without "value" a field writes nothing; a second MsgType adds nothing.
        { "<MsgType value=\"5\"/><Uint/><Ushort/><Uchar/><Float/><KString/><MsgType value=\"9\"/><Uchar value=\"3\"/>",
          Bytes({ 0x05, 0x00, 0x03 }) },
        { "<MsgType value=\"7\"/><KString value=\"\"/><Uint value=\"12abc\"/>",
          Bytes({ 0x07, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00 }) },
    };
    for (const Case& c : cases) {
        gBodies.clear();
        EXPECT_TRUE(Inject(c.xml)) << c.xml;
        // Stops the test before gBodies[0] is read when nothing was dispatched.
        ASSERT_EQ(gBodies.size(), 1u) << c.xml;
        EXPECT_EQ(gBodies[0], c.body) << c.xml;
    }
}

TEST_F(XmlMessageTest, SystemMessageIdsGoToTheStateLikeAnyOther)
{
    EXPECT_TRUE(Inject("<MsgType value=\"1424\"/><Uint value=\"1\"/><Uint value=\"2\"/>"));
    ASSERT_EQ(gBodies.size(), 1u);
    // Two id bytes plus two Uints of four bytes each.
    EXPECT_EQ(gBodies[0].size(), 10u);
}

TEST_F(XmlMessageTest, RefusedFilesDispatchNothing)
{
    // The first node must be a MsgType with a value, and each later node must be a known field.
    // One bad node refuses the whole file, even when valid fields surround it.
    const char* cases[] = {
        "<?xml version=\"1.0\"?><MsgType value=\"5\"/>",
        "<!-- a note --><MsgType value=\"5\"/>",
        "<Uint value=\"1\"/><MsgType value=\"5\"/>",
        "<MsgType value=\"5\"/><Int value=\"1\"/><Uint value=\"1\"/>",
        "<MsgType value=\"5\"/><!-- a note -->",
        "<MsgType/>",
        "<MsgType value=\"5\"><Uint value=\"1\"/>",
        "",
    };
    for (const char* xml : cases) {
        EXPECT_FALSE(Inject(xml)) << xml;
        EXPECT_TRUE(gBodies.empty()) << xml;
    }
    EXPECT_FALSE(InjectXmlMessage(folder.Path("missing.xml").c_str()));
    EXPECT_FALSE(InjectXmlMessage(nullptr));
}

TEST_F(XmlMessageTest, ANodeThatIsNoElementEndsTheWalk)
{
    NetMessage message(5);
    TiXmlText text("words");
    TiXmlElement other("Int");
    TiXmlElement field("Uchar");
    field.SetAttribute("value", "200");
    EXPECT_FALSE(AppendXmlFieldToMessage(&text, message));
    EXPECT_FALSE(AppendXmlFieldToMessage(&other, message));
    EXPECT_FALSE(AppendXmlFieldToMessage(nullptr, message));
    EXPECT_TRUE(AppendXmlFieldToMessage(&field, message));
    // The refused calls added nothing: two id bytes plus one Uchar make 3, and the value sits at
    // index 2, right after the id.
    EXPECT_EQ(message.TotalSize(), 3);
    EXPECT_EQ(message.Data()[2], 200);
}
