// The key passes of the separated-values join over a comma-separated file of lines of
// about 57 bytes whose key column 0 is "K" and ten digits (fixed seed), in memory and read
// in place as UTF-8: the hash pass of whole cells (folded) on every worker and on one,
// against a parallel pass that only finds the key cell of every line; the sort of the
// hashes by hash and back by line on every worker against one-thread std::sort; the text
// keys with their sort by length; and the key pass plus its sort against
// `sort -t, -k1,1` of the file.
//
//   join_keys_bench [--lines N] [benchmark options]     (default 17,500,000 lines, ~1 GiB)

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/timed_rows.h"
#include "core/csv/scan.h"
#include "core/document/basic_doc.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/join/join_keys.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/memory/arena.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using ov::bench::Timed;
using Clock = std::chrono::steady_clock;

// Both globals are settled in main before Register runs: the line count sizes the input file, and
// the core count goes into row arguments and row names.
int64_t g_nLines = 17'500'000;
int g_nCores = 15;

// Writes the input on the first call and returns the same path afterwards, so the line count must
// be final before any row asks for the file.
const std::string& InputPath()
{
    static std::string path;
    if (!path.empty())
        return path;
    path = (ov::bench::ScratchFolder() / "join_keys.csv").string();
    std::ofstream out(path, std::ios::binary);
    // A xorshift generator with a fixed start, so that each run writes the same keys. The state
    // must not be zero, because the shifts and xors would then yield zero for good.
    uint64_t s = 0x2545F4914F6CDD1Dull;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    char line[128];
    for (int64_t i = 0; i < g_nLines; ++i) {
        // The key is drawn in a statement of its own, ahead of the two draws in the argument list,
        // whose order the language leaves open; the key column does not depend on that order. Keys
        // are drawn at random, so a value may occur on more than one line.
        const uint64_t key = next() % 10'000'000'000ull;
        const int n = std::snprintf(line, sizeof line, "K%010llu,%08llu,value %018llu,end\n",
                                    static_cast<unsigned long long>(key),
                                    static_cast<unsigned long long>(next() % 100'000'000ull),
                                    static_cast<unsigned long long>(next() % 1'000'000'000'000'000'000ull));
        out.write(line, n);
    }
    return path;
}

/// A document of the benchmark: the key-cell pass of the peer row is its own member.
class CJoinBenchDoc : public CBasicDoc {
public:
    CJoinBenchDoc() : CBasicDoc(nullptr, nullptr) {}
    // What one worker keeps between its blocks. The slot owns its thread context and deletes it at
    // the end.
    struct CSlot : CParallelSlot {
        ~CSlot() { delete pThreadContext; }
        ov::HRESULT Initialize(CDocCore* doc, CParallelData*)
        {
            // Only a file-backed document needs a reading context and a line buffer. The buffer is
            // sized once, from the larger of the document's two line-length figures plus 96 spare
            // units; for a longest line of 50 that asks for at least 146.
            if (ColumnsFileBacked(doc)) {
                pThreadContext = new CThreadBuf(doc, false, false);
                m_buf.GetBuf(int(std::max<int64_t>(doc->m_nLongestLine, doc->m_nMaxLineLength) + 96));
            }
            return 0;
        }
        CLineBuf m_buf;
    };
    /// Finds the key cell of every line of its blocks; counts the cells' units.
    int32_t FindKeyCells(CThreadDataDD* data, CSlot* slot)
    {
        const CSV* mode = GetSVFromMode(m_nCsvMode);
        // The slot arrives with its first block already assigned, hence the do-while: that block
        // is worked through before ClaimNextBlock is asked to put another range into first and
        // end.
        int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
        const bool file = ColumnsFileBacked(this);
        do {
            for (int64_t y = first; y < end; ++y) {
                CColText text;
                const CStrLine* rec = RecordAt(y);
                // The storage is tested once ahead of the loop, and the matching reader is picked
                // here for each line. A line that cannot be read ends this worker's pass with
                // E_FAIL.
                if (file ? !ReadColumnLine<EColStorage::A, true>(this, rec, slot->m_buf, slot->pThreadContext, text)
                         : !ReadColumnLine<EColStorage::Mem, false>(this, rec, slot->m_buf, nullptr, text))
                    return ov::E_FAIL;
                int32_t len = 0;
                // A line without text may come back with a null pointer, so an empty literal takes
                // its place. len starts at zero and adds nothing if the call leaves it alone.
                CsvColumnRangeOf(mode, text.p ? text.p : u"", text.n, 0, 0, &len, false, nullptr, nullptr, nullptr);
                slot->nCount += len;
            }
        } while (ClaimNextBlock(*data, first, end));
        return 0;
    }
};

