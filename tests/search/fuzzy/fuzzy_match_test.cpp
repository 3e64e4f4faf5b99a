// The fuzzy line matchers against the naive model, their edge cases, and the
// pre-filters' soundness.

#include "core/search/fuzzy/fuzzy_find.h"

#include "tests/search/fuzzy/fuzzy_model.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

namespace {

// The edit budget that SetFind works out depends on the percent, the cap and the pattern's length
// together. At 75 percent with a cap of 2, "abc" gets no edits and is searched exactly, while
// "abcd" gets one, so changing a row's pattern length can change which kind of search it
// exercises.
CFuzzyCore Similar(int percent, int maxEdits)
{
    CFuzzyCore core;
    core.m_nFlags = 0x4000;
    core.m_nPercent = percent;
    core.m_nMaxEditDist = maxEdits;
    return core;
}

// EXPECT_TRUE is used because the ASSERT macros return without a value, which a function returning
// CFuzzyFind does not allow. A failed SetFind is therefore reported but the caller still runs on.
CFuzzyFind Prepared(const CFuzzyCore& core, const std::u16string& pattern, bool matchCase = true)
{
    CFuzzyFind find;
    EXPECT_TRUE(core.SetFind(&find, pattern.data(), int64_t(pattern.size()), matchCase));
    return find;
}

// The defaults mean "no match", so a null hit becomes offset -1 and compares directly with the
// tables and with the model's results.
struct CFound {
    int offset = -1;
    int length = 0;
};

// The search begins at `from`, but the text's own beginning is passed as well, so a whole-word
// test at `from` can see the unit before it. The offset returned counts from the text's beginning,
// not from `from`.
CFound Forward(const CFuzzyCore& core, const std::u16string& text, int from, const CFuzzyFind& find, uint64_t flags)
{
    int length = -1;
    const char16_t* hit = FuzzyFindInString(core, text.data() + from, text.data(), text.data() + text.size(), find,
                                            &length, flags);
    return hit ? CFound{int(hit - text.data()), length} : CFound{};
}

// Same conversion for the search towards the line's beginning. `start` is the last place where a
// match may begin; the match itself may run on beyond it.
CFound Backward(const CFuzzyCore& core, const std::u16string& text, int start, const CFuzzyFind& find, uint64_t flags)
{
    int length = -1;
    const char16_t* hit = FuzzyFindInLine(core, text.data() + start, text.data(), text.data() + text.size(), find,
                                          &length, flags);
    return hit ? CFound{int(hit - text.data()), length} : CFound{};
}

constexpr uint64_t Case = FuzzyFlagMatchCase;
constexpr uint64_t Word = FuzzyFlagWholeWord;

// One row for either direction: `from` is the first start tried going forward and the last one
// allowed going backward. Offsets and lengths are in UTF-16 units, and `length` is not compared
// when `offset` is -1.
struct CSearchCase {
    const char* name;
    int percent;
    int maxEdits;
    std::u16string pattern;
    std::u16string text;
    uint64_t flags;
    int from;
    int offset;  // -1: no match
    int length;
};

// With edits allowed, the cheapest start of the first run of matching starts wins. In "an
// elephXnt" the start at 2 matches with two edits, the space and the X, but the start at 3 needs
// only the X and replaces it.
TEST(FuzzyFindInString, Table)
{
    // In "abcdefgX..abcdefgh" start 0 matches "abcdefg" with one edit, the dropped h. Start 1
    // costs two and start 2 would need three, so the run ends there and the exact copy at 10 is
    // not reached. With "xyz" the whole of "abc" may be edited: one unit replaced and two dropped
    // give the shortest match, length 1. For whole words, "cat" grows to "cats" with its single
    // edit, but "catsx" would need two.
    const CSearchCase cases[] = {
        {"exact_is_substring_search", 75, 2, u"abc", u"xxABCabc", Case, 0, 5, 3},
        {"exact_ignoring_case", 75, 2, u"abc", u"xxABCabc", 0, 0, 2, 3},
        {"whole_word_not_inside_concatenate", 50, 1, u"cat", u"concatenate", Case | Word, 0, -1, 0},
        {"whole_word_cats_lengthened", 50, 1, u"cat", u"the cats", Case | Word, 0, 4, 4},
        {"whole_word_catsx_no_match", 50, 1, u"cat", u"a catsx", Case | Word, 0, -1, 0},
        {"whole_word_zero_edits_rejects_inside_word", 75, 2, u"cat", u"cats cat", Case | Word, 0, 5, 3},
        {"edited_match_one_substitution", 75, 2, u"elephant", u"an elephXnt", Case, 0, 3, 8},
        {"first_miss_after_best_ends", 75, 2, u"abcdefgh", u"abcdefgX..abcdefgh", Case, 0, 0, 7},
        {"exact_met_first_ends_at_once", 75, 2, u"abcdefgh", u"xabcdefgh", Case, 0, 1, 8},
        {"never_across_a_line_break", 75, 2, u"abcdefgh", u"abcd\nefgh", Case, 0, -1, 0},
        {"from_skips_earlier", 75, 2, u"abc", u"abc abc", Case, 1, 4, 3},
        {"pattern_edited_whole", 0, 5, u"abc", u"xyz", Case, 0, 0, 1},
    };
    for (const CSearchCase& c : cases) {
        const CFuzzyCore core = Similar(c.percent, c.maxEdits);
        // SetFind and the search must be told the same thing about case. The prepared pattern is
        // compared with text that the search folds according to its flags, so a disagreement would
        // compare a folded side with an unfolded one.
        const CFuzzyFind find = Prepared(core, c.pattern, (c.flags & Case) != 0);
        const CFound found = Forward(core, c.text, c.from, find, c.flags);
        EXPECT_EQ(found.offset, c.offset) << c.name;
        if (c.offset >= 0) {
            EXPECT_EQ(found.length, c.length) << c.name;
        }
    }
}

// Only the beginning of a match is held to the start. From 6 in "abcXabc" the match at 4 is found
// although it ends at 7, while in "XXabc" a start of 1 does not reach the match beginning at 2.
TEST(FuzzyFindInLine, Table)
{
    // In the last row the start, 3, is the second half of the emoji's surrogate pair at 2 and 3.
    // The walk must get past both halves and still reach "ab" at 0. The row that ignores case
    // expects an offset in the caller's "xABC", not a position in some lowered copy.
    const CSearchCase cases[] = {
        {"nearest_exact_before_start", 75, 2, u"abc", u"abcXabc", Case, 6, 4, 3},
        {"start_inside_second", 75, 2, u"abc", u"abcXabc", Case, 3, 0, 3},
        {"match_after_start_not_seen", 75, 2, u"abc", u"XXabc", Case, 1, -1, 0},
        {"start_at_line_start_tries_one", 75, 2, u"abc", u"abc", Case, 0, 0, 3},
        {"case_ignored_points_into_given_text", 75, 2, u"abc", u"xABC", 0, 3, 1, 3},
        {"not_inside_word", 50, 1, u"cat", u"concat", Case | Word, 5, -1, 0},
        {"pair_stepped_over_whole", 75, 2, u"ab", u"ab\U0001F600", Case, 3, 0, 2},
    };
    for (const CSearchCase& c : cases) {
        const CFuzzyCore core = Similar(c.percent, c.maxEdits);
        const CFuzzyFind find = Prepared(core, c.pattern, (c.flags & Case) != 0);
        const CFound found = Backward(core, c.text, c.from, find, c.flags);
        EXPECT_EQ(found.offset, c.offset) << c.name;
        if (c.offset >= 0) {
            EXPECT_EQ(found.length, c.length) << c.name;
        }
    }
}

TEST(FuzzyFindInLine, StartBeyondLineEndSearchesFromTheEnd)
{
    // The second "abc" begins at 4, exactly where the line ends, and the start at 6 lies inside
    // it. A search that trusted the start would report 4; limited to "xabc" it must report 1.
    const CFuzzyCore core = Similar(75, 2);
    const CFuzzyFind find = Prepared(core, u"abc");
    const std::u16string buffer = u"xabcabc";
    int length = -1;
    // The line is the first four units; the start lies past its end.
    const char16_t* hit =
        FuzzyFindInLine(core, buffer.data() + 6, buffer.data(), buffer.data() + 4, find, &length, Case);
    EXPECT_EQ(hit, buffer.data() + 1);
    EXPECT_EQ(length, 3);
}

TEST(FuzzyFindInLine, StartBeforeLineStartFindsNothing)
{
    const CFuzzyCore core = Similar(75, 2);
    const CFuzzyFind find = Prepared(core, u"abc");
    const std::u16string text = u"xabc";
    // The -1 is a marker: the last check shows that the length is left unwritten when nothing is
    // found.
    int length = -1;
    EXPECT_EQ(FuzzyFindInLine(core, text.data(), text.data() + 1, text.data() + text.size(), find, &length, Case),
              nullptr);
    EXPECT_EQ(length, -1);
}

// FuzzyMatchAt tests one position only and returns the matched length, with 0 for no match. It
// takes no case flag, so its callers here hand it text already in the form to be compared.
TEST(FuzzyMatchAt, Table)
{
    struct CAtCase {
        const char* name;
        int percent, maxEdits;
        std::u16string pattern, text;
        bool word;
        int length, edits;
    };
    // In "abcdxy" the whole-word match takes two units beyond "abcd", yet the expected edit count
    // is 1, so the count is not simply the number of units added; with a third unit, "abcdxyz",
    // nothing matches. In the two line break rows a single substitution would fit the budget, but
    // a break at either end of the pattern has to meet a break in the text.
    const CAtCase cases[] = {
        {"nothing_available", 75, 2, u"abcdefgh", u"", false, 0, 0},
        {"exact", 75, 2, u"abcdefgh", u"abcdefgh", false, 8, 0},
        {"one_deletion", 75, 2, u"abcdefgh", u"abcdfgh", false, 7, 1},
        {"one_insertion_earliest_end", 75, 2, u"abcdefgh", u"abcdXefgh", false, 9, 1},
        {"three_edits_too_many", 75, 2, u"abcdefgh", u"aXcXeXgh", false, 0, 0},
        {"word_end_inside_word_lengthened", 50, 2, u"abcd", u"abcdxy", true, 6, 1},
        {"word_extension_runs_out", 50, 2, u"abcd", u"abcdxyz", true, 0, 0},
        {"starts_with_break_needs_break", 75, 2, u"\nabcdefg", u"xabcdefg", false, 0, 0},
        {"ends_with_break_needs_break", 75, 2, u"abcdefg\n", u"abcdefgX", false, 0, 0},
    };
    for (const CAtCase& c : cases) {
        const CFuzzyCore core = Similar(c.percent, c.maxEdits);
        const CFuzzyFind find = Prepared(core, c.pattern);
        int edits = -1;
        EXPECT_EQ(FuzzyMatchAt(core, c.text.data(), int64_t(c.text.size()), find, c.word, &edits), c.length)
            << c.name;
        // The count is compared only for a match; the table makes no promise about its value after
        // a miss.
        if (c.length > 0) {
            EXPECT_EQ(edits, c.edits) << c.name;
        }
    }
}

/// A pattern rest longer than any fixed row: the row is sized to the need.
TEST(FuzzyMatchAt, LongPatternWithOneEdit)
{
    // The cap of 1 is what limits the budget here, as 75 percent of 60000 units would leave room
    // for thousands of edits. The assertion on m_nMaxEdit below makes sure that the test really
    // runs with one edit.
    const CFuzzyCore core = Similar(75, 1);
    std::u16string pattern(60000, u'a');
    // A b at each multiple of 7 gives the long run of a's a fixed alignment: once a unit is
    // inserted or dropped, the following b's stand opposite a's. Indexes 1 and 2, changed in the
    // text below, both hold an a.
    for (size_t i = 0; i < pattern.size(); i += 7)
        pattern[i] = u'b';
    const CFuzzyFind find = Prepared(core, pattern);
    ASSERT_EQ(find.m_nMaxEdit, 1);
    std::u16string text = pattern;
    text[1] = u'z';  // one substitution near the start: the pass runs over almost all of it
    int edits = -1;
    EXPECT_EQ(FuzzyMatchAt(core, text.data(), int64_t(text.size()), find, false, &edits), 60000);
    EXPECT_EQ(edits, 1);
    // A second substitution goes over the budget of one, so the same position must now give no
    // match.
    text[2] = u'z';
    EXPECT_EQ(FuzzyMatchAt(core, text.data(), int64_t(text.size()), find, false, &edits), 0);
}

// ---- the model check ----

const std::u16string kAlphabet[] = {u"a", u"b", u"c", u"A", u" ", u"\n", u"\r", u"\U0001F600"};

// maxPieces counts draws, not units. Piece 7 is appended twice, which puts two surrogate pairs
// side by side, and without breaks an emoji follows a piece about one time in nine. The result can
// be empty, so callers must handle that.
std::u16string RandomText(std::mt19937& random, int maxPieces, bool breaks)
{
    std::uniform_int_distribution<int> count(0, maxPieces);
    std::uniform_int_distribution<int> piece(0, breaks ? 7 : 4);
    std::u16string s;
    const int n = count(random);
    for (int i = 0; i < n; ++i) {
        int k = piece(random);
        // A break drawn is kept one time in four and otherwise becomes an a. Matches cannot cross
        // a break, so too many of them would leave mostly segments too short to hold a match.
        if (k == 5 || k == 6)
            k = random() % 4 == 0 ? k : 0;  // fewer breaks
        s += kAlphabet[breaks ? k : std::min(k, 4)];
        if (k == 7 || (!breaks && random() % 9 == 0))
            s += kAlphabet[7];
    }
    return s;
}

// Folding A to Z is enough because A is the only capital in kAlphabet; adding a capital outside
// ASCII there would need more here. The length stays the same, so offsets in the lowered copy hold
// for the original too.
std::u16string Lower(std::u16string s)
{
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    return s;
}

// Units outside ASCII are shown as decimal numbers one by one, so U+1F600 appears as
// <55357><56832>. That keeps the halves of a pair distinguishable in a failure message.
std::string Printable(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c == u'\n')
            out += "\\n";
        else if (c == u'\r')
            out += "\\r";
        else if (c < 0x80)
            out += char(c);
        else
            out += "<" + std::to_string(unsigned(c)) + ">";
    }
    return out;
}

