// The fuzzy scan loops: their edge cases as one table, a per-line reference built on the
// naive edit-distance model (stepping through every match of seeded documents), and every
// one of the 16 members over lines kept in the temporary line file and read in place from
// UTF-16 and UTF-8 files against the same text held in memory.

#include "core/document/find/find_args.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "tests/document/find/find_model.h"
#include "tests/search/fuzzy/fuzzy_model.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/text/hostile_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ov::test::UnitEscaped;
using find_model::CFindDoc;
using find_model::CResult;

struct CFuzzyGuard {
    CFuzzyCore saved = g_HostFuzzy;
    ~CFuzzyGuard() { g_HostFuzzy = saved; }
};

/// Similar matching on with the budget min(maxEdits, (100 - percent) x length / 100).
void SetSimilar(int percent, int maxEdits)
{
    g_HostFuzzy.m_nFlags = 0x4000;
    g_HostFuzzy.m_nPercent = percent;
    g_HostFuzzy.m_nMaxEditDist = maxEdits;
}

struct CFuzzyQuery {
    std::u16string find;
    uint64_t flags = 0;  // besides the fuzzy flag
    int span = 0;
    bool skip = false, box = false;
    CPointU start, selStart{-7, -7}, selEnd{-7, -7};
};

struct CFuzzyResult {
    CResult r;
    int length = -1;
    bool operator==(const CFuzzyResult& o) const { return r == o.r && (r.status != 0 || length == o.length); }
};

std::string Show(const CFuzzyResult& x)
{
    std::ostringstream out;
    out << x.r.status << " (" << x.r.s.x << "," << x.r.s.y << ")-(" << x.r.e.x << "," << x.r.e.y << ") len "
        << x.length;
    return out.str();
}

CFuzzyResult RunFuzzy(CDocCore& doc, const CFuzzyQuery& q, const CFuzzyFind* fuzzy, const char16_t* replace = nullptr,
                      std::u16string* replaced = nullptr, bool matchOut = true)
{
    CPointU fs = q.selStart, fe = q.selEnd;
    std::u16string own;
    const char16_t* match = nullptr;
    int matchLen = -1;
    const uint32_t status = uint32_t(doc.FindStringLogical(
        q.find.c_str(), q.start, fs, fe, q.skip, q.flags | ovExFindFuzzy, replaced ? *replaced : own, replace,
        nullptr, nullptr, q.span, false, q.box, matchOut ? &match : nullptr, &matchLen, 0, fuzzy));
    return CFuzzyResult{CResult{status, fs, fe}, matchLen};
}

/// The prepared pattern of the find text as the find setup makes it.
CFuzzyFind Prepare(const std::u16string& find, bool matchCase)
{
    CFuzzyFind f;
    EXPECT_TRUE(g_HostFuzzy.SetFind(&f, find.data(), int64_t(find.size()), matchCase)) << UnitEscaped(find);
    return f;
}

// ---- edge cases ------------------------------------------------------------------------

struct CEdgeCase {
    const char* name;
    std::u16string text;
    int similar;  // 0: exact matching after treatment; else the percent (at most 2 edits)
    CFuzzyQuery q;
    uint32_t status;
    CPointU s, e;
    int length;
};

constexpr uint64_t Next = ovFindNext, Case = ovFindReplaceCase, Word = ovFindReplaceOnlyWord,
                   Sel = ovFindReplaceSelOnly, Around = ovFindAround, Nl = ovFindReplaceEmbeddedNL;

CFuzzyQuery Q(std::u16string find, uint64_t flags, CPointU start, bool skip = false)
{
    CFuzzyQuery q;
    q.find = std::move(find);
    q.flags = flags;
    q.start = start;
    q.skip = skip;
    return q;
}

CFuzzyQuery QSel(std::u16string find, uint64_t flags, CPointU start, CPointU selStart, CPointU selEnd)
{
    CFuzzyQuery q = Q(std::move(find), flags | Sel, start);
    q.selStart = selStart;
    q.selEnd = selEnd;
    return q;
}

