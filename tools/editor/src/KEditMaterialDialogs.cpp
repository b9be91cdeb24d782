/*
 * Drives the editor's material dialogs: one picks or creates a material for a model skin, four
 * edit shader properties, and one creates packages. Each dialog reads its controls as text and
 * turns them into editor commands, so the commands do the real work and the dialogs keep little
 * state. The choices that must outlive a dialog sit in the Edit* globals: the skin dialog stores
 * the material and its package there before it opens a property dialog, which then writes to that
 * material. The four property dialogs share one client class and differ in the layout table that
 * each returns. The package dialog hands a new name back to the dialog that its mode stands for.
 */
#include "KEditMaterialDialogs.h"

#include "EditDialogControls.h"
#include "KConfig.h"
#include "KEditCommands.h"
#include "KEditUIRoot.h"
#include "KEditWindows.h"
#include "KEditorController.h"
#include "KActor.h"
#include "KGeom.h"
#include "KObjectManager.h"
#include "KPlatform.h"


// Expected in "package.name" form: the skin dialog takes the part after the first point as the
// base name for a new material.
KString EditModel;
KString EditModelPackage;
// Counted from 0 in the order of the mesh's skins. Set Props stores it and becomes -1 when the
// combo's text matches no listed skin; OK reads it back.
int32_t EditSkinIndex = 0;
// Holds two forms. Set Props stores the material combo's text as it stands, while the creating
// branches store a name without its package, which ShowMaterial needs because it puts the package
// in front itself.
KString EditMaterial;
// Stored by Set Props together with EditMaterial, and saved by the property dialogs that import
// files.
KString EditMaterialPackage;
KString EditResourceKind;

namespace {

// Ties a material type's display name to what the rest of the code needs for it: the class given
// to the new-object command, the kind number used to filter object lists, and the property dialog
// to open.
struct EditMaterialKindRow {
    const char* type;
    const char* shaderClass;
    int32_t kind;
    EditFrame propsFrame;
};

const EditMaterialKindRow* FindMaterialKindRow(const KString& type)
{
    // The type strings are compared exactly, case included, with the text of the type combo.
    // FillMaterialTypes repeats them, so a new type has to be added in both places or it can't be
    // both chosen and found.
    static const EditMaterialKindRow rows[] = {
        { "Phong", "KPhongShader", 3, EF_PhongProps },
        { "Subsurface", "KSubShader", 5, EF_SubProps },
        { "Fur", "KFurShader", 4, EF_FurProps },
        { "Anisotropic", "KAnisShader", 6, EF_AnisProps },
    };
    for (const EditMaterialKindRow& row : rows)
        if (type == row.type)
            return &row;
    return nullptr;
}

// A missing combo or list counts as "not listed", so a caller that checks for duplicates then
// finds none.
bool IsListed(KWindowComboControl* combo, const KString& name)
{
    return combo && combo->list && combo->list->FindItem(name) >= 0;
}

// The index of a control within a row array; -1 when it is none of them.
template <typename T>
int32_t RowOfControl(const KWindowDialogControl* control, T* const (&controls)[EditMaterialPropsClient::kMaxRows])
{
    // Rows without such a control are expected to hold null, so a null control would otherwise
    // match the first of those rows and pass for a real one.
    if (!control)
        return -1;
    for (int32_t row = 0; row < EditMaterialPropsClient::kMaxRows; ++row)
        if (controls[row] == control)
            return row;
    return -1;
}


} // namespace

// Returns -1 for an unknown type, which callers can test because the kinds in the table are all
// positive.
int32_t EditMaterialKind(const KString& type)
{
    const EditMaterialKindRow* row = FindMaterialKindRow(type);
    return row ? row->kind : -1;
}

// Pads to two digits: index 3 gives "skin03", 12 gives "skin12" and 100 gives "skin100".
KString EditSkinName(int32_t index)
{
    return FormatScratch("skin%02d", index);
}

const char* EditMaterialClass(const KString& type)
{
    const EditMaterialKindRow* row = FindMaterialKindRow(type);
    return row ? row->shaderClass : nullptr;
}

// EF_Count stands for "no dialog" when the type is unknown, so it must not be used as a frame
// index.
EditFrame EditMaterialPropsFrame(const KString& type)
{
    const EditMaterialKindRow* row = FindMaterialKindRow(type);
    return row ? row->propsFrame : EF_Count;
}

