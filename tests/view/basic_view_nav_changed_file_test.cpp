// The pane's navigation searches over a document read in place from a file that another
// program cut after the open (the first lines loaded before, as the lines on screen are),
// in each encoding a file is read in place in: the next warning character and the length
// and emptiness jumps over cells read the lines of the lost part as nothing (zero pages,
// or no bytes) and must not take that for text. Such a search is told in words (the file-changed
// status) and moves nothing: caret, selection, the warning highlight; a search that finds
// its answer among the lines held in memory before the lost part is answered as usual.

#include "core/document/read/source_watch.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace {

constexpr int Lines = 200;
constexpr int64_t CutLine = 60;
constexpr int64_t Loaded = 50;

using ov::test::SourceEncodings;

/// Lines "line0" ... with an empty line at `empty` (none when -1) and a control character
/// (U+0001) at the start of line `control` (none when -1).
std::u16string Text(int64_t empty, int64_t control)
{
    std::u16string text;
    for (int64_t y = 0; y < Lines; ++y) {
        if (y == control)
            text += u'\x01';
        if (y != empty)
            for (const char c : "line" + std::to_string(y))
                text += char16_t(c);
        text += u"\n";
    }
    return text;
}

/// A document whose lines are read in place from a file, the lines from CutLine on cut
/// away by another program after the open (left whole when `cutAway` is false).
struct CChangedDoc {
    CChangedDoc(uint32_t codePage, const std::u16string& text, bool cutAway = true, int64_t loaded = Loaded)
        : bytes(ov::test::SourceBytes(codePage, text)), file(bytes)
    {
        opened = doc.OpenFile(file.Path(), codePage, 1, 0, ~uint64_t(0)) == int64_t(bytes.size());
        for (int64_t y = 0; opened && y <= loaded; ++y)
            opened = doc.GetStrLine(y) != nullptr;
        if (!cutAway)
            return;
        // The lines from CutLine on are gone.
        off_t cutAt = 0;
        for (int64_t y = 0; y < CutLine; ++y)
            cutAt += off_t(ov::test::SourceBytes(codePage, doc.GetLineText(y) + u"\n").size());
        const std::string path(file.m_path.begin(), file.m_path.end());
        cut = ::truncate(path.c_str(), cutAt) == 0;
    }
    const ov::test::CTempFileReadOn inPlace;
    std::string bytes;
    CTempTestFile file;
    CPaneDoc doc;
    bool opened = false, cut = false;
};

const std::string Told = "ReportError " + std::to_string(uint32_t(E_SOURCE_CHANGED));

TEST(BasicViewNavChangedFile, TheNextWarningCharacterPastTheLostPartIsToldAndSelectsNothing)
{
    for (const auto& encoding : SourceEncodings) {
        SCOPED_TRACE(encoding.name);
        // A control character on line 30, held in memory: found as usual. Searched from line
        // 40 the search runs into the lost part, whose zeros (or missing bytes) are no text.
        CChangedDoc changed(encoding.codePage, Text(-1, 30));
        ASSERT_TRUE(changed.opened);
        ASSERT_TRUE(changed.cut);
        CPaneDoc& doc = changed.doc;
        doc.Config().m_CustomizeInfo.m_byteCharCheck = 0x04;
        CTestPaneView pane(doc);

        pane.view.SetLogicalCaretData({0, 20}, false);
        EXPECT_EQ(pane.view.FindWarningChar(1, 0), 0) << "found on a held line";
        EXPECT_EQ(PosText(pane.data().m_ptSelStart), PosText({0, 30}));
        EXPECT_EQ(PosText(pane.Caret()), PosText({1, 30}));
        EXPECT_EQ(pane.window.Count(Told), 0);

        pane.view.EraseWarningHighlight();
        pane.view.EditDeselect();
        pane.view.SetLogicalCaretData({2, 40}, false);
        pane.window.Clear();
        EXPECT_EQ(pane.view.FindWarningChar(1, 0), E_SOURCE_CHANGED);
        EXPECT_EQ(pane.data().m_bSel, 0) << "nothing is selected";
        EXPECT_EQ(PosText(pane.Caret()), PosText({2, 40}));
        EXPECT_EQ(doc.m_bCheckEncoding, 0) << "the highlight stays off";
        EXPECT_FALSE(pane.window.Called("OnCaretMoved 1"));
    }
}

