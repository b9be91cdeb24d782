/*
 * Checks the reading and writing of INI-style profile files and the conversion between UTF-8, GBK,
 * Big5 and UTF-16. Reads fall back to a given default, and writes leave the other lines as they
 * were. The last two tests put a faulty file layer in place through InstallFiles, which returns
 * the layer it replaces. That layer must go back before the result is read, so that the check
 * itself does not meet the faults.
 */
#include "PlatCodePage.h"
#include "PlatFiles.h"
#include "PlatProfile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

TEST(PlatProfile, ReadsValuesWhateverTheCaseOfSectionAndKey)
{
    TempFolder folder;
    // Values are trimmed and lose their surrounding quotes, and one file may mix both line
    // endings.
    folder.Write("s.ini", "[VERSION]\r\nbuild = 1043 \r\nver=\"1.0.3\"\r\n[Other]\nbuild=7\n");
    std::string file = folder.Path("s.ini");
    struct Case {
        const char *section, *key, *value;
    } cases[] = {
        { "VERSION", "build", "1043" }, { "version", "BUILD", "1043" }, { "VERSION", "ver", "1.0.3" },
        { "Other", "build", "7" },      { "VERSION", "none", "<fallback>" }, { "None", "build", "<fallback>" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::ReadProfileString(file.c_str(), c.section, c.key, "<fallback>"), c.value)
            << c.section << "/" << c.key;
    EXPECT_EQ(plat::ReadProfileString(folder.Path("missing.ini").c_str(), "VERSION", "build", "x"), "x");
}

TEST(PlatProfile, LongValuesAreCutToTheBuffer)
{
    TempFolder folder;
    folder.Write("s.ini", "[a]\r\nk=" + std::string(300, 'v') + "\r\n");
    // The default limit is 255 characters, so 300 become 255; a limit of 1023 leaves them whole.
    EXPECT_EQ(plat::ReadProfileString(folder.Path("s.ini").c_str(), "a", "k").size(), 255u);
    EXPECT_EQ(plat::ReadProfileString(folder.Path("s.ini").c_str(), "a", "k", "", 1023).size(), 300u);
}

TEST(PlatProfile, WritesReplaceInPlaceAddKeysAndSections)
{
    TempFolder folder;
    std::string file = folder.Path("s.ini");
    folder.Write("s.ini", "[local_setting]\r\nsaveAccount=1\r\nisTest=0\r\n\r\n[zh]\r\n1001=a\r\n");
    ASSERT_TRUE(plat::WriteProfileString(file.c_str(), "Local_Setting", "saveaccount", "0"));
    ASSERT_TRUE(plat::WriteProfileString(file.c_str(), "local_setting", "local_str", "zh"));
    ASSERT_TRUE(plat::WriteProfileString(file.c_str(), "VERSION", "build", "1043"));
    // Section and key match in any case, and the file's spelling stays: saveAccount, not
    // saveaccount. A new key goes after the last one of its section, before the blank line, and a
    // new section goes at the end.
    EXPECT_EQ(folder.Read("s.ini"),
              "[local_setting]\r\nsaveAccount=0\r\nisTest=0\r\nlocal_str=zh\r\n\r\n[zh]\r\n1001=a\r\n"
              "[VERSION]\r\nbuild=1043\r\n");

    ASSERT_TRUE(plat::WriteProfileString(folder.Path("new.ini").c_str(), "VERSION", "ver", "1.0"));
    EXPECT_EQ(folder.Read("new.ini"), "[VERSION]\r\nver=1.0\r\n");
    EXPECT_FALSE(plat::WriteProfileString(folder.Path("no/such/folder.ini").c_str(), "a", "b", "c"));
}

TEST(PlatCodePage, ConvertsBetweenGbkBig5AndUnicode)
{
    // "电信区" in UTF-8, GBK and UTF-16.
    std::string utf8 = "\xE7\x94\xB5\xE4\xBF\xA1\xE5\x8C\xBA";
    std::string gbk = "\xB5\xE7\xD0\xC5\xC7\xF8";
    EXPECT_EQ(plat::ConvertText(utf8, plat::CodePage::Utf8, plat::CodePage::Gbk), gbk);
    // ToUtf16 and FromUtf16 take the narrow side as GBK; no code page is named.
    EXPECT_EQ(plat::ToUtf16(gbk), (std::u16string { 0x7535, 0x4FE1, 0x533A }));
    EXPECT_EQ(plat::FromUtf16(plat::ToUtf16(gbk)), gbk);
    // "請" exists in Big5.
    EXPECT_EQ(plat::ConvertText("\xE8\xAB\x8B", plat::CodePage::Utf8, plat::CodePage::Big5), "\xBD\xD0");
    EXPECT_EQ(plat::ToUtf16("ab"), u"ab");
}

TEST(PlatCodePage, BadBytesEndTheConversion)
{
    // 0xFF starts no GBK character.
    EXPECT_EQ(plat::ToUtf16("ab\xFF\xFF" "cd"), u"ab");
    EXPECT_EQ(plat::ToUtf16(""), u"");
}

// The file is written beside itself and renamed over: a write that fails
// half way (a full disk) keeps every old value and leaves no ".tmp".
TEST(PlatProfile, AFailedWriteKeepsTheOldFile)
{
    TempFolder folder;
    const std::string old = "[VERSION]\r\nbuild=1042\r\nver=1.0.2\r\n";
    folder.Write("s.ini", old);
    auto faulty = std::make_unique<plat::FaultyFiles>();
    // The new text is longer than this budget, so the write fails part way.
    faulty->faults.writeBudget = 10;
    std::unique_ptr<plat::FileLayer> system = plat::InstallFiles(std::move(faulty));
    EXPECT_FALSE(plat::WriteProfileString(folder.Path("s.ini").c_str(), "VERSION", "build", "1043"));
    plat::InstallFiles(std::move(system));
    EXPECT_EQ(folder.Read("s.ini"), old);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("s.ini.tmp")));
}

