/*
 * Covers two tables: professions read from XML into ProList, and pet equipment levels read from
 * CSV into a map. A profession may name engine objects, which must exist when the file is loaded,
 * so the tests make them first. A refused profession ends the reading but leaves the earlier ones
 * in the list. Both tables are globals, freed before and after each test.
 */
#include "ProfessionTables.h"

#include "KClass.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "TableTestFolder.h"

namespace {

class ProfessionTables : public TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        // The class registry is finished here, before a test body makes its objects.
        FinishClassRegistry();
        // Freed at the start as well, so that the counts do not depend on what ran earlier.
        FreeProTable();
        FreePetProEquipLvlTable();
    }
    void TearDown() override
    {
        FreeProTable();
        FreePetProEquipLvlTable();
        TableTest::TearDown();
    }
    std::string Xml(const std::string& body)
    {
        // The declaration names GBK because the tests write names as raw GBK bytes and expect the
        // same bytes back.
        return File("pro.xml", "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n" + body);
    }
};

TEST_F(ProfessionTables, RecordsInDocumentOrderWithObjectsAndDefaults)
{
    KObject* action = MakeObject("ProShowAction");
    KObject* statue = MakeObject("ProStatue");
    // Element names below the groups do not matter: Pro and Other both become records. The second
    // group, More, adds to the list and does not replace it.
    LoadProTable(Xml("<Professions>"
                     "<Pro name=\"\xD5\xBD\xCA\xBF\" id=\"3\" start_lvl=\"1\" desc1=\"a\" desc2=\"\" icon=\"Ico\""
                     " action=\"none.ProShowAction\" bGeom=\"none.ProStatue\"/>"
                     "<!-- a comment between professions -->"
                     "<Other name=\"child\" id=\"4\" parent=\"3\"/>"
                     "</Professions>"
                     "<More><Pro name=\"third\" id=\"9\" parent=\"-1\"/></More>")
                     .c_str());
    ASSERT_EQ(ProList.Count(), 3);
    const ProInfo* first = ProList[0];
    EXPECT_STREQ(first->name.Text(), "\xD5\xBD\xCA\xBF");
    EXPECT_EQ(first->id, 3);
    EXPECT_EQ(first->start_lvl, 1);
    EXPECT_EQ(first->parent, -1);
    EXPECT_STREQ(first->desc1.Text(), "a");
    EXPECT_STREQ(first->icon.Text(), "Ico");
    EXPECT_EQ(first->action, action);
    EXPECT_EQ(first->bGeom, statue);
    // An absent object attribute leaves null and is no error, unlike one that is present but names
    // no object.
    EXPECT_EQ(first->action1, nullptr);
    EXPECT_EQ(first->gGeom, nullptr);
    EXPECT_EQ(GetProParentId(4), 3);
    EXPECT_EQ(GetProParentId(3), -1);
    EXPECT_EQ(GetProParentId(9), -1);
    // An unknown id gives -1, the same answer as a profession without a parent.
    EXPECT_EQ(GetProParentId(77), -1);
}

// Each case: the second profession's attributes; whether it is accepted.
struct RefusalCase {
    const char* attributes;
    bool accepted;
};

TEST_F(ProfessionTables, AFailingProfessionEndsTheReading)
{
    MakeObject("ProGeom");
    // A parent may go down to -1, while id and start_lvl must not be negative. A name must be
    // present and not empty, and an object attribute that is present must lead to an object, so an
    // empty one fails too.
    const RefusalCase cases[] = {
        { "name=\"b\" parent=\"-1\"", true },
        { "name=\"b\" parent=\"-2\"", false },
        { "name=\"b\" id=\"-1\"", false },
        { "name=\"b\" start_lvl=\"-3\"", false },
        { "name=\"\"", false },
        { "id=\"5\"", false },
        { "name=\"b\" gGeom=\"none.ProGeom\"", true },
        { "name=\"b\" gGeom=\"none.NoSuchGeom\"", false },
        { "name=\"b\" action1=\"\"", false },
    };
    for (const RefusalCase& c : cases) {
        FreeProTable();
        LoadProTable(Xml(std::string("<Professions><P name=\"a\" id=\"1\"/><P ") + c.attributes
                         + "/><P name=\"c\" id=\"2\"/></Professions>")
                         .c_str());
        // An accepted second profession lets the third follow, which makes 3. A refused one leaves
        // just the first.
        EXPECT_EQ(ProList.Count(), c.accepted ? 3 : 1) << c.attributes;
        EXPECT_STREQ(ProList[0]->name.Text(), "a") << c.attributes;
    }
}

TEST_F(ProfessionTables, DuplicateIdAnswersFromTheEarlierRecord)
{
    LoadProTable(Xml("<Professions><P name=\"a\" id=\"6\" parent=\"1\"/><P name=\"b\" id=\"6\" parent=\"2\"/>"
                     "</Professions>")
                     .c_str());
    ASSERT_EQ(ProList.Count(), 2);
    EXPECT_EQ(GetProParentId(6), 1);
    EXPECT_STREQ(GetProInfo(6)->name.Text(), "a");
    EXPECT_STREQ(ProList[1]->name.Text(), "b");
}

TEST_F(ProfessionTables, UnreadableFilesLeaveTheListEmpty)
{
    folder.Write("broken.xml", "<Professions><P name=\"a\">");
    // This file is well formed, but its first group is not named Professions, so nothing is read
    // from it.
    folder.Write("other.xml", "<Jobs><P name=\"a\"/></Jobs>");
    for (const char* name : { "missing.xml", "broken.xml", "other.xml" })
        LoadProTable(folder.Path(name).c_str());
    LoadProTable("");
    EXPECT_EQ(ProList.Count(), 0);
}

TEST_F(ProfessionTables, PetEquipLevelKeepsLowBitsAndTheLaterRow)
{
    LoadPetProEquipLvlTable(Csv("petpro", { "profession,lvl", "3,20", "3,40", "65541,300", "7," }).c_str());
    ASSERT_NE(FindPetProEquipLvlInfo(3), nullptr);
    EXPECT_EQ(FindPetProEquipLvlInfo(3)->lvl, 40);
    ASSERT_NE(FindPetProEquipLvlInfo(5), nullptr);      // 65541 kept in 16 bits
    EXPECT_EQ(FindPetProEquipLvlInfo(5)->lvl, 44);      // 300 kept in 8 bits
    // The lookup cuts its argument as the load cuts the key: 65541 - 65536 = 5, so both calls
    // reach one record.
    EXPECT_EQ(FindPetProEquipLvlInfo(65541), FindPetProEquipLvlInfo(5));
    // An empty level still makes a record, with level 0; a profession without a row gives null.
    EXPECT_EQ(FindPetProEquipLvlInfo(7)->lvl, 0);
    EXPECT_EQ(FindPetProEquipLvlInfo(8), nullptr);
    // A second load starts from an empty map.
    LoadPetProEquipLvlTable(Csv("petpro2", { "profession,lvl", "9,1" }).c_str());
    EXPECT_EQ(FindPetProEquipLvlInfo(3), nullptr);
    EXPECT_EQ(PetProEquipLvlMap.Count(), 1);
}

} // namespace
