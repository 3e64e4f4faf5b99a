// The per-line filter test through its pass: the rules of conditions as a table of cases
// (combination order, OR alone, negative linked groups, whole strings on cells, scopes,
// newline kinds, bookmarks, the multi-string lists, the three actions); a model check of
// seeded documents and condition lists in every storage, mode and action against a literal
// reference; parallel passes equal to one worker; and failures that stop the pass with
// their status, leaving the lines after the failing one as they were.

#include "tests/document/filter/filter_fixture.h"
#include "tests/support/document/doc_storage.h"

#include "core/runtime/platform/no_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace filter_test;

// Short aliases for the search flags, so that a table row reads as a text and a few words joined
// with |. The table and the seeded generator both use them.
constexpr uint64_t Case = ovFindReplaceCase;
constexpr uint64_t Or = ovFindLogicalOr;
constexpr uint64_t Neg = ovFindNegative;
constexpr uint64_t Word = ovFindReplaceOnlyWord;
constexpr uint64_t Re = ovFindReplaceRegExp;
constexpr uint64_t Whole = ovFindWholeString;
constexpr uint64_t NL = ovExFindMatchNL;
constexpr uint64_t Lf = ovExFindLfOnly;
constexpr uint64_t Mark = ovExFindBookmarkedOnly;
constexpr uint64_t Unmark = ovExFindUnbookmarkedOnly;
constexpr uint64_t Range = ovExFindNumberRange;

/// A document of lines with their line ends (the last line gets none) and bookmarks.
struct CDocText {
    // The index in this vector is the line number in the loaded document. Fill, Reference and the
    // checks pair entry i with record i.
    std::vector<CRefLine> lines;
    std::u16string Text() const
    {
        std::u16string out;
        for (size_t i = 0; i < lines.size(); ++i) {
            out += lines[i].text;
            // The end stored in the last line is never written, so n lines give n - 1 breaks and
            // load back as n records. Of the other ends, CRLF and CR are matched by name and
            // whatever remains is written as LF: {"a" CRLF, "b"} becomes "a\r\nb".
            if (i + 1 < lines.size())
                out += lines[i].end == LineEndCrLf ? u"\r\n" : lines[i].end == LineEndCr ? u"\r" : u"\n";
        }
        return out;
    }
};

// Gives all lines the same end, then marks the last one as having none, because Text() writes no
// break after it. A case that needs mixed ends overwrites them afterwards. An empty list is
// allowed and skips the last step.
CDocText Lines(const std::vector<std::u16string>& texts, uint8_t end = LineEndLf)
{
    CDocText d;
    for (const std::u16string& t : texts)
        d.lines.push_back({t, end, false});
    if (!d.lines.empty())
        d.lines.back().end = LineEndNone;
    return d;
}

/// Fills doc with the text in storage and sets the bookmarks.
bool Fill(CTestDoc& doc, EDocStorage storage, const CDocText& text, std::unique_ptr<CTempTestFile>& file)
{
    if (!FillDocument(doc, storage, text.Text(), file))
        return false;
    // Loading may split the text differently from the list, for instance when a CR and a following
    // LF are read as one break. Comparing the counts here stops the test before expectations are
    // matched against shifted line numbers.
    if (doc.GetLineCount() != int64_t(text.lines.size()))
        return false;
    // The text carries no bookmarks, so they are set on the records after loading. The bit is ORed
    // in, which keeps whatever other flags the load has set.
    for (size_t i = 0; i < text.lines.size(); ++i)
        if (text.lines[i].bookmark)
            doc.RecordAt(int64_t(i))->m_byFlags |= LINE_BOOKMARK;
    return true;
}

// Writes one character per line, '1' for shown and '0' for hidden, so a whole result compares as a
// string and a failure shows at once which line differs.
std::string Shown(const CDocCore& doc)
{
    std::string out;
    for (const bool hidden : HiddenBits(doc))
        out += hidden ? '0' : '1';
    return out;
}

// One row of the table. The string shown holds one character per line of text, in line order, and
// the number of '1' in it is also the expected count, so a row has no separate count to keep in
// step.
struct CCase {
    const char* name;
    std::vector<CCond> conds;
    CDocText text;
    const char* shown;
};

