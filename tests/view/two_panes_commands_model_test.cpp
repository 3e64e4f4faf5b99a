// One document in two panes under the commands beyond typing: pastes (plain, of several lines,
// at two carets, as a box), Replace All (of the whole text, in a selection, with line
// breaks), typing at two carets and in a box, fills of a box (a copy down, a series), sorts
// and Delete Duplicates, Move Line, Join Lines, Split Lines, filters on and off (typing, pastes, two
// carets, bookmarks, sorts and Move Line refused, Undo and Redo under them), narrowing,
// bookmarks, and Undo and Redo of each from either pane: the other pane's caret, anchor,
// carets and first shown line stay on their text.
#include "core/document/sort/sort_doc.h"
#include "core/search/find_flags.h"
#include "core/view/fill_series.h"
#include "tests/support/alloc/alloc_countdown.h"
#include "tests/view/filter_model_reference.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/two_panes_reference.h"
#include "tests/view/view_test_util.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using ov::test::CSeededGen;

constexpr uint64_t Plain = ovFindNext | ovFindReplaceCase;
constexpr uint32_t SortAscending = 0x80000000u;
constexpr uint32_t StreamKind = 1, BoxKind = 3;

/// One edit of a step: at `from`, `removed` went and `put` came (deleted first, put after,
/// also by Undo and Redo; with `whole` in one, so that a point at the end of what went ends
/// after what came); or, with `by` not 0, the
/// lines [from, moveEnd) moved by `by` lines; or, with `moves`, the lines went from
/// `removed` to `put` in another order, line y to line moves[y] (their points with them).
struct CEdit {
    size_t from = 0;
    std::u16string removed, put;
    bool whole = false;
    std::vector<int64_t> moves = {};
    int64_t by = 0, moveEnd = 0;
    /// What went and what came are as long (a line's text rewritten in place): the other
    /// pane's points stay where they were.
    bool kept = false;

    void Apply(CRefPanes& ref, int other, bool forward) const
    {
        if (kept)
            return (void)ref.text.replace(from, removed.size(), forward ? put : removed);
        if (by != 0) {
            const int64_t first = int64_t(from);
            return forward ? ref.MoveBlock(first, moveEnd, by, other)
                           : ref.MoveBlock(first + by, moveEnd + by, -by, other);
        }
        if (!moves.empty()) {
            std::vector<int64_t> to = moves;
            if (!forward)
                for (size_t y = 0; y < moves.size(); ++y)
                    to[size_t(moves[y])] = int64_t(y);
            return ref.MoveLines(forward ? put : removed, to, other);
        }
        // (The first shown line takes its line's start once, after the step's last edit: the
        // edits of one step are told against the text before it, so one below never moves it
        // into another.)
        const std::u16string& gone = forward ? removed : put;
        if (whole)
            return ref.Edit(from, from + gone.size(), forward ? put : removed, other, false);
        ref.Edit(from, from + gone.size(), u"", other, false);
        ref.Edit(from, from, forward ? put : removed, other, false);
    }
};

/// A step's edits in the order they are made; Undo takes them back last first.
struct CStep {
    std::vector<CEdit> edits;
    /// The step tells the other pane no span: its several carets go.
    bool untold = false;
    /// The filter in force when it was made (counted by each filter put on or cleared).
    int64_t filter = 0;
    /// The bookmarked lines before the step and after it: Undo gives back the first, Redo
    /// the second.
    std::vector<int64_t> bookmarksBefore = {}, bookmarksAfter = {};
    /// A bookmark was toggled since: the lines the step touches get the marks of its time
    /// back, the others keep theirs, and the walk takes them as the document holds them.
    bool marksStale = false;

    void Apply(CRefPanes& ref, int other, bool forward, bool replayed) const
    {
        if (untold || replayed)
            ref.panes[size_t(other)].several.clear();
        if (forward)
            for (const CEdit& e : edits)
                e.Apply(ref, other, true);
        else
            for (auto e = edits.rbegin(); e != edits.rend(); ++e)
                e->Apply(ref, other, false);
        ref.TopToLineStart(other);
    }
};

/// Every place of what in text from `from` to `to`, left to right, none over another.
std::vector<size_t> Occurrences(const std::u16string& text, const std::u16string& what, size_t from, size_t to)
{
    std::vector<size_t> at;
    for (size_t o = text.find(what, from); o != std::u16string::npos && o + what.size() <= to;
         o = text.find(what, o + what.size()))
        at.push_back(o);
    return at;
}

/// The step replacing what at `at` by with, the lowest last (each leaves the places above it).
/// Each replacement tells only what differs between what and with (their common start and
/// end stay), and those that then touch are one replacement of their texts joined (a point
/// between them goes to the start of the first).
CStep ReplacedAt(const std::vector<size_t>& at, const std::u16string& what, const std::u16string& with)
{
    size_t head = 0, tail = 0;
    while (head < what.size() && head < with.size() && what[head] == with[head])
        ++head;
    while (tail < what.size() - head && tail < with.size() - head &&
           what[what.size() - 1 - tail] == with[with.size() - 1 - tail])
        ++tail;
    const std::u16string gone = what.substr(head, what.size() - head - tail),
                         come = with.substr(head, with.size() - head - tail);
    CStep step;
    step.untold = true;
    for (size_t i = at.size(); i-- > 0;) {
        std::u16string gones = gone, comes = come;
        while (i > 0 && at[i - 1] + what.size() - tail == at[i] + head && !(gone.empty() && come.empty())) {
            gones = gone + gones;
            comes = come + comes;
            --i;
        }
        step.edits.push_back({at[i] + head, gones, comes, true});
    }
    return step;
}

const std::u16string Pieces[] = {u"x", u"yz", u"a\nb", u"\n", u"p\nq\nr"};
/// Texts of one line, for two carets and a box (a text of two lines would go one per caret).
const std::u16string LinePieces[] = {u"x", u"yz", u""};
const std::u16string FindTexts[] = {u"ne", u"1", u"e3\nl", u"line", u"x"};
const std::u16string Replacements[] = {u"", u"Q", u"ne", u"R\nS"};
const std::u16string FilterTexts[] = {u"1", u"ne2", u"x", u"5"};

/// A seeded walk of two panes over one document; the reference keeps what each user sees.
class CTwoPanesWalk {
public:
    explicit CTwoPanesWalk(uint32_t seed) : m_gen(seed, Pieces)
    {
        const std::vector<std::u16string> start = NumberedLines(8);
        m_doc.Load(start);
        for (auto& pane : m_panes)
            pane = std::make_unique<CTestPaneView>(m_doc);
        for (size_t i = 0; i < start.size(); ++i)
            m_ref.text += start[i] + (i + 1 < start.size() ? u"\n" : u"");
    }

    bool Step(std::string& name, std::string& why)
    {
        m_acting = m_gen.Int(0, 1);
        m_other = 1 - m_acting;
        // (What the other pane showed, for the report of a difference.)
        const std::string before = Expected(m_ref, m_other, m_modified, !m_undo.empty(), !m_redo.empty()) +
                                   " top " + std::to_string(Pane(m_other).data().m_ptScroll.y) + " ref " +
                                   std::to_string(m_ref.Point(Ref(m_other).top).y);
        m_textChanged = false;
        CTestPaneView& a = Pane(m_acting);
        a.view.Activate();
        m_doc.GetEditState().m_bNewUndoGroup = true;
        name = "pane " + std::to_string(m_acting) + " ";
        const bool filtered = !m_ref.shown.empty();
        const int kind = m_gen.Int(0, 19);
        bool replayed = false;
        if (kind <= 2)
            OtherSelects(name);
        else if (kind <= 4)
            TypeOrPaste(name, kind == 4, filtered);
        else if (kind == 5 && !filtered)
            AtTwoCarets(name);
        else if (kind == 6 && !filtered)
            InABox(name);
        else if (kind == 7)
            ReplaceAll(name, false, filtered);
        else if (kind == 8 && !filtered)
            ReplaceAll(name, true, false);
        else if (kind == 9)
            SortOrDeleteDuplicates(name, filtered);
        else if (kind == 10)
            MoveLine(name, filtered);
        else if (kind == 11 && m_gen.Chance(50))
            JoinLines(name, filtered);
        else if (kind == 11)
            SplitLines(name, filtered);
        else if (kind == 12)
            FilterOnOrOff(name);
        else if (kind == 13 && !filtered)
            NarrowAndWiden(name, why);
        else if (kind == 14 && m_gen.Chance(50))
            ToggleBookmark(name);
        else if (kind == 14 && !filtered)
            FillBox(name);
        else if (kind <= 17 && Replayable(m_undo))
            replayed = UndoRedo(name, false);
        else if (kind <= 19 && Replayable(m_redo))
            replayed = UndoRedo(name, true);
        else
            name += "nothing";
        if (why.empty() && Compare(replayed, why))
            return true;
        why += "\n  before   " + before;
        return false;
    }

private:
    CTestPaneView& Pane(int i) { return *m_panes[size_t(i)]; }
    CRefPanes::CPane& Ref(int i) { return m_ref.panes[size_t(i)]; }

