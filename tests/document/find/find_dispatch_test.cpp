// The find dispatcher, its front end over multi-selections and cell blocks, the
// line-range hash, and the edge cases of the plain-string loops as tables.

#include "core/document/find/find_args.h"
#include "core/document/find/scan_frame.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/lines/sel.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/find_buffers.h"
#include "core/search/num_range.h"
#include "tests/document/find/find_model.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using find_model::CFindDoc;
using find_model::CLine;

// Failure HRESULTs as unsigned values; RunFind casts the signed result to match. Beside them,
// status 0 means found and 1 means not found.
constexpr uint32_t BadFind = 0x80070057u, NoMem = 0x8007000Eu, Cancelled = 0x80004004u;

// The -7 positions and the length -1 are values no match can have, so an output that the call left
// alone is recognisable.
struct CHit {
    uint32_t status = 1;
    CPointU s{-7, -7}, e{-7, -7};
    int len = -1;
    std::u16string text;
};

// The defaults describe a forward, case-sensitive find without a selection. selStart and selEnd go
// in through the same two parameters that bring the match back.
struct CCall {
    std::u16string find;
    CPointU start;
    uint64_t flags = ovFindNext | ovFindReplaceCase;
    // The number of line breaks a match may run across: the table passes 1 for "ab\ncd". It is
    // separate from the Multi flag, which decides how strictly the kind of line end is compared.
    int span = 0;
    bool skip = false;
    CPointU selStart{-7, -7}, selEnd{-7, -7};
    bool box = false;
};

CHit RunFind(CDocCore& doc, const CCall& c)
{
    CHit hit;
    // FindStringLogical reads the selection from these and writes the match to them, so they must
    // be loaded before the call. After a find without a match they still hold the selection.
    hit.s = c.selStart;
    hit.e = c.selEnd;
    std::u16string replaced;
    // The match text may lie in the find buffers: they are held until it is copied.
    const ov::CFindBuffersHold buffers;
    const char16_t* match = nullptr;
    hit.status = uint32_t(doc.FindStringLogical(c.find.c_str(), c.start, hit.s, hit.e, c.skip, c.flags, replaced,
                                                nullptr, nullptr, nullptr, c.span, false, c.box, &match, &hit.len,
                                                0, nullptr));
    // match points into storage the document or the buffers own, so the text is copied here,
    // before the hold ends with the function. It is not a terminated string; the length comes from
    // hit.len.
    if (hit.status == 0 && match)
        hit.text.assign(match, size_t(hit.len));
    return hit;
}

/// A document of LF lines (the last without a line end).
void Text(CDocCore& doc, std::vector<std::u16string> lines, uint8_t kind = LineEndLf)
{
    // At least one line is needed, since back() is used below. A document without lines is made by
    // not calling this at all.
    std::vector<CLine> records;
    for (auto& text : lines)
        records.push_back(CLine{text, kind, false});
    // Applies whatever kind was passed, so a test that needs a line end on its final line must add
    // an empty line after it.
    records.back().kind = LineEndNone;
    find_model::Fill(doc, records, false);
}

// One table row. s and e are the expected match and count just for status 0; a row with status 1
// expects the selection to come back unchanged, and a row with a failure code has its positions
// ignored.
struct CEdgeCase {
    const char* name;
    std::vector<CLine> lines;
    CCall call;
    uint32_t status;
    CPointU s, e;
    bool filter = false;
    // Limits the search to a range of lines through members of the document, not through the call.
    // Rows that leave both at -1 search without such a limit.
    int64_t restrictTop = -1, restrictBottom = -1;
};

// Directions and case are expressed by absence: without Next a row searches backward, and without
// Case it ignores case.
constexpr uint64_t Next = ovFindNext, Case = ovFindReplaceCase, Around = ovFindAround, Word = ovFindReplaceOnlyWord,
                   Sel = ovFindReplaceSelOnly, Multi = ovFindReplaceEmbeddedNL;
constexpr uint8_t CrLf = LineEndCrLf, Cr = LineEndCr, Lf = LineEndLf, None = LineEndNone;

