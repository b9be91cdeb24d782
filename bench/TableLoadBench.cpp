// Data tables loaded through the table machinery against a raw read of the
// same files. Two sets of CSV shaped like the game's tables (many columns,
// GBK texts, enumeration names and lists in cells) are generated into
// temporary folders on first use and removed at exit: the large one about
// 120 MB, the small one a hundredth of it. The first load writes the ".tbl"
// forms, which every timed run then reads, as the game does from its second
// start on. Argument 0 is the small set, 1 the large one.
//
//   BM_RawRead             the ".tbl" bytes read into memory
//   BM_TableFileOnly       KTableFile alone: read, decipher, cut into cells,
//                          one file after another (each on the work team)
//   BM_TableFilesTogether  the same, the files side by side on the work team
//                          (TableLoadBatch), as the game reads its
//                          independent tables
//   BM_Loaders             the loaders, side by side on the work team: the
//                          files read plus every record filled
//   BM_LoadersInTurn       the loaders one after another
//   BM_LoadersInTurnBusy   the same on a busy machine: the benchmark keeps
//                          kSpinnersPerCore threads spinning on each
//                          processor it may use, raw reads and loads alike
//                          sharing them
//
// All but the first also read the same files raw before each run and report
// x_raw, their time over that read's: with --benchmark_repetitions the
// median, spread and 75th percentile (p75) of that ratio come from one
// process, whatever else the machine is doing. CPU is the processor time of
// all threads (with the busy machine's spinners), and cpu_x_wall that of
// the measured work alone over the wall time: helpers that spin while they
// wait show there. main_x_wall is the processor time of the thread that
// loads (and files the records) over the wall time: below 1 while it waits
// for helpers or, on a busy machine, for a processor.

#include "AchievementTables.h"
#include "ActivityTables.h"
#include "CampTables.h"
#include "CardTables.h"
#include "CatapultTables.h"
#include "FreshMDTable.h"
#include "GuildBuildingTables.h"
#include "GuildTechnicTable.h"
#include "HelpTables.h"
#include "KFileHelpers.h"
#include "KTableFile.h"
#include "QuestTables.h"
#include "TableFileKey.h"
#include "TableLoadBatch.h"
#include "TableLoader.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// A record as wide as the item table's.
struct BenchItemInfo {
    int32_t guid { 0 };
    KString name;
    KString desc;
    int32_t stat[20] {};
    float rate[6] {};
    int32_t kind[4] {};
    KArray<PropEffect> effects;
    KArray<int32_t> needItems;
    KArray<KString> tips;
    uint8_t quality { 0 };
    uint16_t stack { 0 };
    bool tradable { false };
};

constexpr auto kBenchItemColumns = columns<BenchItemInfo>(
    col("guid", &BenchItemInfo::guid),
    col("name", &BenchItemInfo::name),
    col("desc", &BenchItemInfo::desc, unquoted),
    numbered("stat%d", 0, &BenchItemInfo::stat),
    numbered("rate%d", 0, &BenchItemInfo::rate),
    numbered("kind%d", 0, &BenchItemInfo::kind, enum_),
    col("effects", &BenchItemInfo::effects, list(ParsePropEffects)),
    col("need_item", &BenchItemInfo::needItems, list(ParseIntItems)),
    col("tips", &BenchItemInfo::tips, list(ParseTextItems)),
    col("quality", &BenchItemInfo::quality),
    col("stack", &BenchItemInfo::stack),
    col("tradable", &BenchItemInfo::tradable));

constexpr int32_t kItemFiles = 6;
// One list per file, so that the files load side by side.
RecordList<BenchItemInfo> benchItems[kItemFiles];
// Rows of the large set are divided by this for the small one.
constexpr int32_t kSmallDivisor = 100;
int32_t gDivisor = 1;   // the set being generated
constexpr int32_t kItemRows = 24000;      // per file, about 15 MB each
constexpr int32_t kTechnicRows = 100000;  // about 8 MB