// The rows fix how a list is folded: from left to right, with no precedence of AND over OR. For a,
// OR b, c the result is (a or b) and c, so "a" alone fails and "bc" passes. A negative linked
// group passes a line that holds none of its texts, which is why "xy" fails against x and y.
TEST(FilterLineTest, TheRulesOfConditionsAsATable)
{
    // The three "abc" lines differ only in their line end (CRLF, CR, LF), so a newline condition
    // alone must tell them apart. The "x" line also ends in LF: with the negated text "abc" it is
    // the one line that passes, giving 00100.
    CDocText ends = Lines({u"abc", u"abc", u"x", u"abc", u"last"});
    ends.lines[0].end = LineEndCrLf;
    ends.lines[1].end = LineEndCr;
    ends.lines[2].end = LineEndLf;
    ends.lines[3].end = LineEndLf;
    // An empty line, a bookmarked line and a plain line. The empty one lets a whole-string search
    // for an empty text pass one line while the two bookmark bits together exclude none.
    CDocText marks = Lines({u"", u"a", u"b"});
    marks.lines[1].bookmark = true;
    // A condition lists its text, flags, column, begin, end and linked texts. Column -2 selects a
    // range of units instead of a cell. Begin -1 then takes the last end units: {-1, 3} on "abxyz"
    // searches "xyz". A begin below -1 counts from the start instead, so {-3, 2} on "cab" searches
    // "ca" and does not find "ab".
    const CCase cases[] = {
        {"a_or_b_and_c", {{u"a"}, {u"b", Or}, {u"c"}}, Lines({u"ac", u"bc", u"a", u"c", u"abc"}), "11001"},
        {"a_and_b_or_c", {{u"a"}, {u"b"}, {u"c", Or}}, Lines({u"ab", u"c", u"a", u"b"}), "1100"},
        {"a_and_b_or_c_and_d", {{u"a"}, {u"b"}, {u"c", Or}, {u"d"}}, Lines({u"abd", u"cd", u"ab", u"c", u"ad"}),
         "11000"},
        {"a_single_or_condition_is_a_condition", {{u"a", Or}}, Lines({u"a", u"b"}), "10"},
        {"ignore_case_and_match_case", {{u"AB"}, {u"Cd", Case}}, Lines({u"abCd", u"ABcd", u"xx"}), "100"},
        {"negative_linked_file_alone", {{u"", Neg, -1, 0, -1, {u"x", u"y"}}}, Lines({u"x", u"y", u"z", u"xy"}),
         "0010"},
        {"negative_linked_file_after_a_condition",
         {{u"a"}, {u"", Neg, -1, 0, -1, {u"x", u"y"}}},
         Lines({u"a", u"ax", u"b", u"ay"}),
         "1000"},
        {"negative_linked_group_after_an_or",
         {{u"a"}, {u"", Neg | Or, -1, 0, -1, {u"x", u"y"}}},
         Lines({u"b", u"bx", u"a", u"ax", u"by"}),
         "10110"},
        {"negative_group_after_or_then_and",
         {{u"a"}, {u"", Neg | Or, -1, 0, -1, {u"x", u"y"}}, {u"q"}},
         Lines({u"bq", u"bxq", u"axq", u"b"}),
         "1010"},
        {"linked_file_anded_line_by_line", {{u"a"}, {u"", 0, -1, 0, -1, {u"x", u"y"}}},
         Lines({u"axy", u"ax", u"xy"}), "100"},
        {"newline_kind_lf_alone", {{u"", NL | Lf}}, ends, "00110"},
        {"newline_kind_lf_negative_passes_the_same", {{u"", NL | Lf | Neg}}, ends, "00110"},
        {"newline_kind_lf_with_negative_text", {{u"abc", NL | Lf | Neg}}, ends, "00100"},
        {"both_bookmark_bits_with_empty_text", {{u"", Mark | Unmark}}, marks, "111"},
        {"bookmarked_only", {{u"", Mark}}, marks, "010"},
        {"unbookmarked_only_with_text", {{u"b", Unmark}}, marks, "001"},
        {"whole_string_empty_on_a_bookmark", {{u"", Mark | Unmark | Whole}}, marks, "100"},
        {"last_three_units", {{u"xyz", 0, -2, -1, 3}}, Lines({u"abxyz", u"xyzab", u"yz"}), "100"},
        {"last_three_units_of_a_short_line", {{u"yz", 0, -2, -1, 3}}, Lines({u"yz", u"y"}), "10"},
        {"last_units_with_an_end_below_minus_one_find_nothing", {{u"a", 0, -2, -1, -5}}, Lines({u"abc", u"a"}), "00"},
        {"last_units_with_an_end_at_int32_min_find_nothing", {{u"a", 0, -2, -1, INT32_MIN}}, Lines({u"abc", u"a"}),
         "00"},
        {"last_units_with_an_end_at_int32_min_negative", {{u"a", Neg, -2, -1, INT32_MIN}}, Lines({u"abc"}), "1"},
        {"begin_below_minus_one_counts_from_the_start", {{u"ab", 0, -2, -3, 2}}, Lines({u"abc", u"cab"}), "10"},
        {"begin_below_minus_one_whole_string_finds_nothing", {{u"ab", Whole, -2, -3, 2}}, Lines({u"ab", u"abc"}),
         "00"},
        {"begin_below_minus_one_negative_whole_string", {{u"ab", Whole | Neg, -2, -3, 2}}, Lines({u"ab"}), "1"},
        {"end_beyond_the_line", {{u"bc", 0, -2, 1, 100}}, Lines({u"abc", u"bca"}), "10"},
        {"begin_beyond_the_line", {{u"a", 0, -2, 5, -1}}, Lines({u"abc", u"aaaaaaa"}), "01"},
        {"begin_beyond_the_line_negative", {{u"a", Neg, -2, 5, -1}}, Lines({u"abc", u"aaaaaaa"}), "10"},
        {"whole_string_empty_on_zero_to_three", {{u"", Whole, -2, 0, 3}}, Lines({u"", u"ab", u"abcd"}), "100"},
        {"whole_string_on_a_cell", {{u"abc", Whole, 1}}, Lines({u"x,abc,y", u"x,abcd", u"abc"}), "100"},
        {"whole_string_regex", {{u"a+", Whole | Re}}, Lines({u"aaa", u"aaab", u"b"}), "100"},
        {"regex_anchors_at_the_cell", {{u"^abc$", Re, 1}}, Lines({u"x,abc,y", u"x,abcd,y", u"abc"}), "100"},
        {"a_missing_cell_fails", {{u"a", 0, 2}}, Lines({u"a,a", u"a,a,a"}), "01"},
        {"a_missing_cell_negative_passes", {{u"a", Neg, 2}}, Lines({u"a,a", u"a,a,a"}), "10"},
        {"a_quoted_cell", {{u"q,r", 0, 1}}, Lines({u"a,\"q,r\",b", u"a,q,r"}), "10"},
        {"number_range", {{u"[100,200]", Range}}, Lines({u"x 150 y", u"99", u"201", u"200"}), "1001"},
        {"number_range_in_a_cell", {{u"[1,9]", Range, 0}}, Lines({u"5,100", u"100,5"}), "10"},
        {"whole_word", {{u"foo", Word}}, Lines({u"a foo b", u"foobar", u"foo_bar", u"FOO"}), "1011"},
        {"fold_or_item_tested_after_a_false", {{u"a"}, {u"b", Or}, {u"c"}}, Lines({u"b", u"bc"}), "01"},
        {"and_after_false_stops", {{u"a"}, {u"b"}}, Lines({u"b", u"ab"}), "01"},
        {"multi_whole_word_separators", {{u"foo", Word | Case}, {u"zzz", Word | Case | Or}},
         Lines({u"foo_bar", u"foo\u4E2D", u"foobar", u"zzz"}), "1101"},
        {"multi_empty_line_fails", {{u"a"}, {u"b", Or}}, Lines({u"", u"a", u"xb"}), "011"},
        {"any_of_with_a_range", {{u"zz"}, {u"[1,3]", Range | Or}, {u"q", Neg | Or}}, Lines({u"2", u"q", u"zzq"}),
         "101"},
        {"no_conditions_pass_every_line", {}, Lines({u"a", u""}), "11"},
    };
    for (const CCase& c : cases) {
        // The same rows run on lines held in memory and on lines read from a UTF-8 file, since the
        // result may not depend on where the text is kept.
        for (const EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf8File}) {
            SCOPED_TRACE(std::string(c.name) + " in " + DocStorageName(storage));
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(Fill(doc, storage, c.text, file));
            CFilterPassData data;
            CCompiled compiled;
            compiled.Compile(doc, c.conds, data);
            // The last argument is the action: 0 sets the hidden flag of the lines anew, 1 looks
            // for the first passing line and changes no flag, 2 restricts the lines that are shown
            // already.
            const CPassResult r = RunPass(doc, data, 0);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(Shown(doc), c.shown);
            EXPECT_EQ(r.count, int64_t(std::count(c.shown, c.shown + std::strlen(c.shown), '1')));
        }
    }
}

