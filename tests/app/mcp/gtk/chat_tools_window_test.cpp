// The text tools on real documents and panes under Xvfb, through the entry the MCP runner
// calls (OVChatToolRunApi) and the chat's (OVZozaDEToolResponse): one table per tool from
// its edge cases, the counts against a plain matcher, the replace of one match as the pane's
// own Replace does it, undo after the edits, refusals that leave the text as it was, a
// document read in the background and a line that cannot be read.

#include "app/documents/document_list.h"
#include "app/documents/gtk/agent_documents.h"
#include "app/documents/gtk/document_window.h"
#include "app/mcp/chat_tools.h"
#include "app/mcp/gtk/chat_tools.h"
#include "app/mcp/tool_result.h"
#include "app/mcp/tool_runner.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/options.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/platform/files.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/mcp/mcp_scopes.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

namespace {

using namespace ov::gtk;

class ChatToolsWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override { Start("ChatTools", "chat-tools"); }

    static api::McpResultCpp Run(std::string_view name, const nlohmann::json& args, uint64_t id)
    {
        return OVChatToolRunApi(name, args, OVDocumentOf(id), true);
    }
    static OvEditorView* PaneOf(uint64_t id) { return OVDocumentPanes(id).front(); }
    static const CViewData& Data(uint64_t id) { return OVPaneOf(PaneOf(id))->view->m_ViewData; }
    // Selects from (x0, y0) to (x1, y1), logical positions.
    static void Select(uint64_t id, int64_t x0, int64_t y0, int64_t x1, int64_t y1)
    {
        OVSetCaretLogical(PaneOf(id), x0, y0, false);
        OVSetCaretLogical(PaneOf(id), x1, y1, true);
    }
    static std::string At(CPointU p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    static void ReadOnly(uint64_t id) { OVDocumentOf(id)->CoreDocument()->m_bReadOnly |= 1; }
    std::string Path(const std::string& name) const { return (m_folder / name).string(); }
    // The pages of a lines range from args to the end, joined (at most 1000 pages); every
    // page counts lines lines.
    static std::string PageThrough(nlohmann::json args, uint64_t id, uint64_t lines)
    {
        std::string joined;
        for (int page = 0; page < 1000; ++page) {
            const api::McpResultCpp range = Run("GetLinesRange", args, id);
            EXPECT_FALSE(range.is_error) << range.error_code << " " << range.error_context.detail.value;
            EXPECT_EQ(range.get_lines_range.document_line_count, lines);
            joined += range.get_lines_range.text;
            if (range.is_error || !range.get_lines_range.has_more)
                break;
            args["startLine"] = range.get_lines_range.end_line;
            args["startChar"] = range.get_lines_range.end_char.has_value ? range.get_lines_range.end_char.value : 0;
        }
        return joined;
    }
};

TEST_F(ChatToolsWindowTest, GetSelTextCases)
{
    struct CRow {
        const char* name;
        std::u16string text;
        int64_t x0, y0, x1, y1;  // x0 < 0: no selection, the caret at (x1, y1)
        size_t units;
        bool truncated;
        uint64_t startLine, endLine;
    };
    std::u16string pair(10239, u'a');
    pair += u"\U0001F600";
    pair += std::u16string(45000, u'b');
    const CRow rows[] = {
        {"a selection within a line", u"abcd\nef", 1, 0, 3, 0, 2, false, 0, 0},
        {"a selection over lines", u"abcd\nef\ngh", 2, 0, 1, 2, 7, false, 0, 2},
        {"no selection: the caret's line", u"abcd\nef\ngh", -1, 0, 1, 1, 0, false, 1, 1},
        {"50,000 characters", std::u16string(50000, u'z'), 0, 0, 50000, 0, 10240, true, 0, 0},
        {"a surrogate pair at the cap", pair, 0, 0, int64_t(pair.size()), 0, 10239, true, 0, 0},
    };
    int serial = 0;
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        const uint64_t id = Open("sel" + std::to_string(++serial) + ".txt", U16ToUtf8(row.text));
        if (row.x0 < 0)
            OVSetCaretLogical(PaneOf(id), row.x1, row.y1, false);
        else
            Select(id, row.x0, row.y0, row.x1, row.y1);
        const api::McpResultCpp result = Run("GetSelText", nlohmann::json::object(), id);
        ASSERT_FALSE(result.is_error) << result.error_code;
        EXPECT_EQ(result.kind, api::McpToolKind::GetSelText);
        const std::u16string got = Utf8ToU16(result.get_sel_text.text);
        EXPECT_EQ(got.size(), row.units);
        const std::u16string selected = OVSelectedTextLimit(PaneOf(id), 0).value_or(u"");
        EXPECT_EQ(got, selected.substr(0, row.units));
        EXPECT_EQ(result.get_sel_text.truncated, row.truncated);
        EXPECT_EQ(result.get_sel_text.start_line, row.startLine);
        EXPECT_EQ(result.get_sel_text.end_line, row.endLine);
    }
}

// Counts on a plain copy of the text: non-overlapping matches left to right.
int64_t NaiveCount(const std::u16string& text, const std::u16string& find, bool matchCase, bool wholeWord)
{
    auto lower = [](std::u16string s) {
        for (char16_t& c : s)
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
        return s;
    };
    const std::u16string hay = matchCase ? text : lower(text), needle = matchCase ? find : lower(find);
    auto word = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'; };
    int64_t count = 0;
    for (size_t at = hay.find(needle); at != std::u16string::npos; at = hay.find(needle, at + 1)) {
        if (wholeWord && ((at > 0 && word(hay[at - 1])) || (at + needle.size() < hay.size() && word(hay[at + needle.size()]))))
            continue;
        ++count;
        at += needle.size() - 1;
    }
    return count;
}

// The matches of an ASCII pattern on an ASCII copy, case ignored, by the standard library's
// matcher.
int64_t RegexCount(const std::u16string& text, const char* pattern)
{
    const std::string narrow = U16ToUtf8(text);
    const std::regex expression(pattern, std::regex::ECMAScript | std::regex::icase);
    return std::distance(std::sregex_iterator(narrow.begin(), narrow.end(), expression), std::sregex_iterator());
}

