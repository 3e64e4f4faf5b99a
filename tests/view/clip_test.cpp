// Copy, cut and paste, the capped selected text and the edge cases of the selected text:
// types, separators, round trips, cuts that must not lose text, and bounded previews.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/view_core_celltext.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/view_test_util.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <sstream>

namespace {

/// Hooks that delete a stream through the document, as the pane does.
class CClipHooks : public CTestViewHooks {
public:
    // The base class and m_view both refer to the same core, which is not owned here, so the core
    // has to outlive these hooks.
    explicit CClipHooks(CViewCore& core) : CTestViewHooks(core), m_view(core) {}
    ov::HRESULT DeleteStringLogicalCheckMarkdown(CPointU caret, CPointU bottom) override
    {
        // The caret is set from this local after the delete and not from the parameter. It is set
        // even when the delete fails, and the caller still gets the delete's own result.
        CPointU at = caret;
        const ov::HRESULT hr = m_view.m_pDoc->DeleteStringLogical(at, bottom, false, 0, false);
        m_view.SetLogicalCaretData(at, false);
        return hr;
    }
    // Records the mode and changes no text, so a cut of cells run through these hooks leaves the
    // document as it was. Tests look at the recorded call instead.
    int DoCsvEdit(int mode) override
    {
        m_calls.push_back("DoCsvEdit " + std::to_string(mode));
        return m_nCsvEditAnswer;
    }
    CViewCore& m_view;
    // With 0 the cell edit reports success. A test sets -1 to have a cut of cells refused.
    int m_nCsvEditAnswer = 0;
};

/// A pane with the deleting hooks.
struct CClipPane {
    // The hooks take a reference to core, so core must be declared before hooks in this struct:
    // members are built in the order of declaration and destroyed in reverse.
    explicit CClipPane(CDocCore& doc) : hooks(core)
    {
        core.m_pDoc = &doc;
        core.m_pData = &data;
    }
    ~CClipPane()
    {
        // The pane owns both arrays. Tests store a vector made with new in the raw pointer, so a
        // test that replaces one must delete the old one itself first, as the capped text test
        // does.
        delete data.m_pSelArray;
        delete data.m_pSearchSelArray;
    }
    // Takes the two points as given: a may lie after b, which makes a selection dragged backwards,
    // and the caret is at b. It leaves m_bLine, m_nSelMode and m_pSelArray alone, so a test sets
    // those in addition.
    void Select(CPointU a, CPointU b, bool box = false)
    {
        data.m_bSel = 1;
        data.m_bBox = box;
        data.m_ptSelStart = a;
        data.m_ptSelEnd = b;
        data.m_ptLogicalCaret = b;
    }
    // Clears the selection through the hooks first and places the caret afterwards, so the caret
    // asked for is the one that stays.
    void Deselect(CPointU caret)
    {
        hooks.EditDeselect();
        core.SetLogicalCaretData(caret, false);
    }
    CViewData data;
    CViewCore core;
    CClipHooks hooks;
};

/// The text as saved: each line's own line end, none after the last line (whose record
/// kind the document does not read).
std::u16string Saved(CDocCore& doc)
{
    std::u16string s;
    const int64_t n = doc.GetLineCount();
    for (int64_t y = 0; y < n; ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        // The record's length bounds the copy, not a terminator, so U+0000 units stay in the text.
        // A null text pointer is replaced by an empty literal.
        s += std::u16string(rec->GetText() ? rec->GetText() : u"", size_t(rec->GetLength()));
        const uint8_t e = y + 1 < n ? rec->GetLineEnd() : LineEndNone;
        s += e == LineEndLf ? u"\n" : e == LineEndCr ? u"\r" : e == LineEndCrLf ? u"\r\n" : u"";
    }
    return s;
}

/// The whole text with each line's own line end.
std::u16string Whole(CDocCore& doc)
{
    // Unlike Saved, this reads the line end of the last record too, so it also shows a change
    // there. Lines "abc" and "def" as appended give "abc\ndef".
    std::u16string s;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        s += std::u16string(rec->GetText() ? rec->GetText() : u"", size_t(rec->GetLength()));
        const uint8_t e = rec->GetLineEnd();
        s += e == LineEndLf ? u"\n" : e == LineEndCr ? u"\r" : e == LineEndCrLf ? u"\r\n" : u"";
    }
    return s;
}

// Makes any text printable in a failure message: "a\r\n" becomes "a<D><A>". A '<' in the text is
// not escaped, so comparing two results of Show is exact only for texts without one; the seeded
// tests that do so draw from pieces that hold none.
std::string Show(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char buf[12];
            snprintf(buf, sizeof buf, "<%X>", unsigned(c));
            out += buf;
        }
    }
    return out;
}

// On, a copied stream keeps each line's stored end; off, it comes out with CR LF whatever the
// lines hold. Tests that compare a document before and after a cut and paste with mixed line ends
// need it on.
void SetKeepLineEnds(CViewDoc& doc, bool keep) { doc.m_config.m_CustomizeInfo.m_bNoChangeCrLf = keep; }

/// Host and option globals of a test, restored afterwards.
struct CGlobalsGuard {
    // Must be built before the test changes a global, since it saves the values it finds. The
    // destructor also runs when a failing ASSERT leaves the test early, so a changed setting does
    // not reach the next test.
    CGlobalsGuard()
        : m_bCopyNL(g_bMultiselCopyNL), m_nThreads(g_nMaxThread), m_nPerPart(g_nCellTextLinesPerPart),
          m_bMulti(g_HostSettings.m_bEnableMultiSel)
    {
    }
    ~CGlobalsGuard()
    {
        g_bMultiselCopyNL = m_bCopyNL;
        g_nMaxThread = m_nThreads;
        g_nCellTextLinesPerPart = m_nPerPart;
        g_HostSettings.m_bEnableMultiSel = m_bMulti;
    }
    bool m_bCopyNL;
    int m_nThreads;
    int64_t m_nPerPart;
    bool m_bMulti;
};

// ---- the selected text's edge cases --------------------------------------------------------

