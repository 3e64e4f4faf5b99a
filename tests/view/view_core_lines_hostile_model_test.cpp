// A seeded model check of the pane's line commands over hostile content: tabs to spaces
// and spaces to tabs (the whole document, a selection, a box and several selections),
// commenting and uncommenting with a line comment (the caret line, a selection of whole
// lines or parts of lines), indenting and unindenting the selected lines by Tab and
// Shift+Tab, and removing trailing blanks, on lines holding tabs at every column, surrogate
// pairs, lone surrogates, combining marks and selectors, wide characters, U+0000, U+00A0,
// U+3000, CR LF, lone CR and LF line ends, empty lines and long lines, with a last line
// without an end; some runs hide lines under a filter (every command leaves a hidden line's
// text as it was), some narrow the document to a part.
// A plainly written reference (the tab stops measured by a table of cell widths, the rules
// of each command written out) gives what the user must see after every command: the lines
// and their ends, the caret and the selection, the modified flag and the steps Undo and
// Redo offer; a command that changes nothing leaves no step and no flag. After every
// command Undo gives back exactly what was seen before it and Redo what was seen after it.
// Lines in memory, on the temporary line file, read in place from UTF-16 LE and UTF-8
// files and from a file of code page 1252.

#include "core/document/layout/column_measure.h"
#include "core/document/str_line.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/text/hostile_text.h"
#include "tests/support/text/units_text.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::test::AllStores;
using ov::test::CheckUndoableStep;
using ov::test::EStore;
using ov::test::EndAsRead;
using ov::test::FileText;
using ov::test::FillStore;
using ov::test::HideLines;
using ov::test::IsHighHalf;
using ov::test::IsLowHalf;
using ov::test::LinesSeenOf;
using ov::test::LinesShown;
using ov::test::OpenedAsWritten;
using ov::test::RandomColumn;
using ov::test::RunSteps;
using ov::test::ShapeRun;
using ov::test::Storable;
using ov::test::StoreName;

// ---- the reference ----------------------------------------------------------------------

constexpr int TabWidth = 4;
const std::u16string LineComment = u"//";

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == 0x3000;
}

/// Units that join the character before them and take no cell (the ones the pieces hold).
bool IsMark(char16_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || c == 0x0483 || c == 0x20D0 || c == 0x0E31;
}

/// True when a character begins at x (or x is the end): not inside a pair, not before a
/// mark or selector that belongs to the character before it.
bool StartsCharacter(const std::u16string& text, size_t x)
{
    if (x == 0 || x >= text.size())
        return true;
    if (IsHighHalf(text[x - 1]) && IsLowHalf(text[x]))
        return false;
    if (IsMark(text[x]))
        return false;
    return !(text[x] == 0xDB40 && x + 1 < text.size() && text[x + 1] == 0xDD00);
}

/// Cells of the character at text[i] (a pair counted at its first unit, n its units; a
/// mark or selector after it is counted with it): the table of the pieces below.
int Cells(const std::u16string& text, size_t i, size_t& n)
{
    const char16_t c = text[i];
    n = 1;
    int cells = 1;
    if (IsHighHalf(c) && i + 1 < text.size() && IsLowHalf(text[i + 1])) {
        n = 2;
        cells = c == 0xDB40 ? 0 : 2;  // U+E0100 a selector; U+1F600, U+20000 wide
    } else if (c == 0x3042 || c == 0x3000) {
        cells = 2;
    }
    while (i + n < text.size()) {
        const char16_t m = text[i + n];
        if (IsMark(m))
            ++n;
        else if (m == 0xDB40 && i + n + 1 < text.size() && text[i + n + 1] == 0xDD00)
            n += 2;
        else
            break;
    }
    return cells;
}

/// The screen column of unit x of a line.
int ColumnOf(const std::u16string& text, size_t x)
{
    int col = 0;
    for (size_t i = 0; i < x && i < text.size();) {
        if (text[i] == u'\t') {
            col = (col / TabWidth + 1) * TabWidth;
            ++i;
            continue;
        }
        size_t n = 1;
        col += Cells(text, i, n);
        i += n;
    }
    return col;
}

