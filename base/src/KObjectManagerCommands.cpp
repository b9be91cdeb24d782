/*
 * Runs the object manager's text commands. ObjectManagerCommand matches the start of the text
 * against a keyword table and hands the rest to one function, which reads its arguments by moving
 * a cursor from token to token. The small parsers at the top turn tokens into open packages and
 * lists of objects, and the commands pass these on to the object manager, the packages or the text
 * import and export. A command whose needed argument is missing or cannot be resolved stops there
 * without a message. Objects and packages loaded on the way stay in memory for later commands.
 */
#include "KObjectManagerCommands.h"

#include "KClass.h"
#include "KFileHelpers.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KObjectText.h"
#include "KPackage.h"
#include "KPackageFile.h"
#include "KParse.h"
#include "KPlatform.h"
#include "KProperty.h"

#include <cstring>

namespace {

// No closing backslash: OpenFolderPackages adds "\*" itself.
constexpr const char* kLevelFolder = "Packages\\Level";
constexpr const char* kStaticMeshFolder = "Packages\\StaticMesh";

// A package token opened (load-all as asked); false when the token is
// missing or the package does not open.
bool ParsePackage(const char** cursor, KPackage*& package, bool loadAll)
{
    KString name;
    if (!ParseToken(cursor, name))
        return false;
    package = OpenPackage(name.Text(), loadAll);
    return package != nullptr;
}

// The same, where "none" stands for no package.
bool ParsePackageOrNone(const char** cursor, KPackage*& package)
{
    KString name;
    if (!ParseToken(cursor, name))
        return false;
    // Tested before OpenPackage, so that a null package with a true result means "no package" and
    // false still means failure.
    if (name == "none") {
        package = nullptr;
        return true;
    }
    package = OpenPackage(name.Text(), false);
    return package != nullptr;
}

// The package's loaded objects, in index order, that are a cls and whose
// local name begins with the prefix (case-sensitive).
void SelectObjects(KPackage* package, KClass* cls, const KString& prefix, KArray<KObject*>& selected)
{
    KArray<KObject*> loaded;
    package->GetObjects(loaded);
    // Emptied first, so a caller can use one array for package after package.
    selected.Empty();
    for (KObject* object : loaded) {
        // An empty prefix compares zero characters and so takes every object of the class. With
        // "wall", four characters are compared: "wall_0" is taken, "Wall_0" is not.
        if (object->IsA(cls) && std::strncmp(object->GetLocalName(), prefix.Text(), size_t(prefix.Length())) == 0)
            selected.Push(object);
    }
}

// The arguments "package class file [prefix]" of export and epo: the file,
// and the selected objects of the package opened with load-all.
bool ParseSelection(const char** cursor, KString& file, KArray<KObject*>& selected)
{
    KString packageName;
    KClass* cls = nullptr;
    KString prefix;
    if (!ParseToken(cursor, packageName) || !ParseClass(cursor, cls) || !ParseToken(cursor, file))
        return false;
    // The prefix is optional, so the result is not checked; without one, the class alone decides.
    ParseToken(cursor, prefix);
    // Opened only after the needed tokens are read. Load-all matters because SelectObjects sees
    // loaded objects only.
    KPackage* package = OpenPackage(packageName.Text(), true);
    if (!package)
        return false;
    SelectObjects(package, cls, prefix, selected);
    return true;
}

// Every package named in the folder (names with a point are files of other
// kinds), opened with load-all wherever its file lies under the root.
void OpenFolderPackages(const char* folder, KArray<KPackage*>& packages)
{
    KString pattern(folder);
    pattern.Append("\\*");
    for (const KString& name : ListDirectory(pattern.Text(), true, true)) {
        // This also drops the "." and ".." entries a directory listing may hold.
        if (name.IsEmpty() || name.Find(".") >= 0)
            continue;
        if (KPackage* package = OpenPackage(name.Text(), true))
            packages.Push(package);
    }
}

// ---------------------------------------------------------------------------
// The commands; each gets the cursor after its keyword.

void SetCommand(const char* cursor)
{
    KObject* object = nullptr;
    KString path;
    if (!ParseObject(&cursor, object) || !ParseToken(&cursor, path))
        return;
    // Gives both the property and the address of its value for this object; FromText below needs
    // the two together.
    KResolvedProperty target = ResolvePropertyPath(object, object->GetClass(), path.Text(), false);
    KString value;
    if (!target.found || !ParseToken(&cursor, value))
        return;
    // All early returns lie above this line, so each begin is matched by its end.
    object->BeginPropertyChange();
    target.property->FromText(value.Text(), target.address);
    object->EndPropertyChange();
}

// get, ref and refList: finding the object (and so loading it) is all.
void FindCommand(const char* cursor)
{
    KObject* object = nullptr;
    ParseObject(&cursor, object);
}

// Arguments are name, class, and package or "none". CreateObject returns null for a name already
// taken, so an existing object stays as it is.
void NewCommand(const char* cursor)
{
    KString name;
    KClass* cls = nullptr;
    KPackage* package = nullptr;
    if (!ParseToken(&cursor, name) || !ParseClass(&cursor, cls) || !ParsePackageOrNone(&cursor, package))
        return;
    (void)CreateObject(cls, name.Text(), nullptr, package);
}

void FactoryCommand(const char* cursor)
{
    KString name;
    KString className;
    KPackage* package = nullptr;
    if (!ParseToken(&cursor, name) || !ParseToken(&cursor, className) || !ParsePackageOrNone(&cursor, package))
        return;
    // The class name goes on as plain text, since RunFactory compares it with each factory's own.
    // Whatever follows the package token is passed unparsed as the factory's argument.
    RunFactory(className.Text(), name.Text(), nullptr, package, cursor);
}

// ParseObject may first load the object from its package, so one not yet in memory can be deleted
// too. Pointers to it in other objects are set to null before its memory is freed.
void DeleteCommand(const char* cursor)
{
    KObject* object = nullptr;
    if (ParseObject(&cursor, object))
        DeleteObject(object, ClearReferences::Yes, RemoveFromPackage::Yes);
}

void ImportCommand(const char* cursor)
{
    KString file;
    KPackage* package = nullptr;
    if (!ParseToken(&cursor, file) || !ParsePackage(&cursor, package, false))
        return;
    ObjectTextList list;
    (void)ImportObjectsFromFile(list, file.Text(), package);
}

// The package comes first here, unlike in import, because the rest of the line is a list of files
// of any length.
void ImportsCommand(const char* cursor)
{
    KPackage* package = nullptr;
    if (!ParsePackage(&cursor, package, false))
        return;
    ObjectTextList list;
    KString file;
    // Each file is its own import: the list is refilled each time, and a file that fails does not
    // stop the next.
    while (ParseToken(&cursor, file))
        (void)ImportObjectsFromFile(list, file.Text(), package);
}

void ExportCommand(const char* cursor)
{
    KString file;
    KArray<KObject*> selected;
    if (!ParseSelection(&cursor, file, selected))
        return;
    // An entry with an empty name is written under its object's local name.
    ObjectTextList list;
    for (KObject* object : selected)
        list.entries.Push(ObjectTextEntry { KString(), object });
    (void)ExportObjectsToFile(list, file.Text());
}

// Without a package token this only writes the file. With one, the file is read back into that
// package, which makes a copy there and replaces an object of the same name. Values equal to the
// defaults are not in the text; the new object has them from its class.
void ExportObjCommand(const char* cursor)
{
    KObject* object = nullptr;
    if (!ParseObject(&cursor, object))
        return;
    ObjectTextList list;
    list.entries.Push(ObjectTextEntry { KString(), object });
    (void)ExportObjectsToFile(list, "aaa.txt");
    KPackage* package = nullptr;
    if (ParsePackage(&cursor, package, false))
        (void)ImportObjectsFromFile(list, "aaa.txt", package);
}

void EpoCommand(const char* cursor)
{
    KString file;
    KArray<KObject*> selected;
    if (!ParseSelection(&cursor, file, selected))
        return;
    KString text;
    // Full names with their package, one a line, where export writes local names and values.
    for (KObject* object : selected)
        text.Append(object->name.Text()).Append(kLineEnd);
    (void)SaveTextFile(file.Text(), text);
}

// The folder is optional: the editor names only the package, which then
// lies in the package root.
void NewPkgCommand(const char* cursor)
{
    KString name;
    KString folder;
    if (!ParseToken(&cursor, name))
        return;
    ParseToken(&cursor, folder);
    // Does nothing when a package of this name is already open.
    CreatePackage(name.Text(), folder.Text());
}

void MountCommand(const char* cursor)
{
    KPackage* package = nullptr;
    // The pointer is not needed: the package stays in PackageMap, where later commands find it.
    ParsePackage(&cursor, package, true);
}

// An open package is taken from PackageMap as it stands, so changes made in memory are what gets
// saved.
void SaveCommand(const char* cursor)
{
    KPackage* package = nullptr;
    if (ParsePackage(&cursor, package, false))
        package->SavePackageFile();
}

// objList, objListPE, pkgList and pkgObjList are known and do nothing.
void NoCommand(const char*) { }

void ClearLevelObjsCommand(const char* cursor)
{
    KClass* cls = nullptr;
    if (!ParseClass(&cursor, cls))
        return;
    KArray<KPackage*> packages;
    OpenFolderPackages(kLevelFolder, packages);
    ObjectTextList list;
    KArray<KObject*> selected;
    for (KPackage* package : packages) {
        SelectObjects(package, cls, KString(), selected);
        for (KObject* object : selected)
            list.entries.Push(ObjectTextEntry { KString(), object });
    }
    // Nothing is deleted here. The report worldDel.txt holds "delete" and "save" lines in the form
    // of this file's own commands.
    ListLevelCleanup(list);
}

void LevelStaticCommand(const char*)
{
    KArray<KPackage*> packages;
    OpenFolderPackages(kStaticMeshFolder, packages);
    // Starts with the full name of every static mesh object; the names found in the levels are
    // left out when the report is written.
    KArray<KString> unreferenced;
    KArray<KObject*> loaded;
    for (KPackage* package : packages) {
        package->GetObjects(loaded);
        for (KObject* object : loaded)
            unreferenced.Push(object->name);
    }

    // OpenFolderPackages only appends, so the static mesh packages must go before the level
    // packages are added.
    packages.Empty();
    OpenFolderPackages(kLevelFolder, packages);
    ObjectTextList list;
    for (KPackage* package : packages) {
        package->GetObjects(loaded);
        for (KObject* object : loaded)
            list.entries.Push(ObjectTextEntry { KString(), object });
    }
    KMap<KString, bool> referenced;
    // Fills the map with geometry values as text, "package.object", the same form as the full
    // names collected above. It also writes worldContains.txt.
    ListLevelGeometry(list, referenced);

    KString text("Not included in the level of StaticMesh");
    text.Append("\r\n\r\n\r\n");
    for (const KString& name : unreferenced) {
        if (!referenced.Find(name))
            text.Append(name.Text()).Append(kLineEnd);
    }
    (void)SaveTextFile("levelStatic.txt", text);
}

void PkgObjsCommand(const char* cursor)
{
    KPackage* package = nullptr;
    if (!ParsePackage(&cursor, package, false))
        return;
    KString text;
    // The index also names objects not yet loaded, so the package is opened without load-all. Each
    // line is itself an exportObj command.
    for (const auto& entry : package->index)
        text.Append("exportObj ").Append(entry.key.Text()).Append(kLineEnd);
    text.Append("save unitaction").Append(kLineEnd);
    (void)SaveTextFile("objlist.txt", text);
}

void DelPkgObjsCommand(const char* cursor)
{
    KString packageName;
    if (!ParseToken(&cursor, packageName))
        return;
    // Without a class token every object is selected; a token that names no
    // class ends the command.
    KClass* cls = &KObject::StaticClass();
    ParseClass(&cursor, cls);
    if (!cls)
        return;
    KString prefix;
    // The prefix is the third argument, so giving one means giving a class before it.
    ParseToken(&cursor, prefix);
    KPackage* package = OpenPackage(packageName.Text(), true);
    if (!package)
        return;

    KArray<KObject*> selected;
    SelectObjects(package, cls, prefix, selected);
    KArray<KString> names;
    for (KObject* object : selected)
        names.Push(object->name);
    // By name: deleting one object may have taken others with it.
    for (const KString& name : names) {
        // Each deletion walks all objects in memory to clear references, so the time grows with
        // the number selected times the number loaded.
        if (KObject* object = ObjectMap.FindValue(name))
            DeleteObject(object, ClearReferences::Yes, RemoveFromPackage::Yes);
    }
}

void DelBadPkgCommand(const char* cursor)
{
    KString name;
    // Only notes the name in PackageDropList; no package is opened or closed here.
    if (ParseToken(&cursor, name) && !name.IsEmpty())
        PackageDropList.Push(name);
}

struct ObjectManagerKeyword {
    const char* keyword;
    void (*run)(const char* cursor);
};

// Tried from the top, and the first keyword that matches runs. A new command needs its line here
// to be reached.
constexpr ObjectManagerKeyword kCommands[] = {
    { "set", SetCommand },
    { "get", FindCommand },
    { "new", NewCommand },
    { "factory", FactoryCommand },
    { "ref", FindCommand },
    { "refList", FindCommand },
    { "delete", DeleteCommand },
    { "import", ImportCommand },
    { "imports", ImportsCommand },
    { "export", ExportCommand },
    { "exportObj", ExportObjCommand },
    { "epo", EpoCommand },
    { "newPkg", NewPkgCommand },
    { "mnt", MountCommand },
    { "save", SaveCommand },
    { "objList", NoCommand },
    { "objListPE", NoCommand },
    { "pkgList", NoCommand },
    { "pkgObjList", NoCommand },
    { "clearLevelObjs", ClearLevelObjsCommand },
    { "levelStatic", LevelStaticCommand },
    { "pkgObjs", PkgObjsCommand },
    { "delPkgObjs", DelPkgObjsCommand },
    { "delBadPkg", DelBadPkgCommand },
};

} // namespace

// True means that a keyword matched, not that its command succeeded; false leaves the text for the
// caller to try elsewhere.
bool ObjectManagerCommand(const char* command)
{
    if (!command)
        return false;
    for (const ObjectManagerKeyword& entry : kCommands) {
        // Set back for each entry, so that a failed match cannot shift where the next one starts.
        const char* cursor = command;
        if (ParseKeyword(&cursor, entry.keyword)) {
            entry.run(cursor);
            return true;
        }
    }
    return false;
}
