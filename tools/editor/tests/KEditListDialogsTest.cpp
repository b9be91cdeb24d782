// The property list, actor list, day-time and resource list dialogs.
#include "EditUITesting.h"

#include "KEditCommands.h"
#include "KEditListDialogs.h"

#include <cstdio>
#include <numeric>

namespace {

// Covers four list-like dialogs, each with its own fixture on top of this one. The tests set a
// dialog's controls, call its Notify as the control would, and compare the controls, the level or
// editor state, and the commands recorded in the journal. Taking the journal empties it, so each
// check sees just the commands since the previous one. Messages are read from the shared message
// box, whose label keeps its text after the box is hidden.
class EditListDialogsTest : public EditUIRootTest {
protected:
    KString MessageText()
    {
        return root->Client<KEditMessageBoxDialogClient>(EF_MessageBox)->messageLabel->text;
    }

    static std::vector<std::string> Items(const KWindowListBox& list)
    {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < list.ItemCount(); ++i)
            texts.emplace_back(list.GetItemText(i).Text());
        return texts;
    }

    // Stands for typing a text and pressing Enter. The text must be in place before the
    // notification, because the dialog reads it from the edit.
    static void Enter(KWindowDialogClientWindow* dialog, KWindowEditBox* edit, const char* text)
    {
        edit->SetText(text);
        dialog->Notify(edit, CN_EnterPressed);
    }
};

// --- Property list ---------------------------------------------------------

class PropertyListTest : public EditListDialogsTest {
protected:
    void SetUp() override
    {
        EditListDialogsTest::SetUp();
        list = root->Client<KEditPropertyListDialogClient>(EF_PropertyList);
        ASSERT_NE(list, nullptr);
        root->ShowFrame(EF_PropertyList);
    }

    void Click(KWindowDialogControl* control) { list->Notify(control, CN_Clicked); }
    std::string Path() const { return list->pathEdit->GetText().Text(); }

    KEditPropertyListDialogClient* list { nullptr };
};

TEST_F(PropertyListTest, BackReturnsToThePathsEnteredBefore)
{
    EXPECT_STREQ(list->levelButton->text.Text(), "CurLevel");
    EXPECT_STREQ(list->clientButton->text.Text(), " None ");
    Enter(list, list->pathEdit, "lvl.KLEVEL");
    // Each Enter adds its own path, so the history is now lvl.KLEVEL, world.KLEVEL. None changes
    // the shown path without adding one. Back then drops world.KLEVEL and shows lvl.KLEVEL, not
    // the path that was on screen just before None.
    EXPECT_EQ(list->grid->obj, level);
    Enter(list, list->pathEdit, "world.KLEVEL");
    Click(list->clientButton);
    EXPECT_EQ(Path(), "none.KCLIENT");
    EXPECT_STREQ(list->currentPath.Text(), "none.KCLIENT");
    // None left the history alone: Back shows the path before the last Enter.
    Click(list->backButton);
    EXPECT_EQ(Path(), "lvl.KLEVEL");
    // Both paths lead to the same level object, so the grid cannot tell them apart. The path texts
    // are what prove the step back.
    EXPECT_EQ(list->grid->obj, level);
    EXPECT_STREQ(list->currentPath.Text(), "lvl.KLEVEL");

    // The terrain information is not remembered either.
    Click(list->terrainButton);
    EXPECT_EQ(Path(), "");
    EXPECT_STREQ(list->currentPath.Text(), "lvl.KLEVEL");
    Click(list->backButton);
    EXPECT_EQ(Path(), "");
    // This Back removes the last remembered path and has nothing further to show, so the grid
    // stays on the terrain information. Another Back on the empty history just clears the current
    // path.
    EXPECT_EQ(list->grid->obj, level->terrainInfo);
    EXPECT_TRUE(list->history.empty());
    Click(list->backButton);
    EXPECT_TRUE(list->currentPath.IsEmpty());
}

