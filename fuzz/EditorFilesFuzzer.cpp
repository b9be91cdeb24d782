// The world editor's files, with the editor's classes and the level's
// registered. The input's parts (FuzzSupport.h): a package, which the
// editor opens with all its objects, saves and reads back, as its save
// command and its object lists do; then an image, which the texture import
// dialog turns into a texture of a new package (its first byte picks the
// file's kind, BMP, TGA or DDS, the rest is the file), saved and read back.
// What the editor wrote must read back: every object loaded before the save
// is there after it.

#include "FuzzSupport.h"
#include "KEditorController.h"
#include "KEngineClasses.h"
#include "KGeometryClasses.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KTextureFactory.h"
#include "KUIClasses.h"
#include "KWorldClasses.h"
#include "MemoryFiles.h"
#include "PlatFiles.h"

#include <cstdlib>
#include <set>
#include <string>

namespace {

void RegisterEditorFuzzClasses()
{
    RegisterEngineClasses();
    RegisterGeometryClasses();
    RegisterWorldClasses();
    RegisterUIClasses();
    RegisterEditorClasses();
}

std::set<std::string> LoadedNames(const KPackage& package)
{
    KArray<KObject*> objects;
    package.GetObjects(objects);
    std::set<std::string> names;
    for (const KObject* object : objects)
        names.insert(object->name.Text());
    return names;
}

// Saves and closes the package, opens it again: every name loaded before
// must be loaded again.
void SaveAndReadBack(KPackage* package, const char* name)
{
    const std::set<std::string> before = LoadedNames(*package);
    package->Save();
    // The file the save replaced is let go on the file worker: done before
    // the files in memory are touched again.
    plat::FinishFileWork();
    ClosePackage(package);
    KPackage* again = OpenPackage(name, true);
    if (!again)
        std::abort();
    const std::set<std::string> after = LoadedNames(*again);
    for (const std::string& object : before)
        if (!after.count(object))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing(RegisterEditorFuzzClasses);
    RegisterTextureFactory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 262144)
        return 0;
    std::vector<std::string> parts = InputParts(data, size);
    const std::string& packageBytes = parts[0];
    FuzzFiles().Put("pkg\\edited", reinterpret_cast<const uint8_t*>(packageBytes.data()), packageBytes.size());
    if (KPackage* package = OpenPackage("edited", true))
        SaveAndReadBack(package, "edited");

    if (parts.size() > 1 && !parts[1].empty()) {
        static const char* const kImages[] = { "import.bmp", "import.tga", "import.dds" };
        const char* image = kImages[uint8_t(parts[1][0]) % 3];
        FuzzFiles().Put(image, reinterpret_cast<const uint8_t*>(parts[1].data() + 1), parts[1].size() - 1);
        if (KPackage* made = CreatePackage("imported", "")) {
            (void)RunFactory("Texture", "picture", nullptr, made, image);
            SaveAndReadBack(made, "imported");
        }
    }
    // No file stays open once its package is closed.
    while (PackageMap.begin() != PackageMap.end())
        ClosePackage(PackageMap.begin()->value);
    if (FuzzFiles().OpenCount() != 0)
        std::abort();
    ForgetFuzzState();
    return 0;
}
