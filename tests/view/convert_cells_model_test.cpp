// A seeded model check of the conversions a user makes over separated values, in memory, in
// the temporary line file and read in place: conversions between separators (the pane's
// selection told by cells before and put back over the converted text, as the document
// window does when it makes its panes again) and text conversions of selected cells, whole
// columns, a rectangle of cell mode and a multi-selection of cells, each followed by Undo and
// Redo. After every step the text, the caret, the selection, the selected columns, the
// anchor and the active cell, cell mode, the modified flag and what Undo and Redo offer are
// compared with a reference that keeps the table as cells.

#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_files.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t Lower = 0, Upper = 1, FullWidth = 2;

/// The separators the model converts between.
const char16_t* const Separators[] = {u",", u"\t", u"||"};

std::string Ascii(const std::u16string& s)
{
    std::string out;
    for (const char16_t c : s)
        out += c == u'\t'                ? std::string("\\t")
               : c >= 0x20 && c < 0x7F ? std::string(1, char(c))
                                       : "\\u" + std::to_string(unsigned(c));
    return out;
}

std::string Point(CPointU p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

/// What the user sees of a pane and its document.
struct CSeen {
    std::vector<std::u16string> lines;
    bool cellMode = false, sel = false, box = false, modified = false, undo = false, redo = false;
    bool keepColumnTyping = false;
    CPointU caret, start, end, anchor, cell;
    int32_t colFirst = -1, colLast = -1;
    std::vector<CSel> sels;
    bool multi = false;
    std::string Text() const
    {
        std::string out;
        for (const std::u16string& l : lines)
            out += "[" + Ascii(l) + "]";
        out += " cell mode " + std::to_string(cellMode) + " caret " + Point(caret);
        if (cellMode)
            out += " cells " + Point(anchor) + "-" + Point(cell);
        else
            out += " sel " + std::to_string(sel) + " box " + std::to_string(box) +
                   (sel && !multi ? " " + Point(start) + "-" + Point(end) : std::string());
        out += " columns " + std::to_string(std::min(colFirst, colLast)) + ".." +
               std::to_string(std::max(colFirst, colLast));
        if (multi)
            out += " array " + Describe(sels);
        out += std::string(" keep column ") + (keepColumnTyping ? "1" : "0");
        out += std::string(" modified ") + (modified ? "1" : "0") + " undo " + (undo ? "1" : "0") + " redo " +
               (redo ? "1" : "0");
        return out;
    }
};

class CCellsModel {
public:
    CCellsModel(uint64_t seed, const CTextStorage& storage) : m_rng(seed), m_storage(storage) {}
    bool Run(int steps, std::string& report);
    int m_nSteps = 0;

private:
    int64_t Rand(int64_t n) { return n <= 0 ? 0 : int64_t(m_rng() % uint64_t(n)); }
    std::u16string Line(size_t y) const;
    std::vector<std::u16string> Lines() const;
    /// The start of cell c of line y in the reference's text.
    int64_t CellStart(size_t y, size_t c) const;
    CSeen Seen() const;
    /// What the reference says is shown, from the shape's cells.
    void SelectShape(std::ostringstream& step);
    bool Step(std::string& report);
    bool Fail(const std::string& why, std::string& report);
    bool Same(const CSeen& want, const char* when, std::string& report);

    std::mt19937_64 m_rng;
    CTextStorage m_storage;
    CTestModes m_modes;
    std::vector<uint8_t> m_modeOf;  // the mode number of each separator
    size_t m_sep = 0;               // the separator the text has now
    std::vector<std::vector<std::u16string>> m_cells;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
    std::vector<std::string> m_log;
    /// The selected shape in cells: kind 0 a caret, 1 cell mode's rectangle, 2 whole
    /// columns, 3 a multi-selection of cells (text).
    int m_shape = 0;
    size_t m_c1 = 0, m_c2 = 0, m_y1 = 0, m_y2 = 0;
    std::vector<std::pair<size_t, size_t>> m_multi;  // (line, cell), bottom-most first
    bool m_carets = false;                          // the multi-selection is of carets
};

std::u16string CCellsModel::Line(size_t y) const
{
    std::u16string line;
    for (size_t c = 0; c < m_cells[y].size(); ++c)
        line += (c ? Separators[m_sep] : u"") + m_cells[y][c];
    return line;
}

std::vector<std::u16string> CCellsModel::Lines() const
{
    std::vector<std::u16string> lines;
    for (size_t y = 0; y < m_cells.size(); ++y)
        lines.push_back(Line(y));
    return lines;
}

int64_t CCellsModel::CellStart(size_t y, size_t c) const
{
    int64_t x = 0;
    for (size_t k = 0; k < c && k < m_cells[y].size(); ++k)
        x += int64_t(m_cells[y][k].size()) + int64_t(std::char_traits<char16_t>::length(Separators[m_sep]));
    return x;
}

/// What the pane shows (defined below, shared with the shapes' own panes).
CSeen SeenOf(CPaneDoc& doc, const ov::CBasicView& view);

CSeen CCellsModel::Seen() const { return SeenOf(*m_doc, m_pane->view); }

bool CCellsModel::Fail(const std::string& why, std::string& report)
{
    std::ostringstream out;
    out << m_storage.name << ": " << why << "\nsteps:\n";
    for (const std::string& s : m_log)
        out << "  " << s << "\n";
    report = out.str();
    return false;
}

bool CCellsModel::Same(const CSeen& want, const char* when, std::string& report)
{
    const CSeen now = Seen();
    if (now.Text() == want.Text())
        return true;
    return Fail(std::string(when) + ":\n  seen " + now.Text() + "\n  want " + want.Text(), report);
}

void CCellsModel::SelectShape(std::ostringstream& step)
{
    ov::CBasicView& view = m_pane->view;
    CViewData& d = view.m_ViewData;
    const size_t columns = m_cells[0].size(), rows = m_cells.size();
    view.Deselect();
    d.m_nSelColFirst = d.m_nSelColLast = -1;
    m_shape = int(Rand(4));
    m_c1 = size_t(Rand(int64_t(columns)));
    m_c2 = size_t(Rand(int64_t(columns)));
    m_y1 = size_t(Rand(int64_t(rows)));
    m_y2 = size_t(Rand(int64_t(rows)));
    const bool cellMode = m_shape == 1 || (m_shape == 2 && Rand(2));
    view.SetCellMode(cellMode);
    // Typing that keeps to the column, now and then: the records hold it too.
    d.m_bKeepColumnTyping = uint8_t(Rand(3) == 0);
    switch (m_shape) {
    case 0: {
        const CPointU at{CellStart(m_y1, m_c1), int64_t(m_y1)};
        view.ClickAt(at, false, false);
        step << " caret " << Point(at);
        break;
    }
    case 1:
        view.ClickCell(CPointU{CellStart(m_y1, m_c1), int64_t(m_y1)}, false);
        view.ClickCell(CPointU{CellStart(m_y2, m_c2), int64_t(m_y2)}, true);
        step << " cells (" << m_c1 << "," << m_y1 << ")-(" << m_c2 << "," << m_y2 << ")";
        break;
    case 2:
        view.SelectColumns(int32_t(m_c1), int32_t(m_c2), false);
        step << (cellMode ? " cell mode" : "") << " columns " << m_c1 << "-" << m_c2;
        break;
    default: {
        // The cells of two columns (not those between) on some lines, as Ctrl and a drag
        // over each cell select them.
        m_multi.clear();
        for (size_t y = rows; y-- > 0;)
            if (Rand(3) != 0)
                for (const size_t c : {std::max(m_c1, m_c2), std::min(m_c1, m_c2)})
                    if (c < m_cells[y].size() && (m_multi.empty() || m_multi.back() != std::pair{y, c}))
                        m_multi.emplace_back(y, c);
        if (m_multi.empty())
            m_multi.emplace_back(0, 0);
        // Now and then carets in the cells instead (several carets, nothing selected).
        m_carets = Rand(3) == 0;
        auto* sels = new std::vector<CSel>;
        for (const auto& [y, c] : m_multi) {
            const int64_t x = CellStart(y, c), e = x + int64_t(m_cells[y][c].size());
            const int64_t at = x + Rand(e - x + 1);
            if (m_carets)
                sels->push_back(MakeSel({at, int64_t(y)}, {at, int64_t(y)}, {at, int64_t(y)}));
            else
                sels->push_back(MakeSel({x, int64_t(y)}, {e, int64_t(y)}, {e, int64_t(y)}));
        }
        delete d.m_pSelArray;
        d.m_pSelArray = sels;
        d.m_bSel = 1;
        d.m_iCurSel = -1;
        d.m_ptSelStart = d.m_ptSelEnd = SelCaret(sels->front());
        view.SetLogicalCaretData(SelCaret(sels->front()), false);
        step << (m_carets ? " carets " : " multi ") << Describe(*sels);
        break;
    }
    }
}

bool CCellsModel::Step(std::string& report)
{
    std::ostringstream step;
    SelectShape(step);
    ov::CBasicView& view = m_pane->view;
    const CSeen before = Seen();
    // A caret alone converts the whole document: the model converts separators then.
    const bool separators = m_shape == 0 || Rand(2) == 0;
    CSeen want;
    if (separators) {
        // Into another separator, as the converter bar does: the selection told by cells, the
        // conversion, the redo's caret noted, the selection put back.
        size_t target = size_t(Rand(2));
        target += target >= m_sep ? 1 : 0;
        step << " into separator " << Ascii(Separators[target]);
        m_log.push_back(step.str());
        const ov::CBasicView::CSelectionInCells cells = view.SelectionInCells();
        const CDocCore::CCaretBefore caretBefore = view.LeaveForConversion(false);
        m_doc->FinishTypedText(true);
        m_doc->GetEditState().m_bNewUndoGroup = true;
        if (m_doc->ConvertCsv(m_modeOf[target], nullptr, 0, 0, &caretBefore) < 0)
            return Fail("the conversion between separators failed", report);
        CDocCore::CCaretBefore after;
        if (!ov::CBasicView::RecordOfSelectionInCells(*m_doc, cells, after))
            return Fail("no record of the selection in cells", report);
        m_doc->NoteCaretAfterEdit(after.m_ptCaret, after.m_ptSelStart, after.m_ptSelEnd, after.m_nViewFlags,
                                  after.m_bMulti ? &after.m_aSels : nullptr);
        // The window makes its panes anew: a fresh pane shows the selection.
        m_pane.reset();
        m_pane = std::make_unique<CTestPaneView>(*m_doc);
        if (!m_pane->view.PutSelectionInCells(cells))
            return Fail("the selection in cells was not put back", report);
        // The redo's record is the one the pane makes of what it shows.
        const CDocCore::CCaretBefore shown = m_pane->view.CaretBeforeNow();
        if (!PosEqual(shown.m_ptCaret, after.m_ptCaret) || !PosEqual(shown.m_ptSelStart, after.m_ptSelStart) ||
            !PosEqual(shown.m_ptSelEnd, after.m_ptSelEnd) || shown.m_nViewFlags != after.m_nViewFlags ||
            shown.m_bMulti != after.m_bMulti || Describe(shown.m_aSels) != Describe(after.m_aSels))
            return Fail("the redo's record differs from the pane's: flags " + std::to_string(after.m_nViewFlags) +
                            " against " + std::to_string(shown.m_nViewFlags),
                        report);
        // The same cells at their new places.
        // A point past its line's end (a box's corner) stays as far past it.
        constexpr size_t Past = size_t(-1);
        const auto place = [&](CPointU p) {
            const std::u16string& line = before.lines[size_t(p.y)];
            if (p.x > int64_t(line.size()))
                return std::pair{Past, p.x - int64_t(line.size())};
            const size_t oldSep = std::char_traits<char16_t>::length(Separators[m_sep]);
            size_t c = 0;
            int64_t x = 0;
            while (c + 1 < m_cells[size_t(p.y)].size() && p.x > x + int64_t(m_cells[size_t(p.y)][c].size())) {
                x += int64_t(m_cells[size_t(p.y)][c].size() + oldSep);
                ++c;
            }
            return std::pair{c, p.x - x};
        };
        std::vector<std::pair<std::pair<size_t, int64_t>, int64_t>> points;
        for (const CPointU p : {before.caret, before.start, before.end})
            points.push_back({place(p), p.y});
        std::vector<std::array<std::pair<std::pair<size_t, int64_t>, int64_t>, 3>> sels;
        for (const CSel& s : before.sels)
            sels.push_back({std::pair{place(SelStart(s)), SelStart(s).y}, std::pair{place(SelEnd(s)), SelEnd(s).y},
                            std::pair{place(SelCaret(s)), SelCaret(s).y}});
        m_sep = target;
        const auto at = [&](const std::pair<std::pair<size_t, int64_t>, int64_t>& p) {
            if (p.first.first == Past)
                return CPointU{int64_t(Line(size_t(p.second)).size()) + p.first.second, p.second};
            return CPointU{CellStart(size_t(p.second), p.first.first) + p.first.second, p.second};
        };
        want = before;
        want.lines = Lines();
        want.caret = at(points[0]);
        want.start = at(points[1]);
        want.end = at(points[2]);
        want.sels.clear();
        for (const auto& s : sels)
            want.sels.push_back(MakeSel(at(s[0]), at(s[1]), at(s[2])));
    } else {
        static const uint32_t Ids[] = {Lower, Upper, FullWidth};
        const uint32_t id = Ids[Rand(3)];
        step << " convert " << id;
        m_log.push_back(step.str());
        m_doc->GetEditState().m_bNewUndoGroup = true;
        const int32_t status = view.Convert(id, nullptr, nullptr, 0, nullptr, nullptr);
        // The cells the shape selects, each converted by itself.
        std::vector<std::pair<size_t, size_t>> targets;
        if (m_shape == 1 || m_shape == 2) {
            const size_t lo = std::min(m_c1, m_c2), hi = std::max(m_c1, m_c2);
            const size_t top = m_shape == 1 ? std::min(m_y1, m_y2) : 0;
            const size_t bottom = m_shape == 1 ? std::max(m_y1, m_y2) : m_cells.size() - 1;
            for (size_t y = top; y <= bottom; ++y)
                for (size_t c = lo; c <= hi && c < m_cells[y].size(); ++c)
                    targets.emplace_back(y, c);
        } else if (m_shape == 3 && !m_carets) {
            targets = m_multi;
        }
        bool changed = false;
        for (const auto& [y, c] : targets) {
            std::u16string& text = m_cells[y][c];
            for (char16_t& u : text) {
                const char16_t was = u;
                // Case maps the full-width letters too.
                if (id == Lower && ((u >= u'A' && u <= u'Z') || (u >= 0xFF21 && u <= 0xFF3A)))
                    u = char16_t(u + 32);
                else if (id == Upper && ((u >= u'a' && u <= u'z') || (u >= 0xFF41 && u <= 0xFF5A)))
                    u = char16_t(u - 32);
                else if (id == FullWidth && u >= 0x21 && u <= 0x7E && u != u'"' && u != u'\'')
                    u = char16_t(u + 0xFEE0);
                else if (id == FullWidth && u == u' ')
                    u = u'\u3000';
                changed = changed || u != was;
            }
        }
        if (!changed) {
            if (status >= 0 && status != 1 && Lines() != Seen().lines)
                return Fail("a conversion with nothing to convert changed the text", report);
            return Same(before, "a conversion that changed nothing", report);
        }
        if (status != 0)
            return Fail("the conversion answered " + std::to_string(status), report);
        // Each conversion keeps a cell's length: the same cells stay selected at the same
        // places.
        want = before;
        want.lines = Lines();
        if (m_shape == 2 && !before.cellMode) {
            // Whole columns in text are a box of view columns: its corners follow the
            // columns' new widths as the layout gives them.
            const CSeen now = Seen();
            want.caret = now.caret;
            want.start = now.start;
            want.end = now.end;
        }
    }
    ++m_nSteps;
    want.modified = true;
    want.undo = true;
    want.redo = false;
    if (!Same(want, "after the step", report))
        return false;
    // Undo: the text, the modified flag and the whole selection of before.
    if (m_pane->view.UndoRedo(false) != 1)
        return Fail("undo was refused", report);
    CSeen undone = before;
    undone.redo = true;
    undone.undo = !m_doc->IsUndoEmpty();
    // Known: in cell mode the replay puts a caret that lies outside the current cell's line
    // (or on a line lacking that cell) in the current cell; the cells come back.
    const auto caretOfCells = [&](CSeen& w) {
        const CSeen now = Seen();
        const size_t caretCells = m_cells[size_t(before.caret.y)].size();
        if (before.cellMode && now.cellMode && PosEqual(w.anchor, now.anchor) && PosEqual(w.cell, now.cell) &&
            (before.caret.y != before.cell.y || int64_t(caretCells) <= before.cell.x))
            w.caret = now.caret;
    };
    caretOfCells(undone);
    if (!Same(undone, "after undo", report))
        return false;
    if (m_pane->view.UndoRedo(true) != 1)
        return Fail("redo was refused", report);
    caretOfCells(want);
    return Same(want, "after redo", report);
}

bool CCellsModel::Run(int steps, std::string& report)
{
    for (const char16_t* sep : Separators)
        m_modeOf.push_back(m_modes.Add(sep, false, false));
    static const char16_t* const Words[] = {u"ab", u"Cd e", u"", u"xyz", u"Q", u"mn op"};
    const size_t rows = size_t(2 + Rand(4)), columns = size_t(2 + Rand(3));
    for (size_t y = 0; y < rows; ++y) {
        m_cells.emplace_back();
        // A short line now and then: it has fewer cells than the others.
        const size_t count = Rand(4) == 0 ? 1 + size_t(Rand(int64_t(columns))) : columns;
        for (size_t c = 0; c < count; ++c)
            m_cells.back().push_back(Words[Rand(6)]);
    }
    // The first line holds every column, as the layout counts them.
    m_cells[0].resize(columns, u"h");
    std::string bytes;
    for (const std::u16string& line : Lines())
        bytes += std::string(line.begin(), line.end()) + "\n";
    bytes.pop_back();
    m_file = std::make_unique<CTempTestFile>(bytes);
    m_doc = std::make_unique<CPaneDoc>();
    if (OpenInStorage(*m_doc, m_file->Path(), 65001, m_storage) < 0 || !IsInStorage(*m_doc, m_storage))
        return Fail("could not open", report);
    m_doc->m_nRestrictTop = m_doc->m_nRestrictBottom = -1;
    m_doc->m_nCsvMode = m_modeOf[0];
    m_doc->m_anSepPos.clear();
    for (size_t c = 0; c < columns; ++c)
        m_doc->m_anSepPos.push_back(int32_t(10 * (c + 1)));
    m_pane = std::make_unique<CTestPaneView>(*m_doc);
    if (Seen().lines != Lines())
        return Fail("the opened text differs", report);
    for (int i = 0; i < steps; ++i)
        if (!Step(report))
            return false;
    return true;
}

TEST(ConvertCellsModel, SeparatorsAndSelectedCellsWithUndoAndRedoFollowTheReference)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    int steps = 0;
    for (const CTextStorage& storage : TextStorages) {
        for (uint64_t seed = 1; seed <= 40; ++seed) {
            CCellsModel model(seed * 104723 + 17, storage);
            std::string report;
            ASSERT_TRUE(model.Run(6, report)) << "seed " << seed << "\n" << report;
            steps += model.m_nSteps;
        }
    }
    EXPECT_GE(steps, 300);
}


