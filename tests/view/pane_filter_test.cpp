// The document's filter commands through the pane: a seeded model check against a simple
// reference filter (shown lines, the count and status, caret, selection, bookmarks, text,
// modified flag and undo after every step, with typing, undo and redo under the filter), the
// edge cases of both forms as tables, the context walk, the one-text form against the
// same condition run by the condition engine, and a clear waiting for a run.
//
// The model runs twice: once with the document answering the find engine's filter operation
// by a plain contains test that follows its rules (its range, its last empty line, negative,
// bookmarks only), so that the wrapper is checked alone, and once with the real engine.

#include "core/document/filter/filter_pass.h"
#include "core/document/str_line.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"
#include "tests/support/document/basic_doc_doubles.h"
#include "tests/view/filter_model_reference.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Short for the whole-string flag: a condition that carries it passes only a line equal to its
// text, while without it the text may stand anywhere in the line. In the pane's list form it also
// decides the route, since a single condition without it goes to the one-text form.
constexpr uint64_t W = ovFindWholeString;
constexpr uint64_t Or = ovFindLogicalOr;

/// The document of these tests; with m_bFakeEngine it answers the find engine's filter
/// operation by a plain contains test (see the file comment) and records its arguments.
class CFilterDoc : public CPaneDoc {
public:
    // The plain test only sets LINE_HIDDEN and never clears it, so its result is right only when
    // the lines of the range start out shown. Since the model runs one filter after another on the
    // same document, a line left hidden by the filter before shows up as a difference.
    ov::HRESULT InitRegexReplaceString(std::vector<CSel*>* sels, const std::u16string& find,
                                       const std::u16string& replace, CPointU start, CPointU& end, uint64_t flags,
                                       bool box, CExtractInfo* extract, uint8_t op, bool negative, int* threads,
                                       int64_t* count, long* lines, std::vector<CSel*>* outSels, long extra) override
    {
        if (!m_bFakeEngine)
            return CPaneDoc::InitRegexReplaceString(sels, find, replace, start, end, flags, box, extract, op, negative,
                                                    threads, count, lines, outSels, extra);
        ++m_nEngineCalls;
        m_nEngineFlags = flags;
        m_nEngineOp = op;
        m_nEngineExtra = extra;
        m_ptEngineStart = start;
        m_ptEngineEnd = end;
        int64_t bottom = end.y == 0 && end.x == 0 ? GetLineCount() : int64_t(end.y);
        // A last empty line without a bookmark is taken out of the range, so it stays shown and is
        // not counted. For the lines x, y and an empty one, bottom goes from 3 to 2, and a filter
        // for y gives shown 011 and count 1.
        if (bottom == GetLineCount() && bottom > 0 && GetLineText(bottom - 1).empty() &&
            !(RecordAt(bottom - 1)->m_byFlags & LINE_BOOKMARK))
            --bottom;
        const bool matchCase = (flags & ovFindReplaceCase) != 0;
        const std::u16string f = matchCase ? find : Lower(find);
        int64_t passed = 0;
        for (int64_t y = int64_t(start.y); y < bottom; ++y) {
            const std::u16string t = matchCase ? GetLineText(y) : Lower(GetLineText(y));
            // An empty text is found at position 0 of every line, so with the bookmarked-only flag
            // the bookmark alone decides.
            bool pass = t.find(f) != std::u16string::npos;
            if (flags & ovExFindBookmarkedOnly)
                pass = pass && (RecordAt(y)->m_byFlags & LINE_BOOKMARK);
            // The negation comes after the bookmark test and turns the joined result: with both
            // flags set, a line that holds the text but has no bookmark passes.
            if (negative)
                pass = !pass;
            if (pass)
                ++passed;
            else
                RecordAt(y)->m_byFlags |= LINE_HIDDEN;
        }
        if (count)
            *count = passed;
        if (lines)
            *lines = long(passed);
        SetViewLines(0, GetLineCount(), -1, false);
        return 0;
    }

    bool m_bFakeEngine = true;
    int m_nEngineCalls = 0;
    uint64_t m_nEngineFlags = 0;
    uint8_t m_nEngineOp = 0;
    long m_nEngineExtra = 0;
    CPointU m_ptEngineStart{}, m_ptEngineEnd{};
};

// Builds n lines that read "hit" at the given indices and "miss" elsewhere. Neither word contains
// the other, so a filter for "hit" passes exactly the listed lines; an index outside 0 to n-1 has
// no effect.
std::vector<std::u16string> Numbered(int n, const std::vector<int>& hits)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < n; ++i) {
        const bool hit = std::find(hits.begin(), hits.end(), i) != hits.end();
        lines.push_back(hit ? u"hit" : u"miss");
    }
    return lines;
}

