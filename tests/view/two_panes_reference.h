#pragma once
// The reference of the two-pane model checks: the text as one string with each pane's points
// as offsets into it, and what a pane's user sees, from the view and from the reference.

#include "tests/view/pane_fixture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

inline std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

/// The reference: the text as one string (LF between lines) and, per pane, the caret, the
/// anchor, several carets and the first shown line's start as offsets into it.
/// A document of these lines.
struct CLoadedPaneDoc : CPaneDoc {
    explicit CLoadedPaneDoc(const std::vector<std::u16string>& lines) { Load(lines); }
};

/// One document of these lines in two panes: B made first, A the pane made last (as View >
/// Split makes the new pane).
struct CTwoPanesOver {
    explicit CTwoPanesOver(const std::vector<std::u16string>& lines) : doc(lines) {}
    CLoadedPaneDoc doc;
    CTestPaneView b{doc};
    CTestPaneView a{doc};
};

struct CRefPanes {
    std::u16string text;
    struct CPane {
        size_t caret = 0, anchor = 0, top = 0;
        bool sel = false;
        /// Several carets, bottom first (the caret one of them).
        std::vector<size_t> several;
    };
    std::array<CPane, 2> panes;
    /// The lines a filter shows (empty: no filter), the bookmarked lines.
    std::vector<bool> shown;
    std::vector<int64_t> bookmarks;

    size_t Offset(CPointU p) const
    {
        size_t o = 0;
        for (int64_t y = 0; y < p.y; ++y)
            o = text.find(u'\n', o) + 1;
        return o + size_t(p.x);
    }
    CPointU Point(size_t o) const
    {
        CPointU p;
        size_t lineStart = 0;
        for (size_t i = 0; i < o; ++i)
            if (text[i] == u'\n') {
                ++p.y;
                lineStart = i + 1;
            }
        p.x = int64_t(o - lineStart);
        return p;
    }
    int64_t Lines() const { return int64_t(std::count(text.begin(), text.end(), u'\n')) + 1; }
    std::u16string Line(int64_t y) const
    {
        const size_t from = Offset({0, y}), end = text.find(u'\n', from);
        return text.substr(from, end == std::u16string::npos ? std::u16string::npos : end - from);
    }
    /// Replaces [from, to) by put; the points of pane `other` go with the text (one at
    /// `from` stays before what is put there, one inside what went goes to `from`), its first
    /// shown line with the start of that line (a line that went takes the line it joined).
    /// With snapTop false the first shown line's point is left where it went: a step of
    /// several edits takes the start of its line once, after the last (TopToLineStart).
    void Edit(size_t from, size_t to, const std::u16string& put, int other, bool snapTop = true)
    {
        text.replace(from, to - from, put);
        const auto follow = [&](size_t& o) {
            if (o <= from)
                return;
            o = o >= to ? o - (to - from) + put.size() : from;
        };
        CPane& p = panes[size_t(other)];
        follow(p.caret);
        follow(p.anchor);
        follow(p.top);
        for (size_t& o : p.several)
            follow(o);
        p.several.erase(std::unique(p.several.begin(), p.several.end()), p.several.end());
        if (snapTop)
            TopToLineStart(other);
    }
    /// Pane `other`'s first shown line: the start of the line its point is on.
    void TopToLineStart(int other)
    {
        CPane& p = panes[size_t(other)];
        p.top = Offset({0, Point(p.top).y});
    }
    /// The text becomes `after`, the same lines in another order, line y now line to[y]; the
    /// points of pane `other` go with their line's text (its several carets go).
    void MoveLines(const std::u16string& after, const std::vector<int64_t>& to, int other)
    {
        CPane& p = panes[size_t(other)];
        const auto moved = [&](size_t o) {
            const CPointU q = Point(o);
            return CPointU{q.x, to[size_t(q.y)]};
        };
        const CPointU caret = moved(p.caret), anchor = moved(p.anchor), top = moved(p.top);
        text = after;
        p.caret = Offset(caret);
        p.anchor = Offset(anchor);
        p.top = Offset({0, top.y});
        p.several.clear();
    }
    /// The lines [first, end) move by `by` lines (down above 0), the lines they pass taking
    /// their place; the points of pane `other` on them all go with their line, its first
    /// shown line stays.
    void MoveBlock(int64_t first, int64_t end, int64_t by, int other)
    {
        CPane& p = panes[size_t(other)];
        const int64_t lo = std::min(first, first + by), hi = std::max(end, end + by);
        std::vector<std::u16string> lines;
        for (int64_t y = lo; y < hi; ++y)
            lines.push_back(Line(y));
        const auto moved = [&](size_t o) {
            CPointU q = Point(o);
            if (q.y >= first && q.y < end)
                q.y += by;
            else if (q.y >= lo && q.y < hi)
                q.y += by > 0 ? first - end : end - first;
            return q;
        };
        const CPointU caret = moved(p.caret), anchor = moved(p.anchor), top = Point(p.top);
        std::vector<CPointU> several;
        for (size_t o : p.several)
            several.push_back(moved(o));
        std::vector<std::u16string> after(lines.size());
        for (int64_t y = lo; y < hi; ++y) {
            const int64_t to = moved(Offset({0, y})).y;
            after[size_t(to - lo)] = lines[size_t(y - lo)];
        }
        std::u16string block;
        for (size_t i = 0; i < after.size(); ++i)
            block += after[i] + (i + 1 < after.size() ? u"\n" : u"");
        const size_t from = Offset({0, lo}), upto = Offset({int64_t(Line(hi - 1).size()), hi - 1});
        text.replace(from, upto - from, block);
        p.caret = Offset(caret);
        p.anchor = Offset(anchor);
        p.top = Offset(top);
        p.several.clear();
        for (CPointU q : several)
            p.several.push_back(Offset(q));
        // (Still bottom first: carets on the lines that trade places change order.)
        std::sort(p.several.rbegin(), p.several.rend());
    }
};