TEST(ScanFuzzyTest, EdgeCases)
{
    const CEdgeCase cases[] = {
        {"next_from_0", u"aaaa", 0, Q(u"aa", Next | Case, {0, 0}), 0, {0, 0}, {2, 0}, 2},
        // The skipped match is passed over whole: column 2, not column 1.
        {"next_skip_passes_the_match_whole", u"aaaa", 0, Q(u"aa", Next | Case, {0, 0}, true), 0, {2, 0}, {4, 0}, 2},
        {"prev_from_4", u"aaaa", 0, Q(u"aa", Case, {4, 0}), 0, {2, 0}, {4, 0}, 2},
        // The skip passes over the whole match ending at the start: the one found ends at or
        // before its start.
        {"prev_skip_passes_over_the_match_ending_at_the_start", u"aaaa", 0, Q(u"aa", Case, {4, 0}, true), 0,
         {0, 0}, {2, 0}, 2},
        // A match shorter than the find text (a deletion) ending at the start, on the start
        // line and at a line's end below it.
        {"prev_finds_a_shorter_match_ending_at_the_start", u"qqabcd", 75, Q(u"abcdx", Case, {6, 0}), 0, {2, 0},
         {6, 0}, 4},
        {"prev_finds_a_shorter_match_at_a_lines_end", u"qqabcd\nzz", 75, Q(u"abcdx", Case, {2, 1}), 0, {2, 0},
         {6, 0}, 4},
        {"prev_skip_never_finds_the_match_at_the_start_again", u"qqabcd", 75, Q(u"abcdx", Case, {6, 0}, true), 1,
         {}, {}, 0},
        // The skip passes over the whole selected match: no shorter piece of it (one more
        // deletion within the budget) nor a match overlapping it is found, a match before it is.
        {"prev_finds_the_long_match_ending_at_the_start", u"xyzw qqabcdefgh", 75, Q(u"abcdefgh", Case, {15, 0}), 0,
         {7, 0}, {15, 0}, 8},
        {"prev_skip_finds_no_piece_of_the_match_at_the_start", u"xyzw qqabcdefgh", 75,
         Q(u"abcdefgh", Case, {15, 0}, true), 1, {}, {}, 0},
        {"prev_skip_finds_the_match_before_the_one_at_the_start", u"abcdefgh qqabcdefgh", 75,
         Q(u"abcdefgh", Case, {19, 0}, true), 0, {0, 0}, {8, 0}, 8},
        {"edited_match_has_its_own_length", u"xabcdfx", 75, Q(u"abcdef", Next | Case, {0, 0}), 0, {1, 0}, {6, 0}, 5},
        {"line_shorter_than_the_find_text", u"zz\nabcde", 75, Q(u"abcdef", Next | Case, {0, 0}), 0, {0, 1}, {5, 1},
         5},
        {"prev_line_shorter_than_the_find_text", u"abcde\nzz", 75, Q(u"abcdef", Case, {2, 1}), 0, {0, 0}, {5, 0}, 5},
        {"ignore_case", u"xx ABC", 0, Q(u"abc", Next, {0, 0}), 0, {3, 0}, {6, 0}, 3},
        {"match_case_misses_other_case", u"xx ABC", 0, Q(u"abc", Next | Case, {0, 0}), 1, {}, {}, 0},
        {"whole_word_skips_inside_a_word", u"xabc abc", 0, Q(u"abc", Next | Case | Word, {0, 0}), 0, {5, 0}, {8, 0},
         3},
        // The unit before the start column is looked at on the start line.
        {"whole_word_at_the_start_column", u"xabc abc", 0, Q(u"abc", Next | Case | Word, {1, 0}), 0, {5, 0},
         {8, 0}, 3},
        {"whole_word_after_an_ideograph", u"\u4E2Dabc", 0, Q(u"abc", Next | Case | Word, {0, 0}), 0, {1, 0}, {4, 0},
         3},
        {"whole_word_before_an_underscore", u"abc_", 0, Q(u"abc", Next | Case | Word, {0, 0}), 0, {0, 0}, {3, 0}, 3},
        {"prev_whole_word", u"abc xabc", 0, Q(u"abc", Case | Word, {8, 0}), 0, {0, 0}, {3, 0}, 3},
        // No match ends before a start column below n: the line above is searched.
        {"prev_start_column_below_n", u"abc\nabc", 0, Q(u"abc", Case, {2, 1}), 0, {0, 0}, {3, 0}, 3},
        {"prev_start_column_below_n_wraps_to_it", u"abc", 0, Q(u"abc", Case | Around, {2, 0}), 0, {0, 0}, {3, 0},
         3},
        // No match runs on past the start: the one that would is not found.
        {"prev_match_running_past_the_start_is_not_found", u"abcdxef", 75, Q(u"abcdef", Case, {6, 0}), 1, {}, {},
         0},
        {"prev_match_ending_at_the_start", u"abcdxef", 75, Q(u"abcdef", Case, {7, 0}), 0, {0, 0}, {7, 0}, 7},
        {"next_wraps", u"abc\nzzz", 0, Q(u"abc", Next | Case | Around, {1, 1}), 0, {0, 0}, {3, 0}, 3},
        {"next_without_wrap", u"abc\nzzz", 0, Q(u"abc", Next | Case, {1, 1}), 1, {}, {}, 0},
        {"next_lines_start_in_the_line_end_skips_the_line", u"abc\r\nabc", 0, Q(u"abc", Next | Case, {4, 0}), 0,
         {0, 1}, {3, 1}, 3},
        // Backward from inside a CR LF: the window holds that line end, no unit past it is read.
        {"prev_multiline_start_inside_the_line_end", u"xx\r\nab\r\nyy", 0, Q(u"b\r", Case | Nl, {4, 1}), 0, {1, 1},
         {3, 1}, 2},
        {"single_cr_finds_the_line_end", u"a\r\nb", 0, Q(u"\r", Next | Case, {0, 0}), 0, {1, 0}, {2, 0}, 1},
        {"sel_match_inside", u"abc abc abc", 0, QSel(u"abc", Next | Case, {0, 0}, {2, 0}, {9, 0}), 0, {4, 0}, {7, 0},
         3},
        {"sel_cut_at_its_end", u"abc abc abc", 0, QSel(u"abc", Next | Case, {0, 0}, {1, 0}, {6, 0}), 1, {}, {}, 0},
        // The selection ends at column 0 of a line: nothing there, the pass ends.
        {"sel_ending_at_column_0", u"zz\nabc", 0, QSel(u"abc", Next | Case, {0, 0}, {0, 0}, {0, 1}), 1, {}, {}, 0},
        {"prev_sel", u"abc abc abc", 0, QSel(u"abc", Case, {11, 0}, {1, 0}, {10, 0}), 0, {4, 0}, {7, 0}, 3},
    };
    for (const CEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFuzzyGuard guard;
        if (c.similar)
            SetSimilar(c.similar, 2);
        else
            g_HostFuzzy.m_nFlags = 0;
        CFindDoc doc;
        std::unique_ptr<CTempTestFile> none;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, c.text, none));
        const CFuzzyFind fuzzy = Prepare(c.q.find, (c.q.flags & Case) != 0);
        const CFuzzyResult got = RunFuzzy(doc, c.q, &fuzzy);
        const CFuzzyResult want{CResult{c.status, c.s, c.e}, c.length};
        EXPECT_TRUE(got == want) << "got " << Show(got) << " want " << Show(want);
    }
}

