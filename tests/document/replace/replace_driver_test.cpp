// The replace driver over documents in memory: replace all, count and select all on seeded
// documents against a simple reference (whole document, stream ranges, one-phase and
// two-phase), one Undo restoring the text and Redo reapplying it; the range rules and the
// refusals as tables; the case test of the raw-byte search; the faults: a collect that
// fails applies nothing, a pass that gives undo up leaves no older step, told once.

#include "core/document/replace/replace_driver.h"

#include "core/document/find/thread_unique_data.h"
#include "core/document/replace/st_mem/driver.h"
#include "core/runtime/lines/sel.h"
#include "core/search/find_flags.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/psort/team.h"
#include "tests/document/find/find_model.h"
#include "tests/document/join/alloc_countdown.h"
#include "tests/support/document/comma_mode.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/replay_threads.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using find_model::CLine;
using CTexts = std::vector<std::u16string>;

using find_model::Texts;

// Gives the lines line feed ends, then takes the end off the last one, since the last line of a
// document has none. The list must not be empty: back() needs an element.
std::vector<CLine> Lines(std::initializer_list<const char16_t*> texts)
{
    std::vector<CLine> out;
    for (const char16_t* t : texts)
        out.push_back({t, LineEndLf, false});
    out.back().kind = LineEndNone;
    return out;
}

/// A prompt that counts what it was asked.
class CCountingPrompt : public IDocPrompt {
public:
    // Answers yes so that the pass carries on without undo; the count lets a test check that the
    // user was asked exactly once, or not at all.
    bool ConfirmNoUndo(bool) override
    {
        ++m_nNoUndo;
        return true;
    }
    int m_nNoUndo = 0;
};

// Hands the driver a prompt the test can read afterwards, which makes the question about giving
// undo up observable without a window.
class CDriverDoc : public find_model::CFindDoc {
public:
    IDocPrompt* GetPrompt() override { return &m_prompt; }
    CCountingPrompt m_prompt;
};

// What a pass gave back. In these tests status 0 means something was found, 1 means nothing was,
// and a failure code has its high bit set.
struct COutcome {
    ov::HRESULT status = 0;
    int64_t count = 0;
    long lines = 0;
    // Doubles as the argument for the range's end: the driver is given this member, so a test must
    // not take it for the end it asked for.
    CPointU end;
};

/// A pass through the driver's front end, as the document's commands call it.
COutcome Pass(CDocCore& doc, const std::u16string& find, const std::u16string& replace, uint64_t flags, uint8_t op,
              CPointU start = {}, CPointU end = {}, std::vector<CSel*>* selOut = nullptr)
{
    COutcome out;
    out.end = end;
    // Asks for an undo group of the pass's own. The tests count groups afterwards, and a pass that
    // joined an earlier group could not be undone alone.
    doc.GetEditState().m_bNewUndoGroup = true;
    out.status = doc.InitRegexReplaceString(nullptr, find, replace, start, out.end, flags, false, nullptr, op, false,
                                            nullptr, &out.count, &out.lines, selOut, -1);
    return out;
}

