// The listed-lines record of selected spans: laid out before its Undo into one whole-line
// replacement a changed line, each old line rebuilt from the line as the document holds it
// now; a line that cannot be read, or is not as the step left it, leaves the list as it was.

#include "core/document/history/history_list.h"
#include "core/document/history/listed_lines.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/memory/private_heap_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

/// Lines 2, 5 and 9 of a step that changed 2 and 9 (5 converted to itself): each line's
/// start, old span and new length.
struct CSpanStep {
    std::vector<int64_t> lines{2, 5, 9};
    std::vector<int32_t> oldLengths{11, 4, 7};
    std::vector<int32_t> newLengths{12, ListedLineUnchanged, 5};
    std::vector<int32_t> starts{4, 0, 2};
    std::vector<int32_t> spans{2, 4, 4};
    std::vector<uint64_t> marks{0b100};  // line 9 was marked changed
    std::u16string text = u"ss" u"WXYZ" u"abcd";
    /// The lines after the step: line 2's span "ss" made "SSS" (one longer), line 9's
    /// "abcd" made "AB" (two shorter).
    std::map<int64_t, std::u16string> now{{2, u"StraSSSe ok!"}, {5, u"WXYZ"}, {9, u"12AB5"}};
    std::map<int64_t, std::u16string> old{{2, u"Strasse ok!"}, {9, u"12abcd5"}};
    /// The hash of each line after the step, as the workers keep it.
    std::vector<uint64_t> Hashes() const
    {
        std::vector<uint64_t> out;
        for (size_t k = 0; k < lines.size(); ++k) {
            const std::u16string& line = now.at(lines[k]);
            out.push_back(ListedLineHash(line.data(), int32_t(line.size())));
        }
        return out;
    }
};

/// The record written into list as its only step, the record opening it (its lines as
/// steps from the first unless they lie too far apart, or as wide says).
void PutRecord(CHistoryList& list, const CSpanStep& s, int wide = -1)
{
    CListedLinesStep step;
    step.lines = s.lines.data();
    step.wideLines = wide < 0 ? ListedLinesWide(s.lines.front(), s.lines.back()) : wide != 0;
    step.oldLengths = s.oldLengths.data();
    step.newLengths = s.newLengths.data();
    step.starts = s.starts.data();
    step.spanLengths = s.spans.data();
    const std::vector<uint64_t> hashes = s.Hashes();
    step.hashes = hashes.data();
    step.marks = s.marks.data();
    step.text = s.text.data();
    const std::u16string shown(size_t(ListedLinesShownUnits), u'\0');
    step.shown = shown.data();
    step.count = int64_t(s.lines.size());
    step.spans = true;
    step.revision = 7;
    const int64_t units = ListedLinesUnits(step.count, int64_t(s.text.size()), true, step.wideLines);
    std::vector<char16_t> buffer(size_t(units) + 1);
    WriteListedLines(buffer.data(), step);
    CHistoryRecord record{nullptr, s.lines.front(), s.lines.back(), 0, 0, 0, 0,
                          HistoryOp::Nothing | HistoryFlag::ListedLines};
    record.SetText(list.CopyText(buffer.data(), units), units);
    list.Append(record);
}

/// Reads the lines of a map, failing as told.
class CMapReader final : public IListedLineReader {
public:
    explicit CMapReader(const std::map<int64_t, std::u16string>& lines) : m_lines(lines) {}
    const char16_t* Read(int64_t y, int32_t length, std::u16string& scratch, int32_t& status) override
    {
        status = 0;
        ++m_nReads;
        if (y == ListedLinesReadsDone) {
            status = m_nDoneStatus;
            return status < 0 ? nullptr : u"";
        }
        if (y == m_nFailAt) {
            status = m_nFailStatus;
            return nullptr;
        }
        const auto it = m_lines.find(y);
        if (it == m_lines.end() || int32_t(it->second.size()) != length)
            return nullptr;
        scratch = it->second;
        return scratch.data();
    }
    std::map<int64_t, std::u16string> m_lines;
    int64_t m_nFailAt = -5;
    int32_t m_nFailStatus = 0;
    int32_t m_nDoneStatus = 0;
    int m_nReads = 0;
};

