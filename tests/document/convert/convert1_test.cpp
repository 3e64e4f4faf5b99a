// The selection conversions through the convert driver: the partial first and last
// line, the parallel run and its worker frame in every storage and scope, the case and
// normalization Kinds against a reference of their own, parallel against serial, and the
// faults (out of memory, failing stores and flushes, stops, records not made).

#include "core/document/convert/column_span.h"
#include "core/document/convert/convert_data.h"
#include "core/document/convert/convert_frame.h"
#include "core/document/convert/convert_table.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/memory/new_array.h"
#include "tests/document/convert/convert_doc.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace convert_test;

// As signed values these failures are negative, which the tests rely on when they check for a
// status below 0. Success has two values: 0 when some text changed and 1 when nothing did.
constexpr ov::HRESULT E_FAIL_ = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_NOTIMPL_ = ov::HRESULT(0x80004001u);
constexpr ov::HRESULT E_INVALIDARG_ = ov::HRESULT(0x80070057u);
constexpr ov::HRESULT E_ABORT_ = ov::HRESULT(0x80004004u);
constexpr ov::HRESULT E_OUTOFMEMORY_ = ov::HRESULT(0x8007000Eu);

// ---- The reference ------------------------------------------------------------------

std::u16string RefCase(uint32_t id, const std::u16string& span)
{
    // The output has exactly the length of the span, so a case conversion never moves the text
    // after it. The choice below has three branches, and an id other than 0 and 1 falls into
    // capitalizing; of the ids up to 4, the reference is therefore good for 0, 1 and 4 only.
    std::u16string out(span.size(), u'\0');
    (id == 0 ? MakeLowerFast : id == 1 ? MakeUpperFast : MakeCapitalize)(span.data(), out.data(), long(span.size()));
    return out;
}

// Ids 5, 6 and 7 select NFC, NFD and NFKC, and any other id gets NFKD, so a caller must pass 5 to
// 8. The result may be longer or shorter than the span.
std::u16string RefNormalize(uint32_t id, const std::u16string& span)
{
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* n = id == 5   ? icu::Normalizer2::getNFCInstance(err)
                                : id == 6 ? icu::Normalizer2::getNFDInstance(err)
                                : id == 7 ? icu::Normalizer2::getNFKCInstance(err)
                                          : icu::Normalizer2::getNFKDInstance(err);
    // This constructor makes a read-only alias of the caller's units instead of a copy, and false
    // says that they need not end in a null. The span must therefore outlive src.
    icu::UnicodeString src(false, reinterpret_cast<const UChar*>(span.data()), int32_t(span.size()));
    icu::UnicodeString dst = n->normalize(src, err);
    // The reference for id 7 is NFKC followed by an NFC pass; the other ids take a single pass.
    if (id == 7)
        dst = icu::Normalizer2::getNFCInstance(err)->normalize(dst, err);
    return std::u16string(reinterpret_cast<const char16_t*>(dst.getBuffer()), size_t(dst.length()));
}

// The span is converted with no view of the text around it, so a capitalized span starts a word at
// its first letter and a normalized one cannot compose with a mark that follows it.
std::u16string RefSpan(uint32_t id, const std::u16string& span)
{
    return id <= 4 ? RefCase(id, span) : RefNormalize(id, span);
}

/// Plain cells of a line split at sep: the span of cells first..last, or false.
bool RefCells(const std::u16string& line, char16_t sep, int32_t first, int32_t last, size_t& s, size_t& k)
{
    // Holds the index of the first unit of each cell. For "a,b,c,d,e" it becomes 0, 2, 4, 6, 8;
    // cells 2 to 3 then start at 4 and end at 8 - 1 = 7, which gives "c,d" with the separator
    // between them included.
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == sep)
            starts.push_back(i + 1);
    // A line with too few cells leaves s and k unwritten, so callers may read them only after a
    // true result.
    if (int32_t(starts.size()) <= first)
        return false;
    s = starts[size_t(first)];
    // When the line ends before the last wanted cell, the span runs to the end of the line.
    const size_t e = int32_t(starts.size()) > last + 1 ? starts[size_t(last) + 1] - 1 : line.size();
    k = e - s;
    // An empty span counts as nothing to convert, the same as a missing cell.
    return k > 0;
}

// ---- The driver -------------------------------------------------------------------

