/*
 * Tests the account list kept in tlAccount.txt: its loading, its order and limit of five names,
 * and when it writes the file. The fixture makes a temporary folder the current one, since
 * AccountList is built without a path. Most tests write the file, build a list, which loads it,
 * and then compare the names or the bytes saved.
 */
#include "AccountList.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

class AccountListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());
    }
    // Runs before the members are destroyed, so the process has left the folder by the time
    // m_folder goes.
    void TearDown() override { std::filesystem::current_path(m_previous); }

    std::string FileText() const
    {
        // Binary mode keeps the line ends as stored, so the comparison covers "\r\n" too.
        std::ifstream in(m_folder.Path("tlAccount.txt"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::vector<std::string> Names(const AccountList& list)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < list.Count(); ++i)
            names.push_back(list.Get(i));
        return names;
    }

    TempFolder m_folder;
    std::filesystem::path m_previous;
};

TEST_F(AccountListTest, MissingOrEmptyFileGivesAnEmptyList)
{
    AccountList missing;
    EXPECT_EQ(missing.Count(), 0);
    EXPECT_EQ(missing.First(), "");
    m_folder.Write("tlAccount.txt", "");
    AccountList empty;
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.Get(7), "");
}

TEST_F(AccountListTest, AddAndRemoveFollowTheirRules)
{
    // The names in before are loaded from the file, after is the list expected once the action
    // ran, and written tells whether the action must save. A known name trades places with the
    // first: adding c to a, b, c gives c, b, a and not c, a, b.
    struct Case {
        const char* name;
        std::vector<std::string> before;
        enum { Add, Remove } action;
        const char* account;
        std::vector<std::string> after;
        bool written;
    } cases[] = {
        { "known name swaps with the first", { "a", "b", "c" }, Case::Add, "c", { "c", "b", "a" }, true },
        { "first name changes nothing", { "a", "b" }, Case::Add, "a", { "a", "b" }, false },
        { "new name goes first", { "a", "b" }, Case::Add, "n", { "n", "a", "b" }, true },
        { "sixth name drops the fifth", { "a", "b", "c", "d", "e" }, Case::Add, "n", { "n", "a", "b", "c", "d" }, true },
        { "names are case-sensitive", { "abc" }, Case::Add, "ABC", { "ABC", "abc" }, true },
        { "remove moves later names up", { "a", "b", "c" }, Case::Remove, "b", { "a", "c" }, true },
        { "remove of an unknown name", { "a" }, Case::Remove, "z", { "a" }, false },
        { "remove the only name", { "a" }, Case::Remove, "a", {}, true },
    };
    for (const Case& c : cases) {
        std::string text;
        for (const std::string& name : c.before)
            text += name + "\r\n";
        m_folder.Write("tlAccount.txt", text);
        AccountList list;
        // The list is already loaded. With the file gone, finding one afterwards proves that the
        // action saved, and finding none proves that it did not.
        std::filesystem::remove(m_folder.Path("tlAccount.txt"));
        if (c.action == Case::Add)
            list.Add(c.account);
        else
            list.Remove(c.account);
        EXPECT_EQ(Names(list), c.after) << c.name;
        std::string expected;
        for (const std::string& name : c.after)
            expected += name + "\r\n";
        if (c.written)
            EXPECT_EQ(FileText(), expected) << c.name;
        else
            EXPECT_FALSE(std::filesystem::exists(m_folder.Path("tlAccount.txt"))) << c.name;
    }
}

TEST_F(AccountListTest, NamesWithBlanksAndLongNamesSurviveARoundTrip)
{
    std::string longName(100, 'x');
    {
        // Nothing calls Save here, so the second list finds the names only if Add stored them
        // itself.
        AccountList list;
        list.Add("first one");
        list.Add(longName);
    }
    AccountList again;
    // The name added last comes first, which puts "first one" at index 1.
    EXPECT_EQ(Names(again), (std::vector<std::string> { longName, "first one" }));
    EXPECT_EQ(again.Find("first one"), 1);
    EXPECT_TRUE(again.Contains(longName));
    EXPECT_FALSE(again.Contains("first"));
}

TEST_F(AccountListTest, ReadsAtMostFiveNamesAndSkipsEmptyLines)
{
    // Mixes both kinds of line end. The empty line uses up none of the five places, so e still
    // fits and f is the one left out.
    m_folder.Write("tlAccount.txt", "a\r\n\r\nb\nc\r\nd\r\ne\r\nf\r\n");
    AccountList list;
    EXPECT_EQ(Names(list), (std::vector<std::string> { "a", "b", "c", "d", "e" }));
}

// Found by fuzzing: a line holding the empty slot's mark ended the list
// there, and the next save dropped the names after it.
TEST_F(AccountListTest, TheEmptySlotsMarkIsNoNameAndASaveKeepsEveryName)
{
    m_folder.Write("tlAccount.txt", "a\r\nNULL\r\nb\r\n");
    AccountList list;
    EXPECT_EQ(Names(list), (std::vector<std::string> { "a", "b" }));
    // Saving and loading again shows that b, which follows the mark, is still in the file.
    list.Save();
    AccountList again;
    EXPECT_EQ(Names(again), (std::vector<std::string> { "a", "b" }));
}

TEST_F(AccountListTest, ANameWithALineBreakIsNotSaved)
{
    AccountList list;
    // Stored as it is, this name would read back as two lines, so neither the list nor the file
    // may take it.
    list.Add("two\r\nnames");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("tlAccount.txt")));
}

} // namespace
