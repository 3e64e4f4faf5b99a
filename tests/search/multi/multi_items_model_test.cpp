// Both multi-item matcher families against one naive matcher written here: every item at
// every position in the rules' order (plain lists 0 to 3 with their word tests, then the
// number ranges with their quick test, then the expressions anchored at the position). The
// batch find scanners forward and backward, the batch replace matcher forward with the
// item it reports, every special scan where it applies and the per-position matchers, on
// seeded item sets (1 to 200 plain items in all four lists, shared prefixes, equal lengths,
// surrogate pairs; expressions with anchors, empty matches and whole words; integer, real,
// IPv4 and date ranges) and seeded texts. A failure logs its text and items.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/multi/find_multi_regex.h"
#include "core/search/multi/replace_multi.h"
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

// Statuses the naive matchers report for an expression hit and for a number range hit. Status 0
// stands for a plain item and 1 for no hit.
constexpr int R = FindMultiRegexHit, N = FindMultiNumRangeHit;

/// A hit: status, start, length, and the item (list * 1000 + index for a plain item, the
/// vector index for the others).
struct CHit {
    // The default status 1 makes an empty CHit{} the value for "nothing found".
    int status = 1;
    int32_t col = 0, len = 0, item = 0;
    bool operator==(const CHit& o) const
    {
        // Two misses are equal whatever their other fields hold; a hit of any kind must agree in
        // column, length and item as well.
        return status == o.status && (status == 1 || (col == o.col && len == o.len && item == o.item));
    }
};

// GoogleTest picks this operator up to print both sides of a failed ASSERT_EQ. The status is in
// hex, and std::dec switches back so that columns and lengths stay decimal.
std::ostream& operator<<(std::ostream& out, const CHit& h)
{
    return out << "{status " << std::hex << h.status << std::dec << ", col " << h.col << ", len " << h.len
               << ", item " << h.item << "}";
}



/// One batch in both families' forms: the find lists, the replace lists with the same
/// texts in the same order, the compiled expressions and the parsed ranges.
struct CBatch {
    CFindSimpleBatch find;
    // The address of an element here is the identity of a plain item: the replace matchers return
    // a pointer and IdOf turns it into a number. The vectors must not grow once a matcher has run
    // on them.
    std::vector<CReplaceSimple> replace[4];
    // The two keep vectors own the objects. The raw pointer vectors below have the form the
    // matchers take, and their index is the item number of a hit, so both must be filled in step.
    std::vector<std::unique_ptr<CRegex, CRegexFree>> keepRegexes;
    std::vector<std::unique_ptr<CNumRange>> keepRanges;
    std::vector<CRegex*> regexes;
    std::vector<CNumRange*> ranges;
    std::ostringstream log;

    // Runs once, after the find lists are filled. It appends, so a second call would double each
    // item, and it keeps the order because list and index are compared between the two families.
    // The find text also serves as the replacement, which these tests never look at.
    void MirrorLists()
    {
        for (int i = 0; i < 4; ++i)
            for (const CFindSimple& e : find.m_aLists[i])
                replace[i].push_back(CReplaceSimple{e.m_pszFind, e.m_pszFind, e.m_nFind, e.m_nFind});
    }
    bool AddRegex(const char16_t* pattern, bool matchCase, bool wholeWord)
    {
        // The status is needed for the call but not looked at: a null result alone counts as
        // failure.
        uint32_t status = 0;
        const uint64_t flags = (matchCase ? ovFindReplaceCase : 0) | (wholeWord ? ovFindReplaceOnlyWord : 0);
        CRegex* r = NewRegexItemHost(flags, pattern, status);
        if (!r)
            return false;
        keepRegexes.emplace_back(r);
        regexes.push_back(r);
        // Logged in the order of the vector, so the n-th expression in a failure message is item n
        // of a hit.
        log << " /" << UnitEscaped(pattern) << "/" << (matchCase ? "c" : "") << (wholeWord ? "w" : "");
        return true;
    }
    bool AddRange(const char16_t* text)
    {
        auto r = std::make_unique<CNumRange>();
        // A return value of 0 means the text was not accepted as a range; nothing is then added or
        // logged.
        if (r->ParseStringChars(text, u'.', u',', 0) == 0)
            return false;
        // The raw pointer is taken before the move below, which leaves r null.
        ranges.push_back(r.get());
        keepRanges.push_back(std::move(r));
        log << " range " << UnitEscaped(text);
        return true;
    }
    /// The plain item a replace hit points to, as list * 1000 + index; -1 when foreign.
    int32_t IdOf(const CReplaceSimple* item) const
    {
        // Finds the list whose storage holds the pointer; the distance from its first element is
        // the index. The sixth item of list 2 gives 2 * 1000 + 5 = 2005. Ids of two lists cannot
        // meet, as the generator makes at most 200 items.
        for (int i = 0; i < 4; ++i)
            if (!replace[i].empty() && item >= replace[i].data() && item < replace[i].data() + replace[i].size())
                return int32_t(i * 1000 + (item - replace[i].data()));
        return -1;
    }
};