std::unique_ptr<CJoinBenchDoc> OpenDoc(bool inPlace)
{
    auto doc = std::make_unique<CJoinBenchDoc>();
    doc->NewDocument(0);
    const std::string& path = InputPath();
    // The flag is global, so it is changed only around the open and put back before the result is
    // tested; a failed open therefore does not alter how later documents are read.
    const bool saved = g_bUseTempFileRead;
    g_bUseTempFileRead = inPlace;
    const int64_t read =
        doc->OpenFile(std::u16string(path.begin(), path.end()).c_str(), 65001, inPlace ? 1 : 2, 0, uint64_t(-1));
    g_bUseTempFileRead = saved;
    if (read < 0)
        return nullptr;
    doc->m_nCsvMode = 1;
    return doc;
}

std::string Where(bool inPlace) { return inPlace ? " in place" : " memory"; }

std::map<bool, std::unique_ptr<CJoinBenchDoc>> g_docs;
// Opens each storage's document on first use and shares it between the rows. A failed open leaves
// the entry null, so the next row tries again.
CJoinBenchDoc* Doc(bool inPlace)
{
    auto& doc = g_docs[inPlace];
    if (!doc)
        doc = OpenDoc(inPlace);
    return doc.get();
}

void KeyCells(benchmark::State& state, bool inPlace)
{
    CJoinBenchDoc* doc = Doc(inPlace);
    if (!doc)
        return state.SkipWithError("open failed");
    g_nMaxThread = g_nCores;
    for (auto _ : state) {
        CThreadDataDD data;
        data.m_nFirst = data.m_nWholeFirst = 0;
        data.m_nEnd = doc->GetLineCount();
        int64_t units = 0;
        Timed(state, "key cells" + Where(inPlace), [&] {
            return WalkMapViews<CThreadDataDD, CJoinBenchDoc::CSlot, &CJoinBenchDoc::FindKeyCells>(
                       doc, data, &units, 0, nullptr) >= 0;
        });
        state.counters["units"] = double(units);
    }
}

// Hashes the folded key cell of each line. The memory run on all workers also times the two sorts,
// since it has the keys at hand.
void HashPass(benchmark::State& state, bool inPlace, int workers)
{
    CJoinBenchDoc* doc = Doc(inPlace);
    if (!doc)
        return state.SkipWithError("open failed");
    g_nMaxThread = g_nCores;
    for (auto _ : state) {
        std::vector<HASH_INFO256_Y> keys;
        CThreadDataDD data;
        // The thread limit stays at g_nCores for both rows; only the forced slot count differs
        // between the one-worker and the all-workers run.
        data.nForceSlots = workers;
        // PrintTable rebuilds this text to find the time, for example "hash pass 15 workers
        // memory", so the two must change together.
        const std::string name = "hash pass " + std::to_string(workers) + " workers" + Where(inPlace);
        if (!Timed(state, name, [&] {
                return doc->GetAllHashSplit<HASH_INFO256_Y>(data, keys, nullptr, 0, JoinKeyFold, 0,
                                                            doc->GetLineCount(), nullptr, nullptr, 0) >= 0;
            }))
            return state.SkipWithError("the pass failed");
        state.counters["keys"] = double(keys.size());
        if (workers == g_nCores && !inPlace) {
            // Copied before the first sort, so that both sorts start from the same order of keys.
            // The copy itself is not timed.
            std::vector<HASH_INFO256_Y> copy = keys;
            Timed(state, "sort by hash and back, all workers", [&] {
                SortJoinKeys(keys.data(), keys.data() + keys.size(), true);
                SortJoinKeys(keys.data(), keys.data() + keys.size(), false);
                return true;
            });
            Timed(state, "sort by hash and back, std::sort", [&] {
                std::sort(copy.begin(), copy.end(), CompareHashYX<HASH_INFO256_Y>{});
                std::sort(copy.begin(), copy.end(), CompareYX<HASH_INFO256_Y>{});
                return true;
            });
        }
    }
}

