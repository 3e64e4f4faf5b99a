/*
 * Checks the UTF-16 separator scanners, which count separators and widen a list of column widths,
 * in unit and display measure. Small tables fix the edge cases through RunQuoted and RunSimple,
 * which hide the different signatures behind one result. Random lines are then split by the cell
 * scanners, and counts and widths must follow from those cells. Further tests cover widths
 * gathered over several lines and the category cache filled by several threads.
 */
#include "core/csv/sep_count.h"

#include "core/csv/scan.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/unicode/unicode_data.h"
#include "core/runtime/kernels/kernel_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Widths = std::vector<int>;

// Q in the tables stands for the quote.
std::u16string Q(std::u16string text)
{
    for (char16_t& c : text)
        if (c == u'Q')
            c = u'"';
    return text;
}

// The preset -7 is no valid count, so a scanner that does not write its count is noticed. The
// widths start empty, so a scan that measures has to append its entries.
struct CScanResult {
    int m_nCount = -7;
    uint32_t m_nFlags = 0;
    int m_nProblem = -1;
    Widths m_widths;
};

// One quoted scanner family member, chosen by strictness, separator form and measure.
enum class EQuotedForm { Count, Units, Disp };

// Column -1 measures all cells, another value just that cell; the Count form ignores it and leaves
// the widths empty. Without string only sep[0] is used, so a separator of several units needs
// string set. The text must already hold real quotes, since Q is not applied here.
CScanResult RunQuoted(bool lenient, bool string, EQuotedForm form, const std::u16string& text, int column = -1,
                      const char16_t* sep = u",")
{
    CScanResult r;
    const char16_t* b = text.data();
    const char16_t* e = b + text.size();
    const int len = int(std::char_traits<char16_t>::length(sep));
    int* n = &r.m_nCount;
    int* p = &r.m_nProblem;
    Widths& w = r.m_widths;
    if (!string) {
        switch (form) {
        case EQuotedForm::Count:
            r.m_nFlags = lenient ? CountSepQuotedLenient(b, e, n, sep[0], p, u'"') : CountSepQuoted(b, e, n, sep[0], p, u'"');
            break;
        case EQuotedForm::Units:
            // The final false is the Markdown flag, which the string forms do not take.
            r.m_nFlags = lenient ? AdjustSepPosQuotedLenient(b, e, column, n, sep[0], w, p, u'"', false)
                                 : AdjustSepPosQuoted(b, e, column, n, sep[0], w, p, u'"', false);
            break;
        case EQuotedForm::Disp:
            r.m_nFlags = lenient ? AdjustSepPosQuotedLenientDisp(b, e, column, n, sep[0], w, p, u'"', false)
                                 : AdjustSepPosQuotedDisp(b, e, column, n, sep[0], w, p, u'"', false);
            break;
        }
    } else {
        switch (form) {
        case EQuotedForm::Count:
            r.m_nFlags = lenient ? CountSepQuotedLenientStr(b, e, n, sep, len, p, u'"')
                                 : CountSepQuotedStr(b, e, n, sep, len, p, u'"');
            break;
        case EQuotedForm::Units:
            r.m_nFlags = lenient ? AdjustSepPosQuotedLenientStr(b, e, column, n, sep, len, w, p, u'"')
                                 : AdjustSepPosQuotedStr(b, e, column, n, sep, len, w, p, u'"');
            break;
        case EQuotedForm::Disp:
            r.m_nFlags = lenient ? AdjustSepPosQuotedLenientStrDisp(b, e, column, n, sep, len, w, p, u'"')
                                 : AdjustSepPosQuotedStrDisp(b, e, column, n, sep, len, w, p, u'"');
            break;
        }
    }
    return r;
}

// There are no preset values as in CScanResult: a row spells out its count, flags, position and
// widths.
struct CExpected {
    int m_nCount;
    uint32_t m_nFlags;
    int m_nProblem;
    Widths m_widths;
};

struct CQuotedCase {
    const char* m_pszName;
    std::u16string m_text;
    CExpected m_strict;
    CExpected m_lenient;
};

// Sends one row through six entries, two separator forms by three measures, and expects the same
// answer from them. Unit and display widths can share one expected list because the rows are plain
// ASCII, one column to a unit.
void ExpectQuoted(const CQuotedCase& c, bool lenient)
{
    const CExpected& x = lenient ? c.m_lenient : c.m_strict;
    for (bool string : {false, true}) {
        for (EQuotedForm form : {EQuotedForm::Count, EQuotedForm::Units, EQuotedForm::Disp}) {
            SCOPED_TRACE(testing::Message() << c.m_pszName << (lenient ? " lenient" : " strict")
                                            << (string ? " string" : " unit") << " form " << int(form));
            const CScanResult r = RunQuoted(lenient, string, form, Q(c.m_text));
            EXPECT_EQ(r.m_nCount, x.m_nCount);
            EXPECT_EQ(r.m_nFlags, x.m_nFlags);
            EXPECT_EQ(r.m_nProblem, x.m_nProblem);
            // The Count form has no width list to fill, so the row's widths do not apply to it.
            if (form != EQuotedForm::Count) {
                EXPECT_EQ(r.m_widths, x.m_widths);
            }
        }
    }
}