// ---- The naive matcher ----------------------------------------------------------------------

bool WordChar(char16_t c)
{
    // A zero entry in the table marks a word character. The index is the whole 16-bit unit.
    return g_abBasicWordType[c] == 0;
}
bool StartOk(const std::u16string& t, size_t s)
{
    // A word may start at s unless word characters stand on both sides of it. s may equal
    // t.size(), because operator[] of a string gives the terminating null there.
    return s == 0 || !WordChar(t[s - 1]) || !WordChar(t[s]);
}
bool EndOk(const std::u16string& t, size_t e)
{
    // The mirror of StartOk. In a text that is not empty e must be at least 1, since t[e - 1] is
    // read; the backward loop keeps to this by stopping at 1.
    return e == t.size() || !WordChar(t[e]) || !WordChar(t[e - 1]);
}
bool InPair(const std::u16string& t, size_t p)
{
    // True when p would split a surrogate pair. In the units x, D83D, DE00 that holds for p = 2,
    // but not for 1 or 3.
    return p > 0 && p < t.size() && t[p] >= 0xDC00 && t[p] <= 0xDFFF && t[p - 1] >= 0xD800 && t[p - 1] <= 0xDBFF;
}

/// The plain lists at a start column (forward) or an end column (backward), item by item.
bool NaivePlain(const CBatch& b, const std::u16string& t, size_t at, bool forward, CHit& hit)
{
    // Columns found in the lowered text are used as columns of t, so lowering has to keep the
    // number of units.
    const std::u16string lower = Lower(t);
    for (int i = 0; i < 4; ++i) {
        // The word test on the side of the fixed column depends on the position alone, so it is
        // made once per list and not for each item. It reads the original text, also for list 3.
        if (i >= 2 && !(forward ? StartOk(t, at) : EndOk(t, at)))
            continue;
        // Odd lists ignore case: their items are compared with the lowered text, so they must be
        // held in lower case themselves.
        const std::u16string& against = (i & 1) ? lower : t;
        const std::vector<CFindSimple>& list = b.find.m_aLists[i];
        for (size_t j = 0; j < list.size(); ++j) {
            const size_t len = size_t(list[j].m_nFind);
            // Going backward this check must come before at - len, which would wrap around in
            // unsigned arithmetic for an item longer than the text before the column.
            if (forward ? at + len > t.size() : len > at)
                continue;
            const size_t s = forward ? at : at - len;
            if (against.compare(s, len, list[j].m_pszFind, len) != 0)
                continue;
            // The other end depends on the item's length, so it is tested for each item, and a
            // failure here moves on to the next item and not to the next list.
            if (i >= 2 && !(forward ? EndOk(against, s + len) : StartOk(against, s)))
                continue;
            // The first item that fits wins, even if a later one is longer. With "a" before "ab"
            // in one list, the text "ab" gives "a".
            hit = CHit{0, int32_t(s), int32_t(len), int32_t(i * 1000 + j)};
            return true;
        }
    }
    return false;
}

