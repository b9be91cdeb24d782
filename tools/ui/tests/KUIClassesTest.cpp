/*
 * Checks the reflected class data of the UI toolkit: registration against the manifest, the order
 * of property names, access to values by name, and default values. The objects come straight from
 * CreateObject, not from a window created under the root. Property lookups go through
 * FindProperty, which hands back both the property and the address of its value. Values are then
 * compared with the C++ members, so that the reflected view and the compiled one have to agree.
 */
#include "ClassTableTesting.h"
#include "KUILookAndFeel.h"
#include "KWindowButton.h"
#include "KWindowPallette.h"
#include "UITesting.h"

#include <cstring>

using ::testing::ElementsAre;

class KUIClassesTest : public UITest {
protected:
    // The property at the path of the object, or null; address receives its value's.
    static const KProperty* FindProperty(KObject* object, const char* path, void** address)
    {
        // The address is stored even when the lookup fails, so callers have to test the returned
        // property before they use it.
        const KResolvedProperty found = ResolvePropertyPath(object, object->GetClass(), path, false);
        *address = found.address;
        return found.found ? found.property : nullptr;
    }
};

TEST_F(KUIClassesTest, EveryToolkitClassIsRegisteredAsTheManifestListsIt)
{
    // Counts the entries that pass the package filter; without the total at the end, a table with
    // no KUI entries would pass this test.
    int32_t checked = 0;
    for (const KClassTableEntry& entry : ClassTable()) {
        if (std::strcmp(entry.package, "KUI") != 0)
            continue;
        SCOPED_TRACE(entry.name);
        // A fatal failure inside a helper returns only from that helper, so the macro is needed to
        // end the test before the class is looked up and used.
        ASSERT_NO_FATAL_FAILURE(ExpectClassMatchesManifest(entry.name));
        KClass* cls = FindClassByName(entry.name);
        EXPECT_STREQ(cls->package.Text(), "KUI");
        KObject* object = CreateObject(cls, nullptr, nullptr, nullptr);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetClass(), cls);
        // The look and feel is the one KUI class that is not a window. Comparing the two flags
        // checks both directions: a skin that is a window fails just like another toolkit class
        // that is none.
        const bool skin = cls == &KUILookAndFeel::StaticClass();
        EXPECT_EQ(Cast<KWindow>(object) != nullptr, !skin);
        ++checked;
    }
    // Adding a KUI class to the table or removing one means changing this total too.
    EXPECT_EQ(checked, 46);
}

TEST_F(KUIClassesTest, DerivedClassesAddTheirPropertiesBehindTheirBases)
{
    // ElementsAre compares the order as well as the names, so moving a property within its class
    // fails here. Members of the base classes are not in a class's own list.
    EXPECT_THAT(OwnMemberNames(KWindow::StaticClass()),
                ElementsAre("region", "parentWindow", "firstChild", "lastChild", "nextSibling", "prevSibling",
                            "activeWindow", "ownerWindow", "modalWindow", "isVisible", "isAlwaysBehind",
                            "isAlwaysOnTop", "isAcceptsKeyFocus", "isAcceptsHotKeys", "ignoreDClick"));
    EXPECT_THAT(OwnMemberNames(KWindowDialogControl::StaticClass()),
                ElementsAre("notifyWindow", "tabNext", "tabPrev", "fontSize", "text", "textColor", "textAlign",
                            "textStartPt", "isHasKeyboardFocus", "isNoKeyboard", "isAcceptDragDrop", "helpText"));
    EXPECT_THAT(OwnMemberNames(KWindowButton::StaticClass()),
                ElementsAre("isDisabled", "useLookAndFeel", "btnTexs", "imageRect", "upImg", "downImg",
                            "disabledImg", "overImg"));
    EXPECT_THAT(OwnMemberNames(KWindowRoot::StaticClass()),
                ElementsAre("mouseWindow", "focusedWindow", "keyFocusWindow"));
    EXPECT_EQ(KWindowButton::StaticClass().SuperClass(), &KWindowDialogControl::StaticClass());
    EXPECT_EQ(KWindowDialogControl::StaticClass().SuperClass(), &KWindow::StaticClass());

    // A button reaches its bases' properties by name.
    KObject* button = CreateObject(&KWindowButton::StaticClass(), nullptr, nullptr, nullptr);
    void* address = nullptr;
    ASSERT_NE(FindProperty(button, "region.width", &address), nullptr);
    // Equal addresses show that the dotted path leads into this very object: region is a member of
    // KWindow, and width a member inside it.
    EXPECT_EQ(address, &static_cast<KWindowButton*>(button)->region.width);
    EXPECT_NE(FindProperty(button, "helpText", &address), nullptr);
}

