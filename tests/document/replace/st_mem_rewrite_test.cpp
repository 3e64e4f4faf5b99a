// The rewrite pass over lines in memory (replace all within lines): on seeded documents the
// text after the pass equals a std::u16string model of the replacements, one Undo gives
// the original back and Redo the replaced text; the edge cases of the pass as a table; the
// text heap failing at the k-th line leaves text and undo in agreement.

#include "tests/document/replace/rewrite_support.h"

#include "core/runtime/host/csv_modes.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/process_memory_load.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace collect_test;
using namespace rewrite_test;
using find_model::CLine;

/// Replaces every non-overlapping occurrence, left to right (ignoring the case of ASCII
/// letters when asked).
std::u16string ModelReplace(const std::u16string& line, const std::u16string& find, const std::u16string& replace,
                            int64_t& count, bool ignoreCase)
{
    // Only A to Z are folded, by adding 32 ('A' 65 becomes 'a' 97). A unit such as U+4E2D goes
    // through unchanged, so it matches nothing but itself in either mode.
    auto fold = [&](char16_t c) { return ignoreCase && c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    auto matchesAt = [&](size_t at) {
        // The test adds to `at` instead of subtracting from the line size, because an unsigned
        // difference would wrap around when the searched text is longer than the line.
        if (at + find.size() > line.size())
            return false;
        for (size_t i = 0; i < find.size(); ++i)
            if (fold(line[at + i]) != fold(find[i]))
                return false;
        return true;
    };
    std::u16string out;
    // The searched text must not be empty: it would match at every position and `at` would never
    // advance. Searching "ab" in "aab", position 0 fails and its "a" is copied, position 1
    // matches, and `at` jumps to 3, the end.
    for (size_t at = 0; at < line.size();) {
        if (matchesAt(at)) {
            // The replacement goes to the output and is not searched again, so replacing "a" by
            // "ab" ends after one pass over the line. The count grows even when the replacement
            // equals the text it replaces.
            out += replace;
            at += find.size();
            ++count;
        } else {
            out += line[at++];
        }
    }
    return out;
}

TEST(StMemRewriteTest, TextEqualsTheModelAndUndoRedoRoundTrip)
{
    static const char16_t* const Units[] = {u"a", u"b", u"ab", u" ", u"\u4e2d", u"A"};
    static const char16_t* const Finds[] = {u"a", u"ab", u"ba", u"\u4e2d"};
    static const char16_t* const Replaces[] = {u"", u"X", u"xyz", u"ab"};
    // The same literal model serves the regular-expression mode because none of the searched texts
    // holds a character with a special meaning there. Mode 0 has no case flag and so is the one
    // that ignores case.
    for (const uint64_t mode : {ovFindReplaceCase, uint64_t(0), ovFindReplaceCase | ovFindReplaceRegExp}) {
        for (uint32_t seed = 1; seed <= 80; ++seed) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " seed " << seed);
            // The generator gives the same numbers for a seed on every platform, and the plain
            // remainder keeps the draws the same too. An added, removed or reordered call of
            // `below` changes every later choice of that seed.
            std::mt19937 rng(seed);
            auto below = [&](int n) { return int(rng() % uint32_t(n)); };
            std::vector<CLine> lines(size_t(1 + below(12)));
            for (CLine& line : lines) {
                for (int i = below(8); i > 0; --i)
                    line.text += Units[below(6)];
                line.kind = uint8_t(below(3));
            }
            // The random line ends are overwritten on the last line, since no line follows it.
            lines.back().kind = LineEndNone;
            find_model::CFindDoc doc;
            find_model::Fill(doc, lines, false);
            const std::u16string find = Finds[below(4)];
            const std::u16string replace = Replaces[below(4)];
            std::vector<std::u16string> want;
            int64_t count = 0, changed = 0;
            for (const CLine& line : lines) {
                // `count` runs on over all lines, so the value from before the call is needed to
                // tell whether this line had a match of its own.
                const int64_t before = count;
                want.push_back(ModelReplace(line.text, find, replace, count, !(mode & ovFindReplaceCase)));
                // A line whose matches all read as their replacement is not rewritten.
                changed += count > before && want.back() != line.text;
            }
            const std::vector<std::u16string> original = Texts(doc);
            const CRewrite run = ReplaceAll(doc, find, mode, replace);
            ASSERT_EQ(run.status, 0);
            // With a changed line at least one undo record is required. Without one the bound
            // falls to -1, so that zero records pass as well.
            EXPECT_GT(run.records, changed ? 0 : -1);
            EXPECT_EQ(Texts(doc), want);
            EXPECT_EQ(run.replaced, count);
            EXPECT_EQ(run.lines, changed);
            // This branch is reached by documents without a match and also by replacing "ab" with
            // "ab" in the case-sensitive modes, where `count` can be above zero while no text
            // differs.
            if (changed == 0) {
                EXPECT_TRUE(doc.IsUndoEmpty()) << "nothing rewritten, no step";
                continue;
            }
            // The second argument picks the direction: false undoes, true redoes. The redo below
            // depends on this undo having succeeded, hence the assertion that ends the test.
            ASSERT_TRUE(UndoOnce(doc, false));
            EXPECT_EQ(Texts(doc), original) << "one Undo restores the original";
            ASSERT_TRUE(UndoOnce(doc, true));
            EXPECT_EQ(Texts(doc), want) << "Redo reapplies";
        }
    }
}

