/*
 * Checks the text form of objects in both directions, along with two level reports built from the
 * same lists. ExportObjectsText writes one block per list entry, with the class, a name and the
 * values that differ from the class defaults, and ImportObjectsText parses such blocks and creates
 * the objects in a package. Imported objects are then looked up in the global ObjectMap by full
 * name, "none." standing in front when no package was given. The list ties both ways together: its
 * entry names decide how references are written, and after an import it holds the objects made.
 * The last two tests run ListLevelGeometry and ListLevelCleanup and read back the report files.
 */
#include "KObjectText.h"

#include "ObjectTextTestTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Helpers shared by the tests below. Export and Fill work on lists, while Find reads ObjectMap
// directly and so sees an object only if it exists at that moment.
class KObjectTextTest : public ObjectTextFixture {
protected:
    static std::string Export(const ObjectTextList& list)
    {
        KString text;
        // A failed export is recorded without ending the helper, so the caller still compares
        // whatever text was produced.
        EXPECT_TRUE(ExportObjectsText(list, text));
        return text.Text();
    }

    static void Fill(ObjectTextList& list, std::initializer_list<ObjectTextEntry> entries)
    {
        for (const ObjectTextEntry& entry : entries)
            list.entries.Push(entry);
    }
    // The list lives only for this call, so a test that needs it afterwards, or needs the objects
    // of an import, has to build its own.
    static std::string Export(std::initializer_list<ObjectTextEntry> entries)
    {
        ObjectTextList list;
        Fill(list, entries);
        return Export(list);
    }

    // The cast is unchecked: T must be the class the name really holds. A missing name gives null,
    // which the tests use to prove that an object was not created.
    template <typename T = TextActor>
    static T* Find(const char* fullName)
    {
        return static_cast<T*>(ObjectMap.FindValue(fullName));
    }
};

} // namespace

TEST_F(KObjectTextTest, AllDefaultObjectWritesHeaderBracesAndEmptyLine)
{
    TextActor* plain = Make("plain");
    plain->scratch = 9;   // not stored
    // An entry with an empty name is written under the object's own local name, here "plain".
    // Since no stored value differs from its default, nothing stands between the braces.
    EXPECT_EQ(Export({ { "", plain } }), "TextActor plain\r\n{\r\n}\r\n\r\n");
    EXPECT_EQ(Export(ObjectTextList()), "");
}

TEST_F(KObjectTextTest, WritesChangedValuesByPathInDeclarationOrder)
{
    // The class default is changed before the object is made, so the door starts with 3. That
    // value then equals its default, which is why no count line appears in the first export.
    Default<int32_t>(TextDoor::StaticClass(), "count") = 3;
    TextDoor* door = Make<TextDoor>("door");
    EXPECT_EQ(door->count, 3);
    door->label = "hi there";
    door->camLocation.y = 2;
    door->list.Push(0);
    door->list.Push(7);
    door->open = true;
    // Lines follow the declarations and not the order of assignment: label was set first, yet open
    // comes first. An array that differs gets its count and then its elements, including list[0],
    // which is 0.
    EXPECT_EQ(Export({ { "renamed", door } }),
              "TextDoor renamed\r\n{\r\n"
              "\topen=true\r\n"
              "\tlabel=hi there\r\n"
              "\tcamLocation.y=2.000000\r\n"
              "\tlist=2\r\n"
              "\tlist[0]=0\r\n"
              "\tlist[1]=7\r\n"
              "}\r\n\r\n");

    // Zero is now the changed value, as the default is 3, so count=0 is written. The label, the
    // coordinate and open return to their defaults and their lines vanish.
    door->count = 0;
    door->label.Clear();
    door->camLocation.y = 0;
    door->open = false;
    door->list[1] = 0;   // same count, elements beyond the default's still written
    EXPECT_EQ(Export({ { "", door } }),
              "TextDoor door\r\n{\r\n\tcount=0\r\n\tlist=2\r\n\tlist[0]=0\r\n\tlist[1]=0\r\n}\r\n\r\n");
}