TEST(SelText, ThreeOneLinePiecesOnConsecutiveLinesAreBoxTextWithOrWithoutSeparators)
{
    CGlobalsGuard guard;
    CViewDoc doc;
    doc.AppendLines({u"abcdef", u"ghijkl", u"mnopqr", u"stuvwx"});
    doc.ReCalcPos(true, 0, -1, false);
    CClipPane pane(doc);
    pane.data.m_bSel = 1;
    pane.data.m_pSelArray = new std::vector<CSel>{Sel(1, 3, 3, 3), Sel(1, 2, 3, 2), Sel(1, 1, 3, 1)};
    EXPECT_EQ(pane.core.GetSelStringTypeCore(), 3u);
    // A line end follows each piece only when g_bMultiselCopyNL is on and the mode is not 3. Mode
    // 1 still gets CR LF here, unlike the rows of a box. The type stays 3 either way.
    struct {
        bool copyNL;
        uint8_t mode;
        const char16_t* want;
    } cases[] = {
        {false, 0, u"hinotu"},
        {true, 0, u"hi\r\nno\r\ntu\r\n"},
        {true, 1, u"hi\r\nno\r\ntu\r\n"},
        {true, 3, u"hinotu"},
    };
    for (const auto& c : cases) {
        g_bMultiselCopyNL = c.copyNL;
        char16_t buf[32];
        unsigned type = 0;
        const int64_t r = pane.core.GetSelStringBufCore(buf, 32, &type, false, c.mode, false, false, false);
        // The returned count includes the terminator, so the text itself is r - 1 units long.
        EXPECT_TRUE(std::u16string(buf, size_t(r - 1)) == c.want) << Show(std::u16string(buf, size_t(r - 1)));
        EXPECT_EQ(type, 3u);
    }
    // Pieces on lines next to each other are box text; a skipped line makes character text.
    *pane.data.m_pSelArray = {Sel(0, 3, 6, 3), Sel(1, 2, 3, 2), Sel(1, 1, 3, 1)};
    EXPECT_EQ(pane.core.GetSelStringTypeCore(), 3u);
    *pane.data.m_pSelArray = {Sel(0, 3, 6, 3), Sel(1, 1, 3, 1), Sel(1, 0, 3, 0)};
    EXPECT_EQ(pane.core.GetSelStringTypeCore(), 1u);
}

TEST(SelText, BoxRowsEndByModeAndAZeroWidthBoxCopiesOnlyLineEnds)
{
    CViewDoc doc;
    doc.AppendLines({u"0123456789", u"abc", u"", u"ABCDEFGHIJ"});
    doc.ReCalcPos(true, 0, -1, false);
    CClipPane pane(doc);
    // Columns 2 to 5 of "abc" give just "c", and the empty line still gives a row with nothing but
    // its line end. Swapping the two columns (5, 2) changes nothing. Mode 1 ends rows with LF, the
    // other modes tried here with CR LF.
    struct {
        int64_t x1, x2;
        uint8_t mode;
        const char16_t* want;
    } cases[] = {
        {2, 5, 1, u"234\nc\n\nCDE\n"},
        {2, 5, 0, u"234\r\nc\r\n\r\nCDE\r\n"},
        {5, 2, 3, u"234\r\nc\r\n\r\nCDE\r\n"},
        {4, 4, 2, u"\r\n\r\n\r\n\r\n"},
    };
    for (const auto& c : cases) {
        pane.Select({c.x1, 0}, {c.x2, 3}, true);
        char16_t buf[64];
        unsigned type = 0;
        // A count with no buffer must agree with what the copy then returns, or a caller sizing
        // its buffer by it would lose the tail. The first case is 4 + 2 + 1 + 4 units and the
        // terminator, so 12.
        const int64_t n = pane.core.GetSelStringBufCore(nullptr, 0, &type, false, c.mode, true, false, false);
        const int64_t r = pane.core.GetSelStringBufCore(buf, 64, &type, false, c.mode, false, false, false);
        EXPECT_TRUE(std::u16string(buf, size_t(r - 1)) == c.want) << Show(std::u16string(buf, size_t(r - 1)));
        EXPECT_EQ(n, r);
        EXPECT_EQ(type, 3u);
    }
    // A box on one line is character text.
    pane.Select({2, 3}, {5, 3}, true);
    unsigned type = 0;
    char16_t buf[8];
    const int64_t r = pane.core.GetSelStringBufCore(buf, 8, &type, false, 2, false, false, false);
    EXPECT_TRUE(std::u16string(buf, size_t(r - 1)) == u"CDE");
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(pane.core.GetSelStringTypeCore(), 1u);
    // A capacity of 1 receives only the terminator.
    buf[0] = u'x';
    EXPECT_EQ(pane.core.GetSelStringBufCore(buf, 1, &type, false, 2, false, false, false), 1);
    EXPECT_EQ(buf[0], 0);
}

TEST(SelText, AStreamWhoseLinesAreAllHiddenIsEmpty)
{
    CViewDoc doc;
    doc.AppendLines({u"one", u"two", u"three", u"four"});
    SetFilterInForce(doc, true);
    doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
    doc.RecordAt(2)->m_byFlags |= LINE_HIDDEN;
    doc.ReCalcPos(true, 0, -1, false);
    CClipPane pane(doc);
    pane.Select({1, 1}, {3, 2});
    // The first unit is preset so that the check below shows the terminator was really written.
    char16_t buf[8] = {u'x'};
    EXPECT_EQ(pane.core.GetSelStringBufCore(nullptr, 0, nullptr, false, 2, true, false, false), 1);
    EXPECT_EQ(pane.core.GetSelStringBufCore(buf, 8, nullptr, false, 2, false, false, false), 1);
    EXPECT_EQ(buf[0], 0);
}

