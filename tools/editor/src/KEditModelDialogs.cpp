/*
 * Runs three dialogs that bring models into packages and give materials to their skins. Two of
 * them share EditModelImportClient, which builds the import controls, handles the boxes and passes
 * the events it does not know to OtherNotify, where each dialog adds its own buttons. The choices
 * leave the dialogs as commands and as shared values such as EditModel, EditModelPackage and
 * EditMaterial, which later steps read back. Each dialog refills its package list when it is
 * shown, so it follows packages made in the meantime.
 */
#include "KEditModelDialogs.h"

#include "EditDialogControls.h"
#include "KEditCommands.h"
#include "KEditFileBrowser.h"
#include "KEditUIRoot.h"
#include "KEditWindows.h"
#include "KGeom.h"
#include "KObjectManager.h"

namespace {

// Sets the flags directly, without a Notify, so callers must update dependent boxes themselves.
void SetBoxState(KWindowCheckBox* box, bool checked, bool disabled)
{
    if (!box)
        return;
    box->isChecked = checked;
    box->isDisabled = disabled;
}

// A missing box counts as unchecked, so ImportChosen and RunImport need no null tests of their
// own.
bool IsBoxChecked(const KWindowCheckBox* box)
{
    return box && box->isChecked;
}

void SetEditable(KWindowEditBox* edit, bool editable)
{
    if (edit)
        edit->isEditing = editable;
}

// A missing edit box reads as empty text, which RunImport then refuses like a field left blank.
KString EditTextOf(const KWindowEditBox* edit)
{
    return edit ? edit->GetText() : KString();
}

// A line drawn across the dialog: a picture window without a picture.
KWindowTexture* MakeSeparator(KWindowDialogClientWindow& dialog, int32_t y)
{
    return Cast<KWindowTexture>(dialog.CreateWindow(&KWindowTexture::StaticClass(), { 0, y, 510, 2 }, nullptr));
}

} // namespace

// ---------------------------------------------------------------------------
// The import half of both model dialogs

void EditModelImportClient::CreateImportControls(const char* packageCaption, const char* nameCaption,
                                                 const char* pathCaption)
{
    // Both dialogs call this from Created before their own Reset, because Reset works on the
    // controls made here. The four numbers are x, y, width and height inside the dialog.
    importBox = MakeDialogControl<KWindowCheckBox>(*this, { 5, 5, 180, 20 });
    staticBox = MakeDialogControl<KWindowCheckBox>(*this, { 5, 25, 100, 20 });
    staticShadeBox = MakeDialogControl<KWindowCheckBox>(*this, { 110, 25, 80, 20 });
    octreeBox = MakeDialogControl<KWindowCheckBox>(*this, { 215, 25, 80, 20 });
    skelBox = MakeDialogControl<KWindowCheckBox>(*this, { 5, 50, 80, 20 });
    skelShadeBox = MakeDialogControl<KWindowCheckBox>(*this, { 110, 50, 80, 20 });
    packageLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 75, 115, 20 });
    packageCombo = MakeDialogControl<KWindowComboControl>(*this, { 125, 75, 100, 20 });
    nameLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 100, 115, 20 });
    nameEdit = MakeDialogControl<KWindowEditBox>(*this, { 125, 100, 100, 20 });
    pathLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 125, 115, 20 });
    pathEdit = MakeDialogControl<KWindowEditBox>(*this, { 125, 125, 320, 20 });
    browseButton = MakeDialogControl<KWindowAutoButton>(*this, { 450, 125, 50, 20 });
    importButton = MakeDialogControl<KWindowAutoButton>(*this, { 200, 150, 50, 20 });
    SetControlCaption(importBox, " Import a new model : ");
    SetControlCaption(staticBox, " StaticMesh");
    SetControlCaption(staticShadeBox, " Shade");
    SetControlCaption(octreeBox, " Octree");
    SetControlCaption(skelBox, " SkelMesh");
    SetControlCaption(skelShadeBox, " Shade");
    SetControlCaption(packageLabel, packageCaption);
    SetControlCaption(nameLabel, nameCaption);
    SetControlCaption(pathLabel, pathCaption);
    SetControlCaption(browseButton, " ... ");
    SetControlCaption(importButton, "Import");
    root = FindEditRoot();
}

// Takes down just the shared controls; KEditModelDialogClient calls it and then destroys those it
// added.
void EditModelImportClient::Destroyed()
{
    DestroyChildWindows(importBox, staticBox, staticShadeBox, octreeBox, skelBox, skelShadeBox, packageLabel,
                        packageCombo, nameLabel, nameEdit, pathLabel, pathEdit, browseButton, importButton);
}

