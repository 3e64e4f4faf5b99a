// The regular-expression scan loops over lines in memory: the 16 loops against a naive
// reference (tests/document/find/regex_model.h) on seeded documents and grammar patterns,
// the edge cases of the window rules as one table, the lower-cased copy that cannot be
// had, and matching-line counts beside rg.

#include "core/document/find/find_args.h"
#include "core/document/find/scan_frame.h"
#include "core/search/find_buffers.h"
#include "core/search/regex_literal.h"
#include "tests/document/find/regex_model.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/removed_path.h"
#include "tests/support/text/hostile_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ov::test::UnitEscaped;
using find_model::CLine;
using find_model::CResult;
using regex_model::CRegexQuery;

// Find casts the returned status to uint32_t, so these failure codes are unsigned and compare with
// it directly. Status 0 means found and 1 means nothing found; a code with the top bit set is a
// failure.
constexpr uint32_t NotImpl = 0x80004001u, NoMem = 0x8007000Eu;
constexpr uint64_t Ruby = ovExFindRegexOnigmo;
// Written as shifts of uint64_t(1), because shifting a plain int by 54 or more is undefined. The
// tests give these bits to Find alone, while Compile gets only the Ruby, case and whole-word
// flags.
constexpr uint64_t NoOverlap = uint64_t(1) << 54, Lookaround = uint64_t(1) << 55, Bol = uint64_t(1) << 57,
                   Eol = uint64_t(1) << 58, Lower = uint64_t(1) << 61;

// unique_ptr calls the deleter only for a non-null pointer, so a pattern that does not compile
// yields an empty CRegexPtr that ASSERT_TRUE(regex) can catch.
struct CRegexDeleter {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};
using CRegexPtr = std::unique_ptr<CRegex, CRegexDeleter>;

/// One find through the dispatcher; found positions start at (-7, -7) outside selections.
struct CCall {
    // The outputs start at values that no successful find gives, so a check can tell "left alone"
    // from "written": 1 is the not-found status, and a match has a length of at least 0.
    uint32_t status = 1;
    CPointU s{-7, -7}, e{-7, -7};
    const char16_t* match = nullptr;
    int matchLen = -1;
    std::u16string replaced;
};

// A call is backward over the document unless flags say otherwise: ovFindNext turns it forward and
// ovFindReplaceSelOnly limits it to selStart to selEnd. The expression searched is the compiled
// one in regex; several tests pass an empty pattern string beside it and still match. With a null
// regex, the pattern string itself is searched.
CCall Find(CDocCore& doc, const std::u16string& pattern, CRegex* regex, CPointU start, uint64_t flags, bool skip,
          int span, CPointU selStart = {-7, -7}, CPointU selEnd = {-7, -7}, bool box = false,
          const char16_t* replace = nullptr)
{
    CCall c;
    // s and e go both ways in a selection find: they carry the selection in and the match out. A
    // find that ends without a match must therefore leave the selection standing in them.
    if (flags & ovFindReplaceSelOnly) {
        c.s = selStart;
        c.e = selEnd;
    }
    c.status = uint32_t(doc.FindStringLogical(pattern.c_str(), start, c.s, c.e, skip, flags, c.replaced, replace,
                                              nullptr, regex, span, false, box, &c.match, &c.matchLen, 0, nullptr));
    return c;
}

// Case and whole-word flags matter both here and in the find, so a test that wants them passes
// them to both. The result owns the expression and must outlive each Find that gets its raw
// pointer.
CRegexPtr Compile(const std::u16string& pattern, uint64_t flags)
{
    return CRegexPtr(NewRegexHost(flags, pattern.c_str(), nullptr, false));
}

void Text(CDocCore& doc, const std::vector<CLine>& lines, bool filter = false)
{
    find_model::Fill(doc, lines, filter);
}

// ---- edge cases -----------------------------------------------------------------------------

struct CEdge {
    const char* name;
    std::vector<CLine> lines;
    const char16_t* pattern;
    uint64_t flags;  // find flags; Case is added
    CPointU start;
    bool skip;
    // The number of further lines that a window may join to its first one: "a\nb" over two lines
    // needs 1, while an expression that stays inside a line does with 0.
    int span;
    int anchorX, anchorY;  // anchor set when anchorY >= 0
    CPointU selStart, selEnd;
    uint32_t status;
    CPointU s, e;
};

// There is no flag for backward: a row whose flags lack Next searches backward, so 0 means
// backward over the whole document.
constexpr uint64_t Next = ovFindNext, Sel = ovFindReplaceSelOnly, Multi = ovExFindSeparateCRLF;
constexpr uint8_t CrLf = LineEndCrLf, Cr = LineEndCr, Lf = LineEndLf, None = LineEndNone;

