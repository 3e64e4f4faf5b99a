// Undo and redo of the pane's commands against a model: a seeded run of commands (typing,
// deleting beside the caret, pasting texts that hold U+0000, cutting, joining, deleting
// lines and removing empty ones) with Undo, Redo and clicks that move the caret or select
// between them. The model keeps, per step, what the user saw before it and right after it;
// after every step the text, caret, selection, modified flag and what Undo and Redo offer
// are compared: Undo puts back the state before the step, Redo the state it left (also
// where the user clicked elsewhere before undoing it), and a command that changed nothing
// keeps what Redo offers.

#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// What the user sees of the document and the pane.
struct CSeen {
    std::u16string text;
    CPointU caret;
    bool sel = false;
    CPointU selStart, selEnd;
    bool modified = false;
};

std::string Describe(const CSeen& s)
{
    std::ostringstream out;
    out << "caret " << s.caret.x << "," << s.caret.y;
    if (s.sel)
        out << " sel " << s.selStart.x << "," << s.selStart.y << "-" << s.selEnd.x << "," << s.selEnd.y;
    out << (s.modified ? " modified" : "") << " text [";
    for (const char16_t c : s.text)
        out << (c == 0 ? std::string("\\0") : c == u'\n' ? std::string("\\n") : c == u'\r' ? std::string("\\r")
                                                                             : std::string(1, char(c)));
    out << "]";
    return out.str();
}

bool Same(const CSeen& a, const CSeen& b)
{
    const bool sameSel = a.sel == b.sel && (!a.sel || (a.selStart.x == b.selStart.x && a.selStart.y == b.selStart.y &&
                                                       a.selEnd.x == b.selEnd.x && a.selEnd.y == b.selEnd.y));
    return a.text == b.text && a.caret.x == b.caret.x && a.caret.y == b.caret.y && sameSel && a.modified == b.modified;
}

struct CStep {
    CSeen before;
    CSeen after;
};

class CModelRun {
    static constexpr int64_t KeysCommand = 8;

public:
    explicit CModelRun(uint32_t seed) : m_random(seed)
    {
        m_doc.Load({u"alpha", std::u16string(u"be\0ta", 5), u"", u"gamma delta", u"e"});
        // A titled document: an empty untitled one never counts as modified.
        m_doc.m_bUntitled = 0;
        m_doc.m_bModified = 0;
        m_pane = std::make_unique<CTestPaneView>(m_doc);
    }

    CSeen Seen()
    {
        CSeen s;
        s.text = m_doc.GetText();
        s.caret = m_pane->Caret();
        const CViewData& d = m_pane->data();
        s.sel = d.m_bSel == 1;
        s.selStart = d.m_ptSelStart;
        s.selEnd = d.m_ptSelEnd;
        s.modified = m_doc.m_bModified != 0;
        return s;
    }

    void Run(int steps)
    {
        for (int i = 0; i < steps && !::testing::Test::HasFailure(); ++i)
            Step();
    }

private:
    int64_t Pick(int64_t n) { return int64_t(m_random() % uint64_t(n)); }

    CPointU RandomPos()
    {
        const int64_t y = Pick(m_doc.GetLogicalLines());
        return {Pick(m_doc.GetLineLength(y, true) + 1), y};
    }

    /// A click, and half of the time a shift-click after it: a stream selection.
    void PlaceCaret()
    {
        const CPointU end = RandomPos();
        if (Pick(2) == 0) {
            m_pane->view.ClickAt(RandomPos(), false, false);
            m_pane->view.ClickAt(end, false, true);
        } else {
            m_pane->view.ClickAt(end, false, false);
        }
        m_log << "place " << Describe(Seen()) << "\n";
    }

    std::u16string RandomText()
    {
        static const std::u16string Pieces[] = {u"x", u"yz", std::u16string(1, u'\0'), u"\n", u"q\nr",
                                                std::u16string(u"\0s\0", 3), u" "};
        std::u16string text;
        for (int64_t n = 1 + Pick(3); n > 0; --n)
            text += Pieces[size_t(Pick(std::size(Pieces)))];
        return text;
    }

    /// Runs command `which`; its name for the log.
    std::string Command(int64_t which)
    {
        ov::CBasicView& view = m_pane->view;
        switch (which) {
        case 0: view.TypeString(u"ab", false); return "type";
        case KeysCommand:
            // Key by key: the typed run stays open until the user moves on.
            view.Type(u'c');
            view.Type(u'd');
            return "keys";
        case 1: view.Key(ov::ID_DELETE); return "delete";
        case 2: view.Key(ov::ID_BACK); return "backspace";
        case 3: {
            const std::u16string text = RandomText();
            view.Paste(text, 0, false, false, nullptr);
            return "paste";
        }
        case 4: {
            std::u16string text;
            uint32_t kind = 0;
            view.Cut(text, kind);
            return "cut";
        }
        case 5: view.JoinLines(true, nullptr); return "join";
        case 6: view.RemoveEmptyLines(nullptr); return "remove empty lines";
        default: view.DeleteLines(false, nullptr, nullptr); return "delete lines";
        }
    }

