// The find highlight: the matchers' rules on the cases that tell them apart, the highlight
// state (history, replace-current, multi-string finds, the batch lists and their heap), the
// colouring step with its colours by age, regular expressions (empty matches, a pattern that
// does not compile, compiled once), and the fuzzy branch over the fuzzy matcher and
// the number spans of range entries.

#include "core/document/colour/color_pos.h"
#include "core/document/colour/find_matchers.h"
#include "core/runtime/config/char_range.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/memory/private_heap.h"
#include "core/search/find_flags.h"
#include "core/search/num_range.h"
#include "core/search/num_range_match.h"
#include "tests/document/colour/find_hilite_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using findtest::CFindDoc;
using findtest::Paint;
using findtest::PaintHighlight;
using findtest::Show;

constexpr uint64_t Case = 0x2;
constexpr uint64_t Word = 0x40;
constexpr uint64_t Regex = 0x100;
constexpr uint64_t NumberRange = uint64_t(1) << 44;
constexpr uint64_t Fuzzy = uint64_t(1) << 48;
// Set together with Regex and Case, this bit runs the pattern over the lower-cased copy of the
// line, so "abc" then covers "ABC" as well.
constexpr uint64_t OnLower = uint64_t(1) << 61;

/// Restores the fuzzy settings after a test.
struct CFuzzyGuard {
    // The copy is taken when the guard is constructed, so a test declares the guard before it
    // changes g_HostFuzzy; the destructor then restores it on an early return too.
    CFuzzyCore saved = g_HostFuzzy;
    ~CFuzzyGuard() { g_HostFuzzy = saved; }
};

struct CSubCase {
    const char* name;
    std::u16string line;
    std::u16string find;  // as stored: lower-case unless match case
    uint64_t flags;
    // Unit offset where scanning begins; units before it are not looked at, even to decide whether
    // a word starts here.
    int32_t scan;
    // Last position at which a match may start, not where it must end: with 2, "abc" at 2 to 4 is
    // coloured, while "abc" at 3 is not.
    int32_t end;  // -1: the line's length
    const char* expected;
};

class FindSubCases : public ::testing::TestWithParam<CSubCase> {};

TEST_P(FindSubCases, ColourTheRulesSpans)
{
    const CSubCase& c = GetParam();
    CFindDoc d;
    const CFindHilite entry{c.find, c.flags};
    // The matcher is called directly with colour 4, so neither the highlight history nor its shown
    // flag plays a part. It receives both the lower-cased and the original text because the
    // entry's flags decide which one is compared.
    const auto got = Paint(d, c.line, [&](CColorArrayInfo* info, const char16_t* lower, const char16_t* text, int32_t n) {
        const int32_t end = c.end < 0 ? n : c.end;
        d.doc.CalcFindSub(info, lower, lower + c.scan, lower + end, text, n, entry, 4);
    });
    EXPECT_EQ(Show(got), c.expected);
}

// In "NoOverlap" the string "aa" takes units 0-1 and 2-3 of "aaaaa", and the fifth has no partner
// left. In "WordScanStartCountsAsStart" the scan begins at 1, so the "x" before "cat" does not
// spoil the word start. In "LoneHalvesInARunOfLowHalves" the match begins at the second low half:
// skipping two units whenever the next one is a low half would step over it, so two units may be
// skipped only from a high half.
const CSubCase SubCases[] = {
    {"NoOverlap", u"aaaaa", u"aa", 0, 0, -1, "4444."},
    {"IgnoreCaseStartsAtEndPosition", u"xxABCxx", u"abc", 0, 0, 2, "..444.."},
    {"IgnoreCasePastEndNotStarted", u"xxxABCx", u"abc", 0, 0, 2, "......."},
    {"MatchCaseSkipsOtherCase", u"Abc abc", u"abc", Case, 0, -1, "....444"},
    {"WordAtLineStart", u"cat, dog", u"cat", Word, 0, -1, "444....."},
    {"WordAfterDot", u"a.cat", u"cat", Word, 0, -1, "..444"},
    {"WordNotInsideWord", u"concat", u"cat", Word, 0, -1, "......"},
    {"WordNotBeforeLetter", u"cats", u"cat", Word, 0, -1, "...."},
    {"WordStartingWithDelimiter", u"a.x", u".x", Word, 0, -1, ".44"},
    {"WordScanStartCountsAsStart", u"xcat", u"cat", Word | Case, 1, -1, ".444"},
    {"ScanStartsInsideLine", u"abab", u"ab", 0, 1, -1, "..44"},
    {"NotInsideSurrogatePair", u"\xD83D\xDE00", u"\xDE00", Case, 0, -1, ".."},
    {"AfterSurrogatePair", u"\xD83D\xDE00\xDE00", u"\xDE00", 0, 0, -1, "..4"},
    {"NotEndingInsideSurrogatePair", u"a\xD83D\xDE00 a\xD83D", u"a\xD83D", Case, 0, -1, "....44"},
    {"LoneHalvesInARunOfLowHalves", u"\xDC00\xDC00" u"b", u"\xDC00" u"b", Case, 0, -1, ".44"},
    {"WholeWordNotInsideSurrogatePair", u"\xD801\xDC00 \xDC00", u"\xDC00", Word | Case, 0, -1, "...4"},
    {"DeseretSmallFindsItsCapital", u"x\U00010400\U00010428", u"\U00010428", 0, 0, -1, ".4444"},
    {"EmptyStringMatchesNothing", u"abc", u"", 0, 0, -1, "..."},
    {"EndBeforeScan", u"abcabc", u"abc", 0, 4, 2, "......"},
};
// The case name becomes part of the test's name, so it must be unique in the table and keep to
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Rules, FindSubCases, ::testing::ValuesIn(SubCases),
                         [](const auto& info) { return std::string(info.param.name); });

