// The engine's resource tools over real meshes, materials and textures: the
// index check of "checkIB", the file reports and the batch lines.
#include "KEngine.h"
#include "KExecHandler.h"
#include "KGeom.h"
#include "KMaterial.h"
#include "KMeshChecks.h"
#include "KResourceTools.h"
#include "KSkelMesh.h"
#include "KTexture.h"

#include "GeomTestFixture.h"

#include <string>
#include <vector>

namespace {

// Builds small meshes, materials and textures in memory, runs the index checks and the resource
// commands on them, and compares the results and the files the commands write. The index tests
// call the check functions directly with hand-made index lists and face groups. The command tests
// share a fixture that makes an engine, puts files into a test folder and reads each report or
// batch file back from it. Which objects exist and which files lie on disk together decide each
// expected line.
struct Group {
    int32_t faces, low, high;
};

// One static mesh's index data and whether it fits.
struct IndexCase {
    const char* name;
    // Only the count matters: the positions are sized but never filled, and an index is good below
    // this number.
    int32_t vertices;
    std::vector<uint16_t> indices;
    // The groups use up the index list in order, three indices per face, so their order matters as
    // much as their ranges.
    std::vector<Group> groups;
    bool fits;
};

class StaticIndexTest : public GeomFileTest, public ::testing::WithParamInterface<IndexCase> {};

} // namespace

TEST_P(StaticIndexTest, ChecksEverySection)
{
    KStaticMesh* mesh = Make<KStaticMesh>("rock");
    mesh->renderData.positions.Resize(GetParam().vertices);
    for (uint16_t index : GetParam().indices)
        mesh->renderData.indices.Push(index);
    for (const Group& group : GetParam().groups) {
        FaceGroup faces;
        faces.faceCount = group.faces;
        faces.firstVertex = group.low;
        faces.lastVertex = group.high;
        mesh->renderData.faceGroups.Push(faces);
    }
    EXPECT_EQ(CheckStaticMeshIndices(*mesh), GetParam().fits);
}

