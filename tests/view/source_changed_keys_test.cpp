// Keys over a document whose lines are read in place from a file another program cut
// after the open, with the first lines and a line in the lost part loaded before (as
// the lines on screen are). A key whose edit needed a line that is not in memory and could
// not be had is told in words (the file-changed status) and changes nothing: text, caret,
// undo list, modified flag (Delete and BackSpace, paste, Enter in overwrite mode on the last
// row, Delete of a box or of a selection, Tab and Shift+Tab over lines, typing, a one-line
// paste and numbering into a box or at several carets). A key that needed no
// such line (Delete at the document's end, BackSpace at its start, an edit of lines held in
// memory) is told nothing.
#include "core/document/read/read_workers.h"
#include "core/runtime/host/core_globals.h"
#include "core/view/numbering.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/document/test_filter.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int Lines = 200;
/// Loaded before the cut, in the part the cut takes away.
constexpr int64_t Held = 150;
const std::string Told = "ReportError " + std::to_string(0x8007001Eu);

std::string FileText()
{
    std::string text;
    for (int i = 0; i < Lines; ++i)
        text += "line" + std::to_string(i) + "\n";
    return text;
}

using ov::test::CTempFileReadOn;

struct CKeyCase {
    const char* name;
    CPointU caret;
    std::function<void(ov::CBasicView&)> press;
    /// The user is told the file changed, and nothing changes.
    bool told;
    /// Without words: whether the key edits (a held line) or does nothing (an end).
    bool edits;
    /// The file's last line has no line break (so the document's last row holds text).
    bool unended = false;
    /// The line a key that edits changes.
    int64_t edited = 10;
    /// The status the entry answers (its macro form's status), kept by the press in
    /// g_nAnswer; 0: not asked.
    uint32_t answer = 0;
};

/// What the last press's entry answered, for a case that asks it.
ov::HRESULT g_nAnswer = 0;

void Delete(ov::CBasicView& v)
{
    v.Key(ov::ID_DELETE);
}

void Back(ov::CBasicView& v)
{
    v.Key(ov::ID_BACK);
}

void PasteText(ov::CBasicView& v)
{
    v.Paste(u"zz", 1, false, false, nullptr);
}

/// Enter in overwrite mode: on the last row it breaks the line.
void EnterOverwriting(ov::CBasicView& v)
{
    const bool keep = g_HostSettings.m_bOverwrite;
    g_HostSettings.m_bOverwrite = true;
    v.Type(u'\r');
    g_HostSettings.m_bOverwrite = keep;
}

/// Delete of the text from column 1 of the line five above the caret's to the caret.
void DeleteSelection(ov::CBasicView& v)
{
    CViewData& d = v.m_ViewData;
    const CPointU caret = d.m_ptLogicalCaret;
    d.m_ptSelStart = {1, caret.y - 5};
    d.m_ptSelEnd = caret;
    d.m_bSel = 1;
    d.m_bBox = 0;
    v.Key(ov::ID_DELETE);
}

/// A box from column 1 of the line five above the caret's to the caret (column 3).
void SelectBoxAbove(ov::CBasicView& v)
{
    CViewData& d = v.m_ViewData;
    const CPointU caret = d.m_ptLogicalCaret;
    d.m_ptSelStart = {1, caret.y - 5};
    d.m_ptSelEnd = caret;
    d.m_bSel = 1;
    d.m_bBox = 1;
}

/// Delete of the box above.
void DeleteBox(ov::CBasicView& v)
{
    SelectBoxAbove(v);
    v.Key(ov::ID_DELETE);
}

/// A character typed into the box above.
void TypeIntoBox(ov::CBasicView& v)
{
    SelectBoxAbove(v);
    v.Type(u'q');
}

/// A one-line paste into the box above.
void PasteIntoBox(ov::CBasicView& v)
{
    SelectBoxAbove(v);
    PasteText(v);
}

/// Insert > Numbering at the caret, at each caret, or in a box's rows.
void Number(ov::CBasicView& v)
{
    v.InsertNumbering(u"No. 1:", u"1", 3, 0);
}

void NumberBox(ov::CBasicView& v)
{
    SelectBoxAbove(v);
    Number(v);
}

void NumberCharactersInBox(ov::CBasicView& v)
{
    SelectBoxAbove(v);
    v.InsertNumbering(u"A", u"1", 3, ovNumOther);
}

