// View columns by line storage: logical to view, view to logical and the box-selection
// positions of lines with combining marks, wide characters, tabs and surrogate pairs are the
// same whether the lines are held in memory, in the temporary line file or read in place
// (not loaded before the first conversion) from a UTF-16 LE or a UTF-8 file.

#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CColumnLine {
    const char* name;
    std::u16string text;
};

const CColumnLine ColumnLines[] = {
    {"combining", u"ae\u0301b\u0308\u0323c"},
    {"wide", u"a\u4E2D\u6587b\u3042"},
    {"combining_and_wide", u"\u4E2Da\u0301\u6587e\u0301x"},
    {"tabs", u"a\tb\u0301\t\u4E2D\tc"},
    {"surrogate_pairs", u"a\U0001F600b\U00020000c\U0001D11E"},
    {"astral_with_mark", u"\U0001F600\u0301x\u4E2D\t\U00020000\u0308y"},
    {"ascii", u"plain\ttext"},
};

std::u16string ColumnText()
{
    std::u16string text;
    for (const CColumnLine& line : ColumnLines)
        text += line.text + u"\n";
    return text;
}

/// Every conversion of every line: the view column of each character position, the
/// position of each view column past the widest line, and the box positions of each pair
/// of columns.
std::vector<std::string> Conversions(CDocCore& doc)
{
    std::vector<std::string> out;
    for (int64_t y = 0; y < int64_t(std::size(ColumnLines)); ++y) {
        const int64_t len = int64_t(ColumnLines[y].text.size());
        std::ostringstream s;
        s << ColumnLines[y].name << " view:";
        for (int64_t x = 0; x <= len; ++x)
            s << ' ' << doc.LogicalToView(CPointU{x, y}, false, false).x;
        s << " logical:";
        for (int64_t c = 0; c <= 2 * len + 2; ++c) {
            const CPointU p = doc.ViewToLogical(CPointU{c, doc.LogicalToView(CPointU{0, y}, false, false).y}, 0, y);
            s << ' ' << p.x << '@' << p.y;
        }
        s << " box:";
        for (int32_t left = 0; left <= int32_t(2 * len); ++left)
            for (int32_t right = left; right <= int32_t(2 * len); right += 3) {
                int32_t a = -1, b = -1;
                doc.GetSelBoxSub(y, left, right, &a, &b, false);
                s << ' ' << a << '-' << b;
            }
        out.push_back(s.str());
    }
    return out;
}

class StorageColumns : public testing::TestWithParam<EDocStorage> {};

TEST_P(StorageColumns, SameAsMemory)
{
    CTestDoc memory;
    std::unique_ptr<CTempTestFile> memoryFile;
    ASSERT_TRUE(FillDocument(memory, EDocStorage::Memory, ColumnText(), memoryFile));
    const std::vector<std::string> expected = Conversions(memory);

    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, GetParam(), ColumnText(), file));
    const std::vector<std::string> got = Conversions(doc);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]);
    // Loaded now: the same again.
    EXPECT_EQ(Conversions(doc), expected);
}

INSTANTIATE_TEST_SUITE_P(AllStorages, StorageColumns, testing::ValuesIn(AllDocStorages),
                         [](const testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

// The reference itself: a combining mark takes no column, a wide character and a wide
// surrogate pair two, a tab runs to the next stop of 4 (the default).
TEST(StorageColumns, MemoryColumns)
{
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, ColumnText(), file));
    const int tab = doc.GetConfigTabSpace();
    auto column = [&](int64_t x, int64_t y) { return doc.LogicalToView(CPointU{x, y}, false, false).x; };
    EXPECT_EQ(column(3, 0), 2) << "a e U+0301: two columns";
    EXPECT_EQ(column(6, 0), 3) << "b with two marks: one column";
    EXPECT_EQ(column(3, 1), 5) << "a and two wide characters";
    EXPECT_EQ(column(3, 2), 3) << "wide, a U+0301";
    EXPECT_EQ(column(2, 3), tab) << "a tab";
    EXPECT_EQ(column(3, 4), 3) << "a and a wide surrogate pair";
    EXPECT_EQ(column(6, 4), 6) << "and b and another wide pair";
}

}  // namespace