TEST(StMemRewriteTest, AStreamRangeReplacesOnlyInsideItAndItsEndFollowsTheText)
{
    static const char16_t* const Units[] = {u"a", u"b", u"ab", u" "};
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        auto below = [&](int n) { return int(rng() % uint32_t(n)); };
        std::vector<CLine> lines(size_t(2 + below(6)));
        for (CLine& line : lines)
            for (int i = below(7); i > 0; --i)
                line.text += Units[below(4)];
        lines.back().kind = LineEndNone;
        find_model::CFindDoc doc;
        find_model::Fill(doc, lines, false);
        const std::u16string find = below(2) ? u"ab" : u"a";
        const std::u16string replace = below(2) ? u"" : u"XYZ";
        // The range spans at least two lines, so the start and end columns need no ordering. With
        // three lines y0 is 0 or 1, and y0 = 1 leaves `below(1)`, which is 0, so y1 = 2. The
        // minimum of two lines keeps both arguments of `below` above zero.
        const int64_t y0 = below(int(lines.size()) - 1);
        const int64_t y1 = y0 + 1 + below(int(lines.size()) - int(y0) - 1);
        // The added 1 allows a column right after the last unit and keeps the remainder defined
        // for an empty line, where the only column is 0.
        const CPointU start{below(int(lines[size_t(y0)].text.size()) + 1), y0};
        const CPointU end{below(int(lines[size_t(y1)].text.size()) + 1), y1};
        std::vector<std::u16string> want;
        int64_t count = 0, newEnd = end.x;
        for (size_t y = 0; y < lines.size(); ++y) {
            const std::u16string& t = lines[y].text;
            if (int64_t(y) < y0 || int64_t(y) > y1) {
                want.push_back(t);
                continue;
            }
            const size_t from = int64_t(y) == y0 ? size_t(start.x) : 0;
            const size_t to = int64_t(y) == y1 ? size_t(end.x) : t.size();
            std::u16string out = t.substr(0, from);
            for (size_t at = from; at < to;) {
                // A match must lie wholly inside the range. With "ab" and an end column of 1, 0 +
                // 2 exceeds 1, so the "a" is copied here and the "b" follows with the rest of the
                // line.
                if (at + find.size() <= to && t.compare(at, find.size(), find) == 0) {
                    out += replace;
                    at += find.size();
                    ++count;
                    // Every match counted on the last line ends at or before the end column, so
                    // each moves that column by the full difference in length. The sizes are made
                    // signed first because removing "ab" must give -2.
                    if (int64_t(y) == y1)
                        newEnd += int64_t(replace.size()) - int64_t(find.size());
                } else {
                    out += t[at++];
                }
            }
            // The rest after the range is copied as it is. A position equal to the size yields an
            // empty string, while one beyond it would throw.
            out += t.substr(std::min(to, t.size()));
            want.push_back(out);
        }
        const CRewrite run = ReplaceAll(doc, find, ovFindReplaceCase, replace, true, start, end);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(Texts(doc), want);
        EXPECT_EQ(run.replaced, count);
        EXPECT_EQ(run.end.x, newEnd);
    }
}