TEST_F(ChatToolsWindowTest, FindCountsLikeAPlainMatcherAndLeavesTheSelection)
{
    const std::u16string text = u"Ab ab xab abc AB\nab-1 a2b ab\n\nlast ab";
    const uint64_t id = Open("count.txt", U16ToUtf8(text));
    struct CRow {
        const char* name;
        nlohmann::json args;
        int64_t expected;
    };
    const CRow rows[] = {
        {"plain", {{"findString", "ab"}}, NaiveCount(text, u"ab", false, false)},
        {"match case", {{"findString", "ab"}, {"FLAG_FIND_CASE", true}}, NaiveCount(text, u"ab", true, false)},
        {"whole word", {{"findString", "ab"}, {"FLAG_FIND_ONLY_WORD", true}}, NaiveCount(text, u"ab", false, true)},
        {"regular expression", {{"findString", "a[0-9]b"}, {"FLAG_FIND_REG_EXP", true}},
         RegexCount(text, "a[0-9]b")},
    };
    Select(id, 3, 0, 5, 0);
    const std::string start = At(Data(id).m_ptSelStart), end = At(Data(id).m_ptSelEnd);
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        const api::McpResultCpp result = Run("Find", row.args, id);
        ASSERT_FALSE(result.is_error) << result.error_code << " " << result.error_context.detail.value;
        EXPECT_EQ(result.kind, api::McpToolKind::Replace);
        EXPECT_EQ(int64_t(result.find.match_count), row.expected);
        EXPECT_GE(result.find.matched_lines, 1u);
        EXPECT_EQ(At(Data(id).m_ptSelStart), start);
        EXPECT_EQ(At(Data(id).m_ptSelEnd), end);
    }
    // With select all the view has every match selected.
    const api::McpResultCpp all = Run("Find", {{"findString", "ab"}, {"FLAG_FIND_SELECT_ALL", true}}, id);
    ASSERT_FALSE(all.is_error);
    EXPECT_EQ(int64_t(all.find.match_count), NaiveCount(text, u"ab", false, false));
    ASSERT_NE(Data(id).m_pSelArray, nullptr);
    EXPECT_EQ(int64_t(Data(id).m_pSelArray->size()), NaiveCount(text, u"ab", false, false));
    // A bad regular expression says so.
    const api::McpResultCpp bad = Run("Find", {{"findString", "a("}, {"FLAG_FIND_REG_EXP", true}}, id);
    EXPECT_TRUE(bad.is_error);
    EXPECT_EQ(bad.error_code, "findFailed");
    EXPECT_EQ(bad.error_context.find_string.value, "a(");
    EXPECT_EQ(bad.error_context.detail.value, "the regular expression is not valid");
}

TEST_F(ChatToolsWindowTest, ReplaceOneMatchAsThePanesReplaceDoes)
{
    const std::string text = "x foo y foo z foo\nfoo";
    const uint64_t tool = Open("one-tool.txt", text), pane = Open("one-pane.txt", text);
    for (const uint64_t id : {tool, pane})
        Select(id, 2, 0, 5, 0);
    const api::McpResultCpp result = Run("Replace", {{"findString", "foo"}, {"replaceString", "BAR"}}, tool);
    ASSERT_FALSE(result.is_error) << result.error_code;
    EXPECT_EQ(OVReplaceString(PaneOf(pane), u"foo", u"BAR", ovFindNext | ovFindReplaceQuiet | ovFindAround), 0);
    EXPECT_EQ(Text(tool), Text(pane));
    EXPECT_EQ(Text(tool), "x BAR y foo z foo\nfoo");
    EXPECT_EQ(At(Data(tool).m_ptSelStart), At(Data(pane).m_ptSelStart));
    EXPECT_EQ(At(Data(tool).m_ptSelEnd), At(Data(pane).m_ptSelEnd));
    EXPECT_EQ(result.find.match_count, 1u);
    EXPECT_EQ(result.find.matched_lines, 1u);
    // Undo restores the text.
    OVUndo(PaneOf(tool));
    EXPECT_EQ(Text(tool), text);
}

TEST_F(ChatToolsWindowTest, ReplaceAllInsideTheSelectionAndUndo)
{
    const std::string text = "foo foo\nfoo foo\nfoo";
    const uint64_t id = Open("all.txt", text);
    Select(id, 0, 1, 7, 1);
    const api::McpResultCpp inside = Run("Replace",
                                         {{"findString", "foo"}, {"replaceString", "X"}, {"FLAG_REPLACE_ALL", true},
                                          {"FLAG_REPLACE_SEL_ONLY", true}},
                                         id);
    ASSERT_FALSE(inside.is_error) << inside.error_code;
    EXPECT_EQ(Text(id), "foo foo\nX X\nfoo");
    EXPECT_EQ(inside.find.match_count, 2u);
    EXPECT_EQ(inside.find.matched_lines, 1u);
    OVUndo(PaneOf(id));
    EXPECT_EQ(Text(id), text);
    const api::McpResultCpp every =
        Run("Replace", {{"findString", "foo"}, {"replaceString", "X"}, {"FLAG_REPLACE_ALL", true}}, id);
    EXPECT_EQ(every.find.match_count, 5u);
    EXPECT_EQ(every.find.matched_lines, 3u);
    EXPECT_EQ(Text(id), "X X\nX X\nX");
    OVUndo(PaneOf(id));
    EXPECT_EQ(Text(id), text);
}