// The quoting edge cases. Strict scans stop at a quote that cannot belong to a cell of
// this line (the record may go on); lenient scans flag the same quote but count and
// measure the cells as the cell scanners split them. Rows marked MENDED differ from the
// older lenient rule, which raised the cell index at a quote inside an unquoted cell
// (aQbQ,c: 2 separators, widths 0 4 1) and stopped counting at an unterminated quote
// (Qa,b: 0 separators): the line then was laid out one column off and reported a false
// count mismatch on top of its quote problem.
TEST(SepCount, QuotedEdgeCases)
{
    // Widths include the quotes: in Qa,bQ,c the first cell is 5 units and its comma is no
    // separator. The lenient scan of x,aQb,c,d reports the quote at 3 and goes on to 3 separators
    // and four widths, while the strict one keeps only the width of x. In abQQcd,efQ the comma
    // falls inside a quoted section, so the line is one cell of 10. After QaQ, the empty last cell
    // gets no width, although a,b, without a quote ends in a 0.
    const CQuotedCase cases[] = {
        {"quoted_sep", u"Qa,bQ,c", {1, 0, -1, {5, 1}}, {1, 0, -1, {5, 1}}},
        {"doubled_quote", u"QaQQbQ,c", {1, 0, -1, {6, 1}}, {1, 0, -1, {6, 1}}},
        {"quote_in_cell_MENDED", u"aQbQ,c", {1, 8, -1, {}}, {1, 8, 1, {4, 1}}},
        {"unterminated", u"Qab", {0, 8, 0, {3}}, {0, 8, 0, {3}}},
        {"unterminated_after_pair", u"QaQQb", {0, 8, 3, {5}}, {0, 8, 3, {5}}},
        {"text_after_close", u"QabQx,c", {1, 8, -1, {}}, {1, 8, 3, {5, 1}}},
        {"no_quote", u"a,b,", {2, 0, -1, {1, 1, 0}}, {2, 0, -1, {1, 1, 0}}},
        {"final_sep_after_quote", u"QaQ,", {1, 0, -1, {3}}, {1, 0, -1, {3}}},
        {"close_at_end", u"a,QbQ", {1, 0, -1, {1, 3}}, {1, 0, -1, {1, 3}}},
        {"unterminated_sep_after_MENDED", u"Qa,b", {0, 8, 0, {4}}, {1, 8, 0, {2, 1}}},
        {"second_cell_problem_MENDED", u"x,aQb,c,d", {2, 8, -1, {1}}, {3, 8, 3, {1, 3, 1, 1}}},
        {"ordinary_then_section", u"abQQcd,efQ", {1, 8, -1, {}}, {0, 8, 2, {10}}},
        {"empty", u"", {0, 0, -1, {0}}, {0, 0, -1, {0}}},
    };
    for (const CQuotedCase& c : cases) {
        ExpectQuoted(c, false);
        ExpectQuoted(c, true);
    }
}

// A position that is already set wins over a later one: the quote here is at 1, yet problem stays
// 5. Flags and count are delivered all the same. A caller that wants the position of this scan
// must pass -1.
TEST(SepCount, ProblemPositionKeptWhenSet)
{
    int count = 0, problem = 5;
    const std::u16string text = Q(u"aQb,c");
    EXPECT_EQ(CountSepQuotedLenient(text.data(), text.data() + text.size(), &count, u',', &problem, u'"'), 8u);
    EXPECT_EQ(problem, 5);
    EXPECT_EQ(count, 1);
}

// Escape, plain, one-column, empty-line, Markdown padding and short-row cases.
enum class EScanner { EscUnit, EscStr, EscDisp, EscMd, PlainUnit, PlainStr, PlainDisp, PlainMd, QuotedMd };