/// Auto fill of the box above down to the fifth line below the caret's, as the macro form
/// asks it (the corners in view columns and lines): its status is the status a script gets.
void FillBoxDown(ov::CBasicView& v)
{
    SelectBoxAbove(v);
    const CPointU caret = v.m_ViewData.m_ptLogicalCaret;
    g_nAnswer = v.AutoFill({1, caret.y - 5}, caret, {1, caret.y - 5}, {3, caret.y + 5}, 0, 1);
}

/// Tab, or Shift+Tab, over the lines from the one five above the caret's to the caret's.
void IndentSelection(ov::CBasicView& v, bool back)
{
    CViewData& d = v.m_ViewData;
    const CPointU caret = d.m_ptLogicalCaret;
    d.m_ptSelStart = {0, caret.y - 5};
    d.m_ptSelEnd = caret;
    d.m_bSel = 1;
    d.m_bBox = 0;
    v.Tab(back);
}

void Indent(ov::CBasicView& v)
{
    IndentSelection(v, false);
}

void Unindent(ov::CBasicView& v)
{
    IndentSelection(v, true);
}

/// Carets at column 1 of lines 10 and 100 besides the caret's own (one on a line in the
/// file, one held), then the key.
std::function<void(ov::CBasicView&)> WithCarets(std::vector<int64_t> lines, void (*key)(ov::CBasicView&))
{
    return [lines, key](ov::CBasicView& v) {
        CViewData& d = v.m_ViewData;
        auto* sels = new std::vector<CSel>;
        for (const int64_t y : lines)
            sels->push_back(MakeSel({1, y}, {1, y}, {1, y}));
        const CPointU caret = d.m_ptLogicalCaret;
        sels->push_back(MakeSel(caret, caret, caret));
        d.m_pSelArray = sels;
        d.m_bSel = 1;
        key(v);
    };
}

