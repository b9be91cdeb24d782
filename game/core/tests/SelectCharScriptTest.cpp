// The SelectChar script functions on a started engine and the real
// selection state, with requests and events captured by a script harness.
#include "CharInfoTable.h"
#include "CharacterList.h"
#include "EngineScriptApi.h"
#include "GameCoreTestSupport.h"
#include "KEngine.h"
#include "RecordContainers.h"
#include "ScriptHarness.h"

#include <memory>

namespace {

class SelectCharScriptTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        previousEngine = TheEngine;
        TheEngine = &clockEngine;
        engine = std::make_unique<KGameEngine>();
        ASSERT_TRUE(engine->Init());
        for (int32_t i = 0; i < 5; ++i) {
            engine->selectCharLocs.Push(KVector { float(10 * i), 0, 0 });
            engine->selectCharRots.Push(KRotator { 0, 1000 * i, 0 });
        }
        ReplaceClientState(CS_SelectChar, &state);
        h = std::make_unique<ScriptHarness>(std::initializer_list<ScriptModule> { SelectCharScriptRows() });
        h->setState(CS_SelectChar);
        ChosenCharacterName = "";
    }
    void TearDown() override
    {
        h.reset();
        RemoveCharacterPreviews();
        CharacterList.Empty();
        CharInfoList.clearAndFree();
        ChosenCharacterName = "";
        CharacterListReceived = false;
        ReplaceClientState(CS_SelectChar, nullptr);
        EXPECT_TRUE(engine->Shutdown());
        engine.reset();
        TheEngine = previousEngine;
        GameCoreTest::TearDown();
    }

    // count entries with previews; entry i is named "c<i>".
    void Scene(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            CharacterList.Push(CharacterEntry {})->name = KString(("c" + std::to_string(i)).c_str());
        state.RebuildPreviews();
    }

    Results Lua(const std::string& chunk) { return h->lua(chunk); }

    KEngine clockEngine;
    KEngine* previousEngine { nullptr };
    std::unique_ptr<KGameEngine> engine;
    SelectCharState state;
    std::unique_ptr<ScriptHarness> h;
};

TEST_F(SelectCharScriptTest, TheListAndOneCharactersValues)
{
    CharacterListReceived = true;
    engine->serverInts[47] = 4;
    CharInfo* warrior = NewRecord<CharInfo>();
    warrior->prof_id = 3;
    warrior->name = "warrior";
    CharInfoList.append(warrior);
    CharacterEntry* entry = CharacterList.Push(CharacterEntry {});
    entry->name = "amy";
    entry->level = 45;
    entry->professionId = 3;
    entry->attribute2 = 7;
    entry->selectStamp = 99;
    entry->renameFlag = 1;
    entry->deleteTime = 1700000000;
    CharacterList.Push(CharacterEntry {})->professionId = 9;

    EXPECT_EQ(Lua("return SelectChar.getAuthState()"), Results { "true" });
    EXPECT_EQ(Lua("return SelectChar.getMax()"), Results { "4" });
    EXPECT_EQ(Lua("return SelectChar.getNum()"), Results { "2" });
    EXPECT_EQ(Lua("return SelectChar.getInfo(0)"),
              (Results { "\"amy\"", "45", "7", "99", "\"warrior\"", "1", "1700000000" }));
    EXPECT_EQ(Lua("return SelectChar.getInfo(1)"), (Results { "\"\"", "0", "0", "0", "\"\"", "0", "0" }));
    EXPECT_EQ(Lua("return SelectChar.getInfo(2)"), Results {});
    EXPECT_EQ(Lua("return SelectChar.getInfo(-1)"), Results {});

    h->setState(CS_InGame);
    EXPECT_EQ(Lua("return SelectChar.getNum()"), Results {});
    EXPECT_EQ(Lua("return SelectChar.getInfo(0)"), Results {});
    EXPECT_EQ(Lua("return SelectChar.getMax()"), Results { "4" });
}

TEST_F(SelectCharScriptTest, ChoosingDeletingAndRestoring)
{
    Scene(3);
    Lua("SelectChar.sel(1)");
    EXPECT_STREQ(ChosenCharacterName.Text(), "c1");
    EXPECT_EQ(state.selectedIndex, 1);
    Lua("SelectChar.sel(3)");
    EXPECT_EQ(state.selectedIndex, 1);

    Lua("SelectChar.del()");
    EXPECT_EQ(h->sent, Results { "C9 02 02 00 63 31" });
    EXPECT_STREQ(state.pendingDeleteName.Text(), "c1");
    h->clear();
    Lua("SelectChar.unDel()");
    EXPECT_EQ(h->sent, Results { "EA 01 02 00 63 31" });

    // A pending deletion keeps the selection from the creation screen.
    SeamCalls().clear();
    Lua("SelectChar.toCrtState()");
    EXPECT_EQ(Recorded(), std::vector<std::string> {});

    h->clear();
    h->setState(CS_InGame);
    Lua("SelectChar.del() SelectChar.unDel() SelectChar.sel(0)");
    EXPECT_EQ(h->sent, Results {});
    EXPECT_STREQ(ChosenCharacterName.Text(), "c1");
    // The budget comes first: the refused calls spent it as well.
    EXPECT_EQ(h->budgetCount, 4);
}

TEST_F(SelectCharScriptTest, LoginRunsTheSelectionsLoginLine)
{
    Scene(1);
    Lua("SelectChar.sel(0)");
    SeamCalls().clear();
    Lua("SelectChar.login()");
    EXPECT_EQ(Recorded(), std::vector<std::string> { "SendEnterGame c0" });
    h->budgetCount = 100;
    SeamCalls().clear();
    Lua("SelectChar.login()");
    EXPECT_EQ(Recorded(), std::vector<std::string> {});
}

TEST_F(SelectCharScriptTest, PasswordAndRenameRequests)
{
    h->setState(-1);
    Lua("SelectChar.sendPW('pw')");
    EXPECT_EQ(h->sent, Results { "18 04 02 00 70 77" });
    h->clear();
    Lua("SelectChar.changeName('a', 'bc')");
    EXPECT_EQ(h->sent, Results { "9D 01 01 00 61 02 00 62 63" });
    h->clear();
    Lua("SelectChar.changeName('a', '') SelectChar.changeName('', 'b') SelectChar.changeName()");
    EXPECT_EQ(h->sent, Results {});
    EXPECT_EQ(h->budgetCount, 4);
}

TEST_F(SelectCharScriptTest, TurningFlags)
{
    Scene(2);
    Lua("SelectChar.sel(0)");
    EXPECT_EQ(Lua("return SelectChar.getURotWay()"), Results {});
    Lua("SelectChar.setURotBegin(false)");
    EXPECT_TRUE(state.rotateRight);
    EXPECT_EQ(Lua("return SelectChar.getURotWay()"), Results { "false" });
    Lua("SelectChar.setURotBegin(true)");
    EXPECT_TRUE(state.rotateLeft);
    EXPECT_EQ(Lua("return SelectChar.getURotWay()"), Results { "true" });
    Lua("SelectChar.setURotEnd(true)");
    EXPECT_FALSE(state.rotateLeft);
    EXPECT_TRUE(state.rotateRight);
    Lua("SelectChar.setURotEnd(false)");
    EXPECT_FALSE(state.rotateRight);
    EXPECT_EQ(Lua("return SelectChar.getURotWay()"), Results {});

    h->setState(CS_InGame);
    Lua("SelectChar.setURotBegin(true)");
    EXPECT_FALSE(state.rotateLeft);
}

} // namespace
