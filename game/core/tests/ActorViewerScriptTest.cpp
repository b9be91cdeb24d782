// The viewer's script tables from Lua: the state check, dressing the edit
// unit, browsing and editing the actions of a package on disk, the displayed
// model, the package object lists and the item slot index.

#include "ActorViewerScriptApi.h"
#include "ActorViewerTesting.h"

#include "ItemTable.h"
#include "KObjectManager.h"
#include "KTexture.h"
#include "PlayServices.h"
#include "ScriptHarness.h"

#include <optional>

namespace {

// Runs Lua chunks through a ScriptHarness and compares what they return, as text, with what the
// fixture's own viewer state holds. Strings come back in quotes, numbers and booleans bare, and an
// empty Results means the call returned no value. A test has to call EnterViewer before the editor
// functions answer, and OpenActions only after that.
class ActorViewerScriptTest : public ActorEditorStateTest {
protected:
    void SetUp() override
    {
        ActorEditorStateTest::SetUp();
        // Over the engine's own script state, which already holds every row.
        h.emplace(std::initializer_list<ScriptModule> { ActorViewerScriptRows(), ItemSlotScriptRows() });
    }
    void TearDown() override
    {
        h.reset();
        // A set PkgRootDir is the mark that OpenActions ran. The viewer leaves first, as its
        // action list and current action point into the package that is closed next.
        if (!PkgRootDir.IsEmpty()) {
            state.Leave();
            if (actions)
                ClosePackage(actions);
            PkgRootDir.Clear();
        }
        FreeItemTable();
        ActorEditorStateTest::TearDown();
    }

    // The viewer as the current client state.
    void EnterViewer()
    {
        Display(0);
        UseViewerConfig();
        // The fixture's state takes the viewer's slot, so that a test can read through the member
        // what a script changed through CurrentActorEditor().
        ReplaceClientState(CS_ActorEditor, &state);
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(SetClientState(CS_ActorEditor, true));
        ASSERT_EQ(CurrentActorEditor(), &state);
        // The harness keeps a state index apart from the client's, so both have to name the
        // viewer.
        h->setState(CS_ActorEditor);
        // Events fired on the way in are dropped, so that a test counts only its own.
        FiredGameEvents().clear();
    }

    // A package "acts" on disk with the actions "aa" and "swing", opened by
    // the script.
    void OpenActions()
    {
        // Has to be set before the package is made and opened, since the script gives a bare name
        // that is looked up under this root.
        PkgRootDir = folder.Path().c_str();
        actions = CreatePackage("acts", "");
        ASSERT_NE(actions, nullptr);
        // Made in the opposite order to the one the viewer lists: "swing" is made first but found
        // at index 1, which the tests below rely on.
        for (const char* name : { "swing", "aa" })
            (void)CreateObject(&KUnitAction::StaticClass(), name, nullptr, actions);
        ASSERT_EQ(Run("EditorActor.openActionPackage('acts') return EditorActor.getUnitActionNum()"),
                  Results { "2" });
    }

    Results Run(const std::string& chunk) { return h->lua(chunk); }

