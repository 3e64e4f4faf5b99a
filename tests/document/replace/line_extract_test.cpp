// The per-line extractors, whole-line and ranged: the edge cases of the plain extractors
// and of the number-range and fuzzy extractors as one table each (line ends of the written
// pieces, the source's last line, kinds 3 and 7, backward first matches), and the fault
// injection: a destination that refuses its k-th line makes every extractor answer -1 with
// the k pieces before it written.

#include "core/document/find/extract_info.h"
#include "core/document/replace/line/line_extract.h"
#include "core/document/replace/line/ranged_extract.h"
#include "core/document/replace/line/regex_steps.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/num_range.h"
#include "tests/document/replace/line_routines_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace line_model;

using PFN_ROUTINE = int32_t (*)(const CLineArgs&);

// One line of the destination document. The line end is compared along with the text, since the
// edge cases differ in which line end a piece receives.
struct CPiece {
    std::u16string text;
    uint8_t lineEnd;
    bool operator==(const CPiece&) const = default;
};

// GoogleTest finds this through the namespace of CPiece, so the two have to stay together. The
// line end is cast to int because a uint8_t would be printed as a character.
void PrintTo(const CPiece& p, std::ostream* os)
{
    *os << "'" << Units(p.text) << "'/" << int(p.lineEnd);
}

// The store hook is a plain function without a context argument, so the line to refuse is passed
// through this global. Lines count from 0, so -1 refuses none.
int64_t g_nFailAt = -1;
bool StoreFailsAt(int64_t line)
{
    return line == g_nFailAt;
}

/// An extraction job into a destination document.
struct CJob {
    // info is given the addresses of heap and dest beside it, so a CJob has to stay where it was
    // built; a copy would still point into the first object.
    CExtractInfo info;
    CMyHeap<char16_t, 4u, 16ul> heap;
    CTestDoc dest;
    // The flag picks what is written: false gives the matched text (kind 3 in the tests), true
    // gives the built replacement of each match (kind 7).
    explicit CJob(bool replacements)
    {
        info.m_pHeap = &heap;
        info.SetOutputOptions(replacements ? 0 : 0x2000800, 0, 0, 0, nullptr, replacements ? 2 : 0);
        EXPECT_EQ(info.StartDestDoc(&dest), 0);
    }
    // Reads back every line in the order written. Cases without a match expect an empty list, so a
    // started destination must not hold a line of its own.
    std::vector<CPiece> Pieces()
    {
        std::vector<CPiece> out;
        for (int64_t i = 0; i < dest.GetLineCount(); ++i) {
            const CStrLine* rec = dest.RecordAt(i);
            out.push_back({rec->GetCString(&dest), rec->GetLineEnd()});
        }
        return out;
    }
};

CNumRange Range(const std::u16string& text)
{
    CNumRange range;
    EXPECT_NE(range.ParseStringChars(text.c_str(), u'.', 0, 0), 0) << "range";
    return range;
}

struct CRegexDeleter {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};

/// What an extractor needs besides the line: the number range, the fuzzy pattern, a regular
/// expression with its context.
struct CMatchers {
    // Changes the flags of the global g_HostFuzzy and does not put them back, so a test saves that
    // object before the first CMatchers and restores it after the last.
    CMatchers(CTestDoc& doc, const std::u16string& templ)
        : range(Range(u"[1,10]")),
          regex(NewRegexHost(ovFindReplaceCase | ovExFindRegexOnigmo, u"ab", nullptr, false)), m_templ(templ)
    {
        g_HostFuzzy.m_nFlags = 0;
        EXPECT_TRUE(g_HostFuzzy.SetFind(&fuzzy, u"ab", 2, true));
        InitRegExpReplaceData(ctx, &doc, nullptr, regex.get(), m_templ.c_str(), ovFindReplaceCase);
    }
    // All three are set for every routine, so one table can mix routines of different kinds. The
    // arguments only point into this object, which has to outlive the call.
    void Into(CLineArgs& a)
    {
        a.pNumRange = &range;
        a.pFuzzy = &fuzzy;
        a.pCtx = &ctx;
    }
    CNumRange range;
    CFuzzyFind fuzzy;
    std::unique_ptr<CRegex, CRegexDeleter> regex;
    // An own copy, because the context is given its c_str(): callers pass a literal, and the
    // temporary string made from it is gone once the constructor returns. It is declared before
    // ctx so that it is also destroyed after it.
    std::u16string m_templ;
    CRegExpReplaceData ctx;
};

// result counts matches and not pieces, and pieces lists the destination lines in order.
struct CEdge {
    const char* name;
    PFN_ROUTINE routine;
    std::u16string line, find;
    uint64_t flags;
    int32_t start;
    bool replacements;
    bool lastLine;
    int32_t result;
    std::vector<CPiece> pieces;
};