std::u16string Untabified(const std::u16string& text)
{
    std::u16string out;
    int col = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == u'\t') {
            const int next = (col / TabWidth + 1) * TabWidth;
            out.append(size_t(next - col), u' ');
            col = next;
            ++i;
            continue;
        }
        size_t n = 1;
        col += Cells(text, i, n);
        out.append(text, i, n);
        i += n;
    }
    return out;
}

std::u16string Tabified(const std::u16string& text)
{
    int col = 0;
    size_t run = 0;
    for (; run < text.size() && (text[run] == u' ' || text[run] == u'\t'); ++run)
        col = text[run] == u' ' ? col + 1 : (col / TabWidth + 1) * TabWidth;
    if (col < TabWidth)
        return text;
    return std::u16string(size_t(col / TabWidth), u'\t') + std::u16string(size_t(col % TabWidth), u' ') +
           text.substr(run);
}

std::u16string Unindented(const std::u16string& text)
{
    int col = 0;
    size_t p = 0;
    while (p < text.size() && col < TabWidth) {
        if (text[p] == u'\t')
            col = (col / TabWidth + 1) * TabWidth;
        else if (text[p] == 0x3000)
            col += 2;
        else if (text[p] == u' ')
            col += 1;
        else
            break;
        ++p;
    }
    return text.substr(p);
}

std::u16string TrimmedRight(const std::u16string& text, size_t keepFrom)
{
    size_t kept = text.size();
    while (kept > keepFrom && IsBlank(text[kept - 1]))
        --kept;
    return text.substr(0, kept);
}

using CLine = ov::test::CRefLine;

const std::u16string Pieces[] = {
    u"a", u"b", u"x", u" ", u"  ", u"\t", u"\t\t", u"\u3000", u"\u3042", u"e\u0301", u"a\u0483", u"a\u20D0",
    u"\u0E01\u0E31", u"a\U000E0100", u"\U0001F600", u"\U00020000", u"\u00A0", std::u16string(1, u'\0'),
    std::u16string(1, char16_t(0xD800)), u"q" + std::u16string(1, char16_t(0xDC00)), u"//", u" // ", u"/"};

class CGen : public ov::test::CSeededGen {
public:
    explicit CGen(uint32_t seed) : CSeededGen(seed, Pieces) {}
};

std::vector<CLine> MakeLines(CGen& gen)
{
    std::vector<CLine> lines;
    for (int i = gen.Int(1, 9); i > 0; --i) {
        std::u16string s;
        const int len = gen.Chance(5) ? gen.Int(1500, 3000) : gen.Chance(15) ? 0 : gen.Int(1, 16);
        // Now and then a line of tabs at every column, or of blanks only.
        if (gen.Chance(8)) {
            for (int k = 0; k < len; ++k)
                s += k % 2 ? u'\t' : char16_t(u'a' + k % 3);
        } else if (gen.Chance(6)) {
            s = std::u16string(size_t(gen.Int(1, 9)), u' ') + u"\t\u3000 ";
        } else {
            while (int(s.size()) < len)
                s += gen.Piece();
        }
        static const uint8_t Ends[] = {LineEndCrLf, LineEndCr, LineEndLf};
        lines.push_back({s, Ends[gen.Int(0, 2)]});
    }
    EndAsRead(lines, gen);
    return lines;
}

// ---- what the user sees -----------------------------------------------------------------

using CSeen = ov::test::CLinesSeen;

// ---- the run ----------------------------------------------------------------------------

enum class ECommand {
    UntabifyAll,
    TabifyAll,
    UntabifySel,
    TabifySel,
    UntabifyBox,
    TabifyMulti,
    Comment,
    Uncomment,
    Indent,
    Unindent,
    TrimRight,
    Count
};
const char* CommandName(ECommand c)
{
    static const char* const Names[] = {
        "tabs to spaces (document)",    "spaces to tabs (document)", "tabs to spaces (selection)",
        "spaces to tabs (selection)",   "tabs to spaces (box)",      "spaces to tabs (selections)",
        "comment",                      "uncomment",                 "Tab over lines",
        "Shift+Tab over lines",         "remove trailing blanks"};
    return Names[int(c)];
}

