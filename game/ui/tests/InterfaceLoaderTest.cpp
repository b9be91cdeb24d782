// Interface list and layout files made into frames, their sections, templates,
// scripts and the passes over the finished tree; and the unload.
#include "FrameEvents.h"
#include "InterfaceLoaderFixture.h"

#include <gtest/gtest.h>

namespace {

// Writes small layout, list and script files into the temporary folder, or entries into the script
// archive, loads them and checks the frames that come out. LoadInterfaceFile takes a list through
// its layouts to the passes over the finished tree, while LoadFrameFile builds the frames of a
// single layout. Results are read from the global frame map, RootFrame, the tick, animation and
// listener lists, and the log that script handlers fill through Record. A frame name may exist
// only once, so a test that loads the same names again calls UnloadInterface in between.
constexpr const char* kRootLayout = R"(<!-- the screen -->
<Frame name="FRAME_ROOT_PARENT">
  <Frames>
    <Frame name="Panel">
      <Position self="FAT_Center" rel="FAT_Center" width="100" height="50"/>
      <Frames>
        <Frame name="Button">
          <Attrib click="true"/>
          <Script><FE_OnLoad>Record('load Button', FRAME_THIS == Button, FRAME_PARAM)</FE_OnLoad></Script>
        </Frame>
      </Frames>
      <Script><FE_OnLoad>Record('load Panel', FRAME_THIS == Panel)</FE_OnLoad></Script>
    </Frame>
  </Frames>
</Frame>
)";

} // namespace

TEST_F(LoaderTest, AListLoadsItsLayoutsInOrderThenLaysOutInitsAndAnnouncesTheTree)
{
    folder.Write("ui/Root.xml", kRootLayout);
    folder.Write("ui/Template.xml", R"(<Frame name="Spare"><Position width="10" height="10"/></Frame>)");
    // The paths use backslashes and another letter case than the files on disk, and both must
    // still be found. The unknown element and the FILE without an attribute are passed over and do
    // not fail the list.
    WriteList("Login.xml", R"(<FILE file="ui\Root.xml"/><Other/><FILE file="UI\template.XML"/><FILE/>)");

    EXPECT_TRUE(LoadInterfaceFile("Login.xml", false));
    ASSERT_NE(RootFrame, nullptr);
    EXPECT_EQ(RootFrame, FindFrame("FRAME_ROOT_PARENT"));
    KGUIFrame* panel = FindFrame("Panel");
    KGUIFrame* button = FindFrame("Button");
    ASSERT_TRUE(panel && button);
    EXPECT_EQ(panel->parent, RootFrame);
    EXPECT_EQ(button->parent, panel);
    // Spare stands at the top level of its own layout, so it is loaded and can be found by name
    // but does not become a child of the root.
    EXPECT_EQ(RootFrame->children.Count(), 1);
    // 600 / 768 of a unit per pixel: sizes round up.
    EXPECT_EQ(panel->pixelWidth, 79);
    // 50 units at 600 / 768 = 0.78125 give 39.06 pixels, hence 40; the width of 100 gives 78.125,
    // hence 79.
    EXPECT_EQ(panel->pixelHeight, 40);
    // The load handlers run from the parent down, although Panel's script section stands after its
    // child in the layout. Each handler can already compare FRAME_THIS with the global of its own
    // frame.
    EXPECT_EQ(TakeLog(), (Lines { "load Panel true", "load Button true 0" }));
    EXPECT_NE(FindFrame("Spare"), nullptr);
    EXPECT_FALSE(button->inheritedHidden);
    EXPECT_EQ(FindFrame("Nothing"), nullptr);
    EXPECT_EQ(FindFrame(nullptr), nullptr);
}

