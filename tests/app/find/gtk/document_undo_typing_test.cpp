// Keys typed while a long undo shows its progress window, through the X server under Xvfb:
// Ctrl+Z on a step of 200,000 lines, then keys typed into the window (or at the panel) while
// the panel is up. The keys type nothing during the undo and are typed at the caret once it
// has ended, in the order they came and before any later key: no text typed is lost, and a
// key that cannot be taken (a command, a key the keyboard service blocks, a dead key, any key
// under an input method that composes) is named in the status bar of its pane's own document.
// A pane frozen by work of another thread keeps its keys for the thaw without holding other
// panes' keys. The replay's 500 ms gate reads an injected clock; the cases wait on the held
// keys' count and the text, not on time.

#include "app/commands/gtk/keyboard_service.h"
#include "app/documents/document.h"
#include "app/documents/main_queue.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/settings/user_defaults.h"
#include "tests/app/find/gtk/long_undo_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using namespace ov::gtk::undotest;

constexpr int64_t Lines = 200000;

class UndoTypingWindowTest : public CLongUndoFixture {
protected:
    void SetUp() override { SetUpApplication("UndoTyping", 0); }
};

}  // namespace

TEST_F(UndoTypingWindowTest, LettersTypedWhileALongUndoRunsAreTypedAtTheCaretOnceItEnds)
{
    const uint64_t id = OpenLines("undo-typing.txt", Lines);
    ASSERT_NE(id, 0u) << "the document was read and shown";
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    const std::u16string before = doc.GetText();
    TypeXOnEveryLine(doc);
    ASSERT_EQ(doc.GetUndoGroupCount(false, -1), 1);

    const CEveryReportAtOnce reportsAtOnce;
    GtkWidget* textWidget = TextWidget(id);
    {
        // At the first report the panel shows at, the letters are typed (through the X
        // server, to the window that has the keys); the text at that moment is kept.
        bool typed = false;
        std::u16string textWhileTyped;
        COnceShown window([&] {
            typed = KeysDuringTheOperation(Xid(textWidget), {"h", "i"});
            textWhileTyped = doc.GetText();
        });
        ASSERT_TRUE(Press(textWidget, {"ctrl+z"}));
        ASSERT_TRUE(SpinUntil([&] { return typed && !OVProgressPanel() && doc.GetText().size() >= before.size(); }));
        ASSERT_TRUE(typed) << "the letters were typed while the panel was up";
        EXPECT_EQ(textWhileTyped.find(u"hi"), std::u16string::npos) << "nothing typed during the undo";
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
/// (the Right arrow given to Select All's command, the Left arrow taken from its move so
/// that the service blocks it, or Home, End, Page Up and Page Down taken from their moves);
/// whether the pane's input method is one other than the simple one; the bound of keys held
/// at once for the case (0: the editor's); whether the window shows another tab by work
/// queued for the end of the undo ahead of the held keys (they were typed into a document
/// the pane no longer shows); whether the keyboard's layout has dead keys (US international,
/// whose apostrophe key is a dead acute).
enum class CRemap : uint8_t { None, RightToACommand, LeftBlocked, HomeEndAndPagesFree };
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
    bool deadKeys = false;
};

constexpr const char* NotTyped = " and the keys typed after it during the operation were not typed.";

const CHeldCase HeldCases[] = {
    {"later keys come after the held ones", {"h", "e", "l"}, false, {"l", "o"}, u"hello", nullptr, false},
    {"Return and BackSpace are typed in order", {"a", "b", "Return", "c", "x", "BackSpace", "d"}, false, {}, u"ab\ncd",
     nullptr, false},
    {"Tab is typed in order", {"a", "Tab", "b"}, false, {}, u"a\tb", nullptr, false},
    {"a command ends the held keys, in words", {"a", "ctrl+a", "b"}, false, {"c"}, u"ac",
     "Ctrl+A and the keys typed after it during the operation were not typed.", false},
    {"a dead key ends the held keys, in words that name it", {"a", "dead_acute", "e"}, false, {}, u"a",
     "Dead acute and the keys typed after it during the operation were not typed.", false, false, CRemap::None, false, 0,
     false, true},
    {"a key after the undo is typed alone, not composed with a dead key held before it", {"a", "dead_acute"}, false,
     {"e"}, u"ae", "Dead acute and the keys typed after it during the operation were not typed.", false, false,
     CRemap::None, false, 0, false, true},
    {"a dead key after the undo composes once, after the held keys", {"a"}, false, {"dead_acute", "e"}, u"a\u00e9",
     nullptr, false, false, CRemap::None, false, 0, false, true},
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
    {"Home, which the key map gives a command, ends the held keys, in words", {"a", "Home", "b"}, false, {}, u"a",
     "Home and the keys typed after it during the operation were not typed.", false},
    {"End, which the key map gives a command, ends the held keys, in words", {"a", "End", "b"}, false, {}, u"a",
     "End and the keys typed after it during the operation were not typed.", false},
    {"Page Up, which the key map gives a command, ends the held keys, in words", {"a", "Prior", "b"}, false, {}, u"a",
     "Page Up and the keys typed after it during the operation were not typed.", false},
    {"Page Down, which the key map gives a command, ends the held keys, in words", {"a", "Next", "b"}, false, {}, u"a",
     "Page Down and the keys typed after it during the operation were not typed.", false},
    {"Home, which the key map leaves free, moves nothing and ends the held keys, in words", {"a", "Home", "b"}, false,
     {}, u"a", "Home and the keys typed after it during the operation were not typed.", false, false,
     CRemap::HomeEndAndPagesFree},
    {"End, which the key map leaves free, moves nothing and ends the held keys, in words", {"a", "End", "b"}, false,
     {}, u"a", "End and the keys typed after it during the operation were not typed.", false, false,
     CRemap::HomeEndAndPagesFree},
    {"Page Up, which the key map leaves free, moves nothing and ends the held keys, in words", {"a", "Prior", "b"}, false,
     {}, u"a", "Page Up and the keys typed after it during the operation were not typed.", false, false,
     CRemap::HomeEndAndPagesFree},
    {"Page Down, which the key map leaves free, moves nothing and ends the held keys, in words", {"a", "Next", "b"}, false,
     {}, u"a", "Page Down and the keys typed after it during the operation were not typed.", false, false,
     CRemap::HomeEndAndPagesFree},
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

/// The keys of CRemap::HomeEndAndPagesFree, as key strings name them.
constexpr const char16_t* HomeEndAndPages[] = {u"Home", u"End", u"PgUp", u"PgDn"};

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
        } else if (remap == CRemap::LeftBlocked) {
            keys.erase(*OVKeyOfName(u"Left"));
        } else {
            for (const char16_t* key : HomeEndAndPages)
                keys.erase(*OVKeyOfName(key));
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

/// The keyboard's layout with dead keys (US international: the apostrophe key is a dead
/// acute) while it lives, for a row that types one, and the plain US layout after; Ready once
/// the toolkit's key map has the dead key (a key the map does not know comes with no key
/// value at all).
class CDeadKeyLayout {
public:
    /// Without setxkbmap (package x11-xkb-utils) the layout is not ready: the row fails, it
    /// never skips.
    explicit CDeadKeyLayout(bool on) : m_on(on)
    {
        if (on && !HasSetxkbmap())
            ADD_FAILURE() << "setxkbmap is not installed (package x11-xkb-utils): no layout with dead keys";
        m_ready = !on || (GtkTestRunProgram({"setxkbmap", "-layout", "us", "-variant", "intl"}) &&
                          SpinUntil([] { return MapsDeadAcute(); }));
    }
    ~CDeadKeyLayout()
    {
        if (m_on && GtkTestRunProgram({"setxkbmap", "-layout", "us"}))
            SpinUntil([] { return !MapsDeadAcute(); });
    }
    CDeadKeyLayout(const CDeadKeyLayout&) = delete;
    CDeadKeyLayout& operator=(const CDeadKeyLayout&) = delete;
    bool Ready() const { return m_ready; }

private:
    static bool HasSetxkbmap()
    {
        gchar* path = g_find_program_in_path("setxkbmap");
        const bool has = path != nullptr;
        g_free(path);
        return has;
    }
    static bool MapsDeadAcute()
    {
        GdkKeymapKey* found = nullptr;
        int count = 0;
        const bool has = gdk_display_map_keyval(gdk_display_get_default(), GDK_KEY_dead_acute, &found, &count);
        g_free(found);
        return has && count > 0;
    }
    const bool m_on;
    bool m_ready = false;
};

/// One row's run: at the first report the panel shows at, the row's keys are sent and taken by
/// the pump (SendDuring). Just before, work waits for the end of the undo ahead of the held
/// keys: there it keeps the text and caret the undo left and sends the row's later keys
/// (AtEnd).
struct CHeldKeysRun {
    CHeldKeysRun(std::string xid, CBasicDoc& doc, const CViewData& view, OvEditorView* pane, const CHeldCase& row,
                 uint64_t tab)
        : xid(std::move(xid)), doc(doc), view(view), pane(pane), row(row), tab(tab)
    {
    }

    const std::string xid;
    CBasicDoc& doc;
    const CViewData& view;
    OvEditorView* pane;
    const CHeldCase& row;
    const uint64_t tab;  // the tab the window shows before the held keys are typed (0: none)

    bool typed = false, typedAtEnd = false, panelFocused = true, ended = false, switched = false;
    std::u16string base;
    size_t caretAt = 0;

    void SendDuring()
    {
        OVRunWhenIdleOfOperations([this] { AtEnd(); });
        if (tab != 0)  // ahead of the held keys: the window's pane shows the other document
            OVRunWhenIdleOfOperations([this] { switched = OVSelectDocument(tab); });
        GtkWindow* panel = OVProgressPanel();
        panelFocused = gtk_root_get_focus(GTK_ROOT(panel)) != nullptr;
        const std::string to =
            row.toPanel ? std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(panel)))) : xid;
        typed = KeysDuringTheOperation(to, row.during);
        if (row.frozen)
            OVFreezePane(pane, true);
    }

    void AtEnd()
    {
        base = doc.GetText();
        const CPointU caret = view.m_ptLogicalCaret;
        size_t at = 0;
        for (int64_t y = 0; y < caret.y; ++y)
            at = base.find(u'\n', at) + 1;
        caretAt = at + size_t(caret.x);
        ended = true;
        if (row.atEnd.empty())
            return;
        // The held keys are not typed yet: the later keys reach the window first.
        std::vector<std::string> args = {"windowfocus", "--sync", "WID", "key", "--delay", "20"};
        args.insert(args.end(), row.atEnd.begin(), row.atEnd.end());
        typedAtEnd = GtkTestXDo(xid, args);
        if (row.frozen)  // the keys come in and wait with the others
            SpinUntil([&] { return OVHeldKeyCount() >= row.typed.size(); });
        else
            SpinUntil([&] { return doc.GetText().size() >= base.size() + row.typed.size(); });
    }
};