// Compares four things with the model in each round: the match at each position, the slice filter,
// the forward search and the backward search.
TEST(FuzzyModel, MatchersEqualTheModel)
{
    // The seed differs from run to run and appears in the failure messages. All rounds draw from
    // the one generator, so repeating a failure means setting this seed and running the rounds
    // from 0 up to the one named.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    const int percents[] = {0, 50, 75, 100};
    for (int round = 0; round < 4000; ++round) {
        const CFuzzyCore core = Similar(percents[random() % 4], int(random() % 4));
        std::u16string pattern = RandomText(random, 7, random() % 5 == 0);
        if (pattern.empty())
            pattern = u"ab";
        const std::u16string text = RandomText(random, 24, true);
        const bool matchCase = random() % 2;
        const bool word = random() % 3 == 0;
        const uint64_t flags = (matchCase ? Case : 0) | (word ? Word : 0);
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, pattern.data(), int64_t(pattern.size()), matchCase));
        // The model and FuzzyMatchAt compare units as they are, so they get the lowered text.
        // Forward and Backward below get the original text and the flags, which also tests the
        // folding done inside the searches.
        const std::u16string seen = matchCase ? text : Lower(text);
        // The model is given the pattern and budget as SetFind prepared them, so this test checks
        // the matching and not how the budget is worked out.
        const std::u16string p = find.m_strFind;
        const int e = find.m_nMaxEdit;
        std::ostringstream log;
        log << "seed " << seed << " round " << round << " pattern '" << Printable(pattern) << "' text '"
            << Printable(text) << "' edits " << e << " case " << matchCase << " word " << word;

        bool anyModelMatch = false;
        // Every unit is tried, second halves of surrogate pairs included, since the matcher itself
        // must agree with the model there; stepping over such halves is a matter for the searches.
        for (int at = 0; at < int(seen.size()); ++at) {
            const fuzzy_model::CModelMatch m =
                fuzzy_model::MatchAt(seen.data() + at, int(seen.size()) - at, p, e, word);
            int edits = -1;
            const int got = FuzzyMatchAt(core, seen.data() + at, int64_t(seen.size()) - at, find, word, &edits);
            ASSERT_EQ(got, m.length) << log.str() << " at " << at;
            if (m.length > 0) {
                ASSERT_EQ(edits, m.edits) << log.str() << " at " << at;
                anyModelMatch = true;
            }
        }
        // The check goes one way only. HasPart may say yes where nothing matches, which just costs
        // time, but a no where the model has a match would make the searches lose it.
        if (!find.HasPart(seen.data(), seen.data() + seen.size(), false)) {
            ASSERT_FALSE(anyModelMatch) << log.str() << ": the slice filter hid a match";
        }

        // The extra 1 lets the start fall on the text's end, where a forward search has nothing
        // left and a backward one begins.
        const int from = seen.empty() ? 0 : int(random() % (seen.size() + 1));
        const fuzzy_model::CModelFound fwd = fuzzy_model::FindForward(seen, from, p, e, word);
        const CFound f = Forward(core, text, from, find, flags);
        ASSERT_EQ(f.offset, fwd.offset) << log.str() << " forward from " << from;
        if (f.offset >= 0) {
            ASSERT_EQ(f.length, fwd.length) << log.str() << " forward from " << from;
        }

        const fuzzy_model::CModelFound bwd = fuzzy_model::FindBackward(seen, from, p, e, word);
        const CFound b = Backward(core, text, from, find, flags);
        ASSERT_EQ(b.offset, bwd.offset) << log.str() << " backward from " << from;
        if (b.offset >= 0) {
            ASSERT_EQ(b.length, bwd.length) << log.str() << " backward from " << from;
        }
    }
}

