// The pane's line-range and navigation commands over a large document object: removing the
// empty lines (30 % of them) with its undo beside `grep -c -v '^$'` on the same text, the
// compaction of every third record beside a memmove of the array's bytes, the next bookmark
// across the document with two bookmarks, and the longest line beside `wc -L`.
//
// --lines N sets the document (default 10,000,000 lines; non-empty lines of 12 units).
// Texts and the empty lines come from a fixed seed; documents are built outside the timing.

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/letter_lines.h"
#include "bench/support/pane_bench_doc.h"
#include "core/view/basic_view.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using pane_bench::CNullWindow;
using pane_bench::Window;

int64_t g_nLineCount = 10000000;
constexpr int64_t TextUnits = 12;
constexpr int EmptyPercent = 30;

struct CConfigHolder {
    CConfigHolder()
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_config.m_CustomizeInfo.m_bWordWrap = false;
    }
    CConfigCore m_config;
};

/// g_nLineCount lines, EmptyPercent of them empty, the others of TextUnits letters.
class CRangeDoc : private CConfigHolder, public CBasicDoc {
public:
    CRangeDoc() : CBasicDoc(&m_config, nullptr) { Fill(); }

    void Fill()
    {
        m_nRestrictTop = m_nRestrictBottom = -1;
        std::mt19937_64 rng(69);
        const int64_t n = g_nLineCount;
        char16_t text[TextUnits];
        ov::bench::InsertLines(*this, n, [&](int64_t) {
            if (int(rng() % 100) < EmptyPercent)
                return std::u16string_view();
            for (char16_t& c : text)
                c = char16_t(u'a' + rng() % 26);
            return std::u16string_view(text, size_t(TextUnits));
        });
        ReCalcPos(true, 0, -1, false);
        GetEditState().m_bNewUndoGroup = true;
    }

    /// The text as UTF-8 in the benchmark's folder (written once).
    const std::string& Dump()
    {
        if (m_dump.empty()) {
            m_dump = (ov::bench::ScratchFolder() / "lines.txt").string();
            std::ofstream out(m_dump, std::ios::binary);
            std::string line;
            for (int64_t y = 0; y < GetLineCount(); ++y) {
                const std::u16string s = GetLineText(y);
                line.assign(s.begin(), s.end());
                if (y + 1 < GetLineCount())
                    line += '\n';
                out << line;
            }
        }
        return m_dump;
    }

private:
    std::string m_dump;
};

CRangeDoc& Doc()
{
    static std::unique_ptr<CRangeDoc> doc;
    if (!doc)
        doc = std::make_unique<CRangeDoc>();
    return *doc;
}

struct CPane {
    explicit CPane(CBasicDoc& doc) : view(&doc, &window) { view.m_sizeWindow = Window; }
    CNullWindow window;
    ov::CBasicView view;
};

/// Runs a command line with its output in a file of the benchmark's folder: GNU grep stops
/// at the first match when its output is /dev/null, which would time nothing.
bool RunTool(const std::string& command)
{
    const std::string out = (ov::bench::ScratchFolder() / "tool.out").string();
    return ov::bench::RunQuiet({"sh", "-c", command + " > '" + out + "'"});
}

