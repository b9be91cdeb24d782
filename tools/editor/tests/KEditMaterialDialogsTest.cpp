// The material dialog with its default materials, the four property
// dialogs with the Phong dialog's texture import, and the package creation
// dialog handing its package back.
#include "EditUITesting.h"

#include "KEditCommands.h"
#include "KPlatform.h"
#include "KTexture.h"

#include <unistd.h>

namespace {

// Records how a dialog that asked for a package is answered.
class TPackageReceiver : public KWindowDialogClientWindow, public EditPackageReceiver {
    K_CLASS(TPackageReceiver, KWindowDialogClientWindow)
public:
    void ResetPackageLists() override { calls.emplace_back("reset"); }
    void ReceiveText(int32_t code, const KString& text) override
    {
        calls.push_back(std::to_string(code) + " " + text.Text());
    }
    // Keeps the calls in the order they came, such as reset followed by 0 sm_town, so a test can
    // check the order as well as the content.
    std::vector<std::string> calls;
};

// Shared base for the material, property and package creation tests. The dialogs work through a
// few global texts and an index that name the current model, skin and material, and they act by
// running text commands, which the journal records. Setting a combo's text can itself run
// commands, so many tests empty the journal just before the step they are about. With passOn set
// the commands take effect as well; otherwise they are merely noted and may name things that do
// not exist.
class EditMaterialTest : public EditPackageFilesTest {
protected:
    void SetUp() override
    {
        EditPackageFilesTest::SetUp();
        TPackageReceiver::StaticClass();
        UseLevelName("lvl");
        // These globals are read and written by the dialogs, so every one gets a known value here.
        // Otherwise a test would depend on the one that ran before it.
        EditModel = "sm_town.house";
        EditModelPackage = "sm_town";
        EditSkinIndex = 0;
        EditMaterial = KString();
        EditMaterialPackage = KString();
        EditResourceKind = KString();
        dialog = root->Client<KEditSkin_ListDialogClient>(EF_SkinList);
        box = root->Client<KEditMessageBoxDialogClient>(EF_MessageBox);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(box, nullptr);
    }

    // The focus actor's mesh has that many skins; the dialog is then shown.
    void ShowWithSkins(int32_t skins)
    {
        THitActor* actor = Actor("house", {});
        // Null skins are enough, because the dialog names its rows by index, as skin00, skin01 and
        // so on.
        for (int32_t i = 0; i < skins; ++i)
            Cast<KMesh>(actor->geom)->skins.Push(nullptr);
        editor->focusActor = actor;
        // The skin list is filled when the frame is shown, so the mesh and the focus actor must be
        // in place before this.
        root->ShowFrame(EF_SkinList);
    }

    static void Click(KWindowDialogClientWindow* client, KWindowDialogControl* control)
    {
        client->Notify(control, CN_Clicked);
    }

    // A name for a package in the program's package folder; whatever is made
    // under it goes after the test.
    std::string ListedPackage(const char* prefix)
    {
        // The folder may not exist yet, and creating it again does no harm. The returned name is
        // not in use at this point and no package of it is made here.
        std::filesystem::create_directories(std::filesystem::path(GetModuleDir()) / "Packages");
        return FreshPackageName(prefix);
    }
    // An entry of the name in the package folder, as a saved package leaves.
    void MakeListed(const std::string& name)
    {
        // An empty folder of that name is enough for the dialogs to list it as a package.
        std::filesystem::create_directories(std::filesystem::path(GetModuleDir()) / "Packages" / name);
    }

    std::string Message() const { return box->messageLabel->text.Text(); }

