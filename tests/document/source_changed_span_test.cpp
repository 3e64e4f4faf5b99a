// A deletion across lines takes its first and its last line once each, before its first
// change. Under a temporary line file the document keeps only so many loaded lines and lets
// the oldest go as another loads: at a limit of one loaded line, the fetch of the first
// line let the last line's text go, and the deletion joined nothing of the last line to the
// first (its rest was lost, the status said it worked). The documents keep their lines in
// a temporary line file (the product's own limit is larger: the fault showed only at a limit
// of one); after the deletion, Undo and Redo give back the text before and after it.

#include "core/document/basic_doc.h"
#include "core/document/line_pins.h"
#include "core/runtime/config/config_core.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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

/// Each line's text with its line end kind after a bar ("line3|2": an LF).
std::vector<std::u16string> LinesOf(CBasicDoc& doc)
{
    std::vector<std::u16string> lines;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        lines.push_back(doc.GetLineText(y) + u"|" + char16_t(u'0' + doc.RecordAt(y)->GetLineEnd()));
    return lines;
}

/// The reference of a deletion over lines written by `LinesOf`: the first line keeps its
/// text before start.x and takes the rest of the last line with its end.
std::vector<std::u16string> DeletedWithEnds(std::vector<std::u16string> lines, CPointU start, CPointU end)
{
    lines[size_t(start.y)] = lines[size_t(start.y)].substr(0, size_t(start.x)) + lines[size_t(end.y)].substr(size_t(end.x));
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


// The line store's pin: a pinned line keeps its loaded text while other lines load past
// the loaded-lines limit, and while pending releases run; once the pin goes, the next load
// makes room again. The pin, and the release it kept pending, follow the line when lines
// are inserted above it.
TEST(SourceChangedSpan, APinnedLineKeepsItsLoadedTextWhileOtherLinesLoad)
{
    std::u16string text;
    for (const std::u16string& line : NumberedLines())
        text += line + u"\n";
    text.pop_back();
    std::unique_ptr<CTempTestFile> file;
    CBasicDoc doc(nullptr, nullptr);
    ASSERT_TRUE(FillDocument(doc, EDocStorage::TempFile, text, file));
    doc.m_nLoadedLimit = 1;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        doc.ReleaseLine(y);
    {
        const CLinePins pins(doc, {3});
        ASSERT_NE(doc.GetStrLine(3), nullptr);
        ASSERT_NE(doc.GetStrLine(5), nullptr);
        ASSERT_NE(doc.GetStrLine(7), nullptr);
        EXPECT_TRUE(doc.RecordAt(3)->InMemory()) << "a pinned line was let go";
        EXPECT_FALSE(doc.RecordAt(5)->InMemory()) << "an unpinned line stayed past the limit";
        doc.m_anReleasePending.push_back(3);
        doc.ReleasePendingLines();
        EXPECT_TRUE(doc.RecordAt(3)->InMemory()) << "a pending release took a pinned line";
        EXPECT_EQ(doc.m_anReleasePending, std::vector<int64_t>{3});
        CPointU at{0, 0};
        ASSERT_EQ(doc.InsertStringLogical(at, u"new\n", false, false, false, 0, 0, CDocCore::CInsertOptions{}), 0);
        EXPECT_TRUE(doc.IsPinnedLine(4)) << "the pin did not follow its line";
        EXPECT_FALSE(doc.IsPinnedLine(3));
        EXPECT_EQ(doc.m_anReleasePending, std::vector<int64_t>{4}) << "the pending release did not follow its line";
    }
    EXPECT_FALSE(doc.IsPinnedLine(4));
    ASSERT_NE(doc.GetStrLine(9), nullptr);
    EXPECT_FALSE(doc.RecordAt(4)->InMemory()) << "the line stayed loaded after its pin went";
}

// Every edit that has two lines before it changes them, at loaded-line limits of one and
// two lines and at the product's own: the text after it, and after Undo and Redo, is the
// reference's. Before the pins, a block comment over two lines at a limit of one lost the
// end line's text while it measured it, and put its closing delimiter at that line's start.
TEST(SourceChangedSpan, EditsOfTwoLinesKeepBothWhateverTheLoadedLinesLimit)
{
    struct CEdit {
        const char* name;
        std::function<bool(CBasicDoc&)> run;
        std::function<void(std::vector<std::u16string>&)> reference;
    };
    const CEdit edits[] = {
        {"a deletion over two lines",
         [](CBasicDoc& d) {
             CPointU at{3, 11};
             return d.DeleteStringLogical(at, {2, 12}, false, 0, true) == 0;
         },
         [](std::vector<std::u16string>& l) { l = DeletedWithEnds(l, {3, 11}, {2, 12}); }},
        {"a deletion within one line",
         [](CBasicDoc& d) {
             CPointU at{1, 14};
             return d.DeleteStringLogical(at, {4, 14}, false, 0, true) == 0;
         },
         [](std::vector<std::u16string>& l) { l[14].erase(1, 3); }},
        {"a deletion over many lines",
         [](CBasicDoc& d) {
             CPointU at{2, 5};
             return d.DeleteStringLogical(at, {3, 25}, false, 0, true) == 0;
         },
         [](std::vector<std::u16string>& l) { l = DeletedWithEnds(l, {2, 5}, {3, 25}); }},
        {"a block comment over two lines",
         [](CBasicDoc& d) {
             CPointU start{2, 20}, end{4, 21};
             int shift = 0;
             return d.CommentLogical(end, start, true, shift);
         },
         [](std::vector<std::u16string>& l) {
             l[21].insert(4, u"*/");
             l[20].insert(2, u"/*");
         }},
        {"a typed line feed after a CR line",
         [](CBasicDoc& d) {
             CPointU at{0, 31};
             return d.InsertStringLogical(at, u"\n", false, false, false, 0, 0, CDocCore::CInsertOptions{}) == 0;
         },
         [](std::vector<std::u16string>& l) { l[30] = u"line30|0"; }},
        {"text typed between the CR and the LF of a line",
         [](CBasicDoc& d) {
             CPointU at{int64_t(d.GetLineLength(35, true)) + 1, 35};
             return d.InsertStringLogical(at, u"x", false, false, false, 0, 0, CDocCore::CInsertOptions{}) == 0;
         },
         [](std::vector<std::u16string>& l) {
             l[35] = u"line35|1";
             l.insert(l.begin() + 36, u"x|2");
         }},
    };
    std::u16string text;
    const std::vector<std::u16string> numbered = NumberedLines();
    for (size_t i = 0; i < numbered.size(); ++i)
        text += numbered[i] + (i + 1 == numbered.size() ? u"" : i == 30 ? u"\r" : i == 35 ? u"\r\n" : u"\n");
    CConfigCore config;
    ov::MakeDefaultCustomizeInfo(-1, config.m_CustomizeInfo);
    std::memcpy(config.m_CustomizeInfo.m_szMultiCommentBegin, u"/*", 3 * sizeof(char16_t));
    std::memcpy(config.m_CustomizeInfo.m_szMultiCommentEnd, u"*/", 3 * sizeof(char16_t));
    for (const size_t limit : {size_t(1), size_t(2), size_t(256)})
    for (const EDocStorage storage : {EDocStorage::TempFile, EDocStorage::Utf8File})
    for (const CEdit& edit : edits) {
        SCOPED_TRACE("limit " + std::to_string(limit) + ", " + DocStorageName(storage) + ", " + edit.name);
        std::unique_ptr<CTempTestFile> file;
        CBasicDoc doc(nullptr, nullptr);
        ASSERT_TRUE(FillDocument(doc, storage, text, file));
        doc.m_pConfig = &config;
        doc.m_nLoadedLimit = limit;
        const std::vector<std::u16string> before = LinesOf(doc);
        ASSERT_EQ(TextOf(doc), numbered);
        std::vector<std::u16string> want = before;
        edit.reference(want);
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            doc.ReleaseLine(y);
        doc.GetEditState().m_bNewUndoGroup = true;
        EXPECT_TRUE(edit.run(doc));
        EXPECT_EQ(LinesOf(doc), want);
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            doc.ReleaseLine(y);
        EXPECT_TRUE(Undo(doc, false));
        EXPECT_EQ(LinesOf(doc), before);
        EXPECT_TRUE(Undo(doc, true));
        EXPECT_EQ(LinesOf(doc), want);
        doc.m_pConfig = nullptr;
    }
}

}  // namespace
