// The registration order below is the program's: the editor's classes of
// D3D9RDev first, then Base, Zenthor, GAME, WinClient, MSSDev, the render
// device of D3D9RDev, and last the window toolkit KUI.
#include "KClassTable.h"

#include "KClass.h"
#include "KString.h"

#include <iterator>

namespace {

// Each row gives a class's package, its name, the name of its super class (null for the root) and
// whether its registerFn is expected to be set. CheckClassManifest holds these values against the
// class registered under that name. A row may name a super that stands further down, as
// KEditorState does with KObject and KConsole with KInteraction, so code walking the rows must not
// expect the super first. A row added, renamed or dropped has to keep both static_asserts below
// true; the array is constexpr so that they can read it during the build.
constexpr KClassTableEntry kClassTable[] = {
    // D3D9RDev: the world editor's states, controllers and windows
    { "D3D9RDev",  "KEditorState",                  "KObject",                       false },
    { "D3D9RDev",  "KEditorController",             "KController",                   true  },
    { "D3D9RDev",  "KTestController",               "KController",                   false },
    { "D3D9RDev",  "KEditorStateTerBrush",          "KEditorState",                  true  },
    { "D3D9RDev",  "KEditorStateTerBrushHeight",    "KEditorStateTerBrush",          false },
    { "D3D9RDev",  "KEditorStateTerBrushVert",      "KEditorStateTerBrush",          false },
    { "D3D9RDev",  "KEditorStateTerBrushLayer",     "KEditorStateTerBrush",          false },
    { "D3D9RDev",  "KEditorStateTerDeco",           "KEditorStateTerBrush",          false },
    { "D3D9RDev",  "KEditTerrainDialogClient",      "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditTerrainFrame",             "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditMenuDialogClient",         "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditMenuFrame",                "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditMapDialogClientWindow",    "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditMapFrameWindow",           "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditShiftDialogClientWindow",  "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditShiftFrameWindow",         "KWindowFramedWindow",           false },
    { "D3D9RDev",  "TextureListDialogClient",       "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "TextureListFrameWindow",        "KWindowFramedWindow",           false },
    { "D3D9RDev",  "Texture",                       "KWindowTexture",                false },
    { "D3D9RDev",  "ColorTexture",                  "KWindowTexture",                false },
    { "D3D9RDev",  "PictureListBox",                "KWindowListBox",                false },
    { "D3D9RDev",  "KEditUIRoot",                   "KWindowRoot",                   false },
    { "D3D9RDev",  "KEditSkin_ListFrame",           "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditSkin_ListDialogClient",    "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditP_PropsFrame",             "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditP_PropsDialogClient",      "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditS_PropsFrame",             "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditS_PropsDialogClient",      "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditF_PropsFrame",             "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditF_PropsDialogClient",      "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditA_PropsFrame",             "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditA_PropsDialogClient",      "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditT_ImportFrame",            "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditT_ImportDialogClient",     "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditSystemListFrame",          "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditSystemListDialogClient",   "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditColorFrame",               "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditColorDialogClient",        "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditActorFrame",               "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditActorDialogClient",        "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditMessageBoxFrame",          "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditMessageBoxDialogClient",   "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditModelFrame",               "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditModelDialogClient",        "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditImpTextureFrame",          "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditImpTextureDialogClient",   "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditSetTerPropsFrame",         "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditSetTerPropsDialogClient",  "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditPlayAnimFrame",            "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditPlayAnimDialogClient",     "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditDayTimeInfoFrame",         "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditDayTimeDialogClient",      "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditDecFrame",                 "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditDecDialogClient",          "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditSetModelPropsFrame",       "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditSetModelPropsDilogClient", "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditCreatePkgFrame",           "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditCreatePkgDialogClient",    "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditImpModelFrame",            "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditImpModelDialogClient",     "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditTerSculptFrame",           "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditTerSculptDialogClient",    "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditPropertyListFrame",        "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditPropertyListDialogClient", "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditActorListFrame",           "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditActorListDialogClient",    "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KEditMenuBar",                  "KWindowMenuBar",                false },
    { "D3D9RDev",  "KEditNamingActorFrame",         "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditNamingActorDialogClient",  "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KUIToolBar",                    "KWindowDialogClientWindow",     false },
    { "D3D9RDev",  "KWindowOpenToolBar",            "KWindowFramedWindow",           false },
    { "D3D9RDev",  "KEditorActorLocationState",     "KEditorState",                  true  },
    { "D3D9RDev",  "KEditorActorRotationState",     "KEditorState",                  false },
    { "D3D9RDev",  "KEditorActorScaleState",        "KEditorState",                  false },
    { "D3D9RDev",  "KEditorAntiPortal",             "KEditorState",                  false },

    // Base: the root
    { "Base",      "KObject",                       nullptr,                         false },

    // Zenthor: the engine framework and its resources
    { "Zenthor",   "KEngineSystem",                 "KObject",                       false },
    { "Zenthor",   "KDevice",                       "KEngineSystem",                 false },
    { "Zenthor",   "KRenderDevice",                 "KDevice",                       true  },
    { "Zenthor",   "KController",                   "KEngineSystem",                 true  },
    { "Zenthor",   "KConsole",                      "KInteraction",                  true  },
    { "Zenthor",   "KClient",                       "KEngineSystem",                 true  },
    { "Zenthor",   "KEngine",                       "KEngineSystem",                 true  },
    { "Zenthor",   "KTerrainInfo",                  "KObject",                       true  },
    { "Zenthor",   "KLevel",                        "KEngineSystem",                 true  },
    { "Zenthor",   "KTextureBase",                  "KObject",                       true  },
    { "Zenthor",   "KTexture",                      "KTextureBase",                  false },
    { "Zenthor",   "KCubemap",                      "KTextureBase",                  false },
    { "Zenthor",   "KMaterial",                     "KObject",                       true  },
    { "Zenthor",   "KPhongShader",                  "KMaterial",                     true  },
    { "Zenthor",   "KFurShader",                    "KMaterial",                     true  },
    { "Zenthor",   "KSubShader",                    "KMaterial",                     true  },
    { "Zenthor",   "KAnisShader",                   "KMaterial",                     true  },
    { "Zenthor",   "KGeomEffectShader",             "KMaterial",                     true  },
    { "Zenthor",   "KGeom",                         "KObject",                       true  },
    { "Zenthor",   "KMesh",                         "KGeom",                         true  },
    { "Zenthor",   "KStaticMesh",                   "KMesh",                         false },
    { "Zenthor",   "KActor",                        "KObject",                       true  },
    { "Zenthor",   "KAntiPortal",                   "KActor",                        true  },
    { "Zenthor",   "KFogVolume",                    "KActor",                        true  },
    { "Zenthor",   "KPawn",                         "KActor",                        true  },
    { "Zenthor",   "KInteraction",                  "KObject",                       false },
    { "Zenthor",   "KSkelAnim",                     "KObject",                       true  },
    { "Zenthor",   "KSkelMesh",                     "KMesh",                         true  },
    { "Zenthor",   "KEmitter",                      "KObject",                       true  },
    { "Zenthor",   "KParticleSys",                  "KGeom",                         true  },
    { "Zenthor",   "KAudioDevice",                  "KDevice",                       false },
    { "Zenthor",   "KSound",                        "KObject",                       false },
    { "Zenthor",   "KAnimNotify",                   "KObject",                       true  },
    { "Zenthor",   "KANSound",                      "KAnimNotify",                   true  },
    { "Zenthor",   "KCineController",               "KController",                   true  },
    { "Zenthor",   "KProjector",                    "KActor",                        true  },

    // GAME: the game's controller, units, frames, projectiles and effects
    { "GAME",      "KGameEngine",                   "KController",                   true  },
    { "GAME",      "KUnit",                         "KPawn",                         true  },
    { "GAME",      "KGameNPC",                      "KUnit",                         false },
    { "GAME",      "KUnitAction",                   "KObject",                       true  },
    { "GAME",      "KToolAction",                   "KUnitAction",                   true  },
    { "GAME",      "KToolSwitchAction",             "KUnitAction",                   false },
    { "GAME",      "KGUIFrame",                     "KObject",                       false },
    { "GAME",      "KGUIUnitFrame",                 "KGUIFrame",                     false },
    { "GAME",      "KGUIPortraitFrame",             "KGUIFrame",                     false },
    { "GAME",      "KGUIMapFrame",                  "KGUIFrame",                     false },
    { "GAME",      "KGUIRadarFrame",                "KGUIFrame",                     false },
    { "GAME",      "KGUITTextFrame",                "KGUIFrame",                     false },
    { "GAME",      "KGUIClockFrame",                "KGUIFrame",                     true  },
    { "GAME",      "KGUIChatEditBoxFrame",          "KGUITTextFrame",                false },
    { "GAME",      "KGUITextAreaFrame",             "KGUIChatEditBoxFrame",          false },
    { "GAME",      "KGUIChatEmoteFrame",            "KGUIFrame",                     false },
    { "GAME",      "KGUIEditBoxFrame",              "KGUIChatEditBoxFrame",          false },
    { "GAME",      "KGUIMonoFrame",                 "KGUIFrame",                     false },
    { "GAME",      "KProjectile",                   "KActor",                        false },
    { "GAME",      "KEffect",                       "KActor",                        false },

    // WinClient: the window client
    { "WinClient", "KWinClient",                    "KClient",                       true  },

    // MSSDev: the audio device
    { "MSSDev",    "KMSSAudioDevice",               "KAudioDevice",                  true  },

    // D3D9RDev: the render device, registered after the others
    { "D3D9RDev",  "KD3DRenderDevice",              "KRenderDevice",                 true  },

    // KUI: the tool window toolkit
    { "KUI",       "KWindowTreeItemBase",           "KWindowDialogControl",          false },
    { "KUI",       "KWindowContainer",              "KWindowDialogClientWindow",     false },
    { "KUI",       "KWindowSplitterPane",           "KWindowDialogClientWindow",     false },
    { "KUI",       "KWindowSplitter",               "KWindow",                       false },
    { "KUI",       "KWindowListBoxControl",         "KWindowDialogControl",          true  },
    { "KUI",       "KWindowTabControl",             "KWindowDialogControl",          false },
    { "KUI",       "KWindowTabView",                "KWindowDialogClientWindow",     false },
    { "KUI",       "KWindowTabButton",              "KWindowButton",                 false },
    { "KUI",       "KWindowTextAreaControl",        "KWindowDialogControl",          false },
    { "KUI",       "KUILookAndFeel",                "KObject",                       true  },
    { "KUI",       "KWindow",                       "KInteraction",                  true  },
    { "KUI",       "KWindowRoot",                   "KWindow",                       true  },
    { "KUI",       "KWindowClientWindow",           "KWindow",                       false },
    { "KUI",       "KWindowDialogClientWindow",     "KWindowClientWindow",           false },
    { "KUI",       "KWindowFrameCloseBox",          "KWindowButton",                 false },
    { "KUI",       "KWindowFramedWindow",           "KWindow",                       true  },
    { "KUI",       "KWindowScrollBar",              "KWindow",                       false },
    { "KUI",       "KWindowHScrollBar",             "KWindowScrollBar",              false },
    { "KUI",       "KWindowVScrollBar",             "KWindowScrollBar",              false },
    { "KUI",       "KWindowDialogControl",          "KWindow",                       true  },
    { "KUI",       "KWindowButton",                 "KWindowDialogControl",          true  },
    { "KUI",       "KWindowAutoButton",             "KWindowButton",                 false },
    { "KUI",       "KWindowSBButton",               "KWindowButton",                 false },
    { "KUI",       "KWindowCheckBox",               "KWindowButton",                 true  },
    { "KUI",       "KWindowLabelControl",           "KWindowDialogControl",          false },
    { "KUI",       "KWindowEditBox",                "KWindowDialogControl",          false },
    { "KUI",       "KWindowListBox",                "KWindowDialogControl",          false },
    { "KUI",       "KWindowComboButton",            "KWindowButton",                 false },
    { "KUI",       "KWindowComboList",              "KWindowListBox",                false },
    { "KUI",       "KWindowComboControl",           "KWindowDialogControl",          false },
    { "KUI",       "KWindowHSliderControl",         "KWindowDialogControl",          false },
    { "KUI",       "KWindowMenuBar",                "KWindow",                       false },
    { "KUI",       "KWindowMenuBarItem",            "KWindow",                       false },
    { "KUI",       "KWindowPullDownMenu",           "KWindow",                       false },
    { "KUI",       "KWindowPullDownMenuItem",       "KWindow",                       false },
    { "KUI",       "KWindowProgressBar",            "KWindow",                       false },
    { "KUI",       "KWindowIMECompositionWindow",   "KWindowDialogControl",          false },
    { "KUI",       "KWindowIMECandidateWindow",     "KWindowDialogControl",          false },
    { "KUI",       "KWindowUITex",                  "KWindow",                       false },
    { "KUI",       "KWindowPalletteTex",            "KWindowDialogControl",          true  },
    { "KUI",       "KWindowPallette",               "KWindowDialogClientWindow",     true  },
    { "KUI",       "KWindowOpenPallette",           "KWindowFramedWindow",           false },
    { "KUI",       "KWindowTexture",                "KWindow",                       true  },
    { "KUI",       "KWindowGeom",                   "KWindow",                       true  },
    { "KUI",       "KWindowOpenFileDialog",         "KWindowDialogClientWindow",     false },
    { "KUI",       "KWindowOpenFile",               "KWindowFramedWindow",           false },
};

// Compares two C strings exactly, case included. It is constexpr because SupersAreListed runs
// inside a static_assert, where the C library's strcmp can't portably be called. Both pointers
// must be non-null, since they are read at once; that is why SupersAreListed deals with a null
// superName before it calls this.
constexpr bool SameText(const char* first, const char* second)
{
    // Testing only first for its end is enough: if second ends earlier, its terminator differs
    // from the character in first and the loop stops there. Neither pointer can therefore step
    // past its own terminator.
    while (*first && *first == *second) {
        ++first;
        ++second;
    }
    // The two characters are equal here only when both strings ended together. For "KWindow" and
    // "KWindowRoot" the loop stops after seven characters with a terminator against 'R', so a mere
    // prefix doesn't count as a match.
    return *first == *second;
}

// Every super class must itself be in the table, and only KObject has none.
constexpr bool SupersAreListed()
{
    // For each row the whole table is searched again. That is quadratic, but the only use is in
    // the static_assert below, so the cost falls on the build and not on the running program.
    for (const KClassTableEntry& entry : kClassTable) {
        // The null case has to be settled first, because the search further down hands superName
        // to SameText, which would read through it.
        if (!entry.superName) {
            // A null super on another row, such as one left in by mistake while adding a class,
            // ends the check with false and so stops the build.
            if (!SameText(entry.name, "KObject"))
                return false;
            // The root has no super to look for, so its row is done.
            continue;
        }
        // Starts again at false for each row, so that a super found for one class can't vouch for
        // the next.
        bool found = false;
        // The search covers rows before and after the current one, as supers are often listed
        // later: KEditorController stands near the top, while its super KController comes in the
        // Zenthor block. Once found is true, the || skips further calls of SameText, though the
        // loop still runs to its end.
        for (const KClassTableEntry& other : kClassTable)
            found = found || SameText(other.name, entry.superName);
        // One super without a row is enough to fail. If KPawn were dropped, for example, the row
        // of KUnit would bring the check here with found still false.
        if (!found)
            return false;
    }
    // Reached only when each row has either found its super or is KObject without one. Presence is
    // what has been checked, not order.
    return true;
}

// Ties the number of rows to the constant declared outside this table. Adding or removing a class
// means changing kRegisteredClassCount in the same edit, or the build stops here; a row lost by
// accident shows up the same way.
static_assert(std::size(kClassTable) == kRegisteredClassCount);
// Renaming a class takes more than its own row: each row naming it as super must follow, or this
// fails. Renaming KGUIFrame, for instance, also touches KGUIUnitFrame, KGUIMapFrame and the other
// frames built on it.
static_assert(SupersAreListed());

} // namespace

// Hands out a read-only view of the rows in registration order, without copying them. The view and
// pointers into it stay valid for the whole run, because the array has static storage. Callers
// that group by package can't rely on one unbroken block for each: D3D9RDev has its editor classes
// at the start and KD3DRenderDevice after the MSSDev row.
std::span<const KClassTableEntry> ClassTable()
{
    // The span takes its length from the array type, so a new row is included without a change
    // here.
    return kClassTable;
}

// Looks a class up by name with a linear scan and returns its row, or null when the name is null
// or not listed. The answer comes from the table alone and doesn't tell whether the class has been
// registered; CheckClassManifest is what brings the two together. The result points into the
// static table, so the caller may keep it but must not free it.
const KClassTableEntry* FindClassTableEntry(const char* name)
{
    // Stops a null name here, before it can reach StrCompare.
    if (!name)
        return nullptr;
    // The loop variable must stay a reference: the address of the entry is returned, and that of a
    // copy would dangle as soon as the function ends.
    for (const KClassTableEntry& entry : kClassTable) {
        // StrCompare gives 0 for a match, hence the test against 0. Should two rows carry one
        // name, the earlier would be returned.
        if (StrCompare(entry.name, name) == 0)
            return &entry;
    }
    // No row has this name. Callers have to test for null before they use the result.
    return nullptr;
}

// Compares a registered class with its row in three points: package, super class and whether it
// has a register function. The names of class and row are not compared, so the caller must pair
// them up, as CheckClassManifest does by looking the class up under the row's name. On a match it
// returns true and leaves difference untouched; otherwise it returns false with one line in
// difference that shows both sides.
bool MatchesClassTableEntry(const KClass& cls, const KClassTableEntry& entry, KString& difference)
{
    // Null for a class without a super, which the next line has to allow for before it reads the
    // name.
    const KClass* super = cls.SuperClass();
    const char* superName = super ? super->name.Text() : "(none)";
    const char* listedSuper = entry.superName ? entry.superName : "(none)";
    // Only whether registerFn is set matters here; the function is neither called nor compared.
    // This is the registered side of the row's ownProperties flag.
    const bool ownProperties = cls.registerFn != nullptr;
    // All three points have to agree. The super is compared by name, as the row holds only text
    // and no class pointer.
    if (cls.package.Equals(entry.package) && StrCompare(superName, listedSuper) == 0
        && ownProperties == entry.ownProperties)
        return true;
    // The star marks a side that has properties of its own. If KUnit were registered without a
    // register function, the text would read "KUnit: registered GAME (KPawn), listed GAME
    // (KPawn)*". Both sides are printed in full, so a reader can see which of the three points
    // differs without looking up the row.
    KString::Format(difference, "%s: registered %s (%s)%s, listed %s (%s)%s", cls.name.Text(), cls.package.Text(),
                    superName, ownProperties ? "*" : "", entry.package, listedSuper, entry.ownProperties ? "*" : "");
    // By now difference holds the text that the caller collects.
    return false;
}

// Walks the table and looks up the registered class for each row. A row whose class isn't found
// goes to pending, one whose class disagrees adds a line to mismatches, and one that agrees leaves
// no trace. The walk starts from the table, so the result says nothing about registered classes
// that have no row. It changes neither the table nor the classes, and a later call can give
// another answer once more classes have been registered.
KClassManifestCheck CheckClassManifest()
{
    // Collects both lists; a row ends up in at most one of them.
    KClassManifestCheck check;
    // By reference again, since pending keeps the address of the entry. Those addresses point into
    // the static table and so stay good after this function returns.
    for (const KClassTableEntry& entry : kClassTable) {
        // Asks the running program's classes, not the table, so the answer depends on what has
        // been registered when the check is made.
        const KClass* cls = FindClassByName(entry.name);
        // Made anew for each row, so text from an earlier mismatch can't be carried into a later
        // one.
        KString difference;
        // The missing class must be sorted out before the comparison, which takes a reference and
        // would otherwise be given a null pointer to follow.
        if (!cls)
            check.pending.Push(&entry);
        else if (!MatchesClassTableEntry(*cls, entry, difference))
            check.mismatches.Push(difference);
    }
    // Two empty lists mean that each row has a registered class and agrees with it in package,
    // super and register function.
    return check;
}