    KEditSkin_ListDialogClient* dialog { nullptr };
    KEditMessageBoxDialogClient* box { nullptr };
};

// ---------------------------------------------------------------------------
// Material dialog

TEST_F(EditMaterialTest, ShowingListsTheSkinsOfTheFocusActorsMesh)
{
    EXPECT_STREQ(dialog->skinsLabel->text.Text(), "Select one of the skins:");
    EXPECT_STREQ(dialog->closeButton->text.Text(), "  Close  ");
    ASSERT_EQ(dialog->typeCombo->list->ItemCount(), 4);
    EXPECT_STREQ(dialog->typeCombo->GetItemText(3).Text(), "Anisotropic");
    EXPECT_STREQ(GetChildEditText(dialog->typeCombo).Text(), "Phong");
    EXPECT_FALSE(dialog->newPackageEdit->isVisible);
    EXPECT_FALSE(dialog->newMaterialButton->isVisible);

    ShowWithSkins(3);
    ASSERT_EQ(dialog->skinsCombo->list->ItemCount(), 3);
    EXPECT_STREQ(dialog->skinsCombo->GetItemText(2).Text(), "skin02");
    EXPECT_STREQ(GetChildEditText(dialog->skinsCombo).Text(), "skin00");

    root->HideFrame(EF_SkinList);
    editor->focusActor = nullptr;
    root->ShowFrame(EF_SkinList);
    // Without a focus actor the skin list is truly empty and does not keep the three rows of the
    // previous showing.
    EXPECT_EQ(dialog->skinsCombo->list->ItemCount(), 0);
    EXPECT_TRUE(journal.Take().empty());
}

TEST_F(EditMaterialTest, ChoosingAPackageMakesTheDefaultMaterialOfTheSkin)
{
    struct Case {
        const char* model;
        const char* type;
        const char* command;
        const char* material;
    };
    // The material name is built from the model's name after the dot, the chosen skin and the
    // first letter of the type: sm_town.house with skin01 and Fur gives house_skin01_F. A model
    // text without a dot is used whole, as the third row shows.
    const Case cases[] = {
        { "sm_town.house", "Phong", "new house_skin01_P KPhongShader mtl_town", "mtl_town.house_skin01_P" },
        { "sm_town.house", "Fur", "new house_skin01_F KFurShader mtl_town", "mtl_town.house_skin01_F" },
        { "house", "Anisotropic", "new house_skin01_A KAnisShader mtl_town", "mtl_town.house_skin01_A" },
        // No model chosen yet: the base is empty.
        { "", "Phong", "new _skin01_P KPhongShader mtl_town", "mtl_town._skin01_P" },
        // A type typed by hand makes nothing.
        { "sm_town.house", "Glass", nullptr, nullptr },
    };
    ShowWithSkins(2);
    dialog->skinsCombo->SelectItem(1);
    for (const Case& c : cases) {
        EditModel = c.model;
        SetChildEditText(dialog->typeCombo, c.type);
        // Emptying the package makes the assignment further down a real change in each round.
        // Commands caused by these preparations are thrown away before it.
        SetChildEditText(dialog->packageCombo, {});
        // A marker: if it is still there after a type that makes nothing, the material was left
        // untouched.
        EditMaterial = "before";
        EXPECT_STREQ(EditResourceKind.Text(), c.type);
        journal.Take();
        // No button is pressed. Changing the package text by itself makes the default material.
        SetChildEditText(dialog->packageCombo, "mtl_town");
        if (!c.command) {
            EXPECT_TRUE(journal.Take().empty()) << c.type;
            EXPECT_STREQ(EditMaterial.Text(), "before");
            continue;
        }
        EXPECT_EQ(journal.Take(), std::vector<std::string> { c.command }) << c.model << " " << c.type;
        EXPECT_STREQ(GetChildEditText(dialog->materialCombo).Text(), c.material);
        // Cuts off mtl_town and the dot, nine characters. After a default material is made
        // EditMaterial holds the bare name, while the combo shows the full path.
        EXPECT_STREQ(EditMaterial.Text(), std::string(c.material).substr(9).c_str());
    }
}

TEST_F(EditMaterialTest, SetPropsAssignsTheSkinAndOpensThePropertyDialogOfTheType)
{
    ShowWithSkins(2);
    SetChildEditText(dialog->packageCombo, "mtl_town");
    journal.Take();
    struct Case {
        const char* skin;
        const char* type;
        const char* command;
        int32_t index;
        EditFrame opened;
    };
    // The index is the position of the skin text in the list, so with two skins skin07 gives -1,
    // and that goes into the command as it is. EF_Count in the last column means that no property
    // dialog opens.
    const Case cases[] = {
        { "skin01", "Phong", "set sm_town.house skins[1] mtl_town.wood", 1, EF_PhongProps },
        { "skin00", "Subsurface", "set sm_town.house skins[0] mtl_town.wood", 0, EF_SubProps },
        // A skin text not in the list names no skin.
        { "skin07", "Fur", "set sm_town.house skins[-1] mtl_town.wood", -1, EF_FurProps },
        { "skin00", "Anisotropic", "set sm_town.house skins[0] mtl_town.wood", 0, EF_AnisProps },
        { "skin01", "Glass", "set sm_town.house skins[1] mtl_town.wood", 1, EF_Count },
    };
    KWindowFramedWindow* frame = root->Frame(EF_SkinList);
    for (const Case& c : cases) {
        SetChildEditText(dialog->typeCombo, c.type);
        SetChildEditText(dialog->skinsCombo, c.skin);
        SetChildEditText(dialog->materialCombo, "mtl_town.wood");
        // Filling the combos may have run commands of its own. They are dropped so that the check
        // sees what the button does.
        journal.Take();
        Click(dialog, dialog->setPropsButton);
        EXPECT_EQ(journal.Take(), std::vector<std::string> { c.command }) << c.type;
        EXPECT_EQ(EditSkinIndex, c.index);
        // Here EditMaterial takes the full path from the combo, unlike the bare name it gets when
        // a material is made.
        EXPECT_STREQ(EditMaterial.Text(), "mtl_town.wood");
        EXPECT_STREQ(EditMaterialPackage.Text(), "mtl_town");
        EXPECT_STREQ(EditResourceKind.Text(), c.type);
        // All four property frames are checked each time, so a second one opening by mistake would
        // show up too.
        for (EditFrame props : { EF_PhongProps, EF_SubProps, EF_FurProps, EF_AnisProps })
            EXPECT_EQ(root->Frame(props)->isVisible, props == c.opened) << c.type << " " << props;
        EXPECT_EQ(frame->HasModalChild(), c.opened != EF_Count);
        // The next round expects no leftover modal child, so the opened dialog is closed first.
        if (c.opened != EF_Count)
            root->HideFrame(c.opened);
    }
}

TEST_F(EditMaterialTest, MissingNamesAreReportedAndNothingRuns)
{
    ShowWithSkins(1);
    SetChildEditText(dialog->typeCombo, "Fur");
    SetChildEditText(dialog->materialCombo, "mtl_town.wood");
    for (KWindowDialogControl* button : { (KWindowDialogControl*)dialog->setPropsButton, (KWindowDialogControl*)dialog->okButton }) {
        Click(dialog, button);
        // The material path already contains a package, but the package combo is empty, and that
        // is what counts.
        EXPECT_EQ(Message(), "Error: The name of package is null !!");
        EXPECT_TRUE(root->Frame(EF_SkinList)->HasModalChild());
        root->HideFrame(EF_MessageBox);
    }
    SetChildEditText(dialog->packageCombo, "mtl_town");
    // The material is cleared after the package is set, because setting the package fills in the
    // skin's default material.
    SetChildEditText(dialog->materialCombo, {});
    journal.Take();
    Click(dialog, dialog->okButton);
    EXPECT_EQ(Message(), "Error: The material-name is null !!");
    EXPECT_TRUE(journal.Take().empty());
    EXPECT_FALSE(root->Frame(EF_FurProps)->isVisible);
}

TEST_F(EditMaterialTest, OkAssignsTheChosenSkinAndSavesTheLevelAndTheModel)
{
    ShowWithSkins(2);
    SetChildEditText(dialog->packageCombo, "mtl_town");
    SetChildEditText(dialog->materialCombo, "mtl_town.wood");
    // The skin combo still shows skin00, yet the command below names skins[1]. Ok follows this
    // stored index and not the combo.
    EditSkinIndex = 1;
    journal.Take();
    Click(dialog, dialog->okButton);
    EXPECT_EQ(journal.Take(),
              (std::vector<std::string> { "set sm_town.house skins[1] mtl_town.wood", "save lvl", "save sm_town" }));
    // Unlike the property dialogs, this one stays open after Ok and has a button of its own for
    // closing.
    EXPECT_TRUE(root->Frame(EF_SkinList)->isVisible);
    Click(dialog, dialog->closeButton);
    EXPECT_FALSE(root->Frame(EF_SkinList)->isVisible);
}

TEST_F(EditMaterialTest, NewMaterialPackagesNeedThePrefixAndANewName)
{
    ShowWithSkins(1);
    const std::string fresh = ListedPackage("mtl_edit");
    Click(dialog, dialog->createPackageButton);
    EXPECT_TRUE(dialog->newPackageEdit->isVisible);
    EXPECT_TRUE(dialog->newPackageButton->isVisible);
    dialog->newPackageEdit->SetText(fresh.c_str());
    journal.Take();
    // The package must really be made and saved, because later steps rely on finding it in the
    // list.
    journal.passOn = true;
    Click(dialog, dialog->newPackageButton);
    EXPECT_FALSE(dialog->newPackageEdit->isVisible);
    // The new package is chosen, which makes the skin's default material.
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "newPkg " + fresh, "save " + fresh,
                                                          "new house_skin00_P KPhongShader " + fresh }));
    EXPECT_NE(FindPackageByName(fresh.c_str()), nullptr);
    EXPECT_EQ(GetChildEditText(dialog->packageCombo).Text(), fresh);
    EXPECT_FALSE(root->Frame(EF_MessageBox)->isVisible);

    // Saved, the package is listed once the next new package refills the
    // list; then the same name is refused.
    const std::string second = ListedPackage("mtl_edit");
    Click(dialog, dialog->createPackageButton);
    dialog->newPackageEdit->SetText(second.c_str());
    Click(dialog, dialog->newPackageButton);
    EXPECT_EQ(journal.Take().size(), 3u);
    EXPECT_GE(dialog->packageCombo->list->FindItem(fresh.c_str()), 0);
    // Each name breaks a different rule: already listed, without the mtl_ prefix, empty, and
    // containing a blank. All are refused before a command runs, and the message repeats the name
    // as typed.
    for (const std::string& name : { fresh, std::string("town"), std::string(), std::string("mtl_a b") }) {
        Click(dialog, dialog->createPackageButton);
        EXPECT_TRUE(dialog->newPackageEdit->GetText().IsEmpty());
        dialog->newPackageEdit->SetText(name.c_str());
        Click(dialog, dialog->newPackageButton);
        EXPECT_TRUE(journal.Take().empty()) << name;
        EXPECT_EQ(Message(), "Error: The  name of package: " + name + " is invalid !!");
        EXPECT_TRUE(root->Frame(EF_SkinList)->HasModalChild());
        root->HideFrame(EF_MessageBox);
    }

    // A name that makes no package (one of it is open already) is reported
    // and not chosen.
    HeldPackage held("mtl_held");
    Click(dialog, dialog->createPackageButton);
    dialog->newPackageEdit->SetText("mtl_held");
    Click(dialog, dialog->newPackageButton);
    // The name passes the text checks and the command is tried, but it gives no package. Neither
    // the save nor the default material follows, and the package chosen earlier stays.
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "newPkg mtl_held" }));
    EXPECT_EQ(Message(), "Error: The  name of package: mtl_held is invalid !!");
    EXPECT_EQ(GetChildEditText(dialog->packageCombo).Text(), second);
}

