// The play state's services as the game engine backs them: its settings,
// effect geometries and server integers.

#include "EnginePlayServices.h"
#include "ChangeLine.h"
#include "FrontEndLists.h"
#include "EntryTable.h"
#include "ForceMarkerTable.h"
#include "InGameState.h"
#include "SkillTable.h"
#include "TableServices.h"
#include "GameCoreTestSupport.h"
#include "KClient.h"
#include "KObjectManager.h"
#include "KTexture.h"
#include "PlatProcess.h"
#include "ScriptHost.h"
#include "StateTable.h"
#include "SystemScriptApi.h"
#include "WingsTables.h"

#include <utility>

namespace {

// Gives each test a KGameEngine that has been through Init, so the services are checked against a
// real engine and not a stub. The engine lives strictly inside the base fixture: made after its
// SetUp and gone before its TearDown. Tests that store made-up pointers in the engine set them
// back to null before they end, because TearDown still runs the engine's Shutdown.
class EnginePlayServicesTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        engine = std::make_unique<KGameEngine>();
        // Init must find this command line already in place, so it is set first; the nullptr
        // afterwards withdraws the text so that it does not carry over into whatever runs next.
        plat::SetRawCommandLine("Talvor.exe \"C:\\Game\\Talvor.exe\" dev:Azure W 42 L|K|A");
        ASSERT_TRUE(engine->Init());
        plat::SetRawCommandLine(nullptr);
    }
    void TearDown() override
    {
        // The reverse of SetUp: Shutdown needs the object, so it comes before reset, and the base
        // fixture goes last because the engine was built on top of it.
        engine->Shutdown();
        engine.reset();
        GameCoreTest::TearDown();
    }

    // Made in SetUp and not with the fixture, since the base fixture has to be ready first. Tests
    // write its fields directly and read them back through CurrentPlayServices().
    std::unique_ptr<KGameEngine> engine;
};

} // namespace

// The services are fetched before the fields are written, so the expected values only come back if
// each call reads the engine as it is now; a copy taken during Init would fail.
TEST_F(EnginePlayServicesTest, SettingsComeFromTheEngineAndServerIntegersStayInTheirTable)
{
    PlayServices& services = CurrentPlayServices();
    // Compared by address: with another implementation current, the values below would come from
    // somewhere other than this engine.
    ASSERT_EQ(&services, &GetEnginePlayServices());
    engine->bossIEntry = 3001;
    engine->chatInterval = 1.5f;
    engine->moveHBFreq = 0.25f;
    engine->forceValidDist = 2.0f;
    engine->forceMoveDist = 6.0f;
    engine->serverInts[165] = 1;
    // Fills the last valid slot, so that the out-of-range reads below can be told from a read
    // clamped to the end, which would give 9 and not 0.
    engine->serverInts[kServerIntCount - 1] = 9;
    // Only stored and handed on.
    KGeom* levelUp = reinterpret_cast<KGeom*>(uintptr_t(0x1000));
    KGeom* destination = reinterpret_cast<KGeom*>(uintptr_t(0x2000));
    engine->updateEffect = levelUp;
    engine->moveDestEffect = destination;

    EXPECT_EQ(services.BossEntry(), 3001);
    // Checked before anything is stored, since -1 has to be the starting value as well as the one
    // that means none.
    EXPECT_EQ(services.MouseMoveBlockState(), -1) << "none until one is named";
    engine->mouseMoveBlockState = 12;
    EXPECT_EQ(services.MouseMoveBlockState(), 12);
    engine->mouseMoveBlockState = -1;
    // Exact comparison is fine for these floats: 1.5, 0.25, 2, 6, 0.5 and 30 are all represented
    // exactly in binary.
    EXPECT_EQ(services.ChatInterval(), 1.5f);
    EXPECT_EQ(services.MoveSetting(PlayMoveSetting::HeartbeatPeriod), 0.25f);
    EXPECT_EQ(services.MoveSetting(PlayMoveSetting::ForceValidDist), 2.0f);
    EXPECT_EQ(services.MoveSetting(PlayMoveSetting::ForceMoveDist), 6.0f);
    engine->camZoomStep = 0.5f;
    engine->camCurDist = 30.0f;
    EXPECT_EQ(services.CameraSetting(PlayCameraSetting::ZoomStep), 0.5f);
    EXPECT_EQ(services.CameraSetting(PlayCameraSetting::CurDist), 30.0f);
    EXPECT_EQ(services.ServerInt(165), 1);
    EXPECT_EQ(services.ServerInt(kServerIntCount - 1), 9);
    // Valid indexes run from 0 to kServerIntCount - 1. One past the end and -1 both answer 0 and
    // do not read outside the table.
    EXPECT_EQ(services.ServerInt(kServerIntCount), 0);
    EXPECT_EQ(services.ServerInt(-1), 0);
    EXPECT_EQ(services.EffectGeom(PlayEffect::LevelUp), levelUp);
    EXPECT_EQ(services.EffectGeom(PlayEffect::MoveDestination), destination);
    // Nothing was stored for Mount, so null must come back and not the geometry of another effect.
    EXPECT_EQ(services.EffectGeom(PlayEffect::Mount), nullptr);
    // With no units given, both permission questions have to answer no without following the null
    // pointers.
    EXPECT_FALSE(services.MayInteract(nullptr, nullptr));
    EXPECT_FALSE(services.MayAttack(nullptr, nullptr));
    engine->updateEffect = nullptr;
    engine->moveDestEffect = nullptr;
}

