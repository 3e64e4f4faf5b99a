// The text tools' parts without a display: the flag keys and masks, the words of find
// errors, temporary document names, the lines range (a seeded model check and its edge
// cases), the selection text, the refusal of text arguments that are not UTF-8, and the
// chat's reply messages.

#include "app/documents/edit_temp.h"
#include "app/mcp/chat_tools.h"
#include "app/mcp/tool_result.h"
#include "tests/app/mcp/mcp_test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace ov::chat;

TEST(ChatTools, FlagKeysAndMasksHoldTheirBits)
{
    struct CRow {
        const char* name;
        uint64_t value, expected;
    };
    // The first thirteen rows stand in the order of c_FlagKeys, because the loop uses one index
    // for both and compares each row's name with the key. The mask rows come after them and have
    // just their value compared. A new key therefore needs its row at the same place, before
    // "filter mask".
    const CRow rows[] = {
        {"FLAG_FIND_CASE", c_FlagKeys[0].bits, 0x2},
        {"FLAG_FIND_EXTRACT", c_FlagKeys[1].bits, 0x8000000},
        {"FLAG_FIND_FUZZY", c_FlagKeys[2].bits, 0x1000000000000},
        {"FLAG_FIND_NO_OVERLAP", c_FlagKeys[3].bits, 0x40000000000000},
        {"FLAG_FIND_ONLY_WORD", c_FlagKeys[4].bits, 0x40},
        {"FLAG_FIND_REG_EXP", c_FlagKeys[5].bits, 0x100},
        {"FLAG_FIND_SELECT_ALL", c_FlagKeys[6].bits, 0x200000},
        {"FLAG_FIND_SEL_ONLY", c_FlagKeys[7].bits, 0x8},
        {"FLAG_REPLACE_ALL", c_FlagKeys[8].bits, 0x10},
        {"FLAG_REPLACE_SEL_ONLY", c_FlagKeys[9].bits, 0x8},
        {"FLAG_FIND_NEGATIVE", c_FlagKeys[10].bits, 0x40000000},
        {"FLAG_FIND_NUMBER_RANGE", c_FlagKeys[11].bits, 0x100000000000},
        {"FLAG_FIND_WHOLE_STRING", c_FlagKeys[12].bits, 0x400000},
        {"filter mask", c_FilterFlagsMask, 0x40400142},
        {"filter extended mask", c_FilterExFlagsMask, 0x11000},
        {"replace mask", c_ReplaceFlagsMask, 0xFFFFEFFFBFB7FF5F},
        {"find mask", c_FindFlagsMask, 0xFFFFEFFFBFB7FF47},
        {"count clears", c_CountClearMask, 0x8280010},
        {"replace core mask", c_ReplaceCoreMask, 0xB7B7FFFF},
        {"find core mask with lists", c_FindCoreListMask, 0xBFB7FFEF},
        {"find core mask", c_FindCoreMask, 0xBFBFFFEF},
    };
    // Stops the build when the key list changes length. Otherwise a fourteenth key would be paired
    // with the "filter mask" row and its key compared with that name.
    static_assert(std::size(c_FlagKeys) == 13);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(rows[i].value, rows[i].expected);
        if (i < std::size(c_FlagKeys)) {
            EXPECT_EQ(c_FlagKeys[i].key, rows[i].name);
            // Each key alone gives its bits: true and a non-zero number count, false, 0 and
            // a text do not.
            EXPECT_EQ(FindFlagsOf({{rows[i].name, true}}), rows[i].expected);
            EXPECT_EQ(FindFlagsOf({{rows[i].name, 3}}), rows[i].expected);
            EXPECT_EQ(FindFlagsOf({{rows[i].name, false}}), 0u);
            EXPECT_EQ(FindFlagsOf({{rows[i].name, 0}}), 0u);
            EXPECT_EQ(FindFlagsOf({{rows[i].name, "true"}}), 0u);
        }
    }
    // 0x2 and 0x100 join to 0x102; the unknown key adds nothing and does not spoil the known ones.
    EXPECT_EQ(FindFlagsOf({{"FLAG_FIND_CASE", true}, {"FLAG_UNKNOWN", true}, {"FLAG_FIND_REG_EXP", true}}), 0x102u);
    // Arguments that are no JSON object give no flags.
    EXPECT_EQ(FindFlagsOf(nlohmann::json::array()), 0u);
}

