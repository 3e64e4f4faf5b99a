// Batch-find line matchers with regular-expression and number-range items: the order at
// one column as a table, and both directions against a naive reference on seeded items and
// lines (plain items tried one by one, ranges from each column, expressions matched
// anchored at each column; backward, the anchored match beginning highest before the end).

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/multi/find_multi_regex.h"
#include "core/search/num_range.h"
#include "core/search/num_range_match.h"
#include "core/search/whole_word.h"

#include "tests/search/multi/multi_test_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ov::test::UnitEscaped;
using multi_test::Lower;
using multi_test::CRegexFree;

using ov::multi::CFindSimpleBatch;
using ov::multi::CFindSimpleItem;

// The defaults stand for "nothing found": status 1 with zeroed fields. Status 0 is a hit by a
// plain item, and the two constants R and N below mark hits by an expression or a number range.
// The item is the index within its own kind, so expression 0 and range 0 are told apart by the
// status alone.
struct CResult {
    int status = 1;
    int32_t col = 0, len = 0, item = 0;
    bool operator==(const CResult& o) const
    {
        // Position and item count only when there is a hit. After a miss Scan copies whatever the
        // out parameters hold, which may still be its -7 markers, and those must not make two
        // misses unequal.
        return status == o.status && (status == 1 || (col == o.col && len == o.len && item == o.item));
    }
};

// GoogleTest prints both sides of a failed comparison through this operator. The status goes out
// in hexadecimal, and the stream is set back to decimal so that columns and lengths read normally.
std::ostream& operator<<(std::ostream& out, const CResult& r)
{
    return out << "{status " << std::hex << r.status << std::dec << ", col " << r.col << ", len " << r.len
               << ", item " << r.item << "}";
}


using RegexPtr = std::unique_ptr<CRegex, CRegexFree>;

// Turns the two booleans into option bits and hands the new expression to an owner that frees it
// through CRegexFree. A pattern that fails to compile is reported with its text escaped.
RegexPtr Compile(const char16_t* pattern, bool matchCase, bool wholeWord)
{
    uint32_t status = 0;
    const uint64_t flags = (matchCase ? ovFindReplaceCase : 0) | (wholeWord ? ovFindReplaceOnlyWord : 0);
    RegexPtr r(NewRegexItemHost(flags, pattern, status));
    EXPECT_NE(r, nullptr) << UnitEscaped(pattern);
    return r;
}

// Builds a range with both bounds included straight from numbers, with no range text to parse, so
// the valid flag is set by hand. The bounds travel as double, which is exact for the small
// integers used here.
CNumRange IntegerRange(int64_t lo, int64_t hi)
{
    CNumRange r;
    r.m_bInteger = true;
    r.SetRealBounds(double(lo), true, double(hi), true);
    r.m_bValid = true;
    return r;
}

CNumRange RealRange(double lo, double hi)
{
    CNumRange r;
    r.m_bInteger = false;
    r.SetRealBounds(lo, true, hi, true);
    r.m_bValid = true;
    return r;
}

// IPv4 ranges keep their limits in unsigned 32-bit fields of their own and not in the real bounds,
// so SetRealBounds is not called here.
CNumRange IPv4Range(uint32_t lo, uint32_t hi)
{
    CNumRange r;
    r.m_bInteger = false;
    r.m_bIPv4 = true;
    r.m_nIPv4Min = lo;
    r.m_nIPv4Max = hi;
    r.m_nIPv4Base = lo;
    r.m_bValid = true;
    return r;
}

// Owns the expressions and ranges of one scan and lists them again as raw pointers, the form the
// scanners take. The raw pointers stay good while the owning vectors grow, since only the
// unique_ptr objects move, not what they point to. Both vectors of a pair must grow together, and
// the order of the Add calls fixes the item index a hit reports.
struct CItems {
    CFindSimpleBatch batch;
    std::vector<RegexPtr> keepRegexes;
    std::vector<std::unique_ptr<CNumRange>> keepRanges;
    std::vector<CRegex*> regexes;
    std::vector<CNumRange*> ranges;
    void AddRegex(const char16_t* pattern, bool matchCase, bool wholeWord)
    {
        keepRegexes.push_back(Compile(pattern, matchCase, wholeWord));
        regexes.push_back(keepRegexes.back().get());
    }
    void AddRange(const CNumRange& r)
    {
        keepRanges.push_back(std::make_unique<CNumRange>(r));
        ranges.push_back(keepRanges.back().get());
    }
};