/// The user of pane b (rb in the reference) selects from p to q, or with `sel` false only
/// clicks at q; its several carets go. The step's name is added to `name`.
inline void SelectOrClick(CTestPaneView& b, const CRefPanes& ref, CRefPanes::CPane& rb, CPointU p, CPointU q,
                          bool sel, std::string& name)
{
    b.view.Activate();
    rb.sel = sel;
    rb.several.clear();
    if (rb.sel)
        SelectStreamAlone(b, p, q);
    else
        b.view.JumpLogical(q, false, true, -1);
    rb.anchor = ref.Offset(rb.sel ? p : q);
    rb.caret = ref.Offset(q);
    rb.sel = rb.sel && rb.anchor != rb.caret;
    name += "other selects " + PosText(p) + "-" + PosText(q);
}

/// What the user of a pane sees, from the view: the text, the lines shown, the bookmarks, the
/// caret and the selection, the modified flag and what Undo and Redo offer.
inline std::string Seen(CPaneDoc& doc, CTestPaneView& pane)
{
    std::string s;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        s += Narrow(doc.Line(y)) + (doc.IsFilterApplied() && doc.IsHiddenLine(y) ? "~" : "") +
             (doc.IsBookmarkLine(y) ? "*" : "") + "|";
    return s + " " + ShownSelection(pane) + (doc.m_bModified ? " modified" : "") + (doc.IsUndoEmpty() ? "" : " undo") +
           (doc.IsRedoEmpty() ? "" : " redo");
}

/// The same as the reference says it.
inline std::string Expected(const CRefPanes& ref, int i, bool modified, bool undo, bool redo)
{
    std::string s;
    int64_t y = 0;
    const auto lineEnd = [&] {
        if (!ref.shown.empty() && !ref.shown[size_t(y)])
            s += "~";
        if (std::find(ref.bookmarks.begin(), ref.bookmarks.end(), y) != ref.bookmarks.end())
            s += "*";
        s += "|";
        ++y;
    };
    for (char16_t ch : ref.text) {
        if (ch == u'\n')
            lineEnd();
        else
            s += char(ch);
    }
    lineEnd();
    s += " ";
    const CRefPanes::CPane& p = ref.panes[size_t(i)];
    if (!p.several.empty()) {
        s += "multi";
        for (size_t o : p.several)
            s += " " + PosText(ref.Point(o)) + "-" + PosText(ref.Point(o));
        s += "; ";
    } else if (p.sel && p.anchor != p.caret)
        s += "sel " + PosText(ref.Point(std::min(p.anchor, p.caret))) + "-" +
             PosText(ref.Point(std::max(p.anchor, p.caret))) + "; ";
    return s + "caret " + PosText(ref.Point(p.caret)) + (modified ? " modified" : "") + (undo ? " undo" : "") +
           (redo ? " redo" : "");
}

}  // namespace