TEST_F(ChatToolsWindowTest, RefusalsLeaveTheTextAsItWas)
{
    const std::string text = "keep me\nas I am";
    const uint64_t id = Open("keep.txt", text);
    const uint64_t locked = Open("locked.txt", text);
    ReadOnly(locked);
    struct CRow {
        const char* name;
        const char* tool;
        nlohmann::json args;
        bool readOnly;
        const char* code;
        const char* detail;
    };
    const CRow rows[] = {
        {"text that is not UTF-8", "ReplaceDocumentText", {{"string", std::string("a\xFF")}}, false, "invalidToolArgs",
         "string"},
        {"overwrite with bytes that are not UTF-8", "Overwrite", {{"string", std::string("\xC3")}}, false,
         "invalidToolArgs", "string"},
        {"a read-only document", "ReplaceDocumentText", {{"string", "new"}}, true, "readOnly", nullptr},
        {"overwrite a read-only document", "Overwrite", {{"string", "new"}}, true, "readOnly", nullptr},
        {"replace on a read-only document", "Replace", {{"findString", "keep"}, {"replaceString", "x"}}, true,
         "readOnly", nullptr},
        {"an empty find on a read-only document", "Replace", {{"findString", ""}}, true, "emptyFindString", nullptr},
        {"a bad regular expression", "Replace",
         {{"findString", "a("}, {"replaceString", "x"}, {"FLAG_FIND_REG_EXP", true}, {"FLAG_REPLACE_ALL", true}},
         false, "replaceFailed", "the regular expression is not valid"},
        {"a folder as its path", "GetLines", {{"filepath", "FOLDER"}}, false, "openDocumentFailed",
         "FOLDER: the path names a folder"},
        {"a missing file", "GetLines", {{"filepath", "FOLDER/none.txt"}}, false, "openDocumentFailed",
         "FOLDER/none.txt: the file does not exist"},
    };
    const std::string folder = m_folder.string();
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        nlohmann::json args = row.args;
        if (args.contains("filepath")) {
            std::string path = args["filepath"];
            path.replace(0, 6, folder);
            args["filepath"] = path;
        }
        const uint64_t target = row.readOnly ? locked : id;
        const api::McpResultCpp result = Run(row.tool, args, target);
        EXPECT_TRUE(result.is_error);
        EXPECT_EQ(result.error_code, row.code);
        if (row.detail) {
            std::string detail = row.detail;
            if (detail.rfind("FOLDER", 0) == 0)
                detail.replace(0, 6, folder);
            EXPECT_EQ(result.error_context.detail.value, detail);
        }
        EXPECT_EQ(Text(target), text);
        EXPECT_FALSE(OVDocumentOf(target)->IsEdited());
    }
    // Overwrite of an empty text without a selection succeeds and changes nothing.
    OVSetCaretLogical(PaneOf(id), 2, 0, false);
    const api::McpResultCpp empty = Run("Overwrite", {{"string", ""}}, id);
    EXPECT_FALSE(empty.is_error) << empty.error_code;
    EXPECT_EQ(empty.kind, api::McpToolKind::Overwrite);
    EXPECT_EQ(Text(id), text);
    EXPECT_FALSE(OVDocumentOf(id)->IsEdited());
}

TEST_F(ChatToolsWindowTest, OverwriteCases)
{
    struct CRow {
        const char* name;
        int64_t x0, x1;  // the selection on line 0; x0 == x1: the caret
        const char* string;
        const char* expected;
        int64_t caretX, caretY;  // the caret after the write: at the written text's end
    };
    const CRow rows[] = {
        {"over the following characters", 1, 1, "XY", "aXYdef\ngh", 3, 0},
        {"in place of a selection", 1, 4, "XY", "aXYef\ngh", 3, 0},
        {"an empty text deletes the selection", 1, 4, "", "aef\ngh", 1, 0},
        {"at the line end it goes on typing", 6, 6, "XYZ", "abcdefXYZ\ngh", 9, 0},
        {"line ends in the text", 0, 0, "1\n2", "1\n2def\ngh", 1, 1},
    };
    int serial = 0;
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        const uint64_t id = Open("over" + std::to_string(++serial) + ".txt", "abcdef\ngh");
        Select(id, row.x0, 0, row.x1, 0);
        const api::McpResultCpp result = Run("Overwrite", {{"string", row.string}}, id);
        ASSERT_FALSE(result.is_error) << result.error_code << " " << result.error_context.detail.value;
        EXPECT_EQ(Text(id), row.expected);
        // The write's caret stays: a successful write puts nothing back.
        const CViewData& data = OVCoreViewOf(PaneOf(id))->m_ViewData;
        EXPECT_EQ(data.m_ptLogicalCaret.x, row.caretX);
        EXPECT_EQ(data.m_ptLogicalCaret.y, row.caretY);
        EXPECT_FALSE(OVHasSelection(PaneOf(id)));
        OVUndo(PaneOf(id));
        EXPECT_EQ(Text(id), "abcdef\ngh");
    }
}

// At the undo history's record limit a write drops the oldest step as it adds its own, so the
// document has as many undo steps as before: the write went in all the same, and its caret
// stays (Overwrite and ReplaceDocumentText alike), never the old caret over the new text.
TEST_F(ChatToolsWindowTest, AWriteAtTheUndoLimitKeepsItsNewCaret)
{
    int serial = 0;
    for (const char* tool : {"Overwrite", "ReplaceDocumentText"}) {
        SCOPED_TRACE(tool);
        // Three steps, then the selection the write goes over; with limit 0 none.
        const auto prepare = [&](uint64_t limitSlack, size_t& recordsBefore) {
            const uint64_t id = Open("limit-" + std::to_string(++serial) + ".txt", "abcdef\ngh");
            CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
            for (int i = 0; i < 3; ++i) {
                OVSetCaretLogical(PaneOf(id), i, 1, false);
                EXPECT_FALSE(Run("Overwrite", {{"string", std::to_string(i + 1)}}, id).is_error);
            }
            EXPECT_EQ(Text(id), "abcdef\n123");
            recordsBefore = doc.m_UndoList.Size();
            if (limitSlack)
                doc.m_nUndoRecordLimit = recordsBefore + limitSlack;
            Select(id, 1, 0, 3, 0);
            return id;
        };
        // The limit above the list at which the write lets exactly the oldest step go (its
        // own taking that step's place): the smallest such room, found by trying each.
        bool reached = false;
        for (uint64_t slack = 1; slack <= 96 && !reached; ++slack) {
            size_t recordsBefore = 0;
            const uint64_t id = prepare(slack, recordsBefore);
            CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
            const int64_t stepsBefore = doc.GetUndoGroupCount(false, -1);
            const api::McpResultCpp result = Run(tool, {{"string", "XYZW"}}, id);
            ASSERT_FALSE(result.is_error) << result.error_code << " " << result.error_context.detail.value;
            ASSERT_EQ(Text(id), std::string(tool) == "Overwrite" ? "aXYZWdef\n123" : "XYZW");
            reached = !doc.IsUndoEmpty() && doc.GetUndoGroupCount(false, -1) == stepsBefore;
            if (reached) {
                SCOPED_TRACE("room " + std::to_string(slack));
                const CViewData& data = OVCoreViewOf(PaneOf(id))->m_ViewData;
                EXPECT_EQ(data.m_ptLogicalCaret.x, std::string(tool) == "Overwrite" ? 5 : 4);
                EXPECT_EQ(data.m_ptLogicalCaret.y, 0);
                EXPECT_FALSE(OVHasSelection(PaneOf(id)));
            }
            doc.m_nUndoRecordLimit = HistoryRecordLimit;
            OVMarkDocumentUnchanged(id);
            OVCloseDocument(id);
        }
        EXPECT_TRUE(reached) << "no limit made the write take the oldest step's place";
    }
}

