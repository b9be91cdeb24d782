// The file browser's walk over folders and its choice of a file.
#include "EditUITesting.h"

#include "KEditFileBrowser.h"
#include "KPlatform.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

class FileBrowserTest : public EditUIRootTest {
protected:
    void SetUp() override
    {
        EditUIRootTest::SetUp();
        browser = root->Client<KEditT_ImportDialogClient>(EF_FileBrowser);
        ASSERT_NE(browser, nullptr);
        std::filesystem::create_directories(folder.Path("tex/sub"));
        for (const char* name : { "tex/a.tga", "tex/notes.txt", "tex/sub/WALL.BMP" })
            std::ofstream(folder.Path(name)) << "x";
    }

    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < browser->entryList->ItemCount(); ++i)
            names.emplace_back(browser->entryList->GetItemText(i).Text());
        std::sort(names.begin(), names.end());
        return names;
    }

    void Pick(const char* name)
    {
        const int32_t row = browser->entryList->FindItem(name);
        ASSERT_GE(row, 0) << name;
        browser->entryList->selected = browser->entryList->items[row].get();
        browser->Notify(browser->entryList, CN_ValueChanged);
    }

    void Click(KWindowDialogControl* control) { browser->Notify(control, CN_Clicked); }
    std::string Name() const { return browser->nameEdit->GetText().Text(); }

    KEditT_ImportDialogClient* browser { nullptr };
};

TEST_F(FileBrowserTest, TheFirstListingShowsFoldersAndImportableFilesOnly)
{
    EXPECT_STREQ(browser->nameLabel->text.Text(), "FileName:");
    EXPECT_EQ(Name(), std::string(GetModuleDir()) + "*");
    for (const KString& entry : browser->entries) {
        const char* name = entry.Text();
        bool wanted = !std::strchr(name, '.');
        for (const char* extension : { ".bmp", ".tga", ".BMP", ".TGA", ".geo", ".GEO" })
            wanted = wanted || std::strstr(name, extension);
        EXPECT_EQ(browser->entryList->FindItem(entry) >= 0, wanted) << name;
    }
}

TEST_F(FileBrowserTest, FoldersOpenWithEveryEntryAndBackReturns)
{
    browser->nameEdit->SetText("tex\\*");
    Click(browser->openButton);
    EXPECT_EQ(Listed(), (std::vector<std::string> { "a.tga", "notes.txt", "sub" }));

    Pick("sub");
    EXPECT_EQ(Name(), "sub");
    EXPECT_STREQ(browser->currentPattern.Text(), "tex\\sub\\*");
    EXPECT_EQ(Listed(), std::vector<std::string> { "WALL.BMP" });
    Pick("WALL.BMP");
    EXPECT_STREQ(browser->chosenName.Text(), "WALL.BMP");
    EXPECT_STREQ(browser->chosenPath.Text(), "tex\\sub\\WALL.BMP");
    EXPECT_EQ(Name(), "WALL.BMP");

    Click(browser->backButton);
    EXPECT_STREQ(browser->currentPattern.Text(), "tex\\*");
    EXPECT_EQ(Name(), "tex\\*");
    EXPECT_EQ(Listed(), (std::vector<std::string> { "a.tga", "notes.txt", "sub" }));
    // The chosen file stays until another is chosen.
    EXPECT_STREQ(browser->chosenName.Text(), "WALL.BMP");

    // A pattern that lists nothing leaves the list empty.
    browser->nameEdit->SetText("nowhere\\*");
    Click(browser->openButton);
    EXPECT_TRUE(Listed().empty());
}

TEST_F(FileBrowserTest, SelectHidesTheBrowser)
{
    root->ShowFrame(EF_FileBrowser);
    Click(browser->selectButton);
    EXPECT_FALSE(root->Frame(EF_FileBrowser)->isVisible);
}

} // namespace