// Runs the scanner for one direction and folds its two out structures into one CResult. The column
// comes from the pair for every kind of hit; the length and item come from the side structure
// unless a plain item matched.
CResult Scan(CItems& items, const std::u16string& line, int32_t start, bool forward)
{
    // One length is passed for both texts, so the lowered copy must have as many units as the
    // line: a column has to mean the same place in both.
    const std::u16string lower = Lower(line);
    // The -7 markers are no possible column, length or item, so a field the scanner forgot to fill
    // shows up in the comparison of a hit.
    CFindMultiPair pair{-7, -7};
    CFindMultiSide side{-7, -7};
    const int32_t n = int32_t(line.size());
    const int32_t shortest = MinMultiItemLength(items.batch.m_aLists);
    CResult r;
    r.status = forward ? FindMultiNextRegexAt(start, line.data(), lower.data(), n, items.batch.m_aLists, pair,
                                              shortest, items.regexes, side, items.ranges)
                       : FindMultiPrevRegexAt(start, line.data(), lower.data(), n, items.batch.m_aLists, pair,
                                              shortest, items.regexes, side, items.ranges);
    r.col = pair.m_nCol;
    r.len = r.status == 0 ? pair.m_nLen : side.m_nLen;
    // Plain hits carry no item number, so 0 is put in to match what the tables and the naive scans
    // give.
    r.item = r.status == 0 ? 0 : side.m_nItem;
    if (r.status != 0 && r.status != 1) {
        // For a range or expression hit the pair's length must be written as 0, not left at its -7
        // marker; the real length is in the side structure.
        EXPECT_EQ(pair.m_nLen, 0);
    }
    return r;
}

// ---- The rules at one column as a table ----------------------------------------------------

struct CCase {
    const char* name;
    const char16_t* line;
    bool forward;
    // Going forward, the lowest column at which a hit may begin; going backward, the highest
    // column at which one may end.
    int32_t start;
    /// The expressions in order; a leading '~' asks for whole words.
    std::vector<const char16_t*> patterns;
    CResult want;
};

/// Items of the table: plain "ab" (case) and "cd" (case, whole word), the range [10, 99],
/// then the case's expressions.
void TableItems(CItems& items, const CCase& c)
{
    // ASSERT_TRUE returns from the enclosing function, which is why this helper returns void and
    // fills its argument.
    ASSERT_TRUE(ov::multi::MakeFindSimpleBatch(
        {CFindSimpleItem{u"ab", true, false}, CFindSimpleItem{u"cd", true, true}}, items.batch));
    // This is the only range in the table, so each expected range hit has item 0.
    items.AddRange(IntegerRange(10, 99));
    for (const char16_t* p : c.patterns) {
        // The marker is cut off before compiling and does not count as an item. Table expressions
        // match case throughout.
        const bool word = p[0] == u'~';
        items.AddRegex(word ? p + 1 : p, true, word);
    }
}

constexpr int R = FindMultiRegexHit, N = FindMultiNumRangeHit;