TEST_F(EditMaterialTest, ANewMaterialIsNamedForTheSkinAndMadeEvenWhenItExists)
{
    ShowWithSkins(2);
    dialog->skinsCombo->SelectItem(1);
    Click(dialog, dialog->createMaterialButton);
    EXPECT_TRUE(dialog->newMaterialEdit->isVisible);
    Click(dialog, dialog->newMaterialButton);
    EXPECT_EQ(Message(), "Error: The  name of material is null !!");
    // The input row is hidden after a refused name as well, so the next attempt has to start from
    // the create button again.
    EXPECT_FALSE(dialog->newMaterialEdit->isVisible);
    root->HideFrame(EF_MessageBox);
    // A blank would split the command: refused like an empty name.
    SetChildEditText(dialog->packageCombo, "lvl");
    journal.Take();
    Click(dialog, dialog->createMaterialButton);
    dialog->newMaterialEdit->SetText("old door");
    Click(dialog, dialog->newMaterialButton);
    EXPECT_TRUE(journal.Take().empty());
    EXPECT_EQ(Message(), "Error: The  name of material is null !!");
    root->HideFrame(EF_MessageBox);

    SetChildEditText(dialog->packageCombo, "lvl");
    SetChildEditText(dialog->typeCombo, "Subsurface");
    // An object of the coming name already sits in the package, and even of another class. The
    // command is sent regardless, so the dialog makes no check of its own.
    Make<TBoxMesh>("door_skin01_S", &levelPackage);
    journal.Take();
    Click(dialog, dialog->createMaterialButton);
    dialog->newMaterialEdit->SetText("door");
    Click(dialog, dialog->newMaterialButton);
    // The typed name takes the place of the model's name. The skin and type parts are added as for
    // a default material: door, _skin01 and _S.
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "new door_skin01_S KSubShader lvl" }));
    EXPECT_STREQ(EditMaterial.Text(), "door_skin01_S");
    EXPECT_STREQ(GetChildEditText(dialog->materialCombo).Text(), "lvl.door_skin01_S");
}

