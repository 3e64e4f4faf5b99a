// Sorting by the selected columns from the view: a seeded model check of sorts over the
// whole document, plain, box, multi-selection and cell ranges in every mode against a
// stable sort of the test's own keys (text, selection, caret, multi-selection, undo and
// redo); the edge cases and refusals as one table; the locale name too long, an engine
// failure in either pass and a box shrunk by removed duplicates; the colours of moved
// lines against the same text coloured from scratch; and a seeded model of hostile lines
// sorted through the view by the line or a column (text, line ends, caret, selection, what
// Undo and Redo offer).

#include "core/document/basic_doc.h"
#include "core/document/layout/markdown_data.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/document/sort/sort_doc.h"
#include "core/document/history/undo_info.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/document/colour/scan_attr.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/config_core.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/text/units_text.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/sorted_lines_model.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/pane_fixture.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ov::sortdoc;
constexpr uint32_t Asc = ov::SortAscendingBit;
constexpr uint32_t Bin = ov::ovSortBinaryComparison;
constexpr int BadArg = int(0x80070057u);
constexpr int NoSelection = int(0xA0000012u);
constexpr int OutsideRestrict = int(0xA0000019u);

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::string P(CPointU p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

/// The cell of a comma-separated line (no quotes in these texts); column -1 the line.
std::u16string CellOf(const std::u16string& t, int32_t column)
{
    if (column < 0)
        return t;
    size_t at = 0;
    for (int32_t c = 0; c < column; ++c) {
        const size_t comma = t.find(u',', at);
        if (comma == std::u16string::npos)
            return {};
        at = comma + 1;
    }
    const size_t comma = t.find(u',', at);
    return t.substr(at, comma == std::u16string::npos ? std::u16string::npos : comma - at);
}

/// A pane over a document object filled as asked, comma-separated when csv.
struct CSortPane {
    explicit CSortPane(const std::u16string& text, bool csv = true, EDocStorage storage = EDocStorage::Memory)
        : hooks(core)
    {
        ok = FillDocument(doc, storage, text, file);
        if (csv) {
            doc.m_nCsvMode = modes.Add(u",", false, false);
            doc.m_anSepPos = {10, 20, 30, 40, 50};
        }
        core.m_pDoc = &doc;
        core.m_pData = &data;
    }
    ~CSortPane()
    {
        delete data.m_pSelArray;
        delete data.m_pSearchSelArray;
    }
    void Caret(CPointU at)
    {
        data.m_bSel = 0;
        data.m_bBox = 0;
        data.m_ptSelStart = data.m_ptSelEnd = data.m_ptLogicalCaret = at;
    }
    void Select(CPointU a, CPointU b, bool box = false)
    {
        data.m_bSel = 1;
        data.m_bBox = box;
        data.m_ptSelStart = a;
        data.m_ptSelEnd = b;
        data.m_ptLogicalCaret = b;
    }
    /// Selections given top down, stored bottom first.
    void Multi(std::vector<CSel> topDown)
    {
        std::reverse(topDown.begin(), topDown.end());
        delete data.m_pSelArray;
        data.m_pSelArray = new std::vector<CSel>(std::move(topDown));
        data.m_bSel = 1;
        data.m_ptLogicalCaret = SelCaret(data.m_pSelArray->front());
    }
    int Sort(const std::vector<CSortInfo>& keys, int mode, const char16_t* locale = u"", int64_t* count = nullptr)
    {
        return core.SortColumnCore(hooks, &keys, count, mode, locale, nullptr, 0);
    }
    std::vector<std::u16string> Lines()
    {
        std::vector<std::u16string> out;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            out.push_back(doc.RecordAt(y)->GetCString(&doc));
        return out;
    }
    /// What the user sees of the selection, in words.
    std::string SelState() const
    {
        std::string s = "sel " + std::to_string(data.m_bSel) + " box " + std::to_string(data.m_bBox) + " " +
                        P(data.m_ptSelStart) + "-" + P(data.m_ptSelEnd) + " caret " + P(data.m_ptLogicalCaret);
        if (data.m_pSelArray)
            s += " multi " + std::to_string(data.m_pSelArray->size());
        return s;
    }

    CTestModes modes;
    CBasicDoc doc{nullptr, nullptr};
    std::unique_ptr<CTempTestFile> file;
    CViewData data;
    CViewCore core;
    CTestViewHooks hooks{core};
    bool ok = false;
};

std::u16string Join(const std::vector<std::u16string>& lines)
{
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? u"\n" : u"") + lines[i];
    return text;
}

// ---- The reference ----------------------------------------------------------------

/// Lexicographic by the keys (each ascending or descending, code-unit order), stable.
/// keyOf gives the text of an item for a key.
template <class TKeyOf>
std::vector<size_t> ModelOrder(size_t n, const std::vector<CSortInfo>& keys, TKeyOf keyOf)
{
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (const CSortInfo& k : keys) {
            const std::u16string ka = keyOf(a, k), kb = keyOf(b, k);
            if (ka == kb)
                continue;
            return (k.m_dwFlags & Asc) ? ka < kb : kb < ka;
        }
        return false;
    });
    return order;
}

/// Lines [first, end) sorted by the keys' cells.
void ModelSortRange(std::vector<std::u16string>& lines, const std::vector<CSortInfo>& keys, int64_t first, int64_t end)
{
    const std::vector<std::u16string> items(lines.begin() + first, lines.begin() + end);
    const std::vector<size_t> order =
        ModelOrder(items.size(), keys, [&](size_t i, const CSortInfo& k) { return CellOf(items[i], k.m_nColumn); });
    for (size_t p = 0; p < order.size(); ++p)
        lines[size_t(first) + p] = items[order[p]];
}

/// The lines of the selections (top down) sorted by the selected text; every selection
/// moves with its line. Returns the new selections, top down.
std::vector<CSel> ModelSortSels(std::vector<std::u16string>& lines, const std::vector<CSel>& topDown,
                                const std::vector<CSortInfo>& keys)
{
    auto span = [&](size_t i) {
        const CSel& s = topDown[i];
        const std::u16string& t = lines[size_t(s.m_nStartLine)];
        const size_t a = std::min<size_t>(size_t(std::min(s.m_nStartPos, s.m_nEndPos)), t.size());
        const size_t b = std::min<size_t>(size_t(std::max(s.m_nStartPos, s.m_nEndPos)), t.size());
        return t.substr(a, b - a);
    };
    const std::vector<size_t> order = ModelOrder(topDown.size(), keys, [&](size_t i, const CSortInfo&) { return span(i); });
    std::vector<std::u16string> texts;
    for (const CSel& s : topDown)
        texts.push_back(lines[size_t(s.m_nStartLine)]);
    std::vector<CSel> out;
    for (size_t p = 0; p < order.size(); ++p) {
        const int64_t line = topDown[p].m_nStartLine;
        lines[size_t(line)] = texts[order[p]];
        CSel moved = topDown[order[p]];
        moved.m_nStartLine = moved.m_nEndLine = moved.m_nCaretLine = line;
        out.push_back(moved);
    }
    return out;
}

std::string Describe(const std::vector<CSel>& sels)
{
    std::string s;
    for (const CSel& e : sels)
        s += "[" + std::to_string(e.m_nStartLine) + ":" + std::to_string(e.m_nStartPos) + "-" +
             std::to_string(e.m_nEndPos) + "]";
    return s;
}