    /// A point on a line the filter shows (any line without one).
    CPointU RandomPoint()
    {
        int64_t y = m_gen.Int64(0, m_ref.Lines() - 1);
        while (!m_ref.shown.empty() && !m_ref.shown[size_t(y)])
            y = (y + 1) % m_ref.Lines();
        return {m_gen.Int64(0, int64_t(m_ref.Line(y).size())), y};
    }

    /// The other pane's user selects or clicks somewhere, puts two carets or scrolls.
    void OtherSelects(std::string& name)
    {
        CTestPaneView& b = Pane(m_other);
        CRefPanes::CPane& rb = Ref(m_other);
        const CPointU p = RandomPoint(), q = RandomPoint();
        SelectOrClick(b, m_ref, rb, p, q, m_gen.Chance(60), name);
        if (!rb.sel && m_gen.Chance(50) && m_ref.Offset(p) != m_ref.Offset(q)) {
            const bool pBelow = m_ref.Offset(p) > m_ref.Offset(q);
            const CPointU lower = pBelow ? p : q, upper = pBelow ? q : p;
            b.view.Deselect();
            b.data().m_pSelArray = new std::vector<CSel>{MakeSel(lower, lower, lower), MakeSel(upper, upper, upper)};
            b.data().m_bSel = 1;
            b.view.SetLogicalCaretData(q, false);
            rb.several = {m_ref.Offset(lower), m_ref.Offset(upper)};
            name += " as two carets";
        }
        // (The first shown row: under a filter that of a shown line.)
        const int64_t top = RandomPoint().y;
        b.data().m_ptScroll.y = m_doc.LogicalToView({0, top}, false, false).y;
        rb.top = m_ref.Offset({0, top});
        name += " top " + std::to_string(top);
    }

    /// Under a filter, Undo and Redo of the steps made under it (pieces of one line typed or
    /// pasted on shown lines: the lines and what the filter shows stay); without one, of any.
    bool Replayable(const std::vector<CStep>& steps) const
    {
        return !steps.empty() && (m_ref.shown.empty() || steps.back().filter == m_nFilter);
    }

    /// A new step made in the acting pane: the reference follows it, Redo has nothing.
    void Made(CStep step)
    {
        step.filter = m_nFilter;
        step.bookmarksBefore = m_ref.bookmarks;
        step.Apply(m_ref, m_other, true, false);
        m_undo.push_back(step);
        m_redo.clear();
        m_modified = true;
        m_textChanged = true;
        TakeActingCaret();
    }

    /// The acting pane's caret is the command's: taken as seen, checked to lie in the
    /// document; its selections go.
    void TakeActingCaret()
    {
        CTestPaneView& a = Pane(m_acting);
        a.view.Deselect();
        CRefPanes::CPane& ra = Ref(m_acting);
        ra.sel = false;
        ra.several.clear();
        const CPointU c = a.Caret();
        const bool inside = c.y < m_ref.Lines() && c.x <= int64_t(m_ref.Line(c.y).size());
        ra.caret = ra.anchor = inside ? m_ref.Offset(c) : m_ref.text.size() + 1;
        // (The window keeps its first shown row inside the document, as it scrolls to the
        // caret; these panes have no window to do it.)
        a.data().m_ptScroll.y = std::min(a.data().m_ptScroll.y, std::max<int64_t>(m_doc.GetViewLineCount() - 1, 0));
        ra.top = m_ref.Offset({0, TopLine(m_acting)});
    }

    /// Types or pastes a piece over a selection or at the caret, or deletes a selection.
    void TypeOrPaste(std::string& name, bool paste, bool filtered)
    {
        CTestPaneView& a = Pane(m_acting);
        CPointU p = RandomPoint(), q = RandomPoint();
        std::u16string put = m_gen.Chance(15) ? u"" : m_gen.Piece();
        // (Under a filter: a piece of one line at a caret, which puts no line the filter has
        // not judged.)
        if (filtered) {
            put = m_gen.Pick(LinePieces);
            q = p;
        }
        if (!paste && put.find(u'\n') != std::u16string::npos)
            q = p;
        size_t from = m_ref.Offset(p), to = m_ref.Offset(q);
        if (from > to)
            std::swap(from, to);
        // (Over the same text nothing changes; the whole text deleted keeps one unit.)
        if (m_ref.text.substr(from, to - from) == put)
            to = from;
        if (put.empty() && from == 0 && to == m_ref.text.size() && to > 0)
            from = 1;
        if (put.empty() && from == to)
            put = u"x";
        // (An empty paste is no deletion: the key deletes.)
        paste = paste && !put.empty();
        SelectStreamAlone(a, m_ref.Point(from), m_ref.Point(to));
        name += (paste ? "pastes '" : put.empty() ? "deletes '" : "types '") + Narrow(put) + "' over " +
                PosText(m_ref.Point(from)) + "-" + PosText(m_ref.Point(to));
        if (paste)
            a.view.Paste(put, StreamKind, false, false, nullptr);
        else if (put.empty())
            a.view.Key(ov::ID_DELETE);
        else if (put == u"\n")
            a.view.Type(13);
        else {
            std::u16string typed = put;
            std::replace(typed.begin(), typed.end(), u'\n', u'\r');
            a.view.TypeString(typed, false);
        }
        Made({{{from, m_ref.text.substr(from, to - from), put}}});
    }

    /// Types or pastes a piece of one line at two carets (a text of several lines goes a line
    /// per caret, which is not this walk's).
    void AtTwoCarets(std::string& name)
    {
        CTestPaneView& a = Pane(m_acting);
        CPointU p = RandomPoint(), q = RandomPoint();
        size_t lower = m_ref.Offset(p), upper = m_ref.Offset(q);
        if (lower == upper)
            return (void)(name += "nothing");
        if (lower < upper)
            std::swap(lower, upper);
        const bool paste = m_gen.Chance(50);
        std::u16string put = m_gen.Pick(LinePieces);
        if (put.empty())
            put = u"k";
        const CPointU l = m_ref.Point(lower), u = m_ref.Point(upper);
        a.view.Deselect();
        a.data().m_pSelArray = new std::vector<CSel>{MakeSel(l, l, l), MakeSel(u, u, u)};
        a.data().m_bSel = 1;
        a.view.SetLogicalCaretData(u, false);
        name += (paste ? "pastes '" : "types '") + Narrow(put) + "' at " + PosText(l) + " and " + PosText(u);
        if (paste)
            a.view.Paste(put, StreamKind, false, false, nullptr);
        else
            a.view.TypeString(put, false);
        Made(ReplacedAt({upper, lower}, u"", put));
    }

    /// Types over a box of lines long enough, or pastes two rows as a box at a caret.
    void InABox(std::string& name)
    {
        CTestPaneView& a = Pane(m_acting);
        if (m_ref.Lines() < 2)
            return (void)(name += "nothing");
        const int64_t y0 = m_gen.Int64(0, m_ref.Lines() - 2), y1 = y0 + m_gen.Int64(1, 2);
        int64_t shortest = 1 << 20;
        for (int64_t y = y0; y <= y1 && y < m_ref.Lines(); ++y)
            shortest = std::min<int64_t>(shortest, int64_t(m_ref.Line(y).size()));
        if (y1 >= m_ref.Lines() || shortest < 1)
            return (void)(name += "nothing");
        const int64_t x0 = m_gen.Int64(0, shortest - 1);
        int64_t x1 = m_gen.Int64(x0, shortest);
        const bool paste = m_gen.Chance(50);
        std::u16string put = m_gen.Pick(LinePieces);
        // (The key deletes the character after a box of no width: a box one wide instead.)
        if (!paste && put.empty() && x1 == x0)
            x1 = x0 + 1;
        CStep step;
        // (A box pasted tells the other pane each row's span; typing over a box does not.)
        step.untold = !paste;
        for (int64_t y = y1; y >= y0; --y) {
            const size_t at = m_ref.Offset({x0, y});
            const bool row = !paste || y - y0 < 2;
            // (A row typed over is one replacement: a point at its end ends after it.)
            step.edits.push_back({at, paste ? u"" : m_ref.text.substr(at, size_t(x1 - x0)),
                                  row ? (paste ? (y == y0 ? u"ab" : u"cd") : put) : u"", !paste});
        }
        if (paste) {
            SelectStreamAlone(a, {x0, y0}, {x0, y0});
            a.view.Deselect();
            name += "pastes a box 'ab|cd' at " + PosText({x0, y0});
            a.view.Paste(u"ab\ncd", BoxKind, false, false, nullptr);
        } else {
            SelectStreamAlone(a, {x0, y0}, {x1, y1});
            a.data().m_bBox = 1;
            name += "types '" + Narrow(put) + "' over the box " + PosText({x0, y0}) + "-" + PosText({x1, y1});
            if (put.empty())
                a.view.Key(ov::ID_DELETE);
            else
                a.view.TypeString(put, false);
        }
        Made(step);
    }

