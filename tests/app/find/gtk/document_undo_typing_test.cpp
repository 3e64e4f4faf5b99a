// Keys typed while a long undo shows its progress window, through the X server under Xvfb:
// Ctrl+Z on a step of 200,000 lines, then letters typed into the window while the panel is
// up. The keys type nothing during the undo and are typed at the caret once it has ended, in
// the order they came and before any later key: no text typed is lost, and a key that cannot
// be taken is named in the status bar. The replay's 500 ms gate reads an injected clock.

#include "app/dialogs/progress/gtk/progress_window.h"
#include "app/dialogs/progress/progress_model.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/main_queue.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/document/history/replay_clock.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/app/find/gtk/document_find_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/support/document/forwarding_progress_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

namespace {

/// A case of keys typed while the undo runs: the keys (xdotool key names) sent while the panel
/// is up, to the document's window or to the panel with its Cancel button focused; those sent
/// once the undo has ended but before the held keys are typed (a later key must come after
/// them); the text the document gets at the caret the undo (or its rollback) left; a word the
/// status bar must then show (none: the field is left as it was); whether the keys cancel;
/// whether the pane is frozen from the keys until a while after the undo (work of another
/// thread changes the document): the keys wait for the thaw.
struct CHeldCase {
    const char* name;
    std::vector<std::string> during;
    bool toPanel;
    std::vector<std::string> atEnd;
    std::u16string typed;
    const char* said;
    bool cancels;
    bool frozen = false;
};

const CHeldCase HeldCases[] = {
    {"later keys come after the held ones", {"h", "e", "l"}, false, {"l", "o"}, u"hello", nullptr, false},
    {"Return and BackSpace are typed in order", {"a", "b", "Return", "c", "x", "BackSpace", "d"}, false, {}, u"ab\ncd",
     nullptr, false},
    {"Tab is typed in order", {"a", "Tab", "b"}, false, {}, u"a\tb", nullptr, false},
    {"a command ends the held keys, in words", {"a", "ctrl+a", "b"}, false, {"c"}, u"ac", "not taken", false},
    {"a dead key ends the held keys, in words", {"a", "dead_acute", "e"}, false, {}, u"a", "not taken", false},
    {"Escape cancels with letters held", {"h", "i", "Escape"}, false, {}, u"hi", nullptr, true},
    {"letters sent to the panel are typed, Space presses Cancel", {"h", "i", "space"}, true, {}, u"hi", nullptr, true},
    {"a frozen pane takes the keys at its thaw", {"h", "e", "l"}, false, {"l", "o"}, u"hello", nullptr, false, true},
};

GtkWidget* FirstButton(GtkWidget* widget)
{
    if (GTK_IS_BUTTON(widget) && gtk_widget_is_visible(widget))
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = FirstButton(child))
            return found;
    return nullptr;
}

/// At the first report the panel shows at: the case's keys are sent and taken by the pump.
/// Just before, work waits for the end of the undo ahead of the held keys: there it keeps the
/// text and caret the undo left and sends the case's later keys.
class CHeldKeysWindow final : public ov::test::CForwardingProgressWindow {
public:
    CHeldKeysWindow(std::string xid, CBasicDoc& doc, const CViewData& view, OvEditorView* pane, const CHeldCase& row)
        : m_xid(std::move(xid)), m_doc(doc), m_view(view), m_pane(pane), m_row(row)
    {
    }