/// One undo or redo step: whether it replayed, and the caret and selection it gave back.
struct CReplayed {
    bool ok = false;
    CPointU caret, selStart, selEnd;
};
CReplayed Replay(CDocCore& doc, bool redo)
{
    CReplayed r;
    doc.GetMacroRecorder()->FinishInsert(true);
    doc.GetEditState().m_bNewUndoGroup = true;
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    r.ok = doc.UndoRedo(r.caret, redo, r.selStart, r.selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31,
                        cell);
    delete sels;
    return r;
}

// ---- The model check ------------------------------------------------------------------

const char16_t* const Values[] = {u"a", u"b", u"ab", u"c", u"", u"ba"};

std::u16string RandomRow(std::mt19937& rng)
{
    std::u16string row;
    for (int c = 0; c < 5; ++c)
        row += (c ? u"," : u"") + std::u16string(Values[rng() % 6]);
    return row;
}

enum class ERange { Document, Plain, Box, Multi, Cells, None };

class ViewSortModel : public ::testing::TestWithParam<std::tuple<uint32_t, EDocStorage>> {};

// Random documents and ranges; after every sort the text equals the model's, the selection,
// the caret and the multi-selection cover the sorted rows, and undo and redo give the text
// before and after.
TEST_P(ViewSortModel, SortsAsAStableSortOfTheSameKeys)
{
    const auto [seed, storage] = GetParam();
    std::mt19937 rng(seed);
    for (int round = 0; round < 40; ++round) {
        const int rows = 4 + int(rng() % 10);
        std::vector<std::u16string> model;
        for (int i = 0; i < rows; ++i)
            model.push_back(RandomRow(rng));
        if (rng() % 4 == 0)
            model.push_back(u"");
        CSortPane pane(Join(model), true, storage);
        ASSERT_TRUE(pane.ok);
        const int64_t n = int64_t(model.size());
        std::ostringstream log;
        log << "round " << round << " text:\n" << Narrow(Join(model)) << "\n";
        for (int step = 0; step < 6; ++step) {
            // Keys: the whole line, one of the columns 2 to 4, or all three.
            std::vector<CSortInfo> keys;
            const uint32_t dir = rng() % 3 ? Asc : 0;
            switch (rng() % 3) {
            case 0: keys = {{-1, dir | Bin}}; break;
            case 1: keys = {{int32_t(1 + rng() % 3), dir | Bin}}; break;
            default: keys = {{1, dir | Bin}, {2, (rng() % 2 ? Asc : 0) | Bin}, {3, dir | Bin}}; break;
            }
            const int mode = int(rng() % 3);
            ERange range = ERange(rng() % 6);
            pane.hooks.EditDeselect();
            pane.doc.m_bCsvCellMode = 0;
            pane.data.m_ptCellAnchor = pane.data.m_ptCell = {0, -1};
            const std::vector<std::u16string> before = model;
            std::vector<CSel> multi;
            CPointU a, b;
            auto rowLen = [&](int64_t y) { return int64_t(model[size_t(y)].size()); };
            switch (range) {
            case ERange::Plain: {
                const int64_t y1 = int64_t(rng() % uint32_t(n - 1));
                const int64_t y2 = y1 + 1 + int64_t(rng() % uint32_t(n - 1 - y1));
                a = {int64_t(rng() % uint32_t(rowLen(y1) + 1)), y1};
                b = {rng() % 3 == 0 ? 0 : int64_t(rng() % uint32_t(rowLen(y2) + 1)), y2};
                if (rng() % 2)
                    pane.Select(a, b);
                else
                    pane.Select(b, a);
                break;
            }
            case ERange::Box: {
                const int64_t y1 = int64_t(rng() % uint32_t(n - 1));
                const int64_t y2 = y1 + 1 + int64_t(rng() % uint32_t(n - 1 - y1));
                // Columns inside every line but an empty last one.
                const int64_t x1 = int64_t(rng() % 5), x2 = int64_t(rng() % 5);
                a = {x1, y1};
                b = {model[size_t(y2)].empty() ? 0 : x2, y2};
                pane.Select(a, b, true);
                break;
            }
            case ERange::Multi: {
                for (int64_t y = 0; y < n; ++y) {
                    if (rng() % 2)
                        continue;
                    const int32_t x1 = int32_t(rng() % uint32_t(rowLen(y) + 1));
                    const int32_t x2 = x1 + int32_t(rng() % uint32_t(rowLen(y) - x1 + 1));
                    multi.push_back(MakeSel({x1, y}, {x2, y}, {x2, y}));
                }
                if (multi.empty())
                    multi.push_back(MakeSel({0, 0}, {1, 0}, {1, 0}));
                pane.Multi(multi);
                break;
            }
            case ERange::Cells:
                pane.doc.m_bCsvCellMode = 1;
                a = {int64_t(rng() % 5), int64_t(rng() % uint32_t(n))};
                b = {int64_t(rng() % 5), int64_t(rng() % uint32_t(n))};
                pane.data.m_ptCellAnchor = a;
                pane.data.m_ptCell = b;
                pane.data.m_ptLogicalCaret = {0, b.y};
                break;
            default:
                pane.Caret({int64_t(rng() % uint32_t(rowLen(0) + 1)), 0});
                break;
            }
            if (range == ERange::Cells && PosEqual(a, b))
                range = ERange::None;
            if (range == ERange::Document)
                range = ERange::None;
            const size_t undoBefore = pane.doc.m_UndoList.Size();
            log << "step " << step << " range " << int(range) << " mode " << mode << " keys " << keys.size() << " col "
                << keys[0].m_nColumn << " dir " << (dir ? "asc" : "desc") << " " << pane.SelState() << " a " << P(a)
                << " b " << P(b) << " " << Describe(multi) << "\n";

            // What the model expects. A multi-selection is sorted in every mode; the empty
            // last line of a text that ends with a line end never takes part.
            int expected = 0;
            const bool wholeDoc = range != ERange::Multi && (mode == 0 || range == ERange::None);
            const CPointU top = PosLess(a, b) ? a : b, bottom = PosLess(a, b) ? b : a;
            const bool oneLine =
                !wholeDoc && range == ERange::Plain &&
                (top.y == bottom.y || (bottom.x == 0 && bottom.y == top.y + 1));
            const int64_t docEnd = model.back().empty() ? n - 1 : n;
            // A box loses an empty last row.
            const bool shrink = !wholeDoc && range == ERange::Box && bottom.y == n - 1 && model.back().empty();
            // A box comes back over the same view columns of its rows (the rows above an empty
            // last one): where those columns lie on the lines the sort put there.
            const CPointU boxA = shrink && a.y == n - 1 ? CPointU{a.x, a.y - 1} : a;
            const CPointU boxB = shrink && b.y == n - 1 ? CPointU{b.x, b.y - 1} : b;
            const CPointU viewA = pane.doc.LogicalToView(boxA, false, false);
            const CPointU viewB = pane.doc.LogicalToViewLimit(boxB, true, true, false);
            const CPointU viewCaret = pane.doc.LogicalToView(boxB, false, false);
            std::vector<CSel> wantSels;
            bool single = false;
            int64_t first = 0, end = docEnd;
            if (range == ERange::None && mode == 1)
                expected = NoSelection;
            if (oneLine && mode == 1)
                expected = 1;
            if (range == ERange::Multi) {
                // A selection on the empty last line stays there.
                const bool stays = multi.size() > 1 && multi.back().m_nStartLine == n - 1 && model.back().empty();
                const std::vector<CSel> items(multi.begin(), multi.end() - (stays ? 1 : 0));
                wantSels = ModelSortSels(model, items, keys);
                // One item: nothing to sort (the engine may say so).
                single = items.size() == 1;
                if (stays)
                    wantSels.push_back(multi.back());
            } else if (wholeDoc || oneLine) {
                if (expected == 0)
                    ModelSortRange(model, keys, 0, docEnd);
            } else if (range == ERange::Plain) {
                first = top.y;
                end = bottom.x == 0 ? bottom.y : bottom.y + 1;
                ModelSortRange(model, keys, first, end);
            } else if (range == ERange::Box || range == ERange::Cells) {
                first = range == ERange::Box ? top.y : std::min(a.y, b.y);
                end = std::min(range == ERange::Box ? bottom.y + 1 : std::max(a.y, b.y) + 1, docEnd);
                single = end - first < 2;
                if (range == ERange::Box && keys[0].m_nColumn < 0) {
                    // The box's rows are the items, keyed by the text of its view columns.
                    std::vector<CSel> rowsSels;
                    const int64_t top = viewA.y < viewB.y ? viewA.x : viewB.x;
                    const int64_t bottom = viewA.y < viewB.y ? viewB.x : viewA.x;
                    for (int64_t y = first; y < end; ++y) {
                        int32_t x1 = 0, x2 = 0;
                        pane.doc.GetSelBoxSub(y, int32_t(top), int32_t(bottom), &x1, &x2, false);
                        rowsSels.push_back(MakeSel({x1, y}, {x2, y}, {x2, y}));
                    }
                    ModelSortSels(model, rowsSels, keys);
                } else {
                    ModelSortRange(model, keys, first, end);
                }
            }

            // Lines already in the order asked for: nothing is done or recorded (1). A stable
            // sort leaves the text as it was only so, unless selections over equal lines moved.
            const std::vector<std::u16string> linesBefore = pane.Lines();
            if (expected == 0 && !single && model == linesBefore &&
                (range != ERange::Multi ||
                 std::equal(wantSels.begin(), wantSels.end(), multi.begin(), multi.end(), [](const CSel& x, const CSel& y) {
                     return PosEqual(SelStart(x), SelStart(y)) && PosEqual(SelEnd(x), SelEnd(y));
                 })))
                expected = 1;
            int status = pane.Sort(keys, mode);
            if (single && status == 1) {
                status = 0;
                ASSERT_EQ(pane.doc.m_UndoList.Size(), undoBefore) << log.str();
                continue;
            }
            ASSERT_EQ(status, expected) << log.str();
            ASSERT_EQ(pane.Lines(), model) << log.str() << "got:\n" << Narrow(Join(pane.Lines()));
            const CViewData& d = pane.data;
            if (expected != 0) {
                EXPECT_EQ(pane.doc.m_UndoList.Size(), undoBefore) << "a refused sort leaves no record\n" << log.str();
                continue;
            }
            const bool sortedSel = !wholeDoc && !oneLine;
            if (sortedSel && range == ERange::Plain) {
                ASSERT_TRUE(d.m_bSel) << log.str();
                EXPECT_EQ(P(d.m_ptSelStart), P({0, first})) << log.str();
                EXPECT_EQ(P(d.m_ptSelEnd), P({rowLen(end - 1), end - 1})) << log.str();
                EXPECT_EQ(P(d.m_ptLogicalCaret), P(d.m_ptSelEnd)) << log.str();
            } else if (sortedSel && range == ERange::Box) {
                ASSERT_TRUE(d.m_bSel && d.m_bBox) << log.str();
                EXPECT_EQ(d.m_pSelArray, nullptr) << log.str();
                EXPECT_EQ(d.m_ptSelStart.y, boxA.y) << log.str();
                EXPECT_EQ(d.m_ptSelEnd.y, boxB.y) << log.str();
                EXPECT_EQ(P(d.m_ptSelStart), P(pane.doc.ViewToLogical(viewA, 0x10, -1))) << log.str();
                EXPECT_EQ(P(d.m_ptSelEnd), P(pane.doc.ViewToLogical(viewB, 0x10, -1))) << log.str();
                EXPECT_EQ(P(d.m_ptLogicalCaret), P(pane.doc.ViewToLogical(viewCaret, 0x10, -1))) << log.str();
            } else if (sortedSel && range == ERange::Multi) {
                ASSERT_NE(d.m_pSelArray, nullptr) << log.str();
                std::vector<CSel> got(d.m_pSelArray->rbegin(), d.m_pSelArray->rend());
                EXPECT_EQ(Describe(got), Describe(wantSels)) << log.str();
            } else if (range == ERange::Cells && !wholeDoc) {
                EXPECT_EQ(P(d.m_ptCellAnchor), P(a)) << log.str();
                EXPECT_EQ(P(d.m_ptCell), P(b)) << log.str();
            } else {
                EXPECT_FALSE(d.m_bSel) << "a sort of the whole document drops the selection\n" << log.str();
                EXPECT_EQ(d.m_pSelArray, nullptr) << log.str();
            }
            EXPECT_TRUE(pane.doc.m_bModified) << log.str();
            EXPECT_TRUE(pane.hooks.Called("SortColumnEnd"));
            // Undo gives the text before and the selection record's caret back; redo the sort.
            if (model != before) {
                const CReplayed undone = Replay(pane.doc, false);
                ASSERT_TRUE(undone.ok) << log.str();
                ASSERT_EQ(pane.Lines(), before) << "undo\n" << log.str();
                const CReplayed redone = Replay(pane.doc, true);
                ASSERT_TRUE(redone.ok) << log.str();
                ASSERT_EQ(pane.Lines(), model) << "redo\n" << log.str();
            }
            pane.hooks.m_calls.clear();
        }
    }
}