/// The reference: every non-overlapping occurrence in the range, left to right (ASCII
/// letters folded when ignoring case); hits as (line, start).
CTexts Reference(const CTexts& texts, const std::u16string& find, const std::u16string& replace, bool ignoreCase,
                 CPointU start, CPointU end, bool ranged, std::vector<std::pair<int64_t, int32_t>>& hits)
{
    // Only A to Z are folded, by adding 32: 'A' (65) compares as 'a' (97). That is enough because
    // the find texts used here hold ASCII letters and one character without case.
    auto fold = [&](char16_t c) { return ignoreCase && c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    // Starts as a copy, so the lines a range leaves out keep their text when the loop skips them.
    CTexts out = texts;
    for (size_t y = 0; y < texts.size(); ++y) {
        const std::u16string& t = texts[y];
        size_t from = 0, to = t.size();
        if (ranged) {
            // Both line bounds are inclusive; an end at column 0 still visits its line, but then
            // to is 0 and nothing can match there.
            if (int64_t(y) < start.y || int64_t(y) > end.y)
                continue;
            // The range is a stream, not a box: the start column limits the first line alone and
            // the end column the last line alone, while lines between count from end to end.
            if (int64_t(y) == start.y)
                from = size_t(start.x);
            if (int64_t(y) == end.y)
                to = std::min(to, size_t(end.x));
        }
        std::u16string line = t.substr(0, from);
        size_t at = from;
        // Runs to the end of the line and not to the end of the range, so that the text behind the
        // range is copied too. With "abab", find "ab", replacement "X" and to = 3, the first pair
        // matches, the second would end at 4, and the result is "Xab".
        while (at < t.size()) {
            // A match must fit entirely before the range's end. The find text must not be empty:
            // it would match without moving at, and the loop would not end.
            bool match = at + find.size() <= to;
            for (size_t i = 0; i < find.size() && match; ++i)
                match = fold(t[at + i]) == fold(find[i]);
            if (match) {
                // Recorded by line and then by column, ascending, in positions of the original
                // text; the select all check relies on this order.
                hits.emplace_back(int64_t(y), int32_t(at));
                line += replace;
                // Steps over the matched text, so matches do not overlap and the replacement is
                // not searched again.
                at += find.size();
            } else {
                line += t[at++];
            }
        }
        out[y] = line;
    }
    return out;
}

/// Whether no line record holds a line break (a break is only ever a line end).
bool NoBreakInsideALine(CDocCore& doc)
{
    // Looks for a carriage return as well as a line feed, since either one left inside a line's
    // text would be a break that the line structure does not know about.
    for (const std::u16string& t : Texts(doc))
        if (t.find_first_of(u"\r\n") != std::u16string::npos)
            return false;
    return true;
}

/// The reference over line breaks: the lines joined by their ends, every non-overlapping
/// occurrence replaced, split again at every line break (CR LF one); hits counted.
CTexts ReferenceOverBreaks(const CTexts& texts, const std::u16string& find, const std::u16string& replace,
                           bool ignoreCase, int64_t& hits)
{
    auto fold = [&](char16_t c) { return ignoreCase && c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    std::u16string joined;
    // Puts one line feed between lines whatever kind of end the document holds, so a find text
    // with a line feed is expected to match across any of them. {"xa", "by"} becomes "xa\nby", in
    // which "a\nb" replaced by "+" gives "x+y".
    for (size_t y = 0; y < texts.size(); ++y)
        joined += (y ? u"\n" : u"") + texts[y];
    std::u16string done;
    for (size_t at = 0; at < joined.size();) {
        bool match = at + find.size() <= joined.size();
        for (size_t i = 0; i < find.size() && match; ++i)
            match = fold(joined[at + i]) == fold(find[i]);
        if (match) {
            // Adds to the caller's counter without clearing it first, so the caller has to start
            // it at zero.
            ++hits;
            done += replace;
            at += find.size();
        } else {
            done += joined[at++];
        }
    }
    // Starts with one empty line: a text without breaks comes back as one line, and a break at the
    // very end leaves an empty last line.
    CTexts out(1);
    for (size_t i = 0; i < done.size(); ++i) {
        // Drops the carriage return of a pair and lets the line feed open the new line. "x\r\ny"
        // so gives two lines and not three with an empty one between.
        if (done[i] == u'\r' && i + 1 < done.size() && done[i + 1] == u'\n')
            continue;
        if (done[i] == u'\n' || done[i] == u'\r')
            out.emplace_back();
        else
            out.back() += done[i];
    }
    return out;
}

// Each seed builds a small document, a find and replacement text and a set of options, then runs
// count, select all and replace all and compares them with the reference. Pairs that involve line
// breaks take a shorter path without select all, ranges or the two-phase flag.
TEST(ReplaceDriverTest, ReplaceAllCountAndSelectAllEqualTheReferenceAndUndoRedoRoundTrip)
{
    // A small alphabet makes matches frequent. The capital A separates the two case modes, and the
    // last unit brings a character outside ASCII.
    static const char16_t* const Units[] = {u"a", u"b", u"ab", u" ", u"A", u"\u4e2d"};
    static const char16_t* const Finds[] = {u"a", u"ab", u"b a", u"\u4e2d", u"a\nb"};
    // The empty text deletes, "ab" can equal the find text and so change nothing, and the last two
    // bring line breaks and need the other reference.
    static const char16_t* const Replaces[] = {u"", u"X", u"xyz", u"ab", u"-\n-", u"\r\n"};
    int changedRuns = 0;
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // The generator's sequence is fixed by the standard, and below() uses a plain remainder
        // instead of a library distribution, so a seed gives the same case on every platform.
        // Adding or moving a call to below() changes the cases of all seeds.
        std::mt19937 rng(seed);
        auto below = [&](int n) { return int(rng() % uint32_t(n)); };
        // The last line is made apart and pushed (g++ with ThreadSanitizer reports a write
        // through back() of a vector it cannot prove is not empty).
        std::vector<CLine> lines(size_t(below(9)));
        // Fills in up to seven units, possibly none, so empty lines occur in the middle of a
        // document, and picks one of three kinds of line end.
        const auto randomLine = [&](CLine& line) {
            for (int i = below(8); i > 0; --i)
                line.text += Units[below(6)];
            line.kind = uint8_t(below(3));
        };
        for (CLine& line : lines)
            randomLine(line);
        CLine last;
        randomLine(last);
        last.kind = LineEndNone;
        last.text.push_back(u'z');  // a last line that is not empty stays in the pass
        lines.push_back(std::move(last));
        CDriverDoc doc;
        find_model::Fill(doc, lines, false);
        const CTexts original = Texts(doc);
        const std::u16string find = Finds[below(5)];
        const std::u16string replace = Replaces[below(6)];
        // A break in either text is enough: one in the find text joins lines, one in the
        // replacement splits them, and both invalidate the line-by-line reference.
        const bool breaks = (find + replace).find_first_of(u"\r\n") != std::u16string::npos;
        const bool ignoreCase = below(2) == 1;
        // The reference over breaks knows no range. The random draw stands first in the condition
        // so that it is taken in either case and the later draws stay in step.
        const bool ranged = below(2) == 1 && !breaks;
        const bool twoPhase = below(2) == 1;
        // The second line is drawn from the first one downwards, so the range's lines are in order
        // by construction.
        const int64_t y0 = below(int(lines.size()));
        const int64_t y1 = y0 + below(int(lines.size() - size_t(y0)));
        // A column may equal the line's length, hence the + 1: the position behind the last unit
        // is a valid bound.
        CPointU start{below(int(original[size_t(y0)].size()) + 1), y0};
        CPointU end{below(int(original[size_t(y1)].size()) + 1), y1};
        // Within one line the two columns are drawn independently and may come out reversed; over
        // several lines any pair of columns is in order.
        if (y0 == y1 && end.x < start.x)
            std::swap(start.x, end.x);
        if (!ranged) {
            // Start and end both at zero, without the selection flag, is the form that stands for
            // the whole document.
            start = {};
            end = {};
        }
        std::vector<std::pair<int64_t, int32_t>> hits;
        int64_t breakHits = 0;
        const CTexts want = breaks ? ReferenceOverBreaks(original, find, replace, ignoreCase, breakHits)
                                   : Reference(original, find, replace, ignoreCase, start, end, ranged, hits);
        // Only the number of hits is known over breaks; placeholder entries let the checks below
        // use hits.size() on both paths.
        if (breaks)
            hits.assign(size_t(breakHits), {0, 0});
        // The flag asks for a case-sensitive search, so ignoring case is expressed by leaving it
        // out.
        const uint64_t base = (ignoreCase ? 0 : ovFindReplaceCase) | (ranged ? ovFindReplaceSelOnly : 0);

        // Count and select all change nothing and find the reference's hits.
        const COutcome counted = Pass(doc, find, u"", base | ovFindCount, ReplaceKindFind, start, end);
        EXPECT_EQ(counted.status, hits.empty() ? 1 : 0);
        EXPECT_EQ(counted.count, int64_t(hits.size()));
        if (breaks) {
            // A find or replacement over line breaks: replace all, one step, Undo and Redo.
            const COutcome run = Pass(doc, find, replace, base, ReplaceKindReplace, start, end);
            // Fatal on a wrong status, because the Undo and Redo checks below have no meaning
            // after a pass that went another way.
            ASSERT_EQ(run.status, hits.empty() ? 1 : 0);
            EXPECT_EQ(Texts(doc), want);
            EXPECT_TRUE(NoBreakInsideALine(doc));
            EXPECT_EQ(run.count, int64_t(hits.size()));
            if (hits.empty()) {
                EXPECT_TRUE(doc.IsUndoEmpty());
                EXPECT_FALSE(doc.m_bModified);
                continue;
            }
            // No comparison with the original is needed on this path: every pair of texts that
            // involves a break changes the document wherever it matches.
            ++changedRuns;
            EXPECT_TRUE(doc.m_bModified);
            EXPECT_EQ(doc.GetUndoGroupCount(false, 10), 1);
            EXPECT_TRUE(doc.IsRedoEmpty());
            ASSERT_TRUE(UndoOnce(doc, false));
            EXPECT_EQ(Texts(doc), original);
            EXPECT_TRUE(doc.IsUndoEmpty());
            EXPECT_FALSE(doc.IsRedoEmpty());
            // The modified flag has to follow the text: back at the opened state after Undo, and
            // set again after Redo.
            EXPECT_FALSE(doc.m_bModified);
            ASSERT_TRUE(UndoOnce(doc, true));
            EXPECT_EQ(Texts(doc), want);
            EXPECT_TRUE(doc.IsRedoEmpty());
            EXPECT_EQ(doc.GetUndoGroupCount(false, 10), 1);
            EXPECT_TRUE(doc.m_bModified);
            continue;
        }
        std::vector<CSel*> sels;
        const COutcome selected = Pass(doc, find, u"", base | ovFindSelectAll, ReplaceKindFind, start, end, &sels);
        EXPECT_EQ(selected.status, hits.empty() ? 1 : 0);
        ASSERT_EQ(sels.size(), hits.size());
        for (size_t i = 0; i < hits.size(); ++i) {
            // The selections come bottom-most first while hits run top-down, so index i is
            // mirrored: of three, hit 0 belongs to selection 2.
            const CSel& sel = *sels[sels.size() - 1 - i];
            EXPECT_EQ(sel.m_nStartLine, hits[i].first) << "the selections come from the last match to the first";
            EXPECT_EQ(sel.m_nStartPos, hits[i].second);
            // The find text holds no break here, so a selection ends on its own line, as many
            // units on as the find text has.
            EXPECT_EQ(sel.m_nEndPos, hits[i].second + int32_t(find.size()));
        }
        // The selections belong to the caller after a select all.
        for (CSel* sel : sels)
            delete sel;
        EXPECT_EQ(Texts(doc), original);
        EXPECT_TRUE(doc.IsUndoEmpty());

        // The flag makes the pass collect its replacements first and apply them afterwards; left
        // out, the driver chooses. The result has to be the same, so the checks below do not ask
        // which way was taken.
        const COutcome run = Pass(doc, find, replace, base | (twoPhase ? FindCollectRecords : 0),
                                  ReplaceKindReplace, start, end);
        ASSERT_EQ(run.status, hits.empty() ? 1 : 0);
        EXPECT_EQ(Texts(doc), want);
        EXPECT_EQ(run.count, int64_t(hits.size()));
        // Find "ab" with replacement "ab", case-sensitive, reports its matches with status 0 and
        // yet leaves no undo step. Ignoring case, the same pair turns "Ab" into "ab" and is a real
        // change.
        if (hits.empty() || want == original) {
            // Matches that all read as their replacement change nothing either.
            EXPECT_TRUE(doc.IsUndoEmpty()) << "nothing replaced, no step";
            EXPECT_FALSE(doc.m_bModified);
            continue;
        }
        ++changedRuns;
        // Each unit is cut to one byte for the message, so the character outside ASCII shows as
        // '-' (0x4E2D keeps 0x2D). This affects the trace alone, not the test.
        SCOPED_TRACE(testing::Message() << "find '" << std::string(find.begin(), find.end()) << "' replace '"
                                        << std::string(replace.begin(), replace.end()) << "' ignore case "
                                        << ignoreCase << " ranged " << ranged << " two-phase " << twoPhase);
        EXPECT_TRUE(doc.m_bModified);
        EXPECT_EQ(doc.GetUndoGroupCount(false, 10), 1) << "a replace all is one undo step";
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(Texts(doc), original) << "one Undo restores the text";
        EXPECT_TRUE(doc.IsUndoEmpty());
        EXPECT_FALSE(doc.m_bModified) << "the opened text is not modified";
        ASSERT_TRUE(UndoOnce(doc, true));
        EXPECT_EQ(Texts(doc), want) << "Redo reapplies";
        EXPECT_TRUE(doc.m_bModified);
    }
    // Guards against a test that passes because nothing matched: more than 40 of the 120 seeds
    // must have changed their text.
    EXPECT_GT(changedRuns, 40);
}

TEST(ReplaceDriverTest, RangeRulesAndRefusals)
{
    struct CCase {
        const char* name;
        std::vector<const char16_t*> lines;
        std::u16string find, replace;
        uint64_t flags;
        CPointU start, end;
        ov::HRESULT status;
        int64_t count;
        CTexts want;
    };
    const uint64_t c = ovFindReplaceCase;
    const uint64_t sel = ovFindReplaceSelOnly;
    // The rows that differ by one position mark the borders. In a document of two lines {0, 2} is
    // the start of the line behind the last and is accepted as the end, while {1, 2} is refused
    // with 0x80070057 (invalid argument). A refused row expects count 0 and its text unchanged.
    const CCase cases[] = {
        {"end_of_last_line_is_whole_document", {u"a", u"a"}, u"a", u"b", c, {0, 0}, {1, 1}, 0, 2, {u"b", u"b"}},
        {"range_ending_at_column_0_excludes_the_line", {u"a", u"a", u"a"}, u"a", u"b", c | sel, {0, 0}, {0, 1}, 0, 1,
         {u"b", u"a", u"a"}},
        {"range_ending_at_column_1_includes_it", {u"a", u"a", u"a"}, u"a", u"b", c | sel, {0, 0}, {1, 1}, 0, 2,
         {u"b", u"b", u"a"}},
        {"line_feeds_joined_by_a_comma", {u"x", u"y", u"z"}, u"\n", u",", c, {0, 0}, {1, 2}, 0, 2, {u"x,y,z"}},
        {"line_feeds_joined_over_the_whole_document_form", {u"x", u"y", u"z"}, u"\n", u",", c, {0, 0}, {0, 0}, 0, 2,
         {u"x,y,z"}},
        {"line_feeds_joined_in_a_range", {u"x", u"y", u"z", u"w"}, u"\n", u",", c | sel, {0, 1}, {1, 2}, 0, 1,
         {u"x", u"y,z", u"w"}},
        {"start_line_before_the_document", {u"a"}, u"a", u"b", c | sel, {0, -1}, {1, 0}, ov::HRESULT(0x80070057u), 0,
         {u"a"}},
        {"start_column_negative", {u"a"}, u"a", u"b", c | sel, {-1, 0}, {1, 0}, ov::HRESULT(0x80070057u), 0, {u"a"}},
        {"end_line_past_the_document", {u"a", u"a"}, u"a", u"b", c | sel, {0, 0}, {1, 2}, ov::HRESULT(0x80070057u), 0,
         {u"a", u"a"}},
        {"end_at_the_start_of_the_line_after_the_last", {u"a", u"a"}, u"a", u"b", c | sel, {0, 0}, {0, 2}, 0, 2,
         {u"b", u"b"}},
        {"end_column_negative", {u"a", u"a"}, u"a", u"b", c | sel, {0, 0}, {-5, 1}, ov::HRESULT(0x80070057u), 0,
         {u"a", u"a"}},
        {"line_feed_join_ending_past_the_document", {u"x", u"y"}, u"\n", u",", c | sel, {0, 0}, {1, 7},
         ov::HRESULT(0x80070057u), 0, {u"x", u"y"}},
        {"nothing_found", {u"a"}, u"q", u"b", c, {0, 0}, {0, 0}, 1, 0, {u"a"}},
        {"empty_find_text", {u"a"}, u"", u"b", c, {0, 0}, {0, 0}, ov::HRESULT(0x80070057u), 0, {u"a"}},
        {"expression_that_does_not_compile", {u"a"}, u"a(", u"b", c | ovFindReplaceRegExp, {0, 0}, {0, 0},
         ov::HRESULT(0xA0000040u), 0, {u"a"}},
        {"number_range_that_does_not_parse", {u"1"}, u"[x,", u"b", ovExFindNumberRange, {0, 0}, {0, 0},
         ov::HRESULT(0xA0000039u), 0, {u"1"}},
        {"regular_expression_with_groups", {u"id=12;", u"id=3;"}, u"id=([0-9]+);", u"\\1=di;",
         c | ovFindReplaceRegExp, {0, 0}, {0, 0}, 0, 2, {u"12=di;", u"3=di;"}},
        {"number_range", {u"5 50 15"}, u"[10,20]", u"N", ovExFindNumberRange, {0, 0}, {0, 0}, 0, 1, {u"5 50 N"}},
        {"line_break_in_the_replacement_splits_the_line", {u"xay", u"a"}, u"a", u"-\n-", c, {0, 0}, {0, 0}, 0, 2,
         {u"x-", u"-y", u"-", u"-"}},
        {"expression_template_building_a_line_break", {u"xay"}, u"(a)", u"[\\1]\\n", c | ovFindReplaceRegExp,
         {0, 0}, {0, 0}, 0, 1, {u"x[a]", u"y"}},
        {"find_text_over_a_line_break", {u"xa", u"by"}, u"a\nb", u"+", c, {0, 0}, {0, 0}, 0, 1, {u"x+y"}},
    };
    for (const CCase& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<CLine> lines;
        for (const char16_t* t : k.lines)
            lines.push_back({t, LineEndLf, false});
        lines.back().kind = LineEndNone;
        CDriverDoc doc;
        find_model::Fill(doc, lines, false);
        const COutcome out = Pass(doc, k.find, k.replace, k.flags, ReplaceKindReplace, k.start, k.end);
        // Compared as unsigned numbers, so that a failure code reads in its usual form and not as
        // a negative value.
        EXPECT_EQ(uint32_t(out.status), uint32_t(k.status));
        EXPECT_EQ(out.count, k.count);
        EXPECT_EQ(Texts(doc), k.want);
    }
    // An empty last line is left out of the pass unless it is bookmarked.
    for (const bool bookmarked : {false, true}) {
        CDriverDoc doc;
        find_model::Fill(doc, {{u"x", LineEndLf}, {u"", LineEndNone}}, false);
        if (bookmarked)
            doc.BookmarkToggle(1, 1);
        const COutcome out = Pass(doc, u"x", u"", ovFindReplaceCase | ovFindBookmark, ReplaceKindFind);
        EXPECT_EQ(out.count, 1);
        EXPECT_TRUE(doc.IsBookmarkLine(0));
        // The pass must neither set the mark of the empty last line nor clear one that was there.
        EXPECT_EQ(doc.IsBookmarkLine(1), bookmarked);
        EXPECT_FALSE(doc.IsBookmarkLine(2)) << "a line that does not exist";
        EXPECT_FALSE(doc.IsBookmarkLine(-1));
    }
    // A document still being read refuses every pass.
    {
        CDriverDoc doc;
        find_model::Fill(doc, Lines({u"a"}), false);
        // Set by hand instead of through a real load, and cleared again before the text is read
        // and the document is destroyed.
        doc.m_bReading = 1;
        const COutcome out = Pass(doc, u"a", u"b", ovFindReplaceCase, ReplaceKindReplace);
        doc.m_bReading = 0;
        EXPECT_EQ(out.status, ov::E_FAIL);
        EXPECT_EQ(Texts(doc), CTexts{u"a"});
    }
}

// The test compares how many bytes a character and its other case take in UTF-8. A search over raw
// bytes cannot treat two forms of different length as the same span, so such characters have to be
// told apart.
TEST(ReplaceDriverTest, TheCaseTestOfTheRawByteSearch)
{
    struct CCase {
        std::u16string text;
        // The number of UTF-16 units to look at, not of characters: a surrogate pair needs 2, and
        // with 1 its first half alone is not a character.
        int n;
        bool special;
    };
    const CCase cases[] = {
        {u"a", 1, false},            // a -> A, one byte each
        {u"\u00e9", 1, false},       // two bytes each
        {u"\u0250", 1, true},        // two bytes, its upper case three
        {u"\u2c65", 1, true},        // three bytes, its upper case two
        {u"\U00010428", 2, false},   // four bytes each
        {u"\U00010428", 1, false},   // half a pair is no character of the table
        {u"a", 3, false},            // a count other than 1 or 2
        {u"ab", 2, false},           // two units that are no pair
    };
    for (const CCase& k : cases) {
        // Shows the first unit as a number, which stays readable for characters a console may not
        // print.
        SCOPED_TRACE(int(k.text[0]));
        EXPECT_EQ(IsCaseFoldSpecial(k.text.data(), k.n), k.special);
    }
    struct CWalk {
        std::u16string text;
        bool change;
    };
    // The third text comes out true only if the pair is stepped over as one character and the walk
    // reaches the unit behind it. The lone surrogates are appended as numbers because an escape
    // for a character cannot name one.
    const CWalk walks[] = {
        {u"abc", false},
        {u"a\u0250", true},
        {u"\U00010428\u2c65", true},
        {std::u16string(u"a") + char16_t(0xD800) + u"\u0250", false},  // a lone high surrogate ends the walk
        {std::u16string(1, char16_t(0xDC00)) + u"\u0250", false},      // so does a lone low one
    };
    for (const CWalk& w : walks)
        EXPECT_EQ(HasCaseLengthChange(w.text.data(), int64_t(w.text.size())), w.change);
    // A null text answers false even with a length of 3, so the pointer has to be tested before
    // the length is used.
    EXPECT_FALSE(HasCaseLengthChange(nullptr, 3));
}

TEST(ReplaceDriverTest, DroppedRecordsGoAndTheOthersKeepTheirOrder)
{
    std::vector<CReplaceInfo> infos(5);
    // The column carries the original index, and a line of -1 marks a record as dropped. Records 1
    // and 3 are marked, so 0, 2 and 4 must remain, in that order.
    for (int i = 0; i < 5; ++i)
        infos[size_t(i)].m_ptStart = CPointU{i, i % 2 ? -1 : i};
    RemoveDroppedReplaceInfo(infos);
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos[0].m_ptStart.x, 0);
    EXPECT_EQ(infos[1].m_ptStart.x, 2);
    EXPECT_EQ(infos[2].m_ptStart.x, 4);
}

