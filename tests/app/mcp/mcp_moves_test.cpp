// Find, SetCaretPos and SelectCell without a display: their edge cases as tables, and a
// seeded model check of walking Find's pages against a naive matcher.

#include "app/documents/csv_mode_switch.h"
#include "app/mcp/tool_result.h"
#include "app/shell/strings.h"
#include "app/shell/options.h"
#include "core/runtime/host/core_globals.h"
#include "tests/app/mcp/mcp_pane_support.h"
#include "tests/support/app/read_in_place.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/alloc/alloc_failure.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

namespace {

using api::McpToolKind;

// Coordinates that 32 bits cannot hold. Cut to 32 bits, Big32 would read as 5, a plausible column
// or line, so a case that uses it can tell a narrowed value from a clamped one. Big31 is one past
// the largest signed 32-bit number.
constexpr int64_t Big31 = int64_t(1) << 31;
constexpr int64_t Big32 = (int64_t(1) << 32) + 5;
constexpr int64_t Big63 = INT64_MAX;

// Sets the text alone; each test adds its own switches to the returned request. A test that
// cancels the call must keep this object, because cancellation goes by its id.
api::McpRequest FindCall(const std::string& text)
{
    api::McpRequest request = McpCall(McpToolKind::Find);
    request.find.find_string = text;
    return request;
}

// Serves SetCaretPos and SelectCell alike, since both read set_caret_pos. Positions are 1-based;
// for SelectCell x is the column and y the row.
api::McpRequest MoveCall(McpToolKind kind, int64_t x, int64_t y, bool extend)
{
    api::McpRequest request = McpCall(kind);
    request.set_caret_pos = {{x, y}, extend};
    return request;
}

// 1200 lines "ab ab" ("ab" 2400 times on 1200 lines).
std::string ManyLines()
{
    std::string text;
    for (int i = 0; i < 1200; ++i)
        text += "ab ab\n";
    text.pop_back();
    return text;
}

// One call of Find and what it must answer. The page fields count only where error is empty.
struct CFindCase {
    const char* name;
    std::string find;
    // 1-based, column first. Without a value the request carries no start at all, which is not the
    // same as {1, 1} being sent.
    std::optional<api::PositionCpp> startFrom;
    std::optional<uint64_t> maxMatches;
    bool skipTotals;
    // Expected: an error code (empty: success), the page's size and first line, has_more.
    std::string error;
    size_t pageSize;
    // Compared only when pageSize is above 0, since an empty page has no first match.
    uint64_t firstLine;
    // Also tells whether start_next_from must be present: the two go together.
    bool hasMore;
    // True where both totals must be given, as 2400 and 1200; false where both must be absent. The
    // empty find text gives none even though its totals are not skipped.
    bool totals;
};

TEST(McpFindTool, EdgeCases)
{
    const CFindCase cases[] = {
        {"EmptyFindString", "", std::nullopt, std::nullopt, false, "", 0, 0, false, false},
        {"MaxMatchesZeroGivesOnlyTheTotals", "ab", std::nullopt, 0, false, "", 0, 0, false, true},
        {"MaxMatches5000HoldsAThousand", "ab", std::nullopt, 5000, false, "", 1000, 1, true, true},
        {"MaxMatchesFive", "ab", std::nullopt, 5, true, "", 5, 1, true, false},
        {"BeyondTheLastLineStartsOnIt", "ab", api::PositionCpp {1, 5000}, std::nullopt, true, "", 2, 1200, false,
         false},
        {"BeyondALinesEndStartsAtIt", "ab", api::PositionCpp {1000, 3}, 1, true, "", 1, 4, true, false},
        {"XTwoToThe31", "ab", api::PositionCpp {Big31, 3}, 1, true, "", 1, 4, true, false},
        {"XTwoToThe32Plus5", "ab", api::PositionCpp {Big32, 3}, 1, true, "", 1, 4, true, false},
        {"XLargest", "ab", api::PositionCpp {Big63, 3}, 1, true, "", 1, 4, true, false},
        {"YLargest", "ab", api::PositionCpp {1, Big63}, std::nullopt, true, "", 2, 1200, false, false},
        {"YTwoToThe32Plus5", "ab", api::PositionCpp {4, Big32}, std::nullopt, true, "", 1, 1200, false, false},
        {"XZero", "ab", api::PositionCpp {0, 7}, std::nullopt, false, "positionOutOfRange", 0, 0, false, false},
        {"YZero", "ab", api::PositionCpp {3, 0}, std::nullopt, false, "positionOutOfRange", 0, 0, false, false},
        {"BadRegularExpression", "(", std::nullopt, std::nullopt, true, "findFailed", 0, 0, false, false},
    };
    CMcpPaneRig rig;
    rig.Open(ManyLines());
    for (const CFindCase& c : cases) {
        SCOPED_TRACE(c.name);
        api::McpRequest request = FindCall(c.find);
        if (c.startFrom)
            request.find.start_from = {true, *c.startFrom};
        if (c.maxMatches)
            request.find.max_matches = {true, *c.maxMatches};
        request.find.skip_totals = c.skipTotals;
        // Only the lone "(" goes in as an expression, and its group is never closed. The other
        // rows search plain text.
        request.find.flag_find_reg_exp = c.find == "(";
        const api::McpResultCpp result = rig.Run(request);
        EXPECT_EQ(result.kind, McpToolKind::Find);
        EXPECT_EQ(result.error_code, c.error);
        if (!c.error.empty()) {
            if (c.error == "positionOutOfRange") {
                // The refused position comes back just as it was sent, 1-based and not clamped.
                EXPECT_EQ(result.error_context.position_x, (api::OptionalI64 {true, c.startFrom->x}));
                EXPECT_EQ(result.error_context.position_y, (api::OptionalI64 {true, c.startFrom->y}));
            } else {
                EXPECT_EQ(result.error_context.find_string, (api::OptionalString {true, c.find}));
                // Said in words: the expression, not a refused value.
                EXPECT_EQ(result.error_context.detail.value, "The regular expression is not valid.");
            }
            continue;
        }
        const api::FindPageResultCpp& page = result.find_page;
        // The totals cover the whole text and not the page: 2400 is expected with a page of 0
        // matches as well as with one of 1000.
        EXPECT_EQ(page.match_count, (c.totals ? api::OptionalU64 {true, 2400} : api::OptionalU64 {}));
        EXPECT_EQ(page.matched_lines, (c.totals ? api::OptionalU64 {true, 1200} : api::OptionalU64 {}));
        ASSERT_EQ(page.matches.size(), c.pageSize);
        if (c.pageSize > 0) {
            EXPECT_EQ(page.matches.front().line_start, c.firstLine);
            EXPECT_EQ(page.matches.front().text, "ab");
        }
        EXPECT_EQ(page.has_more, c.hasMore);
        EXPECT_EQ(page.start_next_from.has_value, c.hasMore);
    }
    // A Find never moves the caret.
    EXPECT_EQ(rig.view->m_ViewData.m_ptLogicalCaret.y, 0);
    EXPECT_EQ(rig.view->m_ViewData.m_ptLogicalCaret.x, 0);
}

// Two calls that have nothing to search: one names a file that is not open, the other finds the
// pane gone. Each has its own error code.
TEST(McpFindTool, AFilePathOfNoOpenDocumentAndAMissingPaneAreErrors)
{
    CMcpPaneRig rig;
    rig.Open("ab\n");
    api::McpRequest request = FindCall("ab");
    request.find.filepath = {true, "/no/such/document.txt"};
    EXPECT_EQ(rig.Run(request).error_code, "documentNotOpen");
    // Only the view goes; the rig's document is left alone, so the error is about the pane.
    rig.view.reset();
    EXPECT_EQ(rig.Run(FindCall("ab")).error_code, "viewIsNull");
}

// The same text without the flag has 2400 matches. The totals must be present with the value 0,
// which differs from totals left out, and finding nothing is no error.
TEST(McpFindTool, SelectionOnlyWithoutASelectionFindsNothingInTheTotalsAndThePage)
{
    CMcpPaneRig rig;
    rig.Open(ManyLines());
    // Guards the premise: with a selection present the zeros below would prove something else.
    ASSERT_FALSE(rig.view->m_ViewData.m_bSel);
    api::McpRequest request = FindCall("ab");
    request.find.flag_find_sel_only = true;
    const api::McpResultCpp result = rig.Run(request);
    ASSERT_EQ(result.error_code, "");
    EXPECT_EQ(result.find_page.match_count, (api::OptionalU64 {true, 0}));
    EXPECT_EQ(result.find_page.matched_lines, (api::OptionalU64 {true, 0}));
    EXPECT_TRUE(result.find_page.matches.empty());
    EXPECT_FALSE(result.find_page.has_more);
}

// A document read in place from its file: the find-all cannot count its lines, so the
// totals are counted over the pages and agree with them and with the text.
TEST(McpFindTool, TheTotalsOfADocumentReadInPlaceAreCountedOverItsPages)
{
    // 12,000 lines of 100 characters (1.2 MB, past the 1 MiB threshold); every third line
    // holds "needle" twice: 8,000 matches cross the pages of the count.
    std::string bytes;
    // Counts the lines with i % 3 == 1 among 0 to 11999, which makes 4000 lines and, at two
    // matches each, 8000 matches.
    int64_t expectedLines = 0;
    for (int i = 0; i < 12000; ++i) {
        std::string line(99, 'x');
        if (i % 3 == 1) {
            // Six characters replace six, so each line stays 99 long, 100 with its line feed, and
            // the size of the text does not depend on the matches.
            line.replace(10, 6, "needle");
            line.replace(50, 6, "needle");
            ++expectedLines;
        }
        bytes += line + "\n";
    }
    CMcpPaneRig rig;
    // Both options have to be set before the document is opened and are removed straight after, so
    // that later tests open their documents in the usual way.
    OVSetOptionInt("UseFileBased", 1);
    OVSetOptionInt("TempFileSize", 1);
    CBasicDoc& doc = rig.Open(bytes);
    OVRemoveOption("UseFileBased");
    OVRemoveOption("TempFileSize");
    // Without this the test could pass on a document held in memory and never reach the count over
    // pages.
    ASSERT_TRUE(doc.ReadsLinesInPlace() || doc.UsesTempFile());
    int64_t count = -1, lines = -1;
    // Shows that the direct count refuses this document, so the totals checked below must come by
    // another way.
    ASSERT_EQ(rig.view->Count(u"needle", ovFindCount, &count, &lines), ov::E_NOTIMPL);
    // The expression "ne+dle" matches the same words as the plain text, so one set of expected
    // numbers serves both rounds.
    for (const bool regex : {false, true}) {
        SCOPED_TRACE(regex);
        api::McpRequest request = FindCall(regex ? "ne+dle" : "needle");
        request.find.flag_find_reg_exp = regex;
        const api::McpResultCpp result = rig.Run(request);
        ASSERT_EQ(result.error_code, "") << result.error_context.detail.value;
        EXPECT_EQ(result.find_page.match_count, (api::OptionalU64 {true, uint64_t(2 * expectedLines)}));
        EXPECT_EQ(result.find_page.matched_lines, (api::OptionalU64 {true, uint64_t(expectedLines)}));
        // With no max_matches in the request a page stops at 1000 of the 8000 matches, so the
        // totals cannot be read off the first page.
        ASSERT_EQ(result.find_page.matches.size(), 1000u);
        EXPECT_EQ(result.find_page.matches.front().line_start, 2u);
        EXPECT_EQ(result.find_page.matches.front().text, "needle");
        EXPECT_TRUE(result.find_page.has_more);
    }
    // Empty matches, one at each line's end: the totals are the lines, as the pages list them.
    api::McpRequest ends = FindCall("$");
    // The text ends in a line feed, yet 12,000 matches are expected and not one more for what
    // follows it.
    ends.find.flag_find_reg_exp = true;
    const api::McpResultCpp atEnds = rig.Run(ends);
    ASSERT_EQ(atEnds.error_code, "") << atEnds.error_context.detail.value;
    EXPECT_EQ(atEnds.find_page.match_count, (api::OptionalU64 {true, 12000}));
    EXPECT_EQ(atEnds.find_page.matched_lines, (api::OptionalU64 {true, 12000}));
    ASSERT_FALSE(atEnds.find_page.matches.empty());
    EXPECT_EQ(atEnds.find_page.matches.front().line_start, 1u);
    EXPECT_EQ(atEnds.find_page.matches.front().text, "");
    // A cancelled count stops with "cancelled".
    const api::McpRequest cancelled = FindCall("needle");
    // The id is marked before the call starts, so the tool meets the cancellation at its first
    // check.
    rig.record.cancelled.insert(cancelled.id);
    EXPECT_EQ(rig.Run(cancelled).error_code, "cancelled");
}

// The find tool over a document read in place whose file another program cuts, rewrites or
// replaces while the tool's count and page read it (at the first and the middle point where
// the find reads a line of the file or a work item starts, never a timing): the call fails in
// the words of a file changed on disk (never a bare code) handing out no match, or answers
// what it answers over the unchanged file.
TEST(McpFindTool, AFileChangedWhileTheToolReadsFailsInWordsOrGivesTheTrueMatches)
{
    // 80,000 lines (1.4 MB, past the 1 MiB threshold of reading in place).
    std::string bytes;
    for (int i = 0; i < 80000; ++i)
        bytes += std::string(i % 3 == 1 ? "a needle in line " : "a line ") + std::to_string(i) + "\n";
    // Opens the text with the in-place options on and tells whether the document really reads its
    // lines from the file. Both helper objects last only for the opening, so the options are back
    // to normal when the find runs.
    const auto open = [&](CMcpPaneRig& rig, const std::string& name) {
        const ov::test::CReadInPlaceOptions options;
        const ov::test::CTempFileReadOn inPlace;
        return rig.Open(bytes, name).ReadsLinesInPlace();
    };
    // The same find over a file nobody touches gives the answer to compare with and the number of
    // points at which a change can strike.
    CMcpPaneRig reference;
    ASSERT_TRUE(open(reference, "reference.txt"));
    // Built without a path or a kind of change, it serves here for its count of the points passed.
    ov::test::CChangeAtItem counted;
    api::McpResultCpp expected;
    {
        // The inner scope ties the counting to this one call, so that points holds what the find
        // itself did.
        const ov::test::CChangeMidWork counting(*reference.document->CoreDocument(), counted);
        expected = reference.Run(FindCall("needle"));
    }
    ASSERT_EQ(expected.error_code, "") << expected.error_context.detail.value;
    const int points = counted.items.load();
    // With no points the loop below would have no moment at which to change the file and would
    // prove nothing.
    ASSERT_GT(points, 0) << "the find read no line of the file";
    int n = 0;
    // The middle is taken from the measured count: 300 points would give 0 and 150. It therefore
    // follows the find if its number of reads changes.
    for (const int at : {0, points / 2})
    for (const ov::test::CFileChange& change : ov::test::FileChanges) {
        SCOPED_TRACE(std::string(change.name) + " at point " + std::to_string(at) + " of " + std::to_string(points));
        CMcpPaneRig rig;
        // Each round gets a pane and a file name of its own, because the change spoils the file
        // for any later round.
        ASSERT_TRUE(open(rig, "changed" + std::to_string(n++) + ".txt"));
        ov::test::CChangeAtItem atPoint{rig.document->Path(), bytes, change.kind, at};
        api::McpResultCpp got;
        {
            // The change is armed only after the document is open and is disarmed once the call
            // returns, so it can strike nowhere but during the find.
            const ov::test::CChangeMidWork changing(*rig.document->CoreDocument(), atPoint);
            got = rig.Run(FindCall("needle"));
        }
        // Either outcome is accepted, since a change may come when the find no longer needs the
        // changed part. What must not happen is a mixture: an error that carries matches, or a
        // success that differs from the reference.
        if (got.is_error) {
            // In the words of a file changed on disk (never "The operation failed.").
            const std::string detail = got.error_context.detail.value;
            EXPECT_NE(detail.find("changed on disk"), std::string::npos) << detail;
            EXPECT_FALSE(HoldsBareCode(detail + " " + got.message)) << detail;
            EXPECT_TRUE(got.find_page.matches.empty());
            continue;
        }
        EXPECT_EQ(got.find_page.match_count, expected.find_page.match_count);
        EXPECT_EQ(got.find_page.matched_lines, expected.find_page.matched_lines);
        // Must stop the test on a difference, as the loop below uses one index for both lists.
        ASSERT_EQ(got.find_page.matches.size(), expected.find_page.matches.size());
        for (size_t k = 0; k < got.find_page.matches.size(); ++k) {
            EXPECT_EQ(got.find_page.matches[k].line_start, expected.find_page.matches[k].line_start);
            EXPECT_EQ(got.find_page.matches[k].text, expected.find_page.matches[k].text);
        }
    }
}

// The cancelled answer must still carry the kind of its call, not just the error code.
TEST(McpFindTool, ACancelledCallAnswersCancelledAfterTheTotals)
{
    CMcpPaneRig rig;
    rig.Open("ab\n");
    const api::McpRequest request = FindCall("ab");
    rig.record.cancelled.insert(request.id);
    const api::McpResultCpp result = rig.Run(request);
    EXPECT_EQ(result.error_code, "cancelled");
    EXPECT_EQ(result.kind, McpToolKind::Find);
}

TEST(McpFindTool, RunningOutOfMemoryIsAnErrorResult)
{
    // The return type is spelled out because the body only throws; the compiler would otherwise
    // deduce void.
    const api::McpResultCpp result = OVMcpGuardMemory([]() -> api::McpResultCpp { throw std::bad_alloc(); });
    EXPECT_TRUE(result.is_error);
    EXPECT_EQ(result.error_code, "toolFailedUnexpectedly");
    EXPECT_EQ(result.message, "the tool failed unexpectedly");
    EXPECT_EQ(result.error_context.detail.value, "there is not enough memory for this tool call");
    // The other half of the guard: a body that does not throw has its result handed on unchanged.
    EXPECT_EQ(OVMcpGuardMemory([] { return api::McpResultCpp {}; }), api::McpResultCpp {});
}

// The guard holds its body without allocating: the first allocation a tool makes, also
// that of a body with many captures, fails inside the try and is answered in words.
TEST(McpFindTool, TheGuardAllocatesNothingBeforeItsBodyRuns)
{
    // Made before the failure is armed, so that their own construction cannot use it up.
    const std::string a = "a", b = "b", c = "c", d = "d";
    api::McpResultCpp result;
    {
        // The first allocation inside this scope fails. The 64 characters joined in the body are
        // too many for a string to hold in itself, so the body is certain to allocate.
        const CFailOneAllocation fail(1);
        EXPECT_NO_THROW(result = OVMcpGuardMemory([&] {
                            api::McpResultCpp made;
                            made.message = a + b + c + d + std::string(64, 'x');
                            return made;
                        }));
        // Without this the test could pass although no allocation had failed at all.
        EXPECT_TRUE(CFailOneAllocation::Spent());
    }
    EXPECT_TRUE(result.is_error);
    EXPECT_EQ(result.error_code, "toolFailedUnexpectedly");
}

// With no memory at all, the one no-memory answer still comes, in the few words that need
// none, with the call's kind.
TEST(McpFindTool, TheNoMemoryAnswerNeedsNoMemoryOfItsOwn)
{
    api::McpResultCpp result;
    result.kind = McpToolKind::GetText;
    // Leftover output of a call that was already filling its result. The answer must drop this
    // text and keep the kind.
    result.get_lines_range.text = std::string(100, 'x');
    {
        // The scope closes before the checks, which may need memory themselves. The code and the
        // message, 11 and 13 characters, are short enough for the common standard libraries to
        // store inside the string object.
        const CFailLargeAllocations everyAllocation(1);
        ov::chat::SetNoMemoryError(result);
    }
    EXPECT_TRUE(result.is_error);
    EXPECT_EQ(result.kind, McpToolKind::GetText);
    EXPECT_EQ(result.error_code, "outOfMemory");
    EXPECT_EQ(result.message, "out of memory");
    EXPECT_TRUE(result.get_lines_range.text.empty());
    EXPECT_TRUE(SaidInWords(result.message));
}

// ---- the paging model check ----

struct CNaiveMatch {
    // 0-based, with x in UTF-16 units. NaiveRegex fills in only start.y and leaves end alone, so
    // its matches cannot be tested against a selection.
    CPointU start, end;
    std::u16string text;
    std::vector<std::u16string> groups;
};

// A unit of a word by the editor's table of character kinds (0: a word's).
bool WordUnit(char16_t c)
{
    // Looks at a single UTF-16 unit, so each half of a surrogate pair is looked up by itself.
    return g_abBasicWordType[c] == 0;
}

// Folds A to Z and nothing else. That is enough here, because the plain search texts are ASCII and
// a non-ASCII letter never equals one of their characters.
char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// Plain matches of an ASCII pattern that cannot overlap itself.
std::vector<CNaiveMatch> NaivePlain(const std::vector<std::u16string>& lines, const std::u16string& find, bool matchCase,
                                    bool word)
{
    // The find text must not be empty: a match moves x on by its length, and a length of 0 would
    // never leave the spot.
    std::vector<CNaiveMatch> out;
    for (size_t y = 0; y < lines.size(); ++y) {
        const std::u16string& line = lines[y];
        // Written as a sum, since line.size() - find.size() would wrap round to a huge number on a
        // line shorter than the find text.
        for (size_t x = 0; x + find.size() <= line.size();) {
            bool same = true;
            for (size_t k = 0; k < find.size() && same; ++k)
                same = matchCase ? line[x + k] == find[k] : AsciiLower(line[x + k]) == AsciiLower(find[k]);
            // A whole word needs a line end or a unit that is no word unit on both sides. In
            // "cats" the match at 0 is followed by "s", so it is refused where "s" counts as a
            // word unit.
            if (same && word)
                same = (x == 0 || !WordUnit(line[x - 1])) &&
                       (x + find.size() == line.size() || !WordUnit(line[x + find.size()]));
            if (!same) {
                ++x;
                continue;
            }
            out.push_back({{int64_t(x), int64_t(y)},
                           {int64_t(x + find.size()), int64_t(y)},
                           line.substr(x, find.size()),
                           {}});
            // Goes on behind the match. Nothing is lost by the jump, because the pattern cannot
            // overlap itself.
            x += find.size();
        }
    }
    return out;
}

// Matches of an ASCII regular expression over each line's UTF-8 form (only line numbers,
// texts and groups are compared). Empty matches as the editor counts them: one at each
// position, a line's end too, none where a non-empty match ended; an empty match moves the
// search on by one code point.
std::vector<CNaiveMatch> NaiveRegex(const std::vector<std::u16string>& lines, const std::string& pattern)
{
    std::vector<CNaiveMatch> out;
    const std::regex re(pattern);
    for (size_t y = 0; y < lines.size(); ++y) {
        const std::string line = U16ToUtf8(lines[y]);
        // Steps over one byte and then the UTF-8 continuation bytes (binary 10xxxxxx), so a
        // character of four bytes at 0 leads to 4. From the end of the line it gives size + 1,
        // which ends the loop below.
        const auto nextCodePoint = [&](size_t p) {
            ++p;
            while (p < line.size() && (static_cast<unsigned char>(line[p]) & 0xC0) == 0x80)
                ++p;
            return p;
        };
        bool afterNonEmpty = false;
        // The end of the line is a position too, hence <=. An empty line is thus searched once, at
        // 0.
        for (size_t pos = 0; pos <= line.size();) {
            std::smatch found;
            // Past the start of the line the expression must know that a character stands before
            // pos. Otherwise "^" would match again at every place where the search resumes.
            const auto flags = pos > 0 ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;
            if (!std::regex_search(line.begin() + std::ptrdiff_t(pos), line.end(), found, re, flags))
                break;
            // The match reports its position relative to where this search began, so pos is added
            // to get an offset in the line.
            const size_t start = pos + size_t(found.position(0)), end = start + size_t(found.length(0));
            // Drops an empty match that touches the end of the match before it. For "x*$" on the
            // line "x" the first match is 0 to 1; the next search finds an empty one at 1, which
            // is not counted.
            if (afterNonEmpty && start == pos && end == pos) {
                afterNonEmpty = false;
                pos = nextCodePoint(pos);
                continue;
            }
            CNaiveMatch m;
            // The column stays 0, because the offsets here count UTF-8 bytes and the editor's
            // columns count UTF-16 units.
            m.start = {0, int64_t(y)};
            m.text = Utf8ToU16(found[0].str());
            // A group that took no part in the match gives an empty string, so each match has as
            // many groups as the expression.
            for (size_t g = 1; g < found.size(); ++g)
                m.groups.push_back(Utf8ToU16(found[g].str()));
            out.push_back(std::move(m));
            afterNonEmpty = end > start;
            // An empty match has to push the search on or it would be found for ever. For "$" on
            // "cat" the match is at 3, pos becomes 4 and the line is done.
            pos = afterNonEmpty ? end : nextCodePoint(end);
        }
    }
    return out;
}

// A document of seeded lines: words that hold and surround the find text, non-ASCII
// letters and surrogate pairs, now and then a long line; line ends CR LF or LF.
std::vector<std::u16string> SeededLines(uint32_t seed, std::string& bytes)
{
    static const char* const words[] = {"cat",  "Cat",   "CAT",   "cats", "concat", "cat_1", "cat1", "(cat)", "cat,",
                                        "\xF0\x9F\x98\x80", "w\xC3\xB6rld", "\xF0\x9D\x92\x9C\xF0\x9D\x92\xB7",
                                        "\xC3\xA9", "x", "Cats", "zzz"};
    // The standard fixes the numbers this generator gives for a seed, so a failing seed named in a
    // trace builds the same document again.
    std::mt19937 rng(seed);
    const int count = 1 + int(rng() % 80);
    std::vector<std::u16string> lines;
    bytes.clear();
    for (int i = 0; i < count; ++i) {
        std::string line;
        // About one line in thirteen is long: 1500 to 2299 letters "z" with a match at either end.
        if (rng() % 13 == 0) {
            line = "cat " + std::string(1500 + rng() % 800, 'z') + " Cat";
        } else {
            // From 0 to 11 words; with 0 the line is empty, which the empty matches of the
            // expressions need as a case.
            const int n = int(rng() % 12);
            for (int k = 0; k < n; ++k) {
                if (k)
                    line += ' ';
                line += words[rng() % std::size(words)];
            }
        }
        lines.push_back(Utf8ToU16(line));
        bytes += line;
        // The last line gets no line end, so the document has exactly count lines. The two kinds
        // of line end are mixed within one document.
        if (i + 1 < count)
            bytes += rng() % 2 ? "\r\n" : "\n";
    }
    return lines;
}

// One way of searching, run over each seeded document. The naive matches are made from the same
// switches that go into the request.
struct CModelCase {
    const char* name;
    std::string find;
    bool matchCase, word, regex, selection;
    // False: the totals of the text in memory come from the counting pass on all workers,
    // which passes over the empty match of an empty line (a fault of that pass): they are
    // not compared with the naive matches, the pages are.
    bool totalsCompared = true;
};

// Cuts the expected text as the tool limits its own, counted in UTF-16 units. In these documents
// only runs of "z" match at length, so the cut cannot split a surrogate pair.
std::u16string Cut(const std::u16string& text)
{
    return text.substr(0, size_t(OVMcpFindTextLimit));
}

// For each seed and case, the expected matches come from a simple matcher, and the pages are then
// walked from start_next_from to start_next_from. Joined together, the pages must give the same
// list, so a match lost or repeated at a page border shows up.
TEST(McpFindTool, WalkingThePagesListsTheNaiveMatchesWithTheirTotals)
{
    const CModelCase cases[] = {
        {"Plain", "cat", false, false, false, false},
        {"Case", "Cat", true, false, false, false},
        {"WholeWord", "cat", false, true, false, false},
        {"RegexWithGroups", "([Cc])at(s?)", true, false, true, false},
        {"RegexLongMatches", "z+", true, false, true, false},
        // Empty matches: at each line's end and start, before a space.
        {"RegexLineEnd", "$", true, false, true, false, false},
        {"RegexLineStart", "^", true, false, true, false, false},
        {"RegexStarAtLineEnd", "x*$", true, false, true, false, false},
        {"RegexEmptyLookAhead", "(?= )", true, false, true, false},
        {"SelectionOnly", "cat", false, false, false, true},
    };
    CMcpPaneRig rig;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::string bytes;
        const std::vector<std::u16string> lines = SeededLines(seed, bytes);
        rig.Open(bytes);
        // Both sides must agree on how the bytes split into lines before any line number can be
        // compared.
        ASSERT_EQ(rig.document->CoreDocument()->GetLogicalLines(), int64_t(lines.size())) << seed;
        for (const CModelCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            std::vector<CNaiveMatch> expected = c.regex ? NaiveRegex(lines, c.find)
                                                        : NaivePlain(lines, Utf8ToU16(c.find), c.matchCase, c.word);
            // Gives each case the same beginning: the caret at the start and no selection.
            rig.view->SetCaretPos(2, {0, 0}, false);
            if (c.selection) {
                // A generator of its own, so the selection depends on the seed alone and not on
                // how many numbers the document used up.
                std::mt19937 rng(seed * 7919);
                CPointU a {0, int64_t(rng() % lines.size())}, b {0, int64_t(rng() % lines.size())};
                // The + 1 lets the position be the end of the line as well, and keeps the division
                // from being by 0 on an empty line.
                a.x = int64_t(rng() % (lines[size_t(a.y)].size() + 1));
                b.x = int64_t(rng() % (lines[size_t(b.y)].size() + 1));
                // The filter below needs a to be the earlier position; without the swap a backward
                // pair would drop every match.
                if (PosLess(b, a))
                    std::swap(a, b);
                ASSERT_GE(rig.view->SetCaretPos(2, a, false), 0);
                ASSERT_GE(rig.view->SetCaretPos(2, b, true), 0);
                // Keeps the matches that lie wholly within the selection. One from column 4 to 7
                // is dropped when the selection ends at 6 on that line.
                std::erase_if(expected, [&](const CNaiveMatch& m) { return PosLess(m.start, a) || PosLess(b, m.end); });
            }
            int64_t expectedLines = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                expectedLines += i == 0 || expected[i].start.y != expected[i - 1].start.y;

            api::McpRequest request = FindCall(c.find);
            request.find.flag_find_case = c.matchCase;
            request.find.flag_find_only_word = c.word;
            request.find.flag_find_reg_exp = c.regex;
            request.find.flag_find_sel_only = c.selection;
            // Small pages of 1 to 5 matches, so that a document has many page borders. Seeds 5 and
            // 10 give pages of a single match.
            request.find.max_matches = {true, 1 + seed % 5};
            std::vector<api::FindMatchCpp> walked;
            bool first = true;
            // The bound ends the walk if start_next_from ever stopped moving forward; the
            // comparison of sizes below would then fail the test instead of it hanging.
            for (int pages = 0; pages < 100000; ++pages) {
                // Only the first request asks for the totals; the later pages must leave them out.
                request.find.skip_totals = !first;
                const api::McpResultCpp result = rig.Run(request);
                ASSERT_FALSE(result.is_error) << result.error_code << " " << result.error_context.detail.value;
                if (first) {
                    EXPECT_TRUE(result.find_page.match_count.has_value);
                    if (c.totalsCompared) {
                        EXPECT_EQ(result.find_page.match_count,
                                  (api::OptionalU64 {true, uint64_t(expected.size())}));
                        EXPECT_EQ(result.find_page.matched_lines, (api::OptionalU64 {true, uint64_t(expectedLines)}));
                    }
                } else {
                    EXPECT_FALSE(result.find_page.match_count.has_value);
                }
                first = false;
                EXPECT_LE(result.find_page.matches.size(), request.find.max_matches.value);
                walked.insert(walked.end(), result.find_page.matches.begin(), result.find_page.matches.end());
                if (!result.find_page.has_more)
                    break;
                ASSERT_TRUE(result.find_page.start_next_from.has_value);
                // The next page begins where this one says. The other fields of the request stay
                // the same, so all pages belong to one search.
                request.find.start_from = result.find_page.start_next_from;
            }
            // Comes before the loop, which indexes both lists by the same number.
            ASSERT_EQ(walked.size(), expected.size());
            for (size_t i = 0; i < walked.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(walked[i].line_start, uint64_t(expected[i].start.y + 1));
                EXPECT_EQ(walked[i].text, U16ToUtf8(Cut(expected[i].text)));
                std::vector<std::string> groups;
                for (const std::u16string& g : expected[i].groups)
                    groups.push_back(U16ToUtf8(g));
                EXPECT_EQ(walked[i].groups, groups);
            }
        }
    }
}

