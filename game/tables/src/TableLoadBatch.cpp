#include "TableLoadBatch.h"

#include "KFatal.h"
#include "KFileArchive.h"
#include "KTableFileImage.h"
#include "KWorkTeam.h"

#include <algorithm>

namespace {

enum LoadState : int32_t { kWaiting, kRunning, kDone };

// Where this thread's batch load keeps its fatal error; null outside one.
thread_local KString* tKeptFatal = nullptr;

} // namespace

KeepTableFatal::KeepTableFatal(KString& kept) : m_previous(tKeptFatal) { tKeptFatal = &kept; }
KeepTableFatal::~KeepTableFatal() { tKeptFatal = m_previous; }

void RaiseTableFatal(const char* text)
{
    if (!tKeptFatal)
        RaiseErrorf("%s", text);
    if (tKeptFatal->IsEmpty())
        *tKeptFatal = text;
}

bool InTableBatchLoad() { return tKeptFatal != nullptr; }

struct TableLoadBatch::Load {
    std::function<void()> run;
    int64_t weight { 0 };
    std::atomic<int32_t> state { kWaiting };
    KString fatal;   // the fatal error its table files kept
};

TableLoadBatch::TableLoadBatch() = default;

TableLoadBatch::~TableLoadBatch()
{
    // Left early (the caller raised): what no thread has begun is dropped.
    for (auto& load : m_loads) {
        int32_t waiting = kWaiting;
        load->state.compare_exchange_strong(waiting, kDone, std::memory_order_acq_rel);
    }
    for (auto& load : m_loads)
        AwaitCount(load->state, kDone);
    m_team.reset();
}

int32_t TableLoadBatch::Add(std::function<void()> load, int64_t weight)
{
    auto added = std::make_unique<Load>();
    added->run = std::move(load);
    added->weight = weight;
    m_loads.push_back(std::move(added));
    return Count() - 1;
}

bool TableLoadBatch::Claim(Load& load)
{
    int32_t waiting = kWaiting;
    if (!load.state.compare_exchange_strong(waiting, kRunning, std::memory_order_acq_rel))
        return false;
    // Done also when the load raises, so that no one waits for it forever.
    struct Done {
        Load& load;
        ~Done()
        {
            load.state.store(kDone, std::memory_order_release);
            load.state.notify_all();
        }
    } done { load };
    KeepTableFatal keep(load.fatal);
    load.run();
    return true;
}

void TableLoadBatch::Work(void* context, int32_t, int32_t from, int32_t to)
{
    auto& batch = *static_cast<TableLoadBatch*>(context);
    for (int32_t index = from; index < to; ++index)
        Claim(*batch.m_heaviestFirst[size_t(index)]);
}

void TableLoadBatch::Start()
{
    if (m_loads.size() < 2)
        return;
    m_heaviestFirst.clear();
    for (auto& load : m_loads)
        m_heaviestFirst.push_back(load.get());
    std::stable_sort(m_heaviestFirst.begin(), m_heaviestFirst.end(),
                     [](const Load* a, const Load* b) { return a->weight > b->weight; });
    m_team = std::make_unique<KWorkTeam>(MachineThreads());
    if (m_team->Threads() < 2) {
        m_team.reset();
        return;
    }
    int32_t count = Count();
    m_team->Start(&Work, this, count, 1, count);
}

void TableLoadBatch::Finish(int32_t number)
{
    Load& load = *m_loads[size_t(number)];
    if (!Claim(load)) {
        // While a helper does it, this thread does loads no one has begun.
        for (Load* other : m_heaviestFirst) {
            if (load.state.load(std::memory_order_acquire) == kDone)
                break;
            Claim(*other);
        }
        AwaitCount(load.state, kDone);
    }
    if (!load.fatal.IsEmpty())
        RaiseErrorf("%s", load.fatal.Text());
}

void TableLoadBatch::FinishAll()
{
    for (int32_t number = 0; number < Count(); ++number)
        Finish(number);
    // Every load is done; the helpers only leave the job.
    m_team.reset();
}

int64_t TableFileWeight(const char* path)
{
    for (const char* extension : { ".tbl", ".csv" }) {
        std::unique_ptr<KFileReader> file(OpenFileReader(KString(path).Concat(extension).Text(), false, false));
        if (file)
            return file->TotalSize();
    }
    return 0;
}
