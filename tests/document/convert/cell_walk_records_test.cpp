// Trimming the blanks of selected cells in a mode whose quoted cells hold line breaks: the
// lines of a record over several lines have the record's cells, and the blanks at a line's
// edge that a quoted cell goes on over are the cell's text, never trimmed; in every storage.

#include "tests/document/convert/convert_doc.h"
#include "tests/support/csv/test_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace convert_test;

constexpr uint32_t TrimTrailingId = 12, TrimLeadingId = 13;

TEST(CellWalkRecords, TrimsReadARecordOverSeveralLinesAsTheRecordsCells)
{
    const CSV mode = TestMode(u",", true, true, false, u'"', 10000);
    struct CCase {
        const char* name;
        uint32_t id;
        std::vector<std::u16string> lines;
        int32_t first, last;
        std::vector<std::u16string> after;
    };
    const CCase cases[] = {
        {"trailing blanks of every cell", TrimTrailingId, {u"a ,\"p  ", u"  q\",  b  "}, 0, 2,
         {u"a,\"p  ", u"  q\",  b"}},
        {"leading blanks of every cell", TrimLeadingId, {u" a,\"p  ", u"  q\",  b  "}, 0, 2,
         {u"a,\"p  ", u"  q\",b  "}},
        {"trailing blanks of the cell over the lines", TrimTrailingId, {u"a,\"p  ", u"  q\",  b  "}, 1, 1,
         {u"a,\"p  ", u"  q\",  b  "}},
        {"leading blanks of the cell after it", TrimLeadingId, {u"a,\"p  ", u"  q\",  b  "}, 2, 2,
         {u"a,\"p  ", u"  q\",b  "}},
        {"a cell over three lines", TrimLeadingId, {u"a,\"p ", u"  ", u"  q\", b"}, 1, 2,
         {u"a,\"p ", u"  ", u"  q\",b"}},
        {"the next record is its own", TrimTrailingId, {u"a,\"p ", u" q\",b ", u"c ,d "}, 0, 0,
         {u"a,\"p ", u" q\",b ", u"c,d "}},
    };
    for (EStore store : AllStores) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(StoreName(store)) + ": " + c.name);
            CModeScope modes;
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, c.lines));
            d.doc.m_nCsvMode = modes.AddMode(mode);
            d.doc.m_nConvertSlotsForTest = 2;
            d.doc.m_nConvertMinItemsForTest = 1;
            CPointU end{0, int64_t(c.lines.size()) - 1};
            long changed = 0;
            const ov::HRESULT status = d.Convert(c.id, {0, 0}, end, changed, nullptr, c.first, c.last);
            EXPECT_EQ(status, c.after == c.lines ? 1 : 0);
            EXPECT_EQ(d.Lines(), c.after);
        }
    }
}

}  // namespace
