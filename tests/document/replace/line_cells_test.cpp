// The cell routines of the insert-column extraction: the edge cases of the plain cell
// matching and of the number-range, fuzzy and regular-expression cell matching as one table
// each, the new cell read back through the cell parser for seeded texts in every mode, and
// the faults: a cell text or rebuilt line past the cell bound answers -1 with the output
// buffer and the undo list untouched.

#include "core/csv/cell_quote.h"
#include "core/csv/cell_text.h"
#include "core/document/replace/line/cells.h"
#include "core/document/replace/line/regex_steps.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/num_range.h"
#include "tests/document/replace/line_routines_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace line_model;

using PFN_ROUTINE = int32_t (*)(const CLineArgs&);

/// The modes of the tests for the scope of one: the built-in ones, then an escape mode and
/// a quoting mode with a two-unit separator (numbers 7 and 8).
struct CModes {
    // The table is global, so it is copied before it is rebuilt and put back by the destructor. A
    // mode number is the table index plus one, so the two added entries are 7 and 8 only as long
    // as the built-in modes fill six entries.
    CModes() : m_saved(g_SVArray)
    {
        ov::MakeDefaultCsvModes(g_SVArray);
        g_SVArray.emplace_back(u"Esc", -1, u",", -1, false, false, 0, 16, 1, 0, true, 1, false, nullptr, u'"');
        g_SVArray.emplace_back(u"Two", -1, u"::", -1, true, true, 0, 16, 1, 0, false, 1, false, nullptr, u'"');
    }
    // Runs also when an ASSERT leaves the test early, so the added modes do not reach the next
    // test.
    ~CModes() { g_SVArray = m_saved; }
    // A copy would put the saved table back at its own end, while the first object's test still
    // uses the added modes.
    CModes(const CModes&) = delete;
    CModes& operator=(const CModes&) = delete;
    std::vector<CSV> m_saved;
};
constexpr uint8_t CommaMode = 1, TabMode = 2, EscapeMode = 7, TwoUnitMode = 8;

// Keeps the buffer, undo history and bound of one CLineCall over several runs, so a later run can
// be checked against what an earlier one left. The two mode settings are written into the document
// and stay there until the next object sets them. The matcher pointers are borrowed and must
// outlive the runs.
struct CCellsCall {
    CCellsCall(CTestDoc& doc, uint8_t mode, bool cellMode) : m_call(doc)
    {
        doc.m_nCsvMode = mode;
        doc.m_bCsvCellMode = cellMode ? 1 : 0;
    }
    COutcome Run(PFN_ROUTINE routine, const std::u16string& line, const std::u16string& find, int32_t start,
                 int32_t bound, uint64_t flags = 0, const std::u16string& replace = u"")
    {
        // The routine writes the end it used back into this field, so it is set anew for each run:
        // after a run with -1 on the line abc it reads 3.
        m_call.m_bound = bound;
        CLineArgs a = m_call.Args(line, find, replace, flags, start);
        a.pNumRange = m_pRange;
        a.pFuzzy = m_pFuzzy;
        a.pCtx = m_pCtx;
        a.pCellText = m_pCellText;
        const int32_t result = routine(a);
        COutcome o = m_call.Outcome(result, false);
        // After a failed run the buffer may still hold an earlier run's line, which must not pass
        // for this run's result.
        if (result >= 0 && m_call.m_out.m_p)
            o.line.assign(m_call.m_out.m_p, size_t(m_call.m_lineLen));
        return o;
    }
    CLineCall m_call;
    // These stay null for what a routine does not match with; a test sets the one its routine
    // needs before it calls Run.
    const CNumRange* m_pRange = nullptr;
    const CFuzzyFind* m_pFuzzy = nullptr;
    CRegExpReplaceData* m_pCtx = nullptr;
    char16_t* m_pCellText = nullptr;
};

// A bound of -1 stands for the line's end, result is the number of matches, and want is the whole
// line with the new cell in it. The row whose start lies past the line leaves want empty, because
// it is not compared there.
struct CPlainCase {
    const char* name;
    uint8_t mode;
    bool cellMode;
    std::u16string line, find;
    int32_t start, bound;
    uint64_t flags;
    int32_t result;
    std::u16string want;
};