// Patterns long enough for their slices to bound the starts tried (at least two units a
// slice): the forward and backward searches of patterns with edits equal the model's.
TEST(FuzzyModel, LongerPatternsWithEditsEqualTheModel)
{
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // The a is listed twice to make it more frequent, which gives more repeated slices and near
    // matches. Patterns draw from the first four units only and so hold no break.
    const char16_t units[] = u"abc a\n";
    for (int round = 0; round < 20000; ++round) {
        const CFuzzyCore core = Similar(int(random() % 40), 1 + int(random() % 3));
        std::u16string text;
        for (int k = int(random() % 48); k > 0; --k)
            text += units[random() % 6];
        std::u16string pattern;
        for (int k = 4 + int(random() % 9); k > 0; --k)
            pattern += units[random() % 4];
        // Patterns drawn independently would seldom match a short text, so about half are cut from
        // the text itself. One unit is then set to b, which may have been b already, so exact
        // copies occur as well.
        if (!text.empty() && random() % 2) {
            // Take the pattern from the text and edit it a little.
            const size_t at = random() % text.size();
            pattern = text.substr(at, 4 + random() % 9);
            if (pattern.size() > 2)
                pattern[random() % pattern.size()] = u'b';
            // A cut near the text's end can come out shorter than four units, and one may include
            // a line break. Both are replaced by a fixed pattern to keep the lengths this test is
            // about.
            if (pattern.find_first_of(u"\n") != std::u16string::npos || pattern.size() < 4)
                pattern = u"abca";
        }
        const bool word = random() % 4 == 0;
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, pattern.data(), int64_t(pattern.size()), true));
        const int from = text.empty() ? 0 : int(random() % (text.size() + 1));
        const fuzzy_model::CModelFound want = fuzzy_model::FindForward(text, from, find.m_strFind, find.m_nMaxEdit, word);
        const CFound got = Forward(core, text, from, find, Case | (word ? Word : 0));
        ASSERT_EQ(got.offset, want.offset) << "seed " << seed << " round " << round << " pattern '"
                                           << Printable(pattern) << "' text '" << Printable(text) << "' edits "
                                           << find.m_nMaxEdit << " from " << from << " word " << word;
        if (got.offset >= 0) {
            ASSERT_EQ(got.length, want.length) << "seed " << seed << " round " << round;
        }
        const fuzzy_model::CModelFound back =
            fuzzy_model::FindBackward(text, from, find.m_strFind, find.m_nMaxEdit, word);
        const CFound b = Backward(core, text, from, find, Case | (word ? Word : 0));
        ASSERT_EQ(b.offset, back.offset) << "backward, seed " << seed << " round " << round << " pattern '"
                                         << Printable(pattern) << "' text '" << Printable(text) << "' edits "
                                         << find.m_nMaxEdit << " from " << from << " word " << word;
        if (b.offset >= 0) {
            ASSERT_EQ(b.length, back.length) << "backward, seed " << seed << " round " << round;
        }
    }
}