// Each piece over many LF lines is counted in the mode it is copied in: in CR LF mode every
// line grows by one unit, and nothing at the tail may be cut.
TEST(SelText, TwoPiecesOfAHundredLfLinesCopyInCrLfModeWhole)
{
    CGlobalsGuard guard;
    // With separators off, nothing is put between or after the two pieces, which the exact size
    // checked at the end relies on.
    g_bMultiselCopyNL = false;
    CViewDoc doc;
    std::vector<std::u16string> lines;
    for (int i = 0; i < 230; ++i)
        lines.push_back(u"line" + std::u16string(1, char16_t(u'a' + i % 26)));
    doc.AppendLines(lines);
    doc.ReCalcPos(true, 0, -1, false);
    CClipPane pane(doc);
    pane.data.m_bSel = 1;
    pane.data.m_pSelArray = new std::vector<CSel>{Sel(0, 120, 2, 220), Sel(0, 0, 2, 100)};
    const int64_t n = pane.core.GetSelStringBufCore(nullptr, 0, nullptr, false, 2, false, false, false);
    std::u16string text(size_t(n), u'\0');
    bool cut = false;
    // This size needs only to be large enough, so r is not compared with n. What counts is that
    // the copy reports no cut and the text is whole.
    const int64_t r = pane.core.GetSelStringBufCore(text.data(), uint64_t(n), nullptr, false, 2, false, false, false, &cut);
    ASSERT_GE(r, 1);
    text.resize(size_t(r - 1));
    EXPECT_FALSE(cut);
    size_t pairs = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        pairs += text[i] == u'\r' && text[i + 1] == u'\n';
    EXPECT_EQ(pairs, 200u);
    // The first line is "linea", so its CR is at index 5 and its LF at index 6. A line end copied
    // as a bare LF would put it at 5.
    EXPECT_EQ(text.find(u'\n', 0), 6u);
    EXPECT_TRUE(text.size() >= 2 && text.substr(text.size() - 2) == u"li") << Show(text.substr(text.size() - 8));
    // A line is 5 units and grows to 7 with CR LF, so a piece is 100 * 7 + 2 = 702 units and both
    // together are 1404.
    EXPECT_EQ(int64_t(text.size()), 2 * (100 * 7 + 2));
}

// ---- copy, cut and paste -------------------------------------------------------------------

TEST(Clipboard, CopyWithNothingSelectedGivesNothing)
{
    CViewDoc doc;
    doc.Fill({4, 4});
    CClipPane pane(doc);
    // Text and type start with stale values, to show that a copy that returns 1 still resets both.
    std::u16string text = u"old";
    unsigned type = 7;
    EXPECT_EQ(pane.core.CopyTextCore(text, type, false), 1);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(type, 1u);
}

TEST(Clipboard, CopyingABoxEndsRowsWithCrLfAndEndsKeyboardSelection)
{
    CViewDoc doc;
    doc.AppendLines({u"0123456789", u"abcdefghij", u"ABCDEFGHIJ"});
    doc.ReCalcPos(true, 0, -1, false);
    SetKeepLineEnds(doc, false);
    CClipPane pane(doc);
    pane.Select({1, 0}, {4, 2}, true);
    // Stands for a selection being made with the keyboard; the copy has to put it back to 0.
    pane.data.m_nSelMode = 1;
    std::u16string text;
    unsigned type = 0;
    EXPECT_EQ(pane.core.CopyTextCore(text, type, false), 0);
    EXPECT_TRUE(text == u"123\r\nbcd\r\nBCD\r\n") << Show(text);
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(pane.data.m_nSelMode, 0);
}

TEST(Clipboard, CopyKeepsTheWholeTextAcrossNulUnits)
{
    CViewDoc doc;
    // The lengths are passed because a string built from the bare literal would stop at the first
    // U+0000.
    doc.AppendLines({std::u16string(u"ab\0cd", 5), std::u16string(u"\0\0x", 3)});
    doc.ReCalcPos(true, 0, -1, false);
    SetKeepLineEnds(doc, true);
    CClipPane pane(doc);
    pane.Select({1, 0}, {3, 1});
    std::u16string text;
    unsigned type = 0;
    ASSERT_EQ(pane.core.CopyTextCore(text, type, false), 0);
    EXPECT_TRUE(text == std::u16string(u"b\0cd\n\0\0x", 8)) << Show(text);
}

TEST(Clipboard, ASelectionStartingBetweenCrAndLfCopiesInEveryLineEndMode)
{
    CViewDoc doc;
    doc.AppendLines({u"ab", u"cd", u"ef"});
    doc.RecordAt(0)->SetLineEnd(LineEndCrLf);
    doc.RecordAt(1)->SetLineEnd(LineEndCrLf);
    doc.ReCalcPos(true, 0, -1, false);
    CClipPane pane(doc);
    // Makes the index one past the line's length a position of its own: for "ab" it is 3, after
    // the CR at index 2 and before the LF.
    pane.data.m_bSeparateCrLf = 1;
    pane.Select({3, 0}, {1, 2});  // from between the CR and the LF of line 0
    // Mode 0 copies what is stored, so only the LF left of the first line end appears. Mode 1
    // writes LF for each line end, and mode 2 a full CR LF even for the half one, so the text is
    // one unit longer than the selection. Mode 3 drops line ends.
    struct {
        uint8_t mode;
        const char16_t* want;
    } const cases[] = {{0, u"\ncd\r\ne"}, {1, u"\ncd\ne"}, {2, u"\r\ncd\r\ne"}, {3, u"cde"}};
    for (const auto& c : cases) {
        const int64_t n = pane.core.GetSelStringBufCore(nullptr, 0, nullptr, false, c.mode, true, false, false);
        // At least one unit is allocated, so the copy gets a usable buffer even if the count came
        // back as 0; the comparison below then reports the mismatch.
        std::u16string text(size_t(std::max<int64_t>(n, 1)), u'\0');
        const int64_t r = pane.core.GetSelStringBufCore(text.data(), uint64_t(text.size()), nullptr, false, c.mode,
                                                        false, false, false);
        ASSERT_EQ(r, n) << "mode " << int(c.mode);
        text.resize(size_t(r - 1));
        EXPECT_TRUE(text == c.want) << "mode " << int(c.mode) << " " << Show(text);
    }
    // The copy of the clipboard (CR LF mode) gets the whole text.
    std::u16string text;
    unsigned type = 0;
    EXPECT_EQ(pane.core.CopyTextCore(text, type, false), 0);
    EXPECT_TRUE(text == u"\r\ncd\r\ne") << Show(text);
}

TEST(Clipboard, CutOfASelectionHoldingNulCopiesAllOfItBeforeDeleting)
{
    CViewDoc doc;
    doc.AppendLines({std::u16string(u"ab\0cd", 5), std::u16string(u"\0\0xyz", 5)});
    doc.ReCalcPos(true, 0, -1, false);
    SetKeepLineEnds(doc, true);
    CClipPane pane(doc);
    pane.Select({1, 0}, {3, 1});
    std::u16string text;
    unsigned type = 0;
    ASSERT_EQ(pane.core.CutTextCore(pane.hooks, text, type), 0);
    EXPECT_TRUE(text == std::u16string(u"b\0cd\n\0\0x", 8)) << Show(text);
    EXPECT_TRUE(Whole(doc) == u"ayz") << Show(Whole(doc));
}

