// The splitters of the frequent-item commands and the word order, as tables of texts and
// the items each kind takes of them; the cells of a line with escapes, quotes and longer
// separators; and a copy that cannot be made raising the out-of-memory escape instead of
// appending null.

#include "core/document/frequency/collect_words.h"
#include "core/document/frequency/frequency_engine.h"
#include "core/document/frequency/splitters.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/word_runs.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/list_doc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using V = std::vector<std::u16string>;

// Copies the list's words into strings that own their text, so the result may outlive the heap
// that holds the words. Each word is read up to its first 0 unit, so a word with U+0000 inside
// would come out cut short here.
V Texts(const CWordList& list)
{
    V out;
    for (const char16_t* w : list)
        out.emplace_back(w);
    return out;
}

// Picks the splitter that Split runs. Uri and UriLower take their schemes from the list in force,
// so a caller has to set one up first.
enum class ESplit { Words, IPv4, IPv6, Uri, UriLower, Mail, MailLower };

/// The items of [text, text + length) (length -1: the whole text).
V Split(ESplit kind, const std::u16string& text, int32_t length = -1)
{
    // Declared before the store that is built on it, and so destroyed after it. Both end with this
    // call, which is why the words are copied out by Texts before returning.
    CWordHeap heap;
    CWordStore store(heap);
    CWordList list;
    const auto* t = text.data();
    const auto n = length < 0 ? int32_t(text.size()) : length;
    switch (kind) {
    case ESplit::Words:
        AddWordCopy(t, n, list, store);
        break;
    case ESplit::IPv4:
        ExtractIPv4Words(t, n, list, store);
        break;
    case ESplit::IPv6:
        ExtractIPv6Words(t, n, list, store);
        break;
    case ESplit::Uri:
        ExtractUriWords(nullptr, t, n, list, store);
        break;
    case ESplit::UriLower:
        ExtractUriWordsLower(nullptr, t, n, list, store);
        break;
    case ESplit::Mail:
        ExtractMailWords(nullptr, t, n, list, store);
        break;
    case ESplit::MailLower:
        ExtractMailWordsLower(nullptr, t, n, list, store);
        break;
    }
    return Texts(list);
}

// One row of the table: a text, the splitter to run on it and the items expected.
struct CSplitCase {
    const char* name;
    ESplit kind;
    std::u16string text;
    // Compared as a whole vector, so the order and the number of items count as well as their
    // texts.
    V want;
    /// The length passed (-1: the whole text); shorter, the units after it must not count.
    int32_t length = -1;
};


}  // namespace