// Puts the import half into its idle state: type and option boxes unchecked and disabled, text
// fields locked. importBox is left alone, so a caller that wants it off must clear it, as
// KEditImpModelDialogClient::Reset does.
void EditModelImportClient::ResetImportBoxes()
{
    for (KWindowCheckBox* box : { staticBox, staticShadeBox, octreeBox, skelBox, skelShadeBox })
        SetBoxState(box, false, true);
    SetEditable(nameEdit, false);
    SetEditable(pathEdit, false);
}

// Guards browsing, making packages and importing: the import box must be on and a mesh type
// picked. TypeBoxChanged unchecks one type when the other is chosen, so it is enough to ask
// whether either is set.
bool EditModelImportClient::ImportChosen() const
{
    return IsBoxChecked(importBox) && (IsBoxChecked(staticBox) || IsBoxChecked(skelBox));
}

// Turning the box on opens the text fields and the two type boxes; the shade and octree boxes stay
// disabled until TypeBoxChanged knows which type they belong to. Turning it off drops the type
// choice as well and lets the dialog tidy up through ImportStopped.
void EditModelImportClient::ImportBoxChanged()
{
    if (IsBoxChecked(importBox)) {
        SetEditable(nameEdit, true);
        SetEditable(pathEdit, true);
        for (KWindowCheckBox* box : { staticBox, skelBox })
            if (box)
                box->isDisabled = false;
        return;
    }
    ResetImportBoxes();
    ImportStopped();
}

// Makes the two type boxes act as radio buttons. The click has already flipped chosen when this
// runs. With StaticMesh checked, a click on SkelMesh clears StaticMesh, disables its Shade and
// Octree boxes and enables the skeletal Shade box; a second click on SkelMesh is undone and leaves
// the options as they are.
void EditModelImportClient::TypeBoxChanged(KWindowCheckBox* chosen, KWindowCheckBox* other)
{
    if (!IsBoxChecked(importBox) || !chosen)
        return;
    // A type is left only by choosing the other one.
    if (!chosen->isChecked) {
        chosen->isChecked = true;
        return;
    }
    const bool isStatic = chosen == staticBox;
    if (other)
        other->isChecked = false;
    // The options are cleared on each switch, so a shade or octree choice made for one type is not
    // carried over to the other.
    SetBoxState(staticShadeBox, false, !isStatic);
    SetBoxState(octreeBox, false, !isStatic);
    SetBoxState(skelShadeBox, false, isStatic);
}

// Fills the fields from a picked file. The part of the file name before the point becomes the
// suggested model name, so tree.geo suggests tree, while the path is kept whole for the importer.
void EditModelImportClient::ReceiveFile(const KString& fileName, const KString& path)
{
    if (nameEdit)
        nameEdit->SetText(EditNameBeforePoint(fileName));
    if (pathEdit)
        pathEdit->SetText(path);
}

// Handles the controls that both dialogs have and hands the rest to OtherNotify. importButton goes
// there too, since the dialogs differ in what an import demands and in what follows it.
void EditModelImportClient::Notify(KWindowDialogControl* control, int32_t event)
{
    if (!control)
        return;
    if (event == CN_Clicked && control == importBox) {
        ImportBoxChanged();
    } else if (event == CN_Clicked && control == staticBox) {
        TypeBoxChanged(staticBox, skelBox);
    } else if (event == CN_Clicked && control == skelBox) {
        TypeBoxChanged(skelBox, staticBox);
    } else if (event == CN_Clicked && control == browseButton) {
        if (!ImportChosen())
            return;
        // Stored before the browser is opened, so that code run by the opening already sees which
        // kind of resource is wanted.
        EditResourceKind = "Model";
        OpenOverDialog(root, *this, EF_FileBrowser);
    } else {
        OtherNotify(control, event);
    }
}

