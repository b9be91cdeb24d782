/*
 * A menu bar with three entries and their pull-down menus is driven by clicks, mouse moves and
 * keys under a root that logs the commands it receives. The bar keeps two states apart, the entry
 * under the mouse and the entry whose menu is open, and the tests check how each input changes
 * them. Menus are children of the bar's parent, so their visibility, position and destruction are
 * followed separately from the bar. Final sizes and positions exist only after a frame has been
 * drawn, which is why layout checks come after DrawFrame.
 */
#include "KUILookAndFeel.h"
#include "KWindowMenu.h"
#include "UITesting.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Logs the menu commands it receives: "command <menu caption> <entry>".
class RecordingMenuRoot : public KWindowRoot {
    K_CLASS(RecordingMenuRoot, KWindowRoot)
public:
    void MenuCommand(KWindowPullDownMenu* menu, int32_t item) override
    {
        // A menu's owner is its bar entry, so the owner's caption tells which menu sent the
        // command. The number is the entry's index from 0.
        WindowJournal().push_back(std::string("command ") + menu->owner->caption.Text() + " " + std::to_string(item));
    }
};

K_IMPLEMENT_CLASS(RecordingMenuRoot, "KUI", nullptr)

class KWindowMenuTest : public UITest {
protected:
    void SetUp() override
    {
        RecordingMenuRoot::StaticClass();
        UITest::SetUp();
        AddFonts();
        firstRoot = root;
        // The recording root takes the place of the fixture's own, which is kept aside for
        // TearDown. It needs the client and a region of its own before windows are created under
        // it.
        root = Cast<KWindowRoot>(CreateObject(&RecordingMenuRoot::StaticClass(), nullptr, nullptr, nullptr));
        root->SetClient(client);
        root->region = { 0, 0, kViewWidth, kViewHeight };
    }

    void TearDown() override
    {
        // The order matters: the recording root is shut down first, then both the fixture's
        // pointer and the global one go back to the first root, so that the base TearDown works on
        // the root it created.
        root->Exit();
        root = firstRoot;
        CurrentRoot = root;
        UITest::TearDown();
    }

    // Entries "File", "Edit" and "View", each 24 wide in FS_Big and 32 with
    // the minimum of 30 and a border of 2; "File" has a menu of two entries.
    KWindowMenuBar* MakeBar(KRegion rect)
    {
        auto* bar = Cast<KWindowMenuBar>(root->CreateWindow(&KWindowMenuBar::StaticClass(), rect, nullptr));
        bar->lookAndFeel->mbiLenMin = 30;
        bar->lookAndFeel->borderSize = 2;
        for (const char* caption : { "File", "Edit", "View" }) {
            KWindowMenuBarItem* item = bar->AddItem(caption);
            KWindowPullDownMenu* menu = item->CreateMenu();
            menu->lookAndFeel->borderSize = 2;
        }
        // Only "File" gets entries. The menus of "Edit" and "View" stay empty but can still be
        // opened.
        bar->items[0]->menu->AddItem("Open");
        bar->items[0]->menu->AddItem("Save all files");
        DrawFrame();
        return bar;
    }

    static bool Shown(const KWindowMenuBarItem* item) { return item->menu->isVisible; }

    KWindowRoot* firstRoot { nullptr };
};

TEST_F(KWindowMenuTest, EntriesAreLaidOutLeftToRightAtTheirCaptionWidths)
{
    KWindowMenuBar* bar = MakeBar({ 0, 0, 300, 20 });
    ASSERT_EQ(bar->items.Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bar->items[i]->region.x, 32 * i);
        EXPECT_EQ(bar->items[i]->region.width, 32);
        EXPECT_EQ(bar->items[i]->region.height, 13) << "the caption's height + 1 after drawing";
        EXPECT_EQ(bar->items[i]->textAlign, TA_Center);
        EXPECT_EQ(bar->items[i]->textStartPt.x, 4);
        EXPECT_EQ(bar->items[i]->menu->parentWindow, root) << "the menus hang under the bar's parent";
        EXPECT_FALSE(Shown(bar->items[i]));
    }
    // Neighbours share the edge at x = 32 and the left one wins. The last entry ends at 3 * 32 =
    // 96, so 97 is past them all.
    EXPECT_EQ(bar->ItemAtX(32), bar->items[0]) << "edges belong to the left entry";
    EXPECT_EQ(bar->ItemAtX(33), bar->items[1]);
    EXPECT_EQ(bar->ItemAtX(97), nullptr);
}