void FillMaterialTypes(KWindowComboControl* combo)
{
    if (!combo)
        return;
    combo->Clear();
    for (const char* type : { "Phong", "Subsurface", "Fur", "Anisotropic" })
        if (combo->list)
            combo->list->AddItem(type, type);
    // Picks "Phong", the first name added. The skin dialog's Reset relies on this when it fills
    // the material list with kind 3.
    combo->SelectItem(0);
}

// Clears the combo before looking at the mesh, so a null mesh leaves an empty list rather than the
// skins of the mesh shown before.
void FillSkinList(KWindowComboControl* combo, KMesh* mesh)
{
    if (!combo)
        return;
    combo->Clear();
    if (!mesh || !combo->list)
        return;
    // Added in index order, because Set Props uses an item's position in the list as the skin
    // index.
    for (int32_t i = 0; i < mesh->skins.Count(); ++i) {
        const KString skin = EditSkinName(i);
        combo->list->AddItem(skin, skin);
    }
    if (combo->list->ItemCount() > 0)
        combo->SelectItem(0);
}

KString EditLevelPackageName()
{
    KString level;
    GetConfigString("Zenthor", "Level", level);
    return level;
}

// Looks for the extension anywhere in the text, in all lower or all upper case: "brick.tga" and
// "brick.TGA" match, "brick.Tga" does not.
bool EditNamesImageFile(const KString& text)
{
    for (const char* extension : { ".bmp", ".BMP", ".tga", ".TGA" })
        if (text.Find(extension) >= 0)
            return true;
    return false;
}

// Cuts at the first point, so "wall.v2.tga" gives "wall". Text without a point comes back whole.
KString EditNameBeforePoint(const KString& text)
{
    const int32_t dot = text.Find(".");
    return dot >= 0 ? text.Left(dot) : text;
}

// Keeps all that follows the first point: "mdl_a.hero" gives "hero" and "a.b.c" gives "b.c". Text
// without a point comes back whole.
KString EditNameAfterPoint(const KString& text)
{
    const int32_t dot = text.Find(".");
    return dot >= 0 ? KString(text.Text() + dot + 1) : text;
}

// Three conditions must hold: the name is a single command word, it contains the prefix (at any
// position, not just at the start), and the given combo doesn't list it yet. The duplicate test is
// only as current as that list, so callers refill it after creating a package.
bool IsNewPackageName(const KString& name, const KString& prefix, KWindowComboControl* listed)
{
    // A blank would split the command's words and make another package.
    return IsCommandWord(name) && name.Find(prefix.Text()) >= 0 && !IsListed(listed, name);
}

KString InvalidPackageMessage(const KString& name)
{
    return KString("Error: The  name of package: ") + name.Text() + " is invalid !!";
}

// ---------------------------------------------------------------------------
// Material dialog

void KEditSkin_ListDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    skinsLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 5, 200, 20 });
    skinsCombo = MakeDialogControl<KWindowComboControl>(*this, { 230, 5, 200, 50 });
    typeLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 30, 200, 20 });
    typeCombo = MakeDialogControl<KWindowComboControl>(*this, { 230, 30, 200, 50 });
    packageLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 50, 150, 20 });
    packageCombo = MakeDialogControl<KWindowComboControl>(*this, { 5, 75, 200, 50 });
    createPackageButton = MakeDialogControl<KWindowAutoButton>(*this, { 210, 75, 50, 50 });
    newPackageEdit = MakeDialogControl<KWindowEditBox>(*this, { 265, 75, 110, 50 });
    newPackageButton = MakeDialogControl<KWindowAutoButton>(*this, { 380, 75, 100, 50 });
    nameLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 100, 150, 20 });
    materialCombo = MakeDialogControl<KWindowComboControl>(*this, { 5, 125, 200, 50 });
    createMaterialButton = MakeDialogControl<KWindowAutoButton>(*this, { 210, 125, 50, 50 });
    newMaterialEdit = MakeDialogControl<KWindowEditBox>(*this, { 265, 125, 110, 50 });
    newMaterialButton = MakeDialogControl<KWindowAutoButton>(*this, { 380, 125, 100, 50 });
    propsLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 150, 150, 20 });
    setPropsButton = MakeDialogControl<KWindowAutoButton>(*this, { 5, 175, 80, 20 });
    okButton = MakeDialogControl<KWindowAutoButton>(*this, { 100, 175, 80, 20 });
    closeButton = MakeDialogControl<KWindowAutoButton>(*this, { 185, 175, 80, 20 });
    // Reset comes last because it captions and fills the controls made above, and the reports
    // raised later need the root.
    root = FindEditRoot();
    Reset();
}

