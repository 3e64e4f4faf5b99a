// Removing runs of marked or empty lines with undo, against a vector of lines: the records
// written, one undo bringing the text back byte for byte, redo, and the refusals that must
// leave text and history as they were.

#include "core/document/history/line_runs.h"

#include "core/document/doc_core.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// The whole text of the document with its line ends.
std::u16string WholeText(CTestDoc& doc)
{
    static const char16_t* const Ends[4] = {u"\r\n", u"\r", u"\n", u""};
    std::u16string out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out += doc.TextOf(y) + Ends[doc.GetReturnType(y) & 3];
    return out;
}

/// Lines of a seeded document: empty lines in runs, mixed line ends (CR lines before empty
/// LF lines among them).
struct CRunDoc {
    CTestDoc doc;
    std::vector<std::u16string> lines;
    std::vector<uint8_t> ends;

    CRunDoc(int64_t n, uint32_t seed, int emptyPercent, bool mixedEnds = true)
    {
        std::mt19937 rng(seed);
        for (int64_t i = 0; i < n; ++i)
            lines.push_back(int(rng() % 100) < emptyPercent ? u"" : u"t" + std::u16string(1, char16_t(u'a' + i % 26)));
        doc.AppendLines(lines);
        for (int64_t i = 0; mixedEnds && i + 1 < n; ++i)
            doc.RecordAt(i)->SetLineEnd(uint8_t(rng() % 3));
        for (int64_t i = 0; i < n; ++i)
            ends.push_back(doc.GetReturnType(i));
        doc.SetViewLines(0, n, -1, false);
        doc.m_UndoList.Clear();
        doc.m_state.m_bNewUndoGroup = true;
    }

    /// Marks lines where marked holds and counts them as the replace engine does.
    void Mark(const std::vector<bool>& marked)
    {
        int64_t count = 0;
        for (size_t i = 0; i < marked.size(); ++i)
            if (marked[i]) {
                doc.RecordAt(int64_t(i))->m_byFlags |= LINE_FIND_MARK;
                ++count;
            }
        doc.m_nFlaggedLines = count;
    }
};

/// Removes the lines of [first, end) that pick chooses from a copy of the model.
template <class TPick>
std::vector<std::u16string> Without(const std::vector<std::u16string>& lines, int64_t first, int64_t end, TPick pick)
{
    std::vector<std::u16string> out;
    for (int64_t i = 0; i < int64_t(lines.size()); ++i)
        if (i < first || i >= end || !pick(i))
            out.push_back(lines[size_t(i)]);
    return out;
}

/// Where two texts part, shown in ASCII around the place.
std::string FirstDifference(const std::u16string& a, const std::u16string& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    auto show = [&](const std::u16string& s) {
        std::string out;
        for (size_t k = i >= 8 ? i - 8 : 0; k < s.size() && k < i + 8; ++k)
            out += s[k] == u'\r' ? std::string("\\r") : s[k] == u'\n' ? std::string("\\n") : std::string(1, char(s[k]));
        return out;
    };
    return "at " + std::to_string(i) + ": [" + show(a) + "] vs [" + show(b) + "]";
}

std::vector<std::u16string> Texts(CTestDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out.push_back(doc.TextOf(y));
    return out;
}

class LineRuns : public testing::Test {
protected:
    void SetUp() override { m_saved = g_HostSettings; }
    void TearDown() override { g_HostSettings = m_saved; }
    CHostSettings m_saved;
};

struct CEmptyCase {
    const char* name;
    int64_t lines;  // of the range; the document has one more
    /// Runs of empty lines [first, end) written over a text without empty lines.
    std::vector<std::pair<int64_t, int64_t>> runs;
    int64_t expectedRecords;  // deletion and insertion records; -1 not checked
    bool crPair = false;      // the first run holds a CR line before an empty LF line
};