std::string ModelName(const testing::TestParamInfo<std::tuple<uint32_t, EDocStorage>>& info)
{
    return "seed_" + std::to_string(std::get<0>(info.param)) + "_" + DocStorageId(std::get<1>(info.param));
}
INSTANTIATE_TEST_SUITE_P(Seeds, ViewSortModel,
                         testing::Combine(testing::Values(1u, 2u, 3u),
                                          testing::Values(EDocStorage::Memory, EDocStorage::Utf8File)),
                         ModelName);

// ---- The edge cases ---------------------------------------------------------------------

struct CEdge {
    const char* name;
    std::u16string text;
    bool csv;
    std::function<void(CSortPane&)> setup;
    std::vector<CSortInfo> keys;
    int mode;
    int status;
    std::vector<std::u16string> lines;  // empty: unchanged
    std::function<void(CSortPane&)> check;
};

TEST(ViewSortEdges, TheEdgeCasesOfTheRangeAndTheKeys)
{
    const std::vector<CSortInfo> line{{-1, Asc | Bin}};
    const std::vector<CEdge> cases = {
        {"one_line_selection_mode_2_sorts_the_whole_document", u"c\nb\na", false,
         [](CSortPane& p) { p.Select({0, 1}, {1, 1}); }, line, 2, 0, {u"a", u"b", u"c"},
         [](CSortPane& p) { EXPECT_FALSE(p.data.m_bSel) << "the selection is dropped"; }},
        {"one_line_selection_mode_1_returns_1", u"c\nb\na", false, [](CSortPane& p) { p.Select({0, 1}, {1, 1}); },
         line, 1, 1, {}, nullptr},
        {"selection_to_the_next_line_start_is_one_line", u"c\nb\na", false,
         [](CSortPane& p) { p.Select({0, 0}, {0, 1}); }, line, 1, 1, {}, nullptr},
        {"no_selection_mode_1", u"c\nb\na", false, [](CSortPane& p) { p.Caret({0, 1}); }, line, 1, NoSelection, {},
         nullptr},
        {"no_selection_mode_2_sorts_the_whole_document", u"c\nb\na", false, [](CSortPane& p) { p.Caret({1, 0}); },
         line, 2, 0, {u"a", u"b", u"c"}, nullptr},
        {"selection_ending_at_character_0_leaves_that_line_out", u"d\nc\nb\na", false,
         [](CSortPane& p) { p.Select({0, 0}, {0, 2}); }, line, 1, 0, {u"c", u"d", u"b", u"a"},
         [](CSortPane& p) {
             EXPECT_EQ(P(p.data.m_ptSelStart), "(0,0)");
             EXPECT_EQ(P(p.data.m_ptSelEnd), "(1,1)");
         }},
        {"multi_selection_ending_at_character_0_takes_that_line_in", u"c\nb\na\nz", false,
         [](CSortPane& p) { p.Multi({MakeSel({0, 0}, {1, 0}, {1, 0}), MakeSel({0, 1}, {1, 1}, {1, 1}),
                                     MakeSel({0, 2}, {0, 2}, {0, 2})}); },
         line, 1, 0, {u"a", u"b", u"c", u"z"},
         [](CSortPane& p) {
             ASSERT_NE(p.data.m_pSelArray, nullptr);
             EXPECT_EQ(p.data.m_pSelArray->size(), 3u);
         }},
        {"box_on_the_empty_last_line_sorts_without_it", u"c\nb\na\n", false,
         [](CSortPane& p) { p.Select({1, 0}, {0, 3}, true); }, line, 1, 0, {u"a", u"b", u"c", u""},
         [](CSortPane& p) {
             EXPECT_TRUE(p.data.m_bBox);
             EXPECT_EQ(P(p.data.m_ptSelStart), "(1,0)");
             EXPECT_EQ(P(p.data.m_ptSelEnd), "(0,2)") << "the box lost the empty row";
         }},
        {"box_sorts_by_the_boxed_text", u"x,3\ny,1\nz,2", false,
         [](CSortPane& p) { p.Select({2, 0}, {3, 2}, true); }, line, 1, 0, {u"y,1", u"z,2", u"x,3"},
         [](CSortPane& p) {
             EXPECT_TRUE(p.data.m_bBox);
             EXPECT_EQ(p.data.m_pSelArray, nullptr) << "the multi-selection made for the box is gone";
             EXPECT_EQ(P(p.data.m_ptSelStart), "(2,0)");
             EXPECT_EQ(P(p.data.m_ptSelEnd), "(3,2)");
         }},
        {"duplicates_in_a_box_keep_the_box_over_the_rows_left", u"x,1\na,2\na,2\nb,3\ny,4", true,
         [](CSortPane& p) { p.Select({0, 1}, {1, 3}, true); }, {{-1, ovRemoveDuplicates | ovSortInspectSelOnly}}, 2,
         0, {u"x,1", u"a,2", u"b,3", u"y,4"},
         [](CSortPane& p) {
             EXPECT_TRUE(p.data.m_bBox);
             EXPECT_EQ(P(p.data.m_ptSelStart), "(0,1)");
             EXPECT_EQ(P(p.data.m_ptSelEnd), "(1,2)") << "the bottom row moved up by the removed line";
         }},
        {"caret_follows_its_line", u"c\nb\na", false, [](CSortPane& p) { p.Caret({1, 0}); },
         {{-1, Asc | Bin | ovSortMoveCursor}}, 0, 0, {u"a", u"b", u"c"},
         [](CSortPane& p) {
             EXPECT_EQ(P(p.data.m_ptLogicalCaret), "(1,2)");
             EXPECT_TRUE(p.hooks.Called("LogicalJump (1,2) (-1,-1) 1 -1"));
         }},
        {"cells_sort_their_lines", u"d,1\nc,2\nb,3\na,4", true,
         [](CSortPane& p) {
             p.doc.m_bCsvCellMode = 1;
             p.data.m_ptCellAnchor = {0, 1};
             p.data.m_ptCell = {1, 2};
         },
         {{0, Asc | Bin}}, 1, 0, {u"d,1", u"b,3", u"c,2", u"a,4"}, nullptr},
        {"whole_line_key_with_unquoted_cells", u"b\na", true, [](CSortPane& p) { p.Caret({0, 0}); },
         {{-1, Asc | ovSortUnquoteCells}}, 0, BadArg, {}, nullptr},
        {"column_key_outside_separated_values", u"b,1\na,2", false, [](CSortPane& p) { p.Caret({0, 0}); },
         {{1, Asc | Bin}}, 0, BadArg, {}, nullptr},
        {"selection_outside_the_narrowed_range", u"c\nb\na\nd", false,
         [](CSortPane& p) {
             p.Select({0, 0}, {1, 2});
             p.doc.m_nRestrictTop = 1;
             p.doc.m_nRestrictBottom = 3;
         },
         line, 1, OutsideRestrict, {}, nullptr},
        {"bad_mode", u"b\na", false, nullptr, line, 3, BadArg, {}, nullptr},
        {"no_keys", u"b\na", false, nullptr, {}, 0, BadArg, {}, nullptr},
    };
    for (const CEdge& c : cases) {
        SCOPED_TRACE(c.name);
        CSortPane pane(c.text, c.csv);
        ASSERT_TRUE(pane.ok);
        if (c.setup)
            c.setup(pane);
        const std::vector<std::u16string> before = pane.Lines();
        const size_t undo = pane.doc.m_UndoList.Size();
        EXPECT_EQ(pane.Sort(c.keys, c.mode), c.status);
        EXPECT_EQ(pane.Lines(), c.lines.empty() ? before : c.lines);
        if (c.status != 0) {
            EXPECT_EQ(pane.doc.m_UndoList.Size(), undo) << "a refusal leaves the history as it was";
        }
        if (c.check)
            c.check(pane);
    }
}

