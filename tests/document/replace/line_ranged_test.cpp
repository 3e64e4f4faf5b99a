// The ranged matchers, rewriters and extractors against the whole-line model cut to the
// range: seeded lines and ranges (start -1, bound -1, a bound past the line, a range
// narrower than the find text, ends inside surrogate pairs) in every mode; the edge cases of
// the ranged matchers, rewriters and extractors as one table each; and the faults: a
// number-range build that fails in a ranged rewrite leaves the undo list as at entry.

#include "core/document/find/extract_info.h"
#include "core/document/replace/line/line_find.h"
#include "core/document/replace/line/line_replace.h"
#include "core/document/replace/line/ranged_extract.h"
#include "core/document/replace/line/ranged_find.h"
#include "core/document/replace/line/ranged_replace.h"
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
#include <random>
#include <string>
#include <vector>

namespace {

using namespace line_model;

using CSpans = std::vector<std::pair<int32_t, int32_t>>;
using PFN_ROUTINE = int32_t (*)(const CLineArgs&);

const std::u16string Tokens[] = {u"a", u"b", u"A", u"B", u"ab", u" ", u",", u"\u4e2d", u"\U0001F600", u"1", u"22"};

std::u16string RandomText(std::mt19937& rng, int maxTokens)
{
    std::u16string s;
    for (int i = int(rng() % uint32_t(maxTokens + 1)); i > 0; --i)
        s += Tokens[rng() % std::size(Tokens)];
    return s;
}

/// The range the ranged routines search, written out from their rules: false for none.
bool ModelRange(const std::u16string& t, int32_t start, int32_t bound, int64_t& s, int64_t& e, int64_t& base)
{
    const int64_t len = int64_t(t.size());
    if (start > len)
        return false;
    const bool toEnd = bound < 0 || bound > len;
    s = start < 0 ? (toEnd ? 0 : len - bound) : start;
    e = start < 0 || toEnd ? len : bound;
    base = toEnd ? len : bound;
    auto inPair = [&](int64_t x) {
        return x > 0 && x < len && t[size_t(x - 1)] >= 0xD800 && t[size_t(x - 1)] <= 0xDBFF && IsLow(t[size_t(x)]);
    };
    if (inPair(e))
        --e;
    if (inPair(s))
        ++s;
    return e >= s;
}

/// A seeded range: start -1 or a column (at times inside a pair or past the line), bound -1,
/// a column or past the line.
void RandomRange(std::mt19937& rng, int64_t len, int32_t& start, int32_t& bound)
{
    const uint32_t k = rng() % 6;
    start = k == 0 ? -1 : int32_t(rng() % uint32_t(len + 2));
    const uint32_t b = rng() % 4;
    bound = b == 0 ? -1 : b == 1 ? int32_t(len + 1 + rng() % 3) : int32_t(rng() % uint32_t(len + 1));
}

/// The model's matches in the range: the whole-line model from the start, cut to the
/// matches that end inside the range.
std::vector<int64_t> ModelInRange(const std::u16string& t, int64_t s, int64_t e, const std::u16string& f,
                                  ECompare how, bool word)
{
    std::vector<int64_t> out;
    for (int64_t p : AllMatches(t, s, f, how, word))
        if (p + int64_t(f.size()) <= e)
            out.push_back(p);
    return out;
}

/// The model's last match of the range, candidates stepped backward from its end.
int64_t ModelLastInRange(const std::u16string& t, int64_t s, int64_t e, const std::u16string& f, ECompare how,
                         bool word)
{
    const int64_t n = int64_t(f.size());
    for (int64_t p = e - n; p >= s;) {
        if (EqualAt(t, p, f, how) && (!word || WholeWord(t, p, n)))
            return p;
        p -= p - 1 >= s && IsLow(t[size_t(p - 1)]) ? 2 : 1;
    }
    return -1;
}

struct CPlainRoutines {
    PFN_ROUTINE first, all, replace, next, extractAll;
    ECompare how;
    bool matchCase;
};

const CPlainRoutines PlainRoutines[] = {
    {RangedFindInLineMatchCase, RangedFindAllInLineMatchCase, RangedReplaceInLineMatchCase,
     RangedReplaceNextInLineMatchCase, RangedExtractAllInLineMatchCase, ECompare::Exact, true},
    {RangedFindInLineIgnoreCase, RangedFindAllInLineIgnoreCase, RangedReplaceInLineIgnoreCase,
     RangedReplaceNextInLineIgnoreCase, RangedExtractAllInLineIgnoreCase, ECompare::Ordinal, false},
};

/// The model's rewrite of matches (undo records keep the old text unless it equals the find
/// text), the bound moved from base.
COutcome ModelRewrite(const std::u16string& t, const std::u16string& f, const std::u16string& r,
                      const std::vector<int64_t>& matches, int32_t entryBound, int64_t base)
{
    COutcome o;
    o.lineLen = int64_t(t.size());
    o.bound = entryBound;
    if (matches.empty())
        return o;
    o.result = int32_t(matches.size());
    int64_t from = 0;
    for (int64_t p : matches) {
        o.line.append(t, size_t(from), size_t(p - from));
        const std::u16string old = t.substr(size_t(p), f.size());
        const bool text = old != f;
        o.undo.push_back({int64_t(o.line.size()), int64_t(o.line.size() + r.size()), text, text ? old : u""});
        o.line += r;
        from = p + int64_t(f.size());
    }
    o.line.append(t, size_t(from), std::u16string::npos);
    o.lineLen = int64_t(o.line.size());
    o.bound = int32_t(base + o.lineLen - int64_t(t.size()));
    return o;
}

/// An extraction job writing matched texts (kind 3) or replacements (kind 7) to a string.
struct CStringJob {
    CExtractInfo info;
    CMyHeap<char16_t, 4u, 16ul> heap;
    CTestDoc dest;
    explicit CStringJob(bool replacements)
    {
        info.m_pHeap = &heap;
        info.SetOutputOptions(replacements ? 0 : 0x2000800, 1, 0, 0, nullptr, replacements ? 2 : 0);
        EXPECT_EQ(info.StartDestDoc(&dest), 0);
    }
};

void RunPlainModel()
{
    CTestDoc doc;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        std::mt19937 rng(seed);
        const std::u16string t = RandomText(rng, 10);
        std::u16string f = RandomText(rng, 2);
        if (f.empty())
            f = u"a";
        const bool word = rng() % 3 == 0;
        int32_t start = 0, bound = 0;
        RandomRange(rng, int64_t(t.size()), start, bound);
        const uint64_t record = ovFindSelectAll | FindCollectRecords | FindMarkFound | (word ? ovFindReplaceOnlyWord : 0);
        SCOPED_TRACE("seed " + std::to_string(seed) + " line '" + Units(t) + "' find '" + Units(f) + "' start " +
                     std::to_string(start) + " bound " + std::to_string(bound));
        int64_t s = 0, e = 0, base = 0;
        const bool inRange = ModelRange(t, start, bound, s, e, base);
        for (const CPlainRoutines& r : PlainRoutines) {
            const uint64_t flags = record | (r.matchCase ? ovFindReplaceCase : 0);
            const std::vector<int64_t> all = inRange ? ModelInRange(t, s, e, f, r.how, word) : std::vector<int64_t>{};
            // Every match: records, ranges, mark; the bound untouched.
            CLineCall call(doc);
            call.m_bound = bound;
            CLineArgs a = call.Args(t, f, u"R", flags, start);
            COutcome got = call.Outcome(r.all(a), false);
            COutcome want;
            want.result = int32_t(all.size());
            want.lineLen = int64_t(t.size());
            want.bound = bound;
            for (int64_t p : all) {
                AddInfo(want.infos, p, p + int64_t(f.size()), u"R");
                want.ranges.emplace_back(int32_t(p), int32_t(p + int64_t(f.size())));
            }
            want.bMarked = !all.empty();
            EXPECT_EQ(got, want) << "all";
            // The first match forward and backward, with the cells.
            for (const bool forward : {true, false}) {
                CLineCall one(doc);
                one.m_bound = bound;
                const uint64_t dir = (forward ? ovFindNext : 0) | (word ? ovFindReplaceOnlyWord : 0) |
                                     (r.matchCase ? ovFindReplaceCase : 0);
                CLineArgs b = one.Args(t, f, u"R", dir, start);
                const int64_t p = !inRange ? -1 : forward ? (all.empty() ? -1 : all[0])
                                                          : ModelLastInRange(t, s, e, f, r.how, word);
                ASSERT_EQ(r.first(b), p >= 0 ? 1 : 0) << (forward ? "forward" : "backward");
                if (p >= 0) {
                    EXPECT_EQ(one.m_matchStart, p);
                    EXPECT_EQ(one.m_matchEnd, p + int64_t(f.size()));
                }
                EXPECT_EQ(one.m_bound, bound);
                // The next-match rewrite replaces that one match.
                CLineCall next(doc);
                next.m_bound = bound;
                CLineArgs c = next.Args(t, f, u"RRR", b.nFlags, start);
                COutcome w = next.Outcome(r.next(c), true);
                COutcome m = ModelRewrite(t, f, u"RRR", p >= 0 ? std::vector<int64_t>{p} : std::vector<int64_t>{},
                                          bound, base);
                if (p >= 0) {
                    m.matchStart = int32_t(p);
                    m.matchEnd = int32_t(p + int64_t(f.size()));
                }
                EXPECT_EQ(w, m) << "next " << (forward ? "forward" : "backward");
            }
            // Replace all: the rewritten line, one record per replacement, the moved bound.
            CLineCall rewrite(doc);
            rewrite.m_bound = bound;
            const uint64_t plain = (word ? ovFindReplaceOnlyWord : 0) | (r.matchCase ? ovFindReplaceCase : 0);
            CLineArgs c = rewrite.Args(t, f, u"xyz", plain, start);
            EXPECT_EQ(rewrite.Outcome(r.replace(c), true), ModelRewrite(t, f, u"xyz", all, bound, base)) << "replace";
            // Every match extracted: the matched texts in order.
            CStringJob job(false);
            CLineCall ex(doc);
            ex.m_bound = bound;
            CLineArgs x = ex.Args(t, f, u"", c.nFlags, start);
            x.pExtract = &job.info;
            EXPECT_EQ(r.extractAll(x), int32_t(all.size()));
            std::u16string text;
            for (int64_t p : all)
                text += t.substr(size_t(p), f.size()) + u"\r\n";
            EXPECT_EQ(job.info.m_strOutput, text);
        }
    }
}

