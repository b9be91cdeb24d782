// The SelectChar script functions on a started engine and the real
// selection state, with requests and events captured by a script harness.
#include "CharInfoTable.h"
#include "CharacterCreationTables.h"
#include "CharacterList.h"
#include "EngineScriptApi.h"
#include "GameCoreTestSupport.h"
#include "KEngine.h"
#include "RecordContainers.h"
#include "ScriptHarness.h"
#include "UnitDispTable.h"

#include <memory>

namespace {

// Installs its own selection and creation states in the client's slots, so a script call acts on
// the members state and creation, and a test reads the effect from their fields. What the scripts
// send, and how much of the request budget they spend, is read from the harness.
class SelectCharScriptTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        // TheEngine is a global shared with other tests; the old pointer is kept here and put back
        // at the end of TearDown.
        previousEngine = TheEngine;
        TheEngine = &clockEngine;
        engine = std::make_unique<KGameEngine>();
        ASSERT_TRUE(engine->Init());
        // Gives the places (0, 0, 0) to (40, 0, 0) with yaws 0 to 4000. Index 4 is the front spot
        // a chosen preview walks to, the others are standing places.
        for (int32_t i = 0; i < 5; ++i) {
            engine->selectCharLocs.Push(KVector { float(10 * i), 0, 0 });
            engine->selectCharRots.Push(KRotator { 0, 1000 * i, 0 });
        }
        // The slots now point at members of this fixture, so TearDown has to set them back to null
        // before the fixture is destroyed.
        ReplaceClientState(CS_SelectChar, &state);
        ReplaceClientState(CS_CreateChar, &creation);
        // This one set of rows serves both script tables: the tests further down call CreateChar
        // functions through the same harness.
        h = std::make_unique<ScriptHarness>(std::initializer_list<ScriptModule> { SelectCharScriptRows() });
        h->setState(CS_SelectChar);
        ChosenCharacterName = "";
    }
    void TearDown() override
    {
        // The harness goes first, while the states and the engine its functions work on still
        // exist. The previews, the lists and the chosen name are globals and would otherwise leak
        // into the next test.
        h.reset();
        RemoveCharacterPreviews();
        CharacterList.Empty();
        CharInfoList.clearAndFree();
        ChosenCharacterName = "";
        CharacterListReceived = false;
        ReplaceClientState(CS_SelectChar, nullptr);
        ReplaceClientState(CS_CreateChar, nullptr);
        MonthList.clearAndFree();
        EXPECT_TRUE(engine->Shutdown());
        engine.reset();
        TheEngine = previousEngine;
        GameCoreTest::TearDown();
    }

    // count entries with previews; entry i is named "c<i>".
    void Scene(int32_t count)
    {
        // Push returns the new entry, which is named in place. The previews are built from the
        // list, so RebuildPreviews has to follow the loop.
        for (int32_t i = 0; i < count; ++i)
            CharacterList.Push(CharacterEntry {})->name = KString(("c" + std::to_string(i)).c_str());
        state.RebuildPreviews();
    }

    Results Lua(const std::string& chunk) { return h->lua(chunk); }

    KEngine clockEngine;
    KEngine* previousEngine { nullptr };
    std::unique_ptr<KGameEngine> engine;
    SelectCharState state;
    CreateCharState creation;
    std::unique_ptr<ScriptHarness> h;
};