TEST(Convert1Driver, RangesPartialLinesAndResults)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        uint32_t id;
        CPointU start, end;
        ov::HRESULT result;
        std::vector<std::u16string> after;
        int64_t endX;
        long changed;
    };
    const CCase cases[] = {
        {"inside_one_line", {u"hello world", u"next"}, 1, {6, 0}, {9, 0}, 0, {u"hello WORld", u"next"}, 9, 1},
        {"to_column_0_of_a_later_line", {u"ab", u"cd", u"ef"}, 1, {0, 0}, {0, 2}, 0, {u"AB", u"CD", u"ef"}, 0, 2},
        {"middle_to_column_0", {u"abcd", u"ef", u"gh"}, 1, {2, 0}, {0, 2}, 0, {u"abCD", u"EF", u"gh"}, 0, 2},
        {"into_the_last_line", {u"ab", u"cd", u"efgh"}, 1, {1, 0}, {2, 2}, 0, {u"aB", u"CD", u"EFgh"}, 2, 3},
        {"first_part_unchanged_run_empty", {u"aBC", u"DEF"}, 1, {1, 0}, {0, 1}, 1, {u"aBC", u"DEF"}, 0, 0},
        {"first_partial_alone_changes", {u"abc", u"DEF"}, 1, {1, 0}, {3, 1}, 0, {u"aBC", u"DEF"}, 3, 1},
        {"nothing_changes", {u"ABC", u"DEF"}, 1, {0, 0}, {3, 1}, 1, {u"ABC", u"DEF"}, 3, 0},
        {"nfd_of_the_last_part_moves_the_end", {u"x", u"\u00e9\u00e9z"}, 6, {0, 0}, {2, 1}, 0,
         {u"x", u"e\u0301e\u0301z"}, 4, 1},
        {"nfc_inside_one_line_shrinks", {u"ae\u0301b"}, 5, {1, 0}, {3, 0}, 0, {u"a\u00e9b"}, 2, 1},
        {"id_outside_the_table", {u"ab", u"cd"}, 0x20005, {0, 0}, {2, 1}, E_FAIL_, {u"ab", u"cd"}, 2, 0},
        {"flags_16_mask_to_lower_case", {u"AB", u"CD"}, 16, {0, 0}, {2, 1}, 0, {u"ab", u"cd"}, 2, 2},
        {"full_width", {u"ab", u"cd"}, 2, {0, 0}, {2, 1}, 0, {u"\uFF41\uFF42", u"\uFF43\uFF44"}, 2, 2},
        {"locale_lower", {u"AB", u"CD"}, 9, {1, 0}, {2, 1}, 0, {u"Ab", u"cd"}, 2, 2},
        {"markdown_to_html_not_built", {u"ab"}, 0x20001, {0, 0}, {2, 0}, E_NOTIMPL_, {u"ab"}, 2, 0},
        {"base64_of_a_plain_selection_not_built", {u"ab"}, 0x1000B, {0, 0}, {2, 0}, E_NOTIMPL_, {u"ab"}, 2, 0},
        {"end_line_outside", {u"ab"}, 1, {0, 0}, {0, 3}, E_INVALIDARG_, {u"ab"}, 0, 0},
        {"flags_above_the_id_are_masked", {u"ab"}, 0x100001, {0, 0}, {2, 0}, 0, {u"AB"}, 2, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(EStore::Memory, c.lines));
        // The conversion moves the end point in place, so each case works on a copy. The checks
        // below also cover refused calls, where the point must stay where it was.
        CPointU end = c.end;
        long changed = 0;
        EXPECT_EQ(d.Convert(c.id, c.start, end, changed), c.result);
        EXPECT_EQ(d.Lines(), c.after);
        EXPECT_EQ(end.x, c.endX);
        EXPECT_EQ(end.y, c.end.y);
        EXPECT_EQ(changed, c.changed);
    }
}

TEST(Convert1Driver, WholeDocumentAndLocaleNames)
{
    CConvertDoc d;
    ASSERT_TRUE(d.Fill(EStore::Memory, {u"one", u"", u"Three"}));
    long changed = 0;
    EXPECT_EQ(d.ConvertAll(1, changed), 0);
    EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"ONE", u"", u"THREE"}));
    EXPECT_EQ(changed, 2);
    // The second run finds only upper case and reports 1. It also leaves the count alone: the 2 is
    // still that of the first run, so a caller who wants the count of one run must set it to 0
    // first.
    EXPECT_EQ(d.ConvertAll(1, changed), 1);
    EXPECT_EQ(changed, 2);

    // A name of 84 units is taken whole; one more unit is refused before any change (a cut
    // name would name another locale).
    const std::u16string name84(84, u'x'), name85(85, u'x');
    CPointU end{5, 2};
    EXPECT_EQ(d.Convert(0, {0, 0}, end, changed, nullptr, -1, -1, name84.c_str()), 0);
    EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"one", u"", u"three"}));
    // The end point is passed by reference, so it is set anew before the second call.
    end = {5, 2};
    EXPECT_EQ(d.Convert(1, {0, 0}, end, changed, nullptr, -1, -1, name85.c_str()), E_INVALIDARG_);
    // The lines are still in lower case, although the refused call asked for upper case.
    EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"one", u"", u"three"}));
}

TEST(Convert1Driver, MultiSelectionEndFollowsTheFirstSelection)
{
    CConvertDoc d;
    ASSERT_TRUE(d.Fill(EStore::Memory, {u"\u00e9a", u"bb", u"c\u00e9c"}));
    // Bottom-first: the list's first selection is the bottom one.
    std::vector<CSel> sels{OneLineSel(2, 1, 2, 2), OneLineSel(0, 0, 1, 0)};
    CPointU end{2, 2};
    long changed = 0;
    EXPECT_EQ(d.Convert(6, {0, 0}, end, changed, &sels), 0);
    EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"e\u0301a", u"bb", u"ce\u0301c"}));
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(sels[0].m_nEndPos, 3);
    EXPECT_EQ(sels[0].m_nCaretPos, 3);  // the caret stood at the end
    EXPECT_EQ(sels[1].m_nEndPos, 2);
    EXPECT_EQ(sels[1].m_nCaretPos, 0);
    EXPECT_EQ(end.x, 3);

    // Whole-text ids with a multi-selection, and selections that do not fit, are refused.
    EXPECT_EQ(d.Convert(0x20001, {0, 0}, end, changed, &sels), E_FAIL_);
    // Two selections on one line are refused even though they do not overlap.
    std::vector<CSel> twoOnALine{OneLineSel(0, 1, 2, 2), OneLineSel(0, 0, 1, 0)};
    EXPECT_EQ(d.Convert(1, {0, 0}, end, changed, &twoOnALine), E_INVALIDARG_);
    std::vector<CSel> pastTheEnd{OneLineSel(1, 0, 9, 9)};
    EXPECT_EQ(d.Convert(1, {0, 0}, end, changed, &pastTheEnd), E_INVALIDARG_);
    EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"e\u0301a", u"bb", u"ce\u0301c"}));
}

// ---- The frame --------------------------------------------------------------------

