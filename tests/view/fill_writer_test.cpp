// The auto fill writer on real documents: the edge cases of every layout as one table
// (a box grown past the end, upward series keeping the example's value, in-line copies,
// short rows, quoting, a filtered column, the upward copy order), the refusals (a series
// leaving the 64-bit range in every road, far lines and columns beyond what a document
// holds, a refused row cell), and a seeded model check of column, row, box, multi-selection
// and in-line fills in both directions, copy and series, with filtered lines, in memory and
// file-backed, each undone by one Undo and redone by one Redo.

#include "core/csv/cell_count.h"
#include "core/document/basic_doc.h"
#include "core/document/str_line.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/fill_command.h"
#include "core/view/fill_series.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/alloc_failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;
// The three statuses are unsigned literals above INT_MAX, so the casts make them negative ints
// that compare directly with what Fill returns. A fill that goes through gives 0 in these tables,
// and the memory test below counts a result of 0 or more as success.
constexpr int BadArgument = int(0x80070057u);
constexpr int RefusedCell = int(0x80004005u);
// Besides returning this status, a fill is expected to call the ReportError hook exactly once,
// which the refusal tests count.
constexpr int NotHeld = int(0xA0000013u);  // a value the cell cannot hold

// Each UTF-16 unit is converted to one char, so just its low byte is certain to survive. That
// suffices for the ASCII texts compared here; two units that differ in the high byte alone would
// compare equal through Show.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The brackets make empty lines and the number of lines part of the comparison: the lines "a" and
// "" give [a][], which differs from [a].
std::string Show(const Lines& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += "[" + Narrow(l) + "]";
    return out;
}

// A break stands between lines and none after the last, so a vector of n lines becomes a text of n
// lines: "a" and "b" give a, break, b. A trailing break would add an empty line to the document
// under test.
std::u16string JoinLines(const Lines& lines)
{
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? u"\n" : u"") + lines[i];
    return text;
}

// ModelName looks names up by the numeric value and the model check mixes that value into its
// seed. Reordering the values would therefore give wrong names and different random rounds.
enum class EMode { Plain, Comma, Quoted, Escape, Tab, Dash, PlainDash, EscapeDash };

/// A pane over a document object of lines in one storage and mode, unmodified.
struct CFillPane {
    // The pane is wired to itself: hooks refers to core, and core points at doc and data, all
    // members of this object. It must stay where it was built; a copy would point into the old
    // pane and would delete the same selection arrays a second time.
    CFillPane(const Lines& lines, EMode mode, EDocStorage storage = EDocStorage::Memory) : hooks(core)
    {
        // Filling can fail, for instance when a temporary file is needed, and a constructor has no
        // return value. The outcome is kept in ok, which a test checks before it relies on the
        // pane's text.
        ok = FillDocument(doc, storage, JoinLines(lines), file);
        switch (mode) {
        case EMode::Plain: break;
        // Add takes the separator and then two switches, the first for quoting and the second for
        // escaping. With both off, a cell has no way to hold the separator itself.
        case EMode::Comma: doc.m_nCsvMode = modes.Add(u",", false, false); break;
        case EMode::Quoted: doc.m_nCsvMode = modes.Add(u",", true, false); break;
        case EMode::Escape: doc.m_nCsvMode = modes.Add(u",", false, true); break;
        case EMode::Tab: doc.m_nCsvMode = modes.Add(u"\t", false, false); break;
        case EMode::Dash: doc.m_nCsvMode = modes.Add(u"-", true, false); break;
        case EMode::PlainDash: doc.m_nCsvMode = modes.Add(u"-", false, false); break;
        case EMode::EscapeDash: doc.m_nCsvMode = modes.Add(u"-", false, true); break;
        }
        if (mode != EMode::Plain) {
            // These positions matter once a case turns cell selection mode off again: the cells
            // are then laid out in columns, and the text "cd" before a separator leaves free room
            // up to that separator's column.
            doc.m_anSepPos = {10, 20, 30};
            doc.m_bCsvCellMode = 1;  // cells are filled in cell selection mode
        }
        // Loading the text and choosing the mode come before the fill. Clearing both the line
        // flags and the document flag here lets a test read m_bModified afterwards as the work of
        // the fill alone.
        doc.ClearStrLineModifiedFlag();
        doc.m_bModified = 0;
        core.m_pDoc = &doc;
        core.m_pData = &data;
    }
    ~CFillPane()
    {
        // data holds these arrays through raw pointers, and they are freed here whoever made them.
        // One may come from Multi, or from the fill itself: a box filled with multi-selection
        // enabled ends with an array that the test never allocated.
        delete data.m_pSelArray;
        delete data.m_pSearchSelArray;
    }
    // The two corners may come in any order, and the caret goes to the end corner. An upward fill
    // in the tables runs from the bottom right corner to the top left one, as in {1, 4} to {0, 2}.
    // The right edge is exclusive: x from 0 to 2 covers two columns.
    void Box(CPointU anchor, CPointU end)
    {
        data.m_bSel = 1;
        data.m_bBox = 1;
        data.m_ptSelStart = anchor;
        data.m_ptSelEnd = end;
        data.m_ptLogicalCaret = end;
    }
    // The box flag is reset explicitly, since Box and Select write the same fields. The range is
    // half open: {0, 0} to {2, 0} over "ab" takes both letters and leaves the end at column 2,
    // where a rightward fill starts.
    void Select(CPointU anchor, CPointU end)
    {
        data.m_bSel = 1;
        data.m_bBox = 0;
        data.m_ptSelStart = anchor;
        data.m_ptSelEnd = end;
        data.m_ptLogicalCaret = end;
    }
    /// One selection a line over columns [from, to) of the lines given top down.
    void Multi(const std::vector<int64_t>& topDown, int32_t from, int32_t to)
    {
        auto* sels = new std::vector<CSel>;
        for (auto it = topDown.rbegin(); it != topDown.rend(); ++it)
            sels->push_back(MakeSel({from, *it}, {to, *it}, {to, *it}));
        // A pane may already own an array, and deleting a null pointer does nothing, so this works
        // for the first call as well as for a later one.
        delete data.m_pSelArray;
        data.m_pSelArray = sels;
        data.m_bSel = 1;
        data.m_bBox = 0;
        data.m_ptSelStart = SelStart(sels->back());
        data.m_ptSelEnd = SelEnd(sels->front());
        data.m_ptLogicalCaret = SelCaret(sels->front());
    }
    void Hide(const std::vector<int64_t>& lines)
    {
        // A hidden line needs both parts: the filter in force for the document and the flag on the
        // line's record. Lines that are not listed keep their flags.
        SetFilterInForce(doc, true);
        for (int64_t y : lines)
            doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
    }
    Lines Text()
    {
        // The lines are copied out of the document, hidden ones included, so a result taken before
        // a fill stays as it was while the document changes. Tests rely on this to compare the
        // text before and after.
        Lines out;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            out.push_back(doc.RecordAt(y)->GetCString(&doc));
        return out;
    }
    // pos is the destination cell next to the source and far the last destination line or column,
    // included: pos 2 and far 6 write five columns. The examples come in the fill direction, so 1,
    // 2, 3 filled upward are passed as 3, 2, 1. next is the value at pos, and step is added for
    // each further cell outward, so it is -1 when 1, 2, 3 are continued upward.
    int Fill(CPointU pos, int64_t far, bool vertical, bool forward, int series, const Lines& examples,
             const std::u16string& prefix = {}, const std::u16string& suffix = {}, int64_t next = 0,
             int64_t step = 0, int32_t width = 0)
    {
        // A new undo group starts with each fill, so its edits do not join an earlier step. The
        // checks that one Undo takes back the whole fill depend on it.
        doc.GetEditState().m_bNewUndoGroup = true;
        int32_t progress = 1;
        return core.AutoFillSub2Core(hooks, pos, far, vertical, forward, series, examples, prefix, suffix, next,
                                     step, width, &progress);
    }

    // Members are built in this order and destroyed in reverse. core must come before hooks, which
    // takes a reference to it in its constructor.
    CTestModes modes;
    CBasicDoc doc{nullptr, nullptr};
    std::unique_ptr<CTempTestFile> file;
    CViewData data;
    CViewCore core;
    CTestViewHooks hooks{core};
    // Stays false until the constructor has filled the document.
    bool ok = false;
};

/// Host settings of a test, restored afterwards.
struct CHostScope {
    // The whole settings object is copied before the three switches are turned off, so a test
    // starts from known values whatever ran earlier. A test that needs a switch on must set it
    // after building the scope, or this constructor would turn it off again.
    CHostScope() : saved(g_HostSettings)
    {
        g_HostSettings.m_bEnableMultiSel = false;
        g_HostSettings.m_bMultiselKeepSel = false;
        g_HostSettings.m_bCsvKeepNumOfColSame = false;
    }
    // Restoring in the destructor also covers a test that leaves early, since a failed ASSERT
    // returns from the test body.
    ~CHostScope() { g_HostSettings = saved; }
    decltype(g_HostSettings) saved;
};

// ---- The edge cases ---------------------------------------------------------------------

struct CEdgeCase {
    const char* name;
    EMode mode;
    Lines lines;
    // May be null for a fill that needs no selection or filter; the loop tests it before the call.
    std::function<void(CFillPane&)> setup;
    std::function<int(CFillPane&)> fill;
    Lines expected;
    // Zero also switches on the Undo check. A case with another status is compared with its
    // expected text only, which for such a case is the text it started with.
    int status = 0;
};