// Backward in a selection whose first lines are all hidden: the pass ends as at its top
// line, and the start line is searched once more only after the wrap.
TEST(ScanFuzzyTest, HiddenSelectionTopEndsTheBackwardPass)
{
    CFuzzyGuard guard;
    g_HostFuzzy.m_nFlags = 0;
    for (const uint64_t around : {uint64_t(0), Around}) {
        CFindDoc doc;
        std::unique_ptr<CTempTestFile> none;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"abc\nabc\nzz abc", none));
        doc.RecordAt(0)->m_byFlags |= LINE_HIDDEN;
        doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
        SetFilterInForce(doc, true);
        const CFuzzyFind fuzzy = Prepare(u"abc", true);
        CFuzzyQuery q = QSel(u"abc", Case | around, {2, 2}, {0, 0}, {6, 2});
        const CFuzzyResult got = RunFuzzy(doc, q, &fuzzy);
        if (around) {
            EXPECT_EQ(got.r.status, 0u);
            EXPECT_EQ(got.r.s.x, 3);
            EXPECT_EQ(got.r.s.y, 2);
        } else {
            EXPECT_EQ(got.r.status, 1u);
        }
    }
}

TEST(ScanFuzzyTest, OutputsAndRefusals)
{
    CFuzzyGuard guard;
    g_HostFuzzy.m_nFlags = 0;
    CFindDoc doc;
    std::unique_ptr<CTempTestFile> none;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"xx abc", none));
    const CFuzzyFind fuzzy = Prepare(u"abc", true);
    const CFuzzyQuery q = Q(u"abc", Next | Case, {0, 0});
    // No match out: the length out is not written.
    EXPECT_EQ(RunFuzzy(doc, q, &fuzzy, nullptr, nullptr, false).length, -1);
    // A replacement template gives no replacement text: the output keeps what it held.
    std::u16string replaced = u"kept";
    EXPECT_EQ(RunFuzzy(doc, q, &fuzzy, u"X$0", &replaced).r.status, 0u);
    EXPECT_EQ(replaced, u"kept");
    // A pattern that was never prepared, or none at all, is refused before any line.
    const CFuzzyFind unprepared;
    EXPECT_EQ(RunFuzzy(doc, q, &unprepared).r.status, 0x80070057u);
    EXPECT_EQ(RunFuzzy(doc, q, nullptr).r.status, 0x80070057u);
    // Spans of -8 to -1 join nothing; below that the table cannot be had.
    CFuzzyQuery span = q;
    for (int s : {-8, -1}) {
        span.span = s;
        EXPECT_EQ(RunFuzzy(doc, span, &fuzzy).r.s.x, 3) << s;
    }
    span.span = -9;
    EXPECT_EQ(RunFuzzy(doc, span, &fuzzy).r.status, 0x8007000Eu);
}