void TextKeys(benchmark::State& state, bool inPlace)
{
    CJoinBenchDoc* doc = Doc(inPlace);
    if (!doc)
        return state.SkipWithError("open failed");
    g_nMaxThread = g_nCores;
    for (auto _ : state) {
        std::vector<LINE_STR_LEN> keys(size_t(doc->GetLineCount()));
        // The pass hands over the heaps it filled through this list. They are kept until the sort,
        // which compares the texts, is done, and are deleted outside the timing and before the
        // failure check, so a failed pass releases them too.
        std::vector<CMyHeap2Base*> heaps;
        const bool ok = Timed(state, "text keys and their sort" + Where(inPlace), [&] {
            if (GetAllValues(doc, keys.data(), nullptr, 0, JoinKeyUnquote | JoinKeyFold, 0, doc->GetLineCount(),
                             &heaps, nullptr) < 0)
                return false;
            SortByLengthString(keys.data(), keys.data() + keys.size());
            return true;
        });
        for (CMyHeap2Base* h : heaps)
            delete h;
        if (!ok)
            return state.SkipWithError("the pass failed");
    }
}

void SortPeer(benchmark::State& state)
{
    // The C locale makes sort compare plain bytes, and the output is discarded. Calling InputPath
    // here also writes the file before the timing starts.
    const std::string command = "LC_ALL=C sort -S 6G --parallel=" + std::to_string(g_nCores) + " -t, -k1,1 '" +
                                InputPath() + "' > /dev/null";
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, "sort -t, -k1,1", command))
            return state.SkipWithError("sort failed");
}

void Register()
{
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Peer/sort_k1", SortPeer);
    for (const bool inPlace : {false, true}) {
        const std::string where = inPlace ? "in_place" : "memory";
        add("KeyCells/" + where, KeyCells, inPlace);
        // The core count is copied into the row at this point, so Register has to run after main
        // has set it.
        add("HashPass/all/" + where, HashPass, inPlace, g_nCores);
        add("HashPass/one/" + where, HashPass, inPlace, 1);
        add("TextKeys/" + where, TextKeys, inPlace);
    }
}

using ov::bench::Ratio;

double Best(const std::string& name)
{
    return ov::bench::BestWall(name);
}

void PrintTable()
{
    ov::bench::PrintTimedRows();
    const std::string all = "hash pass " + std::to_string(g_nCores) + " workers";
    for (const bool inPlace : {false, true}) {
        const std::string w = Where(inPlace);
        // Where returns its text with a leading space for joining names; the + 1 skips it at the
        // start of the printed line.
        std::printf("%s: hash pass / key cells %.2f (aim <= 1.5); one worker / all %.2f (aim >= 8); "
                    "text keys and sort / hash pass %.2f (aim <= 2)\n",
                    w.c_str() + 1, Ratio(Best(all + w), Best("key cells" + w)),
                    Ratio(Best("hash pass 1 workers" + w), Best(all + w)),
                    Ratio(Best("text keys and their sort" + w), Best(all + w)));
    }
    // The peer reads and sorts in one command, so it is set against the sum of the hash pass and
    // the sort there and back, both in memory.
    std::printf("std::sort / team sort %.2f (aim >= 8); sort -t, -k1,1 / (hash pass + sort) %.2f (aim >= 10)\n",
                Ratio(Best("sort by hash and back, std::sort"), Best("sort by hash and back, all workers")),
                Ratio(Best("sort -t, -k1,1"), Best(all + " memory") + Best("sort by hash and back, all workers")));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    // Keeps the count between 1 and 15: a machine with 32 threads gives 15, and a
    // hardware_concurrency of 0, meaning unknown, gives 1.
    g_nCores = int(std::max(1u, std::min(15u, std::thread::hardware_concurrency())));
    Register();
    const int rc = ov::bench::RunWithCore(argc, argv);
    // Releases the documents while main is still running instead of leaving them to the
    // destruction of globals after it.
    g_docs.clear();
    PrintTable();
    return rc;
}