TEST_F(LoaderTest, ADuplicateNameFailsTheElementItsAncestorsTheFileAndTheList)
{
    // FRAME_ROOT_PARENT takes its name before its children are read, so the nested element of that
    // name is the duplicate. First is complete by then; Never comes after the failure and is not
    // made.
    folder.Write("Root.xml", R"(<Frame name="FRAME_ROOT_PARENT">
  <Frames>
    <Frame name="Outer"><Frames>
      <Frame name="First"/>
      <Frame name="FRAME_ROOT_PARENT"/>
      <Frame name="Never"/>
    </Frames>
    <Script><FE_OnLoad>Record('load')</FE_OnLoad></Script></Frame>
  </Frames>
</Frame>)");
    folder.Write("Later.xml", R"(<Frame name="Later"/>)");
    // Root.xml comes first in the list, and its failure stops the list before Later.xml is read.
    WriteList("List.xml", R"(<FILE file="Root.xml"/><FILE file="Later.xml"/>)");

    EXPECT_FALSE(LoadInterfaceFile("List.xml", false));
    // A failed element does not take back what was built: Outer and First stay in the frame map
    // until an unload.
    EXPECT_NE(FindFrame("Outer"), nullptr);
    EXPECT_NE(FindFrame("First"), nullptr);
    EXPECT_EQ(FindFrame("Never"), nullptr);
    EXPECT_EQ(FindFrame("Later"), nullptr);
    // The root's tail never ran, and no pass did.
    EXPECT_EQ(RootFrame, nullptr);
    // Outer's load handler would have written a line if the load pass had run over the half-built
    // tree.
    EXPECT_TRUE(TakeLog().empty());
    // The unload must also work after a failed load, when frames are registered but RootFrame is
    // null.
    UnloadInterface();
    EXPECT_EQ(FindFrame("First"), nullptr);
}

TEST_F(LoaderTest, AFrameElementFailsOnABadClassNameParentOrTemplate)
{
    // In order: an unknown class, no name, an empty name, an unknown parent, an unknown template,
    // a template of another class, an XML declaration ahead of the frame, a script file that does
    // not exist, a handler that does not compile and an element that is never closed.
    struct Case {
        const char* layout;
    } cases[] = {
        { R"(<Nothing name="A"/>)" },
        { R"(<Frame/>)" },
        { R"(<Frame name=""/>)" },
        { R"(<Frame name="A" parent="Missing"/>)" },
        { R"(<Frame name="A" inherit="Missing"/>)" },
        { R"(<Frame name="T"/><TTextFrame name="A" inherit="T"/>)" },
        { R"(<?xml version="1.0"?><Frame name="A"/>)" },
        { R"(<Frame name="A"><Script file="missing.lua"/></Frame>)" },
        { R"(<Frame name="A"><Script><FE_OnShow>this is not lua</FE_OnShow></Script></Frame>)" },
        { R"(<Frame name="A")" },
    };
    for (const Case& c : cases) {
        folder.Write("Bad.xml", c.layout);
        EXPECT_FALSE(LoadFrameFile("Bad.xml")) << c.layout;
        // Several cases use the name A, and some can leave frames behind. Without the unload a
        // later case could fail as a duplicate and prove nothing about its own layout.
        UnloadInterface();
    }
    EXPECT_FALSE(LoadFrameFile("Missing.xml"));
}