// ---------------------------------------------------------------------------
// Material property dialogs

class MaterialPropsTest : public EditMaterialTest {
protected:
    void SetUp() override
    {
        EditMaterialTest::SetUp();
        EditMaterial = "mtl_town.house_skin00_P";
        EditMaterialPackage = "mtl_town";
        phong = root->Client<KEditP_PropsDialogClient>(EF_PhongProps);
        ASSERT_NE(phong, nullptr);
        textures.ready = true;
        // Entered by name so that tex_town can be found without a package file. The map holds a
        // plain pointer to a member of this fixture, which is why TearDown must take it out again.
        PackageMap.Set(textures.name, &textures);
    }

    void TearDown() override
    {
        PackageMap.Remove(textures.name);
        // The objects are gathered in a separate array first, because each deletion also takes the
        // object out of the package that is being walked.
        KArray<KObject*> objects;
        textures.GetObjects(objects);
        for (KObject* object : objects)
            DeleteObject(object, ClearReferences::No, RemoveFromPackage::Yes);
        EditMaterialTest::TearDown();
    }

    void OpenProps(EditFrame frame)
    {
        root->ShowFrame(EF_SkinList);
        // Opens the property dialog over the material dialog, as its own button would, but without
        // the command that assigns the skin. The journal is emptied so the tests start from
        // nothing.
        root->Frame(EF_SkinList)->ShowModal(root->Frame(frame));
        journal.Take();
    }

    // A texture row's package and texture texts.
    static void Row(EditMaterialPropsClient* props, int32_t row, const char* package, const char* texture)
    {
        // The package goes first because setting it refills the texture list of the same row. The
        // texture text is then the last thing written.
        SetChildEditText(props->packageCombos[row], package);
        SetChildEditText(props->textureCombos[row], texture);
    }