TEST(LineCells, PlainEdgeCases)
{
    CModes modes;
    constexpr uint64_t Case = ovFindReplaceCase, Word = ovFindReplaceOnlyWord;
    // All matches of the range are joined into one cell: a is found three times in banana, so aaa
    // follows the separator. Matches do not overlap: aa is found twice in aaaa but once in aaa.
    // For the range 0 to 3 of ab,cd the units go in at 3, outside cell mode with the separator
    // after the cell (ab,b,cd), in cell mode with it before (ab,,bcd). A start of -1 with bound 2
    // finds only the a in the tail xa of aaxa and puts the cell at the line's end.
    const CPlainCase cases[] = {
        {"no_match_still_adds_an_empty_cell", CommaMode, false, u"a,b", u"z", 0, 1, Case, 0, u"a,,b"},
        {"empty_line_becomes_the_separator", CommaMode, false, u"", u"z", 0, 0, Case, 0, u","},
        {"a_in_banana", CommaMode, true, u"banana", u"a", 0, -1, Case, 3, u"banana,aaa"},
        {"aa_in_aaaa", CommaMode, true, u"aaaa", u"aa", 0, -1, Case, 2, u"aaaa,aaaa"},
        {"aa_in_aaa", CommaMode, true, u"aaa", u"aa", 0, -1, Case, 1, u"aaa,aa"},
        {"whole_words_cat", CommaMode, true, u"cat concat cat", u"cat", 0, -1, Case | Word, 2,
         u"cat concat cat,catcat"},
        {"whole_words_cats", CommaMode, true, u"cats", u"cat", 0, -1, Case | Word, 0, u"cats,"},
        {"whole_words_cat_dog", CommaMode, true, u"cat_dog", u"cat", 0, -1, Case | Word, 1, u"cat_dog,cat"},
        {"ignore_case_takes_the_line_units", CommaMode, true, u"xAbx", u"ab", 0, -1, 0, 1, u"xAbx,Ab"},
        {"quote_doubled_and_quoted", CommaMode, true, u"a\"b", u"a\"b", 0, -1, Case, 1, u"a\"b,\"a\"\"b\""},
        {"separator_quoted", CommaMode, true, u"a,b", u"a,b", 0, -1, Case, 1, u"a,b,\"a,b\""},
        {"line_break_quoted", CommaMode, true, u"a\rb", u"a\rb", 0, -1, Case, 1, u"a\rb,\"a\rb\""},
        {"escape_mode_escapes_the_separator", EscapeMode, true, u"a,b", u"a,b", 0, -1, Case, 1, u"a,b,a\\,b"},
        {"range_ending_with_the_separator_outside_cell_mode", CommaMode, false, u"ab,cd", u"b", 0, 3, Case, 1,
         u"ab,b,cd"},
        {"range_ending_with_the_separator_in_cell_mode", CommaMode, true, u"ab,cd", u"b", 0, 3, Case, 1, u"ab,,bcd"},
        {"two_unit_separator", TwoUnitMode, false, u"ab::cd", u"c", 4, -1, Case, 1, u"ab::cd::c"},
        {"start_-1_takes_the_tail", CommaMode, true, u"aaxa", u"a", -1, 2, Case, 1, u"aaxa,a"},
        {"start_past_the_line_builds_nothing", CommaMode, true, u"ab", u"a", 3, -1, Case, 0, u""},
        {"after_a_rejected_pair_start_the_unit_after_it", CommaMode, true, u"\U0001F600\xDE00", u"\xDE00", 0, -1,
         Case, 1, u"\U0001F600\xDE00,\xDE00"},
    };
    CTestDoc doc;
    for (const CPlainCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCellsCall call(doc, c.mode, c.cellMode);
        const bool matchCase = c.flags & Case;
        // The select-all and collect flags are added to every row to show that a cells run leaves
        // the ranges and records empty even when it is asked for them.
        const COutcome o = call.Run(matchCase ? ReplaceInCellsMatchCase : ReplaceInCellsIgnoreCase, c.line, c.find,
                                    c.start, c.bound, c.flags | FindMarkFound | ovFindSelectAll | FindCollectRecords);
        EXPECT_EQ(o.result, c.result);
        // A line without a match still gets an empty cell, so the mark has to follow the match
        // count and not the change of the line.
        EXPECT_EQ(o.bMarked, c.result > 0);
        EXPECT_TRUE(o.ranges.empty() && o.infos.empty()) << "no ranges and no records in a cells run";
        // A start equal to the length is still an empty range that gets its cell, as the empty
        // line with start 0 shows; only a start beyond the length leaves the line and the undo
        // list as they were.
        if (c.start > int32_t(c.line.size())) {
            EXPECT_EQ(o.lineLen, int64_t(c.line.size())) << "nothing built";
            EXPECT_TRUE(o.undo.empty());
            continue;
        }
        EXPECT_EQ(o.line, c.want);
        // One record spanning the inserted units, old text empty.
        ASSERT_EQ(o.undo.size(), 1u);
        // The separator is part of the span: banana,aaa has 10 units against 6 in banana, so the
        // record spans 4.
        EXPECT_EQ(o.undo[0].end - o.undo[0].start, int64_t(c.want.size() - c.line.size()));
        EXPECT_TRUE(o.undo[0].bText);
        EXPECT_EQ(o.undo[0].text, u"");
    }
    // The end is written back: -1 becomes the line end.
    CCellsCall call(doc, CommaMode, true);
    call.Run(ReplaceInCellsMatchCase, u"abc", u"b", 0, -1, Case);
    EXPECT_EQ(call.m_call.m_bound, 3);
    // With the document's undo off the line is rebuilt without a record.
    const size_t records = call.m_call.m_history.Size();
    doc.GetOperationState().m_bHistoryOff = true;
    const COutcome o = call.Run(ReplaceInCellsMatchCase, u"abc", u"b", 0, -1, Case);
    doc.GetOperationState().m_bHistoryOff = false;
    EXPECT_EQ(o.line, u"abc,b");
    // The history still holds the record of the run above, so the count is compared with the one
    // taken before and not with zero.
    EXPECT_EQ(o.undo.size(), records);
}

