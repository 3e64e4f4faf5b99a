// Moving lines keeps every line's text and its kind of line end: the end that closes the
// range (none at the end of the document, the break before the line after a narrowed part)
// stays at the range's end, the line that becomes the range's last takes it and the line
// that stops being last takes that line's end; a line holding U+0000 moves whole. Undo gives
// the text back, and the caret with it.

#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_doc.h"
#include "tests/view/alloc_failure.h"
#include "tests/support/text/units_text.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct CMoveCase {
    const char* name;
    std::u16string text;
    int64_t partTop, partBottom;  // -1: not narrowed
    CPointU selStart, selEnd;     // equal: the caret alone
    bool up;
    std::u16string moved;
};

std::u16string WholeText(CPaneDoc& doc)
{
    static const char16_t* const Ends[4] = {u"\r\n", u"\r", u"\n", u""};
    std::u16string text;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        text += doc.GetLineText(y) + (y + 1 < doc.GetLineCount() ? Ends[doc.RecordAt(y)->GetLineEnd() & 3] : u"");
    return text;
}

const std::u16string Nul(1, u'\0');

const CMoveCase MoveCases[] = {
    {"LastLineUp", u"a\r\nb\rc", -1, -1, {0, 2}, {0, 2}, true, u"a\r\nc\rb"},
    {"LastTwoLinesUp", u"a\rb\r\nc", -1, -1, {0, 1}, {1, 2}, true, u"b\r\nc\ra"},
    {"LineAboveTheLastDown", u"a\rb\r\nc", -1, -1, {0, 1}, {0, 1}, false, u"a\rc\r\nb"},
    {"TwoLinesDownPastTheLast", u"a\nb\r\nc", -1, -1, {0, 0}, {1, 1}, false, u"c\r\na\nb"},
    {"EmptyLastLineUp", u"a\r\nb\n", -1, -1, {0, 2}, {0, 2}, true, u"a\r\n\nb"},
    {"PartsLastLineUp", u"a\nb\r\nc\rd", 0, 3, {0, 2}, {0, 2}, true, u"a\nc\r\nb\rd"},
    {"LineAboveThePartsLastDown", u"a\nb\r\nc\rd", 0, 3, {0, 1}, {0, 1}, false, u"a\nc\r\nb\rd"},
    {"PartsLastTwoLinesUp", u"a\nb\r\nc\rd\ne", 1, 4, {0, 2}, {1, 3}, true, u"a\nc\rd\r\nb\ne"},
    // The line that changes sides holds U+0000.
    {"LineStartingWithNulGoesAbove", u"a\r\n" + Nul + u"x\nb", -1, -1, {0, 0}, {0, 0}, false, Nul + u"x\na\r\nb"},
    {"LineOfNulsGoesAbove", u"a\r\nb\n" + Nul + Nul + u"\r\nc", -1, -1, {0, 1}, {0, 1}, false,
     u"a\r\n" + Nul + Nul + u"\r\nb\nc"},
    {"LineEndingWithNulGoesBelow", u"a" + Nul + u"\rb\nc", -1, -1, {0, 1}, {0, 1}, true, u"b\na" + Nul + u"\rc"},
};

class LineMovesEnds : public ::testing::TestWithParam<CMoveCase> {};

TEST_P(LineMovesEnds, TheLinesTradePlacesWithTheirEndsAndUndoGivesThemBack)
{
    const CMoveCase& c = GetParam();
    CPaneSettingsGuard settings;
    CPaneDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, c.text, file));
    doc.m_nRestrictTop = c.partTop;
    doc.m_nRestrictBottom = c.partBottom;
    CTestPaneView pane(doc);
    CViewData& d = pane.data();
    if (!PosEqual(c.selStart, c.selEnd)) {
        d.m_ptSelStart = c.selStart;
        d.m_ptSelEnd = c.selEnd;
        d.m_bSel = 1;
    }
    pane.view.SetLogicalCaretData(c.selEnd, false);
    EXPECT_EQ(pane.view.MoveLines(c.up), 0);
    EXPECT_EQ(PrintableUnits(WholeText(doc)), PrintableUnits(c.moved));
    ASSERT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(PrintableUnits(WholeText(doc)), PrintableUnits(c.text));
    EXPECT_EQ(PosText(d.m_ptLogicalCaret), PosText(c.selEnd));
    ASSERT_EQ(pane.view.UndoRedo(true), 1);
    EXPECT_EQ(PrintableUnits(WholeText(doc)), PrintableUnits(c.moved));
}

