// The view's active-string query and its two word walks over documents in memory (fixed
// seeds), each beside the calls it is built on, in the same run:
// - GetLinkStringCore in the middle of a 10,000,000-unit line holding a URL there, with the
//   document's colour cache emptied first, and the same call again (the cache kept);
// - SpellNextCore over N lines of correctly spelt words with the Hunspell speller and its
//   word cache, against CalcColorPos and CalcSpell over the same lines alone;
// - ExtractWordsCore of the whole document's words against GetSelWords over the same range.
//
//   links_words_bench [--lines N] [benchmark options]   (default 1,000,000)

#include "app/platform/spell/hunspell_speller.h"
#include "app/shell/app_info.h"
#include "bench/support/bench_main.h"
#include "bench/support/letter_lines.h"
#include "bench/support/pane_bench_doc.h"
#include "bench/support/timed_rows.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/memory/private_heap.h"
#include "core/view/basic_view.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::bench::Timed;

// Sizes only the document of the spelling and extraction rows; the long line has a fixed length.
int64_t g_nLines = 1'000'000;
constexpr int32_t LongLine = 10'000'000;
// Unit 5,000,000. The URL is placed around it and the link rows ask about a point three units
// further on, so the three places depend on each other.
constexpr int32_t UrlAt = LongLine / 2;

/// A document object in memory of the given lines, LF line ends, not wrapped.
class CLinesDoc : private pane_bench::CBenchConfig, public CBasicDoc {
public:
    explicit CLinesDoc(const std::vector<std::u16string>& lines) : CBasicDoc(&m_config, nullptr)
    {
        // The document holds a pointer to this config, so the flag reaches it although its base is
        // already constructed. It is set before the lines go in and applies to the long-line
        // document too.
        m_config.m_CustomizeInfo.m_bSpell = true;
        m_nRestrictTop = m_nRestrictBottom = -1;
        ov::bench::InsertLines(*this, int64_t(lines.size()),
                               [&](int64_t y) -> const std::u16string& { return lines[size_t(y)]; });
        ReCalcPos(true, 0, -1, false);
    }
};

/// One line of 10,000,000 units of words with a URL in its middle.
CLinesDoc& LongDoc()
{
    static std::unique_ptr<CLinesDoc> doc;
    if (!doc) {
        std::mt19937_64 rng(132);
        std::u16string line(size_t(LongLine), u' ');
        // About one unit in six becomes a space and the rest are random letters, so the line is
        // broken into short words and is not one huge word.
        for (char16_t& c : line)
            c = rng() % 6 == 0 ? u' ' : char16_t(u'a' + rng() % 26);
        const std::u16string url = u" https://example.org/a/b?c=d ";
        // Overwrites as many units as it inserts, so the line keeps its length. The leading space
        // lands on unit 4,999,995 and the URL covers 4,999,996 to 5,000,022. The spaces at both
        // ends keep the random letters from joining it.
        line.replace(size_t(UrlAt) - 5, url.size(), url);
        doc = std::make_unique<CLinesDoc>(std::vector<std::u16string>{line});
    }
    return *doc;
}

/// g_nLines lines of ten correctly spelt words.
CLinesDoc& WordsDoc()
{
    static std::unique_ptr<CLinesDoc> doc;
    if (!doc) {
        // The spelling walk relies on the dictionary accepting all nine words. A word it rejects
        // would end the walk at its first use and fail the row.
        static const char16_t* const words[] = {u"river", u"stone", u"garden", u"window", u"light",
                                                u"morning", u"letter", u"house", u"green"};
        std::mt19937_64 rng(133);
        std::vector<std::u16string> lines(static_cast<size_t>(g_nLines));
        for (std::u16string& line : lines)
            for (int w = 0; w < 10; ++w) {
                // Spaces go between words only, so a line has exactly ten words and none at its
                // end is empty. The extraction rows count on this total.
                if (w)
                    line += u' ';
                line += words[rng() % 9];
            }
        doc = std::make_unique<CLinesDoc>(lines);
    }
    return *doc;
}

struct CPane {
    // The window is declared first, so it is ready when the view takes its address and outlives
    // the view. The document belongs to the static holders above.
    explicit CPane(CLinesDoc& doc) : view(&doc, &window) { view.m_sizeWindow = pane_bench::Window; }
    pane_bench::CNullWindow window;
    ov::CBasicView view;
};

void LinkFirst(benchmark::State& state)
{
    // Fills the list of link prefixes only when it is empty, so entries already there are kept.
    // The list is global and stays filled for LinkAgain, which is registered after this row.
    if (g_UriArray.empty())
        g_UriArray = {u"http://", u"https://", u"mailto:", u"www."};
    CPane pane(LongDoc());
    for (auto _ : state) {
        // Done before each timed call and outside it. Without it only the first iteration would
        // work out the colours, and the later ones would measure the kept cache.
        LongDoc().ClearColorCache();
        std::u16string link;
        Timed(state, "GetLinkStringCore first", [&] {
            // The point is unit 5,000,003, seven units into the URL, so the query has to look both
            // left and right to find its ends.
            return pane.view.GetLinkAt({UrlAt + 3, 0}, link, nullptr, nullptr, nullptr, true, 10000);
        });
        // Compares the whole string, so a link cut short or one that took in a neighbouring space
        // fails the row.
        if (link != u"https://example.org/a/b?c=d")
            return state.SkipWithError("the URL was not found");
    }
}