TEST_F(SelectCharScriptTest, TheListAndOneCharactersValues)
{
    CharacterListReceived = true;
    // getMax is expected to answer with this setting.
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
    // No CharInfo record has profession 9, so getInfo(1) below must give an empty profession name
    // and still return its full seven values.
    CharacterList.Push(CharacterEntry {})->professionId = 9;

    EXPECT_EQ(Lua("return SelectChar.getAuthState()"), Results { "true" });
    EXPECT_EQ(Lua("return SelectChar.getMax()"), Results { "4" });
    EXPECT_EQ(Lua("return SelectChar.getNum()"), Results { "2" });
    // The order is name, level, attribute2, selectStamp, profession name, renameFlag, deleteTime.
    // "warrior" comes from the record whose prof_id equals the entry's professionId, 3.
    EXPECT_EQ(Lua("return SelectChar.getInfo(0)"),
              (Results { "\"amy\"", "45", "7", "99", "\"warrior\"", "1", "1700000000" }));
    EXPECT_EQ(Lua("return SelectChar.getInfo(1)"), (Results { "\"\"", "0", "0", "0", "\"\"", "0", "0" }));
    // With two entries, 2 is the first index past the end. Out of range gives no return values at
    // all, which a script sees differently from the blanks of entry 1.
    EXPECT_EQ(Lua("return SelectChar.getInfo(2)"), Results {});
    EXPECT_EQ(Lua("return SelectChar.getInfo(-1)"), Results {});

    // getNum and getInfo answer in the selection state and fall silent here, though the list is
    // still filled; getMax does not depend on the state.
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
    // Three entries allow 0 to 2, so 3 is refused and the earlier choice stays.
    Lua("SelectChar.sel(3)");
    EXPECT_EQ(state.selectedIndex, 1);

    // The requests are the state's own; each leaves its pending name.
    Lua("SelectChar.del()");
    EXPECT_STREQ(state.pendingDeleteName.Text(), "c1");
    Lua("SelectChar.unDel()");
    EXPECT_STREQ(state.pendingUndeleteName.Text(), "c1");

    // A pending deletion keeps the selection from the creation screen.
    SeamCalls().clear();
    Lua("SelectChar.toCrtState()");
    EXPECT_EQ(Recorded(), std::vector<std::string> {});

    // Both names are emptied so that a name found after the state change could only come from the
    // calls that should be refused.
    state.pendingDeleteName = "";
    state.pendingUndeleteName = "";
    h->setState(CS_InGame);
    // The budget ends at 4 because del and unDel each ran twice, once in the selection and once
    // here; sel and toCrtState cost nothing.
    Lua("SelectChar.del() SelectChar.unDel() SelectChar.sel(0)");
    EXPECT_TRUE(state.pendingDeleteName.IsEmpty());
    EXPECT_TRUE(state.pendingUndeleteName.IsEmpty());
    EXPECT_STREQ(ChosenCharacterName.Text(), "c1");
    // The budget comes first: the refused calls spent it as well.
    EXPECT_EQ(h->budgetCount, 4);
}

// The enter request takes the chosen name as the player's own.
TEST_F(SelectCharScriptTest, LoginSendsTheSelectionsEnterRequest)
{
    Scene(1);
    Lua("SelectChar.sel(0)");
    Lua("SelectChar.login()");
    EXPECT_STREQ(engine->myUnitName.Text(), "c0");
    engine->myUnitName = "";
    // The state is right and a character is chosen, so only the spent budget can stop this login.
    // The name emptied above stays empty, which shows that no request went out.
    h->budgetCount = 100;
    Lua("SelectChar.login()");
    EXPECT_TRUE(engine->myUnitName.IsEmpty());
    // The budget is freed again, so that the next refusal comes from the state alone.
    h->budgetCount = 0;
    h->setState(CS_InGame);
    Lua("SelectChar.login()");
    EXPECT_TRUE(engine->myUnitName.IsEmpty());
}

TEST_F(SelectCharScriptTest, PasswordAndRenameRequests)
{
    // Neither request depends on the selection state: both go out with the state set to -1.
    h->setState(-1);
    Lua("SelectChar.sendPW('pw')");
    // After the first two bytes the text follows as a 16-bit length, low byte first, and its
    // characters: 02 00, then 70 77 for "pw".
    EXPECT_EQ(h->sent, Results { "18 04 02 00 70 77" });
    h->clear();
    Lua("SelectChar.changeName('a', 'bc')");
    // Two strings in argument order: 01 00 61 is "a", 02 00 62 63 is "bc".
    EXPECT_EQ(h->sent, Results { "9D 01 01 00 61 02 00 62 63" });
    h->clear();
    // An empty or missing name on either side stops the request before anything is sent.
    Lua("SelectChar.changeName('a', '') SelectChar.changeName('', 'b') SelectChar.changeName()");
    EXPECT_EQ(h->sent, Results {});
    EXPECT_EQ(h->budgetCount, 4);
}