// Builds the table anew on each call. A row is identified by its index alone, so rows can be added
// or moved freely, but the contents must not depend on anything that changes between calls.
std::vector<CEdgeCase> EdgeCases()
{
    // Positions are {column, line}, counted in UTF-16 units, and the end is exclusive. Skipping
    // moves one character, not one match: "aa" in "aaa" is found next at 1, while a surrogate pair
    // is stepped as two units, from 0 to 2. A backward match must end at or before the start, so
    // "ab" in "abab" from column 3 gives 0. Without Case the find text has to arrive in lower
    // case: "ABC" misses "abc" and matches just itself.
    return {
        {"start_below_range_without_wrap", {{u"ab", Lf}, {u"ab", Lf}, {u"ab", Lf}, {u"x", None}},
         {u"ab", {0, 9}, Next | Case}, 1, {}, {}, false, 0, 2},
        {"start_below_range_wraps_to_top", {{u"ab", Lf}, {u"ab", Lf}, {u"ab", Lf}, {u"x", None}},
         {u"ab", {0, 9}, Next | Case | Around}, 0, {0, 1}, {2, 1}, false, 1, 3},
        {"start_above_range_starts_at_its_top", {{u"ab", Lf}, {u"xab", Lf}, {u"ab", None}},
         {u"ab", {5, 0}, Next | Case}, 0, {1, 1}, {3, 1}, false, 1, 3},
        {"wrap_finds_match_before_start_on_start_line", {{u"ab xx", Lf}, {u"yy", None}},
         {u"ab", {3, 0}, Next | Case | Around}, 0, {0, 0}, {2, 0}},
        {"no_wrap_only_match_before_start", {{u"ab xx", Lf}, {u"yy", None}}, {u"ab", {3, 0}, Next | Case}, 1, {}, {}},
        {"skip_only_match_wraps_to_it", {{u"ab", Lf}, {u"yy", None}}, {u"ab", {0, 0}, Next | Case | Around, 0, true},
         0, {0, 0}, {2, 0}},
        {"skip_overlapping_next_unit", {{u"aaa", None}}, {u"aa", {0, 0}, Next | Case, 0, true}, 0, {1, 0}, {3, 0}},
        {"skip_surrogate_pair_stepped_whole", {{u"\U0001F600\U0001F600", None}},
         {u"\U0001F600", {0, 0}, Next | Case, 0, true}, 0, {2, 0}, {4, 0}},
        {"low_surrogate_find_never_matches_half", {{u"\U0001F600 \xDE00", None}},
         {u"\xDE00", {0, 0}, Next | Case}, 0, {3, 0}, {4, 0}},
        {"lines_start_beyond_line_not_searched", {{u"ab", Lf}, {u"ab", None}}, {u"ab", {5, 0}, Next | Case}, 0,
         {0, 1}, {2, 1}},
        {"single_cr_finds_crlf_line_end", {{u"ab", CrLf}, {u"cd", None}}, {u"\r", {0, 0}, Next | Case | Multi}, 0,
         {2, 0}, {3, 0}},
        {"single_cr_finds_cr_line_end", {{u"ab", Lf}, {u"cd", Cr}, {u"", None}}, {u"\r", {0, 0}, Next | Case | Multi},
         0, {2, 1}, {3, 1}},
        {"single_cr_not_in_lf_line_end", {{u"ab", Lf}, {u"cd", None}}, {u"\r", {0, 0}, Next | Case | Multi}, 1, {}, {}},
        {"lines_lf_matches_crlf", {{u"ab", CrLf}, {u"cd", None}}, {u"ab\ncd", {0, 0}, Next | Case, 1}, 0, {0, 0},
         {2, 1}},
        {"lines_lf_matches_cr", {{u"ab", Cr}, {u"cd", None}}, {u"ab\ncd", {0, 0}, Next | Case, 1}, 0, {0, 0}, {2, 1}},
        {"multiline_crlf_only_across_crlf", {{u"ab", Lf}, {u"cd", Cr}, {u"ab", CrLf}, {u"cd", None}},
         {u"ab\r\ncd", {0, 0}, Next | Case | Multi, 1}, 0, {0, 2}, {2, 3}},
        {"multiline_lf_not_across_crlf", {{u"ab", CrLf}, {u"cd", None}}, {u"ab\ncd", {0, 0}, Next | Case | Multi, 1}, 1,
         {}, {}},
        {"match_ending_after_line_end_ends_at_next_line", {{u"ab", Lf}, {u"cd", None}},
         {u"ab\n", {0, 0}, Next | Case, 1}, 0, {0, 0}, {0, 1}},
        {"negative_span_treated_as_zero", {{u"x", Lf}, {u"ab", Lf}, {u"y", None}}, {u"ab", {0, 0}, Next | Case, -3}, 0,
         {0, 1}, {2, 1}},
        {"span_below_minus_eight", {{u"ab", None}}, {u"ab", {0, 0}, Next | Case, -9}, NoMem, {}, {}},
        {"empty_find_text", {{u"ab", None}}, {u"", {0, 0}, Next | Case}, BadFind, {}, {}},
        {"word_not_inside_concat", {{u"concat cats", Lf}, {u"cat.", None}}, {u"cat", {0, 0}, Next | Case | Word}, 0,
         {0, 1}, {3, 1}},
        {"word_before_underscore", {{u"cat_", None}}, {u"cat", {0, 0}, Next | Case | Word}, 0, {0, 0}, {3, 0}},
        {"word_after_ideograph", {{u"\u4E2Dcat", None}}, {u"cat", {0, 0}, Next | Case | Word}, 0, {1, 0}, {4, 0}},
        {"word_from_middle_of_word_rejected", {{u"concat", None}}, {u"cat", {3, 0}, Next | Case | Word}, 1, {}, {}},
        {"backward_skip_passes_match_ending_at_start", {{u"aaa", None}}, {u"aa", {3, 0}, Case, 0, true}, 0, {0, 0},
         {2, 0}},
        {"backward_finds_match_ending_at_start", {{u"xab", None}}, {u"ab", {3, 0}, Case}, 0, {1, 0}, {3, 0}},
        {"backward_not_after_start_before_wrap", {{u"abab", None}}, {u"ab", {3, 0}, Case}, 0, {0, 0}, {2, 0}},
        {"backward_start_beyond_line_is_its_end", {{u"ab", Lf}, {u"xab", None}}, {u"ab", {9, 1}, Case}, 0, {1, 1},
         {3, 1}},
        {"backward_word_concat_cat", {{u"concat cat", None}}, {u"cat", {10, 0}, Case | Word}, 0, {7, 0}, {10, 0}},
        {"backward_word_from_seven", {{u"concat cat", None}}, {u"cat", {7, 0}, Case | Word}, 1, {}, {}},
        {"backward_inside_crlf_sees_line_end", {{u"ab", CrLf}, {u"cd", None}}, {u"b\r", {3, 0}, Case | Multi}, 0,
         {1, 0}, {3, 0}},
        {"nocase_ascii", {{u"xABC", None}}, {u"abc", {0, 0}, Next}, 0, {1, 0}, {4, 0}},
        {"nocase_unlowered_find_only_itself", {{u"abc ABC", None}}, {u"ABC", {0, 0}, Next}, 0, {4, 0}, {7, 0}},
        {"nocase_latin1", {{u"\u00C9", None}}, {u"\u00E9", {0, 0}, Next}, 0, {0, 0}, {1, 0}},
        {"nocase_cyrillic", {{u"\u0416", None}}, {u"\u0436", {0, 0}, Next}, 0, {0, 0}, {1, 0}},
        {"nocase_fullwidth", {{u"\uFF21", None}}, {u"\uFF41", {0, 0}, Next}, 0, {0, 0}, {1, 0}},
        {"nocase_surrogate_pair", {{u"\U00010400", None}}, {u"\U00010428", {0, 0}, Next}, 0, {0, 0}, {2, 0}},
        {"nocase_sharp_s_only_itself", {{u"SS ss", None}}, {u"\u00DF", {0, 0}, Next}, 1, {}, {}},
        {"nocase_final_sigma_only_itself", {{u"\u03A3\u03C3", None}}, {u"\u03C2", {0, 0}, Next}, 1, {}, {}},
        {"nocase_i_not_dotted_capital", {{u"\u0130", None}}, {u"i", {0, 0}, Next}, 1, {}, {}},
        {"nocase_word_cat", {{u"CONCAT CATS", Lf}, {u"the CAT.", None}}, {u"cat", {0, 0}, Next | Word}, 0, {4, 1},
         {7, 1}},
        {"nocase_backward_skip", {{u"AAA", None}}, {u"aa", {3, 0}, 0, 0, true}, 0, {0, 0}, {2, 0}},
        {"sel_ending_at_column_zero", {{u"ab", Lf}, {u"ab", None}},
         {u"ab", {0, 0}, Next | Case | Sel, 0, true, {0, 0}, {0, 1}}, 1, {0, 0}, {0, 1}},
        {"sel_ending_at_column_zero_line_break_find", {{u"ab", Lf}, {u"ab", None}},
         {u"b\n", {0, 0}, Next | Case | Sel, 1, false, {0, 0}, {0, 1}}, 0, {1, 0}, {0, 1}},
        {"sel_backward_not_left_of_start", {{u"abab", None}}, {u"ab", {4, 0}, Case | Sel, 0, false, {1, 0}, {4, 0}},
         0, {2, 0}, {4, 0}},
        {"sel_rejected_match_crossing_end_leaves_outputs", {{u"abcabc", None}},
         {u"bca", {0, 0}, Next | Case | Sel, 0, false, {0, 0}, {3, 0}}, 1, {0, 0}, {3, 0}},
        {"sel_wrap_searches_start_line_to_its_end",
         {{u"", Lf}, {u"xx", Lf}, {u"xx ab", Lf}, {u"", Lf}, {u"zzzzz", None}},
         {u"ab", {4, 2}, Next | Case | Sel | Around, 0, false, {0, 1}, {5, 4}}, 0, {3, 2}, {5, 2}},
        {"sel_past_the_document_end_backward", {{u"ab", Lf}, {u"xab", None}},
         {u"ab", {0, 0}, Case | Sel, 0, false, {0, 1}, {5, 99}}, 0, {1, 1}, {3, 1}},
        {"sel_before_the_document_forward", {{u"ab", Lf}, {u"xab", None}},
         {u"ab", {0, 5}, Next | Case | Sel, 0, false, {0, -4}, {2, 1}}, 0, {0, 0}, {2, 0}},
        {"box_only_between_columns", {{u"ab ab", Lf}, {u"ab ab", None}},
         {u"ab", {0, 0}, Next | Case | Sel, 0, false, {1, 0}, {5, 1}, true}, 0, {3, 0}, {5, 0}},
        {"hidden_lines_skipped", {{u"ab", Lf, true}, {u"x", Lf}, {u"ab", None}}, {u"ab", {0, 0}, Next | Case}, 0,
         {0, 2}, {2, 2}, true},
        {"hidden_line_left_out_of_join", {{u"ab", Lf}, {u"zz", Lf, true}, {u"cd", None}},
         {u"ab\ncd", {0, 0}, Next | Case, 1}, 0, {0, 0}, {2, 2}, true},
        {"everything_hidden_finds_nothing", {{u"ab", Lf, true}, {u"ab", None, true}}, {u"ab", {0, 0}, Next | Case}, 1,
         {}, {}, true},
    };
}