void KEditSkin_ListDialogClient::Destroyed()
{
    // A control added in Created has to be named here as well.
    DestroyChildWindows(skinsLabel, skinsCombo, typeLabel, typeCombo, packageLabel, packageCombo,
                        createPackageButton, newPackageEdit, newPackageButton, nameLabel, materialCombo,
                        createMaterialButton, newMaterialEdit, newMaterialButton, propsLabel, setPropsButton,
                        okButton, closeButton);
}

void KEditSkin_ListDialogClient::Reset()
{
    SetControlCaption(skinsLabel, "Select one of the skins:");
    SetControlCaption(typeLabel, "Select material type:");
    SetControlCaption(packageLabel, "Select material package:");
    SetControlCaption(createPackageButton, "Create");
    SetControlCaption(newPackageButton, " New ");
    SetControlCaption(nameLabel, "Select material name:");
    SetControlCaption(createMaterialButton, "Create");
    SetControlCaption(newMaterialButton, " New ");
    SetControlCaption(propsLabel, "Set the properties of the material:");
    SetControlCaption(setPropsButton, "Set Props");
    SetControlCaption(okButton, " OK ");
    SetControlCaption(closeButton, "  Close  ");
    FillMaterialTypes(typeCombo);
    // The name boxes and their New buttons stay hidden until the matching Create button is
    // clicked.
    for (KWindow* hidden : { (KWindow*)newPackageEdit, (KWindow*)newPackageButton, (KWindow*)newMaterialEdit,
                             (KWindow*)newMaterialButton })
        SetWindowShown(hidden, false);
    // The package list must be filled before the material list, which reads the package from this
    // combo's text. Kind 3 is the Phong kind, matching the type that FillMaterialTypes has just
    // selected.
    FillPackageList(packageCombo, "mtl_");
    FillObjectList(materialCombo, GetChildEditText(packageCombo), 3);
}

void KEditSkin_ListDialogClient::WindowShown()
{
    KWindowDialogClientWindow::WindowShown();
    if (!skinsCombo)
        return;
    // Looked up at each showing, since the focus actor can change while the dialog is hidden.
    // Without an actor, or when its geometry is not a KMesh, the skin list ends up empty.
    KActor* actor = root && root->controller ? root->controller->focusActor : nullptr;
    FillSkinList(skinsCombo, actor ? Cast<KMesh>(actor->geom) : nullptr);
}

void KEditSkin_ListDialogClient::Report(const KString& message)
{
    ReportOverDialog(root, *this, message);
}

// Reports the first empty choice and stops there, so the user sees one message at a time. The
// texts are tested for being empty, not for naming an existing object.
bool KEditSkin_ListDialogClient::CheckChoice()
{
    if (GetChildEditText(packageCombo).IsEmpty()) {
        Report("Error: The name of package is null !!");
        return false;
    }
    if (GetChildEditText(materialCombo).IsEmpty()) {
        Report("Error: The material-name is null !!");
        return false;
    }
    return true;
}

// EditMaterial must already hold the bare name. With package "mtl_a" and EditMaterial "hero" the
// combo shows "mtl_a.hero", the form that the skin command is later given. The text is set after
// the refill so that it is what stays in the combo.
void KEditSkin_ListDialogClient::ShowMaterial(const KString& package, int32_t kind)
{
    FillObjectList(materialCombo, package, kind);
    SetChildEditText(materialCombo, package + "." + EditMaterial.Text());
}