// Expected values read status, column, length, item. In "zbbcab" the expression b+c takes "bbc" at
// column 1, ahead of the plain "ab" at column 4. In "z742" from column 2, "42" lies within [10,
// 99] but follows the digit 7, so the hit is the empty \z at column 4. Backward over "axc", the
// expression a|axc matches "a" first and so does not end at 3 or 2; the hit comes at end 1, column
// 0.
const CCase Cases[] = {
    {"PlainBeforeExpressionAtOneColumn", u"zabc", true, 0, {u"a."}, {0, 1, 2, 0}},
    {"ExpressionAtAnEarlierColumnWins", u"zbbcab", true, 0, {u"b+c"}, {R, 1, 3, 0}},
    {"ExpressionsInListOrder", u"zbbc", true, 0, {u"x", u"bb", u"b+c"}, {R, 1, 2, 1}},
    {"RangeBeforeExpressionAtOneColumn", u"z 42 ", true, 0, {u"\\d+"}, {N, 2, 2, 0}},
    {"RangeOutsideItsBoundsIsNoHit", u"z 123 42", true, 0, {u"\\d\\d\\d"}, {R, 2, 3, 0}},
    {"NoRangeInsideADigitRun", u"z742", true, 2, {u"\\z"}, {R, 4, 0, 0}},
    {"EmptyMatchIsAHitOfLengthZero", u"z!", true, 0, {u"x*(?=!)"}, {R, 1, 0, 0}},
    {"EmptyMatchAtTheLineEnd", u"", true, 0, {u"x*"}, {R, 0, 0, 0}},
    {"StartBeyondTheLineEndFindsNothing", u"ab", true, 5, {u"x*"}, {1, 0, 0, 0}},
    {"NoExpressionEndsInsideASurrogatePair", u"\U0001F600", false, 1, {u"x*"}, {1, 0, 0, 0}},
    {"WholeWordExpressionFailsInsideAWord", u"axx!", true, 1, {u"~x*(?=!)"}, {R, 3, 0, 0}},
    {"WholeWordExpressionAtWordEdges", u"axx xx", true, 0, {u"~x+"}, {R, 4, 2, 0}},
    {"WholeWordPlainNeedsABoundary", u"acd cd", true, 0, {}, {0, 4, 2, 0}},
    {"BackwardGreatestEndWins", u"ab bc 55", false, 8, {u"b"}, {N, 6, 2, 0}},
    {"BackwardExpressionMustEndAtTheColumn", u"axc", false, 3, {u"a|axc"}, {R, 0, 1, 0}},
    {"BackwardExpressionEndingAtTheColumn", u"bbcbz", false, 3, {u"b+c"}, {R, 1, 2, 0}},
    {"BackwardPlainBeforeExpressionAtOneEnd", u"zabbc", false, 3, {u"z?ab"}, {0, 1, 2, 0}},
    {"BackwardFromAColumn", u"ab 12 cd", false, 5, {}, {N, 3, 2, 0}},
    {"BackwardRangeNotBeforeADigit", u"4567", false, 3, {u"\\d\\d\\d"}, {R, 0, 3, 0}},
    {"BackwardWholeWordIsTestedAgainstTheWholeLine", u" xxq", false, 3, {u"~x+"}, {1, 0, 0, 0}},
    {"BackwardWholeWordMissGoesLower", u"x zx", false, 4, {u"~x"}, {R, 0, 1, 0}},
    {"BackwardWholeWordMissReachesTheLineStart", u"xy", false, 2, {u"~xy|y"}, {R, 0, 2, 0}},
};

class FindMultiRegexTableTest : public testing::TestWithParam<CCase> {};

TEST_P(FindMultiRegexTableTest, GivesTheHitTheOrderSays)
{
    const CCase& c = GetParam();
    CItems items;
    TableItems(items, c);
    EXPECT_EQ(Scan(items, c.line, c.start, c.forward), c.want) << UnitEscaped(c.line);
}

INSTANTIATE_TEST_SUITE_P(Rules, FindMultiRegexTableTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<CCase>& info) { return std::string(info.param.name); });

TEST(FindMultiRegexTest, NoItemsAndNoPlainEntriesFindNothing)
{
    CItems items;
    // With no plain entries the shortest length is INT32_MAX, and the scanners must cope with that
    // as well as with empty item lists. Only the status is compared, as a miss has no position.
    EXPECT_EQ(Scan(items, u"abc 12", 0, true).status, 1);
    EXPECT_EQ(Scan(items, u"abc 12", 6, false).status, 1);
}

// ---- The naive reference -------------------------------------------------------------------

bool WordChar(char16_t c)
{
    // A zero entry in the table marks a word character. The index is a single UTF-16 unit, so the
    // two halves of a surrogate pair are looked up separately.
    return g_abBasicWordType[c] == 0;
}

