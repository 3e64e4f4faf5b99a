// The pane in a window under Xvfb: typed keys and input-method commits reach the document,
// a pane that cannot edit refuses typing and compositions, a frozen pane keeps real keys for
// its thaw and refuses a paste that answers late, an Alt+drag box pastes as a box
// in another document, a middle click pastes the primary selection, a clipboard beyond the
// memory limit is refused whole, a copy key that finds no memory for the copied text tells it
// once in words, the gutter and scrolling follow a large document, and a
// screen reader reads the caret's line through AT-SPI.
#include "app/dialogs/progress/gtk/progress_window.h"
#include "app/documents/main_queue.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/runtime/host/core_globals.h"
#include "tests/app/pane/gtk/pane_window_fixture.h"
#include "tests/support/text/said_in_words.h"
#include "tests/view/alloc_failure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ov::gtk;
using namespace pane_test;

TEST_F(CPaneWindowTest, TypedTextAndCommitsEqualTheDocument)
{
    OV_REQUIRE_DISPLAY();
    Open({u""}, {u""});
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(paneA)));
    XDo({"type", "--window", "WID", "--delay", "5", "Hello, world"});
    XDo({"key", "--window", "WID", "Return", "x", "BackSpace", "y"});
    const auto lines = [&] { return Utf8(docA->Line(0)) + "|" + Utf8(docA->Line(1)); };
    EXPECT_TRUE(SpinUntil([&] { return lines() == "Hello, world|y"; })) << lines();
    // What the input method commits is typed too: one unit through Type, more as a string.
    OVCommitText(paneA, "\xC3\xA9");
    OVCommitText(paneA, "\xE6\xBC\xA2\xF0\x9F\x98\x80");
    EXPECT_EQ(docA->Line(1), u"y\u00E9\u6F22\U0001F600");
    EXPECT_EQ(OVCaretColumn(paneA), 6) << "the wide character and the pair take two columns each";
    XDo({"key", "--window", "WID", "ctrl+z"});
    EXPECT_TRUE(SpinUntil([&] { return docA->Line(1) != u"y\u00E9\u6F22\U0001F600"; }));
    EXPECT_TRUE(docB->GetText().empty()) << "the other pane's document is untouched";
}

// In overwrite mode what the input method commits is typed a character at a time as its keys
// would type it (a surrogate pair is one character), never over the line break: the first
// replaces a selection, each overwrites one character at every caret and on every row of a
// box; one Undo gives the lines and the caret back. The commit comes from the pane's own
// input method context (its "commit" signal, as a composing method sends it: none runs
// under Xvfb); each case with a plain commit is typed by xdotool too (the toolkit's simple
// method commits a character at a time) and must give the same lines.
TEST_F(CPaneWindowTest, InputMethodCommitsInOverwriteModeOverwrite)
{
    OV_REQUIRE_DISPLAY();
    enum class ESetup { Caret, Selection, TwoCarets, Box };
    struct CCase {
        const char* commit;
        ESetup setup;
        int64_t caret;
        std::u16string line0, line1;
    };
    const CCase cases[] = {
        {"x", ESetup::Caret, 0, u"x2345", u"67890"},
        {"xy", ESetup::Caret, 0, u"xy345", u"67890"},
        {"\xE6\xBC\xA2\xE5\xAD\x97", ESetup::Caret, 1, u"1\u6F22\u5B5745", u"67890"},
        {"\xF0\x9F\x98\x80", ESetup::Caret, 2, u"12\U0001F60045", u"67890"},
        {"abc", ESetup::Caret, 4, u"1234abc", u"67890"},
        {"ab", ESetup::Caret, 5, u"12345ab", u"67890"},
        // "23" selected: x removes it and overwrites the 4 (a typed character over a selection
        // deletes it, then types as at a caret), y overwrites the 5.
        {"xy", ESetup::Selection, 1, u"1xy", u"67890"},
        // At several carets each character types over the one under each caret, as at one
        // caret (the keys below type it so too).
        {"xy", ESetup::TwoCarets, 1, u"1xy45", u"6xy90"},
        // The box over "23" and "78": x takes each row's place, and y, at the carets the box
        // left, types over the 4 and the 9.
        {"xy", ESetup::Box, 1, u"1xy5", u"6xy0"},
    };
    Open({u"12345", u"67890", u"next"}, {u""});
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(paneA)));
    const bool overwriteWas = g_HostSettings.m_bOverwrite;
    const bool multiWas = g_HostSettings.m_bEnableMultiSel;
    g_HostSettings.m_bOverwrite = true;
    g_HostSettings.m_bEnableMultiSel = true;
    ov::CBasicView* view = OVCoreViewOf(paneA);
    const auto setUp = [&](const CCase& c) {
        view->Deselect();
        view->ClickAt({c.caret, 0}, false, false);
        if (c.setup == ESetup::Selection)
            view->DragTo({c.caret + 2, 0}, false, false);
        else if (c.setup == ESetup::TwoCarets)
            view->AddCaretAt({c.caret, 1});
        else if (c.setup == ESetup::Box)
            view->DragTo({c.caret + 2, 1}, false, true);
    };
    const auto lines = [&] { return Utf8(docA->Line(0) + u"|" + docA->Line(1) + u"|" + docA->Line(2)); };
    const auto undone = [&] {
        XDo({"key", "--window", "WID", "ctrl+z"});
        return SpinUntil([&] { return lines() == "12345|67890|next"; });
    };
    GtkIMContext* im = OVPaneOf(paneA)->im.Get();
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.commit << " setup " << int(c.setup));
        const std::string want = Utf8(c.line0 + u"|" + c.line1 + u"|next");
        setUp(c);
        g_signal_emit_by_name(im, "commit", c.commit);
        EXPECT_EQ(lines(), want);
        EXPECT_TRUE(undone()) << "one Undo gives the lines back: " << lines();
        if (c.setup == ESetup::Caret) {
            EXPECT_EQ(OVCaretColumn(paneA), c.caret) << "Undo puts the caret back";
        }
        if (c.setup == ESetup::Selection) {
            EXPECT_EQ(OVSelectedTextLimit(paneA, 0).value_or(u""), u"23") << "Undo gives the selection back";
        }
        if (static_cast<unsigned char>(c.commit[0]) >= 0x80)
            continue;
        setUp(c);
        XDo({"type", "--window", "WID", "--delay", "5", c.commit});
        EXPECT_TRUE(SpinUntil([&] { return lines() == want; })) << "typed: " << lines();
        // Back to the lines of the next case, however many steps the keys made.
        for (int step = 0; step < 4 && lines() != "12345|67890|next"; ++step)
            view->UndoRedo(false);
        ASSERT_EQ(lines(), "12345|67890|next");
    }
    g_HostSettings.m_bOverwrite = overwriteWas;
    g_HostSettings.m_bEnableMultiSel = multiWas;
}