TEST(ChatTools, FindErrorsAreSaidInWords)
{
    struct CRow {
        std::u16string_view text;
        // Whether the search ran as a regular expression. It decides how 0x80070057 is read: with
        // true the expression is blamed, with false the general sentence about a value out of
        // range is given. 0xa0000040 blames the expression either way.
        bool regExp;
        std::u16string_view expected;
    };
    // A general failure keeps the words before its code ("Filter failed: ..."), and the sentence
    // stands alone when nothing precedes the code. The messages for the expression and the number
    // range replace the whole text. "0xg" has no hex digit after the x, so it is no code and the
    // search goes on to the next one, while 0x1 is a code and ends it.
    const CRow rows[] = {
        {u"Find failed (0xa0000040)", false, u"the regular expression is not valid"},
        {u"Find failed (0xA0000040)", true, u"the regular expression is not valid"},
        {u"Replace failed (0x80070057)", true, u"the regular expression is not valid"},
        {u"Replace failed (0x80070057)", false,
         u"Replace failed: A value given to the command is out of range. Nothing was changed."},
        {u"Find failed (0xa0000039)", false, u"the number range is not valid"},
        {u"Find failed (0x80004005)", false, u"Find failed: The operation failed."},
        {u"Filter failed (0x8007000e)", true,
         u"Filter failed: There was not enough memory to finish. Nothing was changed."},
        {u"(0xA0000010)", false, u"The operation was cancelled. Nothing was changed."},
        // A small number is no failure code of ours.
        {u"Find failed (0x5)", false, u"Find failed (0x5)"},
        {u"GetLine: no such line", false, u"GetLine: no such line"},
        // Only the first code counts.
        {u"0x1 then 0xa0000040", false, u"0x1 then 0xa0000040"},
        {u"0xg then 0xa0000039", false, u"the number range is not valid"},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(OVMcpBridgeString(row.text));
        EXPECT_EQ(FindErrorDetail(row.text, row.regExp), row.expected);
    }
}

TEST(ChatTools, TemporaryDocumentPaths)
{
    struct CRow {
        std::u16string_view path;
        std::optional<uint32_t> id;
    };
    // An identifier runs from 1 to 4294967295, the largest uint32_t, so 4294967296 is refused
    // instead of wrapping to 0. Leading zeros are allowed, but ten digits are the limit: ten
    // digits ending in 1 give 1, eleven give nothing. The prefix must match in case, and a sign, a
    // space or a trailing letter refuses the whole path.
    const CRow rows[] = {
        {u"tempdoc://0", std::nullopt},
        {u"tempdoc://1", 1u},
        {u"tempdoc://4294967295", 4294967295u},
        {u"tempdoc://4294967296", std::nullopt},
        {u"tempdoc://00000000001", std::nullopt},  // 11 digits
        {u"tempdoc://0000000001", 1u},             // 10 digits
        {u"tempdoc://12a", std::nullopt},
        {u"tempdoc://", std::nullopt},
        {u"TempDoc://12", std::nullopt},
        {u"tempdoc:// 12", std::nullopt},
        {u"tempdoc://+12", std::nullopt},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(OVMcpBridgeString(row.path));
        EXPECT_EQ(OVParseEditTempPath(row.path), row.id);
    }
    EXPECT_EQ(OVPathForEditTempID(4294967295u), u"tempdoc://4294967295");
    EXPECT_EQ(OVParseEditTempPath(OVPathForEditTempID(77)), 77u);
    // 0 is no identifier: no path names it.
    EXPECT_EQ(OVPathForEditTempID(0), u"");
}