// True when column p falls between a high surrogate and the low one after it. For the two units of
// one emoji only p = 1 qualifies; the line's beginning and end do not.
bool InPair(const std::u16string& t, size_t p)
{
    return p > 0 && p < t.size() && t[p] >= 0xDC00 && t[p] <= 0xDFFF && t[p - 1] >= 0xD800 && t[p - 1] <= 0xDBFF;
}

/// The plain lists at one start column (forward) or end column (backward), entry by entry.
bool NaivePlain(const CFindSimpleBatch& b, const std::u16string& line, size_t at, bool forward, CResult& r)
{
    const std::u16string lower = Lower(line);
    // A boundary exists at the line's edge or where at least one of the two neighbours is no word
    // character. Hence an item beginning with '-' may directly follow a letter.
    auto startOk = [](const std::u16string& t, size_t s) { return s == 0 || !WordChar(t[s - 1]) || !WordChar(t[s]); };
    auto endOk = [](const std::u16string& t, size_t e) {
        return e == t.size() || !WordChar(t[e]) || !WordChar(t[e - 1]);
    };
    // Bit 0 of the list index selects the lowered text and bit 1 asks for whole words. Walking 0
    // to 3 therefore sets the precedence at one column: match case, ignore case, then the same two
    // as whole words.
    for (int i = 0; i < 4; ++i) {
        if (i >= 2 && !(forward ? startOk(line, at) : endOk(line, at)))
            continue;
        const std::u16string& t = (i & 1) ? lower : line;
        for (const CFindSimple& e : b.m_aLists[i]) {
            const size_t len = size_t(e.m_nFind);
            // Besides rejecting items that do not fit, this keeps at - len from wrapping around,
            // as both are unsigned.
            if (forward ? at + len > t.size() : len > at)
                continue;
            const size_t s = forward ? at : at - len;
            if (t.compare(s, len, e.m_pszFind, len) != 0)
                continue;
            // The near edge was tested once for the list; the far edge depends on the item's
            // length and is tested for each entry. A failure moves on to the next entry, so a
            // longer word at the same column can still win.
            if (i >= 2 && !(forward ? endOk(t, s + len) : startOk(t, s)))
                continue;
            r = CResult{0, int32_t(s), int32_t(len), 0};
            return true;
        }
    }
    return false;
}

// Tells whether a unit next to a number could belong to it, so that the number does not stand
// alone. The answer depends on the kind of range: a '.' blocks an IPv4 range but not an integer
// range, and a real range also looks at its own decimal character.
bool EdgeUnit(const CNumRange& r, char16_t c)
{
    const bool digit = c >= u'0' && c <= u'9';
    if (r.m_bIPv4)
        return digit || c == u'.';
    if (r.m_bIPv6)
        return digit || c == u':' || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    if (r.m_bInteger)
        return digit || c == u'-';
    return digit || c == u'-' || c == r.m_chDecimal;
}

bool NaiveStandsAlone(const CRegex& rx, const std::u16string& t, size_t s, size_t len)
{
    // An empty match passes even for a whole-word expression. In "axx!" from column 1, x*(?=!)
    // finds "xx" and then "x", both rejected because a word character precedes them, and then the
    // empty match at column 3 is accepted.
    if (!rx.m_u16.m_bWholeWord || len == 0)
        return true;
    const char16_t* extra = rx.m_u16.m_sAlnum.empty() ? nullptr : rx.m_u16.m_sAlnum.c_str();
    // The neighbours come from the whole line, with null for "nothing before" at column 0. A
    // backward search cut off at some end is thus still judged by the unit after that end.
    return IsWholeWordAt(t.data() + s, s == 0 ? nullptr : t.data() + s - 1, int64_t(len), extra, t.data() + t.size());
}

/// The anchored match of rx at s over [0, end): its length, else -1.
int32_t Anchored(CRegex& rx, const std::u16string& t, size_t s, size_t end)
{
    // The search gets the text's true beginning as well as s, so a lookbehind such as (?<=a)b can
    // see the unit before s. A column inside a surrogate pair gives no match.
    if (InPair(t, s) || !ov::RegexSearch(rx, t.data(), t.data() + end, t.data() + s, true))
        return -1;
    int offset = 0, length = 0;
    return ov::RegexGroup(rx, 0, offset, length) ? length : -1;
}