/// The lines of the cases below: the keys come at the first report after the panel shows,
/// inside the undo, however long it is; a short one keeps the table quick.
constexpr int64_t CaseLines = 20000;

}  // namespace

TEST_F(UndoTypingWindowTest, KeysTypedWhileALongUndoRunsAreTypedInTheOrderTheyCame)
{
    int n = 0;
    for (const CHeldCase& row : HeldCases) {
        SCOPED_TRACE(row.name);
        const uint64_t tab = row.switchTab ? Open("undo-keys-tab-" + std::to_string(n) + ".txt", "tab\n") : 0;
        if (tab != 0) {
            ASSERT_TRUE(ReadWithAPane(tab));
        }
        const uint64_t id = OpenLines("undo-keys-" + std::to_string(n++) + ".txt", CaseLines);
        ASSERT_NE(id, 0u) << "the document was read and shown";
        ASSERT_TRUE(tab == 0 || OVDocumentWindow(tab) == OVDocumentWindow(id)) << "the tab is in the same window";
        const std::string tabSaid = tab != 0 ? OVStatusMessage(tab) : std::string();
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        TypeXOnEveryLine(doc);
        const std::string said = OVStatusMessage(id);

        const CKeyMapForRow keyMap(row.remap);
        const COVKeyboard& keyboard = OVKeyboardService();
        switch (row.remap) {
        case CRemap::None: break;
        case CRemap::RightToACommand:
            ASSERT_TRUE(keyboard.AssignsKey(*OVKeyOfName(u"Right"))) << "the key map has the row's change";
            break;
        case CRemap::LeftBlocked:
            ASSERT_TRUE(keyboard.BlockedNativeKeys().count(*OVKeyOfName(u"Left"))) << "the key map has the row's change";
            break;
        case CRemap::HomeEndAndPagesFree:
            for (const char16_t* key : HomeEndAndPages)
                ASSERT_FALSE(keyboard.AssignsKey(*OVKeyOfName(key)) || keyboard.BlockedNativeKeys().count(*OVKeyOfName(key)))
                    << "the key map has the row's change";
            break;
        }
        if (row.remap != CRemap::HomeEndAndPagesFree) {
            // Without the row's change the four keys are the key map's commands.
            for (const char16_t* key : HomeEndAndPages)
                ASSERT_TRUE(keyboard.AssignsKey(*OVKeyOfName(key)));
        }
        const CComposingInputMethod inputMethod(Pane(id), row.composing);
        if (row.composing) {
            ASSERT_EQ(inputMethod.Id(), "gtk-im-context-none");
        }
        const CDeadKeyLayout layout(row.deadKeys);
        ASSERT_TRUE(layout.Ready()) << "the layout with dead keys";
        const CEveryReportAtOnce reportsAtOnce;
        const CMaxHeldKeys maxHeld(row.maxHeld);
        GtkWidget* textWidget = TextWidget(id);
        CHeldKeysRun run(Xid(textWidget), doc, View(id), Pane(id), row, tab);
        COnceShown window([&] { run.SendDuring(); });
        ASSERT_TRUE(Press(textWidget, {"ctrl+z"}));
        ASSERT_TRUE(SpinUntil([&] { return run.ended && !OVProgressPanel(); }));
        ASSERT_TRUE(run.typed);
        EXPECT_FALSE(run.panelFocused) << "no control of the panel has the focus";
        if (!row.atEnd.empty()) {
            ASSERT_TRUE(run.typedAtEnd);
        }
        EXPECT_EQ(run.base.find(u'x') != std::u16string::npos, row.cancels) << "the undo ran or was cancelled";
        if (row.frozen) {
            EXPECT_EQ(OVHeldKeyCount(), row.typed.size()) << "the keys wait for the thaw";
            EXPECT_TRUE(doc.GetText() == run.base) << "a frozen pane took keys";
            OVFreezePane(Pane(id), false);
        }
        std::u16string want = run.base;
        want.insert(run.caretAt, row.typed);
        // Every held key typed (or not taken) once none is left.
        const size_t from = run.caretAt > 4 ? run.caretAt - 4 : 0;
        ASSERT_TRUE(SpinUntil([&] { return OVHeldKeyCount() == 0 && doc.GetText().size() >= want.size(); }))
            << "keys were lost: " << U16ToUtf8(doc.GetText().substr(from, 16));
        EXPECT_TRUE(doc.GetText() == want) << "got " << U16ToUtf8(doc.GetText().substr(from, 16));
        if (row.said)
            EXPECT_NE(OVStatusMessage(id).find(row.said), std::string::npos) << OVStatusMessage(id);
        else
            EXPECT_EQ(OVStatusMessage(id), said);
        if (tab != 0) {
            EXPECT_TRUE(run.switched) << "the window showed the other tab";
            EXPECT_EQ(U16ToUtf8(OVDocumentOf(tab)->CoreDocument()->GetText()), "tab\n") << "typed into the tab shown";
            EXPECT_EQ(OVStatusMessage(tab), tabSaid) << "the words are the held keys' document's";
        }
        doc.SetModifiedFlag(false);
    }
}