std::vector<std::u16string> ReplacedTexts(const CHistoryList& list)
{
    std::vector<std::u16string> out;
    for (size_t i = 0; i < list.Size(); ++i)
        if (list[i].Op() == HistoryOp::ReplaceText)
            out.emplace_back(list[i].Text());
    return out;
}

}  // namespace

TEST(ListedSpans, TheLayoutRebuildsEachChangedWholeOldLineFromTheLineNow)
{
    const CSpanStep s;
    CHistoryList list;
    PutRecord(list, s);
    CMapReader reader(s.now);
    int32_t status = 1;
    ASSERT_EQ(ExpandListedLinesStep(list, HistoryRecordLimit, 0, &reader, &status), EListedLayout::Done);
    // The replacements bottom-most last, as the record of whole lines lays them out: the
    // old text of 2 and 9, each line's length after the step.
    EXPECT_EQ(ReplacedTexts(list), (std::vector<std::u16string>{s.old.at(2), s.old.at(9)}));
    std::vector<int64_t> replacedLines;
    std::vector<uint32_t> newLengths;
    for (size_t i = 0; i < list.Size(); ++i)
        if (list[i].Op() == HistoryOp::ReplaceText) {
            replacedLines.push_back(list[i].topY);
            newLengths.push_back(list[i].bottomX);
        }
    EXPECT_EQ(replacedLines, (std::vector<int64_t>{2, 9}));
    EXPECT_EQ(newLengths, (std::vector<uint32_t>{12, 5}));
    EXPECT_TRUE(list[0].StartsGroup());
    for (size_t i = 0; i < list.Size(); ++i)
        EXPECT_FALSE(IsListedLinesRecord(list[i]));
}