CResult NaiveNext(CItems& items, const std::u16string& line, int32_t start)
{
    const size_t n = line.size();
    // The upper bound includes n, so an expression can match empty at the line's end. With start 5
    // on a line of 2 units the body runs once, at p = 5, where the three guards on p let nothing
    // through and the scan reports a miss.
    for (size_t p = size_t(std::max(start, 0)); p <= std::max<size_t>(size_t(std::max(start, 0)), n); ++p) {
        CResult r;
        if (p < n && NaivePlain(items.batch, line, p, true, r))
            return r;
        for (size_t i = 0; p < n && i < items.ranges.size(); ++i) {
            const CNumRange& range = *items.ranges[i];
            if (p > 0 && EdgeUnit(range, line[p - 1]))
                continue;
            const char16_t* m[2] = {};
            // The finder may return a number further to the right, so it counts only when it
            // begins exactly at p.
            if (FindNumRangeInString(line.data() + p, line.data(), line.data() + n, range, m) && m[0] == line.data() + p)
                return CResult{N, int32_t(p), int32_t(m[1] - m[0]), int32_t(i)};
        }
        for (size_t i = 0; p <= n && i < items.regexes.size(); ++i) {
            CRegex& rx = *items.regexes[i];
            const int32_t len = Anchored(rx, line, p, n);
            // Length 0 is a valid hit, hence >= and not >. If the match does not stand alone, no
            // other match of that expression is tried at this column.
            if (len >= 0 && NaiveStandsAlone(rx, line, p, size_t(len)))
                return CResult{R, int32_t(p), len, int32_t(i)};
        }
    }
    return CResult{};
}

CResult NaivePrev(CItems& items, const std::u16string& line, int32_t start)
{
    const size_t n = line.size();
    // The scan stops at end column 1, so even an empty match is not reported at end 0, and a start
    // of 0 finds nothing.
    for (int64_t ee = std::min<int64_t>(start, int64_t(n)); ee >= 1; --ee) {
        const size_t e = size_t(ee);
        CResult r;
        if (NaivePlain(items.batch, line, e, false, r))
            return r;
        for (size_t i = 0; i < items.ranges.size(); ++i) {
            const CNumRange& range = *items.ranges[i];
            if (e < n && EdgeUnit(range, line[e]))
                continue;
            const char16_t* m[2] = {};
            // The search is given the real end of the line besides the column it starts from, and
            // a number that ends below e is left for a later, lower e.
            if (FindNumRangeInStringBackward(line.data() + e, line.data(), line.data() + n, range, m) &&
                m[1] == line.data() + e)
                return CResult{N, int32_t(m[0] - line.data()), int32_t(m[1] - m[0]), int32_t(i)};
        }
        for (size_t i = 0; !InPair(line, e) && i < items.regexes.size(); ++i) {
            CRegex& rx = *items.regexes[i];
            // The match beginning highest in the text before e that stands alone in the line.
            for (int64_t s = int64_t(e); s >= 0; --s) {
                // The text is cut off at e, so the match cannot run past it, while the whole-word
                // test on the next line still sees the full line.
                const int32_t len = Anchored(rx, line, size_t(s), e);
                if (len < 0 || !NaiveStandsAlone(rx, line, size_t(s), size_t(len)))
                    continue;
                // The highest match that stands alone decides for this expression. If it ends
                // before e, lower beginnings are not tried. For "x zx" from 4, the x at 3 fails as
                // a word, the x at 0 passes but ends at 1, so ends 4, 3 and 2 give nothing and end
                // 1 gives the hit.
                if (size_t(s) + size_t(len) == e)
                    return CResult{R, int32_t(s), len, int32_t(i)};
                break;
            }
        }
    }
    return CResult{};
}

// ---- Seeded items and lines -----------------------------------------------------------------

