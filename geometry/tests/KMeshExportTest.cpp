// Wavefront OBJ export of static and skeletal meshes and its command.
#include "KGeom.h"
#include "KEngine.h"
#include "KExecHandler.h"
#include "KSkelMesh.h"

#include "GeomTestFixture.h"

#include <filesystem>

namespace {

// Builds meshes in memory, exports them by command or by direct call, and compares the resulting
// files in the test folder with the exact text expected.
class KMeshExportTest : public GeomFileTest {
protected:
    // The engine object carries out the command "exportMeshToObj".
    void SetUp() override
    {
        GeomFileTest::SetUp();
        engine = MadeObjects::Make<KEngine>();
    }

    // Four vertices, two triangles; vertex 3 has vertex 1's coordinates.
    template <typename Data>
    static void FillQuad(Data& data)
    {
        // Works on a static mesh's render data and on a section of a skeletal mesh alike, as both
        // have these four arrays. It appends, so a second call adds another group behind the
        // first.
        data.positions.Push({ 0, 0, 0 });
        data.positions.Push({ 1, 0, 0 });
        data.positions.Push({ 1, 1, 0.5f });
        data.positions.Push({ 0, 1, -2 });
        data.uvs.Push({ 0, 0 });
        data.uvs.Push({ 1, 0 });
        data.uvs.Push({ 1, 1 });
        // Repeats the texture coordinates of vertex 1 at a different position, which gives the
        // exporter a duplicate to find.
        data.uvs.Push({ 1, 0 });
        for (uint16_t index : { 0, 1, 2, 0, 2, 3 })
            data.indices.Push(index);
        FaceGroup group;
        // Two faces use all six indices. lastVertex is inclusive: 0 to 3 covers four vertices.
        group.faceCount = 2;
        group.firstVertex = 0;
        group.lastVertex = 3;
        data.faceGroups.Push(group);
    }

    static std::string QuadGroupText()
    {
        // Numbers in the file start at 1, so index 0 becomes 1/1. Vertex 3 is written as 4/2: its
        // own position, but the texture number of vertex 1, the first with the same coordinates.
        // The duplicate vt line is still written and counted. The closing "g" line is left to the
        // callers, because its place depends on the kind of mesh.
        return "g\r\n# object (null) to come ...\r\n#\r\n"
               "v 0.000000 0.000000 0.000000\r\n"
               "v 1.000000 0.000000 0.000000\r\n"
               "v 1.000000 1.000000 0.500000\r\n"
               "v 0.000000 1.000000 -2.000000\r\n"
               "# 4 vertices\r\n\r\n"
               "vt 0.000000 0.000000\r\n"
               "vt 1.000000 0.000000\r\n"
               "vt 1.000000 1.000000\r\n"
               "vt 1.000000 0.000000\r\n"
               "# 4 texture vertices\r\n\r\n"
               "g (null)\r\n"
               "f 1/1 2/2 3/3\r\n"
               "f 1/1 3/3 4/2\r\n"
               "# 2 faces\r\n\r\n";
    }

    KEngine* engine { nullptr };

    // The export does not create its folder, so a test that expects files has to call this first.
    void MakeFolder(const char* relative) { std::filesystem::create_directories(folder.Path(relative)); }

    KSkelMesh* MakeHero(std::initializer_list<const char*> sectionNames)
    {
        KSkelMesh* mesh = Make<KSkelMesh>("hero");
        mesh->slots.Resize(1);
        // Sized once, before pointers to the parts are taken: `sections` points into this array,
        // and a later resize could move the elements and leave those pointers dangling.
        mesh->slots[0].parts.Resize(int32_t(sectionNames.size()));
        int32_t i = 0;
        for (const char* name : sectionNames) {
            MeshSection& section = mesh->slots[0].parts[i++];
            section.name = KName::FromText(name);
            mesh->sections.Push(&section);
        }
        return mesh;
    }
};

} // namespace