// Every texture field gets its own address, so two cursors swapped in the mapping would show up as
// a wrong value.
TEST_F(EnginePlayServicesTest, TargetingSettingsAndCursorsComeFromTheEngine)
{
    PlayServices& services = CurrentPlayServices();
    // Only stored and handed on.
    auto texture = [](uintptr_t address) { return reinterpret_cast<KTexture*>(address); };
    engine->selProjTex = texture(0x1000);
    engine->autoSelDist = 40.0f;
    engine->autoSelTimeout = 3.0f;
    engine->cursor = texture(0x2000);
    engine->lootCursor = texture(0x3000);
    engine->attackCursor = texture(0x4000);
    engine->dlgCursor = texture(0x5000);
    engine->tpCursor = texture(0x6000);
    // The null in slot 0 moves the real texture to slot 1, which shows that the function number is
    // used as the index unchanged. The list then has two entries.
    engine->npcCursors.Push(nullptr);
    engine->npcCursors.Push(texture(0x7000));

    EXPECT_EQ(services.SelectionRingTexture(), texture(0x1000));
    EXPECT_EQ(services.AutoSelectDistance(), 40.0f);
    EXPECT_EQ(services.AutoSelectTimeout(), 3.0f);
    EXPECT_EQ(services.CursorTexture(PlayCursor::Default), texture(0x2000));
    EXPECT_EQ(services.CursorTexture(PlayCursor::Loot), texture(0x3000));
    EXPECT_EQ(services.CursorTexture(PlayCursor::Attack), texture(0x4000));
    EXPECT_EQ(services.CursorTexture(PlayCursor::Dialog), texture(0x5000));
    EXPECT_EQ(services.CursorTexture(PlayCursor::TransPoint), texture(0x6000));
    EXPECT_EQ(services.NpcFunctionCursor(1), texture(0x7000));
    // With two entries, 2 is the first index past the end and -1 lies before the start; both give
    // null.
    EXPECT_EQ(services.NpcFunctionCursor(2), nullptr);
    EXPECT_EQ(services.NpcFunctionCursor(-1), nullptr);
    const KColor white = services.RelationColor(nullptr, nullptr);
    // White with full alpha is 1 + 1 + 1 + 1 = 4, so one sum covers all four components as long as
    // none goes above 1. It is the colour given when there are no units to relate.
    EXPECT_EQ(white.r + white.g + white.b + white.a, 4.0f);

    engine->selProjTex = nullptr;
    engine->cursor = engine->lootCursor = engine->attackCursor = engine->dlgCursor = engine->tpCursor = nullptr;
    engine->npcCursors.Empty();
}