    /// Replace All of the whole text or in a selection of the acting pane; under a filter of
    /// the whole text by texts of one line (the lines and what the filter shows stay).
    void ReplaceAll(std::string& name, bool inSelection, bool filtered)
    {
        CTestPaneView& a = Pane(m_acting);
        const std::u16string what = m_gen.Pick(FindTexts), with = m_gen.Pick(Replacements);
        if (filtered && (what.find(u'\n') != std::u16string::npos || with.find(u'\n') != std::u16string::npos))
            return (void)(name += "nothing");
        // (A text replaced by itself changes nothing: the no-change checks hold that.)
        if (what == with)
            return (void)(name += "nothing");
        size_t from = 0, to = m_ref.text.size();
        if (inSelection) {
            from = m_ref.Offset(RandomPoint());
            to = m_ref.Offset(RandomPoint());
            if (from > to)
                std::swap(from, to);
            SelectStreamAlone(a, m_ref.Point(from), m_ref.Point(to));
        }
        std::vector<size_t> at = Occurrences(m_ref.text, what, from, to);
        // (Under a filter only the lines it shows are searched.)
        std::erase_if(at, [&](size_t o) { return filtered && !m_ref.shown[size_t(m_ref.Point(o).y)]; });
        name += std::string(inSelection ? "replaces in " + PosText(m_ref.Point(from)) + "-" +
                                              PosText(m_ref.Point(to)) + " every '"
                                        : "replaces every '") +
                Narrow(what) + "' by '" + Narrow(with) + "'";
        int64_t count = 0;
        // (The command the user gives: Replace All, in the selection when asked.)
        a.view.ReplaceAll(what.c_str(), with.c_str(), inSelection ? Plain | ovFindReplaceSelOnly : Plain, &count);
        if (at.empty()) {
            TakeActingCaret();
            return;
        }
        // The rule, from the command alone: with a second pane open each hit is an edit that
        // tells its span, over the whole text or inside a selection, and the other pane's
        // several carets stay on their text.
        CStep step = ReplacedAt(at, what, with);
        step.untold = false;
        Made(step);
    }

    /// Sorts the lines or deletes duplicate lines: the lines are rewritten. Under a filter
    /// neither runs: the lines the filter hides would go among those it shows, so nothing
    /// changes in either pane and no step is recorded.
    void SortOrDeleteDuplicates(std::string& name, bool filtered)
    {
        CTestPaneView& a = Pane(m_acting);
        a.view.Deselect();
        const bool sort = m_gen.Chance(50);
        // The kinds whose order of equal lines is known: kept, or turned round by a reversal.
        struct CKind {
            const char* name;
            uint32_t flags;
            bool equalsTurned;
        };
        static const CKind kinds[] = {{"text", SortAscending, false},
                                      {"text descending", 0, false},
                                      {"numbers", SortAscending | ov::sortdoc::KindNumber, false},
                                      {"length", SortAscending | ov::sortdoc::KindLength, false},
                                      {"reverse", ov::sortdoc::KindReverse, true}};
        const CKind& kind = m_gen.Pick(kinds);
        name += sort ? std::string("sorts by ") + kind.name : "deletes duplicates";
        const std::vector<CFace> faces = LineFaces();
        int64_t removed = 0;
        const std::u16string before = m_doc.GetText();
        const int32_t status = sort ? a.view.Sort(kind.flags, u"", 0) : a.view.DeleteDuplicates(0, &removed);
        if (filtered) {
            EXPECT_NE(status, 0) << name;
            EXPECT_EQ(Narrow(m_doc.GetText()), Narrow(before)) << name;
            return TakeActingCaret();
        }
        // (Each line end one line feed, taken line by line: a CR ending a line before an
        // empty line that ends in a line feed reads as a CR LF in the whole text.)
        std::u16string flat;
        for (int64_t y = 0; y < m_doc.GetLineCount(); ++y)
            flat += (y ? u"\n" : u"") + m_doc.Line(y);
        // A sort whose order keeps every line in place (a stable one of lines in order) or
        // trades only lines that read the same moves nothing; a reversal takes the k-th of
        // the lines sorted to the k-th from their end, which leaves the text as it was when
        // they mirror each other, and moves them, their bookmarks and points with them, when
        // a bookmark or a change mark tells them apart.
        if (flat == m_ref.text && (!sort || !kind.equalsTurned || Mirrored(faces)))
            return TakeActingCaret();
        CStep step;
        step.untold = true;
        // A sort takes each line to its place, and the other pane's points go with their
        // line's text (equal lines keep their order among themselves); Delete Duplicates tells
        // the lines it rewrote as taken out and put in.
        CEdit e{0, m_ref.text, flat};
        if (sort)
            e.moves = SortedPlaces(m_ref.text, flat, kind.equalsTurned);

        step.edits.push_back(e);
        Made(step);
    }

    /// What tells each line from another that reads the same in the text: its bookmark, its
    /// change marks (the sort's own test of lines that trade places) and its line end.
    struct CFace {
        std::string text;
        int flags = 0, end = 0;
    };
    std::vector<CFace> LineFaces()
    {
        std::vector<CFace> faces;
        for (int64_t y = 0; y < m_doc.GetLineCount(); ++y) {
            const CStrLine* r = m_doc.RecordAt(y);
            faces.push_back({Narrow(m_doc.Line(y)),
                             (r->m_byFlags & (LINE_BOOKMARK | LINE_CHANGED_BEFORE)) | (r->m_wFlags & LineFlag::Changed) << 8,
                             r->m_byFlags & LINE_END_MASK});
        }
        return faces;
    }

    /// Whether the lines a sort takes part in (an empty last line stays out) read the same as
    /// their mirrors, the k-th from the start as the k-th from the end (the document's last
    /// line is given the line end of its mirror, as the sort gives it one).
    static bool Mirrored(const std::vector<CFace>& faces)
    {
        size_t sorted = faces.size();
        if (sorted > 1 && faces.back().text.empty())
            --sorted;
        for (size_t k = 0; k < sorted / 2; ++k) {
            const CFace &a = faces[k], &b = faces[sorted - 1 - k];
            if (a.text != b.text || a.flags != b.flags || (sorted - 1 - k + 1 < faces.size() && a.end != b.end))
                return false;
        }
        return true;
    }

    /// Where each line of `before` went in `after`, the same lines in another order (the
    /// k-th of equal lines to the k-th place of that text, or from the end when `turned`).
    static std::vector<int64_t> SortedPlaces(const std::u16string& before, const std::u16string& after, bool turned)
    {
        const auto split = [](const std::u16string& t) {
            std::vector<std::u16string> lines(1);
            for (char16_t c : t) {
                if (c == u'\n')
                    lines.emplace_back();
                else
                    lines.back().push_back(c);
            }
            return lines;
        };
        const std::vector<std::u16string> from = split(before), to = split(after);
        std::vector<int64_t> places(from.size(), 0);
        std::vector<bool> taken(to.size(), false);
        // An empty last line takes no part in a sort: it stays.
        size_t sorted = from.size();
        if (from.size() > 1 && from.back().empty() && to.back().empty()) {
            places.back() = int64_t(to.size() - 1);
            taken.back() = true;
            --sorted;
        }
        for (size_t y = 0; y < sorted; ++y)
            for (size_t k = 0; k < to.size(); ++k) {
                const size_t z = turned ? to.size() - 1 - k : k;
                if (!taken[z] && to[z] == from[y]) {
                    taken[z] = true;
                    places[y] = int64_t(z);
                    break;
                }
            }
        return places;
    }

    /// Move Line Up or Down of the line of a caret or of the lines of a selection: the other
    /// pane's points on the lines that trade places go with their line, its first shown line
    /// stays. Under a filter the move is refused: a hidden line would change sides unseen.
    void MoveLine(std::string& name, bool filtered)
    {
        CTestPaneView& a = Pane(m_acting);
        const CPointU p = RandomPoint();
        const bool up = m_gen.Chance(50);
        const int64_t first = p.y;
        int64_t end = std::min(first + (m_gen.Chance(30) ? m_gen.Int64(2, 3) : 1), m_ref.Lines());
        if (end - first > 1) {
            // The selection of whole lines ends at the next line's start, or at the end of the
            // document's last line; one ending at a line's start leaves that line out.
            const CPointU bottom = end < m_ref.Lines() ? CPointU{0, end} : CPointU{int64_t(m_ref.Line(end - 1).size()), end - 1};
            SelectStreamAlone(a, {0, first}, bottom);
            end = std::max(bottom.x == 0 ? bottom.y : bottom.y + 1, first + 1);
            name += "moves " + std::string(up ? "up" : "down") + " lines " + std::to_string(first) + "-" +
                    std::to_string(end - 1);
        } else {
            a.view.JumpLogical(p, false, true, -1);
            name += std::string(up ? "moves up" : "moves down") + " the line of " + PosText(p);
        }
        const std::u16string before = m_doc.GetText();
        const std::vector<int64_t> marked = Bookmarks();
        const int32_t status = a.view.MoveLines(up);
        const bool moved = status == 0;
        if (filtered) {
            EXPECT_LT(status, 0) << name << ": refused";
            EXPECT_EQ(Narrow(m_doc.GetText()), Narrow(before)) << name;
            return TakeActingCaret();
        }
        // (At the document's first or last line nothing moves; lines that trade places with
        // equal lines change no text, their line ends and bookmarks included, and nothing is
        // told.)
        const bool atEdge = (up && first == 0) || (!up && end == m_ref.Lines());
        if (atEdge || (m_doc.GetText() == before && Bookmarks() == marked)) {
            EXPECT_TRUE(!atEdge || !moved) << name;
            return TakeActingCaret();
        }
        CEdit e;
        e.from = size_t(first);
        e.moveEnd = end;
        e.by = up ? -1 : 1;
        Made(CStep{{e}});
    }