TEST_F(KObjectTextTest, ReferencesToNamedEntriesUseTheirNames)
{
    TextActor* first = Make("p");
    TextActor* second = Make("q");
    TextActor* outside = Make("r");
    first->link = second;
    second->link = outside;
    outside->link = first;
    // r is listed without a name, so a reference to it keeps the full name.
    EXPECT_EQ(Export({ { "b", first }, { "c", second }, { "", outside } }),
              "TextActor b\r\n{\r\n\tlink=c\r\n}\r\n\r\n"
              "TextActor c\r\n{\r\n\tlink=none.r\r\n}\r\n\r\n"
              "TextActor r\r\n{\r\n\tlink=b\r\n}\r\n\r\n");
}

TEST_F(KObjectTextTest, UniqueNamesImportRelinksAndNeverRepeatsANameGiven)
{
    TextActor* first = Make("p");
    TextActor* second = Make("q");
    first->link = second;
    first->count = 4;
    ObjectTextList source;
    Fill(source, { { "b", first }, { "c", second } });
    KString text;
    ExportObjectsText(source, text);

    KPackage* target = MemoryPackage("dst");
    ObjectTextList list;
    // With UniqueNames::Yes the number is added even though dst holds no "b" yet: the first free
    // name is b_0, not b.
    ASSERT_TRUE(ImportObjectsText(list, text.Text(), target, UniqueNames::Yes));
    TextActor* b0 = Find("dst.b_0");
    TextActor* c0 = Find("dst.c_0");
    ASSERT_NE(b0, nullptr);
    ASSERT_NE(c0, nullptr);
    // The text says link=c, but the object made from that block is called c_0. References are
    // therefore matched by block name and not by the final object name.
    EXPECT_EQ(b0->link, c0);
    EXPECT_EQ(b0->count, 4);
    EXPECT_EQ(b0->package, target);
    EXPECT_TRUE(target->HasObject("dst.c_0"));
    ASSERT_EQ(list.entries.Count(), 2);
    // The entry keeps the name from the text, while its object carries the numbered one.
    EXPECT_STREQ(list.entries[0].name.Text(), "b");
    EXPECT_EQ(list.entries[0].object, b0);
    EXPECT_EQ(list.entries[1].object, c0);

    ASSERT_TRUE(ImportObjectsText(list, text.Text(), target, UniqueNames::Yes));
    ASSERT_NE(Find("dst.b_1"), nullptr);
    // The second import links its own pair: b_1 points to c_1, and not to the c_0 left by the
    // first import of the same text.
    EXPECT_EQ(Find("dst.b_1")->link, Find("dst.c_1"));

    // A name once handed out stays taken, even after its object is gone and
    // in another package; names held only by an index are skipped too.
    DeleteObject(Find("dst.b_0"), ClearReferences::Yes, RemoveFromPackage::Yes);
    KPackage* other = MemoryPackage("other");
    other->index.Set(KString("other.b_2"), PackageIndexEntry {});
    ASSERT_TRUE(ImportObjectsText(list, "TextActor b { }", other, UniqueNames::Yes));
    // Numbers 0 and 1 were handed out in dst and 2 is held by the index entry set above, so 3 is
    // the first one left.
    EXPECT_NE(Find("other.b_3"), nullptr);
    EXPECT_EQ(Find("other.b_0"), nullptr);
}