TEST(SourceChangedKeys, OnlyAKeyThatNeededALineOfTheChangedFileIsToldInWords)
{
    const CKeyCase cases[] = {
        {"Delete on a line in the file", {1, 100}, Delete, true, false},
        {"Delete at the end of a held line before a line in the file", {7, Held}, Delete, true, false},
        {"BackSpace on a line in the file", {1, 100}, Back, true, false},
        {"BackSpace at the start of a held line after a line in the file", {0, Held}, Back, true, false},
        {"paste on a line in the file", {1, 100}, PasteText, true, false},
        {"Enter in overwrite mode on the last row, a line in the file", {3, Lines - 1}, EnterOverwriting, true, false,
         true},
        {"Delete of a box over lines in the file", {3, 105}, DeleteBox, true, false},
        {"Delete of a selection over lines in the file", {3, 105}, DeleteSelection, true, false},
        {"Tab over lines in the file (a guard: passes on main too)", {3, 105}, Indent, true, false},
        {"Shift+Tab over lines in the file (a guard: passes on main too)", {3, 105}, Unindent, true, false},
        {"Tab over held lines and a line in the file (a guard: passes on main too)", {3, Held}, Indent, true, false},
        {"Delete of a box whose last line is held and the others in the file", {3, Held}, DeleteBox, true, false},
        {"BackSpace with several carets, one on a line in the file", {1, Held}, WithCarets({10, 100}, Back), true,
         false},
        {"Delete with several carets, one on a line in the file", {1, Held}, WithCarets({10, 100}, Delete), true, false},
        {"Delete with several carets on held lines", {1, 30}, WithCarets({10, 20}, Delete), false, true},
        {"Delete at the end of the document", {0, Lines}, Delete, false, false},
        {"BackSpace at the start of the document", {0, 0}, Back, false, false},
        {"Delete on a held line", {1, 10}, Delete, false, true},
        {"BackSpace on a held line", {2, 10}, Back, false, true},
        {"paste on a held line", {1, 10}, PasteText, false, true},
        // Box writes (typing, a one-line paste, numbering) and writes at several
        // carets take the rows' lines first: a row in the changed file is told and nothing
        // changes; rows all held are written, also with the line after them in the file
        // (a write needs only its rows). On main the rows above the first unreadable one
        // were written, or it was read as empty.
        {"typing into a box over lines in the file", {3, 105}, TypeIntoBox, true, false},
        {"typing into a box whose last line is held and the others in the file", {3, Held}, TypeIntoBox, true,
         false},
        {"typing into a box over held lines", {3, 12}, TypeIntoBox, false, true},
        {"typing into a box over held lines, the line after in the file", {3, 50}, TypeIntoBox, false, true, false,
         50},
        {"paste of one line into a box over lines in the file", {3, 105}, PasteIntoBox, true, false},
        {"paste of one line into a box over held lines", {3, 12}, PasteIntoBox, false, true},
        {"paste of one line at several carets, one on a line in the file", {1, Held}, WithCarets({10, 100}, PasteText),
         true, false},
        {"paste of one line at several carets on held lines", {1, 30}, WithCarets({10, 20}, PasteText), false, true},
        {"numbering at a caret on a line in the file", {1, 100}, Number, true, false},
        {"numbering at a caret on a held line", {1, 10}, Number, false, true},
        {"numbering a box over lines in the file", {3, 105}, NumberBox, true, false},
        {"numbering a box whose last line is held and the others in the file", {3, Held}, NumberBox, true, false},
        {"numbering a box over held lines", {3, 12}, NumberBox, false, true},
        {"numbering a box over held lines, the line after in the file", {3, 50}, NumberBox, false, true, false, 50},
        {"characters numbering a box over lines in the file", {3, 105}, NumberCharactersInBox, true, false},
        {"numbering at several carets, one on a line in the file", {1, Held}, WithCarets({10, 100}, Number), true,
         false},
        {"numbering at several carets on held lines", {1, 30}, WithCarets({10, 20}, Number), false, true},
        // Auto fill of a box reads the box's lines and writes the rows below it: a line of the
        // changed file in the block is told in the file-changed words and nothing changes;
        // the script's form answers the file-changed status.
        {"auto fill of a box down over lines in the file", {3, 105}, FillBoxDown, true, false, false, 10,
         0x8007001Eu},
        {"auto fill of a held box down into lines in the file", {3, 48}, FillBoxDown, true, false, false, 10,
         0x8007001Eu},
        // Unlike a box write, a fill is refused once this document's file changed anywhere,
        // before it reads or changes a line, even over rows all held in memory: it loses
        // nothing, and it is the rule the fill had before.
        {"auto fill of a box down over held lines is refused once the document's file changed anywhere",
         {3, 20}, FillBoxDown, true, false, false, 10, 0x8007001Eu},
        // A box deletion over held lines (the line on each side held too) needs nothing of
        // the file: it deletes (on main it was refused once the file changed anywhere).
        {"Delete of a box over held lines", {3, 12}, DeleteBox, false, true},
    };
    const CTempFileReadOn tempFileRead;
    for (const CKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = FileText();
        if (c.unended)
            bytes.pop_back();
        const int64_t lines = c.unended ? Lines : Lines + 1;
        CTempTestFile file(bytes);
        CPaneDoc doc;
        ASSERT_EQ(doc.OpenFile(file.Path(), 65001, 1, 0, ~uint64_t(0)), int64_t(bytes.size()));
        ASSERT_TRUE(doc.ReadsLinesInPlace());
        for (int64_t y = 0; y <= 50; ++y)
            ASSERT_NE(doc.GetStrLine(y), nullptr);
        ASSERT_NE(doc.GetStrLine(Held), nullptr);
        // Lines from 60 on are gone with the cut.
        const std::string path(file.m_path.begin(), file.m_path.end());
        ASSERT_EQ(::truncate(path.c_str(), off_t(bytes.find("line60\n"))), 0);
        CTestPaneView pane(doc);
        pane.view.JumpLogical(c.caret, false, false, -1);
        ASSERT_EQ(pane.Caret().x, c.caret.x);
        ASSERT_EQ(pane.Caret().y, c.caret.y);
        // The caret is shown where it is, also on a line whose text cannot be read (on
        // main it was shown at the document's start).
        EXPECT_EQ(pane.data().m_ptViewCaret.x, c.caret.x);
        EXPECT_EQ(pane.data().m_ptViewCaret.y, c.caret.y);
        const std::u16string held0 = doc.Line(10), held = doc.Line(Held), edited = doc.Line(c.edited);
        const size_t undo = doc.m_UndoList.Size();
        pane.window.Clear();

        g_nAnswer = 0;
        c.press(pane.view);
        if (c.answer != 0) {
            EXPECT_EQ(uint32_t(g_nAnswer), c.answer) << "the status a script gets";
        }

        std::string calls;
        int reports = 0;
        for (const std::string& call : pane.window.m_calls)
            if (call.rfind("ReportError", 0) == 0) {
                calls += call + "; ";
                ++reports;
            }
        EXPECT_EQ(pane.window.Count(Told), c.told ? 1 : 0) << calls;
        if (c.told) {
            EXPECT_EQ(reports, 1) << "told once: " << calls;
        }
        if (c.told || !c.edits) {
            EXPECT_EQ(pane.Caret().x, c.caret.x);
            EXPECT_EQ(pane.Caret().y, c.caret.y);
            EXPECT_EQ(doc.m_UndoList.Size(), undo);
            EXPECT_FALSE(doc.m_bModified);
            EXPECT_EQ(doc.Line(10), held0);
            EXPECT_EQ(doc.Line(Held), held);
            EXPECT_EQ(doc.GetLineCount(), lines);
        } else {
            EXPECT_TRUE(doc.m_bModified);
            EXPECT_NE(doc.Line(c.edited), edited);
        }
    }
}