// m_start is the width list as earlier lines left it and m_widths the list after the call. Text is
// used as written, without the Q notation, so a backslash has to be a real one.
struct CSimpleCase {
    const char* m_pszName;
    EScanner m_scanner;
    const char16_t* m_pszSep;
    std::u16string m_text;
    int m_nColumn;
    // Count and Md scanners treat absent outer pipes as empty cells: a | b gives 3 and widths 0 2
    // 2 0. The Disp scanners follow the short-row rule instead: a|bcd over {0, 1} leaves the
    // second entry at 1 and returns 0, while a|b|cd raises its last entry to 2 and returns 2. An
    // entry that does not exist yet is still appended, as for abc over an empty list.
    bool m_bMarkdown;
    Widths m_start;
    int m_nCount;
    Widths m_widths;
};

// Brings two kinds of entry to one result: some return the count, others return flags and write
// the count through a pointer. For the latter the flags are checked to be 0 here, so a row cannot
// describe a line with a quote problem. The widths are changed in place.
int RunSimple(const CSimpleCase& c, Widths& w)
{
    const char16_t* b = c.m_text.data();
    const char16_t* e = b + c.m_text.size();
    const char16_t* s = c.m_pszSep;
    const int len = int(std::char_traits<char16_t>::length(s));
    int count = -7, problem = -1;
    switch (c.m_scanner) {
    case EScanner::EscUnit:
        if (c.m_nColumn == -2)
            return CountSepEsc(s[0], b, e);
        return AdjustSepPosEsc(s[0], b, e, c.m_nColumn, w);
    case EScanner::EscStr:
        if (c.m_nColumn == -2)
            return CountSepEscStr(s, len, b, e);
        return AdjustSepPosEscStr(s, len, b, e, c.m_nColumn, w);
    // This scanner and PlainDisp, PlainMd and QuotedMd have no count form here, so their rows must
    // not use column -2.
    case EScanner::EscDisp:
        return AdjustSepPosEscDisp(s[0], b, e, c.m_nColumn, w, c.m_bMarkdown);
    case EScanner::EscMd:
        if (c.m_nColumn == -2) {
            EXPECT_EQ(CountSepEscMd(c.m_bMarkdown, s[0], b, e, &count), 0u);
        } else {
            EXPECT_EQ(AdjustSepPosEscMd(c.m_bMarkdown, s[0], b, e, c.m_nColumn, w, &count), 0u);
        }
        return count;
    // Without quotes or escapes each separator unit counts, so the general character counter gives
    // the count form.
    case EScanner::PlainUnit:
        if (c.m_nColumn == -2)
            return int(CountCharW(b, e, s[0]));
        return AdjustSepPosPlain(s[0], b, e, c.m_nColumn, w);
    case EScanner::PlainStr:
        if (c.m_nColumn == -2)
            return CountSepStr(s, len, b, e);
        EXPECT_EQ(AdjustSepPosPlainStr(s, len, b, e, c.m_nColumn, w, &count), 0u);
        return count;
    case EScanner::PlainDisp:
        return AdjustSepPosPlainDisp(s[0], b, e, c.m_nColumn, w, c.m_bMarkdown);
    case EScanner::PlainMd:
        EXPECT_EQ(AdjustSepPosPlainMd(c.m_bMarkdown, s[0], b, e, c.m_nColumn, w, &count), 0u);
        return count;
    case EScanner::QuotedMd:
        EXPECT_EQ(AdjustSepPosQuotedLenient(b, e, c.m_nColumn, &count, s[0], w, &problem, u'"', c.m_bMarkdown), 0u);
        return count;
    }
    // Each listed scanner returns from its own case; this value matches no row's count, so an
    // enumerator without a case would fail its row.
    return -1;
}