const char* const kGbkWords[] = { "\xC9\xF1\xB1\xF8", "\xC1\xE9\xCA\xAF", "\xBB\xF0\xD1\xE6", "\xB1\xF9\xCB\xAA",
                                  "\xC1\xFA\xCE\xC6", "\xCC\xEC\xC3\xFC" };
const char* const kEnumNames[] = { "AE_IsOnline", "AE_IsBlock", "AE_TimeOut", "Unknown_Name" };

std::string GbkText(std::mt19937& random, int32_t words)
{
    std::string text;
    for (int32_t i = 0; i < words; ++i)
        text += kGbkWords[random() % 6];
    return text;
}

void WriteItemTable(const std::string& path, int32_t seed)
{
    std::mt19937 random { uint32_t(seed) };
    std::string text = "guid,name,desc";
    for (int32_t i = 0; i < 20; ++i)
        text += ",stat" + std::to_string(i);
    for (int32_t i = 0; i < 6; ++i)
        text += ",rate" + std::to_string(i);
    for (int32_t i = 0; i < 4; ++i)
        text += ",kind" + std::to_string(i);
    text += ",effects,need_item,tips,quality,stack,tradable,unused_a,unused_b\r\n";
    for (int32_t row = 0; row < kItemRows / gDivisor; ++row) {
        text += std::to_string(row) + "," + GbkText(random, 3) + ",\"" + GbkText(random, 20) + " \"\"" +
                GbkText(random, 2) + "\"\" " + GbkText(random, 30) + "\"";
        for (int32_t i = 0; i < 20; ++i)
            text += "," + std::to_string(random() % 100000);
        for (int32_t i = 0; i < 6; ++i)
            text += "," + std::to_string(random() % 1000) + "." + std::to_string(random() % 100);
        for (int32_t i = 0; i < 4; ++i)
            text += std::string(",") + kEnumNames[random() % 4];
        text += ",AE_IsOnline " + std::to_string(random() % 50) + ";AE_IsBlock 2.5;Nope 1";
        text += ",1001;1002;" + std::to_string(random() % 9999) + ";7";
        text += "," + GbkText(random, 4) + ";" + GbkText(random, 6) + ";" + GbkText(random, 5);
        text += "," + std::to_string(random() % 300) + "," + std::to_string(random() % 70000) + ",true";
        text += "," + GbkText(random, 10) + "," + std::to_string(random()) + "\r\n";
    }
    std::ofstream(path + ".csv", std::ios::binary) << text;
}

void WriteTechnicTable(const std::string& path)
{
    std::mt19937 random(7);
    std::string text = "guid,cl_name,cl_desc,level,need_college_level,need_guild_prosperity,need_guild_money,"
                       "need_material,need_popularity,research_time,cl_icon\r\n";
    for (int32_t row = 0; row < kTechnicRows / gDivisor; ++row) {
        text += std::to_string(row % 12) + "," + GbkText(random, 2) + "," + GbkText(random, 8) + "," +
                std::to_string(row / 12 + 1);
        for (int32_t i = 0; i < 6; ++i)
            text += "," + std::to_string(random() % 100000);
        text += ",Icons.Tech" + std::to_string(row % 12) + "\r\n";
    }
    std::ofstream(path + ".csv", std::ios::binary) << text;
}

constexpr int32_t kQuestRows = 10000;        // '*'-separated, twenty dialogues each, about 15 MB
constexpr int32_t kAchievementRows = 40000;  // about 5 MB