// The parameter is a row index into EdgeCases().
class FindEdgeCaseTest : public testing::TestWithParam<size_t> {};

TEST_P(FindEdgeCaseTest, GivesTheExpectedMatch)
{
    // The row is copied. EdgeCases() returns a temporary vector, which is gone after this
    // statement, so a reference to the element would dangle.
    const CEdgeCase c = EdgeCases()[GetParam()];
    CFindDoc doc;
    find_model::Fill(doc, c.lines, c.filter);
    doc.m_nRestrictTop = c.restrictTop;
    doc.m_nRestrictBottom = c.restrictBottom;
    const CHit hit = RunFind(doc, c.call);
    ASSERT_EQ(hit.status, c.status);
    // Above 1 are failure codes, for which no positions are promised.
    if (c.status > 1)
        return;
    // A find without a match must leave both outputs as they went in. In
    // sel_rejected_match_crossing_end_leaves_outputs, "bca" exists at columns 1 to 4 but crosses
    // the selection end at 3, and {0, 0} to {3, 0} must come back.
    const CPointU s = c.status == 0 ? c.s : c.call.selStart;
    const CPointU e = c.status == 0 ? c.e : c.call.selEnd;
    EXPECT_EQ(hit.s.x, s.x);
    EXPECT_EQ(hit.s.y, s.y);
    EXPECT_EQ(hit.e.x, e.x);
    EXPECT_EQ(hit.e.y, e.y);
    if (c.status == 0) {
        // A line end counts as one unit here whatever its kind: "ab\ncd" found across a CR LF
        // still reports length 5. Case folding keeps the length too.
        EXPECT_EQ(hit.len, int(c.call.find.size()));
        EXPECT_EQ(hit.text.size(), c.call.find.size());
    }
}

// The range excludes its upper end, so it covers each row once. Gtest uses the row name as part of
// the test name, so names must be unique and consist of ASCII letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, FindEdgeCaseTest, testing::Range<size_t>(0, EdgeCases().size()),
                         [](const testing::TestParamInfo<size_t>& info) { return EdgeCases()[info.param].name; });

