// Regular-expression finds over lines longer than the engine takes at once (its window
// lowered by the test seam): Find Next, Find Previous, Count, Select All and Replace All
// against std::regex over each line and against the engine given each line whole, on
// lines around the window's length with matches at the start, across the window's edge
// and at the end; an expression without a bound on its matches is refused in words
// (its status) on such a line and searched as before on a shorter one.

#include "core/document/basic_doc.h"
#include "core/document/colour/regex_for_each_match.h"
#include "core/document/find/find_setup.h"
#include "core/document/filter/filter_state.h"
#include "core/document/str_line.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"
#include "core/search/find_regex.h"
#include "tests/support/document/comma_mode.h"
#include "tests/support/document/doc_storage.h"

#include "tests/support/search/regex_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t LineTooLong = 0xA0000035u;
constexpr int64_t Window = 256;
constexpr uint64_t Ruby = ovExFindRegexOnigmo;

class CLongLineDoc : public CBasicDoc {
public:
    CLongLineDoc() : CBasicDoc(nullptr, nullptr) {}
};

using CEngineWindow = ov::test::CRegexWindowGuard;

struct CRegexDeleter {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};
using CRegexPtr = std::unique_ptr<CRegex, CRegexDeleter>;

struct CSpan {
    CPointU s, e;
    bool operator==(const CSpan& o) const { return s.x == o.s.x && s.y == o.s.y && e.x == o.e.x && e.y == o.e.y; }
};

std::string Show(const std::vector<CSpan>& spans)
{
    std::string out;
    for (const CSpan& m : spans)
        out += "(" + std::to_string(m.s.x) + "," + std::to_string(m.s.y) + ")-(" + std::to_string(m.e.x) + "," +
               std::to_string(m.e.y) + ") ";
    return out;
}

std::string Narrow(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

struct CPattern {
    const char* name;
    const char* pattern;  // the same text for the engine and std::regex (ECMAScript)
    bool ignoreCase;
    const char* sample;   // a match put at the start, across the window's edge and at the end
    const char* alphabet; // the filler's letters
};

std::vector<CPattern> Patterns()
{
    return {
        {"bounded_repeat", "ab{2,3}c", false, "abbbc", "abcx"},
        {"class_repeat", "x[0-9]{2}y", false, "x12y", "xy0129"},
        {"alternation", "(cat|dogs)s?", false, "cats", "catdogsx"},
        {"dot_run", "q.{0,20}z", false, "q123456789z", "qz ab"},
        {"line_start", "^ab", false, "ab", "abx"},
        {"line_end", "bc$", false, "bc", "bcx"},
        {"group_times", "(?:ab|ba){3}", false, "ababab", "abx"},
        {"word", "\\bcab\\b", false, " cab ", "cab "},
        {"ignoring_case", "AB{2,3}C", true, "aBbC", "aAbBcC"},
    };
}

/// The line: seeded filler of len units over the alphabet, the sample at its start, across
/// the window's edge (and the second window's) and at its end.
std::u16string LongLine(const CPattern& p, int64_t len, std::mt19937& rng)
{
    const std::string alphabet = p.alphabet;
    std::string line(size_t(len), 'x');
    for (char& c : line)
        c = alphabet[rng() % alphabet.size()];
    const std::string sample = p.sample;
    const int64_t n = int64_t(sample.size());
    for (int64_t at : {int64_t(0), Window - n / 2, 2 * Window - 1 - n / 2, len - n})
        if (at >= 0 && at + n <= len)
            line.replace(size_t(at), size_t(n), sample);
    return Wide(line);
}

std::regex Reference(const CPattern& p)
{
    return std::regex(p.pattern, p.ignoreCase ? std::regex::ECMAScript | std::regex::icase : std::regex::ECMAScript);
}

/// The matches of a find loop from the text's start, one after the other (each from the
/// end of the one before), by std::regex over each line.
std::vector<CSpan> ReferenceMatches(const CPattern& p, const std::vector<std::u16string>& lines)
{
    const std::regex re = Reference(p);
    std::vector<CSpan> out;
    for (size_t y = 0; y < lines.size(); ++y) {
        const std::string text = Narrow(lines[y]);
        auto from = text.cbegin();
        std::smatch m;
        while (std::regex_search(from, text.cend(), m, re,
                                 from == text.cbegin() ? std::regex_constants::match_default
                                                       : std::regex_constants::match_prev_avail)) {
            const int64_t s = m.position(0) + (from - text.cbegin());
            const int64_t e = s + m.length(0);
            out.push_back({{s, int64_t(y)}, {e, int64_t(y)}});
            from = text.cbegin() + e;
        }
    }
    return out;
}

uint64_t Flags(const CPattern& p)
{
    return ovFindReplaceRegExp | Ruby | (p.ignoreCase ? 0 : ovFindReplaceCase);
}

CRegexPtr Compile(const CPattern& p)
{
    const std::u16string pattern = Wide(p.pattern);
    return CRegexPtr(NewRegexHost(Flags(p), pattern.c_str(), nullptr, false));
}

/// Find Next from the start of the document, each from the end of the last match, until
/// none; the status that ended the walk.
uint32_t FindNextWalk(CLongLineDoc& doc, const CPattern& p, CRegex* regex, std::vector<CSpan>& out)
{
    const std::u16string pattern = Wide(p.pattern);
    CPointU at{0, 0};
    for (int guard = 0; guard < 10000; ++guard) {
        CPointU s{-7, -7}, e{-7, -7};
        std::u16string replaced;
        const auto status = uint32_t(doc.FindStringLogical(pattern.c_str(), at, s, e, false, Flags(p) | ovFindNext,
                                                           replaced, nullptr, nullptr, regex, 0, false, false, nullptr,
                                                           nullptr, 0, nullptr));
        if (status != 0)
            return status;
        out.push_back({s, e});
        at = e;
    }
    return 0;
}

/// Find Previous from the end of the document, each from the start of the last match.
uint32_t FindPreviousWalk(CLongLineDoc& doc, const CPattern& p, CRegex* regex, std::vector<CSpan>& out)
{
    const std::u16string pattern = Wide(p.pattern);
    const int64_t last = doc.GetLineCount() - 1;
    CPointU at{doc.RecordAt(last)->GetLength(), last};
    for (int guard = 0; guard < 10000; ++guard) {
        CPointU s{-7, -7}, e{-7, -7};
        std::u16string replaced;
        const auto status = uint32_t(doc.FindStringLogical(pattern.c_str(), at, s, e, false, Flags(p), replaced,
                                                           nullptr, nullptr, regex, 0, false, false, nullptr, nullptr,
                                                           0, nullptr));
        if (status != 0)
            return status;
        out.push_back({s, e});
        at = s;
    }
    return 0;
}

std::u16string Join(const std::vector<std::u16string>& lines)
{
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? u"\n" : u"") + lines[i];
    return text;
}