TEST_F(PropertyListTest, HidingForgetsTheHistory)
{
    Enter(list, list->pathEdit, "lvl.KLEVEL");
    Enter(list, list->pathEdit, "world.KLEVEL");
    ASSERT_EQ(list->history.size(), 2u);
    root->HideFrame(EF_PropertyList);
    root->ShowFrame(EF_PropertyList);
    EXPECT_TRUE(list->history.empty());
    EXPECT_EQ(Path(), "");
    EXPECT_EQ(list->grid->obj, nullptr);
    Click(list->backButton);
    EXPECT_EQ(Path(), "");
    // An empty Enter changes nothing.
    Enter(list, list->pathEdit, "");
    EXPECT_TRUE(list->history.empty());
}

TEST_F(PropertyListTest, CurLevelAndDoubleClicksOnObjectRows)
{
    Click(list->levelButton);
    EXPECT_EQ(Path(), "world.KLEVEL");
    EXPECT_EQ(list->grid->obj, level);
    EXPECT_TRUE(list->history.empty());

    // The selected row text is set by hand. A plain value such as 12.5 names no object, so a
    // double click on it neither navigates nor touches the history.
    list->grid->selectedText = "12.5";
    list->Notify(list->grid, CN_DoubleClicked);
    EXPECT_TRUE(list->history.empty());
    EXPECT_EQ(Path(), "world.KLEVEL");

    list->grid->selectedText = "lvl.KLEVEL";
    list->Notify(list->grid, CN_DoubleClicked);
    // A double click remembers the path being left, not the one opened: the history holds
    // world.KLEVEL while the edit already shows lvl.KLEVEL. A single Back therefore returns to
    // where the click was made.
    EXPECT_EQ(list->history, std::vector<KString> { KString("world.KLEVEL") });
    EXPECT_EQ(Path(), "lvl.KLEVEL");
    Click(list->backButton);
    EXPECT_EQ(Path(), "world.KLEVEL");
}

TEST_F(PropertyListTest, ExportRunsForTheFirstSelectedActorsGeometry)
{
    Click(list->exportButton);
    EXPECT_TRUE(journal.Take().empty());
    THitActor* rock = Actor("rock", {});
    Selection().Push(rock);
    Click(list->exportButton);
    // The command takes the name of the geometry, not of the actor. An empty selection before this
    // and an actor without geometry after it both run nothing.
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { std::string("exportMeshToObj ") + rock->geom->name.Text() }));
    rock->SetGeom(nullptr);
    Click(list->exportButton);
    EXPECT_TRUE(journal.Take().empty());
}

// --- Actor list --------------------------------------------------------------

class ActorListTest : public EditListDialogsTest {
protected:
    void SetUp() override
    {
        EditListDialogsTest::SetUp();
        list = root->Client<KEditActorListDialogClient>(EF_ActorList);
        ASSERT_NE(list, nullptr);
        root->ShowFrame(EF_ActorList);
        level->validateRadius = 1000;
    }

    // Actors "a00" to "a<n-1>", made in a scrambled order, spread over the
    // level near the camera at the origin.
    void MakeActors(int32_t n)
    {
        for (int32_t k = 0; k < n; ++k) {
            // Stepping by 7 visits each index once as long as n is no multiple of 7: with 45 the
            // order starts 0, 7, 14, 21, 28, 35, 42, 4. The actors are thus created unsorted, and
            // the sorted list has to come from the dialog.
            const int32_t i = (k * 7) % n;
            char name[8];
            std::snprintf(name, sizeof name, "a%02d", i);
            THitActor* actor = Actor(name, {});
            // With 45 actors x runs from -150 to 114 and y from 90 to -86, so each lies well
            // inside the validate radius of 1000 around a camera at the origin.
            Place(actor, { float(-150 + 6 * i), float(90 - 4 * i), 0 });
        }
    }

    // Registered again, so that the level's cells know the new place.
    void Place(THitActor* actor, const KVector& at)
    {
        ASSERT_TRUE(level->UnregisterActor(actor));
        actor->location = at;
        ASSERT_TRUE(level->RegisterActor(actor, false));
    }

