/*
 * Tests where a texture says its data file lies and which properties the texture classes declare.
 * A path is put together from a folder, which is an override or a default named after the package,
 * and the object's own name. KTexture builds such paths, while its sibling KCubemap gives empty
 * ones. The property tests go through the class description that the engine uses to read and write
 * fields as text. The fixture supplies an open package and deletes what the tests make.
 */
#include "KTexture.h"

#include "KClass.h"
#include "KEngineClasses.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPackage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class KTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitNames();
        RegisterEngineClasses();
        FinishClassRegistry();
        package = new KPackage("pkg");
        package->ready = true;
        PackageMap.Set(package->name, package);
    }

    void TearDown() override
    {
        // Works from its own list, not the package's, because one case makes a texture outside the
        // package that would otherwise be left behind.
        for (KObject* object : made)
            DeleteObject(object, ClearReferences::No, RemoveFromPackage::Yes);
        ClosePackage(package);
        ShutdownNames();
    }

    template <typename T>
    T* Make(const char* name, KPackage* in)
    {
        KObject* object = CreateObject(&T::StaticClass(), name, nullptr, in);
        if (object)
            made.push_back(object);
        // The object was noted before this cast, so it is deleted at the end even if the cast
        // gives null.
        return Cast<T>(object);
    }

    KPackage* package { nullptr };
    std::vector<KObject*> made;
};

TEST_F(KTextureTest, FilePathFollowsPackageFolderOverrideAndOwnName)
{
    struct Case {
        const char* name;
        bool inPackage;
        const char* folder;   // null: no SetFolder
        const char* expected;
    };
    const Case cases[] = {
        { "cursor01", true, nullptr, "Resource\\Texture\\pkg\\cursor01.ztx" },
        // Only the text before the first point is the package's.
        { "sub.tex", true, nullptr, "Resource\\Texture\\pkg\\sub.tex.ztx" },
        { "tex", true, "Art\\Ui", "Art\\Ui\\tex.ztx" },
        { "tex2", true, "", "Resource\\Texture\\pkg\\tex2.ztx" },
        { "loose", false, nullptr, "Resource\\Texture\\none\\loose.ztx" },
    };
    // The two without an override differ in their package: "cursor01" goes to the folder "pkg",
    // "loose" to one called "none".
    for (const Case& c : cases) {
        KTexture* texture = Make<KTexture>(c.name, c.inPackage ? package : nullptr);
        ASSERT_NE(texture, nullptr) << c.name;
        // Null skips the call, while an empty text makes it, so both ways of having no override
        // are tried.
        if (c.folder)
            texture->SetFolder(c.folder);
        EXPECT_STREQ(texture->GetFilePath().Text(), c.expected) << c.name;
    }
}

TEST_F(KTextureTest, EmptyFolderOverrideBringsTheDefaultBack)
{
    KTexture* texture = Make<KTexture>("tex", package);
    texture->SetFolder("Art\\Ui");
    EXPECT_STREQ(texture->GetFolder().Text(), "Art\\Ui");
    texture->SetFolder("");
    EXPECT_STREQ(texture->GetFolder().Text(), "Resource\\Texture\\pkg");
    EXPECT_STREQ(texture->GetFilePath().Text(), "Resource\\Texture\\pkg\\tex.ztx");
}

TEST_F(KTextureTest, PathsLongerThanAFormattedTextAreKeptWhole)
{
    KTexture* texture = Make<KTexture>("tex", package);
    // The finished path has 1500 + 8 = 1508 characters. A buffer of fixed size on the way would
    // cut it, and the comparison would fail.
    const std::string folder(1500, 'a');
    texture->SetFolder(folder.c_str());
    EXPECT_EQ(std::string(texture->GetFilePath().Text()), folder + "\\tex.ztx");
}

TEST_F(KTextureTest, CubemapAndBaseHaveNoFolderOrFile)
{
    KCubemap* cube = Make<KCubemap>("sky", package);
    ASSERT_NE(cube, nullptr);
    EXPECT_TRUE(cube->GetFolder().IsEmpty());
    EXPECT_TRUE(cube->GetFilePath().IsEmpty());
    // Setting a folder is accepted but has no effect on what the cubemap reports.
    cube->SetFolder("Art\\Sky");
    EXPECT_TRUE(cube->GetFolder().IsEmpty());
    EXPECT_TRUE(cube->GetFilePath().IsEmpty());
    // Cubemap and texture are separate branches of KTextureBase, so the cast to one fails and the
    // cast to the base returns the same object.
    EXPECT_EQ(Cast<KTexture>(cube), nullptr);
    EXPECT_EQ(Cast<KTextureBase>(cube), cube);
}

TEST_F(KTextureTest, BaseDeclaresSixPropertiesInOrderAndTheOthersNone)
{
    KClass& base = KTextureBase::StaticClass();
    ASSERT_EQ(base.MemberCount(), 6);
    const char* names[] = { "format", "uClamp", "vClamp", "uSize", "vSize", "mipLevel" };
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_STREQ(base.Member(i)->name.Text(), names[i]);
    // The count covers a class's own members, not inherited ones, hence zero for both derived
    // classes.
    EXPECT_EQ(KTexture::StaticClass().MemberCount(), 0);
    EXPECT_EQ(KCubemap::StaticClass().MemberCount(), 0);
    EXPECT_STREQ(KTexture::StaticClass().package.Text(), "Zenthor");
}

TEST_F(KTextureTest, PropertiesReadAndWriteAsTextThroughTheTexture)
{
    KTexture* texture = Make<KTexture>("tex", package);
    struct Case {
        const char* path;
        const char* text;
        const char* shown;
    };
    // Enumerations go by their names. The text that names no mode leaves vClamp at TC_Wrap, and no
    // error is reported to the caller.
    const Case cases[] = {
        { "format", "TF_DXT5", "TF_DXT5" },
        { "uClamp", "TC_Clamp", "TC_Clamp" },
        { "vClamp", "no such mode", "TC_Wrap" },
        { "uSize", "64", "64" },
        { "mipLevel", "7", "7" },
    };
    for (const Case& c : cases) {
        // The search starts at the texture's own class, which declares nothing itself, so it must
        // reach the members of the base.
        KResolvedProperty found = ResolvePropertyPath(texture, texture->GetClass(), c.path, false);
        ASSERT_TRUE(found.found) << c.path;
        found.property->FromText(c.text, found.address);
        KString shown;
        found.property->ToText(found.address, shown);
        EXPECT_STREQ(shown.Text(), c.shown) << c.path;
    }
    // Reading the fields directly shows that the address found above points into this object and
    // not into a copy.
    EXPECT_EQ(texture->format, TF_DXT5);
    EXPECT_EQ(texture->uSize, 64);
    EXPECT_EQ(texture->mipLevel, 7);
}

} // namespace