// A search refused for an expression that does not compile leaves the caret and the
// selection where they were, whatever list it was asked to make (found by the fuzz over the
// published catalogue: an extract moved the caret to the text's start before it refused).
TEST_F(ChatToolsWindowTest, ASearchRefusedForItsExpressionLeavesTheCaretAndSelection)
{
    struct CRow {
        const char* name;
        const char* tool;
        nlohmann::json args;
    };
    const CRow rows[] = {
        {"an extract", "Replace",
         {{"findString", "("}, {"replaceString", "[a-"}, {"FLAG_FIND_REG_EXP", true}, {"FLAG_FIND_EXTRACT", true}}},
        {"an extract selecting all", "Replace",
         {{"findString", "("},
          {"replaceString", ""},
          {"FLAG_FIND_REG_EXP", true},
          {"FLAG_FIND_EXTRACT", true},
          {"FLAG_FIND_SELECT_ALL", true}}},
        {"an extract of fuzzy whole words", "Replace",
         {{"findString", "("},
          {"replaceString", "[a-"},
          {"FLAG_FIND_CASE", true},
          {"FLAG_FIND_EXTRACT", true},
          {"FLAG_FIND_FUZZY", true},
          {"FLAG_FIND_NO_OVERLAP", false},
          {"FLAG_FIND_ONLY_WORD", true},
          {"FLAG_FIND_REG_EXP", true},
          {"FLAG_FIND_SELECT_ALL", true},
          {"FLAG_REPLACE_ALL", false}}},
        {"a find selecting all", "Find", {{"findString", "(a"}, {"FLAG_FIND_REG_EXP", true}, {"FLAG_FIND_SELECT_ALL", true}}},
        {"a replace of all", "Replace",
         {{"findString", "a("}, {"replaceString", "b"}, {"FLAG_FIND_REG_EXP", true}, {"FLAG_REPLACE_ALL", true}}},
    };
    int serial = 0;
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = "acsv\n\xC3\xA9t\xC3\xA9 delta\ne";
        const uint64_t id = Open("refused-search-" + std::to_string(++serial) + ".txt", text);
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(selected ? "a selection" : "the caret");
            Select(id, selected ? 1 : 4, 0, selected ? 3 : 4, selected ? 1 : 0);
            const CViewData before = OVCoreViewOf(PaneOf(id))->m_ViewData;
            const api::McpResultCpp result = Run(row.tool, row.args, id);
            ASSERT_TRUE(result.is_error);
            EXPECT_NE(result.error_context.detail.value.find("not valid"), std::string::npos)
                << result.error_context.detail.value;
            EXPECT_EQ(Text(id), text);
            const CViewData& after = OVCoreViewOf(PaneOf(id))->m_ViewData;
            EXPECT_EQ(after.m_ptLogicalCaret.x, before.m_ptLogicalCaret.x);
            EXPECT_EQ(after.m_ptLogicalCaret.y, before.m_ptLogicalCaret.y);
            EXPECT_EQ(OVHasSelection(PaneOf(id)), selected);
        }
    }
}

TEST_F(ChatToolsWindowTest, ExtractOnAReadOnlyDocumentMakesANewDocument)
{
    const uint64_t id = Open("extract.txt", "one cat\ntwo\nthree cat\n");
    ReadOnly(id);
    const size_t before = OVOpenDocuments().size();
    const api::McpResultCpp result =
        Run("Replace", {{"findString", "cat"}, {"replaceString", ""}, {"FLAG_FIND_EXTRACT", true}}, id);
    ASSERT_FALSE(result.is_error) << result.error_code << " " << result.error_context.detail.value;
    EXPECT_EQ(result.find.match_count, 2u);
    ASSERT_EQ(OVOpenDocuments().size(), before + 1);
    const uint64_t made = OVOpenDocuments().back().id;
    std::string extracted = Text(made);
    extracted.erase(std::remove(extracted.begin(), extracted.end(), '\r'), extracted.end());
    EXPECT_NE(extracted.find("one cat\nthree cat"), std::string::npos) << extracted;
    EXPECT_EQ(Text(id), "one cat\ntwo\nthree cat\n");
}