TEST(StMemRewriteTest, EdgeCases)
{
    // A replacement that empties a line points it at the shared empty record; one that
    // keeps or shortens the length reuses the old record; a longer one takes a new one.
    {
        find_model::CFindDoc doc;
        find_model::Fill(doc, {{u"aa", LineEndLf}, {u"abc", LineEndLf}, {u"ab", LineEndNone}}, false);
        // The record pointers are taken before the pass, because the checks compare the identity
        // of the records and not their text: "abc" becomes "bc" and must still sit in the same
        // record.
        const StrStruct* kept = doc.RecordAt(1)->m_pText;
        const StrStruct* grown = doc.RecordAt(2)->m_pText;
        ReplaceAll(doc, u"a", ovFindReplaceCase, u"");
        EXPECT_EQ(doc.RecordAt(0)->m_pText, &EmptyStrStruct);
        EXPECT_EQ(doc.RecordAt(1)->m_pText, kept);
        // A second document is needed for growth, since the first pass only shortens its lines.
        // Here "ab" becomes "xyzb", four units where the record was made for two.
        find_model::CFindDoc doc2;
        find_model::Fill(doc2, {{u"ab", LineEndNone}}, false);
        grown = doc2.RecordAt(0)->m_pText;
        ReplaceAll(doc2, u"a", ovFindReplaceCase, u"xyz");
        EXPECT_NE(doc2.RecordAt(0)->m_pText, grown);
        EXPECT_EQ(Texts(doc2), (std::vector<std::u16string>{u"xyzb"}));
        EXPECT_NE(doc2.RecordAt(0)->m_wFlags & LineFlag::Changed, 0);
    }
    // A line hidden by an active filter is not replaced; with the filter off it is.
    for (const bool filtered : {true, false}) {
        // The third value of a line marks it hidden, and the last argument of `Fill` turns the
        // filter on. The second line is visible in both rounds and so must change in both.
        find_model::CFindDoc doc;
        find_model::Fill(doc, {{u"a", LineEndLf, true}, {u"a", LineEndNone}}, filtered);
        ReplaceAll(doc, u"a", ovFindReplaceCase, u"b");
        EXPECT_EQ(Texts(doc), (std::vector<std::u16string>{filtered ? u"a" : u"b", u"b"})) << filtered;
    }
    // A stream range ending inside a line: its end column follows the length changes;
    // lines outside the range stay as they were.
    {
        find_model::CFindDoc doc;
        find_model::Fill(doc, {{u"aaa", LineEndLf}, {u"aaaa", LineEndLf}, {u"aa", LineEndNone}}, false);
        const CRewrite run = ReplaceAll(doc, u"a", ovFindReplaceCase, u"xy", true, {1, 0}, {2, 1});
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(Texts(doc), (std::vector<std::u16string>{u"axyxy", u"xyxyaa", u"aa"}));
        EXPECT_EQ(run.end.x, 4);
        EXPECT_EQ(run.replaced, 4);
        EXPECT_EQ(run.lines, 2);
    }
    // Three replacements on a line add 1 line and 3 replacements; ignoring case.
    {
        find_model::CFindDoc doc;
        find_model::Fill(doc, {{u"aAa", LineEndNone}}, false);
        // Flags of 0 ignore case, so the capital in the middle counts as the third match.
        const CRewrite run = ReplaceAll(doc, u"a", 0, u"-");
        EXPECT_EQ(run.replaced, 3);
        EXPECT_EQ(run.lines, 1);
        EXPECT_EQ(Texts(doc), (std::vector<std::u16string>{u"---"}));
    }
}

