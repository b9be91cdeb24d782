/*
 * Tests reading settings from INI files through a cache, reading and writing plain key=value
 * files, and making and reading scrambled copies. Each test works in its own temporary folder: it
 * writes a file, calls the reader or writer, and compares the text exactly, so blanks and line
 * ends matter. Parsed files stay in a cache shared by the process, and the fixture empties it
 * after each test. Tests that change the current folder, lower the file size limit or end the
 * process do so in a death-test child, which leaves the parent process as it was.
 */
#include "KConfig.h"

#include "DeathTestChild.h"
#include "KFileHelpers.h"
#include "KLog.h"
#include "KPlatform.h"
#include "PlatFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each test starts and ends with an empty cache.
class Config : public ::testing::Test {
protected:
    // Runs after the test body and before the folder member is destroyed.
    void TearDown() override { FreeConfigCache(); }

    // Writes an INI file (lines joined with CR LF) and returns its path.
    std::string WriteIni(const char* name, const std::vector<std::string>& lines)
    {
        // The last line gets its CR LF too, so {"[S]", "k=v"} becomes "[S]\r\nk=v\r\n".
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        folder.Write(name, text);
        return folder.Path(name);
    }

    // The value, or "<false>" when the query answers false.
    static std::string Query(const std::string& path, const char* section, const char* key)
    {
        // The marker is in place before the call, so the check below demands two things: a failed
        // query leaves value untouched, and a successful one replaces it.
        KString value("<false>");
        bool found = GetConfigString(section, key, value, path.c_str());
        EXPECT_EQ(found, value != "<false>") << section << "." << key;
        return value.Text();
    }

    // Google Test builds a new fixture object for each test, so files with the same name in
    // different tests never meet.
    TempFolder folder;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the pairs into standard types so that one comparison covers order, duplicates and count.
Pairs ToPairs(const KArray<KKeyValue>& pairs)
{
    Pairs result;
    for (const KKeyValue& pair : pairs)
        result.emplace_back(pair.key.Text(), pair.value.Text());
    return result;
}

} // namespace

TEST_F(Config, ParsesSectionsAndKeysAsWritten)
{
    // "[Broken" lacks its closing bracket and opens no section, so "y=2" still belongs to "Sec A".
    // The later "[Sec A]" continues the first one, and its x replaces the earlier value 1 with 3.
    // "[]" opens a section whose name is empty.
    std::string path = WriteIni("t.ini", {
        "before=ignored",
        "  [ Sec A ]  trailing",
        "x = 1",
        "[Broken",
        "y=2",
        "[B]",
        "x=2",
        "[Sec A]",
        "x\t=\t3 ",
        "a = b = c",
        "=nokey",
        "no equals here",
        ";x=1",
        "#c = d",
        "  = blank key",
        "q=\"quoted\"",
        "[]",
        "e=empty section",
    });
    // A line splits at its first equals sign, so "a = b = c" gives key "a" and value "b = c".
    // Semicolon and hash start ordinary keys, not comments, and quotes stay in the value. Lines
    // with a blank key or no equals sign yield nothing, and names match only in the same letter
    // case.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        { "Sec A", "x", "3" },          { "Sec A", "y", "2" },        { "B", "x", "2" },
        { "Sec A", "a", "b = c" },      { "Sec A", ";x", "1" },       { "Sec A", "#c", "d" },
        { "Sec A", "", "<false>" },     { "Sec A", "q", "\"quoted\"" }, { "", "e", "empty section" },
        { "Sec A", "before", "<false>" }, { "Sec A", "no equals here", "<false>" },
        { "sec a", "x", "<false>" },    { "Sec A", "X", "<false>" },  { "Broken", "y", "<false>" },
        { "Missing", "x", "<false>" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Query(path, c.section, c.key), c.value) << c.section << "." << c.key;
}

// A settings file saved by an editor with LF line ends reads as its CR LF
// twin; a lone CR stays inside its line.
TEST_F(Config, LineFeedOnlyFileReadsAsCrLf)
{
    // The empty line before "m" does not end section T, so "m" is still found there.
    folder.Write("lf.ini", "[S]\nk=v\n[T]\r\nk=w\r\n\nm=a\rb\n");
    EXPECT_EQ(Query(folder.Path("lf.ini"), "S", "k"), "v");
    EXPECT_EQ(Query(folder.Path("lf.ini"), "T", "k"), "w");
    EXPECT_EQ(Query(folder.Path("lf.ini"), "T", "m"), "a\rb");
}