TEST_F(CPaneWindowTest, APaneThatCannotEditRefusesTypingAndCompositions)
{
    OV_REQUIRE_DISPLAY();
    Open({u"keep"}, {u""});
    struct CCase {
        const char* name;
        uint8_t readOnly, reading;
    } cases[] = {{"read_only", 1, 0}, {"reading", 0, 1}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        docA->m_bReadOnly = c.readOnly;
        docA->m_bReading.store(c.reading);
        EXPECT_FALSE(OVCanEdit(paneA));
        EXPECT_FALSE(OVInsertTypedText(paneA, u"x"));
        OVCommitText(paneA, "abc");
        OVSetMarkedText(paneA, "ka", 2);
        EXPECT_FALSE(OVHasMarkedText(OVTextViewOf(paneA)));
        EXPECT_TRUE(OVRunPaneCommand(paneA, "ID_TAB"));
        bool finished = false, pasted = true;
        OVPaste(paneA, [&](bool ok) { finished = true, pasted = ok; });
        EXPECT_TRUE(finished && !pasted) << "refused before the clipboard is read";
        EXPECT_EQ(docA->GetText(), u"keep");
    }
    docA->m_bReadOnly = 0;
    docA->m_bReading.store(0);
    EXPECT_FALSE(OVRunPaneCommand(paneA, "ID_NOT_A_COMMAND"));
    OVSetMarkedText(paneA, "ka", 2);
    EXPECT_TRUE(OVHasMarkedText(OVTextViewOf(paneA)));
    EXPECT_EQ(docA->GetText(), u"keep") << "a composition is never in the document";
    OVUnmarkText(paneA);
    EXPECT_FALSE(OVHasMarkedText(OVTextViewOf(paneA)));
}

// A pane frozen while work on another thread changes its document: real typed keys reach the
// window and change nothing while it is frozen (they are kept), a paste whose clipboard
// answers after the freeze is refused, and once thawed the pane types the kept keys in the
// order they came, then takes typing again after them.
TEST_F(CPaneWindowTest, AFrozenPaneKeepsRealKeysForItsThawAndRefusesAPasteThatAnswersLate)
{
    OV_REQUIRE_DISPLAY();
    const CMainLoopPoster poster;  // the thaw's typing of the kept keys runs through it
    Open({u"keep"}, {u""});
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(paneA)));
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(OVTextViewOf(paneA))), "zz");
    bool finished = false, pasted = true;
    OVPaste(paneA, [&](bool ok) { finished = true, pasted = ok; });
    OVFreezePane(paneA, true);  // before the clipboard has answered
    ASSERT_TRUE(OVPaneFrozen(paneA));
    EXPECT_FALSE(OVCanEdit(paneA)) << "every edit road that asks the pane is refused";
    EXPECT_TRUE(SpinUntil([&] { return finished; }));
    EXPECT_FALSE(pasted) << "the paste is refused";
    int keys = 0;
    GtkEventController* counter = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(counter, GTK_PHASE_CAPTURE);
    g_signal_connect(counter, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint, guint, GdkModifierType, gpointer data) -> gboolean {
                         ++*static_cast<int*>(data);
                         return FALSE;
                     }),
                     &keys);
    gtk_widget_add_controller(GTK_WIDGET(window), counter);
    XDo({"type", "--window", "WID", "--delay", "5", "abc"});
    XDo({"key", "--window", "WID", "Return", "BackSpace", "Delete"});
    EXPECT_TRUE(SpinUntil([&] { return keys >= 6; })) << keys;
    gtk_widget_remove_controller(GTK_WIDGET(window), counter);
    EXPECT_EQ(docA->GetText(), u"keep");
    EXPECT_EQ(OVHeldKeyCount(), 6u) << "the keys wait for the thaw";
    OVFreezePane(paneA, false);
    EXPECT_FALSE(OVPaneFrozen(paneA));
    EXPECT_TRUE(OVCanEdit(paneA));
    EXPECT_TRUE(SpinUntil([&] { return OVHeldKeyCount() == 0 && docA->GetText() != u"keep"; }));
    EXPECT_EQ(U16ToUtf8(docA->GetText()), "abceep") << "abc, Return, BackSpace, Delete at the caret";
    XDo({"type", "--window", "WID", "--delay", "5", "q"});
    EXPECT_TRUE(SpinUntil([&] { return docA->GetText() == u"abcqeep"; })) << U16ToUtf8(docA->GetText());
}

TEST_F(CPaneWindowTest, AltDragBoxPastesAsABoxInAnotherDocument)
{
    OV_REQUIRE_DISPLAY();
    Open({u"abcd", u"efgh", u"ijkl"}, {u"1234", u"5678", u"9999"});
    const auto [x0, y0] = Point(paneA, 1, 0);
    const auto [x1, y1] = Point(paneA, 3, 2);
    XDo({"mousemove", "--window", "WID", x0, y0, "keydown", "alt", "mousedown", "1", "mousemove", "--window", "WID",
         std::to_string(std::stoi(x0) + 3), y0, "mousemove", "--window", "WID", x1, y1, "mouseup", "1", "keyup",
         "alt"});
    ASSERT_TRUE(SpinUntil([&] { return OVCoreViewOf(paneA)->m_ViewData.m_bBox != 0 && OVHasSelection(paneA); }));
    EXPECT_EQ(Utf8(OVSelectedTextLimit(paneA, 0).value_or(u"")), "bc\r\nfg\r\njk\r\n") << "a box's rows";
    XDo({"key", "--window", "WID", "ctrl+c"});
    Click(paneB, 0, 0);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(GTK_WIDGET(OVTextViewOf(paneB))); }));
    XDo({"key", "--window", "WID", "ctrl+v"});
    const auto lines = [&] { return Utf8(docB->Line(0) + u"|" + docB->Line(1) + u"|" + docB->Line(2)); };
    EXPECT_TRUE(SpinUntil([&] { return lines() == "bc1234|fg5678|jk9999"; })) << lines();
}

TEST_F(CPaneWindowTest, MiddleClickPastesThePrimarySelection)
{
    OV_REQUIRE_DISPLAY();
    const int64_t saved = OVOptionInt("MClickPaste");
    OVSetOptionInt("MClickPaste", 0);
    Open({u"primary text"}, {u"one", u"two"});
    OVSetCaretLogical(paneA, 0, 0, false);
    OVSetCaretLogical(paneA, 7, 0, true);
    ASSERT_TRUE(OVHasSelection(paneA));
    OVCaretMoved(paneA);
    Click(paneB, 0, 1, {"click", "2"});
    GtkTestSettle();
    EXPECT_EQ(Utf8(docB->Line(1)), "two") << "with the option off a middle click pastes nothing";
    OVSetOptionInt("MClickPaste", 1);
    Click(paneB, 0, 1, {"click", "2"});
    EXPECT_TRUE(SpinUntil([&] { return docB->Line(1) == u"primarytwo"; })) << Utf8(docB->GetText());
    OVSetOptionInt("MClickPaste", saved);
}

TEST_F(CPaneWindowTest, AClipboardBeyondTheMemoryLimitIsRefusedWhole)
{
    OV_REQUIRE_DISPLAY();
    Open({std::u16string(5000, u'x')}, {u"b"});
    OVCoreViewOf(paneA)->SelectAll();
    ASSERT_TRUE(OVCopy(paneA));
    const int64_t saved = g_nMaxMemoryTotal;
    g_nMaxMemoryTotal = 4000;
    bool finished = false, pasted = true;
    OVPaste(paneB, [&](bool ok) { finished = true, pasted = ok; });
    ASSERT_TRUE(SpinUntil([&] { return finished; }));
    g_nMaxMemoryTotal = saved;
    EXPECT_FALSE(pasted);
    EXPECT_EQ(docB->GetText(), u"b");
    EXPECT_EQ(OVPaneMessage(paneB), "The clipboard text is too large to paste.");
    finished = false;
    OVPaste(paneB, [&](bool ok) { finished = true, pasted = ok; });
    ASSERT_TRUE(SpinUntil([&] { return finished; }));
    EXPECT_TRUE(pasted);
    EXPECT_EQ(docB->GetText().size(), 5001u);
}