// Shadowed sets nearly every section, Plain and Centre cover the text shadow's edge cases, and
// Bare shows the defaults of a frame without sections. None of them is the root, which
// LoadFrameFile accepts.
TEST_F(LoaderTest, SectionsSetTheFrameAsTheirAttributesSay)
{
    folder.Write("Looks.xml", R"(
<Frame name="Shadowed">
  <Attrib hide="TRUE" click="True" scroll="true" alphaMode="CAM_Bright" ttRows="3" isShowCursor="true"/>
  <Position self="FAT_Bottom" rel="fat_center" offsetX=" 12px" offsetY="-4" angle="1.5"/>
  <Text text="hi" r="0.5" g="0.25" b="1" a="0.75" bb="0.1" shadow="TST_All" sWeight="2" anchor="TAT_Center"/>
  <Textures a="0.5" PTexType="EPTT_VPallette">
    <TexInfo left="1" top="2" right="11" bottom="22"/>
    <Other/>
    <TexInfo left="0" top="0" right="4" bottom="6"/>
  </Textures>
  <PolyonInfo><Point x="1" y="2"/><Point y="7"/><Point/></PolyonInfo>
  <Desc desc="about"/>
  <Tags tag0="5" tag7="-2"/>
</Frame>
<Frame name="Plain"><Attrib hide="yes" click="1"/><Text/></Frame>
<Frame name="Centre"><Text shadow="TST_Center" sWeight="3"/></Frame>
<Frame name="Bare"/>)");
    ASSERT_TRUE(LoadFrameFile("Looks.xml"));

    KGUIFrame* shadowed = FindFrame("Shadowed");
    EXPECT_TRUE(shadowed->hidden);
    EXPECT_TRUE(shadowed->click);
    // isShowCursor sets a global switch and not a field of the frame, so one layout turns frame
    // cursors on for the whole interface. The fixture sets it to false before each test.
    EXPECT_TRUE(ShowFrameCursors);
    EXPECT_EQ(shadowed->alphaMode, CAM_Bright);
    EXPECT_EQ(shadowed->richTextRows, 3);
    EXPECT_TRUE(AnimatedFrameList.Contains(shadowed));
    EXPECT_EQ(shadowed->selfAnchor, FAT_Bottom);
    // Names compare exactly: the other letter case keeps the anchor.
    EXPECT_EQ(shadowed->parentAnchor, FAT_LeftTop);
    // The number is read from " 12px": the leading space is skipped and reading stops at the first
    // letter.
    EXPECT_EQ(shadowed->offsetX, 12);
    EXPECT_EQ(shadowed->offsetY, -4);
    EXPECT_FLOAT_EQ(shadowed->turnStep, 1.5f);
    EXPECT_STREQ(shadowed->text.Text(), "hi");
    // The bottom colour takes the values of the top one unless it has its own: red stays 0.5,
    // while bb replaces the blue of 1 with 0.1.
    EXPECT_FLOAT_EQ(shadowed->bottomTextColor.r, 0.5f);
    EXPECT_FLOAT_EQ(shadowed->bottomTextColor.b, 0.1f);
    EXPECT_FLOAT_EQ(shadowed->bottomTextColor.a, 0.75f);
    EXPECT_FLOAT_EQ(shadowed->textFadeTarget, 0.75f);
    EXPECT_EQ(shadowed->textAnchor, TAT_Center);
    // The client has no fonts: every font number is out of range.
    EXPECT_EQ(shadowed->font, 8);
    // TST_All makes one shadow for each diagonal, moved by the weight of 2 in both directions.
    ASSERT_EQ(shadowed->shadowOffsets.Count(), 4);
    const int32_t expected[4][2] = { { -2, -2 }, { 2, -2 }, { -2, 2 }, { 2, 2 } };
    for (int32_t i = 0; i < 4; ++i) {
        const TextShadowOffset& o = shadowed->shadowOffsets[i];
        EXPECT_EQ(o.left, expected[i][0]);
        EXPECT_EQ(o.top, expected[i][1]);
        // Right equals left and bottom equals top, so an offset moves the shadow without changing
        // its size.
        EXPECT_EQ(o.right, expected[i][0]);
        EXPECT_EQ(o.bottom, expected[i][1]);
    }
    // The unknown element between the two TexInfo elements gets an entry as well, which makes
    // three.
    ASSERT_EQ(shadowed->textureList.Count(), 3);
    // The region comes from the first TexInfo, but the cell size comes from the last one: 4 - 0 by
    // 6 - 0, where the first would have given 10 by 20.
    EXPECT_EQ(shadowed->textureRegion.left, 1);
    EXPECT_EQ(shadowed->textureRegion.bottom, 22);
    EXPECT_FLOAT_EQ(shadowed->textureCellWidth, 4);
    EXPECT_FLOAT_EQ(shadowed->textureCellHeight, 6);
    EXPECT_EQ(shadowed->paletteType, EPTT_VPallette);
    EXPECT_FLOAT_EQ(shadowed->textureFadeTarget, 0.5f);
    ASSERT_EQ(shadowed->polygonPoints.Count(), 3);
    // A point without a coordinate keeps the one of the point before it. The second point takes x
    // = 1 from the first, and the empty third one repeats (1, 7).
    EXPECT_EQ(shadowed->polygonPoints[1].x, 1);
    EXPECT_EQ(shadowed->polygonPoints[1].y, 7);
    EXPECT_EQ(shadowed->polygonPoints[2].y, 7);
    EXPECT_STREQ(shadowed->description.Text(), "about");
    EXPECT_EQ(shadowed->tags[0], 5);
    EXPECT_EQ(shadowed->tags[7], -2);

    KGUIFrame* plain = FindFrame("Plain");
    // Only the word true, in any of the letter cases tried here, switches an attribute on; "yes"
    // and "1" leave it off.
    EXPECT_FALSE(plain->hidden);
    EXPECT_FALSE(plain->click);
    // An empty Text element is enough to build the default shadow: right and bottom with a weight
    // of 1, which gives the offset (1, 1).
    ASSERT_EQ(plain->shadowOffsets.Count(), 1);
    EXPECT_EQ(plain->shadowOffsets[0].left, 1);
    EXPECT_EQ(plain->shadowOffsets[0].top, 1);
    // A centred shadow has no direction to move in, so even a weight of 3 makes no offset.
    EXPECT_EQ(FindFrame("Centre")->shadowOffsets.Count(), 0);

    KGUIFrame* bare = FindFrame("Bare");
    EXPECT_EQ(bare->alphaMode, CAM_Translucent);
    EXPECT_TRUE(bare->pasteAllowed);
    EXPECT_EQ(bare->shadow, TST_RightBottom);
    EXPECT_EQ(bare->shadowWeight, 1);
    // The default shadow kind and weight are set, but the offsets are built only when a Text
    // section is read.
    EXPECT_EQ(bare->shadowOffsets.Count(), 0);
    EXPECT_FLOAT_EQ(bare->scale, 1.0f);
}

