// What the program's start-up registers, checked through the start-up itself
// so that a registration the linker could drop would show here.
#include "KEngineClasses.h"

#include "KClass.h"
#include "KClassTable.h"
#include "KFactory.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KStartup.h"
#include "KTexture.h"
#include "KTextureFactory.h"

#include "ClassTableTesting.h"
#include "ImageFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(KEngineClasses, StartupRegistersTheTextureClassesAndFactory)
{
    TempFolder folder;
    fs::create_directories(folder.Path("Resource/Texture"));
    folder.Write("main.ini", "[Zenthor]\r\nEngine=Zenthor.KEngine\r\n");
    const image_files::Bytes image = image_files::MakeBmp(2, 2, std::vector<image_files::Rgb>(4, image_files::kWhite));
    folder.Write("icon.bmp", std::string(image.begin(), image.end()));
    const fs::path previous = fs::current_path();
    // The import below uses relative paths, so the process works inside the temporary folder until
    // the end of the test.
    fs::current_path(folder.Path());

    InitBaseFramework(nullptr, folder.Path("main.ini").c_str());

    // Each engine class as the manifest lists it: package and super.
    for (const char* name : { "KTextureBase", "KTexture", "KCubemap" }) {
        // Stops the test if this check fails fatally, because the entry and the class are
        // dereferenced just below.
        ASSERT_NO_FATAL_FAILURE(ExpectClassMatchesManifest(name));
        const KClassTableEntry* entry = FindClassTableEntry(name);
        KClass* cls = FindClassByName(name);
        EXPECT_STREQ(cls->package.Text(), entry->package);
        ASSERT_NE(cls->SuperClass(), nullptr);
        EXPECT_STREQ(cls->SuperClass()->name.Text(), entry->superName);
    }
    // A mismatch fails the test, while a class that is still pending is only counted and printed.
    const KClassManifestCheck check = CheckClassManifest();
    for (const KString& mismatch : check.mismatches)
        ADD_FAILURE() << mismatch.Text();
    std::string pending;
    for (const KClassTableEntry* entry : check.pending)
        pending += std::string(" ") + entry->name;
    std::printf("%d of %d classes registered; pending:%s\n", kRegisteredClassCount - check.pending.Count(),
                kRegisteredClassCount, pending.c_str());

    // The one factory, found by its class name and importing for real.
    auto* package = new KPackage("pkg");
    package->ready = true;
    PackageMap.Set(package->name, package);
    KObject* imported = RunFactory("Texture", "icon", nullptr, package, "icon.bmp");
    ASSERT_NE(Cast<KTexture>(imported), nullptr);
    EXPECT_EQ(fs::file_size("Resource/Texture/pkg/icon.ztx"), 16u);
    int factories = 0;
    // Walks the linked list of factories and adds 1 for each that is a texture factory. A total of
    // 0 would mean the registration was lost, and 2 that it ran twice.
    for (KFactory* factory = FactoryList; factory; factory = factory->next)
        factories += dynamic_cast<KTextureFactory*>(factory) != nullptr;
    EXPECT_EQ(factories, 1);

    // Taken down from the inside out: the object, its package, then the framework. The working
    // directory is restored last, before the temporary folder goes out of scope.
    DeleteObject(imported, ClearReferences::No, RemoveFromPackage::Yes);
    ClosePackage(package);
    ShutdownBaseFramework();
    fs::current_path(previous);
}