TEST(StMemRewriteTest, InsertColumnGathersTheMatchesIntoANewCell)
{
    // The table of modes is global to the process, so the test works on its own set and must put
    // the old one back for the tests that follow.
    const std::vector<CSV> saved = g_SVArray;
    ov::MakeDefaultCsvModes(g_SVArray);
    find_model::CFindDoc doc;
    // Line 2 is hidden by the filter; line 3 is empty (one empty column).
    find_model::Fill(doc,
                     {{u"a1,b", LineEndLf}, {u"x,y", LineEndLf}, {u"a2,c", LineEndLf, true}, {u"", LineEndNone}},
                     true);
    doc.m_nCsvMode = 1;
    const std::vector<std::u16string> original = Texts(doc);
    const CRewrite run = ReplaceAll(doc, u"a[0-9]", ovFindReplaceCase | ovFindReplaceRegExp | ovFindExtract |
                                                        ovExFindInsertColumn,
                                    u"\\0", true, {0, 0}, {0, 3}, 0);
    // The modes are restored before the first assertion, because a failing one leaves the test at
    // once and would skip this line.
    g_SVArray = saved;
    ASSERT_EQ(run.status, 0);
    const std::vector<std::u16string> texts = Texts(doc);
    EXPECT_EQ(texts[0], u"a1,a1,b");
    EXPECT_EQ(texts[1], u"x,,y") << "a line with the columns and no match gets an empty cell";
    EXPECT_EQ(texts[2], u"a2,c") << "a hidden line stays";
    // Replacements and lines count different things: just one visible match exists, yet all three
    // visible lines get a new cell and the found mark. The "a2" of the hidden line adds to neither
    // number.
    EXPECT_EQ(run.replaced, 1);
    EXPECT_EQ(run.lines, 3);
    EXPECT_EQ(Flags(doc, LINE_FIND_MARK), (std::vector<uint8_t>{0x40, 0x40, 0, 0x40}));
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(Texts(doc), original);
}

// Stands in for the memory reading and reports a load that the low-memory test takes as high,
// whatever the real machine is doing.
uint32_t FullMemory()
{
    return 100;
}

TEST(StMemRewriteTest, MemoryPressureGivesUndoUpAndTheReplaceGoesOn)
{
    // With or without a progress object the low-memory test runs at every progress point;
    // a list with a heap of its own drops it with its records.
    for (const bool progress : {true, false}) {
        for (const bool lend : {true, false}) {
            SCOPED_TRACE(testing::Message() << "progress " << progress << " lent heap " << lend);
            find_model::CFindDoc withProgress;
            CTestDoc without;
            // The cast gives both branches a common base type, so `doc` refers to one of the two
            // documents above and no copy is made.
            CDocCore& doc = progress ? static_cast<CDocCore&>(withProgress) : without;
            // Ignoring case, "A" is removed text a record keeps in the list's heap.
            find_model::Fill(doc, Lines({u"A", u"A", u"A", u"A", u"A", u"A"}), false);
            CReplaceTuning tuning;
            // Two lines between progress points puts several of them within the six lines, so undo
            // is given up in the middle of the pass and not just at its end.
            tuning.m_nScanProgressLines = 2;
            tuning.m_pfnMemoryLoad = FullMemory;
            doc.m_pReplaceTuning = &tuning;
            const CRewrite run = ReplaceAll(doc, u"a", 0, u"bb", false, {}, {}, -1, lend);
            // The document holds a bare pointer to `tuning`, which is destroyed before the
            // documents are, so the pointer is cleared as soon as the pass returns.
            doc.m_pReplaceTuning = nullptr;
            EXPECT_EQ(run.status, 0);
            // Giving up undo must not cost any replacement: all six lines are rewritten, including
            // those after the point where the records were dropped.
            EXPECT_EQ(run.lines, 6);
            EXPECT_EQ(Texts(doc), (std::vector<std::u16string>(6, u"bb")));
            EXPECT_EQ(doc.m_bDiscardUndo.load(), 1);
            EXPECT_EQ(run.records, 0) << "the thread's records were dropped";
            EXPECT_FALSE(run.ownHeap) << "the list's own heap went with them";
            doc.m_bDiscardUndo = 0;
        }
    }
}

