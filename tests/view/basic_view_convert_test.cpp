// The pane object's convert and Markdown commands and the document object's whole-document
// commands over a real document object: the argument checks and refusals as one table
// (a date format without its text or option, a locale name too long, a read-only document,
// the hexadecimal view), the whole-document bit and the selection, the Markdown commands'
// checks and their failure told once, the style box; the document's sort and duplicate
// removal against a model with one undo step each, its conversion's refusals and the
// too-large-to-undo question, trailing-blank trimming; and failures injected into a
// conversion, which leave text and history as they were.

#include "core/document/convert/convert_data.h"
#include "core/document/layout/markdown_data.h"
#include "core/document/sort/sort_doc.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t Refused = int32_t(0x80004005u);
constexpr int32_t BadArgument = int32_t(0x80070057u);
constexpr int32_t NotAvailable = int32_t(0x80004001u);
constexpr int32_t Cancelled = int32_t(0x80004004u);
constexpr int32_t AccessDenied = int32_t(0x80070005u);
constexpr uint32_t Upper = 1;
constexpr uint32_t WholeDocument = 0x100;
constexpr uint32_t DateFormat = 0x1000D;
constexpr uint32_t DateOption = 0x4000000;
constexpr uint16_t MarkdownBold = 23269;
constexpr uint16_t MarkdownHyperlink = 23271;
constexpr uint16_t MarkdownTable = 23273;
constexpr uint16_t MarkdownImage = 23277;

/// Answers the no-undo question as scripted and counts the questions.
class CScriptedPrompt : public CBasicDocPrompt {
public:
    bool ConfirmNoUndo(bool mayCancel) override
    {
        ++m_nAsked;
        return mayCancel ? m_bAgree : true;
    }
    bool m_bAgree = true;
    int m_nAsked = 0;
};

class CCommandDoc : public CPaneDoc {
public:
    CCommandDoc() { m_pPrompt = &m_prompt; }
    CScriptedPrompt m_prompt;
};

std::vector<std::u16string> Lines(CBasicDoc& doc)
{
    std::vector<std::u16string> lines;
    for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
        lines.push_back(doc.GetLineText(y));
    return lines;
}

int Count(const CTestViewWindow& window, const std::string& call)
{
    return int(std::count(window.m_calls.begin(), window.m_calls.end(), call));
}

int ReportCount(const CTestViewWindow& window)
{
    return int(std::count_if(window.m_calls.begin(), window.m_calls.end(),
                             [](const std::string& c) { return c.rfind("ReportError", 0) == 0; }));
}

std::pair<int64_t, int64_t> At(CPointU p)
{
    return {p.x, p.y};
}

void Select(ov::CBasicView& view, CPointU from, CPointU to)
{
    view.ClickAt(from, false, false);
    view.ClickAt(to, false, true);
}

// ---- the pane's Convert ---------------------------------------------------------------------