// Checks the fields in order and stops at the first report, so one message is shown at a time.
// Callers test ImportChosen first: with neither type box checked, the command would be built for
// SkelMesh. The answer true means that the import and save commands were issued; their outcome is
// not examined here.
bool EditModelImportClient::RunImport(bool needsModelFile)
{
    const KString package = GetChildEditText(packageCombo);
    const KString name = EditTextOf(nameEdit);
    const KString path = EditTextOf(pathEdit);
    // Names with blanks would split the command's words: refused like
    // missing ones.
    if (!IsCommandWord(package)) {
        ReportOverDialog(root, *this, "Error: The name of model-package is Null!!");
        return false;
    }
    if (!IsCommandWord(name)) {
        ReportOverDialog(root, *this, "Error: The name of model is Null!!");
        return false;
    }
    if (path.IsEmpty()) {
        ReportOverDialog(root, *this, "Error: The filePath is Null!!");
        return false;
    }
    // KEditModelDialogClient asks for this test, KEditImpModelDialogClient does not.
    if (needsModelFile && !IsModelFileName(path)) {
        ReportOverDialog(root, *this, "Error: The selecte file isn't a \".geo\" file !!");
        return false;
    }
    const bool isStatic = IsBoxChecked(staticBox);
    // The shade flag comes from the box of the chosen type. Octree belongs to static meshes: a
    // SkelMesh import sends false whatever the octree box says.
    RunImportModelCommand(name, isStatic ? "StaticMesh" : "SkelMesh",
                          IsBoxChecked(isStatic ? staticShadeBox : skelShadeBox), isStatic && IsBoxChecked(octreeBox),
                          path, package);
    // Comes after the import, so that the saved package can hold the new model.
    RunSaveCommand(package);
    return true;
}

// ---------------------------------------------------------------------------
// Model dialog

void KEditModelDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    CreateImportControls("Package Name: ", " Model  Name: ", " File   Path: ");
    createButton = MakeDialogControl<KWindowAutoButton>(*this, { 235, 75, 50, 20 });
    newPackageEdit = MakeDialogControl<KWindowEditBox>(*this, { 295, 75, 150, 20 });
    newPackageButton = MakeDialogControl<KWindowAutoButton>(*this, { 450, 75, 50, 20 });
    upperLine = MakeSeparator(*this, 172);
    pickLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 175, 100, 20 });
    pickPackageLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 200, 115, 20 });
    pickPackageCombo = MakeDialogControl<KWindowComboControl>(*this, { 125, 200, 115, 20 });
    pickModelLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 225, 115, 20 });
    pickModelCombo = MakeDialogControl<KWindowComboControl>(*this, { 125, 225, 115, 20 });
    lowerLine = MakeSeparator(*this, 247);
    nextButton = MakeDialogControl<KWindowAutoButton>(*this, { 200, 250, 50, 20 });
    // Comes last because it writes captions and lists into the controls created above.
    Reset();
}

void KEditModelDialogClient::Destroyed()
{
    EditModelImportClient::Destroyed();
    DestroyChildWindows(createButton, newPackageEdit, newPackageButton, upperLine, pickLabel, pickPackageLabel,
                        pickPackageCombo, pickModelLabel, pickModelCombo, lowerLine, nextButton);
}

// Packages and models may have changed while the dialog was hidden, so the lists are rebuilt on
// each showing.
void KEditModelDialogClient::WindowShown()
{
    KWindowDialogClientWindow::WindowShown();
    Reset();
}

void KEditModelDialogClient::Reset()
{
    SetControlCaption(createButton, "Create");
    SetControlCaption(newPackageButton, " New ");
    SetControlCaption(pickLabel, "Select Package name and Model name:");
    SetControlCaption(pickPackageLabel, "Package Name: ");
    SetControlCaption(pickModelLabel, " Model  Name: ");
    SetControlCaption(nextButton, " Next ");
    // The import box keeps its state.
    ResetImportBoxes();
    // The controls for a new package stay hidden until Create is clicked.
    SetWindowShown(newPackageEdit, false);
    SetWindowShown(newPackageButton, false);
    FillPackageList(packageCombo, "sm");
    FillPackageList(pickPackageCombo, "sm");
    // Must follow the filling of pickPackageCombo, because the package name is read back from that
    // combo.
    FillObjectList(pickModelCombo, GetChildEditText(pickPackageCombo), 1);
}

// Called by ImportBoxChanged when importing is switched off. A half-typed package name goes out of
// view with its button; its text stays in the field until Create empties it.
void KEditModelDialogClient::ImportStopped()
{
    SetWindowShown(newPackageEdit, false);
    SetWindowShown(newPackageButton, false);
}