    // Optional because it is built after the base SetUp and has to go before the base TearDown.
    std::optional<ScriptHarness> h;
    KPackage* actions { nullptr };
};

// The state gets an edit unit and a current action without being entered, so that a function which
// skipped the state check would have something to change.
TEST_F(ActorViewerScriptTest, OutsideTheViewerEveryEditorFunctionAnswersNothingAndChangesNothing)
{
    Display(0);
    ASSERT_TRUE(state.Exec("createActor 0"));
    state.currentAction = Make<KUnitAction>("act", &package);
    state.unitActions.Push(state.currentAction);
    FiredGameEvents().clear();
    h->setState(CS_InGame);
    int32_t checked = 0;
    // Walks the row table itself, so a new function is covered without being named here. The
    // shared arguments offer an index first, an object path second and plain numbers after that.
    for (const ScriptRow& row : ActorViewerScriptRows()) {
        const std::string call = std::string("return ") + row.name + "(0, 'pkg.x', 1, 1, 1, 1, 1, 1, 1)";
        EXPECT_EQ(Run(call), Results {}) << row.name;
        ++checked;
    }
    // Keeps the loop from passing on an empty or shortened table. The number has to follow when a
    // row is added or removed.
    EXPECT_EQ(checked, 60);
    EXPECT_EQ(state.editUnitRecord.hairId, 0);
    EXPECT_EQ(state.currentAction->anims.Count(), 0);
    EXPECT_TRUE(state.currentAction->effects.IsEmpty());
    EXPECT_EQ(state.currentAction->shakeLife, 0.0f);
    EXPECT_TRUE(ViewerEvents().empty());
}

// Each setter gets a different number from 2 to 12, so a value stored in the wrong field shows up
// in the item info.
TEST_F(ActorViewerScriptTest, DressingTheEditUnitKeepsEachPieceAndReportsIt)
{
    EnterViewer();
    EXPECT_EQ(Run("return EditorActor.getEditorUnitItemInfo()"), Results {}) << "no edit unit yet";
    // With no edit unit the setter is ignored without a script error: the chunk runs on and still
    // returns the count of the empty display list.
    EXPECT_EQ(Run("EditorActor.setEquipHat(5) return EditorActor.getDispNum()"), Results { "0" });
    EXPECT_TRUE(ViewerEvents().empty());

    Run("EditorActor.createEditUnit()");
    ASSERT_NE(state.editUnit, nullptr);
    // A new edit unit has display id 1, although EnterViewer registers a record for id 0.
    EXPECT_EQ(state.editUnit->GetInt(IDisplayID), 1);
    FiredGameEvents().clear();
    Run("EditorActor.setHairSection(2) EditorActor.setHeadSection(3) EditorActor.setEquipHand(4)"
        " EditorActor.setEquipFoot(5) EditorActor.setEquipBody(6) EditorActor.setEquipHat(7)"
        " EditorActor.setEquipLItem(8, 1) EditorActor.setEquipRItem(9, 2) EditorActor.setFashionBack(10)"
        " EditorActor.setFashionMouth(11) EditorActor.setFashionGlass(12)");
    // Eleven setters give eleven events without arguments, one for each call.
    EXPECT_EQ(ViewerEvents(), IntEventList(11, { CLGE_EUnitPropUpdate, {} }));
    // Set from C++ to a known value. Two of the fourteen results are therefore 4, this one and the
    // hand piece from setEquipHand(4); the last eight, 5 to 12, follow the setters from foot to
    // glass.
    state.editUnitRecord.profession = 4;
    EXPECT_EQ(Run("return EditorActor.getEditorUnitItemInfo()"),
              (Results { "1", "2", "3", "4", "1", "4", "5", "6", "7", "8", "9", "10", "11", "12" }));

    // The tool bones stay as they are.
    const EditUnitRecord before = state.editUnitRecord;
    EXPECT_EQ(Run("return EditorActor.setRToolBone(3)"), Results {});
    EXPECT_EQ(Run("return EditorActor.setLToolBone(4)"), Results {});
    // Comparing the whole record catches a write to any field, not only to one meant for tools.
    EXPECT_EQ(std::memcmp(&before, &state.editUnitRecord, sizeof before), 0);

    // A display id without a record changes nothing, the stored id included.
    FiredGameEvents().clear();
    Run("EditorActor.setEditUnitDispID(77)");
    EXPECT_EQ(state.editUnitRecord.displayId, 1);
    EXPECT_TRUE(ViewerEvents().empty());
    Display(9);
    Run("EditorActor.setEditUnitDispID(9)");
    // The change has to reach both the stored record and the live unit.
    EXPECT_EQ(state.editUnitRecord.displayId, 9);
    EXPECT_EQ(state.editUnit->GetInt(IDisplayID), 9);

    // Draws the tools, then sheathes them again.
    EXPECT_EQ(state.editUnit->toolsDrawn, 0);
    Run("EditorActor.toolSwitch()");
    EXPECT_EQ(state.editUnit->toolsDrawn, 1);
    Run("EditorActor.toolSwitch()");
    EXPECT_EQ(state.editUnit->toolsDrawn, 0);
}

TEST_F(ActorViewerScriptTest, TheDisplayListAndTheDisplayedModel)
{
    EnterViewer();
    EXPECT_EQ(Run("return EditorActor.getCurDispAnimNum()"), Results {}) << "nothing displayed";
    EXPECT_EQ(Run("return EditorActor.getCurDispBoneNum()"), Results {});
    // Only id 0 has a record. The count takes in both ids, while asking for the entry at index 1,
    // id 44, returns nothing.
    UnitDispIdList.Push(0);
    UnitDispIdList.Push(44);
    EXPECT_EQ(Run("return EditorActor.getDispNum()"), Results { "2" });
    // The argument is a position in the list, not a display id. The model was made without a name,
    // so the expected text is read back from the object.
    EXPECT_EQ(Run("return EditorActor.getDispInfo(0)"), (Results { "0", "\"" + std::string(displays[0]->geom->name.Text()) + "\"" }));
    EXPECT_EQ(Run("return EditorActor.getDispInfo(1)"), Results {}) << "44 has no record";
    EXPECT_EQ(Run("return EditorActor.getDispInfo(2)"), Results {});
    // The test takes its ids out itself, as the fixture's TearDown names only UnitDispMap.
    UnitDispIdList.Empty();

    Run("EditorActor.createEditUnit()");
    // The cast holds because Display() builds each model as a KSkelMesh, with one animation "cast"
    // and one bone "root".
    auto* model = static_cast<KSkelMesh*>(state.editDisplay->geom);
    model->_anim[0]->_skeName = KName::FromText("skel01");
    model->_anim[0]->_frame = 12;
    // The script gets this as 2: the fraction is cut off, where rounding would give 3.
    model->_anim[0]->_frameDelta = 2.75f;
    // Differs from the bone's index 0, to show that the bone info reports the stored id.
    model->_skel[0]._ID = 6;
    EXPECT_EQ(Run("return EditorActor.getCurDispAnimNum()"), Results { "1" });
    EXPECT_EQ(Run("return EditorActor.getCurDispAnimInfo(0)"), (Results { "\"cast\"", "\"skel01\"", "2", "12" }));
    EXPECT_EQ(Run("return EditorActor.getCurDispAnimInfo(1)"), Results {});
    EXPECT_EQ(Run("return EditorActor.getCurDispBoneNum()"), Results { "1" });
    EXPECT_EQ(Run("return EditorActor.getCurDispBoneInfo(0)"), (Results { "6", "\"root\"" }));
    EXPECT_EQ(Run("return EditorActor.getCurDispBoneInfo(-1)"), Results {});

    // A static mesh has neither animations nor bones.
    state.editDisplay->geom = Make<KGeom>("rock", &package);
    // A displayed mesh without a skeleton answers 0, whereas with nothing displayed the same calls
    // return no value at all.
    EXPECT_EQ(Run("return EditorActor.getCurDispAnimNum(), EditorActor.getCurDispBoneNum()"),
              (Results { "0", "0" }));
    EXPECT_EQ(Run("return EditorActor.getCurDispAnimInfo(0)"), Results {});
    state.editDisplay->geom = model;

    Run("EditorActor.setEditUnitGeom('pkg.rock')");
    EXPECT_EQ(state.editUnit->geom, static_cast<KGeom*>(FindObjectByPath("pkg.rock")));
    // An object of the wrong class and a path that finds nothing are both refused, and the unit
    // keeps pkg.rock.
    Make<KUnitAction>("notgeom", &package);
    Run("EditorActor.setEditUnitGeom('pkg.notgeom') EditorActor.setEditUnitGeom('pkg.none')");
    EXPECT_STREQ(state.editUnit->geom->name.Text(), "pkg.rock");
}

TEST_F(ActorViewerScriptTest, BrowsingTheActionsOfAPackage)
{
    EnterViewer();
    EXPECT_EQ(Run("return EditorActor.getUnitActionPkgName()"), Results {}) << "no package open";
    OpenActions();
    EXPECT_EQ(Run("return EditorActor.getUnitActionPkgName()"), Results { "\"acts\"" });
    EXPECT_EQ(Run("return EditorActor.getUnitActionHistroyNum(), EditorActor.getUnitActionHistroyName(0)"),
              (Results { "1", "\"acts\"" }));
    EXPECT_EQ(Run("return EditorActor.getUnitActionHistroyName(1)"), Results {});

    // Pointers into the list let the test fill the action directly, with two animations but a
    // single standby.
    KUnitAction* swing = state.unitActions[1];
    swing->anims.Push(KName::FromText("hit"));
    swing->anims.Push(KName::FromText("hit2"));
    swing->standbyAnims.Push(KName::FromText("wait"));
    swing->shakeLife = 0.5f;
    swing->toolTail = true;
    // This query also writes: it grows standbyAnims from one entry to two, to match anims.
    EXPECT_EQ(Run("return EditorActor.getUnitActionInfo(1)"),
              (Results { "\"swing\"", "2", "0", "false", "0", "0.5", "0", "true" }));
    EXPECT_EQ(swing->standbyAnims.Count(), 2) << "one standby per animation";
    EXPECT_EQ(Run("return EditorActor.getUnitActionInfo(2)"), Results {});

    // Tails: the action's own texture, else the engine's default one.
    swing->tailWidth = 3;
    swing->tailMaxParticles = 40;
    swing->tailColor = { 0.25f, 0.5f, 1, 1 };
    swing->tailBlendType = 2;
    engine->toolTailDefTex = Make<KTexture>("deftail", &package);
    // The colour comes back as three numbers, 0.25, 0.5 and 1, followed by the texture path; the
    // blend type is last.
    EXPECT_EQ(Run("return EditorActor.getUnitActionTailInfo(1)"),
              (Results { "3", "0", "40", "0.25", "0.5", "1", "\"pkg.deftail\"", "0", "0", "2" }));
    Make<KTexture>("tail", &package);
    // The second call finds no texture made under that name, so pkg.tail stays.
    Run("EditorActor.setUnitAction(1) EditorActor.setActionTailTexture('pkg.tail')"
        " EditorActor.setActionTailTexture('pkg.rock')");
    // select(7, ...) drops the first six results, so the list starts at the texture path.
    EXPECT_EQ(Run("return select(7, EditorActor.getUnitActionTailInfo(1))"),
              (Results { "\"pkg.tail\"", "0", "0", "2" }));

    // Names only under the package root.
    FiredGameEvents().clear();
    // The last but one passes through two rounds of escaping: four backslashes here are two in the
    // Lua source and one in the name the function receives.
    for (const char* name : { "../acts", "sub/acts", "sub\\\\acts", ".." })
        Run(std::string("EditorActor.openActionPackage('") + name + "')");
    EXPECT_TRUE(ViewerEvents().empty());
    // A refused name also leaves the open package in place.
    EXPECT_EQ(state.actionPackage, actions);
}

TEST_F(ActorViewerScriptTest, EditingTheCurrentAction)
{
    EnterViewer();
    OpenActions();
    // Opening a package selects no action, so edits have no target until setUnitAction.
    EXPECT_EQ(Run("EditorActor.setActionAnimInfo(0, 'x') return EditorActor.getActionAnimInfo(0)"), Results {})
        << "no current action";
    // The package has two actions, so index 9 is out of range and selects nothing.
    Run("EditorActor.setUnitAction(9)");
    EXPECT_EQ(state.currentAction, nullptr);
    Run("EditorActor.setUnitAction(1)");
    KUnitAction* swing = state.currentAction;
    ASSERT_NE(swing, nullptr);
    EXPECT_STREQ(swing->GetLocalName(), "swing");

    FiredGameEvents().clear();
    // One call sizes both lists and fires a single event.
    Run("EditorActor.setActionAnimNum(2, 1)");
    EXPECT_EQ(swing->anims.Count(), 2);
    EXPECT_EQ(swing->standbyAnims.Count(), 2);
    EXPECT_EQ(ViewerEvents(), (IntEventList { { CLGE_EUnitActionsUpdate, {} } }));
    Run("EditorActor.setActionAnimInfo(1, 'run') EditorActor.setActionStandbyAnimInfo(0, 'idle')");
    EXPECT_EQ(Run("return EditorActor.getActionAnimInfo(1), EditorActor.getActionStandbyAnimInfo(0)"),
              (Results { "\"run\"", "\"idle\"" }));
    // Cut by hand so that index 1 is valid for anims but past the end of standbyAnims. The setter
    // has to check the list it writes to.
    swing->standbyAnims.Resize(1);
    Run("EditorActor.setActionStandbyAnimInfo(1, 'lost')");
    EXPECT_EQ(swing->standbyAnims.Count(), 1) << "inside anims but outside standbyAnims";
    // A negative count is ignored and does not empty the lists.
    Run("EditorActor.setActionAnimNum(-1, 1)");
    EXPECT_EQ(swing->anims.Count(), 2);

    // Effects: appended at any index past the end, grown and shrunk.
    Make<KGeom>("spark", &package);
    // The list is empty, so index 7 appends the effect at 0, which is why the bone and delay calls
    // use 0. The negative index and the unknown path add nothing, leaving one effect.
    Run("EditorActor.setActionEff(7, 'pkg.spark') EditorActor.setActionEffBone(0, 'hand')"
        " EditorActor.setActionEffDelay(0, 0.5) EditorActor.setActionEff(-1, 'pkg.spark')"
        " EditorActor.setActionEff(3, 'pkg.nothing')");
    ASSERT_EQ(swing->effects.Count(), 1);
    EXPECT_EQ(Run("return EditorActor.getActionEffectInfo(0)"), (Results { "\"pkg.spark\"", "\"hand\"", "0.5" }));
    // Growing from one to three adds blank entries, which have to start with no geometry, no bone
    // and no delay.
    Run("EditorActor.setActionEffNum(3, 1)");
    ASSERT_EQ(swing->effects.Count(), 3);
    EXPECT_EQ(swing->effects[2].effGeom, nullptr);
    EXPECT_EQ(swing->effects[2].boneName, KName());
    EXPECT_EQ(swing->effects[2].delayTime, 0.0f);
    EXPECT_EQ(Run("return EditorActor.getActionEffectInfo(2)"), Results {}) << "no geometry";
    // Three entries exist, so index 5 lands at 3 and leaves no gap.
    Run("EditorActor.setActionEff(5, 'pkg.spark')");
    ASSERT_EQ(swing->effects.Count(), 4);
    EXPECT_EQ(swing->effects[3].delayTime, 0.0f);
    // Shrinking drops entries from the end; the first keeps its delay of 0.5.
    Run("EditorActor.setActionEffNum(1, 1)");
    ASSERT_EQ(swing->effects.Count(), 1);
    EXPECT_EQ(swing->effects[0].delayTime, 0.5f);

    // The shake arguments are wait, life and intensity. The tail call starts with the on switch
    // and the width; after the particle count 30 come red, green, blue and alpha, then the blend
    // type.
    Run("EditorActor.setActionCameraShake(0.25, 1.5, 3) EditorActor.setActionTailInfo(true, 2, 0.1, 30, 1, 0.5,"
        " 0.25, 0.75, 4) EditorActor.setActionTailReduce(0.3) EditorActor.setActionTailOffset(0.6)");
    EXPECT_EQ(swing->shakeWaitTime, 0.25f);
    EXPECT_EQ(swing->shakeLife, 1.5f);
    EXPECT_EQ(swing->shakeIntensity, 3.0f);
    EXPECT_TRUE(swing->toolTail);
    EXPECT_EQ(swing->tailWidth, 2.0f);
    EXPECT_EQ(swing->tailMaxParticles, 30);
    EXPECT_EQ(swing->tailColor.a, 0.75f);
    EXPECT_EQ(swing->tailBlendType, 4);
    EXPECT_EQ(swing->tailReduce, 0.3f);
    EXPECT_EQ(swing->tailOffset, 0.6f);

    // A new action is listed; saving writes the package file.
    Run("EditorActor.createUnitAction('zz')");
    // The new action is at index 2, after the two listed before, and starts with no animations, no
    // effects and no tail.
    EXPECT_EQ(Run("return EditorActor.getUnitActionNum(), EditorActor.getUnitActionInfo(2)"),
              (Results { "3", "\"zz\"", "0", "0", "false", "0", "0", "0", "false" }));
    // The new package's file is first written by its save.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("acts")));
    Run("EditorActor.saveActionPackage()");
    ASSERT_TRUE(std::filesystem::exists(folder.Path("acts")));
    EXPECT_GT(std::filesystem::file_size(folder.Path("acts")), 0u);
}

TEST_F(ActorViewerScriptTest, PlayingAnActionIgnoresTheFirstArgument)
{
    RegisterGameClasses();
    EnterViewer();
    Run("EditorActor.createEditUnit()");
    auto* action = Make<KUnitAction>("swing", &package);
    // The name matches the animation that Display() gives its models, so the edit unit can find
    // it.
    action->anims.Push(KName::FromText("cast"));
    // The shake life serves as the sign that the action was played: it turns up in state.shake.
    action->shakeLife = 2;
    state.currentAction = action;
    Run("EditorActor.ActionGo('anything', false)");
    EXPECT_EQ(state.shake.life, 2.0f);
    // Cleared so that the second call has to set the shake again and cannot pass on the first
    // one's value.
    state.shake = {};
    Run("EditorActor.ActionGo(nil, true)");
    EXPECT_EQ(state.shake.life, 2.0f);
}

TEST_F(ActorViewerScriptTest, PackageObjectsAndParticles)
{
    EnterViewer();
    OpenActions();
    EXPECT_EQ(Run("return EditorActor.getPackageObjsNum('acts')"), Results {}) << "not listed yet";
    // Listing fills a cache that the count and info calls read. The path out of the root adds no
    // entry, so the cache holds one package.
    Run("EditorActor.getPackageObjs('acts') EditorActor.getPackageObjs('../acts')");
    EXPECT_EQ(state.packageObjectCache.Count(), 1);
    EXPECT_EQ(Run("return EditorActor.getPackageObjsNum('acts')"), Results { "2" });
    const Results first = Run("return EditorActor.getPackageObjsInfo('acts', 0)");
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1], "\"KUnitAction\"");
    // Either action may come first, so only the start of the path is checked. rfind with position
    // 0 matches at the start alone, and the opening quote belongs to the result text.
    EXPECT_EQ(first[0].rfind("\"acts.", 0), 0u) << first[0];
    EXPECT_EQ(Run("return EditorActor.getPackageObjsInfo('acts', 2)"), Results {});

    for (const char* name : { "fire_a", "smoke", "fire_b" })
        state.particleSystems.Push(Make<KParticleSys>(name, &package));
    EXPECT_EQ(Run("return EditorActor.getAllParticlesNum(), EditorActor.getParticlesInfo(2)"),
              (Results { "3", "\"pkg.fire_b\"" }));
    EXPECT_EQ(Run("return EditorActor.getParticlesInfo(3)"), Results {});
    // Selects fire_a and fire_b, at 0 and 2 in the full list. The second match therefore answers
    // 2, an index for getParticlesInfo, not its own position 1.
    Run("EditorActor.setRefParticlesName('fire')");
    EXPECT_EQ(Run("return EditorActor.getRefParticlesNum(), EditorActor.getRefParticlesID(1)"),
              (Results { "2", "2" }));
    EXPECT_EQ(Run("return EditorActor.getRefParticlesID(2)"), Results {});
}