// Widths only grow: abc,d,ef over {1, 5} gives {3, 5, 2}, raising the first entry, keeping the
// larger second and appending the third. With one column asked for, skipped entries are filled
// with 0, so column 1 of ab,cde,f gives {0, 3}; a column past the last cell changes nothing. The
// returned count covers the whole line in either case.
TEST(SepCount, EscapePlainAndMarkdownCases)
{
    const std::u16string bs = u"\\";
    // Column -2 asks for the count form.
    const CSimpleCase cases[] = {
        {"esc_escaped", EScanner::EscUnit, u",", u"a" + bs + u",b", -1, false, {}, 0, {4}},
        {"esc_double_backslash", EScanner::EscUnit, u",", u"a" + bs + bs + u",b", -1, false, {}, 0, {5}},
        {"esc_first_unit", EScanner::EscUnit, u",", u",a", -1, false, {}, 1, {0, 1}},
        {"esc_final_sep_measured", EScanner::EscUnit, u",", u"a,", -1, false, {}, 1, {1, 0}},
        {"esc_count", EScanner::EscUnit, u",", u"a" + bs + u",b,c", -2, false, {}, 1, {}},
        {"esc_str", EScanner::EscStr, u"::", u"a" + bs + u"::b::c", -1, false, {}, 1, {5, 1}},
        {"esc_str_count", EScanner::EscStr, u"::", u"::a" + bs + u"::b", -2, false, {}, 1, {}},
        {"esc_str_display", EScanner::EscStr, u"::", u"\u4e2d::a", -1, false, {}, 1, {2, 1}},
        {"plain_str", EScanner::PlainStr, u"::", u"a::::b", -1, false, {}, 2, {1, 0, 1}},
        {"plain_str_short", EScanner::PlainStr, u"::", u"a:", -1, false, {}, 0, {2}},
        {"plain_str_count", EScanner::PlainStr, u"::", u"a:::::b", -2, false, {}, 2, {}},
        {"plain_str_display", EScanner::PlainStr, u"::", u"a::\u4e2d\u4e2d", -1, false, {}, 1, {1, 4}},
        {"plain_one_column", EScanner::PlainUnit, u",", u"ab,cde,f", 1, false, {}, 2, {0, 3}},
        {"plain_one_column_missing", EScanner::PlainUnit, u",", u"ab,c", 3, false, {}, 1, {}},
        {"plain_one_column_keeps_larger", EScanner::PlainUnit, u",", u"ab,c", 1, false, {9, 9, 9}, 1, {9, 9, 9}},
        {"esc_one_column_missing", EScanner::EscUnit, u",", u"ab,c", 3, false, {7}, 1, {7}},
        {"plain_existing_then_append", EScanner::PlainUnit, u",", u"abc,d,ef", -1, false, {1, 5}, 2, {3, 5, 2}},
        {"plain_fewer_cells", EScanner::PlainUnit, u",", u"abc", -1, false, {1, 5}, 0, {3, 5}},
        {"plain_empty_line", EScanner::PlainUnit, u",", u"", -1, false, {}, 0, {0}},
        {"esc_empty_line", EScanner::EscUnit, u",", u"", -1, false, {}, 0, {0}},
        {"md_empty_line", EScanner::PlainMd, u"|", u"", -1, true, {}, 2, {0, 0, 0}},
        {"md_no_outer_pipes", EScanner::PlainMd, u"|", u"a | b", -1, true, {}, 3, {0, 2, 2, 0}},
        {"md_outer_pipes_kept", EScanner::EscMd, u"|", u" |a| ", -1, true, {}, 2, {1, 1, 1}},
        {"md_lead_pipe_only", EScanner::EscMd, u"|", u"|a", -1, true, {}, 2, {0, 1, 0}},
        {"md_count", EScanner::EscMd, u"|", u"a|b", -2, true, {}, 3, {}},
        {"md_flag_clear", EScanner::PlainMd, u"|", u"a | b", -1, false, {}, 1, {2, 2}},
        {"md_quoted_no_quote_path", EScanner::QuotedMd, u"|", u"a | b", -1, true, {}, 3, {0, 2, 2, 0}},
        // Short-row rule: cell 0 or 1 without a separator after it, on an existing entry.
        {"md_short_row_cell0", EScanner::PlainDisp, u"|", u"abc", -1, true, {1}, 0, {1}},
        {"md_short_row_cell1", EScanner::EscDisp, u"|", u"a|bcd", -1, true, {0, 1}, 0, {1, 1}},
        {"md_short_row_appending", EScanner::PlainDisp, u"|", u"abc", -1, true, {}, 0, {3}},
        {"md_short_row_cell2", EScanner::PlainDisp, u"|", u"a|b|cd", -1, true, {0, 0, 0}, 2, {1, 1, 2}},
        {"disp_no_markdown", EScanner::PlainDisp, u"|", u"a|\u4e2dx", -1, false, {5, 1}, 1, {5, 3}},
    };
    for (const CSimpleCase& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Each row works on its own copy, and count rows expect it back unchanged.
        Widths w = c.m_start;
        EXPECT_EQ(RunSimple(c, w), c.m_nCount);
        EXPECT_EQ(w, c.m_widths);
    }
}