std::u16string DocText(CLongLineDoc& doc)
{
    std::u16string text;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        text += (y ? u"\n" : u"") + std::u16string(rec->GetText() ? rec->GetText() : u"", size_t(rec->GetLength()));
    }
    return text;
}

struct CLoaded {
    std::unique_ptr<CLongLineDoc> doc = std::make_unique<CLongLineDoc>();
    std::unique_ptr<CTempTestFile> file;
};

CLoaded Load(const std::vector<std::u16string>& lines)
{
    CLoaded d;
    EXPECT_TRUE(FillDocument(*d.doc, EDocStorage::Memory, Join(lines), d.file));
    return d;
}

TEST(RegexLongLine, FindsAgreeWithTheReferenceAroundTheEnginesWindow)
{
    std::mt19937 rng(34);
    for (const CPattern& p : Patterns()) {
        for (int64_t len : {Window - 10, Window - 1, Window, Window + 1, Window + 37, 2 * Window + 5, 4 * Window + 3}) {
            SCOPED_TRACE(std::string(p.name) + " over a line of " + std::to_string(len));
            const std::vector<std::u16string> lines = {LongLine(p, len, rng), Wide(p.sample) + u" tail"};
            const std::vector<CSpan> want = ReferenceMatches(p, lines);
            ASSERT_FALSE(want.empty());
            CLoaded d = Load(lines);
            CLongLineDoc& doc = *d.doc;
            CRegexPtr regex = Compile(p);
            ASSERT_TRUE(regex);

            // The engine given each line whole: the reference of Find Previous.
            std::vector<CSpan> wholePrev;
            ASSERT_EQ(FindPreviousWalk(doc, p, regex.get(), wholePrev), 1u);

            const CEngineWindow window(Window);
            std::vector<CSpan> next, prev;
            EXPECT_EQ(FindNextWalk(doc, p, regex.get(), next), 1u);
            EXPECT_EQ(Show(next), Show(want)) << "Find Next";
            EXPECT_EQ(FindPreviousWalk(doc, p, regex.get(), prev), 1u);
            EXPECT_EQ(Show(prev), Show(wholePrev)) << "Find Previous";

            long long count = -1;
            EXPECT_EQ(doc.FindAll(Wide(p.pattern).c_str(), Flags(p), &count, nullptr, nullptr, nullptr), 0);
            EXPECT_EQ(count, (long long)want.size()) << "Count";
            std::vector<CSel> sels;
            EXPECT_EQ(doc.FindAll(Wide(p.pattern).c_str(), Flags(p), nullptr, nullptr, &sels, nullptr), 0);
            std::vector<CSpan> selected;
            for (const CSel& s : sels)
                selected.push_back({{s.m_nStartPos, s.m_nStartLine}, {s.m_nEndPos, s.m_nEndLine}});
            std::sort(selected.begin(), selected.end(), [](const CSpan& a, const CSpan& b) {
                return a.s.y < b.s.y || (a.s.y == b.s.y && a.s.x < b.s.x);
            });
            EXPECT_EQ(Show(selected), Show(want)) << "Select All";

            long long replacedCount = -1;
            EXPECT_EQ(doc.ReplaceAll(Wide(p.pattern).c_str(), u"#", Flags(p), &replacedCount, nullptr), 0);
            EXPECT_EQ(replacedCount, (long long)want.size()) << "Replace All";
            std::vector<std::u16string> replaced;
            for (const std::u16string& line : lines)
                replaced.push_back(Wide(std::regex_replace(Narrow(line), Reference(p), "#")));
            EXPECT_EQ(Narrow(DocText(doc)), Narrow(Join(replaced))) << "Replace All";
        }
    }
}