/// The box operation's progress that cancels at its first report, noting how many of the
/// box's lines were in memory then.
class CCancelAtFirstReport : public CDocProgress {
public:
    CCancelAtFirstReport(CDocCore& doc, int64_t first, int64_t last) : m_doc(doc), m_nFirst(first), m_nLast(last) {}
    bool ReportPos(int64_t, int64_t, bool) override
    {
        if (m_nReports++ == 0)
            for (int64_t y = m_nFirst; y <= m_nLast; ++y)
                m_nHeldAtFirst += m_doc.RecordAt(y)->m_pText ? 1 : 0;
        return false;
    }
    CDocCore& m_doc;
    int64_t m_nFirst, m_nLast;
    int m_nReports = 0;
    int64_t m_nHeldAtFirst = 0;
};

// A box deletion over lines of a file read in place takes them under its progress window:
// the position is told while they are taken (the first report comes before the box's lines
// are all in memory), and a Cancel there ends the key with the text, the caret, the undo
// list and the modified flag as they were, the user told nothing more. On main every line
// of the box was taken before the window's first report.
TEST(SourceChangedKeys, ABoxDeletionTakesItsLinesUnderItsProgressWhoseCancelChangesNothing)
{
    constexpr int Many = 100000;
    std::string bytes;
    for (int i = 0; i < Many; ++i)
        bytes += "line" + std::to_string(i) + "\n";
    const CTempFileReadOn tempFileRead;
    CTempTestFile file(bytes);
    CPaneDoc doc;
    ASSERT_EQ(doc.OpenFile(file.Path(), 65001, 1, 0, ~uint64_t(0)), int64_t(bytes.size()));
    ASSERT_TRUE(doc.ReadsLinesInPlace());
    CTestPaneView pane(doc);
    constexpr int64_t Top = 10, Bottom = 90000;
    CCancelAtFirstReport progress(doc, Top, Bottom);
    pane.view.m_tuning.m_pBoxProgress = &progress;
    pane.view.JumpLogical({3, Bottom}, false, false, -1);
    CViewData& d = pane.view.m_ViewData;
    d.m_ptSelStart = {1, Top};
    d.m_ptSelEnd = {3, Bottom};
    d.m_bSel = 1;
    d.m_bBox = 1;
    const size_t undo = doc.m_UndoList.Size();
    pane.window.Clear();

    pane.view.Key(ov::ID_DELETE);

    EXPECT_GE(progress.m_nReports, 1);
    EXPECT_LT(progress.m_nHeldAtFirst, Bottom - Top + 1);
    EXPECT_EQ(pane.window.Count(Told), 0);
    EXPECT_EQ(pane.Caret().x, 3);
    EXPECT_EQ(pane.Caret().y, Bottom);
    EXPECT_EQ(doc.m_UndoList.Size(), undo);
    EXPECT_FALSE(doc.m_bModified);
    EXPECT_EQ(doc.GetLineCount(), Many + 1);
    EXPECT_EQ(doc.Line(Top), u"line10");
    EXPECT_EQ(doc.Line(Bottom), u"line90000");
    pane.view.m_tuning.m_pBoxProgress = nullptr;
}