// Texts and lists grow geometrically: built a line or a pair at a time with
// the engine's small growth steps, a long export or import copied what it had
// built again at almost every step and ran for minutes under the sanitizers.
TEST_F(KObjectTextTest, LongTextsExportAndImportWhole)
{
    constexpr int32_t kElements = 10000;
    constexpr int32_t kObjects = 200;
    ObjectTextList source;
    TextActor* big = Make("big");
    big->list.Reserve(kElements);
    // Values start at 1, so element 0 holds 1 and element 9999 holds 10000. The two searches below
    // rely on these pairs to prove that both ends of the array were written.
    for (int32_t i = 0; i < kElements; ++i)
        big->list.Push(i + 1);
    source.entries.Push(ObjectTextEntry { "", big });
    for (int32_t i = 0; i < kObjects; ++i) {
        TextActor* small = Make(("small" + std::to_string(i)).c_str());
        small->count = i + 1;
        source.entries.Push(ObjectTextEntry { "", small });
    }
    KString text;
    ExportObjectsText(source, text);
    std::string exported = text.Text();
    EXPECT_NE(exported.find("\tlist=10000\r\n\tlist[0]=1\r\n"), std::string::npos);
    EXPECT_NE(exported.find("\tlist[9999]=10000\r\n}\r\n\r\nTextActor small0\r\n"), std::string::npos);

    KPackage* target = MemoryPackage("dst");
    ObjectTextList list;
    ASSERT_TRUE(ImportObjectsText(list, text.Text(), target, UniqueNames::Yes));
    ASSERT_EQ(list.entries.Count(), kObjects + 1);
    TextActor* copy = Find("dst.big_0");
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->list.Count(), kElements);
    EXPECT_EQ(copy->list[kElements - 1], kElements);
    ASSERT_NE(Find("dst.small199_0"), nullptr);
    // small199 was the last of the 200 made and got count 199 + 1, which equals kObjects.
    EXPECT_EQ(Find("dst.small199_0")->count, kObjects);

    // The copy written under the first name gives the same block.
    ObjectTextList again;
    // The copy is really called big_0. Without the entry name "big" its first line would differ
    // from the original block, even with equal values.
    again.entries.Push(ObjectTextEntry { "big", copy });
    KString second;
    ExportObjectsText(again, second);
    // The original block is cut out as the text in front of the first small object, so the
    // comparison covers all 10000 elements and the closing lines.
    EXPECT_EQ(std::string(second.Text()), exported.substr(0, exported.find("TextActor small0")));
}

TEST_F(KObjectTextTest, ImportOverAnExistingObjectReplacesItAndClearsReferencesToIt)
{
    KPackage* target = MemoryPackage("dst");
    TextActor* old = Make("x", target);
    old->count = 1;
    TextActor* holder = Make("holder");
    holder->link = old;

    ObjectTextList list;
    ASSERT_TRUE(ImportObjectsText(list, "TextActor x\r\n{\r\n\tcount=4\r\n}\r\n", target, UniqueNames::No));
    // The import has deleted the object that old points to, so old must not be read from here on.
    // The new object is fetched by name.
    TextActor* fresh = Find("dst.x");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->count, 4);
    // The reference is cleared and not moved over to the new object of the same name.
    EXPECT_EQ(holder->link, nullptr);
    EXPECT_TRUE(target->HasObject("dst.x"));

    // An entry only in the index gives way as well.
    target->index.Set(KString("dst.y"), PackageIndexEntry {});
    ASSERT_TRUE(ImportObjectsText(list, "TextActor y { }", target, UniqueNames::No));
    EXPECT_NE(Find("dst.y"), nullptr);
}