TEST(BasicViewConvert, ArgumentsRefusalsSelectionAndWholeDocument)
{
    struct CCase {
        const char* name;
        std::function<void(CCommandDoc&, ov::CBasicView&)> setUp;
        std::function<int32_t(ov::CBasicView&)> run;
        int32_t status;
        std::vector<std::u16string> want;
        bool opened;     ///< the command bracket ran (the typed run closed)
        bool selection;  ///< a selection remains
    };
    const std::vector<std::u16string> original = {u"ab cd", u"ef"};
    const auto none = [](CCommandDoc&, ov::CBasicView&) {};
    const auto selectAb = [](CCommandDoc&, ov::CBasicView& v) { Select(v, {0, 0}, {2, 0}); };
    const auto convert = [](uint32_t id, const char16_t* text, uint32_t options, const char16_t* locale) {
        return [=](ov::CBasicView& v) { return v.Convert(id, nullptr, text, options, locale, nullptr); };
    };
    const std::u16string longLocale(85, u'a');
    const std::u16string longestLocale = u"en-US" + std::u16string(79, u'x');
    const CCase cases[] = {
        {"date_format_null", none, convert(DateFormat, nullptr, DateOption, nullptr), BadArgument, original, false,
         false},
        {"date_format_empty", none, convert(DateFormat, u"", DateOption, nullptr), BadArgument, original, false, false},
        {"date_format_without_option", none, convert(DateFormat, u"yyyy", 0, nullptr), BadArgument, original, false,
         false},
        {"locale_too_long", none, convert(Upper, nullptr, 0, longLocale.c_str()), BadArgument, original, false, false},
        {"selection_only", selectAb, convert(Upper, nullptr, 0, nullptr), 0, {u"AB cd", u"ef"}, true, true},
        {"whole_bit_over_a_selection", selectAb, convert(Upper | WholeDocument, nullptr, 0, nullptr), 0,
         {u"AB CD", u"EF"}, true, false},
        {"no_selection_whole_document", none, convert(Upper, nullptr, 0, nullptr), 0, {u"AB CD", u"EF"}, true,
         false},
        {"narrowed_converts_its_lines_alone",
         [](CCommandDoc& d, ov::CBasicView& v) {
             d.m_nRestrictTop = 1;
             d.m_nRestrictBottom = 2;
             v.ClickAt({0, 1}, false, false);
         },
         convert(Upper, nullptr, 0, nullptr), 0, {u"ab cd", u"EF"}, true, false},
        {"longest_locale_taken", none, convert(Upper, nullptr, 0, longestLocale.c_str()), 0, {u"AB CD", u"EF"},
         true, false},
        {"read_only_selection",
         [](CCommandDoc& d, ov::CBasicView& v) {
             d.m_bReadOnly = 1;
             Select(v, {0, 0}, {2, 0});
         },
         convert(Upper, nullptr, 0, nullptr), Refused, original, true, true},
        {"read_only_whole_document", [](CCommandDoc& d, ov::CBasicView&) { d.m_bReadOnly = 1; },
         convert(Upper, nullptr, 0, nullptr), Refused, original, true, false},
        {"hexadecimal_view_selection",
         [](CCommandDoc& d, ov::CBasicView& v) {
             d.m_nCodePage = 65540;
             Select(v, {0, 0}, {2, 0});
         },
         convert(Upper, nullptr, 0, nullptr), Refused, original, true, true},
        {"hexadecimal_view_whole_document", [](CCommandDoc& d, ov::CBasicView&) { d.m_nCodePage = 65540; },
         convert(Upper, nullptr, 0, nullptr), Refused, original, true, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCommandDoc doc;
        doc.Load(original);
        CTestPaneView pane(doc);
        c.setUp(doc, pane.view);
        pane.window.Clear();
        const int closedBefore = doc.m_recorder.m_nFinishInsert;
        const bool undoEmptyBefore = doc.IsUndoEmpty();
        const CViewData viewBefore = pane.data();
        EXPECT_EQ(c.run(pane.view), c.status);
        EXPECT_EQ(Lines(doc), c.want);
        EXPECT_EQ(doc.m_recorder.m_nFinishInsert > closedBefore, c.opened);
        EXPECT_EQ(pane.data().m_bSel != 0, c.selection);
        if (c.status != 0) {
            EXPECT_EQ(doc.IsUndoEmpty(), undoEmptyBefore) << "nothing recorded";
            EXPECT_FALSE(pane.window.Called("OnTextEdited")) << "refused before the window calls";
            continue;
        }
        EXPECT_TRUE(doc.m_bModified);
        EXPECT_TRUE(pane.window.Called("OnCaretMoved 0"));
        // One undo step gives the text back.
        EXPECT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Lines(doc), original);
        EXPECT_TRUE(doc.IsUndoEmpty());
        // and the selection the conversion began with, whichever way it went.
        EXPECT_EQ(pane.data().m_bSel != 0, viewBefore.m_bSel != 0);
        if (viewBefore.m_bSel) {
            EXPECT_EQ(At(pane.data().m_ptSelStart), At(viewBefore.m_ptSelStart));
            EXPECT_EQ(At(pane.data().m_ptSelEnd), At(viewBefore.m_ptSelEnd));
        }
    }
}