void KEditSkin_ListDialogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    if (!control)
        return;
    // Both texts are read before any branch runs, so they hold the state from before a branch
    // refills a combo.
    const KString type = GetChildEditText(typeCombo);
    const KString package = GetChildEditText(packageCombo);
    if (event == CN_Clicked && control == setPropsButton) {
        if (CheckChoice()) {
            const KString material = GetChildEditText(materialCombo);
            // The position in the list serves as the skin index: with "skin02" chosen the result
            // is 2, as the items were added from "skin00" upwards.
            EditSkinIndex = skinsCombo && skinsCombo->list ? skinsCombo->list->FindItem(GetChildEditText(skinsCombo))
                                                            : -1;
            RunSetSkinCommand(EditModel, material, EditSkinIndex);
            // Both globals have to be set before the property dialog opens, because its OK button
            // sends its commands to EditMaterial and may save EditMaterialPackage.
            EditMaterial = material;
            EditMaterialPackage = package;
            if (const EditMaterialKindRow* row = FindMaterialKindRow(type))
                OpenOverDialog(root, *this, row->propsFrame);
        }
        // Runs even when the check above failed, so the resource kind follows the type combo
        // either way.
        EditResourceKind = type;
    } else if (event == CN_Clicked && control == okButton) {
        if (!CheckChoice())
            return;
        // The skin is assigned before the saves, so the level and model packages are written with
        // the new material in place.
        const KString level = EditLevelPackageName();
        RunSetSkinCommand(EditModel, GetChildEditText(materialCombo), EditSkinIndex);
        RunSaveCommand(level);
        RunSaveCommand(EditModelPackage);
    } else if (event == CN_Clicked && control == closeButton) {
        HideDialogFrame(*this);
    } else if (event == CN_ValueChanged && control == typeCombo) {
        // Only the list is refilled here. Changing the type creates nothing, unlike changing the
        // package.
        if (!package.IsEmpty())
            FillObjectList(materialCombo, package, EditMaterialKind(type));
        EditResourceKind = type;
    } else if (event == CN_ValueChanged && control == packageCombo) {
        if (type.IsEmpty())
            return;
        // Choosing a package doesn't just list its contents: it also asks for a material named
        // after the model, the skin and the type, and shows the result as the current choice. For
        // the model "mdl_a.hero" the base name is "hero".
        const KString base = EditNameAfterPoint(EditModel);
        const int32_t kind = EditMaterialKind(type);
        if (kind < 0)
            return;
        EditMaterial = CreateMaterialObject(base, GetChildEditText(skinsCombo), type, package);
        ShowMaterial(package, kind);
    } else if (event == CN_Clicked && control == createPackageButton) {
        SetWindowShown(newPackageEdit, true);
        SetWindowShown(newPackageButton, true);
        if (newPackageEdit)
            newPackageEdit->SetText({});
    } else if (event == CN_Clicked && control == newPackageButton) {
        // The box is hidden first, so it closes whether or not the name is accepted. After an
        // error the user clicks Create again, which also empties it.
        SetWindowShown(newPackageEdit, false);
        SetWindowShown(newPackageButton, false);
        const KString name = newPackageEdit ? newPackageEdit->GetText() : KString();
        if (!IsNewPackageName(name, "mtl_", packageCombo)) {
            Report(InvalidPackageMessage(name));
            return;
        }
        if (!RunNewPackageCommand(name)) {
            Report(InvalidPackageMessage(name));
            return;
        }
        // The refill comes after the command has succeeded, and the name is set after the refill,
        // so the new package ends up as the one chosen.
        FillPackageList(packageCombo, "mtl_");
        SetChildEditText(packageCombo, name);
    } else if (event == CN_Clicked && control == createMaterialButton) {
        SetWindowShown(newMaterialEdit, true);
        SetWindowShown(newMaterialButton, true);
    } else if (event == CN_Clicked && control == newMaterialButton) {
        SetWindowShown(newMaterialEdit, false);
        SetWindowShown(newMaterialButton, false);
        const KString name = newMaterialEdit ? newMaterialEdit->GetText() : KString();
        // The package is needed too, since the new object is created inside it. Both cases share
        // one message.
        if (!IsCommandWord(name) || package.IsEmpty()) {
            Report("Error: The  name of material is null !!");
            return;
        }
        EditMaterial = name;
        const EditMaterialKindRow* row = FindMaterialKindRow(type);
        if (!row)
            return;
        // A typed name is made even when the object is there already.
        const KString full = MakeMaterialName(name, GetChildEditText(skinsCombo), type, package);
        // Skips the package and the point after it to get the bare name: for "mtl_a.hero" with
        // package "mtl_a" the offset is 5 + 1 = 6, which leaves "hero".
        EditMaterial = full.Text() + package.Length() + 1;
        RunNewCommand(EditMaterial, row->shaderClass, package);
        ShowMaterial(package, row->kind);
    }
}

// ---------------------------------------------------------------------------
// Material property dialogs