    void Expect(const CSeen& want, const char* what)
    {
        const CSeen now = Seen();
        ASSERT_TRUE(Same(now, want)) << what << "\nwanted " << Describe(want) << "\nseen   " << Describe(now)
                                     << "\nlog:\n"
                                     << m_log.str();
        ASSERT_EQ(!m_doc.IsUndoEmpty(), !m_undo.empty()) << what << " (Undo offered)\nlog:\n" << m_log.str();
        ASSERT_EQ(!m_doc.IsRedoEmpty(), !m_redo.empty()) << what << " (Redo offered)\nlog:\n" << m_log.str();
    }

    void Step()
    {
        const int64_t kind = Pick(10);
        if (kind < 2) {
            m_log << "undo\n";
            m_runOpen = false;
            if (m_undo.empty()) {
                const CSeen before = Seen();
                EXPECT_EQ(m_pane->view.UndoRedo(false), 0);
                Expect(before, "undo with nothing to undo");
                return;
            }
            CStep step = m_undo.back();
            m_undo.pop_back();
            m_redo.push_back(step);
            EXPECT_EQ(m_pane->view.UndoRedo(false), 1);
            Expect(step.before, "after undo");
            return;
        }
        if (kind < 4) {
            m_log << "redo\n";
            m_runOpen = false;
            if (m_redo.empty()) {
                const CSeen before = Seen();
                EXPECT_EQ(m_pane->view.UndoRedo(true), 0);
                Expect(before, "redo with nothing to redo");
                return;
            }
            CStep step = m_redo.back();
            m_redo.pop_back();
            m_undo.push_back(step);
            EXPECT_EQ(m_pane->view.UndoRedo(true), 1);
            Expect(step.after, "after redo");
            return;
        }
        PlaceCaret();
        if (kind < 5)
            return;  // the caret moved, nothing else
        const int64_t which = Pick(9);
        if (which == KeysCommand && m_pane->data().m_bSel) {
            // Keys typed over a selection delete it as a step of its own: the model types
            // at a caret.
            m_pane->view.ClickAt(m_pane->Caret(), false, false);
            m_log << "place " << Describe(Seen()) << "\n";
        }
        const CSeen before = Seen();
        const int64_t groups = m_doc.GetUndoGroupCount(false, 1 << 30);
        const std::string name = Command(which);
        const CSeen after = Seen();
        m_log << name << " -> " << Describe(after) << "\n";
        const int64_t groupsAfter = m_doc.GetUndoGroupCount(false, 1 << 30);
        const bool runWasOpen = m_runOpen;
        m_runOpen = name == "keys";
        if (runWasOpen && m_runOpen && PosEqual(before.caret, m_runEnd) && !before.sel && after.text != before.text &&
            groupsAfter == groups && !m_undo.empty()) {
            // Keys typed where the open run ended (the click put the caret back there)
            // go on with that run: one step.
            m_runEnd = after.caret;
            m_undo.back().after = after;
            Expect(after, "typing on where the run ended");
            return;
        }
        if (after.text == before.text && groupsAfter == groups) {
            // A command that changed nothing records no step and keeps what Redo offers.
            Expect(after, "a command that changed nothing");
            return;
        }
        ASSERT_EQ(groupsAfter, groups + 1) << "a command records one step\nlog:\n" << m_log.str();
        m_runEnd = after.caret;
        m_undo.push_back({before, after});
        m_redo.clear();
        Expect(after, "after the command");
    }

    std::mt19937_64 m_random;
    CPaneDoc m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
    std::vector<CStep> m_undo, m_redo;
    /// The last command typed key by key and its run may still be open.
    bool m_runOpen = false;
    /// Where the last command left the caret: only keys typed there go on with its run.
    CPointU m_runEnd{-1, -1};
    std::ostringstream m_log;
};

TEST(UndoRedoModel, UndoAndRedoGiveBackTextCaretSelectionsAndTheModifiedFlag)
{
    for (uint32_t seed = 1; seed <= 40 && !HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CModelRun run(seed);
        run.Run(80);
    }
}

}  // namespace