TEST(FindDispatchTest, KindsAndStoragesNotBuiltYetAreRefused)
{
    CFindDoc doc;
    Text(doc, {u"12 ab"});
    std::u16string replaced;
    CPointU s, e;
    // The find text is fixed at "ab", which stands at column 3. A match at 0 can therefore come
    // just from the number range. The last argument, the prepared fuzzy pattern, is always null
    // here.
    auto run = [&](const CNumRange* range, const CRegex* regex, uint64_t flags) {
        return uint32_t(doc.FindStringLogical(u"ab", {0, 0}, s, e, false, flags, replaced, nullptr, range, regex, 0,
                                              false, false, nullptr, nullptr, 0, nullptr));
    };
    CNumRange range;  // every integer
    // Found at 0 to 2, which is "12": given a range, the find text is not what is searched for.
    EXPECT_EQ(run(&range, nullptr, Next), 0u);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(e.x, 2);
    EXPECT_EQ(run(&range, nullptr, Next | ovExFindFuzzy), 0u) << "a number range wins over fuzzy";
    EXPECT_EQ(run(nullptr, nullptr, Next | ovExFindFuzzy), BadFind) << "a fuzzy find without its prepared pattern";
    // The refused fuzzy call before it does not disturb a plain find on the same document.
    EXPECT_EQ(run(nullptr, nullptr, Next), 0u);
}

TEST(FindDispatchTest, LinesReadInPlaceAreSearchedAlsoFuzzily)
{
    CTestDoc doc;
    CTempTestFile file("ab\ncd 12\n");
    // Code page 65001 is UTF-8. The lines stay in the file, so these finds go through the loader
    // instead of text held in records.
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
    std::u16string replaced;
    CPointU s, e;
    auto run = [&](const char16_t* find, const CNumRange* range, uint64_t flags, const CFuzzyFind* fuzzy = nullptr) {
        // Reset before each run, so a position left by the previous find cannot satisfy the next
        // check. The find is called with skip set, from the start of the document.
        s = e = CPointU{-7, -7};
        return uint32_t(doc.FindStringLogical(find, {0, 0}, s, e, true, flags, replaced, nullptr, range, nullptr, 0,
                                              false, false, nullptr, nullptr, 0, fuzzy));
    };
    EXPECT_EQ(run(u"cd", nullptr, Next), 0u);
    EXPECT_EQ(s.y, 1);
    CNumRange range;  // every integer
    // An empty find text is accepted with a number range, though a plain find refuses it. The
    // match is "12" at column 3 of "cd 12".
    EXPECT_EQ(run(u"", &range, Next | ovExFindFuzzy), 0u) << "a number range wins over fuzzy";
    EXPECT_EQ(s.x, 3);
    CFuzzyFind fuzzy;
    // The pattern has to be prepared before the fuzzy find and passed along with the flag; the
    // flag alone gives an error, as the test above shows.
    ASSERT_TRUE(g_HostFuzzy.SetFind(&fuzzy, u"cd", 2, false));
    EXPECT_EQ(run(u"cd", nullptr, Next | ovExFindFuzzy, &fuzzy), 0u);
    EXPECT_EQ(s.y, 1);
    EXPECT_EQ(s.x, 0);
}

// The match text of a find over a line longer than the find buffers keep (read from the
// temporary line file into them) is still there after the call while the caller holds the
// buffers: forward and backward, matching case or not.
TEST(FindDispatchTest, MatchTextOfALongLineLivesWhileTheBuffersAreHeld)
{
    // The constant counts bytes, but here it is used as a number of two-byte units, which is what
    // makes the line too long to be kept.
    const size_t units = size_t(FindBufferKeptBytes);  // twice the bytes a buffer keeps
    std::u16string line(units, u'x');
    // Five units replace five, so the line length stays the same and the match starts exactly 10
    // units before its end.
    line.replace(units - 10, 5, u"Abcde");
    for (const uint64_t flags : {ovFindNext | ovFindReplaceCase, uint64_t(ovFindNext), uint64_t(ovFindReplaceCase),
                                 uint64_t(0)}) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << flags);
        CFindDoc doc;
        std::unique_ptr<CTempTestFile> file;
        // The temporary-file storage is what makes the find read the line into the buffers. "zz"
        // gives a second line for the backward search to start from.
        ASSERT_TRUE(FillDocument(doc, EDocStorage::TempFile, line + u"\nzz", file));
        const bool next = (flags & ovFindNext) != 0;
        const CCall c{(flags & ovFindReplaceCase) ? u"Abcde" : u"abcde", next ? CPointU{0, 0} : CPointU{2, 1}, flags};
        const CHit hit = RunFind(doc, c);
        ASSERT_EQ(hit.status, 0u);
        EXPECT_EQ(hit.s.x, int64_t(units - 10));
        // The text comes from the document, not from the find string: a search for "abcde" still
        // returns "Abcde".
        EXPECT_EQ(hit.text, u"Abcde");
    }
}

TEST(FindDispatchTest, AnyForwardTypeFlagSearchesForward)
{
    CFindDoc doc;
    Text(doc, {u"ab ab ab"});
    // Starting on the match at column 3, a forward search takes it at once. Backward it would end
    // at 5, beyond the start, so the last line of this test expects the match at 0.
    for (uint64_t forward : {ovFindNext, ovFindBookmark, ovFindSelectAll, ovFindExtract}) {
        const CHit hit = RunFind(doc, CCall{u"ab", {3, 0}, forward | Case});
        EXPECT_EQ(hit.s.x, 3) << std::hex << forward;
    }
    EXPECT_EQ(RunFind(doc, CCall{u"ab", {3, 0}, Case}).s.x, 0) << "none of them: backward";
}