// An expression whose matches have no bound cannot be cut into slices: on a line longer than
// the engine's window every road says so (never "not found"); on a shorter line it finds.
TEST(RegexLongLine, AnUnboundedExpressionOnALineTooLongIsToldOnEveryRoad)
{
    const CPattern p{"unbounded", "ab+c", false, "abbc", "x"};
    for (const int64_t len : {Window, 3 * Window}) {
        SCOPED_TRACE("a line of " + std::to_string(len));
        std::mt19937 rng(7);
        const std::vector<std::u16string> lines = {LongLine(p, len, rng), u"abc"};
        CLoaded d = Load(lines);
        CLongLineDoc& doc = *d.doc;
        CRegexPtr regex = Compile(p);
        const CEngineWindow window(Window);
        const uint32_t want = len > Window ? LineTooLong : 0u;
        std::vector<CSpan> next, prev;
        const uint32_t nextStatus = FindNextWalk(doc, p, regex.get(), next);
        const uint32_t prevStatus = FindPreviousWalk(doc, p, regex.get(), prev);
        if (want == 0u) {
            EXPECT_EQ(nextStatus, 1u);
            EXPECT_EQ(Show(next), Show(ReferenceMatches(p, lines)));
            EXPECT_EQ(prev.size(), next.size());
        } else {
            EXPECT_EQ(nextStatus, want) << "Find Next";
            EXPECT_TRUE(next.empty()) << Show(next);
            // Backward the short line below is searched first, then the long one refuses.
            EXPECT_EQ(prevStatus, want) << "Find Previous";
        }
        long long count = -1;
        EXPECT_EQ(uint32_t(doc.FindAll(u"ab+c", Flags(p), &count, nullptr, nullptr, nullptr)), want) << "Count";
        long long replacedCount = -1;
        const std::u16string before = DocText(doc);
        EXPECT_EQ(uint32_t(doc.ReplaceAll(u"ab+c", u"#", Flags(p), &replacedCount, nullptr)), want) << "Replace All";
        if (want != 0u) {
            EXPECT_EQ(Narrow(DocText(doc)), Narrow(before)) << "a refused Replace All changes nothing";
        }
    }
}

// A Replace All whose short lines with matches come before the refused long line changes
// nothing (all or nothing): the text and what Undo offers stay, and the status is the
// line's own (worded "A line is too long..." by the find's words).
TEST(RegexLongLine, AReplaceAllStoppedByARefusedLineChangesNothingBeforeIt)
{
    const CPattern p{"unbounded", "ab+c", false, "abbc", "xab"};
    std::mt19937 rng(11);
    const std::vector<std::u16string> lines = {u"abbc one", u"x abc y abbbc", LongLine(p, 3 * Window, rng), u"abc"};
    CLoaded d = Load(lines);
    CLongLineDoc& doc = *d.doc;
    const CEngineWindow window(Window);
    const std::u16string before = DocText(doc);
    const bool undoEmpty = doc.IsUndoEmpty();
    const bool modified = bool(doc.m_bModified);
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "asked again" : "asked once");
        long long replacedCount = -1;
        EXPECT_EQ(uint32_t(doc.ReplaceAll(u"ab+c", u"#", Flags(p), &replacedCount, nullptr)), LineTooLong);
        EXPECT_EQ(replacedCount, 0);
        EXPECT_EQ(Narrow(DocText(doc)), Narrow(before));
        EXPECT_EQ(doc.IsUndoEmpty(), undoEmpty) << "Undo offers nothing new";
        EXPECT_EQ(bool(doc.m_bModified), modified);
    }
}

struct CRewriteCase {
    const char* name;
    const char16_t* pattern;
    const char16_t* replacement;
    bool ignoreCase;
    std::u16string sample;  // put across the window's edge at every offset
    std::u16string filler;  // repeated around the samples
};

std::vector<CRewriteCase> RewriteCases()
{
    return {
        {"groups", u"(a)(b{1,3})c", u"\\2\\1", false, u"abbc", u"xa"},
        {"look_behind_group", u"(?<=(x))a(b{1,2})", u"\\2\\1", false, u"xabb", u"ya"},
        {"sharp_s_folds_to_SS", u"\u00DF", u"#", true, u"SS", u"sxS"},
        {"SS_folds_to_sharp_s", u"ss", u"#", true, u"\u00DF", u"sx"},
        {"surrogate_pair", u"\U0001F600a", u"<\\0>", false, u"\U0001F600a", u"a\U0001F600"},
    };
}