INSTANTIATE_TEST_SUITE_P(Cases, LineMovesEnds, ::testing::ValuesIn(MoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every document of three and four lines, each empty or "a" and ending in CR LF, CR or LF
// (the last without an end), with a caret on every set of its lines, moved up and down: the
// lines trade places with their own ends (the range's last line keeps having none), compared
// line by line (text and kind of end); a move after which a line ending in CR would stand
// right above an empty line ending in LF (they read back as one CR LF line) is refused and
// changes nothing, with no step. Undo gives the lines back and Redo the moved ones. (Before,
// the moved copy's end joined the CR or LF beside it and the wrong line went.)
TEST(LineMovesEnds, EveryMixOfEndsAndCaretsTradesWholeLinesOrIsRefused)
{
    struct CRec {
        std::u16string text;
        uint8_t end;
        bool operator==(const CRec&) const = default;
    };
    static const char16_t* const Ends[4] = {u"\r\n", u"\r", u"\n", u""};
    const auto show = [](const std::vector<CRec>& lines) {
        static const char* const Names[4] = {"CRLF", "CR", "LF", "-"};
        std::string out;
        for (const CRec& r : lines)
            out += std::string(r.text.empty() ? "''" : "a") + " " + Names[r.end] + "; ";
        return out;
    };
    const auto joins = [](const std::vector<CRec>& lines) {
        for (size_t y = 1; y < lines.size(); ++y)
            if (lines[y - 1].end == LineEndCr && lines[y].text.empty() && lines[y].end == LineEndLf)
                return true;
        return false;
    };
    int moved = 0, refused = 0, unchanged = 0;
    for (int count = 3; count <= 4; ++count) {
        int shapes = 1 << count;
        for (int e = 0; e < count - 1; ++e)
            shapes *= 3;
        for (int shape = 0; shape < shapes; ++shape) {
            std::vector<CRec> lines;
            int code = shape;
            for (int y = 0; y < count; ++y) {
                CRec r{code % 2 ? u"a" : u"", LineEndNone};
                code /= 2;
                if (y + 1 < count) {
                    r.end = uint8_t(code % 3);
                    code /= 3;
                }
                lines.push_back(r);
            }
            if (joins(lines))
                continue;  // the text reads back as other lines
            std::u16string text;
            for (const CRec& r : lines)
                text += r.text + Ends[r.end];
            for (int set = 1; set < (1 << count); ++set) {
                std::vector<int64_t> carets;
                for (int y = 0; y < count; ++y)
                    if (set & (1 << y))
                        carets.push_back(y);
                for (const bool up : {true, false}) {
                    // The reference: neighbouring lines make one block; the top block moves
                    // first up, the bottom one first down.
                    if (up ? carets.front() == 0 : carets.back() + 1 >= count)
                        continue;
                    std::vector<std::pair<int64_t, int64_t>> blocks;
                    for (const int64_t y : carets) {
                        if (!blocks.empty() && blocks.back().second == y)
                            blocks.back().second = y + 1;
                        else
                            blocks.emplace_back(y, y + 1);
                    }
                    if (!up)
                        std::reverse(blocks.begin(), blocks.end());
                    std::vector<CRec> want = lines;
                    bool refuse = false;
                    for (const auto& [first, end] : blocks) {
                        const int64_t source = up ? first - 1 : end;
                        const CRec line = want[size_t(source)];
                        want.erase(want.begin() + source);
                        want.insert(want.begin() + (up ? end - 1 : first), line);
                        if (want.back().end != LineEndNone) {
                            // The line that stopped being last trades ends with the last.
                            for (CRec& r : want)
                                if (r.end == LineEndNone)
                                    std::swap(r.end, want.back().end);
                        }
                        refuse = refuse || joins(want);
                    }
                    if (refuse)
                        want = lines;
                    std::string trace = show(lines) + (up ? " up," : " down,") + " carets";
                    for (const int64_t y : carets)
                        trace += " " + std::to_string(y);
                    SCOPED_TRACE(trace);

                    CPaneSettingsGuard settings;
                    g_HostSettings.m_bEnableMultiSel = true;
                    CPaneDoc doc;
                    std::unique_ptr<CTempTestFile> file;
                    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
                    CTestPaneView pane(doc);
                    CViewData& d = pane.data();
                    if (carets.size() == 1) {
                        pane.view.SetLogicalCaretData({0, carets[0]}, false);
                    } else {
                        auto* sels = new std::vector<CSel>;
                        for (auto it = carets.rbegin(); it != carets.rend(); ++it)
                            sels->push_back(MakeSel({0, *it}, {0, *it}, {0, *it}));
                        d.m_pSelArray = sels;
                        d.m_bSel = 1;
                        d.m_ptSelStart = d.m_ptSelEnd = SelEnd(sels->front());
                        pane.view.SetLogicalCaretData(SelEnd(sels->front()), false);
                    }
                    const auto records = [&] {
                        std::vector<CRec> out;
                        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                            out.push_back({doc.GetLineText(y), uint8_t(doc.RecordAt(y)->GetLineEnd() & 3)});
                        return out;
                    };
                    const uint64_t told = pane.view.m_nErrorsTold;
                    const int32_t status = pane.view.MoveLines(up);
                    const std::vector<CRec> got = records();
                    ASSERT_EQ(show(got), show(want)) << "status " << status << ", told " << pane.view.m_nErrorsTold - told;
                    if (refuse) {
                        ++refused;
                        EXPECT_EQ(pane.view.m_nErrorsTold, told + 1) << "the user is told why";
                        EXPECT_FALSE(doc.m_bModified);
                        EXPECT_EQ(doc.m_UndoList.Size(), 0u);
                        continue;
                    }
                    if (want == lines) {
                        // Equal lines traded places: no text changed, and no step is left.
                        ++unchanged;
                        EXPECT_FALSE(doc.m_bModified);
                        EXPECT_EQ(doc.m_UndoList.Size(), 0u);
                        continue;
                    }
                    ++moved;
                    ASSERT_EQ(pane.view.UndoRedo(false), 1);
                    ASSERT_EQ(show(records()), show(lines));
                    ASSERT_EQ(pane.view.UndoRedo(true), 1);
                    ASSERT_EQ(show(records()), show(want));
                }
            }
        }
    }
    EXPECT_GT(moved, 1000);
    EXPECT_GT(refused, 50);
    EXPECT_GT(unchanged, 0);
}

// Duplicate Line where the copy would put a CR line end right before an empty LF line (the
// two read back as one CR LF line end, and a line is lost): refused in words, nothing
// changed and no step; beside it, copies next to a CR line that keep every line.
TEST(LineMovesEnds, ADuplicateThatWouldJoinACrToAnLfIsRefused)
{
    struct CCase {
        const char* name;
        std::u16string text;
        CPointU selStart, selEnd;  // equal: the caret alone
        std::u16string after;      // empty: refused
    };
    const CCase cases[] = {
        {"an empty LF line and a CR line, selected to the next line", u"\na\rb", {0, 0}, {0, 2}, u""},
        {"the same with the last line: the copy's end is the CR above", u"\na\rb", {0, 0}, {1, 2}, u""},
        {"the caret on a CR line", u"a\rb\n", {0, 0}, {0, 0}, u"a\ra\rb\n"},
        {"the caret on the line after a CR line", u"a\rb\nc", {0, 1}, {0, 1}, u"a\rb\nb\nc"},
        {"an empty LF line below an LF line", u"a\n\nb", {0, 0}, {0, 2}, u"a\n\na\n\nb"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, c.text, file));
        CTestPaneView pane(doc);
        CViewData& d = pane.data();
        pane.view.SetLogicalCaretData(c.selEnd, false);
        if (!PosEqual(c.selStart, c.selEnd)) {
            d.m_ptSelStart = c.selStart;
            d.m_ptSelEnd = c.selEnd;
            d.m_bSel = 1;
        }
        const uint64_t told = pane.view.m_nErrorsTold;
        pane.view.DuplicateLine(false);
        if (c.after.empty()) {
            EXPECT_EQ(PrintableUnits(WholeText(doc)), PrintableUnits(c.text));
            EXPECT_EQ(pane.view.m_nErrorsTold, told + 1) << "the user is told why";
            EXPECT_FALSE(doc.m_bModified);
            EXPECT_EQ(doc.m_UndoList.Size(), 0u);
        } else {
            EXPECT_EQ(PrintableUnits(WholeText(doc)), PrintableUnits(c.after));
            EXPECT_EQ(pane.view.m_nErrorsTold, told);
        }
    }
}

// A bookmark goes with its line's text, the moved line's and the one it trades places with,
// at the document's end (the temporary line break) and in its middle.
TEST(LineMovesBookmarks, ABookmarkTravelsWithItsLine)
{
    struct CCase {
        const char* name;
        CPointU caret;
        bool up;
        std::vector<int64_t> marked, markedAfter;
    };
    const CCase cases[] = {
        {"the moved line's, down", {0, 0}, false, {0}, {1}},
        {"the line it passes, down", {0, 0}, false, {1}, {0}},
        {"both, up to the middle", {0, 2}, true, {1, 2}, {1, 2}},
        {"the last line's, up", {0, 3}, true, {3}, {2}},
        {"the line below the last but one, down to the end", {0, 2}, false, {3}, {2}},
    };
    const std::u16string text = u"a\r\nb\nc\rd";
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
        for (const int64_t y : c.marked)
            doc.BookmarkToggle(y, 1);
        CTestPaneView pane(doc);
        pane.view.SetLogicalCaretData(c.caret, false);
        auto marks = [&] {
            std::vector<int64_t> out;
            for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                if (doc.IsBookmarkLine(y))
                    out.push_back(y);
            return out;
        };
        EXPECT_EQ(pane.view.MoveLines(c.up), 0);
        EXPECT_EQ(marks(), c.markedAfter);
        // (Undo gives the text back; the bookmark of the line that changed sides it does not
        // give back yet: the move's bookmarks are not recorded in its step.)
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(PrintableUnits(WholeText(doc)), PrintableUnits(text));
    }
}
// Moving or duplicating a long line that finds no memory changes nothing, leaves no step and
// says so in words once, with the history on and off. The copy of the moved line can fail,
// or its insertion at the long line's start (before, the source line had gone by then: lost
// without a history, and the move reported as done).
TEST(LineMovesMemory, ALongLineWithoutMemoryForItsCopyStaysAndTheUserIsTold)
{
    struct CCase {
        const char* name;
        CPointU caret;
        std::function<int32_t(ov::CBasicView&)> run;
    };
    const CCase cases[] = {
        {"move the line above it down", {0, 0}, [](ov::CBasicView& v) { return v.MoveLines(false); }},
        {"move the line below it up", {0, 2}, [](ov::CBasicView& v) { return v.MoveLines(true); }},
        {"move it down: the copy goes in at its start", {0, 1},
         [](ov::CBasicView& v) { return v.MoveLines(false); }},
        {"duplicate it", {5, 1}, [](ov::CBasicView& v) { return v.DuplicateLine(false); }},
    };
    const std::u16string longLine(2000000, u'x');
    const std::u16string text = u"a\r\n" + longLine + u"\nb";
    for (const bool historyOff : {false, true}) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (historyOff ? ", no history" : ""));
            CPaneSettingsGuard settings;
            CPaneDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
            doc.GetEditState().m_bHistoryOff = historyOff;
            CTestPaneView pane(doc);
            CScriptedPrompt prompt;
            doc.m_pPrompt = &prompt;
            pane.view.SetLogicalCaretData(c.caret, false);
            const size_t history = doc.m_UndoList.Size();
            const uint64_t told = pane.view.m_nErrorsTold;
            int32_t status = 0;
            {
                CFailLargeAllocations fail(1 << 20);
                status = c.run(pane.view);
            }
            EXPECT_EQ(status, int32_t(0x8007000Eu));
            EXPECT_EQ(WholeText(doc) == text, true) << PrintableUnits(WholeText(doc), 40);
            EXPECT_EQ(doc.m_UndoList.Size(), history);
            EXPECT_FALSE(doc.m_bModified);
            EXPECT_EQ(pane.view.m_nErrorsTold, told + 1) << "the user is told once";
            EXPECT_EQ(PosText(pane.data().m_ptLogicalCaret), PosText(c.caret));
            doc.m_pPrompt = nullptr;
        }
    }
}