TEST(LineRangedModel, PlainRoutinesEqualTheWholeLineModelCutToTheRange)
{
    RunPlainModel();
    ov::SetVectorKernels();
    RunPlainModel();
    ov::SetScalarKernels();
}

// ---- number ranges, fuzzy and regular expressions against their whole-line routines --------

CNumRange Range(const std::u16string& text)
{
    CNumRange range;
    EXPECT_NE(range.ParseStringChars(text.c_str(), u'.', 0, 0), 0) << "range";
    return range;
}

struct CFuzzySettings {
    CFuzzySettings(uint32_t flags, int percent, int maxEdits) : m_saved(g_HostFuzzy)
    {
        g_HostFuzzy.m_nFlags = flags;
        g_HostFuzzy.m_nPercent = percent;
        g_HostFuzzy.m_nMaxEditDist = maxEdits;
    }
    ~CFuzzySettings() { g_HostFuzzy = m_saved; }
    CFuzzySettings(const CFuzzySettings&) = delete;
    CFuzzySettings& operator=(const CFuzzySettings&) = delete;
    CFuzzyCore m_saved;
};

CFuzzyFind Pattern(const std::u16string& pattern, bool matchCase)
{
    CFuzzyFind find;
    EXPECT_TRUE(g_HostFuzzy.SetFind(&find, pattern.data(), int64_t(pattern.size()), matchCase));
    return find;
}