TEST(FindDispatchTest, BoxIsIgnoredOutsideASelection)
{
    CFindDoc doc;
    Text(doc, {u"ab ab"});
    // Neither the selection flag nor a real selection is given; the positions stay at -7. If the
    // box were applied, its columns would exclude the match at 3.
    CCall call{u"ab", {1, 0}, Next | Case};
    call.box = true;
    const CHit hit = RunFind(doc, call);
    EXPECT_EQ(hit.status, 0u);
    EXPECT_EQ(hit.s.x, 3);
}

TEST(FindDispatchTest, EmptyDocumentFindsNothing)
{
    // The document is left without any records, which Text cannot produce. Wrapping must not turn
    // this into an error or an endless search in either direction.
    CFindDoc doc;
    EXPECT_EQ(doc.GetLineCount(), 0);
    EXPECT_EQ(RunFind(doc, CCall{u"ab", {0, 0}, Next | Case | Around}).status, 1u);
    EXPECT_EQ(RunFind(doc, CCall{u"ab", {0, 0}, Case | Around}).status, 1u);
}

TEST(FindDispatchTest, WrapClearsTheBackwardAnchor)
{
    CFindDoc doc;
    Text(doc, {u"ab", u"x"});
    doc.m_bFindAnchorSet = true;
    EXPECT_EQ(RunFind(doc, CCall{u"ab", {0, 1}, Next | Case}).status, 1u);
    EXPECT_TRUE(doc.m_bFindAnchorSet) << "no wrap, no change";
    EXPECT_EQ(RunFind(doc, CCall{u"ab", {0, 1}, Next | Case | Around}).status, 0u);
    EXPECT_FALSE(doc.m_bFindAnchorSet);
}

// ---- progress and cancel -------------------------------------------------------------

int64_t g_nClock = 0;
int64_t TestClock()
{
    // Advances first and returns the new value, so two reads always lie a full second apart.
    return g_nClock += 1000;
}

/// Answers "cancel" at the k-th report.
class CCancelAt : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        // The base class does its own work first; its return value is dropped and the answer is
        // decided by the count below.
        CDocProgress::ReportPos(pos, total, usePart);
        // Reads the variable instead of calling TestClock, which would move the clock on.
        m_nLastTime = g_nClock;
        // False means cancel. With m_nCancelAt 5, reports 1 to 4 return true and the fifth returns
        // false. The default is far more than these tests reach.
        return ++m_nReports < m_nCancelAt;
    }
    int m_nReports = 0;
    int m_nCancelAt = 1000000;
};

class CCancelDoc : public CTestDoc {
public:
    // The finder asks the document for its progress object, so this override is enough to put the
    // counting one in its place.
    CDocProgress* GetProgress() override { return &m_progress; }
    CCancelAt m_progress;
};

TEST(FindProgressTest, ReportsAtTheIntervalAndCancels)
{
    CCancelDoc doc;
    Text(doc, std::vector<std::u16string>(100, u"xxxx"));
    doc.m_findTuning.m_pfnNowMs = TestClock;
    // The clock keeps its value between tests, so the last report time is aligned with it before
    // the first find.
    doc.m_progress.m_nLastTime = g_nClock;
    doc.m_progress.Start(10, 0, 0, false);
    EXPECT_EQ(RunFind(doc, CCall{u"ab", {0, 0}, Next | Case}).status, 1u);
    EXPECT_EQ(doc.m_progress.m_nReports, 9) << "99 loop lines, a check every 10";
    doc.m_progress.Start(0, 0, 0, false);
    // Reset by hand: the counter belongs to the derived class, and Start of the base class does
    // not touch it.
    doc.m_progress.m_nReports = 0;
    EXPECT_EQ(RunFind(doc, CCall{u"ab", {0, 0}, Next | Case}).status, 1u);
    EXPECT_EQ(doc.m_progress.m_nReports, 0) << "interval 0: never";
    doc.m_progress.Start(-1, 0, 0, false);
    doc.m_progress.m_nReports = 0;
    doc.m_progress.m_nCancelAt = 5;
    // Wrapping is on, so a finder that treated the cancel as a plain miss would go on from the top
    // and report more than five times.
    EXPECT_EQ(RunFind(doc, CCall{u"ab", {0, 0}, Next | Case | Around}).status, Cancelled);
    EXPECT_EQ(doc.m_progress.m_nReports, 5);
}

// Makes a range from line y0, column x0 to line y1, column x1. The end is entered twice in each
// triple of the initializer.
CSel MakeSel(int64_t y0, int32_t x0, int64_t y1, int32_t x1)
{
    return CSel{y0, y1, y1, x0, x1, x1, 0};
}

struct CWalk {
    uint32_t status;
    CPointU s, e;
    // -9 is neither an index nor a result, so a walk that never set the index is noticed.
    int sel = -9;
};

// Runs the front end over a list of ranges and adds the selection flag itself, so callers pass
// direction, case and wrap. The two points {0, -1} stand for no cell block; the cell tests do the
// reverse and pass null for the ranges.
CWalk Walk(CDocCore& doc, const std::u16string& find, CPointU start, uint64_t flags, std::vector<CSel>& sels,
           bool skip = false)
{
    // Starts at status 1 and leaves sel at its default.
    CWalk w{1, {}, {}};
    std::u16string replaced;
    w.status = uint32_t(doc.FindStringLogicalInitRegexp(find.c_str(), start, w.s, w.e, skip, flags | Sel, replaced,
                                                        nullptr, nullptr, nullptr, 0, false, false, &sels, &w.sel,
                                                        nullptr, nullptr, CPointU{0, -1}, CPointU{0, -1}, 0, nullptr));
    return w;
}