TEST_F(LoaderTest, OnlyFramesBelowTheRootTickAndAnimate)
{
    folder.Write("Tick.xml", R"(
<Frame name="Template"><Script><FE_OnTick>Record('tick')</FE_OnTick></Script></Frame>
<Frame name="FRAME_ROOT_PARENT"><Frames>
  <Frame name="Box"><Attrib hide="true"/><Frames>
    <Frame name="Clock"><Script><FE_OnTick>Record('tick')</FE_OnTick></Script></Frame>
    <UnitFrame name="Unit"/>
  </Frames></Frame>
</Frames></Frame>
<UnitFrame name="LooseUnit"/>)");
    ASSERT_TRUE(LoadFrameFile("Tick.xml"));
    // Template has the same tick handler as Clock but does not hang below the root, so it must not
    // tick.
    EXPECT_FALSE(TickFrameList.Contains(FindFrame("Template")));
    // Being hidden through Box does not keep a frame out of the tick list; it only shows in
    // inheritedHidden.
    EXPECT_TRUE(TickFrameList.Contains(FindFrame("Clock")));
    EXPECT_TRUE(FindFrame("Clock")->inheritedHidden);
    EXPECT_TRUE(AnimatedFrameList.Contains(FindFrame("Unit")));
    EXPECT_TRUE(FindFrame("Unit")->alwaysAnimated);
    // LooseUnit has the same class as Unit, so only its place outside the root's tree keeps it out
    // of the list.
    EXPECT_FALSE(AnimatedFrameList.Contains(FindFrame("LooseUnit")));
    EXPECT_FALSE(AnimatedFrameList.Contains(FindFrame("Box")));
    EXPECT_TRUE(AnimatedFrameList.Contains(RootFrame));
}