TEST_F(ChatToolsWindowTest, ReplaceDocumentTextFilterAndUndo)
{
    const std::string text = "INFO a\nERROR b\nINFO c\nERROR d";
    const uint64_t id = Open("whole.txt", text);
    const api::McpResultCpp filtered = Run("Filter", {{"filterString", "ERROR"}}, id);
    ASSERT_FALSE(filtered.is_error) << filtered.error_code;
    EXPECT_EQ(filtered.filter.matched_lines, 2u);
    EXPECT_TRUE(OVDocumentOf(id)->CoreDocument()->IsFilterApplied());
    const api::McpResultCpp cleared = Run("Filter", {{"filterString", ""}}, id);
    EXPECT_FALSE(cleared.is_error);
    EXPECT_FALSE(OVDocumentOf(id)->CoreDocument()->IsFilterApplied());
    // An expression that does not compile is said in words, no code.
    const api::McpResultCpp bad = Run("Filter", {{"filterString", "a("}, {"FLAG_FIND_REG_EXP", true}}, id);
    EXPECT_TRUE(bad.is_error);
    EXPECT_EQ(bad.error_context.detail.value, "the regular expression is not valid");
    EXPECT_FALSE(OVDocumentOf(id)->CoreDocument()->IsFilterApplied());
    const api::McpResultCpp replaced = Run("ReplaceDocumentText", {{"string", "all\nnew \xF0\x9F\x98\x80"}}, id);
    ASSERT_FALSE(replaced.is_error) << replaced.error_code;
    EXPECT_EQ(Text(id), "all\nnew \xF0\x9F\x98\x80");
    const api::McpResultCpp read = Run("GetText", {{"startLine", 0}}, id);
    EXPECT_EQ(read.get_lines_range.text, "all\nnew \xF0\x9F\x98\x80");
    EXPECT_EQ(Run("GetLines", nlohmann::json::object(), id).get_lines_count.line_count, 2u);
    OVUndo(PaneOf(id));
    EXPECT_EQ(Text(id), text);
}

// A text longer than one MCP request carries is refused in words before it is decoded or
// copied, through the MCP runner's entry and the chat's alike; the text stays as it was.
TEST_F(ChatToolsWindowTest, ATextLongerThanARequestCarriesIsRefusedBeforeItIsRead)
{
    const std::string text = "one\ntwo";
    const uint64_t id = Open("bound.txt", text);
    const std::string over(OVMcpMaxTextArgumentBytes + 1, 'x');
    const std::string fits(OVMcpMaxTextArgumentBytes, 'y');
    for (const char* tool : {"ReplaceDocumentText", "Overwrite"}) {
        SCOPED_TRACE(tool);
        const api::McpResultCpp refused = Run(tool, {{"string", over}}, id);
        ASSERT_TRUE(refused.is_error);
        EXPECT_EQ(refused.error_code, "invalidToolArgs");
        EXPECT_NE(refused.error_context.detail.value.find("the text of string is longer than 16,777,216 bytes"),
                  std::string::npos)
            << refused.error_context.detail.value;
        EXPECT_EQ(Text(id), text);
        const nlohmann::json chat = OVZozaDEToolResponse(
            {{"toolName", tool}, {"args", {{"string", over}}}, {"toolCallId", "c1"}}, OVDocumentOf(id));
        EXPECT_EQ(chat["isError"], true) << chat.dump().substr(0, 300);
        EXPECT_EQ(Text(id), text);
    }
    // At the bound the text is written.
    const api::McpResultCpp written = Run("ReplaceDocumentText", {{"string", fits}}, id);
    ASSERT_FALSE(written.is_error) << written.error_code << " " << written.error_context.detail.value;
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->GetText().size(), fits.size());
    OVUndo(PaneOf(id));
    EXPECT_EQ(Text(id), text);
}

TEST_F(ChatToolsWindowTest, TargetsByPathAndTemporaryName)
{
    const uint64_t id = Open("given.txt", "given\n");
    const uint64_t other = Open("other.txt", "other\n");
    // An open file by its path (another spelling of it too).
    const std::string spelled = (m_folder / "." / "other.txt").string();
    const api::McpResultCpp count = Run("GetLines", {{"filepath", spelled}}, id);
    ASSERT_FALSE(count.is_error) << count.error_code;
    EXPECT_EQ(count.get_lines_count.line_count, 2u);
    EXPECT_EQ(OVCurrentDocumentIn(OVDocumentWindow(other)), other);
    // A temporary document by its name; once closed it is not found.
    const uint64_t temp = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    OVDocumentOf(temp)->SetEditTempId(41);
    EXPECT_EQ(OVDocumentWithEditTempID(41), OVDocumentOf(temp));
    const api::McpResultCpp typed = Run("ReplaceDocumentText", {{"filepath", "tempdoc://41"}, {"string", "t"}}, id);
    ASSERT_FALSE(typed.is_error) << typed.error_code;
    EXPECT_EQ(Text(temp), "t");
    OVMarkDocumentUnchanged(temp);
    OVCloseDocument(temp);
    const api::McpResultCpp gone = Run("GetLines", {{"filepath", "tempdoc://41"}}, id);
    EXPECT_EQ(gone.error_code, "tempDocumentNotFound");
    EXPECT_EQ(gone.error_context.path.value, "tempdoc://41");
    EXPECT_EQ(gone.error_context.detail.value, "tempdoc://41");
    // The chat's ReplaceDocumentText acts on its document whatever path it is given.
    const nlohmann::json reply = OVZozaDEToolResponse(
        {{"toolName", "ReplaceDocumentText"},
         {"args", {{"filepath", Path("other.txt")}, {"string", "chat"}}},
         {"historyID", "h"},
         {"messageID", "m"},
         {"toolCallId", "c"}},
        OVDocumentOf(id));
    EXPECT_EQ(reply["isError"], false) << reply.dump();
    EXPECT_EQ(Text(id), "chat");
    EXPECT_EQ(Text(other), "other\n");
    const nlohmann::json unknown = OVZozaDEToolResponse({{"toolName", "Nope"}, {"args", nlohmann::json::object()}},
                                                        OVDocumentOf(id));
    EXPECT_EQ(unknown["result"], nlohmann::json({{"errorString", "tool Nope does not exist"}}));
    const nlohmann::json stringArgs = OVZozaDEToolResponse({{"toolName", "GetLines"}, {"args", "{"}}, OVDocumentOf(id));
    EXPECT_EQ(stringArgs["isError"], true);
    EXPECT_EQ(stringArgs["result"].value("errorCode", ""), "invalidToolArgs") << stringArgs.dump();
}

