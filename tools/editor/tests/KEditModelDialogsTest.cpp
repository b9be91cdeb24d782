// The model dialog and the model import dialog with their type boxes and
// import commands, and the model properties dialog over real package files.
#include "EditUITesting.h"

#include "KEditCommands.h"
#include "KEditModelDialogs.h"
#include "KPlatform.h"

namespace {

// The fixture for the model and model import dialogs, and through ModelPropsTest for the
// properties dialog. Tests drive the clients directly with Toggle, Press and Fill, then look at
// three results: the editor commands recorded in the journal, the text of the message box, and the
// Edit* values the dialogs store for one another.
class ModelDialogTest : public EditPackageFilesTest {
protected:
    void SetUp() override
    {
        EditPackageFilesTest::SetUp();
        // This name comes back in the journal as "save lvl" when a dialog saves the level.
        UseLevelName("lvl");
        // The dialogs leave their picks in these values and the tests read them back. They start
        // empty so that a value found later was put there during the test.
        EditModel = KString();
        EditModelPackage = KString();
        EditSkinIndex = 0;
        EditMaterial = KString();
        EditMaterialPackage = KString();
        EditResourceKind = KString();
        model = root->Client<KEditModelDialogClient>(EF_Model);
        importer = root->Client<KEditImpModelDialogClient>(EF_ImpModel);
        props = root->Client<KEditSetModelPropsDilogClient>(EF_ModelProps);
        ASSERT_NE(model, nullptr);
        ASSERT_NE(importer, nullptr);
        ASSERT_NE(props, nullptr);
    }

    // As the toolkit does: a mouse release toggles an enabled box, then the
    // click is reported.
    static void Toggle(KWindowCheckBox* box)
    {
        // Both calls are needed: the release changes isChecked on an enabled box, and the click
        // lets the dialog react to the new state. On a disabled box the pair leaves the state as
        // it was, which the tests use to show that a box is locked.
        box->LMouseUp({ 0, 0 });
        box->Click({ 0, 0 });
    }

    // The notification goes straight to the dialog and skips the control, so a disabled button
    // does not swallow it. A press that must have no effect therefore has to be turned down by the
    // dialog's own handler.
    static void Press(KWindowDialogClientWindow* dialog, KWindowDialogControl* control)
    {
        dialog->Notify(control, CN_Clicked);
    }

    // Checked, then disabled, for static, static shade, octree, skeletal
    // and skeletal shade.
    static std::string Boxes(const EditModelImportClient* dialog)
    {
        // Each box adds a mark, a letter and a space. "xe -e -e -e -d " reads: static checked, its
        // shade and octree free but clear, skeletal free, skeletal shade disabled.
        std::string state;
        for (const KWindowCheckBox* box : { dialog->staticBox, dialog->staticShadeBox, dialog->octreeBox,
                                            dialog->skelBox, dialog->skelShadeBox })
            state += std::string(box->isChecked ? "x" : "-") + (box->isDisabled ? "d " : "e ");
        return state;
    }

    // Import checked and the type box chosen.
    static void ChooseType(EditModelImportClient* dialog, KWindowCheckBox* type)
    {
        // The import box is a plain switch, so a second toggle would turn it off and lock the type
        // boxes again. Testing isChecked first lets a test call this repeatedly. A type that is
        // already checked is left alone, and so are its options.
        if (!dialog->importBox->isChecked)
            Toggle(dialog->importBox);
        if (!type->isChecked)
            Toggle(type);
    }

    // The package is the edit text inside a combo, while name and path are plain edits, hence the
    // two ways of setting them. Nothing is pressed here.
    static void Fill(EditModelImportClient* dialog, const char* package, const char* name, const char* path)
    {
        SetChildEditText(dialog->packageCombo, package);
        dialog->nameEdit->SetText(name);
        dialog->pathEdit->SetText(path);
    }