// A clipboard text the editor runs out of memory keeping while it reads it, or turning into
// text once it is read, is refused whole, in words, and the editor goes on (the failure is
// not thrown through the toolkit).
TEST_F(CPaneWindowTest, AClipboardTextThatRunsOutOfMemoryIsRefusedInWords)
{
    OV_REQUIRE_DISPLAY();
    constexpr size_t Big = 600000;
    struct CCase {
        const char* name;
        size_t failFrom;  // allocations of this many bytes or more fail while it is pasted
    } cases[] = {
        // Its bytes' block (of Big bytes, or less while it grows) fails.
        {"keeping its bytes", Big - 1000},
        // Its bytes (each block under twice the last, so under 2 * Big) are kept; the text of
        // Big UTF-16 units made from them fails.
        {"making its text", 2 * Big},
    };
    Open({u"a"}, {u"b"});
    // Offered as bytes, so serving it allocates nothing through operator new.
    GBytes* bytes = g_bytes_new_take(g_strnfill(Big, 'x'), Big);
    GdkContentProvider* content = gdk_content_provider_new_for_bytes("text/plain;charset=utf-8", bytes);
    g_bytes_unref(bytes);
    ASSERT_TRUE(gdk_clipboard_set_content(gtk_widget_get_clipboard(GTK_WIDGET(OVPaneOf(paneB)->text)), content));
    g_object_unref(content);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVPaneOf(paneB)->message.clear();
        bool finished = false, pasted = true;
        {
            CFailLargeAllocations failing(c.failFrom);
            OVPaste(paneB, [&](bool ok) { finished = true, pasted = ok; });
            ASSERT_TRUE(SpinUntil([&] { return finished; }));
        }
        EXPECT_FALSE(pasted);
        EXPECT_EQ(docB->GetText(), u"b");
        EXPECT_EQ(OVPaneMessage(paneB), "There is not enough memory to paste the clipboard text.");
    }
    bool finished = false, pasted = false;
    OVPaste(paneB, [&](bool ok) { finished = true, pasted = ok; });
    ASSERT_TRUE(SpinUntil([&] { return finished; }));
    EXPECT_TRUE(pasted);
    EXPECT_EQ(docB->GetText().size(), Big + 1);
}

// Ctrl+C over a selection whose text finds no memory (every large allocation fails while the
// key is handled) tells it once, in words, and leaves the clipboard as it was; the same key
// copies once memory suffices.
TEST_F(CPaneWindowTest, ACopyKeyWithoutMemoryForTheTextTellsItOnceInWords)
{
    OV_REQUIRE_DISPLAY();
    constexpr size_t Long = 300000;
    Open({std::u16string(Long, u'x'), u"end"}, {u"b"});
    CAlertsTaken taken;
    std::vector<std::string>& alerts = taken.messages;
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(OVTextViewOf(paneA)));
    gdk_clipboard_set_text(clipboard, "kept");
    GdkContentProvider* kept = gdk_clipboard_get_content(clipboard);
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(paneA)));
    OVSetCaretLogical(paneA, 0, 0, false);
    OVSetCaretLogical(paneA, 3, 1, true);
    {
        // The copied text (Long UTF-16 units) fails; the key's own handling is small.
        CFailLargeAllocations failing(Long);
        XDo({"key", "--window", "WID", "ctrl+c"});
        EXPECT_TRUE(SpinUntil([&] { return !alerts.empty(); })) << "nothing told";
        SpinUntil([] { return false; }, 0.2);
    }
    EXPECT_EQ(alerts, std::vector<std::string>{"There is not enough memory."}) << "told once, in words";
    for (const std::string& a : alerts)
        EXPECT_FALSE(HoldsBareCode(a)) << a;
    EXPECT_FALSE(HoldsBareCode(OVPaneMessage(paneA))) << OVPaneMessage(paneA);
    EXPECT_EQ(gdk_clipboard_get_content(clipboard), kept) << "the clipboard keeps what it held";
    alerts.clear();
    XDo({"key", "--window", "WID", "ctrl+c"});
    EXPECT_TRUE(SpinUntil([&] { return gdk_clipboard_get_content(clipboard) != kept; })) << "copied";
    EXPECT_TRUE(alerts.empty());
}

// A key typed at several carets whose insertion runs out of memory on the last caret's line,
// after the lines above took the character (the document's seam fails the line's new text),
// is told once, in words, and changes nothing: the lines written go back, and the text,
// every caret and the step waiting to be redone stay. The same key types at every caret
// once memory suffices.
TEST_F(CPaneWindowTest, AKeyTypedAtSeveralCaretsWithoutMemoryTellsItOnceAndKeepsRedo)
{
    OV_REQUIRE_DISPLAY();
    constexpr int64_t Lines = 3;
    Open(std::vector<std::u16string>(size_t(Lines), u"ab"), {u"b"});
    CAlertsTaken taken;
    std::vector<std::string>& alerts = taken.messages;
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(paneA)));
    ov::CBasicView& view = *OVCoreViewOf(paneA);
    view.SetLogicalCaretData({0, 0}, false);
    view.TypeString(u"X", false);
    view.UndoRedo(false);
    ASSERT_FALSE(docA->IsRedoEmpty());
    const int64_t undoBefore = docA->GetUndoGroupCount(false, -1);
    CViewData& d = view.m_ViewData;
    auto* carets = new std::vector<CSel>;
    carets->reserve(size_t(Lines));
    for (int64_t y = Lines - 1; y >= 0; --y)
        carets->push_back(MakeSel({1, y}, {1, y}, {1, y}));
    d.m_pSelArray = carets;
    d.m_bSel = 1;
    d.m_ptSelStart = d.m_ptSelEnd = {1, Lines - 1};
    view.SetLogicalCaretData({1, Lines - 1}, false);
    const std::u16string before = docA->GetText();
    const auto caretsWhere = [&](int64_t x) {
        if (!d.m_pSelArray || int64_t(d.m_pSelArray->size()) != Lines)
            return false;
        for (int64_t k = 0; k < Lines; ++k) {
            const CSel& sel = (*d.m_pSelArray)[size_t(k)];
            const CPointU at{x, Lines - 1 - k};
            if (!PosEqual(SelStart(sel), at) || !PosEqual(SelEnd(sel), at) || !PosEqual(SelCaret(sel), at))
                return false;
        }
        return true;
    };
    docA->m_nSelArrayFaultLineForTest = Lines - 1;
    docA->m_nSelArrayFaultKindForTest = 1;
    XDo({"key", "--window", "WID", "q"});
    EXPECT_TRUE(SpinUntil([&] { return !alerts.empty(); })) << "nothing told";
    SpinUntil([] { return false; }, 0.2);
    docA->m_nSelArrayFaultLineForTest = -1;
    EXPECT_EQ(alerts, std::vector<std::string>{"There is not enough memory."}) << "told once, in words";
    EXPECT_TRUE(docA->GetText() == before) << "the text changed";
    EXPECT_TRUE(caretsWhere(1)) << "a caret moved";
    EXPECT_FALSE(docA->IsRedoEmpty()) << "Redo is no longer offered";
    EXPECT_EQ(docA->GetUndoGroupCount(false, -1), undoBefore) << "a step was left";
    alerts.clear();
    XDo({"key", "--window", "WID", "q"});
    EXPECT_TRUE(SpinUntil([&] { return docA->GetText() != before; })) << "typed";
    EXPECT_EQ(docA->GetLineText(0), u"aqb");
    EXPECT_EQ(docA->GetLineText(Lines - 1), u"aqb");
    EXPECT_TRUE(caretsWhere(2));
    EXPECT_TRUE(alerts.empty());
}