int64_t g_nClock = 0;
int64_t TestClock()
{
    return g_nClock += 1000;
}

/// Answers "cancel" at the first report.
class CCancelNow : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        m_nLastTime = g_nClock;
        ++m_nReports;
        return false;
    }
    int m_nReports = 0;
};

class CCancelDoc : public CTestDoc {
public:
    CDocProgress* GetProgress() override { return &m_progress; }
    CCancelNow m_progress;
};

TEST(ScanFuzzyTest, CancelThroughTheProgressObject)
{
    CFuzzyGuard guard;
    g_HostFuzzy.m_nFlags = 0;
    for (const uint64_t dir : {Next, uint64_t(0)}) {
        CCancelDoc doc;
        std::unique_ptr<CTempTestFile> none;
        std::u16string text = u"abc\n";
        for (int i = 0; i < 50; ++i)
            text += u"zzzz\n";
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, none));
        doc.m_findTuning.m_pfnNowMs = TestClock;
        doc.m_progress.m_nLastTime = g_nClock;
        doc.m_progress.Start(-1, 0, 0, false);
        const CFuzzyFind fuzzy = Prepare(u"abc", true);
        // From a line past the match in either direction, the match is never reached.
        const CPointU start = dir ? CPointU{0, 1} : CPointU{0, 50};
        EXPECT_EQ(RunFuzzy(doc, Q(u"abc", dir | Case, start), &fuzzy).r.status, 0x80004004u) << dir;
        EXPECT_EQ(doc.m_progress.m_nReports, 1);
    }
}