TEST_F(LoaderTest, ACopyTakesTheTemplatesLooksHandlersAndChildrenButNotItsPolygon)
{
    // Base stands before Copy because a template is looked up by name when the copy's element is
    // read.
    folder.Write("Copy.xml", R"(
<Frame name="Base">
  <Position width="30" height="20"/>
  <Text text="base" shadow="TST_Left" sWeight="2"/>
  <PolyonInfo><Point x="1" y="1"/></PolyonInfo>
  <Frames><Frame name="Label"><Text text="label"/></Frame></Frames>
  <Script><FE_OnShow>Record('show', FRAME_THIS == Copy)</FE_OnShow></Script>
</Frame>
<Frame name="FRAME_ROOT_PARENT"><Frames>
  <Frame name="Copy" inherit="Base"><Text shadow="TST_Top"/></Frame>
</Frames></Frame>)");
    ASSERT_TRUE(LoadFrameFile("Copy.xml"));
    KGUIFrame* copy = FindFrame("Copy");
    EXPECT_EQ(copy->width, 30);
    EXPECT_STREQ(copy->text.Text(), "base");
    EXPECT_EQ(copy->polygonPoints.Count(), 0);
    // The copy keeps the template's offset and its own Text section adds another. TST_Left gives
    // left = -2, then TST_Top gives top = -2 with the weight of 2 taken over from Base.
    ASSERT_EQ(copy->shadowOffsets.Count(), 2);
    EXPECT_EQ(copy->shadowOffsets[0].left, -2);
    EXPECT_EQ(copy->shadowOffsets[1].top, -2);
    // A copied child is named after the copy followed by its own name, Copy + Label, because the
    // template's Label still holds the plain name.
    KGUIFrame* label = FindFrame("CopyLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->parent, copy);
    EXPECT_STREQ(label->text.Text(), "label");
    // The handler was written in Base, yet it runs with the copy as FRAME_THIS.
    copy->FireEvent(FE_OnShow, 0, nullptr, 0);
    EXPECT_EQ(TakeLog(), (Lines { "show true" }));
}

TEST_F(LoaderTest, ScriptFilesRunOnceFromTheDiskAsSourceOrPrecompiledChunks)
{
    folder.Write("s.lua", "Record('source')");
    {
        lua_State* state = ScriptState;
        // This compiles the text and leaves the function on the stack without running it, so the
        // later "compiled" line can only come from the load.
        ASSERT_EQ(luaL_loadstring(state, "Record('compiled')"), 0);
        std::string chunk;
        lua_dump(
            state,
            [](lua_State*, const void* p, size_t size, void* out) {
                // lua_dump may hand over the chunk in several pieces, so each is appended with its
                // size; the chunk is binary and can contain zero bytes. Returning 0 lets the dump
                // go on.
                static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
                return 0;
            },
            &chunk);
        // Drops the compiled function, so the script stack is as it was before.
        lua_settop(state, -2);
        folder.Write("c.l", chunk);
    }
    // The source file is asked for as S.LUA but stored as s.lua, so the name must be found
    // whatever its letter case.
    folder.Write("Scripts.xml", R"(<Frame name="A"><Script file="S.LUA"/></Frame><Frame name="B"><Script file="c.l"/></Frame>)");
    ASSERT_TRUE(LoadFrameFile("Scripts.xml"));
    EXPECT_EQ(TakeLog(), (Lines { "source", "compiled" }));
}

TEST_F(LoaderTest, TheArchiveComesFirstAndOneEntryGivesAScriptBothItsBytesAndLength)
{
    InterfaceFromArchive = true;
    AddArchived("list.xml", R"(<FILE file="root.xml"/>)", 23);
    AddArchived("root.xml", R"(<Frame name="Wrong"/>)", 21);
    // Names match in any letter case, and the last matching entry wins over the earlier root.xml.
    AddArchived("ROOT.XML", R"(<Frame name="FRAME_ROOT_PARENT"><Script file="run.lua"/></Frame>)", 64);
    // The first match is longer than the last one's bytes.
    AddArchived("run.lua", "Record('first one, long enough to over-read')", 44);
    AddArchived("RUN.LUA", "Record('last')", 14);
    folder.Write("root.xml", "<Frame name=\"Disk\"/>");

    EXPECT_TRUE(LoadInterfaceFile("LIST.xml", false));
    EXPECT_EQ(FindFrame("Wrong"), nullptr);
    EXPECT_EQ(FindFrame("Disk"), nullptr);
    EXPECT_NE(RootFrame, nullptr);
    EXPECT_EQ(TakeLog(), (Lines { "last" }));
    // This lookup returns the first match's length, while the bytes below come from the last
    // match: 14 and the closing zero byte. A loader that paired 44 with those 15 bytes would read
    // past their end, so both must come from one entry.
    EXPECT_EQ(ArchivedScriptLength("Run.lua"), 44);
    EXPECT_EQ(ReadArchivedInterfaceFile("run.LUA").Count(), 15);
    EXPECT_EQ(ReadArchivedInterfaceFile("none").Count(), 0);

    // Found nowhere: nothing loaded, and not a failure while the archive is on.
    UnloadInterface();
    EXPECT_TRUE(LoadInterfaceFile("absent.xml", false));
    EXPECT_EQ(RootFrame, nullptr);
    InterfaceFromArchive = false;
    EXPECT_FALSE(LoadInterfaceFile("absent.xml", false));

    // A stored file starting with a zero byte is not read from the disk instead.
    InterfaceFromArchive = true;
    // The length of 8 is passed because the text starts with a zero byte, which would otherwise
    // end the string at once.
    AddArchived("zero.xml", std::string("\0<FILE/>", 8), 8);
    // If the disk were tried, this list would load the archived root and succeed, so the expected
    // failure shows that it was not.
    folder.Write("zero.xml", R"(<FILE file="root.xml"/>)");
    EXPECT_FALSE(LoadInterfaceFile("zero.xml", false));
}

TEST_F(LoaderTest, AListWithoutTheRootFailsAfterLoadingItsFiles)
{
    folder.Write("A.xml", R"(<Frame name="A"/>)");
    WriteList("List.xml", R"(<FILE file="A.xml"/>)");
    // The list fails for want of FRAME_ROOT_PARENT, but only after its files are done, so A
    // remains registered.
    EXPECT_FALSE(LoadInterfaceFile("List.xml", false));
    EXPECT_NE(FindFrame("A"), nullptr);
}

TEST_F(LoaderTest, AddOnsAreNotEvenCheckedOutsideThePlayState)
{
    folder.Write("Root.xml", R"(<Frame name="FRAME_ROOT_PARENT"/>)");
    folder.Write("Extra.xml", R"(<Frame name="Extra" parent="FRAME_ROOT_PARENT"/>)");
    WriteList("Addon.xml", R"(<FILE file="Extra.xml"/>)");
    // An INTERFACE entry names another list, not a layout; Addon.xml would in turn bring in
    // Extra.xml.
    WriteList("List.xml", R"(<FILE file="Root.xml"/><INTERFACE file="Addon.xml"/>)");
    // The digest file is missing, so in the play state the add-on is refused too.
    EXPECT_TRUE(LoadInterfaceFile("List.xml", false));
    EXPECT_EQ(FindFrame("Extra"), nullptr);
    // The second load makes FRAME_ROOT_PARENT again and would fail on the duplicate name without
    // this.
    UnloadInterface();
    PlayStateHost host;
    InstallInterfaceHost(&host);
    // A refused add-on is left out without failing the list that names it.
    EXPECT_TRUE(LoadInterfaceFile("List.xml", false));
    EXPECT_EQ(FindFrame("Extra"), nullptr);
}

TEST_F(LoaderTest, UnloadSavesTheAccountFirstThenForgetsEveryFrameAndList)
{
    folder.Write("Root.xml", R"(<Frame name="FRAME_ROOT_PARENT"><Frames>
  <Frame name="Saver"><Script>
    <FE_OnLoad>Listen(FRAME_THIS)</FE_OnLoad>
    <FE_OnGameEvent>Record('event', FRAME_PARAM, Saver == FRAME_THIS, FindFrameByName('Saver') == FRAME_THIS)</FE_OnGameEvent>
    <FE_OnTick>Record('tick')</FE_OnTick>
  </Script></Frame>
</Frames></Frame>)");
    // Both functions must exist before the load, because the load handler already calls Listen.
    RegisterScriptFunction(
        [](lua_State* state) {
            RegisterGameEventListener(static_cast<KGUIFrame*>(ScriptArgObject(state, 1)), CLGE_SaveAccount);
            return 0;
        },
        "Listen", "_G");
    RegisterScriptFunction(
        [](lua_State* state) {
            ScriptPushObject(FindFrame(ScriptArgString(state, 1)));
            return 1;
        },
        "FindFrameByName", "_G");
    WriteList("List.xml", R"(<FILE file="Root.xml"/>)");
    ASSERT_TRUE(LoadInterfaceFile("List.xml", false));
    // Observer and focus are set by hand so that the checks below can see the unload clear them.
    GlobalObserver = "Observer";
    FocusFrame = FindFrame("Saver");

    UnloadInterface();
    // The save event, number 662, arrives while the frame's global and its entry in the frame map
    // both still work. Handlers may therefore look up frames while they save.
    EXPECT_EQ(TakeLog(), (Lines { "event 662 true true" }));
    EXPECT_EQ(FindFrame("Saver"), nullptr);
    EXPECT_EQ(FindFrame("FRAME_ROOT_PARENT"), nullptr);
    EXPECT_EQ(FrameMap.Count(), 0);
    // The script globals of the frames must go as well, or scripts would keep references to frames
    // that no longer exist.
    Lua("Record('globals', Saver == nil, FRAME_ROOT_PARENT == nil)");
    EXPECT_EQ(TakeLog(), (Lines { "globals true true" }));
    EXPECT_EQ(RootFrame, nullptr);
    EXPECT_EQ(FocusFrame, nullptr);
    EXPECT_TRUE(GlobalObserver.IsEmpty());
    EXPECT_EQ(GameEventListeners[CLGE_SaveAccount].Count(), 0);
    EXPECT_EQ(TickFrameList.Count(), 0);
    EXPECT_EQ(AnimatedFrameList.Count(), 0);
}

TEST_F(LoaderTest, AnUnloadFromInsideAGameEventEndsTheDeliverySafely)
{
    folder.Write("Root.xml", R"(<Frame name="FRAME_ROOT_PARENT"><Frames>
  <Frame name="First"><Script><FE_OnGameEvent>Record('first') Unload()</FE_OnGameEvent></Script></Frame>
  <Frame name="Second"><Script><FE_OnGameEvent>Record('second')</FE_OnGameEvent></Script></Frame>
</Frames></Frame>)");
    RegisterScriptFunction(
        [](lua_State*) {
            UnloadInterface();
            return 0;
        },
        "Unload", "_G");
    WriteList("List.xml", R"(<FILE file="Root.xml"/>)");
    ASSERT_TRUE(LoadInterfaceFile("List.xml", false));
    // First is registered ahead of Second and hears the event first, so its unload happens while
    // Second is still due.
    RegisterGameEventListener(FindFrame("First"), 50);
    RegisterGameEventListener(FindFrame("Second"), 50);

    FireGameEvent(50, nullptr, 0);
    // Second hears nothing: the unload empties the listener list, and the delivery must not go on
    // with frames it had still to visit.
    EXPECT_EQ(TakeLog(), (Lines { "first" }));
    EXPECT_EQ(FrameMap.Count(), 0);
}
