// The zone list from a loopback server: lists that the XML reader must not
// be given are refused through the list's failure path.

#include "GuardedBytes.h"
#include "LauncherTestFolder.h"
#include "LoopbackHttpServer.h"
#include "PlatFiles.h"
#include "PlatXmlText.h"
#include "ZoneList.h"

#include <tinyxml.h>

#include <string>

namespace {

class ZoneList : public LauncherTestFolder {
protected:
    void SetUp() override
    {
        LauncherTestFolder::SetUp();
        m_context = std::make_unique<LauncherContext>();
        m_context->launcherFolder = Folder();
        m_context->launchURL = m_server.Url("/zonelist.xml");
        SetLauncherContext(m_context.get());
    }
    void TearDown() override
    {
        SetLauncherContext(nullptr);
        LauncherTestFolder::TearDown();
    }
    void Serve(const std::string& body)
    {
        loopback::HttpReply reply;
        reply.body = body;
        m_server.Route("/zonelist.xml", reply);
    }

    loopback::LoopbackHttpServer m_server;
    std::unique_ptr<LauncherContext> m_context;
};

std::string Nested(int32_t depth)
{
    std::string text;
    for (int32_t i = 0; i < depth; ++i)
        text += "<bigzone>";
    for (int32_t i = 0; i < depth; ++i)
        text += "</bigzone>";
    return text;
}

} // namespace

TEST_F(ZoneList, ListsTheReaderMustNotTakeAreRefused)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<list>\n"
                             "<gameVerInfo build_code=\"1043\" version=\"1.0.1043\"/>\n";
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        // A hundred thousand deep: the reader would overflow
        // the stack recursing through it.
        { "nested too deep", head + Nested(100000) + "</list>\n" },
        // A UTF-8 character cut by the end: the reader would read past it.
        { "character cut by the end", head + "<update_url>http://a/\xE4" },
    };
    for (const Case& c : cases) {
        Serve(c.body);
        EXPECT_FALSE(LoadZoneList()) << c.what;
        EXPECT_EQ(m_context->serverBuild, 0) << c.what;
    }
    std::string log = m_folder.Read("log1.txt");
    size_t first = log.find("load zonelist.xml file faild !\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("load zonelist.xml file faild !\n", first + 1), std::string::npos);

    // A list of ordinary depth still reads.
    Serve(head + "<bigzone name=\"z\"><server id=\"1\"/></bigzone></list>\n");
    ASSERT_TRUE(LoadZoneList());
    EXPECT_EQ(m_context->serverBuild, 1043);
}

// A list kept from the fuzzer: its declaration names no encoding, which puts
// the reader in UTF-8 mode, and a lead byte just before the end makes it step
// over the terminating zero. Laid against an unreadable page, the bytes the
// list's reader is given keep it inside; the bare text with one zero does
// not, which shows the list still reaches past its end.
TEST(ZoneListBytes, TheReaderStaysWithinTheListsBytes)
{
    std::string bytes;
    ASSERT_TRUE(plat::ReadFileBytes(TEST_FIXTURES_DIR "/zonelist-declaration-overread.xml", bytes));
    GuardedBytes padded(plat::PaddedXmlText(bytes));
    TiXmlDocument document;
    (void)plat::ParsePaddedXml(document, padded.Data(), kZoneListEncoding);

    GuardedBytes bare(std::string_view(bytes.c_str(), bytes.size() + 1));
    EXPECT_DEATH(
        {
            TiXmlDocument unpadded;
            (void)plat::ParsePaddedXml(unpadded, bare.Data(), kZoneListEncoding);
        },
        "");
}

TEST_F(ZoneList, TheKeptListIsRefusedAsUnreadable)
{
    EXPECT_FALSE(ReadZoneList(*m_context, TEST_FIXTURES_DIR "/zonelist-declaration-overread.xml"));
    EXPECT_NE(m_folder.Read("log1.txt").find("load zonelist.xml file faild !\n"), std::string::npos);
}
