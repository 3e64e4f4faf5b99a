// The equal-column-count loops: the hand cases on every line storage, failures part-way
// (store, text block, read) that leave the lines from the failing one unchanged, the undo
// of a fill as one group, no records under a bulk edit, and the refused overlong lines.

#include "core/document/csv/same_count.h"

#include "core/csv/cell_count.h"
#include "core/document/str_line.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;

CSV MakeMode(bool quoted, bool escape, const char16_t* sep)
{
    return CSV(u"t", -1, sep, -1, quoted, quoted, 0, 16, 1, 0, escape, 1, false, nullptr, u'\'');
}

template <ESamePass TPass>
ov::HRESULT RunLoop(CDocCore& doc, const CSV& mode, CSameCountArgs& args)
{
    switch (SameStorageOf(&doc)) {
    case ESameStorage::Mem:
        return MakeColumnsSameLoop<ESameStorage::Mem, TPass>(&doc, mode, args);
    case ESameStorage::Wide:
        return MakeColumnsSameLoop<ESameStorage::Wide, TPass>(&doc, mode, args);
    case ESameStorage::Byte:
        return MakeColumnsSameLoop<ESameStorage::Byte, TPass>(&doc, mode, args);
    }
    return ov::E_FAIL;
}

int32_t CsvCountSeparatorsOf(const CSV& mode, const std::u16string& line)
{
    return CsvCountSeparators(&mode, line.data(), int32_t(line.size()));
}

int CountCells(const CSV& mode, const std::u16string& line)
{
    return CsvCountSeparatorsOf(mode, line) + 1;
}

std::u16string LineText(CDocCore& doc, int64_t y)
{
    return doc.GetStrLine(y)->GetCString(&doc);
}

Lines AllLines(CDocCore& doc)
{
    Lines out;
    for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
        out.push_back(LineText(doc, y));
    return out;
}

/// What the document's command does with the loops: the first line's count as the target
/// (count -1) or a fixed target, the growing pass, then the filling pass up to the last line
/// that raised the target. An empty last line is left out.
ov::HRESULT MakeSame(CDocCore& doc, const CSV& mode, int32_t count)
{
    int64_t end = doc.GetLogicalLines();
    if (end > 0 && LineText(doc, end - 1).empty())
        --end;
    if (end < 2)
        return 1;
    CSameCountArgs args;
    args.m_yEnd = end;
    if (count >= 0) {
        args.m_nTarget = count;
        return RunLoop<ESamePass::Fill>(doc, mode, args);
    }
    const std::u16string first = LineText(doc, 0);
    args.m_nTarget = CsvCountSeparatorsOf(mode, first);
    args.m_yFirst = 1;
    ov::HRESULT hr = RunLoop<ESamePass::Grow>(doc, mode, args);
    if (hr < 0 || args.m_yLastRaise == 0)
        return hr;
    CSameCountArgs fill;
    fill.m_yEnd = args.m_yLastRaise;
    fill.m_nTarget = args.m_nTarget;
    const ov::HRESULT filled = RunLoop<ESamePass::Fill>(doc, mode, fill);
    return filled < 0 ? filled : hr == 0 || filled == 0 ? 0 : 1;
}

struct CSameCase {
    const char* name;
    CSV mode;
    int32_t count;
    std::u16string text;
    Lines want;
    ov::HRESULT status;
};

std::vector<CSameCase> SameCases()
{
    const CSV comma = MakeMode(true, false, u",");
    return {
        {"first_line_sets_target", comma, -1, u"a,b,c\na\na,b", {u"a,b,c", u"a,,", u"a,b,"}, 0},
        {"raised_target_fills_earlier_lines", comma, -1, u"a\na,b,c\na,b", {u"a,,", u"a,b,c", u"a,b,"}, 0},
        {"empty_middle_line_filled", comma, -1, u"a,b\n\na", {u"a,b", u",", u"a,"}, 0},
        {"empty_last_line_left_out", comma, -1, u"a,b\na\n", {u"a,b", u"a,", u""}, 0},
        {"count_one", comma, 1, u"a,b,c,d\na", {u"a,b,c,d", u"a,"}, 0},
        {"nothing_to_fill", comma, -1, u"a,b\nc,d", {u"a,b", u"c,d"}, 1},
        {"escaped_separator", MakeMode(false, true, u","), -1, u"a\\,b\na,b", {u"a\\,b,", u"a,b"}, 0},
        {"quoted_separator", comma, -1, u"'a,b',c\na,b,c", {u"'a,b',c,", u"a,b,c"}, 0},
        {"two_unit_separator", MakeMode(false, false, u"::"), -1, u"a::b::c\na:b", {u"a::b::c", u"a:b::::"}, 0},
        {"single_line_does_nothing", comma, 3, u"a", {u"a"}, 1},
    };
}

class SameCountStorage : public testing::TestWithParam<EDocStorage> {};

TEST_P(SameCountStorage, EdgeCases)
{
    for (const CSameCase& c : SameCases()) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, GetParam(), c.text, file));
        EXPECT_EQ(MakeSame(doc, c.mode, c.count), c.status);
        EXPECT_EQ(AllLines(doc), c.want);
    }
}