TEST(FrequencySplitters, ItemsOfEachKind)
{
    // Has to stay alive until the loop below is done, since the URI rows are matched against these
    // schemes.
    const CUriSchemesScope schemes({u"http://", u"https://", u"mailto:"});
    const CSplitCase Cases[] = {
        {"words: underscore splits, digits join, ideographs and katakana apart", ESplit::Words,
         u"foo_bar baz2 \u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8",
         V{u"foo", u"bar", u"baz2", u"\u65E5\u672C\u8A9E", u"\u30C6\u30AD\u30B9\u30C8"}},
        {"words: spaces and punctuation give none", ESplit::Words, u"  ,.;!  ", V{}},
        {"words: empty text", ESplit::Words, u"", V{}},
        {"words: a character outside the basic plane separates", ESplit::Words, u"ab\U0001F600cd", V{u"ab", u"cd"}},
        {"words: a run of digits", ESplit::Words, u"1234", V{u"1234"}},
        {"ipv4: only the valid address", ESplit::IPv4, u"1.2.3.4, 10.0.0.256, 01.2.3.4, a1.2.3.4", V{u"1.2.3.4"}},
        {"ipv4: at the very end of the text", ESplit::IPv4, u"to 10.0.0.1", V{u"10.0.0.1"}},
        {"ipv4: the text ends before a letter", ESplit::IPv4, u"10.0.0.1x", V{u"10.0.0.1"}, 8},
        {"ipv4: the text ends before a dot and digit", ESplit::IPv4, u"10.0.0.1.5", V{u"10.0.0.1"}, 8},
        {"ipv4: followed by a dot", ESplit::IPv4, u"10.0.0.1.", V{}},
        {"ipv4: followed by letters", ESplit::IPv4, u"10.0.0.1abc", V{}},
        {"ipv4: a lone zero octet, two addresses", ESplit::IPv4, u"0.0.0.0 192.168.0.10",
         V{u"0.0.0.0", u"192.168.0.10"}},
        {"ipv4: leading zero in the last octet", ESplit::IPv4, u"1.2.3.04", V{}},
        {"ipv4: preceded by a dot or a digit", ESplit::IPv4, u".1.2.3.4 91.2.3.4x", V{}},
        {"ipv4: followed by a comma", ESplit::IPv4, u"(1.2.3.4),", V{u"1.2.3.4"}},
        {"ipv6: short form", ESplit::IPv6, u"to 2001:db8::1 now", V{u"2001:db8::1"}},
        {"ipv6: a group beginning with 0", ESplit::IPv6, u"2001:0db8::1", V{}},
        {"ipv6: seven colons without ::", ESplit::IPv6, u"1:2:3:4:5:6:7:8", V{u"1:2:3:4:5:6:7:8"}},
        {"ipv6: too few colons", ESplit::IPv6, u"ab:cd ef", V{}},
        {"ipv6: two ::", ESplit::IPv6, u"1::2::3", V{}},
        {"ipv6: case kept, at the end", ESplit::IPv6, u"x FE80::1", V{u"FE80::1"}},
        {"ipv6: followed by a letter", ESplit::IPv6, u"fe80::1g", V{}},
        {"ipv6: five digits in a group", ESplit::IPv6, u"12345::1", V{}},
        {"uri: trailing class-2 units dropped", ESplit::Uri, u"see http://a.org/x., then", V{u"http://a.org/x"}},
        {"uri: not after a letter", ESplit::Uri, u"xhttp://a.org", V{}},
        {"uri: two of them", ESplit::Uri, u"http://a.b https://c.d/e?f=1", V{u"http://a.b", u"https://c.d/e?f=1"}},
        {"uri: the scheme alone is none", ESplit::Uri, u"http:// x", V{}},
        {"uri: case kept", ESplit::Uri, u"http://A.org HTTP://B.org", V{u"http://A.org"}},
        {"uri lower: schemes matched ignoring case, items lower-cased", ESplit::UriLower,
         u"http://A.org HTTP://B.org", V{u"http://a.org", u"http://b.org"}},
        {"mail: whole address", ESplit::Mail, u"write to john.doe@example.com now", V{u"john.doe@example.com"}},
        {"mail: nothing before the at sign", ESplit::Mail, u"x @example.com", V{}},
        {"mail: five units", ESplit::Mail, u"a@b.c", V{}},
        {"mail: one unit after the last dot", ESplit::Mail, u"ab@example.c", V{}},
        {"mail: leading punctuation trimmed", ESplit::Mail, u"..ab@ex.com", V{u"ab@ex.com"}},
        {"mail: two addresses", ESplit::Mail, u"a1@bb.org,c2@dd.net", V{u"a1@bb.org", u"c2@dd.net"}},
        {"mail lower", ESplit::MailLower, u"Ab@Ex.COM", V{u"ab@ex.com"}},
    };
    for (const CSplitCase& c : Cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Split(c.kind, c.text, c.length), c.want);
    }
}

// Holds CountWords to the number of words that AddWordCopy stores for the same text, so a change
// to the rules of one that misses the other shows up here.
TEST(FrequencySplitters, WordCountMatchesTheWords)
{
    // Hides the function Texts within this test; Split still calls the function. The expected
    // counts are 0, 1, 2, 5, 2 and 0: the fourth text gives foo, bar, baz2, the ideographs and the
    // katakana.
    const std::u16string Texts[] = {u"", u"a", u"  a  b ", u"foo_bar baz2 \u65E5\u672C\u8A9E\u30C6\u30AD",
                                    u"ab\U0001F600cd", u",,,"};
    for (const std::u16string& text : Texts) {
        // Narrows each unit to a char, which garbles the texts beyond ASCII, but only in the
        // failure message.
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        EXPECT_EQ(CountWords(text.data(), int32_t(text.size())),
                  int64_t(Split(ESplit::Words, text).size()));
    }
}