// A seeded run of whole-text replaces, replace-alls, undos and redos against a list of
// texts: after every step the text, the modified flag and what undo and redo offer match.
TEST_F(ChatToolsWindowTest, EditsUndoAndRedoFollowAReferenceHistory)
{
    const std::string first = "one two\nthree two";
    const uint64_t id = Open("model.txt", first);
    OvEditorView* pane = PaneOf(id);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    std::vector<std::string> history {first};
    size_t at = 0;
    std::mt19937 random(4242);
    const char* words[] = {"two", "one", "x", "\xC3\xA9", "line\nbreak", ""};
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        const int op = int(random() % 4);
        if (op == 0 || op == 1) {
            std::string next;
            if (op == 0) {
                next = std::string(words[random() % std::size(words)]) + " " + words[random() % std::size(words)];
                ASSERT_FALSE(Run("ReplaceDocumentText", {{"string", next}}, id).is_error);
            } else {
                const std::string find = words[random() % 3], with = words[random() % std::size(words)];
                const api::McpResultCpp result =
                    Run("Replace", {{"findString", find}, {"replaceString", with}, {"FLAG_REPLACE_ALL", true}}, id);
                ASSERT_FALSE(result.is_error) << result.error_code;
                next = history[at];
                size_t replaced = 0;
                for (size_t p = next.find(find); p != std::string::npos; p = next.find(find, p + with.size())) {
                    next.replace(p, find.size(), with);
                    ++replaced;
                }
                EXPECT_EQ(result.find.match_count, replaced);
            }
            if (next == history[at])
                continue;  // nothing changed: no step to undo
            history.resize(at + 1);
            history.push_back(next);
            ++at;
        } else if (op == 2 && at > 0) {
            OVUndo(pane);
            --at;
        } else if (op == 3 && at + 1 < history.size()) {
            OVRedo(pane);
            ++at;
        }
        EXPECT_EQ(Text(id), history[at]);
        EXPECT_EQ(OVDocumentOf(id)->IsEdited(), at != 0);
        EXPECT_EQ(!doc.IsUndoEmpty(), at > 0);
        EXPECT_EQ(!doc.IsRedoEmpty(), at + 1 < history.size());
    }
}

// A file read in the background is waited for: its lines come complete.
TEST_F(ChatToolsWindowTest, AFileReadInTheBackgroundAnswersItsCompleteLines)
{
    const COptionScope async("AsyncFileSize", 0);  // every file reads on a worker
    const uint64_t id = Open("front.txt", "front\n");
    std::string content;
    for (int i = 0; i < 20000; ++i)
        content += "row " + std::to_string(i) + " of the background file\n";
    const std::string path = Path("background.txt");
    std::ofstream(path, std::ios::binary) << content;
    EXPECT_EQ(PageThrough({{"filepath", path}, {"startLine", 0}, {"maxChars", 100000}}, id, 20001), content);
}

// A document whose file shrank under it: the read of a line fails, and the tool says so
// instead of answering a short text as the whole document.
TEST_F(ChatToolsWindowTest, ALineThatCannotBeReadIsAFailure)
{
    const COptionScope fileBased("UseFileBased", 1), tempSize("TempFileSize", 1);
    std::string content;
    while (content.size() < 3 * 1024 * 1024)
        content += "a line of a file kept on disk " + std::to_string(content.size()) + "\n";
    const uint64_t id = Open("disk.txt", content);
    ASSERT_TRUE(OVDocumentOf(id)->DiskMode());
    ASSERT_EQ(::truncate(Path("disk.txt").c_str(), 0), 0);
    const int64_t lines = OVDocumentOf(id)->CoreDocument()->GetLogicalLines();
    const api::McpResultCpp range =
        Run("GetLinesRange", {{"startLine", lines - 5}, {"maxChars", 1000}}, id);
    EXPECT_TRUE(range.is_error) << range.get_lines_range.text;
    EXPECT_EQ(range.error_code, "toolFailedUnexpectedly");
    const std::string detail = range.error_context.detail.value;
    EXPECT_EQ(detail.rfind("line ", 0), 0u) << detail;
    EXPECT_NE(detail.find("GetLine: the line could not be read"), std::string::npos) << detail;
    // A selection too long to hand out whole is read line by line: the failure shows there too.
    Select(id, 0, 0, 0, lines - 1);
    const api::McpResultCpp selected = Run("GetSelText", nlohmann::json::object(), id);
    EXPECT_TRUE(selected.is_error) << selected.get_sel_text.text.size();
    EXPECT_EQ(selected.error_code, "toolFailedUnexpectedly");
    EXPECT_NE(selected.error_context.detail.value.find("GetLine: the line could not be read"), std::string::npos)
        << selected.error_context.detail.value;
}