    /// Join Lines over a selection of two or three lines (a space for each line break): the
    /// other pane follows it as the step's records tell it, the joined lines taken out and
    /// the line they make put in.
    void JoinLines(std::string& name, bool filtered)
    {
        CTestPaneView& a = Pane(m_acting);
        const int64_t y0 = m_gen.Int64(0, m_ref.Lines() - 1), y1 = std::min(y0 + m_gen.Int64(1, 2), m_ref.Lines() - 1);
        // (Empty lines are left out of a join and blanks at a line's start go: lines of text
        // without them are this walk's; under a filter lines it shows.)
        for (int64_t y = y0; y <= y1; ++y)
            if (m_ref.Line(y).empty() || m_ref.Line(y)[0] == u' ' || (filtered && !m_ref.shown[size_t(y)]))
                return (void)(name += "nothing");
        SelectStreamAlone(a, {0, y0}, {int64_t(m_ref.Line(y1).size()), y1});
        name += "joins lines " + std::to_string(y0) + "-" + std::to_string(y1);
        const int32_t status = a.view.JoinLines(true);
        // Under a filter Join Lines is not offered: the command refuses and nothing changes
        // in either pane.
        if (filtered) {
            EXPECT_NE(status, 0) << name;
            return TakeActingCaret();
        }
        const size_t from = m_ref.Offset({0, y0}), to = m_ref.Offset({int64_t(m_ref.Line(y1).size()), y1});
        std::u16string joined = m_ref.text.substr(from, to - from);
        std::replace(joined.begin(), joined.end(), u'\n', u' ');
        if (y0 == y1)
            return TakeActingCaret();
        CStep step;
        step.untold = true;
        step.edits.push_back({from, m_ref.text.substr(from, to - from), joined});
        Made(step);
    }

    /// Split Lines over a selection of one to three lines wrapped two to four columns wide:
    /// a line break at each wrap point inside a line (the layout's rows give them), the
    /// other pane's points following each. Under a filter the walk does not split.
    void SplitLines(std::string& name, bool filtered)
    {
        CTestPaneView& a = Pane(m_acting);
        const int64_t y0 = m_gen.Int64(0, m_ref.Lines() - 1), y1 = std::min(y0 + m_gen.Int64(0, 2), m_ref.Lines() - 1);
        if (filtered)
            return (void)(name += "nothing");
        const int width = m_gen.Int(2, 4);
        // (A pane keeps its first shown line when the layout changes, as the window does:
        // its first row is moved to that line's row each time.)
        const auto relayOut = [&](uint8_t wrap) {
            std::array<int64_t, 2> tops{};
            for (int i = 0; i < 2; ++i)
                tops[size_t(i)] = TopLine(i);
            m_doc.m_nFixedWrapWidth = wrap ? width : 0;
            m_doc.m_byWrapMode = wrap;
            m_doc.ReCalcPos(true, 0, -1, false);
            for (int i = 0; i < 2; ++i)
                Pane(i).data().m_ptScroll.y = m_doc.LogicalToView({0, tops[size_t(i)]}, false, false).y;
        };
        relayOut(2);
        // The wrap points of the lines, from the rows the layout made.
        std::vector<size_t> at;
        const int64_t rows = m_doc.GetViewLineCount();
        for (int64_t v = m_doc.LogicalToView({0, y0}, false, false).y + 1; v < rows; ++v) {
            const CPointU p = m_doc.ViewToLogical({0, v});
            if (p.y > y1)
                break;
            if (p.x > 0 && p.x < int64_t(m_ref.Line(p.y).size()))
                at.push_back(m_ref.Offset(p));
        }
        SelectStreamAlone(a, {0, y0}, {int64_t(m_ref.Line(y1).size()), y1});
        name += "splits lines " + std::to_string(y0) + "-" + std::to_string(y1) + " at width " + std::to_string(width);
        const std::u16string before = m_doc.GetText();
        a.view.SplitLines(false);
        relayOut(0);
        if (at.empty()) {
            EXPECT_EQ(Narrow(m_doc.GetText()), Narrow(before)) << name << ": nothing to split";
            return TakeActingCaret();
        }
        // (The layout changes around the split: the other pane's several carets go.)
        Made(ReplacedAt(at, u"", u"\n"));
    }

    /// A filter by a text found in some line, or the filter cleared.
    void FilterOnOrOff(std::string& name)
    {
        CTestPaneView& a = Pane(m_acting);
        long count = 0;
        if (!m_ref.shown.empty()) {
            name += "clears the filter";
            a.view.Filter(u"", 0, 0, 0, &count);
            m_ref.shown.clear();
            ++m_nFilter;
            TakeActingCaret();
            return TakeOtherTop();
        }
        const std::u16string what = m_gen.Pick(FilterTexts);
        std::vector<bool> shown;
        for (int64_t y = 0; y < m_ref.Lines(); ++y)
            shown.push_back(Lower(m_ref.Line(y)).find(what) != std::u16string::npos);
        if (std::find(shown.begin(), shown.end(), true) == shown.end())
            return (void)(name += "nothing");
        // An empty last line without a bookmark is left out of the lines filtered, and shown.
        const int64_t last = m_ref.Lines() - 1;
        if (m_ref.Line(last).empty() && std::find(m_ref.bookmarks.begin(), m_ref.bookmarks.end(), last) == m_ref.bookmarks.end())
            shown.back() = true;
        name += "filters by '" + Narrow(what) + "'";
        a.view.Filter(what.c_str(), 0, 0, 0, &count);
        m_ref.shown = shown;
        ++m_nFilter;
        LeaveHidden(m_other);
        TakeActingCaret();
        TakeOtherTop();
    }

    /// The rows shown changed: the other pane's first shown row is taken as it is.
    void TakeOtherTop() { Ref(m_other).top = m_ref.Offset({0, TopLine(m_other)}); }

    /// The line of pane i's first shown row.
    int64_t TopLine(int i)
    {
        const int64_t rows = std::max<int64_t>(m_doc.GetViewLineCount(), 1);
        return m_doc.ViewToLogical({0, std::min(Pane(i).data().m_ptScroll.y, rows - 1)}).y;
    }

    /// As in the pane that filtered: a caret or selection end on a hidden line takes the
    /// caret to a shown line, and the selections go.
    void LeaveHidden(int i)
    {
        CRefPanes::CPane& p = Ref(i);
        const auto hidden = [&](size_t o) { return !m_ref.shown[size_t(m_ref.Point(o).y)]; };
        bool reaches = hidden(p.caret) || (p.sel && hidden(p.anchor));
        for (size_t o : p.several)
            reaches = reaches || hidden(o);
        if (!reaches)
            return;
        p.caret = p.anchor = m_ref.Offset(RefCaretAfter(m_ref.Point(p.caret), m_ref.shown));
        p.sel = false;
        p.several.clear();
    }

    /// Narrows to the lines of a selection, compares, then widens again.
    void NarrowAndWiden(std::string& name, std::string& why)
    {
        CTestPaneView& a = Pane(m_acting);
        const int64_t y0 = m_gen.Int64(0, m_ref.Lines() - 1);
        int64_t y1 = std::min(y0 + m_gen.Int64(0, 2), m_ref.Lines() - 1);
        SelectStreamAlone(a, {0, y0}, {int64_t(m_ref.Line(y1).size()), y1});
        // A selection that ends at the start of a line leaves that line out (an empty last
        // line of several).
        if (y1 > y0 && m_ref.Line(y1).empty())
            --y1;
        name += "narrows to lines " + std::to_string(y0) + "-" + std::to_string(y1) + " and widens";
        a.view.NarrowingOn();
        // The other pane shows only the narrowed lines: when its caret or selection reaches
        // outside them, the selection goes and the caret comes to the near end of the range.
        CRefPanes::CPane& rb = Ref(m_other);
        const auto outside = [&](size_t o) { return m_ref.Point(o).y < y0 || m_ref.Point(o).y > y1; };
        bool reaches = outside(rb.caret) || (rb.sel && outside(rb.anchor));
        for (size_t o : rb.several)
            reaches = reaches || outside(o);
        if (reaches) {
            const CPointU c = m_ref.Point(rb.caret);
            rb.caret = rb.anchor = c.y < y0   ? m_ref.Offset({0, y0})
                                   : c.y > y1 ? m_ref.Offset({int64_t(m_ref.Line(y1).size()), y1})
                                              : rb.caret;
            rb.sel = false;
            rb.several.clear();
        }
        TakeActingCaret();
        if (!Compare(false, why))
            return (void)(why = "while narrowed: " + why);
        a.view.NarrowingOff();
    }