// Two windows: the undo runs in the first, whose pane the test freezes in the middle (work of
// another thread changing the document); keys typed into both windows meanwhile. The second
// window's keys are typed at the end of the undo while the first pane is still frozen; the
// first pane's keys wait for its thaw, and the words for its command go to its own document's
// status bar, also after its window shows another tab.
TEST_F(UndoTypingWindowTest, AFrozenPaneKeepsItsOwnKeysAndTheOtherPanesTypeTheirs)
{
    const uint64_t first = Open("frozen-first.txt", LinesOfAb(CaseLines));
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
    TypeXOnEveryLine(doc);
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
    {
        CFrozenByWork frozen(id);
        ASSERT_TRUE(frozen.Started());
        ASSERT_TRUE(OVPaneFrozen(pane));
        ASSERT_TRUE(GtkTestXDo(Xid(textWidget), {"windowfocus", "--sync", "WID", "key", "--window", "WID", "--delay",
                                                 "20", "c", "d", "Return", "e", "x", "BackSpace", "f"}));
        EXPECT_TRUE(SpinUntil([] { return OVHeldKeyCount() == 7; })) << OVHeldKeyCount();
        EXPECT_TRUE(doc.GetText() == u"ab\nab\n") << "nothing typed into the frozen pane";
        frozen.Release();
        ASSERT_TRUE(SpinUntil([&] { return frozen.Ended() && OVHeldKeyCount() == 0 && doc.GetText().size() >= 10; }));
        EXPECT_EQ(U16ToUtf8(doc.GetText()), "cd\nefab\nab\n");
    }

    // Closed while frozen: what it kept goes with it.
    CFrozenByWork frozen(id);
    ASSERT_TRUE(frozen.Started());
    ASSERT_TRUE(GtkTestXDo(Xid(textWidget), {"windowfocus", "--sync", "WID", "key", "--window", "WID", "g", "h"}));
    EXPECT_TRUE(SpinUntil([] { return OVHeldKeyCount() == 2; })) << OVHeldKeyCount();
    doc.SetModifiedFlag(false);
    OVCloseDocument(id);
    frozen.Release();
    EXPECT_TRUE(SpinUntil([&] { return frozen.Ended() && OVHeldKeyCount() == 0; })) << OVHeldKeyCount();
}

