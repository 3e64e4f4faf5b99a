// Keys typed while a long undo shows its progress window, through the X server under Xvfb:
// Ctrl+Z on a step of 200,000 lines, then keys typed into the window (or at the panel) while
// the panel is up. The keys type nothing during the undo and are typed at the caret once it
// has ended, in the order they came and before any later key: no text typed is lost, and a
// key that cannot be taken (a command, a key the keyboard service blocks, a dead key, any key
// under an input method that composes) is named in the status bar of its pane's own document.
// A pane frozen by work of another thread keeps its keys for the thaw without holding other
// panes' keys. The replay's 500 ms gate reads an injected clock; the cases wait on the held
// keys' count and the text, not on time.

#include "app/dialogs/progress/gtk/progress_window.h"
#include "app/dialogs/progress/progress_model.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/main_queue.h"
#include "app/commands/gtk/keyboard_service.h"
#include "app/documents/document.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/document/history/replay_clock.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/app/find/gtk/document_find_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/support/document/forwarding_progress_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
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
    /// focus: the window xid names is given the keys first (else they go where the keys are).
    CTypeOnceShown(std::string xid, CBasicDoc& doc, std::string letters, bool focus = false)
        : m_xid(std::move(xid)), m_doc(doc), m_letters(std::move(letters)), m_focus(focus)
    {
    }

    bool SetPos(CDocProgress* p, int64_t pos, uint32_t part, bool usePart) override
    {
        const bool goOn = Previous().SetPos(p, pos, part, usePart);
        if (!m_typed && OVProgressPanel()) {
            m_typed = m_focus ? GtkTestXDo(m_xid, {"windowfocus", "--sync", "WID", "type", "--delay", "20", m_letters})
                              : GtkTestXDo(m_xid, {"type", "--delay", "20", m_letters});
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
    const bool m_focus;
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
/// is up, to the document's window or to the panel (which must have no focus); those sent once
/// the undo has ended but before the held keys are typed (a later key must come after them);
/// the text the document gets at the caret the undo (or its rollback) left; the words the
/// status bar must then hold (none: the field is left as it was); whether the keys cancel;
/// whether the pane is frozen from the keys until after the undo (work of another thread
/// changes the document): the keys wait for the thaw; a change of the key map for the case
/// (the Right arrow given to Select All's command, or the Left arrow taken from its move so
/// that the service blocks it);
/// whether the pane's input method is one other than the simple one; the bound of keys held
/// at once for the case (0: the editor's); whether the window shows another tab by work
/// queued for the end of the undo ahead of the held keys (they were typed into a document
/// the pane no longer shows).
enum class CRemap : uint8_t { None, RightToACommand, LeftBlocked };
struct CHeldCase {
    const char* name;
    std::vector<std::string> during;
    bool toPanel;
    std::vector<std::string> atEnd;
    std::u16string typed;
    const char* said;
    bool cancels;
    bool frozen = false;
    CRemap remap = CRemap::None;
    bool composing = false;
    size_t maxHeld = 0;
    bool switchTab = false;
};

constexpr const char* NotTyped = " and the keys typed after it during the operation were not typed.";

const CHeldCase HeldCases[] = {
    {"later keys come after the held ones", {"h", "e", "l"}, false, {"l", "o"}, u"hello", nullptr, false},
    {"Return and BackSpace are typed in order", {"a", "b", "Return", "c", "x", "BackSpace", "d"}, false, {}, u"ab\ncd",
     nullptr, false},
    {"Tab is typed in order", {"a", "Tab", "b"}, false, {}, u"a\tb", nullptr, false},
    {"a command ends the held keys, in words", {"a", "ctrl+a", "b"}, false, {"c"}, u"ac",
     "Ctrl+A and the keys typed after it during the operation were not typed.", false},
    {"a dead key ends the held keys, in words", {"a", "dead_acute", "e"}, false, {}, u"a", NotTyped, false},
    {"Escape cancels with letters held", {"h", "i", "Escape"}, false, {}, u"hi", nullptr, true},
    {"letters around Escape are typed after the cancel", {"h", "Escape", "i"}, false, {}, u"hi", nullptr, true},
    {"Space and Return typed at the panel are typed, nothing is pressed", {"h", "i", "space", "Return", "x"}, true, {},
     u"hi \nx", nullptr, false},
    {"a frozen pane takes the keys at its thaw", {"h", "e", "l"}, false, {"l", "o"}, u"hello", nullptr, false, true},
    {"a move the key map gives a command is not replayed as the move", {"a", "Right", "b"}, false, {}, u"a",
     "Right and the keys typed after it during the operation were not typed.", false, false, CRemap::RightToACommand},
    {"a move the keyboard service blocks is not replayed", {"a", "Left", "b"}, false, {}, u"a",
     "Left and the keys typed after it during the operation were not typed.", false, false, CRemap::LeftBlocked},
    {"an arrow is replayed as its move", {"a", "Left", "b"}, false, {}, u"ba", nullptr, false},
    {"under an input method that composes no key is typed, in words", {"a", "b"}, false, {}, u"", NotTyped, false, false,
     CRemap::None, true},
    {"past the bound of held keys a key is not taken, in words", {"a", "b", "c", "d"}, false, {}, u"abc",
     "D and the keys typed after it during the operation were not typed.", false, false, CRemap::None, false, 3},
    {"keys typed into a document its pane no longer shows are not typed, in words", {"h", "i", "Return", "j"}, false, {},
     u"", "H and the keys typed after it during the operation were not typed.", false, false, CRemap::None, false, 0,
     true},
    {"the words name the first key not typed, not a command refused after it", {"h", "i", "ctrl+a"}, false, {}, u"",
     "H and the keys typed after it during the operation were not typed.", false, false, CRemap::None, false, 0, true},
};

/// The bound of keys held at once set for a case while it lives (0: the editor's).
class CMaxHeldKeys {
public:
    explicit CMaxHeldKeys(size_t n) { OVSetMaxHeldKeysForTest(n); }
    ~CMaxHeldKeys() { OVSetMaxHeldKeysForTest(0); }
    CMaxHeldKeys(const CMaxHeldKeys&) = delete;
    CMaxHeldKeys& operator=(const CMaxHeldKeys&) = delete;
};

/// A key map for the case's row, given back however the case ends.
class CKeyMapForRow {
public:
    explicit CKeyMapForRow(CRemap remap)
    {
        if (remap == CRemap::None)
            return;
        COVKeyboard& keyboard = OVKeyboardService();
        m_name = keyboard.AppliedConfiguration();
        if (!m_name)
            return;
        m_old = keyboard.AppliedMap();
        COVKeyMap keys = *m_old;
        if (remap == CRemap::RightToACommand) {
            if (const std::optional<std::string> command = keyboard.CommandOfKey(*OVKeyOfName(u"@a")))
                keys[*OVKeyOfName(u"Right")] = *command;
        } else {
            keys.erase(*OVKeyOfName(u"Left"));
        }
        keyboard.SetKeysOfConfiguration(keys, *m_name);
    }
    ~CKeyMapForRow()
    {
        if (m_old)
            OVKeyboardService().SetKeysOfConfiguration(*m_old, *m_name);
    }
    CKeyMapForRow(const CKeyMapForRow&) = delete;
    CKeyMapForRow& operator=(const CKeyMapForRow&) = delete;

private:
    std::optional<std::string> m_name;
    std::optional<COVKeyMap> m_old;
};

/// The pane's input method set to one other than the simple one while it lives.
class CComposingInputMethod {
public:
    CComposingInputMethod(OvEditorView* pane, bool on) : m_im(on ? OVPaneOf(pane)->im.Get() : nullptr)
    {
        if (m_im)
            gtk_im_multicontext_set_context_id(GTK_IM_MULTICONTEXT(m_im), "gtk-im-context-none");
    }
    ~CComposingInputMethod()
    {
        if (m_im)
            gtk_im_multicontext_set_context_id(GTK_IM_MULTICONTEXT(m_im), nullptr);
    }
    CComposingInputMethod(const CComposingInputMethod&) = delete;
    CComposingInputMethod& operator=(const CComposingInputMethod&) = delete;
    std::string Id() const
    {
        const char* id = m_im ? gtk_im_multicontext_get_context_id(GTK_IM_MULTICONTEXT(m_im)) : nullptr;
        return id ? id : "";
    }

private:
    GtkIMContext* m_im;
};

/// At the first report the panel shows at: the case's keys are sent and taken by the pump.
/// Just before, work waits for the end of the undo ahead of the held keys: there it keeps the
/// text and caret the undo left and sends the case's later keys.
class CHeldKeysWindow final : public ov::test::CForwardingProgressWindow {
public:
    CHeldKeysWindow(std::string xid, CBasicDoc& doc, const CViewData& view, OvEditorView* pane, const CHeldCase& row,
                    uint64_t tab)
        : m_xid(std::move(xid)), m_doc(doc), m_view(view), m_pane(pane), m_row(row), m_tab(tab)
    {
    }

    bool SetPos(CDocProgress* p, int64_t pos, uint32_t part, bool usePart) override
    {
        const bool goOn = Previous().SetPos(p, pos, part, usePart);
        if (m_sent || !OVProgressPanel())
            return goOn;
        m_sent = true;
        OVRunWhenIdleOfOperations([this] { AtEnd(); });
        if (m_tab != 0)  // ahead of the held keys: the window's pane shows the other document
            OVRunWhenIdleOfOperations([tab = m_tab] { m_switched = OVSelectDocument(tab); });
        std::string xid = m_xid;
        GtkWindow* panel = OVProgressPanel();
        m_panelFocused = gtk_root_get_focus(GTK_ROOT(panel)) != nullptr;
        if (m_row.toPanel)
            xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(panel))));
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
        if (m_row.frozen)  // the keys come in and wait with the others
            SpinUntil([&] { return OVHeldKeyCount() >= m_row.typed.size(); });
        else
            SpinUntil([&] { return m_doc.GetText().size() >= m_base.size() + m_row.typed.size(); });
    }

    bool m_sent = false, m_typed = false, m_typedAtEnd = false, m_panelFocused = true, m_ended = false;
    static inline bool m_switched = false;
    std::u16string m_base;
    size_t m_caretAt = 0;