    // The label is read whether or not the box is visible. Tests that care about the box being
    // open check the frame or HasModalChild as well.
    std::string Message() const
    {
        return root->Client<KEditMessageBoxDialogClient>(EF_MessageBox)->messageLabel->text.Text();
    }

    // Null until SetUp has fetched them from the root window's frames; a missing client fails
    // there instead of crashing in a test.
    KEditModelDialogClient* model { nullptr };
    KEditImpModelDialogClient* importer { nullptr };
    KEditSetModelPropsDilogClient* props { nullptr };
};

TEST_F(ModelDialogTest, OneTypeIsAlwaysChosenAndItsOptionsStartClear)
{
    // Both dialogs share the type and option boxes of EditModelImportClient, so the same steps run
    // on each. The casts give the list a single element type.
    for (EditModelImportClient* dialog : { (EditModelImportClient*)model, (EditModelImportClient*)importer }) {
        root->ShowFrame(dialog == model ? EF_Model : EF_ImpModel);
        EXPECT_STREQ(dialog->importBox->text.Text(), " Import a new model : ");
        EXPECT_STREQ(dialog->browseButton->text.Text(), " ... ");
        EXPECT_EQ(Boxes(dialog), "-d -d -d -d -d ");
        EXPECT_FALSE(dialog->nameEdit->isEditing);

        // Without the import box nothing of the upper half acts.
        Toggle(dialog->staticBox);
        // These texts would do for an import, so the empty journal below is due to the unchecked
        // import box and not to a missing name or path.
        Fill(dialog, "sm_town", "house", "house.geo");
        Press(dialog, dialog->browseButton);
        Press(dialog, dialog->importButton);
        EXPECT_EQ(Boxes(dialog), "-d -d -d -d -d ");
        EXPECT_FALSE(root->Frame(EF_FileBrowser)->isVisible);
        EXPECT_TRUE(journal.Take().empty());

        Toggle(dialog->importBox);
        // Import frees the two type boxes but not the options, which stay disabled until the type
        // they belong to is chosen.
        EXPECT_EQ(Boxes(dialog), "-e -d -d -e -d ");
        EXPECT_TRUE(dialog->pathEdit->isEditing);
        // Importing needs a type too.
        Press(dialog, dialog->importButton);
        EXPECT_TRUE(journal.Take().empty());

        // The checks that follow show the type boxes working like radio buttons. Toggling the
        // chosen static box again neither unchecks it nor drops its shade option. Going to
        // skeletal clears and disables the static options, and coming back finds them clear, with
        // skeletal shade cleared too.
        Toggle(dialog->staticBox);
        EXPECT_EQ(Boxes(dialog), "xe -e -e -e -d ");
        Toggle(dialog->staticShadeBox);
        Toggle(dialog->staticBox);
        EXPECT_EQ(Boxes(dialog), "xe xe -e -e -d ");
        Toggle(dialog->skelBox);
        EXPECT_EQ(Boxes(dialog), "-e -d -d xe -e ");
        Toggle(dialog->skelShadeBox);
        Toggle(dialog->staticBox);
        EXPECT_EQ(Boxes(dialog), "xe -e -e -e -d ");

        Press(dialog, dialog->browseButton);
        EXPECT_STREQ(EditResourceKind.Text(), "Model");
        EXPECT_TRUE(root->Frame(EF_FileBrowser)->isVisible);
        EXPECT_TRUE(dialog->parentWindow->HasModalChild());
        // Closed here because the second dialog's turn expects the browser to be hidden at its
        // start.
        root->HideFrame(EF_FileBrowser);

        // Turning import off also drops the chosen type, so the boxes return to the state they had
        // when the dialog opened.
        Toggle(dialog->importBox);
        EXPECT_EQ(Boxes(dialog), "-d -d -d -d -d ");
        EXPECT_FALSE(dialog->nameEdit->isEditing);
    }
    // The model dialog's package row closes with the import box.
    ChooseType(model, model->staticBox);
    Press(model, model->createButton);
    EXPECT_TRUE(model->newPackageEdit->isVisible);
    Toggle(model->importBox);
    EXPECT_FALSE(model->newPackageEdit->isVisible);
    EXPECT_FALSE(model->newPackageButton->isVisible);
}

TEST_F(ModelDialogTest, ImportDeletesNothingWithoutAnImporterAndSavesThePackage)
{
    // One import: the boxes to check, the path typed, and the exact command expected in the
    // journal.
    struct Case {
        bool isStatic;
        bool shade;
        bool octree;
        const char* path;
        const char* command;
    };
    // The options follow the path, with -s for shade before -o for octree. The skeletal type has
    // no octree box. The last path shows that the extension test ignores case and that the path
    // reaches the command as typed.
    const Case cases[] = {
        { true, true, true, "art\\house.geo", "factory house StaticMesh sm_town art\\house.geo -s -o" },
        { true, false, true, "art\\house.geo", "factory house StaticMesh sm_town art\\house.geo -o" },
        { true, false, false, "art\\house.geo", "factory house StaticMesh sm_town art\\house.geo" },
        { false, true, false, "art\\HOUSE.GEO", "factory house SkelMesh sm_town art\\HOUSE.GEO -s" },
    };
    // An object of the name stays: nothing imports these class words.
    Make<TBoxMesh>("house", &levelPackage);
    root->ShowFrame(EF_Model);
    for (const Case& c : cases) {
        ChooseType(model, c.isStatic ? model->staticBox : model->skelBox);
        // Options come after the type, since until then their boxes are disabled and a toggle
        // would do nothing.
        if (c.shade)
            Toggle(c.isStatic ? model->staticShadeBox : model->skelShadeBox);
        if (c.octree)
            Toggle(model->octreeBox);
        Fill(model, "sm_town", "house", c.path);
        Press(model, model->importButton);
        EXPECT_EQ(journal.Take(), (std::vector<std::string> { c.command, "save sm_town" }));
        // Choosing the type again clears the options.
        Toggle(c.isStatic ? model->skelBox : model->staticBox);
    }

    struct Refusal {
        const char* package;
        const char* name;
        const char* path;
        const char* message;
    };
    // The rows follow the order of the checks. The second row lacks both name and path and reports
    // the name, so the name is tested first. A name with a space gets the same message as an empty
    // one, and the last row fails on its extension alone.
    const Refusal refusals[] = {
        { "", "house", "house.geo", "Error: The name of model-package is Null!!" },
        { "sm_town", "", "", "Error: The name of model is Null!!" },
        { "sm_town", "old house", "house.geo", "Error: The name of model is Null!!" },
        { "sm_town", "house", "", "Error: The filePath is Null!!" },
        { "sm_town", "house", "house.obj", "Error: The selecte file isn't a \".geo\" file !!" },
    };
    ChooseType(model, model->staticBox);
    for (const Refusal& r : refusals) {
        Fill(model, r.package, r.name, r.path);
        Press(model, model->importButton);
        EXPECT_TRUE(journal.Take().empty()) << r.message;
        EXPECT_EQ(Message(), r.message);
        EXPECT_TRUE(root->Frame(EF_Model)->HasModalChild());
        // Hidden after each row so that the next HasModalChild check can be met only by a newly
        // opened box.
        root->HideFrame(EF_MessageBox);
    }
}

TEST_F(ModelDialogTest, TheModelImportDialogTakesAnyFileAndRefreshesTheModelList)
{
    KPackage* package = NewPackageFile("sm_imp");
    ASSERT_NE(package, nullptr);
    // The name is read back from the package and copied before it is closed; from here on the test
    // works with the name and not the pointer.
    const std::string name = package->name.Text();
    ASSERT_NE(CreateObject(&TBoxMesh::StaticClass(), "tower", nullptr, package), nullptr);
    SaveAndClose(package);

    root->ShowFrame(EF_ModelProps);
    // Slot 0 is the model package and slot 1 the material package, the same numbers the package
    // creation dialog uses as its mode.
    props->ReceiveText(0, name.c_str());
    Press(props, props->importModelButton);
    EXPECT_TRUE(root->Frame(EF_ImpModel)->isVisible);
    EXPECT_TRUE(root->Frame(EF_ModelProps)->HasModalChild());
    EXPECT_EQ(GetChildEditText(importer->packageCombo).Text(), name);
    EXPECT_FALSE(importer->importBox->isChecked);

    // The list is refilled from the package after the import.
    props->modelCombo->Clear();
    ChooseType(importer, importer->skelBox);
    Toggle(importer->skelShadeBox);
    importer->nameEdit->SetText("hero");
    // The model dialog refuses a path that does not end in .geo, whereas this dialog passes the
    // .smd path on unchanged.
    importer->pathEdit->SetText("art\\hero.smd");
    Press(importer, importer->importButton);
    EXPECT_EQ(journal.Take(),
              (std::vector<std::string> { "factory hero SkelMesh " + name + " art\\hero.smd -s", "save " + name }));
    EXPECT_FALSE(root->Frame(EF_ImpModel)->isVisible);
    EXPECT_GE(props->modelCombo->list->FindItem((name + ".tower").c_str()), 0);

    // Without a package the dialog is not opened.
    root->HideFrame(EF_ModelProps);
    // Reopening the frame drops the package received earlier, so the import button now meets an
    // empty package name.
    root->ShowFrame(EF_ModelProps);
    Press(props, props->importModelButton);
    EXPECT_EQ(Message(), "Error: The name of model-package is Null!!");
    EXPECT_FALSE(root->Frame(EF_ImpModel)->isVisible);
}

TEST_F(ModelDialogTest, NewModelPackagesAndNextToTheMaterialDialog)
{
    KPackage* package = NewPackageFile("sm_pick");
    ASSERT_NE(package, nullptr);
    const std::string name = package->name.Text();
    ASSERT_NE(CreateObject(&TBoxMesh::StaticClass(), "house", nullptr, package), nullptr);
    SaveAndClose(package);

    root->ShowFrame(EF_Model);
    ASSERT_GE(model->pickPackageCombo->list->FindItem(name.c_str()), 0);
    // Setting the package text fills the model list, whose entries have the form package.object.
    SetChildEditText(model->pickPackageCombo, name.c_str());
    EXPECT_GE(model->pickModelCombo->list->FindItem((name + ".house").c_str()), 0);

    // A package but no model: the message, and the dialog stays.
    SetChildEditText(model->pickModelCombo, {});
    Press(model, model->nextButton);
    EXPECT_EQ(Message(), "Error: The name of model is Null!!");
    EXPECT_TRUE(root->Frame(EF_Model)->isVisible);
    root->HideFrame(EF_MessageBox);
    SetChildEditText(model->pickModelCombo, (name + ".house").c_str());
    Press(model, model->nextButton);
    EXPECT_FALSE(root->Frame(EF_Model)->isVisible);
    EXPECT_TRUE(root->Frame(EF_SkinList)->isVisible);
    // Next hands the pick on through these two values: the full package.object name and the
    // package alone.
    EXPECT_EQ(EditModel.Text(), name + ".house");
    EXPECT_EQ(EditModelPackage.Text(), name);

    root->ShowFrame(EF_Model);
    ChooseType(model, model->skelBox);
    Press(model, model->createButton);
    ASSERT_TRUE(model->newPackageEdit->isVisible);
    // The three names are that of an existing package file, one that does not begin with "sm", and
    // one with a space. They are refused before any command is issued, so the journal stays empty.
    for (const std::string& refused : { name, std::string("town"), std::string("sm old") }) {
        model->newPackageEdit->SetText(refused.c_str());
        Press(model, model->newPackageButton);
        EXPECT_TRUE(journal.Take().empty()) << refused;
        EXPECT_EQ(Message(), "Error: The  name of package: " + refused + " is invalid !!");
        root->HideFrame(EF_MessageBox);
    }
    const std::string fresh = FreshPackageName("sm_fresh");
    Press(model, model->createButton);
    model->newPackageEdit->SetText(fresh.c_str());
    // With passOn set the recorded commands are also carried out, which the FindPackageByName
    // check below depends on.
    journal.passOn = true;
    Press(model, model->newPackageButton);
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "newPkg " + fresh, "save " + fresh }));
    EXPECT_NE(FindPackageByName(fresh.c_str()), nullptr);
    EXPECT_FALSE(root->Frame(EF_MessageBox)->isVisible);
    EXPECT_FALSE(model->newPackageEdit->isVisible);
    EXPECT_EQ(GetChildEditText(model->packageCombo).Text(), fresh);
    EXPECT_EQ(GetChildEditText(model->pickPackageCombo).Text(), fresh);
    EXPECT_GE(model->packageCombo->list->FindItem(fresh.c_str()), 0);

    // A package of the name is open already: "newPkg" makes nothing, which
    // is said, and the combos keep their text.
    HeldPackage held("sm_held");
    Press(model, model->createButton);
    model->newPackageEdit->SetText("sm_held");
    Press(model, model->newPackageButton);
    // Unlike the names refused earlier, this one gets as far as the command. The failure shows
    // only afterwards, so newPkg is recorded but no save follows.
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "newPkg sm_held" }));
    EXPECT_EQ(Message(), "Error: The  name of package: sm_held is invalid !!");
    EXPECT_EQ(GetChildEditText(model->packageCombo).Text(), fresh);
    EXPECT_EQ(GetChildEditText(model->pickPackageCombo).Text(), fresh);
}