/// What the pane shows, as CSeen does, for a pane of its own.
CSeen SeenOf(CPaneDoc& doc, const ov::CBasicView& view)
{
    const CViewData& d = view.m_ViewData;
    CSeen s;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        s.lines.push_back(doc.GetLineText(y));
    s.cellMode = doc.m_bCsvCellMode != 0;
    s.sel = d.m_bSel != 0;
    s.box = d.m_bBox != 0;
    s.keepColumnTyping = d.m_bKeepColumnTyping != 0;
    s.caret = d.m_ptLogicalCaret;
    s.start = d.m_ptSelStart;
    s.end = d.m_ptSelEnd;
    s.anchor = d.m_ptCellAnchor;
    s.cell = d.m_ptCell;
    s.colFirst = d.m_nSelColFirst;
    s.colLast = d.m_nSelColLast;
    s.multi = d.m_pSelArray != nullptr;
    if (d.m_pSelArray)
        s.sels = *d.m_pSelArray;
    s.modified = doc.m_bModified != 0;
    s.undo = !doc.IsUndoEmpty();
    s.redo = !doc.IsRedoEmpty();
    return s;
}

// The shapes a record of ends alone could not hold, converted by the pane's Convert, then
// Undo and Redo: several carets in cells, the cells of columns B and D but not C, and a box
// whose corner lies past a short line's end. Undo gives back exactly what was selected, and
// Redo what the conversion left.
TEST(ConvertCellsShapes, UndoAndRedoGiveBackCaretsColumnsApartAndABoxPastALineEnd)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    struct CShape {
        const char* name;
        std::vector<CSel> sels;  // bottom-most first; none: the box below
        CPointU boxStart, boxEnd;
    };
    const CShape shapes[] = {
        {"several carets in cells",
         {MakeSel({7, 2}, {7, 2}, {7, 2}), MakeSel({4, 0}, {4, 0}, {4, 0}), MakeSel({1, 0}, {1, 0}, {1, 0})},
         {},
         {}},
        {"columns B and D but not C",
         {MakeSel({9, 2}, {11, 2}, {11, 2}), MakeSel({3, 2}, {5, 2}, {5, 2}), MakeSel({9, 0}, {11, 0}, {11, 0}),
          MakeSel({3, 0}, {5, 0}, {5, 0})},
         {},
         {}},
        {"a box past a short line's end", {}, {1, 0}, {6, 1}},
    };
    for (const CTextStorage& storage : TextStorages) {
        for (const CShape& shape : shapes) {
            SCOPED_TRACE(std::string(storage.name) + ": " + shape.name);
            CTestModes modes;
            const uint8_t comma = modes.Add(u",", false, false);
            CTempTestFile file("ab,cd,ef,gh\nij\nkl,mn,op,qr");
            CPaneDoc doc;
            ASSERT_GE(OpenInStorage(doc, file.Path(), 65001, storage), 0);
            doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
            doc.m_nCsvMode = comma;
            doc.m_anSepPos = {10, 20, 30, 40};
            CTestPaneView pane(doc);
            CViewData& d = pane.view.m_ViewData;
            if (!shape.sels.empty()) {
                delete d.m_pSelArray;
                d.m_pSelArray = new std::vector<CSel>(shape.sels);
                d.m_bSel = 1;
                d.m_iCurSel = -1;
                d.m_ptSelStart = d.m_ptSelEnd = SelCaret(shape.sels.front());
                pane.view.SetLogicalCaretData(SelCaret(shape.sels.front()), false);
            } else {
                pane.view.Deselect();
                d.m_bSel = 1;
                d.m_bBox = 1;
                d.m_ptSelStart = shape.boxStart;
                d.m_ptSelEnd = shape.boxEnd;
                pane.view.SetLogicalCaretData(shape.boxEnd, false);
            }
            const CSeen before = SeenOf(doc, pane.view);
            doc.GetEditState().m_bNewUndoGroup = true;
            const int32_t status = pane.view.Convert(Upper, nullptr, nullptr, 0, nullptr, nullptr);
            if (!shape.sels.empty() && PosEqual(SelStart(shape.sels[0]), SelEnd(shape.sels[0]))) {
                // Carets select no text: nothing converts, and the carets stay as they were.
                EXPECT_EQ(status, 1);
                EXPECT_EQ(SeenOf(doc, pane.view).Text(), before.Text());
                continue;
            }
            ASSERT_EQ(status, 0);
            const CSeen after = SeenOf(doc, pane.view);
            EXPECT_NE(after.lines, before.lines);
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            CSeen undone = before;
            undone.redo = true;
            EXPECT_EQ(SeenOf(doc, pane.view).Text(), undone.Text());
            ASSERT_EQ(pane.view.UndoRedo(true), 1);
            EXPECT_EQ(SeenOf(doc, pane.view).Text(), after.Text());
        }
    }
}