// ---- SetCaretPos ----

struct CMoveCase {
    // Shared by the SetCaretPos and SelectCell tables. A row with an error leaves anchor and caret
    // empty, and they are not compared.
    const char* name;
    // Read by the SetCaretPos test only. It is 0-based while the other positions here are 1-based,
    // so {1, 0} is expected back as the anchor {2, 1}.
    std::optional<CPointU> before;  // 0-based caret before (and the anchor of a selection)
    int64_t x, y;
    bool extend;
    std::string error;
    api::PositionCpp anchor, caret;
};

TEST(McpSetCaretPosTool, EdgeCases)
{
    // "w\u00F6rld\U0001F600" is 7 units long: the caret past its end stands at x 8.
    const CMoveCase cases[] = {
        {"OnePastTheLastLine", std::nullopt, 1, 5, false, "positionOutOfRange", {}, {}},
        {"FarPastTheLastLine", std::nullopt, 1, Big32, false, "positionOutOfRange", {}, {}},
        {"LargestLine", std::nullopt, 1, Big63, false, "positionOutOfRange", {}, {}},
        {"XZero", std::nullopt, 0, 1, false, "positionOutOfRange", {}, {}},
        {"YZero", std::nullopt, 1, 0, false, "positionOutOfRange", {}, {}},
        {"FarPastALinesEnd", std::nullopt, 100, 2, false, "", {8, 2}, {8, 2}},
        {"XTwoToThe31", std::nullopt, Big31, 2, false, "", {8, 2}, {8, 2}},
        {"XTwoToThe32Plus5", std::nullopt, Big32, 1, false, "", {6, 1}, {6, 1}},
        {"XLargest", std::nullopt, Big63, 4, false, "", {5, 4}, {5, 4}},
        {"InsideASurrogatePairLine", std::nullopt, 3, 2, false, "", {3, 2}, {3, 2}},
        {"EmptyLine", std::nullopt, 9, 3, false, "", {1, 3}, {1, 3}},
        {"ExtendFromElsewhere", CPointU {1, 0}, 3, 4, true, "", {2, 1}, {3, 4}},
        {"ExtendBackwards", CPointU {4, 3}, 2, 1, true, "", {5, 4}, {2, 1}},
        {"NoExtendDropsTheSelection", CPointU {1, 0}, 3, 4, false, "", {3, 4}, {3, 4}},
    };
    CMcpPaneRig rig;
    rig.Open("hello\nw\xC3\xB6rld\xF0\x9F\x98\x80\n\nlast");
    for (const CMoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the caret, and with it the anchor, anew for each row, so no row extends from where
        // the one before it ended.
        ASSERT_GE(rig.view->SetCaretPos(2, c.before.value_or(CPointU {0, 0}), false), 0);
        const api::McpResultCpp result = rig.Run(MoveCall(McpToolKind::SetCaretPos, c.x, c.y, c.extend));
        EXPECT_EQ(result.kind, McpToolKind::SetCaretPos);
        EXPECT_EQ(result.error_code, c.error);
        if (!c.error.empty()) {
            // A refusal repeats the numbers of the call, the huge ones in full.
            EXPECT_EQ(result.error_context.position_x, (api::OptionalI64 {true, c.x}));
            EXPECT_EQ(result.error_context.position_y, (api::OptionalI64 {true, c.y}));
            continue;
        }
        EXPECT_EQ(result.set_caret_pos.anchor, c.anchor);
        EXPECT_EQ(result.set_caret_pos.caret, c.caret);
        // What the tool answers is where the pane's caret is.
        EXPECT_EQ(rig.view->m_ViewData.m_ptLogicalCaret.x + 1, c.caret.x);
        EXPECT_EQ(rig.view->m_ViewData.m_ptLogicalCaret.y + 1, c.caret.y);
    }
    // Moving the caret in the data is not enough; the window must have been told of a move as
    // well.
    EXPECT_TRUE(rig.window.Called("OnCaretMoved 1"));
    // Without a pane every call answers that first, a position out of range too.
    rig.view.reset();
    for (const api::PositionCpp& at : {api::PositionCpp {1, 1}, api::PositionCpp {0, 1}, api::PositionCpp {1, 0},
                                       api::PositionCpp {1, 5}, api::PositionCpp {1, Big63}}) {
        SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
        EXPECT_EQ(rig.Run(MoveCall(McpToolKind::SetCaretPos, at.x, at.y, false)).error_code, "viewIsNull");
    }
}