void LinkAgain(benchmark::State& state)
{
    CPane pane(LongDoc());
    std::u16string link;
    // An untimed call that fills the cache, so the first timed iteration already finds it warm,
    // whatever ran before.
    pane.view.GetLinkAt({UrlAt + 3, 0}, link, nullptr, nullptr, nullptr, true, 10000);
    for (auto _ : state) {
        Timed(state, "GetLinkStringCore again", [&] {
            return pane.view.GetLinkAt({UrlAt + 3, 0}, link, nullptr, nullptr, nullptr, true, 10000);
        });
        if (link != u"https://example.org/a/b?c=d")
            return state.SkipWithError("the URL was not found");
    }
}

bool InstallSpeller()
{
    // The static keeps the first outcome, so both spelling rows share one installation. The file
    // test comes first, and without a dictionary the install is not tried and the rows are skipped
    // with a message.
    static const bool installed =
        std::filesystem::exists(ov::DefaultSpellDic) && OVInstallSpeller(ov::DefaultSpellAff, ov::DefaultSpellDic);
    return installed;
}

void SpellWalk(benchmark::State& state)
{
    if (!InstallSpeller())
        return state.SkipWithError("no Hunspell dictionary");
    CPane pane(WordsDoc());
    for (auto _ : state) {
        // Puts the caret back at the top, so each iteration walks the whole document.
        pane.view.SetLogicalCaretData({0, 0}, false);
        bool found = true;
        // Finding nothing is the success here. A hit would mean that the walk stopped early and
        // its time covers only part of the lines.
        Timed(state, "SpellNextCore", [&] { return !(found = pane.view.SpellNext(1)); });
        if (found)
            return state.SkipWithError("a misspelling was found");
    }
}

void SpellAlone(benchmark::State& state)
{
    if (!InstallSpeller())
        return state.SkipWithError("no Hunspell dictionary");
    CLinesDoc& doc = WordsDoc();
    // One info object is used again for all lines and iterations, so the baseline does not pay for
    // building a new one per line.
    CColorArrayInfo info;
    for (auto _ : state) {
        Timed(state, "CalcColorPos + CalcSpell", [&] {
            for (int64_t y = 0; y < doc.GetLogicalLines(); ++y) {
                CStrLine* rec = doc.GetStrLine(y);
                const int32_t n = rec->GetLength();
                // Colour positions come first and the spelling check follows on the same info,
                // both over the whole line from 0 to n. This is the work the walk is measured
                // against.
                doc.CalcColorPos(&info, rec->GetText(), n, 0, n, 0, 0, true, false, 0, 0, 0, 0);
                doc.CalcSpell(&info, rec->GetText(), n, 0, n, false);
            }
            return true;
        });
    }
}

void ExtractWalk(benchmark::State& state)
{
    CPane pane(WordsDoc());
    for (auto _ : state) {
        // A new list and heap for each iteration, so the count tested below belongs to one run and
        // does not grow from the last.
        CWordList words;
        CMyHeap<char16_t, 4u, 16ul> heap;
        Timed(state, "ExtractWordsCore", [&] {
            return pane.view.ExtractWordsCore(nullptr, &words, 0, ovFreqTypeWords, nullptr, &heap) == 0;
        });
        // Repeated words count separately: 1,000,000 lines of ten words must give 10,000,000
        // entries, although only nine different words occur.
        if (words.size() != size_t(g_nLines) * 10)
            return state.SkipWithError("the words were not all collected");
    }
}

void ExtractAlone(benchmark::State& state)
{
    CLinesDoc& doc = WordsDoc();
    for (auto _ : state) {
        CWordList words;
        CMyHeap<char16_t, 4u, 16ul> heap;
        const int64_t last = doc.GetLogicalLines() - 1;
        // The end of the last line, so the range matches the whole document that the extraction
        // row covers. It is computed before the clock starts.
        const CPointU end{doc.GetLineLength(last, false), last};
        Timed(state, "GetSelWords", [&] {
            return doc.GetSelWords(nullptr, CPointU{0, 0}, end, false, &words, false, ovFreqTypeWords, nullptr,
                                   heap) == 0;
        });
        if (words.size() != size_t(g_nLines) * 10)
            return state.SkipWithError("the words were not all collected");
    }
}

void PrintTable()
{
    using ov::bench::BestWall;
    using ov::bench::Ratio;
    ov::bench::PrintTimedRows();
    // The link rows have limits in absolute time and no baseline row. BestWall gives seconds, and
    // the factor 1e3 turns them into milliseconds.
    std::printf("GetLinkStringCore first %.3f ms (aim <= 2), again %.4f ms (aim <= 0.05)\n",
                BestWall("GetLinkStringCore first") * 1e3, BestWall("GetLinkStringCore again") * 1e3);
    std::printf("SpellNextCore / (CalcColorPos + CalcSpell) %.3f (aim <= 1.2)\n",
                Ratio(BestWall("SpellNextCore"), BestWall("CalcColorPos + CalcSpell")));
    std::printf("ExtractWordsCore / GetSelWords %.3f (aim <= 1.02)\n",
                Ratio(BestWall("ExtractWordsCore"), BestWall("GetSelWords")));
}

}  // namespace

int main(int argc, char** argv)
{
    // Read before the rows run, because the words document is built once from this count and the
    // extraction checks multiply it by ten.
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    using ov::bench::AddTimedRow;
    AddTimedRow("Link/first", LinkFirst);
    AddTimedRow("Link/again", LinkAgain);
    // Within each pair the plain calls are registered ahead of the walk that is built on them. The
    // first row of a pair to run also builds the shared document, before its own timing starts.
    AddTimedRow("Spell/alone", SpellAlone);
    AddTimedRow("Spell/walk", SpellWalk);
    AddTimedRow("Extract/alone", ExtractAlone);
    AddTimedRow("Extract/walk", ExtractWalk);
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