// ---- The reference ---------------------------------------------------------------------

struct CRefCond {
    std::u16string text;
    uint64_t flags;
};

/// Whether a line passes a condition list, left to right: AND, or OR with the OR bit.
bool RefPasses(const std::u16string& line, const std::vector<CRefCond>& conds)
{
    // An empty condition list passes no line, because r is then returned as it starts.
    bool r = false;
    for (size_t i = 0; i < conds.size(); ++i) {
        const CRefCond& c = conds[i];
        const bool matchCase = (c.flags & ovFindReplaceCase) != 0;
        const std::u16string t = matchCase ? line : Lower(line), f = matchCase ? c.text : Lower(c.text);
        bool hit = (c.flags & W) ? t == f : t.find(f) != std::u16string::npos;
        if (c.flags & ovFindNegative)
            hit = !hit;
        // There is no precedence: each condition is joined to the result so far, so A, OR B, AND C
        // means (A or B) and C. For the line "pear" with "pear", OR "x", AND "apple", r goes true,
        // true, false. An OR bit on the first condition has no effect.
        r = i == 0 ? hit : (c.flags & Or) ? r || hit : r && hit;
    }
    return r;
}

/// The reference's shown lines, count and status of a filter over the whole document.
struct CRefResult {
    // One entry per document line, lines outside the filtered range included. The count below
    // holds only lines that pass by themselves, not those shown as context, and the status is 1
    // when that count is 0.
    std::vector<bool> shown;
    int64_t count = 0;
    int32_t status = 0;
};

CRefResult RefFilter(const std::vector<std::u16string>& lines, const std::vector<bool>& bookmarks,
                     const std::vector<CRefCond>& conds, int before, int after)
{
    CRefResult out;
    const int64_t n = int64_t(lines.size());
    int64_t end = n;
    // The last empty line is exempt only while it has no bookmark. The model can reach the other
    // case: a unit typed there makes the line bookmarkable, and an undo then leaves it empty with
    // its bookmark, after which it is filtered like the others.
    const bool keepLast = n > 0 && lines.back().empty() && !bookmarks.back();
    if (keepLast)
        --end;
    std::vector<bool> pass(size_t(n), false);
    out.shown.assign(size_t(n), true);
    if (!(keepLast && n < 2)) {
        for (int64_t y = 0; y < end; ++y) {
            pass[size_t(y)] = RefPasses(lines[size_t(y)], conds);
            out.count += pass[size_t(y)] ? 1 : 0;
        }
        for (int64_t y = 0; y < end; ++y) {
            bool show = pass[size_t(y)];
            for (int64_t k = 1; !show && k <= before && y + k < end; ++k)
                show = pass[size_t(y + k)];
            for (int64_t k = 1; !show && k <= after && y - k >= 0; ++k)
                show = pass[size_t(y - k)];
            out.shown[size_t(y)] = show;
        }
    }
    out.status = out.count == 0 ? 1 : 0;
    return out;
}

class CFilterModel {
public:
    /// With fake, the document answers the find engine's filter operation by the plain
    /// contains test; else the real engine runs.
    CFilterModel(uint32_t seed, bool fake) : m_rng(seed) { m_doc.m_bFakeEngine = fake; }

    // Starts from random lines with everything shown and no bookmarks, then hands Step to
    // RunModelSteps. The undo steps and m_filtered are not reset here, so every seed gets a model
    // of its own.
    bool Run(int steps, std::string& report)
    {
        m_lines.clear();
        // Gives 3 to 27 lines, plus the last empty one in about half of the runs.
        const int n = 3 + int(Rand(25));
        for (int i = 0; i < n; ++i)
            m_lines.push_back(Word());
        if (Rand(2))
            m_lines.push_back(u"");  // a last empty line
        m_doc.Load(m_lines);
        m_doc.SetModifiedFlag(false);
        m_shown.assign(m_lines.size(), true);
        m_bookmarks.assign(m_lines.size(), false);
        return RunModelSteps(steps, report, [this](std::string& step, std::string& why) { return Step(step, why); });
    }

private:
    // Returns 0 to n-1, and 0 without drawing a number when n is not positive. All random choices
    // of the model come from m_rng, so a seed printed by a failing run brings back the same steps.
    int64_t Rand(int64_t n) { return n <= 0 ? 0 : int64_t(m_rng() % uint64_t(n)); }
    std::u16string Word()
    {
        static const char16_t* const words[] = {u"apple", u"Apple pie", u"pear", u"apple", u"", u"peach", u"APPLE"};
        return words[Rand(int64_t(std::size(words)))];
    }
    std::u16string Needle()
    {
        // No needle is empty, since an empty text would clear the filter instead of setting one.
        // "x" occurs in none of the words, which gives filters that no line passes.
        static const char16_t* const needles[] = {u"apple", u"pe", u"APPLE", u"pear", u"x", u"Apple pie"};
        return needles[Rand(int64_t(std::size(needles)))];
    }

