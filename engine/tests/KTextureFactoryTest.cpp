/*
 * Tests importing image files as textures through the "Texture" factory, called directly or by the
 * "factory" command. An import reads a BMP or DDS from the current folder, replaces an object of
 * the same full name in the package, and writes the pixels to a .ztx data file. The tests follow
 * the three results separately: the object, references held to the one it replaced, and the files
 * on disk. The fixture opens the package and enters a temporary folder, since the paths involved
 * are relative.
 */
#include "KTextureFactory.h"

#include "KClass.h"
#include "KEngineClasses.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KObjectManagerCommands.h"
#include "KPackage.h"
#include "KStruct.h"
#include "KTexture.h"

#include "ImageFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Holds a reference to a texture, as an actor's skin or a client's cursor would.
class TestSkinHolder : public KObject {
    K_CLASS(TestSkinHolder, KObject)
public:
    KTexture* skin { nullptr };
};

namespace {

void DeclareSkinHolder(KStruct& type)
{
    // Makes skin known to the class as a property. The reimport test counts on the reference being
    // found and cleared.
    KMemberList<TestSkinHolder>(type).Add(&TestSkinHolder::skin, "skin");
}

} // namespace

K_IMPLEMENT_CLASS(TestSkinHolder, "Test", DeclareSkinHolder)

namespace {

namespace fs = std::filesystem;
using image_files::Bytes;
using image_files::kBlack;
using image_files::kWhite;

// 2 x 2, white but for the black bottom-left texel (rows stored bottom up).
Bytes SquareBmp()
{
    return image_files::MakeBmp(2, 2, { kBlack, kWhite, kWhite, kWhite });
}

// 3 x 4: decodes, but is no power of two across.
Bytes OddBmp()
{
    return image_files::MakeBmp(3, 4, std::vector<image_files::Rgb>(12, kWhite));
}

// Runs each test in a fresh current folder, with an open in-memory package
// "pkg" and the default texture folder's parents present.
class KTextureFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitNames();
        RegisterEngineClasses();
        // Asking for the class registers it, which has to happen before FinishClassRegistry closes
        // the set.
        TestSkinHolder::StaticClass();
        FinishClassRegistry();
        package = new KPackage("pkg");
        package->ready = true;
        // The command test names its package as text, so "pkg" must be found in this map.
        PackageMap.Set(package->name, package);

        // The package's own folder below this one is left out on purpose, as the import has to
        // make it.
        fs::create_directories(folder.Path("Resource/Texture"));
        previous = fs::current_path();
        fs::current_path(folder.Path());
    }

    void TearDown() override
    {
        // Leaves the temporary folder first, because it is removed when the fixture is destroyed.
        fs::current_path(previous);
        // The objects are gathered in a separate array, since deleting with RemoveFromPackage::Yes
        // changes the package's own list during the loop.
        KArray<KObject*> objects;
        package->GetObjects(objects);
        for (KObject* object : objects)
            DeleteObject(object, ClearReferences::No, RemoveFromPackage::Yes);
        ClosePackage(package);
        ShutdownNames();
    }

    void PlaceImage(const Bytes& image, const std::string& at)
    {
        folder.Write(at, std::string(image.begin(), image.end()));
    }

    // Every file below the current folder, source images aside.
    static std::vector<std::string> DataFiles()
    {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(fs::current_path())) {
            if (entry.is_regular_file() && entry.path().extension() != ".bmp" && entry.path().extension() != ".dds")
                files.push_back(fs::relative(entry.path()).generic_string());
        }
        return files;
    }

    KTexture* Import(const char* name, const char* argument, KPackage* into)
    {
        return Cast<KTexture>(RunFactory("Texture", name, nullptr, into, argument));
    }

    KPackage* package { nullptr };
    TempFolder folder;
    fs::path previous;
};