// ---- the per-line model ----------------------------------------------------------------

struct CModelLine {
    std::u16string text;
    bool hidden = false;
};

/// The loops over single lines (no span, no selection, no whole word) by the naive model:
/// the start line from its start column (forward: the text from there; backward: matches
/// ending at or before c0, before it with the skip), then every shown line whole, then the
/// wrap.
CFuzzyResult ModelFind(const std::vector<CModelLine>& lines, const CFuzzyQuery& q, const std::u16string& p, int e)
{
    const bool forward = (q.flags & Next) != 0;
    const int64_t count = int64_t(lines.size());
    auto hit = [](int64_t y, int x, int len) {
        return CFuzzyResult{CResult{0, CPointU{x, y}, CPointU{x + len, y}}, len};
    };
    auto text = [&](int64_t y) { return lines[size_t(y)].text; };
    // The searched lines start at the first shown line: a start above it moves to its
    // column 0 (the skip at the start still holds there).
    int64_t top = 0;
    while (top < count && lines[size_t(top)].hidden)
        ++top;
    if (top == count)
        return CFuzzyResult{};
    int64_t L0 = std::clamp<int64_t>(q.start.y, 0, count - 1);
    int64_t c0 = q.start.y >= count ? int64_t(text(L0).size()) : std::max<int64_t>(q.start.x, 0);
    if (L0 < top) {
        L0 = top;
        c0 = 0;
    }
    const std::u16string t0 = text(L0);
    if (!lines[size_t(L0)].hidden && c0 <= int64_t(t0.size())) {
        if (forward) {
            // A start between the halves of a pair begins after the pair: no match begins
            // inside one, so nothing there is skipped (the skip passes over only a match
            // beginning exactly at the start).
            bool inPair = c0 > 0 && c0 < int64_t(t0.size()) && t0[size_t(c0)] >= 0xDC00 &&
                          t0[size_t(c0)] <= 0xDFFF && t0[size_t(c0 - 1)] >= 0xD800 && t0[size_t(c0 - 1)] <= 0xDBFF;
            if (inPair)
                ++c0;
            const std::u16string sub = t0.substr(size_t(c0));
            fuzzy_model::CModelFound f = fuzzy_model::FindForward(sub, 0, p, e, false);
            if (f.offset == 0 && q.skip && !inPair)
                f = fuzzy_model::FindForward(sub, f.length, p, e, false);
            if (f.offset >= 0)
                return hit(L0, int(c0) + f.offset, f.length);
        } else {
            // Every match ending at or before the start, never inside a pair. With the skip the
            // first match found there, when it ends at the start, is passed over whole: only a
            // match ending at or before its start is found (else one ending before the start).
            auto isLow = [&](int64_t i) { return t0[size_t(i)] >= 0xDC00 && t0[size_t(i)] <= 0xDFFF; };
            auto isHigh = [&](int64_t i) { return t0[size_t(i)] >= 0xD800 && t0[size_t(i)] <= 0xDBFF; };
            auto prevChar = [&](int64_t i) { return i >= 2 && isLow(i - 1) && isHigh(i - 2) ? i - 2 : i - 1; };
            int64_t E = c0;
            if (E > 0 && E < int64_t(t0.size()) && isLow(E) && isHigh(E - 1))
                --E;
            if (q.skip) {
                const fuzzy_model::CModelFound first =
                    fuzzy_model::FindBackward(t0.substr(0, size_t(E)), int(E), p, e, false);
                E = first.offset >= 0 && first.offset + first.length == E ? first.offset : prevChar(E);
            }
            if (E >= 0) {
                const fuzzy_model::CModelFound f = fuzzy_model::FindBackward(t0.substr(0, size_t(E)), int(E), p, e, false);
                if (f.offset >= 0)
                    return hit(L0, f.offset, f.length);
            }
        }
    }
    auto whole = [&](int64_t y) -> std::optional<CFuzzyResult> {
        if (lines[size_t(y)].hidden)
            return std::nullopt;
        const std::u16string t = text(y);
        const fuzzy_model::CModelFound f =
            forward ? fuzzy_model::FindForward(t, 0, p, e, false)
                    : fuzzy_model::FindBackward(t, int(t.size()), p, e, false);
        if (f.offset < 0)
            return std::nullopt;
        return hit(y, f.offset, f.length);
    };
    if (forward) {
        for (int64_t y = L0 + 1; y < count; ++y)
            if (auto r = whole(y))
                return *r;
        if (q.flags & Around)
            for (int64_t y = 0; y <= L0; ++y)
                if (auto r = whole(y))
                    return *r;
    } else {
        for (int64_t y = L0 - 1; y >= 0; --y)
            if (auto r = whole(y))
                return *r;
        if (q.flags & Around)
            for (int64_t y = count - 1; y >= L0; --y)
                if (auto r = whole(y))
                    return *r;
    }
    return CFuzzyResult{};
}