TEST(LineExtract, EdgeCases)
{
    constexpr uint64_t Case = ovFindReplaceCase, Fwd = ovFindNext, Word = ovFindReplaceOnlyWord;
    // In the kind-7 rows the template x\ny expands to two lines, so two matches give result 2 but
    // four pieces, x, y, x, y. Kind-3 pieces take the source line's own LF, while the kind-7
    // pieces end in CR LF. Rows without ovFindNext search backward: in 5 7 9 the single-match
    // routine then gives 9.
    const CEdge cases[] = {
        // The plain extractors.
        {"kind_3_two_matches_at_0_and_3", ExtractAllInLineMatchCase, u"ab ab", u"ab", Case, 0, false, false, 2,
         {{u"ab", LineEndLf}, {u"ab", LineEndLf}}},
        {"kind_3_the_last_line_takes_the_jobs_line_end", ExtractAllInLineMatchCase, u"ab ab", u"ab", Case, 0, false,
         true, 2, {{u"ab", LineEndCr}, {u"ab", LineEndCr}}},
        {"kind_3_ignore_case_writes_the_lines_case", ExtractAllInLineIgnoreCase, u"AB ab", u"ab", 0, 0, false, false,
         2, {{u"AB", LineEndLf}, {u"ab", LineEndLf}}},
        {"kind_7_one_piece_per_match_breaks_included", ExtractAllInLineMatchCase, u"ab ab", u"ab", Case, 0, true,
         false, 2, {{u"x", LineEndCrLf}, {u"y", LineEndCrLf}, {u"x", LineEndCrLf}, {u"y", LineEndCrLf}}},
        {"one_match_backward_takes_the_later", ExtractInLineMatchCase, u"ab1 ab2", u"ab", Case, 0, false, false, 1,
         {{u"ab", LineEndLf}}},
        {"whole_words", ExtractAllInLineIgnoreCase, u"ab abc ab", u"ab", Word, 0, false, false, 2,
         {{u"ab", LineEndLf}, {u"ab", LineEndLf}}},
        // The number-range and fuzzy extractors.
        {"start_past_the_line", ExtractAllInLineNumRange, u"5 6", u"", 0, 4, false, false, 0, {}},
        {"empty_line_no_number", ExtractAllInLineNumRange, u"", u"", 0, 0, false, false, 0, {}},
        {"numbers_5_7_9_in_order", ExtractAllInLineNumRange, u"5 7 9", u"", 0, 0, false, false, 3,
         {{u"5", LineEndLf}, {u"7", LineEndLf}, {u"9", LineEndLf}}},
        {"number_backward_the_last_whatever_the_start", ExtractInLineNumRange, u"5 7 9", u"", 0, 4, false, false, 1,
         {{u"9", LineEndLf}}},
        {"number_forward", ExtractInLineNumRange, u"x 5 7", u"", Fwd, 0, false, false, 1, {{u"5", LineEndLf}}},
        {"fuzzy_every_match", ExtractAllInLineFuzzy, u"ab xab ab", u"ab", Case, 0, false, false, 3,
         {{u"ab", LineEndLf}, {u"ab", LineEndLf}, {u"ab", LineEndLf}}},
        {"fuzzy_whole_word_at_the_line_end", ExtractAllInLineFuzzy, u"xab ab", u"ab", Case | Word, 0, false, false, 1,
         {{u"ab", LineEndLf}}},
        {"fuzzy_kind_7", ExtractAllInLineFuzzy, u"ab", u"ab", Case, 0, true, false, 1,
         {{u"x", LineEndCrLf}, {u"y", LineEndCrLf}}},
        {"fuzzy_empty_line", ExtractInLineFuzzy, u"", u"ab", Case | Fwd, 0, false, false, 0, {}},
    };
    const CFuzzyCore savedFuzzy = g_HostFuzzy;
    CTestDoc doc;
    for (const CEdge& c : cases) {
        SCOPED_TRACE(c.name);
        CMatchers matchers(doc, u"x\\ny");
        CJob job(c.replacements);
        CLineCall call(doc);
        call.m_rec.SetLineEnd(LineEndLf);
        if (c.lastLine) {
            // The job knows the last line by the address of its record. For that record the pieces
            // get m_nLastLineEnd, so CR is expected although the record itself says LF.
            job.info.m_pLastLine = &call.m_rec;
            job.info.m_nLastLineEnd = LineEndCr;
        }
        call.m_bound = -1;
        CLineArgs a = call.Args(c.line, c.find, u"x\\ny", c.flags, c.start);
        a.pExtract = &job.info;
        matchers.Into(a);
        EXPECT_EQ(c.routine(a), c.result);
        EXPECT_EQ(job.Pieces(), c.pieces);
        // The extractors leave the bound at -1 and do not replace it by the line's length.
        EXPECT_EQ(call.m_bound, -1);
    }
    g_HostFuzzy = savedFuzzy;
}

/// A script engine that fails for every match.
int AlwaysFails(const char16_t*, int32_t, int64_t, int32_t, bool, std::u16string&, void*)
{
    return 0;
}