    // Does one random action on the pane and the same action on the reference, then compares the
    // two. The state taken at the top serves the steps that must leave text, modified flag and
    // undo lists alone; changesText switches those checks off for typing, undo and redo.
    bool Step(std::string& step, std::string& why)
    {
        CPointU caret = m_pane.Caret();
        const std::vector<std::u16string> textBefore = m_lines;
        const bool modifiedBefore = m_doc.m_bModified != 0;
        const size_t undoBefore = m_doc.m_UndoList.Size();
        const size_t redoBefore = m_doc.m_RedoList.Size();
        bool changesText = false;
        int32_t status = 0, wantStatus = 0;
        long count = 0;
        // Stays -1 for steps that return no count, and then neither count nor status is compared.
        int64_t wantCount = -1;
        switch (Rand(9)) {
        case 0:
        case 1: {
            const std::u16string text = Needle();
            const uint64_t flags = (Rand(2) ? ovFindReplaceCase : 0) | (Rand(4) == 0 ? ovFindNegative : 0);
            const int before = int(Rand(3)), after = int(Rand(3));
            step = "filter by text flags " + std::to_string(flags) + " context " + std::to_string(before) + "/" +
                   std::to_string(after);
            status = m_pane.view.Filter(text.c_str(), flags, before, after, &count);
            // The reference filters all of m_lines and not just the shown ones, so a new filter
            // has to replace the one in force and not narrow it further.
            const CRefResult ref = RefFilter(m_lines, m_bookmarks, {{text, flags}}, before, after);
            m_shown = ref.shown;
            wantStatus = ref.status;
            wantCount = ref.count;
            // A filter is in force even when no line passes and the status is 1; only the clear
            // step sets this back to false.
            m_filtered = true;
            break;
        }
        case 2:
        case 3: {
            std::vector<CFilterDlgItem> list;
            std::vector<CRefCond> ref;
            const int conds = 1 + int(Rand(3));
            const bool whole = Rand(2) == 0;
            for (int k = 0; k < conds; ++k) {
                // The first condition never gets the OR bit; each later one gets it in two of
                // three cases and is joined by AND otherwise. The whole-string bit is drawn once
                // for the entire list.
                const uint64_t flags = (whole ? W : 0) | (k && Rand(3) ? Or : 0) | (Rand(3) == 0 ? ovFindReplaceCase : 0);
                const std::u16string text = Needle();
                list.push_back(Cond(text, flags));
                ref.push_back({text, flags});
            }
            // A single condition without whole string would go to the one-text form, which the
            // first two cases cover already. The bit is added to the list and to the reference
            // alike, so both still describe the same filter.
            if (list.size() == 1 && !(list[0].m_nFlags & W))
                list[0].m_nFlags |= W, ref[0].flags |= W;
            const int before = int(Rand(2)), after = int(Rand(2));
            step = "filter by " + std::to_string(conds) + (whole ? " whole-string" : "") + " conditions";
            // Starts at -1 so that a call which never writes it is noticed. No condition here
            // opens or closes a block, so 0 is expected.
            long blocks = -1;
            status = m_pane.view.Filter(list, before, after, &count, &blocks);
            const CRefResult r = RefFilter(m_lines, m_bookmarks, ref, before, after);
            m_shown = r.shown;
            wantStatus = r.status;
            wantCount = r.count;
            m_filtered = true;
            if (blocks != 0) {
                why = "blocks " + std::to_string(blocks);
                return false;
            }
            break;
        }
        case 4:
            step = "clear by an empty text";
            status = m_pane.view.Filter(u"", 0, 0, 0, &count);
            m_shown.assign(m_lines.size(), true);
            wantCount = 0;
            m_filtered = false;
            break;
        case 5: {
            step = "bookmark the shown lines";
            m_doc.BookmarkVisibleLines();
            // Without a filter in force the command marks nothing, even though all lines are
            // shown. With one, it marks each shown line except a last empty one, and marks set
            // earlier stay.
            if (m_filtered)
                for (size_t y = 0; y < m_lines.size(); ++y)
                    if (m_shown[y] && !(y + 1 == m_lines.size() && m_lines[y].empty()))
                        m_bookmarks[y] = true;
            break;
        }
        case 6: {
            // Type a unit on a shown line.
            std::vector<int64_t> shown;
            for (size_t y = 0; y < m_lines.size(); ++y)
                if (m_shown[y])
                    shown.push_back(int64_t(y));
            if (shown.empty()) {
                step = "nothing shown to type on";
                break;
            }
            const int64_t y = shown[size_t(Rand(int64_t(shown.size())))];
            // The column runs from 0 up to the line's length, so typing at the very end of a line
            // and in an empty line is covered.
            const CPointU at{Rand(int64_t(m_lines[size_t(y)].size()) + 1), y};
            step = "type at (" + std::to_string(at.x) + "," + std::to_string(at.y) + ")";
            m_pane.view.ClickAt(at, false, false);
            m_pane.view.Type(u'q');
            m_doc.GetMacroRecorder()->FinishInsert(true);
            m_doc.FinishTypedText(true);
            // The step is recorded from the lines as they were before the insert, so this has to
            // come before m_lines changes; otherwise the reference's undo would bring back the
            // text with the typed unit in it.
            m_steps.Edit(m_lines);
            m_lines[size_t(y)].insert(size_t(at.x), 1, u'q');
            caret = CPointU{at.x + 1, at.y};
            // m_shown stays as it is: text changes under a filter do not filter again. A line
            // "apple" shown by a filter for "apple" remains shown when it becomes "apqple". The
            // line count cannot change either, since only a q is ever typed, so the vectors stay
            // in step with m_lines.
            changesText = true;
            break;
        }
        case 7:
            if (m_steps.redo.empty()) {
                step = "nothing to redo";
                break;
            }
            step = "redo";
            m_pane.view.UndoRedo(true);
            m_steps.Redo(m_lines);
            changesText = true;
            break;
        default:
            if (m_steps.undo.empty()) {
                step = "nothing to undo";
                break;
            }
            step = "undo";
            m_pane.view.UndoRedo(false);
            m_steps.Undo(m_lines);
            changesText = true;
            caret = m_pane.Caret();
            break;
        }
        // All differences of a step are gathered before returning, so one failure reports
        // everything that went wrong in that step.
        std::ostringstream bad;
        if (DocLines() != m_lines)
            bad << "text differs\n";
        if (!changesText && DocLines() != textBefore)
            bad << "a filter command changed the text\n";
        if (!changesText && (m_doc.m_bModified != 0) != modifiedBefore)
            bad << "a filter command changed the modified flag\n";
        if (!changesText && m_doc.m_UndoList.Size() != undoBefore)
            bad << "a filter command added undo records\n";
        if (!changesText && m_doc.m_RedoList.Size() != redoBefore)
            bad << "a filter command changed what redo offers\n";
        if (m_doc.IsUndoEmpty() != m_steps.undo.empty())
            bad << "undo offered " << !m_doc.IsUndoEmpty() << " against " << !m_steps.undo.empty() << "\n";
        if (m_doc.IsRedoEmpty() != m_steps.redo.empty())
            bad << "redo offered " << !m_doc.IsRedoEmpty() << " against " << !m_steps.redo.empty() << "\n";
        std::string want;
        for (const bool s : m_shown)
            want += s ? '1' : '0';
        if (Shown(m_doc) != want)
            bad << "shown " << Shown(m_doc) << " against " << want << "\n";
        const int64_t shownLines = std::count(want.begin(), want.end(), '1');
        // The document keeps its number of shown lines apart from the hidden flags, so both are
        // checked: the flags could be right while the number is stale.
        if (m_doc.m_nViewLines.load() != shownLines)
            bad << "view lines " << m_doc.m_nViewLines.load() << " against " << shownLines << " shown\n";
        if (wantCount >= 0 && (count != wantCount || status != wantStatus))
            bad << "count " << count << " status " << status << " against " << wantCount << " " << wantStatus << "\n";
        for (size_t y = 0; y < m_lines.size(); ++y)
            if (((m_doc.RecordAt(int64_t(y))->m_byFlags & LINE_BOOKMARK) != 0) != m_bookmarks[y])
                bad << "bookmark of line " << y << "\n";
        // The caret from before the step is mapped onto the new shown lines by the reference and
        // compared with the pane's. Typing, undo and redo move the caret on their own account and
        // are left out.
        if (!changesText) {
            const CPointU want = RefCaretAfter(caret, m_shown);
            if (m_pane.Caret().x != want.x || m_pane.Caret().y != want.y)
                bad << "caret " << PosText(m_pane.Caret()) << " against " << PosText(want) << "\n";
            if (m_pane.data().m_bSel)
                bad << "a selection after a filter command\n";
        }
        if (m_doc.IsFilterApplied() != m_filtered)
            bad << "filter in force " << m_doc.IsFilterApplied() << "\n";
        why = bad.str();
        return why.empty();
    }