TEST_F(KWindowMenuTest, AClickOnTheOpenEntryClosesItsMenuAndLeavesItHighlighted)
{
    KWindowMenuBar* bar = MakeBar({ 0, 0, 300, 20 });
    KWindowMenuBarItem* file = bar->items[0];
    ClickAt(10, 5);
    EXPECT_EQ(bar->openItem, file);
    EXPECT_TRUE(Shown(file));
    EXPECT_EQ(root->focusedWindow, file->menu) << "a shown menu takes the focus";
    ClickAt(10, 5);
    EXPECT_EQ(bar->openItem, nullptr);
    EXPECT_FALSE(Shown(file));
    // Closing by a second click clears the open entry only. The mouse is still over "File", so it
    // stays the hovered one.
    EXPECT_EQ(bar->hoverItem, file);

    // A click on the bar beside every entry closes an open menu.
    ClickAt(40, 5);
    EXPECT_EQ(bar->openItem, bar->items[1]);
    ClickAt(200, 5);
    EXPECT_EQ(bar->openItem, nullptr);
    EXPECT_FALSE(Shown(bar->items[1]));
}

TEST_F(KWindowMenuTest, MovingOverTheBarSwitchesMenusOnlyWhileOneIsOpen)
{
    KWindowMenuBar* bar = MakeBar({ 0, 0, 300, 20 });
    MoveMouse(40, 5);
    EXPECT_EQ(bar->hoverItem, bar->items[1]);
    EXPECT_EQ(bar->openItem, nullptr);
    EXPECT_FALSE(Shown(bar->items[1]));
    ClickAt(10, 5);
    MoveMouse(70, 5);
    EXPECT_EQ(bar->openItem, bar->items[2]);
    EXPECT_TRUE(Shown(bar->items[2]));
    EXPECT_FALSE(Shown(bar->items[0]));
    MoveMouse(200, 5);
    EXPECT_EQ(bar->hoverItem, nullptr);
    // Moving off the entries clears the hovered one but leaves the open menu alone. Closing it
    // takes a click.
    EXPECT_EQ(bar->openItem, bar->items[2]);
}

TEST_F(KWindowMenuTest, TheArrowKeysMoveBetweenOpenMenus)
{
    KWindowMenuBar* bar = MakeBar({ 0, 0, 300, 20 });
    EXPECT_FALSE(bar->KeyDown(IK_Left, {})) << "nothing is open";
    struct Case {
        int32_t open;
        int32_t key;
        int32_t opened;
    };
    const Case cases[] = {
        { 2, IK_Left, 0 }, { 0, IK_Left, 1 }, { 0, IK_Right, 0 }, { 2, IK_Right, 1 },
    };
    for (const Case& c : cases) {
        // The click lands 5 pixels inside the entry, for example at 69 for entry 2, and opens its
        // menu.
        bar->LMouseDown({ 32 * c.open + 5, 5 });
        ASSERT_EQ(bar->openItem, bar->items[c.open]);
        EXPECT_TRUE(bar->KeyDown(c.key, {}));
        EXPECT_EQ(bar->openItem, bar->items[c.opened]) << c.open << " key " << c.key;
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(Shown(bar->items[i]), i == c.opened) << c.open << " key " << c.key;
        // A press beside the entries closes the menu, so the next case again starts with nothing
        // open. Otherwise a press on an entry that is still open would close it.
        bar->LMouseDown({ 200, 5 });
    }
    bar->LMouseDown({ 5, 5 });
    // False tells the caller that the key was not used, even though a menu is open.
    EXPECT_FALSE(bar->KeyDown(IK_Up, {}));
}