TEST_F(KTextureFactoryTest, ImportsABmpIntoTheDefaultFolder)
{
    PlaceImage(SquareBmp(), "icon.bmp");
    KTexture* texture = Import("icon", "icon.bmp", package);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->name.Text(), "pkg.icon");
    EXPECT_EQ(texture->package, package);
    EXPECT_EQ(texture->format, TF_RGBA8);
    EXPECT_EQ(texture->uSize, 2);
    EXPECT_EQ(texture->vSize, 2);
    EXPECT_EQ(texture->mipLevel, 1);
    EXPECT_EQ(texture->uClamp, TC_Wrap);

    // Top row first: white opaque; the bottom-left texel black and clear.
    const std::string expected("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
                               "\x00\x00\x00\x00\xFF\xFF\xFF\xFF",
                               16);
    // Four bytes per texel make 16 bytes. The length is passed explicitly because the text holds
    // zero bytes and would otherwise end at the first one. The file's bottom row comes last here,
    // so its rows were turned over.
    EXPECT_EQ(folder.Read("Resource/Texture/pkg/icon.ztx"), expected);
}

TEST_F(KTextureFactoryTest, ImportsADdsWithItsFormatAndMipLevels)
{
    // DXT1 takes 8 bytes per 4 x 4 block, and at least one block per level. The seven levels from
    // 64 down to 1 need 2048 + 512 + 128 + 32 + 8 + 8 + 8 = 2744 bytes. They follow a header of
    // 128 bytes, which the data file must not contain.
    const Bytes dds = image_files::MakeDds("DXT1", 64, 64, 7, 2744);
    PlaceImage(dds, "sky.dds");
    KTexture* texture = Import("sky", "sky.dds", package);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, TF_DXT1);
    EXPECT_EQ(texture->uSize, 64);
    EXPECT_EQ(texture->vSize, 64);
    EXPECT_EQ(texture->mipLevel, 7);
    // The compressed levels exactly as the file holds them, nothing more.
    EXPECT_EQ(folder.Read("Resource/Texture/pkg/sky.ztx"), std::string(dds.begin() + 128, dds.end()));
}

TEST_F(KTextureFactoryTest, KeepFolderSwitchPlacesTheDataFile)
{
    struct Case {
        const char* argument;
        const char* dataFile;
    };
    // The word after the path is a switch: "true" in any letter case keeps the data file beside
    // the source image, while "yes", "false" or nothing selects the default folder.
    const Case cases[] = {
        { "Art\\Ui\\icon.bmp true", "Art/Ui/icon.ztx" },
        { "Art\\Ui\\icon.bmp TrUe", "Art/Ui/icon.ztx" },
        { "Art\\Ui\\icon.bmp false", "Resource/Texture/pkg/icon.ztx" },
        { "Art\\Ui\\icon.bmp", "Resource/Texture/pkg/icon.ztx" },
        { "Art\\Ui\\icon.bmp yes", "Resource/Texture/pkg/icon.ztx" },
        // No backslash, no source folder: the default folder stays.
        { "icon.bmp true", "Resource/Texture/pkg/icon.ztx" },
    };
    PlaceImage(SquareBmp(), "Art/Ui/icon.bmp");
    PlaceImage(SquareBmp(), "icon.bmp");
    for (const Case& c : cases) {
        // Clears what the previous row wrote, so the listing below can hold just this row's file.
        fs::remove("Art/Ui/icon.ztx");
        fs::remove_all("Resource/Texture/pkg");
        ASSERT_NE(Import("icon", c.argument, package), nullptr) << c.argument;
        EXPECT_EQ(DataFiles(), std::vector<std::string> { c.dataFile }) << c.argument;
    }
}

TEST_F(KTextureFactoryTest, RefusedImagesChangeNothing)
{
    auto* holder = Cast<TestSkinHolder>(CreateObject(&TestSkinHolder::StaticClass(), "holder", nullptr, package));
    // An object already sits under the name to be imported, with a holder pointing at it, so a
    // deletion made too early would show in both.
    KTexture* old = Cast<KTexture>(CreateObject(&KTexture::StaticClass(), "icon", nullptr, package));
    ASSERT_NE(old, nullptr);
    holder->skin = old;
    PlaceImage(OddBmp(), "odd.bmp");
    // The refusals cover a width of 3, which is no power of two, with and without the folder
    // switch, then a file that does not exist and a path that is empty or blank.
    const char* arguments[] = { "odd.bmp", "odd.bmp true", "missing.bmp", "", "   " };
    for (const char* argument : arguments) {
        const int32_t objects = ObjectMap.Count();
        EXPECT_EQ(Import("icon", argument, package), nullptr) << argument;
        EXPECT_EQ(ObjectMap.Count(), objects) << argument;
        // The image must be accepted before the old object is deleted; in the other order a failed
        // import would destroy a good texture and clear the holder's reference.
        EXPECT_EQ(FindObjectByPath("pkg.icon"), old) << argument;
        EXPECT_EQ(holder->skin, old) << argument;
    }
    EXPECT_TRUE(DataFiles().empty());
}