    std::vector<std::u16string> DocLines()
    {
        std::vector<std::u16string> out;
        for (int64_t y = 0; y < m_doc.GetLineCount(); ++y)
            out.push_back(m_doc.Line(y));
        return out;
    }

    std::mt19937 m_rng;
    // Must be declared before m_pane, which is built on a reference to it; in this order the pane
    // is also destroyed first.
    CFilterDoc m_doc;
    CTestPaneView m_pane{m_doc};
    std::vector<std::u16string> m_lines;
    std::vector<bool> m_shown, m_bookmarks;
    CRefTextSteps m_steps;
    bool m_filtered = false;
};

TEST(PaneFilter, SeededModelAgainstAReferenceFilter)
{
    for (const bool fake : {true, false}) {
        SCOPED_TRACE(fake ? "the plain contains test for the engine" : "the find engine");
        // 40 seeds of up to 30 steps for each engine. The assertion ends the test at the first
        // failing seed and prints it with the report.
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            CFilterModel model(seed, fake);
            std::string report;
            ASSERT_TRUE(model.Run(30, report)) << "seed " << seed << ": " << report;
        }
    }
}

// ---- Edge cases ------------------------------------------------------------------------

TEST(PaneFilter, EdgeCasesOfTheOneTextForm)
{
    // In the expected text each character stands for one line, 1 for shown and 0 for hidden. The
    // expected engine calls are 0 where the filter is settled without the engine: a document of
    // one empty line, and an empty text without the bookmarked-only flag.
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        std::vector<int> bookmarks;
        std::u16string text;
        uint64_t flags;
        int before, after;
        int32_t status;
        const char* shown;
        long count;
        int engineCalls;
    } cases[] = {
        {"a_one_line_empty_document", {u""}, {}, u"x", 0, 0, 0, 1, "1", 0, 0},
        {"a_last_empty_line_stays_shown_uncounted", {u"x", u"y", u""}, {}, u"y", 0, 0, 0, 0, "011", 1, 1},
        {"an_empty_text_removes_the_filter", {u"x", u"y"}, {}, u"", 0, 0, 0, 0, "11", 0, 0},
        {"an_empty_text_with_bookmarked_only", {u"x", u"y", u"z"}, {0, 2}, u"", ovExFindBookmarkedOnly, 0, 0, 0, "101", 2, 1},
        {"no_line_passes", {u"x", u"y"}, {}, u"q", 0, 0, 0, 1, "00", 0, 1},
        {"context_two_before_around_lines_10_and_11",
         Numbered(14, {10, 11}), {}, u"hit", 0, 2, 0, 0, "00000000111100", 2, 1},
        {"a_gap_of_one_line_filled_by_one_context_line",
         Numbered(8, {2, 4}), {}, u"hit", 0, 1, 0, 0, "01111000", 2, 1},
        {"context_after_stops_at_the_range_end", Numbered(6, {4}), {}, u"hit", 0, 0, 3, 0, "000011", 1, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFilterDoc doc;
        doc.Load(c.lines);
        for (const int b : c.bookmarks)
            doc.BookmarkToggle(b, 1);
        CTestPaneView pane(doc);
        // Starts at -1 so that the rows expecting 0 prove the count was written, also where the
        // engine is not called.
        long count = -1;
        EXPECT_EQ(pane.view.Filter(c.text.c_str(), c.flags, c.before, c.after, &count), c.status);
        EXPECT_EQ(Shown(doc), c.shown);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(doc.m_nEngineCalls, c.engineCalls);
        if (doc.m_nEngineCalls) {
            EXPECT_EQ(doc.m_nEngineOp, 1);
            EXPECT_EQ(doc.m_nEngineFlags & ((uint64_t(1) << 28) | (uint64_t(1) << 29)),
                      (uint64_t(1) << 28) | (uint64_t(1) << 29))
                << "the engine's filter operation";
            // Context on either side makes the expected last argument -1; without any context it
            // is 0.
            EXPECT_EQ(doc.m_nEngineExtra, c.before || c.after ? -1 : 0);
        }
    }
}