/// A line of about len units: the filler, with the sample at each offset around the
/// window's edge (and the second window's), each sample followed by a filler.
std::u16string RewriteLine(const CRewriteCase& c, int64_t len)
{
    std::u16string line;
    int64_t k = 0;
    while (int64_t(line.size()) < len) {
        const int64_t at = int64_t(line.size());
        const bool nearEdge = (at % Window) >= Window - int64_t(c.sample.size()) - 2;
        if (nearEdge && (k++ % 2 == 0))
            line += c.sample;
        else
            line += c.filler;
    }
    return line;
}

uint64_t RewriteFlags(const CRewriteCase& c)
{
    return ovFindReplaceRegExp | Ruby | (c.ignoreCase ? 0 : ovFindReplaceCase);
}

/// Find Next from the start, each from the end of the last match, with the replacement each
/// match makes (the in-line Replace).
std::vector<std::string> InlineReplacements(CLongLineDoc& doc, const CRewriteCase& c, CRegex* regex)
{
    std::vector<std::string> out;
    CPointU at{0, 0};
    for (int guard = 0; guard < 10000; ++guard) {
        CPointU s{-7, -7}, e{-7, -7};
        std::u16string replaced;
        const auto status = uint32_t(doc.FindStringLogical(c.pattern, at, s, e, false, RewriteFlags(c) | ovFindNext,
                                                           replaced, c.replacement, nullptr, regex, 0, false, false,
                                                           nullptr, nullptr, 0, nullptr));
        if (status != 0)
            break;
        out.push_back(std::to_string(s.y) + ":" + std::to_string(s.x) + "-" + std::to_string(e.x) + "=" +
                      Narrow(replaced));
        at = e;
    }
    return out;
}

// A replacement with groups, a case folding that changes the length and a surrogate pair,
// across the window's edge: Replace All and the in-line Replace of Find Next give what the
// engine given each line whole gives.
TEST(RegexLongLine, ReplacementsAcrossTheWindowsEdgeAgreeWithOneSearchOfTheLine)
{
    for (const CRewriteCase& c : RewriteCases()) {
        for (const int64_t len : {Window + 3, 2 * Window + 5, 4 * Window + 1}) {
            SCOPED_TRACE(std::string(c.name) + " over a line of " + std::to_string(len));
            const std::vector<std::u16string> lines = {RewriteLine(c, len), c.sample + u" tail"};
            CRegexPtr regex(NewRegexHost(RewriteFlags(c), c.pattern, nullptr, false));
            ASSERT_TRUE(regex);
            ASSERT_GE(regex->m_u16.m_nReach, 0);
            ASSERT_LE(regex->m_u16.m_nReach * 4, Window);

            CLoaded whole = Load(lines);
            const std::vector<std::string> wholeInline = InlineReplacements(*whole.doc, c, regex.get());
            ASSERT_FALSE(wholeInline.empty());
            long long wholeCount = -1;
            ASSERT_EQ(whole.doc->ReplaceAll(c.pattern, c.replacement, RewriteFlags(c), &wholeCount, nullptr), 0);
            ASSERT_GT(wholeCount, 1);

            CLoaded sliced = Load(lines);
            const CEngineWindow window(Window);
            EXPECT_EQ(InlineReplacements(*sliced.doc, c, regex.get()), wholeInline) << "the in-line Replace";
            long long slicedCount = -1;
            EXPECT_EQ(sliced.doc->ReplaceAll(c.pattern, c.replacement, RewriteFlags(c), &slicedCount, nullptr), 0);
            EXPECT_EQ(slicedCount, wholeCount);
            EXPECT_EQ(Narrow(DocText(*sliced.doc)), Narrow(DocText(*whole.doc))) << "Replace All";
        }
    }
}

bool CountMatch(void* context, const char16_t*, const char16_t*)
{
    ++*static_cast<int*>(context);
    return true;
}

// The refusal travels with the operation: the match loop says "too long" for its own subject
// only, and a search that gives up for another reason is not told as one.
TEST(RegexLongLine, TheMatchLoopTellsItsOwnRefusal)
{
    CRegexPtr unbounded(NewRegexHost(ovFindReplaceCase | Ruby, u"ab+c", nullptr, false));
    ASSERT_TRUE(unbounded);
    const std::u16string text = std::u16string(3 * Window, u'x') + u"abbc";
    const std::u16string shortText = u"x abbc abc";
    const CEngineWindow window(Window);
    int count = 0;
    bool tooLong = false;
    EXPECT_FALSE(RegexForEachMatch(unbounded.get(), CountMatch, &count, text.data(), text.data() + text.size(), 3,
                                   nullptr, nullptr, false, &tooLong));
    EXPECT_TRUE(tooLong);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(RegexForEachMatch(unbounded.get(), CountMatch, &count, shortText.data(),
                                  shortText.data() + shortText.size(), 3, nullptr, nullptr, false, &tooLong));
    EXPECT_FALSE(tooLong) << "cleared on a subject that is searched";
    EXPECT_EQ(count, 2);
    // A search the engine gives up on (its retry limit), on a short subject: failed, not too long.
    CRegexPtr heavy(NewRegexHost(ovFindReplaceCase | Ruby, u"(a|aa){1,30}b", nullptr, false));
    ASSERT_TRUE(heavy);
    heavy->m_u16.m_nRetryLimit = 10;
    const std::u16string as = std::u16string(40, u'a');
    tooLong = true;
    count = 0;
    EXPECT_FALSE(RegexForEachMatch(heavy.get(), CountMatch, &count, as.data(), as.data() + as.size(), 3, nullptr,
                                   nullptr, false, &tooLong));
    EXPECT_FALSE(tooLong);
}

}  // namespace