/// Runs a routine on t with the range and returns the selection records.
CSpans Spans(CTestDoc& doc, PFN_ROUTINE routine, const std::u16string& t, int32_t start, int32_t bound,
             uint64_t flags, const CNumRange* range, const CFuzzyFind* fuzzy, int32_t* result = nullptr)
{
    CLineCall call(doc);
    call.m_bound = bound;
    CLineArgs a = call.Args(t, u"", u"N", flags | ovFindSelectAll, start);
    a.pNumRange = range;
    a.pFuzzy = fuzzy;
    const int32_t got = routine(a);
    if (result)
        *result = got;
    EXPECT_EQ(call.m_bound, bound) << "the bound is left alone";
    return call.Outcome(got, false).ranges;
}

TEST(LineRangedModel, NumberAndFuzzyRoutinesEqualTheWholeLineRoutinesOnTheLineCutAtTheRangeEnd)
{
    CFuzzySettings settings(0x4000, 60, 2);
    const CNumRange range = Range(u"[1,30]");
    CTestDoc doc;
    int numbers = 0, fuzzyMatches = 0;
    for (uint32_t seed = 1; seed <= 1500; ++seed) {
        std::mt19937 rng(seed);
        const std::u16string t = RandomText(rng, 12);
        int32_t start = 0, bound = 0;
        RandomRange(rng, int64_t(t.size()), start, bound);
        SCOPED_TRACE("seed " + std::to_string(seed) + " line '" + Units(t) + "' start " + std::to_string(start) +
                     " bound " + std::to_string(bound));
        int64_t s = 0, e = 0, base = 0;
        const bool inRange = ModelRange(t, start, bound, s, e, base);
        // The whole-line routine over the text before the range end, from the range start.
        const std::u16string cut = inRange ? t.substr(0, size_t(e)) : u"";
        const int32_t from = inRange ? int32_t(s) : 0;
        auto whole = [&](PFN_ROUTINE routine, uint64_t flags, const CFuzzyFind* fuzzy) {
            return inRange ? Spans(doc, routine, cut, from, -1, flags, &range, fuzzy) : CSpans{};
        };
        const CSpans numSpans = Spans(doc, RangedFindAllInLineNumRange, t, start, bound, 0, &range, nullptr);
        numbers += !numSpans.empty();
        EXPECT_EQ(numSpans, whole(FindAllInLineNumRange, 0, nullptr));
        CSpans back = whole(FindInLineNumRange, 0, nullptr);
        if (!back.empty() && back[0].first < s)
            back.clear();  // a backward search keeps to the range
        EXPECT_EQ(Spans(doc, RangedFindInLineNumRange, t, start, bound, 0, &range, nullptr), back);
        const bool matchCase = rng() % 2;
        std::u16string pattern;
        for (int i = 3 + int(rng() % 2); i > 0; --i)
            pattern += Tokens[rng() % 4];
        const CFuzzyFind find = Pattern(pattern, matchCase);
        const uint64_t fuzzyFlags = matchCase ? ovFindReplaceCase : 0;
        const CSpans fuzzySpans = Spans(doc, RangedFindAllInLineFuzzy, t, start, bound, fuzzyFlags, &range, &find);
        fuzzyMatches += !fuzzySpans.empty();
        EXPECT_EQ(fuzzySpans, whole(FindAllInLineFuzzy, fuzzyFlags, &find));
        for (const uint64_t dir : {uint64_t(0), ovFindNext})
            EXPECT_EQ(Spans(doc, RangedFindInLineFuzzy, t, start, bound, fuzzyFlags | dir, &range, &find),
                      whole(FindInLineFuzzy, fuzzyFlags | dir, &find));
        // The rewriters take exactly the matches the matchers find.
        for (const bool fuzzy : {false, true}) {
            const CSpans spans = Spans(doc, fuzzy ? RangedFindAllInLineFuzzy : RangedFindAllInLineNumRange, t, start,
                                       bound, fuzzyFlags, &range, &find);
            CLineCall call(doc);
            call.m_bound = bound;
            CLineArgs a = call.Args(t, pattern, u"#", fuzzyFlags, start);
            a.pNumRange = &range;
            a.pFuzzy = &find;
            const COutcome o =
                call.Outcome(fuzzy ? RangedReplaceInLineFuzzy(a) : RangedReplaceInLineNumRange(a), true);
            std::u16string line;
            size_t at = 0;
            for (const auto& [ms, me] : spans) {
                line += t.substr(at, size_t(ms) - at) + u"#";
                at = size_t(me);
            }
            line += t.substr(at);
            ASSERT_EQ(o.result, int32_t(spans.size()));
            ASSERT_EQ(o.undo.size(), spans.size());
            if (!spans.empty()) {
                EXPECT_EQ(o.line, line);
                EXPECT_EQ(o.bound, base + int64_t(line.size()) - int64_t(t.size()));
            } else {
                EXPECT_EQ(o.bound, bound);
            }
        }
    }
    EXPECT_GT(numbers, 100) << "the seeds exercise numbers";
    EXPECT_GT(fuzzyMatches, 100) << "the seeds exercise fuzzy matches";
}

