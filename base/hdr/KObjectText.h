#pragma once
// Objects written out as readable text and read back, into the same or
// another package: the object-manager commands export and import through
// it, and the editor copies objects by importing them under fresh names.
//
// A text is a run of blocks, lines ending CR LF:
//
//     KActor door
//     {
//     	mesh=statics.door
//     	camLocation.x=5.000000
//     }
//     (empty line)
//
// Only values that differ from the class defaults are written, by property
// path, unquoted and unescaped (a value must hold no line break). The import
// reads tokens freely (blanks and empty lines skipped) but each property line
// needs an "=" that is not its first character.
//
// Two level reports ride on the same walk: ListLevelGeometry and
// ListLevelCleanup. Main thread only.

#include "KArray.h"
#include "KKeyValue.h"
#include "KMap.h"
#include "KString.h"

// Lines of the texts end CR LF, as everywhere on the system they came from.
inline constexpr const char* kLineEnd = "\r\n";

class KClass;
class KObject;
class KPackage;

// One object of an export, or one block of an import: the name it is written
// under (empty: the object's own local name) and the object (null when the
// import could not create it).
struct ObjectTextEntry {
    KString name;
    KObject* object { nullptr };
};
K_RELOCATABLE(ObjectTextEntry);

// The working set the caller makes, passes in and destroys.
struct ObjectTextList {
    KArray<ObjectTextEntry> entries;
    // Geometry references of the level reports: key the object name, value
    // the package name.
    KArray<KKeyValue> references;
    // ListLevelCleanup: package name to that package's loaded objects by
    // full name.
    KMap<KString, KMap<KString, KObject*>> packages;
};

// One block read by the import: its class, the object made from it, the
// name as written and its (path, value) pairs in text order.
struct ParsedTextObject {
    KClass* cls { nullptr };
    KObject* object { nullptr };
    KString name;
    KArray<KKeyValue> values;
};
K_RELOCATABLE(ParsedTextObject);

// The local names handed out by imports with unique names. It only grows, so
// a name once given is not given again while the program runs.
extern KArray<KString> UniqueImportNames;

// Replaces output with the blocks of the list's entries, in order. A
// reference to the object of an entry with a name is written as that name.
// Always true; an empty list gives an empty text.
bool ExportObjectsText(const ObjectTextList& list, KString& output);
// ExportObjectsText, then the file's whole new content; false when the file
// cannot be written.
[[nodiscard]] bool ExportObjectsToFile(const ObjectTextList& list, const char* path);

enum class UniqueNames : bool { No, Yes };
// Creates one object in the package per block (null package: outside
// packages) and sets its values; the list's entries become one pair per
// block kept. With UniqueNames::Yes a block named b becomes the first free
// b_0, b_1 ...; without, an existing object of the name is replaced (deleted
// with every reference to it cleared). A later block of an already read name
// is dropped; the first token that is no registered class ends the text.
// References to the name of a block of the same text point at that block's
// new object. False, nothing created, when a block body is malformed.
[[nodiscard]] bool ImportObjectsText(ObjectTextList& list, const char* text, KPackage* package, UniqueNames unique);
// The file imported without unique names; false when it cannot be read.
[[nodiscard]] bool ImportObjectsFromFile(ObjectTextList& list, const char* path, KPackage* package);
// "{", then "path=value" lines up to "}", appended to record.values. False
// without "{", for a line without "=" or starting with it, and when the text
// ends before "}".
[[nodiscard]] bool ParseObjectBody(const char** cursor, ParsedTextObject& record);

// Lists the geometry ("geom") the entries' objects refer to in
// "worldContains.txt" in the current folder and marks each reference's text
// ("package.object") in the set. Always true.
bool ListLevelGeometry(ObjectTextList& list, KMap<KString, bool>& set);
// Writes the command file "worldDel.txt" in the current folder: a "delete"
// line for every entry whose geometry differs from its default and names no
// object, one for every referenced object that its package's index lacks
// (or whose package does not open), and a "save" line per referenced
// package, in the order first referenced. Always true.
bool ListLevelCleanup(ObjectTextList& list);
