// The selection conversions of a whole document through the convert driver, over a text of
// lines of about 60 bytes (fixed seed): upper case of mixed-case text in memory on every
// worker and on one, and read in place from its UTF-8 file; lower case of lower-case text
// and form C of composed text (nothing written); form D of Latin text with one accented
// letter in ten. Peers in the same run: a parallel copy of every line's text into fresh
// blocks (every unit read and written once), a parallel read of every unit, and
// `tr a-z A-Z` of the file to /dev/null and to a file.
//
//   selection_convert_bench [--lines N] [benchmark options]     (default 17,500,000 lines, ~1 GiB)

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/timed_rows.h"
#include "core/document/basic_doc.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/memory/arena.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

using ov::bench::Timed;

int64_t g_nLines = 17'500'000;
int g_nCores = 15;

/// The two texts: mixed case ASCII words, and lower-case Latin words in which one letter in
/// ten is a composed accented letter (written as UTF-8).
const std::string& TextPath(bool latin)
{
    static std::string paths[2];
    std::string& path = paths[latin];
    if (!path.empty())
        return path;
    path = (ov::bench::ScratchFolder() / (latin ? "convert_latin.txt" : "convert_mixed.txt")).string();
    std::ofstream out(path, std::ios::binary);
    uint64_t s = latin ? 0x9E3779B97F4A7C15ull : 0x2545F4914F6CDD1Dull;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    std::string line;
    for (int64_t i = 0; i < g_nLines; ++i) {
        line.clear();
        while (line.size() < 58) {
            const int word = int(3 + next() % 8);
            for (int k = 0; k < word; ++k) {
                const uint64_t r = next();
                if (latin && r % 10 == 0)
                    line += "\xC3\xA9";  // U+00E9
                else if (latin)
                    line += char('a' + r % 26);
                else
                    line += char((r & 64 ? 'A' : 'a') + (r >> 8) % 26);
            }
            line += ' ';
        }
        line.back() = '\n';
        out.write(line.data(), std::streamsize(line.size()));
    }
    return path;
}

/// A document of the benchmark with the peer passes as its own members.
class CConvertBenchDoc : public CBasicDoc {
public:
    CConvertBenchDoc() : CBasicDoc(nullptr, nullptr) {}
    struct CSlot : CParallelSlot {
        ~CSlot() { delete pThreadContext; }
        ov::HRESULT Initialize(CDocCore* doc, CParallelData*)
        {
            if (ColumnsFileBacked(doc)) {
                pThreadContext = new CThreadBuf(doc, false, false);
                m_buf.GetBuf(int(ColumnLineUnits(doc)));
            }
            return 0;
        }
        CLineBuf m_buf;
    };
    /// Copies every line's text into a fresh block of the slot's arena.
    int32_t CopyLines(CParallelData* data, CSlot* slot)
    {
        int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
        do {
            for (int64_t y = first; y < end; ++y) {
                const StrStruct* text = RecordAt(y)->m_pText;
                if (!text || !text->m_nLen)
                    continue;
                auto* block = static_cast<StrStruct*>(slot->pHeap->Reserve(StrStructBytes(text->m_nLen)));
                if (!block)
                    return ov::E_OUTOFMEMORY;
                std::memcpy(block->Text(), text->Text(), size_t(text->m_nLen) * 2 + 2);
                block->m_nLen = text->m_nLen;
                slot->nCount += block->m_nLen;
            }
        } while (ClaimNextBlock(*data, first, end));
        return 0;
    }
    /// Reads every unit of every line (a sum, so nothing is skipped).
    int32_t ReadLines(CParallelData* data, CSlot* slot)
    {
        int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
        uint64_t sum = 0;
        do {
            for (int64_t y = first; y < end; ++y) {
                const StrStruct* text = RecordAt(y)->m_pText;
                if (!text)
                    continue;
                const char16_t* p = text->Text();
                for (int32_t i = 0; i < text->m_nLen; ++i)
                    sum += p[i];
            }
        } while (ClaimNextBlock(*data, first, end));
        slot->nCount = int64_t(sum & 1);
        return 0;
    }
};

std::unique_ptr<CConvertBenchDoc> OpenDoc(bool latin, bool inPlace)
{
    auto doc = std::make_unique<CConvertBenchDoc>();
    doc->NewDocument(0);
    const std::string& path = TextPath(latin);
    const bool saved = g_bUseTempFileRead;
    g_bUseTempFileRead = inPlace;
    const int64_t read =
        doc->OpenFile(std::u16string(path.begin(), path.end()).c_str(), 65001, inPlace ? 1 : 2, 0, uint64_t(-1));
    g_bUseTempFileRead = saved;
    if (read < 0)
        return nullptr;
    return doc;
}

