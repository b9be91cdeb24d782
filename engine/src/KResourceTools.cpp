/*
 * Runs text commands that compare resource files on disk with the objects in memory and write the
 * findings as lists or batch files. RunResourceTool matches a keyword and calls one tool; a tool
 * typically loads packages, takes a snapshot of ObjectMap through AllObjects, gathers paths or
 * names and hands them to WriteLines. Deletions are only written out as "del" lines, not carried
 * out. What counts as used depends on the objects loaded at that moment, so a tool that loads
 * packages must do so before it takes its snapshot.
 */
#include "KResourceTools.h"

#include "KLevelOps.h"
#include "KMaterial.h"
#include "KMeshOps.h"
#include "KResourceReport.h"
#include "KTexture.h"

#include "KClass.h"
#include "KFileHelpers.h"
#include "KLog.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KParse.h"
#include "KPlatform.h"

#include <cstring>

namespace {

// The four kinds of resource file, in the order of the walks.
struct ResourceRoot {
    // Ends in a backslash, because the walk appends "*" and folder names directly to it.
    const char* root;
    // Without the point, which the walk adds itself.
    const char* extension;
};
// The SkelMesh folder appears twice because a skeletal mesh has two files, and one walk looks for
// one extension.
constexpr ResourceRoot kResourceRoots[] = {
    { "Resource\\Texture\\", "ztx" },
    { "Resource\\StaticMesh\\", "sm" },
    { "Resource\\SkelMesh\\", "skem" },
    { "Resource\\SkelMesh\\", "anim" },
};

bool FileExists(const KString& path)
{
    // A size of 0 counts as existing; only a negative size means the file is not there.
    return GetFileSizeByName(path.Text()) >= 0;
}

bool HasPoint(const KString& name)
{
    // A point anywhere in the name counts, so the directory walks that call this skip such a
    // folder as well as files with an extension.
    return name.Find(".") >= 0;
}

// "root\package\name.extension" of a mesh's own file.
KString MeshFilePath(KObject* mesh, const char* root, const char* extension)
{
    // An object without a package gets the folder name "none", so the path is still complete and
    // the existence test can decide.
    const char* packageName = mesh->package ? mesh->package->name.Text() : "none";
    // Package "City" and local name "Wall" with the static mesh root give
    // "Resource\StaticMesh\City\Wall.sm".
    return KString(root) + packageName + "\\" + mesh->GetLocalName() + "." + extension;
}

// The mesh's own files, existing or not, in the order the tools list them.
KArray<KString> MeshOwnFiles(KObject* object)
{
    KArray<KString> files;
    switch (MeshKind(object)) {
    case KMeshKind::Static:
        files.Push(MeshFilePath(object, "Resource\\StaticMesh\\", "sm"));
        break;
    case KMeshKind::Skeletal:
        files.Push(MeshFilePath(object, "Resource\\SkelMesh\\", "skem"));
        files.Push(MeshFilePath(object, "Resource\\SkelMesh\\", "anim"));
        break;
    case KMeshKind::None:
        break;
    }
    return files;
}

void AddTexture(KTexture* texture, KArray<KString>& list)
{
    // Material slots may be empty; testing here lets the callers pass each slot unchecked.
    if (texture)
        list.Push(texture->GetFilePath());
}

// The textures a mesh uses through one material, in the fixed order.
void MaterialTextureFiles(KMaterial* material, KArray<KString>& list)
{
    if (!material)
        return;
    // The diffuse slot belongs to the base material, the others to the shader types tested below.
    // Paths are not checked for duplicates: two materials sharing a texture list it twice.
    AddTexture(material->diffuse, list);
    if (auto* phong = Cast<KPhongShader>(material)) {
        AddTexture(phong->bump, list);
        AddTexture(phong->blend, list);
        AddTexture(phong->selfIllum, list);
        AddTexture(phong->Mask, list);
        AddTexture(phong->reflection, list);
    }
    if (auto* fur = Cast<KFurShader>(material))
        AddTexture(fur->fur, list);
    if (auto* sub = Cast<KSubShader>(material))
        AddTexture(sub->bump, list);
}

// Every object in memory now; the tools may load more while they walk.
KArray<KObject*> AllObjects()
{
    // The list holds plain pointers and does not keep the objects alive.
    KArray<KObject*> objects;
    for (auto& node : ObjectMap)
        objects.Push(node.value);
    return objects;
}

bool WriteLines(const char* path, const KArray<KString>& lines)
{
    // An empty list still goes to SaveTextFile, as empty text.
    KString text;
    for (const KString& line : lines) {
        text += line.Text();
        text += "\r\n";
    }
    return SaveTextFile(path, text);
}

void AddDeleteLine(KArray<KString>& lines, const KString& path)
{
    // DeleteLine answers with an empty string for a path it cannot express, and such a path gets
    // no line.
    KString line = DeleteLine(path);
    if (!line.IsEmpty())
        lines.Push(line);
}

// Loads no packages first, unlike the checks below: a file is listed when FindObjectByPath does
// not find its object at the moment of the call.
void ClearRes()
{
    KArray<KString> files;
    for (const ResourceRoot& root : kResourceRoots)
        ListUnreferencedResourceFiles(root.root, root.extension, files);
    KArray<KString> lines;
    for (const KString& path : files)
        AddDeleteLine(lines, path);
    WriteLines("clearRes.bat", lines);
}

// Lists objects whose files are missing on disk. An object that is neither texture nor mesh has an
// empty MeshOwnFiles list and so adds nothing.
void ChkRes()
{
    LoadPackagesUnder("Packages\\");
    KArray<KString> lines;
    for (KObject* object : AllObjects()) {
        if (auto* texture = Cast<KTexture>(object)) {
            if (!FileExists(texture->GetFilePath()))
                lines.Push(object->name);
            continue;
        }
        // A skeletal mesh missing both files is listed twice.
        for (const KString& path : MeshOwnFiles(object))
            if (!FileExists(path))
                lines.Push(object->name);
    }
    WriteLines("chkRes.txt", lines);
}

void ChkPRes()
{
    LoadPackagesUnder("Packages\\");
    KArray<KString> lines;
    for (KObject* object : AllObjects()) {
        if (auto* texture = Cast<KTexture>(object)) {
            // A texture path goes in without the existence test that the mesh files get below.
            lines.Push(texture->GetFilePath());
            continue;
        }
        for (const KString& path : MeshOwnFiles(object))
            if (FileExists(path))
                lines.Push(path);
    }
    WriteLines("chkPRes.txt", lines);
}

// Works from the meshes only: a texture counts as used when a material in some loaded mesh's skins
// refers to it, not merely because the texture itself is loaded.
KArray<KString> UsedFiles()
{
    KArray<KString> used;
    for (KObject* object : AllObjects())
        GetMeshResourceFiles(object, used);
    return used;
}

// Takes the files on disk minus the used ones. Packages have to be loaded before UsedFiles runs,
// or files of meshes not yet in memory would end up in the deletions.
void ChkAllRes()
{
    LoadPackagesUnder("Packages\\");
    KArray<KString> used = UsedFiles();
    KArray<KString> files;
    for (const ResourceRoot& root : kResourceRoots)
        ListResourceFiles(root.root, root.extension, files);
    KArray<KString> deletions;
    // The comparison covers the whole path from "Resource\" to the extension, so both lists must
    // build their paths in the same form.
    for (const KString& path : files)
        if (!ContainsText(used, path.Text()))
            AddDeleteLine(deletions, path);
    WriteLines("allRes.txt", files);
    WriteLines("chkallRes.bat", deletions);
}

// The two tests are independent: a phong shader that lacks both diffuse and bump is listed twice.
void ChkMat()
{
    LoadPackagesUnder("Packages\\");
    KArray<KString> lines;
    for (KObject* object : AllObjects()) {
        if (auto* material = Cast<KMaterial>(object); material && !material->diffuse)
            lines.Push(object->name);
        if (auto* phong = Cast<KPhongShader>(object); phong && !phong->bump)
            lines.Push(object->name);
    }
    WriteLines("chkMat.txt", lines);
}

void CheckIB(const char** cursor)
{
    // The folder is optional; without one only the objects already in memory are checked. It must
    // end in a backslash, as LoadPackagesUnder requires.
    KString folder;
    if (ParseToken(cursor, folder))
        LoadPackagesUnder(folder.Text());
    for (KObject* object : AllObjects()) {
        // CheckMeshIndices also answers true when no check is installed, so in that case no mesh
        // is reported.
        if (MeshKind(object) == KMeshKind::None || CheckMeshIndices(object))
            continue;
        // Lines go into the shared report, which is not cleared here, so the file written below
        // also carries text appended earlier.
        AppendResourceReport((KString(object->name) + "\r\n").Text());
    }
    if (!WriteResourceReport("checkIB.txt"))
        LogLine("checkIB: cannot write checkIB.txt");
}

// Static meshes that "uselessres" never lists: the file "keptStaticMeshes.txt"
// in the current folder, one full name a line, when it is there.
void AddKeptStaticMeshes(KArray<KString>& kept)
{
    KString text;
    if (!ReadTextFile("keptStaticMeshes.txt", text))
        return;
    KArray<KString> lines;
    SplitTextLines(text.Text(), lines, true);
    for (const KString& line : lines)
        kept.Push(line.Trim(true, true));
}

// Finds static meshes that no level brings in. Everything in memory after loading the level
// packages counts as kept; the static mesh packages are loaded next, and whatever is new then is
// listed. Anything loaded before the command also counts as kept.
void UselessRes()
{
    LoadPackagesUnder("Packages\\Level\\");
    KArray<KString> kept;
    AddKeptStaticMeshes(kept);
    // The names must be taken before the second load, otherwise the newly loaded meshes would be
    // kept too.
    for (KObject* object : AllObjects())
        kept.Push(object->name);
    LoadPackagesUnder("Packages\\StaticMesh\\");
    KArray<KString> commands;
    KArray<KString> files;
    for (KObject* object : AllObjects()) {
        if (ContainsText(kept, object->name.Text()))
            continue;
        // "City.Wall" gives the package name "City". The save line follows each delete line, so a
        // package with three listed objects is saved three times.
        KString packageName = object->name.Left(object->name.Find("."));
        commands.Push(KString("delete ") + object->name.Text());
        commands.Push(KString("save ") + packageName.Text());
        // The paths may include textures that other meshes still use; RechkRes filters those out
        // later.
        GetMeshResourceFiles(object, files);
    }
    WriteLines("UselessRes.txt", commands);
    WriteLines("clearUselessRes.txt", files);
}

// Second step after "uselessres": reads its clearUselessRes.txt and writes deletions only for
// files that no mesh in the loaded packages uses. If that list cannot be read, the answer is
// NotHandled and no batch file is written.
KToolAnswer RechkRes()
{
    LoadPackagesUnder("Packages\\");
    KString text;
    if (!ReadTextFile("clearUselessRes.txt", text))
        return KToolAnswer::NotHandled;
    KArray<KString> lines;
    SplitTextLines(text.Text(), lines, true);
    KArray<KString> used = UsedFiles();
    KArray<KString> deletions;
    for (const KString& line : lines)
        if (!ContainsText(used, line.Text()))
            AddDeleteLine(deletions, line);
    WriteLines("clearUselessRes.bat", deletions);
    return KToolAnswer::Handled;
}

void DelObjRes(const char** cursor)
{
    KObject* object = nullptr;
    ParseObject(cursor, object);
    KArray<KString> files;
    // A null object ends up with no paths, because MeshKind answers None for it and MeshSkins then
    // returns null.
    if (auto* texture = Cast<KTexture>(object))
        files.Push(texture->GetFilePath());
    else
        GetMeshResourceFiles(object, files);
    KArray<KString> lines;
    for (const KString& path : files)
        AddDeleteLine(lines, path);
    WriteLines("delObjRes.txt", lines);
}

void ExportMesh(const char** cursor)
{
    KObject* object = nullptr;
    ParseObject(cursor, object);
    // An object that is null or not a mesh is turned away by ExportMeshToObj before the installed
    // function is called.
    ExportMeshToObj(object);
}

void ConversionTerrain(const char** cursor)
{
    KString levelName;
    int32_t x = 0;
    int32_t y = 0;
    ParseToken(cursor, levelName);
    ParseInt(cursor, x);
    ParseInt(cursor, y);
    ConvertLevelTerrain(levelName.Text(), x, y);
}

// Looks only at names directly in the level folder, without descending as LoadPackagesUnder does.
// An index entry with no object is listed with "   chk" after its name; an actor that lacks
// geometry is listed by its bare name.
void CheckLevel()
{
    KClass* actorClass = FindClassByName("KActor");
    KArray<KString> lines;
    for (const KString& name : ListDirectory("Packages\\Level\\*", true, true)) {
        if (HasPoint(name))
            continue;
        KPackage* package = OpenPackage(name.Text(), false);
        if (!package)
            continue;
        KMap<KString, PackageIndexEntry> index;
        package->CopyIndex(index);
        for (auto& node : index) {
            const PackageIndexEntry& entry = node.value;
            if (!entry.object)
                lines.Push(node.key + "   chk");
            else if (KClass::IsChildOf(entry.cls, actorClass) && ActorLacksGeometry(entry.object))
                lines.Push(node.key);
        }
    }
    WriteLines("checkLevel.txt", lines);
}

} // namespace

