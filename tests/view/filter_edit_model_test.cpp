// A seeded walk of edits over selections that cross lines the filter hides, against a plain
// reference: a random document filtered to the lines holding a word (or, inverted, not
// holding it), the filter limit on or off, random selections between shown lines by clicks,
// by Shift+Down and Shift+Up over hidden lines, and by Select All (whose ends may lie on
// hidden lines), then Delete, Backspace, Cut, typing, paste and Replace of the selected
// match over them, the line commands (comment, uncomment, trim, upper case, indent,
// unindent, Delete Line, Duplicate Line, Join, Split, Sort, Move Line Up and Down), and Undo
// and Redo. After every step the pane must agree with the reference on the whole text, the
// lines shown, the bookmarks, the caret and the selection, the modified flag and what Undo
// and Redo offer. The reference's rule: a hidden line is never edited, joined or taken out;
// a deletion takes the text of the shown lines in its range, each run of shown lines as one
// piece, and a run that starts inside its first line and stops at a hidden line keeps the
// line break before it; under the filter limit a change over a line end is refused with
// nothing changed; the commands that reorder, join or split lines refuse while a filter
// hides lines, Delete Line and Duplicate Line under the limit. At the end the filter goes,
// every line is shown where it belongs, and every step is undone and redone again without
// it. OV_FILTER_EDIT_SEEDS sets the number of seeds (default 4000).

#include "tests/view/filter_model_reference.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ov::test::CSeededGen;

/// One line of the reference: its text, whether the filter hides it, its bookmark.
struct CRefRow {
    std::u16string text;
    bool hidden = false, bookmark = false;
    bool operator==(const CRefRow&) const = default;
};

/// What the user sees of the document and the pane.
struct CSeenState {
    std::vector<CRefRow> rows;
    std::string selection;
    bool modified = false, canUndo = false, canRedo = false;
    bool operator==(const CSeenState&) const = default;
};

std::string Describe(const CSeenState& s)
{
    std::ostringstream out;
    for (const CRefRow& r : s.rows)
        out << std::string(r.text.begin(), r.text.end()) << (r.hidden ? "(h)" : "") << (r.bookmark ? "(b)" : "")
            << "|";
    out << " " << s.selection << " modified " << s.modified << " undo " << s.canUndo << " redo " << s.canRedo;
    return out.str();
}

CSeenState SeenOf(CPaneDoc& doc, CTestPaneView& pane)
{
    CSeenState s;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        s.rows.push_back({doc.Line(y), doc.IsHiddenLine(y), doc.IsBookmarkLine(y)});
    s.selection = ShownSelection(pane);
    s.modified = doc.m_bModified != 0;
    s.canUndo = doc.m_UndoList.Size() != 0;
    s.canRedo = doc.m_RedoList.Size() != 0;
    return s;
}

std::string SelText(CPointU from, CPointU to)
{
    return "sel " + PosText(from) + "-" + PosText(to) + "; caret " + PosText(to);
}

/// The reference document and its history of whole states.
class CRefDoc {
public:
    std::vector<CRefRow> rows;
    std::string selection = "caret (0,0)";
    bool modified = false;