// Texts made of edited copies of the pattern, searched from every offset in both
// directions: a start the slice windows wrongly pass over is the result from its own
// offset when it ends its run, so every such start shows.
TEST(FuzzyModel, SearchesFromEveryOffsetEqualTheModel)
{
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    const char16_t units[] = u"abcd ";
    for (int round = 0; round < 1500; ++round) {
        std::u16string pattern;
        for (int k = 4 + int(random() % 9); k > 0; --k)
            pattern += units[random() % 4];
        std::u16string text;
        // Each copy gets up to three edits while the budget's cap is one to three, so the text
        // mixes copies within the budget with copies just beyond it. Up to three loose units stand
        // before each copy.
        for (int copies = 1 + int(random() % 3); copies > 0; --copies) {
            for (int k = int(random() % 4); k > 0; --k)
                text += units[random() % 5];
            std::u16string copy = pattern;
            // Erasing can shorten the copy, and the test for empty keeps the modulo below from
            // dividing by zero.
            for (int k = int(random() % 4); k > 0 && !copy.empty(); --k) {
                const size_t at = random() % copy.size();
                switch (random() % 3) {
                case 0: copy[at] = units[random() % 5]; break;
                case 1: copy.erase(at, 1); break;
                default: copy.insert(at, 1, units[random() % 5]); break;
                }
            }
            text += copy;
        }
        const CFuzzyCore core = Similar(int(random() % 50), 1 + int(random() % 3));
        const bool word = random() % 4 == 0;
        const uint64_t flags = Case | (word ? Word : 0);
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, pattern.data(), int64_t(pattern.size()), true));
        // The end offset itself is included, so both directions are also tried with a start at
        // which no unit remains.
        for (int from = 0; from <= int(text.size()); ++from) {
            const fuzzy_model::CModelFound fwd = fuzzy_model::FindForward(text, from, find.m_strFind, find.m_nMaxEdit, word);
            const CFound f = Forward(core, text, from, find, flags);
            const fuzzy_model::CModelFound bwd =
                fuzzy_model::FindBackward(text, from, find.m_strFind, find.m_nMaxEdit, word);
            const CFound b = Backward(core, text, from, find, flags);
            const std::string what = "seed " + std::to_string(seed) + " round " + std::to_string(round) + " pattern '" +
                                     Printable(pattern) + "' text '" + Printable(text) + "' edits " +
                                     std::to_string(find.m_nMaxEdit) + " word " + std::to_string(word) + " from " +
                                     std::to_string(from);
            ASSERT_EQ(f.offset, fwd.offset) << "forward, " << what;
            ASSERT_EQ(b.offset, bwd.offset) << "backward, " << what;
            if (f.offset >= 0) {
                ASSERT_EQ(f.length, fwd.length) << "forward, " << what;
            }
            if (b.offset >= 0) {
                ASSERT_EQ(b.length, bwd.length) << "backward, " << what;
            }
        }
    }
}