TEST(LineRangedModel, AFuzzyLineShorterThanThePatternIsTreatedOnlyWhereTheTreatmentMayLengthenIt)
{
    // A line (and a range of it) shorter than the pattern less its edits answers 0 without
    // being treated, unless the treatment may make it longer than it went in; then it is
    // treated and its match found, as the find scan finds it.
    struct CCase {
        const char* name;
        uint32_t treatment;
        const char16_t* item;
        const char16_t* treatAs;
        std::u16string line, pattern;
        bool longer;
        CSpans expected;
    };
    const CCase cases[] = {
        {"an item treated longer", 0, u"\u00DF", u"ss", u"\u00DF", u"ss", true, {{0, 1}}},
        {"marks ignored: a Hangul syllable decomposes", 0x1, nullptr, nullptr, u"\uAC01", u"\uAC01", true, {{0, 1}}},
        {"width ignored: a voiced katakana is split", 0x2, nullptr, nullptr, u"\u30AC", u"\u30AC", true, {{0, 1}}},
        {"an item treated no longer", 0, u"\u00DF", u"s", u"\u00DF", u"ss", false, {}},
        {"kana folded keeps the length", 0x4, nullptr, nullptr, u"\u3042", u"\u30A2\u30A2", false, {}},
        {"marks and selectors left out", 0x10, nullptr, nullptr, u"a\uFE0F", u"aaa", false, {}},
    };
    CTestDoc doc;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFuzzySettings settings(0x4000 | c.treatment, 0, 0);
        g_HostFuzzy.m_CCArray.clear();
        if (c.item) {
            CStrCharRange range;
            range.Set(-1, -1, "", c.item, c.treatAs, false, true);
            g_HostFuzzy.m_CCArray = {range};
        }
        EXPECT_EQ(FuzzyTreatMayLengthen(g_HostFuzzy), c.longer);
        const CFuzzyFind find = Pattern(c.pattern, true);
        // The whole line's matcher and the ranged one over the whole line.
        for (const PFN_ROUTINE routine : {FindAllInLineFuzzy, RangedFindAllInLineFuzzy}) {
            FuzzyUnitsTreated() = 0;
            EXPECT_EQ(Spans(doc, routine, c.line, 0, -1, ovFindReplaceCase, nullptr, &find), c.expected);
            if (c.longer)
                EXPECT_GT(FuzzyUnitsTreated(), 0) << "treated";
            else
                EXPECT_EQ(FuzzyUnitsTreated(), 0) << "ruled out by its length";
        }
    }
}