TEST_F(LineRuns, EmptyLinesRecordsAtTheSpanThreshold)
{
    const CEmptyCase cases[] = {
        {"three_runs_below", 99999, {{10, 12}, {5000, 5001}, {99990, 99995}}, 3},
        {"three_runs_at", 100000, {{10, 12}, {5000, 5001}, {99990, 99995}}, 2},
        {"none_above", 200000, {}, 0},
        {"cr_pair_in_span_goes_by_runs", 100000, {{10, 12}, {5000, 5001}, {99990, 99995}}, 4, true},
    };
    for (const CEmptyCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRunDoc d(c.lines + 1, 3, 0, false);
        if (c.crPair)
            d.doc.RecordAt(10)->SetLineEnd(LineEndCr);
        for (const auto& [s, e] : c.runs)
            for (int64_t y = s; y < e; ++y) {
                d.doc.RecordAt(y)->m_pText = &EmptyStrStruct;
                d.lines[size_t(y)].clear();
            }
        const std::u16string before = WholeText(d.doc);
        const auto expected = Without(d.lines, 0, c.lines, [&](int64_t i) { return d.lines[size_t(i)].empty(); });
        const int64_t removed = RemoveEmptyLinesRange(&d.doc, nullptr, 0, c.lines);
        EXPECT_EQ(removed, c.lines + 1 - int64_t(expected.size()));
        if (c.expectedRecords >= 0) {
            EXPECT_EQ(int64_t(d.doc.m_UndoList.Size()), c.expectedRecords);
        }
        EXPECT_EQ(Texts(d.doc), expected);
        if (removed == 0)
            continue;
        d.doc.SetViewLines(0, d.doc.GetLineCount(), -1, false);
        const std::u16string after = WholeText(d.doc);
        ASSERT_TRUE(Replay(d.doc, false));
        EXPECT_TRUE(WholeText(d.doc) == before) << "one undo gives the text back";
        ASSERT_TRUE(Replay(d.doc, true));
        EXPECT_TRUE(WholeText(d.doc) == after) << "redo removes the lines again";
    }
}

// Seeded model over both removers: random ranges and runs, mixed line ends; one undo puts
// the text back byte for byte and redo takes it away again.
TEST_F(LineRuns, ModelUndoRedo)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const bool flagged = seed % 2 == 0;
        std::mt19937 rng(seed);
        const int64_t n = 2 + int64_t(rng() % 300);
        CRunDoc d(n, seed, 35);
        const int64_t first = int64_t(rng() % uint64_t(n));
        const int64_t end = first + int64_t(rng() % uint64_t(n - first + 1));
        std::ostringstream log;
        log << "seed " << seed << (flagged ? " flagged" : " empty") << " n " << n << " [" << first << ", " << end
            << ")";
        std::vector<bool> marked(static_cast<size_t>(n));
        for (auto&& m : marked)
            m = rng() % 3 == 0;
        const std::u16string before = WholeText(d.doc);
        std::vector<std::u16string> expected;
        int64_t removed = 0;
        if (flagged) {
            d.Mark(marked);
            expected = Without(d.lines, first, end, [&](int64_t i) { return bool(marked[size_t(i)]); });
            // A marked last line stays as an empty line.
            if (end == n && marked[size_t(n - 1)])
                expected.push_back(u"");
            removed = DeleteFlaggedLines(&d.doc, nullptr, first, end);
        } else {
            const int64_t stop = std::min(end, n - 1);
            expected = Without(d.lines, first, stop, [&](int64_t i) { return d.lines[size_t(i)].empty(); });
            removed = RemoveEmptyLinesRange(&d.doc, nullptr, first, end);
        }
        const bool emptied = flagged && end == n && marked[size_t(n - 1)];
        ASSERT_EQ(removed, n - int64_t(expected.size()) + (emptied ? 1 : 0)) << log.str();
        ASSERT_EQ(Texts(d.doc), expected) << log.str();
        if (removed == 0) {
            EXPECT_EQ(d.doc.m_UndoList.Size(), 0u) << log.str();
            continue;
        }
        d.doc.SetViewLines(0, d.doc.GetLineCount(), -1, false);
        const std::u16string after = WholeText(d.doc);
        ASSERT_TRUE(Replay(d.doc, false)) << log.str();
        const std::u16string undone = WholeText(d.doc);
        if (undone != before) {
            // Line number, * when marked, length, line end (C CR LF, R CR, L LF).
            std::string dump;
            for (int64_t i = std::max<int64_t>(first - 3, 0); i < std::min(end + 3, n); ++i)
                dump += std::to_string(i) + (marked[size_t(i)] ? "*" : " ") +
                        std::to_string(d.lines[size_t(i)].size()) + "CRL?"[d.ends[size_t(i)] & 3] + " ";
            ADD_FAILURE() << dump;
        }
        ASSERT_TRUE(undone == before) << log.str() << "\n" << FirstDifference(undone, before);
        EXPECT_FALSE(Replay(d.doc, false)) << "one undo step: " << log.str();
        ASSERT_TRUE(Replay(d.doc, true)) << log.str();
        ASSERT_TRUE(WholeText(d.doc) == after) << log.str();
    }
}