bool Digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

/// The quick test's two columns: the units a number of the kind cannot follow, and those it
/// can begin with (backward: cannot precede, can end with).
bool Outside(const CNumRange& r, char16_t c)
{
    // The order of these tests matters when several flags are set: IPv4 goes before IPv6, then
    // date, then integer. What is left is a real number with its own decimal sign.
    if (r.m_bIPv4)
        return Digit(c) || c == u'.';
    if (r.m_bIPv6)
        return Digit(c) || c == u':' || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    if (r.m_bDate)
        return Digit(c);
    if (r.m_bInteger)
        return Digit(c) || c == u'-';
    return Digit(c) || c == u'-' || c == r.m_chDecimal;
}
bool Edge(const CNumRange& r, char16_t c)
{
    // For a date, just tab and space are ruled out as its edge, so it may begin or end with
    // something other than a digit. The extra flag tests keep the order of precedence used in
    // Outside.
    if (r.m_bDate && !r.m_bIPv4 && !r.m_bIPv6)
        return c != u'\t' && c != u' ';
    return Outside(r, c);
}

bool NaiveAlone(const CRegex& rx, const std::u16string& t, size_t s, size_t len)
{
    // An empty match passes even when whole words are asked for, as there is no word to test.
    if (!rx.m_u16.m_bWholeWord || len == 0)
        return true;
    // Without extra word characters a null pointer is passed and not an empty string. The pointer
    // to the unit before the match is null at the start of the text, so nothing in front of the
    // buffer is touched.
    const char16_t* extra = rx.m_u16.m_sAlnum.empty() ? nullptr : rx.m_u16.m_sAlnum.c_str();
    return IsWholeWordAt(t.data() + s, s == 0 ? nullptr : t.data() + s - 1, int64_t(len), extra, t.data() + t.size());
}

/// The anchored match of rx at s with [0, end) as subject: its length, else -1.
int32_t Anchored(CRegex& rx, const std::u16string& t, size_t s, size_t end)
{
    // No match may begin inside a surrogate pair. The subject starts at the beginning of the text
    // even though the search is anchored at s, so that lookbehind and \b can see what stands
    // before s.
    if (InPair(t, s) || !ov::RegexSearch(rx, t.data(), t.data() + end, t.data() + s, true))
        return -1;
    int offset = 0, length = 0;
    // Length 0 is a real match, so callers must test for >= 0 and not for > 0.
    return ov::RegexGroup(rx, 0, offset, length) ? length : -1;
}

CHit NaiveNext(CBatch& b, const std::u16string& t, int32_t start)
{
    const size_t n = t.size();
    // p goes up to n itself, because an expression such as "$" can match empty at the end of the
    // text. The lowest column wins over the kind of item; the kinds rank only within one column.
    for (size_t p = size_t(start); p <= n; ++p) {
        CHit hit;
        if (NaivePlain(b, t, p, true, hit))
            return hit;
        // Ranges need a unit to begin with, so p < n is part of the condition; it also guards the
        // read of t[p].
        for (size_t i = 0; p < n && i < b.ranges.size(); ++i) {
            const CNumRange& r = *b.ranges[i];
            // Keeps a number from being found inside a longer one. For [10,99] in "142" at p = 1
            // the unit before is a digit, so "42" is not taken.
            if ((p > 0 && Outside(r, t[p - 1])) || !Edge(r, t[p]))
                continue;
            const char16_t* m[2] = {};
            // The search may return a number further on. Just one that begins at p counts here;
            // the outer loop reaches the others at their own column.
            if (FindNumRangeInString(t.data() + p, t.data(), t.data() + n, r, m) && m[0] == t.data() + p)
                return CHit{N, int32_t(p), int32_t(m[1] - m[0]), int32_t(i)};
        }
        for (size_t i = 0; i < b.regexes.size(); ++i) {
            const int32_t len = Anchored(*b.regexes[i], t, p, n);
            if (len >= 0 && NaiveAlone(*b.regexes[i], t, p, size_t(len)))
                return CHit{R, int32_t(p), len, int32_t(i)};
        }
    }
    return CHit{};
}