// Replace All, Count and the paged count in a range next to a line too long for "ab+c"
// (matches without a bound): the refusal follows the text the range covers. A range ending at
// column 0 of the long line, or starting at its end, holds none of its text and is searched;
// one holding a unit of it, or the line inside, is refused before anything changes. A pattern
// whose matches span lines keeps the line a selection starts at the end of (a match may begin
// at its break); two long lines next to each other with a range from the end of the first to
// column 0 of the second, alone or in a multi-selection, hold neither.
TEST(RegexLongLine, ARangeIsRefusedOnlyForALineItHoldsAUnitOf)
{
    std::mt19937 rng(41);
    const CPattern p{"unbounded", "ab+c", false, "abbc", "x"};
    const std::vector<std::u16string> lines = {u"abbc one", u"x abc y", LongLine(p, 3 * Window, rng), u"abc end",
                                               u"last abbc"};
    const int64_t end = 3 * Window;
    struct CCase {
        const char* name;
        CPointU top, bottom;
        bool refused;
        long long matches;
        const char* after;  // the lines replaced, "" refused
        const char16_t* find = u"ab+c";
        bool twoLong = false;         // line 3 is a second long line
        std::vector<CSel> sels = {};  // a multi-selection, bottom first (top and bottom span it)
    };
    const auto sel = [](CPointU a, CPointU b) {
        return CSel{a.y, b.y, b.y, int32_t(a.x), int32_t(b.x), int32_t(b.x), 0};
    };
    std::vector<std::u16string> two = lines;
    two[3] = lines[2];
    const CCase cases[] = {
        {"the_long_line_inside", {0, 1}, {3, 3}, true, 0, ""},
        {"ending_at_column_0_of_the_long_line", {0, 0}, {0, 2}, false, 2, "# one|x # y|L|abc end|last abbc"},
        {"ending_after_its_first_unit", {0, 0}, {1, 2}, true, 0, ""},
        {"starting_at_its_end", {end, 2}, {9, 4}, false, 2, "abbc one|x abc y|L|# end|last #"},
        {"starting_at_its_last_unit", {end - 1, 2}, {9, 4}, true, 0, ""},
        {"from_its_end_to_column_0_of_the_next", {end, 2}, {0, 3}, false, 0, "abbc one|x abc y|L|abc end|last abbc"},
        {"the_long_line_alone", {0, 2}, {0, 3}, true, 0, ""},
        {"a_range_past_it", {0, 3}, {9, 4}, false, 2, "abbc one|x abc y|L|# end|last #"},
        // A match spanning lines may begin at the break of the line a selection starts at
        // the end of: that line is checked, and nothing of the selection above changes.
        {"a_spanning_pattern_over_two_selections_one_starting_at_its_end", {0, 0}, {7, 3}, true, 0, "",
         u"b+c one\\n", false, {sel({end, 2}, {7, 3}), sel({0, 0}, {3, 1})}},
        {"from_its_end_to_column_0_of_a_second_long_line", {end, 2}, {0, 3}, false, 0, "abbc one|x abc y|L|L|last abbc",
         u"ab+c", true},
        {"the_same_beside_a_selection_below", {end, 2}, {9, 4}, false, 1, "abbc one|x abc y|L|L|last #", u"ab+c", true,
         {sel({0, 4}, {9, 4}), sel({end, 2}, {0, 3})}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLoaded d = Load(c.twoLong ? two : lines);
        CLongLineDoc& doc = *d.doc;
        const CEngineWindow window(Window);
        const uint32_t want = c.refused ? LineTooLong : c.matches == 0 ? 1u : 0u;
        CBasicDoc::CReplaceRange range{c.top, c.bottom};
        std::vector<CSel> sels = c.sels;
        if (!sels.empty())
            range.m_pSels = &sels;
        long long count = -1;
        EXPECT_EQ(uint32_t(doc.FindAll(c.find, Flags(p) | ovFindReplaceSelOnly, &count, &range, nullptr, nullptr)),
                  want)
            << "Count";
        if (!c.refused) {
            EXPECT_EQ(count, c.matches) << "Count";
        }
        std::vector<CFindMatchesRange> ranges{{c.top, c.bottom, 0}};
        if (!c.sels.empty()) {
            ranges.clear();
            for (auto k = c.sels.rbegin(); k != c.sels.rend(); ++k)
                ranges.push_back({{k->m_nStartPos, k->m_nStartLine}, {k->m_nEndPos, k->m_nEndLine}, 0});
        }
        CFindMatchesResult page;
        EXPECT_EQ(uint32_t(doc.FindMatchesPage(c.find, Flags(p) | ovFindNext, &ranges, nullptr, 100,
                                               FindMatchesCountOnly, page, nullptr)),
                  c.refused ? LineTooLong : 0u)
            << "the paged count";
        if (!c.refused) {
            EXPECT_EQ(page.m_nMatches, c.matches) << "the paged count";
        }
        long long replaced = -1;
        EXPECT_EQ(uint32_t(doc.ReplaceAll(c.find, u"#", Flags(p) | ovFindReplaceSelOnly, &replaced, &range)), want)
            << "Replace All";
        std::string after;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
            const std::string text = Narrow(doc.GetLineText(y));
            after += (y ? "|" : "") + (text == Narrow(lines[2]) ? std::string("L") : text);
        }
        EXPECT_EQ(after, c.refused ? "abbc one|x abc y|L|abc end|last abbc" : c.after) << "Replace All";
        EXPECT_EQ(replaced, c.refused ? 0 : c.matches);
        EXPECT_EQ(bool(doc.m_bModified), !c.refused && c.matches > 0);
    }
}