private:
    const std::string m_xid;
    CBasicDoc& m_doc;
    const CViewData& m_view;
    OvEditorView* m_pane;
    const CHeldCase& m_row;
    const uint64_t m_tab;
};

/// The lines of the cases below: the keys come at the first report after the panel shows,
/// inside the undo, however long it is; a short one keeps the table quick.
constexpr int64_t CaseLines = 20000;

/// One undo step typing an "x" on each line (a script's combined undo).
void MakeALongStep(CBasicDoc& doc)
{
    const int64_t lines = doc.GetLineCount();
    CEditState& state = doc.GetEditState();
    state.m_bNewUndoGroup = true;
    state.m_nCombineUndo = 2;
    for (int64_t y = 0; y + 1 < lines; ++y)
        doc.InsertCharLogical({1, y}, u'x', 0xFF, false);
    doc.GetMacroRecorder()->FinishInsert(true);
    state.m_nCombineUndo = 0;
    state.m_bNewUndoGroup = true;
}

std::string LinesOfAb()
{
    std::string text;
    for (int64_t y = 0; y < CaseLines; ++y)
        text += "ab\n";
    return text;
}

}  // namespace

TEST_F(UndoTypingWindowTest, KeysTypedWhileALongUndoRunsAreTypedInTheOrderTheyCame)
{
    const std::string text = LinesOfAb();
    int n = 0;
    for (const CHeldCase& row : HeldCases) {
        SCOPED_TRACE(row.name);
        const uint64_t tab = row.switchTab ? Open("undo-keys-tab-" + std::to_string(n) + ".txt", "tab\n") : 0;
        if (tab != 0) {
            ASSERT_TRUE(ReadWithAPane(tab));
        }
        const uint64_t id = Open("undo-keys-" + std::to_string(n++) + ".txt", text);
        ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty(); }));
        ASSERT_TRUE(tab == 0 || OVDocumentWindow(tab) == OVDocumentWindow(id)) << "the tab is in the same window";
        const std::string tabSaid = tab != 0 ? OVStatusMessage(tab) : std::string();
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        MakeALongStep(doc);
        const std::string said = OVStatusMessage(id);

        const CKeyMapForRow keyMap(row.remap);
        if (row.remap != CRemap::None) {
            const COVKeyboard& keyboard = OVKeyboardService();
            ASSERT_TRUE(row.remap == CRemap::RightToACommand
                            ? keyboard.AssignsKey(*OVKeyOfName(u"Right"))
                            : keyboard.BlockedNativeKeys().count(*OVKeyOfName(u"Left")) != 0)
                << "the key map has the row's change";
        }
        const CComposingInputMethod inputMethod(Pane(id), row.composing);
        if (row.composing) {
            ASSERT_EQ(inputMethod.Id(), "gtk-im-context-none");
        }
        const CEveryReportAtOnce reportsAtOnce;
        const CMaxHeldKeys maxHeld(row.maxHeld);
        GtkWidget* textWidget = GTK_WIDGET(OVTextViewOf(Pane(id)));
        CHeldKeysWindow::m_switched = false;
        CHeldKeysWindow window(Xid(textWidget), doc, View(id), Pane(id), row, tab);
        ASSERT_TRUE(Press(textWidget, {"ctrl+z"}));
        ASSERT_TRUE(SpinUntil([&] { return window.m_ended && !OVProgressPanel(); }));
        ASSERT_TRUE(window.m_typed);
        EXPECT_FALSE(window.m_panelFocused) << "no control of the panel has the focus";
        if (!row.atEnd.empty()) {
            ASSERT_TRUE(window.m_typedAtEnd);
        }
        EXPECT_EQ(window.m_base.find(u'x') != std::u16string::npos, row.cancels) << "the undo ran or was cancelled";
        if (row.frozen) {
            EXPECT_EQ(OVHeldKeyCount(), row.typed.size()) << "the keys wait for the thaw";
            EXPECT_TRUE(doc.GetText() == window.m_base) << "a frozen pane took keys";
            OVFreezePane(Pane(id), false);
        }
        std::u16string want = window.m_base;
        want.insert(window.m_caretAt, row.typed);
        // Every held key typed (or not taken) once none is left.
        ASSERT_TRUE(SpinUntil([&] { return OVHeldKeyCount() == 0 && doc.GetText().size() >= want.size(); }))
            << "keys were lost: " << U16ToUtf8(doc.GetText().substr(window.m_caretAt > 4 ? window.m_caretAt - 4 : 0, 16));
        const size_t from = window.m_caretAt > 4 ? window.m_caretAt - 4 : 0;
        EXPECT_TRUE(doc.GetText() == want) << "got " << U16ToUtf8(doc.GetText().substr(from, 16));
        if (row.said)
            EXPECT_NE(OVStatusMessage(id).find(row.said), std::string::npos) << OVStatusMessage(id);
        else
            EXPECT_EQ(OVStatusMessage(id), said);
        if (tab != 0) {
            EXPECT_TRUE(CHeldKeysWindow::m_switched) << "the window showed the other tab";
            EXPECT_EQ(U16ToUtf8(OVDocumentOf(tab)->CoreDocument()->GetText()), "tab\n") << "typed into the tab shown";
            EXPECT_EQ(OVStatusMessage(tab), tabSaid) << "the words are the held keys' document's";
        }
        doc.SetModifiedFlag(false);
    }
}

