#pragma once
// TableLoadBatch: loads of tables that read and fill only their own records,
// run together on the work team while the calling thread goes on in its own
// order.
//
//     TableLoadBatch batch;
//     for (...) batch.Add([=] { LoadCardTable(path); }, TableFileWeight(path));
//     batch.Start();
//     for (int32_t n = 0; n < batch.Count(); ++n) {
//         ...                      // what comes before load n, in order
//         batch.Finish(n);
//     }
//
// Helpers take the loads heaviest first; Finish(n) does load n on the calling
// thread when no helper has begun it, else does other loads no one has begun
// until it is done. A load must not
// touch the name table, objects or packages, another table's records or
// anything else the calling thread may use meanwhile (the table file, its
// parsers, the enumeration names and the allocator are safe). The batch has
// the work team, so each load reads its table on one thread.
//
// A table file that would raise its fatal error inside a batch load keeps it
// instead: the file reads as failed, and Finish raises the error on the
// calling thread, so that everything the calling thread did before that
// load's place still comes before the error.
//
// The loads' results and the order of everything the caller does are the
// same whichever thread does which load.

#include "KString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KWorkTeam;

class TableLoadBatch {
public:
    TableLoadBatch();
    // Loads never begun are dropped; begun ones are waited for.
    ~TableLoadBatch();
    TableLoadBatch(const TableLoadBatch&) = delete;
    TableLoadBatch& operator=(const TableLoadBatch&) = delete;

    // Adds a load, numbered from 0 in the order of adding; weight orders the
    // helpers' picks (a file size will do). Before Start only.
    int32_t Add(std::function<void()> load, int64_t weight);
    int32_t Count() const { return int32_t(m_loads.size()); }
    // Opens the loads to the work team's helpers.
    void Start();
    // Returns once load number is done (doing it, or others, here meanwhile)
    // and raises the fatal error its table file kept.
    void Finish(int32_t number);
    // Finish of every load in number order.
    void FinishAll();

private:
    struct Load;
    static void Work(void* context, int32_t thread, int32_t from, int32_t to);
    // True when this thread claimed and did the load.
    static bool Claim(Load& load);

    std::vector<std::unique_ptr<Load>> m_loads;
    std::vector<Load*> m_heaviestFirst;
    std::unique_ptr<KWorkTeam> m_team;
};

// True while this thread does a batch load: the batch has the work team, so
// the table machinery reads on this thread alone.
bool InTableBatchLoad();

// The size of the table's ".tbl", else of its ".csv", else 0: the load's
// weight in a batch.
int64_t TableFileWeight(const char* path);