TEST(ViewSortKeys, KeysFromTheColumnSelectionOrTheCaret)
{
    struct CCase {
        const char* name;
        std::function<void(CSortPane&)> setup;
        uint32_t kind, flags;
        bool byColumns;
        bool csv;
        std::vector<std::pair<int32_t, uint32_t>> keys;  // empty: refused
    };
    const uint32_t U = ovSortUnquoteCells;
    const std::vector<CCase> cases = {
        {"caret_column_without_a_column_selection", [](CSortPane& p) { p.Caret({3, 1}); }, Asc, U, false, true,
         {{1, Asc | U}}},
        {"selection_top_gives_the_column", [](CSortPane& p) { p.Select({9, 2}, {6, 0}); }, Asc, 0, false, true,
         {{2, Asc}}},
        {"multi_selection_top_gives_the_column",
         [](CSortPane& p) { p.Multi({MakeSel({10, 0}, {9, 0}, {9, 0}), MakeSel({0, 2}, {1, 2}, {1, 2})}); }, Asc, 0,
         false, true, {{3, Asc}}},
        {"columns_2_to_4_make_three_keys",
         [](CSortPane& p) {
             p.data.m_nSelColFirst = 1;
             p.data.m_nSelColLast = 3;
         },
         Asc, U, false, true, {{1, Asc | U}, {2, Asc | U}, {3, Asc | U}}},
        {"columns_picked_right_to_left",
         [](CSortPane& p) {
             p.data.m_nSelColFirst = 3;
             p.data.m_nSelColLast = 1;
         },
         Asc, 0, false, true, {{1, Asc}, {2, Asc}, {3, Asc}}},
        {"inspect_not_selected_only_makes_a_whole_line_key",
         [](CSortPane& p) {
             p.data.m_nSelColFirst = 1;
             p.data.m_nSelColLast = 3;
         },
         Asc, ovSortInspectNotSelOnly | U, false, true, {{-1, Asc | ovSortInspectNotSelOnly}}},
        {"outside_separated_values_a_whole_line_key", [](CSortPane& p) { p.Caret({3, 1}); }, Asc, U, false, false,
         {{-1, Asc}}},
        {"duplicates_by_columns",
         [](CSortPane& p) {
             p.data.m_nSelColFirst = 2;
             p.data.m_nSelColLast = 3;
         },
         ovRemoveDuplicates, 0x1, true, true,
         {{2, ovRemoveDuplicates | ovSortInspectSelOnly}, {3, ovRemoveDuplicates | ovSortInspectSelOnly}}},
        {"duplicates_of_whole_lines",
         [](CSortPane& p) {
             p.data.m_nSelColFirst = 2;
             p.data.m_nSelColLast = 3;
         },
         ovRemoveDuplicates, 0x1, false, true, {{-1, ovRemoveDuplicates}}},
        {"refused_in_large_file_mode", [](CSortPane& p) { p.doc.m_bFastView = true; }, Asc, 0, false, true, {}},
        {"refused_while_reading", [](CSortPane& p) { p.doc.m_bReading = 1; }, Asc, 0, false, true, {}},
        {"refused_while_a_filter_is_in_force", [](CSortPane& p) { SetFilterInForce(p.doc, true); }, Asc, 0, false, true,
         {}},
        {"refused_in_the_markdown_view",
         [](CSortPane& p) {
             static CMarkdownData markdown;
             p.doc.m_pMarkdown = &markdown;
         },
         Asc, 0, false, true, {}},
        {"refused_for_a_selection_outside_the_narrowed_range",
         [](CSortPane& p) {
             p.Select({0, 0}, {2, 2});
             p.doc.m_nRestrictTop = 1;
         },
         Asc, 0, false, true, {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSortPane pane(u"a0,a1,a2,a3\nb0,b1,b2,b3\nc0,c1,c2,c3", c.csv);
        ASSERT_TRUE(pane.ok);
        c.setup(pane);
        std::vector<CSortInfo> keys;
        const bool made = pane.core.MakeSortSelInfo(c.kind, c.flags, c.byColumns, keys);
        pane.doc.m_bReading = 0;
        pane.doc.m_bFastView = false;
        pane.doc.m_pMarkdown = nullptr;
        SetFilterInForce(pane.doc, false);
        EXPECT_EQ(made, !c.keys.empty());
        std::vector<std::pair<int32_t, uint32_t>> got;
        for (const CSortInfo& k : keys)
            got.emplace_back(k.m_nColumn, k.m_dwFlags);
        EXPECT_EQ(got, c.keys);
    }
}

// ---- The faults -----------------------------------------------------------------------

// A locale name longer than 84 units is refused before anything changes; 84 units reach the
// locale hook whole.
TEST(ViewSortFaults, ALocaleNameLongerThan84UnitsIsRefused)
{
    for (const size_t length : {size_t(84), size_t(85)}) {
        SCOPED_TRACE(length);
        CSortPane pane(u"c\nb\na", false);
        ASSERT_TRUE(pane.ok);
        pane.Select({0, 0}, {1, 2});
        const std::string sel = pane.SelState();
        const std::u16string name(length, u'x');
        const int status = pane.Sort({{-1, Asc | Bin}}, 1, name.c_str());
        if (length == 84) {
            EXPECT_EQ(status, 0);
            ASSERT_EQ(pane.hooks.m_sortLocales.size(), 1u);
            EXPECT_EQ(pane.hooks.m_sortLocales[0], name);
            continue;
        }
        EXPECT_EQ(status, BadArg);
        EXPECT_EQ(pane.Lines(), (std::vector<std::u16string>{u"c", u"b", u"a"}));
        EXPECT_EQ(pane.SelState(), sel);
        EXPECT_EQ(pane.doc.m_UndoList.Size(), 0u);
        EXPECT_TRUE(pane.hooks.m_sortLocales.empty());
        EXPECT_FALSE(pane.doc.m_bModified);
    }
}

// A failing locale hook is the result, and the view and the history stay as they were.
TEST(ViewSortFaults, AFailingLocaleHookChangesNothing)
{
    CSortPane pane(u"c\nb\na\nd", false);
    ASSERT_TRUE(pane.ok);
    pane.Select({1, 0}, {0, 2}, true);
    const std::string sel = pane.SelState();
    pane.hooks.m_nSortLocaleAnswer = int(0x80004005u);
    EXPECT_EQ(pane.Sort({{-1, Asc | Bin}}, 1, u"en-US"), int(0x80004005u));
    EXPECT_EQ(pane.Lines(), (std::vector<std::u16string>{u"c", u"b", u"a", u"d"}));
    EXPECT_EQ(pane.SelState(), sel) << "the box is a box again";
    EXPECT_EQ(pane.doc.m_UndoList.Size(), 0u);
}

// An engine failure in the second criterion's pass or in the duplicate pass leaves the text,
// the bookmarks, the history and the selection as before.
TEST(ViewSortFaults, AnEngineFailureLeavesEverythingAsBefore)
{
    struct CCase {
        const char* name;
        std::vector<CSortInfo> keys;
        bool box;
    };
    const CCase cases[] = {
        {"second_criterion", {{0, Asc | Bin}, {1, Asc | Bin}}, false},
        {"second_criterion_box", {{-1, Asc | Bin}, {-1, Bin}}, true},
        {"duplicate_pass", {{-1, ovRemoveDuplicates}}, false},
        {"duplicate_pass_box", {{-1, ovRemoveDuplicates | ovSortInspectSelOnly}}, true},
    };
    for (const CCase& c : cases) {
        for (const EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf8File}) {
            SCOPED_TRACE(std::string(c.name) + " " + DocStorageName(storage));
            CSortPane pane(u"b,2\na,1\nb,2\nc,3\na,1", true, storage);
            ASSERT_TRUE(pane.ok);
            // An edit before, so that the history has something the failure must keep.
            pane.doc.RecordAt(1)->m_byFlags |= LINE_BOOKMARK;
            pane.doc.m_nBookmarks.fetch_add(1);
            CPointU at{0, 4};
            TypeText(pane.doc, at, u"z");
            const size_t undo = pane.doc.m_UndoList.Size();
            pane.Select({0, 0}, {1, 4}, c.box);
            const std::string sel = pane.SelState();
            const std::vector<std::u16string> before = pane.Lines();
            CSortDocSeams sortSeams;
            sortSeams.nFailCriterion = 1;
            CDuplicateSeams dupSeams;
            dupSeams.bFailMarks = true;
            pane.doc.m_pSortSeams = &sortSeams;
            pane.doc.m_pDuplicateSeams = &dupSeams;
            EXPECT_LT(pane.Sort(c.keys, 1), 0);
            pane.doc.m_pSortSeams = nullptr;
            pane.doc.m_pDuplicateSeams = nullptr;
            EXPECT_EQ(pane.Lines(), before);
            EXPECT_EQ(pane.doc.m_UndoList.Size(), undo);
            EXPECT_EQ(pane.SelState(), sel);
            for (int64_t y = 0; y < pane.doc.GetLineCount(); ++y)
                EXPECT_EQ((pane.doc.RecordAt(y)->m_byFlags & LINE_BOOKMARK) != 0, y == 1) << "line " << y;
            // The edit before is still the step undo offers.
            ASSERT_TRUE(UndoOnce(pane.doc, false));
            EXPECT_EQ(pane.Lines()[4], u"a,1");
        }
    }
}

// Removing all but one row of a three-row box leaves a box of one row, never one that ends
// above its start; in cell mode the lower cell line moves up alike.
TEST(ViewSortFaults, DuplicatesRemovedFromABoxLeaveAtLeastOneRow)
{
    const std::vector<CSortInfo> dup{{-1, ovRemoveDuplicates | ovSortInspectSelOnly}};
    {
        CSortPane pane(u"x\na\na\na\ny", false);
        ASSERT_TRUE(pane.ok);
        pane.Select({1, 3}, {0, 1}, true);
        int64_t count = 0;
        ASSERT_EQ(pane.Sort(dup, 1, u"", &count), 0);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(pane.Lines(), (std::vector<std::u16string>{u"x", u"a", u"y"}));
        EXPECT_TRUE(pane.data.m_bBox);
        EXPECT_EQ(P(pane.data.m_ptSelStart), "(1,1)");
        EXPECT_EQ(P(pane.data.m_ptSelEnd), "(0,1)");
        EXPECT_EQ(pane.data.m_ptLogicalCaret.y, 1);
    }
    {
        CSortPane pane(u"x,1\na,1\na,1\na,1\ny,1", true);
        ASSERT_TRUE(pane.ok);
        pane.doc.m_bCsvCellMode = 1;
        pane.data.m_ptCellAnchor = {0, 1};
        pane.data.m_ptCell = {1, 3};
        int64_t count = 0;
        ASSERT_EQ(pane.Sort({{-1, ovRemoveDuplicates}}, 1, u"", &count), 0);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(pane.Lines(), (std::vector<std::u16string>{u"x,1", u"a,1", u"y,1"}));
        EXPECT_EQ(P(pane.data.m_ptCellAnchor), "(0,1)");
        EXPECT_EQ(P(pane.data.m_ptCell), "(1,1)");
    }
}

// ---- Colours --------------------------------------------------------------------------

/// The colouring of the colour tests: both quotes, which end at line ends (Plain), with
/// "/* */" comments (Block), or going on over line ends (Continued).
enum class EColouring { Plain, Block, Continued };

std::unique_ptr<CConfigCore> ColourConfig(EColouring kind)
{
    auto config = std::make_unique<CConfigCore>();
    CCustomizeInfo& ci = config->m_CustomizeInfo;
    ci = CCustomizeInfo{};
    ci.m_bQuoteType = 3;
    if (kind == EColouring::Block) {
        std::copy_n(u"/*", 3, ci.m_szMultiCommentBegin);
        std::copy_n(u"*/", 3, ci.m_szMultiCommentEnd);
    }
    config->MakeLowerDelimiters(0);
    for (unsigned k = 0; k < CConfigCore::SlotCount; ++k)
        config->MarkFirstChars(k);
    if (kind == EColouring::Continued)
        config->m_aSlots[0].m_byteQuoteType |= 4;
    return config;
}

/// A document of lines under a colouring, its comment states computed, and a pane over it.
struct CColourPane {
    CColourPane(EColouring kind, const std::vector<std::u16string>& lines) : config(ColourConfig(kind))
    {
        doc.m_pConfig = config.get();
        ov::InstallTokenizer(&doc);
        doc.AppendLines(lines);
        doc.SetViewLines(0, doc.GetLineCount(), -1, false);
        doc.ReCalcComment();
        core.m_pDoc = &doc;
        core.m_pData = &data;
    }
    /// The whole document sorted by its lines.
    int Sort()
    {
        const std::vector<CSortInfo> keys{{-1, Asc | Bin}};
        return core.SortColumnCore(hooks, &keys, nullptr, 0, u"", nullptr, 0);
    }
    std::vector<std::u16string> Lines()
    {
        std::vector<std::u16string> out;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            out.push_back(doc.RecordAt(y)->GetCString(&doc));
        return out;
    }
    std::unique_ptr<CConfigCore> config;
    CTestDoc doc;
    CViewData data;
    CViewCore core;
    CTestViewHooks hooks{core};
};

/// The colour words of a line coloured from a start state.
std::vector<uint32_t> ColourOf(CDocCore& doc, const std::u16string& line, uint8_t state)
{
    CColorArrayInfo info;
    doc.CalcColorPos(&info, line.c_str(), int32_t(line.size()), 0, int32_t(line.size()), state, 0, false, false,
                     0x010101, 0, 0, 0);
    const size_t n = std::min(size_t(info.m_nTo - info.m_nFrom), info.m_adwColor.size());
    return std::vector<uint32_t>(info.m_adwColor.begin(), info.m_adwColor.begin() + std::ptrdiff_t(n));
}

// Quotes that end at line ends carry nothing from line to line: a sort leaves the comment
// states alone and clears no colours.
TEST(ViewSortColours, QuotesEndingAtLineEndsNeedNoRecolouring)
{
    CColourPane pane(EColouring::Plain, {u"b \"x", u"a"});
    EXPECT_FALSE(pane.doc.CarriesCommentState());
    ASSERT_EQ(pane.Sort(), 0);
    EXPECT_EQ(pane.Lines(), (std::vector<std::u16string>{u"a", u"b \"x"}));
    EXPECT_TRUE(pane.hooks.CallsOf("ColorsCleared").empty());
}

// After a sort, every line's colours equal those of the same text coloured from scratch:
// with block comments and with quotes that go on over line ends.
TEST(ViewSortColours, MovedLinesTakeTheStateOfTheirNewPlace)
{
    struct CCase {
        const char* name;
        EColouring kind;
        std::vector<std::u16string> lines;
    };
    const CCase cases[] = {
        {"block_comment", EColouring::Block, {u"d /* x", u"a", u"c */ y", u"b"}},
        {"quote_over_lines", EColouring::Continued, {u"d \"x", u"a", u"c\" y", u"b"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CColourPane pane(c.kind, c.lines);
        EXPECT_TRUE(pane.doc.CarriesCommentState());
        ASSERT_EQ(pane.Sort(), 0);
        EXPECT_FALSE(pane.doc.GetEditState().m_bColourChanged) << "the view recomputed the colours";
        EXPECT_TRUE(pane.hooks.Called("ColorsCleared 0"));
        const std::vector<std::u16string> sorted = pane.Lines();
        EXPECT_EQ(sorted, (std::vector<std::u16string>{u"a", u"b", c.lines[2], c.lines[0]}));
        CColourPane fresh(c.kind, sorted);
        for (int64_t y = 0; y < pane.doc.GetLineCount(); ++y) {
            SCOPED_TRACE(y);
            const uint8_t state = pane.doc.RecordAt(y)->GetCommentState(&pane.doc);
            const uint8_t want = fresh.doc.RecordAt(y)->GetCommentState(&fresh.doc);
            EXPECT_EQ(state, want);
            EXPECT_EQ(ColourOf(pane.doc, sorted[size_t(y)], state), ColourOf(fresh.doc, sorted[size_t(y)], want));
        }
    }
}

}  // namespace

namespace {

// ---- Hostile lines through the view -----------------------------------------------------

using CHLine = CModelLine;

std::string ShowLines(const std::vector<CHLine>& lines)
{
    return DescribeModelLines(lines);
}

/// The cell of a comma-separated line whose cells may be quoted, column -1 the line: as
/// written between its separators (raw), or unquoted (a doubled quote inside stands for one).
std::u16string QuotedCellOf(const std::u16string& t, int32_t column, bool unquote)
{
    if (column < 0)
        return t;
    if (!unquote) {
        int32_t at = 0;
        bool quoted = false;
        size_t from = 0;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] == u'"')
                quoted = !quoted;
            else if (t[i] == u',' && !quoted) {
                if (at == column)
                    return t.substr(from, i - from);
                ++at;
                from = i + 1;
            }
        }
        return at == column ? t.substr(from) : std::u16string();
    }
    std::u16string cell;
    int32_t at = 0;
    bool quoted = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const char16_t c = t[i];
        if (quoted) {
            if (c == u'"' && i + 1 < t.size() && t[i + 1] == u'"') {
                if (at == column)
                    cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else if (at == column) {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            if (at == column)
                return cell;
            ++at;
        } else if (at == column) {
            cell += c;
        }
    }
    return at == column ? cell : std::u16string();
}

/// Code points in order (what a binary comparison orders by), an unpaired surrogate as U+FFFD.
std::u32string CodePoints(const std::u16string& s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        out += c;
    }
    return out;
}