    /// Takes the text of the shown lines in [s, e) out, as the rule says, line by line from
    /// the top: every unit of a shown line inside the range goes and a hidden line keeps its
    /// text. A shown line's line break inside the range goes when the next line is shown too;
    /// before a hidden line only when no head of the range's first line is kept in front of it
    /// (that head would join the hidden line). A shown line the range takes from its start to
    /// past its line break goes whole, bookmark and all; one whose line break went otherwise
    /// takes the rest of the next line in.
    void DeleteShown(CPointU s, CPointU e, bool keepALineShown = true)
    {
        const auto shown = [&](int64_t y) { return !rows[size_t(y)].hidden; };
        if (keepALineShown)
            KeepALineShown(s, e);
        std::vector<CRefRow> out;
        bool absorb = false;    // the line before lost its line break: this one joins it
        bool headKept = s.x > 0;  // the range's first line keeps a head, no hidden line since
        for (int64_t y = 0; y < int64_t(rows.size()); ++y) {
            const CRefRow& row = rows[size_t(y)];
            const bool inRange = y >= s.y && y <= e.y;
            std::u16string kept = row.text;
            if (inRange && shown(y)) {
                const size_t from = y == s.y ? size_t(s.x) : 0, to = y == e.y ? size_t(e.x) : row.text.size();
                kept = row.text.substr(0, from) + row.text.substr(to);
            }
            if (inRange && !shown(y))
                headKept = false;
            const bool breakGoes = y >= s.y && y < e.y && shown(y) && (shown(y + 1) || !headKept);
            const bool fromStart = y > s.y || s.x == 0;
            if (absorb)
                out.back().text += kept;
            else if (!(breakGoes && fromStart))
                out.push_back({kept, row.hidden, row.bookmark});
            absorb = breakGoes && (absorb || !fromStart);
        }
        rows = std::move(out);
    }
    /// A deletion of whole lines (its ends taken off hidden lines) that would take every shown
    /// line ends at the text end of the range's last shown line instead, which stays as an
    /// empty shown line (the end line stays and is the line left when it is shown).
    void KeepALineShown(CPointU s, CPointU& e) const
    {
        const int64_t n = int64_t(rows.size());
        const auto hidden = [&](int64_t y) { return y < n && rows[size_t(y)].hidden; };
        // The ends taken off hidden lines: a hidden start goes to the next shown line's start,
        // a hidden end back to after the last shown line (its text end from inside a line).
        CPointU e0 = e;
        if (hidden(s.y)) {
            int64_t y = s.y + 1;
            while (y <= e.y && hidden(y))
                ++y;
            if (y > e.y || y >= n)
                return;
            s = CPointU{0, y};
        }
        if (hidden(e.y)) {
            int64_t y = e.y - 1;
            while (y >= s.y && hidden(y))
                --y;
            if (y < s.y)
                return;
            e0 = s.x > 0 ? CPointU{int64_t(rows[size_t(y)].text.size()), y} : CPointU{0, y + 1};
        }
        if (s.x != 0 || e0.x != 0 || e0.y <= s.y || e0.y > n || (e0.y < n && !rows[size_t(e0.y)].hidden))
            return;
        int64_t last = -1;
        for (int64_t y = s.y; y < e0.y; ++y)
            if (!rows[size_t(y)].hidden)
                last = y;
        for (int64_t y = 0; y < n; ++y)
            if ((y < s.y || y >= e0.y) && !rows[size_t(y)].hidden)
                return;
        if (last >= 0)
            e = CPointU{int64_t(rows[size_t(last)].text.size()), last};
    }
    void Insert(CPointU at, const std::u16string& text) { rows[size_t(at.y)].text.insert(size_t(at.x), text); }
    /// The text of the shown lines of [s, e), line ends as LF.
    std::u16string ShownText(CPointU s, CPointU e) const
    {
        std::u16string out;
        for (int64_t y = s.y; y <= e.y; ++y) {
            if (rows[size_t(y)].hidden)
                continue;
            const std::u16string& t = rows[size_t(y)].text;
            const size_t from = y == s.y ? size_t(s.x) : 0, to = y == e.y ? size_t(e.x) : t.size();
            if (!out.empty() || y > s.y)
                out += y > s.y ? u"\n" : u"";
            out += t.substr(from, to - from);
        }
        return out;
    }

};

const std::u16string Words[] = {u"keep", u"drop", u"ab", u"x y", u"kee"};

std::u16string RandomLine(CSeededGen& gen)
{
    std::u16string line;
    for (int i = gen.Int(0, 3); i > 0; --i)
        line += (line.empty() ? u"" : u" ") + gen.Piece();
    return line;
}

enum class EEdit { Delete, Back, Cut, Type, Paste, Replace, Count };
const char* const EditNames[] = {"delete", "backspace", "cut", "type X", "paste P", "replace by X"};

int SeedCount()
{
    const char* seeds = std::getenv("OV_FILTER_EDIT_SEEDS");
    return seeds && std::atoi(seeds) > 0 ? std::atoi(seeds) : 4000;
}