const EditPropsLayout* KEditP_PropsDialogClient::Layout() const
{
    // Row order fixes both the place on screen and the index that the control arrays use. The
    // first string is only a caption; the second is the property name sent to the set command, so
    // changing it changes what gets written.
    static const EditPropsRow rows[] = {
        { "Diffuse:", "diffuse", EditPropsRow::Texture },
        { "Bump:", "bump", EditPropsRow::Texture },
        { "SwlfIllum:", "selfIllum", EditPropsRow::Texture },
        { "Mask:", "Mask", EditPropsRow::Texture },
        { "Reflection:", "reflection", EditPropsRow::Texture },
        { "SpecularPower(>=1):", "specularPower", EditPropsRow::Number },
        { "SpecularShine(>=1):", "specularShine", EditPropsRow::Number },
        { "Parallax(0~1):", "parallax", EditPropsRow::Number },
    };
    // All three flags are on: this dialog imports image files, has a Renovate button and remembers
    // which row asked for a file. The final 4 disables the browse button of row 4, Reflection,
    // counting from 0. The table and the layout are static, so the returned pointer stays valid
    // after the call.
    static const EditPropsLayout layout { rows, int32_t(std::size(rows)), 120, true, true, true, 4 };
    return &layout;
}

const EditPropsLayout* KEditS_PropsDialogClient::Layout() const
{
    static const EditPropsRow rows[] = {
        { "Diffuse:", "diffuse", EditPropsRow::Texture },
        { "Bump:", "bump", EditPropsRow::Texture },
        { "Reflection:", "reflection", EditPropsRow::Texture },
        { "Furriness(0~1):", "furriness", EditPropsRow::Number },
        { "RefRatio(0~1):", "refRatio", EditPropsRow::Number },
        { "PassRatio(0~1):", "passRatio", EditPropsRow::Number },
        { "SpecularPower(>=1):", "specularPower", EditPropsRow::Number },
        { "SpecularShine(>=1):", "specularShine", EditPropsRow::Number },
    };
    // The -1 matches no row, so every browse button stays enabled.
    static const EditPropsLayout layout { rows, int32_t(std::size(rows)), 150, false, false, true, -1 };
    return &layout;
}

const EditPropsLayout* KEditF_PropsDialogClient::Layout() const
{
    // Color is a caption without an edit box, so Accept finds no control in that row and sends no
    // command for it.
    static const EditPropsRow rows[] = {
        { "Diffuse:", "diffuse", EditPropsRow::Texture },
        { "Fur:", "fur", EditPropsRow::Texture },
        { "SpecularPower(>=1):", "specularPower", EditPropsRow::Number },
        { "SpecularShine(>=1):", "specularShine", EditPropsRow::Number },
        { "Length(>0):", "length", EditPropsRow::Number },
        { "LODBias(>0):", "LODBias", EditPropsRow::Number },
        { "Color:", "color", EditPropsRow::CaptionOnly },
    };
    static const EditPropsLayout layout { rows, int32_t(std::size(rows)), 150, false, true, true, -1 };
    return &layout;
}

const EditPropsLayout* KEditA_PropsDialogClient::Layout() const
{
    static const EditPropsRow rows[] = {
        { "Diffuse:", "diffuse", EditPropsRow::Texture },
        { "SpecularPower(>=1)", "specularPower", EditPropsRow::Number },
        { "SpecularShine(>=1):", "specularShine", EditPropsRow::Number },
    };
    // All flags are off: the texture text is written to the property as it stands, nothing is
    // imported or saved on OK, there is no Renovate button, and a browsed file goes to row 0, the
    // only texture row.
    static const EditPropsLayout layout { rows, int32_t(std::size(rows)), 150, false, false, false, -1 };
    return &layout;
}