TEST(SepCount, DisplayWidth)
{
    const int wideCjk = g_abCharWidth[0x4E2D];
    // The cjk row and the string-separator rows above count on a width of 2, so a different table
    // value stops the test here.
    ASSERT_EQ(wideCjk, 2);
    struct CCase {
        const char* m_pszName;
        std::u16string m_text;
        int m_nWidth;
    };
    // Most rows take widths from g_abCharWidth, so they check how characters combine and not what
    // the table holds. In the line that starts with e, U+0301 adds its own table width; after
    // U+00FF the same mark joins the e and adds nothing. The enclosing mark U+20DD does not join,
    // and a surrogate pair is measured as one character.
    const CCase cases[] = {
        {"ascii", u"abc", 3},
        {"empty", u"", 0},
        {"zero_width_space", u"a\u200Bb", 2},
        {"nbsp", u"\u00A0", 1},
        {"cjk", u"\u4e2d\u6587", 4},
        {"surrogate_pair", u"\U0001F600", ov::UnicodeCharacterWidth(0x1F600, g_bBasicAmbiguousWide)},
        {"mark_first_in_walk", u"e\u0301", 1 + g_abCharWidth[0x0301]},
        {"mark_joins_inside_walk", u"\u00FFe\u0301", g_abCharWidth[0x00FF] + 1},
        {"enclosing_mark_not_joined", u"\u00FFa\u20DD", g_abCharWidth[0x00FF] + 1 + g_abCharWidth[0x20DD]},
        {"variation_selector", u"\u2764\uFE0F", g_abCharWidth[0x2764]},
        {"lone_high_surrogate", u"a\xD83D", 1 + g_abCharWidth[0xD83D]},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        EXPECT_EQ(CellDispWidth(c.m_text.data(), c.m_text.data() + c.m_text.size()), c.m_nWidth);
    }
    // A mark after the span's end is not taken into the span's last character.
    const std::u16string split = u"\u00FFe\u0301";
    EXPECT_EQ(CellDispWidth(split.data(), split.data() + 2), g_abCharWidth[0x00FF] + 1);
}

// The fourth argument is added to the measured width of the cell. Two characters of width 2 plus 3
// give 7 for column 2, and the columns before it are filled with 0. A sum past INT_MAX, such as 4
// + (INT_MAX - 1), must stop at INT_MAX instead of wrapping to a negative width.
TEST(SepCount, AddCellDispWidthSaturates)
{
    const std::u16string text = u"\u4e2d\u4e2d";
    Widths w;
    AddCellDispWidth(text.data(), text.data() + text.size(), 2, 3, w);
    EXPECT_EQ(w, (Widths{0, 0, 7}));
    AddCellDispWidth(text.data(), text.data() + text.size(), 2, INT_MAX - 1, w);
    EXPECT_EQ(w[2], INT_MAX);
    AddCellDispWidth(text.data(), text.data() + text.size(), 0, INT_MAX, w);
    EXPECT_EQ(w[0], INT_MAX);
}