TEST(Convert1Frame, CellRangesHiddenAndEmptyLines)
{
    struct CCase {
        const char* name;
        CSV mode;
        std::vector<std::u16string> lines;
        int32_t first, last;
        std::vector<std::u16string> after;
        long changed;
    };
    // Cells count from 0. In the first case "a,b,c,d,e" has both cells 2 and 3, "a,b" has neither,
    // and "a,b,cc" has only cell 2, which is still converted; so two lines change. In the escaped
    // case the backslash hides the first comma, which makes c cell 1.
    const CCase cases[] = {
        {"plain_cells", TestMode(u",", false, false, false), {u"a,b,c,d,e", u"a,b", u"a,b,cc", u""}, 2, 3,
         {u"a,b,C,D,e", u"a,b", u"a,b,CC", u""}, 2},
        {"escaped_separator", TestMode(u",", false, false, true), {u"a\\,b,c", u",x,y"}, 1, 1,
         {u"a\\,b,C", u",X,y"}, 2},
        {"quoted_separator", TestMode(u",", true, false, false), {u"\"a,b\",c,d"}, 1, 1, {u"\"a,b\",C,d"}, 1},
        {"two_unit_separator", TestMode(u"::", false, false, false), {u"a::b::c"}, 1, 2, {u"a::B::C"}, 1},
    };
    for (EStore store : {EStore::Memory, EStore::Utf8, EStore::Utf16Be}) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(StoreName(store)) + " " + c.name);
            // Declared before the document, the scope that holds the added mode is destroyed after
            // the document that uses it.
            CModeScope modes;
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, c.lines));
            d.doc.m_nCsvMode = modes.AddMode(c.mode);
            // With a cell range the last line is converted although the end point is in its column
            // 0: in the escaped case ",x,y" on the last line becomes ",X,y". A plain selection
            // with the same end would leave that line out.
            const int64_t last = d.doc.GetLineCount() - 1;
            CPointU end{0, last};
            long changed = 0;
            EXPECT_EQ(d.Convert(1, {0, 0}, end, changed, nullptr, c.first, c.last), 0);
            EXPECT_EQ(d.Lines(), c.after);
            EXPECT_EQ(changed, c.changed);
        }
    }
}

TEST(Convert1Frame, HiddenLinesWithTheFilterOnAndOff)
{
    for (EStore store : {EStore::Memory, EStore::Latin1}) {
        for (const bool filterOff : {false, true}) {
            SCOPED_TRACE(std::string(StoreName(store)) + (filterOff ? " filter off" : " filter on"));
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, {u"ab", u"cd", u"ef"}));
            SetFilterInForce(d.doc, true);
            d.doc.m_bFilterOff = filterOff ? 1 : 0;
            d.doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
            long changed = 0;
            std::vector<CSel> sels{OneLineSel(1, 0, 2, 2)};
            CPointU end{2, 1};
            // The selection lies wholly on the hidden line. With the filter on there is nothing to
            // convert and the status is 1, not a failure.
            EXPECT_EQ(d.Convert(1, {0, 1}, end, changed, &sels), filterOff ? 0 : 1);
            EXPECT_EQ(d.ConvertAll(1, changed), 0);
            EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"AB", filterOff ? u"CD" : u"cd", u"EF"}));
        }
    }
}

TEST(Convert1Frame, ColumnSpanScanners)
{
    struct CCase {
        const char* name;
        CSV mode;
        std::u16string line;
        int32_t first, last;
        bool found;
        int32_t start, length;
    };
    // A span keeps the separators between its cells and the quotes of a quoted cell: cells 2 to 3
    // of "a,b,c,d,e" start at 4 with length 3, and the quoted cell holding x,y has length 5. In
    // the escaped line the cell c starts at 5, as the backslash and the hidden comma each count as
    // a unit. An empty cell is not found.
    const CCase cases[] = {
        {"middle", TestMode(u",", false, false, false), u"a,b,c,d,e", 2, 3, true, 4, 3},
        {"too_few_cells", TestMode(u",", false, false, false), u"a,b", 2, 3, false, 0, 0},
        {"ends_early", TestMode(u",", false, false, false), u"a,b,cc", 2, 3, true, 4, 2},
        {"empty_cell", TestMode(u",", false, false, false), u"a,,c", 1, 1, false, 0, 0},
        {"separator_at_line_start", TestMode(u",", false, false, true), u",b", 1, 1, true, 1, 1},
        {"escaped", TestMode(u",", false, false, true), u"a\\,b,c", 1, 1, true, 5, 1},
        {"quoted", TestMode(u",", true, false, false), u"\"x,y\",z", 0, 0, true, 0, 5},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t s = 0, k = 0;
        ASSERT_EQ(ov::conv1::GetColumnSpan(c.mode, c.line.data(), int32_t(c.line.size()), c.first, c.last, s, k),
                  c.found);
        // The start and the length are compared only for a span that was found; a false result
        // promises nothing about them.
        if (c.found) {
            EXPECT_EQ(s, c.start);
            EXPECT_EQ(k, c.length);
        }
    }
}

// ---- The Kinds, through the workers and the one-line step --------------------------

