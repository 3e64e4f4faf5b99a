// Find in the view over a document in memory (fixed seed): N lines of words with one
// "needle42" at nine tenths of the lines. The view's find next from the top against the
// document's find engine alone with the same arguments, with `grep -b -m1 -F` over the same
// text as the reference; a find whose 40,000-character selection is the find text against
// one engine call; the selection compared with the find (50,000 characters) against
// copying its text.
//
//   find_view_bench [--lines N] [benchmark options]     (default 10,700,000 lines, ~749 MB)

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/letter_lines.h"
#include "bench/support/null_view_hooks.h"
#include "bench/support/timed_rows.h"
#include "core/document/basic_doc.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/customize_info.h"
#include "core/search/find_flags.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/view/view_core.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

using ov::bench::Timed;

// Sets the size of the corpus only; the document for the selection rows has a fixed 200,000 lines.
// It must be final before the first call of Corpus, which builds once.
int64_t g_nLines = 10'700'000;
// The same text stands as a narrow literal in Corpus and in the grep command. All three must
// agree, or the rows would look for something the corpus does not hold.
constexpr char16_t Needle[] = u"needle42";
constexpr uint64_t Flags = ovFindNext | ovFindReplaceCase;

struct CFindConfig {
    // Fills in the defaults first and then turns wrapping off, since the other order could let the
    // defaults overwrite the setting. As this is the first base of CFindDoc, it is done before the
    // document receives the config's address.
    CFindConfig()
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_config.m_CustomizeInfo.m_bWordWrap = false;
    }
    CConfigCore m_config;
};

/// A document object in memory holding the lines given (LF line ends), not wrapped.
class CFindDoc : private CFindConfig, public CBasicDoc {
public:
    CFindDoc() : CBasicDoc(&m_config, nullptr) {}
    // Takes the finished lines and lays the document out once, after the last insert. Both
    // documents of this benchmark are filled through here, outside the timed sections.
    void Fill(const std::vector<std::u16string>& lines)
    {
        m_nRestrictTop = m_nRestrictBottom = -1;
        // The lambda names a reference as its return type. Without that it would return by value
        // and copy every string, which matters with lines of up to 60,000 units.
        ov::bench::InsertLines(*this, int64_t(lines.size()),
                               [&](int64_t y) -> const std::u16string& { return lines[size_t(y)]; });
        ReCalcPos(true, 0, -1, false);
    }
};

struct CCorpus {
    std::unique_ptr<CFindDoc> doc;
    std::string path;  ///< the same text as a file, for the peer
    int64_t needleLine = 0;
};

const CCorpus& Corpus()
{
    static CCorpus c;
    // A set doc marks the corpus as built, so later calls return at once and the file is not
    // rewritten under the grep row.
    if (c.doc)
        return c;
    c.doc = std::make_unique<CFindDoc>();
    c.needleLine = g_nLines * 9 / 10;
    c.path = (ov::bench::ScratchFolder() / "find_view.txt").string();
    // Binary mode keeps each line end a single byte. The stream is local, so it is flushed and
    // closed on return, before Peer can start grep on the file.
    std::ofstream out(c.path, std::ios::binary);
    std::mt19937_64 rng(73);
    static const char* const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "elit", "sed", "tempor", "magna"};
    std::vector<std::u16string> lines;
    lines.reserve(size_t(g_nLines));
    for (int64_t y = 0; y < g_nLines; ++y) {
        std::string line;
        for (int w = 0; w < 10; ++w) {
            if (w)
                line += ' ';
            // The needle replaces the sixth word and draws no random number, so the seed gives the
            // same corpus for a given line count.
            line += y == c.needleLine && w == 5 ? "needle42" : words[rng() % 9];
        }
        out << line << '\n';
        // The same string goes to the file and to the document, so grep and the finds search
        // identical text.
        lines.emplace_back(line.begin(), line.end());
    }
    c.doc->Fill(lines);
    return c;
}