namespace {

/// At the first report the panel shows at: runs its steps once (inside the operation).
class COnceShown final : public ov::test::CForwardingProgressWindow {
public:
    explicit COnceShown(std::function<void()> steps) : m_steps(std::move(steps)) {}

    bool SetPos(CDocProgress* p, int64_t pos, uint32_t part, bool usePart) override
    {
        const bool goOn = Previous().SetPos(p, pos, part, usePart);
        if (!m_ran && OVProgressPanel()) {
            m_ran = true;
            m_steps();
        }
        return goOn;
    }

    bool m_ran = false;

private:
    std::function<void()> m_steps;
};

/// Keys to the window of xid while an operation runs, taken by its pump.
bool KeysDuringTheOperation(const std::string& xid, const std::vector<std::string>& keys)
{
    std::vector<std::string> args = {"windowfocus", "--sync", "WID", "key", "--delay", "20"};
    args.insert(args.end(), keys.begin(), keys.end());
    const bool sent = GtkTestXDo(xid, args);
    gdk_display_sync(gdk_display_get_default());
    for (int k = 0; k < 50; ++k)
        OVPumpOperationEvents();
    return sent;
}

}  // namespace

// Two windows: the undo runs in the first, whose pane the test freezes in the middle (work of
// another thread changing the document); keys typed into both windows meanwhile. The second
// window's keys are typed at the end of the undo while the first pane is still frozen; the
// first pane's keys wait for its thaw, and the words for its command go to its own document's
// status bar, also after its window shows another tab.
TEST_F(UndoTypingWindowTest, AFrozenPaneKeepsItsOwnKeysAndTheOtherPanesTypeTheirs)
{
    const std::string text = LinesOfAb();
    const uint64_t first = Open("frozen-first.txt", text);
    ASSERT_TRUE(ReadWithAPane(first));
    const uint64_t tab = Open("frozen-tab.txt", "tab\n");
    ASSERT_TRUE(ReadWithAPane(tab));
    ASSERT_TRUE(OVSelectDocument(first));
    OVUserDefaults::Standard().SetInt("OVOpenIn", 0);  // a window of its own
    const uint64_t other = Open("frozen-other.txt", "other\n");
    ASSERT_TRUE(ReadWithAPane(other));
    GtkWidget* firstText = GTK_WIDGET(OVTextViewOf(Pane(first)));
    GtkWidget* otherText = GTK_WIDGET(OVTextViewOf(Pane(other)));
    ASSERT_NE(gtk_widget_get_root(firstText), gtk_widget_get_root(otherText));
    ASSERT_TRUE(Press(otherText, {"End"}));
    CBasicDoc& doc = *OVDocumentOf(first)->CoreDocument();
    CBasicDoc& otherDoc = *OVDocumentOf(other)->CoreDocument();
    MakeALongStep(doc);
    const std::string tabSaid = OVStatusMessage(tab);

    const CEveryReportAtOnce reportsAtOnce;
    bool sent = false;
    COnceShown window([&] {
        sent = KeysDuringTheOperation(Xid(firstText), {"h", "i", "ctrl+a", "z"}) &&
               KeysDuringTheOperation(Xid(otherText), {"x", "y"});
        OVFreezePane(Pane(first), true);
    });
    ASSERT_TRUE(GtkTestXDo(Xid(firstText), {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return window.m_ran && !OVProgressPanel(); }));
    ASSERT_TRUE(sent);
    EXPECT_TRUE(SpinUntil([&] { return otherDoc.GetText() == u"otherxy\n"; }))
        << "the other window's keys did not wait for the frozen pane: " << U16ToUtf8(otherDoc.GetText());
    const std::u16string base = doc.GetText();
    EXPECT_EQ(base.find(u'x'), std::u16string::npos) << "the undo ran";
    EXPECT_EQ(OVHeldKeyCount(), 3u) << "\"hi\" and the command wait for the thaw";

    // The first window shows another tab; then the pane thaws.
    ASSERT_TRUE(OVSelectDocument(tab));
    OVFreezePane(Pane(first), false);
    ASSERT_TRUE(SpinUntil([&] { return OVHeldKeyCount() == 0 && doc.GetText().size() == base.size() + 2; }));
    EXPECT_NE(doc.GetText().find(u"hi"), std::u16string::npos);
    EXPECT_EQ(OVStatusMessage(first), std::string("Ctrl+A") + NotTyped) << "in the pane's own document";
    EXPECT_EQ(OVStatusMessage(tab), tabSaid) << "not in the tab shown";
    doc.SetModifiedFlag(false);
    otherDoc.SetModifiedFlag(false);
}