// ---------------------------------------------------------------------------
// Model properties dialog

class ModelPropsTest : public ModelDialogTest {
protected:
    // Builds two package files, one with a mesh and an actor, the other with a fur shader. Both
    // are saved and closed before the properties frame is shown, so that its package combos can
    // list them.
    void SetUp() override
    {
        ModelDialogTest::SetUp();
        KPackage* package = NewPackageFile("sm_props");
        ASSERT_NE(package, nullptr);
        models = package->name.Text();
        auto* mesh = Cast<KMesh>(CreateObject(&TBoxMesh::StaticClass(), "house", nullptr, package));
        ASSERT_NE(mesh, nullptr);
        // Three empty skin slots are enough: the dialog lists slots by number, here skin00 to
        // skin02.
        for (int32_t i = 0; i < 3; ++i)
            mesh->skins.Push(nullptr);
        // An object that is no mesh, which the model list must leave out and which must yield no
        // skins.
        ASSERT_NE(CreateObject(&KActor::StaticClass(), "lamp", nullptr, package), nullptr);
        SaveAndClose(package);
        KPackage* materials = NewPackageFile("mtl_props");
        ASSERT_NE(materials, nullptr);
        shaders = materials->name.Text();
        ASSERT_NE(CreateObject(FindClassByName("KFurShader"), "wood", nullptr, materials), nullptr);
        SaveAndClose(materials);
        root->ShowFrame(EF_ModelProps);
        // Drops what the setup recorded, so a test's first Take holds its own commands.
        journal.Take();
    }