// In TwoSectionsInTurn the first group takes 0, 1, 2 and the second 1, 2, 3, each within its own
// inclusive range. With 4 vertices the highest last vertex is 3, so 4 fails.
// IndexOutsideItsSection fails on index 3: it is a real vertex, but the second group ends at 2.
// TooFewIndices asks for 3 faces, which is 9 indices, and has 6.
INSTANTIATE_TEST_SUITE_P(
    Meshes, StaticIndexTest,
    ::testing::Values(IndexCase { "Fits", 4, { 0, 1, 2, 0, 2, 3 }, { { 2, 0, 3 } }, true },
                      IndexCase { "TwoSectionsInTurn", 4, { 0, 1, 2, 1, 2, 3 }, { { 1, 0, 2 }, { 1, 1, 3 } }, true },
                      IndexCase { "LowestBelowZero", 4, { 0, 1, 2, 0, 2, 3 }, { { 2, -1, 3 } }, false },
                      IndexCase { "HighestIsTheVertexCount", 4, { 0, 1, 2, 0, 2, 3 }, { { 2, 0, 4 } }, false },
                      IndexCase { "IndexOutsideItsSection", 4, { 0, 1, 2, 0, 2, 3 }, { { 1, 0, 2 }, { 1, 0, 2 } },
                                  false },
                      IndexCase { "TooFewIndices", 4, { 0, 1, 2, 0, 2, 3 }, { { 3, 0, 3 } }, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeomFileTest, LargeSkeletalSectionsAreReportedAndTheFirstGroupBoundsTheIndices)
{
    KSkelMesh* mesh = Make<KSkelMesh>("hero");
    mesh->slots.Resize(1);
    mesh->slots[0].parts.Resize(2);
    MeshSection& big = mesh->slots[0].parts[0];
    // One vertex over the limit: the report counts 32 per vertex, so 16385 gives 524320 and 16384
    // would give exactly 524288.
    big.positions.Resize(16385);
    for (uint16_t index : { 0, 1, 2 })
        big.indices.Push(index);
    big.faceGroups.Push(FaceGroup { 1, 0, 2, 0 });
    // An oversized section is only reported; the check still passes because the indices fit.
    EXPECT_TRUE(CheckSkelMeshIndices(*mesh));
    EXPECT_STREQ(CopyResourceReport().Text(), "pkg.hero curSecVNum = 524320 out of 524288\n");

    MeshSection& small = mesh->slots[0].parts[1];
    small.positions.Resize(4);
    for (uint16_t index : { 0, 1, 2, 1, 2, 3 })
        small.indices.Push(index);
    // The second group's index 3 lies outside the first group's 0 to 2.
    small.faceGroups.Push(FaceGroup { 1, 0, 2, 0 });
    // This group's own range of 1 to 3 would admit index 3, yet the check fails.
    small.faceGroups.Push(FaceGroup { 1, 1, 3, 0 });
    EXPECT_FALSE(CheckSkelMeshIndices(*mesh));
}

namespace {

class ResourceToolsTest : public GeomFileTest {
protected:
    void SetUp() override
    {
        GeomFileTest::SetUp();
        engine = MadeObjects::Make<KEngine>();
    }

    // The content is no valid mesh, so expectations built on these files rest on their paths and
    // presence, not on loaded data.
    void WriteFile(const std::string& path) { folder.Write(path, "data"); }

    // A static mesh "pkg.rock" whose material uses the texture "pkg.wall",
    // both with their files.
    KStaticMesh* MakeRock()
    {
        KTexture* wall = Make<KTexture>("wall");
        KMaterial* material = Make<KMaterial>("stone");
        // This link lets delObjRes get from the mesh to the texture, and it keeps the material out
        // of the chkMat report.
        material->diffuse = wall;
        KStaticMesh* rock = Make<KStaticMesh>("rock");
        rock->skins.Push(material);
        WriteFile("Resource/Texture/pkg/wall.ztx");
        WriteFile("Resource/StaticMesh/pkg/rock.sm");
        return rock;
    }

    KEngine* engine { nullptr };
};

} // namespace

TEST_F(ResourceToolsTest, CheckIBRepeatsTheFirstRunsLines)
{
    Make<KStaticMesh>("rock");   // no file: its load reports it
    EXPECT_TRUE(RunCommand("checkIB"));
    EXPECT_EQ(folder.Read("checkIB.txt"), "pkg.rock\r\n");
    EXPECT_TRUE(RunCommand("checkIB"));
    // Two equal lines after the second run: what the first run reported is still there.
    EXPECT_EQ(folder.Read("checkIB.txt"), "pkg.rock\r\npkg.rock\r\n");
}

TEST_F(ResourceToolsTest, ChkallResListsEveryFileAndDeletesOnlyTheUnused)
{
    MakeRock();
    EXPECT_TRUE(RunCommand("chkallRes"));
    EXPECT_EQ(folder.Read("allRes.txt"), "Resource\\Texture\\pkg\\wall.ztx\r\nResource\\StaticMesh\\pkg\\rock.sm\r\n");
    // Empty, not "<missing>": the batch file is written even when there is nothing to delete.
    EXPECT_EQ(folder.Read("chkallRes.bat"), "");

    WriteFile("Resource/Texture/pkg/old.ztx");
    EXPECT_TRUE(RunCommand("chkallRes"));
    // No object stands for old.ztx, so it alone gets a line.
    EXPECT_EQ(folder.Read("chkallRes.bat"), "del Resource\\Texture\\pkg\\old.ztx\r\n");
}

TEST_F(ResourceToolsTest, DelObjResDeletesTheTexturesAndTheOwnFiles)
{
    MakeRock();
    EXPECT_TRUE(RunCommand("delObjRes pkg.rock"));
    EXPECT_EQ(folder.Read("delObjRes.txt"),
              "del Resource\\Texture\\pkg\\wall.ztx\r\ndel Resource\\StaticMesh\\pkg\\rock.sm\r\n");
    EXPECT_TRUE(RunCommand("delObjRes pkg.stone"));
    // Naming the material yields no lines, not even for its texture, and the empty file shows that
    // the earlier output was replaced.
    EXPECT_EQ(folder.Read("delObjRes.txt"), "");
}

TEST_F(ResourceToolsTest, RechkresNeedsItsListAndDeletesWhatIsUnused)
{
    MakeRock();
    // Without clearUselessRes.txt the command fails and writes no batch file.
    EXPECT_FALSE(RunCommand("rechkres"));
    EXPECT_EQ(folder.Read("clearUselessRes.bat"), "<missing>");

    // One path in use, one blank line and one path without an object. Only the last becomes a del
    // line, though gone.sm was never put on disk.
    folder.Write("clearUselessRes.txt", "Resource\\StaticMesh\\pkg\\rock.sm\r\n\r\nResource\\StaticMesh\\pkg\\gone.sm\r\n");
    EXPECT_TRUE(RunCommand("rechkres"));
    EXPECT_EQ(folder.Read("clearUselessRes.bat"), "del Resource\\StaticMesh\\pkg\\gone.sm\r\n");
}

TEST_F(ResourceToolsTest, ChkMatListsMaterialsWithoutTheirTextures)
{
    MakeRock();
    Make<KMaterial>("bare");
    Make<KPhongShader>("shiny");
    EXPECT_TRUE(RunCommand("chkMat"));
    std::string report = folder.Read("chkMat.txt");
    EXPECT_NE(report.find("pkg.bare\r\n"), std::string::npos);
    // A Phong shader without textures is listed twice in a row, so the lines do not count
    // materials.
    EXPECT_NE(report.find("pkg.shiny\r\npkg.shiny\r\n"), std::string::npos);
    EXPECT_EQ(report.find("pkg.stone"), std::string::npos);
}

TEST_F(ResourceToolsTest, ChkResListsObjectsWhoseFilesAreMissing)
{
    MakeRock();
    Make<KTexture>("lost");
    Make<KSkelMesh>("ghost");
    EXPECT_TRUE(RunCommand("chkRes"));
    std::string report = folder.Read("chkRes.txt");
    EXPECT_NE(report.find("pkg.lost\r\n"), std::string::npos);
    // The skeletal mesh also gets two lines for one object.
    EXPECT_NE(report.find("pkg.ghost\r\npkg.ghost\r\n"), std::string::npos);
    EXPECT_EQ(report.find("pkg.rock"), std::string::npos);
}

// Batch lines: ordinary paths byte for byte, metacharacters quoted.
TEST(DeleteLine, QuotesOnlyWhatTheBatchInterpreterWouldRead)
{
    // A percent sign is doubled as well as quoted, since a batch file reads %% as one literal
    // percent. A path that itself contains a double quote gives an empty line, so no command is
    // made for it.
    const struct {
        const char* path;
        const char* line;
    } cases[] = {
        { "Resource\\Texture\\pkg\\wall.ztx", "del Resource\\Texture\\pkg\\wall.ztx" },
        { "Resource\\a b\\c.ztx", "del Resource\\a b\\c.ztx" },
        { "Resource\\x&del y.ztx", "del \"Resource\\x&del y.ztx\"" },
        { "Resource\\a|b<c>d^e.sm", "del \"Resource\\a|b<c>d^e.sm\"" },
        { "Resource\\100%.ztx", "del \"Resource\\100%%.ztx\"" },
        { "Resource\\a\"&b.ztx", "" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ(DeleteLine(KString(c.path)).Text(), c.line) << c.path;
}