TEST(FillWriter, EdgeCasesOfEveryLayout)
{
    CHostScope host;
    // Copies going up or left restart at the far end: "a", "b" over five lines give a, b, a, b, a
    // from the far line down, so "a" ends up directly above the source's own "a". Series count
    // outward instead: next 6 and step -1 put 6 beside the source and 5 beyond it. Within a line
    // the last piece is cut to fit: columns 4 to 13 are ten units, which take "No.2", "No.3" and
    // the first two letters of "No.4".
    const std::vector<CEdgeCase> cases = {
        {"a box filled below the end first adds the missing lines", EMode::Plain, {u"x1"},
         [](CFillPane& p) { p.Box({0, 0}, {2, 0}); },
         [](CFillPane& p) { return p.Fill({0, 1}, 2, true, true, 1, {u"x1"}, u"x", u"", 2, 1); },
         {u"x1", u"x2", u"x3"}},
        {"one example '7' filled up two lines keeps its value", EMode::Plain, {u"", u"", u"7"},
         [](CFillPane& p) { p.Box({1, 2}, {0, 2}); },
         [](CFillPane& p) { return p.Fill({0, 1}, 0, true, false, 1, {u"7"}, u"", u"", 6, -1); },
         {u"5", u"6", u"7"}},
        {"'1' '2' '3' up two lines in a box", EMode::Plain, {u"", u"", u"1", u"2", u"3"},
         [](CFillPane& p) { p.Box({1, 4}, {0, 2}); },
         [](CFillPane& p) { return p.Fill({0, 1}, 0, true, false, 1, {u"3", u"2", u"1"}, u"", u"", 0, -1); },
         {u"-1", u"0", u"1", u"2", u"3"}},
        {"'1' '2' '3' up two lines over a multi-selection", EMode::Plain, {u"", u"", u"1", u"2", u"3"},
         [](CFillPane& p) { p.Multi({2, 3, 4}, 0, 1); },
         [](CFillPane& p) { return p.Fill({0, 1}, 0, true, false, 1, {u"3", u"2", u"1"}, u"", u"", 0, -1); },
         {u"-1", u"0", u"1", u"2", u"3"}},
        {"'1' '2' '3' up two lines of a column", EMode::Comma, {u"a,", u"b,", u"c,1", u"d,2", u"e,3"}, nullptr,
         [](CFillPane& p) { return p.Fill({1, 1}, 0, true, false, 1, {u"3", u"2", u"1"}, u"", u"", 0, -1); },
         {u"a,-1", u"b,0", u"c,1", u"d,2", u"e,3"}},
        {"'1' '2' '3' left two cells of a row", EMode::Comma, {u",,1,2,3"}, nullptr,
         [](CFillPane& p) { return p.Fill({1, 0}, 0, false, false, 1, {u"3", u"2", u"1"}, u"", u"", 0, -1); },
         {u"-1,0,1,2,3"}},
        {"'ab' right into five columns of the line", EMode::Plain, {u"ab"},
         [](CFillPane& p) { p.Select({0, 0}, {2, 0}); },
         [](CFillPane& p) { return p.Fill({2, 0}, 6, false, true, 0, {u"ab"}); }, {u"abababa"}},
        {"'ab' left into five columns ends next to the source", EMode::Plain, {u"12345ab"},
         [](CFillPane& p) { p.Select({7, 0}, {5, 0}); },
         [](CFillPane& p) { return p.Fill({4, 0}, 0, false, false, 0, {u"ab"}); }, {u"bababab"}},
        {"a short row gets its missing cells with the separator", EMode::Comma, {u"x,y"}, nullptr,
         [](CFillPane& p) { return p.Fill({1, 0}, 3, false, true, 0, {u"x"}); }, {u"x,x,x,x"}},
        {"'A1' right as a series stays unquoted", EMode::Quoted, {u"A1"}, nullptr,
         [](CFillPane& p) { return p.Fill({1, 0}, 2, false, true, 1, {u"A1"}, u"A", u"", 2, 1); },
         {u"A1,A2,A3"}},
        {"a series whose prefix holds a comma is quoted", EMode::Quoted, {u"q"}, nullptr,
         [](CFillPane& p) { return p.Fill({1, 0}, 2, false, true, 1, {u"x,1"}, u"x,", u"", 2, 1); },
         {u"q,\"x,2\",\"x,3\""}},
        {"a cell starting with the quote is continued as written", EMode::Quoted, {u"\"a,b 1\""}, nullptr,
         [](CFillPane& p) {
             // Prefix and suffix are raw cell text here, with the opening quote in the prefix and
             // the closing quote in the suffix. Putting 2 between them already gives a complete
             // quoted cell; quoting it once more would change its value.
             return p.Fill({1, 0}, 1, false, true, 1, {u"\"a,b 1\""}, u"\"a,b ", u"\"", 2, 1);
         },
         {u"\"a,b 1\",\"a,b 2\""}},
        {"a filtered column's upward series gives the line next to the source next", EMode::Comma,
         {u"", u"", u"keep", u"", u"10"}, [](CFillPane& p) { p.Hide({2}); },
         [](CFillPane& p) { return p.Fill({0, 3}, 0, true, false, 1, {u"10"}, u"", u"", 9, -1); },
         {u"7", u"8", u"keep", u"9", u"10"}},
        {"two examples copied up a column repeat from the far line", EMode::Comma,
         {u"", u"", u"", u"", u"", u"a", u"b"}, nullptr,
         [](CFillPane& p) { return p.Fill({0, 4}, 0, true, false, 0, {u"b", u"a"}); },
         {u"a", u"b", u"a", u"b", u"a", u"a", u"b"}},
        {"three examples copied up a column repeat from the far line", EMode::Comma,
         {u"", u"", u"", u"", u"a", u"b", u"c"}, nullptr,
         [](CFillPane& p) { return p.Fill({0, 3}, 0, true, false, 0, {u"c", u"b", u"a"}); },
         {u"a", u"b", u"c", u"a", u"a", u"b", u"c"}},
        {"two examples copied up a box repeat from the far line", EMode::Plain,
         {u"-", u"-", u"-", u"a", u"b"}, [](CFillPane& p) { p.Box({1, 4}, {0, 3}); },
         [](CFillPane& p) { return p.Fill({0, 2}, 0, true, false, 0, {u"b", u"a"}); },
         {u"a", u"b", u"a", u"a", u"b"}},
        {"two examples copied left along a row repeat from the far cell", EMode::Comma, {u",,,a,b"}, nullptr,
         [](CFillPane& p) { return p.Fill({2, 0}, 0, false, false, 0, {u"b", u"a"}); }, {u"a,b,a,a,b"}},
        {"a series within a line continues the numbers", EMode::Plain, {u"No.1"},
         [](CFillPane& p) { p.Select({0, 0}, {4, 0}); },
         [](CFillPane& p) { return p.Fill({4, 0}, 13, false, true, 1, {u"No.1"}, u"No.", u"", 2, 1); },
         {u"No.1No.2No.3No"}},
        {"a bare number whose signs the separator holds is quoted", EMode::Dash, {u"5"}, nullptr,
         [](CFillPane& p) { return p.Fill({1, 0}, 2, false, true, 1, {u"5"}, u"", u"", 4, -1); },
         {u"5-\"4\"-\"3\""}},
        // Outside cell selection mode a separated-values document lays its cells out in
        // columns: a box corner inside the room before a separator cannot stand at the
        // box's column, and the box keeps its own columns on every row.
        {"a box over cells laid out in columns keeps its columns", EMode::Comma, {u"ab", u",", u"cd,e"},
         [](CFillPane& p) {
             // The box covers columns 0 to 2 in front of the first separator. On the line "," that
             // room is empty, so "ab" goes in before the separator and gives "ab,"; on "cd,e" it
             // replaces "cd" and leaves the separator and "e" alone.
             p.doc.m_bCsvCellMode = 0;
             p.Box({0, 0}, {2, 0});
         },
         [](CFillPane& p) { return p.Fill({0, 1}, 2, true, true, 0, {u"ab"}); }, {u"ab", u"ab,", u"ab,e"}},
        // A series over a box numbers only the rows beyond the source: the source keeps
        // how its number is written ("x+" holds 0, "+5" holds 5).
        {"a box series keeps a source row written 'x+'", EMode::Plain, {u"x+", u"", u""},
         [](CFillPane& p) { p.Box({0, 0}, {2, 0}); },
         [](CFillPane& p) { return p.Fill({0, 1}, 2, true, true, 1, {u"x+"}, u"x", u"", 1, 1); },
         {u"x+", u"x1", u"x2"}},
        {"a multi-selection series keeps a source row written 'x+'", EMode::Plain, {u"x+", u"", u""},
         [](CFillPane& p) { p.Multi({0}, 0, 2); },
         [](CFillPane& p) { return p.Fill({0, 1}, 2, true, true, 1, {u"x+"}, u"x", u"", 1, 1); },
         {u"x+", u"x1", u"x2"}},
        {"a box series up keeps a source row written '+5'", EMode::Plain, {u"", u"", u"+5"},
         [](CFillPane& p) { p.Box({2, 2}, {0, 2}); },
         [](CFillPane& p) { return p.Fill({0, 1}, 0, true, false, 1, {u"+5"}, u"", u"", 4, -1); },
         {u"3", u"4", u"+5"}},
        {"every example empty writes nothing", EMode::Comma, {u"x,"}, nullptr,
         [](CFillPane& p) { return p.Fill({1, 0}, 3, false, true, 0, {u"", u""}); }, {u"x,"}, -1},
    };
    // Each case gets a pane of its own, so no selection, filter or undo step carries over. The
    // EXPECT checks let the table run on after a mismatch, while a failed ASSERT ends the whole
    // test.
    for (const CEdgeCase& c : cases) {
        CFillPane pane(c.lines, c.mode);
        ASSERT_TRUE(pane.ok) << c.name;
        if (c.setup)
            c.setup(pane);
        // Taken after setup and just before the fill, so it is the state that one Undo has to
        // bring back. For the box that grows past the end this includes the line count, as Show
        // would reveal added lines left behind.
        const Lines before = pane.Text();
        EXPECT_EQ(c.fill(pane), c.status) << c.name;
        EXPECT_EQ(Show(pane.Text()), Show(c.expected)) << c.name;
        if (c.status == 0) {
            EXPECT_TRUE(pane.doc.m_bModified) << c.name;
            // The second argument picks the direction: false undoes and true redoes, as the model
            // check uses it.
            ASSERT_TRUE(UndoOnce(pane.doc, false)) << c.name;
            EXPECT_EQ(Show(pane.Text()), Show(before)) << "one Undo restores: " << c.name;
        }
    }
}