TEST_F(KMeshExportTest, StaticMeshWritesItsGroupsWithCrLfLines)
{
    MakeFolder("MaxObj/StaticMesh");
    KStaticMesh* mesh = Make<KStaticMesh>("rock");
    FillQuad(mesh->renderData);
    // Objects from Make are addressed by package and name, here "pkg" and "rock".
    EXPECT_TRUE(RunCommand("exportMeshToObj pkg.rock"));
    EXPECT_EQ(folder.Read("MaxObj/StaticMesh/rock.obj"), QuadGroupText() + "g\r\n");
}

TEST_F(KMeshExportTest, StaticMeshWithoutGroupsWritesOnlyTheEnding)
{
    MakeFolder("MaxObj/StaticMesh");
    KStaticMesh* mesh = Make<KStaticMesh>("empty");
    EXPECT_TRUE(mesh->ExportToObj());
    // The closing line is written once for the file, even with no group before it.
    EXPECT_EQ(folder.Read("MaxObj/StaticMesh/empty.obj"), "g\r\n");
}

TEST_F(KMeshExportTest, MissingFolderFailsTheExport)
{
    KStaticMesh* mesh = Make<KStaticMesh>("rock");
    EXPECT_FALSE(mesh->ExportToObj());
}

TEST_F(KMeshExportTest, SkeletalMeshWritesOneFilePerSection)
{
    MakeFolder("MaxObj/SkelMesh");
    KSkelMesh* mesh = MakeHero({ "body", "head" });
    FillQuad(*mesh->sections[0]);
    FillQuad(*mesh->sections[0]);   // a second group over the same vertices
    // With one face the group stops after its first triangle, but its vertex range is unchanged,
    // so all four vertices are still written.
    mesh->sections[0]->faceGroups.Last().faceCount = 1;
    EXPECT_TRUE(RunCommand("exportMeshToObj pkg.hero"));
    // The second group reads the next three indices; its vertex numbers are
    // the section's, whatever the first group wrote.
    std::string second = QuadGroupText();
    // 15 is the length of the removed line: 13 characters plus CR and LF.
    second.replace(second.find("f 1/1 3/3 4/2\r\n"), 15, "");
    second.replace(second.find("# 2 faces"), 9, "# 1 faces");
    // In a skeletal file the closing "g" follows each group, so a section without groups gives an
    // empty file, not a lone "g" as for a static mesh.
    EXPECT_EQ(folder.Read("MaxObj/SkelMesh/hero_body.obj"), QuadGroupText() + "g\r\n" + second + "g\r\n");
    EXPECT_EQ(folder.Read("MaxObj/SkelMesh/hero_head.obj"), "");
}

TEST_F(KMeshExportTest, AFileThatCannotBeCreatedStopsTheSkeletalExport)
{
    MakeFolder("MaxObj/SkelMesh");
    MakeFolder("MaxObj/SkelMesh/hero_head.obj");   // a folder in the file's place
    KSkelMesh* mesh = MakeHero({ "body", "head", "tail" });
    // Sections are exported in order: body is created, head fails, and tail is not attempted.
    EXPECT_FALSE(mesh->ExportToObj());
    EXPECT_EQ(folder.Read("MaxObj/SkelMesh/hero_body.obj"), "");
    EXPECT_EQ(folder.Read("MaxObj/SkelMesh/hero_tail.obj"), "<missing>");
}

TEST_F(KMeshExportTest, TheCommandIgnoresOtherObjectsAndUnknownNames)
{
    MakeFolder("MaxObj/StaticMesh");
    Make<KGeom>("plain");
    // The command counts as carried out even when the object is no mesh or does not exist; the
    // empty folder shows that nothing was exported.
    EXPECT_TRUE(RunCommand("exportMeshToObj pkg.plain"));
    EXPECT_TRUE(RunCommand("exportMeshToObj pkg.nothing"));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path("MaxObj/StaticMesh")));
}
