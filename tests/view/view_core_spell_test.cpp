// Spelling navigation over a speller that calls a word misspelt when it holds a "q": a
// seeded model check of stepping forward and back, the walk's cancel through the
// document's progress, and no walk without a speller.

#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/view/view_core.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Checks how SpellNext moves the caret against a small model that knows where each misspelt word
// was placed. Random lines are put together from word lists while the place of each word holding a
// q is noted; the model says where a step from a caret must land, and the view's caret is compared
// with that. The speller reaches the view through the global host settings, which CSpellPane fills
// in before it builds the view. Two further tests cover a walk ended by the document's progress
// and a walk with spelling off.
int QSpeller(const char16_t* first, const char16_t* end, void*)
{
    for (const char16_t* p = first; p < end; ++p)
        if (*p == u'q' || *p == u'Q')
            return 1;
    return 0;
}

// A misspelt word as the half-open range [start, end) of UTF-16 units on one line. ModelStep needs
// these in document order and without overlap, since it takes the first match from either end of
// the list.
struct CWord {
    int64_t line;
    int32_t start, end;
};

/// Where the model goes from caret: past the misspelt word the caret is in, to the start of
/// the next (or previous) one; false when there is none.
bool ModelStep(const std::vector<CWord>& words, CPointU caret, bool forward, CPointU& to)
{
    const CWord* in = nullptr;
    // The end is exclusive: for a word at 2 to 5, a caret at 4 is in it and a caret at 5 is
    // already past it.
    for (const CWord& w : words)
        if (w.line == caret.y && w.start <= caret.x && caret.x < w.end)
            in = &w;
    if (forward) {
        for (const CWord& w : words) {
            const bool after = in ? (w.line > in->line || (w.line == in->line && w.start >= in->end))
                                  : (w.line > caret.y || (w.line == caret.y && w.start >= caret.x));
            if (after) {
                to = CPointU{w.start, w.line};
                return true;
            }
        }
        return false;
    }
    for (auto it = words.rbegin(); it != words.rend(); ++it) {
        const CWord& w = *it;
        // From inside a word the step back skips that word's own start. With words at 0 to 3 and 5
        // to 9 on one line, a caret at 7 goes to 0, not to 5.
        const bool before = in ? (w.line < in->line || (w.line == in->line && w.end <= in->start))
                               : (w.line < caret.y || (w.line == caret.y && w.start < caret.x));
        if (before) {
            to = CPointU{w.start, w.line};
            return true;
        }
    }
    return false;
}

struct CSpellPane {
    // Declared first, so it is constructed before the constructor body changes the global settings
    // and destroyed after the view and the document.
    CPaneSettingsGuard guard;
    CPaneDoc doc;
    std::unique_ptr<CTestPaneView> pane;

    explicit CSpellPane(const std::vector<std::u16string>& lines)
    {
        g_HostSettings.m_pfnSpell = &QSpeller;
        g_HostSettings.m_pSpellContext = nullptr;
        doc.Config().m_CustomizeInfo.m_bSpell = true;
        doc.Load(lines);
        // The view is held by pointer so that it can be built last, when the speller, the spelling
        // switch and the lines are all in place.
        pane = std::make_unique<CTestPaneView>(doc);
    }
};

