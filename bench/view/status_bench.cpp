// The pane's status fields over a large document object: all twelve fields for a caret
// (field 8 shows its placeholder above 4,096 lines), and the clicked fields 9 (characters),
// 10 (words) and 14 (sum) over the whole document selected; the integer number scan alone
// on digit-dense text; the position field with the caret in the middle of one line of 16 Mi
// units (letters with wide characters and a combining mark now and then), in the default
// column mode and by display columns, beside its peer, the plain count of units before the
// caret formatted the same way.
//
// --lines N sets the documents (default 10,000,000 lines of 100 units, about 1 GiB of text).
// --dump DIR writes the two documents' texts as DIR/words.txt and DIR/numbers.txt (UTF-8)
// for comparing with `wc -m`, `wc -w` and `awk '{s+=$1} END {print s}'`. Texts come from
// fixed seeds; the documents are built outside the timing, one at a time.

#include "bench/support/bench_main.h"
#include "bench/support/letter_lines.h"
#include "core/csv/cell_numbers.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/customize_info.h"
#include "core/runtime/host/locale/status_text.h"
#include "core/view/basic_view.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

int64_t g_nLines = 10000000;
std::string g_sDumpDir;
constexpr int64_t LineUnits = 100;

/// 1,024 lines of words: lower-case ASCII words between single blanks.
std::u16string WordPool()
{
    std::mt19937_64 rng(59);
    std::u16string s;
    for (int line = 0; line < 1024; ++line) {
        std::u16string l;
        while (l.size() < size_t(LineUnits)) {
            if (!l.empty())
                l += u' ';
            const int len = 1 + int(rng() % 9);
            for (int k = 0; k < len; ++k)
                l += char16_t(u'a' + rng() % 26);
        }
        l.resize(size_t(LineUnits));
        if (l.back() == u' ')
            l.back() = u'z';
        s += l;
    }
    return s;
}

/// 1,024 lines of ten 9-digit numbers between blanks (99 units, then a tenth unit blank).
std::u16string NumberPool()
{
    std::mt19937_64 rng(60);
    std::u16string s;
    for (int line = 0; line < 1024; ++line) {
        std::u16string l;
        for (int k = 0; k < 10; ++k) {
            if (k)
                l += u' ';
            l += std::u16string(1, char16_t(u'1' + rng() % 9));
            for (int d = 1; d < 9; ++d)
                l += char16_t(u'0' + rng() % 10);
        }
        l.resize(size_t(LineUnits), u' ');
        s += l;
    }
    return s;
}

struct CBenchConfig {
    CBenchConfig()
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_config.m_CustomizeInfo.m_bWordWrap = false;
    }
    CConfigCore m_config;
};

class CBenchDoc : private CBenchConfig, public CBasicDoc {
public:
    CBenchDoc() : CBasicDoc(&m_config, nullptr) {}
    CConfigCore& Config() { return m_config; }
    void Fill(int64_t n, const std::u16string& pool)
    {
        m_nRestrictTop = m_nRestrictBottom = -1;
        ov::bench::InsertPooledLines(*this, n, int32_t(LineUnits),
                                     [&](int64_t y) { return pool.data() + (y % 1024) * LineUnits; });
        ReCalcPos(true, 0, -1, false);
    }
    /// One line of the given text.
    void FillOne(const std::u16string& text)
    {
        m_nRestrictTop = m_nRestrictBottom = -1;
        ov::bench::InsertLines(*this, 1, [&](int64_t) -> const std::u16string& { return text; });
        ReCalcPos(true, 0, -1, false);
    }
};

class CNullWindow : public ov::IBasicViewWindow {
public:
    void OnTextEdited() override {}
    void OnLinesEdited(int64_t, int64_t) override {}
    void OnCaretMoved(bool) override {}
    void InvalidateText() override {}
    void ScrollPage(bool) override {}
    void ScrollToColumn(int32_t) override {}
    void Beep() override {}
    bool AskClearReadOnlyHeadings() override { return false; }
    void ReportError(ov::HRESULT) override {}
    void ShowMessage(const std::u16string&) override {}
};

/// One document with its pane; the last one asked for is kept, the other is freed first.
struct CBenchPane {
    CBenchDoc doc;
    CNullWindow window;
    std::unique_ptr<ov::CBasicView> view;
};

std::unique_ptr<CBenchPane> g_pPane;
int g_nPaneKind = -1;

void Dump(const std::u16string& pool, const char* name)
{
    if (g_sDumpDir.empty())
        return;
    std::ofstream out(g_sDumpDir + "/" + name, std::ios::binary);
    for (int64_t y = 0; y < g_nLines; ++y) {
        const char16_t* p = pool.data() + (y % 1024) * LineUnits;
        std::string line(p, p + LineUnits);  // ASCII
        out << line;
        if (y + 1 < g_nLines)
            out << '\n';
    }
}

constexpr int64_t LongLineUnits = int64_t(16) << 20;

/// One line of letters, a wide character every 7 units and a combining mark every 61.
std::u16string LongLine()
{
    std::u16string s(size_t(LongLineUnits), u'a');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = i % 61 == 60 ? char16_t(0x0301) : i % 7 == 6 ? char16_t(0x4E00) : char16_t(u'a' + i % 26);
    return s;
}

