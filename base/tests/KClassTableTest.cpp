/*
 * Checks the fixed list of classes in ClassTable, then compares it with the classes that are
 * really registered. The first tests need only the table: they count entries, follow superName
 * links and look entries up by name. The manifest tests first run CompleteRegistry, because
 * FindClassByName and CheckClassManifest depend on what has been registered. The last test
 * compares hand-made classes with chosen entries to fix the wording of a reported difference.
 */
#include "KClassTable.h"

#include "KClass.h"
#include "KObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

TEST(KClassTable, Lists181ClassesWithUniqueNames)
{
    EXPECT_EQ(ClassTable().size(), 181u);
    std::set<std::string> names;
    // insert reports false in second when the name is already there, so a duplicate is named in
    // the failure.
    for (const KClassTableEntry& entry : ClassTable())
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
}

TEST(KClassTable, CountsClassesPerPackage)
{
    std::map<std::string, int> counts;
    for (const KClassTableEntry& entry : ClassTable())
        ++counts[entry.package];
    // The counts add up to the table size: 76 + 1 + 36 + 20 + 1 + 1 + 46 = 181. Comparing whole
    // maps also rejects a package that is not listed here.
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
    // The empty name differs from the first package, and the zero length keeps that first change
    // from writing a run.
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
    // A run is written when the package changes, so the last one has to be added after the loop.
    runs += std::string(previous) + ":" + std::to_string(length);
    // One D3D9RDev class stands apart from the other 75, so the order cannot be rebuilt by
    // grouping the entries by package.
    EXPECT_EQ(runs, "D3D9RDev:75 Base:1 Zenthor:36 GAME:20 WinClient:1 MSSDev:1 D3D9RDev:1 KUI:46");
    EXPECT_STREQ(ClassTable().front().name, "KEditorState");
    EXPECT_STREQ(ClassTable().back().name, "KWindowOpenFile");
}