    void Click(KWindowDialogControl* control) { list->Notify(control, CN_Clicked); }
    std::string Label() const { return list->pageLabel->text.Text(); }

    void DoubleClickRow(const KString& name)
    {
        // The list box holds the current page alone, so an actor on another page is not found
        // here.
        const int32_t row = list->actorList->FindItem(name);
        ASSERT_GE(row, 0);
        list->actorList->selected = list->actorList->items[row].get();
        list->Notify(list->actorList, CN_DoubleClicked);
    }

    KEditActorListDialogClient* list { nullptr };
};

TEST_F(ActorListTest, PagesOfTwentySortedByFullName)
{
    ASSERT_EQ(std::gcd(45, 7), 1);
    // At twenty to a page, 45 actors make pages of 20, 20 and 5.
    MakeActors(45);
    EXPECT_STREQ(list->nextButton->text.Text(), "\xcf\xc2\xd2\xbb\xd2\xb3");
    Click(list->refreshButton);
    EXPECT_EQ(Label(), "1/3");
    std::vector<std::string> first = Items(*list->actorList);
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(first.front(), "lvl.a00");
    EXPECT_EQ(first.back(), "lvl.a19");
    Click(list->nextButton);
    Click(list->nextButton);
    EXPECT_EQ(Label(), "3/3");
    EXPECT_EQ(Items(*list->actorList),
              (std::vector<std::string> { "lvl.a40", "lvl.a41", "lvl.a42", "lvl.a43", "lvl.a44" }));
    Click(list->nextButton);
    EXPECT_EQ(Label(), "3/3");
    EXPECT_EQ(list->actorList->ItemCount(), 5);
    Click(list->previousButton);
    Click(list->previousButton);
    // The third press happens on the first page already. Like Next on the last page, it leaves the
    // page as it is instead of wrapping round.
    Click(list->previousButton);
    EXPECT_EQ(Label(), "1/3");

    // Nothing lies within the validate radius of a far camera.
    editor->camLocation = { 5000, 5000, 0 };
    // The distance to the actors is about 7000, far beyond the radius of 1000. An empty result has
    // no first page, so the label reads 0/0 and not 1/1.
    Click(list->refreshButton);
    EXPECT_EQ(Label(), "0/0");
    EXPECT_EQ(list->actorList->ItemCount(), 0);
}

TEST_F(ActorListTest, SearchesFilterAndEnterFiltersWhatIsLeft)
{
    MakeActors(45);
    list->searchEdit->SetText("zz");
    Click(list->searchButton);
    EXPECT_EQ(Label(), "0/0");
    EXPECT_EQ(list->actorList->ItemCount(), 0);

    list->searchEdit->SetText("a1");
    // The button searches the level afresh: the previous search left nothing, yet this one finds
    // a10 to a19. A name such as a01 does not match, since the text must occur in one piece.
    Click(list->searchButton);
    EXPECT_EQ(Label(), "1/1");
    EXPECT_EQ(list->actorList->ItemCount(), 10);
    // Enter works on the array the search left: "a0" is gone from it.
    Enter(list, list->searchEdit, "a0");
    EXPECT_EQ(Label(), "0/0");
    // Each full name contains an a, so this search brings all 45 actors back before Enter narrows
    // them down.
    list->searchEdit->SetText("a");
    Click(list->searchButton);
    Enter(list, list->searchEdit, "4");
    EXPECT_EQ(Label(), "1/1");
    // a04, a14, a24, a34, a40 to a44.
    EXPECT_EQ(list->actorList->ItemCount(), 9);

    // After a search that shrinks the pages, Next stays within them.
    Click(list->refreshButton);
    Click(list->nextButton);
    Click(list->nextButton);
    list->searchEdit->SetText("a");
    Click(list->searchButton);
    EXPECT_EQ(Label(), "1/3");
    Click(list->nextButton);
    EXPECT_EQ(Label(), "2/3");
}