// The steps share one document and build on each other, so their order matters: the engine call
// count runs on, and each filter has to replace the one before it.
TEST(PaneFilter, EdgeCasesOfTheConditionForm)
{
    CFilterDoc doc;
    CAttachedView recorder(doc);
    doc.Load({u"a", u"b", u"a b", u""});
    CTestPaneView pane(doc);
    long count = -1, blocks = -1;
    // A single condition without whole string is the one-text form; with it the condition engine.
    EXPECT_EQ(pane.view.Filter({Cond(u"a")}, 0, 0, &count, &blocks), 0);
    EXPECT_EQ(doc.m_nEngineCalls, 1);
    // Line b is hidden, "a b" contains the text, and the last empty line stays shown. The
    // whole-string filter below hides "a b" as well, which gives 1001.
    EXPECT_EQ(Shown(doc), "1011");
    EXPECT_EQ(pane.view.Filter({Cond(u"a", W)}, 0, 0, &count, &blocks), 0);
    EXPECT_EQ(doc.m_nEngineCalls, 1) << "whole string goes to the condition engine";
    EXPECT_EQ(Shown(doc), "1001");
    EXPECT_EQ(count, 1);
    // No enabled condition removes the filter.
    std::vector<CFilterDlgItem> off = {Cond(u"a", W)};
    off[0].m_nFlags &= ~FilterItemEnabled;
    EXPECT_EQ(pane.view.Filter(off, 0, 0, &count, &blocks), 0);
    EXPECT_FALSE(doc.IsFilterApplied());
    EXPECT_EQ(Shown(doc), "1111");
    // A column condition without a separated-values mode: 0x80070057, and the filter in
    // force before stays as it was.
    ASSERT_EQ(pane.view.Filter({Cond(u"b", W)}, 0, 0, &count, &blocks), 0);
    ASSERT_EQ(Shown(doc), "0101");
    EXPECT_EQ(pane.view.Filter({Cond(u"a", W), Cond(u"b", W | Or, 1)}, 0, 0, &count, &blocks),
              static_cast<int32_t>(0x80070057u));
    EXPECT_TRUE(doc.IsFilterApplied());
    EXPECT_EQ(Shown(doc), "0101");
    // Begin and end blocks count their blocks.
    CFilterDoc blocked;
    blocked.Load({u"x", u"BEGIN", u"y", u"END", u"z"});
    CTestPaneView blockPane(blocked);
    EXPECT_EQ(blockPane.view.Filter({Cond(u"BEGIN", ovExFilterBegin | W), Cond(u"END", ovExFilterEnd | W)}, 0, 0, &count,
                               &blocks),
              0);
    // The lines that open and close the block are shown and counted with the one between them,
    // which makes 3 lines in 1 block.
    EXPECT_EQ(Shown(blocked), "01110");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(blocks, 1);
    // ClearFilter without a filter leaves the views alone.
    doc.ClearFilter();
    const size_t updates = recorder.m_anFlags.size();
    doc.ClearFilter();
    EXPECT_EQ(recorder.m_anFlags.size(), updates);
}