TEST_F(SelectCharScriptTest, TurningFlags)
{
    Scene(2);
    Lua("SelectChar.sel(0)");
    // There are three answers: nothing while no turn is held, false for right and true for left.
    EXPECT_EQ(Lua("return SelectChar.getURotWay()"), Results {});
    Lua("SelectChar.setURotBegin(false)");
    EXPECT_TRUE(state.rotateRight);
    EXPECT_EQ(Lua("return SelectChar.getURotWay()"), Results { "false" });
    Lua("SelectChar.setURotBegin(true)");
    EXPECT_TRUE(state.rotateLeft);
    // The right flag is still set from before, so with both held the answer is left.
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

// Adds a record to the global MonthList, which frees it in TearDown. id is the month's number from
// 1, day the number of days it has.
void AddMonth(uint8_t month, uint8_t days)
{
    MonthInfo* info = NewRecord<MonthInfo>();
    info->id = month;
    info->day = days;
    MonthList.append(info);
}

// The request's bytes are the state's own (its tests read them at the
// server); here the name reaches the state's check.
TEST_F(SelectCharScriptTest, CreateHandsTheNameToTheStatesCheck)
{
    h->setState(CS_CreateChar);
    // Twenty characters is the longest name accepted, and newCharName is empty again once it is
    // sent. Twenty-one is refused and the name stays in the field.
    Lua("CreateChar.create('" + std::string(20, 'n') + "')");
    EXPECT_TRUE(creation.newCharName.IsEmpty()) << "taken and sent";
    Lua("CreateChar.create('" + std::string(21, 'n') + "')");
    EXPECT_EQ(creation.newCharName.Length(), 21) << "refused and kept";
    Lua("CreateChar.create('') CreateChar.create()");
    // In call order: 2 for the name that is too long, then 1 for the empty name and 1 for the
    // missing argument. The accepted name raises no error.
    EXPECT_EQ(FiredIntEvents([](int32_t id) { return id == CLGE_CharCreateError; }),
              (IntEventList { { CLGE_CharCreateError, { 2 } },
                              { CLGE_CharCreateError, { 1 } },
                              { CLGE_CharCreateError, { 1 } } }));
    // Each of the four create calls spent budget, the three refused ones included.
    EXPECT_EQ(h->budgetCount, 4);

    // A marker value: a call that got as far as the state's check would overwrite it.
    creation.newCharName = "kept";
    h->setState(CS_SelectChar);
    Lua("CreateChar.create('abc')");
    EXPECT_STREQ(creation.newCharName.Text(), "kept");
    h->budgetCount = 100;
    h->setState(CS_CreateChar);
    Lua("CreateChar.create('abc')");
    EXPECT_STREQ(creation.newCharName.Text(), "kept") << "over the request budget";
}

TEST_F(SelectCharScriptTest, ProfessionAndSexStartTheLooksAgain)
{
    h->setState(CS_CreateChar);
    CharInfo* mage = NewRecord<CharInfo>();
    mage->prof_id = 3;
    mage->name = "mage";
    // The array is indexed by sex, so profession 3 shows display 21 for sex 0 and 22 for sex 1.
    mage->displayId[0] = 21;
    mage->displayId[1] = 22;
    CharInfoList.append(mage);
    creation.hairId = 4;
    creation.headId = 5;
    // The table holds profession 3 alone, so 0 matches no record and the chosen hair stays.
    Lua("CreateChar.setProID(0)");
    EXPECT_EQ(creation.hairId, 4u);
    Lua("CreateChar.setProID(3)");
    EXPECT_EQ(creation.profession, 3);
    EXPECT_EQ(creation.hairId, 0u);
    EXPECT_EQ(creation.headId, 0u);
    EXPECT_EQ(creation.displayId, 21u) << "sex 0 is female";
    EXPECT_EQ(creation.chosenDisplay, nullptr);
    Lua("CreateChar.chgSex(1)");
    EXPECT_EQ(creation.sex, 1);
    EXPECT_EQ(creation.displayId, 22u);
    // A value other than 0 or 1 is not refused: 2 takes the sex from 1 back to 0.
    Lua("CreateChar.chgSex(2)");
    EXPECT_EQ(creation.sex, 0);
    EXPECT_EQ(Lua("return CreateChar.getInfo()"), (Results { "\"mage\"", "0", "3", "0", "0" }));
    // getProInfo takes a position in the list, not a profession id: position 0 holds profession 3,
    // and position 1 is already past the end.
    EXPECT_EQ(Lua("return CreateChar.getProNum(), CreateChar.getProInfo(0)"), (Results { "1", "\"mage\"", "3" }));
    EXPECT_EQ(Lua("return CreateChar.getProInfo(1)"), Results {});
}

TEST_F(SelectCharScriptTest, HairAndHeadPartsOfTheChosenDisplay)
{
    h->setState(CS_CreateChar);
    // Without a chosen display there are no parts to count, and chgHair must cope with the null
    // pointer.
    EXPECT_EQ(Lua("return CreateChar.getHairIconNum()"), Results {});
    Lua("CreateChar.chgHair(0)");
    UnitDispInfo display;
    display.hairParts.FindOrAdd(0).hair_Icon = "short";
    // Keys 0 and 5 leave a gap: there are two parts, but none with key 1.
    display.hairParts.FindOrAdd(5).hair_Icon = "long";
    display.headParts.FindOrAdd(0).head_Icon = "round";
    creation.chosenDisplay = &display;
    EXPECT_EQ(Lua("return CreateChar.getHairIconNum(), CreateChar.getHeadIconNum()"), (Results { "2", "1" }));
    // The index is checked against the count but looked up as a key. Index 1 is below 2 yet has no
    // part, so the name is empty; index 2 fails the check and returns nothing.
    EXPECT_EQ(Lua("return CreateChar.getHairIconName(0), CreateChar.getHairIconName(1)"),
              (Results { "\"short\"", "\"\"" }));
    EXPECT_EQ(Lua("return CreateChar.getHairIconName(2)"), Results {});
    EXPECT_EQ(Lua("return CreateChar.getHeadIconName(0)"), Results { "\"round\"" });
    // Looking up the absent key 1 must not add a part, as FindOrAdd would; the count would then be
    // 3.
    EXPECT_EQ(display.hairParts.Count(), 2);
    Lua("CreateChar.chgHair(1) CreateChar.chgHead(0)");
    EXPECT_EQ(creation.hairId, 1u);
    // Hair 2 and head 1 equal their counts, the first values out of range, so both earlier choices
    // stay.
    Lua("CreateChar.chgHair(2) CreateChar.chgHead(1)");
    EXPECT_EQ(creation.hairId, 1u);
    EXPECT_EQ(creation.headId, 0u);
    // display is a local, so the pointer to it is dropped before it goes out of scope.
    creation.chosenDisplay = nullptr;
}

TEST_F(SelectCharScriptTest, BirthdayFieldsWrap)
{
    h->setState(CS_CreateChar);
    // Months 3 to 11 are left out on purpose for the unknown month at the end.
    AddMonth(1, 31);
    AddMonth(2, 28);
    AddMonth(12, 31);
    Lua("CreateChar.clearBirth()");
    EXPECT_EQ(Lua("return CreateChar.getBirthInfo()"), (Results { "1", "1", "0" }));
    // Constellations run from 0 to 11, so a step back from 0 lands on 11 and a step forward
    // returns to 0.
    EXPECT_EQ(Lua("return CreateChar.chgConstellation(false)"), Results { "true" });
    EXPECT_EQ(creation.constellation, 11);
    Lua("CreateChar.chgConstellation(true)");
    EXPECT_EQ(creation.constellation, 0);
    // A step back from day 1 goes to the last day of the current month, 31 for month 1.
    EXPECT_EQ(Lua("return CreateChar.chgDay(false)"), Results { "true" });
    EXPECT_EQ(creation.birthDay, 31);
    Lua("CreateChar.chgDay(true)");
    EXPECT_EQ(creation.birthDay, 1);
    // Day 30 does not exist in the 28 days of month 2, so after the month changes the day must be
    // 1.
    creation.birthDay = 30;
    Lua("CreateChar.chgMonth(true)");
    EXPECT_EQ(creation.birthMonth, 2);
    EXPECT_EQ(creation.birthDay, 1);
    creation.birthMonth = 12;
    Lua("CreateChar.chgMonth(true)");
    EXPECT_EQ(creation.birthMonth, 1);
    Lua("CreateChar.chgMonth(false)");
    EXPECT_EQ(creation.birthMonth, 12);
    // 13 is no month: month 12 is kept and its 31 days are the answer.
    EXPECT_EQ(Lua("return CreateChar.chgMonthList(13)"), Results { "31" });
    EXPECT_EQ(creation.birthMonth, 12);
    creation.birthDay = 9;
    // Day 0 is refused and the current day, 9, comes back; 31 is valid in month 12 and is taken.
    EXPECT_EQ(Lua("return CreateChar.chgDayList(0)"), Results { "9" });
    EXPECT_EQ(Lua("return CreateChar.chgDayList(31)"), Results { "31" });
    // A month the table does not know.
    EXPECT_EQ(Lua("return CreateChar.chgMonthList(3)"), Results { "29" });
    EXPECT_EQ(creation.birthDay, 1);
    // Without a day count for month 3 the day cannot step, so chgDay answers false. Asking for day
    // 5 answers 1, neither the 5 nor the 7 set before.
    EXPECT_EQ(Lua("return CreateChar.chgDay(true)"), Results { "false" });
    creation.birthDay = 7;
    EXPECT_EQ(Lua("return CreateChar.chgDayList(5)"), Results { "1" });
}

TEST_F(SelectCharScriptTest, CreationViewCameraAndTurning)
{
    h->setState(CS_CreateChar);
    // true moves the target distance outwards, here from 4.8 to 5.0, and false inwards, from 1.7
    // to 1.5.
    creation.cameraDistance = 4.8f;
    Lua("CreateChar.setUCamDistChg(true)");
    EXPECT_EQ(creation.targetCameraDistance, 5.0f);
    creation.cameraDistance = 1.7f;
    Lua("CreateChar.setUCamDistChg(false)");
    EXPECT_EQ(creation.targetCameraDistance, 1.5f);

    // These settings feed the two flights below: the camera location is where switchToView heads,
    // and the time becomes the duration of the path back.
    engine->moveCameraTime = 2;
    engine->createCharCamLoc = { 1, 2, 3 };
    creation.modelPicked = true;
    EXPECT_EQ(Lua("return CreateChar.isSelState()"), Results { "true" });
    Lua("CreateChar.switchToView()");
    EXPECT_EQ(Lua("return CreateChar.isSelState()"), Results { "false" });
    EXPECT_TRUE(creation.viewMoving);
    EXPECT_EQ(creation.viewToLocation.z, 3.0f) << "back to the overview";
    // Going back to the choice cancels the view movement switchToView began and starts the outward
    // path instead.
    Lua("CreateChar.toSelState()");
    EXPECT_FALSE(creation.viewMoving);
    EXPECT_FALSE(creation.pathInward);
    EXPECT_EQ(creation.pathDuration, 2.0f) << "the flight back";

    Lua("CreateChar.setURotBegin(true)");
    EXPECT_TRUE(creation.turnLeft);
    EXPECT_EQ(Lua("return CreateChar.getURotWay()"), Results { "true" });
    // Right is pressed while left is still held, then left is released, so the direction that
    // remains is right, reported as false.
    Lua("CreateChar.setURotBegin(false) CreateChar.setURotEnd(true)");
    EXPECT_FALSE(creation.turnLeft);
    EXPECT_EQ(Lua("return CreateChar.getURotWay()"), Results { "false" });
    Lua("CreateChar.setURotEnd(false)");
    EXPECT_EQ(Lua("return CreateChar.getURotWay()"), Results {});
    // The creation screen has turn flags of its own; the calls above must not reach those of the
    // selection.
    EXPECT_FALSE(state.rotateLeft);
}

} // namespace