TEST(FrequencySplitters, AWordClassTableOutsideTheKernelRuleCountsByTheTable)
{
    // The underscore made a word unit where the table is rewritten: the count follows the
    // table, not the ASCII rule the kernels hold; the load-time table again afterwards.
    struct CRestore {
        // Saved when the object is made, before the test changes the entry.
        uint8_t was = g_abBasicWordType[u'_'];
        // Runs however the test is left. The table and the flag are globals, so a changed value
        // would reach the tests that run later in this process.
        ~CRestore()
        {
            g_abBasicWordType[u'_'] = was;
            // Worked out from the table, so it has to come after the entry is put back.
            g_bBasicWordTypeAsciiRule = ov::kernels::AsciiClassesFollowWordRule(g_abBasicWordType);
        }
    } restore;
    const std::u16string text = u"foo_bar baz_ _x \u00E9_\u00E9";
    EXPECT_TRUE(g_bBasicWordTypeAsciiRule);
    EXPECT_EQ(CountWords(text.data(), int32_t(text.size())), 6);
    // Class 0 marks a word unit.
    g_abBasicWordType[u'_'] = 0;
    // Writing to the table does not update the flag, so it is worked out again before counting.
    g_bBasicWordTypeAsciiRule = ov::kernels::AsciiClassesFollowWordRule(g_abBasicWordType);
    EXPECT_FALSE(g_bBasicWordTypeAsciiRule);
    EXPECT_EQ(CountWords(text.data(), int32_t(text.size())), 4);
}

TEST(FrequencySplitters, CompareStrFastOrder)
{
    // less is the answer expected for a before b. Equal words expect false, as a strict order used
    // for sorting must give.
    struct CCase {
        std::u16string a, b;
        bool less;
    };
    using namespace std::string_literals;
    // Words holding U+0000 are ordered by all their units, as words without it.
    const CCase Cases[] = {
        {u"ab", u"abc", true},          {u"abc", u"ab", false},      {u"ab", u"ab", false},
        {u"", u"a", true},              {u"", u"", false},           {u"B", u"a", true},
        {u"a\u8000", u"a\u7FFF", false}, {u"a\u7FFF", u"a\u8000", true}, {u"\uFFFF", u"z", false},
        {u"a"s, u"a\0"s, true},          {u"a\0"s, u"a"s, false},      {u"a\0b"s, u"a\0c"s, true},
        {u"a\0b"s, u"a\0b"s, false},     {u"\0"s, u""s, false},        {u"a\0z"s, u"ab"s, true},
    };
    CWordHeap heap;
    CWordStore store(heap);
    // The words compared must come from the store, because their length is read from in front of
    // the text and a plain literal has none there. Passing the size keeps the units after a
    // U+0000.
    auto word = [&](const std::u16string& t) { return store.Copy(t.data(), int64_t(t.size())); };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " < " + testing::PrintToString(c.b));
        // Units compare as unsigned values, so 0x8000 comes after 0x7FFF, and a word comes before
        // a longer one that it begins. "a\0z" comes before "ab" because 0 is below b at the second
        // unit.
        EXPECT_EQ(CompareStrFast(word(c.a), word(c.b)), c.less);
    }
    const char16_t* x = word(u"x");
    // The higher count comes first; the word is the same on both sides, so only the counts decide.
    EXPECT_TRUE(CompareWordCount({x, 5}, {x, 3}));
    // With equal counts the word order decides: B is 0x42 and a is 0x61.
    EXPECT_TRUE(CompareWordCount({word(u"B"), 2}, {word(u"a"), 2}));
    EXPECT_FALSE(CompareWordCount({word(u"a"), 2}, {word(u"a"), 2}));
    // A copy keeps its length before it and a 0 after it.
    const char16_t* nul = word(u"n\0l"s);
    EXPECT_EQ(WordLength(nul), 3u);
    EXPECT_EQ(WordText(nul), u"n\0l"s);
    // The three units are n, 0 and l, so index 3 is the closing 0 and not the one inside the word.
    EXPECT_EQ(nul[3], u'\0');
}