TEST_F(ActorViewerScriptTest, TheItemSlotIndexAnswersInEveryState)
{
    // Lua keeps exactly one value from a call that is not last in the list, while the last may add
    // none. The single "0" is thus the slot count, and the item count returned nothing.
    EXPECT_EQ(Run("return EAItem.getSlotNum(), EAItem.getNumBySlotID(3)"), Results { "0" }) << "not loaded";
    ItemSlotList.Push(3);
    ItemSlotList.Push(11);
    auto* items = NewRecord<KArray<int32_t>>();
    items->Push(100);
    items->Push(205);
    SlotItemMap.setLastWins(11, items);
    // A slot with an empty list answers 0, unlike slot 4 below, which has no list and answers
    // nothing.
    SlotItemMap.setLastWins(3, NewRecord<KArray<int32_t>>());
    for (int32_t index : { -1, int32_t(CS_InGame), int32_t(CS_ActorEditor) }) {
        // Only the harness's index changes; the slot functions have to answer the same without the
        // viewer being entered.
        h->setState(index);
        // Slots are addressed in two ways: getSlotIDByID takes a position, so 1 gives slot 11,
        // while the others take the slot id. Item 1 of slot 11 is the second one pushed, 205.
        EXPECT_EQ(Run("return EAItem.getSlotNum(), EAItem.getSlotIDByID(1), EAItem.getNumBySlotID(11),"
                      " EAItem.getGuidById(11, 1), EAItem.getNumBySlotID(3)"),
                  (Results { "2", "11", "2", "205", "0" }));
        EXPECT_EQ(Run("return EAItem.getSlotIDByID(2)"), Results {});
        EXPECT_EQ(Run("return EAItem.getGuidById(11, 2)"), Results {});
        EXPECT_EQ(Run("return EAItem.getGuidById(4, 0)"), Results {});
        EXPECT_EQ(Run("return EAItem.getNumBySlotID(4)"), Results {});
    }
}