// The texts use only the letters a to f, so the eleventh entry "zzzz" can match nothing. Adding it
// changes the length of the list but not its meaning, and both lists must therefore show the same
// lines.
TEST(FilterLineTest, MultiStringListsOfTenAndElevenTextsAgree)
{
    std::mt19937 rng(7);
    std::vector<std::u16string> texts;
    for (int i = 0; i < 200; ++i) {
        std::u16string t;
        for (int k = int(rng() % 12); k > 0; --k)
            t += char16_t(u'a' + rng() % 6);
        texts.push_back(t);
    }
    const CDocText text = Lines(texts);
    for (const uint64_t flags : {uint64_t(0), Case, Word, Word | Case}) {
        std::vector<CCond> ten;
        // Appends i % 3 copies of one letter to "ab", which gives "ab", "abd", "abee", "ab",
        // "abc", "abdd" and so on. Duplicates and entries that begin with another entry are
        // intended: without Word the plain "ab" covers the longer ones, with Word they count by
        // themselves.
        for (int i = 0; i < 10; ++i)
            ten.push_back({std::u16string(u"ab").append(size_t(i % 3), char16_t(u'c' + i % 4)), flags | Or});
        std::vector<CCond> eleven = ten;
        eleven.push_back({u"zzzz", flags | Or});
        std::string results[2];
        int k = 0;
        for (const auto* conds : {&ten, &eleven}) {
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(Fill(doc, EDocStorage::Memory, text, file));
            CFilterPassData data;
            CCompiled compiled;
            compiled.Compile(doc, *conds, data);
            // Both lists must take the multi-string evaluation. If one fell into another mode,
            // equal results would say nothing about the list search this test compares.
            ASSERT_EQ(FilterEvalOf(data.m_bAllOr, data.m_bSimple), EFilterEval::Multi);
            ASSERT_EQ(RunPass(doc, data, 0).status, 0);
            results[k++] = Shown(doc);
        }
        EXPECT_EQ(results[0], results[1]) << "flags " << flags;
        // Equal results are also what two searches that pass everything or nothing would give.
        // Asking for at least one shown and one hidden line rules that out.
        EXPECT_NE(results[0].find('1'), std::string::npos);
        EXPECT_NE(results[0].find('0'), std::string::npos);
    }
}