namespace {

struct CRecordView {
    uint32_t flag;
    int64_t topY, bottomY, aux;
    uint32_t topX, bottomX;
    bool operator==(const CRecordView&) const = default;
};

std::vector<CRecordView> Records(const CHistoryList& list)
{
    std::vector<CRecordView> out;
    for (size_t k = 0; k < list.Size(); ++k) {
        const CHistoryRecord& r = list[k];
        out.push_back({r.flag, r.topY, r.bottomY, r.aux, r.topX, r.bottomX});
    }
    return out;
}

TEST(UndoRedoRefused, AStepOutsideANarrowedRangeLeavesBothListsAsTheyWere)
{
    CPaneDoc doc;
    doc.Load({u"a", u"b", u"c", u"d", u"e"});
    CTestPaneView pane(doc);
    pane.view.SetLogicalCaretData({1, 4}, false);
    pane.view.Paste(u"xy", 0, false, false, nullptr);
    ASSERT_EQ(doc.Line(4), u"exy");
    const std::u16string edited = doc.GetText();

    // Narrowed to the first two lines, the step on line 5 is refused and nothing is added.
    doc.m_nRestrictTop = 0;
    doc.m_nRestrictBottom = 2;
    pane.view.SetLogicalCaretData({0, 0}, false);
    const std::vector<CRecordView> undoBefore = Records(doc.m_UndoList);
    EXPECT_EQ(pane.view.UndoRedo(false), 0);
    EXPECT_EQ(doc.GetText(), edited);
    EXPECT_TRUE(doc.IsRedoEmpty()) << "a refused undo offers no redo";
    EXPECT_EQ(Records(doc.m_UndoList), undoBefore);
    EXPECT_EQ(pane.view.UndoRedo(true), 0);

    // Widened, the step undoes; narrowed again, its redo is refused the same way.
    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    ASSERT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(doc.Line(4), u"e");
    const std::vector<CRecordView> undoAfterUndo = Records(doc.m_UndoList);
    const std::vector<CRecordView> redoAfterUndo = Records(doc.m_RedoList);
    doc.m_nRestrictTop = 0;
    doc.m_nRestrictBottom = 2;
    pane.view.SetLogicalCaretData({0, 1}, false);
    EXPECT_EQ(pane.view.UndoRedo(true), 0);
    EXPECT_EQ(doc.Line(4), u"e");
    EXPECT_EQ(Records(doc.m_UndoList), undoAfterUndo) << "a refused redo adds no undo step";
    EXPECT_EQ(Records(doc.m_RedoList), redoAfterUndo);

    // Widened again, redo and undo both work.
    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    ASSERT_EQ(pane.view.UndoRedo(true), 1);
    EXPECT_EQ(doc.GetText(), edited);
    ASSERT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(doc.Line(4), u"e");
    EXPECT_TRUE(doc.IsUndoEmpty());
}

// A refused undo leaves the note of where the step left the caret: widened again, the
// step's redo gives that caret back, not the one the user had at the refused undo.
TEST(UndoRedoRefused, ARefusedUndoKeepsWhereTheStepLeftTheCaret)
{
    CPaneDoc doc;
    doc.Load({u"a", u"b", u"c", u"d", u"e"});
    CTestPaneView pane(doc);
    pane.view.SetLogicalCaretData({1, 4}, false);
    pane.view.Paste(u"xy", 0, false, false, nullptr);
    ASSERT_TRUE(PosEqual(pane.Caret(), CPointU{3, 4})) << pane.Caret().x << "," << pane.Caret().y;
    pane.view.ClickAt({0, 0}, false, false);
    doc.m_nRestrictTop = 0;
    doc.m_nRestrictBottom = 2;
    EXPECT_EQ(pane.view.UndoRedo(false), 0);
    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    pane.view.ClickAt({0, 1}, false, false);
    ASSERT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(doc.Line(4), u"e");
    ASSERT_EQ(pane.view.UndoRedo(true), 1);
    EXPECT_EQ(doc.Line(4), u"exy");
    EXPECT_TRUE(PosEqual(pane.Caret(), CPointU{3, 4})) << pane.Caret().x << "," << pane.Caret().y;
}

// A pane closed after an edit ends that edit with the caret it showed; a pane made
// afterwards (perhaps at the same address) takes its own clicks for no end of it.
TEST(UndoRedoPanes, AClosedPanesEditKeepsWhereItLeftTheCaret)
{
    CPaneDoc doc;
    doc.Load({u"a", u"b", u"c", u"d", u"e"});
    auto first = std::make_unique<CTestPaneView>(doc);
    first->view.SetLogicalCaretData({1, 4}, false);
    first->view.Paste(u"xy", 0, false, false, nullptr);
    ASSERT_TRUE(PosEqual(first->Caret(), CPointU{3, 4})) << first->Caret().x << "," << first->Caret().y;
    first.reset();
    auto second = std::make_unique<CTestPaneView>(doc);
    second->view.ClickAt({0, 0}, false, false);
    second->view.ClickAt({0, 2}, false, false);
    ASSERT_EQ(second->view.UndoRedo(false), 1);
    EXPECT_EQ(doc.Line(4), u"e");
    ASSERT_EQ(second->view.UndoRedo(true), 1);
    EXPECT_EQ(doc.Line(4), u"exy");
    EXPECT_TRUE(PosEqual(second->Caret(), CPointU{3, 4})) << second->Caret().x << "," << second->Caret().y;
    EXPECT_EQ(doc.m_pNoteView, static_cast<const CViewCore*>(&second->view));
    second.reset();
    EXPECT_EQ(doc.m_pNoteView, nullptr);
}

CSel Caret(int64_t y, int32_t x) { return CSel{y, y, y, x, x, x, 0}; }

std::string Describe(const std::vector<CSel>* sels)
{
    if (!sels)
        return "no multi-selection";
    std::vector<CSel> sorted = *sels;
    std::sort(sorted.begin(), sorted.end(), [](const CSel& a, const CSel& b) {
        return a.m_nCaretLine != b.m_nCaretLine ? a.m_nCaretLine < b.m_nCaretLine : a.m_nCaretPos < b.m_nCaretPos;
    });
    std::ostringstream out;
    for (const CSel& s : sorted)
        out << "[" << s.m_nStartPos << "," << s.m_nStartLine << "-" << s.m_nEndPos << "," << s.m_nEndLine << " caret "
            << s.m_nCaretPos << "," << s.m_nCaretLine << "] ";
    return out.str();
}

TEST(UndoRedoMultiSelection, RedoGivesBackTheCaretsTheStepLeft)
{
    CPaneDoc doc;
    doc.Load({u"abc", u"def", u"ghi", u"jkl"});
    doc.m_bUntitled = 0;
    doc.m_bModified = 0;
    CTestPaneView pane(doc);
    pane.data().m_pSelArray = new std::vector<CSel>{Caret(0, 1), Caret(1, 2), Caret(3, 0)};
    pane.data().m_bSel = 1;
    pane.view.SetLogicalCaretData({0, 3}, false);
    const std::u16string original = doc.GetText();
    const std::string before = Describe(pane.data().m_pSelArray);
    pane.view.TypeString(u"x", false);
    const std::u16string edited = doc.GetText();
    ASSERT_NE(edited, original);
    ASSERT_NE(pane.data().m_pSelArray, nullptr) << "typing keeps the carets";
    const std::string after = Describe(pane.data().m_pSelArray);
    ASSERT_NE(after, before);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(doc.GetText(), original);
        EXPECT_EQ(Describe(pane.data().m_pSelArray), before);
        EXPECT_EQ(doc.m_bModified, 0);
        EXPECT_FALSE(doc.IsRedoEmpty());
        ASSERT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(doc.GetText(), edited);
        EXPECT_EQ(Describe(pane.data().m_pSelArray), after);
        EXPECT_NE(doc.m_bModified, 0);
        EXPECT_TRUE(doc.IsRedoEmpty());
    }
}

}  // namespace