class CWalk {
public:
    explicit CWalk(uint32_t seed) : m_gen(seed, Words)
    {
        g_HostSettings.m_bFilterLimit = m_gen.Chance(50);
        g_HostSettings.m_bPromptFilterLimit = false;
        m_limit = g_HostSettings.m_bFilterLimit;
        std::vector<std::u16string> lines;
        for (int i = m_gen.Int(3, 10); i > 0; --i)
            lines.push_back(RandomLine(m_gen));
        if (m_gen.Chance(40))
            lines.emplace_back();
        // Line comments are "//".
        std::copy_n(u"//", 3, m_doc.Config().m_CustomizeInfo.m_szNewLineComment1);
        std::copy_n(u"//", 3, m_doc.Config().m_aSlots[0].m_szLowerComment1);
        m_doc.Load(lines);
        for (const std::u16string& l : lines)
            m_ref.rows.push_back({l, false, false});
        const bool negative = m_gen.Chance(30);
        long count = -1;
        m_pane.view.Filter(u"keep", negative ? ovFindNegative : 0, 0, 0, &count);
        // The reference filter: a line holding the word (not holding it, inverted) is shown;
        // a last empty line stays shown.
        const size_t n = m_ref.rows.size();
        const bool keepLast = n > 1 && m_ref.rows.back().text.empty();
        for (size_t y = 0; y < n; ++y)
            m_ref.rows[y].hidden =
                !(keepLast && y + 1 == n) && (m_ref.rows[y].text.find(u"keep") != std::u16string::npos) == negative;
        // Bookmarks on the hidden lines: they must stay with them.
        for (size_t y = 0; y < n; ++y)
            if (m_ref.rows[y].hidden && m_gen.Chance(50)) {
                m_doc.BookmarkToggle(int64_t(y), 1);
                m_ref.rows[y].bookmark = true;
            }
        m_ref.selection = "caret " + PosText(RefCaretAfter({0, 0}, ShownFlags()));
        // Where the pane put the caret after the filter, unless every line is hidden.
        m_pane.view.Deselect();
        m_pane.view.SetLogicalCaretData(RefCaretAfter({0, 0}, ShownFlags()), false);
    }

    bool Step(std::string& name, std::string& why)
    {
        const int roll = m_gen.Int(0, 99);
        if (roll < 24)
            Select(name);
        else if (roll < 32)
            SelectByKeys(name);
        else if (roll < 62)
            Edit(name);
        else if (roll < 76)
            LineCommand(name);
        else if (roll < 88)
            UndoRedo(false, name);
        else
            UndoRedo(true, name);
        return Agree(why);
    }

    bool Agree(std::string& why)
    {
        const CSeenState seen = SeenOf(m_doc, m_pane);
        const CSeenState want = Want();
        if (seen == want)
            return true;
        why = "pane: " + Describe(seen) + "\nref:  " + Describe(want);
        return false;
    }