TEST_F(KObjectTextTest, ImportReadsFreelyAndSetsWhatResolves)
{
    TextActor* outside = Make("r");
    ObjectTextList list;
    // One text gathers the liberties the reader allows: a value on the brace line, blanks around
    // keys and values, empty lines and a key no member answers to. Only the first "=" splits a
    // line, so " label=x = y " gives the key label and the value "x = y". The line list=2 sizes
    // the array before list[1] fills its second element.
    const char* text = "  TextActor   a { count = 3\r\n\r\n\t label=x = y \r\n nothing=1\r\n"
                       "link=none.r\r\n camLocation.z=1.5\r\n list=2\r\n list[1]=8\r\n\t}\r\n"
                       "TextMesh m\r\n{\r\n}\r\n"
                       "TextActor b\r\n{\r\nlink=m\r\n}\r\n"
                       "TextActor a\r\n{\r\ncount=99\r\n}\r\n";
    ASSERT_TRUE(ImportObjectsText(list, text, nullptr, UniqueNames::No));
    TextActor* a = Find("none.a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, 3);   // the second block of the name is dropped
    EXPECT_STREQ(a->label.Text(), "x = y");
    EXPECT_EQ(a->link, outside);
    EXPECT_FLOAT_EQ(a->camLocation.z, 1.5f);
    ASSERT_EQ(a->list.Count(), 2);
    EXPECT_EQ(a->list[1], 8);
    // A block name of the wrong class is no reference for the slot.
    ASSERT_NE(Find("none.b"), nullptr);
    EXPECT_EQ(Find("none.b")->link, nullptr);
    // The text has four blocks but three entries result, a, m and b, because the repeated a adds
    // none.
    EXPECT_EQ(list.entries.Count(), 3);
}

TEST_F(KObjectTextTest, NonClassTokenEndsTheTextWithoutError)
{
    struct Case {
        const char* text;
        int32_t entries;
    };
    // The fourth case shows where reading ends: a is made, NoSuchClass stops the text, and c is
    // not created although its own block is well formed. A class name with nothing behind it also
    // counts as a plain end.
    const Case cases[] = {
        { "", 0 },
        { "   \r\n ", 0 },
        { "NoSuchClass a\r\n{\r\n}\r\n", 0 },
        { "TextActor a\r\n{\r\n}\r\nNoSuchClass b\r\n{\r\n}\r\nTextActor c\r\n{\r\n}\r\n", 1 },
        { "TextActor", 0 },
    };
    for (const Case& c : cases) {
        ObjectTextList list;
        EXPECT_TRUE(ImportObjectsText(list, c.text, nullptr, UniqueNames::No)) << c.text;
        EXPECT_EQ(list.entries.Count(), c.entries) << c.text;
        EXPECT_EQ(Find("none.c"), nullptr) << c.text;
    }
}

TEST_F(KObjectTextTest, MalformedBodyCreatesNothing)
{
    const char* const cases[] = {
        "TextActor a\r\ncount=1\r\n}\r\n",            // no "{"
        "TextActor a\r\n{\r\n\tcount 1\r\n}\r\n",     // no "="
        "TextActor a\r\n{\r\n=1\r\n}\r\n",            // "=" first
        "TextActor a\r\n{\r\ncount=1\r\n",            // ends before "}"
        "TextActor a\r\n{\r\n}\r\nTextActor b\r\n",   // a name and then nothing
    };
    for (const char* text : cases) {
        ObjectTextList list;
        // The entry placed in the list beforehand must survive, so a failed import may neither
        // clear the list nor add to it.
        list.entries.Push(ObjectTextEntry { KString("kept"), nullptr });
        EXPECT_FALSE(ImportObjectsText(list, text, nullptr, UniqueNames::No)) << text;
        // In the last case the block of a is complete and the error comes after it. Still a must
        // not exist, so the whole text has to be parsed before the first object is created.
        EXPECT_EQ(Find("none.a"), nullptr) << text;
        EXPECT_EQ(list.entries.Count(), 1) << text;
    }

    ParsedTextObject record;
    // The body parser starts in front of the brace and takes the address of the cursor. Values end
    // at the line break with blanks trimmed, so "a=1 " and " b = 2" give two records.
    const char* cursor = " { a=1 \r\n b = 2\r\n }\r\ntail";
    EXPECT_TRUE(ParseObjectBody(&cursor, record));
    ASSERT_EQ(record.values.Count(), 2);
    EXPECT_STREQ(record.values[1].key.Text(), "b");
    EXPECT_STREQ(record.values[1].value.Text(), "2");
}

TEST_F(KObjectTextTest, FilesRoundTrip)
{
    TextActor* source = Make("src");
    source->count = -5;
    source->list.Push(1);
    ObjectTextList list;
    Fill(list, { { "", source } });
    ASSERT_TRUE(ExportObjectsToFile(list, m_folder.Path("obj.txt").c_str()));
    // The export does not create folders on the way; a path through a missing one makes it return
    // false.
    EXPECT_FALSE(ExportObjectsToFile(list, m_folder.Path("no/such/folder/obj.txt").c_str()));

    KPackage* target = MemoryPackage("copy");
    // No naming choice is passed here, and the object arrives as copy.src, without a number.
    ASSERT_TRUE(ImportObjectsFromFile(list, m_folder.Path("obj.txt").c_str(), target));
    TextActor* copy = Find("copy.src");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->count, -5);
    ASSERT_EQ(copy->list.Count(), 1);
    EXPECT_EQ(copy->list[0], 1);
    EXPECT_FALSE(ImportObjectsFromFile(list, m_folder.Path("missing.txt").c_str(), target));
}