TEST(Convert1Kinds, WorkersAndOneLineStepAgree)
{
    struct CCase {
        const char* name;
        uint32_t id;
        std::u16string text;
        std::u16string converted;
    };
    const std::u16string fdfa(100, u'\uFDFA');
    // The compatibility decomposition of U+FDFA has 18 units, so 100 of them grow to 1800. The
    // assertion makes sure that the reference itself really grows that far before the case relies
    // on it.
    const std::u16string fdfaKd = RefNormalize(8, fdfa);
    ASSERT_EQ(fdfaKd.size(), 1800u);
    // The capitalize cases fix what starts a word: a letter at the start, after a space or after a
    // parenthesis does, one after an apostrophe, a hyphen or a digit does not. So "1ST" becomes
    // "1st" with no capital at all. The surrogate pair case needs both units read as one
    // character, since neither half has a case of its own.
    const CCase cases[] = {
        {"lower", 0, u"Hello WORLD", u"hello world"},
        {"upper", 1, u"Hello WORLD", u"HELLO WORLD"},
        {"capitalize", 4, u"hELLO wORLD", u"Hello World"},
        {"capitalize_apostrophe", 4, u"don't stop", u"Don't Stop"},
        {"capitalize_hyphen_digit", 4, u"x-ray 3d", u"X-ray 3d"},
        {"capitalize_parenthesis", 4, u"(hello)", u"(Hello)"},
        {"capitalize_leading_digit", 4, u"1ST", u"1st"},
        {"upper_surrogate_pair", 1, u"a\U00010428b", u"A\U00010400B"},
        {"nfd_grows", 6, u"\u00e9", u"e\u0301"},
        {"nfc_shrinks", 5, u"e\u0301", u"\u00e9"},
        {"nfkc_ligature", 7, u"\uFB01", u"fi"},
        {"nfkd_half", 8, u"\u00BD", u"1\u20442"},
        {"nfc_already", 5, u"caf\u00e9", u"caf\u00e9"},
        // The worker's room is grown and the text normalized again: 100 x U+FDFA under NFKD
        // converts (it used to end the whole run with 0x8007007A).
        {"nfkd_grows_past_the_room_mended", 8, fdfa, fdfaKd},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool changes = c.text != c.converted;
        // The workers, over the whole line.
        CConvertDoc d;
        // The end in column 0 of the second line makes the first line a whole one, which goes to
        // the workers and not through the step for partial lines.
        ASSERT_TRUE(d.Fill(EStore::Memory, {c.text, u"x"}));
        long changed = 0;
        CPointU end{0, 1};
        EXPECT_EQ(d.Convert(c.id, {0, 0}, end, changed), changes ? 0 : 1);
        EXPECT_EQ(d.doc.TextOf(0), c.converted);
        EXPECT_EQ(changed, changes ? 1 : 0);
        // The one-line step, over a part starting after column 0 (prefix "#").
        CConvertDoc p;
        // Starting at column 1, behind the prefix, makes this a partial line, so the same text
        // takes the other path and must come out the same.
        ASSERT_TRUE(p.Fill(EStore::Memory, {u"#" + c.text}));
        CPointU pend{int64_t(c.text.size()) + 1, 0};
        changed = 0;
        EXPECT_EQ(p.Convert(c.id, {1, 0}, pend, changed), changes ? 0 : 1);
        EXPECT_EQ(p.doc.TextOf(0), u"#" + c.converted);
        // The end is the prefix plus the converted length: U+FB01 under id 7 moves it from 2 to 3.
        // When nothing changes it stays where it was.
        EXPECT_EQ(pend.x, changes ? int64_t(c.converted.size()) + 1 : int64_t(c.text.size()) + 1);
    }
}

TEST(Convert1Kinds, ASpanIsConvertedOnItsOwn)
{
    // Capitalizing the last three letters of aPPLE starts a word; a combining mark after
    // the span does not compose with it.
    CConvertDoc d;
    ASSERT_TRUE(d.Fill(EStore::Memory, {u"aPPLE", u"xe\u0301"}));
    std::vector<CSel> sels{OneLineSel(1, 0, 2, 2), OneLineSel(0, 2, 5, 5)};
    CPointU end{2, 1};
    long changed = 0;
    EXPECT_EQ(d.Convert(4, {0, 0}, end, changed, &sels), 0);
    EXPECT_EQ(d.doc.TextOf(0), u"aPPle");
    // The selection covers X and e but not the mark in column 2. Over the whole line NFC would
    // join e and the mark into one unit, so a status of 1 shows that the mark was not looked at.
    std::vector<CSel> nfc{OneLineSel(1, 0, 2, 2)};
    end = {2, 1};
    EXPECT_EQ(d.Convert(5, {0, 1}, end, changed, &nfc), 1);
    EXPECT_EQ(d.doc.TextOf(1), u"Xe\u0301");
}

// ---- Model check --------------------------------------------------------------------

