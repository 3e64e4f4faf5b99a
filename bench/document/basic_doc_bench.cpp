// The document object: GetText of a whole document beside a plain copy of the same UTF-16
// bytes (the limit it is measured against), the character check over clean text with
// every check on, and one update frame over 1,000 documents with a view each.
//
// Inputs come from fixed seeds: lines of 10 to 40 units of ASCII letters and spaces. The
// default sizes are 2 M lines (about 100 MB of text); `--huge` adds the 20 M-line,
// 1 GiB document.

#include "bench/support/bench_main.h"
#include "core/document/basic_doc.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/kernels/kernel_table.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A document of n lines with LF ends; bytes gets the UTF-16 bytes of its text.
std::unique_ptr<CBasicDoc> MakeDoc(int64_t n, uint64_t& bytes, const CConfigCore* config = nullptr)
{
    auto doc = std::make_unique<CBasicDoc>(config, nullptr);
    doc->NewDocument(LineEndLf);
    if (!doc->m_aLines.InsertRange(1, n - 1))
        return nullptr;
    std::mt19937 rng(42);
    char16_t text[64];
    bytes = 0;
    for (int64_t i = 0; i < n; ++i) {
        const int len = 10 + int(rng() % 31);
        for (int k = 0; k < len; ++k)
            text[k] = rng() % 6 == 0 ? u' ' : char16_t(u'a' + rng() % 26);
        StrStruct* block = doc->AllocText(len);
        std::memcpy(block->Text(), text, size_t(len) * 2);
        block->Text()[len] = 0;
        block->m_nLen = len;
        CStrLine* rec = doc->RecordAt(i);
        rec->m_pText = block;
        rec->m_wFlags = LineFlag::Held;
        rec->SetLineEnd(i + 1 < n ? LineEndLf : LineEndNone);
        bytes += uint64_t(len + (i + 1 < n ? 1 : 0)) * 2;
    }
    return doc;
}

void BM_GetText(benchmark::State& state)
{
    uint64_t bytes = 0;
    auto doc = MakeDoc(state.range(0), bytes);
    for (auto _ : state) {
        std::u16string text = doc->GetText();
        benchmark::DoNotOptimize(text.data());
        state.counters["units"] = double(text.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

// The limit: one plain copy of as many bytes into a fresh string, as GetText makes one.
void BM_PlainCopy(benchmark::State& state)
{
    uint64_t bytes = 0;
    auto doc = MakeDoc(state.range(0), bytes);
    const std::u16string source = doc->GetText();
    doc.reset();
    for (auto _ : state) {
        std::u16string copy;
        copy.resize(source.size());
        std::memcpy(copy.data(), source.data(), source.size() * 2);
        benchmark::DoNotOptimize(copy.data());
        state.counters["units"] = double(copy.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

void BM_FindCheckedChar(benchmark::State& state)
{
    CConfigCore config;
    config.m_CustomizeInfo.m_byteCharCheck = 0x02 | 0x04 | 0x08 | 0x10;
    config.m_aCharRanges.emplace_back(0x3040, 0x30FF, nullptr);
    uint64_t bytes = 0;
    auto doc = MakeDoc(state.range(0), bytes, &config);
    for (auto _ : state) {
        CPointU pos;
        uint8_t kind = 0;
        benchmark::DoNotOptimize(doc->FindCheckedChar(pos, kind, 0));
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

class CCountingView : public IBasicDocView {
public:
    void OnDocUpdate(long, void*) override { ++m_nUpdates; }
    bool AdjustColumnsOfLinesIfActive(int64_t, int64_t) override { return false; }
    bool AdjustColumnsVisibleIfActive(unsigned, unsigned*) override { return false; }
    int64_t m_nUpdates = 0;
};

// One frame over 1,000 documents with a view each; every tenth document changes.
void BM_UpdateFrame(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<std::unique_ptr<CBasicDoc>> docs;
    std::vector<CCountingView> views(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        docs.push_back(std::make_unique<CBasicDoc>(nullptr, nullptr));
        docs.back()->NewDocument(LineEndLf);
        docs.back()->AddView(&views[size_t(i)], nullptr);
    }
    for (auto _ : state) {
        UpdateFrameBegin();
        for (int i = 0; i < n; i += 10)
            docs[size_t(i)]->m_nModifyCount.fetch_add(1, std::memory_order_relaxed);
        UpdateFrameEnd();
    }
    state.counters["updates"] = double(views[0].m_nUpdates);
    for (int i = 0; i < n; ++i)
        docs[size_t(i)]->RemoveView(&views[size_t(i)], nullptr);
}

void Register(bool huge)
{
    const int64_t lines = huge ? 20000000 : 2000000;
    benchmark::RegisterBenchmark("GetText", BM_GetText)->Arg(lines)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("PlainCopy", BM_PlainCopy)->Arg(lines)->Unit(benchmark::kMillisecond)->UseRealTime();
    if (huge)
        return;
    benchmark::RegisterBenchmark("FindCheckedChar", BM_FindCheckedChar)
        ->Arg(lines)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("UpdateFrame", BM_UpdateFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithHugeOption(argc, argv, Register);
}