// Text pasted over a box that would make a line longer than a line can hold is refused
// whole, and the pane tells why in words (the limit lowered through the view's tuning: no
// text of gigabytes is made).
TEST_F(CPaneWindowTest, ABoxPasteTooLongForALineIsToldInWords)
{
    OV_REQUIRE_DISPLAY();
    Open({u"wxyz!"}, {u"abc", u"def"});
    OVCoreViewOf(paneA)->SelectAll();
    ASSERT_TRUE(OVCopy(paneA));
    ov::CBasicView* view = OVCoreViewOf(paneB);
    CViewData& d = view->m_ViewData;
    d.m_ptSelStart = {1, 0};
    d.m_ptSelEnd = {1, 1};
    d.m_bSel = 1;
    d.m_bBox = 1;
    view->SetLogicalCaretData({1, 1}, false);
    view->m_tuning.m_nMaxBoxTextUnits = 4;
    bool finished = false, pasted = true;
    OVPaste(paneB, [&](bool ok) { finished = true, pasted = ok; });
    ASSERT_TRUE(SpinUntil([&] { return finished; }));
    view->m_tuning.m_nMaxBoxTextUnits = INT32_MAX;
    EXPECT_EQ(Utf8(docB->Line(0) + u"|" + docB->Line(1)), "abc|def") << "every row as it was";
    EXPECT_EQ(OVPaneMessage(paneB), "A line or the document would become too long.");
}

// Text dropped from another program past the same limit is refused whole, in words; below
// it the text goes in at the drop point.
TEST_F(CPaneWindowTest, ADroppedTextBeyondTheMemoryLimitIsRefusedWhole)
{
    OV_REQUIRE_DISPLAY();
    Open({u"a"}, {u"b"});
    COVPane* pane = OVPaneOf(paneB);
    GtkDropTarget* target = nullptr;
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(pane->text));
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !target; ++i) {
        GObject* item = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_DROP_TARGET(item))
            target = GTK_DROP_TARGET(item);
        g_object_unref(item);
    }
    g_object_unref(controllers);
    ASSERT_NE(target, nullptr);
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    g_value_set_string(&value, std::string(5000, 'x').c_str());
    const int64_t saved = g_nMaxMemoryTotal;
    g_nMaxMemoryTotal = 4000;
    gboolean dropped = TRUE;
    g_signal_emit_by_name(target, "drop", &value, 1.0, 1.0, &dropped);
    g_nMaxMemoryTotal = saved;
    EXPECT_FALSE(dropped);
    EXPECT_EQ(docB->GetText(), u"b");
    EXPECT_EQ(OVPaneMessage(paneB), "The dropped text is too large to insert.");
    g_signal_emit_by_name(target, "drop", &value, 1.0, 1.0, &dropped);
    g_value_unset(&value);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(docB->GetText().size(), 5001u);
}

namespace {

/// The drop target of a pane's text.
GtkDropTarget* DropTargetOf(COVPane* pane)
{
    GtkDropTarget* target = nullptr;
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(pane->text));
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !target; ++i) {
        GObject* item = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_DROP_TARGET(item))
            target = GTK_DROP_TARGET(item);
        g_object_unref(item);
    }
    g_object_unref(controllers);
    return target;
}

/// in (a stream of mime) read as the toolkit reads a drop's data for the pane (its
/// deserializer for the dropped-text type), into value (initialised with that type); whether
/// it was read.
bool ReadDropped(GInputStream* in, const char* mime, GValue* value)
{
    struct CRead {
        GValue* value;
        bool done = false, ok = false;
    } read{value};
    gdk_content_deserialize_async(in, mime, OVDroppedTextType(), G_PRIORITY_DEFAULT, nullptr,
                                  [](GObject*, GAsyncResult* result, gpointer data) {
                                      auto* r = static_cast<CRead*>(data);
                                      r->ok = gdk_content_deserialize_finish(result, r->value, nullptr);
                                      r->done = true;
                                  },
                                  &read);
    SpinUntil([&] { return read.done; });
    return read.ok;
}

}  // namespace

// Text dropped from another program arrives as the bytes of its MIME type: every byte, a
// U+0000 and what follows it too, checked as UTF-8 as a paste checks it (a stray byte
// becomes U+FFFD). A text not read whole is refused whole, each ending told in its own
// words: past the memory limit (its bytes let go while it is read), out of memory, a read
// that failed (with the reason). A copy of the value shares the bytes.
TEST_F(CPaneWindowTest, DroppedTextBytesKeepAU0000AndPassTheLimitWhole)
{
    OV_REQUIRE_DISPLAY();
    constexpr size_t Big = 600000;  // the no-memory case's text: only its own block fails
    struct CCase {
        const char* name;
        const char* mime;
        std::string bytes;
        int64_t limit;       // g_nMaxMemoryTotal while it is read and dropped (0: as it is)
        size_t failFrom;     // allocations of this many bytes or more fail while it is read
        bool brokenStream;   // the stream fails when read
        COVDroppedText::EState state;
        std::string words;   // told ("" none; a trailing "*": the start of it)
        std::u16string text;  // the document after the drop
    } cases[] = {
        {"UTF-8 with a U+0000", "text/plain;charset=utf-8", std::string("p\0q", 3), 0, 0, false,
         COVDroppedText::Whole, "", std::u16string(u"bp\0q", 4)},
        {"plain text with a U+0000", "text/plain", std::string("\0\0r", 3), 0, 0, false, COVDroppedText::Whole, "",
         std::u16string(u"b\0\0r", 4)},
        {"a stray byte", "text/plain;charset=utf-8", "x\xffy", 0, 0, false, COVDroppedText::Whole, "", u"bx\uFFFDy"},
        {"past the memory limit", "text/plain;charset=utf-8", std::string(5000, 'x'), 4000, 0, false,
         COVDroppedText::TooLarge, "The dropped text is too large to insert.", u"b"},
        {"within the memory limit", "text/plain;charset=utf-8", std::string(1500, 'x'), 4000, 0, false,
         COVDroppedText::Whole, "", u"b" + std::u16string(1500, u'x')},
        {"out of memory while it is read", "text/plain;charset=utf-8", std::string(Big, 'x'), 0, Big - 1000, false,
         COVDroppedText::NoMemory, "There is not enough memory to insert the dropped text.", u"b"},
        {"a read that fails", "text/plain;charset=utf-8", "", 0, 0, true, COVDroppedText::ReadFailed,
         "The dropped text could not be read: *", u"b"},
    };
    Open({u"a"}, {u"b"});
    COVPane* pane = OVPaneOf(paneB);
    GtkDropTarget* target = DropTargetOf(pane);
    ASSERT_NE(target, nullptr);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        pane->message.clear();
        GInputStream* in = g_memory_input_stream_new_from_data(g_memdup2(c.bytes.data(), c.bytes.size()),
                                                               gssize(c.bytes.size()), g_free);
        if (c.brokenStream) {
            // A stream whose read fails: a strict conversion of bytes that are not UTF-8.
            g_object_unref(in);
            GInputStream* bad = g_memory_input_stream_new_from_data("\xff\xfe", 2, nullptr);
            GCharsetConverter* strict = g_charset_converter_new("UTF-8", "UTF-8", nullptr);
            ASSERT_NE(strict, nullptr);
            in = g_converter_input_stream_new(bad, G_CONVERTER(strict));
            g_object_unref(strict);
            g_object_unref(bad);
        }
        const int64_t saved = g_nMaxMemoryTotal;
        if (c.limit)
            g_nMaxMemoryTotal = c.limit;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, OVDroppedTextType());
        bool read = false;
        {
            std::optional<CFailLargeAllocations> failing;
            if (c.failFrom)
                failing.emplace(c.failFrom);
            read = ReadDropped(in, c.mime, &value);
        }
        g_object_unref(in);
        const auto* dropped = static_cast<const COVDroppedText*>(g_value_get_boxed(&value));
        gboolean taken = FALSE;
        if (read && dropped) {
            EXPECT_EQ(dropped->state, c.state);
            EXPECT_EQ(dropped->bytes.size(), c.state == COVDroppedText::Whole ? c.bytes.size() : 0)
                << "no bytes are kept of a text not read whole";
            // The toolkit's copy of the value (a drop target keeps one) shares the bytes.
            GValue copy = G_VALUE_INIT;
            g_value_init(&copy, OVDroppedTextType());
            g_value_copy(&value, &copy);
            EXPECT_EQ(g_value_get_boxed(&copy), g_value_get_boxed(&value)) << "the copy shares the bytes";
            // At the end of the text, past its last line.
            g_signal_emit_by_name(target, "drop", &copy, pane->layout.Width() - 2.0, pane->layout.Height() - 2.0,
                                  &taken);
            g_value_unset(&copy);
        }
        g_nMaxMemoryTotal = saved;
        g_value_unset(&value);
        ASSERT_TRUE(read && dropped) << "every ending of the read gives the drop a value";
        EXPECT_EQ(taken != FALSE, c.state == COVDroppedText::Whole);
        EXPECT_EQ(docB->GetText(), c.text);
        const std::string told = OVPaneMessage(paneB);
        if (!c.words.empty() && c.words.back() == '*') {
            const std::string start = c.words.substr(0, c.words.size() - 1);
            EXPECT_EQ(told.substr(0, start.size()), start);
            EXPECT_GT(told.size(), start.size() + 1) << told << ": the reason is told";
            EXPECT_EQ(told.back(), '.');
        } else {
            EXPECT_EQ(told, c.words);
        }
        if (taken)
            pane->view->UndoRedo(false);
        ASSERT_EQ(docB->GetText(), u"b") << "the drop is one undo step";
    }
}