void WriteQuestTable(const std::string& path)
{
    std::mt19937 random(11);
    std::string text = "guid*name*level*type*giver_dlg*direct_desc*receiver_dlg*rewardItems_and*rewardItems_or*"
                       "need_item*rewardMoney*rewardExp";
    for (int32_t n = 0; n < 20; ++n)
        text += "*dlg_npc_entry" + std::to_string(n) + "*dlg_content" + std::to_string(n);
    text += "\r\n";
    for (int32_t row = 0; row < kQuestRows / gDivisor; ++row) {
        text += std::to_string(row) + "*" + GbkText(random, 4) + "," + GbkText(random, 2) + "*" +
                std::to_string(random() % 100) + "*QT_Daily*" + GbkText(random, 30) + "*" + GbkText(random, 10) + "*" +
                GbkText(random, 20) + "*1001 2 1002 5*" + std::to_string(random() % 9999) + " 1 7 3*2001 2002*" +
                std::to_string(random() % 100000) + "*" + std::to_string(random() % 100000);
        for (int32_t n = 0; n < 20; ++n)
            text += "*" + std::to_string(random() % 3 ? 5000 + n : 0) + "*" + GbkText(random, 12);
        text += "\r\n";
    }
    std::ofstream(path + ".csv", std::ios::binary) << text;
}

void WriteAchievementTable(const std::string& path)
{
    std::mt19937 random(13);
    std::string text = "guid,name,desc,type_1,type_2,icon,point,reward_item,item_num,reward_money,reward_exp,"
                       "reward_rank,is_show,level,counter\r\n";
    for (int32_t row = 0; row < kAchievementRows / gDivisor; ++row) {
        int32_t category = int32_t(random() % 20);
        text += std::to_string(row) + "," + GbkText(random, 3) + "," + GbkText(random, 12) + ",C" +
                std::to_string(category) + ",S" + std::to_string(category * 10 + int32_t(random() % 10)) +
                ",Icons.Ach,10,1001,1,100,200,3," + (random() % 10 ? "true" : "false") + ",5,3;;5;" +
                std::to_string(random() % 1000) + "\r\n";
    }
    std::ofstream(path + ".csv", std::ios::binary) << text;
}

// Game feature tables at several times their real size: lists and enum
// names in cells, grouped and split filings, the activity sort.
struct FeatureTable {
    const char* name;
    const char* header;
    std::string (*row)(std::mt19937& random, int32_t row);
    int32_t rows;
    void (*load)(const char* path);
};

std::string Number(std::mt19937& random, uint32_t below) { return std::to_string(random() % below); }

void FreeActivityLists()
{
    ActivityDayList.clearAndFree();
    ActivityWeekList.clearAndFree();
    ActivityList.clearAndFree();
}