/// A comma-separated document whose cell-text parts run out of memory on request.
class CFailingCsvDoc : public CCsvViewDoc {
public:
    // Fails only for the part whose half-open range [first, end) holds the chosen line. The
    // default of -1 lies below every line index, so no part fails then.
    void OnThreadGetCellText(int64_t first, int64_t end) override
    {
        if (first <= m_nFailLine && m_nFailLine < end)
            ov::RaiseNoMemory();
    }
    int64_t m_nFailLine = -1;
};

TEST(Clipboard, CutOfCellsWhoseCountRunsOutOfMemoryFailsAndKeepsTheDocument)
{
    CGlobalsGuard guard;
    // Up to 8 threads and 100 lines a part, against 1981 selected lines: the failing line is meant
    // to fall into one part among many, with the error still reaching the caller of the cut.
    g_nMaxThread = 8;
    g_nCellTextLinesPerPart = 100;
    CFailingCsvDoc doc;
    std::vector<std::u16string> lines;
    for (int i = 0; i < 2000; ++i)
        lines.push_back(u"a" + std::u16string(1, char16_t(u'a' + i % 26)) + u",b,c");
    doc.Fill(lines, 1, 3);
    doc.m_bCsvCellMode = 1;
    const std::u16string before = Whole(doc);
    CClipPane pane(doc);
    pane.data.m_ptCellAnchor = {0, 10};
    pane.data.m_ptCell = {1, 1990};
    doc.m_nFailLine = 1500;
    std::u16string text;
    unsigned type = 0;
    // The value is E_OUTOFMEMORY: the failure inside a part comes out of the cut as a result code,
    // not as an exception.
    EXPECT_EQ(pane.core.CutTextCore(pane.hooks, text, type), ov::HRESULT(0x8007000Eu));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(Whole(doc) == before);
    // The cell edit was asked for although the cut failed. This hook only notes the call, so the
    // unchanged text above is the document's own state.
    EXPECT_TRUE(pane.hooks.Called("DoCsvEdit 0"));
    // Without the failure the copy holds every selected cell.
    doc.m_nFailLine = -1;
    ASSERT_EQ(pane.core.CopyTextCore(text, type, false), 0);
    EXPECT_EQ(type, 4u);
    EXPECT_EQ(text.size(), size_t(1981 * 6));
}

TEST(Clipboard, CutOfCellsIsRefusedWhenTheCellEditFailsVerification)
{
    CCsvViewDoc doc;
    doc.Fill({u"a,b", u"c,d"}, 1, 2);
    doc.m_bCsvCellMode = 1;
    const std::u16string before = Whole(doc);
    CClipPane pane(doc);
    pane.data.m_ptCellAnchor = {0, 0};
    pane.data.m_ptCell = {1, 1};
    // A refused cell edit makes the cut return 1, as when nothing is selected, and not an error
    // code. No text may be handed out for cells that stay in place.
    pane.hooks.m_nCsvEditAnswer = -1;
    std::u16string text;
    unsigned type = 0;
    EXPECT_EQ(pane.core.CutTextCore(pane.hooks, text, type), 1);
    EXPECT_TRUE(Whole(doc) == before);
    EXPECT_TRUE(text.empty());
}

TEST(Clipboard, CutAndCopyRefuseAReadOnlyDocumentAndASelectionOutsideNothing)
{
    CViewDoc doc;
    doc.AppendLines({u"abc", u"def"});
    doc.ReCalcPos(true, 0, -1, false);
    CClipPane pane(doc);
    pane.Select({0, 0}, {2, 1});
    doc.m_bReadOnly = 1;
    std::u16string text;
    unsigned type = 0;
    EXPECT_EQ(pane.core.CutTextCore(pane.hooks, text, type), 1);
    EXPECT_TRUE(Whole(doc) == u"abc\ndef");
    // Read-only stops the cut but not the copy, and the refused cut has left the selection in
    // place for the copy to use. The stored LF comes out as CR LF, since keeping line ends was not
    // turned on.
    EXPECT_EQ(pane.core.CopyTextCore(text, type, false), 0);
    EXPECT_TRUE(text == u"abc\r\nde");
}

// One selection to cut and paste back: its two ends, the flags for a box or whole lines, and the
// type the cut must report.
struct CRoundTrip {
    const char* name;
    CPointU a, b;
    bool box, line;
    unsigned type;
};

class ClipboardRoundTrip : public testing::TestWithParam<CRoundTrip> {};