// The matching-bracket and matching-tag keys whose search needs lines of a file changed
// on disk: the search stops at the first line it cannot have (a bracket or tag there could
// be the match, or change the depth), the caret stays and the user is told in words. On
// main the bracket search skipped such lines: it found nothing and said nothing, or jumped
// to a bracket past them; the tag search said nothing. A search that met no such line and
// found nothing tells nothing of the file (on main too; the branch's first words for these
// keys told any change of the file whenever nothing was found).
TEST(SourceChangedKeys, TheMatchingBracketAndTagKeysStopAtALineOfTheChangedFileAndTellIt)
{
    struct CMatchCase {
        const char* name;
        unsigned key;
        const char* open;
        const char* close;
        /// Lines (0-based) holding the opener (the caret's, at column 1) and the closer
        /// (-1: none); every other line is "x".
        int64_t opener, closer;
        /// How many times the user is told that the file changed.
        int told = 1;
        /// Every line held in memory before the cut (else lines 0 to 50 and Held).
        bool allHeld = false;
    };
    const CMatchCase cases[] = {
        {"a bracket whose closer lies in the lost part", ov::ID_NEXT_PAREN, "f(x", "x)", 10, 150},
        {"a bracket with a held closer past the lost part", ov::ID_NEXT_PAREN, "f(x", "x)", 10, Held},
        {"a tag whose closing tag lies in the lost part", ov::ID_NEXT_TAG, "<a>x", "x</a>", 10, 150},
        // Searches over held lines only (every line is), finding nothing: nothing of the
        // changed file was needed, so nothing is told of it.
        {"a closer with no opener above, every line held", ov::ID_NEXT_PAREN, "x)", "", 10, -1, 0, true},
        {"a closing tag with no opening tag above, every line held", ov::ID_NEXT_TAG, "x</a>", "", 10, -1, 0, true},
    };
    const CTempFileReadOn tempFileRead;
    for (const CMatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        off_t cutAt = 0;
        for (int64_t y = 0; y < Lines; ++y) {
            if (y == 60)
                cutAt = off_t(bytes.size());
            bytes += std::string(y == c.opener ? c.open : y == c.closer ? c.close : "x") + "\n";
        }
        CTempTestFile file(bytes);
        CPaneDoc doc;
        ASSERT_EQ(doc.OpenFile(file.Path(), 65001, 1, 0, ~uint64_t(0)), int64_t(bytes.size()));
        for (int64_t y = 0; y <= (c.allHeld ? doc.GetLineCount() - 1 : 50); ++y)
            ASSERT_NE(doc.GetStrLine(y), nullptr);
        ASSERT_NE(doc.GetStrLine(Held), nullptr);
        // Lines from 60 on are gone with the cut.
        const std::string path(file.m_path.begin(), file.m_path.end());
        ASSERT_EQ(::truncate(path.c_str(), cutAt), 0);
        CTestPaneView pane(doc);
        pane.view.JumpLogical({1, c.opener}, false, false, -1);
        pane.window.Clear();

        pane.view.Key(c.key);

        EXPECT_EQ(pane.window.Count(Told), c.told);
        EXPECT_EQ(pane.Caret().x, 1);
        EXPECT_EQ(pane.Caret().y, c.opener);
    }
}

}  // namespace