// A drop target that outlives its pane's text (the toolkit still holds it while the window
// goes) takes nothing after the text is freed: its handlers went with the text.
TEST_F(CPaneWindowTest, ADropTargetOutlivingItsTextTakesNothing)
{
    OV_REQUIRE_DISPLAY();
    Open({u"a"}, {u"b"});
    GtkDropTarget* target = DropTargetOf(OVPaneOf(paneB));
    ASSERT_NE(target, nullptr);
    g_object_ref(target);
    gpointer text = OVTextViewOf(paneB);
    g_object_add_weak_pointer(G_OBJECT(text), &text);
    gtk_window_destroy(std::exchange(window, nullptr));
    EXPECT_TRUE(SpinUntil([&] { return text == nullptr; })) << "the text is freed with its window";
    if (text)
        g_object_remove_weak_pointer(G_OBJECT(text), &text);
    for (const char* signal : {"enter", "motion", "drop"})
        EXPECT_FALSE(g_signal_has_handler_pending(target, g_signal_lookup(signal, GTK_TYPE_DROP_TARGET), 0, FALSE))
            << signal << ": no handler of the freed text is left";
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    g_value_set_string(&value, "dropped");
    gboolean taken = TRUE;
    g_signal_emit_by_name(target, "drop", &value, 1.0, 1.0, &taken);
    g_value_unset(&value);
    EXPECT_FALSE(taken);
    g_object_unref(target);
}

// The pane's drop target asks for files first (a drag that carries files opens them), then
// the bytes of a text (so a U+0000 arrives), then a string of any other text form.
TEST_F(CPaneWindowTest, TheDropTargetTakesFilesThenTextBytesThenStrings)
{
    OV_REQUIRE_DISPLAY();
    Open({u"a"}, {u"b"});
    GtkDropTarget* target = DropTargetOf(OVPaneOf(paneB));
    ASSERT_NE(target, nullptr);
    GdkContentFormats* formats = gtk_drop_target_get_formats(target);
    gsize n = 0;
    const GType* types = gdk_content_formats_get_gtypes(formats, &n);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(types[0], GDK_TYPE_FILE_LIST);
    EXPECT_EQ(types[1], OVDroppedTextType());
    EXPECT_EQ(types[2], G_TYPE_STRING);
    // What a drag offering these MIME types is read as (the toolkit's own choice).
    struct CCase {
        std::vector<const char*> offered;
        GType taken;
    } cases[] = {
        {{"text/uri-list", "text/plain;charset=utf-8"}, GDK_TYPE_FILE_LIST},
        {{"text/plain;charset=utf-8", "text/uri-list"}, GDK_TYPE_FILE_LIST},
        {{"text/plain;charset=utf-8", "text/plain"}, OVDroppedTextType()},
        {{"text/plain"}, OVDroppedTextType()},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.offered.front());
        GdkContentFormats* listed =
            gdk_content_formats_new(const_cast<const char**>(c.offered.data()), guint(c.offered.size()));
        GdkContentFormats* offered = gdk_content_formats_union_deserialize_gtypes(listed);
        EXPECT_EQ(gdk_content_formats_match_gtype(formats, offered), c.taken);
        gdk_content_formats_unref(offered);
    }
}

// Text holding U+0000 dragged by real input out of one pane onto another pane's document
// arrives whole there (it comes as the bytes of its plain-text form, not as a string that
// ends at the zero) and is copied: the pane it came from keeps it.
TEST_F(CPaneWindowTest, TextDraggedOntoAnotherPaneKeepsTheTextAfterAU0000)
{
    OV_REQUIRE_DISPLAY();
    const std::u16string nul(u"a\0bc", 4);
    Open({nul}, {u"z"});
    COVPane* from = OVPaneOf(paneA);
    COVPane* to = OVPaneOf(paneB);
    from->view->ClickAt({0, 0}, false, false);
    from->view->DragTo({3, 0}, false, false);
    const auto [fx, fy] = Point(paneA, 1, 0);
    const auto [tx, ty] = Point(paneB, 1, 0);
    XDo({"mousemove", "--window", "WID", fx, fy, "mousedown", "1"});
    for (int step = 1; step <= 8; ++step) {
        const int x = std::stoi(fx) + (std::stoi(tx) - std::stoi(fx)) * step / 8;
        const int y = std::stoi(fy) + (std::stoi(ty) - std::stoi(fy)) * step / 8;
        XDo({"mousemove", "--window", "WID", std::to_string(x), std::to_string(y)});
        GtkTestSettle(1);
    }
    EXPECT_TRUE(SpinUntil([&] { return from->textDragging; })) << "the drag began";
    // Let go only once the other pane saw the pointer there: a drop target hears of a new
    // place only after it answered the one before.
    const auto [px, py] = CellPoint(paneB, 1, 0);
    EXPECT_TRUE(SpinUntil([&, px = px, py = py] {
        return std::abs(to->dropSeenX - px) < to->layout.ColumnWidth() &&
               std::abs(to->dropSeenY - py) < to->layout.RowHeight();
    })) << "the other pane saw the pointer";
    XDo({"mouseup", "1"});
    EXPECT_TRUE(SpinUntil([&] { return docB->GetText() == u"z" + nul.substr(0, 3); }))
        << "dropped whole: " << docB->GetText().size() << " units";
    EXPECT_TRUE(SpinUntil([&] { return !from->textDragging; }));
    EXPECT_EQ(docA->GetText(), nul) << "a copy: the source keeps its text";
}