    /// The filter goes: every line shown, the text, bookmarks and caret as they were.
    bool FilterOff(std::string& why)
    {
        m_doc.ClearFilter();
        m_filterOff = true;
        for (CRefRow& r : m_ref.rows)
            r.hidden = false;
        return Agree(why);
    }
    /// Without the filter every step Undo offers is taken back, then given again by Redo,
    /// each the same as the reference's (no line is hidden again).
    bool UndoAndRedoEverything(std::string& why)
    {
        std::string name;
        for (const bool redo : {false, true})
            while (!(redo ? m_redo : m_undo).empty()) {
                UndoRedo(redo, name);
                if (!Agree(why)) {
                    why = name + " without the filter: " + why;
                    return false;
                }
            }
        return true;
    }

private:
    std::vector<bool> ShownFlags() const
    {
        std::vector<bool> shown;
        for (const CRefRow& r : m_ref.rows)
            shown.push_back(!r.hidden);
        return shown;
    }
    /// Whether Cut of [from, to) has shown text to copy (as the copy takes it: an end on a
    /// hidden line goes back to the start of the line after the last shown one, the start
    /// forward past hidden lines).
    bool CutsAnything(CPointU from, CPointU to) const
    {
        const auto hidden = [&](int64_t y) { return m_ref.rows[size_t(y)].hidden; };
        if (to.y > from.y && hidden(to.y)) {
            int64_t last = -1;
            for (int64_t y = from.y; y <= to.y; ++y)
                last = hidden(y) ? last : y;
            to = {0, (last >= 0 ? last : from.y) + 1};
        }
        while (from.y < to.y && hidden(from.y))
            from = {0, from.y + 1};
        return !hidden(from.y) && PosLess(from, to);
    }
    /// The ends moved off hidden lines: a start to the start of the next shown line, an end
    /// to the end of the last shown line before it; false when no shown line lies between.
    bool ShownEnds(CPointU& from, CPointU& to) const
    {
        while (from.y <= to.y && m_ref.rows[size_t(from.y)].hidden)
            from = {0, from.y + 1};
        while (to.y >= from.y && m_ref.rows[size_t(to.y)].hidden) {
            --to.y;
            to.x = to.y >= 0 ? int64_t(m_ref.rows[size_t(to.y)].text.size()) : 0;
        }
        return from.y <= to.y && !PosLess(to, from);
    }
    /// A random point on a shown line, or false when none is shown.
    bool ShownPoint(CPointU& at)
    {
        std::vector<int64_t> shown;
        for (size_t y = 0; y < m_ref.rows.size(); ++y)
            if (!m_ref.rows[y].hidden)
                shown.push_back(int64_t(y));
        if (shown.empty())
            return false;
        const int64_t y = shown[size_t(m_gen.Int(0, int(shown.size()) - 1))];
        at = {m_gen.Int64(0, int64_t(m_ref.rows[size_t(y)].text.size())), y};
        return true;
    }
    void Select(std::string& name)
    {
        CPointU a, b;
        if (!ShownPoint(a) || !ShownPoint(b) || PosEqual(a, b)) {
            name = "no selection";
            return;
        }
        if (PosLess(b, a))
            std::swap(a, b);
        // By clicks, as the user selects: a typed run still open ends there.
        m_pane.view.ClickAt(a, false, false);
        m_pane.view.ClickAt(b, false, true);
        m_from = a;
        m_to = b;
        m_sel = true;
        m_caretAtStart = m_caretElsewhere = false;
        m_ref.selection = SelText(a, b);
        name = "select " + PosText(a) + "-" + PosText(b);
    }
    /// Shift+Down or Shift+Up from a click on a shown line: the caret goes over the hidden
    /// lines to the next shown line, at the click's column or that line's end; or Select All,
    /// whose ends may lie on hidden lines (the caret goes to the end, off a hidden line).
    void SelectByKeys(std::string& name)
    {
        if (m_gen.Chance(30)) {
            m_pane.view.SelectAll();
            const int64_t last = int64_t(m_ref.rows.size()) - 1;
            const CPointU end{int64_t(m_ref.rows.back().text.size()), last};
            m_sel = !PosEqual({0, 0}, end);
            m_from = {0, 0};
            m_to = end;
            m_caretAtStart = false;
            // The caret goes to the end, or off a hidden line there as after a filter.
            const CPointU caret = RefCaretAfter(end, ShownFlags());
            m_caretElsewhere = !PosEqual(caret, end);
            m_ref.selection = m_sel ? "sel (0,0)-" + PosText(end) + "; caret " + PosText(caret) : "caret (0,0)";
            name = "select all";
            return;
        }
        CPointU a;
        if (!ShownPoint(a)) {
            name = "no selection";
            return;
        }
        const bool down = m_gen.Chance(50);
        m_pane.view.ClickAt(a, false, false);
        m_pane.view.Key(down ? ov::ID_SHIFT_DOWN : ov::ID_SHIFT_UP);
        name = std::string(down ? "shift+down" : "shift+up") + " from " + PosText(a);
        int64_t y = a.y;
        do
            y += down ? 1 : -1;
        while (y >= 0 && y < int64_t(m_ref.rows.size()) && m_ref.rows[size_t(y)].hidden);
        m_sel = false;
        if (y < 0 || y >= int64_t(m_ref.rows.size())) {
            m_ref.selection = "caret " + PosText(a);
            return;
        }
        // The caret keeps its screen column (tabs to stops of 8), or goes to the line's end.
        const auto columnOf = [](const std::u16string& t, int64_t x) {
            int64_t col = 0;
            for (int64_t i = 0; i < x; ++i)
                col = t[size_t(i)] == u'\t' ? (col / 8 + 1) * 8 : col + 1;
            return col;
        };
        const std::u16string& target = m_ref.rows[size_t(y)].text;
        const int64_t column = columnOf(m_ref.rows[size_t(a.y)].text, a.x);
        int64_t x = 0;
        while (x < int64_t(target.size()) && columnOf(target, x + 1) <= column)
            ++x;
        const CPointU b{x, y};
        m_sel = true;
        m_caretAtStart = !down;
        m_caretElsewhere = false;
        m_from = down ? a : b;
        m_to = down ? b : a;
        m_ref.selection = "sel " + PosText(m_from) + "-" + PosText(m_to) + "; caret " + PosText(b);
    }
    void Edit(std::string& name)
    {
        if (!m_sel) {
            name = "no edit without a selection";
            return;
        }
        const bool lines = m_from.y != m_to.y;
        EEdit edit = EEdit(m_gen.Int(0, int(EEdit::Count) - 1));
        // Under the limit only Replace is asked over a line end here (it refuses and records
        // nothing; the other roads' refusals are in the table of roads).
        if (m_limit && lines)
            edit = EEdit::Replace;
        name = std::string(EditNames[int(edit)]) + " over " + PosText(m_from) + "-" + PosText(m_to) + " of " +
               Describe(Want());
        const std::vector<CRefRow> before = m_ref.rows;
        const std::string selBefore = m_ref.selection;
        CPointU from = m_from, to = m_to;
        // With every line hidden an edit has nothing shown to work on: the deletions refuse
        // (no line is left in the view); left out of the walk.
        if (std::all_of(m_ref.rows.begin(), m_ref.rows.end(), [](const CRefRow& r) { return r.hidden; })) {
            name += " (left out: every line hidden)";
            return;
        }
        // Cut of a selection whose shown text is empty has nothing to copy: nothing happens.
        if (edit == EEdit::Cut && !CutsAnything(from, to)) {
            m_pane.view.Cut(m_cut, m_cutKind);
            name += " (nothing shown to cut)";
            return;
        }
        // Replace where the deletion would leave no shown line: the selection ends on a hidden
        // line, and the pane reads its text to the start of the line after the last shown one
        // (its line break in), which the reference's find text leaves out: left out of the
        // walk, not stated here. (Typing and a paste there keep the last shown line; Delete,
        // Backspace and Cut leave none.)
        if (edit == EEdit::Replace) {
            CRefDoc left = m_ref;
            left.DeleteShown(from, to, false);
            if (std::all_of(left.rows.begin(), left.rows.end(), [](const CRefRow& r) { return r.hidden; })) {
                name += " (left out: no shown line would be left)";
                return;
            }
        }
        std::u16string inserted;
        switch (edit) {
        case EEdit::Delete: m_pane.view.Key(ov::ID_DELETE); break;
        case EEdit::Back: m_pane.view.Key(ov::ID_BACK); break;
        case EEdit::Cut: {
            std::u16string text;
            uint32_t kind = 0;
            m_pane.view.Cut(text, kind);
            break;
        }
        case EEdit::Type: m_pane.view.Type(u'X'); inserted = u"X"; break;
        case EEdit::Paste: m_pane.view.Paste(u"P", 1, false, false, nullptr); inserted = u"P"; break;
        case EEdit::Replace: {
            // The match is the selection's shown text: a selection that starts or ends on a
            // hidden line (Select All) matches from the first shown line's start to the last
            // shown line's end inside it.
            if (!ShownEnds(from, to) || PosEqual(from, to)) {
                name += " (no shown text to find)";
                return;
            }
            // A selection that starts on a hidden line (Select All) keeps its shown part,
            // which is the match.
            std::u16string find = m_ref.ShownText(from, to);
            for (size_t i = find.find(u'\n'); i != std::u16string::npos; i = find.find(u'\n', i + 2))
                find.replace(i, 1, u"\\n");
            m_pane.view.Replace(find.c_str(), u"X", ovFindReplaceEscSeq | ovFindReplaceCase);
            m_find = find;
            inserted = u"X";
            if (m_limit && from.y != to.y)
                return;  // refused: the text, the selection and the history as they were
            if (find == u"X") {
                // A match replaced by its own text changes nothing and records nothing.
                m_ref.selection = "caret " + PosText(to);
                NextMatch();
                m_sel = false;
                return;
            }
            break;
        }
        case EEdit::Count: break;
        }
        m_doc.GetMacroRecorder()->FinishInsert(true);
        m_doc.FinishTypedText(true);
        // Only typing and a paste keep a shown line for their text; Delete, Backspace and Cut
        // take every shown line they were asked to.
        m_ref.DeleteShown(from, to, edit == EEdit::Type || edit == EEdit::Paste);
        // A caret left on a hidden line goes to the next line shown (the last one before),
        // and what is typed or pasted goes in there.
        const CPointU at = RefCaretAfter(from, ShownFlags());
        m_ref.Insert(at, inserted);
        m_ref.selection = "caret " + PosText({at.x + int64_t(inserted.size()), at.y});
        if (edit == EEdit::Replace)
            NextMatch();
        m_sel = false;
        // A command that leaves the text as it was leaves nothing behind, but over a line
        // end where the hidden lines kept every line break (nothing of the shown text went,
        // or it went back as it was) the step stays, giving the selection back.
        if (m_ref.rows == before && from.y == to.y)
            return;
        const bool modifiedBefore = m_ref.modified;
        m_ref.modified = m_ref.modified || m_ref.rows != before;
        // A deletion that took nothing holds the selection only: Redo gives that back too.
        const std::string selAfter = m_ref.rows == before && inserted.empty() ? selBefore : m_ref.selection;
        m_undo.push_back({before, selBefore, m_ref.rows, selAfter, m_from, m_to, modifiedBefore, m_ref.modified,
                          m_caretAtStart, m_caretElsewhere});
        m_redo.clear();
        m_sel = false;
    }
    enum class ELine { Comment, Uncomment, Trim, Upper, Indent, Unindent, DeleteLine, DuplicateLine, Join, Split,
                       Sort, MoveUp, MoveDown, Count };
    /// A command over the selection's lines. The rule: a line the filter hides keeps its
    /// text; the commands that reorder, join or split lines (Join, Split, Sort, Move Line)
    /// refuse while a filter hides lines, and those that add or remove lines (Delete Line,
    /// Duplicate Line) under the filter limit, all with nothing changed; a command that
    /// changes nothing leaves no step.
    void LineCommand(std::string& name)
    {
        static const char* const names[] = {"comment",        "uncomment", "trim",  "upper case", "indent",
                                            "unindent",       "delete line", "duplicate line", "join lines",
                                            "split lines",    "sort lines", "move line up", "move line down"};
        if (!m_sel) {
            name = "no line command without a selection";
            return;
        }
        ELine command = ELine(m_gen.Int(0, int(ELine::Count) - 1));
        // A Select All whose end lies on a hidden line has its caret at neither end: only the
        // case conversion, which keeps the selection, runs over it here.
        if (m_caretElsewhere && command != ELine::Upper) {
            name = "line command over a selection with its caret elsewhere";
            return;
        }
        // Without the limit Delete Line and Duplicate Line are the roads table's.
        if (!m_limit && (command == ELine::DeleteLine || command == ELine::DuplicateLine))
            command = ELine::Trim;
        name = std::string(names[int(command)]) + " over " + PosText(m_from) + "-" + PosText(m_to) + " of " +
               Describe(Want());
        const std::vector<CRefRow> before = m_ref.rows;
        const std::string selBefore = m_ref.selection;
        CPointU from = m_from, to = m_to;
        bool atStart = m_caretAtStart;
        const auto shown = [&](int64_t y) { return !m_ref.rows[size_t(y)].hidden; };
        switch (command) {
        case ELine::Comment:
        case ELine::Uncomment: {
            const bool comment = command == ELine::Comment;
            m_pane.view.Comment(comment);
            // The lines of the range: an end at its line's end (not 0) takes that line whole,
            // an end at column 0 stops before its line.
            const bool endAtLineEnd = to.x == int64_t(m_ref.rows[size_t(to.y)].text.size()) && to.x != 0;
            const int64_t rangeEnd = to.x != 0 ? to.y + 1 : std::max(to.y, from.y + (comment ? 1 : 0));
            int64_t endCol = endAtLineEnd ? 0 : to.x;
            for (int64_t y = from.y; y < rangeEnd; ++y) {
                if (!shown(y))
                    continue;
                std::u16string& t = m_ref.rows[size_t(y)].text;
                if (comment) {
                    t = u"//" + t;
                    if (y == from.y && from.x != 0)
                        from.x += 2;
                    if (y == to.y && endCol != 0)
                        endCol += 2;
                    continue;
                }
                size_t at = 0;
                while (at < t.size() && (t[at] == u' ' || t[at] == u'\t'))
                    ++at;
                if (t.compare(at, 2, u"//") != 0)
                    continue;
                t.erase(at, 2);
                if (y == from.y)
                    from.x = std::max<int64_t>(from.x - 2, 0);
                if (y == to.y)
                    endCol = std::max<int64_t>(endCol - 2, 0);
            }
            to = endAtLineEnd ? CPointU{int64_t(m_ref.rows[size_t(to.y)].text.size()), to.y} : CPointU{endCol, to.y};
            atStart = false;  // the caret goes to the selection's end
            break;
        }
        case ELine::Trim: {
            m_pane.view.TrimTrailingBlanks();
            const CPointU caret = m_caretAtStart ? from : to;
            for (size_t y = 0; y < m_ref.rows.size(); ++y) {
                std::u16string& t = m_ref.rows[y].text;
                const size_t keep = int64_t(y) == caret.y ? std::min(size_t(caret.x), t.size()) : 0;
                if (m_ref.rows[y].hidden)
                    continue;
                size_t end = t.size();
                while (end > keep && (t[end - 1] == u' ' || t[end - 1] == u'\t'))
                    --end;
                t.resize(end);
            }
            from.x = std::min<int64_t>(from.x, int64_t(m_ref.rows[size_t(from.y)].text.size()));
            to.x = std::min<int64_t>(to.x, int64_t(m_ref.rows[size_t(to.y)].text.size()));
            break;
        }
        case ELine::Upper:
            m_pane.view.Convert(1, nullptr, nullptr, 0, nullptr, nullptr);
            atStart = false;
            for (int64_t y = from.y; y <= to.y; ++y) {
                if (!shown(y))
                    continue;
                std::u16string& t = m_ref.rows[size_t(y)].text;
                const size_t a = y == from.y ? size_t(from.x) : 0, b = y == to.y ? size_t(to.x) : t.size();
                for (size_t i = a; i < b; ++i)
                    if (t[i] >= u'a' && t[i] <= u'z')
                        t[i] = char16_t(t[i] - u'a' + u'A');
            }
            break;
        case ELine::Indent:
        case ELine::Unindent: {
            m_pane.view.IndentLines(command == ELine::Unindent);
            const int64_t last = to.x > 0 || to.y == from.y ? to.y : to.y - 1;
            for (int64_t y = from.y; y <= last; ++y) {
                std::u16string& t = m_ref.rows[size_t(y)].text;
                if (!shown(y) || t.empty())
                    continue;
                // Unindent takes the blanks of one tab width (8) from the start: spaces, and a
                // tab that reaches the stop.
                int64_t taken = 0;
                for (int64_t width = 0; command == ELine::Unindent && taken < int64_t(t.size()) && width < 8; ++taken) {
                    if (t[size_t(taken)] == u'\t')
                        width = (width / 8 + 1) * 8;
                    else if (t[size_t(taken)] == u' ')
                        ++width;
                    else
                        break;
                }
                const int64_t grown = command == ELine::Indent ? 1 : -taken;
                if (command == ELine::Indent)
                    t = u"\t" + t;
                else
                    t.erase(0, size_t(taken));
                if (y == from.y && from.x > 0)
                    from.x = std::max<int64_t>(from.x + grown, 0);
                if (y == to.y)
                    to.x = std::max<int64_t>(to.x + grown, 0);
            }
            break;
        }
        case ELine::DeleteLine:
            m_pane.view.DeleteLines(false, nullptr, nullptr);
            // The last line alone loses its text and keeps its place (no line goes, so the
            // limit lets it); any other line would go, which the limit refuses.
            if (from.y == to.y && to.y + 1 == int64_t(m_ref.rows.size())) {
                m_ref.rows.back().text.clear();
                from = to = {0, to.y};
            }
            break;
        case ELine::DuplicateLine: m_pane.view.DuplicateLine(false); break;
        case ELine::Join: m_pane.view.JoinLines(true); break;
        case ELine::Split: m_pane.view.SplitLines(true); break;
        case ELine::Sort: m_pane.view.Sort(0, nullptr, 0); break;
        case ELine::MoveUp: m_pane.view.MoveLines(true); break;
        case ELine::MoveDown: m_pane.view.MoveLines(false); break;
        case ELine::Count: break;
        }
        m_doc.GetMacroRecorder()->FinishInsert(true);
        if (m_ref.rows == before)
            return;  // refused or nothing to do: the text, the selection and the history as they were
        const CPointU caret = atStart ? from : to;
        // A case conversion keeps the selection; its caret goes to the end (a caret at
        // neither end stays).
        if (command != ELine::Upper || !m_caretElsewhere) {
            const std::string caretText = "caret " + PosText(caret);
            m_ref.selection = PosEqual(from, to) ? caretText : "sel " + PosText(from) + "-" + PosText(to) + "; " + caretText;
        }
        const bool modifiedBefore = m_ref.modified;
        m_ref.modified = true;
        m_undo.push_back({before, selBefore, m_ref.rows, m_ref.selection, m_from, m_to, modifiedBefore, true,
                          m_caretAtStart, m_caretElsewhere});
        m_redo.clear();
        m_from = from;
        m_to = to;
        m_caretAtStart = atStart;
        m_caretElsewhere = m_caretElsewhere && command == ELine::Upper;
        m_sel = !PosEqual(from, to);
    }
    /// Replace selects the next match after the one it replaced, when there is one: the
    /// pane's selection is taken when its shown text is the find text.
    void NextMatch()
    {
        const CViewData& d = m_pane.data();
        if (!d.m_bSel)
            return;
        CPointU top, bottom;
        m_pane.view.GetLogicalSelTopBottom(top, bottom, true);
        std::u16string shown = m_ref.ShownText(top, bottom);
        for (size_t i = shown.find(u'\n'); i != std::u16string::npos; i = shown.find(u'\n', i + 2))
            shown.replace(i, 1, u"\\n");
        if (shown == m_find && !PosLess(top, CPointU{m_from.x + 1, m_from.y}))
            m_ref.selection = ShownSelection(m_pane);
    }
    void UndoRedo(bool redo, std::string& name)
    {
        name = redo ? "redo" : "undo";
        m_pane.view.UndoRedo(redo);
        m_sel = false;
        std::vector<CStep>& from = redo ? m_redo : m_undo;
        std::vector<CStep>& to = redo ? m_undo : m_redo;
        if (from.empty())
            return;
        const CStep step = from.back();
        from.pop_back();
        to.push_back(step);
        m_ref.rows = redo ? step.after : step.before;
        if (m_filterOff)
            for (CRefRow& r : m_ref.rows)
                r.hidden = false;
        m_ref.selection = redo ? step.selAfter : step.selBefore;
        m_ref.modified = redo ? step.modifiedAfter : step.modifiedBefore;
        if (!redo && m_ref.selection.rfind("sel ", 0) == 0) {
            // Undo gives the selection back: the next edit may go over it.
            m_sel = true;
            m_from = step.from;
            m_to = step.to;
            m_caretAtStart = step.caretAtStart;
            m_caretElsewhere = step.caretElsewhere;
        }
    }
    CSeenState Want() const
    {
        CSeenState s;
        s.rows = m_ref.rows;
        s.selection = m_ref.selection;
        s.modified = m_ref.modified;
        s.canUndo = !m_undo.empty();
        s.canRedo = !m_redo.empty();
        return s;
    }

