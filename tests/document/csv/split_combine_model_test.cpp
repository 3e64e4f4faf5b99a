// Model check of combining columns and splitting a column into lines, with undo and redo:
// seeded documents of rows go through random steps, and after every step the document's
// lines are the rows of a vector-of-rows model that applies the same rules.

#include "core/document/csv/split_column.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Row = std::vector<std::u16string>;
using Rows = std::vector<Row>;

std::u16string JoinCells(const Row& row, const std::u16string& sep)
{
    std::u16string out;
    for (size_t i = 0; i < row.size(); ++i)
        out += (i ? sep : u"") + row[i];
    return out;
}

std::vector<std::u16string> Cut(const std::u16string& text, char16_t sep)
{
    std::vector<std::u16string> out(1);
    for (char16_t c : text) {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

std::vector<std::u16string> Lines(const Rows& rows)
{
    std::vector<std::u16string> out;
    for (const Row& r : rows)
        out.push_back(JoinCells(r, u","));
    return out;
}

std::vector<std::u16string> LinesOf(CTestDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(doc.TextOf(i));
    return out;
}

/// Cells first..last (limited to the row) joined by "-"; a row without cell first stays.
Rows ModelCombine(Rows rows, size_t first, size_t last)
{
    for (Row& r : rows) {
        if (r.size() <= first)
            continue;
        const size_t l = std::min(last, r.size() - 1);
        Row joined(r.begin() + ptrdiff_t(first), r.begin() + ptrdiff_t(l) + 1);
        r.erase(r.begin() + ptrdiff_t(first), r.begin() + ptrdiff_t(l) + 1);
        r.insert(r.begin() + ptrdiff_t(first), JoinCells(joined, u"-"));
    }
    return rows;
}

/// Every row gets cell `column` (empty cells added), then one row per part of it at ";".
Rows ModelIntoLines(const Rows& rows, size_t column)
{
    Rows out;
    for (Row r : rows) {
        if (r.size() <= column)
            r.resize(column + 1);
        for (const std::u16string& part : Cut(r[column], u';')) {
            Row copy = r;
            copy[column] = part;
            out.push_back(copy);
        }
    }
    return out;
}

std::u16string RandomCell(std::mt19937& rng)
{
    static const char16_t* const Pieces[] = {u"a", u"b", u";", u"-", u"cd", u""};
    std::u16string out;
    const int n = int(rng() % 3);
    for (int i = 0; i < n; ++i)
        out += Pieces[rng() % std::size(Pieces)];
    return out;
}

class SplitCombineModelTest : public ::testing::TestWithParam<EDocStorage> {};

// 100 documents x 30 steps per storage (3,000 steps): combine, split into lines, undo and
// redo, each compared with the model; the steps are printed on failure.
TEST_P(SplitCombineModelTest, LinesFollowTheModelWithUndoAndRedo)
{
    CTestModes modes;
    const uint8_t mode = modes.Add(u",", true, false);
    int changes = 0, undos = 0;
    for (uint32_t seed = 0; seed < 100; ++seed) {
        std::mt19937 rng(seed * 104729u + uint32_t(GetParam()));
        Rows rows;
        const int lineCount = 1 + int(rng() % 6);
        for (int y = 0; y < lineCount; ++y) {
            Row r{u"r" + std::u16string(1, char16_t(u'0' + y % 10))};
            const int cells = int(rng() % 4);
            for (int c = 0; c < cells; ++c)
                r.push_back(RandomCell(rng));
            rows.push_back(r);
        }
        std::u16string text;
        for (const std::u16string& line : Lines(rows))
            text += (text.empty() ? u"" : u"\n") + line;
        CCsvLayoutDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, GetParam(), text, file));
        doc.m_nCsvMode = mode;
        doc.m_anSepPos = {10, 20};
        doc.m_nColumnSlotsForTest = 1 + int(rng() % 3);
        doc.m_nColumnMinLinesForTest = 1;
        std::vector<Rows> history{rows};
        size_t at = 0;
        std::ostringstream log;
        log << "seed " << seed;
        for (int step = 0; step < 30; ++step) {
            const int op = int(rng() % 4);
            const Rows& now = history[at];
            Rows next = now;
            if (op == 0) {
                const size_t first = rng() % 3, last = first + rng() % 3;
                log << " | combine " << first << ".." << last;
                const ov::HRESULT status = doc.CombineColumns(int32_t(first), int32_t(last), 2, u"-", 0, u"");
                ASSERT_GE(status, 0) << log.str();
                next = ModelCombine(now, first, last);
            } else if (op == 1) {
                const int32_t column = int32_t(1 + rng() % 3);
                log << " | into lines " << column;
                const ov::HRESULT status = doc.SplitColumn(&column, 1, 5, u";", 0, nullptr, 0, nullptr);
                ASSERT_GE(status, 0) << log.str();
                next = ModelIntoLines(now, size_t(column));
            } else if (op == 2) {
                log << " | undo";
                if (at == 0)
                    continue;
                ASSERT_TRUE(Replay(doc, false)) << log.str();
                --at;
                ++undos;
                ASSERT_EQ(LinesOf(doc), Lines(history[at])) << log.str();
                continue;
            } else {
                log << " | redo";
                if (at + 1 == history.size())
                    continue;
                ASSERT_TRUE(Replay(doc, true)) << log.str();
                ++at;
                ASSERT_EQ(LinesOf(doc), Lines(history[at])) << log.str();
                continue;
            }
            if (Lines(next) != Lines(now)) {
                history.resize(at + 1);
                history.push_back(next);
                ++at;
                ++changes;
            }
            ASSERT_EQ(LinesOf(doc), Lines(history[at])) << log.str();
        }
    }
    // The steps did change the documents and went back.
    EXPECT_GT(changes, 500);
    EXPECT_GT(undos, 200);
}

INSTANTIATE_TEST_SUITE_P(EveryStorage, SplitCombineModelTest, ::testing::ValuesIn(AllDocStorages),
                         [](const ::testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

}  // namespace