// The player's own unit in the unit map, for the combat numbers.
class OwnUnitMap : public PlayServices {
public:
    // Knows one unit at most; another id, or no unit set, gives null.
    KUnit* FindUnit(uint32_t unitId) const override { return own && own->unitId == unitId ? own : nullptr; }

    KUnit* own { nullptr };
};

// The floating numbers of the play state, one line each.
std::vector<std::string> ShownNumbers()
{
    std::vector<std::string> shown;
    // std::to_string prints six decimals, so an amount of 35.5 reads 35.500000 in the expected
    // lines.
    for (const auto& entry : GetInGameState().combatText.Entries())
        shown.push_back(std::to_string(entry->unitId) + " type " + std::to_string(entry->type) + " kind " +
                        std::to_string(entry->kind) + " " + std::to_string(entry->amount) +
                        (entry->showLabel ? " labelled" : ""));
    return shown;
}

// Swaps in play services that know only the fixture's unit, and puts the former ones back before
// that unit and the services are destroyed.
class PlayTestScriptTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        // Has to be read before the install below replaces it.
        previous = &CurrentPlayServices();
        InstallPlayServices(&numbers);
        self.unitId = 42;
        self.renderedThisFrame = 1;
        numbers.own = &self;
    }
    void TearDown() override
    {
        // The play state may still point at self, a member of this fixture, so it is reset while
        // the unit exists.
        GetInGameState().ResetModel();
        GetInGameState().combatText.Clear();
        InstallPlayServices(previous);
        GameCoreTest::TearDown();
    }

    ScriptHarness h { GameTestScriptRows() };
    OwnUnitMap numbers;
    PlayServices* previous { nullptr };
    KUnit self;
};