// A selection conversion that fails part-way and one of the whole document (over a selection
// too, in a narrowed document too): the text, the undo and redo lists, the modified flag, the
// selection and the caret as before, the failure told once. Without the old text (the history
// off) the lines converted before the failure stay, the document is modified, and the redo
// list is gone.
TEST(BasicViewConvert, AnInjectedFailureLeavesTextAndHistoryAsBefore)
{
    enum class EWay { Selection, WholeDocument, WholeDocumentOverASelection, WholeDocumentWithoutHistory };
    for (const EWay way : {EWay::Selection, EWay::WholeDocument, EWay::WholeDocumentOverASelection,
                           EWay::WholeDocumentWithoutHistory}) {
        for (const bool narrowed : {false, true}) {
            SCOPED_TRACE(std::to_string(int(way)) + (narrowed ? " narrowed" : ""));
            CCommandDoc doc;
            doc.Load({u"one", u"two", u"three", u"four", u"five"});
            CTestPaneView pane(doc);
            // An edit undone before: redo offers it, and must go on offering it.
            pane.view.ClickAt({0, 4}, false, false);
            pane.view.Type(u'z');
            doc.FinishTypedText(true);
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            ASSERT_FALSE(doc.IsRedoEmpty());
            const std::vector<std::u16string> before = Lines(doc);
            const size_t undoRecords = doc.m_UndoList.Size(), redoRecords = doc.m_RedoList.Size();
            const bool modified = doc.m_bModified != 0;
            const bool selected = way == EWay::Selection || way == EWay::WholeDocumentOverASelection;
            if (selected)
                Select(pane.view, {0, 0}, {3, 4});
            else
                pane.view.ClickAt({1, 2}, false, false);
            if (narrowed) {
                doc.m_nRestrictTop = 0;
                doc.m_nRestrictBottom = 5;
            }
            const CViewData viewBefore = pane.data();
            const bool kept = way == EWay::WholeDocumentWithoutHistory;
            doc.GetEditState().m_bHistoryOff = kept;
            doc.m_pConvertSeamForTest = [](CThreadConvert1Data& data) {
                data.m_nFaultLine = 3;
                data.m_nFaultStatus = AccessDenied;
            };
            pane.window.Clear();
            const uint32_t id = way == EWay::WholeDocumentOverASelection ? Upper | WholeDocument : Upper;
            const int32_t status = pane.view.Convert(id, nullptr, nullptr, 0, nullptr, nullptr);
            doc.m_pConvertSeamForTest = nullptr;
            doc.GetEditState().m_bHistoryOff = false;
            EXPECT_EQ(ReportCount(pane.window), 1);
            if (kept) {
                EXPECT_EQ(uint32_t(status), 0xA0000060u);
                EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"ONE", u"TWO", u"THREE", u"four", u"five"}));
                EXPECT_TRUE(doc.m_bModified);
                EXPECT_TRUE(doc.IsRedoEmpty()) << "the undone edit no longer fits the text";
                continue;
            }
            EXPECT_EQ(status, AccessDenied);
            EXPECT_EQ(Lines(doc), before);
            EXPECT_EQ(doc.m_UndoList.Size(), undoRecords);
            EXPECT_EQ(doc.m_RedoList.Size(), redoRecords);
            EXPECT_EQ(doc.m_bModified != 0, modified);
            EXPECT_EQ(pane.data().m_bSel != 0, viewBefore.m_bSel != 0) << "nothing changed, nothing lost";
            if (selected) {
                EXPECT_EQ(At(pane.data().m_ptSelStart), At(viewBefore.m_ptSelStart));
                EXPECT_EQ(At(pane.data().m_ptSelEnd), At(viewBefore.m_ptSelEnd));
            }
            EXPECT_EQ(At(pane.data().m_ptLogicalCaret), At(viewBefore.m_ptLogicalCaret));
            // Redo still gives the undone edit back.
            EXPECT_EQ(pane.view.UndoRedo(true), 1);
            EXPECT_EQ(doc.GetLineText(4), u"zfive");
        }
    }
}

// A Cancel at the too-large-to-undo question of a whole-document conversion changes nothing
// and is told once as a cancel that changed nothing.
TEST(BasicViewConvert, ACancelAtTheTooLargeQuestionIsToldAsNothingChanged)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_nMaxUndoLines = 2;
    CCommandDoc doc;
    doc.Load({u"ab", u"cd", u"ef"});
    doc.m_prompt.m_bAgree = false;
    CTestPaneView pane(doc);
    pane.window.Clear();
    EXPECT_EQ(uint32_t(pane.view.Convert(Upper, nullptr, nullptr, 0, nullptr, nullptr)), 0xA0000010u);
    EXPECT_EQ(doc.m_prompt.m_nAsked, 1);
    EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"ab", u"cd", u"ef"}));
    EXPECT_EQ(ReportCount(pane.window), 1);
    EXPECT_TRUE(pane.window.Called("ReportError " + std::to_string(0xA0000010u)));
    EXPECT_TRUE(doc.IsUndoEmpty());
}