// The return value means "go on": true while nobody cancelled, false once the flag is set, and
// true when there is no display to ask.
TEST(ReplaceDriverTest, TheCallersProgressHearsTheCountAndTellsACancel)
{
    CDocProgress progress;
    EXPECT_TRUE(UpdateDocProgress(&progress, 42, 0x8000));
    EXPECT_EQ(progress.m_nLastPos, 42);
    progress.m_bCancel = true;
    EXPECT_FALSE(UpdateDocProgress(&progress, 43, 0x9000));
    EXPECT_TRUE(UpdateDocProgress(nullptr, 1, 0)) << "no display goes on";
}

/// A collect worker that records one replacement and then fails.
ov::HRESULT CollectThenFail(CDocCore*, CThreadReplaceData*, CThreadUniqueData* thread, uint64_t)
{
    CReplaceInfo info;
    info.m_ptStart = CPointU{0, 0};
    info.m_ptEnd = CPointU{1, 0};
    thread->m_pReplaceInfos->push_back(info);
    ++thread->nCount;
    return ov::E_FAIL;
}

TEST(ReplaceDriverFaultTest, ATwoPhaseReplaceWhoseCollectFailedChangesNothing)
{
    CStMemWorkerTable table = StMemWorkers();
    // Replaces every entry, so the test does not depend on which worker the driver selects for
    // these flags.
    for (auto& row : table.m_apfn)
        for (auto& worker : row)
            worker = CollectThenFail;
    CDriverDoc doc;
    find_model::Fill(doc, Lines({u"a", u"a"}), false);
    // The table in force is swapped for the whole process and the former one is returned. It is
    // put back right after the pass and before any check, since the replacement is a local object
    // that later tests must not reach.
    const CStMemWorkerTable* before = SetStMemWorkersForTest(&table);
    const COutcome out = Pass(doc, u"a", u"b", ovFindReplaceCase | FindCollectRecords, ReplaceKindReplace);
    SetStMemWorkersForTest(before);
    EXPECT_EQ(out.status, ov::E_FAIL);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.lines, 0);
    EXPECT_EQ(Texts(doc), (CTexts{u"a", u"a"}));
    EXPECT_TRUE(doc.IsUndoEmpty());
    EXPECT_FALSE(doc.m_bModified);
}