/// Lists of test-owned strings, sorted as the batch fill sorts them.
struct CLists {
    // Owns the characters that the entries in lists point to, so this object must outlive every
    // copy of those entries.
    std::vector<std::u16string> texts;
    // The index selects the comparison: lists 0 and 2 compare the line's own text, list 1 compares
    // the lower-cased copy and so needs lower-case strings, and list 3 takes whole words.
    std::vector<CFindSimple> lists[4];

    CLists(std::initializer_list<std::pair<int, std::u16string>> items)
    {
        // Needed for correct pointers, not for speed: if push_back reallocated, the strings would
        // move, and a short string keeps its characters inside the object, so pointers already
        // stored in lists would dangle.
        texts.reserve(items.size());
        for (const auto& [list, text] : items) {
            texts.push_back(text);
            lists[list].push_back({texts.back().c_str(), int32_t(texts.back().size())});
        }
        // Shorter strings come first and equal lengths are ordered by unit value, so "ab" precedes
        // "abc". The matcher is given lists in this order, and tests that expect the shortest
        // string to win depend on it.
        for (auto& l : lists)
            std::sort(l.begin(), l.end(), [](const CFindSimple& a, const CFindSimple& b) {
                if (a.m_nFind != b.m_nFind)
                    return a.m_nFind < b.m_nFind;
                return std::u16string_view(a.m_pszFind, size_t(a.m_nFind)) <
                       std::u16string_view(b.m_pszFind, size_t(b.m_nFind));
            });
    }
};

// Colours the line from its start with the four lists alone, without the document's own highlight;
// an end of -1 stands for the line's length.
std::string PaintLists(const CLists& l, const std::u16string& line, int32_t end = -1)
{
    CFindDoc d;
    return Show(Paint(d, line, [&](CColorArrayInfo* info, const char16_t* lower, const char16_t* text, int32_t n) {
        CalcFindSimpleArray(info, lower, lower, lower + (end < 0 ? n : end), text, l.lists, 4);
    }));
}

TEST(FindSimpleArray, ShortestStringWinsAndScanningResumesAfterIt)
{
    // At 0 both strings fit and "ab" wins; scanning resumes at the "c", which starts nothing, and
    // finds the next "ab" at 3.
    EXPECT_EQ(PaintLists(CLists{{1, u"abc"}, {1, u"ab"}}, u"abcab"), "44.44");
}

// The batch highlight takes a lone surrogate half only where the line holds one: no match
// begins or ends between the halves of a pair (a longer string of the list may still
// match there), and every other start is tried (a run of lone low halves loses none).
TEST(FindSimpleArray, NoMatchBeginsOrEndsBetweenTheHalvesOfAPair)
{
    // The first low half is followed by another one rather than by "b", so the scan must advance a
    // single unit to find the match at 1.
    EXPECT_EQ(PaintLists(CLists{{0, u"\xDC00" u"b"}}, u"\xDC00\xDC00" u"b"), ".44");
    EXPECT_EQ(PaintLists(CLists{{0, u"\xDC00"}}, u"\U00010400\xDC00"), "..4");
    EXPECT_EQ(PaintLists(CLists{{0, u"a\xD801"}}, u"a\U00010400 a\xD801"), "....44");
    // The two-unit string would end between the halves and is rejected, but that must not end the
    // attempt at this position: the three-unit string is still tried and covers the whole pair.
    EXPECT_EQ(PaintLists(CLists{{0, u"a\xD801"}, {0, u"a\U00010400"}}, u"a\U00010400"), "444");
    EXPECT_EQ(PaintLists(CLists{{3, u"\xDC00"}}, u"\U00010400 \xDC00"), "...4");
}