// A multi-selection of every cell of a long line told by cells and put back over a fresh
// pane: the line's cells are scanned once for all the points on it, so 20,000 selections of
// a line of 20,000 cells take no longer than a few scans of the line (a scan per point would
// take minutes). The places come back exactly, and the redo's record is the pane's own.
TEST(ConvertCellsShapes, ManySelectionsOfOneLongLineAreToldAndPutBackWhole)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    constexpr int Cells = 20000;
    std::string bytes;
    for (int c = 0; c < Cells; ++c)
        bytes += (c ? "," : "") + std::string(c % 3 ? "ab" : "xyz");
    bytes += "\nq";
    CTestModes modes;
    const uint8_t comma = modes.Add(u",", false, false);
    CTempTestFile file(bytes);
    CPaneDoc doc;
    ASSERT_GE(OpenInStorage(doc, file.Path(), 65001, TextStorages[0]), 0);
    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    doc.m_nCsvMode = comma;
    CTestPaneView pane(doc);
    auto* sels = new std::vector<CSel>;
    int64_t x = 0;
    std::vector<int64_t> starts;
    for (int c = 0; c < Cells; ++c) {
        starts.push_back(x);
        x += (c % 3 ? 2 : 3) + 1;
    }
    for (int c = Cells; c-- > 0;) {
        const int64_t s = starts[size_t(c)], e = s + (c % 3 ? 2 : 3);
        sels->push_back(MakeSel({s, 0}, {e, 0}, {e, 0}));
    }
    CViewData& d = pane.view.m_ViewData;
    delete d.m_pSelArray;
    d.m_pSelArray = sels;
    d.m_bSel = 1;
    d.m_iCurSel = -1;
    d.m_ptSelStart = d.m_ptSelEnd = SelCaret(sels->front());
    pane.view.SetLogicalCaretData(SelCaret(sels->front()), false);
    const std::vector<CSel> was = *sels;
    const ov::CBasicView::CSelectionInCells cells = pane.view.SelectionInCells();
    ASSERT_TRUE(cells.valid);
    ASSERT_EQ(cells.sels.size(), size_t(Cells));
    EXPECT_EQ(cells.sels.back()[0].column, 0);
    EXPECT_EQ(cells.sels.front()[0].column, Cells - 1);
    EXPECT_EQ(cells.sels.front()[1].offset, -1) << "the end of its cell";
    CDocCore::CCaretBefore record;
    ASSERT_TRUE(ov::CBasicView::RecordOfSelectionInCells(doc, cells, record));
    CTestPaneView fresh(doc);
    ASSERT_TRUE(fresh.view.PutSelectionInCells(cells));
    ASSERT_NE(fresh.view.m_ViewData.m_pSelArray, nullptr);
    EXPECT_EQ(Describe(*fresh.view.m_ViewData.m_pSelArray), Describe(was));
    EXPECT_EQ(Describe(fresh.view.CaretBeforeNow().m_aSels), Describe(record.m_aSels));
}