// Creates the package typed beside the Create button. The two controls are hidden whatever comes
// of it, so after a refused name the user clicks Create again. IsNewPackageName judges the name
// before the command is tried, and a failed command gives the same message as a refused name.
void KEditModelDialogClient::MakePackage()
{
    SetWindowShown(newPackageEdit, false);
    SetWindowShown(newPackageButton, false);
    const KString name = EditTextOf(newPackageEdit);
    if (!IsNewPackageName(name, "sm", packageCombo)) {
        ReportOverDialog(root, *this, InvalidPackageMessage(name));
        return;
    }
    if (!RunNewPackageCommand(name)) {
        ReportOverDialog(root, *this, InvalidPackageMessage(name));
        return;
    }
    // Both halves of the dialog list packages, so both are refilled and set to the new one. The
    // refill comes first, so that the name set after it stands.
    for (KWindowComboControl* combo : { packageCombo, pickPackageCombo }) {
        FillPackageList(combo, "sm");
        SetChildEditText(combo, name);
    }
}

// Adds picking a model and making packages to the shared events. Next works whether or not an
// import is switched on, so it is handled before the ImportChosen test that guards Create, New and
// Import.
void KEditModelDialogClient::OtherNotify(KWindowDialogControl* control, int32_t event)
{
    if (event == CN_ValueChanged && control == pickPackageCombo) {
        FillObjectList(pickModelCombo, GetChildEditText(pickPackageCombo), 1);
        return;
    }
    if (event != CN_Clicked)
        return;
    if (control == nextButton) {
        const KString package = GetChildEditText(pickPackageCombo);
        const KString model = GetChildEditText(pickModelCombo);
        if (package.IsEmpty()) {
            ReportOverDialog(root, *this, "Error: The name of model-package is Null!!");
            return;
        }
        if (model.IsEmpty()) {
            ReportOverDialog(root, *this, "Error: The name of model is Null!!");
            return;
        }
        // The shared choice is stored before the skin list frame is shown, so that code run by the
        // showing finds this model.
        EditModelPackage = package;
        EditModel = model;
        HideDialogFrame(*this);
        if (root)
            root->ShowFrame(EF_SkinList);
        return;
    }
    if (!ImportChosen())
        return;
    if (control == createButton) {
        SetWindowShown(newPackageEdit, true);
        SetWindowShown(newPackageButton, true);
        // Empties what an earlier attempt left in the field.
        if (newPackageEdit)
            newPackageEdit->SetText({});
    } else if (control == newPackageButton) {
        MakePackage();
    } else if (control == importButton) {
        (void)RunImport(true);
    }
}

// ---------------------------------------------------------------------------
// Model import dialog

void KEditImpModelDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    CreateImportControls("Model Package", "Model  Name  ", "File   Path  ");
    Reset();
}

void KEditImpModelDialogClient::WindowShown()
{
    KWindowDialogClientWindow::WindowShown();
    Reset();
}

// Starts each showing with the import switched off, unlike the model dialog, which leaves
// importBox as it was. The package is preset from packageName, which the model properties dialog
// writes before opening this one.
void KEditImpModelDialogClient::Reset()
{
    SetBoxState(importBox, false, false);
    ResetImportBoxes();
    FillPackageList(packageCombo, "sm");
    SetChildEditText(packageCombo, packageName);
}

// Imports, closes the dialog and hands the result back by refilling the model list of the
// properties dialog with the package just imported into. When RunImport refuses a field the dialog
// stays open, so that the entry can be corrected.
void KEditImpModelDialogClient::OtherNotify(KWindowDialogControl* control, int32_t event)
{
    if (event != CN_Clicked || control != importButton || !ImportChosen())
        return;
    // Any file is taken here: the importer judges it.
    if (!RunImport(false))
        return;
    HideDialogFrame(*this);
    if (auto* props = root ? root->Client<KEditSetModelPropsDilogClient>(EF_ModelProps) : nullptr)
        FillObjectList(props->modelCombo, GetChildEditText(packageCombo), 1);
}

// ---------------------------------------------------------------------------
// Model properties dialog