    // The model from its package, the skin, the type and the material
    // package, as the user picks them.
    void Pick(const char* skin, const char* type)
    {
        // The order matters. The package fills the model list, and the model fills the skin list
        // and sets it to skin00, so a skin chosen earlier would be lost. Once the material package
        // arrives, the default material name can be put together.
        props->ReceiveText(0, models.c_str());
        SetChildEditText(props->modelCombo, (models + ".house").c_str());
        SetChildEditText(props->skinsCombo, skin);
        SetChildEditText(props->typeCombo, type);
        props->ReceiveText(1, shaders.c_str());
    }

    // The names of the two package files as read back from the packages, without an object part.
    std::string models;
    std::string shaders;
};

TEST_F(ModelPropsTest, TheSkinsOfTheModelNameItsDefaultMaterial)
{
    EXPECT_STREQ(props->skinsLabel->text.Text(), "Model  Skins  ID");
    EXPECT_STREQ(props->setButton->text.Text(), "  Set ");
    EXPECT_STREQ(GetChildEditText(props->typeCombo).Text(), "Phong");
    EXPECT_GE(props->modelPackageCombo->list->FindItem(models.c_str()), 0);
    EXPECT_GE(props->materialPackageCombo->list->FindItem(shaders.c_str()), 0);

    props->ReceiveText(0, models.c_str());
    EXPECT_EQ(EditModelPackage.Text(), models);
    EXPECT_GE(props->modelCombo->list->FindItem((models + ".house").c_str()), 0);
    EXPECT_EQ(props->modelCombo->list->FindItem((models + ".lamp").c_str()), -1);
    SetChildEditText(props->modelCombo, (models + ".house").c_str());
    // One entry for each skin slot of the mesh, with the slot number in two digits, so index 2
    // reads skin02.
    ASSERT_EQ(props->skinsCombo->list->ItemCount(), 3);
    EXPECT_STREQ(props->skinsCombo->GetItemText(2).Text(), "skin02");
    EXPECT_STREQ(GetChildEditText(props->skinsCombo).Text(), "skin00");

    Pick("skin01", "Fur");
    // The default name joins the material package, the model's object name, the skin and a suffix
    // for the type: house, skin01 and Fur give house_skin01_F.
    EXPECT_EQ(GetChildEditText(props->materialCombo).Text(), shaders + ".house_skin01_F");
    EXPECT_EQ(EditMaterial.Text(), shaders + ".house_skin01_F");
    EXPECT_GE(props->materialCombo->list->FindItem((shaders + ".wood").c_str()), 0);
    // Nothing is made until Detail.
    EXPECT_TRUE(journal.Take().empty());

    // An object that is no mesh, or no object, has no skins and no default.
    for (const std::string& other : { models + ".lamp", models + ".gone" }) {
        // A marker value: if the dialog worked out a default for these objects, it would be
        // overwritten. EditModel does change, as the text is taken over even when it names no
        // mesh.
        EditMaterial = "before";
        SetChildEditText(props->modelCombo, other.c_str());
        EXPECT_EQ(props->skinsCombo->list->ItemCount(), 0) << other;
        EXPECT_STREQ(EditMaterial.Text(), "before");
        EXPECT_EQ(EditModel.Text(), other);
    }
}

