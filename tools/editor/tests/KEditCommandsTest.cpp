// The command builders, material names and the combo lists of a package's
// objects and of package names.
#include "EditUITesting.h"

#include "KEditCommands.h"
#include "KFactory.h"
#include "KTexture.h"

namespace {

// Stands for the importer of one class word.
class TNamedFactory : public KFactory {
public:
    // Keeps the pointer, not a copy, so the text must outlive the factory; the tests pass
    // literals.
    explicit TNamedFactory(const char* word)
        : word(word)
    {
    }
    const char* GetClassName() const override { return word; }
    // Makes nothing: the journal holds the factory commands back, so the tests need only the class
    // word.
    KObject* Import(const char*, KObject*, KPackage*, const char*) override { return nullptr; }
    const char* word;
};

// Borrows the actor combo of the naming dialog as a real control for the list functions to fill.
class EditCommandsTest : public EditUIRootTest {
protected:
    void SetUp() override
    {
        // Must come first: it starts the editor and sets root, which the next line uses.
        EditUIRootTest::SetUp();
        auto* naming = root->Client<KEditNamingActorDialogClient>(EF_NamingActor);
        ASSERT_NE(naming, nullptr);
        combo = naming->actorCombo;
        ASSERT_NE(combo, nullptr);
    }

    // The combo's texts in list order. An empty string is the blank entry that stands for no
    // choice.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> entries;
        for (int32_t i = 0; i < combo->list->ItemCount(); ++i)
            entries.emplace_back(combo->GetItemText(i).Text());
        return entries;
    }

    KWindowComboControl* combo { nullptr };
};

// The journal holds back all of these commands, so the names in them need not exist.
TEST_F(EditCommandsTest, BuildersJoinTheirWordsWithSingleBlanks)
{
    RunDeleteCommand("pkg.tex");
    RunDeleteObjectCommand("pkg", "tex");
    RunNewCommand("mat", "KPhongShader", "mtl");
    RunSaveCommand("");
    // An empty target sends nothing, which is why nine calls give eight expected commands.
    RunSetGeomCommand("sm.rock", "");
    RunSetGeomCommand("sm.rock", "lvl.a");
    RunSetCommand("lvl.a", "scale", "2");
    RunSetSkinCommand("lvl.a", "mtl.m", 2);
    // The file is the second argument here but goes last in the command, after the package.
    RunImportTextureCommand("grass", "c:\\grass.dds", "tex");
    const std::vector<std::string> expected = {
        "delete pkg.tex", "delete pkg.tex", "new mat KPhongShader mtl", "save ", "set lvl.a geom sm.rock",
        "set lvl.a scale 2", "set lvl.a skins[2] mtl.m", "factory grass Texture tex c:\\grass.dds",
    };
    EXPECT_EQ(journal.Take(), expected);
}

// Works on real package files, so it needs the fixture that deletes them at the end.
class NewPackageCommandTest : public EditPackageFilesTest {
};

TEST_F(NewPackageCommandTest, SavesAndAnswersOnlyWhatTheEngineMade)
{
    // The engine has to receive "newPkg" and "save", or no package would come into being.
    journal.passOn = true;
    const std::string fresh = FreshPackageName("fresh");
    EXPECT_TRUE(RunNewPackageCommand(fresh.c_str()));
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "newPkg " + fresh, "save " + fresh }));
    EXPECT_NE(FindPackageByName(fresh.c_str()), nullptr);
    // A size above zero shows that the save really wrote the file.
    EXPECT_GT(std::filesystem::file_size(std::filesystem::path(GetModuleDir()) / "Packages" / fresh), 0u);

    // Open already: nothing is made, so nothing is saved.
    EXPECT_FALSE(RunNewPackageCommand(fresh.c_str()));
    // Only "newPkg" is recorded: the save depends on a package having been made, not on the
    // command having been sent.
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "newPkg " + fresh }));
    // A command nobody passes on makes nothing either.
    journal.passOn = false;
    const std::string kept = FreshPackageName("kept");
    EXPECT_FALSE(RunNewPackageCommand(kept.c_str()));
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "newPkg " + kept }));
    EXPECT_EQ(FindPackageByName(kept.c_str()), nullptr);
}

// Covers three cases: no such object, an object without an importer for its word, and an object
// with one. Only the last sends a delete before the import. The two switches add "-s" and "-o" in
// that order.
TEST_F(EditCommandsTest, ModelImportsReplaceAnExistingObjectAndAddTheirFlags)
{
    RunImportModelCommand("hero", "SkelMesh", true, false, "hero.smd", "lvl");
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "factory hero SkelMesh lvl hero.smd -s" }));

    // Gives the import an object of the same name to replace. The journal keeps the delete from
    // the engine, so the object lasts for both imports below.
    Make<TBoxMesh>("rock", &levelPackage);
    RunImportModelCommand("rock", "StaticMesh", true, true, "rock.obj", "lvl");
    // No importer for the word: nothing is deleted first.
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "factory rock StaticMesh lvl rock.obj -s -o" }));
    // Merely having this object alive lets the command find an importer for "StaticMesh".
    TNamedFactory importer("StaticMesh");
    RunImportModelCommand("rock", "StaticMesh", false, true, "rock.obj", "lvl");
    EXPECT_EQ(journal.Take(),
              (std::vector<std::string> { "delete lvl.rock", "factory rock StaticMesh lvl rock.obj -o" }));
}