TEST_F(LineRuns, EndLineIsNeverRemoved)
{
    CRunDoc d(6, 1, 0);
    for (int64_t y : {1, 2, 5}) {
        d.doc.RecordAt(y)->m_pText = &EmptyStrStruct;
        d.lines[size_t(y)].clear();
    }
    EXPECT_EQ(RemoveEmptyLinesRange(&d.doc, nullptr, 0, 6), 2) << "the last line stays even when empty";
    EXPECT_EQ(d.doc.GetLineCount(), 4);
    CRunDoc e(6, 1, 0);
    e.doc.RecordAt(3)->m_pText = &EmptyStrStruct;
    EXPECT_EQ(RemoveEmptyLinesRange(&e.doc, nullptr, 0, 3), 0) << "the end line is outside the range";
}

// Marks without a marked-line count are not removed by the compaction: nothing may be
// recorded for them either, or an undo would insert lines that are still there.
TEST_F(LineRuns, MarksWithoutACountRecordNothing)
{
    CRunDoc d(6, 8, 0);
    d.Mark({false, true, true, false, false, false});
    d.doc.m_nFlaggedLines = 0;
    EXPECT_EQ(DeleteFlaggedLines(&d.doc, nullptr, 0, 6), 0);
    EXPECT_EQ(d.doc.GetLineCount(), 6);
    EXPECT_EQ(d.doc.m_UndoList.Size(), 0u);
}

TEST_F(LineRuns, EveryLineMarkedIsOneDeletion)
{
    CRunDoc d(7, 2, 20);
    d.Mark(std::vector<bool>(7, true));
    const std::u16string before = WholeText(d.doc);
    EXPECT_EQ(DeleteFlaggedLines(&d.doc, nullptr, 0, 7), 7);
    ASSERT_EQ(d.doc.GetLineCount(), 1) << "the last line stays, empty";
    EXPECT_EQ(d.doc.TextOf(0), u"");
    d.doc.SetViewLines(0, 1, -1, false);
    EXPECT_EQ(d.doc.m_UndoList.Size(), 1u);
    ASSERT_TRUE(Replay(d.doc, false));
    EXPECT_TRUE(WholeText(d.doc) == before);
}

// A run ending on the line before a caller's end is not the document's last line: its
// record takes the line end with it, so undo does not join two lines.
TEST_F(LineRuns, RunBeforeTheEndKeepsItsLineEnd)
{
    CRunDoc d(5, 4, 0);
    std::vector<bool> marked(5, false);
    marked[2] = marked[3] = true;
    d.Mark(marked);
    const std::u16string before = WholeText(d.doc);
    EXPECT_EQ(DeleteFlaggedLines(&d.doc, nullptr, 1, 4), 2);
    EXPECT_EQ(Texts(d.doc), (std::vector<std::u16string>{d.lines[0], d.lines[1], d.lines[4]}));
    d.doc.SetViewLines(0, d.doc.GetLineCount(), -1, false);
    ASSERT_TRUE(Replay(d.doc, false));
    EXPECT_TRUE(WholeText(d.doc) == before);
    EXPECT_EQ(d.doc.GetLineCount(), 5);
}