TEST_F(KTextureFactoryTest, TheCommandWithPackageNoneImportsNothing)
{
    PlaceImage(SquareBmp(), "icon.bmp");
    const int32_t objects = ObjectMap.Count();
    // The command counts as handled even though nothing is imported, so the checks look at the
    // objects and files instead of its result. The direct call below passes a null package for the
    // same outcome.
    EXPECT_TRUE(ObjectManagerCommand("factory icon Texture none icon.bmp"));
    EXPECT_EQ(RunFactory("Texture", "icon", nullptr, nullptr, "icon.bmp"), nullptr);
    EXPECT_EQ(ObjectMap.Count(), objects);
    EXPECT_EQ(FindObjectByPath("none.icon"), nullptr);
    EXPECT_TRUE(DataFiles().empty());

    // The same image with a real package does import, so it was the package that stopped the calls
    // above. The path has no backslash, so TRUE does not move the data file.
    EXPECT_TRUE(ObjectManagerCommand("factory icon Texture pkg icon.bmp TRUE"));
    EXPECT_NE(Cast<KTexture>(FindObjectByPath("pkg.icon")), nullptr);
    EXPECT_EQ(DataFiles(), std::vector<std::string> { "Resource/Texture/pkg/icon.ztx" });
}

TEST_F(KTextureFactoryTest, ReimportReplacesTheTextureAndClearsReferences)
{
    PlaceImage(SquareBmp(), "icon.bmp");
    KTexture* first = Import("icon", "icon.bmp", package);
    ASSERT_NE(first, nullptr);
    auto* holder = Cast<TestSkinHolder>(CreateObject(&TestSkinHolder::StaticClass(), "holder", nullptr, package));
    holder->skin = first;

    KTexture* second = Import("icon", "icon.bmp", package);
    ASSERT_NE(second, nullptr);
    // The reference is cleared and not passed on to the new texture. A holder has to be given the
    // replacement by its owner.
    EXPECT_EQ(holder->skin, nullptr);
    EXPECT_EQ(FindObjectByPath("pkg.icon"), second);
    // Old and new share one name, so removing the old object must not take the new entry out of
    // the package with it.
    EXPECT_TRUE(package->HasObject("pkg.icon"));
}

TEST_F(KTextureFactoryTest, ReplacesAnObjectOfAnyClassButOnlyOfTheWholeName)
{
    // Not a texture, yet it gives way too: the name decides, not the class. The pointer must not
    // be used after the import.
    KObject* other = CreateObject(&TestSkinHolder::StaticClass(), "icon", nullptr, package);
    KObject* firstWord = CreateObject(&TestSkinHolder::StaticClass(), "my", nullptr, package);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(firstWord, nullptr);
    PlaceImage(SquareBmp(), "icon.bmp");

    KTexture* texture = Import("icon", "icon.bmp", package);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(FindObjectByPath("pkg.icon"), texture);

    // "pkg.my icon" is not "pkg.my".
    KTexture* blank = Import("my icon", "icon.bmp", package);
    ASSERT_NE(blank, nullptr);
    // A lookup that stopped at the blank would have found and deleted this object.
    EXPECT_EQ(FindObjectByPath("pkg.my"), firstWord);
    EXPECT_EQ(FindObjectByPath("pkg.my icon"), blank);
}

TEST_F(KTextureFactoryTest, UnwritableDataFileStillGivesTheTexture)
{
    // With the parents gone, the package folder cannot be created and the write has to fail.
    fs::remove_all("Resource");   // only the last folder level is ever made
    PlaceImage(SquareBmp(), "icon.bmp");
    KTexture* texture = Import("icon", "icon.bmp", package);
    // The texture lives in memory and does not depend on the data file, so the import still
    // succeeds and keeps its size.
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->uSize, 2);
    EXPECT_TRUE(DataFiles().empty());
}

} // namespace