// Cut, then paste at the same place: the document and the type come back.
TEST_P(ClipboardRoundTrip, CutThenPasteAtTheSamePlaceRestoresTheDocument)
{
    CGlobalsGuard guard;
    // With multi-selection off the paste goes in at the single caret set below. The test of
    // columns of pieces turns it on and uses the carets the cut leaves.
    g_HostSettings.m_bEnableMultiSel = false;
    const CRoundTrip& c = GetParam();
    CViewDoc doc;
    doc.AppendLines({u"first line", u"second line here", u"third", u"fourth line x", u"fifth line"});
    doc.RecordAt(1)->SetLineEnd(LineEndCrLf);
    doc.ReCalcPos(true, 0, -1, false);
    SetKeepLineEnds(doc, true);
    const std::u16string before = Whole(doc);
    CClipPane pane(doc);
    pane.Select(c.a, c.b, c.box);
    // Set after Select, which does not touch it.
    pane.data.m_bLine = c.line;
    std::u16string text;
    unsigned type = 0;
    ASSERT_EQ(pane.core.CutTextCore(pane.hooks, text, type), 0);
    EXPECT_EQ(type, c.type);
    // Makes sure the cut removed something; otherwise the final comparison would pass without
    // testing the paste.
    EXPECT_FALSE(Whole(doc) == before);
    // The smaller x and the smaller y are taken separately. That is the top left corner of a box,
    // but the start of a stream only if its first point also has the smaller x, as in the cases
    // listed; a new stream case must keep to that.
    pane.Deselect(CPointU{std::min(c.a.x, c.b.x), std::min(c.a.y, c.b.y)});
    pane.core.PasteTextCore(pane.hooks, text, type, false, false, nullptr);
    EXPECT_TRUE(Whole(doc) == before) << Show(Whole(doc));
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// and underscores.
const CRoundTrip RoundTrips[] = {
    {"stream", {3, 0}, {4, 3}, false, false, 1},
    {"stream_within_a_line", {2, 2}, {4, 2}, false, false, 1},
    {"box", {2, 1}, {5, 3}, true, false, 3},
    {"lines", {0, 1}, {0, 3}, false, true, 1},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ClipboardRoundTrip, testing::ValuesIn(RoundTrips),
                         [](const testing::TestParamInfo<CRoundTrip>& info) { return std::string(info.param.name); });

// The same over seeded stream selections of a document with LF, CR LF and CR lines,
// surrogate pairs and U+0000 units, with each cut undone afterwards.
TEST(Clipboard, CutThenPasteRestoresSeededStreamSelections)
{
    CGlobalsGuard guard;
    g_HostSettings.m_bEnableMultiSel = false;
    // A fixed seed makes each run draw the same lines and selections. Adding or reordering a draw
    // changes every later case.
    std::mt19937 rng(131);
    const std::u16string pieces[] = {u"a", u"bc", u" ", u"\xD83D\xDE00", std::u16string(1, u'\0'), u"\u4E2D"};
    CViewDoc doc;
    std::vector<std::u16string> lines;
    for (int i = 0; i < 12; ++i) {
        std::u16string t;
        // Draws 0 to 4 pieces, so empty lines can occur too.
        for (int k = int(rng() % 5); k > 0; --k)
            t += pieces[rng() % std::size(pieces)];
        lines.push_back(t);
    }
    doc.AppendLines(lines);
    // The last line keeps its record as appended; Saved does not read its line end, so it plays no
    // part in the comparison.
    for (int i = 0; i + 1 < 12; ++i)
        doc.RecordAt(i)->SetLineEnd(i % 3 == 0 ? LineEndCrLf : i % 3 == 1 ? LineEndLf : LineEndCr);
    doc.ReCalcPos(true, 0, -1, false);
    SetKeepLineEnds(doc, true);
    const std::u16string before = Saved(doc);
    CClipPane pane(doc);
    for (int i = 0; i < 40; ++i) {
        // Picks a line and an index from 0 up to and including its length. An index that falls on
        // a low surrogate moves back by one, so a selection never splits a pair.
        auto pos = [&] {
            const int64_t y = int64_t(rng() % 12);
            int64_t x = int64_t(rng() % (lines[size_t(y)].size() + 1));
            if (x > 0 && x < int64_t(lines[size_t(y)].size()) && (lines[size_t(y)][size_t(x)] & 0xFC00) == 0xDC00)
                --x;
            return CPointU{x, y};
        };
        CPointU a = pos(), b = pos();
        if (PosEqual(a, b))
            continue;
        // The points are not sorted, so selections made backwards are tried as well.
        pane.Select(a, b);
        std::u16string text;
        unsigned type = 0;
        const std::string what = "(" + std::to_string(a.x) + "," + std::to_string(a.y) + ")-(" +
                                 std::to_string(b.x) + "," + std::to_string(b.y) + ")";
        ASSERT_EQ(pane.core.CutTextCore(pane.hooks, text, type), 0) << what;
        ASSERT_EQ(type, 1u) << what;
        // Sorted only after the cut and the message are done with the original direction. From
        // here on a is where the text was taken out and b where it ended.
        if (PosLess(b, a))
            std::swap(a, b);
        pane.Deselect(a);
        doc.GetEditState().m_bNewUndoGroup = true;
        pane.core.PasteTextCore(pane.hooks, text, type, false, false, nullptr);
        // The same document serves all rounds, and pos reads the lines as first drawn. This
        // therefore has to be an ASSERT: after one failed round, the later positions would no
        // longer fit the text.
        ASSERT_EQ(Show(Saved(doc)), Show(before)) << what << " text " << Show(text);
        // What goes in is exactly what was taken out, so the caret after the paste has to be at
        // the old end of the selection.
        ASSERT_EQ(pane.data.m_ptLogicalCaret.y, b.y) << what;
        ASSERT_EQ(pane.data.m_ptLogicalCaret.x, b.x) << what;
    }
}

TEST(Clipboard, ABoxCopiedAndPastedElsewhereReproducesItsRows)
{
    CViewDoc doc;
    doc.AppendLines({u"0123456789", u"abcdefghij", u"ABCDEFGHIJ", u"klmnopqrst", u"KLMNOPQRST"});
    doc.ReCalcPos(true, 0, -1, false);
    SetKeepLineEnds(doc, false);
    CClipPane pane(doc);
    pane.Select({1, 0}, {4, 2}, true);
    std::u16string text;
    unsigned type = 0;
    ASSERT_EQ(pane.core.CopyTextCore(text, type, false), 0);
    ASSERT_EQ(type, 3u);
    pane.Deselect({6, 2});
    pane.core.PasteTextCore(pane.hooks, text, type, false, false, nullptr);
    doc.ReCalcPos(true, 0, -1, false);
    // Three columns wide like the copied box: 1 to 4 there, 6 to 9 here. The pasted text moved the
    // rest of each row to the right, and copying this box reads back only what was pasted.
    pane.Select({6, 2}, {9, 4}, true);
    std::u16string again;
    ASSERT_EQ(pane.core.CopyTextCore(again, type, false), 0);
    EXPECT_TRUE(again == text) << Show(again) << " vs " << Show(text);
    EXPECT_EQ(type, 3u);
}

TEST(Clipboard, TextWithALineBreakPastedIntoABoxBecomesBoxText)
{
    CViewDoc doc;
    doc.AppendLines({u"0123456789", u"abcdefghij", u"ABCDEFGHIJ"});
    doc.ReCalcPos(true, 0, -1, false);
    CClipPane pane(doc);
    struct {
        const char16_t* text;
        unsigned want;
    } cases[] = {{u"xy\r\nzw", 3}, {u"xy", 1}};
    for (const auto& c : cases) {
        // The box is selected again for each case, as the paste before it has changed the text and
        // the selection.
        pane.Select({1, 0}, {3, 1}, true);
        // The type goes in as character text and comes back as the kind the paste settled on: 3
        // when the text holds a line break, still 1 for "xy".
        unsigned type = 1;
        const std::u16string t = c.text;
        pane.core.PasteStringSubCore(pane.hooks, t.data(), t.data() + t.size(), type, false, false, false, true,
                                     false, {}, false, false);
        EXPECT_EQ(type, c.want);
    }
}

TEST(Clipboard, PasteDoesNothingOnAReadOnlyDocumentOrWithEmptyText)
{
    CViewDoc doc;
    doc.AppendLines({u"abc"});
    doc.ReCalcPos(true, 0, -1, false);
    CClipPane pane(doc);
    pane.Deselect({1, 0});
    pane.core.PasteTextCore(pane.hooks, u"", 1, false, false, nullptr);
    doc.m_bReadOnly = 1;
    pane.core.PasteTextCore(pane.hooks, u"xyz", 1, false, false, nullptr);
    EXPECT_TRUE(Whole(doc) == u"abc");
    doc.m_bReadOnly = 0;
    // The same text goes in once the document can be written, which shows that the earlier paste
    // was stopped by the read-only state and not by the test's setup.
    pane.core.PasteTextCore(pane.hooks, u"xyz", 1, false, true, nullptr);
    EXPECT_TRUE(Whole(doc) == u"axyzbc");
}

TEST(Clipboard, APasteThatCannotBeConvertedIsReportedAndChangesNothing)
{
    CViewDoc doc;
    doc.AppendLines({u"abc"});
    doc.ReCalcPos(true, 0, -1, false);
    doc.m_nCodePage = 0xFFFFFF;  // no converter takes it
    CClipPane pane(doc);
    pane.Deselect({1, 0});
    // The paste takes its text as a char16_t range, but with the flag after the type set, the
    // range holds bytes in the document's code page. The two bytes span one char16_t, so their
    // number has to be even.
    const char bytes[] = {'x', 'y'};
    const char16_t* begin = reinterpret_cast<const char16_t*>(bytes);
    const char16_t* end = reinterpret_cast<const char16_t*>(bytes + sizeof bytes);
    unsigned type = 1;
    pane.core.PasteStringSubCore(pane.hooks, begin, end, type, true, false, false, true, false, {}, false, false);
    EXPECT_TRUE(Whole(doc) == u"abc");
    // E_FAIL, written in decimal, as the hooks record the code.
    EXPECT_TRUE(pane.hooks.Called("ReportError " + std::to_string(0x80004005u)));
    // The same bytes in a code page that converts them go in without a report.
    pane.hooks.m_calls.clear();
    doc.m_nCodePage = 65001;
    pane.core.PasteStringSubCore(pane.hooks, begin, end, type, true, false, false, true, false, {}, false, false);
    EXPECT_TRUE(Whole(doc) == u"axybc");
    // Holds only because the recorded calls were cleared after the first paste, which did report.
    EXPECT_TRUE(pane.hooks.CallsOf("ReportError").empty());
}

TEST(Clipboard, LogicalLineStepsStopAtTheEnds)
{
    CViewDoc doc;
    doc.Fill({3, 3, 3});
    CClipPane pane(doc);
    // At the first or last line the step stays on that line but still jumps once. The caret starts
    // at index 2 and each jump goes to index 0 of its line.
    struct {
        int64_t from;
        bool down;
        const char* want;
    } cases[] = {{1, true, "LogicalJump (0,2)"}, {2, true, "LogicalJump (0,2)"}, {0, false, "LogicalJump (0,0)"},
                 {1, false, "LogicalJump (0,0)"}};
    for (const auto& c : cases) {
        pane.hooks.m_calls.clear();
        pane.data.m_ptLogicalCaret = {2, c.from};
        pane.core.LogicalLineCore(pane.hooks, c.down);
        ASSERT_EQ(pane.hooks.m_calls.size(), 1u);
        EXPECT_EQ(pane.hooks.m_calls[0], std::string(c.want) + " (-1,-1) 1 -1");
    }
}

// ---- capped text ---------------------------------------------------------------------------

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

TEST(CappedText, PrefixesOfRandomSelectionsNeverPassTheCap)
{
    CGlobalsGuard guard;
    std::mt19937 rng(5);
    CViewDoc doc;
    std::vector<std::u16string> lines;
    for (int i = 0; i < 30; ++i) {
        std::u16string t;
        for (int j = int(rng() % 9); j > 0; --j)
            t += rng() % 5 == 0 ? std::u16string(u"\xD83D\xDE00") : std::u16string(1, char16_t(u'a' + rng() % 26));
        lines.push_back(t);
    }
    doc.AppendLines(lines);
    for (int i = 0; i < 29; ++i)
        doc.RecordAt(i)->SetLineEnd(rng() % 2 ? LineEndCrLf : LineEndLf);
    doc.ReCalcPos(true, 0, -1, false);
    CClipPane pane(doc);
    // Lets a selection start or end between a CR and its LF, a position that pos picks now and
    // then.
    pane.data.m_bSeparateCrLf = 1;
    for (int i = 0; i < 120; ++i) {
        auto pos = [&] {
            const int64_t y = int64_t(rng() % 30);
            int64_t x = int64_t(rng() % (lines[size_t(y)].size() + 1));
            if (x > 0 && x < int64_t(lines[size_t(y)].size()) && IsLow(lines[size_t(y)][size_t(x)]))
                --x;
            // Now and then between the CR and the LF of a CR LF line.
            if (rng() % 6 == 0 && doc.RecordAt(y)->GetLineEnd() == LineEndCrLf)
                x = int64_t(lines[size_t(y)].size()) + 1;
            return CPointU{x, y};
        };
        // The array is deleted and set to null before each round, or the stream and box rounds
        // would still see the pieces of the round before.
        delete pane.data.m_pSelArray;
        pane.data.m_pSelArray = nullptr;
        const int kind = i % 3;  // stream, box, multi-selection
        CPointU a = pos(), b = pos();
        // A box within one line counts as character text, so its second point is moved two lines
        // on. Modulo 30 that can never be the same line again.
        if (kind == 1 && a.y == b.y)
            b.y = (a.y + 2) % 30;
        pane.Select(a, b, kind == 1);
        if (kind == 2) {
            if (PosLess(b, a))
                std::swap(a, b);
            pane.data.m_pSelArray = new std::vector<CSel>{MakeSel(b, b, b), MakeSel(a, b, b)};
            (*pane.data.m_pSelArray)[0] = MakeSel({0, 29}, {3, 29}, {3, 29});
            if (b.y >= 29)
                pane.data.m_pSelArray->erase(pane.data.m_pSelArray->begin());
        }
        const uint8_t mode = uint8_t(rng() % 4);
        // Every fifth round quotes. As the kinds repeat every three rounds, each kind gets quoted
        // within fifteen.
        const bool quote = i % 5 == 0;
        const int64_t n = pane.core.GetSelStringBufCore(nullptr, 0, nullptr, quote, mode, true, false, false);
        std::u16string full(size_t(n), u'\0');
        const int64_t r = pane.core.GetSelStringBufCore(full.data(), uint64_t(n), nullptr, quote, mode, false, false,
                                                        false);
        ASSERT_EQ(r, n) << "kind " << kind << " quote " << quote << " mode " << int(mode) << " (" << a.x << ","
                        << a.y << ")-(" << b.x << "," << b.y << ")";
        full.resize(size_t(r - 1));
        // Tries each cap from 0 to one more than needed, so the cut falls at every possible unit,
        // and an exact fit and a spare unit are both tried.
        for (uint64_t cap = 0; cap <= full.size() + 1; ++cap) {
            std::u16string out = u"junk";
            const bool complete = pane.core.GetSelTextCapped(out, cap, quote, mode);
            SCOPED_TRACE("kind " + std::to_string(kind) + " cap " + std::to_string(cap) + " full " + Show(full) +
                         " got " + Show(out));
            ASSERT_LE(out.size(), cap);
            // The cap counts text without a terminator, so a cap equal to the length is already
            // complete.
            ASSERT_EQ(complete, full.size() <= cap);
            ASSERT_TRUE(full.compare(0, out.size(), out) == 0);
            if (complete) {
                ASSERT_TRUE(out == full);
            } else if (!out.empty()) {
                // A capped text may stop short of the cap, but it must not end with the first half
                // of a surrogate pair.
                ASSERT_FALSE(IsHigh(out.back()));
                if (kind == 0) {
                    // Reading full at out.size() stays in range, because an incomplete text is
                    // shorter than the full one. The rule that CR and LF are not parted is checked
                    // for stream selections only.
                    ASSERT_FALSE(out.back() == u'\r' && full[out.size()] == u'\n');
                }
            }
        }
    }
}

TEST(CappedText, NothingSelectedIsCompleteAndEmpty)
{
    CViewDoc doc;
    doc.Fill({5});
    CClipPane pane(doc);
    // Starts with old content to show that it is cleared, and that having nothing to give counts
    // as complete.
    std::u16string out = u"x";
    EXPECT_TRUE(pane.core.GetSelTextCapped(out, 10, false, 0));
    EXPECT_TRUE(out.empty());
}

TEST(CappedText, QuotedLinesEachStartWithThePrefix)
{
    CViewDoc doc;
    doc.AppendLines({u"abc", u"defg", u"hi"});
    doc.ReCalcPos(true, 0, -1, false);
    CClipPane pane(doc);
    // The first line is selected from index 1 only, and its part still gets the prefix.
    pane.Select({1, 0}, {2, 1});
    std::u16string out;
    EXPECT_TRUE(pane.core.GetSelTextCapped(out, 100, true, 2));
    EXPECT_TRUE(out == u">bc\r\n>de") << Show(out);
    // A selection ending at index 0 of a line adds nothing of that line.
    pane.Select({1, 0}, {0, 2});
    EXPECT_TRUE(pane.core.GetSelTextCapped(out, 100, true, 1));
    EXPECT_TRUE(out == u">bc\n>defg\n") << Show(out);
}

}  // namespace