struct CHostileKind {
    const char* name;
    uint32_t flags;
};
const CHostileKind HostileKinds[] = {
    {"binary", KindText | Asc | Bin},
    {"binary_descending", KindText | Bin},
    {"locale", KindText | Asc},
    {"locale_descending", KindText},
    {"locale_ignore_case", KindText | Asc | ov::ovSortIgnoreCase},
    {"binary_unquoted", KindText | Asc | Bin | ov::ovSortUnquoteCells},
    {"locale_unquoted", KindText | Asc | ov::ovSortUnquoteCells},
    {"locale_unquoted_descending", KindText | ov::ovSortUnquoteCells},
};

/// The stable order of the items by the key of the kind, the line or its cell (raw, or
/// unquoted): an unquoted cell runs up to its first NUL unit (the text its unquoting
/// writes ends there), and so does a text key, compared through the locale; a binary key
/// of the line or a raw cell keeps every unit (a NUL too), in code point order.
std::vector<size_t> HostileOrder(const std::vector<std::u16string>& texts, int32_t column, const CHostileKind& k)
{
    std::vector<size_t> order(texts.size());
    std::iota(order.begin(), order.end(), size_t(0));
    const bool asc = k.flags & Asc;
    if (k.flags & Bin) {
        std::vector<std::u32string> keys;
        for (const auto& t : texts) {
            std::u16string key = QuotedCellOf(t, column, (k.flags & ov::ovSortUnquoteCells) != 0);
            if (k.flags & ov::ovSortUnquoteCells)
                key = key.substr(0, key.find(u'\0'));
            keys.push_back(CodePoints(key));
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return asc ? keys[a] < keys[b] : keys[b] < keys[a]; });
        return order;
    }
    std::vector<std::u16string> keys;
    for (const auto& t : texts) {
        std::u16string key = QuotedCellOf(t, column, (k.flags & ov::ovSortUnquoteCells) != 0);
        key = key.substr(0, key.find(u'\0'));
        if (k.flags & ov::ovSortIgnoreCase) {
            std::u16string lower(key.size(), u'\0');
            ::MakeLowerFast(key.data(), lower.data(), long(key.size()));
            key = lower;
        }
        keys.push_back(key);
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const std::u16string& x = asc ? keys[a] : keys[b];
        const std::u16string& y = asc ? keys[b] : keys[a];
        return ov::CompareLocale(u"en-US", k.flags & 0x3100E, x.data(), int(x.size()), y.data(), int(y.size())) < 0;
    });
    return order;
}