TEST_F(Config, TypedQueries)
{
    // A key that is present makes the typed query return true even when its text does not fit the
    // type: "yes" reads as the bool false, "12abc" as 12 and "x" as 0.
    std::string path = WriteIni("typed.ini", {
        "[Zenthor]", "t1=True", "t2=TRUE", "t3=true", "f1=1", "f2=yes", "f3=", "n=12abc", "m=-7", "w=x",
    });
    struct BoolCase {
        const char* key;
        bool result;
        bool value;     // starting from true
    } bools[] = {
        { "t1", true, true }, { "t2", true, true }, { "t3", true, true },     { "f1", true, false },
        { "f2", true, false }, { "f3", true, false }, { "none", false, true },
    };
    // Starting from true tells a stored false from an untouched value: "f2=yes" returns true and
    // sets false, while the absent "none" returns false and leaves true.
    for (const BoolCase& c : bools) {
        bool value = true;
        EXPECT_EQ(GetConfigBool("Zenthor", c.key, value, path.c_str()), c.result) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    struct IntCase {
        const char* key;
        bool result;
        int32_t value;  // starting from 99
    } ints[] = { { "n", true, 12 }, { "m", true, -7 }, { "w", true, 0 }, { "none", false, 99 } };
    for (const IntCase& c : ints) {
        int32_t value = 99;
        EXPECT_EQ(GetConfigInt("Zenthor", c.key, value, path.c_str()), c.result) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
}

TEST_F(Config, CachedFilesAreNotReReadAndFailuresAreNotRemembered)
{
    // The file does not exist at the first query. If that failure were cached, the query after the
    // file is written would still answer "<false>".
    std::string path = folder.Path("late.ini");
    EXPECT_EQ(Query(path, "S", "k"), "<false>");
    WriteIni("late.ini", { "[S]", "k=first" });
    EXPECT_EQ(Query(path, "S", "k"), "first");
    WriteIni("late.ini", { "[S]", "k=second" });
    // The disk now says "second", but the cache answers until it is freed.
    EXPECT_EQ(Query(path, "S", "k"), "first");
    FreeConfigCache();
    EXPECT_EQ(Query(path, "S", "k"), "second");
}

TEST_F(Config, NullPathQueriesTheMainConfiguration)
{
    // The query below gives no path, so it can succeed only through the file loaded here.
    std::string path = WriteIni("main.ini", { "[ObjectMgr]", "PkgRootDir=Packages" });
    LoadMainConfig(path.c_str());
    EXPECT_STREQ(GetMainConfigPath().Text(), path.c_str());
    KString value;
    ASSERT_TRUE(GetConfigString("ObjectMgr", "PkgRootDir", value));
    EXPECT_STREQ(value.Text(), "Packages");
}

TEST_F(Config, MainConfigurationDefaultsToTheProgramNameInTheCurrentFolder)
{
    // Built from the running program's own name, so the test does not depend on what the test
    // binary is called.
    std::string name = std::string(GetModuleBaseName()) + ".ini";
    WriteIni(name.c_str(), { "[Zenthor]", "Engine=Zenthor.KEngine" });
    // The path must come back as the bare file name, not made absolute. The child reports through
    // its exit code, 0 for a match and 2 for a mismatch, and frees the cache itself because the
    // fixture's TearDown does not run there.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            LoadMainConfig(nullptr);
            KString engine;
            bool ok = GetMainConfigPath() == name.c_str() && GetConfigString("Zenthor", "Engine", engine)
                && engine == "Zenthor.KEngine";
            FreeConfigCache();
            EndDeathTestChild(ok ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Config, UnreadableMainConfigurationIsFatal)
{
    // Never written, so the load must fail. EXPECT_EXIT looks for the message in what the child
    // wrote to standard error.
    std::string path = folder.Path("missing.ini");
    // The crash dump lands in the current folder: keep it in the temp one.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            LoadMainConfig(path.c_str());
        },
        ::testing::ExitedWithCode(1),
                "Failed to load main config file \"" + path + "\"!");
}

TEST_F(Config, WritesKeyValueLinesExactly)
{
    KArray<KKeyValue> pairs;
    pairs.Push(KKeyValue { "a", "1" });
    // An empty value still gets its equals sign and line end.
    pairs.Push(KKeyValue { "b", "" });
    ASSERT_TRUE(WriteKeyValueFile(folder.Path("kv.ini").c_str(), pairs));
    EXPECT_EQ(folder.Read("kv.ini"), "a=1\r\nb=\r\n");
    // The parent folder does not exist, and the writer is expected to fail, not create it.
    EXPECT_FALSE(WriteKeyValueFile(folder.Path("no/folder/kv.ini").c_str(), pairs));
}

// A write that fails half way (a full disk) leaves the old settings whole
// and no temporary file.
TEST_F(Config, AFailedWriteKeepsTheOldFile)
{
    const std::string old = "a=old\r\nb=kept\r\n";
    folder.Write("kv.ini", old);
    KArray<KKeyValue> pairs;
    // Each pair makes a 42-byte line, so the whole text is 4200 bytes, far beyond the budget of
    // 100 set below.
    for (int32_t i = 0; i < 100; ++i)
        pairs.Push(KKeyValue { "key", "a value long enough to fill the disk" });
    auto faulty = std::make_unique<plat::FaultyFiles>();
    faulty->faults.writeBudget = 100;
    faulty->faults.errorCode = ENOSPC;
    // The layer in force until now is kept here and put back after the write; otherwise the faults
    // would also hit later tests.
    std::unique_ptr<plat::FileLayer> system = plat::InstallFiles(std::move(faulty));
    EXPECT_FALSE(WriteKeyValueFile(folder.Path("kv.ini").c_str(), pairs));
    plat::InstallFiles(std::move(system));
    EXPECT_EQ(folder.Read("kv.ini"), old);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("kv.ini.tmp")));
}

