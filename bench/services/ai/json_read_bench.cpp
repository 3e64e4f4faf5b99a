// Strict reading of provider answers: the parser that marks repeated keys beside nlohmann's
// own parser on the same text, and the table-driven reading of the parsed document.

#include "services/ai/json_read.h"
#include "services/ai/provider_records.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

// A store-list page of `count` stores with an unlisted key each, from a fixed seed.
std::string StoresPage(size_t count)
{
    std::mt19937 random(42);
    std::string text = R"({"fileSearchStores":[)";
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        text += R"({"name":"fileSearchStores/store-)" + std::to_string(random()) + R"(","displayName":"Store )" +
                std::to_string(i) + R"(","createTime":"2025-06-0)" + std::to_string(1 + random() % 9) +
                R"(T12:00:00.123456Z","activeDocumentsCount":")" + std::to_string(random() % 1000) + R"("})";
    }
    text += R"(],"nextPageToken":"tok"})";
    return text;
}

void BM_ParseNlohmann(benchmark::State& state)
{
    const std::string text = StoresPage(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(api::ai::Json::parse(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseNlohmann)->Arg(20)->Arg(1000);

void BM_ParseMarking(benchmark::State& state)
{
    const std::string text = StoresPage(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(api::ai::ParseJson(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseMarking)->Arg(20)->Arg(1000);

void BM_ReadStoresPage(benchmark::State& state)
{
    const std::string text = StoresPage(size_t(state.range(0)));
    size_t stores = 0;
    for (auto _ : state) {
        auto page = api::ai::ReadJson<api::providers::google::GoogleListFileSearchStoresResponse>(text);
        stores = page.value().file_search_stores.size();
        benchmark::DoNotOptimize(stores);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["stores"] = double(stores);
}
BENCHMARK(BM_ReadStoresPage)->Arg(20)->Arg(1000);

} // namespace
BENCHMARK_MAIN();