// A pane frozen by work of another thread whose tab moves into a window of its own meanwhile
// (a window opened after the freeze began) keeps the keys typed into it there too, and types
// them in order at the thaw (they were dropped without a word).
TEST_F(UndoTypingWindowTest, AFrozenPaneMovedIntoANewWindowKeepsItsKeysForTheThaw)
{
    const uint64_t id = Open("frozen-moved.txt", "ab\n");
    ASSERT_TRUE(ReadWithAPane(id));
    const uint64_t stays = Open("frozen-stays.txt", "st\n");  // the first window keeps a tab
    ASSERT_TRUE(ReadWithAPane(stays));
    ASSERT_EQ(OVDocumentWindow(id), OVDocumentWindow(stays));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    OvEditorView* pane = Pane(id);
    GtkWidget* textWidget = TextWidget(id);
    CFrozenByWork frozen(id);
    ASSERT_TRUE(frozen.Started());
    ASSERT_TRUE(OVPaneFrozen(pane));
    GtkWindow* first = OVDocumentWindow(stays);
    GtkWindow* moved = OVMoveDocumentToWindow(id, nullptr);
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved, first) << "a window of its own";
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(textWidget) && gtk_widget_get_root(textWidget) == GTK_ROOT(moved); }));
    ASSERT_TRUE(OVPaneFrozen(pane));
    gtk_widget_grab_focus(textWidget);
    ASSERT_TRUE(GtkTestXDo(Xid(textWidget), {"windowfocus", "--sync", "WID", "key", "--window", "WID", "c", "d", "Return"}));
    EXPECT_TRUE(SpinUntil([] { return OVHeldKeyCount() == 3; })) << OVHeldKeyCount();
    EXPECT_TRUE(doc.GetText() == u"ab\n") << "nothing typed into the frozen pane";
    frozen.Release();
    ASSERT_TRUE(SpinUntil([&] { return frozen.Ended() && OVHeldKeyCount() == 0 && doc.GetText().size() >= 6; }));
    EXPECT_EQ(U16ToUtf8(doc.GetText()), "cd\nab\n");
    doc.SetModifiedFlag(false);
}