const FeatureTable kFeatureTables[] = {
    { "card", "guid,name,Describe1,Describe2,type,level,star_level,displayer_id,need_exp,static_effects,need_items,"
              "skill_guid,clock_time",
      [](std::mt19937& random, int32_t row) {
          return std::to_string(row / 5) + "," + GbkText(random, 3) + "," + GbkText(random, 12) + "," +
                 GbkText(random, 12) + ",kind," + std::to_string(row % 5 + 1) + "," + Number(random, 5) + "," +
                 Number(random, 9999) + "," + Number(random, 99999) + ",AE_IsOnline 10;AE_IsBlock 2.5," +
                 Number(random, 9999) + " 3;5002 1," + Number(random, 9999) + ",60";
      },
      40000, LoadCardTable },
    { "activity", "id,Name,BeginTime,EndTime,Time_Des,Content,About,WeekID,isDay,Priority,Entry",
      [](std::mt19937& random, int32_t row) {
          return std::to_string(row) + "," + GbkText(random, 3) + "," + Number(random, 2400) + ",0," +
                 GbkText(random, 4) + ",\"" + GbkText(random, 10) + "\"\"x\"\"\"," + GbkText(random, 10) + "," +
                 Number(random, 8) + "," + Number(random, 2) + "," + Number(random, 10) + "," + std::to_string(row);
      },
      20000, LoadActivityTable },
    { "camp", "flag,camp_id,camp_name,camp_desc,camp_icon,office_id,office_name,office_items1,office_items2,battle,"
              "battle_name,battle_needlvl",
      [](std::mt19937& random, int32_t row) {
          return std::to_string(row % 3 + 1) + "," + std::to_string(28 + row % 3) + "," + GbkText(random, 2) + "," +
                 GbkText(random, 10) + ",Icons.Camp," + Number(random, 99) + "," + GbkText(random, 2) +
                 ",101;102;103,201;202,war" + Number(random, 9) + "," + GbkText(random, 3) + ",40";
      },
      40000, LoadCampTable },
    { "building", "guid,level,description,need_buildings,gmoney,prosperity,material,popularity,building_time,"
                  "member_max,gmoney_max,gmaterial_max,exp_time,profit",
      [](std::mt19937& random, int32_t row) {
          return std::string(row % 2 ? "EGB_Pawnshop" : "EGB_Tailor") + "," + std::to_string(row % 200) + "," +
                 GbkText(random, 15) + ",EGB_ZongDuo 3;EGB_Granary 1," + Number(random, 9999) + "," +
                 Number(random, 9999) + "," + Number(random, 9999) + "," + Number(random, 9999) + ",90.9,1.5,2,3,4,5";
      },
      40000, LoadGBuildingTable },
    { "produce", "guid,need_building,gmoney,prosperity,material,popularity,building_time",
      [](std::mt19937& random, int32_t row) {
          return std::to_string(row % 5000) + ",EGB_College 2;EGB_Tailor " + Number(random, 9) + "," +
                 Number(random, 9999) + ",1,2,3," + Number(random, 999);
      },
      40000, LoadGProduceTable },
    { "catapult", "type,weapon_type,armor_type,group,force,skills",
      [](std::mt19937& random, int32_t row) {
          return std::to_string(row % 3000) + ",ECWT_Siege,ECAT_Fort," + Number(random, 9) + "," + Number(random, 3) +
                 ",101 1;102 2;103 3";
      },
      20000, LoadCatapultTypeTable },
    { "help", "id,tabName,parent,child,path,pic",
      [](std::mt19937& random, int32_t row) {
          return std::to_string(row) + ",Tab" + Number(random, 40) + "," + GbkText(random, 3) + "," +
                 GbkText(random, 3) + ",a/b/c,a.png;b.png;c.png";
      },
      40000, LoadHelpTable },
    { "fresh", "id,subId,desc,descList,questId,eventName,itemGuid,live_time,is_Continue,con_time,locX,locY",
      [](std::mt19937& random, int32_t row) {
          return std::to_string(row) + "," + Number(random, 300) + "," + GbkText(random, 20) + ",x," +
                 Number(random, 9999) + ",event" + std::to_string(row % 9000) + ",5001,1.5,1,2.5,100.25,-3.5";
      },
      40000, LoadFreshMDTable },
};

void WriteFeatureTable(const FeatureTable& table, const std::string& path)
{
    std::mt19937 random(11);
    std::string text = std::string(table.header) + "\r\n";
    for (int32_t row = 0; row < table.rows / gDivisor; ++row)
        text += table.row(random, row) + "\r\n";
    std::ofstream(path + ".csv", std::ios::binary) << text;
}

// The generated folder: made on first use, removed at exit.
class BenchData {
public:
    explicit BenchData(int32_t divisor)
    {
        gDivisor = divisor;
        for (int32_t i = 0; i < kTableFileKeySize; ++i)
            TableFileKey[i] = uint8_t(i * 7 + 3);
        m_folder = std::filesystem::temp_directory_path() /
                   ("talvor-table-bench-" + std::to_string(getpid()) + "-" + std::to_string(divisor));
        std::filesystem::create_directories(m_folder);
        for (int32_t i = 0; i < kItemFiles; ++i) {
            itemPaths.push_back((m_folder / ("item" + std::to_string(i))).string());
            WriteItemTable(itemPaths.back(), i);
        }
        technicPath = (m_folder / "technic").string();
        WriteTechnicTable(technicPath);
        questPath = (m_folder / "quest").string();
        WriteQuestTable(questPath);
        achievementPath = (m_folder / "achievement").string();
        WriteAchievementTable(achievementPath);
        for (const FeatureTable& table : kFeatureTables) {
            featurePaths.push_back((m_folder / table.name).string());
            WriteFeatureTable(table, featurePaths.back());
        }
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            csvBytes += int64_t(entry.file_size());
        LoadInTurn();   // writes the ".tbl" forms
        FreeAll();
        for (const auto& [path, separator] : AllTables())
            std::filesystem::remove(path + ".csv");
    }
    ~BenchData() { std::filesystem::remove_all(m_folder); }

