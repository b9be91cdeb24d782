// Data tables loaded through the table machinery against a raw read of the
// same files. About 120 MB of CSV shaped like the game's tables (many
// columns, GBK texts, enumeration names and lists in cells) is generated
// into a temporary folder at start and removed at exit; the first load
// writes the ".tbl" forms, which every timed run then reads, as the game
// does from its second start on.
//
//   BM_RawRead        the ".tbl" bytes read into memory
//   BM_TableFileOnly  KTableFile alone: read, decipher, cut into cells
//   BM_Loaders        the loaders: the above plus every record filled

#include "AchievementTables.h"
#include "GuildTechnicTable.h"
#include "KFileHelpers.h"
#include "KTableFile.h"
#include "QuestTables.h"
#include "TableFileKey.h"
#include "TableLoader.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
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

RecordList<BenchItemInfo> benchItems;

constexpr int32_t kItemFiles = 6;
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
    for (int32_t row = 0; row < kItemRows; ++row) {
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
    for (int32_t row = 0; row < kTechnicRows; ++row) {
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
    for (int32_t row = 0; row < kQuestRows; ++row) {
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
    for (int32_t row = 0; row < kAchievementRows; ++row) {
        int32_t category = int32_t(random() % 20);
        text += std::to_string(row) + "," + GbkText(random, 3) + "," + GbkText(random, 12) + ",C" +
                std::to_string(category) + ",S" + std::to_string(category * 10 + int32_t(random() % 10)) +
                ",Icons.Ach,10,1001,1,100,200,3," + (random() % 10 ? "true" : "false") + ",5,3;;5;" +
                std::to_string(random() % 1000) + "\r\n";
    }
    std::ofstream(path + ".csv", std::ios::binary) << text;
}

// The generated folder: made on first use, removed at exit.
class BenchData {
public:
    BenchData()
    {
        for (int32_t i = 0; i < kTableFileKeySize; ++i)
            TableFileKey[i] = uint8_t(i * 7 + 3);
        m_folder = std::filesystem::temp_directory_path() / ("talvor-table-bench-" + std::to_string(getpid()));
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
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            csvBytes += int64_t(entry.file_size());
        LoadAll();   // writes the ".tbl" forms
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
        return tables;
    }
    void LoadAll() const
    {
        for (const std::string& path : itemPaths)
            LoadCsv(path.c_str(), kBenchItemColumns, append(benchItems));
        LoadGuildTechnicTable(technicPath.c_str());
        LoadQuestTable(questPath.c_str());
        LoadAchievementTable(achievementPath.c_str());
    }
    static void FreeAll()
    {
        benchItems.clearAndFree();
        FreeGuildTechnicTable();
        guildTechnicTypes.Empty();
        FreeQuestTable();
        FreeAchievementTable();
    }

    std::vector<std::string> itemPaths;
    std::string technicPath;
    std::string questPath;
    std::string achievementPath;
    int64_t csvBytes { 0 };

private:
    std::filesystem::path m_folder;
};

BenchData& Data()
{
    static BenchData data;
    return data;
}

void BM_RawRead(benchmark::State& state)
{
    BenchData& data = Data();
    for (auto _ : state) {
        for (const auto& [path, separator] : data.AllTables()) {
            KArray<uint8_t> bytes;
            LoadFileBytes((path + ".tbl").c_str(), bytes, false);
            benchmark::DoNotOptimize(bytes.Data());
        }
    }
    state.SetBytesProcessed(state.iterations() * data.csvBytes);
}

void BM_TableFileOnly(benchmark::State& state)
{
    BenchData& data = Data();
    for (auto _ : state) {
        for (const auto& [path, separator] : data.AllTables()) {
            KTableFile table(path.c_str(), separator, false);
            benchmark::DoNotOptimize(table.RowCount());
        }
    }
    state.SetBytesProcessed(state.iterations() * data.csvBytes);
}

void BM_Loaders(benchmark::State& state)
{
    BenchData& data = Data();
    for (auto _ : state) {
        data.LoadAll();
        state.PauseTiming();
        BenchData::FreeAll();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * data.csvBytes);
}

} // namespace

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TableFileOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Loaders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