// A document as lines with their line ends, for the lines range.
struct CLinesDoc {
    // Each entry includes its own line end, so plain joining gives the document back. The reader
    // counts lines from 1, this vector from 0.
    std::vector<std::u16string> lines;
    int64_t unreadable = 0;  // a 1-based line whose read fails (0 none)
    // Held through a pointer so that the const Reader() can update it while the test reads it
    // afterwards. Copies of a document share the one counter.
    std::shared_ptr<int64_t> asked = std::make_shared<int64_t>(0);  // the most units asked of a line
    CLineReader Reader() const
    {
        // The lambda holds this, so the document must outlive the reader made from it. It takes a
        // line from 1, an offset from 0 and a count in UTF-16 units. On failure it sets error,
        // leaves text alone and returns false.
        return [this](int64_t y, int64_t from, int64_t count, std::u16string& text, std::u16string& error) {
            if (y == unreadable) {
                error = u"GetLine: the line could not be read (0x80004005)";
                return false;
            }
            // at() throws for a line outside the document, so a range that reads past the last
            // line fails the test.
            const std::u16string& line = lines.at(size_t(y - 1));
            // Keeps substr from throwing on an offset past the line: for a line of 3 units, offset
            // 9 becomes 3 and the text comes back empty. The next statement limits the count to
            // what is left in the same way.
            from = std::min<int64_t>(from, int64_t(line.size()));
            text = line.substr(size_t(from), size_t(std::min<int64_t>(count, int64_t(line.size()) - from)));
            *asked = std::max(*asked, count);
            return true;
        };
    }
    std::u16string Text() const
    {
        std::u16string all;
        for (const std::u16string& line : lines)
            all += line;
        return all;
    }
};