// Positions are {x, y}, the unit in the line first. Backward over "aaaa" from x 4, "aa" matches at
// 0, 1 and 2, and the highest one ending by 4 is 2 to 4. An anchor at x 2 moves the answer to 1 to
// 3, the highest match beginning below it. With NoOverlap on "aaaaa" the matches are chained from
// the left as 0 to 2 and 2 to 4, so the answer is 2 to 4 and not 3 to 5.
std::vector<CEdge> EdgeCases()
{
    const CPointU no{-7, -7};
    // Without a multi-line flag each line end inside a window is one U+000A, so "a\nb" matches
    // across CRLF and "a\r\nb" does not; with Multi it is the other way round. A position between
    // CR and LF is the line's length plus one: on "xa" with CRLF, "a\r" runs from x 1 to x 3.
    return {
        {"prev_doc_ends_before_start", {{u"aaaa", None}}, u"aa", 0, {4, 0}, false, 0, 0, -1, no, no, 0, {2, 0}, {4, 0}},
        {"prev_doc_anchor_overlap", {{u"aaaa", None}}, u"aa", 0, {4, 0}, false, 0, 2, 0, no, no, 0, {1, 0}, {3, 0}},
        {"prev_doc_anchor_no_overlap", {{u"aaaa", None}}, u"aa", NoOverlap, {2, 0}, false, 0, 2, 0, no, no, 0,
         {0, 0}, {2, 0}},
        {"prev_doc_no_overlap_chain", {{u"aaaaa", None}}, u"aa", NoOverlap, {5, 0}, false, 0, 0, -1, no, no, 0,
         {2, 0}, {4, 0}},
        {"prev_doc_match_past_start", {{u"x", Lf}, {u"abc", None}}, u"abc|x", 0, {2, 1}, false, 0, 0, -1, no, no, 0,
         {0, 0}, {1, 0}},
        {"prev_doc_empty_at_start", {{u"ab", None}}, u"x*", 0, {2, 0}, false, 0, 0, -1, no, no, 0, {2, 0}, {2, 0}},
        {"prev_doc_empty_skip", {{u"ab", None}}, u"x*", 0, {2, 0}, true, 0, 0, -1, no, no, 0, {1, 0}, {1, 0}},
        {"prev_doc_empty_anchor_skip", {{u"ab", None}}, u"x*", 0, {2, 0}, true, 0, 2, 0, no, no, 0, {1, 0}, {1, 0}},
        {"prev_doc_anchor_at_window_start", {{u"ab", Lf}, {u"ab", None}}, u"ab", 0, {2, 1}, false, 0, 0, 1, no, no, 0,
         {0, 0}, {2, 0}},
        {"prev_doc_skip_at_window_start", {{u"ab", Lf}, {u"ab", None}}, u"ab", 0, {0, 1}, true, 0, 0, -1, no, no, 0,
         {0, 0}, {2, 0}},
        {"prev_sel_runs_past_start", {{u"x", Lf}, {u"abc", None}}, u"abc|x", Sel, {2, 1}, false, 0, 0, -1, {0, 0},
         {3, 1}, 0, {0, 1}, {3, 1}},
        {"prev_sel_lookaround", {{u"x", Lf}, {u"abc", None}}, u"abc|x", Sel | Lookaround, {2, 1}, false, 0, 0, -1,
         {0, 0}, {3, 1}, 0, {0, 0}, {1, 0}},
        {"prev_sel_eol_cut", {{u"x", Lf}, {u"abc", None}}, u"abc|x", Sel | Eol, {2, 1}, false, 0, 0, -1, {0, 0},
         {3, 1}, 0, {0, 0}, {1, 0}},
        {"prev_lines_start_beyond_line", {{u"ab", Lf}, {u"cab", None}}, u"ab", 0, {9, 1}, false, 0, 0, -1, no, no, 0,
         {1, 1}, {3, 1}},
        {"prev_multiline_inside_crlf", {{u"a", CrLf}, {u"b", None}}, u"a\\r", Multi, {2, 0}, false, 0, 0, -1, no, no,
         0, {0, 0}, {2, 0}},
        {"next_caret_skip_goes_to_next_line", {{u"ab", Lf}, {u"cd", None}}, u"^", Next, {0, 0}, true, 0, 0, -1, no,
         no, 0, {0, 1}, {0, 1}},
        {"next_empty_match_at_start", {{u"ab", None}}, u"x*", Next, {0, 0}, false, 0, 0, -1, no, no, 0, {0, 0},
         {0, 0}},
        {"next_skip_surrogate_pair", {{u"\U0001F600a", None}}, u".", Next, {0, 0}, true, 0, 0, -1, no, no, 0, {2, 0},
         {3, 0}},
        {"next_skip_combining_mark", {{u"e\u0301x", None}}, u".", Next, {0, 0}, true, 0, 0, -1, no, no, 0, {2, 0},
         {3, 0}},
        {"next_skip_at_line_end", {{u"ab", Lf}, {u"ab", None}}, u"b|$", Next, {2, 0}, true, 0, 0, -1, no, no, 0,
         {1, 1}, {2, 1}},
        {"next_empty_last_line_never", {{u"a", Lf}, {u"", None}}, u"^$", Next | ovFindAround, {0, 0}, false, 0, 0,
         -1, no, no, 1, {}, {}},
        {"next_lines_span_crlf", {{u"xa", CrLf}, {u"b", None}}, u"a\\nb", Next, {0, 0}, false, 1, 0, -1, no, no, 0,
         {1, 0}, {1, 1}},
        {"next_lines_span_cr", {{u"xa", Cr}, {u"b", None}}, u"a\\nb", Next, {0, 0}, false, 1, 0, -1, no, no, 0,
         {1, 0}, {1, 1}},
        {"next_lines_no_cr", {{u"xa", CrLf}, {u"b", None}}, u"a\\r\\nb", Next, {0, 0}, false, 1, 0, -1, no, no, 1, {},
         {}},
        {"next_multi_crlf", {{u"xa", CrLf}, {u"b", None}}, u"a\\r\\nb", Next | Multi, {0, 0}, false, 1, 0, -1, no, no,
         0, {1, 0}, {1, 1}},
        {"next_multi_lf_not_crlf", {{u"xa", CrLf}, {u"b", None}}, u"a\\nb", Next | Multi, {0, 0}, false, 1, 0, -1, no,
         no, 1, {}, {}},
        {"next_multi_ends_inside_crlf", {{u"xa", CrLf}, {u"b", None}}, u"a\\r", Next | Multi, {0, 0}, false, 1, 0, -1,
         no, no, 0, {1, 0}, {3, 0}},
        {"next_multi_start_inside_crlf", {{u"a", CrLf}, {u"b", LineEndNone}}, u"\\nb", Next | Multi, {2, 0}, false, 0,
         0, -1, no, no, 0, {2, 0}, {1, 1}},
        {"next_match_ends_at_line_end", {{u"xa", Lf}, {u"b", None}}, u"a\\n", Next, {0, 0}, false, 1, 0, -1, no, no, 0,
         {1, 0}, {0, 1}},
        {"next_sel_lookbehind", {{u"abcde", None}}, u"(?<=a)b", Next | Sel, {0, 0}, false, 0, 0, -1, {1, 0}, {4, 0}, 0,
         {1, 0}, {2, 0}},
        {"next_sel_lookbehind_bol", {{u"abcde", None}}, u"(?<=a)b", Next | Sel | Bol, {0, 0}, false, 0, 0, -1, {1, 0},
         {4, 0}, 1, {}, {}},
        {"next_sel_caret", {{u"abcde", None}}, u"^b", Next | Sel, {0, 0}, false, 0, 0, -1, {1, 0}, {4, 0}, 1, {}, {}},
        {"next_sel_caret_bol", {{u"abcde", None}}, u"^b", Next | Sel | Bol, {0, 0}, false, 0, 0, -1, {1, 0}, {4, 0}, 0,
         {1, 0}, {2, 0}},
        {"next_sel_dollar", {{u"abcde", None}}, u"d$", Next | Sel, {0, 0}, false, 0, 0, -1, {1, 0}, {4, 0}, 1, {}, {}},
        {"next_sel_dollar_eol", {{u"abcde", None}}, u"d$", Next | Sel | Eol, {0, 0}, false, 0, 0, -1, {1, 0}, {4, 0},
         0, {3, 0}, {4, 0}},
        {"next_sel_past_end", {{u"abcde", None}}, u"cde|b", Next | Sel, {2, 0}, false, 0, 0, -1, {1, 0}, {4, 0}, 1,
         {}, {}},
        {"next_sel_past_end_lookaround", {{u"abcde", None}}, u"cde", Next | Sel | Lookaround, {0, 0}, false, 0, 0, -1,
         {1, 0}, {4, 0}, 1, {}, {}},
        {"next_sel_first_match_only", {{u"abcab", Lf}, {u"ab", None}}, u"cab|b", Next | Sel, {0, 0}, false, 0, 0, -1,
         {0, 0}, {4, 0}, 0, {1, 0}, {2, 0}},
    };
}

// The parameter is an index into EdgeCases() and not the row itself, so a row added anywhere in
// the table is run without further changes.
class ScanRegexEdgeTest : public testing::TestWithParam<size_t> {};

TEST_P(ScanRegexEdgeTest, Case)
{
    // EdgeCases() builds a new vector on each call. It has to be held in a local here, since a
    // reference to an element of the temporary would dangle after the statement.
    const std::vector<CEdge> cases = EdgeCases();
    const CEdge& c = cases[GetParam()];
    find_model::CFindDoc doc;
    Text(doc, c.lines);
    const uint64_t flags = c.flags | ovFindReplaceCase;
    // The row's own flags stay out of the compile: selection, direction and window rules belong to
    // the find, and one expression compiled the same way serves all rows.
    CRegexPtr regex = Compile(c.pattern, Ruby | ovFindReplaceCase);
    ASSERT_TRUE(regex);
    // The anchor is state of the document and not an argument of the find, so it must be set
    // before the call. Zero is a valid line for it, hence -1 in anchorY for "no anchor".
    if (c.anchorY >= 0) {
        doc.m_bFindAnchorSet = true;
        doc.m_nFindAnchorX = c.anchorX;
        doc.m_nFindAnchorY = c.anchorY;
    }
    const CCall got = Find(doc, c.pattern, regex.get(), c.start, flags, c.skip, c.span, c.selStart, c.selEnd);
    // An assertion rather than an expectation, because positions mean nothing once the status
    // differs.
    ASSERT_EQ(got.status, c.status);
    if (c.status == 0) {
        EXPECT_EQ(got.s.x, c.s.x);
        EXPECT_EQ(got.s.y, c.s.y);
        EXPECT_EQ(got.e.x, c.e.x);
        EXPECT_EQ(got.e.y, c.e.y);
    }
}

