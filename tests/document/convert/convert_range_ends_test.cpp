// The ends of a converted range: under a filter in force the lines it hides stay as they are
// at the range's first and last line as between them; and a file read in place that changed
// on disk is refused before any line changes, even when the first lines are held in memory.

#include "core/document/convert/convert_data.h"
#include "core/document/read/source_watch.h"
#include "tests/document/convert/convert_doc.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace convert_test;

constexpr uint32_t Upper = 1;

/// The text of line y as the user sees it.
std::u16string LineText(CConvertDoc& d, int64_t y)
{
    return d.doc.TextOf(y);
}

// Each row is a plain range over five lines, two or three of them hidden: the hidden lines
// keep their text wherever they lie (the partial first line, the partial last line, or
// between), the shown lines in the range are upper-cased.
TEST(ConvertRangeEnds, LinesHiddenByTheFilterStayAsTheyAreAtBothEnds)
{
    struct CCase {
        const char* name;
        std::vector<int64_t> hidden;
        CPointU start, end;
    };
    const CCase cases[] = {
        {"a_hidden_first_line_started_mid_line", {0, 2}, {1, 0}, {5, 4}},
        {"a_hidden_last_line_ended_mid_line", {2, 4}, {0, 0}, {2, 4}},
        {"hidden_lines_at_both_ends_mid_line", {0, 4}, {2, 0}, {1, 4}},
        {"the_whole_document_hidden_ends", {0, 2, 4}, {0, 0}, {5, 4}},
        {"one_hidden_line_part_of_it", {1}, {1, 1}, {3, 1}},
    };
    const std::vector<std::u16string> lines = {u"ab cd", u"ef gh", u"ij kl", u"mn op", u"qr st"};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(EStore::Memory, lines));
        SetFilterInForce(d.doc, true);
        for (const int64_t y : c.hidden)
            d.doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
        d.doc.ReCalcPos(true, 0, -1, false);
        d.doc.SetViewLines(0, d.doc.GetLineCount(), -1, false);
        long changed = 0;
        CPointU end = c.end;
        ASSERT_GE(d.Convert(Upper, c.start, end, changed), 0);
        for (int64_t y = 0; y < int64_t(lines.size()); ++y) {
            std::u16string want = lines[size_t(y)];
            const bool isHidden = std::find(c.hidden.begin(), c.hidden.end(), y) != c.hidden.end();
            if (!isHidden && y >= c.start.y && y <= c.end.y) {
                const size_t from = y == c.start.y ? size_t(c.start.x) : 0;
                const size_t to = y == c.end.y ? size_t(c.end.x) : want.size();
                for (size_t i = from; i < to; ++i)
                    if (want[i] >= u'a' && want[i] <= u'z')
                        want[i] = char16_t(want[i] - 32);
            }
            EXPECT_EQ(LineText(d, y), want) << "line " << y << (isHidden ? " (hidden)" : "");
        }
    }
}

// A file read in place (UTF-8 and UTF-16 LE) whose first lines were edited (held in memory,
// the run's first piece) and which then changed on disk: the conversion of the range, from
// the first line's start (the run alone) or from inside it (the first line on its own first),
// is refused with the file-changed status and no line changes, the edited ones included.
TEST(ConvertRangeEnds, AChangedFileIsRefusedBeforeTheFirstPieceHeldInMemory)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back(u"line " + std::u16string(1, char16_t(u'a' + i % 26)) + u" caf\u00E9");
    for (const EStore store : {EStore::Utf8, EStore::Utf16Le})
    for (const int32_t startX : {0, 2}) {
        SCOPED_TRACE(std::string(StoreName(store)) + " from column " + std::to_string(startX));
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(store, lines));
        for (int64_t y = 0; y < 3; ++y) {
            CPointU at{0, y};
            ASSERT_GE(d.doc.InsertStringLogical(at, u"x", false, false, false, 0, 0, CDocCore::CInsertOptions{}), 0);
        }
        ASSERT_TRUE(RangeReadsSourceFile(d.doc, 0, d.doc.GetLineCount()));
        std::vector<std::u16string> before;
        for (int64_t y = 0; y < 3; ++y)
            before.push_back(LineText(d, y));
        ov::test::RewriteInPlace(std::string(d.file->m_path.begin(), d.file->m_path.end()),
                                 std::string(FileBytes(d).size(), 'Q'));
        long changed = 0;
        const int64_t last = d.doc.GetLineCount() - 1;
        CPointU end{d.doc.GetLineLength(last, true), last};
        EXPECT_EQ(uint32_t(d.Convert(Upper, {startX, 0}, end, changed)), uint32_t(E_SOURCE_CHANGED));
        EXPECT_EQ(changed, 0);
        for (int64_t y = 0; y < 3; ++y)
            EXPECT_EQ(d.doc.RecordAt(y)->m_pText ? std::u16string(d.doc.RecordAt(y)->m_pText->Text(),
                                                                  size_t(d.doc.RecordAt(y)->m_pText->m_nLen))
                                                 : u"(in the file)",
                      before[size_t(y)])
                << "line " << y;
    }
}

}  // namespace
