// The word count of the pane's selection against a reference over random text drawn from
// the five word types (letters and digits, delimiters with combining marks, ideographs,
// hiragana, katakana), for stream, multi-selection, box, whole-column and cell shapes.
#include "tests/support/csv/csv_layout_double.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

namespace {

// The word type of the units the tests draw, written out independently of the table.
int RefType(char16_t c)
{
    // Letters and digits share one type, so a run such as abc123 counts as a single word.
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return 0;
    if (c == u'\u6F22' || c == u'\u5B57' || c == u'\u8A9E')
        return 2;
    if (c == u'\u304B' || c == u'\u306A' || c == u'\u30FC')
        return 3;
    if (c == u'\u30AB' || c == u'\u30BF' || c == u'\u30CA')
        return 4;
    // A combining mark counts as a delimiter here, so e, U+0301, t gives types 0, 1, 0 and two
    // words.
    return 1;  // blanks, punctuation, line ends, combining marks
}

int64_t RefWords(const std::u16string& text)
{
    int64_t words = 0;
    // Starting as if after a delimiter lets a text that opens with a word unit count that first
    // word, while an empty text stays at 0.
    int prev = 1;
    for (char16_t c : text) {
        const int t = RefType(c);
        // A word starts where the type changes to anything but a delimiter. Two ideographs
        // followed by two hiragana have types 2, 2, 3, 3 and give two words with no blank between
        // them.
        if (t != prev && t != 1)
            ++words;
        // Delimiters are remembered too; without that, the b in "a b" would look like a
        // continuation of the a.
        prev = t;
    }
    return words;
}

// Any ideograph or kana added here must also be added to RefType, which would otherwise take it
// for a delimiter. Each unit must be a whole character, since lines are drawn and cut unit by
// unit.
const std::u16string WideAlphabet = u"ab9Z  -.,\u0301\u0308\u6F22\u5B57\u8A9E\u304B\u306A\u30FC\u30AB\u30BF\u30CA";
// Plain ASCII without tabs or combining marks, because the box test uses its column numbers
// directly as indexes into the line.
const std::u16string NarrowAlphabet = u"abcxyz019  -.";

std::vector<std::u16string> RandomLines(std::mt19937& rng, const std::u16string& alphabet, int lines, int longest)
{
    std::vector<std::u16string> out;
    for (int i = 0; i < lines; ++i) {
        std::u16string line;
        // Zero is a possible length, so empty lines turn up among the drawn ones.
        const int len = std::uniform_int_distribution<int>(0, longest)(rng);
        for (int k = 0; k < len; ++k)
            line += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
        out.push_back(line);
    }
    return out;
}

CPointU RandomPos(std::mt19937& rng, const std::vector<std::u16string>& lines)
{
    // The list must not be empty, or the upper bound would fall to -1, below the lower one.
    const int64_t y = std::uniform_int_distribution<int64_t>(0, int64_t(lines.size()) - 1)(rng);
    // The upper bound is the line's length itself, so the position after the last unit can be
    // drawn.
    const int32_t x = std::uniform_int_distribution<int32_t>(0, int32_t(lines[size_t(y)].size()))(rng);
    return {x, y};
}

// Equal points are not before each other, which makes this a strict order that std::sort can use.
bool Before(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

/// The text from a to b (a first), lines joined by line feeds.
std::u16string RefText(const std::vector<std::u16string>& lines, CPointU a, CPointU b)
{
    if (a.y == b.y)
        return a.x < b.x ? lines[size_t(a.y)].substr(size_t(a.x), size_t(b.x - a.x)) : u"";
    std::u16string t = lines[size_t(a.y)].substr(size_t(a.x));
    for (int64_t y = a.y + 1; y < b.y; ++y)
        t += u"\n" + lines[size_t(y)];
    // The line feed is a delimiter to RefType, so a word at one line's end and another at the next
    // line's start count as two.
    return t + u"\n" + lines[size_t(b.y)].substr(0, size_t(b.x));
}

std::string Where(CPointU a, CPointU b)
{
    return PosText(a) + "-" + PosText(b);
}

TEST(BasicViewWords, PartExamples)
{
    const std::vector<std::pair<std::u16string, int64_t>> cases = {
        {u"abc123", 1}, {u"abc-def", 2}, {u"\u6F22\u5B57\u304B\u306A", 2}, {u"\u30AB\u30BF\u30AB\u30CA\u8A9E", 2},
        {u"e\u0301t", 2}, {u"", 0}, {u"  ", 0}, {u"a b  c", 3},
    };
    for (const auto& [text, words] : cases) {
        CPaneDoc doc;
        // The second line lies outside the selection; a count that ran past the first line's end
        // would show up as one word too many.
        doc.Load({text, u"tail"});
        CTestPaneView pane(doc);
        pane.view.JumpLogical({int32_t(text.size()), 0}, false, true, -1);
        pane.data().m_bSel = 1;
        pane.data().m_ptSelStart = {0, 0};
        pane.data().m_ptSelEnd = {int32_t(text.size()), 0};
        EXPECT_EQ(pane.view.CountSelectedWords(), words) << testing::PrintToString(std::string(text.begin(), text.end()));
    }
}

TEST(BasicViewWords, NoSelectionCountsNothing)
{
    CPaneDoc doc;
    doc.Load({u"some words here"});
    CTestPaneView pane(doc);
    EXPECT_EQ(pane.view.CountSelectedWords(), 0);
}

TEST(BasicViewWords, StreamAndMultiSelectionsMatchTheReference)
{
    // Fixed seeds make a failure repeatable with the same standard library; the distributions may
    // draw other values from the same seed in another one.
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rng(seed);
        const std::vector<std::u16string> lines = RandomLines(rng, WideAlphabet, 12, 24);
        CPaneDoc doc;
        doc.Load(lines);
        CTestPaneView pane(doc);
        for (int round = 0; round < 40; ++round) {
            CPointU a = RandomPos(rng, lines), b = RandomPos(rng, lines);
            // RefText needs the earlier point first. Equal points are left alone and stand for an
            // empty selection.
            if (Before(b, a))
                std::swap(a, b);
            SCOPED_TRACE("seed " + std::to_string(seed) + " stream " + Where(a, b));
            pane.view.JumpLogical(b, false, true, -1);
            pane.data().m_bSel = 1;
            pane.data().m_ptSelStart = a;
            pane.data().m_ptSelEnd = b;
            EXPECT_EQ(pane.view.CountSelectedWords(), RefWords(RefText(lines, a, b)));
        }
        for (int round = 0; round < 20; ++round) {
            // Up to four ordered, disjoint selections, stored bottom first.
            std::vector<CPointU> ends;
            for (int k = 0; k < 8; ++k)
                ends.push_back(RandomPos(rng, lines));
            // After sorting, the pairs (0,1), (2,3) and so on cannot overlap, though they may
            // touch or be empty. With a count of 2, only the first four of the eight points are
            // used.
            std::sort(ends.begin(), ends.end(), [](CPointU p, CPointU q) { return Before(p, q); });
            const int count = std::uniform_int_distribution<int>(1, 4)(rng);
            std::vector<CSel> sels;
            int64_t expected = 0;
            std::ostringstream log;
            for (int k = 0; k < count; ++k) {
                const CPointU s = ends[size_t(2 * k)], e = ends[size_t(2 * k + 1)];
                sels.insert(sels.begin(), CSel{s.y, e.y, e.y, int32_t(s.x), int32_t(e.x), int32_t(e.x), -1});
                // Each selection is counted by itself, so "ab" and "cd" selected separately out of
                // "abcd" add up to two words.
                expected += RefWords(RefText(lines, s, e));
                log << Where(s, e) << " ";
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + " multi " + log.str());
            // Frees the array of the round before, as the next line overwrites the only pointer to
            // it; deleting a null pointer does nothing.
            delete pane.data().m_pSelArray;
            pane.data().m_pSelArray = new std::vector<CSel>(sels);
            pane.data().m_bSel = 1;
            EXPECT_EQ(pane.view.CountSelectedWords(), expected);
        }
        // Released and set to null while the pane still exists, so that no pointer to the freed
        // array stays in its data.
        delete pane.data().m_pSelArray;
        pane.data().m_pSelArray = nullptr;
    }
}

// Box columns past a short line's end are clipped to the line.
TEST(BasicViewWords, BoxSelectionsMatchTheReference)
{
    for (unsigned seed : {5u, 6u, 7u}) {
        std::mt19937 rng(seed);
        const std::vector<std::u16string> lines = RandomLines(rng, NarrowAlphabet, 10, 20);
        CPaneDoc doc;
        doc.Load(lines);
        CTestPaneView pane(doc);
        for (int round = 0; round < 40; ++round) {
            int64_t top = std::uniform_int_distribution<int64_t>(0, 9)(rng);
            int64_t bottom = std::uniform_int_distribution<int64_t>(0, 9)(rng);
            // Columns run to 22 while lines have at most 20 units, so a box can begin or end past
            // the end of every line.
            int32_t left = std::uniform_int_distribution<int32_t>(0, 22)(rng);
            int32_t right = std::uniform_int_distribution<int32_t>(0, 22)(rng);
            if (bottom < top)
                std::swap(top, bottom);
            // A box on one line is stretched to two: 4..4 becomes 4..5, and 9..9 becomes 8..9 to
            // stay within the ten lines.
            if (top == bottom)
                bottom = std::min<int64_t>(bottom + 1, 9), top = bottom - 1;
            SCOPED_TRACE("seed " + std::to_string(seed) + " box " + Where({left, top}, {right, bottom}));
            // The caret goes to a real position on the bottom line, while the selection's end set
            // below may keep a column past the line's end.
            pane.view.JumpLogical({std::min<int32_t>(right, int32_t(lines[size_t(bottom)].size())), bottom}, false,
                                  true, -1);
            pane.data().m_bSel = 1;
            pane.data().m_bBox = 1;
            pane.data().m_ptSelStart = {left, top};
            pane.data().m_ptSelEnd = {right, bottom};
            // Only the lines were put in order above; left may exceed right, so the view also gets
            // boxes with reversed columns and the reference orders them here.
            const int32_t l = std::min(left, right), r = std::max(left, right);
            int64_t expected = 0;
            for (int64_t y = top; y <= bottom; ++y) {
                const std::u16string& line = lines[size_t(y)];
                // Clipping the start also keeps substr from throwing. For a line of 5 units and
                // columns 8 to 12, both ends become 5 and the row adds nothing.
                const size_t s = std::min<size_t>(size_t(l), line.size());
                const size_t e = std::min<size_t>(size_t(r), line.size());
                expected += RefWords(line.substr(s, e - s));
            }
            EXPECT_EQ(pane.view.CountSelectedWords(), expected);
        }
    }
}

/// The words of cells k1..k2 of a comma-separated line (none when it lacks cell k1).
int64_t RefCellWords(const std::u16string& line, int32_t k1, int32_t k2)
{
    // One cell exists from the start, so an empty line has one empty cell and "a,,b" splits into
    // a, an empty cell and b.
    std::vector<std::u16string> cells(1);
    for (char16_t c : line) {
        if (c == u',')
            cells.emplace_back();
        else
            cells.back() += c;
    }
    int64_t words = 0;
    for (int32_t k = k1; k <= k2 && size_t(k) < cells.size(); ++k)
        words += RefWords(cells[size_t(k)]);
    return words;
}

TEST(BasicViewWords, ColumnAndCellSelectionsMatchTheReference)
{
    CTestModes modes;
    for (unsigned seed : {8u, 9u, 10u}) {
        std::mt19937 rng(seed);
        std::u16string alphabet = WideAlphabet;
        // The single comma is replaced by three, which makes 3 of the 22 units separators and
        // gives lines several cells. With no quotes in the alphabet, splitting at each comma is
        // enough for the reference.
        alphabet.erase(std::remove(alphabet.begin(), alphabet.end(), u','), alphabet.end());
        alphabet += u",,,";
        const std::vector<std::u16string> lines = RandomLines(rng, alphabet, 10, 30);
        CPaneDoc doc;
        doc.Load(lines);
        doc.m_nCsvMode = modes.Add(u",", false, false);
        CTestPaneView pane(doc);
        for (int round = 0; round < 30; ++round) {
            int32_t k1 = std::uniform_int_distribution<int32_t>(0, 4)(rng);
            int32_t k2 = std::uniform_int_distribution<int32_t>(0, 4)(rng);
            if (k2 < k1)
                std::swap(k1, k2);
            const int64_t top = std::uniform_int_distribution<int64_t>(0, 9)(rng);
            const int64_t bottom = std::uniform_int_distribution<int64_t>(top, 9)(rng);
            SCOPED_TRACE("seed " + std::to_string(seed) + " columns " + std::to_string(k1) + ".." +
                         std::to_string(k2) + " lines " + std::to_string(top) + ".." + std::to_string(bottom));
            // Whole columns from the selection's top line to the document's end.
            pane.data().m_bSel = 1;
            // Start and end are the same point, so the words expected here can come only from the
            // column range set next.
            pane.data().m_ptSelStart = {0, top};
            pane.data().m_ptSelEnd = {0, top};
            // The higher column goes in as the first one, so a range given in reverse is covered
            // as well.
            pane.data().m_nSelColFirst = k2;
            pane.data().m_nSelColLast = k1;
            int64_t expected = 0;
            for (int64_t y = top; y < 10; ++y)
                expected += RefCellWords(lines[size_t(y)], k1, k2);
            EXPECT_EQ(pane.view.CountSelectedWords(), expected) << "whole columns";
            // The column range and the selection are cleared so that the cell counts below rest on
            // the anchor and the current cell alone.
            pane.data().m_nSelColFirst = pane.data().m_nSelColLast = -1;
            pane.data().m_bSel = 0;

            // The same columns as a cell selection in cell mode.
            doc.m_bCsvCellMode = 1;
            // The anchor takes the bottom line and higher column and the current cell the opposite
            // corner, so the range runs backwards.
            pane.data().m_ptCellAnchor = {k2, bottom};
            pane.data().m_ptCell = {k1, top};
            expected = 0;
            for (int64_t y = top; y <= bottom; ++y)
                expected += RefCellWords(lines[size_t(y)], k1, k2);
            EXPECT_EQ(pane.view.CountSelectedWords(), expected) << "cells";
            pane.data().m_bCellEdit = 1;
            EXPECT_EQ(pane.view.CountSelectedWords(), 0) << "a cell being edited without a selection";
            // The pane and document serve all rounds, so both flags are reset before the next
            // whole-column check.
            pane.data().m_bCellEdit = 0;
            doc.m_bCsvCellMode = 0;
        }
    }
}

}  // namespace