TEST(FillWriter, InLineFillSelectsTheNewText)
{
    CHostScope host;
    for (const bool forward : {true, false}) {
        // Forward, columns 2 to 4 receive "aba" and give "ababa-". Backward, columns 1 to 3
        // receive the last three units of the repeated "ab", which are "bab", and give "-babab".
        // Three units do not divide by two, so a copy that starts from the wrong end shows.
        CFillPane pane({forward ? u"ab----" : u"----ab"}, EMode::Plain);
        pane.Select(forward ? CPointU{0, 0} : CPointU{6, 0}, forward ? CPointU{2, 0} : CPointU{4, 0});
        ASSERT_EQ(pane.Fill(forward ? CPointU{2, 0} : CPointU{3, 0}, forward ? 4 : 1, false, forward, 0, {u"ab"}), 0);
        EXPECT_EQ(Show(pane.Text()), forward ? "[ababa-]" : "[-babab]");
        // The anchor lies next to the source, the end (and caret) at the far end.
        const CPointU anchor = pane.data.m_ptSelStart, end = pane.data.m_ptSelEnd;
        // The selection is half open in both directions. Columns 2 to 4 are selected as 2 to 5,
        // and columns 3 down to 1 as 4 to 1, so the anchor touches the source in each case.
        EXPECT_EQ(anchor.x, forward ? 2 : 4);
        EXPECT_EQ(end.x, forward ? 5 : 1);
        EXPECT_EQ(pane.data.m_ptLogicalCaret.x, end.x);
        EXPECT_TRUE(pane.data.m_bSel);
    }
}

// A source holding U+0000 is filled whole, every unit after the zero too: over cells of a
// column and of a row (an existing cell rewritten and missing cells added), over a box of
// lines and within a line, in a document held in memory and in one read in place from a
// file (UTF-16 and UTF-8); one Undo takes the fill back.
TEST(FillWriter, AFillKeepsTheTextAfterAU0000)
{
    CHostScope host;
    // The length is passed explicitly. Built from the literal alone, the string would end at the
    // zero and hold just "x", and the test would no longer cover the units after it.
    const std::u16string nul(u"x\0y", 3);
    // Gives n copies of the text with between standing only between them: three with a comma make
    // a row of three cells, and three with nothing between make the in-line result.
    const auto times = [&](int n, const std::u16string& between) {
        std::u16string out;
        for (int i = 0; i < n; ++i)
            out += (i ? between : u"") + nul;
        return out;
    };
    // A zero is written as a visible backslash and 0, so a text cut off at it prints as [x] and
    // not as [x\0y], and the failure message shows what was lost.
    const auto shown = [](const Lines& lines) {
        std::string out;
        for (const std::u16string& l : lines) {
            out += "[";
            for (char16_t c : l)
                out += c == 0 ? std::string("\\0") : std::string(1, char(c));
            out += "]";
        }
        return out;
    };
    // The zero counts as a unit like any other, so the source is three units wide: the box and the
    // selection end at x 3, and the in-line fill to column 8 covers six units, exactly two more
    // copies.
    const std::vector<CEdgeCase> cases = {
        {"down a column", EMode::Comma, {u"a," + nul, u"b,", u"c,"}, nullptr,
         [&](CFillPane& p) { return p.Fill({1, 1}, 2, true, true, 0, {nul}); },
         {u"a," + nul, u"b," + nul, u"c," + nul}},
        {"along a row: a cell rewritten, a cell added", EMode::Comma, {nul + u","}, nullptr,
         [&](CFillPane& p) { return p.Fill({1, 0}, 2, false, true, 0, {nul}); }, {times(3, u",")}},
        {"a quoted row", EMode::Quoted, {nul}, nullptr,
         [&](CFillPane& p) { return p.Fill({1, 0}, 1, false, true, 0, {nul}); }, {times(2, u",")}},
        {"down a box of lines", EMode::Plain, {nul, u"", u""},
         [](CFillPane& p) { p.Box({0, 0}, {3, 0}); },
         [&](CFillPane& p) { return p.Fill({0, 1}, 2, true, true, 0, {nul}); }, {nul, nul, nul}},
        {"within a line", EMode::Plain, {nul}, [](CFillPane& p) { p.Select({0, 0}, {3, 0}); },
         [&](CFillPane& p) { return p.Fill({3, 0}, 8, false, true, 0, {nul}); }, {times(3, u"")}},
    };
    for (EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf16File, EDocStorage::Utf8File}) {
        for (const CEdgeCase& c : cases) {
            // The trace adds the storage and the case to each failure message, since the same
            // table runs once for each storage.
            SCOPED_TRACE(std::string(DocStorageName(storage)) + ": " + c.name);
            CFillPane pane(c.lines, c.mode, storage);
            ASSERT_TRUE(pane.ok);
            if (c.setup)
                c.setup(pane);
            const Lines before = pane.Text();
            // Makes sure that loading the document kept the zero. Without this a storage that
            // dropped it would look like a fault of the fill.
            ASSERT_EQ(shown(before), shown(c.lines));
            EXPECT_EQ(c.fill(pane), 0);
            EXPECT_EQ(shown(pane.Text()), shown(c.expected));
            EXPECT_TRUE(pane.doc.m_bModified);
            ASSERT_TRUE(UndoOnce(pane.doc, false));
            EXPECT_EQ(shown(pane.Text()), shown(before)) << "one Undo restores";
        }
    }
}

// ---- Refusals ----------------------------------------------------------------------------

struct CRefusal {
    // Unlike an edge case this has no expected text: what must be there after the fill is whatever
    // was there before it.
    const char* name;
    EMode mode;
    Lines lines;
    std::function<void(CFillPane&)> setup;
    std::function<int(CFillPane&)> fill;
    int status;
};