// Whole columns converted, in text and in cell mode, where the selection ends at an empty
// last cell, on a short last line, or where a line holds no more cells than the columns:
// Undo gives back what was selected, and Redo exactly what the conversion left (the text,
// the caret, the box, the selected columns, the cells, the modified flag and what Undo and
// Redo offer), also where the end alone names another column.
TEST(ConvertCellsShapes, RedoOfWholeColumnsGivesBackTheirLastColumn)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    struct CCase {
        const char* name;
        const char* text;
        int32_t first, last;
    };
    const CCase cases[] = {
        {"an empty last cell", "ab,cd,h\nef,gh,", 1, 2},
        {"an empty last cell below full lines", "ab,cd,h\nef,gh,x\nij,kl,", 1, 2},
        {"a short last line", "ab,cd,h\nef,gh", 1, 2},
        {"a last line of one cell", "ab,cd,h\nef", 1, 2},
        {"the columns before an empty last cell", "ab,cd,h\nef,gh,", 0, 1},
        {"one column ending at an empty cell", "ab,cd,h\nef,,", 1, 1},
        {"every column", "ab,cd,h\nef,gh,", 0, 2},
    };
    for (const CTextStorage& storage : TextStorages) {
        for (const CCase& c : cases) {
            for (const bool cellMode : {false, true}) {
                SCOPED_TRACE(std::string(storage.name) + ": " + c.name + (cellMode ? " in cell mode" : ""));
                CTestModes modes;
                const uint8_t comma = modes.Add(u",", false, false);
                CTempTestFile file(c.text);
                CPaneDoc doc;
                ASSERT_GE(OpenInStorage(doc, file.Path(), 65001, storage), 0);
                doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
                doc.m_nCsvMode = comma;
                doc.m_anSepPos = {10, 20, 30};
                CTestPaneView pane(doc);
                pane.view.SetCellMode(cellMode);
                pane.view.SelectColumns(c.first, c.last, false);
                const CSeen before = SeenOf(doc, pane.view);
                doc.GetEditState().m_bNewUndoGroup = true;
                ASSERT_EQ(pane.view.Convert(Upper, nullptr, nullptr, 0, nullptr, nullptr), 0);
                const CSeen after = SeenOf(doc, pane.view);
                ASSERT_NE(after.lines, before.lines);
                EXPECT_EQ(std::min(after.colFirst, after.colLast), c.first);
                EXPECT_EQ(std::max(after.colFirst, after.colLast), c.last);
                ASSERT_EQ(pane.view.UndoRedo(false), 1);
                CSeen undone = before;
                undone.redo = true;
                EXPECT_EQ(SeenOf(doc, pane.view).Text(), undone.Text());
                ASSERT_EQ(pane.view.UndoRedo(true), 1);
                EXPECT_EQ(SeenOf(doc, pane.view).Text(), after.Text());
                // Once more: the way back of the redo keeps the columns too.
                ASSERT_EQ(pane.view.UndoRedo(false), 1);
                EXPECT_EQ(SeenOf(doc, pane.view).Text(), undone.Text());
                ASSERT_EQ(pane.view.UndoRedo(true), 1);
                EXPECT_EQ(SeenOf(doc, pane.view).Text(), after.Text());
            }
        }
    }
}

}  // namespace