// Builds the controls from the layout, so the derived dialogs need no creation code. Which
// controls a row has also tells the other methods its kind: a texture combo marks a texture row,
// an edit box a number row.
void EditMaterialPropsClient::Created()
{
    KWindowDialogClientWindow::Created();
    const EditPropsLayout* layout = Layout();
    // The control arrays have kMaxRows slots, so a longer table is cut to fit instead of being
    // written past their end.
    const int32_t rowCount = layout ? std::min(layout->rowCount, kMaxRows) : 0;
    for (int32_t row = 0; row < rowCount; ++row) {
        // Rows are 25 units apart: row 0 starts at 5 and row 4 at 105. The buttons follow below
        // the last row, so with eight rows OK sits at 205.
        const int32_t y = 5 + 25 * row;
        const EditPropsRow& entry = layout->rows[row];
        if (entry.kind == EditPropsRow::Texture) {
            labels[row] = MakeDialogControl<KWindowLabelControl>(*this, { 5, y, 50, 20 });
            packageCombos[row] = MakeDialogControl<KWindowComboControl>(*this, { 100, y, 145, 20 });
            textureCombos[row] = MakeDialogControl<KWindowComboControl>(*this, { 250, y, 200, 20 });
            browseButtons[row] = MakeDialogControl<KWindowAutoButton>(*this, { 455, y - 2, 50, 20 });
        } else {
            labels[row] = MakeDialogControl<KWindowLabelControl>(*this, { 5, y, 170, 20 });
            if (entry.kind == EditPropsRow::Number)
                edits[row] = MakeDialogControl<KWindowEditBox>(*this, { 180, y, layout->editWidth, 20 });
        }
    }
    const int32_t okY = 5 + 25 * rowCount;
    okButton = MakeDialogControl<KWindowAutoButton>(*this, { 200, okY, 50, 20 });
    if (layout && layout->hasRenovate)
        renovateButton = MakeDialogControl<KWindowAutoButton>(*this, { 270, okY, 70, 20 });
    createLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, okY + 25, 245, 20 });
    createButton = MakeDialogControl<KWindowAutoButton>(*this, { 255, okY + 25, 65, 20 });
    newPackageEdit = MakeDialogControl<KWindowEditBox>(*this, { 325, okY + 25, 120, 20 });
    newPackageButton = MakeDialogControl<KWindowAutoButton>(*this, { 450, okY + 25, 50, 20 });
    root = FindEditRoot();
    Reset();
}

void EditMaterialPropsClient::Destroyed()
{
    // Goes over all slots, not just the rows of the layout, so the unused ones are passed along as
    // well.
    for (int32_t row = 0; row < kMaxRows; ++row)
        DestroyChildWindows(labels[row], packageCombos[row], textureCombos[row], browseButtons[row], edits[row]);
    DestroyChildWindows(createLabel, createButton, newPackageEdit, newPackageButton, okButton, renovateButton);
}

void EditMaterialPropsClient::WindowShown()
{
    KWindowDialogClientWindow::WindowShown();
    Reset();
}

// Runs on creation, at each showing and on Renovate, so packages made elsewhere appear in the
// lists. The number boxes are not touched and keep what was typed.
void EditMaterialPropsClient::Reset()
{
    const EditPropsLayout* layout = Layout();
    const int32_t rowCount = layout ? std::min(layout->rowCount, kMaxRows) : 0;
    for (int32_t row = 0; row < rowCount; ++row) {
        SetControlCaption(labels[row], layout->rows[row].caption);
        SetControlCaption(browseButtons[row], "...");
        // The setting is compared by row, so a layout with -1 here disables none.
        if (browseButtons[row])
            browseButtons[row]->isDisabled = row == layout->disabledBrowseRow;
        if (packageCombos[row]) {
            FillPackageList(packageCombos[row], "tex_");
            // Has to follow the package refill, as it lists the textures (kind 0) of the package
            // now shown in the same row.
            FillObjectList(textureCombos[row], GetChildEditText(packageCombos[row]), 0);
        }
    }
    SetControlCaption(okButton, "OK");
    SetControlCaption(renovateButton, "Renovate");
    SetControlCaption(createLabel, "Create new material package:");
    SetControlCaption(createButton, " Create ");
    SetControlCaption(newPackageButton, " New ");
    SetWindowShown(newPackageEdit, false);
    SetWindowShown(newPackageButton, false);
}

void EditMaterialPropsClient::Report(const KString& message)
{
    ReportOverDialog(root, *this, message);
}

// Any package combo would do for the duplicate check, since they are all filled from the same
// "tex_" list; rows without one are skipped.
KWindowComboControl* EditMaterialPropsClient::FirstPackageCombo() const
{
    for (KWindowComboControl* combo : packageCombos)
        if (combo)
            return combo;
    return nullptr;
}