TEST(FindSimpleArray, MatchesMustEndAtTheEndPosition)
{
    // The one-string matcher colours a match that starts at the end position; this one not.
    EXPECT_EQ(PaintLists(CLists{{1, u"abc"}}, u"xxABCxx", 2), ".......");
    // The match occupies 2 to 4 and so ends at 5, exactly the end position, which is still
    // accepted.
    EXPECT_EQ(PaintLists(CLists{{1, u"abc"}}, u"xxABCxx", 5), "..444..");
}

TEST(FindSimpleArray, ListsByCaseAndWholeWord)
{
    // "concat" fails at the word's start and "cats" at its end, so just the free-standing word is
    // coloured.
    EXPECT_EQ(PaintLists(CLists{{3, u"cat"}}, u"concat cat cats"), ".......444.....");
    EXPECT_EQ(PaintLists(CLists{{2, u"Cat"}}, u"cat Cat"), "....444");
    // The lower-case "ab" stays plain because list 0 compares exact case, while "XY" is found by
    // list 1 through the lower-cased copy.
    EXPECT_EQ(PaintLists(CLists{{0, u"Ab"}, {1, u"xy"}}, u"ab Ab XY"), "...44.44");
    // A whole-word string ending exactly at the end position counts.
    EXPECT_EQ(PaintLists(CLists{{3, u"cat"}}, u"cat catx", 7), "444.444.");
}

TEST(FindSimpleArray, MinMultiItemLength)
{
    // The lengths are 3, 2 and 5 in three different lists, so the minimum has to be taken across
    // the lists, not from the first one in use.
    CLists l{{0, u"abc"}, {1, u"de"}, {3, u"fghij"}};
    EXPECT_EQ(MinMultiItemLength(l.lists), 2);
    CLists none{};
    // With no strings at all the result is the largest value, not 0, so it can be told apart from
    // a list that holds an empty string.
    EXPECT_EQ(MinMultiItemLength(none.lists), INT32_MAX);
    CLists withEmpty{{2, u""}, {2, u"xyz"}};
    // An empty string counts towards the minimum and makes it 0, yet colouring passes over it and
    // still finds the "xyz" behind it in the same list.
    EXPECT_EQ(MinMultiItemLength(withEmpty.lists), 0);
    EXPECT_EQ(PaintLists(withEmpty, u"a xyz"), "..444");
}

TEST(FindHiliteState, HistoryKeepsNewestFirstAndTrims)
{
    // The configured maximum of 2 counts the older strings beside the newest: of the four accepted
    // below three remain, and "one" is dropped.
    CFindDoc d(2);
    EXPECT_TRUE(d.doc.SetFindHiliteCore(u"one", 0, false));
    EXPECT_TRUE(d.doc.SetFindHiliteCore(u"Abc", 0, false));
    EXPECT_FALSE(d.doc.SetFindHiliteCore(u"aBC", 0, false)) << "both are stored as abc";
    EXPECT_TRUE(d.doc.SetFindHiliteCore(u"aBC", Case, false)) << "other flags make another entry";
    // The extra bit is not stored with the entry, as the comparison with plain Word below shows;
    // bits that do not affect the highlight would otherwise make equal finds look different.
    EXPECT_TRUE(d.doc.SetFindHiliteCore(u"four", Word | 0x20000000, false));
    ASSERT_EQ(d.doc.m_aFindHilite.size(), 3u);
    EXPECT_EQ(d.doc.m_aFindHilite[0], (CFindHilite{u"four", Word}));
    EXPECT_EQ(d.doc.m_aFindHilite[1], (CFindHilite{u"aBC", Case}));
    EXPECT_EQ(d.doc.m_aFindHilite[2], (CFindHilite{u"abc", 0}));
    EXPECT_EQ(d.doc.CountFindHiliteArray(), 3);
}