const std::u16string ModelTokens[] = {u"a", u"b", u"c", u"A", u"ab", u"abc", u" ", u"\U0001F600"};

TEST(ScanFuzzyModelTest, SteppingThroughMatchesEqualsTheModel)
{
    CFuzzyGuard guard;
    const uint32_t seed0 = std::random_device{}();
    std::mt19937 rng(seed0);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::ostringstream log;
    int found = 0;
    for (int round = 0; round < 1500; ++round) {
        const int percents[] = {0, 50, 75, 100};
        SetSimilar(percents[pick(0, 3)], pick(0, 3));
        if (pick(0, 5) == 0)
            g_HostFuzzy.m_nFlags = 0;
        const bool matchCase = pick(0, 1) != 0;
        const bool visible = pick(0, 1) != 0;
        std::vector<CModelLine> lines(size_t(pick(1, 6)));
        std::u16string text;
        for (size_t y = 0; y < lines.size(); ++y) {
            for (int k = pick(0, 6); k > 0; --k)
                lines[y].text += ModelTokens[pick(0, int(std::size(ModelTokens)) - 1)];
            lines[y].hidden = visible && pick(0, 3) == 0;
            text += lines[y].text;
            if (y + 1 < lines.size())
                text += u"\n";
        }
        CFindDoc doc;
        std::unique_ptr<CTempTestFile> none;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, none));
        if (visible) {
            for (size_t y = 0; y < lines.size(); ++y)
                if (lines[y].hidden)
                    doc.RecordAt(int64_t(y))->m_byFlags |= LINE_HIDDEN;
            SetFilterInForce(doc, true);
        }
        CFuzzyQuery q;
        const std::u16string& source = lines[size_t(pick(0, int(lines.size()) - 1))].text;
        q.find = source.empty() ? u"ab" : source.substr(size_t(pick(0, int(source.size()) - 1)), size_t(pick(1, 5)));
        if (pick(0, 2) == 0)
            q.find.insert(size_t(pick(0, int(q.find.size()))), 1, u"abc"[pick(0, 2)]);
        // A lone half of a pair is no find text a user types.
        if ((q.find.back() >= 0xD800 && q.find.back() <= 0xDBFF) || (q.find[0] >= 0xDC00 && q.find[0] <= 0xDFFF))
            q.find = u"b";
        if (!matchCase)
            MakeLowerFast(q.find.data(), q.find.data(), long(q.find.size()));
        const bool forward = pick(0, 1) != 0;
        q.flags = (forward ? Next : 0) | (matchCase ? Case : 0) | (pick(0, 1) ? Around : 0);
        q.start = CPointU{pick(0, 8), pick(0, int(lines.size()) - 1)};
        q.skip = pick(0, 2) == 0;
        const CFuzzyFind fuzzy = Prepare(q.find, matchCase);
        // The model sees the text as the matcher does: lower-cased unless case matters.
        std::vector<CModelLine> seen = lines;
        if (!matchCase)
            for (CModelLine& line : seen)
                MakeLowerFast(line.text.data(), line.text.data(), long(line.text.size()));
        for (int step = 0; step < 6; ++step) {
            const CFuzzyResult want = ModelFind(seen, q, fuzzy.m_strFind, fuzzy.m_nMaxEdit);
            const CFuzzyResult got = RunFuzzy(doc, q, &fuzzy);
            log.str("");
            log << "seed " << seed0 << " round " << round << " step " << step << " text \"" << UnitEscaped(text)
                << "\" hidden";
            for (const CModelLine& line : lines)
                log << (line.hidden ? '1' : '0');
            log << " find \"" << UnitEscaped(q.find) << "\" budget " << fuzzy.m_nMaxEdit << " flags " << q.flags << " start ("
                << q.start.x << "," << q.start.y << ") skip " << q.skip;
            ASSERT_TRUE(got == want) << log.str() << "\ngot " << Show(got) << " want " << Show(want);
            if (got.r.status != 0)
                break;
            ++found;
            q.start = forward ? got.r.s : got.r.e;
            q.skip = true;
        }
    }
    EXPECT_GT(found, 500) << "seed " << seed0;
}