    /// Fills a box of rows long enough from its first row (a copy) or, where its first two
    /// rows hold one digit each, by the series they start while it stays one digit: each
    /// row below the source is one edit telling its span (what it held went, the fill came).
    void FillBox(std::string& name)
    {
        CTestPaneView& a = Pane(m_acting);
        if (m_ref.Lines() < 3)
            return (void)(name += "nothing");
        const int64_t y0 = m_gen.Int64(0, m_ref.Lines() - 3), y1 = std::min(y0 + m_gen.Int64(2, 4), m_ref.Lines() - 1);
        int64_t shortest = 1 << 20;
        for (int64_t y = y0; y <= y1; ++y)
            shortest = std::min<int64_t>(shortest, int64_t(m_ref.Line(y).size()));
        if (shortest < 1)
            return (void)(name += "nothing");
        const int64_t x0 = m_gen.Int64(0, shortest - 1);
        const std::u16string first = m_ref.Line(y0), second = m_ref.Line(y0 + 1);
        const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
        int64_t step = digit(first[size_t(x0)]) && digit(second[size_t(x0)]) ? second[size_t(x0)] - first[size_t(x0)] : 99;
        const int64_t last = first[size_t(x0)] - u'0' + step * (y1 - y0);
        const bool series = step != 99 && last >= 0 && last <= 9 && m_gen.Chance(70);
        const int64_t x1 = series ? x0 + 1 : m_gen.Int64(x0 + 1, shortest);
        const int64_t sourceEnd = series ? y0 + 1 : y0;
        CStep made;
        // (A fill is a box write, as typing over a box: it tells the other pane no span, its
        // several carets go, and each row of the box, the source's too, is one replacement.)
        made.untold = true;
        bool changes = false;
        for (int64_t y = y1; y >= y0; --y) {
            const size_t at = m_ref.Offset({x0, y});
            const std::u16string held = m_ref.text.substr(at, size_t(x1 - x0));
            std::u16string put = y <= sourceEnd ? held : first.substr(size_t(x0), size_t(x1 - x0));
            if (series && y > sourceEnd)
                put = std::u16string(1, char16_t(first[size_t(x0)] + step * (y - y0)));
            changes = changes || held != put;
            made.edits.push_back({at, held, put, true});
        }
        name += std::string(series ? "fills a series" : "fills down") + " from " + PosText({x0, y0}) + "-" +
                PosText({x1, sourceEnd}) + " to line " + std::to_string(y1);
        // (The source is the box selected, as the user selects it before filling.)
        SelectStreamAlone(a, {x0, y0}, {x1, sourceEnd});
        a.data().m_bBox = 1;
        const int32_t status =
            a.view.AutoFill({x0, y0}, {x1, sourceEnd}, {x0, y0}, {x1, y1}, series ? ovFillSeries : ovFillCopy, 0);
        EXPECT_GE(status, 0) << name;
        if (!changes)
            return TakeActingCaret();
        Made(made);
        // Undo and Redo replay the rows the fill changed, each line's text rewritten in
        // place: the other pane's points stay where they were; the other rows tell nothing.
        std::erase_if(m_undo.back().edits, [](const CEdit& e) { return e.removed == e.put; });
        for (CEdit& e : m_undo.back().edits)
            e.kept = true;
    }

    /// The bookmark of the acting pane's caret line flips.
    void ToggleBookmark(std::string& name)
    {
        CTestPaneView& a = Pane(m_acting);
        const CPointU p = RandomPoint();
        a.view.JumpLogical(p, false, true, -1);
        name += "toggles the bookmark of line " + std::to_string(p.y);
        a.view.ToggleBookmark(2);
        auto at = std::find(m_ref.bookmarks.begin(), m_ref.bookmarks.end(), p.y);
        if (at == m_ref.bookmarks.end())
            m_ref.bookmarks.push_back(p.y);
        else
            m_ref.bookmarks.erase(at);
        std::sort(m_ref.bookmarks.begin(), m_ref.bookmarks.end());
        // A bookmark is no step: the steps to undo and redo keep the bookmarks they had,
        // and those of their lines are what Undo and Redo give back; the walk takes a toggle
        // as one more mark on both sides of each (a line the step does not touch keeps its
        // bookmark through it).
        for (std::vector<CStep>* steps : {&m_undo, &m_redo})
            for (CStep& step : *steps)
                step.marksStale = true;
        TakeActingCaret();
    }

    bool UndoRedo(std::string& name, bool redo)
    {
        std::vector<CStep>& from = redo ? m_redo : m_undo;
        name += redo ? "redo" : "undo";
        Pane(m_acting).view.UndoRedo(redo);
        const CStep s = from.back();
        from.pop_back();
        s.Apply(m_ref, m_other, redo, true);
        // (A replay tells no span: the other pane's several carets go.)
        Ref(m_other).several.clear();
        (redo ? m_undo : m_redo).push_back(s);
        m_modified = !m_undo.empty();
        // Undo gives back the bookmarks of before the step, Redo those of after it.
        if (!s.marksStale)
            m_ref.bookmarks = redo ? s.bookmarksAfter : s.bookmarksBefore;
        m_textChanged = s.marksStale;
        m_marksTaken = s.marksStale;
        TakeActingCaret();
        return true;
    }

    bool Compare(bool replayed, std::string& why)
    {
        (void)replayed;
        // Where an edit takes the bookmarks of the lines it changes is the bookmark model's
        // check: after one the walk takes them as the document holds them; toggles it follows.
        if (m_textChanged) {
            m_ref.bookmarks = Bookmarks();
            if (!m_undo.empty() && !m_marksTaken)
                m_undo.back().bookmarksAfter = m_ref.bookmarks;
        }
        m_marksTaken = false;
        for (int i = 0; i < 2; ++i) {
            const std::string seen = Seen(m_doc, Pane(i));
            const std::string expected = Expected(m_ref, i, m_modified, !m_undo.empty(), !m_redo.empty());
            if (seen != expected) {
                why = "pane " + std::to_string(i) + "\n  seen     " + seen + "\n  expected " + expected;
                return false;
            }
            const CPointU c = Pane(i).Caret();
            if (c.y >= m_doc.GetLineCount() || c.x > int64_t(m_doc.Line(c.y).size())) {
                why = "pane " + std::to_string(i) + " caret outside the document " + PosText(c);
                return false;
            }
        }
        // (Under a filter too: the line of the first shown row.)
        const int64_t top = TopLine(m_other), refTop = m_ref.Point(Ref(m_other).top).y;
        if (top != refTop) {
            why = "the other pane's first shown line " + std::to_string(top) + ", expected " + std::to_string(refTop);
            return false;
        }
        return true;
    }

    std::vector<int64_t> Bookmarks()
    {
        std::vector<int64_t> lines;
        for (int64_t y = 0; y < m_doc.GetLineCount(); ++y)
            if (m_doc.IsBookmarkLine(y))
                lines.push_back(y);
        return lines;
    }

    CSeededGen m_gen;
    CPaneDoc m_doc;
    std::array<std::unique_ptr<CTestPaneView>, 2> m_panes;
    CRefPanes m_ref;
    std::vector<CStep> m_undo, m_redo;
    bool m_modified = false, m_textChanged = false;
    /// The step replayed had stale marks: the bookmarks taken are not the step's own.
    bool m_marksTaken = false;
    int m_acting = 0, m_other = 1;
    /// Counts the filters put on and cleared.
    int64_t m_nFilter = 0;
};

// An Undo or Redo in pane A of lines typed or removed above pane B's first shown line brings
// the same line to B's top (the replay moved the caret and left the top at its index before).
TEST(TwoPanes, AnUndoOrRedoInOnePaneKeepsTheOtherPanesFirstShownLineOnItsText)
{
    struct CCase {
        const char* name;
        CPointU from, to;
        const char16_t* typed;
        int64_t topAfterUndo, topAfterRedo;
    };
    const CCase cases[] = {
        {"lines_typed_above", {0, 2}, {0, 2}, u"a\rb\rc", 20, 22},
        {"lines_removed_above", {0, 2}, {0, 12}, u"", 20, 10},
        {"lines_typed_below", {0, 30}, {0, 30}, u"a\rb", 20, 20},
        // (A paste over two lines is two records, a deletion and an insertion: the top
        // follows both.)
        {"lines_pasted_over_two_above", {3, 1}, {2, 2}, u"p\rq\rr", 20, 21},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes(NumberedLines(40));
        CPaneDoc& doc = panes.doc;
        CTestPaneView &b = panes.b, &a = panes.a;
        SelectStreamAlone(a, c.from, c.to);
        if (*c.typed)
            a.view.TypeString(c.typed, false);
        else
            a.view.Key(ov::ID_DELETE);
        b.view.JumpLogical({0, c.topAfterRedo + 2}, false, true, -1);
        b.data().m_ptScroll.y = c.topAfterRedo;
        a.view.Activate();
        a.view.UndoRedo(false);
        EXPECT_EQ(b.data().m_ptScroll.y, c.topAfterUndo) << "after Undo";
        EXPECT_EQ(Narrow(doc.Line(b.Caret().y)), "line22") << "the caret on its line";
        a.view.UndoRedo(true);
        EXPECT_EQ(b.data().m_ptScroll.y, c.topAfterRedo) << "after Redo";
    }
}