TEST(SpellNextModel, SteppingForwardAndBackVisitsTheMisspeltWordsInOrder)
{
    const std::vector<std::u16string> good = {u"alpha", u"beta", u"gamma", u"it's", u"well-known"};
    const std::vector<std::u16string> bad = {u"qux", u"aqua", u"Quip", u"zq"};
    // The digit counts as a gap like the punctuation does, so "qux1aqua" has to give two stops.
    const std::vector<std::u16string> gaps = {u" ", u", ", u"  ", u"(", u") ", u"1"};
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](size_t n) { return size_t(rng() % n); };
        std::vector<std::u16string> lines;
        std::vector<CWord> words;
        const size_t count = 1 + pick(8);
        for (size_t y = 0; y < count; ++y) {
            std::u16string line;
            const size_t n = pick(6);
            for (size_t i = 0; i < n; ++i) {
                // A gap always stands between two words, so they cannot run together into one;
                // before the first word it is there only one time in three.
                if (i > 0 || pick(3) == 0)
                    line += gaps[pick(gaps.size())];
                if (pick(3) == 0) {
                    const std::u16string& w = bad[pick(bad.size())];
                    // Noted before the word is appended, while the line's length is still the
                    // word's start: after "alpha, " the word "qux" is stored as 7 to 10.
                    words.push_back({int64_t(y), int32_t(line.size()), int32_t(line.size() + w.size())});
                    line += w;
                } else {
                    line += good[pick(good.size())];
                }
            }
            lines.push_back(line);
        }
        CSpellPane p(lines);
        // From random carets, one step each way against the model.
        for (int i = 0; i < 4; ++i) {
            const int64_t y = int64_t(pick(lines.size()));
            // The added 1 lets the caret stand at the line's end, and keeps the divisor in pick
            // above zero on an empty line.
            const CPointU from{int64_t(pick(lines[size_t(y)].size() + 1)), y};
            for (const bool forward : {true, false}) {
                // Set again for each direction, because the forward step may have moved the caret.
                p.pane->view.SetLogicalCaretData(from, false);
                CPointU want;
                const bool found = ModelStep(words, from, forward, want);
                ASSERT_EQ(p.pane->view.SpellNext(forward ? 1 : -1), found)
                    << "seed " << seed << " from " << PosText(from) << " forward " << forward;
                ASSERT_EQ(PosText(p.pane->Caret()), PosText(found ? want : from))
                    << "seed " << seed << " from " << PosText(from) << " forward " << forward;
            }
        }
        // Forward from the top, then back from the end: every word in order.
        p.pane->view.SetLogicalCaretData({0, 0}, false);
        CPointU caret{0, 0}, want;
        std::vector<CPointU> visited;
        // The model leads and the view must follow it at each step. A word at (0,0) already holds
        // the caret, so this walk starts with the word after it.
        while (ModelStep(words, caret, true, want)) {
            ASSERT_TRUE(p.pane->view.SpellNext(1)) << "seed " << seed;
            ASSERT_EQ(PosText(p.pane->Caret()), PosText(want)) << "seed " << seed;
            caret = want;
        }
        EXPECT_FALSE(p.pane->view.SpellNext(1)) << "seed " << seed;
        EXPECT_EQ(PosText(p.pane->Caret()), PosText(caret)) << "seed " << seed;
        // The caret now stands at the start of the last word reached, so the way back begins with
        // the one before it and ends on the first word.
        while (ModelStep(words, caret, false, want)) {
            ASSERT_TRUE(p.pane->view.SpellNext(-1)) << "seed " << seed;
            ASSERT_EQ(PosText(p.pane->Caret()), PosText(want)) << "seed " << seed;
            caret = want;
        }
        EXPECT_FALSE(p.pane->view.SpellNext(-1)) << "seed " << seed;
        EXPECT_EQ(PosText(p.pane->Caret()), PosText(caret)) << "seed " << seed;
    }
}

/// A progress whose user cancels at the first report.
class CCancellingProgress : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        ++reports;
        // The base class still gets the report, but its result is dropped: the false returned
        // below is what cancels.
        CDocProgress::ReportPos(pos, total, usePart);
        return false;
    }
    int reports = 0;
};

TEST(SpellNext, ACancelThroughTheDocumentsProgressStopsTheWalkWithTheCaretKept)
{
    // Only the last of the 50,001 lines has a misspelt word, so the walk must pass the point of
    // its first report before it can find anything.
    std::vector<std::u16string> lines(50001, u"fine words");
    lines.back() = u"one qux";
    CSpellPane p(lines);
    CCancellingProgress progress;
    p.doc.m_pProgress = &progress;
    p.pane->view.SetLogicalCaretData({2, 0}, false);
    EXPECT_FALSE(p.pane->view.SpellNext(1));
    EXPECT_EQ(progress.reports, 1) << "the first report after 20,000 lines";
    EXPECT_EQ(PosText(p.pane->Caret()), "(2,0)");
    // The second walk starts from the caret the cancelled one kept. In "one qux" the word starts
    // at character 4, hence (4,50000).
    p.doc.m_pProgress = nullptr;
    EXPECT_TRUE(p.pane->view.SpellNext(1)) << "without a cancel the word is found";
    EXPECT_EQ(PosText(p.pane->Caret()), "(4,50000)");
}

TEST(SpellNext, WithoutASpellerNothingIsWalked)
{
    CSpellPane p({u"qux here", u"and qux"});
    CTestPane core(p.doc);
    core.data.m_ptLogicalCaret = {5, 0};
    ASSERT_TRUE(core.core.SpellNextCore(core.hooks, 1)) << "with the speller";
    EXPECT_TRUE(core.hooks.Called("LogicalJump (4,1) (-1,-1) 1 -1"));
    // Emptied here so that the check at the end sees only what the two refused calls did.
    core.hooks.m_calls.clear();
    g_HostSettings.m_pfnSpell = nullptr;
    EXPECT_FALSE(core.core.SpellNextCore(core.hooks, 1));
    // Each condition is tried alone: first no speller with spelling on, now the speller back with
    // spelling off.
    p.doc.Config().m_CustomizeInfo.m_bSpell = false;
    g_HostSettings.m_pfnSpell = &QSpeller;
    EXPECT_FALSE(core.core.SpellNextCore(core.hooks, 1)) << "spelling switched off";
    EXPECT_TRUE(core.hooks.m_calls.empty());
}

}  // namespace
