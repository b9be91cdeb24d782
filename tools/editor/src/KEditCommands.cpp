/*
 * Turns choices made in the editor's dialogs into text commands for the engine, and fills combo
 * boxes with the packages and objects to choose from. The builders join their words with blanks,
 * so word order matters and a blank inside a word would shift the rest. Since the command's result
 * is dropped, a function that needs the outcome looks the package or object up itself. The list
 * fillers leave one empty item when nothing fits.
 */
#include "KEditCommands.h"

#include "KExecHandler.h"
#include "KFactory.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KPlatform.h"
#include "KWindowEditBox.h"
#include "KWindowListBox.h"

namespace {

// The builders report nothing: what a command makes of its words is the
// engine's.
void RunBuiltCommand(const KString& command)
{
    (void)RunCommand(command.Text());
}

struct EditMaterialType {
    const char* type;
    const char* suffix;
    const char* shaderClass;
};

// Null for a word outside the table; the naming functions below turn that into an empty name.
const EditMaterialType* FindEditMaterialType(const KString& type)
{
    static const EditMaterialType types[] = {
        { "Phong", "_P", "KPhongShader" },
        { "Subsurface", "_S", "KSubShader" },
        { "Fur", "_F", "KFurShader" },
        { "Anisotropic", "_A", "KAnisShader" },
    };
    for (const EditMaterialType& entry : types)
        if (type == entry.type)
            return &entry;
    return nullptr;
}

// Base "orc", skin "1" and the Fur entry give "orc_1_F".
KString MaterialLocalName(const KString& base, const KString& skin, const EditMaterialType* entry)
{
    if (!entry)
        return {};
    return base + "_" + skin.Text() + entry->suffix;
}

// Walks the linked list of factories, so an import can tell beforehand whether its kind can be
// made at all.
bool HasFactoryFor(const KString& className)
{
    for (KFactory* factory = FactoryList; factory; factory = factory->next)
        if (className == factory->GetClassName())
            return true;
    return false;
}

void AddComboEntry(KWindowComboControl* combo, const KString& text)
{
    if (combo->list)
        combo->list->AddItem(text, text);
}

// The object classes of FillObjectList, by kind.
KClass* ObjectListClass(int32_t kind)
{
    // The position is the kind number callers pass, so the order must stay: the resource list uses
    // 0, 1, 2 and 7.
    static const char* const classes[] = { "KTexture",   "KGeom",      "KActor",      "KPhongShader",
                                           "KFurShader", "KSubShader", "KAnisShader", "KMaterial" };
    // A kind outside 0 to 7 gives null, which FillObjectList takes as matching no object.
    return kind >= 0 && kind < int32_t(std::size(classes)) ? FindClassByName(classes[kind]) : nullptr;
}

} // namespace

void RunDeleteCommand(KString path)
{
    RunBuiltCommand(KString("delete ") + path.Text());
}

void RunDeleteObjectCommand(KString package, KString name)
{
    RunBuiltCommand(KString("delete ") + package.Text() + "." + name.Text());
}

void RunNewCommand(KString name, KString className, KString package)
{
    RunBuiltCommand(KString("new ") + name.Text() + " " + className.Text() + " " + package.Text());
}

void RunSaveCommand(KString package)
{
    RunBuiltCommand(KString("save ") + package.Text());
}

void RunSetGeomCommand(KString geom, KString object)
{
    // With an empty object, "geom" would follow "set" directly and stand in the object's place.
    if (object.IsEmpty())
        return;
    RunBuiltCommand(KString("set ") + object.Text() + " geom " + geom.Text());
}

void RunSetCommand(KString object, KString property, KString value)
{
    RunBuiltCommand(KString("set ") + object.Text() + " " + property.Text() + " " + value.Text());
}

void RunSetSkinCommand(KString object, KString material, int32_t index)
{
    // The index becomes part of the property word: index 2 gives "set obj skins[2] mat".
    RunBuiltCommand(KString("set ") + object.Text() + FormatScratch(" skins[%d] ", index) + material.Text());
}

bool RunNewPackageCommand(KString package)
{
    // A package already open, or a file of the name under the root, makes
    // "newPkg" do nothing: then nothing is saved either.
    const bool wasOpen = FindPackageByName(package.Text()) != nullptr;
    RunBuiltCommand(KString("newPkg ") + package.Text());
    // Success means the package is there now and was not before; only then is it saved.
    if (wasOpen || !FindPackageByName(package.Text()))
        return false;
    RunSaveCommand(package);
    return true;
}