void KEditSetModelPropsDilogClient::Created()
{
    KWindowDialogClientWindow::Created();
    modelPackageLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 5, 140, 20 });
    modelPackageCombo = MakeDialogControl<KWindowComboControl>(*this, { 150, 5, 250, 20 });
    newModelPackageButton = MakeDialogControl<KWindowAutoButton>(*this, { 405, 5, 50, 20 });
    modelLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 30, 140, 20 });
    modelCombo = MakeDialogControl<KWindowComboControl>(*this, { 150, 30, 250, 20 });
    importModelButton = MakeDialogControl<KWindowAutoButton>(*this, { 405, 30, 50, 20 });
    skinsLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 55, 140, 20 });
    skinsCombo = MakeDialogControl<KWindowComboControl>(*this, { 150, 55, 250, 20 });
    typeLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 80, 140, 20 });
    typeCombo = MakeDialogControl<KWindowComboControl>(*this, { 150, 80, 250, 20 });
    materialPackageLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 105, 140, 20 });
    materialPackageCombo = MakeDialogControl<KWindowComboControl>(*this, { 150, 105, 250, 20 });
    newMaterialPackageButton = MakeDialogControl<KWindowAutoButton>(*this, { 405, 105, 50, 20 });
    materialLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 125, 140, 20 });
    materialCombo = MakeDialogControl<KWindowComboControl>(*this, { 150, 125, 250, 20 });
    setButton = MakeDialogControl<KWindowAutoButton>(*this, { 100, 155, 50, 20 });
    detailButton = MakeDialogControl<KWindowAutoButton>(*this, { 200, 155, 50, 20 });
    finishButton = MakeDialogControl<KWindowAutoButton>(*this, { 300, 155, 50, 20 });
    root = FindEditRoot();
    Reset();
}

void KEditSetModelPropsDilogClient::Destroyed()
{
    DestroyChildWindows(modelPackageLabel, modelPackageCombo, newModelPackageButton, modelLabel, modelCombo,
                        importModelButton, skinsLabel, skinsCombo, typeLabel, typeCombo, materialPackageLabel,
                        materialPackageCombo, newMaterialPackageButton, materialLabel, materialCombo, setButton,
                        detailButton, finishButton);
}

void KEditSetModelPropsDilogClient::WindowShown()
{
    KWindowDialogClientWindow::WindowShown();
    Reset();
}

// Each object list is filled after its package list, as it reads the package's name from that
// combo. The shared values such as EditModel are not assigned here.
void KEditSetModelPropsDilogClient::Reset()
{
    SetControlCaption(modelPackageLabel, "Model    Package");
    SetControlCaption(newModelPackageButton, "New");
    SetControlCaption(modelLabel, "Model    Name");
    SetControlCaption(importModelButton, "...");
    SetControlCaption(skinsLabel, "Model  Skins  ID");
    SetControlCaption(typeLabel, "Material Type");
    SetControlCaption(materialPackageLabel, "Material Package");
    SetControlCaption(newMaterialPackageButton, "New");
    SetControlCaption(materialLabel, "Material Name");
    SetControlCaption(setButton, "  Set ");
    SetControlCaption(detailButton, "Detail");
    SetControlCaption(finishButton, "Finish");
    // One blank row is shown until ChooseModel lists the skins of a mesh. With a blank skin
    // FormDefaultMaterial returns early and suggests no name.
    if (skinsCombo) {
        skinsCombo->Clear();
        if (skinsCombo->list)
            skinsCombo->list->AddItem({}, {});
    }
    FillMaterialTypes(typeCombo);
    FillPackageList(modelPackageCombo, "sm");
    FillObjectList(modelCombo, GetChildEditText(modelPackageCombo), 1);
    FillPackageList(materialPackageCombo, "mtl_");
    FillObjectList(materialCombo, GetChildEditText(materialPackageCombo), 3);
}

// Takes the name of a package made through AskForNewPackage. The codes match the last argument
// given there: 0 from the model package button, 1 from the material package button.
void KEditSetModelPropsDilogClient::ReceiveText(int32_t code, const KString& text)
{
    if (code == 0)
        SetChildEditText(modelPackageCombo, text);
    else if (code == 1)
        SetChildEditText(materialPackageCombo, text);
}

// Suggests a material name made from the model, skin, material type and package. EditModel must
// already be set, since the model part comes from there and not from modelCombo. If the package,
// skin or type is blank, the earlier suggestion is left standing.
void KEditSetModelPropsDilogClient::FormDefaultMaterial()
{
    const KString package = GetChildEditText(materialPackageCombo);
    const KString skin = GetChildEditText(skinsCombo);
    const KString type = GetChildEditText(typeCombo);
    if (package.IsEmpty() || skin.IsEmpty() || type.IsEmpty())
        return;
    EditMaterial = MakeMaterialName(EditNameAfterPoint(EditModel), skin, type, package);
    // A negative kind leaves the object list as it is; the suggestion is still set below.
    if (const int32_t kind = EditMaterialKind(type); kind >= 0)
        FillObjectList(materialCombo, package, kind);
    // Set after the refill, so that the suggestion and not a listed object ends up in the combo.
    SetChildEditText(materialCombo, EditMaterial);
}

