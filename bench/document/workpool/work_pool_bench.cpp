// Round trip of small items through the worker pool: submit a batch, wait
// until every item ran.
#include "core/document/workpool/work_pool.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

struct CBatch {
    std::atomic<int64_t> nLeft{0};
};

void Finish(void* arg)
{
    auto* batch = static_cast<CBatch*>(arg);
    if (batch->nLeft.fetch_sub(1, std::memory_order_acq_rel) == 1)
        batch->nLeft.notify_one();
}

void BM_SubmitBatch(benchmark::State& state)
{
    const int64_t items = state.range(0);
    CBatch batch;
    for (auto _ : state) {
        batch.nLeft.store(items);
        for (int64_t i = 0; i < items; ++i) {
            if (!ov::SubmitWork(&Finish, &batch))
                Finish(&batch);  // a refused item runs on the caller
        }
        for (int64_t left = batch.nLeft.load(); left != 0; left = batch.nLeft.load())
            batch.nLeft.wait(left);
    }
    state.SetItemsProcessed(state.iterations() * items);
}

}  // namespace

BENCHMARK(BM_SubmitBatch)->Arg(1)->Arg(64)->Arg(4096)->UseRealTime();

BENCHMARK_MAIN();
