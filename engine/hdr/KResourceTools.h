#pragma once
// The resource tools among the engine commands: they load packages, compare
// the resource files on disk with the objects that use them and write text
// reports and batch files of deletions into the current folder (CR LF
// lines). A resource file lies at root\package\name.extension and its object
// is name within the package.
//
// Meshes are reached through KMeshOps.h and levels, actors and terrain
// through KLevelOps.h, which the geometry and world libraries install.

#include "KArray.h"
#include "KString.h"

class KObject;

// How a tool answered a command.
enum class KToolAnswer { NotMine, Handled, NotHandled };

// Runs the tool the first word names ("clearRes", "chkRes", "chkPRes",
// "chkallRes", "chkMat", "exportMeshToObj", "checkIB", "uselessres",
// "rechkres", "delObjRes", "conversionTerrain", "checkLevel"). NotMine for
// any other text; "rechkres" without "clearUselessRes.txt" is NotHandled.
KToolAnswer RunResourceTool(const char* command);

/// \name Walks
// Opens a package for every entry of the folder (files and folders) whose
// name has no point, and the same below each of them.
void LoadPackagesUnder(const char* folder);
// root + F + "\" + N for every file N of extension in every folder F of root.
void ListResourceFiles(const char* root, const char* extension, KArray<KString>& list);
// The same, only the files that no object F.N (N up to its first point) is
// found for; the lookup opens the package F.
void ListUnreferencedResourceFiles(const char* root, const char* extension, KArray<KString>& list);
// The textures of the mesh's materials (each when set) and then the mesh's
// own files that exist; nothing for an object that is no mesh.
void GetMeshResourceFiles(KObject* object, KArray<KString>& list);
bool ContainsText(const KArray<KString>& list, const char* text);

// The batch line deleting the path. A path holding a batch metacharacter
// (& | < > ^ %) is quoted, with % doubled; one holding a quote cannot be
// quoted safely and gives an empty text (no line).
KString DeleteLine(const KString& path);

// The report text of "checkIB" is ResourceReport (KResourceReport.h).