TEST(PaneFilter, TheNarrowedRangeIsFilteredAndContextStaysInsideIt)
{
    CFilterDoc doc;
    doc.Load(Numbered(10, {1, 3, 8}));
    doc.m_nRestrictTop = 2;
    doc.m_nRestrictBottom = 7;
    CTestPaneView pane(doc);
    long count = 0, blocks = 0;
    EXPECT_EQ(pane.view.Filter(u"hit", 0, 2, 2, &count), 0);
    EXPECT_EQ(Shown(doc), "1111110111") << "context around line 3 inside the range, lines outside stay shown";
    EXPECT_EQ(count, 1);
    EXPECT_EQ(doc.m_ptEngineStart.y, 2u);
    EXPECT_EQ(doc.m_ptEngineEnd.y, 7u);
    EXPECT_EQ(pane.view.Filter({Cond(u"hit", W)}, 0, 0, &count, &blocks), 0);
    EXPECT_EQ(Shown(doc), "1101000111");
    EXPECT_EQ(count, 1);
}

TEST(PaneFilter, BookmarkVisibleLinesNeverRemovesABookmark)
{
    CFilterDoc doc;
    doc.Load({u"a", u"b", u"a", u""});
    doc.BookmarkVisibleLines();
    EXPECT_EQ(doc.m_nBookmarks.load(), 0) << "no filter in force: nothing";
    doc.BookmarkToggle(0, 1);
    doc.BookmarkToggle(1, 1);
    CTestPaneView pane(doc);
    long count = 0;
    ASSERT_EQ(pane.view.Filter(u"a", 0, 0, 0, &count), 0);
    doc.BookmarkVisibleLines();
    std::string marks;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        marks += (doc.RecordAt(y)->m_byFlags & LINE_BOOKMARK) ? '1' : '0';
    EXPECT_EQ(marks, "1110") << "the hidden line keeps its bookmark, the last empty line gets none";
    EXPECT_EQ(doc.m_nBookmarks.load(), 3);
}