    // Every table with its separator.
    std::vector<std::pair<std::string, char>> AllTables() const
    {
        std::vector<std::pair<std::string, char>> tables;
        for (const std::string& path : itemPaths)
            tables.emplace_back(path, ',');
        tables.emplace_back(technicPath, ',');
        tables.emplace_back(questPath, '*');
        tables.emplace_back(achievementPath, ',');
        for (const std::string& path : featurePaths)
            tables.emplace_back(path, ',');
        return tables;
    }
    // Every loader, each with its path.
    std::vector<std::function<void()>> Loads() const
    {
        std::vector<std::function<void()>> loads;
        for (size_t i = 0; i < itemPaths.size(); ++i)
            loads.emplace_back([this, i] { LoadCsv(itemPaths[i].c_str(), kBenchItemColumns, append(benchItems[i])); });
        loads.emplace_back([this] { LoadGuildTechnicTable(technicPath.c_str()); });
        loads.emplace_back([this] { LoadQuestTable(questPath.c_str()); });
        loads.emplace_back([this] { LoadAchievementTable(achievementPath.c_str()); });
        for (size_t i = 0; i < featurePaths.size(); ++i)
            loads.emplace_back([this, i] { kFeatureTables[i].load(featurePaths[i].c_str()); });
        return loads;
    }
    void LoadInTurn() const
    {
        for (const auto& load : Loads())
            load();
    }
    // As the game loads a run of independent tables.
    void LoadTogether() const
    {
        TableLoadBatch batch;
        std::vector<std::function<void()>> loads = Loads();
        std::vector<std::pair<std::string, char>> tables = AllTables();
        for (size_t i = 0; i < loads.size(); ++i)
            batch.Add(loads[i], TableFileWeight(tables[i].first.c_str()));
        batch.Start();
        batch.FinishAll();
    }
    static void FreeAll()
    {
        for (auto& items : benchItems)
            items.clearAndFree();
        FreeGuildTechnicTable();
        guildTechnicTypes.Empty();
        FreeQuestTable();
        FreeAchievementTable();
        FreeCardTable();
        FreeActivityLists();
        FreeCampTable();
        FreeGBuildingTable();
        FreeGProduceTable();
        FreeCatapultTypeTable();
        FreeHelpTable();
        FreeFreshMDTable();
    }

    std::vector<std::string> itemPaths;
    std::vector<std::string> featurePaths;
    std::string technicPath;
    std::string questPath;
    std::string achievementPath;
    int64_t csvBytes { 0 };

private:
    std::filesystem::path m_folder;
};

// The set of the benchmark's argument: 0 small, 1 large.
BenchData& Data(const benchmark::State& state)
{
    if (state.range(0) == 0) {
        static BenchData small(kSmallDivisor);
        return small;
    }
    static BenchData large(1);
    return large;
}

void ReadRaw(const BenchData& data)
{
    for (const auto& [path, separator] : data.AllTables()) {
        KArray<uint8_t> bytes;
        LoadFileBytes((path + ".tbl").c_str(), bytes, false);
        benchmark::DoNotOptimize(bytes.Data());
    }
}