TEST_F(KObjectTextTest, LevelGeometryListsPackagedReferences)
{
    KPackage* meshes = MemoryPackage("meshes");
    TextMesh* rock = Make<TextMesh>("rock", meshes);
    TextActor* a = Make("a");
    TextActor* b = Make("b");
    TextActor* c = Make("c");
    TextActor* d = Make("d");
    a->geom = rock;
    b->geom = rock;
    d->geom = Make<TextMesh>("loose");   // "none.loose" has a package text too
    ObjectTextList list;
    Fill(list, { { "", a }, { "", b }, { "", c }, { "", d } });
    // A leftover reference here and a leftover key in the set below show that both are emptied
    // before the new results go in.
    list.references.Push(KKeyValue { "stale", "old" });

    KMap<KString, bool> set;
    set.Set(KString("stale"), true);
    EXPECT_TRUE(ListLevelGeometry(list, set));
    // There is one line per actor with a mesh, so rock appears twice, and c, which has none, adds
    // nothing.
    EXPECT_EQ(Read("worldContains.txt"),
              "export level obj name:\r\n\r\n\r\n\r\n\r\n\r\n"
              "meshes.rock\r\nmeshes.rock\r\nnone.loose\r\n");
    // The reference list keeps the repeated rock and reaches 3, while the set holds each full name
    // once and reaches 2.
    EXPECT_EQ(list.references.Count(), 3);
    EXPECT_STREQ(list.references[0].key.Text(), "rock");
    EXPECT_STREQ(list.references[0].value.Text(), "meshes");
    EXPECT_EQ(set.Count(), 2);
    EXPECT_NE(set.Find("meshes.rock"), nullptr);
    EXPECT_EQ(set.Find("stale"), nullptr);
}

TEST_F(KObjectTextTest, LevelCleanupDeletesBareActorsAndMissingGeometry)
{
    KPackage* meshes = MemoryPackage("meshes");
    TextMesh* rock = Make<TextMesh>("rock", meshes);
    TextMesh* gone = Make<TextMesh>("gone", meshes);
    meshes->RemoveObject("meshes.gone");   // loaded, but the index lacks it
    // This has to come before the doors are made: shut then starts out with rock, and door differs
    // from its default once its mesh is set to null.
    Default<KObject*>(TextDoor::StaticClass(), "geom") = rock;

    KPackage* level = MemoryPackage("lvl");
    TextActor* placed = Make("placed", level);
    TextActor* bare = Make("bare", level);           // none, as its default: no line
    TextDoor* door = Make<TextDoor>("door", level);  // none against a default rock
    TextDoor* shut = Make<TextDoor>("shut", level);  // rock as its default: no line
    TextActor* lost = Make("lost", level);
    placed->geom = rock;
    door->geom = nullptr;
    EXPECT_EQ(shut->geom, rock);
    lost->geom = gone;
    ObjectTextList list;
    Fill(list, { { "", placed }, { "", bare }, { "", door }, { "", shut }, { "", lost } });

    EXPECT_TRUE(ListLevelCleanup(list));
    // The door is listed because null differs from its default rock, and gone because its package
    // no longer lists it. Its package gets a save line, since removing the mesh changes that
    // package too.
    EXPECT_EQ(Read("worldDel.txt"),
              "Clear level none Geom Actor:\r\n\r\n\r\n"
              "delete lvl.door\r\n"
              "Clear level none Ref Geom:\r\n\r\n\r\n"
              "delete meshes.gone\r\n"
              "save meshes\r\n");
    EXPECT_EQ(list.references.Count(), 2);
    KMap<KString, KObject*>* objects = list.packages.Find("meshes");
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->FindValue("meshes.rock"), rock);
    // The map of the package holds rock alone: gone is loaded, but is left out as it is missing
    // from the index.
    EXPECT_EQ(objects->Count(), 1);
    (void)bare;
}