// Reports a load of 100, so a pass that looks at the memory at a progress point finds it short
// whatever the machine's real state is.
uint32_t FullMemory()
{
    return 100;
}

// Once undo is given up, the steps recorded before the pass must go as well: their positions
// describe a text that no longer exists.
TEST(ReplaceDriverFaultTest, APassThatGivesUndoUpLeavesNoOlderStepAndTellsTheUserOnce)
{
    CDriverDoc doc;
    find_model::Fill(doc, Lines({u"a", u"a", u"a", u"a", u"a"}), false);
    // An older step: typing at the start.
    CPointU caret{0, 0};
    // Turns the first line into "qa" and leaves a step behind. The check after the insert is
    // finished makes sure there is an older step to lose, otherwise the test would prove nothing.
    TypeText(doc, caret, u"q");
    doc.GetMacroRecorder()->FinishInsert(true);
    ASSERT_FALSE(doc.IsUndoEmpty());
    CReplaceTuning tuning;
    // A progress point every two lines brings the memory check well inside a document of five
    // lines.
    tuning.m_nScanProgressLines = 2;
    tuning.m_pfnMemoryLoad = FullMemory;
    doc.m_pReplaceTuning = &tuning;
    const COutcome out = Pass(doc, u"a", u"bb", ovFindReplaceCase, ReplaceKindReplace);
    // The document holds a plain pointer to a local that is destroyed before it, so the pointer is
    // taken back as soon as the pass is over.
    doc.m_pReplaceTuning = nullptr;
    EXPECT_EQ(out.status, 0);
    // The pass itself completes: giving undo up costs the steps, not the replacements. "qa"
    // becomes "qbb" because only the "a" matches.
    EXPECT_EQ(Texts(doc), (CTexts{u"qbb", u"bb", u"bb", u"bb", u"bb"}));
    EXPECT_TRUE(doc.IsUndoEmpty()) << "no older step replays onto the new text";
    EXPECT_TRUE(doc.IsRedoEmpty());
    EXPECT_EQ(doc.m_prompt.m_nNoUndo, 1);
    EXPECT_EQ(doc.m_bDiscardUndo.load(), 0) << "the pass's mark ends with it";
    // Undo has nothing to do and must say so, and the text must stay as the pass left it.
    EXPECT_FALSE(UndoOnce(doc, false));
    EXPECT_EQ(Texts(doc), (CTexts{u"qbb", u"bb", u"bb", u"bb", u"bb"}));
}