struct CRegexDeleter {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};
using CRegexPtr = std::unique_ptr<CRegex, CRegexDeleter>;

CRegexPtr Compile(const std::u16string& pattern, uint64_t flags)
{
    return CRegexPtr(NewRegexHost(flags | ovExFindRegexOnigmo, pattern.c_str(), nullptr, false));
}

TEST(LineRangedModel, RegularExpressionsOverARangeWithBothEndsAsSubjectEndsEqualTheWholeLineOverTheCut)
{
    CTestDoc doc;
    const std::u16string patterns[] = {u"a+", u"^b", u"a$", u"\\bab\\b", u"(a)(b)?", u"x*"};
    int withMatches = 0;
    for (uint32_t seed = 1; seed <= 800; ++seed) {
        std::mt19937 rng(seed);
        const std::u16string t = RandomText(rng, 10);
        const std::u16string& pattern = patterns[rng() % std::size(patterns)];
        const std::u16string templ = rng() % 2 ? u"<$0>" : u"-";
        int32_t start = 0, bound = 0;
        RandomRange(rng, int64_t(t.size()), start, bound);
        SCOPED_TRACE("seed " + std::to_string(seed) + " line '" + Units(t) + "' pattern '" + Units(pattern) +
                     "' start " + std::to_string(start) + " bound " + std::to_string(bound));
        int64_t s = 0, e = 0, base = 0;
        // An empty range at the end of a line that is not empty (a selection starting at the
        // line's end) holds no match, even of an expression matching the empty text.
        const bool inRange = ModelRange(t, start, bound, s, e, base) && !(s == e && s == int64_t(t.size()) && s > 0);
        const uint64_t flags = ovFindReplaceCase | ovExFindBOL | ovExFindEOL;
        CRegexPtr regex = Compile(pattern, ovFindReplaceCase);
        // The reference: the whole-line rewriter over the range's text alone.
        const std::u16string sub = inRange ? t.substr(size_t(s), size_t(e - s)) : u"";
        CLineCall ref(doc);
        CRegExpReplaceData refCtx;
        InitRegExpReplaceData(refCtx, &doc, &ref.m_history, regex.get(), templ.c_str(), ovFindReplaceCase);
        CLineArgs r = ref.Args(sub, u"", templ, ovFindReplaceCase);
        r.pCtx = &refCtx;
        const COutcome want = ref.Outcome(inRange ? ReplaceInLineMatcher(r) : 0, true);

        CLineCall call(doc);
        call.m_bound = bound;
        CRegExpReplaceData ctx;
        InitRegExpReplaceData(ctx, &doc, &call.m_history, regex.get(), templ.c_str(), flags);
        CLineArgs a = call.Args(t, u"", templ, flags, start);
        a.pCtx = &ctx;
        const COutcome got = call.Outcome(RangedReplaceInLineRegex(a), true);
        ASSERT_EQ(got.result, want.result);
        withMatches += want.result > 0;
        if (want.result > 0) {
            EXPECT_EQ(got.line, t.substr(0, size_t(s)) + want.line + t.substr(size_t(e)));
            ASSERT_EQ(got.undo.size(), 1u);
            EXPECT_EQ(got.undo[0].start, want.undo[0].start + s);
            EXPECT_EQ(got.undo[0].text, want.undo[0].text);
            EXPECT_EQ(got.bound, base + got.lineLen - int64_t(t.size()));
        } else {
            EXPECT_EQ(got.bound, bound);
        }
        // The matchers count the same matches, the first-match one the first of them.
        CLineCall find(doc);
        find.m_bound = bound;
        CLineArgs f = find.Args(t, u"", templ, flags, start);
        f.pCtx = &ctx;
        EXPECT_EQ(RangedFindAllInLineRegex(f), want.result);
        EXPECT_EQ(RangedFindInLineRegex(f), want.result > 0 ? 1 : 0);
        EXPECT_EQ(find.m_bound, bound);
    }
    EXPECT_GT(withMatches, 100) << "the seeds exercise matches";
}

// ---- edge cases of the ranged matchers -------------------------------------------------------

struct CFindEdge {
    const char* name;
    PFN_ROUTINE routine;
    std::u16string line, find;
    int32_t start, bound;
    uint64_t flags;
    int32_t result;
    CSpans spans;
};