// The reads, the find and the extract over a document whose lines cannot load, kept in each
// way the editor keeps a large file (read in place as UTF-8 and as UTF-16 LE, cut under it or
// rewritten with other bytes of the same size, or copied into the temporary line file, which
// is cut): every tool fails and says why in words (never a bare code), hands out no text nor a
// count, and the extract makes no document.
TEST_F(ChatToolsWindowTest, ReadsAndTheExtractOverLinesThatCannotLoadFailInWords)
{
    const COptionScope fileBased("UseFileBased", 1), tempSize("TempFileSize", 1);
    struct CStorage {
        const char* name;
        bool inPlace, utf16;
        const char* words;  // a part of the words the failure gives
        bool rewrite = false;  // another program writes other bytes instead of cutting
    };
    const CStorage storages[] = {
        {"UTF-8 read in place", true, false, "changed on disk"},
        {"UTF-16 LE read in place", true, true, "changed on disk"},
        {"UTF-8 read in place, rewritten", true, false, "changed on disk", true},
        {"UTF-16 LE read in place, rewritten", true, true, "changed on disk", true},
        {"the temporary line file", false, false, "temporary file"},
    };
    const bool tempRead = g_bUseTempFileRead;
    for (const CStorage& storage : storages) {
        SCOPED_TRACE(storage.name);
        std::string content;
        while (content.size() < 3 * 1024 * 1024)
            content += "a cat line of a file kept on disk " + std::to_string(content.size()) + "\n";
        std::string bytes = content;
        if (storage.utf16) {
            bytes = "\xFF\xFE";
            for (const char c : content)
                bytes += std::string{c, '\0'};
        }
        g_bUseTempFileRead = storage.inPlace;
        const uint64_t id = Open(std::string("cut") + (storage.utf16 ? "16" : "8") + (storage.inPlace ? "p" : "t") + ".txt",
                                 bytes);
        g_bUseTempFileRead = tempRead;
        ASSERT_NE(id, 0u);
        CBasicDoc* core = OVDocumentOf(id)->CoreDocument();
        ASSERT_EQ(core->ReadsLinesInPlace(), storage.inPlace);
        ASSERT_EQ(core->UsesTempFile(), !storage.inPlace);
        const int64_t lines = core->GetLogicalLines();
        for (int64_t y = 0; y < lines; ++y)
            core->ReleaseLine(y);
        if (storage.rewrite) {
            ov::test::RewriteInPlace(OVDocumentOf(id)->Path(), std::string(bytes.size(), 'Q'));
        } else if (storage.inPlace) {
            ASSERT_EQ(::truncate(OVDocumentOf(id)->Path().c_str(), 100), 0);
        } else {
            core->m_TempLineFile.Flush(true);
            ASSERT_EQ(::ftruncate(ov::FileDescriptor(core->m_TempLineFile.m_hFile), 0), 0);
        }
        const size_t documents = OVOpenDocuments().size();
        const auto fails = [&](const char* tool, const api::McpResultCpp& result) {
            SCOPED_TRACE(tool);
            EXPECT_TRUE(result.is_error);
            const std::string detail = result.error_context.detail.value;
            EXPECT_NE(detail.find(storage.words), std::string::npos) << detail;
            EXPECT_FALSE(HoldsBareCode(detail)) << detail;
        };
        fails("GetLinesRange", Run("GetLinesRange", {{"startLine", lines - 5}, {"maxChars", 1000}}, id));
        fails("GetText", Run("GetText", {{"startLine", lines - 5}}, id));
        Select(id, 0, 0, 0, lines - 1);
        fails("GetSelText", Run("GetSelText", nlohmann::json::object(), id));
        const api::McpResultCpp found = Run("Find", {{"findString", "cat"}}, id);
        EXPECT_TRUE(found.is_error) << found.find.match_count;
        EXPECT_FALSE(HoldsBareCode(found.error_context.detail.value)) << found.error_context.detail.value;
        const api::McpResultCpp extract =
            Run("Replace", {{"findString", "cat"}, {"replaceString", ""}, {"FLAG_FIND_EXTRACT", true}}, id);
        EXPECT_TRUE(extract.is_error) << extract.find.match_count;
        EXPECT_EQ(OVOpenDocuments().size(), documents) << "no document made of a part of the lines";
    }
}

// A long line paged with a small cap comes back whole, read a part at a time.
TEST_F(ChatToolsWindowTest, ALongLinePagedInPartsComesBackWhole)
{
    std::string line;
    while (line.size() < 40000)
        line += "ab e\xCC\x81 \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 \xF0\x9F\x98\x80\t";
    const std::string text = "first\n" + line + "\r\nlast";
    const uint64_t id = Open("long.txt", text);
    EXPECT_EQ(PageThrough({{"startLine", 0}, {"maxChars", 700}}, id, 3), text);
}

// With the view split and the lower pane focused, every step of a tool acts on one pane, the
// one the selection object uses (the first).
TEST_F(ChatToolsWindowTest, ToolsActOnOnePaneWhenTheViewIsSplit)
{
    const std::string text = "alpha\nbeta\ngamma\n";
    const uint64_t id = Open("split.txt", text);
    OVToggleSplit(id);
    const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
    ASSERT_EQ(panes.size(), 2u);
    const auto selectBoth = [&] {
        OVSetCaretLogical(panes[0], 0, 0, false);
        OVSetCaretLogical(panes[0], 5, 0, true);  // "alpha"
        OVSetCaretLogical(panes[1], 0, 2, false);
        OVSetCaretLogical(panes[1], 3, 2, true);  // "gam", the focused pane's
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(panes[1])));
    };
    selectBoth();
    ASSERT_EQ(OVDocumentActivePane(id), panes[1]);
    const api::McpResultCpp selected = Run("GetSelText", nlohmann::json::object(), id);
    ASSERT_FALSE(selected.is_error) << selected.error_code;
    EXPECT_EQ(selected.get_sel_text.text, "alpha");
    EXPECT_EQ(selected.get_sel_text.start_line, 0u);
    EXPECT_EQ(selected.get_sel_text.end_line, 0u);
    const api::McpResultCpp erased = Run("Overwrite", {{"string", ""}}, id);
    ASSERT_FALSE(erased.is_error) << erased.error_code;
    EXPECT_EQ(Text(id), "\nbeta\ngamma\n");
    OVUndo(panes[0]);
    ASSERT_EQ(Text(id), text);
    selectBoth();
    const api::McpResultCpp replaced = Run("ReplaceDocumentText", {{"string", "whole"}}, id);
    ASSERT_FALSE(replaced.is_error) << replaced.error_code;
    EXPECT_EQ(Text(id), "whole");
    OVUndo(panes[0]);
    EXPECT_EQ(Text(id), text);
    OVToggleSplit(id);
}