// The batch find's expression items and the batch replace over lines around the engine's
// window: Find Next walks agree with std::regex, Find Previous walks with the same walk given
// each line whole, the replace with std::regex_replace over each line.
TEST(RegexLongLine, TheBatchFindAndReplaceAgreeWithTheReferenceAroundTheWindow)
{
    std::mt19937 rng(35);
    for (const CPattern& p : Patterns()) {
        for (int64_t len : {Window - 1, Window, Window + 1, Window + 37, 2 * Window + 5, 4 * Window + 3}) {
            SCOPED_TRACE(std::string(p.name) + " over a line of " + std::to_string(len));
            const std::vector<std::u16string> lines = {LongLine(p, len, rng), Wide(p.sample) + u" tail"};
            const std::vector<CSpan> want = ReferenceMatches(p, lines);
            CLoaded d = Load(lines);
            CLongLineDoc& doc = *d.doc;
            const std::vector<CBasicDoc::CMultiItem> items = {{Wide(p.pattern), u"#", Flags(p)}};
            auto walk = [&](bool forward, std::vector<CSpan>& out) {
                const int64_t last = doc.GetLineCount() - 1;
                CPointU at = forward ? CPointU{0, 0} : CPointU{doc.RecordAt(last)->GetLength(), last};
                for (int guard = 0; guard < 10000; ++guard) {
                    CPointU s{-7, -7}, e{-7, -7};
                    const auto status = uint32_t(doc.FindMulti(items, forward ? ovFindNext : 0, at, s, e));
                    if (status != 0)
                        return status;
                    out.push_back({s, e});
                    at = forward ? e : s;
                }
                return 0u;
            };
            std::vector<CSpan> wholePrev;
            ASSERT_EQ(walk(false, wholePrev), 1u);
            const CEngineWindow window(Window);
            std::vector<CSpan> next, prev;
            EXPECT_EQ(walk(true, next), 1u);
            EXPECT_EQ(Show(next), Show(want)) << "Find Next";
            EXPECT_EQ(walk(false, prev), 1u);
            EXPECT_EQ(Show(prev), Show(wholePrev)) << "Find Previous";
            int64_t replaced = -1;
            EXPECT_EQ(doc.ReplaceMulti(items, 0, &replaced), 0);
            EXPECT_EQ(replaced, int64_t(want.size()));
            std::vector<std::u16string> rewritten;
            for (const std::u16string& line : lines)
                rewritten.push_back(Wide(std::regex_replace(Narrow(line), Reference(p), "#")));
            EXPECT_EQ(Narrow(DocText(doc)), Narrow(Join(rewritten))) << "Replace";
        }
    }
}