CHit NaivePrev(CBatch& b, const std::u16string& t, int32_t start)
{
    const size_t n = t.size();
    // Here start is an end column: the hit whose end is nearest to it, going down, wins. The loop
    // stops at 1, so start 0 gives no hit and e never wraps below zero.
    for (size_t e = size_t(start); e >= 1; --e) {
        CHit hit;
        if (NaivePlain(b, t, e, false, hit))
            return hit;
        for (size_t i = 0; i < b.ranges.size(); ++i) {
            const CNumRange& r = *b.ranges[i];
            // The quick test mirrored: the unit after the end must not belong to the number, and
            // the last unit must be able to end it. In "142" an end at 2 is refused because "2"
            // follows.
            if ((e < n && Outside(r, t[e])) || !Edge(r, t[e - 1]))
                continue;
            const char16_t* m[2] = {};
            if (FindNumRangeInStringBackward(t.data() + e, t.data(), t.data() + n, r, m) && m[1] == t.data() + e)
                return CHit{N, int32_t(m[0] - t.data()), int32_t(m[1] - m[0]), int32_t(i)};
        }
        // An end inside a surrogate pair rules out the expressions for this column, while plain
        // items and ranges are still tried.
        for (size_t i = 0; !InPair(t, e) && i < b.regexes.size(); ++i) {
            // The match beginning highest before e that stands alone in the whole text.
            for (int64_t s = int64_t(e); s >= 0; --s) {
                // The subject ends at e, so a match cannot run past the end column. s begins at e
                // itself, which lets an empty match there win first; it is signed so that the loop
                // can end below 0.
                const int32_t len = Anchored(*b.regexes[i], t, size_t(s), e);
                if (len < 0 || !NaiveAlone(*b.regexes[i], t, size_t(s), size_t(len)))
                    continue;
                if (size_t(s) + size_t(len) == e)
                    return CHit{R, int32_t(s), len, int32_t(i)};
                // The highest start with a match that stands alone decides, even if it ends too
                // early; lower starts are not tried. For "a+" in "ab" with e = 2, s = 0 gives
                // length 1, which does not reach 2, so this expression has no hit until e = 1.
                break;
            }
        }
    }
    return CHit{};
}

// ---- The matchers under test ------------------------------------------------------------------

CHit FindNext(CBatch& b, const std::u16string& t, const std::u16string& lower, int32_t start)
{
    CFindMultiPair pair;
    CFindMultiSide side;
    const int32_t n = int32_t(t.size());
    const auto& lists = b.find.m_aLists;
    const int32_t shortest = MinMultiItemLength(lists);
    int status;
    // Chosen by what the batch really holds: one generated with expressions and ranges allowed may
    // still have neither, and then goes through the plain scanner.
    if (b.regexes.empty() && b.ranges.empty())
        status = FindMultiNextAt(start, t.data(), lower.data(), n, lists, pair, shortest, MaxMultiItemLength(lists));
    else
        status = FindMultiNextRegexAt(start, t.data(), lower.data(), n, lists, pair, shortest, b.regexes, side,
                                      b.ranges);
    if (status == 1)
        return CHit{};
    // For expressions and ranges the length and the item number come from side; the column is in
    // pair for all kinds.
    if (status != 0)
        return CHit{status, pair.m_nCol, side.m_nLen, side.m_nItem};
    // The find family reports no item: the naive one of that start and length is taken.
    CHit want;
    NaivePlain(b, t, size_t(pair.m_nCol), true, want);
    // If the reported length is not that of the first fitting item, the item becomes -1 and the
    // comparison fails. Column and length are the scanner's own, so filling in the item cannot
    // hide a wrong hit.
    return CHit{0, pair.m_nCol, pair.m_nLen, want.len == pair.m_nLen ? want.item : -1};
}