// Fills the tables by hand with one full state, one bare state and one wings record, then reads
// them through the services. The tables are not part of the engine, so the test has to empty them
// itself.
TEST_F(EnginePlayServicesTest, StateLooksAndWingsMountsComeFromTheTables)
{
    PlayServices& services = CurrentPlayServices();
    KGeom* aura = reinterpret_cast<KGeom*>(uintptr_t(0x3000));
    // The slots are prepared before the first put, which stores a record at its id.
    StateInfoSlots.prepare();
    auto* shown = NewRecord<StateInfo>();
    shown->guid = 12;
    // The number in the field name is the index in the look: cl_eff1 and cl_eff_bone1 arrive as
    // effects[1] and bones[1], while effects[0] stays null because nothing was set for it.
    shown->cl_eff1 = aura;
    shown->cl_eff_bone1 = KName::FromText("Bip01 Head");
    shown->stateAnim = KName::FromText("stun");
    shown->cl_eff_loop = true;
    StateInfoSlots.put(12, shown);
    auto* bare = NewRecord<StateInfo>();
    // 65535 is the largest id that fits in 16 bits. It has to be found, while 65536, one higher,
    // must be reported missing and not wrap round to 0.
    bare->guid = 65535;
    StateInfoSlots.put(65535, bare);
    auto* wings = NewRecord<WingsCollectInfo>();
    wings->guid = 40;
    wings->displayid = 9100;
    WingsCollectMap.setLastWins(40, wings);

    const UnitStateLook* look = services.FindStateLook(12);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->effects[0], nullptr);
    EXPECT_EQ(look->effects[1], aura);
    EXPECT_STREQ(look->bones[1], "Bip01 Head");
    EXPECT_STREQ(look->anim, "stun");
    EXPECT_TRUE(look->effectsOnAppear);
    // A state without an animation plays none, rather than one called "none".
    look = services.FindStateLook(65535);
    ASSERT_NE(look, nullptr);
    EXPECT_STREQ(look->anim, "");
    EXPECT_EQ(look->effects[1], nullptr);
    EXPECT_FALSE(look->effectsOnAppear);
    // Three ways to miss: 13 is in range but was never filled, 65536 lies past the highest id, and
    // -1 lies below the lowest.
    for (int32_t missing : { 13, 65536, -1 })
        EXPECT_EQ(services.FindStateLook(missing), nullptr) << missing;

    // The 7 is a marker. A hit replaces it with the record's display id 9100; a miss must leave it
    // alone, so a caller's own value survives a failed lookup.
    uint32_t display = 7;
    EXPECT_TRUE(services.FindWingsMount(40, display));
    EXPECT_EQ(display, 9100u);
    display = 7;
    EXPECT_FALSE(services.FindWingsMount(41, display));
    EXPECT_EQ(display, 7u);

    // Frees the records made above and leaves both tables empty for the next test.
    StateInfoSlots.clearAndFree();
    WingsCollectMap.clearAndFree();
}

// The tables reach the play state (learned skills for the skill modifiers,
// the server's NPC names) only while it is the current state.
TEST_F(EnginePlayServicesTest, TheTablesSeeThePlayStateOnlyDuringPlay)
{
    // No play state has been entered yet, so the tables must get null and not a play state that is
    // merely constructed.
    EXPECT_EQ(CurrentTableServices().CurrentPlayState(), nullptr);
    ASSERT_TRUE(SetClientState(CS_InGame, true));
    TablePlayState* tables = CurrentTableServices().CurrentPlayState();
    ASSERT_NE(tables, nullptr);

    // The records go straight into the play state after the tables' pointer was fetched, so
    // finding them shows that the pointer is a live view of this same object.
    InGameState& play = GetInGameState();
    SkillInfo learned;
    learned.guid = 800;
    learned.level = 3;
    // The entry keeps a pointer to the local record, which is why the lookup can be compared by
    // address. The record must therefore outlive its use by the play state.
    play.learnedSkills.Push(LearnedSkillEntry { &learned });
    EXPECT_EQ(tables->FindLearnedSkill(800), &learned);
    EXPECT_EQ(tables->FindLearnedSkill(801), nullptr);

    EntryInfo named;
    named.name = "Keeper";
    play.unitNameRecords.Set(77, named);
    ASSERT_NE(tables->NpcNameMap().Find(77), nullptr);
    EXPECT_STREQ(tables->NpcNameMap().Find(77)->name.Text(), "Keeper");

    // The model is reset while the local skill record is still alive, and before the state is
    // left.
    play.ResetModel();
    ASSERT_TRUE(SetClientState(CS_SelectChar, true));
    EXPECT_EQ(CurrentTableServices().CurrentPlayState(), nullptr);
}

