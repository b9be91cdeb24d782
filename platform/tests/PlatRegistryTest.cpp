/*
 * Checks a registry kept as files, where a backslash key path becomes folders and a value a file
 * inside, and the starting of programs with a given command line, folder and environment. Some
 * registry tests also look at the folder directly, so the layout on disk is part of what they fix.
 * The last test runs a real child script and reads what it wrote.
 */
#include "PlatRegistry.h"
#include "PlatStart.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

TEST(PlatRegistry, ValuesAreFilesUnderTheKeyPath)
{
    TempFolder folder;
    plat::FileRegistry registry(folder.Path());
    EXPECT_FALSE(registry.OpenKey("HKEY_LOCAL_MACHINE\\Software\\A"));
    ASSERT_TRUE(registry.CreateKey("HKEY_LOCAL_MACHINE\\Software\\A"));
    EXPECT_TRUE(registry.OpenKey("HKEY_LOCAL_MACHINE\\Software\\A"));
    ASSERT_TRUE(registry.WriteString("HKEY_LOCAL_MACHINE\\Software\\A", "V", "C:\\game\\"));
    EXPECT_EQ(folder.Read("HKEY_LOCAL_MACHINE/Software/A/V"), "C:\\game\\");
    std::string value;
    ASSERT_TRUE(registry.ReadString("HKEY_LOCAL_MACHINE\\Software\\A", "V", value));
    EXPECT_EQ(value, "C:\\game\\");
    // Creating the key does not count as a write; storing the value does.
    EXPECT_EQ(registry.writes, 1);
}

TEST(PlatRegistry, LongValuesAndEscapingNamesAreRefused)
{
    TempFolder folder;
    // The store sits one level down, so the key path that climbs out through K would land in the
    // outer folder, where the last check looks.
    plat::FileRegistry registry(folder.Path("root"));
    ASSERT_TRUE(registry.CreateKey("K"));
    folder.Write("root/K/Big", std::string(1025, 'x'));
    std::string value = "kept";
    EXPECT_FALSE(registry.ReadString("K", "Big", value));
    // A refused read leaves the caller's value as it was.
    EXPECT_EQ(value, "kept");
    EXPECT_FALSE(registry.CreateKey("K\\..\\..\\out"));
    EXPECT_FALSE(registry.WriteString("K", "../out", "x"));
    EXPECT_FALSE(registry.WriteString("K", "a/b", "x"));
    EXPECT_EQ(folder.Read("out"), "<missing>");
}

TEST(PlatRegistry, ReadOnlyStoreRefusesWrites)
{
    TempFolder folder;
    plat::FileRegistry registry(folder.Path());
    ASSERT_TRUE(registry.CreateKey("K"));
    registry.readOnly = true;
    // Opening fails too, even though K exists.
    EXPECT_FALSE(registry.OpenKey("K"));
    EXPECT_FALSE(registry.CreateKey("L"));
    EXPECT_FALSE(registry.WriteString("K", "V", "x"));
    EXPECT_EQ(registry.writes, 0);
}

TEST(PlatStart, OnlyExecutableFilesStart)
{
    TempFolder folder;
    folder.Write("plain.txt", "text");
    plat::PosixStarts starts;
    EXPECT_FALSE(starts.Start({ folder.Path("plain.txt"), "plain.txt", folder.Path() }));
    EXPECT_FALSE(starts.Start({ folder.Path("missing"), "missing", folder.Path() }));
    EXPECT_TRUE(plat::MakeExecutable(folder.Path("plain.txt").c_str()));
    EXPECT_FALSE(plat::MakeExecutable(folder.Path("missing").c_str()));
}

TEST(PlatStart, ExtraEnvironmentValuesReplaceTheirNamesAndTheChildCanBeWaitedFor)
{
    TempFolder folder;
    folder.Write("child.sh", "#!/bin/sh\nprintf '%s|%s|%s' \"$SPAWN_OLD\" \"$SPAWN_NEW\" \"$LAUNCH_COMMAND_LINE\" > seen.txt\n");
    ASSERT_TRUE(plat::MakeExecutable(folder.Path("child.sh").c_str()));
    setenv("SPAWN_OLD", "inherited", 1);
    pid_t child = -1;
    EXPECT_TRUE(plat::SpawnProgram({ folder.Path("child.sh"), "child.sh a b", folder.Path() },
                                   { "SPAWN_OLD=replaced", "SPAWN_NEW=added", "LAUNCH_COMMAND_LINE=forged" }, &child));
    unsetenv("SPAWN_OLD");
    // waitpid on -1 would wait for any child, so the test ends here if none was started.
    ASSERT_GT(child, 0);
    int status = -1;
    // The child writes seen.txt while the test runs on, so it must have ended before the file is
    // read. The script uses a bare file name, which lands in the folder given to the start.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The command line is the start's own, whatever the extra values say.
    EXPECT_EQ(folder.Read("seen.txt"), "replaced|added|child.sh a b");
}