TEST(LineRangedFind, EdgeCases)
{
    constexpr uint64_t Fwd = ovFindNext, Word = ovFindReplaceOnlyWord, Case = ovFindReplaceCase;
    const CFindEdge cases[] = {
        {"start_-1_bound_3_searches_the_last_three", RangedFindAllInLineMatchCase, u"aaaaaaaaaa", u"a", -1, 3, Case, 3,
         {{7, 8}, {8, 9}, {9, 10}}},
        {"start_-1_bound_-1_searches_the_whole_line", RangedFindAllInLineMatchCase, u"abab", u"ab", -1, -1, Case, 2,
         {{0, 2}, {2, 4}}},
        {"bound_4_finds_nothing_ending_after_it", RangedFindAllInLineMatchCase, u"xxxab", u"ab", 0, 4, Case, 0, {}},
        {"bound_past_the_line_is_its_end", RangedFindAllInLineMatchCase, u"xxab", u"ab", 0, 99, Case, 1, {{2, 4}}},
        {"start_past_the_line", RangedFindAllInLineMatchCase, u"ab", u"ab", 3, -1, Case, 0, {}},
        {"range_narrower_than_the_find_text", RangedFindInLineMatchCase, u"abc", u"abc", 1, -1, Case | Fwd, 0, {}},
        {"inverted_range", RangedFindAllInLineMatchCase, u"abab", u"ab", 3, 1, Case, 0, {}},
        {"backward_word_match_at_column_0", RangedFindInLineIgnoreCase, u"ab cd", u"ab", 0, -1, Word, 1, {{0, 2}}},
        {"backward_word_match_at_the_line_end", RangedFindInLineIgnoreCase, u"cd ab", u"AB", 0, -1, Word, 1,
         {{3, 5}}},
        {"word_test_looks_past_the_range_end", RangedFindAllInLineIgnoreCase, u"abc", u"ab", 0, 2, Word, 0, {}},
        {"two_equal_letters_over_four", RangedFindAllInLineMatchCase, u"aaaa", u"aa", 0, -1, Case, 2,
         {{0, 2}, {2, 4}}},
        {"end_inside_a_pair_is_narrowed", RangedFindAllInLineMatchCase, u"a\U0001F600", u"\xD83D", 0, 2, Case, 0, {}},
        {"start_inside_a_pair_moves_past_it", RangedFindAllInLineMatchCase, u"\U0001F600\xDE00", u"\xDE00", 1, -1,
         Case, 1, {{2, 3}}},
        {"empty_find_forward_at_the_start", RangedFindInLineMatchCase, u"abcd", u"", 1, 3, Case | Fwd, 1, {{1, 1}}},
        {"empty_find_backward_at_the_end", RangedFindInLineMatchCase, u"abcd", u"", 1, 3, Case, 1, {{3, 3}}},
        {"empty_find_all_ends", RangedFindAllInLineMatchCase, u"abcd", u"", 0, -1, Case, 0, {}},
    };
    CTestDoc doc;
    for (const CFindEdge& c : cases) {
        SCOPED_TRACE(c.name);
        CLineCall call(doc);
        call.m_bound = c.bound;
        CLineArgs a = call.Args(c.line, c.find, u"", c.flags | ovFindSelectAll, c.start);
        EXPECT_EQ(c.routine(a), c.result);
        EXPECT_EQ(call.Outcome(c.result, false).ranges, c.spans);
        EXPECT_EQ(call.m_bound, c.bound);
    }
}

TEST(LineRangedFind, NumberRangeAndRegexEdgeCases)
{
    CTestDoc doc;
    const CNumRange range = Range(u"[1,10]");
    // Two numbers one space apart are both found; a number right at a match end is not.
    EXPECT_EQ(Spans(doc, RangedFindAllInLineNumRange, u"x 3 4 y", 0, -1, 0, &range, nullptr), (CSpans{{2, 3}, {4, 5}}));
    // A backward number search keeps to the range.
    EXPECT_EQ(Spans(doc, RangedFindInLineNumRange, u"5 abc", 2, -1, 0, &range, nullptr), CSpans{});
    EXPECT_EQ(Spans(doc, RangedFindInLineNumRange, u"5 7 abc", 1, 4, 0, &range, nullptr), (CSpans{{2, 3}}));
    // A regular expression reports the leftmost match of the range even backward.
    CRegexPtr regex = Compile(u"b", ovFindReplaceCase);
    CRegExpReplaceData ctx;
    InitRegExpReplaceData(ctx, &doc, nullptr, regex.get(), u"", ovFindReplaceCase);
    CLineCall call(doc);
    call.m_bound = 6;
    CLineArgs a = call.Args(u"abbbbbb", u"", u"", ovFindReplaceCase, 2);
    a.pCtx = &ctx;
    EXPECT_EQ(RangedFindInLineRegex(a), 1);
    EXPECT_EQ(std::make_pair(call.m_matchStart, call.m_matchEnd), std::make_pair(2, 3));
    // Anchors at the range ends only with bits 57 and 58 (or the line's own ends).
    struct CAnchor {
        std::u16string pattern;
        uint64_t flags;
        int32_t result;
    } anchors[] = {{u"^b", 0, 0}, {u"^b", ovExFindBOL, 1}, {u"c$", 0, 0}, {u"c$", ovExFindEOL, 1}};
    for (const CAnchor& c : anchors) {
        SCOPED_TRACE(Units(c.pattern) + " " + std::to_string(c.flags));
        CRegexPtr r = Compile(c.pattern, ovFindReplaceCase);
        CRegExpReplaceData x;
        InitRegExpReplaceData(x, &doc, nullptr, r.get(), u"", ovFindReplaceCase | c.flags);
        CLineCall one(doc);
        one.m_bound = 4;
        CLineArgs b = one.Args(u"a,bc,d", u"", u"", ovFindReplaceCase | c.flags, 2);
        b.pCtx = &x;
        EXPECT_EQ(RangedFindAllInLineRegex(b), c.result);
    }
    // No context: the mode cannot answer.
    CLineCall none(doc);
    CLineArgs b = none.Args(u"abc", u"", u"", 0, 0);
    EXPECT_EQ(RangedFindAllInLineRegex(b), -1);
}