// Row names become gtest test names, so each must be unique and hold only letters, digits and
// underscores. The returned name points to a string literal, which outlives the temporary table it
// was read from.
INSTANTIATE_TEST_SUITE_P(Table, ScanRegexEdgeTest, testing::Range<size_t>(0, EdgeCases().size()),
                         [](const testing::TestParamInfo<size_t>& info) { return EdgeCases()[info.param].name; });

TEST(ScanRegexTest, LowerCasedTextReportsTheLinesOwnText)
{
    find_model::CFindDoc doc;
    Text(doc, {{u"xABCx", None}});
    // Compiled with case kept, "abc" cannot match "xABCx" as written. Only a search of the lowered
    // copy "xabcx" finds it, at the same offset 1.
    CRegexPtr regex = Compile(u"abc", Ruby | ovFindReplaceCase);
    const CCall got = Find(doc, u"abc", regex.get(), {0, 0}, Next | ovFindReplaceCase | Lower, false, 0);
    ASSERT_EQ(got.status, 0u);
    EXPECT_EQ(got.s.x, 1);
    EXPECT_EQ(got.matchLen, 3);
    // Both sides are pointers, so this compares addresses and not text; a pointer into some other
    // copy holding the same letters would fail.
    EXPECT_EQ(got.match, doc.RecordAt(0)->GetText() + 1) << "points into the line, not the lowered copy";
}

TEST(ScanRegexTest, RequiredLiteralWithCapitalsOnLoweredText)
{
    // The literal "Ab" is looked for lowered in the lowered copy; as written it would rule
    // out the line that matches.
    find_model::CFindDoc doc;
    Text(doc, {{u"zz", Lf}, {u"xx", Lf}, {u"yABy", None}});
    CRegexPtr regex = Compile(u"(?i)Ab", Ruby | ovFindReplaceCase);
    const CCall got = Find(doc, u"Ab", regex.get(), {0, 0}, Next | ovFindReplaceCase | Lower, false, 0);
    ASSERT_EQ(got.status, 0u);
    EXPECT_EQ(got.s.y, 2);
    EXPECT_EQ(got.s.x, 1);
}

TEST(ScanRegexTest, WholeWordsPassOverMatchesInsideWords)
{
    find_model::CFindDoc doc;
    Text(doc, {{u"concat cat", None}});
    // "cat" occurs at x 3 inside "concat", with a letter before it, and alone at x 7. The first
    // must be passed over without ending the search of the line.
    CRegexPtr regex = Compile(u"cat", Ruby | ovFindReplaceCase | ovFindReplaceOnlyWord);
    const CCall got = Find(doc, u"cat", regex.get(), {0, 0}, Next | ovFindReplaceCase | ovFindReplaceOnlyWord, false, 0);
    ASSERT_EQ(got.status, 0u);
    EXPECT_EQ(got.s.x, 7);
}

// The replacement of a regular-expression find is built from the accepted match's own
// groups, also backward over the document (where later tries overwrite the engine's
// groups) and over a lower-cased copy (the groups come from the text as written).
TEST(ScanRegexTest, ReplacementUsesTheAcceptedMatchesGroups)
{
    find_model::CFindDoc doc;
    // Offsets used below: "K1" at 0, "V1" at 3, "k2" at 6, the lone "2" at 7 and "v2" at 9. The
    // second line gives the backward finds a start below the line that matches.
    Text(doc, {{u"K1=V1 k2=v2", Lf}, {u"x", None}});
    CRegexPtr regex = Compile(u"(\\w+)=(\\w+)", Ruby | ovFindReplaceCase);
    const CCall forward = Find(doc, u"", regex.get(), {0, 0}, Next | ovFindReplaceCase, false, 0, {}, {}, false, u"$2:$1");
    ASSERT_EQ(forward.status, 0u);
    EXPECT_EQ(forward.replaced, u"V1:K1");
    // Backward, every forward match counts however matches overlap: the one beginning
    // highest is "2=v2"; the chain of non-overlapping matches ends with "k2=v2".
    const CCall backward = Find(doc, u"", regex.get(), {1, 1}, ovFindReplaceCase, false, 0, {}, {}, false, u"$2:$1");
    ASSERT_EQ(backward.status, 0u);
    EXPECT_EQ(backward.s.x, 7);
    // From x 7 the first group can take only "2", so "$2:$1" gives "v2:2". Groups left over from a
    // later try lower in the line would give other text here.
    EXPECT_EQ(backward.replaced, u"v2:2");
    const CCall chained =
        Find(doc, u"", regex.get(), {1, 1}, ovFindReplaceCase | NoOverlap, false, 0, {}, {}, false, u"$2:$1");
    ASSERT_EQ(chained.status, 0u);
    EXPECT_EQ(chained.s.x, 6);
    EXPECT_EQ(chained.replaced, u"v2:k2");
    // Here the case is ignored by the expression and the text is lowered as well. The first group
    // is raised by \U in any event, but "$2" stands outside it: "V1" shows that groups are cut
    // from the line as written, since the lowered copy would give "v1".
    CRegexPtr lowered = Compile(u"(\\w+)=(\\w+)", Ruby);
    const CCall folded = Find(doc, u"", lowered.get(), {0, 0}, Next | FindLowerCaseText, false, 0, {}, {}, false,
                              u"\\U$1\\E-$2");
    ASSERT_EQ(folded.status, 0u);
    EXPECT_EQ(folded.replaced, u"K1-V1");
    EXPECT_EQ(Find(doc, u"b", regex.get(), {0, 0}, Next | ovFindReplaceCase, false, 0, {}, {}, false, u"").replaced, u"");
}

TEST(ScanRegexTest, TurnedDownMatchesLeaveTheOutputsAlone)
{
    // "b" on the empty last line's neighbour is found but lies outside the selection.
    find_model::CFindDoc doc;
    Text(doc, {{u"ab", Lf}, {u"", None}});
    CRegexPtr regex = Compile(u"b|$", Ruby | ovFindReplaceCase);
    // The selection covers only "a", x 0 to 1. The first match "b" runs from 1 to 2 and so passes
    // its end.
    const CCall got = Find(doc, u"b|$", regex.get(), {0, 0}, Next | ovFindReplaceCase | Sel, false, 0, {0, 0}, {1, 0});
    EXPECT_EQ(got.status, 1u);
    EXPECT_EQ(got.s.x, 0);
    EXPECT_EQ(got.e.x, 1) << "the selection given, not the turned-down match";
    // The temporary expression lives until the end of this full statement, so its raw pointer
    // stays valid during the call.
    const CCall last = Find(doc, u"$", Compile(u"$", Ruby).get(), {0, 1}, Next, false, 0);
    EXPECT_EQ(last.status, 1u);
    EXPECT_EQ(last.s.x, -7) << "the empty last line's match is not written";
}