// Deleting lines and deleting to either side of the caret, with memory running out at any
// one allocation of the command: the command ends (before, std::bad_alloc left it), the user
// is told once, and the text is as it was, or one Undo gives it back, or the history was
// given up whole.
TEST(LineMovesMemory, DeletingLinesWhenAnAllocationFailsIsToldAndUndoGivesTheTextBack)
{
    struct CCase {
        const char* name;
        CPointU selStart, selEnd;  // equal: the caret alone
        bool box;
        std::function<int32_t(ov::CBasicView&)> run;
    };
    const CCase cases[] = {
        {"delete the caret's line", {2, 1}, {2, 1}, false,
         [](ov::CBasicView& v) { return v.DeleteLines(false, nullptr, nullptr); }},
        {"delete the selected lines", {1, 0}, {2, 2}, false,
         [](ov::CBasicView& v) { return v.DeleteLines(false, nullptr, nullptr); }},
        {"delete the lines of a box", {1, 0}, {2, 2}, true,
         [](ov::CBasicView& v) { return v.DeleteLines(false, nullptr, nullptr); }},
        {"delete to the line's end", {2, 1}, {2, 1}, false, [](ov::CBasicView& v) { return v.DeleteSideOfLine(true); }},
        {"delete from the line's start", {2, 1}, {2, 1}, false,
         [](ov::CBasicView& v) { return v.DeleteSideOfLine(false); }},
        {"delete to the ends of a box's rows", {1, 0}, {2, 2}, true,
         [](ov::CBasicView& v) { return v.DeleteSideOfLine(true); }},
    };
    const std::u16string text = u"one\r\ntwo\u0301\nth\U0001F600ree\rfour";
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool failedSomewhere = false;
        for (int64_t at = 1; at <= 400; ++at) {
            SCOPED_TRACE("allocation " + std::to_string(at));
            CPaneSettingsGuard settings;
            CPaneDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
            CTestPaneView pane(doc);
            // The test window's own log allocates nothing: only the editor's allocations fail.
            pane.window.m_bRecord = false;
            CScriptedPrompt prompt;
            doc.m_pPrompt = &prompt;
            pane.view.SetLogicalCaretData(c.selEnd, false);
            if (!PosEqual(c.selStart, c.selEnd)) {
                pane.data().m_ptSelStart = c.selStart;
                pane.data().m_ptSelEnd = c.selEnd;
                pane.data().m_bSel = 1;
                pane.data().m_bBox = c.box ? 1 : 0;
            }
            const uint64_t told = pane.view.m_nErrorsTold;
            int32_t status = 0;
            bool spent = false;
            {
                CCountHistoryTexts histories;
                CFailOneAllocation fail(at);
                status = c.run(pane.view);
                spent = CFailOneAllocation::Spent();
            }
            if (!spent) {
                EXPECT_EQ(status, 0);
                EXPECT_NE(WholeText(doc), text);
                break;
            }
            failedSomewhere = true;
            if (status < 0) {
                EXPECT_EQ(status, int32_t(0x8007000Eu));
                EXPECT_EQ(pane.view.m_nErrorsTold, told + 1) << "the user is told once";
            }
            // A change keeps its records, or went on with the history given up (the older
            // history goes with it).
            if (WholeText(doc) != text) {
                EXPECT_TRUE(doc.m_bModified);
                if (doc.IsUndoEmpty()) {
                    EXPECT_TRUE(doc.IsRedoEmpty());
                } else {
                    ASSERT_EQ(pane.view.UndoRedo(false), 1);
                    EXPECT_EQ(WholeText(doc) == text, true) << PrintableUnits(WholeText(doc), 40);
                }
            }
            doc.m_pPrompt = nullptr;
        }
        EXPECT_TRUE(failedSomewhere);
    }
}

}  // namespace
