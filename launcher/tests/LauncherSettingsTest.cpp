/*
 * Checks how the launcher reads its settings into a LauncherContext and how it writes its log,
 * using real files in a temporary game folder. LoadLocalSettings runs first, as it sets isTest,
 * which decides whether LoadEndpoints takes the addresses from WendrelConfig.ini or the built-in
 * ones. A test that needs its own version file writes it after WriteSettings, which would
 * otherwise overwrite it.
 */
#include "LauncherLog.h"
#include "LauncherSettings.h"
#include "LauncherTestFolder.h"

namespace {

class LauncherSettings : public LauncherTestFolder { };

TEST_F(LauncherSettings, MessagesFillSlotsFromTheNamedSection)
{
    // WriteSettings numbers its keys from 1001 to 1045, so key 1001 + n fills slot n: 1027 fills
    // slot 26 and 1045 slot 44. Slot 45 has no key and stays empty.
    WriteSettings("0");
    LauncherContext context;
    ASSERT_TRUE(LoadLocalSettings(context));
    EXPECT_EQ(context.messages[0], "message 0");
    EXPECT_EQ(context.messages[26], "message 26");
    EXPECT_EQ(context.messages[44], "message 44");
    EXPECT_EQ(context.messages[45], "");
    EXPECT_EQ(context.saveAccount, "1");
    EXPECT_FALSE(context.isTest);
}

TEST_F(LauncherSettings, OnlyTheExactValueOneSelectsTestSettings)
{
    // "11" begins with the right character, yet gives false: the whole value has to be "1".
    struct Case {
        const char* value;
        bool isTest;
    } cases[] = { { "1", true }, { "0", false }, { "true", false }, { "", false }, { "11", false } };
    for (const Case& c : cases) {
        WriteSettings(c.value);
        LauncherContext context;
        ASSERT_TRUE(LoadLocalSettings(context));
        EXPECT_EQ(context.isTest, c.isTest) << c.value;
    }
}

TEST_F(LauncherSettings, EitherFileMissingReadsNothing)
{
    for (const char* missing : { "tllocalstr.ini", "tlversion.vsn" }) {
        WriteSettings();
        // One file goes while the other stays intact: messages[0] must stay empty even when just
        // the version file is missing.
        std::filesystem::remove(m_folder.Path(missing));
        LauncherContext context;
        EXPECT_FALSE(LoadLocalSettings(context)) << missing;
        EXPECT_EQ(context.messages[0], "") << missing;
        EXPECT_EQ(context.saveAccount, "") << missing;
    }
}

TEST_F(LauncherSettings, TestFileGivesTheNineEndpointsAndTheFolderComesFromTheProgramPath)
{
    WriteSettings("1", "1041");
    std::string config = "[testConfig]\r\n";
    for (const EndpointSetting& setting : kEndpoints)
        config += std::string(setting.key) + "=http://127.0.0.1:9/" + setting.key + "\r\n";
    m_folder.Write("WendrelConfig.ini", config);

    LauncherContext context;
    ASSERT_TRUE(LoadLocalSettings(context));
    ASSERT_TRUE(LoadEndpoints(context));
    for (const EndpointSetting& setting : kEndpoints)
        EXPECT_EQ(context.*setting.field, std::string("http://127.0.0.1:9/") + setting.key);
    EXPECT_EQ(context.launcherFolder, Folder());
    EXPECT_EQ(context.localBuild, 1041);
    EXPECT_EQ(context.localVer, "1.0.1041");
}

TEST_F(LauncherSettings, TestFileWithoutKeysLeavesEveryEndpointEmpty)
{
    WriteSettings("1");
    m_folder.Write("WendrelConfig.ini", "[testConfig]\r\n");
    LauncherContext context;
    // A key missing from the file must overwrite its field with an empty text; without this value
    // a field left alone would pass too.
    context.enterURL = "left over";
    ASSERT_TRUE(LoadLocalSettings(context));
    ASSERT_TRUE(LoadEndpoints(context));
    for (const EndpointSetting& setting : kEndpoints)
        EXPECT_EQ(context.*setting.field, "") << setting.key;
}

TEST_F(LauncherSettings, TestSettingsWithoutTestFileFail)
{
    WriteSettings("1");
    LauncherContext context;
    ASSERT_TRUE(LoadLocalSettings(context));
    EXPECT_FALSE(LoadEndpoints(context));
}

TEST_F(LauncherSettings, ProgramPathThatCannotBeHadFails)
{
    WriteSettings("0");
    // LoadLocalSettings gets by without the program path; LoadEndpoints needs it for
    // launcherFolder.
    plat::SetModuleFileName("");
    LauncherContext context;
    ASSERT_TRUE(LoadLocalSettings(context));
    EXPECT_FALSE(LoadEndpoints(context));
}

TEST_F(LauncherSettings, WithoutTestSettingsTheBuiltInEndpointsServe)
{
    WriteSettings("0");
    // The test file is there with an enterURL of its own, so reading it despite isTest=0 would
    // show.
    m_folder.Write("WendrelConfig.ini", "[testConfig]\r\nenterURL=http://127.0.0.1:9/x\r\n");
    LauncherContext context;
    ASSERT_TRUE(LoadLocalSettings(context));
    ASSERT_TRUE(LoadEndpoints(context));
    for (const EndpointSetting& setting : kEndpoints)
        EXPECT_EQ(context.*setting.field, setting.builtIn);
    EXPECT_EQ(context.loginVcodeURL.find('/'), std::string::npos);
}

TEST_F(LauncherSettings, BuildReadsAsAtoiDoes)
{
    // No build key gives 0, reading stops at the first letter (1043abc is 1043), a minus sign
    // after blanks counts, and section and key match in either case.
    struct Case {
        const char* file;
        int32_t build;
    } cases[] = {
        { "[VERSION]\r\nver=1.0\r\n", 0 },
        { "[VERSION]\r\nbuild=1043abc\r\n", 1043 },
        { "[VERSION]\r\nbuild=  -7\r\n", -7 },
        { "[version]\r\nBUILD=12\r\n", 12 },
    };
    for (const Case& c : cases) {
        WriteSettings("0");
        m_folder.Write("tlversion.vsn", c.file);
        LauncherContext context;
        ASSERT_TRUE(LoadLocalSettings(context));
        ASSERT_TRUE(LoadEndpoints(context));
        EXPECT_EQ(context.localBuild, c.build) << c.file;
    }
}

TEST_F(LauncherSettings, LogAppendsTextsUnchanged)
{
    WriteLog("-----LCS_OK-----\n");
    WriteLog("strPath = %s", "C:\\game\\");
    WriteLog("%d", 42);
    // WriteLog adds no line break of its own: 42 follows the path directly.
    EXPECT_EQ(m_folder.Read("log1.txt"), "-----LCS_OK-----\nstrPath = C:\\game\\42");
}

TEST_F(LauncherSettings, LogCutsAt1023Characters)
{
    std::string longText(2000, 'x');
    WriteLog("%s", longText.c_str());
    EXPECT_EQ(m_folder.Read("log1.txt"), std::string(1023, 'x'));
}

TEST_F(LauncherSettings, LogThatCannotBeOpenedIsIgnored)
{
    // A folder of the log's name makes opening it fail for root too.
    std::filesystem::create_directory(m_folder.Path("log1.txt"));
    WriteLog("lost\n");
    EXPECT_TRUE(std::filesystem::is_directory(m_folder.Path("log1.txt")));
}

} // namespace