// A clock that stands still. Together with a progress interval of 0 milliseconds, a report is due
// at every progress point, and the tests do not depend on how fast they run.
int64_t ClockAtZero()
{
    return 0;
}

TEST(ReplaceDriverFaultTest, ACancelPartWayKeepsTheLinesReplacedWithTheirUndoStep)
{
    CDriverDoc doc;
    find_model::Fill(doc, Lines({u"a", u"a", u"a", u"a", u"a", u"a"}), false);
    const CTexts original = Texts(doc);
    CReplaceTuning tuning;
    tuning.m_nScanProgressLines = 2;
    tuning.m_nProgressMs = 0;
    tuning.m_pfnClockMs = ClockAtZero;
    doc.m_pReplaceTuning = &tuning;
    // Set before the pass starts, but noticed at a report, not at the start: with a report after
    // two lines, two of the six lines are already replaced when the pass stops.
    doc.m_progress.m_bCancel = true;
    const COutcome out = Pass(doc, u"a", u"b", ovFindReplaceCase, ReplaceKindReplace);
    doc.m_progress.m_bCancel = false;
    doc.m_pReplaceTuning = nullptr;
    // 0x80004004 is the standard code for an aborted operation. It does not mean that nothing
    // changed, so the text and the undo step are checked separately.
    EXPECT_EQ(uint32_t(out.status), 0x80004004u);
    EXPECT_EQ(Texts(doc), (CTexts{u"b", u"b", u"a", u"a", u"a", u"a"})) << "stopped at the first report";
    EXPECT_TRUE(doc.m_bModified);
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(Texts(doc), original) << "what was replaced is one step";
}

TEST(ReplaceDriverTest, TheLineFeedJoinCountsTheBreaksItRemoved)
{
    // A range whose end at column 0 is lowered to the line before joins one break.
    {
        const bool saved = g_HostSettings.m_bIgnoreLastCharSJ;
        g_HostSettings.m_bIgnoreLastCharSJ = true;
        CDriverDoc doc;
        find_model::Fill(doc, Lines({u"x", u"y", u"z"}), false);
        const COutcome out = Pass(doc, u"\n", u",", ovFindReplaceCase | ovFindReplaceSelOnly, ReplaceKindReplace,
                                  {0, 0}, {0, 2});
        // The setting is global, so the former value goes back before the checks and the other
        // tests do not inherit it.
        g_HostSettings.m_bIgnoreLastCharSJ = saved;
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(Texts(doc), (CTexts{u"x,y", u"z"}));
        EXPECT_EQ(out.count, 1);
        EXPECT_EQ(out.lines, 1);
    }
    // A narrowed document: the whole-document form joins the lines shown only.
    {
        CDriverDoc doc;
        find_model::Fill(doc, Lines({u"a", u"b", u"c", u"d"}), false);
        doc.m_nRestrictTop = 1;
        doc.m_nRestrictBottom = 3;
        const COutcome out = Pass(doc, u"\n", u"+", ovFindReplaceCase, ReplaceKindReplace);
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(Texts(doc), (CTexts{u"a", u"b+c", u"d"}));
        EXPECT_EQ(out.count, 1);
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(Texts(doc), (CTexts{u"a", u"b", u"c", u"d"}));
    }
}