TEST_F(ModelPropsTest, SetAssignsTheMaterialOrTheDefaultAndDetailMakesIt)
{
    Pick("skin02", "Fur");
    EditModelPackage = models.c_str();
    // Deliberately different from the skin02 picked above, so that skins[1] in the command shows
    // which of the two Set went by.
    EditSkinIndex = 1;
    const std::string house = models + ".house";
    struct Case {
        std::string material;
        std::string assigned;
    };
    // An existing material is assigned as it is. The second name is a default whose object has not
    // been made yet, so system.defmtl is assigned in its place.
    const Case cases[] = {
        { shaders + ".wood", shaders + ".wood" },
        { shaders + ".house_skin02_F", "system.defmtl" },
    };
    // Set uses the last skin index stored, not the combo.
    for (const Case& c : cases) {
        SetChildEditText(props->materialCombo, c.material.c_str());
        Press(props, props->setButton);
        EXPECT_EQ(journal.Take(), (std::vector<std::string> { "set " + house + " skins[1] " + c.assigned, "save lvl",
                                                              "save " + models }));
    }

    SetChildEditText(props->materialCombo, (shaders + ".house_skin02_F").c_str());
    // Detail goes by the combo instead: skin02 gives skins[2], and EditSkinIndex moves from 1 to
    // 2. The missing material is created first, with the class that belongs to the Fur type, and
    // then assigned. No save is recorded.
    Press(props, props->detailButton);
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "new house_skin02_F KFurShader " + shaders,
                                                          "set " + house + " skins[2] " + shaders + ".house_skin02_F" }));
    EXPECT_TRUE(root->Frame(EF_FurProps)->isVisible);
    EXPECT_TRUE(root->Frame(EF_ModelProps)->HasModalChild());
    EXPECT_EQ(EditSkinIndex, 2);
    EXPECT_EQ(EditMaterial.Text(), shaders + ".house_skin02_F");
    EXPECT_EQ(EditMaterialPackage.Text(), shaders);
    EXPECT_STREQ(EditResourceKind.Text(), "Fur");
    root->HideFrame(EF_FurProps);

    // Missing texts: the messages, nothing run, the kind still taken.
    SetChildEditText(props->typeCombo, "Phong");
    SetChildEditText(props->materialCombo, {});
    // Clears the journal so that the empty check further down covers just the three refused
    // presses.
    journal.Take();
    for (KWindowDialogControl* button : { (KWindowDialogControl*)props->setButton, (KWindowDialogControl*)props->detailButton }) {
        Press(props, button);
        EXPECT_EQ(Message(), "Error: The material-name is null !!");
        root->HideFrame(EF_MessageBox);
    }
    SetChildEditText(props->materialPackageCombo, {});
    Press(props, props->setButton);
    EXPECT_EQ(Message(), "Error: The name of package is null !!");
    EXPECT_TRUE(journal.Take().empty());
    EXPECT_STREQ(EditResourceKind.Text(), "Phong");

    Press(props, props->finishButton);
    EXPECT_FALSE(root->Frame(EF_ModelProps)->isVisible);
}