TEST(FilterLineTest, TheIndexedListSearchFindsWhatTheGroupedSearchFinds)
{
    std::mt19937 rng(21);
    for (int round = 0; round < 300; ++round) {
        // One to forty texts of one to four units, drawn from four letters and the space. With so
        // small an alphabet duplicates, prefixes and texts of spaces alone come up often.
        std::vector<std::u16string> texts(1 + rng() % 40);
        for (std::u16string& t : texts)
            for (int k = 1 + int(rng() % 4); k > 0; --k)
                t += char16_t(rng() % 5 == 0 ? u' ' : u'a' + rng() % 4);
        std::vector<CFindSimple> list;
        // An entry holds a pointer into its string, not a copy. The vector texts must therefore
        // stay unchanged, neither resized nor edited, until the last search of the round. Sorting
        // list is harmless, as it moves only the entries.
        for (const std::u16string& t : texts)
            list.push_back({t.data(), int32_t(t.size())});
        auto key = [](const CFindSimple& a) { return std::u16string_view(a.m_pszFind, size_t(a.m_nFind)); };
        // Shorter texts come first, and equal lengths are ordered by their units, so "b" stands
        // before "aa". The index and both reference searches are given this one order.
        std::sort(list.begin(), list.end(), [&](const CFindSimple& a, const CFindSimple& b) {
            return a.m_nFind != b.m_nFind ? a.m_nFind < b.m_nFind : key(a) < key(b);
        });
        ov::filter::CSimpleListIndex index;
        index.Build(list.data(), list.data() + list.size());
        // The line has 0 to 29 units, so empty input is covered. Its letters reach to e, which no
        // list entry contains, so stretches that cannot match occur too.
        std::u16string line;
        for (int k = int(rng() % 30); k > 0; --k)
            line += char16_t(rng() % 4 == 0 ? u' ' : u'a' + rng() % 5);
        const char16_t* t0 = line.data();
        const char16_t* t1 = t0 + line.size();
        EXPECT_EQ(index.Find<false>(t0, t1), ov::filter::FindSimpleListGrouped<false>(t0, t1, list.data(),
                                                                                       list.data() + list.size()));
        EXPECT_EQ(index.Find<true>(t0, t1), FindSimpleListWholeWord(t0, t1, list.data(), list.data() + list.size()));
    }
}

// Covers actions 1 and 2 on one document in sequence. Because find first leaves the flags alone,
// the restricting pass at the end still starts from 11101, with only "a2" hidden.
TEST(FilterLineTest, FindFirstAndRestrict)
{
    const CDocText text = Lines({u"x", u"a1", u"y", u"a2", u"a3"});
    for (const EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf16File}) {
        SCOPED_TRACE(DocStorageName(storage));
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(Fill(doc, storage, text, file));
        // "a2" would pass the condition, so hiding it beforehand separates the actions. A pass
        // that sets the flags anew would show it again, while restricting must leave it hidden and
        // count two lines, "a1" and "a3".
        doc.RecordAt(3)->m_byFlags |= LINE_HIDDEN;
        CFilterPassData data;
        CCompiled compiled;
        compiled.Compile(doc, {{u"a"}}, data);
        CPassResult r = RunPass(doc, data, 1);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.found, 1);
        EXPECT_EQ(Shown(doc), "11101") << "find first changes no flag";
        compiled.Compile(doc, {{u"nowhere"}}, data);
        r = RunPass(doc, data, 1);
        EXPECT_EQ(r.found, 5) << "no passing line: the range end";
        // Restrict: the hidden line stays hidden and is not counted although it passes.
        compiled.Compile(doc, {{u"a"}}, data);
        r = RunPass(doc, data, 2);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(Shown(doc), "01001");
        EXPECT_EQ(r.count, 2);
    }
}

// ---- Model check -------------------------------------------------------------------

const std::u16string Tokens[] = {u"abc", u"ab", u"x",   u"y",      u"a",   u"b",   u"c",  u"12",       u"150",
                                 u"foo", u"Foo", u"ABC", u"aaa", u" ",     u",",   u",",  u",\"q,r\"", u"7"};

