// Package load and save against raw reads and writes of the same bytes.
//
// Each object has 3 ints, 2 floats, a string, a name, an 8-element int array
// and a reference to another object of its package, all away from their
// defaults. For each object count the package is built and saved once;
// the cases then time:
//   RawRead      read() of the whole file (file cache warm)
//   RawWrite     the same bytes through the file layer as a save writes
//                them: a new file written behind, a mebibyte a write,
//                renamed over the last one, whose handle is closed on the
//                files layer's thread
//   Load         OpenPackage(name, true) of the closed package
//   Save         SavePackageFile of the fully loaded package
//   Close        ClosePackage of the fully loaded package
// Compare Load with RawRead and Save with RawWrite at the same count. Times
// are wall times (a large save or load works on several threads); CPU is the
// processor time of all threads, and cpu_x_wall that over the wall time of
// the timed parts: helpers that spin while they wait show there. Run with
// --benchmark_enable_random_interleaving=true for the cases' repetitions
// alternated in one process, and their medians, spread and p75 compared.

#include "KClass.h"
#include "KFileArchive.h"
#include "KName.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KPlatform.h"
#include "PlatFiles.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class BenchItem : public KObject {
    K_CLASS(BenchItem, KObject)
    int32_t first { 0 };
    int32_t second { 0 };
    int32_t third { 0 };
    float speed { 0 };
    float scale { 0 };
    KString label;
    KName tag;
    KArray<int32_t> values;
    BenchItem* other { nullptr };
};

namespace {

void DeclareBenchItem(KStruct& type)
{
    KMemberList<BenchItem>(type)
        .Add(&BenchItem::first, "first")
        .Add(&BenchItem::second, "second")
        .Add(&BenchItem::third, "third")
        .Add(&BenchItem::speed, "speed")
        .Add(&BenchItem::scale, "scale")
        .Add(&BenchItem::label, "label")
        .Add(&BenchItem::tag, "tag")
        .Add(&BenchItem::values, "values")
        .Add(&BenchItem::other, "other");
}

template <typename T>
struct PageAligned {
    using value_type = T;
    static constexpr std::align_val_t kPage { 4096 };
    PageAligned() = default;
    template <typename U>
    PageAligned(const PageAligned<U>&)
    {
    }
    T* allocate(size_t count) { return static_cast<T*>(::operator new(count * sizeof(T), kPage)); }
    void deallocate(T* at, size_t) { ::operator delete(at, kPage); }
    bool operator==(const PageAligned&) const = default;
};

} // namespace

K_IMPLEMENT_CLASS(BenchItem, "Base", DeclareBenchItem)

namespace {

std::filesystem::path Root()
{
    static std::filesystem::path root = [] {
        std::filesystem::path path = std::filesystem::temp_directory_path()
            / ("package-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        InitNames();
        BenchItem::StaticClass();
        FinishClassRegistry();
        PkgRootDir = path.string().c_str();
        // The folder's name must outlive this function's static, which is
        // destroyed before the handler runs.
        static const std::filesystem::path* folder = new std::filesystem::path(path);
        std::atexit([] { std::filesystem::remove_all(*folder); });
        return path;
    }();
    return root;
}

std::string PackageName(int64_t count)
{
    return "items" + std::to_string(count);
}

// Builds and saves the package of count objects once; closed afterwards.
std::string MakePackage(int64_t count)
{
    std::filesystem::path path = Root() / PackageName(count);
    if (std::filesystem::exists(path))
        return path.string();
    KPackage* package = CreatePackage(PackageName(count).c_str(), "");
    std::vector<BenchItem*> items;
    items.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        std::string name = "Item_" + std::to_string(i);
        auto* item = static_cast<BenchItem*>(CreateObject(&BenchItem::StaticClass(), name.c_str(), nullptr, package));
        item->first = int32_t(i);
        item->second = int32_t(i * 3 + 1);
        item->third = -int32_t(i);
        item->speed = float(i) * 0.5f + 1;
        item->scale = 2.5f;
        item->label = ("label of item " + std::to_string(i)).c_str();
        item->tag = KName::FromText(i % 2 ? "odd" : "even");
        for (int32_t v = 0; v < 8; ++v)
            item->values.Push(int32_t(i) + v + 1);
        items.push_back(item);
    }
    // Each refers to a scattered other object of the package.
    for (int64_t i = 0; i < count; ++i)
        items[size_t(i)]->other = items[size_t((i * 7919 + 13) % count)];
    package->SavePackageFile();
    ClosePackage(package);
    return path.string();
}

// Page-aligned, as the system's own buffers for a file are: where the heap
// happens to place a plain vector, copying from the file cache into it ran
// up to five times slower.
using Bytes = std::vector<char, PageAligned<char>>;

Bytes ReadAll(const std::string& path)
{
    Bytes bytes(std::filesystem::file_size(path));
    int file = open(path.c_str(), O_RDONLY);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = read(file, bytes.data() + done, bytes.size() - done);
        if (got <= 0)
            break;
        done += size_t(got);
    }
    close(file);
    return bytes;
}