namespace {

// Each caret move of the keyboard over a document read in place whose file another program
// cut after the open (lines 0 to 50 and line 150 held before): a move that reads the
// caret's line or lands on a line that cannot be had is told in words (the file-changed
// status) and moves nothing (caret, selection); a move between held lines, or onto the first
// line (held) or the last (no stored text), is told nothing and moves; the window top and
// bottom keys and the moves while a cell is edited too. Under a filter set after the open
// (the search of view rows that counts each line's rows, as wrapping and an outline use)
// the same, and with several carets every caret stays. On main the moves onto such a line
// went there at column 0 or at a column read from its stored size, told nothing, the moves
// along such a line beeped without words, and a filtered move sent the caret to the
// document's start.
TEST(SourceChangedKeys, ACaretMoveThatNeedsALineOfTheChangedFileIsToldAndMovesNothing)
{
    struct CMoveCase {
        const char* name;
        unsigned key;
        CPointU from;
        /// Where the caret goes; (-1, -1): nowhere, the user told.
        CPointU to = {-1, -1};
        /// The first line on screen (window top and bottom, -1: where the jump put it).
        int64_t top = -1;
        /// The caret in a cell being edited (separated values, cell mode).
        bool cellEdit = false;
        /// A filter in force, set after the open: the moves go through the search of view
        /// rows that counts each line's rows.
        bool filtered = false;
        /// Carets on these lines too, at the caret's column (several carets).
        std::vector<int64_t> carets = {};
        /// A line selection from line 10's row to the caret's (whole lines selected).
        bool lineSel = false;
    };
    const CMoveCase cases[] = {
        {"Down onto a line in the file", ov::ID_DOWN, {3, 50}},
        {"Shift+Down onto a line in the file", ov::ID_SHIFT_DOWN, {3, 50}},
        {"Up onto a line in the file", ov::ID_UP, {3, Held}},
        {"Right past a held line's end", ov::ID_RIGHT, {6, 50}},
        {"Left before a held line's start", ov::ID_LEFT, {0, Held}},
        {"Ctrl+Right past a held line's end", ov::ID_RIGHT_WORD, {6, 50}},
        {"Ctrl+Left before a held line's start", ov::ID_LEFT_WORD, {0, Held}},
        {"Shift+Left before a held line's start", ov::ID_SHIFT_LEFT, {0, Held}},
        {"End on a line in the file", ov::ID_END, {0, 100}},
        {"Home on a line in the file", ov::ID_HOME, {3, 100}},
        {"Home to the text on a line in the file", ov::ID_HOME_TEXT, {3, 100}},
        {"Right on a line in the file", ov::ID_RIGHT, {3, 100}},
        {"Down from a line in the file", ov::ID_DOWN, {3, 100}},
        {"Page Down onto a line in the file", ov::ID_PAGEDOWN, {3, 40}},
        {"Page Up onto a line in the file", ov::ID_PAGEUP, {3, Held}},
        {"Down between held lines", ov::ID_DOWN, {3, 10}, {3, 11}},
        {"Right along a held line", ov::ID_RIGHT, {3, 10}, {4, 10}},
        {"Ctrl+Home onto the first line, held", ov::ID_TOP, {3, Held}, {0, 0}},
        {"Ctrl+End onto the last line, of no stored text", ov::ID_BOTTOM, {3, 50}, {0, Lines}},
        {"Window top onto a line in the file", 4292, {3, 120}, {-1, -1}, 100},
        {"Window bottom onto a line in the file", 4293, {3, 120}, {-1, -1}, 90},
        {"Window top onto a held line", 4292, {3, 20}, {3, 10}, 10},
        {"Right while editing a cell on a line in the file", ov::ID_RIGHT, {3, 100}, {-1, -1}, -1, true},
        {"Left while editing a cell on a line in the file", ov::ID_LEFT, {3, 100}, {-1, -1}, -1, true},
        {"Right while editing a cell on a held line", ov::ID_RIGHT, {3, 10}, {4, 10}, -1, true},
        {"Down onto a line in the file, filtered", ov::ID_DOWN, {3, 50}, {-1, -1}, -1, false, true},
        {"Down at column 0 onto a line in the file, filtered", ov::ID_DOWN, {0, 50}, {-1, -1}, -1, false, true},
        {"Up onto a line in the file, filtered", ov::ID_UP, {3, Held}, {-1, -1}, -1, false, true},
        {"Page Down onto a line in the file, filtered", ov::ID_PAGEDOWN, {3, 40}, {-1, -1}, -1, false, true},
        {"Window top onto a line in the file, filtered", 4292, {3, 120}, {-1, -1}, 100, false, true},
        {"Down between held lines, filtered", ov::ID_DOWN, {3, 10}, {3, 11}, -1, false, true},
        {"Down with several carets, one onto a line in the file, filtered", ov::ID_DOWN, {3, 10}, {-1, -1}, -1,
         false, true, {50}},
        {"Down with several carets, one onto a line in the file", ov::ID_DOWN, {3, 10}, {-1, -1}, -1, false,
         false, {50}},
        {"Shift+Down with several carets, one onto a line in the file, filtered", ov::ID_SHIFT_DOWN, {3, 10},
         {-1, -1}, -1, false, true, {50}},
        {"Shift+Right in a line selection, filtered (a guard: passes before the mend)", ov::ID_SHIFT_RIGHT,
         {3, Held}, {-1, -1}, -1, false, true, {}, true},
        {"Down with several carets between held lines, filtered", ov::ID_DOWN, {3, 20}, {3, 21}, -1, false, true,
         {10}},
    };
    const CTempFileReadOn tempFileRead;
    for (const CMoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = FileText();
        CTempTestFile file(bytes);
        CPaneDoc doc;
        ASSERT_EQ(doc.OpenFile(file.Path(), 65001, 1, 0, ~uint64_t(0)), int64_t(bytes.size()));
        for (int64_t y = 0; y <= 50; ++y)
            ASSERT_NE(doc.GetStrLine(y), nullptr);
        ASSERT_NE(doc.GetStrLine(Held), nullptr);
        if (c.filtered) {
            // After the open, which puts the view settings back. A document read in place
            // keeps small line records, which neither wrap nor have an outline (the setting
            // is refused): a filter is what takes its moves through the search of view rows.
            doc.SetWrap(2, 40, 40);
            EXPECT_EQ(doc.m_byWrapMode, 0);
            SetFilterInForce(doc, true);
            doc.RecordAt(5)->m_byFlags |= LINE_HIDDEN;
            doc.ReCalcPos(true, 0, -1, false);
            ASSERT_TRUE(doc.IsViewSearchNeeded());
            ASSERT_EQ(doc.GetViewLineCount(), Lines) << "every line a row, less the one hidden";
            ASSERT_FALSE(doc.RecordAt(100)->InMemory()) << "the rows are counted without the text";
        }
        const std::string path(file.m_path.begin(), file.m_path.end());
        ASSERT_EQ(::truncate(path.c_str(), off_t(bytes.find("line60\n"))), 0);
        CTestPaneView pane(doc);
        pane.view.JumpLogical(c.from, false, false, -1);
        ASSERT_EQ(PosText(pane.Caret()), PosText(c.from));
        if (c.lineSel) {
            pane.data().m_bSel = 1;
            pane.data().m_bLine = 1;
            pane.data().m_bBox = 0;
            pane.data().m_nLineSelView1 = doc.LogicalToView(CPointU{0, 10}, false, false).y;
            pane.data().m_ptSelStart = {0, 10};
            pane.data().m_ptSelEnd = {0, Held + 1};
        }
        const CPointU selEndBefore = pane.data().m_ptSelEnd;
        std::vector<CSel> selsBefore;
        if (!c.carets.empty()) {
            auto* sels = new std::vector<CSel>;
            for (const int64_t y : c.carets)
                sels->push_back(MakeSel({c.from.x, y}, {c.from.x, y}, {c.from.x, y}));
            sels->push_back(MakeSel(c.from, c.from, c.from));
            std::sort(sels->begin(), sels->end(), [](const CSel& a, const CSel& b) {
                return a.m_nCaretLine > b.m_nCaretLine;
            });
            pane.data().m_pSelArray = sels;
            pane.data().m_bSel = 1;
            selsBefore = *sels;
        }
        if (c.top >= 0)
            pane.data().m_ptScroll.y = c.top;
        if (c.cellEdit) {
            // Cell mode puts the caret in a cell; the edit starts where the row says.
            doc.m_nCsvMode = 1;
            ASSERT_TRUE(pane.view.SetCellMode(true));
            pane.data().m_bCellEdit = 1;
            pane.data().m_ptLogicalCaret = c.from;
            pane.data().m_bSel = 0;
        }
        pane.window.Clear();

        pane.view.Key(c.key);

        const bool told = c.to.y < 0;
        EXPECT_EQ(pane.window.Count(Told), told ? 1 : 0);
        EXPECT_EQ(PosText(pane.Caret()), PosText(told ? c.from : c.to));
        if (c.lineSel) {
            EXPECT_EQ(PosText(pane.data().m_ptSelEnd), PosText(selEndBefore));
        }
        if (told && c.carets.empty() && !c.lineSel) {
            EXPECT_FALSE(pane.data().m_bSel && !PosEqual(pane.data().m_ptSelStart, pane.data().m_ptSelEnd));
        }
        if (!c.carets.empty()) {
            ASSERT_NE(pane.data().m_pSelArray, nullptr);
            std::vector<int64_t> caretLines, expected;
            for (const CSel& s : *pane.data().m_pSelArray) {
                caretLines.push_back(s.m_nCaretLine);
                EXPECT_EQ(s.m_nStartLine, s.m_nEndLine) << "no selection is made";
            }
            for (const CSel& s : selsBefore)
                expected.push_back(s.m_nCaretLine + (told ? 0 : 1));
            EXPECT_EQ(caretLines, expected);
        }
        EXPECT_EQ(doc.m_UndoList.Size(), 0u);
        EXPECT_FALSE(doc.m_bModified);
    }
}

}  // namespace