// Three ranges, bottom-first: lines 4-5 (index 0), 2-3 (index 1), 0-1 (index 2).
std::vector<CSel> ThreeRanges()
{
    // Because the list runs bottom-first, going down the document means going down the indices:
    // from 2 to 1 to 0. A wrap continues at 2.
    return {MakeSel(4, 0, 5, 2), MakeSel(2, 0, 3, 2), MakeSel(0, 0, 1, 2)};
}

TEST(FindMultiSelectionTest, ForwardGoesDownTheDocumentAndWrapsOnce)
{
    CFindDoc doc;
    Text(doc, {u"xx", u"xx", u"xx", u"xx", u"ab", u"xx", u"ab"});
    std::vector<CSel> sels = ThreeRanges();
    CWalk w = Walk(doc, u"ab", {0, 0}, Next | Case, sels);
    EXPECT_EQ(w.status, 0u);
    EXPECT_EQ(w.s.y, 4);
    EXPECT_EQ(w.sel, 0);
    CFindDoc empty;
    // The one match is outside the ranges, so even a search with wrap has to end with "not found"
    // after going round once.
    Text(empty, {u"xx", u"xx", u"xx", u"xx", u"xx", u"xx", u"ab"});
    EXPECT_EQ(Walk(empty, u"ab", {0, 0}, Next | Case | Around, sels).status, 1u);
}

TEST(FindMultiSelectionTest, StartRules)
{
    CFindDoc doc;
    Text(doc, {u"ab", u"xx", u"ab", u"xx", u"ab", u"xx"});
    std::vector<CSel> sels = ThreeRanges();
    EXPECT_EQ(Walk(doc, u"ab", {2, 1}, Next | Case, sels).status, 1u)
        << "forward from a range's end: that range does not count, and no other holds the start";
    EXPECT_EQ(Walk(doc, u"ab", {2, 1}, Case, sels).s.y, 0) << "backward from a range's end: it counts";
    std::vector<CSel> gap = {MakeSel(4, 0, 4, 2), MakeSel(0, 0, 0, 2)};
    EXPECT_EQ(Walk(doc, u"ab", {0, 2}, Next | Case, gap).status, 1u) << "a start in no range";
    std::vector<CSel> none;
    EXPECT_EQ(Walk(doc, u"ab", {0, 0}, Next | Case, none).status, 1u);
}

TEST(FindMultiSelectionTest, WrapComesBackToTheFirstRangeWithoutSearchingItTwice)
{
    CFindDoc doc;
    Text(doc, {u"ab", u"xx", u"xx", u"xx", u"xx", u"xx"});
    std::vector<CSel> sels = ThreeRanges();
    // From the middle range forward: lowest range, then (wrap) the highest one.
    CWalk w = Walk(doc, u"ab", {0, 2}, Next | Case | Around, sels);
    EXPECT_EQ(w.status, 0u);
    EXPECT_EQ(w.sel, 2);
    // From the highest range past its match: the others, and not the highest again.
    EXPECT_EQ(Walk(doc, u"ab", {1, 0}, Next | Case | Around, sels).status, 1u);
}

TEST(FindMultiSelectionTest, CancelInARangeEndsTheWalk)
{
    CCancelDoc doc;
    Text(doc, std::vector<std::u16string>(30, u"xxxx"));
    doc.m_findTuning.m_pfnNowMs = TestClock;
    std::vector<CSel> sels = {MakeSel(20, 0, 29, 4), MakeSel(10, 0, 19, 4), MakeSel(0, 0, 9, 4)};
    // Each round replays the same walk with the cancel one check later. The report count must stop
    // at exactly k: a walk that took the cancel for a miss would enter the next range and report
    // again.
    for (int k = 1; k <= 12; ++k) {
        doc.m_progress.Start(-1, 0, 0, false);
        doc.m_progress.m_nReports = 0;
        doc.m_progress.m_nCancelAt = k;
        const CWalk w = Walk(doc, u"ab", {0, 0}, Next | Case | Around, sels);
        EXPECT_EQ(w.status, Cancelled) << "cancel at check " << k;
        EXPECT_EQ(doc.m_progress.m_nReports, k) << "no range searched after the cancel";
    }
}

TEST(FindCellBlockTest, SearchesTheCellsOfEachLine)
{
    CFindDoc doc;
    Text(doc, {u"ab,x,ab", u"x", u"x,ab,x", u"ab,ab,ab"});
    // Needed for the cell split: with this mode the commas divide each line into cells.
    doc.m_nCsvMode = 1;
    std::u16string replaced;
    auto run = [&](CPointU start, uint64_t flags) {
        CWalk w{1, {}, {}};
        w.status = uint32_t(doc.FindStringLogicalInitRegexp(u"ab", start, w.s, w.e, false, flags | Sel, replaced,
                                                            nullptr, nullptr, nullptr, 0, false, false, nullptr,
                                                            nullptr, nullptr, nullptr, CPointU{1, 0}, CPointU{1, 3}, 0,
                                                            nullptr));
        return w;
    };
    CWalk w = run({0, 0}, Next | Case);
    EXPECT_EQ(w.status, 0u) << "line 0's cell 1 holds none, line 1 has no cell 1";
    EXPECT_EQ(w.s.y, 2);
    EXPECT_EQ(w.s.x, 2);
    w = run({6, 3}, Case);
    EXPECT_EQ(w.status, 0u);
    EXPECT_EQ(w.s.y, 3) << "backward from the end of line 3's cell";
    EXPECT_EQ(w.s.x, 3);
    w = run({3, 3}, Case);
    EXPECT_EQ(w.s.y, 2) << "nothing before the start in line 3's cell: on to line 2";
}