double SecondsOf(const std::function<void()>& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

/// range(0) 0: grep -c -v '^$' over the same text; 1: RemoveEmptyLines (its undo as the
/// counter undo_ms, restoring the document for the next run).
void BM_RemoveEmptyLines(benchmark::State& state)
{
    CRangeDoc& doc = Doc();
    const bool pane = state.range(0) == 1;
    const std::string path = pane ? std::string() : doc.Dump();
    int64_t removed = 0;
    double undo = 0;
    bool ran = true;
    for (auto _ : state) {
        double s = 0;
        if (!pane) {
            s = SecondsOf([&] { ran = RunTool("grep -c -v '^$' '" + path + "'"); });
        } else {
            CPane p(doc);
            p.view.SetLogicalCaretData({0, 0}, false);
            s = SecondsOf([&] { p.view.RemoveEmptyLines(&removed); });
            undo = SecondsOf([&] { p.view.UndoRedo(false); });
        }
        state.SetIterationTime(s);
    }
    if (!ran)
        state.SkipWithError("grep did not run");
    state.counters["removed"] = double(removed);
    state.counters["undo_ms"] = undo * 1000;
    state.counters["lines_after_undo"] = double(doc.GetLineCount());
}

/// range(0) 0: a memmove of the record array's bytes; 1: CompactLineArray with every third
/// record marked (the marks are set outside the timing).
void BM_CompactLineArray(benchmark::State& state)
{
    const bool compact = state.range(0) == 1;
    const int64_t n = g_nLineCount;
    int64_t removed = 0;
    for (auto _ : state) {
        double s = 0;
        if (!compact) {
            std::vector<char> bytes(size_t(n) * FullRecordBytes, 1);
            s = SecondsOf(
                [&] { std::memmove(bytes.data(), bytes.data() + FullRecordBytes, bytes.size() - FullRecordBytes); });
            benchmark::DoNotOptimize(bytes.data());
        } else {
            CConfigHolder config;
            CBasicDoc doc(&config.m_config, nullptr);
            doc.m_aLines.InsertRange(0, n);
            for (int64_t y = 0; y < n; ++y) {
                CStrLine* rec = doc.RecordAt(y);
                rec->m_pText = &EmptyStrStruct;
                if (y % 3 == 0)
                    rec->m_byFlags |= LINE_FIND_MARK;
            }
            doc.m_nFlaggedLines = (n + 2) / 3;
            s = SecondsOf([&] { removed = doc.CompactLineArray(0, -1); });
        }
        state.SetIterationTime(s);
    }
    state.counters["removed"] = double(removed);
}

/// NextBookmark from the first bookmark to the second, near the end of the document.
void BM_NextBookmark(benchmark::State& state)
{
    CRangeDoc& doc = Doc();
    const int64_t last = doc.GetLineCount() - 5;
    doc.BookmarkToggle(4, 1);
    doc.BookmarkToggle(last, 1);
    CPane p(doc);
    bool moved = false;
    for (auto _ : state) {
        p.view.SetLogicalCaretData({0, 4}, false);
        moved = p.view.NextBookmark(true);
    }
    state.counters["moved"] = moved && p.view.m_ViewData.m_ptLogicalCaret.y == last ? 1 : 0;
    doc.BookmarkClear();
}

/// range(0) 0: wc -L over the same text; 1: FindLongest mode 0.
void BM_FindLongest(benchmark::State& state)
{
    CRangeDoc& doc = Doc();
    const bool pane = state.range(0) == 1;
    const std::string path = pane ? std::string() : doc.Dump();
    CPane p(doc);
    int32_t length = 0;
    bool ran = true;
    for (auto _ : state) {
        double s = 0;
        if (!pane)
            s = SecondsOf([&] { ran = RunTool("wc -L '" + path + "'"); });
        else
            s = SecondsOf([&] { p.view.FindLongest(0, &length); });
        state.SetIterationTime(s);
    }
    if (!ran)
        state.SkipWithError("wc did not run");
    state.counters["length"] = double(length);
}

void Register()
{
    benchmark::RegisterBenchmark("BM_RemoveEmptyLines", BM_RemoveEmptyLines)->ArgName("pane")->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::RegisterBenchmark("BM_CompactLineArray", BM_CompactLineArray)->ArgName("compact")->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::RegisterBenchmark("BM_NextBookmark", BM_NextBookmark)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_FindLongest", BM_FindLongest)->ArgName("pane")->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseManualTime();
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc)
            g_nLineCount = std::max<int64_t>(std::atoll(argv[++i]), 2000);
        else
            argv[kept++] = argv[i];
    }
    Register();
    return ov::bench::RunWithCore(kept, argv);
}