// A name is the package, a dot, the model, the skin and a letter for the type: "tree", "skin00"
// and "Fur" in "mtl_wood" give "mtl_wood.tree_skin00_F".
TEST_F(EditCommandsTest, MaterialNamesTakeTheSuffixOfTheirType)
{
    EXPECT_STREQ(MakeMaterialName("tree", "skin00", "Fur", "mtl_wood").Text(), "mtl_wood.tree_skin00_F");
    EXPECT_STREQ(MakeMaterialName("tree", "skin00", "Anisotropic", "m").Text(), "m.tree_skin00_A");
    // A type without a suffix leaves just the package and the dot.
    EXPECT_STREQ(MakeMaterialName("tree", "skin00", "Glass", "m").Text(), "m.");

    // Answers the name without its package, while the package goes into the command as a separate
    // word.
    EXPECT_STREQ(CreateMaterialObject("tree", "skin00", "Subsurface", "lvl").Text(), "tree_skin00_S");
    EXPECT_EQ(journal.Take(), (std::vector<std::string> { "new tree_skin00_S KSubShader lvl" }));
    // The name is taken already, so it is answered as it stands and no command is sent; the empty
    // journal at the end checks this together with the unknown type.
    Make<TBoxMesh>("tree_skin00_P", &levelPackage);
    EXPECT_STREQ(CreateMaterialObject("tree", "skin00", "Phong", "lvl").Text(), "tree_skin00_P");
    EXPECT_TRUE(CreateMaterialObject("tree", "skin00", "Glass", "lvl").IsEmpty());
    EXPECT_TRUE(journal.Take().empty());
}

// The number selects the kind of object: 2 finds the actor, 3 finds nothing in this package. No
// match, an empty package name and an unknown package all leave one blank entry rather than an
// empty list.
TEST_F(EditCommandsTest, ObjectListsOfferNoneWhereNothingFits)
{
    Actor("rock", {});
    FillObjectList(combo, "lvl", 2);
    EXPECT_EQ(Entries(), (std::vector<std::string> { "lvl.rock" }));
    FillObjectList(combo, "lvl", 3);
    EXPECT_EQ(Entries(), (std::vector<std::string> { "" }));
    FillObjectList(combo, "", 2);
    EXPECT_EQ(Entries(), (std::vector<std::string> { "" }));
    FillObjectList(combo, "nowhere", 2);
    EXPECT_EQ(Entries(), (std::vector<std::string> { "" }));
}

TEST_F(EditCommandsTest, TextureListsStartWithNoneWhenAnotherObjectComesFirst)
{
    KPackage textures("texpkg");
    textures.ready = true;
    ASSERT_NE(CreateObject(&KTexture::StaticClass(), "grass", nullptr, &textures), nullptr);
    PackageMap.Set(textures.name, &textures);
    // A geometry first in package order, before the texture.
    KObject* geometry = nullptr;
    // The place of an object in the package is not simply its order of creation, so up to 64 names
    // are tried until one lands in front of the texture. Failed tries are deleted, which leaves
    // just the texture and one geometry.
    for (int32_t i = 0; i < 64 && !geometry; ++i) {
        KObject* made = CreateObject(&TBoxMesh::StaticClass(), FormatScratch("geo%d", i), nullptr, &textures);
        KArray<KObject*> objects;
        textures.GetObjects(objects);
        if (objects[0] == made)
            geometry = made;
        else
            DeleteObject(made, ClearReferences::No, RemoveFromPackage::Yes);
    }
    KArray<KObject*> objects;
    textures.GetObjects(objects);
    // Without a geometry in front, the list would not be tested in the case this test is about.
    ASSERT_NE(geometry, nullptr);
    FillObjectList(combo, "texpkg", 0);
    // The geometry itself is not listed; the blank entry comes before the texture.
    EXPECT_EQ(Entries(), (std::vector<std::string> { "", "texpkg.grass" }));
    // The package is a local variable, so it must leave the map before the test returns. Its
    // objects were not created through Make and are deleted here by hand.
    PackageMap.Remove(textures.name);
    textures.GetObjects(objects);
    for (KObject* object : objects)
        DeleteObject(object, ClearReferences::No, RemoveFromPackage::Yes);
}

// The filter text may stand anywhere in a name, as "old_tex_rock.pkg" shows, and matches keep the
// order of the input.
TEST_F(EditCommandsTest, PackageNamesAreFilteredByTheirText)
{
    KArray<KString> names;
    for (const char* name : { "tex_grass.pkg", "models.pkg", "old_tex_rock.pkg", "sounds" })
        names.Push(name);
    FillMatchingNames(combo, "tex_", names);
    EXPECT_EQ(Entries(), (std::vector<std::string> { "tex_grass.pkg", "old_tex_rock.pkg" }));
    FillMatchingNames(combo, "none_such", names);
    EXPECT_EQ(Entries(), (std::vector<std::string> { "" }));
    // An empty filter matches nothing instead of everything, and the same holds for
    // FillPackageList below.
    FillMatchingNames(combo, "", names);
    EXPECT_EQ(Entries(), (std::vector<std::string> { "" }));
    FillPackageList(combo, "");
    EXPECT_EQ(Entries(), (std::vector<std::string> { "" }));
}

TEST_F(EditCommandsTest, TheComboEditTextIsReadAndWritten)
{
    SetChildEditText(combo, "lvl.rock");
    EXPECT_STREQ(GetChildEditText(combo).Text(), "lvl.rock");
    // A null control reads as empty text, so a caller need not check for the child first.
    EXPECT_TRUE(GetChildEditText(nullptr).IsEmpty());
}

} // namespace