// ---- Markdown commands --------------------------------------------------------------------

TEST(BasicViewConvert, MarkdownCommandsCheckTheirArgumentsAndTellAFailureOnce)
{
    struct CCase {
        const char* name;
        bool markdown;
        bool readOnly;
        uint16_t command;
        const char16_t* text;
        int32_t rows, columns;
        int32_t status;
    };
    // The formatting itself is refused as not available until Markdown editing lands: a
    // command that passed its checks answers that failure, told once.
    const CCase cases[] = {
        {"table_zero_rows_one_column", true, false, MarkdownTable, nullptr, 0, 1, NotAvailable},
        {"table_no_columns", true, false, MarkdownTable, nullptr, 0, 0, 1},
        {"table_negative_rows", true, false, MarkdownTable, nullptr, -1, 2, 1},
        {"hyperlink_empty", true, false, MarkdownHyperlink, u"", 0, 0, 1},
        {"hyperlink_null", true, false, MarkdownHyperlink, nullptr, 0, 0, 1},
        {"hyperlink_with_target", true, false, MarkdownHyperlink, u"https://example.org", 0, 0, NotAvailable},
        {"image_empty", true, false, MarkdownImage, u"", 0, 0, 1},
        {"bold", true, false, MarkdownBold, nullptr, 0, 0, NotAvailable},
        {"plain_text", false, false, MarkdownBold, nullptr, 0, 0, 1},
        {"read_only", true, true, MarkdownBold, nullptr, 0, 0, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCommandDoc doc;
        doc.Load({u"some *text*"});
        CMarkdownData data;
        if (c.markdown)
            doc.m_pMarkdown = &data;
        doc.m_bReadOnly = c.readOnly;
        CTestPaneView pane(doc);
        pane.window.Clear();
        const int closedBefore = doc.m_recorder.m_nFinishInsert;
        EXPECT_EQ(pane.view.MarkdownCommand(c.command, false, c.text, c.rows, c.columns), c.status);
        EXPECT_EQ(doc.GetLineText(0), u"some *text*");
        EXPECT_EQ(ReportCount(pane.window), c.status < 0 ? 1 : 0);
        EXPECT_EQ(doc.m_recorder.m_nFinishInsert > closedBefore, c.status != 1) << "a refusal opens no command";
        EXPECT_EQ(Count(pane.window, "OnTextEdited"), c.status != 1 ? 1 : 0);
        doc.m_pMarkdown = nullptr;
    }
}

TEST(BasicViewConvert, TheStyleBoxIsOffInPlainText)
{
    CCommandDoc doc;
    doc.Load({u"plain"});
    CTestPaneView pane(doc);
    bool enabled = true;
    EXPECT_EQ(pane.view.MarkdownComboStyle(&enabled), 0);
    EXPECT_FALSE(enabled);
    CMarkdownData data;
    doc.m_pMarkdown = &data;
    EXPECT_EQ(pane.view.MarkdownComboStyle(&enabled), 0);
    EXPECT_TRUE(enabled);
    doc.m_pMarkdown = nullptr;
}

// ---- the document's whole-document commands ------------------------------------------------

std::vector<std::u16string> RandomLines(std::mt19937& random, int n)
{
    std::vector<std::u16string> lines;
    std::uniform_int_distribution<int> length(0, 3), letter(0, 3);
    for (int i = 0; i < n; ++i) {
        std::u16string line;
        for (int k = length(random); k > 0; --k)
            line += char16_t(u'a' + letter(random));
        lines.push_back(line.empty() ? u"d" : line);
    }
    return lines;
}

// Every command that rewrites a whole range or the whole text, run where it leaves the text as
// it was: it records no undo step, the document stays unmodified, the Redo waiting before it
// is still offered (and gives the text it gave before), whatever the command answers.
TEST(BasicViewCommands, ARewriteThatLeavesTheTextAsItWasRecordsNothing)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;  // the document, the empty line after the last end included
        std::function<int32_t(ov::CBasicView&)> run;
    };
    const auto convert = [](uint32_t id) {
        return [id](ov::CBasicView& v) { return v.Convert(id | WholeDocument, nullptr, nullptr, 0, nullptr, nullptr); };
    };
    const auto sort = [](uint32_t kind) { return [kind](ov::CBasicView& v) { return v.Sort(kind, u"en-US", 0); }; };
    const auto all = [](std::function<int32_t(ov::CBasicView&)> run) {
        return [run](ov::CBasicView& v) {
            v.SelectAll();
            return run(v);
        };
    };
    const CCase cases[] = {
        {"lower case of lower-case text", {u"ab cd", u"ef", u""}, convert(0)},
        {"upper case of upper-case text", {u"AB CD", u"EF", u""}, convert(1)},
        {"full width of full-width text", {u"\uFF21\uFF22", u""}, convert(2)},
        {"half width of half-width text", {u"ab", u""}, convert(3)},
        {"capitalising capitalised words", {u"Ab Cd", u"Ef", u""}, convert(4)},
        {"normalising normalised text", {u"abc", u""}, convert(5)},
        {"locale lower case of lower-case text", {u"ab", u""}, convert(9)},
        {"locale upper case of upper-case text", {u"AB", u""}, convert(10)},
        {"trimming lines without trailing blanks", {u"ab", u"cd", u""}, convert(12)},
        {"trimming lines without leading blanks", {u"ab", u"cd", u""}, convert(13)},
        {"unindenting lines without indent", {u"ab", u"cd", u""}, convert(15)},
        {"numeric references of ASCII text", {u"ab", u""}, convert(0x10000)},
        {"entity references of ASCII text", {u"ab", u""}, convert(0x10001)},
        {"decoding references in text without any", {u"ab", u""}, convert(0x10002)},
        {"decoding escapes in text without any", {u"ab", u""}, convert(0x10003)},
        {"escapes of ASCII text", {u"ab", u""}, convert(0x10004)},
        {"percent decoding text without escapes", {u"ab", u""}, convert(0x10005)},
        {"percent decoding as UTF-8 text without escapes", {u"ab", u""}, convert(0x10006)},
        {"percent encoding unreserved text", {u"ab", u""}, convert(0x10007)},
        {"percent encoding as UTF-8 unreserved text", {u"ab", u""}, convert(0x10008)},
        {"spaces to tabs in text without runs of spaces", {u"ab", u"cd", u""},
         [](ov::CBasicView& v) { return v.Tabify(true, true); }},
        {"tabs to spaces in text without tabs", {u"ab", u"cd", u""},
         [](ov::CBasicView& v) { return v.Tabify(false, true); }},
        {"sorting sorted lines", {u"a", u"b", u"c", u""}, sort(0x80000000u)},
        {"reversing lines that read the same backwards", {u"a", u"b", u"a", u""}, all(sort(0x6000))},
        // The last line, without a line end, is given the end of the line above for the sort.
        {"reversing two equal lines without a final line end", {u"a", u"a"}, all(sort(0x6000))},
        {"sorting and reversing two equal lines without a final line end", {u"a", u"a"},
         all([](ov::CBasicView& v) {
             return v.Sort(std::vector<CSortInfo>{{-1, 0x80000000u}, {-1, 0x6000}}, u"en-US");
         })},
        {"deleting duplicates of distinct lines", {u"a", u"b", u""},
         [](ov::CBasicView& v) {
             int64_t count = -1;
             return v.DeleteDuplicates(0, &count);
         }},
        {"joining a selection within one line", {u"ab", u"cd", u""},
         [](ov::CBasicView& v) {
             Select(v, {0, 0}, {1, 0});
             return v.JoinLines(true);
         }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCommandDoc doc;
        doc.Load(c.lines);
        CTestPaneView pane(doc);
        // A Redo waiting: a typed letter taken back.
        pane.view.ClickAt({0, 0}, false, false);
        ASSERT_EQ(pane.view.TypeString(u"x", false), 0);
        std::vector<std::u16string> typed = Lines(doc);
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        ASSERT_EQ(Lines(doc), c.lines);
        ASSERT_FALSE(doc.m_bModified);
        ASSERT_FALSE(doc.IsRedoEmpty());
        pane.view.ClickAt({0, 0}, false, false);
        const int32_t status = c.run(pane.view);
        EXPECT_GE(status, 0) << "status " << std::hex << status;
        EXPECT_EQ(Lines(doc), c.lines) << "the text stays";
        EXPECT_FALSE(doc.m_bModified) << "status " << status;
        EXPECT_TRUE(doc.IsUndoEmpty()) << "no undo step; status " << status;
        EXPECT_FALSE(doc.IsRedoEmpty()) << "the Redo waiting is kept";
        if (!doc.IsRedoEmpty()) {
            EXPECT_EQ(pane.view.UndoRedo(true), 1);
            EXPECT_EQ(Lines(doc), typed);
        }
    }
}