const std::u16string Tokens[] = {u"a",  u"b",  u"A",    u"x",  u"1",  u"2",      u"9",           u"-",
                                 u".",  u":",  u" ",    u"_",  u"12", u"3.5",    u"10.0.0.7",    u"\u00E9",
                                 u"ab", u"Ab", u"\t",   u"0",  u"99", u"\U0001F600", u"\u4E2D", u"-4"};
// The mix covers empty matches (\d*, x?), a lookbehind, and ab|a, whose first alternative that
// fits is taken.
const char16_t* const Patterns[] = {u"a+",  u"b.",    u"[0-9]+", u"\\d*",  u"x?",   u"(?<=a)b",
                                    u"\u00E9+", u"ab|a", u"\\.\\d", u"[^ ]{2}", u"1?2", u"."};

class FindMultiRegexModelTest : public testing::TestWithParam<int> {};

TEST_P(FindMultiRegexModelTest, BothDirectionsEqualTheNaiveScan)
{
    // Each parameter has its own fixed seed, 9001 to 9006, so a failing case can be run again
    // alone.
    const uint32_t seed = 9001u + uint32_t(GetParam());
    std::mt19937 rng(seed);
    // Both bounds are included. The draws form one sequence, so adding or removing a pick changes
    // the data that follow it.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 40; ++round) {
        CItems items;
        std::vector<CFindSimpleItem> plain;
        std::ostringstream log;
        log << "seed " << seed << " round " << round << " plain:";
        for (int i = pick(0, 4); i > 0; --i) {
            std::u16string s;
            for (int k = pick(1, 2); k > 0; --k)
                s += Tokens[pick(0, int(std::size(Tokens)) - 1)];
            // The braces make the two draws run left to right. About half the items match case and
            // a third are whole words.
            plain.push_back(CFindSimpleItem{s, pick(0, 1) == 1, pick(0, 2) == 0});
            log << " [" << UnitEscaped(s) << (plain.back().m_bMatchCase ? " case" : "") << (plain.back().m_bWholeWord ? " word" : "")
                << "]";
        }
        ASSERT_TRUE(ov::multi::MakeFindSimpleBatch(plain, items.batch));
        log << " ranges:";
        for (int i = pick(0, 2); i > 0; --i) {
            switch (pick(0, 2)) {
            // The low bound is at most 10 and the high bound at least 10, so the range is not
            // inverted.
            case 0: items.AddRange(IntegerRange(pick(-5, 10), pick(10, 120))); log << " int"; break;
            case 1: items.AddRange(RealRange(-1.5, 4.0)); log << " real"; break;
            default: items.AddRange(IPv4Range(0x0A000000u, 0x0A0000FFu)); log << " ipv4"; break;
            }
        }
        log << " regexes:";
        for (int i = pick(0, 3); i > 0; --i) {
            const char16_t* p = Patterns[pick(0, int(std::size(Patterns)) - 1)];
            const bool matchCase = pick(0, 1) == 1, word = pick(0, 2) == 0;
            items.AddRegex(p, matchCase, word);
            log << " [" << UnitEscaped(p) << (matchCase ? " case" : "") << (word ? " word" : "") << "]";
        }
        for (int l = 0; l < 6; ++l) {
            std::u16string line;
            // Zero tokens are allowed, so empty lines are scanned too.
            for (int k = pick(0, 12); k > 0; --k)
                line += Tokens[pick(0, int(std::size(Tokens)) - 1)];
            const int32_t n = int32_t(line.size());
            // Includes n itself and columns inside a surrogate pair, as callers may start at
            // either.
            for (int32_t start = 0; start <= n; ++start) {
                // An assertion ends the test at the first difference; the log then holds the seed,
                // round and items needed to rebuild the case.
                ASSERT_EQ(Scan(items, line, start, true), NaiveNext(items, line, start))
                    << log.str() << " line \"" << UnitEscaped(line) << "\" forward from " << start;
                ASSERT_EQ(Scan(items, line, start, false), NaivePrev(items, line, start))
                    << log.str() << " line \"" << UnitEscaped(line) << "\" backward from " << start;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, FindMultiRegexModelTest, testing::Range(0, 6),
                         [](const testing::TestParamInfo<int>& info) { return "seed_" + std::to_string(info.param); });

}  // namespace