// Several values written at once: a stop at any change of the write leaves the
// old file or the new one, never a file with one value new.
TEST(PlatProfile, ValuesWrittenTogetherAreOldOrNewWhole)
{
    TempFolder folder;
    const std::string old = "[VERSION]\r\nbuild=1041\r\nver=1.0.1041\r\n[other]\r\nkept=1\r\n";
    const std::string fresh = "[VERSION]\r\nbuild=1043\r\nver=1.0.1043\r\n[other]\r\nkept=1\r\n";
    const std::string path = folder.Path("tlversion.vsn");
    const std::vector<std::pair<std::string, std::string>> values { { "build", "1043" }, { "ver", "1.0.1043" } };
    for (int64_t stopAt = 1;; ++stopAt) {
        SCOPED_TRACE(stopAt);
        folder.Write("tlversion.vsn", old);
        auto faulty = std::make_unique<plat::FaultyFiles>();
        faulty->faults.stopAt = stopAt;
        // Taken before the move, and valid only until the system layer goes back: the faulty one
        // is then destroyed with the returned pointer. Stopped is therefore asked before that.
        plat::FaultyFiles& layer = *faulty;
        std::unique_ptr<plat::FileLayer> system = plat::InstallFiles(std::move(faulty));
        bool written = plat::WriteProfileValues(path.c_str(), "VERSION", values);
        bool stopped = !layer.Stopped().empty();
        plat::InstallFiles(std::move(system));
        std::string now = folder.Read("tlversion.vsn");
        EXPECT_TRUE(now == old || now == fresh) << now;
        // The answer must agree with the disk: true just when the new file is in place.
        EXPECT_EQ(written, now == fresh);
        // The stop moves one change later each round, so the first round that runs to its end has
        // every earlier stop behind it. Ending at 4 or later means that at least three changes
        // were each interrupted once.
        if (!stopped) {
            EXPECT_EQ(now, fresh);
            EXPECT_GE(stopAt, 4);   // the aside file opened, written, renamed
            break;
        }
    }
}