// Join Lines or Delete Duplicates in pane A, in a document modified already, takes the text
// below pane B's two carets away without telling them where each went: they go, and B's
// caret stays inside the document.
TEST(TwoPanes, ACommandInOnePaneThatShortensTheTextDropsTheOtherPanesSeveralCarets)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        bool join;
    };
    const CCase cases[] = {
        {"join_lines", {u"a", u"b", u"c", u"d", u"e", u"f"}, true},
        {"delete_duplicates", {u"a", u"b", u"a", u"b", u"a", u"f"}, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes(c.lines);
        CPaneDoc& doc = panes.doc;
        CTestPaneView &b = panes.b, &a = panes.a;
        // Modified already: the command's own change is the one not counted elsewhere.
        SelectStreamAlone(a, {0, 0}, {0, 0});
        a.view.TypeString(u"z", false);
        b.view.Activate();
        const CPointU low{1, 5}, high{1, 4};
        b.view.Deselect();
        b.data().m_pSelArray = new std::vector<CSel>{MakeSel(low, low, low), MakeSel(high, high, high)};
        b.data().m_bSel = 1;
        b.view.SetLogicalCaretData(low, false);
        a.view.Activate();
        int64_t removed = 0;
        if (c.join) {
            SelectStreamAlone(a, {0, 1}, {1, 4});
            a.view.JoinLines(true);
        } else {
            a.view.Deselect();
            a.view.DeleteDuplicates(0, &removed);
        }
        ASSERT_LT(doc.GetLineCount(), int64_t(c.lines.size()));
        EXPECT_EQ(b.data().m_pSelArray, nullptr) << SelArrayShown(b.data());
        const CPointU caret = b.Caret();
        EXPECT_LT(caret.y, doc.GetLineCount());
        if (caret.y < doc.GetLineCount()) {
            EXPECT_LE(caret.x, int64_t(doc.Line(caret.y).size()));
        }
    }
}

// Delete Duplicates over a selection in pane A moves pane B's caret below the lines it removed
// with its text, with undo kept or given up (the history off).
TEST(TwoPanes, DeleteDuplicatesKeepsTheOtherPanesCaretOnItsTextWithOrWithoutUndo)
{
    for (const bool historyOff : {false, true}) {
        SCOPED_TRACE(historyOff ? "history_off" : "undo_kept");
        CTwoPanesOver panes({u"a", u"b", u"a", u"c", u"dd", u"e"});
        CPaneDoc& doc = panes.doc;
        CTestPaneView &b = panes.b, &a = panes.a;
        b.view.Activate();
        b.view.JumpLogical({1, 4}, false, true, -1);
        a.view.Activate();
        SelectStreamAlone(a, {0, 0}, {0, 4});
        doc.GetEditState().m_bHistoryOff = historyOff;
        int64_t removed = 0;
        a.view.DeleteDuplicates(ov::sortdoc::ovSortInspectSelOnly, &removed);
        doc.GetEditState().m_bHistoryOff = false;
        ASSERT_EQ(doc.GetLineCount(), 5);
        EXPECT_EQ(Narrow(doc.Line(b.Caret().y)), "dd");
        EXPECT_EQ(b.Caret().x, 1);
    }
}