TEST(PaneFilter, BookmarkVisibleLinesTellsTheObserversOnce)
{
    class CCountingObserver : public IDocObserver {
    public:
        void OnBookmarksChanged() override { ++m_nChanges; }
        int m_nChanges = 0;
    } observer;
    CFilterDoc doc;
    // The hits form four separate runs (0, 2 to 3, 5 and 8), so a notice per line would give 5 and
    // a notice per run 4; only one notice for the whole command gives 1.
    doc.Load(Numbered(9, {0, 2, 3, 5, 8}));
    doc.m_pObserver = &observer;
    CTestPaneView pane(doc);
    long count = 0;
    ASSERT_EQ(pane.view.Filter(u"hit", 0, 0, 0, &count), 0);
    doc.BookmarkVisibleLines();
    EXPECT_EQ(doc.m_nBookmarks.load(), 5);
    EXPECT_EQ(observer.m_nChanges, 1) << "five lines bookmarked, one notice";
    doc.BookmarkVisibleLines();
    EXPECT_EQ(observer.m_nChanges, 1) << "nothing new to bookmark, no notice";
    doc.m_pObserver = nullptr;
}

// Counts from the lines' shown state and not from m_nViewLines, so that it can serve as the check
// on that number.
int64_t ShownCount(const CDocCore& doc)
{
    const std::string shown = Shown(doc);
    return std::count(shown.begin(), shown.end(), '1');
}

TEST(PaneFilter, TheOneTextFormEqualsTheSameConditionInTheConditionEngine)
{
    // Each mode with texts of its own; the lines are drawn from words that some of them hit.
    struct CMode {
        const char* name;
        uint64_t flags;
        std::vector<std::u16string> texts;
    };
    const CMode modes[] = {
        {"plain", 0, {u"an", u"AN", u"a 1", u"x"}},
        {"match_case", ovFindReplaceCase, {u"An", u"an", u"ANT"}},
        {"whole_word", ovFindReplaceOnlyWord, {u"an", u"apple", u"ban"}},
        {"expression", ovFindReplaceRegExp, {u"a.e", u"^B", u"[0-9]{2}$"}},
        {"range", ovExFindNumberRange, {u"[10,20]", u"[0,12]", u"[25,40]"}},
        {"fuzzy", ovExFindFuzzy, {u"banana", u"apple"}},
    };
    static const char16_t* const words[] = {u"an apple", u"Banana 12", u"bandana", u"ace 15", u"ANT",
                                            u"x 30",     u"",          u"ban an",  u"apples 3", u"Bananas"};
    // One generator with a fixed seed feeds all 120 cases, so each case depends on the draws
    // before it. The loop variable only names a case; a single one cannot be repeated by starting
    // at its number.
    std::mt19937 rng(7);
    auto rand = [&](int64_t n) { return int64_t(rng() % uint64_t(n)); };
    for (int seed = 0; seed < 120; ++seed) {
        const CMode& mode = modes[size_t(rand(int64_t(std::size(modes))))];
        const std::u16string text = mode.texts[size_t(rand(int64_t(mode.texts.size())))];
        const uint64_t flags = mode.flags | (rand(4) == 0 ? ovFindNegative : 0);
        std::vector<std::u16string> lines;
        const int n = 2 + int(rand(12));
        for (int i = 0; i < n; ++i)
            lines.push_back(words[rand(int64_t(std::size(words)))]);
        if (rand(2))
            lines.push_back(u"");
        const int before = int(rand(2)), after = int(rand(2));
        const int64_t top = rand(3) == 0 ? 1 + rand(int64_t(lines.size()) / 2) : 0;
        std::ostringstream name;
        name << "seed " << seed << " " << mode.name << " flags " << flags << " context " << before << "/" << after
             << " start " << top << " lines " << lines.size();
        SCOPED_TRACE(name.str());

        CFilterDoc doc;
        doc.m_bFakeEngine = false;
        doc.Load(lines);
        doc.m_nRestrictTop = top;
        int64_t count = 0;
        const ov::HRESULT status = doc.Filter(text.c_str(), flags, before, after, &count);
        // Both 0 and 1, the status when no line passes, are accepted here; a negative status is a
        // refusal, after which comparing the results would say nothing.
        ASSERT_GE(status, 0) << "the one-text form refused";

        // The same condition twice, joined by OR, keeps the condition engine from handing
        // it back to the one-text form.
        CFilterDoc other;
        other.Load(lines);
        other.m_nRestrictTop = top;
        // A condition joined to itself by OR passes the same lines as the condition alone, also
        // when negated, since each of the two is negated before they are joined.
        const std::vector<CFilterDlgItem> list = {Cond(text, flags), Cond(text, flags | Or)};
        int64_t otherCount = 0;
        const ov::HRESULT otherStatus = other.Filter(list, before, after, &otherCount, nullptr);
        ASSERT_GE(otherStatus, 0);
        // This document still has the plain engine switched on, so a list handed over to the
        // one-text form would be counted here.
        EXPECT_EQ(other.m_nEngineCalls, 0);

        EXPECT_EQ(Shown(doc), Shown(other));
        EXPECT_EQ(count, otherCount);
        EXPECT_EQ(status, otherStatus);
        EXPECT_EQ(doc.m_nViewLines.load(), ShownCount(doc)) << "the one-text form's view lines";
        EXPECT_EQ(other.m_nViewLines.load(), ShownCount(other)) << "the condition form's view lines";
    }
}