TEST(ReplaceDriverTest, AReplaceOverOrBringingLineBreaksNeverStoresOneInsideALine)
{
    struct CCase {
        const char* name;
        // The state a row runs in: as comma-separated values, with a filter in force, or through
        // the inner method and not the front end. Each could lead to a route that works line by
        // line, where a break would end up inside a line's text.
        bool csv, filter, direct;
        std::vector<const char16_t*> lines;
        std::u16string find, replace;
        int64_t count;
        CTexts want;
    };
    const CCase cases[] = {
        {"line_feeds_in_a_csv_document", true, false, false, {u"a,b", u"c", u"d"}, u"\n", u",", 2, {u"a,b,c,d"}},
        {"line_feeds_in_a_filtered_document", false, true, false, {u"x", u"y", u"z"}, u"\n", u",", 2, {u"x,y,z"}},
        {"replacement_with_a_break_in_a_csv_document", true, false, false, {u"a,b"}, u",", u"\n", 1, {u"a", u"b"}},
        {"replacement_with_a_break_in_a_filtered_document", false, true, false, {u"xay"}, u"a", u"-\n-", 1,
         {u"x-", u"-y"}},
        {"replacement_with_a_break_called_directly", false, false, true, {u"xay", u"a"}, u"a", u"-\n-", 2,
         {u"x-", u"-y", u"-", u"-"}},
        {"replacement_with_a_cr_lf_called_directly", false, false, true, {u"xay"}, u"a", u"\r\n", 1, {u"x", u"y"}},
    };
    CCommaMode comma;
    for (const CCase& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<CLine> lines;
        for (const char16_t* t : k.lines)
            lines.push_back({t, LineEndLf, false});
        lines.back().kind = LineEndNone;
        CDriverDoc doc;
        find_model::Fill(doc, lines, false);
        const CTexts original = Texts(doc);
        if (k.csv)
            doc.m_nCsvMode = comma.m_nMode;
        // Switched for every row and off again after the pass, so that the comparison and the Undo
        // below work on the plain document.
        SetFilterInForce(doc, k.filter);
        COutcome out;
        // Calls ReplaceString itself, past the front end that the other passes here go through. A
        // break in the replacement must be split into lines at this level too, and the new undo
        // group has to be requested by hand.
        if (k.direct) {
            doc.GetEditState().m_bNewUndoGroup = true;
            out.status = doc.ReplaceString(nullptr, nullptr, nullptr, k.find.c_str(), k.replace, {}, out.end,
                                           ovFindReplaceCase, false, nullptr, ReplaceKindReplace, false, nullptr,
                                           &out.count, &out.lines, nullptr, false, {}, {}, false, 0, false, nullptr,
                                           nullptr, 0, -1, nullptr);
        } else {
            out = Pass(doc, k.find, k.replace, ovFindReplaceCase, ReplaceKindReplace);
        }
        SetFilterInForce(doc, false);
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.count, k.count);
        EXPECT_EQ(Texts(doc), k.want);
        EXPECT_TRUE(NoBreakInsideALine(doc));
        EXPECT_TRUE(doc.m_bModified);
        EXPECT_EQ(doc.GetUndoGroupCount(false, 10), 1);
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(Texts(doc), original);
        EXPECT_FALSE(doc.m_bModified);
    }
}

/// The selections as "(x,y)-(x,y)^(x,y)" each, in the order held.
std::string SelsText(const std::vector<CSel*>& sels)
{
    std::string out;
    auto pos = [](int64_t y, int32_t x) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; };
    for (const CSel* s : sels)
        out += (out.empty() ? "" : " ") + pos(s->m_nStartLine, s->m_nStartPos) + "-" + pos(s->m_nEndLine, s->m_nEndPos) +
               "^" + pos(s->m_nCaretLine, s->m_nCaretPos);
    return out;
}

/// One selection per line over the first unit of each of lines [0, n), bottom-most first.
std::vector<CSel> OnePerLine(int64_t n)
{
    std::vector<CSel> out;
    // Tests y before lowering it, so the body sees n - 1 down to 0, and n = 0 gives an empty list.
    for (int64_t y = n; y-- > 0;)
        out.push_back(CSel{y, y, y, 0, 1, 0, -1});
    return out;
}

// The pointers lead into the vector passed in, which must therefore outlive them and must not grow
// or be reassigned while they are in use.
std::vector<CSel*> Pointers(std::vector<CSel>& sels)
{
    std::vector<CSel*> out;
    for (CSel& s : sels)
        out.push_back(&s);
    return out;
}

/// Replace in selections through the driver's front end.
COutcome PassInSels(CDocCore& doc, std::vector<CSel*>& sels, const std::u16string& find, const std::u16string& with)
{
    COutcome out;
    doc.GetEditState().m_bNewUndoGroup = true;
    out.status = doc.InitRegexReplaceString(&sels, find, with, {}, out.end, ovFindReplaceCase | ovFindReplaceSelOnly,
                                            false, nullptr, ReplaceKindReplace, false, nullptr, &out.count,
                                            &out.lines, nullptr, -1);
    return out;
}