// Move Line in pane A (one line or a block, up or down, to the document's first or last
// line) keeps pane B's caret on its word through the move, its Undo and its Redo: B's caret
// on a line that trades places goes with that line, its first shown line stays.
TEST(TwoPanes, MoveLineInOnePaneKeepsTheOtherPanesCaretOnItsWord)
{
    struct CCase {
        const char* name;
        int64_t first, last;  // the lines moved
        bool up;
        CPointU caretB;  // B's caret before
        std::vector<std::string> after;
    };
    const CCase cases[] = {
        {"one_line_down_b_on_it", 1, 1, false, {2, 1}, {"line0", "line2", "line1", "line3", "line4"}},
        {"one_line_down_b_below", 1, 1, false, {3, 2}, {"line0", "line2", "line1", "line3", "line4"}},
        {"one_line_up_b_above", 2, 2, true, {4, 1}, {"line0", "line2", "line1", "line3", "line4"}},
        {"to_the_first_line", 1, 1, true, {1, 0}, {"line1", "line0", "line2", "line3", "line4"}},
        {"to_the_last_line", 3, 3, false, {5, 4}, {"line0", "line1", "line2", "line4", "line3"}},
        {"from_the_last_line", 4, 4, true, {5, 4}, {"line0", "line1", "line2", "line4", "line3"}},
        {"block_down_b_on_it", 1, 2, false, {3, 2}, {"line0", "line3", "line1", "line2", "line4"}},
        {"block_down_b_passed", 1, 2, false, {4, 3}, {"line0", "line3", "line1", "line2", "line4"}},
        {"block_up_b_passed", 2, 3, true, {2, 1}, {"line0", "line2", "line3", "line1", "line4"}},
        {"block_to_the_last_line", 2, 3, false, {0, 4}, {"line0", "line1", "line4", "line2", "line3"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes(NumberedLines(5));
        CPaneDoc& doc = panes.doc;
        CTestPaneView &b = panes.b, &a = panes.a;
        b.view.Activate();
        b.view.JumpLogical(c.caretB, false, true, -1);
        b.data().m_ptScroll.y = 1;
        const std::string word = Narrow(doc.Line(c.caretB.y));
        a.view.Activate();
        if (c.last > c.first)
            SelectStreamAlone(a, {0, c.first}, {int64_t(doc.Line(c.last).size()), c.last});
        else
            a.view.JumpLogical({0, c.first}, false, true, -1);
        const auto lines = [&] {
            std::vector<std::string> seen;
            for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                seen.push_back(Narrow(doc.Line(y)));
            return seen;
        };
        const std::vector<std::string> before = lines();
        for (const char* step : {"move", "undo", "redo", "undo again"}) {
            SCOPED_TRACE(step);
            if (std::string(step) == "move") {
                ASSERT_EQ(a.view.MoveLines(c.up), 0);
            } else
                a.view.UndoRedo(std::string(step) == "redo");
            EXPECT_EQ(lines(), std::string(step) == "redo" || std::string(step) == "move" ? c.after : before);
            EXPECT_EQ(Narrow(doc.Line(b.Caret().y)), word);
            EXPECT_EQ(b.Caret().x, c.caretB.x);
            EXPECT_EQ(b.data().m_ptScroll.y, 1);
        }
    }
}

// A sort in pane A of every kind (text, numbers, length, reversal, random order, by a column
// of comma-separated rows), of the whole text or of selected lines, then its Undo and Redo:
// pane B's caret stays on its word and its first shown line on its line's text.
TEST(TwoPanes, ASortInOnePaneKeepsTheOtherPanesCaretOnItsWord)
{
    struct CCase {
        const char* name;
        uint32_t kind;
        int64_t first, last;  // the lines selected (none: the whole text)
        bool csv = false;     // comma-separated rows sorted by their second column
    };
    const CCase cases[] = {
        {"text", SortAscending, -1, -1},
        {"text_descending", 0, -1, -1},
        {"numbers", SortAscending | ov::sortdoc::KindNumber, -1, -1},
        {"length", SortAscending | ov::sortdoc::KindLength, -1, -1},
        {"reverse", ov::sortdoc::KindReverse, -1, -1},
        {"random", ov::sortdoc::KindRandom, -1, -1},
        {"random_selected_lines", ov::sortdoc::KindRandom, 1, 4},
        {"text_selected_lines", SortAscending, 1, 4},
        {"csv_column_text", SortAscending, -1, -1, true},
        {"csv_column_numbers", SortAscending | ov::sortdoc::KindNumber, -1, -1, true},
    };
    const std::vector<std::u16string> lines = {u"40 delta", u"7 alpha", u"123 echo", u"5 charlie", u"6 bravo", u"0 zulu"};
    const std::vector<std::u16string> rows = {u"delta,40", u"alpha,7", u"echo,123", u"charlie,5", u"bravo,6", u"zulu,0"};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(c.csv ? rows : lines);
        if (c.csv) {
            doc.m_nCsvMode = 1;  // the built-in comma-separated values
            doc.ReCalcPos(true, 0, -1, false);
        }
        const std::string word = c.csv ? "charlie,5" : "5 charlie", top = c.csv ? "echo,123" : "123 echo";
        CTestPaneView b(doc);
        CTestPaneView a(doc);
        b.view.Activate();
        b.view.JumpLogical({4, 3}, false, true, -1);
        b.data().m_ptScroll.y = 2;
        a.view.Activate();
        if (c.first >= 0)
            SelectStreamAlone(a, {0, c.first}, {0, c.last + 1});
        else
            a.view.Deselect();
        const std::string before = Narrow(doc.GetText());
        // (A random order may draw the order there is: it changes nothing, and is drawn again.)
        for (int tries = 0; tries < 8 && Narrow(doc.GetText()) == before; ++tries) {
            const int32_t status =
                c.csv ? a.view.Sort(std::vector<CSortInfo>{{1, c.kind}}, u"") : a.view.Sort(c.kind, u"", 0);
            ASSERT_TRUE(status == 0 || status == 1) << status;
        }
        ASSERT_NE(Narrow(doc.GetText()), before) << "the lines moved";
        for (const char* step : {"sort", "undo", "redo"}) {
            SCOPED_TRACE(step);
            if (std::string(step) != "sort")
                a.view.UndoRedo(std::string(step) == "redo");
            EXPECT_EQ(Narrow(doc.Line(b.Caret().y)), word);
            EXPECT_EQ(b.Caret().x, 4);
            EXPECT_EQ(Narrow(doc.Line(b.data().m_ptScroll.y)), top) << "the first shown line";
        }
    }
}

// A reversal in pane A of lines that read the same, told apart by a bookmark or not, with
// pane B's caret on the first: the lines trade places with their bookmark and B's caret when
// a bookmark tells them apart, and nothing moves when none does (the text stays either way).
TEST(TwoPanes, AReversalOfLinesThatReadTheSameMovesThemOnlyWhenABookmarkTellsThemApart)
{
    struct CCase {
        const char* name;
        std::vector<int64_t> marked;  // bookmarked lines before the sort
        std::vector<int64_t> after;   // and after
        CPointU caret;                // B's caret after the sort
    };
    const CCase cases[] = {
        {"the_first_bookmarked", {0}, {2}, {1, 2}},
        {"both_ends_bookmarked", {0, 2}, {0, 2}, {1, 0}},
        {"none_bookmarked", {}, {}, {1, 0}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes({u"x", u"x", u"x"});
        for (int64_t y : c.marked)
            panes.doc.RecordAt(y)->m_byFlags |= LINE_BOOKMARK;
        panes.b.view.Activate();
        panes.b.view.JumpLogical({1, 0}, false, true, -1);
        panes.a.view.Activate();
        panes.a.view.Deselect();
        ASSERT_GE(panes.a.view.Sort(ov::sortdoc::KindReverse, u"", 0), 0);
        EXPECT_EQ(Narrow(panes.doc.GetText()), "x\nx\nx");
        std::vector<int64_t> marked;
        for (int64_t y = 0; y < panes.doc.GetLineCount(); ++y)
            if (panes.doc.IsBookmarkLine(y))
                marked.push_back(y);
        EXPECT_EQ(marked, c.after);
        EXPECT_EQ(PosText(panes.b.Caret()), PosText(c.caret));
    }
}

// A fill in pane A of a box of plain text (a copy down from its first row), then its Undo
// and Redo, with pane B's caret on a row of the box: B's caret
// stays where it was on its text, on the source row the fill reads and on a row it writes
// (same columns, same line lengths): Undo and Redo rewrite each changed line in place
// (never the whole block as one text, which took B's caret to the block's start).
TEST(TwoPanes, AFillInOnePaneKeepsTheOtherPanesCaretOnItsTextThroughItsUndoAndRedo)
{
    struct CCase {
        const char* name;
        bool series;
        CPointU caretB;
    };
    const CCase cases[] = {
        {"copy_b_on_the_source_row", false, {2, 1}},
        {"copy_b_on_a_filled_row", false, {2, 3}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes(NumberedLines(6));
        CTestPaneView &b = panes.b, &a = panes.a;
        b.view.Activate();
        b.view.JumpLogical(c.caretB, false, true, -1);
        a.view.Activate();
        const CPointU sourceEnd{5, c.series ? 2 : 1};
        SelectStreamAlone(a, {4, 1}, sourceEnd);
        a.data().m_bBox = 1;
        const int32_t status = a.view.AutoFill({4, 1}, sourceEnd, {4, 1}, {5, 5}, c.series ? ovFillSeries : ovFillCopy, 0);
        ASSERT_GT(status, 0);
        for (const char* step : {"fill", "undo", "redo"}) {
            SCOPED_TRACE(step);
            if (std::string(step) != "fill")
                a.view.UndoRedo(std::string(step) == "redo");
            EXPECT_EQ(PosText(b.Caret()), PosText(c.caretB));
        }
    }
}

// Memory running out at each allocation in turn inside a fill in pane A of a box of plain
// text (a copy down from its first row), pane B's caret on a filled row: the fill is either
// refused whole (the text, B's caret and the history as they were) or done; done, Undo gives
// the old text back and Redo the filled one (or, the step's records finding no memory, the
// history was given up and the fill stands), and B's caret stays on its text, but where the
// list of the lines to record found no memory: the fill is then recorded as one record of the
// whole block, whose Undo and Redo take B's caret to the block's start, on a shown line.
TEST(TwoPanes, MemoryRunningOutInsideAFillKeepsItWholeOrRefusedWithItsUndo)
{
    const auto fill = [](CTwoPanesOver& panes) {
        CTestPaneView& a = panes.a;
        a.view.Activate();
        SelectStreamAlone(a, {4, 1}, {5, 1});
        a.data().m_bBox = 1;
        return a.view.AutoFill({4, 1}, {5, 1}, {4, 1}, {5, 5}, ovFillCopy, 0);
    };
    const CPointU caretB{2, 3};
    const auto start = [&](CTwoPanesOver& panes) {
        panes.b.view.Activate();
        panes.b.view.JumpLogical(caretB, false, true, -1);
    };
    std::u16string before, filled;
    {
        CTwoPanesOver panes(NumberedLines(6));
        start(panes);
        before = panes.doc.GetText();
        ASSERT_GT(fill(panes), 0);
        filled = panes.doc.GetText();
        ASSERT_NE(Narrow(filled), Narrow(before));
    }
    int failures = 0, refused = 0, blockRecords = 0;
    for (int64_t k = 1; k < 400; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        CTwoPanesOver panes(NumberedLines(6));
        CPaneDoc& doc = panes.doc;
        // (The windows' records of their calls stay off: a window call after the command,
        // outside its guard against memory running out, would raise the record's own failure.)
        panes.a.window.m_bRecord = panes.b.window.m_bRecord = false;
        start(panes);
        const size_t undoBefore = doc.m_UndoList.Size();
        int32_t status = 0;
        bool fired = false;
        {
            const CAllocationCountdown countdown(k);
            try {
                status = fill(panes);
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "no memory raised out of the fill";
            }
            fired = countdown.Fired();
        }
        if (!fired) {
            EXPECT_GT(failures, 0) << "some allocation was counted";
            break;
        }
        ++failures;
        if (status <= 0) {
            ++refused;
            EXPECT_EQ(Narrow(doc.GetText()), Narrow(before));
            EXPECT_EQ(PosText(panes.b.Caret()), PosText(caretB));
            EXPECT_EQ(doc.m_UndoList.Size(), undoBefore);
            continue;
        }
        EXPECT_EQ(Narrow(doc.GetText()), Narrow(filled));
        EXPECT_EQ(PosText(panes.b.Caret()), PosText(caretB));
        // Memory short for the step's records: the history is given up (and the user told),
        // the fill stands and Undo has nothing to take back.
        const bool lost = doc.GetEditState().m_bHistoryLost;
        if (lost) {
            EXPECT_EQ(doc.m_UndoList.Size(), 0u);
        }
        bool block = false;
        for (const bool redo : {false, true}) {
            SCOPED_TRACE(redo ? "redo" : "undo");
            panes.a.view.UndoRedo(redo);
            EXPECT_EQ(Narrow(doc.GetText()), Narrow(redo || lost ? filled : before));
            const CPointU b = panes.b.Caret();
            block = block || !PosEqual(b, caretB);
            if (!PosEqual(b, caretB)) {
                EXPECT_EQ(b.y, 1) << "B's caret " << PosText(b) << " neither on its text nor at the block's start";
            }
        }
        blockRecords += block ? 1 : 0;
    }
    EXPECT_GT(blockRecords, 0) << "no allocation failing fell back to the block record";
    EXPECT_GT(refused, 0) << "no allocation failing refused the fill";
}

uint32_t SeedCount()
{
    const char* more = std::getenv("OV_TWO_PANES_SEEDS");
    return more ? uint32_t(std::strtoul(more, nullptr, 10)) : 40;
}

}  // namespace

// Random commands from either of two panes over one document, each pane's user selecting,
// putting two carets or scrolling now and then: after every step both panes show the
// reference's text, lines shown and bookmarks, their caret and selections where the reference
// moved them (on the text they were on), the modified flag and what Undo and Redo offer, and
// the other pane's first shown line stays on its line.
TEST(TwoPanesCommandsModel, EachPaneKeepsItsPointsOnTheirTextThroughEveryCommand)
{
    // Every seed runs: the first that fails is told whole, the others by their first line.
    std::string others;
    bool told = false;
    // (OV_TWO_PANES_FROM names the first seed, to look at one.)
    const char* from = std::getenv("OV_TWO_PANES_FROM");
    for (uint32_t seed = from ? uint32_t(std::strtoul(from, nullptr, 10)) : 1; seed <= SeedCount(); ++seed) {
        std::string report;
        CTwoPanesWalk walk(seed);
        if (RunModelSteps(60, report, [&](std::string& name, std::string& why) { return walk.Step(name, why); }))
            continue;
        if (!told)
            ADD_FAILURE() << "seed " << seed << "\n" << report;
        else
            others += "seed " + std::to_string(seed) + ": " + report.substr(0, report.find('\n')) + "\n";
        told = true;
    }
    EXPECT_EQ(others, "") << "more seeds that fail";
}

// Delete Duplicates over the whole text with a bookmark on the empty last line (line ends
// of every kind, empty lines apart only by their line end), then Undo: the lines and the
// bookmark come back, and Redo and Undo stay offered.
TEST(TwoPanes, UndoOfDeleteDuplicatesWithABookmarkedEmptyLastLineGivesEveryLineBack)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        std::string ends;  // the line end of each line but the last: r (CR), n (LF), or CR LF
        int64_t bookmark;
    };
    const CCase cases[] = {
        {"empties_and_marked_last", {u"a", u"", u"", u"b", u""}, "nnnn", 4},
        {"marked_empty_above_the_last", {u"a", u"", u"", u"b", u"", u""}, "nnnnn", 4},
        {"marked_middle_empty", {u"a", u"", u"", u"b", u""}, "nnnn", 1},
        {"empties_apart_by_their_line_end", {u"x", u"", u"", u"y", u"", u""}, "rrnnn", 5},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(c.lines);
        for (size_t y = 0; y < c.ends.size(); ++y)
            doc.RecordAt(int64_t(y))->SetLineEnd(c.ends[y] == 'r' ? 1 : c.ends[y] == 'n' ? 2 : 0);
        CTestPaneView a(doc);
        a.view.Activate();
        a.view.JumpLogical({0, c.bookmark}, false, true, -1);
        a.view.ToggleBookmark(2);
        ASSERT_TRUE(doc.IsBookmarkLine(c.bookmark));
        const std::u16string before = doc.GetText();
        a.view.Deselect();
        int64_t removed = 0;
        a.view.DeleteDuplicates(0, &removed);
        const std::u16string after = doc.GetText();
        ASSERT_NE(after, before);
        ASSERT_FALSE(doc.IsUndoEmpty());
        a.view.UndoRedo(false);
        EXPECT_EQ(Narrow(doc.GetText()), Narrow(before)) << "Undo gives every line back";
        EXPECT_TRUE(doc.IsBookmarkLine(c.bookmark)) << "and the bookmark";
        EXPECT_FALSE(doc.IsRedoEmpty()) << "Redo offered";
        a.view.UndoRedo(true);
        EXPECT_EQ(Narrow(doc.GetText()), Narrow(after)) << "Redo";
        EXPECT_FALSE(doc.IsUndoEmpty()) << "Undo offered again";
    }
}