// The hook is a plain function pointer and cannot capture anything, so the number of the copy that
// is to fail travels through this global. Set it before each find.
int64_t g_nFailAt = 0;
// n counts the lowered copies within one find and starts at 1 again for the next, which lets each
// pass of a loop choose its own failing window.
bool LowerCopyFails(int64_t n)
{
    return n == g_nFailAt;
}

TEST(ScanRegexTest, LoweredCopyThatCannotBeHadFailsTheFind)
{
    find_model::CFindDoc doc;
    Text(doc, {{u"aa", Lf}, {u"bb", Lf}, {u"cc", Lf}, {u"xABx", Lf}, {u"dd", None}});
    doc.m_findTuning.m_pfnLowerCopyFails = LowerCopyFails;
    CRegexPtr regex = Compile(u"ab", Ruby | ovFindReplaceCase);
    // Six goes past the four windows of the longest search, so the loop covers failures before and
    // at the matching window as well as those that are never reached because the find has already
    // ended.
    for (int64_t k = 1; k <= 6; ++k) {
        g_nFailAt = k;
        for (bool forward : {true, false}) {
            const CPointU start = forward ? CPointU{0, 0} : CPointU{2, 4};
            const CCall got = Find(doc, u"ab", regex.get(), start, (forward ? Next : 0) | ovFindReplaceCase | Lower,
                                  false, 0);
            // Forward the match is in the 4th window, backward in the 2nd.
            const int64_t windows = forward ? 4 : 2;
            if (k <= windows)
                EXPECT_EQ(got.status, NoMem) << "window " << k << (forward ? " forward" : " backward");
            else
                EXPECT_TRUE(got.status == 0 && got.s.y == 3 && got.s.x == 1) << "window " << k;
        }
    }
    // The last passes of the loop succeeded and may have left a copy behind. One more failing find
    // is needed so that the buffer looked at next is in the state a failure leaves.
    g_nFailAt = 1;
    EXPECT_EQ(Find(doc, u"ab", regex.get(), {0, 0}, Next | ovFindReplaceCase | Lower, false, 0).status, NoMem);
    EXPECT_EQ(ov::ThreadFindBuffers().m_buf3.m_p, nullptr) << "a failed growth leaves the copy's buffer empty";
}

// Forward over the whole document a joined window slides down one line at a time: every
// match across two line ends is found, whether the buffer is compacted at once or never, and
// on the lowered copy too (only appended text is lowered there).
TEST(ScanRegexTest, SlidingWindowFindsEveryMatchAcrossLineEnds)
{
    // want holds the lines on which a three-line match begins. It is filled while the document is
    // built, so it does not depend on any search.
    std::vector<CLine> lines;
    std::vector<int64_t> want;
    for (int i = 0; i < 60; ++i) {
        lines.push_back({i % 7 == 3 ? u"xx Q" : u"yy", Lf, false});
    }
    for (int i = 0; i + 2 < 60; ++i)
        if (i % 7 == 3) {
            lines[size_t(i + 1)].text = u"r";
            lines[size_t(i + 2)].text = u"S zz";
            want.push_back(i);
        }
    lines.back().kind = None;
    for (const bool lower : {false, true}) {
        // The two settings are the extremes: 1 has the buffer compacted at once, and 2^26 is far
        // more than these 60 short lines can fill.
        for (const int64_t compact : {int64_t(1), int64_t(1) << 26}) {
            find_model::CFindDoc doc;
            Text(doc, lines);
            doc.m_findTuning.m_nSlideCompact = compact;
            // The line breaks are real U+000A units in the expression, two of them, which is why
            // the finds below pass a span of 2. On lowered text the expression has to be in small
            // letters itself, as its case is kept.
            CRegexPtr regex = Compile(lower ? u"q\nr\ns" : u"Q\nr\nS", Ruby | ovFindReplaceCase);
            std::vector<int64_t> got;
            CPointU start{0, 0};
            // Eight matches are expected, so 20 steps leave room for the find that ends the run,
            // yet stop a search that fails to move on; its repeated lines would then show in got.
            for (int step = 0; step < 20; ++step) {
                // From the second step on, start is the match just found, and skip makes the
                // search begin past it instead of reporting it again.
                const CCall call = Find(doc, u"", regex.get(), start, Next | ovFindReplaceCase | (lower ? Lower : 0),
                                        step > 0, 2);
                if (call.status != 0)
                    break;
                // "Q" is at x 3 of its line and the match ends after the "S" that opens the line
                // two below, hence end column 1.
                EXPECT_TRUE(call.s.x == 3 && call.e.y == call.s.y + 2 && call.e.x == 1) << "line " << call.s.y;
                got.push_back(call.s.y);
                start = call.s;
            }
            EXPECT_EQ(got, want) << (lower ? "lowered" : "as written") << ", compacting from " << compact;
            if (!lower)
                continue;
            // A lowered copy that cannot grow for a sliding window fails the find.
            doc.m_findTuning.m_pfnLowerCopyFails = LowerCopyFails;
            for (g_nFailAt = 1; g_nFailAt <= 4; ++g_nFailAt)
                EXPECT_EQ(Find(doc, u"", regex.get(), {0, 0}, Next | ovFindReplaceCase | Lower, false, 2).status, NoMem)
                    << "window " << g_nFailAt;
            doc.m_findTuning.m_pfnLowerCopyFails = nullptr;
        }
    }
}

TEST(SetFoundRangeSteppedTest, CountsOnlyShownLines)
{
    // Lines 4 and 7 shown, 5 and 6 hidden: the window "ab\ncd" joins 4 and 7.
    find_model::CFindDoc doc;
    std::vector<CLine> lines(9, CLine{u"xx", Lf, false});
    lines[5].hidden = lines[6].hidden = true;
    Text(doc, lines, true);
    const char16_t* win = u"ab\ncd";
    // The entry is the offset in the window where the second joined line begins: "ab" and the line
    // break fill 0 to 2, so "c" is at 3.
    const int64_t table[] = {3};
    CPointU s, e;
    SetFoundRangeStepped(&doc, table, win, win + 4, win + 5, 4, s, e, 1);
    EXPECT_TRUE(s.y == 7 && s.x == 1 && e.y == 7 && e.x == 2);
    // The match is "b" and the line break, offset 1 to 3, so its end falls exactly on the table
    // entry.
    SetFoundRangeStepped(&doc, table, win, win + 1, win + 3, 4, s, e, 1);
    EXPECT_TRUE(s.y == 4 && s.x == 1) << s.y << "," << s.x;
    EXPECT_TRUE(e.y == 7 && e.x == 0) << "an end on the entry is column 0 of the next shown line";
}

// ---- differential -------------------------------------------------------------------------

struct CMember {
    bool forward, visible, sel, multiLine;
};

// Each of the four low bits is one choice, so 0 to 15 covers every combination once. Index 5,
// binary 0101, is forward and in a selection, over all lines and without a multi-line flag:
// "Next_All_Sel_Lines".
CMember MemberOf(int index)
{
    return CMember{(index & 1) != 0, (index & 2) != 0, (index & 4) != 0, (index & 8) != 0};
}

std::string MemberName(int index)
{
    const CMember m = MemberOf(index);
    return std::string(m.forward ? "Next" : "Prev") + (m.visible ? "_Visible" : "_All") + (m.sel ? "_Sel" : "_Doc") +
           (m.multiLine ? "_MultiLine" : "_Lines");
}