class CRun {
public:
    CRun(uint32_t seed, EStore store, int shape) : m_gen(seed), m_store(store), m_shape(shape) {}
    std::string Go();
    std::map<int, int> m_changedBy;  // commands that changed the text, by command

private:
    std::string Step();
    CSeen Seen();
    int64_t Lines() const { return int64_t(m_ref.size()); }
    std::u16string& Text(int64_t y) { return m_ref[size_t(y)].text; }
    bool Hidden(int64_t y) const { return m_filter && m_ref[size_t(y)].hidden; }
    int64_t Top() const { return m_narrowTop; }
    int64_t Bottom() const { return m_narrowBottom; }
    CPointU RandomPos(int64_t lo, int64_t hi);

    CGen m_gen;
    EStore m_store;
    int m_shape;  // 0 plain, 1 lines hidden by a filter, 2 narrowed to a part
    bool m_filter = false;
    int64_t m_narrowTop = 0, m_narrowBottom = 0;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
    std::vector<CLine> m_ref;
    std::string m_trace;
};

CSeen CRun::Seen()
{
    return LinesSeenOf(*m_doc, *m_pane);
}

CPointU CRun::RandomPos(int64_t lo, int64_t hi)
{
    const int64_t y = m_gen.Int(int(lo), int(hi));
    return {RandomColumn(m_gen, Text(y)), y};
}

std::string CRun::Go()
{
    std::vector<CLine> lines = MakeLines(m_gen);
    for (CLine& line : lines)
        line.text = Storable(m_store, line.text);
    m_doc = std::make_unique<CPaneDoc>();
    CConfigCore& config = m_doc->Config();
    config.m_CustomizeInfo.m_nTabSpace = TabWidth;
    std::fill(std::begin(config.m_CustomizeInfo.m_szNewLineComment1), std::end(config.m_CustomizeInfo.m_szNewLineComment1), u'\0');
    std::copy(LineComment.begin(), LineComment.end(), config.m_CustomizeInfo.m_szNewLineComment1);
    std::fill(std::begin(config.m_CustomizeInfo.m_szMultiCommentBegin), std::end(config.m_CustomizeInfo.m_szMultiCommentBegin), u'\0');
    std::fill(std::begin(config.m_CustomizeInfo.m_szMultiCommentEnd), std::end(config.m_CustomizeInfo.m_szMultiCommentEnd), u'\0');
    CHiliteSlot& slot = config.m_aSlots[0];
    std::fill(std::begin(slot.m_szLowerComment1), std::end(slot.m_szLowerComment1), u'\0');
    std::copy(LineComment.begin(), LineComment.end(), slot.m_szLowerComment1);
    if (!FillStore(*m_doc, m_store, FileText(lines), m_file))
        return "could not fill the document";
    m_pane = std::make_unique<CTestPaneView>(*m_doc);
    m_ref = lines;
    if (const std::string failed = OpenedAsWritten(Seen(), lines); !failed.empty())
        return failed;
    m_filter = m_shape == 1;
    ShapeRun(*m_doc, m_shape, m_ref, m_gen, m_narrowTop, m_narrowBottom);
    return RunSteps(10, [&] { return Step(); }, m_trace);
}