TEST(FindHiliteState, ColoursByAgeNewestOnTop)
{
    // Of the four strings "aaa" falls out of the history. "ddd" is the newest and shows as 4,
    // "ccc" is one string older and shows as a, and "bbb" is two older and shows as b.
    CFindDoc d(2);
    for (const char16_t* s : {u"aaa", u"bbb", u"ccc", u"ddd"})
        d.doc.SetFindHiliteCore(s, 0, false);
    d.doc.m_bFindHiliteOn = 1;
    EXPECT_EQ(Show(PaintHighlight(d, u"aaa bbb ccc ddd")), "....bbb.aaa.444");
    // Where matches overlap the newest string is laid on last.
    d.doc.SetFindHiliteCore(u"cc dd", 0, false);
    // "ccc" now shows as b and "ddd" as a, and "cc dd" then covers units 1 to 5 of both, leaving
    // one unit of each older colour at the ends.
    EXPECT_EQ(Show(PaintHighlight(d, u"ccc ddd")), "b44444a");
}

// A find text whose escapes give U+0000 is refused by the find: its highlight colours
// nothing, not the part before the U+0000 (the "a" at column 1); a text without one does.
TEST(FindHiliteState, AFindTextWhoseEscapesGiveAU0000HighlightsNothing)
{
    constexpr uint64_t EscSeq = ovFindReplaceEscSeq;
    // The length is passed because construction from the pointer alone would stop at the U+0000;
    // the line is x, a, U+0000, a, b.
    const std::u16string line(u"xa\0ab", 5);
    for (const char16_t* typed : {u"a\\x00", u"a\\0", u"a\\x"}) {
        CFindDoc d;
        SetFindHiliteString(&d.doc, typed, EscSeq | Case);
        EXPECT_EQ(Show(PaintHighlight(d, line)), ".....") << "nothing highlighted";
    }
    CFindDoc d;
    // This counterpart shows that the setter turns the highlight on by itself, since
    // m_bFindHiliteOn is not set here. Without it, the uncoloured results above could also come
    // from a hidden highlight.
    SetFindHiliteString(&d.doc, u"a\\x62", EscSeq | Case);
    EXPECT_EQ(Show(PaintHighlight(d, line)), "...44") << "the escape gives b";
}

TEST(FindHiliteState, ReplaceCurrentOverwritesTheNewest)
{
    CFindDoc d;
    EXPECT_TRUE(d.doc.SetFindHiliteCore(u"first", 0, true)) << "on an empty array it inserts";
    d.doc.SetFindHiliteCore(u"second", 0, false);
    // Replacing touches the front entry alone: "second" gives way to "Other" with its new flags,
    // and "first" keeps its place behind it.
    EXPECT_TRUE(d.doc.SetFindHiliteCore(u"Other", Case, true));
    ASSERT_EQ(d.doc.m_aFindHilite.size(), 2u);
    EXPECT_EQ(d.doc.m_aFindHilite[0], (CFindHilite{u"Other", Case}));
    EXPECT_EQ(d.doc.m_aFindHilite[1], (CFindHilite{u"first", 0}));
}

TEST(FindHiliteState, MultiStringFinds)
{
    CFindDoc d;
    d.doc.SetFindHiliteCore(u"old", 0, false);

    // The items are normalised like single strings: "One" is stored in lower case because it
    // ignores case, and the 0x80 bit is dropped from the flags of "Two".
    std::vector<CFindHilite> three{{u"One", 0}, {u"Two", Case | 0x80}, {u"thr", Word}};
    EXPECT_TRUE(d.doc.SetFindHiliteMultiCore(three, 3, false));
    EXPECT_TRUE(three.empty()) << "the items are taken over";
    EXPECT_EQ(d.doc.m_bFindHiliteMulti, 1);
    // The strings of one multi-string find count as a single highlight, although the array holds
    // an entry for each of them.
    EXPECT_EQ(d.doc.CountFindHiliteArray(), 1);
    ASSERT_EQ(d.doc.m_aFindHilite.size(), 3u);
    EXPECT_EQ(d.doc.m_aFindHilite[0], (CFindHilite{u"one", 0}));
    EXPECT_EQ(d.doc.m_aFindHilite[1], (CFindHilite{u"Two", Case}));
    d.doc.m_bFindHiliteOn = 1;
    // The strings share colour 4 instead of being coloured by age. The lower-case "two" is passed
    // over because of Case, and "old" is no longer highlighted because the multi-string find
    // replaced the history.
    EXPECT_EQ(Show(PaintHighlight(d, u"one Two two thr old")), "444.444.....444....");

    // One item is handed on to the single-string path, so the multi flag goes back to 0 and the
    // entry is treated as ordinary history.
    std::vector<CFindHilite> one{{u"Solo", 0}};
    EXPECT_TRUE(d.doc.SetFindHiliteMultiCore(one, 1, false));
    EXPECT_EQ(d.doc.m_bFindHiliteMulti, 0);
    ASSERT_EQ(d.doc.m_aFindHilite.size(), 1u) << "the multi state is cleared first";
    EXPECT_EQ(d.doc.m_aFindHilite[0], (CFindHilite{u"solo", 0}));
    std::vector<CFindHilite> again{{u"solo", 0}};
    EXPECT_FALSE(d.doc.SetFindHiliteMultiCore(again, 1, false)) << "delegated: already the newest";

    // Zero items clear the entries and still report a change.
    std::vector<CFindHilite> none;
    EXPECT_TRUE(d.doc.SetFindHiliteMultiCore(none, 0, false));
    EXPECT_TRUE(d.doc.m_aFindHilite.empty());
    EXPECT_EQ(d.doc.m_bFindHiliteOn, 1) << "the shown flag is left as it is";
}

