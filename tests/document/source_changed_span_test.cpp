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
#include "tests/document/join/alloc_countdown.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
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

/// The caret an edit answers when it worked.
std::optional<CPointU> Answer(bool done, CPointU caret)
{
    return done ? std::optional<CPointU>(caret) : std::nullopt;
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

// Pins made when memory runs out: the scope that could not be made pins nothing (no line
// stays pinned for good), and the pins made before it stay.
TEST(SourceChangedSpan, PinsThatRunOutOfMemoryPinNothing)
{
    CBasicDoc doc(nullptr, nullptr);
    doc.NewDocument(2);
    for (const int64_t k : {1, 2}) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
        doc.m_aPinnedLines.clear();
        doc.m_aPinnedLines.shrink_to_fit();
        bool threw = false;
        {
            const CAllocationCountdown countdown(k);
            try {
                const CLinePins pins(doc, {3, 5});
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            EXPECT_TRUE(countdown.Fired());
        }
        EXPECT_TRUE(threw);
        EXPECT_TRUE(doc.m_aPinnedLines.empty()) << "a line stayed pinned";
    }
    const CLinePins outer(doc, {7});
    doc.m_aPinnedLines.shrink_to_fit();
    {
        const CAllocationCountdown countdown(1);
        EXPECT_THROW(CLinePins(doc, {3, 5}), std::bad_alloc);
    }
    EXPECT_EQ(doc.m_aPinnedLines, std::vector<int64_t>{7});
}

// A deletion of the visible lines of a range in a filtered document takes scattered lines
// out: a pin below the range, and the pending release it kept, follow their line to its
// new number (the line the pin holds keeps its text), and a pin on a removed line pins
// nothing.
TEST(SourceChangedSpan, APinAndItsPendingReleaseFollowTheirLineOverADeletionOfVisibleLines)
{
    std::u16string text;
    for (const std::u16string& line : NumberedLines())
        text += line + u"\n";
    text.pop_back();
    std::unique_ptr<CTempTestFile> file;
    CBasicDoc doc(nullptr, nullptr);
    ASSERT_TRUE(FillDocument(doc, EDocStorage::TempFile, text, file));
    doc.m_nLoadedLimit = 1;
    SetFilterInForce(doc, true);
    for (const int64_t y : {12, 15})
        doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
    const CLinePins pins(doc, {30, 11});
    ASSERT_NE(doc.GetStrLine(30), nullptr);
    doc.m_anReleasePending.push_back(30);
    doc.GetEditState().m_bNewUndoGroup = true;
    ASSERT_EQ(doc.DeleteNotHiddenString({0, 10}, {0, 20}, false), 0);
    int64_t moved = -1;
    for (int64_t y = 0; y < doc.GetLineCount() && moved < 0; ++y)
        if (doc.GetLineText(y) == u"line30")
            moved = y;
    ASSERT_GT(moved, 0);
    ASSERT_LT(moved, 30);
    EXPECT_EQ(doc.m_aPinnedLines, (std::vector<int64_t>{moved, -1})) << "the pins did not follow their lines";
    EXPECT_EQ(doc.m_anReleasePending, std::vector<int64_t>{moved}) << "the pending release did not follow its line";
    EXPECT_TRUE(doc.RecordAt(moved)->InMemory());
}

// Every edit that has two lines before it changes them, at loaded-line limits of one and
// two lines and at the product's own: the text after it, and after Undo and Redo, is the
// reference's. Before the pins, a block comment over two lines at a limit of one lost the
// end line's text while it measured it, and put its closing delimiter at that line's start.
TEST(SourceChangedSpan, EditsOfTwoLinesKeepBothWhateverTheLoadedLinesLimit)
{
    struct CEdit {
        const char* name;
        /// The caret the edit answers, or none when it failed.
        std::function<std::optional<CPointU>(CBasicDoc&)> run;
        std::function<void(std::vector<std::u16string>&)> reference;
    };
    CConfigCore config;
    ov::MakeDefaultCustomizeInfo(-1, config.m_CustomizeInfo);
    std::memcpy(config.m_CustomizeInfo.m_szMultiCommentBegin, u"/*", 3 * sizeof(char16_t));
    std::memcpy(config.m_CustomizeInfo.m_szMultiCommentEnd, u"*/", 3 * sizeof(char16_t));
    // Enter's auto-indent (on for its row only) walks up the lines to the last statement's
    // end: the numbered lines end none, so it reads every line above.
    config.m_CustomizeInfo.m_bRegexIndent = 0;
    config.m_CustomizeInfo.m_chEndOfStatement = u';';
    config.m_CustomizeInfo.m_chIndentBegin = u'{';
    config.m_CustomizeInfo.m_chIndentEnd = u'}';
    const CEdit edits[] = {
        {"a deletion over two lines",
         [](CBasicDoc& d) {
             CPointU at{3, 11};
             return Answer(d.DeleteStringLogical(at, {2, 12}, false, 0, true) == 0, at);
         },
         [](std::vector<std::u16string>& l) { l = DeletedWithEnds(l, {3, 11}, {2, 12}); }},
        {"a deletion within one line",
         [](CBasicDoc& d) {
             CPointU at{1, 14};
             return Answer(d.DeleteStringLogical(at, {4, 14}, false, 0, true) == 0, at);
         },
         [](std::vector<std::u16string>& l) { l[14].erase(1, 3); }},
        {"a deletion over many lines",
         [](CBasicDoc& d) {
             CPointU at{2, 5};
             return Answer(d.DeleteStringLogical(at, {3, 25}, false, 0, true) == 0, at);
         },
         [](std::vector<std::u16string>& l) { l = DeletedWithEnds(l, {2, 5}, {3, 25}); }},
        {"a block comment over two lines",
         [](CBasicDoc& d) {
             CPointU start{2, 20}, end{4, 21};
             int shift = 0;
             return Answer(d.CommentLogical(end, start, true, shift), start);
         },
         [](std::vector<std::u16string>& l) {
             l[21].insert(4, u"*/");
             l[20].insert(2, u"/*");
         }},
        {"a line feed put right after the CR of a CR line",
         [](CBasicDoc& d) {
             CPointU at{int64_t(d.GetLineLength(30, true)) + 1, 30};
             return Answer(d.InsertStringLogical(at, u"\n", false, false, false, 0, 0, CDocCore::CInsertOptions{}) == 0, at);
         },
         [](std::vector<std::u16string>& l) { l[30] = u"line30|0"; }},
        {"a typed line feed at the start of the line after a CR line",
         [](CBasicDoc& d) {
             CPointU at{0, 31};
             return Answer(d.InsertStringLogical(at, u"\n", false, false, false, 0, 0, CDocCore::CInsertOptions{}) == 0, at);
         },
         [](std::vector<std::u16string>& l) { l.insert(l.begin() + 31, u"|2"); }},
        {"Enter in mid-line with auto-indent and a statement run above",
         [&config](CBasicDoc& d) {
             CCustomizeInfo& info = config.m_CustomizeInfo;
             info.m_bAutoIndent = 1;
             const CPointU caret = d.InsertLineBreak({3, 25}, 0xFF, false, 0);
             info.m_bAutoIndent = 0;
             return std::optional<CPointU>(caret);
         },
         [](std::vector<std::u16string>& l) {
             // The line above ends no statement: the new line is indented one step.
             l[25] = u"lin|2";
             l.insert(l.begin() + 26, u"\te25|2");
         }},
        {"a paste of three lines into mid-line",
         [](CBasicDoc& d) {
             CPointU at{2, 8};
             return Answer(d.InsertStringLogical(at, u"a\nb\nc", false, false, false, 0, 0, CDocCore::CInsertOptions{}) == 0, at);
         },
         [](std::vector<std::u16string>& l) {
             l[8] = u"lia|2";
             l.insert(l.begin() + 9, {u"b|2", u"cne8|2"});
         }},
        {"text typed between the CR and the LF of a line",
         [](CBasicDoc& d) {
             CPointU at{int64_t(d.GetLineLength(35, true)) + 1, 35};
             return Answer(d.InsertStringLogical(at, u"x", false, false, false, 0, 0, CDocCore::CInsertOptions{}) == 0, at);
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
    for (const size_t limit : {size_t(1), size_t(2), size_t(256)}) {
        for (const EDocStorage storage : {EDocStorage::TempFile, EDocStorage::Utf8File}) {
            for (const CEdit& edit : edits) {
                SCOPED_TRACE("limit " + std::to_string(limit) + ", " + DocStorageName(storage) + ", " + edit.name);
                // The same edit on a document held in memory is the reference for what the
                // user sees besides the text: the caret the edit answers, the modified flag,
                // what Undo and Redo offer.
                std::unique_ptr<CTempTestFile> file, none;
                CBasicDoc doc(nullptr, nullptr), held(nullptr, nullptr);
                ASSERT_TRUE(FillDocument(doc, storage, text, file));
                ASSERT_TRUE(FillDocument(held, EDocStorage::Memory, text, none));
                doc.m_pConfig = held.m_pConfig = &config;
                doc.m_nLoadedLimit = limit;
                const std::vector<std::u16string> before = LinesOf(doc);
                ASSERT_EQ(TextOf(doc), numbered);
                ASSERT_EQ(LinesOf(held), before);
                std::vector<std::u16string> want = before;
                edit.reference(want);
                auto expectState = [&](const std::vector<std::u16string>& lines) {
                    EXPECT_EQ(LinesOf(doc), lines);
                    EXPECT_EQ(LinesOf(held), lines) << "the reference";
                    EXPECT_EQ(doc.m_bModified, held.m_bModified);
                    EXPECT_EQ(doc.m_UndoList.Size() > 0, held.m_UndoList.Size() > 0);
                    EXPECT_EQ(doc.m_RedoList.Size() > 0, held.m_RedoList.Size() > 0);
                    // No pin is left, and no more lines stay loaded than the limit lets.
                    EXPECT_TRUE(doc.m_aPinnedLines.empty());
                    EXPECT_LE(doc.m_aLoadedLines.size(), limit);
                };
                for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                    doc.ReleaseLine(y);
                doc.GetEditState().m_bNewUndoGroup = held.GetEditState().m_bNewUndoGroup = true;
                const std::optional<CPointU> caret = edit.run(doc), heldCaret = edit.run(held);
                ASSERT_TRUE(heldCaret.has_value());
                ASSERT_TRUE(caret.has_value());
                EXPECT_EQ(caret->x, heldCaret->x);
                EXPECT_EQ(caret->y, heldCaret->y);
                expectState(want);
                EXPECT_GT(doc.m_UndoList.Size(), 0u);
                for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                    doc.ReleaseLine(y);
                EXPECT_TRUE(Undo(doc, false));
                EXPECT_TRUE(Undo(held, false));
                expectState(before);
                EXPECT_GT(doc.m_RedoList.Size(), 0u);
                EXPECT_TRUE(Undo(doc, true));
                EXPECT_TRUE(Undo(held, true));
                expectState(want);
                doc.m_pConfig = held.m_pConfig = nullptr;
            }
        }
    }
}

}  // namespace
