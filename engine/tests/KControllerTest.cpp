#include "KController.h"

#include "KEnumNames.h"
#include "KExecHandler.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Takes every command that starts with "key" and remembers it.
class KeyCommands : public KExecHandler {
public:
    bool Exec(const char* command) override
    {
        if (std::string(command).rfind("key", 0) != 0)
            return false;
        run.push_back(command);
        return true;
    }
    std::vector<std::string> run;
};

} // namespace

TEST(KController, KeyTableBindsCommandsByKeyNameAndSkipsWhatIsNoKey)
{
    TempFolder folder;
    std::string path = folder.Path("keys.txt");
    std::ofstream(path, std::ios::binary)
        << "IK_F1=key help\r\n"
        << "  IK_A =  key left \r\n"
        << "ik_b=key lower-case names are no keys\r\n"
        << "IK_MAX=key no key\r\n"
        << "no equals sign\r\n"
        << "\r\n"
        << "IK_C=key first\r\n"
        << "IK_C=key second\r\n"
        << "IK_D=key bound\r\n"
        << "IK_D=\r\n";
    auto controller = std::make_unique<KController>();
    controller->keyCmdTableName = path.c_str();
    EXPECT_TRUE(controller->Init());
    EXPECT_STREQ(controller->keyCommands[IK_F1].Text(), "key help");
    EXPECT_STREQ(controller->keyCommands[65].Text(), "key left");
    EXPECT_STREQ(controller->keyCommands[66].Text(), "");
    EXPECT_STREQ(controller->keyCommands[67].Text(), "key second");
    EXPECT_STREQ(controller->keyCommands[68].Text(), "");
}

TEST(KController, AMissingKeyTableLeavesTheBindingsAndStillSucceeds)
{
    auto controller = std::make_unique<KController>();
    controller->keyCommands[65] = "key kept";
    controller->keyCmdTableName = "no-such-key-table.txt";
    EXPECT_TRUE(controller->Init());
    EXPECT_STREQ(controller->keyCommands[65].Text(), "key kept");
}

TEST(KController, OnlyAPressRunsTheBoundCommand)
{
    KeyCommands commands;
    auto controller = std::make_unique<KController>();
    controller->keyCommands[65] = "key jump";
    controller->OnKey(65, 1);
    controller->OnKey(65, 3);
    controller->OnKey(65, 2);
    controller->OnKey(66, 1);
    controller->OnKey(255, 1);
    controller->OnKey(-1, 1);
    EXPECT_EQ(commands.run, std::vector<std::string> { "key jump" });
}