namespace {

// Counting code points: a surrogate pair is one character in every kind of selection.
TEST(SelText, CodePointCountsTakeASurrogatePairAsOne)
{
    CGlobalsGuard guard;
    g_bMultiselCopyNL = false;
    CCsvViewDoc doc;
    doc.Fill({u"a\xD83D\xDE00,b", u"\xD83D\xDE01x,yz", u"q,r"}, 1, 2);
    CClipPane pane(doc);
    // Both lambdas make the same call without a buffer and differ only in the last flag, so the
    // gap between their results is the number of surrogate pairs selected.
    auto points = [&] { return pane.core.GetSelBoxStringCore(nullptr, 0, 3, true, true); };
    auto units = [&] { return pane.core.GetSelBoxStringCore(nullptr, 0, 3, true, false); };
    // Cells of two lines: "a😀,b" CR LF "😁x,yz" CR LF (line-end mode 3 writes CR LF row ends).
    doc.m_bCsvCellMode = 1;
    pane.data.m_ptCellAnchor = {0, 0};
    pane.data.m_ptCell = {1, 1};
    // In units the rows are 5 and 6 long, each with a CR LF, and the terminator adds 1. In code
    // points each row has one pair and so loses one.
    EXPECT_EQ(units(), 5 + 2 + 6 + 2 + 1);
    EXPECT_EQ(points(), 4 + 2 + 5 + 2 + 1);
    // A multi-selection of the first units of both lines.
    doc.m_bCsvCellMode = 0;
    pane.data.m_bSel = 1;
    pane.data.m_pSelArray = new std::vector<CSel>{Sel(0, 1, 3, 1), Sel(0, 0, 3, 0)};
    EXPECT_EQ(units(), 3 + 3 + 1);
    EXPECT_EQ(points(), 2 + 2 + 1);
}

// Pasting cells in cell mode selects the same range of cells again, the current cell in view.
TEST(Clipboard, PastingCellsReselectsTheCellRange)
{
    CCsvViewDoc doc;
    doc.Fill({u"a,b,c", u"d,e,f", u"g,h,i"}, 1, 3);
    doc.m_bCsvCellMode = 1;
    CClipPane pane(doc);
    pane.data.m_ptCellAnchor = {0, 0};
    pane.data.m_ptCell = {1, 1};
    // The type a copy of cells reports.
    unsigned type = 4;
    const std::u16string text = u"x,y\r\nz,w";
    pane.core.PasteStringSubCore(pane.hooks, text.data(), text.data() + text.size(), type, false, false, false, true,
                                 false, {}, false, false);
    const auto jumps = pane.hooks.CallsOf("JumpToCell");
    ASSERT_EQ(jumps.size(), 2u);
    // The order matters: the first jump goes to the anchor cell and the second to the current
    // cell, which leaves the range from (0,0) to (1,1) selected again.
    EXPECT_EQ(jumps[0], "JumpToCell (0,0) 1 0");
    EXPECT_EQ(jumps[1], "JumpToCell (1,1) 0 1");
}

}  // namespace