// A list applied from its last record back and cancelled part-way, over the whole document
// and over one selection a line: what was applied stays as one step; the selections of the
// records applied follow their text, the others stay where they were.
TEST(ReplaceDriverFaultTest, ATwoPhaseReplaceCancelledWhileApplyingKeepsWhatItReplacedAsOneModifiedStep)
{
    for (const bool inSels : {false, true}) {
        for (const int32_t k : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << (inSels ? "in selections, " : "") << "cancel after " << k << " records");
            CDriverDoc doc;
            find_model::Fill(doc, Lines({u"a", u"a", u"a", u"a", u"a", u"a"}), false);
            const CTexts original = Texts(doc);
            std::vector<CSel> sels = OnePerLine(6);
            std::vector<CSel*> pointers = Pointers(sels);
            CReplaceTuning tuning;
            // With an interval of k + 1 the first report falls due after k records were applied
            // and before the next one, so the cancel leaves exactly k replacements.
            tuning.m_nProgressInterval = k + 1;
            tuning.m_nProgressMs = 0;
            tuning.m_pfnClockMs = ClockAtZero;
            doc.m_pReplaceTuning = &tuning;
            doc.m_progress.m_bCancel = true;
            const COutcome out = inSels ? PassInSels(doc, pointers, u"a", u"-\n-")
                                        : Pass(doc, u"a", u"-\n-", ovFindReplaceCase, ReplaceKindReplace);
            doc.m_progress.m_bCancel = false;
            doc.m_pReplaceTuning = nullptr;
            EXPECT_EQ(uint32_t(out.status), 0x80004004u);
            // The records are applied from the last to the first.
            CTexts want(original.begin(), original.end() - k);
            for (int32_t i = 0; i < k; ++i) {
                want.push_back(u"-");
                want.push_back(u"-");
            }
            EXPECT_EQ(Texts(doc), want);
            EXPECT_EQ(out.count, k) << "the count is what was replaced";
            EXPECT_TRUE(doc.m_bModified) << "changed text is never shown unmodified";
            EXPECT_EQ(doc.GetUndoGroupCount(false, 10), 1);
            if (inSels) {
                std::vector<CSel> wantSels;
                const int64_t first = 6 - k;  // the first line whose record was applied
                for (int64_t y = 6; y-- > 0;) {
                    const int64_t at = y < first ? y : first + 2 * (y - first);
                    // An applied selection spans its replacement, from column 0 of one line to
                    // column 1 of the next. The caret is expected at the end of applied and
                    // untouched selections alike, although OnePerLine puts it at the start.
                    wantSels.push_back(y < first ? CSel{y, y, y, 0, 1, 1, -1} : CSel{at, at + 1, at + 1, 0, 1, 1, -1});
                }
                EXPECT_EQ(SelsText(pointers), SelsText(Pointers(wantSels)));
            }
            ASSERT_TRUE(UndoOnce(doc, false));
            EXPECT_EQ(Texts(doc), original);
            EXPECT_FALSE(doc.m_bModified);
        }
    }
}

/// A progress display whose k-th report answers that the user cancelled.
class CCancelAtProgress : public CDocProgress {
public:
    // Passes the report on to the base class first, so the position is kept as with an ordinary
    // display, and then decides whether to go on.
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        // With m_nCancelAt = 3 the first two reports answer true and the third false. The default
        // is too high to be reached, which means no cancel.
        return ++m_nReports < m_nCancelAt;
    }
    int m_nReports = 0;
    int m_nCancelAt = 1 << 30;
};

class CCancelAtDoc : public CDriverDoc {
public:
    CDocProgress* GetProgress() override { return &m_cancel; }
    CCancelAtProgress m_cancel;
};

// A box is one selection a line: the pass over them has its progress points across all
// selections, so it reports, stops on a cancel (a rewrite keeps the lines replaced as one
// step; a collect applies nothing) and gives undo up when memory is short.
TEST(ReplaceDriverFaultTest, OneLineSelectionsReportProgressStopOnCancelAndWatchTheMemory)
{
    for (const bool breaks : {false, true}) {
        // Reports come every two lines, so even the third leaves two of the eight lines to do, and
        // a stop can be told from a finished pass.
        for (const int k : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << (breaks ? "collect" : "rewrite") << ", cancel at report " << k);
            CCancelAtDoc doc;
            find_model::Fill(doc, Lines({u"a", u"a", u"a", u"a", u"a", u"a", u"a", u"a"}), false);
            const CTexts original = Texts(doc);
            std::vector<CSel> sels = OnePerLine(8);
            std::vector<CSel*> pointers = Pointers(sels);
            CReplaceTuning tuning;
            tuning.m_nScanProgressLines = 2;
            tuning.m_nProgressMs = 0;
            tuning.m_pfnClockMs = ClockAtZero;
            doc.m_pReplaceTuning = &tuning;
            doc.m_cancel.m_nCancelAt = k;
            // The replacement decides the route: a line break needs records that are collected
            // first, while plain text is rewritten line by line.
            const COutcome out = PassInSels(doc, pointers, u"a", breaks ? u"-\n-" : u"b");
            doc.m_pReplaceTuning = nullptr;
            EXPECT_EQ(uint32_t(out.status), 0x80004004u);
            EXPECT_EQ(doc.m_cancel.m_nReports, k) << "a report every two lines until the cancel";
            if (breaks) {
                EXPECT_EQ(Texts(doc), original) << "a collect that did not complete applies nothing";
                EXPECT_TRUE(doc.IsUndoEmpty());
                continue;
            }
            // The rewrite works the selections from the bottom up: two lines a report.
            CTexts want = original;
            for (int y = 8 - 2 * k; y < 8; ++y)
                want[size_t(y)] = u"b";
            EXPECT_EQ(Texts(doc), want);
            EXPECT_EQ(out.count, 2 * k);
            EXPECT_TRUE(doc.m_bModified);
            ASSERT_TRUE(UndoOnce(doc, false));
            EXPECT_EQ(Texts(doc), original) << "what was replaced is one step";
        }
    }
    // Memory short at the first progress point: undo is given up for the pass, told once.
    CDriverDoc doc;
    find_model::Fill(doc, Lines({u"a", u"a", u"a", u"a"}), false);
    std::vector<CSel> sels = OnePerLine(4);
    std::vector<CSel*> pointers = Pointers(sels);
    CReplaceTuning tuning;
    tuning.m_nScanProgressLines = 2;
    tuning.m_pfnMemoryLoad = FullMemory;
    doc.m_pReplaceTuning = &tuning;
    const COutcome out = PassInSels(doc, pointers, u"a", u"bb");
    doc.m_pReplaceTuning = nullptr;
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(Texts(doc), (CTexts{u"bb", u"bb", u"bb", u"bb"}));
    // The replacements are complete, yet there is no step to take them back, which is what the one
    // question to the user was about.
    EXPECT_TRUE(doc.IsUndoEmpty()) << "undo given up";
    EXPECT_EQ(doc.m_prompt.m_nNoUndo, 1);
}