// Seeded lines with a failure at a random line: the loop stops there, the lines before are
// filled and those from it on are unchanged; under a bulk edit nothing is recorded.
TEST_P(SameCountStorage, FailurePartWayLeavesTheRestUnchanged)
{
    const CSV mode = MakeMode(true, false, u",");
    std::mt19937 rng(104);
    for (int round = 0; round < 30; ++round) {
        Lines lines;
        std::u16string text;
        const int n = 3 + int(rng() % 20);
        for (int i = 0; i < n; ++i) {
            std::u16string line = u"x";
            for (unsigned k = rng() % 4; k > 0; --k)
                line += rng() % 3 ? u",y" : u",'p,q'";
            lines.push_back(line);
            text += line + u"\n";
        }
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, GetParam(), text, file));
        doc.m_state.m_bBulkEdit = true;
        const bool fileBacked = SameStorageOf(&doc) != ESameStorage::Mem;
        CSameCountFault fault{int64_t(rng() % unsigned(n)), uint8_t(1 + rng() % (fileBacked ? 3 : 2))};
        CSameCountArgs args;
        args.m_yEnd = n;
        args.m_nTarget = 3;
        args.m_pFault = &fault;
        SCOPED_TRACE("round " + std::to_string(round) + " line " + std::to_string(fault.m_nLine) + " kind " +
                     std::to_string(fault.m_nKind));
        const ov::HRESULT hr = RunLoop<ESamePass::Fill>(doc, mode, args);
        const Lines now = AllLines(doc);
        // A store or block fault only strikes a line that needs filling.
        const bool struck = fault.m_nKind == 3 || CountCells(mode, lines[size_t(fault.m_nLine)]) < 4;
        if (!struck) {
            EXPECT_GE(hr, 0);
            EXPECT_EQ(args.m_yStopped, -1);
            continue;
        }
        EXPECT_LT(hr, 0);
        ASSERT_EQ(args.m_yStopped, fault.m_nLine);
        for (int64_t y = 0; y < n; ++y) {
            const std::u16string& old = lines[size_t(y)];
            if (y >= fault.m_nLine)
                EXPECT_EQ(now[size_t(y)], old) << y;
            else
                EXPECT_EQ(CountCells(mode, now[size_t(y)]), std::max(4, CountCells(mode, old))) << y;
        }
        EXPECT_TRUE(doc.m_UndoList.Empty());
    }
}

// Standalone, with the history on: every filled line is one record of one group, and one
// undo gives all the lines back.
TEST_P(SameCountStorage, OneUndoRemovesTheWholeFill)
{
    const CSV mode = MakeMode(true, false, u",");
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    const Lines before = {u"a", u"a,b,c", u"a,b", u"", u"a,'b,c'"};
    ASSERT_TRUE(FillDocument(doc, GetParam(), u"a\na,b,c\na,b\n\na,'b,c'", file));
    doc.m_state.m_bNewUndoGroup = true;
    ASSERT_EQ(MakeSame(doc, mode, -1), 0);
    EXPECT_EQ(AllLines(doc), (Lines{u"a,,", u"a,b,c", u"a,b,", u",,", u"a,'b,c',"}));
    EXPECT_EQ(doc.m_UndoList.Size(), 4u);
    CPointU caret, selStart, selEnd;
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    doc.m_state.m_bNewUndoGroup = true;
    ASSERT_TRUE(doc.UndoRedo(caret, false, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31,
                             cell));
    delete sels;
    EXPECT_EQ(AllLines(doc), before);
}

INSTANTIATE_TEST_SUITE_P(AllStorages, SameCountStorage, testing::ValuesIn(AllDocStorages),
                         [](const testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

TEST(SameCount, RefusesBadModesAndOverlongLines)
{
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"a\nb", file));
    CSV bare = MakeMode(true, false, u",");
    bare.m_szDelimiter[0] = 0;
    bare.m_nDelimiterLen = 0;
    CSameCountArgs args;
    args.m_yEnd = 2;
    args.m_nTarget = 3;
    EXPECT_EQ((MakeColumnsSameLoop<ESameStorage::Mem, ESamePass::Fill>(&doc, bare, args)), ov::E_INVALIDARG);

    // A script's column count near INT32_MAX: refused before any line is touched.
    const CSV pair = MakeMode(false, false, u"::");
    args.m_nTarget = INT32_MAX - 1;
    EXPECT_EQ((MakeColumnsSameLoop<ESameStorage::Mem, ESamePass::Fill>(&doc, pair, args)), E_SAME_LINE_TOO_LONG);
    EXPECT_EQ(args.m_yStopped, 0);
    const CSV comma = MakeMode(false, false, u",");
    args.m_nTarget = INT32_MAX;
    EXPECT_EQ((MakeColumnsSameLoop<ESameStorage::Mem, ESamePass::Fill>(&doc, comma, args)), E_SAME_LINE_TOO_LONG);
    EXPECT_EQ(AllLines(doc), (Lines{u"a", u"b"}));
    EXPECT_TRUE(doc.m_UndoList.Empty());
}

}  // namespace