TEST(FillWriter, RefusalsChangeNothing)
{
    CHostScope host;
    // The largest 64-bit value can still be written, but adding a step of 1 to it leaves the
    // range. A series starting here has a valid first value and an invalid second one.
    constexpr int64_t Big = INT64_MAX;
    // The number itself fits in 64 bits with room to spare, so these cases test the reach of the
    // fill and not an overflow in the argument.
    constexpr int64_t Far = int64_t(1) << 62;
    // The value that cannot be written comes after one or more that can, so these cases also catch
    // a fill that writes first and checks later. With next at Big - 1 and three lines to fill, the
    // values are Big - 1, Big and one past the range: two are good, yet no line may be added. In
    // the in-line case 60 columns need several copies of a 19-digit number, so the second one is
    // reached.
    const std::vector<CRefusal> cases = {
        {"a column series passing 2^63 - 1", EMode::Comma, {u"1", u"", u""}, nullptr,
         [](CFillPane& p) { return p.Fill({0, 1}, 2, true, true, 1, {u"1"}, u"", u"", Big, 1); }, BadArgument},
        {"an upward column series whose start leaves the range", EMode::Comma, {u"", u"", u"1"}, nullptr,
         [](CFillPane& p) { return p.Fill({0, 1}, 0, true, false, 1, {u"1"}, u"", u"", INT64_MIN, -1); },
         BadArgument},
        {"a row series passing 2^63 - 1", EMode::Comma, {u"1,a,b"}, nullptr,
         [](CFillPane& p) { return p.Fill({1, 0}, 3, false, true, 1, {u"1"}, u"", u"", Big, 1); }, BadArgument},
        {"a box series passing 2^63 - 1", EMode::Plain, {u"1", u"a", u"b"},
         [](CFillPane& p) { p.Box({0, 0}, {1, 0}); },
         [](CFillPane& p) { return p.Fill({0, 1}, 2, true, true, 1, {u"1"}, u"", u"", Big, 1); }, BadArgument},
        {"a multi-selection series passing 2^63 - 1", EMode::Plain, {u"1", u"a", u"b"},
         [](CFillPane& p) { p.Multi({0}, 0, 1); },
         [](CFillPane& p) { return p.Fill({0, 1}, 2, true, true, 1, {u"1"}, u"", u"", Big, 1); }, BadArgument},
        {"an in-line series passing 2^63 - 1", EMode::Plain, {u"1"}, [](CFillPane& p) { p.Select({0, 0}, {1, 0}); },
         [](CFillPane& p) { return p.Fill({1, 0}, 60, false, true, 1, {u"1"}, u"", u"", Big, 1); }, BadArgument},
        {"a box series past the end whose last value leaves the range adds no line", EMode::Plain, {u"1"},
         [](CFillPane& p) { p.Box({0, 0}, {1, 0}); },
         [](CFillPane& p) { return p.Fill({0, 1}, 3, true, true, 1, {u"1"}, u"", u"", Big - 1, 1); }, BadArgument},
        {"a multi-selection series past the end whose last value leaves the range adds no line", EMode::Plain,
         {u"1"}, [](CFillPane& p) { p.Multi({0}, 0, 1); },
         [](CFillPane& p) { return p.Fill({0, 1}, 3, true, true, 1, {u"1"}, u"", u"", Big - 1, 1); }, BadArgument},
        {"a far line of 2^62 in a box", EMode::Plain, {u"1"}, [](CFillPane& p) { p.Box({0, 0}, {1, 0}); },
         [](CFillPane& p) { return p.Fill({0, 1}, Far, true, true, 0, {u"1"}); }, BadArgument},
        {"a far line of 2^62 in a column", EMode::Comma, {u"1"}, nullptr,
         [](CFillPane& p) { return p.Fill({0, 1}, Far, true, true, 0, {u"1"}); }, BadArgument},
        {"a far column of 2^62 in a line", EMode::Plain, {u"1"}, [](CFillPane& p) { p.Select({0, 0}, {1, 0}); },
         [](CFillPane& p) { return p.Fill({1, 0}, Far, false, true, 0, {u"1"}); }, BadArgument},
        {"a far column of 2^62 in a row", EMode::Comma, {u"1"}, nullptr,
         [](CFillPane& p) { return p.Fill({1, 0}, Far, false, true, 0, {u"1"}); }, BadArgument},
        {"an in-line destination wider than the line can hold", EMode::Plain, {u"12abcdefgh"},
         [](CFillPane& p) { p.Select({0, 0}, {2, 0}); },
         [](CFillPane& p) { return p.Fill({2, 0}, INT32_MAX - 8, false, true, 0, {u"12"}); }, BadArgument},
        {"a far edge on the source's side", EMode::Comma, {u"1", u""}, nullptr,
         [](CFillPane& p) { return p.Fill({0, 1}, 0, true, true, 0, {u"1"}); }, BadArgument},
        // An escape mode cannot hold a value ending in a backslash before a separator: its
        // escaped end would take the separator in and read as one cell with the next.
        {"a row series ending in a backslash before a separator", EMode::Escape, {u"q"}, nullptr,
         [](CFillPane& p) { return p.Fill({1, 0}, 3, false, true, 1, {u"x1\\"}, u"x", u"\\", 2, 1); },
         NotHeld},
        {"a row copy of a stored backslash past the line's end", EMode::Escape, {u"a,b,q\\\\"}, nullptr,
         [](CFillPane& p) { return p.Fill({3, 0}, 4, false, true, 0, {u"q\\\\"}); }, NotHeld},
        {"a leftward row copy of a stored backslash", EMode::Escape, {u"a,b,q\\"}, nullptr,
         [](CFillPane& p) { return p.Fill({1, 0}, 0, false, false, 0, {u"q\\"}); }, NotHeld},
        {"a column series ending in a backslash before a separator", EMode::Escape, {u"x1\\,a", u",b", u",c"},
         nullptr, [](CFillPane& p) { return p.Fill({0, 1}, 2, true, true, 1, {u"x1\\"}, u"x", u"\\", 2, 1); },
         NotHeld},
    };
    for (const CRefusal& c : cases) {
        CFillPane pane(c.lines, c.mode);
        ASSERT_TRUE(pane.ok) << c.name;
        if (c.setup)
            c.setup(pane);
        const Lines before = pane.Text();
        // The length of the undo list is noted so that a refused fill cannot leave an empty or
        // half-finished step behind unseen, even when the text is back as it was.
        const size_t history = pane.doc.m_UndoList.Size();
        // Read after setup and before the fill. A fill may grow the selection over its
        // destination, so a refusal that comes too late would show in these corners.
        const CPointU selStart = pane.data.m_ptSelStart, selEnd = pane.data.m_ptSelEnd;
        const size_t sels = pane.data.m_pSelArray ? pane.data.m_pSelArray->size() : 0;
        EXPECT_EQ(c.fill(pane), c.status) << c.name;
        EXPECT_TRUE(PosEqual(pane.data.m_ptSelStart, selStart) && PosEqual(pane.data.m_ptSelEnd, selEnd))
            << "the selection stays: " << c.name;
        // A pane without an array counts as 0, so this also notices an array that the refused fill
        // made and left behind.
        EXPECT_EQ(pane.data.m_pSelArray ? pane.data.m_pSelArray->size() : 0, sels) << c.name;
        EXPECT_EQ(Show(pane.Text()), Show(before)) << c.name;
        EXPECT_EQ(pane.doc.m_UndoList.Size(), history) << c.name;
        EXPECT_FALSE(pane.doc.m_bModified) << c.name;
        // Only this status is tied to a message here. For the other refusals the table says
        // nothing about whether one is reported.
        if (c.status == NotHeld) {
            EXPECT_EQ(pane.hooks.CallsOf("ReportError").size(), 1u) << "told in words: " << c.name;
        }
    }
}

// In an escape mode a value ending in a backslash cannot stand before a separator (the
// backslash would take it in), but as a line's last cell it is written and reads back: a
// column filled where the column is every line's last cell (or a cell the line lacks) is
// written, also when one value fills every line; a line with a cell after the column
// refuses the whole strip in words with nothing changed; in memory, on the temporary line
// file and read in place.
TEST(FillWriter, AnEscapeModeWritesAValueEndingInABackslashAsALinesLastCell)
{
    CHostScope host;
    // An empty expected list marks a refusal. That cannot be confused with a result, because each
    // successful case has at least one line of text.
    struct CCase {
        const char* name;
        Lines lines;
        std::function<int(CFillPane&)> fill;
        Lines expected;  // empty: refused with nothing changed
        // Left null for the refused cases, which end their turn of the loop before it is used.
        const char16_t* readBack = nullptr;  // the second line's cell 0 or 1 as read
    };
    // The literals are escaped twice. Four backslashes in the source are two in the stored cell,
    // and these read back as one, so the stored value is q and two backslashes and the value read
    // is q and one. Whether a line can take it depends on a separator after the column, not on
    // text there: the line "," refuses although its second cell is empty. A line too short for
    // column 1 gets its separator first, so "y" becomes y, a comma and the value.
    const std::vector<CCase> cases = {
        {"one value down the last column", {u"x,q\\\\", u"y,", u"z,"},
         [](CFillPane& p) { return p.Fill({1, 1}, 2, true, true, 0, {u"q\\\\"}); },
         {u"x,q\\\\", u"y,q\\\\", u"z,q\\\\"}, u"q\\"},
        {"one value into a column the lines lack", {u"x,q\\\\", u"y", u""},
         [](CFillPane& p) { return p.Fill({1, 1}, 2, true, true, 0, {u"q\\\\"}); },
         {u"x,q\\\\", u"y,q\\\\", u",q\\\\"}, u"q\\"},
        {"one value up the last column", {u"a,", u"b,", u"c,q\\\\"},
         [](CFillPane& p) { return p.Fill({1, 1}, 0, true, false, 0, {u"q\\\\"}); },
         {u"a,q\\\\", u"b,q\\\\", u"c,q\\\\"}, u"q\\"},
        {"two values down the last column", {u"1\\\\", u"2\\\\", u"", u""},
         [](CFillPane& p) { return p.Fill({0, 2}, 3, true, true, 0, {u"1\\\\", u"2\\\\"}); },
         {u"1\\\\", u"2\\\\", u"1\\\\", u"2\\\\"}, u"2\\"},
        {"a series whose suffix ends in a backslash", {u"x1\\\\", u"", u""},
         [](CFillPane& p) { return p.Fill({0, 1}, 2, true, true, 1, {u"x1\\\\"}, u"x", u"\\\\", 2, 1); },
         {u"x1\\\\", u"x2\\\\", u"x3\\\\"}, u"x2\\"},
        {"one line with a cell after the column", {u"q\\\\", u"", u",x", u""},
         [](CFillPane& p) { return p.Fill({0, 1}, 3, true, true, 0, {u"q\\\\"}); }, {}},
        {"one line with an empty cell after the column", {u"q\\\\", u"", u"", u","},
         [](CFillPane& p) { return p.Fill({0, 1}, 3, true, true, 0, {u"q\\\\"}); }, {}},
        {"a series before a separator on the last line", {u"x1\\\\", u"", u",b"},
         [](CFillPane& p) { return p.Fill({0, 1}, 2, true, true, 1, {u"x1\\\\"}, u"x", u"\\\\", 2, 1); }, {}},
    };
    // The whole table runs for each storage, because reading a line and putting it back work on
    // different storage while the rules for a cell's text must stay the same.
    for (EDocStorage storage : AllDocStorages) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(DocStorageName(storage)) + ": " + c.name);
            CFillPane pane(c.lines, EMode::Escape, storage);
            ASSERT_TRUE(pane.ok);
            const Lines before = pane.Text();
            const size_t history = pane.doc.m_UndoList.Size();
            const int status = c.fill(pane);
            if (c.expected.empty()) {
                EXPECT_EQ(status, NotHeld);
                EXPECT_EQ(Show(pane.Text()), Show(before));
                EXPECT_EQ(pane.doc.m_UndoList.Size(), history);
                EXPECT_FALSE(pane.doc.m_bModified);
                EXPECT_EQ(pane.hooks.CallsOf("ReportError").size(), 1u) << "told in words";
                // Nothing was written, so there is no cell to read back and no step to undo.
                continue;
            }
            EXPECT_EQ(status, 0);
            EXPECT_EQ(Show(pane.Text()), Show(c.expected));
            EXPECT_TRUE(pane.doc.m_bModified) << "a fill that wrote marks the document";
            EXPECT_TRUE(pane.hooks.CallsOf("ReportError").empty());
            // The first line tells which column the case fills: a comma in it means column 1, none
            // means column 0. A new case has to keep to this, or the check below reads the wrong
            // cell.
            const int64_t column = c.lines[0].find(u',') == std::u16string::npos ? 0 : 1;
            EXPECT_EQ(Narrow(pane.doc.GetCellTextString({column, 1}, 0)), Narrow(c.readBack)) << "reads back";
            ASSERT_TRUE(UndoOnce(pane.doc, false));
            EXPECT_EQ(Show(pane.Text()), Show(before)) << "one Undo restores";
        }
    }
}

