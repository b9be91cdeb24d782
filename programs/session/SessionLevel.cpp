/*
 * Looks up one actor by its full name in the engine's object system and copies what it finds into
 * a plain struct. The working folder, which the whole process shares, is the game folder only
 * during the lookup and is then put back.
 */
#include "SessionLevel.h"

#include "KActor.h"
#include "KClass.h"
#include "KEngineClasses.h"
#include "KGeom.h"
#include "KGeometryClasses.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KWorldClasses.h"

namespace fs = std::filesystem;

SavedActor ReadSavedActor(const fs::path& game, const std::string& fullName)
{
    // The engine reads packages and class files relative to the folder it
    // runs in, as the client does in the game folder.
    const fs::path before = fs::current_path();
    fs::current_path(game);
    // A static's initialiser runs once per process, so later calls skip the setup, even with
    // another game folder.
    static const bool started = [] {
        InitNames();
        ClsCfgDir = "ClassConfig";
        ClsCfgExt = "ini";
        PkgRootDir = "Packages";
        RegisterEngineClasses();
        RegisterGeometryClasses();
        RegisterWorldClasses();
        FinishClassRegistry();
        return true;
    }();
    (void)started;
    SavedActor saved;
    // With no such actor, found stays false and the other fields keep their defaults.
    if (auto* actor = Cast<KActor>(FindObjectByPath(fullName.c_str()))) {
        saved.found = true;
        saved.className = actor->GetClass()->name.Text();
        if (actor->geom)
            saved.geom = actor->geom->name.Text();
        saved.x = actor->location.x;
        saved.y = actor->location.y;
        saved.z = actor->location.z;
        saved.scale = actor->scale.x;
    }
    fs::current_path(before);
    return saved;
}
