#pragma once
// The object manager's text commands: setting a property, making and deleting
// objects, importing and exporting object text, making, mounting and saving
// packages, and the maintenance reports over the level and static-mesh
// packages. RunCommand offers a line here after every registered handler.
//
// The first token picks the command, compared whole and case-sensitively
// ("imports" is never "import", "Set" is no command); the arguments are the
// following blank-separated tokens, without quoting. Objects are named by
// full name and found with FindObjectByPath, which may open their package.
// Every failure is silent: a missing argument, an unknown object, class or
// package ends the command without effect, and the line still counts as
// handled.
//
// NOTE: The commands write and delete files and objects named on the command
// line. Anything that lets untrusted text reach RunCommand (interface
// scripts) must filter these lines before they get here.
//
// Report files, written to the current folder: "aaa.txt" (exportObj),
// "objlist.txt" (pkgObjs), "levelStatic.txt" (levelStatic), and through
// KObjectText.h "worldContains.txt" and "worldDel.txt". The level and
// static-mesh packages are the names found in "Packages\Level" and
// "Packages\StaticMesh" under the current folder. Main thread only.

// True when the first token is a command of the object manager, whether or
// not its arguments were complete and its work succeeded.
bool ObjectManagerCommand(const char* command);