TEST(FindHashTest, HashesLinesOfTheRange)
{
    CFindDoc doc;
    Text(doc, {u""});
    uint64_t h = 0;
    // The range excludes its end: 0 to 1 is one line. An empty line adds the running value to
    // itself, so 5381 becomes 10762.
    ASSERT_EQ(doc.GetHash(&h, 0, 1), 0);
    EXPECT_EQ(h, 10762u);
    CFindDoc two;
    Text(two, {u"a", u"bc"});
    // The end 256 is far beyond the two lines and is accepted; just the existing lines are hashed.
    ASSERT_EQ(two.GetHash(&h, 0, 256), 0);
    uint64_t expected = 5381;
    // Each line starts from the running value, takes every unit as d * 101 + unit, and is then
    // added to the running value. For "a": 5381 * 101 + 97 = 543578, and 5381 + 543578 = 548959.
    // The next line begins from that sum, so the order of lines matters. Line ends do not enter.
    uint64_t d = expected * 101 + u'a';
    expected += d;
    d = (expected * 101 + u'b') * 101 + u'c';
    expected += d;
    EXPECT_EQ(h, expected);
    ASSERT_EQ(two.GetHash(&h, 1, 1), 0);
    EXPECT_EQ(h, 5381u) << "an empty range";
}

// The candidate jump: every few lines the pre-scan names the next line; the result is the
// same as without it, and -2 switches it off.
std::vector<std::pair<int64_t, int64_t>> g_asks;
bool g_bSwitchOff = false;
/// A faithful pre-scan of the test document: line 150 is the only candidate.
int64_t ScriptedCandidate(CDocCore*, int64_t first, int64_t last, const char16_t*, int64_t, const char16_t*, uint64_t,
                          bool)
{
    // Recorded before the switch-off check, so refused asks are counted too.
    g_asks.emplace_back(first, last);
    if (g_bSwitchOff)
        return -2;
    return first <= 150 && 150 <= last ? 150 : -1;
}

TEST(FindCandidateJumpTest, JumpsToTheNamedLineAndCanBeSwitchedOff)
{
    const int saved = g_nMaxThread;
    // The jump needs more than one thread; the last part of this test shows that with 1 it is
    // never asked.
    g_nMaxThread = 4;
    CFindDoc doc;
    std::vector<std::u16string> lines(200, u"xx");
    lines[150] = u"ab";
    Text(doc, lines);
    doc.m_findTuning.m_nJumpEvery = 3;
    // Lowered so that a document of 200 lines is long enough for jumping.
    doc.m_findTuning.m_nJumpMinLines = 10;
    doc.m_findTuning.m_pfnCandidateLine = ScriptedCandidate;
    g_bSwitchOff = false;
    g_asks.clear();
    CHit hit = RunFind(doc, CCall{u"ab", {0, 0}, Next | Case});
    EXPECT_EQ(hit.s.y, 150);
    ASSERT_EQ(g_asks.size(), 1u);
    EXPECT_EQ(g_asks[0], (std::pair<int64_t, int64_t>(4, 199))) << "asked at the fourth loop line";
    g_asks.clear();
    hit = RunFind(doc, CCall{u"ab", {0, 199}, Case});
    EXPECT_EQ(hit.s.y, 150);
    ASSERT_EQ(g_asks.size(), 1u);
    EXPECT_EQ(g_asks[0], (std::pair<int64_t, int64_t>(0, 195))) << "backward: from the floor to the line";
    g_asks.clear();
    hit = RunFind(doc, CCall{u"ab", {0, 160}, Next | Case | Around});
    EXPECT_EQ(hit.s.y, 150) << "no candidate before the end, then the wrap finds it";
    EXPECT_GE(g_asks.size(), 2u);
    g_bSwitchOff = true;
    g_asks.clear();
    // After -2 the finder walks line by line to 150 and must not ask again. Without that memory it
    // would ask every few lines on the way.
    hit = RunFind(doc, CCall{u"ab", {0, 0}, Next | Case});
    EXPECT_EQ(hit.s.y, 150);
    EXPECT_EQ(g_asks.size(), 1u) << "switched off after the first answer";
    g_nMaxThread = 1;
    g_asks.clear();
    hit = RunFind(doc, CCall{u"ab", {0, 0}, Next | Case});
    EXPECT_EQ(hit.s.y, 150);
    EXPECT_TRUE(g_asks.empty()) << "one thread: no jump";
    g_nMaxThread = saved;
}

}  // namespace