// ---- edge cases of the ranged rewriters -------------------------------------------------------

TEST(LineRangedReplace, EdgeCases)
{
    CTestDoc doc;
    struct CCase {
        const char* name;
        PFN_ROUTINE routine;
        std::u16string line, find, replace;
        int32_t start, bound;
        uint64_t flags;
        int32_t result;
        std::u16string want;
        int32_t boundAfter;
    } cases[] = {
        {"no_match_keeps_bound_and_length", RangedReplaceInLineMatchCase, u"abcdefghij", u"zz", u"R", 0, -1,
         ovFindReplaceCase, 0, u"", -1},
        {"two_matches_by_five_units_bound_-1", RangedReplaceInLineMatchCase, u"xxabxxabxx", u"ab", u"12345", 0, -1,
         ovFindReplaceCase, 2, u"xx12345xx12345xx", 16},
        {"bound_6_one_match_before_it", RangedReplaceInLineMatchCase, u"abxxxxabxx", u"ab", u"123", 0, 6,
         ovFindReplaceCase, 1, u"123xxxxabxx", 7},
        {"next_backward_takes_the_match_nearest_the_end", RangedReplaceNextInLineMatchCase, u"ab ab ab", u"ab", u"X",
         0, 5, ovFindReplaceCase, 1, u"ab X ab", 4},
        {"next_forward", RangedReplaceNextInLineIgnoreCase, u"AB ab", u"ab", u"X", 1, -1, ovFindNext, 1, u"AB X", 4},
        {"start_-1_rewrites_the_tail", RangedReplaceInLineMatchCase, u"abab", u"ab", u"Z", -1, 2, ovFindReplaceCase,
         1, u"abZ", 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLineCall call(doc);
        call.m_bound = c.bound;
        CLineArgs a = call.Args(c.line, c.find, c.replace, c.flags, c.start);
        const COutcome o = call.Outcome(c.routine(a), true);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.line, c.want);
        EXPECT_EQ(o.bound, c.boundAfter);
        EXPECT_EQ(o.lineLen, c.result > 0 ? int64_t(c.want.size()) : int64_t(c.line.size()));
    }
    // The next-match rewrite reports the old columns.
    CLineCall call(doc);
    call.m_bound = 5;
    CLineArgs a = call.Args(u"ab ab ab", u"ab", u"X", ovFindReplaceCase, 0);
    EXPECT_EQ(RangedReplaceNextInLineMatchCase(a), 1);
    EXPECT_EQ(std::make_pair(call.m_matchStart, call.m_matchEnd), std::make_pair(3, 5));
    // With the line-break byte set on entry no record is written, the line is rewritten.
    CLineCall nb(doc);
    nb.m_lineBreak = 1;
    CLineArgs b = nb.Args(u"ab", u"ab", u"c", ovFindReplaceCase, 0);
    EXPECT_EQ(RangedReplaceInLineMatchCase(b), 1);
    EXPECT_TRUE(nb.m_history.Size() == 0);
    // A number match equal to the beginning of the find text records the matched text.
    const CNumRange range = Range(u"[1,10]");
    CLineCall num(doc);
    CLineArgs n = num.Args(u"a 7", u"7x", u"N", 0, 0);
    n.pNumRange = &range;
    const COutcome o = num.Outcome(RangedReplaceInLineNumRange(n), true);
    EXPECT_EQ(o.line, u"a N");
    EXPECT_EQ(o.undo, (std::vector<CUndoStep>{{2, 3, true, u"7"}}));
}

/// A script engine that builds "S" for a match at column 0 and fails for any other.
int FailAfterColumnZero(const char16_t*, int32_t index, int64_t, int32_t, bool, std::u16string& result, void*)
{
    if (index != 0)
        return 0;
    result = u"S";
    return 1;
}

