/*
 * Checks the property grid that lists an object's reflected members as rows, expands arrays and
 * structures, and edits values in place. Test types with a fixed declaration order give
 * predictable row ids, which are built from member positions. The fixture calls the grid's paint
 * and mouse methods directly, so Prepare has to run before anything that depends on row height or
 * the column position. Results are read from the rows, the edit box, the subject's fields and the
 * shared journal.
 */
#include "DialogTesting.h"
#include "KUILookAndFeel.h"
#include "KWindowEditBox.h"
#include "KWindowListBoxControl.h"
#include "KWindowScrollBar.h"

#include <bit>
#include <cstddef>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

struct GridInner {
    float a { 0 };
    float b { 0 };
};
K_STRUCT_TYPE(GridInner);

// Holding a structure inside a structure gives the grid two levels below the top: outer, then
// inner, then a and b. `zed` is declared before `inner` so that declaration order and name order
// differ.
struct GridOuter {
    int32_t zed { 0 };
    GridInner inner;
};
K_STRUCT_TYPE(GridOuter);

// 32 properties: "zeta", "alpha", "list" (12 structures), the fillers "f04"
// to "f30", "outer" (a structure holding one) and "link". Edits are logged.
class GridSubject : public KObject {
    K_CLASS(GridSubject, KObject)
public:
    void BeginPropertyChange() override { WindowJournal().push_back("begin"); }
    // Logs the value at the moment of the notice, so "end 42" proves the field was written between
    // begin and end.
    void EndPropertyChange() override { WindowJournal().push_back("end " + std::to_string(zeta)); }

    int32_t zeta { 0 };
    float alpha { 0 };
    KArray<GridInner> list;
    // These fill places 4 to 30, which makes `outer` member 31. Changing their number breaks the
    // id clash that one of the tests relies on.
    int32_t fillers[27] {};
    GridOuter outer;
    KObject* link { nullptr };
};

// Has no properties of its own; it also serves as the object that `link` points to.
class GridEmpty : public KObject {
    K_CLASS(GridEmpty, KObject)
};

namespace {

void DeclareInner(KStruct& type)
{
    KMemberList<GridInner>(type).Add(&GridInner::a, "a").Add(&GridInner::b, "b");
}

void DeclareOuter(KStruct& type)
{
    KMemberList<GridOuter>(type).Add(&GridOuter::zed, "zed").Add(&GridOuter::inner, "inner");
}

void DeclareSubject(KStruct& type)
{
    // The order of these calls sets the row ids: zeta 1, alpha 2, list 3.
    KMemberList<GridSubject>(type)
        .Add(&GridSubject::zeta, "zeta")
        .Add(&GridSubject::alpha, "alpha")
        .Add(&GridSubject::list, "list");
    for (int32_t i = 0; i < 27; ++i) {
        // The zero padding keeps byte order the same as number order: i = 0 gives "f04" and i = 26
        // gives "f30".
        const std::string name = "f" + std::string(i + 4 < 10 ? "0" : "") + std::to_string(i + 4);
        // A pointer to a data member is its byte offset, as KMemberList reads it.
        const auto offset = int32_t(std::bit_cast<ptrdiff_t>(&GridSubject::fillers) + 4 * i);
        type.AddMember(new KIntProperty(name.c_str(), offset, PF_None));
    }
    KMemberList<GridSubject>(type).Add(&GridSubject::outer, "outer").Add(&GridSubject::link, "link");
}

} // namespace

K_IMPLEMENT_STRUCT(GridInner, DeclareInner, nullptr, nullptr)
K_IMPLEMENT_STRUCT(GridOuter, DeclareOuter, nullptr, nullptr)
K_IMPLEMENT_CLASS(GridSubject, "KUI", DeclareSubject)
K_IMPLEMENT_CLASS(GridEmpty, "KUI", nullptr)

class KWindowListBoxControlTest : public DialogTest {
protected:
    void SetUp() override
    {
        // The types are set up before the dialog, and GridInner before the GridOuter that contains
        // it.
        KStructTraits<GridInner>::Get();
        KStructTraits<GridOuter>::Get();
        GridSubject::StaticClass();
        GridEmpty::StaticClass();
        DialogTest::SetUp();
        subject = Cast<GridSubject>(CreateObject(&GridSubject::StaticClass(), nullptr, nullptr, nullptr));
        // Twelve elements are needed for one to have the two-digit position 12.
        subject->list.Resize(12);
        // Rows of 16 (FS_Big + 4): half rows of 8. The dialog is 300 wide.
        grid = Control<KWindowListBoxControl>("grid", { 0, 0, 300, 600 });
        grid->lookAndFeel->lbcFont = FS_Big;
        grid->lookAndFeel->sbWidth = 16;
        grid->lookAndFeel->sbBtnSize = 16;
        // The scroll bar is styled through its own lookAndFeel, separate from the grid's.
        grid->scrollBar->lookAndFeel->sbWidth = 16;
        // The first paint sets the row height and the column position that the tests start from.
        Prepare();
        Journal();
    }