CLinesDoc RandomDoc(std::mt19937& random)
{
    // Composed characters too: a combining mark, a joined emoji sequence (11 units, longer
    // than many caps) and a flag of two regional indicators.
    static const std::u16string pieces[] = {
        u"a", u"bc", u"\U00010000", u"\U000100FF", u"\u00e9", u"x y", u"\t", u"e\u0301",
        u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", u"\U0001F1EB\U0001F1F7"};
    // No piece above contains a line end, so a generated line has at most one, at its end. That
    // keeps the entries of the vector and the document's lines the same thing.
    static const std::u16string ends[] = {u"\r\n", u"\r", u"\n"};
    CLinesDoc doc;
    // Plain remainders of the generator are used here, not a standard distribution, whose results
    // may differ between libraries. The same seed so gives the same documents everywhere.
    const int count = int(random() % 12) + 1;
    for (int i = 0; i < count; ++i) {
        std::u16string line;
        const int length = int(random() % 9);  // empty lines too
        for (int k = 0; k < length; ++k)
            line += pieces[random() % std::size(pieces)];
        // The last line has no line end, or (as some files end) one.
        if (i + 1 < count || random() % 2)
            line += ends[random() % std::size(ends)];
        doc.lines.push_back(line);
    }
    return doc;
}

TEST(ChatTools, LinesRangePagesConcatenateToTheDocument)
{
    std::mt19937 random(20261230);
    for (int round = 0; round < 400; ++round) {
        const CLinesDoc doc = RandomDoc(random);
        SCOPED_TRACE(round);
        std::u16string joined;
        CLinesRangeAsk ask;
        // The bound keeps a range that never finishes from hanging the test; a document here has
        // at most 12 lines of 8 pieces.
        for (int page = 0; page < 10000; ++page) {
            // A new cap for each page moves the cuts to different places. It is at least 2 so that
            // a surrogate pair fits; the ask is filled in directly here and does not pass through
            // LinesRangeAsk.
            ask.cap = uint64_t(std::max<int>(int(random() % 50) + 1, 2));
            const api::McpResultCpp result = LinesRange(ask, int64_t(doc.lines.size()), doc.Reader());
            ASSERT_FALSE(result.is_error);
            const api::GetLinesRangeResultCpp& range = result.get_lines_range;
            EXPECT_EQ(range.start_line, uint64_t(ask.startLine));
            EXPECT_EQ(range.document_line_count, doc.lines.size());
            EXPECT_EQ(range.text_mode, "normal");
            const std::optional<std::u16string> text = OVMcpDecodeUtf8(range.text);
            ASSERT_TRUE(text) << "a page cut a surrogate pair";
            // Over the cap only for one composed character that does not fit in it.
            if (text->size() > ask.cap) {
                EXPECT_TRUE(range.has_more);
                // The longest piece is the family emoji: four emoji of 2 units and three joiners
                // make 11. With a cap of 5 it is handed out whole, since cutting it would break
                // the character.
                EXPECT_LE(text->size(), 11u);
            }
            // An empty page is allowed only as the last one. With more to come it would send the
            // caller back to the same position for ever.
            EXPECT_FALSE(text->empty() && range.has_more) << "a page that does not move on";
            joined += *text;
            if (!range.has_more)
                break;
            // The next page starts where this one ended. Without end_char the page stopped at the
            // start of end_line, so the offset is 0; keeping the old offset would skip text there.
            ask.startLine = int64_t(range.end_line);
            ask.startChar = range.end_char.has_value ? int64_t(range.end_char.value) : 0;
        }
        // Equality with the whole text shows that no unit was lost or given twice at any page
        // border.
        EXPECT_EQ(joined, doc.Text());
    }
}

TEST(ChatTools, LinesRangeEdgeCases)
{
    struct CRow {
        const char* name;
        std::vector<std::u16string> lines;
        // The arguments as a tool call brings them. Negative line numbers act as if they were not
        // given, and numbers written as texts are ignored, so "maxChars": "1" does not cut the
        // page.
        nlohmann::json args;
        // A start inside a surrogate pair moves back to take the whole character: in x, U+10000, y
        // the pair takes units 1 and 2, so startChar 2 reads from unit 1. A start past the line's
        // end goes on with the next line.
        std::string text;
        // Counted from 0. It names the line to continue with: the cut line itself, or the one
        // after the last whole line. If the start lies behind the end, it is the start, as with 5
        // and 3.
        uint64_t endLine;
        bool hasMore;
        std::optional<uint64_t> endChar;
    };
    // In the CR and LF row a cap of 3 would end the page after the CR. The cut moves back to 2 so
    // that both stay together on the next page.
    const std::vector<CRow> rows = {
        {"maxChars 1 behaves as 2", {u"abc\n"}, {{"maxChars", 1}}, "ab", 0, true, 2},
        {"start 5 end 3", {u"a\n", u"b\n"}, {{"startLine", 5}, {"endLine", 3}}, "", 5, false, std::nullopt},
        {"a cut between CR and LF", {u"ab\r\n", u"cd"}, {{"maxChars", 3}}, "ab", 0, true, 2},
        {"the end line exclusive", {u"a\n", u"b\n", u"c"}, {{"startLine", 1}, {"endLine", 2}}, "b\n", 2, false,
         std::nullopt},
        {"an end past the document", {u"a\n", u"b"}, {{"endLine", 99}}, "a\nb", 2, false, std::nullopt},
        {"a negative end and start", {u"a\n", u"b"}, {{"startLine", -4}, {"endLine", -1}}, "a\nb", 2, false,
         std::nullopt},
        {"startChar inside a surrogate pair", {u"x\U00010000y\n"}, {{"startChar", 2}}, "\xF0\x90\x80\x80y\n", 1,
         false, std::nullopt},
        {"startChar past the line", {u"ab\n", u"c"}, {{"startChar", 9}}, "c", 2, false, std::nullopt},
        {"a line cut after its first character", {u"abc\n", u"defgh"}, {{"maxChars", 5}}, "abc\nd", 1, true,
         std::optional<uint64_t>(1)},
        {"a line of which nothing fits", {u"abc\n", u"\U00010000gh"}, {{"maxChars", 5}}, "abc\n", 1, true,
         std::nullopt},
        {"numbers as texts do not count", {u"ab\n", u"c"}, {{"startLine", "1"}, {"maxChars", "1"}}, "ab\nc", 2,
         false, std::nullopt},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        CLinesDoc doc {row.lines};
        const api::McpResultCpp result = LinesRange(LinesRangeAsk(row.args), int64_t(row.lines.size()), doc.Reader());
        ASSERT_FALSE(result.is_error);
        EXPECT_EQ(result.kind, api::McpToolKind::GetLinesRange);
        EXPECT_EQ(result.get_lines_range.text, row.text);
        EXPECT_EQ(result.get_lines_range.end_line, row.endLine);
        EXPECT_EQ(result.get_lines_range.has_more, row.hasMore);
        EXPECT_EQ(result.get_lines_range.end_char.has_value, row.endChar.has_value());
        if (row.endChar) {
            EXPECT_EQ(result.get_lines_range.end_char.value, *row.endChar);
        }
    }
}

// A line that cannot be read is a failure, never the end of the document.
TEST(ChatTools, AnUnreadableLineIsAFailureNotAShortPage)
{
    CLinesDoc doc {{u"one\n", u"two\n", u"three"}, 2};
    const api::McpResultCpp result = LinesRange(CLinesRangeAsk {}, 3, doc.Reader());
    EXPECT_TRUE(result.is_error);
    EXPECT_EQ(result.error_code, "toolFailedUnexpectedly");
    EXPECT_EQ(result.message, "the tool failed unexpectedly");
    // The range puts the line's number, counted from 1, before the reader's own words.
    EXPECT_EQ(result.error_context.detail.value, "line 2: GetLine: the line could not be read (0x80004005)");
    // The text gathered before the failure is dropped, so a caller cannot take it for a complete
    // page.
    EXPECT_EQ(result.get_lines_range.text, "");
}

TEST(ChatTools, SelectionTextIsCutAtTheCapWithoutSplittingAPair)
{
    std::u16string text(20000, u'a');
    EXPECT_TRUE(CutToTextCap(text));
    EXPECT_EQ(text.size(), 10240u);
    // The pair takes units 10239 and 10240, counted from 0. A cut at exactly 10240 would keep its
    // first half, so the text ends one unit earlier.
    text.assign(10239, u'a');
    text += u"\U00010000b";
    EXPECT_TRUE(CutToTextCap(text));
    EXPECT_EQ(text.size(), 10239u);
    // A text of exactly the cap is left whole and reported as not cut.
    text.assign(10240, u'a');
    EXPECT_FALSE(CutToTextCap(text));
    // Line by line: the first line from its column, the others whole, reading stopping
    // once past the cap.
    std::vector<int64_t> read;
    const auto line = [&read](int64_t y) {
        read.push_back(y);
        return y == 2 ? std::u16string(u"xyz\r\n") : std::u16string(6000, u'q') + u"\n";
    };
    // First line, first column and last line, counted from 1: column 3 of "xyz\r\n" is the z.
    // Zeros act as 1 in the call further down, and a last line before the first gives an empty
    // text.
    EXPECT_EQ(SelectionTextByLines(2, 3, 2, line), u"z\r\n");
    read.clear();
    const std::u16string many = SelectionTextByLines(0, 0, 9, line);
    EXPECT_EQ(read, (std::vector<int64_t> {1, 2, 3}));
    EXPECT_EQ(many.size(), 6001u + 5u + 6001u);
    EXPECT_EQ(SelectionTextByLines(2, 9, 1, line), u"");
}

TEST(ChatTools, ATextArgumentThatIsNotUtf8RunsNothing)
{
    CMcpTestRig rig;
    rig.document = COVDocument::NewUntitled();
    int ran = 0;
    // The implementation is one shared object, so the test keeps a copy and puts it back at its
    // end. A body left in place would refer to this test's local variables after they are gone.
    const COVChatToolsImpl saved = OVChatToolsImpl();
    OVChatToolsImpl().body = [&ran](std::string_view, const nlohmann::json&, const std::shared_ptr<COVDocument>&,
                                    OVMacroHost&, bool) {
        ++ran;
        return api::McpResultCpp {};
    };
    // The check does not depend on which texts the tool uses: ReplaceDocumentText is refused for a
    // bad filterString too.
    for (const char* key : {"string", "findString", "replaceString", "filterString", "filepath"}) {
        SCOPED_TRACE(key);
        // The byte C3 opens a two-byte sequence, and "(" cannot continue it. The reply's detail
        // names the argument at fault.
        const api::McpResultCpp result =
            OVChatToolRunApi("ReplaceDocumentText", {{key, std::string("ab\xC3(")}}, rig.document, true);
        EXPECT_TRUE(result.is_error);
        EXPECT_EQ(result.error_code, "invalidToolArgs");
        EXPECT_EQ(result.message, "a text argument is not valid UTF-8");
        EXPECT_EQ(result.error_context.detail.value, key);
    }
    EXPECT_EQ(ran, 0);
    // C3 A9 is a complete two-byte character, so this call reaches the body and the count goes to
    // 1.
    EXPECT_FALSE(OVChatToolRunApi("Overwrite", {{"string", "\xC3\xA9"}}, rig.document, true).is_error);
    EXPECT_EQ(ran, 1);
    // Without a window there is no view to act on.
    rig.hasView = false;
    EXPECT_EQ(OVChatToolRunApi("Overwrite", {{"string", "x"}}, rig.document, true).error_code, "viewIsNull");
    EXPECT_EQ(OVChatToolRunApi("Overwrite", {{"string", "x"}}, nullptr, true).error_code, "viewIsNull");
    OVChatToolsImpl() = saved;
}

// The runner hands each text tool its name and the keys of its record: optional keys only
// when present, flags as booleans, GetText the range of the lines-range record.
TEST(ChatTools, TheRunnerPassesTheRecordAsArguments)
{
    CMcpTestRig rig;
    rig.document = COVDocument::NewUntitled();
    std::vector<std::pair<std::string, nlohmann::json>> calls;
    const COVChatToolsImpl saved = OVChatToolsImpl();
    OVChatToolsImpl().body = [&calls](std::string_view name, const nlohmann::json& args,
                                      const std::shared_ptr<COVDocument>&, OVMacroHost&, bool mcp) {
        EXPECT_TRUE(mcp);
        // Name and arguments are copied, because the view and the reference need not outlive the
        // call.
        calls.emplace_back(std::string(name), args);
        return api::McpResultCpp {};
    };
    api::McpRequest replace = McpCall(api::McpToolKind::Replace);
    replace.replace.find_string = "a";
    replace.replace.replace_string = "b";
    replace.replace.flag_replace_all = true;
    api::McpRequest text = McpCall(api::McpToolKind::GetText);
    text.get_lines_range.start_line = 4;
    // An optional field is a pair of a presence flag and a value; without the flag its key is left
    // out of the arguments.
    text.get_lines_range.max_chars = {true, 9};
    api::McpRequest filter = McpCall(api::McpToolKind::Filter);
    filter.filter.filter_string = "ERROR";
    filter.filter.filepath = {true, "/f.txt"};
    api::McpRequest overwrite = McpCall(api::McpToolKind::Overwrite);
    overwrite.overwrite.string = "s";
    for (const api::McpRequest* request : {&replace, &text, &filter, &overwrite}) {
        OVMacroHost host;
        // The stub returns a default result, so the kind compared here is filled in by the runner
        // from the request.
        EXPECT_EQ(OVMcpRunTool(*request, rig.document, host).kind, request->kind);
    }
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].first, "Replace");
    EXPECT_FALSE(calls[0].second.contains("filepath"));
    EXPECT_EQ(calls[0].second["findString"], "a");
    EXPECT_EQ(calls[0].second["FLAG_REPLACE_ALL"], true);
    EXPECT_EQ(calls[0].second["FLAG_FIND_CASE"], false);
    // The size catches a key added or lost beyond the few compared by value.
    EXPECT_EQ(calls[0].second.size(), 12u);
    EXPECT_EQ(calls[1].first, "GetText");
    // Comparing the whole object also shows that the range fields left unset add no keys.
    EXPECT_EQ(calls[1].second, nlohmann::json({{"startLine", 4}, {"maxChars", 9}}));
    EXPECT_EQ(calls[2].first, "Filter");
    EXPECT_EQ(calls[2].second["filepath"], "/f.txt");
    EXPECT_EQ(calls[2].second.size(), 9u);
    EXPECT_EQ(calls[3].second, nlohmann::json({{"string", "s"}}));
    OVChatToolsImpl() = saved;
}