void EditMaterialPropsClient::Notify(KWindowDialogControl* control, int32_t event)
{
    const EditPropsLayout* layout = Layout();
    if (!control || !layout)
        return;
    if (event == CN_Clicked) {
        if (const int32_t row = RowOfControl(control, browseButtons); row >= 0) {
            // An importing dialog puts the file into the row's package on OK, so a package has to
            // be named before a file is chosen.
            if (layout->importsFiles && GetChildEditText(packageCombos[row]).IsEmpty()) {
                Report("Error: The name of package is Null!!");
                return;
            }
            // Stored as row + 1 so that 0 can mean "no row". It must be set before the browser
            // opens, because ReceiveFile uses it to find the row: browsing from row 2 stores 3,
            // which is turned back into 2.
            if (layout->setsPendingSlot)
                pendingSlot = row + 1;
            OpenOverDialog(root, *this, EF_FileBrowser);
        } else if (control == okButton) {
            Accept();
        } else if (control == createButton) {
            SetWindowShown(newPackageEdit, true);
            SetWindowShown(newPackageButton, true);
            if (newPackageEdit)
                newPackageEdit->SetText({});
        } else if (control == newPackageButton) {
            SetWindowShown(newPackageEdit, false);
            SetWindowShown(newPackageButton, false);
            const KString name = newPackageEdit ? newPackageEdit->GetText() : KString();
            if (!IsNewPackageName(name, "tex_", FirstPackageCombo())) {
                Report(InvalidPackageMessage(name));
                return;
            }
            if (!RunNewPackageCommand(name)) {
                Report(InvalidPackageMessage(name));
                return;
            }
            // Every texture row offers the same packages, so all the combos are refilled and not
            // just the first.
            for (KWindowComboControl* combo : packageCombos)
                if (combo)
                    FillPackageList(combo, "tex_");
        } else if (control == renovateButton && layout->hasRenovate) {
            Reset();
        }
    } else if (event == CN_ValueChanged) {
        // Each texture list follows the package combo of its own row; the other rows keep their
        // choice.
        if (const int32_t row = RowOfControl(control, packageCombos); row >= 0)
            FillObjectList(textureCombos[row], GetChildEditText(packageCombos[row]), 0);
    }
}

// Only notes the chosen file. The import waits for OK, so closing the dialog without it changes no
// package.
void EditMaterialPropsClient::ReceiveFile(const KString& fileName, const KString& path)
{
    const EditPropsLayout* layout = Layout();
    if (!layout)
        return;
    // A dialog of one texture row keeps no slot: the file is for that row.
    const int32_t row = layout->setsPendingSlot ? pendingSlot - 1 : 0;
    // Rejects a slot that was never set (0 gives row -1) and a row that has no texture combo.
    if (row < 0 || row >= kMaxRows || !textureCombos[row])
        return;
    SetChildEditText(textureCombos[row], fileName);
    if (layout->importsFiles)
        filePaths[row] = path;
}

// Handles the two forms a texture text can take. An image file name is imported into the row's
// package and then assigned; a text containing "tex_" is taken as an existing object and assigned
// directly. Anything else is ignored. The file test comes first, so "tex_a.tga" is treated as a
// file.
void EditMaterialPropsClient::ImportRow(int32_t row)
{
    const KString property = Layout()->rows[row].property;
    const KString text = GetChildEditText(textureCombos[row]);
    if (text.IsEmpty())
        return;
    if (EditNamesImageFile(text)) {
        // A typed file name without a chosen file imports nothing.
        if (filePaths[row].IsEmpty())
            return;
        // With "brick.tga" and package "tex_walls" the name is "brick", and the property is set to
        // "tex_walls.brick".
        const KString name = EditNameBeforePoint(text);
        const KString package = GetChildEditText(packageCombos[row]);
        // An object already under that name is deleted first, so the import takes its place.
        if (FindObjectByPath((package + "." + name.Text()).Text()))
            RunDeleteObjectCommand(package, name);
        RunImportTextureCommand(name, filePaths[row], package);
        RunSetCommand(EditMaterial, property, package + "." + name.Text());
    } else if (text.Find("tex_") >= 0) {
        RunSetCommand(EditMaterial, property, text);
    }
}