// An expression item without a bound on its matches: over a line past the engine's window the
// batch find says so in both directions (never "not found"), and the batch replace changes
// nothing, the short lines with matches above the long one included; over a line as long as
// the window both search as before.
TEST(RegexLongLine, TheBatchFindAndReplaceRefuseAnUnboundedItemOverALineTooLong)
{
    const CPattern p{"unbounded", "ab+c", false, "abbc", "xab"};
    for (const int64_t len : {Window, 3 * Window}) {
        SCOPED_TRACE("a line of " + std::to_string(len));
        std::mt19937 rng(12);
        const std::vector<std::u16string> lines = {u"abbc one", LongLine(p, len, rng), u"abc"};
        CLoaded d = Load(lines);
        CLongLineDoc& doc = *d.doc;
        const CEngineWindow window(Window);
        const std::vector<CBasicDoc::CMultiItem> items = {{u"ab+c", u"#", Flags(p)}, {u"zz", u"y", ovFindReplaceCase}};
        const uint32_t want = len > Window ? LineTooLong : 0u;
        CPointU s{-7, -7}, e{-7, -7};
        // From the line above the long one: its first match, or the refusal.
        EXPECT_EQ(uint32_t(doc.FindMulti(items, ovFindNext, {5, 0}, s, e)), want) << "Find Next";
        EXPECT_EQ(uint32_t(doc.FindMulti(items, 0, {0, 2}, s, e)), want) << "Find Previous";
        const std::u16string before = DocText(doc);
        int64_t replaced = -1;
        EXPECT_EQ(uint32_t(doc.ReplaceMulti(items, 0, &replaced)), want);
        if (want != 0u) {
            EXPECT_EQ(replaced, 0);
            EXPECT_EQ(Narrow(DocText(doc)), Narrow(before)) << "a refused replace changes nothing";
            EXPECT_FALSE(doc.m_bModified);
        } else {
            EXPECT_GT(replaced, 2);
        }
    }
}

/// The lines a filter leaves shown.
std::vector<int64_t> ShownLines(CLongLineDoc& doc)
{
    std::vector<int64_t> shown;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        if (!(doc.RecordAt(y)->m_byFlags & LINE_HIDDEN))
            shown.push_back(y);
    return shown;
}

std::string Show(const std::vector<int64_t>& lines)
{
    std::string out;
    for (const int64_t y : lines)
        out += std::to_string(y) + " ";
    return out;
}

// The filter over lines around the engine's window, by its one-text road and by a list of
// conditions (a whole-line expression among them): the lines it shows are those std::regex
// finds a match in (for the whole-line condition, matches all of), the matches at the
// start, across the window's edge and at the end of the long lines.
TEST(RegexLongLine, TheFilterShowsTheLinesTheReferenceMatches)
{
    std::mt19937 rng(36);
    for (const CPattern& p : Patterns()) {
        SCOPED_TRACE(p.name);
        // Long lines with the sample at its places, long and short lines without it.
        std::vector<std::u16string> lines;
        for (const int64_t len : {Window - 1, Window + 1, 2 * Window + 5, 4 * Window + 3}) {
            lines.push_back(LongLine(p, len, rng));
            std::u16string plain(size_t(len), u'-');
            const int64_t at = std::min<int64_t>(len - 1, Window - 1);
            plain.replace(size_t(at), 1, Wide(p.sample).substr(0, 1));
            lines.push_back(plain);
        }
        lines.push_back(Wide(p.sample));
        const std::regex re = Reference(p);
        std::vector<int64_t> want;
        for (size_t y = 0; y < lines.size(); ++y)
            if (std::regex_search(Narrow(lines[y]), re))
                want.push_back(int64_t(y));
        ASSERT_GE(want.size(), 4u);
        CLoaded d = Load(lines);
        CLongLineDoc& doc = *d.doc;
        CFilterDlgItem item;
        item.m_strFind = Wide(p.pattern);
        item.m_nFlags = Flags(p) | FilterItemEnabled;
        CFilterDlgItem whole = item;
        whole.m_nFlags |= ovFindWholeString;
        auto conditions = [&](bool wholeLine) {
            return std::vector<CFilterDlgItem>{wholeLine ? whole : item, {u"zzz", FilterItemEnabled | ovFindLogicalOr}};
        };
        int64_t count = -1;
        // The whole-line condition's reference: the same filter with the engine given each
        // line whole (the window at its full size).
        const auto wholeStatus = doc.Filter(conditions(true), 0, 0, &count, nullptr);
        const std::vector<int64_t> wantWhole = ShownLines(doc);
        const CEngineWindow window(Window);
        ASSERT_EQ(doc.Filter(Wide(p.pattern).c_str(), Flags(p), 0, 0, &count), 0);
        EXPECT_EQ(Show(ShownLines(doc)), Show(want)) << "one text";
        for (const bool wholeLine : {false, true}) {
            SCOPED_TRACE(wholeLine ? "a whole-line condition" : "a condition");
            const auto status = doc.Filter(conditions(wholeLine), 0, 0, &count, nullptr);
            EXPECT_EQ(status, wholeLine ? wholeStatus : 0);
            EXPECT_EQ(Show(ShownLines(doc)), Show(wholeLine ? wantWhole : want));
        }
    }
}