TEST(ChatTools, TheErrorSlotKeepsTheFirstTextUntilTaken)
{
    // The slot is shared by the process, so anything an earlier test left is thrown away first.
    OVMacroHost::TakeErrorOutsideScript();
    EXPECT_EQ(OVMacroHost::TakeErrorOutsideScript(), std::nullopt);
    OVMacroHost::RaiseErrorOutsideScript(u"first");
    // The second text is dropped, not queued: after "first" is taken the slot is empty.
    OVMacroHost::RaiseErrorOutsideScript(u"second");
    EXPECT_EQ(OVMacroHost::TakeErrorOutsideScript(), u"first");
    EXPECT_EQ(OVMacroHost::TakeErrorOutsideScript(), std::nullopt);
}

TEST(ChatTools, ChatRepliesForSpecialCalls)
{
    const nlohmann::json ids = {{"historyID", "h1"}, {"messageID", "m1"}, {"toolCallId", "c1"}};
    struct CRow {
        const char* name;
        nlohmann::json message;
        nlohmann::json result;
    };
    nlohmann::json powershell = ids, unknown = ids, stringArgs = ids;
    powershell["toolName"] = "Powershell";
    unknown["toolName"] = "Rename";
    stringArgs["toolName"] = "GetLines";
    // The arguments come as a text holding JSON that breaks off inside a string, so they cannot be
    // parsed.
    stringArgs["args"] = "{\"filepath\": \"/a";
    const CRow rows[] = {
        {"Powershell", powershell,
         {{"objType", "error"},
          {"message", "powershell error: PowerShell is not available in Orvane for Linux; do not retry the script"}}},
        {"an unknown tool", unknown, {{"errorString", "tool Rename does not exist"}}},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        // No document is passed: these two replies are decided by the tool's name alone.
        const nlohmann::json reply = OVZozaDEToolResponse(row.message, nullptr);
        EXPECT_EQ(reply["objType"], 5);
        EXPECT_EQ(reply["historyID"], "h1");
        EXPECT_EQ(reply["messageID"], "m1");
        EXPECT_EQ(reply["toolCallId"], "c1");
        EXPECT_EQ(reply["toolName"], row.message["toolName"]);
        EXPECT_EQ(reply["isError"], true);
        EXPECT_EQ(reply["result"], row.result);
    }
    const nlohmann::json invalid = OVZozaDEToolResponse(stringArgs, nullptr);
    EXPECT_EQ(invalid["isError"], true);
    EXPECT_EQ(invalid["result"].value("errorCode", ""), "invalidToolArgs") << invalid.dump();
    // The name is a number and the identifiers are absent. The reply uses empty texts for them
    // instead of throwing on the wrong type.
    const nlohmann::json cancelled = OVZozaDEToolCancelledResponse({{"toolName", 7}});
    EXPECT_EQ(cancelled["toolName"], "");
    EXPECT_EQ(cancelled["historyID"], "");
    EXPECT_EQ(cancelled["isError"], true);
    EXPECT_EQ(cancelled["result"].value("errorCode", ""), "cancelled") << cancelled.dump();
}

}  // namespace