TEST(KClassTable, EverySuperIsAnotherEntryAndOnlyKObjectHasNone)
{
    for (const KClassTableEntry& entry : ClassTable()) {
        // Names are unique, so this lets exactly one entry go without a super.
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
        // A chain without a loop has fewer than 181 steps. The limit stops a circular chain, which
        // then fails the name check below because it never reaches KObject.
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
        // Set for a class that brings properties of its own, not for one that merely inherits
        // some.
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
    // Case, trailing blanks and spelling all count, and both an empty and a null name answer null.
    EXPECT_EQ(FindClassTableEntry("kobject"), nullptr);
    EXPECT_EQ(FindClassTableEntry("KTexture "), nullptr);
    // The table spells this name with "Dilog", as the spot checks above show, so the regular
    // spelling must not be found.
    EXPECT_EQ(FindClassTableEntry("KEditSetModelPropsDialogClient"), nullptr);
    EXPECT_EQ(FindClassTableEntry(""), nullptr);
    EXPECT_EQ(FindClassTableEntry(nullptr), nullptr);
}

TEST(KClassTable, CountsClassesWithOwnProperties)
{
    int withOwn = 0;
    // The flag adds as 0 or 1.
    for (const KClassTableEntry& entry : ClassTable())
        withOwn += entry.ownProperties;
    EXPECT_EQ(withOwn, 51);
}

namespace {

// The registry as start-up leaves it for this library's classes.
void CompleteRegistry()
{
    // Registration comes first so that finishing sees these classes. Two tests run this in the
    // same process, so both calls have to bear repetition.
    RegisterBaseClasses();
    FinishClassRegistry();
}

// Whether the table's supers lead from name to base.
bool ListedChildOf(const char* name, const char* base)
{
    // Starts at the class itself, so a listed class counts as a child of its own name. An unlisted
    // name gives null at once and ends as false.
    for (const KClassTableEntry* entry = FindClassTableEntry(name); entry;
         entry = entry->superName ? FindClassTableEntry(entry->superName) : nullptr) {
        if (std::strcmp(entry->name, base) == 0)
            return true;
    }
    return false;
}

} // namespace

TEST(KClassManifest, RegisteredClassesMatchTheTableAndThePendingAreListed)
{
    CompleteRegistry();
    // A class that is registered but differs from its entry is a failure, while a listed class
    // that is not registered yet is only pending and gets printed.
    const KClassManifestCheck check = CheckClassManifest();
    for (const KString& mismatch : check.mismatches)
        ADD_FAILURE() << mismatch.Text();

    std::string pending;
    for (const KClassTableEntry* entry : check.pending)
        pending += std::string(" ") + entry->package + "." + entry->name;
    std::printf("%d of %d classes registered; pending:%s\n", kRegisteredClassCount - check.pending.Count(),
                kRegisteredClassCount, pending.c_str());
    EXPECT_EQ(FindClassTableEntry("KObject") != nullptr && FindClassByName("KObject") != nullptr, true);
    // Guards against a check that passes because nothing at all was registered.
    EXPECT_LT(check.pending.Count(), kRegisteredClassCount);
}

TEST(KClassManifest, IsChildOfFollowsTheTableForRegisteredClasses)
{
    CompleteRegistry();
    std::vector<const KClassTableEntry*> registered;
    for (const KClassTableEntry& entry : ClassTable()) {
        // Pairs with an unregistered class are left out, as there would be no KClass to ask about.
        if (FindClassByName(entry.name))
            registered.push_back(&entry);
    }
    for (const KClassTableEntry* cls : registered) {
        // Runs over all ordered pairs, so it covers both directions and each class against itself.
        for (const KClassTableEntry* base : registered) {
            EXPECT_EQ(KClass::IsChildOf(FindClassByName(cls->name), FindClassByName(base->name)),
                      ListedChildOf(cls->name, base->name))
                << cls->name << " of " << base->name;
        }
    }
    // The table's own answers for the classes named in the issue.
    EXPECT_TRUE(ListedChildOf("KGUITextAreaFrame", "KGUIFrame"));
    EXPECT_TRUE(ListedChildOf("KGUITextAreaFrame", "KGUITTextFrame"));
    EXPECT_FALSE(ListedChildOf("KConsole", "KEngineSystem"));
    EXPECT_TRUE(ListedChildOf("KConsole", "KObject"));
}

TEST(KClassManifest, DescribesAClassThatDiffersFromItsEntry)
{
    // Not a listed name, so the registry's check is not disturbed.
    static KClass stray("GAME", "KStrayWindow", &KObject::StaticClass, int32_t(sizeof(KObject)),
                        [](KStruct&) { }, &ConstructInPlace<KObject>);
    KString difference;
    // A description reads package, then super in brackets, then a star for own properties. The
    // stray class has a declare function and so gets the star, while KWindowUITex is listed
    // without one.
    EXPECT_FALSE(MatchesClassTableEntry(stray, *FindClassTableEntry("KWindowUITex"), difference));
    EXPECT_STREQ(difference.Text(), "KStrayWindow: registered GAME (KObject)*, listed KUI (KWindow)");
    // Package and star agree here, so a different super alone is enough to refuse the match.
    EXPECT_FALSE(MatchesClassTableEntry(stray, *FindClassTableEntry("KGUIClockFrame"), difference));
    EXPECT_STREQ(difference.Text(), "KStrayWindow: registered GAME (KObject)*, listed GAME (KGUIFrame)*");

    static KClass matching("GAME", "KStrayFrame", &KObject::StaticClass, int32_t(sizeof(KObject)), nullptr,
                           &ConstructInPlace<KObject>);
    // Cleared so that the old text cannot pass for a new result: a match must leave the
    // description empty.
    difference = "";
    // The names differ, yet this matches: package, super and own properties are compared, not the
    // name.
    EXPECT_TRUE(MatchesClassTableEntry(matching, *FindClassTableEntry("KGUIFrame"), difference));
    EXPECT_TRUE(difference.IsEmpty());
    // A class without a super is described with "(none)" inside the usual brackets.
    EXPECT_FALSE(MatchesClassTableEntry(KObject::StaticClass(), *FindClassTableEntry("KGUIFrame"), difference));
    EXPECT_STREQ(difference.Text(), "KObject: registered Base ((none)), listed GAME (KObject)");
}