// NotMine means that no keyword matched. A matched command answers Handled whatever its tool
// found, except "rechkres", which returns its own answer. The tools that take arguments read them
// on from the same cursor.
KToolAnswer RunResourceTool(const char* command)
{
    const char* cursor = command;
    if (ParseKeyword(&cursor, "clearRes"))
        ClearRes();
    else if (ParseKeyword(&cursor, "chkRes"))
        ChkRes();
    else if (ParseKeyword(&cursor, "chkPRes"))
        ChkPRes();
    else if (ParseKeyword(&cursor, "chkallRes"))
        ChkAllRes();
    else if (ParseKeyword(&cursor, "chkMat"))
        ChkMat();
    else if (ParseKeyword(&cursor, "exportMeshToObj"))
        ExportMesh(&cursor);
    else if (ParseKeyword(&cursor, "checkIB"))
        CheckIB(&cursor);
    else if (ParseKeyword(&cursor, "uselessres"))
        UselessRes();
    else if (ParseKeyword(&cursor, "rechkres"))
        return RechkRes();
    else if (ParseKeyword(&cursor, "delObjRes"))
        DelObjRes(&cursor);
    else if (ParseKeyword(&cursor, "conversionTerrain"))
        ConversionTerrain(&cursor);
    else if (ParseKeyword(&cursor, "checkLevel"))
        CheckLevel();
    else
        return KToolAnswer::NotMine;
    return KToolAnswer::Handled;
}