// Lets the first allocation of a pass fail, then the second, and so on, until a pass completes
// without reaching the failing one. Every point where memory can run out is so met once for each
// pair of texts.
TEST(ReplaceDriverFaultTest, RunningOutOfMemoryAnywhereChangesNothingOrKeepsOneModifiedStep)
{
    struct CCase {
        std::u16string find, replace;
        uint64_t flags;
    };
    // The rows take different routes: a plain replacement, one ignoring case with text outside
    // ASCII, one that splits lines, one that joins them, and an expression with a group. Each find
    // text occurs in the document used below.
    const CCase cases[] = {
        {u"a", u"bb", ovFindReplaceCase},
        {u"A", u"\u00e9\u00e9", 0},
        {u"a", u"-\n-", ovFindReplaceCase},
        {u"a\nb", u"+", ovFindReplaceCase},
        {u"(a)", u"[\\1]", ovFindReplaceCase | ovFindReplaceRegExp},
    };
    /// The core's own null observer (the recording one of the test documents allocates).
    class CQuietDoc : public CDriverDoc {
    public:
        IDocObserver* GetObserver() override { return &m_quiet; }
        IDocObserver m_quiet;
    };
    for (const CCase& c : cases) {
        int outOfMemory = 0;
        for (int64_t k = 1;; ++k) {
            SCOPED_TRACE(testing::Message() << "allocation " << k);
            // A fresh document for each round, since a failed pass may have left changes that
            // would alter the next count.
            CQuietDoc doc;
            find_model::Fill(doc, Lines({u"xa", u"b", u"ab"}), false);
            const CTexts original = Texts(doc);
            COutcome out;
            bool fired = false;
            {
                // Lives just as long as the pass. The checks below allocate as well and must not
                // be hit, so whether it fired is read before the block ends.
                CAllocationCountdown countdown(k);
                out = Pass(doc, c.find, c.replace, c.flags, ReplaceKindReplace);
                fired = countdown.Fired();
            }
            // The pass needed fewer than k allocations and ran undisturbed, so it must succeed.
            // This is the only regular way out of the loop.
            if (!fired) {
                EXPECT_EQ(out.status, 0);
                break;
            }
            // The pass can absorb a failed allocation and report another status; the checks below
            // concern the rounds that report a lack of memory.
            if (out.status != ov::E_OUTOFMEMORY)
                continue;
            ++outOfMemory;
            // Two outcomes are accepted. An unchanged text must be unmodified with no undo group;
            // a changed one must be marked modified, and a single Undo must restore it.
            if (Texts(doc) == original) {
                EXPECT_FALSE(doc.m_bModified);
                EXPECT_TRUE(doc.IsUndoEmpty() || doc.GetUndoGroupCount(false, 10) == 0);
                continue;
            }
            EXPECT_TRUE(NoBreakInsideALine(doc));
            EXPECT_TRUE(doc.m_bModified);
            ASSERT_TRUE(UndoOnce(doc, false));
            EXPECT_EQ(Texts(doc), original);
        }
        // Shows that the countdown really reached the pass and that its failure was reported at
        // least once for this pair of texts.
        EXPECT_GT(outOfMemory, 0);
    }
}

}  // namespace

namespace {

/// What one Undo or Redo gives back: the caret, the selection and the selections it sets.
struct CReplayOutcome {
    bool done = false;
    std::vector<std::pair<int64_t, int64_t>> points;  // caret, selection start and end
    std::vector<std::tuple<int64_t, int32_t, int64_t, int32_t>> sels;
    bool operator==(const CReplayOutcome&) const = default;
};

CReplayOutcome ReplayOnce(CDocCore& doc, bool redo)
{
    CReplayOutcome out;
    CPointU caret, selStart, selEnd;
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    // Starts as null and may be set by the replay. The list then belongs to the caller, who copies
    // it into the outcome and frees it; deleting null does nothing.
    std::vector<CSel>* sels = nullptr;
    doc.GetEditState().m_bNewUndoGroup = true;
    out.done = doc.UndoRedo(caret, redo, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31, cell);
    // The order of the points is fixed as caret, start, end, each as line and column, so that two
    // outcomes match entry by entry.
    for (const CPointU& p : {caret, selStart, selEnd})
        out.points.emplace_back(p.y, int64_t(p.x));
    if (sels)
        for (const CSel& s : *sels)
            out.sels.emplace_back(s.m_nStartLine, s.m_nStartPos, s.m_nEndLine, s.m_nEndPos);
    delete sels;
    return out;
}

}  // namespace

// A replace all over many lines, its Undo and its Redo on several threads give what they
// give on one: after the Undo the original text, after the Redo the replaced text again,
// with the same caret and selections, modified flag and offers of Undo and Redo.
TEST(ReplaceDriverTest, UndoAndRedoOfALongReplaceAllOnSeveralThreadsEqualOneThread)
{
    // Long enough to be worth sharing out among threads. Inside this test the name hides the
    // helper function Lines, so the document is built by hand.
    constexpr int Lines = 120000;
    std::vector<CLine> lines;
    for (int y = 0; y < Lines; ++y)
        lines.push_back({y % 7 == 3 ? u"plain line" : u"a needle and a needle", LineEndLf, false});
    lines.back().kind = LineEndNone;
    struct CRound {
        CTexts replaced, undone, redone, undoneAgain;
        CReplayOutcome undo, redo, undoAgain;
        // The first two flags start at the opposite of what is expected, so a value that was never
        // stored fails the checks.
        bool modifiedAfterUndo = true, modifiedAfterRedo = false, undoEmpty = false, redoEmpty = true;
    } rounds[2];
    for (int k = 0; k < 2; ++k) {
        // Sets the number of threads for this round, one and then eight. It is made before the
        // document and lives to the end of the round, so the replays run under it.
        const CReplayThreads threads(k == 0 ? 1 : 8);
        CDriverDoc doc;
        find_model::Fill(doc, lines, false);
        // The filled document counts as unmodified from here, which gives the first Undo a clean
        // state to return to.
        doc.m_bModified = 0;
        const COutcome pass = Pass(doc, u"needle", u"PIN", ovFindReplaceCase, 3);
        ASSERT_EQ(pass.status, 0);
        CRound& r = rounds[k];
        r.replaced = Texts(doc);
        r.undo = ReplayOnce(doc, false);
        r.undone = Texts(doc);
        r.modifiedAfterUndo = doc.m_bModified != 0;
        r.redo = ReplayOnce(doc, true);
        r.redone = Texts(doc);
        r.modifiedAfterRedo = doc.m_bModified != 0;
        // Read after the Redo and before the second Undo: at this point an Undo must be on offer
        // and no further Redo.
        r.undoEmpty = doc.IsUndoEmpty();
        r.redoEmpty = doc.IsRedoEmpty();
        // The records the redo gave the undo list take the text back again.
        r.undoAgain = ReplayOnce(doc, false);
        r.undoneAgain = Texts(doc);
    }
    // Built from the input and not read from a document, so a mistake that both rounds share would
    // still show.
    CTexts original;
    for (const CLine& line : lines)
        original.push_back(line.text);
    for (const CRound& r : rounds) {
        EXPECT_TRUE(r.undo.done);
        EXPECT_TRUE(r.redo.done);
        EXPECT_TRUE(r.undone == original);
        EXPECT_TRUE(r.redone == r.replaced);
        EXPECT_TRUE(r.undoAgain.done);
        EXPECT_TRUE(r.undoneAgain == original);
        EXPECT_EQ(r.replaced[0], u"a PIN and a PIN");
        EXPECT_FALSE(r.modifiedAfterUndo);
        EXPECT_TRUE(r.modifiedAfterRedo);
        EXPECT_FALSE(r.undoEmpty);
        EXPECT_TRUE(r.redoEmpty);
    }
    // Being right alone is not enough: both rounds must also agree on the caret, the selection and
    // the list of selections after each replay.
    EXPECT_TRUE(rounds[0].replaced == rounds[1].replaced);
    EXPECT_TRUE(rounds[0].undo == rounds[1].undo);
    EXPECT_TRUE(rounds[0].redo == rounds[1].redo);
    EXPECT_TRUE(rounds[0].undoAgain == rounds[1].undoAgain);
}