/// The whole-document sort on the model (`SortWholeModel`) by the column or the whole line
/// and the kind. False when nothing changes.
bool HostileModelSort(std::vector<CHLine>& lines, int32_t column, const CHostileKind& k, uint8_t defEnd)
{
    return SortWholeModel(lines, defEnd, [&](const std::vector<CHLine>& items) {
        std::vector<std::u16string> texts;
        for (const CHLine& l : items)
            texts.push_back(l.text);
        return HostileOrder(texts, column, k);
    });
}

std::string Offer(CDocCore& doc, bool redo)
{
    return FirstOffer(doc, redo);
}

using namespace std::string_literals;
const std::u16string HostileCells[] = {
    u"a"s, u"b"s, u"B"s, u"\"b,c\""s, u"\"x\0y\""s, u"x\0z"s, u"x\0a"s, u"\"x\0a\""s, u"\"\""s, u""s, u"\u00E9"s,
    u"e\u0301"s, u"a\xD800"s, u"\xDC00"s, u"10"s, u"9"s, u"\"q\"\"r\""s, u"\u4E2D"s, u"\u0001"s, u"\u00C9"s,
};

std::vector<CHLine> HostileRows(std::mt19937& rng, bool utf8)
{
    std::vector<CHLine> lines;
    const size_t n = 2 + rng() % 12;
    for (size_t i = 0; i < n; ++i) {
        std::u16string row;
        const size_t cells = 1 + rng() % 3;
        for (size_t c = 0; c < cells; ++c) {
            std::u16string text = HostileCells[rng() % std::size(HostileCells)];
            // UTF-8 has no form for an unpaired surrogate.
            if (utf8)
                for (char16_t& u : text)
                    if (u >= 0xD800 && u <= 0xDFFF)
                        u = u'u';
            row += (c ? u"," : u"") + text;
        }
        lines.push_back({row, uint8_t(rng() % 3)});
    }
    if (rng() % 3 == 0)
        lines.push_back({u"", LineEndNone});
    else
        lines.back().end = rng() % 2 ? LineEndNone : lines.back().end;
    return lines;
}