    KEditP_PropsDialogClient* phong { nullptr };
    // Belongs to the fixture itself, so it stays valid for the whole test, including the clean-up
    // in TearDown.
    KPackage textures { "tex_town" };
};

TEST_F(MaterialPropsTest, EachDialogLaysOutItsRowsAndButtons)
{
    struct Case {
        EditFrame frame;
        std::vector<std::string> captions;
        int32_t textureRows;
        int32_t editWidth;
        int32_t okY;
        bool renovate;
    };
    // Rows lie 25 apart from y = 5, and Ok sits where the next row would be: eight rows give 5 +
    // 25 * 8 = 205, seven give 180 and three give 80. Texture rows come before the value rows.
    const Case cases[] = {
        { EF_PhongProps,
          { "Diffuse:", "Bump:", "SwlfIllum:", "Mask:", "Reflection:", "SpecularPower(>=1):", "SpecularShine(>=1):",
            "Parallax(0~1):" },
          5, 120, 205, true },
        { EF_SubProps,
          { "Diffuse:", "Bump:", "Reflection:", "Furriness(0~1):", "RefRatio(0~1):", "PassRatio(0~1):",
            "SpecularPower(>=1):", "SpecularShine(>=1):" },
          3, 150, 205, false },
        { EF_FurProps,
          { "Diffuse:", "Fur:", "SpecularPower(>=1):", "SpecularShine(>=1):", "Length(>0):", "LODBias(>0):",
            "Color:" },
          2, 150, 180, true },
        { EF_AnisProps, { "Diffuse:", "SpecularPower(>=1)", "SpecularShine(>=1):" }, 1, 150, 80, false },
    };
    for (const Case& c : cases) {
        // The client array stores a more general type. The cast is unchecked, so the table must
        // list only frames whose client really is a property dialog.
        auto* props = static_cast<EditMaterialPropsClient*>(root->clients[c.frame]);
        ASSERT_NE(props, nullptr) << c.frame;
        for (size_t row = 0; row < c.captions.size(); ++row) {
            ASSERT_NE(props->labels[row], nullptr);
            EXPECT_EQ(props->labels[row]->text.Text(), c.captions[row]);
            EXPECT_EQ(props->labels[row]->region.y, int32_t(5 + 25 * row));
            const bool texture = int32_t(row) < c.textureRows;
            EXPECT_EQ(props->textureCombos[row] != nullptr, texture) << c.captions[row];
            if (texture) {
                EXPECT_EQ(props->browseButtons[row]->region.y, int32_t(3 + 25 * row));
                // The fifth row of the Phong dialog, Reflection, is the one whose browse button is
                // greyed out.
                EXPECT_EQ(props->browseButtons[row]->isDisabled, c.frame == EF_PhongProps && row == 4);
            } else if (c.captions[row] != "Color:") {
                ASSERT_NE(props->edits[row], nullptr) << c.captions[row];
                EXPECT_EQ(props->edits[row]->region.width, c.editWidth);
            }
        }
        EXPECT_EQ(props->okButton->region.y, c.okY);
        EXPECT_EQ(props->createButton->region.y, c.okY + 25);
        EXPECT_STREQ(props->createLabel->text.Text(), "Create new material package:");
        EXPECT_EQ(props->renovateButton != nullptr, c.renovate);
        EXPECT_FALSE(props->newPackageEdit->isVisible);
    }
}

TEST_F(MaterialPropsTest, PhongOkImportsChosenFilesAndSetsTextureNames)
{
    struct Case {
        const char* texture;
        bool chosen;
        std::vector<std::string> commands;
    };
    const std::string file = folder.Path("wall.TGA");
    // A row takes one of three ways. A chosen file is imported and then set by its full path. A
    // text that is already a path is set as it stands. A bare name, or a file name without a
    // chosen file, sets nothing, yet the saves follow in each case.
    const Case cases[] = {
        { "wall.TGA", true,
          { "delete tex_town.wall", "factory wall Texture tex_town " + file,
            "set mtl_town.house_skin00_P bump tex_town.wall" } },
        { "tex_town.wall", false, { "set mtl_town.house_skin00_P bump tex_town.wall" } },
        { "wall", false, {} },
        // Typed by hand: no file was chosen for the row.
        { "wall.tga", false, {} },
    };
    // A texture called wall is already there, so the import has to delete it first. The commands
    // are just recorded, so it survives and serves each round.
    ASSERT_NE(CreateObject(&KTexture::StaticClass(), "wall", nullptr, &textures), nullptr);
    for (const Case& c : cases) {
        OpenProps(EF_PhongProps);
        Row(phong, 1, "tex_town", c.texture);
        // Stands in for what the browser would store. The path, not the text in the combo, is what
        // marks the row as having a chosen file.
        phong->filePaths[1] = c.chosen ? KString(file.c_str()) : KString();
        journal.Take();
        Click(phong, phong->okButton);
        std::vector<std::string> expected = c.commands;
        // The texture package is saved because the row names it, even when no texture was set.
        // With no row naming a package that save is missing, as the next test shows.
        for (const char* saved : { "save mtl_town", "save lvl", "save tex_town", "save sm_town" })
            expected.emplace_back(saved);
        EXPECT_EQ(journal.Take(), expected) << c.texture;
        EXPECT_FALSE(root->Frame(EF_PhongProps)->isVisible);
        EXPECT_FALSE(root->Frame(EF_SkinList)->HasModalChild());
    }
}

