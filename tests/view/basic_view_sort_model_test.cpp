// A seeded model check of the runs the Delete Duplicates and Sort Columns dialogs end with:
// duplicate lines removed by whole lines or by one or two key columns, with and without
// ignoring case and with adjacent lines only, and the cells of every line put in the order
// of a key line's cells, on separated-values documents in memory, on the temporary line file
// and read in place from UTF-16 LE, UTF-8 and 1252 files; some runs hide lines under a filter
// (both refuse there and change nothing), others narrow it to a part (the removal runs inside
// it, the column sort refuses). A plainly written reference gives what the user must
// see after every run: the lines, the caret and the selection, the modified flag and the
// steps Undo and Redo offer; a run that changes nothing leaves no step. After every run
// Undo gives back exactly what was seen before it and Redo what was seen after it.

#include "core/document/sort/sort_doc.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/text/units_text.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using ov::test::AllStores;
using ov::test::CheckUndoableStep;
using ov::test::EStore;
using ov::test::FileText;
using ov::test::FillStore;
using ov::test::LinesSeenOf;
using ov::test::OpenedAsWritten;
using ov::test::RunSteps;
using ov::test::SelectionWanted;
using ov::test::ShapeRun;
using ov::test::StoreName;

constexpr uint32_t RemoveDuplicates = 0x0C000000u;
constexpr uint32_t IgnoreCase = 0x00000001u;
constexpr uint32_t AdjacentOnly = 0x00020000u;
constexpr uint32_t SortAscending = 0x84000000u;

// ---- the reference ----------------------------------------------------------------------

using CLine = ov::test::CRefLine;

/// The cells lines are made of (no separator, quote or line break inside).
const std::u16string Cells[] = {u"", u"a", u"A", u"b", u"B", u"10", u"9", u"x y"};
/// The cells of a key line of the column sort: distinct, so that their order is one.
const std::u16string KeyCells[] = {u"a", u"b", u"c", u"d", u"e"};

using CGen = ov::test::CSeededGen;

std::vector<std::u16string> Split(const std::u16string& line)
{
    std::vector<std::u16string> cells(1);
    for (const char16_t c : line) {
        if (c == u',')
            cells.emplace_back();
        else
            cells.back() += c;
    }
    return cells;
}

std::u16string Joined(const std::vector<std::u16string>& cells)
{
    std::u16string line;
    for (size_t i = 0; i < cells.size(); ++i)
        line += (i ? u"," : u"") + cells[i];
    return line;
}

std::u16string Folded(std::u16string text)
{
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return text;
}

/// Lines of `columns` cells each (a few repeated, some differing only in case), each ended by
/// LF or now and then by CR LF (a copy keeps its end), and the empty last line a read leaves
/// after the last line end.
std::vector<CLine> MakeLines(CGen& gen, int columns)
{
    std::vector<CLine> lines;
    for (int i = gen.Int(2, 9); i > 0; --i) {
        if (!lines.empty() && gen.Chance(30)) {
            CLine copy = lines[size_t(gen.Int(0, int(lines.size()) - 1))];
            if (gen.Chance(30))
                for (char16_t& c : copy.text)
                    if (c >= u'a' && c <= u'z')
                        c = char16_t(c - u'a' + u'A');
            lines.push_back(copy);
            continue;
        }
        std::vector<std::u16string> cells;
        if (gen.Chance(35)) {
            // A line of distinct cells, which can be a key line of the column sort.
            cells.assign(std::begin(KeyCells), std::end(KeyCells));
            std::shuffle(cells.begin(), cells.end(), gen.Rng());
            cells.resize(size_t(columns));
        } else {
            for (int c = 0; c < columns; ++c)
                cells.push_back(gen.Pick(Cells));
        }
        lines.push_back({Joined(cells), gen.Chance(30) ? LineEndCrLf : LineEndLf});
    }
    lines.push_back({u"", LineEndNone});
    return lines;
}

// ---- what the user sees -----------------------------------------------------------------

using CSeen = ov::test::CLinesSeen;

// ---- the run ----------------------------------------------------------------------------

enum class ECommand { WholeLines, OneColumn, TwoColumns, SortColumns, Count };
const char* CommandName(ECommand c)
{
    static const char* const Names[] = {"duplicates by whole lines", "duplicates by one column",
                                        "duplicates by two columns", "sort columns by a key line"};
    return Names[int(c)];
}