// The user declines at the second run (too many lines for undo): nothing removed, no record
// of the first run left behind, so an undo afterwards changes nothing.
TEST_F(LineRuns, DeclinedSecondRunLeavesNoStrayRecord)
{
    for (bool flagged : {false, true}) {
        SCOPED_TRACE(flagged ? "flagged" : "empty");
        CRunDoc d(20, 5, 0);
        // An earlier step that must survive as it is.
        d.doc.SaveHistory({0, 0}, {1, 0}, HistoryOp::InsertChar, 'x', nullptr, 0, 0, false, 0);
        const size_t records = d.doc.m_UndoList.Size();
        std::vector<bool> pick(20, false);
        for (int64_t y : {2, 3, 4, 5, 6, 15}) {
            pick[size_t(y)] = true;
            if (!flagged) {
                d.doc.RecordAt(y)->m_pText = &EmptyStrStruct;
                d.lines[size_t(y)].clear();
            }
        }
        if (flagged)
            d.Mark(pick);
        g_HostSettings.m_nMaxUndoLines = 3;  // the run 2..6 is too large; 15 is not
        d.doc.m_prompt.m_bConfirm = false;
        d.doc.m_state.m_bNewUndoGroup = true;
        const std::u16string before = WholeText(d.doc);
        const int64_t result = flagged ? DeleteFlaggedLines(&d.doc, nullptr, 0, 20)
                                       : RemoveEmptyLinesRange(&d.doc, nullptr, 0, 20);
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(WholeText(d.doc) == before);
        EXPECT_EQ(d.doc.m_UndoList.Size(), records) << "the first run's record is dropped";
        EXPECT_EQ(d.doc.m_prompt.m_asked.size(), 1u);
        if (flagged) {
            EXPECT_NE(d.doc.RecordAt(15)->m_byFlags & LINE_FIND_MARK, 0) << "the marks stay";
        }
    }
}

// Agreeing to go on without undo at the span record: the lines go, and no insertion record
// is written without its deletion (an undo must not remove the lines that remain).
TEST_F(LineRuns, SpanWithoutUndoWritesNoInsertion)
{
    CRunDoc d(100010, 6, 0);
    for (int64_t y : {3, 4, 100000}) {
        d.doc.RecordAt(y)->m_pText = &EmptyStrStruct;
        d.lines[size_t(y)].clear();
    }
    // The command bracket's selection step was recorded: the new-step flag is clear.
    d.doc.SaveHistory({0, 0}, {1, 0}, HistoryOp::InsertChar, 'x', nullptr, 0, 0, false, 0);
    ASSERT_FALSE(d.doc.m_state.m_bNewUndoGroup);
    g_HostSettings.m_nMaxUndoLines = 1000;
    d.doc.m_prompt.m_bConfirm = true;
    EXPECT_EQ(RemoveEmptyLinesRange(&d.doc, nullptr, 0, 100009), 3);
    EXPECT_EQ(d.doc.m_UndoList.Size(), 0u) << "history cleared, nothing recorded after it";
    EXPECT_EQ(d.doc.GetLineCount(), 100007);
}

TEST_F(LineRuns, NarrowingEndFollowsTheRemoval)
{
    CRunDoc d(10, 7, 0);
    for (int64_t y : {2, 4}) {
        d.doc.RecordAt(y)->m_pText = &EmptyStrStruct;
        d.lines[size_t(y)].clear();
    }
    d.doc.m_nRestrictTop = 1;
    d.doc.m_nRestrictBottom = 8;
    EXPECT_EQ(RemoveEmptyLinesRange(&d.doc, nullptr, 1, 8), 2);
    EXPECT_EQ(d.doc.m_nRestrictBottom, 6);
}

}  // namespace