TEST(ListedSpans, TheLinesGoInAsStepsFromTheFirstUnlessTheyLieTooFarApart)
{
    constexpr int64_t Gap = int64_t(1) << 32;
    struct CCase {
        const char* name;
        std::vector<int64_t> lines;
        bool wide;  // whole 64-bit line numbers
        int forced = -1;  // the form written whatever the lines (-1: as they need)
        bool readable = true;
    };
    const CCase cases[] = {
        {"from_the_first_line_on_one_after_another", {0, 1, 2}, false},
        {"a_first_line_past_2^32_lines_close_together", {Gap * 256, Gap * 256 + 3, Gap * 256 + 9}, false},
        {"the_widest_span_kept_in_steps", {7, 7 + Gap - 2, 7 + Gap - 1}, false},
        {"a_span_of_2^32_lines", {7, 8, 7 + Gap}, true},
        {"a_step_of_2^32_lines", {7, 7 + Gap, 8 + Gap}, true},
        {"lines_past_2^33_far_apart", {3, 3 + 2 * Gap, 3 + 5 * Gap}, true},
        {"close_lines_kept_wide", {2, 5, 9}, true, 1},
        {"a_step_of_2^32_lines_written_narrow_is_refused", {7, 7 + Gap, 8 + Gap}, false, 0, false},
        // Steps 0, 2^31, 2^31: each fits in 32 bits and they add up, but a narrow record
        // never spans 2^32 lines.
        {"a_span_of_2^32_lines_written_narrow_is_refused", {7, 7 + Gap / 2, 7 + Gap}, false, 0, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The step of CSpanStep on these lines: the first and last changed, the middle not.
        CSpanStep s;
        const std::vector<int64_t> was = s.lines;
        std::map<int64_t, std::u16string> now, old;
        for (size_t k = 0; k < was.size(); ++k) {
            now[c.lines[k]] = s.now.at(was[k]);
            if (s.old.count(was[k]))
                old[c.lines[k]] = s.old.at(was[k]);
        }
        s.lines = c.lines;
        s.now = now;
        s.old = old;
        CHistoryList list;
        PutRecord(list, s, c.forced);
        CListedLinesStep step;
        ASSERT_EQ(ReadListedLines(list[0], step), c.readable);
        CMapReader reader(s.now);
        int32_t status = 0;
        if (!c.readable) {
            EXPECT_EQ(ExpandListedLinesStep(list, HistoryRecordLimit, 0, &reader, &status), EListedLayout::Damaged);
            EXPECT_TRUE(IsListedLinesRecord(list[0]));
            continue;
        }
        EXPECT_EQ(ListedLinesWide(c.lines.front(), c.lines.back()), c.wide && c.forced < 0);
        EXPECT_EQ(step.wideLines, c.wide);
        std::vector<int64_t> numbers;
        ListedLineNumbers(step, numbers);
        EXPECT_EQ(numbers, c.lines);
        // Steps of 32 bits take less room than whole numbers.
        const int64_t textUnits = int64_t(s.text.size());
        EXPECT_EQ(list[0].TextLength(), ListedLinesUnits(3, textUnits, true, c.wide));
        EXPECT_LT(ListedLinesUnits(3, textUnits, true, false), ListedLinesUnits(3, textUnits, true, true));
        ASSERT_EQ(ExpandListedLinesStep(list, HistoryRecordLimit, 0, &reader, &status), EListedLayout::Done);
        // The replacements at the changed lines with their whole old text; the revision runs
        // cover the listed lines and no other.
        std::vector<int64_t> replaced, covered;
        for (size_t i = 0; i < list.Size(); ++i) {
            if (list[i].Op() == HistoryOp::ReplaceText)
                replaced.push_back(list[i].topY);
            if (list[i].Op() == HistoryOp::RevisionRun)
                for (int64_t y = list[i].topY; y < list[i].bottomY; ++y)
                    covered.push_back(y);
        }
        EXPECT_EQ(replaced, (std::vector<int64_t>{c.lines[0], c.lines[2]}));
        EXPECT_EQ(ReplacedTexts(list), (std::vector<std::u16string>{s.old.at(c.lines[0]), s.old.at(c.lines[2])}));
        EXPECT_EQ(covered, c.lines);
    }
}

TEST(ListedSpans, ALineThatCannotBeReadOrIsNotAsTheStepLeftItLeavesTheListAsItWas)
{
    struct CCase {
        const char* name;
        int64_t failAt;       // the line whose read fails with status (-5: none)
        int32_t status;       // its status (0: the line is not as the step left it)
        int32_t doneStatus;   // the status of the last call (the source file changed)
        int64_t grownLine;    // a line one unit longer than the step left it (-1: none)
        EListedLayout expected;
        int64_t alteredLine = -1;  // a line of the same length with its first unit changed
    };
    const CCase cases[] = {
        {"the_source_file_changed_at_the_last_line", 9, int32_t(E_SOURCE_CHANGED), 0, -1, EListedLayout::Unreadable},
        {"the_source_file_changed_after_every_read", -5, 0, int32_t(E_SOURCE_CHANGED), -1, EListedLayout::Unreadable},
        {"a_line_longer_than_the_step_left_it", -5, 0, 0, 2, EListedLayout::Damaged},
        {"the_last_line_gone", 9, 0, 0, -1, EListedLayout::Damaged},
        {"a_line_of_its_length_changed_outside_its_span", -5, 0, 0, -1, EListedLayout::Damaged, 2},
        {"the_last_line_of_its_length_changed_outside_its_span", -5, 0, 0, -1, EListedLayout::Damaged, 9},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CSpanStep s;
        CHistoryList list;
        PutRecord(list, s);
        const CHistoryRecord before = list[0];
        const std::u16string text(list[0].Text());
        const uint64_t blocks = list.m_heap.m_hHeap ? ov::detail::PrivateHeapBlockCount(list.m_heap.m_hHeap) : 0;
        CMapReader reader(s.now);
        reader.m_nFailAt = c.failAt;
        reader.m_nFailStatus = c.status;
        reader.m_nDoneStatus = c.doneStatus;
        if (c.grownLine >= 0)
            reader.m_lines[c.grownLine] += u"!";
        if (c.alteredLine >= 0)
            reader.m_lines[c.alteredLine][0] = u'#';
        int32_t status = 0;
        EXPECT_EQ(ExpandListedLinesStep(list, HistoryRecordLimit, 0, &reader, &status), c.expected);
        if (c.expected == EListedLayout::Unreadable) {
            EXPECT_EQ(status, int32_t(E_SOURCE_CHANGED));
        }
        ASSERT_EQ(list.Size(), size_t(1));
        EXPECT_EQ(list[0].string, before.string);
        EXPECT_EQ(list[0].flag, before.flag);
        EXPECT_EQ(list[0].Text(), text);
        // No text laid out so far stays behind in the heap.
        EXPECT_EQ(ov::detail::PrivateHeapBlockCount(list.m_heap.m_hHeap), blocks);
        EXPECT_GT(reader.m_nReads, 0);
    }
}

TEST(ListedSpans, ARecordOfSpansIsNeverLaidOutWithoutTheDocumentsLines)
{
    const CSpanStep s;
    CHistoryList list;
    PutRecord(list, s);
    EXPECT_EQ(ExpandListedLinesStep(list, HistoryRecordLimit, 0), EListedLayout::Damaged);
    EXPECT_TRUE(IsListedLinesRecord(list[0]));
}

TEST(ListedSpans, TheUndoListShowsTheStartOfTheWholeOldLineOfAStepThatChangedOneLine)
{
    // One changed line among three: its whole old line's start, as kept; more than one: the
    // spans (the list then shows no text).
    CSpanStep s;
    s.newLengths = {ListedLineUnchanged, ListedLineUnchanged, 5};
    CListedLinesStep step;
    step.lines = s.lines.data();
    step.oldLengths = s.oldLengths.data();
    step.newLengths = s.newLengths.data();
    step.starts = s.starts.data();
    step.spanLengths = s.spans.data();
    const std::vector<uint64_t> hashes = s.Hashes();
    step.hashes = hashes.data();
    step.marks = s.marks.data();
    step.text = s.text.data();
    std::u16string shown = s.old.at(9);
    shown.resize(size_t(ListedLinesShownUnits), u'\0');
    step.shown = shown.data();
    step.count = 3;
    step.spans = true;
    const int64_t units = ListedLinesUnits(3, int64_t(s.text.size()), true);
    CHistoryList list;
    std::vector<char16_t> buffer(size_t(units) + 1);
    WriteListedLines(buffer.data(), step);
    CHistoryRecord record{nullptr, 2, 9, 0, 0, 0, 0, HistoryOp::Nothing | HistoryFlag::ListedLines};
    record.SetText(list.CopyText(buffer.data(), units), units);
    EXPECT_EQ(ListedLinesChangedTexts(record, 2), (std::vector<std::u16string_view>{u"12abcd5"}));
    list.Append(record);
}

// The hash of a line after the step tells the layout whether the line is still as the step
// left it: any one unit changed, two neighbouring units swapped, or a word of four units
// moved to another place changes it, wherever the line's text lies in memory.
TEST(ListedSpans, TheLineHashSeesEveryUnitChangedSwappedOrMoved)
{
    std::mt19937 rng(7);
    for (int32_t n = 0; n <= 70; ++n) {
        SCOPED_TRACE(testing::Message() << "length " << n);
        std::u16string line;
        for (int32_t i = 0; i < n; ++i)
            line.push_back(char16_t(u'a' + rng() % 26));
        const uint64_t hash = ListedLineHash(line.data(), n);
        // The same units one unit further on in memory.
        const std::u16string shifted = u"#" + line;
        EXPECT_EQ(ListedLineHash(shifted.data() + 1, n), hash);
        if (n > 0) {
            EXPECT_NE(ListedLineHash(line.data(), n - 1), hash) << "a unit fewer";
        }
        for (int32_t i = 0; i < n; ++i) {
            std::u16string changed = line;
            changed[size_t(i)] = char16_t(changed[size_t(i)] ^ (1u << (rng() % 16)));
            EXPECT_NE(ListedLineHash(changed.data(), n), hash) << "unit " << i << " changed";
            if (i + 1 < n && line[size_t(i)] != line[size_t(i + 1)]) {
                std::u16string swapped = line;
                std::swap(swapped[size_t(i)], swapped[size_t(i + 1)]);
                EXPECT_NE(ListedLineHash(swapped.data(), n), hash) << "units " << i << " and " << i + 1 << " swapped";
            }
            if (i % 4 == 0 && i + 8 <= n && line.compare(size_t(i), 4, line, size_t(i + 4), 4) != 0) {
                std::u16string moved = line;
                std::swap_ranges(moved.begin() + i, moved.begin() + i + 4, moved.begin() + i + 4);
                EXPECT_NE(ListedLineHash(moved.data(), n), hash) << "words at " << i << " and " << i + 4 << " swapped";
            }
        }
    }
}
