/*
 * Runs table loads through TableLoadBatch and checks when each one is done, how often it ran and
 * where its failure comes out. Loads are added with a weight, Start lets them begin, and Finish
 * waits for one of them by the number Add returned. Loads may run on other threads, so results are
 * read only after the matching Finish. A batch destroyed early may leave loads that never ran, and
 * a fatal error in a load waits for that load's Finish.
 */
#include "TableLoadBatch.h"

#include "DeathTestChild.h"
#include "KTableFile.h"
#include "TableTestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class TableLoadBatchTest : public TableTest { };

// A table of rows "i,i*i" whose row count is its number, so that every
// load has its own answer.
std::string BatchTableText(int32_t rows)
{
    std::string text = "a,b\r\n";
    // The product fits an int32_t up to row 46340; the largest table here has 5000 rows.
    for (int32_t row = 0; row < rows; ++row)
        text += std::to_string(row) + "," + std::to_string(row * row) + "\r\n";
    return text;
}

TEST_F(TableLoadBatchTest, EveryLoadRunsOnceAndIsDoneWhenItsFinishReturns)
{
    constexpr int32_t kLoads = 40;
    std::vector<std::string> paths;
    for (int32_t n = 0; n < kLoads; ++n) {
        folder.Write("t" + std::to_string(n) + ".csv", BatchTableText(n * 37));
        paths.push_back(folder.Path("t" + std::to_string(n)));
    }
    // Twice: the first run writes the ".tbl" forms, the second reads them.
    for (int32_t pass = 0; pass < 2; ++pass) {
        // Starts at -1 because table 0 has no rows and its right answer is 0, which would look the
        // same as a load that never ran.
        std::vector<int32_t> sums(kLoads, -1);
        std::unique_ptr<std::atomic<int32_t>[]> runs(new std::atomic<int32_t>[kLoads]);
        std::atomic<int32_t> outsideABatchLoad { 0 };
        // Declared after the counters that its loads refer to, so it is destroyed before them.
        TableLoadBatch batch;
        for (int32_t n = 0; n < kLoads; ++n) {
            runs[n] = 0;
            EXPECT_EQ(batch.Add(
                          [&, n] {
                              ++runs[n];
                              outsideABatchLoad += !InTableBatchLoad();
                              KTableFile table(paths[size_t(n)].c_str(), ',', false);
                              // Each good row adds b - a * a = 0, so what remains is the row
                              // count: table 3 gives 3 * 37 = 111. A misread cell shifts the sum.
                              int32_t sum = 0;
                              for (int32_t row = 0; row < table.RowCount(); ++row)
                                  sum += table.GetInt(row, "b") - table.GetInt(row, "a") * table.GetInt(row, "a");
                              sums[size_t(n)] = sum + table.RowCount();
                          },
                          TableFileWeight(paths[size_t(n)].c_str())),
                      n);
        }
        EXPECT_EQ(batch.Count(), kLoads);
        batch.Start();
        for (int32_t n = 0; n < kLoads; ++n) {
            batch.Finish(n);
            // A plain int is enough here: each load writes only its own element, and Finish(n) has
            // returned before it is read.
            EXPECT_EQ(sums[size_t(n)], n * 37) << n;
        }
        // Everything is finished by now, so this must return without running a load again; the
        // counts below would show 2.
        batch.FinishAll();
        for (int32_t n = 0; n < kLoads; ++n)
            EXPECT_EQ(runs[n].load(), 1) << n;
        // Each load reads on its own thread alone, whichever thread that is.
        EXPECT_EQ(outsideABatchLoad.load(), 0);
        EXPECT_FALSE(InTableBatchLoad());
    }
    EXPECT_TRUE(std::filesystem::exists(folder.Path("t39.tbl")));
}

TEST_F(TableLoadBatchTest, WeightIsTheTblSizeElseTheCsvs)
{
    folder.Write("only.csv", "a\r\n1\r\n");
    // The path has no extension. The text is "a", CR, LF, "1", CR, LF: 6 bytes.
    EXPECT_EQ(TableFileWeight(folder.Path("only").c_str()), 6);
    // Not a real table: only the size counts, and the ".tbl" wins over the ".csv" beside it.
    folder.Write("only.tbl", std::string(32, 'x'));
    EXPECT_EQ(TableFileWeight(folder.Path("only").c_str()), 32);
    EXPECT_EQ(TableFileWeight(folder.Path("none").c_str()), 0);
}

TEST_F(TableLoadBatchTest, LeftUnfinishedItDropsWhatNoOneBegan)
{
    std::atomic<int32_t> runs { 0 };
    {
        TableLoadBatch batch;
        for (int32_t n = 0; n < 200; ++n)
            batch.Add([&] { ++runs; }, n);
        batch.Start();
        batch.Finish(0);
    }
    // Finish(0) guarantees one run. How many others had begun by then depends on the threads, so
    // only bounds can be checked.
    EXPECT_GE(runs.load(), 1);
    EXPECT_LE(runs.load(), 200);
    // Never started: nothing runs.
    {
        TableLoadBatch batch;
        // Either load would pull the counter down to -1000 and fail the last check.
        batch.Add([&] { runs = -1000; }, 1);
        batch.Add([&] { runs = -1000; }, 2);
    }
    EXPECT_GE(runs.load(), 1);
}

// Death tests run in their own folder: the crash handler writes its dump
// into the current one.
TEST_F(TableLoadBatchTest, AFatalTableFileRaisesAtItsLoadsFinishOnTheCallingThread)
{
    folder.Write("good.csv", BatchTableText(5000));
    folder.Write("bad.tbl", "");   // empty: fatal
    std::string good = folder.Path("good");
    std::string bad = folder.Path("bad");
    std::string where = folder.Path();
    // The statement runs in a child process, so its change of folder does not touch this one. The
    // loads hold pointers to the strings above, which outlive the batch.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(where);
            TableLoadBatch batch;
            for (const std::string* path : { &good, &bad, &good })
                batch.Add([path] { KTableFile table(path->c_str(), ',', false); }, 0);
            batch.Start();
            FILE* walk = fopen("walk.txt", "w");
            for (int32_t n = 0; n < batch.Count(); ++n) {
                // Written and flushed before the Finish, because Finish(1) does not return and
                // buffered text could be lost. The last number in the file is thus the load whose
                // Finish raised the error.
                fprintf(walk, "%d ", n);
                fflush(walk);
                batch.Finish(n);
            }
            fprintf(walk, "done");
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), "Bug report: fileTable is err\\.\\.\\.\\.\\.\\.\n");
    // The walk reached the bad table's place and went no further.
    EXPECT_EQ(folder.Read("walk.txt"), "0 1 ");
}

} // namespace