void SetBytes(benchmark::State& state, const std::string& path)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
    state.counters["per_object"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RawRead(benchmark::State& state)
{
    std::string path = MakePackage(state.range(0));
    for (auto _ : state) {
        Bytes bytes = ReadAll(path);
        benchmark::DoNotOptimize(bytes.data());
    }
    SetBytes(state, path);
}

// The file layer's calls of a save, without the objects: a save too writes
// a new file behind, in writes of up to a mebibyte, renames it over the old
// one and closes the old one's handle (its reader) on the files layer's
// thread. A file emptied in place instead would wait, in the timed loop,
// for the old pages to be dropped.
void RawWrite(benchmark::State& state)
{
    constexpr size_t kWrite = 1 << 20;
    std::string path = MakePackage(state.range(0));
    Bytes bytes = ReadAll(path);
    std::string copy = path + ".raw";
    std::string temporary = copy + ".tmp";
    plat::FileHandle previous {};
    for (auto _ : state) {
        std::unique_ptr<KFileWriter> file(
            OpenFileWriter(temporary.c_str(), FWF_ClearReadOnly | FWF_WriteBehind, true, false));
        if (!file) {
            state.SkipWithError("the file could not be made");
            break;
        }
        for (size_t done = 0; done < bytes.size(); done += kWrite)
            file->Serialize(bytes.data() + done, int32_t(std::min(kWrite, bytes.size() - done)));
        plat::FileHandle written = file->ReleaseFile();
        file.reset();
        if (!ReplaceFileByName(copy.c_str(), temporary.c_str())) {
            plat::Files().Close(written);
            state.SkipWithError("the file could not be replaced");
            break;
        }
        if (previous)
            plat::FileWorkLater([previous] { plat::Files().Close(previous); });
        previous = written;
    }
    if (previous)
        plat::Files().Close(previous);
    plat::FinishFileWork();
    std::filesystem::remove(copy);
    SetBytes(state, path);
}

// The processor time of all the process's threads so far.
double ProcessSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor and wall time of the timed parts, for cpu_x_wall.
struct TimedParts {
    double processor { 0 };
    double wall { 0 };
    double processorStart { 0 };
    double wallStart { 0 };

    void Begin()
    {
        processorStart = ProcessSeconds();
        wallStart = WallSeconds();
    }
    void End()
    {
        wall += WallSeconds() - wallStart;
        processor += ProcessSeconds() - processorStart;
    }
    void Report(benchmark::State& state) const
    {
        state.counters["cpu_x_wall"] = wall > 0 ? processor / wall : 0;
    }
};

void Load(benchmark::State& state)
{
    std::string path = MakePackage(state.range(0));
    std::string name = PackageName(state.range(0));
    TimedParts parts;
    for (auto _ : state) {
        parts.Begin();
        KPackage* package = OpenPackage(name.c_str(), true);
        parts.End();
        state.PauseTiming();
        if (!package || package->index.Count() != state.range(0))
            state.SkipWithError("the package did not load");
        else
            ClosePackage(package);
        state.ResumeTiming();
    }
    parts.Report(state);
    SetBytes(state, path);
}

void Save(benchmark::State& state)
{
    std::string path = MakePackage(state.range(0));
    KPackage* package = OpenPackage(PackageName(state.range(0)).c_str(), true);
    for (auto _ : state)
        package->SavePackageFile();
    ClosePackage(package);
    SetBytes(state, path);
}

void Counts(benchmark::internal::Benchmark* bench)
{
    for (int64_t count : { 1000, 10000, 100000, 1000000 })
        bench->Arg(count);
    bench->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Repetitions(7)->ReportAggregatesOnly(true);
    bench->ComputeStatistics("p75", [](const std::vector<double>& values) {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0.0 : sorted[sorted.size() * 3 / 4];
    });
}

} // namespace

BENCHMARK(RawRead)->Apply(Counts);
BENCHMARK(RawWrite)->Apply(Counts);
BENCHMARK(Load)->Apply(Counts);
BENCHMARK(Save)->Apply(Counts);

namespace {

void Close(benchmark::State& state)
{
    std::string path = MakePackage(state.range(0));
    std::string name = PackageName(state.range(0));
    TimedParts parts;
    for (auto _ : state) {
        state.PauseTiming();
        KPackage* package = OpenPackage(name.c_str(), true);
        state.ResumeTiming();
        if (!package || package->index.Count() != state.range(0)) {
            state.SkipWithError("the package did not load");
            break;
        }
        parts.Begin();
        ClosePackage(package);
        parts.End();
    }
    parts.Report(state);
    SetBytes(state, path);
}

} // namespace

BENCHMARK(Close)->Apply(Counts);