// Joins up to five tokens per line; about one line in six stays empty. The comma tokens make
// cells, so lines differ in how many cells they have. The count must be at least one, because the
// last line is accessed without a check.
CDocText SeededText(std::mt19937& rng, int lines)
{
    CDocText d;
    for (int i = 0; i < lines; ++i) {
        CRefLine line;
        for (int k = int(rng() % 6); k > 0; --k)
            line.text += Tokens[rng() % std::size(Tokens)];
        line.end = uint8_t(rng() % 3);
        line.bookmark = rng() % 4 == 0;
        d.lines.push_back(line);
    }
    d.lines.back().end = LineEndNone;
    // A lone CR before an empty line would join its LF.
    for (size_t i = 0; i + 1 < d.lines.size(); ++i)
        if (d.lines[i].end == LineEndCr && d.lines[i + 1].text.empty())
            d.lines[i].end = LineEndCrLf;
    return d;
}

/// A seeded condition of any kind; simple: only kinds the simple forms take.
CCond SeededCond(std::mt19937& rng, bool simple, bool first, bool orBit)
{
    static const std::u16string words[] = {u"ab", u"abc", u"x", u"foo", u"a", u"ABC", u"q,r", u"zz"};
    CCond c;
    c.text = words[rng() % std::size(words)];
    // The first condition never gets the OR bit, even when the caller asks for it. It has no
    // earlier result to combine with, and the table shows separately that a lone OR condition
    // counts as a plain one.
    c.flags = (rng() % 2 ? Case : 0) | (orBit && !first ? Or : 0);
    // Simple conditions return here, before negation, cells, unit ranges and linked texts can be
    // added, and carry at most the case, OR and whole-word flags.
    if (simple) {
        if (rng() % 3 == 0)
            c.flags |= Word;
        return c;
    }
    // Seven of the nine values pick a special kind. The remaining two fall to the default and
    // leave a plain text search, which can still be negated or scoped below.
    switch (rng() % 9) {
    case 0:
        c.flags |= Word;
        break;
    case 1:
        c.flags |= Re;
        c.text = rng() % 2 ? u"a+b" : u"[0-9]+";
        break;
    case 2:
        c.flags |= Whole;
        if (rng() % 3 == 0)
            c.text.clear();
        break;
    case 3:
        c.flags |= Range;
        c.text = rng() % 2 ? u"[10,200]" : u"[1,9]";
        break;
    case 4:
        // Picks one of the bits 38 to 41 by position and not by constant, so this line depends on
        // the layout of the flags. Half of these conditions lose their text and test the line end
        // alone.
        c.flags |= NL | (uint64_t(1) << (38 + rng() % 4));
        if (rng() % 2)
            c.text.clear();
        break;
    case 5:
        c.flags |= rng() % 2 ? Mark : Unmark;
        if (rng() % 2)
            c.text.clear();
        break;
    case 6:
        c.linked = {u"x", u"ab", u"7"};
        c.linked.resize(1 + rng() % 3);
        break;
    default:
        break;
    }
    if (rng() % 3 == 0)
        c.flags |= Neg;
    // Scopes: cells for every kind; unit ranges for the kinds the reference reads alike.
    const uint32_t scope = rng() % 4;
    // Value 1 limits the condition to one of the first three cells, which many lines do not have.
    // Value 2 asks for a unit range, but a whole-word or expression condition ignores it and keeps
    // the whole line, as do values 0 and 3.
    if (scope == 1) {
        c.col = int32_t(rng() % 3);
    } else if (scope == 2 && !(c.flags & (Word | Re))) {
        // Begin and end are drawn independently, so empty ranges such as 0..0 and reversed ones
        // such as 4..2 occur beside ordinary ones. Begin -1 selects units at the end of the line,
        // and 100 lies beyond any line generated here.
        static const int32_t begins[] = {-1, -3, 0, 1, 4};
        static const int32_t ends[] = {-1, 2, 3, 100, 0};
        c.col = -2;
        c.begin = begins[rng() % std::size(begins)];
        c.end = ends[rng() % std::size(ends)];
    }
    return c;
}

/// The conditions of a seeded list aimed at one evaluation mode (the compiled list may
/// land in another when the seed says so; the check holds in every mode).
std::vector<CCond> SeededConds(std::mt19937& rng, EFilterEval aim)
{
    const int n = 1 + int(rng() % 4);
    std::vector<CCond> conds;
    for (int i = 0; i < n; ++i) {
        const bool simple = aim == EFilterEval::Multi || aim == EFilterEval::SimpleFold;
        // For the two OR modes the whole list is ORed and no random number is drawn. Otherwise
        // about a third of the conditions are. The number of draws thus depends on the aim, and a
        // change here shifts all later lists of the same seed.
        const bool orBit = aim == EFilterEval::Multi || aim == EFilterEval::AnyOf || rng() % 3 == 0;
        conds.push_back(SeededCond(rng, simple, i == 0, orBit));
    }
    return conds;
}