CNumRange Range(const std::u16string& text)
{
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one.
    CNumRange range;
    EXPECT_NE(range.ParseStringChars(text.c_str(), u'.', 0, 0), 0) << "range";
    return range;
}

struct CRegexDeleter {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};

/// A script engine that builds "S" for a match at column 0 and fails for any other.
int FailAfterColumnZero(const char16_t*, int32_t index, int64_t, int32_t, bool, std::u16string& result, void*)
{
    if (index != 0)
        return 0;
    result = u"S";
    return 1;
}

TEST(LineCells, NumberFuzzyAndRegularExpressionEdgeCases)
{
    CModes modes;
    CTestDoc doc;
    {
        // Two numbers one unit apart are both found, each adding its built template.
        const CNumRange range = Range(u"[1,10]");
        CCellsCall call(doc, CommaMode, true);
        call.m_pRange = &range;
        // 12 lies outside the range 1 to 10 and is skipped; the template's group 0 is the matched
        // number, so 3 and 7 give <3> and <7>, joined without a gap.
        const COutcome o = call.Run(ReplaceInCellsNumRange, u"3 7 12", u"", 0, -1, FindMarkFound, u"<\\0>");
        EXPECT_EQ(o.result, 2);
        EXPECT_EQ(o.line, u"3 7 12,<3><7>");
        EXPECT_TRUE(o.bMarked);
        // A number whose template cannot be built fails the line; the buffer is untouched.
        const PFN_RUN_REPLACE_SCRIPT saved = g_HostSettings.m_pfnRunReplaceScript;
        g_HostSettings.m_pfnRunReplaceScript = FailAfterColumnZero;
        doc.m_bReplaceScriptAllowed = true;
        // The buffer already begins with the 3 of the run before, and a rebuilt line would begin
        // with 3 as well, so a stray write could go unnoticed; the q makes it visible.
        call.m_call.m_out.m_p[0] = u'q';
        const size_t undo = call.m_call.m_history.Size();
        // The 3 at column 0 builds S and the 7 at column 2 fails, so the failure comes when part
        // of the cell text already exists.
        EXPECT_EQ(call.Run(ReplaceInCellsNumRange, u"3 7", u"", 0, -1, 0, u"\\J1").result, -1);
        EXPECT_EQ(call.m_call.m_out.m_p[0], u'q');
        EXPECT_EQ(call.m_call.m_history.Size(), undo);
        doc.m_bReplaceScriptAllowed = false;
        g_HostSettings.m_pfnRunReplaceScript = saved;
    }
    {
        // Fuzzy with marks ignored: the units appended are the line's own over the match.
        const CFuzzyCore savedFuzzy = g_HostFuzzy;
        g_HostFuzzy.m_nFlags = 0x1;
        g_HostFuzzy.m_nPercent = 75;
        g_HostFuzzy.m_nMaxEditDist = 2;
        CFuzzyFind find;
        // The pattern is prepared by g_HostFuzzy itself, so its flags and limits are put in place
        // before this call.
        ASSERT_TRUE(g_HostFuzzy.SetFind(&find, u"ex", 2, true));
        CCellsCall call(doc, CommaMode, true);
        call.m_pFuzzy = &find;
        const COutcome o = call.Run(ReplaceInCellsFuzzy, u"e\u0301x ex", u"ex", 0, -1, ovFindReplaceCase);
        EXPECT_EQ(o.result, 2);
        // The first match is three units long (e, the combining accent, x) and the second two, so
        // five units are added although the pattern has two.
        EXPECT_EQ(o.line, u"e\u0301x ex,e\u0301xex");
        // A pattern longer than the range plus its differences finds nothing there.
        EXPECT_EQ(call.Run(ReplaceInCellsFuzzy, u"ex,abcdefgh", u"ex", 3, -1, ovFindReplaceCase).result, 0);
        g_HostFuzzy = savedFuzzy;
    }
    // Start and bound cut out one cell: 2 to 3 in a,b,c is the middle b, and the new cell goes in
    // at 3. Without the two anchor flags the expression is matched against the whole line, so ^
    // fails at 2. With ovExFindBOL the range's start counts as a line start, and a look-behind no
    // longer sees the comma before it.
    struct CRegexCase {
        const char* name;
        std::u16string pattern, templ, line;
        int32_t start, bound;
        uint64_t flags;
        int32_t result;
        std::u16string want;
    } cases[] = {
        {"anchored_start_without_bit_57", u"^b", u"X", u"a,b,c", 2, 3, 0, 0, u"a,b,,c"},
        {"anchored_start_with_bit_57", u"^b", u"X", u"a,b,c", 2, 3, ovExFindBOL, 1, u"a,b,X,c"},
        {"anchored_end_without_bit_58", u"b$", u"X", u"a,b,c", 2, 3, 0, 0, u"a,b,,c"},
        {"anchored_end_with_bit_58", u"b$", u"X", u"a,b,c", 2, 3, ovExFindEOL, 1, u"a,b,X,c"},
        {"a_match_before_the_range_is_passed_over", u"a.", u"X", u"xa,ab", 2, -1,
         ovFindReplaceSelOnly | ovExFindLookaround, 1, u"xa,ab,X"},
        {"look_behind_sees_the_separator_without_bit_57", u"(?<=,)b", u"X", u"a,b", 2, -1, 0, 1, u"a,b,X"},
        {"look_behind_sees_nothing_with_bit_57", u"(?<=,)b", u"X", u"a,b", 2, -1, ovExFindBOL, 0, u"a,b,"},
        {"an_empty_template_counts_but_adds_nothing", u"b", u"", u"bab", 0, -1, 0, 2, u"bab,"},
        {"references_expanded", u"(a)(b)", u"$2$1", u"abab", 0, -1, 0, 2, u"abab,baba"},
        // An empty cell at a line's end holds no empty match (as a selection starting at the
        // line's end), with or without the line anchors at its edges; one inside the line does.
        {"an_empty_cell_at_the_line_end", u"x*", u"X", u"a,", 2, -1, 0, 0, u"a,,"},
        {"an_empty_cell_at_the_line_end_with_bits_57_58", u"x*", u"X", u"a,", 2, -1, ovExFindBOL | ovExFindEOL, 0,
         u"a,,"},
        {"an_empty_cell_inside_the_line", u"x*", u"X", u"a,,b", 2, 2, 0, 1, u"a,,X,b"},
        {"an_empty_cell_inside_the_line_with_bits_57_58", u"x*", u"X", u"a,,b", 2, 2, ovExFindBOL | ovExFindEOL, 1,
         u"a,,X,b"},
    };
    for (const CRegexCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's flags are not used here: the anchor bits reach only the context and the run,
        // so they act when matching and not when the pattern is compiled. The expression is
        // declared before ctx, which is given its raw pointer, and is therefore destroyed after
        // it.
        std::unique_ptr<CRegex, CRegexDeleter> regex(
            NewRegexHost(ovFindReplaceCase | ovExFindRegexOnigmo, c.pattern.c_str(), nullptr, false));
        CRegExpReplaceData ctx;
        CCellsCall call(doc, CommaMode, true);
        // The context takes the same template and flags that Run passes in the line arguments; a
        // change to one has to be made to the other.
        InitRegExpReplaceData(ctx, &doc, &call.m_call.m_history, regex.get(), c.templ.c_str(), c.flags);
        call.m_pCtx = &ctx;
        const COutcome o = call.Run(ReplaceInCellsMatcher, c.line, u"", c.start, c.bound, c.flags, c.templ);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.line, c.want);
    }
}