    // Runs one paint of the grid alone, in the order a frame would: BeforePaint settles the layout
    // that Paint then uses.
    void Prepare()
    {
        KCanvas canvas(draw, *client);
        grid->BeforePaint(&canvas, {});
        grid->Paint(&canvas, {});
    }

    // Names repeat, such as "a" in each list element, so the parent's id is needed as well; 0
    // means the top level. Parent ids can clash too, in which case the first matching row is
    // returned.
    KPropertyGridRow* Find(const char* name, int32_t parentId) const
    {
        for (const auto& row : grid->rows) {
            if (row->name == name && row->parentId == parentId)
                return row.get();
        }
        return nullptr;
    }

    // Copies the names, so a result stays usable after the visible rows change.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> names;
        for (const KPropertyGridRow* row : grid->visibleRows)
            names.emplace_back(row->name.Text());
        return names;
    }

    // The top of a visible row, in grid coordinates.
    int32_t TopOf(const char* name, int32_t parentId) const
    {
        const KPropertyGridRow* row = Find(name, parentId);
        // The top is the row's place among the visible rows times the row height. Scrolling is not
        // taken into account, so it holds only for an unscrolled grid.
        for (size_t i = 0; i < grid->visibleRows.size(); ++i) {
            if (grid->visibleRows[i] == row)
                return int32_t(i) * grid->rowHeight;
        }
        ADD_FAILURE() << name << " is not shown";
        return 0;
    }

    void ClickRow(const char* name, int32_t parentId)
    {
        // Three pixels into the row, and at x 200, right of the divider that starts at 150, so the
        // click lands on the value side.
        const int32_t y = TopOf(name, parentId) + 3;
        grid->Click({ 200, y });
    }

    GridSubject* subject { nullptr };
    KWindowListBoxControl* grid { nullptr };
};