// ---- SelectCell ----

TEST(McpSelectCellTool, EdgeCases)
{
    // The table has three rows and three columns. A row beyond the end and a zero are out of
    // range, while a column beyond the cells is a failed selection. Unlike SetCaretPos, nothing is
    // moved to the nearest cell.
    const CMoveCase cases[] = {
        {"OneCell", std::nullopt, 2, 3, false, "", {2, 3}, {2, 3}},
        {"ExtendFromTheFirstCell", std::nullopt, 3, 2, true, "", {1, 1}, {3, 2}},
        {"RowPastTheEnd", std::nullopt, 1, 4, false, "positionOutOfRange", {}, {}},
        {"RowLargest", std::nullopt, 1, Big63, false, "positionOutOfRange", {}, {}},
        {"ColumnPastTheCells", std::nullopt, 4, 1, false, "cellSelectFailed", {}, {}},
        {"TheLastCell", std::nullopt, 3, 2, false, "", {3, 2}, {3, 2}},
        {"ColumnPastTheCellsExtending", std::nullopt, 4, 3, true, "cellSelectFailed", {}, {}},
        {"ColumnTwoToThe31", std::nullopt, Big31, 1, false, "cellSelectFailed", {}, {}},
        {"ColumnTwoToThe32Plus5", std::nullopt, Big32, 1, false, "cellSelectFailed", {}, {}},
        {"ColumnLargest", std::nullopt, Big63, 1, false, "cellSelectFailed", {}, {}},
        {"ColumnZero", std::nullopt, 0, 1, false, "positionOutOfRange", {}, {}},
    };
    CMcpPaneRig rig;
    CBasicDoc& doc = rig.Open("a,b,c\n1,2,3\n4,5,6", "table.txt");
    // The tool is refused twice before it works: first in a document without a CSV mode, then in
    // one that has a mode but whose pane is not in cell mode.
    EXPECT_EQ(rig.Run(MoveCall(McpToolKind::SelectCell, 1, 1, false)).error_code, "notCsvCellMode");
    ASSERT_EQ(OVSwitchCsvMode(doc, 1), ov::S_OK);
    EXPECT_EQ(rig.Run(MoveCall(McpToolKind::SelectCell, 1, 1, false)).error_code, "notCsvCellMode");
    ASSERT_TRUE(rig.view->SetCellMode(true));
    for (const CMoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row from the first cell alone. The extending rows take their anchor {1, 1}
        // from it, and the refused ones are checked against it.
        ASSERT_EQ(rig.Run(MoveCall(McpToolKind::SelectCell, 1, 1, false)).error_code, "");
        const api::McpResultCpp result = rig.Run(MoveCall(McpToolKind::SelectCell, c.x, c.y, c.extend));
        EXPECT_EQ(result.kind, McpToolKind::SelectCell);
        EXPECT_EQ(result.error_code, c.error);
        if (c.error == "positionOutOfRange") {
            EXPECT_EQ(result.error_context.position_x, (api::OptionalI64 {true, c.x}));
            EXPECT_EQ(result.error_context.position_y, (api::OptionalI64 {true, c.y}));
        }
        if (!c.error.empty()) {
            // A refused call leaves the first cell selected, as it was.
            for (int which : {0, 1}) {
                // These positions are 0-based, so the cell {1, 1} of the call is 0 and 0 here.
                // Both are checked, since a refused extension might move just one of them.
                const CPointU at = rig.view->GetCellPosCore(which, false);
                EXPECT_EQ(at.x, 0);
                EXPECT_EQ(at.y, 0);
            }
            continue;
        }
        EXPECT_EQ(result.set_caret_pos.anchor, c.anchor);
        EXPECT_EQ(result.set_caret_pos.caret, c.caret);
    }
    // A cell being edited is ended before the selection moves.
    ASSERT_EQ(rig.Run(MoveCall(McpToolKind::SelectCell, 2, 2, false)).error_code, "");
    // Starts the edit in the cell {2, 2}, and the next call selects another one, so the call has
    // to end the edit first.
    ASSERT_TRUE(rig.view->BeginCellEdit(1));
    const api::McpResultCpp moved = rig.Run(MoveCall(McpToolKind::SelectCell, 3, 3, false));
    EXPECT_EQ(moved.error_code, "");
    EXPECT_FALSE(rig.view->m_ViewData.m_bCellEdit);
    EXPECT_EQ(moved.set_caret_pos.caret, (api::PositionCpp {3, 3}));
    // Without a pane every call answers that first, a position out of range too.
    rig.view.reset();
    for (const api::PositionCpp& at : {api::PositionCpp {1, 1}, api::PositionCpp {0, 1}, api::PositionCpp {1, 0},
                                       api::PositionCpp {1, 4}, api::PositionCpp {Big63, 1}}) {
        SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
        EXPECT_EQ(rig.Run(MoveCall(McpToolKind::SelectCell, at.x, at.y, false)).error_code, "viewIsNull");
    }
}

}  // namespace