// Without a source of its own in the tuning, the low-memory test reads the document's: its
// hook, else the process-wide source, as the undo checks do; a high load there gives undo up.
TEST(StMemRewriteTest, TheLowMemoryTestWithoutASourceOfItsOwnFollowsTheDocumentAndTheProcess)
{
    for (const ov::test::CProcessLoadCase& c : ov::test::ProcessLoadCases) {
        SCOPED_TRACE(c.name);
        const ov::test::CProcessMemoryLoadForTheCase load(c.processLoad);
        find_model::CFindDoc doc;
        find_model::Fill(doc, Lines({u"A", u"A", u"A", u"A", u"A", u"A"}), false);
        // The tuning sets no memory source here, which is what sends the low-memory test on to the
        // document and then to the process.
        CReplaceTuning tuning;
        tuning.m_nScanProgressLines = 2;
        doc.m_pReplaceTuning = &tuning;
        // A low reading from the document's own hook comes first, so it hides even a high process
        // load. The lambda captures nothing and can therefore be stored as a plain function
        // pointer.
        if (c.documentLow)
            doc.m_pfnMemoryLoad = [] { return 10u; };
        const CRewrite run = ReplaceAll(doc, u"a", 0, u"bb");
        doc.m_pReplaceTuning = nullptr;
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(Texts(doc), (std::vector<std::u16string>(6, u"bb")));
        EXPECT_EQ(doc.m_bDiscardUndo.load(), c.highSeen ? 1 : 0);
        // Comparing the two conditions checks both directions: records must be gone at a high load
        // and must still be there at a low one.
        EXPECT_EQ(run.records == 0, c.highSeen) << "the thread's records dropped only at a high load";
        doc.m_bDiscardUndo = 0;
    }
}

TEST(StMemRewriteTest, TheRebuiltLineRunningOutOfMemoryAtTheKthLineKeepsTheLinesBeforeAndTheirUndo)
{
    // Every line outgrows the rebuilt-line buffer (each replacement adds 400 units), so the
    // buffer grows on every line; the growth for line k runs out of memory.
    const std::u16string longer(400, u'x');
    // Each "a" stands alone between spaces or line edges, so the whole-word modes find the same
    // matches as the others and one model fits all four.
    for (const uint64_t mode : {ovFindReplaceCase, uint64_t(0), ovFindReplaceCase | ovFindReplaceOnlyWord,
                                uint64_t(ovFindReplaceOnlyWord)}) {
        for (const int64_t k : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " line " << k);
            find_model::CFindDoc doc;
            // Line y holds y + 1 matches, so each rebuilt line is longer than all before it: 400,
            // 801, 1202 and 1603 units. A buffer that fitted one line is thus too small for the
            // next.
            find_model::Fill(doc, Lines({u"a", u"a a", u"a a a", u"a a a a"}), false);
            const std::vector<std::u16string> original = Texts(doc);
            CReplaceTuning tuning;
            // The failing line is counted from 0, so k = 0 fails before anything is rewritten and
            // k = 3 leaves three finished lines with 1 + 2 + 3 = 6 replacements.
            tuning.m_nFailGrowthLine = k;
            doc.m_pReplaceTuning = &tuning;
            const CRewrite run = ReplaceAll(doc, u"a", mode, longer);
            doc.m_pReplaceTuning = nullptr;
            EXPECT_EQ(run.status, ov::E_OUTOFMEMORY);
            EXPECT_TRUE(run.stopped);
            EXPECT_EQ(run.lines, k) << "the lines rewritten before are counted";
            std::vector<std::u16string> want = original;
            int64_t replaced = 0;
            for (int64_t y = 0; y < k; ++y) {
                std::u16string& t = want[size_t(y)];
                // The search resumes after the inserted text, so the model, like the pass, does
                // not look into its own replacements.
                for (size_t at = 0; (at = t.find(u'a', at)) != std::u16string::npos; at += longer.size()) {
                    t.replace(at, 1, longer);
                    ++replaced;
                }
            }
            EXPECT_EQ(Texts(doc), want) << "the line that failed keeps its text";
            EXPECT_EQ(run.replaced, replaced);
            // A pass that fails on its first line has changed nothing and must not mark the
            // document as modified.
            EXPECT_EQ(doc.m_bModified, k > 0);
            if (k > 0) {
                ASSERT_TRUE(UndoOnce(doc, false));
                EXPECT_EQ(Texts(doc), original) << "undo replays only the changes made";
                // Redo brings back the partial result, with line k and those after it still in
                // their old text, and does not finish the replacement.
                ASSERT_TRUE(UndoOnce(doc, true));
                EXPECT_EQ(Texts(doc), want) << "redo replays them again";
            }
        }
    }
}