namespace {

// Shown-line steps within [low, high): hidden lines are passed, the bounds stop the walk.
TEST(StepTextIndexTest, Table)
{
    CFindDoc doc;
    // Lines 1, 2 and 5 hidden.
    std::vector<CLine> lines;
    for (int i = 0; i < 8; ++i)
        lines.push_back(CLine{u"x", Lf, i == 1 || i == 2 || i == 5});
    lines.back().kind = None;
    // The filter argument is true here; the hidden flags of the records are set for this filtered
    // view.
    find_model::Fill(doc, lines, true);
    struct CStep {
        int64_t line, n, low, high, expected;
    };
    const CStep steps[] = {
        {0, 0, 0, 8, 0},   {0, 1, 0, 8, 3},  {0, 2, 0, 8, 4},  {0, 3, 0, 8, 6},   {3, 2, 0, 8, 6},
        {6, 5, 0, 8, 7},   {3, 9, 0, 5, 4},  {4, 1, 0, 6, 4},  {6, -1, 0, 8, 4},  {6, -3, 0, 8, 0},
        {6, -9, 0, 8, 0},  {4, -2, 2, 8, 3}, {7, -2, 5, 8, 6}, {3, -1, 1, 8, 3},
    };
    for (const CStep& s : steps)
        EXPECT_EQ(StepTextIndex(&doc, s.line, s.n, s.low, s.high), s.expected)
            << "from " << s.line << " by " << s.n << " in [" << s.low << ", " << s.high << ")";
}

TEST(SetFoundRangeTest, MapsWindowOffsetsToLinesAndColumns)
{
    // Window "ab\ncd\nef": lines 10, 11, 12; entries at the starts of the second and third.
    const char16_t* win = u"ab\ncd\nef";
    // Offsets in the window at which the second and third lines begin. The first line has no
    // entry, as it starts at 0.
    const int64_t table[] = {3, 6};
    CPointU s, e;
    SetFoundRange(table, win, win + 1, win + 3, 10, s, e, 2);
    EXPECT_EQ(s.x, 1);
    EXPECT_EQ(s.y, 10);
    EXPECT_EQ(e.x, 0) << "an end on an entry is column 0 of the next line";
    EXPECT_EQ(e.y, 11);
    SetFoundRange(table, win, win + 7, win + 8, 10, s, e, 2);
    EXPECT_EQ(s.y, 12);
    EXPECT_EQ(s.x, 1);
    EXPECT_EQ(e.x, 2);
}

TEST(SetFoundRangeTest, EdgeCases)
{
    // Window "ab\ncd\nef" of lines F, F + 1, F + 2 (entries 3 and 6).
    const char16_t* win = u"ab\ncd\nef";
    const int64_t table[] = {3, 6};
    struct CCase {
        const char* name;
        // j is the number of entries in use. With 0 the table is ignored and the offset itself is
        // the column, even across the line breaks in the window.
        int64_t first, start, end, j;
        CPointU foundStart, foundEnd;
    };
    // One below the largest value. The last case starts at Big - 1 and adds two entries, which
    // gives Big: the line number comes close to the limit without overflowing.
    constexpr int64_t Big = std::numeric_limits<int64_t>::max() - 1;
    const CCase cases[] = {
        {"start_0_end_at_first_entry", 10, 0, 3, 2, {0, 10}, {0, 11}},
        {"start_exactly_at_entry", 10, 3, 5, 2, {0, 11}, {2, 11}},
        {"across_two_line_ends", 10, 1, 7, 2, {1, 10}, {1, 12}},
        {"end_exactly_at_last_entry", 10, 4, 6, 2, {1, 11}, {0, 12}},
        {"no_entries_plain_column", 10, 4, 7, 0, {4, 10}, {7, 10}},
        {"lines_kept_below_the_largest", Big - 1, 7, 8, 2, {1, Big}, {2, Big}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPointU s, e;
        SetFoundRange(table, win, win + c.start, win + c.end, c.first, s, e, c.j);
        EXPECT_EQ(s.x, c.foundStart.x);
        EXPECT_EQ(s.y, c.foundStart.y);
        EXPECT_EQ(e.x, c.foundEnd.x);
        EXPECT_EQ(e.y, c.foundEnd.y);
    }
}

TEST(FindHexViewTest, LineBreaksOfTheFindTextAreDroppedAndNothingJoinsLines)
{
    CFindDoc doc;
    Text(doc, {u"41 42 ", u"43 44 "});
    // Set after filling; the find below is expected to behave as the hex view does because of this
    // value.
    doc.m_nCodePage = 65540;
    std::u16string replaced;
    CPointU s, e;
    const auto status = uint32_t(doc.FindStringLogicalInitRegexp(
        u"42 \r\n43", {0, 0}, s, e, false, Next | Case, replaced, nullptr, nullptr, nullptr, 1, false, false, nullptr,
        nullptr, nullptr, nullptr, CPointU{0, -1}, CPointU{0, -1}, 0, nullptr));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(s.x, 3);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(e.x, 2);
    EXPECT_EQ(e.y, 1);
}

TEST(FindCellBlockTest, CancelInALineEndsTheWalk)
{
    CCancelDoc doc;
    // No line contains "zz", so nothing but the cancel can end this walk early.
    std::vector<std::u16string> lines(40, u"x,long cell without the word,x");
    Text(doc, lines);
    doc.m_nCsvMode = 1;
    doc.m_findTuning.m_pfnNowMs = TestClock;
    doc.m_progress.Start(-1, 0, 0, false);
    // The very first report answers "cancel". The block below covers all 40 lines, so going on to
    // a second line would show up as a further report.
    doc.m_progress.m_nCancelAt = 1;
    std::u16string replaced;
    CPointU s, e;
    // Without flag 0x8 each line's call searches on through the document, where the
    // progress checks run; the first cancel must end the walk over the block's lines.
    const auto status = uint32_t(doc.FindStringLogicalInitRegexp(
        u"zz", {0, 0}, s, e, false, Next | Case, replaced, nullptr, nullptr, nullptr, 0, false, false, nullptr,
        nullptr, nullptr, nullptr, CPointU{1, 0}, CPointU{1, 39}, 0, nullptr));
    EXPECT_EQ(status, Cancelled);
    EXPECT_EQ(doc.m_progress.m_nReports, 1) << "the walk stopped at the first cancel";
}

}  // namespace

// A cell block over lines whose text is not in their records (the temporary line file,
// a file read in place) is read through the line loader: its matches are found on every
// storage.
TEST(FindCellBlockTest, FindsOnEveryStorage)
{
    std::u16string text;
    for (int i = 0; i < 50; ++i)
        text += i == 37 ? u"needle,x,needle\n" : u"needle,x,y\n";
    for (const EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        CFindDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, storage, text, file));
        doc.m_nCsvMode = 1;
        std::u16string replaced;
        // Impossible values, so the checks below cannot pass on outputs that were never written.
        CPointU s{-7, -7}, e{-7, -7};
        const auto status = uint32_t(doc.FindStringLogicalInitRegexp(
            u"needle", {0, 0}, s, e, false, Next | Case | ovFindReplaceSelOnly, replaced, nullptr, nullptr, nullptr, 1, false, false, nullptr,
            nullptr, nullptr, nullptr, CPointU{2, 0}, CPointU{2, 49}, 0, nullptr));
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(s.y, 37);
        // "needle," takes 7 units and "x," takes 2, so cell 2 starts at column 9, and the six
        // units of the match end at 15.
        EXPECT_EQ(s.x, 9);
        EXPECT_EQ(e.x, 15);
    }
}