/// A seeded document: words of mixed case, accented letters (composed and not), a few
/// empty lines and comma-separated cells.
std::vector<std::u16string> SeededLines(std::mt19937& rng, int count, bool latin1)
{
    static const char16_t* const Words[] = {u"Alpha", u"beta", u"GAMMA", u"d\u00e9j\u00e0", u"e\u0301t\u00e9",
                                            u"x", u"\u00c5ngstr\u00f6m", u"zeta"};
    // The words for Latin-1 have no separate combining mark, because U+0301 cannot be stored in
    // that encoding. Both tables must keep eight entries, as the index below is taken modulo 8.
    static const char16_t* const Latin[] = {u"Alpha", u"beta", u"GAMMA", u"d\u00e9j\u00e0", u"\u00c5ngstr\u00f6m",
                                            u"x", u"zeta", u"\u00dfig"};
    std::vector<std::u16string> lines;
    for (int i = 0; i < count; ++i) {
        std::u16string line;
        // Zero words are possible and give an empty line, which the conversions must pass over
        // unchanged.
        const int words = int(rng() % 6);
        for (int w = 0; w < words; ++w) {
            // About a third of the gaps are commas, so the lines have differing numbers of cells
            // and some have too few for the cell scope.
            if (w)
                line += (rng() % 3 == 0) ? u',' : u' ';
            // The table is taken as a pointer first: g++ 12 with the undefined-behaviour
            // sanitizer reads the first word at every index of a conditional between two
            // arrays, which left the sanitized runs with no accented word.
            const char16_t* const* table = latin1 ? Latin : Words;
            line += table[rng() % 8];
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(Convert1Model, EveryStorageScopeAndKindAgainstTheReference)
{
    // Only ids with a reference are listed: 2 and 3 would fall into the capitalize branch of
    // RefCase.
    const uint32_t ids[] = {0, 1, 4, 5, 6, 7, 8};
    // One generator with a fixed seed runs through all the loops, so each combination gets lines
    // of its own. Adding or removing a combination changes the data of those after it.
    std::mt19937 rng(20261229);
    for (EStore store : AllStores) {
        for (int scope = 0; scope < 3; ++scope) {
            for (uint32_t id : ids) {
                SCOPED_TRACE(std::string(StoreName(store)) + " scope " + std::to_string(scope) + " id " +
                             std::to_string(id));
                std::vector<std::u16string> ref = SeededLines(rng, 60, store == EStore::Latin1);
                CModeScope modes;
                CConvertDoc d;
                ASSERT_TRUE(d.Fill(store, ref));
                const std::string bytes = FileBytes(d);
                // Three slots and a minimum of two items force a parallel run on a document of
                // only 60 lines.
                d.doc.m_nConvertSlotsForTest = 3;
                d.doc.m_nConvertMinItemsForTest = 2;
                const int64_t last = int64_t(ref.size()) - 1;
                std::vector<CSel> sels;
                std::vector<CSel> refSels;
                long changed = 0;
                long refChanged = 0;
                ov::HRESULT status = 0;
                if (scope == 0) {
                    // Every second line from the bottom, a part of it.
                    for (int64_t y = last; y >= 0; y -= 2) {
                        const int32_t n = int32_t(ref[size_t(y)].size());
                        const int32_t a = n ? int32_t(rng() % uint32_t(n + 1)) : 0;
                        // The start is drawn from 0 to n and the end from the start to n, both
                        // inclusive, so empty selections and selections that reach the end of the
                        // line occur. The caret is put at either end at random.
                        const int32_t b = a + (n - a ? int32_t(rng() % uint32_t(n - a + 1)) : 0);
                        sels.push_back(OneLineSel(y, a, b, rng() % 2 ? b : a));
                    }
                    // The copy is taken before the conversion, which updates the ends and carets
                    // of sels in place.
                    refSels = sels;
                    for (CSel& sel : refSels) {
                        std::u16string& line = ref[size_t(sel.m_nStartLine)];
                        const size_t s = size_t(sel.m_nStartPos), k = size_t(sel.m_nEndPos - sel.m_nStartPos);
                        if (k == 0)
                            continue;
                        const std::u16string span = line.substr(s, k), out = RefSpan(id, span);
                        if (out == span)
                            continue;
                        line.replace(s, k, out);
                        // The old end is kept because the caret moves only if it stood there. For
                        // a selection from 1 to 2 that grows by one unit, a caret at 2 goes to 3
                        // and a caret at 1 stays.
                        const int32_t oldEnd = sel.m_nEndPos;
                        sel.m_nEndPos += int32_t(out.size()) - int32_t(k);
                        if (sel.m_nCaretPos == oldEnd)
                            sel.m_nCaretPos = sel.m_nEndPos;
                        ++refChanged;
                    }
                    CPointU end{0, last};
                    status = d.Convert(id, {0, 0}, end, changed, &sels);
                } else if (scope == 1) {
                    for (std::u16string& line : ref) {
                        const std::u16string out = line.empty() ? line : RefSpan(id, line);
                        refChanged += out != line;
                        line = out;
                    }
                    status = d.ConvertAll(id, changed);
                } else {
                    d.doc.m_nCsvMode = modes.AddMode(TestMode(u",", false, false, false));
                    for (std::u16string& line : ref) {
                        // Each cell's text by itself, from the right: the separator between
                        // them stays, and each cell starts a word.
                        bool lineChanged = false;
                        for (int32_t cell = 2; cell >= 1; --cell) {
                            size_t s = 0, k = 0;
                            if (!RefCells(line, u',', cell, cell, s, k))
                                continue;
                            const std::u16string span = line.substr(s, k), out = RefSpan(id, span);
                            lineChanged = lineChanged || out != span;
                            line.replace(s, k, out);
                        }
                        // A line counts once, however many of its cells changed.
                        refChanged += lineChanged;
                    }
                    CPointU end{0, last};
                    status = d.Convert(id, {0, 0}, end, changed, nullptr, 1, 2);
                }
                EXPECT_EQ(status, refChanged ? 0 : 1);
                EXPECT_EQ(changed, refChanged);
                // The texts must match before the selections are compared, since the expected ends
                // were worked out from the reference text.
                ASSERT_EQ(d.Lines(), ref);
                for (size_t k = 0; k < sels.size(); ++k) {
                    EXPECT_EQ(sels[k].m_nEndPos, refSels[k].m_nEndPos);
                    EXPECT_EQ(sels[k].m_nCaretPos, refSels[k].m_nCaretPos);
                }
                EXPECT_TRUE(d.doc.VerifyAllValidPtr());
                EXPECT_EQ(FileBytes(d), bytes);  // the source file is never written
            }
        }
    }
}

TEST(Convert1Model, ParallelEqualsSerial)
{
    std::mt19937 rng(7);
    const std::vector<std::u16string> lines = SeededLines(rng, 400, false);
    for (EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf8}) {
        for (uint32_t id : {1u, 6u}) {
            std::vector<std::u16string> serial;
            long serialChanged = 0, serialSelChanged = 0;
            std::vector<CSel> serialSels;
            // The run with one worker must stay first: it fills the serial results that the later
            // counts are compared with.
            for (int workers : {1, 2, 4, 15}) {
                SCOPED_TRACE(std::string(StoreName(store)) + " id " + std::to_string(id) + " workers " +
                             std::to_string(workers));
                CConvertDoc d;
                ASSERT_TRUE(d.Fill(store, lines));
                d.doc.m_nConvertSlotsForTest = workers;
                d.doc.m_nConvertMinItemsForTest = 2;
                d.doc.SetStagingBytesForTest(256);  // many flushes on the way
                long changed = 0;
                int threads = 0;
                const int64_t last = d.doc.GetLineCount() - 1;
                CPointU end{d.doc.GetLineLength(last, true), last};
                // The driver is called directly because this test needs the thread count it
                // reports, to prove that the requested number of workers really ran.
                EXPECT_EQ(d.doc.DoConvert1(nullptr, {0, 0}, end, id, &threads, nullptr, &changed, {0, -1}, {0, -1},
                                           nullptr, nullptr, 0, nullptr),
                          0);
                EXPECT_EQ(threads, workers);
                // Then the same again over a multi-selection of every line's middle.
                std::vector<CSel> sels;
                // The list is built from the last line up, the order the other tests use for their
                // selections.
                for (int64_t y = last; y >= 0; --y) {
                    const int32_t n = d.doc.GetLineLength(y, true);
                    // For a line of 10 units this selects 3 to 7 with the caret at the end. Short
                    // lines work too: with 2 units or fewer the selection covers the whole line,
                    // and an empty line gives an empty selection.
                    sels.push_back(OneLineSel(y, n / 3, n - n / 3, n - n / 3));
                }
                CPointU selEnd{0, last};
                long selChanged = 0;
                // The second run goes the other way, upper case back to lower and NFD back to NFC,
                // so it works on lines the first run has rewritten, and under NFC they shrink.
                const uint32_t back = id == 1 ? 0 : 5;
                // Both 0 and 1 are accepted here; what the run did is checked by comparing it with
                // the single worker.
                EXPECT_GE(d.Convert(back, {0, 0}, selEnd, selChanged, &sels), 0);
                if (workers == 1) {
                    serial = d.Lines();
                    serialChanged = changed;
                    serialSels = sels;
                    serialSelChanged = selChanged;
                } else {
                    EXPECT_EQ(d.Lines(), serial);
                    EXPECT_EQ(changed, serialChanged);
                    EXPECT_EQ(selChanged, serialSelChanged);
                    ASSERT_EQ(sels.size(), serialSels.size());
                    for (size_t k = 0; k < sels.size(); ++k) {
                        EXPECT_EQ(sels[k].m_nEndPos, serialSels[k].m_nEndPos);
                        EXPECT_EQ(sels[k].m_nCaretPos, serialSels[k].m_nCaretPos);
                    }
                }
            }
        }
    }
}

// ---- Faults --------------------------------------------------------------------------

struct CFaultPlan {
    // The tables below fill these fields by position, so their order must not change. The defaults
    // ask for no fault: -1 means no such line, item or record.
    int64_t line = -1;
    ov::HRESULT status = 0;
    int64_t stopAt = -1;
    int32_t recordsFrom = -1;
    bool flush = false;
};
// The hook gets only the data of the run, so the plan reaches it through this global. It must be
// set before the conversion starts.
CFaultPlan g_plan;
// Copies every field of the plan, the unused ones too, so nothing of an earlier plan stays in the
// data.
void ApplyPlan(CThreadConvert1Data& data)
{
    data.m_nFaultLine = g_plan.line;
    data.m_nFaultStatus = g_plan.status;
    data.m_nStopAtItem = g_plan.stopAt;
    data.m_nFailRecordFrom = g_plan.recordsFrom;
    data.m_bFailFlush = g_plan.flush ? 1 : 0;
}

TEST(Convert1Faults, EveryLineConvertedOrUnchanged)
{
    struct CCase {
        const char* name;
        EStore store;
        uint32_t id;
        CFaultPlan plan;
        bool fails;
        bool allConverted;
    };
    // The plans read as line, status, item to stop at, first record not made, and failing flush.
    // Only the cases where records are not made are expected to succeed, with every line converted
    // by the workers that remain.
    const CCase cases[] = {
        {"out_of_memory_at_a_line", EStore::Memory, 1, {37, E_OUTOFMEMORY_}, true, false},
        {"store_fails_at_a_line", EStore::Utf8, 6, {50, E_FAIL_}, true, false},
        {"store_fails_temp_file", EStore::TempFile, 6, {11, E_FAIL_}, true, false},
        {"out_of_memory_temp_file", EStore::TempFile, 6, {70, E_OUTOFMEMORY_}, true, false},
        {"stopped_at_an_item", EStore::Memory, 1, {-1, 0, 20}, true, false},
        // Lines whose new text waits in the staging buffer keep their old text when the
        // flush that holds it fails (they used to point at text never written).
        {"flush_fails", EStore::TempFile, 6, {-1, 0, -1, -1, true}, true, false},
        // Records not made leave their blocks to the claims of the records made.
        {"records_not_made", EStore::Memory, 1, {-1, 0, -1, 2}, false, true},
        {"records_not_made_file", EStore::Latin1, 6, {-1, 0, -1, 1}, false, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every line holds lower-case letters and an accented letter, so each one changes under
        // upper case and under NFD. A line equal to its reference has therefore really been
        // converted, which makes the count below exact.
        std::vector<std::u16string> lines;
        for (int i = 0; i < 120; ++i)
            lines.push_back(u"line \u00e9 " + std::u16string(size_t(i % 7 + 1), u'a'));
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(c.store, lines));
        d.doc.m_nConvertSlotsForTest = 4;
        d.doc.m_nConvertMinItemsForTest = 2;
        // The plan is in place before the hook is set, and the hook is taken off again after the
        // run so that no later conversion of this document meets the fault.
        g_plan = c.plan;
        d.doc.m_pConvertSeamForTest = &ApplyPlan;
        long changed = 0;
        const ov::HRESULT status = d.ConvertAll(c.id, changed);
        d.doc.m_pConvertSeamForTest = nullptr;
        EXPECT_EQ(status < 0, c.fails) << std::hex << status;
        // The failure itself comes back, not the stop it caused in the other workers.
        if (c.plan.line >= 0) {
            EXPECT_EQ(status, c.plan.status) << std::hex << status;
        }
        const std::vector<std::u16string> after = d.Lines();
        long upper = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::u16string up = RefSpan(c.id, lines[i]);
            // A failed run may stop anywhere, and which lines are done depends on the workers. The
            // promise is per line: the old text or the complete new one, never a mixture.
            EXPECT_TRUE(after[i] == up || after[i] == lines[i]) << i;
            upper += after[i] == up;
        }
        // The line with the fault itself must keep its old text.
        if (c.plan.line >= 0) {
            EXPECT_EQ(after[size_t(c.plan.line)], lines[size_t(c.plan.line)]);
        }
        if (c.allConverted) {
            EXPECT_EQ(upper, long(lines.size()));
        }
        if (c.plan.flush) {
            EXPECT_EQ(upper, 0);  // the lines whose text never reached the file keep the old
        }
        // The count is compared only after a successful run.
        if (!c.fails) {
            EXPECT_EQ(changed, upper);
        }
        EXPECT_TRUE(d.doc.VerifyAllValidPtr());
    }
}

TEST(Convert1Faults, AFailedRunDoesNotConvertTheLastLine)
{
    // The run fails; the last partial line is then left alone so that the failure stands.
    CConvertDoc d;
    ASSERT_TRUE(d.Fill(EStore::Memory, {u"ab", u"cd", u"ef"}));
    g_plan = {1, E_FAIL_};
    d.doc.m_pConvertSeamForTest = &ApplyPlan;
    CPointU end{1, 2};
    long changed = 0;
    EXPECT_EQ(d.Convert(1, {0, 0}, end, changed), E_FAIL_);
    d.doc.m_pConvertSeamForTest = nullptr;
    EXPECT_EQ(d.doc.TextOf(2), u"ef");
    EXPECT_EQ(d.doc.TextOf(1), u"cd");
}

TEST(Convert1Faults, ALineThatCannotBeReadFailsTheRun)
{
    CConvertDoc d;
    ASSERT_TRUE(d.Fill(EStore::Utf8, {u"ab", u"cd", u"ef", u"gh"}));
    CStrLine* rec = d.doc.RecordAt(2);
    rec->SetStoredPos(uint64_t(1) << 40);  // past the end of the file
    long changed = 0;
    const ov::HRESULT status = d.ConvertAll(1, changed);
    // A line that cannot be read must not pass for a line with nothing to change, which would give
    // 1.
    EXPECT_LT(status, 0);
    EXPECT_NE(status, 1);
}

// ---- The blank Kinds: trimming, indenting, unindenting ---------------------------------

TEST(Convert1Blanks, WholeLinesOnTheWorkers)
{
    struct CCase {
        const char* name;
        uint32_t id;
        bool spaces;
        std::u16string text, converted;
    };
    // The unindent results fit an indent of four columns in which U+3000 takes two: six spaces
    // leave two, and three wide blanks leave one. Two spaces and a tab go together, as the tab
    // fills up the same stop. Three spaces and a wide blank also go together, since the wide one
    // reaches across the fourth column.
    const CCase cases[] = {
        {"trim_trailing", 12, false, u"abc  \t\u3000", u"abc"},
        {"trim_trailing_blanks_only", 12, false, u" \t ", u""},
        {"trim_trailing_nothing", 12, false, u"a b", u"a b"},
        {"trim_leading", 13, false, u"\t x", u"x"},
        {"trim_leading_keeps_inner_and_end", 13, false, u"a  b ", u"a  b "},
        {"indent_spaces", 14, true, u"x", u"    x"},
        {"indent_tab", 14, false, u"x", u"\tx"},
        {"unindent_six_spaces", 15, false, u"      x", u"  x"},
        {"unindent_two_tabs", 15, false, u"\t\tx", u"\tx"},
        {"unindent_spaces_then_tab", 15, false, u"  \tx", u"x"},
        {"unindent_ideographic", 15, false, u"\u3000\u3000\u3000x", u"\u3000x"},
        {"unindent_mixed", 15, false, u"   \u3000x", u"x"},
        {"unindent_nothing", 15, false, u"x", u"x"},
    };
    for (EStore store : {EStore::Memory, EStore::Utf16Le}) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(StoreName(store)) + " " + c.name);
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, {c.text, u"z"}));
            const CIndentSettings settings(d.doc, c.spaces);
            long changed = 0;
            CPointU end{0, 1};
            EXPECT_EQ(d.Convert(c.id, {0, 0}, end, changed), c.text != c.converted ? 0 : 1);
            EXPECT_EQ(d.doc.TextOf(0), c.converted);
            // The end in column 0 keeps the second line out, so indenting must not touch it.
            EXPECT_EQ(d.doc.TextOf(1), u"z");
        }
    }
}