std::u16string HostileText(const std::vector<CHLine>& lines)
{
    return ModelText(lines);
}

/// A view (its Sort and its Undo and Redo, as the commands reach them) over a document
/// of one storage in a quoted comma-separated mode, unmodified.
struct CHostilePane {
    CHostilePane(const std::u16string& text, EDocStorage storage)
    {
        ok = FillDocument(doc, storage, text, file);
        doc.m_nCsvMode = modes.Add(u",", true, false);
        doc.m_anSepPos = {10, 20, 30, 40, 50};
        doc.ClearStrLineModifiedFlag();
        doc.m_bUntitled = 0;
        doc.m_bModified = 0;
        pane = std::make_unique<CTestPaneView>(doc);
    }
    CViewData& Data() { return pane->data(); }
    void Caret(CPointU at)
    {
        CViewData& d = Data();
        d.m_bSel = 0;
        d.m_bBox = 0;
        d.m_ptSelStart = d.m_ptSelEnd = d.m_ptLogicalCaret = at;
    }
    std::vector<CHLine> Lines()
    {
        std::vector<CHLine> out;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            out.push_back({doc.RecordAt(y)->GetCString(&doc), doc.RecordAt(y)->GetLineEnd()});
        return out;
    }
    /// What the user sees of the caret and the selection.
    std::string Seen()
    {
        const CViewData& d = Data();
        return "caret " + P(d.m_ptLogicalCaret) + " sel " + std::to_string(d.m_bSel) + " box " +
               std::to_string(d.m_bBox) + (d.m_bSel ? " " + P(d.m_ptSelStart) + "-" + P(d.m_ptSelEnd) : "") +
               (d.m_pSelArray ? " multi " + std::to_string(d.m_pSelArray->size()) : "");
    }