// The folder must end in a backslash. Each name without a point is tried both as a package and as
// a subfolder: for "Packages\" and the name "Level", package "Level" is opened and then
// "Packages\Level\*" is walked.
void LoadPackagesUnder(const char* folder)
{
    KString pattern = KString(folder) + "*";
    for (const KString& name : ListDirectory(pattern.Text(), true, true)) {
        if (HasPoint(name))
            continue;
        OpenPackage(name.Text(), false);
        KString below = KString(folder) + name.Text() + "\\";
        LoadPackagesUnder(below.Text());
    }
}

namespace {

// Goes exactly one folder deep, matching the root\package\name.extension layout; files directly
// under the root or deeper down are not found. Results are appended, so several walks can fill one
// list.
void WalkResourceFiles(const char* root, const char* extension, KArray<KString>& list, bool unreferencedOnly)
{
    KString folders = KString(root) + "*";
    for (const KString& folder : ListDirectory(folders.Text(), false, true)) {
        KString files = KString(root) + folder.Text() + "\\*." + extension;
        for (const KString& file : ListDirectory(files.Text(), true, false)) {
            if (unreferencedOnly) {
                // Cuts at the first point: folder "City" with file "Wall.sm" looks for the object
                // "City.Wall", and "Wall.old.sm" looks for the same one.
                int32_t point = file.Find(".");
                KString objectPath = folder + "." + (point >= 0 ? file.Left(point) : file).Text();
                if (FindObjectByPath(objectPath.Text()))
                    continue;
            }
            list.Push(KString(root) + folder.Text() + "\\" + file.Text());
        }
    }
}

} // namespace

