// The file browser's walk over folders and its hand-off of the chosen
// file, and the texture import dialog.
#include "EditUITesting.h"

#include "ImageFiles.h"
#include "KEditCommands.h"
#include "KEditFileBrowser.h"
#include "KPlatform.h"
#include "KTexture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

// Drives the file browser by calling its client's Notify directly, without mouse or keyboard
// events, and reads the outcome from the client's own fields. A test types a pattern and opens it,
// which fills the entry list, then picks a row, which either walks into a folder or records a
// chosen file. Select closes the browser and uses the shared EditResourceKind text to decide which
// dialog takes the file. The texture import tests extend this fixture because their dialog gets
// its file through the same browser.
class FileBrowserTest : public EditPackageFilesTest {
protected:
    void SetUp() override
    {
        EditPackageFilesTest::SetUp();
        // Select acts on this shared text, so a kind left by an earlier test would send the file
        // to some dialog. Empty stands for nobody having asked.
        EditResourceKind = KString();
        browser = root->Client<KEditT_ImportDialogClient>(EF_FileBrowser);
        ASSERT_NE(browser, nullptr);
        std::filesystem::create_directories(folder.Path("tex/sub"));
        // One importable file, one that the first listing would leave out, and an upper-case file
        // one level down. The tests open them through relative patterns such as tex\*, which
        // therefore have to resolve against this folder.
        for (const char* name : { "tex/a.tga", "tex/notes.txt", "tex/sub/WALL.BMP" })
            std::ofstream(folder.Path(name)) << "x";
    }

    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < browser->entryList->ItemCount(); ++i)
            names.emplace_back(browser->entryList->GetItemText(i).Text());
        // Sorting keeps the expected lists independent of the order in which the browser happens
        // to list a folder.
        std::sort(names.begin(), names.end());
        return names;
    }

    void Pick(const char* name)
    {
        const int32_t row = browser->entryList->FindItem(name);
        // A failed ASSERT returns from this helper alone. The calling test runs on with the
        // browser's old selection, so later failures may only be echoes of this one.
        ASSERT_GE(row, 0) << name;
        // The list's items keep ownership and selected merely borrows the pointer. It is set by
        // hand because Notify bypasses whatever the list does on a real click.
        browser->entryList->selected = browser->entryList->items[row].get();
        browser->Notify(browser->entryList, CN_ValueChanged);
    }

    void Click(KWindowDialogControl* control) { browser->Notify(control, CN_Clicked); }
    std::string Name() const { return browser->nameEdit->GetText().Text(); }

    // Opens the folder and picks the file in it, as the user would.
    void Choose(const char* folderPattern, const char* file)
    {
        // The order matters: Pick searches the rows that the open button has just loaded, so the
        // pattern must be opened first.
        browser->nameEdit->SetText(folderPattern);
        Click(browser->openButton);
        Pick(file);
    }

    // Reads the label whether or not the box is showing, so the text can stem from an earlier
    // message. Tests that care check the frame's visibility as well.
    std::string Message() const
    {
        return root->Client<KEditMessageBoxDialogClient>(EF_MessageBox)->messageLabel->text.Text();
    }

    KEditT_ImportDialogClient* browser { nullptr };
};