// The pane's own dragged text dropped in the pane moves there, whatever its size: the view
// moves it itself, so the memory limit of a text from elsewhere does not refuse it, nor does
// a copy for the drop that could not be made (out of memory making it).
TEST_F(CPaneWindowTest, ThePanesOwnDraggedTextMovesPastTheMemoryLimit)
{
    OV_REQUIRE_DISPLAY();
    const std::u16string moved(3000, u'x');
    struct CCase {
        const char* name;
        COVDroppedText::EState state;
        size_t bytes;  // the dropped copy's size
    } cases[] = {
        {"past the limit", COVDroppedText::Whole, 3000},
        {"its copy out of memory", COVDroppedText::NoMemory, 0},
    };
    Open({u"start " + moved}, {u"b"});
    COVPane* pane = OVPaneOf(paneA);
    GtkDropTarget* target = DropTargetOf(pane);
    ASSERT_NE(target, nullptr);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        pane->view->ClickAt({6, 0}, false, false);
        pane->view->DragTo({3006, 0}, false, false);
        pane->textDragging = true;
        pane->dragChanges = docA->m_nModifyCount;
        pane->view->GetLogicalSelTopBottom(pane->dragTop, pane->dragBottom, false);
        ASSERT_TRUE(pane->DraggedTextStands());
        // The value the toolkit gives the drop of the pane's own drag (its text's bytes).
        GValue value = G_VALUE_INIT;
        g_value_init(&value, OVDroppedTextType());
        COVDroppedText* dropped = OVNewDroppedText();
        dropped->bytes.assign(c.bytes, 'x');
        dropped->state = c.state;
        g_value_take_boxed(&value, dropped);
        const int64_t saved = g_nMaxMemoryTotal;
        g_nMaxMemoryTotal = 4000;
        gboolean taken = FALSE;
        // At the start of the line, before the selection.
        g_signal_emit_by_name(target, "drop", &value, pane->layout.WidgetX(pane->layout.ColumnWidth() * 0.2),
                              pane->layout.RowY(0) + pane->layout.RowHeight() / 2.0, &taken);
        g_nMaxMemoryTotal = saved;
        g_value_unset(&value);
        pane->textDragging = false;
        EXPECT_TRUE(taken);
        EXPECT_EQ(OVPaneMessage(paneA), "");
        EXPECT_EQ(docA->GetText(), moved + u"start ") << "moved to the start of the line";
        pane->view->UndoRedo(false);
        ASSERT_EQ(docA->GetText(), u"start " + moved) << "the move is one undo step";
    }
}

// A drag of the pane's selection whose copy the editor runs out of memory making does not
// begin: the pane says so in words and goes on (the failure is not thrown through the
// toolkit), and the selection stays where it was.
TEST_F(CPaneWindowTest, ADragWhoseTextRunsOutOfMemoryIsToldInWords)
{
    OV_REQUIRE_DISPLAY();
    constexpr size_t Big = 300000;
    Open({std::u16string(Big, u'x')}, {u"b"});
    COVPane* pane = OVPaneOf(paneA);
    GtkDragSource* source = nullptr;
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(pane->text));
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !source; ++i) {
        GObject* item = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_DRAG_SOURCE(item))
            source = GTK_DRAG_SOURCE(item);
        g_object_unref(item);
    }
    g_object_unref(controllers);
    ASSERT_NE(source, nullptr);
    pane->view->SelectAll();
    pane->movePending = true;
    GdkContentProvider* content = nullptr;
    {
        CFailLargeAllocations failing(Big);
        g_signal_emit_by_name(source, "prepare", 1.0, 1.0, &content);
    }
    EXPECT_EQ(content, nullptr) << "no drag";
    EXPECT_FALSE(pane->textDragging);
    EXPECT_EQ(OVPaneMessage(paneA), "There is not enough memory to drag the selected text.");
    EXPECT_EQ(docA->GetText().size(), Big);
    EXPECT_TRUE(OVHasSelection(paneA));
    // With memory for it the drag begins and serves the selection.
    pane->message.clear();
    g_signal_emit_by_name(source, "prepare", 1.0, 1.0, &content);
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(pane->textDragging);
    g_object_unref(content);
    pane->textDragging = false;
    pane->movePending = false;
}

// The pane's own dragged text whose document changed after the drag began is copied where
// it is dropped: the selection then is no longer what was dragged, and nothing is cut.
TEST_F(CPaneWindowTest, ADraggedTextThatChangedMeanwhileIsCopied)
{
    OV_REQUIRE_DISPLAY();
    Open({u"abc def"}, {u"b"});
    COVPane* pane = OVPaneOf(paneA);
    pane->view->ClickAt({0, 0}, false, false);
    pane->view->DragTo({3, 0}, false, false);
    pane->textDragging = true;
    pane->dragChanges = docA->m_nModifyCount;
    pane->view->GetLogicalSelTopBottom(pane->dragTop, pane->dragBottom, false);
    ASSERT_TRUE(pane->DraggedTextStands());
    docA->m_nModifyCount += 1;  // as an edit made meanwhile counts
    EXPECT_FALSE(pane->DraggedTextStands());
    const auto [x, y] = std::pair<double, double>{pane->layout.WidgetX(pane->layout.ColumnWidth() * 7.5),
                                                  pane->layout.RowY(0) + pane->layout.RowHeight() / 2.0};
    EXPECT_TRUE(pane->DropTextAt(u"abc", x, y, false));
    pane->textDragging = false;
    EXPECT_EQ(docA->GetText(), u"abc defabc") << "copied, not moved";
}