    struct CStep {
        std::vector<CRefRow> before;
        std::string selBefore;
        std::vector<CRefRow> after;
        std::string selAfter;
        CPointU from{}, to{};
        bool modifiedBefore = false, modifiedAfter = false;
        bool caretAtStart = false, caretElsewhere = false;
    };
    CSeededGen m_gen;
    CPaneSettingsGuard m_settings;
    CPaneDoc m_doc;
    CTestPaneView m_pane{m_doc};
    CRefDoc m_ref;
    std::u16string m_cut;
    uint32_t m_cutKind = 0;
    bool m_limit = true, m_sel = false, m_filterOff = false;
    /// The caret of the selection stands at its start (Shift+Up, Select All), not its end.
    bool m_caretAtStart = false;
    /// The caret stands at neither end (a Select All whose end lies on a hidden line).
    bool m_caretElsewhere = false;
    CPointU m_from{}, m_to{};
    std::u16string m_find;
    std::vector<CStep> m_undo, m_redo;
};

TEST(FilterEditModel, SeededEditsOverHiddenLinesAgainstAReference)
{
    const int seeds = SeedCount();
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CWalk walk(uint32_t(seed) * 7919u);
        std::string report;
        ASSERT_TRUE(walk.Agree(report)) << "after the filter: " << report;
        ASSERT_TRUE(RunModelSteps(40, report, [&](std::string& name, std::string& why) { return walk.Step(name, why); }))
            << report;
        ASSERT_TRUE(walk.FilterOff(report)) << "the filter removed: " << report;
        ASSERT_TRUE(walk.UndoAndRedoEverything(report)) << report;
    }
}

}  // namespace