TEST_F(MaterialPropsTest, PhongOkWithNothingChosenStillSavesAndCloses)
{
    OpenProps(EF_PhongProps);
    phong->edits[6]->SetText("8");
    Click(phong, phong->okButton);
    // Only the filled field is sent: index 6 is the SpecularShine row. The empty rows produce no
    // set commands at all.
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "set mtl_town.house_skin00_P specularShine 8",
                                                          "save mtl_town", "save lvl", "save sm_town" }));
    EXPECT_FALSE(root->Frame(EF_PhongProps)->isVisible);
}

TEST_F(MaterialPropsTest, OtherDialogsSendTheirTextsUnchangedAndSaveNothing)
{
    OpenProps(EF_FurProps);
    auto* fur = root->Client<KEditF_PropsDialogClient>(EF_FurProps);
    Row(fur, 0, "tex_town", "tex_town.wall");
    // In the Phong dialog this file name would be dropped or imported. Here it goes into the
    // command exactly as typed.
    Row(fur, 1, "tex_town", "hair.tga");
    fur->edits[2]->SetText("2");
    fur->edits[5]->SetText("0.5");
    journal.Take();
    Click(fur, fur->okButton);
    EXPECT_EQ(journal.Take(), (std::vector<std::string> {
                                  "set mtl_town.house_skin00_P diffuse tex_town.wall",
                                  "set mtl_town.house_skin00_P fur hair.tga",
                                  "set mtl_town.house_skin00_P specularPower 2",
                                  "set mtl_town.house_skin00_P LODBias 0.5",
                              }));
    EXPECT_FALSE(root->Frame(EF_FurProps)->isVisible);
}

TEST_F(MaterialPropsTest, BrowsingRecordsTheRowAndOpensTheFileBrowser)
{
    OpenProps(EF_PhongProps);
    KWindowFramedWindow* frame = root->Frame(EF_PhongProps);
    // The Phong dialog imports into the row's package: it needs one.
    SetChildEditText(phong->packageCombos[1], {});
    // Without a package the press is reported and the browser stays closed, because the row's
    // package is where the chosen file would be imported.
    Click(phong, phong->browseButtons[1]);
    EXPECT_EQ(Message(), "Error: The name of package is Null!!");
    EXPECT_FALSE(root->Frame(EF_FileBrowser)->isVisible);
    root->HideFrame(EF_MessageBox);
    // The button of row 4 is disabled for a user. Notify is called directly here, so its handler
    // runs all the same, and the recorded slot counts from one.
    for (int32_t row : { 1, 4 }) {
        SetChildEditText(phong->packageCombos[row], "tex_town");
        Click(phong, phong->browseButtons[row]);
        EXPECT_EQ(phong->pendingSlot, row + 1);
        EXPECT_TRUE(root->Frame(EF_FileBrowser)->isVisible);
        EXPECT_TRUE(frame->HasModalChild());
        root->HideFrame(EF_FileBrowser);
    }

    auto* anis = root->Client<KEditA_PropsDialogClient>(EF_AnisProps);
    OpenProps(EF_AnisProps);
    Click(anis, anis->browseButtons[0]);
    // This dialog has a single texture row and uses slot 0 for it. It opens the browser without a
    // package having been set here.
    EXPECT_EQ(anis->pendingSlot, 0);
    EXPECT_TRUE(root->Frame(EF_FileBrowser)->isVisible);
}

