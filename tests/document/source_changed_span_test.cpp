// A deletion across lines takes its first and its last line once each, before its first
// change. Under a temporary line file the document keeps only so many loaded lines and lets
// the oldest go as another loads: at a limit of one loaded line, the fetch of the first
// line let the last line's text go, and the deletion joined nothing of the last line to the
// first (its rest was lost, the status said it worked). The documents keep their lines in
// a temporary line file (the product's own limit is larger: the fault showed only at a limit
// of one); after the deletion, Undo and Redo give back the text before and after it.

#include "core/document/basic_doc.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Lines = 40;

std::vector<std::u16string> NumberedLines()
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < Lines; ++i) {
        const std::string line = "line" + std::to_string(i);
        lines.emplace_back(line.begin(), line.end());
    }
    lines.emplace_back();
    return lines;
}

std::vector<std::u16string> TextOf(CBasicDoc& doc)
{
    std::vector<std::u16string> lines;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        lines.push_back(doc.GetLineText(y));
    return lines;
}

/// The reference: the lines with [start, end) taken out (line feeds between them).
std::vector<std::u16string> Deleted(std::vector<std::u16string> lines, CPointU start, CPointU end)
{
    const std::u16string rest = lines[size_t(end.y)].substr(size_t(end.x));
    lines[size_t(start.y)] = lines[size_t(start.y)].substr(0, size_t(start.x)) + rest;
    lines.erase(lines.begin() + start.y + 1, lines.begin() + end.y + 1);
    return lines;
}

bool Undo(CBasicDoc& doc, bool redo)
{
    CPointU caret, selStart, selEnd;
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    doc.GetEditState().m_bNewUndoGroup = true;
    const bool done =
        doc.UndoRedo(caret, redo, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31, cell);
    delete sels;
    return done;
}

TEST(SourceChangedSpan, ADeletionAcrossLinesKeepsTheRestOfItsLastLineWhateverTheLoadedLinesLimit)
{
    struct CSpan {
        const char* name;
        CPointU start, end;
    };
    const CSpan spans[] = {
        {"mid-line to mid-line two lines down", {2, 10}, {3, 12}},
        {"a line's start to mid-line", {0, 20}, {4, 21}},
        {"a line's end to the next line's end", {6, 30}, {6, 31}},
    };
    std::u16string text;
    for (const std::u16string& line : NumberedLines())
        text += line + u"\n";
    text.pop_back();
    for (const size_t limit : {size_t(1), size_t(2), size_t(256)})
    for (const CSpan& span : spans) {
        SCOPED_TRACE("limit " + std::to_string(limit) + ", " + span.name);
        std::unique_ptr<CTempTestFile> file;
        CBasicDoc doc(nullptr, nullptr);
        ASSERT_TRUE(FillDocument(doc, EDocStorage::TempFile, text, file));
        ASSERT_TRUE(doc.UsesTempFile());
        doc.m_nLoadedLimit = limit;
        const std::vector<std::u16string> before = TextOf(doc);
        ASSERT_EQ(before, NumberedLines());
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            doc.ReleaseLine(y);
        doc.GetEditState().m_bNewUndoGroup = true;
        CPointU at = span.start;
        EXPECT_EQ(doc.DeleteStringLogical(at, span.end, false, 0, true), 0);
        const std::vector<std::u16string> want = Deleted(before, span.start, span.end);
        EXPECT_EQ(TextOf(doc), want);
        EXPECT_TRUE(Undo(doc, false));
        EXPECT_EQ(TextOf(doc), before);
        EXPECT_TRUE(Undo(doc, true));
        EXPECT_EQ(TextOf(doc), want);
    }
}

}  // namespace