// What a pass should leave behind. The count is meaningful for actions 0 and 2, and found for
// action 1 only; it stays -1 otherwise. The hidden bits hold for all three.
struct CModelOutcome {
    std::vector<bool> hidden;
    int64_t count = 0;
    int64_t found = -1;
};

// Judges the lines one after another in the plainest way. The conditions are not a parameter: they
// are reached through doc, so the list must have been compiled for it first. The starting flags
// come from before and not from the document, which allows a call after the pass has already
// changed them.
CModelOutcome Reference(const CDocCore& doc, const CDocText& text, const std::vector<bool>& before, uint8_t mode)
{
    CRefRegexes regexes(doc);
    CModelOutcome out;
    out.hidden = before;
    // The line count stands for "no line passes", the same value a find-first pass returns when it
    // reaches the end of its range.
    out.found = int64_t(text.lines.size());
    for (size_t i = 0; i < text.lines.size(); ++i) {
        // When restricting, a hidden line is neither tested nor counted and keeps the hidden bit
        // copied from before. Find first has no such exception and may stop at a hidden line.
        if (mode == 2 && before[i])
            continue;
        const bool pass = RefLine(doc, text.lines[i], regexes.List());
        if (mode == 1) {
            if (pass) {
                out.found = int64_t(i);
                break;
            }
            continue;
        }
        out.hidden[i] = !pass;
        out.count += pass;
    }
    if (mode != 1)
        out.found = -1;
    return out;
}

// Replaces units beyond ASCII by '?', which is enough for a failure message. Two different texts
// can look alike here, so the result is not meant for comparisons.
std::string Narrow(const std::u16string& t)
{
    std::string out;
    for (const char16_t c : t)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

/// The conditions and the first line where the pass and the reference differ.
std::string Describe(const CDocCore& doc, const CDocText& text, const std::vector<CCond>& conds,
                     const std::vector<bool>& want)
{
    std::string out = "conditions:";
    for (const CCond& c : conds) {
        out += " [" + Narrow(c.text) + " flags " + std::to_string(c.flags) + " col " + std::to_string(c.col) + " " +
               std::to_string(c.begin) + ".." + std::to_string(c.end);
        for (const std::u16string& l : c.linked)
            out += " @" + Narrow(l);
        out += "]";
    }
    // The actual flags are read from the document at the time of the call, so this must run before
    // the next pass. Only the first differing line is reported, since later ones usually share its
    // cause.
    const std::vector<bool> got = HiddenBits(doc);
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) {
            out += "\nline " + std::to_string(i) + " '" + Narrow(text.lines[i].text) + "' end " +
                   std::to_string(text.lines[i].end) + " mark " + std::to_string(text.lines[i].bookmark) +
                   " hidden " + std::to_string(got[i]) + " want " + std::to_string(want[i]);
            break;
        }
    return out;
}

// For one seed the text is the same in all storages, but the generator runs on, so the condition
// lists differ between them. One compiled list then serves all three actions, which also checks
// that a pass leaves its data fit for another one.
TEST(FilterLineTest, SeededListsInEveryStorageModeAndActionEqualTheReference)
{
    const EFilterEval aims[] = {EFilterEval::Multi, EFilterEval::AnyOf, EFilterEval::SimpleFold,
                                EFilterEval::FullFold};
    int modesSeen[4] = {};
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 rng(seed);
        const CDocText text = SeededText(rng, 60);
        for (const EDocStorage storage : AllDocStorages) {
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(Fill(doc, storage, text, file));
            for (const EFilterEval aim : aims) {
                const std::vector<CCond> conds = SeededConds(rng, aim);
                CFilterPassData data;
                CCompiled compiled;
                compiled.Compile(doc, conds, data);
                // Counts the mode the compiled list really has, not the one aimed at: a single
                // simple condition, for example, may be classed differently than planned.
                ++modesSeen[int(FilterEvalOf(data.m_bAllOr, data.m_bSimple))];
                for (const uint8_t mode : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
                    SCOPED_TRACE("seed " + std::to_string(seed) + " " + DocStorageName(storage) + " aim " +
                                 std::to_string(int(aim)) + " action " + std::to_string(mode));
                    std::vector<bool> before(text.lines.size());
                    for (size_t i = 0; i < before.size(); ++i) {
                        before[i] = rng() % 3 == 0;
                        CStrLine* rec = doc.RecordAt(int64_t(i));
                        // Sets or clears the hidden bit alone. The bookmark bit must survive,
                        // because conditions read it and the reference expects it as generated.
                        rec->m_byFlags = uint8_t(before[i] ? rec->m_byFlags | LINE_HIDDEN : rec->m_byFlags & ~LINE_HIDDEN);
                    }
                    const CModelOutcome want = Reference(doc, text, before, mode);
                    const CPassResult got = RunPass(doc, data, mode);
                    ASSERT_EQ(got.status, 0);
                    // For action 1 the expected bits are simply those set above, so this
                    // comparison also proves that find first touched no flag.
                    ASSERT_EQ(HiddenBits(doc), want.hidden) << Describe(doc, text, conds, want.hidden);
                    if (mode == 1)
                        ASSERT_EQ(got.found, want.found);
                    else
                        ASSERT_EQ(got.count, want.count);
                }
            }
        }
    }
    // Guards the generator: if a change to it stopped producing one of the four modes, the
    // comparisons above would still succeed while testing less.
    for (int m = 0; m < 4; ++m)
        EXPECT_GT(modesSeen[m], 10) << "mode " << m;
}