TEST(FillWriter, ASeriesReadsBackAsItsExamplesWithTheNumberReplaced)
{
    // The examples come as the cells store them: a series along a row or down a column
    // adds no second layer of escapes or quotes, and a number that makes the separator is
    // protected where the mode can, or refused in words.
    CHostScope host;
    // Prefix and line are text as stored, while readBack is text as the document reads it. The
    // difference between the two is what the test is about: a second layer of escapes or quotes
    // would show in the value read.
    struct CCase {
        const char* name;
        EMode mode;
        Lines lines;
        bool vertical;
        const char16_t* prefix;
        int64_t next, step;
        // The first entry is the destination next to the source. No successful case has an empty
        // list, so an empty one can stand for a refusal.
        std::vector<const char16_t*> readBack;  // the destination cells as read; empty: refused
    };
    // The stored prefix with its escaped comma followed by 3 is already a valid cell and reads as
    // "a,b 3". Under a dash separator x and -1 give "x-1", which holds the separator: the quoting
    // and escaping modes can protect it, and the plain mode has no means to and refuses. The last
    // case shows that the plain mode still writes the same series when its numbers are positive.
    const std::vector<CCase> cases = {
        {"escaped separator, row", EMode::Escape, {u"a\\,b 2"}, false, u"a\\,b ", 3, 1, {u"a,b 3", u"a,b 4"}},
        {"escaped separator, column", EMode::Escape, {u"a\\,b 2", u"", u""}, true, u"a\\,b ", 3, 1,
         {u"a,b 3", u"a,b 4"}},
        {"quote in a plain cell, row", EMode::Comma, {u"say \"a\" 1"}, false, u"say \"a\" ", 2, 1,
         {u"say \"a\" 2", u"say \"a\" 3"}},
        {"quote in a plain cell, column", EMode::Comma, {u"say \"a\" 1", u"", u""}, true, u"say \"a\" ", 2, 1,
         {u"say \"a\" 2", u"say \"a\" 3"}},
        {"negative under a dash, quoting, row", EMode::Dash, {u"x0"}, false, u"x", -1, -1, {u"x-1", u"x-2"}},
        {"negative under a dash, quoting, column", EMode::Dash, {u"x0", u"", u""}, true, u"x", -1, -1,
         {u"x-1", u"x-2"}},
        {"negative under a dash, escaping, row", EMode::EscapeDash, {u"x0"}, false, u"x", -1, -1, {u"x-1", u"x-2"}},
        {"negative under a dash, escaping, column", EMode::EscapeDash, {u"x0", u"", u""}, true, u"x", -1, -1,
         {u"x-1", u"x-2"}},
        {"negative under a dash, plain, row", EMode::PlainDash, {u"x0"}, false, u"x", -1, -1, {}},
        {"negative under a dash, plain, column", EMode::PlainDash, {u"x0", u"", u""}, true, u"x", -1, -1, {}},
        {"positive under a dash, plain, column", EMode::PlainDash, {u"x0", u"", u""}, true, u"x", 1, 1,
         {u"x1", u"x2"}},
    };
    for (EDocStorage storage : AllDocStorages) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(DocStorageName(storage)) + ": " + c.name);
            CFillPane pane(c.lines, c.mode, storage);
            ASSERT_TRUE(pane.ok);
            const Lines before = pane.Text();
            const size_t history = pane.doc.m_UndoList.Size();
            // The first line has a single cell, so the whole line is both the source and the one
            // example. A row case then adds its two destination cells to that same line.
            const std::u16string example = c.lines[0];
            const int status = c.vertical ? pane.Fill({0, 1}, 2, true, true, 1, {example}, c.prefix, {}, c.next, c.step)
                                          : pane.Fill({1, 0}, 2, false, true, 1, {example}, c.prefix, {}, c.next,
                                                      c.step);
            if (c.readBack.empty()) {
                EXPECT_EQ(status, NotHeld);
                EXPECT_EQ(Show(pane.Text()), Show(before)) << "nothing changed";
                EXPECT_EQ(pane.doc.m_UndoList.Size(), history);
                EXPECT_FALSE(pane.doc.m_bModified);
                EXPECT_EQ(pane.hooks.CallsOf("ReportError").size(), 1u) << "told in words";
                continue;
            }
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(pane.hooks.CallsOf("ReportError").empty());
            for (size_t i = 0; i < c.readBack.size(); ++i) {
                const CPointU cell = c.vertical ? CPointU{0, int64_t(i) + 1} : CPointU{int64_t(i) + 1, 0};
                EXPECT_EQ(Narrow(pane.doc.GetCellTextString(cell, 0)), Narrow(c.readBack[i]))
                    << "cell " << i << " of " << Show(pane.Text());
            }
            // Reading single cells could miss text that spilled into a further cell, so the
            // separators are counted too. A row of three cells must have exactly two, and a line
            // of a one-column fill none, even where the value itself contains a dash in quotes or
            // after an escape.
            const Lines after = pane.Text();
            for (size_t y = 0; y < after.size(); ++y) {
                const int32_t separators =
                    CsvCountSeparators(GetSVFromMode(pane.doc.m_nCsvMode), after[y].c_str(), int32_t(after[y].size()));
                EXPECT_EQ(separators, c.vertical || y > 0 ? 0 : 2) << "no cell split: " << Show(after);
            }
        }
    }
}

