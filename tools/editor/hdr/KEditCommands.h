#pragma once
// The text commands the editor's dialogs run to change the world and its
// resources, the naming of materials, and the combo lists of a package's
// objects and of the package files. Every builder runs one command through
// RunCommand with single blanks between the words, arguments unchanged.

#include "KArray.h"
#include "KString.h"

#include <cstdint>

class KWindowComboControl;

void RunDeleteCommand(KString path);
void RunDeleteObjectCommand(KString package, KString name);
void RunNewCommand(KString name, KString className, KString package);
void RunSaveCommand(KString package);
// Nothing for an empty object.
void RunSetGeomCommand(KString geom, KString object);
void RunSetCommand(KString object, KString property, KString value);
void RunSetSkinCommand(KString object, KString material, int32_t index);
// "newPkg", then "save"; false, saving nothing, when no new package came of
// it (the name was open already, or its file exists under the root).
bool RunNewPackageCommand(KString package);
void RunImportTextureCommand(KString name, KString file, KString package);
// kind is the geometry class word ("StaticMesh" or "SkelMesh"). An object
// of the name that the kind can import is deleted first.
void RunImportModelCommand(KString name, KString kind, bool shade, bool octree, KString file, KString package);

// "package.base_skin<suffix>" for "Phong", "Subsurface", "Fur" or
// "Anisotropic"; an empty local name for any other type.
KString MakeMaterialName(KString base, KString skin, KString type, KString package);
// Makes the material with "new" unless it exists; answers its local name
// (empty for an unknown type, which makes nothing).
KString CreateMaterialObject(KString base, KString skin, KString type, KString package);

// The package's objects of a kind by full name: 0 textures, 1 geometries,
// 2 actors, 3 Phong, 4 fur, 5 subsurface, 6 anisotropic shaders, 7
// materials. An empty entry stands for "none".
void FillObjectList(KWindowComboControl* combo, KString package, int32_t kind);
// The names in the program's "Packages" folder that contain the text.
void FillPackageList(KWindowComboControl* combo, KString text);
// The names that contain the text, in order; one empty entry when the
// text is empty or nothing matches.
void FillMatchingNames(KWindowComboControl* combo, const KString& text, const KArray<KString>& names);

KString GetChildEditText(KWindowComboControl* combo);
void SetChildEditText(KWindowComboControl* combo, const KString& text);

// Whether the name can stand as one word of a command: not empty, no
// blanks or control characters.
bool IsCommandWord(const KString& name);