// The sort and the duplicate removal of the whole document against a stable sort and a
// first-occurrence pass of a model, each one undo step that gives the text back.
TEST(BasicDocCommands, SortAndDuplicateRemovalEqualTheModelWithOneUndoStep)
{
    std::mt19937 random(185194);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const std::vector<std::u16string> original = RandomLines(random, 2 + round * 3);
        for (const bool duplicates : {false, true}) {
            SCOPED_TRACE(duplicates ? "duplicates" : "sort");
            CCommandDoc doc;
            std::vector<std::u16string> loaded = original;
            loaded.push_back(u"");  // the empty line after the last line end
            doc.Load(loaded);
            CTestPaneView pane(doc);
            std::vector<std::u16string> want = original;
            int64_t removed = -1;
            if (duplicates) {
                std::set<std::u16string> seen;
                want.clear();
                for (const std::u16string& line : original)
                    if (seen.insert(line).second)
                        want.push_back(line);
                const ov::HRESULT status = doc.DeleteDuplicates(0, &removed);
                EXPECT_EQ(status, want.size() == original.size() ? 1 : 0);
                EXPECT_EQ(removed, int64_t(original.size() - want.size()));
            } else {
                std::stable_sort(want.begin(), want.end());
                const ov::HRESULT status = doc.Sort(0x80000000u, u"en-US", -1);
                EXPECT_GE(status, 0);
            }
            want.push_back(u"");
            EXPECT_EQ(Lines(doc), want);
            if (Lines(doc) == loaded)
                continue;
            EXPECT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_EQ(Lines(doc), loaded);
            EXPECT_TRUE(doc.IsUndoEmpty()) << "one step";
        }
    }
}