namespace {

/// A document whose file another program cuts in the middle of a key: at the first time
/// the move asks whether positions past a line's end are kept (a caret at a line's end).
class CCutInMoveDoc : public CPaneDoc {
public:
    bool IsVirtualSpace() const override
    {
        if (!m_cutPath.empty()) {
            EXPECT_EQ(::truncate(m_cutPath.c_str(), m_cutAt), 0);
            m_cutPath.clear();
        }
        return CPaneDoc::IsVirtualSpace();
    }
    mutable std::string m_cutPath;
    off_t m_cutAt = 0;
};

// The file is cut while many carets move, after the move checked it: the caret at a held
// line's end asks for the cut, the next caret's line then lies in the part cut away. The
// move is told in words and no caret moves, as when the cut came before the key.
TEST(SourceChangedKeys, AFileCutWhileManyCaretsMoveIsToldAndMovesNoCaret)
{
    const CTempFileReadOn tempFileRead;
    const std::string bytes = FileText();
    CTempTestFile file(bytes);
    CCutInMoveDoc doc;
    ASSERT_EQ(doc.OpenFile(file.Path(), 65001, 1, 0, ~uint64_t(0)), int64_t(bytes.size()));
    for (int64_t y = 0; y <= 50; ++y)
        ASSERT_NE(doc.GetStrLine(y), nullptr);
    ASSERT_NE(doc.GetStrLine(Held), nullptr);
    ASSERT_FALSE(doc.RecordAt(100)->InMemory());
    CTestPaneView pane(doc);
    const std::vector<CPointU> carets = {{7, Held}, {0, 100}, {0, 10}};
    pane.view.JumpLogical(carets.back(), false, false, -1);
    auto* sels = new std::vector<CSel>;
    for (const CPointU& at : carets)
        sels->push_back(MakeSel(at, at, at));
    pane.data().m_pSelArray = sels;
    pane.data().m_bSel = 1;
    pane.window.Clear();
    doc.m_cutPath.assign(file.m_path.begin(), file.m_path.end());
    doc.m_cutAt = off_t(bytes.find("line60\n"));

    pane.view.Key(ov::ID_RIGHT);

    EXPECT_TRUE(doc.m_cutPath.empty()) << "the move never asked: the file was not cut in it";
    EXPECT_EQ(pane.window.Count(Told), 1);
    ASSERT_NE(pane.data().m_pSelArray, nullptr);
    std::vector<std::string> after, want;
    for (const CSel& s : *pane.data().m_pSelArray)
        after.push_back(PosText({s.m_nCaretPos, s.m_nCaretLine}));
    for (const CPointU& at : carets)
        want.push_back(PosText(at));
    EXPECT_EQ(after, want);
    EXPECT_EQ(doc.m_UndoList.Size(), 0u);
    EXPECT_FALSE(doc.m_bModified);
}

/// How many lines of the document hold their text in memory.
int64_t LinesInMemory(CDocCore& doc)
{
    int64_t held = 0;
    for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
        if (const CStrLine* rec = doc.RecordAt(y); rec && rec->InMemory())
            ++held;
    return held;
}

// Down held over a document read in place whose file is as it was read, the caret at the
// start of the lines: the moves load no line (each lands at column 0, found without the
// line's text), so the lines in memory stay as the open left them and the caret goes down
// line by line. A check of the landing line that fetched it loaded every line passed, for
// good.
TEST(SourceChangedKeys, HoldingDownOverAnUnchangedFileLoadsNoLine)
{
    const std::string bytes = FileText();
    CTempTestFile file(bytes);
    CPaneDoc doc;
    ASSERT_EQ(doc.OpenFile(file.Path(), 65001, 1, 0, ~uint64_t(0)), int64_t(bytes.size()));
    CTestPaneView pane(doc);
    pane.view.JumpLogical({0, 0}, false, false, -1);
    const int64_t before = LinesInMemory(doc);
    ASSERT_LT(before, 120) << "the open holds the lines read in place in the file";
    pane.window.Clear();
    for (int i = 0; i < 150; ++i)
        pane.view.Key(ov::ID_DOWN);
    EXPECT_EQ(PosText(pane.Caret()), PosText({0, 150}));
    EXPECT_EQ(LinesInMemory(doc), before);
    EXPECT_EQ(pane.window.Count(Told), 0);
}

}  // namespace