// ---- A clear during a run --------------------------------------------------------------

class CPausingProgress : public CDocProgress {
public:
    bool ReportPos(int64_t, int64_t, bool) override
    {
        // Only the first report calls m_onFirst, so the run is held once and goes through its
        // remaining reports without stopping.
        if (++m_nReports == 1)
            m_onFirst();
        return true;
    }
    // Starts as a function that does nothing, because calling an empty std::function throws.
    std::function<void()> m_onFirst = [] {};
    int m_nReports = 0;
};

TEST(PaneFilter, AClearDuringARunTakesEffectAfterIt)
{
    CFilterDoc doc;
    CAttachedView recorder(doc);
    std::vector<std::u16string> lines;
    for (int i = 0; i < 60; ++i)
        lines.push_back(i % 4 ? u"miss" : u"hit");
    doc.Load(lines);
    std::mutex mutex;
    std::condition_variable cv;
    bool paused = false, goOn = false;
    CPausingProgress progress;
    // Runs on the filtering thread, inside Filter. It announces the pause and then sleeps until
    // goOn is set; the wait gives the mutex up meanwhile, so the main thread can take it.
    progress.m_onFirst = [&] {
        std::unique_lock lock(mutex);
        paused = true;
        cv.notify_all();
        cv.wait(lock, [&] { return goOn; });
    };
    CFilterRunSeams seams;
    seams.pProgress = &progress;
    doc.m_pFilterSeams = &seams;
    int64_t count = 0;
    // Starts at 1, so the check for 0 at the end cannot pass unless the run has stored its result.
    ov::HRESULT status = 1;
    std::thread run([&] { status = doc.Filter({Cond(u"hit", W)}, 1, 0, &count, nullptr); });
    {
        std::unique_lock lock(mutex);
        // The clear may only start once the run is known to be inside Filter. The predicate also
        // covers a run that announced its pause before this wait began.
        cv.wait(lock, [&] { return paused; });
    }
    std::thread clear([&] { doc.ClearFilter(); });
    // The run is let go only after the clear has registered as waiting. Released earlier, it could
    // finish before the clear began, and the test would no longer show a clear that waits.
    while (doc.m_nFilterClearsWaiting.load() == 0)
        std::this_thread::yield();
    {
        std::lock_guard lock(mutex);
        goOn = true;
        cv.notify_all();
    }
    // Both threads are joined before anything is checked: status and count are written by the run
    // without a lock, and the clear must have finished before the filter state is read.
    run.join();
    clear.join();
    EXPECT_EQ(status, 0);
    // Every fourth of the 60 lines is a hit, which makes 15; the context line before each hit is
    // not counted. The full number shows that the waiting clear did not cut the run short.
    EXPECT_EQ(count, 15);
    EXPECT_FALSE(doc.IsFilterApplied());
    EXPECT_TRUE(doc.m_Filter.m_aFilter.empty());
    EXPECT_TRUE(doc.m_Filter.m_aFilterItem.empty());
    EXPECT_EQ(Shown(doc), std::string(60, '1'));
    ASSERT_FALSE(recorder.m_anFlags.empty());
    EXPECT_EQ(recorder.m_anFlags.back(), 0) << "the views heard of the clear";
    // The seams and the progress are declared after the document and are destroyed before it, so
    // the pointer is reset while they still exist.
    doc.m_pFilterSeams = nullptr;
}

}  // namespace