TEST(FillWriter, ARowIsWrittenAsTheCellWriterWritesItsCellsOneAtATime)
{
    // The row writer reads its line once and writes it in one edit: the text must be what
    // writing each cell in turn with the cell writer gives, in every mode, both directions,
    // into short lines, quoted and escaped cells, copy and series, with the undo step giving
    // the line back.
    CHostScope host;
    // from and far are both included and may run in either direction. A prefix that starts with a
    // quote marks a quoted series, for which the test adds the closing quote itself.
    struct CRow {
        EMode mode;
        std::u16string line;
        int64_t from, far;
        bool forward;
        int series;
        Lines examples;
        std::u16string prefix;
    };
    // Destinations beyond the end of the line, as in "a" filled from cell 4 back to 1, make both
    // ways of writing add the missing cells, and the two must agree on the separators as well as
    // on the values.
    const std::vector<CRow> rows = {
        {EMode::Comma, u"a,b,c,d,e", 1, 4, true, 0, {u"x", u"yy"}, u""},
        {EMode::Comma, u"a,b", 1, 5, true, 1, {u"A1"}, u"A"},
        {EMode::Comma, u"a,b,c,d,e", 3, 0, false, 0, {u"p", u"q", u"r"}, u""},
        {EMode::Comma, u"a", 4, 1, false, 0, {u"z"}, u""},
        {EMode::Quoted, u"\"s,1\",\"\",b,\"c\"\"d\",e", 1, 4, true, 0, {u"\"v,w\""}, u""},
        {EMode::Quoted, u"\"k\",b,\"c,d\",e", 3, 0, false, 1, {u"\"n1\""}, u"\"n"},
        {EMode::Escape, u"a\\,b,c,d\\\\,e", 1, 4, true, 0, {u"x\\,y"}, u""},
        {EMode::Dash, u"a-b-\"c-d\"-e", 1, 3, true, 0, {u"5"}, u""},
        {EMode::Tab, u"a\tb\t\tc", 1, 6, true, 0, {u"", u"t"}, u""},
        {EMode::Comma, u"", 0, 3, true, 0, {u"e"}, u""},
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE(Narrow(r.line));
        // The reference document is written cell by cell and never sees the fill, so the expected
        // text comes from the cell writer itself and not from a text typed into the table.
        CFillPane reference({r.line}, r.mode);
        const int64_t cells = (r.forward ? r.far - r.from : r.from - r.far) + 1;
        for (int64_t k = 0; k < cells; ++k) {
            // The number is 2 + k in both directions, matching the next 2 and step 1 passed to
            // Fill below. A backward copy shifts the start so that the last example lands on the
            // far cell: with p, q, r over four cells the first index is (3 - 4 % 3 + 0) % 3 = 2,
            // and the cells from 3 down to 0 receive r, p, q, r.
            const std::u16string value =
                r.series ? (r.prefix.empty() ? std::u16string() : r.prefix) + AutoFillFormatValue(2 + k, 0) +
                               (r.prefix.size() > 0 && r.prefix[0] == u'"' ? u"\"" : u"")
                         : r.examples[size_t(r.forward ? k % int64_t(r.examples.size())
                                                       : (int64_t(r.examples.size()) - cells % int64_t(r.examples.size()) + k) %
                                                             int64_t(r.examples.size()))];
            // Cells are written outward from the source, the nearest first. A failure here ends
            // the test, since an incomplete reference would be of no use for the comparison.
            ASSERT_EQ(reference.doc.ReplaceCellText({r.forward ? r.from + k : r.from - k, 0}, value, true, true), 0);
        }
        CFillPane pane({r.line}, r.mode);
        const std::u16string suffix = r.series && !r.prefix.empty() && r.prefix[0] == u'"' ? u"\"" : u"";
        EXPECT_EQ(pane.Fill({r.from, 0}, r.far, false, r.forward, r.series, r.examples, r.prefix, suffix, 2, 1), 0);
        EXPECT_EQ(Show(pane.Text()), Show(reference.Text()));
        // The modified flag has to follow the text: a row whose cells already hold their values
        // may leave neither a flag nor an undo step.
        const bool changed = Show(pane.Text()) != Show({r.line});
        EXPECT_EQ(pane.doc.m_bModified != 0, changed);
        if (changed) {
            // Taken after the fill, so the check below asks that the undo leaves this pane's caret
            // where the fill put it.
            const CPointU caret = pane.data.m_ptLogicalCaret;
            ASSERT_TRUE(UndoOnce(pane.doc, false));
            EXPECT_EQ(Show(pane.Text()), Show({r.line})) << "the undo step gives the line back";
            EXPECT_FALSE(pane.doc.m_bModified);
            EXPECT_TRUE(PosEqual(pane.data.m_ptLogicalCaret, caret)) << "the caret stays in the document";
            // A second Undo has to find nothing. If the row had been written as several edits in
            // separate steps, this call would succeed.
            EXPECT_FALSE(UndoOnce(pane.doc, false)) << "the row was one step";
        }
    }
}

TEST(FillWriter, ARowFillMeetingARefusedCellEndsTheStrip)
{
    CHostScope host;
    CFillPane pane({u"x,a,b,c"}, EMode::Comma);
    // Makes the cell writer refuse column 2, in the middle of the strip of columns 1 to 3. The
    // result shows all three outcomes: column 1 is written, column 2 keeps "a" out of reach of the
    // value, and column 3 is not tried although it would have been accepted.
    pane.doc.m_nReplaceCellFaultColumnForTest = 2;
    EXPECT_EQ(pane.Fill({1, 0}, 3, false, true, 0, {u"x"}), RefusedCell);
    EXPECT_EQ(Show(pane.Text()), "[x,x,b,c]") << "the cells before the refused one stay written";
}

TEST(FillWriter, ABoxSeriesOverRowsOfItsOwnGivesTheBoxBackWhenMemoryRunsOut)
{
    CHostScope host;
    // The wide character on the box's far corner line keeps the box's corner from its view
    // column: the series writes one selection a row, and the box must stand again however the
    // fill ends.
    int failed = 0;
    // Each turn makes a different allocation of the same fill fail, counting up until the fill
    // needs fewer than that. The upper bound only ends the loop should that point never come.
    for (int64_t at = 1; at < 400; ++at) {
        // The box covers the second column, the "1" of "x1". On the last line that column falls
        // inside the wide character, which fills two columns, so the whole character is replaced
        // and the line becomes "4f".
        CFillPane pane({u"x1", u"ab", u"cd", u"\u3042f"}, EMode::Plain);
        ASSERT_TRUE(pane.ok);
        pane.Box({1, 0}, {2, 0});
        // The first turn runs with no failure and confirms that the layout behaves as the rest
        // needs: three rows with the numbers 2, 3 and 4 and a box still standing at the end.
        if (at == 1) {
            ASSERT_GE(pane.Fill({1, 1}, 3, true, true, 1, {u"1"}, u"", u"", 2, 1), 0);
            EXPECT_EQ(Show(pane.Text()), "[x1][a2][c3][4f]") << "the layout the test relies on";
            EXPECT_EQ(pane.data.m_bBox, 1);
            continue;
        }
        int status = 0;
        // Tells a fill that met the failing allocation from one that finished before reaching it.
        bool spent = false;
        {
            // The failure is armed only inside this block, so building the pane before it and the
            // checks after it can allocate freely. Spent must be asked here, while the scope still
            // stands.
            CFailOneAllocation fail(at);
            status = pane.Fill({1, 1}, 3, true, true, 1, {u"1"}, u"", u"", 2, 1);
            spent = CFailOneAllocation::Spent();
        }
        // The fill made fewer allocations than the number chosen, so larger numbers would not hit
        // it either.
        if (!spent)
            break;
        // An allocation may fail at a point where the fill can still end with another status. Such
        // turns say nothing about giving the box back and are not counted.
        if (status != FillNoMemory)
            continue;
        ++failed;
        // While the fill works it holds one selection a row. A remaining array would mean that it
        // ended in that inner state, with the box lost.
        EXPECT_EQ(pane.data.m_pSelArray, nullptr) << "allocation " << at;
        EXPECT_EQ(pane.data.m_bBox, 1) << "allocation " << at;
        EXPECT_EQ(pane.data.m_bSel, 1) << "allocation " << at;
        EXPECT_EQ(pane.data.m_ptSelStart.y, 0) << "allocation " << at;
        EXPECT_TRUE(pane.data.m_ptSelEnd.y == 0 || pane.data.m_ptSelEnd.y == 3)
            << "the box as it was or over the grown rows, allocation " << at;
        EXPECT_TRUE(PosEqual(pane.data.m_ptLogicalCaret, pane.data.m_ptSelEnd)) << "allocation " << at;
    }
    // Without this the test would pass with no checks made if no turn ended for want of memory.
    EXPECT_GT(failed, 0) << "memory ran out somewhere in the fill";
}

// ---- The model check ---------------------------------------------------------------------

enum class ELayout { Column, Row, Box, BoxToMulti, Multi, InLine };

/// The values a fill writes, outward from the source (k = 0 next to it): the series, or the
/// examples repeated from the far end in the source's own order (upward and leftward) or
/// from the source on (downward and rightward).
struct CModelFill {
    bool copy = true;
    bool forward = true;
    // Kept in reading order whatever the direction; Examples turns it round when the fill takes
    // it.
    Lines sourceOrder;  // the source top-down / left-right
    std::u16string prefix, suffix;
    // Both count outward from the source, so Value needs no knowledge of the direction for a
    // series.
    int64_t next = 0, step = 0;
    int32_t width = 0;

    /// The value of destination k of count destinations.
    std::u16string Value(int64_t k, int64_t count) const
    {
        if (!copy)
            return prefix + AutoFillFormatValue(next + k * step, width) + suffix;
        const int64_t n = int64_t(sourceOrder.size());
        // k counts outward from the source while a backward copy starts at the far end, so the
        // index is taken from that end. For a, b, c over four lines k = 0 gives (4 - 1 - 0) % 3 =
        // 0 and k = 1 gives 2: from the source outward that is a, c, b, a, and read top down a, b,
        // c, a.
        if (forward)
            return sourceOrder[size_t(k % n)];
        return sourceOrder[size_t((count - 1 - k) % n)];
    }
    /// The examples in the fill direction.
    Lines Examples() const
    {
        // The source 1, 2, 3 filled upward is handed over as 3, 2, 1, the order in which the
        // fill's arguments expect it. The reversal works on a copy, so Value still finds the
        // reading order.
        Lines e = sourceOrder;
        if (!forward)
            std::reverse(e.begin(), e.end());
        return e;
    }
};

std::vector<std::u16string> SplitCells(const std::u16string& line, char16_t sep)
{
    // The split looks at the separator alone and knows no quotes or escapes. The random cells are
    // built from letters and numbers, so none of them holds a separator. One cell exists from the
    // start: an empty line has one empty cell, and "a,," has three.
    std::vector<std::u16string> cells(1);
    for (char16_t c : line) {
        if (c == sep)
            cells.emplace_back();
        else
            cells.back() += c;
    }
    return cells;
}

std::u16string JoinCells(const std::vector<std::u16string>& cells, char16_t sep)
{
    // The exact reverse of SplitCells, which lets the model take a line apart, change one cell and
    // put it back with the other cells and the empty ones untouched.
    std::u16string out;
    for (size_t i = 0; i < cells.size(); ++i)
        out += (i ? std::u16string(1, sep) : u"") + cells[i];
    return out;
}