// A pane frozen while work of another thread changes its document, with no operation of the
// main thread running: keys typed into it are kept and typed in order once the work has ended
// (they were dropped), and a pane closed while frozen leaves nothing held.
TEST_F(UndoTypingWindowTest, KeysTypedIntoAPaneWhileAnotherThreadChangesItsDocumentAreTypedAtTheEnd)
{
    const uint64_t id = Open("frozen-work.txt", "ab\nab\n");
    ASSERT_TRUE(ReadWithAPane(id));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    OvEditorView* pane = Pane(id);  // the list of panes is empty while the work runs
    GtkWidget* textWidget = GTK_WIDGET(OVTextViewOf(pane));
    std::atomic<bool> started {false}, release {false};
    bool ended = false;
    const auto work = [&](CDocumentRecord&) {
        started = true;
        // Bounded only so that a failed case lets the worker go.
        for (int i = 0; !release && i < int(GtkTestPatience * 1000); ++i)
            g_usleep(1000);
    };
    ASSERT_TRUE(OVRunDocumentWorkInPlace(id, "Working", work, [&](bool) { ended = true; }));
    ASSERT_TRUE(SpinUntil([&] { return started.load(); }));
    ASSERT_TRUE(OVPaneFrozen(pane));
    ASSERT_TRUE(GtkTestXDo(Xid(textWidget), {"windowfocus", "--sync", "WID", "key", "--window", "WID", "--delay", "20",
                                             "c", "d", "Return", "e", "x", "BackSpace", "f"}));
    EXPECT_TRUE(SpinUntil([] { return OVHeldKeyCount() == 7; })) << OVHeldKeyCount();
    EXPECT_TRUE(doc.GetText() == u"ab\nab\n") << "nothing typed into the frozen pane";
    release = true;
    ASSERT_TRUE(SpinUntil([&] { return ended && OVHeldKeyCount() == 0 && doc.GetText().size() >= 10; }));
    EXPECT_EQ(U16ToUtf8(doc.GetText()), "cd\nefab\nab\n");

    // Closed while frozen: what it kept goes with it.
    started = release = false;
    ended = false;
    ASSERT_TRUE(OVRunDocumentWorkInPlace(id, "Working", work, [&](bool) { ended = true; }));
    ASSERT_TRUE(SpinUntil([&] { return started.load(); }));
    ASSERT_TRUE(GtkTestXDo(Xid(textWidget), {"windowfocus", "--sync", "WID", "key", "--window", "WID", "g", "h"}));
    EXPECT_TRUE(SpinUntil([] { return OVHeldKeyCount() == 2; })) << OVHeldKeyCount();
    doc.SetModifiedFlag(false);
    OVCloseDocument(id);
    release = true;
    EXPECT_TRUE(SpinUntil([&] { return ended && OVHeldKeyCount() == 0; })) << OVHeldKeyCount();
}