TEST_F(ActorListTest, DoubleClickAimsTheCameraAndSelects)
{
    THitActor* rock = Actor("rock", {});
    Place(rock, { 0, 0, 0 });
    THitActor* tree = Actor("tree", {});
    Place(tree, { 0, 10, 0 });
    editor->camLocation = { 0, 0, 0 };
    // The start rotation is nonzero in all three angles, so the zeros expected below must have
    // been written by the double click.
    editor->camRotation = { 100, 200, 300 };
    Click(list->refreshButton);

    // At the camera itself the actor is faced along +x.
    DoubleClickRow("lvl.rock");
    EXPECT_EQ(editor->camRotation.pitch, 0);
    EXPECT_EQ(editor->camRotation.yaw, 0);
    EXPECT_EQ(editor->camRotation.roll, 0);
    ExpectNearVector(editor->camLocation, { -5 * rock->boundSphere.radius, 0, 0 });
    EXPECT_EQ(editor->focusActor, rock);
    EXPECT_TRUE(editor->currentState->IsSelected(rock));

    // The first double click moved the camera back along x. Without this reset the direction to
    // the tree would no longer be a plain quarter turn.
    editor->camLocation = { 0, 0, 0 };
    DoubleClickRow("lvl.tree");
    // A quarter turn by the factor of 65535 units to a turn, truncated.
    EXPECT_EQ(editor->camRotation.yaw, 16383);
    EXPECT_EQ(editor->camRotation.pitch, 0);
    // The camera ends up five bounding radii short of the actor, on the line from its old place:
    // the direction here is +y, which gives y = 10 - 5 * radius. The yaw above is 65535 / 4 =
    // 16383.75, cut to 16383.
    ExpectNearVector(editor->camLocation, { 0, 10 - 5 * tree->boundSphere.radius, 0 });
    EXPECT_EQ(editor->focusActor, tree);
    // The rock from the first double click is still selected, so a double click adds to the
    // selection and does not replace it.
    EXPECT_EQ(Selection().Count(), 2);
}

TEST_F(ActorListTest, AGoneActorGivesTheMessageAndNoFocus)
{
    THitActor* rock = Actor("rock", {});
    Click(list->refreshButton);
    DoubleClickRow("lvl.rock");
    ASSERT_EQ(editor->focusActor, rock);
    // A row without an actor stands for one that was deleted after the last refresh. The focus was
    // set just before, so finding it null shows that it was actively cleared.
    list->actorList->AddItem("lvl.gone", "lvl.gone");
    DoubleClickRow("lvl.gone");
    EXPECT_EQ(editor->focusActor, nullptr);
    // The literal is split around Actor because a hex escape runs on through every following hex
    // digit, and the A would be read as part of the byte before it.
    EXPECT_STREQ(MessageText().Text(), "\xb4\xed\xce\xf3\xa3\xba\xb8\xc3"
                                       "Actor"
                                       "\xd2\xd1\xbe\xad\xb2\xbb\xb4\xe6\xd4\xda\xa3\xac\xc7\xeb\xd6\xd8\xd0\xc2"
                                       "\xcb\xa2\xd0\xc2");
    EXPECT_TRUE(root->Frame(EF_ActorList)->HasModalChild());
}

// --- Day-time entries ------------------------------------------------------

class DayTimeTest : public EditListDialogsTest {
protected:
    void SetUp() override
    {
        EditListDialogsTest::SetUp();
        dialog = root->Client<KEditDayTimeDialogClient>(EF_DayTime);
        ASSERT_NE(dialog, nullptr);
        level->daySlice.Empty();
    }