TEST_F(MaterialPropsTest, ARowsPackageFillsItsTexturesAndNewPackagesNeedThePrefix)
{
    ASSERT_NE(CreateObject(&KTexture::StaticClass(), "wall", nullptr, &textures), nullptr);
    OpenProps(EF_PhongProps);
    SetChildEditText(phong->packageCombos[2], "tex_town");
    ASSERT_GE(phong->textureCombos[2]->list->ItemCount(), 1);
    EXPECT_GE(phong->textureCombos[2]->list->FindItem("tex_town.wall"), 0);
    // Choosing a package affects its own row. The first row's list does not receive the texture.
    EXPECT_EQ(phong->textureCombos[0]->list->FindItem("tex_town.wall"), -1);

    const std::string fresh = ListedPackage("tex_edit");
    Click(phong, phong->createButton);
    EXPECT_TRUE(phong->newPackageEdit->isVisible);
    phong->newPackageEdit->SetText(fresh.c_str());
    journal.passOn = true;
    Click(phong, phong->newPackageButton);
    // Making a texture package stops after the save. No default material follows, unlike in the
    // material dialog.
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "newPkg " + fresh, "save " + fresh }));
    EXPECT_NE(FindPackageByName(fresh.c_str()), nullptr);
    EXPECT_FALSE(phong->newPackageButton->isVisible);
    EXPECT_FALSE(root->Frame(EF_MessageBox)->isVisible);

    // This button refills the package lists of the rows, which brings in the package just made.
    // The last texture row is checked as a sample.
    Click(phong, phong->renovateButton);
    EXPECT_GE(phong->packageCombos[4]->list->FindItem(fresh.c_str()), 0);
    // The first name is refused because it is listed by now, the second because it lacks the tex_
    // prefix. Neither reaches a command.
    for (const std::string& name : { fresh, std::string("mtl_town") }) {
        Click(phong, phong->createButton);
        phong->newPackageEdit->SetText(name.c_str());
        Click(phong, phong->newPackageButton);
        EXPECT_TRUE(journal.Take().empty()) << name;
        EXPECT_EQ(Message(), "Error: The  name of package: " + name + " is invalid !!");
        root->HideFrame(EF_MessageBox);
    }
    // Open, though not listed: no package comes of it, and that is said.
    Click(phong, phong->createButton);
    phong->newPackageEdit->SetText("tex_town");
    Click(phong, phong->newPackageButton);
    // The fixture's own package is open under this name but has no entry in the list, so the
    // refusal comes after the command and not before it.
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "newPkg tex_town" }));
    EXPECT_EQ(Message(), "Error: The  name of package: tex_town is invalid !!");
}

// ---------------------------------------------------------------------------
// Package creation dialog

class CreatePackageTest : public EditMaterialTest {
protected:
    void SetUp() override
    {
        EditMaterialTest::SetUp();
        create = root->Client<KEditCreatePkgDialogClient>(EF_CreatePkg);
        ASSERT_NE(create, nullptr);
        receiver = Make<TPackageReceiver>();
        // The two callers' clients are swapped for the receiver, and the originals are kept under
        // the same index. Whatever the creation dialog hands back then ends up in the receiver's
        // record.
        for (EditFrame caller : { EF_ModelProps, EF_ImpTexture })
            kept[caller] = std::exchange(root->clients[caller], receiver);
    }

    void TearDown() override
    {
        // The real clients go back before the base class cleans up, so that the window tree is
        // whole again by then.
        for (EditFrame caller : { EF_ModelProps, EF_ImpTexture })
            root->clients[caller] = kept[caller];
        EditMaterialTest::TearDown();
    }

    // What the asking dialog does.
    void Open(EditFrame caller, const char* prefix, int32_t mode)
    {
        root->ShowFrame(caller);
        root->Frame(caller)->ShowModal(root->Frame(EF_CreatePkg));
        // Showing the frame comes earlier on purpose. It empties the name and leaves one blank row
        // in the list, and Reset then fills the list for the prefix.
        create->Reset(prefix);
        create->prefix = prefix;
        // The mode is handed back with the name, so the asker can tell what kind of package it
        // receives. The caller itself is not passed on here.
        create->mode = mode;
        journal.Take();
        journal.passOn = true;
    }

    KEditCreatePkgDialogClient* create { nullptr };
    TPackageReceiver* receiver { nullptr };
    KWindowDialogClientWindow* kept[EF_Count] {};
};

TEST_F(CreatePackageTest, ANameWithThePrefixIsMadeAndHandedBack)
{
    EXPECT_STREQ(create->existingLabel->text.Text(), "Package Name");
    EXPECT_STREQ(create->newLabel->text.Text(), "New  Package");
    struct Case {
        const char* prefix;
        int32_t mode;
        EditFrame caller;
        std::string name;
        bool accepted;
    };
    // The accepted names are made for real in the package folder.
    const Case cases[] = {
        { "sm", 0, EF_ModelProps, ListedPackage("sm_town"), true },
        { "sm", 0, EF_ModelProps, "town", false },
        { "sm", 0, EF_ModelProps, ListedPackage("town_sm"), true },
        { "sm", 0, EF_ModelProps, "", false },
        { "sm", 0, EF_ModelProps, "sm_old town", false },
        { "mtl_", 1, EF_ModelProps, ListedPackage("mtl_town"), true },
        { "tex_", 2, EF_ImpTexture, ListedPackage("tex_town"), true },
        { "tex_", 2, EF_ImpTexture, "sm_town", false },
    };
    for (const Case& c : cases) {
        Open(c.caller, c.prefix, c.mode);
        create->nameEdit->SetText(c.name.c_str());
        receiver->calls.clear();
        Click(create, create->okButton);
        if (c.accepted) {
            EXPECT_EQ(journal.Take(), (std::vector<std::string> { "newPkg " + c.name, "save " + c.name }));
            EXPECT_NE(FindPackageByName(c.name.c_str()), nullptr) << c.name;
            // The file must have content, so the save has really written the package and not just
            // created an entry.
            EXPECT_GT(std::filesystem::file_size(std::filesystem::path(GetModuleDir()) / "Packages" / c.name), 0u);
            EXPECT_FALSE(root->Frame(EF_CreatePkg)->isVisible) << c.name;
            // The reset has to come before the name, so that the asker's lists are refilled by the
            // time the new package is chosen in them.
            EXPECT_EQ(receiver->calls,
                      (std::vector<std::string> { "reset", std::to_string(c.mode) + " " + c.name }));
        } else {
            EXPECT_TRUE(journal.Take().empty()) << c.name;
            EXPECT_EQ(Message(), "Error: The  name of package: " + c.name + " is invalid !!");
            // After a refusal the dialog stays open beneath the message, so the user can correct
            // the name. Both are closed by hand before the next round.
            EXPECT_TRUE(root->Frame(EF_CreatePkg)->isVisible);
            EXPECT_TRUE(root->Frame(EF_CreatePkg)->HasModalChild());
            EXPECT_TRUE(receiver->calls.empty());
            root->HideFrame(EF_MessageBox);
            root->HideFrame(EF_CreatePkg);
        }
        root->HideFrame(c.caller);
    }
}