/// The driver over the whole document on `workers` workers; false on failure.
bool ConvertAll(CConvertBenchDoc* doc, uint32_t id, int workers, long& changed)
{
    doc->m_nConvertSlotsForTest = workers;
    const int64_t last = doc->GetLineCount() - 1;
    CPointU end{doc->GetLineLength(last, true), last};
    changed = 0;
    return doc->DoConvert1(nullptr, {0, 0}, end, id, nullptr, nullptr, &changed, {0, -1}, {0, -1}, nullptr, nullptr,
                           0, nullptr) >= 0;
}

/// A conversion row: a fresh document per iteration when the conversion changes it.
void ConvertRow(benchmark::State& state, std::string name, bool latin, bool inPlace, uint32_t id, int workers,
                bool writesNothing)
{
    g_nMaxThread = g_nCores;
    std::unique_ptr<CConvertBenchDoc> doc;
    for (auto _ : state) {
        state.PauseTiming();
        if (!doc || !writesNothing)
            doc = OpenDoc(latin, inPlace);
        state.ResumeTiming();
        if (!doc)
            return state.SkipWithError("open failed");
        long changed = 0;
        if (!Timed(state, name, [&] { return ConvertAll(doc.get(), id, workers, changed); }))
            return state.SkipWithError("the conversion failed");
        state.counters["changed"] = double(changed);
        if (writesNothing && changed != 0)
            return state.SkipWithError("a conversion that should change nothing wrote lines");
    }
}

void PeerPass(benchmark::State& state, bool copy)
{
    g_nMaxThread = g_nCores;
    std::unique_ptr<CConvertBenchDoc> doc = OpenDoc(false, false);
    if (!doc)
        return state.SkipWithError("open failed");
    for (auto _ : state) {
        CParallelData data;
        data.m_nFirst = data.m_nWholeFirst = 0;
        data.m_nEnd = doc->GetLineCount();
        data.m_bUseArena = 1;
        data.nForceSlots = g_nCores;
        int64_t units = 0;
        Timed(state, copy ? "parallel copy" : "parallel read", [&] {
            return copy ? WalkMapViews<CParallelData, CConvertBenchDoc::CSlot, &CConvertBenchDoc::CopyLines>(
                              doc.get(), data, &units, 0, nullptr) >= 0
                        : WalkMapViews<CParallelData, CConvertBenchDoc::CSlot, &CConvertBenchDoc::ReadLines>(
                              doc.get(), data, &units, 0, nullptr) >= 0;
        });
    }
}

void TrPeer(benchmark::State& state, bool toFile)
{
    const std::string out = toFile ? (ov::bench::ScratchFolder() / "convert_tr.txt").string() : "/dev/null";
    const std::string command = "LC_ALL=C tr a-z A-Z < '" + TextPath(false) + "' > '" + out + "'";
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, toFile ? "tr to a file" : "tr", command))
            return state.SkipWithError("tr failed");
}

void Register()
{
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Peer/tr", TrPeer, false);
    add("Peer/tr_to_file", TrPeer, true);
    add("Peer/parallel_copy", PeerPass, true);
    add("Peer/parallel_read", PeerPass, false);
    add("Upper/all/memory", ConvertRow, std::string("upper all memory"), false, false, 1u, g_nCores, false);
    add("Upper/one/memory", ConvertRow, std::string("upper one memory"), false, false, 1u, 1, false);
    add("Upper/all/in_place", ConvertRow, std::string("upper all in place"), false, true, 1u, g_nCores, false);
    add("Lower/unchanged", ConvertRow, std::string("lower of lower case"), true, false, 0u, g_nCores, true);
    add("NFC/unchanged", ConvertRow, std::string("nfc of composed"), true, false, 5u, g_nCores, true);
    add("NFD/latin", ConvertRow, std::string("nfd of latin"), true, false, 6u, g_nCores, false);
}

using ov::bench::Ratio;

double Best(const std::string& name)
{
    return ov::bench::BestWall(name);
}

void PrintTable()
{
    ov::bench::PrintTimedRows();
    std::printf("upper all memory / parallel copy %.2f (aim <= 1.0); tr / upper all memory %.2f (aim >= 5)\n",
                Ratio(Best("upper all memory"), Best("parallel copy")), Ratio(Best("tr"), Best("upper all memory")));
    std::printf("tr to a file / upper all in place %.2f (aim > 1); upper one / all %.2f (aim >= 8)\n",
                Ratio(Best("tr to a file"), Best("upper all in place")),
                Ratio(Best("upper one memory"), Best("upper all memory")));
    std::printf("lower of lower case / parallel read %.2f (aim <= 1.2); nfc of composed / parallel read %.2f "
                "(aim <= 1.5); nfd of latin / parallel copy %.2f\n",
                Ratio(Best("lower of lower case"), Best("parallel read")),
                Ratio(Best("nfc of composed"), Best("parallel read")),
                Ratio(Best("nfd of latin"), Best("parallel copy")));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    g_nCores = int(std::max(1u, std::min(15u, std::thread::hardware_concurrency())));
    Register();
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