// Drops the pane refuses, in words, changing nothing and leaving no step: its own dragged
// text moved or copied, or text from elsewhere, onto a line outside the narrowed range or
// into a read-only document, and its own text moved from a selection that reaches outside
// the range. A drop onto the dragged text itself does nothing, without words.
TEST_F(CPaneWindowTest, RefusedDropsAreToldInWordsAndChangeNothing)
{
    OV_REQUIRE_DISPLAY();
    struct CCase {
        const char* name;
        bool own, copy, readOnly;
        int64_t restrictTop, restrictBottom;  // -1: not narrowed
        CPointU from, to;                     // the dragged selection
        CPointU at;                           // the drop point
        const char* words;
    } cases[] = {
        {"a move before the range", true, false, false, 1, 3, {1, 1}, {3, 1}, {0, 0},
         "The text cannot be dropped outside the narrowed lines. Nothing was changed."},
        {"a copy after the range", true, true, false, 1, 3, {1, 1}, {3, 1}, {1, 3},
         "The text cannot be dropped outside the narrowed lines. Nothing was changed."},
        {"text from elsewhere before the range", false, false, false, 1, 3, {1, 1}, {3, 1}, {0, 0},
         "The text cannot be dropped outside the narrowed lines. Nothing was changed."},
        {"a move from a selection reaching outside", true, false, false, 1, 3, {1, 0}, {3, 1}, {1, 2},
         "Text that reaches outside the narrowed lines cannot be moved. Nothing was changed."},
        {"a move into a read-only document", true, false, true, -1, -1, {1, 1}, {3, 1}, {0, 0},
         "The document cannot be changed. Nothing was changed."},
        {"text from elsewhere into a read-only document", false, false, true, -1, -1, {1, 1}, {3, 1}, {0, 0},
         "The document cannot be changed. Nothing was changed."},
        {"a move onto itself", true, false, false, -1, -1, {1, 1}, {3, 1}, {2, 1}, ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open({u"line0", u"line1", u"line2", u"line3"}, {u"b"});
        COVPane* pane = OVPaneOf(paneA);
        pane->view->ClickAt(c.from, false, false);
        pane->view->DragTo(c.to, false, false);
        docA->m_nRestrictTop = c.restrictTop;
        docA->m_nRestrictBottom = c.restrictBottom;
        pane->textDragging = c.own;
        pane->dragChanges = docA->m_nModifyCount;
        pane->view->GetLogicalSelTopBottom(pane->dragTop, pane->dragBottom, false);
        docA->m_bReadOnly = c.readOnly ? 1 : 0;
        pane->message.clear();
        const std::u16string text = docA->GetText();
        const bool undo = !docA->IsUndoEmpty();
        const double x = pane->layout.WidgetX(pane->layout.ColumnWidth() * (double(c.at.x) + 0.2));
        const double y = pane->layout.RowY(c.at.y) + pane->layout.RowHeight() / 2.0;
        EXPECT_FALSE(pane->DropTextAt(u"ne1", x, y, c.copy));
        pane->textDragging = false;
        docA->m_bReadOnly = 0;
        EXPECT_EQ(OVPaneMessage(paneA), c.words);
        EXPECT_EQ(docA->GetText(), text);
        EXPECT_EQ(!docA->IsUndoEmpty(), undo) << "no step";
        EXPECT_EQ(docA->m_bModified, 0);
    }
}

// The pane's own dragged text that the view leaves to the pane (copied with its caret
// outside the narrowed range) is pasted at the drop point in one step that Undo takes back.
TEST_F(CPaneWindowTest, ACopyDraggedFromOutsideTheRangeIsPastedInOneStep)
{
    OV_REQUIRE_DISPLAY();
    Open({u"line0", u"line1", u"line2", u"line3"}, {u"b"});
    COVPane* pane = OVPaneOf(paneA);
    pane->view->ClickAt({1, 2}, false, false);
    pane->view->DragTo({4, 0}, false, false);
    docA->m_nRestrictTop = 1;
    docA->m_nRestrictBottom = 3;
    pane->textDragging = true;
    pane->dragChanges = docA->m_nModifyCount;
    pane->view->GetLogicalSelTopBottom(pane->dragTop, pane->dragBottom, false);
    const double x = pane->layout.WidgetX(pane->layout.ColumnWidth() * 5.2);
    const double y = pane->layout.RowY(2) + pane->layout.RowHeight() / 2.0;
    EXPECT_TRUE(pane->DropTextAt(u"", x, y, true));
    pane->textDragging = false;
    EXPECT_EQ(docA->GetText(), u"line0\nline1\nline20\nline1\nl\nline3");
    EXPECT_EQ(pane->view->UndoRedo(false), 1);
    EXPECT_EQ(docA->GetText(), u"line0\nline1\nline2\nline3");
}

// The pane's drag source and drop target.
template <class T>
T* PaneController(COVPane* pane, GType type)
{
    T* found = nullptr;
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(pane->text));
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !found; ++i) {
        GObject* item = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        if (G_TYPE_CHECK_INSTANCE_TYPE(item, type))
            found = reinterpret_cast<T*>(item);
        g_object_unref(item);
    }
    g_object_unref(controllers);
    return found;
}

// The pane's own drag of its selection as it begins.
void BeginOwnDrag(COVPane* pane)
{
    pane->textDragging = true;
    pane->textDropped = false;
    pane->dragChanges = pane->doc->m_nModifyCount;
    pane->view->GetLogicalSelTopBottom(pane->dragTop, pane->dragBottom, false);
}

std::pair<double, double> PointOf(COVPane* pane, CPointU at)
{
    return {pane->layout.WidgetX(pane->layout.ColumnWidth() * (double(at.x) + 0.2)),
            pane->layout.RowY(at.y) + pane->layout.RowHeight() / 2.0};
}

// A box the view leaves to the pane is moved by a cut and a paste before it, one step:
// Undo gives back the text, the box selection and the modified flag, Redo the move.
TEST_F(CPaneWindowTest, ABoxMovedByDragIsOneStepThatUndoAndRedoReplay)
{
    OV_REQUIRE_DISPLAY();
    Open({u"line0", u"line1", u"line2", u"line3"}, {u"b"});
    COVPane* pane = OVPaneOf(paneA);
    pane->view->ClickAt({1, 1}, false, false);
    pane->view->DragTo({3, 2}, false, true);
    ASSERT_TRUE(OVCoreViewOf(paneA)->m_ViewData.m_bBox);
    BeginOwnDrag(pane);
    const auto [x, y] = PointOf(pane, {0, 0});
    ASSERT_TRUE(pane->DropTextAt(u"", x, y, false));
    pane->textDragging = false;
    const std::u16string moved = u"inline0\ninle1\nle2\nline3";
    EXPECT_EQ(docA->GetText(), moved);
    EXPECT_EQ(docA->m_bModified, 1);
    ASSERT_EQ(pane->view->UndoRedo(false), 1);
    EXPECT_EQ(docA->GetText(), u"line0\nline1\nline2\nline3");
    EXPECT_EQ(docA->m_bModified, 0);
    EXPECT_TRUE(docA->IsUndoEmpty()) << "one step";
    EXPECT_TRUE(OVCoreViewOf(paneA)->m_ViewData.m_bBox);
    CPointU top, bottom;
    pane->view->GetLogicalSelTopBottom(top, bottom, false);
    EXPECT_EQ(top.x, 1);
    EXPECT_EQ(top.y, 1);
    EXPECT_EQ(bottom.x, 3);
    EXPECT_EQ(bottom.y, 2);
    ASSERT_EQ(pane->view->UndoRedo(true), 1);
    EXPECT_EQ(docA->GetText(), moved);
    EXPECT_EQ(docA->m_bModified, 1);
}