namespace {

// Delete Lines and Delete to the line's start with nothing to delete (an empty document)
// record no step and keep what Redo offers: Redo still gives back the step undone.
TEST(UndoRedoNothingToDo, LineDeletesOnAnEmptyDocumentKeepWhatRedoOffers)
{
    for (const int command : {0, 1}) {
        SCOPED_TRACE(command == 0 ? "delete lines" : "delete to the line's start");
        CPaneDoc doc;
        doc.Load({u""});
        doc.m_bUntitled = 0;
        doc.m_bModified = 0;
        CTestPaneView pane(doc);
        pane.view.TypeString(u"ab", false);
        ASSERT_EQ(doc.GetText(), u"ab");
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        ASSERT_EQ(doc.GetText(), u"");
        ASSERT_FALSE(doc.IsRedoEmpty());
        const std::vector<CRecordView> redoBefore = Records(doc.m_RedoList);
        const std::vector<CRecordView> undoBefore = Records(doc.m_UndoList);

        if (command == 0)
            pane.view.DeleteLines(false, nullptr, nullptr);
        else
            pane.view.DeleteSideOfLine(false);
        EXPECT_EQ(doc.GetText(), u"");
        EXPECT_EQ(doc.m_bModified, 0);
        EXPECT_EQ(Records(doc.m_UndoList), undoBefore) << "no step recorded";
        EXPECT_EQ(Records(doc.m_RedoList), redoBefore) << "what Redo offers is kept";

        ASSERT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(doc.GetText(), u"ab");
        EXPECT_NE(doc.m_bModified, 0);
    }
}

}  // namespace