// So small an alphabet makes matches frequent. "ab" and "ba" make neighbouring tokens overlap, "A"
// tells case apart, the space and "_" lie on either side of a word boundary, and U+1F600 takes two
// units.
const std::u16string Tokens[] = {u"a", u"b", u"c", u" ", u"ab", u"A", u"\U0001F600", u"_", u"ba"};

// Everything is drawn from one random stream, so the order of the calls is part of the result: a
// draw added or removed changes all that follows for the same seed. The distribution is left to
// the standard library, so a failing seed is sure to repeat only with the same one.
class CGenerator {
public:
    explicit CGenerator(uint32_t seed) : m_rng(seed) {}
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    // Int(0, 99) has 100 equally likely values, so 0 percent is never true and 100 always is.
    bool Chance(int percent) { return Int(0, 99) < percent; }

    std::vector<CLine> Document(bool hide)
    {
        // At least one line, because lines.back() below must not be called on an empty vector.
        std::vector<CLine> lines(size_t(Int(1, 8)));
        for (CLine& line : lines) {
            for (int k = Int(0, 6); k > 0; --k)
                line.text += Tokens[Int(0, int(std::size(Tokens)) - 1)];
            line.kind = uint8_t(Int(0, 2));
            // With hide false no number is drawn, so documents with and without hidden lines use
            // up the random stream differently.
            line.hidden = hide && Chance(30);
        }
        if (Chance(60))
            lines.back().kind = LineEndNone;
        return lines;
    }

    /// A pattern of the small grammar; lines counts the written line breaks.
    std::u16string Pattern(bool multiLine, int& lines)
    {
        static const char16_t* const Atoms[] = {u"a",    u"b",     u"c",  u" ",     u"A",       u"[ab]",
                                                u"[^a]", u".",     u"\\b", u"^",    u"$",       u"(a|bc)",
                                                u"(ab)", u"(?:b|)", u"_", u"\\n",   u"\\r\\n", u"\\r"};
        static const char16_t* const Quantifiers[] = {u"*", u"+", u"?", u"{1,2}"};
        std::u16string p;
        lines = 0;
        for (int k = Int(1, 4); k > 0; --k) {
            int atom = Int(0, int(std::size(Atoms)) - 1);
            // Atoms 15 to 17 are the line breaks, so their order in the array matters. A drawn
            // break is kept 60 times in 100 for multi-line members and 30 otherwise; else an atom
            // from 0 to 14 takes its place.
            if (atom >= 15 && !Chance(multiLine ? 60 : 30))
                atom = Int(0, 14);
            if (atom >= 15)
                ++lines;
            p += Atoms[atom];
            // Atoms 8 to 10 match a position and not a character, so a repeat has nothing to
            // repeat there. Line breaks are left out too: "\n{1,2}" could cross two line ends
            // while lines has counted one.
            const bool quantifiable = atom != 8 && atom != 9 && atom != 10 && atom < 15;
            if (quantifiable && Chance(35))
                p += Quantifiers[Int(0, 3)];
        }
        // Only atoms 0 to 7 can be the alternative. None of them is a line break, so the count in
        // lines stays right.
        if (Chance(10))
            p += u"|" + std::u16string(Atoms[Int(0, 7)]);
        return p;
    }

    // Positions reach outside the document on purpose: y begins at -1 and may go beyond the last
    // line, and x may be 3 past the text, further than a CRLF. For a line "ab" x is 0 to 5;
    // outside the lines a length of 3 is assumed, so 0 to 6.
    CPointU Position(const std::vector<CLine>& lines, int beyond)
    {
        const int64_t y = Int(-1, int(lines.size()) - 1 + beyond);
        const int64_t len = y >= 0 && y < int64_t(lines.size()) ? int64_t(lines[size_t(y)].text.size()) : 3;
        return CPointU{Int(0, int(len) + 3), y};
    }

private:
    std::mt19937 m_rng;
};

// Prints all that is needed to rebuild a failing step by hand. The units are escaped, so
// surrogates and control characters can be read in the log.
std::string Describe(const std::vector<CLine>& lines, const std::u16string& pattern, const CRegexQuery& q,
                     uint64_t flags, const CResult& got, const CResult& want)
{
    std::ostringstream out;
    for (size_t i = 0; i < lines.size(); ++i)
        out << "line " << i << " kind " << int(lines[i].kind) << (lines[i].hidden ? " hidden" : "") << " \""
            << UnitEscaped(lines[i].text) << "\"\n";
    // std::hex stays in force on a stream until changed, so std::dec must follow the flags or the
    // span and the positions would come out in hexadecimal.
    out << "pattern \"" << UnitEscaped(pattern) << "\" flags 0x" << std::hex << flags << std::dec << " span " << q.span
        << " start (" << q.start.x << "," << q.start.y << ")" << (q.skip ? " skip" : "") << (q.around ? " around" : "")
        << (q.box ? " box" : "") << (q.lower ? " lower" : "");
    if (q.sel)
        out << " sel (" << q.selStart.x << "," << q.selStart.y << ")-(" << q.selEnd.x << "," << q.selEnd.y << ")";
    out << "\ngot " << got.status << " (" << got.s.x << "," << got.s.y << ")-(" << got.e.x << "," << got.e.y << ")"
        << " want " << want.status << " (" << want.s.x << "," << want.s.y << ")-(" << want.e.x << "," << want.e.y
        << ")";
    return out.str();
}

class ScanRegexMemTest : public testing::TestWithParam<int> {};