TEST_F(KWindowMenuTest, AMenuFitsItsWidestCaptionAndAnEntryClickRunsItsCommandOnce)
{
    KWindowMenuBar* bar = MakeBar({ 0, 0, 300, 20 });
    KWindowPullDownMenu* menu = bar->items[0]->menu;
    ClickAt(10, 5);
    EXPECT_EQ(menu->region.width, 100) << "until the menu is prepared";
    DrawFrame();
    // "Save all files": 84 wide; entries 2 + 12 high.
    EXPECT_EQ(menu->region.width, 84 + 4 * 2);
    // Two rows of 14 and a border of 2 above and below make 32.
    EXPECT_EQ(menu->region.height, 2 * 14 + 2 * 2);
    EXPECT_EQ(menu->region.x, 0);
    EXPECT_EQ(menu->region.y, 13);
    EXPECT_FLOAT_EQ(menu->rowHeight, 14);
    EXPECT_EQ(menu->items[1]->region.y, 2 + 14);
    EXPECT_EQ(menu->items[1]->index, 1);
    Journal();

    // The menu starts at y = 13. Twenty pixels into it, less the border of 2, is 18, which lies in
    // the second row of 14.
    MoveMouse(10, 13 + 20);
    EXPECT_EQ(menu->hoverItem, menu->items[1]);
    ClickAt(10, 13 + 20);
    EXPECT_FALSE(menu->isVisible);
    EXPECT_EQ(menu->hoverItem, nullptr);
    // The exact match also proves that one click sends one command and not a second on release.
    EXPECT_THAT(Journal(), ElementsAre("command File 1"));
    EXPECT_EQ(bar->openItem, bar->items[0]) << "the bar keeps its open entry until its next click";
}

TEST_F(KWindowMenuTest, ABarAwayFromTheCornerStillFindsItsEntriesAndPlacesItsMenus)
{
    KWindowMenuBar* bar = MakeBar({ 40, 30, 300, 20 });
    ClickAt(40 + 32 + 5, 35);
    ASSERT_EQ(bar->openItem, bar->items[1]);
    KWindowPullDownMenu* menu = bar->items[1]->menu;
    EXPECT_EQ(menu->region.x, 40 + 32);
    // Before the first frame with the menu open, it hangs below the height the bar was created
    // with. Drawing then moves it up to the entry's real height of 13.
    EXPECT_EQ(menu->region.y, 30 + 20);
    DrawFrame();
    EXPECT_EQ(menu->region.x, 40 + 32);
    EXPECT_EQ(menu->region.y, 30 + 13);
}

TEST_F(KWindowMenuTest, DestroyingTheBarDestroysItsEntriesAndTheirMenus)
{
    const auto menuWindows = [] {
        int32_t count = 0;
        // The walk covers every registered object, so a window that has lost its parent but still
        // exists is counted too. An object adds one at most, whichever of the casts succeed.
        for (KMap<KString, KObject*>::Iterator it(ObjectMap); it.IsValid(); it.Next()) {
            KObject* object = *it.Value();
            count += Cast<KWindowMenuBar>(object) || Cast<KWindowMenuBarItem>(object)
                    || Cast<KWindowPullDownMenu>(object) || Cast<KWindowPullDownMenuItem>(object)
                ? 1
                : 0;
        }
        return count;
    };
    KWindowMenuBar* bar = MakeBar({ 0, 0, 300, 20 });
    bar->LMouseDown({ 5, 5 });
    // One bar, three entries, three menus and the two rows of "File" make nine.
    EXPECT_EQ(menuWindows(), 1 + 3 + 3 + 2);
    root->DestroyChildWindow(bar);
    // The menus are not children of the bar, so they vanish only because their entries take them
    // along.
    EXPECT_EQ(menuWindows(), 0);
}