TEST(FindHiliteState, SettingOneStringReleasesTheBatchListsAndTheirHeap)
{
    CFindDoc d;
    // Taken before the first allocation, which is what creates the private heap: the count is one
    // higher afterwards.
    const int64_t heaps = g_lHeapCount.load();
    // The text comes from the document's own heap, as that heap is destroyed together with the
    // lists pointing into it. Four units are copied for the terminator, while the entry's length
    // of 3 leaves it out.
    auto* text = static_cast<char16_t*>(d.doc.m_FindSimpleHeap.Alloc(4 * sizeof(char16_t)));
    ASSERT_NE(text, nullptr);
    std::memcpy(text, u"abc", 4 * sizeof(char16_t));
    d.doc.m_aFindSimple[1].push_back({text, 3});
    d.doc.m_aFindHilite.push_back({u"x+", Regex});
    d.doc.m_bFindHiliteMulti = 1;
    d.doc.m_bFindHiliteOn = 1;
    EXPECT_EQ(g_lHeapCount.load(), heaps + 1);
    EXPECT_FALSE(d.doc.FindHiliteNeedsLength()) << "the lists are coloured within the window";
    // Both sources are coloured in one pass: "ABC" by the ignore-case list and "xx" by the regular
    // expression in the array.
    EXPECT_EQ(Show(PaintHighlight(d, u"ABC xx")), "444.44");

    EXPECT_TRUE(d.doc.SetFindHiliteCore(u"new", 0, false));
    // The heap must be gone as soon as the single string is set, not when the document is
    // destroyed, and its handle must be null so that it is not released twice.
    EXPECT_EQ(g_lHeapCount.load(), heaps);
    EXPECT_EQ(d.doc.m_FindSimpleHeap.m_hHeap, nullptr);
    EXPECT_TRUE(d.doc.m_aFindSimple[1].empty());
    EXPECT_EQ(d.doc.m_bFindHiliteMulti, 0);
    ASSERT_EQ(d.doc.m_aFindHilite.size(), 1u);
}

TEST(FindHiliteState, NeedsLengthOnlyForShownRegularExpressionsWithoutLists)
{
    // A plain string, then a shown regular expression, then the same expression hidden: just the
    // middle state needs the length. The test above covers the remaining condition, where batch
    // lists are present.
    CFindDoc d;
    d.doc.SetFindHiliteCore(u"plain", 0, false);
    d.doc.m_bFindHiliteOn = 1;
    EXPECT_FALSE(d.doc.FindHiliteNeedsLength());
    d.doc.SetFindHiliteCore(u"a+b", Regex, false);
    EXPECT_TRUE(d.doc.FindHiliteNeedsLength());
    d.doc.m_bFindHiliteOn = 0;
    EXPECT_FALSE(d.doc.FindHiliteNeedsLength()) << "hidden";
}