TEST(Convert1Blanks, SelectionsAndCells)
{
    {
        // Trailing blanks of a selection inside a line; the selection ends after "b".
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(EStore::Memory, {u"ab  c", u"abcdefg", u"abcd", u""}));
        const CIndentSettings settings(d.doc, true);
        // The selection is the b and the two blanks after it, columns 1 to 4. Trimming looks at
        // the end of the selection and not of the line, so the blanks go although a c follows, and
        // the end moves from 4 to 2.
        std::vector<CSel> trim{OneLineSel(0, 1, 4, 4)};
        CPointU end{0, 0};
        long changed = 0;
        EXPECT_EQ(d.Convert(12, {0, 0}, end, changed, &trim), 0);
        EXPECT_EQ(d.doc.TextOf(0), u"abc");
        EXPECT_EQ(trim[0].m_nEndPos, 2);
        // Indenting selections reaches the next tab stop of the line; an empty selection is
        // indented at its place, an empty line is not.
        std::vector<CSel> indent{OneLineSel(3, 0, 0, 0), OneLineSel(2, 2, 2, 2), OneLineSel(1, 5, 7, 7)};
        end = {0, 3};
        EXPECT_EQ(d.Convert(14, {0, 1}, end, changed, &indent), 0);
        // The stops are at columns 4 and 8. The selection starting at 5 needs three spaces to
        // reach 8, so its end moves from 7 to 10; the empty one at 2 needs two to reach 4 and
        // takes its caret along.
        EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"abc", u"abcde   fg", u"ab  cd", u""}));
        EXPECT_EQ(indent[2].m_nEndPos, 10);
        EXPECT_EQ(indent[1].m_nEndPos, 4);
        EXPECT_EQ(indent[1].m_nCaretPos, 4);
    }
    struct CCase {
        const char* name;
        CSV mode;
        std::u16string line;
        int32_t first, last;
        std::u16string converted;
    };
    // Each cell in the range is trimmed at its own end, not just the end of the whole span: cells
    // 0 to 2 of "a ,b  ,c" become "a,b,c". Blanks inside quotes are text and stay. A last cell
    // past the end of the line is allowed, but a first cell past it leaves the line unchanged.
    const CCase cases[] = {
        {"cells_0_to_2", TestMode(u",", false, false, false), u"a ,b  ,c", 0, 2, u"a,b,c"},
        {"cells_1_to_2", TestMode(u",", false, false, false), u"a ,b  ,c", 1, 2, u"a ,b,c"},
        {"quoted_blanks_stay", TestMode(u",", true, false, false), u"\"a \",b ", 0, 1, u"\"a \",b"},
        {"too_few_cells", TestMode(u",", false, false, false), u"a ,b ", 2, 5, u"a ,b "},
        {"second_cell_only", TestMode(u",", false, false, false), u"a ,b ", 1, 5, u"a ,b"},
        {"one_column", TestMode(u",", false, false, false), u"a ,b ,c", 1, 1, u"a ,b,c"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CModeScope modes;
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(EStore::Memory, {c.line}));
        d.doc.m_nCsvMode = modes.AddMode(c.mode);
        CPointU end{0, 0};
        long changed = 0;
        EXPECT_EQ(d.Convert(12, {0, 0}, end, changed, nullptr, c.first, c.last), c.line != c.converted ? 0 : 1);
        EXPECT_EQ(d.doc.TextOf(0), c.converted);
    }
}