TEST_F(FileBrowserTest, TheFirstListingShowsFoldersAndImportableFilesOnly)
{
    EXPECT_STREQ(browser->nameLabel->text.Text(), "FileName:");
    EXPECT_EQ(Name(), std::string(GetModuleDir()) + "*");
    for (const KString& entry : browser->entries) {
        const char* name = entry.Text();
        // A name without a dot counts as a folder. Otherwise one of the six spellings must occur
        // somewhere in it, so notes.txt is unwanted, and a mixed spelling such as .Tga would be
        // too.
        bool wanted = !std::strchr(name, '.');
        for (const char* extension : { ".bmp", ".tga", ".BMP", ".TGA", ".geo", ".GEO" })
            wanted = wanted || std::strstr(name, extension);
        // The expectation is worked out from the browser's own unfiltered entries, so the test
        // holds for whatever the module folder contains, and it checks both directions: wanted
        // names are listed and others are not.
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
    // Opening a folder puts its name in place of the star and adds a new one: tex\* with sub gives
    // tex\sub\*. The edit shows just the bare name, so the full position is kept in
    // currentPattern.
    EXPECT_STREQ(browser->currentPattern.Text(), "tex\\sub\\*");
    EXPECT_EQ(Listed(), std::vector<std::string> { "WALL.BMP" });
    Pick("WALL.BMP");
    EXPECT_STREQ(browser->chosenName.Text(), "WALL.BMP");
    EXPECT_STREQ(browser->chosenPath.Text(), "tex\\sub\\WALL.BMP");
    EXPECT_EQ(Name(), "WALL.BMP");

    Click(browser->backButton);
    // Back drops the last folder from the pattern, and this time the edit shows the whole pattern
    // rather than a folder name.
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

TEST_F(FileBrowserTest, SelectHandsTheFileToTheDialogThatAsked)
{
    std::filesystem::create_directories(folder.Path("art"));
    // The two dots in stone.detail.tga show where a resource name is cut: at the first dot, giving
    // stone, while the path keeps the full file name.
    for (const char* name : { "art/stone.detail.tga", "art/WALL.BMP", "art/house.geo", "art/tower.GEO", "art/a.txt" })
        std::ofstream(folder.Path(name)) << "x";
    auto* phong = root->Client<KEditP_PropsDialogClient>(EF_PhongProps);
    auto* sub = root->Client<KEditS_PropsDialogClient>(EF_SubProps);
    auto* fur = root->Client<KEditF_PropsDialogClient>(EF_FurProps);
    auto* anis = root->Client<KEditA_PropsDialogClient>(EF_AnisProps);
    auto* texture = root->Client<KEditImpTextureDialogClient>(EF_ImpTexture);
    auto* model = root->Client<KEditModelDialogClient>(EF_Model);
    auto* importer = root->Client<KEditImpModelDialogClient>(EF_ImpModel);
    // What each asker shows of the file, read back after Select.
    using Shown = std::function<std::string()>;
    // The control is captured and its text read on call. The table below is built before any
    // Select, so texts stored in it directly would be the old ones.
    const auto combo = [](KWindowComboControl* c) {
        return Shown([c]() -> std::string { return GetChildEditText(c).Text(); });
    };
    const auto edit = [](KWindowEditBox* e) { return Shown([e]() -> std::string { return e->GetText().Text(); }); };
    struct Case {
        const char* kind;
        EditFrame asker;
        int32_t slot;
        const char* file;
        std::vector<Shown> shown;
        std::vector<std::string> expected;
    };
    // The rows depend on their order, since the refused files near the end expect the names tower
    // and stone left by earlier rows. Slots count from one for Phong, Subsurface and Fur, so slot
    // 2 fills textureCombos[1], while Anisotropic uses slot 0 for its single row.
    const Case cases[] = {
        { "Phong", EF_PhongProps, 2, "WALL.BMP", { combo(phong->textureCombos[1]) }, { "WALL.BMP" } },
        { "Subsurface", EF_SubProps, 3, "stone.detail.tga", { combo(sub->textureCombos[2]) }, { "stone.detail.tga" } },
        { "Fur", EF_FurProps, 2, "WALL.BMP", { combo(fur->textureCombos[1]) }, { "WALL.BMP" } },
        { "Anisotropic", EF_AnisProps, 0, "WALL.BMP", { combo(anis->textureCombos[0]) }, { "WALL.BMP" } },
        { "Texture", EF_ImpTexture, 0, "stone.detail.tga", { edit(texture->nameEdit), edit(texture->pathEdit) },
          { "stone", "art\\stone.detail.tga" } },
        { "Model", EF_ImpModel, 0, "house.geo",
          { edit(model->nameEdit), edit(model->pathEdit), edit(importer->nameEdit), edit(importer->pathEdit) },
          { "house", "art\\house.geo", "house", "art\\house.geo" } },
        // Listed as a model, so taken as one.
        { "Model", EF_Model, 0, "tower.GEO", { edit(model->nameEdit), edit(importer->pathEdit) },
          { "tower", "art\\tower.GEO" } },
        // The wrong kind of file for the asker: a message over its frame,
        // and the asker keeps what it had.
        { "Model", EF_ImpModel, 0, "WALL.BMP", { edit(importer->nameEdit) }, { "tower" } },
        { "Texture", EF_ImpTexture, 0, "a.txt", { edit(texture->nameEdit) }, { "stone" } },
        { "Fur", EF_FurProps, 1, "house.geo", { combo(fur->textureCombos[0]) }, { "" } },
    };
    for (const Case& c : cases) {
        root->HideFrame(EF_MessageBox);
        root->ShowFrame(c.asker);
        root->Frame(c.asker)->ShowModal(root->Frame(EF_FileBrowser));
        phong->pendingSlot = c.slot;
        sub->pendingSlot = c.slot;
        fur->pendingSlot = c.slot;
        // The receiver follows from this kind and not from the frame that opened the browser: a
        // Model file reaches both model dialogs whichever of the two asked.
        EditResourceKind = c.kind;
        Choose("art\\*", c.file);
        Click(browser->selectButton);
        EXPECT_FALSE(root->Frame(EF_FileBrowser)->isVisible) << c.file;
        for (size_t i = 0; i < c.shown.size(); ++i)
            EXPECT_EQ(c.shown[i](), c.expected[i]) << c.kind << " " << c.file << " " << i;
        const bool model = std::string(c.kind) == "Model";
        const bool wanted = model ? std::strstr(c.file, ".geo") || std::strstr(c.file, ".GEO")
                                  : std::strstr(c.file, ".BMP") || std::strstr(c.file, ".tga");
        EXPECT_EQ(root->Frame(EF_MessageBox)->isVisible, !wanted) << c.file;
        if (!wanted) {
            EXPECT_EQ(Message(), model ? "Error: The file isn't a \".geo\" file."
                                       : "Error: The file isn't a \".bmp\" or \".tga\" file.");
            EXPECT_TRUE(root->Frame(c.asker)->HasModalChild());
        }
        root->HideFrame(c.asker);
    }
    // Only the Phong dialog keeps the path, for its import.
    EXPECT_STREQ(phong->filePaths[1].Text(), "art\\WALL.BMP");
    EXPECT_TRUE(fur->filePaths[1].IsEmpty());
    // The refused a.txt came later in the table, so a refusal leaves the path of the last accepted
    // file in place.
    EXPECT_STREQ(texture->chosenPath.Text(), "art\\stone.detail.tga");

    // Any other kind takes nothing and says nothing.
    EditResourceKind = "Sound";
    root->HideFrame(EF_MessageBox);
    root->ShowFrame(EF_FileBrowser);
    Click(browser->selectButton);
    EXPECT_FALSE(root->Frame(EF_MessageBox)->isVisible);
    // The journal was not emptied during this test, so this covers every hand-off above: passing a
    // file on fills fields and runs no command.
    EXPECT_TRUE(journal.Take().empty());
}

// ---------------------------------------------------------------------------
// Texture import

class TextureImportTest : public FileBrowserTest {
protected:
    void SetUp() override
    {
        FileBrowserTest::SetUp();
        dialog = root->Client<KEditImpTextureDialogClient>(EF_ImpTexture);
        ASSERT_NE(dialog, nullptr);
        std::filesystem::create_directories(folder.Path("Resource/Texture"));
    }

    // Click from the base class notifies the browser, so the import dialog's own buttons need this
    // separate helper.
    void Press(KWindowDialogControl* control) { dialog->Notify(control, CN_Clicked); }

    KEditImpTextureDialogClient* dialog { nullptr };
};

TEST_F(TextureImportTest, AChosenImageBecomesATextureOfTheSavedPackage)
{
    // The import really runs in this test, so it needs a decodable image instead of the one-letter
    // files used elsewhere. The width of 2 is checked again at the end.
    const image_files::Bytes bmp =
        image_files::MakeBmp(2, 2, { image_files::kBlack, image_files::kWhite, image_files::kWhite, image_files::kWhite });
    folder.Write("art/stone.detail.bmp", std::string(bmp.begin(), bmp.end()));
    KPackage* made = NewPackageFile("tex_imp");
    ASSERT_NE(made, nullptr);
    // Copied as text because the package is closed further down, after which the made pointer must
    // not be used.
    const std::string package = made->name.Text();

    root->ShowFrame(EF_ImpTexture);
    EXPECT_STREQ(dialog->packageLabel->text.Text(), "Package Name");
    EXPECT_STREQ(dialog->pathLabel->text.Text(), "File    Path");
    EXPECT_GE(dialog->packageCombo->list->FindItem(package.c_str()), 0);
    Press(dialog->browseButton);
    EXPECT_STREQ(EditResourceKind.Text(), "Texture");
    EXPECT_TRUE(root->Frame(EF_ImpTexture)->HasModalChild());
    Choose("art\\*", "stone.detail.bmp");
    Click(browser->selectButton);
    EXPECT_EQ(dialog->nameEdit->GetText().Text(), std::string("stone"));

    SetChildEditText(dialog->packageCombo, package.c_str());
    // From here on commands are carried out as well as recorded. Without this the journal would
    // show the same two lines, but no texture would exist to read back.
    journal.passOn = true;
    Press(dialog->importButton);
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "factory stone Texture " + package + " art\\stone.detail.bmp",
                                                          "save " + package }));
    // The saved file holds the texture when the package is read again.
    ClosePackage(FindPackageByName(package.c_str()));
    auto* texture = Cast<KTexture>(FindObjectByPath((package + ".stone").c_str()));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->uSize, 2);

    Press(dialog->closeButton);
    EXPECT_FALSE(root->Frame(EF_ImpTexture)->isVisible);
}