void Peer(benchmark::State& state)
{
    // With -m1 grep stops at the first matching line, so like the finds it goes through about nine
    // tenths of the text. -F makes the needle a literal and not a pattern.
    const std::string command = "grep -b -m1 -F needle42 '" + Corpus().path + "' > /dev/null";
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, "peer: grep -b -m1 -F", command))
            return state.SkipWithError("grep failed");
}

/// The progress restart the view's find makes (a one-line find text), for the engine rows.
void StartProgress(CDocCore& doc)
{
    // A document may have no progress object, and then nothing is started. The engine rows call
    // this inside their timed section, so they carry the same restart cost as the view they are
    // compared with.
    if (CDocProgress* progress = doc.GetProgress())
        progress->Start(1000, doc.GetLogicalLines(), 529, false);
}

void Engine(benchmark::State& state)
{
    CFindDoc& doc = *Corpus().doc;
    for (auto _ : state) {
        CPointU fs, fe;
        std::u16string scratch;
        int status = 0;
        Timed(state, "engine alone, from the top", [&] {
            StartProgress(doc);
            // Calls the engine with no view around it. Start, needle, flags and the two {0, -1}
            // pairs are the same as in the View row, which leaves the view's own work as the
            // difference between them.
            status = doc.FindStringLogicalInitRegexp(Needle, {0, 0}, fs, fe, false, Flags, scratch, nullptr, nullptr,
                                                     nullptr, 0, false, false, nullptr, nullptr, nullptr, nullptr,
                                                     {0, -1}, {0, -1}, 0, nullptr);
            return status == 0;
        });
        // A status of 0 is not enough: the match must also be on the needle's line, or the time
        // would belong to a shorter search.
        if (status != 0 || fs.y != Corpus().needleLine)
            return state.SkipWithError("the needle was not found");
    }
}

struct CPane {
    // core points at the data member of the same object, so a copied pane would still refer to the
    // first one's state. Build it in place and do not copy it.
    explicit CPane(CDocCore& doc)
    {
        core.m_pDoc = &doc;
        core.m_pData = &data;
    }
    CViewData data;
    CViewCore core;
    CNullViewHooks hooks;
};

void View(benchmark::State& state)
{
    CPane pane(*Corpus().doc);
    for (auto _ : state) {
        CPointU fs, fe;
        int status = 0;
        Timed(state, "view find next, from the top", [&] {
            // Runs on the bare view core with an empty selection at the top. The match comes back
            // in fs and fe, and the start is passed again each time, so the iterations repeat the
            // same search.
            status = pane.core.FindString2Core<true>(pane.hooks, Needle, Flags, {0, 0}, fs, fe, {0, -1}, {0, -1},
                                                     {0, 0}, {0, 0}, nullptr);
            return status == 0;
        });
        if (status != 0 || fs.y != Corpus().needleLine)
            return state.SkipWithError("the needle was not found");
    }
}

/// 200,000 lines: line 0 of 60,000 units 'x' (the compared selection), line 1,000 of
/// 40,000 (the selected match) and the next match on the last line.
CFindDoc& SelectionDoc()
{
    static std::unique_ptr<CFindDoc> doc;
    if (!doc) {
        doc = std::make_unique<CFindDoc>();
        std::vector<std::u16string> lines(200000, u"some words of a line");
        lines[0] = std::u16string(60000, u'x');
        lines[1000] = std::u16string(40000, u'x');
        lines.back() = std::u16string(40000, u'x');
        doc->Fill(lines);
    }
    return *doc;
}