class CRun {
public:
    CRun(uint32_t seed, EStore store, int shape) : m_gen(seed), m_store(store), m_shape(shape) {}
    std::string Go();
    std::map<int, int> m_changedBy;

private:
    std::string Step();
    CSeen Seen();
    int64_t Lines() const { return int64_t(m_ref.size()); }

    CGen m_gen;
    EStore m_store;
    int m_shape;  // 0 plain, 1 lines hidden by a filter, 2 narrowed to a part
    int m_nColumns = 2;
    int64_t m_top = 0, m_bottom = 0;
    CTestModes m_modes;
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

std::string CRun::Go()
{
    m_nColumns = m_gen.Int(2, 4);
    const std::vector<CLine> lines = MakeLines(m_gen, m_nColumns);
    m_doc = std::make_unique<CPaneDoc>();
    if (!FillStore(*m_doc, m_store, FileText(lines), m_file))
        return "could not fill the document";
    m_doc->m_nCsvMode = m_modes.Add(u",", false, false);
    m_doc->m_anSepPos.clear();
    for (int c = 1; c <= m_nColumns; ++c)
        m_doc->m_anSepPos.push_back(c * 8);
    m_pane = std::make_unique<CTestPaneView>(*m_doc);
    m_pane->view.SetCellMode(false);
    m_ref = lines;
    if (const std::string failed = OpenedAsWritten(Seen(), lines); !failed.empty())
        return failed;
    ShapeRun(*m_doc, m_shape, m_ref, m_gen, m_top, m_bottom);
    return RunSteps(10, [&] { return Step(); }, m_trace);
}

std::string CRun::Step()
{
    CPaneDoc& doc = *m_doc;
    CTestPaneView& pane = *m_pane;
    const ECommand command = ECommand(m_gen.Int(0, int(ECommand::Count) - 1));
    m_trace = CommandName(command);
    doc.GetEditState().m_bNewUndoGroup = true;
    pane.view.EditDeselect();
    m_top = 0;
    m_bottom = doc.GetLineCount();
    doc.GetRestrictRange(m_top, m_bottom, 0);
    // A caret inside the narrowed lines, as the user can place it.
    const int64_t caretLine = m_gen.Int(int(m_top), int(std::min<int64_t>(m_bottom, Lines()) - 1));
    pane.view.SetLogicalCaretData({m_gen.Int(0, int(m_ref[size_t(caretLine)].text.size())), caretLine}, false);
    // Where it went (off a hidden line).
    const CPointU caret = pane.Caret();
    const CSeen before = Seen();
    const std::vector<CLine> old = m_ref;

    // The reference. The empty last line is no line of a run.
    const bool filtered = m_shape == 1;
    const bool narrowed = doc.AnyRestrict();
    const int64_t end = std::min<int64_t>(m_bottom, Lines() - 1);
    std::vector<CSortInfo> keys;
    int64_t keyLine = -1;
    if (command == ECommand::SortColumns) {
        // A line of distinct small letters from a drawn one on: the order of equal cells and
        // of the cases is the locale's.
        const std::set<std::u16string> keyCells(std::begin(KeyCells), std::end(KeyCells));
        const int64_t from = m_gen.Int(0, int(Lines()) - 2);
        for (int64_t k = 0; k + 1 < Lines() && keyLine < 0; ++k) {
            const int64_t y = (from + k) % (Lines() - 1);
            const std::vector<std::u16string> c = Split(m_ref[size_t(y)].text);
            const bool letters =
                std::all_of(c.begin(), c.end(), [&](const std::u16string& t) { return keyCells.count(t) != 0; });
            if (letters && std::set<std::u16string>(c.begin(), c.end()).size() == c.size())
                keyLine = y;
        }
        if (keyLine < 0) {
            m_trace += " (left out: no key line of distinct letters)";
            return "";
        }
        m_trace += " " + std::to_string(keyLine);
        if (!filtered && !narrowed) {
            std::vector<size_t> order(static_cast<size_t>(m_nColumns));
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            const std::vector<std::u16string> keyCells = Split(m_ref[size_t(keyLine)].text);
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keyCells[a] < keyCells[b]; });
            bool identity = true;
            for (size_t i = 0; i < order.size(); ++i)
                identity = identity && order[i] == i;
            for (int64_t y = 0; y + 1 < Lines() && !identity; ++y) {
                const std::vector<std::u16string> c = Split(m_ref[size_t(y)].text);
                std::vector<std::u16string> sorted;
                for (size_t i : order)
                    sorted.push_back(c[i]);
                m_ref[size_t(y)].text = Joined(sorted);
            }
        }
    } else {
        uint32_t flags = RemoveDuplicates;
        if (m_gen.Chance(40))
            flags |= IgnoreCase;
        if (m_gen.Chance(30))
            flags |= AdjacentOnly;
        std::vector<int32_t> columns;
        if (command == ECommand::OneColumn) {
            columns = {m_gen.Int(0, m_nColumns - 1)};
        } else if (command == ECommand::TwoColumns) {
            const int32_t a = m_gen.Int(0, m_nColumns - 2);
            columns = {a, m_gen.Int(a + 1, m_nColumns - 1)};
        }
        if (columns.empty())
            keys.push_back({-1, flags});
        for (const int32_t c : columns)
            keys.push_back({c, flags});
        m_trace += (flags & IgnoreCase) ? ", ignoring case" : "";
        m_trace += (flags & AdjacentOnly) ? ", adjacent only" : "";
        for (const int32_t c : columns)
            m_trace += ", column " + std::to_string(c);
        const auto keyOf = [&](const CLine& line) {
            std::u16string key;
            if (columns.empty()) {
                key = line.text;
            } else {
                const std::vector<std::u16string> cells = Split(line.text);
                for (const int32_t c : columns)
                    key += cells[size_t(c)] + u'\x1F';
            }
            return (flags & IgnoreCase) ? Folded(key) : key;
        };
        if (!filtered) {
            std::vector<CLine> kept(m_ref.begin(), m_ref.begin() + m_top);
            std::set<std::u16string> seen;
            std::u16string previous;
            for (int64_t y = m_top; y < end; ++y) {
                const std::u16string key = keyOf(m_ref[size_t(y)]);
                const bool repeat = (flags & AdjacentOnly) ? y > m_top && key == previous : !seen.insert(key).second;
                previous = key;
                if (!repeat)
                    kept.push_back(m_ref[size_t(y)]);
            }
            kept.insert(kept.end(), m_ref.begin() + end, m_ref.end());
            m_ref = kept;
        }
    }

    // The run, by the pane's roads.
    const int32_t status = command == ECommand::SortColumns ? pane.view.SortColumns(keyLine, SortAscending, u"en-US")
                                                            : pane.view.Sort(keys, u"");
    m_trace += " (status " + std::to_string(status) + ")";
    if (narrowed)
        m_trace += ", narrowed to lines " + std::to_string(m_top) + " to " + std::to_string(m_bottom);

    const CSeen after = Seen();
    bool changed = m_ref.size() != old.size();
    for (size_t y = 0; !changed && y < m_ref.size(); ++y)
        changed = m_ref[y].text != old[y].text;
    // The caret stays where it was, inside the document; no selection.
    CPointU wantCaret = caret;
    wantCaret.y = std::min<int64_t>(wantCaret.y, Lines() - 1);
    wantCaret.x = std::min<int64_t>(wantCaret.x, int64_t(m_ref[size_t(wantCaret.y)].text.size()));
    // Below the narrowed lines after a removal, at the end of the last of them.
    const int64_t removed = int64_t(old.size()) - Lines();
    if (narrowed && removed > 0 && wantCaret.y >= m_bottom - removed) {
        wantCaret.y = m_bottom - removed - 1;
        wantCaret.x = int64_t(m_ref[size_t(wantCaret.y)].text.size());
    }
    CSeen want = after;
    want.lines = m_ref;
    want.sel = SelectionWanted(wantCaret, wantCaret, wantCaret);
    return CheckUndoableStep(
        pane.view, before, after, want, changed, [&] { return Seen(); }, [&] { ++m_changedBy[int(command)]; });
}

class SortDuplicatesModel : public ::testing::TestWithParam<EStore> {};

TEST_P(SortDuplicatesModel, EveryDuplicateRemovalAndColumnSortEqualsThePlainReferenceAndUndoAndRedoGiveBackWhatWasSeen)
{
    CPaneSettingsGuard settings;
    std::map<int, int> changedBy;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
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
    for (int c = 0; c < int(ECommand::Count); ++c) {
        EXPECT_GT(changedBy[c], 0) << CommandName(ECommand(c));
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, SortDuplicatesModel, ::testing::ValuesIn(AllStores), [](const auto& info) {
    std::string id = StoreName(info.param);
    for (char& c : id)
        c = (c == ' ' || c == '-') ? '_' : c;
    return id;
});

}  // namespace