    void Entries(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) {
            DayTimeInfo entry;
            // The entries are marked 1, 2, 3, so none looks like the zero entry that Add makes,
            // and after a deletion the marks tell which ones are left.
            entry.fogStart = float(i + 1);
            level->daySlice.Push(entry);
        }
        // The entries were pushed into the level directly, so the dialog has to be told to list
        // them.
        dialog->RefreshList();
    }

    void Click(KWindowDialogControl* control) { dialog->Notify(control, CN_Clicked); }
    std::string Shown() const { return GetChildEditText(dialog->entryCombo).Text(); }

    KEditDayTimeDialogClient* dialog { nullptr };
};

TEST_F(DayTimeTest, AddAppendsAZeroEntryAndListsIt)
{
    // Add does nothing while the level has no entry at all. The list then holds a single blank
    // item instead of being empty.
    Click(dialog->addButton);
    EXPECT_EQ(level->daySlice.Count(), 0);
    dialog->RefreshList();
    EXPECT_EQ(Items(*dialog->entryCombo->list), std::vector<std::string> { "" });

    Entries(3);
    EXPECT_EQ(Items(*dialog->entryCombo->list),
              (std::vector<std::string> { "DayTimeInfo00", "DayTimeInfo01", "DayTimeInfo02" }));
    EXPECT_EQ(Shown(), "DayTimeInfo02");
    Click(dialog->addButton);
    ASSERT_EQ(level->daySlice.Count(), 4);
    EXPECT_EQ(level->daySlice[3].fogStart, 0);
    EXPECT_EQ(Shown(), "DayTimeInfo03");
    EXPECT_STREQ(dialog->values[0]->GetText().Text(), "0.000000");
    EXPECT_STREQ(dialog->values[4]->GetText().Text(), "0");
    EXPECT_STREQ(dialog->labels[33]->text.Text(), "A:");
    EXPECT_EQ(dialog->values[33]->region.y, 230);
}

TEST_F(DayTimeTest, DeleteRemovesTheNamedEntryButNotTheLast)
{
    Entries(3);
    SetChildEditText(dialog->entryCombo, "DayTimeInfo01");
    Click(dialog->deleteButton);
    ASSERT_EQ(level->daySlice.Count(), 2);
    EXPECT_EQ(level->daySlice[0].fogStart, 1);
    EXPECT_EQ(level->daySlice[1].fogStart, 3);
    // The names come from the position, not from the entry: the third one, with fog start 3, moves
    // up and is now called DayTimeInfo01.
    EXPECT_EQ(Items(*dialog->entryCombo->list), (std::vector<std::string> { "DayTimeInfo00", "DayTimeInfo01" }));

    // A text that names no entry removes nothing.
    SetChildEditText(dialog->entryCombo, "DayTimeInfo07");
    Click(dialog->deleteButton);
    EXPECT_EQ(level->daySlice.Count(), 2);
    // No name is typed before this second press, yet it deletes an entry, so the press that found
    // nothing has put the text back to an existing one.
    Click(dialog->deleteButton);
    ASSERT_EQ(level->daySlice.Count(), 1);

    root->ShowFrame(EF_DayTime);
    Click(dialog->deleteButton);
    EXPECT_EQ(level->daySlice.Count(), 1);
    EXPECT_STREQ(MessageText().Text(), "Error: Don't delete daytimeinfo again!");
    EXPECT_TRUE(root->Frame(EF_DayTime)->HasModalChild());
}

TEST_F(DayTimeTest, OkHidesAndSavesTheLevelPackage)
{
    UseLevelName("lvl");
    root->ShowFrame(EF_DayTime);
    Click(dialog->okButton);
    EXPECT_FALSE(root->Frame(EF_DayTime)->isVisible);
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "save lvl" }));
}

TEST_F(DayTimeTest, TheToolPanelButtonOpensTheDialog)
{
    auto* panel = root->Client<KEditMenuDialogClient>(EF_Menu);
    Entries(2);
    KWindowButton* button = nullptr;
    // The panel's button array can hold null entries, hence the check. The button is looked up by
    // its caption, blanks included.
    for (KWindowButton* candidate : panel->buttons)
        if (candidate && candidate->text == " DayTimeInfo ")
            button = candidate;
    ASSERT_NE(button, nullptr);
    panel->Notify(button, CN_Clicked);
    EXPECT_TRUE(root->Frame(EF_DayTime)->isVisible);
    EXPECT_EQ(Shown(), "DayTimeInfo01");
}