TEST_F(CreatePackageTest, ANameThatMakesNoPackageIsReportedAndNotHandedBack)
{
    // Open already, or a file of the name deeper under the package root:
    // "newPkg" makes nothing, so nothing is saved or handed back.
    HeldPackage held("sm_held");
    const std::string deepFolder = ListedPackage("deep");
    const std::string deep = ListedPackage("sm_deep");
    const std::filesystem::path packages = std::filesystem::path(GetModuleDir()) / "Packages";
    std::filesystem::create_directories(packages / deepFolder);
    // An empty file is enough to occupy the name. It lies one folder below the package root.
    std::ofstream(packages / deepFolder / deep, std::ios::binary) << "";
    for (const std::string& name : { std::string("sm_held"), deep }) {
        Open(EF_ModelProps, "sm", 0);
        // Neither name is in the list, so the check against listed packages cannot stop them and
        // the command is really tried.
        EXPECT_EQ(create->existingCombo->list->FindItem(name.c_str()), -1) << name;
        create->nameEdit->SetText(name.c_str());
        receiver->calls.clear();
        Click(create, create->okButton);
        EXPECT_EQ(journal.Take(), (std::vector<std::string> { "newPkg " + name })) << name;
        EXPECT_EQ(Message(), "Error: The  name of package: " + name + " is invalid !!");
        EXPECT_TRUE(root->Frame(EF_CreatePkg)->isVisible) << name;
        EXPECT_TRUE(root->Frame(EF_CreatePkg)->HasModalChild()) << name;
        EXPECT_TRUE(receiver->calls.empty()) << name;
        // No file of the name has appeared directly in the package folder either, so the failed
        // attempt leaves nothing behind.
        EXPECT_FALSE(std::filesystem::exists(packages / name)) << name;
        root->HideFrame(EF_MessageBox);
        root->HideFrame(EF_CreatePkg);
        root->HideFrame(EF_ModelProps);
    }
    EXPECT_EQ(FindPackageByName(deep.c_str()), nullptr);
    // The folder was made by this test and is removed together with the file in it, so the name is
    // free again for later runs.
    std::filesystem::remove_all(packages / deepFolder);
}

TEST_F(CreatePackageTest, AListedPackageIsRefusedAndShowingEmptiesTheName)
{
    const std::string listed = ListedPackage("sm_edit");
    MakeListed(listed);
    Open(EF_ModelProps, "sm", 0);
    EXPECT_GE(create->existingCombo->list->FindItem(listed.c_str()), 0);
    create->nameEdit->SetText(listed.c_str());
    Click(create, create->okButton);
    // A listed name is turned away before any command, in contrast to the names in the test above,
    // which get as far as newPkg.
    EXPECT_TRUE(journal.Take().empty());
    EXPECT_TRUE(receiver->calls.empty());

    root->HideFrame(EF_MessageBox);
    root->HideFrame(EF_CreatePkg);
    // Shown again without the asker's Reset, so what follows is the effect of showing alone: an
    // empty name and one blank row in the list.
    root->ShowFrame(EF_CreatePkg);
    EXPECT_TRUE(create->nameEdit->GetText().IsEmpty());
    ASSERT_EQ(create->existingCombo->list->ItemCount(), 1);
    EXPECT_TRUE(create->existingCombo->GetItemText(0).IsEmpty());
}

} // namespace

// Stands outside the unnamed namespace but can still name the class, because the members of such a
// namespace are visible to the rest of the same source file.
K_IMPLEMENT_CLASS(TPackageReceiver, "D3D9RDev", nullptr)
