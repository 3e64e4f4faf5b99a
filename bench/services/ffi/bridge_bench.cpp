// What a bridge entry adds to the service call it forwards to: ProxyConfig::encode (the entry
// guard and a new result wrapper behind its handle) beside the service's EncodeSettings on the
// same settings, no network involved; and a whole proxy round (make, encode, free) through the
// bridge.

#include "services/ffi/http.h"
#include "services/http/proxy.h"

#include <benchmark/benchmark.h>

namespace {

const api::ProxySettings Settings{api::Protocol::HTTP, "proxy.example", 8080, "user", "p%40ss"};

void BM_EncodeDirect(benchmark::State& state)
{
    for (auto _ : state) {
        api::Result<std::string> uri = api::http::proxy::EncodeSettings(Settings, true);
        benchmark::DoNotOptimize(uri.value().data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeDirect);

void BM_EncodeThroughBridge(benchmark::State& state)
{
    const api::ProxyConfig config{api::ProxyStatus::ManualSettings, Settings};
    for (auto _ : state) {
        auto uri = config.encode();
        benchmark::DoNotOptimize(uri->value().data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeThroughBridge);

// The empty answer of a configuration without a proxy: nearly all of it is the frame.
void BM_EncodeNoProxyThroughBridge(benchmark::State& state)
{
    const api::ProxyConfig config;
    for (auto _ : state) {
        auto uri = config.encode();
        benchmark::DoNotOptimize(uri->value().data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeNoProxyThroughBridge);

void BM_ManualSettingsThenEncode(benchmark::State& state)
{
    for (auto _ : state) {
        auto config = api::proxy_config_manual_settings(Settings);
        auto uri = config->encode();
        benchmark::DoNotOptimize(uri->value().data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ManualSettingsThenEncode);

} // namespace

BENCHMARK_MAIN();