// --- Resource list -----------------------------------------------------------

class ResourceListTest : public EditListDialogsTest {
protected:
    void SetUp() override
    {
        EditListDialogsTest::SetUp();
        dialog = root->Client<KEditSystemListDialogClient>(EF_SystemList);
        ASSERT_NE(dialog, nullptr);
        root->ShowFrame(EF_SystemList);
    }

    // As the box itself does: the press toggles it, the click reports it.
    void ClickBox(int32_t i)
    {
        dialog->kindBoxes[i]->isChecked = !dialog->kindBoxes[i]->isChecked;
        dialog->Notify(dialog->kindBoxes[i], CN_Clicked);
    }

    std::vector<bool> Checked() const
    {
        std::vector<bool> checked;
        for (KWindowCheckBox* box : dialog->kindBoxes)
            checked.push_back(box->isChecked);
        return checked;
    }

    KEditSystemListDialogClient* dialog { nullptr };
};

TEST_F(ResourceListTest, TheKindBoxesAreOneChoice)
{
    // The fourth box is hidden but still part of the array, which is why the expected states below
    // have four values.
    EXPECT_FALSE(dialog->kindBoxes[3]->isVisible);
    EXPECT_STREQ(dialog->kindBoxes[2]->text.Text(), " Texture  List");
    EXPECT_EQ(Checked(), (std::vector<bool> { false, false, false, false }));
    ClickBox(1);
    EXPECT_EQ(Checked(), (std::vector<bool> { false, true, false, false }));
    // This press switches the box off, as the control itself would, and the dialog switches it on
    // again. A choice can be changed by clicking but not taken back.
    ClickBox(1);
    EXPECT_EQ(Checked(), (std::vector<bool> { false, true, false, false }));
    ClickBox(0);
    EXPECT_EQ(Checked(), (std::vector<bool> { true, false, false, false }));
    // Showing again clears the choice.
    root->HideFrame(EF_SystemList);
    root->ShowFrame(EF_SystemList);
    EXPECT_EQ(Checked(), (std::vector<bool> { false, false, false, false }));
    EXPECT_EQ(Items(*dialog->packageCombo->list), std::vector<std::string> { "" });
}

TEST_F(ResourceListTest, DeleteNeedsBothNamesAndAKind)
{
    SetChildEditText(dialog->packageCombo, "lvl");
    SetChildEditText(dialog->objectCombo, "lvl.rock");
    dialog->Notify(dialog->deleteButton, CN_Clicked);
    // With no kind chosen, Delete does nothing and stays silent, even with both names filled in. A
    // missing name is reported once a kind is chosen, as seen further down.
    EXPECT_TRUE(journal.Take().empty());
    EXPECT_TRUE(MessageText().IsEmpty());

    ClickBox(0);
    SetChildEditText(dialog->packageCombo, "lvl");
    SetChildEditText(dialog->objectCombo, "lvl.rock");
    dialog->Notify(dialog->deleteButton, CN_Clicked);
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "delete lvl.rock" }));
    dialog->Notify(dialog->saveButton, CN_Clicked);
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "save lvl" }));

    SetChildEditText(dialog->objectCombo, "");
    dialog->Notify(dialog->deleteButton, CN_Clicked);
    EXPECT_TRUE(journal.Take().empty());
    EXPECT_STREQ(MessageText().Text(), "Error: The name of Object  or Package is null !");
    EXPECT_TRUE(root->Frame(EF_SystemList)->HasModalChild());

    // Save goes by the package text alone. With that text empty it runs nothing.
    SetChildEditText(dialog->packageCombo, "");
    dialog->Notify(dialog->saveButton, CN_Clicked);
    EXPECT_TRUE(journal.Take().empty());
}

} // namespace