namespace {

// Ends the body's run with an allocation failure.
struct CThrowingBody {
    api::McpResultCpp operator()(std::string_view, const nlohmann::json&, const std::shared_ptr<COVDocument>&,
                                 OVMacroHost&, bool) const
    {
        // Thrown directly, without using up memory, so the callers can still build their replies.
        throw std::bad_alloc();
    }
};

}  // namespace

// An allocation failure in a tool is a failure said in words, on the runner's road and the chat's.
TEST(ChatTools, RunningOutOfMemoryIsAFailureInWords)
{
    CMcpTestRig rig;
    rig.document = COVDocument::NewUntitled();
    const COVChatToolsImpl saved = OVChatToolsImpl();
    OVChatToolsImpl().body = CThrowingBody {};
    OVMacroHost host;
    const api::McpResultCpp mcp = OVMcpRunTool(McpCall(api::McpToolKind::GetText), rig.document, host);
    EXPECT_TRUE(mcp.is_error);
    EXPECT_EQ(mcp.error_code, "toolFailedUnexpectedly");
    EXPECT_EQ(mcp.error_context.detail.value, "there is not enough memory for this tool call");
    const nlohmann::json chat =
        OVZozaDEToolResponse({{"toolName", "GetText"}, {"args", nlohmann::json::object()}}, rig.document);
    EXPECT_EQ(chat["isError"], true);
    EXPECT_EQ(chat["result"].value("errorCode", ""), "toolFailedUnexpectedly") << chat.dump();
    // Searches the whole reply as text, so the words may stand under any key of the result.
    EXPECT_NE(chat.dump().find("there is not enough memory for this tool call"), std::string::npos) << chat.dump();
    OVChatToolsImpl() = saved;
}