TEST(BasicDocCommands, ConvertRefusesNothingToConvertAndAsksWhenTooLargeToUndo)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        unsigned maxUndoLines;
        bool agree;
        ov::HRESULT status;
        int asked;
        bool undoable;
    };
    const CCase cases[] = {
        {"one_empty_line", {u""}, 0x7FFFFFFE, true, Refused, 0, false},
        {"small_enough", {u"ab", u"cd", u"ef"}, 3, true, 0, 0, true},
        {"last_line_reaches_the_limit_agreed", {u"ab", u"cd", u"ef"}, 2, true, 0, 1, false},
        {"last_line_reaches_the_limit_cancelled", {u"ab", u"cd", u"ef"}, 2, false, Cancelled, 1, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_nMaxUndoLines = c.maxUndoLines;
        CCommandDoc doc;
        doc.Load(c.lines);
        doc.m_prompt.m_bAgree = c.agree;
        int64_t count = -1;
        EXPECT_EQ(doc.Convert(Upper, nullptr, nullptr, 0, nullptr, &count), c.status);
        EXPECT_EQ(doc.m_prompt.m_nAsked, c.asked);
        EXPECT_EQ(!doc.IsUndoEmpty(), c.undoable);
        std::vector<std::u16string> want = c.lines;
        if (c.status == 0) {
            for (std::u16string& line : want)
                std::transform(line.begin(), line.end(), line.begin(),
                               [](char16_t u) { return u >= u'a' && u <= u'z' ? char16_t(u - 32) : u; });
            EXPECT_EQ(count, int64_t(c.lines.size()));
        }
        EXPECT_EQ(Lines(doc), want);
    }
}