// The processor time of each of the process's threads so far, by thread id,
// read thread by thread: that counts a thread running elsewhere up to now,
// where the process's clock may lag by a tick for each.
std::map<pid_t, double> ThreadSeconds()
{
    std::map<pid_t, double> seconds;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        pid_t thread = pid_t(std::stol(entry.path().filename().string()));
        // The kernel's number for a thread's own clock.
        clockid_t clock = clockid_t((~uint32_t(thread) << 3) | 6);
        timespec spent {};
        if (clock_gettime(clock, &spent) == 0)
            seconds[thread] = double(spent.tv_sec) + double(spent.tv_nsec) * 1e-9;
    }
    return seconds;
}

// Times a raw read of the set outside the measured time, for x_raw.
class RawReadClock {
public:
    explicit RawReadClock(benchmark::State& state) : m_state(state) { }
    void Read(const BenchData& data)
    {
        m_state.PauseTiming();
        auto start = std::chrono::steady_clock::now();
        ReadRaw(data);
        m_raw += std::chrono::steady_clock::now() - start;
        m_state.ResumeTiming();
    }
    // The measured time over the raw reads'.
    void Report(std::chrono::steady_clock::duration measured)
    {
        m_state.counters["x_raw"] = std::chrono::duration<double>(measured) / std::chrono::duration<double>(m_raw);
    }

private:
    benchmark::State& m_state;
    std::chrono::steady_clock::duration m_raw {};
};

void BM_RawRead(benchmark::State& state)
{
    BenchData& data = Data(state);
    for (auto _ : state)
        ReadRaw(data);
    state.SetBytesProcessed(state.iterations() * data.csvBytes);
}

void ReadTableFile(const std::string& path, char separator)
{
    KTableFile table(path.c_str(), separator, false);
    benchmark::DoNotOptimize(table.RowCount());
}

// Other work on the machine, made here so that a busy machine's figures come
// from one process: threads that only compute, each pinned to one of the
// processors this process may use, so that the loads' threads get a share of
// each processor and a helper may wait for one.
class BusyMachine {
public:
    explicit BusyMachine(int32_t perCore)
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof(allowed), &allowed);
        m_ids.resize(size_t(CPU_COUNT(&allowed) * perCore));
        for (int32_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &allowed))
                continue;
            for (int32_t i = 0; i < perCore; ++i) {
                m_threads.emplace_back([this] {
                    m_ids[size_t(m_next.fetch_add(1))] = pid_t(gettid());
                    m_started.fetch_add(1);
                    m_started.notify_all();
                    Spin();
                });
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pthread_setaffinity_np(m_threads.back().native_handle(), sizeof(one), &one);
            }
        }
        for (int32_t started = 0; (started = m_started.load()) < int32_t(m_ids.size());)
            m_started.wait(started);
    }
    // Whether the thread is one of the spinners.
    bool Owns(pid_t thread) const { return std::find(m_ids.begin(), m_ids.end(), thread) != m_ids.end(); }
    ~BusyMachine()
    {
        m_stop.store(true, std::memory_order_relaxed);
        for (std::thread& thread : m_threads)
            thread.join();
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    void Spin()
    {
        uint64_t sum = 0;
        while (!m_stop.load(std::memory_order_relaxed)) {
            for (uint64_t i = 0; i < 4096; ++i)
                benchmark::DoNotOptimize(sum += i);
        }
    }

    std::atomic<bool> m_stop { false };
    std::atomic<int32_t> m_next { 0 };      // the next spinner's place in m_ids
    std::atomic<int32_t> m_started { 0 };   // spinners whose ids are in
    std::vector<pid_t> m_ids;
    std::vector<std::thread> m_threads;
};