// A key the play state takes runs its binding's script function; a binding
// that names no function is the script host's to report, and without a
// script state nothing is called.
TEST_F(EnginePlayServicesTest, KeyBindingsCallTheirScriptFunctions)
{
    // The script state has to be open before the chunk can be compiled into it, and the functions
    // must exist before a key calls them.
    OpenScriptState();
    KString error;
    // The probe appends "true;" or "false;" to a global string at each call, so one string records
    // how many calls came, in what order and with which argument.
    ASSERT_TRUE(CompileScriptChunk("HotkeyProbeSeen = '' "
                                   "function HotkeyProbe(pressed) HotkeyProbeSeen = HotkeyProbeSeen .. tostring(pressed) .. ';' end",
                                   error, nullptr, nullptr))
        << error.Text();
    ASSERT_TRUE(SetClientState(CS_InGame, true));
    InGameState& play = GetInGameState();
    // The last argument of SetKeys picks the binding by its place in the order of creation: 0
    // gives P to HotkeyProbe and 1 gives N to HotkeyNowhere, a function the chunk does not define.
    play.hotkeys.CreateBinding(KString("HotkeyProbe"), KString(""), 0, 0);
    play.hotkeys.SetKeys(0, 'P', 0);
    play.hotkeys.CreateBinding(KString("HotkeyNowhere"), KString(""), 0, 0);
    play.hotkeys.SetKeys(0, 'N', 1);
    SeamCalls().clear();

    // Together with the later press of P, this makes the expected text: press adds "true;",
    // release "false;", N adds nothing and the second press adds "true;".
    play.OnKey('P', kKeyPress);
    play.OnKey('P', kKeyRelease);
    // A failed call leaves the table as a successful one would.
    play.OnKey('N', kKeyPress);
    // The key counts as held although its function could not be called, so its release is handled
    // in the normal way.
    EXPECT_EQ(play.hotkeys.chordKey, 'N');
    play.OnKey('N', kKeyRelease);
    play.OnKey('P', kKeyPress);
    lua_getfield(ScriptState, LUA_GLOBALSINDEX, "HotkeyProbeSeen");
    // The string is read before the pop, since Lua only guarantees the pointer while the value is
    // on the stack. The pop then leaves the stack at the height it had before.
    EXPECT_STREQ(lua_tostring(ScriptState, -1), "true;false;true;");
    lua_pop(ScriptState, 1);

    CloseScriptState();
    // P is still held from its second press. Its release now meets a binding without a script
    // state, and must be taken without calling anything.
    play.OnKey('P', kKeyRelease);
    play.ResetModel();
    ASSERT_TRUE(SetClientState(CS_SelectChar, true));
}

// Covers two sources: the engine's fields for fonts, distances and textures, and the shared bar
// switches, which are not part of the engine.
TEST_F(EnginePlayServicesTest, TheOverheadLookAndTheNumberTexturesComeFromTheEngineAndTheBarSwitches)
{
    PlayServices& services = CurrentPlayServices();
    // Only stored and handed on.
    KTexture* bar = reinterpret_cast<KTexture*>(uintptr_t(0x3000));
    KTexture* damage = reinterpret_cast<KTexture*>(uintptr_t(0x4000));
    KTexture* label = reinterpret_cast<KTexture*>(uintptr_t(0x5000));
    KGeom* critical = reinterpret_cast<KGeom*>(uintptr_t(0x6000));
    engine->nameShowDist = 40.0f;
    engine->unitNameFont = 3;
    engine->attackHPTex = bar;
    engine->dhDmgTex = damage;
    engine->dhInterBattleScoreFrontTex = label;
    engine->atcCritEffect = critical;
    AttackDisplayFlags& bars = GetAttackDisplayFlags();
    // GetAttackDisplayFlags gives a reference to the shared switches, so a copy is kept and put
    // back at the end; otherwise the changed values would reach later tests.
    const AttackDisplayFlags saved = bars;
    // Only showAttackable is off, and only hpBarsForAttackable comes back false below, so a mix-up
    // of the two kinds of unit would be noticed.
    bars = { .showAttackable = 0, .showNotAttackable = 1, .openAttack = 1 };

    const PlayOverheadLook look = services.OverheadLook();
    EXPECT_EQ(look.nameShowDist, 40.0f);
    EXPECT_EQ(look.unitNameFont, 3);
    EXPECT_EQ(look.healthBar, bar);
    // The icons are handed over by address, so the look must not be used after the engine is gone.
    EXPECT_EQ(look.vipIcons, &engine->vipIcons);
    EXPECT_TRUE(look.hpBarsEnabled);
    EXPECT_FALSE(look.hpBarsForAttackable);
    EXPECT_TRUE(look.hpBarsForOthers);
    EXPECT_EQ(services.NumberTexture(PlayNumberTexture::Damage), damage);
    EXPECT_EQ(services.NumberTexture(PlayNumberTexture::ScoreLabel), label);
    // Nothing was stored for Heal, and null has to come back in place of another kind's texture;
    // the AttackDamage check below does the same for effects.
    EXPECT_EQ(services.NumberTexture(PlayNumberTexture::Heal), nullptr);
    EXPECT_EQ(services.EffectGeom(PlayEffect::AttackCritical), critical);
    EXPECT_EQ(services.EffectGeom(PlayEffect::AttackDamage), nullptr);

    bars = saved;
    engine->attackHPTex = nullptr;
    engine->dhDmgTex = nullptr;
    engine->dhInterBattleScoreFrontTex = nullptr;
    engine->atcCritEffect = nullptr;
}