// The same with the system's own limit, in a process that may not grow a
// file past 64 bytes: the old file stays and the log says why.
TEST_F(Config, AFileSizeLimitKeepsTheOldFileAndSaysWhy)
{
    const std::string old = "a=old\r\n";
    folder.Write("kv.ini", old);
    std::string where = folder.Path();
    // Past the limit the system sends SIGXFSZ, which ends a process by default; ignored, it lets
    // the write fail with EFBIG instead. The value makes a 104-byte line against the 64 allowed.
    // The limit covers the log file as well, so its message has to be short. Exit code 0 means the
    // write failed as expected.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(where);
            OpenLogFile();
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit {};
            limit.rlim_cur = limit.rlim_max = 64;
            setrlimit(RLIMIT_FSIZE, &limit);
            KArray<KKeyValue> pairs;
            pairs.Push(KKeyValue { "a", std::string(100, 'v').c_str() });
            bool written = WriteKeyValueFile("kv.ini", pairs);
            CloseLogFile();
            EndDeathTestChild(written ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(folder.Read("kv.ini"), old);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("kv.ini.tmp")));
    EXPECT_EQ(folder.Read(std::string(GetModuleBaseName()) + ".ef"),
              "Failed to write \"kv.ini\": " + plat::ErrorMessage(EFBIG) + "\r\n");
}

TEST_F(Config, ReadsKeyValueFilesInOrderWithDuplicates)
{
    // Two lines look alike but differ: "  = blank" is kept with an empty key, while "=lead", with
    // the equals sign in the first column, is dropped. "[Section]=x" is an ordinary pair, since
    // these files have no sections.
    folder.Write("kv.ini", "b = 2\r\n\r\n  = blank\r\nnoequals\r\n=lead\r\n[Section]=x\r\nb=3\r\n a.b[0] = v = w \r\nlast=LF\nx");
    KArray<KKeyValue> pairs;
    // Already in the array, to show that reading appends and does not clear.
    pairs.Push(KKeyValue { "kept", "first" });
    ASSERT_TRUE(ReadKeyValueFile(folder.Path("kv.ini").c_str(), pairs));
    Pairs expected = {
        { "kept", "first" }, { "b", "2" }, { "", "blank" }, { "[Section]", "x" }, { "b", "3" }, { "a.b[0]", "v = w" },
        { "last", "LF" },
    };
    EXPECT_EQ(ToPairs(pairs), expected);
    EXPECT_FALSE(ReadKeyValueFile(folder.Path("missing.ini").c_str(), pairs));
    // One pair from before plus six from the file; the failed read changed nothing.
    EXPECT_EQ(pairs.Count(), 7);
}

TEST_F(Config, PlainKeyValueFileLeavesAScrambledCopyThatReadsTheSame)
{
    folder.Write("KActor.ini", "drawScale=1.5\r\nname = Actor\r\n");
    KArray<KKeyValue> plain;
    ASSERT_TRUE(ReadKeyValueFileWithCopy(folder.Path("KActor.ini").c_str(), folder.Path("KActor.ecf").c_str(),
                                         plain));
    Pairs expected = { { "drawScale", "1.5" }, { "name", "Actor" } };
    EXPECT_EQ(ToPairs(plain), expected);
    std::string copy = folder.Read("KActor.ecf");
    // The source is 15 + 14 bytes with its line ends. The copy has the same length, so it keeps
    // the blanks around the second equals sign, which parsed pairs would have lost.
    ASSERT_EQ(copy.size(), 29u);
    EXPECT_NE(copy, folder.Read("KActor.ini"));

    KArray<KKeyValue> scrambled;
    ASSERT_TRUE(ReadScrambledKeyValueFile(folder.Path("KActor.ecf").c_str(), scrambled));
    EXPECT_EQ(ToPairs(scrambled), expected);

    EXPECT_FALSE(ReadScrambledKeyValueFile(folder.Path("missing.ecf").c_str(), scrambled));
    EXPECT_FALSE(ReadKeyValueFileWithCopy(folder.Path("missing.ini").c_str(), folder.Path("m.ecf").c_str(),
                                          scrambled));
    // A source that cannot be read leaves no copy behind; folder.Read gives this text for an
    // absent file.
    EXPECT_EQ(folder.Read("m.ecf"), "<missing>");
}