TEST_F(ModelPropsTest, NewPackagesAreAskedForAndShownWhenMade)
{
    // One creation dialog serves both buttons. The button pressed sets its prefix and mode, and
    // the mode decides which package combo receives the new name.
    auto* create = root->Client<KEditCreatePkgDialogClient>(EF_CreatePkg);
    struct Case {
        KWindowAutoButton* button;
        const char* prefix;
        int32_t mode;
        KWindowComboControl* shown;
    };
    const Case cases[] = {
        { props->newModelPackageButton, "sm", 0, props->modelPackageCombo },
        { props->newMaterialPackageButton, "mtl_", 1, props->materialPackageCombo },
    };
    for (const Case& c : cases) {
        // Picks values unlike the starting ones, Fur instead of Phong and a mesh with three skins,
        // so that the reset checked at the end of the turn can be seen.
        Pick("skin01", "Fur");
        Press(props, c.button);
        EXPECT_TRUE(root->Frame(EF_ModelProps)->HasModalChild());
        EXPECT_STREQ(create->prefix.Text(), c.prefix);
        EXPECT_EQ(create->mode, c.mode);
        const std::string fresh = FreshPackageName(c.prefix);
        create->nameEdit->SetText(fresh.c_str());
        journal.Take();
        // Commands are really run just for the OK press, since the package must exist afterwards;
        // switched off again before the next turn picks and presses.
        journal.passOn = true;
        create->Notify(create->okButton, CN_Clicked);
        journal.passOn = false;
        EXPECT_EQ(journal.Take(), (std::vector<std::string> { "newPkg " + fresh, "save " + fresh }));
        EXPECT_NE(FindPackageByName(fresh.c_str()), nullptr);
        EXPECT_FALSE(root->Frame(EF_CreatePkg)->isVisible);
        EXPECT_EQ(GetChildEditText(c.shown).Text(), fresh);
        // The rest was reset.
        EXPECT_EQ(props->skinsCombo->list->ItemCount(), 1);
        EXPECT_STREQ(GetChildEditText(props->typeCombo).Text(), "Phong");
    }
}

} // namespace
