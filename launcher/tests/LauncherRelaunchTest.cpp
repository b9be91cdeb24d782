/*
 * Covers the launcher's habit of copying itself to _Wendrel.bin and starting that copy, which then
 * does the work. RelaunchFromCopy decides by its argument: with an address it goes on in place,
 * otherwise it copies, builds a new command line from the address in the context and an optional
 * token, and starts it. The tests check both ends of that line, what is handed over and what the
 * copy reads back, including folders with blanks and quotes. The remaining tests cover failed
 * copies and starts, and the install path kept in the registry.
 */
#include "LauncherApp.h"
#include "LauncherRelaunch.h"
#include "LauncherTestFolder.h"
#include "MessageDlg.h"

#include "TempFolder.h"

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace {

class Relaunch : public LauncherTestFolder {
protected:
    void SetUp() override
    {
        LauncherTestFolder::SetUp();
        m_folder.Write("Wendrel.exe", "launcher program");
        context.launcherFolder = Folder();
        context.enterURL = "http://127.0.0.1:9/zonelist.xml";
        // RelaunchFromCopy reads the address and folder from this context and leaves its results
        // in it.
        SetLauncherContext(&context);
    }
    void TearDown() override
    {
        SetLauncherContext(nullptr);
        // Puts the normal file access back after the tests that install a faulty one.
        plat::InstallFiles(nullptr);
        LauncherTestFolder::TearDown();
    }
    // Runs the launcher with that command line; true when it got as far as the zone list.
    bool ReachesZoneList(const std::string& commandLine)
    {
        // WendrelMain brings its own context, so the fixture's gives way first.
        SetLauncherContext(nullptr);
        WriteSettings("0");
        bool zoneList = false;
        LauncherSteps steps = DefaultLauncherSteps();
        steps.loadZoneList = [&] {
            zoneList = true;
            // Reaching this point is all that is asked, and false ends the start before a window
            // opens.
            return false;
        };
        WendrelMain(commandLine, steps);
        return zoneList;
    }

    LauncherContext context;
};

TEST_F(Relaunch, FileArgumentFormsDecideBetweenWorkingAndStartingTheCopy)
{
    const std::string copy = Folder() + "_Wendrel.bin ";
    // An argument with an address is split at the comma into address and token.
    // "WEBtokenWithhtInside" counts as an address too, because of the "ht" in it. Other text is a
    // token and is passed on in quotes behind the address. A token with a quote or a control
    // character in it is dropped, and the copy starts with the address alone.
    struct Case {
        std::string argument;
        RelaunchResult result;
        std::string launchURL, launchToken;
        std::string started;   // empty: nothing started
    } cases[] = {
        { "http://127.0.0.1:9/zonelist.xml,tok", RelaunchGoOn, "http://127.0.0.1:9/zonelist.xml", "tok", "" },
        { "http://127.0.0.1:9/zonelist.xml", RelaunchGoOn, "http://127.0.0.1:9/zonelist.xml", "", "" },
        { "WEBtokenWithhtInside", RelaunchGoOn, "WEBtokenWithhtInside", "", "" },
        { "WEB token with spaces", RelaunchStarted, "", "WEB token with spaces",
          copy + "http://127.0.0.1:9/zonelist.xml,\"WEB token with spaces\"" },
        { "", RelaunchStarted, "", "", copy + "http://127.0.0.1:9/zonelist.xml" },
        { "WEB\"evil", RelaunchStarted, "", "", copy + "http://127.0.0.1:9/zonelist.xml" },
        { "WEB\x01x", RelaunchStarted, "", "", copy + "http://127.0.0.1:9/zonelist.xml" },
    };
    for (const Case& c : cases) {
        // The context is shared by the cases, so results of the case before would otherwise be
        // compared.
        context.launchURL.clear();
        context.launchToken.clear();
        std::filesystem::remove(m_folder.Path("_Wendrel.bin"));
        size_t before = m_starts->Recorded().size();
        EXPECT_EQ(RelaunchFromCopy(c.argument), c.result) << c.argument;
        EXPECT_EQ(context.launchURL, c.launchURL) << c.argument;
        EXPECT_EQ(context.launchToken, c.launchToken) << c.argument;
        auto starts = m_starts->Recorded();
        if (c.started.empty()) {
            EXPECT_EQ(starts.size(), before) << c.argument;
            EXPECT_EQ(m_folder.Read("_Wendrel.bin"), "<missing>");
        } else {
            ASSERT_EQ(starts.size(), before + 1) << c.argument;
            EXPECT_EQ(starts.back().commandLine, c.started);
            EXPECT_EQ(starts.back().program, Folder() + "_Wendrel.bin");
            EXPECT_EQ(m_folder.Read("_Wendrel.bin"), "launcher program");
            struct stat info;
            ASSERT_EQ(stat(m_folder.Path("_Wendrel.bin").c_str(), &info), 0);
            // The copy must carry the execute right, or it could not be started.
            EXPECT_TRUE(info.st_mode & S_IXUSR);
        }
    }
    // The copies worked at the first try, so there was no waiting between tries.
    EXPECT_TRUE(m_clock->sleeps.empty());
}

TEST_F(Relaunch, TheCopyTakesItsTokenBackApart)
{
    ASSERT_EQ(RelaunchFromCopy("WEB token with spaces"), RelaunchStarted);
    std::string handed = m_starts->Recorded().back().commandLine;
    std::string argument;
    {
        // Built in a block of its own so that it is gone before the fixture's context is installed
        // again.
        LauncherApp copy(handed, DefaultLauncherSteps());
        argument = copy.FileArgument();
    }
    SetLauncherContext(&context);
    context.launchToken.clear();
    // The quotes were dropped in splitting, so the copy gets the address, a comma and the bare
    // token, and takes them apart at the comma.
    EXPECT_EQ(RelaunchFromCopy(argument), RelaunchGoOn);
    EXPECT_EQ(context.launchURL, "http://127.0.0.1:9/zonelist.xml");
    EXPECT_EQ(context.launchToken, "WEB token with spaces");
}

TEST_F(Relaunch, LogShowsTheCommandButMasksTheToken)
{
    ASSERT_EQ(RelaunchFromCopy("SECRETTOKEN"), RelaunchStarted);
    std::string log = m_folder.Read("log1.txt");
    EXPECT_EQ(log.find("SECRETTOKEN"), std::string::npos);
    // The mask starts right behind the opening quote, so the address can be read but no part of
    // the token.
    EXPECT_NE(log.find("newCmd = " + Folder() + "_Wendrel.bin http://127.0.0.1:9/zonelist.xml,\"***"),
              std::string::npos);
    // 0 means at the very start of the log: the line about the argument's length appears only for
    // an empty argument.
    EXPECT_EQ(log.find("strPath = " + Folder()), 0u);
}

TEST_F(Relaunch, FirstStartLogsItsSteps)
{
    ASSERT_EQ(RelaunchFromCopy(""), RelaunchStarted);
    // The strPath entry has no line end, so newCmd follows on the same line.
    EXPECT_EQ(m_folder.Read("log1.txt"),
              "cmd.m_strFileName.GetLength() = 0 \nstrPath = " + Folder() + "newCmd = " + Folder()
                  + "_Wendrel.bin http://127.0.0.1:9/zonelist.xml \n");
}

TEST_F(Relaunch, GameFoldersWithBlanksOrQuotesStartTheirCopy)
{
    const std::string url = "http://127.0.0.1:9/zonelist.xml";
    struct Case {
        std::string argument;
        std::string tail;          // after "<folder>_Wendrel.bin "
        std::string copyArgument;  // what the copy reads back
    } forms[] = {
        { "", url, url },
        { "WEB token with spaces", url + ",\"WEB token with spaces\"", url + ",WEB token with spaces" },
    };
    // These copies are really started, so a script can report the line that it received.
    m_starts->spawnNames = { "_Wendrel.bin" };
    for (const char* name : { "plain", "with blank", "two  blanks", "with \"quote" }) {
        std::string folder = m_folder.Path(std::string("games/") + name) + "/";
        std::filesystem::create_directories(folder);
        // The script takes the launcher's place: it is copied to _Wendrel.bin and run from there.
        m_folder.Write(std::string("games/") + name + "/Wendrel.exe",
                       "#!/bin/sh\nprintf '%s' \"$LAUNCH_COMMAND_LINE\" > received.tmp\nmv received.tmp received.txt\n");
        context.launcherFolder = folder;
        for (const Case& form : forms) {
            SCOPED_TRACE(std::string(name) + " / " + form.argument);
            // Every copy writes to the same received.txt, so an old one would end the wait below
            // too early.
            std::filesystem::remove(m_folder.Path("received.txt"));
            size_t before = m_starts->Recorded().size();
            ASSERT_EQ(RelaunchFromCopy(form.argument), RelaunchStarted);
            auto starts = m_starts->Recorded();
            ASSERT_EQ(starts.size(), before + 1);
            EXPECT_EQ(starts.back().program, folder + "_Wendrel.bin");
            EXPECT_EQ(starts.back().commandLine, folder + "_Wendrel.bin " + form.tail);
            // The copy really starts, and its line arrives byte for byte.
            for (int i = 0; i < 500 && m_folder.Read("received.txt") == "<missing>"; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(m_folder.Read("received.txt"), folder + "_Wendrel.bin " + form.tail);
            // The copy finds its argument behind its own path, blanks and all.
            LauncherApp copy(starts.back().commandLine, DefaultLauncherSteps());
            // The path is not quoted in the line, so the blanks in "two  blanks" must not be taken
            // for the end of the program word.
            EXPECT_EQ(copy.FileArgument(), form.copyArgument);
        }
    }
}

TEST_F(Relaunch, ACopyThatCannotStartIsAFailure)
{
    m_starts->result = false;
    // A copy that was made but did not start gives the same result as a copy that failed, and so
    // leads to message 27 as well.
    EXPECT_EQ(RelaunchFromCopy(""), RelaunchCopyFailed);
    EXPECT_NE(m_folder.Read("log1.txt").find("start of " + Folder() + "_Wendrel.bin failed\n"), std::string::npos);

    SetLauncherContext(nullptr);
    WriteSettings("0");
    EXPECT_EQ(WendrelMain(m_program), 0);
    auto modals = plat::TheDialogModel().Modals();
    ASSERT_EQ(modals.size(), 1u);
    EXPECT_EQ(modals[0].tag, 27);
}

TEST(ProgramWords, AreFoundAsTheSystemFindsThem)
{
    TempFolder root;
    std::string folder = root.Path("my game") + "/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "Talvor.exe") << "x";
    std::ofstream(folder + "Wendrel.exe") << "x";
    // An earlier prefix names a file, but outside the folder.
    std::ofstream(root.Path("my")) << "x";
    // A bare name is completed with the folder, and a quoted one ends behind its closing quote. An
    // empty program means that nothing in the folder matched.
    struct Case {
        std::string text;
        std::string program;
        std::string rest;   // what follows the program word
    } cases[] = {
        { folder + "Wendrel.exe tok", folder + "Wendrel.exe", " tok" },
        { folder + "Wendrel.exe", folder + "Wendrel.exe", "" },
        { "Talvor.exe \"" + folder + "Talvor.exe\" dev:a", folder + "Talvor.exe", " \"" + folder + "Talvor.exe\" dev:a" },
        { "\"" + folder + "Wendrel.exe\" x", folder + "Wendrel.exe", " x" },
        // No prefix names a file: the word ends at the first blank, and lies outside the folder.
        { folder + "Missing.exe x", "", " game/Missing.exe x" },
        { "/bin/sh -c true", "", " -c true" },
    };
    for (const Case& c : cases) {
        ProgramWord word = FindProgramWord(c.text, folder);
        EXPECT_EQ(word.program, c.program) << c.text;
        // end is the offset just behind the program word, so the rest keeps its leading blank.
        EXPECT_EQ(c.text.substr(word.end), c.rest) << c.text;
    }
}

TEST_F(Relaunch, TenFailedCopiesWaitTenTimesAndFail)
{
    auto faulty = std::make_unique<plat::FaultyFiles>();
    // Opening a file of this name fails, so no try at writing the copy can succeed.
    faulty->faults.unopenable = "_Wendrel.bin";
    plat::InstallFiles(std::move(faulty));
    EXPECT_EQ(RelaunchFromCopy(""), RelaunchCopyFailed);
    // The clock records the waits instead of sleeping. Ten entries for ten tries mean that the
    // last failure is followed by a wait too.
    EXPECT_EQ(m_clock->sleeps, std::vector<uint32_t>(10, 1000));
    EXPECT_TRUE(m_starts->Recorded().empty());
}

TEST_F(Relaunch, FailedCopyAtStartUpShowsMessage27)
{
    SetLauncherContext(nullptr);
    WriteSettings("0");
    auto faulty = std::make_unique<plat::FaultyFiles>();
    faulty->faults.unopenable = "_Wendrel.bin";
    plat::InstallFiles(std::move(faulty));
    EXPECT_EQ(WendrelMain(m_program), 0);
    auto modals = plat::TheDialogModel().Modals();
    ASSERT_EQ(modals.size(), 1u);
    EXPECT_EQ(modals[0].tag, 27);
    // The ten tries have to be used up before the message appears.
    EXPECT_EQ(m_clock->sleeps.size(), 10u);
}

TEST_F(Relaunch, CopyWithAnAddressWorksInPlace)
{
    // The line already carries an address, so the program goes on without making or starting
    // another copy.
    EXPECT_TRUE(ReachesZoneList(Folder() + "_Wendrel.bin http://127.0.0.1:9/zonelist.xml"));
    EXPECT_TRUE(m_starts->Recorded().empty());
    EXPECT_EQ(m_folder.Read("_Wendrel.bin"), "<missing>");
}

TEST_F(Relaunch, InstallPathIsWrittenOnlyWhenItDiffers)
{
    // The comparison is exact, so a difference in case alone causes a write. A key that exists
    // without a value is left as it is, and a store that cannot be written changes nothing. In the
    // stored column "" stands for the launcher's own folder and "upper" for that folder in
    // capitals.
    struct Case {
        const char* what;
        bool keyExists;
        const char* stored;   // null: no value
        bool readOnly;
        std::string expected; // "<missing>": no value afterwards
        int32_t writes;
    } cases[] = {
        { "nothing yet", false, nullptr, false, Folder(), 1 },
        { "same folder", true, "", false, Folder(), 0 },
        { "case differs", true, "upper", false, Folder(), 1 },
        { "other folder", true, "C:\\old\\", false, Folder(), 1 },
        { "key without value", true, nullptr, false, "<missing>", 0 },
        { "read-only store", false, nullptr, true, "<missing>", 0 },
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(m_folder.Path("registry"));
        // A second registry over the same folder prepares and reads the values, so its writes do
        // not count in m_registry and its read-only switch does not apply.
        plat::FileRegistry setup(m_folder.Path("registry"));
        if (c.keyExists) {
            ASSERT_TRUE(setup.CreateKey(kInstallKey));
        }
        if (c.stored) {
            std::string stored = c.stored;
            if (stored.empty())
                stored = Folder();
            if (stored == "upper") {
                stored = Folder();
                for (char& ch : stored)
                    ch = char(toupper(static_cast<unsigned char>(ch)));
            }
            ASSERT_TRUE(setup.WriteString(kInstallKey, kInstallValue, stored));
        }
        m_registry->readOnly = c.readOnly;
        m_registry->writes = 0;
        // True in every case, even when nothing could be stored, so a failed write does not stop
        // the start.
        EXPECT_TRUE(RegisterInstallPath()) << c.what;
        EXPECT_EQ(m_registry->writes, c.writes) << c.what;
        std::string value = "<missing>";
        // Leaves value untouched when there is nothing to read, so "<missing>" remains.
        setup.ReadString(kInstallKey, kInstallValue, value);
        EXPECT_EQ(value, c.expected) << c.what;
    }
}

TEST_F(Relaunch, ReadOnlyRegistryLetsTheStartGoOn)
{
    m_registry->readOnly = true;
    // The same holds for the whole start-up: it gets to the zone list although the install path
    // could not be stored.
    EXPECT_TRUE(ReachesZoneList(Folder() + "_Wendrel.bin http://127.0.0.1:9/zonelist.xml"));
}

} // namespace