// Patterns on both sides of 64 units (the bit-parallel pass takes all-ASCII patterns up
// to 64, longer ones and others the banded row): the match at every position equals the
// model's, whole words and pattern-final line breaks included.
TEST(FuzzyModel, PatternsAroundSixtyFourUnitsEqualTheModel)
{
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    const char16_t units[] = u"abc a\n\u00e9";
    // Far fewer rounds than in the tests above, because each one runs the model at every position
    // with a pattern of more than 60 units.
    for (int round = 0; round < 150; ++round) {
        std::u16string text;
        for (int k = 70 + int(random() % 40); k > 0; --k)
            text += units[random() % 6];
        const size_t size = 62 + random() % 6;  // 62 to 67 units
        // The text has at least 70 units and the pattern at most 67, so the subtraction cannot
        // wrap and the cut is never shortened. Lowering 70 or raising 62 to 67 has to keep that
        // order.
        std::u16string pattern = text.substr(random() % (text.size() - size + 1), size);
        // Here all seven units may be drawn, while the text uses the first six. An é can thus
        // enter the pattern alone, which makes it non-ASCII and sends it to the banded row even at
        // 64 units or fewer.
        for (int k = int(random() % 4); k > 0; --k)
            pattern[random() % pattern.size()] = units[random() % 7];
        // A final break is rare after a random cut, so it is forced in a quarter of the rounds to
        // cover the rule that it must meet a break in the text.
        if (random() % 4 == 0)
            pattern.back() = u'\n';
        const CFuzzyCore core = Similar(90 + int(random() % 10), 1 + int(random() % 4));
        const bool word = random() % 3 == 0;
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, pattern.data(), int64_t(pattern.size()), true));
        for (int at = 0; at < int(text.size()); ++at) {
            const fuzzy_model::CModelMatch m =
                fuzzy_model::MatchAt(text.data() + at, int(text.size()) - at, find.m_strFind, find.m_nMaxEdit, word);
            int edits = -1;
            const int got = FuzzyMatchAt(core, text.data() + at, int64_t(text.size()) - at, find, word, &edits);
            ASSERT_EQ(got, m.length) << "seed " << seed << " round " << round << " at " << at << " pattern '"
                                     << Printable(pattern) << "' text '" << Printable(text) << "' edits "
                                     << find.m_nMaxEdit << " word " << word;
            if (got > 0) {
                ASSERT_EQ(edits, m.edits) << "seed " << seed << " round " << round << " at " << at;
            }
        }
    }
}