/// kind 0: words, 1: numbers, 2: one long line.
ov::CBasicView& Pane(int kind)
{
    if (g_nPaneKind != kind && kind == 2) {
        g_pPane.reset();
        g_pPane = std::make_unique<CBenchPane>();
        g_pPane->doc.FillOne(LongLine());
        g_pPane->view = std::make_unique<ov::CBasicView>(&g_pPane->doc, &g_pPane->window);
        g_nPaneKind = kind;
    } else if (g_nPaneKind != kind) {
        g_pPane.reset();
        const std::u16string pool = kind == 0 ? WordPool() : NumberPool();
        Dump(pool, kind == 0 ? "words.txt" : "numbers.txt");
        g_pPane = std::make_unique<CBenchPane>();
        g_pPane->doc.Fill(g_nLines, pool);
        g_pPane->view = std::make_unique<ov::CBasicView>(&g_pPane->doc, &g_pPane->window);
        g_nPaneKind = kind;
    }
    return *g_pPane->view;
}

void SelectAll(ov::CBasicView& view)
{
    CViewData& d = view.m_ViewData;
    d.m_bSel = 1;
    d.m_ptSelStart = {0, 0};
    d.m_ptSelEnd = {int32_t(LineUnits), g_nLines - 1};
    d.m_ptLogicalCaret = d.m_ptSelEnd;
    d.m_ptViewCaret = d.m_ptSelEnd;
}

void Deselect(ov::CBasicView& view)
{
    view.m_ViewData.m_bSel = 0;
    view.JumpLogical({37, g_nLines / 2}, false, true, -1);
}

void BM_AllFieldsAtCaret(benchmark::State& state)
{
    ov::CBasicView& view = Pane(0);
    Deselect(view);
    std::u16string text;
    int64_t units = 0;
    for (auto _ : state) {
        for (int code : {2, 3, 8, 9, 10, 11, 12, 13, 14, 16, 17, 20}) {
            view.GetStatusText(code, text, false);
            units += int64_t(text.size());
        }
        benchmark::DoNotOptimize(units);
    }
}

void BM_ClickedField(benchmark::State& state)
{
    const int code = int(state.range(0));
    ov::CBasicView& view = Pane(code == 14 ? 1 : 0);
    SelectAll(view);
    std::u16string text;
    for (auto _ : state) {
        view.GetStatusText(code, text, true);
        benchmark::DoNotOptimize(text.data());
    }
    // Bytes of the same text as a UTF-8 file (ASCII, line feeds between the lines).
    state.SetBytesProcessed(state.iterations() * (g_nLines * (LineUnits + 1) - 1));
    state.SetLabel(std::string(text.begin(), text.end()));
    Deselect(view);
}

/// range 0: the column mode (1 default, 3 display columns); the caret stands mid-line.
void BM_PositionOnLongLine(benchmark::State& state)
{
    ov::CBasicView& view = Pane(2);
    view.m_ViewData.m_bSel = 0;
    view.JumpLogical({LongLineUnits / 2, 0}, false, true, -1);
    g_pPane->doc.Config().m_CustomizeInfo.m_bShowLogicalLine = uint8_t(state.range(0));
    std::u16string text;
    for (auto _ : state) {
        view.GetStatusText(2, text, false);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * LongLineUnits / 2 * int64_t(sizeof(char16_t)));
    state.SetLabel(std::string(text.begin(), text.end()));
}

/// The peer: the units before the caret plus one, formatted as the field formats numbers.
void BM_PlainPositionCount(benchmark::State& state)
{
    ov::CBasicView& view = Pane(2);
    view.m_ViewData.m_bSel = 0;
    view.JumpLogical({LongLineUnits / 2, 0}, false, true, -1);
    const CNumberLocale locale = g_pPane->doc.FrameNumberLocale();
    std::u16string text;
    for (auto _ : state) {
        const CPointU caret = view.m_ViewData.m_ptLogicalCaret;
        text = u"Ln " + FormatNumberGrouped(caret.y + 1, locale) + u", Col " + FormatNumberGrouped(caret.x + 1, locale);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetLabel(std::string(text.begin(), text.end()));
}

void BM_ParseCellInteger(benchmark::State& state)
{
    std::u16string text;
    std::mt19937_64 rng(61);
    while (text.size() < (size_t(32) << 20)) {
        text += char16_t(u'1' + rng() % 9);
        for (int d = 0; d < 7; ++d)
            text += char16_t(u'0' + rng() % 10);
        text += u' ';
    }
    const CNumberLocale locale;
    for (auto _ : state) {
        int64_t sum = 0, count = 0;
        ParseCellInteger(text.data(), text.data() + text.size(), &sum, &count, locale);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(count);
    }
    // Bytes of the UTF-16 text, and its units (digits, blanks) per second.
    state.SetBytesProcessed(state.iterations() * int64_t(text.size() * sizeof(char16_t)));
    state.counters["units"] = benchmark::Counter(double(state.iterations()) * double(text.size()),
                                                 benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc)
            g_nLines = std::max<int64_t>(std::atoll(argv[++i]), 5000);
        else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc)
            g_sDumpDir = argv[++i];
        else
            argv[kept++] = argv[i];
    }
    benchmark::RegisterBenchmark("BM_ParseCellInteger", BM_ParseCellInteger)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_AllFieldsAtCaret", BM_AllFieldsAtCaret)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PositionOnLongLine", BM_PositionOnLongLine)
        ->ArgName("mode")
        ->Arg(1)
        ->Arg(3)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PlainPositionCount", BM_PlainPositionCount)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ClickedField", BM_ClickedField)
        ->ArgName("field")
        ->Arg(9)
        ->Arg(10)
        ->Arg(14)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    return ov::bench::RunWithCore(kept, argv);
}