TEST(Convert1Memory, NewArrayNoThrow)
{
    // The caller owns the array, so each result goes straight into a unique_ptr, which also
    // accepts the null of a failed request.
    std::unique_ptr<char16_t[]> units(ov::NewArrayNoThrow<char16_t>(16));
    EXPECT_NE(units, nullptr);
    // A negative count and one far beyond any memory must both come back as null instead of an
    // exception.
    std::unique_ptr<char[]> none(ov::NewArrayNoThrow<char>(-1));
    EXPECT_EQ(none, nullptr);
    std::unique_ptr<char[]> huge(ov::NewArrayNoThrow<char>(int64_t(1) << 62));
    EXPECT_EQ(huge, nullptr);
}

}  // namespace

// A staged line put back after a failed flush is written by the size of the document's
// records: a small record has no wrap word, and writing a whole full record over it
// overwrote the next line's text pointer (another worker's line, at a block's end).
TEST(Convert1Faults, PuttingBackAStagedLineLeavesTheNextRecordAlone)
{
    bool sawSmall = false;
    for (const EStore store : {EStore::TempFile, EStore::Utf8, EStore::Memory}) {
        SCOPED_TRACE(StoreName(store));
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(store, {u"one", u"two", u"three"}));
        // Every copy and comparison below uses this size. With small records, copying a full
        // structure would run on into the next line's record.
        const uint32_t bytes = d.doc.m_aLines.RecordBytes();
        sawSmall |= bytes == SmallRecordBytes;
        // The next line's text pointer made non-null for the check (lines in a file have
        // none), put back before the document goes.
        StrStruct* const nextText = d.doc.RecordAt(1)->m_pText;
        alignas(StrStruct) static char marker[64];
        if (!nextText)
            d.doc.RecordAt(1)->m_pText = reinterpret_cast<StrStruct*>(marker);
        // The copies are taken after the marker is set, so the later comparison of the next record
        // covers the marker too.
        std::vector<char> first(bytes), next(bytes);
        std::memcpy(first.data(), d.doc.RecordAt(0), bytes);
        std::memcpy(next.data(), d.doc.RecordAt(1), bytes);
        CThreadConvert1UniqueData slot;
        CConvertPending pending{0, {}, nullptr, 0, 0};
        // Only the bytes that the document keeps per record are filled in; for a small record the
        // rest of m_before stays as it was initialized.
        std::memcpy(&pending.m_before, d.doc.RecordAt(0), bytes);
        slot.m_pending.push_back(pending);
        d.doc.RecordAt(0)->m_cbStored += 2;  // the store that the failed flush undoes
        EXPECT_EQ(ov::conv1::RestorePending(&d.doc, &slot), 1);
        EXPECT_EQ(std::memcmp(d.doc.RecordAt(0), first.data(), bytes), 0) << "the line is as before";
        EXPECT_EQ(std::memcmp(d.doc.RecordAt(1), next.data(), bytes), 0) << "the next record is untouched";
        // The real pointer has to return before the text is read and before the document is
        // destroyed, or the marker would be taken for a text.
        d.doc.RecordAt(1)->m_pText = nextText;
        EXPECT_EQ(d.doc.TextOf(1), u"two");
        EXPECT_TRUE(slot.m_pending.empty());
    }
    EXPECT_TRUE(sawSmall) << "a document read from a file has small records";
}