std::string CRun::Step()
{
    CPaneDoc& doc = *m_doc;
    CTestPaneView& pane = *m_pane;
    CViewData& d = pane.data();
    const ECommand command = ECommand(m_gen.Int(0, int(ECommand::Count) - 1));
    m_trace = CommandName(command);
    // A fresh caret and selection in the part the user may edit; the command is a step of
    // its own.
    doc.GetEditState().m_bNewUndoGroup = true;
    pane.view.EditDeselect();
    if (d.m_pSelArray) {
        delete d.m_pSelArray;
        d.m_pSelArray = nullptr;
    }
    d.m_bBox = 0;
    d.m_bSel = 0;
    const int64_t lo = Top(), hi = Bottom() - 1;
    // A line the filter hides takes no caret.
    const auto shownPos = [&](CPointU p) {
        if (!Hidden(p.y))
            return p;
        for (int64_t y = lo; y <= hi; ++y)
            if (!Hidden(y))
                return CPointU{0, y};
        return CPointU{-1, -1};
    };
    CPointU a = shownPos(RandomPos(lo, hi));
    CPointU b = shownPos(RandomPos(lo, hi));
    if (a.y < 0)
        return "";  // every line hidden
    if (b.y < a.y || (b.y == a.y && b.x < a.x))
        std::swap(a, b);
    const bool wholeLines = command == ECommand::Indent || command == ECommand::Unindent ||
                            (command == ECommand::Comment || command == ECommand::Uncomment ? m_gen.Chance(50) : false);
    if (wholeLines) {
        a.x = 0;
        b.x = 0;
        if (b.y == a.y && b.y < hi)
            ++b.y;
        b = shownPos(b);
        if (b.y <= a.y)
            return "";
    }
    bool withSel = true;
    bool multiTrim = false;
    switch (command) {
    case ECommand::UntabifyAll:
    case ECommand::TabifyAll:
        withSel = false;
        break;
    case ECommand::TrimRight:
        // The caret alone, a selection, or several selections.
        withSel = m_gen.Chance(60);
        multiTrim = withSel && m_gen.Chance(50);
        break;
    case ECommand::Comment:
    case ECommand::Uncomment:
        withSel = wholeLines || m_gen.Chance(50);
        break;
    default:
        break;
    }
    if (command == ECommand::TabifyMulti || multiTrim) {
        g_HostSettings.m_bEnableMultiSel = true;
        // The bottom selection first, as the pane keeps them; two equal carets are one.
        d.m_pSelArray = new std::vector<CSel>{MakeSel(b, b, b)};
        if (b.y > a.y)
            (*d.m_pSelArray)[0] = MakeSel({0, b.y}, b, b);
        if (!PosEqual(a, b))
            d.m_pSelArray->push_back(MakeSel(a, a, a));
        d.m_bSel = 1;
        d.m_ptSelStart = a;
        d.m_ptSelEnd = b;
        pane.view.SetLogicalCaretData(b, false);
    } else if (withSel) {
        d.m_ptSelStart = a;
        d.m_ptSelEnd = b;
        d.m_bSel = 1;
        d.m_bBox = command == ECommand::UntabifyBox ? 1 : 0;
        pane.view.SetLogicalCaretData(b, false);
    } else {
        pane.view.SetLogicalCaretData(a, false);
    }
    m_trace += " " + PosText(a) + "-" + PosText(b) + (withSel ? "" : " (caret only)");
    const CSeen before = Seen();
    const std::vector<CLine> old = m_ref;
    std::string wantSel;  // the caret and selection the reference gives, when it gives one

    // The reference.
    const CPointU caret = withSel ? b : a;
    switch (command) {
    case ECommand::UntabifyBox:
        // A box is not converted: the pane refuses the command over one.
        wantSel = before.sel;
        break;
    case ECommand::UntabifyAll:
    case ECommand::TabifyAll:
    case ECommand::UntabifySel:
    case ECommand::TabifySel:
    case ECommand::TabifyMulti: {
        const bool toTabs = command == ECommand::TabifyAll || command == ECommand::TabifySel ||
                            command == ECommand::TabifyMulti;
        const bool all = command == ECommand::UntabifyAll || command == ECommand::TabifyAll;
        // The whole document: a narrowed one converts its lines outside the part too.
        const int64_t first = all ? 0 : a.y;
        const int64_t end = all ? Lines() : b.x > 0 ? b.y + 1 : b.y;
        for (int64_t y = first; y < end; ++y)
            if (!Hidden(y))
                Text(y) = toTabs ? Tabified(Text(y)) : Untabified(Text(y));
        bool changed = false;
        for (int64_t y = 0; y < Lines(); ++y)
            changed |= m_ref[size_t(y)].text != old[size_t(y)].text;
        if (!changed)
            break;
        // The caret (for a selection both ends) keeps its screen column where a unit
        // boundary of the new text stands there.
        const auto kept = [&](CPointU p) -> int64_t {
            const int col = ColumnOf(old[size_t(p.y)].text, size_t(p.x));
            const std::u16string& now = Text(p.y);
            for (size_t i = 0; i <= now.size(); ++i) {
                if (ColumnOf(now, i) == col && StartsCharacter(now, i))
                    return int64_t(i);
            }
            return -1;
        };
        const int64_t x = kept(caret);
        const int64_t ax = all ? 0 : kept(a);
        if (x < 0 || ax < 0)
            break;
        if (all)
            wantSel = "caret " + PosText({x, caret.y});
        else
            wantSel = (PosEqual({ax, a.y}, {x, caret.y}) ? std::string()
                                                         : "sel " + PosText({ax, a.y}) + "-" + PosText({x, caret.y}) + "; ") +
                      "caret " + PosText({x, caret.y});
        break;
    }
    case ECommand::Comment:
    case ECommand::Uncomment: {
        const bool comment = command == ECommand::Comment;
        const int64_t n = int64_t(LineComment.size());
        // The range: from a to b; an end at its line's end (not 0) takes that line whole.
        CPointU start = withSel ? a : CPointU{0, caret.y};
        CPointU end = withSel ? b : CPointU{int64_t(Text(caret.y).size()), caret.y};
        if (!comment && PosEqual(start, end)) {
            wantSel = before.sel;
            break;
        }
        const bool endAtLineEnd = (end.x == int64_t(Text(end.y).size()) && end.x != 0) || end.y >= Bottom();
        int64_t rangeEnd = endAtLineEnd ? end.y + 1 : end.y;
        int64_t endCol = endAtLineEnd ? 0 : end.x;
        if (endCol != 0)
            rangeEnd = end.y + 1;
        if (rangeEnd <= start.y && comment)
            rangeEnd = start.y + 1;
        int64_t shift = withSel ? 0 : caret.x;
        bool changed = false;
        for (int64_t y = start.y; y < rangeEnd; ++y) {
            // A line the filter hides keeps its text.
            if (Hidden(y))
                continue;
            std::u16string& t = Text(y);
            if (comment) {
                t = LineComment + t;
                if (y == start.y && start.x != 0)
                    start.x += n;
                shift += n;
                if (y == end.y && endCol != 0)
                    endCol += n;
                changed = true;
                continue;
            }
            size_t at = 0;
            while (at < t.size() && (t[at] == u' ' || t[at] == u'\t'))
                ++at;
            if (t.compare(at, size_t(n), LineComment) != 0)
                continue;
            t.erase(at, size_t(n));
            if (y == start.y)
                start.x = std::max<int64_t>(start.x - n, 0);
            shift = std::max<int64_t>(shift - n, 0);
            if (y == end.y)
                endCol = std::max<int64_t>(endCol - n, 0);
            changed = true;
        }
        if (!changed) {
            wantSel = before.sel;
            break;
        }
        const CPointU newEnd = endAtLineEnd ? CPointU{int64_t(Text(end.y).size()), end.y} : CPointU{endCol, end.y};
        if (withSel)
            wantSel = (PosEqual(start, newEnd) ? std::string() : "sel " + PosText(start) + "-" + PosText(newEnd) + "; ") +
                      "caret " + PosText(newEnd);
        else
            wantSel = "caret " + PosText({shift, caret.y});
        break;
    }
    case ECommand::Indent:
    case ECommand::Unindent:
        for (int64_t y = a.y; y < b.y; ++y) {
            if (Hidden(y) || Text(y).empty())
                continue;
            Text(y) = command == ECommand::Indent ? u"\t" + Text(y) : Unindented(Text(y));
        }
        break;
    case ECommand::TrimRight: {
        for (int64_t y = Top(); y < Bottom(); ++y)
            if (!Hidden(y))
                Text(y) = TrimmedRight(Text(y), y == caret.y ? std::min<size_t>(size_t(caret.x), Text(y).size()) : 0);
        // Every selection end stays inside its line.
        const auto inside = [&](CPointU p) {
            p.x = std::min<int64_t>(p.x, int64_t(Text(p.y).size()));
            return PosText(p);
        };
        if (d.m_pSelArray) {
            wantSel = "multi";
            for (const CSel& e : *d.m_pSelArray)
                wantSel += " " + inside({e.m_nStartPos, e.m_nStartLine}) + "-" + inside({e.m_nEndPos, e.m_nEndLine});
            wantSel += "; caret " + inside(caret);
        } else if (withSel && !PosEqual(a, b)) {
            wantSel = "sel " + inside(a) + "-" + inside(b) + "; caret " + inside(caret);
        } else {
            wantSel = before.sel;
        }
        break;
    }
    default:
        break;
    }

    // The command, by the pane's roads.
    switch (command) {
    case ECommand::UntabifyAll:
        pane.view.Tabify(false, true);
        break;
    case ECommand::TabifyAll:
        pane.view.Tabify(true, true);
        break;
    case ECommand::UntabifySel:
    case ECommand::UntabifyBox:
        pane.view.Tabify(false, false);
        break;
    case ECommand::TabifySel:
    case ECommand::TabifyMulti:
        pane.view.Tabify(true, false);
        break;
    case ECommand::Comment:
        pane.view.Comment(true);
        break;
    case ECommand::Uncomment:
        pane.view.Comment(false);
        break;
    case ECommand::Indent:
        pane.view.Tab(false);
        break;
    case ECommand::Unindent:
        pane.view.Tab(true);
        break;
    case ECommand::TrimRight:
        pane.view.TrimTrailingBlanks();
        break;
    default:
        break;
    }

    const CSeen after = Seen();
    bool changed = false;
    for (size_t y = 0; y < m_ref.size(); ++y)
        changed |= m_ref[y].text != old[y].text;
    CSeen want = after;
    want.lines = m_ref;
    if (!wantSel.empty())
        want.sel = wantSel;
    // A step that changed lines outside a narrowed part is undone once the document is
    // widened (while narrowed, Undo does not reach the lines outside the part).
    struct CWiden {
        CPaneDoc* doc;
        int64_t top, bottom;
        ~CWiden()
        {
            doc->m_nRestrictTop = top;
            doc->m_nRestrictBottom = bottom;
        }
    };
    std::optional<CWiden> widened;
    return CheckUndoableStep(
        pane.view, before, after, want, changed, [&] { return Seen(); },
        [&] {
            ++m_changedBy[int(command)];
            bool outside = false;
            for (int64_t y = 0; y < Lines(); ++y)
                outside |= (y < Top() || y >= Bottom()) && m_ref[size_t(y)].text != old[size_t(y)].text;
            if (outside) {
                widened.emplace(CWiden{m_doc.get(), m_doc->m_nRestrictTop, m_doc->m_nRestrictBottom});
                m_doc->m_nRestrictTop = 0;
                m_doc->m_nRestrictBottom = -1;
            }
        });
}

