#pragma once
// KEditUIRoot: the root of the editor's window tree. Its Created makes every
// editor frame (hidden), the menu bar, the colour palette and the toolbar;
// the menu commands arrive here, and it offers what several dialogs share:
// spawning and destroying actors, the message box, the actor-name check and
// saving the world. KEditMenuBar: the menu bar with its six menus.

#include "KWindowMenu.h"
#include "KWindowRoot.h"

class KEditorController;
class KObject;
class KWindowDialogClientWindow;
class KWindowFramedWindow;
class KWindowOpenPallette;
class KWindowOpenToolBar;

// The dialog frames, in the order the root makes them.
enum EditFrame : int32_t {
    EF_Menu,
    EF_Terrain,
    EF_Map,
    EF_Shift,
    EF_TextureList,
    EF_SkinList,
    EF_PhongProps,
    EF_SubProps,
    EF_FurProps,
    EF_AnisProps,
    EF_FileBrowser,
    EF_SystemList,
    EF_Actor,
    EF_MessageBox,
    EF_Model,
    EF_ImpTexture,
    EF_TerProps,
    EF_DayTime,
    EF_Dec,
    EF_ModelProps,
    EF_CreatePkg,
    EF_ImpModel,
    EF_TerSculpt,
    EF_PropertyList,
    EF_ActorList,
    EF_NamingActor,
    EF_Count
};

// The menu entries, menu by menu, top to bottom.
enum EditMenuEntry : int32_t {
    ME_SaveWorld,
    ME_Localization,
    ME_ImportModel,
    ME_ImportMaterial,
    ME_ImportTexture,
    ME_CreateActor,
    ME_Select,
    ME_Location,
    ME_Rotation,
    ME_AntiPortal,
    ME_Sculpt,
    ME_Paint,
    ME_Decoration,
    ME_TerrVert,
    ME_PropertyList,
    ME_ResourceList,
    ME_ActorList,
    ME_Shift,
    ME_Map,
    ME_Mode,
    ME_TerrainProps,
    ME_ShowLocation,
    ME_Shot,
    ME_DeleteActor,
    ME_Count
};

class KEditMenuBar : public KWindowMenuBar {
    K_CLASS(KEditMenuBar, KWindowMenuBar)
public:
    void Created() override;
    // The entry the menu's row index names, or ME_Count.
    EditMenuEntry Find(KWindowPullDownMenu* menu, int32_t index) const;

    // Left to right.
    KWindowMenuBarItem* menus[6] {};
    KWindowPullDownMenuItem* entries[ME_Count] {};
};

class KEditUIRoot : public KWindowRoot {
    K_CLASS(KEditUIRoot, KWindowRoot)
public:
    void Created() override;
    void Destroyed() override;
    // A left press on the bare background closes an open menu first.
    bool OnKey(int32_t key, int32_t action) override;
    void MenuCommand(KWindowPullDownMenu* menu, int32_t item) override;

    // Runs "spawn" ten units in front of the camera; a KActor also gets
    // its useBCylinder cleared.
    void SpawnActor(const KString& name, const KString& className, const KString& package);
    void DestroyActor(const KString& fullName);
    // The message box's text; the caller shows it modally.
    void ShowMessage(const KString& text);
    // Whether the package holds a KActor of that name.
    bool ActorExists(const KString& package, const KString& name);
    // Saves the level package and the terrain of every sector as one: all
    // written aside, then renamed. A file that cannot be written ends the
    // save with the old world whole, the reason in the log and the message
    // box; the edits stay in memory.
    void SaveWorld();

    // The panels of an editing state (an EditorStateIndex): the brush
    // panels come and go with the brushes.
    void ShowPanelsFor(int32_t state);
    // Shows the property list frame loaded with the object.
    void ShowProperties(KObject* object);

    KWindowFramedWindow* Frame(EditFrame frame) const { return frames[frame]; }
    // The frame's client when it is of the expected class; null otherwise.
    template <typename T>
    T* Client(EditFrame frame) const
    {
        return Cast<T>(clients[frame]);
    }
    void HideFrame(EditFrame frame);
    void ShowFrame(EditFrame frame);

    KEditorController* controller { nullptr };
    KWindowFramedWindow* frames[EF_Count] {};
    KWindowDialogClientWindow* clients[EF_Count] {};
    KEditMenuBar* menuBar { nullptr };
    KWindowOpenPallette* palette { nullptr };
    KWindowOpenToolBar* toolBarFrame { nullptr };

private:
    void RunEditCommands(const char* first, const char* second);
    void DeleteSelectedActors();
};