// The icon is found in two steps, from the profession to its record and from the record's path to
// an object. Each profession here stops at a different point on that way.
TEST_F(EnginePlayServicesTest, AForceMarkerIconIsTheTextureAtItsProfessionsPath)
{
    PlayServices& services = CurrentPlayServices();
    KObject* icon = CreateObject(&KTexture::StaticClass(), "ForceMarkerThree", nullptr, nullptr);
    // A real object at a valid path, but of the wrong class, so the lookup has to check the type
    // and not only whether something is there.
    KObject* plain = CreateObject(&KObject::StaticClass(), "ForceMarkerPlain", nullptr, nullptr);
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(plain, nullptr);
    // Profession 3 appears twice. The second record names the plain object, so if the last record
    // won, its icon would be null and the first check below would fail.
    for (const auto& [profession, path] : { std::pair { 3, "none.ForceMarkerThree" }, std::pair { 4, "none.ForceMarkerPlain" },
                                           std::pair { 5, "none.NoSuchMarker" }, std::pair { 3, "none.ForceMarkerPlain" } }) {
        auto* info = NewRecord<ForceMarkerInfo>();
        info->profession = profession;
        info->path = path;
        ForceMarkerList.append(info);
    }
    // The cast is valid because the object was created with the class KTexture.
    EXPECT_EQ(services.ForceMarkerIcon(3), static_cast<KTexture*>(icon)) << "the first record of a profession";
    EXPECT_EQ(services.ForceMarkerIcon(4), nullptr) << "not a texture";
    EXPECT_EQ(services.ForceMarkerIcon(5), nullptr) << "nothing there";
    EXPECT_EQ(services.ForceMarkerIcon(6), nullptr) << "no record";
    ForceMarkerList.clearAndFree();
    // The names are free again for the next run.
    DeleteObject(icon, ClearReferences::Yes, RemoveFromPackage::No);
    DeleteObject(plain, ClearReferences::Yes, RemoveFromPackage::No);
}

TEST_F(EnginePlayServicesTest, TheLineToTheInterBattleKeepsTheWayBack)
{
    // The flags start as the opposite of what is expected, so each one has to be changed by the
    // call and cannot pass by chance.
    engine->worldServerName = "Azure";
    engine->worldServerAddr = "10.0.0.1";
    engine->worldServerPort = 5000;
    engine->IsInterBattle = false;
    LineChangePending = false;
    WorldChosen = true;
    UseChosenLine = true;
    PlayServices& services = CurrentPlayServices();
    // The old line has to be saved before the new one is written. In the other order port 7001
    // would be stored as the way back, and 5000 would be lost.
    services.PointLineAtInterBattle("10.9.9.9", 7001);
    EXPECT_STREQ(engine->InterBattleToWorldServerName.Text(), "Azure");
    EXPECT_STREQ(engine->InterBattleToWorldIp.Text(), "10.0.0.1");
    EXPECT_EQ(engine->InterBattleToWorldPort, 5000);
    EXPECT_STREQ(engine->worldServerAddr.Text(), "10.9.9.9");
    EXPECT_EQ(engine->worldServerPort, 7001);
    EXPECT_TRUE(engine->IsInterBattle);
    EXPECT_TRUE(services.IsInterBattle());
    EXPECT_TRUE(LineChangePending);
    EXPECT_FALSE(WorldChosen);
    EXPECT_FALSE(UseChosenLine);
    // These flags do not belong to the engine, so destroying it would not reset them; they are set
    // by hand.
    LineChangePending = false;
    WorldChosen = true;
    UseChosenLine = false;

    KGeom* flag = reinterpret_cast<KGeom*>(uintptr_t(0x3000));
    engine->duelGeom = flag;
    EXPECT_EQ(services.DuelFlagGeom(), flag);
    engine->duelGeom = nullptr;
}