// The runner's waits in a text tool keep the call's deadline and see its cancellation.
TEST(ChatTools, TheRunnerHandsTheToolItsDeadlineAndCancellation)
{
    CMcpTestRig rig;
    rig.document = COVDocument::NewUntitled();
    std::optional<double> deadline;
    bool cancelled = false;
    const COVChatToolsImpl saved = OVChatToolsImpl();
    OVChatToolsImpl().body = [&](std::string_view, const nlohmann::json&, const std::shared_ptr<COVDocument>&,
                                 OVMacroHost& host, bool) {
        deadline = host.BusyWaitDeadline();
        cancelled = host.Cancelled();
        return api::McpResultCpp {};
    };
    api::McpRequest request = McpCall(api::McpToolKind::GetLinesRange);
    request.timeout_deadline_unix_ms = 7250;
    OVMacroHost host;
    OVMcpRunTool(request, rig.document, host);
    // The request gives milliseconds and the host seconds: 7250 becomes 7.25.
    EXPECT_EQ(deadline, 7.25);
    EXPECT_FALSE(cancelled);
    // Cancellation is looked up by the request's identifier. The body still runs on the second
    // call, since it is what sets the variable to true.
    rig.record.cancelled.insert(request.id);
    OVMcpRunTool(request, rig.document, host);
    EXPECT_TRUE(cancelled);
    OVChatToolsImpl() = saved;
}