// Needs a layout, which Notify has checked before calling. Blank rows send no command, so clearing
// a box leaves the property at its old value rather than resetting it.
void EditMaterialPropsClient::Accept()
{
    const EditPropsLayout* layout = Layout();
    const int32_t rowCount = std::min(layout->rowCount, kMaxRows);
    for (int32_t row = 0; row < rowCount; ++row) {
        if (!textureCombos[row])
            continue;
        if (layout->importsFiles) {
            ImportRow(row);
            continue;
        }
        const KString text = GetChildEditText(textureCombos[row]);
        if (!text.IsEmpty())
            RunSetCommand(EditMaterial, layout->rows[row].property, text);
    }
    for (int32_t row = 0; row < rowCount; ++row)
        if (edits[row] && !edits[row]->GetText().IsEmpty())
            RunSetCommand(EditMaterial, layout->rows[row].property, edits[row]->GetText());
    // The saves come after all the set commands, so the packages are written with the new values.
    // A texture package named in several rows is saved once for each of them.
    if (layout->importsFiles) {
        RunSaveCommand(EditMaterialPackage);
        RunSaveCommand(EditLevelPackageName());
        for (int32_t row = 0; row < rowCount; ++row)
            if (packageCombos[row] && !GetChildEditText(packageCombos[row]).IsEmpty())
                RunSaveCommand(GetChildEditText(packageCombos[row]));
    }
    HideDialogFrame(*this);
    if (layout->importsFiles)
        RunSaveCommand(EditModelPackage);
}

// ---------------------------------------------------------------------------
// Package creation dialog

void AskForNewPackage(KEditUIRoot* root, KWindow& client, const char* prefix, int32_t mode)
{
    // Without a root or a creation dialog the request is dropped and the caller gets no name back.
    auto* create = root ? root->Client<KEditCreatePkgDialogClient>(EF_CreatePkg) : nullptr;
    if (!create)
        return;
    // Shown first: showing resets it without a prefix.
    OpenOverDialog(root, client, EF_CreatePkg);
    // Refills the list with the packages of this prefix, which the duplicate check in Notify later
    // searches. The prefix and mode are kept because Notify runs only when the user clicks OK.
    create->Reset(prefix);
    create->prefix = prefix;
    create->mode = mode;
}

void KEditCreatePkgDialogClient::Created()
{
    KWindowDialogClientWindow::Created();
    existingLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 5, 120, 20 });
    existingCombo = MakeDialogControl<KWindowComboControl>(*this, { 130, 5, 150, 20 });
    newLabel = MakeDialogControl<KWindowLabelControl>(*this, { 5, 30, 120, 20 });
    nameEdit = MakeDialogControl<KWindowEditBox>(*this, { 130, 30, 150, 20 });
    okButton = MakeDialogControl<KWindowAutoButton>(*this, { 150, 55, 50, 20 });
    root = FindEditRoot();
    Reset({});
}

void KEditCreatePkgDialogClient::Destroyed()
{
    DestroyChildWindows(existingLabel, existingCombo, newLabel, nameEdit, okButton);
}

void KEditCreatePkgDialogClient::WindowShown()
{
    KWindowDialogClientWindow::WindowShown();
    Reset({});
}

void KEditCreatePkgDialogClient::Reset(const KString& packagePrefix)
{
    SetControlCaption(existingLabel, "Package Name");
    SetControlCaption(newLabel, "New  Package");
    SetControlCaption(okButton, "OK");
    if (nameEdit)
        nameEdit->SetText({});
    FillPackageList(existingCombo, packagePrefix);
}

void KEditCreatePkgDialogClient::Notify(KWindowDialogControl* control, int32_t event)
{
    if (control != okButton || event != CN_Clicked)
        return;
    const KString name = nameEdit ? nameEdit->GetText() : KString();
    if (!IsNewPackageName(name, prefix, existingCombo)) {
        ReportOverDialog(root, *this, InvalidPackageMessage(name));
        return;
    }
    // A package that did not come of it is not handed back.
    if (!RunNewPackageCommand(name)) {
        ReportOverDialog(root, *this, InvalidPackageMessage(name));
        return;
    }
    HideDialogFrame(*this);
    // Modes 0 and 1 both return to the model properties dialog and 2 to the texture import dialog.
    // Any other mode still creates the package but tells no one.
    const EditFrame caller = mode == 0 || mode == 1 ? EF_ModelProps : mode == 2 ? EF_ImpTexture : EF_Count;
    KWindowDialogClientWindow* client = root && caller != EF_Count ? root->clients[caller] : nullptr;
    if (!client)
        return;
    // Not each client has package lists, hence the checked cast. The lists are refreshed before
    // the name is passed on, so the new package can already be in them when the receiver uses it.
    if (auto* receiver = dynamic_cast<EditPackageReceiver*>(client))
        receiver->ResetPackageLists();
    // The mode goes along so that the receiver can tell requests 0 and 1 apart, as both arrive at
    // the same dialog.
    client->ReceiveText(mode, name);
}