TEST(FindHiliteRegex, EmptyMatchesDoNotEndTheLine)
{
    CFindDoc d;
    d.doc.m_bFindHiliteOn = 1;
    // "x*" matches emptily at 0 and 1. After an empty match the scan has to move on by one unit;
    // staying would never end, and stopping would miss the "xx" at 2.
    d.doc.SetFindHiliteCore(u"x*", Regex, false);
    EXPECT_EQ(Show(PaintHighlight(d, u"aaxx")), "..44");
    d.doc.SetFindHiliteCore(u"(ab)?", Regex, false);
    EXPECT_EQ(Show(PaintHighlight(d, u"xabab")), "a4444") << "x* is now one string older";
}

TEST(FindHiliteRegex, RunsOverTheLowerCasedCopyWithBit61)
{
    CFindDoc d;
    d.doc.m_bFindHiliteOn = 1;
    d.doc.SetFindHiliteCore(u"abc", Regex | Case, false);
    EXPECT_EQ(Show(PaintHighlight(d, u"ABC abc")), "....444");
    // The same text with another flag is a new entry in front of the old one. The older entry
    // still colours the "abc" at 4, but the newer one lies over it.
    d.doc.SetFindHiliteCore(u"abc", Regex | Case | OnLower, false);
    EXPECT_EQ(Show(PaintHighlight(d, u"ABC abc")), "444.444");
}

TEST(FindHiliteRegex, PatternThatDoesNotCompileEndsTheHighlight)
{
    CFindDoc d;
    d.doc.SetFindHiliteCore(u"old", 0, false);
    // Entries are coloured oldest first, so "old" is done before this pattern fails to compile,
    // and "new" is never reached. The failure also empties the array and hides the highlight.
    d.doc.SetFindHiliteCore(u"(", Regex, false);
    d.doc.SetFindHiliteCore(u"new", 0, false);
    CLists kept{{1, u"zz"}};
    // Filled after the last SetFindHiliteCore because that call releases the batch lists. The
    // copied entry still points at text owned by kept.
    d.doc.m_aFindSimple[1] = kept.lists[1];
    d.doc.m_bFindHiliteMulti = 0;
    d.doc.m_bFindHiliteOn = 1;
    // The older string is already coloured; the newer one is not.
    EXPECT_EQ(Show(PaintHighlight(d, u"old new zz")), "bbb.....44");
    EXPECT_TRUE(d.doc.m_aFindHilite.empty());
    EXPECT_EQ(d.doc.m_bFindHiliteOn, 0);
    EXPECT_EQ(d.doc.m_aFindSimple[1].size(), 1u) << "the lists stay";
    // kept is declared after d and so is destroyed first; emptying the list leaves the document no
    // pointers into its freed strings.
    d.doc.m_aFindSimple[1].clear();
}

TEST(FindHiliteRegex, CompiledOnceUntilTheHighlightChanges)
{
    CFindDoc d;
    d.doc.m_bFindHiliteOn = 1;
    d.doc.SetFindHiliteCore(u"b+", Regex, false);
    EXPECT_EQ(Show(PaintHighlight(d, u"abba")), ".44.");
    ASSERT_EQ(d.doc.m_aFindHiliteRegex.size(), 1u);
    // Kept as a bare address for comparison: an equal pointer after the next line shows that the
    // compiled pattern was reused, which the colours alone could not tell.
    const CRegex* compiled = d.doc.m_aFindHiliteRegex[0].m_pRegex.get();
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(Show(PaintHighlight(d, u"bab")), "4.4");
    EXPECT_EQ(d.doc.m_aFindHiliteRegex[0].m_pRegex.get(), compiled) << "kept between lines";

    // An entry changed behind the state's back is compiled again rather than used stale.
    d.doc.m_aFindHilite[0].m_strFind = u"a";
    EXPECT_EQ(Show(PaintHighlight(d, u"bab")), ".4.");
    d.doc.SetFindHiliteCore(u"c", Regex, false);
    EXPECT_TRUE(d.doc.m_aFindHiliteRegex.empty()) << "dropped when the state changes";
    // Both patterns are compiled afresh here: "c" is the newest, and the entry altered to "a" is
    // one string older.
    EXPECT_EQ(Show(PaintHighlight(d, u"cab")), "4a.");
}

TEST(FindHiliteFuzzy, WithoutSimilarMatchingAFuzzyStringIsPlain)
{
    CFuzzyGuard guard;
    CFindDoc d;
    d.doc.m_bFindHiliteOn = 1;
    // With the flags at 0 the Fuzzy bit has no effect on matching, so the string follows the
    // ordinary rules for case and whole words.
    g_HostFuzzy.m_nFlags = 0;
    d.doc.SetFindHiliteCore(u"Hello", Fuzzy, false);
    EXPECT_EQ(Show(PaintHighlight(d, u"hello HELLO")), "44444.44444");
    d.doc.SetFindHiliteCore(u"Hello", Fuzzy | Case | Word, false);
    EXPECT_EQ(Show(PaintHighlight(d, u"hello Hello Hellos")), "aaaaa.44444.aaaaa.")
        << "under the older ignore-case entry";
}