std::u16string Word(std::mt19937& rng, int minLen, int maxLen)
{
    std::u16string w;
    // Both bounds are included, and maxLen must not be below minLen: one below would make the
    // divisor zero. Plain remainders of the generator are used because the library's distributions
    // may differ between implementations, while the mt19937 sequence is fixed by the standard.
    const int len = minLen + int(rng() % unsigned(maxLen - minLen + 1));
    for (int i = 0; i < len; ++i)
        w += char16_t(u'a' + rng() % 6);
    return w;
}

/// A seeded source: a series of 1 to 3 examples or a copy list of 1 to 3 words. In plain
/// text every example has one length (a box's parts): copy words of 2 letters, series
/// numbers of 3 digits.
CModelFill RandomFill(std::mt19937& rng, bool forward, bool plain)
{
    // The order of the draws is part of the test data: an extra draw anywhere shifts all the later
    // ones, and the rounds for a given seed become different ones.
    CModelFill f;
    f.forward = forward;
    f.copy = rng() % 2 == 0;
    const int n = 1 + int(rng() % 3);
    if (f.copy) {
        for (int i = 0; i < n; ++i)
            f.sourceOrder.push_back(plain ? Word(rng, 2, 2) : Word(rng, 1, 3));
        return f;
    }
    f.prefix = rng() % 2 ? Word(rng, 1, 2) : u"";
    f.suffix = rng() % 3 == 0 ? u"x" : u"";
    // Plain text takes the fixed width each time, so that all examples and all values written have
    // one length and a box column can be replaced unit for unit.
    f.width = plain || rng() % 3 == 0 ? 3 : 0;
    // In plain text the numbers stay small and not negative: the lowest is reached from 30 with
    // step -3, three examples and five destinations, 30 - 7 * 3 = 9. In cells the start runs from
    // -5 to 14, so negative numbers occur there too. A step of 0 is possible and repeats one
    // value.
    const int64_t first = plain ? 30 + int64_t(rng() % 20) : int64_t(rng() % 20) - 5;
    const int64_t step = int64_t(rng() % 7) - 3;
    for (int i = 0; i < n; ++i)
        f.sourceOrder.push_back(f.prefix + AutoFillFormatValue(first + i * step, f.width) + f.suffix);
    // In the fill direction the series runs on from the example nearest the destination.
    f.step = forward ? step : -step;
    // With 5, 7, 9 as the source, a forward fill goes on with 11 and step 2, and a backward fill
    // with 3 and step -2.
    f.next = forward ? first + n * step : first - step;
    return f;
}

struct CModelCase {
    ELayout layout;
    EMode mode;
    EDocStorage storage;
};

/// Puts value into cell column of a separated line (short lines get empty cells first).
std::u16string WithCell(const std::u16string& line, char16_t sep, int64_t column, const std::u16string& value)
{
    // With a comma, value v for column 2 of the line "x" gives "x,,v": the missing cell between
    // them is created empty.
    auto cells = SplitCells(line, sep);
    while (int64_t(cells.size()) <= column)
        cells.emplace_back();
    cells[size_t(column)] = value;
    return JoinCells(cells, sep);
}

/// Replaces [from, from + width) of a line (long enough) with value.
std::u16string WithPart(const std::u16string& line, int64_t from, int64_t width, const std::u16string& value)
{
    // The line must reach at least to from + width, otherwise the second substr throws. The
    // generated plain lines have 14 units or more, which leaves room for the widest part.
    return line.substr(0, size_t(from)) + value + line.substr(size_t(from + width));
}

// An empty fixture, needed to hand each test run its layout, mode and storage.
class FillWriterModel : public ::testing::TestWithParam<CModelCase> {};

TEST_P(FillWriterModel, MatchesTheModelAndOneUndoRestores)
{
    const CModelCase param = GetParam();
    const bool csv = param.mode != EMode::Plain;
    // The model knows just these two separators, so a mode with a dash cannot be added to the
    // cases without extending this line.
    const char16_t sep = param.mode == EMode::Tab ? u'\t' : u',';
    // The seed depends on nothing but the parameters, so a failing round comes back unchanged on
    // each run.
    std::mt19937 rng(20261229u + unsigned(param.layout) * 31u + unsigned(param.mode) * 7u +
                     unsigned(param.storage));
    for (int round = 0; round < 40; ++round) {
        CHostScope host;
        // Set after the scope has cleared it, and restored when the round ends, so the switch does
        // not leak into the next round or another test.
        g_HostSettings.m_bEnableMultiSel = param.layout == ELayout::BoxToMulti;
        const bool forward = rng() % 2 == 0;
        CModelFill f = RandomFill(rng, forward, !csv);
        const int64_t n = int64_t(f.sourceOrder.size());
        // The width of the first example stands for all of them. This holds in plain text, where
        // it is used to place parts and the selection; the cells of a separated line are addressed
        // by column.
        const int64_t w = int64_t(f.sourceOrder[0].size());
        const bool vertical = param.layout != ELayout::Row && param.layout != ELayout::InLine;
        const int64_t lineCount = 12;
        Lines lines;
        for (int64_t y = 0; y < lineCount; ++y) {
            if (csv) {
                std::vector<std::u16string> cells;
                // One to four cells a line against a destination column of 0 to 2 means that some
                // lines lack the column and must be given the missing cells.
                const int count = 1 + int(rng() % 4);
                for (int c = 0; c < count; ++c)
                    cells.push_back(Word(rng, 0, 2));
                lines.push_back(JoinCells(cells, sep));
            } else {
                lines.push_back(Word(rng, 14, 16));
            }
        }
        const int64_t dest = 1 + int64_t(rng() % 5);
        std::vector<int64_t> hidden;
        CPointU pos;
        int64_t far = 0;
        CPointU anchor, end;
        Lines model;
        if (vertical) {
            const int64_t top = forward ? 1 + int64_t(rng() % 3) : dest + 1 + int64_t(rng() % 2);
            const int64_t bottom = top + n - 1;
            far = forward ? bottom + dest : top - dest;
            pos = {0, forward ? bottom + 1 : top - 1};
            const int64_t column = csv ? int64_t(rng() % 3) : 1 + int64_t(rng() % 3);
            // A hidden line in the destination (columns and multi-selections honour the filter).
            if ((param.layout == ELayout::Column || param.layout == ELayout::Multi) && dest > 1 && rng() % 2)
                hidden.push_back(forward ? bottom + 1 + int64_t(rng() % uint64_t(dest - 1))
                                         : top - 1 - int64_t(rng() % uint64_t(dest - 1)));
            for (int64_t i = 0; i < n; ++i) {
                // The source is planted in lines itself, before the model is copied from it, so
                // both the document and the model start with the same source text.
                std::u16string& line = lines[size_t(top + i)];
                line = csv ? WithCell(line, sep, column, f.sourceOrder[size_t(i)])
                           : WithPart(line, column, w, f.sourceOrder[size_t(i)]);
            }
            model = lines;
            // The visible destinations in fill order. Values are handed out by position in this
            // list and not by line number, so a hidden line uses up no value and the next visible
            // line goes on with the series.
            std::vector<int64_t> destLines;
            for (int64_t y = pos.y; forward ? y <= far : y >= far; y += forward ? 1 : -1)
                if (std::find(hidden.begin(), hidden.end(), y) == hidden.end())
                    destLines.push_back(y);
            const int64_t count = int64_t(destLines.size());
            for (int64_t k = 0; k < count; ++k) {
                std::u16string& line = model[size_t(destLines[size_t(k)])];
                line = csv ? WithCell(line, sep, column, f.Value(k, count)) : WithPart(line, column, w, f.Value(k, count));
            }
            // For a box or a multi-selection the columns come from the selection, which begins at
            // column and not at 0, so x is given as 0 there.
            pos.x = csv ? column : 0;
            // Upward the selection runs from the bottom right to the top left, as in a drag that
            // way, so the fill must also cope with a reversed anchor and end.
            anchor = forward ? CPointU{column, top} : CPointU{column + w, bottom};
            end = forward ? CPointU{column + w, bottom} : CPointU{column, top};
        } else {
            const int64_t y = int64_t(rng() % uint64_t(lineCount));
            pos.y = y;
            model = lines;
            if (csv) {
                auto cells = SplitCells(lines[size_t(y)], sep);
                // Backward the source starts at cell dest or one later, so that far, which is
                // start - dest, is 0 or 1 and never negative.
                const int64_t start = forward ? int64_t(rng() % 2) : dest + int64_t(rng() % 2);
                while (int64_t(cells.size()) < start + n)
                    cells.emplace_back();
                for (int64_t i = 0; i < n; ++i)
                    cells[size_t(start + i)] = f.sourceOrder[size_t(i)];
                lines[size_t(y)] = JoinCells(cells, sep);
                pos.x = forward ? start + n : start - 1;
                far = forward ? start + n - 1 + dest : start - dest;
                // The cells are joined and split again on each turn, because WithCell may have
                // lengthened the line with empty cells and the next value has to see them.
                for (int64_t k = 0; k < dest; ++k)
                    cells = SplitCells(WithCell(JoinCells(cells, sep), sep, forward ? pos.x + k : pos.x - k,
                                                f.Value(k, dest)),
                                       sep);
                // lines has changed since the first copy, as the source was written into it just
                // above. The copy is renewed so that the model differs from it in the destination
                // alone.
                model = lines;
                model[size_t(y)] = JoinCells(cells, sep);
            } else {
                // The source text inside the line, the destination beside it; the copy
                // repeats the source text (a series in-line is in the edge table).
                std::u16string src;
                for (const auto& s : f.sourceOrder)
                    src += s;
                // Cut to six units, so that source and destination together stay within a line of
                // 14 units. The text has at least two units, which the repeating loop below needs
                // in order to end.
                src.resize(std::min<size_t>(src.size(), 6));
                // The random fill is replaced by a copy of one single text: a selection inside a
                // line is one source, however many examples it was put together from. The
                // direction stays as drawn.
                f = CModelFill{true, forward, {src}, {}, {}, 0, 0, 0};
                const int64_t width = int64_t(src.size());
                const int64_t start = forward ? 1 : dest + 1;
                lines[size_t(y)] = WithPart(lines[size_t(y)], start, width, src);
                pos.x = forward ? start + width : start - 1;
                far = forward ? start + width - 1 + dest : start - dest;
                std::u16string text;
                // The text grows away from the source. Backward, "ab" for five columns becomes
                // "ababab" and keeps its last five units, "babab", so a whole copy stands next to
                // the source and the cut one lies at the far end.
                while (int64_t(text.size()) < dest)
                    text = forward ? text + src : src + text;
                text = forward ? text.substr(0, size_t(dest)) : text.substr(text.size() - size_t(dest));
                model = lines;
                std::u16string& m = model[size_t(y)];
                const int64_t left = forward ? pos.x : far;
                const int64_t len = int64_t(m.size());
                // The limits keep substr within the line. With the lengths drawn here the
                // destination ends inside the line, so these rounds overwrite existing text;
                // writing beyond the end of a line is in the edge table.
                const int64_t from = std::min(left, len), to = std::min(left + dest, len);
                m = m.substr(0, size_t(from)) + text + m.substr(size_t(to));
                anchor = forward ? CPointU{start, y} : CPointU{start + width, y};
                end = forward ? CPointU{start + width, y} : CPointU{start, y};
            }
        }
        CFillPane pane(lines, param.mode, param.storage);
        ASSERT_TRUE(pane.ok);
        if (!hidden.empty())
            pane.Hide(hidden);
        switch (param.layout) {
        case ELayout::Box:
        case ELayout::BoxToMulti: pane.Box(anchor, end); break;
        case ELayout::InLine: pane.Select(anchor, end); break;
        case ELayout::Multi: {
            // The rows are collected top down whichever way the selection was built, since Multi
            // expects them in that order and turns them round itself.
            std::vector<int64_t> rows;
            for (int64_t y = std::min(anchor.y, end.y); y <= std::max(anchor.y, end.y); ++y)
                rows.push_back(y);
            pane.Multi(rows, int32_t(std::min(anchor.x, end.x)), int32_t(std::max(anchor.x, end.x)));
            break;
        }
        // Columns and rows of cells get no selection. The fill finds its place through pos alone.
        default: break;
        }
        // Built before the fill and from the input alone, so the message holds all that is needed
        // to repeat the round by hand.
        const std::string what = "round " + std::to_string(round) + (forward ? " forward" : " backward") +
                                 (f.copy ? " copy " : " series ") + Show(f.sourceOrder) + " pos (" +
                                 std::to_string(pos.x) + "," + std::to_string(pos.y) + ") far " +
                                 std::to_string(far) + " lines " + Show(lines);
        const int status = pane.Fill(pos, far, vertical, forward, f.copy ? 0 : 1, f.Examples(), f.prefix, f.suffix,
                                     f.next, f.step, f.width);
        // A failed ASSERT ends the run for this set of parameters, so the first round that differs
        // is the one reported.
        ASSERT_EQ(status, 0) << what;
        ASSERT_EQ(Show(pane.Text()), Show(model)) << what;
        // This can happen, for example, when a series with step 0 meets lines that already hold
        // its value. Without a change there is no undo step, so the checks further down would fail
        // for no reason.
        if (model == lines) {
            // Every destination held its value already (the text of one line too): nothing
            // changed, nothing to undo.
            EXPECT_FALSE(pane.doc.m_bModified) << what;
            continue;
        }
        EXPECT_TRUE(pane.doc.m_bModified) << what;
        if (param.layout == ELayout::Multi || param.layout == ELayout::BoxToMulti) {
            ASSERT_TRUE(pane.data.m_pSelArray) << what;
            // One selection for each source row and each visible destination row: two examples,
            // four destinations and one hidden line give 2 + 4 - 1 = 5.
            EXPECT_EQ(int64_t(pane.data.m_pSelArray->size()), n + dest - int64_t(hidden.size())) << what;
        }
        ASSERT_TRUE(UndoOnce(pane.doc, false)) << what;
        ASSERT_EQ(Show(pane.Text()), Show(lines)) << "one Undo restores the text: " << what;
        // Redo has to bring back the fill as one step as well, including any cells that were added
        // to short lines.
        ASSERT_TRUE(UndoOnce(pane.doc, true)) << what;
        ASSERT_EQ(Show(pane.Text()), Show(model)) << "one Redo writes the fill again: " << what;
    }
}