// A slice occurring near the text's start gives a window before it: nothing before the
// given text is read. The units before it hold an exact match as bait.
TEST(FuzzyFindInLine, NeverLooksBeforeTheText)
{
    // One edit is the whole budget. The visible text begins with "bcd", so "xxabcd" would need its
    // first three units dropped, and no start inside the text can match.
    const CFuzzyCore core = Similar(0, 1);
    CFuzzyFind find;
    ASSERT_TRUE(core.SetFind(&find, u"xxabcd", 6, true));
    // The text is "bcdzzzzzz"; its slice "bcd" puts a window 2 to 4 units before it.
    const std::u16string buffer = u"xxabcdzzzzzz";
    // The text begins three units into the buffer, so the units before it are readable memory. A
    // search that strays there finds the exact "xxabcd" at the buffer's beginning and fails the
    // check, instead of depending on a crash to show it.
    const char16_t* text = buffer.data() + 3;
    const char16_t* end = buffer.data() + buffer.size();
    int len = 0;
    // The backward search starts from the very end, so it walks over all nine units down to the
    // text's beginning, where the window of the slice "bcd" has to be cut off.
    EXPECT_EQ(FuzzyFindInLine(core, end, text, end, find, &len, Case), nullptr);
    EXPECT_EQ(FuzzyFindInString(core, text, text, end, find, &len, Case), nullptr);
}

}  // namespace