// A search over many lines asks the file once whether it changed (when it finds, or at its
// end), however many emoji sequences (passed over as no warning) it meets; a search over
// lines all held in memory asks it nothing.
TEST(BasicViewNavChangedFile, TheWarningSearchChecksTheFileOnceAPass)
{
    // Each line holds an emoji joined by zero-width joiners; line `stray` a lone joiner.
    const auto text = [](int64_t stray) {
        std::u16string t;
        for (int64_t y = 0; y < Lines; ++y)
            t += y == stray ? u"a\u200Db\n" : u"a\U0001F468\u200D\U0001F469\u200D\U0001F467b\n";
        return t;
    };
    struct CCase {
        const char* name;
        int64_t stray, from;
        int32_t direction, status;
        uint64_t checks;
    } cases[] = {
        {"nothing to find, forward over the lines in the file", -1, 0, 1, 1, 1},
        {"nothing to find, backward from the last line", -1, Lines - 1, -1, 1, 1},
        // The search's one check, and the load of the line the caret goes to (its own).
        {"found in the file", 150, 0, 1, 0, 2},
        {"found among the held lines", 30, 0, 1, 0, 0},
        {"found backward among the held lines", 20, 40, -1, 0, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CChangedDoc whole(65001, text(c.stray), false);
        ASSERT_TRUE(whole.opened);
        whole.doc.Config().m_CustomizeInfo.m_byteCharCheck = 0x02;
        CTestPaneView pane(whole.doc);
        pane.view.SetLogicalCaretData({0, c.from}, false);
        const uint64_t before = SourceFileChecksForTest();
        EXPECT_EQ(pane.view.FindWarningChar(c.direction, 0), c.status);
        EXPECT_EQ(SourceFileChecksForTest() - before, c.checks);
        if (c.status == 0) {
            EXPECT_EQ(PosText(pane.data().m_ptSelStart), PosText({1, c.stray}));
        }
    }
}

// Ctrl+] from an opening parenthesis on a held line whose closer lay in the lost part: the
// search read the lost lines as text without brackets (zero pages) or could not have them;
// either way the file-changed words are told and the caret stays. A closer on a held line of
// a whole file is found as usual.
TEST(BasicViewNavChangedFile, TheMatchingBracketKeyOverTheLostPartIsToldAndMovesNothing)
{
    const auto text = [](int64_t closer) {
        std::u16string t;
        for (int64_t y = 0; y < Lines; ++y) {
            t += y == 10 ? u"f(" : y == closer ? u")" : u"line";
            t += u"\n";
        }
        return t;
    };
    const auto brackets = [](CPaneDoc& doc) {
        doc.Config().m_CustomizeInfo.m_wParenPairBits = 0x7FFF;
        doc.Config().MakeParenPairs();
    };
    for (const auto& encoding : SourceEncodings) {
        SCOPED_TRACE(encoding.name);
        {
            CChangedDoc changed(encoding.codePage, text(40), false);
            brackets(changed.doc);
            ASSERT_TRUE(changed.opened);
            CTestPaneView pane(changed.doc);
            pane.view.SetLogicalCaretData({1, 10}, false);
            pane.window.Clear();
            pane.view.Key(int(ov::ID_NEXT_PAREN));
            EXPECT_EQ(PosText(pane.Caret()), PosText({0, 40})) << "a closer on a held line";
            EXPECT_EQ(pane.window.Count(Told), 0);
        }
        // The lost lines not had before the cut: told. Had before it (as the lines on screen
        // are), their copies are the document's text: the closer is found there.
        for (const int64_t loaded : {Loaded, int64_t(150)}) {
            SCOPED_TRACE(loaded);
            const bool held = loaded > 100;
            CChangedDoc changed(encoding.codePage, text(100), true, loaded);
            ASSERT_TRUE(changed.opened);
            ASSERT_TRUE(changed.cut);
            brackets(changed.doc);
            CTestPaneView pane(changed.doc);
            for (const unsigned key : {unsigned(ov::ID_NEXT_PAREN), unsigned(ov::ID_SHIFT_NEXT_PAREN)}) {
                pane.view.EditDeselect();
                pane.view.SetLogicalCaretData({1, 10}, false);
                pane.window.Clear();
                pane.view.Key(key);
                const int64_t x = key == ov::ID_NEXT_PAREN ? 0 : 1;
                EXPECT_EQ(PosText(pane.Caret()), held ? PosText({x, 100}) : PosText({1, 10})) << key;
                EXPECT_EQ(pane.data().m_bSel != 0, held && key == ov::ID_SHIFT_NEXT_PAREN) << key;
                EXPECT_EQ(pane.window.Count(Told), held ? 0 : 1) << key << " tells the file changed";
            }
            EXPECT_FALSE(changed.doc.m_bModified);
        }
    }
}

/// Lines "lineN,v" of cells, the first cell empty on line `empty` (none when -1).
std::u16string CellText(int64_t empty)
{
    std::u16string text;
    for (int64_t y = 0; y < Lines; ++y) {
        if (y != empty)
            for (const char c : "line" + std::to_string(y))
                text += char16_t(c);
        text += u",v\n";
    }
    return text;
}

// The cells of a column are measured in the lines' text (a line's length alone comes from
// the record the open made): a line of the lost part is no empty cell, and no short one.
TEST(BasicViewNavChangedFile, ALengthJumpOverTheCellsOfTheLostPartIsToldAndMovesNothing)
{
    struct CCase {
        const char* name;
        uint8_t mode;
        int64_t empty;  // the line whose first cell is empty (-1: none)
        int32_t status;
        int64_t line;   // the caret's line afterwards
    } cases[] = {
        {"the next empty cell, held before the lost part", 5, 45, 0, 45},
        {"the next empty cell, none before the lost part", 5, -1, E_SOURCE_CHANGED, 20},
        {"the longest cell", 0, -1, E_SOURCE_CHANGED, 20},
        {"the edge of the block of filled cells", 7, -1, E_SOURCE_CHANGED, 20},
    };
    CPaneSettingsGuard settings;
    CTestModes modes;
    const uint32_t mode = modes.Add(u",", false, false);
    for (const auto& encoding : SourceEncodings) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(encoding.name) + ", " + c.name);
            CChangedDoc changed(encoding.codePage, CellText(c.empty));
            ASSERT_TRUE(changed.opened);
            ASSERT_TRUE(changed.cut);
            changed.doc.m_nCsvMode = mode;
            CTestPaneView pane(changed.doc);
            pane.view.SetLogicalCaretData({3, 20}, false);
            pane.window.Clear();
            int32_t length = -7;
            EXPECT_EQ(pane.view.FindLongest(c.mode, &length), c.status);
            EXPECT_EQ(pane.Caret().y, c.line);
            EXPECT_EQ(pane.Caret().x, c.status == 0 ? 0 : 3);
            EXPECT_EQ(pane.window.Called("OnCaretMoved 1"), c.status == 0);
        }
    }
}

}  // namespace