TEST(FilterLineTest, ParallelPassesEqualOneWorker)
{
    std::mt19937 rng(99);
    const CDocText text = SeededText(rng, 700);
    for (const EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf8File, EDocStorage::Utf16File}) {
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(Fill(doc, storage, text, file));
        for (int list = 0; list < 8; ++list) {
            const std::vector<CCond> conds = SeededConds(rng, EFilterEval(list % 4));
            CFilterPassData data;
            CCompiled compiled;
            compiled.Compile(doc, conds, data);
            for (const uint8_t mode : {uint8_t(0), uint8_t(2)}) {
                std::vector<bool> before(text.lines.size());
                for (size_t i = 0; i < before.size(); ++i)
                    before[i] = rng() % 4 == 0;
                // Puts the flags back before each run. Restricting works on what is shown, so
                // without this a second pass would start from the narrowed result of the first and
                // prove little about its own work.
                auto reset = [&] {
                    for (size_t i = 0; i < before.size(); ++i) {
                        CStrLine* rec = doc.RecordAt(int64_t(i));
                        rec->m_byFlags = uint8_t(before[i] ? rec->m_byFlags | LINE_HIDDEN : rec->m_byFlags & ~LINE_HIDDEN);
                    }
                };
                reset();
                const CPassResult one = RunPass(doc, data, mode, 1, 3);
                const std::vector<bool> serial = HiddenBits(doc);
                // The run with one worker is checked against the reference first. The parallel
                // runs below are then compared with a result known to be right, not merely with
                // each other.
                ASSERT_EQ(serial, Reference(doc, text, before, mode).hidden);
                for (const int workers : {2, 4, 15}) {
                    SCOPED_TRACE(std::string(DocStorageName(storage)) + " list " + std::to_string(list) + " workers " +
                                 std::to_string(workers));
                    reset();
                    const CPassResult many = RunPass(doc, data, mode, workers, 3);
                    ASSERT_EQ(many.status, 0);
                    EXPECT_EQ(many.count, one.count);
                    EXPECT_EQ(HiddenBits(doc), serial);
                }
            }
        }
    }
}

// ---- Failures ------------------------------------------------------------------------

std::atomic<int64_t> g_failLine{-1};
// A hook in the place of the read check: true reports line as unreadable. The failing number is
// atomic because several workers call this at once, and -1 matches no line and so switches the
// fault off.
bool ReadFailsAt(int64_t line)
{
    return line == g_failLine.load();
}
// Has the signature of the read hook but raises the out-of-memory failure from inside the worker
// instead of reporting a bad read. For other lines it returns false, and the pass goes on.
bool NoMemoryAt(int64_t line)
{
    if (line == g_failLine.load())
        ov::RaiseNoMemory();
    return false;
}
// Hands all lines but the failing one to the real matcher, so the lines before the fault get true
// results that can be compared with the reference.
int32_t MatcherFailsAt(const CLineArgs& a)
{
    if (a.nLine == g_failLine.load())
        return -7;
    return ReplaceInLineText(a);
}