// Letters typed during a long undo into a read-only field of a window standing over a
// document window are not typed, and the status bar of that document says so.
TEST_F(UndoTypingWindowTest, LettersTypedIntoAReadOnlyFieldOverADocumentWindowAreNotTypedInWords)
{
    const uint64_t id = Open("undo-keys-field.txt", LinesOfAb());
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty(); }));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    MakeALongStep(doc);
    const std::u16string before = doc.GetText();
    GtkWindow* over = GTK_WINDOW(gtk_window_new());
    gtk_window_set_transient_for(over, OVDocumentWindow(id));
    GtkWidget* entry = gtk_entry_new();
    gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
    gtk_window_set_child(over, entry);
    gtk_window_present(over);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(entry) != FALSE; }));
    gtk_window_set_focus(over, entry);
    ASSERT_EQ(OVCurrentDocumentIn(over), 0U) << "the window over it shows no document";

    const CEveryReportAtOnce reportsAtOnce;
    GtkWidget* textWidget = GTK_WIDGET(OVTextViewOf(Pane(id)));
    {
        CTypeOnceShown window(Xid(entry), doc, "ab", true);
        ASSERT_TRUE(Press(textWidget, {"ctrl+z"}));
        ASSERT_TRUE(SpinUntil([&] { return window.m_typed && !OVProgressPanel() && OVHeldKeyCount() == 0; }));
    }
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "");
    EXPECT_NE(OVStatusMessage(id).find("A and the keys typed after it during the operation were not typed."),
              std::string::npos)
        << OVStatusMessage(id);
    EXPECT_NE(doc.GetText(), before) << "the undo ran";
    gtk_window_destroy(over);
    doc.SetModifiedFlag(false);
}