    bool SetPos(CDocProgress* p, int64_t pos, uint32_t part, bool usePart) override
    {
        const bool goOn = Previous().SetPos(p, pos, part, usePart);
        if (m_sent || !OVProgressPanel())
            return goOn;
        m_sent = true;
        OVRunWhenIdleOfOperations([this] { AtEnd(); });
        std::string xid = m_xid;
        if (m_row.toPanel) {
            GtkWindow* panel = OVProgressPanel();
            GtkWidget* cancel = FirstButton(GTK_WIDGET(panel));
            m_focused = cancel && gtk_widget_grab_focus(cancel);
            xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(panel))));
        }
        // To the window that has the focus (a key sent to another one is a synthetic event
        // the toolkit drops).
        std::vector<std::string> args = {"windowfocus", "--sync", "WID", "key", "--delay", "20"};
        args.insert(args.end(), m_row.during.begin(), m_row.during.end());
        m_typed = GtkTestXDo(xid, args);
        gdk_display_sync(gdk_display_get_default());
        for (int k = 0; k < 50; ++k)
            OVPumpOperationEvents();
        if (m_row.frozen)
            OVFreezePane(m_pane, true);
        return goOn;
    }

    void AtEnd()
    {
        m_base = m_doc.GetText();
        const CPointU caret = m_view.m_ptLogicalCaret;
        size_t at = 0;
        for (int64_t y = 0; y < caret.y; ++y)
            at = m_base.find(u'\n', at) + 1;
        m_caretAt = at + size_t(caret.x);
        m_ended = true;
        if (m_row.atEnd.empty())
            return;
        // The held keys are not typed yet: the later keys reach the window first.
        std::vector<std::string> args = {"windowfocus", "--sync", "WID", "key", "--delay", "20"};
        args.insert(args.end(), m_row.atEnd.begin(), m_row.atEnd.end());
        m_typedAtEnd = GtkTestXDo(m_xid, args);
        if (m_row.frozen)
            SpinUntil([] { return false; }, 0.5);  // the keys come in and wait
        else
            SpinUntil([&] { return m_doc.GetText().size() >= m_base.size() + m_row.typed.size(); }, 10);
    }

    bool m_sent = false, m_typed = false, m_typedAtEnd = false, m_focused = false, m_ended = false;
    std::u16string m_base;
    size_t m_caretAt = 0;

private:
    const std::string m_xid;
    CBasicDoc& m_doc;
    const CViewData& m_view;
    OvEditorView* m_pane;
    const CHeldCase& m_row;
};

}  // namespace

TEST_F(UndoTypingWindowTest, KeysTypedWhileALongUndoRunsAreTypedInTheOrderTheyCame)
{
    std::string text;
    for (int64_t y = 0; y < Lines; ++y)
        text += "ab\n";
    int n = 0;
    for (const CHeldCase& row : HeldCases) {
        SCOPED_TRACE(row.name);
        const uint64_t id = Open("undo-keys-" + std::to_string(n++) + ".txt", text);
        ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty(); }));
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        CEditState& state = doc.GetEditState();
        state.m_bNewUndoGroup = true;
        state.m_nCombineUndo = 2;
        for (int64_t y = 0; y < Lines; ++y)
            doc.InsertCharLogical({1, y}, u'x', 0xFF, false);
        doc.GetMacroRecorder()->FinishInsert(true);
        state.m_nCombineUndo = 0;
        state.m_bNewUndoGroup = true;
        const std::string said = OVStatusMessage(id);

        const CEveryReportAtOnce reportsAtOnce;
        GtkWidget* textWidget = GTK_WIDGET(OVTextViewOf(Pane(id)));
        CHeldKeysWindow window(Xid(textWidget), doc, View(id), Pane(id), row);
        ASSERT_TRUE(Press(textWidget, {"ctrl+z"}));
        ASSERT_TRUE(SpinUntil([&] { return window.m_ended && !OVProgressPanel(); }));
        ASSERT_TRUE(window.m_typed);
        if (row.toPanel) {
            ASSERT_TRUE(window.m_focused) << "the panel's Cancel button has the focus";
        }
        if (!row.atEnd.empty()) {
            ASSERT_TRUE(window.m_typedAtEnd);
        }
        EXPECT_EQ(window.m_base.find(u'x') != std::u16string::npos, row.cancels) << "the undo ran or was cancelled";
        if (row.frozen) {
            SpinUntil([] { return false; }, 0.3);
            EXPECT_TRUE(doc.GetText() == window.m_base) << "a frozen pane took keys";
            OVFreezePane(Pane(id), false);
        }
        std::u16string want = window.m_base;
        want.insert(window.m_caretAt, row.typed);
        ASSERT_TRUE(SpinUntil([&] { return doc.GetText().size() >= want.size(); }, 10)) << "keys were lost: "
            << U16ToUtf8(doc.GetText().substr(window.m_caretAt > 4 ? window.m_caretAt - 4 : 0, 16));
        SpinUntil([] { return false; }, 0.3);  // nothing more comes
        const size_t from = window.m_caretAt > 4 ? window.m_caretAt - 4 : 0;
        EXPECT_TRUE(doc.GetText() == want) << "got " << U16ToUtf8(doc.GetText().substr(from, 16));
        if (row.said)
            EXPECT_NE(OVStatusMessage(id).find(row.said), std::string::npos) << OVStatusMessage(id);
        else
            EXPECT_EQ(OVStatusMessage(id), said);
        doc.SetModifiedFlag(false);
    }
}
