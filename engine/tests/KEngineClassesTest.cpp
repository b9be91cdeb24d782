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

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(KEngineClasses, StartupRegistersTheTextureClassesAndFactory)
{
    const fs::path folder = fs::temp_directory_path() / ("talvor-engine-classes-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "Resource" / "Texture");
    std::ofstream(folder / "main.ini", std::ios::binary) << "[Zenthor]\r\nEngine=Zenthor.KEngine\r\n";
    fs::copy_file(fs::path(TEST_FIXTURES_DIR) / "bottom-left-black-2x2.bmp", folder / "icon.bmp");
    const fs::path previous = fs::current_path();
    fs::current_path(folder);

    InitBaseFramework(nullptr, (folder / "main.ini").c_str());

    // Each engine class as the manifest lists it: package and super.
    for (const char* name : { "KTextureBase", "KTexture", "KCubemap" }) {
        const KClassTableEntry* entry = FindClassTableEntry(name);
        ASSERT_NE(entry, nullptr) << name;
        KClass* cls = FindClassByName(name);
        ASSERT_NE(cls, nullptr) << name;
        KString difference;
        EXPECT_TRUE(MatchesClassTableEntry(*cls, *entry, difference)) << difference.Text();
        EXPECT_STREQ(cls->package.Text(), entry->package);
        ASSERT_NE(cls->SuperClass(), nullptr);
        EXPECT_STREQ(cls->SuperClass()->name.Text(), entry->superName);
    }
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
    for (KFactory* factory = FactoryList; factory; factory = factory->next)
        factories += dynamic_cast<KTextureFactory*>(factory) != nullptr;
    EXPECT_EQ(factories, 1);

    DeleteObject(imported, ClearReferences::No, RemoveFromPackage::Yes);
    ClosePackage(package);
    ShutdownBaseFramework();
    fs::current_path(previous);
    fs::remove_all(folder);
}