namespace {

// Cut of a column of one-line pieces (box text), then paste at the carets the cut leaves:
// every piece goes back to its line.
TEST(Clipboard, CutThenPasteRestoresSeededColumnsOfPieces)
{
    CGlobalsGuard guard;
    g_HostSettings.m_bEnableMultiSel = true;
    std::mt19937 rng(77);
    for (int round = 0; round < 30; ++round) {
        CViewDoc doc;
        std::vector<std::u16string> lines;
        for (int i = 0; i < 10; ++i) {
            std::u16string t;
            for (int k = int(rng() % 9); k > 0; --k)
                t += rng() % 6 == 0 ? std::u16string(u"\xD83D\xDE00") : std::u16string(1, char16_t(u'a' + rng() % 26));
            lines.push_back(t);
        }
        doc.AppendLines(lines);
        doc.ReCalcPos(true, 0, -1, false);
        SetKeepLineEnds(doc, true);
        const std::u16string before = Saved(doc);
        CClipPane pane(doc);
        // Pieces on consecutive lines, stored bottom-first.
        const int64_t top = int64_t(rng() % 6), count = 2 + int64_t(rng() % 4);
        auto* sels = new std::vector<CSel>;
        std::ostringstream what;
        // The lowest line comes first, as the array wants it. At most it is 5 + 5 - 1 = 9, the
        // last of the ten lines.
        for (int64_t y = top + count - 1; y >= top; --y) {
            const std::u16string& t = lines[size_t(y)];
            auto cut = [&](int64_t x) {
                return x > 0 && x < int64_t(t.size()) && (t[size_t(x)] & 0xFC00) == 0xDC00 ? x - 1 : x;
            };
            // Both ends may fall on the same index, so a piece can be empty, and on an empty line
            // it has to be. Such a piece still marks a line to be restored.
            int64_t a = cut(int64_t(rng() % (t.size() + 1))), b = cut(int64_t(rng() % (t.size() + 1)));
            if (b < a)
                std::swap(a, b);
            sels->push_back(MakeSel({a, y}, {b, y}, {b, y}));
            what << " (" << a << "-" << b << "," << y << ")";
        }
        pane.data.m_bSel = 1;
        pane.data.m_pSelArray = sels;
        // With the bottom piece in front, the whole selection starts at the last element and ends
        // at the first, where the caret goes too.
        pane.data.m_ptSelStart = SelStart(sels->back());
        pane.data.m_ptSelEnd = SelEnd(sels->front());
        pane.data.m_ptLogicalCaret = SelCaret(sels->front());
        const bool anyText = std::any_of(sels->begin(), sels->end(), [](const CSel& s) { return !s.IsEmpty(); });
        std::u16string text;
        unsigned type = 0;
        const ov::HRESULT cut = pane.core.CutTextCore(pane.hooks, text, type);
        // If every piece is empty, the cut returns 1 and there is nothing to paste, so the round
        // ends here.
        if (!anyText) {
            ASSERT_EQ(cut, 1) << "nothing to cut" << what.str();
            continue;
        }
        ASSERT_EQ(cut, 0) << what.str();
        // There are at least two pieces, each on one line and on consecutive lines, so the result
        // is box text even when some are empty.
        ASSERT_EQ(type, 3u) << what.str();
        doc.GetEditState().m_bNewUndoGroup = true;
        // The caret is not placed first, unlike in the stream tests: the pieces find their lines
        // again through the carets left by the cut.
        pane.core.PasteTextCore(pane.hooks, text, type, false, false, nullptr);
        ASSERT_EQ(Show(Saved(doc)), Show(before)) << "round " << round << what.str() << " text " << Show(text);
    }
}

}  // namespace

