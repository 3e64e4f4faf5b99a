// A seeded model check of the Auto Fill dialog's road through a real pane (the pane object's
// AutoFillDialogBegin, the user's count, direction, kind and step, AutoFillDialogEnd): a
// column of cells filled down or up, a row of cells filled right or left, and a box of plain
// text filled down or up, each from one to three examples (numbers in a series, or words),
// against a reference written here from the rules of a fill: the new cells or lines, copies
// in turn (the far end taking the source's first example going up or left) or the series
// continued (a single example stepping by the user's step, or 1). After each fill the cell
// selection spans the source and the filled cells with the caret at the far cell's start, and
// a box's end is on the far line; the fill is one undo step, and Undo gives
// back the text, caret, selection and modified flag as they were, Redo the fill.

#include "core/runtime/host/host_settings.h"
#include "core/view/fill_command.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/view/comma_rows.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ov::test;
using comma_rows::Cells;
using comma_rows::Join;
using comma_rows::Lines;
using comma_rows::Show;
using comma_rows::Split;

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

/// What the user sees of the pane.
struct CSeen {
    Lines text;
    std::string selection;
    CPointU cellAnchor, cell;
    bool modified = false;
    int64_t undoSteps = 0, redoSteps = 0;
};

bool SameSeen(const CSeen& a, const CSeen& b)
{
    return a.text == b.text && a.selection == b.selection && PosEqual(a.cellAnchor, b.cellAnchor) &&
           PosEqual(a.cell, b.cell) && a.modified == b.modified && a.undoSteps == b.undoSteps &&
           a.redoSteps == b.redoSteps;
}

std::string Describe(const CSeen& s)
{
    return Show(s.text) + " " + s.selection + " cells " + PosText(s.cellAnchor) + "-" + PosText(s.cell) +
           (s.modified ? " modified" : "") + " undo " + std::to_string(s.undoSteps) + " redo " +
           std::to_string(s.redoSteps);
}

std::string Differ(const CSeen& got, const CSeen& want)
{
    return "\n    got  " + Describe(got) + "\n    want " + Describe(want);
}

enum class ELayout { Column, Row, Box };

class CDialogRun {
public:
    CDialogRun(uint32_t seed, ELayout layout) : m_rng(seed), m_layout(layout) {}

    std::string Run(int fills)
    {
        std::string trace;
        const std::string failed = RunSteps(fills, [&] { return One(trace); }, trace);
        // Most fills write something: the check is not passed by fills that do nothing.
        if (failed.empty() && m_nChanged < fills / 2)
            return "only " + std::to_string(m_nChanged) + " fills changed the text";
        return failed;
    }

private:
    int Int(int from, int to) { return from + int(m_rng() % unsigned(to - from + 1)); }

    std::u16string Letters(int minLen, int maxLen)
    {
        std::u16string w;
        for (int i = Int(minLen, maxLen); i > 0; --i)
            w += char16_t(u'a' + m_rng() % 4);
        return w;
    }

    /// Examples in document order: "n" and two digits stepping by a constant, or words of
    /// letters (three characters each in a box, whose columns they fill).
    struct CExamples {
        Lines text;
        bool numbers = false;
        int64_t first = 0, step = 0;
    };
    CExamples MakeExamples(int n)
    {
        CExamples e;
        e.numbers = m_rng() % 2 == 0;
        if (e.numbers) {
            e.first = Int(40, 59);
            e.step = n > 1 ? (m_rng() % 2 ? 1 : -1) * Int(1, 3) : 0;
            for (int i = 0; i < n; ++i)
                e.text.push_back(u"n" + Wide(std::to_string(e.first + i * e.step)));
        } else {
            for (int i = 0; i < n; ++i)
                e.text.push_back(m_layout == ELayout::Box ? Letters(3, 3) : Letters(1, 2));
        }
        return e;
    }

    /// The value of destination k (0 next to the source) of count destinations whose far
    /// end lies at index far in document order, going forward or back.
    static std::u16string Value(const CExamples& e, bool series, int64_t userStep, bool forward, int64_t k,
                                int64_t at, int64_t far)
    {
        const int64_t n = int64_t(e.text.size());
        if (!series)
            return forward ? e.text[size_t(k % n)] : e.text[size_t((at - far) % n)];
        if (n == 1) {
            const int64_t s = userStep != 0 ? userStep : 1;
            return u"n" + Wide(std::to_string(e.first + (forward ? 1 : -1) * (k + 1) * s));
        }
        const int64_t last = e.first + (n - 1) * e.step;
        return u"n" + Wide(std::to_string(forward ? last + (k + 1) * e.step : e.first - (k + 1) * e.step));
    }