TEST(LineRangedFaults, AFailingNumberRangeBuildLeavesTheUndoListAsAtEntry)
{
    CTestDoc doc;
    const CNumRange range = Range(u"[1,10]");
    const PFN_RUN_REPLACE_SCRIPT saved = g_HostSettings.m_pfnRunReplaceScript;
    g_HostSettings.m_pfnRunReplaceScript = FailAfterColumnZero;
    doc.m_bReplaceScriptAllowed = true;
    for (const PFN_ROUTINE routine : {RangedReplaceInLineNumRange, RangedReplaceNextInLineNumRange}) {
        CLineCall call(doc);
        // A record of an earlier line is in the list; it stays, nothing of this line joins it.
        CLineArgs first = call.Args(u"ab", u"ab", u"c", ovFindReplaceCase, 0);
        ASSERT_EQ(RangedReplaceInLineMatchCase(first), 1);
        ASSERT_EQ(call.m_history.Size(), 1u);
        call.m_bound = 5;
        CLineArgs a = call.Args(u"3 7 9", u"[1,10]", u"\\J1", ovFindNext, 1);
        a.pNumRange = &range;
        call.m_out.m_p[0] = u'q';
        EXPECT_EQ(routine(a), -1);
        EXPECT_EQ(call.m_history.Size(), 1u);
        EXPECT_EQ(call.m_out.m_p[0], u'q');
        EXPECT_EQ(call.m_bound, 5);
        EXPECT_EQ(call.m_lineLen, 5);
    }
    doc.m_bReplaceScriptAllowed = false;
    g_HostSettings.m_pfnRunReplaceScript = saved;
}

// ---- edge cases of the ranged extractors ------------------------------------------------------

TEST(LineRangedExtract, EdgeCases)
{
    CTestDoc doc;
    {
        // Kind 3, two matches of one line: both texts, each with the line's end.
        CStringJob job(false);
        CLineCall call(doc);
        call.m_bound = -1;
        CLineArgs a = call.Args(u"xabyab", u"ab", u"", ovFindReplaceCase, 1);
        a.pExtract = &job.info;
        EXPECT_EQ(RangedExtractAllInLineMatchCase(a), 2);
        EXPECT_EQ(job.info.m_strOutput, u"ab\r\nab\r\n");
        EXPECT_EQ(call.m_bound, -1);
    }
    {
        // Kind 7 in a regular expression without references: the replace string itself.
        CStringJob job(true);
        CRegexPtr regex = Compile(u"a", ovFindReplaceCase);
        CRegExpReplaceData ctx;
        InitRegExpReplaceData(ctx, &doc, nullptr, regex.get(), u"R", ovFindReplaceCase);
        CLineCall call(doc);
        CLineArgs a = call.Args(u"aaa", u"", u"R", ovFindReplaceCase, 0);
        a.pCtx = &ctx;
        a.pExtract = &job.info;
        EXPECT_EQ(RangedExtractAllInLineRegex(a), 3);
        EXPECT_EQ(job.info.m_strOutput, u"R\r\nR\r\nR\r\n");
    }
    {
        // A kind other than 3 and 7 counts without writing.
        CStringJob job(false);
        job.info.m_nKind = ExtractLineOnly;
        CLineCall call(doc);
        CLineArgs a = call.Args(u"abab", u"ab", u"", ovFindReplaceCase, 0);
        a.pExtract = &job.info;
        EXPECT_EQ(RangedExtractAllInLineMatchCase(a), 2);
        EXPECT_TRUE(job.info.m_strOutput.empty());
    }
    {
        // A backward first-match extractor takes the match nearest the range end.
        CStringJob job(false);
        CLineCall call(doc);
        call.m_bound = 7;
        CLineArgs a = call.Args(u"a1 a2 a3 a4", u"a", u"", ovFindReplaceCase, 0);
        a.pExtract = &job.info;
        EXPECT_EQ(RangedExtractInLineMatchCase(a), 1);
        EXPECT_EQ(call.m_matchStart, 6);
        EXPECT_EQ(job.info.m_strOutput, u"a\r\n");
    }
    {
        // A fuzzy match whose treated length differs is extracted with its length in the line.
        CFuzzySettings settings(0x1, 75, 2);
        const CFuzzyFind find = Pattern(u"ex", true);
        CStringJob job(false);
        CLineCall call(doc);
        CLineArgs a = call.Args(u"e\u0301x ex", u"ex", u"", ovFindReplaceCase, 0);
        a.pFuzzy = &find;
        a.pExtract = &job.info;
        EXPECT_EQ(RangedExtractAllInLineFuzzy(a), 2);
        EXPECT_EQ(job.info.m_strOutput, u"e\u0301x\r\nex\r\n");
    }
}

}  // namespace