namespace {

// Copy a stream selection and paste it over itself, with line ends converted (the copy
// gives CR LF, the paste turns them into the document's): a CR LF document stays the same.
TEST(Clipboard, PastingACopyOverItsOwnSelectionChangesNothing)
{
    CGlobalsGuard guard;
    g_HostSettings.m_bEnableMultiSel = false;
    std::mt19937 rng(99);
    CViewDoc doc;
    std::vector<std::u16string> lines;
    for (int i = 0; i < 12; ++i) {
        std::u16string t;
        for (int k = int(rng() % 7); k > 0; --k)
            t += rng() % 5 == 0 ? std::u16string(u"\xD83D\xDE00") : std::u16string(1, char16_t(u'a' + rng() % 26));
        lines.push_back(t);
    }
    doc.AppendLines(lines);
    for (int i = 0; i + 1 < 12; ++i)
        doc.RecordAt(i)->SetLineEnd(LineEndCrLf);
    // The paste turns line ends into this kind. It has to match the CR LF set on the lines above,
    // or each pasted break would differ from the one it replaces.
    doc.m_byDefReturnType = LineEndCrLf;
    doc.ReCalcPos(true, 0, -1, false);
    SetKeepLineEnds(doc, false);
    const std::u16string before = Saved(doc);
    CClipPane pane(doc);
    for (int i = 0; i < 40; ++i) {
        auto pos = [&] {
            const int64_t y = int64_t(rng() % 12);
            int64_t x = int64_t(rng() % (lines[size_t(y)].size() + 1));
            if (x > 0 && x < int64_t(lines[size_t(y)].size()) && (lines[size_t(y)][size_t(x)] & 0xFC00) == 0xDC00)
                --x;
            return CPointU{x, y};
        };
        const CPointU a = pos(), b = pos();
        if (PosEqual(a, b))
            continue;
        pane.Select(a, b);
        std::u16string text;
        unsigned type = 0;
        ASSERT_EQ(pane.core.CopyTextCore(text, type, false), 0);
        doc.GetEditState().m_bNewUndoGroup = true;
        // The selection is still in force, so the paste has to remove it before putting in the
        // same text. With a left after b this also covers selections made backwards.
        pane.core.PasteTextCore(pane.hooks, text, type, false, false, nullptr);
        ASSERT_EQ(Show(Saved(doc)), Show(before)) << "(" << a.x << "," << a.y << ")-(" << b.x << "," << b.y
                                                  << ") text " << Show(text);
        // The caret belongs at the later of the two points, whichever direction the selection had.
        const CPointU end = PosLess(a, b) ? b : a;
        ASSERT_EQ(pane.data.m_ptLogicalCaret.x, end.x);
        ASSERT_EQ(pane.data.m_ptLogicalCaret.y, end.y);
    }
}

}  // namespace
