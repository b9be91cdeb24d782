// The records of resource files that failed to load, and "checkIB".
#include "KResourceReport.h"

#include "KEngine.h"
#include "KEngineClasses.h"
#include "KName.h"
#include "KObjectManager.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

namespace {

class ResourceReportTest : public ::testing::Test {
protected:
    // The records outlive a test, so they are emptied on both sides of it; otherwise counts such
    // as MissingFileCount would include another test's files.
    void SetUp() override { ClearResourceRecords(); }
    void TearDown() override { ClearResourceRecords(); }
};

} // namespace

TEST_F(ResourceReportTest, EachMissingPathIsListedOnceComparedByteForByte)
{
    ReportMissingFile("Resource\\SkelMesh\\pkg\\a.skem");
    ReportMissingFile("Resource\\SkelMesh\\pkg\\a.skem");
    ReportMissingFile("Resource\\SkelMesh\\pkg\\A.skem");
    ReportMissingFile("Resource\\SkelMesh\\pkg\\a.skem.bak");
    // Four reports leave three entries: the repeat is dropped, while the other letter case and the
    // longer name each count as new.
    ASSERT_EQ(MissingFileCount(), 3);
    EXPECT_STREQ(MissingFileList[0].Text(), "Resource\\SkelMesh\\pkg\\a.skem");
    EXPECT_STREQ(MissingFileList[1].Text(), "Resource\\SkelMesh\\pkg\\A.skem");
}

TEST_F(ResourceReportTest, AppendsFromTwoThreadsNeverInterleave)
{
    constexpr int kLines = 2000;
    auto append = [](const char* line) {
        for (int i = 0; i < kLines; ++i) {
            AppendResourceReport(line);
            // Both threads repeat one fixed path 2000 times, so the list must end with two entries
            // however the calls mix.
            ReportMissingFile(KString(line));
        }
    };
    std::thread worker(append, "worker.mesh\r\n");
    append("main.mesh\r\n");
    // The report is read after the join, when no append can still be running.
    worker.join();

    std::string report = CopyResourceReport().Text();
    size_t lines = 0;
    // Cuts the report at each line end. A torn line would either lack its "\r\n" or match neither
    // text, and a lost one would lower the count of 4000.
    for (size_t start = 0; start < report.size(); ++lines) {
        size_t end = report.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        std::string line = report.substr(start, end - start);
        ASSERT_TRUE(line == "worker.mesh" || line == "main.mesh") << line;
        start = end + 2;
    }
    EXPECT_EQ(lines, size_t(2 * kLines));
    EXPECT_EQ(MissingFileCount(), 2);
}

TEST_F(ResourceReportTest, CheckIBWritesTheWholeReportEachTime)
{
    TempFolder folder;
    std::filesystem::path previous = std::filesystem::current_path();
    // checkIB.txt lands in the current folder, so the test works inside a temporary one and goes
    // back at the end.
    std::filesystem::current_path(folder.Path());
    InitNames();
    RegisterEngineClasses();
    FinishClassRegistry();
    KObject* object = CreateObject(&KEngine::StaticClass(), nullptr, nullptr, nullptr);
    KEngine* engine = Cast<KEngine>(object);
    ASSERT_NE(engine, nullptr);

    EXPECT_TRUE(engine->Exec("checkIB"));
    EXPECT_EQ(folder.Read("checkIB.txt"), "");
    AppendResourceReport("pkg.rock\r\n");
    EXPECT_TRUE(engine->Exec("checkIB"));
    AppendResourceReport("pkg.body\r\n");
    EXPECT_TRUE(engine->Exec("  checkIB"));
    // The file is replaced, not extended: "pkg.rock" was already written by the call before, yet
    // stands here once.
    EXPECT_EQ(folder.Read("checkIB.txt"), "pkg.rock\r\npkg.body\r\n");
    // The command must match as a whole word and in its exact letter case, though blanks before it
    // are skipped.
    EXPECT_FALSE(engine->Exec("checkIBs"));
    EXPECT_FALSE(engine->Exec("checkib"));

    DeleteObject(object, ClearReferences::No, RemoveFromPackage::No);
    ShutdownNames();
    std::filesystem::current_path(previous);
}