// Times run(data) against a raw read before each run; afterwards() goes
// outside the measured time. The processor time of busy's spinners is no
// part of cpu_x_wall.
template <typename Run>
void AgainstRawRead(benchmark::State& state, Run run, void (*afterwards)() = nullptr,
                    const BusyMachine* busy = nullptr)
{
    BenchData& data = Data(state);
    RawReadClock raw(state);
    std::chrono::steady_clock::duration measured {};
    double processor = 0;
    double loading = 0;   // the processor time of this thread, which loads
    const pid_t self = pid_t(gettid());
    for (auto _ : state) {
        raw.Read(data);
        std::map<pid_t, double> before = ThreadSeconds();
        auto start = std::chrono::steady_clock::now();
        run(data);
        measured += std::chrono::steady_clock::now() - start;
        for (const auto& [thread, seconds] : ThreadSeconds()) {
            double spent = seconds - (before.contains(thread) ? before[thread] : 0.0);
            if (!busy || !busy->Owns(thread))
                processor += spent;
            if (thread == self)
                loading += spent;
        }
        if (afterwards) {
            state.PauseTiming();
            afterwards();
            state.ResumeTiming();
        }
    }
    raw.Report(measured);
    state.counters["main_x_wall"] = loading / std::chrono::duration<double>(measured).count();
    state.counters["cpu_x_wall"] = processor / std::chrono::duration<double>(measured).count();
    state.SetBytesProcessed(state.iterations() * data.csvBytes);
}

void BM_TableFileOnly(benchmark::State& state)
{
    AgainstRawRead(state, [](const BenchData& data) {
        for (const auto& [path, separator] : data.AllTables())
            ReadTableFile(path, separator);
    });
}

void BM_TableFilesTogether(benchmark::State& state)
{
    AgainstRawRead(state, [](const BenchData& data) {
        TableLoadBatch batch;
        std::vector<std::pair<std::string, char>> tables = data.AllTables();
        for (const auto& [path, separator] : tables)
            batch.Add([&path, separator] { ReadTableFile(path, separator); }, TableFileWeight(path.c_str()));
        batch.Start();
        batch.FinishAll();
    });
}

void BM_Loaders(benchmark::State& state)
{
    AgainstRawRead(state, [](const BenchData& data) { data.LoadTogether(); }, BenchData::FreeAll);
}

void BM_LoadersInTurn(benchmark::State& state)
{
    AgainstRawRead(state, [](const BenchData& data) { data.LoadInTurn(); }, BenchData::FreeAll);
}

// Spinners per processor: with the loads' own threads, three threads for
// each processor, as on the machine shared by builds and other benchmarks.
constexpr int32_t kSpinnersPerCore = 2;

void BM_LoadersInTurnBusy(benchmark::State& state)
{
    Data(state);   // made before the machine gets busy
    BusyMachine busy(kSpinnersPerCore);
    AgainstRawRead(state, [](const BenchData& data) { data.LoadInTurn(); }, BenchData::FreeAll, &busy);
}

} // namespace

namespace {

// Wall time and, as CPU, the processor time of all threads; the 75th
// percentile beside median and spread, for a machine that others keep busy.
void Timed(benchmark::internal::Benchmark* bench)
{
    bench->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    bench->ComputeStatistics("p75", [](const std::vector<double>& values) {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0.0 : sorted[sorted.size() * 3 / 4];
    });
}

} // namespace

BENCHMARK(BM_RawRead)->Apply(Timed)->Iterations(5);
BENCHMARK(BM_TableFileOnly)->Apply(Timed)->Iterations(3);
BENCHMARK(BM_TableFilesTogether)->Apply(Timed)->Iterations(3);
BENCHMARK(BM_Loaders)->Apply(Timed)->Iterations(3);
// The loads in turn are judged by their p75 over repetitions in one
// process: enough of them for it to be one of the values in the upper
// quarter rather than the second highest.
constexpr int32_t kInTurnRepetitions = 10;
BENCHMARK(BM_LoadersInTurn)->Apply(Timed)->Iterations(3)->Repetitions(kInTurnRepetitions);
BENCHMARK(BM_LoadersInTurnBusy)->Apply(Timed)->Iterations(3)->Repetitions(kInTurnRepetitions);
