// The seam between the background worker and the world: until the level and
// its terrain sectors exist, a sector-like job reads its tile file and logs
// on the worker, and a small level whose Exit waits for its sector jobs
// stands in for the level. Both live here only.
#include "KFileArchive.h"
#include "KLog.h"
#include "KPlatform.h"
#include "KWorker.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Loads "<level>_<x>_<y>.ter" on the worker; the main thread reads the
// results only once the job is done.
class SectorJobStandIn : public KJob {
public:
    SectorJobStandIn(const std::string& folder, int x, int y)
        : path(folder + "/seam_" + std::to_string(x) + "_" + std::to_string(y) + ".ter"), x(x), y(y) { }

    void Run() override
    {
        std::unique_ptr<KFileReader> reader(OpenFileReader(path.c_str(), true, false));
        if (!reader) {
            LogLine("Sector %d,%d: no tile %s", x, y, path.c_str());
            return;
        }
        ArchiveU32(*reader, height);
        loaded = true;
        LogLine("Sector %d,%d loaded, height %d", x, y, int(height));
    }

    std::string path;
    int x;
    int y;
    bool loaded { false };
    uint32_t height { 0 };
};

// Queues one job per sector at Init; Exit waits for all of them.
class LevelStandIn {
public:
    void Init(const std::string& folder, int width)
    {
        for (int y = 0; y < width; ++y)
            for (int x = 0; x < width; ++x)
                sectors.push_back(std::make_unique<SectorJobStandIn>(folder, x, y));
        for (auto& sector : sectors)
            QueueJob(sector.get(), true);
    }
    void Exit()
    {
        for (auto& sector : sectors)
            sector->Wait();
    }

    std::vector<std::unique_ptr<SectorJobStandIn>> sectors;
};

} // namespace

TEST(SectorJobSeam, LevelExitWaitsForSectorsLoadedAndLoggedOnTheWorker)
{
    fs::path previous = fs::current_path();
    fs::path folder = fs::temp_directory_path() / ("SectorJobSeam_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::current_path(folder);
    for (uint32_t i = 0; i < 3; ++i) {
        std::ofstream tile(folder / ("seam_" + std::to_string(i % 2) + "_" + std::to_string(i / 2) + ".ter"), std::ios::binary);
        uint8_t bytes[4] = { uint8_t(10 + i), 0, 0, 0 };
        tile.write(reinterpret_cast<const char*>(bytes), 4);
    }

    OpenLogFile();
    StartWorkerThread();
    LevelStandIn level;
    level.Init(folder.string(), 2);
    level.Exit();
    for (auto& sector : level.sectors)
        EXPECT_EQ(sector->GetState(), KJob::JS_Done);
    StopWorkerThread();
    CloseLogFile();

    EXPECT_TRUE(level.sectors[0]->loaded);
    EXPECT_EQ(level.sectors[2]->height, 12u);
    EXPECT_FALSE(level.sectors[3]->loaded);
    std::ifstream in(std::string(GetModuleBaseName()) + ".ef", std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log, "Sector 0,0 loaded, height 10\r\n"
                   "Sector 1,0 loaded, height 11\r\n"
                   "Sector 0,1 loaded, height 12\r\n"
                   "Sector 1,1: no tile " + (folder / "seam_1_1.ter").string() + "\r\n");

    fs::current_path(previous);
    fs::remove_all(folder);
}
