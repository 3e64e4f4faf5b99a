// Keys typed while a long undo shows its progress window, through the X server under Xvfb:
// Ctrl+Z on a step of 200,000 lines, then letters typed into the window while the panel is
// up. The keys type nothing during the undo and are typed at the caret once it has ended: no
// text typed is lost. The replay's 500 ms gate reads an injected clock.

#include "app/dialogs/progress/gtk/progress_window.h"
#include "app/dialogs/progress/progress_model.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "core/document/basic_doc.h"
#include "core/document/history/replay_clock.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/app/find/gtk/document_find_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/support/document/forwarding_progress_window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ov::gtk;

/// A clock a second further on at every read: every report the records allow is made.
int64_t FastClock()
{
    static int64_t now = 0;
    return now += 1000;
}

/// The progress window as the user meets it: at the first report the panel shows at, the
/// letters are typed (through the X server, to the window that has the keys) and the reports
/// after it let the events in; the text at that moment is kept.
class CTypeOnceShown final : public ov::test::CForwardingProgressWindow {
public:
    CTypeOnceShown(std::string xid, CBasicDoc& doc, std::string letters)
        : m_xid(std::move(xid)), m_doc(doc), m_letters(std::move(letters))
    {
    }

    bool SetPos(CDocProgress* p, int64_t pos, uint32_t part, bool usePart) override
    {
        const bool goOn = Previous().SetPos(p, pos, part, usePart);
        if (!m_typed && OVProgressPanel()) {
            m_typed = GtkTestXDo(m_xid, {"type", "--delay", "20", m_letters});
            // The keys reach this process while the undo still runs: its pump takes them.
            gdk_display_sync(gdk_display_get_default());
            for (int k = 0; k < 50; ++k)
                OVPumpOperationEvents();
            m_textWhileTyped = m_doc.GetText();
        }
        return goOn;
    }

    bool m_typed = false;
    std::u16string m_textWhileTyped;

private:
    const std::string m_xid;
    CBasicDoc& m_doc;
    const std::string m_letters;
};

/// While it lives, the replay reads the clock a second further on at every read and the
/// progress window shows at once; the clock and the delay are given back however the case ends.
class CEveryReportAtOnce {
public:
    CEveryReportAtOnce()
    {
        ov::history::SetReplayClockForTest(FastClock);
        OVSetProgressShowDelayForTest(0);
    }
    ~CEveryReportAtOnce()
    {
        ov::history::SetReplayClockForTest(nullptr);
        OVSetProgressShowDelayForTest(ov::OVProgressDefaultDelayMs);
    }
    CEveryReportAtOnce(const CEveryReportAtOnce&) = delete;
    CEveryReportAtOnce& operator=(const CEveryReportAtOnce&) = delete;
};

constexpr int64_t Lines = 200000;

class UndoTypingWindowTest : public ov::gtk::findtest::CDocumentFindFixture {
protected:
    void SetUp() override { SetUpApplication("UndoTyping", 0); }
};

}  // namespace

TEST_F(UndoTypingWindowTest, LettersTypedWhileALongUndoRunsAreTypedAtTheCaretOnceItEnds)
{
    std::string text;
    for (int64_t y = 0; y < Lines; ++y)
        text += "ab\n";
    const uint64_t id = Open("undo-typing.txt", text);
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty(); }));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    const std::u16string before = doc.GetText();
    // One step typing an "x" on each line (a script's combined undo).
    CEditState& state = doc.GetEditState();
    state.m_bNewUndoGroup = true;
    state.m_nCombineUndo = 2;
    for (int64_t y = 0; y < Lines; ++y)
        doc.InsertCharLogical({1, y}, u'x', 0xFF, false);
    doc.GetMacroRecorder()->FinishInsert(true);
    state.m_nCombineUndo = 0;
    state.m_bNewUndoGroup = true;
    ASSERT_EQ(doc.GetUndoGroupCount(false, -1), 1);

    const CEveryReportAtOnce reportsAtOnce;
    GtkWidget* textWidget = GTK_WIDGET(OVTextViewOf(Pane(id)));
    {
        CTypeOnceShown window(Xid(textWidget), doc, "hi");
        ASSERT_TRUE(Press(textWidget, {"ctrl+z"}));
        ASSERT_TRUE(SpinUntil(
            [&] { return window.m_typed && !OVProgressPanel() && doc.GetText().size() >= before.size(); }));
        ASSERT_TRUE(window.m_typed) << "the letters were typed while the panel was up";
        EXPECT_EQ(window.m_textWhileTyped.find(u"hi"), std::u16string::npos) << "nothing typed during the undo";
    }
    // Once the undo has ended, the letters stand at the caret the undo left.
    ASSERT_TRUE(SpinUntil([&] { return doc.GetText().size() == before.size() + 2; })) << "the letters were lost";
    const CPointU caret = View(id).m_ptLogicalCaret;
    std::u16string want = before;
    size_t at = 0;
    for (int64_t y = 0; y < caret.y; ++y)
        at = want.find(u'\n', at) + 1;
    ASSERT_GE(caret.x, 2);
    want.insert(at + size_t(caret.x - 2), u"hi");
    EXPECT_TRUE(doc.GetText() == want) << "at line " << caret.y << " column " << caret.x;
    // Undo takes the letters back, then nothing is left of the step.
    ASSERT_TRUE(Press(textWidget, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return doc.GetText() == before; }));
    doc.SetModifiedFlag(false);
}