// Runs one side of a pair: view false times a single engine call, view true the view's find. Both
// start at {0, 1000} with the same find text.
void SelectedFind(benchmark::State& state, bool view)
{
    CFindDoc& doc = SelectionDoc();
    const std::u16string find(40000, u'x');
    CPane pane(doc);
    pane.data.m_bSel = 1;
    pane.data.m_ptSelStart = {0, 1000};
    pane.data.m_ptSelEnd = pane.data.m_ptLogicalCaret = {40000, 1000};
    for (auto _ : state) {
        CPointU fs, fe;
        std::u16string scratch;
        int status = 0;
        if (view) {
            Timed(state, "view find, 40,000-unit selection is the match", [&] {
                // The last two points repeat the selection set in the pane's data above. Change
                // them together, or the call and the stored state describe different selections.
                status = pane.core.FindString2Core<true>(pane.hooks, find.c_str(), Flags, {0, 1000}, fs, fe, {0, -1},
                                                         {0, -1}, {0, 1000}, {40000, 1000}, nullptr);
                return status <= 1;
            });
        } else {
            Timed(state, "one engine call from the selection", [&] {
                StartProgress(doc);
                status = doc.FindStringLogicalInitRegexp(find.c_str(), {0, 1000}, fs, fe, true, Flags, scratch,
                                                         nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr,
                                                         nullptr, nullptr, {0, -1}, {0, -1}, 0, nullptr);
                return status <= 1;
            });
        }
        // Both 0 and 1 count as a completed search here; only a negative status stops the row.
        if (status < 0)
            return state.SkipWithError("the find failed");
    }
}

void Compare(benchmark::State& state, bool view)
{
    CFindDoc& doc = SelectionDoc();
    const std::u16string find(50000, u'x');
    CPane pane(doc);
    pane.data.m_bSel = 1;
    pane.data.m_ptSelStart = {0, 0};
    pane.data.m_ptSelEnd = pane.data.m_ptLogicalCaret = {50000, 0};
    for (auto _ : state) {
        if (view) {
            std::u16string replaced;
            int same = 0;
            Timed(state, "SameAsSelected, 50,000 units", [&] {
                same = pane.core.SameAsSelected(nullptr, nullptr, find.c_str(), Flags, replaced, nullptr, false);
                // Always reports success to Timed; the real result, same, is tested after the
                // clock has stopped.
                return true;
            });
            if (same != 1)
                return state.SkipWithError("the selection is the find text");
        } else {
            size_t n = 0;
            Timed(state, "copy of the selected text", [&] {
                n = doc.GetSelCStringLogical({0, 0}, {50000, 0}, 1, 50001, true, false).size();
                return true;
            });
            // The length shows that the whole selection was copied. A shorter copy would make the
            // baseline too fast and the ratio too high.
            if (n != 50000)
                return state.SkipWithError("the copy is short");
        }
    }
}

void PrintTable()
{
    using ov::bench::BestWall;
    using ov::bench::Ratio;
    ov::bench::PrintTimedRows();
    // BestWall finds a row by the label given to Timed, so these strings must match the ones in
    // the rows letter for letter.
    std::printf("view / engine %.3f (aim <= 1.01); engine / grep %.2f\n",
                Ratio(BestWall("view find next, from the top"), BestWall("engine alone, from the top")),
                Ratio(BestWall("engine alone, from the top"), BestWall("peer: grep -b -m1 -F")));
    std::printf("selection stepped over / one engine call %.2f (aim <= 2.1); SameAsSelected / copy %.2f (aim <= 3)\n",
                Ratio(BestWall("view find, 40,000-unit selection is the match"),
                      BestWall("one engine call from the selection")),
                Ratio(BestWall("SameAsSelected, 50,000 units"), BestWall("copy of the selected text")));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    // Passes extra arguments on to the row function. This lets one function serve as two rows,
    // with false for the baseline and true for the view's side.
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Peer/grep", Peer);
    add("Engine/top", Engine);
    add("View/top", View);
    add("Selection/engine", SelectedFind, false);
    add("Selection/view", SelectedFind, true);
    add("Compare/copy", Compare, false);
    add("Compare/same", Compare, true);
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