// Letters typed during a long undo into a read-only field of a window standing over a
// document window are not typed, and the status bar of that document says so.
TEST_F(UndoTypingWindowTest, LettersTypedIntoAReadOnlyFieldOverADocumentWindowAreNotTypedInWords)
{
    const uint64_t id = OpenLines("undo-keys-field.txt", CaseLines);
    ASSERT_NE(id, 0u) << "the document was read and shown";
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    TypeXOnEveryLine(doc);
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
    {
        bool typed = false;
        COnceShown window([&] { typed = KeysDuringTheOperation(Xid(entry), {"a", "b"}); });
        ASSERT_TRUE(Press(TextWidget(id), {"ctrl+z"}));
        ASSERT_TRUE(SpinUntil([&] { return typed && !OVProgressPanel() && OVHeldKeyCount() == 0; }));
    }
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "");
    EXPECT_NE(OVStatusMessage(id).find("A and the keys typed after it during the operation were not typed."),
              std::string::npos)
        << OVStatusMessage(id);
    EXPECT_NE(doc.GetText(), before) << "the undo ran";
    gtk_window_destroy(over);
    doc.SetModifiedFlag(false);
}

// A dead key typed before a long undo waits in the input method for its next key (as it does
// across a short undo): letters typed during the undo are not typed uncomposed with the dead
// key dropped, but end the held keys in words; once the undo has ended the dead key still
// waits, and the next letter composes with it.
TEST_F(UndoTypingWindowTest, LettersTypedDuringALongUndoAfterADeadKeyEndInWordsAndTheDeadKeyComposesAfter)
{
    const uint64_t id = OpenLines("dead-before.txt", CaseLines);
    ASSERT_NE(id, 0u) << "the document was read and shown";
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    TypeXOnEveryLine(doc);
    const CDeadKeyLayout layout(true);
    ASSERT_TRUE(layout.Ready()) << "the layout with dead keys";
    GtkWidget* textWidget = TextWidget(id);
    ASSERT_TRUE(GtkTestXDo(Xid(textWidget), {"windowfocus", "--sync", "WID", "key", "--window", "WID", "dead_acute"}));
    ASSERT_TRUE(SpinUntil([&] { return OVHasMarkedText(OVTextViewOf(Pane(id))); })) << "the dead key waits";

    const CEveryReportAtOnce reportsAtOnce;
    bool typed = false;
    std::u16string base;
    COnceShown window([&] {
        // Ahead of the held keys: the text the undo left.
        OVRunWhenIdleOfOperations([&] { base = doc.GetText(); });
        typed = KeysDuringTheOperation(Xid(textWidget), {"e", "f"});
    });
    ASSERT_TRUE(Press(textWidget, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return typed && !OVProgressPanel() && OVHeldKeyCount() == 0 && !base.empty(); }));
    EXPECT_EQ(base.find(u'x'), std::u16string::npos) << "the undo ran";
    EXPECT_TRUE(doc.GetText() == base) << "typed: " << U16ToUtf8(doc.GetText().substr(0, 8));
    EXPECT_EQ(OVStatusMessage(id), std::string("E") + NotTyped);
    EXPECT_TRUE(OVHasMarkedText(OVTextViewOf(Pane(id)))) << "the dead key still waits";

    // The next letter composes with it, at the caret the undo left.
    const CPointU caret = View(id).m_ptLogicalCaret;
    ASSERT_TRUE(GtkTestXDo(Xid(textWidget), {"windowfocus", "--sync", "WID", "key", "--window", "WID", "e"}));
    ASSERT_TRUE(SpinUntil([&] { return doc.GetText().size() == base.size() + 1; }));
    size_t at = 0;
    for (int64_t y = 0; y < caret.y; ++y)
        at = base.find(u'\n', at) + 1;
    std::u16string want = base;
    want.insert(at + size_t(caret.x), u"\u00e9");
    EXPECT_TRUE(doc.GetText() == want) << U16ToUtf8(doc.GetText().substr(at, 8));
    doc.SetModifiedFlag(false);
}