CHit FindPrev(CBatch& b, const std::u16string& t, const std::u16string& lower, int32_t start)
{
    CFindMultiPair pair;
    CFindMultiSide side;
    const int32_t n = int32_t(t.size());
    const auto& lists = b.find.m_aLists;
    const int32_t shortest = MinMultiItemLength(lists);
    int status;
    if (b.regexes.empty() && b.ranges.empty())
        status = FindMultiPrevAt(start, t.data(), lower.data(), n, lists, pair, shortest, MaxMultiItemLength(lists));
    else
        status = FindMultiPrevRegexAt(start, t.data(), lower.data(), n, lists, pair, shortest, b.regexes, side,
                                      b.ranges);
    if (status == 1)
        return CHit{};
    if (status != 0)
        return CHit{status, pair.m_nCol, side.m_nLen, side.m_nItem};
    CHit want;
    // Looked up from the end of the reported hit, as the backward order of items is decided at the
    // end column. The start must then agree, or the item is -1.
    NaivePlain(b, t, size_t(pair.m_nCol + pair.m_nLen), false, want);
    return CHit{0, pair.m_nCol, pair.m_nLen, want.col == pair.m_nCol ? want.item : -1};
}

CHit FromReplace(const CBatch& b, int status, const CMultiMatchPos& pos, const CFindMultiSide& side)
{
    if (status == 1)
        return CHit{};
    // An expression or range hit must leave the plain item pointer null. If it does not, the
    // length is set to -1 so that the comparison fails.
    if (status != 0)
        return CHit{status, pos.m_nPos, pos.m_pItem ? -1 : side.m_nLen, side.m_nItem};
    // The length is read from the item returned, so a pointer to the wrong item shows in the
    // length, the id or both.
    return CHit{0, pos.m_nPos, pos.m_pItem->m_nFind, b.IdOf(pos.m_pItem)};
}

using PFN_REPLACE_SCAN = int (*)(int32_t, const char16_t*, const char16_t*, int32_t,
                                 const std::vector<CReplaceSimple>*, CMultiMatchPos&, int32_t);

struct CRoute {
    const char* name;
    PFN_REPLACE_SCAN fn;
    /// The lists it serves (0: any) and whether it needs one length.
    unsigned lists;
    bool oneLength;
};

// The third value is a bit mask of lists that must equal the set of filled lists exactly: 1 is
// list 0 alone, 2 is list 1 alone.
const CRoute Routes[] = {
    {"ReplaceMultiNextFixedAt", ReplaceMultiNextFixedAt, 1, true},
    {"ReplaceMultiNextFixedLowerAt", ReplaceMultiNextFixedLowerAt, 2, true},
    {"ReplaceMultiNextFixedAllAt", ReplaceMultiNextFixedAllAt, 0, true},
    {"ReplaceMultiNextAllAt", ReplaceMultiNextAllAt, 0, false},
};

// ---- Seeded batches and texts -----------------------------------------------------------------

const std::u16string Tokens[] = {u"a",  u"b",  u"A",          u"B",          u"x",          u"\u00E9", u"\u00C9",
                                 u"1",  u"2",  u"9",          u"0",          u"-",          u".",      u":",
                                 u"/",  u" ",  u"\t",         u"_",          u"\U0001F600", u"\U00010400",
                                 u"\U00010428", u"\u4E2D", u"ab", u"3.5", u"-4", u"10.0.0.7", u"2020/05/01", u"42"};