TEST_F(KWindowListBoxControlTest, NoObjectShowsOnePlaceholderAndAnObjectWithoutPropertiesNone)
{
    grid->SetObject(nullptr);
    ASSERT_EQ(grid->rows.size(), 1u);
    const KPropertyGridRow& placeholder = *grid->rows[0];
    EXPECT_TRUE(placeholder.isVisible);
    EXPECT_FALSE(placeholder.isEditable);
    EXPECT_EQ(placeholder.kind, KPropertyGridRow::Placeholder);
    EXPECT_TRUE(placeholder.name.IsEmpty() && placeholder.valueText.IsEmpty());
    EXPECT_EQ(grid->visibleRows.size(), 1u);

    // An object without properties differs from no object: it leaves no rows, not even the
    // placeholder.
    grid->SetObject(CreateObject(&GridEmpty::StaticClass(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(grid->rows.empty());
    EXPECT_TRUE(grid->visibleRows.empty());
    grid->ClearObject();
    EXPECT_EQ(grid->rows.size(), 1u);
    EXPECT_EQ(grid->obj, nullptr);
}

TEST_F(KWindowListBoxControlTest, TopLevelRowsAreSortedByNameWithMembersHiddenBehindThem)
{
    grid->SetObject(subject);
    std::vector<std::string> shown = Shown();
    // One "alpha", 27 fillers and the last four names make 32; the fillers take places 1 to 27.
    ASSERT_EQ(shown.size(), 32u);
    EXPECT_EQ(shown[0], "alpha");
    EXPECT_EQ(shown[1], "f04");
    EXPECT_EQ(shown[27], "f30");
    EXPECT_THAT(std::vector<std::string>(shown.begin() + 28, shown.end()),
                ElementsAre("link", "list", "outer", "zeta"));
    // The list's 12 structures of 2 members each, then the outer's 2 + 2.
    EXPECT_EQ(grid->rows.size(), 32u + 12u * 3u + 4u);

    const KPropertyGridRow* list = Find("list", 0);
    ASSERT_TRUE(list);
    // The id is the one-based place in the declaration, not in the sorted view.
    EXPECT_EQ(list->id, 3);
    EXPECT_EQ(list->kind, KPropertyGridRow::Array);
    EXPECT_TRUE(list->isEditable);
    EXPECT_EQ(list->valueText, "12");
    EXPECT_EQ(list->parentName, "GridSubject");
    const KPropertyGridRow* outer = Find("outer", 0);
    EXPECT_EQ(outer->kind, KPropertyGridRow::Structure);
    EXPECT_FALSE(outer->isEditable);
    EXPECT_EQ(Find("zeta", 0)->kind, KPropertyGridRow::Plain);
}

TEST_F(KWindowListBoxControlTest, MemberIdsConcatenateDigitsAndExpandingTellsEqualIdsApart)
{
    grid->SetObject(subject);
    // An id is the parent's digits followed by the member's place. Element 12 of member 3 and
    // member 2 of member 31 both come out as 312, so an id alone does not identify a row.
    KPropertyGridRow* twelfth = Find("[11]", 3);
    KPropertyGridRow* inner = Find("inner", 31);
    ASSERT_TRUE(twelfth && inner);
    EXPECT_EQ(twelfth->id, 312);
    EXPECT_EQ(inner->id, 312);
    EXPECT_EQ(twelfth->parentName, "list");
    EXPECT_EQ(inner->parentName, "outer");
    EXPECT_EQ(Find("zed", 31)->id, 311);

    // Both levels must be expanded, or the members of "[11]" would stay hidden behind "list".
    grid->ToggleExpand(Find("list", 0));
    grid->ToggleExpand(twelfth);
    std::vector<std::string> shown = Shown();
    const auto at = std::find(shown.begin(), shown.end(), "list") - shown.begin();
    // Sorted by bytes: "[10]" and "[11]" before "[1]".
    EXPECT_THAT(std::vector<std::string>(shown.begin() + at, shown.begin() + at + 7),
                ElementsAre("list", "[0]", "[10]", "[11]", "a", "b", "[1]"));
    for (const KPropertyGridRow* row : grid->visibleRows) {
        // Both rows with id 312 have members with this parentId; parentName is what tells them
        // apart.
        if (row->parentId == 312) {
            EXPECT_EQ(row->parentName, "[11]") << "the outer's members stay hidden";
        }
    }
    EXPECT_EQ(grid->visibleRows.size(), 32u + 12u + 2u);
}

TEST_F(KWindowListBoxControlTest, ExpandingShowsDirectMembersSortedAndCollapsingHidesTheWholeSubtree)
{
    grid->SetObject(subject);
    grid->ToggleExpand(Find("outer", 0));
    std::vector<std::string> shown = Shown();
    auto at = std::find(shown.begin(), shown.end(), "outer") - shown.begin();
    // "inner" comes before "zed" although it is declared after it.
    EXPECT_THAT(std::vector<std::string>(shown.begin() + at, shown.begin() + at + 4),
                ElementsAre("outer", "inner", "zed", "zeta"));
    grid->ToggleExpand(Find("inner", 31));
    EXPECT_EQ(grid->visibleRows.size(), 32u + 2u + 2u);

    // Collapsing also clears the expanded mark of the rows below, so opening the parent again
    // shows 34 rows and not 36.
    grid->ToggleExpand(Find("outer", 0));
    EXPECT_EQ(grid->visibleRows.size(), 32u);
    EXPECT_FALSE(Find("inner", 31)->isExpanded) << "collapsed with its parent";
    grid->ToggleExpand(Find("outer", 0));
    EXPECT_EQ(grid->visibleRows.size(), 32u + 2u) << "only the direct members come back";

    // A row without members does not toggle.
    grid->ToggleExpand(Find("zeta", 0));
    EXPECT_FALSE(Find("zeta", 0)->isExpanded);
    // A null row must be tolerated.
    grid->ToggleExpand(nullptr);
}

TEST_F(KWindowListBoxControlTest, TheEditorCommitsOnEnterThroughTheObjectsEditNotices)
{
    grid->SetObject(subject);
    Prepare();
    ClickRow("zeta", 0);
    KWindowEditBox* editor = grid->editBox;
    EXPECT_EQ(grid->editedRow, Find("zeta", 0));
    EXPECT_EQ(editor->region.x, grid->columnX + 16);
    EXPECT_EQ(editor->region.y, TopOf("zeta", 0));
    EXPECT_EQ(editor->region.height, 16);
    // With the divider at 150 this is 300 - 150 - 24 - 16 = 110.
    EXPECT_EQ(editor->region.width, 300 - grid->columnX - 24 - 16);
    EXPECT_EQ(editor->text, "0");
    EXPECT_THAT(Journal(), ElementsAre("grid 1", "grid 1"));

    editor->SetText("42");
    editor->KeyDown(IK_Enter, {});
    EXPECT_EQ(subject->zeta, 42);
    EXPECT_EQ(Find("zeta", 0)->valueText, "42");
    // The editor is put away by giving it no width, so a width of 0 is the test for hidden.
    EXPECT_EQ(editor->region.width, 0);
    EXPECT_THAT(Journal(), ElementsAre("grid 1", "begin", "end 42", "grid 7"));

    // Enter on empty text commits nothing, but still hides the editor.
    ClickRow("zeta", 0);
    editor->SetText("");
    editor->KeyFocusEnter();
    // Drops the entries from opening the editor, leaving only what Enter causes.
    Journal();
    editor->KeyDown(IK_Enter, {});
    EXPECT_EQ(subject->zeta, 42);
    EXPECT_EQ(editor->region.width, 0);
    EXPECT_THAT(Journal(), ElementsAre("grid 7"));
}

TEST_F(KWindowListBoxControlTest, AClickElsewhereCommitsTheEditedRow)
{
    grid->SetObject(subject);
    Prepare();
    ClickRow("zeta", 0);
    grid->editBox->SetText("7");
    // The pending text has to be stored before the editor moves to the new row, or the 7 would be
    // lost.
    ClickRow("alpha", 0);
    EXPECT_EQ(subject->zeta, 7);
    EXPECT_EQ(grid->editedRow, Find("alpha", 0));
}

TEST_F(KWindowListBoxControlTest, ATopLevelStructureTogglesWithoutAnEditorAMemberStructureOpensOne)
{
    grid->SetObject(subject);
    Prepare();
    ClickRow("outer", 0);
    EXPECT_TRUE(Find("outer", 0)->isExpanded);
    EXPECT_EQ(grid->editedRow, nullptr);
    EXPECT_EQ(grid->editBox->region.width, 0);
    // A structure inside another one does both: it expands and gets an editor holding the fixed
    // structure text.
    ClickRow("inner", 31);
    EXPECT_TRUE(Find("inner", 31)->isExpanded);
    EXPECT_EQ(grid->editedRow, Find("inner", 31));
    EXPECT_EQ(grid->editBox->text, kStructText);
}

TEST_F(KWindowListBoxControlTest, ADoubleClickOnAValueNamingAnObjectShowsIt)
{
    auto* other = Cast<GridEmpty>(CreateObject(&GridEmpty::StaticClass(), nullptr, nullptr, nullptr));
    subject->link = other;
    grid->SetObject(subject);
    Prepare();
    const int32_t zetaTop = TopOf("zeta", 0);
    // The value text of `link` is the object's name, and the double click looks that name up.
    grid->DoubleClick({ 200, TopOf("link", 0) + 3 });
    EXPECT_EQ(grid->obj, other);
    EXPECT_EQ(grid->GetSelectedText(), other->name);
    EXPECT_THAT(Journal(), ElementsAre("grid 11"));

    grid->SetObject(subject);
    grid->DoubleClick({ 200, zetaTop + 3 });
    EXPECT_EQ(grid->obj, subject) << "\"0\" names no object";
    EXPECT_EQ(grid->GetSelectedText(), "0");
    // The 32 rows of 16 end at 512, so this point is on no row; the notice is still sent.
    grid->DoubleClick({ 200, 590 });
    EXPECT_THAT(Journal(), ElementsAre("grid 11", "grid 11"));
}

TEST_F(KWindowListBoxControlTest, TheDividerMovesInHalfRowsAndKeepsTwelveHalfRowsFromEachEdge)
{
    grid->SetObject(subject);
    Prepare();
    const int32_t start = grid->columnX;
    EXPECT_EQ(start, 300 / 2) << "half the width: the skin had no bar width yet";
    // Two pixels off the divider still grabs it.
    grid->LMouseDown({ start + 2, 10 });
    ASSERT_TRUE(grid->isColumnDrag);
    struct Step {
        int32_t x, columnX;
    };
    // Twelve half rows of 8 make 96, so the divider may lie from 96 to 204. Points outside are
    // held at the nearer limit: 50 gives 96 and 290 gives 204. Inside, only multiples of 8 move
    // it: 150 leaves it at 204, while 152 = 19 * 8 is taken.
    const Step steps[] = { { 50, 96 }, { 290, 300 - 96 }, { 150, 300 - 96 }, { 152, 152 }, { 96, 96 }, { 95, 96 } };
    for (const Step& step : steps) {
        grid->MouseMove({ step.x, 10 });
        EXPECT_EQ(grid->columnX, step.columnX) << step.x;
    }
    Journal();
    grid->LMouseUp({ 95, 10 });
    EXPECT_FALSE(grid->isColumnDrag);
    EXPECT_EQ(grid->editedRow, nullptr) << "the release of a drag is no click";
    grid->MouseMove({ 200, 10 });
    EXPECT_EQ(grid->columnX, 96);
    // Six pixels away from the divider at 96 is too far to grab it.
    grid->LMouseDown({ 90, 10 });
    EXPECT_FALSE(grid->isColumnDrag);
}

TEST_F(KWindowListBoxControlTest, ANameTooLongForItsColumnIsCutOnAWholeCharacter)
{
    grid->columnX = 96;
    KPropertyGridRow row;
    struct Case {
        const char* name;
        const char* caption;
    };
    // The width counts four bytes beyond the name at 8 pixels each, so eight letters need 8 * 12 =
    // 96 and just fit. In the third name, cutting 5 of 10 bytes would keep the first half of a
    // two-byte character, so that half goes too. Its literal is split because the "f" would
    // otherwise be read as part of the hex escape.
    const Case cases[] = {
        { "abcdefgh", "|-abcdefgh" },
        // (8 x 14 - 96) / 8 + 3 = 5 bytes go.
        { "abcdefghij", "|-abcde\xA1\xAD\xA1\xAD" },
        { "abcd\xB0\xA1"
          "fghi",
          "|-abcd\xA1\xAD\xA1\xAD" },
        // 8 bytes cut from 9, with the column at 0 more than all of them.
        { "abcdefghi", "|-\xA1\xAD\xA1\xAD" },
    };
    for (const Case& c : cases) {
        row.name = c.name;
        // Only the last name is tried with the column at 0, and the column stays there for the
        // checks after the loop.
        if (std::string(c.name) == "abcdefghi")
            grid->columnX = 0;
        EXPECT_EQ(std::string(grid->RowCaption(row).Text()), c.caption) << c.name;
    }
    // An expandable row gets "+" in its prefix. The prefix survives even when the whole name is
    // cut, but an empty name gives an empty caption.
    row.isExpandable = true;
    row.name = "ab";
    EXPECT_EQ(std::string(grid->RowCaption(row).Text()), "|+\xA1\xAD\xA1\xAD");
    row.name.Clear();
    EXPECT_TRUE(grid->RowCaption(row).IsEmpty());
}

TEST_F(KWindowListBoxControlTest, TranslatedNamesShowOnlyWithUseChinese)
{
    KPropertyGridRow row;
    row.name = "zeta";
    row.label = "Z";
    client->useChinese = false;
    EXPECT_EQ(std::string(grid->RowCaption(row).Text()), "|-zeta");
    client->useChinese = true;
    EXPECT_EQ(std::string(grid->RowCaption(row).Text()), "|-Z");
    // A row without a translation falls back to its name even with useChinese on.
    row.label.Clear();
    EXPECT_EQ(std::string(grid->RowCaption(row).Text()), "|-zeta");
}

TEST_F(KWindowListBoxControlTest, TheEditorStaysOnItsRowWhenTheGridScrolls)
{
    grid->SetObject(subject);
    Prepare();
    ClickRow("f05", 0);
    // "alpha" and "f04" come first, so "f05" is at 2 * 16 = 32; scrolling by one row brings it to
    // 16.
    ASSERT_EQ(grid->editBox->region.y, 32);
    grid->scrollBar->position = 1;
    {
        // Paint alone must move the editor, so BeforePaint is left out here.
        KCanvas canvas(draw, *client);
        grid->Paint(&canvas, {});
    }
    EXPECT_EQ(grid->editBox->region.y, 16);
    EXPECT_EQ(grid->RowAt(5, 3), Find("f04", 0));
}

TEST_F(KWindowListBoxControlTest, RowsTakeTheirLabelsFromTheTranslationTable)
{
    folder.Write("exportRTTI.csv", "propName,translate\r\nzeta,Z\r\nouter,O\r\ninner,I\r\na,A\r\n");
    // The table is loaded before SetObject, since the rows pick up their labels when they are
    // built.
    LoadPropertyTranslations("exportRTTI");
    grid->SetObject(subject);
    EXPECT_EQ(Find("zeta", 0)->label, "Z");
    EXPECT_EQ(Find("outer", 0)->label, "O");
    EXPECT_EQ(Find("inner", 31)->label, "") << "a member with members of its own keeps its name";
    // Two rows named "a" have a parent with id 312; both take the same label, so it does not
    // matter which one is found.
    EXPECT_EQ(Find("a", 312)->label, "A");
    EXPECT_EQ(Find("alpha", 0)->label, "");
    client->useChinese = true;
    EXPECT_EQ(std::string(grid->RowCaption(*Find("zeta", 0)).Text()), "|-Z");
}