void ListResourceFiles(const char* root, const char* extension, KArray<KString>& list)
{
    WalkResourceFiles(root, extension, list, false);
}

void ListUnreferencedResourceFiles(const char* root, const char* extension, KArray<KString>& list)
{
    WalkResourceFiles(root, extension, list, true);
}

// Appends to the list without clearing it. Texture paths go in whether or not the files exist, the
// mesh's own files only if they do. Without a skins table nothing is added, not even the mesh's
// own files.
void GetMeshResourceFiles(KObject* object, KArray<KString>& list)
{
    const KArray<KMaterial*>* skins = MeshSkins(object);
    if (!skins)
        return;
    for (KMaterial* material : *skins)
        MaterialTextureFiles(material, list);
    for (const KString& path : MeshOwnFiles(object))
        if (FileExists(path))
            list.Push(path);
}

bool ContainsText(const KArray<KString>& list, const char* text)
{
    for (const KString& entry : list)
        if (StrCompare(entry.Text(), text) == 0)
            return true;
    return false;
}

KString DeleteLine(const KString& path)
{
    // A quotation mark inside the path would end the quoting used below, so no line is made at
    // all.
    if (std::strchr(path.Text(), '"'))
        return KString();
    // Without one of these characters the path goes out unquoted. With one, "a&b.sm" becomes del
    // "a&b.sm" and "50%.sm" becomes del "50%%.sm".
    if (!std::strpbrk(path.Text(), "&|<>^%"))
        return KString("del ") + path.Text();
    // Quoted, a metacharacter is plain text to the batch interpreter;
    // only % still expands inside quotes and is doubled.
    KString line("del \"");
    for (const char* c = path.Text(); *c; ++c) {
        // Appending needs a terminated string, so each character is wrapped in a two-byte one.
        char one[2] = { *c, 0 };
        line += one;
        if (*c == '%')
            line += "%";
    }
    line += "\"";
    return line;
}