// Lookaround, \b and ^ depend on text outside the match, so they show a matcher that passes the
// position as the start of the subject.
const char16_t* const Patterns[] = {u"^a",   u"b$",     u"x*",    u"(?=b)",  u"a+",      u"\\d+",  u"[^ ]{2}",
                                    u"ab|a", u"(?<=a)b", u"\\bab", u"$",     u"^",       u"\u00E9+", u"\\.\\d",
                                    u".",    u"\\d*",   u"(?i)b.", u"\\w+",  u"^$|ab$"};
// Each entry must be accepted by AddRange, since Fill asserts it.
const char16_t* const Ranges[] = {u"[-5,120]", u"[10,99]", u"[-1.5,4]", u"10.0.0.0/24",
                                  u"[2020/01/01,2020/12/31 \"yyyy/MM/dd\"]"};

// All choices come from one engine, so a draw added or removed anywhere changes every batch and
// text after it for the same seed.
class CGenerator {
public:
    explicit CGenerator(uint32_t seed) : m_rng(seed) {}
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    const std::u16string& Token() { return Tokens[size_t(Int(0, int(std::size(Tokens)) - 1))]; }

    /// Plain items (1 to 200, sometimes all of one length, often an extension of an earlier
    /// one), expressions and ranges. plainOnly leaves the last two out.
    void Fill(CBatch& b, bool plainOnly)
    {
        std::vector<CFindSimpleItem> items;
        // One batch in four may have up to 200 items, the others up to 12.
        const int count = Int(1, Int(0, 3) == 0 ? 200 : 12);
        // 0 means mixed lengths. One batch in four gets a common length of 1 to 3 units, without
        // which the scans for a single length would hardly run.
        const int fixedUnits = Int(0, 3) == 0 ? Int(1, 3) : 0;
        // A mask of the lists to use, never 0, so allowed is never empty. One time in three it has
        // a single bit, which the scans bound to one list need; 5 would allow lists 0 and 2.
        const unsigned lists = unsigned(Int(0, 2) == 0 ? 1 << Int(0, 3) : Int(1, 15));
        std::vector<int> allowed;
        for (int i = 0; i < 4; ++i)
            if (lists & (1u << i))
                allowed.push_back(i);
        for (int k = 0; k < count; ++k) {
            std::u16string text;
            if (fixedUnits > 0) {
                // Whole characters only: a lone surrogate is no text a document holds.
                while (int(text.size()) < fixedUnits) {
                    const std::u16string& token = Token();
                    // Just the first unit of a token is added, so the length comes out exact. A
                    // token that begins with a surrogate is dropped and another one drawn.
                    if (token[0] < 0xD800 || token[0] > 0xDFFF)
                        text += token[0];
                }
            } else if (!items.empty() && Int(0, 2) == 0) {
                // An earlier item with a token added gives shared prefixes, where the order of the
                // items decides which one is reported.
                text = items[size_t(Int(0, int(items.size()) - 1))].m_strFind + Token();
            } else {
                for (int t = Int(1, 3); t > 0; --t)
                    text += Token();
            }
            const int list = allowed[size_t(Int(0, int(allowed.size()) - 1))];
            // The list number is taken apart into its two properties: an even list matches case,
            // and lists 2 and 3 want whole words. List 3 gives false, true.
            items.push_back(CFindSimpleItem{text, (list & 1) == 0, (list & 2) != 0});
        }
        // A failed ASSERT leaves just this function, so the caller has to check for it before it
        // uses the batch.
        ASSERT_TRUE(ov::multi::MakeFindSimpleBatch(items, b.find));
        b.MirrorLists();
        b.log << "items:";
        for (int i = 0; i < 4; ++i)
            for (const CFindSimple& e : b.find.m_aLists[i])
                b.log << " [" << i << "]\"" << UnitEscaped(std::u16string(e.m_pszFind, size_t(e.m_nFind))) << "\"";
        if (plainOnly)
            return;
        for (int i = Int(0, 2); i > 0; --i)
            ASSERT_TRUE(b.AddRange(Ranges[size_t(Int(0, int(std::size(Ranges)) - 1))]));
        for (int i = Int(0, 3); i > 0; --i)
            ASSERT_TRUE(b.AddRegex(Patterns[size_t(Int(0, int(std::size(Patterns)) - 1))], Int(0, 1) == 1,
                                   Int(0, 2) == 0));
    }

