// A seeded model check of the Auto Fill dialog's road through a real pane (the pane object's
// AutoFillDialogBegin, the user's count, direction, kind and step, AutoFillDialogEnd): a
// column of cells filled down or up, a row of cells filled right or left, and a box of plain
// text filled down or up, each from one to three examples (numbers in a series, or words),
// against a reference written here from the rules of a fill: the new cells or lines, copies
// in turn (the far end taking the source's first example going up or left) or the series
// continued (a single example stepping by the user's step, or 1). Each run has a shape: the
// whole document, lines a filter hides (the fill passes over them: hidden examples are not
// read, hidden lines are neither written nor counted, while the dialog's count of new lines
// reaches over them), a document narrowed around the source (a fill reaching past its lines
// is refused in words and changes nothing), or hidden columns (filled as any other). After
// each fill the cell selection spans the source and the filled cells with the caret at the
// far cell's start, and a box's anchor stays on the source's edge away from the fill with
// its end on the far line; the fill is one undo step, and Undo gives back the text, caret,
// selection and modified flag as they were, Redo the fill.

#include "core/runtime/host/host_settings.h"
#include "core/view/fill_command.h"
#include "core/view/fill_series.h"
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

/// The shape of a run's document.
enum class EShape { Whole, HiddenLines, Narrowed, HiddenColumns };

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

    /// The examples the fill reads (those on lines no filter hides, in document order) and
    /// whether they continue as a series: numbers one apart by a constant step, or a single
    /// number, when the user chose a series.
    struct CRead {
        Lines text;
        bool series = false;
        int64_t first = 0, step = 0;
    };
    static CRead ReadExamples(const CExamples& e, const std::vector<bool>& shown, bool seriesChosen)
    {
        CRead r;
        std::vector<int64_t> numbers;
        for (size_t i = 0; i < e.text.size(); ++i) {
            if (!shown[i])
                continue;
            r.text.push_back(e.text[i]);
            numbers.push_back(e.first + int64_t(i) * e.step);
        }
        if (!seriesChosen || !e.numbers || numbers.empty())
            return r;
        r.first = numbers.front();
        r.step = numbers.size() > 1 ? numbers[1] - numbers[0] : 0;
        r.series = true;
        for (size_t i = 1; i < numbers.size(); ++i)
            r.series = r.series && numbers[i] - numbers[i - 1] == r.step;
        return r;
    }

    /// The value of destination k (0 next to the source, counting the destinations written),
    /// the j-th written from the far end (0 there), going forward or back.
    static std::u16string Value(const CRead& r, int64_t userStep, bool forward, int64_t k, int64_t j)
    {
        const int64_t n = int64_t(r.text.size());
        if (!r.series)
            return forward ? r.text[size_t(k % n)] : r.text[size_t(j % n)];
        if (n == 1) {
            const int64_t s = userStep != 0 ? userStep : 1;
            return u"n" + Wide(std::to_string(r.first + (forward ? 1 : -1) * (k + 1) * s));
        }
        const int64_t last = r.first + (n - 1) * r.step;
        return u"n" + Wide(std::to_string(forward ? last + (k + 1) * r.step : r.first - (k + 1) * r.step));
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
        g_HostSettings.m_bFilterLimit = false;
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
        const EShape shape = EShape(Int(0, csv ? 3 : 2));
        // Lines a filter hides (never a line the user's selection begins or ends on).
        std::vector<bool> hidden(size_t(lineCount), false);
        if (shape == EShape::HiddenLines)
            for (int64_t y = 0; y < lineCount; ++y)
                hidden[size_t(y)] = m_rng() % 100 < 30;

        const int n = Int(1, 3);
        const CExamples e = MakeExamples(n);
        const bool vertical = m_layout != ELayout::Row;
        const bool forward = m_rng() % 2 == 0;
        const int64_t count = Int(1, 6);
        // The user's kind: 1 series, 0 copy; a single example's step (0: the detected 1).
        const int type = m_rng() % 3 ? 1 : 0;
        const int64_t userStep = n == 1 && e.numbers && m_rng() % 2 ? (m_rng() % 2 ? 1 : -1) * Int(1, 3) : 0;

        // The source and the reference.
        CPointU srcA, srcB;  // the source's top-left and bottom-right
        // A box selected from its bottom-right corner up (its anchor there).
        bool fromBottomRight = false;
        Lines want = lines;
        int64_t far = 0;
        // The lines (or columns) of the source in document order, and the first and last
        // destination ones; the destinations a filter hides are passed over.
        int64_t sourceFirst = 0, sourceLast = 0, destFirst = 0, destLast = -1;
        if (m_layout == ELayout::Row) {
            const int64_t y = Int(0, int(lineCount) - 1);
            hidden[size_t(y)] = false;
            const int64_t left = Int(0, 3);
            srcA = {left, y};
            srcB = {left + n - 1, y};
            sourceFirst = left;
            sourceLast = left + n - 1;
        } else {
            const int64_t top = Int(0, int(lineCount) - n);
            srcA = {m_layout == ELayout::Column ? Int(0, 3) : Int(1, 6), top};
            srcB = {m_layout == ELayout::Column ? srcA.x : srcA.x + 3, top + n - 1};
            sourceFirst = top;
            sourceLast = top + n - 1;
            hidden[size_t(sourceFirst)] = hidden[size_t(sourceLast)] = false;
            fromBottomRight = m_layout == ELayout::Box && m_rng() % 2 == 0;
        }
        // Downward a box grows lines, spaces up to its column; upward every fill stops at the
        // first line (or column); a source already there fills nothing.
        const int64_t edge = forward ? sourceLast : sourceFirst;
        const bool touches = !forward && edge == 0;
        far = forward ? sourceLast + count : std::max<int64_t>(sourceFirst - count, 0);
        if (!touches) {
            destFirst = forward ? sourceLast + 1 : far;
            destLast = forward ? far : sourceFirst - 1;
        }
        // Narrowed around the source, open below or not: a fill reaching past the narrowed
        // lines is refused before anything changes.
        int64_t narrowTop = -1, narrowBottom = -1;
        if (shape == EShape::Narrowed) {
            narrowTop = Int(0, int(srcA.y));
            narrowBottom = m_rng() % 3 ? Int(int(srcB.y) + 1, int(lineCount)) : -1;
        }
        const bool reachesOut =
            shape == EShape::Narrowed && vertical && !touches &&
            (std::min(far, sourceFirst) < narrowTop || (narrowBottom >= 0 && std::max(far, sourceLast) >= narrowBottom));
        // Lines added below a last line the filter hides would take its mark: refused.
        const bool belowHiddenLast = vertical && forward && far >= lineCount && hidden[size_t(lineCount - 1)];

        const auto isHidden = [&](int64_t y) { return y < lineCount && hidden[size_t(y)]; };
        std::vector<bool> shown(size_t(n), true);
        if (vertical)
            for (int i = 0; i < n; ++i)
                shown[size_t(i)] = !isHidden(sourceFirst + i);
        const CRead read = ReadExamples(e, shown, type == 1);
        // The destinations written, outward from the source.
        std::vector<int64_t> written;
        for (int64_t at = forward ? destFirst : destLast; forward ? at <= destLast : at >= destFirst;
             at += forward ? 1 : -1)
            if (!vertical || !isHidden(at))
                written.push_back(at);
        if (read.text.empty() || reachesOut || belowHiddenLast)
            written.clear();
        const int64_t writtenCount = int64_t(written.size());

        if (m_layout == ELayout::Column) {
            const int64_t x = srcA.x;
            for (int i = 0; i < n; ++i) {
                Cells cells = Split(lines[size_t(sourceFirst + i)]);
                cells.resize(std::max<size_t>(cells.size(), size_t(x + 1)));
                cells[size_t(x)] = e.text[size_t(i)];
                lines[size_t(sourceFirst + i)] = Join(cells);
            }
            want = lines;
            // A downward fill past the last line adds empty lines first.
            if (written.size() > 0)
                while (int64_t(want.size()) <= destLast)
                    want.push_back(u"");
            for (int64_t k = 0; k < writtenCount; ++k) {
                const int64_t y = written[size_t(k)];
                Cells cells = Split(want[size_t(y)]);
                cells.resize(std::max<size_t>(cells.size(), size_t(x + 1)));
                cells[size_t(x)] = Value(read, userStep, forward, k, writtenCount - 1 - k);
                want[size_t(y)] = Join(cells);
            }
        } else if (m_layout == ELayout::Row) {
            const int64_t y = srcA.y;
            Cells cells = Split(lines[size_t(y)]);
            cells.resize(std::max<size_t>(cells.size(), size_t(sourceLast + 1)));
            for (int i = 0; i < n; ++i)
                cells[size_t(sourceFirst + i)] = e.text[size_t(i)];
            lines[size_t(y)] = Join(cells);
            cells.resize(std::max<size_t>(cells.size(), size_t(destLast + 1)));
            for (int64_t k = 0; k < writtenCount; ++k)
                cells[size_t(written[size_t(k)])] = Value(read, userStep, forward, k, writtenCount - 1 - k);
            want = lines;
            want[size_t(y)] = Join(cells);
        } else {
            for (int i = 0; i < n; ++i)
                lines[size_t(sourceFirst + i)].replace(size_t(srcA.x), 3, e.text[size_t(i)]);
            want = lines;
            if (written.size() > 0)
                while (int64_t(want.size()) <= destLast)
                    want.push_back(std::u16string(size_t(srcA.x), u' ') + u"   ");
            for (int64_t k = 0; k < writtenCount; ++k)
                want[size_t(written[size_t(k)])].replace(size_t(srcA.x), 3,
                                                        Value(read, userStep, forward, k, writtenCount - 1 - k));
        }

        doc.Load(lines);
        doc.m_bUntitled = 0;
        if (csv) {
            doc.m_nCsvMode = modes.Add(u",", true, false);
            doc.m_anSepPos = {10, 20, 30, 40, 50, 60};
            if (shape == EShape::HiddenColumns) {
                // Columns of no width, hidden between the others (their cells still filled).
                for (size_t c = 1; c < doc.m_anSepPos.size(); ++c)
                    if (m_rng() % 3 == 0)
                        doc.m_anSepPos[c] = doc.m_anSepPos[c - 1];
                for (size_t c = 1; c < doc.m_anSepPos.size(); ++c)
                    doc.m_anSepPos[c] = std::max(doc.m_anSepPos[c], doc.m_anSepPos[c - 1]);
            }
            doc.m_bCsvCellMode = 1;
        }
        if (shape == EShape::HiddenLines)
            HideLines(doc, lineCount, [&](int64_t y) { return hidden[size_t(y)]; });
        doc.m_nRestrictTop = narrowTop;
        doc.m_nRestrictBottom = narrowBottom;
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
            d.m_ptSelStart = fromBottomRight ? srcB : srcA;
            d.m_ptSelEnd = fromBottomRight ? srcA : srcB;
            d.m_ptLogicalCaret = d.m_ptSelEnd;
        }
        const int dir = vertical ? (forward ? 1 : 3) : (forward ? 0 : 2);
        std::ostringstream what;
        what << "layout " << int(m_layout) << " shape " << int(shape) << " examples " << Show(e.text) << " dir "
             << dir << " count " << count << " type " << type << " step " << userStep << " source "
             << PosText(srcA) << "-" << PosText(srcB) << (fromBottomRight ? " from bottom-right" : "")
             << "\n    text " << Show(lines);
        if (shape == EShape::HiddenLines) {
            what << " hidden";
            for (int64_t y = 0; y < lineCount; ++y)
                if (hidden[size_t(y)])
                    what << " " << y;
        }
        if (shape == EShape::Narrowed)
            what << " narrowed " << narrowTop << ".." << narrowBottom;
        if (shape == EShape::HiddenColumns) {
            what << " widths";
            for (const int32_t p : doc.m_anSepPos)
                what << " " << p;
        }
        trace = what.str();

        const CSeen before = SeenOf(doc, pane);
        CAutoFillDialog dialog;
        if (!pane.view.AutoFillDialogBegin(dialog))
            return "the dialog does not open";
        // The dialog reads every selected cell, a hidden one too; the selected text of a box
        // holds the lines a filter shows.
        const int64_t shownSource = int64_t(std::count(shown.begin(), shown.end(), true));
        const int64_t wantCount = csv ? n : shownSource;
        if (dialog.count != wantCount && !(!csv && shownSource == 0))
            return "the dialog counts " + std::to_string(dialog.count) + " examples, not " +
                   std::to_string(wantCount);
        // The dialog's choices, as the pane's entry hands them on: the count of new cells or
        // lines, the examples added.
        dialog.lines = count + dialog.count;
        dialog.dir = dir;
        dialog.type = type;
        dialog.diff = userStep;
        const int status = pane.view.AutoFillDialogEnd(dialog);
        const CSeen after = SeenOf(doc, pane);
        if (reachesOut || belowHiddenLast) {
            if (status != (reachesOut ? FillNarrowed : FillBelowHiddenLastLine))
                return "a refused fill answered " + std::to_string(status);
            return CheckUndoableStep(pane.view, before, after, before, false, [&] { return SeenOf(doc, pane); },
                                     [] {});
        }
        if (status < 0)
            return "the fill failed with " + std::to_string(status);
        CSeen wanted = after;
        wanted.text = want;

        // The selection reaches the far line, or the filled line nearest to it when the
        // filter hides the far line.
        const int64_t farShown = vertical && isHidden(far) && !written.empty() ? written.back() : far;
        if (csv) {
            // The source's far side is the anchor; the selection reaches the far cell.
            wanted.cellAnchor = forward ? srcA : srcB;
            wanted.cell = vertical ? CPointU{srcA.x, farShown} : CPointU{far, srcA.y};
            // The caret stands at the start of the far cell, counted in the reference's text.
            const CPointU at = wanted.cell;
            const Cells cells = Split(want[size_t(at.y)]);
            int64_t offset = 0;
            for (int64_t i = 0; i < at.x && i < int64_t(cells.size()); ++i)
                offset += int64_t(cells[size_t(i)].size()) + 1;
            wanted.selection = SelectionWanted({offset, at.y}, {offset, at.y}, {offset, at.y});
        } else {
            // The anchor keeps its column (the box's left, or its right when the box was
            // selected from its bottom-right corner) on the source's line away from the fill,
            // the end keeps its column and moves to the far line. A series
            // is numbered over the grown box, which stays as wide as the source;
            // copies are typed into its rows, which leaves a caret after the text on each
            // row: a box of no width at the right edge. A box over lines the filter hides is
            // written a shown row at a time, and the grown box comes back whole.
            const int64_t left = srcA.x, right = srcB.x, top = srcA.y, bottom = srcB.y;
            const int64_t end = farShown;
            bool overHidden = false;
            for (int64_t y = std::min(end, top); y <= std::max(end, bottom); ++y)
                overHidden = overHidden || isHidden(y);
            const int64_t anchorX = fromBottomRight ? right : left, endX = fromBottomRight ? left : right;
            if (read.series || overHidden)
                wanted.selection = forward ? SelectionWanted({anchorX, top}, {endX, end}, {endX, end}, true)
                                           : SelectionWanted({endX, end}, {anchorX, bottom}, {endX, end}, true);
            else
                wanted.selection = forward ? SelectionWanted({right, top}, {right, end}, {right, end}, true)
                                           : SelectionWanted({right, end}, {right, bottom}, {right, bottom}, true);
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