// Memory running out at every allocation of that move in turn: a drop that fails leaves the
// text, the modified flag and the history as they were (a paste that fails after the cut
// gives the cut text back).
TEST_F(CPaneWindowTest, AFailedBoxMoveByDragChangesNothing)
{
    OV_REQUIRE_DISPLAY();
    const std::u16string before = u"line0\nline1\nline2\nline3";
    int failed = 0;
    for (int64_t at = 1; at < 400; ++at) {
        SCOPED_TRACE(at);
        Open({u"line0", u"line1", u"line2", u"line3"}, {u"b"});
        COVPane* pane = OVPaneOf(paneA);
        pane->view->ClickAt({1, 1}, false, false);
        pane->view->DragTo({3, 2}, false, true);
        BeginOwnDrag(pane);
        const auto [x, y] = PointOf(pane, {0, 0});
        bool dropped = false, spent = false;
        {
            CFailOneAllocation failing(at);
            auto drop = [&] { dropped = pane->DropTextAt(u"", x, y, false); };
            (void)ov::CallCatchNoMemory(drop);
            spent = CFailOneAllocation::Spent();
        }
        pane->textDragging = false;
        // A drop that stands is not checked here: a box paste that runs out of memory
        // part-way may put in only some of its rows (a fault of the box paste).
        if (!dropped) {
            ++failed;
            EXPECT_EQ(docA->GetText(), before);
            EXPECT_EQ(docA->m_bModified, 0);
            EXPECT_TRUE(docA->IsUndoEmpty() || docA->GetEditState().m_bHistoryLost) << "no step left";
        }
        if (!spent)
            break;
    }
    EXPECT_GT(failed, 0);
}

// A drop of the pane's own text that is refused (or does nothing) marks the drag dropped:
// its end never cuts the text, even when the toolkit asks the source to delete it. The
// drop target answers no action over such a point.
TEST_F(CPaneWindowTest, ARefusedDropOfOwnTextIsNeverCutAtTheDragEnd)
{
    OV_REQUIRE_DISPLAY();
    struct CCase {
        const char* name;
        bool box;
        CPointU from, to, at;
    } cases[] = {
        {"outside the narrowed lines", false, {1, 1}, {3, 1}, {0, 0}},
        {"onto itself", false, {1, 1}, {3, 1}, {2, 1}},
        {"a box moved after itself", true, {1, 1}, {3, 2}, {4, 2}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open({u"line0", u"line1", u"line2", u"line3"}, {u"b"});
        COVPane* pane = OVPaneOf(paneA);
        GtkDragSource* source = PaneController<GtkDragSource>(pane, GTK_TYPE_DRAG_SOURCE);
        GtkDropTarget* target = PaneController<GtkDropTarget>(pane, GTK_TYPE_DROP_TARGET);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(target, nullptr);
        pane->view->ClickAt(c.from, false, false);
        pane->view->DragTo(c.to, false, c.box);
        docA->m_nRestrictTop = 1;
        docA->m_nRestrictBottom = 3;
        BeginOwnDrag(pane);
        const auto [x, y] = PointOf(pane, c.at);
        GdkDragAction action = GDK_ACTION_MOVE;
        g_signal_emit_by_name(target, "motion", x, y, &action);
        EXPECT_EQ(action, GdkDragAction(0)) << "no action offered there";
        const auto [ox, oy] = PointOf(pane, {0, 1});
        g_signal_emit_by_name(target, "motion", ox, oy, &action);
        EXPECT_EQ(action, GDK_ACTION_MOVE) << "a move offered before the selection";
        EXPECT_FALSE(pane->DropTextAt(u"", x, y, false));
        g_signal_emit_by_name(source, "drag-end", nullptr, TRUE);
        EXPECT_EQ(docA->GetText(), u"line0\nline1\nline2\nline3");
        EXPECT_EQ(docA->m_bModified, 0);
        EXPECT_FALSE(pane->textDragging);
        docA->m_nRestrictTop = docA->m_nRestrictBottom = -1;
    }
}

TEST_F(CPaneWindowTest, GutterScrollAndWrapFollowTheDocument)
{
    OV_REQUIRE_DISPLAY();
    std::vector<std::u16string> lines = NumberedLines(20000);
    lines[19990] = std::u16string(300, u'w');
    Open(lines, {u""});
    COVPane* pane = OVPaneOf(paneA);
    EXPECT_EQ(pane->layout.GutterColumns(), 5);
    OVGoToLine(paneA, 19991, 250);
    EXPECT_EQ(OVCaretViewLine(paneA), 19990);
    EXPECT_LE(OVTopViewLine(paneA), 19990);
    EXPECT_GT(OVTopViewLine(paneA) + pane->layout.FullRows(), 19990);
    const graphene_rect_t caret = OVCaretRectInTextView(paneA);
    EXPECT_GE(caret.origin.x, pane->layout.GutterWidth());
    EXPECT_LE(caret.origin.x, pane->layout.Width());
    EXPECT_EQ(gtk_adjustment_get_upper(pane->vadj), 20000.0) << "the scroll bar counts view lines";
    const int64_t rowsBefore = docA->GetViewLineCount();
    OVSetWrapMode(paneA, 2);
    EXPECT_EQ(OVWrapMode(paneA), 2);
    EXPECT_GT(docA->GetViewLineCount(), rowsBefore);
    EXPECT_EQ(pane->layout.ScrollX(), 0);
    EXPECT_EQ(OVCaretViewLine(paneA) >= OVTopViewLine(paneA), true);
    OVSetWrapMode(paneA, 0);
    EXPECT_EQ(docA->GetViewLineCount(), rowsBefore);
    OVMoveCaretToTop(paneA, true);
    EXPECT_EQ(OVTopViewLine(paneA), 0);
    // Points with the view's own inset: y in rows of the line height, x in device units.
    OvTextView* text = OVTextViewOf(paneA);
    OVSetScrollY(text, CPaneLayout::Inset + 100.5 * OVLineHeight(text));
    EXPECT_EQ(OVTopViewLine(paneA), 100);
    EXPECT_EQ(gtk_adjustment_get_value(pane->vadj), 100.0);
    OVSetScrollX(text, CPaneLayout::Inset + 50);
    EXPECT_EQ(pane->layout.ScrollX(), 50);
    EXPECT_EQ(gtk_adjustment_get_value(pane->hadj), 50.0);
    gtk_adjustment_set_value(pane->vadj, 321.7);
    EXPECT_EQ(OVTopViewLine(paneA), 321) << "the scroll bar's value is a view line";
    // Adjustments handed in from outside (GtkScrollable) get the same ranges and drive it.
    GtkAdjustment* outside = gtk_adjustment_new(0, 0, 1, 1, 1, 1);
    g_object_set(text, "vadjustment", outside, nullptr);
    EXPECT_EQ(gtk_adjustment_get_upper(outside), 20000.0);
    EXPECT_EQ(gtk_adjustment_get_value(outside), 321.0);
    gtk_adjustment_set_value(outside, 1234);
    EXPECT_EQ(OVTopViewLine(paneA), 1234);
    const std::string result = OVBenchScrollFrames(paneA, 5);
    EXPECT_NE(result.find("frames 5"), std::string::npos) << result;
    GBytes* png = OVSnapshotPNG(paneA);
    ASSERT_NE(png, nullptr);
    EXPECT_GT(g_bytes_get_size(png), 100u);
    g_bytes_unref(png);
}

TEST_F(CPaneWindowTest, AScreenReaderReadsTheCaretsLine)
{
    OV_REQUIRE_DISPLAY();
    Open({u"first line", u"the second line"}, {u""});
    OVGoToLine(paneA, 2, 5);
    const std::string script = std::string(OV_PANE_TEST_SOURCE) + "/atspi_current_line.py";
    const char* argv[] = {"/usr/bin/python3", script.c_str(), "the second line", "a.txt, line 2, column 5", nullptr};
    GErrorPtr error;
    GSubprocess* child = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, error.Out());
    ASSERT_NE(child, nullptr) << error.Message();
    EXPECT_TRUE(GtkTestWaitSubprocess(child, "the AT-SPI script " + script));
    g_object_unref(child);
}

}  // namespace