TEST(StMemRewriteTest, TheCellPassRefusesARangeNotByColumns)
{
    const std::vector<CSV> saved = g_SVArray;
    ov::MakeDefaultCsvModes(g_SVArray);
    find_model::CFindDoc doc;
    find_model::Fill(doc, Lines({u"a1,b", u"x,y"}), false);
    doc.m_nCsvMode = 1;
    const std::vector<std::u16string> original = Texts(doc);
    // A stream range whose start lies past its first line.
    const CRewrite run = ReplaceAll(doc, u"a[0-9]", ovFindReplaceCase | ovFindReplaceRegExp | ovFindExtract |
                                                        ovExFindInsertColumn,
                                    u"\\0", true, {9, 0}, {3, 1});
    g_SVArray = saved;
    EXPECT_EQ(run.status, ov::E_INVALIDARG);
    EXPECT_EQ(run.lines, 0);
    EXPECT_EQ(Texts(doc), original);
}

TEST(StMemRewriteTest, TheHeapFailingAtTheKthLineKeepsTextAndUndoInAgreement)
{
    for (const int64_t k : {1, 2, 3}) {
        SCOPED_TRACE(k);
        find_model::CFindDoc doc;
        // Every line outgrows its record ("a1" to "longer1"), so each needs one new record from
        // the heap and the k-th allocation belongs to the k-th line.
        find_model::Fill(doc, {{u"a1", LineEndLf}, {u"a2", LineEndLf}, {u"a3", LineEndLf}, {u"a4", LineEndNone}},
                         false);
        const std::vector<std::u16string> original = Texts(doc);
        CReplaceTuning tuning;
        // This counter starts at 1, unlike the line number of the growth failure. With k = 3 the
        // first two lines become "longer1" and "longer2", while "a3" and "a4" stay.
        tuning.m_nFailAllocAt = k;
        doc.m_pReplaceTuning = &tuning;
        const CRewrite run = ReplaceAll(doc, u"a", ovFindReplaceCase, u"longer");
        doc.m_pReplaceTuning = nullptr;
        EXPECT_EQ(run.status, ov::E_OUTOFMEMORY);
        EXPECT_EQ(run.lines, k - 1);
        std::vector<std::u16string> want = original;
        for (int64_t y = 0; y < k - 1; ++y)
            want[size_t(y)] = u"longer" + original[size_t(y)].substr(1);
        EXPECT_EQ(Texts(doc), want) << "the line that failed keeps its text";
        // With k = 1 the first allocation already fails, so no line was rewritten and there is no
        // step to undo.
        if (k > 1) {
            ASSERT_TRUE(UndoOnce(doc, false));
            EXPECT_EQ(Texts(doc), original) << "undo replays only the changes made";
        }
    }
}

}  // namespace