// A separator string without units would match everywhere: every entry refuses it.
TEST(SepCount, EmptySeparatorRefused)
{
    // The text holds a misplaced quote on purpose: flags of 0 and an untouched problem position
    // show that the separator is refused before quotes are looked at.
    const std::u16string text = Q(u"aQ,b::c");
    const char16_t* b = text.data();
    const char16_t* e = b + text.size();
    const char16_t* sep = u"";
    // One list is shared by the width calls below and compared at the end, so a single write by
    // one of them is noticed.
    Widths w{4};
    int count = -7, problem = -1;
    EXPECT_EQ(CountSepEscStr(sep, 0, b, e), 0);
    EXPECT_EQ(AdjustSepPosEscStr(sep, 0, b, e, -1, w), 0);
    EXPECT_EQ(CountSepStr(sep, 0, b, e), 0);
    EXPECT_EQ(AdjustSepPosPlainStr(sep, 0, b, e, -1, w, &count), 0u);
    EXPECT_EQ(count, 0);
    using FCount = uint32_t (*)(const char16_t*, const char16_t*, int*, const char16_t*, int, int*, char16_t);
    for (FCount f : {FCount(CountSepQuotedStr), FCount(CountSepQuotedLenientStr)}) {
        // Set back before each call, since the 0 from the call before would hide a count that is
        // not written.
        count = -7;
        EXPECT_EQ(f(b, e, &count, sep, 0, &problem, u'"'), 0u);
        EXPECT_EQ(count, 0);
    }
    using FWidth = uint32_t (*)(const char16_t*, const char16_t*, int, int*, const char16_t*, int, Widths&, int*,
                                char16_t);
    for (FWidth f : {FWidth(AdjustSepPosQuotedStr), FWidth(AdjustSepPosQuotedStrDisp),
                     FWidth(AdjustSepPosQuotedLenientStr), FWidth(AdjustSepPosQuotedLenientStrDisp)}) {
        count = -7;
        // The length is -1 here, not 0, so a negative length has to be refused as well.
        EXPECT_EQ(f(b, e, -1, &count, sep, -1, w, &problem, u'"'), 0u);
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(problem, -1);
    EXPECT_EQ(w, Widths{4});
}

// Random lines over a small alphabet: the separator counts and widths follow the cells
// of the cell scanners.
class CLineMaker {
public:
    explicit CLineMaker(uint32_t seed) : m_rng(seed) {}

    // Half of the lines come from the ASCII alphabet, where four of five pieces are special, and
    // half from one with accents, marks, wide and zero-width characters and a surrogate pair. Zero
    // to 13 pieces are joined, so empty lines occur. The draws share one generator: adding or
    // moving one changes the lines that follow.
    std::u16string Next()
    {
        static const char16_t* const all[] = {u"a",      u"\u00E9", u"\u4E2D", u"\u0301", u"\u200B",
                                              u"\U0001F600", u"\"",  u",",      u"\\",     u"|"};
        static const char16_t* const low[] = {u"a", u"\"", u",", u"\\", u"|"};
        const bool ascii = m_rng() % 2 == 0;
        const int n = int(m_rng() % 14);
        std::u16string line;
        for (int i = 0; i < n; ++i)
            line += ascii ? low[m_rng() % std::size(low)] : all[m_rng() % std::size(all)];
        return line;
    }
    // Gives 0 to n - 1; n must not be 0. It draws from the same generator as Next, so a call also
    // shifts later lines.
    uint32_t Below(uint32_t n) { return m_rng() % n; }

private:
    std::mt19937 m_rng;
};

// With both flags false the mode serves the plain cell scanner. The quoted flag fills two
// constructor arguments, which are positional, so their order matters.
CSV MakeMode(bool escape, bool quoted, const char16_t* sep)
{
    return CSV(u"t", -1, sep, -1, quoted, quoted, 0, 16, 1, 0, escape, 1, false, nullptr, u'"');
}

// On such lines, as CLineMaker builds them, unit and display widths must be equal. U+00A0 itself
// does not qualify, and an empty line does.
bool BelowA0(const std::u16string& s)
{
    for (char16_t c : s)
        if (c >= 0xA0)
            return false;
    return true;
}

// The cell scanners are the reference: a line of n cells has n - 1 separators, and a cell's width
// is its end minus its begin. The fixed seed and the round number in the messages lead back to a
// failing line.
TEST(SepCount, ModelAgainstCellScanners)
{
    const CSV quoted = MakeMode(false, true, u",");
    const CSV quotedPair = MakeMode(false, true, u"|,");
    const CSV escape = MakeMode(true, false, u",");
    const CSV plain = MakeMode(false, false, u",");
    CLineMaker maker(20261218);
    for (int round = 0; round < 200000; ++round) {
        const std::u16string line = maker.Next();
        const char16_t* b = line.data();
        const char16_t* e = b + line.size();
        const int len = int(line.size());
        std::vector<CBeginEnd> cells;
        int rangeLen = 0;
        GetColumnRangeQuoted(&quoted, b, len, 0, 0, &rangeLen, false, &cells, nullptr, nullptr);
        const int nCells = int(cells.size());
        const bool hasQuote = line.find(u'"') != std::u16string::npos;

        for (bool string : {false, true}) {
            const CScanResult count = RunQuoted(true, string, EQuotedForm::Count, line);
            const CScanResult units = RunQuoted(true, string, EQuotedForm::Units, line);
            const CScanResult disp = RunQuoted(true, string, EQuotedForm::Disp, line);
            // Strict and lenient must raise the same flags. Only when there are none do count and
            // widths have to match too, since a strict scan gives up at a bad quote.
            const CScanResult strict = RunQuoted(false, string, EQuotedForm::Units, line);
            ASSERT_EQ(count.m_nCount, nCells - 1) << round;
            ASSERT_EQ(units.m_nCount, nCells - 1) << round;
            ASSERT_EQ(disp.m_nCount, nCells - 1) << round;
            ASSERT_EQ(count.m_nFlags, strict.m_nFlags) << round;
            ASSERT_EQ(count.m_nProblem, units.m_nProblem) << round;
            if (!strict.m_nFlags) {
                ASSERT_EQ(strict.m_nCount, nCells - 1) << round;
                ASSERT_EQ(strict.m_widths, units.m_widths) << round;
            }
            // The empty cell after a final separator of a line with a quote is not measured.
            const bool lastUnmeasured = hasQuote && nCells > 1 && cells.back().m_nBegin == len;
            // For QaQ, there are two cells but one width, while the line a, has no quote and gets
            // both, the last one 0.
            ASSERT_EQ(int(units.m_widths.size()), nCells - (lastUnmeasured ? 1 : 0)) << round;
            ASSERT_EQ(units.m_widths.size(), disp.m_widths.size()) << round;
            for (size_t i = 0; i < units.m_widths.size(); ++i) {
                ASSERT_EQ(units.m_widths[i], cells[i].m_nEnd - cells[i].m_nBegin) << round << " cell " << i;
                ASSERT_EQ(disp.m_widths[i], CellDispWidth(b + cells[i].m_nBegin, b + cells[i].m_nEnd)) << round;
            }
            if (BelowA0(line)) {
                ASSERT_EQ(units.m_widths, disp.m_widths) << round;
            }
            // The range runs to nCells inclusive, so a column just past the last cell is drawn as
            // well.
            const int column = int(maker.Below(uint32_t(nCells) + 1));
            const CScanResult one = RunQuoted(true, string, EQuotedForm::Units, line, column);
            ASSERT_EQ(one.m_nCount, nCells - 1);
            // A measured column gives a list that ends at it, column + 1 entries long. A missing
            // column, or the unmeasured last cell, must leave the list empty.
            if (size_t(column) < units.m_widths.size()) {
                ASSERT_EQ(int(one.m_widths.size()), column + 1) << round;
                ASSERT_EQ(one.m_widths[size_t(column)], units.m_widths[size_t(column)]) << round;
            } else {
                ASSERT_TRUE(one.m_widths.empty()) << round;
            }
        }

        // A separator string of two units.
        std::vector<CBeginEnd> pairCells;
        GetColumnRangeQuoted(&quotedPair, b, len, 0, 0, &rangeLen, false, &pairCells, nullptr, nullptr);
        const CScanResult pair = RunQuoted(true, true, EQuotedForm::Units, line, -1, u"|,");
        const CScanResult pairStrict = RunQuoted(false, true, EQuotedForm::Count, line, -1, u"|,");
        ASSERT_EQ(pair.m_nCount, int(pairCells.size()) - 1) << round;
        ASSERT_EQ(pair.m_nFlags, pairStrict.m_nFlags) << round;
        // Bounded by the widths, not the cells, because a final empty cell may have no entry.
        for (size_t i = 0; i < pair.m_widths.size(); ++i)
            ASSERT_EQ(pair.m_widths[i], pairCells[i].m_nEnd - pairCells[i].m_nBegin) << round;

        // Escape and plain kinds against their cell scanners.
        std::vector<CBeginEnd> escCells, plainCells;
        CsvColumnRangeEsc(&escape, b, len, 0, 0, &rangeLen, false, &escCells, nullptr, nullptr);
        GetColumnRangePlain(&plain, b, len, 0, 0, &rangeLen, false, &plainCells, nullptr, nullptr);
        Widths escW, escStrW, plainW, plainDispW;
        ASSERT_EQ(CountSepEsc(u',', b, e), int(escCells.size()) - 1);
        ASSERT_EQ(AdjustSepPosEsc(u',', b, e, -1, escW), int(escCells.size()) - 1);
        ASSERT_EQ(AdjustSepPosEscStr(u",", 1, b, e, -1, escStrW), int(escCells.size()) - 1);
        ASSERT_EQ(AdjustSepPosPlain(u',', b, e, -1, plainW), int(plainCells.size()) - 1);
        ASSERT_EQ(AdjustSepPosPlainDisp(u',', b, e, -1, plainDispW, false), int(plainCells.size()) - 1);
        ASSERT_EQ(escW.size(), escCells.size());
        ASSERT_EQ(plainW.size(), plainCells.size());
        for (size_t i = 0; i < escCells.size(); ++i) {
            ASSERT_EQ(escW[i], escCells[i].m_nEnd - escCells[i].m_nBegin) << round;
            const int disp = CellDispWidth(b + escCells[i].m_nBegin, b + escCells[i].m_nEnd);
            // The string form measures display width, as the esc_str_display row shows, so it
            // equals the unit form only when the line stays below U+00A0.
            ASSERT_EQ(escStrW[i], BelowA0(line) ? escW[i] : disp) << round;
        }
        for (size_t i = 0; i < plainCells.size(); ++i) {
            ASSERT_EQ(plainW[i], plainCells[i].m_nEnd - plainCells[i].m_nBegin) << round;
            ASSERT_EQ(plainDispW[i], CellDispWidth(b + plainCells[i].m_nBegin, b + plainCells[i].m_nEnd)) << round;
        }
    }
}

// Long lines of well-placed quoted cells (quoted separators, doubled quotes), some with
// one unit changed to a quote or a letter: counts, flags and widths over lines that span
// several 64-unit windows follow the cell scanners.
TEST(SepCount, LongQuotedLinesAgreeWithCellScanners)
{
    const CSV quoted = MakeMode(false, true, u",");
    std::mt19937 rng(91);
    for (int round = 0; round < 20000; ++round) {
        std::u16string line;
        // One line in ten gets 150 to 249 cells, the others 1 to 40.
        const int cells = rng() % 10 == 0 ? 150 + int(rng() % 100) : 1 + int(rng() % 40);
        for (int c = 0; c < cells; ++c) {
            if (c)
                line += u',';
            const int n = int(rng() % 6);
            const bool q = rng() % 3 == 0;
            if (q)
                line += u'"';
            // Doubled quotes and commas go only into quoted cells, and other cells hold just x, so
            // the line is well formed at this point.
            for (int k = 0; k < n; ++k)
                line += q && rng() % 4 == 0 ? (rng() % 2 ? u"\"\"" : u",") : u"x";
            if (q)
                line += u'"';
        }
        // About a quarter of the lines get a stray quote, and as many a y that may overwrite a
        // quote or a comma. The empty check keeps the modulo below from dividing by zero.
        if (rng() % 2 && !line.empty())
            line[rng() % line.size()] = rng() % 2 ? u'"' : u'y';
        const char16_t* b = line.data();
        const int len = int(line.size());
        std::vector<CBeginEnd> ref;
        int rangeLen = 0;
        GetColumnRangeQuoted(&quoted, b, len, 0, 0, &rangeLen, false, &ref, nullptr, nullptr);
        for (bool lenient : {false, true}) {
            const CScanResult count = RunQuoted(lenient, false, EQuotedForm::Count, line);
            const CScanResult units = RunQuoted(lenient, false, EQuotedForm::Units, line);
            // The string entry with the same one-unit separator is a second reference. It also
            // covers strict counts after a problem, where the cell count says nothing.
            const CScanResult slow = RunQuoted(lenient, true, EQuotedForm::Units, line);
            ASSERT_EQ(count.m_nFlags, slow.m_nFlags) << round;
            ASSERT_EQ(count.m_nCount, slow.m_nCount) << round;
            ASSERT_EQ(count.m_nProblem, slow.m_nProblem) << round;
            ASSERT_EQ(units.m_nCount, slow.m_nCount) << round;
            ASSERT_EQ(units.m_widths, slow.m_widths) << round;
            // A strict count can stop early: for Qa,b it is 0 although the line splits into two
            // cells.
            if (lenient || !count.m_nFlags) {
                ASSERT_EQ(count.m_nCount, int(ref.size()) - 1) << round;
            }
        }
    }
}

// Widths accumulate over lines: the all-columns plain fast path (existing entries by the
// kernel, then appended ones) agrees with the one-column form applied per column.
TEST(SepCount, PlainAccumulatesOverLines)
{
    CLineMaker maker(7);
    // Both lists live across the rounds, so a later line meets entries that are already there and
    // has to keep the larger ones.
    Widths all, perColumn;
    for (int round = 0; round < 2000; ++round) {
        const std::u16string line = maker.Next();
        const char16_t* b = line.data();
        const char16_t* e = b + line.size();
        const int count = AdjustSepPosPlain(u',', b, e, -1, all);
        // count separators make count + 1 cells, hence the inclusive bound. Going upward lets the
        // list grow by one entry at a time, and the one-column form must still return the count of
        // the whole line.
        for (int c = 0; c <= count; ++c)
            ASSERT_EQ(AdjustSepPosPlain(u',', b, e, c, perColumn), count);
    }
    EXPECT_EQ(all, perColumn);
}

// The general-category cache filled from many threads at once gives the widths that one
// thread gives.
TEST(SepCount, CategoryCacheFilledConcurrently)
{
    // U+00FF comes first because marks join only inside the walk that such a character starts, as
    // the DisplayWidth rows show. Each code unit from U+0300 to U+1FFF then follows an e.
    std::u16string text = u"\u00FF";
    for (char16_t c = 0x0300; c < 0x2000; ++c)
        text += {u'e', c};
    const int expected = CellDispWidth(text.data(), text.data() + text.size());
    // The single-threaded walk above has filled these entries, so they are zeroed after it and
    // before the threads start; otherwise the threads would only read.
    std::memset(g_anGeneralCategory + 0x0300, 0, 0x2000 - 0x0300);
    // Sized before the threads start, so the vector does not move while each thread writes its own
    // element. A slot still at -1 means that its thread stored nothing.
    std::vector<int> results(15, -1);
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while threads run; text and results are
    // captured by reference and must outlive the joins.
    for (int t = 0; t < 15; ++t)
        threads.emplace_back([&, t] { results[size_t(t)] = CellDispWidth(text.data(), text.data() + text.size()); });
    // Joining comes before the results are read, which makes each thread's write visible here.
    for (std::thread& t : threads)
        t.join();
    for (int r : results)
        EXPECT_EQ(r, expected);
}

}  // namespace