TEST(FindHiliteFuzzy, DefaultDistanceByLength)
{
    // This test runs on the default fuzzy settings, so it depends on other tests restoring theirs
    // through the guard.
    CFuzzyGuard guard;
    CFindDoc d;
    d.doc.m_bFindHiliteOn = 1;
    // 3 units at 75 percent allow distance 0: matched as a plain string.
    d.doc.SetFindHiliteCore(u"Cat", Fuzzy, false);
    // A quarter of 3 units is 0.75, which rounds down to no edits; a quarter of 8 gives the 2
    // edits used further down.
    EXPECT_EQ(Show(PaintHighlight(d, u"a CAT")), "..444");
    EXPECT_EQ(Show(PaintHighlight(d, u"a CXT")), ".....");
    // 8 units allow distance 2: exact text in either case is found at distance 0 ...
    d.doc.SetFindHiliteCore(u"elephant", Fuzzy, false);
    EXPECT_EQ(Show(PaintHighlight(d, u"an elephant")), "...44444444");
    EXPECT_EQ(Show(PaintHighlight(d, u"an ELEPHANT")), "...44444444");
    // ... and two edits away under "FuzzyMatches"; three are too many.
    EXPECT_EQ(Show(PaintHighlight(d, u"an elXphXnt")), "...FFFFFFFF");
    EXPECT_EQ(Show(PaintHighlight(d, u"an XlXphXnt")), "...........");
}

TEST(FindHiliteFuzzy, SmallestDistanceOfARunAndFuzzyMatchesColour)
{
    CFuzzyGuard guard;
    CFindDoc d;
    d.doc.m_bFindHiliteOn = 1;
    // The start at 2 is already within the distance, since "xabcdefg" needs two edits, but the
    // walk must not settle for it: the start at 3 needs one. Taking the first acceptable start
    // would colour the "x" too.
    d.doc.SetFindHiliteCore(u"abcdefgh", Fuzzy, false);
    // Positions 2 to 4 match with edits; 3 has the fewest (one: the missing h), and of
    // its ends the earliest is taken.
    EXPECT_EQ(Show(PaintHighlight(d, u"xxxabcdefgXyyy")), "...FFFFFFF....");
}

TEST(FindHiliteFuzzy, PatternWithALineBreakColoursNothing)
{
    CFuzzyGuard guard;
    CFindDoc d;
    d.doc.m_bFindHiliteOn = 1;
    // At 8 units two edits are allowed, so a space in place of the line break would cost just one.
    // The second string below proves this with an X there, so it is the line break itself that
    // rules the match out.
    d.doc.SetFindHiliteCore(u"ab\ncdefg", Fuzzy, false);
    EXPECT_EQ(Show(PaintHighlight(d, u"ab cdefg")), "........");
    d.doc.SetFindHiliteCore(u"abXcdefg", Fuzzy, false);
    // One substitution: the text is not the string's, so "FuzzyMatches" lies over it.
    EXPECT_EQ(Show(PaintHighlight(d, u"ab cdefg")), "FFFFFFFF");
}

TEST(FindHiliteFuzzy, AfterAMatchTheWalkGoesOnAfterItsLastCharacter)
{
    CFuzzyGuard guard;
    g_HostFuzzy.m_nFlags = 0x4000;
    g_HostFuzzy.m_nPercent = 75;
    g_HostFuzzy.m_nMaxEditDist = 2;
    // The entry turns one unit of the line into two treated units, so positions in the treated
    // text must be mapped back to the line before colouring.
    CStrCharRange sharpS;
    sharpS.Set(-1, -1, "", u"\u00DF", u"ss", false, true);
    g_HostFuzzy.m_CCArray = {sharpS};
    CFindDoc d;
    d.doc.m_bFindHiliteOn = 1;
    d.doc.SetFindHiliteCore(u"ss", Fuzzy | Case, false);
    // "s" + "ß" is "sss" treated: the match "ss" covers s and ß; the walk goes on after
    // the ß, where "s" alone is no match, so the last s stays uncoloured.
    EXPECT_EQ(Show(PaintHighlight(d, u"s\u00DFs")), "FF.");
    // The ß equals "ss" only after treatment, so it gets the fuzzy colour, while the two letters
    // after it are the string itself and get colour 4.
    EXPECT_EQ(Show(PaintHighlight(d, u"\u00DFss")), "F44");
}