// An expression without a bound over a line past the engine's window: the filter is refused
// in words by both roads before anything changes (the filter shown before stays, each line
// keeping whether it is hidden); over a line as long as the window it filters as before.
TEST(RegexLongLine, TheFilterRefusesAnUnboundedExpressionOverALineTooLongAndChangesNothing)
{
    const CPattern p{"unbounded", "ab+c", false, "abbc", "xab"};
    for (const int64_t len : {Window, 3 * Window}) {
        SCOPED_TRACE("a line of " + std::to_string(len));
        std::mt19937 rng(13);
        const std::vector<std::u16string> lines = {u"abbc one", LongLine(p, len, rng), u"nothing", u"abc"};
        CLoaded d = Load(lines);
        CLongLineDoc& doc = *d.doc;
        const CEngineWindow window(Window);
        int64_t count = -1;
        ASSERT_EQ(doc.Filter(u"one", ovFindReplaceCase, 0, 0, &count), 0);
        const std::vector<int64_t> before = ShownLines(doc);
        ASSERT_EQ(Show(before), "0 ");
        CFilterDlgItem item;
        item.m_strFind = u"ab+c";
        item.m_nFlags = Flags(p) | FilterItemEnabled;
        const uint32_t want = len > Window ? LineTooLong : 0u;
        EXPECT_EQ(uint32_t(doc.Filter(u"ab+c", Flags(p), 0, 0, &count)), want) << "one text";
        if (want != 0u) {
            EXPECT_EQ(Show(ShownLines(doc)), Show(before)) << "one text";
        } else {
            EXPECT_EQ(Show(ShownLines(doc)), "0 1 3 ") << "one text";
        }
        ASSERT_EQ(doc.Filter(u"one", ovFindReplaceCase, 0, 0, &count), 0);
        const std::vector<CFilterDlgItem> list = {item, {u"zzz", FilterItemEnabled | ovFindLogicalOr}};
        EXPECT_EQ(uint32_t(doc.Filter(list, 0, 0, &count, nullptr)), want) << "a list";
        if (want != 0u) {
            EXPECT_EQ(Show(ShownLines(doc)), Show(before)) << "a list";
        }
    }
}

// The filter's refusal looks only at what it searches: a line past the engine's window
// outside the narrowed range, or one whose searched cell is short, refuses nothing and the
// filter shows what it finds; a long line inside the range, or a long searched cell, is
// refused in words with the lines shown before kept. Both roads (one text, a list).
TEST(RegexLongLine, TheFilterRefusesOnlyForTheLinesAndCellsItSearches)
{
    CCommaMode comma;
    const std::u16string longCell(size_t(3 * Window), u'x');
    const std::vector<std::u16string> lines = {u"abbc,one", u"abc," + longCell + u",abbbc", u"nothing,here",
                                               u"abc,z"};
    struct CCase {
        const char* name;
        int64_t top, bottom;  // the narrowed range (-1, -1: none)
        int32_t column;       // the condition's column (-1: the whole line)
        bool list;            // by a list of conditions, else by the one-text road
        bool refused;
        const char* shown;    // the lines shown when not refused (those outside the range stay)
    };
    const CCase cases[] = {
        {"the_long_line_searched_one_text", -1, -1, -1, false, true, ""},
        {"the_long_line_searched_a_list", -1, -1, -1, true, true, ""},
        {"the_long_line_above_the_range_one_text", 2, 4, -1, false, false, "0 1 3 "},
        {"the_long_line_below_the_range_a_list", 0, 1, -1, true, false, "0 1 2 3 "},
        {"the_long_line_inside_the_range", 1, 3, -1, false, true, ""},
        {"a_short_first_cell_of_the_long_line", -1, -1, 0, true, false, "0 1 3 "},
        {"a_short_last_cell_of_the_long_line", -1, -1, 2, true, false, "1 "},
        {"the_long_cell_searched", -1, -1, 1, true, true, ""},
        {"the_long_cell_outside_the_range", 2, 4, 1, true, false, "0 1 "},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLoaded d = Load(lines);
        CLongLineDoc& doc = *d.doc;
        doc.m_nCsvMode = comma.m_nMode;
        doc.m_anSepPos.assign(3, 0);
        doc.m_nRestrictTop = c.top;
        doc.m_nRestrictBottom = c.bottom;
        const CEngineWindow window(Window);
        int64_t count = -1;
        ASSERT_EQ(doc.Filter(u"one", ovFindReplaceCase, 0, 0, &count), c.top > 0 ? 1 : 0);
        const std::vector<int64_t> before = ShownLines(doc);
        const uint64_t flags = ovFindReplaceRegExp | Ruby | ovFindReplaceCase;
        ov::HRESULT status = 0;
        if (c.list) {
            CFilterDlgItem item;
            item.m_strFind = u"ab+c";
            item.m_nFlags = flags | FilterItemEnabled;
            item.m_nColumn = c.column;
            std::vector<CFilterDlgItem> list = {item};
            if (c.column < 0)
                list.push_back({u"zzz", FilterItemEnabled | ovFindLogicalOr});
            status = doc.Filter(list, 0, 0, &count, nullptr);
        } else {
            status = doc.Filter(u"ab+c", flags, 0, 0, &count);
        }
        if (c.refused) {
            EXPECT_EQ(uint32_t(status), LineTooLong);
            EXPECT_EQ(Show(ShownLines(doc)), Show(before));
        } else {
            EXPECT_GE(status, 0);
            EXPECT_EQ(Show(ShownLines(doc)), c.shown);
        }
    }
}