// The order matters: FormDefaultMaterial builds its name from EditModel and from the skin shown,
// so both must be renewed before it runs.
void KEditSetModelPropsDilogClient::ChooseModel(const KString& model)
{
    EditModel = model;
    // Found by name, loaded from its package when needed.
    FillSkinList(skinsCombo, Cast<KMesh>(FindObjectByPath(model.Text())));
    FormDefaultMaterial();
}

// Shared test of Assign and Detail. A name is required, but the material need not exist yet:
// Assign falls back to a default and Detail can create it.
bool KEditSetModelPropsDilogClient::CheckChoice()
{
    if (GetChildEditText(materialPackageCombo).IsEmpty()) {
        ReportOverDialog(root, *this, "Error: The name of package is null !!");
        return false;
    }
    if (GetChildEditText(materialCombo).IsEmpty()) {
        ReportOverDialog(root, *this, "Error: The material-name is null !!");
        return false;
    }
    return true;
}

// Takes the material from the combo, so a name that was merely suggested is accepted as well. Two
// packages are saved afterwards, the level's and the one named by EditModelPackage.
void KEditSetModelPropsDilogClient::Assign()
{
    if (!CheckChoice())
        return;
    const KString material = GetChildEditText(materialCombo);
    // A material that is not there yet gives the skin the engine's own.
    const KString value = FindObjectByPath(material.Text()) ? material : KString("system.defmtl");
    RunSetSkinCommand(EditModel, value, EditSkinIndex);
    RunSaveCommand(EditLevelPackageName());
    RunSaveCommand(EditModelPackage);
}

// Creates the named material, opens the property frame for its type and gives the material to the
// chosen skin. A type without a shader class skips the creation and the frame, but the skin is
// still set. No save command is run here, unlike in Assign.
void KEditSetModelPropsDilogClient::Detail()
{
    const KString type = GetChildEditText(typeCombo);
    if (CheckChoice()) {
        const KString package = GetChildEditText(materialPackageCombo);
        const KString material = GetChildEditText(materialCombo);
        if (const char* shaderClass = EditMaterialClass(type)) {
            RunNewCommand(EditNameAfterPoint(material), shaderClass, package);
            OpenOverDialog(root, *this, EditMaterialPropsFrame(type));
        }
        // The skin's place in the list serves as its index; a combo without a list gives -1.
        EditSkinIndex = skinsCombo && skinsCombo->list ? skinsCombo->list->FindItem(GetChildEditText(skinsCombo)) : -1;
        RunSetSkinCommand(EditModel, material, EditSkinIndex);
        EditMaterial = material;
        EditMaterialPackage = package;
    }
    EditResourceKind = type;
}

// Changes flow downwards: the package decides the models, the model decides the skins, and a new
// skin, type or material package leads to a new suggested name. A blank model package or model is
// ignored, so EditModelPackage and EditModel keep the last real choice.
void KEditSetModelPropsDilogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    if (!control)
        return;
    if (event == CN_ValueChanged) {
        if (control == modelPackageCombo) {
            const KString package = GetChildEditText(modelPackageCombo);
            if (package.IsEmpty())
                return;
            FillObjectList(modelCombo, package, 1);
            EditModelPackage = package;
        } else if (control == modelCombo) {
            const KString model = GetChildEditText(modelCombo);
            if (!model.IsEmpty())
                ChooseModel(model);
        } else if (control == skinsCombo || control == typeCombo || control == materialPackageCombo) {
            FormDefaultMaterial();
        }
        return;
    }
    if (event != CN_Clicked)
        return;
    if (control == newModelPackageButton) {
        AskForNewPackage(root, *this, "sm", 0);
    } else if (control == newMaterialPackageButton) {
        AskForNewPackage(root, *this, "mtl_", 1);
    } else if (control == importModelButton) {
        const KString package = GetChildEditText(modelPackageCombo);
        auto* importer = root ? root->Client<KEditImpModelDialogClient>(EF_ImpModel) : nullptr;
        if (package.IsEmpty()) {
            ReportOverDialog(root, *this, "Error: The name of model-package is Null!!");
            return;
        }
        // Written before the dialog opens, because its Reset copies packageName into the package
        // combo.
        if (importer)
            importer->packageName = package;
        OpenOverDialog(root, *this, EF_ImpModel);
    } else if (control == setButton) {
        Assign();
    } else if (control == detailButton) {
        Detail();
    } else if (control == finishButton) {
        HideDialogFrame(*this);
    }
}
