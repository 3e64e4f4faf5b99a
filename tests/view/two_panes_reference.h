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
    /// `from` stays before what is put there, one inside what went goes to `from`).
    void Edit(size_t from, size_t to, const std::u16string& put, int other)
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
    /// Line y and the one below it change places; the points of pane `other` on them go
    /// with their line.
    void SwapLines(int64_t y, int other)
    {
        CPane& p = panes[size_t(other)];
        const auto swapped = [&](size_t o) {
            CPointU q = Point(o);
            if (q.y == y || q.y == y + 1)
                q.y = q.y == y ? y + 1 : y;
            return q;
        };
        const CPointU caret = swapped(p.caret), anchor = swapped(p.anchor), top = Point(p.top);
        std::vector<CPointU> several;
        for (size_t o : p.several)
            several.push_back(swapped(o));
        const std::u16string upper = Line(y), lower = Line(y + 1);
        const size_t from = Offset({0, y});
        text.replace(from, upper.size() + 1 + lower.size(), lower + u"\n" + upper);
        p.caret = Offset(caret);
        p.anchor = Offset(anchor);
        p.top = Offset(top);
        p.several.clear();
        for (CPointU q : several)
            p.several.push_back(Offset(q));
        // (Still bottom first: two carets on the swapped lines change order.)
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