// A dead key waits in a pane when work of another thread freezes it, and the input method
// resets meanwhile (as a change of input method does): no dead key waits any more, so the keys
// typed into the frozen pane are kept and typed at the thaw (they were refused in words, for a
// dead key gone), and after the thaw the pane shows no pre-edit of it.
TEST_F(UndoTypingWindowTest, AnInputMethodResetWhileAPaneIsFrozenLeavesNoDeadKeyToRefuseItsHeldKeys)
{
    const uint64_t id = Open("frozen-reset.txt", "ab\n");
    ASSERT_TRUE(ReadWithAPane(id));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    OvEditorView* pane = Pane(id);
    GtkWidget* textWidget = TextWidget(id);
    const CDeadKeyLayout layout(true);
    ASSERT_TRUE(layout.Ready()) << "the layout with dead keys";
    ASSERT_TRUE(GtkTestXDo(Xid(textWidget), {"windowfocus", "--sync", "WID", "key", "--window", "WID", "dead_acute"}));
    ASSERT_TRUE(SpinUntil([&] { return OVHasMarkedText(OVTextViewOf(pane)); })) << "the dead key waits";

    CFrozenByWork frozen(id);
    ASSERT_TRUE(frozen.Started());
    ASSERT_TRUE(OVPaneFrozen(pane));
    gtk_im_context_reset(OVPaneOf(pane)->im.Get());
    ASSERT_TRUE(GtkTestXDo(Xid(textWidget), {"windowfocus", "--sync", "WID", "key", "--window", "WID", "c", "d"}));
    EXPECT_TRUE(SpinUntil([] { return OVHeldKeyCount() == 2; })) << OVHeldKeyCount();
    EXPECT_TRUE(doc.GetText() == u"ab\n") << "nothing typed into the frozen pane";
    frozen.Release();
    ASSERT_TRUE(SpinUntil([&] { return frozen.Ended() && OVHeldKeyCount() == 0 && doc.GetText().size() >= 5; }));
    EXPECT_EQ(U16ToUtf8(doc.GetText()), "cdab\n");
    EXPECT_EQ(OVStatusMessage(id).find("not typed"), std::string::npos) << OVStatusMessage(id);
    EXPECT_FALSE(OVHasMarkedText(OVTextViewOf(pane))) << "no pre-edit of the dead key gone";
    doc.SetModifiedFlag(false);
}
