// Converting the selection through the view core over a real document object: the edge
// cases of the range (the lines of a selection, the caret's line, the narrowed range, cells
// made either way, two selections on one line), the question before converting more
// selections than the undo limit, the layout after width-changing conversions; the way back
// after an injected failure and a cancel (text, history, selections and the box as before,
// the status told once, earlier steps still undoable); and a seeded model check of case,
// blank and indent conversions over plain, box, multi-selection, cell and column selections,
// in memory and read from a file, against a reference that converts each selected piece,
// with undo and redo after every step.
#include "core/document/convert/convert_data.h"
#include "core/document/convert/convert_table.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/history_list.h"
#include "core/document/history/listed_lines.h"
#include "core/document/range_rewrite.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/private_heap_internal.h"
#include "core/runtime/psort/team.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/line_blocks.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_files.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/view/null_view_hooks.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/alloc_failure.h"
#include "tests/view/box_rows.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

/// ASCII lines as a file's bytes, one line feed between them.
std::string AsciiLines(const std::vector<std::u16string>& lines)
{
    std::string bytes;
    for (const std::u16string& l : lines)
        bytes += std::string(l.begin(), l.end()) + "\n";
    if (!bytes.empty())
        bytes.pop_back();
    return bytes;
}

constexpr int Lower = 0, Upper = 1, TrimTrailing = 12, TrimLeading = 13, Indent = 14, Unindent = 15;
constexpr int DecodePercentUtf8 = 0x10006, EncodePercentUtf8 = 0x10008;
constexpr int FullWidth = 2;
constexpr int32_t EmptyRange = int32_t(0x80004005u);
constexpr int32_t CancelledUndone = int32_t(0xA0000010u);
constexpr int32_t Failed = int32_t(0x80004005u);
constexpr int32_t OutOfMemory = int32_t(0x8007000Eu);

/// Answers the no-undo question as scripted and counts the questions.
class CScriptedPrompt : public CBasicDocPrompt {
public:
    bool ConfirmNoUndo(bool mayCancel) override
    {
        ++m_nAsked;
        // What runs while the question is up (a dialog's loop lets drawing, reads and edits in).
        if (mayCancel && m_onAsk)
            m_onAsk();
        return mayCancel ? m_bAgree : true;
    }
    void ShowErrorCode(int32_t status, int32_t, uint32_t) override { m_told.push_back(uint32_t(status)); }
    void ShowMessageId(uint32_t id, const char16_t*, uint32_t) override { m_messages.push_back(id); }
    bool m_bAgree = false;
    int m_nAsked = 0;
    std::function<void()> m_onAsk;
    std::vector<uint32_t> m_told;
    std::vector<uint32_t> m_messages;
};

/// A document object that answers through the scripted prompt and counts the views'
/// recalculation hint.
class CConvertDoc : public CPaneDoc {
public:
    CConvertDoc() { m_pPrompt = &m_prompt; }
    void NotifyViews(uint32_t code) override
    {
        if (code == 8)
            ++m_nRecalculated;
        CPaneDoc::NotifyViews(code);
    }
    CScriptedPrompt m_prompt;
    int m_nRecalculated = 0;
};

std::vector<std::u16string> LinesOf(CBasicDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out.push_back(doc.GetLineText(y));
    return out;
}

std::string Ascii(const std::u16string& s)
{
    std::string out;
    for (const char16_t c : s) {
        if (c == u'\t')
            out += "\\t";
        else if (c >= 0x20 && c < 0x7F)
            out += char(c);
        else
            out += "\\u" + std::to_string(unsigned(c));
    }
    return out;
}

std::string Text(const std::vector<std::u16string>& lines)
{
    std::string out;
    for (const std::u16string& l : lines)
        out += "[" + Ascii(l) + "]";
    return out;
}

/// A pane whose view core is driven through recording hooks.
struct CConvertPane {
    explicit CConvertPane(CConvertDoc& doc) : pane(doc), hooks(pane.view) {}
    int Convert(uint32_t id, int64_t* count = nullptr)
    {
        hooks.m_calls.clear();
        doc().GetEditState().m_bNewUndoGroup = true;
        int32_t value = 1;
        return pane.view.Convert1Core(hooks, id, nullptr, &value, count, nullptr, 0, nullptr);
    }
    CDocCore& doc() { return *pane.view.m_pDoc; }
    void Select(CPointU a, CPointU b)
    {
        pane.view.ClickAt(a, false, false);
        pane.view.ClickAt(b, false, true);
    }
    std::vector<CSel>& Array()
    {
        CViewData& d = pane.data();
        if (!d.m_pSelArray)
            d.m_pSelArray = new std::vector<CSel>;
        d.m_bSel = 1;
        d.m_iCurSel = -1;
        return *d.m_pSelArray;
    }
    int Reports() const { return int(hooks.CallsOf("ReportError").size()); }
    CTestPaneView pane;
    CTestViewHooks hooks;
};

// ---- the edge cases of the range ------------------------------------------------------------

struct CEdgeCase {
    const char* name;
    std::vector<std::u16string> lines;
    std::function<void(CConvertPane&)> setup;
    uint32_t id;
    int result;
    std::vector<std::u16string> after;
    /// The selection's start, end and caret afterwards ("" not looked at).
    std::string selStart, selEnd, caret;
};

TEST(ConvertSelection, EdgeCasesOfTheRange)
{
    CPaneSettingsGuard settings;
    CTestModes modes;
    const CEdgeCase cases[] = {
        {"bottom_at_the_start_of_a_line_leaves_that_line", {u"ab", u"cd", u"ef"},
         [](CConvertPane& p) { p.Select({1, 0}, {0, 2}); }, Indent, 0, {u"\tab", u"\tcd", u"ef"}, "(2,0)", "(0,2)",
         "(0,2)"},
        {"the_caret_alone_indents_its_line_and_keeps_its_place", {u"ab", u"cd"},
         [](CConvertPane& p) { p.pane.view.ClickAt({1, 1}, false, false); }, Indent, 0, {u"ab", u"\tcd"}, "", "",
         "(2,1)"},
        {"the_caret_alone_unindents_in_front_of_the_same_character", {u"ab", u"    cd"},
         [](CConvertPane& p) { p.pane.view.ClickAt({5, 1}, false, false); }, Unindent, 0, {u"ab", u"cd"}, "", "",
         "(1,1)"},
        {"an_unindent_that_changes_nothing_moves_nothing", {u"ab", u"cd"},
         [](CConvertPane& p) { p.Select({1, 0}, {1, 1}); }, Unindent, 1, {u"ab", u"cd"}, "(1,0)", "(1,1)", "(1,1)"},
        {"an_empty_line_has_nothing_to_indent", {u"ab", u""},
         [](CConvertPane& p) { p.pane.view.ClickAt({0, 1}, false, false); }, Indent, 1, {u"ab", u""}, "", "",
         "(0,1)"},
        {"an_empty_selection_is_refused", {u"ab"}, [](CConvertPane& p) { p.pane.view.ClickAt({1, 0}, false, false); },
         Upper, EmptyRange, {u"ab"}, "", "", "(1,0)"},
        {"a_conversion_not_built_yet_is_refused_in_words", {u"a%41"},
         [](CConvertPane& p) { p.Select({0, 0}, {4, 0}); }, 0x1000A, int32_t(0x80004001u), {u"a%41"}, "(0,0)", "(4,0)",
         "(4,0)"},
        {"a_percent_decoding_shrinks_the_selection", {u"a%41", u"%42"},
         [](CConvertPane& p) { p.Select({0, 0}, {3, 1}); }, 0x10006, 0, {u"aA", u"B"}, "(0,0)", "(1,1)", "(1,1)"},
        {"an_unknown_conversion_is_refused", {u"ab"}, [](CConvertPane& p) { p.Select({0, 0}, {2, 0}); }, 0x30000,
         EmptyRange, {u"ab"}, "(0,0)", "(2,0)", "(2,0)"},
        {"a_plain_selection_ends_where_its_text_ends", {u"ab   ", u"cd"},
         [](CConvertPane& p) { p.Select({5, 0}, {1, 0}); }, TrimTrailing, 0, {u"ab", u"cd"}, "(1,0)", "(2,0)",
         "(2,0)"},
        {"two_selections_on_one_line_bottom_most_first", {u"ab  cd  x"},
         [](CConvertPane& p) {
             p.Array() = {Sel(4, 0, 8, 0), Sel(0, 0, 4, 0)};
         },
         TrimTrailing, 0, {u"abcdx"}, "", "", ""},
        {"a_selection_below_the_narrowed_range_stops_at_its_end", {u"ab", u"cd", u"ef", u"gh"},
         [](CConvertPane& p) {
             p.doc().m_nRestrictTop = 0;
             p.doc().m_nRestrictBottom = 2;
             p.Select({1, 1}, {1, 3});
         },
         Upper, 0, {u"ab", u"cD", u"ef", u"gh"}, "(1,1)", "(2,1)", "(2,1)"},
    };
    for (const CEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CConvertDoc doc;
        doc.Load(c.lines);
        CConvertPane p(doc);
        c.setup(p);
        const CViewData& d = p.pane.data();
        const int result = p.Convert(c.id);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Text(LinesOf(doc)), Text(c.after));
        if (!c.selStart.empty()) {
            EXPECT_EQ(PosText(d.m_ptSelStart), c.selStart);
        }
        if (!c.selEnd.empty()) {
            EXPECT_EQ(PosText(d.m_ptSelEnd), c.selEnd);
        }
        if (!c.caret.empty()) {
            EXPECT_EQ(PosText(d.m_ptLogicalCaret), c.caret);
        }
        EXPECT_EQ(p.Reports(), result < 0 ? 1 : 0);
        doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
        if (result == 0) {
            // One undo step gives the text back; nothing else was recorded.
            EXPECT_TRUE(doc.m_bModified);
            EXPECT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(Text(LinesOf(doc)), Text(c.lines));
            EXPECT_TRUE(doc.IsUndoEmpty());
            EXPECT_FALSE(doc.m_bModified);
            EXPECT_EQ(p.pane.view.UndoRedo(true), 1);
            EXPECT_EQ(Text(LinesOf(doc)), Text(c.after));
        } else {
            EXPECT_TRUE(doc.IsUndoEmpty());
            EXPECT_FALSE(doc.m_bModified);
        }
    }
}

// The other selections keep covering their text while one on their line shrinks.
TEST(ConvertSelection, SelectionsOnOneLineKeepCoveringTheirText)
{
    CConvertDoc doc;
    doc.Load({u"ab  cd  x"});
    CConvertPane p(doc);
    p.Array() = {Sel(4, 0, 8, 0), Sel(0, 0, 4, 0)};
    ASSERT_EQ(p.Convert(TrimTrailing), 0);
    EXPECT_EQ(Describe(*p.pane.data().m_pSelArray), Describe({Sel(2, 0, 4, 0), Sel(0, 0, 2, 0)}));
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(doc.Line(0), u"ab  cd  x");
}

// A cell rectangle made from its bottom-right cell to its top-left one converts the same
// cells as one made the other way.
TEST(ConvertSelection, CellRectanglesEitherWayConvertTheSameCells)
{
    CTestModes modes;
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "bottom_right_first" : "top_left_first");
        CConvertDoc doc;
        doc.Load({u"a,b,c", u"d,e,f", u"g,h,i"});
        doc.m_nCsvMode = modes.Add(u",", false, false);
        doc.m_anSepPos = {10, 20, 30};
        doc.m_bCsvCellMode = 1;
        CConvertPane p(doc);
        CViewData& d = p.pane.data();
        d.m_ptCellAnchor = reversed ? CPointU{2, 2} : CPointU{1, 1};
        d.m_ptCell = reversed ? CPointU{1, 1} : CPointU{2, 2};
        ASSERT_EQ(p.Convert(Upper), 0);
        EXPECT_EQ(Text(LinesOf(doc)), Text({u"a,b,c", u"d,E,F", u"g,H,I"}));
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Text(LinesOf(doc)), Text({u"a,b,c", u"d,e,f", u"g,h,i"}));
    }
}

// More selections than "host.maxUndoLines" ask first: declining changes nothing and says
// so once; agreeing converts without undo.
TEST(ConvertSelection, ManySelectionsAskBeforeConvertingWithoutUndo)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_nMaxUndoLines = 2;
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree ? "agreed" : "declined");
        CConvertDoc doc;
        doc.Load({u"ab cd", u"ef"});
        doc.m_prompt.m_bAgree = agree;
        CConvertPane p(doc);
        // An edit before: declining keeps it undoable.
        p.pane.view.ClickAt({0, 1}, false, false);
        p.pane.view.Type(u'z');
        doc.FinishTypedText(true);
        const size_t records = doc.m_UndoList.Size();
        p.Array() = {Sel(0, 1, 3, 1), Sel(3, 0, 5, 0), Sel(0, 0, 2, 0)};
        const int result = p.Convert(Upper);
        EXPECT_EQ(doc.m_prompt.m_nAsked, 1);
        if (!agree) {
            EXPECT_EQ(result, CancelledUndone);
            EXPECT_EQ(Text(LinesOf(doc)), Text({u"ab cd", u"zef"}));
            EXPECT_EQ(doc.m_UndoList.Size(), records);
            EXPECT_EQ(p.hooks.CallsOf("ReportError"), std::vector<std::string>{"ReportError 2684354576"});
            EXPECT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(Text(LinesOf(doc)), Text({u"ab cd", u"ef"}));
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Text(LinesOf(doc)), Text({u"AB CD", u"ZEF"}));
            EXPECT_TRUE(doc.IsUndoEmpty());
            EXPECT_TRUE(doc.m_bModified);
            EXPECT_FALSE(doc.GetEditState().m_bHistoryOff);
            // The next edit has its undo again.
            p.pane.view.ClickAt({0, 0}, false, false);
            p.pane.view.Type(u'q');
            EXPECT_FALSE(doc.IsUndoEmpty());
        }
    }
    // With the no-prompt flag nothing is asked.
    CConvertDoc doc;
    doc.Load({u"ab cd", u"ef"});
    doc.GetEditState().m_bNoPrompt = true;
    CConvertPane p(doc);
    p.Array() = {Sel(0, 1, 2, 1), Sel(3, 0, 5, 0), Sel(0, 0, 2, 0)};
    EXPECT_EQ(p.Convert(Upper), 0);
    EXPECT_EQ(Text(LinesOf(doc)), Text({u"AB CD", u"EF"}));
    EXPECT_EQ(doc.m_prompt.m_nAsked, 0);
    EXPECT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(Text(LinesOf(doc)), Text({u"ab cd", u"ef"}));
}

// A conversion the driver would refuse is refused before anything is asked or copied: a
// range too large to keep, or more selections than the undo limit, would otherwise ask
// to go on without undo and give the history up for an edit that never happens.
TEST(ConvertSelection, RefusalsComeBeforeTheQuestionAndKeepTheHistory)
{
    constexpr uint32_t DeleteColumns = 0x1000E, ClearColumns = 0x1000F;
    constexpr int32_t BadArgument = int32_t(0x80070057u);
    const struct {
        const char* name;
        uint32_t id;
        bool multi;
    } cases[] = {
        {"deleting_columns_without_cells", DeleteColumns, false},
        {"clearing_columns_without_cells", ClearColumns, false},
        {"deleting_columns_of_many_selections", DeleteColumns, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_nMaxUndoLines = 1;
        CConvertDoc doc;
        doc.Load({u"ab,cd", u"ef,gh", u"ij,kl"});
        doc.m_prompt.m_bAgree = true;
        CConvertPane p(doc);
        p.pane.view.ClickAt({0, 2}, false, false);
        p.pane.view.Type(u'z');
        doc.FinishTypedText(true);
        const size_t records = doc.m_UndoList.Size();
        if (c.multi)
            p.Array() = {Sel(0, 2, 2, 2), Sel(0, 1, 2, 1), Sel(0, 0, 2, 0)};
        else
            p.Select({0, 0}, {2, 2});
        const CViewData& d = p.pane.data();
        const std::string selsBefore = d.m_pSelArray ? Describe(*d.m_pSelArray) : "none";
        const CPointU start = d.m_ptSelStart, end = d.m_ptSelEnd, caret = d.m_ptLogicalCaret;
        EXPECT_EQ(p.Convert(c.id), BadArgument);
        EXPECT_EQ(doc.m_prompt.m_nAsked, 0);
        EXPECT_EQ(p.hooks.CallsOf("ReportError"),
                  std::vector<std::string>{"ReportError " + std::to_string(uint32_t(BadArgument))});
        EXPECT_EQ(Text(LinesOf(doc)), Text({u"ab,cd", u"ef,gh", u"zij,kl"}));
        EXPECT_EQ(doc.m_UndoList.Size(), records);
        EXPECT_EQ(d.m_pSelArray ? Describe(*d.m_pSelArray) : "none", selsBefore);
        EXPECT_EQ(PosText(d.m_ptSelStart) + PosText(d.m_ptSelEnd) + PosText(d.m_ptLogicalCaret),
                  PosText(start) + PosText(end) + PosText(caret));
        // The edit made before is still the step Undo takes back.
        p.pane.view.Deselect();
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(doc.Line(2), u"ij,kl");
        EXPECT_TRUE(doc.IsUndoEmpty());
    }
}

// Case conversions keep the layout; a width conversion and indenting tell the views to lay
// the text out again.
TEST(ConvertSelection, OnlyWidthChangingConversionsRecalculateTheLayout)
{
    const struct {
        uint32_t id;
        bool recalculated;
    } cases[] = {{Lower, false}, {Upper, false}, {4, false}, {FullWidth, true}, {Indent, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CConvertDoc doc;
        doc.Load({u"ab cd", u"Ef gh"});
        CConvertPane p(doc);
        p.Select({0, 0}, {3, 1});
        ASSERT_EQ(p.Convert(c.id), 0);
        EXPECT_EQ(doc.m_nRecalculated > 0, c.recalculated);
    }
}

// ---- the way back ------------------------------------------------------------------------

int64_t g_nFaultLine = -1;
int64_t g_nStopItem = -1;
/// The status the store at g_nFaultLine fails with (out of memory raises the escape).
int32_t g_nFaultStatus = Failed;
void InjectFault(CThreadConvert1Data& data)
{
    data.m_nFaultLine = g_nFaultLine;
    data.m_nFaultStatus = g_nFaultStatus;
    data.m_nStopAtItem = g_nStopItem;
}

/// Five selections of three lines each over fifteen lines (one by one, bottom-most first).
std::vector<std::u16string> FifteenLines()
{
    std::vector<std::u16string> out;
    for (int i = 0; i < 15; ++i)
        out.push_back(u"line " + std::u16string(1, char16_t(u'a' + i)));
    return out;
}
std::vector<CSel> FiveSelections()
{
    std::vector<CSel> sels;
    for (int k = 4; k >= 0; --k)
        sels.push_back(Sel(2, 3 * k, 3, 3 * k + 2));
    return sels;
}

struct CFaultCase {
    const char* name;
    bool box;
    int64_t faultLine;  ///< the line whose store fails (-1 none)
    int64_t stopItem;   ///< the item at which the run stops as a cancel does (-1 none)
    int cancelAtReport; ///< the progress window cancels at this report (0 never)
    int32_t told;
    bool farApart = false;  ///< three selections on lines 0, 6 and 12 (their lines' old text alone)
    bool oneByOne = false;  ///< with farApart: twenty lines, one selection over lines 0-2, one on line 19
    int storage = 0;        ///< the index in TextStorages (0: in memory)
};

/// A progress window that cancels at its k-th report.
class CCancellingWindow : public IProgressWindow {
public:
    void Begin(CDocProgress*, const char16_t*, bool, bool, bool) override { ++m_nBegun; }
    void End(CDocProgress*) override { ++m_nEnded; }
    void Show(CDocProgress*) override {}
    void SetText(CDocProgress*, const char16_t*) override {}
    void SaveText(CDocProgress*) override {}
    void RestoreText(CDocProgress*) override {}
    void EnableCancel(CDocProgress*, bool, bool) override {}
    void ForceDiscardUndo(CDocProgress*) override {}
    void SetFraction(CDocProgress*, uint32_t) override {}
    bool Step(CDocProgress*) override { return true; }
    void NextStage(CDocProgress*, int64_t) override {}
    void PrevStage(CDocProgress*) override {}
    bool CheckCancel(CDocProgress*) override { return true; }
    bool SetPos(CDocProgress*, int64_t, uint32_t, bool) override { return ++m_nReports != m_nCancelAt; }
    int m_nCancelAt = 0;
    int m_nReports = 0;
    int m_nBegun = 0;
    int m_nEnded = 0;
};

int64_t g_nClock = 0;
int64_t SteppingClock() { return g_nClock += 1000; }

/// The form a test's listed-lines records take: steps between the lines in 32 bits, or whole
/// 64-bit line numbers (as lines 2^32 or more apart take), for the life of the object.
struct CListedLinesForm {
    explicit CListedLinesForm(bool wide) { CRangeRewrite::SetListedLinesWideForTest(wide); }
    ~CListedLinesForm() { CRangeRewrite::SetListedLinesWideForTest(false); }
    CListedLinesForm(const CListedLinesForm&) = delete;
    CListedLinesForm& operator=(const CListedLinesForm&) = delete;
};

/// For one scope, selections in a line each are checked on the pool from the first one on,
/// the records of a multi-selection's second selection on are written beside that check,
/// and their listed-lines record is written by the conversion's workers from the first
/// listed line on (else only from thousands of lines on). The record's memory is overwritten
/// as it is freed, so that a read of it afterwards gives wrong ends and carets.
struct CWorkersKeepSeams {
    CWorkersKeepSeams()
    {
        CRangeRewrite::SetWorkersKeepLeastForTest(1);
        ov::conv1::SetCheckSelectionsPoolLeastForTest(1);
        CDocCore::SetSelRecordsLaterLeastForTest(1);
        CRangeRewrite::SetScribbleOnReleaseForTest(true);
    }
    ~CWorkersKeepSeams()
    {
        CRangeRewrite::SetWorkersKeepLeastForTest(0);
        ov::conv1::SetCheckSelectionsPoolLeastForTest(0);
        CDocCore::SetSelRecordsLaterLeastForTest(0);
        CRangeRewrite::SetScribbleOnReleaseForTest(false);
    }
    CWorkersKeepSeams(const CWorkersKeepSeams&) = delete;
    CWorkersKeepSeams& operator=(const CWorkersKeepSeams&) = delete;
};

TEST(ConvertSelection, FailuresAndCancelsLeaveTextHistoryAndSelectionsAsBefore)
{
    const CFaultCase cases[] = {
        {"the_third_of_five_selections_fails", false, 7, -1, 0, Failed},
        {"the_progress_window_cancels_at_the_third_report", false, -1, -1, 3, CancelledUndone},
        {"a_box_whose_middle_row_fails", true, 1, -1, 0, Failed},
        {"a_box_whose_run_is_cancelled", true, -1, 1, 0, CancelledUndone},
        {"the_middle_of_three_selections_far_apart_fails", false, 6, -1, 0, Failed, true},
        {"three_selections_far_apart_cancelled", false, -1, 1, 0, CancelledUndone, true},
        {"far_apart_one_by_one_the_middle_of_three_lines_fails", false, 1, -1, 0, Failed, true, true},
        {"far_apart_one_by_one_cancelled", false, -1, 1, 0, CancelledUndone, true, true},
        {"far_apart_in_the_temporary_line_file_fails", false, 6, -1, 0, Failed, true, false, 1},
        {"far_apart_read_in_place_fails", false, 6, -1, 0, Failed, true, false, 2},
        {"far_apart_one_by_one_read_in_place_fails", false, 1, -1, 0, Failed, true, true, 2},
        {"far_apart_one_by_one_read_in_place_cancelled", false, -1, 1, 0, CancelledUndone, true, true, 2},
    };
    // Each case also with the far-apart lines' record written by the conversion's workers.
    for (const bool workers : {false, true})
    for (const CFaultCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (workers ? " (the workers keep the old text)" : ""));
        std::optional<CWorkersKeepSeams> seams;
        if (workers)
            seams.emplace();
        CConvertDoc doc;
        std::vector<std::u16string> lines = FifteenLines();
        for (char16_t c16 = u'p'; c.oneByOne && c16 <= u't'; ++c16)
            lines.push_back(u"line " + std::u16string(1, c16));
        std::unique_ptr<CTempTestFile> file;
        if (c.storage == 0) {
            doc.Load(lines);
        } else {
            file = std::make_unique<CTempTestFile>(AsciiLines(lines));
            const CTextStorage& storage = TextStorages[c.storage];
            ASSERT_GE(OpenInStorage(doc, file->Path(), 65001, storage), 0);
            ASSERT_TRUE(IsInStorage(doc, storage));
            doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
        }
        CConvertPane p(doc);
        CCancellingWindow window;
        window.m_nCancelAt = c.cancelAtReport;
        CProgressDlg::s_pWindow = &window;
        g_nFaultLine = c.faultLine;
        g_nStopItem = c.stopItem;
        doc.m_pConvertSeamForTest = &InjectFault;
        p.pane.view.m_tuning.m_pfnClock = &SteppingClock;
        // An edit before the conversion stays undoable.
        p.pane.view.ClickAt({0, 14}, false, false);
        p.pane.view.Type(u'z');
        doc.FinishTypedText(true);
        const std::vector<std::u16string> before = LinesOf(doc);
        const size_t records = doc.m_UndoList.Size();
        CViewData& d = p.pane.data();
        if (c.box) {
            p.pane.view.ClickAt({1, 0}, false, false);
            d.m_bBox = 1;
            p.pane.view.ClickAt({3, 2}, false, true);
            d.m_bBox = 1;
        } else if (c.farApart && c.oneByOne) {
            p.Array() = {Sel(2, 19, 4, 19), Sel(2, 0, 3, 2)};
        } else if (c.farApart) {
            p.Array() = {Sel(2, 12, 4, 12), Sel(2, 6, 4, 6), Sel(2, 0, 4, 0)};
        } else {
            p.Array() = FiveSelections();
        }
        const std::vector<CSel> selsBefore = d.m_pSelArray ? *d.m_pSelArray : std::vector<CSel>{};
        const CPointU startBefore = d.m_ptSelStart, endBefore = d.m_ptSelEnd, caretBefore = d.m_ptLogicalCaret;
        const int64_t alone = CRangeRewrite::OnlyLineCopies();
        const int64_t begun = CRangeRewrite::WorkersKeepBegun(), kept = CRangeRewrite::WorkersKeptRecords();
        const int result = p.Convert(Upper);
        CProgressDlg::s_pWindow = nullptr;
        doc.m_pConvertSeamForTest = nullptr;
        EXPECT_EQ(result, c.told);
        EXPECT_EQ(CRangeRewrite::OnlyLineCopies() - alone, c.farApart ? 1 : 0) << "the lines alone were kept";
        // The workers' road: one pass over lines held in memory.
        EXPECT_EQ(CRangeRewrite::WorkersKeepBegun() - begun, workers && c.farApart && !c.oneByOne && c.storage == 0);
        EXPECT_EQ(CRangeRewrite::WorkersKeptRecords(), kept);
        EXPECT_EQ(Text(LinesOf(doc)), Text(before));
        EXPECT_EQ(doc.m_UndoList.Size(), records);
        EXPECT_TRUE(doc.IsRedoEmpty());
        EXPECT_EQ(p.hooks.CallsOf("ReportError"),
                  std::vector<std::string>{"ReportError " + std::to_string(uint32_t(c.told))});
        EXPECT_EQ(window.m_nBegun, 1);
        EXPECT_GE(window.m_nEnded, 1);
        if (c.box) {
            EXPECT_EQ(d.m_bBox, 1);
            EXPECT_EQ(d.m_pSelArray, nullptr);
            EXPECT_EQ(PosText(d.m_ptSelStart), PosText(startBefore));
            EXPECT_EQ(PosText(d.m_ptSelEnd), PosText(endBefore));
            EXPECT_EQ(PosText(d.m_ptLogicalCaret), PosText(caretBefore));
        } else {
            ASSERT_NE(d.m_pSelArray, nullptr);
            EXPECT_EQ(Describe(*d.m_pSelArray), Describe(selsBefore));
        }
        // The edit made before is still the step undo takes back.
        p.pane.view.Deselect();
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(doc.Line(14), u"line o");
        EXPECT_TRUE(doc.IsUndoEmpty());
    }
    g_nFaultLine = g_nStopItem = -1;
}

// The memory load the undo limits go by, counted each time it is read.
int g_nMemoryLoadReads = 0;
uint32_t g_nMemoryLoadValue = 0;
uint32_t CountedMemoryLoad()
{
    ++g_nMemoryLoadReads;
    return g_nMemoryLoadValue;
}

// Selections far apart whose records are written beside their check: the memory load is read
// once for the whole conversion (beside the check, not again when the records are counted),
// and the undo limit goes by it: below the threshold the step is undoable; at it the user is
// asked first, and declining leaves text and history as before, agreeing converts without undo.
TEST(ConvertSelection, FarApartSelectionsReadTheMemoryLoadOnceAndTheUndoLimitGoesByIt)
{
    const CWorkersKeepSeams seams;
    struct CCase {
        const char* name;
        uint32_t load;
        bool agree;
        int result;
        bool converted, undoable;
        int asked;
    };
    const CCase cases[] = {
        {"below_the_threshold", 10, false, 0, true, true, 0},
        {"at_the_threshold_declined", 90, false, int(0xA0000010u), false, false, 1},
        {"above_it_agreed", 99, true, 0, true, false, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CConvertDoc doc;
        std::vector<std::u16string> lines;
        for (int y = 0; y < 80; ++y)
            lines.push_back(u"line " + std::u16string(size_t(1 + y % 5), char16_t(u'a' + y % 26)));
        doc.Load(lines);
        // An edit before the conversion, undoable after any outcome but the agreed one.
        CConvertPane p(doc);
        p.Array() = {MakeSel({0, 1}, {4, 1}, {4, 1})};
        ASSERT_EQ(p.Convert(Upper), 0);
        std::vector<std::u16string> before = LinesOf(doc);
        const int64_t groups = doc.GetUndoGroupCount(false, -1);
        std::vector<CSel> sels;
        // A selection every fifth line: the lines far enough apart to be listed.
        for (int64_t y = 75; y >= 0; y -= 5)
            sels.push_back(MakeSel({0, y}, {4, y}, {4, y}));
        p.Array() = sels;
        doc.m_pfnMemoryLoad = CountedMemoryLoad;
        g_nMemoryLoadValue = c.load;
        g_nMemoryLoadReads = 0;
        doc.m_prompt.m_bAgree = c.agree;
        const int asked = doc.m_prompt.m_nAsked;
        const int64_t listed = CRangeRewrite::WorkersKeptRecords();
        const int64_t taken = CRangeRewrite::KnownMemoryLoadsTaken();
        EXPECT_EQ(p.Convert(Upper), c.result);
        doc.m_pfnMemoryLoad = nullptr;
        EXPECT_EQ(g_nMemoryLoadReads, 1) << "read once";
        EXPECT_EQ(CRangeRewrite::KnownMemoryLoadsTaken() - taken, 1) << "read beside the check, taken by Begin";
        EXPECT_EQ(doc.m_prompt.m_nAsked - asked, c.asked);
        if (c.converted) {
            for (int64_t y = 75; y >= 0; y -= 5)
                before[size_t(y)].replace(0, 4, u"LINE");
        }
        EXPECT_EQ(LinesOf(doc), before);
        if (c.undoable) {
            EXPECT_EQ(CRangeRewrite::WorkersKeptRecords() - listed, 1) << "kept by the workers";
        }
        EXPECT_EQ(doc.GetUndoGroupCount(false, -1), c.undoable ? groups + 1 : c.converted ? 0 : groups);
        if (c.undoable) {
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(doc.GetLineText(5), u"line f");
            EXPECT_EQ(doc.GetLineText(1), u"LINE bb");
        }
    }
}

// A conversion changing line lengths over selections far apart, whose old text the
// conversion's workers keep: a store failing at one line, or a stop at one item, leaves the
// text, the history and every selection's end and caret as before (the ends and carets the
// workers moved are given back from what they noted, there being no copy of the
// selections); a run that succeeds is undone to the same selections.
std::string MarksOf(CDocCore& doc);
std::string MarkLetters(const CDocCore& doc);

TEST(ConvertSelection, SelectionsWhoseEndsMovedAreGivenBackWhenTheWorkersRunFails)
{
    const CWorkersKeepSeams seams;
    struct CCase {
        const char* name;
        int64_t faultLine, stopItem;
        int32_t told;
        /// The way back's store fails at this line (-1: it does not).
        int64_t wayBackFailsAt = -1;
        /// The status the failing store gives: out of memory escapes from the worker, the
        /// bits of the items it reached before set only as the escape unwinds it.
        int32_t faultStatus = Failed;
    };
    const CCase cases[] = {
        {"a_store_fails_at_the_middle_line", 30, -1, Failed},
        {"out_of_memory_at_the_middle_line", 30, -1, OutOfMemory, -1, OutOfMemory},
        {"a_store_fails_at_the_top_line", 0, -1, Failed},
        {"a_store_fails_at_the_bottom_line", 60, -1, Failed},
        {"stopped_at_the_third_item", -1, 2, CancelledUndone},
        {"no_failure", -1, -1, 0},
        {"the_way_back_fails_at_the_middle_line", 60, -1, StatusConvertStoppedKept, 30},
    };
    // The marks after undoing the run that succeeded (the way back's case follows it).
    std::string marksAfterUndo;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CConvertDoc doc;
        std::vector<std::u16string> lines;
        for (int y = 0; y < 64; ++y)
            lines.push_back(std::u16string(size_t(1 + y % 4), u' ') + u"line " + std::u16string(1, char16_t(u'a' + y % 26)));
        doc.Load(lines);
        CConvertPane p(doc);
        // Each over its whole line: the caret at the end (it moves with the end) or at the
        // start (it stays).
        std::vector<CSel> sels;
        for (int64_t y = 60; y >= 0; y -= 10) {
            const int32_t n = int32_t(lines[size_t(y)].size());
            sels.push_back(y % 20 == 0 ? MakeSel({0, y}, {n, y}, {n, y}) : MakeSel({0, y}, {n, y}, {0, y}));
        }
        p.Array() = sels;
        g_nFaultLine = c.faultLine;
        g_nStopItem = c.stopItem;
        g_nFaultStatus = c.faultStatus;
        doc.m_pConvertSeamForTest = &InjectFault;
        const size_t records = doc.m_UndoList.Size();
        const int64_t groups = doc.GetUndoGroupCount(false, -1);
        const std::string lettersBefore = MarkLetters(doc);
        const int64_t begun = CRangeRewrite::WorkersKeepBegun();
        CRangeRewrite::SetWayBackStoreFailsAtForTest(c.wayBackFailsAt);
        const int result = p.Convert(TrimLeading);
        CRangeRewrite::SetWayBackStoreFailsAtForTest(-1);
        doc.m_pConvertSeamForTest = nullptr;
        g_nFaultLine = g_nStopItem = -1;
        g_nFaultStatus = Failed;
        EXPECT_EQ(result, c.told);
        EXPECT_EQ(CRangeRewrite::WorkersKeepBegun() - begun, 1) << "the workers kept the old text";
        ASSERT_NE(p.pane.data().m_pSelArray, nullptr);
        if (c.wayBackFailsAt >= 0) {
            // Above the line whose way back failed the old text is back; from it down to
            // the failed line the converted text stays, marked changed, and one step undoes
            // it to the text, history and selections as before, with the marks an undo of
            // the run that succeeded leaves.
            std::vector<std::u16string> kept = lines;
            for (int64_t y = c.wayBackFailsAt; y < c.faultLine; y += 10)
                kept[size_t(y)] = lines[size_t(y)].substr(size_t(1 + y % 4));
            EXPECT_EQ(Text(LinesOf(doc)), Text(kept));
            std::string letters = lettersBefore;
            for (int64_t y = c.wayBackFailsAt; y < c.faultLine; y += 10)
                letters[size_t(y)] = 'C';
            EXPECT_EQ(MarkLetters(doc), letters);
            EXPECT_GT(doc.m_UndoList.Size(), records);
            p.pane.view.Deselect();
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(Text(LinesOf(doc)), Text(lines));
            ASSERT_FALSE(marksAfterUndo.empty());
            EXPECT_EQ(MarksOf(doc), marksAfterUndo);
            EXPECT_EQ(doc.m_UndoList.Size(), records);
            ASSERT_NE(p.pane.data().m_pSelArray, nullptr);
            EXPECT_EQ(Describe(*p.pane.data().m_pSelArray), Describe(sels));
            // Redo gives the kept text back.
            p.pane.view.Deselect();
            ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
            EXPECT_EQ(Text(LinesOf(doc)), Text(kept));
            continue;
        }
        if (c.told != 0) {
            EXPECT_EQ(Text(LinesOf(doc)), Text(lines));
            EXPECT_EQ(doc.m_UndoList.Size(), records);
            EXPECT_EQ(doc.GetUndoGroupCount(false, -1), groups);
            EXPECT_EQ(MarkLetters(doc), lettersBefore);
            EXPECT_EQ(Describe(*p.pane.data().m_pSelArray), Describe(sels));
            continue;
        }
        // Every selected line lost its leading blanks, the ends and end carets with them.
        for (int64_t y = 0; y <= 60; y += 10)
            EXPECT_EQ(doc.Line(y), lines[size_t(y)].substr(size_t(1 + y % 4)));
        EXPECT_NE(Describe(*p.pane.data().m_pSelArray), Describe(sels));
        p.pane.view.Deselect();
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Text(LinesOf(doc)), Text(lines));
        marksAfterUndo = MarksOf(doc);
        ASSERT_NE(p.pane.data().m_pSelArray, nullptr);
        EXPECT_EQ(Describe(*p.pane.data().m_pSelArray), Describe(sels));
    }
}

/// Each line's change mark, in order.
/// Everything the view shows of its selection, compared whole (the selected columns as a
/// range: the way they were dragged is not kept for undo).
struct CViewState {
    int bSel = 0, bBox = 0;
    CPointU start, end, caret;
    bool array = false;
    std::vector<CSel> sels;
    CPointU cellAnchor, cell;
    int32_t colFirst = -1, colLast = -1;
    std::string Text() const
    {
        return "sel " + std::to_string(bSel) + " box " + std::to_string(bBox) + " start " + PosText(start) +
               " end " + PosText(end) + " caret " + PosText(caret) + " array " +
               (array ? Describe(sels) : std::string("none")) + " cells " + PosText(cellAnchor) + "-" +
               PosText(cell) + " columns " + std::to_string(std::min(colFirst, colLast)) + "-" +
               std::to_string(std::max(colFirst, colLast));
    }
    /// What the user sees of it: a selection of nothing shows as none, and the ends a
    /// multi-selection keeps at its caret are not to be seen.
    std::string Visible() const
    {
        const bool none = array || !bSel || PosEqual(start, end);
        return (none ? std::string("no single selection") : "box " + std::to_string(bBox) + " start " + PosText(start) +
                                                               " end " + PosText(end)) +
               " caret " + PosText(caret) + " array " + (array ? Describe(sels) : std::string("none")) + " cells " +
               PosText(cellAnchor) + "-" + PosText(cell) + " columns " + std::to_string(std::min(colFirst, colLast)) +
               "-" + std::to_string(std::max(colFirst, colLast));
    }
};

CViewState StateOf(const CViewData& d)
{
    CViewState s;
    s.bSel = d.m_bSel;
    s.bBox = d.m_bBox;
    s.start = d.m_ptSelStart;
    s.end = d.m_ptSelEnd;
    s.caret = d.m_ptLogicalCaret;
    s.array = d.m_pSelArray != nullptr;
    if (d.m_pSelArray)
        s.sels = *d.m_pSelArray;
    s.cellAnchor = d.m_ptCellAnchor;
    s.cell = d.m_ptCell;
    s.colFirst = d.m_nSelColFirst;
    s.colLast = d.m_nSelColLast;
    return s;
}

std::string MarksOf(CDocCore& doc)
{
    std::string out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out += std::to_string(doc.GetLineRevision(y)) + ",";
    return out;
}

/// Each line's change mark as the margin shows it: C unsaved, b changed before a save, . none.
std::string MarkLetters(const CDocCore& doc)
{
    std::string out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out += doc.GetLineRevisionColor(y) == 0                 ? '.'
               : doc.GetLineRevision(y) == RevisionModified ? 'C'
                                                            : 'b';
    return out;
}

/// Saves the document to path as the editor's Save As does: the core's save, then the
/// document takes the file written as what it was saved as (a document whose lines stay in
/// their file does not adopt it in the save itself). False when the save failed.
bool SaveAsTheEditorDoes(CBasicDoc& doc, const char16_t* path)
{
    if (doc.SaveFile(path, 65001, false, 0, false) < 0)
        return false;
    doc.TakeSavedFileAsItsState();
    return true;
}

/// Opens the file in the storage, the whole document not narrowed.
::testing::AssertionResult OpenWhole(CConvertDoc& doc, const CTempTestFile& file, const CTextStorage& storage)
{
    if (OpenInStorage(doc, file.Path(), 65001, storage) < 0 || !IsInStorage(doc, storage))
        return ::testing::AssertionFailure() << "not opened in " << storage.name;
    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    return ::testing::AssertionSuccess();
}

/// Types one character at the point, recorded as an edit of its own.
void TypeAt(CConvertPane& p, CBasicDoc& doc, CPointU at)
{
    p.pane.view.ClickAt(at, false, false);
    p.pane.view.Type(u'z');
    doc.FinishTypedText(true);
}

// Indenting whole lines keeps no old text: one indent record, whose Undo takes the
// indentation off the non-empty lines again (text, change marks and modified flag as
// before) and whose Redo puts it back; a store failure or a stop part-way takes it off the
// lines already indented, leaving text, marks and history as they were, in every storage.
struct CIndentRecordCase {
    const char* name;
    int64_t faultLine;  ///< the line whose store fails (-1 none)
    int64_t stopItem;   ///< the item at which the run stops as a cancel does (-1 none)
    int32_t told;
};

TEST(ConvertSelection, IndentOfWholeLinesKeepsNoOldTextAndUndoTakesItOff)
{
    const CIndentRecordCase cases[] = {
        {"indented", -1, -1, 0},
        {"the_store_of_line_seven_fails", 7, -1, Failed},
        {"stopped_at_line_five", -1, 5, CancelledUndone},
    };
    for (const CTextStorage& storage : TextStorages) {
        for (const CIndentRecordCase& c : cases) {
            SCOPED_TRACE(std::string(storage.name) + " " + c.name);
            std::vector<std::u16string> lines = FifteenLines();
            lines[3].clear();             // an empty line takes no indentation
            lines[5] = u"\tline f";      // one indented already
            std::string bytes;
            for (const std::u16string& l : lines)
                bytes += std::string(l.begin(), l.end()) + "\n";
            bytes.pop_back();
            const CTempTestFile file(bytes);
            CConvertDoc doc;
            ASSERT_TRUE(OpenWhole(doc, file, storage));
            CConvertPane p(doc);
            // An edit before the indent (line 9 marked changed) stays undoable.
            TypeAt(p, doc, {0, 9});
            const auto marks = [&] { return MarksOf(doc); };
            const std::vector<std::u16string> before = LinesOf(doc);
            const std::string marksBefore = marks();
            const size_t records = doc.m_UndoList.Size();
            const bool modifiedBefore = doc.m_bModified != 0;
            std::vector<std::u16string> indented = before;
            for (size_t y = 1; y <= 12; ++y)
                if (!indented[y].empty())
                    indented[y] = u"\t" + indented[y];
            p.Select({0, 1}, {3, 12});
            g_nFaultLine = c.faultLine;
            g_nStopItem = c.stopItem;
            doc.m_pConvertSeamForTest = &InjectFault;
            const int64_t recordsBefore = CRangeRewrite::IndentRecords();
            const int64_t copiesBefore = CRangeRewrite::OldTextCopies();
            // The compact records of a file read in large keep the old text instead.
            const bool record = !doc.IsSmall();
            if (&storage == &TextStorages[0]) {
                ASSERT_TRUE(record);
            }
            const int result = p.Convert(Indent);
            doc.m_pConvertSeamForTest = nullptr;
            g_nFaultLine = g_nStopItem = -1;
            EXPECT_EQ(result, c.told);
            if (record) {
                EXPECT_EQ(CRangeRewrite::OldTextCopies(), copiesBefore) << "no old text copied";
            }
            if (c.told == 0) {
                EXPECT_EQ(CRangeRewrite::IndentRecords() - recordsBefore, record ? 1 : 0);
                EXPECT_EQ(Text(LinesOf(doc)), Text(indented));
                p.pane.view.Deselect();
                ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
                EXPECT_EQ(Text(LinesOf(doc)), Text(before));
                // (The old-text road of the compact records leaves the marks of the lines it
                // put back.)
                if (record) {
                    EXPECT_EQ(marks(), marksBefore);
                }
                EXPECT_EQ(doc.m_bModified != 0, modifiedBefore);
                ASSERT_FALSE(doc.IsRedoEmpty());
                ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
                EXPECT_EQ(Text(LinesOf(doc)), Text(indented));
                ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
                EXPECT_EQ(Text(LinesOf(doc)), Text(before));
                if (record) {
                    EXPECT_EQ(marks(), marksBefore);
                }
            } else {
                EXPECT_EQ(CRangeRewrite::IndentRecords(), recordsBefore);
                EXPECT_EQ(Text(LinesOf(doc)), Text(before));
                EXPECT_EQ(marks(), marksBefore);
                EXPECT_EQ(doc.m_UndoList.Size(), records);
                EXPECT_TRUE(doc.IsRedoEmpty());
                EXPECT_EQ(p.hooks.CallsOf("ReportError"),
                          std::vector<std::string>{"ReportError " + std::to_string(uint32_t(c.told))});
            }
            // The edit made before is the step undo takes back now.
            p.pane.view.Deselect();
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(doc.Line(9), u"line j");
            EXPECT_TRUE(doc.IsUndoEmpty());
        }
    }
}

/// Fifteen lines for the indent tests: line 3 empty, line 5 indented already, line 7 "\tx";
/// line 1 longLine units long when given.
::testing::AssertionResult OpenIndentLines(CConvertDoc& doc, std::unique_ptr<CTempTestFile>& file,
                                           size_t longLine = 0)
{
    std::vector<std::u16string> lines = FifteenLines();
    if (longLine > 0)
        lines[1] = std::u16string(longLine, u'y');
    lines[3].clear();
    lines[5] = u"\tline f";
    lines[7] = u"\tx";
    std::string bytes;
    for (const std::u16string& l : lines)
        bytes += std::string(l.begin(), l.end()) + "\n";
    bytes.pop_back();
    file = std::make_unique<CTempTestFile>(bytes);
    return OpenWhole(doc, *file, TextStorages[0]);
}

// An indent whose store fails part-way and whose way back fails too keeps no indent
// record: a record would take the user's own indentation off the lines that never got the
// prefix. The step cannot be undone (the history is given up, the lines stay marked
// changed, the user is told the lines stay and cannot be undone); Undo leaves line 7 and
// never offers the indent. The way back failing or running out of memory gives up undo;
// a long line whose copy on the way back would find no room (large allocations failing
// from the start of the run) is put back whole, as the room was taken before the run.
struct CIndentWayBackCase {
    const char* name;
    bool wayBackFails;   ///< the way back answers a failure
    bool wayBackThrows;  ///< the way back runs out of memory
    size_t longLine;     ///< line 1's length (0: "line b")
    bool failLarge;      ///< allocations of 150,000 bytes or more fail from the start of the run
    bool givenUp;        ///< the step cannot be undone (else its lines went back)
};

void InjectFaultFailingLarge(CThreadConvert1Data& data)
{
    InjectFault(data);
    g_nFailAllocFrom = 150000;
}

TEST(ConvertSelection, IndentWhoseWayBackFailsKeepsNoRecord)
{
    const CIndentWayBackCase cases[] = {
        {"the_way_back_fails", true, false, 0, false, true},
        {"the_way_back_runs_out_of_memory", false, true, 0, false, true},
        {"a_long_line_with_large_allocations_failing", false, false, 100000, true, false},
    };
    for (const CIndentWayBackCase& c : cases) {
        SCOPED_TRACE(c.name);
        CConvertDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(OpenIndentLines(doc, file, c.longLine));
        ASSERT_FALSE(doc.IsSmall());
        CConvertPane p(doc);
        TypeAt(p, doc, {0, 9});
        const std::vector<std::u16string> before = LinesOf(doc);
        const std::string marksBefore = MarksOf(doc);
        const size_t records = doc.m_UndoList.Size();
        const int64_t recordsBefore = CRangeRewrite::IndentRecords();
        p.Select({0, 1}, {3, 12});
        g_nFaultLine = 7;
        doc.m_pConvertSeamForTest = c.failLarge ? &InjectFaultFailingLarge : &InjectFault;
        doc.m_bRewriteWayBackFailsForTest = c.wayBackFails;
        CRangeRewrite::SetWayBackThrowsForTest(c.wayBackThrows);
        int result = 0;
        EXPECT_NO_THROW(result = p.Convert(Indent));
        g_nFailAllocFrom = 0;
        CRangeRewrite::SetWayBackThrowsForTest(false);
        doc.m_bRewriteWayBackFailsForTest = false;
        doc.m_pConvertSeamForTest = nullptr;
        g_nFaultLine = -1;
        const int32_t told = c.givenUp ? StatusConvertStoppedKept : Failed;
        EXPECT_EQ(result, told);
        EXPECT_EQ(p.hooks.CallsOf("ReportError"),
                  std::vector<std::string>{"ReportError " + std::to_string(uint32_t(told))});
        EXPECT_EQ(CRangeRewrite::IndentRecords(), recordsBefore) << "no indent record";
        const std::vector<std::u16string> after = LinesOf(doc);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after[7], u"\tx") << "the failed line is as it was";
        if (!c.givenUp) {
            // Put back whole: text, marks and history as they were.
            EXPECT_EQ(Text(after), Text(before));
            EXPECT_EQ(MarksOf(doc), marksBefore);
            EXPECT_EQ(doc.m_UndoList.Size(), records);
            p.pane.view.Deselect();
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(doc.Line(9), u"line j");
            continue;
        }
        // Every line is as it was or indented once; the changed ones are marked changed.
        bool changed = false;
        for (size_t y = 0; y < after.size(); ++y) {
            SCOPED_TRACE(y);
            if (after[y] != before[y]) {
                changed = true;
                EXPECT_TRUE(y >= 1 && y <= 12);
                EXPECT_EQ(after[y], u"\t" + before[y]);
                EXPECT_NE(doc.GetLineRevision(int64_t(y)), 0);
            }
        }
        EXPECT_TRUE(changed);
        EXPECT_TRUE(doc.m_bModified != 0);
        EXPECT_TRUE(doc.IsUndoEmpty()) << "the step cannot be undone";
        EXPECT_TRUE(doc.IsRedoEmpty());
        p.pane.view.Deselect();
        EXPECT_NE(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(LinesOf(doc), after) << "Undo takes nothing off";
    }
}

// Memory running out at any allocation of the Undo of an indent record (the history lists'
// text blocks among them) never leaves the Undo: the text is the indented text or the text
// before, never anything else; undone, Redo is offered; not undone, the Undo still offered
// gives the text before once memory is back.
TEST(ConvertSelection, IndentUndoRunningOutOfMemoryLeavesTheTextWhole)
{
    bool reached = true;
    for (int64_t at = 1; reached && at < 4000; ++at) {
        SCOPED_TRACE(at);
        CConvertDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(OpenIndentLines(doc, file));
        CConvertPane p(doc);
        const std::vector<std::u16string> before = LinesOf(doc);
        p.Select({0, 1}, {3, 12});
        ASSERT_EQ(p.Convert(Indent), 0);
        const std::vector<std::u16string> indented = LinesOf(doc);
        p.pane.view.Deselect();
        const int64_t groups = doc.GetUndoGroupCount(false, -1);
        {
            // The history lists' text blocks fail in turn too (the prefix the Redo keeps).
            CCountHistoryTexts texts;
            CFailOneAllocation fail(at);
            EXPECT_NO_THROW(p.pane.view.UndoRedo(false));
            reached = CFailOneAllocation::Spent();
        }
        const std::vector<std::u16string> now = LinesOf(doc);
        EXPECT_TRUE(now == before || now == indented);
        // What Undo and Redo offer fits the text: undone, Redo indents again; not undone,
        // nothing is offered to redo and the indent is still offered by Undo, which gives
        // the text before.
        if (now == before) {
            EXPECT_TRUE(doc.IsUndoEmpty());
            ASSERT_FALSE(doc.IsRedoEmpty());
            ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
            EXPECT_EQ(LinesOf(doc), indented);
        } else {
            EXPECT_TRUE(doc.IsRedoEmpty());
            EXPECT_EQ(doc.GetUndoGroupCount(false, -1), groups) << "the history is kept";
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(LinesOf(doc), before);
            ASSERT_FALSE(doc.IsRedoEmpty());
        }
    }
}

// The records the Undo of an indent writes for its Redo find no room once the prefix is
// off: the Undo is done (text, marks and modified flag as before the indent), Redo offers
// nothing and the edit made before the indent is still offered by Undo.
TEST(ConvertSelection, IndentUndoWhoseRedoFindsNoRoomIsDoneWithoutRedo)
{
    CConvertDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(OpenIndentLines(doc, file));
    CConvertPane p(doc);
    TypeAt(p, doc, {0, 14});
    const std::vector<std::u16string> before = LinesOf(doc);
    const std::string marksBefore = MarksOf(doc);
    const int64_t recordsBefore = CRangeRewrite::IndentRecords();
    p.Select({0, 1}, {3, 12});
    ASSERT_EQ(p.Convert(Indent), 0);
    ASSERT_EQ(CRangeRewrite::IndentRecords() - recordsBefore, 1);
    const int64_t groups = doc.GetUndoGroupCount(false, -1);
    p.pane.view.Deselect();
    int32_t undone = 0;
    CRangeRewrite::SetRecordsThrowForTest(true);
    EXPECT_NO_THROW(undone = p.pane.view.UndoRedo(false));
    CRangeRewrite::SetRecordsThrowForTest(false);
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(Text(LinesOf(doc)), Text(before));
    EXPECT_EQ(MarksOf(doc), marksBefore);
    EXPECT_TRUE(doc.IsRedoEmpty()) << "cannot be redone";
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), groups - 1);
    EXPECT_EQ(p.hooks.CallsOf("ReportError"), std::vector<std::string>{}) << "not the lost-history message";
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(doc.Line(14), u"line o");
    EXPECT_TRUE(doc.IsUndoEmpty());
}

// Edits after an indent, then Undo step by step back to the text before, Redo forward and
// Undo again: every step gives the text it should, the indent record taking off only the
// prefix it added (whatever the tab settings are by then), and Undo back to a save made
// before the indent clears the modified flag; LF and CRLF files, tabs and spaces.
struct CIndentLaterCase {
    const char* name;
    bool crlf;
    bool spaces;    ///< "insert spaces for tab" (width 4) when indenting
    bool saved;     ///< saved just before the indent
    int action;     ///< 0 none, 1 type into the indent, 2 delete a line, 3 join lines, 4 settings flipped
};

// Tab (T), Ctrl+Z (U) and Ctrl+Y (R) over every line of a 20,000-line text on 4 workers.
// The undo takes the indentation off leaving the lines packed and leaves for its Redo a
// record that puts the indentation back, so neither a Tab after an Undo nor a Redo nor the
// Undo after it writes the whole text to fresh blocks (the line heaps never give blocks
// back: a fresh block for every line grows them by about the text each cycle; the runs of
// blocks break where lines went to fresh blocks, so the share rises over the cycles to
// about two fifths). After every step the text, the change marks (those of the first Tab
// for an indented text), the modified flag and what Undo and Redo offer equal the
// reference, no two lines' texts share a byte, and no step after the first grows the heaps
// by half the text. With the old-text road forced, for every step or for the Undos only,
// the Undo leaves no such record and the results are the same.
struct CIndentReuseCase {
    const char* name;
    unsigned seed;
    bool blanks;         // every tenth line empty: it takes no indentation either way
    const char* steps;
    int oldTextForced;  // the switch that makes an indent and its undo keep old text: 0 off,
                        // 1 on for every step, 2 on for the Undos only
};

TEST(ConvertSelection, IndentUndoAndRedoReuseTheLinesBlocks)
{
    const CIndentReuseCase cases[] = {
        {"tabs_after_undos_without_blanks", 11, false, "TUTUTUTUTUTUTUTUTURUTURURUTUT", 0},
        {"redos_and_their_undos_with_blanks", 23, true, "TURURURURUTURURURU", 0},
        {"old_text_road_forced", 23, true, "TURURUTU", 1},
        {"old_text_road_forced_for_the_undos", 23, true, "TURURUTU", 2},
    };
    for (const CIndentReuseCase& c : cases) {
        SCOPED_TRACE(c.name);
        struct CForce {
            explicit CForce(bool on) { CRangeRewrite::SetIndentKeepsOldTextForTest(on); }
            ~CForce() { CRangeRewrite::SetIndentKeepsOldTextForTest(false); }
        } force(c.oldTextForced == 1);
        std::mt19937 rng(c.seed);
        std::vector<std::u16string> plain, indented;
        std::string bytes;
        int64_t textBytes = 0;
        for (int y = 0; y < 20000; ++y) {
            if (c.blanks && y % 10 == 7)
                plain.emplace_back();
            else
                plain.emplace_back(size_t(1 + rng() % 70), char16_t(u'a' + rng() % 26));
            indented.push_back(plain.back().empty() ? plain.back() : u"\t" + plain.back());
            textBytes += StrStructBytes(int64_t(plain.back().size()) + 1);
            bytes += std::string(plain.back().begin(), plain.back().end()) + "\n";
        }
        bytes.pop_back();
        const CTempTestFile file(bytes);
        CConvertDoc doc;
        ASSERT_TRUE(OpenWhole(doc, file, TextStorages[0]));
        doc.m_nConvertSlotsForTest = 4;
        doc.m_nConvertMinItemsForTest = 1000;
        CConvertPane p(doc);
        const auto heapBytes = [&] {
            int64_t used = 0;
            for (CTextHeap* heap : doc.m_aHeaps)
                for (const CVirtualMap* block : heap->m_apBlocks)
                    used += block->m_pCur - block->m_pBase;
            return used;
        };
        const std::string marksPlain = MarksOf(doc);
        std::string marksIndented;
        const auto check = [&](bool tabbed) {
            const std::vector<std::u16string>& want = tabbed ? indented : plain;
            const std::vector<std::u16string> got = LinesOf(doc);
            ASSERT_EQ(got.size(), want.size());
            for (size_t y = 0; y < want.size(); ++y)
                ASSERT_EQ(Ascii(got[y]), Ascii(want[y])) << "line " << y;
            if (tabbed && marksIndented.empty())
                marksIndented = MarksOf(doc);
            EXPECT_EQ(MarksOf(doc), tabbed ? marksIndented : marksPlain);
            EXPECT_EQ(doc.m_bModified != 0, tabbed);
            EXPECT_EQ(doc.IsUndoEmpty(), !tabbed);
            EXPECT_EQ(doc.IsRedoEmpty(), tabbed);
            EXPECT_TRUE(LineBlocksApart(doc));
        };
        const CPointU end{uint32_t(plain.back().size()), uint32_t(plain.size() - 1)};
        const int64_t addsBefore = CRangeRewrite::IndentAddsRecords();
        int64_t undos = 0;
        for (size_t k = 0; c.steps[k]; ++k) {
            SCOPED_TRACE("step " + std::to_string(k) + " " + c.steps[k]);
            const int64_t before = heapBytes();
            switch (c.steps[k]) {
            case 'T':
                p.Select({0, 0}, end);
                ASSERT_EQ(p.Convert(Indent), 0);
                ASSERT_NO_FATAL_FAILURE(check(true));
                break;
            case 'U':
                p.pane.view.Deselect();
                if (c.oldTextForced == 2)
                    CRangeRewrite::SetIndentKeepsOldTextForTest(true);
                ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
                if (c.oldTextForced == 2)
                    CRangeRewrite::SetIndentKeepsOldTextForTest(false);
                ++undos;
                ASSERT_NO_FATAL_FAILURE(check(false));
                break;
            default:
                ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
                ASSERT_NO_FATAL_FAILURE(check(true));
                break;
            }
            if (k > 0 && c.oldTextForced == 0) {
                EXPECT_LE(heapBytes() - before, textBytes / 2) << "a fresh block for every line";
            }
        }
        // Every Undo left for its Redo the record that puts the indentation back, unless the
        // old-text road is forced.
        EXPECT_EQ(CRangeRewrite::IndentAddsRecords() - addsBefore, c.oldTextForced != 0 ? 0 : undos);
    }
}

// Memory running out at any allocation of the Redo of an undone indent (in memory the
// record that puts the indentation back; in a line file or read in place its old text, a
// delete and an insert, whose second half running out puts the first back): the text is the
// text before or the indented text, and what Undo and Redo offer fits it.
TEST(ConvertSelection, RedoOfAnUndoneIndentRunningOutOfMemoryLeavesTheTextWhole)
{
    for (const CTextStorage& storage : TextStorages) {
        bool reached = true;
        for (int64_t at = 1; reached && at < 4000; ++at) {
            SCOPED_TRACE(std::string(storage.name) + " " + std::to_string(at));
            std::vector<std::u16string> lines = FifteenLines();
            lines[3].clear();
            lines[5] = u"\tline f";
            lines[7] = u"  ";
            std::string bytes;
            for (const std::u16string& l : lines)
                bytes += std::string(l.begin(), l.end()) + "\r\n";
            const CTempTestFile f(bytes);
            CConvertDoc doc;
            ASSERT_TRUE(OpenWhole(doc, f, storage));
            CConvertPane p(doc);
            const std::vector<std::u16string> before = LinesOf(doc);
            p.Select({0, 1}, {3, 12});
            ASSERT_EQ(p.Convert(Indent), 0);
            const std::vector<std::u16string> indented = LinesOf(doc);
            const std::string marksIndented = MarksOf(doc);
            p.pane.view.Deselect();
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            ASSERT_EQ(LinesOf(doc), before);
            p.pane.view.Deselect();
            p.pane.window.m_bRecord = false;  // the double's records are not the editor's
            {
                CFailOneAllocation fail(at);
                EXPECT_NO_THROW(p.pane.view.UndoRedo(true));
                reached = CFailOneAllocation::Spent();
            }
            const std::vector<std::u16string> now = LinesOf(doc);
            ASSERT_TRUE(now == before || now == indented) << Text(now);
            if (now == indented) {
                if (&storage == &TextStorages[0]) {
                    EXPECT_EQ(MarksOf(doc), marksIndented);
                }
                EXPECT_TRUE(doc.IsRedoEmpty());
                if (!doc.IsUndoEmpty()) {
                    p.pane.view.Deselect();
                    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
                    EXPECT_EQ(LinesOf(doc), before);
                }
            } else {
                EXPECT_TRUE(doc.IsUndoEmpty());
                ASSERT_FALSE(doc.IsRedoEmpty()) << "the redo is kept";
                p.pane.view.Deselect();
                ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
                EXPECT_EQ(LinesOf(doc), indented);
            }
        }
    }
}

// Memory running out at each allocation in turn of an Undo or a Redo whose step holds several
// records (an indent keeping its old text, a paste over a selection, a case conversion over
// lines), on every storage, in UTF-8 and UTF-16: the replay leaves everything the user sees
// (text, change marks, modified flag, caret and selections, what Undo and Redo offer) as it
// was before it or as the whole step leaves it, never a text of neither, and the history goes
// on from there.
struct CReplayState {
    std::string text, marks, view;
    bool modified = false;
    int64_t undos = 0, redos = 0;
    bool operator==(const CReplayState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const CReplayState& s)
{
    return os << "text \"" << s.text << "\" marks " << s.marks << " modified " << s.modified << " undos " << s.undos
              << " redos " << s.redos << " view " << s.view;
}

CReplayState ReplayStateOf(CConvertDoc& doc, CConvertPane& p)
{
    CReplayState s;
    const std::vector<std::u16string> lines = LinesOf(doc);
    for (size_t y = 0; y < lines.size(); ++y)
        s.text += Ascii(lines[y]) + "/" + std::to_string(doc.GetReturnType(int64_t(y))) + "|";
    s.marks = MarksOf(doc);
    s.view = StateOf(p.pane.data()).Visible();
    s.modified = doc.m_bModified != 0;
    s.undos = doc.GetUndoGroupCount(false, -1);
    s.redos = doc.GetUndoGroupCount(true, -1);
    return s;
}

TEST(ConvertSelection, AReplayOfSeveralRecordsRunningOutOfMemoryLeavesTheStateBeforeOrAfter)
{
    struct CStepKind {
        const char* name;
        bool oldText;  // the indent keeps its old text also in memory
        void (*make)(CConvertPane& p);
    };
    const CStepKind kinds[] = {
        {"indent_with_old_text", true,
         [](CConvertPane& p) {
             p.Select({0, 1}, {3, 12});
             ASSERT_EQ(p.Convert(Indent), 0);
         }},
        {"paste_over_a_selection", false,
         [](CConvertPane& p) {
             p.Select({2, 2}, {4, 5});
             p.pane.view.Paste(u"P\nQ\nR", 1, false, false, nullptr);
         }},
        {"upper_case_over_lines", false,
         [](CConvertPane& p) {
             p.Select({1, 3}, {2, 9});
             ASSERT_EQ(p.Convert(Upper), 0);
         }},
        // Three cuts made one step (as the combined undo makes them): each record copies its
        // text into the other list's heap, one of them a whole long line.
        {"three_cuts_in_one_step", false,
         [](CConvertPane& p) {
             CEditState& state = p.doc().GetEditState();
             state.m_bNewUndoGroup = true;
             state.m_nCombineUndo = 2;
             const CPointU ranges[][2] = {{{0, 0}, {2, 0}}, {{0, 2}, {6, 2}}, {{0, 4}, {2, 6}}};
             for (const auto& range : ranges) {
                 p.Select(range[0], range[1]);
                 std::u16string cut;
                 uint32_t how = 0;
                 ASSERT_EQ(p.pane.view.Cut(cut, how), 0);
             }
             state.m_nCombineUndo = 0;
             state.m_bNewUndoGroup = true;
         }},
    };
    const uint32_t codePages[] = {65001u, 65537u};
    for (const CTextStorage& storage : TextStorages)
        for (const uint32_t codePage : codePages)
            for (const CStepKind& kind : kinds)
                for (const bool redo : {false, true}) {
                    const std::string name = std::string(storage.name) + " " + std::to_string(codePage) + " " +
                                             kind.name + (redo ? " redo" : " undo");
                    SCOPED_TRACE(name);
                    struct CForce {
                        explicit CForce(bool on) { CRangeRewrite::SetIndentKeepsOldTextForTest(on); }
                        ~CForce() { CRangeRewrite::SetIndentKeepsOldTextForTest(false); }
                    } force(kind.oldText);
                    std::vector<std::u16string> lines = FifteenLines();
                    lines[3].clear();
                    lines[5] = u"\tline f";
                    lines[9] = u"x\u00e9\U0001F600\u4e2d";
                    std::string bytes = codePage == 65001 ? "" : "\xFF\xFE";
                    for (size_t y = 0; y < lines.size(); ++y) {
                        const std::u16string l = lines[y] + (y + 1 < lines.size() ? u"\r\n" : u"");
                        if (codePage == 65001) {
                            std::string utf8(size_t(Utf16ToUtf8Len(l.data(), long(l.size()))), '\0');
                            utf8.resize(size_t(Utf16ToUtf8_unbound(l.data(), long(l.size()), utf8.data())));
                            bytes += utf8;
                        } else {
                            for (const char16_t u : l) {
                                bytes += char(u & 0xFF);
                                bytes += char(u >> 8);
                            }
                        }
                    }
                    const CTempTestFile file(bytes);
                    // The document with the step made (and undone for a Redo), its state, and
                    // the state the whole replay leaves.
                    const auto open = [&](CConvertDoc& doc, CConvertPane& p) {
                        ASSERT_GE(OpenInStorage(doc, file.Path(), codePage, storage), 0);
                        ASSERT_TRUE(IsInStorage(doc, storage));
                        doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
                        TypeAt(p, doc, {0, 14});  // an edit before the step
                        ASSERT_NO_FATAL_FAILURE(kind.make(p));
                        p.pane.view.ClickAt({1, 7}, false, false);
                        if (redo) {
                            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
                            p.pane.view.ClickAt({2, 6}, false, false);
                        }
                    };
                    CReplayState before, after;
                    {
                        CConvertDoc doc;
                        CConvertPane p(doc);
                        ASSERT_NO_FATAL_FAILURE(open(doc, p));
                        before = ReplayStateOf(doc, p);
                        ASSERT_EQ(p.pane.view.UndoRedo(redo), 1);
                        after = ReplayStateOf(doc, p);
                        ASSERT_NE(before.text, after.text);
                    }
                    bool reached = true;
                    int64_t failedBefore = 0;
                    for (int64_t at = 1; reached && at < 20000; ++at) {
                        SCOPED_TRACE("allocation " + std::to_string(at));
                        CConvertDoc doc;
                        CConvertPane p(doc);
                        ASSERT_NO_FATAL_FAILURE(open(doc, p));
                        ASSERT_EQ(ReplayStateOf(doc, p), before);
                        int result = -1;
                        // The doubles' own records take no allocation the count reaches.
                        p.pane.window.m_bRecord = false;
                        doc.m_prompt.m_told.reserve(16);
                        doc.m_prompt.m_messages.reserve(16);
                        {
                            CCountHistoryTexts texts;
                            CFailOneAllocation fail(at);
                            EXPECT_NO_THROW(result = p.pane.view.UndoRedo(redo));
                            reached = CFailOneAllocation::Spent();
                        }
                        const CReplayState now = ReplayStateOf(doc, p);
                        if (now == after) {
                            EXPECT_EQ(result, 1);
                            // The way back gives the state before.
                            ASSERT_EQ(p.pane.view.UndoRedo(!redo), 1);
                            CReplayState back = ReplayStateOf(doc, p);
                            back.view = before.view;  // the caret is the one the step recorded
                            EXPECT_EQ(back.text, before.text);
                            EXPECT_EQ(back.marks, before.marks);
                            EXPECT_EQ(back.modified, before.modified);
                            continue;
                        }
                        ++failedBefore;
                        ASSERT_EQ(now, before) << "neither the state before nor the state after";
                        EXPECT_EQ(result, 0);
                        // Nothing was lost: the replay can be made again.
                        ASSERT_EQ(p.pane.view.UndoRedo(redo), 1);
                        EXPECT_EQ(ReplayStateOf(doc, p), after);
                    }
                    EXPECT_FALSE(reached) << "the replay takes fewer allocations";
                    EXPECT_GT(failedBefore, 0) << "no allocation of the replay failed it";
                }
}

TEST(ConvertSelection, IndentRecordIsUndoneAfterLaterEdits)
{
    const CIndentLaterCase cases[] = {
        {"alone_saved", false, false, true, 0},
        {"typed_into_the_indent", false, false, false, 1},
        {"a_line_deleted", false, true, false, 2},
        {"lines_joined_crlf", true, false, true, 3},
        {"settings_flipped_spaces", false, true, false, 4},
        {"settings_flipped_tabs_crlf", true, false, true, 4},
    };
    for (const CIndentLaterCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> lines = FifteenLines();
        lines[3].clear();
        lines[5] = u"\tline f";
        lines[6] = u"    line g";
        std::string bytes;
        for (const std::u16string& l : lines)
            bytes += std::string(l.begin(), l.end()) + (c.crlf ? "\r\n" : "\n");
        const CTempTestFile file(bytes);
        CConvertDoc doc;
        ASSERT_TRUE(OpenWhole(doc, file, TextStorages[0]));
        doc.m_config.m_CustomizeInfo.m_nTabSpace = 4;
        doc.m_config.m_CustomizeInfo.m_bInsertSpacesTab = c.spaces ? 1 : 0;
        CConvertPane p(doc);
        TypeAt(p, doc, {0, 13});  // an edit before, undone last
        std::vector<std::vector<std::u16string>> steps{LinesOf(doc)};
        if (c.saved)
            doc.m_bModified = 0;
        const int64_t recordsBefore = CRangeRewrite::IndentRecords();
        p.Select({0, 1}, {3, 12});
        ASSERT_EQ(p.Convert(Indent), 0);
        EXPECT_EQ(CRangeRewrite::IndentRecords() - recordsBefore, 1);
        steps.push_back(LinesOf(doc));
        const std::u16string prefix = c.spaces ? u"    " : u"\t";
        EXPECT_EQ(steps.back()[6], prefix + lines[6]);
        EXPECT_EQ(steps.back()[3], u"");
        p.pane.view.Deselect();
        std::u16string text;
        uint32_t kind = 0;
        switch (c.action) {
        case 1:
            TypeAt(p, doc, {0, 4});
            break;
        case 2:
            p.pane.view.ClickAt({0, 8}, false, false);
            ASSERT_EQ(p.pane.view.DeleteLines(false, &text, &kind), 0);
            break;
        case 3:
            p.Select({0, 9}, {0, 11});
            ASSERT_EQ(p.pane.view.JoinLines(false), 0);
            p.pane.view.Deselect();
            break;
        case 4:
            doc.m_config.m_CustomizeInfo.m_nTabSpace = 8;
            doc.m_config.m_CustomizeInfo.m_bInsertSpacesTab = c.spaces ? 0 : 1;
            break;
        default: break;
        }
        if (c.action >= 1 && c.action <= 3) {
            steps.push_back(LinesOf(doc));
            ASSERT_NE(steps.back(), steps[steps.size() - 2]);
        }
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            for (size_t k = steps.size() - 1; k > 0; --k) {
                ASSERT_EQ(p.pane.view.UndoRedo(false), 1) << k;
                EXPECT_EQ(Text(LinesOf(doc)), Text(steps[k - 1])) << k;
                if (k == 1 && c.saved) {
                    EXPECT_EQ(doc.m_bModified, 0) << "back at the save";
                }
            }
            for (size_t k = 1; k < steps.size(); ++k) {
                ASSERT_FALSE(doc.IsRedoEmpty()) << k;
                ASSERT_EQ(p.pane.view.UndoRedo(true), 1) << k;
                EXPECT_EQ(Text(LinesOf(doc)), Text(steps[k])) << k;
                EXPECT_NE(doc.m_bModified, 0) << k;
            }
        }
        for (size_t k = steps.size() - 1; k > 0; --k)
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1) << k;
        EXPECT_EQ(Text(LinesOf(doc)), Text(steps[0]));
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(doc.Line(13), u"line n");
    }
}

/// A progress that asks to stop at its n-th report (0: never): with raise, it sets the
/// cancelled flag there too, as the progress window's Stop does; it counts the reports.
class CStopAtReport : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        ++m_nReports;
        if (m_nStopAt == 0 || m_nReports < m_nStopAt)
            return !m_bCancel;
        if (m_bRaise)
            m_bCancel = true;
        return false;
    }
    /// Stops at the n-th report from now on (0: never); clears the cancelled flag.
    void Arm(int n, bool raise)
    {
        m_nStopAt = n;
        m_bRaise = raise;
        m_nReports = 0;
        m_nLastPos = 0;
        m_bCancel = false;
    }
    int m_nStopAt = 0;
    bool m_bRaise = true;
    int m_nReports = 0;
};

/// A document of lines "line 0" … "line n-1", the whole text held in memory.
void OpenNumberedLines(CConvertDoc& doc, std::unique_ptr<CTempTestFile>& file, int64_t lines)
{
    std::string bytes;
    for (int64_t y = 0; y < lines; ++y)
        bytes += "line " + std::to_string(y) + (y + 1 < lines ? "\n" : "");
    file = std::make_unique<CTempTestFile>(bytes);
    ASSERT_TRUE(OpenWhole(doc, *file, TextStorages[0]));
}

/// Indents the lines of the selection from..to through the view, recorded as one indent
/// record: the text before and after it.
void IndentRecorded(CConvertDoc& doc, CConvertPane& p, CPointU from, CPointU to, std::vector<std::u16string>& before,
                    std::vector<std::u16string>& indented)
{
    before = LinesOf(doc);
    const int64_t records = CRangeRewrite::IndentRecords();
    p.Select(from, to);
    ASSERT_EQ(p.Convert(Indent), 0);
    ASSERT_EQ(CRangeRewrite::IndentRecords() - records, 1);
    indented = LinesOf(doc);
}

/// Opens lines numbered lines (from a file) and indents every one through the view (one
/// indent record), the selection taken off again.
void IndentNumberedLines(CConvertDoc& doc, std::unique_ptr<CTempTestFile>& file, CConvertPane& p, int64_t lines,
                         std::vector<std::u16string>& before, std::vector<std::u16string>& indented)
{
    ASSERT_NO_FATAL_FAILURE(OpenNumberedLines(doc, file, lines));
    ASSERT_NO_FATAL_FAILURE(IndentRecorded(doc, p, {0, 0}, {4, lines - 1}, before, indented));
    p.pane.view.Deselect();
}

// The Undo of a long indent reports its progress; stopped by the user at a report during
// the Undo, it leaves the indented text and the indent still offered by Undo, which then
// gives the text before; Redo indents again. A stop at the first or a later report, by the
// window's Stop (the cancelled flag set) or by the answer alone, acts alike.
TEST(ConvertSelection, LongIndentUndoShowsProgressAndCanBeStopped)
{
    constexpr int64_t Lines = 10000;
    for (const int stopAt : {1, 2})
        for (const bool raise : {true, false}) {
            SCOPED_TRACE(testing::Message() << "stop at report " << stopAt << (raise ? " by Stop" : " by the answer"));
            CConvertDoc doc;
            std::unique_ptr<CTempTestFile> file;
            CConvertPane p(doc);
            std::vector<std::u16string> before, indented;
            ASSERT_NO_FATAL_FAILURE(IndentNumberedLines(doc, file, p, Lines, before, indented));
            CStopAtReport progress;
            doc.m_pEditProgress = &progress;
            progress.Arm(stopAt, raise);
            p.Select({1, 13}, {3, 14});
            const CViewState viewBefore = StateOf(p.pane.data());
            p.pane.view.UndoRedo(false);
            EXPECT_EQ(progress.m_nReports, stopAt) << "stopped at that report, during the undo";
            EXPECT_EQ(LinesOf(doc), indented) << "stopped: the lines are put back";
            EXPECT_EQ(StateOf(p.pane.data()).Visible(), viewBefore.Visible()) << "the selection and caret stay";
            EXPECT_FALSE(doc.IsUndoEmpty()) << "the indent is still offered";
            EXPECT_TRUE(doc.IsRedoEmpty()) << "nothing was undone";
            progress.Arm(0, raise);
            const int64_t addsBefore = CRangeRewrite::IndentAddsRecords();
            EXPECT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(LinesOf(doc), before);
            EXPECT_GT(progress.m_nLastPos, 0) << "the undo reported how far it got";
            EXPECT_EQ(CRangeRewrite::IndentAddsRecords() - addsBefore, 1) << "the redo puts the indentation back";
            // The Redo (the record that puts the indentation back) stopped part-way leaves the
            // text before and the redo still offered; not stopped, it indents again and reports
            // how far it got.
            const std::string marksBefore = MarksOf(doc);
            const bool modifiedBefore = doc.m_bModified != 0;
            progress.Arm(stopAt, raise);
            p.pane.view.Deselect();
            p.pane.view.UndoRedo(true);
            EXPECT_EQ(progress.m_nReports, stopAt) << "stopped at that report, during the redo";
            EXPECT_EQ(LinesOf(doc), before) << "stopped: the lines are put back";
            EXPECT_EQ(MarksOf(doc), marksBefore);
            EXPECT_EQ(doc.m_bModified != 0, modifiedBefore);
            EXPECT_TRUE(doc.IsUndoEmpty()) << "nothing was redone";
            EXPECT_FALSE(doc.IsRedoEmpty()) << "the indent is still offered by Redo";
            progress.Arm(0, raise);
            EXPECT_EQ(p.pane.view.UndoRedo(true), 1);
            EXPECT_EQ(LinesOf(doc), indented);
            EXPECT_GT(progress.m_nLastPos, 0) << "the redo reported how far it got";
            EXPECT_FALSE(doc.IsUndoEmpty());
            EXPECT_TRUE(doc.IsRedoEmpty());
            doc.m_pEditProgress = nullptr;
        }
}

// An Undo or Redo of a long indent begun with its progress already stopped (the rollback
// of an operation the user stopped) is asked for no stop: it replays the whole indent.
TEST(ConvertSelection, AnIndentUndoBegunAfterAStopReplaysTheWholeIndent)
{
    constexpr int64_t Lines = 10000;
    CConvertDoc doc;
    std::unique_ptr<CTempTestFile> file;
    CConvertPane p(doc);
    std::vector<std::u16string> before, indented;
    ASSERT_NO_FATAL_FAILURE(IndentNumberedLines(doc, file, p, Lines, before, indented));
    CStopAtReport progress;
    doc.m_pEditProgress = &progress;
    for (const bool redo : {false, true}) {
        SCOPED_TRACE(redo ? "redo" : "undo");
        progress.Arm(1, true);
        progress.m_bCancel = true;
        EXPECT_EQ(p.pane.view.UndoRedo(redo), 1);
        EXPECT_EQ(LinesOf(doc), redo ? indented : before);
        EXPECT_EQ(doc.IsUndoEmpty(), !redo);
        EXPECT_EQ(doc.IsRedoEmpty(), redo);
    }
    doc.m_pEditProgress = nullptr;
}

// The Undo of a long indent stopped part-way puts the indentation back on the lines it
// took it from; when that way back fails on a line, the lines above it are indented again,
// the lines from it to the stop keep the undone text, the lines after the stop were never
// reached. Every line is one of the two texts, every line unlike the indented text is
// marked changed, the document is modified, the user is told, and the history that can
// no longer be followed is given up.
TEST(ConvertSelection, AStoppedIndentUndoWhoseWayBackFailsLeavesEveryLineWhole)
{
    constexpr int64_t Lines = 10000, FailsAt = 2000;
    CConvertDoc doc;
    std::unique_ptr<CTempTestFile> file;
    CConvertPane p(doc);
    std::vector<std::u16string> before, indented;
    ASSERT_NO_FATAL_FAILURE(IndentNumberedLines(doc, file, p, Lines, before, indented));
    // Stopped at the undo's first report, past the line whose way back fails.
    CStopAtReport progress;
    progress.Arm(1, true);
    doc.m_pEditProgress = &progress;
    doc.m_prompt.m_told.clear();
    CRangeRewrite::SetWayBackStoreFailsAtForTest(FailsAt);
    p.pane.view.UndoRedo(false);
    CRangeRewrite::SetWayBackStoreFailsAtForTest(-1);
    doc.m_pEditProgress = nullptr;
    EXPECT_EQ(progress.m_nReports, 1) << "stopped during the undo";
    const std::vector<std::u16string> now = LinesOf(doc);
    ASSERT_EQ(now.size(), before.size());
    int64_t plain = 0;
    for (size_t y = 0; y < now.size(); ++y) {
        ASSERT_TRUE(now[y] == indented[y] || now[y] == before[y]) << "line " << y;
        if (int64_t(y) < FailsAt) {
            EXPECT_EQ(now[y], indented[y]) << "put back above the failed line: " << y;
        }
        if (now[y] != indented[y]) {
            ++plain;
            EXPECT_NE(doc.GetLineRevision(int64_t(y)), 0) << "a line unlike the indent is marked: " << y;
        }
    }
    EXPECT_GT(plain, 0) << "the failed line keeps the undone text";
    EXPECT_NE(doc.m_bModified, 0);
    // Told in words (the question of going on without undo, which cannot be declined), and
    // the history given up: Undo and Redo offer nothing.
    EXPECT_EQ(doc.m_prompt.m_nAsked, 1);
    EXPECT_TRUE(doc.IsUndoEmpty());
    EXPECT_TRUE(doc.IsRedoEmpty());
}

// UTF-16 documents (little and big endian, with their byte order mark, LF and CRLF) in
// every storage: Tab over lines 1-12, then Ctrl+Z, Ctrl+Y twice over give the text and line
// ends before and the indented ones in turn, and the file saved after the last Redo holds
// the indented text in the document's own encoding, mark and line ends.
TEST(ConvertSelection, IndentUndoAndRedoOfUtf16DocumentsKeepTheirText)
{
    for (const CTextStorage& storage : TextStorages)
        for (const bool big : {false, true})
            for (const bool crlf : {false, true}) {
                SCOPED_TRACE(std::string(storage.name) + (big ? " utf16be" : " utf16le") + (crlf ? " crlf" : " lf"));
                std::vector<std::u16string> lines = FifteenLines();
                lines[3].clear();
                lines[5] = u"\tline f";
                lines[7] = u"  ";
                lines[9] = u"x\u00e9\U0001F600\u4e2d";
                const auto encode = [&](const std::vector<std::u16string>& text) {
                    std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
                    for (size_t y = 0; y < text.size(); ++y)
                        for (const char16_t u : text[y] + (y + 1 < text.size() ? (crlf ? u"\r\n" : u"\n") : u"")) {
                            out += char(big ? u >> 8 : u & 0xFF);
                            out += char(big ? u & 0xFF : u >> 8);
                        }
                    return out;
                };
                const uint32_t codePage = big ? 65538u : 65537u;
                const CTempTestFile f(encode(lines));
                CConvertDoc doc;
                ASSERT_GE(OpenInStorage(doc, f.Path(), codePage, storage), 0);
                ASSERT_EQ(LinesOf(doc), lines);
                CConvertPane p(doc);
                const auto ends = [&] {
                    std::string e;
                    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                        e += char('0' + doc.GetReturnType(y));
                    return e;
                };
                const std::string endsBefore = ends();
                std::vector<std::u16string> indented = lines;
                for (size_t y = 1; y <= 12; ++y)
                    if (!indented[y].empty())
                        indented[y] = u"\t" + indented[y];
                p.Select({0, 1}, {3, 12});
                ASSERT_EQ(p.Convert(Indent), 0);
                ASSERT_EQ(Text(LinesOf(doc)), Text(indented));
                for (int round = 0; round < 2; ++round) {
                    SCOPED_TRACE(round);
                    p.pane.view.Deselect();
                    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
                    EXPECT_EQ(Text(LinesOf(doc)), Text(lines));
                    EXPECT_EQ(ends(), endsBefore);
                    EXPECT_EQ(doc.m_bModified, 0);
                    p.pane.view.Deselect();
                    ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
                    EXPECT_EQ(Text(LinesOf(doc)), Text(indented));
                    EXPECT_EQ(ends(), endsBefore);
                    EXPECT_NE(doc.m_bModified, 0);
                }
                const CTempTestFile saved{std::string()};
                ASSERT_GE(doc.SaveFile(saved.Path(), codePage, true, 0, false), 0);
                EXPECT_EQ(ReadAll(std::u16string(saved.Path())), encode(indented));
            }
}

// The old text the Undo of a step copies for its Redo finds no room, and the user is asked
// whether to go on without undo: declining leaves the text and what Undo and Redo offer
// exactly as they were (the step is still offered, an edit before it too); agreeing undoes
// the step and gives up its redo (the edit before stays offered). The Undo of an indent record and of a pasted text.
struct CUndoDeclineCase {
    const char* name;
    bool indent;  ///< the step is an indent record (else a pasted text)
    bool agree;
};

TEST(ConvertSelection, DecliningToGoOnWithoutUndoDuringUndoKeepsTextAndHistory)
{
    const CUndoDeclineCase cases[] = {
        {"indent_declined", true, false},
        {"indent_agreed", true, true},
        {"paste_declined", false, false},
        {"paste_agreed", false, true},
    };
    for (const CUndoDeclineCase& c : cases) {
        SCOPED_TRACE(c.name);
        CConvertDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(OpenIndentLines(doc, file));
        CConvertPane p(doc);
        TypeAt(p, doc, {0, 14});  // an edit before the step
        const std::vector<std::u16string> before = LinesOf(doc);
        const std::string marksBefore = MarksOf(doc);
        const int64_t recordsBefore = CRangeRewrite::IndentRecords();
        const std::u16string pasted = u"p" + std::u16string(40000, u'x') + u"\nq";
        if (c.indent) {
            p.Select({0, 1}, {3, 12});
            ASSERT_EQ(p.Convert(Indent), 0);
            ASSERT_EQ(CRangeRewrite::IndentRecords() - recordsBefore, 1);
        } else {
            p.pane.view.ClickAt({2, 2}, false, false);
            p.pane.view.Paste(pasted, 1, false, false, nullptr);
            doc.FinishTypedText(true);
        }
        const std::vector<std::u16string> after = LinesOf(doc);
        ASSERT_NE(after, before);
        const size_t undoRecords = doc.m_UndoList.Size();
        const int64_t groups = doc.GetUndoGroupCount(false, -1);
        const std::string marksAfter = MarksOf(doc);
        doc.m_prompt.m_bAgree = c.agree;
        doc.m_prompt.m_nAsked = 0;
        p.pane.view.Deselect();
        // Declined, the Undo changes nothing: the selection and caret the user sees stay.
        if (!c.agree)
            p.Select({1, 13}, {3, 14});
        const CViewState viewBefore = StateOf(p.pane.data());
        int32_t undone = 0;
        {
            // The copy of the old text for Redo runs out of room.
            CRangeRewrite::SetOldTextFailsForTest(c.indent);
            CFailLargeAllocations fail(c.indent ? 0 : 60000);
            undone = p.pane.view.UndoRedo(false);
            CRangeRewrite::SetOldTextFailsForTest(false);
        }
        EXPECT_EQ(doc.m_prompt.m_nAsked, 1) << "asked once, told nothing more";
        if (!c.agree) {
            EXPECT_NE(undone, 1);
            EXPECT_EQ(Text(LinesOf(doc)), Text(after));
            EXPECT_EQ(MarksOf(doc), marksAfter) << "the unsaved lines stay marked";
            EXPECT_EQ(StateOf(p.pane.data()).Visible(), viewBefore.Visible());
            EXPECT_EQ(doc.m_UndoList.Size(), undoRecords);
            EXPECT_EQ(doc.GetUndoGroupCount(false, -1), groups);
            EXPECT_TRUE(doc.IsRedoEmpty());
            EXPECT_TRUE(doc.m_bModified != 0);
            // With room again the step and the edit before are undone one by one.
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(Text(LinesOf(doc)), Text(before));
            ASSERT_FALSE(doc.IsRedoEmpty());
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(doc.Line(14), u"line o");
            EXPECT_TRUE(doc.IsUndoEmpty());
        } else {
            // Undone without a way to redo it (the redo list is given up): the edit before
            // is offered still.
            EXPECT_EQ(undone, 1);
            EXPECT_EQ(Text(LinesOf(doc)), Text(before));
            EXPECT_EQ(MarksOf(doc), marksBefore);
            EXPECT_TRUE(doc.IsRedoEmpty());
            EXPECT_EQ(doc.GetUndoGroupCount(false, -1), groups - 1);
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(doc.Line(14), u"line o");
            EXPECT_TRUE(doc.IsUndoEmpty());
        }
    }
}

/// Hooks that keep nothing but how often the user was told of an error or of memory
/// running out (a failing allocation is then the core's own).
class CToldCountingHooks : public CNullViewHooks {
public:
    void ReportError(ov::HRESULT) override { ++m_nTold; }
    void NoMemory() override { ++m_nTold; }
    int m_nTold = 0;
};

// Each allocation of an indent of whole lines failing in turn (the notes of the marks and
// lengths, the revision runs taken from them, the record, the layout): the indent is done
// and one Undo gives the text and the marks back, or it is done with its Undo given up and
// the user told, or it fails with the old text, the old marks, the modified flag, the
// selection and caret as before, the user told and the edit before it still undoable; no
// allocation failure leaves the core.
/// The check below over the road by which the frame notes the indent's lines (CNoteRoad's
/// values).
void EachAllocationOfAnIndentFailingInTurn(int road);

TEST(ConvertSelection, EachAllocationOfAnIndentFailingInTurnKeepsTheOldTextOrTheWholeStep)
{
    EachAllocationOfAnIndentFailingInTurn(0);
}

// The same with the lines noted by the conversion's workers (the bits, lengths and marks
// they fill, the revision runs written after the work from them).
TEST(ConvertSelection, EachAllocationOfAnIndentNotedByTheWorkersFailingInTurnKeepsTheOldTextOrTheWholeStep)
{
    const int64_t noted = CRangeRewrite::WorkersNotedIndents();
    EachAllocationOfAnIndentFailingInTurn(1);
    EXPECT_GE(CRangeRewrite::WorkersNotedIndents() - noted, 3);
}

void EachAllocationOfAnIndentFailingInTurn(int road)
{
    CRangeRewrite::SetWorkersNoteForTest(road);
    struct CRoadBack {
        ~CRoadBack() { CRangeRewrite::SetWorkersNoteForTest(0); }
    } roadBack;
    std::vector<std::u16string> indented;
    {
        // The indent with memory enough: the text every done step must give.
        CConvertDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(OpenIndentLines(doc, file));
        CConvertPane p(doc);
        TypeAt(p, doc, {0, 14});
        const std::vector<std::u16string> before = LinesOf(doc);
        p.Select({0, 1}, {3, 12});
        ASSERT_EQ(p.Convert(Indent), 0);
        indented = LinesOf(doc);
        ASSERT_NE(indented, before);
    }
    int failed = 0;
    for (int64_t at = 1; at <= 400; ++at) {
        SCOPED_TRACE("allocation " + std::to_string(at));
        CConvertDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(OpenIndentLines(doc, file));
        CConvertPane p(doc);
        TypeAt(p, doc, {0, 14});  // an edit before the step, its line marked
        const std::vector<std::u16string> before = LinesOf(doc);
        const std::string marksBefore = MarksOf(doc);
        const int64_t groups = doc.GetUndoGroupCount(false, -1);
        p.Select({0, 1}, {3, 12});
        const std::string viewBefore = StateOf(p.pane.data()).Visible();
        const bool modifiedBefore = doc.m_bModified != 0;
        doc.m_prompt.m_told.reserve(8);  // telling takes no allocation of its own
        int result = 0;
        bool spent = false;
        CToldCountingHooks quiet;
        {
            doc.GetEditState().m_bNewUndoGroup = true;
            int32_t value = 1;
            CFailOneAllocation fail(at);
            EXPECT_NO_THROW(result = p.pane.view.Convert1Core(quiet, Indent, nullptr, &value, nullptr, nullptr, 0,
                                                                nullptr));
            spent = CFailOneAllocation::Spent();
        }
        if (!spent) {
            EXPECT_EQ(result, 0);
            break;  // the indent ran whole: each of its allocations has failed once
        }
        ++failed;
        const bool told = quiet.m_nTold > 0 || doc.m_prompt.m_nAsked > 0 || !doc.m_prompt.m_told.empty();
        if (result == 0) {
            EXPECT_EQ(Text(LinesOf(doc)), Text(indented));
            EXPECT_TRUE(doc.m_bModified != 0);
            if (doc.GetUndoGroupCount(false, -1) == groups + 1) {
                // The step is kept whole: its Undo gives the text and the marks back.
                p.pane.view.Deselect();
                ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
                EXPECT_EQ(Text(LinesOf(doc)), Text(before));
                EXPECT_EQ(MarksOf(doc), marksBefore);
            } else {
                // The step cannot be undone: the user was told so.
                EXPECT_TRUE(told) << "undo lost silently";
                EXPECT_TRUE(doc.IsUndoEmpty());
            }
            continue;
        }
        EXPECT_EQ(uint32_t(result), 0x8007000Eu);
        EXPECT_TRUE(told) << "a failure told nothing";
        EXPECT_EQ(Text(LinesOf(doc)), Text(before));
        EXPECT_EQ(MarksOf(doc), marksBefore);
        EXPECT_EQ(doc.m_bModified != 0, modifiedBefore);
        EXPECT_EQ(StateOf(p.pane.data()).Visible(), viewBefore) << "the selection and caret stay";
        EXPECT_EQ(doc.GetUndoGroupCount(false, -1), groups) << "the edit before stays undoable";
    }
    EXPECT_GE(failed, 3);
}

// The Undo of an indent finds no room for the copy of its longest line without the prefix:
// it says so in words and changes nothing (text, marks, both lists, the selection and
// caret), before any question is asked; with room again the step is undone.
TEST(ConvertSelection, IndentUndoOutOfMemoryTellsTheUserAndKeepsTheStep)
{
    CConvertDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(OpenIndentLines(doc, file, 100000));
    CConvertPane p(doc);
    TypeAt(p, doc, {0, 14});
    std::vector<std::u16string> before, indented;
    ASSERT_NO_FATAL_FAILURE(IndentRecorded(doc, p, {0, 1}, {3, 12}, before, indented));
    const std::string marksAfter = MarksOf(doc);
    const int64_t groups = doc.GetUndoGroupCount(false, -1);
    p.pane.view.Deselect();
    p.Select({1, 13}, {3, 14});
    const CViewState viewBefore = StateOf(p.pane.data());
    doc.m_prompt.m_nAsked = 0;
    doc.m_prompt.m_told.clear();
    int32_t undone = 0;
    {
        CFailLargeAllocations fail(150000);
        EXPECT_NO_THROW(undone = p.pane.view.UndoRedo(false));
    }
    EXPECT_NE(undone, 1);
    EXPECT_EQ(Text(LinesOf(doc)), Text(indented));
    EXPECT_EQ(MarksOf(doc), marksAfter);
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), groups);
    EXPECT_TRUE(doc.IsRedoEmpty());
    EXPECT_EQ(doc.m_prompt.m_nAsked, 0) << "no question before the room is known";
    EXPECT_EQ(doc.m_prompt.m_told, std::vector<uint32_t>{0x8007000Eu}) << "told once, in words";
    EXPECT_EQ(StateOf(p.pane.data()).Visible(), viewBefore.Visible());
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(Text(LinesOf(doc)), Text(before));
}

// A conversion whose undo records find no room once its lines changed keeps the converted
// text, gives up undo (the edit before it too: the list is cleared) and tells the user.
TEST(ConvertSelection, ConversionWhoseRecordsFindNoRoomTellsTheUser)
{
    CConvertDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(OpenIndentLines(doc, file));
    CConvertPane p(doc);
    TypeAt(p, doc, {0, 14});
    const std::vector<std::u16string> before = LinesOf(doc);
    p.Select({0, 1}, {3, 12});
    doc.m_prompt.m_nAsked = 0;
    CRangeRewrite::SetRecordsThrowForTest(true);
    int result = -1;
    EXPECT_NO_THROW(result = p.Convert(Upper));
    CRangeRewrite::SetRecordsThrowForTest(false);
    EXPECT_GE(result, 0);
    EXPECT_EQ(doc.m_prompt.m_nAsked, 1) << "told the step cannot be undone";
    EXPECT_TRUE(doc.IsUndoEmpty());
    EXPECT_EQ(doc.Line(2), u"LINE C");
    EXPECT_NE(doc.GetLineRevision(2), 0) << "the converted lines stay marked changed";
    EXPECT_EQ(doc.Line(13), before[13]);
}

// An indent recorded in memory, then the document moves to the temporary line file (a
// large paste does that): Undo, Redo and Undo again follow the record through the file.
TEST(ConvertSelection, IndentRecordIsFollowedAfterTheDocumentMovesToTheLineFile)
{
    CConvertDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(OpenIndentLines(doc, file));
    CConvertPane p(doc);
    std::vector<std::u16string> before, indented;
    ASSERT_NO_FATAL_FAILURE(IndentRecorded(doc, p, {0, 1}, {3, 12}, before, indented));
    ASSERT_EQ(doc.SetWriteTempSub(), 1);
    ASSERT_TRUE(doc.UsesTempFile());
    p.pane.view.Deselect();
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(Text(LinesOf(doc)), Text(before));
    ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
    EXPECT_EQ(Text(LinesOf(doc)), Text(indented));
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(Text(LinesOf(doc)), Text(before));
}

// An indent recorded, then a filter hides lines inside its range: Undo takes the prefix
// off every line the indent changed, the hidden ones too, keeping which lines are hidden;
// Redo and Undo again follow it.
TEST(ConvertSelection, IndentRecordIsFollowedUnderAFilterAppliedAfterIt)
{
    CConvertDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(OpenIndentLines(doc, file));
    CConvertPane p(doc);
    std::vector<std::u16string> before, indented;
    ASSERT_NO_FATAL_FAILURE(IndentRecorded(doc, p, {0, 1}, {3, 12}, before, indented));
    const int64_t hidden[] = {4, 6, 9};
    SetFilterInForce(doc, true);
    for (const int64_t y : hidden)
        doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
    doc.ReCalcPos(true, 0, -1, false);
    doc.SetViewLines(0, doc.GetLineCount(), -1, false);
    const auto hiddenLines = [&] {
        std::vector<int64_t> out;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            if (doc.RecordAt(y)->m_byFlags & LINE_HIDDEN)
                out.push_back(y);
        return out;
    };
    const std::vector<int64_t> hiddenBefore(std::begin(hidden), std::end(hidden));
    p.pane.view.Deselect();
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(Text(LinesOf(doc)), Text(before));
    EXPECT_EQ(hiddenLines(), hiddenBefore);
    ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
    EXPECT_EQ(Text(LinesOf(doc)), Text(indented));
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(Text(LinesOf(doc)), Text(before));
    EXPECT_EQ(hiddenLines(), hiddenBefore);
}

/// A cut for the memory sweeps, and whether the document was saved after it.
struct COutOfMemoryUndoCase {
    const char* name;
    CPointU from, to;
    bool save;
    bool redo;  // the Redo of the cut (after its Undo) runs out, not the Undo
};

std::string OutOfMemoryUndoName(const ::testing::TestParamInfo<COutOfMemoryUndoCase>& info)
{
    return info.param.name;
}

class UndoOutOfMemory : public ::testing::TestWithParam<COutOfMemoryUndoCase> {};

/// Whether every line between the lines the text shares with the reference at its start
/// and at its end is marked changed (the lines an edit touched lie between them).
::testing::AssertionResult ChangedLinesMarked(CDocCore& doc, const std::vector<std::u16string>& now,
                                              const std::vector<std::u16string>& reference)
{
    size_t head = 0;
    while (head < now.size() && head < reference.size() && now[head] == reference[head])
        ++head;
    size_t tail = 0;
    while (tail < now.size() - head && tail < reference.size() - head &&
           now[now.size() - 1 - tail] == reference[reference.size() - 1 - tail])
        ++tail;
    for (size_t y = head; y < now.size() - tail; ++y)
        if (doc.GetLineRevision(int64_t(y)) != RevisionModified)
            return ::testing::AssertionFailure() << "line " << y << " changed and is not marked: " << MarksOf(doc);
    return ::testing::AssertionSuccess();
}

/// The Undo of the cut with memory enough: the text and change marks it leaves.
void UndoCutWhole(const COutOfMemoryUndoCase& c, std::vector<std::u16string>& text, std::string& marks)
{
    CConvertDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(OpenIndentLines(doc, file, 40000));
    CConvertPane p(doc);
    p.Select(c.from, c.to);
    std::u16string cut;
    uint32_t kind = 0;
    ASSERT_EQ(p.pane.view.Cut(cut, kind), 0);
    CTempTestFile saved{std::string()};
    if (c.save) {
        ASSERT_GE(doc.SaveFile(saved.Path(), 65001, false, 0, false), 0);
    }
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    if (c.redo) {
        ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
    }
    text = LinesOf(doc);
    marks = MarksOf(doc);
}

// Memory running out anywhere in the Undo of a cut, or in its Redo (half the allocations
// also stop the progress) never leaves a record that cannot be followed. Running out keeps
// the text, its change marks, the modified flag and the step, and says memory ran out (or
// asks whether to go on without undo); a history given up (none is, every allocation coming
// before the change) would come with its own message, every line that differs from the
// saved text marked and the document modified.
TEST_P(UndoOutOfMemory, NeverLeavesTheUndoAndKeepsTheMarks)
{
    const COutOfMemoryUndoCase& c = GetParam();
    std::vector<std::u16string> undone;
    std::string marksUndone;
    ASSERT_NO_FATAL_FAILURE(UndoCutWhole(c, undone, marksUndone));
    bool reached = true;
    int64_t kept = 0, givenUp = 0;
    for (int64_t at = 1; reached && at < 4000; ++at) {
        SCOPED_TRACE(at);
        CConvertDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(OpenIndentLines(doc, file, 40000));
        CConvertPane p(doc);
        const std::vector<std::u16string> before = LinesOf(doc);
        p.Select(c.from, c.to);
        std::u16string text;
        uint32_t kind = 0;
        ASSERT_EQ(p.pane.view.Cut(text, kind), 0);
        const std::vector<std::u16string> cut = LinesOf(doc);
        ASSERT_NE(cut, before);
        CTempTestFile saved{std::string()};
        if (c.save) {
            ASSERT_GE(doc.SaveFile(saved.Path(), 65001, false, 0, false), 0);
        }
        const std::vector<std::u16string>& reference = c.save ? cut : before;
        ASSERT_TRUE(ChangedLinesMarked(doc, cut, reference));
        if (c.redo) {
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        }
        const std::vector<std::u16string>& start = c.redo ? before : cut;
        const std::vector<std::u16string>& goal = c.redo ? cut : before;
        const std::string marksStart = MarksOf(doc);
        const bool modifiedStart = doc.m_bModified != 0;
        const int64_t groups = doc.GetUndoGroupCount(c.redo, -1);
        CDocProgress progress;
        doc.m_pEditProgress = &progress;
        progress.m_bCancel = at % 2 == 0;
        doc.m_prompt.m_nAsked = 0;
        {
            CCountHistoryTexts texts;
            CFailOneAllocation fail(at);
            EXPECT_NO_THROW(p.pane.view.UndoRedo(c.redo));
            reached = CFailOneAllocation::Spent();
        }
        doc.m_pEditProgress = nullptr;
        const std::vector<std::u16string> now = LinesOf(doc);
        if (doc.IsUndoEmpty() && doc.IsRedoEmpty()) {
            ++givenUp;
            EXPECT_EQ(doc.m_prompt.m_messages, std::vector<uint32_t>{1461u}) << "told once that the history is gone";
            EXPECT_EQ(doc.m_prompt.m_nAsked, 0);
            EXPECT_TRUE(doc.m_bModified != 0);
            EXPECT_TRUE(ChangedLinesMarked(doc, now, reference));
            EXPECT_EQ(doc.GetLogicalLines(), doc.GetLineCount());
            continue;
        }
        if (now == goal) {
            EXPECT_EQ(MarksOf(doc), marksUndone);
            continue;
        }
        EXPECT_EQ(Text(now), Text(start));
        EXPECT_EQ(MarksOf(doc), marksStart) << "the lines keep their marks";
        EXPECT_EQ(doc.m_bModified != 0, modifiedStart);
        EXPECT_EQ(doc.GetUndoGroupCount(c.redo, -1), groups) << "the step is still offered";
        EXPECT_TRUE(doc.m_prompt.m_messages.empty());
        if (!progress.m_bCancel || !doc.m_prompt.m_told.empty()) {
            ++kept;
            // Told memory ran out, or asked whether to go on without undo (the copy of the
            // deleted text for the way back found no room; declined).
            if (doc.m_prompt.m_nAsked == 0) {
                EXPECT_EQ(doc.m_prompt.m_told, std::vector<uint32_t>{0x8007000Eu}) << "told memory ran out";
            } else {
                EXPECT_EQ(doc.m_prompt.m_nAsked, 1);
                EXPECT_TRUE(doc.m_prompt.m_told.empty());
            }
        }
        ASSERT_EQ(p.pane.view.UndoRedo(c.redo), 1);
        EXPECT_EQ(LinesOf(doc), goal);
        EXPECT_EQ(MarksOf(doc), marksUndone);
    }
    EXPECT_GT(kept, 0) << "memory ran out inside the primitive before a change";
    // The Undo and the Redo take their room before they change the text: neither gives up
    // the history.
    EXPECT_EQ(givenUp, 0) << "memory ran out inside the primitive after a change";
}

const COutOfMemoryUndoCase OutOfMemoryUndoCases[] = {
    {"two_lines_unsaved", {2, 1}, {3, 6}, false, false},
    {"two_lines_saved", {2, 1}, {3, 6}, true, false},
    {"many_lines_unsaved", {2, 1}, {4, 12}, false, false},
    {"many_lines_saved", {2, 1}, {4, 12}, true, false},
    {"redo_two_lines_saved", {2, 1}, {3, 6}, true, true},
    {"redo_many_lines_unsaved", {2, 1}, {4, 12}, false, true},
};
INSTANTIATE_TEST_SUITE_P(ConvertSelection, UndoOutOfMemory, ::testing::ValuesIn(OutOfMemoryUndoCases),
                         OutOfMemoryUndoName);

// An indent asks the undo limits as every step does, although its record holds no text:
// lines reaching "host.maxUndoLines" or a range longer than "host.maxUndoSize" ask first;
// declining leaves text and history as they were, agreeing indents without undo.
struct CIndentLimitCase {
    const char* name;
    uint32_t maxLines, maxSize;
    bool agree;
    bool asked;
};

TEST(ConvertSelection, IndentAsksTheUndoLimitsAsEveryStepDoes)
{
    const CIndentLimitCase cases[] = {
        {"within_the_limits", 1000, 100000, false, false},
        {"twelve_lines_over_a_line_limit_of_three_declined", 3, 100000, false, true},
        {"twelve_lines_over_a_line_limit_of_three_agreed", 3, 100000, true, true},
        {"a_range_over_a_size_limit_of_ten_declined", 1000, 10, false, true},
        {"a_range_over_a_size_limit_of_ten_agreed", 1000, 10, true, true},
        // A size limit of 0 here stands for the size of the lines before the indent: the
        // indent is within it, the indented range over it, and Undo and Redo never ask.
        {"an_indent_just_within_the_size_limit_declined", 1000, 0, false, false},
        {"an_indent_just_within_the_size_limit_agreed", 1000, 0, true, false},
    };
    for (const CIndentLimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CConvertDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(OpenIndentLines(doc, file));
        doc.m_prompt.m_bAgree = c.agree;
        CConvertPane p(doc);
        TypeAt(p, doc, {0, 14});
        const std::vector<std::u16string> before = LinesOf(doc);
        int64_t rangeUnits = 11;  // the line ends of lines 1 to 11
        for (size_t y = 1; y <= 12; ++y)
            rangeUnits += int64_t(before[y].size());
        g_HostSettings.m_nMaxUndoLines = c.maxLines;
        g_HostSettings.m_nMaxUndoSize = c.maxSize != 0 ? c.maxSize : uint32_t(rangeUnits);
        std::vector<std::u16string> indented = before;
        for (size_t y = 1; y <= 12; ++y)
            if (!indented[y].empty())
                indented[y] = u"\t" + indented[y];
        const size_t records = doc.m_UndoList.Size();
        const int64_t recordsBefore = CRangeRewrite::IndentRecords();
        p.Select({0, 1}, {3, 12});
        const int result = p.Convert(Indent);
        EXPECT_EQ(doc.m_prompt.m_nAsked, c.asked ? 1 : 0);
        p.pane.view.Deselect();
        if (c.asked && !c.agree) {
            EXPECT_EQ(result, CancelledUndone);
            EXPECT_EQ(Text(LinesOf(doc)), Text(before));
            EXPECT_EQ(doc.m_UndoList.Size(), records);
            EXPECT_EQ(CRangeRewrite::IndentRecords(), recordsBefore);
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(doc.Line(14), u"line o");
        } else if (c.asked) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Text(LinesOf(doc)), Text(indented));
            EXPECT_EQ(CRangeRewrite::IndentRecords(), recordsBefore);
            EXPECT_TRUE(doc.IsUndoEmpty());
            EXPECT_TRUE(doc.IsRedoEmpty());
            EXPECT_TRUE(doc.m_bModified != 0);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Text(LinesOf(doc)), Text(indented));
            EXPECT_EQ(CRangeRewrite::IndentRecords() - recordsBefore, 1);
            // Undo and Redo replay a step within the limits: they never ask, twice over.
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round);
                ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
                EXPECT_EQ(Text(LinesOf(doc)), Text(before));
                EXPECT_FALSE(doc.IsRedoEmpty());
                p.pane.view.Deselect();
                ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
                EXPECT_EQ(Text(LinesOf(doc)), Text(indented));
                EXPECT_FALSE(doc.IsUndoEmpty());
                EXPECT_TRUE(doc.IsRedoEmpty());
                p.pane.view.Deselect();
            }
            EXPECT_EQ(doc.m_prompt.m_nAsked, 0);
        }
    }
}

// A narrowed range set after an indent that cuts its lines keeps the indent waiting: Undo
// changes nothing and still offers it, Redo offers nothing; a range that holds all its
// lines, or none narrowed, lets Undo take the indentation off.
TEST(ConvertSelection, AnIndentWaitsForANarrowedRangeThatCutsItsLines)
{
    CConvertDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(OpenIndentLines(doc, file));
    CConvertPane p(doc);
    const std::vector<std::u16string> before = LinesOf(doc);
    p.Select({0, 1}, {3, 12});
    ASSERT_EQ(p.Convert(Indent), 0);
    const std::vector<std::u16string> indented = LinesOf(doc);
    p.pane.view.Deselect();
    for (const int64_t end : {7, 12}) {
        SCOPED_TRACE(end);
        doc.m_nRestrictTop = 0;
        doc.m_nRestrictBottom = end;  // lines 0 to end - 1: line 12 outside
        EXPECT_NE(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Text(LinesOf(doc)), Text(indented));
        EXPECT_FALSE(doc.IsUndoEmpty());
        EXPECT_TRUE(doc.IsRedoEmpty());
    }
    doc.m_nRestrictTop = 1;
    doc.m_nRestrictBottom = 13;
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(Text(LinesOf(doc)), Text(before));
    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
    EXPECT_EQ(Text(LinesOf(doc)), Text(indented));
}

// The undo history list shows an indent as the replacement any conversion of the lines
// shows (upper case keeps their old text), as it did before its record kept no old text.
TEST(ConvertSelection, TheHistoryListShowsAnIndentAsAReplacement)
{
    std::vector<CUndoInfo> lists[2];
    for (const int id : {Indent, Upper}) {
        CConvertDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(OpenIndentLines(doc, file));
        CConvertPane p(doc);
        const int64_t recordsBefore = CRangeRewrite::IndentRecords();
        p.Select({0, 1}, {3, 12});
        ASSERT_EQ(p.Convert(uint32_t(id)), 0);
        ASSERT_EQ(CRangeRewrite::IndentRecords() - recordsBefore, id == Indent ? 1 : 0);
        doc.GetUndoInfoArrayCore(lists[id == Indent ? 0 : 1], -1, false, false);
    }
    ASSERT_EQ(lists[0].size(), 1u);
    ASSERT_EQ(lists[1].size(), 1u);
    EXPECT_EQ(lists[0][0].m_nCode, lists[1][0].m_nCode);
    EXPECT_EQ(lists[0][0].m_strText, lists[1][0].m_strText);
}

/// Fifteen lines with an edit typed at the start of the last one (undoable before any
/// conversion), the prompt answering agree.
void OpenWithAnEditBefore(CConvertDoc& doc, CConvertPane& p, bool agree)
{
    doc.Load(FifteenLines());
    doc.m_prompt.m_bAgree = agree;
    TypeAt(p, doc, {0, 14});
}

/// The same with a second edit typed at the start of line 13 and undone (Redo offers it),
/// then saved to path (not modified); line 6 replaced by line6 unless it is empty.
void OpenSavedWithAnUndoneEdit(CConvertDoc& doc, CConvertPane& p, bool agree, const char16_t* path,
                               const std::u16string& line6 = {})
{
    std::vector<std::u16string> lines = FifteenLines();
    if (!line6.empty())
        lines[6] = line6;
    doc.Load(lines);
    doc.m_prompt.m_bAgree = agree;
    TypeAt(p, doc, {0, 14});
    TypeAt(p, doc, {0, 13});
    p.pane.view.Deselect();
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    ASSERT_TRUE(SaveAsTheEditorDoes(doc, path));
}

// Selections far apart keep the old text of their lines alone, within the same undo limits
// as the whole range: listed lines reaching "host.maxUndoLines" or a listed length over
// "host.maxUndoSize" ask first; declining leaves text and history as they were, agreeing
// converts without undo. Within the limits the lines alone are kept and one Undo gives
// them back.
struct CFarApartLimitCase {
    const char* name;
    uint32_t maxLines, maxSize;
    bool agree;
    bool asked;
};

TEST(ConvertSelection, SelectionsFarApartKeepTheUndoLimits)
{
    const CFarApartLimitCase cases[] = {
        {"within_the_limits", 1000, 100000, false, false},
        {"three_lines_at_a_line_limit_of_three_declined", 3, 100000, false, true},
        {"three_lines_at_a_line_limit_of_three_agreed", 3, 100000, true, true},
        {"eighteen_units_over_a_size_limit_of_ten_declined", 1000, 10, false, true},
        {"eighteen_units_over_a_size_limit_of_ten_agreed", 1000, 10, true, true},
    };
    for (const CFarApartLimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_nMaxUndoLines = c.maxLines;
        g_HostSettings.m_nMaxUndoSize = c.maxSize;
        CConvertDoc doc;
        CConvertPane p(doc);
        OpenWithAnEditBefore(doc, p, c.agree);
        const std::vector<std::u16string> before = LinesOf(doc);
        const size_t records = doc.m_UndoList.Size();
        const int64_t kept = CRangeRewrite::OnlyLineCopies();
        p.Array() = {Sel(2, 12, 4, 12), Sel(2, 6, 4, 6), Sel(2, 0, 4, 0)};
        const int result = p.Convert(Upper);
        EXPECT_EQ(doc.m_prompt.m_nAsked, c.asked ? 1 : 0);
        std::vector<std::u16string> converted = before;
        for (const int y : {0, 6, 12})
            converted[size_t(y)] = u"liNE " + std::u16string(1, char16_t(u'a' + y));
        if (c.asked && !c.agree) {
            EXPECT_EQ(result, CancelledUndone);
            EXPECT_EQ(Text(LinesOf(doc)), Text(before));
            EXPECT_EQ(doc.m_UndoList.Size(), records);
            EXPECT_EQ(CRangeRewrite::OnlyLineCopies(), kept);
            p.pane.view.Deselect();
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(doc.Line(14), u"line o");
        } else if (c.asked) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Text(LinesOf(doc)), Text(converted));
            EXPECT_TRUE(doc.IsUndoEmpty());
            EXPECT_TRUE(doc.m_bModified);
            EXPECT_EQ(CRangeRewrite::OnlyLineCopies(), kept);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Text(LinesOf(doc)), Text(converted));
            EXPECT_EQ(CRangeRewrite::OnlyLineCopies(), kept + 1);
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(Text(LinesOf(doc)), Text(before));
        }
    }
}

// Many selections far apart leave their lines to the conversion's workers, which check each
// selection against its line as they convert it and learn the lengths. Whatever a check of
// the lines before the work decides otherwise starts the call again with the lines checked
// first, with nothing changed or asked before: a selection past the end of its line (then
// converted one by one), and lines over "host.maxUndoSize" (then asked about first; spans
// over it never make room for their old text before the lines are checked). The outcome is the one of the same call with the lines checked first
// (the same document and selections below the count the workers take: a twin), in
// everything the user sees: result, text, marks, view, hooks, questions, undo and its Undo.
struct CLearnedLinesCase {
    const char* name;
    bool pastTheEnd;    ///< the middle selection ends past its line's end
    uint32_t maxSize;   ///< "host.maxUndoSize"
    bool agree;         ///< the answer to a question
    bool again;         ///< the call starts again with the lines checked first
    bool begun = true;  ///< the first try made the workers' record
};

TEST(ConvertSelection, LinesTheWorkersCheckGiveWhatACheckFirstGives)
{
    const CLearnedLinesCase cases[] = {
        {"inside_their_lines", false, 100000, false, false},
        {"one_past_the_end_of_its_line", true, 100000, false, true},
        {"lines_over_the_size_limit_spans_within_it_declined", false, 12, false, true},
        {"lines_over_the_size_limit_spans_within_it_agreed", false, 12, true, true},
        {"past_the_end_and_over_the_size_limit", true, 12, true, true},
        // The spans alone over the limit: the lines are checked first before any room is
        // made for their old text.
        {"spans_over_the_size_limit_declined", false, 5, false, true, false},
        {"spans_past_the_end_over_the_size_limit_agreed", true, 8, true, true, false},
    };
    struct COutcome {
        int result = 0;
        std::string text, marks, view, calls, afterUndo;
        int asked = 0;
        int64_t groups = 0, redoGroups = 0;
        bool modified = false;
        int64_t again = 0, begun = 0;
        int loadReads = 0;
    };
    // learn 0: the twin; 1: the workers check the lines, the selections' records written
    // beside the check (which reads the memory load); 2: the same, the records after it.
    const auto run = [](const CLearnedLinesCase& c, int learn) {
        std::optional<CWorkersKeepSeams> seams;
        if (learn)
            seams.emplace();
        if (learn == 2)
            CDocCore::SetSelRecordsLaterLeastForTest(0);
        CPaneSettingsGuard settings;
        g_HostSettings.m_nMaxUndoSize = c.maxSize;
        CConvertDoc doc;
        CConvertPane p(doc);
        const CTempTestFile saved{std::string()};
        OpenSavedWithAnUndoneEdit(doc, p, c.agree, saved.Path());
        // Six units a line: three lines hold 18, their spans 6 (or 10 with a span past
        // the end of its line).
        p.Array() = {Sel(2, 12, 4, 12), Sel(2, 6, c.pastTheEnd ? 9 : 4, 6), Sel(2, 0, 4, 0)};
        const int64_t again = ov::conv1::ConvertTriesAgain();
        const int64_t begun = CRangeRewrite::WorkersKeepBegun();
        doc.m_pfnMemoryLoad = CountedMemoryLoad;
        g_nMemoryLoadValue = 10;
        g_nMemoryLoadReads = 0;
        COutcome out;
        out.result = p.Convert(Upper);
        doc.m_pfnMemoryLoad = nullptr;
        out.loadReads = g_nMemoryLoadReads;
        out.again = ov::conv1::ConvertTriesAgain() - again;
        out.begun = CRangeRewrite::WorkersKeepBegun() - begun;
        out.text = Text(LinesOf(doc));
        out.marks = MarksOf(doc);
        out.view = StateOf(p.pane.data()).Visible();
        for (const std::string& call : p.hooks.m_calls)
            out.calls += call + "; ";
        out.asked = doc.m_prompt.m_nAsked;
        out.groups = doc.GetUndoGroupCount(false, -1);
        out.redoGroups = doc.GetUndoGroupCount(true, -1);
        out.modified = doc.m_bModified != 0;
        p.pane.view.Deselect();
        if (p.pane.view.UndoRedo(false) == 1)
            out.afterUndo = Text(LinesOf(doc)) + " " + MarksOf(doc);
        return out;
    };
    for (const CLearnedLinesCase& c : cases)
    for (const int learn : {1, 2}) {
        SCOPED_TRACE(std::string(c.name) + (learn == 2 ? " (records after the check)" : ""));
        const COutcome twin = run(c, 0);
        const COutcome learned = run(c, learn);
        // The memory load is read at most once for the call (a twin's question on the size
        // before it needs none); once where the workers may check the lines, over both tries.
        EXPECT_LE(twin.loadReads, 1);
        EXPECT_EQ(learned.loadReads, 1);
        EXPECT_EQ(twin.again, 0);
        EXPECT_EQ(learned.again, c.again ? 1 : 0);
        // The workers' record was begun once, by the first try, unless the spans alone are
        // over the limit (a twin's selections are too few for it).
        EXPECT_EQ(twin.begun, 0);
        EXPECT_EQ(learned.begun, c.begun ? 1 : 0);
        EXPECT_EQ(learned.result, twin.result);
        EXPECT_EQ(learned.text, twin.text);
        EXPECT_EQ(learned.marks, twin.marks);
        EXPECT_EQ(learned.view, twin.view);
        EXPECT_EQ(learned.calls, twin.calls);
        EXPECT_EQ(learned.asked, twin.asked);
        EXPECT_EQ(learned.groups, twin.groups);
        EXPECT_EQ(learned.redoGroups, twin.redoGroups);
        EXPECT_EQ(learned.modified, twin.modified);
        EXPECT_EQ(learned.afterUndo, twin.afterUndo);
    }
}

// Convert, Undo, Convert again over many selections far apart: the step the second
// conversion drops from the history (the first one's, waiting for a Redo) leaves its record's
// pages, and the second conversion's record takes them instead of fresh ones (their first
// writes then fault no page in). The text after each step and after the last Undo is the
// text a conversion and its Undo give.
TEST(ConvertSelection, ARecordOfManySelectionsTakesThePagesOfTheRecordTheHistoryDropped)
{
    const CWorkersKeepSeams seams;
    CPaneSettingsGuard settings;
    CConvertDoc doc;
    // 12,000 selections of 40 units on every fifth line: a record of more than 1 MiB.
    constexpr int64_t Selections = 12000, Every = 5;
    std::vector<std::u16string> lines;
    for (int64_t y = 0; y < Selections * Every; ++y)
        lines.push_back(u"line " + std::u16string(40, char16_t(u'a' + y % 26)));
    doc.Load(lines);
    CConvertPane p(doc);
    const auto select = [&] {
        std::vector<CSel>& sels = p.Array();
        sels.clear();
        for (int64_t k = Selections - 1; k >= 0; --k)
            sels.push_back(Sel(5, k * Every, 45, k * Every));
    };
    const std::u16string before = doc.Line(Every);
    ov::detail::DropPrivateHeapSpare();
    const int64_t records = CRangeRewrite::WorkersKeptRecords();
    select();
    ASSERT_EQ(p.Convert(Upper), 0);
    EXPECT_EQ(doc.Line(Every), u"line " + std::u16string(40, u'F'));
    p.pane.view.Deselect();
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(doc.Line(Every), before);
    const int64_t reuses = ov::detail::PrivateHeapSpareReuses();
    select();
    ASSERT_EQ(p.Convert(Upper), 0);
    EXPECT_EQ(ov::detail::PrivateHeapSpareReuses() - reuses, 1) << "the second record took the pages";
    EXPECT_EQ(CRangeRewrite::WorkersKeptRecords() - records, 2) << "both were the workers' records";
    EXPECT_EQ(doc.Line(Every), u"line " + std::u16string(40, u'F'));
    EXPECT_TRUE(doc.IsRedoEmpty());
    p.pane.view.Deselect();
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(doc.Line(Every), before);
    EXPECT_EQ(doc.Line(Every + 1), u"line " + std::u16string(40, u'g'));
    ov::detail::DropPrivateHeapSpare();
}

/// A progress window that counts its windows and, from the second on, lets large
/// allocations succeed again (a second try's window opens before its record is made).
class CFirstTryWindow : public CCancellingWindow {
public:
    void Begin(CDocProgress* progress, const char16_t* text, bool hideDiscard, bool hideCancel, bool forced) override
    {
        CCancellingWindow::Begin(progress, text, hideDiscard, hideCancel, forced);
        if (m_nBegun >= 2)
            g_nFailAllocFrom = 0;
    }
};
bool g_bFailLargeOnce = false;

/// A worker held at its item until the progress window answered Cancel, which the window
/// answers only once another worker refused the road: a Cancel noticed after the refusal and
/// before the last worker stopped. A worker on the test's own thread (where the pool ran it
/// itself) is not held: no report could come.
struct CHeldWorker {
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false, held = false, released = false;
    /// Where the window's Cancel comes: 1 the report that lets the held worker go, 2 any
    /// check of the window after it (the report lets the worker go on).
    int cancelAt = 1;
    CListedLinesKeep* keep = nullptr;
    std::thread::id testThread;
};
CHeldWorker g_held;

void HoldUntilTheWindowCancels(CThreadConvert1Data& data)
{
    std::unique_lock<std::mutex> lock(g_held.mutex);
    g_held.keep = data.m_pKeep;
    g_held.held = true;
    g_held.changed.notify_all();
    if (std::this_thread::get_id() != g_held.testThread)
        g_held.changed.wait(lock, [] { return g_held.released; });
}

/// CFirstTryWindow whose report, while g_held is armed, answers "go on" until the held worker
/// is at its item and another worker marked its refusal in the record, then lets the held
/// worker go on and answers Cancel (or, with cancelAt 2, go on, and each check after it
/// answers Cancel). It never waits: the held worker keeps the run open, so its reports keep
/// coming.
class CCancelAfterRefusalWindow : public CFirstTryWindow {
public:
    bool SetPos(CDocProgress* progress, int64_t pos, uint32_t part, bool usePart) override
    {
        const std::lock_guard<std::mutex> lock(g_held.mutex);
        if (!g_held.armed)
            return CFirstTryWindow::SetPos(progress, pos, part, usePart);
        if (g_held.released)
            return g_held.cancelAt != 1;
        if (!g_held.held || !std::atomic_ref<bool>(g_held.keep->unfit).load(std::memory_order_relaxed))
            return true;
        g_held.released = true;
        g_held.changed.notify_all();
        if (g_held.cancelAt != 1)
            return true;
        ++m_nCancels;
        return false;
    }
    bool CheckCancel(CDocProgress* progress) override
    {
        const std::lock_guard<std::mutex> lock(g_held.mutex);
        if (!g_held.armed || g_held.cancelAt != 2 || !g_held.released)
            return CFirstTryWindow::CheckCancel(progress);
        m_nCancels = 1;
        return false;
    }
    int m_nCancels = 0;
};

/// The driver's faults, and in the first run alone large allocations failing from its start.
void InjectFaultFailingLargeOnce(CThreadConvert1Data& data)
{
    InjectFault(data);
    if (g_held.armed)
        data.m_pfnAtStopItem = &HoldUntilTheWindowCancels;
    if (std::exchange(g_bFailLargeOnce, false))
        g_nFailAllocFrom = 150000;
}

// On the road where the conversion's workers check each selection against its line, a
// cancel or a failure ends the call: the work is taken back, the user is told once, nothing
// is asked and nothing runs again, even when the lines are over "host.maxUndoSize" (a
// question a check of the lines first would ask before the work) or a selection ends past
// its line, and also when the progress window's Cancel comes after one worker refused the
// road and before the last worker stopped (the run then answers the refusal). A line longer
// than the room the way back made at the start is refused before it changes (the call then checks the lines first), so the way back never needs memory:
// with large allocations failing through the first try the text still comes back. After
// every row the document is as before: text, marks (also the marks of lines changed before
// the save), view, no modified flag (it was saved), the undo and the redo lists as before,
// Undo and Redo giving the edits before.
struct CWorkersRoadFaultCase {
    const char* name;
    bool pastTheEnd;     ///< the middle selection (item 1, line 6) ends past its line's end
    uint32_t maxSize;    ///< "host.maxUndoSize" (lines of six units: three over 12)
    int64_t stopItem;    ///< the run stops as a cancel does at this item (-1 none)
    int64_t faultLine;   ///< the store of this line fails (-1 none)
    bool longLine;       ///< line 6 is 100,000 units long, longer than the way back's room
    int32_t told;
    bool again;          ///< the workers refused the road and the call checked the lines first
    /// Two workers: the one at stopItem is held there until the progress window lets it go,
    /// which it does once the other has refused the road, answering Cancel at that report (1)
    /// or at any check of the window after it (2), the one before a second try among them.
    int cancelAfterRefusal = 0;
};

TEST(ConvertSelection, CancelsAndFailuresOnTheWorkersRoadAreToldOnceWithNothingChanged)
{
    const CWorkersRoadFaultCase cases[] = {
        {"cancelled_at_the_last_item_lines_over_the_size_limit", false, 12, 2, -1, false, CancelledUndone, false},
        {"cancelled_at_the_past_the_end_item_lines_over_the_size_limit", true, 12, 1, -1, false, CancelledUndone,
         false},
        {"cancelled_at_the_first_item_past_the_end", true, 100000, 0, -1, false, CancelledUndone, false},
        {"a_store_failure_lines_over_the_size_limit", false, 12, -1, 0, false, Failed, false},
        {"a_line_longer_than_the_room_then_a_store_failure", false, 1000000, -1, 12, true, Failed, true},
        {"the_window_cancels_after_a_refusal_before_the_last_worker_ends", true, 100000, 0, -1, false,
         CancelledUndone, false, 1},
        {"the_window_cancels_when_asked_after_the_refusal_before_a_second_try", true, 100000, 0, -1, false,
         CancelledUndone, false, 2},
    };
    const CWorkersKeepSeams seams;
    for (const CWorkersRoadFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_nMaxUndoSize = c.maxSize;
        CConvertDoc doc;
        CConvertPane p(doc);
        const CTempTestFile saved{std::string()};
        OpenSavedWithAnUndoneEdit(doc, p, true, saved.Path(),
                                  c.longLine ? u"line g" + std::u16string(99994, u'x') : std::u16string());
        ASSERT_FALSE(doc.m_bModified);
        ASSERT_FALSE(doc.IsRedoEmpty());
        const std::string text = Text(LinesOf(doc)), marks = MarksOf(doc), letters = MarkLetters(doc);
        const int64_t groups = doc.GetUndoGroupCount(false, -1), redoGroups = doc.GetUndoGroupCount(true, -1);
        p.Array() = {Sel(2, 12, 4, 12), Sel(2, 6, c.pastTheEnd ? 9 : 4, 6), Sel(2, 0, 4, 0)};
        const std::string view = StateOf(p.pane.data()).Visible();
        CCancelAfterRefusalWindow window;
        CProgressDlg::s_pWindow = &window;
        g_nFaultLine = c.faultLine;
        g_nStopItem = c.stopItem;
        g_bFailLargeOnce = c.longLine;
        {
            const std::lock_guard<std::mutex> lock(g_held.mutex);
            g_held.armed = c.cancelAfterRefusal != 0;
            g_held.cancelAt = c.cancelAfterRefusal;
            g_held.held = g_held.released = false;
            g_held.keep = nullptr;
            g_held.testThread = std::this_thread::get_id();
        }
        // Item 0 (line 0) in the first worker's block, item 1 (line 6) in the second's.
        doc.m_nConvertSlotsForTest = c.cancelAfterRefusal != 0 ? 2 : 0;
        doc.m_pConvertSeamForTest = &InjectFaultFailingLargeOnce;
        const int64_t again = ov::conv1::ConvertTriesAgain();
        const int64_t begun = CRangeRewrite::WorkersKeepBegun();
        const int result = p.Convert(Upper);
        CProgressDlg::s_pWindow = nullptr;
        doc.m_pConvertSeamForTest = nullptr;
        doc.m_nConvertSlotsForTest = 0;
        g_nFaultLine = g_nStopItem = -1;
        g_nFailAllocFrom = 0;
        g_held.armed = false;
        if (c.cancelAfterRefusal != 0) {
            ASSERT_TRUE(g_held.released) << "the worker was held and the window answered Cancel after the refusal";
            EXPECT_EQ(window.m_nCancels, 1);
        }
        EXPECT_EQ(result, c.told);
        EXPECT_EQ(p.hooks.CallsOf("ReportError"),
                  std::vector<std::string>{"ReportError " + std::to_string(uint32_t(c.told))});
        EXPECT_EQ(doc.m_prompt.m_nAsked, 0) << "nothing asked";
        EXPECT_EQ(ov::conv1::ConvertTriesAgain() - again, c.again ? 1 : 0);
        EXPECT_EQ(window.m_nBegun, c.again ? 2 : 1);
        EXPECT_EQ(CRangeRewrite::WorkersKeepBegun() - begun, c.again ? 2 : 1) << "the workers' road was taken";
        EXPECT_EQ(Text(LinesOf(doc)), text);
        EXPECT_EQ(MarksOf(doc), marks);
        // After a take-back (the first try's too, where the workers refused) each line
        // shows the mark it showed: none, or changed before the save.
        EXPECT_EQ(MarkLetters(doc), letters);
        EXPECT_EQ(StateOf(p.pane.data()).Visible(), view);
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_EQ(doc.GetUndoGroupCount(false, -1), groups);
        EXPECT_EQ(doc.GetUndoGroupCount(true, -1), redoGroups);
        // Undo gives the edit before back, Redo the edit undone before.
        p.pane.view.Deselect();
        EXPECT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(doc.Line(14), u"line o");
        EXPECT_EQ(p.pane.view.UndoRedo(true), 1);
        EXPECT_EQ(doc.Line(14), u"zline o");
        EXPECT_EQ(p.pane.view.UndoRedo(true), 1);
        EXPECT_EQ(doc.Line(13), u"zline n");
    }
}

// The change marks after one Undo are the marks before the conversion, wherever the document
// keeps its lines (in memory, in a temporary line file, read in place): the lines that showed
// one before show it again and the lines the conversion rewrote lose theirs, whether it kept
// the converted lines alone (selections far apart) or the whole range (selections close
// together). With a save between the conversion and its Undo, the lines it rewrote differ
// from the file saved and show an unsaved mark; the other lines changed before show that.
struct CMarkCase {
    const char* name;
    std::vector<int64_t> lines;  ///< a selection of columns 2-4 on each, bottom-most first
    bool alone;
    bool save;  ///< the document is saved between the conversion and the Undo
};

TEST(ConvertSelection, ChangeMarksAfterUndoAreTheMarksBefore)
{
    const CMarkCase cases[] = {
        {"far_apart_the_lines_alone", {19, 10, 0}, true, false},
        {"close_together_the_whole_range", {4, 2, 0}, false, false},
        {"far_apart_saved_before_the_undo", {19, 10, 0}, true, true},
        {"close_together_saved_before_the_undo", {4, 2, 0}, false, true},
    };
    for (const CTextStorage& storage : TextStorages) {
        for (const CMarkCase& c : cases) {
            SCOPED_TRACE(std::string(storage.name) + " " + c.name);
            CConvertDoc doc;
            std::string bytes;
            for (int i = 0; i < 20; ++i)
                bytes += std::string("line ") + char('a' + i) + (i < 19 ? "\n" : "");
            const CTempTestFile file(bytes);
            ASSERT_GE(OpenInStorage(doc, file.Path(), 65001, storage), 0);
            ASSERT_TRUE(IsInStorage(doc, storage));
            doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
            CConvertPane p(doc);
            // Lines 2, 10 and 11 changed before: some converted later, some left alone.
            for (const int64_t y : {2, 10, 11}) {
                p.pane.view.ClickAt({0, y}, false, false);
                p.pane.view.Type(u'z');
                doc.FinishTypedText(true);
            }
            const std::string before = MarkLetters(doc);
            ASSERT_EQ(before, "..C.......CC........") << "a changed line shows a mark";
            std::vector<CSel>& sels = p.Array();
            sels.clear();
            for (const int64_t y : c.lines)
                sels.push_back(Sel(2, y, 4, y));
            const int64_t alone = CRangeRewrite::OnlyLineCopies();
            ASSERT_EQ(p.Convert(Upper), 0);
            EXPECT_EQ(CRangeRewrite::OnlyLineCopies() - alone, c.alone ? 1 : 0);
            for (const int64_t y : c.lines)
                EXPECT_EQ(MarkLetters(doc)[size_t(y)], 'C') << "line " << y << " marked";
            CTempTestFile saved{std::string()};
            if (c.save) {
                // Every mark becomes a mark of a line changed before the save.
                ASSERT_TRUE(SaveAsTheEditorDoes(doc, saved.Path()));
                EXPECT_EQ(MarkLetters(doc).find('C'), std::string::npos) << MarkLetters(doc);
            }
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            std::string expected;
            for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
                const bool rewritten = c.alone ? std::count(c.lines.begin(), c.lines.end(), y) > 0
                                               : y >= c.lines.back() && y <= c.lines.front();
                const bool changedBefore = y == 2 || y == 10 || y == 11;
                expected += c.save && rewritten ? 'C' : !changedBefore ? '.' : c.save ? 'b' : 'C';
            }
            std::string got = MarkLetters(doc);
            if (c.save) {
                // Lines edited before the save may show an unsaved mark again after the Undo
                // (a mark put back outside the conversion's own records): counted as changed
                // before.
                for (const size_t y : {2, 10, 11})
                    if (got[y] == 'C' && expected[y] == 'b')
                        got[y] = 'b';
            }
            EXPECT_EQ(got, expected);
            if (!c.save) {
                EXPECT_EQ(MarkLetters(doc), before) << "the marks before the conversion";
            }
        }
    }
}

// A save before a conversion of lines 10-20 (or of lines 5, 15 and 25 far apart) or
// between it and its Undo: after the Undo and after the Redo every line outside the
// converted ones keeps the mark it had (the lines edited before, 1 and 22, included), and
// every line whose text differs from the saved file shows an unsaved mark.
struct CSaveMarkCase {
    const char* name;
    int id;         ///< Indent or Upper
    bool farApart;  ///< one-line selections on lines 25, 15 and 5 (else lines 10-20 whole)
    bool saveBetween;  ///< saved between the step and its Undo (else before the step)
};

TEST(ConvertSelection, MarksOutsideTheConvertedLinesSurviveASaveAndUndoRedo)
{
    const CSaveMarkCase cases[] = {
        {"indent_saved_before", Indent, false, false},     {"indent_saved_between", Indent, false, true},
        {"upper_saved_before", Upper, false, false},       {"upper_saved_between", Upper, false, true},
        {"far_upper_saved_before", Upper, true, false},    {"far_upper_saved_between", Upper, true, true},
        {"far_indent_saved_before", Indent, true, false},  {"far_indent_saved_between", Indent, true, true},
    };
    for (const CTextStorage& storage : {TextStorages[0], TextStorages[2]}) {
        for (const CSaveMarkCase& c : cases) {
            SCOPED_TRACE(std::string(storage.name) + " " + c.name);
            std::string bytes;
            for (int i = 0; i < 30; ++i)
                bytes += "line " + std::to_string(100 + i) + (i < 29 ? "\n" : "");
            const CTempTestFile file(bytes);
            CConvertDoc doc;
            ASSERT_TRUE(OpenWhole(doc, file, storage));
            CConvertPane p(doc);
            TypeAt(p, doc, {0, 1});
            TypeAt(p, doc, {0, 22});
            CTempTestFile saved{std::string()};
            std::vector<std::u16string> savedText;
            bool adoptedBySave = false;
            const auto save = [&] {
                savedText = LinesOf(doc);
                if (doc.SaveFile(saved.Path(), 65001, false, 0, false) < 0)
                    return false;
                // The core's save; then what the editor's Save As does after it.
                adoptedBySave = doc.m_bModified == 0;
                doc.TakeSavedFileAsItsState();
                return true;
            };
            if (!c.saveBetween) {
                ASSERT_TRUE(save());
            }
            const std::vector<std::u16string> before = LinesOf(doc);
            std::string outside = MarkLetters(doc);
            std::vector<bool> converted(30, false);
            if (c.farApart) {
                p.Array() = {Sel(2, 25, 4, 25), Sel(2, 15, 4, 15), Sel(2, 5, 4, 5)};
                for (const int y : {5, 15, 25})
                    converted[size_t(y)] = true;
            } else {
                p.Select({0, 10}, {3, 20});
                for (int y = 10; y <= 20; ++y)
                    converted[size_t(y)] = true;
            }
            ASSERT_EQ(p.Convert(c.id), 0);
            const std::vector<std::u16string> after = LinesOf(doc);
            ASSERT_NE(after, before);
            if (c.saveBetween) {
                ASSERT_TRUE(save());
                // A document in memory takes the saved file as its own: its unsaved marks become
                // marks of lines changed before. One read in place writes a copy and stays as
                // it was, modified, its marks unsaved, until the editor takes the file written
                // as what it was saved as: then it stands as the one in memory.
                const bool adopted = !storage.inPlace;
                EXPECT_EQ(adoptedBySave, adopted);
                EXPECT_FALSE(doc.m_bModified);
                std::replace(outside.begin(), outside.end(), 'C', 'b');
            }
            const auto check = [&](const char* when) {
                SCOPED_TRACE(when);
                const std::string now = MarkLetters(doc);
                const std::vector<std::u16string> text = LinesOf(doc);
                ASSERT_EQ(now.size(), outside.size());
                for (size_t y = 0; y < now.size(); ++y) {
                    if (!converted[y]) {
                        EXPECT_EQ(now[y], outside[y]) << "line " << y << " is not converted: " << now;
                    }
                    if (text[y] != savedText[y]) {
                        EXPECT_EQ(now[y], 'C') << "line " << y << " differs from the file: " << now;
                    }
                }
            };
            check("after the step");
            p.pane.view.Deselect();
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(Text(LinesOf(doc)), Text(before));
            check("after Undo");
            ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
            EXPECT_EQ(Text(LinesOf(doc)), Text(after));
            check("after Redo");
        }
    }
}

// Selections listed top-most first (not the order the view keeps) are converted with the
// old text of every line they touch: one Undo gives all of them back.
TEST(ConvertSelection, SelectionsInAnyOrderAreAllUndoneByOneUndo)
{
    CConvertDoc doc;
    doc.Load(FifteenLines());
    CConvertPane p(doc);
    const std::vector<std::u16string> before = LinesOf(doc);
    p.Array() = {Sel(2, 0, 4, 0), Sel(2, 6, 3, 7), Sel(2, 12, 4, 12)};
    ASSERT_EQ(p.Convert(Upper), 0);
    std::vector<std::u16string> converted = before;
    converted[0] = u"liNE a";
    converted[6] = u"liNE G";
    converted[7] = u"LINe h";
    converted[12] = u"liNE m";
    EXPECT_EQ(Text(LinesOf(doc)), Text(converted));
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(Text(LinesOf(doc)), Text(before));
}

// Thousands of selections far apart: their lines are measured, copied and compared on the
// pool (the lines of a file on this thread); lines the conversion leaves as they were get
// no record, and one Undo gives every line back with its change mark, one Redo converts
// them again, in every storage.
TEST(ConvertSelection, ThousandsOfSelectionsFarApartAreUndoneInOneStep)
{
    constexpr int64_t Lines = 25000, Every = 5;
    for (const CTextStorage& storage : TextStorages) {
        SCOPED_TRACE(storage.name);
        std::string bytes;
        for (int64_t y = 0; y < Lines; ++y)
            bytes += (y % 50 == 0 ? "LINE " : "line ") + std::to_string(y) + (y + 1 < Lines ? "\n" : "");
        const CTempTestFile file(bytes);
        CConvertDoc doc;
        ASSERT_TRUE(OpenWhole(doc, file, storage));
        CConvertPane p(doc);
        // A selected line changed before keeps its mark through Undo.
        TypeAt(p, doc, {6, 105});
        const std::vector<std::u16string> before = LinesOf(doc);
        const auto marks = [&] { return MarksOf(doc); };
        const std::string marksBefore = marks();
        std::vector<CSel>& sels = p.Array();
        sels.clear();
        std::vector<std::u16string> converted = before;
        for (int64_t y = Lines - 1; y >= 0; --y) {
            if (y % Every != 0)
                continue;
            sels.push_back(Sel(0, y, 4, y));
            for (size_t x = 0; x < 4; ++x)
                converted[size_t(y)][x] = char16_t(std::toupper(int(converted[size_t(y)][x])));
        }
        const int64_t alone = CRangeRewrite::OnlyLineCopies();
        const int64_t listed = CRangeRewrite::ListedLinesRecords();
        const size_t records = doc.m_UndoList.Size();
        ASSERT_EQ(p.Convert(Upper), 0);
        EXPECT_EQ(CRangeRewrite::OnlyLineCopies() - alone, 1);
        EXPECT_EQ(LinesOf(doc), converted);
        // One listed-lines record (full line records: the compact ones of a large file keep
        // no marks), standing for one replacement a changed line (lines 0, 50, 100, ... were
        // upper case already).
        EXPECT_EQ(CRangeRewrite::ListedLinesRecords() - listed, doc.IsSmall() ? 0 : 1);
        size_t replaced = 0;
        for (size_t i = records; i < doc.m_UndoList.Size(); ++i)
            replaced += IsListedLinesRecord(doc.m_UndoList[i])
                            ? ListedLinesChangedTexts(doc.m_UndoList[i], size_t(Lines)).size()
                            : doc.m_UndoList[i].Op() == HistoryOp::ReplaceText ? 1 : 0;
        EXPECT_EQ(replaced, size_t(Lines / Every - Lines / 50));
        p.pane.view.Deselect();
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(LinesOf(doc), before);
        if (!doc.IsSmall()) {
            EXPECT_EQ(marks(), marksBefore);
        }
        ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
        EXPECT_EQ(LinesOf(doc), converted);
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(LinesOf(doc), before);
    }
}

// The driver's check of many selections (looked at on the pool) refuses what the check of
// a few refuses, wherever in the array the fault lies, in every storage.
struct CSelCheckCase {
    const char* name;
    int64_t at;       ///< the selection made faulty (-1 none)
    int fault;        ///< 1 past its line's end, 2 over two lines, 3 out of order
    bool accepted;
};

TEST(ConvertSelection, ManySelectionsAreCheckedAsAFewAre)
{
    constexpr int64_t Lines = 10000;
    const CSelCheckCase cases[] = {
        {"all_fit", -1, 0, true},
        {"the_first_past_its_line_end", 0, 1, false},
        {"one_in_the_middle_over_two_lines", 5000, 2, false},
        {"the_last_out_of_order", Lines - 1, 3, false},
    };
    for (const CTextStorage& storage : TextStorages) {
        std::string bytes;
        for (int64_t y = 0; y < Lines; ++y)
            bytes += "line " + std::to_string(y) + (y + 1 < Lines ? "\n" : "");
        const CTempTestFile file(bytes);
        CConvertDoc doc;
        ASSERT_GE(OpenInStorage(doc, file.Path(), 65001, storage), 0);
        for (const CSelCheckCase& c : cases) {
            SCOPED_TRACE(std::string(storage.name) + " " + c.name);
            std::vector<CSel> sels;
            for (int64_t y = Lines - 1; y >= 0; --y)
                sels.push_back(Sel(1, y, 4, y));
            if (c.at >= 0) {
                CSel& sel = sels[size_t(c.at)];
                if (c.fault == 1)
                    sel.m_nEndPos = doc.GetLineLength(sel.m_nStartLine, true) + 1;
                else if (c.fault == 2)
                    sel.m_nEndLine = sel.m_nStartLine + 1;
                else
                    sel.m_nStartLine = sel.m_nEndLine = sels[size_t(c.at) - 1].m_nStartLine;
            }
            EXPECT_EQ(ov::conv1::CheckSelections(doc, sels, 0, Lines - 1), c.accepted);
        }
    }
}

// What the check of many selections notes of their lines (the tables the listed-lines record
// is made from, written unset on the pool, and the spans' offsets summed block by block) is
// what each line and selection hold, entry for entry, over seeded selections of every shape,
// on a team of two threads, of many and of the machine's, with the lines read or left to the
// workers; the caller's work of each block (the undo records) is handed every selection once
// on the pool, and on a team that finds no memory (the check then runs on this thread) as
// well; a check that refuses, or a line whose text is not in memory, notes nothing.
TEST(ConvertSelection, TheCheckOfManySelectionsNotesTheirLinesAsTheyAre)
{
    constexpr int64_t Lines = 9000;
    std::mt19937_64 rng(0x5e1ec7);
    std::string bytes;
    for (int64_t y = 0; y < Lines; ++y)
        bytes += "line " + std::string(size_t(rng() % 40), char('a' + y % 26)) + (y + 1 < Lines ? "\n" : "");
    const CTempTestFile file(bytes);
    // Every round on the pool (a few thousand selections would be checked on this thread).
    ov::conv1::SetCheckSelectionsPoolLeastForTest(1);
    struct CLeastBack {
        ~CLeastBack() { ov::conv1::SetCheckSelectionsPoolLeastForTest(0); }
    } leastBack;
    const bool pool = ParallelSortDetail::TeamThreads() >= 2;
    for (const CTextStorage& storage : TextStorages) {
        CConvertDoc doc;
        ASSERT_GE(OpenInStorage(doc, file.Path(), 65001, storage), 0);
        const bool inMemory = storage.readMode == 2 && pool;
        for (int round = 0; round < 24; ++round) {
            SCOPED_TRACE(std::string(storage.name) + " round " + std::to_string(round));
            // Every line or lines far apart, bottom-first, spans anywhere in their lines (empty
            // ones among them); now and then one selection made faulty.
            std::vector<CSel> sels;
            const int64_t step = 1 + int64_t(rng() % 3);
            for (int64_t y = Lines - 1 - int64_t(rng() % 3); y >= 0; y -= step) {
                const int32_t len = doc.GetLineLength(y, true);
                const int32_t from = int32_t(rng() % uint64_t(len + 1));
                const int32_t to = from + int32_t(rng() % uint64_t(len - from + 1));
                sels.push_back(Sel(from, y, to, y));
            }
            const int fault = round % 4 == 3 ? 1 + int(rng() % 3) : 0;
            if (fault) {
                CSel& sel = sels[1 + size_t(rng() % (sels.size() - 1))];
                if (fault == 1)
                    sel.m_nEndPos = doc.GetLineLength(sel.m_nStartLine, true) + 1;
                else if (fault == 2)
                    sel.m_nStartPos = sel.m_nEndPos + 1;
                else
                    sel.m_nStartLine = sel.m_nEndLine = (&sel)[-1].m_nStartLine;
            }
            ov::conv1::CCheckedSelLines checked;
            // Lines left to the workers now and then (where the pool takes the check).
            const bool later = round % 5 == 4;
            checked.lengthsLater = later;
            // One work beside the check or two (each once, on the pool in items of their own).
            std::atomic<int> besides{0}, besidesToo{0};
            const bool two = round % 2 == 1;
            const std::function<void()> beside = [&] { ++besides; };
            const std::function<void()> besideToo =
                two ? std::function<void()>([&] { ++besidesToo; }) : std::function<void()>();
            // The work of each block: every selection counted where a block handed it.
            std::vector<std::atomic<int>> handed(sels.size());
            const std::function<void(size_t, size_t)> eachBlock = [&](size_t from, size_t to) {
                for (size_t k = from; k < to; ++k)
                    handed[k].fetch_add(1, std::memory_order_relaxed);
            };
            // Teams of two threads, of sixteen and of the machine's; now and then a team that
            // finds no memory for its record.
            const int team = round % 3 == 0 ? 2 : round % 3 == 1 ? 16 : 0;
            const bool noTeam = round % 7 == 6;
            const int teamBefore = ParallelSortDetail::SetTeamThreadsForTest(team);
            const bool refusedBefore = ParallelSortDetail::SetRefuseAllocationsForTest(noTeam);
            const bool onPool = ParallelSortDetail::TeamThreads() >= 2;
            const bool accepted =
                ov::conv1::CheckSelections(doc, sels, 0, Lines - 1, &checked, beside, besideToo, eachBlock);
            ParallelSortDetail::SetRefuseAllocationsForTest(refusedBefore);
            ParallelSortDetail::SetTeamThreadsForTest(teamBefore);
            EXPECT_EQ(accepted, fault == 0);
            EXPECT_EQ(besides.load(), 1);
            EXPECT_EQ(besidesToo.load(), two ? 1 : 0);
            for (size_t k = 0; k < handed.size(); ++k)
                ASSERT_EQ(handed[k].load(), onPool ? 1 : 0) << "selection " << k << " handed to the block's work";
            const bool unread = later && onPool;
            EXPECT_EQ(checked.found, accepted && (inMemory || unread));
            if (!checked.found)
                continue;
            const size_t n = sels.size();
            ASSERT_EQ(checked.lines.size(), n);
            ASSERT_EQ(checked.offsets.size(), n + 1);
            EXPECT_EQ(checked.lengths.size(), unread ? 0u : n) << "lines left unread have no lengths";
            int64_t lengthUnits = 0, spanUnits = 0;
            int32_t longest = 0;
            EXPECT_EQ(checked.offsets[0], 0);
            for (size_t e = 0; e < n; ++e) {
                const CSel& sel = sels[n - 1 - e];
                const int32_t len = doc.GetLineLength(sel.m_nStartLine, true);
                ASSERT_EQ(checked.lines[e], sel.m_nStartLine) << e;
                if (!unread) {
                    ASSERT_EQ(checked.lengths[e], len) << e;
                }
                ASSERT_EQ(checked.starts[e], sel.m_nStartPos) << e;
                ASSERT_EQ(checked.spans[e], sel.m_nEndPos - sel.m_nStartPos) << e;
                spanUnits += sel.m_nEndPos - sel.m_nStartPos;
                ASSERT_EQ(checked.offsets[e + 1], spanUnits) << e;
                lengthUnits += unread ? 0 : len;
                longest = std::max(longest, unread ? 0 : len);
            }
            EXPECT_EQ(checked.lengthUnits, lengthUnits);
            EXPECT_EQ(checked.spanUnits, spanUnits);
            EXPECT_EQ(checked.longest, longest);
        }
    }
}

// Converting without old text (the user agreed to go on without undo) and stopped part-way:
// the selections converted so far stay, their lines marked changed, and the user is told
// that they cannot be undone.
TEST(ConvertSelection, AStopWithoutUndoSaysTheConvertedLinesStay)
{
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "failed");
        CConvertDoc doc;
        doc.Load(FifteenLines());
        CConvertPane p(doc);
        CCancellingWindow window;
        window.m_nCancelAt = cancel ? 3 : 0;
        CProgressDlg::s_pWindow = &window;
        g_nFaultLine = cancel ? -1 : 7;
        doc.m_pConvertSeamForTest = &InjectFault;
        p.pane.view.m_tuning.m_pfnClock = &SteppingClock;
        p.Array() = FiveSelections();
        doc.GetEditState().m_bHistoryOff = true;
        const int result = p.Convert(Upper);
        doc.GetEditState().m_bHistoryOff = false;
        CProgressDlg::s_pWindow = nullptr;
        doc.m_pConvertSeamForTest = nullptr;
        g_nFaultLine = -1;
        EXPECT_EQ(result, StatusConvertStoppedKept);
        EXPECT_EQ(p.hooks.CallsOf("ReportError"),
                  std::vector<std::string>{"ReportError " + std::to_string(uint32_t(StatusConvertStoppedKept))});
        // The bottom-most selection went first: its lines are converted, stay so and are
        // marked changed; the top-most one was not reached.
        EXPECT_EQ(doc.Line(12), u"liNE M");
        EXPECT_EQ(doc.Line(13), u"LINE N");
        EXPECT_EQ(doc.Line(0), u"line a");
        EXPECT_TRUE(doc.m_bModified);
        EXPECT_NE(doc.RecordAt(13)->m_wFlags & LineFlag::Changed, 0);
    }
}

/// A progress window that cancels at its first report, and tells a worker held for it.
class CCancelOnceReached : public CCancellingWindow {
public:
    bool SetPos(CDocProgress*, int64_t, uint32_t, bool) override
    {
        m_bCancelled.store(true);
        m_bCancelled.notify_all();
        return false;
    }
    std::atomic<bool> m_bCancelled{false};
};
CCancelOnceReached* g_pCancelWindow = nullptr;

/// The worker reaching item 5 waits there until the progress window was asked and said
/// stop (not when it runs on the thread that asks: it would wait for itself).
void WaitForTheCancel(CThreadConvert1Data& data)
{
    if (std::this_thread::get_id() != data.m_progressThread && g_pCancelWindow)
        g_pCancelWindow->m_bCancelled.wait(false);
}
void HoldItemFiveForTheCancel(CThreadConvert1Data& data)
{
    data.m_nStopAtItem = 5;
    data.m_pfnAtStopItem = &WaitForTheCancel;
}

// A cancel without undo whose run stops inside its first piece (a cancelled run counts no
// lines): the lines it converted keep their new text, are marked changed and the document
// modified, and the user is told they stay. The whole-document
// conversion and the view's conversion alike.
TEST(ConvertSelection, ACancelWithoutUndoInTheFirstPieceMarksTheConvertedLines)
{
    for (const bool wholeDocument : {true, false}) {
        SCOPED_TRACE(wholeDocument ? "the whole document" : "a selection");
        CConvertDoc doc;
        doc.Load(FifteenLines());
        doc.m_nConvertSlotsForTest = 2;
        doc.m_nConvertMinItemsForTest = 2;
        CConvertPane p(doc);
        CCancelOnceReached window;
        CProgressDlg::s_pWindow = &window;
        g_pCancelWindow = &window;
        doc.m_pConvertSeamForTest = &HoldItemFiveForTheCancel;
        if (!wholeDocument)
            p.Select({2, 0}, {3, 14});
        doc.GetEditState().m_bHistoryOff = true;
        const int result = wholeDocument ? doc.Convert(Upper, nullptr, nullptr, 0, nullptr, nullptr) : p.Convert(Upper);
        doc.GetEditState().m_bHistoryOff = false;
        CProgressDlg::s_pWindow = nullptr;
        doc.m_pConvertSeamForTest = nullptr;
        g_pCancelWindow = nullptr;
        ASSERT_TRUE(window.m_bCancelled.load()) << "the run reported its progress";
        EXPECT_EQ(uint32_t(result), uint32_t(StatusConvertStoppedKept));
        std::vector<int64_t> converted;
        for (int64_t y = 0; y < 15; ++y)
            if (doc.Line(y) != FifteenLines()[size_t(y)]) {
                converted.push_back(y);
                EXPECT_NE(doc.RecordAt(y)->m_wFlags & LineFlag::Changed, 0) << y;
            }
        EXPECT_FALSE(converted.empty());
        EXPECT_EQ(doc.Line(14), u"line o") << "not reached";
        EXPECT_TRUE(doc.m_bModified);
    }
}

// ---- the model check -----------------------------------------------------------------------

enum class ESelKind { Plain, Caret, Box, Multi, Cells, Columns };
const char* KindName(ESelKind k)
{
    switch (k) {
    case ESelKind::Plain: return "plain";
    case ESelKind::Caret: return "caret";
    case ESelKind::Box: return "box";
    case ESelKind::Multi: return "multi";
    case ESelKind::Cells: return "cells";
    case ESelKind::Columns: return "columns";
    }
    return "";
}

/// The reference conversion of one piece of a line (the part of a selection on that line).
std::u16string ConvertPiece(uint32_t id, const std::u16string& s, int tabWidth, bool cell)
{
    std::u16string out = s;
    switch (id) {
    case Lower:
        for (char16_t& c : out)
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + 32);
        break;
    case Upper:
        for (char16_t& c : out)
            if (c >= u'a' && c <= u'z')
                c = char16_t(c - 32);
        break;
    case TrimTrailing:
        while (!out.empty() && (out.back() == u' ' || out.back() == u'\t'))
            out.pop_back();
        break;
    case TrimLeading:
        out.erase(0, std::min(out.size(), out.find_first_not_of(u" \t")));
        break;
    case Indent:
        // An empty piece takes no indentation (an empty cell of a line that has text does).
        if (!out.empty() || cell)
            out.insert(out.begin(), u'\t');
        break;
    case Unindent: {
        size_t i = 0;
        int column = 0;
        while (i < out.size() && (out[i] == u' ' || out[i] == u'\t') && column < tabWidth) {
            column = out[i] == u'\t' ? (column / tabWidth + 1) * tabWidth : column + 1;
            ++i;
        }
        out.erase(0, i);
        break;
    }
    case EncodePercentUtf8: {
        // The model's units are ASCII: letters, digits and "-._~" stay, every other unit is
        // its escape.
        out.clear();
        for (const char16_t c : s) {
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                std::u16string_view(u"-._~").find(c) != std::u16string_view::npos) {
                out += c;
            } else {
                static const char16_t Hex[] = u"0123456789abcdef";
                out += {u'%', Hex[c >> 4], Hex[c & 15]};
            }
        }
        break;
    }
    case DecodePercentUtf8: {
        const auto hex = [](char16_t c) {
            return c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
        };
        out.clear();
        for (size_t i = 0; i < s.size(); ++i) {
            const int high = s[i] == u'%' && i + 2 < s.size() ? hex(s[i + 1]) : -1;
            const int low = high >= 0 ? hex(s[i + 2]) : -1;
            const int b = low >= 0 ? high * 16 + low : 0;
            if (b > 0 && b < 0x80) {
                out += char16_t(b);
                i += 2;
            } else {
                out += s[i];
            }
        }
        break;
    }
    default: break;
    }
    return out;
}

/// A piece: [start, end) of one line, converted by the reference.
struct CPiece {
    int64_t line;
    int32_t start, end;
};

class CConvertModel {
public:
    CConvertModel(uint64_t seed, const CTextStorage& storage, bool csv, bool sparse = false)
        : m_rng(seed), m_storage(storage), m_csv(csv), m_bSparse(sparse)
    {
    }
    bool Run(int steps, std::string& report);
    int m_nConversions = 0;

private:
    int64_t Rand(int64_t n) { return n <= 0 ? 0 : int64_t(m_rng() % uint64_t(n)); }
    std::u16string Word();
    CPointU RandomPos();
    bool Step(std::string& report);
    bool Fail(const std::string& why, std::string& report);
    /// Converts the pieces in the reference and maps a position of the old text to the new.
    void Apply(uint32_t id, std::vector<CPiece> pieces);
    CPointU Map(CPointU p) const;
    std::vector<std::u16string> CellsOf(const std::u16string& line) const;

    std::mt19937_64 m_rng;
    CTextStorage m_storage;
    bool m_csv;
    /// Long documents and selections each inside a line of its own, far apart.
    bool m_bSparse;
    CTestModes m_modes;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CConvertDoc> m_doc;
    std::unique_ptr<CConvertPane> m_pane;
    std::vector<std::u16string> m_lines;
    /// Per line: the pieces converted by the last step and their new lengths.
    struct CEdit {
        int32_t start, end, length;
    };
    std::vector<std::vector<CEdit>> m_edits;
    std::vector<std::string> m_log;
};

std::u16string CConvertModel::Word()
{
    static const char16_t Units[] = u"aBc  \tXy";
    std::u16string s;
    const int64_t n = Rand(7);
    for (int64_t i = 0; i < n; ++i)
        s += Units[Rand(int64_t(std::size(Units) - 1))];
    return s;
}

CPointU CConvertModel::RandomPos()
{
    const int64_t y = Rand(int64_t(m_lines.size()));
    return {Rand(int64_t(m_lines[size_t(y)].size()) + 1), y};
}

std::vector<std::u16string> CConvertModel::CellsOf(const std::u16string& line) const
{
    std::vector<std::u16string> out(1);
    for (const char16_t c : line) {
        if (c == u',')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

void CConvertModel::Apply(uint32_t id, std::vector<CPiece> pieces)
{
    m_edits.assign(m_lines.size(), {});
    // Right to left on a line, so that the starts of the pieces to the left stay.
    std::sort(pieces.begin(), pieces.end(),
              [](const CPiece& a, const CPiece& b) { return a.line != b.line ? a.line < b.line : a.start > b.start; });
    const int tab = std::max(m_doc->GetConfigTabSpace(), 1);
    for (const CPiece& piece : pieces) {
        std::u16string& line = m_lines[size_t(piece.line)];
        const std::u16string converted =
            ConvertPiece(id, line.substr(size_t(piece.start), size_t(piece.end - piece.start)), tab, m_csv);
        line.replace(size_t(piece.start), size_t(piece.end - piece.start), converted);
        m_edits[size_t(piece.line)].push_back({piece.start, piece.end, int32_t(converted.size())});
    }
}

CPointU CConvertModel::Map(CPointU p) const
{
    if (p.y < 0 || p.y >= int64_t(m_edits.size()))
        return p;
    int64_t x = p.x;
    for (const CEdit& e : m_edits[size_t(p.y)]) {
        // A position at a piece's end follows the end; one inside keeps its offset.
        if (p.x >= e.end)
            x += e.length - (e.end - e.start);
        else if (p.x > e.start)
            x = std::min<int64_t>(x, x - (p.x - e.start) + std::min<int64_t>(p.x - e.start, e.length));
    }
    return {x, p.y};
}

bool CConvertModel::Fail(const std::string& why, std::string& report)
{
    std::ostringstream out;
    out << m_storage.name << (m_csv ? " csv" : "") << ": " << why << "\nsteps:\n";
    for (const std::string& s : m_log)
        out << "  " << s << "\n";
    out << "expected: " << Text(m_lines) << "\nactual:   " << Text(LinesOf(*m_doc)) << "\n";
    report = out.str();
    return false;
}

bool CConvertModel::Step(std::string& report)
{
    CConvertPane& p = *m_pane;
    CViewData& d = p.pane.data();
    p.pane.view.Deselect();
    d.m_nSelColFirst = d.m_nSelColLast = -1;
    m_doc->m_bCsvCellMode = 0;
    m_doc->m_nRestrictTop = m_doc->m_nRestrictBottom = -1;
    static const uint32_t Ids[] = {Lower, Upper, TrimTrailing, TrimLeading, Indent, Unindent};
    const std::vector<std::u16string> before = m_lines;
    const bool modifiedBefore = m_doc->m_bModified != 0;
    const int64_t n = int64_t(m_lines.size());
    // In CSV a caret a quarter of the time, left where an edit that dropped a column
    // selection put it: the columns must not outlive the selection.
    const ESelKind kind = m_bSparse ? ESelKind::Multi
                          : m_csv   ? (Rand(4) == 0 ? ESelKind::Caret : Rand(2) ? ESelKind::Cells : ESelKind::Columns)
                                    : ESelKind(Rand(4));
    uint32_t id = Ids[Rand(6)];
    // Percent-encoding and decoding a fifth of the time outside CSV (their spans hold the
    // separators: the cell walk is not theirs).
    if (!m_csv && Rand(5) == 0)
        id = Rand(2) ? EncodePercentUtf8 : DecodePercentUtf8;
    // The line-wise ids half the time in cells: an empty cell takes indentation in place.
    if (kind == ESelKind::Caret || (m_csv && Rand(2)))
        id = Rand(2) ? Indent : Unindent;
    const bool lineWise = id == Indent || id == Unindent;
    std::ostringstream step;
    step << KindName(kind) << " id " << id;
    // Some steps narrow the document: only its lines [narrowTop, narrowEnd) convert.
    int64_t narrowTop = 0, narrowEnd = n;
    if (n > 1 && Rand(3) == 0) {
        narrowTop = Rand(n);
        // One line half the time in cells: selected columns may then select no text.
        narrowEnd = m_csv && Rand(2) ? narrowTop + 1 : narrowTop + 1 + Rand(n - narrowTop);
        m_doc->m_nRestrictTop = narrowTop;
        m_doc->m_nRestrictBottom = narrowEnd;
        step << " narrowed " << narrowTop << "-" << narrowEnd;
    }
    const auto length = [&](int64_t y) { return int32_t(m_lines[size_t(y)].size()); };
    // A span of the text before the step limited to the narrowed range, as the view limits
    // the range it converts (the end of its last line as it was: Map moves it).
    const auto narrow = [&](CPointU& a, CPointU& b) {
        if (a.y < narrowTop)
            a = {0, narrowTop};
        if (b.y >= narrowEnd)
            b = {int32_t(before[size_t(narrowEnd - 1)].size()), narrowEnd - 1};
        return PosLess(a, b);
    };
    std::vector<CPiece> pieces;
    // The pieces of [a, b) line by line (a bottom at character 0 leaves its line out).
    const auto piecesOf = [&](CPointU a, CPointU b) {
        for (int64_t y = a.y; y <= b.y; ++y) {
            if (y == b.y && b.x == 0 && b.y > a.y)
                break;
            pieces.push_back({y, y == a.y ? int32_t(a.x) : 0, y == b.y ? int32_t(b.x) : length(y)});
        }
    };
    std::vector<CSel> boxSels;
    switch (kind) {
    case ESelKind::Caret: {
        CPointU at = RandomPos();
        at.y = std::clamp(at.y, narrowTop, narrowEnd - 1);
        at.x = std::min<int64_t>(at.x, length(at.y));
        if (m_csv) {
            // As typing over selected columns leaves it: the document drops the selection,
            // the caret moves on.
            const int32_t columns = int32_t(CellsOf(m_lines[0]).size());
            const int32_t c1 = int32_t(Rand(columns)), c2 = int32_t(Rand(columns));
            p.pane.view.SelectColumns(c1, c2, false);
            m_doc->EditDeselectAll(true);
            p.pane.view.SetLogicalCaretData(at, false);
            step << " columns " << c1 << "-" << c2 << " dropped,";
        } else {
            p.pane.view.ClickAt(at, false, false);
        }
        step << " caret " << PosText(at);
        if (length(at.y) > 0)
            pieces.push_back({at.y, 0, length(at.y)});
        break;
    }
    case ESelKind::Plain: {
        CPointU a = RandomPos(), b = RandomPos();
        // A click and a drag to the same place selects nothing: that is the caret's case.
        for (int tries = 0; tries < 8 && PosEqual(a, b); ++tries)
            b = RandomPos();
        if (PosEqual(a, b))
            b = a.x > 0 ? CPointU{0, a.y} : a.y > 0 ? CPointU{0, 0} : CPointU{0, n - 1};
        if (PosEqual(a, b)) {
            step << " one empty line";
            break;
        }
        // Dragged either way: the caret at the selection's start or at its end.
        p.Select(a, b);
        step << " select " << PosText(a) << "-" << PosText(b);
        if (PosLess(b, a))
            std::swap(a, b);
        narrow(a, b);
        if (lineWise) {
            a.x = 0;
            if (b.x != 0)
                b.x = length(b.y);
        }
        if (PosLess(a, b))
            piecesOf(a, b);
        break;
    }
    case ESelKind::Box: {
        const CPointU a = RandomPos();
        CPointU b = RandomPos();
        // A click and a drag to the same place makes no box.
        if (PosEqual(a, b))
            b = {std::min<int64_t>(a.x, length((a.y + 1) % n)), (a.y + 1) % n};
        step << " box " << PosText(a) << "-" << PosText(b);
        for (const CBoxRow& r : ClickBox(p.pane.view, d, *m_doc, a, b)) {
            boxSels.push_back(Sel(r.first, r.line, r.end, r.line));
            if (r.line >= narrowTop && r.line < narrowEnd)
                pieces.push_back({r.line, r.first, r.end});
        }
        break;
    }
    case ESelKind::Multi: {
        // Two to four selections: some spanning lines, some sharing a line, the caret at
        // either end.
        std::vector<CSel>& sels = p.Array();
        sels.clear();
        const int64_t count = 2 + Rand(3);
        std::vector<std::pair<CPointU, CPointU>> spans;
        // Far apart: each inside a line of its own, many lines between them (an empty one
        // now and then).
        // Now and then two on one line, or one over two or three lines (one by one).
        for (int64_t k = 0, y = Rand(8); m_bSparse && k < count + 2 && y < n; ++k, y += 6 + Rand(20)) {
            const int64_t a = Rand(length(y) + 1), b = Rand(length(y) + 1);
            const int64_t lo = std::min(a, b), hi = std::max(a, b);
            const int64_t shape = Rand(8);
            if (shape == 0 && y + 2 < n) {
                const int64_t z = y + 1 + Rand(2);
                spans.push_back({CPointU{lo, y}, CPointU{Rand(length(z) + 1), z}});
            } else if (shape == 1 && hi + 1 < length(y)) {
                spans.push_back({CPointU{lo, y}, CPointU{hi, y}});
                spans.push_back({CPointU{hi + 1, y}, CPointU{hi + 1 + Rand(length(y) - hi), y}});
            } else {
                spans.push_back({CPointU{lo, y}, CPointU{Rand(6) == 0 ? lo : hi, y}});
            }
        }
        for (int64_t k = 0; !m_bSparse && k < count; ++k) {
            CPointU a = RandomPos(), b = RandomPos();
            if (Rand(3) != 0)
                b = {Rand(length(a.y) + 1), a.y};
            if (PosLess(b, a))
                std::swap(a, b);
            spans.push_back({a, b});
        }
        // Apart from each other, as the view keeps them: sorted, each starting after the
        // previous end.
        std::sort(spans.begin(), spans.end(), [](const auto& l, const auto& r) { return PosLess(l.first, r.first); });
        std::vector<std::pair<CPointU, CPointU>> apart;
        for (const auto& s : spans)
            if (apart.empty() || PosLess(apart.back().second, s.first))
                apart.push_back(s);
        for (auto it = apart.rbegin(); it != apart.rend(); ++it)
            sels.push_back(MakeSel(it->first, it->second, Rand(2) ? it->first : it->second));
        // As the view keeps a multi-selection: its start and end at the caret.
        d.m_ptSelStart = d.m_ptSelEnd = SelCaret(sels.front());
        p.pane.view.SetLogicalCaretData(SelCaret(sels.front()), false);
        step << " multi " << Describe(sels);
        for (auto [a, b] : apart)
            if (narrow(a, b))
                piecesOf(a, b);
        break;
    }
    case ESelKind::Cells:
    case ESelKind::Columns: {
        const int32_t columns = int32_t(CellsOf(m_lines[0]).size());
        int32_t c1 = int32_t(Rand(columns)), c2 = int32_t(Rand(columns));
        // One column half the time: a single empty cell selects no text.
        if (Rand(2))
            c2 = c1;
        int64_t y1 = Rand(n), y2 = Rand(n);
        if (kind == ESelKind::Cells) {
            m_doc->m_bCsvCellMode = 1;
            d.m_ptCellAnchor = {c1, y1};
            d.m_ptCell = {c2, y2};
            // As cell mode keeps it: the caret in the current cell.
            p.pane.view.SetLogicalCaretData(m_doc->CellToLogical(d.m_ptCell, nullptr), false);
            step << " cells (" << c1 << "," << y1 << ")-(" << c2 << "," << y2 << ")";
        } else {
            p.pane.view.SelectColumns(c1, c2, false);
            CPointU top, bottom;
            p.pane.view.GetLogicalSelTopBottom(top, bottom, false);
            y1 = top.y;
            y2 = bottom.y;
            step << " columns " << c1 << "-" << c2 << " lines " << y1 << "-" << y2;
        }
        if (c1 > c2)
            std::swap(c1, c2);
        if (y1 > y2)
            std::swap(y1, y2);
        for (int64_t y = std::max(y1, narrowTop); y <= std::min(y2, narrowEnd - 1); ++y) {
            int32_t at = 0, column = 0;
            const std::u16string& line = m_lines[size_t(y)];
            const size_t first = pieces.size();
            for (size_t i = 0; i <= line.size(); ++i) {
                if (i == line.size() || line[i] == u',') {
                    if (column >= c1 && column <= c2)
                        pieces.push_back({y, at, int32_t(i)});
                    ++column;
                    at = int32_t(i + 1);
                }
            }
            // The selected cells of a line indent as one piece, at the first one's start.
            if (lineWise && pieces.size() > first + 1) {
                pieces[first].end = pieces.back().end;
                pieces.resize(first + 1);
            }
        }
        break;
    }
    }
    m_log.push_back(step.str());
    const size_t recordsBefore = m_doc->m_UndoList.Size();
    const bool redoBefore = !m_doc->IsRedoEmpty();
    const CViewState stateBefore = StateOf(d);
    const int result = p.Convert(id);
    ++m_nConversions;
    Apply(id, pieces);
    const bool changed = m_lines != before;
    const auto sameState = [&](const CViewState& want, const char* when) {
        const CViewState now = StateOf(d);
        if (now.Text() == want.Text())
            return true;
        Fail(std::string(when) + ":\n  view " + now.Text() + "\n  want " + want.Text(), report);
        return false;
    };
    // An empty range is refused (and said so) with nothing changed.
    if (result == EmptyRange && !changed && LinesOf(*m_doc) == m_lines) {
        if (m_doc->m_UndoList.Size() != recordsBefore)
            return Fail("a refused conversion left history", report);
        return sameState(stateBefore, "a refused conversion changed the view");
    }
    if (result < 0)
        return Fail("conversion failed with " + std::to_string(result), report);
    if (LinesOf(*m_doc) != m_lines)
        return Fail("text differs", report);
    if ((result == 0) != changed)
        return Fail("result " + std::to_string(result) + " but the text " + (changed ? "changed" : "stayed"), report);
    if (!changed) {
        if (m_doc->m_UndoList.Size() != recordsBefore || (!m_doc->IsRedoEmpty()) != redoBefore)
            return Fail("a conversion that changed nothing left history", report);
        return sameState(stateBefore, "a conversion that changed nothing changed the view");
    }
    if (!m_doc->m_bModified || m_doc->IsUndoEmpty() || !m_doc->IsRedoEmpty())
        return Fail("modified flag or undo and redo offered wrong", report);

    // Where the selection and the caret must be afterwards.
    CViewState want = stateBefore;
    const auto follow = [&](CPointU q, bool always) {
        if (always || q.x > 0)
            q.x = std::max<int64_t>(0, q.x + int64_t(m_lines[size_t(q.y)].size()) - int64_t(before[size_t(q.y)].size()));
        return q;
    };
    const auto mapSels = [&](std::vector<CSel> sels) {
        for (CSel& s : sels)
            s = MakeSel(Map(SelStart(s)), Map(SelEnd(s)), Map(SelCaret(s)));
        return sels;
    };
    // A multi-selection: the start of its top-most selection and the end of its
    // bottom-most one, inside the narrowed range.
    const auto multiRange = [&] {
        CPointU top = SelStart(want.sels.back()), bottom = SelEnd(want.sels.front());
        const CPointU mapped = bottom;  // the selections are mapped already
        narrow(top, bottom);
        want.start = top;
        // An end cut to the narrowed range is the end of its line before the step.
        want.caret = PosEqual(bottom, mapped) ? bottom : Map(bottom);
    };
    switch (kind) {
    case ESelKind::Caret: want.caret = follow(stateBefore.caret, true); break;
    case ESelKind::Plain:
        if (lineWise) {
            // The selection covers the same text; the caret stays on its end.
            want.start = follow(stateBefore.start, false);
            want.end = follow(stateBefore.end, false);
            want.caret = want.end;
        } else {
            CPointU top = std::min(stateBefore.start, stateBefore.end, PosLess);
            CPointU bottom = std::max(stateBefore.start, stateBefore.end, PosLess);
            narrow(top, bottom);
            want.start = top;
            want.end = Map(bottom);
            want.caret = want.end;
        }
        break;
    case ESelKind::Box:
        // The box became one selection a row, and stays so.
        want.array = true;
        want.sels = mapSels(boxSels);
        multiRange();
        break;
    case ESelKind::Multi:
        want.sels = mapSels(stateBefore.sels);
        multiRange();
        break;
    case ESelKind::Cells:
        // The caret stays, but never past its line's end where cells went.
        want.caret.x = std::min<int64_t>(want.caret.x, int64_t(m_lines[size_t(want.caret.y)].size()));
        break;
    case ESelKind::Columns: {
        // The selection ends where the cell right of the last selected one starts on its
        // bottom line (the line's end after the last column).
        const int64_t y = std::min(std::max(stateBefore.start.y, stateBefore.end.y), narrowEnd - 1);
        const int32_t last = std::max(stateBefore.colFirst, stateBefore.colLast);
        int32_t column = 0, x = 0;
        const std::u16string& line = m_lines[size_t(y)];
        for (; x < int32_t(line.size()); ++x) {
            if (line[size_t(x)] == u',' && column++ == last) {
                ++x;
                break;
            }
        }
        want.end = {x, y};
        want.caret = want.end;
        if (!want.bSel)
            want.start = want.end;  // an empty cell stays one point, at the caret
        break;
    }
    }
    if (!sameState(want, "the view after the conversion"))
        return false;
    // One undo gives the text, the modified flag and the whole view back; redo the result.
    m_doc->m_nRestrictTop = m_doc->m_nRestrictBottom = -1;
    const std::vector<std::u16string> after = m_lines;
    if (p.pane.view.UndoRedo(false) != 1 || LinesOf(*m_doc) != before)
        return Fail("undo did not give the text back", report);
    if ((m_doc->m_bModified != 0) != modifiedBefore)
        return Fail("undo left the modified flag wrong", report);
    if (!sameState(stateBefore, "the view after undo"))
        return false;
    if (m_doc->IsRedoEmpty())
        return Fail("redo not offered after undo", report);
    if (p.pane.view.UndoRedo(true) != 1 || LinesOf(*m_doc) != after)
        return Fail("redo did not give the result back", report);
    if (!m_doc->m_bModified)
        return Fail("redo left the document unmodified", report);
    // Redo gives the view back as the conversion left it, as far as the user sees it.
    // The column range is rebuilt from the recorded ends, which cannot tell whether a box
    // ending after a line's last separator takes the empty last column: not compared.
    CViewState now = StateOf(d);
    now.colFirst = want.colFirst;
    now.colLast = want.colLast;
    // In cell mode the current cell is what shows of the caret.
    if (kind == ESelKind::Cells)
        now.caret = want.caret;
    if (now.Visible() != want.Visible())
        return Fail("the view after redo:\n  view " + now.Visible() + "\n  want " + want.Visible(), report);
    return true;
}

bool CConvertModel::Run(int steps, std::string& report)
{
    const int64_t count = m_bSparse ? 40 + Rand(80) : 2 + Rand(5);
    std::string bytes;
    for (int64_t i = 0; i < count; ++i) {
        std::u16string l;
        if (m_csv) {
            for (int c = 0; c < 3; ++c) {
                // Empty cells often, the last one too: they take indentation in place.
                std::u16string w = Rand(3) == 0 ? std::u16string() : Word();
                w.erase(std::remove(w.begin(), w.end(), u'\t'), w.end());
                l += (c ? u"," : u"") + w;
            }
        } else {
            l = Word() + Word();
        }
        m_lines.push_back(l);
        for (const char16_t c : l)
            bytes += char(c);
        if (i + 1 < count)
            bytes += '\n';
    }
    m_file = std::make_unique<CTempTestFile>(bytes);
    m_doc = std::make_unique<CConvertDoc>();
    if (OpenInStorage(*m_doc, m_file->Path(), 65001, m_storage) < 0 || !IsInStorage(*m_doc, m_storage))
        return Fail("could not open", report);
    m_doc->m_nRestrictTop = m_doc->m_nRestrictBottom = -1;
    if (m_csv) {
        m_doc->m_nCsvMode = m_modes.Add(u",", false, false);
        m_doc->m_anSepPos = {10, 20, 30};
    }
    m_pane = std::make_unique<CConvertPane>(*m_doc);
    if (LinesOf(*m_doc) != m_lines)
        return Fail("opened text differs", report);
    for (int i = 0; i < steps; ++i)
        if (!Step(report))
            return false;
    return true;
}

uint64_t Seeds(uint64_t fallback)
{
    const char* env = std::getenv("OV_CONVERT_MODEL_SEEDS");
    return env && std::atoll(env) > 0 ? uint64_t(std::atoll(env)) : fallback;
}

// An empty cell takes its indentation in its own place, at the line's end too: the
// selected columns and the selected cells of cell mode, over every line or a narrowed one
// (where the selected columns hold no text and select nothing); one undo gives the text
// and the columns or cells back.
TEST(ConvertSelection, AnEmptyCellIsIndentedInItsPlace)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    CTestModes modes;
    struct CCase {
        const char* name;
        bool cellMode, narrowed;
        int32_t column;
        std::vector<std::u16string> lines, indented;
    };
    const std::vector<std::u16string> lastEmpty = {u"a,b,c", u",,ab", u"B,,"};
    const std::vector<std::u16string> middleEmpty = {u"a,b,c", u"a,,b", u"d,e,f"};
    const CCase cases[] = {
        {"columns_last", false, false, 2, lastEmpty, {u"a,b,\tc", u",,\tab", u"B,,\t"}},
        {"columns_last_narrowed", false, true, 2, lastEmpty, {u"a,b,c", u",,ab", u"B,,\t"}},
        {"cells_last", true, false, 2, lastEmpty, {u"a,b,\tc", u",,\tab", u"B,,\t"}},
        {"cells_last_narrowed", true, true, 2, lastEmpty, {u"a,b,c", u",,ab", u"B,,\t"}},
        {"columns_middle_narrowed", false, true, 1, {u"a,b,c", u"d,e,f", u"a,,b"}, {u"a,b,c", u"d,e,f", u"a,\t,b"}},
        {"cells_middle", true, false, 1, middleEmpty, {u"a,\tb,c", u"a,\t,b", u"d,\te,f"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CConvertDoc doc;
        doc.Load(c.lines);
        doc.m_nCsvMode = modes.Add(u",", false, false);
        doc.m_anSepPos = {10, 20, 30};
        if (c.narrowed) {
            doc.m_nRestrictTop = 2;
            doc.m_nRestrictBottom = 3;
        }
        CConvertPane p(doc);
        CViewData& d = p.pane.data();
        if (c.cellMode) {
            doc.m_bCsvCellMode = 1;
            d.m_ptCellAnchor = {c.column, c.narrowed ? 2 : 0};
            d.m_ptCell = {c.column, 2};
            p.pane.view.SetLogicalCaretData(doc.CellToLogical(d.m_ptCell, nullptr), false);
        } else {
            p.pane.view.SelectColumns(c.column, c.column, false);
        }
        const CViewState before = StateOf(d);
        ASSERT_EQ(p.Convert(Indent), 0);
        EXPECT_EQ(Text(LinesOf(doc)), Text(c.indented));
        const CViewState after = StateOf(d);
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Text(LinesOf(doc)), Text(c.lines));
        EXPECT_EQ(StateOf(d).Text(), before.Text());
        ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
        EXPECT_EQ(Text(LinesOf(doc)), Text(c.indented));
        EXPECT_EQ(StateOf(d).Visible(), after.Visible());
    }
}

// Select All in a CSV document selects every column; typing over it leaves the caret alone
// and no column range behind, so a conversion works on the caret as it would without the
// columns: Uppercase has nothing to convert, indenting takes the caret's line, and Undo
// and Redo give back no column selection.
TEST(ConvertSelection, TypingOverSelectAllLeavesNoColumnsBehind)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    CTestModes modes;
    CConvertDoc doc;
    doc.Load({u"a,b", u"c,d", u"e,f"});
    doc.m_nCsvMode = modes.Add(u",", false, false);
    doc.m_anSepPos = {10, 20};
    CConvertPane p(doc);
    CViewData& d = p.pane.data();
    p.pane.view.SelectAll();
    ASSERT_TRUE(d.m_bSel);
    ASSERT_GE(d.m_nSelColFirst, 0);
    ASSERT_GT(p.pane.view.Type(u'x'), 0);
    ASSERT_EQ(Text(LinesOf(doc)), Text({u"x"}));
    EXPECT_EQ(d.m_nSelColFirst, -1);
    EXPECT_EQ(d.m_nSelColLast, -1);
    EXPECT_EQ(p.Convert(Upper), EmptyRange);
    EXPECT_EQ(Text(LinesOf(doc)), Text({u"x"}));
    const CViewState before = StateOf(d);
    ASSERT_EQ(p.Convert(Indent), 0);
    EXPECT_EQ(Text(LinesOf(doc)), Text({u"\tx"}));
    EXPECT_EQ(PosText(d.m_ptLogicalCaret), PosText(CPointU{2, 0}));
    const CViewState after = StateOf(d);
    EXPECT_EQ(after.colFirst, -1);
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(Text(LinesOf(doc)), Text({u"x"}));
    EXPECT_EQ(StateOf(d).Text(), before.Text());
    ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
    EXPECT_EQ(Text(LinesOf(doc)), Text({u"\tx"}));
    EXPECT_EQ(StateOf(d).Visible(), after.Visible());
}

TEST(ConvertSelection, ModelCheckOfConversionsOverEveryKindOfSelection)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    int conversions = 0;
    const int64_t indentsBefore = CRangeRewrite::IndentRecords();
    for (const CTextStorage& storage : TextStorages) {
        for (const bool csv : {false, true}) {
            for (uint64_t seed = 1; seed <= Seeds(60); ++seed) {
                CConvertModel model(seed * 7919 + (csv ? 13 : 0), storage, csv);
                std::string report;
                ASSERT_TRUE(model.Run(csv ? 4 : 8, report)) << "seed " << seed << "\n" << report;
                conversions += model.m_nConversions;
            }
        }
    }
    EXPECT_GE(conversions, 2000);
    // Indents of whole lines took the road of the indent record often enough to be covered.
    EXPECT_GE(CRangeRewrite::IndentRecords() - indentsBefore, 50);
}

// Selections each inside a line of their own, far apart in a long document: the old text
// of their lines alone is kept, and the text, the view, the modified flag and what Undo
// and Redo offer follow the model as on every other road. With workers, the listed-lines
// record is written by the conversion's workers as they convert each line (their one pass
// over lines in memory), from the first listed line on.
void ModelCheckSelectionsFarApart(bool workers)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    std::optional<CWorkersKeepSeams> seams;
    if (workers)
        seams.emplace();
    int conversions = 0;
    const int64_t onlyBefore = CRangeRewrite::OnlyLineCopies();
    const int64_t keptBefore = CRangeRewrite::WorkersKeptRecords();
    const int64_t wideBefore = CRangeRewrite::WideLinesRecords();
    for (const CTextStorage& storage : TextStorages) {
        for (uint64_t seed = 1; seed <= Seeds(40); ++seed) {
            // Every other seed's records keep whole line numbers, as lines 2^32 apart do.
            const CListedLinesForm form(seed % 2 == 0);
            CConvertModel model(seed * 104729 + 5, storage, false, true);
            std::string report;
            ASSERT_TRUE(model.Run(6, report)) << "seed " << seed << "\n" << report;
            conversions += model.m_nConversions;
        }
    }
    EXPECT_GE(conversions, 500);
    // The lines alone were kept often enough for the check to cover that road.
    if (!workers)
        EXPECT_GE(CRangeRewrite::OnlyLineCopies() - onlyBefore, conversions / 4);
    else
        EXPECT_GE(CRangeRewrite::WorkersKeptRecords() - keptBefore, 25) << "the workers' road was hardly taken";
    EXPECT_GE(CRangeRewrite::WideLinesRecords() - wideBefore, 10) << "the wide form was hardly taken";
}

TEST(ConvertSelection, ModelCheckOfSelectionsFarApart) { ModelCheckSelectionsFarApart(false); }

TEST(ConvertSelection, ModelCheckOfSelectionsFarApartKeptByTheWorkers) { ModelCheckSelectionsFarApart(true); }

// Whole columns selected in text and cells of cell mode over ragged rows (rows of one to
// four cells, empty cells, no padding): deleting and clearing the columns, and case and
// indent conversions over them. A seeded model checks the text against a reference of
// the cell rules, and after the step, after Undo and after Redo (twice over) compares
// everything the user sees: the text, the caret, the selection, the selected columns, the
// cells of cell mode, the modified flag and what Undo and Redo offer.
class CRaggedColumnsModel {
public:
    explicit CRaggedColumnsModel(uint64_t seed) : m_rng(seed) {}
    bool Run(int steps, std::string& report);
    int m_nSteps = 0;

private:
    int64_t Rand(int64_t n) { return n <= 0 ? 0 : int64_t(m_rng() % uint64_t(n)); }
    bool Fail(const std::string& why, std::string& report);
    bool Step(std::string& report);
    /// The line with cells [lo, hi] deleted (the cells to the right move left) or emptied.
    static std::u16string CellsConverted(uint32_t id, const std::u16string& line, int32_t lo, int32_t hi);
    /// What the user sees: the state of the view, the modified flag, what Undo and Redo offer.
    /// (What Redo offers is left out: Undo offers it, whatever the step before offered.)
    std::string Seen() const
    {
        const CViewData& d = m_pane->pane.data();
        // A selection of nothing is no selection, whatever its flag says.
        CViewState state = StateOf(d);
        state.bSel = state.bSel && !PosEqual(state.start, state.end);
        // In cell mode the current cell is what shows of the caret; it is never past its line.
        if (m_doc->m_bCsvCellMode)
            state.caret = {};
        return state.Text() + " caret past its line " +
               std::to_string(d.m_ptLogicalCaret.x > m_doc->GetLineLength(d.m_ptLogicalCaret.y, true)) +
               " modified " + std::to_string(m_doc->m_bModified != 0) + " undo " +
               std::to_string(!m_doc->IsUndoEmpty());
    }

    std::mt19937_64 m_rng;
    CTestModes m_modes;
    std::unique_ptr<CConvertDoc> m_doc;
    std::unique_ptr<CConvertPane> m_pane;
    std::vector<std::u16string> m_lines;
    std::vector<std::string> m_log;
};

bool CRaggedColumnsModel::Fail(const std::string& why, std::string& report)
{
    std::ostringstream out;
    out << why << "\nsteps:\n";
    for (const std::string& s : m_log)
        out << "  " << s << "\n";
    out << "expected: " << Text(m_lines) << "\nactual:   " << Text(LinesOf(*m_doc)) << "\n";
    report = out.str();
    return false;
}

std::u16string CRaggedColumnsModel::CellsConverted(uint32_t id, const std::u16string& line, int32_t lo, int32_t hi)
{
    std::vector<std::pair<int32_t, int32_t>> cells;
    int32_t at = 0;
    for (int32_t i = 0; i <= int32_t(line.size()); ++i) {
        if (i == int32_t(line.size()) || line[size_t(i)] == u',') {
            cells.push_back({at, i});
            at = i + 1;
        }
    }
    const int32_t count = int32_t(cells.size());
    if (line.empty() || lo >= count)
        return line;
    const int32_t top = std::min(hi, count - 1);
    std::u16string text = line;
    if (id == 0x1000E) {
        const int32_t from = top + 1 < count ? cells[size_t(lo)].first : lo > 0 ? cells[size_t(lo - 1)].second : 0;
        const int32_t to = top + 1 < count ? cells[size_t(top + 1)].first : int32_t(text.size());
        text.erase(size_t(from), size_t(to - from));
    } else if (id == 0x1000F) {
        for (int32_t i = top; i >= lo; --i)
            text.erase(size_t(cells[size_t(i)].first), size_t(cells[size_t(i)].second - cells[size_t(i)].first));
    } else {
        for (int32_t i = top; i >= lo; --i)
            for (int32_t k = cells[size_t(i)].first; k < cells[size_t(i)].second; ++k) {
                char16_t& c = text[size_t(k)];
                if (id == Upper && c >= u'a' && c <= u'z')
                    c = char16_t(c - u'a' + u'A');
                else if (id == Lower && c >= u'A' && c <= u'Z')
                    c = char16_t(c - u'A' + u'a');
            }
    }
    return text;
}

bool CRaggedColumnsModel::Step(std::string& report)
{
    CConvertPane& p = *m_pane;
    CViewData& d = p.pane.data();
    p.pane.view.Deselect();
    d.m_nSelColFirst = d.m_nSelColLast = -1;
    m_doc->m_bCsvCellMode = 0;
    static const uint32_t Ids[] = {0x1000E, 0x1000F, Upper, Lower};
    const uint32_t id = Ids[Rand(4)];
    const int64_t n = int64_t(m_lines.size());
    const int32_t columns = m_doc->GetSepPosCount();
    int32_t c1 = int32_t(Rand(columns)), c2 = Rand(2) ? c1 : int32_t(Rand(columns));
    const bool cells = Rand(3) == 0;
    int64_t y1 = 0, y2 = n - 1;
    std::ostringstream step;
    step << "id " << id;
    if (cells) {
        y1 = Rand(n);
        y2 = Rand(n);
        m_doc->m_bCsvCellMode = 1;
        d.m_ptCellAnchor = {c1, y1};
        d.m_ptCell = {c2, y2};
        p.pane.view.SetLogicalCaretData(m_doc->CellToLogical(d.m_ptCell, nullptr), false);
        step << " cells (" << c1 << "," << y1 << ")-(" << c2 << "," << y2 << ")";
    } else {
        p.pane.view.SelectColumns(c1, c2, false);
        CPointU top, bottom;
        p.pane.view.GetLogicalSelTopBottom(top, bottom, false);
        step << " columns " << c1 << "-" << c2 << (d.m_bBox ? " box" : " text");
        if (!d.m_bSel) {
            // The columns hold no text: nothing to convert.
            m_log.push_back(step.str() + " (no text)");
            return true;
        }
        y1 = top.y;
        y2 = bottom.y;
    }
    m_log.push_back(step.str() + " over " + Text(m_lines) + " view " + Seen());
    if (c1 > c2)
        std::swap(c1, c2);
    if (y1 > y2)
        std::swap(y1, y2);
    std::vector<std::u16string> want = m_lines;
    for (int64_t y = y1; y <= y2; ++y)
        want[size_t(y)] = CellsConverted(id, m_lines[size_t(y)], c1, c2);
    const std::string before = Seen();
    const int result = p.Convert(id);
    ++m_nSteps;
    if (want == m_lines) {
        if (LinesOf(*m_doc) != m_lines)
            return Fail("a conversion with nothing to convert changed the text", report);
        if (Seen() != before)
            return Fail("a conversion with nothing to convert changed the view:\n  view " + Seen() + "\n  want " + before,
                        report);
        return true;
    }
    if (result != 0)
        return Fail("conversion answered " + std::to_string(result), report);
    if (LinesOf(*m_doc) != want)
        return Fail("text differs after the conversion", report);
    const std::vector<std::u16string> old = m_lines;
    m_lines = want;
    const std::string after = Seen();
    if (!m_doc->m_bModified || m_doc->IsUndoEmpty() || !m_doc->IsRedoEmpty())
        return Fail("modified flag or undo and redo offered wrong: " + after, report);
    // In text the columns stay selected; in cell mode the caret stays on a line.
    if (!cells && (d.m_nSelColFirst < 0 || d.m_nSelColLast < 0))
        return Fail("the columns were dropped: " + after, report);
    for (int round = 0; round < 2; ++round) {
        if (p.pane.view.UndoRedo(false) != 1 || LinesOf(*m_doc) != old)
            return Fail("undo did not give the text back", report);
        if (Seen() != before)
            return Fail("the view after undo:\n  view " + Seen() + "\n  want " + before, report);
        if (m_doc->IsRedoEmpty())
            return Fail("redo not offered after undo", report);
        if (p.pane.view.UndoRedo(true) != 1 || LinesOf(*m_doc) != want)
            return Fail("redo did not give the result back", report);
        if (!m_doc->IsRedoEmpty())
            return Fail("redo still offered after redoing the last step", report);
        if (Seen() != after)
            return Fail("the view after redo:\n  view " + Seen() + "\n  want " + after, report);
    }
    // Now and then the step stays undone: the next one drops what Redo offered.
    if (Rand(4) == 0) {
        p.pane.view.UndoRedo(false);
        m_lines = old;
        m_log.push_back("undo");
    }
    return true;
}

bool CRaggedColumnsModel::Run(int steps, std::string& report)
{
    static const char16_t* const Words[] = {u"", u"a b", u"cd", u"Ef", u"x", u"gh i"};
    const int64_t count = 2 + Rand(4);
    for (int64_t i = 0; i < count; ++i) {
        std::u16string line;
        const int64_t cells = 1 + Rand(4);
        for (int64_t c = 0; c < cells; ++c)
            line += (c ? u"," : u"") + std::u16string(Words[Rand(6)]);
        m_lines.push_back(line);
    }
    m_doc = std::make_unique<CConvertDoc>();
    m_doc->Load(m_lines);
    m_doc->m_nCsvMode = m_modes.Add(u",", false, false);
    m_doc->m_anSepPos = {10, 20, 30, 40};
    m_pane = std::make_unique<CConvertPane>(*m_doc);
    for (int i = 0; i < steps; ++i)
        if (!Step(report))
            return false;
    return true;
}

// Rows "a b,cd" / "ef,gh,i j,kl" / "mn", the middle column selected in text: deleting or
// clearing it, Undo and Redo select that column again, not the first two.
TEST(ConvertSelection, RedoOfAConversionOfColumnsOverRaggedRowsSelectsTheSameColumns)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    for (const uint32_t id : {0x1000Eu, 0x1000Fu}) {
        SCOPED_TRACE(id);
        CTestModes modes;
        CConvertDoc doc;
        doc.Load({u"a b,cd", u"ef,gh,i j,kl", u"mn"});
        doc.m_nCsvMode = modes.Add(u",", false, false);
        doc.m_anSepPos = {10, 20, 30, 40};
        CConvertPane p(doc);
        CViewData& d = p.pane.data();
        ASSERT_EQ(p.pane.view.SelectColumns(1, 1, false), 0);
        const std::string before = StateOf(d).Text();
        ASSERT_EQ(p.Convert(id), 0);
        const std::string after = StateOf(d).Text();
        EXPECT_EQ(d.m_nSelColFirst, 1);
        EXPECT_EQ(d.m_nSelColLast, 1);
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(StateOf(d).Text(), before);
        ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
        EXPECT_EQ(StateOf(d).Text(), after);
        EXPECT_EQ(d.m_nSelColFirst, 1);
        EXPECT_EQ(d.m_nSelColLast, 1);
    }
}

// Rows "A B" / "" with columns 0 to 2 selected in text (more columns than the text
// holds): deleting them leaves only empty lines, where the selection is one point; Undo
// and Redo select the same columns again, not only the first.
TEST(ConvertSelection, RedoOfADeleteOfEveryColumnOverRaggedRowsSelectsThemAll)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    CTestModes modes;
    CConvertDoc doc;
    doc.Load({u"A B", u""});
    doc.m_nCsvMode = modes.Add(u",", false, false);
    doc.m_anSepPos = {10, 20, 30, 40};
    CConvertPane p(doc);
    CViewData& d = p.pane.data();
    // A selection of nothing is no selection, whatever its flag says.
    auto seen = [&d] {
        CViewState state = StateOf(d);
        state.bSel = state.bSel && !PosEqual(state.start, state.end);
        return state.Text();
    };
    ASSERT_EQ(p.pane.view.SelectColumns(0, 2, false), 0);
    const std::string before = seen();
    ASSERT_EQ(p.Convert(0x1000E), 0);
    EXPECT_EQ(LinesOf(doc), (std::vector<std::u16string>{u"", u""}));
    const std::string after = seen();
    EXPECT_EQ(d.m_nSelColFirst, 0);
    EXPECT_EQ(d.m_nSelColLast, 2);
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(seen(), before);
    ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
    EXPECT_EQ(seen(), after);
    EXPECT_EQ(d.m_nSelColFirst, 0);
    EXPECT_EQ(d.m_nSelColLast, 2);
}

TEST(ConvertSelection, ModelCheckOfColumnConversionsOverRaggedRows)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    int steps = 0;
    for (uint64_t seed = 1; seed <= Seeds(300); ++seed) {
        CRaggedColumnsModel model(seed * 6151 + 3);
        std::string report;
        ASSERT_TRUE(model.Run(6, report)) << "seed " << seed << "\n" << report;
        steps += model.m_nSteps;
    }
    EXPECT_GE(steps, 1000);
}

// ---- indents among other edits, undo and redo: a model check --------------------------------

/// A step the reference can undo: the text, the modified flag and the view before and
/// after it.
struct CHistoryStep {
    std::vector<std::u16string> before, after;
    std::string viewBefore, viewAfter, viewLeft;
    /// Each line's change mark before and after it (empty: a save came between, the marks
    /// are checked against the saved text instead).
    std::string marksBefore, marksAfter;
    /// Which lines hold text unlike the saved one, before and after it (empty: not known).
    std::vector<bool> dirtyBefore, dirtyAfter;
    std::string name;
    /// Undone once: the view its Redo gives back is the one that first Undo began from.
    bool undone = false;
};

/// Seeded edits over a document (LF or CRLF, tabs or spaces for indentation): indents and
/// unindents of whole lines (by the command and by the Tab key's road), typing, Enter,
/// pastes, deletes, line joins, indents whose store of a line fails, case conversions, saves to a file, Undo and Redo, each checked against a
/// reference of the text and two stacks of steps: after every step the text, the modified
/// flag, the caret and selection, what Undo and Redo offer and the change marks equal the
/// reference's (every line unlike the saved text is marked; in memory, Undo and Redo give
/// back the marks of the state they reach while no save came between).
class CIndentHistoryModel {
public:
    CIndentHistoryModel(uint64_t seed, const CTextStorage& storage, bool crlf, bool spaces, bool longDoc)
        : m_rng(seed), m_storage(storage), m_bCrlf(crlf), m_bSpaces(spaces), m_bLong(longDoc)
    {
    }
    bool Run(int steps, std::string& report);
    int m_nIndents = 0, m_nUndos = 0, m_nRedos = 0, m_nFaults = 0;

private:
    int64_t Rand(int64_t n) { return n <= 0 ? 0 : int64_t(m_rng() % uint64_t(n)); }
    std::u16string Word()
    {
        static const char16_t Units[] = u"aBc  \tXy";
        std::u16string w;
        for (int64_t i = Rand(6); i > 0; --i)
            w += Units[Rand(int64_t(std::size(Units) - 1))];
        return w;
    }
    std::string View() const { return StateOf(m_pane->pane.data()).Visible(); }
    bool Modified() const { return m_doc->m_bModified != 0; }
    bool Check(const std::string& what, std::string& report);
    bool Fail(const std::string& why, std::string& report);
    /// The whole lines [top, bottom] indented (or unindented) in the reference.
    void IndentLines(int64_t top, int64_t bottom, bool unindent);
    bool Step(std::string& report);

    std::mt19937_64 m_rng;
    CTextStorage m_storage;
    bool m_bCrlf, m_bSpaces, m_bLong;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CConvertDoc> m_doc;
    std::unique_ptr<CConvertPane> m_pane;
    std::vector<std::u16string> m_lines;
    std::vector<CHistoryStep> m_undo, m_redo;
    /// The depth of the undo stack at the last save (-1: no state reached by undo and redo).
    int64_t m_nSavedAt = 0;
    /// The lines changed since the last save (the open is one), moving with their lines
    /// (empty: not known); the file saves go to.
    std::vector<bool> m_dirty;
    std::unique_ptr<CTempTestFile> m_saveFile;
    /// A new step's change of the line count: by m_nShift lines below line m_nShiftAt.
    int64_t m_nShiftAt = -1, m_nShift = 0;
    /// The marks the state reached shows (empty: not known).
    std::string m_marks;
    std::string m_view;
    /// A second view the step may show (Redo: the view the step left, or the one its first
    /// Undo began from).
    std::string m_viewOr;
    std::vector<std::string> m_log;
};

bool CIndentHistoryModel::Fail(const std::string& why, std::string& report)
{
    std::ostringstream out;
    out << m_storage.name << (m_bCrlf ? " crlf" : " lf") << (m_bSpaces ? " spaces" : " tabs") << ": " << why
        << "\nsteps:\n";
    for (const std::string& l : m_log)
        out << "  " << l << "\n";
    out << "expected: " << Text(m_lines) << "\nactual:   " << Text(LinesOf(*m_doc)) << "\n";
    report = out.str();
    return false;
}

bool CIndentHistoryModel::Check(const std::string& what, std::string& report)
{
    if (LinesOf(*m_doc) != m_lines)
        return Fail(what + ": the text", report);
    const bool modified = int64_t(m_undo.size()) != m_nSavedAt;
    if (Modified() != modified)
        return Fail(what + ": modified " + std::to_string(Modified()) + ", expected " + std::to_string(modified),
                    report);
    if (m_doc->GetUndoGroupCount(false, -1) != int64_t(m_undo.size()) ||
        m_doc->GetUndoGroupCount(true, -1) != int64_t(m_redo.size()) || m_doc->IsUndoEmpty() != m_undo.empty() ||
        m_doc->IsRedoEmpty() != m_redo.empty())
        return Fail(what + ": undo offers " + std::to_string(m_doc->GetUndoGroupCount(false, -1)) + " redo " +
                        std::to_string(m_doc->GetUndoGroupCount(true, -1)) + ", expected " +
                        std::to_string(m_undo.size()) + " and " + std::to_string(m_redo.size()),
                    report);
    if (!m_view.empty() && View() != m_view && View() != m_viewOr)
        return Fail(what + ": the view " + View() + ", expected " + m_view + (m_viewOr.empty() ? "" : " or ") +
                        m_viewOr,
                    report);
    // Unsaved text shows as changed: a line changed since the save is marked.
    if (m_dirty.size() == m_lines.size())
        for (size_t y = 0; y < m_lines.size(); ++y)
            if (m_dirty[y] && m_doc->GetLineRevision(int64_t(y)) == 0)
                return Fail(what + ": line " + std::to_string(y) + " changed since the save is not marked", report);
    if (&m_storage == &TextStorages[0] && !m_marks.empty() && MarksOf(*m_doc) != m_marks)
        return Fail(what + ": the marks " + MarksOf(*m_doc) + ", expected " + m_marks, report);
    return true;
}

void CIndentHistoryModel::IndentLines(int64_t top, int64_t bottom, bool unindent)
{
    const int tab = std::max(m_doc->GetConfigTabSpace(), 1);
    const std::u16string prefix = m_bSpaces ? std::u16string(size_t(tab), u' ') : std::u16string(u"\t");
    for (int64_t y = top; y <= bottom; ++y) {
        std::u16string& line = m_lines[size_t(y)];
        if (!unindent) {
            if (!line.empty())
                line = prefix + line;
        } else {
            line = ConvertPiece(Unindent, line, tab, false);
        }
    }
}

bool CIndentHistoryModel::Step(std::string& report)
{
    CConvertPane& p = *m_pane;
    ov::CBasicView& view = p.pane.view;
    const int64_t n = int64_t(m_lines.size());
    const int64_t roll = Rand(100);
    std::ostringstream step;
    if (roll < 14 && !m_undo.empty()) {
        view.Deselect();
        step << "undo (" << m_undo.back().name << ")";
        m_log.push_back(step.str());
        // Undo gives back the view the step began from; its Redo the view the step left or
        // the one its first Undo began from.
        const std::string at = View();
        if (view.UndoRedo(false) != 1)
            return Fail("undo refused", report);
        CHistoryStep s = std::move(m_undo.back());
        m_undo.pop_back();
        m_lines = s.before;
        m_view = s.viewBefore;
        m_viewOr.clear();
        m_marks = s.marksBefore;
        m_dirty = s.dirtyBefore;
        if (!s.undone)
            s.viewAfter = at;
        s.undone = true;
        m_redo.push_back(std::move(s));
        ++m_nUndos;
        return Check(step.str(), report);
    }
    if (roll < 24 && !m_redo.empty()) {
        view.Deselect();
        step << "redo (" << m_redo.back().name << ")";
        m_log.push_back(step.str());
        if (view.UndoRedo(true) != 1)
            return Fail("redo refused", report);
        CHistoryStep s = std::move(m_redo.back());
        m_redo.pop_back();
        m_lines = s.after;
        m_view = s.viewAfter;
        m_viewOr = s.viewLeft;
        m_marks = s.marksAfter;
        m_dirty = s.dirtyAfter;
        m_undo.push_back(std::move(s));
        ++m_nRedos;
        return Check(step.str(), report);
    }
    if (roll < 27) {
        // Saved to a file: the text here is the saved one, no line is marked, and the
        // marks a state reached by Undo or Redo shows are its lines unlike this text. (A
        // document whose lines stay in a file writes the file and keeps its state: the app
        // opens the saved file anew.)
        m_log.push_back("save");
        if (!m_saveFile)
            m_saveFile = std::make_unique<CTempTestFile>(std::string());
        const bool adopts = !m_doc->ReadsLinesInPlace() && !m_doc->UsesTempFile();
        if (m_doc->SaveFile(m_saveFile->Path(), 65001, false, 0, false) < 0)
            return Fail("save refused " + std::to_string(uint32_t(m_doc->m_hrSave)), report);
        if (adopts) {
            m_nSavedAt = int64_t(m_undo.size());
            m_dirty.assign(m_lines.size(), false);
            for (std::vector<CHistoryStep>* stack : {&m_undo, &m_redo})
                for (CHistoryStep& h : *stack) {
                    h.marksBefore.clear(), h.marksAfter.clear();
                    h.dirtyBefore.clear(), h.dirtyAfter.clear();
                }
            m_marks = std::string();
            for (size_t y = 0; y < m_lines.size(); ++y)
                m_marks += "0,";
        }
        return Check("save", report);
    }
    CHistoryStep s;
    s.before = m_lines;
    s.marksBefore = MarksOf(*m_doc);
    s.dirtyBefore = m_dirty;
    m_nShiftAt = -1;
    m_nShift = 0;
    const auto pos = [&](int64_t y) { return CPointU{Rand(int64_t(m_lines[size_t(y)].size()) + 1), y}; };
    m_doc->GetEditState().m_bNewUndoGroup = true;
    if (roll < 62) {
        // Whole lines indented or unindented: a selection over two lines or more (its
        // bottom at a line's start leaves that line), or the caret alone (its line).
        const bool unindent = Rand(2) != 0;
        int64_t top = Rand(n), bottom = top;
        if (Rand(5) == 0) {
            view.ClickAt(pos(top), false, false);
        } else {
            if (n < 2)
                return true;
            top = Rand(n - 1);
            bottom = top + 1 + Rand(n - top - 1);
            const CPointU end = Rand(4) == 0 ? CPointU{0, bottom} : pos(bottom);
            if (Rand(2))
                p.Select({Rand(int64_t(m_lines[size_t(top)].size()) + 1), top}, end);
            else
                p.Select(end, {Rand(int64_t(m_lines[size_t(top)].size()) + 1), top});
            if (end.x == 0)
                --bottom;
        }
        s.viewBefore = View();
        // Tab and Shift+Tab over a selection, and Ctrl+] and Ctrl+[ with the caret alone,
        // take the view's own road.
        const bool key = Rand(3) == 0;
        s.name = std::string(unindent ? "unindent" : "indent") + (key ? " by key" : "");
        step << s.name << " lines " << top << "-" << bottom << " view " << s.viewBefore;
        m_log.push_back(step.str());
        IndentLines(top, bottom, unindent);
        const bool changed = m_lines != s.before;
        // Now and then the store of a line the step changes (not its last) fails: the
        // lines go back, the text, marks and history as they were.
        int64_t fault = -1;
        if (!key && Rand(6) == 0)
            for (int64_t y = top; y < bottom && fault < 0; ++y)
                if (m_lines[size_t(y)] != s.before[size_t(y)])
                    fault = y;
        if (fault >= 0) {
            step << " the store of line " << fault << " fails";
            m_log.back() = step.str();
            g_nFaultLine = fault;
            m_doc->m_pConvertSeamForTest = &InjectFault;
            const int result = p.Convert(unindent ? Unindent : Indent);
            m_doc->m_pConvertSeamForTest = nullptr;
            g_nFaultLine = -1;
            m_lines = s.before;
            if (result != Failed)
                return Fail(step.str() + ": result " + std::to_string(result), report);
            ++m_nFaults;
            if (&m_storage == &TextStorages[0] && MarksOf(*m_doc) != s.marksBefore)
                return Fail(step.str() + ": the marks " + MarksOf(*m_doc) + ", expected " + s.marksBefore, report);
            m_view.clear();  // the selection a failed step leaves is its own matter
            return Check(step.str(), report);
        }
        if (key) {
            view.IndentLines(unindent);
        } else if (const int result = p.Convert(unindent ? Unindent : Indent); result != (changed ? 0 : 1)) {
            return Fail(step.str() + ": result " + std::to_string(result), report);
        }
        m_nIndents += !unindent && changed;
    } else if (roll < 72) {
        // Typing, Enter (an indented line split too) or a paste with a line break.
        const CPointU at = pos(Rand(n));
        const int64_t kind = Rand(3);
        view.ClickAt(at, false, false);
        s.viewBefore = View();
        s.name = kind == 0 ? "type" : kind == 1 ? "enter" : "paste";
        step << s.name << " at " << PosText(at);
        m_log.push_back(step.str());
        std::u16string& line = m_lines[size_t(at.y)];
        if (kind == 0) {
            view.Type(u'z');
            line.insert(size_t(at.x), 1, u'z');
        } else {
            const std::u16string head = kind == 1 ? u"" : u"p", tail = kind == 1 ? u"" : u"\tq";
            if (kind == 1)
                view.Type(13);
            else
                view.Paste(head + u"\n" + tail, 1, false, false, nullptr);
            const std::u16string rest = tail + line.substr(size_t(at.x));
            line = line.substr(0, size_t(at.x)) + head;
            m_lines.insert(m_lines.begin() + ptrdiff_t(at.y) + 1, rest);
            m_nShiftAt = at.y;
            m_nShift = 1;
        }
        m_doc->FinishTypedText(true);
    } else if (roll < 82) {
        // Delete at a place; at a line's end it joins the next line.
        const CPointU at = pos(Rand(n));
        view.ClickAt(at, false, false);
        s.viewBefore = View();
        s.name = "delete";
        step << "delete at " << PosText(at);
        m_log.push_back(step.str());
        view.Key(ov::ID_DELETE);
        m_doc->FinishTypedText(true);
        std::u16string& line = m_lines[size_t(at.y)];
        if (at.x < int64_t(line.size())) {
            line.erase(size_t(at.x), 1);
        } else if (at.y + 1 < n) {
            line += m_lines[size_t(at.y) + 1];
            m_lines.erase(m_lines.begin() + ptrdiff_t(at.y) + 1);
            m_nShiftAt = at.y;
            m_nShift = -1;
        }
    } else if (roll < 90) {
        // Lines joined: the line breaks inside a selection from a line's start to a later
        // line's start go.
        if (n < 3)
            return true;
        const int64_t top = Rand(n - 2), bottom = top + 2 + Rand(std::min<int64_t>(n - top - 2, 3));
        // (An empty line is a paragraph's end the join keeps.)
        for (int64_t y = top; y <= bottom; ++y)
            if (m_lines[size_t(y)].empty())
                return true;
        p.Select({0, top}, {0, bottom});
        s.viewBefore = View();
        s.name = "join";
        step << "join lines " << top << "-" << bottom;
        m_log.push_back(step.str());
        if (view.JoinLines(false) != 0)
            return Fail(step.str() + ": refused", report);
        // Every break inside the selection goes, the one before its end too.
        std::u16string joined;
        for (int64_t y = top; y <= bottom; ++y)
            joined += m_lines[size_t(y)];
        m_lines.erase(m_lines.begin() + ptrdiff_t(top) + 1, m_lines.begin() + ptrdiff_t(bottom) + 1);
        m_lines[size_t(top)] = joined;
        m_nShiftAt = top;
        m_nShift = -(bottom - top);
    } else {
        // Upper or lower case over a selection of a line or more.
        const int64_t top = Rand(n), bottom = std::min(n - 1, top + Rand(3));
        CPointU a = pos(top), b = pos(bottom);
        if (b.y == a.y && b.x < a.x)
            std::swap(a, b);
        if (PosEqual(a, b))
            return true;  // nothing selected: refused
        p.Select(a, b);
        const bool upper = Rand(2) != 0;
        s.viewBefore = View();
        s.name = upper ? "upper" : "lower";
        step << s.name << " " << PosText(a) << "-" << PosText(b);
        m_log.push_back(step.str());
        for (int64_t y = a.y; y <= b.y; ++y) {
            std::u16string& line = m_lines[size_t(y)];
            const size_t from = y == a.y ? size_t(a.x) : 0, to = y == b.y ? size_t(b.x) : line.size();
            line.replace(from, to - from, ConvertPiece(upper ? Upper : Lower, line.substr(from, to - from), 4, false));
        }
        const int result = p.Convert(upper ? Upper : Lower);
        const bool changed = m_lines != s.before;
        if (result != (changed ? 0 : 1))
            return Fail(step.str() + ": result " + std::to_string(result), report);
    }
    s.after = m_lines;
    s.viewAfter = s.viewLeft = View();
    s.marksAfter = MarksOf(*m_doc);
    m_view = s.viewAfter;
    m_viewOr.clear();
    m_marks.clear();
    // The lines the step changed join those changed since the save; lines it added are
    // changed, lines it took away go.
    if (!m_dirty.empty()) {
        if (m_nShift > 0)
            m_dirty.insert(m_dirty.begin() + ptrdiff_t(m_nShiftAt) + 1, size_t(m_nShift), true);
        else if (m_nShift < 0)
            m_dirty.erase(m_dirty.begin() + ptrdiff_t(m_nShiftAt) + 1,
                          m_dirty.begin() + ptrdiff_t(m_nShiftAt) + 1 - ptrdiff_t(m_nShift));
        if (m_nShift != 0)
            m_dirty[size_t(m_nShiftAt)] = true;
        else
            for (size_t y = 0; y < s.after.size(); ++y)
                if (s.after[y] != s.before[y])
                    m_dirty[y] = true;
    }
    s.dirtyAfter = m_dirty;
    if (s.after != s.before) {
        // A new step: the states Redo reached are gone, a save among them too.
        if (m_nSavedAt > int64_t(m_undo.size()))
            m_nSavedAt = -1;
        m_undo.push_back(std::move(s));
        m_redo.clear();
    }
    return Check(step.str(), report);
}

bool CIndentHistoryModel::Run(int steps, std::string& report)
{
    const int64_t count = m_bLong ? 2100 + Rand(400) : 3 + Rand(8);
    std::string bytes;
    for (int64_t i = 0; i < count; ++i) {
        const std::u16string l = Rand(6) == 0 ? std::u16string() : Word() + u"w" + Word();
        m_lines.push_back(l);
        for (const char16_t c : l)
            bytes += char(c);
        bytes += m_bCrlf ? "\r\n" : "\n";
    }
    // The last line ends without a break.
    bytes.resize(bytes.size() - (m_bCrlf ? 2 : 1));
    m_file = std::make_unique<CTempTestFile>(bytes);
    m_doc = std::make_unique<CConvertDoc>();
    if (OpenInStorage(*m_doc, m_file->Path(), 65001, m_storage) < 0 || !IsInStorage(*m_doc, m_storage))
        return Fail("could not open", report);
    m_doc->m_nRestrictTop = m_doc->m_nRestrictBottom = -1;
    m_doc->m_config.m_CustomizeInfo.m_nTabSpace = 4;
    m_doc->m_config.m_CustomizeInfo.m_bInsertSpacesTab = m_bSpaces ? 1 : 0;
    // The conversion's workers take even a few lines.
    m_doc->m_nConvertMinItemsForTest = 1;
    m_doc->m_nConvertSlotsForTest = 4;
    m_pane = std::make_unique<CConvertPane>(*m_doc);
    // The open is a save point.
    m_nSavedAt = 0;
    m_dirty.assign(m_lines.size(), false);
    if (!Check("opened", report))
        return false;
    for (int i = 0; i < steps; ++i)
        if (!Step(report))
            return false;
    // Everything undone gives the text opened, then everything redone the text now.
    const std::vector<std::u16string> now = m_lines;
    const size_t depth = m_undo.size();
    while (!m_undo.empty()) {
        m_pane->pane.view.Deselect();
        const std::string at = View();
        if (m_pane->pane.view.UndoRedo(false) != 1)
            return Fail("undo to the start refused", report);
        m_lines = m_undo.back().before;
        m_view = m_undo.back().viewBefore;
        m_viewOr.clear();
        m_marks = m_undo.back().marksBefore;
        m_dirty = m_undo.back().dirtyBefore;
        ++m_nUndos;
        if (!m_undo.back().undone)
            m_undo.back().viewAfter = at;
        m_undo.back().undone = true;
        m_redo.push_back(std::move(m_undo.back()));
        m_undo.pop_back();
        if (!Check("undo to the start", report))
            return false;
    }
    for (size_t k = 0; k < depth; ++k) {
        m_pane->pane.view.Deselect();
        if (m_pane->pane.view.UndoRedo(true) != 1)
            return Fail("redo to the end refused", report);
        m_lines = m_redo.back().after;
        m_view = m_redo.back().viewAfter;
        m_viewOr = m_redo.back().viewLeft;
        m_marks = m_redo.back().marksAfter;
        m_dirty = m_redo.back().dirtyAfter;
        ++m_nRedos;
        m_undo.push_back(std::move(m_redo.back()));
        m_redo.pop_back();
        if (!Check("redo to the end", report))
            return false;
    }
    if (m_lines != now)
        return Fail("redone to a different text", report);
    return true;
}

/// The team of workers for a test's lifetime.
class CWorkersGuard {
public:
    explicit CWorkersGuard(int workers) : m_nSaved(ParallelSortDetail::SetTeamThreadsForTest(workers)) {}
    ~CWorkersGuard() { ParallelSortDetail::SetTeamThreadsForTest(m_nSaved); }
    CWorkersGuard(const CWorkersGuard&) = delete;
    CWorkersGuard& operator=(const CWorkersGuard&) = delete;

private:
    int m_nSaved;
};

class CIndentHistoryModelTest : public ::testing::TestWithParam<int> {};

TEST_P(CIndentHistoryModelTest, IndentsAmongEditsUndoAndRedoFollowTheReference)
{
    CPaneSettingsGuard settings;
    const CWorkersGuard workers(GetParam());
    int indents = 0, undos = 0, redos = 0, faults = 0;
    const int64_t recordsBefore = CRangeRewrite::IndentRecords();
    for (const CTextStorage& storage : TextStorages) {
        for (uint64_t seed = 1; seed <= Seeds(24); ++seed) {
            const bool crlf = seed % 2 == 0, spaces = seed % 3 == 0, longDoc = seed % 8 == 5;
            CIndentHistoryModel model(seed * 6151 + uint64_t(GetParam()), storage, crlf, spaces, longDoc);
            std::string report;
            ASSERT_TRUE(model.Run(longDoc ? 12 : 40, report)) << "seed " << seed << "\n" << report;
            indents += model.m_nIndents;
            undos += model.m_nUndos;
            redos += model.m_nRedos;
            faults += model.m_nFaults;
        }
    }
    EXPECT_GE(indents, 200);
    EXPECT_GE(undos, 100);
    EXPECT_GE(redos, 50);
    EXPECT_GE(faults, 20);
    // The indent record took its road often enough to be covered.
    EXPECT_GE(CRangeRewrite::IndentRecords() - recordsBefore, 100);
}

std::string WorkersName(const ::testing::TestParamInfo<int>& info)
{
    return std::to_string(info.param) + "_workers";
}

INSTANTIATE_TEST_SUITE_P(Workers, CIndentHistoryModelTest, ::testing::Values(1, 15), WorkersName);

// ---- the listed-lines record ------------------------------------------------------------

/// What Undo and Redo offer (each entry's text and code) and how many steps each has.
std::string OffersOf(CConvertDoc& doc)
{
    std::string out;
    for (const bool redo : {false, true}) {
        std::vector<CUndoInfo> entries;
        doc.GetUndoInfoArrayCore(entries, -1, redo, false);
        out += redo ? "\nredo" : "\nundo";
        for (const CUndoInfo& e : entries)
            out += " [" + std::string(e.m_strText.begin(), e.m_strText.end()) + "|" + std::to_string(e.m_nCode) + "]";
        out += " groups " + std::to_string(doc.GetUndoGroupCount(redo, -1));
    }
    return out;
}

/// Everything the user sees of a document and its pane after a step: text, change marks,
/// modified flag, selection and caret, what Undo and Redo offer.
std::string SeenOf(CConvertPane& p, CConvertDoc& doc)
{
    std::string out = Text(LinesOf(doc)) + "\nmarks " + MarkLetters(doc) + " " + MarksOf(doc) + "\nmodified " +
                      std::to_string(doc.m_bModified != 0) + "\nview " + StateOf(p.pane.data()).Visible();
    return out + OffersOf(doc);
}

/// The shape of one seeded run of the model check below.
struct CListedRun {
    int lines;       ///< lines of the document
    int steps;       ///< steps of the run
    int farApart;    ///< lines a far-apart conversion selects at least (one every fifth line when large)
};

/// One seeded run: typing, saves, far-apart upper case, lower case, indent and unindent,
/// clicks that move the caret, Undo and Redo, on two documents, one recording far-apart
/// conversions as one listed-lines record, the other as the records it stands for. After
/// every step everything the user sees is the same. Returns the listed-lines records made.
int64_t RunListedLinesModel(const CTextStorage& storage, const CListedRun& run, uint32_t seed)
{
    const uint32_t ids[] = {Upper, Lower, Indent, 15};
    int64_t listed = 0;
    std::mt19937 rng(seed);
    std::string bytes;
    for (int y = 0; y < run.lines; ++y)
        bytes += std::string(rng() % 3 == 0 ? "  " : "") + (rng() % 2 ? "Line " : "line ") + std::to_string(y) +
                 (rng() % 4 == 0 ? " AbC" : "") + (y + 1 < run.lines ? "\n" : "");
    const CTempTestFile file(bytes);
    CConvertDoc docs[2];
    std::unique_ptr<CConvertPane> panes[2];
    CTempTestFile saved[2] = {CTempTestFile{std::string()}, CTempTestFile{std::string()}};
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(OpenWhole(docs[k], file, storage));
        if (::testing::Test::HasFailure())
            return listed;
        panes[k] = std::make_unique<CConvertPane>(docs[k]);
    }
    for (int step = 0; step < run.steps; ++step) {
        const uint32_t what = rng() % 12;
        std::vector<CSel> sels;
        uint32_t id = ids[rng() % 4];
        CPointU at{int64_t(rng() % 4), int64_t(rng() % uint32_t(run.lines))};
        if (what >= 3 && what < 7) {
            // Lines far apart, bottom-first, a selection inside each (some lines in blocks
            // of two).
            std::vector<int64_t> lines;
            if (run.farApart > 0) {
                for (int64_t y = rng() % 3; y < run.lines; y += 5)
                    lines.push_back(y);
            }
            for (int n = int(rng() % 6) + 1; n-- > 0;) {
                const int64_t y = int64_t(rng() % uint32_t(run.lines));
                lines.push_back(y);
                if (rng() % 3 == 0 && y + 1 < run.lines)
                    lines.push_back(y + 1);
            }
            std::sort(lines.begin(), lines.end());
            lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
            EXPECT_GE(lines.size(), size_t(run.farApart));
            for (size_t k = lines.size(); k-- > 0;)
                sels.push_back(Sel(int32_t(rng() % 3), lines[k], int32_t(3 + rng() % 3), lines[k]));
        }
        std::string results;
        for (int k = 0; k < 2; ++k) {
            CConvertPane& p = *panes[k];
            CConvertDoc& doc = docs[k];
            int result = 0;
            if (what < 3) {
                TypeAt(p, doc, at);
            } else if (what < 7) {
                p.Array() = sels;
                const int64_t before = CRangeRewrite::ListedLinesRecords();
                CRangeRewrite::SetListedLinesByLineForTest(k == 1);
                result = p.Convert(id);
                CRangeRewrite::SetListedLinesByLineForTest(false);
                if (k == 0)
                    listed += CRangeRewrite::ListedLinesRecords() - before;
            } else if (what == 7) {
                result = doc.SaveFile(saved[k].Path(), 65001, false, 0, false) >= 0;
            } else if (what < 10) {
                // A click moves the caret (the move goes with the step an Undo takes back).
                p.pane.view.ClickAt(at, false, false);
            } else {
                // Straight after a click the caret note it took goes with the step.
                if (what == 11)
                    p.pane.view.Deselect();
                result = p.pane.view.UndoRedo(what % 2 == 1);
            }
            results += std::to_string(result) + " ";
        }
        SCOPED_TRACE("step " + std::to_string(step) + " kind " + std::to_string(what) + " id " + std::to_string(id));
        EXPECT_EQ(SeenOf(*panes[0], docs[0]), SeenOf(*panes[1], docs[1])) << results;
        const std::string r0 = results.substr(0, results.find(' '));
        EXPECT_EQ(results, r0 + " " + r0 + " ");
        if (::testing::Test::HasFailure())
            return listed;
    }
    EXPECT_TRUE(docs[0].m_prompt.m_messages.empty() && docs[0].m_prompt.m_told.empty());
    return listed;
}

/// Conversions of selections far apart recorded as one listed-lines record against the same
/// conversions recorded as before it (a revision run a block of consecutive lines, an in-line
/// replacement a changed line), over seeded runs in memory and read in place: after every
/// step everything the user sees is the same (text, marks, modified flag, selection, caret,
/// what Undo and Redo offer), a caret moved between a step and its Undo included.
TEST(ConvertSelection, ListedLinesRecordActsAsTheRecordsItStandsFor)
{
    int64_t listed = 0;
    for (const CTextStorage& storage : {TextStorages[0], TextStorages[2]}) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(std::string(storage.name) + " seed " + std::to_string(seed));
            // Every other seed's records keep whole line numbers, as lines 2^32 apart do.
            const CListedLinesForm form(seed % 2 == 0);
            listed += RunListedLinesModel(storage, CListedRun{80, 36, 0}, seed);
            if (HasFailure())
                return;
        }
    }
    EXPECT_GE(listed, 50) << "the listed-lines record was hardly made";
}

/// The same with thousands of lines far apart in memory: the old text is copied on the pool
/// into the record's place in the undo heap (saves between the steps included).
TEST(ConvertSelection, ListedLinesRecordOfThousandsOfLinesActsAsTheRecordsItStandsFor)
{
    int64_t listed = 0;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        listed += RunListedLinesModel(TextStorages[0], CListedRun{12000, 24, 2048}, seed);
        if (HasFailure())
            return;
    }
    EXPECT_GE(listed, 6) << "the listed-lines record was hardly made";
}

/// Both again with the record written by the conversion's workers as they convert each line
/// (from the first listed line on): against the records it stands for, as before.
TEST(ConvertSelection, ListedLinesRecordKeptByTheWorkersActsAsTheRecordsItStandsFor)
{
    const CWorkersKeepSeams seams;
    const int64_t keptBefore = CRangeRewrite::WorkersKeptRecords();
    for (const CTextStorage& storage : {TextStorages[0], TextStorages[2]}) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(std::string(storage.name) + " seed " + std::to_string(seed));
            const CListedLinesForm form(seed % 2 == 0);
            RunListedLinesModel(storage, CListedRun{80, 36, 0}, seed);
            if (HasFailure())
                return;
        }
    }
    for (uint32_t seed = 1; seed <= 2; ++seed) {
        SCOPED_TRACE("thousands of lines, seed " + std::to_string(seed));
        const CListedLinesForm form(seed == 2);
        RunListedLinesModel(TextStorages[0], CListedRun{12000, 24, 2048}, seed);
        if (HasFailure())
            return;
    }
    EXPECT_GE(CRangeRewrite::WorkersKeptRecords() - keptBefore, 40) << "the workers' road was hardly taken";
}

/// The shape of one seeded run of the check of the record of spans.
struct CSpanRun {
    EDocStorage storage;
    uint64_t seed;
    int lines;
    int steps;
    /// Small undo limits: a record limit that trims old steps, "host.maxUndoSize" between
    /// the selected spans' units and their whole lines' (the question asked by the whole
    /// lines), and steps under a high memory load (trimmed as well).
    bool limited = false;
};

/// The memory load the documents of the limited runs see: high while set.
bool g_bSpanRunLoaded = false;
uint32_t SpanRunMemoryLoad() { return g_bSpanRunLoaded ? 100u : 0u; }

/// One seeded run over two documents of one text and storage: far-apart conversions are kept
/// by the workers as the selected spans alone on the first, as whole old lines (the record
/// before the record of spans) on the second; between them typing, conversions that change
/// one line of many, saves, clicks, the move of the document to the line file, Undo and
/// Redo. After every step everything the user sees is the same: text, change marks,
/// modified flag, selections and caret, what Undo and Redo offer and the undo list's
/// entries. Returns the records of spans made.
struct CSpanSeen {
    int asked = 0;    ///< no-undo questions
    int trimmed = 0;  ///< edits after which fewer steps were offered than before plus one
};

int64_t RunSpanRecordModel(const CSpanRun& run, CSpanSeen* seen = nullptr)
{
    const int ids[] = {Upper, Lower, Upper, TrimTrailing, TrimLeading, Indent, Unindent, FullWidth};
    static const char16_t* const words[] = {u"line", u"Stra\u00DFe", u"AbC", u"\u00E9t\u00E9", u"x", u"  ",
                                            u"\U0001F600", u"word\t", u"QUIET", u"a b "};
    std::mt19937_64 rng(run.seed);
    std::u16string text;
    for (int y = 0; y < run.lines; ++y) {
        // Short and empty lines, and lines past what the undo list shows of a text.
        const int n = y % 7 == 3 ? 0 : int(rng() % (y % 5 == 0 ? 30 : 6));
        for (int w = 0; w < n; ++w)
            text += words[rng() % 10];
        if (y + 1 < run.lines)
            text += u"\n";
    }
    CConvertDoc docs[2];
    std::unique_ptr<CTempTestFile> files[2];
    std::unique_ptr<CConvertPane> panes[2];
    CTempTestFile saved[2] = {CTempTestFile{std::string()}, CTempTestFile{std::string()}};
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(FillDocument(docs[k], run.storage, text, files[k]));
        if (::testing::Test::HasFailure())
            return 0;
        docs[k].m_nRestrictTop = docs[k].m_nRestrictBottom = -1;
        panes[k] = std::make_unique<CConvertPane>(docs[k]);
        if (run.limited) {
            docs[k].m_nUndoRecordLimit = 900;
            docs[k].m_pfnMemoryLoad = SpanRunMemoryLoad;
            docs[k].m_prompt.m_bAgree = run.seed % 2 == 0;
        }
    }
    if (run.limited)
        g_HostSettings.m_nMaxUndoSize = 800;
    int64_t spans = 0;
    int trimmed = 0;
    std::vector<CSel> last;
    bool moved = false;
    for (int step = 0; step < run.steps; ++step) {
        const uint32_t what = uint32_t(rng() % 15);
        const int id = ids[rng() % 8];
        const int64_t lines = docs[0].GetLineCount();
        std::vector<CSel> sels;
        if (what >= 2 && what < 8) {
            // Lines far apart, bottom-first, a selection inside each (empty ones among
            // them); or the last far-apart selections again with one line more, so that one
            // line of many changes.
            std::vector<int64_t> chosen;
            if (what == 7 && !last.empty()) {
                for (const CSel& sel : last)
                    chosen.push_back(sel.m_nStartLine);
                chosen.push_back(int64_t(rng() % uint64_t(lines)));
            } else {
                for (int64_t y = int64_t(rng() % 4); y < lines; y += 3 + int64_t(rng() % 5))
                    chosen.push_back(y);
            }
            std::sort(chosen.begin(), chosen.end());
            chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
            const auto old = last;
            for (size_t k = chosen.size(); k-- > 0;) {
                const int64_t y = chosen[k];
                const int32_t len = docs[0].GetLineLength(y, true);
                const auto again = std::find_if(old.begin(), old.end(), [&](const CSel& s) { return s.m_nStartLine == y; });
                if (what == 7 && again != old.end() && again->m_nEndPos <= len) {
                    sels.push_back(*again);
                    continue;
                }
                const int32_t from = len > 0 ? int32_t(rng() % uint64_t(len + 1)) : 0;
                const int32_t to = from + (len > from ? int32_t(rng() % uint64_t(len - from + 1)) : 0);
                sels.push_back(Sel(from, y, to, y));
            }
            last = sels;
        }
        std::string results;
        g_bSpanRunLoaded = run.limited && rng() % 4 == 0;
        const int64_t groupsBefore = docs[0].GetUndoGroupCount(false, -1);
        // Some conversions go into an undo group the user combines, with a second one over
        // the same lines (decided by the step alone: the runs draw what they drew before;
        // the limited runs count the steps trimmed as before).
        const bool combined = !run.limited && what >= 2 && what < 8 && step % 6 == 5;
        for (int k = 0; k < 2; ++k) {
            CConvertPane& p = *panes[k];
            CConvertDoc& doc = docs[k];
            const CPointU at{int64_t(step % 5), int64_t(uint64_t(step) * 7919 % uint64_t(lines))};
            int result = 0;
            if (what < 2) {
                TypeAt(p, doc, {std::min<int64_t>(at.x, doc.GetLineLength(at.y, true)), at.y});
            } else if (what < 8) {
                p.Array() = sels;
                const int64_t before = CRangeRewrite::SpanRecords();
                // Under the small limits the second document keeps the old text the frame's
                // own way (no workers' record), which measures the lines apart.
                CRangeRewrite::SetListedLinesWholeForTest(k == 1);
                // The second document writes its selection records at once, not beside the check.
                CDocCore::SetSelRecordsLaterLeastForTest(k == 1 ? std::numeric_limits<int64_t>::max() : 1);
                if (k == 1 && run.limited)
                    CRangeRewrite::SetWorkersKeepLeastForTest(std::numeric_limits<int64_t>::max());
                CEditState& state = doc.GetEditState();
                if (combined) {
                    // Opened as the editor's combined undo opens it.
                    state.m_bNewUndoGroup = true;
                    state.m_nCombineUndo = 2;
                }
                result = p.Convert(uint32_t(id));
                if (combined) {
                    // Another conversion of the same lines in the same step: the back half of
                    // each line (changing lengths by turns), then the group closed.
                    std::vector<CSel> more;
                    for (const CSel& sel : sels) {
                        const int32_t len = doc.GetLineLength(sel.m_nStartLine, true);
                        more.push_back(Sel(len / 2, sel.m_nStartLine, len, sel.m_nStartLine));
                    }
                    p.Array() = more;
                    results += std::to_string(result) + ",";
                    result = p.Convert(uint32_t(step % 12 == 5 ? Indent : Upper));
                    state.m_nCombineUndo = 0;
                    state.m_bNewUndoGroup = true;
                }
                CRangeRewrite::SetListedLinesWholeForTest(false);
                CDocCore::SetSelRecordsLaterLeastForTest(1);
                if (k == 1 && run.limited)
                    CRangeRewrite::SetWorkersKeepLeastForTest(1);
                if (k == 0)
                    spans += CRangeRewrite::SpanRecords() - before;
                else
                    EXPECT_EQ(CRangeRewrite::SpanRecords(), before) << "the whole-line record kept spans";
            } else if (what == 8) {
                result = doc.SaveFile(saved[k].Path(), 65001, false, 0, false) >= 0;
            } else if (what == 9) {
                p.pane.view.ClickAt({0, at.y}, false, false);
            } else if (what == 10 && !moved && run.storage == EDocStorage::Memory) {
                // The lines go to the line file: Undo reads them from there.
                result = doc.SetWriteTempSub();
                if (k == 1)
                    moved = true;
            } else {
                if (what % 3 == 0)
                    p.pane.view.Deselect();
                result = p.pane.view.UndoRedo(what == 14);
            }
            results += std::to_string(result) + " ";
        }
        SCOPED_TRACE("step " + std::to_string(step) + " kind " + std::to_string(what) + " id " + std::to_string(id));
        EXPECT_EQ(SeenOf(*panes[0], docs[0]), SeenOf(*panes[1], docs[1])) << results;
        const std::string r0 = results.substr(0, results.find(' '));
        EXPECT_EQ(results, r0 + " " + r0 + " ");
        EXPECT_EQ(docs[0].m_prompt.m_told, docs[1].m_prompt.m_told);
        EXPECT_EQ(docs[0].m_prompt.m_messages, docs[1].m_prompt.m_messages);
        EXPECT_EQ(docs[0].m_prompt.m_nAsked, docs[1].m_prompt.m_nAsked) << "the no-undo question";
        EXPECT_EQ(docs[0].m_UndoList.Size(), docs[1].m_UndoList.Size()) << "steps trimmed otherwise";
        const int64_t groupsAfter = docs[0].GetUndoGroupCount(false, -1);
        // An edit done (not declined, history not given up) that left no more steps offered.
        if (what < 8 && r0 == "0" && groupsBefore >= 2 && groupsAfter >= 2 && groupsAfter <= groupsBefore)
            ++trimmed;
        if (::testing::Test::HasFailure())
            break;
    }
    g_bSpanRunLoaded = false;
    if (!run.limited) {
        EXPECT_TRUE(docs[0].m_prompt.m_messages.empty() && docs[0].m_prompt.m_told.empty());
    }
    if (seen) {
        seen->asked += docs[0].m_prompt.m_nAsked;
        seen->trimmed += trimmed;
    }
    return spans;
}

/// The workers' record of the selected spans alone against the workers' record of whole old
/// lines, over seeded runs in every storage (in memory, moved to the line file, read in
/// place from UTF-16 LE and UTF-8 files): after every step the user sees the same.
TEST(ConvertSelection, ARecordOfTheSelectedSpansActsAsTheRecordOfWholeLines)
{
    CPaneSettingsGuard settings;
    const CWorkersKeepSeams seams;
    int64_t spans = 0;
    for (const EDocStorage storage : AllDocStorages) {
        for (uint64_t seed = 1; seed <= Seeds(14); ++seed) {
            SCOPED_TRACE(DocStorageId(storage) + " seed " + std::to_string(seed));
            spans += RunSpanRecordModel({storage, seed * 7727, seed % 4 == 1 ? 400 : 60, 40});
            if (HasFailure())
                return;
        }
    }
    EXPECT_GE(spans, 60) << "the record of spans was hardly made";
}

/// The same under small undo limits, against the old text kept by the frame itself (the
/// lines measured apart): the record of spans asks the no-undo question when the whole lines
/// pass "host.maxUndoSize", and the record and memory limits trim the same old steps.
TEST(ConvertSelection, ARecordOfTheSelectedSpansIsTrimmedAndAskedAsTheRecordOfWholeLines)
{
    CPaneSettingsGuard settings;
    const CWorkersKeepSeams seams;
    int64_t spans = 0;
    CSpanSeen seen;
    for (uint64_t seed = 1; seed <= Seeds(24); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        spans += RunSpanRecordModel({EDocStorage::Memory, seed * 104729, 200, 100, true}, &seen);
        if (HasFailure())
            return;
    }
    EXPECT_GE(spans, 20) << "the record of spans was hardly made";
    EXPECT_GE(seen.asked, 10) << "the no-undo question was hardly asked";
    EXPECT_GE(seen.trimmed, 10) << "old steps were hardly trimmed";
}

/// Index of the newest listed-lines record of the undo list (its size when there is none).
size_t ListedRecordAt(const CDocCore& doc)
{
    for (size_t i = doc.m_UndoList.Size(); i-- > 0;)
        if (IsListedLinesRecord(doc.m_UndoList[i]))
            return i;
    return doc.m_UndoList.Size();
}

/// Lines 1, 8 and 13 of fifteen converted to upper case as one listed-lines record.
::testing::AssertionResult ConvertFarApart(CConvertDoc& doc, CConvertPane& p)
{
    p.Array() = {Sel(0, 13, 4, 13), Sel(0, 8, 4, 8), Sel(2, 1, 5, 1)};
    const int64_t listed = CRangeRewrite::ListedLinesRecords();
    if (p.Convert(Upper) != 0 || CRangeRewrite::ListedLinesRecords() - listed != 1 ||
        ListedRecordAt(doc) == doc.m_UndoList.Size())
        return ::testing::AssertionFailure() << "no listed-lines record made";
    return ::testing::AssertionSuccess();
}

/// A click after a far-apart conversion goes with the step: Undo and Redo give back the same
/// caret and selections whether the step was recorded as one listed-lines record or line by
/// line.
TEST(ConvertSelection, AMoveAfterAListedLinesStepGoesWithItsUndoAndRedo)
{
    std::string seen[2];
    for (const bool byLine : {false, true}) {
        CConvertDoc doc;
        CConvertPane p(doc);
        doc.Load(FifteenLines());
        p.Array() = {Sel(0, 13, 4, 13), Sel(0, 8, 4, 8), Sel(2, 1, 5, 1)};
        CRangeRewrite::SetListedLinesByLineForTest(byLine);
        ASSERT_EQ(p.Convert(Upper), 0);
        CRangeRewrite::SetListedLinesByLineForTest(false);
        p.pane.view.ClickAt({1, 5}, false, false);
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        seen[byLine] = "undo " + SeenOf(p, doc);
        ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
        seen[byLine] += "\nredo " + SeenOf(p, doc);
    }
    EXPECT_EQ(seen[0], seen[1]);
}

/// The parts of a listed-lines record the damages below write into, found by the record's
/// own reader before any damage.
enum class ERecordPart { LineSteps, Lines, OldLengths, NewLengths, Starts, SpanLengths, Hashes };

/// Writes each value over its entry of a part of an intact listed-lines record (32-bit
/// entries, or 64-bit ones for whole line numbers and hashes), the part found before any is
/// written.
void PutRecordParts(CHistoryRecord& record, ERecordPart part, std::initializer_list<std::pair<int64_t, int64_t>> entries)
{
    CListedLinesStep step;
    ASSERT_TRUE(ReadListedLines(record, step));
    for (const auto& [k, value] : entries) {
        const void* at = nullptr;
        switch (part) {
        case ERecordPart::LineSteps: at = step.lineSteps ? step.lineSteps + k : nullptr; break;
        case ERecordPart::Lines: at = step.lines ? step.lines + k : nullptr; break;
        case ERecordPart::OldLengths: at = step.oldLengths + k; break;
        case ERecordPart::NewLengths: at = step.newLengths + k; break;
        case ERecordPart::Starts: at = step.starts ? step.starts + k : nullptr; break;
        case ERecordPart::SpanLengths: at = step.spanLengths ? step.spanLengths + k : nullptr; break;
        case ERecordPart::Hashes: at = step.hashes ? step.hashes + k : nullptr; break;
        }
        ASSERT_NE(at, nullptr) << "the record has no such part";
        char16_t* into = record.string + (static_cast<const char16_t*>(at) - record.string);
        if (part == ERecordPart::Lines || part == ERecordPart::Hashes) {
            std::memcpy(into, &value, 8);
        } else {
            const int32_t narrow = int32_t(value);
            std::memcpy(into, &narrow, 4);
        }
    }
}

/// Writes value over entry k of a part of an intact listed-lines record.
void PutRecordPart(CHistoryRecord& record, ERecordPart part, int64_t k, int64_t value)
{
    PutRecordParts(record, part, {{k, value}});
}

/// An Undo refused in words, once (the damaged-record message), leaving the text, marks,
/// modified flag, both lists and the step as they were.
void ExpectUndoRefusedInWords(CConvertDoc& doc, CConvertPane& p)
{
    const std::vector<std::u16string> text = LinesOf(doc);
    const std::string marks = MarksOf(doc);
    const int modified = doc.m_bModified;
    const size_t records = doc.m_UndoList.Size();
    const int64_t groups = doc.GetUndoGroupCount(false, -1);
    p.pane.view.Deselect();
    EXPECT_EQ(p.pane.view.UndoRedo(false), 0);
    EXPECT_EQ(LinesOf(doc), text);
    EXPECT_EQ(MarksOf(doc), marks);
    EXPECT_EQ(doc.m_bModified, modified);
    EXPECT_EQ(doc.m_UndoList.Size(), records);
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), groups);
    EXPECT_TRUE(doc.IsRedoEmpty());
    EXPECT_EQ(doc.m_prompt.m_messages, std::vector<uint32_t>{1462u}) << "told once, in words";
    EXPECT_TRUE(doc.m_prompt.m_told.empty());
}

/// A listed-lines record damaged in each way its layout check knows: its Undo is refused in
/// words, once, and the text, modified flag, marks and the step stay as they were.
TEST(ConvertSelection, ADamagedListedLinesRecordIsNeverUndoneAsASuccess)
{
    struct CDamage {
        const char* name;
        bool wide;  ///< the form the damage is made in
        void (*apply)(CHistoryRecord& record);
    };
    static const CDamage damages[] = {
        {"line_count_too_large", false,
         [](CHistoryRecord& r) { const int64_t n = 1000; std::memcpy(r.string, &n, 8); }},
        {"line_count_zero", false, [](CHistoryRecord& r) { const int64_t n = 0; std::memcpy(r.string, &n, 8); }},
        {"span_not_the_lines'", false, [](CHistoryRecord& r) { ++r.bottomY; }},
        {"span_not_the_wide_lines'", true, [](CHistoryRecord& r) { ++r.bottomY; }},
        {"first_line_not_the_records", false, [](CHistoryRecord& r) { --r.topY; }},
        // The narrow first line lies right after the head of eight units.
        {"first_line_kept_not_the_records", false,
         [](CHistoryRecord& r) { const int64_t y = r.topY + 1; std::memcpy(r.string + 8, &y, 8); }},
        {"first_line_with_a_step", false, [](CHistoryRecord& r) { PutRecordPart(r, ERecordPart::LineSteps, 0, 1); }},
        // Lines 1, 8 and 13 kept as steps 0, 0, 12: line 1 twice, the steps still adding up to
        // the last line.
        {"lines_not_ascending", false,
         [](CHistoryRecord& r) { PutRecordParts(r, ERecordPart::LineSteps, {{1, 0}, {2, 12}}); }},
        {"steps_past_the_last_line", false,
         [](CHistoryRecord& r) { PutRecordPart(r, ERecordPart::LineSteps, 1, int64_t(UINT32_MAX)); }},
        {"steps_short_of_the_last_line", false,
         [](CHistoryRecord& r) { PutRecordPart(r, ERecordPart::LineSteps, 2, 1); }},
        {"wide_lines_not_ascending", true, [](CHistoryRecord& r) { PutRecordPart(r, ERecordPart::Lines, 1, 13); }},
        {"new_length_below_minus_two", false,
         [](CHistoryRecord& r) { PutRecordPart(r, ERecordPart::NewLengths, 1, -5); }},
        {"old_length_negative", false, [](CHistoryRecord& r) { PutRecordPart(r, ERecordPart::OldLengths, 1, -1); }},
        {"wide_old_length_negative", true,
         [](CHistoryRecord& r) { PutRecordPart(r, ERecordPart::OldLengths, 1, -1); }},
        {"text_shorter", false, [](CHistoryRecord& r) { r.SetText(r.string, r.TextLength() - 1); }},
    };
    for (const CDamage& damage : damages) {
        SCOPED_TRACE(damage.name);
        const CListedLinesForm form(damage.wide);
        CConvertDoc doc;
        CConvertPane p(doc);
        doc.Load(FifteenLines());
        const int64_t wide = CRangeRewrite::WideLinesRecords();
        ASSERT_TRUE(ConvertFarApart(doc, p));
        ASSERT_EQ(CRangeRewrite::WideLinesRecords() - wide, damage.wide ? 1 : 0);
        CHistoryRecord& record = doc.m_UndoList.m_aRecords[ListedRecordAt(doc)];
        const CHistoryRecord whole = record;
        const std::u16string bytes(record.string, size_t(record.TextLength()));
        damage.apply(record);
        if (::testing::Test::HasFatalFailure())
            return;
        ExpectUndoRefusedInWords(doc, p);
        // Mended again, the step undoes.
        doc.m_UndoList.m_aRecords[ListedRecordAt(doc)] = whole;
        std::copy(bytes.begin(), bytes.end(), whole.string);
        p.pane.view.Deselect();
        EXPECT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(LinesOf(doc), FifteenLines());
    }
}

/// Lines 1, 8 and 13 of fifteen converted to upper case by the workers, who keep the selected
/// spans alone.
::testing::AssertionResult ConvertSpansFarApart(CConvertDoc& doc, CConvertPane& p)
{
    const int64_t spans = CRangeRewrite::SpanRecords();
    if (!ConvertFarApart(doc, p))
        return ::testing::AssertionFailure() << "no listed-lines record made";
    if (CRangeRewrite::SpanRecords() - spans != 1)
        return ::testing::AssertionFailure() << "the record keeps whole lines";
    return ::testing::AssertionSuccess();
}

/// A record of spans damaged in its own parts, or a line it names that is not as the step
/// left it (changed behind the history): its Undo is refused in words, once, and the text,
/// modified flag, marks and the step stay as they were; mended, the step undoes.
TEST(ConvertSelection, ADamagedRecordOfSpansIsNeverUndoneAsASuccess)
{
    const CWorkersKeepSeams seams;
    // Lines 1, 8 and 13: the parts found by the record's reader.
    struct CDamage {
        const char* name;
        void (*apply)(CConvertDoc& doc, CHistoryRecord& record);
        void (*mend)(CConvertDoc& doc);
        bool wide = false;  ///< the form the damage is made in
    };
    static const auto noMend = [](CConvertDoc&) {};
    static const CDamage damages[] = {
        {"span_past_its_old_line",
         [](CConvertDoc&, CHistoryRecord& r) { PutRecordPart(r, ERecordPart::Starts, 0, 1000); }, noMend},
        {"span_start_negative", [](CConvertDoc&, CHistoryRecord& r) { PutRecordPart(r, ERecordPart::Starts, 1, -1); },
         noMend},
        {"span_length_negative",
         [](CConvertDoc&, CHistoryRecord& r) { PutRecordPart(r, ERecordPart::SpanLengths, 1, -1); }, noMend},
        {"wide_span_length_negative",
         [](CConvertDoc&, CHistoryRecord& r) { PutRecordPart(r, ERecordPart::SpanLengths, 1, -1); }, noMend, true},
        {"new_span_past_the_new_line",
         [](CConvertDoc&, CHistoryRecord& r) { PutRecordPart(r, ERecordPart::NewLengths, 0, 1); }, noMend},
        // Steps 0, 12, 0: line 13 twice, the steps still adding up to the last line, and the
        // middle entry as line 13's own (its span, lengths and old text as line 8's, its hash
        // made line 13's), so that nothing but the repeated line is wrong.
        {"lines_not_ascending",
         [](CConvertDoc&, CHistoryRecord& r) {
             CListedLinesStep step;
             ASSERT_TRUE(ReadListedLines(r, step));
             PutRecordPart(r, ERecordPart::Hashes, 1, int64_t(step.hashes[2]));
             PutRecordParts(r, ERecordPart::LineSteps, {{1, 12}, {2, 0}});
         },
         noMend},
        {"shown_line_cut_off", [](CConvertDoc&, CHistoryRecord& r) { r.SetText(r.string, r.TextLength() - 1); },
         noMend},
        {"line_longer_behind_the_history",
         [](CConvertDoc& doc, CHistoryRecord&) {
             int32_t at = 0;
             doc.RecordAt(8)->TryInsertString(&doc, u"#", 1, at, 8, nullptr);
         },
         [](CConvertDoc& doc) {
             int32_t at = 0;
             const std::u16string rest = doc.GetLineText(8).substr(1);
             doc.RecordAt(8)->m_pText = &EmptyStrStruct;
             doc.RecordAt(8)->TryInsertString(&doc, rest.data(), int32_t(rest.size()), at, 8, nullptr);
         }},
        // "LINE i": the unit after the converted span, its length kept.
        {"same_length_changed_outside_the_span_behind_the_history",
         [](CConvertDoc& doc, CHistoryRecord&) { doc.RecordAt(8)->m_pText->Text()[5] = u'#'; },
         [](CConvertDoc& doc) { doc.RecordAt(8)->m_pText->Text()[5] = u'i'; }},
        {"wide_same_length_changed_outside_the_span_behind_the_history",
         [](CConvertDoc& doc, CHistoryRecord&) { doc.RecordAt(13)->m_pText->Text()[0] = u'#'; },
         [](CConvertDoc& doc) { doc.RecordAt(13)->m_pText->Text()[0] = u'L'; }, true},
    };
    for (const CDamage& damage : damages) {
        SCOPED_TRACE(damage.name);
        const CListedLinesForm form(damage.wide);
        CConvertDoc doc;
        CConvertPane p(doc);
        doc.Load(FifteenLines());
        const int64_t wide = CRangeRewrite::WideLinesRecords();
        ASSERT_TRUE(ConvertSpansFarApart(doc, p));
        ASSERT_EQ(CRangeRewrite::WideLinesRecords() - wide, damage.wide ? 1 : 0);
        CHistoryRecord& record = doc.m_UndoList.m_aRecords[ListedRecordAt(doc)];
        const CHistoryRecord whole = record;
        const std::u16string bytes(record.string, size_t(record.TextLength()));
        damage.apply(doc, record);
        if (::testing::Test::HasFatalFailure())
            return;
        ExpectUndoRefusedInWords(doc, p);
        // Mended again, the step undoes.
        damage.mend(doc);
        doc.m_UndoList.m_aRecords[ListedRecordAt(doc)] = whole;
        std::copy(bytes.begin(), bytes.end(), whole.string);
        p.pane.view.Deselect();
        EXPECT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(LinesOf(doc), FifteenLines());
    }
}

/// A step kept as spans whose document then moves its lines to the line file: Undo reads the
/// lines from there and gives the old text back, Redo and Undo again follow, as the record of
/// whole lines does.
TEST(ConvertSelection, ARecordOfSpansUndoesAfterTheDocumentMovesToTheLineFile)
{
    const CWorkersKeepSeams seams;
    std::string seen[2];
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole lines" : "spans");
        CConvertDoc doc;
        std::unique_ptr<CTempTestFile> file;
        std::u16string text;
        for (int y = 0; y < 15; ++y)
            text += u"line " + std::u16string(1, char16_t(u'a' + y)) + u" Stra\u00DFe\n";
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
        doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
        CConvertPane p(doc);
        const std::vector<std::u16string> before = LinesOf(doc);
        const int64_t spans = CRangeRewrite::SpanRecords();
        CRangeRewrite::SetListedLinesWholeForTest(whole);
        p.Array() = {Sel(0, 13, 12, 13), Sel(0, 8, 4, 8), Sel(2, 1, 12, 1)};
        ASSERT_EQ(p.Convert(Upper), 0);
        CRangeRewrite::SetListedLinesWholeForTest(false);
        ASSERT_EQ(CRangeRewrite::SpanRecords() - spans, whole ? 0 : 1);
        const std::vector<std::u16string> converted = LinesOf(doc);
        ASSERT_NE(converted, before);
        ASSERT_EQ(doc.SetWriteTempSub(), 1);
        ASSERT_TRUE(doc.UsesTempFile());
        EXPECT_EQ(doc.RecordAt(13)->m_pText, nullptr) << "the line is still held in memory";
        p.pane.view.Deselect();
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Text(LinesOf(doc)), Text(before));
        seen[whole] = SeenOf(p, doc);
        ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
        EXPECT_EQ(Text(LinesOf(doc)), Text(converted));
        seen[whole] += SeenOf(p, doc);
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Text(LinesOf(doc)), Text(before));
        seen[whole] += SeenOf(p, doc);
        EXPECT_TRUE(doc.m_prompt.m_messages.empty() && doc.m_prompt.m_told.empty());
    }
    EXPECT_EQ(seen[0], seen[1]);
}

/// Memory running out at any allocation of the Undo of a step kept as spans (laying the
/// record out, reading its lines, the replay, the blocks the lines' way back takes in the
/// redo list's heap): the step is undone whole, or nothing changes,
/// the step stays offered and the user is told memory ran out; Undo then works.
TEST(ConvertSelection, ARecordOfSpansUndoRunningOutOfMemoryUndoesWholeOrKeepsTheStep)
{
    const CWorkersKeepSeams seams;
    std::vector<std::u16string> converted;
    int kept = 0;
    bool reached = true;
    for (int64_t at = 1; reached && at < 2000; ++at) {
        SCOPED_TRACE("allocation " + std::to_string(at));
        CConvertDoc doc;
        CConvertPane p(doc);
        doc.Load(FifteenLines());
        TypeAt(p, doc, {0, 3});
        const std::vector<std::u16string> before = LinesOf(doc);
        const std::string marksBefore = MarksOf(doc);
        ASSERT_TRUE(ConvertSpansFarApart(doc, p));
        const std::vector<std::u16string> now = LinesOf(doc);
        const std::string marksNow = MarksOf(doc);
        const int64_t groups = doc.GetUndoGroupCount(false, -1);
        doc.m_prompt.m_told.reserve(8);
        p.pane.view.Deselect();
        int result = 0;
        {
            CCountHistoryTexts texts;  // the history lists' text blocks fail in turn too
            CFailOneAllocation fail(at);
            EXPECT_NO_THROW(result = p.pane.view.UndoRedo(false));
            reached = CFailOneAllocation::Spent();
        }
        if (LinesOf(doc) == before) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(MarksOf(doc), marksBefore);
            EXPECT_EQ(doc.GetUndoGroupCount(false, -1), groups - 1);
            continue;
        }
        ++kept;
        EXPECT_EQ(LinesOf(doc), now);
        EXPECT_EQ(MarksOf(doc), marksNow);
        EXPECT_EQ(doc.GetUndoGroupCount(false, -1), groups) << "the step is still offered";
        EXPECT_EQ(doc.m_prompt.m_told, std::vector<uint32_t>{0x8007000Eu}) << "told memory ran out";
        p.pane.view.Deselect();
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(LinesOf(doc), before);
        EXPECT_EQ(MarksOf(doc), marksBefore);
        if (HasFailure())
            return;
    }
    EXPECT_FALSE(reached) << "the Undo asked for memory more often than the sweep";
    EXPECT_GT(kept, 0) << "memory never ran out while the record was laid out";
}

/// A listed-lines record that opens its group (no caret record before it): its Undo leaves
/// the document unmodified when nothing was saved since the step began, and modified after a
/// save between the step and its Undo (the text then differs from the saved file), as the
/// records it stands for would.
TEST(ConvertSelection, AListedLinesRecordOpeningItsGroupUndoesToTheRightModifiedFlag)
{
    for (const bool saveBetween : {false, true}) {
        for (const bool byLine : {false, true}) {
            SCOPED_TRACE(std::string(saveBetween ? "save between" : "no save") + (byLine ? " by line" : " listed"));
            CConvertDoc doc;
            CConvertPane p(doc);
            doc.Load(FifteenLines());
            ASSERT_EQ(doc.m_bModified, 0);
            const size_t before = doc.m_UndoList.Size();
            p.Array() = {Sel(0, 13, 4, 13), Sel(0, 8, 4, 8), Sel(2, 1, 5, 1)};
            CRangeRewrite::SetListedLinesByLineForTest(byLine);
            ASSERT_EQ(p.Convert(Upper), 0);
            CRangeRewrite::SetListedLinesByLineForTest(false);
            ASSERT_EQ(doc.m_bModified, 1);
            // The step's records before its first text record go: that record opens the group.
            CHistoryRecords& records = doc.m_UndoList.m_aRecords;
            size_t first = before;
            while (first < records.size() &&
                   (records[first].Op() == HistoryOp::Caret || records[first].Op() == HistoryOp::Selection))
                ++first;
            ASSERT_LT(first, records.size());
            for (size_t i = before; i < first; ++i)
                if (records[i].string)
                    doc.m_UndoList.FreeText(records[i].string);
            records.erase(records.begin() + ptrdiff_t(before), records.begin() + ptrdiff_t(first));
            records[before].flag &= ~HistoryFlag::Continue;
            EXPECT_EQ(IsListedLinesRecord(records[before]), !byLine);
            const CTempTestFile saved{std::string()};
            if (saveBetween) {
                ASSERT_GE(doc.SaveFile(saved.Path(), 65001, false, 0, false), 0);
                ASSERT_EQ(doc.m_bModified, 0);
            }
            p.pane.view.Deselect();
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(LinesOf(doc), FifteenLines());
            EXPECT_EQ(doc.m_bModified != 0, saveBetween);
        }
    }
}

/// A step whose laid-out records would pass the record limit is refused in words before
/// anything changes; with room again it undoes.
TEST(ConvertSelection, AListedLinesStepPastTheRecordLimitIsRefusedInWords)
{
    CConvertDoc doc;
    CConvertPane p(doc);
    doc.Load(FifteenLines());
    const uint64_t limit = doc.m_nUndoRecordLimit;
    // The three selections' five records take half of it: the step opens with them.
    doc.m_nUndoRecordLimit = doc.m_UndoList.Size() + 10;
    ASSERT_TRUE(ConvertFarApart(doc, p));
    const std::vector<std::u16string> text = LinesOf(doc);
    const size_t records = doc.m_UndoList.Size();
    p.pane.view.Deselect();
    EXPECT_EQ(p.pane.view.UndoRedo(false), 0);
    EXPECT_EQ(LinesOf(doc), text);
    EXPECT_EQ(doc.m_bModified, 1);
    EXPECT_EQ(doc.m_UndoList.Size(), records);
    EXPECT_EQ(doc.m_prompt.m_messages, std::vector<uint32_t>{1463u}) << "told once, in words";
    doc.m_nUndoRecordLimit = limit;
    p.pane.view.Deselect();
    EXPECT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(LinesOf(doc), FifteenLines());
}

// Each allocation of a conversion of selections far apart failing in turn, then each of its
// Undo: the conversion is done and undoable, or done with its Undo given up and the user
// told, or refused with text, marks, modified flag, selection, caret and undo steps as
// before; an Undo (each allocation and each of the redo list's text blocks failing in turn)
// is done (text and marks as before the conversion) or changes nothing and tells the user,
// the step still there. The record's own text finding no room gives up undo
// and tells the user.
TEST(ConvertSelection, EachAllocationOfAFarApartConversionFailingInTurnKeepsTheOldTextOrTheWholeStep)
{
    const auto open = [](CConvertDoc& doc, CConvertPane& p) {
        doc.Load(FifteenLines());
        TypeAt(p, doc, {0, 3});
    };
    const auto select = [](CConvertPane& p) { p.Array() = {Sel(0, 13, 4, 13), Sel(0, 8, 4, 8), Sel(2, 1, 5, 1)}; };
    // The selections as above; the same with the record written by the conversion's workers
    // (the record's room taken in the undo list's heap first, then the vectors of its
    // lengths and places, the reached bits, the workers' own); and two selections on one
    // long line converted one by one (its copies grown afresh on every run, as a line past
    // the kept length drops them); and spans inside lines made longer (a store failing at a
    // later line: the way back rebuilds each old line from the line now, text after the span
    // included).
    struct CCase {
        const char* name;
        bool workersKeep;
        bool twoOnALine;
        bool wholeLines = false;  // the workers keep whole old lines, not the selected spans
        bool spansInside = false;
        int id = Upper;
    };
    const CCase cases[] = {
        {"far_apart", false, false},
        {"far_apart_the_workers_write_the_record", true, false},
        {"far_apart_the_workers_keep_whole_lines", true, false, true},
        {"two_on_a_long_line_one_by_one", false, true},
        {"spans_inside_lines_made_longer", true, false, false, true, Indent},
    };
    const std::u16string longLine = u"line n " + std::u16string(70'000, u'q');
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<CWorkersKeepSeams> seams;
        if (c.workersKeep)
            seams.emplace();
        CRangeRewrite::SetListedLinesWholeForTest(c.wholeLines);
        struct CWholeBack {
            ~CWholeBack() { CRangeRewrite::SetListedLinesWholeForTest(false); }
        } wholeBack;
        std::vector<std::u16string> loaded = FifteenLines();
        if (c.twoOnALine)
            loaded[13] = longLine;
        for (size_t y = 0; c.spansInside && y < loaded.size(); ++y)
            loaded[y] = u"ab" + std::u16string(1 + y % 4, u' ') + loaded[y] + u" tail";
        const auto openCase = [&](CConvertDoc& doc, CConvertPane& p) {
            doc.Load(loaded);
            TypeAt(p, doc, {0, 3});
        };
        // The texts compared line by line, a differing line named and cut short.
        const auto same = [](const std::vector<std::u16string>& a, const std::vector<std::u16string>& b) {
            if (a == b)
                return ::testing::AssertionSuccess();
            size_t y = 0;
            while (y < a.size() && y < b.size() && a[y] == b[y])
                ++y;
            const auto cut = [&](const std::vector<std::u16string>& t) {
                return y < t.size() ? Text({t[y].substr(0, 40)}) : std::string("(none)");
            };
            return ::testing::AssertionFailure() << "line " << y << ": " << cut(a) << " against " << cut(b);
        };
        const auto selectCase = [&](CConvertPane& p) {
            if (c.twoOnALine)
                p.Array() = {Sel(60'000, 13, 60'010, 13), Sel(0, 13, 4, 13), Sel(2, 1, 5, 1)};
            else if (c.spansInside)
                p.Array() = {Sel(2, 13, 9, 13), Sel(2, 8, 9, 8), Sel(2, 1, 9, 1)};
            else
                select(p);
        };
        std::vector<std::u16string> converted;
        {
            CConvertDoc doc;
            CConvertPane p(doc);
            openCase(doc, p);
            selectCase(p);
            const int64_t listed = CRangeRewrite::ListedLinesRecords();
            const int64_t spans = CRangeRewrite::SpanRecords();
            ASSERT_EQ(p.Convert(uint32_t(c.id)), 0);
            if (!c.twoOnALine) {
                ASSERT_EQ(CRangeRewrite::ListedLinesRecords() - listed, 1);
            }
            // The workers keep the selected spans alone unless told to keep whole lines.
            ASSERT_EQ(CRangeRewrite::SpanRecords() - spans, c.workersKeep && !c.wholeLines ? 1 : 0);
            converted = LinesOf(doc);
        }
        ASSERT_FALSE(same(converted, loaded));
        int failed = 0;
        for (int64_t at = 1; at <= 400; ++at) {
            SCOPED_TRACE("allocation " + std::to_string(at));
            CConvertDoc doc;
            CConvertPane p(doc);
            openCase(doc, p);
            const std::vector<std::u16string> before = LinesOf(doc);
            const std::string marksBefore = MarksOf(doc);
            const int64_t groups = doc.GetUndoGroupCount(false, -1);
            const size_t records = doc.m_UndoList.Size();
            ASSERT_NE(doc.m_UndoList.m_heap.m_hHeap, nullptr);
            const uint64_t blocks = ov::detail::PrivateHeapBlockCount(doc.m_UndoList.m_heap.m_hHeap);
            selectCase(p);
            const std::string viewBefore = StateOf(p.pane.data()).Visible();
            doc.m_prompt.m_told.reserve(8);
            const int64_t begun = CRangeRewrite::WorkersKeepBegun();
            int result = 0;
            bool spent = false;
            CToldCountingHooks quiet;
            {
                doc.GetEditState().m_bNewUndoGroup = true;
                int32_t value = 1;
                CFailOneAllocation fail(at);
                EXPECT_NO_THROW(result = p.pane.view.Convert1Core(quiet, uint32_t(c.id), nullptr, &value, nullptr,
                                                                    nullptr, 0, nullptr));
                spent = CFailOneAllocation::Spent();
            }
            if (!spent) {
                EXPECT_EQ(result, 0);
                EXPECT_TRUE(same(LinesOf(doc), converted));
                if (c.workersKeep) {
                    EXPECT_EQ(CRangeRewrite::WorkersKeepBegun() - begun, 1) << "the workers did not write the record";
                }
                break;
            }
            ++failed;
            const bool told = quiet.m_nTold > 0 || doc.m_prompt.m_nAsked > 0 || !doc.m_prompt.m_told.empty();
            if (result == 0) {
                EXPECT_TRUE(same(LinesOf(doc), converted));
                if (doc.GetUndoGroupCount(false, -1) == groups + 1) {
                    p.pane.view.Deselect();
                    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
                    EXPECT_TRUE(same(LinesOf(doc), before));
                    EXPECT_EQ(MarksOf(doc), marksBefore);
                } else {
                    EXPECT_TRUE(told) << "undo lost silently";
                }
                continue;
            }
            EXPECT_EQ(uint32_t(result), 0x8007000Eu);
            EXPECT_TRUE(told) << "a failure told nothing";
            EXPECT_TRUE(same(LinesOf(doc), before));
            EXPECT_EQ(MarksOf(doc), marksBefore);
            EXPECT_EQ(StateOf(p.pane.data()).Visible(), viewBefore);
            EXPECT_EQ(doc.GetUndoGroupCount(false, -1), groups);
            EXPECT_EQ(doc.m_UndoList.Size(), records);
            EXPECT_EQ(ov::detail::PrivateHeapBlockCount(doc.m_UndoList.m_heap.m_hHeap), blocks)
                << "a block of the undo list's heap stayed behind";
            // The edit before is still undoable, to the loaded text.
            p.pane.view.Deselect();
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_TRUE(same(LinesOf(doc), loaded));
        }
        EXPECT_GE(failed, 3);
    }

    std::vector<std::u16string> converted;
    {
        CConvertDoc doc;
        CConvertPane p(doc);
        open(doc, p);
        select(p);
        ASSERT_EQ(p.Convert(Upper), 0);
        converted = LinesOf(doc);
    }
    // The Undo of the step, each allocation failing in turn.
    int undoFailed = 0, refused = 0;
    for (int64_t at = 1; at <= 400; ++at) {
        SCOPED_TRACE("undo allocation " + std::to_string(at));
        CConvertDoc doc;
        CConvertPane p(doc);
        open(doc, p);
        const std::vector<std::u16string> before = LinesOf(doc);
        const std::string marksBefore = MarksOf(doc);
        select(p);
        ASSERT_EQ(p.Convert(Upper), 0);
        const std::string marksAfter = MarksOf(doc);
        const int64_t groups = doc.GetUndoGroupCount(false, -1);
        p.pane.view.Deselect();
        doc.m_prompt.m_told.reserve(8);
        int result = 0;
        bool spent = false;
        {
            CCountHistoryTexts texts;  // the history lists' text blocks fail in turn too
            CFailOneAllocation fail(at);
            EXPECT_NO_THROW(result = p.pane.view.UndoRedo(false));
            spent = CFailOneAllocation::Spent();
        }
        if (!spent) {
            EXPECT_EQ(result, 1);
            break;
        }
        ++undoFailed;
        if (Text(LinesOf(doc)) == Text(before)) {
            EXPECT_EQ(MarksOf(doc), marksBefore);
            continue;
        }
        // Nothing replayed: the text and marks as after the step, the step still there, the
        // user told; with memory again the Undo goes through.
        ++refused;
        EXPECT_EQ(Text(LinesOf(doc)), Text(converted));
        EXPECT_EQ(MarksOf(doc), marksAfter);
        EXPECT_FALSE(doc.m_prompt.m_told.empty()) << "a refused undo told nothing";
        EXPECT_EQ(doc.GetUndoGroupCount(false, -1), groups);
        p.pane.view.Deselect();
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Text(LinesOf(doc)), Text(before));
        EXPECT_EQ(MarksOf(doc), marksBefore);
    }
    EXPECT_GE(undoFailed, 3);
    EXPECT_GE(refused, 1) << "no allocation of laying the record out failed";

    // The record's text finds no room: the step stands, its undo given up, the user told.
    CConvertDoc doc;
    CConvertPane p(doc);
    open(doc, p);
    select(p);
    CRangeRewrite::SetOldTextFailsForTest(true);
    const int result = p.Convert(Upper);
    CRangeRewrite::SetOldTextFailsForTest(false);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Text(LinesOf(doc)), Text(converted));
    EXPECT_TRUE(doc.IsUndoEmpty());
    EXPECT_GE(doc.m_prompt.m_nAsked, 1);
}

// Many selections converted one by one (two on a line, some over two lines, some made
// from their end to their start, the caret at either end): each selection's own text, and
// nothing else, takes the case; one Undo gives the text back and one Redo the converted
// text. Enough selections that the read-ahead of the coming selections' lines runs.
TEST(ConvertSelection, ManySelectionsOneByOneConvertEachSelectedTextAndUndoInOneStep)
{
    std::mt19937 rng(0xC0FFEE5);
    const auto rand = [&](int64_t n) { return n > 0 ? int64_t(rng() % uint64_t(n)) : 0; };
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int64_t n = 30 + rand(60);
        std::vector<std::u16string> lines;
        for (int64_t y = 0; y < n; ++y) {
            std::u16string line;
            for (int64_t i = rand(31); i > 0; --i)
                line += char16_t(rand(2) ? u'a' + rand(26) : u'A' + rand(26));
            lines.push_back(line);
        }
        lines[0] = u"abcdefghij";
        CConvertDoc doc;
        doc.Load(lines);
        CConvertPane p(doc);
        const int id = rand(2) ? Upper : Lower;
        std::vector<std::pair<CPointU, CPointU>> spans{{{1, 0}, {3, 0}}, {{5, 0}, {8, 0}}};
        for (int64_t y = 1; y < n; y += 1 + rand(3)) {
            const int64_t len = int64_t(lines[size_t(y)].size());
            const int64_t a = rand(len + 1), b = rand(len + 1);
            const int64_t lo = std::min(a, b), hi = std::max(a, b);
            if (rand(6) == 0 && y + 1 < n) {
                spans.push_back({{lo, y}, {rand(int64_t(lines[size_t(y + 1)].size()) + 1), y + 1}});
                ++y;
            } else if (rand(4) == 0 && hi + 1 < len) {
                spans.push_back({{lo, y}, {hi, y}});
                spans.push_back({{hi + 1, y}, {hi + 1 + rand(len - hi), y}});
            } else {
                spans.push_back({{lo, y}, {hi, y}});
            }
        }
        std::vector<CSel> sels;
        for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
            const auto [a, b] = *it;
            const CPointU caret = rand(2) ? a : b;
            sels.push_back(rand(3) == 0 ? MakeSel(b, a, caret) : MakeSel(a, b, caret));
        }
        ASSERT_GE(sels.size(), size_t(12));
        std::vector<std::u16string> expected = lines;
        for (const auto& [a, b] : spans)
            for (int64_t y = a.y; y <= b.y; ++y) {
                std::u16string& line = expected[size_t(y)];
                const size_t from = y == a.y ? size_t(a.x) : 0;
                const size_t to = y == b.y ? size_t(b.x) : line.size();
                for (size_t i = from; i < to; ++i)
                    line[i] = id == Upper ? char16_t(std::toupper(int(line[i]))) : char16_t(std::tolower(int(line[i])));
            }
        p.Array() = sels;
        const int result = p.Convert(uint32_t(id));
        ASSERT_TRUE(result == 0 || (result == 1 && expected == lines)) << result;
        EXPECT_EQ(Text(LinesOf(doc)), Text(expected));
        if (result != 0)
            continue;
        p.pane.view.Deselect();
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Text(LinesOf(doc)), Text(lines));
        p.pane.view.Deselect();
        ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
        EXPECT_EQ(Text(LinesOf(doc)), Text(expected));
    }
}

// Percent-encoding lengthens every line, so the new lines go into the blocks of the lines
// replaced before them: a store failing at any line on 1 and 4 workers gives the old text and
// history back; a run that succeeds undoes and redoes exactly, also a second run over the
// reused blocks; selections far apart with the workers' record alike; with history off each
// line holds its old or its new text.
TEST(ConvertSelection, LengtheningOverReusedBlocksFailsAnywhereAndUndoesAndRedoesExactly)
{
    std::vector<std::u16string> lines;
    for (int y = 0; y < 120; ++y)
        lines.push_back(u"w" + std::u16string(size_t(1 + y % 7), u'a') + u" b/\u00e9 " + std::u16string(size_t(y % 5), u'/'));
    std::vector<std::u16string> encoded;
    {
        CConvertDoc doc;
        doc.Load(lines);
        CConvertPane p(doc);
        p.Select({0, 0}, {CPointU{int32_t(lines.back().size()), 119}});
        ASSERT_EQ(p.Convert(EncodePercentUtf8 | 0x100), 0);
        encoded = LinesOf(doc);
    }
    for (int mode = 0; mode < 3; ++mode)
    for (int workers : {1, 4})
    for (int64_t fault = -1; fault < 120; fault += (fault < 8 ? 1 : 13)) {
        SCOPED_TRACE("mode " + std::to_string(mode) + " workers " + std::to_string(workers) + " fault " + std::to_string(fault));
        const std::optional<CWorkersKeepSeams> seams = mode == 1 ? std::optional<CWorkersKeepSeams>(std::in_place) : std::nullopt;
        CConvertDoc doc;
        doc.Load(lines);
        doc.m_nConvertSlotsForTest = workers;
        doc.m_nConvertMinItemsForTest = 2;
        CConvertPane p(doc);
        std::vector<CSel> sels;
        if (mode == 1) {
            for (int64_t y = 119; y >= 0; y -= 5)
                sels.push_back(MakeSel({0, y}, {int32_t(lines[size_t(y)].size()), y}, {0, y}));
            p.Array() = sels;
        }
        if (mode == 2)
            doc.GetEditState().m_bHistoryOff = true;
        g_nFaultLine = fault;
        g_nStopItem = -1;
        doc.m_pConvertSeamForTest = &InjectFault;
        const int64_t reused = g_nConvertReusedBytes.load();
        const int result = p.Convert(EncodePercentUtf8 | (mode == 1 ? 0 : 0x100));
        doc.m_pConvertSeamForTest = nullptr;
        g_nFaultLine = -1;
        const std::vector<std::u16string> now = LinesOf(doc);
        std::vector<std::u16string> want = mode == 0 ? encoded : lines;
        if (mode == 1)
            for (int64_t y = 119; y >= 0; y -= 5)
                want[size_t(y)] = encoded[size_t(y)];
        if (mode == 2) {
            for (size_t y = 0; y < now.size(); ++y)
                ASSERT_TRUE(now[y] == lines[y] || now[y] == encoded[y]) << y;
            continue;
        }
        if (fault >= 0 && (mode != 1 || fault % 5 == 4)) {
            ASSERT_NE(result, 0);
            ASSERT_EQ(Text(now), Text(lines));
            ASSERT_TRUE(doc.IsUndoEmpty());
            continue;
        }
        ASSERT_EQ(result, 0);
        ASSERT_EQ(Text(now), Text(want));
        if (fault < 0 && mode == 0 && workers == 1) {
            EXPECT_GT(g_nConvertReusedBytes.load(), reused);
        }
        p.pane.view.Deselect();
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        ASSERT_EQ(Text(LinesOf(doc)), Text(lines));
        ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
        ASSERT_EQ(Text(LinesOf(doc)), Text(want));
        // Again over the encoded text (the blocks now in replaced runs), then undo twice.
        p.pane.view.Deselect();
        p.Select({0, 0}, {CPointU{int32_t(doc.GetLineText(119).size()), 119}});
        ASSERT_EQ(p.Convert(EncodePercentUtf8 | 0x100), 0);
        const std::vector<std::u16string> twice = LinesOf(doc);
        p.pane.view.Deselect();
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        ASSERT_EQ(Text(LinesOf(doc)), Text(want));
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        ASSERT_EQ(Text(LinesOf(doc)), Text(lines));
        ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
        ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
        ASSERT_EQ(Text(LinesOf(doc)), Text(twice));
        ASSERT_TRUE(doc.VerifyAllValidPtr());
    }
}


}  // namespace

/// Far-apart conversions inside an undo group the user combines, then other spans of the
/// same lines converted in the same group: the record keeps whole lines (a later edit of the
/// group changes the lines a record of spans would be rebuilt from), and one Undo gives the
/// old text back.
TEST(ConvertSelection, FarApartConversionsInsideACombinedStepUndoToTheOldText)
{
    CPaneSettingsGuard settings;
    const CWorkersKeepSeams seams;
    struct CCase {
        const char* name;
        int secondId;
        int32_t from, to;
        int secondResult;  // 1: the second changes nothing
    };
    const CCase cases[] = {
        {"upper_then_upper_elsewhere", Upper, 3, 6, 0},
        {"upper_then_indent", Indent, 3, 6, 0},
        {"upper_then_upper_same_span", Upper, 0, 2, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CConvertDoc doc;
        CConvertPane p(doc);
        doc.Load(FifteenLines());
        CEditState& state = doc.GetEditState();
        state.m_bNewUndoGroup = true;
        state.m_nCombineUndo = 2;
        const int64_t spans = CRangeRewrite::SpanRecords();
        p.Array() = {Sel(0, 13, 2, 13), Sel(0, 8, 2, 8), Sel(0, 1, 2, 1)};
        EXPECT_EQ(p.Convert(Upper), 0);
        p.Array() = {Sel(c.from, 13, c.to, 13), Sel(c.from, 8, c.to, 8), Sel(c.from, 1, c.to, 1)};
        EXPECT_EQ(p.Convert(uint32_t(c.secondId)), c.secondResult);
        state.m_nCombineUndo = 0;
        state.m_bNewUndoGroup = true;
        EXPECT_EQ(CRangeRewrite::SpanRecords(), spans) << "a record of spans inside a combined step";
        EXPECT_NE(LinesOf(doc), FifteenLines());
        EXPECT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(LinesOf(doc), FifteenLines());
        EXPECT_TRUE(doc.m_prompt.m_messages.empty());
    }
}

/// Spans inside lines ("ab", blanks, then "line x tail"; units 2 to 9 selected) converted by
/// a conversion that changes their lengths, a store failing at a later line: the way back
/// rebuilds each line it put back from the line now, the text after the span included, and
/// the text is as before.
TEST(ConvertSelection, TheWayBackOfSpansInsideLinesGivesTheOldTextAfterTheSpan)
{
    const CWorkersKeepSeams seams;
    for (const int id : {Indent, TrimLeading, Unindent}) {
        SCOPED_TRACE(id);
        CConvertDoc doc;
        std::vector<std::u16string> lines;
        for (int y = 0; y < 64; ++y)
            lines.push_back(u"ab" + std::u16string(size_t(1 + y % 4), u' ') + u"line " +
                            std::u16string(1, char16_t(u'a' + y % 26)) + u" tail");
        doc.Load(lines);
        CConvertPane p(doc);
        std::vector<CSel> sels;
        for (int64_t y = 60; y >= 0; y -= 10)
            sels.push_back(Sel(2, y, 9, y));
        p.Array() = sels;
        g_nFaultLine = 30;
        doc.m_pConvertSeamForTest = &InjectFault;
        const int64_t spans = CRangeRewrite::SpanRecords();
        const int64_t begun = CRangeRewrite::WorkersKeepBegun();
        const int result = p.Convert(uint32_t(id));
        doc.m_pConvertSeamForTest = nullptr;
        g_nFaultLine = -1;
        EXPECT_EQ(CRangeRewrite::WorkersKeepBegun() - begun, 1) << "the workers kept the old text";
        EXPECT_EQ(CRangeRewrite::SpanRecords(), spans);
        EXPECT_NE(result, 0);
        EXPECT_EQ(Text(LinesOf(doc)), Text(lines));
    }
}

// ---- change marks of edits undone and redone over each storage and encoding -------------------

namespace {

struct CMarkRoad {
    const char* name;
    std::vector<CSel> sels;  ///< empty: one selection from a to b
    CPointU a, b;
    bool typing;
    bool sort = false;  ///< the whole document sorted by its lines' text instead
};

struct CMarkState {
    std::string text, marks;
    bool modified, undo, redo;
    bool operator==(const CMarkState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const CMarkState& s)
{
    return os << "text \"" << s.text << "\" marks " << s.marks << " modified " << s.modified << " undo " << s.undo
              << " redo " << s.redo;
}

CMarkState MarkStateOf(CConvertDoc& doc)
{
    std::string text;
    for (const std::u16string& l : LinesOf(doc))
        text += Ascii(l) + "|";
    return {text, MarkLetters(doc), doc.m_bModified != 0, !doc.IsUndoEmpty(), !doc.IsRedoEmpty()};
}

std::string EncodeLines(const std::vector<std::u16string>& lines, uint32_t codePage)
{
    std::string bytes;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::u16string l = lines[i];
        if (i + 1 < lines.size())
            l += u'\n';
        for (char16_t ch : l) {
            if (codePage == 65537) {
                bytes += char(ch & 0xFF);
                bytes += char(ch >> 8);
            } else if (codePage == 65538) {
                bytes += char(ch >> 8);
                bytes += char(ch & 0xFF);
            } else {
                bytes += char(ch);
            }
        }
    }
    return bytes;
}

/// Sorts the whole document by its lines' text, as one step of its own; the core's status.
int SortWholeDocument(CBasicDoc& doc)
{
    // Made once, so that a test failing allocations in turn counts the core's alone.
    static const std::vector<CSortInfo> keys{{-1, ov::SortAscendingBit | ov::ovSortBinaryComparison}};
    CPointU start{0, 0}, end{0, doc.GetLineCount()};
    int64_t count = 0;
    doc.GetEditState().m_bNewUndoGroup = true;
    return int(doc.OnSortColumn(&keys, start, end, &count, u"", nullptr, nullptr, nullptr, 0, nullptr));
}

/// A file of eight lines, "line a" to "line h", the last with no line end.
std::string EightLinesBytes()
{
    std::string bytes;
    for (int i = 0; i < 8; ++i)
        bytes += "line " + std::string(1, char('a' + i)) + (i < 7 ? "\n" : "");
    return bytes;
}

}  // namespace

// An edit (a sort among them), its Undo and its Redo leave the same text, change marks,
// modified flag and undo and redo offers on a file read in place or into a temporary line
// file, in every encoding,
// as on the document in memory (whose small records keep the change mark where full ones do),
// also with a save (as the editor's Save As does) between them: edit, Undo, Redo, Undo;
// edit, save, Undo, Redo, Undo; edit, Undo, save, Redo.
TEST(ConvertSelection, UndoAndRedoGiveTheSameMarksInEveryStorageAndEncoding)
{
    const std::vector<std::u16string> lines = {u"alpha beta", u"gamma delta", u"epsilon", u"zeta eta theta",
                                               u"iota", u"kappa lambda"};
    const CMarkRoad roads[] = {
        {"one_selection", {}, {1, 1}, {4, 3}, false},
        {"two_on_a_line", {Sel(6, 0, 9, 0), Sel(0, 0, 3, 0)}, {}, {}, false},
        {"far_apart", {Sel(2, 5, 6, 5), Sel(1, 3, 3, 3), Sel(0, 0, 2, 0)}, {}, {}, false},
        {"two_on_each_of_two_lines", {Sel(6, 3, 9, 3), Sel(0, 3, 2, 3), Sel(6, 1, 9, 1), Sel(0, 1, 2, 1)}, {}, {}, false},
        {"whole_range", {}, {0, 0}, {12, 5}, false},
        {"typing", {}, {2, 2}, {2, 2}, true},
        {"sort", {}, {}, {}, false, true},
    };
    // The steps after the edit: u Undo, r Redo, s save.
    const char* const scripts[] = {"uru", "suru", "usr"};
    const uint32_t codePages[] = {65001, 65537, 65538};
    for (const char* script : scripts) {
        for (const CMarkRoad& road : roads) {
            std::vector<CMarkState> want;
            for (uint32_t cp : codePages) {
                for (const CTextStorage& storage : TextStorages) {
                    SCOPED_TRACE(std::string(script) + " " + road.name + " " + storage.name + " code page " +
                                 std::to_string(cp));
                    const CTempTestFile file(EncodeLines(lines, cp));
                    CTempTestFile saved{std::string()};
                    CConvertDoc doc;
                    ASSERT_GE(OpenInStorage(doc, file.Path(), cp, storage), 0);
                    ASSERT_TRUE(IsInStorage(doc, storage));
                    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
                    CConvertPane p(doc);
                    std::vector<CMarkState> got{MarkStateOf(doc)};
                    if (road.typing) {
                        TypeAt(p, doc, road.a);
                    } else if (road.sort) {
                        ASSERT_EQ(SortWholeDocument(doc), 0);
                    } else {
                        if (road.sels.empty())
                            p.Select(road.a, road.b);
                        else
                            p.Array() = road.sels;
                        ASSERT_EQ(p.Convert(Upper), 0);
                    }
                    got.push_back(MarkStateOf(doc));
                    for (const char* step = script; *step; ++step) {
                        p.pane.view.Deselect();
                        if (*step == 's')
                            ASSERT_TRUE(SaveAsTheEditorDoes(doc, saved.Path()));
                        else
                            ASSERT_EQ(p.pane.view.UndoRedo(*step == 'r'), 1);
                        got.push_back(MarkStateOf(doc));
                    }
                    if (std::string(script) == "uru") {
                        CMarkState opened = got[0];
                        opened.redo = true;  // what undid offers again
                        EXPECT_EQ(got[2], opened) << "undo gives the opened state back";
                        EXPECT_EQ(got[4], opened) << "a second undo gives the opened state back";
                    }
                    if (want.empty())
                        want = got;  // the first: UTF-8 in memory
                    for (size_t i = 0; i < got.size(); ++i)
                        EXPECT_EQ(got[i], want[i]) << "step " << i << " as in memory";
                }
            }
        }
    }
}

// Lines changed before a save and then deleted by the editor's commands (Delete Line, a cut
// of the text of whole lines, a cut joining two lines) come back by Undo with the mark of lines changed
// before a save, on every storage; Redo and a second Undo give the same marks.
TEST(ConvertSelection, LinesDeletedAfterASaveComeBackWithTheirSavedChangeMark)
{
    for (const CTextStorage& storage : TextStorages)
        for (int road = 0; road < 3; ++road) {
            SCOPED_TRACE(std::string(storage.name) + (road == 0 ? " delete line" : road == 1 ? " cut lines" : " cut a join"));
            const std::string bytes = EightLinesBytes();
            const CTempTestFile file(bytes);
            const CTempTestFile saved{std::string()};
            CConvertDoc doc;
            ASSERT_TRUE(OpenWhole(doc, file, storage));
            CConvertPane p(doc);
            for (const int64_t y : {2, 3, 4})
                TypeAt(p, doc, {0, y});
            ASSERT_TRUE(SaveAsTheEditorDoes(doc, saved.Path()));
            const std::string marksBefore = MarkLetters(doc);
            ASSERT_EQ(marksBefore, "..bbb...");
            const std::vector<std::u16string> before = LinesOf(doc);
            std::u16string text;
            uint32_t kind = 0;
            if (road == 0) {
                p.pane.view.ClickAt({0, 3}, false, false);
                ASSERT_EQ(p.pane.view.DeleteLines(false, &text, &kind), 0);
            } else if (road == 1) {
                p.Select({0, 2}, {7, 4});
                ASSERT_EQ(p.pane.view.Cut(text, kind), 0);
            } else {
                p.Select({3, 3}, {2, 4});
                ASSERT_EQ(p.pane.view.Cut(text, kind), 0);
            }
            ASSERT_NE(LinesOf(doc), before);
            p.pane.view.Deselect();
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(LinesOf(doc), before);
            EXPECT_EQ(MarkLetters(doc), marksBefore);
            EXPECT_EQ(doc.m_bModified, 0);
            p.pane.view.Deselect();
            ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
            p.pane.view.Deselect();
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(MarkLetters(doc), marksBefore);
        }
}

// Whole lines cut, deleted, pasted (plainly or quoted) or moved, in a document saved just
// before or still modified, on every storage: the lines the edit changed are marked changed,
// and so is the line the deleted lines went before (its record took the join: the margin's
// only sign of the deletion). Undo gives the text back and every line the mark the history
// records for it: a line changed by the edit after a save comes back "changed before a
// save", as for typing, and one changed by it in a document modified again after a save comes
// back changed. Redo and a second Undo give the same marks again. With no save at all, a
// quoted paste of whole lines undone gives every line its mark back.
TEST(ConvertSelection, WholeLineEditsMarkTheLinesTheHistoryRecords)
{
    struct CCase {
        const char* name;
        bool modified;  ///< lines 5 and 6 typed after the save, so the document stays modified
        std::function<void(CConvertPane&, CConvertDoc&)> edit;
        const char* marksAfter;
        const char* marksUndone;
    };
    const auto cut = [](CPointU from, CPointU to) {
        return [=](CConvertPane& p, CConvertDoc&) {
            p.Select(from, to);
            std::u16string text;
            uint32_t kind = 0;
            ASSERT_EQ(p.pane.view.Cut(text, kind), 0);
        };
    };
    const auto deleteLine = [](int64_t y) {
        return [=](CConvertPane& p, CConvertDoc&) {
            p.pane.view.ClickAt({0, y}, false, false);
            std::u16string text;
            uint32_t kind = 0;
            ASSERT_EQ(p.pane.view.DeleteLines(false, &text, &kind), 0);
        };
    };
    const auto paste = [](int64_t y, const char16_t* text, bool quoted) {
        return [=](CConvertPane& p, CConvertDoc& doc) {
            doc.m_strPrefix = u"> ";
            p.pane.view.ClickAt({0, y}, false, false);
            p.pane.view.Paste(text, 1, quoted, false, nullptr);
        };
    };
    const auto move = [](int64_t y, bool up) {
        return [=](CConvertPane& p, CConvertDoc&) {
            p.pane.view.ClickAt({0, y}, false, false);
            ASSERT_EQ(p.pane.view.MoveLines(up), 0);
        };
    };
    // Before each edit: ".bbb...." saved, or ".bbb.CC." modified.
    const CCase cases[] = {
        {"saved, cut lines 1 to 3", false, cut({0, 1}, {0, 4}), ".C...", ".bbbb..."},
        {"saved, delete line 3", false, deleteLine(3), ".bbC...", ".bbbb..."},
        {"saved, paste two lines before line 5", false, paste(5, u"P\nQ\n", false), ".bbb.CCC..", ".bbb.b.."},
        {"saved, move line 4 up", false, move(4, true), ".bbCCC..", ".bbbbb.."},
        {"modified, cut lines 5 and 6", true, cut({0, 5}, {0, 7}), ".bbb.C", ".bbb.CCC"},
        {"modified, delete line 6", true, deleteLine(6), ".bbb.CC", ".bbb.CCC"},
        {"modified, paste a line before line 1", true, paste(1, u"P\n", false), ".CCbb.CC.", ".Cbb.CC."},
        {"modified, quoted paste of two lines before line 4", true, paste(4, u"P\nQ\n", true), ".bbbCCCCC.", ".bbbCCC."},
        {"modified, move line 4 down", true, move(4, false), ".bbbCCC.", ".bbbCCC."},
    };
    for (const CTextStorage& storage : TextStorages)
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(storage.name) + ", " + c.name);
            const std::string bytes = EightLinesBytes();
            const CTempTestFile file(bytes);
            const CTempTestFile saved{std::string()};
            CConvertDoc doc;
            ASSERT_TRUE(OpenWhole(doc, file, storage));
            CConvertPane p(doc);
            for (const int64_t y : {1, 2, 3})
                TypeAt(p, doc, {1, y});
            ASSERT_TRUE(SaveAsTheEditorDoes(doc, saved.Path()));
            if (c.modified) {
                for (const int64_t y : {5, 6})
                    TypeAt(p, doc, {1, y});
            }
            const std::string marksBefore = MarkLetters(doc);
            ASSERT_EQ(marksBefore, c.modified ? ".bbb.CC." : ".bbb....");
            const std::vector<std::u16string> before = LinesOf(doc);
            const int64_t undos = doc.GetUndoGroupCount(false, -1);
            doc.GetEditState().m_bNewUndoGroup = true;
            c.edit(p, doc);
            const std::vector<std::u16string> after = LinesOf(doc);
            ASSERT_NE(after, before);
            EXPECT_EQ(MarkLetters(doc), c.marksAfter) << "after the edit";
            EXPECT_EQ(doc.GetUndoGroupCount(false, -1), undos + 1);
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round == 0 ? "first undo" : "undo after a redo");
                p.pane.view.Deselect();
                ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
                EXPECT_EQ(LinesOf(doc), before);
                EXPECT_EQ(MarkLetters(doc), c.marksUndone) << "after the undo";
                EXPECT_EQ(doc.m_bModified != 0, c.modified);
                EXPECT_EQ(doc.GetUndoGroupCount(false, -1), undos);
                EXPECT_EQ(doc.GetUndoGroupCount(true, -1), 1);
                if (round == 1)
                    break;
                p.pane.view.Deselect();
                ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
                EXPECT_EQ(LinesOf(doc), after);
                EXPECT_EQ(MarkLetters(doc), c.marksAfter) << "after the redo";
                EXPECT_TRUE(doc.m_bModified != 0);
                EXPECT_EQ(doc.GetUndoGroupCount(false, -1), undos + 1);
                EXPECT_EQ(doc.GetUndoGroupCount(true, -1), 0);
            }
        }
    for (const CTextStorage& storage : TextStorages) {
        SCOPED_TRACE(std::string(storage.name) + ", quoted paste with no save");
        const std::string bytes = EightLinesBytes();
        const CTempTestFile file(bytes);
        CConvertDoc doc;
        ASSERT_TRUE(OpenWhole(doc, file, storage));
        CConvertPane p(doc);
        TypeAt(p, doc, {1, 1});
        ASSERT_EQ(MarkLetters(doc), ".C......");
        doc.GetEditState().m_bNewUndoGroup = true;
        paste(5, u"P\nQ\n", true)(p, doc);
        EXPECT_EQ(MarkLetters(doc), ".C...CCC..");
        p.pane.view.Deselect();
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(MarkLetters(doc), ".C......");
    }
}

// A seeded walk of edits (typing, deleting a selection, converting one selection or several
// far apart, pasting over a selection), saves as the editor's Save As makes them, Undo and
// Redo, run step for step on one file held in memory, read into a temporary line file and
// read in place: after every step the three show the same text, the same change mark on
// every line, the same modified flag and the same undo and redo offers.
class MarksAcrossStorages : public ::testing::TestWithParam<uint32_t> {};

TEST_P(MarksAcrossStorages, EveryStepShowsWhatTheDocumentInMemoryShows)
{
    std::mt19937 random(GetParam());
    const auto rand = [&](int n) { return int(random() % uint32_t(n)); };
    std::string bytes;
    for (int i = 0; i < 12; ++i)
        bytes += "line " + std::string(size_t(1 + i % 4), char('a' + i)) + " end" + (i < 11 ? "\n" : "");
    const CTempTestFile file(bytes);
    struct CSide {
        CConvertDoc doc;
        std::unique_ptr<CConvertPane> pane;
        CTempTestFile saved{std::string()};
    };
    std::vector<std::unique_ptr<CSide>> sides;
    for (const CTextStorage& storage : TextStorages) {
        sides.push_back(std::make_unique<CSide>());
        ASSERT_TRUE(OpenWhole(sides.back()->doc, file, storage));
        sides.back()->pane = std::make_unique<CConvertPane>(sides.back()->doc);
    }
    CConvertDoc& reference = sides[0]->doc;
    const auto lengthOf = [&](int64_t y) { return int32_t(reference.GetLineText(y).size()); };
    const auto pointIn = [&](int64_t y) { return CPointU{rand(lengthOf(y) + 1), y}; };
    std::vector<std::string> log;
    for (int n = 0; n < 50; ++n) {
        const int64_t count = reference.GetLineCount();
        const int roll = rand(100);
        // One step, the same on every side (positions drawn once, from the reference).
        std::function<bool(CSide&)> step;
        std::ostringstream what;
        if (roll < 15 && !reference.IsUndoEmpty()) {
            what << "undo";
            step = [](CSide& s) {
                s.pane->pane.view.Deselect();
                return s.pane->pane.view.UndoRedo(false) == 1;
            };
        } else if (roll < 25 && !reference.IsRedoEmpty()) {
            what << "redo";
            step = [](CSide& s) {
                s.pane->pane.view.Deselect();
                return s.pane->pane.view.UndoRedo(true) == 1;
            };
        } else if (roll < 32) {
            what << "save";
            step = [](CSide& s) { return SaveAsTheEditorDoes(s.doc, s.saved.Path()); };
        } else if (roll < 50) {
            const CPointU at = pointIn(rand(int(count)));
            what << "type at (" << at.x << "," << at.y << ")";
            step = [at](CSide& s) {
                TypeAt(*s.pane, s.doc, at);
                return true;
            };
        } else if (roll < 85) {
            // A selection from a to b (b at or after a), deleted, converted or pasted over.
            const int64_t y0 = rand(int(count));
            const int64_t y1 = std::min<int64_t>(count - 1, y0 + rand(3));
            CPointU a = pointIn(y0), b = pointIn(y1);
            if (y0 == y1 && b.x < a.x)
                std::swap(a, b);
            const int kind = roll < 62 ? 0 : roll < 75 ? 1 : 2;
            what << (kind == 0 ? "delete" : kind == 1 ? "upper" : "paste over") << " (" << a.x << "," << a.y
                 << ")-(" << b.x << "," << b.y << ")";
            step = [a, b, kind](CSide& s) {
                s.pane->Select(a, b);
                if (kind == 0) {
                    std::u16string text;
                    uint32_t clip = 0;
                    s.pane->pane.view.Cut(text, clip);
                } else if (kind == 1) {
                    s.pane->Convert(Upper);
                } else {
                    s.pane->pane.view.Paste(u"P\nQ", 1, false, false, nullptr);
                }
                return true;
            };
        } else {
            // Lower case over one-line selections on lines far apart, bottom-most first.
            std::vector<CSel> sels;
            for (int64_t y = count - 1 - rand(2); y >= 0; y -= 3 + rand(3)) {
                const int32_t x = rand(lengthOf(y) + 1);
                sels.push_back(Sel(x, y, std::min(lengthOf(y), x + 3), y));
            }
            what << "lower at " << sels.size() << " selections";
            step = [sels](CSide& s) {
                s.pane->Array() = sels;
                s.pane->Convert(Lower);
                return true;
            };
        }
        log.push_back(what.str());
        std::ostringstream trail;
        for (const std::string& l : log)
            trail << "\n  " << l;
        SCOPED_TRACE("seed " + std::to_string(GetParam()) + ", steps:" + trail.str());
        for (auto& side : sides)
            ASSERT_TRUE(step(*side)) << what.str();
        const CMarkState want = MarkStateOf(reference);
        if (!want.modified) {
            ASSERT_EQ(want.marks.find('C'), std::string::npos) << "an unmodified document shows no unsaved mark";
        }
        for (size_t k = 1; k < sides.size(); ++k)
            ASSERT_EQ(MarkStateOf(sides[k]->doc), want) << TextStorages[k].name;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, MarksAcrossStorages, testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u),
                         [](const testing::TestParamInfo<uint32_t>& info) { return "seed_" + std::to_string(info.param); });

// Memory running out at each allocation in turn of a sort, of its Undo and of the Redo after
// it, over lines whose marks alternate: nothing escapes the core; a sort that ran out before
// moving a line changed nothing, one that moved the lines is one step or the history is
// dropped, the document modified either way; an Undo or Redo that ran out left text, marks
// and both lists as they were, and the next one (with room) takes the step whole.
TEST(ConvertSelection, EachAllocationOfASortItsUndoAndRedoFailingInTurnKeepsTheStepWhole)
{
    std::string bytes;
    std::mt19937 rng(7);
    const int n = 300;
    for (int i = 0; i < n; ++i)
        bytes += "k" + std::to_string(rng() % 100000) + (i + 1 < n ? "\n" : "");
    const CTempTestFile file(bytes);
    const auto open = [&](CConvertDoc& doc) {
        if (!OpenWhole(doc, file, TextStorages[0]))
            return false;
        for (int64_t y = 0; y < doc.GetLineCount(); y += 2)
            doc.RecordAt(y)->MarkEdited(&doc);
        doc.m_bModified = 1;
        return true;
    };
    CMarkState original, sorted;
    {
        CConvertDoc doc;
        ASSERT_TRUE(open(doc));
        original = MarkStateOf(doc);
        ASSERT_EQ(SortWholeDocument(doc), 0);
        sorted = MarkStateOf(doc);
    }
    ASSERT_NE(original.text, sorted.text);
    // The core's own Undo and Redo (no view whose test doubles would allocate too).
    const auto undoRedo = [](CConvertDoc& doc, bool redo) {
        doc.GetEditState().m_bNewUndoGroup = true;
        CPointU at{0, 0}, selStart, selEnd;
        bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
        std::vector<CSel>* sels = nullptr;
        const bool ok = doc.UndoRedo(at, redo, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31,
                                     cell);
        delete sels;
        return ok;
    };
    // The sort itself: once a line moved, nothing escapes and the step is recorded whole (or
    // the history dropped, the user told), the document modified. (Some allocations at the
    // command's entry, before anything moves, still raise to the caller: left, and checked
    // here to change nothing.)
    for (int64_t k = 1, reached = 1; reached; ++k) {
        SCOPED_TRACE("the sort, allocation " + std::to_string(k));
        CConvertDoc doc;
        ASSERT_TRUE(open(doc));
        bool escaped = false;
        {
            CFailOneAllocation fail(k);
            try {
                SortWholeDocument(doc);
            } catch (const std::bad_alloc&) {
                escaped = true;
            }
            reached = CFailOneAllocation::Spent();
        }
        const CMarkState after = MarkStateOf(doc);
        if (after.text == original.text) {
            EXPECT_EQ(after, original);
            continue;
        }
        ASSERT_FALSE(escaped) << "out of memory escaped after the lines moved";
        ASSERT_EQ(after.text, sorted.text);
        EXPECT_TRUE(after.modified);
        if (after.undo) {
            ASSERT_TRUE(undoRedo(doc, false));
            EXPECT_EQ(MarkStateOf(doc).text, original.text);
            EXPECT_EQ(MarkStateOf(doc).marks, original.marks);
        }
    }
    // Phase 1 fails in the Undo of a sort, 2 in the Redo after that Undo.
    for (int phase = 1; phase < 3; ++phase) {
        bool reached = true;
        for (int64_t k = 1; reached; ++k) {
            SCOPED_TRACE("phase " + std::to_string(phase) + " allocation " + std::to_string(k));
            CConvertDoc doc;
            ASSERT_TRUE(open(doc));
            ASSERT_EQ(SortWholeDocument(doc), 0);
            if (phase == 2) {
                ASSERT_TRUE(undoRedo(doc, false));
            }
            const CMarkState before = MarkStateOf(doc);
            bool escaped = false, told = false;
            {
                CFailOneAllocation fail(k);
                try {
                    told = undoRedo(doc, phase == 2);
                } catch (const std::bad_alloc&) {
                    escaped = true;
                }
                reached = CFailOneAllocation::Spent();
            }
            ASSERT_FALSE(escaped);
            const CMarkState after = MarkStateOf(doc);
            const CMarkState& goal = phase == 1 ? original : sorted;
            if (after.text == before.text) {
                EXPECT_EQ(after, before) << "a refused step changes nothing, told " << told;
                // With room, the step is taken whole.
                ASSERT_TRUE(undoRedo(doc, phase == 2));
            }
            EXPECT_EQ(MarkStateOf(doc).text, goal.text);
            EXPECT_EQ(MarkStateOf(doc).marks, goal.marks);
            // The other way goes back (unless the history was dropped, the user told).
            if (undoRedo(doc, phase == 1)) {
                EXPECT_EQ(MarkStateOf(doc).text, before.text);
                EXPECT_EQ(MarkStateOf(doc).marks, before.marks);
            }
        }
    }
}

// ---- an indent whose lines the conversion's workers note ------------------------------------

namespace {

/// The road by which the frame of an indent notes the lines, for a scope: 1 the
/// conversion's workers as they read each line, -1 the frame's own pass before the work, 0
/// the rule.
class CNoteRoad {
public:
    explicit CNoteRoad(int road) { CRangeRewrite::SetWorkersNoteForTest(road); }
    ~CNoteRoad() { CRangeRewrite::SetWorkersNoteForTest(0); }
    CNoteRoad(const CNoteRoad&) = delete;
    CNoteRoad& operator=(const CNoteRoad&) = delete;
};

/// One side of the comparison: a document opened from the same bytes, its pane, the file
/// its saves go to, and what each step answered and told.
struct CNoteSide {
    CConvertDoc doc;
    std::unique_ptr<CConvertPane> pane;
    std::unique_ptr<CTempTestFile> saved;
    std::string answers;
};

/// The text of lines in a code page (UTF-8, or UTF-16 LE with its mark) with LF or CR LF.
std::string EncodeLines(const std::vector<std::u16string>& lines, uint32_t codePage, bool crlf)
{
    std::string out = codePage == 65537u ? "\xFF\xFE" : "";
    for (size_t y = 0; y < lines.size(); ++y) {
        const std::u16string line = lines[y] + (y + 1 < lines.size() ? (crlf ? u"\r\n" : u"\n") : u"");
        for (const char16_t u : line) {
            if (codePage == 65537u) {
                out += char(u & 0xFF);
                out += char(u >> 8);
            } else {
                out += char(u);  // the lines below hold ASCII only in UTF-8
            }
        }
    }
    return out;
}

/// The units of lines [top, bottom] of doc and the ends between them, as the undo limit
/// counts a range.
int64_t RangeUnits(CDocCore& doc, int64_t top, int64_t bottom)
{
    int64_t units = 0;
    for (int64_t y = top; y <= bottom; ++y) {
        units += doc.GetLineLength(y, true);
        if (y < bottom)
            units += doc.RecordAt(y)->GetLineEnd() == LineEndCrLf ? 2 : 1;
    }
    return units;
}

}  // namespace

// Seeded steps over two documents opened alike, one noting an indent's lines by the
// conversion's workers and one by the frame's own pass before the work: indents and
// unindents of selected lines (the command and the Tab key's road, the bottom at a line's
// start or inside it, the caret's line alone), a line's store failing, a stop, the undo
// limits set at, just below and just above the range's units and lines with the question
// agreed or declined, typing, saves, Undo and Redo. After every step both show the same:
// text, change marks, modified flag, selection and caret, what Undo and Redo offer and
// the undo list's entries, the step's answer, the questions asked and the messages told.
// In memory, in the temporary line file and read in place; UTF-8 and UTF-16, LF and CR LF.
TEST(ConvertSelection, AnIndentNotedByTheWorkersActsAsTheFramesOwnPass)
{
    CPaneSettingsGuard settings;
    const CWorkersGuard workers(4);
    const int64_t notedBefore = CRangeRewrite::WorkersNotedIndents();
    int asked = 0, declined = 0, faults = 0;
    for (const CTextStorage& storage : TextStorages)
        for (const uint32_t codePage : {65001u, 65537u})
            for (uint64_t seed = 1; seed <= Seeds(8); ++seed) {
                const bool crlf = seed % 2 == 0, spaces = seed % 3 == 0;
                SCOPED_TRACE(std::string(storage.name) + " cp " + std::to_string(codePage) + " seed " +
                             std::to_string(seed));
                std::mt19937_64 rng(seed * 7919 + codePage);
                const auto rand = [&](int64_t n) { return n <= 0 ? 0 : int64_t(rng() % uint64_t(n)); };
                std::vector<std::u16string> lines;
                for (int64_t y = 20 + rand(40); y > 0; --y) {
                    std::u16string l;
                    for (int64_t k = rand(5) == 0 ? 0 : 1 + rand(12); k > 0; --k)
                        l += u"ab \tXyz"[rand(7)];
                    lines.push_back(l);
                }
                const CTempTestFile file(EncodeLines(lines, codePage, crlf));
                CNoteSide sides[2];
                for (CNoteSide& side : sides) {
                    ASSERT_GE(OpenInStorage(side.doc, file.Path(), codePage, storage), 0);
                    ASSERT_TRUE(IsInStorage(side.doc, storage));
                    side.doc.m_nRestrictTop = side.doc.m_nRestrictBottom = -1;
                    side.doc.m_config.m_CustomizeInfo.m_nTabSpace = 4;
                    side.doc.m_config.m_CustomizeInfo.m_bInsertSpacesTab = spaces ? 1 : 0;
                    side.doc.m_nConvertMinItemsForTest = 1;
                    side.doc.m_nConvertSlotsForTest = 4;
                    side.pane = std::make_unique<CConvertPane>(side.doc);
                    side.saved = std::make_unique<CTempTestFile>(std::string());
                }
                std::vector<std::string> log;
                for (int stepNo = 0; stepNo < 40; ++stepNo) {
                    const int64_t n = sides[0].doc.GetLineCount();
                    const int64_t roll = rand(100);
                    // Each step's choices, made once for both sides.
                    const int64_t top = rand(n), bottom = top + rand(n - top);
                    const int64_t topX = rand(sides[0].doc.GetLineLength(top, true) + 1);
                    const int64_t bottomX =
                        rand(3) == 0 ? 0 : rand(sides[0].doc.GetLineLength(bottom, true) + 1);
                    const bool unindent = rand(3) == 0, key = rand(4) == 0, caretOnly = rand(6) == 0;
                    const int64_t limitRoll = rand(8), agree = rand(2);
                    const int64_t fault = rand(8) == 0 ? top + rand(std::max<int64_t>(bottom - top, 1)) : -1;
                    const int64_t stop = fault < 0 && rand(10) == 0 ? rand(std::max<int64_t>(bottom - top, 1)) : -1;
                    const int64_t lastLine = bottomX == 0 && bottom > top ? bottom - 1 : bottom;
                    const int64_t units = RangeUnits(sides[0].doc, caretOnly ? top : top, caretOnly ? top : lastLine);
                    const int64_t rangeLast = caretOnly ? top : lastLine;
                    bool rangeEmpty = true;
                    for (int64_t y = top; y <= rangeLast; ++y)
                        rangeEmpty = rangeEmpty && sides[0].doc.GetLineLength(y, true) == 0;
                    const bool fileBacked = ColumnsFileBacked(&sides[0].doc);
                    std::ostringstream what;
                    // The workers' road first: an indent it stopped, failed or found changing
                    // nothing asks nothing and is taken back (or changed nothing), which the
                    // frame's own pass does without the size limit (with it, it asks before
                    // the work, and agreed would keep what the work did).
                    for (const int side : {1, 0}) {
                        const CNoteRoad road(side == 0 ? -1 : 1);
                        CNoteSide& s = sides[side];
                        CConvertPane& p = *s.pane;
                        ov::CBasicView& view = p.pane.view;
                        int result = 0;
                        g_HostSettings.m_nMaxUndoSize = 200000000;
                        g_HostSettings.m_nMaxUndoLines = 0x7FFFFFFE;
                        s.doc.m_prompt.m_bAgree = agree != 0;
                        if (roll < 14) {
                            view.Deselect();
                            what.str("undo");
                            result = view.UndoRedo(false);
                        } else if (roll < 22) {
                            view.Deselect();
                            what.str("redo");
                            result = view.UndoRedo(true);
                        } else if (roll < 26) {
                            what.str("save");
                            result = int(s.doc.SaveFile(s.saved->Path(), 65001, false, 0, false) < 0);
                        } else if (roll < 36) {
                            const CPointU at{topX, top};
                            view.ClickAt(at, false, false);
                            what.str("type at " + PosText(at));
                            view.Type(u'q');
                            s.doc.FinishTypedText(true);
                        } else {
                            // The limits at, just below or just above the range.
                            if (limitRoll == 0)
                                g_HostSettings.m_nMaxUndoSize = uint32_t(std::max<int64_t>(units - 1, 0));
                            else if (limitRoll == 1)
                                g_HostSettings.m_nMaxUndoSize = uint32_t(units);
                            else if (limitRoll == 2)
                                g_HostSettings.m_nMaxUndoSize = uint32_t(units + 1);
                            else if (limitRoll == 3)
                                g_HostSettings.m_nMaxUndoLines = uint32_t(std::max<int64_t>(lastLine - top, 1));
                            if (side == 0 && limitRoll <= 2 && !unindent && !fileBacked &&
                                (fault >= 0 || stop >= 0 || rangeEmpty) && sides[1].doc.m_prompt.m_nAsked == 0)
                                g_HostSettings.m_nMaxUndoSize = 200000000;
                            if (caretOnly)
                                view.ClickAt({topX, top}, false, false);
                            else
                                p.Select({topX, top}, {bottomX, bottom});
                            what.str(std::string(unindent ? "unindent" : "indent") + (key ? " by key" : "") + " " +
                                     std::to_string(top) + "-" + std::to_string(bottom) + " limit " +
                                     std::to_string(limitRoll) + (agree ? " agreed" : " declined") +
                                     (fault >= 0 ? " fault at " + std::to_string(fault) : "") +
                                     (stop >= 0 ? " stop at " + std::to_string(stop) : ""));
                            g_nFaultLine = fault;
                            g_nStopItem = stop;
                            // A failure after the user agreed to go on without undo keeps the
                            // lines converted so far: which they are depends on the workers'
                            // timing unless one worker converts them in order. The question
                            // is asked so only before the work: on the frame's own pass (an
                            // unindent, a file-backed storage, the lines limit). The
                            // workers' road takes a stopped or failed indent back whatever
                            // the limits: several workers.
                            const bool keepsPart = (fault >= 0 || stop >= 0) && agree != 0 && limitRoll <= 3 &&
                                                   (limitRoll == 3 || unindent || fileBacked);
                            s.doc.m_nConvertSlotsForTest = keepsPart ? 1 : 4;
                            s.doc.m_pConvertSeamForTest = &InjectFault;
                            s.doc.GetEditState().m_bNewUndoGroup = true;
                            if (key)
                                view.IndentLines(unindent);
                            else
                                result = p.Convert(unindent ? Unindent : Indent);
                            s.doc.m_pConvertSeamForTest = nullptr;
                            g_nFaultLine = g_nStopItem = -1;
                        }
                        s.answers = std::to_string(result) + " asked " + std::to_string(s.doc.m_prompt.m_nAsked) +
                                    " told " + std::to_string(s.doc.m_prompt.m_told.size()) + " reports " +
                                    std::to_string(p.Reports());
                    }
                    log.push_back(what.str());
                    if (roll >= 36) {
                        asked += sides[1].doc.m_prompt.m_nAsked > 0;
                        declined += sides[1].doc.m_prompt.m_nAsked > 0 && agree == 0;
                        faults += fault >= 0 || stop >= 0;
                    }
                    std::string steps;
                    for (const std::string& l : log)
                        steps += "\n  " + l;
                    ASSERT_EQ(sides[1].answers, sides[0].answers) << steps;
                    ASSERT_EQ(SeenOf(*sides[1].pane, sides[1].doc), SeenOf(*sides[0].pane, sides[0].doc)) << steps;
                    for (CNoteSide& s : sides) {
                        s.doc.m_prompt.m_nAsked = 0;
                        s.doc.m_prompt.m_told.clear();
                    }
                }
            }
    // The workers' road was taken, and the questions and failures came often enough.
    EXPECT_GE(CRangeRewrite::WorkersNotedIndents() - notedBefore, 150);
    EXPECT_GE(asked, 20);
    EXPECT_GE(declined, 8);
    EXPECT_GE(faults, 20);
}

namespace {

struct CNoteLimitCase {
    const char* name;
    /// The size limit as the range's units times mul plus add (mul 0: the default limit).
    int64_t mul, add;
    /// The lines limit as the range's lines plus this (0: the default limit).
    int64_t linesAdd;
    bool agree;
    /// The rule lets the workers note the lines (else the frame's own pass).
    bool byWorkers;
};

}  // namespace

// An indent of 2,100 lines with the undo limits far above, just above, at and just below
// the range's units and lines, the question agreed or declined: noted by the workers (by
// the rule or always) it asks the same questions, answers the same and leaves the same
// text, marks, modified flag, view, undo list and offers as the frame's own pass, and its
// Undo the same again. The rule takes the workers' road only far within the size limit,
// and never where the lines limit asks.
TEST(ConvertSelection, AnIndentNotedByTheWorkersIsAskedAndTrimmedAtTheSameLimits)
{
    const CNoteLimitCase cases[] = {
        {"the_default_limits", 0, 0, 0, false, true},
        {"eight_times_the_units", 8, 0, 0, false, true},
        {"twice_the_units", 2, 0, 0, false, false},
        {"one_unit_above_declined", 1, 1, 0, false, false},
        {"at_the_units_declined", 1, 0, 0, false, false},
        {"one_unit_below_declined", 1, -1, 0, false, false},
        {"one_unit_below_agreed", 1, -1, 0, true, false},
        {"one_line_above_the_lines_limit", 0, 0, 1, false, true},
        {"at_the_lines_limit_declined", 0, 0, 0 - 1, false, false},
        {"at_the_lines_limit_agreed", 0, 0, 0 - 1, true, false},
    };
    const CWorkersGuard workers(4);
    for (const CNoteLimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string seen[3];
        for (const int road : {-1, 0, 1}) {
            SCOPED_TRACE(road);
            CPaneSettingsGuard settings;
            std::vector<std::u16string> lines;
            for (int y = 0; y < 2200; ++y)
                lines.push_back(y % 7 == 3 ? u"" : u"w" + std::u16string(size_t(y % 13), u'a') + u" z");
            const CTempTestFile file(EncodeLines(lines, 65001, false));
            CConvertDoc doc;
            ASSERT_TRUE(OpenWhole(doc, file, TextStorages[0]));
            doc.m_prompt.m_bAgree = c.agree;
            CConvertPane p(doc);
            TypeAt(p, doc, {0, 2150});  // an edit before the indent
            const int64_t units = RangeUnits(doc, 1, 2100);
            // The range: lines 1 to 2100 (the selection's bottom at line 2101's start).
            if (c.mul > 0)
                g_HostSettings.m_nMaxUndoSize = uint32_t(units * c.mul + c.add);
            if (c.linesAdd != 0)
                g_HostSettings.m_nMaxUndoLines = uint32_t(2100 + c.linesAdd);
            const CNoteRoad noteRoad(road);
            const int64_t noted = CRangeRewrite::WorkersNotedIndents();
            p.Select({2, 1}, {0, 2101});
            const int result = p.Convert(Indent);
            const bool byWorkers = CRangeRewrite::WorkersNotedIndents() > noted;
            // A range the lines limit asks about is asked before the work on every road.
            EXPECT_EQ(byWorkers, road == 1 ? c.linesAdd >= 0 : road == 0 && c.byWorkers);
            std::string& s = seen[road + 1];
            s = "result " + std::to_string(result) + " asked " + std::to_string(doc.m_prompt.m_nAsked) + " told " +
                std::to_string(doc.m_prompt.m_told.size()) + " reports " + std::to_string(p.Reports()) + "\n" +
                SeenOf(p, doc);
            p.pane.view.Deselect();
            s += "\nundo " + std::to_string(p.pane.view.UndoRedo(false)) + "\n" + SeenOf(p, doc);
        }
        EXPECT_EQ(seen[1], seen[0]);
        EXPECT_EQ(seen[2], seen[0]);
    }
}

namespace {

/// The lines "w", a run of 'a' and " z" of the undo limits' table above.
std::vector<std::u16string> LinesOfWords(int count)
{
    std::vector<std::u16string> lines;
    for (int y = 0; y < count; ++y)
        lines.push_back(u"w" + std::u16string(size_t(y % 13), u'a') + u" z");
    return lines;
}

/// Text, marks and modified flag: what a pane's drawing, a read or a save sees.
std::string TextMarksModified(CConvertDoc& doc)
{
    return Text(LinesOf(doc)) + "\nmarks " + MarkLetters(doc) + " " + MarksOf(doc) + "\nmodified " +
           std::to_string(doc.m_bModified != 0);
}

}  // namespace

// An indent over the undo-size limit whose lines the workers note is taken off again before
// the question: while it is up the text, marks and modified flag are as before the indent,
// and an edit made meanwhile (typed in another pane) is made on the text as it was. Declined
// or agreed (the edit then stops the indent as a Cancel), the text, marks, modified flag,
// view, undo list and the Undo after it are as on the frame's own pass, which asks before
// the work.
TEST(ConvertSelection, AnIndentNotedByTheWorkersAsksOverTheTextAsItWas)
{
    const CWorkersGuard workers(4);
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree ? "agreed" : "declined");
        std::string seen[2];
        for (const int road : {-1, 1}) {
            SCOPED_TRACE(road);
            CPaneSettingsGuard settings;
            const CTempTestFile file(EncodeLines(LinesOfWords(2200), 65001, false));
            CConvertDoc doc;
            ASSERT_TRUE(OpenWhole(doc, file, TextStorages[0]));
            doc.m_nConvertSlotsForTest = 4;
            CConvertPane p(doc), other(doc);
            TypeAt(p, doc, {0, 2150});  // an edit before the indent
            g_HostSettings.m_nMaxUndoSize = uint32_t(RangeUnits(doc, 1, 2100) - 1);
            const std::string before = TextMarksModified(doc);
            std::string atQuestion;
            doc.m_prompt.m_bAgree = agree;
            doc.m_prompt.m_onAsk = [&] {
                atQuestion = TextMarksModified(doc);
                TypeAt(other, doc, {5, 2});
            };
            const CNoteRoad noteRoad(road);
            const int64_t noted = CRangeRewrite::WorkersNotedIndents();
            p.Select({2, 1}, {0, 2101});
            const int result = p.Convert(Indent);
            doc.m_prompt.m_onAsk = nullptr;
            EXPECT_EQ(CRangeRewrite::WorkersNotedIndents() > noted, road == 1);
            EXPECT_EQ(doc.m_prompt.m_nAsked, 1);
            EXPECT_EQ(atQuestion, before);
            // Agreed after the edit, the indent worked out over the text before it is not
            // made: the call stops as a Cancel, declined or agreed.
            EXPECT_EQ(Ascii(doc.GetLineText(2)), "waa zz");
            EXPECT_EQ(result, CancelledUndone);
            std::string& s = seen[road < 0 ? 0 : 1];
            s = "result " + std::to_string(result) + " told " + std::to_string(doc.m_prompt.m_told.size()) +
                " reports " + std::to_string(p.Reports()) + "\n" + SeenOf(p, doc);
            p.pane.view.Deselect();
            s += "\nundo " + std::to_string(p.pane.view.UndoRedo(false)) + "\n" + SeenOf(p, doc);
        }
        EXPECT_EQ(seen[1], seen[0]);
    }
}

namespace {

/// What a pane shows of the lines an edit below may touch and a hash of the whole text, the
/// marks and modified flag, what Undo and Redo offer and how many steps (no view).
std::string TextAndHistory(CConvertDoc& doc)
{
    const std::vector<std::u16string> lines = LinesOf(doc);
    std::string out = std::to_string(lines.size()) + " lines, hash " +
                      std::to_string(std::hash<std::string>{}(Text(lines))) + ":";
    for (const size_t y : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(2150), size_t(2160), size_t(2199)})
        out += y < lines.size() ? " " + std::to_string(y) + "[" + Ascii(lines[y]) + "]" : "";
    // The marks: each marked line and its letter, and a hash of every line's mark.
    const std::string letters = MarkLetters(doc);
    out += "\nmarks";
    for (size_t y = 0; y < letters.size(); ++y)
        if (letters[y] != '.')
            out += " " + std::to_string(y) + letters[y];
    out += " hash " + std::to_string(std::hash<std::string>{}(MarksOf(doc))) + "\nmodified " +
           std::to_string(doc.m_bModified != 0);
    return out + OffersOf(doc);
}

/// One road to a question whether to go on without undo: the settings and the selection
/// that reach it, and the command that asks it.
struct CQuestionRoad {
    const char* name;
    int noteRoad;  ///< CNoteRoad's road of an indent
    std::function<void(CConvertPane&, CConvertDoc&)> setUp;
    std::function<void(CConvertPane&)> run;
};

/// What an edit made while the question is up does, in the second pane of the document.
struct CEditInQuestion {
    const char* name;
    std::function<void(CConvertPane&, CConvertDoc&)> edit;
};

/// The memory load of a conversion's run on the overflow road: high until its question is
/// asked.
bool g_bHighLoadUntilAsked = false;
uint32_t HighLoadUntilAsked()
{
    return g_bHighLoadUntilAsked ? 100u : 0u;
}

/// Every road to the question asked before the text changes (or after its change came off
/// again): by Tab, by the Convert command of a selection and of the whole document, by the
/// view core itself and by the record overflow check of a memory load past its threshold.
std::vector<CQuestionRoad> NoUndoQuestionRoads()
{
    const auto sizeLimit = [](CConvertDoc& doc, int64_t top, int64_t bottom) {
        g_HostSettings.m_nMaxUndoSize = uint32_t(RangeUnits(doc, top, bottom) - 1);
    };
    return {
        {"tab_past_the_size_limit_asked_before_the_work", -1,
         [=](CConvertPane& p, CConvertDoc& doc) {
             sizeLimit(doc, 1, 2100);
             p.Select({2, 1}, {0, 2101});
         },
         [](CConvertPane& p) { p.pane.view.IndentLines(false); }},
        {"tab_past_the_size_limit_asked_after_the_workers_noted_it", 1,
         [=](CConvertPane& p, CConvertDoc& doc) {
             sizeLimit(doc, 1, 2100);
             p.Select({2, 1}, {0, 2101});
         },
         [](CConvertPane& p) { p.pane.view.IndentLines(false); }},
        {"tab_past_the_lines_limit", 0,
         [](CConvertPane& p, CConvertDoc&) {
             g_HostSettings.m_nMaxUndoLines = 2000;
             p.Select({2, 1}, {0, 2101});
         },
         [](CConvertPane& p) { p.pane.view.IndentLines(false); }},
        {"indent_command_past_the_size_limit_noted_by_the_workers", 1,
         [=](CConvertPane& p, CConvertDoc& doc) {
             sizeLimit(doc, 1, 2100);
             p.Select({2, 1}, {0, 2101});
         },
         [](CConvertPane& p) { p.pane.view.Convert(Indent, nullptr, nullptr, 0, nullptr, nullptr); }},
        {"upper_case_command_of_a_long_selection", 0,
         [](CConvertPane& p, CConvertDoc&) {
             g_HostSettings.m_nMaxUndoSize = 1000;
             p.Select({0, 1}, {3, 2101});
         },
         [](CConvertPane& p) { p.pane.view.Convert(Upper, nullptr, nullptr, 0, nullptr, nullptr); }},
        {"more_selections_than_the_lines_limit", 0,
         [](CConvertPane& p, CConvertDoc&) {
             g_HostSettings.m_nMaxUndoLines = 200;
             std::vector<CSel>& sels = p.Array();
             for (int64_t y = 300; y >= 1; --y)
                 sels.push_back(Sel(0, y, 3, y));
         },
         [](CConvertPane& p) { p.Convert(Upper); }},
        {"selections_far_apart_past_the_size_limit", 0,
         [](CConvertPane& p, CConvertDoc&) {
             g_HostSettings.m_nMaxUndoSize = 200;
             std::vector<CSel>& sels = p.Array();
             for (int64_t y = 2001; y >= 1; y -= 20)
                 sels.push_back(Sel(0, y, 3, y));
         },
         [](CConvertPane& p) { p.pane.view.Convert(Upper, nullptr, nullptr, 0, nullptr, nullptr); }},
        {"upper_case_command_of_the_whole_document", 0,
         [](CConvertPane& p, CConvertDoc&) {
             g_HostSettings.m_nMaxUndoSize = 1000;
             p.pane.view.ClickAt({0, 5}, false, false);
         },
         [](CConvertPane& p) { p.pane.view.Convert(Upper, nullptr, nullptr, 0, nullptr, nullptr); }},
        {"selections_far_apart_under_a_memory_load_past_its_threshold", 0,
         [](CConvertPane& p, CConvertDoc&) {
             std::vector<CSel>& sels = p.Array();
             for (int64_t y = 2001; y >= 1; y -= 20)
                 sels.push_back(Sel(0, y, 3, y));
         },
         [](CConvertPane& p) {
             CConvertDoc& doc = static_cast<CConvertDoc&>(p.doc());
             const std::function<void()> onAsk = doc.m_prompt.m_onAsk;
             doc.m_prompt.m_onAsk = [&] {
                 g_bHighLoadUntilAsked = false;
                 if (onAsk)
                     onAsk();
             };
             g_bHighLoadUntilAsked = true;
             doc.m_pfnMemoryLoad = HighLoadUntilAsked;
             p.pane.view.Convert(Upper, nullptr, nullptr, 0, nullptr, nullptr);
             g_bHighLoadUntilAsked = false;
             doc.m_pfnMemoryLoad = nullptr;
             doc.m_prompt.m_onAsk = onAsk;
         }},
    };
}

}  // namespace

// A question whether to go on without undo takes the conversion's own records (its
// selection, its marks) out of the history before it is asked: an edit made in another pane
// of the document while it is up is recorded over the history as it was. Declined, the
// text, marks, modified flag and what Undo and Redo offer are those of the same edit made
// with no conversion at all, and stay so through Undo (the edit made during the question
// undoes first), a second Undo and Redo: a Redo the edit made stale is no longer offered.
// Agreed, the same: what the conversion worked out before the question (its range, its
// selections) no longer fits the text, and it stops as a Cancel would, changing nothing.
// Every road that asks before changing the text (or after taking its change back), by Tab,
// by the Convert command and by the view core itself.
TEST(ConvertSelection, AnEditMadeWhileTheNoUndoQuestionIsUpKeepsItsUndo)
{
    const std::vector<CQuestionRoad> roads = NoUndoQuestionRoads();
    const CEditInQuestion edits[] = {
        {"a_letter_typed", [](CConvertPane& other, CConvertDoc& doc) { TypeAt(other, doc, {5, 2}); }},
        {"the_edit_before_undone", [](CConvertPane& other, CConvertDoc&) { other.pane.view.UndoRedo(false); }},
    };
    const CWorkersGuard workers(4);
    for (const bool agree : {false, true})
    for (const CQuestionRoad& road : roads)
        for (const CEditInQuestion& edit : edits) {
            SCOPED_TRACE(std::string(road.name) + " " + edit.name + (agree ? " agreed" : " declined"));
            CPaneSettingsGuard settings;
            const CTempTestFile file(EncodeLines(LinesOfWords(2200), 65001, false));
            // The document asked, and the same document where the edit is made alone.
            CConvertDoc docs[2];
            std::unique_ptr<CConvertPane> panes[2], others[2];
            const CNoteRoad noteRoad(road.noteRoad);
            for (int k = 0; k < 2; ++k) {
                CConvertDoc& doc = docs[k];
                ASSERT_TRUE(OpenWhole(doc, file, TextStorages[0]));
                doc.m_nConvertSlotsForTest = 4;
                panes[k] = std::make_unique<CConvertPane>(doc);
                others[k] = std::make_unique<CConvertPane>(doc);
                // An edit before, and one undone: Redo is offered when the command starts.
                TypeAt(*panes[k], doc, {0, 2150});
                TypeAt(*panes[k], doc, {0, 2160});
                panes[k]->pane.view.UndoRedo(false);
                road.setUp(*panes[k], doc);
            }
            CConvertDoc& asked = docs[0];
            asked.m_prompt.m_bAgree = agree;
            asked.m_prompt.m_onAsk = [&] { edit.edit(*others[0], asked); };
            road.run(*panes[0]);
            asked.m_prompt.m_onAsk = nullptr;
            ASSERT_EQ(asked.m_prompt.m_nAsked, 1);
            edit.edit(*others[1], docs[1]);
            EXPECT_EQ(TextAndHistory(asked), TextAndHistory(docs[1]));
            for (const bool redo : {false, false, true}) {
                SCOPED_TRACE(redo ? "redo" : "undo");
                panes[0]->pane.view.UndoRedo(redo);
                panes[1]->pane.view.UndoRedo(redo);
                EXPECT_EQ(TextAndHistory(asked), TextAndHistory(docs[1]));
            }
        }
}

// Agreeing to go on without undo gives up the history: the conversion is made, and Undo
// and Redo offer nothing after it (no step of the conversion's own, whatever the question
// took out of the history before it was asked), on every road. The next edit is the one
// step Undo offers, and undoing it gives back the converted text.
TEST(ConvertSelection, AgreeingToGoOnWithoutUndoLeavesNothingToUndo)
{
    // The text as a hash: a failure names it without printing every line.
    const auto textOf = [](CConvertDoc& doc) { return std::hash<std::string>{}(Text(LinesOf(doc))); };
    const CWorkersGuard workers(4);
    for (const CQuestionRoad& road : NoUndoQuestionRoads()) {
        SCOPED_TRACE(road.name);
        CPaneSettingsGuard settings;
        const CTempTestFile file(EncodeLines(LinesOfWords(2200), 65001, false));
        CConvertDoc doc;
        ASSERT_TRUE(OpenWhole(doc, file, TextStorages[0]));
        doc.m_nConvertSlotsForTest = 4;
        CConvertPane pane(doc), other(doc);
        const CNoteRoad noteRoad(road.noteRoad);
        // An edit before, and one undone: Undo and Redo are offered when the command starts.
        TypeAt(pane, doc, {0, 2150});
        TypeAt(pane, doc, {0, 2160});
        pane.pane.view.UndoRedo(false);
        road.setUp(pane, doc);
        const size_t textBefore = textOf(doc);
        doc.m_prompt.m_bAgree = true;
        road.run(pane);
        ASSERT_EQ(doc.m_prompt.m_nAsked, 1);
        const size_t converted = textOf(doc);
        EXPECT_NE(converted, textBefore);
        EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 0);
        EXPECT_EQ(doc.GetUndoGroupCount(true, -1), 0);
        EXPECT_EQ(doc.m_pNewestCheckpoint, nullptr);
        EXPECT_EQ(doc.m_pAskOverCheckpoint, nullptr);
        // Nothing to undo: an Undo leaves the text as converted.
        pane.pane.view.UndoRedo(false);
        EXPECT_EQ(textOf(doc), converted);
        TypeAt(other, doc, {5, 2});
        EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 1);
        pane.pane.view.UndoRedo(false);
        EXPECT_EQ(textOf(doc), converted);
        EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 0);
        EXPECT_EQ(doc.GetUndoGroupCount(true, -1), 1);
    }
}

// A question whether to go on without undo restores only the checkpoints its own operation
// took inside its scope: with a checkpoint above the base that was taken outside it (while
// the scope's text was changing, as another operation's would be), nothing is restored and
// every record stays; with only its own above the base, they and the base are restored.
TEST(ConvertSelection, TheNoUndoQuestionRestoresOnlyTheCheckpointsOfItsOwnScope)
{
    for (const bool foreignAbove : {false, true}) {
        SCOPED_TRACE(foreignAbove ? "a checkpoint taken outside the scope above the base" : "its own alone");
        CPaneSettingsGuard settings;
        const CTempTestFile file(EncodeLines(LinesOfWords(20), 65001, false));
        CConvertDoc doc;
        ASSERT_TRUE(OpenWhole(doc, file, TextStorages[0]));
        CConvertPane pane(doc);
        TypeAt(pane, doc, {0, 3});
        const size_t recordsBefore = doc.m_UndoList.Size();
        {
            CHistoryCheckpoint base(doc);
            const CAskOverTheHistoryBefore scope(doc, base);
            std::optional<CHistoryCheckpoint> other;
            if (foreignAbove) {
                const CAskOverTheHistoryBefore changing(doc);
                other.emplace(doc);
            } else {
                other.emplace(doc);
            }
            TypeAt(pane, doc, {0, 5});
            const size_t recordsAtQuestion = doc.m_UndoList.Size();
            ASSERT_GT(recordsAtQuestion, recordsBefore);
            doc.m_prompt.m_bAgree = false;
            EXPECT_FALSE(AskGoOnWithoutUndo(doc, true));
            EXPECT_EQ(doc.m_prompt.m_nAsked, 1);
            EXPECT_EQ(doc.m_UndoList.Size(), foreignAbove ? recordsAtQuestion : recordsBefore);
            EXPECT_EQ(base.Open(), foreignAbove);
            EXPECT_EQ(other->Open(), foreignAbove);
            EXPECT_EQ(doc.m_pAskOverCheckpoint, nullptr);
            other->Commit();
            other.reset();
            base.Commit();
        }
        EXPECT_EQ(doc.m_pNewestCheckpoint, nullptr);
    }
}

// A stop or a failure part-way of an indent over the undo-size limit whose lines several
// workers note asks nothing: the indent comes off every line it reached, leaving the text,
// marks, modified flag, view and undo list as before (the frame's own pass asks before the
// work and, agreed, would keep half an indent without undo). An indent that changes nothing
// (every line empty) asks nothing and keeps the history.
TEST(ConvertSelection, AnIndentNotedByTheWorkersStoppedFailedOrChangingNothingAsksNothing)
{
    struct CCase {
        const char* name;
        int64_t faultLine, stopItem;
        bool empty;
        int32_t result;
    };
    const CCase cases[] = {
        {"a_store_fails", 1500, -1, false, Failed},
        {"stopped", -1, 900, false, CancelledUndone},
        {"every_line_empty", -1, -1, true, 1},
    };
    const CWorkersGuard workers(4);
    for (const CCase& c : cases)
        for (const bool agree : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (agree ? " agreed" : " declined"));
            CPaneSettingsGuard settings;
            std::vector<std::u16string> lines = LinesOfWords(2200);
            if (c.empty)
                for (int y = 1; y <= 2100; ++y)
                    lines[size_t(y)].clear();
            const CTempTestFile file(EncodeLines(lines, 65001, false));
            CConvertDoc doc;
            ASSERT_TRUE(OpenWhole(doc, file, TextStorages[0]));
            doc.m_nConvertSlotsForTest = 4;
            CConvertPane p(doc);
            TypeAt(p, doc, {0, 2150});  // an edit before the indent, still undoable after
            p.Select({0, 1}, {0, 2101});
            const std::string before = SeenOf(p, doc);
            g_HostSettings.m_nMaxUndoSize = uint32_t(RangeUnits(doc, 1, 2100) - 1);
            doc.m_prompt.m_bAgree = agree;
            const CNoteRoad noteRoad(1);
            const int64_t noted = CRangeRewrite::WorkersNotedIndents();
            g_nFaultLine = c.faultLine;
            g_nStopItem = c.stopItem;
            doc.m_pConvertSeamForTest = &InjectFault;
            const int result = p.Convert(Indent);
            doc.m_pConvertSeamForTest = nullptr;
            g_nFaultLine = g_nStopItem = -1;
            EXPECT_GT(CRangeRewrite::WorkersNotedIndents(), noted);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(doc.m_prompt.m_nAsked, 0);
            EXPECT_EQ(SeenOf(p, doc), before);
        }
}


// The way back of an indent whose lines the workers noted asks for no memory: its copy of a
// line without the prefix has room for the longest line noted, taken before the question and
// before Finish. With every line copied (none given from its own block) and a copy beyond that
// room failing, a store failing part-way and an indent over the size limit declined both put
// the text, marks and history back as they were, a long line among them.
TEST(ConvertSelection, TheWayBackOfAnIndentNotedByTheWorkersCopiesWithinItsRoom)
{
    struct CCase {
        const char* name;
        int64_t faultLine;
        bool overLimit;
        int32_t result;
    };
    const CCase cases[] = {
        {"a_store_fails", 7, false, Failed},
        {"over_the_size_limit_declined", -1, true, CancelledUndone},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CConvertDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(OpenIndentLines(doc, file, 3000));
        CConvertPane p(doc);
        TypeAt(p, doc, {0, 9});
        p.Select({0, 1}, {3, 12});
        const std::string before = SeenOf(p, doc);
        if (c.overLimit)
            g_HostSettings.m_nMaxUndoSize = 100;
        const CNoteRoad noteRoad(1);
        CRangeRewrite::SetWayBackCopiesForTest(true);
        const int64_t noted = CRangeRewrite::WorkersNotedIndents();
        g_nFaultLine = c.faultLine;
        doc.m_pConvertSeamForTest = &InjectFault;
        const int result = p.Convert(Indent);
        doc.m_pConvertSeamForTest = nullptr;
        g_nFaultLine = -1;
        CRangeRewrite::SetWayBackCopiesForTest(false);
        EXPECT_GT(CRangeRewrite::WorkersNotedIndents(), noted);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(doc.m_prompt.m_nAsked, c.overLimit ? 1 : 0);
        EXPECT_EQ(SeenOf(p, doc), before);
    }
}

// The rule's guess from a few lines: the sampled lines short and every other line long, so
// the guess finds the range far within the limit, the workers note the lines, and the exact
// count after the work is over it: the question is asked, and declined or agreed the step
// leaves what the frame's own pass leaves (text, marks, modified flag, view, undo list, the
// answer, and the same after Undo).
TEST(ConvertSelection, AnIndentWhoseSampledLinesAreShortAsksAsTheFramesOwnPass)
{
    const CWorkersGuard workers(4);
    constexpr int64_t top = 1, bottom = 2100, n = bottom + 1 - top, sampled = 64;
    std::vector<std::u16string> lines(2200, std::u16string(1000, u'a'));
    for (int64_t k = 0; k < sampled; ++k)
        lines[size_t(top + k * n / sampled)] = u"s";
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree ? "agreed" : "declined");
        std::string seen[2];
        for (const int road : {-1, 0}) {
            SCOPED_TRACE(road);
            CPaneSettingsGuard settings;
            const CTempTestFile file(EncodeLines(lines, 65001, false));
            CConvertDoc doc;
            ASSERT_TRUE(OpenWhole(doc, file, TextStorages[0]));
            CConvertPane p(doc);
            TypeAt(p, doc, {0, 2150});
            g_HostSettings.m_nMaxUndoSize = 100000;
            doc.m_prompt.m_bAgree = agree;
            const CNoteRoad noteRoad(road);
            const int64_t noted = CRangeRewrite::WorkersNotedIndents();
            p.Select({0, top}, {0, bottom + 1});
            const int result = p.Convert(Indent);
            EXPECT_EQ(CRangeRewrite::WorkersNotedIndents() > noted, road == 0);
            EXPECT_EQ(doc.m_prompt.m_nAsked, 1);
            std::string& s = seen[road < 0 ? 0 : 1];
            s = "result " + std::to_string(result) + " told " + std::to_string(doc.m_prompt.m_told.size()) +
                " reports " + std::to_string(p.Reports()) + "\n" + SeenOf(p, doc);
            p.pane.view.Deselect();
            s += "\nundo " + std::to_string(p.pane.view.UndoRedo(false)) + "\n" + SeenOf(p, doc);
        }
        EXPECT_EQ(seen[1], seen[0]);
    }
}

// Seeded: selections on lines of their own far apart over lines of other lengths (a few
// selections ending past their line, a few lines longer than the way back's room), 1 to 4
// workers, lines changed before (and a save before the conversion, or not), a cancel at an
// item or a failing store now and then, "host.maxUndoSize" low or not and its question
// agreed or declined. Whenever the call leaves the text as it was (its work taken back,
// also after the workers refused the road and the call started again) every line shows
// the mark it showed before; so does an Undo of a conversion of a document not saved since
// the marks were made. (After a save, a line an Undo gives back may show an unsaved mark:
// not compared.) A call that stops with its work kept (told so) is counted apart; every
// other cancel or failure must give the text back. Two rounds in three open their lines
// from a file (left in the temporary line file or read in place): a check reads those lines
// first, so their take-backs are the ones of a call whose lines were read before the work.
TEST(ConvertSelection, TakeBacksOnTheWorkersRoadLeaveEveryLineItsMark)
{
    std::mt19937 rng(7);
    int takenBack = 0, startedAgain = 0, undone = 0, kept = 0, fromFile = 0;
    int takenBackFromFile = 0;
    for (int round = 0; round < 200; ++round) {
        const CTextStorage& storage = TextStorages[round % 3];
        SCOPED_TRACE(std::to_string(round) + " " + storage.name);
        const CWorkersKeepSeams seams;
        CPaneSettingsGuard settings;
        const int count = 40 + int(rng() % 60);
        g_HostSettings.m_nMaxUndoSize = rng() % 3 == 0 ? 20 + rng() % 200 : 1000000;
        CConvertDoc doc;
        std::vector<std::u16string> lines;
        for (int y = 0; y < count; ++y)
            lines.push_back(u"line " + std::u16string(1 + rng() % (rng() % 7 == 0 ? 5000 : 8), char16_t(u'a' + y % 26)));
        std::unique_ptr<CTempTestFile> source;
        if (&storage == &TextStorages[0]) {
            doc.Load(lines);
        } else {
            source = std::make_unique<CTempTestFile>(AsciiLines(lines));
            ASSERT_TRUE(OpenWhole(doc, *source, storage));
            ++fromFile;
        }
        doc.m_prompt.m_bAgree = rng() % 2 != 0;
        doc.m_nConvertSlotsForTest = 1 + int(rng() % 4);
        CConvertPane p(doc);
        for (int t = 0; t < 4; ++t)
            TypeAt(p, doc, {0, int64_t(rng() % count)});
        const bool save = rng() % 2 != 0;
        const CTempTestFile saved{std::string()};
        if (save) {
            ASSERT_TRUE(SaveAsTheEditorDoes(doc, saved.Path()));
        }
        if (rng() % 2)
            TypeAt(p, doc, {0, int64_t(rng() % count)});
        const std::string letters = MarkLetters(doc), text = Text(LinesOf(doc));
        std::vector<CSel>& sels = p.Array();
        sels.clear();
        for (int y = count - 1 - int(rng() % 3); y >= 0; y -= 4 + int(rng() % 3)) {
            const int32_t length = doc.GetLineLength(y, true);
            const int32_t from = int32_t(rng() % uint32_t(length + 1));
            sels.push_back(Sel(from, y, from + 1 + int32_t(rng() % 6) + (rng() % 8 == 0 ? length : 0), y));
        }
        const int64_t again = ov::conv1::ConvertTriesAgain();
        g_nStopItem = rng() % 6 == 0 ? int64_t(rng() % sels.size()) : -1;
        g_nFaultLine = rng() % 6 == 0 ? sels[rng() % sels.size()].m_nStartLine : -1;
        doc.m_pConvertSeamForTest = &InjectFault;
        const int result = p.Convert(Upper);
        doc.m_pConvertSeamForTest = nullptr;
        g_nStopItem = g_nFaultLine = -1;
        startedAgain += ov::conv1::ConvertTriesAgain() != again ? 1 : 0;
        if (result == StatusConvertStoppedKept) {
            ++kept;
            continue;
        }
        if (result != 0) {
            ++takenBack;
            takenBackFromFile += source ? 1 : 0;
            EXPECT_EQ(Text(LinesOf(doc)), text) << "result " << result;
            EXPECT_EQ(MarkLetters(doc), letters) << "result " << result;
            continue;
        }
        p.pane.view.Deselect();
        if (p.pane.view.UndoRedo(false) != 1)
            continue;  // converted without undo
        EXPECT_EQ(Text(LinesOf(doc)), text);
        if (!save) {
            ++undone;
            EXPECT_EQ(MarkLetters(doc), letters);
        }
    }
    ::testing::Test::RecordProperty("stopped_with_the_work_kept", kept);
    // Each side was reached.
    EXPECT_GT(fromFile, 100);
    EXPECT_GT(takenBack, 10);
    EXPECT_GT(takenBackFromFile, 5);
    EXPECT_GT(startedAgain, 40);
    EXPECT_GT(undone, 20);
}