void RunImportTextureCommand(KString name, KString file, KString package)
{
    // The file goes last in the command although it is the second parameter.
    RunBuiltCommand(KString("factory ") + name.Text() + " Texture " + package.Text() + " " + file.Text());
}

// The old object is deleted only if a factory for the kind exists, so a kind that can't be
// imported doesn't cost the object it would have replaced.
void RunImportModelCommand(KString name, KString kind, bool shade, bool octree, KString file, KString package)
{
    // Importing over an existing object replaces it.
    if (HasFactoryFor(kind) && FindObjectByPath((package + "." + name.Text()).Text()))
        RunDeleteObjectCommand(package, name);
    KString command = KString("factory ") + name.Text() + " " + kind.Text() + " " + package.Text() + " " + file.Text();
    if (shade)
        command += " -s";
    if (octree)
        command += " -o";
    RunBuiltCommand(command);
}

// Only builds the full path and creates nothing. An unknown type leaves just the package and its
// point.
KString MakeMaterialName(KString base, KString skin, KString type, KString package)
{
    return package + "." + MaterialLocalName(base, skin, FindEditMaterialType(type)).Text();
}

// Returns the name without its package, or an empty one for an unknown type. An object already at
// the path is kept, whatever its class, and its name is returned. The name also comes back if
// "new" failed, since that isn't known here.
KString CreateMaterialObject(KString base, KString skin, KString type, KString package)
{
    const EditMaterialType* entry = FindEditMaterialType(type);
    KString local = MaterialLocalName(base, skin, entry);
    if (!entry)
        return local;
    if (!FindObjectByPath((package + "." + local.Text()).Text()))
        RunNewCommand(local, entry->shaderClass, package);
    return local;
}

void FillObjectList(KWindowComboControl* combo, KString package, int32_t kind)
{
    if (!combo)
        return;
    combo->Clear();
    KPackage* opened = package.IsEmpty() ? nullptr : OpenPackage(package.Text(), true);
    KArray<KObject*> objects;
    if (opened)
        opened->GetObjects(objects);
    // No package name, a package that didn't open and a package without objects all end here.
    if (objects.IsEmpty()) {
        AddComboEntry(combo, {});
        return;
    }
    KClass* wanted = ObjectListClass(kind);
    bool matched = false;
    for (KObject* object : objects) {
        if (wanted && object->IsA(wanted)) {
            AddComboEntry(combo, object->name);
            matched = true;
        } else if (kind == 0 && combo->list && combo->list->ItemCount() == 0) {
            // Textures are offered with "none" first.
            AddComboEntry(combo, {});
        }
    }
    if (kind != 0 && !matched)
        AddComboEntry(combo, {});
    if (kind == 0 && combo->list && combo->list->ItemCount() == 0)
        AddComboEntry(combo, {});
}

// Takes names that hold the text at any place, not just at the start: "tex_" also finds
// "old_tex_1". An empty text matches nothing.
void FillMatchingNames(KWindowComboControl* combo, const KString& text, const KArray<KString>& names)
{
    if (!combo)
        return;
    combo->Clear();
    bool matched = false;
    if (!text.IsEmpty())
        for (const KString& name : names)
            if (name.Find(text.Text()) >= 0) {
                AddComboEntry(combo, name);
                matched = true;
            }
    if (!matched)
        AddComboEntry(combo, {});
}

void FillPackageList(KWindowComboControl* combo, KString text)
{
    KArray<KString> names;
    // The folder is read only for a non-empty text, as FillMatchingNames would drop every name
    // otherwise.
    if (!text.IsEmpty())
        names = ListDirectory((KString(GetModuleDir()) + "\\Packages\\*").Text(), true, true);
    FillMatchingNames(combo, text, names);
}

// A missing combo or edit box reads as empty text, so callers need to test for empty only.
KString GetChildEditText(KWindowComboControl* combo)
{
    return combo && combo->editBox ? combo->editBox->GetText() : KString();
}

void SetChildEditText(KWindowComboControl* combo, const KString& text)
{
    if (combo && combo->editBox)
        combo->editBox->SetText(text);
}

bool IsCommandWord(const KString& name)
{
    if (name.IsEmpty())
        return false;
    for (int32_t i = 0; i < name.Length(); ++i) {
        // Where char is signed, a byte such as 0xCB would be negative and fall under the blank; as
        // uint8_t it is 203 and passes, so names in multi-byte text are accepted.
        const auto byte = uint8_t(name.Text()[i]);
        if (byte <= ' ' || byte == 0x7F)
            return false;
    }
    return true;
}