TEST_F(PlayTestScriptTest, NumbersGoOverThePlayersOwnUnitOnlyInPlay)
{
    // Each call's results are gathered in a table and the lengths added up, so 0 means that none
    // of the three handed a value back.
    const char* const calls = "local a = { GameTest.addDamageInfo(2, 35.5) } local b = { GameTest.addExpInfo(120, 3) }"
                              " local q = { GameTest.showQuestEff(true, true, false) } return #a + #b + #q";
    // Set even for the viewer, so that the missing numbers there come from the client state and
    // not from a missing unit.
    GetInGameState().playerUnit = &self;
    ASSERT_TRUE(SetClientState(CS_ActorEditor, true));
    EXPECT_EQ(h.lua(calls), Results { "0" });
    EXPECT_TRUE(ShownNumbers().empty()) << "the viewer is current";

    ASSERT_TRUE(SetClientState(CS_InGame, true));
    EXPECT_EQ(h.lua(calls), Results { "0" }) << "no player unit yet";
    EXPECT_TRUE(ShownNumbers().empty());
    // Entering play dropped the unit set at the start, so it is set again.
    GetInGameState().playerUnit = &self;
    EXPECT_EQ(h.lua(calls), Results { "0" });
    // The damage call gives type 2 with 35.5; the experience call gives type 1 with 120, kind 3
    // and a label. The quest effect adds no number.
    EXPECT_EQ(ShownNumbers(), (std::vector<std::string> { "42 type 2 kind 0 35.500000",
                                                         "42 type 1 kind 3 120.000000 labelled" }));
}

} // namespace