// A selection over a CR line followed by an empty LF line, typed over or its lines deleted,
// then Undo: that CR and LF come back as the two line ends they were, not one CR LF.
TEST(TwoPanes, UndoOfADeletionKeepsACrApartFromTheLfOfTheEmptyLineBelow)
{
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed_over" : "lines_deleted");
        CPaneDoc doc;
        doc.Load({u"x", u"", u"", u"y", u""});
        doc.RecordAt(0)->SetLineEnd(LineEndCr);
        doc.RecordAt(1)->SetLineEnd(LineEndCr);
        CTestPaneView a(doc);
        a.view.Activate();
        SelectStreamAlone(a, {0, 0}, {1, 3});
        if (typed)
            a.view.TypeString(u"z", false);
        else
            a.view.DeleteLines(false, nullptr, nullptr);
        ASSERT_LT(doc.GetLineCount(), 5);
        a.view.UndoRedo(false);
        ASSERT_EQ(doc.GetLineCount(), 5) << Narrow(doc.GetText());
        EXPECT_EQ(Narrow(doc.GetText()), "x\r\r\ny\n");
        EXPECT_EQ(doc.RecordAt(1)->GetLineEnd(), LineEndCr);
        EXPECT_EQ(doc.RecordAt(2)->GetLineEnd(), LineEndLf);
    }
}

// Memory running out at each allocation in turn inside Move Line of a block in pane A, its
// Undo (a replay that may stop between the step's two marks, the second never reached) or
// its Redo after an Undo: pane B's caret below the block stays on its word whatever the move
// told (the lines moved, or, stopped part-way, the lines changed by what the count became).
TEST(TwoPanes, MemoryRunningOutInsideMoveLineKeepsTheOtherPanesCaretOnItsWord)
{
    const auto linesOf = [](CPaneDoc& doc) {
        std::vector<std::string> seen;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            seen.push_back(Narrow(doc.Line(y)));
        return seen;
    };
    for (const char* phase : {"move", "undo", "redo"}) {
        SCOPED_TRACE(phase);
        int failures = 0;
        for (int64_t k = 1; k < 400; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            CTwoPanesOver panes(NumberedLines(6));
            CPaneDoc& doc = panes.doc;
            CTestPaneView &b = panes.b, &a = panes.a;
            // (The windows keep records of their calls, allocations that stand for a real
            // window's work inside the command: on for the move and its Redo. Off for the
            // Undo, whose window call after the replay, outside the command's guard against
            // memory running out, would raise the record's own failure out of it.)
            a.window.m_bRecord = b.window.m_bRecord = std::string(phase) != "undo";
            b.view.Activate();
            b.view.JumpLogical({2, 5}, false, true, -1);
            a.view.Activate();
            SelectStreamAlone(a, {0, 1}, {5, 2});
            const auto run = [&](const char* what) {
                if (std::string(what) == "move")
                    (void)a.view.MoveLines(false);
                else
                    a.view.UndoRedo(std::string(what) == "redo");
            };
            for (const char* before : {"move", "undo"}) {
                if (std::string(before) == phase)
                    break;
                run(before);
            }
            const std::vector<std::string> old = linesOf(doc);
            bool fired = false;
            {
                const CAllocationCountdown countdown(k);
                try {
                    run(phase);
                } catch (const std::bad_alloc&) {
                    ADD_FAILURE() << "no memory raised out of the command";
                }
                fired = countdown.Fired();
            }
            ASSERT_LT(b.Caret().y, doc.GetLineCount());
            EXPECT_EQ(Narrow(doc.Line(b.Caret().y)), "line5");
            EXPECT_EQ(b.Caret().x, 2);
            if (!fired) {
                EXPECT_GT(failures, 0) << "some allocation was counted";
                break;
            }
            ++failures;
        }
    }
}

// Move Line under a filter (lines 0, 2 and 3 shown) is refused in pane A, up past the hidden
// line or down: the status says so, and neither pane's text, caret or first shown line moved.
TEST(TwoPanes, MoveLineUnderAFilterIsRefusedAndMovesNothingInEitherPane)
{
    struct CCase {
        const char* name;
        bool up;
        CPointU caretB;
    };
    const CCase cases[] = {{"up_past_the_hidden_line_b_on_it", true, {1, 1}},
                           {"up_past_the_hidden_line_b_on_the_moved", true, {2, 2}},
                           {"down_b_below", false, {3, 3}}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes({u"a0", u"bx", u"a2", u"a3", u"bx4"});
        CPaneDoc& doc = panes.doc;
        CTestPaneView &b = panes.b, &a = panes.a;
        b.view.Activate();
        b.view.JumpLogical(c.caretB, false, true, -1);
        a.view.Activate();
        long count = 0;
        a.view.Filter(u"a", 0, 0, 0, &count);
        ASSERT_TRUE(doc.IsFilterApplied());
        ASSERT_TRUE(doc.IsHiddenLine(1));
        a.view.JumpLogical({0, 2}, false, true, -1);
        const std::u16string text = doc.GetText();
        const CPointU caretA = a.Caret(), caretB = b.Caret();
        const int64_t topB = b.data().m_ptScroll.y;
        EXPECT_LT(a.view.MoveLines(c.up), 0) << "refused";
        EXPECT_EQ(Narrow(doc.GetText()), Narrow(text));
        EXPECT_TRUE(doc.IsUndoEmpty()) << "nothing recorded";
        EXPECT_EQ(a.Caret().x, caretA.x);
        EXPECT_EQ(a.Caret().y, caretA.y);
        EXPECT_EQ(b.Caret().x, caretB.x);
        EXPECT_EQ(b.Caret().y, caretB.y);
        EXPECT_EQ(b.data().m_ptScroll.y, topB);
    }
}

// A sort in pane A while pane B holds two carets, B's caret at the end of a line whose index
// a shorter line takes: B's carets go (the sort tells no span) and its caret stays at the end
// of its line's text, where the sort took that line (never held to the length of the line
// now at its old index first).
TEST(TwoPanes, ASortDropsTheOtherPanesSeveralCaretsAfterTheyFollowedTheirLines)
{
    for (const bool lastLine : {false, true}) {
        SCOPED_TRACE(lastLine ? "caret_on_the_last_line" : "caret_on_the_first_line");
        CTwoPanesOver panes(lastLine ? std::vector<std::u16string>{u"c", u"a", u"bbbbb"}
                                     : std::vector<std::u16string>{u"bbbbb", u"a", u"c"});
        CPaneDoc& doc = panes.doc;
        CTestPaneView &b = panes.b, &a = panes.a;
        b.view.Activate();
        const CPointU caret{5, lastLine ? 2 : 0}, other{0, 1};
        b.view.Deselect();
        b.data().m_pSelArray = new std::vector<CSel>{MakeSel(caret, caret, caret), MakeSel(other, other, other)};
        b.data().m_bSel = 1;
        b.view.SetLogicalCaretData(caret, false);
        a.view.Activate();
        a.view.Deselect();
        ASSERT_EQ(a.view.Sort(SortAscending, u"", 0), 0);
        ASSERT_EQ(Narrow(doc.Line(1)), "bbbbb");
        EXPECT_EQ(b.data().m_pSelArray, nullptr);
        EXPECT_EQ(b.Caret().y, 1);
        EXPECT_EQ(b.Caret().x, 5);
    }
}