    CTestModes modes;
    CPaneDoc doc;
    std::unique_ptr<CTempTestFile> file;
    std::unique_ptr<CTestPaneView> pane;
    bool ok = false;
};

/// The seen state with the caret (no selection).
std::string SeenCaret(CPointU at) { return "caret " + P(at) + " sel 0 box 0"; }

class ViewSortHostileModel : public ::testing::TestWithParam<std::tuple<uint32_t, EDocStorage>> {};

// Hostile lines (NUL units in quoted and plain cells, unpaired surrogates, accents, mixed
// line ends, an empty last line) sorted through the view over the whole document, by the
// line or by a separated-values column (raw or unquoted cells), in steps on one pane: after
// each sort, Undo and Redo the lines and their ends, the caret and selection, the modified
// flag and what Undo and Redo offer (and their names) equal the reference's; a sort that
// changes nothing records nothing and leaves the caret.
TEST_P(ViewSortHostileModel, TextCaretSelectionAndUndoOffersMatchTheReference)
{
    const auto [seed, storage] = GetParam();
    std::mt19937 rng(seed);
    const bool utf8 = storage == EDocStorage::Utf8File;
    for (int round = 0; round < 40; ++round) {
        CHostilePane pane(HostileText(HostileRows(rng, utf8)), storage);
        ASSERT_TRUE(pane.ok);
        std::vector<CHLine> model = pane.Lines();
        std::ostringstream log;
        log << "round " << round << " lines " << ShowLines(model) << "\n";
        for (int step = 0; step < 5; ++step) {
            const CHostileKind& k = HostileKinds[rng() % std::size(HostileKinds)];
            // Unquoting asks for a column.
            const int32_t column = int32_t(rng() % 4) - ((k.flags & ov::ovSortUnquoteCells) ? 0 : 1);
            const int64_t n = int64_t(model.size());
            const int64_t y = int64_t(rng() % uint64_t(n));
            const CPointU caret{int64_t(rng() % (model[size_t(y)].text.size() + 1)), y};
            pane.Caret(caret);
            log << "step " << step << " " << k.name << " column " << column << " " << pane.Seen() << "\n";
            const std::vector<CHLine> before = model;
            const std::string undoBefore = Offer(pane.doc, false), redoBefore = Offer(pane.doc, true);
            const bool modifiedBefore = pane.doc.m_bModified;
            const bool changes = HostileModelSort(model, column, k, pane.doc.m_byDefReturnType);
            const int status = pane.pane->view.Sort({{column, k.flags}}, u"en-US");
            const std::vector<CHLine> got = pane.Lines();
            ASSERT_TRUE(got == model) << log.str() << "status " << status << "\ndoc   " << ShowLines(got)
                                      << "\nmodel " << ShowLines(model);
            // The caret stays where it was (on a line as long as it reaches).
            const CPointU caretAfter{std::min(caret.x, int64_t(model[size_t(y)].text.size())), y};
            if (!changes) {
                EXPECT_EQ(Offer(pane.doc, false), undoBefore) << "a sort that changed nothing recorded a step\n"
                                                              << log.str();
                EXPECT_EQ(Offer(pane.doc, true), redoBefore) << log.str();
                EXPECT_EQ(pane.doc.m_bModified, modifiedBefore) << log.str();
                EXPECT_EQ(pane.Seen(), SeenCaret(caret)) << log.str();
                continue;
            }
            EXPECT_TRUE(pane.doc.m_bModified) << log.str();
            const std::string after = pane.Seen();
            EXPECT_EQ(after, SeenCaret(caretAfter)) << log.str();
            const std::string sortName = Offer(pane.doc, false);
            EXPECT_NE(sortName, "nothing") << log.str();
            EXPECT_EQ(Offer(pane.doc, true), "nothing") << "a new step leaves nothing to redo\n" << log.str();

            // Undo: the lines, the caret of before the sort and no selection, the modified
            // flag; Redo offers the sort under its name, Undo what it offered before.
            ASSERT_EQ(pane.pane->view.UndoRedo(false), 1) << log.str();
            ASSERT_TRUE(pane.Lines() == before) << "undo\n" << log.str() << ShowLines(pane.Lines());
            EXPECT_EQ(pane.Seen(), SeenCaret(caret)) << "undo\n" << log.str();
            EXPECT_EQ(pane.doc.m_bModified, modifiedBefore) << log.str();
            EXPECT_EQ(Offer(pane.doc, false), undoBefore) << log.str();
            EXPECT_EQ(Offer(pane.doc, true), sortName) << log.str();

            // Redo: the sorted lines, the caret and selection after the sort; Undo offers
            // the sort again.
            ASSERT_EQ(pane.pane->view.UndoRedo(true), 1) << log.str();
            ASSERT_TRUE(pane.Lines() == model) << "redo\n" << log.str() << ShowLines(pane.Lines());
            EXPECT_EQ(pane.Seen(), after) << "redo\n" << log.str();
            EXPECT_TRUE(pane.doc.m_bModified) << log.str();
            EXPECT_EQ(Offer(pane.doc, false), sortName) << log.str();
            EXPECT_EQ(Offer(pane.doc, true), "nothing") << log.str();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ViewSortHostileModel,
                         testing::Combine(testing::Values(1u, 2u, 3u), testing::ValuesIn(AllDocStorages)), ModelName);

}  // namespace