TEST(LineExtractFaults, ARefusedWriteOrBuildAnswersMinusOneInEveryExtractor)
{
    const struct {
        const char* name;
        PFN_ROUTINE routine;
        const char16_t* line;
    } extractors[] = {
        {"all_match_case", ExtractAllInLineMatchCase, u"ab ab ab ab"},
        {"all_ignore_case", ExtractAllInLineIgnoreCase, u"ab AB ab ab"},
        {"all_number", ExtractAllInLineNumRange, u"1 2 3 4"},
        {"all_fuzzy", ExtractAllInLineFuzzy, u"ab ab ab ab"},
        {"ranged_all_match_case", RangedExtractAllInLineMatchCase, u"ab ab ab ab"},
        {"ranged_all_ignore_case", RangedExtractAllInLineIgnoreCase, u"ab ab ab ab"},
        {"ranged_all_number", RangedExtractAllInLineNumRange, u"1 2 3 4"},
        {"ranged_all_fuzzy", RangedExtractAllInLineFuzzy, u"ab ab ab ab"},
        {"ranged_all_regex", RangedExtractAllInLineRegex, u"ab ab ab ab"},
        {"first_match_case", ExtractInLineMatchCase, u"ab"},
        {"first_ignore_case", ExtractInLineIgnoreCase, u"ab"},
        {"first_number", ExtractInLineNumRange, u"1"},
        {"first_fuzzy", ExtractInLineFuzzy, u"ab"},
        {"ranged_first_match_case", RangedExtractInLineMatchCase, u"ab"},
        {"ranged_first_ignore_case", RangedExtractInLineIgnoreCase, u"ab"},
        {"ranged_first_number", RangedExtractInLineNumRange, u"1"},
        {"ranged_first_fuzzy", RangedExtractInLineFuzzy, u"ab"},
        {"ranged_first_regex", RangedExtractInLineRegex, u"ab"},
    };
    const CFuzzyCore savedFuzzy = g_HostFuzzy;
    CTestDoc doc;
    for (const auto& e : extractors) {
        // Told from the length alone: ab and 1 have at most two units and one match, every other
        // line has four. A new row has to fit this rule, or the loop refuses a piece that is never
        // written.
        const int64_t matches = std::u16string(e.line).size() > 2 ? 4 : 1;
        for (const bool replacements : {false, true}) {
            for (int64_t k = 0; k < matches; ++k) {
                SCOPED_TRACE(std::string(e.name) + (replacements ? " kind 7" : " kind 3") + " refused at " +
                             std::to_string(k));
                // The template R has no line break, so each match is one piece in both kinds and
                // refusing line k means failing at match k.
                CMatchers matchers(doc, u"R");
                CJob job(replacements);
                g_nFailAt = k;
                // Set after the CJob is built, so starting the destination does not pass through
                // the refusal.
                job.info.m_pfnStoreFails = StoreFailsAt;
                CLineCall call(doc);
                call.m_bound = -1;
                CLineArgs a = call.Args(e.line, u"ab", u"R", ovFindReplaceCase | ovFindNext, 0);
                a.pExtract = &job.info;
                matchers.Into(a);
                EXPECT_EQ(e.routine(a), -1);
                // With four matches and k = 3, three pieces are written and the fourth is refused.
                // The count must be exactly k, so a refused piece is not counted.
                EXPECT_EQ(job.info.m_nLinesWritten, k) << "the pieces before stay";
                // Expected for k = 0 too, where not one piece was written.
                EXPECT_EQ(job.info.m_bPartial, 1);
            }
        }
        // A kind-7 replacement that cannot be built fails at the first match, nothing written.
        SCOPED_TRACE(std::string(e.name) + " build fails");
        const PFN_RUN_REPLACE_SCRIPT saved = g_HostSettings.m_pfnRunReplaceScript;
        g_HostSettings.m_pfnRunReplaceScript = AlwaysFails;
        doc.m_bReplaceScriptAllowed = true;
        CMatchers matchers(doc, u"\\J1");
        // This job gets no store hook, so g_nFailAt, still set from the loop above, has no effect
        // and the -1 can come only from the failed build.
        CJob job(true);
        CLineCall call(doc);
        CLineArgs a = call.Args(e.line, u"ab", u"\\J1", ovFindReplaceCase | ovFindNext, 0);
        a.pExtract = &job.info;
        matchers.Into(a);
        // Can be set after Into because the arguments hold the address of this context and not a
        // copy of it.
        matchers.ctx.m_bExpand = 1;
        EXPECT_EQ(e.routine(a), -1);
        EXPECT_EQ(job.info.m_nLinesWritten, 0);
        doc.m_bReplaceScriptAllowed = false;
        g_HostSettings.m_pfnRunReplaceScript = saved;
    }
    // The checks in this test are EXPECTs, which do not leave it early, so these two globals are
    // put back after failed checks as well.
    g_nFailAt = -1;
    g_HostFuzzy = savedFuzzy;
}

}  // namespace