/// Tokens of cell texts: the separators of the modes, quotes, line breaks, backslashes.
const std::u16string CellTokens[] = {u"a", u"b", u" ", u",", u"\t", u";", u"|", u"\u2502", u"\u0014", u":", u"\"",
                                     u"\u00FE", u"\r", u"\n", u"\\", u"x"};

TEST(LineCells, TheNewCellReadsBackThroughTheCellParserInEveryMode)
{
    CModes modes;
    CTestDoc doc;
    int checked = 0;
    for (uint8_t mode = 1; mode <= uint8_t(g_SVArray.size()); ++mode) {
        const CSV& record = g_SVArray[mode - 1];
        const std::u16string sep(record.m_szDelimiter, size_t(record.m_nDelimiterLen));
        for (uint32_t seed = 1; seed <= 300; ++seed) {
            // Each pair of mode and seed gets its own number because the modes stay below 31: seed
            // 1 with mode 8 gives 39, seed 2 with mode 1 gives 63.
            std::mt19937 rng(seed * 31 + mode);
            std::u16string text;
            // The count is drawn once, for one to six tokens, so the text is never empty and can
            // serve as the search text.
            for (int i = 1 + int(rng() % 6); i > 0; --i)
                text += CellTokens[rng() % std::size(CellTokens)];
            SCOPED_TRACE("mode " + std::to_string(mode) + " text '" + Units(text) + "'");
            // Only texts the mode can hold before a separator: the others have no stored form.
            if (!CellTextHeld(record, text.data(), int64_t(text.size()), true))
                continue;
            // The whole line is the text; one match of all of it makes the cell text.
            CCellsCall call(doc, mode, true);
            const COutcome o = call.Run(ReplaceInCellsMatchCase, text, text, 0, -1, ovFindReplaceCase);
            ASSERT_EQ(o.result, 1);
            // The old part of the line stays unquoted; only the new cell is quoted or escaped.
            // ASSERT is needed because the substr below throws when its position lies past the end
            // of a short line.
            ASSERT_EQ(o.line.substr(0, text.size() + sep.size()), text + sep);
            // In comma mode the text a,b gives the line a,b,"a,b", so the stored cell is "a,b"
            // with its quotes and the probe becomes "a,b",z. Cell 0 of the probe must then read
            // a,b and cell 1 must read z.
            const std::u16string stored = o.line.substr(text.size() + sep.size());
            // The stored cell followed by a further cell reads back as the text and that cell.
            const std::u16string probe = stored + sep + u"z";
            CCellTextBuf buf;
            CsvGetCellText(&record, probe.data(), int32_t(probe.size()), nullptr, nullptr, 0, -1, 0, buf);
            EXPECT_EQ(std::u16string(buf.m_p), text);
            // The second cell shows that the first one ends where it should: a quote left open or
            // a bare separator in the stored text would shift or swallow the z.
            CsvGetCellText(&record, probe.data(), int32_t(probe.size()), nullptr, nullptr, 1, -1, 0, buf);
            EXPECT_EQ(std::u16string(buf.m_p), u"z");
            ++checked;
        }
    }
    // Texts a mode cannot hold are skipped, so this count keeps the loop from passing with hardly
    // a text tried; 8 modes with 300 seeds make 2400 attempts.
    EXPECT_GT(checked, 1000);
}