namespace {

// Found by the walk above (seed 1599, no line hidden): typing a text over the same text
// inside a typing run, then a deletion, its Undo and its Redo: the text after the Redo is not
// the opened one, so the document must say it changed (closing would not ask to save): an
// untitled document opened with text and emptied by a Redo read unmodified.
TEST(FilterEditModel, RedoAfterTypingTheSameTextOverItLeavesTheDocumentModified)
{
    CPaneSettingsGuard settings;
    CPaneDoc doc;
    doc.Load({u"aX"});
    CTestPaneView pane(doc);
    ASSERT_FALSE(doc.m_bModified);
    SelectStreamAlone(pane, {1, 0}, {2, 0});
    pane.view.Type(u'Y');
    ASSERT_EQ(doc.Line(0), u"aY");
    SelectStreamAlone(pane, {1, 0}, {2, 0});
    pane.view.Type(u'Y');
    ASSERT_EQ(doc.Line(0), u"aY");
    SelectStreamAlone(pane, {0, 0}, {2, 0});
    pane.view.Key(ov::ID_DELETE);
    ASSERT_EQ(doc.Line(0), u"");
    EXPECT_TRUE(doc.m_bModified);
    ASSERT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(doc.Line(0), u"aY");
    EXPECT_TRUE(doc.m_bModified);
    ASSERT_EQ(pane.view.UndoRedo(true), 1);
    EXPECT_EQ(doc.Line(0), u"");
    EXPECT_TRUE(doc.m_bModified) << "the text is not the opened one";
}

}  // namespace