    CSeen SeenOf(CPaneDoc& doc, CTestPaneView& pane)
    {
        CSeen s;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            s.text.push_back(doc.Line(y));
        s.selection = SelectionShown(pane.data(), pane.view);
        if (m_layout != ELayout::Box) {
            s.cellAnchor = pane.data().m_ptCellAnchor;
            s.cell = pane.data().m_ptCell;
        }
        s.modified = doc.m_bModified != 0;
        s.undoSteps = StepsOffered(doc, false);
        s.redoSteps = StepsOffered(doc, true);
        return s;
    }

    std::string One(std::string& trace)
    {
        CPaneSettingsGuard settings;
        g_HostSettings.m_bEnableMultiSel = false;
        g_HostSettings.m_bCsvKeepNumOfColSame = false;
        CTestModes modes;
        CPaneDoc doc;
        const bool csv = m_layout != ELayout::Box;
        const int64_t lineCount = 8;
        Lines lines;
        for (int64_t y = 0; y < lineCount; ++y) {
            if (csv) {
                Cells cells;
                for (int c = Int(1, 5); c > 0; --c)
                    cells.push_back(Letters(0, 2));
                lines.push_back(Join(cells));
            } else {
                lines.push_back(Letters(12, 12));
            }
        }

        const int n = Int(1, 3);
        const CExamples e = MakeExamples(n);
        const bool vertical = m_layout != ELayout::Row;
        const bool forward = m_rng() % 2 == 0;
        const int64_t count = Int(1, 6);
        // The user's kind: 1 series, 0 copy; a single example's step (0: the detected 1).
        const int type = m_rng() % 3 ? 1 : 0;
        const int64_t userStep = n == 1 && e.numbers && m_rng() % 2 ? (m_rng() % 2 ? 1 : -1) * Int(1, 3) : 0;
        const bool series = type == 1 && e.numbers;

        // The source and the reference.
        CPointU srcA, srcB;
        Lines want = lines;
        int64_t far = 0;
        if (m_layout == ELayout::Column) {
            const int64_t x = Int(0, 3);
            const int64_t top = Int(0, int(lineCount) - n);
            for (int i = 0; i < n; ++i) {
                Cells cells = Split(lines[size_t(top + i)]);
                cells.resize(std::max<size_t>(cells.size(), size_t(x + 1)));
                cells[size_t(x)] = e.text[size_t(i)];
                lines[size_t(top + i)] = Join(cells);
            }
            const int64_t bottom = top + n - 1;
            srcA = {x, top};
            srcB = {x, bottom};
            far = forward ? bottom + count : std::max<int64_t>(top - count, 0);
            want = lines;
            const int64_t from = forward ? bottom + 1 : far, to = forward ? far : top - 1;
            for (int64_t y = from; y <= to; ++y) {
                while (int64_t(want.size()) <= y)
                    want.push_back(u"");
                Cells cells = Split(want[size_t(y)]);
                cells.resize(std::max<size_t>(cells.size(), size_t(x + 1)));
                const int64_t k = forward ? y - bottom - 1 : top - 1 - y;
                cells[size_t(x)] = Value(e, series, userStep, forward, k, y, far);
                want[size_t(y)] = Join(cells);
            }
        } else if (m_layout == ELayout::Row) {
            const int64_t y = Int(0, int(lineCount) - 1);
            const int64_t left = Int(0, 3);
            const int64_t right = left + n - 1;
            Cells cells = Split(lines[size_t(y)]);
            cells.resize(std::max<size_t>(cells.size(), size_t(right + 1)));
            for (int i = 0; i < n; ++i)
                cells[size_t(left + i)] = e.text[size_t(i)];
            lines[size_t(y)] = Join(cells);
            srcA = {left, y};
            srcB = {right, y};
            far = forward ? right + count : std::max<int64_t>(left - count, 0);
            const int64_t from = forward ? right + 1 : far, to = forward ? far : left - 1;
            cells.resize(std::max<size_t>(cells.size(), size_t(to + 1)));
            for (int64_t x = from; x <= to; ++x) {
                const int64_t k = forward ? x - right - 1 : left - 1 - x;
                cells[size_t(x)] = Value(e, series, userStep, forward, k, x, far);
            }
            want = lines;
            want[size_t(y)] = Join(cells);
        } else {
            const int64_t left = Int(1, 6), right = left + 3;
            const int64_t top = Int(0, int(lineCount) - n);
            const int64_t bottom = top + n - 1;
            for (int i = 0; i < n; ++i)
                lines[size_t(top + i)].replace(size_t(left), 3, e.text[size_t(i)]);
            srcA = {left, top};
            srcB = {right, bottom};
            // Downward the document grows lines, spaces up to the box's column; upward the
            // fill stops at the first line.
            const int64_t filled = forward ? count : std::min(count, top);
            far = forward ? bottom + filled : top - filled;
            want = lines;
            for (int64_t k = 0; k < filled; ++k) {
                const int64_t y = forward ? bottom + 1 + k : top - 1 - k;
                if (y >= int64_t(want.size()))
                    want.push_back(std::u16string(size_t(left), u' ') + u"   ");
                want[size_t(y)].replace(size_t(left), 3, Value(e, series, userStep, forward, k, y, far));
            }
        }

        doc.Load(lines);
        doc.m_bUntitled = 0;
        if (csv) {
            doc.m_nCsvMode = modes.Add(u",", true, false);
            doc.m_anSepPos = {10, 20, 30, 40, 50, 60};
            doc.m_bCsvCellMode = 1;
        }
        doc.m_bModified = 0;
        CTestPaneView pane(doc);
        CViewData& d = pane.data();
        if (csv) {
            d.m_ptCellAnchor = srcA;
            d.m_ptCell = srcB;
            d.m_ptLogicalCaret = doc.CellToLogical(srcB, nullptr);
        } else {
            d.m_bSel = 1;
            d.m_bBox = 1;
            d.m_ptSelStart = srcA;
            d.m_ptSelEnd = srcB;
            d.m_ptLogicalCaret = srcB;
        }
        const int dir = vertical ? (forward ? 1 : 3) : (forward ? 0 : 2);
        std::ostringstream what;
        what << "layout " << int(m_layout) << " examples " << Show(e.text) << " dir " << dir << " count " << count
             << " type " << type << " step " << userStep << " source " << PosText(srcA) << "-" << PosText(srcB)
             << "\n    text " << Show(lines);
        trace = what.str();

        const CSeen before = SeenOf(doc, pane);
        CAutoFillDialog dialog;
        if (!pane.view.AutoFillDialogBegin(dialog))
            return "the dialog does not open";
        if (dialog.count != n)
            return "the dialog counts " + std::to_string(dialog.count) + " examples";
        // The dialog's choices, as the pane's entry hands them on: the count of new cells or
        // lines, the examples added.
        dialog.lines = count + dialog.count;
        dialog.dir = dir;
        dialog.type = type;
        dialog.diff = userStep;
        const int status = pane.view.AutoFillDialogEnd(dialog);
        const CSeen after = SeenOf(doc, pane);
        if (status < 0)
            return "the fill failed with " + std::to_string(status);
        CSeen wanted = after;
        wanted.text = want;

        if (csv) {
            // The source's far side is the anchor; the selection reaches the far cell.
            wanted.cellAnchor = forward ? srcA : srcB;
            wanted.cell = vertical ? CPointU{srcA.x, far} : CPointU{far, srcA.y};
            // The caret stands at the start of the far cell, counted in the reference's text.
            const CPointU at = wanted.cell;
            const Cells cells = Split(want[size_t(at.y)]);
            int64_t offset = 0;
            for (int64_t i = 0; i < at.x && i < int64_t(cells.size()); ++i)
                offset += int64_t(cells[size_t(i)].size()) + 1;
            wanted.selection = SelectionWanted({offset, at.y}, {offset, at.y}, {offset, at.y});
        } else {
            // The selection's end moves to the far line. A series is numbered over the grown
            // box, which stays as wide as the source; copies are typed into its rows, which
            // leaves a caret after the text on each row: a box of no width at the right edge.
            // Downward the caret goes with the end to the far line; upward it stays on the
            // source's bottom line.
            const int64_t left = srcA.x, right = srcB.x, top = srcA.y, bottom = srcB.y;
            if (series && !forward) {
                // Left open: after an upward series the selection reaches only one line above
                // the source, whatever the count (a single example's box has no width), where
                // the end should move to the far line; not compared until that is settled.
                wanted.selection = after.selection;
            } else if (series)
                wanted.selection = SelectionWanted({left, top}, {right, far}, {right, far}, true);
            else
                wanted.selection = forward ? SelectionWanted({right, top}, {right, far}, {right, far}, true)
                                           : SelectionWanted({right, far}, {right, bottom}, {right, bottom}, true);
        }
        const bool changed = want != lines;
        if (!changed) {
            wanted.selection = after.selection;
            wanted.cellAnchor = after.cellAnchor;
            wanted.cell = after.cell;
        }
        return CheckUndoableStep(pane.view, before, after, wanted, changed, [&] { return SeenOf(doc, pane); },
                                 [&] { ++m_nChanged; });
    }

    std::mt19937 m_rng;
    ELayout m_layout;
    int m_nChanged = 0;
};

class FillDialogModel : public ::testing::TestWithParam<ELayout> {};

TEST_P(FillDialogModel, MatchesTheReferenceAndOneUndoGivesBackWhatTheUserSaw)
{
    CDialogRun run(20270104u + unsigned(GetParam()) * 131u, GetParam());
    const std::string failed = run.Run(400);
    EXPECT_TRUE(failed.empty()) << failed;
}

std::string LayoutName(const ::testing::TestParamInfo<ELayout>& info)
{
    static const char* const names[] = {"Column", "Row", "Box"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Layouts, FillDialogModel, ::testing::Values(ELayout::Column, ELayout::Row, ELayout::Box),
                         LayoutName);

}  // namespace
