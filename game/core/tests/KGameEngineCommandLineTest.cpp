/*
 * Checks how a raw command line is split into the engine's server, list, account and password
 * fields. Each row of the table holds one line and the four texts expected from it, and the
 * parameterized test parses it with a fresh engine, so no row sees what another left. An empty
 * expected text means the field stays empty.
 */
#include "KGameEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

// The server text is compared with two engine fields, since the world and the login server name
// are both filled from the same token.
struct CommandLineCase {
    const char* text;
    const char* server;
    const char* list;
    const char* user;
    const char* password;
};

const CommandLineCase kCommandLineCases[] = {
    // Launcher form.
    { "Talvor.exe \"C:\\Game\\Talvor.exe\" dev:S W 42 F1|F2", "S", "W", "42", "F1|F2" },
    { "Talvor.exe \"C:\\Game\\Talvor.exe\"  dev:S\t\tW \r\n42  F1|F2|k|a extra", "S", "W", "42", "F1|F2|k|a" },
    { "Talvor.exe \"C:\\Game\\Talvor.exe\" dev:S W", "S", "W", "", "" },
    { "Talvor.exe \"C:\\Game\\Talvor.exe\" dev: W 7 t", "", "W", "7", "t" },
    // Manual form: the account after "-q", never a password.
    { "Talvor \"/opt/Talvor\" S W -q N", "S", "W", "N", "" },
    { "Talvor \"/opt/Talvor\" S W -q N:P", "S", "W", "N", "" },
    { "Talvor \"/opt/Talvor\" S W x -qz y -q N more", "S", "W", "N", "" },
    { "Talvor \"/opt/Talvor\" S W -qz N", "S", "W", "", "" },
    { "Talvor \"/opt/Talvor\" S W", "S", "W", "", "" },
    { "Talvor \"/opt/Talvor\" S W -q", "S", "W", "", "" },
    { "Talvor \"/opt/Talvor\" S", "S", "", "", "" },
    // Without the two quotes of the program path there are no tokens.
    { "Talvor dev:S W 42 F1|F2", "", "", "", "" },
    { "Talvor \"/opt/Talvor dev:S W 42 F1|F2", "", "", "", "" },
    { "", "", "", "", "" },
};

// GoogleTest finds this overload by argument type and uses it to show the line of a failing row
// instead of the bytes of the struct.
void PrintTo(const CommandLineCase& c, std::ostream* out)
{
    *out << '[' << c.text << ']';
}

class CommandLine : public ::testing::TestWithParam<CommandLineCase> { };

} // namespace

TEST_P(CommandLine, FillsTheServerListAndAccountFields)
{
    const CommandLineCase& c = GetParam();
    auto engine = std::make_unique<KGameEngine>();
    engine->ParseCommandLine(c.text);
    // KString fields are compared by content through Text(); the last two checks keep a manual
    // "N:P" from leaving its "P" in the password.
    EXPECT_STREQ(engine->worldServerName.Text(), c.server);
    EXPECT_STREQ(engine->loginServerName.Text(), c.server);
    EXPECT_STREQ(engine->_zoneWeb.Text(), c.list);
    EXPECT_STREQ(engine->userName.Text(), c.user);
    EXPECT_STREQ(engine->password.Text(), c.password);
}

INSTANTIATE_TEST_SUITE_P(BothForms, CommandLine, ::testing::ValuesIn(kCommandLineCases));
