#include "KClassTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

TEST(KClassTable, Lists181ClassesWithUniqueNames)
{
    EXPECT_EQ(ClassTable().size(), 181u);
    std::set<std::string> names;
    for (const KClassTableEntry& entry : ClassTable())
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
}

TEST(KClassTable, CountsClassesPerPackage)
{
    std::map<std::string, int> counts;
    for (const KClassTableEntry& entry : ClassTable())
        ++counts[entry.package];
    const std::map<std::string, int> expected = {
        { "D3D9RDev", 76 }, { "Base", 1 }, { "Zenthor", 36 }, { "GAME", 20 },
        { "WinClient", 1 }, { "MSSDev", 1 }, { "KUI", 46 },
    };
    EXPECT_EQ(counts, expected);
}

TEST(KClassTable, PackagesFollowInRegistrationOrder)
{
    // Runs of one package with their lengths, as they follow one another.
    std::string runs;
    const char* previous = "";
    int length = 0;
    for (const KClassTableEntry& entry : ClassTable()) {
        if (std::strcmp(entry.package, previous) != 0) {
            if (length)
                runs += std::string(previous) + ":" + std::to_string(length) + " ";
            previous = entry.package;
            length = 0;
        }
        ++length;
    }
    runs += std::string(previous) + ":" + std::to_string(length);
    EXPECT_EQ(runs, "D3D9RDev:75 Base:1 Zenthor:36 GAME:20 WinClient:1 MSSDev:1 D3D9RDev:1 KUI:46");
    EXPECT_STREQ(ClassTable().front().name, "KEditorState");
    EXPECT_STREQ(ClassTable().back().name, "KWindowOpenFile");
}

TEST(KClassTable, EverySuperIsAnotherEntryAndOnlyKObjectHasNone)
{
    for (const KClassTableEntry& entry : ClassTable()) {
        if (!entry.superName) {
            EXPECT_STREQ(entry.name, "KObject");
            continue;
        }
        EXPECT_STRNE(entry.superName, entry.name);
        EXPECT_NE(FindClassTableEntry(entry.superName), nullptr) << entry.name;
    }
}

TEST(KClassTable, EveryChainEndsAtKObject)
{
    for (const KClassTableEntry& entry : ClassTable()) {
        const KClassTableEntry* walk = &entry;
        int steps = 0;
        while (walk->superName && steps < 181) {
            walk = FindClassTableEntry(walk->superName);
            ASSERT_NE(walk, nullptr);
            ++steps;
        }
        EXPECT_STREQ(walk->name, "KObject") << entry.name;
    }
}

TEST(KClassTable, SpotChecks)
{
    struct Case {
        const char* name;
        const char* package;
        const char* superName;
        bool ownProperties;
    };
    const Case cases[] = {
        { "Texture", "D3D9RDev", "KWindowTexture", false },
        { "ColorTexture", "D3D9RDev", "KWindowTexture", false },
        { "PictureListBox", "D3D9RDev", "KWindowListBox", false },
        { "TextureListDialogClient", "D3D9RDev", "KWindowDialogClientWindow", false },
        { "TextureListFrameWindow", "D3D9RDev", "KWindowFramedWindow", false },
        { "KEditSetModelPropsDilogClient", "D3D9RDev", "KWindowDialogClientWindow", false },
        { "KEditorController", "D3D9RDev", "KController", true },
        { "KEditorActorLocationState", "D3D9RDev", "KEditorState", true },
        { "KObject", "Base", nullptr, false },
        { "KTexture", "Zenthor", "KTextureBase", false },
        { "KTextureBase", "Zenthor", "KObject", true },
        { "KConsole", "Zenthor", "KInteraction", true },
        { "KSkelMesh", "Zenthor", "KMesh", true },
        { "KGameEngine", "GAME", "KController", true },
        { "KGUITextAreaFrame", "GAME", "KGUIChatEditBoxFrame", false },
        { "KWinClient", "WinClient", "KClient", true },
        { "KMSSAudioDevice", "MSSDev", "KAudioDevice", true },
        { "KD3DRenderDevice", "D3D9RDev", "KRenderDevice", true },
        { "KWindow", "KUI", "KInteraction", true },
        { "KWindowPalletteTex", "KUI", "KWindowDialogControl", true },
    };
    for (const Case& c : cases) {
        const KClassTableEntry* entry = FindClassTableEntry(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_STREQ(entry->package, c.package) << c.name;
        if (c.superName)
            EXPECT_STREQ(entry->superName, c.superName) << c.name;
        else
            EXPECT_EQ(entry->superName, nullptr) << c.name;
        EXPECT_EQ(entry->ownProperties, c.ownProperties) << c.name;
    }
}

TEST(KClassTable, FindsNamesExactlyOnly)
{
    EXPECT_EQ(FindClassTableEntry("kobject"), nullptr);
    EXPECT_EQ(FindClassTableEntry("KTexture "), nullptr);
    EXPECT_EQ(FindClassTableEntry("KEditSetModelPropsDialogClient"), nullptr);
    EXPECT_EQ(FindClassTableEntry(""), nullptr);
    EXPECT_EQ(FindClassTableEntry(nullptr), nullptr);
}

TEST(KClassTable, CountsClassesWithOwnProperties)
{
    int withOwn = 0;
    for (const KClassTableEntry& entry : ClassTable())
        withOwn += entry.ownProperties;
    EXPECT_EQ(withOwn, 51);
}