std::vector<CModelCase> ModelCases()
{
    std::vector<CModelCase> out;
    // In memory each of the four separated modes runs for columns and for rows. The file-backed
    // runs below repeat the layouts with one mode each, which keeps the number of cases small
    // while reaching both file encodings.
    for (EMode mode : {EMode::Comma, EMode::Quoted, EMode::Escape, EMode::Tab})
        for (ELayout layout : {ELayout::Column, ELayout::Row})
            out.push_back({layout, mode, EDocStorage::Memory});
    for (ELayout layout : {ELayout::Box, ELayout::BoxToMulti, ELayout::Multi, ELayout::InLine})
        out.push_back({layout, EMode::Plain, EDocStorage::Memory});
    for (ELayout layout : {ELayout::Column, ELayout::Row})
        out.push_back({layout, EMode::Comma, EDocStorage::Utf8File});
    for (ELayout layout : {ELayout::Box, ELayout::Multi, ELayout::InLine})
        out.push_back({layout, EMode::Plain, EDocStorage::Utf16File});
    return out;
}

std::string ModelName(const ::testing::TestParamInfo<CModelCase>& info)
{
    // Both tables are indexed by the enum values and must follow their order. The second one ends
    // at dash, so a case with one of the modes after it needs its name added here first. The
    // joined names must be unique and use only letters, digits and underscores, as the test
    // framework demands for parameter names.
    static const char* const layouts[] = {"column", "row", "box", "box_to_multi", "multi", "in_line"};
    static const char* const modes[] = {"plain", "comma", "quoted", "escape", "tab", "dash"};
    return std::string(layouts[int(info.param.layout)]) + "_" + modes[int(info.param.mode)] + "_" +
           DocStorageId(info.param.storage);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FillWriterModel, ::testing::ValuesIn(ModelCases()), ModelName);

}  // namespace

// What a fill writes of a line it changes: the units between the same head and the same
// tail, never half of a pair of surrogates (a base letter and its combining mark may part:
// the text written is the same).
TEST(FillWriter, DifferingMiddleKeepsPairsOfSurrogatesWhole)
{
    // head is the length of the part both texts begin with; oldUnits and newUnits are what lies
    // between it and the common tail in the text before and after. All three count UTF-16 units,
    // so a pair of surrogates counts as two.
    struct CCase {
        const char* name;
        std::u16string before, after;
        size_t head, oldUnits, newUnits;
    };
    // The literals are split before "b" because b is a hexadecimal digit and would otherwise be
    // read as part of the escape. When only the low half of the pair differs, the plain common
    // start would be "a" and the high half, two units; the head steps back to 1 and both halves
    // are replaced. With a differing high half it is the tail that has to give up the shared low
    // half.
    const CCase cases[] = {
        {"equal", u"abc", u"abc", 3, 0, 0},
        {"a_pair_differing_in_its_low_half", u"a\xD83D\xDE00" u"b", u"a\xD83D\xDE01" u"b", 1, 2, 2},
        {"a_pair_differing_in_its_high_half", u"a\xD83D\xDE00" u"b", u"a\xD83E\xDE00" u"b", 1, 2, 2},
        {"growth", u"ab", u"axb", 1, 0, 1},
        {"shrink", u"axb", u"ab", 1, 1, 0},
        {"growth_after_a_pair", u"\xD83D\xDE00", u"\xD83D\xDE00\xD83D\xDE00", 2, 0, 2},
        {"a_base_letter_before_its_mark", u"e\u0301x", u"a\u0301x", 0, 1, 1},
        {"empty_to_text", u"", u"ab", 0, 0, 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Equal texts must give a head over the whole text and nothing to replace, which is how a
        // caller can tell that there is no change.
        const CDifferingMiddle m = DifferingMiddle(c.before, c.after);
        EXPECT_EQ(m.head, c.head);
        EXPECT_EQ(m.oldUnits, c.oldUnits);
        EXPECT_EQ(m.newUnits, c.newUnits);
        // Before's head, after's middle and before's tail make the text after.
        const std::u16string made = c.before.substr(0, m.head) + c.after.substr(m.head, m.newUnits) +
                                    c.before.substr(m.head + m.oldUnits);
        // The numbers alone could agree with the table and still not fit together, so the text is
        // put together from them: for "ab" to "axb" that is "a", "x" and "b".
        EXPECT_TRUE(made == c.after);
    }
}