TEST(FilterLineTest, AFailureStopsThePassWithItsStatusAndLeavesTheLinesAfterIt)
{
    std::mt19937 rng(5);
    const CDocText text = SeededText(rng, 300);
    // Each row replaces one hook and leaves the other null. The matcher's -7 is an arbitrary code
    // that must come back unchanged as the status of the pass.
    struct CFault {
        const char* name;
        bool (*read)(int64_t);
        int32_t (*matcher)(const CLineArgs&);
        ov::HRESULT status;
    } faults[] = {{"read", &ReadFailsAt, nullptr, E_FILTER_READ_FAULT},
                  {"matcher", nullptr, &MatcherFailsAt, -7},
                  {"no_memory", &NoMemoryAt, nullptr, ov::E_OUTOFMEMORY}};
    const int64_t regexesBefore = LiveRegexCount();
    for (const CFault& fault : faults) {
        for (const EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf8File}) {
            for (const int workers : {1, 4}) {
                SCOPED_TRACE(std::string(fault.name) + " " + DocStorageName(storage) + " workers " +
                             std::to_string(workers));
                CTestDoc doc;
                std::unique_ptr<CTempTestFile> file;
                ASSERT_TRUE(Fill(doc, storage, text, file));
                CFilterPassData data;
                CCompiled compiled;
                // A whole-word item goes through the matcher on every line; an expression is
                // compiled by every worker.
                compiled.Compile(doc, {{u"a", Word}, {u"[0-9]", Re | Or}}, data);
                data.m_pfnReadFails = fault.read;
                data.m_pfnMatcher = fault.matcher;
                // Starts in the middle of the 300 lines and moves on to the first one with text,
                // so there are lines on both sides of the failure to examine.
                int64_t k = 150;
                while (text.lines[size_t(k)].text.empty())
                    ++k;
                g_failLine = k;
                const std::vector<bool> before = HiddenBits(doc);
                const CPassResult r = RunPass(doc, data, 0, workers, 3);
                // Switched off before the reference runs and before the next round, so the fault
                // is confined to the one pass.
                g_failLine = -1;
                EXPECT_EQ(r.status, fault.status);
                const std::vector<bool> after = HiddenBits(doc);
                EXPECT_EQ(after[size_t(k)], before[size_t(k)]) << "the failing line is left as it was";
                // Only a single worker takes the lines in order, so only then is it known that
                // lines before k are decided and later ones untouched. With four workers, lines
                // after k may already have been done when the failure is seen.
                if (workers == 1) {
                    const CModelOutcome want = Reference(doc, text, before, 0);
                    for (size_t i = 0; i < after.size(); ++i)
                        ASSERT_EQ(after[i], int64_t(i) < k ? want.hidden[i] : before[i]) << "line " << i;
                }
                EXPECT_EQ(LiveRegexCount(), regexesBefore) << "every worker's expressions freed";
            }
        }
    }
}

TEST(FilterLineTest, OutOfMemoryAtAWorkersStartFailsThePass)
{
    std::mt19937 rng(6);
    const CDocText text = SeededText(rng, 200);
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(Fill(doc, EDocStorage::Memory, text, file));
    CFilterPassData data;
    CCompiled compiled;
    compiled.Compile(doc, {{u"a+", Re}}, data);
    std::atomic<int> starts{0};
    doc.m_threadStart = [&](CParallelData*, CParallelSlot*) {
        // fetch_add returns the value before the addition, so the third start fails, after two
        // others have gone through. The counter is atomic as the starts may overlap.
        if (starts.fetch_add(1) == 2)
            ov::RaiseNoMemory();
    };
    const CPassResult r = RunPass(doc, data, 0, 4, 3);
    EXPECT_EQ(r.status, ov::E_OUTOFMEMORY);
}

/// A document that counts the reports of expressions that did not compile.
class CRegexErrorDoc : public CTestDoc {
public:
    void FilterRegexErrorHost(const char16_t* pattern, uint32_t error, bool quiet) override
    {
        (void)error;
        (void)quiet;
        if (std::u16string(pattern) == u"(")
            m_nReports.fetch_add(1);
    }
    std::atomic<int> m_nReports{0};
};

TEST(FilterLineTest, AnExpressionThatDoesNotCompileAndAnInvalidRangeChangeNoLine)
{
    const CDocText text = Lines({u"a", u"b", u"c", u"d", u"e", u"f", u"g"});
    CRegexErrorDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(Fill(doc, EDocStorage::Memory, text, file));
    CFilterPassData data;
    CCompiled compiled;
    // The first condition is valid and would pass "a" by itself. The broken expression ORed to it
    // must still fail the whole pass, and no line may be hidden on the way.
    compiled.Compile(doc, {{u"a"}, {u"(", Re | Or}}, data);
    CPassResult r = RunPass(doc, data, 0, 3, 2);
    EXPECT_EQ(r.status, ov::E_FAIL);
    EXPECT_EQ(Shown(doc), "1111111");
    EXPECT_EQ(doc.m_nReports.load(), 1) << "one report, however many workers fail alike";
    compiled.Compile(doc, {{u"not a range", Range}}, data);
    r = RunPass(doc, data, 0);
    EXPECT_EQ(r.status, ov::E_INVALIDARG);
    EXPECT_EQ(Shown(doc), "1111111");
}

TEST(FilterLineTest, AStopSeenAfterALineLeavesTheLinesAfterIt)
{
    const CDocText text = Lines({u"a", u"b", u"a", u"b", u"a"});
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(Fill(doc, EDocStorage::Memory, text, file));
    CFilterPassData data;
    CCompiled compiled;
    compiled.Compile(doc, {{u"a"}}, data);
    // The pass stops after the second line (a progress cancel or another worker's failure).
    static CFilterPassData* s_data = nullptr;
    // The hook is a plain function pointer, so its lambda cannot capture data; the static pointer
    // passes it in.
    s_data = &data;
    data.m_pfnReadFails = [](int64_t line) {
        if (line == 1)
            s_data->m_bStop.store(true);
        return false;
    };
    const CPassResult r = RunPass(doc, data, 0, 1, 1);
    EXPECT_EQ(r.status, E_PASS_ABORTED);
    EXPECT_EQ(Shown(doc), "10111");
}

}  // namespace