// A file already open but still being read is waited for: its lines come whole, never as an
// empty document.
TEST_F(ChatToolsWindowTest, AnOpenFileStillBeingReadIsWaitedFor)
{
    const COptionScope async("AsyncFileSize", 0);
    const uint64_t id = Open("front.txt", "front\n");
    std::string content;
    for (int i = 0; i < 5000; ++i)
        content += "row " + std::to_string(i) + "\n";
    const std::string path = Path("reading.txt");
    std::ofstream(path, std::ios::binary) << content;
    std::string error;
    const uint64_t reading = OVOpenDocument(GTK_APPLICATION(m_app), path, error);
    ASSERT_NE(reading, 0u) << error;
    ASSERT_TRUE(OVDocumentOf(reading)->Reading());
    const api::McpResultCpp count = Run("GetLines", {{"filepath", path}}, id);
    ASSERT_FALSE(count.is_error) << count.error_code << " " << count.error_context.detail.value;
    EXPECT_EQ(count.get_lines_count.line_count, 5001u);
    const api::McpResultCpp range = Run("GetLinesRange", {{"filepath", path}, {"maxChars", 12}}, id);
    ASSERT_FALSE(range.is_error) << range.error_code;
    EXPECT_EQ(range.get_lines_range.text, "row 0\nrow 1\n");
    EXPECT_EQ(range.get_lines_range.document_line_count, 5001u);
}

// Opening a file that reads in the background waits no longer than the call's deadline, and
// stops when the call is cancelled: "cancelled", in words.
TEST_F(ChatToolsWindowTest, TheWaitForAnOpeningFileEndsAtTheDeadlineOrTheCancellation)
{
    const COptionScope async("AsyncFileSize", 0);
    const uint64_t id = Open("front.txt", "front\n");
    const COVMcpHost saved = OVMcpToolHost();
    for (const bool cancelling : {false, true}) {
        SCOPED_TRACE(cancelling ? "cancelled" : "deadline");
        const std::string path = Path(cancelling ? "cancelled.txt" : "deadline.txt");
        std::ofstream(path, std::ios::binary) << "one\ntwo\n";
        int64_t now = 5000;
        bool cancelled = false;
        // The read's completion stays queued: the passes only move the clock on.
        OVMcpToolHost().unixMs = [&] { return now; };
        OVMcpToolHost().iterate = [&] {
            now += 50;
            cancelled = cancelling && now >= 5500;
        };
        const api::McpResultCpp result =
            OVChatToolRunApi("GetLinesRange", {{"filepath", path}}, OVDocumentOf(id), true,
                             cancelling ? std::nullopt : std::optional(5.2), [&] { return cancelled; });
        OVMcpToolHost() = saved;
        EXPECT_TRUE(result.is_error);
        EXPECT_EQ(result.error_code, "cancelled");
        EXPECT_EQ(result.error_context.detail.value, "the document is still being read");
        EXPECT_EQ(now, cancelling ? 5500 : 5200);
        // The read goes on and ends; the document is the file's.
        const std::shared_ptr<COVDocument> opened = CDocumentList::Shared().FindByPath(path);
        ASSERT_TRUE(opened);
        SpinUntil([&] { return !opened->Reading(); });
        EXPECT_EQ(Run("GetLines", {{"filepath", path}}, id).get_lines_count.line_count, 3u);
    }
}

// Whether a file is open is decided by the file's identity: a link to an open file names it.
// A path holding a NUL names no file.
TEST_F(ChatToolsWindowTest, ALinkToAnOpenFileNamesItAndANulNamesNoFile)
{
    const uint64_t id = Open("given.txt", "given\n");
    const uint64_t other = Open("linked.txt", "one\ntwo\nthree\n");
    const std::filesystem::path link = m_folder / "link.txt";
    std::filesystem::create_symlink(m_folder / "linked.txt", link);
    const size_t before = OVOpenDocuments().size();
    const api::McpResultCpp count = Run("GetLines", {{"filepath", link.string()}}, id);
    ASSERT_FALSE(count.is_error) << count.error_code << " " << count.error_context.detail.value;
    EXPECT_EQ(count.get_lines_count.line_count, 4u);
    EXPECT_EQ(OVOpenDocuments().size(), before);
    EXPECT_EQ(OVCurrentDocumentIn(OVDocumentWindow(other)), other);
    const api::McpResultCpp nul = Run("GetLines", {{"filepath", Path("linked.txt") + std::string(1, '\0') + "x"}}, id);
    EXPECT_EQ(nul.error_code, "openDocumentFailed");
    EXPECT_NE(nul.error_context.detail.value.find("the file does not exist"), std::string::npos)
        << nul.error_context.detail.value;
    // A tilde without a home folder names no folder of its own.
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    ::unsetenv("HOME");
    const api::McpResultCpp homeless = Run("GetLines", {{"filepath", "~/linked.txt"}}, id);
    if (home)
        ::setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(homeless.error_code, "openDocumentFailed");
    EXPECT_NE(homeless.error_context.detail.value.find("the home folder is not known"), std::string::npos)
        << homeless.error_context.detail.value;
}

// A path through a home folder named in bytes that are not UTF-8 ("~/notes.txt" with HOME in
// Latin-1) opens the file by its bytes: the agent's tool reads it, and no document or file
// appears under a converted name.
TEST_F(ChatToolsWindowTest, AFileUnderAHomeFolderNamedInBytesThatAreNotUtf8OpensByItsBytes)
{
    const uint64_t id = Open("given.txt", "given\n");
    const std::filesystem::path home = m_folder / "caf\xE9";
    std::filesystem::create_directory(home);
    std::ofstream(home / "notes.txt") << "one\ntwo\nthree\n";
    const char* before = std::getenv("HOME");
    const std::string savedHome = before ? before : "";
    ::setenv("HOME", home.c_str(), 1);
    const api::McpResultCpp count = Run("GetLines", {{"filepath", "~/notes.txt"}}, id);
    if (before)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    ASSERT_FALSE(count.is_error) << count.error_code << " " << count.error_context.detail.value;
    EXPECT_EQ(count.get_lines_count.line_count, 4u);
    const std::shared_ptr<COVDocument> opened = CDocumentList::Shared().FindByPath((home / "notes.txt").string());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->Path(), (home / "notes.txt").string());
    for (const COVQuitDocument& d : OVOpenDocuments())
        EXPECT_EQ(OVDocumentOf(d.id)->Path().find("\xEF\xBF\xBD"), std::string::npos) << "no document under a converted name";
    EXPECT_FALSE(std::filesystem::exists(m_folder / "caf\xEF\xBF\xBD"));
}

}  // namespace