// The widths of the reference's table are the ones the editor shows.
TEST(ViewCoreLinesHostileReference, TheReferenceCellsAreTheEditorsCells)
{
    CPaneDoc doc;
    doc.Config().m_CustomizeInfo.m_nTabSpace = TabWidth;
    doc.Load({u"x"});
    for (const std::u16string& piece : Pieces) {
        for (const std::u16string& text : {piece, u"a" + piece + u"\tb" + piece + u"\t"}) {
            for (size_t x = 0; x <= text.size(); ++x) {
                if (x > 0 && x < text.size() && IsHighHalf(text[x - 1]) && IsLowHalf(text[x]))
                    continue;
                EXPECT_EQ(GetTextWidth<true>(&doc, text.data(), int32_t(text.size()), int32_t(x), -1),
                          ColumnOf(text, x))
                    << PrintableUnits(text) << " at " << x;
            }
        }
    }
}

class ViewCoreLinesHostileModel : public ::testing::TestWithParam<EStore> {};

TEST_P(ViewCoreLinesHostileModel, EveryLineCommandEqualsThePlainReferenceAndUndoAndRedoGiveBackWhatWasSeen)
{
    CPaneSettingsGuard settings;
    std::map<int, int> changedBy;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        for (int shape = 0; shape < 3; ++shape) {
            SCOPED_TRACE(std::string(StoreName(GetParam())) + ", seed " + std::to_string(seed) + ", shape " +
                         std::to_string(shape));
            CRun run(seed * 7919u + uint32_t(shape), GetParam(), shape);
            const std::string failed = run.Go();
            ASSERT_TRUE(failed.empty()) << failed;
            for (const auto& [c, n] : run.m_changedBy)
                changedBy[c] += n;
        }
    }
    // Every command but the refused one changed the text somewhere.
    for (int c = 0; c < int(ECommand::Count); ++c) {
        if (ECommand(c) != ECommand::UntabifyBox) {
            EXPECT_GT(changedBy[c], 0) << CommandName(ECommand(c));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, ViewCoreLinesHostileModel, ::testing::ValuesIn(AllStores),
                         [](const auto& info) { return ov::test::StoreTestName(info.param); });

}  // namespace