TEST(FindHiliteNumberRange, RangeThatDoesNotParseColoursNothing)
{
    CFindDoc d;
    d.doc.m_bFindHiliteOn = 1;
    d.doc.SetFindHiliteCore(u"not a range", NumberRange, false);
    // A valid default range would colour both numbers.
    EXPECT_EQ(Show(PaintHighlight(d, u"12 not a range 34")), ".................");
}

TEST(FindHiliteNumberRange, ParsedRangesColourTheirValues)
{
    struct CCase {
        const char16_t* range;
        const char16_t* line;
        const char* expected;
    };
    const CCase cases[] = {
        {u"[10,20]", u"9 10 15x 21 1.15", "..44.44........."},
        {u"(1.5,2.5]", u"1.5 2.5 2 3", "....444.4.."},
        {u"10.0.0.0/8", u"10.0.0.1 9.0.0.1", "44444444........"},
        {u"$[1,9]", u"$5 5 $12", "44......"},
        {u"[2020/01/01,2020/12/31 \"yyyy/MM/dd\"]", u"2020/05/06 2021/01/01", "4444444444..........."},
    };
    for (const CCase& c : cases) {
        CFindDoc d;
        d.doc.m_bFindHiliteOn = 1;
        d.doc.SetFindHiliteCore(c.range, NumberRange, false);
        const std::u16string range = c.range;
        // The range is narrowed unit by unit for the failure message, which works because the
        // ranges in the table are ASCII.
        EXPECT_EQ(Show(PaintHighlight(d, c.line)), c.expected) << std::string(range.begin(), range.end());
    }
}

struct CNumberSpanCase {
    const char* name;
    std::u16string line;
    int kind;  // 0 integer, 1 real, 2 IPv4
    // A number must end at or before this position to be coloured; 99 lies beyond each of the
    // lines and so sets no limit.
    int32_t endPos;
    const char* expected;
};

class FindHiliteNumberSpans : public ::testing::TestWithParam<CNumberSpanCase> {};

TEST_P(FindHiliteNumberSpans, ColoursTheSpansTheMatcherFinds)
{
    const CNumberSpanCase& c = GetParam();
    // The range is built by hand so that the span matcher is tested without the range parser; it
    // therefore has to be marked valid here.
    CNumRange range;
    range.m_bValid = true;
    if (c.kind == 0) {
        range.SetRealBounds(10, true, 20, true);
    } else if (c.kind == 1) {
        range.m_bInteger = false;
        range.SetRealBounds(1.5, true, 2.5, true);
    } else {
        range.m_bIPv4 = true;
        range.m_nIPv4Min = 10u << 24;
        range.m_nIPv4Max = (11u << 24) - 1;
    }
    CFindDoc d;
    const auto got = Paint(d, c.line, [&](CColorArrayInfo* info, const char16_t*, const char16_t* text, int32_t n) {
        CalcFindNumRange(info, range, text, n, c.endPos, 4);
    });
    EXPECT_EQ(Show(got), c.expected);
}

// A number is judged as a whole: "1.15" does not yield 15, "-15" is read with its sign, and an
// address with a fifth part is passed over entirely instead of matching by its first four. In
// "SpanMustEndByTheEndPosition" the 12 ends at 2, but the 13 would end at 5, past the limit of 4.
const CNumberSpanCase NumberSpanCases[] = {
    {"IntegersInRange", u"9 10 15x 21", 0, 99, "..44.44...."},
    {"FractionIsNotAnInteger", u"1.15 12", 0, 99, ".....44"},
    {"SpanMustEndByTheEndPosition", u"12 13", 0, 4, "44..."},
    {"NegativeOutOfRange", u"-15 15", 0, 99, "....44"},
    {"RealsAndWholeNumbers", u"2 2.25 3.0 1.4", 1, 99, "4.4444........"},
    {"Addresses", u"10.0.0.1 9.0.0.1 10.1.2.3.4", 2, 99, "44444444..................."},
};
INSTANTIATE_TEST_SUITE_P(Spans, FindHiliteNumberSpans, ::testing::ValuesIn(NumberSpanCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