TEST_F(TextureImportTest, MissingNamesAreReportedAndNewPackagesAreAskedFor)
{
    root->ShowFrame(EF_ImpTexture);
    struct Case {
        const char* package;
        const char* name;
        const char* message;
    };
    // The package is checked before the name, so two empty texts give the package message. A name
    // with a blank counts as missing, because the blank would split the command's words.
    const Case cases[] = {
        { "", "stone", "Error: The name of package is null !!!" },
        { "tex_town", "", "Error: The texture-name is null !!!" },
        { "", "", "Error: The name of package is null !!!" },
        { "tex_town", "old wall", "Error: The texture-name is null !!!" },
    };
    for (const Case& c : cases) {
        SetChildEditText(dialog->packageCombo, c.package);
        dialog->nameEdit->SetText(c.name);
        Press(dialog->importButton);
        EXPECT_TRUE(journal.Take().empty()) << c.name;
        EXPECT_EQ(Message(), c.message);
        EXPECT_TRUE(root->Frame(EF_ImpTexture)->HasModalChild());
        root->HideFrame(EF_MessageBox);
    }
    // A typed path is imported as a chosen one would be.
    dialog->nameEdit->SetText("stone");
    dialog->pathEdit->SetText("c:\\art\\stone.tga");
    // The package text is still tex_town from the table's last row. The command is merely recorded
    // here, so neither the package nor the image file has to exist.
    Press(dialog->importButton);
    EXPECT_EQ(journal.Take(),
              (std::vector<std::string> { "factory stone Texture tex_town c:\\art\\stone.tga", "save tex_town" }));

    auto* create = root->Client<KEditCreatePkgDialogClient>(EF_CreatePkg);
    Press(dialog->newButton);
    EXPECT_TRUE(root->Frame(EF_CreatePkg)->isVisible);
    EXPECT_TRUE(root->Frame(EF_ImpTexture)->HasModalChild());
    EXPECT_STREQ(create->prefix.Text(), "tex_");
    // The mode comes back as the code of ReceiveText. This dialog takes the name that arrives with
    // code 2 and, as shown below, ignores one that arrives with 1.
    EXPECT_EQ(create->mode, 2);
    const std::string fresh = FreshPackageName("tex_new");
    create->nameEdit->SetText(fresh.c_str());
    journal.Take();
    journal.passOn = true;
    create->Notify(create->okButton, CN_Clicked);
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "newPkg " + fresh, "save " + fresh }));
    EXPECT_NE(FindPackageByName(fresh.c_str()), nullptr);
    EXPECT_FALSE(root->Frame(EF_CreatePkg)->isVisible);
    EXPECT_EQ(GetChildEditText(dialog->packageCombo).Text(), fresh);
    EXPECT_GE(dialog->packageCombo->list->FindItem(fresh.c_str()), 0);
    dialog->ReceiveText(1, "tex_other");
    EXPECT_EQ(GetChildEditText(dialog->packageCombo).Text(), fresh);

    // A name whose package is open already makes none: the creation dialog
    // says so, stays, and the import dialog keeps its package.
    HeldPackage held("tex_held");
    Press(dialog->newButton);
    create->nameEdit->SetText("tex_held");
    create->Notify(create->okButton, CN_Clicked);
    // The name passes the text checks, so the command is tried. It yields no package, and
    // therefore no save follows and nothing is handed back.
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "newPkg tex_held" }));
    EXPECT_EQ(Message(), "Error: The  name of package: tex_held is invalid !!");
    EXPECT_TRUE(root->Frame(EF_CreatePkg)->isVisible);
    EXPECT_EQ(GetChildEditText(dialog->packageCombo).Text(), fresh);
}

} // namespace