// Each seed gives one document with eight queries, and each query walks up to six finds from match
// to match. The document and the reference get the same inputs in two forms, flags for the one and
// fields of q for the other.
TEST_P(ScanRegexMemTest, MatchesTheReferenceStepByStep)
{
    const CMember member = MemberOf(GetParam());
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        // The parameter is below 16 and the seeds are 7919 apart, so no two pairs of member and
        // seed share a random stream.
        CGenerator gen(seed * 7919 + uint32_t(GetParam()));
        const std::vector<CLine> lines = gen.Document(member.visible);
        find_model::CFindDoc doc;
        find_model::Fill(doc, lines, member.visible);
        // A window sliding down the lines is moved back to the buffer's start at once.
        if (seed % 3 == 0)
            doc.m_findTuning.m_nSlideCompact = 1;
        for (int query = 0; query < 8; ++query) {
            int breaks = 0;
            const std::u16string pattern = gen.Pattern(member.multiLine, breaks);
            const bool matchCase = gen.Chance(70);
            const bool word = gen.Chance(20);
            CRegexQuery q;
            // Lowered text is asked for only with an expression that keeps case. An "A" in the
            // pattern then can no longer match a capital in the document, and the reference has to
            // follow that.
            q.lower = matchCase && gen.Chance(25);
            CRegexPtr regex = Compile(pattern, Ruby | (matchCase ? ovFindReplaceCase : 0) |
                                                   (word ? ovFindReplaceOnlyWord : 0));
            ASSERT_TRUE(regex) << UnitEscaped(pattern);
            q.regex = regex.get();
            q.forward = member.forward;
            q.visible = member.visible;
            q.sel = member.sel;
            q.multiLine = member.multiLine;
            // The span is never less than the number of breaks written in the pattern, so windows
            // are long enough for them. One time in five it is one larger, which joins a line the
            // pattern does not ask for.
            q.span = breaks + (gen.Chance(20) ? 1 : 0);
            q.around = gen.Chance(50);
            q.skip = gen.Chance(30);
            q.start = gen.Position(lines, 2);
            if (q.sel) {
                q.selStart = gen.Position(lines, 0);
                q.selEnd = gen.Position(lines, 0);
                // Position can return line -1, which suits a start but not a selection, so y is
                // raised to 0. The two ends may still be in reverse order, and the find gets them
                // that way.
                q.selStart.y = std::max<int64_t>(q.selStart.y, 0);
                q.selEnd.y = std::max<int64_t>(q.selEnd.y, 0);
                q.box = gen.Chance(30);
                if (q.box) {
                    // Only the copies are put in order; the selection handed to the find keeps the
                    // order drawn.
                    CPointU a = q.selStart, b = q.selEnd;
                    if (find_model::Less(b, a))
                        std::swap(a, b);
                    // A box is bounded by view columns and not by units, so both corners are
                    // converted first. Ordering the corners by line does not order their columns,
                    // hence min and max in the loop below.
                    const int64_t va = doc.LogicalToView(a, false, true).x;
                    const int64_t vb = doc.LogicalToView(b, false, true).x;
                    // One pair for each line, hidden ones included, so that boxCols can be indexed
                    // by y. The columns come from the document itself, which means this test takes
                    // them as given and does not check them.
                    for (int64_t y = 0; y < int64_t(lines.size()); ++y) {
                        int32_t s = -1, e = -1;
                        doc.GetSelBoxSub(y, int32_t(std::min(va, vb)), int32_t(std::max(va, vb)), &s, &e, false);
                        q.boxCols.emplace_back(s, e);
                    }
                }
            }
            // These options are drawn only where they have a part: the line begin, line end and
            // look-around rules at the edges of a selection, the chain of non-overlapping matches
            // backward over the document.
            if (q.sel) {
                q.bol = gen.Chance(20);
                q.eol = gen.Chance(20);
                q.lookaround = gen.Chance(20);
            } else if (!q.forward) {
                q.noOverlap = gen.Chance(30);
            }
            // This must say the same as the fields of q. An option set on one side only would show
            // up as a difference between the find and the reference.
            uint64_t flags = (q.forward ? Next : 0) | (matchCase ? ovFindReplaceCase : 0) |
                             (word ? ovFindReplaceOnlyWord : 0) | (q.sel ? Sel : 0) | (q.around ? ovFindAround : 0) |
                             (q.lower ? Lower : 0) | (q.bol ? Bol : 0) | (q.eol ? Eol : 0) |
                             (q.lookaround ? Lookaround : 0) | (q.noOverlap ? NoOverlap : 0);
            // The reference knows just one multi-line mode, so odd seeds with one flag and even
            // seeds with the other hold both flags to the same answers.
            if (q.multiLine)
                flags |= (seed & 1) ? ovFindReplaceEmbeddedNL : ovExFindSeparateCRLF;
            for (int step = 0; step < 6; ++step) {
                const CCall call =
                    Find(doc, pattern, regex.get(), q.start, flags, q.skip, q.span, q.selStart, q.selEnd, q.box);
                const CResult got{call.status, call.s, call.e};
                const CResult want = regex_model::Find(lines, q);
                std::string problem;
                if (call.status == 0 && (!call.match || call.matchLen < 0))
                    problem = "match pointer or length not written";
                // Without a match, the positions must still be what was passed in: the selection
                // in a selection find, (-7, -7) otherwise.
                if (call.status != 0 && !(find_model::Same(call.s, q.sel ? q.selStart : CPointU{-7, -7}) &&
                                          find_model::Same(call.e, q.sel ? q.selEnd : CPointU{-7, -7})))
                    problem = "found positions written without a match";
                // An assertion, since the next step starts from this result; going on after a
                // difference would only report its consequences.
                ASSERT_TRUE(got == want && problem.empty())
                    << "seed " << seed << " query " << query << " step " << step << " " << problem << "\n"
                    << Describe(lines, pattern, q, flags, got, want);
                if (got.status != 0)
                    break;
                if (q.forward) {
                    q.start = got.s;
                    q.skip = true;
                } else {
                    // Backward goes on in one of two ways: from the match's end with skip, which
                    // passes over the match itself, or from its start without. After an empty
                    // match the second way can find the same one again, which is harmless because
                    // the steps are bounded.
                    q.skip = gen.Chance(50);
                    q.start = q.skip ? got.e : got.s;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllMembers, ScanRegexMemTest, testing::Range(0, 16),
                         [](const testing::TestParamInfo<int>& info) { return MemberName(info.param); });

// ---- beside rg ------------------------------------------------------------------------------

/// Lines with a match found by repeated forward finds from the start of each next line.
int64_t MatchingLines(CDocCore& doc, const std::u16string& pattern, CRegex* regex)
{
    int64_t count = 0;
    CPointU start{0, 0};
    for (;;) {
        const CCall got = Find(doc, pattern, regex, start, Next | ovFindReplaceCase, false, 0);
        if (got.status != 0)
            return got.status == 1 ? count : -1;
        ++count;
        start = CPointU{0, got.s.y + 1};
        if (start.y >= doc.GetLineCount())
            return count;
    }
}

TEST(ScanRegexTest, MatchingLineCountsEqualRg)
{
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes running at the same time from writing over
    // each other's corpus.
    const fs::path dir = fs::path(testing::TempDir()) / ("ov-regex-rg-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const CRemovedPath removed(dir);
    const fs::path file = dir / "corpus.txt";
    static const char* const Patterns[] = {"foo[0-9]+bar", "[0-9]{3}-[0-9]{4}", "a.c",  "^ab",
                                           "cd$",          "\\bid=[0-9]+;",     "(ab|cd)e", "x?y+z"};
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        // The raw generator with % is used and no distribution, because the standard fixes the
        // output of mt19937. The corpus for a seed is thus the same with every standard library.
        std::mt19937 rng(seed);
        static const char* const Words[] = {"ab", "cd", "e", "abc", "foo12bar", "id=7;", "555-1234", "xyz", "yz",
                                            "a", "c", " ", "cde", "9"};
        std::vector<std::u16string> texts;
        std::string bytes;
        for (int line = 0; line < 400; ++line) {
            std::string text;
            for (int k = int(rng() % 8); k > 0; --k)
                text += Words[rng() % std::size(Words)];
            bytes += text + "\n";
            // The words are plain ASCII, so copying char by char into UTF-16 units gives the same
            // text that the file holds as bytes.
            texts.emplace_back(text.begin(), text.end());
        }
        {
            // The block closes the stream, which writes out its buffer before rg opens the file.
            std::ofstream out(file, std::ios::binary);
            out << bytes;
        }
        CTestDoc doc;
        AppendTestLines(doc, texts);
        for (const char* p : Patterns) {
            const std::u16string pattern(p, p + std::strlen(p));
            CRegexPtr regex = Compile(pattern, Ruby | ovFindReplaceCase);
            ASSERT_TRUE(regex);
            // The single quotes keep $, | and ; from the shell and work because no pattern
            // contains one itself. --no-config shuts out a user's own rg settings, and -c counts
            // matching lines, not matches.
            const std::string command = "rg -c --no-config '" + std::string(p) + "' '" + file.string() + "'";
            FILE* pipe = ::popen(command.c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            char buffer[64] = {};
            const bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
            const int rc = ::pclose(pipe);
            // For a file without a match rg -c prints nothing and exits with 1, so that pair is a
            // count of 0. Other exit codes, such as the shell's 127 when rg is not installed, fail
            // the test.
            ASSERT_TRUE(rc == 0 || (WEXITSTATUS(rc) == 1 && !read)) << "rg is needed for this test: " << command;
            const int64_t want = read ? std::stoll(buffer) : 0;
            EXPECT_EQ(MatchingLines(doc, pattern, regex.get()), want) << "seed " << seed << " pattern " << p;
        }
    }
}

}  // namespace

namespace {

// ---- backward over one long line ------------------------------------------------------------

struct CLongLineCase {
    const char* name;
    std::u16string line;
    const char16_t* pattern;
    uint64_t flags;  // NoOverlap or 0
    int32_t startX;
};

std::u16string Repeat(const std::u16string& unit, size_t times)
{
    std::u16string out;
    for (size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

// Backward over the document on a line of 40,000 units: the found match is the reference's,
// and the forward engine searches stay logarithmic in the line's length (one search from
// every match start would make tens of thousands). The chain of non-overlapping matches
// runs one search per match by its nature, so it is checked for the answer alone.
TEST(ScanRegexMem, BackwardOnALongLineTakesFewSearches)
{
    // An even number, so that the lines built from n / 2 two-unit pieces are exactly n units long,
    // as the length test at the end expects.
    const size_t n = 40000;
    const std::u16string as(n, u'a');
    const std::u16string pairs = Repeat(u"\U0001F600", n / 2);  // surrogate pairs
    const std::u16string mixed = Repeat(u"ab", n / 2);
    // From 20001, "aa" is expected at 19999 to 20001. "a{3}" from 2 has no room and finds nothing.
    // The emoji line starts inside its last pair, so that pair does not count. The chain of "aaa"
    // has 13333 links and ends with 39996 to 39999, though an overlapping match would reach 40000.
    const std::vector<CLongLineCase> cases = {
        {"every_unit_matches", as, u"a", 0, int32_t(n)},
        {"start_in_the_middle", as, u"aa", 0, int32_t(n / 2) + 1},
        {"match_ends_after_start", as, u"a{3}", 0, 2},
        {"look_behind", mixed, u"(?<=a)b", 0, int32_t(n) - 1},
        {"empty_matches", as, u"x*", 0, int32_t(n)},
        {"surrogate_pairs", pairs, u".", 0, int32_t(n) - 1},
        {"no_match", as, u"b", 0, int32_t(n)},
        // A match at the line's end is found backward as forward (it was never reported).
        {"end_of_line", as, u"$", 0, int32_t(n)},
        {"word_end", mixed, u"\\b", 0, int32_t(n)},
        // Each match from a b runs past the start: the attempts go down match by match (a
        // short line, the answer alone).
        {"greedy_past_the_start", mixed.substr(0, 400) + u"c", u"b.*c|a", 0, 400},
        {"no_overlap_chain", as, u"aaa", NoOverlap, int32_t(n)},
    };
    for (const CLongLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CLine> lines = {{c.line, None}};
        find_model::CFindDoc doc;
        find_model::Fill(doc, lines, false);
        CRegexPtr regex = Compile(c.pattern, Ruby | ovFindReplaceCase);
        ASSERT_TRUE(regex);
        CRegexQuery q;
        q.regex = regex.get();
        q.forward = false;
        q.noOverlap = (c.flags & NoOverlap) != 0;
        q.start = CPointU{c.startX, 0};
        const CResult want = regex_model::Find(lines, q);
        // The counter is global and keeps growing, so only the difference around the call counts.
        // The reference has already run by then, which keeps its work out of the number.
        const int64_t before = ov::find_detail::g_nPrevDocSearches.load();
        const CCall call = Find(doc, c.pattern, regex.get(), q.start, ovFindReplaceCase | c.flags, false, 0);
        const int64_t searches = ov::find_detail::g_nPrevDocSearches.load() - before;
        const CResult got{call.status, call.s, call.e};
        EXPECT_TRUE(got == want) << "got " << got.status << " (" << got.s.x << ")-(" << got.e.x << ") want "
                                 << want.status << " (" << want.s.x << ")-(" << want.e.x << ")";
        // At most 32 walked matches and a few halvings of 40,000 starts.
        if (!q.noOverlap && c.line.size() >= n) {
            EXPECT_LE(searches, 160) << "forward searches";
        }
    }
}

// ---- Find Previous in a selection past refused matches: progress and cancel ------------------

/// Reports on every check (the clock is always half a second on) and answers cancel from
/// its cancelAt-th report on (0: never).
class CCountingProgress : public CDocProgress {
public:
    // The base class is still told of each position, but its answer is dropped and cancelAt
    // decides. With cancelAt 3 the first two reports return true and the third returns false.
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        ++reports;
        return cancelAt == 0 || reports < cancelAt;
    }
    int reports = 0;
    int cancelAt = 0;
};

class CProgressDoc : public CTestDoc {
public:
    CDocProgress* GetProgress() override { return &progress; }
    CCountingProgress progress;
};

int64_t g_nFarClock = int64_t(1) << 50;
// Each reading is 1000 ms after the one before, so half a second has passed at each check. The
// number of reports then depends on the search alone and not on the machine's speed.
int64_t FarClock()
{
    return g_nFarClock += 1000;
}

struct CRefusedRunCase {
    const char* name;
    std::u16string line;
    const char16_t* pattern;
    int32_t selStart, selEnd;  // on the only line; Find Previous starts at the selection's end
    bool skip;                 // the selection is the match Find Previous starts from
    uint32_t status;
    int32_t s, e;  // the match found (status 0)
    // Also the exact number of progress reports that the test expects from a run that is not
    // cancelled.
    int repeats;   // searches made again after a refused or passed-over match
};

// Find Previous of an expression in a selection goes on below each match the selection refuses
// (or that it passes over at its start): one search of the engine again for each, up to n * L
// steps over a selection of n units inside a word of L. Each such search takes a progress
// step as a visited line does: reported at the progress's checks, and a cancel seen there ends
// the find as cancelled, in every line storage.
TEST(ScanRegexTest, FindPreviousInASelectionPastRefusedMatchesTakesProgressStepsAndCancels)
{
    const std::u16string word(300, u'a');
    // In "a " followed by the word, "\w+" matches at each x from 200 down to 2 and runs past the
    // selection's end at 200. That is 199 refused matches with a search after each, and the last
    // search finds "a" at 0 to 1. In "aab" the matches at 2, 1 and 0 all end at 3 and are passed
    // over, but below 0 nothing is left to search, so there are 2 repeats.
    const CRefusedRunCase cases[] = {
        {"every start runs past the selection's end", word, u"\\w+", 0, 299, false, 1, 0, 0, 299},
        {"a refused match, then one inside", u"abx", u"a|b\\w", 0, 2, false, 0, 0, 1, 1},
        {"the matches ending where the selected one ends", u"aab", u"a*b", 0, 3, true, 1, 0, 0, 2},
        {"a match below the refused run", u"a " + word, u"\\w+", 0, 200, false, 0, 0, 1, 199},
        {"nothing refused", u"xab", u"ab", 0, 3, false, 0, 1, 3, 0},
    };
    for (const EDocStorage storage : AllDocStorages) {
        for (const CRefusedRunCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << DocStorageName(storage));
            CRegexPtr regex = Compile(c.pattern, Ruby | ovFindReplaceCase);
            ASSERT_TRUE(regex);
            // cancelAt 0: the whole run, one report a repeat; then a cancel at the first, the
            // middle and the last of them.
            std::vector<int> cancels = {0};
            // The list must rise without duplicates. For 299 repeats it is 0, 1, 150, 299; for 2
            // it is 0, 1, 2; for 1 it is 0, 1; and with no repeat only the uncancelled run
            // remains.
            for (const int at : {1, (c.repeats + 1) / 2, c.repeats})
                if (at > cancels.back() && at <= c.repeats)
                    cancels.push_back(at);
            for (const int cancelAt : cancels) {
                SCOPED_TRACE(testing::Message() << "cancel at report " << cancelAt);
                // A new document for each run, because reports is counted up and never reset.
                CProgressDoc doc;
                std::unique_ptr<CTempTestFile> file;
                ASSERT_TRUE(FillDocument(doc, storage, c.line, file));
                doc.m_findTuning.m_pfnNowMs = FarClock;
                doc.progress.Start(-1, 0, 0, false);
                doc.progress.cancelAt = cancelAt;
                const CCall got = Find(doc, c.pattern, regex.get(), CPointU{c.selEnd, 0}, Sel | ovFindReplaceCase,
                                       c.skip, 0, CPointU{c.selStart, 0}, CPointU{c.selEnd, 0});
                if (cancelAt > 0) {
                    // 0x80004004 is E_ABORT. The report count must equal cancelAt, which shows
                    // that the find stopped at the refused report and did not search on.
                    EXPECT_EQ(got.status, 0x80004004u);
                    EXPECT_EQ(doc.progress.reports, cancelAt);
                    continue;
                }
                EXPECT_EQ(doc.progress.reports, c.repeats);
                ASSERT_EQ(got.status, c.status);
                if (c.status == 0) {
                    EXPECT_EQ(got.s.x, c.s);
                    EXPECT_EQ(got.e.x, c.e);
                }
            }
            // Stops at the first case that fails, since the same fault would otherwise be reported
            // again for every storage.
            if (HasFailure())
                return;
        }
    }
}

// ---- the find buffers' grown room ----------------------------------------------------------

/// Whether every find buffer of the thread is within the room kept between finds.
bool FindBuffersWithinKeptRoom()
{
    const CFindBuffers& b = ov::ThreadFindBuffers();
    return b.m_buf4.m_n * 2 <= FindBufferKeptBytes && b.m_buf3.m_n * 2 <= FindBufferKeptBytes &&
           b.m_table.m_n * 8 <= FindBufferKeptBytes;
}

// A find that grows the thread's find buffers past the room they keep (a window joining two
// long lines, the lowered copy of a long line for an expression) gives that room back when it
// ends; while a run of finds holds the buffers (a page, a command's searches) the room stays
// for all of them and goes at the run's end. A find over short lines keeps its room for the
// next one.
TEST(ScanRegexTest, RoomAFindGrewInTheFindBuffersIsGivenBackWhenItEnds)
{
    // Two such lines joined make a window of 800,005 units, about 1.6 MB, and the lowered copy
    // below is nearly as long.
    const std::u16string longText(400000, u'x');
    struct CGrowCase {
        const char* name;
        std::vector<CLine> lines;
        std::u16string find;
        bool regex;
        uint64_t flags;
        int span;
        CPointU s;
    };
    const CGrowCase cases[] = {
        {"a window joining two long lines", {{longText + u"ab", Lf}, {u"cd" + longText, None}}, u"ab\ncd", false,
         Next | ovFindReplaceCase | ovFindReplaceEmbeddedNL, 1, {400000, 0}},
        {"the lowered copy of a long line", {{longText + longText + u"AB", None}}, u"ab", true,
         Next | ovFindReplaceCase | Lower, 0, {800000, 0}},
    };
    for (const CGrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        find_model::CFindDoc doc;
        Text(doc, c.lines);
        // A null expression makes Find search for the pattern string as plain text, which is what
        // the window case needs.
        CRegexPtr regex = c.regex ? Compile(c.find, Ruby | ovFindReplaceCase) : nullptr;
        for (const bool held : {true, false}) {
            SCOPED_TRACE(held ? "held by a run of finds" : "alone");
            // An optional lets the hold end at a chosen point, between the two checks. In the pass
            // without a hold, the reset does nothing.
            std::optional<ov::CFindBuffersHold> hold;
            if (held)
                hold.emplace();
            const CCall got = Find(doc, c.find, regex.get(), {0, 0}, c.flags, false, c.span);
            ASSERT_EQ(got.status, 0u);
            EXPECT_EQ(got.s.x, c.s.x);
            EXPECT_EQ(got.s.y, c.s.y);
            // Held, the buffers must still be over the limit, which also proves that this find
            // grew them; without that, the check in the other pass would show nothing.
            EXPECT_EQ(FindBuffersWithinKeptRoom(), !held) << "the find grew the room past what is kept";
            hold.reset();
            EXPECT_TRUE(FindBuffersWithinKeptRoom()) << "given back at the end";
        }
    }
    // Short lines: the room a find made stays for the next.
    find_model::CFindDoc doc;
    Text(doc, {{u"one", Lf}, {u"two ab", Lf}, {u"cd three", None}});
    ASSERT_EQ(Find(doc, u"ab\ncd", nullptr, {0, 0}, Next | ovFindReplaceCase | ovFindReplaceEmbeddedNL, false, 1).status,
              0u);
    const char16_t* kept = ov::ThreadFindBuffers().m_buf4.m_p;
    // Checked first because two null pointers would make the comparison at the end pass without
    // any room having been kept.
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(Find(doc, u"ab\ncd", nullptr, {0, 0}, Next | ovFindReplaceCase | ovFindReplaceEmbeddedNL, false, 1).status,
              0u);
    EXPECT_EQ(ov::ThreadFindBuffers().m_buf4.m_p, kept);
}

// ---- replacement templates with CR and LF as characters of their own ------------------------

struct CKeepCrCase {
    const char* name;
    uint64_t eol;  // 0: lines joined with U+000A; else the multi-line flag
    const char16_t* replace;
    const char16_t* want;
};

// A "\r" in the template writes a CR where CR and LF are characters of their own (both
// multi-line flags), and writes nothing where every line end is one U+000A.
TEST(ScanRegexMem, ReplacementKeepsCrWhereCrIsACharacter)
{
    const CKeepCrCase cases[] = {
        {"lines_drop_cr", 0, u"x\\r", u"x"},
        {"separate_cr_lf_keeps_cr", ovExFindSeparateCRLF, u"x\\r", u"x\r"},
        {"embedded_nl_keeps_cr", ovFindReplaceEmbeddedNL, u"x\\r", u"x\r"},
        {"separate_cr_lf_cr_lf", ovExFindSeparateCRLF, u"\\r\\n", u"\r\n"},
        {"lines_lf_only", 0, u"\\r\\n", u"\n"},
    };
    for (const CKeepCrCase& c : cases) {
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (forward ? " forward" : " backward"));
            const std::vector<CLine> lines = {{u"abc", CrLf}, {u"abc", None}};
            find_model::CFindDoc doc;
            find_model::Fill(doc, lines, false);
            CRegexPtr regex = Compile(u"b", Ruby | ovFindReplaceCase);
            ASSERT_TRUE(regex);
            const CPointU start = forward ? CPointU{0, 0} : CPointU{3, 1};
            const CCall call = Find(doc, u"b", regex.get(), start, ovFindReplaceCase | c.eol | (forward ? Next : 0),
                                    false, 0, {-7, -7}, {-7, -7}, false, c.replace);
            ASSERT_EQ(call.status, 0u);
            // Both sides are escaped so that a CR or LF that is lacking or left over can be seen
            // in the failure message.
            EXPECT_EQ(UnitEscaped(call.replaced), UnitEscaped(c.want));
        }
    }
}

}  // namespace