TEST(FrequencySplitters, CellsOfALine)
{
    CModeScope scope;
    struct CCase {
        const char* name;
        // The rows with a backslash escape set the last argument of TestMode, the quoted row the
        // first flag after the separator.
        CSV mode;
        std::u16string line;
        V want;
    };
    const CCase Cases[] = {
        {"escaped separator stays with its backslash", TestMode(u",", false, false, true), u"a\\,b,c",
         V{u"a\\,b", u"c"}},
        {"a line ending with the separator ends with an empty cell", TestMode(u",", false, false, true), u"a,",
         V{u"a", u""}},
        {"an escaped separator as the last unit", TestMode(u",", false, false, true), u"a\\,", V{u"a\\,"}},
        {"empty line: one empty cell", TestMode(u",", false, false, true), u"", V{u""}},
        {"longer separator, line shorter than it", TestMode(u"::", false, false, true), u":", V{u":"}},
        {"longer separator, escaped", TestMode(u"::", false, false, true), u"a\\::b::c", V{u"a\\::b", u"c"}},
        {"longer separator at the end", TestMode(u"::", false, false, true), u"a::", V{u"a", u""}},
        {"quoted cells keep their quotes", TestMode(u",", true, false, false), u"\"a,b\",c", V{u"\"a,b\"", u"c"}},
        {"plain cells", TestMode(u"\t", false, false, false), u"a\t\tb", V{u"a", u"", u"b"}},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        // New for each row, so no cell of an earlier row can be compared.
        std::vector<CBeginEnd> cells;
        ov::collect::LineCells(c.mode, c.line.data(), int32_t(c.line.size()), cells);
        V got;
        // A cell is a pair of offsets into the line with the end not included, so its length is
        // end minus begin. An empty last cell may begin at the line's length, which substr
        // accepts; a begin past that would throw.
        for (const CBeginEnd& cell : cells)
            got.push_back(c.line.substr(size_t(cell.m_nBegin), size_t(cell.m_nEnd - cell.m_nBegin)));
        EXPECT_EQ(got, c.want);
    }
}

TEST(FrequencySplitters, ACopyThatCannotBeMadeRaisesInsteadOfAppendingNull)
{
    CWordHeap heap;
    CWordStore store(heap);
    CWordList list;
    const std::u16string text = u"one two three four";
    // Counts down to the copy that fails: with 3, "one" and "two" are stored and the copy of
    // "three" raises.
    g_nWordCopiesBeforeFailForTest = 3;
    auto run = [&] { AddWordCopy(text.data(), int32_t(text.size()), list, store); };
    // False when the call was left by the out-of-memory escape instead of returning.
    const bool returned = ov::CallCatchNoMemory(run);
    // Switched off before the checks, since the counter is a global and would otherwise stay in
    // force for later copies.
    g_nWordCopiesBeforeFailForTest = -1;
    EXPECT_FALSE(returned);
    // Exactly two entries: neither a null for "three" nor the word "four" after it.
    EXPECT_EQ(Texts(list), (V{u"one", u"two"}));
}

// A word longer than a line can be (its length would not fit the 32 bits kept before it)
// ends the process in words before anything is taken or read, on every placing road.
TEST(FrequencySplittersDeathTest, AWordLongerThanALineIsRefusedBeforeItIsPlaced)
{
    // The child process starts the test program anew and runs this test up to the death statement,
    // instead of going on from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto message = testing::HasSubstr("a size or a position that cannot be right");
    CWordHeap heap;
    CWordStore store(heap);
    CWordList list;
    const char16_t text[4] = u"abc";
    // Room for a word of three units with what is kept around it, which is all that the last check
    // places.
    char16_t block[WordCopyUnits(3)];
    // Widened before adding 1, so that the sum cannot wrap in a narrower type.
    const int64_t tooLong = int64_t(MostWordUnits) + 1;
    // Each refused call runs in a child process, so the store, the list and the block here are
    // unchanged by it.
    EXPECT_DEATH(store.Copy(text, tooLong), message);
    EXPECT_DEATH(PushWord(list, text, tooLong, store), message);
    EXPECT_DEATH(PushLowerWord(list, text, tooLong, store), message);
    EXPECT_DEATH(PlaceWord(block, text, size_t(tooLong)), message);
    // The longest a line has is still a word (its length is kept whole).
    EXPECT_EQ(WordLength(PlaceWord(block, text, 3)), 3u);
}