    /// Tokens with item texts put in (their case sometimes flipped).
    std::u16string Text(const CBatch& b)
    {
        std::u16string t;
        // Zero rounds are possible and give an empty text, which the test then searches at start
        // 0.
        for (int k = Int(0, 12); k > 0; --k) {
            const int list = Int(0, 3);
            const auto& l = b.find.m_aLists[list];
            if (Int(0, 2) == 0 && !l.empty()) {
                const CFindSimple& e = l[size_t(Int(0, int(l.size()) - 1))];
                std::u16string text(e.m_pszFind, size_t(e.m_nFind));
                // Half of the inserted texts have a to z turned into capitals (97 - 32 = 65), so
                // the lists that ignore case should still find them while the others may not.
                if (Int(0, 1) == 0)
                    for (char16_t& c : text)
                        if (c >= u'a' && c <= u'z')
                            c = char16_t(c - 32);
                t += text;
            } else {
                t += Token();
            }
        }
        return t;
    }

private:
    std::mt19937 m_rng;
};

class MultiItemsModelTest : public testing::TestWithParam<int> {};

TEST_P(MultiItemsModelTest, BothFamiliesEqualTheNaiveMatcher)
{
    const uint32_t seed = 4711u + uint32_t(GetParam());
    CGenerator gen(seed);
    int hits = 0;
    for (int round = 0; round < 60; ++round) {
        CBatch b;
        const bool plainOnly = gen.Int(0, 2) == 0;
        gen.Fill(b, plainOnly);
        // Ends the test if Fill failed, as the batch would be incomplete.
        if (HasFatalFailure())
            return;
        // The limits are worked out from the replace lists and must equal those of the find lists;
        // both go to the scanners below, which rely on them.
        const int32_t shortest = MinReplaceItemLength(b.replace);
        const int32_t longest = MaxMultiItemLength(b.replace);
        ASSERT_EQ(shortest, MinMultiItemLength(b.find.m_aLists));
        ASSERT_EQ(longest, MaxMultiItemLength(b.find.m_aLists));
        ASSERT_TRUE(MultiListsKeepOrder(b.replace));
        // One bit for each filled list, to be compared with the routes: items in lists 0 and 2
        // give 5.
        unsigned present = 0;
        for (int i = 0; i < 4; ++i)
            present |= b.replace[i].empty() ? 0u : 1u << i;
        for (int l = 0; l < 6; ++l) {
            const std::u16string t = gen.Text(b);
            const std::u16string lower = Lower(t);
            const int32_t n = int32_t(t.size());
            // Each column is a start, the end of the text included. The backward search takes the
            // same number as its end column.
            for (int32_t start = 0; start <= n; ++start) {
                std::ostringstream why;
                why << "seed " << seed << " round " << round << " text \"" << UnitEscaped(t) << "\" start " << start
                    << "\n" << b.log.str();
                const CHit next = NaiveNext(b, t, start);
                hits += next.status != 1;
                ASSERT_EQ(FindNext(b, t, lower, start), next) << "find forward, " << why.str();
                ASSERT_EQ(FindPrev(b, t, lower, start), NaivePrev(b, t, start)) << "find backward, " << why.str();
                // Column -7 and a null item cannot belong to a hit, so a matcher that reports one
                // without setting its column is noticed.
                CMultiMatchPos pos{-7, nullptr};
                CFindMultiSide side;
                // Null pointers and empty vectors must mean the same, so a batch without
                // expressions and ranges uses null at even starts and empty vectors at odd ones.
                const bool nullVectors = b.regexes.empty() && b.ranges.empty() && start % 2 == 0;
                int status = ReplaceMultiNextRegexAt(start, t.data(), lower.data(), n, b.replace, pos, shortest,
                                                     nullVectors ? nullptr : &b.regexes, side,
                                                     nullVectors ? nullptr : &b.ranges);
                ASSERT_EQ(FromReplace(b, status, pos, side), next) << "ReplaceMultiNextRegexAt, " << why.str();
                // The scanners below take plain items alone, so their result can be compared with
                // the naive one just for batches made without the other kinds.
                if (!plainOnly)
                    continue;
                pos = CMultiMatchPos{-7, nullptr};
                status = ReplaceMultiNextAt(start, t.data(), lower.data(), n, b.replace, pos, shortest, longest);
                ASSERT_EQ(FromReplace(b, status, pos, side), next) << "ReplaceMultiNextAt, " << why.str();
                for (const CRoute& route : Routes) {
                    // Skips a route whose conditions the batch does not meet. With items of one
                    // length in list 1 alone, present is 2: the lower-case route and both routes
                    // for any list run, the first one does not.
                    if ((route.lists && route.lists != present) || (route.oneLength && shortest != longest))
                        continue;
                    pos = CMultiMatchPos{-7, nullptr};
                    status = route.fn(start, t.data(), lower.data(), n, b.replace, pos, shortest);
                    ASSERT_EQ(FromReplace(b, status, pos, side), next) << route.name << ", " << why.str();
                }
            }
            // The per-position matchers of each list at each position.
            for (int i = 0; i < 4; ++i) {
                const std::vector<CReplaceSimple>& list = b.replace[i];
                const std::u16string& against = (i & 1) ? lower : t;
                const char16_t* z = against.data() + n;
                // Taken per list and not per batch, so the fixed-length word matcher is also tried
                // when the lists differ in length. An empty list counts as not fixed.
                bool oneLength = !list.empty();
                for (const CReplaceSimple& e : list)
                    oneLength = oneLength && e.m_nFind == list.front().m_nFind;
                for (int32_t p = 0; p < n; ++p) {
                    const CReplaceSimple* want = nullptr;
                    for (const CReplaceSimple& e : list) {
                        // The length check keeps the end column within the text. Only the end of a
                        // word is tested, not its start, so an item found in the middle of a word
                        // is expected here too.
                        if (p + e.m_nFind <= n && against.compare(size_t(p), size_t(e.m_nFind), e.m_pszFind,
                                                                  size_t(e.m_nFind)) == 0 &&
                            (i < 2 || EndOk(against, size_t(p + e.m_nFind)))) {
                            // Pointers are compared below, not texts, so of two equal items the
                            // matcher must return the first.
                            want = &e;
                            break;
                        }
                    }
                    const char16_t* at = against.data() + p;
                    const CReplaceSimple* first = list.data();
                    const CReplaceSimple* last = list.data() + list.size();
                    if (i < 2) {
                        ASSERT_EQ(MatchReplaceItemsAt(at, z, first, last), want) << "list " << i << " at " << p;
                    } else {
                        ASSERT_EQ(MatchReplaceItemsWordAt(at, z, first, last), want) << "list " << i << " at " << p;
                        if (oneLength) {
                            ASSERT_EQ(MatchReplaceItemsWordFixedAt(at, z, first, last), want)
                                << "list " << i << " at " << p;
                        }
                    }
                }
            }
        }
    }
    // Guards against a run that proves nothing because nearly all searches found nothing. It
    // applies to each seed on its own.
    EXPECT_GT(hits, 100);
}

// The number in the test name is the parameter, not the seed: seed_5 runs with 4711 + 5 = 4716.
INSTANTIATE_TEST_SUITE_P(Seeds, MultiItemsModelTest, testing::Range(0, 32),
                         [](const testing::TestParamInfo<int>& info) { return "seed_" + std::to_string(info.param); });

}  // namespace