// A conversion that cannot run over every line, or a locale name it would refuse, is refused
// before the too-large question: nothing asked, the history as it was.
TEST(BasicDocCommands, ConvertRefusesWhatCannotRunBeforeTheTooLargeQuestion)
{
    struct CCase {
        const char* name;
        uint32_t id;
        std::u16string locale;
        ov::HRESULT status;
    };
    const CCase cases[] = {
        {"markdown_to_html_not_built", 0x20001, u"", NotAvailable},
        {"html_to_text_not_built", 0x20004, u"", NotAvailable},
        {"base64_of_a_plain_range_not_built", 0x10009, u"", NotAvailable},
        {"locale_too_long", Upper, std::u16string(85, u'a'), BadArgument},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_nMaxUndoLines = 2;
        CCommandDoc doc;
        doc.Load({u"ab", u"cd", u"ef"});
        CTestPaneView pane(doc);
        // An edit kept in the undo list, another undone and offered by redo.
        pane.view.ClickAt({0, 0}, false, false);
        pane.view.Type(u'x');
        doc.FinishTypedText(true);
        pane.view.ClickAt({0, 2}, false, false);
        pane.view.Type(u'y');
        doc.FinishTypedText(true);
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        const size_t undoRecords = doc.m_UndoList.Size(), redoRecords = doc.m_RedoList.Size();
        ASSERT_GT(undoRecords, 0u);
        ASSERT_GT(redoRecords, 0u);
        const std::vector<std::u16string> before = Lines(doc);
        int64_t count = -1;
        EXPECT_EQ(doc.Convert(c.id, nullptr, nullptr, 0, c.locale.empty() ? nullptr : c.locale.c_str(), &count),
                  c.status);
        EXPECT_EQ(doc.m_prompt.m_nAsked, 0);
        EXPECT_EQ(Lines(doc), before);
        EXPECT_EQ(doc.m_UndoList.Size(), undoRecords);
        EXPECT_EQ(doc.m_RedoList.Size(), redoRecords);
    }
}

// Going on without undo gives up the redo list too: what it offered was undone from a text
// the conversion has changed since.
TEST(BasicDocCommands, ConvertWithoutUndoGivesUpTheRedoList)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_nMaxUndoLines = 2;
    CCommandDoc doc;
    doc.Load({u"ab", u"cd", u"ef"});
    CTestPaneView pane(doc);
    pane.view.ClickAt({0, 0}, false, false);
    pane.view.Type(u'x');
    doc.FinishTypedText(true);
    ASSERT_EQ(pane.view.UndoRedo(false), 1);
    ASSERT_TRUE(doc.IsUndoEmpty());
    ASSERT_FALSE(doc.IsRedoEmpty());
    EXPECT_EQ(doc.Convert(Upper, nullptr, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(doc.m_prompt.m_nAsked, 1);
    EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"AB", u"CD", u"EF"}));
    EXPECT_TRUE(doc.IsUndoEmpty());
    EXPECT_TRUE(doc.IsRedoEmpty());
    EXPECT_EQ(pane.view.UndoRedo(true), 0) << "nothing to redo";
    EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"AB", u"CD", u"EF"}));
}

// Trailing blanks go from every line of the narrowed range; those before the caret's column
// on its line stay; nothing to trim changes nothing, the modify count included.
TEST(BasicDocCommands, TrimRightSparesTheBlanksBeforeTheCaret)
{
    CCommandDoc doc;
    doc.Load({u"ab  \t", u"cd \u3000", u"ef", u"  "});
    CTestPaneView pane(doc);
    EXPECT_EQ(doc.TrimRight(0, 3), 1);
    EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"ab ", u"cd", u"ef", u""}));
    EXPECT_TRUE(doc.m_bModified);
    EXPECT_EQ(doc.TrimRight(-1, 0), 1);
    EXPECT_EQ(doc.GetLineText(0), u"ab");
    const uint64_t modifyCount = doc.m_nModifyCount.load();
    const size_t records = doc.m_UndoList.Size();
    EXPECT_EQ(doc.TrimRight(-1, 0), 0);
    EXPECT_EQ(doc.m_nModifyCount.load(), modifyCount);
    EXPECT_EQ(doc.m_UndoList.Size(), records);
    // Each trim is one undo step.
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(doc.GetLineText(0), u"ab ");
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"ab  \t", u"cd \u3000", u"ef", u"  "}));
}

}  // namespace