TEST(LineCellsFaults, ACellOrLinePastTheBoundAnswersMinusOneUntouched)
{
    CModes modes;
    CTestDoc doc;
    CReplaceTuning tuning;
    tuning.m_nMaxCellUnits = 64;
    doc.m_pReplaceTuning = &tuning;
    const CNumRange range = Range(u"[1,10]");
    const CFuzzyCore savedFuzzy = g_HostFuzzy;
    g_HostFuzzy.m_nFlags = 0;
    CFuzzyFind find;
    ASSERT_TRUE(g_HostFuzzy.SetFind(&find, u"ab", 2, true));
    std::unique_ptr<CRegex, CRegexDeleter> regex(
        NewRegexHost(ovFindReplaceCase | ovExFindRegexOnigmo, u"ab", nullptr, false));
    // The rows are measured against the bound of 64. Two runs of 40 a make a cell of 80 units. In
    // the rebuilt-line row the line has 62 + 2 = 64 units and the cell only one, but with the
    // separator the result would be 66. Five numbers with a template of 15 units make 75 from a
    // line of 9.
    struct CCase {
        const char* name;
        PFN_ROUTINE routine;
        std::u16string line;
        std::u16string templ;
    } cases[] = {
        {"plain_cell_text", ReplaceInCellsMatchCase, std::u16string(40, u'a') + u" " + std::u16string(40, u'a'), u""},
        {"plain_rebuilt_line", ReplaceInCellsMatchCase, std::u16string(62, u'x') + u"ab", u""},
        {"number_cell_text", ReplaceInCellsNumRange, u"1 2 3 4 5", std::u16string(15, u'N')},
        {"fuzzy_cell_text", ReplaceInCellsFuzzy, u"abababababababababababababababababab", u""},
        {"regex_cell_text", ReplaceInCellsMatcher, u"ab ab ab", std::u16string(10, u'R')},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRegExpReplaceData ctx;
        CCellsCall call(doc, CommaMode, true);
        InitRegExpReplaceData(ctx, &doc, &call.m_call.m_history, regex.get(), c.templ.c_str(), ovFindReplaceCase);
        call.m_pRange = &range;
        call.m_pFuzzy = &find;
        call.m_pCtx = &ctx;
        // The size follows the tuning, here 64 + 32 = 96 units. The call keeps only the raw
        // pointer, so the string must not be resized before the second run is over.
        std::u16string cellText(size_t(tuning.m_nMaxCellUnits + 32), u'\0');
        call.m_pCellText = cellText.data();
        // An earlier line's cell and record stay.
        ASSERT_EQ(call.Run(ReplaceInCellsMatchCase, u"ab", c.routine == ReplaceInCellsMatchCase ? u"a" : u"ab", 0,
                           -1, ovFindReplaceCase, c.templ)
                      .result,
                  1);
        ASSERT_EQ(call.m_call.m_history.Size(), 1u);
        const char16_t* buffer = call.m_call.m_out.m_p;
        // Four units exist after either first run: ab,a in the plain rows and ab,ab in the others.
        const std::u16string before(buffer, 4);
        const COutcome o = call.Run(c.routine, c.line, c.routine == ReplaceInCellsMatchCase ? u"a" : u"ab", 0, -1,
                                    ovFindReplaceCase, c.templ);
        EXPECT_EQ(o.result, -1);
        // The same pointer is expected as well as the same content, so a routine has to settle the
        // size before it replaces or fills the buffer.
        EXPECT_EQ(call.m_call.m_out.m_p, buffer);
        EXPECT_EQ(std::u16string(call.m_call.m_out.m_p, 4), before);
        EXPECT_EQ(call.m_call.m_history.Size(), 1u);
        // A success would have raised this by the inserted units; after a failure it must still
        // describe the line as it was passed in.
        EXPECT_EQ(call.m_call.m_lineLen, int64_t(c.line.size())) << "the line-length cell is untouched";
    }
    g_HostFuzzy = savedFuzzy;
}

}  // namespace