TEST_F(KUIClassesTest, TextAlignmentReadsAndWritesByName)
{
    auto* label = Cast<KWindowDialogControl>(CreateObject(&KWindowLabelControl::StaticClass(), nullptr, nullptr,
                                                         nullptr));
    void* address = nullptr;
    const KProperty* property = FindProperty(label, "textAlign", &address);
    ASSERT_NE(property, nullptr);
    for (const char* name : { "TA_Center", "TA_Right", "TA_Left" }) {
        property->FromText(name, address);
        KString text;
        property->ToText(address, text);
        EXPECT_STREQ(text.Text(), name);
    }
    // The loop ended on TA_Left, so this write has to change the value, and reading the member
    // shows that the text reaches the C++ field.
    property->FromText("TA_Center", address);
    EXPECT_EQ(label->textAlign, TA_Center);
}

TEST_F(KUIClassesTest, PaletteCellsStartOpaqueBlackAndNewListCellsFivePixelsSquare)
{
    auto* palette = Cast<KWindowPallette>(CreateObject(&KWindowPallette::StaticClass(), nullptr, nullptr, nullptr));
    ASSERT_NE(palette, nullptr);
    // These five cells are members of the palette itself; cells added to its list are checked
    // separately below.
    for (const KPalletteTexTemplate* cell : { &palette->curPalletteColor, &palette->prePalletteColor,
                                              &palette->texTemp, &palette->mouseHighLigth, &palette->selHighLigth }) {
        EXPECT_THAT(std::vector<int>({ cell->red, cell->green, cell->blue, cell->alpha }), ElementsAre(0, 0, 0, 255));
        EXPECT_THAT(std::vector<int>({ cell->dRect.left, cell->dRect.top, cell->dRect.right, cell->dRect.bottom }),
                    ElementsAre(0, 0, 5, 5));
    }

    // Cells added to the list are made by the struct's constructor.
    palette->allTexTemp.Resize(2);
    void* address = nullptr;
    ASSERT_NE(FindProperty(palette, "allTexTemp[1].dRect", &address), nullptr);
    EXPECT_EQ(address, &palette->allTexTemp[1].dRect);
    // With two cells the last valid index is 1, so index 2 has to give no property instead of an
    // address behind the list.
    EXPECT_EQ(FindProperty(palette, "allTexTemp[2].dRect", &address), nullptr);
    for (const KPalletteTexTemplate& cell : palette->allTexTemp) {
        EXPECT_THAT(std::vector<int>({ cell.red, cell.green, cell.blue, cell.alpha }), ElementsAre(0, 0, 0, 255));
        EXPECT_EQ(cell.dRect.right, 5);
        EXPECT_EQ(cell.dRect.bottom, 5);
        EXPECT_EQ(cell.tex, nullptr);
    }
}

TEST_F(KUIClassesTest, TheLookAndFeelRegistersItsHundredAndNineProperties)
{
    const std::vector<std::string> names = OwnMemberNames(KUILookAndFeel::StaticClass());
    // Fatal, because the indexes below go up to 103 and would read past the end of a shorter list.
    ASSERT_EQ(names.size(), 109u);
    EXPECT_EQ(names.front(), "texture");
    // Samples along the list: a property inserted or dropped shifts the names behind it, which the
    // total alone would miss if another change evened it out.
    EXPECT_EQ(names[2], "frameTL");
    EXPECT_EQ(names[37], "sbWidth");
    EXPECT_EQ(names[103], "taBGImg");
    EXPECT_EQ(names.back(), "bgColor");
}