// ---- every storage -------------------------------------------------------------------

struct CMember {
    bool matchCase, forward, visible, sel, multiLine;
};

CMember MemberOf(int index)
{
    return CMember{(index & 1) != 0, (index & 2) != 0, (index & 4) != 0, (index & 8) != 0, (index & 16) != 0};
}

std::string MemberName(int index)
{
    const CMember m = MemberOf(index);
    return std::string(m.matchCase ? "Case" : "NoCase") + (m.forward ? "_Next" : "_Prev") +
           (m.visible ? "_Visible" : "_All") + (m.sel ? "_Sel" : "_Doc") + (m.multiLine ? "_MultiLine" : "_Lines");
}

const std::u16string StorageTokens[] = {u"a",  u"b",          u"A",  u"ab", u"abc", u"\u00E9", u"\u4E2D",
                                        u" ",  u"\U0001F600", u"_",  u".",  u"e\u0301"};
const char16_t* const Newlines[] = {u"\r\n", u"\r", u"\n"};

class ScanFuzzyStorageTest : public testing::TestWithParam<std::tuple<EDocStorage, int>> {};

TEST_P(ScanFuzzyStorageTest, GivesTheInMemoryResult)
{
    CFuzzyGuard guard;
    const EDocStorage storage = std::get<0>(GetParam());
    const CMember member = MemberOf(std::get<1>(GetParam()));
    int found = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed * 7717 + uint32_t(std::get<1>(GetParam())) * 37 + uint32_t(storage));
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        SetSimilar(pick(0, 1) ? 75 : 50, pick(0, 2));
        std::u16string text;
        for (int lines = pick(1, 8); lines > 0; --lines) {
            for (int k = pick(0, 6); k > 0; --k)
                text += StorageTokens[pick(0, int(std::size(StorageTokens)) - 1)];
            if (lines > 1 || pick(0, 3) == 0)
                text += std::u16string(Newlines[pick(0, 2)]);
        }
        CFindDoc mem, filed;
        std::unique_ptr<CTempTestFile> none, file;
        ASSERT_TRUE(FillDocument(mem, EDocStorage::Memory, text, none));
        ASSERT_TRUE(FillDocument(filed, storage, text, file)) << DocStorageName(storage);
        ASSERT_EQ(mem.GetLineCount(), filed.GetLineCount());
        const int64_t lines = mem.GetLineCount();
        if (member.visible) {
            for (int64_t y = 0; y < lines; ++y)
                if (pick(0, 9) < 3) {
                    mem.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
                    filed.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
                }
            SetFilterInForce(mem, true);
            SetFilterInForce(filed, true);
        }
        for (int query = 0; query < 8; ++query) {
            CFuzzyQuery q;
            const int at = text.empty() ? 0 : pick(0, int(text.size()) - 1);
            q.find = text.empty() || pick(0, 9) == 0 ? std::u16string(u"ab") : text.substr(size_t(at), size_t(pick(1, 6)));
            if (!member.multiLine && q.find.find_first_of(u"\r\n") != std::u16string::npos)
                q.find = pick(0, 1) ? u"\r" : u"abc";
            if (!member.matchCase)
                MakeLowerFast(q.find.data(), q.find.data(), long(q.find.size()));
            CFuzzyFind fuzzy;
            if (!g_HostFuzzy.SetFind(&fuzzy, q.find.data(), int64_t(q.find.size()), member.matchCase))
                continue;
            int breaks = 0;
            for (size_t i = 0; i < q.find.size(); ++i)
                if (q.find[i] == u'\n' || (q.find[i] == u'\r' && (i + 1 >= q.find.size() || q.find[i + 1] != u'\n')))
                    ++breaks;
            q.span = breaks + (pick(0, 4) == 0 ? 1 : 0);
            q.flags = (member.forward ? Next : 0) | (member.matchCase ? Case : 0) | (member.sel ? Sel : 0) |
                      (member.multiLine ? (pick(0, 1) ? ovFindReplaceEmbeddedNL : ovExFindSeparateCRLF) : 0) |
                      (pick(0, 2) == 0 ? Word : 0) | (pick(0, 1) ? Around : 0) |
                      (member.sel && pick(0, 3) == 0 ? uint64_t(1) << 57 : 0);
            q.skip = pick(0, 2) == 0;
            auto position = [&] { return CPointU{pick(0, 9), pick(0, int(lines) - 1)}; };
            q.start = position();
            q.selStart = member.sel ? position() : CPointU{-7, -7};
            q.selEnd = member.sel ? position() : CPointU{-7, -7};
            // Box columns of lines read in place come from the layout, which measures lines
            // not yet loaded otherwise: boxes only over the temporary line file.
            q.box = member.sel && storage == EDocStorage::TempFile && pick(0, 3) == 0;
            for (int step = 0; step < 5; ++step) {
                const CFuzzyResult want = RunFuzzy(mem, q, &fuzzy);
                const CFuzzyResult got = RunFuzzy(filed, q, &fuzzy);
                ASSERT_TRUE(got == want) << DocStorageName(storage) << " seed " << seed << " query " << query
                                         << " step " << step << " text \"" << UnitEscaped(text) << "\" find \""
                                         << UnitEscaped(q.find) << "\" flags " << q.flags << " span " << q.span << " start ("
                                         << q.start.x << "," << q.start.y << ")" << (q.box ? " box" : "") << "\ngot "
                                         << Show(got) << " want " << Show(want);
                if (got.r.status != 0)
                    break;
                ++found;
                q.start = member.forward ? got.r.s : got.r.e;
                q.skip = true;
            }
        }
    }
    EXPECT_GT(found, 10) << "the seeds find something";
}

INSTANTIATE_TEST_SUITE_P(AllMembers, ScanFuzzyStorageTest,
                         testing::Combine(testing::Values(EDocStorage::TempFile, EDocStorage::Utf16File,
                                                          EDocStorage::Utf8File),
                                          testing::Range(0, 32)),
                         [](const testing::TestParamInfo<std::tuple<EDocStorage, int>>& info) {
                             return DocStorageId(std::get<0>(info.param)) + "_" + MemberName(std::get<1>(info.param));
                         });

}  // namespace
