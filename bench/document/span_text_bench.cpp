// Span text and file positions on documents of 10^7 lines: copying a span of about 1 GiB
// (as UTF-16) of a document held in memory and of a UTF-8 file read in place, beside
// `iconv -f UTF-8 -t UTF-16LE` on the same file (the unit counts show equal work), and the
// file position of a logical position on an unedited file and after an edit (the byte
// walk over every line).
//
// Inputs come from a fixed seed: lines of 52 ASCII units and an LF, so 10^7 lines make
// 1.06 GB of UTF-16 and a 530 MB file.

#include "core/document/doc_core.h"
#include "core/runtime/host/core_globals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t Lines = 10000000;
constexpr int LineUnits = 52;

std::string LineText(std::mt19937& rng)
{
    std::string s(LineUnits, ' ');
    for (char& c : s)
        c = char('a' + rng() % 26);
    return s;
}

std::unique_ptr<CDocCore> MakeMemoryDoc()
{
    auto doc = std::make_unique<CDocCore>();
    if (!doc->m_aLines.InsertRange(0, Lines))
        return nullptr;
    std::mt19937 rng(42);
    for (int64_t i = 0; i < Lines; ++i) {
        const std::string text = LineText(rng);
        StrStruct* block = doc->AllocText(LineUnits);
        for (int k = 0; k < LineUnits; ++k)
            block->Text()[k] = char16_t(text[size_t(k)]);
        block->Text()[LineUnits] = 0;
        block->m_nLen = LineUnits;
        CStrLine* rec = doc->RecordAt(i);
        rec->m_pText = block;
        rec->m_wFlags = LineFlag::Held | LineFlag::Changed;
        rec->m_byFlags = i + 1 < Lines ? LineEndLf : LineEndNone;
    }
    return doc;
}

struct CUtf8File {
    std::string m_path;
    ~CUtf8File() { std::remove(m_path.c_str()); }
};

CUtf8File* Utf8File()
{
    static CUtf8File* file = [] {
        auto* f = new CUtf8File;
        f->m_path = "/tmp/ov_span_text_bench_" + std::to_string(getpid()) + ".txt";
        FILE* out = std::fopen(f->m_path.c_str(), "wb");
        std::mt19937 rng(42);
        for (int64_t i = 0; i < Lines; ++i) {
            std::string line = LineText(rng);
            if (i + 1 < Lines)
                line += '\n';
            std::fwrite(line.data(), 1, line.size(), out);
        }
        std::fclose(out);
        return f;
    }();
    return file;
}

/// The file's lines as records read in place from the whole-file mapping.
std::unique_ptr<CDocCore> MakeInPlaceDoc()
{
    CUtf8File* file = Utf8File();
    auto doc = std::make_unique<CDocCore>();
    const std::u16string path(file->m_path.begin(), file->m_path.end());
    if (ov::Failed(doc->m_File.Open(path.c_str())) || !doc->m_File.MapWhole())
        return nullptr;
    doc->m_nFileCodePage = 65001;
    doc->m_File.m_bFileBased = 1;
    if (!doc->m_aLines.InsertRange(0, Lines))
        return nullptr;
    const char* bytes = doc->m_File.m_pViewData;
    const uint64_t size = doc->m_File.m_nFileSize;
    uint64_t start = 0;
    for (int64_t i = 0; i < Lines; ++i) {
        const void* nl = std::memchr(bytes + start, '\n', size - start);
        const uint64_t end = nl ? uint64_t(static_cast<const char*>(nl) - bytes) : size;
        CStrLine* rec = doc->RecordAt(i);
        rec->SetStoredPos(start);
        rec->m_cbStored = uint32_t(end - start);
        rec->m_byFlags = uint8_t(LINE_IN_SOURCE | (nl ? LineEndLf : LineEndNone));
        start = end + 1;
    }
    doc->m_nMaxLineLength = LineUnits;
    doc->m_bFileOrderIntact = 1;  // after the records are made: making them clears it
    return doc;
}

void CopyWhole(benchmark::State& state, CDocCore* doc)
{
    g_nMaxThread = int(state.range(0));
    const CPointU end{LineUnits, Lines - 1};
    const uint64_t units = uint64_t(Lines) * (LineUnits + 1);
    std::vector<char16_t> buf(units + 1);
    int64_t n = 0;
    for (auto _ : state) {
        n = doc->GetSelStringLogicalBuf(buf.data(), buf.size(), CPointU{0, 0}, end, false, 0, false, false, false, false);
        benchmark::DoNotOptimize(buf.data());
    }
    if (n != int64_t(units)) {
        state.SkipWithError("the copy did not give every unit");
        return;
    }
    state.SetBytesProcessed(state.iterations() * int64_t(units) * 2);
    state.counters["units"] = double(n - 1);
}

void BM_CopySpanMemory(benchmark::State& state)
{
    static std::unique_ptr<CDocCore> doc = MakeMemoryDoc();
    if (!doc) {
        state.SkipWithError("no memory for the document");
        return;
    }
    CopyWhole(state, doc.get());
}

void BM_CopySpanUtf8InPlace(benchmark::State& state)
{
    static std::unique_ptr<CDocCore> doc = MakeInPlaceDoc();
    if (!doc) {
        state.SkipWithError("the file could not be read in place");
        return;
    }
    CopyWhole(state, doc.get());
}

// The outside tool on the same file; the unit count is its output bytes / 2.
void BM_IconvSameFile(benchmark::State& state)
{
    CUtf8File* file = Utf8File();
    const std::string out = file->m_path + ".u16";
    const std::string command = "iconv -f UTF-8 -t UTF-16LE '" + file->m_path + "' > '" + out + "'";
    int64_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("iconv failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        FILE* f = std::fopen(out.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        bytes = std::ftell(f);
        std::fclose(f);
    }
    std::remove(out.c_str());
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["units"] = double(bytes / 2);
}

// Random lines; range(0) 1 takes a random index in the line (its bytes are decoded), 0 the
// line start (the record's own offset only).
void BM_DiskPosUnedited(benchmark::State& state)
{
    static std::unique_ptr<CDocCore> doc = MakeInPlaceDoc();
    std::mt19937 rng(7);
    int64_t sum = 0;
    const bool index = state.range(0) != 0;
    for (auto _ : state) {
        const int64_t y = int64_t(rng() % uint32_t(Lines));
        const int64_t x = index ? int64_t(rng() % LineUnits) : 0;
        sum += doc->GetDiskPosCore(CPointU{x, y}, 65001, nullptr);
    }
    benchmark::DoNotOptimize(sum);
}

void BM_DiskPosAfterEdit(benchmark::State& state)
{
    static std::unique_ptr<CDocCore> doc = [] {
        std::unique_ptr<CDocCore> d = MakeInPlaceDoc();
        CStrLine* rec = d->GetStrLine(5);
        rec->Replace(d.get(), 0, 1, u"\u00e9", 1);
        rec->MarkEdited(d.get());
        return d;
    }();
    int64_t pos = 0;
    for (auto _ : state)
        pos = doc->GetDiskPosCore(CPointU{10, Lines - 1}, 65001, nullptr);
    state.counters["offset"] = double(pos);
}

}  // namespace

BENCHMARK(BM_CopySpanMemory)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopySpanUtf8InPlace)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IconvSameFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_DiskPosUnedited)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_DiskPosAfterEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
