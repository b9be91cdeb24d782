#pragma once
// Loading and unloading the interface.
//
// An interface list file names layout files (FILE) and, in the play state,
// add-on interface list files (INTERFACE) that pass the add-on check. A
// layout file holds frame elements: the tag is the class without its "KGUI"
// prefix, the sections give looks and layout, Frames the children and
// Script the Lua of the frame's event functions, each compiled as the global
// function "<frame name><FE_ name>". Every frame is in FrameMap and is a
// script global of its own name until UnloadInterface.
//
// A failing element fails its ancestors, its file and the list; frames made
// before the failure stay until the next unload, and the passes over the
// finished tree (layout, init, FE_OnLoad, hidden flags) do not run.
//
// Files are looked up in the script archive first while InterfaceFromArchive
// is set, then on the disk (names matched without regard to case). Main
// thread only.

#include "KArray.h"
#include "KMap.h"
#include "KString.h"

#include <cstdint>

class KClass;
class KGUIFrame;
class TiXmlDocument;
class TiXmlNode;

// Every frame of the loaded interface under its own name (case counts).
extern KMap<KString, KGUIFrame*> FrameMap;
// Set from the start; while set, files come from the script archive first.
extern bool InterfaceFromArchive;

// True when the whole list loaded and a frame "FRAME_ROOT_PARENT" exists.
// With the archive in use, a list found nowhere loads nothing and is true.
bool LoadInterfaceFile(const char* path, bool addOn);
bool LoadFrameFile(const char* path);
// One frame element and its children; parent may be null.
bool LoadFrameElement(const TiXmlNode* node, KGUIFrame* parent);
// A new frame of the class, under the parent (at the end of its children),
// in FrameMap and published as a script global. Null when the object system
// refuses the class.
KGUIFrame* CreateFrame(KClass* cls, const char* name, KGUIFrame* parent);
// The template's flags, layout, text and texture groups, handlers and tags,
// and copies of its children named frame name + child name.
bool CopyFrameTemplate(KGUIFrame* frame, const KGUIFrame* source);
// Appends the shadow offsets of the frame's shadow kind and weight.
void BuildTextShadowOffsets(KGUIFrame* frame);
// Null when no frame has the name (a null name is the empty one).
KGUIFrame* FindFrame(const char* name);

// A file of the disk (any letter case) parsed; false when it cannot be
// read, nests too deep or is not XML.
bool ReadXmlFile(const char* path, TiXmlDocument& document);

// The bytes (with the zero after them) of the last archive entry of the name,
// any letter case; empty when none.
KArray<uint8_t> ReadArchivedInterfaceFile(const KString& name);
// The stored length of the first archive entry of the name; 0 when none.
int32_t ArchivedScriptLength(const KString& name);

// CLGE_SaveAccount while the frames exist, Release below the root, every
// frame deleted and its global set to nil, the interface pointers cleared
// and every frame list emptied.
void UnloadInterface();
void ShutdownUi();
// At exit.
void FreeFrameMap();

/// \name Watching loads from outside the interface
// Told when a load starts and when an unload has emptied every list (so
// that a listener kept outside the interface can register again). The
// default does nothing.
class InterfaceLoadWatcher {
public:
    virtual ~InterfaceLoadWatcher() = default;
    virtual void Loading(const char* path, bool addOn) { }
    virtual void Unloaded() { }
};
// Null restores the default.
void InstallInterfaceLoadWatcher(InterfaceLoadWatcher* watcher);