// maxChars never asks for more than one reply can carry.
TEST(ChatTools, TheCapIsWhatAReplyCanCarry)
{
    EXPECT_EQ(LinesRangeAsk({{"maxChars", INT64_MAX}}).cap, c_MaxRangeCap);
    // 1e300 fits no integer type, and converting it unchecked would be undefined, so the limit has
    // to apply before the conversion.
    EXPECT_EQ(LinesRangeAsk({{"maxChars", 1e300}}).cap, c_MaxRangeCap);
    EXPECT_EQ(LinesRangeAsk({{"maxChars", c_MaxRangeCap + 1}}).cap, c_MaxRangeCap);
    EXPECT_EQ(LinesRangeAsk({{"maxChars", 500}}).cap, 500u);
}

// Paging through one long line reads only what each page needs, never the whole line.
TEST(ChatTools, APageReadsOnlyThePartOfALineItNeeds)
{
    std::u16string line;
    // Each repeat adds 21 units, so the loop stops after 4762 repeats at 100002. The mix puts
    // composed characters near many of the cuts.
    while (line.size() < 100000)
        line += u"abc e\u0301 \U0001F1EB\U0001F1F7 \U0001F468\u200D\U0001F469\u200D\U0001F467 ";
    CLinesDoc doc {{line + u"\n", u"end"}};
    CLinesRangeAsk ask;
    ask.cap = 1000;
    std::u16string joined;
    int pages = 0;
    for (; pages < 1000; ++pages) {
        const api::McpResultCpp result = LinesRange(ask, 2, doc.Reader());
        ASSERT_FALSE(result.is_error);
        joined += *OVMcpDecodeUtf8(result.get_lines_range.text);
        if (!result.get_lines_range.has_more)
            break;
        ask.startLine = int64_t(result.get_lines_range.end_line);
        ask.startChar = result.get_lines_range.end_char.has_value ? int64_t(result.get_lines_range.end_char.value) : 0;
    }
    EXPECT_EQ(joined, doc.Text());
    // The last page leaves the loop before it is counted. The document has 100006 units, so pages
    // of at most 1000 need at least 101, which leaves pages at 100 or more.
    EXPECT_GE(pages, 100);
    // asked holds the largest single request, not the sum, so this limits each read to the cap
    // plus a fixed margin, however long the line is.
    EXPECT_LE(*doc.asked, int64_t(ask.cap) + 2 * c_ClusterMargin);
}
